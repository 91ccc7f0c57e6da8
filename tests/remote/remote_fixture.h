// Shared by the remote tests: a clean stand-in and a closed handle cache for every test.
#ifndef WDN_TESTS_REMOTE_REMOTE_FIXTURE_H
#define WDN_TESTS_REMOTE_REMOTE_FIXTURE_H

#include <gtest/gtest.h>

#include <vector>

#include "dsp/adsp_denoise_stub.h"
#include "platform/remote.h"
#include "platform/standin/adsp_module.h"
#include "platform/standin/vorlink_standin.h"
#include "wdn.h"

namespace wdn_test {

class remote : public ::testing::Test {
protected:
    void SetUp() override {
        vorlink_standin_reset();
        // As at load: the module is not open. A handle opened by an earlier test stays open in the
        // stand-in, unused.
        __atomic_store_n(&denoiseHandleCache, REMOTE_HANDLE_INVALID, __ATOMIC_SEQ_CST);
    }
    void TearDown() override { vorlink_standin_reset(); }

    static std::vector<VorlinkCall> calls() {
        std::vector<VorlinkCall> out(64);
        const size_t n = vorlink_standin_calls(out.data(), out.size());
        out.resize(n < out.size() ? n : out.size());
        return out;
    }
    static std::vector<uint32_t> closed() {
        std::vector<uint32_t> out(64);
        const size_t n = vorlink_standin_closed(out.data(), out.size());
        out.resize(n < out.size() ? n : out.size());
        return out;
    }
};

// A record of "se" that describes a buffer of `len` bytes holding a width x height image, its
// scratch right after the image and the tuning words in the last 32 bytes.
inline std::vector<uint32_t> se_record(uint32_t width, uint32_t height, uint32_t len, uint32_t lumaChromaType = 0,
                                       uint32_t complexity = 1) {
    return {width, height, len, len, width * height, len - 32, lumaChromaType, complexity, 1};
}

}  // namespace wdn_test

#endif
