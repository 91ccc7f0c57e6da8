// Tuning files: fixed thresholds for some or all of the six threshold sets.
#ifndef WDN_TOOLS_TUNING_H
#define WDN_TOOLS_TUNING_H

#include <string>

namespace wdn_tool {

enum PlaneKind { kLuma = 0, kCb = 1, kCr = 2 };

struct Tuning {
    bool band[3] = {};      // set given for the plane kind
    bool diagonal[3] = {};
    bool keep[3] = {};      // "<plane>.keep": the plane is left as it is
    double bandValues[3][4] = {};
    double diagonalValues[3][4] = {};
};

// Parses the text of a tuning file; false with "line N: reason".
bool parse_tuning(const std::string& text, Tuning& out, std::string& error);

} // namespace wdn_tool

#endif
