/*
 * Puts a hook in front of the segment function for the life of the test binary: a static object
 * installs it, tests set its delays and failures, and it notes the running thread before it calls
 * the real function or returns a chosen failure. Tests and workers share this state, so one mutex
 * guards it.
 */
#include "tests/e2e/segment_wraps.h"

#include <unistd.h>

#include <mutex>
#include <random>

#include "tests/support/call_wrap.h"
#include "wdn.h"

namespace wdn_test {
namespace {
std::mutex mutex;
uint32_t maxDelay = 0;
std::mt19937_64 gen;
std::map<const SegmentWorkItem*, pthread_t> runners;
bool failing = false;
uint32_t failType = 0;
int32_t failPosition = 0;
uint32_t failedRuns = 0;
}  // namespace

void segment_failures(bool on, uint32_t lumaChromaType, int32_t position) {
    std::lock_guard<std::mutex> lock(mutex);
    failing = on;
    failType = lumaChromaType;
    failPosition = position;
    failedRuns = 0;
}

uint32_t segment_failed_runs() {
    std::lock_guard<std::mutex> lock(mutex);
    return failedRuns;
}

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
    // The difference counts items, so keys equal array slots only if slot 0 ran and the record was
    // cleared before a call with another array.
    for (const auto& r : runners) out[static_cast<size_t>(r.first - first)] = r.second;
    return out;
}

void clear_segment_runners() {
    std::lock_guard<std::mutex> lock(mutex);
    runners.clear();
}

}  // namespace wdn_test

namespace {

int hook_arm_segment(SegmentWorkItem* item) {
    uint32_t delay = 0;
    {
        // The lock ends with this block, so that workers sleep and run their segments in parallel.
        std::lock_guard<std::mutex> lock(wdn_test::mutex);
        wdn_test::runners[item] = pthread_self();
        // A maxDelay of 500 gives 0 to 499 microseconds.
        if (wdn_test::maxDelay) delay = static_cast<uint32_t>(wdn_test::gen() % wdn_test::maxDelay);
        if (wdn_test::failing && item->lumaChromaType == wdn_test::failType &&
            item->position == wdn_test::failPosition) {
            wdn_test::failedRuns++;
            return 0;
        }
    }
    if (delay) usleep(delay);
    return wdn_test::wrap::real_wavelet_denoising_arm_segment(item);
}

struct Install {
    Install() { wdn_test::wrap::on_wavelet_denoising_arm_segment(&hook_arm_segment); }
};
const Install install;

}  // namespace
