// The four-level wavelet shrinkage pipeline of one segment of one plane, on the CPU.
//
// Full resolution (complexity 1): Haar level 0, 5/3 levels 1..3. Half resolution (any other
// complexity): a 2x2 mean replaces level 0, and only the change of the means goes back into the
// frame. Every level lives in one coefficient plane of row stride W0.
#include <sys/time.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "denoise/denoise_dsp.h"
#include "denoise/pipeline_controls.h"
#include "denoise/pipeline_entry.h"
#include "manager/wdn.h"
#include "platform/android_log.h"
#include "transform/dwt53_dsp.h"
#include "transform/haar_dsp.h"

namespace {

constexpr int32_t kFullResolutionEpsilon = 204;
// The half-resolution low bands hold the 2x2 mean, half the scale of the Haar low band.
constexpr int32_t kHalfResolutionEpsilon = 102;
constexpr uint32_t kPlaneSpareValues = 16; // vector loads may run up to 8 values past a region

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
using Buffer = std::unique_ptr<void, FreeDeleter>;

// malloc of a size computed in 64 bits; a size the address space cannot hold fails like malloc.
Buffer allocate(uint64_t bytes) {
    if (bytes == 0 || bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return Buffer();
    return Buffer(std::malloc(static_cast<size_t>(bytes)));
}

struct Geometry {
    uint32_t w[wdn::kPipelineLevels + 1];
    uint32_t h[wdn::kPipelineLevels + 1];
};

Geometry level_geometry(uint32_t w0, uint32_t h0) {
    Geometry g{};
    g.w[0] = w0;
    g.h[0] = h0;
    for (int k = 0; k < wdn::kPipelineLevels; k++) {
        g.w[k + 1] = (g.w[k] + 1) >> 1;
        g.h[k + 1] = (g.h[k] + 1) >> 1;
    }
    return g;
}

// Rows of the working image above the own rows: none for the first segment, all overlap rows
// for the last, half of them for a middle one.
uint32_t top_overlap_rows(const SegmentWorkItem& item) {
    const uint32_t v = item.inputHeight - item.ownRows;
    if (item.position == 0) return 0;
    if (item.position == 1) return v;
    return v >> 1;
}

constexpr const char* kFunction = "wavelet_denoising_component_arm";

// The buffers are sized from bufferWidth x bufferHeight; a larger working image would overrun them.
int fits_buffers(const SegmentWorkItem& item) {
    if (item.inputWidth <= item.bufferWidth && item.inputHeight <= item.bufferHeight) return 1;
    WDN_LOG(WDN_TAG_DENOISE, "%s: segment %ux%u does not fit its %ux%u buffers\n", kFunction, item.inputWidth,
            item.inputHeight, item.bufferWidth, item.bufferHeight);
    return 0;
}

// The kernels' size limits: returns 1 when the pipeline can run the item without touching
// memory outside its buffers.
int geometry_supported(const SegmentWorkItem& item) {
    const uint32_t w0 = item.inputWidth, h0 = item.inputHeight, r = item.ownRows;
    const uint32_t v = h0 >= r ? h0 - r : 0;
    // The own rows must start on an even working-image row (each Haar or 2x2 row covers two)
    // and pair up, and a middle segment carries the same number of overlap rows on each side.
    const bool odd_top = (item.position != 0 && item.position != 1 && (v & 1)) ||
                         (top_overlap_rows(item) & 1);
    const bool odd_half = item.complexity != 1 && ((w0 & 1) || (h0 & 1));
    if (r <= h0 && w0 >= WDN_MIN_SEGMENT_SIZE && h0 >= WDN_MIN_SEGMENT_SIZE && !(r & 1) && !odd_top && !odd_half)
        return 1;
    WDN_LOG(WDN_TAG_DENOISE, "%s: unsupported segment geometry (W:%u H:%u R:%u position:%d complexity:%u)\n",
            kFunction, w0, h0, r, item.position, item.complexity);
    return 0;
}

struct Buffers {
    int16_t* plane;
    int16_t* line;
    uint8_t* scratch;
    int16_t* lowCopy;
};

// Levels 1 to 3, shared by both pipelines: each 5/3 level decomposed and its detail bands
// shrunk, the coarsest low band smoothed, then the three levels rebuilt.
void shrink_5_3_levels(const Geometry& g, const wdn::PipelineControls& c, const Buffers& b,
                       int32_t epsilon) {
    const Dwt53Dsp* dwt = dwt53_dsp();
    const DenoiseDsp* dn = denoise_dsp();
    const uint32_t w0 = g.w[0];
    int16_t* scratch = reinterpret_cast<int16_t*>(b.scratch);
    for (int k = 1; k < wdn::kPipelineLevels; k++) {
        const wdn::LevelControls& l = c.level[k];
        dwt->forward_2d(scratch, b.plane, g.h[k], g.w[k], w0, b.line);
        dn->edge_weighting(b.plane, g.w[k], g.h[k], w0, c.flatWeight, l.edgeLimit, l.threshold,
                           l.diagonalThreshold, l.edgeGain);
    }
    dn->epsilon_filter_smooth(scratch, b.plane, g.h[4], g.w[4], w0, epsilon);
    for (int k = wdn::kPipelineLevels - 1; k >= 1; k--)
        dwt->inverse_2d_2lines(scratch, b.plane, g.h[k], g.w[k], w0, b.line);
}

void full_resolution(const SegmentWorkItem& item, const Geometry& g, const wdn::PipelineControls& c,
                     const Buffers& b) {
    const HaarDsp* haar = haar_dsp();
    const DenoiseDsp* dn = denoise_dsp();
    const uint32_t w0 = g.w[0];

    haar->dwt_haar2d(item.image, b.plane, g.w[0], g.h[0]);
    const wdn::LevelControls& l0 = c.level[0];
    dn->edge_weighting(b.plane, g.w[0], g.h[0], w0, c.flatWeight, l0.edgeLimit, l0.threshold,
                       l0.diagonalThreshold, l0.edgeGain);
    shrink_5_3_levels(g, c, b, kFullResolutionEpsilon);

    // Each Haar coefficient row covers two working-image rows.
    const uint32_t o = top_overlap_rows(item) >> 1;
    haar->idwt_haar2d(b.plane + static_cast<size_t>(o) * w0, item.outputRows, w0, item.ownRows, g.h[1]);
}

void half_resolution(const SegmentWorkItem& item, const wdn::WorkingRows* rows, const Geometry& g,
                     const wdn::PipelineControls& c, const Buffers& b) {
    const DenoiseDsp* dn = denoise_dsp();
    const uint32_t w0 = g.w[0];
    const uint32_t top = top_overlap_rows(item);

    // When the own rows of the working image are the frame rows the correction goes to, the
    // low-resolution copy of those rows is the 2x2 mean of the very pixels the correction reads
    // (no other item writes them): the correction then takes each mean from its pixels, and the
    // copy is neither written nor read.
    const uint8_t* own = rows != nullptr ? rows->own : item.image + static_cast<size_t>(top) * w0;
    const bool own_means = own == item.outputRows;
    auto means = [&](const uint8_t* src, size_t pair, uint32_t count) {
        if (own_means)
            dn->ds_2by2_plane(src, b.plane + pair * w0, w0, count);
        else
            dn->ds_2by2(src, b.lowCopy + pair * (w0 >> 1), b.plane + pair * w0, w0, count);
    };
    if (rows == nullptr) {
        means(item.image, 0, g.h[0]);
    } else {
        // Every store holds whole row pairs (the top overlap and the own rows are even), so the
        // means of each store land where those of the assembled image would.
        const uint32_t own_rows = item.ownRows, bottom = g.h[0] - top - own_rows;
        const struct {
            const uint8_t* src;
            uint32_t first, count;
        } stores[3] = {{rows->top, 0, top}, {rows->own, top, own_rows}, {rows->bottom, top + own_rows, bottom}};
        for (const auto& s : stores) {
            if (s.count == 0) continue;
            means(s.src, s.first >> 1, s.count);
        }
    }
    shrink_5_3_levels(g, c, b, kHalfResolutionEpsilon);

    // Skip the top overlap's half-resolution rows: W0 values per row in the plane, W0 / 2 in
    // the packed copy.
    const size_t top_half_rows = top >> 1;
    if (own_means)
        dn->ds_denoise_own_means(item.outputRows, b.plane + top_half_rows * w0, item.outputRows, w0 >> 1,
                                 item.ownRows >> 1);
    else
        dn->ds_denoise(item.outputRows, b.lowCopy + top_half_rows * (w0 >> 1), b.plane + top_half_rows * w0,
                       item.outputRows, w0 >> 1, item.ownRows >> 1);
}

// The pipeline on the item's working image: item->image, or the three stores of rows when given.
int denoise_item(SegmentWorkItem* item, const wdn::WorkingRows* rows) {
    if (item == nullptr || item->image == nullptr || item->outputRows == nullptr || item->params == nullptr) {
        WDN_LOG(WDN_TAG_DENOISE, "%s: incomplete item\n", kFunction);
        return 0;
    }
    if (!fits_buffers(*item)) return 0;
    // An item that owns no rows (the tail of a plan) has nothing to write, whatever its size.
    if (item->ownRows == 0) return 1;
    if (!geometry_supported(*item)) return 0;

    struct timeval start;
    gettimeofday(&start, nullptr);

    const uint64_t bw = item->bufferWidth, bh = item->bufferHeight;
    Buffer plane = allocate((bw * bh + kPlaneSpareValues) * sizeof(int16_t));
    Buffer line = plane ? allocate(((bw > bh ? bw : bh) + 4) * 8) : Buffer();
    Buffer scratch = line ? allocate(bw * bh) : Buffer();
    Buffer low_copy = scratch ? allocate((bh >> 1) * (bw >> 1) * sizeof(int16_t)) : Buffer();
    item->coefficients = static_cast<int16_t*>(plane.get());
    item->lineBuffer = static_cast<int16_t*>(line.get());
    if (!low_copy) {
        WDN_LOG(WDN_TAG_DENOISE, "Working image memory allocation failed \n");
        return 0;
    }
    const Buffers buffers{static_cast<int16_t*>(plane.get()), static_cast<int16_t*>(line.get()),
                          static_cast<uint8_t*>(scratch.get()), static_cast<int16_t*>(low_copy.get())};

    const Geometry geometry = level_geometry(item->inputWidth, item->inputHeight);
    const wdn::PipelineControls controls =
        wdn::pipeline_controls(wdn::pipeline_threshold_set(*item->params, item->lumaChromaType),
                               item->lumaChromaType);
    for (const wdn::LevelControls& l : controls.level)
        if (l.edgeLimit == 0) WDN_LOG(WDN_TAG_DENOISE, "wavelet_denoising_segment: zero edgeLimit\n");

    if (item->complexity == 1)
        full_resolution(*item, geometry, controls, buffers);
    else
        half_resolution(*item, rows, geometry, controls, buffers);

    low_copy.reset();
    scratch.reset();
    line.reset();
    plane.reset();
    struct timeval end;
    gettimeofday(&end, nullptr);
    const long elapsed = (end.tv_sec - start.tv_sec) * 1000000L + (end.tv_usec - start.tv_usec);
    WDN_LOG(WDN_TAG_DENOISE, "\nARM Proc:%ld, Seg W:%d, Seg H:%d\n", elapsed,
            static_cast<int>(item->inputWidth), static_cast<int>(item->inputHeight));
    return 1;
}

}  // namespace

extern "C" int wavelet_denoising_component_arm(SegmentWorkItem* item) { return denoise_item(item, nullptr); }

int wdn::denoise_working_rows(SegmentWorkItem* item, const WorkingRows& rows) {
    if (item == nullptr || !reads_working_rows(*item)) return 0;
    return denoise_item(item, &rows);
}
