// Owner of a malloc'ed buffer: std::unique_ptr<T, wdn::FreeDeleter> frees it on every exit path.
#ifndef WDN_COMMON_FREE_DELETER_H
#define WDN_COMMON_FREE_DELETER_H

#include <cstdlib>

namespace wdn {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

}  // namespace wdn

#endif
