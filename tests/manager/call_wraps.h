// Link-time wrappers (-Wl,--wrap) around the calls the entry point makes, so that tests can make
// each of them fail and can see the items it queues.
#ifndef WDN_TESTS_MANAGER_CALL_WRAPS_H
#define WDN_TESTS_MANAGER_CALL_WRAPS_H

#include <cstdint>
#include <vector>

#include "wdn.h"

namespace wdn_test {

enum class ExecuteMode { Real, Fail, SkipSucceed };

struct QueuedItem {
    SegmentWorkItem item;   // as handed to the queue
    uint32_t queueSize;     // of the partition it went into
    // Copies of the staged overlap rows it points to (the stores are gone after the call).
    std::vector<uint8_t> top, bottom;
};

struct CallWraps {
    // 1-based index of the malloc (on the thread that arms it) to fail; 0: none.
    int failMallocAt = 0;
    int mallocCalls = 0;
    // Fail creation of the separation thread / the k-th join thread (1 or 2).
    bool failSeparateThread = false;
    int failJoinThread = 0;
    // Fail the k-th add (1-based); 0: none.
    int failAddAt = 0;
    ExecuteMode execute = ExecuteMode::Real;
    std::vector<QueuedItem> queued;
    int executeCalls = 0;
    int deinitCalls = 0;
};

// The wrappers act only on the thread that armed them (the test's own thread).
CallWraps& wraps();
void arm_wraps();
void disarm_wraps();

}  // namespace wdn_test

#endif
