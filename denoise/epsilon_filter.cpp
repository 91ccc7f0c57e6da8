// Edge-preserving four-neighbour smoothing of the coarsest low band. It runs on about 1/256 of a
// segment's samples, so it is plain code; the vector table hands out this same function.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "denoise/denoise_kernels.h"
#include "wdn.h"

namespace {

// Weight of the neighbour differences, 3277 / 32768 (about 0.1).
constexpr int32_t kNeighbourWeight = 3277;

// A neighbour difference counts only when its magnitude is strictly below epsilon.
inline int32_t within(int32_t d, int32_t epsilon) { return (d < 0 ? -d : d) < epsilon ? d : 0; }

}  // namespace

extern "C" void epsilon_filter_smooth(int16_t* scratch, int16_t* plane, uint32_t rows, uint32_t cols,
                                      uint32_t stride, int32_t epsilon) {
    if (rows == 0 || cols == 0) return;
    // Every difference is taken from this packed copy, so each output sees unfiltered values only.
    for (uint32_t y = 0; y < rows; y++)
        std::memcpy(scratch + static_cast<size_t>(y) * cols, plane + static_cast<size_t>(y) * stride,
                    cols * sizeof(int16_t));
    for (uint32_t y = 0; y < rows; y++) {
        const int16_t* row = scratch + static_cast<size_t>(y) * cols;
        // The rows above and below, formed only where they exist (a row pointer before the
        // scratch would be out of bounds even unread).
        const int16_t* up = y > 0 ? row - cols : row;
        const int16_t* down = y + 1 < rows ? row + cols : row;
        int16_t* out = plane + static_cast<size_t>(y) * stride;
        for (uint32_t x = 0; x < cols; x++) {
            const int32_t v = row[x];
            // A missing neighbour contributes a difference of 0.
            const int32_t d_up = y > 0 ? up[x] - v : 0;
            const int32_t d_left = x > 0 ? row[x - 1] - v : 0;
            const int32_t d_right = x + 1 < cols ? row[x + 1] - v : 0;
            const int32_t d_down = y + 1 < rows ? down[x] - v : 0;
            const int32_t s = within(d_up, epsilon) + within(d_left, epsilon) + within(d_right, epsilon) +
                              within(d_down, epsilon);
            out[x] = static_cast<int16_t>(static_cast<uint16_t>(v + ((s * kNeighbourWeight + 16384) >> 15)));
        }
    }
}
