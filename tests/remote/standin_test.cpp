// The remote-call stand-in keeps to the module's protocol, and its module checks every record
// against the buffer that came with it.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/remote/remote_fixture.h"
#include "tests/support/kernel_check.h"

// Weak, so the binary links without a pipeline and the address is then null. The tests compare it
// with nullptr to choose between expecting ADSP_MODULE_NO_PIPELINE and success.
extern "C" int wavelet_denoising_component_arm(SegmentWorkItem* item) __attribute__((weak));

namespace {

using wdn_test::remote;

// Follows one handle through open, init, "se", deinit and close, and at each stage tries calls
// that the stage does not allow. The order matters: the same well-formed "se" call is refused
// before init, let through after it and refused again after deinit.
TEST_F(remote, standin_refuses_calls_out_of_protocol) {
    const uint32_t len = 4096;
    std::vector<uint8_t> buffer(len), other(len);
    const std::vector<uint32_t> record = wdn_test::se_record(32, 32, len);
    remote_handle handle = REMOTE_HANDLE_INVALID;
    ASSERT_EQ(remote_handle_open("adsp_denoise", &handle), 0);

    // Builds the three arguments of "se" in call order: the record, the input buffer, the output
    // buffer. Only the record's length and the output address vary, so each bad set differs from
    // the good one in a single point.
    auto se_args = [&](uint32_t primaryLen, uint8_t* output) {
        std::vector<RemoteArg> args(3);
        args[0].buf = {const_cast<uint32_t*>(record.data()), primaryLen};
        args[1].buf = {buffer.data(), len};
        args[2].buf = {output, len};
        return args;
    };
    // These vectors need names because the case tables keep raw pointers into them. 36 bytes is
    // the full record of nine words, 32 drops the last word, and the split set has an output that
    // is not the input buffer.
    auto good = se_args(36, buffer.data());
    auto split = se_args(36, other.data());
    auto shortRecord = se_args(32, buffer.data());
    struct Case {
        const char* name;
        remote_handle handle;
        uint32_t descriptor;
        RemoteArg* args;
    };
    // In a descriptor the top byte is the method, the next the number of input buffers, the next
    // the number of output buffers. Methods 0 to 3 exist, so 4 is the first number past the end.
    // The "se" case passes good arguments, which leaves the missing init as the reason for
    // refusal.
    const Case beforeInit[] = {
        {"unknown handle", 0xDEADu, 0x01000000u, nullptr},
        {"all-ones handle", REMOTE_HANDLE_INVALID, 0x00000000u, nullptr},
        {"method 4", handle, 0x04000000u, nullptr},
        {"method 31", handle, 0x1F000000u, nullptr},
        {"se before init", handle, 0x02020100u, good.data()},
    };
    for (const Case& c : beforeInit) EXPECT_NE(remote_handle_invoke(c.handle, c.descriptor, c.args), 0) << c.name;

    ASSERT_EQ(remote_handle_invoke(handle, 0x01000000u, nullptr), 0);
    // Init has succeeded by now, so each refusal must come from the descriptor or the arguments.
    // 0x02010100, for example, announces one input where "se" takes two.
    const Case afterInit[] = {
        {"se with one input", handle, 0x02010100u, good.data()},
        {"se without buffers", handle, 0x02020100u, nullptr},
        {"se with separate input and output", handle, 0x02020100u, split.data()},
        {"se with a short record", handle, 0x02020100u, shortRecord.data()},
        {"init with a buffer", handle, 0x01010000u, good.data()},
        {"deinit with an output", handle, 0x03000100u, good.data()},
    };
    for (const Case& c : afterInit) EXPECT_NE(remote_handle_invoke(c.handle, c.descriptor, c.args), 0) << c.name;
    // In protocol, "se" reaches the module; after deinit it is refused again.
    EXPECT_EQ(remote_handle_invoke(handle, 0x02020100u, good.data()),
              wavelet_denoising_component_arm == nullptr ? ADSP_MODULE_NO_PIPELINE : 0);
    EXPECT_EQ(remote_handle_invoke(handle, 0x03000000u, nullptr), 0);
    EXPECT_NE(remote_handle_invoke(handle, 0x02020100u, good.data()), 0) << "se after deinit";

    remote_handle unused = 0;
    EXPECT_NE(remote_handle_open("other_module", &unused), 0);
    EXPECT_NE(remote_handle_open(nullptr, &unused), 0);
    EXPECT_EQ(remote_handle_close(handle), 0);
    // The handle is dead after the first close, for a second close as well as for a call.
    EXPECT_NE(remote_handle_close(handle), 0) << "closed twice";
    EXPECT_NE(remote_handle_invoke(handle, 0x00000000u, nullptr), 0) << "closed handle";
}

TEST_F(remote, standin_failures_on_demand) {
    remote_handle handle = REMOTE_HANDLE_INVALID;
    ASSERT_EQ(remote_handle_open("adsp_denoise", &handle), 0);
    // The third call of method 1 fails with 0x31 and the fourth succeeds again, so the failure
    // does not stick. The four calls also show that init may be repeated without a deinit between.
    vorlink_standin_fail_method(1, VORLINK_FAIL_NTH, 3, 0x31);
    std::vector<int> results;
    for (int i = 0; i < 4; i++) results.push_back(remote_handle_invoke(handle, 0x01000000u, nullptr));
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0x31, 0}));
    vorlink_standin_fail_method(0, VORLINK_FAIL_ALWAYS, 0, 0x32);
    for (int i = 0; i < 3; i++) EXPECT_EQ(remote_handle_invoke(handle, 0x00000000u, nullptr), 0x32);
    EXPECT_EQ(remote_handle_invoke(handle, 0x03000000u, nullptr), 0) << "only the chosen method fails";
    remote_handle second = REMOTE_HANDLE_INVALID;
    // Failures of open are set apart from those of methods: the first open returns the chosen code
    // and the next one succeeds.
    vorlink_standin_fail_open(VORLINK_FAIL_ONCE, 0, 0x33);
    EXPECT_EQ(remote_handle_open("adsp_denoise", &second), 0x33);
    EXPECT_EQ(remote_handle_open("adsp_denoise", &second), 0);
    vorlink_standin_reset();
    EXPECT_EQ(remote_handle_invoke(handle, 0x00000000u, nullptr), 0) << "reset lifts the failures";
    EXPECT_EQ(remote_handle_close(second), 0) << "and keeps the handles";
    // Reset also empties the call record. Only the invocation made since then is counted; closing
    // the second handle adds nothing.
    EXPECT_EQ(calls().size(), 1u);
}

// Calls the module's "se" directly, with no handle or init. The starting record is valid: a 64 x
// 32 image fills 2048 of the 8192 bytes, scratch starts at 2048 and the tuning words at 8160. Each
// case then changes at most one word.
TEST_F(remote, module_refuses_records_that_do_not_fit_the_buffer) {
    const uint32_t width = 64, height = 32, len = 8192;
    struct Case {
        const char* name;
        int word;  // record word to change, -1 for none
        uint32_t value;
        int result;
    };
    // Several values sit just past a limit: 129 rows of 64 need 8256 bytes, and tuning words at
    // 8161 would end at 8193. Two would pass a check done in 32 bits: 64 x 0x08000000 is 2^33,
    // which wraps to 0, and 0xFFFFFFF0 + 32 wraps to 16.
    const Case cases[] = {
        {"width 0", 0, 0, ADSP_MODULE_BAD_RECORD},
        {"height 0", 1, 0, ADSP_MODULE_BAD_RECORD},
        {"width below the pipeline's minimum", 0, WDN_MIN_SEGMENT_SIZE - 1, ADSP_MODULE_BAD_RECORD},
        {"image larger than the buffer", 1, len / width + 1, ADSP_MODULE_BAD_RECORD},
        {"image size beyond 32 bits", 1, 0x08000000u, ADSP_MODULE_BAD_RECORD},
        {"input length", 2, len - 1, ADSP_MODULE_BAD_RECORD},
        {"output length", 3, len + 1, ADSP_MODULE_BAD_RECORD},
        {"scratch inside the image", 4, width * height - 1, ADSP_MODULE_BAD_RECORD},
        {"scratch at the end", 4, len, ADSP_MODULE_BAD_RECORD},
        {"tuning words inside the image", 5, 0, ADSP_MODULE_BAD_RECORD},
        {"tuning words past the end", 5, len - 31, ADSP_MODULE_BAD_RECORD},
        {"tuning offset wrapping round", 5, 0xFFFFFFF0u, ADSP_MODULE_BAD_RECORD},
        {"lumaChromaType 3", 6, 3, ADSP_MODULE_BAD_RECORD},
        {"useionheap 0", 8, 0, ADSP_MODULE_BAD_RECORD},
        {"in protocol", -1, 0,
         wavelet_denoising_component_arm == nullptr ? ADSP_MODULE_NO_PIPELINE : ADSP_MODULE_OK},
    };
    for (const Case& c : cases) {
        // The buffer ends at a guard page: a read of the tuning words past it would fault.
        wdn_test::PageEndBuffer<uint8_t> buffer(len);
        // A known pattern, so that the check below can recompute each byte without keeping a copy.
        for (uint32_t i = 0; i < len; i++) buffer[i] = static_cast<uint8_t>(i * 7);
        std::vector<uint32_t> record = wdn_test::se_record(width, height, len);
        if (c.word >= 0) record[static_cast<size_t>(c.word)] = c.value;
        EXPECT_EQ(adsp_module_se(buffer.data(), len, record.data(), 9), c.result) << c.name;
        // Any result but OK must leave the buffer as it was, and that includes the valid record
        // when no pipeline is linked. After OK the image may have been rewritten, so it is not
        // compared.
        if (c.result != ADSP_MODULE_OK) {
            // Gathered into one flag so that a case reports one failure, not one for each changed
            // byte.
            bool untouched = true;
            for (uint32_t i = 0; i < len; i++) untouched = untouched && buffer[i] == static_cast<uint8_t>(i * 7);
            EXPECT_TRUE(untouched) << c.name;
        }
    }
    std::vector<uint8_t> buffer(len);
    const std::vector<uint32_t> record = wdn_test::se_record(width, height, len);
    // A null buffer, a null record or a word count other than nine gives BAD_CALL, kept apart from
    // the BAD_RECORD that wrong values inside a complete record give.
    EXPECT_EQ(adsp_module_se(nullptr, len, record.data(), 9), ADSP_MODULE_BAD_CALL);
    EXPECT_EQ(adsp_module_se(buffer.data(), len, nullptr, 9), ADSP_MODULE_BAD_CALL);
    EXPECT_EQ(adsp_module_se(buffer.data(), len, record.data(), 8), ADSP_MODULE_BAD_CALL);
}

}  // namespace
