/* A small noisy NV21 frame and its request, for the plain C hosts that embed the shared library. */
#ifndef WDN_TESTS_EXPORTS_EMBED_FRAME_H
#define WDN_TESTS_EXPORTS_EMBED_FRAME_H

#include <string.h>

#include "wdn.h"

enum { kEmbedW = 96, kEmbedH = 64 };

typedef struct EmbedFrame {
    uint8_t planes[kEmbedW * kEmbedH * 3 / 2];
    DenoiseParams params;
    DenoiseRequest req;
} EmbedFrame;

/* A gradient with noise from a fixed generator; thresholds of 12 in every set. */
static void embed_frame_fill(EmbedFrame* f) {
    uint32_t state = 12345u;
    for (size_t i = 0; i < sizeof f->planes; i++) {
        state = state * 1664525u + 1013904223u;
        int v = 64 + (int)(i % kEmbedW) + (int)((state >> 24) % 41) - 20;
        f->planes[i] = (uint8_t)(v < 0 ? 0 : v > 255 ? 255 : v);
    }
    memset(&f->params, 0, sizeof f->params);
    uint32_t* words = (uint32_t*)&f->params;
    for (int k = 1; k < 25; k++) words[k] = 12u << 20;
    memset(&f->req, 0, sizeof f->req);
    f->req.width = kEmbedW;
    f->req.height = kEmbedH;
    f->req.overlapRows = 8;
    f->req.lumaParams = &f->params;
    f->req.chromaParams = &f->params;
    f->req.lumaPlane = f->planes;
    f->req.chromaPlane = f->planes + kEmbedW * kEmbedH;
    f->req.segmentHeight = 32;
    f->req.lumaComplexity = 1;
    f->req.chromaComplexity = 1;
}

#endif
