// The held buffers and the per-thread binding of a workspace.
#include "denoise/workspace.h"

#include <pthread.h>

#include <cstdlib>

namespace wdn {

namespace {
// A pthread key rather than thread_local: the library is usually loaded with dlopen, where a
// thread_local lives in dynamic TLS, and LeakSanitizer's scan of the threads at exit crashed on
// that while the workers (which never end) held it.
pthread_once_t keyOnce = PTHREAD_ONCE_INIT;
pthread_key_t boundKey;
void make_key() { pthread_key_create(&boundKey, nullptr); }
}  // namespace

void* held_buffer_reserve(HeldBuffer* buffer, uint64_t bytes) {
    if (bytes == 0) bytes = 1;  // malloc(0) may return null, which would read as a failure
    if (buffer->data != nullptr && buffer->bytes >= bytes) return buffer->data;
    held_buffer_release(buffer);
    if (bytes > static_cast<uint64_t>(PTRDIFF_MAX)) return nullptr;
    buffer->data = std::malloc(static_cast<size_t>(bytes));
    if (buffer->data != nullptr) buffer->bytes = static_cast<size_t>(bytes);
    return buffer->data;
}

void held_buffer_release(HeldBuffer* buffer) {
    std::free(buffer->data);
    buffer->data = nullptr;
    buffer->bytes = 0;
}

void workspace_release(Workspace* ws) {
    for (HeldBuffer& b : ws->region) held_buffer_release(&b);
}

size_t workspace_held_bytes(const Workspace& ws) {
    size_t n = 0;
    for (const HeldBuffer& b : ws.region) n += b.bytes;
    return n;
}

void workspace_bind(Workspace* ws) {
    pthread_once(&keyOnce, make_key);
    pthread_setspecific(boundKey, ws);
}

Workspace* bound_workspace() {
    pthread_once(&keyOnce, make_key);
    return static_cast<Workspace*>(pthread_getspecific(boundKey));
}

}  // namespace wdn
