// Full-range BT.601 conversion: Y = 0.299 R + 0.587 G + 0.114 B, Cb and Cr centred on 128.
#include "tools/color.h"

#include <algorithm>
#include <cmath>

namespace wdn_tool {

namespace {
// Turns pictures into 8-bit YUV frames and carries a denoised frame back to pixels. The converters
// to frames feed a per-pixel source into one builder, which pads to even sizes and averages chroma
// over blocks. There are two ways back: apply_frame_change adds only the frame difference to the
// picture's own samples, while frame_to_rgb rebuilds 8-bit pixels from the frame alone.
// Subsampling 1 halves the chroma rows only, 2 halves the columns only, and other values halve
// both; the loops that index chroma must agree on this.
uint8_t clamp_round(double v) { return uint8_t(std::lround(std::min(255.0, std::max(0.0, v)))); }
} // namespace

namespace {
// Builds the frame from a per-pixel source of (Y, Cb, Cr) on the 8-bit scale. The library needs
// even sizes, so an odd last column or row is repeated.
template <class Source>
Frame frame_from(uint32_t width, uint32_t height, uint32_t sub, uint32_t planeFormat, Source ycc) {
    // A width of 5 becomes 6, and the min() below then reads column 4 twice, so the source is not
    // asked for a pixel outside the picture.
    uint32_t w = width + (width & 1), h = height + (height & 1);
    Frame f = make_frame(w, h, sub, planeFormat);
    // Chroma stays unrounded until its block is averaged, so it is rounded once: 100.4, 100.4,
    // 100.4 and 101.4 average 100.65 and store 101, where rounding each first would store 100.
    std::vector<double> cbf(size_t(w) * h), crf(size_t(w) * h);
    for (uint32_t y = 0; y < h; y++) {
        uint32_t sy = std::min(y, height - 1);
        for (uint32_t x = 0; x < w; x++) {
            uint32_t sx = std::min(x, width - 1);
            size_t i = size_t(y) * w + x;
            double yv;
            ycc(size_t(sy) * width + sx, yv, cbf[i], crf[i]);
            f.y[i] = clamp_round(yv);
        }
    }
    uint32_t cw = f.cw(), chh = f.ch();
    uint32_t bx = sub == 1 ? 1 : 2, by = sub == 2 ? 1 : 2;
    std::vector<uint8_t> cr(size_t(cw) * chh), cbp(size_t(cw) * chh);
    for (uint32_t y = 0; y < chh; y++)
        for (uint32_t x = 0; x < cw; x++) {
            double sb = 0, sr = 0;
            for (uint32_t j = 0; j < by; j++)
                for (uint32_t i = 0; i < bx; i++) {
                    size_t k = size_t(y * by + j) * w + x * bx + i;
                    sb += cbf[k];
                    sr += crf[k];
                }
            cbp[size_t(y) * cw + x] = clamp_round(sb / (bx * by));
            cr[size_t(y) * cw + x] = clamp_round(sr / (bx * by));
        }
    // Cr goes first. Both planes have the same type, so swapped arguments would still compile and
    // exchange the colours.
    f.set_chroma(cr, cbp);
    return f;
}

// The weights of each chroma row sum to zero, so a grey pixel lands on 128. Pure blue at 255 gives
// a Cb of 255.5, which is why the results go through clamp_round.
void rgb_to_ycc(double r, double g, double b, double& y, double& cb, double& cr) {
    y = 0.299 * r + 0.587 * g + 0.114 * b;
    cb = 128.0 - 0.168735892 * r - 0.331264108 * g + 0.5 * b;
    cr = 128.0 + 0.5 * r - 0.418687589 * g - 0.081312411 * b;
}

// The chroma change at full resolution along one axis: sample j of a halved axis stands for
// positions 2j and 2j+1, so position x sits at x/2 - 1/4 between the samples around it.
struct Tap {
    uint32_t a, b;
    double wb;
};
// Gives each of n positions its two neighbouring samples and the weight of the second. On a halved
// axis x = 1 gives u = 0.25, so 3/4 of sample 0 and 1/4 of sample 1. A full-resolution axis gets
// weight 0 and its own sample.
std::vector<Tap> taps(uint32_t n, uint32_t samples, bool halved) {
    std::vector<Tap> t(n);
    for (uint32_t x = 0; x < n; x++) {
        if (!halved) {
            t[x] = {std::min(x, samples - 1), std::min(x, samples - 1), 0.0};
            continue;
        }
        double u = x / 2.0 - 0.25;
        // floor, not a plain cast: x = 0 gives u = -0.25, which must become -1 with a fraction of
        // 0.75. Both indices then clamp to sample 0, so the edge repeats instead of being
        // extrapolated.
        int a = int(std::floor(u));
        double frac = u - a;
        int last = int(samples) - 1;
        t[x] = {uint32_t(std::clamp(a, 0, last)), uint32_t(std::clamp(a + 1, 0, last)), frac};
    }
    return t;
}
} // namespace

Frame rgb_to_frame(const RgbImage& img, uint32_t sub, uint32_t planeFormat) {
    return frame_from(img.width, img.height, sub, planeFormat, [&](size_t i, double& y, double& cb, double& cr) {
        const uint8_t* p = &img.rgb[i * 3];
        rgb_to_ycc(p[0], p[1], p[2], y, cb, cr);
    });
}

Frame picture_to_frame(const Picture& pic, uint32_t sub, uint32_t planeFormat) {
    const int n = pic.channels();
    // 65535 / 257 is exactly 255, so full scale maps to full scale.
    const double scale = pic.depth == 16 ? 1.0 / 257.0 : 1.0;
    const uint16_t* s = pic.samples.data();
    switch (pic.model) {
    case PictureModel::Grey:
        return frame_from(pic.width, pic.height, sub, planeFormat, [&](size_t i, double& y, double& cb, double& cr) {
            y = s[i * n] * scale;
            cb = cr = 128.0;
        });
    case PictureModel::YCbCr:
        return frame_from(pic.width, pic.height, sub, planeFormat, [&](size_t i, double& y, double& cb, double& cr) {
            y = s[i * n] * scale;
            cb = s[i * n + 1] * scale;
            cr = s[i * n + 2] * scale;
        });
    case PictureModel::Rgb: break;
    }
    return frame_from(pic.width, pic.height, sub, planeFormat, [&](size_t i, double& y, double& cb, double& cr) {
        const uint16_t* p = s + i * n;
        rgb_to_ycc(p[0] * scale, p[1] * scale, p[2] * scale, y, cb, cr);
    });
}

// Both frames must share size and subsampling and cover the picture, since the indices below are
// not checked. They may be a column or row larger; changes in that padding are not applied.
bool apply_frame_change(Picture& pic, const Frame& before, const Frame& after) {
    const uint32_t fw = before.width;
    std::vector<int> dy(before.y.size());
    bool any = false;
    // The |= evaluates its right side each time, which fills dy; a short-circuiting || would leave
    // the rest of dy at zero after the first difference.
    for (size_t i = 0; i < dy.size(); i++) any |= (dy[i] = int(after.y[i]) - int(before.y[i])) != 0;
    std::vector<uint8_t> cb0 = before.cb_plane(), cb1 = after.cb_plane(), cr0 = before.cr_plane(), cr1 = after.cr_plane();
    std::vector<int> dcb(cb0.size()), dcr(cr0.size());
    bool chroma = false;
    for (size_t i = 0; i < dcb.size(); i++) {
        chroma |= (dcb[i] = int(cb1[i]) - int(cb0[i])) != 0;
        chroma |= (dcr[i] = int(cr1[i]) - int(cr0[i])) != 0;
    }
    if (pic.model == PictureModel::Grey) chroma = false; // its chroma is not the picture's
    if (!any && !chroma) return false;

    const uint32_t cw = before.cw();
    std::vector<Tap> tx = taps(pic.width, cw, before.subsampling != 1);
    std::vector<Tap> ty = taps(pic.height, before.ch(), before.subsampling != 2);
    const int n = pic.channels();
    const double unit = pic.depth == 16 ? 257.0 : 1.0, top = pic.depth == 16 ? 65535.0 : 255.0;
    bool changed = false;
    auto put = [&](uint16_t& v, double delta) {
        // Clamping comes before the comparison, so a sample already at the top that is pushed
        // higher does not count as changed.
        double r = std::min(top, std::max(0.0, v + delta * unit));
        uint16_t nv = uint16_t(std::lround(r));
        changed |= nv != v;
        v = nv;
    };
    for (uint32_t y = 0; y < pic.height; y++) {
        const Tap& t = ty[y];
        for (uint32_t x = 0; x < pic.width; x++) {
            uint16_t* p = &pic.samples[(size_t(y) * pic.width + x) * n];
            // Luma steps by the frame's stride, which is one more than the picture's width when
            // that is odd.
            double d = dy[size_t(y) * fw + x];
            double db = 0, dr = 0;
            if (chroma) {
                const Tap& u = tx[x];
                size_t r0 = size_t(t.a) * cw, r1 = size_t(t.b) * cw;
                auto lerp = [&](const std::vector<int>& c) {
                    // Interpolates along the upper and lower chroma rows first, then between the
                    // two results.
                    double top0 = c[r0 + u.a] + (c[r0 + u.b] - c[r0 + u.a]) * u.wb;
                    double bottom = c[r1 + u.a] + (c[r1 + u.b] - c[r1 + u.a]) * u.wb;
                    return top0 + (bottom - top0) * t.wb;
                };
                db = lerp(dcb);
                dr = lerp(dcr);
            }
            switch (pic.model) {
            case PictureModel::Grey: put(p[0], d); break;
            case PictureModel::YCbCr:
                put(p[0], d);
                put(p[1], db);
                put(p[2], dr);
                break;
            case PictureModel::Rgb:
                // The conversion is linear, so a difference needs no 128 offset. With d = -2, db =
                // 0 and dr = 10, red moves by 12.02, green by about -9.14 and blue by -2.
                put(p[0], d + 1.402 * dr);
                put(p[1], d - 0.344136286 * db - 0.714136286 * dr);
                put(p[2], d + 1.772 * db);
                break;
            }
        }
    }
    return changed;
}

void ycbcr_to_rgb(Picture& pic) {
    if (pic.model != PictureModel::YCbCr) return;
    const int n = pic.channels();
    const double unit = pic.depth == 16 ? 257.0 : 1.0, top = pic.depth == 16 ? 65535.0 : 255.0;
    for (size_t i = 0; i < size_t(pic.width) * pic.height; i++) {
        uint16_t* p = &pic.samples[i * n];
        // All three values are read before p is overwritten. Neutral chroma is 128 at 8 bits and
        // 128 * 257 = 32896 at 16.
        double Y = p[0], Cb = p[1] - 128.0 * unit, Cr = p[2] - 128.0 * unit;
        auto to = [&](double v) { return uint16_t(std::lround(std::min(top, std::max(0.0, v)))); };
        p[0] = to(Y + 1.402 * Cr);
        p[1] = to(Y - 0.344136286 * Cb - 0.714136286 * Cr);
        p[2] = to(Y + 1.772 * Cb);
    }
    // Changing the model makes a second call return early instead of converting twice.
    pic.model = PictureModel::Rgb;
}

RgbImage picture_to_rgb(const Picture& src) {
    // Works on a copy because ycbcr_to_rgb converts in place.
    Picture pic = src;
    ycbcr_to_rgb(pic);
    RgbImage img;
    img.width = pic.width;
    img.height = pic.height;
    img.rgb.resize(size_t(pic.width) * pic.height * 3);
    const int n = pic.channels();
    for (size_t i = 0; i < size_t(pic.width) * pic.height; i++)
        for (int k = 0; k < 3; k++) {
            uint16_t v = pic.samples[i * n + (pic.model == PictureModel::Grey ? 0 : k)];
            // Adding 32767, about half the divisor, rounds to nearest: 32768 becomes 128. The
            // largest product, 65535 * 255, still fits in 32 bits.
            img.rgb[i * 3 + k] = uint8_t(pic.depth == 16 ? (v * 255u + 32767u) / 65535u : v);
        }
    return img;
}

Picture rgb_to_picture(const RgbImage& img) {
    // Model and depth are left at Picture's defaults, so the packed three-byte copy below relies
    // on those meaning 8-bit RGB without alpha.
    Picture pic;
    pic.width = img.width;
    pic.height = img.height;
    pic.samples.assign(img.rgb.begin(), img.rgb.end());
    return pic;
}

RgbImage frame_to_rgb(const Frame& frame, uint32_t width, uint32_t height) {
    RgbImage img;
    // A size beyond the frame is cut to it, so the reads below stay inside the planes.
    img.width = std::min(width, frame.width);
    img.height = std::min(height, frame.height);
    img.rgb.resize(size_t(img.width) * img.height * 3);
    std::vector<uint8_t> cr = frame.cr_plane(), cbp = frame.cb_plane();
    uint32_t cw = frame.cw();
    for (uint32_t y = 0; y < img.height; y++) {
        uint32_t cy = frame.subsampling == 2 ? y : y >> 1;
        for (uint32_t x = 0; x < img.width; x++) {
            uint32_t cx = frame.subsampling == 1 ? x : x >> 1;
            double Y = frame.y[size_t(y) * frame.width + x];
            double Cb = cbp[size_t(cy) * cw + cx] - 128.0, Cr = cr[size_t(cy) * cw + cx] - 128.0;
            uint8_t* p = &img.rgb[(size_t(y) * img.width + x) * 3];
            p[0] = clamp_round(Y + 1.402 * Cr);
            p[1] = clamp_round(Y - 0.344136286 * Cb - 0.714136286 * Cr);
            p[2] = clamp_round(Y + 1.772 * Cb);
        }
    }
    return img;
}

} // namespace wdn_tool
