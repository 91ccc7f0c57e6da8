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

#include "common/cpu_select.h"
#include "wdn.h"
#include "platform/standin/log_standin.h"
#include "tools/color.h"
#include "tools/compare.h"
#include "tools/denoise_call.h"
#include "tools/dsp_switch.h"
#include "tools/files.h"
#include "tools/frame.h"
#include "tools/frame_pad.h"
#include "tools/image_files.h"
#include "tools/md5.h"
#include "tools/message.h"
#include "tools/auto_strength_table.h"
#include "tools/noise.h"
#include "tools/options.h"
#include "tools/output_file.h"
#include "tools/passes.h"
#include "tools/picture.h"
#include "tools/threshold_export.h"
#include "tools/picture_metadata.h"
#include "tools/tuning.h"
#include "tools/wdn_tool.h"

namespace wdn_tool {

namespace {

using Clock = std::chrono::steady_clock;

// The steady clock does not jump when the system time is set, so the differences taken here cannot
// come out negative.
double ms_since(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// The library's log for the duration of a run: shown live with -v, otherwise kept and shown only
// for a frame that fails.
class LibraryLog {
public:
    // Registers this object's address as the sink's context, which is why the class cannot be
    // copied: a copy's destructor would unhook the original's sink.
    LibraryLog(FILE* err, bool live) : err_(err), live_(live) { log_standin_set_sink(&LibraryLog::sink, this); }
    // Unhooks the sink before the members go, so that no later message is written into a destroyed
    // object.
    ~LibraryLog() { log_standin_set_sink(nullptr, nullptr); }
    LibraryLog(const LibraryLog&) = delete;
    LibraryLog& operator=(const LibraryLog&) = delete;

    // Called by Runner::denoise ahead of the library calls, so that a dump holds lines of the
    // failing frame alone and not those of frames before it.
    void clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }
    // Printing leaves the lines in place; the next clear() removes them. In live mode nothing was
    // kept, so this prints nothing and no message appears twice.
    void dump() {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const std::string& l : lines_) std::fprintf(err_, "  library: %s\n", l.c_str());
    }

private:
    // Static because the log takes a plain function pointer; the object comes back through
    // context. Work on the local text needs no lock, so the mutex is held only for printing or
    // storing.
    static void sink(int, const char* tag, const char* message, void* context) {
        auto* self = static_cast<LibraryLog*>(context);
        std::string text = message;
        // Strips newlines from both ends, one per turn, the back first: "\nabc\n" becomes "\nabc",
        // then "abc". A message of newlines alone ends empty, which the first test catches before
        // back() and front() are read.
        while (!text.empty() && (text.back() == '\n' || text.front() == '\n'))
            text.erase(text.back() == '\n' ? text.size() - 1 : 0, 1);
        std::lock_guard<std::mutex> lock(self->mutex_);
        // Without -v the first 200 lines are kept and later ones dropped, which bounds the memory
        // a noisy frame can take and keeps the earliest messages.
        if (self->live_) std::fprintf(self->err_, "%s: %s\n", tag, text.c_str());
        else if (self->lines_.size() < 200) self->lines_.push_back(std::string(tag) + ": " + text);
    }
    FILE* err_;
    bool live_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// One input and where it goes. A "-" as output means standard output; an empty output still lets
// the input be denoised and reported on.
struct Job {
    std::string input;
    std::string output; // empty: nothing written
};

// A PNG or JPEG input as it was read: its samples, what travels with them, and the file itself,
// written back as it is when the denoise changes nothing.
struct PictureInput {
    Picture picture;
    PictureExtras extras;
    std::vector<uint8_t> file;
};

// Carries the options through one input after another. The constructor turns them into settings_
// once; run() then takes each job through formats, reading, denoising and writing. The workspace
// and usageFailed_ outlive a job, while frameHeight_ and frameCount_ describe the current frame
// and input and are set before the methods that read them.
class Runner {
public:
    // The options, tuning and log are borrowed, not copied, so they must outlive the Runner;
    // run_wdn declares them before it.
    Runner(const Options& o, const WdnToolTuning* tuning, FILE* out, FILE* err, LibraryLog& log)
        : o_(o), out_(out), err_(err), log_(log) {
        // Defaults come first, so that settings without a matching option below keep a defined
        // value.
        wdn_tool_default_settings(&settings_);
        settings_.passes = o.passes;
        settings_.lumaComplexity = o.lumaComplexity;
        settings_.chromaComplexity = o.chromaComplexity;
        settings_.segmentHeight = o.segmentHeight;
        settings_.overlap = o.overlap;
        // The luma flag is tested first and wins if both flags are set; with neither, both plane
        // groups are selected.
        settings_.planes = o.lumaOnly ? WDN_TOOL_PLANES_LUMA : o.chromaOnly ? WDN_TOOL_PLANES_CHROMA
                                                                          : WDN_TOOL_PLANES_LUMA | WDN_TOOL_PLANES_CHROMA;
        settings_.strengthScale = o.strengthScale;
        // Entry 0 is luma and entry 1 is shared by Cb and Cr. A level of zero or more is one given
        // by the user; a negative one means none was given.
        settings_.noiseLevel[0] = o.noiseLevel[0];
        settings_.noiseLevel[1] = o.noiseLevel[1];
        // Null when there is no tuning file; threshold_origin() relies on it being set whenever
        // the options name one.
        settings_.tuning = tuning;
    }

    // One input, read, denoised and written; false with one line on stderr. Running out of memory
    // fails that input alone.
    bool run(const Job& job) {
        // Only bad_alloc is caught. Unwinding has by then released the job's frames and buffers,
        // so the next input starts with that memory back.
        try {
            return run_job(job);
        } catch (const std::bad_alloc&) {
            return fail(job.input + ": out of memory");
        }
    }

private:
    bool run_job(const Job& job);
    // Returns false in all cases, so that callers can report and leave in one statement. The
    // message passes through printable() because it may contain file names.
    bool fail(const std::string& message) {
        std::fprintf(err_, "wdn: %s\n", printable(message).c_str());
        return false;
    }
    // A failure caused by the command line rather than the file (options that do not fit the
    // frame): the run then ends with the usage status.
    bool fail_usage(const std::string& message) {
        // The flag is not reset between jobs: one such failure sets the exit status of the whole
        // run, though the remaining inputs are still processed.
        usageFailed_ = true;
        return fail(message);
    }

public:
    bool usage_failed() const { return usageFailed_; }

private:
    bool resolve_formats(const Job& job, FileFormat& in, FileFormat& out);
    bool read_input(const std::string& path, const FileFormat& in, const FileFormat& out, std::vector<Frame>& frames,
                    PictureInput& picture, uint32_t& shownW, uint32_t& shownH);
    // The denoise of one frame, in its parts: the request's segment plan, the thresholds and the
    // words they give, the -v report, the timed runs and the --bench report.
    bool denoise(const std::string& name, size_t index, Frame& frame, double& ms);
    bool check_segments(uint32_t& segmentHeight);
    bool choose_thresholds(Frame& frame, WdnToolThresholds t[3], WdnToolRequestWords& words);
    void print_thresholds(const std::string& name, size_t index, const WdnToolThresholds t[3],
                          const WdnToolRequestWords& words);
    void print_bench(const std::string& name, size_t index, size_t bytes, std::vector<double> times);
    bool emit_thresholds(const std::string& name, size_t index, const Frame& frame, const WdnToolThresholds t[3],
                         const WdnToolRequestWords& words);
    std::string threshold_origin() const;
    static WdnToolFrame view(Frame& f);

    const Options& o_;
    FILE* out_;
    FILE* err_;
    LibraryLog& log_;
    WdnToolSettings settings_;
    // Height after any padding; denoise() sets it just before check_segments() reads it.
    uint32_t frameHeight_ = 0;
    size_t frameCount_ = 1; // frames of the input being denoised
    bool usageFailed_ = false;
    // Shifted copies and helper threads kept from frame to frame.
    std::unique_ptr<WdnToolWorkspace, void (*)(WdnToolWorkspace*)> workspace_{wdn_tool_workspace_create(),
                                                                            wdn_tool_workspace_destroy};
};

// Settles both formats before anything is opened. An explicit -f or --of goes before the file
// name's extension, and without --of, an output that is absent or "-" takes the input's format.
bool Runner::resolve_formats(const Job& job, FileFormat& in, FileFormat& out) {
    if (!o_.inputFormat.empty()) {
        if (!parse_format(o_.inputFormat, in)) return fail("unknown format '" + o_.inputFormat + "' (see wdn --help)");
    } else if (!format_from_extension(job.input, in)) {
        return fail(job.input + ": unknown format; give -f FORMAT (see wdn --help)");
    }
    // An extension such as .yuv gives the kind but no layout, and read_input() dereferences the
    // layout, so a raw input without one has to stop here.
    if (in.kind == FileKind::Raw && !in.layout)
        return fail(job.input + ": raw input needs its layout: -f nv21 (or another layout, see wdn --help)");
    if (!o_.outputFormat.empty()) {
        if (!parse_format(o_.outputFormat, out)) return fail("unknown format '" + o_.outputFormat + "' (see wdn --help)");
    } else if (job.output.empty() || job.output == "-") {
        // A format is needed even when nothing is written, since it decides the chroma subsampling
        // of the frames and what --md5 digests.
        out = in;
    } else if (!format_from_extension(job.output, out)) {
        return fail(job.output + ": unknown output format; give --of FORMAT (see wdn --help)");
    }
    // An output name whose extension names another format than --of would hold data its name
    // does not say; refused rather than guessed (.yuv and .raw name no layout, so take any).
    FileFormat named;
    // With --of nv21 and an output called out.png, the name gives PNG and the option raw, so the
    // kinds differ and the run is refused. An extension that is not recognised raises no
    // objection.
    if (!o_.outputFormat.empty() && !job.output.empty() && format_from_extension(job.output, named) &&
        (named.kind != out.kind || (named.layout && named.layout != out.layout)))
        return fail_usage(job.output + ": the name says " + format_name(named) + " but --of is " + o_.outputFormat +
                          " (leave --of out, or rename the output)");
    // Raw output without a layout copies the input's layout if the input is raw too, and falls
    // back to nv21 for a picture. After this line a raw output has a layout for read_input() and
    // pack_raw() to use.
    if (out.kind == FileKind::Raw && !out.layout) out.layout = in.kind == FileKind::Raw ? in.layout : find_layout("nv21");
    if (!format_supported(in.kind)) return fail(job.input + ": this build of wdn cannot read " + format_name(in));
    if (!format_supported(out.kind)) return fail("this build of wdn cannot write " + format_name(out));
    return true;
}

// Fills frames with one entry per raw frame, or a single one for a picture. For a picture it also
// keeps the decoded samples, the extras and the file's bytes, which run_job needs when it writes
// the result.
bool Runner::read_input(const std::string& path, const FileFormat& in, const FileFormat& out,
                        std::vector<Frame>& frames, PictureInput& picture, uint32_t& shownW, uint32_t& shownH) {
    std::string error;
    // Tested up front so that the message can give the system's reason; "-" is no path and skips
    // the test.
    if (path != "-" && access(path.c_str(), R_OK) != 0) return fail(path + ": cannot open: " + std::strerror(errno));
    if (in.kind == FileKind::Raw) {
        // A width of zero stands for no -s option. Raw data has no header to take the size from.
        if (!o_.width) return fail(path + ": raw input needs its frame size: -s WxH");
        std::vector<uint8_t> bytes;
        if (!read_whole_file(path, bytes, error)) return fail(error);
        uint64_t frameBytes = raw_frame_bytes(o_.width, o_.height, in.layout->subsampling);
        std::string geometry = std::to_string(o_.width) + "x" + std::to_string(o_.height) + " " + in.layout->name;
        // Zero bytes would pass the remainder test below, as 0 is a multiple of any frame size,
        // and leave frames empty, while run_job goes on to use frames[0].
        if (bytes.empty()) return fail(path + ": empty file; a " + geometry + " frame is " + std::to_string(frameBytes) + " bytes");
        // A whole number of frames is what keeps the last unpack_raw() below inside the buffer. In
        // nv21 a 640x480 frame takes 460800 bytes, so a file of 921600 bytes holds two frames and
        // one of 921601 is refused.
        if (bytes.size() % frameBytes)
            return fail(path + ": " + std::to_string(bytes.size()) + " bytes is not a whole number of " + geometry +
                        " frames (" + std::to_string(frameBytes) + " bytes each)");
        for (uint64_t off = 0; off < bytes.size(); off += frameBytes)
            frames.push_back(unpack_raw(bytes.data() + off, o_.width, o_.height, *in.layout));
        shownW = o_.width;
        shownH = o_.height;
    } else {
        if (!read_whole_file(path, picture.file, error)) return fail(error);
        bool ok = in.kind == FileKind::Png ? decode_png(picture.file, path, picture.picture, picture.extras, error)
                                           : decode_jpeg(picture.file, path, picture.picture, picture.extras, error);
        if (!ok) return fail(error);
        // For raw output the frame is built with the subsampling of the layout it will be packed
        // in; a picture output uses 0.
        uint32_t sub = out.kind == FileKind::Raw ? out.layout->subsampling : 0;
        frames.push_back(picture_to_frame(picture.picture, sub, 1));
        shownW = picture.picture.width;
        shownH = picture.picture.height;
    }
    return true;
}

// The result points into the frame's own vectors, so it holds only while the frame is neither
// resized nor moved from. The separate Cb pointer is set for plane format 1 alone and is null
// otherwise.
WdnToolFrame Runner::view(Frame& f) {
    return WdnToolFrame{f.width, f.height, f.subsampling, f.planeFormat, f.y.data(), f.chroma.data(),
                        f.planeFormat == 1 ? f.cb.data() : nullptr};
}

// Returns the segment height in n and checks it against the library's limits before any pixel
// work. It reads frameHeight_, which must already be the padded height.
bool Runner::check_segments(uint32_t& n) {
    // Shifted passes run on copies kShiftPad rows taller than the frame.
    uint32_t rows = frameHeight_ + (o_.passes > 1 ? kShiftPad : 0);
    n = wdn_tool_segment_height_for(rows, o_.segmentHeight);
    // Rounds up, so that a partial last segment counts: 1080 rows at a height of 256 give (1080 +
    // 255) / 256 = 5 segments, while a height of 100 gives 11 and is refused. The 64-bit sum
    // cannot wrap.
    uint64_t segments = (uint64_t(rows) + n - 1) / n;
    if (segments > 10)
        return fail_usage("--segment-height " + std::to_string(n) + " gives " + std::to_string(segments) + " segments for " +
                    std::to_string(rows) + " rows" + (o_.passes > 1 ? " (the frame and its shift border)" : "") +
                    "; the library takes at most 10");
    // An overlap equal to the segment height is still accepted.
    if (o_.overlap > n)
        return fail_usage("--overlap " + std::to_string(o_.overlap) + " is larger than the segment height " +
                          std::to_string(n));
    return true;
}

// Derives the thresholds from the frame, then the request words from the thresholds; the second
// call runs only if the first succeeded. denoise() passes the frame before padding, so mirrored
// borders do not enter the noise estimate.
bool Runner::choose_thresholds(Frame& frame, WdnToolThresholds t[3], WdnToolRequestWords& words) {
    WdnToolFrame v = view(frame);
    if (wdn_tool_thresholds(&v, &settings_, t) != WDN_TOOL_OK || wdn_tool_request_words(t, &settings_, &words) != WDN_TOOL_OK)
        return fail(wdn_tool_last_message());
    return true;
}

void Runner::print_thresholds(const std::string& name, size_t index, const WdnToolThresholds t[3],
                              const WdnToolRequestWords& words) {
    static const char* names[3] = {"Y", "Cb", "Cr"};
    for (int k = 0; k < 3; k++) {
        // Cb and Cr share the second noise level, so giving it marks both planes as given.
        bool given = o_.noiseLevel[k == kLuma ? 0 : 1] >= 0;
        std::fprintf(out_, "%s frame %zu %s: sigma %.3f%s", name.c_str(), index, names[k], t[k].rms,
                     given ? " (given)" : "");
        // Correlated noise (a camera's, through demosaicing) runs the rules at a higher level.
        if (t[k].sigma != t[k].rms) std::fprintf(out_, ", rules at %.3f", t[k].sigma);
        // A plane left alone gets a reason in place of its thresholds. The clean flag is tested
        // first: without it the plane is just not denoised; with it, the wording depends on
        // whether the level was given or estimated.
        if (!words.denoised[k]) {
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
    if (o_.passes > 1) {
        std::fprintf(out_, "%s frame %zu: %u passes, shifts", name.c_str(), index, o_.passes);
        uint32_t dx[WDN_TOOL_MAX_PASSES], dy[WDN_TOOL_MAX_PASSES];
        uint32_t count = wdn_tool_shifts(o_.passes, dx, dy);
        for (uint32_t i = 0; i < count; i++) std::fprintf(out_, " (%u,%u)", dx[i], dy[i]);
        std::fprintf(out_, "\n");
    }
}

// Takes the times by value, so sorting them does not disturb the caller's list. Needs at least one
// time and a byte count above zero, since it reads the first and last entries and takes remainders
// by bytes.
void Runner::print_bench(const std::string& name, size_t index, size_t bytes, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const uint32_t runs = uint32_t(times.size());
    // Both buffers are filled on construction, so their memory has been touched before the first
    // timed copy.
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
                 name.c_str(), index, runs, times[times.size() / 2], times.front(), times.back(), bytes,
                 copies[copies.size() / 2]);
    // The median divided by the pass count: 12 ms over 4 passes prints as 3 ms per pass.
    if (o_.passes > 1)
        std::fprintf(out_, "%s frame %zu: %u passes, %.3f ms per pass\n", name.c_str(), index, o_.passes,
                     times[times.size() / 2] / o_.passes);
}

// Replaces the frame by its denoised version and returns the median run time in ms. Geometry,
// segment plan and thresholds are settled first, once per frame, so the timed runs share the same
// thresholds and do not include the cost of estimating them.
bool Runner::denoise(const std::string& name, size_t index, Frame& frame, double& ms) {
    uint32_t padW, padH;
    library_geometry(frame.width, frame.height, frame.subsampling, padW, padH);
    const bool padded = padW != frame.width || padH != frame.height;
    frameHeight_ = padH;
    uint32_t n = 0;
    if (!check_segments(n)) return false;
    WdnToolThresholds t[3];
    WdnToolRequestWords words;
    if (!choose_thresholds(frame, t, words)) return false;
    if (o_.verbosity > 0) print_thresholds(name, index, t, words);

    log_.clear();
    // Without --bench there is a single run, which is then also the last one and works on the
    // frame itself.
    uint32_t runs = o_.bench ? o_.bench : 1;
    std::vector<double> times;
    // The denoise works in place, so repeated runs need an untouched copy to start from. Without
    // --bench the copy is never read, and an empty frame stands in to save the memory.
    const Frame original = o_.bench ? frame : Frame{};
    for (uint32_t r = 0; r < runs; r++) {
        // A frame whose planes are under the library's minimum is denoised mirrored out to the
        // smallest geometry it takes, and cropped back.
        Frame work;
        // Only the last run uses up the frame. Unpadded, it is moved instead of copied, which
        // leaves frame empty until work is moved back; padded, it is read and stays whole, and the
        // crop below relies on its width and height.
        if (padded) work = pad_frame(r + 1 == runs ? frame : original, padW, padH);
        else if (r + 1 == runs) work = std::move(frame);
        else work = original;
        WdnToolFrame v = view(work);
        // The clock starts after padding or copying, but the crop back to the original size falls
        // inside the measured time.
        auto t0 = Clock::now();
        int result = wdn_tool_denoise(&v, &settings_, t, camera_denoising_manager, workspace_.get());
        if (result == WDN_TOOL_OK && padded) work = crop_frame(work, frame.width, frame.height);
        times.push_back(ms_since(t0));
        if (result != WDN_TOOL_OK) {
            // Undoes the move above, so that the caller does not get an empty frame back on
            // failure. A padded frame was never moved and needs no repair.
            if (r + 1 == runs && !padded) frame = std::move(work); // unchanged by the refused call
            fail(name + ": frame " + std::to_string(index) + ": the library refused the frame (" +
                 std::to_string(v.width) + "x" + std::to_string(v.height) + ", segment height " +
                 std::to_string(n) + ", overlap " + std::to_string(o_.overlap) + ")");
            log_.dump();
            return false;
        }
        if (r + 1 == runs) frame = std::move(work);
    }
    std::vector<double> sorted = times;
    std::sort(sorted.begin(), sorted.end());
    // With an even number of runs this is the upper of the two middle values: index 2 of 4.
    ms = sorted[sorted.size() / 2];
    // With all three planes left alone the times would measure only the wrapper, so a note
    // replaces the benchmark line.
    if (o_.bench && !words.denoised[kLuma] && !words.denoised[kCb] && !words.denoised[kCr])
        std::fprintf(out_, "%s frame %zu: nothing timed: every plane is left as it is, so the library was not called\n",
                     name.c_str(), index);
    else if (o_.bench)
        print_bench(name, index, original.y.size() + original.chroma.size() + original.cb.size(), times);
    // Comes after the runs, so threshold files are written only for a frame that was denoised. The
    // frame passed here is the result, but only its width and height are used.
    if (!o_.emitThresholds.empty()) return emit_thresholds(name, index, frame, t, words);
    return true;
}

// Describes where the thresholds came from, for the exported files: the automatic rules with the
// options that alter them, or the tuning file.
std::string Runner::threshold_origin() const {
    std::string automatic = "automatic";
    if (o_.strength != "auto") automatic += ", --strength " + o_.strength;
    if (o_.noiseLevel[0] >= 0) {
        char level[64];
        std::snprintf(level, sizeof level, ", --noise-level %g,%g", o_.noiseLevel[0], o_.noiseLevel[1]);
        automatic += level;
    }
    if (o_.tuningFile.empty()) return automatic;
    const WdnToolTuning& t = *settings_.tuning;
    bool all = true;
    // A plane is covered by the tuning file if it is kept as it is or has both its band and
    // diagonal sets. If one plane has bands but no diagonals, the text adds that the other sets
    // are automatic.
    for (int k = 0; k < 3; k++) all = all && (t.keep[k] || (t.band[k] && t.diagonal[k]));
    return "tuning file " + o_.tuningFile + (all ? "" : ", other sets " + automatic);
}

bool Runner::emit_thresholds(const std::string& name, size_t index, const Frame& frame, const WdnToolThresholds t[3],
                             const WdnToolRequestWords& words) {
    ExportContext c;
    c.source = name;
    c.frame = index;
    c.width = frame.width;
    c.height = frame.height;
    c.origin = threshold_origin();
    c.passes = o_.passes;
    c.lumaComplexity = o_.lumaComplexity;
    c.chromaComplexity = o_.chromaComplexity;
    // An input of several frames gets the frame index in the names, as in base-0.txt and
    // base-1.txt, so that later frames do not collide with earlier ones; a single frame uses the
    // plain base.
    const std::string base = o_.emitThresholds + (frameCount_ > 1 ? "-" + std::to_string(index) : "");
    const std::pair<std::string, std::string> files[] = {{base + ".txt", export_tuning(t, words, c)},
                                                         {base + ".h", export_c(words, c)},
                                                         {base + ".json", export_json(t, words, c)}};
    // All three names are tested before the first is written, so a refusal leaves none of this
    // frame's files behind. A write that fails later can still leave the earlier ones in place.
    for (const auto& f : files)
        if (!o_.overwrite && path_exists(f.first)) return fail(f.first + " exists (use -y to overwrite)");
    for (const auto& f : files) {
        std::string error;
        std::vector<uint8_t> bytes(f.second.begin(), f.second.end());
        if (!write_atomically(f.first, [&](const std::string& tmp, std::string& e) { return write_whole_file(tmp, bytes, e); },
                              error))
            return fail(error);
    }
    return true;
}

// Takes one input from name to finished output. Checks that need no pixels come first, then
// reading, then the frames in order; the outputs are committed only after all frames have
// succeeded, so a failing frame writes no output picture or raw data.
bool Runner::run_job(const Job& job) {
    FileFormat in, out;
    if (!resolve_formats(job, in, out)) return false;
    // The outputs are checked and their temporary files made before any work.
    std::string error;
    OutputFile target, comparison;
    if (!job.output.empty() && !target.open(job.output, o_.overwrite, error)) return fail(error);
    if (!o_.compare.empty() && !comparison.open(o_.compare, o_.overwrite, error)) return fail(error);
    bool pictureOut = out.kind != FileKind::Raw;

    std::vector<Frame> frames;
    PictureInput input;
    uint32_t shownW = 0, shownH = 0;
    auto readStart = Clock::now();
    if (!read_input(job.input, in, out, frames, input, shownW, shownH)) return false;
    double readMs = ms_since(readStart);
    if (o_.haveCrop) {
        const Crop& c = o_.crop;
        // The sums are taken in 64 bits so that a large offset cannot wrap round and pass. At a
        // width of 4032, x 4000 with w 100 reaches 4100 and is refused. The crop applies to the
        // side-by-side picture, not to the output.
        if (uint64_t(c.x) + c.w > shownW || uint64_t(c.y) + c.h > shownH)
            return fail_usage("--crop " + std::to_string(c.w) + "x" + std::to_string(c.h) + "+" + std::to_string(c.x) +
                              "+" + std::to_string(c.y) + " reaches outside the " + std::to_string(shownW) + "x" +
                              std::to_string(shownH) + " picture");
    }
    // Refused before the denoise, so that no time is spent on frames that could not be stored.
    if (pictureOut && frames.size() > 1)
        return fail(job.input + ": " + std::to_string(frames.size()) + " frames do not fit one " + format_name(out) +
                    " picture; write raw output");

    std::vector<Frame> before;
    // Copied before any test noise is added. apply_frame_change() later compares the result with
    // this copy, so the added noise counts as part of the change.
    const Frame source = pictureOut ? frames[0] : Frame{};
    double totalMs = 0;
    frameCount_ = frames.size();
    for (size_t i = 0; i < frames.size(); i++) {
        Frame& f = frames[i];
        Frame clean;
        if (o_.addNoise > 0) {
            clean = f;
            // Adding the frame index gives neighbouring frames different seeds, while the same
            // noise seed repeats the same noise on a later run.
            GaussianSource rng(o_.noiseSeed * 0x9E3779B97F4A7C15ull + i);
            // The chroma planes are taken out, given noise and put back through set_chroma(),
            // which expects Cr first. One generator serves Y, Cb and Cr in turn, so changing this
            // order changes the noise.
            std::vector<uint8_t> cr = f.cr_plane(), cb = f.cb_plane();
            add_gaussian_noise(f.y, o_.addNoise, rng);
            add_gaussian_noise(cb, o_.addNoise, rng);
            add_gaussian_noise(cr, o_.addNoise, rng);
            f.set_chroma(cr, cb);
        }
        // Holds the first frame with any added noise, so the comparison shows exactly what the
        // denoiser was given.
        if (!o_.compare.empty() && i == 0) before.push_back(f);
        // A second copy is needed because denoise() overwrites f, and the report sets both the
        // noisy and the denoised version against clean.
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
    if (o_.verbosity >= 0 && !o_.bench)
        std::fprintf(out_, "%s: %ux%u, %zu frame%s, %.1f ms denoising%s\n", job.input.c_str(), shownW, shownH,
                     frames.size(), frames.size() == 1 ? "" : "s", totalMs,
                     o_.passes > 1 ? (", " + std::to_string(o_.passes) + " passes").c_str() : "");

    // The output's pixel data, which --md5 digests and the writer stores.
    auto writeStart = Clock::now();
    std::vector<uint8_t> rawBytes;
    Picture& picture = input.picture;
    bool pictureChanged = false;
    Md5 md5;
    if (pictureOut) {
        // A raw frame becomes a picture here; a picture file takes the frame's change.
        if (in.kind == FileKind::Raw) picture = rgb_to_picture(frame_to_rgb(frames[0], shownW, shownH));
        // Raw input counts as changed because there is no input picture to hand back. Otherwise
        // the change is applied to the decoded samples, which has to happen before the colour
        // conversion on the next line.
        pictureChanged = in.kind == FileKind::Raw || apply_frame_change(picture, source, frames[0]);
        if (out.kind == FileKind::Png && picture.model == PictureModel::YCbCr) ycbcr_to_rgb(picture);
        if (o_.md5) {
            std::vector<uint8_t> digested;
            digested.reserve(picture.samples.size() * (picture.depth / 8));
            // A 16-bit sample goes in high byte first, 0x1234 as 0x12 then 0x34, so the digest
            // does not depend on the machine's byte order. It covers the samples, not the encoded
            // file, and so differs from a checksum of that file.
            for (uint16_t v : picture.samples) {
                if (picture.depth == 16) digested.push_back(uint8_t(v >> 8));
                digested.push_back(uint8_t(v));
            }
            md5.update(digested.data(), digested.size());
        }
    } else {
        std::vector<uint8_t> one;
        // Frames are packed one after another in input order at the shown size. These bytes are
        // also what is written, so for raw output the digest matches the file.
        for (const Frame& f : frames) {
            pack_raw(f, *out.layout, one, shownW, shownH);
            rawBytes.insert(rawBytes.end(), one.begin(), one.end());
        }
        md5.update(rawBytes.data(), rawBytes.size());
    }
    if (o_.md5) std::fprintf(out_, "%s  %s\n", md5.hex().c_str(), job.output.empty() ? job.input.c_str() : job.output.c_str());

    if (!job.output.empty()) {
        // A picture the denoise left as it is goes out as the very file that came in.
        bool ok = true;
        std::vector<uint8_t> encoded;
        // Points at whichever buffer is to be written: the packed raw frames, the input file or
        // the encoded picture. The report further down compares this pointer to tell whether the
        // input file was passed on.
        const std::vector<uint8_t>* bytes = &rawBytes;
        // The formats must match as well: an unchanged PNG written as JPEG still has to be
        // encoded.
        if (pictureOut && !pictureChanged && out.kind == in.kind) {
            bytes = &input.file;
        } else if (pictureOut) {
            // Extras go along unaltered within one format. With raw input they are the empty
            // defaults, and between PNG and JPEG they are converted first.
            const PictureExtras extras = in.kind == out.kind || in.kind == FileKind::Raw
                                             ? input.extras
                                             : extras_for_other_format(input.extras, out.kind == FileKind::Png);
            ok = out.kind == FileKind::Png ? encode_png(picture, extras, encoded, error)
                                           : encode_jpeg(picture, extras, o_.jpegQuality, encoded, error);
            if (!ok) error = job.output + ": " + error;
            bytes = &encoded;
        }
        // A failed encode skips the commit, so an incomplete picture does not reach the output.
        if (!ok || !target.commit(*bytes, error)) return fail(error);
        if (o_.verbosity > 0)
            std::fprintf(out_, "%s: read %.1f ms, denoise %.1f ms, write %.1f ms%s\n", job.input.c_str(), readMs,
                         totalMs, ms_since(writeStart), bytes == &input.file ? " (the input file as it was)" : "");
    }
    // Runs after the main output is committed, so a failure here counts the input as failed
    // although its output has been written.
    if (!o_.compare.empty()) {
        RgbImage a = frame_to_rgb(before[0], shownW, shownH);
        RgbImage b = frame_to_rgb(frames[0], shownW, shownH);
        RgbImage side = side_by_side(a, b, o_.haveCrop ? &o_.crop : nullptr);
        std::vector<uint8_t> encoded;
        if (!encode_png(rgb_to_picture(side), PictureExtras{}, encoded, error)) return fail(o_.compare + ": " + error);
        if (!comparison.commit(encoded, error)) return fail(error);
    }
    return true;
}

void progress(FILE* err, size_t done, size_t total, const std::string& name) {
    const int width = 30;
    // Integer division rounds down: 5 of 12 gives 150 / 12 = 12 marks out of 30. A total of zero
    // is replaced by 1 to avoid dividing by it.
    int filled = int(done * width / (total ? total : 1));
    std::string shown = printable(base_name(name));
    // Cut to 27 bytes plus three dots, 30 in all. The field below is padded to the same width, so
    // a short name fully covers a longer one drawn before it.
    if (shown.size() > 30) shown = shown.substr(0, 27) + "...";
    std::fprintf(err, "\r[%s%s] %zu/%zu %-30s", std::string(size_t(filled), '#').c_str(),
                 std::string(size_t(width - filled), ' ').c_str(), done, total, shown.c_str());
    // The finished bar is erased, so that the summary and any later line start on a clean line.
    if (done == total) std::fprintf(err, "\r\033[K");
    std::fflush(err);
}

} // namespace

// Runs the command from arguments to exit status. Option conflicts end with the usage status
// before any input is denoised; after that inputs fail one by one and the loop goes on. out may be
// switched to err early, so reports must go through these two parameters and not to stdout
// directly.
int run_wdn(int argc, char** argv, FILE* out, FILE* err) {
    Options o;
    std::string error;
    if (!parse_options(argc, argv, o, error)) {
        std::fprintf(err, "wdn: %s\n", error.c_str());
        return kExitUsage;
    }
    // With the output on standard output, the reports go to standard error.
    if (o.output == "-") out = err;
    if (o.help) {
        std::fputs(help_text().c_str(), out);
        return kExitOk;
    }
    if (o.version) {
        std::fprintf(out, "wdn %s\n", wdn_tool_version());
        return kExitOk;
    }
    // Has to come before the query below, which asks whether vector kernels are in use under this
    // setting.
    wdn_cpu_force_scalar(o.cpu == "c" ? 1 : 0);
    if (o.cpu == "neon" && !wdn_cpu_use_vector()) {
        std::fprintf(err, "wdn: --cpu neon: this build has no vector kernels\n");
        return kExitUsage;
    }
    if (!set_emulated_dsp(o.dsp)) {
        std::fprintf(err, "wdn: --dsp: this build has no emulated DSP\n");
        return kExitUsage;
    }

    FileFormat compareFormat;
    if (!o.compare.empty() && (!format_from_extension(o.compare, compareFormat) || compareFormat.kind != FileKind::Png)) {
        std::fprintf(err, "wdn: --compare %s: the side-by-side picture is a PNG; give a name ending in .png\n",
                     printable(o.compare).c_str());
        return kExitUsage;
    }
    if (!o.compare.empty() && !format_supported(FileKind::Png)) {
        std::fprintf(err, "wdn: --compare: this build of wdn has no PNG support\n");
        return kExitUsage;
    }

    // Lives in this function because the Runner keeps only a pointer to it.
    WdnToolTuning tuning{};
    if (!o.tuningFile.empty()) {
        // An empty error is the sign of success further down, so anything left over from earlier
        // calls must go first.
        error.clear();
        std::vector<uint8_t> text;
        bool read = read_whole_file(o.tuningFile, text, error);
        if (read && wdn_tool_parse_tuning(reinterpret_cast<const char*>(text.data()), text.size(), &tuning) != WDN_TOOL_OK)
            error = wdn_tool_last_message();
        if (!read || !error.empty()) {
            // rfind with position 0 tests whether the message already starts with the file name,
            // so that it is not printed twice.
            std::string shown = error.rfind(o.tuningFile, 0) == 0 ? error : o.tuningFile + ": " + error;
            std::fprintf(err, "wdn: %s\n", printable(shown).c_str());
            return kExitUsage;
        }
    }

    // Inputs: files as given, folders expanded to the pictures in them.
    std::vector<std::string> inputs;
    // Several inputs make a batch, and so does a single folder, even one holding a single picture.
    // In a batch the output names a folder.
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
        if (!o.compare.empty() || !o.emitThresholds.empty()) {
            std::fprintf(err, "wdn: %s takes a single input\n", o.compare.empty() ? "--emit-thresholds" : "--compare");
            return kExitUsage;
        }
        if (!o.output.empty()) {
            FileFormat named;
            // Refuses an existing file, and also a missing path that looks like a file: out.png is
            // refused, while a missing "out" is accepted and created further down.
            if ((path_exists(o.output) && !is_directory(o.output)) ||
                (!path_exists(o.output) && format_from_extension(o.output, named))) {
                std::fprintf(err, "wdn: %s: several inputs need a folder as output\n", printable(o.output).c_str());
                return kExitUsage;
            }
        }
        for (const std::string& in : inputs) {
            Job j{in, ""};
            if (!o.output.empty()) {
                std::string ext;
                FileFormat f;
                if (!o.outputFormat.empty() && parse_format(o.outputFormat, f))
                    ext = f.kind == FileKind::Png ? "png" : f.kind == FileKind::Jpeg ? "jpg" : f.layout->name;
                // Only the base name is kept, so results from different folders land side by side.
                // With --of png, photo.jpg becomes photo.png; without --of the name stays as it
                // is.
                std::string name = base_name(in);
                j.output = join_path(o.output, ext.empty() ? name : strip_extension(name) + "." + ext);
            }
            jobs.push_back(j);
        }
        // Two inputs of the same name from different folders would land on one output.
        std::vector<std::pair<std::string, std::string>> named;
        for (const Job& j : jobs)
            if (!j.output.empty()) named.emplace_back(j.output, j.input);
        // Sorting by output path brings equal targets together, so comparing neighbours finds any
        // clash. This also catches x.jpg and x.png from one folder when --of png turns both into
        // x.png.
        std::sort(named.begin(), named.end());
        for (size_t i = 1; i < named.size(); i++)
            if (named[i].first == named[i - 1].first) {
                std::fprintf(err, "wdn: %s and %s would both be written to %s; give them separate runs or folders\n",
                             printable(named[i - 1].second).c_str(), printable(named[i].second).c_str(),
                             printable(named[i].first).c_str());
                return kExitUsage;
            }
        // Created only after the checks above, so a refused command leaves no empty folder behind.
        if (!o.output.empty() && !make_directory(o.output, error)) {
            std::fprintf(err, "wdn: %s\n", printable(error).c_str());
            return kExitFailed;
        }
    } else {
        if (!o.output.empty() && is_directory(o.output)) {
            std::fprintf(err, "wdn: %s is a folder; give an output file name\n", printable(o.output).c_str());
            return kExitUsage;
        }
        jobs.push_back({inputs[0], o.output});
    }

    // Declared before the Runner, which refers to it, and so destroyed after it.
    LibraryLog log(err, o.verbosity > 0);
    Runner runner(o, o.tuningFile.empty() ? nullptr : &tuning, out, err, log);
    // Drawn only for a batch, when not silenced and when the error stream is a terminal, since the
    // carriage returns would clutter a log file.
    bool bar = batch && o.verbosity >= 0 && isatty(fileno(err));
    size_t failed = 0;
    auto t0 = Clock::now();
    for (size_t i = 0; i < jobs.size(); i++) {
        if (bar) progress(err, i, jobs.size(), jobs[i].input);
        // A failed input is counted and the loop goes on, so one bad file does not stop the batch.
        if (!runner.run(jobs[i])) failed++;
    }
    if (bar) progress(err, jobs.size(), jobs.size(), "");
    if (batch && o.verbosity >= 0)
        std::fprintf(out, "wdn: %zu file%s: %zu denoised, %zu failed, %.2f s\n", jobs.size(), jobs.size() == 1 ? "" : "s",
                     jobs.size() - failed, failed, ms_since(t0) / 1000.0);
    // Takes precedence over the plain failure status: if one input of three fails because the crop
    // does not fit, the run ends with the usage status even though the other two were written.
    if (runner.usage_failed()) return kExitUsage;
    return failed ? kExitFailed : kExitOk;
}

} // namespace wdn_tool
