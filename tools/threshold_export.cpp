// Formats of the thresholds written by --emit-thresholds.
#include "tools/threshold_export.h"

#include <cstdio>

#include "tools/message.h"

namespace wdn_tool {

namespace {

// Turns the thresholds used for one frame into text in three forms: a tuning file, a C initializer
// and a JSON object. The threshold values in all three come from the same Q20 request words, so
// the forms agree to the last bit. describe writes the heading of the tuning and C forms,
// block_words lays out a parameter block for C and JSON, and q20_decimal writes the words of the
// tuning form. The denoised flags in the words decide which planes are shown as kept and what
// processFlags says. The functions build and return strings; nothing is written to disk here.
const char* const kPlaneNames[3] = {"luma", "cb", "cr"};

// Luma's set sits in one parameter block and both chroma sets in the other, so the plane index
// picks the block as well as the member.
const DenoiseThresholdSet& set_of(const WdnToolRequestWords& w, int plane) {
    return plane == 0 ? w.lumaParams.luma : plane == 1 ? w.chromaParams.cb : w.chromaParams.cr;
}

// The space goes before each word but the first, so a line holds four values with nothing after
// them, which is the count parse_tuning insists on.
std::string words_line(const uint32_t (&v)[4]) {
    std::string out;
    for (int k = 0; k < 4; k++) out += (k ? " " : "") + q20_decimal(v[k]);
    return out;
}

std::string format(const char* f, double v) {
    char text[64];
    std::snprintf(text, sizeof text, f, v);
    return text;
}

std::string complexity_name(uint32_t c) { return c == 1 ? "full" : "half"; }

std::string describe(const ExportContext& c) {
    return printable(c.source) + " frame " + std::to_string(c.frame) + " (" + std::to_string(c.width) + "x" +
           std::to_string(c.height) + "): " + printable(c.origin) + "; passes " + std::to_string(c.passes) +
           ", complexity luma " + complexity_name(c.lumaComplexity) + ", chroma " + complexity_name(c.chromaComplexity);
}

// The bytes are read as unsigned char so that UTF-8 bytes of 0x80 and above pass through
// unchanged; as negative chars they would land in the control character branch.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (unsigned char ch : s) {
        if (ch == '"' || ch == '\\') {
            out += '\\';
            out += char(ch);
        } else if (ch < 0x20) {
            // Six characters and the terminator fit: byte 10 becomes a backslash followed by
            // u000a.
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\u%04x", ch);
            out += esc;
        } else {
            out += char(ch);
        }
    }
    return out + "\"";
}

// The 25 words of a block in memory order: the leading word, then luma, cb and cr, each its four
// band words and four diagonal words.
std::string block_words(const DenoiseParams& p, bool c, const char* indent) {
    std::string out;
    // With c set, a set becomes a braced initializer with u suffixes, its name and a newline;
    // without it, eight bare numbers joined by commas.
    auto set = [&](const DenoiseThresholdSet& s, const char* name) {
        std::string line = indent;
        line += c ? "{{" : "";
        for (int k = 0; k < 4; k++)
            line += std::to_string(s.bandThresholdQ20[k]) + (c ? "u" : "") + (k < 3 ? ", " : "");
        line += c ? "}, {" : ", ";
        for (int k = 0; k < 4; k++)
            line += std::to_string(s.diagonalThresholdQ20[k]) + (c ? "u" : "") + (k < 3 ? ", " : "");
        line += c ? std::string("}}, /* ") + name + " */\n" : "";
        return line;
    };
    if (c)
        return std::string(indent) + std::to_string(p.leadingWord) + "u,\n" + set(p.luma, "luma") + set(p.cb, "cb") +
               set(p.cr, "cr");
    // Each set starts with the indent, so cutting off that many characters leaves only the
    // numbers: 1 + 3 * 8 = 25 array elements.
    return std::to_string(p.leadingWord) + ", " + set(p.luma, "").substr(std::string(indent).size()) + ", " +
           set(p.cb, "").substr(std::string(indent).size()) + ", " + set(p.cr, "").substr(std::string(indent).size());
}

// The flag speaks of luma alone: 0 when it is denoised, 1 when it is left as it is.
uint32_t process_flags(const WdnToolRequestWords& w) { return w.denoised[0] ? 0 : 1; }

}  // namespace

// The top 12 bits are the whole part and the low 20 bits the fraction. For 1572864 the whole part
// is 1 and frac is 524288; ten times that is 5 * 2^20 with nothing left, which gives 1.5.
std::string q20_decimal(uint32_t word) {
    std::string out = std::to_string(word >> 20);
    uint32_t frac = word & 0xFFFFFu;
    if (frac) out += '.';
    // The loop ends because each multiplication by 10 adds a factor of 2 to frac, so after at most
    // 20 digits the remainder is 0.
    while (frac) {  // each step takes the next decimal digit of frac / 2^20 exactly
        uint64_t t = uint64_t(frac) * 10;
        out += char('0' + (t >> 20));
        frac = uint32_t(t & 0xFFFFFu);
    }
    return out;
}

std::string export_tuning(const WdnToolThresholds t[3], const WdnToolRequestWords& words, const ExportContext& c) {
    std::string out = "# wdn thresholds for " + describe(c) + "\n";
    out += "# Read back with --tuning and the same --passes and complexities for the same result.\n";
    for (int p = 0; p < 3; p++) {
        // A plane is also written as kept when the settings did not select it; the remark after
        // the key appears only if it was marked clean.
        if (!words.denoised[p]) {
            out += std::string(kPlaneNames[p]) + ".keep" +
                   (t[p].clean ? "  # no measurable noise, or a given level below the rule's floor\n" : "\n");
            continue;
        }
        const DenoiseThresholdSet& s = set_of(words, p);
        out += std::string(kPlaneNames[p]) + ".band " + words_line(s.bandThresholdQ20) + "\n";
        out += std::string(kPlaneNames[p]) + ".diagonal " + words_line(s.diagonalThresholdQ20) + "\n";
    }
    return out;
}

std::string export_c(const WdnToolRequestWords& words, const ExportContext& c) {
    std::string out = "/* wdn thresholds for " + describe(c) + ".\n";
    out += " * Call camera_denoising_manager with processFlags " + std::to_string(process_flags(words)) +
           (words.denoised[0] ? "" : " (the luma plane is left as it is)") + ".";
    // processFlags has no way to say that a chroma plane was kept, so the header comment tells the
    // reader instead.
    if (!words.denoised[1] || !words.denoised[2])
        out += std::string("\n * The tool kept the ") +
               (!words.denoised[1] && !words.denoised[2] ? "cb and cr planes"
                : !words.denoised[1]                     ? "cb plane"
                                                         : "cr plane") +
               " as they were; the library always denoises both chroma planes.";
    out += " */\n";
    out += "static const DenoiseParams wdn_luma_params = {\n" + block_words(words.lumaParams, true, "    ") + "};\n";
    out +=
        "static const DenoiseParams wdn_chroma_params = {\n" + block_words(words.chromaParams, true, "    ") + "};\n";
    return out;
}

std::string export_json(const WdnToolThresholds t[3], const WdnToolRequestWords& words, const ExportContext& c) {
    std::string out = "{\n";
    out += "  \"source\": " + json_string(c.source) + ",\n";
    out += "  \"frame\": " + std::to_string(c.frame) + ",\n";
    out += "  \"width\": " + std::to_string(c.width) + ",\n  \"height\": " + std::to_string(c.height) + ",\n";
    out += "  \"origin\": " + json_string(c.origin) + ",\n";
    out += "  \"passes\": " + std::to_string(c.passes) + ",\n";
    out += "  \"lumaComplexity\": " + std::to_string(c.lumaComplexity) + ",\n";
    out += "  \"chromaComplexity\": " + std::to_string(c.chromaComplexity) + ",\n";
    // The noise levels come from t, since the request words do not carry them; the flags and
    // blocks below come from the words.
    out += "  \"sigma\": {";
    for (int p = 0; p < 3; p++)
        out += std::string(p ? ", " : "") + "\"" + kPlaneNames[p] + "\": " + format("%.6f", t[p].sigma);
    out += "},\n  \"denoised\": {";
    for (int p = 0; p < 3; p++)
        out += std::string(p ? ", " : "") + "\"" + kPlaneNames[p] + "\": " + (words.denoised[p] ? "true" : "false");
    out += "},\n";
    out += "  \"processFlags\": " + std::to_string(process_flags(words)) + ",\n";
    out += "  \"lumaParams\": [" + block_words(words.lumaParams, false, "") + "],\n";
    out += "  \"chromaParams\": [" + block_words(words.chromaParams, false, "") + "]\n}\n";
    return out;
}

}  // namespace wdn_tool
