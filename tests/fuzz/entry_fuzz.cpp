// The entry point with every request field chosen by the fuzzer and planes of exactly the sizes the
// fields declare. Checks: the result is 0 or 1; a refused request leaves every plane byte as it
// was; chromaAborted is 0 afterwards; a request that the documented contract refuses is refused;
// and an accepted frame comes out byte for byte the same with the other kernel set and the DSP
// stand-in switched the other way. Sanitizers and the leak check do the rest.
//
// Planes the fuzzer declares larger than kHeapLimit bytes cannot be processed at fuzzing speed.
// When the contract says the request must be refused, such planes are reservations of exactly the
// declared size with no access at all (any read or write by the library faults); otherwise the
// input is skipped.
#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "common/cpu_select.h"
#include "platform/standin/ion_device_standin.h"
#include "platform/standin/log_standin.h"
#include "platform/standin/vorlink_standin.h"
#include "tests/fuzz/fuzz_support.h"
#include "wdn.h"

namespace {

using wdn_test::field;
using wdn_test::finding;

constexpr uint64_t kHeapLimit = 3u << 20;       // bytes of all planes together that are really allocated
constexpr uint64_t kReserveLimit = 1ull << 36;  // largest inaccessible reservation per plane
constexpr uint64_t kWorkingImageLimit = 8u << 20; // largest W x (N + 2 x O) of a request that is run

// One plane: heap bytes of exactly `bytes` (malloc, so that even a zero-byte plane is a pointer
// to nothing accessible), or an inaccessible reservation of that size.
struct Plane {
    uint8_t* heap = nullptr;
    void* reserved = nullptr;
    uint64_t bytes = 0;
    uint8_t* ptr = nullptr;

    Plane() = default;
    Plane(const Plane&) = delete;
    Plane& operator=(const Plane&) = delete;
    ~Plane() {
        std::free(heap);
        if (reserved) munmap(reserved, bytes);
    }
    bool make_heap(uint64_t n) {
        bytes = n;
        heap = static_cast<uint8_t*>(std::malloc(n));
        ptr = heap;
        return heap != nullptr;
    }
    void fill(FuzzedDataProvider& in) {
        const std::vector<uint8_t> seed = in.ConsumeBytes<uint8_t>(64);
        for (uint64_t i = 0; i < bytes; i++)
            heap[i] = seed.empty() ? static_cast<uint8_t>(i * 131) : static_cast<uint8_t>(seed[i % seed.size()] + i / seed.size());
    }
    bool make_reserved(uint64_t n) {
        bytes = n ? n : 1;
        void* p = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (p == MAP_FAILED) return false;
        reserved = p;
        ptr = static_cast<uint8_t*>(p);
        return true;
    }
    std::vector<uint8_t> bytes_now() const { return heap ? std::vector<uint8_t>(heap, heap + bytes) : std::vector<uint8_t>(); }
    // A heap copy of this plane's current bytes (null stays null).
    void copy_of(const std::vector<uint8_t>& v, const Plane& like) {
        if (like.ptr == nullptr) return;
        make_heap(v.size());
        if (!v.empty()) std::memcpy(heap, v.data(), v.size());
    }
};

// What the public header promises to refuse, for requests it describes in one comparison each.
// (Refusals that need the segment plan are not predicted; those requests are only held to the
// 0-or-1 and untouched-planes checks.)
bool contract_refuses(const DenoiseRequest& r, uint64_t wc, uint64_t hc, bool lumaUsed) {
    if (r.subsampling > 2 || r.planeFormat > 1) return true;
    if (r.segmentHeight == 0 || (r.segmentHeight & 1)) return true;
    if (r.width == 0 || r.height == 0) return true;
    if ((r.overlapRows & 1) || r.overlapRows > r.segmentHeight) return true;
    if (wc < WDN_MIN_SEGMENT_SIZE || hc < WDN_MIN_SEGMENT_SIZE) return true;
    if (uint64_t{r.width} * r.height >= (1ull << 31)) return true;
    if (uint64_t{r.width} * (uint64_t{r.segmentHeight} + 2ull * r.overlapRows) >= (1ull << 31)) return true;
    if (r.chromaPlane == nullptr || r.chromaParams == nullptr) return true;
    if (r.planeFormat == 1 && r.cbPlane == nullptr) return true;
    if (lumaUsed && (r.lumaPlane == nullptr || r.lumaParams == nullptr)) return true;
    return false;
}

void fill_params(DenoiseParams& p, FuzzedDataProvider& in) {
    uint32_t* words = reinterpret_cast<uint32_t*>(&p);
    const int mode = in.ConsumeIntegralInRange<int>(0, 2);
    for (size_t i = 0; i < sizeof(DenoiseParams) / 4; i++) {
        const uint32_t raw = in.ConsumeIntegral<uint32_t>();
        // Any word, thresholds of a few coefficient units in Q20, or the largest values.
        words[i] = mode == 0 ? raw : mode == 1 ? (raw % 40u) << 20 : 0xFFFFFFFFu - (raw & 0xFF);
    }
}

struct Snapshot {
    std::vector<uint8_t> luma, chroma, cb;
};

Snapshot snapshot(const Plane& luma, const Plane& chroma, const Plane& cb) {
    return Snapshot{luma.bytes_now(), chroma.bytes_now(), cb.bytes_now()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    log_standin_set_stderr(0);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    vorlink_standin_reset();  // the stand-in keeps a record of every call; start each input afresh
    DenoiseRequest r{};
    r.width = field(in, 400);
    r.height = field(in, 400);
    r.subsampling = field(in, 3);
    r.overlapRows = field(in, 40);
    r.planeFormat = field(in, 2);
    r.segmentHeight = field(in, 200);
    r.processFlags = field(in, 4);
    r.lumaComplexity = field(in, 2);
    r.chromaComplexity = field(in, 2);
    r.chromaAborted = in.ConsumeBool() ? 1 : 0;  // the library writes it, never reads it
    const uint8_t nulls = in.ConsumeIntegralInRange<uint8_t>(0, 255);
    const bool scalar = in.ConsumeBool();
    const bool dsp = in.ConsumeBool();

    DenoiseParams lumaParams, chromaParams;
    fill_params(lumaParams, in);
    fill_params(chromaParams, in);

    // Sizes as the fields declare them (any subsampling code outside 0..2 declares 4:2:0 sizes).
    const uint64_t w = r.width, h = r.height;
    const uint64_t wc = r.subsampling == 1 ? w : w >> 1;
    const uint64_t hc = r.subsampling == 2 ? h : h >> 1;
    const uint64_t lumaBytes = w * h;
    const uint64_t chromaBytes = (r.planeFormat == 0 ? 2 : 1) * wc * hc;
    const uint64_t cbBytes = r.planeFormat == 1 ? wc * hc : 0;
    // Rarely null, so that most inputs reach the work.
    const bool nullLuma = (nulls & 0x7) == 1, nullChroma = (nulls & 0x7) == 2, nullCb = (nulls & 0x7) == 3;
    const bool nullLumaParams = (nulls & 0x38) == 0x08, nullChromaParams = (nulls & 0x38) == 0x10;

    Plane luma, chroma, cb;
    const uint64_t total = lumaBytes + chromaBytes + cbBytes;
    const bool onHeap = total <= kHeapLimit;
    r.lumaParams = nullLumaParams ? nullptr : &lumaParams;
    r.chromaParams = nullChromaParams ? nullptr : &chromaParams;
    // The pointers' nullness decides the contract; give the request placeholders to judge it by.
    static uint8_t placeholder;
    r.lumaPlane = nullLuma ? nullptr : &placeholder;
    r.chromaPlane = nullChroma ? nullptr : &placeholder;
    r.cbPlane = nullCb || r.planeFormat != 1 ? nullptr : &placeholder;
    const bool lumaUsed = (r.processFlags & ~2u) == 0;
    const bool mustRefuse = contract_refuses(r, wc, hc, lumaUsed);
    if (!onHeap && !mustRefuse) return -1;  // too large to run at fuzzing speed; not kept
    // The CPU pipeline sizes its buffers from W x (N + 2 x O) whatever the frame's height, so a
    // small frame with a huge segment height makes every worker allocate gigabytes (reported; the
    // fix belongs to the plan or the pipeline). Such requests are not run here.
    if (!mustRefuse && w * (uint64_t{r.segmentHeight} + 2ull * r.overlapRows) > kWorkingImageLimit) return -1;

    auto make = [&](Plane& p, uint64_t bytes, bool isNull) -> bool {
        if (isNull) return true;
        if (onHeap) {
            if (!p.make_heap(bytes)) return false;
            p.fill(in);
            return true;
        }
        return bytes <= kReserveLimit && p.make_reserved(bytes);
    };
    if (!make(luma, lumaBytes, nullLuma) || !make(chroma, chromaBytes, nullChroma) ||
        !make(cb, cbBytes, nullCb || r.planeFormat != 1))
        return -1;  // a declared size beyond what can be reserved exactly
    r.lumaPlane = luma.ptr;
    r.chromaPlane = chroma.ptr;
    r.cbPlane = cb.ptr;

    if (std::getenv("WDN_FUZZ_TRACE"))
        std::fprintf(stderr, "request W %u H %u sub %u O %u fmt %u N %u flags %u cx %u/%u scalar %d dsp %d refuse %d\n",
                     r.width, r.height, r.subsampling, r.overlapRows, r.planeFormat, r.segmentHeight, r.processFlags,
                     r.lumaComplexity, r.chromaComplexity, scalar, dsp, mustRefuse);
    const Snapshot before = snapshot(luma, chroma, cb);
    const DenoiseRequest asked = r;

    wdn_cpu_force_scalar(scalar ? 1 : 0);
    ion_device_standin_enable(dsp ? 1 : 0);
    const int result = camera_denoising_manager(&r);

    if (result != 0 && result != 1) finding("result other than 0 or 1");
    if (r.chromaAborted != 0) finding("chromaAborted is not 0 after the call");
    r.chromaAborted = asked.chromaAborted;
    if (std::memcmp(&r, &asked, sizeof r) != 0) finding("the request record was changed beyond chromaAborted");
    if (mustRefuse && result != 0) finding("a request the header says is refused was accepted");
    const Snapshot after = snapshot(luma, chroma, cb);
    if (result == 0 && (before.luma != after.luma || before.chroma != after.chroma || before.cb != after.cb))
        finding("a refused request changed plane bytes");

    if (result == 1) {
        // The same frame with the other kernel set and the DSP the other way.
        Plane luma2, chroma2, cb2;
        luma2.copy_of(before.luma, luma);
        chroma2.copy_of(before.chroma, chroma);
        cb2.copy_of(before.cb, cb);
        DenoiseRequest again = asked;
        again.lumaPlane = luma2.ptr;
        again.chromaPlane = chroma2.ptr;
        again.cbPlane = cb2.ptr;
        wdn_cpu_force_scalar(scalar ? 0 : 1);
        ion_device_standin_enable(dsp ? 0 : 1);
        if (camera_denoising_manager(&again) != 1) finding("an accepted frame was refused the second time");
        if (again.chromaAborted != 0) finding("chromaAborted is not 0 after the second call");
        const Snapshot second = snapshot(luma2, chroma2, cb2);
        if (second.luma != after.luma || second.chroma != after.chroma || second.cb != after.cb)
            finding("the frame differs between kernel sets or with the DSP switched");
    }
    wdn_cpu_force_scalar(0);
    ion_device_standin_enable(0);
    return 0;
}
