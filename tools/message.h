// Text from the user (paths, option values, lines of a tuning file) as it is quoted in messages.
#ifndef WDN_TOOLS_MESSAGE_H
#define WDN_TOOLS_MESSAGE_H

#include <cstdio>
#include <string>

namespace wdn_tool {

// Control bytes written as escapes (\n, \t, \r, \xNN), so that every message stays one line and
// nothing the user passed reaches the terminal as a control sequence.
inline std::string printable(const std::string& s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c >= 0x20 && c != 0x7F) {
            out += char(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

} // namespace wdn_tool

#endif
