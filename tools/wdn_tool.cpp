// The C face of the tool's core: checks the caller's records, then runs the same C++ functions the
// command is built from. Nothing here throws past the boundary.
#include "tools/wdn_tool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "tools/denoise_call.h"
#include "tools/frame.h"
#include "tools/noise.h"
#include "tools/options.h"
#include "tools/passes.h"
#include "tools/tuning.h"

#ifndef WDN_VERSION
#error "WDN_VERSION comes from the project's version in CMakeLists.txt"
#endif

// Offers the tool's noise estimation, threshold rules, denoising, raw layouts and tuning parser as
// C functions with result codes. A denoise call checks the frame and settings, takes the caller's
// thresholds or computes them, turns them into Q20 request words, and calls the library on the
// caller's planes or, for several passes, on a copy. Most functions run inside guarded, which
// clears a message kept per thread and stops exceptions; failed stores that message for
// wdn_tool_last_message. The workspace carries pass buffers from one call to the next, so that
// repeated calls can reuse them.
struct WdnToolWorkspace {
    wdn_tool::PassBuffers buffers;
};

namespace {

using namespace wdn_tool;

// Each thread has its own message, so a failure on one thread does not overwrite the text another
// is about to read.
thread_local std::string lastMessage;

// Returns the code it was given, so that a check can store its message and leave in one statement.
int failed(int code, const std::string& message) {
    lastMessage = message;
    return code;
}

std::string size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Runs `body`, turning an allocation failure (or anything else thrown) into a result code.
template <typename F>
int guarded(F&& body) {
    try {
        // Clearing first means that a message found after a call was set during that call, not
        // left over from an earlier one.
        lastMessage.clear();
        return body();
    } catch (const std::bad_alloc&) {
        return failed(WDN_TOOL_OUT_OF_MEMORY, "out of memory");
    } catch (...) {
        // This shares its code with the allocation failure above; only the message tells the two
        // apart.
        return failed(WDN_TOOL_OUT_OF_MEMORY, "unexpected failure inside the tool's core");
    }
}

// forLibrary: the frame goes to the library as it is (planes at least the minimum; the library
// says what else it takes); otherwise it is only measured (the command pads small frames first).
int check_geometry(const WdnToolFrame* f, bool forLibrary = true) {
    // The order matters: the pointer is tested before its fields are read, and subsampling and
    // size are settled before the chroma size is worked out from them.
    if (!f) return failed(WDN_TOOL_NULL_ARGUMENT, "no frame");
    if (f->subsampling > 2)
        return failed(WDN_TOOL_BAD_FRAME, "subsampling " + std::to_string(f->subsampling) + " is not 0, 1 or 2");
    if (f->planeFormat > 1)
        return failed(WDN_TOOL_BAD_FRAME, "plane format " + std::to_string(f->planeFormat) + " is not 0 or 1");
    if (!f->width || !f->height)
        return failed(WDN_TOOL_BAD_FRAME, size_text(f->width, f->height) + ": frames need a non-zero width and height");
    // The cb pointer counts only for separate planes; with interleaved chroma it may be null.
    if (!f->luma || !f->chroma || (f->planeFormat == 1 && !f->cb))
        return failed(WDN_TOOL_NULL_ARGUMENT, "a plane of the frame is null");
    uint32_t cw = chroma_width(f->width, f->subsampling), ch = chroma_height(f->height, f->subsampling);
    // The smallest side of luma and chroma decides, because subsampled chroma reaches the minimum
    // before luma does.
    uint32_t least = std::min(std::min(f->width, f->height), std::min(cw, ch));
    if (!forLibrary && least == 0) return failed(WDN_TOOL_BAD_FRAME, size_text(f->width, f->height) + ": a plane is empty");
    if (forLibrary && least < WDN_MIN_SEGMENT_SIZE)
        return failed(WDN_TOOL_FRAME_TOO_SMALL, size_text(f->width, f->height) +
                                                    " is too small: every plane needs at least " +
                                                    std::to_string(WDN_MIN_SEGMENT_SIZE) + " columns and rows");
    return WDN_TOOL_OK;
}

int check_settings(const WdnToolSettings* s) {
    if (!s) return failed(WDN_TOOL_NULL_ARGUMENT, "no settings");
    if (s->passes < 1 || s->passes > kMaxPasses)
        return failed(WDN_TOOL_BAD_PASSES, std::to_string(s->passes) + " passes: 1.." + std::to_string(kMaxPasses));
    if (s->lumaComplexity > 1 || s->chromaComplexity > 1)
        return failed(WDN_TOOL_BAD_COMPLEXITY,
                      "complexity " + std::to_string(s->lumaComplexity > 1 ? s->lumaComplexity : s->chromaComplexity) +
                          " is not 0 (half) or 1 (full)");
    if (s->segmentHeight % 2)
        return failed(WDN_TOOL_BAD_SETTING, "segment height " + std::to_string(s->segmentHeight) + " is odd");
    if (s->overlap % 2) return failed(WDN_TOOL_BAD_SETTING, "overlap " + std::to_string(s->overlap) + " is odd");
    // Written as a negated range so that NaN, which fails both comparisons, is refused too.
    if (!(s->strengthScale >= 0 && s->strengthScale <= 10))
        return failed(WDN_TOOL_BAD_SETTING,
                      "strength factor " + std::to_string(s->strengthScale) + " is not within 0..10");
    // A negative level is accepted and means that the noise is to be estimated; 0 is a real level.
    // NaN passes neither test and is refused.
    for (double level : s->noiseLevel)
        if (!(level < 0) && !(level <= 100))
            return failed(WDN_TOOL_BAD_SETTING, "noise level " + std::to_string(level) + " is not within 0..100");
    // The value is a mask of two bits, so 1, 2 and 3 are the only ones accepted; 0 would select
    // nothing.
    if (s->planes == 0 || s->planes > (WDN_TOOL_PLANES_LUMA | WDN_TOOL_PLANES_CHROMA))
        return failed(WDN_TOOL_BAD_SETTING,
                      "planes " + std::to_string(s->planes) + " is not 1 (luma), 2 (chroma) or 3");
    // The library's limit is a Q20 word; dividing by 2^20 puts it in the unit of the tuning
    // values.
    const double most = WDN_MAX_THRESHOLD_Q20 / 1048576.0;
    static const char* const names[3] = {"luma", "cb", "cr"};
    if (s->tuning)
        for (int k = 0; k < 3; k++)
            for (int l = 0; l < 4; l++)
                for (int diagonal = 0; diagonal < 2; diagonal++) {
                    // Only sets marked as given are checked, so the values of the others may hold
                    // anything. A tuning filled in by the caller has not been through
                    // parse_tuning, hence the check here.
                    bool given = diagonal ? s->tuning->diagonal[k] : s->tuning->band[k];
                    double v = diagonal ? s->tuning->diagonalValues[k][l] : s->tuning->bandValues[k][l];
                    if (given && !(v >= 0 && v <= most)) {
                        char text[160];
                        std::snprintf(text, sizeof text, "%s.%s threshold %g of level %d is out of range 0..%.6f",
                                      names[k], diagonal ? "diagonal" : "band", v, l, most);
                        return failed(WDN_TOOL_BAD_THRESHOLD, text);
                    }
                }
    return WDN_TOOL_OK;
}

// The rows the library sees: the frame, or a shifted copy kShiftPad rows taller.
uint32_t request_rows(const WdnToolFrame* f, const WdnToolSettings* s) {
    return f->height + (s->passes > 1 ? kShiftPad : 0);
}

// The frame and the settings are checked first because the segment count is worked out from both.
int check_request(const WdnToolFrame* f, const WdnToolSettings* s) {
    if (int r = check_geometry(f)) return r;
    if (int r = check_settings(s)) return r;
    const uint32_t rows = request_rows(f, s);
    // A requested height of 0 gives an automatic one: for 5200 rows, 512 would need 11 segments,
    // so it grows by 16 to 528, which needs 10.
    const uint32_t n = segment_height_for(rows, s->segmentHeight);
    const uint64_t segments = (uint64_t(rows) + n - 1) / n;
    // The automatic height is raised until it fits, so this refuses heights set by the caller: 256
    // for 3000 rows gives 12 segments.
    if (segments > 10)
        return failed(WDN_TOOL_TOO_MANY_SEGMENTS, "segment height " + std::to_string(n) + " gives " +
                                                      std::to_string(segments) + " segments for " +
                                                      std::to_string(rows) + " rows; the library takes at most 10");
    // Compared with the height in use, not the one in the settings, which may be 0 for automatic.
    if (s->overlap > n)
        return failed(WDN_TOOL_OVERLAP_TOO_LARGE, "overlap " + std::to_string(s->overlap) +
                                                      " is larger than the segment height " + std::to_string(n));
    return WDN_TOOL_OK;
}

// Copies field by field between the C record and the C++ type; clean becomes 0 or 1 here, and
// from_c reads any non-zero value as true.
WdnToolThresholds to_c(const PlaneThresholds& t) {
    WdnToolThresholds out{};
    out.sigma = t.sigma;
    out.rms = t.rms;
    out.spread = t.spread;
    out.clean = t.clean ? 1 : 0;
    for (int k = 0; k < 4; k++) {
        out.band[k] = t.band[k];
        out.diagonal[k] = t.diagonal[k];
    }
    return out;
}

PlaneThresholds from_c(const WdnToolThresholds& t) {
    PlaneThresholds out;
    out.sigma = t.sigma;
    out.rms = t.rms;
    out.spread = t.spread;
    out.clean = t.clean != 0;
    for (int k = 0; k < 4; k++) {
        out.band[k] = t.band[k];
        out.diagonal[k] = t.diagonal[k];
    }
    return out;
}

// One component of the frame as its own plane.
std::vector<uint8_t> component(const WdnToolFrame* f, int kind) {
    const size_t n = size_t(chroma_width(f->width, f->subsampling)) * chroma_height(f->height, f->subsampling);
    // Interleaved chroma stores Cr first and Cb second in each pair, so Cb starts one byte in and
    // every second byte belongs to it: its sample 1 is byte 3. With separate planes the chroma
    // pointer is Cr.
    const uint8_t* from = f->planeFormat == 1 ? (kind == kCb ? f->cb : f->chroma) : f->chroma + (kind == kCb ? 1 : 0);
    const size_t step = f->planeFormat == 1 ? 1 : 2;
    std::vector<uint8_t> p(n);
    for (size_t i = 0; i < n; i++) p[i] = from[i * step];
    return p;
}

// Automatic thresholds of one plane: the estimate or the given level, scaled for the passes, then
// for the pipeline and the strength; the tuning's sets replace them where given.
// A chroma component as a plane: separate planes where they are, interleaved ones from a copy.
const uint8_t* chroma_plane(const WdnToolFrame* f, int kind, std::vector<uint8_t>& copy) {
    // Separate planes are returned in place and copy stays unused. Otherwise the pointer leads
    // into copy, so the caller must keep that vector alive and unchanged while it reads the plane.
    if (f->planeFormat == 1) return kind == kCb ? f->cb : f->chroma;
    copy = component(f, kind);
    return copy.data();
}

// Thresholds of one plane: automatic (the estimate or the given level, scaled for the passes,
// then for the pipeline and the strength), with the tuning's sets in their place where given.
// spreadLimit: for luma, luma_spread_limit of the chroma planes' readings.
PlaneThresholds plane_thresholds(const WdnToolFrame* f, const WdnToolSettings* s, int kind, double spreadLimit) {
    PlaneThresholds t;
    const WdnToolTuning* tuning = s->tuning;
    const bool keep = tuning && tuning->keep[kind];
    const bool bandGiven = tuning && tuning->band[kind], diagonalGiven = tuning && tuning->diagonal[kind];
    // The automatic rule is skipped only when nothing of it would be used: the plane is kept, or
    // both its sets are given. One given set still needs the rule for the other.
    const bool needAuto = !keep && !(bandGiven && diagonalGiven);
    const uint32_t cw = chroma_width(f->width, f->subsampling), ch = chroma_height(f->height, f->subsampling);
    std::vector<uint8_t> copy;
    if (needAuto) {
        // There are two levels for three planes: index 0 is for luma, index 1 is shared by cb and
        // cr.
        double given = s->noiseLevel[kind == kLuma ? 0 : 1];
        if (kind == kLuma) {
            t = given >= 0 ? luma_thresholds_at(f->luma, f->width, f->height, given, spreadLimit)
                           : auto_luma_thresholds(f->luma, f->width, f->height, spreadLimit);
        } else {
            const uint8_t* p = chroma_plane(f, kind, copy);
            t = given >= 0 ? chroma_thresholds_at(p, cw, ch, given) : auto_chroma_thresholds(p, cw, ch);
        }
        uint32_t complexity = kind == kLuma ? s->lumaComplexity : s->chromaComplexity;
        // The scaling happens before the tuning's sets are put in, so fixed thresholds are used as
        // written, untouched by passes, strength or complexity.
        scale_for_passes(t, kind == kLuma, s->passes);
        // The half-resolution pipeline starts from 2x2 means, half the scale of the Haar low band.
        double scale = s->strengthScale * (complexity == 1 ? 1.0 : 0.5);
        // A strength of 1.6 at half complexity multiplies by 0.8, at full complexity by 1.6.
        for (int k = 0; k < 4; k++) {
            t.band[k] *= scale;
            t.diagonal[k] *= scale;
        }
    }
    // Fixed or kept chroma planes still read their spread, which sets the luma plane's limit.
    if (!needAuto && kind != kLuma) t.spread = read_noise(chroma_plane(f, kind, copy), cw, ch, false).spread;
    // Marking a kept plane as clean is what keeps it out of the denoised flags in fill_words.
    if (keep) {
        t.clean = true;
        return t;
    }
    // A given set must take effect even if the estimate called the plane clean, otherwise
    // fill_words would leave the plane out.
    if (bandGiven || diagonalGiven) t.clean = false;
    for (int k = 0; k < 4; k++) {
        if (bandGiven) t.band[k] = tuning->bandValues[kind][k];
        if (diagonalGiven) t.diagonal[k] = tuning->diagonalValues[kind][k];
    }
    return t;
}

// The three planes' thresholds, chroma first: the luma rule takes its spread limit from them.
void frame_thresholds(const WdnToolFrame* f, const WdnToolSettings* s, WdnToolThresholds out[3]) {
    // The 0 is only a placeholder, since the limit is read for luma alone. Both chroma planes are
    // measured even if the settings select luma only, because the luma limit depends on their
    // spreads.
    PlaneThresholds cb = plane_thresholds(f, s, kCb, 0), cr = plane_thresholds(f, s, kCr, 0);
    out[kLuma] = to_c(plane_thresholds(f, s, kLuma, luma_spread_limit(cb.spread, cr.spread)));
    out[kCb] = to_c(cb);
    out[kCr] = to_c(cr);
}

// Guards against thresholds handed in by the caller: the negated comparison catches negative
// values and NaN, isfinite catches infinity.
int check_thresholds(const WdnToolThresholds t[3]) {
    for (int p = 0; p < 3; p++)
        for (int k = 0; k < 4; k++)
            if (!(t[p].band[k] >= 0) || !(t[p].diagonal[k] >= 0) || !std::isfinite(t[p].band[k]) ||
                !std::isfinite(t[p].diagonal[k]))
                return failed(WDN_TOOL_BAD_THRESHOLD, "a threshold is negative or not a number");
    return WDN_TOOL_OK;
}

void fill_words(const WdnToolThresholds t[3], const WdnToolSettings* s, WdnToolRequestWords* out) {
    *out = WdnToolRequestWords{};
    // All three sets are filled whatever the flags below say, so the words of a plane that is not
    // denoised are still there to be read or exported.
    fill_set(out->lumaParams.luma, from_c(t[kLuma]));
    fill_set(out->chromaParams.cb, from_c(t[kCb]));
    fill_set(out->chromaParams.cr, from_c(t[kCr]));
    const bool luma = s->planes & WDN_TOOL_PLANES_LUMA, chroma = s->planes & WDN_TOOL_PLANES_CHROMA;
    // A plane is denoised only when the settings select its group and its thresholds are not
    // marked clean; either one alone is enough to leave it out.
    out->denoised[kLuma] = luma && !t[kLuma].clean;
    out->denoised[kCb] = chroma && !t[kCb].clean;
    out->denoised[kCr] = chroma && !t[kCr].clean;
}

Frame frame_copy(const WdnToolFrame* f) {
    Frame out;
    out.width = f->width;
    out.height = f->height;
    out.subsampling = f->subsampling;
    out.planeFormat = f->planeFormat;
    // Widened to size_t before multiplying, so the sample count of a large frame does not wrap at
    // 32 bits.
    const size_t c = size_t(chroma_width(f->width, f->subsampling)) * chroma_height(f->height, f->subsampling);
    out.y.assign(f->luma, f->luma + size_t(f->width) * f->height);
    if (f->planeFormat == 1) {
        out.chroma.assign(f->chroma, f->chroma + c);
        out.cb.assign(f->cb, f->cb + c);
    } else {
        // Interleaved chroma holds two bytes per sample position, and out.cb stays empty.
        out.chroma.assign(f->chroma, f->chroma + 2 * c);
    }
    return out;
}

// The byte counts come from the copy's own vectors, so the copy must still have the size and plane
// format that frame_copy took from this same frame.
void copy_back(const Frame& from, WdnToolFrame* f) {
    std::memcpy(f->luma, from.y.data(), from.y.size());
    std::memcpy(f->chroma, from.chroma.data(), from.chroma.size());
    if (f->planeFormat == 1) std::memcpy(f->cb, from.cb.data(), from.cb.size());
}

}  // namespace

extern "C" {

const char* wdn_tool_version(void) { return WDN_VERSION; }

// Gives a fixed text for a code and depends on no earlier call; wdn_tool_last_message has the
// details with the actual numbers.
const char* wdn_tool_error_text(int result) {
    switch (result) {
        case WDN_TOOL_OK:
            return "no error";
        case WDN_TOOL_NULL_ARGUMENT:
            return "a required pointer is null";
        case WDN_TOOL_BAD_FRAME:
            return "the frame's size, subsampling or plane format is not one the library takes";
        case WDN_TOOL_FRAME_TOO_SMALL:
            return "a plane of the frame is smaller than the library's least segment";
        case WDN_TOOL_BAD_PASSES:
            return "the number of passes is not 1..8";
        case WDN_TOOL_BAD_COMPLEXITY:
            return "a complexity is not 0 (half) or 1 (full)";
        case WDN_TOOL_BAD_SETTING:
            return "a setting is out of its range";
        case WDN_TOOL_TOO_MANY_SEGMENTS:
            return "the segment height gives more than 10 segments";
        case WDN_TOOL_OVERLAP_TOO_LARGE:
            return "the overlap is larger than the segment height";
        case WDN_TOOL_BAD_THRESHOLD:
            return "a threshold is out of range";
        case WDN_TOOL_REFUSED:
            return "the library refused the frame";
        case WDN_TOOL_OUT_OF_MEMORY:
            return "out of memory";
        case WDN_TOOL_BAD_TUNING:
            return "the tuning text does not parse";
        case WDN_TOOL_UNKNOWN_LAYOUT:
            return "unknown raw layout";
        case WDN_TOOL_BAD_SIZE:
            return "the byte count does not match the frame";
    }
    return "unknown result code";
}

// The pointer leads into this thread's string and may stop being valid at the next call on the
// thread that clears or sets the message, so copy the text to keep it.
const char* wdn_tool_last_message(void) { return lastMessage.c_str(); }

// Callers should start from these values and change what they need: a zeroed record has 0 passes
// and no planes, which check_settings refuses.
void wdn_tool_default_settings(WdnToolSettings* s) {
    if (!s) return;
    *s = WdnToolSettings{};
    s->passes = 1;
    s->lumaComplexity = 1;
    s->chromaComplexity = 1;
    s->segmentHeight = 0;
    s->overlap = 32;
    s->planes = WDN_TOOL_PLANES_LUMA | WDN_TOOL_PLANES_CHROMA;
    s->strengthScale = 1.0;
    // Negative levels ask for an estimate from the frame.
    s->noiseLevel[0] = s->noiseLevel[1] = -1;
    s->tuning = nullptr;
}

// Runs the checks wdn_tool_denoise makes on the frame and settings without touching a pixel.
int wdn_tool_check(const WdnToolFrame* frame, const WdnToolSettings* settings) {
    return guarded([&] { return check_request(frame, settings); });
}

int wdn_tool_thresholds(const WdnToolFrame* frame, const WdnToolSettings* settings, WdnToolThresholds out[3]) {
    return guarded([&] {
        // Measuring does not call the library, so frames below its minimum are accepted as long as
        // no plane is empty.
        if (int r = check_geometry(frame, false)) return r;
        if (int r = check_settings(settings)) return r;
        if (!out) return failed(WDN_TOOL_NULL_ARGUMENT, "no place for the thresholds");
        frame_thresholds(frame, settings, out);
        return int(WDN_TOOL_OK);
    });
}

// Needs no frame: the settings supply only the plane selection, though all of them must be valid.
// These are the same steps wdn_tool_denoise takes, so equal thresholds and settings give equal
// words.
int wdn_tool_request_words(const WdnToolThresholds thresholds[3], const WdnToolSettings* settings,
                           WdnToolRequestWords* out) {
    return guarded([&] {
        if (!thresholds || !out) return failed(WDN_TOOL_NULL_ARGUMENT, "no thresholds or no place for the words");
        if (int r = check_settings(settings)) return r;
        if (int r = check_thresholds(thresholds)) return r;
        fill_words(thresholds, settings, out);
        return int(WDN_TOOL_OK);
    });
}

int wdn_tool_denoise(WdnToolFrame* frame, const WdnToolSettings* settings, const WdnToolThresholds thresholds[3],
                     WdnToolEntryPoint entry, WdnToolWorkspace* workspace) {
    return guarded([&] {
        if (!entry) return failed(WDN_TOOL_NULL_ARGUMENT, "no entry point");
        if (int r = check_request(frame, settings)) return r;
        WdnToolThresholds t[3];
        // The caller's thresholds replace the whole automatic step, so the tuning, noise levels
        // and strength in the settings have no effect on them.
        if (thresholds) {
            for (int k = 0; k < 3; k++) t[k] = thresholds[k];
            if (int r = check_thresholds(t)) return r;
        } else {
            frame_thresholds(frame, settings, t);
        }
        WdnToolRequestWords words;
        fill_words(t, settings, &words);

        FrameSettings s;
        // Uses the same row count as check_request, so the height chosen here is the one whose
        // segment count was checked.
        s.segmentHeight = segment_height_for(request_rows(frame, settings), settings->segmentHeight);
        s.overlap = settings->overlap;
        s.lumaComplexity = settings->lumaComplexity;
        s.chromaComplexity = settings->chromaComplexity;
        s.denoiseLuma = words.denoised[kLuma];
        s.denoiseCb = words.denoised[kCb];
        s.denoiseCr = words.denoised[kCr];
        s.lumaParams = words.lumaParams;
        s.chromaParams = words.chromaParams;

        // Put together before the call because both paths below report a refusal with the same
        // text.
        const std::string refused = "the library refused the frame (" + size_text(frame->width, frame->height) +
                                    ", segment height " + std::to_string(s.segmentHeight) + ", overlap " +
                                    std::to_string(s.overlap) + ")";
        if (settings->passes == 1) {
            // The plain call works on the caller's planes themselves.
            if (!denoise_planes(entry, frame->width, frame->height, frame->subsampling, frame->planeFormat, frame->luma,
                                frame->chroma, frame->cb, s))
                return failed(WDN_TOOL_REFUSED, refused);
            return int(WDN_TOOL_OK);
        }
        // Several passes work on a copy, so a refusal part of the way through leaves the caller's
        // planes as they were.
        Frame work = frame_copy(frame);
        PassBuffers local;
        // Binds the entry point so that denoise_shifted can run each pass without knowing about
        // it.
        FrameDenoiser call = [entry](Frame& f, const FrameSettings& fs) { return denoise_frame_via(entry, f, fs); };
        // Receives the height as requested, possibly 0, besides the resolved one in s. Without a
        // workspace the local buffers are used and freed on return. Nothing here locks a
        // workspace, so calls running at the same time need one each.
        if (!denoise_shifted(work, s, settings->segmentHeight, shifts_for_passes(settings->passes), call,
                             workspace ? &workspace->buffers : &local))
            return failed(WDN_TOOL_REFUSED, refused);
        // Reached only when denoise_shifted has succeeded.
        copy_back(work, frame);
        return int(WDN_TOOL_OK);
    });
}

// Returns null when there is no memory instead of throwing into C code; wdn_tool_denoise accepts a
// null workspace.
WdnToolWorkspace* wdn_tool_workspace_create(void) { return new (std::nothrow) WdnToolWorkspace; }

// Null is allowed, since deleting a null pointer does nothing.
void wdn_tool_workspace_destroy(WdnToolWorkspace* workspace) { delete workspace; }

// The result is the value itself, so failures share its range: 0 for a missing or empty plane, -1
// when the estimate threw. No message is set for either.
double wdn_tool_noise_sigma(const uint8_t* plane, uint32_t width, uint32_t height, int luma) {
    if (!plane || !width || !height) return 0;
    try {
        return estimate_noise_sigma(plane, width, height, luma != 0);
    } catch (...) {
        return -1;
    }
}

// Follows the same convention as wdn_tool_noise_sigma: 0 without a plane to measure, -1 after an
// exception.
double wdn_tool_median_noise_sigma(const uint8_t* plane, uint32_t width, uint32_t height) {
    if (!plane || !width || !height) return 0;
    try {
        return median_noise_sigma(plane, width, height);
    } catch (...) {
        return -1;
    }
}

int wdn_tool_band_energy(const uint8_t* plane, uint32_t width, uint32_t height, double hv[4], double diagonal[4]) {
    return guarded([&] {
        if (!plane || !hv || !diagonal) return failed(WDN_TOOL_NULL_ARGUMENT, "a plane or result array is null");
        // The result is complete before the caller's arrays are written, so an exception leaves
        // them unchanged.
        BandEnergy e = band_energy(plane, width, height);
        for (int k = 0; k < 4; k++) {
            hv[k] = e.hv[k];
            diagonal[k] = e.diagonal[k];
        }
        return int(WDN_TOOL_OK);
    });
}

int wdn_tool_sure_thresholds(const uint8_t* plane, uint32_t width, uint32_t height, double sigma, double hv[4],
                             double diagonal[4]) {
    return guarded([&] {
        if (!plane || !hv || !diagonal) return failed(WDN_TOOL_NULL_ARGUMENT, "a plane or result array is null");
        // The histograms depend on the plane alone; sigma enters only when thresholds are chosen
        // from them.
        SureThresholds t = sure_thresholds(band_histograms(plane, width, height), sigma);
        for (int k = 0; k < 4; k++) {
            hv[k] = t.hv[k];
            diagonal[k] = t.diagonal[k];
        }
        return int(WDN_TOOL_OK);
    });
}

// For a frame denoised in several passes, rows must include the kShiftPad rows that request_rows
// adds, or the answer can differ from the height used.
uint32_t wdn_tool_segment_height_for(uint32_t rows, uint32_t requested) { return segment_height_for(rows, requested); }

// Returns the number of entries written, or 0 for a pass count out of range or a null array.
// Entries past that number keep their old contents.
uint32_t wdn_tool_shifts(uint32_t passes, uint32_t dx[WDN_TOOL_MAX_PASSES], uint32_t dy[WDN_TOOL_MAX_PASSES]) {
    if (passes < 1 || passes > kMaxPasses || !dx || !dy) return 0;
    std::vector<Shift> shifts = shifts_for_passes(passes);
    for (size_t i = 0; i < shifts.size(); i++) {
        dx[i] = shifts[i].dx;
        dy[i] = shifts[i].dy;
    }
    return uint32_t(shifts.size());
}

uint32_t wdn_tool_layout_count(void) { return uint32_t(layouts().size()); }

// Valid indexes run from 0 to wdn_tool_layout_count() - 1.
int wdn_tool_layout(uint32_t index, WdnToolLayout* out) {
    if (!out) return WDN_TOOL_NULL_ARGUMENT;
    if (index >= layouts().size()) return failed(WDN_TOOL_UNKNOWN_LAYOUT, "layout index " + std::to_string(index));
    const Layout& l = layouts()[index];
    *out = WdnToolLayout{l.name, l.subsampling, l.description};
    return WDN_TOOL_OK;
}

// Finds by name what wdn_tool_layout finds by index, and fills in the same record.
int wdn_tool_find_layout(const char* name, WdnToolLayout* out) {
    return guarded([&] {
        if (!name || !out) return failed(WDN_TOOL_NULL_ARGUMENT, "no layout name");
        const Layout* l = find_layout(name);
        if (!l) return failed(WDN_TOOL_UNKNOWN_LAYOUT, std::string("unknown raw layout '") + name + "'");
        *out = WdnToolLayout{l->name, l->subsampling, l->description};
        return int(WDN_TOOL_OK);
    });
}

// Gives the byte count that wdn_tool_unpack_raw and wdn_tool_pack_raw compare with their size
// argument.
uint64_t wdn_tool_raw_frame_bytes(uint32_t width, uint32_t height, uint32_t subsampling) {
    return raw_frame_bytes(width, height, subsampling);
}

int wdn_tool_unpack_raw(const uint8_t* bytes, uint64_t size, const char* layout, WdnToolFrame* frame) {
    return guarded([&] {
        // All three plane pointers are needed, since the result is written as separate planes
        // whatever the order of the raw bytes.
        if (!bytes || !layout || !frame || !frame->luma || !frame->chroma || !frame->cb)
            return failed(WDN_TOOL_NULL_ARGUMENT, "no bytes, layout or planes");
        const Layout* l = find_layout(layout);
        if (!l) return failed(WDN_TOOL_UNKNOWN_LAYOUT, std::string("unknown raw layout '") + layout + "'");
        if (frame->planeFormat != 1 || frame->subsampling != l->subsampling || frame->width % 2 || frame->height % 2)
            return failed(WDN_TOOL_BAD_FRAME,
                          std::string("the frame must be planar with the subsampling of ") + l->name);
        // The size must match exactly, not just be large enough, so the bytes of a different frame
        // size are refused before anything is read.
        if (size != raw_frame_bytes(frame->width, frame->height, l->subsampling))
            return failed(WDN_TOOL_BAD_SIZE, std::to_string(size) + " bytes is not one " +
                                                 size_text(frame->width, frame->height) + " " + l->name + " frame");
        Frame f = unpack_raw(bytes, frame->width, frame->height, *l);
        // Taking Cr and Cb out by name makes the order in which the layout stores them irrelevant
        // here; Cr then goes to the chroma pointer.
        std::vector<uint8_t> cr = f.cr_plane(), cb = f.cb_plane();
        std::memcpy(frame->luma, f.y.data(), f.y.size());
        std::memcpy(frame->chroma, cr.data(), cr.size());
        std::memcpy(frame->cb, cb.data(), cb.size());
        return int(WDN_TOOL_OK);
    });
}

int wdn_tool_pack_raw(const WdnToolFrame* frame, const char* layout, uint8_t* bytes, uint64_t size) {
    return guarded([&] {
        if (!bytes || !layout) return failed(WDN_TOOL_NULL_ARGUMENT, "no bytes or layout");
        // Too small for the library is no obstacle to packing. check_geometry tests this last, so
        // when it is the result, the pointers, size and formats have already passed.
        if (int r = check_geometry(frame); r && r != WDN_TOOL_FRAME_TOO_SMALL) return r;
        const Layout* l = find_layout(layout);
        if (!l) return failed(WDN_TOOL_UNKNOWN_LAYOUT, std::string("unknown raw layout '") + layout + "'");
        const uint64_t need = raw_frame_bytes(frame->width, frame->height, l->subsampling);
        // The caller's buffer must have exactly this size; it is written only after packing into a
        // vector has finished.
        if (size != need)
            return failed(WDN_TOOL_BAD_SIZE,
                          std::to_string(size) + " bytes given, " + std::to_string(need) + " needed");
        std::vector<uint8_t> out;
        pack_raw(frame_copy(frame), *l, out);
        std::memcpy(bytes, out.data(), out.size());
        return int(WDN_TOOL_OK);
    });
}

int wdn_tool_parse_tuning(const char* text, size_t length, WdnToolTuning* out) {
    return guarded([&] {
        if (!text || !out) return failed(WDN_TOOL_NULL_ARGUMENT, "no text or no place for the tuning");
        // Parsing into a fresh Tuning gives parse_tuning the empty start it needs and leaves the
        // caller's record unchanged if the text is refused.
        Tuning t;
        std::string error;
        // The length is passed along, so the text needs no terminating zero.
        if (!parse_tuning(std::string(text, length), t, error)) return failed(WDN_TOOL_BAD_TUNING, error);
        *out = WdnToolTuning{};
        for (int k = 0; k < 3; k++) {
            out->band[k] = t.band[k];
            out->diagonal[k] = t.diagonal[k];
            out->keep[k] = t.keep[k];
            for (int l = 0; l < 4; l++) {
                out->bandValues[k][l] = t.bandValues[k][l];
                out->diagonalValues[k][l] = t.diagonalValues[k][l];
            }
        }
        return int(WDN_TOOL_OK);
    });
}

}  // extern "C"
