/* A host that defines its own td1 and global_abort, as an integrator's program may: the library
 * must neither write the host's td1 nor read the host's global_abort (which says "abort"), so the
 * frame, chroma included, is denoised and both host variables keep their values.
 * Usage: embed_symbols_host LIBRARY_PATH (the library is linked; the path finds its own symbols). */
#include <dlfcn.h>
#include <stdio.h>
#include <sys/time.h>

#include "tests/exports/embed_frame.h"

struct timeval td1 = {111, 222};
int global_abort = 1;

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    static EmbedFrame f, before;
    embed_frame_fill(&f);
    before = f;
    const int rc = camera_denoising_manager(&f.req);
    const size_t lumaBytes = kEmbedW * kEmbedH;
    const int chromaChanged = memcmp(f.planes + lumaBytes, before.planes + lumaBytes, lumaBytes / 2) != 0;
    const int lumaChanged = memcmp(f.planes, before.planes, lumaBytes) != 0;
    void* lib = dlopen(argv[1], RTLD_NOW | RTLD_NOLOAD);
    const struct timeval* own = lib ? (const struct timeval*)dlsym(lib, "td1") : NULL;
    int failed = 0;
    if (rc != 1) printf("result %d\n", rc), failed = 1;
    if (!lumaChanged || !chromaChanged)
        printf("luma %s, chroma %s\n", lumaChanged ? "denoised" : "untouched",
               chromaChanged ? "denoised" : "untouched"),
            failed = 1;
    if (td1.tv_sec != 111 || td1.tv_usec != 222) printf("the host's td1 was written\n"), failed = 1;
    if (global_abort != 1) printf("the host's global_abort was written\n"), failed = 1;
    if (own == NULL || own == &td1 || own->tv_sec == 0) printf("the library's own td1 was not written\n"), failed = 1;
    if (!failed) printf("host symbols left alone\n");
    return failed;
}
