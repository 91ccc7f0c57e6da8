// A YUV frame with its request and tuning blocks, for tests that go through the entry point.
#ifndef WDN_TESTS_SUPPORT_FRAME_FIXTURE_H
#define WDN_TESTS_SUPPORT_FRAME_FIXTURE_H

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "tests/support/test_env.h"
#include "wdn.h"

namespace wdn_test {

// Thresholds in coefficient units for every level of one set (band, diagonal), stored in Q20.
inline DenoiseThresholdSet threshold_set(double band, double diagonal) {
    DenoiseThresholdSet s;
    for (int k = 0; k < 4; k++) {
        s.bandThresholdQ20[k] = static_cast<uint32_t>(band * (1 << 20));
        s.diagonalThresholdQ20[k] = static_cast<uint32_t>(diagonal * (1 << 20));
    }
    return s;
}

inline DenoiseParams params_all(double band, double diagonal) {
    DenoiseParams p;
    p.leadingWord = 0;
    p.luma = p.cb = p.cr = threshold_set(band, diagonal);
    return p;
}

struct Frame {
    uint32_t width, height, subsampling, format;
    uint32_t wc, hc;
    std::vector<uint8_t> luma;
    std::vector<uint8_t> chroma;  // format 0: interleaved (Cr, Cb) pairs; format 1: the Cr plane
    std::vector<uint8_t> cb;      // format 1 only
    DenoiseParams lumaParams = params_all(8, 6);
    DenoiseParams chromaParams = params_all(8, 6);
    DenoiseRequest req{};

    Frame(uint32_t w, uint32_t h, uint32_t sub = 0, uint32_t fmt = 0)
        : width(w), height(h), subsampling(sub), format(fmt) {
        wc = sub == 1 ? w : w / 2;
        hc = sub == 2 ? h : h / 2;
        luma.assign(static_cast<size_t>(w) * h, 128);
        chroma.assign(static_cast<size_t>(wc) * hc * (fmt == 0 ? 2 : 1), 128);
        if (fmt == 1) cb.assign(static_cast<size_t>(wc) * hc, 128);
        req.width = w;
        req.height = h;
        req.subsampling = sub;
        req.overlapRows = 16;
        req.segmentHeight = 512;
        req.planeFormat = fmt;
        req.processFlags = 0;
        req.lumaComplexity = 1;
        req.chromaComplexity = 1;
        req.chromaAborted = 0;
        bind();
    }

    // Points the request at this frame's own buffers (again after a copy).
    DenoiseRequest* bind() {
        req.lumaParams = &lumaParams;
        req.chromaParams = &chromaParams;
        req.lumaPlane = luma.data();
        req.chromaPlane = chroma.data();
        req.cbPlane = format == 1 ? cb.data() : nullptr;
        return &req;
    }

    Frame(const Frame& o) { *this = o; }
    Frame& operator=(const Frame& o) {
        width = o.width; height = o.height; subsampling = o.subsampling; format = o.format;
        wc = o.wc; hc = o.hc; luma = o.luma; chroma = o.chroma; cb = o.cb;
        lumaParams = o.lumaParams; chromaParams = o.chromaParams; req = o.req;
        bind();
        return *this;
    }

    // Smooth content with edges plus Gaussian noise of `sigma`, from a seeded generator.
    void fill_noisy(std::mt19937_64& g, double sigma) {
        std::normal_distribution<double> noise(0.0, sigma);
        auto clamp = [](double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); };
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++)
                luma[size_t(y) * width + x] = clamp(((x / 37 + y / 23) % 2 ? 170.0 : 80.0) + 0.05 * x + noise(g));
        for (auto& c : chroma) c = clamp(128.0 + noise(g));
        for (auto& c : cb) c = clamp(120.0 + noise(g));
    }

    // The Cr and Cb components as separate planes, whatever the format.
    std::vector<uint8_t> cr_plane() const {
        if (format == 1) return chroma;
        std::vector<uint8_t> out(size_t(wc) * hc);
        for (size_t k = 0; k < out.size(); k++) out[k] = chroma[2 * k];
        return out;
    }
    std::vector<uint8_t> cb_plane() const {
        if (format == 1) return cb;
        std::vector<uint8_t> out(size_t(wc) * hc);
        for (size_t k = 0; k < out.size(); k++) out[k] = chroma[2 * k + 1];
        return out;
    }
    // The same content in the other chroma format.
    Frame with_format(uint32_t fmt) const {
        Frame f(width, height, subsampling, fmt);
        f.luma = luma;
        f.lumaParams = lumaParams;
        f.chromaParams = chromaParams;
        DenoiseRequest keep = req;
        auto cr = cr_plane(), cbp = cb_plane();
        if (fmt == 1) {
            f.chroma = cr;
            f.cb = cbp;
        } else {
            for (size_t k = 0; k < cr.size(); k++) {
                f.chroma[2 * k] = cr[k];
                f.chroma[2 * k + 1] = cbp[k];
            }
        }
        f.req = keep;
        f.req.planeFormat = fmt;
        f.bind();
        return f;
    }
};

}  // namespace wdn_test

#endif
