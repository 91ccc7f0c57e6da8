// A wrapper around the ARM segment function that the entry point hands to the workers: it can
// delay each item at random, so that items land on different workers from run to run, make the
// items of one plane kind and position fail, and it records which thread ran which item.
#ifndef WDN_TESTS_E2E_SEGMENT_WRAPS_H
#define WDN_TESTS_E2E_SEGMENT_WRAPS_H

#include <cstdint>
#include <map>
#include <pthread.h>

namespace wdn_test {

// Random delays of up to max_us per item (0: none), drawn from `seed`.
void segment_delays(uint32_t max_us, uint64_t seed);
// Which thread ran each item since the last clear, by the item's slot in the call's item array.
std::map<size_t, pthread_t> segment_runners();
void clear_segment_runners();
// While on, every run of an item of this plane kind (0 luma, 1 Cr, 2 Cb) and position (0 first,
// 1 last, 2 middle) fails without touching anything; counts the failed runs from here.
void segment_failures(bool on, uint32_t lumaChromaType, int32_t position);
uint32_t segment_failed_runs();

}  // namespace wdn_test

#endif
