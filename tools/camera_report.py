#!/usr/bin/python3
"""Measures wdn's automatic strength on the camera-noise set (tools/camera_noise.py) and prints
the tables of tools/AUTO_STRENGTH.md: per level, mean over the pictures (the report picture
included), the PSNR gain over the noisy frame of the default, of the best single noise level per
picture (`--noise-level`, chosen per picture for luma and for chroma, Cb and Cr sharing it) and of
`--quality best`; and the printed estimate against the noise's RMS.

  tools/camera_report.py LIBRARY [--draws N] [--pictures A,B,..] [--scale F] [--no-best-level]
                        [--per-picture]

--scale F (< 1) shrinks each photograph first (exploring on small frames; the tables are made at
full size). Every frame goes through the library's entry point as the tool calls it (the Python
view), so the figures are the tool's.
"""

import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "python"))
import calibrate  # noqa: E402
import camera_noise  # noqa: E402
import wdn  # noqa: E402

# Candidate noise levels of the best-level search, in sample values (steps of about 12 %).
LEVEL_GRID = [round(1.0 * 1.12 ** k, 2) for k in range(36)]


def gains(clean, noisy, out):
    """PSNR gain over the noisy frame: luma, and chroma as the mean of Cb and Cr."""
    g = [calibrate.psnr(c, o) - calibrate.psnr(c, n) for c, n, o in zip(clean, noisy, out)]
    return g[0], (g[1] + g[2]) / 2


def best_level(clean, noisy):
    """The best single --noise-level for luma and for chroma (the planes are independent, so one
    call scores a level for both)."""
    best = [(-1e9, 0.0), (-1e9, 0.0)]
    for s in LEVEL_GRID:
        g = gains(clean, noisy, wdn.denoise(*noisy, noise_level=(s, s)))
        for p in (0, 1):
            if g[p] > best[p][0]:
                best[p] = (g[p], s)
    return best


def shrink(rgb, f):
    if f >= 1:
        return rgb
    from skimage.transform import resize
    h, w = int(rgb.shape[0] * f) & ~3, int(rgb.shape[1] * f) & ~3
    return resize(rgb, (h, w), anti_aliasing=True, preserve_range=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("library")
    ap.add_argument("--draws", type=int, default=1, help="noise draws per picture and level")
    ap.add_argument("--pictures", help="comma-separated pictures instead of the camera set and the report picture")
    ap.add_argument("--scale", type=float, default=1.0)
    ap.add_argument("--no-best-level", action="store_true", help="skip the best-level search (the slow part)")
    ap.add_argument("--no-best-quality", action="store_true", help="skip --quality best")
    ap.add_argument("--per-picture", action="store_true", help="print each picture's figures too")
    args = ap.parse_args()
    wdn.load(args.library)
    names = args.pictures.split(",") if args.pictures else calibrate.CAMERA_PICTURES + [calibrate.REPORT]
    levels = camera_noise.LEVELS
    # Per level: rows of [default Y, C, best Y, C, best level Y, C, quality best Y, C,
    # estimate Y, Cb, Cr, RMS Y, Cb, Cr]
    rows = {name: [] for name, _, _ in levels}
    for tag, name in enumerate(names):
        rgb = shrink(calibrate.read_picture(calibrate.picture_path(name)), args.scale)
        clean, frames = camera_noise.camera_frames(rgb, levels, camera_noise.SEED, draws=args.draws, tag=tag)
        for level, draw, noisy in frames:
            d = gains(clean, noisy, wdn.denoise(*noisy))
            b = [(np.nan, np.nan)] * 2 if args.no_best_level else best_level(clean, noisy)
            q = (np.nan, np.nan) if args.no_best_quality else gains(clean, noisy, wdn.denoise(*noisy, quality="best"))
            est = list(wdn.frame_noise(*noisy))
            rms = camera_noise.noise_rms(clean, noisy)
            r = [*d, b[0][0], b[1][0], b[0][1], b[1][1], *q, *est, *rms]
            rows[level].append(r)
            if args.per_picture:
                print("  %s %s draw %d: default %+.2f/%+.2f best %+.2f/%+.2f at %.2f/%.2f quality best %+.2f/%+.2f"
                      " estimate %.2f/%.2f/%.2f RMS %.2f/%.2f/%.2f" % (os.path.basename(name), level, draw, *r),
                      flush=True)
    print("%d pictures, %d noise draws each; PSNR gain over the noisy frame in dB, Y / C (C the mean of Cb and Cr)"
          % (len(names), args.draws))
    print("| level | noise RMS Y, Cb, Cr | default | best level per picture (level, mean) | default - best |"
          " `--quality best` | estimate / RMS Y, Cb, Cr |")
    print("|---|---|---|---|---|---|---|")
    for level, _, _ in levels:
        m = np.array(rows[level]).mean(axis=0)
        ratio = np.array(rows[level])[:, 8:11] / np.array(rows[level])[:, 11:14]
        rm = ratio.mean(axis=0)
        print("| %s | %.2f, %.2f, %.2f | %+.2f / %+.2f | %+.2f / %+.2f (%.1f / %.1f) | %+.2f / %+.2f | %+.2f / %+.2f |"
              " %.2f, %.2f, %.2f (%.2f .. %.2f) |" % (
                  level, m[11], m[12], m[13], m[0], m[1], m[2], m[3], m[4], m[5], m[0] - m[2], m[1] - m[3],
                  m[6], m[7], rm[0], rm[1], rm[2], ratio.min(), ratio.max()))


if __name__ == "__main__":
    main()
