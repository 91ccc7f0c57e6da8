// The DSP module stand-in's "se" against fuzzer-chosen primary records and buffers: whatever the
// record says, the module reads and writes only inside the buffer and the record it was given,
// answers with one of its documented results, refuses without touching the buffer, and changes
// nothing outside the image at the start of the buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/standin/adsp_module.h"
#include "platform/standin/log_standin.h"
#include "tests/fuzz/fuzz_support.h"
#include "wdn.h"

namespace {

using wdn_test::field;
using wdn_test::finding;

enum : uint32_t { kWidth, kHeight, kInputLen, kOutputLen, kScratch, kParam, kType, kComplexity, kUseIon, kWords };

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_standin_set_stderr(0);
    // The module runs the process's CPU pipeline; this process has one.
    if (!adsp_module_has_pipeline()) finding("the pipeline did not resolve in the fuzzing process");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const uint32_t bufferLen = in.ConsumeIntegralInRange<uint32_t>(0, 1u << 18);
    const uint32_t words = in.ConsumeBool() ? kWords : in.ConsumeIntegralInRange<uint32_t>(0, 12);
    const bool consistent = in.ConsumeBool();

    std::vector<uint32_t> primary(words ? words : 1);
    for (uint32_t i = 0; i < words; i++) primary[i] = field(in, 300);
    if (consistent && words == kWords) {
        // A record that describes its buffer, with the image, scratch and tuning words inside it.
        const uint32_t w = in.ConsumeIntegralInRange<uint32_t>(WDN_MIN_SEGMENT_SIZE, 160);
        const uint32_t h = in.ConsumeIntegralInRange<uint32_t>(WDN_MIN_SEGMENT_SIZE, 120);
        primary[kWidth] = w;
        primary[kHeight] = h;
        if (uint64_t{w} * h + 64 <= bufferLen) {
            primary[kInputLen] = primary[kOutputLen] = bufferLen;
            primary[kScratch] = w * h + in.ConsumeIntegralInRange<uint32_t>(0, 16);
            primary[kParam] = bufferLen - 32 - in.ConsumeIntegralInRange<uint32_t>(0, 16);
            primary[kType] = in.ConsumeIntegralInRange<uint32_t>(0, 3);
            primary[kUseIon] = in.ConsumeBool() ? 1 : in.ConsumeIntegral<uint32_t>();
        }
    }
    uint8_t* buffer = static_cast<uint8_t*>(std::malloc(bufferLen));
    const std::vector<uint8_t> content = in.ConsumeRemainingBytes<uint8_t>();
    for (uint32_t i = 0; i < bufferLen; i++)
        buffer[i] = content.empty() ? static_cast<uint8_t>(i * 37) : content[i % content.size()];
    const std::vector<uint8_t> before(buffer, buffer + bufferLen);
    const std::vector<uint32_t> record = primary;

    const bool nullBuffer = (size & 31) == 7, nullRecord = (size & 31) == 11;
    const int rc = adsp_module_se(nullBuffer ? nullptr : buffer, bufferLen, nullRecord ? nullptr : primary.data(), words);

    if (rc < 0 || rc > 4) finding("a result the module does not document");
    if (primary != record) finding("the primary record was written");
    if (rc != 0 && rc != 4 && bufferLen > 0 && std::memcmp(before.data(), buffer, bufferLen) != 0)
        finding("a refused record changed the buffer");
    // Only the image at the start of the buffer may change.
    if (words == kWords && !nullRecord) {
        const uint64_t image = uint64_t{record[kWidth]} * record[kHeight];
        for (uint64_t i = image; i < bufferLen; i++)
            if (buffer[i] != before[i]) finding("a byte outside the image changed");
    }
    std::free(buffer);
    return 0;
}
