// Abort control and the chroma threads that consume it.
#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "manager/abort_control.h"
#include "manager/chroma_threads.h"
#include "tests/manager/call_wraps.h"
#include "tests/support/frame_fixture.h"
#include "tests/support/log_capture.h"

namespace {

using wdn_test::Frame;

class Abort : public ::testing::Test {
protected:
    void TearDown() override { wdn_abort_done(); }
};

Frame noisy_frame(uint32_t format) {
    Frame f(96, 128, 0, format);
    auto g = wdn_test::rng(11);
    f.fill_noisy(g, 12);
    f.req.segmentHeight = 64;
    return f;
}

TEST_F(Abort, RaiseAndLowerFromAnyState) {
    wdn_test::LogCapture log;
    wdn_abort();
    wdn_abort();
    EXPECT_EQ(global_abort, 1);
    EXPECT_EQ(log.count("wdn_abort: Aborting WDN\n"), 2);
    EXPECT_EQ(log.find("Aborting").tag, "orvix-DENOISE");
    wdn_abort_done();
    EXPECT_EQ(global_abort, 0);
    wdn_abort_done();
    EXPECT_EQ(global_abort, 0);
    EXPECT_EQ(log.lines().size(), 2u) << "lowering the flag logs nothing";
}

TEST_F(Abort, LoweredBeforeTheCallChangesNothing) {
    Frame plain = noisy_frame(0);
    Frame afterAbort = plain;
    ASSERT_EQ(camera_denoising_manager(&plain.req), 1);
    wdn_abort();
    wdn_abort_done();
    wdn_test::LogCapture log;
    ASSERT_EQ(camera_denoising_manager(&afterAbort.req), 1);
    EXPECT_EQ(log.count_containing("aborted"), 0);
    EXPECT_EQ(afterAbort.luma, plain.luma);
    EXPECT_EQ(afterAbort.chroma, plain.chroma);
}

// The separation stands down and consumes the flag; the planes it never filled are neither
// denoised nor joined, so the caller's chroma keeps its bytes while luma is still denoised.
TEST_F(Abort, RaisedBeforeAnInterleavedCall) {
    Frame frame = noisy_frame(0);
    const Frame before = frame;
    wdn_abort();
    wdn_test::LogCapture log;
    wdn_test::arm_wraps();
    const int result = camera_denoising_manager(&frame.req);
    wdn_test::disarm_wraps();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(global_abort, 0);
    EXPECT_EQ(frame.req.chromaAborted, 0);
    EXPECT_EQ(log.count("chroma_separate_thread: wavelet denoise is aborted\n"), 1);
    EXPECT_EQ(log.count("Separate planes failed"), 1);
    EXPECT_EQ(log.count_containing("chroma_join_thread"), 0);
    EXPECT_EQ(frame.chroma, before.chroma);
    EXPECT_NE(frame.luma, before.luma);
    for (const auto& q : wdn_test::wraps().queued) EXPECT_EQ(q.item.lumaChromaType, 0u);
}

TEST_F(Abort, RaisedBeforeASeparatePlanesCallStaysRaised) {
    Frame frame = noisy_frame(1);
    Frame reference = frame;
    ASSERT_EQ(camera_denoising_manager(&reference.req), 1);
    wdn_abort();
    ASSERT_EQ(camera_denoising_manager(&frame.req), 1);
    EXPECT_EQ(global_abort, 1);
    EXPECT_EQ(frame.req.chromaAborted, 0);
    EXPECT_EQ(frame.chroma, reference.chroma);
    EXPECT_EQ(frame.cb, reference.cb);
}

// Join threads driven directly: an abort seen by the first consumes the flag, so the second
// joins its rows; each thread writes exactly its own band.
TEST_F(Abort, JoinThreadsSplitRowsAndStandDownAlone) {
    const uint32_t wc = 20;
    for (uint32_t hc : {1u, 2u, 5u}) {
        std::vector<uint8_t> cb(wc * hc), cr(wc * hc), plane(2 * wc * hc, 0xEE);
        for (size_t k = 0; k < cb.size(); k++) {
            cb[k] = static_cast<uint8_t>(k);
            cr[k] = static_cast<uint8_t>(200 - k);
        }
        DenoiseRequest req{};
        const uint32_t upper = hc >> 1;
        const size_t off = size_t(upper) * wc;
        ChromaThreadArgs first{plane.data(), upper, 0, wc, cb.data(), cr.data(), &req, 1};
        ChromaThreadArgs second{plane.data() + 2 * off, hc - upper, 0, wc, cb.data() + off, cr.data() + off, &req, 1};
        wdn_abort();
        wdn_test::LogCapture log;
        chroma_join_thread(&first);
        EXPECT_EQ(req.chromaAborted, 1);
        EXPECT_EQ(global_abort, 0);
        EXPECT_EQ(log.count("chroma_join_thread: wavelet denoise is aborted\n"), 1);
        EXPECT_EQ(log.count("Join planes failed"), 1);
        chroma_join_thread(&second);
        for (size_t k = 0; k < off; k++) {
            EXPECT_EQ(plane[2 * k], 0xEE) << "stood-down rows keep their bytes";
            EXPECT_EQ(plane[2 * k + 1], 0xEE);
        }
        for (size_t k = off; k < cb.size(); k++) {
            EXPECT_EQ(plane[2 * k], cr[k]) << "Cr first in each pair";
            EXPECT_EQ(plane[2 * k + 1], cb[k]);
        }
    }
}

TEST_F(Abort, NullRequestIsOnlyLogged) {
    ChromaThreadArgs args{};
    wdn_test::LogCapture log;
    chroma_separate_thread(&args);
    chroma_join_thread(&args);
    EXPECT_EQ(log.count("chroma_separate_thread: Denoise Object is NULL"), 1);
    EXPECT_EQ(log.count("chroma_join_thread: Denoise Object is NULL"), 1);
}

// Calls from two threads at once are serialised and give the bytes of sequential calls.
TEST(ManagerConcurrency, SimultaneousCallsAreSerialised) {
    Frame a = noisy_frame(0), b = noisy_frame(1);
    Frame refA = a, refB = b;
    ASSERT_EQ(camera_denoising_manager(&refA.req), 1);
    ASSERT_EQ(camera_denoising_manager(&refB.req), 1);
    // Both calls start together, so that without serialisation they would share the process's
    // workers and queue.
    pthread_barrier_t start;
    pthread_barrier_init(&start, nullptr, 2);
    struct Job { Frame* f; pthread_barrier_t* start; int result; };
    Job jobs[2] = {{&a, &start, -1}, {&b, &start, -1}};
    pthread_t t[2];
    for (auto i = 0; i < 2; i++)
        pthread_create(&t[i], nullptr, [](void* p) -> void* {
            auto* j = static_cast<Job*>(p);
            pthread_barrier_wait(j->start);
            j->result = camera_denoising_manager(&j->f->req);
            return nullptr;
        }, &jobs[i]);
    // Unserialised calls tend to lose a worker's report and wait for ever: report that as a
    // failure rather than leave the test to the runner's time limit. The threads still use the
    // frames, so the process cannot go on.
    for (auto& th : t) {
        timespec deadline;
        clock_gettime(CLOCK_REALTIME, &deadline);
        deadline.tv_sec += 60;
        if (pthread_timedjoin_np(th, nullptr, &deadline) != 0) {
            std::fprintf(stderr, "two simultaneous calls did not return within 60 s\n");
            std::fflush(stderr);
            std::_Exit(1);
        }
    }
    pthread_barrier_destroy(&start);
    EXPECT_EQ(jobs[0].result, 1);
    EXPECT_EQ(jobs[1].result, 1);
    EXPECT_EQ(a.luma, refA.luma);
    EXPECT_EQ(a.chroma, refA.chroma);
    EXPECT_EQ(b.luma, refB.luma);
    EXPECT_EQ(b.chroma, refB.chroma);
    EXPECT_EQ(b.cb, refB.cb);
}

}  // namespace
