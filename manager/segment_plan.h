// The segment plan of one plane: horizontal bands of own rows, each with the overlap rows it
// borrows from its neighbours.
#ifndef WDN_MANAGER_SEGMENT_PLAN_H
#define WDN_MANAGER_SEGMENT_PLAN_H

#include <stdint.h>

// Positions of a segment in its plane, as the segment functions read them.
enum { WDN_POSITION_FIRST = 0, WDN_POSITION_LAST = 1, WDN_POSITION_MIDDLE = 2 };

// Most segments a frame may have: the work queue holds three items per segment, 30 in all.
#define WDN_MAX_SEGMENTS 10u

typedef struct PlannedSegment {
    uint32_t ownRows;
    uint32_t workingRows; // own rows plus overlap
    int32_t position;
} PlannedSegment;

// Segment count the queue is sized for: ceil(height / segmentHeight); segmentHeight != 0.
uint32_t wdn_segment_count(uint32_t height, uint32_t segmentHeight);

// Plans a plane of `height` rows (> 0) into out[0..max-1] and returns the number of segments, or
// 0 when more than `max` would be needed. The first segment owns N rows with O rows below (the
// whole plane, without overlap, when height <= N + O); after it, with rem rows left, a last segment
// owns rem rows with O rows above when rem <= N + O, otherwise a middle segment owns N rows with O
// rows on each side. Every row is owned once, no segment owns 0 rows and none works on more than
// N + 2 * O rows.
uint32_t wdn_plan_plane(uint32_t height, uint32_t segmentHeight, uint32_t overlapRows,
                        PlannedSegment* out, uint32_t max);

// DSP size test: a working image of `bytes` bytes, rounded up by a whole page (a full page even
// when already page-aligned), must stay below the DSP buffer's working area of 0x280000 bytes.
// Passes exactly for bytes < 0x27F000.
static inline int wdn_dsp_working_image_fits(uint32_t bytes) {
    return ((bytes + 0x1000u) & ~0xFFFu) < 0x280000u;
}

#endif
