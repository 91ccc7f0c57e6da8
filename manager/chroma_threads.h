// The chroma threads: one splits an interleaved (Cr, Cb) plane into two planes before denoising,
// two write the denoised planes back, each for half of the rows.
#ifndef WDN_MANAGER_CHROMA_THREADS_H
#define WDN_MANAGER_CHROMA_THREADS_H

#include <pthread.h>
#include <stdint.h>

#include "wdn.h"

typedef struct ChromaThreadArgs {
    uint8_t* chroma;  // interleaved plane (read by the split, written by a join)
    uint32_t rows;
    uint32_t format;  // carried, not read
    uint32_t width;   // pairs per row
    uint8_t* cb;
    uint8_t* cr;
    DenoiseRequest* request;
    // Set by the separation thread once it has split the plane. Planes that were never filled are
    // neither denoised nor joined, so no undefined byte reaches the caller's plane.
    int separated;
} ChromaThreadArgs;

// The one separation thread of the process and its arguments.
extern pthread_t separate_thread;
extern ChromaThreadArgs separate_args;

void* chroma_separate_thread(void* args);
void* chroma_join_thread(void* args);

#endif
