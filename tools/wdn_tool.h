/* The wdn tool's core as a C library (libwdn_tool.so): the noise estimate, the automatic
 * thresholds, the shifted passes and the raw layouts, exactly as the wdn command runs them. The
 * command and the Python view (python/wdn.py) both call these functions, so a frame gets the same
 * bytes from either.
 *
 * The library does not link the denoiser: wdn_tool_denoise calls the entry point it is given
 * (camera_denoising_manager of liborvix_wavelet_lib.so, or of the static archive the command
 * links), so one build of it serves any copy of the denoiser.
 *
 * Planes are 8-bit and tightly packed (row stride = width). Every function that can fail returns
 * a WdnToolResult; wdn_tool_error_text names a code and wdn_tool_last_message gives the last
 * failure of the calling thread as one line with its numbers. */
#ifndef WDN_TOOLS_WDN_TOOL_H
#define WDN_TOOLS_WDN_TOOL_H

#include <stddef.h>
#include <stdint.h>

#include "wdn.h"

#ifdef __cplusplus
extern "C" {
#endif

#define WDN_TOOL_API __attribute__((visibility("default")))

#define WDN_TOOL_MAX_PASSES 8

typedef enum WdnToolResult {
    WDN_TOOL_OK = 0,
    WDN_TOOL_NULL_ARGUMENT = 1,     /* a pointer the call needs is null */
    WDN_TOOL_BAD_FRAME = 2,         /* zero or odd size, unknown subsampling or plane format */
    WDN_TOOL_FRAME_TOO_SMALL = 3,   /* a plane narrower or shorter than WDN_MIN_SEGMENT_SIZE */
    WDN_TOOL_BAD_PASSES = 4,        /* passes outside 1..WDN_TOOL_MAX_PASSES */
    WDN_TOOL_BAD_COMPLEXITY = 5,    /* a complexity other than 0 (half) or 1 (full) */
    WDN_TOOL_BAD_SETTING = 6,       /* odd overlap or segment height, strength or noise level out of range */
    WDN_TOOL_TOO_MANY_SEGMENTS = 7, /* the segment height gives more than 10 segments */
    WDN_TOOL_OVERLAP_TOO_LARGE = 8, /* overlap larger than the segment height */
    WDN_TOOL_BAD_THRESHOLD = 9,     /* a threshold negative or not finite, a tuning value above WDN_MAX_THRESHOLD_Q20 */
    WDN_TOOL_REFUSED = 10,          /* camera_denoising_manager refused the request */
    WDN_TOOL_OUT_OF_MEMORY = 11,
    WDN_TOOL_BAD_TUNING = 12,     /* a tuning file that does not parse */
    WDN_TOOL_UNKNOWN_LAYOUT = 13, /* a raw layout name the tool does not know */
    WDN_TOOL_BAD_SIZE = 14        /* a byte count that does not match the frame */
} WdnToolResult;

/* A frame as the library takes it. planeFormat 0: `chroma` holds interleaved (Cr, Cb) pairs and
 * `cb` is unused; planeFormat 1: `chroma` is the Cr plane and `cb` the Cb plane. */
typedef struct WdnToolFrame {
    uint32_t width;
    uint32_t height;
    uint32_t subsampling; /* 0: both axes halved, 1: rows halved, 2: columns halved */
    uint32_t planeFormat;
    uint8_t* luma;
    uint8_t* chroma;
    uint8_t* cb;
} WdnToolFrame;

/* The plane kinds, in the order of every three-entry array below. */
enum { WDN_TOOL_LUMA = 0, WDN_TOOL_CB = 1, WDN_TOOL_CR = 2 };

/* Thresholds of one plane in coefficient units (the library's Q20 words / 2^20), finest level
 * first. clean: the plane is left as it is (no measurable noise, or a given level below the
 * rule's floor). */
typedef struct WdnToolThresholds {
    double sigma; /* the noise level the rules ran at */
    int32_t clean;
    double band[4];     /* horizontal and vertical bands of each level */
    double diagonal[4]; /* diagonal band of each level */
    double rms;         /* the noise's RMS in sample values, estimated or given */
    double spread;      /* the reading's spread (1 for white noise) */
} WdnToolThresholds;

/* Fixed thresholds for some of the six sets, as a tuning file gives them: a set whose flag is
 * set replaces the automatic one, used as given (neither scaled nor limited by the passes); a
 * plane whose keep flag is set is left as it is. */
typedef struct WdnToolTuning {
    int32_t band[3];
    int32_t diagonal[3];
    double bandValues[3][4];
    double diagonalValues[3][4];
    int32_t keep[3];
} WdnToolTuning;

#define WDN_TOOL_PLANES_LUMA 1u
#define WDN_TOOL_PLANES_CHROMA 2u

/* How a frame is denoised; wdn_tool_default_settings gives the wdn command's defaults. */
typedef struct WdnToolSettings {
    uint32_t passes;         /* shifted passes averaged, 1..WDN_TOOL_MAX_PASSES (1: one call) */
    uint32_t lumaComplexity; /* 1 full resolution, 0 the half-resolution pipeline */
    uint32_t chromaComplexity;
    uint32_t segmentHeight;      /* own rows per segment, even; 0: 512 raised until at most 10 segments */
    uint32_t overlap;            /* even, at most the segment height */
    uint32_t planes;             /* WDN_TOOL_PLANES_LUMA | WDN_TOOL_PLANES_CHROMA: what is denoised */
    double strengthScale;        /* factor on the automatic thresholds, 0..10 */
    double noiseLevel[2];        /* luma, chroma noise level in sample values (0..100) in place of the
                                    estimate; negative: estimated per plane */
    const WdnToolTuning* tuning; /* fixed sets, or NULL */
} WdnToolSettings;

/* What the library is called with for one frame: the two parameter blocks and which planes are
 * denoised (a plane left out is not handed to the library: luma through processFlags 1, a chroma
 * component by putting it back). */
typedef struct WdnToolRequestWords {
    DenoiseParams lumaParams;
    DenoiseParams chromaParams;
    int32_t denoised[3];
} WdnToolRequestWords;

typedef int (*WdnToolEntryPoint)(DenoiseRequest* request);

/* Buffers and helper threads kept between calls (shifted copies of frames of one geometry); a
 * NULL workspace makes every call allocate its own. Not for two threads at once. */
typedef struct WdnToolWorkspace WdnToolWorkspace;

WDN_TOOL_API const char* wdn_tool_version(void);
WDN_TOOL_API const char* wdn_tool_error_text(int result);
/* The last failure of the calling thread, one line with the numbers involved ("" when none). */
WDN_TOOL_API const char* wdn_tool_last_message(void);

WDN_TOOL_API void wdn_tool_default_settings(WdnToolSettings* settings);

/* The frame and settings as wdn_tool_denoise would check them, without denoising. */
WDN_TOOL_API int wdn_tool_check(const WdnToolFrame* frame, const WdnToolSettings* settings);

/* The thresholds of the three planes: automatic (estimate or given level, scaled for the passes,
 * the complexity and strengthScale), with the tuning's sets in place of automatic ones. */
WDN_TOOL_API int wdn_tool_thresholds(const WdnToolFrame* frame, const WdnToolSettings* settings,
                                     WdnToolThresholds out[3]);

/* The Q20 words the library gets for these thresholds (values above WDN_MAX_THRESHOLD_Q20 are
 * limited to it, as the library would). */
WDN_TOOL_API int wdn_tool_request_words(const WdnToolThresholds thresholds[3], const WdnToolSettings* settings,
                                        WdnToolRequestWords* out);

/* Denoises the frame in place: `thresholds` (NULL: wdn_tool_thresholds) through `entry`, once or
 * in shifted passes. On failure the frame is unchanged. */
WDN_TOOL_API int wdn_tool_denoise(WdnToolFrame* frame, const WdnToolSettings* settings,
                                  const WdnToolThresholds thresholds[3], WdnToolEntryPoint entry,
                                  WdnToolWorkspace* workspace);

WDN_TOOL_API WdnToolWorkspace* wdn_tool_workspace_create(void);
WDN_TOOL_API void wdn_tool_workspace_destroy(WdnToolWorkspace* workspace);

/* Noise RMS of a plane in sample values (the estimate behind the automatic thresholds; luma 1 for
 * a luma plane, 0 for chroma), and the median-based fallback it uses on planes without enough
 * flat tiles. */
WDN_TOOL_API double wdn_tool_noise_sigma(const uint8_t* plane, uint32_t width, uint32_t height, int luma);
WDN_TOOL_API double wdn_tool_median_noise_sigma(const uint8_t* plane, uint32_t width, uint32_t height);
/* Mean squares of the detail bands of the pipeline's four levels (hv: horizontal and vertical
 * joined), and the risk-minimising thresholds of those bands at noise level sigma. */
WDN_TOOL_API int wdn_tool_band_energy(const uint8_t* plane, uint32_t width, uint32_t height, double hv[4],
                                      double diagonal[4]);
WDN_TOOL_API int wdn_tool_sure_thresholds(const uint8_t* plane, uint32_t width, uint32_t height, double sigma,
                                          double hv[4], double diagonal[4]);

/* The segment height used for `rows` rows (requested, or 512 raised in steps of 16). */
WDN_TOOL_API uint32_t wdn_tool_segment_height_for(uint32_t rows, uint32_t requested);
/* The (dx, dy) shifts of n passes, first (0,0); returns n, or 0 for a count outside 1..8. */
WDN_TOOL_API uint32_t wdn_tool_shifts(uint32_t passes, uint32_t dx[WDN_TOOL_MAX_PASSES],
                                      uint32_t dy[WDN_TOOL_MAX_PASSES]);

/* Raw layouts (nv21, i420, ...): their count, each by index or name, and the conversion of one
 * raw frame to and from a frame of plane format 1 whose planes the caller provides. */
typedef struct WdnToolLayout {
    const char* name;
    uint32_t subsampling;
    const char* description;
} WdnToolLayout;
WDN_TOOL_API uint32_t wdn_tool_layout_count(void);
WDN_TOOL_API int wdn_tool_layout(uint32_t index, WdnToolLayout* out);
WDN_TOOL_API int wdn_tool_find_layout(const char* name, WdnToolLayout* out);
WDN_TOOL_API uint64_t wdn_tool_raw_frame_bytes(uint32_t width, uint32_t height, uint32_t subsampling);
WDN_TOOL_API int wdn_tool_unpack_raw(const uint8_t* bytes, uint64_t size, const char* layout, WdnToolFrame* frame);
WDN_TOOL_API int wdn_tool_pack_raw(const WdnToolFrame* frame, const char* layout, uint8_t* bytes, uint64_t size);

/* A tuning file's text to fixed sets; on failure the message says "line N: why". */
WDN_TOOL_API int wdn_tool_parse_tuning(const char* text, size_t length, WdnToolTuning* out);

#ifdef __cplusplus
}
#endif

#endif
