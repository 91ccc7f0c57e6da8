// Seeded Gaussian samples for --add-noise, fast enough that adding noise to a 12 MP frame costs
// less than denoising it.
#ifndef WDN_TOOLS_GAUSSIAN_H
#define WDN_TOOLS_GAUSSIAN_H

#include <cstdint>

namespace wdn_tool {

// Standard normal samples by the ziggurat method of Marsaglia and Tsang (128 layers) over the
// xoshiro256** generator seeded through splitmix64. Each sample draws one 64-bit word (the layer
// from its low 7 bits, the position from its high 32, so the two are independent); about 1.5 %
// of samples, those beyond a layer's box, draw more words and evaluate exp or log. One seed
// always gives the same sequence, on every platform.
class GaussianSource {
public:
    explicit GaussianSource(uint64_t seed);
    double next();

private:
    uint64_t word();
    double uniform();  // in (0, 1)
    double slow(int64_t position, unsigned layer);
    uint64_t s_[4];
};

}  // namespace wdn_tool

#endif
