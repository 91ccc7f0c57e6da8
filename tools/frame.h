// A YUV frame as the tool holds it between reading and writing, and the raw layouts it knows.
#ifndef WDN_TOOLS_FRAME_H
#define WDN_TOOLS_FRAME_H

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace wdn_tool {

// How the chroma bytes of a raw layout are stored after the luma plane.
enum class ChromaStore {
    SemiCrFirst, // one plane of (Cr, Cb) pairs: what the library takes as plane format 0
    SemiCbFirst, // one plane of (Cb, Cr) pairs: swapped on the way in and out
    PlanarCbCr,  // a Cb plane, then a Cr plane
    PlanarCrCb,  // a Cr plane, then a Cb plane
};

struct Layout {
    const char* name;
    uint32_t subsampling; // the library's code: 0 both halved, 1 rows halved, 2 columns halved
    ChromaStore store;
    const char* description;
};

// Every raw layout, in the order --help lists them.
const std::vector<Layout>& layouts();
// The layout of that name (aliases included), or nullptr.
const Layout* find_layout(const std::string& name);

// Chroma component size for a subsampling code.
inline uint32_t chroma_width(uint32_t w, uint32_t sub) { return sub == 1 ? w : w >> 1; }
inline uint32_t chroma_height(uint32_t h, uint32_t sub) { return sub == 2 ? h : h >> 1; }

// Chroma component size of a raw frame: a halved direction of odd length rounds up, so that the
// last luma column (row) has a chroma sample of its own, as raw layouts of odd sizes store it.
inline uint32_t raw_chroma_width(uint32_t w, uint32_t sub) { return sub == 1 ? w : (w >> 1) + (w & 1); }
inline uint32_t raw_chroma_height(uint32_t h, uint32_t sub) { return sub == 2 ? h : (h >> 1) + (h & 1); }

// Bytes of one raw frame of this geometry.
uint64_t raw_frame_bytes(uint32_t w, uint32_t h, uint32_t sub);

// One frame in a form the library takes directly: planeFormat 0 keeps the chroma as interleaved
// (Cr, Cb) pairs in `chroma`; planeFormat 1 keeps Cr in `chroma` and Cb in `cb`.
struct Frame {
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t subsampling = 0;
    uint32_t planeFormat = 1;
    std::vector<uint8_t> y;
    std::vector<uint8_t> chroma;
    std::vector<uint8_t> cb;

    uint32_t cw() const { return chroma_width(width, subsampling); }
    uint32_t ch() const { return chroma_height(height, subsampling); }
    // Copies of the separate chroma components, whichever the storage.
    std::vector<uint8_t> cr_plane() const;
    std::vector<uint8_t> cb_plane() const;
    // Replaces both chroma components, keeping the storage.
    void set_chroma(const std::vector<uint8_t>& cr, const std::vector<uint8_t>& cbp);
};

// A frame of the given geometry and storage with every sample zero.
Frame make_frame(uint32_t w, uint32_t h, uint32_t sub, uint32_t planeFormat);

// Raw bytes of one frame in `layout` to a library-ready frame, and back. `bytes` holds exactly
// raw_frame_bytes(w, h, layout.subsampling) bytes. An odd length in a halved direction gives a
// frame one luma column (row) longer, mirrored out, so that its chroma is the raw chroma; packing
// with the raw size crops it back (and crops any chroma beyond the raw chroma size).
Frame unpack_raw(const uint8_t* bytes, uint32_t w, uint32_t h, const Layout& layout);
void pack_raw(const Frame& frame, const Layout& layout, std::vector<uint8_t>& out);
void pack_raw(const Frame& frame, const Layout& layout, std::vector<uint8_t>& out, uint32_t w, uint32_t h);

// The same frame with another chroma subsampling (block means down, replication up).
Frame resample_chroma(const Frame& frame, uint32_t sub, uint32_t planeFormat);

} // namespace wdn_tool

#endif
