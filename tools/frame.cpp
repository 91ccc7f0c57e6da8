// Raw layouts and the conversions between them and the library's two plane formats.
#include "tools/frame.h"

#include <cstring>

#include "tools/frame_pad.h"

namespace wdn_tool {

// Turns raw YUV bytes into frames stored the way the denoising library takes them, and back again.
// Unpacking picks pair or planar storage from the layout's chroma order, so chroma is at most
// reordered there, while packing first resamples when the subsampling differs and then crops when
// the raw size does. Frame chroma sizes round down and raw chroma sizes round up, and the odd-size
// handling bridges that difference. The layout table is built on first use and never changes, so
// pointers into it stay valid while the program runs.
const std::vector<Layout>& layouts() {
    static const std::vector<Layout> table = {
        {"nv21", 0, ChromaStore::SemiCrFirst, "4:2:0, Y plane then (Cr,Cb) pairs (camera default)"},
        {"nv12", 0, ChromaStore::SemiCbFirst, "4:2:0, Y plane then (Cb,Cr) pairs"},
        {"nv61", 2, ChromaStore::SemiCrFirst, "4:2:2, Y plane then (Cr,Cb) pairs"},
        {"nv16", 2, ChromaStore::SemiCbFirst, "4:2:2, Y plane then (Cb,Cr) pairs"},
        {"i420", 0, ChromaStore::PlanarCbCr, "4:2:0 planar, Y, Cb, Cr (alias yuv420p)"},
        {"yv12", 0, ChromaStore::PlanarCrCb, "4:2:0 planar, Y, Cr, Cb"},
        {"yuv422p", 2, ChromaStore::PlanarCbCr, "4:2:2 planar, Y, Cb, Cr"},
        {"yuv440p", 1, ChromaStore::PlanarCbCr, "chroma rows halved, full width; planar Y, Cb, Cr"},
        {"semiplanar440-crcb", 1, ChromaStore::SemiCrFirst,
         "chroma rows halved, full width; Y plane then (Cr,Cb) pairs"},
        {"semiplanar440-cbcr", 1, ChromaStore::SemiCbFirst,
         "chroma rows halved, full width; Y plane then (Cb,Cr) pairs"},
    };
    return table;
}

// The match is exact and case-sensitive, so callers lower-case the name first if they want to
// accept capitals.
const Layout* find_layout(const std::string& name) {
    std::string n = name == "yuv420p" ? "i420" : name;
    for (const Layout& l : layouts())
        if (n == l.name) return &l;
    return nullptr;
}

uint64_t raw_frame_bytes(uint32_t w, uint32_t h, uint32_t sub) {
    // The leading 64-bit factor keeps each product from wrapping at 32 bits. A 5 x 5 frame with
    // both directions halved takes 25 + 2 * 3 * 3 = 43 bytes.
    return uint64_t(w) * h + 2ull * raw_chroma_width(w, sub) * raw_chroma_height(h, sub);
}

std::vector<uint8_t> Frame::cr_plane() const {
    if (planeFormat == 1) return chroma;
    std::vector<uint8_t> out(size_t(cw()) * ch());
    for (size_t k = 0; k < out.size(); k++) out[k] = chroma[2 * k];
    return out;
}

std::vector<uint8_t> Frame::cb_plane() const {
    if (planeFormat == 1) return cb;
    std::vector<uint8_t> out(size_t(cw()) * ch());
    for (size_t k = 0; k < out.size(); k++) out[k] = chroma[2 * k + 1];
    return out;
}

// Both components need the same length, because the pairing loop runs over cr and reads cbp at the
// same index. The frame's geometry is not touched, so they must already be cw() x ch() samples.
void Frame::set_chroma(const std::vector<uint8_t>& cr, const std::vector<uint8_t>& cbp) {
    if (planeFormat == 1) {
        chroma = cr;
        cb = cbp;
        return;
    }
    chroma.resize(2 * cr.size());
    for (size_t k = 0; k < cr.size(); k++) {
        chroma[2 * k] = cr[k];
        chroma[2 * k + 1] = cbp[k];
    }
    // Pair storage leaves cb empty, so no stale Cb plane remains beside the pairs.
    cb.clear();
}

Frame make_frame(uint32_t w, uint32_t h, uint32_t sub, uint32_t planeFormat) {
    Frame f;
    f.width = w;
    f.height = h;
    f.subsampling = sub;
    f.planeFormat = planeFormat;
    // cw() and ch() read the width, height and subsampling set above, so this has to follow them.
    size_t c = size_t(f.cw()) * f.ch();
    f.y.assign(size_t(w) * h, 0);
    if (planeFormat == 0) {
        f.chroma.assign(2 * c, 0);
    } else {
        f.chroma.assign(c, 0);
        f.cb.assign(c, 0);
    }
    return f;
}

Frame unpack_raw(const uint8_t* bytes, uint32_t w, uint32_t h, const Layout& layout) {
    // Paired layouts become plane format 0 and planar ones plane format 1, which keeps the copies
    // below simple.
    bool semi = layout.store == ChromaStore::SemiCrFirst || layout.store == ChromaStore::SemiCbFirst;
    const uint32_t sub = layout.subsampling;
    // Only a halved direction is rounded up to even. With both halved, 5 x 5 becomes 6 x 6, whose
    // 3 x 3 chroma is exactly the raw chroma; mirroring then fills luma column 5 from column 3.
    const uint32_t fw = sub == 1 ? w : 2 * raw_chroma_width(w, sub), fh = sub == 2 ? h : 2 * raw_chroma_height(h, sub);
    Frame f = make_frame(fw, fh, sub, semi ? 0 : 1);
    size_t luma = size_t(w) * h;
    size_t c = size_t(f.cw()) * f.ch();
    if (fw == w && fh == h)
        std::memcpy(f.y.data(), bytes, luma);
    else
        f.y = mirror_plane(bytes, w, h, fw, fh);
    // The chroma follows the luma of the raw size, not of the enlarged frame, so the offset uses w
    // * h.
    const uint8_t* src = bytes + luma;
    switch (layout.store) {
    case ChromaStore::SemiCrFirst:
        std::memcpy(f.chroma.data(), src, 2 * c);
        break;
    case ChromaStore::SemiCbFirst:
        for (size_t k = 0; k < c; k++) {
            f.chroma[2 * k] = src[2 * k + 1];
            f.chroma[2 * k + 1] = src[2 * k];
        }
        break;
    case ChromaStore::PlanarCbCr:
        std::memcpy(f.cb.data(), src, c);
        std::memcpy(f.chroma.data(), src + c, c);
        break;
    case ChromaStore::PlanarCrCb:
        std::memcpy(f.chroma.data(), src, c);
        std::memcpy(f.cb.data(), src + c, c);
        break;
    }
    return f;
}

void pack_raw(const Frame& frame, const Layout& layout, std::vector<uint8_t>& out) {
    pack_raw(frame, layout, out, frame.width, frame.height);
}

// Resampling comes first because the size checks and copies below work in the layout's
// subsampling. The frame's luma must be at least w x h and its chroma at least the raw chroma
// size, since rows are copied without further checks.
void pack_raw(const Frame& frame, const Layout& layout, std::vector<uint8_t>& out, uint32_t w, uint32_t h) {
    const Frame* f = &frame;
    Frame converted;
    if (frame.subsampling != layout.subsampling) {
        // Keeping the frame's own plane format leaves the direct pair copy further down available
        // after a conversion.
        converted = resample_chroma(frame, layout.subsampling, frame.planeFormat);
        f = &converted;
    }
    const uint32_t sub = layout.subsampling;
    // Chroma is compared as well as luma. A 6 x 6 frame holding a 5 x 5 picture, packed with only
    // columns halved, has 3 x 6 chroma but needs 3 x 5, so its last chroma row is dropped.
    if (w != f->width || h != f->height || raw_chroma_width(w, sub) != f->cw() || raw_chroma_height(h, sub) != f->ch()) {
        // The luma to w x h and the chroma to the raw chroma size, from the top left.
        std::vector<uint8_t> y(size_t(w) * h);
        // Source and destination rows have different strides, so the crop goes row by row.
        for (uint32_t r = 0; r < h; r++) std::memcpy(y.data() + size_t(r) * w, f->y.data() + size_t(r) * f->width, w);
        std::vector<uint8_t> cr = f->cr_plane(), cbp = f->cb_plane();
        const uint32_t rcw = raw_chroma_width(w, sub), rch = raw_chroma_height(h, sub);
        std::vector<uint8_t> rcr(size_t(rcw) * rch), rcb(size_t(rcw) * rch);
        for (uint32_t y = 0; y < rch; y++) {
            std::memcpy(rcr.data() + size_t(y) * rcw, cr.data() + size_t(y) * f->cw(), rcw);
            std::memcpy(rcb.data() + size_t(y) * rcw, cbp.data() + size_t(y) * f->cw(), rcw);
        }
        size_t luma = y.size(), c = rcr.size();
        out.resize(luma + 2 * c);
        std::memcpy(out.data(), y.data(), luma);
        uint8_t* dst = out.data() + luma;
        const bool planar = layout.store == ChromaStore::PlanarCbCr || layout.store == ChromaStore::PlanarCrCb;
        // Both choices are vectors of the same type, so the reference binds to one of them without
        // a copy. The next line relies on that when it compares addresses to find the other
        // component.
        const std::vector<uint8_t>& first = layout.store == ChromaStore::SemiCrFirst || layout.store == ChromaStore::PlanarCrCb ? rcr : rcb;
        const std::vector<uint8_t>& second = &first == &rcr ? rcb : rcr;
        for (size_t k = 0; k < c; k++) {
            if (planar) {
                dst[k] = first[k];
                dst[c + k] = second[k];
            } else {
                dst[2 * k] = first[k];
                dst[2 * k + 1] = second[k];
            }
        }
        return;
    }
    size_t luma = f->y.size();
    size_t c = size_t(f->cw()) * f->ch();
    out.resize(luma + 2 * c);
    std::memcpy(out.data(), f->y.data(), luma);
    uint8_t* dst = out.data() + luma;
    // The stored pairs already have this layout's order, so they go out in one copy without
    // splitting the components.
    if (layout.store == ChromaStore::SemiCrFirst && f->planeFormat == 0) {
        std::memcpy(dst, f->chroma.data(), 2 * c);
        return;
    }
    // From here the components are taken apart whatever the storage, so each layout needs just one
    // way of writing them.
    std::vector<uint8_t> cr = f->cr_plane(), cbp = f->cb_plane();
    switch (layout.store) {
    case ChromaStore::SemiCrFirst:
    case ChromaStore::SemiCbFirst: {
        bool crFirst = layout.store == ChromaStore::SemiCrFirst;
        for (size_t k = 0; k < c; k++) {
            dst[2 * k] = crFirst ? cr[k] : cbp[k];
            dst[2 * k + 1] = crFirst ? cbp[k] : cr[k];
        }
        break;
    }
    case ChromaStore::PlanarCbCr:
        std::memcpy(dst, cbp.data(), c);
        std::memcpy(dst + c, cr.data(), c);
        break;
    case ChromaStore::PlanarCrCb:
        std::memcpy(dst, cr.data(), c);
        std::memcpy(dst + c, cbp.data(), c);
        break;
    }
}

namespace {
// Full-resolution copy of a chroma component by replication.
std::vector<uint8_t> upsample(const std::vector<uint8_t>& p, uint32_t w, uint32_t h, uint32_t sub) {
    uint32_t cw = chroma_width(w, sub), chh = chroma_height(h, sub);
    std::vector<uint8_t> out(size_t(w) * h);
    for (uint32_t y = 0; y < h; y++) {
        uint32_t sy = sub == 2 ? y : y >> 1;
        // An odd height leaves one luma row past the last chroma row. With h = 5 there are 2
        // chroma rows, and luma row 4 would map to row 2, so it is held at 1. Columns are treated
        // the same way below.
        if (sy >= chh) sy = chh - 1;
        for (uint32_t x = 0; x < w; x++) {
            uint32_t sx = sub == 1 ? x : x >> 1;
            if (sx >= cw) sx = cw - 1;
            out[size_t(y) * w + x] = p[size_t(sy) * cw + sx];
        }
    }
    return out;
}

// Rounded block means of a full-resolution component down to a subsampling.
std::vector<uint8_t> downsample(const std::vector<uint8_t>& p, uint32_t w, uint32_t h, uint32_t sub) {
    uint32_t cw = chroma_width(w, sub), chh = chroma_height(h, sub);
    // Block size per output sample: 2 x 2 with both directions halved, 1 x 2 with rows halved, 2 x
    // 1 with columns halved. As the chroma size rounds down, blocks stay inside the plane and an
    // odd last column or row in a halved direction adds nothing.
    uint32_t bx = sub == 1 ? 1 : 2, by = sub == 2 ? 1 : 2;
    std::vector<uint8_t> out(size_t(cw) * chh);
    for (uint32_t y = 0; y < chh; y++)
        for (uint32_t x = 0; x < cw; x++) {
            uint32_t sum = 0;
            for (uint32_t j = 0; j < by; j++)
                for (uint32_t i = 0; i < bx; i++) sum += p[size_t(y * by + j) * w + x * bx + i];
            uint32_t n = bx * by;
            // Adding half the divisor rounds to nearest, with halves going up: 10, 10, 11 and 11
            // sum to 42, and (42 + 2) / 4 gives 11.
            out[size_t(y) * cw + x] = uint8_t((sum + n / 2) / n);
        }
    return out;
}
} // namespace

Frame resample_chroma(const Frame& frame, uint32_t sub, uint32_t planeFormat) {
    Frame out = make_frame(frame.width, frame.height, sub, planeFormat);
    out.y = frame.y;
    std::vector<uint8_t> cr = frame.cr_plane(), cbp = frame.cb_plane();
    // With equal subsampling the samples pass through unchanged and only the storage may differ.
    // Otherwise full resolution is the common middle step, so any pair of codes works with the
    // same two helpers.
    if (sub != frame.subsampling) {
        cr = downsample(upsample(cr, frame.width, frame.height, frame.subsampling), frame.width, frame.height, sub);
        cbp = downsample(upsample(cbp, frame.width, frame.height, frame.subsampling), frame.width, frame.height, sub);
    }
    out.set_chroma(cr, cbp);
    return out;
}

} // namespace wdn_tool
