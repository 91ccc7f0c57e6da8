// The command line of wdn: its options, their defaults and their checks.
#ifndef WDN_TOOLS_OPTIONS_H
#define WDN_TOOLS_OPTIONS_H

#include <cstdint>
#include <string>
#include <vector>

namespace wdn_tool {

// Exit codes of the tool.
enum ExitCode { kExitOk = 0, kExitFailed = 1, kExitUsage = 2 };

struct Crop {
    uint32_t x = 0, y = 0, w = 0, h = 0;
};

struct Options {
    std::vector<std::string> inputs;
    std::string output;
    std::string inputFormat;  // -f
    std::string outputFormat; // --of
    uint32_t width = 0, height = 0; // -s
    uint32_t segmentHeight = 0;     // 0: automatic
    uint32_t overlap = 32;
    uint32_t lumaComplexity = 1;
    uint32_t chromaComplexity = 1;
    bool lumaOnly = false;
    bool chromaOnly = false;
    std::string strength = "auto";
    double strengthScale = 1.0;
    std::string tuningFile;
    double noiseLevel[2] = {-1, -1}; // luma, chroma: the noise level given in place of the estimate (-1: estimate)
    uint32_t passes = 1;              // shifted passes averaged (1: the library's single call)
    std::string quality = "balanced"; // the preset that gave `passes`
    bool passesGiven = false;
    std::string compare;
    std::string emitThresholds; // base name of the files the thresholds used are written to
    bool haveCrop = false;
    Crop crop;
    bool md5 = false;
    uint32_t bench = 0;
    std::string cpu; // "", "c" or "neon"
    bool dsp = false;
    int verbosity = 0; // -1 quiet, 0 default, 1 verbose
    bool overwrite = false;
    double addNoise = 0; // sigma of Gaussian noise added before denoising (0: none)
    uint64_t noiseSeed = 1;
    int jpegQuality = 95;
    bool help = false;
    bool version = false;
};

// Parses argv[1..]; false with a one-line message on an unknown or out-of-range option.
bool parse_options(int argc, char** argv, Options& out, std::string& error);
// The --help text, defaults included.
std::string help_text();

// The segment height used for a frame: the option when given, else 512 raised in steps of 16
// until the frame needs at most ten segments.
uint32_t segment_height_for(uint32_t height, uint32_t requested);

} // namespace wdn_tool

#endif
