// The manager's buffers kept between calls, and the total the library holds.
#include "manager/held_memory.h"

#include <initializer_list>

#include "partition/worker.h"

namespace wdn {

namespace {
// Holds one set of buffers for the whole process, which the manager reserves through
// manager_buffers() and gives back in groups: planes, scratch, DSP. Nothing here locks; the
// manager makes its calls while holding its call mutex.
ManagerBuffers buffers{};

void count(const HeldBuffer& b, HeldMemory& m) {
    if (b.data == nullptr) return;
    m.blocks++;
    m.bytes += b.bytes;
}
}  // namespace

ManagerBuffers& manager_buffers() { return buffers; }

void manager_buffers_release_planes() {
    held_buffer_release(&buffers.cbPlane);
    held_buffer_release(&buffers.crPlane);
}

void manager_buffers_release_scratch() {
    held_buffer_release(&buffers.items);
    held_buffer_release(&buffers.queue);
    held_buffer_release(&buffers.topStaging);
    held_buffer_release(&buffers.bottomStaging);
}

void manager_buffers_release_dsp() {
    if (buffers.dsp.vaddr != nullptr) apr_pmem_free_ion(buffers.dsp);
    // Clearing the record makes a second release do nothing and the next frame that wants the DSP
    // allocate again.
    buffers.dsp = IonBuffer{};
}

HeldMemory held_memory() {
    // The DSP buffer shows only as 1 or 0 here, and its length is not added to bytes.
    HeldMemory m{0, 0, buffers.dsp.vaddr != nullptr ? 1u : 0u};
    for (const HeldBuffer* b : {&buffers.cbPlane, &buffers.crPlane, &buffers.queue, &buffers.items, &buffers.topStaging,
                                &buffers.bottomStaging})
        count(*b, m);
    for (const WorkerRecord& r : workerRecords)
        for (const HeldBuffer& b : r.workspace.region) count(b, m);
    return m;
}

}  // namespace wdn
