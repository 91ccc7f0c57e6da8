// The DSP worker end to end: with the host's ION device and DSP module switched on, worker 0
// sends its items to the DSP; every failure of either falls back to the CPU and the frame comes
// out byte for byte as on the CPU workers alone. Of what the device hands out only the one DSP
// buffer the library keeps between calls outlives a call, and releasing it gives everything back.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "manager/held_memory.h"
#include "platform/standin/ion_device_standin.h"
#include "platform/standin/vorlink_standin.h"
#include "tests/support/frame_fixture.h"
#include "tests/e2e/segment_wraps.h"
#include "tests/support/log_capture.h"

namespace {

using wdn_test::Frame;

struct Layout { uint32_t sub, format, complexity, flags; };
const Layout kLayouts[] = {
    {0, 0, 1, 0}, {0, 1, 0, 0}, {1, 0, 2, 0}, {2, 1, 1, 0}, {0, 0, 1, 1}, {2, 0, 0, 3},
};

std::string name(const Layout& l) {
    return "sub " + std::to_string(l.sub) + " format " + std::to_string(l.format) + " complexity " +
           std::to_string(l.complexity) + " flags " + std::to_string(l.flags);
}

Frame noisy(const Layout& l) {
    Frame f(192, 512, l.sub, l.format);
    f.req.segmentHeight = 96;
    f.req.overlapRows = 16;
    f.req.lumaComplexity = f.req.chromaComplexity = l.complexity;
    f.req.processFlags = l.flags;
    auto g = wdn_test::rng(l.sub * 10 + l.format + l.complexity * 100);
    f.fill_noisy(g, 14);
    return f;
}

size_t se_calls() {
    std::vector<VorlinkCall> calls(4096);
    const size_t n = vorlink_standin_calls(calls.data(), calls.size());
    size_t se = 0;
    for (size_t i = 0; i < n && i < calls.size(); i++) se += calls[i].method == 2 && calls[i].result == 0;
    return se;
}

// The kept DSP buffer (if any) is all the device has handed out; released, nothing is held.
void expect_nothing_held() {
    const int kept = static_cast<int>(wdn::held_memory().dspBuffers);
    IonStandinStats s = ion_device_standin_stats();
    EXPECT_LE(kept, 1);
    EXPECT_EQ(s.live_handles, kept);
    EXPECT_EQ(s.live_device_fds, kept);
    EXPECT_EQ(s.live_share_fds, kept);
    wdn_release_held_memory();
    s = ion_device_standin_stats();
    EXPECT_EQ(s.live_handles, 0);
    EXPECT_EQ(s.live_device_fds, 0);
    EXPECT_EQ(s.live_share_fds, 0);
    EXPECT_EQ(s.bad_requests, 0);
}

class DspPath : public ::testing::Test {
protected:
    void SetUp() override {
        wdn_release_held_memory();
        ion_device_standin_reset();
        vorlink_standin_reset();
    }
    void TearDown() override {
        wdn_release_held_memory();
        ion_device_standin_reset();
        vorlink_standin_reset();
    }
    // The frame on the CPU workers alone (no kept DSP buffer and no ION device, so no DSP).
    static Frame on_cpu(const Frame& f) {
        Frame out = f;
        wdn_release_held_memory();
        ion_device_standin_enable(0);
        EXPECT_EQ(camera_denoising_manager(&out.req), 1);
        return out;
    }
    static Frame with_dsp(const Frame& f) {
        Frame out = f;
        ion_device_standin_enable(1);
        EXPECT_EQ(camera_denoising_manager(&out.req), 1);
        ion_device_standin_enable(0);
        return out;
    }
};

void expect_same(const Frame& a, const Frame& b) {
    EXPECT_EQ(a.luma, b.luma);
    EXPECT_EQ(a.chroma, b.chroma);
    EXPECT_EQ(a.cb, b.cb);
}

TEST_F(DspPath, SameBytesAsTheCpuWorkers) {
    for (const Layout& l : kLayouts) {
        SCOPED_TRACE(name(l));
        const Frame f = noisy(l);
        const Frame cpu = on_cpu(f);
        vorlink_standin_reset();
        const Frame dsp = with_dsp(f);
        EXPECT_GT(se_calls(), 0u) << "the DSP worker took no item";
        expect_same(dsp, cpu);
        expect_nothing_held();
        const IonStandinStats s = ion_device_standin_stats();
        EXPECT_EQ(s.last_len, 0x784000u);
        EXPECT_EQ(s.last_heap_mask, 0x400000u);
    }
}

// Each remote failure: the item (or the worker's whole share) runs on the CPU instead.
TEST_F(DspPath, RemoteFailuresFallBack) {
    const Layout l{0, 0, 1, 0};
    const Frame f = noisy(l);
    const Frame cpu = on_cpu(f);
    struct Case { const char* what; int method; VorlinkFailMode mode; uint32_t n; };
    const Case cases[] = {
        // Session start runs only when a worker thread starts: SessionStartFailureInANewProcess.
        {"open", -1, VORLINK_FAIL_ALWAYS, 0},
        {"init", 1, VORLINK_FAIL_ALWAYS, 0},    {"first se", 2, VORLINK_FAIL_NTH, 1},
        {"second se", 2, VORLINK_FAIL_NTH, 2},  {"every se", 2, VORLINK_FAIL_ALWAYS, 0},
        {"deinit", 3, VORLINK_FAIL_ALWAYS, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        vorlink_standin_reset();
        if (c.method < 0)
            vorlink_standin_fail_open(c.mode, c.n, 7);
        else
            vorlink_standin_fail_method(static_cast<uint32_t>(c.method), c.mode, c.n, 7);
        const Frame dsp = with_dsp(f);
        expect_same(dsp, cpu);
        expect_nothing_held();
    }
    // And a healthy frame afterwards still uses the DSP.
    vorlink_standin_reset();
    const Frame again = with_dsp(f);
    expect_same(again, cpu);
    EXPECT_GT(se_calls(), 0u);
}

// "se" failing on the last item the DSP worker takes: that item runs on the CPU too.
TEST_F(DspPath, LastSeFailureFallsBack) {
    const Frame f = noisy({0, 0, 1, 0});
    const Frame cpu = on_cpu(f);
    vorlink_standin_reset();
    (void)with_dsp(f);
    const size_t healthy = se_calls();
    ASSERT_GT(healthy, 0u);
    // The DSP worker's share varies from run to run, so try the last few positions.
    for (uint32_t n = 1; n <= healthy + 1; n++) {
        SCOPED_TRACE("se call " + std::to_string(n) + " fails");
        vorlink_standin_reset();
        vorlink_standin_fail_method(2, VORLINK_FAIL_NTH, n, 7);
        expect_same(with_dsp(f), cpu);
        expect_nothing_held();
    }
}

// A DSP item slower than the scheduler's timed wait is waited for, not run a second time.
TEST_F(DspPath, SlowDspItemIsWaitedFor) {
    const Frame f = noisy({0, 1, 1, 0});
    wdn_test::clear_segment_runners();
    const Frame cpu = on_cpu(f);
    const size_t items = wdn_test::segment_runners().size();
    vorlink_standin_reset();
    vorlink_standin_delay_method(2, 650);
    wdn_test::clear_segment_runners();
    wdn_test::LogCapture log;
    expect_same(with_dsp(f), cpu);
    EXPECT_GE(log.count_containing("Signalling timed out for dsp"), 1);
    // Each item ran once: on the DSP or on a CPU worker.
    EXPECT_GE(se_calls(), 1u);
    EXPECT_EQ(se_calls() + wdn_test::segment_runners().size(), items);
    expect_nothing_held();
}

// A first frame in a new process whose DSP session cannot start: worker threads are created per
// process, and a worker whose session start fails works on the CPU. Runs in a forked child, where
// the library must create its workers again; the child also makes the CPU-only reference, so the
// parent makes no call that could leave a worker busy across the fork.
TEST_F(DspPath, SessionStartFailureInANewProcess) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "ThreadSanitizer does not follow threads started after a fork";
#else
    const Frame f = noisy({0, 0, 1, 0});
    EXPECT_EXIT(
        {
            vorlink_standin_reset();
            ion_device_standin_reset();
            vorlink_standin_fail_method(0, VORLINK_FAIL_ALWAYS, 0, 7);
            Frame out = f;
            ion_device_standin_enable(1);
            const int result = camera_denoising_manager(&out.req);
            std::vector<VorlinkCall> calls(256);
            const size_t n = vorlink_standin_calls(calls.data(), calls.size());
            size_t starts = 0;
            for (size_t i = 0; i < n && i < calls.size(); i++) starts += calls[i].method == 0;
            const size_t se = se_calls();
            const Frame cpu = on_cpu(f);
            const bool same = out.luma == cpu.luma && out.chroma == cpu.chroma;
            std::exit(result == 1 && same && starts >= 1 && se == 0 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
#endif
}

TEST_F(DspPath, IonFailuresRunOnTheCpu) {
    const Frame f = noisy({0, 1, 1, 0});
    const Frame cpu = on_cpu(f);
    for (int step = 0; step < ION_STANDIN_STEP_COUNT; step++) {
        SCOPED_TRACE("ION step " + std::to_string(step));
        wdn_release_held_memory();
        ion_device_standin_reset();
        vorlink_standin_reset();
        ion_device_standin_fail(static_cast<IonStandinStep>(step), 1);
        wdn_test::LogCapture log;
        const Frame dsp = with_dsp(f);
        EXPECT_EQ(log.count(" dsp input Ion buffer Memory allocation failed \n"), 1);
        EXPECT_EQ(se_calls(), 0u);
        expect_same(dsp, cpu);
        expect_nothing_held();
        EXPECT_EQ(ion_device_standin_stats().frees, step >= ION_STANDIN_SHARE ? 1 : 0)
            << "only the allocator's own clean-up frees; the manager frees nothing";
    }
}

// The largest working image just too big for the DSP's area: the DSP stays out.
TEST_F(DspPath, TooLargeForTheDspBuffer) {
    Frame f(2048, 64, 0, 1);
    f.req.segmentHeight = 1246;  // S = 2048 x 1278 = 2,617,344
    f.req.overlapRows = 16;
    auto g = wdn_test::rng(2);
    f.fill_noisy(g, 10);
    ion_device_standin_enable(1);
    wdn_test::LogCapture log;
    Frame out = f;
    ASSERT_EQ(camera_denoising_manager(&out.req), 1);
    EXPECT_EQ(log.count(" dsp ion buffer not sufficient for this resolution \n"), 1);
    EXPECT_EQ(ion_device_standin_stats().allocs, 0);
    EXPECT_EQ(se_calls(), 0u);
}

// The DSP segment function on its own (the middle segment of the worked example: W 640, 48 own
// rows, 16 overlap rows), with "se" made to fail so that the staged bytes stay in place.
TEST_F(DspPath, StagingAndWriteBack) {
    const uint32_t w = 640, own = 48, v = 16, rows = own + v;
    std::vector<uint8_t> buffer(0x784000, 0);
    IonBuffer whole{}, scratch{}, param{};
    whole.vaddr = buffer.data();
    whole.len = 0x784000;
    scratch.vaddr = buffer.data() + 0x280000;
    param.vaddr = buffer.data() + 0x780000;
    std::vector<uint8_t> frame(size_t(w) * own), top(size_t(w) * v / 2), bottom(size_t(w) * v / 2);
    for (size_t i = 0; i < frame.size(); i++) frame[i] = static_cast<uint8_t>(i * 7 + 3);
    for (size_t i = 0; i < top.size(); i++) top[i] = static_cast<uint8_t>(i * 3 + 1);
    for (size_t i = 0; i < bottom.size(); i++) bottom[i] = static_cast<uint8_t>(i * 5 + 2);
    DenoiseParams params{};
    for (uint32_t k = 0; k < 25; k++) reinterpret_cast<uint32_t*>(&params)[k] = 1000 + k;

    // The DSP worker starts the module's session before its first item; here the test does.
    ASSERT_EQ(adsp_denoise_zipcall_start(), 0);
    ASSERT_EQ(adsp_denoise_init(), 0);
    for (uint32_t type : {0u, 1u, 2u}) {
        SCOPED_TRACE("type " + std::to_string(type));
        SegmentWorkItem item{};
        item.image = frame.data();
        item.topOverlap = top.data();
        item.bottomOverlap = bottom.data();
        item.position = 2;
        item.params = &params;
        item.inputWidth = w;
        item.inputHeight = rows;
        item.ownRows = own;
        item.lumaChromaType = type;
        item.complexity = 1;
        item.ionBuffer = &whole;
        item.scratchBuffer = &scratch;
        item.paramBuffer = &param;
        const std::vector<uint8_t> before = frame;
        vorlink_standin_reset();
        vorlink_standin_fail_method(2, VORLINK_FAIL_ONCE, 0, 9);
        wdn_test::LogCapture log;
        EXPECT_EQ(wavelet_denoising_nox_segment(&item), 0);
        EXPECT_EQ(item.image, frame.data());
        EXPECT_EQ(frame, before);
        EXPECT_EQ(0, memcmp(buffer.data(), top.data(), top.size()));
        EXPECT_EQ(0, memcmp(buffer.data() + 5120, frame.data(), frame.size()));
        EXPECT_EQ(0, memcmp(buffer.data() + 56 * w, bottom.data(), bottom.size()));
        EXPECT_EQ(log.count_containing("\nDSP Proc:"), 1);
        EXPECT_EQ(log.count_containing("Seg W:640, Seg H:64 rc 9\n"), 1);
        const uint32_t first = type == 1 ? 17 : type == 2 ? 9 : 1;
        const uint32_t* sent = reinterpret_cast<const uint32_t*>(buffer.data() + 0x780000);
        for (uint32_t k = 0; k < 8; k++) EXPECT_EQ(sent[k], 1000 + first + k);
        VorlinkCall calls[8];
        const size_t n = vorlink_standin_calls(calls, 8);
        ASSERT_GE(n, 1u);
        const VorlinkCall& se = calls[n - 1];
        EXPECT_EQ(se.method, 2u);
        EXPECT_EQ(se.primary[0], w);
        EXPECT_EQ(se.primary[1], rows);
        EXPECT_EQ(se.primary[2], 0x784000u);
        EXPECT_EQ(se.primary[3], 0x784000u);
        EXPECT_EQ(se.primary[4], 0x280000u);
        EXPECT_EQ(se.primary[5], 0x780000u);
        EXPECT_EQ(se.primary[6], type);
        EXPECT_EQ(se.primary[8], 1u);

        // Served: the own rows come back from row 8 of the staged (now denoised) image.
        EXPECT_EQ(wavelet_denoising_nox_segment(&item), 1);
        EXPECT_EQ(item.image, frame.data());
        EXPECT_EQ(0, memcmp(buffer.data() + 5120, frame.data(), frame.size()));
    }
}

}  // namespace
