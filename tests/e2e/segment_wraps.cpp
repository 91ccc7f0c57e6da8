#include "tests/e2e/segment_wraps.h"

#include <unistd.h>

#include <mutex>
#include <random>

#include "manager/wdn.h"

extern "C" int __real_wavelet_denoising_arm_segment(SegmentWorkItem* item);

namespace wdn_test {
namespace {
std::mutex mutex;
uint32_t maxDelay = 0;
std::mt19937_64 gen;
std::map<const SegmentWorkItem*, pthread_t> runners;
}  // namespace

void segment_delays(uint32_t max_us, uint64_t seed) {
    std::lock_guard<std::mutex> lock(mutex);
    maxDelay = max_us;
    gen.seed(seed);
}

std::map<size_t, pthread_t> segment_runners() {
    std::lock_guard<std::mutex> lock(mutex);
    std::map<size_t, pthread_t> out;
    if (runners.empty()) return out;
    const SegmentWorkItem* first = runners.begin()->first;  // the lowest slot that ran
    for (const auto& r : runners) out[static_cast<size_t>(r.first - first)] = r.second;
    return out;
}

void clear_segment_runners() {
    std::lock_guard<std::mutex> lock(mutex);
    runners.clear();
}

}  // namespace wdn_test

extern "C" int __wrap_wavelet_denoising_arm_segment(SegmentWorkItem* item) {
    uint32_t delay = 0;
    {
        std::lock_guard<std::mutex> lock(wdn_test::mutex);
        wdn_test::runners[item] = pthread_self();
        if (wdn_test::maxDelay) delay = static_cast<uint32_t>(wdn_test::gen() % wdn_test::maxDelay);
    }
    if (delay) usleep(delay);
    return __real_wavelet_denoising_arm_segment(item);
}
