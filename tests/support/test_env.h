// Options shared by every test binary: --seed=N (random inputs), --cpu=c|neon (kernel choice, also
// WDN_TEST_CPU in the environment) and --print-golden (tests with pinned digests print today's).
#ifndef WDN_TESTS_SUPPORT_TEST_ENV_H
#define WDN_TESTS_SUPPORT_TEST_ENV_H

#include <cstdint>
#include <random>

namespace wdn_test {

// The seed of this run: from --seed=N, otherwise drawn once and printed at start-up.
uint64_t seed();

// --print-golden: tests that check output against kept digests print the current ones instead.
bool print_golden();

// A generator for one test: seeded from the run's seed and a per-test salt, so a failing test
// can be replayed alone with the printed seed.
inline std::mt19937_64 rng(uint64_t salt = 0) { return std::mt19937_64(seed() ^ (salt * 0x9E3779B97F4A7C15ull)); }

}  // namespace wdn_test

#endif
