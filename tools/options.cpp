// Option parsing in the manner of ffmpeg and dav1d: short and long options, values as the next word.
#include "tools/options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "wdn.h"
#include "tools/auto_strength_table.h"
#include "tools/frame.h"
#include "tools/message.h"
#include "tools/passes.h"

namespace wdn_tool {

namespace {
// Reads a whole decimal number within lo..hi, both ends included. out is written only on success,
// so a refused value leaves the caller's field as it was.
bool to_u32(const std::string& s, uint32_t lo, uint32_t hi, uint32_t& out) {
    // strtoull accepts a sign and would turn "-1" into a huge unsigned value, so signs are refused
    // before it runs.
    if (s.empty() || s[0] == '-' || s[0] == '+') return false;
    // strtoull reports overflow only through errno and never resets it, so a value left by an
    // earlier call would make a good number look bad.
    errno = 0;
    char* end = nullptr;
    unsigned long long v = std::strtoull(s.c_str(), &end, 10);
    // end stops at the first character that is not part of the number: "12x" leaves it on 'x', and
    // "abc" leaves it at the start, so both are refused. The range test runs on the 64-bit value,
    // before the cast to 32 bits could cut it.
    if (errno || *end || v < lo || v > hi) return false;
    out = uint32_t(v);
    return true;
}

// The floating-point counterpart of to_u32, with the same rule that out changes only on success. A
// sign is allowed here, so the callers' lower bound of 0 is what refuses negative values.
bool to_double(const std::string& s, double lo, double hi, double& out) {
    if (s.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(s.c_str(), &end);
    // strtod also reads "inf" and "nan". A NaN compares false with both bounds and would pass the
    // range test, so isfinite has to refuse it.
    if (errno || *end || !std::isfinite(v) || v < lo || v > hi) return false;
    out = v;
    return true;
}

// Splits at the first 'x', so "1920x1080" gives w 1920 and h 1080. A second 'x' lands in the
// height part and is refused there, as is an empty part. Both sides must be 1..65535. w may
// already be written when the height is refused.
bool parse_size(const std::string& s, uint32_t& w, uint32_t& h) {
    size_t x = s.find('x');
    return x != std::string::npos && to_u32(s.substr(0, x), 1, 65535, w) && to_u32(s.substr(x + 1), 1, 65535, h);
}

// WxH+X+Y
bool parse_crop(const std::string& s, Crop& c) {
    // Traced for "64x48+10+20": p1 is 5 and p2 is 8, so the size is the first 5 characters, X the
    // 2 characters from 6 ("10") and Y everything from 9 ("20").
    size_t p1 = s.find('+');
    if (p1 == std::string::npos) return false;
    size_t p2 = s.find('+', p1 + 1);
    if (p2 == std::string::npos) return false;
    // The size must be at least 1x1 while the offsets may be 0. A third '+' stays in the Y part,
    // where to_u32 refuses it. Whether the region lies inside the picture is not checked here,
    // since the frame size is not known to this function.
    return parse_size(s.substr(0, p1), c.w, c.h) && to_u32(s.substr(p1 + 1, p2 - p1 - 1), 0, 65535, c.x) &&
           to_u32(s.substr(p2 + 1), 0, 65535, c.y);
}

// Maps the word to the number stored in the options, full to 1 and half to 0. Case matters, and
// any other word leaves out unchanged.
bool parse_complexity(const std::string& s, uint32_t& out) {
    if (s == "full") out = 1;
    else if (s == "half") out = 0;
    else return false;
    return true;
}
} // namespace

namespace {

// What a row's parser sees: the options being filled and what earlier rows recorded.
struct ParseState {
    // A reference, so parsers fill the caller's options directly. When a later word is refused,
    // what earlier words set stays in place.
    Options& o;
    // The value of --quality as typed, empty while the option has not been seen. It tells an
    // explicit "--quality balanced" from the default, which the check against --passes needs.
    std::string qualityGiven;
    std::string error; // set by a parser for a message of its own; otherwise the row's range is quoted
};
using Parser = bool (*)(const std::string& value, ParseState& st);

// Groups the rows for the help: section_text picks rows by this value and help_text prints the
// sections under their headings. It has no effect on parsing.
enum class Section { Files, Strength, Request, Checks };

// One option: its names, its argument (empty for a flag), how its value is parsed (the range text
// is quoted when the value is refused), its default as --help shows it, and its help lines.
struct OptionRow {
    const char* shortName; // "-i", or nullptr
    const char* longName;  // "--overlap", or nullptr
    const char* argument;  // "N", or nullptr for a flag
    // Called for flags too, with an empty value. It stores the result in st.o and returns whether
    // the value was accepted; flags return the value of their own assignment, which is true. It is
    // a plain function pointer, so the lambdas in the table cannot capture anything.
    Parser parse;
    // Quoted in parentheses after a refused value. It is empty in rows whose parser accepts
    // everything, so a parser that gains a way to fail needs a text here or a message in st.error.
    std::string range;
    std::string defaultText; // shown as "(default ...)"; empty: none
    std::string help;        // lines separated by '\n'
    Section section;
};

// The largest threshold for the help text. WDN_MAX_THRESHOLD_Q20 is fixed point with 20 fractional
// bits, so dividing by 2^20 = 1048576 gives coefficient units: 1572864 would print as 1.500.
std::string printable_max_threshold() {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", WDN_MAX_THRESHOLD_Q20 / 1048576.0);
    return text;
}

// The one table behind both parsing and help, so a new option needs only a row here. It is built
// on the first call and lives until the program ends, which keeps the pointers from find_row
// valid. Within a section, the order of the rows is the order in the help.
const std::vector<OptionRow>& option_rows() {
    // These texts are spliced into the help lines from the constants themselves, so the help
    // follows when a constant changes. The table copies them when it is first built.
    char floors[64];
    std::snprintf(floors, sizeof floors, "luma %g, chroma %g", kLumaCleanSigma, kChromaCleanSigma);
    const std::string best = std::to_string(kBestPasses), most = std::to_string(kMaxPasses);
    static const std::vector<OptionRow> rows = {
        // Files
        {"-i", nullptr, "FILE", [](const std::string& v, ParseState& st) { st.o.inputs.push_back(v); return true; }, "",
         "", "input (repeatable; a folder takes every picture in it)", Section::Files},
        {"-o", nullptr, "FILE|DIR", [](const std::string& v, ParseState& st) { st.o.output = v; return true; }, "", "",
         "output; a folder when there are several inputs", Section::Files},
        {"-f", nullptr, "FORMAT", [](const std::string& v, ParseState& st) { st.o.inputFormat = v; return true; }, "",
         "from the extension", "input format", Section::Files},
        {nullptr, "--of", "FORMAT", [](const std::string& v, ParseState& st) { st.o.outputFormat = v; return true; },
         "", "from the extension; .yuv keeps\nthe input's layout, nv21 for a picture input", "output format",
         Section::Files},
        {"-s", nullptr, "WxH", [](const std::string& v, ParseState& st) { return parse_size(v, st.o.width, st.o.height); },
         "WxH, e.g. 1920x1080", "", "frame size of raw input (required for raw)", Section::Files},
        {"-y", nullptr, nullptr, [](const std::string&, ParseState& st) { return st.o.overwrite = true; }, "",
         "refuse", "overwrite existing output files", Section::Files},
        {nullptr, "--jpeg-quality", "Q",
         [](const std::string& v, ParseState& st) {
             // Parsed into a local of the type to_u32 writes, then converted to the int field once
             // the range is known to hold.
             uint32_t q = 0;
             if (!to_u32(v, 1, 100, q)) return false;
             st.o.jpegQuality = int(q);
             return true;
         },
         "1..100", "95", "quality of JPEG output, 1..100", Section::Files},
        // Strength
        {nullptr, "--strength", "S",
         [](const std::string& v, ParseState& st) {
             // The words are names for fixed factors, and a number is used as the factor itself,
             // so "light" and "0.6" give the same scale. Both the word and the factor are stored,
             // and only after the value has been accepted.
             double scale = 0;
             if (v == "auto") scale = 1.0;
             else if (v == "light") scale = 0.6;
             else if (v == "strong") scale = 1.6;
             else if (!to_double(v, 0.0, 10.0, scale)) return false;
             st.o.strength = v;
             st.o.strengthScale = scale;
             return true;
         },
         "auto, light, strong or a factor 0..10",
         "auto: per\nplane and frame, from the estimated noise level; a plane without\nmeasurable noise is left as it is",
         "auto, light (0.6 x auto), strong (1.6 x auto) or a factor of the\nautomatic thresholds",
         Section::Strength},
        {nullptr, "--noise-level", "S[,C]",
         [](const std::string& v, ParseState& st) {
             // "5" gives 5 for luma and chroma, "5,3" gives luma 5 and chroma 3. Only the first
             // comma splits: "5," leaves an empty chroma part and "5,3,1" leaves "3,1", and
             // to_double refuses both.
             size_t comma = v.find(',');
             std::string luma = v.substr(0, comma), chroma = comma == std::string::npos ? luma : v.substr(comma + 1);
             return to_double(luma, 0.0, 100.0, st.o.noiseLevel[0]) && to_double(chroma, 0.0, 100.0, st.o.noiseLevel[1]);
         },
         "a sigma of 0..100 sample values, or two (luma,chroma)", "estimated per plane and frame",
         "the frame's noise level in sample values, in place of the\nestimate: S for every plane, or S for luma and C "
         "for chroma.\nFor frames whose noise is known, and for dense fine texture with\nno flat part (foliage, "
         "gravel), which the estimate reads as\nnoise. Below the rule's floor (" +
             std::string(floors) + ") a plane is\nleft as it is",
         Section::Strength},
        {nullptr, "--quality", "Q",
         [](const std::string& v, ParseState& st) {
             if (v != "balanced" && v != "best") return false;
             // Repeating the same value is harmless and accepted. Two different values are refused
             // with a message of their own, because each is valid alone and quoting the range
             // would not explain the refusal.
             if (!st.qualityGiven.empty() && st.qualityGiven != v) {
                 st.error = "--quality given twice (" + st.qualityGiven + ", " + v + ")";
                 return false;
             }
             st.qualityGiven = st.o.quality = v;
             return true;
         },
         "balanced or best", "balanced",
         "balanced or best. balanced: one full-resolution pass, what the\ncamera itself produces. best: " + best +
             " shifted passes averaged\n(--passes " + best +
             "): about 1 dB more luma PSNR at sigma 10, in about\nfour times the time (tools/PASSES.md)",
         Section::Strength},
        {nullptr, "--passes", "N",
         [](const std::string& v, ParseState& st) { return st.o.passesGiven = to_u32(v, 1, kMaxPasses, st.o.passes); },
         "1.." + most + " passes", "1",
         "denoise N shifted copies of the frame (1.." + most +
             "), shift each result\nback and average them, rounding once: the wavelet grid falls\nelsewhere in each "
             "pass, so its artefacts average out.\nShifts (x,y): 2 passes (0,0) (1,1); 4 passes (0,0) (1,3) (2,1) "
             "(3,2);\n8 passes add (2,2) (3,1) (0,3) (1,0); other counts take the first N\nof those eight. Chroma moves "
             "by as many of its own samples; the\nborders are mirrored. Automatic thresholds are scaled by\nfactors "
             "calibrated per N, level and noise level; --tuning\nsets are used as given",
         Section::Strength},
        {nullptr, "--tuning", "FILE", [](const std::string& v, ParseState& st) { st.o.tuningFile = v; return true; },
         "", "",
         "thresholds from a text file, one set per line, finest level\nfirst, in coefficient units (0.." +
             printable_max_threshold() +
             "):\n  luma.band 3 2 1.5 1\n  luma.diagonal 2 1.5 1 1\nand cb.band, cb.diagonal, cr.band, cr.diagonal; "
             "'#' starts a\ncomment; sets not given stay automatic",
         Section::Strength},
        // Request
        {nullptr, "--segment-height", "N",
         [](const std::string& v, ParseState& st) {
             // The parity test comes after to_u32 has stored the number, so an odd value is in the
             // field when the parser returns false; parsing stops there with an error. The lower
             // bound of 2 means 0 cannot be given, and the later overlap check skips a height of
             // 0.
             return to_u32(v, 2, 65534, st.o.segmentHeight) && st.o.segmentHeight % 2 == 0;
         },
         "an even number of rows, 2..65534", "512, raised in steps of 16 while the\nframe would need more than 10 segments",
         "own rows per segment, even", Section::Request},
        {nullptr, "--overlap", "O",
         [](const std::string& v, ParseState& st) { return to_u32(v, 0, 65534, st.o.overlap) && st.o.overlap % 2 == 0; },
         "an even number of rows", "32",
         "rows borrowed from each neighbouring segment, even, at most the\nsegment height; keep it a multiple of 16 "
         "so every level's segment\nboundary falls on whole coefficients; below 32 seams can show",
         Section::Request},
        {nullptr, "--complexity", "C",
         [](const std::string& v, ParseState& st) {
             // One local for both plane kinds, so either both change or neither does. Options
             // apply in the order given: "--complexity half --luma-complexity full" ends with luma
             // full and chroma half, while the reverse order ends with both half.
             uint32_t c = 0;
             if (!parse_complexity(v, c)) return false;
             st.o.lumaComplexity = st.o.chromaComplexity = c;
             return true;
         },
         "full or half", "full",
         "full or half, both plane kinds. half runs the half-resolution\npipeline: faster, but it only moves 2x2 "
         "block means, so it\nremoves at most about a quarter of white noise's energy",
         Section::Request},
        {nullptr, "--luma-complexity", "C",
         [](const std::string& v, ParseState& st) { return parse_complexity(v, st.o.lumaComplexity); }, "full or half",
         "full", "the same for luma alone", Section::Request},
        {nullptr, "--chroma-complexity", "C",
         [](const std::string& v, ParseState& st) { return parse_complexity(v, st.o.chromaComplexity); },
         "full or half", "full", "the same for chroma alone", Section::Request},
        {nullptr, "--luma", nullptr, [](const std::string&, ParseState& st) { return st.o.lumaOnly = true; }, "", "",
         "denoise only the luma plane", Section::Request},
        {nullptr, "--chroma", nullptr, [](const std::string&, ParseState& st) { return st.o.chromaOnly = true; }, "",
         "", "denoise only the chroma planes", Section::Request},
        // Checks and measurements
        {nullptr, "--md5", nullptr, [](const std::string&, ParseState& st) { return st.o.md5 = true; }, "", "",
         "print the MD5 of the output's pixel data (raw frame bytes in the\noutput layout, or the RGB bytes of a "
         "picture)",
         Section::Checks},
        {nullptr, "--bench", "N", [](const std::string& v, ParseState& st) { return to_u32(v, 1, 100000, st.o.bench); },
         "1..100000 repetitions", "",
         "denoise each frame N times; print the median, min and max time\nper frame and the time of a plain copy of "
         "the frame's bytes",
         Section::Checks},
        {nullptr, "--compare", "FILE.png", [](const std::string& v, ParseState& st) { st.o.compare = v; return true; },
         "", "", "write input | output side by side", Section::Checks},
        {nullptr, "--crop", "WxH+X+Y",
         [](const std::string& v, ParseState& st) {
             // The assignment binds last, so haveCrop takes the result of the whole condition and
             // is true only for a region that was parsed in full.
             return st.o.haveCrop = parse_crop(v, st.o.crop) && st.o.crop.w != 0 && st.o.crop.h != 0;
         },
         "WxH+X+Y", "", "with --compare: add a zoomed view of this region below", Section::Checks},
        {nullptr, "--emit-thresholds", "BASE",
         [](const std::string& v, ParseState& st) {
             // An empty name is refused because the check for an output reads an empty
             // emitThresholds as the option not being given.
             st.o.emitThresholds = v;
             return !v.empty();
         },
         "a base file name", "",
         "write the thresholds used for the frame to BASE.txt (a tuning\nfile: --tuning BASE.txt with the same "
         "--passes and complexities\ngives the same bytes), BASE.h (the two DenoiseParams blocks as\na C "
         "initializer, 25 Q20 words each) and BASE.json; the frames\nof a multi-frame file go to BASE-N.*",
         Section::Checks},
        {nullptr, "--add-noise", "SIGMA",
         [](const std::string& v, ParseState& st) { return to_double(v, 0.0, 100.0, st.o.addNoise); },
         "a sigma of 0..100 sample values", "",
         "add Gaussian noise of this level (in sample values) to every\nplane first, and print the PSNR of each plane "
         "before and after",
         Section::Checks},
        {nullptr, "--noise-seed", "N",
         [](const std::string& v, ParseState& st) {
             uint32_t seed = 0;
             if (!to_u32(v, 0, 0xFFFFFFFFu, seed)) return false;
             st.o.noiseSeed = seed;
             return true;
         },
         "0..4294967295", "1", "seed of --add-noise", Section::Checks},
        {nullptr, "--cpu", "c|neon",
         [](const std::string& v, ParseState& st) {
             if (v != "c" && v != "neon") return false;
             st.o.cpu = v;
             return true;
         },
         "c or neon", "vector", "force the scalar or the vector kernels", Section::Checks},
        {nullptr, "--dsp", nullptr, [](const std::string&, ParseState& st) { return st.o.dsp = true; }, "", "",
         "switch the host's emulated DSP on", Section::Checks},
        {"-v", nullptr, nullptr, [](const std::string&, ParseState& st) { return (st.o.verbosity = 1) != 0; }, "", "",
         "show the library's log and the estimated noise and thresholds", Section::Checks},
        {"-q", nullptr, nullptr, [](const std::string&, ParseState& st) { return (st.o.verbosity = -1) != 0; }, "",
         "a summary line; the library's\nlog is shown only when a frame fails", "quiet: errors only", Section::Checks},
        {"-h", "--help", nullptr, [](const std::string&, ParseState& st) { return st.o.help = true; }, "", "",
         "this text", Section::Checks},
        {nullptr, "--version", nullptr, [](const std::string&, ParseState& st) { return st.o.version = true; }, "", "",
         "the tool's version", Section::Checks},
    };
    return rows;
}

// Looks for an exact match in either name; long options cannot be abbreviated. The null tests must
// come first, since comparing a std::string with a null pointer is undefined. Returns nullptr for
// an unknown name.
const OptionRow* find_row(const std::string& name) {
    for (const OptionRow& r : option_rows())
        if ((r.shortName && name == r.shortName) || (r.longName && name == r.longName)) return &r;
    return nullptr;
}

// Works in two steps: the loop hands each word to its row's parser, then the checks on
// combinations run once all options are known, so they do not depend on the order of the words.
// The first problem ends the parse with a message in error, and o then holds whatever was set up
// to that point. For most repeated options the last value counts, while -i adds to the list.
bool parse_arguments(int argc, char** argv, Options& o, std::string& error) {
    ParseState st{o, "", ""};
    bool optionsEnd = false;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        // Words without a leading '-' join the same list as -i, in command-line order. An empty
        // word and a lone "-" count as inputs too, and the empty test has to precede a[0]. An
        // option's value never gets here, because it is consumed together with its option.
        if (optionsEnd || a.empty() || a[0] != '-' || a == "-") {
            o.inputs.push_back(a);
            continue;
        }
        if (a == "--") {
            optionsEnd = true; // every word after it is an input, even one starting with '-'
            continue;
        }
        // --name=value for long options; short ones take their value as the next word.
        std::string name = a, value;
        // Kept apart from value because an empty value can still have been given: "--compare=" has
        // one, "--compare" has not.
        bool inlineValue = false;
        size_t eq = a.find('=');
        // rfind with position 0 only tests whether the word starts with "--". The first '='
        // splits, so "--compare=a=b.png" keeps "a=b.png" as the value. A short option written as
        // "-i=x" stays whole and is then reported as unknown.
        if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
            name = a.substr(0, eq);
            value = a.substr(eq + 1);
            inlineValue = true;
        }
        const OptionRow* row = find_row(name);
        if (!row) {
            error = "unknown option " + name + " (see wdn --help)";
            return false;
        }
        // A flag's parser ignores its value, so without this test "--md5=no" would switch the flag
        // on.
        if (!row->argument && inlineValue) {
            error = "option " + name + " takes no value";
            return false;
        }
        if (row->argument && !inlineValue) {
            if (i + 1 >= argc) {
                error = "option " + name + " needs a value";
                return false;
            }
            // The next word is taken whatever it looks like, even with a leading '-', and the
            // increment keeps the loop from reading it again as an option or input.
            value = argv[++i];
        }
        st.error.clear();
        if (!row->parse(value, st)) {
            // A parser's own message wins; otherwise the message is built from the value, the name
            // as typed and the row's range text.
            error = !st.error.empty() ? st.error : "invalid value '" + value + "' for " + name + " (" + row->range + ")";
            return false;
        }
    }
    // Help and version need no input or output, so the checks below are skipped. The loop has
    // already run to its end, so an invalid option elsewhere on the line is still an error.
    if (o.help || o.version) return true;
    // Both options decide the number of passes, so they are refused together even where they
    // agree, as in "--passes 1 --quality balanced".
    if (o.passesGiven && !st.qualityGiven.empty()) {
        error = "--passes and --quality exclude each other (--quality " + st.qualityGiven + " sets the passes)";
        return false;
    }
    // Has to wait until the loop is done, since --quality may be the last word. From here on
    // o.passes is the number that counts, whichever option it came from.
    if (!o.passesGiven) o.passes = o.quality == "best" ? kBestPasses : 1;
    if (o.lumaOnly && o.chromaOnly) {
        error = "--luma and --chroma exclude each other (leave both out to denoise all planes)";
        return false;
    }
    // Equal values are allowed. Without a given segment height (0) there is nothing to compare
    // with yet. The overlap may be the default: with the 32 named in the help, "--segment-height
    // 16" alone is refused.
    if (o.segmentHeight && o.overlap > o.segmentHeight) {
        error = "--overlap " + std::to_string(o.overlap) + " is larger than --segment-height " +
                std::to_string(o.segmentHeight);
        return false;
    }
    if (o.inputs.empty()) {
        error = "no input (wdn [options] -i INPUT -o OUTPUT; see wdn --help)";
        return false;
    }
    // Each of these options produces something without an output file. The tests read 0 and empty
    // as not given, so "--add-noise 0" does not count as a reason to run without -o.
    if (o.output.empty() && !o.md5 && !o.bench && o.compare.empty() && o.addNoise == 0 && o.emitThresholds.empty()) {
        error = "no output: give -o OUTPUT (or --md5, --bench N, --compare FILE.png, --emit-thresholds BASE)";
        return false;
    }
    // The region is only used for the zoomed view in the comparison picture, so on its own it
    // would have no effect.
    if (o.haveCrop && o.compare.empty()) {
        error = "--crop needs --compare FILE.png";
        return false;
    }
    return true;
}

// The rows of one section as --help lists them: names and argument in a column of 22, the help
// lines beside them, then the default.
std::string section_text(Section section) {
    // Two spaces of indent plus the 22 for names and argument; help text starts at this offset.
    const size_t column = 24;
    std::string out;
    for (const OptionRow& r : option_rows()) {
        if (r.section != section) continue;
        std::string label = "  ";
        if (r.shortName) label += r.shortName;
        if (r.shortName && r.longName) label += ", ";
        if (r.longName) label += r.longName;
        if (r.argument) label += std::string(" ") + r.argument;
        // "  --strength S" is 14 characters and gets 10 spaces. A label of 24 or more gets a
        // single space and pushes its first help line to the right; without that case the unsigned
        // subtraction would wrap to an enormous count.
        label += label.size() + 1 > column ? " " : std::string(column - label.size(), ' ');
        std::string text = r.help;
        if (!r.defaultText.empty()) {
            // On the last help line when it fits in the 96 columns, else on a line of its own.
            std::string shown = "(default " + r.defaultText + ")";
            // The length after the last newline, or of the whole text when there is none:
            // "ab\ncde" gives 6 - 3 = 3.
            size_t lastLine = text.size() - (text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
            // A default text may hold newlines of its own, and only its part before the first one
            // shares the line with the help.
            size_t firstPart = shown.find('\n') == std::string::npos ? shown.size() : shown.find('\n');
            // For --of the last help line has 13 characters and the default's first part 39, so 24
            // + 13 + 1 + 39 = 77 fits and the default follows on the same line.
            text += column + lastLine + 1 + firstPart <= 96 ? " " + shown : "\n" + shown;
        }
        size_t start = 0;
        // The <= lets an empty help text still print one line with its label. After the last line,
        // start becomes text.size() + 1 and ends the loop.
        for (bool first = true; start <= text.size(); first = false) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            // Only the first line carries the label; the others are indented by the same 24 so
            // that the text lines up.
            out += (first ? label : std::string(column, ' ')) + text.substr(start, end - start) + "\n";
            start = end + 1;
        }
    }
    return out;
}

} // namespace

// The entry point for the command line. Messages can quote words exactly as typed, so all of them
// go through printable here, in one place, instead of at each return above. On false, o may be
// partly filled.
bool parse_options(int argc, char** argv, Options& o, std::string& error) {
    bool ok = parse_arguments(argc, argv, o, error);
    error = printable(error);
    return ok;
}

// Builds the whole text on each call from the option table and the list of raw layouts, so new
// options and layouts show up without a change here. A new Section value does need its own heading
// and section_text call below, or its rows would not be listed.
std::string help_text() {
    std::string layouts_list;
    for (const Layout& l : layouts()) {
        std::string name = l.name;
        // Pads the name to 20 columns. resize also cuts longer names, and a name of 20 or more
        // would touch its description, so layout names should stay shorter.
        name.resize(20, ' ');
        layouts_list += "      " + name + l.description + "\n";
    }
    return "usage: wdn [options] -i INPUT -o OUTPUT\n"
           "       wdn [options] INPUT... -o DIR       (batch: files or folders)\n"
           "\n"
           "Denoises YUV frames, PNG and JPEG pictures with the wavelet denoiser library.\n"
           "Long options also take their value as --name=value; -- ends the options.\n"
           "\n"
           "Files:\n" +
           section_text(Section::Files) + "  Formats: png, jpeg (jpg), and the raw layouts:\n" + layouts_list +
           "  Raw files may hold several frames one after another; each is denoised in turn.\n"
           "  Pictures are converted with the full-range BT.601 matrix, chroma as 2x2 means.\n"
           "\n"
           "Strength:\n" +
           section_text(Section::Strength) +
           "\n"
           "Request:\n" +
           section_text(Section::Request) +
           "\n"
           "Checks and measurements:\n" +
           section_text(Section::Checks) +
           "\n"
           "Exit status: 0 when every file was denoised, 1 when any failed, 2 for a usage error.\n";
}

} // namespace wdn_tool
