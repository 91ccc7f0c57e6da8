// Tuning file: lines "<plane>.<band|diagonal> v0 v1 v2 v3" or "<plane>.keep", '#' comments, blank
// lines ignored; a leading UTF-8 byte order mark is skipped.
#include "tools/tuning.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "wdn.h"

namespace wdn_tool {

// Reads a tuning file line by line into a Tuning and stops at the first line that breaks a rule,
// naming it by number. Each line passes the same stages: comment cut off, key split at its dot,
// then either a keep mark or four checked values. The given flags in out also serve to find
// duplicates and conflicts, so out must start out empty. On failure it may hold the sets of
// earlier lines.
bool parse_tuning(const std::string& text, Tuning& out, std::string& error) {
    // Editors on some systems start a UTF-8 file with a byte order mark.
    std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
    std::string line;
    const double maxValue = WDN_MAX_THRESHOLD_Q20 / 1048576.0;
    for (int number = 1; std::getline(in, line); number++) {
        // Cutting at the hash also allows a remark after a key or its values; a line left empty is
        // skipped but still counted.
        size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream words(line);
        std::string key;
        if (!(words >> key)) continue;
        auto fail = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        size_t dot = key.find('.');
        std::string plane = key.substr(0, dot), band = dot == std::string::npos ? "" : key.substr(dot + 1);
        int kind = plane == "luma" ? kLuma : plane == "cb" ? kCb : plane == "cr" ? kCr : -1;
        if (kind < 0 || (band != "band" && band != "diagonal" && band != "keep"))
            return fail("unknown key '" + key + "' (luma, cb or cr, then .band, .diagonal or .keep)");
        // A band or diagonal line for a plane already kept comes in here too, only to be refused
        // below; this makes the conflict an error in either order.
        if (band == "keep" || out.keep[kind]) {
            std::string extra;
            if (band == "keep" && (words >> extra)) return fail(key + " takes no thresholds");
            if (band == "keep" && out.keep[kind]) return fail(key + " given twice");
            if (out.band[kind] || out.diagonal[kind] || (out.keep[kind] && band != "keep"))
                return fail(plane + ".keep and thresholds for " + plane + " exclude each other");
            out.keep[kind] = true;
            continue;
        }
        double values[4];
        for (int k = 0; k < 4; k++) {
            std::string word;
            if (!(words >> word)) return fail(key + " needs four thresholds, finest level first");
            // strtod sets errno on a range error but does not clear it on success, so an old value
            // would reject a good number.
            errno = 0;
            char* end = nullptr;
            values[k] = std::strtod(word.c_str(), &end);
            // A non-zero *end means text after the number, as in 1.5x.
            if (errno || *end || !std::isfinite(values[k]) || values[k] < 0 || values[k] > maxValue)
                return fail("threshold '" + word + "' is not a number in 0.." + std::to_string(maxValue));
        }
        std::string extra;
        if (words >> extra) return fail("more than four thresholds for " + key);
        // The values are stored only after all four have passed, so a bad line leaves its set
        // untouched.
        bool& given = band == "band" ? out.band[kind] : out.diagonal[kind];
        double* dst = band == "band" ? out.bandValues[kind] : out.diagonalValues[kind];
        if (given) return fail(key + " given twice");
        given = true;
        for (int k = 0; k < 4; k++) dst[k] = values[k];
    }
    return true;
}

} // namespace wdn_tool
