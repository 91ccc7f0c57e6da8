// Where a frame's time goes, measured from outside the library: the kernel tables, the library's
// byte copies and the segment functions are wrapped at link time (frame_probe.cpp) and, while
// probing is on, every call through them is timed. The library itself carries no timers.
#ifndef WDN_BENCH_FRAME_PROBE_H
#define WDN_BENCH_FRAME_PROBE_H

#include <cstdint>

namespace wdn_bench::probe {

enum Item : int {
    kHaarForward, kHaarInverse, kDwt53Forward, kDwt53Inverse, kEdgeWeighting, kEpsilon, kDownsample,
    kUpsample, kDeinterleave, kInterleave, kCopiesInSegments, kCopiesOutside, kSegmentCpu, kSegmentDsp,
    kExecute, kItemCount
};

const char* name(Item item);

// Probing on or off (off: the wrappers only pass the calls on).
void enable(bool on);
void reset();
// Nanoseconds summed over every thread, and calls, since the last reset.
int64_t nanoseconds(Item item);
int64_t calls(Item item);

}  // namespace wdn_bench::probe

#endif
