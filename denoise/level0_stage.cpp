// Haar level 0 and its edge weighting, band by band. Edge weighting of processed row y reads
// low-band rows y - 1 .. y + 1 and rewrites the detail rows of y, which the Haar rows write once
// and nothing else touches before it; so row y can be shrunk as soon as coefficient row y + 1
// exists (row 0 mirrors row -1 to row 1, the last row replicates the row below), and the
// results are those of the two whole passes.
#include "denoise/level0_stage.h"

#include "denoise/denoise_kernels.h"
#include "transform/haar_kernels.h"

namespace wdn {

namespace {

// Coefficient rows per band: a band's upper and lower rows and its pixel rows (3 x 8 rows of up
// to 8 KB at 4000 columns) stay well inside a worker's share of a phone's L2.
constexpr uint32_t kBandRows = 8;

}  // namespace

void haar_level0_weighted(const RowStores& image, int16_t* plane, uint32_t height, const LevelControls& level,
                          int32_t flatWeight, const Level0Progress* progress) {
    const HaarKernels* haar = haar_kernels();
    const DenoiseKernels* dn = denoise_kernels();
    const uint32_t w = image.width;
    const uint32_t hl = (height + 1) >> 1, pairs = height >> 1;
    const auto weigh = [&](uint32_t first, uint32_t end) {
        dn->edge_weighting_rows(plane, w, height, w, flatWeight, level.edgeLimit, level.threshold,
                                level.diagonalThreshold, level.edgeGain, first, end);
    };
    uint32_t weighted = 0;
    for (uint32_t r0 = 0; r0 < hl; r0 += kBandRows) {
        const uint32_t r1 = r0 + kBandRows < hl ? r0 + kBandRows : hl;
        for (uint32_t r = r0; r < r1; r++) {
            int16_t* up = plane + static_cast<size_t>(r) * w;
            if (r < pairs)
                haar->fwd_row_pair(image.row(2 * r), image.row(2 * r + 1), up, plane + static_cast<size_t>(hl + r) * w, w);
            else
                haar->fwd_last_row(image.row(2 * r), up, w);
        }
        // Rows below r1 - 1 have their low-band row below them; after the last band every row has.
        const uint32_t ready = r1 == hl ? pairs : r1 - 1;
        weigh(weighted, ready);
        weighted = ready;
        if (progress) progress->bandDone(progress->context, r1, weighted);
    }
}

}  // namespace wdn
