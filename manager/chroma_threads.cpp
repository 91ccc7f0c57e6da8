// chroma_separate_thread and chroma_join_thread. Each reads the abort flag once when it starts;
// one that finds it raised consumes it, reports through chromaAborted and skips its work.
#include "manager/chroma_threads.h"

#include "manager/abort_control.h"
#include "manager/chroma_kernels.h"
#include "platform/android_log.h"

// Moves chroma between the caller's interleaved plane and the two separate planes the denoiser
// works on. The manager fills separate_args before it starts the separation thread, and joins that
// thread before it reads separated or queues chroma work. The join threads run after the workers
// have finished, each on its own argument record and band of rows.
pthread_t separate_thread;
ChromaThreadArgs separate_args;

void* chroma_separate_thread(void* p) {
    auto* args = static_cast<ChromaThreadArgs*>(p);
    static const char* const self = "chroma_separate_thread";
    if (args->request == nullptr) {
        WDN_LOG(WDN_TAG_DENOISE, "%s: Denoise Object is NULL", self);
        return nullptr;
    }
    if (wdn_abort_requested() == 0) {
        chroma_kernels()->deinterleave_crcb(args->chroma, args->width * args->rows, args->cb, args->cr);
        // Set only after the kernel returns, so the abort and null-request exits leave the 0 the
        // manager stored.
        args->separated = 1;
        return nullptr;
    }
    WDN_LOG(WDN_TAG_DENOISE, "%s: wavelet denoise is aborted\n", self);
    // Takes wdn_mutex itself, as does wdn_mark_chroma_aborted, so neither may be called with it
    // held. A thread that checks after this sees 0 and does its work.
    wdn_abort_done();
    WDN_LOG(WDN_TAG_DENOISE, "Separate planes failed");
    wdn_mark_chroma_aborted(args->request);
    return nullptr;
}

void* chroma_join_thread(void* p) {
    auto* args = static_cast<ChromaThreadArgs*>(p);
    static const char* const self = "chroma_join_thread";
    if (args->request == nullptr) {
        WDN_LOG(WDN_TAG_DENOISE, "%s: Denoise Object is NULL", self);
        return nullptr;
    }
    PlaneDims dims;
    dims.height = args->rows;
    dims.format = args->format;
    dims.width = args->width;
    YuvPlanes planes;
    planes.y = nullptr;
    planes.cb = args->cb;
    planes.cr = args->cr;
    if (wdn_abort_requested() == 0) {
        if (join_planes(args->chroma, &dims, &planes) == 1) return nullptr;
    } else {
        WDN_LOG(WDN_TAG_DENOISE, "%s: wavelet denoise is aborted\n", self);
        wdn_abort_done();
    }
    WDN_LOG(WDN_TAG_DENOISE, "Join planes failed");
    wdn_mark_chroma_aborted(args->request);
    return nullptr;
}
