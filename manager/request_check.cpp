// Request validation: the accepted range is documented in wdn.h.
#include "manager/request_check.h"

#include "manager/segment_plan.h"
#include "platform/android_log.h"

namespace {

// Byte counts stay below 2^31: on the 32-bit target a pointer difference or an int32 offset
// into a plane or store must not overflow, and no such buffer fits a 32-bit process anyway.
constexpr uint64_t kSizeLimit = 1ull << 31;

int refuse(const char* field, uint64_t value, const char* why) {
    WDN_LOG(WDN_TAG_DENOISE, "Error request refused: %s %llu %s\n", field,
            static_cast<unsigned long long>(value), why);
    return 0;
}

int refuse_pointer(const char* field) {
    WDN_LOG(WDN_TAG_DENOISE, "Error request refused: %s is NULL\n", field);
    return 0;
}

// Every planned segment of a plane must work on at least the kernels' minimum number of rows.
int plane_segments_fit(const char* plane, uint32_t height, uint32_t n, uint32_t o) {
    PlannedSegment segments[WDN_MAX_SEGMENTS];
    uint32_t count = wdn_plan_plane(height, n, o, segments, WDN_MAX_SEGMENTS);
    for (uint32_t i = 0; i < count; i++) {
        if (segments[i].workingRows < WDN_MIN_SEGMENT_SIZE) {
            WDN_LOG(WDN_TAG_DENOISE,
                    "Error request refused: %s segment %u works on %u rows, fewer than %u\n", plane,
                    i, segments[i].workingRows, WDN_MIN_SEGMENT_SIZE);
            return 0;
        }
    }
    return 1;
}

}  // namespace

int wdn_request_acceptable(const DenoiseRequest* r, uint32_t wc, uint32_t hc) {
    const uint32_t w = r->width, h = r->height, n = r->segmentHeight, o = r->overlapRows;
    const int luma = wdn_luma_processed(r->processFlags);

    if (n == 0 || (n & 1)) return refuse("segmentHeight", n, "must be even and non-zero");
    // Odd widths and heights are taken as they are: the pipelines define every value for them.
    // The segment height and the overlap stay even, so that every segment's own rows start on
    // an even row of its working image, where the Haar and 2x2 row pairs begin.
    if (w == 0) return refuse("width", w, "must be non-zero");
    if (h == 0) return refuse("height", h, "must be non-zero");
    if (o & 1) return refuse("overlapRows", o, "must be even");
    if (o > n) return refuse("overlapRows", o, "must not exceed segmentHeight");
    if (wc < WDN_MIN_SEGMENT_SIZE) return refuse("chroma width", wc, "is below the minimum of 18");
    if (hc < WDN_MIN_SEGMENT_SIZE) return refuse("chroma height", hc, "is below the minimum of 18");

    const uint64_t nseg = wdn_segment_count(h, n);
    if (static_cast<uint64_t>(w) * h >= kSizeLimit) return refuse("width x height", uint64_t(w) * h, "exceeds 2^31 bytes");
    const uint64_t working = static_cast<uint64_t>(w) * (static_cast<uint64_t>(n) + 2ull * o);
    if (working >= kSizeLimit) return refuse("width x (segmentHeight + 2 x overlapRows)", working, "exceeds 2^31 bytes");
    const uint64_t staging = static_cast<uint64_t>(w) * o * 3ull * nseg;
    if (staging >= kSizeLimit) return refuse("overlap staging", staging, "exceeds 2^31 bytes");

    if (r->chromaPlane == nullptr) return refuse_pointer("chromaPlane");
    if (r->chromaParams == nullptr) return refuse_pointer("chromaParams");
    if (r->planeFormat == 1 && r->cbPlane == nullptr) return refuse_pointer("cbPlane");
    if (luma && r->lumaPlane == nullptr) return refuse_pointer("lumaPlane");
    if (luma && r->lumaParams == nullptr) return refuse_pointer("lumaParams");

    // A frame of more segments than the queue takes is refused later, by the work partition.
    if (nseg <= WDN_MAX_SEGMENTS) {
        if (luma && !plane_segments_fit("luma", h, n, o)) return 0;
        if (!plane_segments_fit("chroma", hc, n, o)) return 0;
    }
    return 1;
}
