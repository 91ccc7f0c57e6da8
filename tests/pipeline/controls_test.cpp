// The per-level controls and the choice of the threshold set.
#include <gtest/gtest.h>

#include "denoise/pipeline_controls.h"
#include "tests/pipeline/pipeline_fixture.h"

namespace {

using wdn::PipelineControls;

struct ControlCase {
    uint32_t type;
    uint32_t band, diagonal; // stored Q20 values
    int32_t t, d;
    uint32_t e;
    int32_t g, f;
};

TEST(pipeline, controls_from_thresholds) {
    const ControlCase cases[] = {
        // The worked example: 3 and 2 in coefficient units.
        {0, 3u << 20, 2u << 20, 3, 2, 15, 1747, 6554},
        {1, 3u << 20, 2u << 20, 3, 2, 23, 1424, 0},
        {2, 3u << 20, 2u << 20, 3, 2, 23, 1424, 0},
        // A type outside 0..2 takes the chroma factors.
        {3, 3u << 20, 2u << 20, 3, 2, 23, 1424, 0},
        {0xFFFFFFFFu, 3u << 20, 2u << 20, 3, 2, 23, 1424, 0},
        // Rounding of T and D at one half, and the smallest stored values with a non-zero limit.
        {0, (1u << 19) - 1, 1u << 19, 0, 1, 2, 13107, 6554},
        {0, 104857, 0, 0, 0, 0, 0, 6554},
        {0, 104858, 0, 0, 0, 1, 26214, 6554},
        {1, 69905, 0, 0, 0, 0, 0, 0},
        {1, 69906, 0, 0, 0, 1, 32768, 0},
        // The largest stored value the 32-bit products carry, and values above it, which are
        // taken as that value: 15 * t + 2^20 would wrap to a small edge limit otherwise.
        {1, WDN_MAX_THRESHOLD_Q20, WDN_MAX_THRESHOLD_Q20, 273, 273, 2047, 16, 0},
        {1, 0xFFFFFFFFu, WDN_MAX_THRESHOLD_Q20 + 1, 273, 273, 2047, 16, 0},
        {0, 0xFFFFFFFFu, 0xFFFFFFFFu, 273, 273, 1365, 19, 6554},
    };
    for (const ControlCase& c : cases) {
        DenoiseThresholdSet set{};
        for (int k = 0; k < 4; k++) {
            set.bandThresholdQ20[k] = c.band;
            set.diagonalThresholdQ20[k] = c.diagonal;
        }
        const PipelineControls pc = wdn::pipeline_controls(set, c.type);
        SCOPED_TRACE(testing::Message() << "type " << c.type << " band " << c.band << " diagonal " << c.diagonal);
        EXPECT_EQ(pc.flatWeight, c.f);
        for (int k = 0; k < 4; k++) {
            EXPECT_EQ(pc.level[k].threshold, c.t) << "level " << k;
            EXPECT_EQ(pc.level[k].diagonalThreshold, c.d) << "level " << k;
            EXPECT_EQ(pc.level[k].edgeLimit, c.e) << "level " << k;
            EXPECT_EQ(pc.level[k].edgeGain, c.g) << "level " << k;
        }
    }
}

TEST(pipeline, controls_follow_their_level) {
    // Level k reads index k of both arrays, and nothing of the other levels.
    DenoiseThresholdSet set{};
    const uint32_t band[4] = {1, 4, 9, 20};
    const uint32_t diagonal[4] = {7, 5, 3, 0};
    for (int k = 0; k < 4; k++) {
        set.bandThresholdQ20[k] = band[k] << 20;
        set.diagonalThresholdQ20[k] = diagonal[k] << 20;
    }
    const PipelineControls luma = wdn::pipeline_controls(set, 0);
    const uint32_t luma_e[4] = {5, 20, 45, 100};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(luma.level[k].threshold, static_cast<int32_t>(band[k])) << k;
        EXPECT_EQ(luma.level[k].diagonalThreshold, static_cast<int32_t>(diagonal[k])) << k;
        EXPECT_EQ(luma.level[k].edgeLimit, luma_e[k]) << k;
        EXPECT_EQ(luma.level[k].edgeGain, static_cast<int32_t>(26214 / luma_e[k])) << k;
    }
    // Chroma: 7.5 x the band threshold, rounded half up (7.5 -> 8, 67.5 -> 68).
    const PipelineControls chroma = wdn::pipeline_controls(set, 1);
    const uint32_t chroma_e[4] = {8, 30, 68, 150};
    for (int k = 0; k < 4; k++) {
        EXPECT_EQ(chroma.level[k].edgeLimit, chroma_e[k]) << k;
        EXPECT_EQ(chroma.level[k].edgeGain, static_cast<int32_t>(32768 / chroma_e[k])) << k;
    }
}

TEST(pipeline, threshold_set_by_type) {
    DenoiseParams p{};
    const DenoiseThresholdSet* const expected[][2] = {
        {&wdn::pipeline_threshold_set(p, 0), &p.luma},
        {&wdn::pipeline_threshold_set(p, 1), &p.cr},
        {&wdn::pipeline_threshold_set(p, 2), &p.cb},
        {&wdn::pipeline_threshold_set(p, 3), &p.luma},
        {&wdn::pipeline_threshold_set(p, 0x80000000u), &p.luma},
    };
    for (const auto& e : expected) EXPECT_EQ(e[0], e[1]);
}

}  // namespace
