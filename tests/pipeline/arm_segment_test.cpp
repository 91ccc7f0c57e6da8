// wavelet_denoising_arm_segment: the working image by position, the item restored, failures.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/pipeline/alloc_fault.h"
#include "tests/pipeline/pipeline_fixture.h"
#include "tests/support/kernel_check.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_env.h"

namespace {

using namespace wdn_test;

// One segment of a plane, with its staging stores filled from the plane as the segment plan
// fills them, each store ending at a page end. Afterwards the plane's rows outside the own rows
// are overwritten, as other workers may do, so that only the stores hold the overlap.
struct PlaneSegment {
    uint32_t w, above, own, below; // rows of the plane around and in the segment
    int32_t position;
    uint32_t complexity;
    Image plane;                  // as it was before any processing
    Image frame;                  // what the segment function works on
    std::unique_ptr<PageEndBuffer<uint8_t>> top, bottom;
    SegmentWorkItem item{};
    DenoiseParams params;

    PlaneSegment(uint32_t w_, uint32_t above_, uint32_t own_, uint32_t below_, int32_t position_,
                 uint32_t complexity_, std::mt19937_64& gen)
        : w(w_), above(above_), own(own_), below(below_), position(position_), complexity(complexity_) {
        const uint32_t rows = above + own + below;
        plane = noise_image(w, rows, 14, gen);
        frame = plane;
        const uint32_t v = overlap();
        const size_t top_bytes = position == 1 ? size_t(v) * w : position == 0 ? 0 : size_t(w) * (v >> 1);
        const size_t bottom_bytes = position == 0 ? size_t(v) * w : position == 1 ? 0 : size_t(w) * (v >> 1);
        top = std::make_unique<PageEndBuffer<uint8_t>>(top_bytes ? top_bytes : 1);
        bottom = std::make_unique<PageEndBuffer<uint8_t>>(bottom_bytes ? bottom_bytes : 1);
        const uint8_t* own_rows = plane.data() + size_t(above) * w;
        std::memcpy(top->data(), own_rows - top_bytes, top_bytes);
        std::memcpy(bottom->data(), own_rows + size_t(own) * w, bottom_bytes);
        for (size_t i = 0; i < frame.size(); i++)
            if (i < size_t(above) * w || i >= size_t(above + own) * w) frame[i] = 0;

        const uint32_t band[4] = {24, 20, 16, 12};
        const uint32_t diagonal[4] = {20, 16, 12, 10};
        params = level_params(band, diagonal);
        item.image = frame.data() + size_t(above) * w;
        item.topOverlap = top->data();
        item.bottomOverlap = bottom->data();
        item.position = position;
        item.outputRows = reinterpret_cast<uint8_t*>(0x1234);
        item.params = &params;
        item.inputWidth = w;
        item.inputHeight = own + v;
        item.ownRows = own;
        item.bufferWidth = w;
        item.bufferHeight = own + v;
        item.levels = 4;
        item.complexity = complexity;
    }
    uint32_t overlap() const { return position == 0 ? below : position == 1 ? above : above + below; }
    uint8_t* own_rows() { return frame.data() + size_t(above) * w; }
    // The working image: the own rows with the overlap rows around them, from the plane.
    Image working_image() const {
        const uint32_t first = position == 0 ? above : position == 1 ? 0 : 0;
        const uint32_t count = position == 0 ? own + below : position == 1 ? above + own : above + own + below;
        return rows_of(plane, w, first, count);
    }
    uint32_t top_in_working() const { return position == 0 ? 0 : above; }
    bool outside_untouched() const {
        for (size_t i = 0; i < frame.size(); i++)
            if ((i < size_t(above) * w || i >= size_t(above + own) * w) && frame[i] != 0) return false;
        return true;
    }
};

bool same_item(const SegmentWorkItem& a, const SegmentWorkItem& b) {
    return a.image == b.image && a.topOverlap == b.topOverlap && a.bottomOverlap == b.bottomOverlap &&
           a.position == b.position && a.coefficients == b.coefficients && a.lineBuffer == b.lineBuffer &&
           a.outputRows == b.outputRows && a.params == b.params && a.inputWidth == b.inputWidth &&
           a.inputHeight == b.inputHeight && a.ownRows == b.ownRows && a.bufferWidth == b.bufferWidth &&
           a.bufferHeight == b.bufferHeight && a.levels == b.levels && a.lumaChromaType == b.lumaChromaType &&
           a.complexity == b.complexity && a.gpuBuffer == b.gpuBuffer && a.ionBuffer == b.ionBuffer &&
           a.scratchBuffer == b.scratchBuffer && a.paramBuffer == b.paramBuffer;
}

struct SegmentCase {
    uint32_t w, above, own, below;
    int32_t position;
    uint32_t complexity;
};

const SegmentCase kSegments[] = {
    {40, 0, 20, 16, 0, 1}, {40, 16, 20, 0, 1, 1}, {40, 8, 20, 8, 2, 1}, {40, 0, 36, 0, 0, 1},
    {40, 0, 20, 16, 0, 0}, {40, 16, 20, 0, 1, 0}, {40, 8, 20, 8, 2, 0}, {40, 0, 36, 0, 0, 0},
    {48, 12, 24, 12, 5, 0}, {40, 0, 24, 0, 1, 1},
    // Odd widths (a middle segment's stores hold V / 2 whole rows each) and an odd last segment,
    // whose unpaired last row is the working image's last row; both pipelines.
    {37, 8, 20, 8, 2, 1}, {37, 8, 20, 8, 2, 0}, {41, 0, 20, 16, 0, 0}, {41, 16, 21, 0, 1, 1},
    {37, 16, 21, 0, 1, 0}, {39, 0, 35, 0, 0, 0}, {39, 0, 35, 0, 0, 1},
};

TEST(pipeline, arm_segment_denoises_its_working_image) {
    auto gen = rng(31);
    for (const SegmentCase& c : kSegments) {
        PlaneSegment seg(c.w, c.above, c.own, c.below, c.position, c.complexity, gen);
        SCOPED_TRACE(testing::Message() << "W " << c.w << " rows " << c.above << "/" << c.own << "/" << c.below
                                        << " position " << c.position << " complexity " << c.complexity);
        // What the pipeline gives when the whole working image is written back; an odd row count
        // cannot be one segment, so there the pipeline on the assembled working image.
        const Image work = seg.working_image();
        const uint32_t h = c.own + seg.overlap();
        const PipelineRun whole = h % 2 == 0 ? run_pipeline({c.w, h, h, 0, c.complexity}, work, seg.params)
                                             : run_pipeline({c.w, h, c.own, c.position, c.complexity}, work, seg.params);
        ASSERT_EQ(whole.result, 1);
        const Image want = h % 2 == 0 ? rows_of(whole.own, c.w, seg.top_in_working(), c.own) : whole.own;

        uint8_t* const own = seg.own_rows();
        ASSERT_EQ(wavelet_denoising_arm_segment(&seg.item), 1);
        EXPECT_EQ(seg.item.image, own);
        EXPECT_EQ(seg.item.outputRows, own);
        EXPECT_EQ(Image(own, own + size_t(c.own) * c.w), want);
        EXPECT_TRUE(seg.outside_untouched());
    }
}

TEST(pipeline, arm_segment_allocation_failures) {
    auto gen = rng(33);
    // The copy, then the pipeline's buffers: three at full resolution, four (with the
    // low-resolution copy) at half resolution. Only a segment without overlap has the working
    // image reserved (and then reads and writes its frame rows in place).
    const struct {
        SegmentCase c;
        int allocations;
    } cases[] = {{SegmentCase{40, 0, 36, 0, 0, 1}, 4}, {SegmentCase{40, 0, 36, 0, 0, 0}, 5}};
    for (const auto& [c, allocations] : cases) {
        {
            PlaneSegment seg(c.w, c.above, c.own, c.below, c.position, c.complexity, gen);
            AllocFault alloc(0);
            EXPECT_EQ(wavelet_denoising_arm_segment(&seg.item), 1);
            EXPECT_EQ(alloc.calls(), allocations) << "position " << c.position;
            EXPECT_EQ(alloc.live_blocks(), 0);
        }
        for (int k = 1; k <= allocations; k++) {
            PlaneSegment seg(c.w, c.above, c.own, c.below, c.position, c.complexity, gen);
            const SegmentWorkItem before = seg.item;
            const Image frame_before = seg.frame;
            uint8_t* const own = seg.own_rows();
            LogCapture log;
            AllocFault alloc(k);
            const int result = wavelet_denoising_arm_segment(&seg.item);
            SCOPED_TRACE(testing::Message() << "position " << c.position << " failing allocation " << k);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(alloc.live_blocks(), 0);
            EXPECT_EQ(seg.frame, frame_before);
            EXPECT_EQ(seg.item.image, own);
            if (k == 1) {
                // The working image itself: the item is left exactly as it was.
                EXPECT_EQ(log.count("Error allocating image buffer\n"), 1);
                EXPECT_TRUE(same_item(seg.item, before));
            } else {
                EXPECT_EQ(log.count("Working image memory allocation failed \n"), 1);
                EXPECT_EQ(seg.item.outputRows, own);
            }
        }
    }
}

TEST(pipeline, arm_segment_reads_the_stores_without_a_copy) {
    // No working image is allocated: the first allocation that can fail is the coefficient plane.
    auto gen = rng(35);
    for (const SegmentCase& c : {SegmentCase{40, 8, 20, 8, 2, 0}, SegmentCase{40, 16, 20, 0, 1, 0},
                                 SegmentCase{40, 8, 20, 8, 2, 1}, SegmentCase{37, 16, 20, 0, 1, 1},
                                 SegmentCase{37, 0, 20, 15, 0, 1}, SegmentCase{37, 8, 20, 8, 2, 1}}) {
        // The pipeline's buffers: three at full resolution, four at half resolution.
        const int allocations = c.complexity == 1 ? 3 : 4;
        {
            PlaneSegment seg(c.w, c.above, c.own, c.below, c.position, c.complexity, gen);
            AllocFault alloc(0);
            EXPECT_EQ(wavelet_denoising_arm_segment(&seg.item), 1);
            EXPECT_EQ(alloc.calls(), allocations) << "position " << c.position << " complexity " << c.complexity;
        }
        for (int k = 1; k <= allocations; k++) {
            PlaneSegment seg(c.w, c.above, c.own, c.below, c.position, c.complexity, gen);
            const Image frame_before = seg.frame;
            uint8_t* const own = seg.own_rows();
            LogCapture log;
            AllocFault alloc(k);
            const int result = wavelet_denoising_arm_segment(&seg.item);
            SCOPED_TRACE(testing::Message() << "position " << c.position << " failing allocation " << k);
            EXPECT_EQ(result, 0);
            EXPECT_EQ(alloc.live_blocks(), 0);
            EXPECT_EQ(log.count("Working image memory allocation failed \n"), 1);
            EXPECT_EQ(log.count("Error allocating image buffer\n"), 0);
            EXPECT_EQ(seg.frame, frame_before);
            EXPECT_EQ(seg.item.image, own);
            EXPECT_EQ(seg.item.outputRows, own);
        }
    }
}

TEST(pipeline, arm_segment_refusals_restore_the_item) {
    auto gen = rng(34);
    {
        // Refused by the pipeline (an odd number of own rows with rows below them): image is put back.
        PlaneSegment seg(40, 0, 20, 16, 0, 1, gen);
        seg.item.ownRows = 19;
        seg.item.inputHeight = 35;
        uint8_t* const own = seg.own_rows();
        const Image frame_before = seg.frame;
        AllocFault alloc(0);
        EXPECT_EQ(wavelet_denoising_arm_segment(&seg.item), 0);
        EXPECT_EQ(seg.item.image, own);
        EXPECT_EQ(seg.item.outputRows, own);
        EXPECT_EQ(seg.frame, frame_before);
        EXPECT_EQ(alloc.live_blocks(), 0);
    }
    {
        // More own rows than working rows would copy past the working image: refused at once.
        PlaneSegment seg(40, 0, 20, 16, 0, 1, gen);
        seg.item.inputHeight = 18;
        const SegmentWorkItem before = seg.item;
        LogCapture log;
        AllocFault alloc(0);
        EXPECT_EQ(wavelet_denoising_arm_segment(&seg.item), 0);
        EXPECT_EQ(alloc.calls(), 0);
        EXPECT_TRUE(same_item(seg.item, before));
        EXPECT_EQ(log.count_containing("wavelet_denoising_arm_segment: "), 1);
    }
}

}  // namespace
