// The client stubs: descriptor words, the "se" record, the pass-through and the handle cache.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "tests/remote/remote_fixture.h"
#include "tests/support/test_env.h"

// Present once the ARM pipeline is linked into this binary.
extern "C" int wavelet_denoising_component_arm(SegmentWorkItem* item) __attribute__((weak));

namespace {

using wdn_test::remote;

TEST_F(remote, stubs_send_their_descriptor_words_and_pass_results_on) {
    struct Case {
        const char* name;
        int (*stub)();
        uint32_t descriptor;
    };
    const Case cases[] = {
        {"zipcall_start", adsp_denoise_zipcall_start, 0x00000000u},
        {"init", adsp_denoise_init, 0x01000000u},
        {"deinit", adsp_denoise_deinit, 0x03000000u},
    };
    bool first = true;
    for (const Case& c : cases) {
        vorlink_standin_reset();
        EXPECT_EQ(c.stub(), 0) << c.name;
        // The first stub call of the process opens the module; the others use the stored handle.
        EXPECT_EQ(vorlink_standin_open_count(), first ? 1u : 0u) << c.name;
        first = false;
        // The top byte of a descriptor is the method index, so 0x03000000 gives 3.
        const uint32_t method = c.descriptor >> 24;
        // Armed only after the first success, so 0x77 must come back from exactly the second call
        // and the third must be back to 0.
        vorlink_standin_fail_method(method, VORLINK_FAIL_ONCE, 0, 0x77);
        EXPECT_EQ(c.stub(), 0x77) << c.name;
        EXPECT_EQ(c.stub(), 0) << c.name;
        const auto made = calls();
        // The failed call is recorded as well, hence three and not two.
        ASSERT_EQ(made.size(), 3u) << c.name;
        for (const VorlinkCall& call : made) {
            EXPECT_EQ(call.descriptor, c.descriptor) << c.name;
            EXPECT_EQ(call.method, method) << c.name;
            EXPECT_EQ(call.handle, _adsp_denoise_handle()) << c.name;
            EXPECT_EQ(call.bufferPtr[0], nullptr) << c.name;
        }
    }
}

TEST_F(remote, se_sends_the_primary_record_and_one_shared_buffer) {
    // The regions must not overlap: the image takes 640 * 48 = 30720 bytes, below scratch at
    // 32768, and the 32 tuning bytes at 126976 end at 127008, inside the 131072 of the buffer.
    const uint32_t width = 640, height = 48, len = 1u << 17, scratch = 0x8000, param = 0x1F000;
    std::vector<uint8_t> buffer(len);
    std::mt19937_64 rng = wdn_test::rng(0x5e);
    for (uint32_t i = 0; i < width * height; i++) buffer[i] = static_cast<uint8_t>(rng());
    const uint32_t tuning[8] = {40u << 20, 30u << 20, 20u << 20, 10u << 20, 8u << 20, 6u << 20, 4u << 20, 2u << 20};
    std::memcpy(&buffer[param], tuning, sizeof tuning);
    // Copied after the tuning words are in place, so it can show that the whole buffer is
    // untouched and also supply the input for the reference run, which the in-place call may
    // overwrite.
    const std::vector<uint8_t> before = buffer;

    // Opening the module first and resetting afterwards keeps the init call out of the record, so
    // exactly one call is expected below.
    ASSERT_EQ(adsp_denoise_init(), 0);
    vorlink_standin_reset();
    const int rc = adsp_denoise_se(static_cast<int>(width), static_cast<int>(height), buffer.data(),
                                   static_cast<int>(len), buffer.data(), static_cast<int>(len), scratch, param, 1, 0, 1);
    const auto made = calls();
    ASSERT_EQ(made.size(), 1u);
    const VorlinkCall& call = made[0];
    EXPECT_EQ(call.descriptor, 0x02020100u);
    // Nine 32-bit words make 36 bytes.
    EXPECT_EQ(call.bufferLen[0], 36u);
    ASSERT_EQ(call.primaryWords, 9u);
    // The words follow the order of the stub's arguments with the two pointers left out; those
    // travel as buffers 1 and 2.
    const uint32_t expected[9] = {width, height, len, len, scratch, param, 1, 0, 1};
    for (int w = 0; w < 9; w++) EXPECT_EQ(call.primary[w], expected[w]) << "word " << w;
    // Both entries must be the caller's own pointer, so the stub makes no copy of the data.
    EXPECT_EQ(call.bufferPtr[1], buffer.data());
    EXPECT_EQ(call.bufferPtr[2], buffer.data());
    EXPECT_EQ(call.bufferLen[1], len);
    EXPECT_EQ(call.bufferLen[2], len);

    if (wavelet_denoising_component_arm == nullptr) {
        EXPECT_EQ(rc, ADSP_MODULE_NO_PIPELINE);
        EXPECT_EQ(buffer, before);
        return;
    }
    // The same bytes as the ARM pipeline gives the image with the Cr tuning words.
    EXPECT_EQ(rc, 0);
    std::vector<uint8_t> reference(before.begin(), before.begin() + width * height);
    DenoiseParams params;
    // The luma and Cb sets stay zero, so only the Cr set carries the tuning words.
    std::memset(&params, 0, sizeof params);
    std::memcpy(&params.cr, tuning, sizeof tuning);
    SegmentWorkItem item;
    std::memset(&item, 0, sizeof item);
    // Input and output share one plane here too, and ownRows equal to the height makes the whole
    // image a single segment.
    item.image = item.outputRows = reference.data();
    item.params = &params;
    item.inputWidth = item.bufferWidth = width;
    item.inputHeight = item.bufferHeight = item.ownRows = height;
    item.levels = 4;
    item.lumaChromaType = 1;
    item.complexity = 0;
    // The pipeline reports success as 1, whereas the stub returns 0 for it.
    ASSERT_EQ(wavelet_denoising_component_arm(&item), 1);
    // Only the image bytes are compared, not the rest of the buffer. Index 1283, for example, is
    // reported as x 3, y 2.
    for (uint32_t i = 0; i < width * height; i++) ASSERT_EQ(buffer[i], reference[i]) << "x " << i % width << " y " << i / width;
}

TEST_F(remote, skel_invoke_passes_descriptor_and_buffers_unchanged) {
    // Init carries no buffers, so a null argument array is valid for this descriptor.
    EXPECT_EQ(adsp_denoise_skel_invoke(0x01000000u, nullptr), 0);
    const uint32_t len = 4096;
    std::vector<uint8_t> buffer(len);
    const std::vector<uint32_t> record = wdn_test::se_record(32, 32, len);
    RemoteArg args[3];
    args[0].buf = {const_cast<uint32_t*>(record.data()), 36};
    args[1].buf = {buffer.data(), len};
    args[2].buf = {buffer.data(), len};
    const int rc = adsp_denoise_skel_invoke(0x02020100u, args);
    EXPECT_EQ(rc, wavelet_denoising_component_arm == nullptr ? ADSP_MODULE_NO_PIPELINE : 0);
    // The refusal comes from behind the pass-through: the call still shows up as the third record
    // below.
    EXPECT_NE(adsp_denoise_skel_invoke(0x04000000u, nullptr), 0) << "method index out of range";
    const auto made = calls();
    ASSERT_EQ(made.size(), 3u);
    EXPECT_EQ(made[0].descriptor, 0x01000000u);
    EXPECT_EQ(made[1].descriptor, 0x02020100u);
    EXPECT_EQ(made[1].bufferPtr[0], record.data());
    EXPECT_EQ(made[1].bufferPtr[2], buffer.data());
    EXPECT_EQ(made[2].descriptor, 0x04000000u);
    for (const VorlinkCall& call : made) EXPECT_EQ(call.handle, made[0].handle);
}

// All threads are held at a spin barrier and released together, and the rendezvous makes their
// opens overlap. One handle wins the cache; each losing thread must close its own and invoke with
// the winner's.
TEST_F(remote, concurrent_first_calls_store_one_handle_and_close_the_others) {
    constexpr int kThreads = 8;
    vorlink_standin_open_rendezvous(kThreads);  // every open overlaps every other
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    // Starting at -1 makes a thread that never stored its result fail the check for 0. Each thread
    // writes only its own element, so no lock is needed.
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // The index is captured by value because the loop changes it while the threads run; the
        // rest outlives them, since they are joined before the test ends.
        threads.emplace_back([&, t] {
            ready++;
            while (!go.load()) {
            }
            results[static_cast<size_t>(t)] = adsp_denoise_init();
        });
    }
    while (ready.load() < kThreads) {
    }
    go.store(true);
    for (auto& thread : threads) thread.join();

    for (int t = 0; t < kThreads; t++) EXPECT_EQ(results[static_cast<size_t>(t)], 0) << t;
    const uint32_t stored = _adsp_denoise_handle();
    ASSERT_NE(stored, REMOTE_HANDLE_INVALID);
    EXPECT_EQ(vorlink_standin_open_count(), static_cast<uint32_t>(kThreads));
    const std::vector<uint32_t> gone = closed();
    // Eight opens with one handle kept leave seven to close.
    EXPECT_EQ(gone.size(), static_cast<size_t>(kThreads - 1));
    for (uint32_t handle : gone) EXPECT_NE(handle, stored);
    const auto made = calls();
    ASSERT_EQ(made.size(), static_cast<size_t>(kThreads));
    for (const VorlinkCall& call : made) EXPECT_EQ(call.handle, stored);
}

TEST_F(remote, failed_open_is_tried_again_on_the_next_call) {
    vorlink_standin_fail_open(VORLINK_FAIL_ONCE, 0, 0x42);
    EXPECT_EQ(_adsp_denoise_handle(), REMOTE_HANDLE_INVALID);
    // The first failure was used up by the handle request above, so it is armed again for the
    // stub's own attempt.
    vorlink_standin_fail_open(VORLINK_FAIL_ONCE, 0, 0x42);
    EXPECT_NE(adsp_denoise_init(), 0) << "the all-ones handle is refused";
    // Read directly from the cache, because asking _adsp_denoise_handle would start another open.
    EXPECT_EQ(__atomic_load_n(&denoiseHandleCache, __ATOMIC_SEQ_CST), REMOTE_HANDLE_INVALID);
    // Failed opens are not counted, so two failures still leave 0.
    EXPECT_EQ(vorlink_standin_open_count(), 0u);
    EXPECT_EQ(adsp_denoise_init(), 0);
    EXPECT_EQ(vorlink_standin_open_count(), 1u);
    const auto made = calls();
    ASSERT_EQ(made.size(), 2u);
    // The stub still invokes after a failed open, passing the invalid handle on, and the refusal
    // comes from that call.
    EXPECT_EQ(made[0].handle, REMOTE_HANDLE_INVALID);
    EXPECT_NE(made[1].handle, REMOTE_HANDLE_INVALID);
    EXPECT_EQ(made[1].handle, __atomic_load_n(&denoiseHandleCache, __ATOMIC_SEQ_CST));
}

TEST_F(remote, compare_and_exchange_stores_only_on_a_match) {
    struct Case {
        uint32_t initial, exchange, comparand, stored;
    };
    // The first row is an opener finding the cache empty and storing its handle; the second is a
    // late one finding 0x1234 there and leaving it alone.
    const Case cases[] = {
        {0xFFFFFFFFu, 0x1234u, 0xFFFFFFFFu, 0x1234u},
        {0x1234u, 0x5678u, 0xFFFFFFFFu, 0x1234u},
        {0u, 0u, 0u, 0u},
        {7u, 9u, 8u, 7u},
    };
    for (const Case& c : cases) {
        volatile uint32_t word = c.initial;
        // The old value is returned whether or not the store happened, so a caller detects success
        // by comparing it with the comparand.
        EXPECT_EQ(_atomic_CompareAndExchange(&word, c.exchange, c.comparand), c.initial);
        EXPECT_EQ(word, c.stored);
    }
    // Concurrent increments through it lose nothing.
    volatile uint32_t counter = 0;
    constexpr int kThreads = 4, kIncrements = 20000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        threads.emplace_back([&counter] {
            for (int i = 0; i < kIncrements; i++) {
                uint32_t seen = __atomic_load_n(&counter, __ATOMIC_RELAXED);
                for (;;) {
                    const uint32_t found = _atomic_CompareAndExchange(&counter, seen + 1, seen);
                    if (found == seen) break;
                    // Another thread got in first; the returned value is the current count, so the
                    // retry starts from it without a fresh load.
                    seen = found;
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // The total is 4 * 20000 = 80000, and a plain read is enough once all the threads are joined.
    EXPECT_EQ(counter, static_cast<uint32_t>(kThreads * kIncrements));
}

// The se and skel tests choose their expected result from this binary's weak symbol, which is
// right only if the module sees the same definition.
TEST_F(remote, module_finds_the_pipeline_of_the_process) {
    // The stand-in's weak reference resolves to this binary's definition when it has one.
    EXPECT_EQ(adsp_module_has_pipeline(), wavelet_denoising_component_arm != nullptr ? 1 : 0);
}

}  // namespace
