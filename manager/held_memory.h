// What the library keeps between calls so that a stream of frames does not allocate per frame:
// the manager's buffers (separated chroma planes, item and queue arrays, overlap staging, the
// DSP's ION buffer), kept
// for the next call of the same or a smaller geometry and grown for a larger one, and the
// workers' workspaces. An error exit of a call releases the manager's buffers; the workers keep
// theirs. wdn_release_held_memory (wdn.h) gives all of it back.
#ifndef WDN_MANAGER_HELD_MEMORY_H
#define WDN_MANAGER_HELD_MEMORY_H

#include <cstddef>

#include "denoise/workspace.h"
#include "wdn.h"

namespace wdn {

struct ManagerBuffers {
    HeldBuffer cbPlane;
    HeldBuffer crPlane;
    HeldBuffer queue;
    HeldBuffer items;
    HeldBuffer topStaging;
    HeldBuffer bottomStaging;
    // The DSP's shared ION buffer, mapped once and kept (vaddr null while none is held).
    IonBuffer dsp;
};

// The one set of manager buffers; only a call (under the call lock) touches it.
ManagerBuffers& manager_buffers();
void manager_buffers_release_planes();
void manager_buffers_release_scratch();
void manager_buffers_release_dsp();

struct HeldMemory {
    size_t blocks;      // heap blocks
    size_t bytes;       // their bytes
    size_t dspBuffers;  // ION buffers (0 or 1), each one mapping, one handle and two descriptors
};

// Blocks and bytes held between calls, the manager's and the workers' together. Between calls only.
HeldMemory held_memory();

}  // namespace wdn

#endif
