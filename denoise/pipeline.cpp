// The four-level wavelet shrinkage pipeline of one segment of one plane, on the CPU.
//
// Full resolution (complexity 1): Haar level 0, 5/3 levels 1..3. Half resolution (any other
// complexity): a 2x2 mean replaces level 0, and only the change of the means goes back into the
// frame. Every level lives in one coefficient plane of row stride W0.
#include <sys/time.h>

#include <cstdint>

#include "denoise/denoise_kernels.h"
#include "denoise/half_resolution_edges.h"
#include "denoise/level0_stage.h"
#include "denoise/pipeline_controls.h"
#include "denoise/pipeline_entry.h"
#include "denoise/workspace.h"
#include "wdn.h"
#include "platform/android_log.h"
#include "transform/dwt53_kernels.h"
#include "transform/haar_kernels.h"

namespace {

constexpr int32_t kFullResolutionEpsilon = 204;
// The half-resolution low bands hold the 2x2 mean, half the scale of the Haar low band.
constexpr int32_t kHalfResolutionEpsilon = 102;
constexpr uint32_t kPlaneSpareValues = 16; // vector loads may run up to 8 values past a region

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
    // The own rows must start on an even working-image row (each Haar or 2x2 row covers two),
    // and a middle segment carries the same number of overlap rows on each side. They pair up,
    // except that an odd count may end on the unpaired last row of an odd-height image.
    const uint32_t top = top_overlap_rows(item);
    const bool odd_top = (item.position != 0 && item.position != 1 && (v & 1)) || (top & 1);
    const bool odd_own = (r & 1) && top + r != h0;
    if (r <= h0 && w0 >= WDN_MIN_SEGMENT_SIZE && h0 >= WDN_MIN_SEGMENT_SIZE && !odd_own && !odd_top)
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

// Where levels 1 to 3 keep their state in the scratch plane (in values, from its start): the
// rows' work area of the widest level, which the epsilon filter's packed copy of the coarsest
// low band shares, then each level's lower rows (its vertical detail and diagonal bands) at row
// stride W[k], so that no level needs a transposed scratch copy of itself.
struct LevelStores {
    size_t lower[wdn::kPipelineLevels];
    size_t values;  // the whole layout
};

constexpr size_t align8(size_t v) { return (v + 7) & ~static_cast<size_t>(7); }

LevelStores level_stores(const Geometry& g) {
    LevelStores s{};
    const size_t work = DWT53_ROWS_WORK_VALUES(g.w[1]);
    const size_t smooth = static_cast<size_t>(g.w[4]) * g.h[4];
    size_t at = align8(work > smooth ? work : smooth);
    for (int k = 1; k < wdn::kPipelineLevels; k++) {
        s.lower[k] = at;
        at = align8(at + static_cast<size_t>(g.h[k] >> 1) * g.w[k]);
    }
    s.values = at;
    return s;
}

// Forward steps (output rows) per band of levels 1 to 3: each band is shrunk right after it is
// made, while its rows are in the cache; likewise the rows that each band of level 1's inverse
// steps rebuilds go on to the next stage at once.
constexpr uint32_t kLevelBandSteps = 8;
// Row pairs of the working image per band of the half-resolution means.
constexpr uint32_t kMeanBandPairs = 16;

// The next stage of nothing: for a pipeline that reads the rebuilt level-1 region afterwards.
struct NoRowsStage {
    void operator()(uint32_t, uint32_t) const {}
};

// How far the forward walk of a 5/3 level has gone: steps made, processed rows shrunk.
struct LevelWalk {
    uint32_t step;
    uint32_t weighted;
};

// The forward steps of level 1 (height h) that may run when its input rows 0 .. made - 1 exist and
// the input's own shrinking (`rows` processed rows in all, none for the means) has done rows
// 0 .. weighted - 1: step k reads input rows up to 2k + 2 and rewrites row k, which that
// shrinking reads until it has done row k + 1.
uint32_t steps_ready(uint32_t h, uint32_t made, uint32_t weighted, uint32_t rows) {
    uint32_t to = made >= h ? (h + 1) >> 1 : made >= 3 ? ((made - 3) >> 1) + 1 : 0;
    if (weighted < rows) {
        const uint32_t safe = weighted >= 2 ? weighted - 1 : 0;
        to = to < safe ? to : safe;
    }
    return to;
}

// The forward steps of level k up to step `to`, each band of them shrunk right after it is made.
void forward_level_to(const Geometry& g, const wdn::PipelineControls& c, const Buffers& b, const LevelStores& stores,
                      int k, LevelWalk* walk, uint32_t to) {
    const Dwt53Kernels* dwt = dwt53_kernels();
    const DenoiseKernels* dn = denoise_kernels();
    const wdn::LevelControls& l = c.level[k];
    int16_t* scratch = reinterpret_cast<int16_t*>(b.scratch);
    int16_t* lower = scratch + stores.lower[k];
    const uint32_t w = g.w[k], h = g.h[k], steps = (h + 1) >> 1, rows = h >> 1;
    to = to < steps ? to : steps;
    while (walk->step < to) {
        const uint32_t s1 = walk->step + kLevelBandSteps < to ? walk->step + kLevelBandSteps : to;
        dwt->forward_rows(b.plane, lower, w, h, w, g.w[0], scratch, walk->step, s1);
        // Row y is shrunk once low row y + 1 exists; after the last step every row is.
        const uint32_t ready = s1 == steps ? rows : s1 - 1;
        if (ready > walk->weighted) {
            dn->edge_weighting_split_rows(b.plane, lower, w, w, h, g.w[0], c.flatWeight, l.edgeLimit, l.threshold,
                                          l.diagonalThreshold, l.edgeGain, walk->weighted, ready);
            walk->weighted = ready;
        }
        walk->step = s1;
    }
}

// Levels 1 to 3, shared by both pipelines: each 5/3 level decomposed and its detail bands
// shrunk band by band (level 1 from where `level1` has gone), the coarsest low band smoothed,
// then the three levels rebuilt, level 1 from the bottom up a band at a time, each band's rows
// [first, end) of the plane handed to next_stage(first, end) as soon as they hold their final
// values. The values are those of dwt53 forward_2d, edge_weighting, epsilon_filter_smooth and
// inverse_2d_2lines on the whole regions in that order.
template <class RowsStage>
void shrink_5_3_levels(const Geometry& g, const wdn::PipelineControls& c, const Buffers& b, int32_t epsilon,
                       LevelWalk level1, const RowsStage& next_stage) {
    const Dwt53Kernels* dwt = dwt53_kernels();
    const DenoiseKernels* dn = denoise_kernels();
    const uint32_t w0 = g.w[0];
    int16_t* scratch = reinterpret_cast<int16_t*>(b.scratch);
    const LevelStores stores = level_stores(g);
    int16_t* work = scratch;
    for (int k = 1; k < wdn::kPipelineLevels; k++) {
        LevelWalk walk = k == 1 ? level1 : LevelWalk{0, 0};
        forward_level_to(g, c, b, stores, k, &walk, (g.h[k] + 1) >> 1);
    }
    dn->epsilon_filter_smooth(work, b.plane, g.h[4], g.w[4], w0, epsilon);
    for (int k = wdn::kPipelineLevels - 1; k >= 2; k--)
        dwt->inverse_rows(b.plane, scratch + stores.lower[k], g.w[k], g.h[k], g.w[k], w0, work, 0, (g.h[k] + 1) >> 1);
    const uint32_t h1 = g.h[1], steps = (h1 + 1) >> 1;
    for (uint32_t e = steps; e > 0;) {
        const uint32_t f = e > kLevelBandSteps ? e - kLevelBandSteps : 0;
        dwt->inverse_rows(b.plane, scratch + stores.lower[1], g.w[1], h1, g.w[1], w0, work, f, e);
        next_stage(2 * f, 2 * e < h1 ? 2 * e : h1);
        e = f;
    }
}

void full_resolution(const SegmentWorkItem& item, const wdn::WorkingRows* rows, const Geometry& g,
                     const wdn::PipelineControls& c, const Buffers& b) {
    const HaarKernels* haar = haar_kernels();
    const uint32_t w0 = g.w[0];

    // The own rows start on an even row and are even in number, so every Haar row pair lies in one
    // store; the bottom store takes a lone last row of an odd height.
    const uint32_t top = top_overlap_rows(item);
    const wdn::RowStores image = rows == nullptr ? wdn::RowStores{item.image, g.h[0], nullptr, 0, nullptr, w0}
                                                 : wdn::RowStores{rows->top, top, rows->own, item.ownRows, rows->bottom, w0};
    // Level 1's forward steps follow the level-0 walk band by band, reading its low-band rows while
    // they are in the cache: step k reads low rows up to 2k + 2 and rewrites row k, which the
    // level-0 edge weighting is done with once it has shrunk row k + 1.
    struct Follow {
        const Geometry& g;
        const wdn::PipelineControls& c;
        const Buffers& b;
        LevelStores stores;
        LevelWalk walk;
    } follow{g, c, b, level_stores(g), LevelWalk{0, 0}};
    const wdn::Level0Progress progress{
        [](void* context, uint32_t made, uint32_t weighted) {
            Follow& f = *static_cast<Follow*>(context);
            const uint32_t to = steps_ready(f.g.h[1], made, weighted, f.g.h[0] >> 1);
            forward_level_to(f.g, f.c, f.b, f.stores, 1, &f.walk, to);
        },
        &follow};
    wdn::haar_level0_weighted(image, b.plane, g.h[0], c.level[0], c.flatWeight, &progress);

    // The own rows from coefficient rows o .. o + ceil(R / 2) - 1, each of which covers two
    // working-image rows; each band of them as soon as level 1's inverse has rebuilt its low band.
    const uint32_t o = top >> 1, r = item.ownRows, own_coef_end = o + ((r + 1) >> 1);
    const auto rebuild_own_rows = [&](uint32_t first, uint32_t end) {
        const uint32_t a = first > o ? first : o, z = end < own_coef_end ? end : own_coef_end;
        if (a >= z) return;
        const uint32_t out_first = 2 * (a - o), out_end = 2 * (z - o) < r ? 2 * (z - o) : r;
        haar->idwt_haar2d(b.plane + static_cast<size_t>(a) * w0, item.outputRows + static_cast<size_t>(out_first) * w0,
                          w0, out_end - out_first, g.h[1]);
    };
    shrink_5_3_levels(g, c, b, kFullResolutionEpsilon, follow.walk, rebuild_own_rows);
}

void half_resolution(const SegmentWorkItem& item, const wdn::WorkingRows* rows, const Geometry& g,
                     const wdn::PipelineControls& c, const Buffers& b) {
    const DenoiseKernels* dn = denoise_kernels();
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
    // Level 1's forward steps follow the means band by band, reading them while they are in the
    // cache (nothing shrinks the means, so only the rows made bound the steps); an odd width or
    // height first needs the edge means of the whole image.
    const bool follow = ((w0 | g.h[0]) & 1) == 0;
    const LevelStores level_layout = level_stores(g);
    LevelWalk walk{0, 0};
    const auto means_of_store = [&](const uint8_t* src, uint32_t first, uint32_t count) {
        for (uint32_t y = 0; y < count; y += 2 * kMeanBandPairs) {
            const uint32_t n = count - y < 2 * kMeanBandPairs ? count - y : 2 * kMeanBandPairs;
            means(src + static_cast<size_t>(y) * w0, (first + y) >> 1, n);
            if (follow)
                forward_level_to(g, c, b, level_layout, 1, &walk, steps_ready(g.h[1], (first + y + n) >> 1, 0, 0));
        }
    };
    wdn::RowStores image{item.image, g.h[0], nullptr, 0, nullptr, w0};
    if (rows == nullptr) {
        means_of_store(item.image, 0, g.h[0]);
    } else {
        image = wdn::RowStores{rows->top, top, rows->own, item.ownRows, rows->bottom, w0};
        // Every store holds whole row pairs (the top overlap is even, and odd own rows end the
        // image), so the means of each store land where those of the assembled image would.
        const uint32_t own_rows = item.ownRows, bottom = g.h[0] - top - own_rows;
        const struct {
            const uint8_t* src;
            uint32_t first, count;
        } stores[3] = {{rows->top, 0, top}, {rows->own, top, own_rows}, {rows->bottom, top + own_rows, bottom}};
        for (const auto& s : stores) {
            if (s.count == 0) continue;
            means_of_store(s.src, s.first, s.count);
        }
    }
    if ((w0 | g.h[0]) & 1) wdn::half_resolution_edge_means(image, g.h[0], b.plane);
    shrink_5_3_levels(g, c, b, kHalfResolutionEpsilon, walk, NoRowsStage{});

    // Skip the top overlap's half-resolution rows: W0 values per row in the plane, W0 / 2 in
    // the packed copy.
    const size_t top_half_rows = top >> 1;
    dn->ds_fold_back(item.outputRows, own_means ? nullptr : b.lowCopy + top_half_rows * (w0 >> 1),
                     b.plane + top_half_rows * w0, item.outputRows, w0 >> 1, item.ownRows >> 1, w0);
    if ((w0 | item.ownRows) & 1)
        wdn::half_resolution_edge_fold_back(item.outputRows, b.plane + top_half_rows * w0, w0, item.ownRows);
}

// The pipeline on the item's working image: item->image, or the three stores of rows when given.
int denoise_item(SegmentWorkItem* item, const wdn::WorkingRows* rows) {
    using namespace wdn;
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

    // The buffers come from the worker's workspace, which keeps them for the next item; on a
    // thread without one they are the call's own and are released when it returns. The
    // low-resolution copy exists only in the half-resolution pipeline.
    const ScopedWorkspace scoped;
    Workspace* ws = scoped.get();
    const uint64_t bw = item->bufferWidth, bh = item->bufferHeight;
    const bool half = item->complexity != 1;
    void* plane = workspace_reserve(ws, kCoefficients, (bw * bh + kPlaneSpareValues) * sizeof(int16_t));
    void* line = plane ? workspace_reserve(ws, kLineBuffer, ((bw > bh ? bw : bh) + 4) * 8) : nullptr;
    // Levels 1 to 3 keep their work rows and lower bands in the scratch plane; for the smallest
    // segments that layout can outgrow the plane's bw x bh bytes.
    const uint64_t stores = level_stores(level_geometry(item->inputWidth, item->inputHeight)).values * sizeof(int16_t);
    void* scratch = line ? workspace_reserve(ws, kScratchPlane, bw * bh > stores ? bw * bh : stores) : nullptr;
    void* low_copy = scratch && half ? workspace_reserve(ws, kLowCopy, (bh >> 1) * (bw >> 1) * sizeof(int16_t))
                                     : nullptr;
    item->coefficients = static_cast<int16_t*>(plane);
    item->lineBuffer = static_cast<int16_t*>(line);
    if (scratch == nullptr || (half && low_copy == nullptr)) {
        WDN_LOG(WDN_TAG_DENOISE, "Working image memory allocation failed \n");
        return 0;
    }
    const Buffers buffers{static_cast<int16_t*>(plane), static_cast<int16_t*>(line),
                          static_cast<uint8_t*>(scratch), static_cast<int16_t*>(low_copy)};

    const Geometry geometry = level_geometry(item->inputWidth, item->inputHeight);
    const wdn::PipelineControls controls =
        wdn::pipeline_controls(wdn::pipeline_threshold_set(*item->params, item->lumaChromaType),
                               item->lumaChromaType);
    for (const wdn::LevelControls& l : controls.level)
        if (l.edgeLimit == 0) WDN_LOG(WDN_TAG_DENOISE, "wavelet_denoising_segment: zero edgeLimit\n");

    if (item->complexity == 1)
        full_resolution(*item, rows, geometry, controls, buffers);
    else
        half_resolution(*item, rows, geometry, controls, buffers);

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
    if (item == nullptr) return 0;
    return denoise_item(item, &rows);
}
