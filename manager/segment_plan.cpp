// Segment planning: pure arithmetic on row counts, shared by the request check and the manager.
#include "manager/segment_plan.h"

uint32_t wdn_segment_count(uint32_t height, uint32_t segmentHeight) {
    return static_cast<uint32_t>((static_cast<uint64_t>(height) + segmentHeight - 1) / segmentHeight);
}

uint32_t wdn_plan_plane(uint32_t height, uint32_t n, uint32_t o, PlannedSegment* out, uint32_t max) {
    if (max == 0 || height == 0) return 0;
    // 64-bit sums: N + 2 * O may not fit 32 bits for a request that is about to be refused.
    const uint64_t first = static_cast<uint64_t>(n) + o;
    uint32_t count = 0;
    if (height > first) {
        out[count++] = PlannedSegment{n, n + o, WDN_POSITION_FIRST};
    } else {
        out[count++] = PlannedSegment{height, height, WDN_POSITION_FIRST};
        return count;
    }
    uint32_t rem = height - n;
    while (rem > 0) {
        if (count == max) return 0;
        if (rem <= first) {
            out[count++] = PlannedSegment{rem, rem + o, WDN_POSITION_LAST};
            break;
        }
        out[count++] = PlannedSegment{n, n + 2 * o, WDN_POSITION_MIDDLE};
        rem -= n;
    }
    return count;
}
