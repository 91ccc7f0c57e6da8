// Frame sizes that cameras and picture folders really hold, through the entry point: every
// subsampling code, both plane formats, both pipelines. A frame whose planes are all at least
// WDN_MIN_SEGMENT_SIZE samples each way is denoised (result 1); a smaller one is refused with
// result 0 and left as it was. Nothing is written outside the planes (each plane ends at an
// inaccessible page and starts after a canary run), and the scalar and vector kernels give the
// same bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <vector>

#include "common/cpu_select.h"
#include "wdn.h"
#include "tests/support/kernel_check.h"
#include "tests/support/test_env.h"

namespace {

struct FrameSize {
    uint32_t w, h;
    uint32_t segmentHeight;  // at most ten segments, as the camera would choose it
};

void PrintTo(const FrameSize& s, std::ostream* os) { *os << s.w << "x" << s.h; }

const FrameSize kSizes[] = {
    {4000, 3000, 512}, {4000, 2250, 512}, {4000, 1848, 512}, {3000, 4000, 512}, {1920, 1080, 256},
    {1920, 1082, 256}, {1366, 768, 128},  {1000, 750, 128},  {1001, 667, 128},  {852, 698, 128},
    {640, 426, 96},    {599, 401, 64},    {450, 300, 64},    {37, 37, 64},      {36, 36, 64},
    {37, 29, 64},      {18, 18, 64},      {17, 17, 64},      {2, 2, 64},
};

constexpr size_t kLead = 64;  // canary bytes before each plane
constexpr uint8_t kCanary = 0xA5;

// One plane after kLead canary bytes, its last byte against an inaccessible page.
struct GuardedPlane {
    wdn_test::PageEndBuffer<uint8_t> buffer;
    explicit GuardedPlane(size_t bytes) : buffer(bytes + kLead) { std::memset(buffer.data(), kCanary, kLead); }
    uint8_t* data() { return buffer.data() + kLead; }
    size_t size() const { return buffer.size() - kLead; }
    bool lead_intact() const {
        return std::all_of(buffer.data(), buffer.data() + kLead, [](uint8_t b) { return b == kCanary; });
    }
    std::vector<uint8_t> bytes() { return std::vector<uint8_t>(data(), data() + size()); }
};

// The planes of one request as the caller holds them: luma, then chroma (format 0: interleaved
// pairs; format 1: Cr), then Cb for format 1.
struct Content {
    uint32_t wc, hc;
    std::vector<uint8_t> luma, chroma, cb;
};

// Noisy content: a pattern of bands and a ramp under noise of about 10 (the sum of four uniform
// draws), from a cheap generator so that the 12-megapixel frames take little time to fill.
void fill(std::vector<uint8_t>& p, uint32_t w, int base, uint64_t& state) {
    for (size_t i = 0; i < p.size(); i++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        const int n = int(state & 31) + int((state >> 8) & 31) + int((state >> 16) & 31) + int((state >> 24) & 31) - 62;
        const int v = base + int(((i % w) / 41 + (i / w) / 29) % 2) * 60 + n / 2;
        p[i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
    }
}

Content make_content(const FrameSize& s, uint32_t sub, uint32_t format) {
    Content f;
    f.wc = sub == 1 ? s.w : s.w >> 1;
    f.hc = sub == 2 ? s.h : s.h >> 1;
    const size_t c = static_cast<size_t>(f.wc) * f.hc;
    uint64_t state = wdn_test::seed() | 1;
    f.luma.resize(static_cast<size_t>(s.w) * s.h);
    f.chroma.resize(format == 0 ? 2 * c : c);
    fill(f.luma, s.w, 70, state);
    fill(f.chroma, format == 0 ? 2 * f.wc : f.wc, 100, state);
    if (format == 1) {
        f.cb.resize(c);
        fill(f.cb, f.wc, 110, state);
    }
    return f;
}

std::unique_ptr<GuardedPlane> guarded_copy(const std::vector<uint8_t>& bytes) {
    auto p = std::make_unique<GuardedPlane>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), p->data());
    return p;
}

DenoiseParams params() {
    DenoiseParams p{};
    for (DenoiseThresholdSet* set : {&p.luma, &p.cb, &p.cr}) {
        for (int k = 0; k < 4; k++) {
            set->bandThresholdQ20[k] = (12u - 2u * k) << 20;
            set->diagonalThresholdQ20[k] = (10u - 2u * k) << 20;
        }
    }
    return p;
}

struct Outcome {
    int result;
    std::vector<uint8_t> luma, chroma, cb;
};

Outcome run(const FrameSize& s, uint32_t sub, uint32_t format, uint32_t complexity, const Content& in,
            bool scalar) {
    auto luma = guarded_copy(in.luma), chroma = guarded_copy(in.chroma);
    auto cb = format == 1 ? guarded_copy(in.cb) : nullptr;
    const DenoiseParams p = params();
    DenoiseRequest req{};
    req.width = s.w;
    req.height = s.h;
    req.subsampling = sub;
    req.overlapRows = 16;
    req.segmentHeight = s.segmentHeight;
    req.lumaParams = &p;
    req.chromaParams = &p;
    req.lumaPlane = luma->data();
    req.chromaPlane = chroma->data();
    req.cbPlane = cb ? cb->data() : nullptr;
    req.planeFormat = format;
    req.lumaComplexity = complexity;
    req.chromaComplexity = complexity;
    wdn_cpu_force_scalar(scalar ? 1 : 0);
    Outcome o{camera_denoising_manager(&req), luma->bytes(), chroma->bytes(), cb ? cb->bytes() : std::vector<uint8_t>()};
    wdn_cpu_force_scalar(0);
    EXPECT_TRUE(luma->lead_intact() && chroma->lead_intact() && (!cb || cb->lead_intact())) << "written before a plane";
    return o;
}

class FrameSizes : public ::testing::TestWithParam<FrameSize> {};

TEST_P(FrameSizes, DenoisedOrRefusedByThePlaneMinimum) {
    const FrameSize s = GetParam();
    for (uint32_t sub = 0; sub < 3; sub++) {
        const uint32_t wc = sub == 1 ? s.w : s.w >> 1, hc = sub == 2 ? s.h : s.h >> 1;
        const bool accepted = std::min({s.w, s.h, wc, hc}) >= WDN_MIN_SEGMENT_SIZE;
        for (uint32_t format = 0; format < 2; format++) {
            const Content in = make_content(s, sub, format);
            for (uint32_t complexity : {1u, 0u}) {
                SCOPED_TRACE(testing::Message() << "subsampling " << sub << " format " << format << " complexity "
                                                << complexity);
                const Outcome vec = run(s, sub, format, complexity, in, false);
                ASSERT_EQ(vec.result, accepted ? 1 : 0);
                if (!accepted) {
                    EXPECT_TRUE(vec.luma == in.luma && vec.chroma == in.chroma && vec.cb == in.cb);
                    continue;
                }
                EXPECT_NE(vec.luma, in.luma) << "luma left noisy";
                EXPECT_NE(vec.chroma, in.chroma) << "chroma left noisy";
                const Outcome ref = run(s, sub, format, complexity, in, true);
                ASSERT_EQ(ref.result, 1);
                EXPECT_TRUE(ref.luma == vec.luma && ref.chroma == vec.chroma && ref.cb == vec.cb)
                    << "scalar and vector kernels differ";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Camera, FrameSizes, ::testing::ValuesIn(kSizes),
                         [](const ::testing::TestParamInfo<FrameSize>& i) {
                             return std::to_string(i.param.w) + "x" + std::to_string(i.param.h);
                         });

}  // namespace
