// camera_denoising_manager: one frame from request to result. Steps and exits follow the frame's
// road: validation, chroma separation beside planning and allocation, the DSP decision, queueing,
// execution on the workers, re-interleaving, release.
#include <pthread.h>
#include <algorithm>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>

#include "manager/abort_control.h"
#include "manager/chroma_threads.h"
#include "manager/held_memory.h"
#include "manager/request_check.h"
#include "manager/segment_plan.h"
#include "partition/worker.h"
#include "wdn.h"
#include "platform/android_log.h"
#include "platform/perf_lock.h"

extern "C" {
WDN_API struct timeval td1;
WDN_API struct timeval td2;
WDN_API struct timeval td3;
WDN_API struct timezone tz;
}

namespace {

// Calls are serialised: the separation thread's record, the timestamps and the workers exist once
// per process.
pthread_mutex_t call_mutex = PTHREAD_MUTEX_INITIALIZER;

struct CallSerialiser {
    CallSerialiser() { pthread_mutex_lock(&call_mutex); }
    ~CallSerialiser() { pthread_mutex_unlock(&call_mutex); }
    CallSerialiser(const CallSerialiser&) = delete;
    CallSerialiser& operator=(const CallSerialiser&) = delete;
};

constexpr uint32_t kDspBufferBytes = 0x784000;
constexpr uint32_t kDspHeapMask = 0x400000;
constexpr uint32_t kDspScratchOffset = 0x280000;
constexpr uint32_t kDspParamOffset = 0x780000;

long elapsed_us(const timeval& from, const timeval& to) {
    return (to.tv_sec - from.tv_sec) * 1000000L + (to.tv_usec - from.tv_usec);
}

// The state of one call that the exits release.
struct Call {
    DenoiseRequest* request = nullptr;
    int perfLock = 0;
    IonBuffer dspBuffer{};
    IonBuffer scratchView{};
    IonBuffer paramView{};
    IonBuffer gpuBuffer{};
    WorkPartition workparam{};
    uint8_t* cbPlane = nullptr;
    uint8_t* crPlane = nullptr;
    bool ownsPlanes = false;       // plane format 0: the separated planes are ours
    bool separating = false;       // the separation thread was started and not yet joined
    bool dspAllocated = false;
    SegmentWorkItem** queue = nullptr;
    SegmentWorkItem* items = nullptr;
    uint8_t* topStaging = nullptr;
    uint8_t* bottomStaging = nullptr;

    // The buffers are kept between calls (held_memory.h); an error exit gives them back.
    void free_planes() {
        if (!ownsPlanes) return;
        wdn::manager_buffers_release_planes();
        cbPlane = crPlane = nullptr;
    }
    void free_scratch() {
        wdn::manager_buffers_release_scratch();
        items = nullptr;
        queue = nullptr;
        topStaging = bottomStaging = nullptr;
    }
    void join_separation() {
        if (separating) pthread_join(separate_thread, nullptr);
        separating = false;
    }
    int refuse() {
        perf_lock_rel(perfLock);
        request->chromaAborted = 0;
        return 0;
    }
    // Exits 3 and 4: only the separated planes (or one of them) exist.
    int fail_with_planes(const char* message) {
        WDN_LOG(WDN_TAG_DENOISE, "%s", message);
        perf_lock_rel(perfLock);
        free_planes();
        request->chromaAborted = 0;
        return 0;
    }
    // Exits 5 and 6: nothing has been queued yet.
    int fail_before_queueing(const char* message) {
        WDN_LOG(WDN_TAG_DENOISE, "%s", message);
        join_separation();
        pthread_mutex_lock(&wdn_mutex);
        free_scratch();
        request->chromaAborted = 0;
        free_planes();
        perf_lock_rel(perfLock);
        pthread_mutex_unlock(&wdn_mutex);
        return 0;
    }
    // Exits 7, 8 and 9: the workers are wound down before the buffers their items use are freed.
    int fail_after_queueing(const char* message) {
        WDN_LOG(WDN_TAG_DENOISE, "%s", message);
        pthread_mutex_lock(&wdn_mutex);
        request->chromaAborted = 0;
        dynamic_work_partition_deinit(&workparam);
        free_scratch();
        free_planes();
        if (dspAllocated) wdn::manager_buffers_release_dsp();
        perf_lock_rel(perfLock);
        pthread_mutex_unlock(&wdn_mutex);
        return 0;
    }
};

void fill_item(Call& call, SegmentWorkItem* item, uint8_t* image, const PlannedSegment& seg,
               const DenoiseParams* params, uint32_t width, uint32_t type, uint32_t complexity,
               uint32_t bufferWidth, uint32_t bufferHeight) {
    memset(item, 0, sizeof(*item));
    item->image = image;
    item->topOverlap = nullptr;
    item->bottomOverlap = nullptr;
    item->position = seg.position;
    item->params = params;
    item->inputWidth = width;
    item->inputHeight = seg.workingRows;
    item->ownRows = seg.ownRows;
    item->bufferWidth = bufferWidth;
    item->bufferHeight = bufferHeight;
    item->levels = 4;
    item->lumaChromaType = type;
    item->complexity = complexity;
    item->gpuBuffer = &call.gpuBuffer;
    item->ionBuffer = &call.dspBuffer;
    item->scratchBuffer = &call.scratchView;
    item->paramBuffer = &call.paramView;
}

// Copies the overlap rows an item borrows into the staging stores while the plane is untouched,
// and points the item at them. The cursors move by exactly the bytes copied.
void stage_overlap(SegmentWorkItem* item, uint8_t*& topCursor, uint8_t*& bottomCursor) {
    const uint32_t w = item->inputWidth;
    const uint32_t v = item->inputHeight - item->ownRows;
    uint8_t* p = item->image;
    item->topOverlap = topCursor;
    item->bottomOverlap = bottomCursor;
    if (item->position == WDN_POSITION_FIRST) {
        memcpy(bottomCursor, p + static_cast<size_t>(w) * item->ownRows, static_cast<size_t>(w) * v);
        bottomCursor += static_cast<size_t>(w) * v;
    } else if (item->position == WDN_POSITION_LAST) {
        memcpy(topCursor, p - static_cast<size_t>(w) * v, static_cast<size_t>(w) * v);
        topCursor += static_cast<size_t>(w) * v;
    } else {
        // V / 2 whole rows on each side (V = 2 * O is even); for an odd width (W >> 1) * V bytes
        // would fall V / 2 bytes short of them.
        const size_t n = static_cast<size_t>(w) * (v >> 1);
        memcpy(bottomCursor, p + static_cast<size_t>(w) * item->ownRows, n);
        bottomCursor += n;
        memcpy(topCursor, p - n, n);
        topCursor += n;
    }
}

}  // namespace

extern "C" WDN_API void wdn_release_held_memory(void) {
    CallSerialiser serial;
    wdn::manager_buffers_release_planes();
    wdn::manager_buffers_release_scratch();
    wdn::manager_buffers_release_dsp();
    // Between calls every worker waits for a command and touches none of its buffers.
    for (WorkerRecord& r : workerRecords) wdn::workspace_release(&r.workspace);
}

extern "C" WDN_API int camera_denoising_manager(DenoiseRequest* request) {
    if (request == nullptr) {
        WDN_LOG(WDN_TAG_DENOISE, "%s: Denoise Object is NULL\n", "camera_denoising_manager");
        return 0;
    }
    CallSerialiser serial;
    Call call;
    call.request = request;
    int perfList[3] = {0x702, 0x20F, 0x30F};
    call.perfLock = perf_lock_acq(0, 1000, perfList, 3);

    const uint32_t w = request->width;
    const uint32_t h = request->height;
    const uint32_t subsampling = request->subsampling;
    if (subsampling > 2) {
        WDN_LOG(WDN_TAG_DENOISE,
                "Error wrong subsampling format passed, H1V1 needs small change in code, buffer "
                "allocation part  %d",
                static_cast<int>(subsampling));
        return call.refuse();
    }
    const uint32_t hs = subsampling == 1 ? 0 : 1;
    const uint32_t vs = subsampling == 2 ? 0 : 1;
    const uint32_t wc = w >> hs;
    const uint32_t hc = h >> vs;

    const uint32_t format = request->planeFormat;
    if (format > 1) {
        WDN_LOG(WDN_TAG_DENOISE, "Error wrong plane format passed %d", static_cast<int>(format));
        return call.refuse();
    }
    if (!wdn_request_acceptable(request, wc, hc)) return call.refuse();

    const uint32_t n = request->segmentHeight;
    const uint32_t o = request->overlapRows;
    const bool luma = wdn_luma_processed(request->processFlags) != 0;

    if (format == 0) {
        const size_t planeBytes = static_cast<size_t>(wc) * hc;
        wdn::ManagerBuffers& held = wdn::manager_buffers();
        call.ownsPlanes = true;
        call.cbPlane = static_cast<uint8_t*>(wdn::held_buffer_reserve(&held.cbPlane, planeBytes));
        call.crPlane = call.cbPlane ? static_cast<uint8_t*>(wdn::held_buffer_reserve(&held.crPlane, planeBytes))
                                    : nullptr;
        if (call.cbPlane == nullptr || call.crPlane == nullptr)
            return call.fail_with_planes("Cb plane allocation or Cr plane allocation failed");
        separate_args = ChromaThreadArgs{request->chromaPlane, hc, 0, wc, call.cbPlane, call.crPlane,
                                         request, 0};
        if (pthread_create(&separate_thread, nullptr, chroma_separate_thread, &separate_args) != 0)
            return call.fail_with_planes("Separate planes failed");
        call.separating = true;
    } else {
        call.cbPlane = request->cbPlane;
        call.crPlane = request->chromaPlane;
    }

    // Plan and allocate: one item slot and one queue entry per plane per segment, staging for
    // one overlap band per slot in each store.
    const uint32_t nseg = wdn_segment_count(h, n);
    const size_t slots = static_cast<size_t>(nseg) * 3;
    const size_t stagingBytes = static_cast<size_t>(w) * o * slots;
    // Without overlap the stores hold nothing; a reservation of 0 bytes takes one.
    wdn::ManagerBuffers& held = wdn::manager_buffers();
    call.queue = static_cast<SegmentWorkItem**>(wdn::held_buffer_reserve(&held.queue, slots * sizeof(SegmentWorkItem*)));
    if (call.queue)
        call.items = static_cast<SegmentWorkItem*>(wdn::held_buffer_reserve(&held.items, slots * sizeof(SegmentWorkItem)));
    if (call.items) call.topStaging = static_cast<uint8_t*>(wdn::held_buffer_reserve(&held.topStaging, stagingBytes));
    if (call.topStaging)
        call.bottomStaging = static_cast<uint8_t*>(wdn::held_buffer_reserve(&held.bottomStaging, stagingBytes));
    if (call.bottomStaging == nullptr)
        return call.fail_before_queueing("workparam.ptopofQueue Heap Memory allocation failed");

    WorkPartition& wp = call.workparam;
    wp.queueSize = static_cast<uint32_t>(slots);
    wp.ptopofQueue = call.queue;
    wp.armSegmentFn = wavelet_denoising_arm_segment;
    wp.gpuSegmentFn = wavelet_denoising_arm_segment;
    if (dynamic_work_partition_init(&wp) != 1)
        return call.fail_before_queueing("dynamic_work_partition_init failed");
    wp.dspSegmentFn = wavelet_denoising_nox_segment;
    wp.dspEnable = 1;

    // The segments of both planes. The pipeline sizes its buffers from bufferWidth x bufferHeight,
    // so bufferHeight is the most working rows any segment has (at most N + 2 * O): a segment height
    // far above the frame's height must not make every worker allocate for rows that do not exist.
    PlannedSegment lumaPlan[WDN_MAX_SEGMENTS];
    PlannedSegment chromaPlan[WDN_MAX_SEGMENTS];
    const uint32_t lumaCount = wdn_plan_plane(h, n, o, lumaPlan, WDN_MAX_SEGMENTS);
    const uint32_t chromaCount = wdn_plan_plane(hc, n, o, chromaPlan, WDN_MAX_SEGMENTS);
    uint32_t bufferHeight = 0;
    for (uint32_t i = 0; i < lumaCount; i++) bufferHeight = std::max(bufferHeight, lumaPlan[i].workingRows);
    for (uint32_t i = 0; i < chromaCount; i++) bufferHeight = std::max(bufferHeight, chromaPlan[i].workingRows);

    // DSP decision: the largest working image, rounded up by a whole page, must fit the working
    // area of the DSP buffer.
    gettimeofday(&td1, nullptr);
    const uint32_t largestWorkingImage = w * (n + 2 * o);
    if (!wdn_dsp_working_image_fits(largestWorkingImage)) {
        WDN_LOG(WDN_TAG_DENOISE, " dsp ion buffer not sufficient for this resolution \n");
        wp.dspEnable = 0;
    }
    if (wp.dspEnable == 1) {
        // The buffer is kept between calls: a steady stream of frames maps nothing per frame.
        IonBuffer& heldDsp = wdn::manager_buffers().dsp;
        if (heldDsp.vaddr == nullptr) {
            heldDsp = IonBuffer{};
            heldDsp.len = kDspBufferBytes;
            apr_pmem_alloc_ion_cached(&heldDsp, kDspHeapMask);
            if (heldDsp.vaddr == nullptr) heldDsp = IonBuffer{};
        }
        call.dspBuffer = heldDsp;
        if (call.dspBuffer.vaddr == nullptr) {
            WDN_LOG(WDN_TAG_DENOISE, " dsp input Ion buffer Memory allocation failed \n");
            wp.dspEnable = 0;
        } else {
            call.dspAllocated = true;
            uint8_t* base = static_cast<uint8_t*>(call.dspBuffer.vaddr);
            call.scratchView.vaddr = base + kDspScratchOffset;
            call.paramView.vaddr = base + kDspParamOffset;
        }
    }
    gettimeofday(&td2, nullptr);
    WDN_LOG(WDN_TAG_DENOISE, "Time for ion allocation %ld", elapsed_us(td1, td2));

    wp.gpuEnable = 0;
    WDN_LOG(WDN_TAG_DENOISE, " GPU disable\n");

    call.join_separation();
    // Planes whose separation stood down for an abort were never filled: they are not denoised
    // and not joined back, so the caller's interleaved plane keeps its bytes.
    const bool chromaReady = format == 1 || separate_args.separated != 0;

    // Fill and queue: per segment index the luma item, then the Cb and Cr items of that band
    // (on even indices when the chroma is halved vertically, at every index otherwise).
    uint8_t* topCursor = call.topStaging;
    uint8_t* bottomCursor = call.bottomStaging;
    uint8_t* py = request->lumaPlane;
    uint8_t* pcb = call.cbPlane;
    uint8_t* pcr = call.crPlane;
    memset(call.items, 0, slots * sizeof(SegmentWorkItem));
    for (uint32_t i = 0; i < nseg; i++) {
        SegmentWorkItem* slot = call.items + static_cast<size_t>(i) * 3;
        if (luma && i < lumaCount) {
            fill_item(call, slot, py, lumaPlan[i], request->lumaParams, w, 0,
                      request->lumaComplexity, w, bufferHeight);
            stage_overlap(slot, topCursor, bottomCursor);
            if (dynamic_work_partition_add(&wp, slot) != 1)
                return call.fail_after_queueing("dynamic_work_partition_add failed");
            py += static_cast<size_t>(w) * lumaPlan[i].ownRows;
        }
        const bool chromaIndex = vs == 0 || (i & 1) == 0;
        const uint32_t j = vs == 0 ? i : i / 2;
        if (chromaReady && chromaIndex && j < chromaCount) {
            const PlannedSegment& seg = chromaPlan[j];
            fill_item(call, slot + 1, pcb, seg, request->chromaParams, wc, 2,
                      request->chromaComplexity, w, bufferHeight);
            stage_overlap(slot + 1, topCursor, bottomCursor);
            if (dynamic_work_partition_add(&wp, slot + 1) != 1)
                return call.fail_after_queueing("dynamic_work_partition_add failed");
            pcb += static_cast<size_t>(wc) * seg.ownRows;
            fill_item(call, slot + 2, pcr, seg, request->chromaParams, wc, 1,
                      request->chromaComplexity, w, bufferHeight);
            stage_overlap(slot + 2, topCursor, bottomCursor);
            if (dynamic_work_partition_add(&wp, slot + 2) != 1)
                return call.fail_after_queueing("dynamic_work_partition_add failed");
            pcr += static_cast<size_t>(wc) * seg.ownRows;
        }
    }

    const int result = dynamic_work_partition_execute(&wp);
    if (result != 1) return call.fail_after_queueing("dynamic_work_partition_execute failed");

    timeval t1, t2;
    gettimeofday(&t1, nullptr);
    if (format == 0) {
        ChromaThreadArgs joinArgs[2];
        pthread_t joinThreads[2];
        const uint32_t upper = hc >> 1;
        const size_t lowerOffset = static_cast<size_t>(upper) * wc;
        if (chromaReady) {
            joinArgs[0] = ChromaThreadArgs{request->chromaPlane, upper, 0, wc, call.cbPlane,
                                           call.crPlane, request, 1};
            if (pthread_create(&joinThreads[0], nullptr, chroma_join_thread, &joinArgs[0]) != 0)
                return call.fail_after_queueing("Join planes failed");
            joinArgs[1] = ChromaThreadArgs{request->chromaPlane + 2 * lowerOffset, hc - upper, 0, wc,
                                           call.cbPlane + lowerOffset, call.crPlane + lowerOffset,
                                           request, 1};
            if (pthread_create(&joinThreads[1], nullptr, chroma_join_thread, &joinArgs[1]) != 0) {
                pthread_join(joinThreads[0], nullptr);
                return call.fail_after_queueing("Join planes failed");
            }
        }
        dynamic_work_partition_deinit(&wp);
        if (chromaReady) {
            pthread_join(joinThreads[0], nullptr);
            pthread_join(joinThreads[1], nullptr);
        }
    }
    gettimeofday(&t2, nullptr);
    WDN_LOG(WDN_TAG_DENOISE, "Reinterleave time %ld", elapsed_us(t1, t2));

    request->chromaAborted = 0;
    perf_lock_rel(call.perfLock);
    return result;
}
