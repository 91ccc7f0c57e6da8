// gtest main with the suite's own options: --seed=N, --cpu=c|neon and --print-golden. WDN_TEST_CPU=c|neon
// and WDN_TEST_SEED=N in the environment give the --cpu choice and the seed of every binary of a ctest
// run (CI fixes the seed, so that one tree always runs the same cases); the options override them.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cpu_select.h"
#if defined(WDN_TEST_LOG_STANDIN)
#include "platform/standin/log_standin.h"
#endif
#include "tests/support/test_env.h"

namespace {
uint64_t run_seed = 0;
bool print_golden_digests = false;
}

uint64_t wdn_test::seed() { return run_seed; }
bool wdn_test::print_golden() { return print_golden_digests; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    run_seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (const char* cpu = std::getenv("WDN_TEST_CPU")) {
        if (std::strcmp(cpu, "c") == 0) {
            wdn_cpu_force_scalar(1);
        } else if (std::strcmp(cpu, "neon") == 0) {
            wdn_cpu_force_scalar(0);
        } else if (cpu[0] != 0) {
            std::fprintf(stderr, "unknown WDN_TEST_CPU=%s (known: c, neon)\n", cpu);
            return 2;
        }
    }
    if (const char* s = std::getenv("WDN_TEST_SEED")) {
        if (s[0] != 0) run_seed = std::strtoull(s, nullptr, 0);
    }
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            run_seed = std::strtoull(argv[i] + 7, nullptr, 0);
        } else if (std::strcmp(argv[i], "--cpu=c") == 0) {
            wdn_cpu_force_scalar(1);
        } else if (std::strcmp(argv[i], "--cpu=neon") == 0) {
            wdn_cpu_force_scalar(0);
        } else if (std::strcmp(argv[i], "--print-golden") == 0) {
            print_golden_digests = true;
        } else {
            std::fprintf(stderr, "unknown option %s (known: --seed=N --cpu=c|neon --print-golden)\n", argv[i]);
            return 2;
        }
    }
    std::printf("test seed: --seed=%llu\n", static_cast<unsigned long long>(run_seed));
#if defined(WDN_TEST_LOG_STANDIN)
    // The library logs every step; tests that look at messages install a capture of their own.
    log_standin_set_stderr(0);
#endif
    return RUN_ALL_TESTS();
}
