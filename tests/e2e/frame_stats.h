// Small statistics over planes for end-to-end checks.
#ifndef WDN_TESTS_E2E_FRAME_STATS_H
#define WDN_TESTS_E2E_FRAME_STATS_H

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace wdn_test {

// Mean squared difference of two planes (of rows [row0, row1) when given).
inline double mse(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t width = 0,
                  size_t row0 = 0, size_t row1 = 0) {
    size_t begin = 0, end = a.size();
    if (width) {
        begin = row0 * width;
        end = row1 * width;
    }
    double s = 0;
    for (size_t i = begin; i < end; i++) {
        const double d = double(a[i]) - double(b[i]);
        s += d * d;
    }
    return s / double(end - begin);
}

inline int max_abs_diff(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    int m = 0;
    for (size_t i = 0; i < a.size(); i++) m = std::max(m, std::abs(int(a[i]) - int(b[i])));
    return m;
}

}  // namespace wdn_test

#endif
