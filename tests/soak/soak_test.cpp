// Ten thousand frames of random geometry and layout in one process, with
// the DSP stand-in switched on and off at random. Every call must return, with 0 or 1, leave
// chromaAborted at 0, leave a refused frame untouched, and give back everything it took: the
// library's heap blocks and bytes, the process's heap, the ION buffers and descriptors, and the
// threads are the same after the last frame as after the first. The second test does the same
// while another thread raises the abort flag at random moments.
#include <gtest/gtest.h>

#include <dirent.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <thread>

#include "manager/held_memory.h"
#include "platform/standin/ion_device_standin.h"
#include "platform/standin/vorlink_standin.h"
#include "tests/soak/heap_count.h"
#include "tests/support/frame_fixture.h"
#include "tests/support/process_probes.h"
#include "wdn.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define WDN_SANITIZER_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define WDN_SANITIZER_ALLOCATOR 1
#endif
#ifdef WDN_SANITIZER_ALLOCATOR
// Bytes the sanitizer's allocator has handed out and not yet taken back (ASan and TSan runtimes).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

namespace {

using wdn_test::Frame;

// The frames are small: ten thousand take seconds natively and under a minute each under qemu.
constexpr int kFrames = 10000;

// The process's heap as its allocator reports it includes the allocator's per-thread caches and
// arenas, which fill up over the first few hundred frames (each frame starts new chroma threads);
// it is compared from a tenth of the run on. A leak of one smallest block (32 bytes) per frame
// over the remaining nine tenths exceeds this slack, which leaves room for cache noise.
constexpr int64_t kProcessSlackBytes = kFrames * 9 / 10 * 32 / 2;

int64_t process_heap_in_use() {
#ifdef WDN_SANITIZER_ALLOCATOR
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 m = mallinfo2();
    return static_cast<int64_t>(m.uordblks + m.hblkhd);
#endif
}

// The process's heap less the library's own blocks: the buffers the library keeps between calls
// grow with the largest frame so far, which is not a leak.
int64_t process_heap_beside_library() { return process_heap_in_use() - wdn_test::library_heap().bytes; }


// A small frame of random layout: subsampling, plane format, sizes, segments of up to ten,
// overlap, processed planes and complexities all drawn; most are accepted, some refused.
Frame random_frame(std::mt19937_64& g) {
    auto even = [&](uint32_t lo, uint32_t hi) { return lo + 2 * static_cast<uint32_t>(g() % ((hi - lo) / 2 + 1)); };
    const uint32_t sub = static_cast<uint32_t>(g() % 3), fmt = static_cast<uint32_t>(g() % 2);
    auto any = [&](uint32_t lo, uint32_t hi) { return lo + static_cast<uint32_t>(g() % (hi - lo + 1)); };
    const uint32_t n = even(18, 64);
    // Any sizes, odd ones included; overlaps of 18 rows or more give every segment enough working
    // rows, smaller ones (a quarter of the frames) may leave a short last segment, which is refused.
    const uint32_t w = any(sub == 1 ? 18 : 36, 132);
    const uint32_t h = any(sub == 2 ? 18 : 36, n * 10 < 200 ? n * 10 : 200);
    Frame f(w, h, sub, fmt);
    f.req.segmentHeight = n;
    f.req.overlapRows = (g() & 3) == 0 ? even(0, 16) : even(18, n < 24 ? n : 24);
    f.req.processFlags = static_cast<uint32_t>(g() % 4);
    f.req.lumaComplexity = static_cast<uint32_t>(g() % 2);
    f.req.chromaComplexity = static_cast<uint32_t>(g() % 2);
    for (auto& v : f.luma) v = static_cast<uint8_t>(g());
    for (auto& v : f.chroma) v = static_cast<uint8_t>(g());
    for (auto& v : f.cb) v = static_cast<uint8_t>(g());
    return f;
}

struct Baseline {
    wdn_test::HeapUse library;
    int64_t process;
    int threads;
};

void soak_frames(bool aborts) {
    ion_device_standin_reset();
    vorlink_standin_reset();
    auto g = wdn_test::rng(aborts ? 2 : 1);
    std::atomic<bool> stop{false};
    std::thread aborter;
    if (aborts) {
        aborter = std::thread([&stop, seed = g()] {
            std::mt19937_64 r(seed);
            while (!stop.load()) {
                std::this_thread::sleep_for(std::chrono::microseconds(r() % 3000));
                wdn_abort();
            }
        });
    }

    // The first frame is one that is surely accepted, with the DSP taking part, so that the
    // workers, the module session and the allocator's caches exist when the baseline is taken.
    Frame first(64, 64, 0, 0);
    first.req.segmentHeight = 32;
    first.req.overlapRows = 8;
    ion_device_standin_enable(1);
    ASSERT_EQ(camera_denoising_manager(&first.req), 1);
    // The baseline holds nothing between calls; the end of the run gives back what it holds
    // through the same call, so what is compared is what was neither given back nor held.
    wdn_release_held_memory();
    ion_device_standin_reset();
    vorlink_standin_reset();
    const Baseline base{wdn_test::library_heap(), process_heap_beside_library(), wdn_test::threads_floor()};

    int accepted = 0;
    int64_t warmProcess = 0;
    for (int i = 1; i < kFrames; i++) {
        Frame f = random_frame(g);
        ion_device_standin_enable(static_cast<int>(g() & 1));
        const Frame before = f;
        const int result = camera_denoising_manager(&f.req);
        ASSERT_TRUE(result == 0 || result == 1) << "frame " << i << " returned " << result;
        ASSERT_EQ(f.req.chromaAborted, 0) << "frame " << i;
        if (result == 0) {
            ASSERT_TRUE(f.luma == before.luma && f.chroma == before.chroma && f.cb == before.cb)
                << "frame " << i << " was refused but its planes changed";
        }
        accepted += result;
        // Of the ION device only the one kept DSP buffer may be held between frames. Then both
        // stand-ins start afresh (the ION one only while nothing of it is held): they keep a
        // record of every call and every device opened, which would grow the process.
        const IonStandinStats ion = ion_device_standin_stats();
        const int64_t dsp = static_cast<int64_t>(wdn::held_memory().dspBuffers);
        ASSERT_TRUE(ion.live_handles == dsp && ion.live_device_fds == dsp && ion.live_share_fds == dsp)
            << "frame " << i << " left ION handles or descriptors beside the kept buffer";
        if (dsp == 0) ion_device_standin_reset();
        vorlink_standin_reset();
        if (i == kFrames / 10) warmProcess = process_heap_beside_library();
        if (std::getenv("WDN_SOAK_TRACE") && i % 1000 == 0)
            std::printf("frame %d: process heap %lld\n", i, static_cast<long long>(process_heap_beside_library()));
    }
    // The last frame's detached chroma threads may still be leaving the task list.
    const int threadsAtEnd = wdn_test::threads_settled(base.threads);
    stop.store(true);
    if (aborter.joinable()) aborter.join();
    wdn_abort_done();
    ion_device_standin_enable(0);

    const wdn::HeldMemory held = wdn::held_memory();
    const wdn_test::HeapUse holding = wdn_test::library_heap();
    wdn_release_held_memory();
    const wdn_test::HeapUse library = wdn_test::library_heap();
    const int64_t process = process_heap_beside_library();
    // Everything the library holds is what the release gave back.
    EXPECT_EQ(holding.blocks - library.blocks, static_cast<int64_t>(held.blocks));
    EXPECT_GT(held.blocks, 0u);
    std::printf("%d frames, %d accepted; library heap %lld blocks / %lld bytes after the first frame, "
                "%lld / %lld after the last; process heap %lld after the first frame, %lld after frame %d, "
                "%lld after the last\n",
                kFrames, accepted, static_cast<long long>(base.library.blocks),
                static_cast<long long>(base.library.bytes), static_cast<long long>(library.blocks),
                static_cast<long long>(library.bytes), static_cast<long long>(base.process),
                static_cast<long long>(warmProcess), kFrames / 10, static_cast<long long>(process));
    EXPECT_EQ(library.blocks, base.library.blocks);
    EXPECT_EQ(library.bytes, base.library.bytes);
    EXPECT_LE(process - warmProcess, kProcessSlackBytes);
    EXPECT_EQ(threadsAtEnd, base.threads);
    // The soak is only worth its time if most frames do the work.
    EXPECT_GT(accepted, kFrames / 2);
}

TEST(soak, random_frames_give_back_what_they_take) { soak_frames(false); }

TEST(soak, random_frames_with_aborts_from_another_thread) { soak_frames(true); }

}  // namespace
