// malloc and free of the test binary are wrapped (-Wl,--wrap=malloc,--wrap=free): while an
// AllocFault is in scope, allocations are counted, the n-th one fails, and every block handed out
// is remembered until it is freed.
#ifndef WDN_TESTS_PIPELINE_ALLOC_FAULT_H
#define WDN_TESTS_PIPELINE_ALLOC_FAULT_H

namespace wdn_test {

class AllocFault {
public:
    // fail_at: 1-based number of the allocation that returns NULL; 0 lets every one succeed.
    explicit AllocFault(int fail_at);
    ~AllocFault();
    AllocFault(const AllocFault&) = delete;
    AllocFault& operator=(const AllocFault&) = delete;

    int calls() const;      // allocations asked for while in scope
    int live_blocks() const; // blocks handed out while in scope and not freed yet
};

}  // namespace wdn_test

#endif
