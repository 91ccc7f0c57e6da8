// Working buffers that outlive one item: a worker thread keeps its buffers between items and
// between frames, so a stream of frames of one geometry allocates nothing after its first frame.
//
// A Workspace is a set of named regions. Each region is one heap block that grows when an item
// needs more than it holds (the old block is freed first, so a failed growth leaves the region
// empty, never a block smaller than the size asked for) and is otherwise reused as it is.
// Contents are not kept: a region holds whatever the last user left in it.
//
// A worker thread binds its record's workspace once, when it starts; the pipeline then takes its
// regions from the bound workspace. On any other thread (tests, tools calling the pipeline
// directly) nothing is bound and a ScopedWorkspace gives the call a workspace of its own that it
// releases when the call returns, so such calls hold nothing afterwards.
#ifndef WDN_DENOISE_WORKSPACE_H
#define WDN_DENOISE_WORKSPACE_H

#include <cstddef>
#include <cstdint>

namespace wdn {

// One heap block and the bytes it holds.
struct HeldBuffer {
    void* data;
    size_t bytes;
};

// A buffer of at least `bytes` (at least 1): the block already held when it is large enough,
// otherwise a new block after the old one is freed. Null when the size cannot be had (the buffer
// is then empty). The bytes are not initialised.
void* held_buffer_reserve(HeldBuffer* buffer, uint64_t bytes);
void held_buffer_release(HeldBuffer* buffer);

enum WorkspaceRegion : int {
    kWorkingImage,  // the assembled working image of a segment, W x H bytes
    kCoefficients,  // the coefficient plane, int16
    kLineBuffer,    // the 5/3 transforms' line buffer, int16
    kScratchPlane,  // the 5/3 levels' work rows and lower bands, and the epsilon filter's copy of the low band
    kLowCopy,       // the half-resolution pipeline's low-resolution copy, int16
    kWorkspaceRegionCount
};

struct Workspace {
    HeldBuffer region[kWorkspaceRegionCount];
};

inline void* workspace_reserve(Workspace* ws, WorkspaceRegion r, uint64_t bytes) {
    return held_buffer_reserve(&ws->region[r], bytes);
}
void workspace_release(Workspace* ws);
size_t workspace_held_bytes(const Workspace& ws);

// Binds ws to the calling thread for the rest of its life (null unbinds).
void workspace_bind(Workspace* ws);
Workspace* bound_workspace();

// The calling thread's bound workspace, or one of the call's own that is released on return.
class ScopedWorkspace {
public:
    ScopedWorkspace() : ws_(bound_workspace()) {
        if (ws_ == nullptr) ws_ = &own_;
    }
    ~ScopedWorkspace() { workspace_release(&own_); }
    ScopedWorkspace(const ScopedWorkspace&) = delete;
    ScopedWorkspace& operator=(const ScopedWorkspace&) = delete;
    Workspace* get() const { return ws_; }

private:
    Workspace own_{};
    Workspace* ws_;
};

}  // namespace wdn

#endif
