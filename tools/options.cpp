// Option parsing in the manner of ffmpeg and dav1d: short and long options, values as the next word.
#include "tools/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "manager/wdn.h"
#include "tools/auto_strength_table.h"
#include "tools/frame.h"
#include "tools/message.h"
#include "tools/passes.h"

namespace wdn_tool {

namespace {
// Turns the words of a command line into an Options record, or into one error message, and builds
// the help text. parse_options calls parse_arguments, which walks the words once, hands number,
// size, crop and complexity values to the small parsers at the top, and checks how options combine
// only after the last word, so their order doesn't matter there. The small parsers report failure
// by returning false alone; the message, with the option's name and the accepted range, is put
// together by the caller. segment_height_for stands apart: it is called per frame, once the height
// is known.
bool to_u32(const std::string& s, uint32_t lo, uint32_t hi, uint32_t& out) {
    // strtoull accepts a sign and would wrap -1 round to a huge value, so signs are refused first.
    // An empty string would otherwise read as 0 with nothing left over and pass as a number.
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    // strtoull sets errno on overflow but never clears it, so a value left by an earlier call
    // would look like a failure here.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    // A nonzero *end means text is left after the digits, as in 12x. The range is checked on the
    // 64-bit value before narrowing, so 4294967297 is refused instead of turning into 1. On
    // failure out keeps its old value.
    if (errno || *end || v < lo || v > hi) return false;
    out = uint32_t(v);
    return true;
}

bool to_double(const std::string& s, double lo, double hi, double& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod also reads nan and inf. NaN compares false with both limits and would slip through
    // the range check, hence the isfinite test.
    if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Splits at the first x and needs a whole number from 1 to 65535 on each side. 1920x1080 splits at
// index 4; in 1920x1080x2 the right part is 1080x2, which to_u32 refuses. w may already be written
// when h fails, so callers must drop both on false.
bool parse_size(const std::string& s, uint32_t& w, uint32_t& h) {
    size_t x = s.find('x');
    return x != std::string::npos && to_u32(s.substr(0, x), 1, 65535, w) && to_u32(s.substr(x + 1), 1, 65535, h);
}

// WxH+X+Y
bool parse_crop(const std::string& s, Crop& c) {
    size_t p1 = s.find('+');
    if (p1 == std::string::npos) return false;
    size_t p2 = s.find('+', p1 + 1);
    if (p2 == std::string::npos) return false;
    // For 64x48+10+20 the plus signs are at 5 and 8: the size is the first 5 characters, x is the
    // 8 - 5 - 1 = 2 characters from index 6, and y is the rest from index 9. A third plus sign
    // ends up in y and fails there. Whether the region lies inside a picture is not checked here,
    // as no frame size is known yet.
    return parse_size(s.substr(0, p1), c.w, c.h) && to_u32(s.substr(p1 + 1, p2 - p1 - 1), 0, 65535, c.x) &&
           to_u32(s.substr(p2 + 1), 0, 65535, c.y);
}

// The words are matched exactly, case included. Any other word returns false and leaves out
// untouched.
bool parse_complexity(const std::string& s, uint32_t& out) {
    if (s == "full") out = 1;
    else if (s == "half") out = 0;
    else return false;
    return true;
}
} // namespace

// A nonzero request is returned as it is, even if it gives more than ten segments. Otherwise the
// loop rounds the segment count up and grows n until it is ten or fewer: heights up to 5120 keep
// 512, while 6000 rows need 12 segments at 512, still 11 at 592, and 10 at 608. The sum is done in
// 64 bits so that a height near the 32-bit limit can't wrap. denoise_shifted passes the padded
// height of its copies, not the frame's own.
uint32_t segment_height_for(uint32_t height, uint32_t requested) {
    if (requested) return requested;
    uint32_t n = 512;
    while ((uint64_t(height) + n - 1) / n > 10) n += 16;
    return n;
}

namespace {
// Fields are written as their options are met, so a repeated option generally replaces the earlier
// value, while inputs add up. On false the record may be half filled and only error is meaningful.
bool parse_arguments(int argc, char** argv, Options& o, std::string& error) {
    // Holds the preset only if the user named one. o.quality can't tell, because it starts out as
    // balanced.
    std::string qualityGiven;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Takes the next word as the value and moves i past it, so the loop doesn't read it again
        // as an option. The word is taken whatever it looks like: after -o, a word such as -y
        // becomes the output name.
        auto value = [&](std::string& v) {
            if (i + 1 >= argc) {
                error = "option " + a + " needs a value";
                return false;
            }
            v = argv[++i];
            return true;
        };
        // Always returns false, so a branch can set the message and leave in one statement.
        auto bad = [&](const std::string& v, const std::string& range) {
            error = "invalid value '" + v + "' for " + a + " (" + range + ")";
            return false;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-i") {
            if (!value(v)) return false;
            o.inputs.push_back(v);
        } else if (a == "-o") {
            if (!value(v)) return false;
            o.output = v;
        } else if (a == "-f") {
            if (!value(o.inputFormat)) return false;
        } else if (a == "--of") {
            if (!value(o.outputFormat)) return false;
        } else if (a == "-s") {
            if (!value(v)) return false;
            if (!parse_size(v, o.width, o.height)) return bad(v, "WxH, e.g. 1920x1080");
        } else if (a == "--segment-height") {
            if (!value(v)) return false;
            // The lower limit is 2 because 0 in this field stands for automatic. The parity test
            // runs after to_u32 has stored the number, so an odd one is left in the field, but the
            // parse fails with it.
            if (!to_u32(v, 2, 65534, o.segmentHeight) || o.segmentHeight % 2) return bad(v, "an even number of rows, 2..65534");
        } else if (a == "--overlap") {
            if (!value(v)) return false;
            // Unlike the segment height, 0 is a real value here and asks for no borrowed rows.
            if (!to_u32(v, 0, 65534, o.overlap) || o.overlap % 2) return bad(v, "an even number of rows");
        } else if (a == "--complexity" || a == "--luma-complexity" || a == "--chroma-complexity") {
            if (!value(v)) return false;
            uint32_t c = 0;
            if (!parse_complexity(v, c)) return bad(v, "full or half");
            // Each test excludes only the other plane kind's option, so --complexity passes both
            // and sets both fields. With --complexity half --luma-complexity full, luma ends at 1
            // and chroma at 0; in the reverse order both end at 0.
            if (a != "--chroma-complexity") o.lumaComplexity = c;
            if (a != "--luma-complexity") o.chromaComplexity = c;
        } else if (a == "--luma") {
            o.lumaOnly = true;
        } else if (a == "--chroma") {
            o.chromaOnly = true;
        } else if (a == "--strength") {
            if (!value(v)) return false;
            double scale = 0;
            if (v == "auto") scale = 1.0;
            else if (v == "light") scale = 0.6;
            else if (v == "strong") scale = 1.6;
            else if (!to_double(v, 0.0, 10.0, scale)) return bad(v, "auto, light, strong or a factor 0..10");
            // The word is kept as typed next to the factor it stands for: light is stored with
            // 0.6, and a typed 0.6 gives the same factor under a different word.
            o.strength = v;
            o.strengthScale = scale;
        } else if (a == "--noise-level") {
            if (!value(v)) return false;
            size_t comma = v.find(',');
            // Without a comma, substr takes the whole word for luma and chroma copies it, so 3
            // gives 3 and 3, while 3,1.5 gives 3 and 1.5. A trailing comma leaves chroma empty,
            // which to_double refuses, and a second comma stays in the chroma part and fails there
            // too.
            std::string luma = v.substr(0, comma), chroma = comma == std::string::npos ? luma : v.substr(comma + 1);
            if (!to_double(luma, 0.0, 100.0, o.noiseLevel[0]) || !to_double(chroma, 0.0, 100.0, o.noiseLevel[1]))
                return bad(v, "a sigma of 0..100 sample values, or two (luma,chroma)");
        } else if (a == "--passes") {
            if (!value(v)) return false;
            if (!to_u32(v, 1, kMaxPasses, o.passes)) return bad(v, "1.." + std::to_string(kMaxPasses) + " passes");
            // passes has a valid default of 1, so only this flag shows that the user chose the
            // count.
            o.passesGiven = true;
        } else if (a == "--quality") {
            if (!value(v)) return false;
            if (v != "balanced" && v != "best") return bad(v, "balanced or best");
            // Repeating the same preset is accepted; only two different ones conflict.
            if (!qualityGiven.empty() && qualityGiven != v) {
                error = "--quality given twice (" + qualityGiven + ", " + v + ")";
                return false;
            }
            qualityGiven = o.quality = v;
        } else if (a == "--tuning") {
            if (!value(o.tuningFile)) return false;
        } else if (a == "--compare") {
            if (!value(o.compare)) return false;
        } else if (a == "--crop") {
            if (!value(v)) return false;
            if (!parse_crop(v, o.crop) || o.crop.w == 0 || o.crop.h == 0) return bad(v, "WxH+X+Y");
            // Records that a region was asked for, which the check after the loop needs in order
            // to insist on --compare.
            o.haveCrop = true;
        } else if (a == "--md5") {
            o.md5 = true;
        } else if (a == "--bench") {
            if (!value(v)) return false;
            // The minimum of 1 keeps 0 free to mean that no benchmark was asked for.
            if (!to_u32(v, 1, 100000, o.bench)) return bad(v, "1..100000 repetitions");
        } else if (a == "--cpu") {
            if (!value(v)) return false;
            if (v != "c" && v != "neon") return bad(v, "c or neon");
            o.cpu = v;
        } else if (a == "--dsp") {
            o.dsp = true;
        } else if (a == "-v") {
            o.verbosity = 1;
        } else if (a == "-q") {
            // -v and -q write the same field, so the later one wins.
            o.verbosity = -1;
        } else if (a == "-y") {
            o.overwrite = true;
        } else if (a == "--add-noise") {
            if (!value(v)) return false;
            if (!to_double(v, 0.0, 100.0, o.addNoise)) return bad(v, "a sigma of 0..100 sample values");
        } else if (a == "--noise-seed") {
            if (!value(v)) return false;
            // Parsed into a local because to_u32 needs a 32-bit target and noiseSeed is 64 bits
            // wide.
            uint32_t s = 0;
            if (!to_u32(v, 0, 0xFFFFFFFFu, s)) return bad(v, "0..4294967295");
            o.noiseSeed = s;
        } else if (a == "--jpeg-quality") {
            if (!value(v)) return false;
            uint32_t q = 0;
            if (!to_u32(v, 1, 100, q)) return bad(v, "1..100");
            // An unknown word starting with a dash is an error, not a file name. A lone dash is
            // exempt and goes to the inputs like any other plain word.
            o.jpegQuality = int(q);
        } else if (!a.empty() && a[0] == '-' && a != "-") {
            error = "unknown option " + a + " (see wdn --help)";
            return false;
        } else {
            o.inputs.push_back(a);
        }
    }
    // Help and version need no input or output, so the checks below are skipped. The loop has
    // still read every word, so --help followed by an unknown option fails.
    if (o.help || o.version) return true;
    // Naming balanced counts as well: --passes 4 --quality balanced is refused, although balanced
    // is the default.
    if (o.passesGiven && !qualityGiven.empty()) {
        error = "--passes and --quality exclude each other (--quality " + qualityGiven + " sets the passes)";
        return false;
    }
    // An explicit count stands; otherwise the preset decides, so code that uses o.passes needn't
    // look at o.quality.
    if (!o.passesGiven) o.passes = o.quality == "best" ? kBestPasses : 1;
    if (o.lumaOnly && o.chromaOnly) {
        error = "--luma and --chroma exclude each other (leave both out to denoise all planes)";
        return false;
    }
    // Skipped for an automatic height, which isn't known until a frame is. The default overlap of
    // 32 counts too, so --segment-height 16 alone is refused until a smaller --overlap is given.
    if (o.segmentHeight && o.overlap > o.segmentHeight) {
        error = "--overlap " + std::to_string(o.overlap) + " is larger than --segment-height " +
                std::to_string(o.segmentHeight);
        return false;
    }
    if (o.inputs.empty()) {
        error = "no input (wdn [options] -i INPUT -o OUTPUT; see wdn --help)";
        return false;
    }
    // A run without -o must have some other result to show: a checksum, timings, a comparison
    // picture or the PSNR printed for added noise. --add-noise 0 adds nothing and doesn't count.
    if (o.output.empty() && !o.md5 && !o.bench && o.compare.empty() && o.addNoise == 0) {
        error = "no output: give -o OUTPUT (or --md5, --bench N, --compare FILE.png)";
        return false;
    }
    if (o.haveCrop && o.compare.empty()) {
        error = "--crop needs --compare FILE.png";
        return false;
    }
    return true;
}

} // namespace

bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    bool ok = parse_arguments(argc, argv, o, error);
    // Messages quote command line words as typed, so they go through printable here, in one place,
    // whichever return they came from.
    error = printable(error);
    return ok;
}

// Layout names, the threshold limit, noise floors and pass counts are inserted from the tables and
// constants, so those follow a change by themselves. Other defaults, such as 512, 32 and 95, are
// typed into the text and must be edited along with options.h.
std::string help_text() {
    std::string layouts_list;
    for (const Layout& l : layouts()) {
        std::string name = l.name;
        // Pads each name to a 20-character column, so nv21 gets 16 spaces. A name longer than 20
        // would be cut, and one of exactly 20 would touch its description.
        name.resize(20, ' ');
        layouts_list += "      " + name + l.description + "\n";
    }
    char maxThreshold[32];
    // The limit is a fixed-point number with 20 fraction bits, and 1048576 is 2 to the 20th: a
    // stored 1572864 would print as 1.500. The double divisor keeps the fraction.
    std::snprintf(maxThreshold, sizeof maxThreshold, "%.3f", WDN_MAX_THRESHOLD_Q20 / 1048576.0);
    char floors[64];
    std::snprintf(floors, sizeof floors, "luma %g, chroma %g", kLumaCleanSigma, kChromaCleanSigma);
    // The first block is wrapped in std::string because two string literals can't be added with +.
    // From there each + appends to a string, which also lets the char array maxThreshold be joined
    // directly.
    return std::string(
               "usage: wdn [options] -i INPUT -o OUTPUT\n"
               "       wdn [options] INPUT... -o DIR       (batch: files or folders)\n"
               "\n"
               "Denoises YUV frames, PNG and JPEG pictures with the wavelet denoiser library.\n"
               "\n"
               "Files:\n"
               "  -i FILE               input (repeatable; a folder takes every picture in it)\n"
               "  -o FILE|DIR           output; a folder when there are several inputs\n"
               "  -f FORMAT             input format (default: from the extension)\n"
               "  --of FORMAT           output format (default: from the extension; .yuv keeps the\n"
               "                        input's layout, nv21 for a picture input)\n"
               "  -s WxH                frame size of raw input (required for raw)\n"
               "  -y                    overwrite existing output files (default: refuse)\n"
               "  --jpeg-quality Q      quality of JPEG output, 1..100 (default 95)\n"
               "  Formats: png, jpeg (jpg), and the raw layouts:\n") +
           layouts_list +
           "  Raw files may hold several frames one after another; each is denoised in turn.\n"
           "  Pictures are converted with the full-range BT.601 matrix, chroma as 2x2 means.\n"
           "\n"
           "Strength:\n"
           "  --strength S          auto, light (0.6 x auto), strong (1.6 x auto) or a factor of the\n"
           "                        automatic thresholds (default auto: per plane and frame, from the\n"
           "                        estimated noise level; a plane without measurable noise is left\n"
           "                        as it is)\n"
           "  --noise-level S[,C]   the frame's noise level in sample values, in place of the\n"
           "                        estimate: S for every plane, or S for luma and C for chroma\n"
           "                        (default: estimated per plane and frame). For frames whose\n"
           "                        noise is known, and for dense fine texture with no flat part\n"
           "                        (foliage, gravel), which the estimate reads as noise. Below\n"
           "                        the rule's floor (" + std::string(floors) + ") a plane is left as it is\n"
           "  --quality Q           balanced or best (default balanced). balanced: one full-resolution\n"
           "                        pass, what the camera itself produces. best: " + std::to_string(kBestPasses) + " shifted passes\n"
           "                        averaged (--passes " + std::to_string(kBestPasses) + "): about 1 dB more luma PSNR at\n"
           "                        sigma 10, in about four times the time (tools/PASSES.md)\n"
           "  --passes N            denoise N shifted copies of the frame (1.." + std::to_string(kMaxPasses) + ", default 1), shift\n"
           "                        each result back and average them, rounding once: the wavelet\n"
           "                        grid falls elsewhere in each pass, so its artefacts average out.\n"
           "                        Shifts (x,y): 2 passes (0,0) (1,1); 4 passes (0,0) (1,3) (2,1) (3,2);\n"
           "                        8 passes add (2,2) (3,1) (0,3) (1,0); other counts take the first N\n"
           "                        of those eight. Chroma moves by as many of its own samples; the\n"
           "                        borders are mirrored. Automatic thresholds are scaled by\n"
           "                        factors calibrated per N, level and noise level; --tuning\n"
           "                        sets are used as given\n"
           "  --tuning FILE         thresholds from a text file, one set per line, finest level\n"
           "                        first, in coefficient units (0.." +
           maxThreshold +
           "):\n"
           "                          luma.band 3 2 1.5 1\n"
           "                          luma.diagonal 2 1.5 1 1\n"
           "                        and cb.band, cb.diagonal, cr.band, cr.diagonal; '#' starts a\n"
           "                        comment; sets not given stay automatic\n"
           "\n"
           "Request:\n"
           "  --segment-height N    own rows per segment, even (default 512, raised in steps of 16\n"
           "                        while the frame would need more than 10 segments)\n"
           "  --overlap O           rows borrowed from each neighbouring segment, even, at most the\n"
           "                        segment height (default 32; keep it a multiple of 16 so every\n"
           "                        level's segment boundary falls on whole coefficients; below 32\n"
           "                        seams can show)\n"
           "  --complexity C        full or half, both plane kinds (default full). half runs the\n"
           "                        half-resolution pipeline: faster, but it only moves 2x2 block\n"
           "                        means, so it removes at most about a quarter of white noise's\n"
           "                        energy\n"
           "  --luma-complexity C   the same for luma alone (default full)\n"
           "  --chroma-complexity C the same for chroma alone (default full)\n"
           "  --luma                denoise only the luma plane\n"
           "  --chroma              denoise only the chroma planes\n"
           "\n"
           "Checks and measurements:\n"
           "  --md5                 print the MD5 of the output's pixel data (raw frame bytes in the\n"
           "                        output layout, or the RGB bytes of a picture)\n"
           "  --bench N             denoise each frame N times; print the median, min and max time\n"
           "                        per frame and the time of a plain copy of the frame's bytes\n"
           "  --compare FILE.png    write input | output side by side\n"
           "  --crop WxH+X+Y        with --compare: add a zoomed view of this region below\n"
           "  --add-noise SIGMA     add Gaussian noise of this level (in sample values) to every\n"
           "                        plane first, and print the PSNR of each plane before and after\n"
           "  --noise-seed N        seed of --add-noise (default 1)\n"
           "  --cpu c|neon          force the scalar or the vector kernels (default: vector)\n"
           "  --dsp                 switch the host's emulated DSP on\n"
           "  -v                    show the library's log and the estimated noise and thresholds\n"
           "  -q                    quiet: errors only (default: a summary line; the library's log\n"
           "                        is shown only when a frame fails)\n"
           "  -h, --help            this text\n"
           "  --version             the tool's version\n"
           "\n"
           "Exit status: 0 when every file was denoised, 1 when any failed, 2 for a usage error.\n";
}

} // namespace wdn_tool
