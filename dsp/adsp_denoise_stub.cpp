// Client stubs of the DSP module "adsp_denoise": the process-wide handle and one call per method.
#include "dsp/adsp_denoise_stub.h"

#include "platform/remote.h"
#include "wdn.h"

volatile uint32_t denoiseHandleCache = REMOTE_HANDLE_INVALID;

extern "C" uint32_t _atomic_CompareAndExchange(volatile uint32_t* destination, uint32_t exchange,
                                               uint32_t comparand) {
    // The strong form retries a store that lost its exclusive reservation; a value that differs
    // from the comparand ends the attempt. The fences make it a full barrier on both sides, also
    // when the comparison fails. ThreadSanitizer cannot model stand-alone fences; there the
    // sequentially consistent exchange alone orders the accesses it checks.
#if !defined(__SANITIZE_THREAD__)
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
#endif
    uint32_t found = comparand;
    __atomic_compare_exchange_n(destination, &found, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
#if !defined(__SANITIZE_THREAD__)
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
#endif
    return found;
}

extern "C" uint32_t _adsp_denoise_handle(void) {
    uint32_t cached = __atomic_load_n(&denoiseHandleCache, __ATOMIC_ACQUIRE);
    if (cached != REMOTE_HANDLE_INVALID) return cached;

    remote_handle local = REMOTE_HANDLE_INVALID;
    if (remote_handle_open("adsp_denoise", &local) != 0) return REMOTE_HANDLE_INVALID;

    // Several threads may have opened at once: exactly one handle is stored, the others closed.
    cached = __atomic_load_n(&denoiseHandleCache, __ATOMIC_ACQUIRE);
    if (cached != REMOTE_HANDLE_INVALID) {
        if (local != REMOTE_HANDLE_INVALID) remote_handle_close(local);
        return cached;
    }
    if (_atomic_CompareAndExchange(&denoiseHandleCache, local, REMOTE_HANDLE_INVALID) != REMOTE_HANDLE_INVALID) {
        if (local != REMOTE_HANDLE_INVALID) remote_handle_close(local);
    }
    return __atomic_load_n(&denoiseHandleCache, __ATOMIC_ACQUIRE);
}

extern "C" int adsp_denoise_zipcall_start(void) {
    return remote_handle_invoke(_adsp_denoise_handle(), wdn::kZipcallStartDescriptor, nullptr);
}

extern "C" int adsp_denoise_init(void) {
    return remote_handle_invoke(_adsp_denoise_handle(), wdn::kInitDescriptor, nullptr);
}

extern "C" int adsp_denoise_deinit(void) {
    return remote_handle_invoke(_adsp_denoise_handle(), wdn::kDeinitDescriptor, nullptr);
}

extern "C" int adsp_denoise_se(int inputWidth, int inputHeight, const uint8_t* input, int inputLen,
                               uint8_t* output, int outputLen, int scratchbufferoffset,
                               int parameterbufferoffset, int lumaChromaType, int complexity,
                               int useionheap) {
    uint32_t primary[wdn::kSePrimaryWords] = {
        static_cast<uint32_t>(inputWidth),           static_cast<uint32_t>(inputHeight),
        static_cast<uint32_t>(inputLen),             static_cast<uint32_t>(outputLen),
        static_cast<uint32_t>(scratchbufferoffset),  static_cast<uint32_t>(parameterbufferoffset),
        static_cast<uint32_t>(lumaChromaType),       static_cast<uint32_t>(complexity),
        static_cast<uint32_t>(useionheap),
    };
    RemoteArg args[3];
    args[0].buf.ptr = primary;
    args[0].buf.len = sizeof primary;
    args[1].buf.ptr = const_cast<uint8_t*>(input);  // an input buffer: the module only reads it
    args[1].buf.len = static_cast<uint32_t>(inputLen);
    args[2].buf.ptr = output;
    args[2].buf.len = static_cast<uint32_t>(outputLen);
    return remote_handle_invoke(_adsp_denoise_handle(), wdn::kSeDescriptor, args);
}

extern "C" int adsp_denoise_skel_invoke(uint32_t descriptor, RemoteArg* args) {
    return remote_handle_invoke(_adsp_denoise_handle(), descriptor, args);
}
