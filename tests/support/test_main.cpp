// gtest main with the suite's own options: --seed=N and --cpu=c|neon.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "manager/cpu_select.h"
#include "platform/standin/log_standin.h"
#include "tests/support/test_env.h"

namespace {
uint64_t run_seed = 0;
}

uint64_t wdn_test::seed() { return run_seed; }

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    run_seed = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    for (int i = 1; i < argc; i++) {
        if (std::strncmp(argv[i], "--seed=", 7) == 0) {
            run_seed = std::strtoull(argv[i] + 7, nullptr, 0);
        } else if (std::strcmp(argv[i], "--cpu=c") == 0) {
            wdn_cpu_force_scalar(1);
        } else if (std::strcmp(argv[i], "--cpu=neon") == 0) {
            wdn_cpu_force_scalar(0);
        } else {
            std::fprintf(stderr, "unknown option %s (known: --seed=N --cpu=c|neon)\n", argv[i]);
            return 2;
        }
    }
    std::printf("test seed: --seed=%llu\n", static_cast<unsigned long long>(run_seed));
    // The library logs every step; tests that look at messages install a capture of their own.
    log_standin_set_stderr(0);
    return RUN_ALL_TESTS();
}
