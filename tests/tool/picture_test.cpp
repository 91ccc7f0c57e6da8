// Pictures through the wdn command: what the user did not ask to change comes back unchanged
// (metadata, alpha, grey, bit depth, brightness, chroma sampling, and a picture left as it is
// byte for byte); damaged or impossible input fails with one line. The fixtures are written with
// libpng's and libjpeg's own APIs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "tests/support/test_env.h"
#include "tests/tool/claimed_pictures.h"
#include "tests/tool/run_in_process.h"
#include "tests/tool/tool_files.h"
#include "tools/files.h"
#include "tools/image_files.h"

#if defined(WDN_TOOL_HAVE_PNG) && defined(WDN_TOOL_HAVE_JPEG)
#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

using namespace wdn_tool;

namespace {

using wdn_test::bytes_of;
using wdn_test::put;
using wdn_test::TempDir;

wdn_test::WdnResult wdn(std::vector<std::string> args) { return wdn_test::run_wdn_in_process(std::move(args)); }

// Sample values of a test scene in 0..1: shading, an edge, stripes; `sigma` (on the 8-bit scale)
// of Gaussian noise on top; channel k shifted so the colours differ.
std::vector<double> scene(uint32_t w, uint32_t h, int channels, double sigma, uint64_t salt) {
    auto rng = wdn_test::rng(salt);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<double> v(size_t(w) * h * channels);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++)
            for (int k = 0; k < channels; k++) {
                double base = 90 + 40 * std::sin(x / 9.0 + k) * std::cos(y / 13.0) + (x > w / 2 ? 30 : 0) + 10 * k;
                v[(size_t(y) * w + x) * channels + k] = std::clamp((base + sigma * n(rng)) / 255.0, 0.0, 1.0);
            }
    return v;
}

// --- PNG fixtures and their chunks --------------------------------------------------------------

struct PngSpec {
    uint32_t w = 96, h = 64;
    int type = PNG_COLOR_TYPE_RGB;
    int depth = 8;
    std::function<void(png_structp, png_infop)> chunks; // png_set_* calls before the header is written
};

void to_vector(png_structp png, png_bytep data, png_size_t n) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

// Writes the picture; `values` are in 0..1, one per sample, alpha included.
std::vector<uint8_t> make_png(const PngSpec& s, const std::vector<double>& values) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(png, &out, to_vector, nullptr);
    png_set_IHDR(png, info, s.w, s.h, s.depth, s.type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (s.chunks) s.chunks(png, info);
    png_write_info(png, info);
    int channels = png_get_channels(png, info);
    std::vector<png_byte> row(size_t(s.w) * channels * 2);
    for (uint32_t y = 0; y < s.h; y++) {
        for (size_t i = 0; i < size_t(s.w) * channels; i++) {
            double v = values[size_t(y) * s.w * channels + i];
            if (s.depth == 16) {
                unsigned q = unsigned(std::lround(v * 65535));
                row[2 * i] = png_byte(q >> 8);
                row[2 * i + 1] = png_byte(q);
            } else {
                row[i] = png_byte(std::lround(v * 255));
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

struct Chunk {
    std::string type;
    std::vector<uint8_t> data;
};
std::vector<Chunk> chunks_of(const std::vector<uint8_t>& f) {
    std::vector<Chunk> out;
    for (size_t at = 8; at + 12 <= f.size();) {
        uint32_t n = uint32_t(f[at]) << 24 | f[at + 1] << 16 | f[at + 2] << 8 | f[at + 3];
        if (at + 12 + n > f.size()) break;
        out.push_back({std::string(f.begin() + at + 4, f.begin() + at + 8),
                       std::vector<uint8_t>(f.begin() + at + 8, f.begin() + at + 8 + n)});
        at += 12 + n;
    }
    return out;
}

// The image data of a PNG as libpng gives it without transforms: one value per sample.
std::vector<unsigned> samples_of_png(const std::vector<uint8_t>& f, int& type, int& depth) {
    struct Reader {
        const std::vector<uint8_t>* f;
        size_t at;
    } r{&f, 0};
    // Only the samples matter here; libpng's opinion of the colour profile does not.
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, [](png_structp, png_const_charp) {});
    png_infop info = png_create_info_struct(png);
    std::vector<unsigned> out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return {};
    }
    png_set_read_fn(png, &r, [](png_structp p, png_bytep d, png_size_t n) {
        auto* rr = static_cast<Reader*>(png_get_io_ptr(p));
        if (rr->at + n > rr->f->size()) png_error(p, "short");
        std::memcpy(d, rr->f->data() + rr->at, n);
        rr->at += n;
    });
    png_read_info(png, info);
    type = png_get_color_type(png, info);
    depth = png_get_bit_depth(png, info);
    size_t stride = png_get_rowbytes(png, info);
    std::vector<png_byte> row(stride);
    for (uint32_t y = 0; y < png_get_image_height(png, info); y++) {
        png_read_row(png, row.data(), nullptr);
        for (size_t i = 0; i < stride; i += depth / 8)
            out.push_back(depth == 16 ? unsigned(row[i] << 8 | row[i + 1]) : row[i]);
    }
    png_destroy_read_struct(&png, &info, nullptr);
    return out;
}

// A small but well-formed RGB display profile: a header and no tags.
std::vector<png_byte> icc_profile() {
    std::vector<png_byte> p(132, 0);
    auto be32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; i++) p[at + i] = png_byte(v >> (24 - 8 * i));
    };
    be32(0, 132);
    be32(8, 0x02100000);
    std::memcpy(&p[12], "mntrRGB XYZ ", 12);
    std::memcpy(&p[36], "acsp", 4);
    be32(68, 0x0000F6D6); // the D50 white point
    be32(72, 0x00010000);
    be32(76, 0x0000D32D);
    return p;
}

double mean_of(const std::vector<unsigned>& v, int channels, int k) {
    double s = 0;
    size_t n = 0;
    for (size_t i = k; i < v.size(); i += channels, n++) s += v[i];
    return n ? s / n : 0;
}

} // namespace

// Each PNG kind is written noisy (so it is denoised) or clean (so it is left as it is). What
// must hold for all: the colour type and bit depth, every ancillary chunk with the same bytes,
// alpha sample for sample, the brightness of every channel (the denoise itself moves a mean by up to
// about 1 %; reading the samples as linear light, as a gamma conversion does, moves it by half or
// more); a clean one comes back byte for byte.
TEST(ToolPictures, PngKeepsWhatWasNotAskedToChange) {
    static png_byte exif[] = {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 0};
    std::vector<png_byte> icc = icc_profile();
    auto tagged = [&](png_structp png, png_infop info) {
        png_set_iCCP(png, info, "Display P3-like", PNG_COMPRESSION_TYPE_BASE, icc.data(), png_uint_32(icc.size()));
        png_set_eXIf_1(png, info, sizeof exif, exif);
        png_text text[3] = {};
        text[0].compression = PNG_TEXT_COMPRESSION_NONE;
        text[0].key = const_cast<char*>("Author");
        text[0].text = const_cast<char*>("a photographer");
        text[1].compression = PNG_TEXT_COMPRESSION_zTXt;
        text[1].key = const_cast<char*>("Comment");
        text[1].text = const_cast<char*>("long comment, compressed");
        text[2].compression = PNG_ITXT_COMPRESSION_NONE;
        text[2].key = const_cast<char*>("XML:com.adobe.xmp");
        text[2].text = const_cast<char*>("<x:xmpmeta/>");
        png_set_text(png, info, text, 3);
        png_set_pHYs(png, info, 11811, 11811, PNG_RESOLUTION_METER);
        png_set_gAMA(png, info, 1.0 / 2.2);
        png_set_cHRM(png, info, 0.3127, 0.3290, 0.64, 0.33, 0.21, 0.71, 0.15, 0.06);
    };
    struct Case {
        const char* name;
        PngSpec spec;
        double sigma; // 0: a clean picture, left as it is
    } cases[] = {
        {"RGB with ICC, EXIF, text, XMP, DPI, gAMA, cHRM", {96, 64, PNG_COLOR_TYPE_RGB, 8, tagged}, 8},
        {"RGB marked sRGB", {96, 64, PNG_COLOR_TYPE_RGB, 8,
                             [](png_structp p, png_infop i) { png_set_sRGB(p, i, PNG_sRGB_INTENT_PERCEPTUAL); }}, 8},
        {"RGB with a linear gAMA", {96, 64, PNG_COLOR_TYPE_RGB, 8,
                                    [](png_structp p, png_infop i) { png_set_gAMA(p, i, 1.0); }}, 8},
        {"RGBA", {96, 64, PNG_COLOR_TYPE_RGB_ALPHA, 8, nullptr}, 8},
        {"grey", {96, 64, PNG_COLOR_TYPE_GRAY, 8, nullptr}, 8},
        {"grey and alpha, 16 bits", {96, 64, PNG_COLOR_TYPE_GRAY_ALPHA, 16, nullptr}, 8},
        {"RGB, 16 bits, no gAMA", {96, 64, PNG_COLOR_TYPE_RGB, 16, nullptr}, 8},
        {"clean RGB with metadata", {96, 64, PNG_COLOR_TYPE_RGB, 8, tagged}, 0},
        {"clean RGBA, 16 bits", {96, 64, PNG_COLOR_TYPE_RGB_ALPHA, 16, nullptr}, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int channels = (c.spec.type & PNG_COLOR_MASK_COLOR ? 3 : 1) + (c.spec.type & PNG_COLOR_MASK_ALPHA ? 1 : 0);
        std::vector<double> values = scene(c.spec.w, c.spec.h, channels, c.sigma, 7);
        if (c.spec.type & PNG_COLOR_MASK_ALPHA)
            for (size_t i = channels - 1; i < values.size(); i += channels) values[i] = double(i % 97) / 96.0;
        std::vector<uint8_t> in = make_png(c.spec, values);
        ASSERT_FALSE(in.empty());
        put(dir / "in.png", in);
        wdn_test::WdnResult r = wdn({"-y", "-v", "-i", dir / "in.png", "-o", dir / "out.png"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> out = bytes_of(dir / "out.png");
        if (c.sigma == 0) {
            EXPECT_NE(r.out.find("left as it is"), std::string::npos) << r.out;
            EXPECT_EQ(out, in) << "a picture left as it is comes back as it was";
            continue;
        }
        int inType, inDepth, outType, outDepth;
        std::vector<unsigned> a = samples_of_png(in, inType, inDepth), b = samples_of_png(out, outType, outDepth);
        EXPECT_EQ(outType, inType);
        EXPECT_EQ(outDepth, inDepth);
        ASSERT_EQ(a.size(), b.size());
        EXPECT_NE(a, b) << "the noisy picture was denoised";
        for (int k = 0; k < channels; k++)
            EXPECT_NEAR(mean_of(b, channels, k), mean_of(a, channels, k), mean_of(a, channels, k) * 0.03) << "channel " << k;
        if (c.spec.type & PNG_COLOR_MASK_ALPHA) {
            bool same = true;
            for (size_t i = channels - 1; i < a.size(); i += channels) same &= a[i] == b[i];
            EXPECT_TRUE(same) << "alpha is passed through";
        }
        std::vector<Chunk> kept = chunks_of(out);
        for (const Chunk& ch : chunks_of(in)) {
            if (std::islower(ch.type[0]) == 0) continue; // critical chunks are the picture itself
            bool found = false;
            for (const Chunk& k : kept) found |= k.type == ch.type && k.data == ch.data;
            EXPECT_TRUE(found) << ch.type << " is carried unchanged";
        }
    }
}

// --- JPEG fixtures ------------------------------------------------------------------------------

struct JpegSpec {
    int components = 3;        // 1 grey, 3 Y Cb Cr, 4 CMYK
    int h0 = 2, v0 = 2;        // the first component's sampling factors (the others 1x1)
    std::vector<std::pair<int, std::string>> markers;
};

std::vector<uint8_t> make_jpeg(const JpegSpec& s, uint32_t w, uint32_t h, const std::vector<double>& values) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buf, &size);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = s.components;
    cinfo.in_color_space = s.components == 1 ? JCS_GRAYSCALE : s.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 92, TRUE);
    cinfo.comp_info[0].h_samp_factor = s.h0;
    cinfo.comp_info[0].v_samp_factor = s.v0;
    jpeg_start_compress(&cinfo, TRUE);
    for (const auto& m : s.markers)
        jpeg_write_marker(&cinfo, m.first, reinterpret_cast<const JOCTET*>(m.second.data()), unsigned(m.second.size()));
    std::vector<JSAMPLE> row(size_t(w) * s.components);
    while (cinfo.next_scanline < h) {
        for (size_t i = 0; i < row.size(); i++)
            row[i] = JSAMPLE(std::lround(values[size_t(cinfo.next_scanline) * row.size() + i] * 255));
        JSAMPROW r = row.data();
        jpeg_write_scanlines(&cinfo, &r, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(buf, buf + size);
    std::free(buf);
    return out;
}

struct JpegHeader {
    int components = 0;
    int sampling[4][2] = {};
    std::vector<std::pair<int, std::vector<uint8_t>>> markers;
};
JpegHeader header_of(const std::vector<uint8_t>& f) {
    JpegHeader hd;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, f.data(), (unsigned long)f.size());
    jpeg_save_markers(&cinfo, JPEG_COM, 0xFFFF);
    for (int m = 1; m < 16; m++) jpeg_save_markers(&cinfo, JPEG_APP0 + m, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);
    hd.components = cinfo.num_components;
    for (int i = 0; i < cinfo.num_components && i < 4; i++) {
        hd.sampling[i][0] = cinfo.comp_info[i].h_samp_factor;
        hd.sampling[i][1] = cinfo.comp_info[i].v_samp_factor;
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next)
        hd.markers.push_back({m->marker, std::vector<uint8_t>(m->data, m->data + m->data_length)});
    jpeg_destroy_decompress(&cinfo);
    return hd;
}

// Each JPEG kind: the component count, every component's sampling and every APPn (n >= 1) and
// COM marker come back as they were; a clean one comes back byte for byte.
TEST(ToolPictures, JpegKeepsSamplingAndMarkers) {
    const std::vector<std::pair<int, std::string>> tags = {
        {JPEG_APP0 + 1, std::string("Exif\0\0MM\0\x2a\0\0\0\x08\0\0", 16)},
        {JPEG_APP0 + 2, std::string("ICC_PROFILE\0\x01\x01", 14) + std::string(64, 'p')},
        {JPEG_APP0 + 1, std::string("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>", 41)},
        {JPEG_COM, "taken at dawn"}};
    struct Case {
        const char* name;
        JpegSpec spec;
        double sigma;
    } cases[] = {
        {"4:4:4 with EXIF, ICC, XMP and a comment", {3, 1, 1, tags}, 8},
        {"4:2:0", {3, 2, 2, {}}, 8},
        {"4:2:2", {3, 2, 1, {}}, 8},
        {"grey", {1, 1, 1, tags}, 8},
        {"clean 4:4:4 with metadata", {3, 1, 1, tags}, 0},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<double> values = scene(96, 64, c.spec.components, c.sigma, 11);
        if (c.sigma == 0)
            for (size_t i = 0; i < values.size(); i++) values[i] = 0.3 + 0.4 * double(i / 3 % 96) / 96.0;
        std::vector<uint8_t> in = make_jpeg(c.spec, 96, 64, values);
        put(dir / "in.jpg", in);
        wdn_test::WdnResult r = wdn({"-y", "-v", "-i", dir / "in.jpg", "-o", dir / "out.jpg"});
        ASSERT_EQ(r.code, 0) << r.err;
        std::vector<uint8_t> out = bytes_of(dir / "out.jpg");
        if (c.sigma == 0) {
            EXPECT_NE(r.out.find("left as it is"), std::string::npos) << r.out;
            EXPECT_EQ(out, in) << "a picture left as it is comes back as it was";
            continue;
        }
        EXPECT_NE(out, in);
        JpegHeader a = header_of(in), b = header_of(out);
        EXPECT_EQ(b.components, a.components);
        for (int i = 0; i < a.components; i++) {
            EXPECT_EQ(b.sampling[i][0], a.sampling[i][0]) << "component " << i;
            EXPECT_EQ(b.sampling[i][1], a.sampling[i][1]) << "component " << i;
        }
        EXPECT_EQ(b.markers, a.markers);
    }
}

// Between the formats the EXIF block, the ICC profile and the XMP packet keep their bytes: JPEG
// markers become eXIf, iCCP (the profile compressed) and iTXt, and the other way round.
TEST(ToolPictures, ExifIccAndXmpCrossBetweenJpegAndPng) {
    const std::string exif("MM\0\x2a\0\0\0\x08\0\0", 10), xmp = "<x:xmpmeta>portrait</x:xmpmeta>";
    std::vector<png_byte> icc = icc_profile();
    const std::string profile(icc.begin(), icc.end());
    TempDir dir;
    JpegSpec spec{3, 2, 2,
                  {{JPEG_APP0 + 1, std::string("Exif\0\0", 6) + exif},
                   {JPEG_APP0 + 2, std::string("ICC_PROFILE\0\x01\x01", 14) + profile},
                   {JPEG_APP0 + 1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp},
                   {JPEG_COM, "stays behind"}}};
    put(dir / "in.jpg", make_jpeg(spec, 96, 64, scene(96, 64, 3, 8, 13)));
    wdn_test::WdnResult r = wdn({"-i", dir / "in.jpg", "-o", dir / "out.png"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::string gotExif, gotIcc, gotXmp;
    for (const Chunk& c : chunks_of(bytes_of(dir / "out.png"))) {
        std::string d(c.data.begin(), c.data.end());
        if (c.type == "eXIf") gotExif = d;
        if (c.type == "iTXt" && d.rfind("XML:com.adobe.xmp", 0) == 0) gotXmp = d.substr(d.size() - xmp.size());
        if (c.type == "iCCP") {
            size_t at = d.find('\0') + 2;
            std::vector<Bytef> out(4096);
            uLongf n = out.size();
            ASSERT_EQ(uncompress(out.data(), &n, c.data.data() + at, uLong(c.data.size() - at)), Z_OK);
            gotIcc.assign(out.begin(), out.begin() + n);
        }
    }
    EXPECT_EQ(gotExif, exif);
    EXPECT_EQ(gotIcc, profile);
    EXPECT_EQ(gotXmp, xmp);

    // And back: the PNG written above becomes a JPEG with the same three.
    r = wdn({"-i", dir / "out.png", "-o", dir / "back.jpg", "--add-noise", "3"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::pair<int, std::vector<uint8_t>>> markers = header_of(bytes_of(dir / "back.jpg")).markers;
    auto has = [&](int code, const std::string& data) {
        for (const auto& m : markers)
            if (m.first == code && std::string(m.second.begin(), m.second.end()) == data) return true;
        return false;
    };
    EXPECT_TRUE(has(JPEG_APP0 + 1, std::string("Exif\0\0", 6) + exif));
    EXPECT_TRUE(has(JPEG_APP0 + 2, std::string("ICC_PROFILE\0\x01\x01", 14) + profile));
    EXPECT_TRUE(has(JPEG_APP0 + 1, std::string("http://ns.adobe.com/xap/1.0/\0", 29) + xmp));
}

// Damaged and impossible pictures: exit 1, one line naming the file and the reason (also with -q,
// and nothing else printed by the codecs), no output.
TEST(ToolPictures, DamagedOrImpossibleInputFailsWithOneLine) {
    TempDir dir;
    std::vector<uint8_t> png = make_png(PngSpec{}, scene(96, 64, 3, 8, 3));
    std::vector<uint8_t> jpeg = make_jpeg(JpegSpec{}, 96, 64, scene(96, 64, 3, 8, 3));
    std::vector<uint8_t> badCrc = png;
    for (size_t at = 8; at + 12 < badCrc.size();) { // flip a byte inside the first IDAT
        uint32_t n = uint32_t(badCrc[at]) << 24 | badCrc[at + 1] << 16 | badCrc[at + 2] << 8 | badCrc[at + 3];
        if (std::memcmp(&badCrc[at + 4], "IDAT", 4) == 0) {
            badCrc[at + 8 + n / 2] ^= 0x55;
            break;
        }
        at += 12 + n;
    }
    put(dir / "cut.png", std::vector<uint8_t>(png.begin(), png.begin() + png.size() * 6 / 10));
    put(dir / "crc.png", badCrc);
    put(dir / "cut.jpg", std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + jpeg.size() * 6 / 10));
    put(dir / "cmyk.jpg", make_jpeg(JpegSpec{4, 1, 1, {}}, 96, 64, scene(96, 64, 4, 0, 5)));
    put(dir / "claims.png", wdn_test::picture_claiming(dir / "claims_src.png", true, 16383, 16000));
    put(dir / "claims.jpg", wdn_test::picture_claiming(dir / "claims_src.jpg", false, 16383, 16000));
    std::string claimsPng = std::to_string(bytes_of(dir / "claims.png").size());
    std::string claimsJpg = std::to_string(bytes_of(dir / "claims.jpg").size());
    struct Case { std::string file, message; } cases[] = {
        {"cut.png", "cut.png: damaged PNG file ("},
        {"crc.png", "crc.png: damaged PNG file ("},
        {"cut.jpg", "cut.jpg: damaged JPEG file (Premature end of JPEG file)"},
        {"cmyk.jpg", "cmyk.jpg: CMYK JPEG is not supported"},
        {"claims.png", "claims.png: the header claims 16383x16000, more than a file of " + claimsPng + " bytes can hold"},
        {"claims.jpg", "claims.jpg: the header claims 16383x16000, more than a file of " + claimsJpg + " bytes can hold"},
    };
    for (const Case& c : cases)
        for (const char* quiet : {"-v", "-q"}) {
            SCOPED_TRACE(c.file + " " + quiet);
            std::string ext = c.file.substr(c.file.find('.'));
            wdn_test::WdnResult r = wdn({quiet, "-i", dir / c.file, "-o", dir / ("out" + ext)});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err.rfind("wdn: " + dir / c.message, 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_FALSE(path_exists(dir / ("out" + ext)));
        }
}

// Denoised RGB keeps its own chroma detail: 1-pixel red lines on grey, with noise, come back red
// on grey; the grey pixel beside each line (sharing the line's 2x2 chroma block) stays grey.
TEST(ToolPictures, DenoisedRgbKeepsFullChromaResolution) {
    const uint32_t w = 96, h = 64;
    std::vector<double> v(size_t(w) * h * 3);
    auto rng = wdn_test::rng(21);
    std::normal_distribution<double> n(0.0, 6.0 / 255);
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 0; x < w; x++) {
            bool line = x % 8 == 2;
            for (int k = 0; k < 3; k++)
                v[(size_t(y) * w + x) * 3 + k] = std::clamp((line ? (k == 0 ? 0.8 : 0.15) : 0.5) + n(rng), 0.0, 1.0);
        }
    TempDir dir;
    put(dir / "lines.png", make_png(PngSpec{}, v));
    wdn_test::WdnResult r = wdn({"-i", dir / "lines.png", "-o", dir / "out.png", "-v"});
    ASSERT_EQ(r.code, 0) << r.err;
    int type, depth;
    std::vector<unsigned> s = samples_of_png(bytes_of(dir / "out.png"), type, depth);
    ASSERT_EQ(s.size(), v.size());
    double lineRed = 0, besideRed = 0; // mean of R - G on the lines and beside them
    int count = 0;
    for (uint32_t y = 0; y < h; y++)
        for (uint32_t x = 2; x < w; x += 8, count++) {
            lineRed += double(s[(size_t(y) * w + x) * 3]) - s[(size_t(y) * w + x) * 3 + 1];
            besideRed += double(s[(size_t(y) * w + x + 1) * 3]) - s[(size_t(y) * w + x + 1) * 3 + 1];
        }
    lineRed /= count;
    besideRed /= count;
    std::printf("lines: R - G %.1f on the lines, %.1f beside them\n", lineRed, besideRed);
    EXPECT_GT(lineRed, 140) << "the lines stay red (the input has 166)";
    EXPECT_LT(std::fabs(besideRed), 12) << "the grey beside them stays grey";
}

#endif
