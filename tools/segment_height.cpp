// The segment height of a request: the tool's plan for how a frame is cut.
#include "tools/options.h"

namespace wdn_tool {

uint32_t segment_height_for(uint32_t height, uint32_t requested) {
    if (requested) return requested;
    uint32_t n = 512;
    while ((uint64_t(height) + n - 1) / n > 10) n += 16;
    return n;
}

}  // namespace wdn_tool
