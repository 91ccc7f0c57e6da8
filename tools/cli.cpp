// The wdn command: reads each input, denoises its frames through the library's entry point,
// writes the output atomically and reports.
#include "tools/cli.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "manager/cpu_select.h"
#include "manager/wdn.h"
#include "platform/standin/log_standin.h"
#include "tools/color.h"
#include "tools/compare.h"
#include "tools/denoise_call.h"
#include "tools/dsp_switch.h"
#include "tools/files.h"
#include "tools/frame.h"
#include "tools/image_files.h"
#include "tools/md5.h"
#include "tools/message.h"
#include "tools/auto_strength_table.h"
#include "tools/noise.h"
#include "tools/options.h"
#include "tools/passes.h"
#include "tools/tuning.h"

namespace wdn_tool {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock never steps back, so a change of the system time during a run cannot give a
// negative duration.
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The library's log for the duration of a run: shown live with -v, otherwise kept and shown only
// for a frame that fails.
class LibraryLog {
public:
    // The sink receives this object's address as its context, so the object must not move while
    // registered; that is why copying is deleted.
    LibraryLog(FILE* err, bool live) : err_(err), live_(live) { log_standin_set_sink(&LibraryLog::sink, this); }
    // Unregisters the sink so that a later library message cannot reach a destroyed object.
    ~LibraryLog() { log_standin_set_sink(nullptr, nullptr); }
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // Called before each frame, so a dump after a failure shows that frame's lines and not those
    // of earlier frames.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }
    // Prints nothing with live output, since the lines were then shown as they came and none were
    // kept.
    void dump() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& l : lines_) std::fprintf(err_, "  library: %s\n", l.c_str());
    }

private:
    // Static so that it can serve as a plain callback; the object comes back through context. The
    // lock keeps lines_ intact and each line whole if several threads log at once.
    static void sink(int, const char* tag, const char* message, void* context) {
        auto* self = static_cast<LibraryLog*>(context);
        std::string text = message;
        // Strips newlines from both ends, one per turn, because the prints add their own. Newlines
        // inside the message stay.
        while (!text.empty() && (text.back() == '\n' || text.front() == '\n'))
            text.erase(text.back() == '\n' ? text.size() - 1 : 0, 1);
        std::lock_guard<std::mutex> lock(self->mutex_);
        // At most 200 lines are kept for a frame, which bounds memory when the library logs
        // heavily; later ones are dropped.
        if (self->live_) std::fprintf(self->err_, "%s: %s\n", tag, text.c_str());
        else if (self->lines_.size() < 200) self->lines_.push_back(std::string(tag) + ": " + text);
    }
    FILE* err_;
    bool live_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// One input with its final output path. For a batch, run_wdn has already joined the output folder
// and the file name.
struct Job {
    std::string input;
    std::string output; // empty: nothing written
};

// Carries out jobs one after another. It holds references to the options, tuning and log, so these
// must outlive it, and a single Runner serves the whole batch so that passBuffers_ can be reused.
class Runner {
public:
    Runner(const Options& o, const Tuning& t, FILE* out, FILE* err, LibraryLog& log)
        : o_(o), tuning_(t), out_(out), err_(err), log_(log) {}

    // One input, read, denoised and written; false with one line on stderr. Running out of memory
    // fails that input alone.
    bool run(const Job& job) {
        try {
            return run_job(job);
        } catch (const std::bad_alloc&) {
            return fail(job.input + ": out of memory");
        }
    }

private:
    bool run_job(const Job& job);
    // Returns false so that callers can report and leave in one statement. printable escapes
    // control characters, which keeps a file name containing a newline on one line.
    bool fail(const std::string& message) {
        std::fprintf(err_, "wdn: %s\n", printable(message).c_str());
        return false;
    }
    bool resolve_formats(const Job& job, FileFormat& in, FileFormat& out);
    bool read_input(const std::string& path, const FileFormat& in, const FileFormat& out, std::vector<Frame>& frames,
                    uint32_t& shownW, uint32_t& shownH);
    PlaneThresholds thresholds_for(const Frame& f, int kind) const;
    bool denoise(const std::string& name, size_t index, Frame& frame, double& ms);

    const Options& o_;
    const Tuning& tuning_;
    FILE* out_;
    FILE* err_;
    LibraryLog& log_;
    PassBuffers passBuffers_; // shifted copies kept from frame to frame
};

// Settles both formats before any file is read. An explicit format wins over the file extension,
// and with no output file the output takes the input's format, which still matters for the digest.
bool Runner::resolve_formats(const Job& job, FileFormat& in, FileFormat& out) {
    if (!o_.inputFormat.empty()) {
        if (!parse_format(o_.inputFormat, in)) return fail("unknown format '" + o_.inputFormat + "' (see wdn --help)");
    } else if (!format_from_extension(job.input, in)) {
        return fail(job.input + ": unknown format; give -f FORMAT (see wdn --help)");
    }
    // A raw file says nothing about its own layout, so there is no default to fall back on here.
    if (in.kind == FileKind::Raw && !in.layout)
        return fail(job.input + ": raw input needs its layout: -f nv21 (or another layout, see wdn --help)");
    if (!o_.outputFormat.empty()) {
        if (!parse_format(o_.outputFormat, out)) return fail("unknown format '" + o_.outputFormat + "' (see wdn --help)");
    } else if (job.output.empty()) {
        out = in;
    } else if (!format_from_extension(job.output, out)) {
        return fail(job.output + ": unknown output format; give --of FORMAT (see wdn --help)");
    }
    // A raw output without a layout keeps that of a raw input, so raw to raw does not rearrange
    // samples; a picture input has none to keep and gets nv21.
    if (out.kind == FileKind::Raw && !out.layout) out.layout = in.kind == FileKind::Raw ? in.layout : find_layout("nv21");
    if (!format_supported(in.kind)) return fail(job.input + ": this build of wdn cannot read " + format_name(in));
    if (!format_supported(out.kind)) return fail("this build of wdn cannot write " + format_name(out));
    return true;
}

// Fills frames with at least one frame on success, which the callers rely on when they use
// frames[0]. A raw file may hold several frames, a picture gives one. shownW and shownH return the
// size to use when a picture is written.
bool Runner::read_input(const std::string& path, const FileFormat& in, const FileFormat& out,
                        std::vector<Frame>& frames, uint32_t& shownW, uint32_t& shownH) {
    std::string error;
    // Checked ahead of the readers so that every format reports a missing or unreadable file in
    // the same words, with the system's reason.
    if (access(path.c_str(), R_OK) != 0) return fail(path + ": cannot open: " + std::strerror(errno));
    if (in.kind == FileKind::Raw) {
        if (!o_.width) return fail(path + ": raw input needs its frame size: -s WxH");
        if (o_.width % 2 || o_.height % 2)
            return fail("-s " + std::to_string(o_.width) + "x" + std::to_string(o_.height) +
                        ": raw frames need an even width and height");
        std::vector<uint8_t> bytes;
        if (!read_whole_file(path, bytes, error)) return fail(error);
        uint64_t frameBytes = raw_frame_bytes(o_.width, o_.height, in.layout->subsampling);
        std::string geometry = std::to_string(o_.width) + "x" + std::to_string(o_.height) + " " + in.layout->name;
        // Needs its own test because 0 bytes is also a whole multiple of the frame size; without
        // it frames would stay empty and front() below would be invalid.
        if (bytes.empty()) return fail(path + ": empty file; a " + geometry + " frame is " + std::to_string(frameBytes) + " bytes");
        // A remainder means a wrong size or layout, or a cut file. For nv21 at 64x48 a frame is
        // 4608 bytes, so 9216 bytes are two frames and 9000 are refused. The loop below relies on
        // this to stay inside the buffer.
        if (bytes.size() % frameBytes)
            return fail(path + ": " + std::to_string(bytes.size()) + " bytes is not a whole number of " + geometry +
                        " frames (" + std::to_string(frameBytes) + " bytes each)");
        for (uint64_t off = 0; off < bytes.size(); off += frameBytes)
            frames.push_back(unpack_raw(bytes.data() + off, o_.width, o_.height, *in.layout));
        shownW = o_.width;
        shownH = o_.height;
    } else {
        RgbImage img;
        bool ok = in.kind == FileKind::Png ? read_png(path, img, error) : read_jpeg(path, img, error);
        if (!ok) return fail(error);
        // Converting straight to the subsampling of the raw output avoids resampling chroma a
        // second time when packing. Picture output uses mode 0.
        uint32_t sub = out.kind == FileKind::Raw ? out.layout->subsampling : 0;
        frames.push_back(rgb_to_frame(img, sub, 1));
        shownW = img.width;
        shownH = img.height;
    }
    const Frame& f = frames.front();
    // The chroma planes count as well, since with subsampling they can fall below the library's
    // minimum while the luma plane is still large enough.
    uint32_t least = std::min(std::min(f.width, f.height), std::min(f.cw(), f.ch()));
    if (least < WDN_MIN_SEGMENT_SIZE)
        return fail(path + ": " + std::to_string(f.width) + "x" + std::to_string(f.height) +
                    " is too small: every plane needs at least " + std::to_string(WDN_MIN_SEGMENT_SIZE) +
                    " columns and rows");
    return true;
}

// Builds one plane's thresholds in a fixed order: estimate or given noise level, factors for the
// number of passes, strength and complexity, then the tuning file. Tuned values come last and
// replace the result, so they are used exactly as written and no strength applies to them.
PlaneThresholds Runner::thresholds_for(const Frame& f, int kind) const {
    PlaneThresholds t;
    // The estimate is skipped only when the file sets both groups. With just one of them set, the
    // other still comes from the estimate.
    bool needAuto = !(tuning_.band[kind] && tuning_.diagonal[kind]);
    if (needAuto) {
        // Slot 0 is luma and slot 1 serves both chroma planes. A negative value means not given,
        // so a level of 0 is honoured and does not start the estimate.
        double given = o_.noiseLevel[kind == kLuma ? 0 : 1];
        if (kind == kLuma) {
            t = given >= 0 ? luma_thresholds_at(f.y.data(), f.width, f.height, given)
                           : auto_luma_thresholds(f.y.data(), f.width, f.height);
        } else {
            // Keeps the plane's samples alive while the threshold functions read them through a
            // bare pointer.
            std::vector<uint8_t> p = kind == kCb ? f.cb_plane() : f.cr_plane();
            t = given >= 0 ? chroma_thresholds_at(p.data(), f.cw(), f.ch(), given)
                           : auto_chroma_thresholds(p.data(), f.cw(), f.ch());
        }
        uint32_t complexity = kind == kLuma ? o_.lumaComplexity : o_.chromaComplexity;
        scale_for_passes(t, kind == kLuma, o_.passes);
        // The half-resolution pipeline starts from 2x2 means, half the scale of the Haar low band.
        double scale = o_.strengthScale * (complexity == 1 ? 1.0 : 0.5);
        for (int k = 0; k < 4; k++) {
            t.band[k] *= scale;
            t.diagonal[k] *= scale;
        }
    }
    // Thresholds set by hand ask for denoising, so they override an estimate that would have left
    // the plane untouched.
    if (tuning_.band[kind] || tuning_.diagonal[kind]) t.clean = false;
    for (int k = 0; k < 4; k++) {
        if (tuning_.band[kind]) t.band[k] = tuning_.bandValues[kind][k];
        if (tuning_.diagonal[kind]) t.diagonal[k] = tuning_.diagonalValues[kind][k];
    }
    return t;
}

// Denoises one frame in place and returns the median run time in ms. The segment limits are tested
// first, so a bad combination gets a message naming the option and not a bare refusal from the
// library. On failure the frame keeps its input samples.
bool Runner::denoise(const std::string& name, size_t index, Frame& frame, double& ms) {
    // Shifted passes run on copies kShiftPad rows taller than the frame.
    uint32_t rows = frame.height + (o_.passes > 1 ? kShiftPad : 0);
    // Uses the padded row count, because with several passes the copies, not the frame, must fit
    // the segment limit.
    uint32_t n = segment_height_for(rows, o_.segmentHeight);
    // Rounds up: with a height of 300 and one pass, 3000 rows give 10 segments and 3001 give 11,
    // which is refused. The 64-bit sum cannot wrap for a very large height.
    uint64_t segments = (uint64_t(rows) + n - 1) / n;
    if (segments > 10)
        return fail("--segment-height " + std::to_string(n) + " gives " + std::to_string(segments) + " segments for " +
                    std::to_string(rows) + " rows" + (o_.passes > 1 ? " (the frame and its shift border)" : "") +
                    "; the library takes at most 10");
    // The parser can compare the overlap only with a height given by the user; this compares it
    // with the height really used, automatic ones included.
    if (o_.overlap > n)
        return fail("--overlap " + std::to_string(o_.overlap) + " is larger than the segment height " + std::to_string(n));

    // The array is read by kLuma, kCb and kCr and its names by position, so the initialisers must
    // stay in this order.
    PlaneThresholds t[3] = {thresholds_for(frame, kLuma), thresholds_for(frame, kCb), thresholds_for(frame, kCr)};
    FrameSettings s;
    s.segmentHeight = n;
    s.overlap = o_.overlap;
    s.lumaComplexity = o_.lumaComplexity;
    s.chromaComplexity = o_.chromaComplexity;
    // A plane is processed unless an option excludes it or its thresholds mark it clean. If all
    // three are off, the frame is still passed on, with every plane switched off.
    s.denoiseLuma = !o_.chromaOnly && !t[kLuma].clean;
    s.denoiseCb = !o_.lumaOnly && !t[kCb].clean;
    s.denoiseCr = !o_.lumaOnly && !t[kCr].clean;
    fill_set(s.lumaParams.luma, t[kLuma]);
    fill_set(s.chromaParams.cb, t[kCb]);
    fill_set(s.chromaParams.cr, t[kCr]);

    if (o_.verbosity > 0) {
        static const char* names[3] = {"Y", "Cb", "Cr"};
        bool used[3] = {s.denoiseLuma, s.denoiseCb, s.denoiseCr};
        for (int k = 0; k < 3; k++) {
            bool given = o_.noiseLevel[k == kLuma ? 0 : 1] >= 0;
            std::fprintf(out_, "%s frame %zu %s: sigma %.3f%s", name.c_str(), index, names[k], t[k].sigma,
                         given ? " (given)" : "");
            if (!used[k]) {
                // The order matters: a plane that is not clean can only have been excluded by an
                // option. For a clean one the text depends on whether its level was given or
                // measured.
                const char* why = !t[k].clean ? "not denoised"
                                  : given     ? "below the rule's floor, left as it is"
                                              : "no measurable noise, left as it is";
                std::fprintf(out_, ", %s\n", why);
                continue;
            }
            std::fprintf(out_, ", band");
            for (double v : t[k].band) std::fprintf(out_, " %.3f", v);
            std::fprintf(out_, ", diagonal");
            for (double v : t[k].diagonal) std::fprintf(out_, " %.3f", v);
            std::fprintf(out_, "\n");
        }
    }

    if (o_.verbosity > 0 && o_.passes > 1) {
        std::fprintf(out_, "%s frame %zu: %u passes, shifts", name.c_str(), index, o_.passes);
        for (const Shift& d : shifts_for_passes(o_.passes)) std::fprintf(out_, " (%u,%u)", d.dx, d.dy);
        std::fprintf(out_, "\n");
    }

    log_.clear();
    const std::vector<Shift> shifts = shifts_for_passes(o_.passes);
    uint32_t runs = o_.bench ? o_.bench : 1;
    std::vector<double> times;
    // Each run starts from this copy, otherwise a benchmark would denoise its own result again and
    // time different data.
    const Frame original = frame;
    for (uint32_t r = 0; r < runs; r++) {
        // Copied before the clock starts, so the copy is not part of the measured time.
        Frame work = original;
        auto t0 = Clock::now();
        // Passes the requested height, where 0 means automatic, beside the resolved one in s,
        // because shifted copies are taller than the frame and need a height of their own. The
        // buffers persist between calls, which saves allocating them again for each pass set.
        bool ok = denoise_shifted(work, s, o_.segmentHeight, shifts, denoise_frame, &passBuffers_);
        times.push_back(ms_since(t0));
        if (!ok) {
            fail(name + ": frame " + std::to_string(index) + ": the library refused the frame (" +
                 std::to_string(frame.width) + "x" + std::to_string(frame.height) + ", segment height " +
                 std::to_string(n) + ", overlap " + std::to_string(o_.overlap) + ")");
            log_.dump();
            return false;
        }
        // Only the last run is moved into the frame; the earlier ones serve for timing alone.
        if (r + 1 == runs) frame = std::move(work);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // The middle of the sorted times, or the upper of the two middle ones: with 4 runs it is index
    // 2, the third smallest. A single run gives index 0.
    ms = sorted[sorted.size() / 2];
    // Times a plain memory copy of as many bytes as the frame holds, to give the denoising time a
    // yardstick on the same machine.
    if (o_.bench) {
        size_t bytes = original.y.size() + original.chroma.size() + original.cb.size();
        std::vector<uint8_t> src(bytes, 1), dst(bytes);
        std::vector<double> copies;
        for (uint32_t r = 0; r < runs; r++) {
            auto t0 = Clock::now();
            std::memcpy(dst.data(), src.data(), bytes);
            copies.push_back(ms_since(t0));
            src[r % bytes] = dst[(r * 7) % bytes]; // keep the copies from being folded together
        }
        std::sort(copies.begin(), copies.end());
        std::fprintf(out_,
                     "%s frame %zu: %u runs, median %.3f ms, min %.3f ms, max %.3f ms; plain copy of its %zu bytes "
                     "%.3f ms\n",
                     name.c_str(), index, runs, ms, sorted.front(), sorted.back(), bytes, copies[copies.size() / 2]);
        if (o_.passes > 1)
            std::fprintf(out_, "%s frame %zu: %u passes, %.3f ms per pass\n", name.c_str(), index, o_.passes,
                         ms / o_.passes);
    }
    return true;
}

// Takes one input through all its steps. Conflicts that can be seen without reading, such as an
// existing output, are reported first, and nothing is written until every frame has been denoised,
// so a failure on a late frame leaves no partial output.
bool Runner::run_job(const Job& job) {
    FileFormat in, out;
    if (!resolve_formats(job, in, out)) return false;
    if (!job.output.empty() && !o_.overwrite && path_exists(job.output))
        return fail(job.output + " exists (use -y to overwrite)");
    if (!o_.compare.empty() && !o_.overwrite && path_exists(o_.compare))
        return fail(o_.compare + " exists (use -y to overwrite)");
    bool pictureOut = out.kind != FileKind::Raw;

    std::vector<Frame> frames;
    uint32_t shownW = 0, shownH = 0;
    if (!read_input(job.input, in, out, frames, shownW, shownH)) return false;
    // Tested before denoising, so no time is spent on frames that could not be stored.
    if (pictureOut && frames.size() > 1)
        return fail(job.input + ": " + std::to_string(frames.size()) + " frames do not fit one " + format_name(out) +
                    " picture; write raw output");

    std::vector<Frame> before;
    double totalMs = 0;
    for (size_t i = 0; i < frames.size(); i++) {
        Frame& f = frames[i];
        Frame clean;
        if (o_.addNoise > 0) {
            clean = f;
            // The seed depends on the frame index, so frames get different noise while the same
            // seed repeats a run exactly. The three planes draw from one generator in turn, so
            // changing the order Y, Cb, Cr changes the noise.
            std::mt19937_64 rng(o_.noiseSeed * 0x9E3779B97F4A7C15ull + i);
            std::vector<uint8_t> cr = f.cr_plane(), cb = f.cb_plane();
            add_gaussian_noise(f.y, o_.addNoise, rng);
            add_gaussian_noise(cb, o_.addNoise, rng);
            add_gaussian_noise(cr, o_.addNoise, rng);
            f.set_chroma(cr, cb);
        }
        // Taken after the noise is added, so the comparison shows what the denoiser was given.
        // Only the first frame is kept, as it is the only one compared.
        if (!o_.compare.empty() && i == 0) before.push_back(f);
        // denoise overwrites f, so the noisy version has to be saved here for the PSNR line.
        // Without added noise the copy is skipped.
        Frame noisy = o_.addNoise > 0 ? f : Frame{};
        double ms = 0;
        if (!denoise(job.input, i, f, ms)) return false;
        totalMs += ms;
        if (o_.addNoise > 0 && o_.verbosity >= 0) {
            std::fprintf(out_, "%s frame %zu: noise sigma %.2f, PSNR noisy -> denoised: Y %.2f -> %.2f dB, Cb %.2f -> "
                               "%.2f dB, Cr %.2f -> %.2f dB\n",
                         job.input.c_str(), i, o_.addNoise, psnr(clean.y, noisy.y), psnr(clean.y, f.y),
                         psnr(clean.cb_plane(), noisy.cb_plane()), psnr(clean.cb_plane(), f.cb_plane()),
                         psnr(clean.cr_plane(), noisy.cr_plane()), psnr(clean.cr_plane(), f.cr_plane()));
        }
    }
    // Left out for a benchmark, whose own lines already carry the times.
    if (o_.verbosity >= 0 && !o_.bench)
        std::fprintf(out_, "%s: %ux%u, %zu frame%s, %.1f ms denoising%s\n", job.input.c_str(), frames[0].width,
                     frames[0].height, frames.size(), frames.size() == 1 ? "" : "s", totalMs,
                     o_.passes > 1 ? (", " + std::to_string(o_.passes) + " passes").c_str() : "");

    // The output's pixel data, which --md5 digests and the writer stores.
    std::vector<uint8_t> rawBytes;
    RgbImage picture;
    Md5 md5;
    if (pictureOut) {
        picture = frame_to_rgb(frames[0], shownW, shownH);
        md5.update(picture.rgb.data(), picture.rgb.size());
    } else {
        std::vector<uint8_t> one;
        // Frames are packed in input order into one buffer, so the digest and the file both cover
        // the whole sequence.
        for (const Frame& f : frames) {
            pack_raw(f, *out.layout, one);
            rawBytes.insert(rawBytes.end(), one.begin(), one.end());
        }
        md5.update(rawBytes.data(), rawBytes.size());
    }
    // Digest, two spaces and a name, the line format of md5sum. For a picture it covers the RGB
    // samples and not the encoded file, so it does not depend on compression.
    if (o_.md5) std::fprintf(out_, "%s  %s\n", md5.hex().c_str(), job.output.empty() ? job.input.c_str() : job.output.c_str());

    std::string error;
    if (!job.output.empty()) {
        // The callback writes to the temporary path it is handed, never to job.output itself. Raw
        // output leaves the switch and is written by the return after it.
        bool ok = write_atomically(job.output, [&](const std::string& tmp, std::string& e) {
            switch (out.kind) {
            case FileKind::Png: return write_png(tmp, picture, e);
            case FileKind::Jpeg: return write_jpeg(tmp, picture, o_.jpegQuality, e);
            case FileKind::Raw: break;
            }
            return write_whole_file(tmp, rawBytes, e);
        }, error);
        if (!ok) return fail(error);
    }
    // before has an entry exactly when a comparison was asked for, which is why before[0] exists
    // here.
    if (!o_.compare.empty()) {
        RgbImage a = frame_to_rgb(before[0], shownW, shownH);
        RgbImage b = frame_to_rgb(frames[0], shownW, shownH);
        // A null crop stands for no crop given; passing o_.crop regardless would apply a rectangle
        // nobody asked for.
        RgbImage side = side_by_side(a, b, o_.haveCrop ? &o_.crop : nullptr);
        if (!write_atomically(o_.compare, [&](const std::string& tmp, std::string& e) { return write_png(tmp, side, e); },
                              error))
            return fail(error);
    }
    return true;
}

// Redraws one line: the carriage return goes back to its start, and padding the name to 30 columns
// wipes a longer one left from before. The newline comes only with the last call, when done equals
// total.
void progress(FILE* err, size_t done, size_t total, const std::string& name) {
    const int width = 30;
    // The bar grows in proportion: 3 of 8 gives 3 * 30 / 8 = 11 marks. The inner test avoids a
    // division by zero.
    int filled = int(done * width / (total ? total : 1));
    std::string shown = printable(base_name(name));
    // 27 characters and three dots make 30 again, the width of the field.
    if (shown.size() > 30) shown = shown.substr(0, 27) + "...";
    std::fprintf(err, "\r[%s%s] %zu/%zu %-30s", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), ' ').c_str(), done, total, shown.c_str());
    if (done == total) std::fprintf(err, "\n");
    std::fflush(err);
}

} // namespace

// Works in three stages: check options and build features, turn the inputs into jobs, run the
// jobs. Errors in the first two return before any picture is denoised. Messages go to err and
// reports to out, so a caller can pass its own streams.
int run_wdn(int argc, char** argv, FILE* out, FILE* err) {
    Options o;
    std::string error;
    if (!parse_options(argc, argv, o, error)) {
        std::fprintf(err, "wdn: %s\n", error.c_str());
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(help_text().c_str(), out);
        return kExitOk;
    }
    if (o.version) {
        std::fprintf(out, "wdn 0.1.0\n");
        return kExitOk;
    }
    // Set on every run, to 0 unless --cpu c is given, so a choice made by an earlier run in the
    // same process does not linger. It must come before the vector query below.
    wdn_cpu_force_scalar(o.cpu == "c" ? 1 : 0);
    if (o.cpu == "neon" && !wdn_cpu_use_vector()) {
        std::fprintf(err, "wdn: --cpu neon: this build has no vector kernels\n");
        return kExitUsage;
    }
    if (!set_emulated_dsp(o.dsp)) {
        std::fprintf(err, "wdn: --dsp: this build has no emulated DSP\n");
        return kExitUsage;
    }

    // The comparison is written as a PNG whatever the output format is, so it needs that support
    // even for raw files.
    if (!o.compare.empty() && !format_supported(FileKind::Png)) {
        std::fprintf(err, "wdn: --compare: this build of wdn has no PNG support\n");
        return kExitUsage;
    }

    // Stays at its defaults without a tuning file, which leaves the thresholds to the estimate.
    Tuning tuning;
    if (!o.tuningFile.empty()) {
        std::vector<uint8_t> text;
        if (!read_whole_file(o.tuningFile, text, error) ||
            !parse_tuning(std::string(text.begin(), text.end()), tuning, error)) {
            std::string shown = error.rfind(o.tuningFile, 0) == 0 ? error : o.tuningFile + ": " + error;
            std::fprintf(err, "wdn: %s\n", printable(shown).c_str());
            return kExitUsage;
        }
    }

    // Inputs: files as given, folders expanded to the pictures in them.
    std::vector<std::string> inputs;
    // A folder counts as a batch even if it holds a single picture, so its output is treated as a
    // folder too.
    bool batch = o.inputs.size() > 1;
    for (const std::string& in : o.inputs) {
        if (is_directory(in)) {
            batch = true;
            std::vector<std::string> found = pictures_in(in);
            if (found.empty()) {
                std::fprintf(err, "wdn: %s: no files of a known format in this folder\n", printable(in).c_str());
                return kExitUsage;
            }
            inputs.insert(inputs.end(), found.begin(), found.end());
        } else {
            inputs.push_back(in);
        }
    }
    std::vector<Job> jobs;
    if (batch) {
        if (!o.compare.empty()) {
            std::fprintf(err, "wdn: --compare takes a single input\n");
            return kExitUsage;
        }
        if (!o.output.empty()) {
            if (path_exists(o.output) && !is_directory(o.output)) {
                std::fprintf(err, "wdn: %s: several inputs need a folder as output\n", printable(o.output).c_str());
                return kExitUsage;
            }
            // Reached only if the path is free or already a folder. It runs before the jobs, since
            // each of them writes into it.
            if (!make_directory(o.output, error)) {
                std::fprintf(err, "wdn: %s\n", printable(error).c_str());
                return kExitFailed;
            }
        }
        for (const std::string& in : inputs) {
            Job j{in, ""};
            if (!o.output.empty()) {
                std::string ext;
                FileFormat f;
                // Only an explicit output format changes the extension: a.jpg with png becomes
                // a.png. Otherwise the input's file name is kept whole and decides the format
                // again in resolve_formats.
                if (!o.outputFormat.empty() && parse_format(o.outputFormat, f))
                    ext = f.kind == FileKind::Png ? "png" : f.kind == FileKind::Jpeg ? "jpg" : f.layout->name;
                std::string name = base_name(in);
                j.output = join_path(o.output, ext.empty() ? name : strip_extension(name) + "." + ext);
            }
            jobs.push_back(j);
        }
    } else {
        if (!o.output.empty() && is_directory(o.output)) {
            std::fprintf(err, "wdn: %s is a folder; give an output file name\n", printable(o.output).c_str());
            return kExitUsage;
        }
        jobs.push_back({inputs[0], o.output});
    }

    // Declared before the Runner, which refers to it, so it is destroyed after it.
    LibraryLog log(err, o.verbosity > 0);
    Runner runner(o, tuning, out, err, log);
    // The bar relies on carriage returns, so it is drawn only on a terminal. A memory stream has
    // no descriptor and therefore gets none.
    bool bar = batch && o.verbosity >= 0 && isatty(fileno(err));
    size_t failed = 0;
    auto t0 = Clock::now();
    for (size_t i = 0; i < jobs.size(); i++) {
        if (bar) progress(err, i, jobs.size(), jobs[i].input);
        // A failed input is counted and the rest still run; a single failure is enough for the
        // failing exit code at the end.
        if (!runner.run(jobs[i])) failed++;
    }
    if (bar) progress(err, jobs.size(), jobs.size(), "");
    if (batch && o.verbosity >= 0)
        std::fprintf(out, "wdn: %zu files: %zu denoised, %zu failed, %.2f s\n", jobs.size(), jobs.size() - failed, failed,
                     ms_since(t0) / 1000.0);
    return failed ? kExitFailed : kExitOk;
}

} // namespace wdn_tool
