// The thresholds used for a frame written out for the camera's tuning: as a tuning file that
// --tuning reads back, and as the Q20 words of the two DenoiseParams blocks the library gets (a C
// initializer and JSON).
#ifndef WDN_TOOLS_THRESHOLD_EXPORT_H
#define WDN_TOOLS_THRESHOLD_EXPORT_H

#include <cstdint>
#include <string>

#include "tools/wdn_tool.h"

namespace wdn_tool {

// Where the thresholds come from and what they were used with, for the files' headers.
struct ExportContext {
    std::string source;  // input file
    size_t frame = 0;
    uint32_t width = 0, height = 0;
    std::string origin;  // "automatic", "automatic x 1.6", "tuning file t.txt", ...
    uint32_t passes = 1;
    uint32_t lumaComplexity = 1, chromaComplexity = 1;
};

// A Q20 word as the exact decimal value it stands for (at most 20 fractional digits), which the
// tuning reader turns back into the same word.
std::string q20_decimal(uint32_t word);

// Tuning-file text: each denoised plane's two sets from the words, "<plane>.keep" for a plane
// left as it is, so that --tuning with the same passes and complexities gives the same bytes.
std::string export_tuning(const WdnToolThresholds t[3], const WdnToolRequestWords& words, const ExportContext& c);
// A C initializer of the two 25-word DenoiseParams blocks, with the processFlags to call with.
std::string export_c(const WdnToolRequestWords& words, const ExportContext& c);
// One JSON object: the context, the noise levels, which planes are denoised, processFlags and the
// two blocks as arrays of 25 words.
std::string export_json(const WdnToolThresholds t[3], const WdnToolRequestWords& words, const ExportContext& c);

}  // namespace wdn_tool

#endif
