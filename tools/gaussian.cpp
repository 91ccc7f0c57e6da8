// The ziggurat's layer tables are computed once from the standard constants of the 128-layer
// version (right edge 3.442619855899, layer area 9.91256303526217e-3).
#include "tools/gaussian.h"

#include <cmath>
#include <cstdlib>

namespace wdn_tool {

namespace {

struct Ziggurat {
    uint32_t k[128];  // |position| below k: inside the layer's box, the sample is position * w
    double w[128];
    double f[128];  // the density exp(-x^2 / 2) at each layer's edge
    Ziggurat() {
        const double m = 2147483648.0;
        double d = 3.442619855899, t = d;
        const double v = 9.91256303526217e-3;
        const double q = v / std::exp(-0.5 * d * d);
        k[0] = uint32_t(d / q * m);
        k[1] = 0;
        w[0] = q / m;
        w[127] = d / m;
        f[0] = 1.0;
        f[127] = std::exp(-0.5 * d * d);
        for (int i = 126; i >= 1; i--) {
            d = std::sqrt(-2.0 * std::log(v / d + std::exp(-0.5 * d * d)));
            k[i + 1] = uint32_t(d / t * m);
            t = d;
            f[i] = std::exp(-0.5 * d * d);
            w[i] = d / m;
        }
    }
};

const Ziggurat& tables() {
    static const Ziggurat z;
    return z;
}

constexpr double kEdge = 3.442619855899;

uint64_t rotl(uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }

}  // namespace

GaussianSource::GaussianSource(uint64_t seed) {
    for (uint64_t& s : s_) {  // splitmix64: no seed leaves the state all zero
        seed += 0x9E3779B97F4A7C15ull;
        uint64_t z = seed;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        s = z ^ (z >> 31);
    }
    tables();
}

uint64_t GaussianSource::word() {
    const uint64_t result = rotl(s_[1] * 5, 7) * 9;
    const uint64_t t = s_[1] << 17;
    s_[2] ^= s_[0];
    s_[3] ^= s_[1];
    s_[1] ^= s_[2];
    s_[0] ^= s_[3];
    s_[2] ^= t;
    s_[3] = rotl(s_[3], 45);
    return result;
}

double GaussianSource::uniform() { return (double(word() >> 11) + 0.5) * (1.0 / 9007199254740992.0); }

double GaussianSource::next() {
    const uint64_t r = word();
    const unsigned layer = unsigned(r & 127);
    const int64_t position = int32_t(uint32_t(r >> 32));
    const Ziggurat& z = tables();
    if (uint64_t(std::llabs(position)) < z.k[layer]) return double(position) * z.w[layer];
    return slow(position, layer);
}

// Outside the box: the base layer samples the tail beyond the edge; the others accept the point
// under the density curve, or start again.
double GaussianSource::slow(int64_t position, unsigned layer) {
    const Ziggurat& z = tables();
    for (;;) {
        const double x = double(position) * z.w[layer];
        if (layer == 0) {
            double a, b;
            do {
                a = -std::log(uniform()) / kEdge;
                b = -std::log(uniform());
            } while (b + b < a * a);
            return position > 0 ? kEdge + a : -kEdge - a;
        }
        if (z.f[layer] + uniform() * (z.f[layer - 1] - z.f[layer]) < std::exp(-0.5 * x * x)) return x;
        const uint64_t r = word();
        layer = unsigned(r & 127);
        position = int32_t(uint32_t(r >> 32));
        if (uint64_t(std::llabs(position)) < z.k[layer]) return double(position) * z.w[layer];
    }
}

}  // namespace wdn_tool
