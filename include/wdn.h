/*
 * liborvix_wavelet_lib: still-image wavelet denoiser for YUV camera frames.
 *
 * The camera software calls camera_denoising_manager() once per frame; everything else in this
 * header is exported for integrators who use the building blocks on their own (the work
 * partition, the segment functions, the kernels, the ION allocator and the DSP client).
 *
 * Accepted requests. Every frame size is taken as it is, odd widths and heights included, with
 * the chroma size the subsampling code gives (Wc = W >> 1 or W, Hc = H >> 1 or H: an odd W or H
 * leaves its last luma column or row without chroma of its own). What is refused, with result 0
 * before anything is allocated and a log line naming the field:
 *   - subsampling other than 0 (Wc = W >> 1, Hc = H >> 1), 1 (Wc = W, Hc = H >> 1) or
 *     2 (Wc = W >> 1, Hc = H); planeFormat other than 0 (interleaved Cr,Cb pairs in chromaPlane)
 *     or 1 (Cr in chromaPlane, Cb in cbPlane);
 *   - a zero W or H; a zero or odd segmentHeight (N); an odd overlapRows (O) or one above N. Each
 *     segment's own rows must start on an even row of its working image, where the row pairs of the
 *     Haar level and of the 2x2 means begin, and an odd N or O would start them on an odd one;
 *   - a plane under WDN_MIN_SEGMENT_SIZE samples wide or high, or a segment whose working rows (own
 *     plus overlap) are fewer: the four levels would leave the coarsest bands without neighbours;
 *   - W * H, W * (N + 2 * O) and the staging size W * O * 3 * ceil(H / N) from 2^31 bytes on;
 *   - a null chromaPlane, chromaParams, cbPlane (planeFormat 1), or lumaPlane or lumaParams when luma
 *     is processed (processFlags 0 or 2);
 *   - more than 10 segments, ceil(H / N) > 10 (refused by the work partition's queue of 30 items).
 * Odd sizes, in both pipelines:
 *   - a middle segment borrows O whole rows on each side, also for an odd plane width;
 *   - the full-resolution pipeline (complexity 1) gives what its per-value rules give for odd
 *     sizes: the Haar level's pixel pairs and lone corner at an odd edge, the 5/3 levels' odd
 *     lengths, and edge weighting that leaves the last row (column) of a detail band of odd height
 *     (width) as it is. An odd plane height leaves its last segment an odd number of own rows,
 *     which end on the working image's unpaired last row;
 *   - the half-resolution pipeline (any other complexity) takes an odd last column or row in
 *     blocks of the pixels it has: a pair a, c has the mean (a + c + 1) >> 1 (the 2x2 mean of
 *     a, a, c, c) and the lone corner pixel is its own mean; the correction, denoised mean less that
 *     mean, goes to each of those pixels. The result is that of the image extended by a copy of its
 *     last column (row), cropped back, so the edge is denoised like the columns (rows) inside it.
 * Every DenoiseParams threshold above WDN_MAX_THRESHOLD_Q20 is used as WDN_MAX_THRESHOLD_Q20.
 *
 * Thread safety: calls to camera_denoising_manager() are serialised inside the library; wdn_abort()
 * and wdn_abort_done() may be called from any thread at any time.
 *
 * For integrators:
 *   - Thresholds are Q20 fixed point (value x 2^20) in wavelet-coefficient units, rounded to whole
 *     units before use; 0 .. WDN_MAX_THRESHOLD_Q20 (about 273.0). At noise level 10 (sample
 *     values) the wdn tool chooses about 20 to 145 at full resolution, half that at half
 *     resolution (wdn -v prints them). Index 0 is the finest level.
 *   - lumaParams->luma serves the luma plane; chromaParams->cb the Cb plane and chromaParams->cr
 *     the Cr plane. The other sets of each block and the leading word are not read.
 *   - Zero thresholds are not a bypass: the pipeline still runs and changes many bytes (about 40 %
 *     of a noisy 12 MP frame's, nearly all by +-1). Luma is left alone by processFlags other
 *     than 0 and 2; chroma is always denoised.
 *   - wdn_abort() affects only the chroma re-arrangement of interleaved frames (planeFormat 0): the
 *     next step to start (the split, or either half of the re-interleave) consumes the flag and
 *     skips, so the chroma comes back undenoised or half denoised, while the luma is denoised and
 *     the result is still 1. A flag raised between calls is consumed by the next such call.
 *   - A result of 0 after the request was accepted (out of memory, a thread that cannot start) may
 *     leave some segments denoised and others not: keep the input if the frame must be retried.
 *   - Memory: the first call allocates the working buffers (for 4000 x 3000 NV21 28 to 31 MB
 *     in about 20 blocks, plus the DSP's 7.5 MiB ION buffer when the DSP takes part) and keeps them
 *     for the next call; a call of the same or a smaller geometry allocates nothing, a larger one
 *     grows them. What is held is at most the largest frame's working set. A call that fails
 *     gives back the manager's buffers; wdn_release_held_memory() gives back everything.
 *   - Threads: the first call in a process starts three worker threads that live until the
 *     process ends (the library cannot be unloaded); a planeFormat 0 call starts and joins three
 *     short-lived chroma threads of its own.
 *   - Logging: every call logs about 22 lines at priority 6 (error) with the tags "orvix-DENOISE"
 *     and "orvix" (a timing line per segment among them).
 *   - No pointer from the request is kept after the call returns; the planes and tuning blocks
 *     need to stay valid only for the call.
 */
#ifndef WDN_H
#define WDN_H

#include <stddef.h>
#include <stdint.h>
#include <sys/time.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define WDN_API __attribute__((visibility("default")))
#else
#define WDN_API
#endif

/* Largest stored threshold the 32-bit controls can carry: 15 * t + 2^20 must fit in 32 bits. */
#define WDN_MAX_THRESHOLD_Q20 286261247u

/* Smallest plane width and segment working height the four-level pipeline takes. */
#define WDN_MIN_SEGMENT_SIZE 18u

/* ---------------------------------------------------------------------------------------------
 * Records
 * ------------------------------------------------------------------------------------------- */

/* Eight Q20 thresholds of one plane kind: index 0 is the finest level, 3 the coarsest. */
typedef struct DenoiseThresholdSet {
    uint32_t bandThresholdQ20[4];     /* horizontal and vertical bands, and the edge limit */
    uint32_t diagonalThresholdQ20[4]; /* diagonal band */
} DenoiseThresholdSet;

/* Per-plane tuning block of 25 words: a leading word (not read), then the Y, Cb and Cr sets. */
typedef struct DenoiseParams {
    uint32_t leadingWord;
    DenoiseThresholdSet luma; /* words 1..8, lumaChromaType 0 */
    DenoiseThresholdSet cb;   /* words 9..16, lumaChromaType 2 */
    DenoiseThresholdSet cr;   /* words 17..24, lumaChromaType 1 */
} DenoiseParams;

/* One frame to denoise in place; fifteen 32-bit fields on the 32-bit target. */
typedef struct DenoiseRequest {
    uint32_t width;         /* luma width in pixels, also the luma row stride */
    uint32_t height;        /* luma rows */
    uint32_t subsampling;   /* 0: 4:2:0, 1: chroma halved vertically, 2: chroma halved horizontally */
    uint32_t overlapRows;   /* rows a segment borrows from each neighbour */
    int32_t chromaAborted;  /* written by the library: 1 while a chroma step stood down, 0 on return */
    const DenoiseParams* lumaParams;   /* tuning block for luma */
    const DenoiseParams* chromaParams; /* tuning block for both chroma planes */
    uint8_t* lumaPlane;     /* W x H bytes */
    uint8_t* chromaPlane;   /* format 0: Hc rows of Wc (Cr, Cb) pairs; format 1: the Cr plane */
    uint8_t* cbPlane;       /* format 1: the Cb plane, Wc x Hc bytes */
    uint32_t planeFormat;   /* 0 interleaved, 1 separate planes */
    uint32_t segmentHeight; /* own rows per segment */
    uint32_t processFlags;  /* luma is denoised only for 0 and 2 */
    uint32_t lumaComplexity;   /* 1: full-resolution pipeline, other: half-resolution */
    uint32_t chromaComplexity; /* as lumaComplexity, for both chroma planes */
} DenoiseRequest;

/* Shared-memory allocation from the ION device; six 32-bit fields on the 32-bit target. */
typedef struct IonBuffer {
    int32_t ionFd;     /* open ION device, for the life of the allocation */
    void* vaddr;       /* mapping in this process; NULL after a failed allocation */
    uint32_t reserved; /* neither read nor written by the allocator */
    uint32_t len;      /* bytes; set by the caller before allocating */
    int32_t handle;    /* ION handle */
    int32_t shareFd;   /* shareable descriptor the buffer is mapped through */
} IonBuffer;

/* One plane of one horizontal segment, as queued and as run by a segment function. */
typedef struct SegmentWorkItem {
    uint8_t* image;         /* first own row in the plane (working image while a segment runs) */
    uint8_t* topOverlap;    /* staged rows above the own rows */
    uint8_t* bottomOverlap; /* staged rows below the own rows */
    int32_t position;       /* 0 first, 1 last, 2 middle */
    int16_t* coefficients;  /* written by the ARM pipeline while it runs */
    int16_t* lineBuffer;    /* written by the ARM pipeline while it runs */
    uint8_t* outputRows;    /* frame address of the own rows, set by the segment wrapper */
    const DenoiseParams* params;
    uint32_t inputWidth;    /* plane width, also its row stride */
    uint32_t inputHeight;   /* working rows: own rows plus overlap */
    uint32_t ownRows;
    uint32_t bufferWidth;   /* sizes the pipeline's buffers */
    uint32_t bufferHeight;
    uint32_t levels;        /* always 4 */
    uint32_t lumaChromaType; /* 0 luma, 1 Cr, 2 Cb */
    uint32_t complexity;
    IonBuffer* gpuBuffer;
    IonBuffer* ionBuffer;     /* the whole DSP buffer */
    IonBuffer* scratchBuffer; /* view of its scratch area */
    IonBuffer* paramBuffer;   /* view of its parameter area */
} SegmentWorkItem;

/* A segment function: 1 when the item was processed. */
typedef int (*SegmentFn)(SegmentWorkItem* item);

#define MAX_QUEUE_ITEMS 30

/* The work partition: a bounded queue of items and the worker configuration. */
typedef struct WorkPartition {
    uint32_t queueSize; /* entries of the caller's queue array, 1..30 */
    int32_t dspEnable;  /* 1: worker 0 runs dspSegmentFn */
    int32_t gpuEnable;  /* 1: one worker runs gpuSegmentFn */
    uint32_t actualSize;
    SegmentWorkItem** preadPos;
    SegmentWorkItem** pwritePos;
    SegmentWorkItem** ptopofQueue;
    SegmentFn armSegmentFn;
    SegmentFn dspSegmentFn;
    SegmentFn gpuSegmentFn;
} WorkPartition;

/* Arguments of join_planes(). */
typedef struct PlaneDims {
    uint32_t height;
    uint32_t format;
    uint32_t width;
} PlaneDims;

typedef struct YuvPlanes {
    uint8_t* y;
    uint8_t* cb;
    uint8_t* cr;
} YuvPlanes;

/* One buffer argument of a remote call. */
typedef struct RemoteBuffer {
    void* ptr;
    uint32_t len;
} RemoteBuffer;

typedef union RemoteArg {
    RemoteBuffer buf;
} RemoteArg;

/* Description of a remote interface in the remote-call library's format (dsp/adsp_denoise_slim.h). */
typedef struct RemoteInterface RemoteInterface;

#if defined(__arm__) && !defined(__aarch64__)
#define WDN_ASSERT_OFFSET(type, field, offset) \
    _Static_assert(offsetof(type, field) == (offset), #type "." #field " offset")
#ifdef __cplusplus
#undef WDN_ASSERT_OFFSET
#define WDN_ASSERT_OFFSET(type, field, offset) \
    static_assert(offsetof(type, field) == (offset), #type "." #field " offset")
#define WDN_ASSERT_SIZE(type, size) static_assert(sizeof(type) == (size), #type " size")
#else
#define WDN_ASSERT_SIZE(type, size) _Static_assert(sizeof(type) == (size), #type " size")
#endif
WDN_ASSERT_SIZE(DenoiseParams, 100);
WDN_ASSERT_OFFSET(DenoiseParams, luma, 4);
WDN_ASSERT_OFFSET(DenoiseParams, cb, 36);
WDN_ASSERT_OFFSET(DenoiseParams, cr, 68);
WDN_ASSERT_SIZE(DenoiseRequest, 60);
WDN_ASSERT_OFFSET(DenoiseRequest, chromaAborted, 16);
WDN_ASSERT_OFFSET(DenoiseRequest, lumaParams, 20);
WDN_ASSERT_OFFSET(DenoiseRequest, lumaPlane, 28);
WDN_ASSERT_OFFSET(DenoiseRequest, cbPlane, 36);
WDN_ASSERT_OFFSET(DenoiseRequest, planeFormat, 40);
WDN_ASSERT_OFFSET(DenoiseRequest, segmentHeight, 44);
WDN_ASSERT_OFFSET(DenoiseRequest, chromaComplexity, 56);
WDN_ASSERT_SIZE(IonBuffer, 24);
WDN_ASSERT_OFFSET(IonBuffer, len, 12);
WDN_ASSERT_OFFSET(IonBuffer, handle, 16);
WDN_ASSERT_OFFSET(IonBuffer, shareFd, 20);
WDN_ASSERT_SIZE(SegmentWorkItem, 80);
WDN_ASSERT_OFFSET(SegmentWorkItem, params, 28);
WDN_ASSERT_OFFSET(SegmentWorkItem, inputWidth, 32);
WDN_ASSERT_OFFSET(SegmentWorkItem, complexity, 60);
WDN_ASSERT_OFFSET(SegmentWorkItem, paramBuffer, 76);
WDN_ASSERT_SIZE(WorkPartition, 40);
WDN_ASSERT_OFFSET(WorkPartition, ptopofQueue, 24);
WDN_ASSERT_OFFSET(WorkPartition, gpuSegmentFn, 36);
WDN_ASSERT_SIZE(RemoteArg, 8);
WDN_ASSERT_SIZE(struct timeval, 8);
#undef WDN_ASSERT_OFFSET
#undef WDN_ASSERT_SIZE
#endif

/* ---------------------------------------------------------------------------------------------
 * Entry point and abort control
 * ------------------------------------------------------------------------------------------- */

/* Denoises one frame in place; 1 on success, 0 on failure (a refused request changes nothing). */
WDN_API int camera_denoising_manager(DenoiseRequest* request);

/* Asks the chroma (de)interleaving steps still to start to stand down; logs the request. */
WDN_API void wdn_abort(void);
/* Lowers the abort flag again. */
WDN_API void wdn_abort_done(void);
/* Frees the buffers the library keeps between calls (see "Memory" above); the next call allocates
 * them again. Waits for a running call to finish. */
WDN_API void wdn_release_held_memory(void);
/* 1 while an abort is requested and not yet consumed by a chroma thread. */
WDN_API extern int global_abort;

/* Time of day just before and just after the DSP decision of the last call. */
WDN_API extern struct timeval td1;
WDN_API extern struct timeval td2;
/* Exported for callers' own timing; never written by the library. */
WDN_API extern struct timeval td3;
WDN_API extern struct timezone tz;

/* ---------------------------------------------------------------------------------------------
 * Chroma kernels (pairs: bytes per plane; the interleaved side holds 2 * pairs bytes)
 * ------------------------------------------------------------------------------------------- */

/* Rebuilds an interleaved (Cr, Cb) plane of dims->height x dims->width pairs; returns 1. */
WDN_API int join_planes(uint8_t* dst, PlaneDims* dims, YuvPlanes* planes);
/* cb[k] = src[2k], cr[k] = src[2k+1]. */
WDN_API void ppf_yuv_deinterleave_cbcr(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr);
/* cr[k] = src[2k], cb[k] = src[2k+1]. */
WDN_API void ppf_yuv_deinterleave_crcb(const uint8_t* src, uint32_t pairs, uint8_t* cb, uint8_t* cr);
/* dst[2k] = first[k], dst[2k+1] = second[k]. */
WDN_API void ppf_yuv_interleave_chroma(uint8_t* dst, uint32_t pairs, const uint8_t* first,
                                       const uint8_t* second);

/* ---------------------------------------------------------------------------------------------
 * Work partition
 * ------------------------------------------------------------------------------------------- */

/* Checks queueSize (1..30) and the queue pointer, then empties the queue; 1 on success. */
WDN_API int dynamic_work_partition_init(WorkPartition* workparam);
/* Appends one item (at most min(queueSize, 30) per cycle); 1 when queued. */
WDN_API int dynamic_work_partition_add(WorkPartition* workparam, SegmentWorkItem* item);
/* Runs every queued item on the three worker threads; 1 when all finished with success. */
WDN_API int dynamic_work_partition_execute(WorkPartition* workparam);
/* Winds the workers of the last execution down and empties the queue; the result is advisory. */
WDN_API int dynamic_work_partition_deinit(WorkPartition* workparam);

/* ---------------------------------------------------------------------------------------------
 * Segment functions and pipelines (1 on success)
 * ------------------------------------------------------------------------------------------- */

/* Builds the item's working image from its rows and overlaps, denoises it on the CPU. */
WDN_API int wavelet_denoising_arm_segment(SegmentWorkItem* item);
/* Four-level pipeline on item->image, writing the own rows to item->outputRows. */
WDN_API int wavelet_denoising_component_arm(SegmentWorkItem* item);
/* Stages the item into the DSP buffer, denoises it there, writes the own rows back. */
WDN_API int wavelet_denoising_nox_segment(SegmentWorkItem* item);
/* Sends the staged image and the plane's tuning words to the DSP module. */
WDN_API int wavelet_denoising_component_nox(SegmentWorkItem* item);

/* ---------------------------------------------------------------------------------------------
 * Shrinkage and smoothing kernels
 * ------------------------------------------------------------------------------------------- */

/* Edge-weighted soft thresholding of the three detail bands of one width x height level. */
WDN_API void edge_weighting(int16_t* plane, uint32_t width, uint32_t height, uint32_t stride,
                            int32_t flatWeight, uint32_t edgeLimit, int32_t threshold,
                            int32_t diagonalThreshold, int32_t edgeGain);
/* Edge-preserving four-neighbour smoothing of the top-left cols x rows block (scratch: rows*cols). */
WDN_API void epsilon_filter_smooth(int16_t* scratch, int16_t* plane, uint32_t rows, uint32_t cols,
                                   uint32_t stride, int32_t epsilon);
/* 2x2 rounded means of a width x height image into lowCopy (packed) and plane (stride width). */
WDN_API void ds_2by2(const uint8_t* src, int16_t* lowCopy, int16_t* plane, uint32_t width,
                     uint32_t height);
/* dst = sat(src + lowDenoised - lowCopy) over 2x2 blocks; in place when src == dst. */
WDN_API void ds_denoise(const uint8_t* src, const int16_t* lowCopy, const int16_t* lowDenoised,
                        uint8_t* dst, uint32_t halfWidth, uint32_t halfRows);

/* ---------------------------------------------------------------------------------------------
 * Transform kernels (strides in int16 values)
 * ------------------------------------------------------------------------------------------- */

/* One-level 2-D Haar of a width x height image into quadrants of dst (stride width). */
WDN_API void dwt_haar2d_norot_asm(const uint8_t* src, int16_t* dst, uint32_t width, uint32_t height);
/* Inverse Haar of a window: rows output rows, lower bands lowerOffset rows below coef. */
WDN_API void idwt_haar2d_norot_asm(const int16_t* coef, uint8_t* dst, uint32_t width, uint32_t rows,
                                   uint32_t lowerOffset);
/* One 5/3 level in place on the top-left width x height region (scratch: width*height). */
WDN_API void dwt_53tab(int16_t* scratch, int16_t* plane, uint32_t height, uint32_t width,
                       uint32_t stride, int16_t* lineBuffer);
/* 5/3 analysis of one staged line (samples from line[2]), outputs down a column of dst. */
WDN_API void dwt_53tab_int16_randomwrite(int16_t* dst, int16_t* line, uint32_t length,
                                         uint32_t dstStride);
/* The same for two staged lines; line B's outputs go to dst + 1. */
WDN_API void dwt_53tab_int16_randomwrite_2lines(int16_t* dst, int16_t* line, uint32_t length,
                                                uint32_t dstStride);
/* Inverse 5/3 level in place, two lines per kernel call. */
WDN_API void wavelet_transform_inverse_2d_2lines(int16_t* scratch, int16_t* plane, uint32_t height,
                                                 uint32_t width, uint32_t stride,
                                                 int16_t* lineBuffer);
/* Inverse 5/3 level in place, one line per kernel call. */
WDN_API void wavelet_transform_inverse_2d(int16_t* scratch, int16_t* plane, uint32_t height,
                                          uint32_t width, uint32_t stride, int16_t* lineBuffer);
/* 5/3 synthesis of one interleaved line; sample m lands at dst[m * pairStride / 2]. */
WDN_API void wavelet_transform_inverse_1d_int16(int16_t* dst, int16_t* line, uint32_t length,
                                                uint32_t pairStride);
/* The same for two lines; line B's samples go to dst + 1. */
WDN_API void wavelet_transform_inverse_1d_int16_2lines(int16_t* dst, int16_t* line,
                                                       uint32_t length, uint32_t pairStride);

/* Forward Haar into the transposed plane (w rows of h values); scratch of h values. */
WDN_API void dwt_haar_rot(const uint8_t* src, int16_t* dst, uint32_t w, uint32_t h, int16_t* scratch);
/* Inverse of dwt_haar_rot into out (w * h bytes); plane overwritten; scratch of max(4h, w). */
WDN_API void wavelet_transform_inverse_2d_rot_haar(uint8_t* out, int16_t* plane, uint32_t w,
                                                   uint32_t h, int16_t* scratch);
/* Forward Haar of one 8-bit row; outputs down a column of dst. */
WDN_API void dwt_haar_uint8_randomwrite(int16_t* dst, const uint8_t* row, uint32_t n, uint32_t stride);
/* The same for four consecutive rows; row j goes to dst + j. */
WDN_API void dwt_haar_uint8_randomwrite_4lines(int16_t* dst, const uint8_t* rows, uint32_t n,
                                               uint32_t stride);
/* Forward Haar of one int16 row along the row (the fourth argument is not read). */
WDN_API void dwt_haar_int16_seqwrite(int16_t* dst, const int16_t* row, uint32_t n, uint32_t unused);
/* Inverse Haar of one interleaved int16 row; outputs down a column of dst. */
WDN_API void wavelet_transform_inverse_1d_int16_haar(int16_t* dst, const int16_t* row, uint32_t n,
                                                     uint32_t stride);
/* The same for four consecutive rows; row j goes to dst + j. */
WDN_API void wavelet_transform_inverse_1d_int16_haar_4lines(int16_t* dst, const int16_t* rows,
                                                            uint32_t n, uint32_t stride);
/* Inverse Haar of one interleaved row to clamped bytes in natural order. */
WDN_API void wavelet_transform_inverse_1d_uint8_haar(uint8_t* dst, const int16_t* row, uint32_t n);

/* ---------------------------------------------------------------------------------------------
 * ION shared buffers
 * ------------------------------------------------------------------------------------------- */

/* Allocates and maps buf->len bytes with CPU caching; success leaves buf->vaddr non-NULL. */
WDN_API void apr_pmem_alloc_ion_cached(IonBuffer* buf, uint32_t heapMask);
/* As apr_pmem_alloc_ion_cached, without CPU caching. */
WDN_API void apr_pmem_alloc_ion_uncached(IonBuffer* buf, uint32_t heapMask);
/* Unmaps and releases a successful allocation; does nothing when vaddr is NULL. */
WDN_API void apr_pmem_free_ion(IonBuffer buf);

/* ---------------------------------------------------------------------------------------------
 * Remote denoise module "adsp_denoise" (results: 0 = success)
 * ------------------------------------------------------------------------------------------- */

/* The module's handle, opened once per process; 0xFFFFFFFF when it cannot be opened. */
WDN_API uint32_t _adsp_denoise_handle(void);
/* Full-barrier compare-and-exchange; returns the value found at destination. */
WDN_API uint32_t _atomic_CompareAndExchange(volatile uint32_t* destination, uint32_t exchange,
                                            uint32_t comparand);
/* Method 0: starts the module for this thread. */
WDN_API int adsp_denoise_zipcall_start(void);
/* Method 1: initialises the module's per-session state. */
WDN_API int adsp_denoise_init(void);
/* Method 2: denoises the image at the start of the shared buffer in place. */
WDN_API int adsp_denoise_se(int inputWidth, int inputHeight, const uint8_t* input, int inputLen,
                            uint8_t* output, int outputLen, int scratchbufferoffset,
                            int parameterbufferoffset, int lumaChromaType, int complexity,
                            int useionheap);
/* Method 3: releases the module's per-session state. */
WDN_API int adsp_denoise_deinit(void);
/* Passes a raw call descriptor and its buffers to the module. */
WDN_API int adsp_denoise_skel_invoke(uint32_t descriptor, RemoteArg* args);
/* Constant description of the module's interface. */
WDN_API extern const RemoteInterface adsp_denoise_slim;

#ifdef __cplusplus
}
#endif

#endif /* WDN_H */
