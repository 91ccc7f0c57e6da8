// The stand-in's "se" drives the pipeline of the process: this binary provides a recording one
// in its place, which libvorlink finds through its weak reference at run time.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "tests/remote/remote_fixture.h"

namespace {

struct Seen {
    int calls = 0;
    SegmentWorkItem item;
    DenoiseParams params;
    int result = 1;
};
Seen seen;

}  // namespace

// Stands in for the ARM pipeline: records what it was given and marks the image it denoised.
extern "C" int wavelet_denoising_component_arm(SegmentWorkItem* item) {
    seen.calls++;
    seen.item = *item;
    seen.params = *item->params;
    for (uint32_t i = 0; i < item->inputWidth * item->inputHeight; i++) item->image[i] ^= 0x5A;
    return seen.result;
}

namespace {

using wdn_test::remote;

TEST_F(remote, module_runs_the_pipeline_on_the_staged_image_in_place) {
    ASSERT_EQ(adsp_module_has_pipeline(), 1);
    const uint32_t width = 40, height = 24, len = 4096, scratch = 1024, param = 4000;
    struct Case {
        uint32_t lumaChromaType, complexity;
        size_t setWord;  // first word of the tuning block the eight words go to
    };
    const Case cases[] = {{0, 1, 1}, {1, 0, 17}, {2, 1, 9}, {2, 7, 9}};
    for (const Case& c : cases) {
        std::vector<uint8_t> buffer(len);
        for (uint32_t i = 0; i < len; i++) buffer[i] = static_cast<uint8_t>(i * 13 + 1);
        uint32_t tuning[8];
        for (uint32_t k = 0; k < 8; k++) tuning[k] = (k + 1) * 0x100000u + c.lumaChromaType;
        std::memcpy(&buffer[param], tuning, sizeof tuning);
        const std::vector<uint8_t> before = buffer;
        seen = Seen{};

        ASSERT_EQ(adsp_denoise_init(), 0);
        EXPECT_EQ(adsp_denoise_se(width, height, buffer.data(), len, buffer.data(), len, scratch, param,
                                  static_cast<int>(c.lumaChromaType), static_cast<int>(c.complexity), 1),
                  0);
        ASSERT_EQ(seen.calls, 1);
        const SegmentWorkItem& item = seen.item;
        EXPECT_EQ(item.image, buffer.data());
        EXPECT_EQ(item.outputRows, buffer.data());
        EXPECT_EQ(item.position, 0);
        EXPECT_EQ(item.inputWidth, width);
        EXPECT_EQ(item.bufferWidth, width);
        EXPECT_EQ(item.inputHeight, height);
        EXPECT_EQ(item.bufferHeight, height);
        EXPECT_EQ(item.ownRows, height);
        EXPECT_EQ(item.levels, 4u);
        EXPECT_EQ(item.lumaChromaType, c.lumaChromaType);
        EXPECT_EQ(item.complexity, c.complexity);
        // The eight words land in the set of this plane kind, and nowhere else.
        uint32_t words[25];
        std::memcpy(words, &seen.params, sizeof words);
        for (size_t w = 0; w < 25; w++) {
            const bool inSet = w >= c.setWord && w < c.setWord + 8;
            EXPECT_EQ(words[w], inSet ? tuning[w - c.setWord] : 0u) << "type " << c.lumaChromaType << " word " << w;
        }
        // Denoised in place: the image changed, nothing after it did.
        for (uint32_t i = 0; i < len; i++) {
            const uint8_t want = i < width * height ? static_cast<uint8_t>(before[i] ^ 0x5A) : before[i];
            ASSERT_EQ(buffer[i], want) << "byte " << i;
        }
    }
}

TEST_F(remote, module_reports_a_failing_pipeline) {
    const uint32_t len = 2048;
    std::vector<uint8_t> buffer(len);
    seen = Seen{};
    seen.result = 0;
    ASSERT_EQ(adsp_denoise_init(), 0);
    EXPECT_EQ(adsp_denoise_se(32, 32, buffer.data(), len, buffer.data(), len, 1024, 2000, 0, 1, 1),
              ADSP_MODULE_PIPELINE_FAILED);
    EXPECT_EQ(seen.calls, 1);
}

}  // namespace
