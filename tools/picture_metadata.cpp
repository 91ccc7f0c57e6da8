// EXIF, ICC and XMP between PNG chunks and JPEG markers, their bytes unchanged.
#include "tools/picture_metadata.h"

#include <cstring>
#include <map>
#include <string>

#ifdef WDN_TOOL_HAVE_PNG
#include <png.h> // the location flags of the chunks
#include <zlib.h>
#endif

namespace wdn_tool {

#ifdef WDN_TOOL_HAVE_PNG
namespace {
// Re-wraps metadata blocks by swapping the prefix that identifies them in one format for the one
// the other format uses. extras_for_other_format picks the direction: to_png walks the marker list
// and to_jpeg the chunk list, each filling a fresh PictureExtras and leaving its input alone. EXIF
// and XMP need only a new prefix, while an ICC profile is also joined and deflated on the way to
// PNG, or inflated and cut into numbered segments on the way to JPEG. A block that does not parse
// or does not fit is dropped without an error.
const char kExif[] = "Exif\0\0";       // 6 bytes before the TIFF header in APP1
const char kIcc[] = "ICC_PROFILE";     // then NUL, segment number and count (from 1) in APP2
const char kXmp[] = "http://ns.adobe.com/xap/1.0/"; // then NUL in APP1
const char kXmpKey[] = "XML:com.adobe.xmp";
constexpr int kApp1 = 0xE1, kApp2 = 0xE2;
constexpr size_t kMarkerBytes = 65533; // the most a marker's data holds

bool starts_with(const std::vector<uint8_t>& d, const char* prefix, size_t n) {
    return d.size() >= n && std::memcmp(d.data(), prefix, n) == 0;
}
std::vector<uint8_t> bytes(const char* s, size_t n) { return std::vector<uint8_t>(s, s + n); }
void append(std::vector<uint8_t>& to, const std::vector<uint8_t>& more) { to.insert(to.end(), more.begin(), more.end()); }

// `type` must be four letters and a NUL, since five bytes are copied.
PictureExtras::Chunk chunk(const char* type, std::vector<uint8_t> data) {
    PictureExtras::Chunk c;
    std::memcpy(c.type, type, 5);
    c.data = std::move(data);
    c.location = PNG_HAVE_IHDR; // before the image data (and any palette)
    return c;
}

// False unless the zlib stream reaches its end: truncated input stops with an error code, and
// output that reaches 64 MiB (1 << 26) first ends the loop with r still Z_OK.
bool inflate_all(const uint8_t* in, size_t n, std::vector<uint8_t>& out) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) return false;
    z.next_in = const_cast<Bytef*>(in);
    z.avail_in = uInt(n);
    uint8_t buf[1 << 14];
    int r;
    do {
        z.next_out = buf;
        z.avail_out = sizeof buf;
        r = inflate(&z, Z_NO_FLUSH);
        out.insert(out.end(), buf, buf + (sizeof buf - z.avail_out));
    } while (r == Z_OK && out.size() < (size_t(1) << 26));
    inflateEnd(&z);
    return r == Z_STREAM_END;
}

// An empty result means failure; to_png then leaves the profile out.
std::vector<uint8_t> deflate_all(const std::vector<uint8_t>& in) {
    uLongf n = compressBound(uLong(in.size()));
    std::vector<uint8_t> out(n);
    if (compress2(out.data(), &n, in.data(), uLong(in.size()), Z_BEST_COMPRESSION) != Z_OK) return {};
    out.resize(n);
    return out;
}

// The have* flags of the result stay false, so encode_png writes no tRNS, bKGD or sBIT for a
// picture that came from a JPEG.
PictureExtras to_png(const PictureExtras& from) {
    PictureExtras to;
    std::map<int, std::vector<uint8_t>> icc; // segment number -> bytes
    for (const PictureExtras::Marker& m : from.markers) {
        if (m.code == kApp1 && starts_with(m.data, kExif, 6)) {
            to.chunks.push_back(chunk("eXIf", std::vector<uint8_t>(m.data.begin() + 6, m.data.end())));
        } else if (m.code == kApp1 && starts_with(m.data, kXmp, sizeof kXmp)) {
            // iTXt: keyword, NUL, not compressed, method 0, no language, no translated keyword.
            std::vector<uint8_t> d = bytes(kXmpKey, sizeof kXmpKey);
            // Compression flag, method, then the NULs that end the empty language and the empty
            // translated keyword.
            append(d, {0, 0, 0, 0});
            d.insert(d.end(), m.data.begin() + sizeof kXmp, m.data.end());
            to.chunks.push_back(chunk("iTXt", d));
        } else if (m.code == kApp2 && starts_with(m.data, kIcc, sizeof kIcc) && m.data.size() > sizeof kIcc + 2) {
            // With sizeof kIcc = 12, byte 12 is the segment number, byte 13 the count and the
            // profile starts at 14. The map sorts by number, so segments stored out of order still
            // join correctly; a repeated number replaces the earlier one.
            icc[m.data[sizeof kIcc]] = std::vector<uint8_t>(m.data.begin() + sizeof kIcc + 2, m.data.end());
        }
    }
    if (!icc.empty()) {
        std::vector<uint8_t> profile;
        for (const auto& part : icc) append(profile, part.second);
        std::vector<uint8_t> packed = deflate_all(profile);
        if (!packed.empty()) {
            std::vector<uint8_t> d = bytes("ICC Profile", 12); // name, NUL, then method 0
            d.push_back(0);
            append(d, packed);
            // The profile describes the colours, so it goes before the others, as a reader expects.
            to.chunks.insert(to.chunks.begin(), chunk("iCCP", d));
        }
    }
    return to;
}

PictureExtras to_jpeg(const PictureExtras& from) {
    PictureExtras to;
    for (const PictureExtras::Chunk& c : from.chunks) {
        std::string type(c.type, 4);
        // The 6-byte prefix counts towards the marker's limit, so at most 65527 bytes of EXIF fit;
        // a larger block is dropped, not split.
        if (type == "eXIf" && c.data.size() + 6 <= kMarkerBytes) {
            std::vector<uint8_t> d = bytes(kExif, 6);
            append(d, c.data);
            to.markers.push_back({kApp1, d});
        } else if (type == "iTXt" && starts_with(c.data, kXmpKey, sizeof kXmpKey) && c.data.size() > sizeof kXmpKey + 2 &&
                   c.data[sizeof kXmpKey] == 0) {
            // Uncompressed only; skip the language and translated keyword, each NUL-terminated.
            size_t at = sizeof kXmpKey + 2;
            // Each inner loop stops just past a NUL, so after two rounds `at` is at the packet, or
            // at the end of the data when a NUL is missing.
            for (int field = 0; field < 2 && at < c.data.size(); field++)
                while (at < c.data.size() && c.data[at++] != 0) {
                }
            std::vector<uint8_t> d = bytes(kXmp, sizeof kXmp);
            d.insert(d.end(), c.data.begin() + at, c.data.end());
            if (d.size() <= kMarkerBytes) to.markers.push_back({kApp1, d});
        } else if (type == "iCCP") {
            // The profile's name ends at the first NUL and one method byte follows, so the zlib
            // stream starts at name + 2. Without a NUL, name equals the size and the chunk is
            // skipped.
            size_t name = 0;
            while (name < c.data.size() && c.data[name] != 0) name++;
            std::vector<uint8_t> profile;
            if (name + 2 > c.data.size() || !inflate_all(c.data.data() + name + 2, c.data.size() - name - 2, profile))
                continue;
            // 65533 - 12 - 2 = 65519 profile bytes per segment. A profile of 100000 bytes makes
            // two segments, of 65519 and 34481 bytes.
            const size_t per = kMarkerBytes - sizeof kIcc - 2;
            size_t count = (profile.size() + per - 1) / per;
            // Segment number and count are one byte each, which caps a profile at 255 segments.
            if (count == 0 || count > 255) continue;
            std::vector<PictureExtras::Marker> parts;
            for (size_t i = 0; i < count; i++) {
                std::vector<uint8_t> d = bytes(kIcc, sizeof kIcc);
                d.push_back(uint8_t(i + 1));
                d.push_back(uint8_t(count));
                d.insert(d.end(), profile.begin() + i * per, profile.begin() + std::min(profile.size(), (i + 1) * per));
                parts.push_back({kApp2, d});
            }
            // Inserted as a block, so the segments stay in ascending order ahead of the other
            // markers.
            to.markers.insert(to.markers.begin(), parts.begin(), parts.end());
        }
    }
    return to;
}
} // namespace
#endif

PictureExtras extras_for_other_format(const PictureExtras& from, bool toPng) {
#ifdef WDN_TOOL_HAVE_PNG
    return toPng ? to_png(from) : to_jpeg(from);
#else
    (void)from;
    (void)toPng;
    // Without PNG support decode_png and encode_png both fail, so there is nothing to carry
    // across.
    return PictureExtras{};
#endif
}

} // namespace wdn_tool
