#!/usr/bin/python3
"""Writes a synthetic noisy NV21 frame: smooth shading, hard-edged shapes and fine stripes (so that
every level of the pipeline sees edges, texture and flat ground), plus Gaussian noise of the given
sigma from a fixed seed. The same arguments always give the same bytes.

    bench/make_noisy_frame.py OUT.nv21 [WIDTH HEIGHT [SIGMA [SEED]]]   (defaults 4000 3000 10 16)
"""
import sys

import numpy as np


def picture(w, h, phase):
    y, x = np.mgrid[0:h, 0:w].astype(np.float64)
    u, v = x / w, y / h
    p = 60 + 120 * u * (1 - 0.5 * v) + 30 * np.sin(6.0 * v + phase)
    for cx, cy, r, level in ((0.3, 0.35, 0.18, 200), (0.7, 0.6, 0.22, 40), (0.55, 0.25, 0.08, 230)):
        p[(u - cx) ** 2 + ((v - cy) * h / w) ** 2 < r * r] = level
    stripes = (u > 0.05) & (u < 0.25) & (v > 0.65) & (v < 0.95)
    p[stripes] += 40 * np.sign(np.sin(x[stripes] * 0.9 + y[stripes] * 0.3))
    return p


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    w, h = (int(sys.argv[2]), int(sys.argv[3])) if len(sys.argv) > 3 else (4000, 3000)
    sigma = float(sys.argv[4]) if len(sys.argv) > 4 else 10.0
    seed = int(sys.argv[5]) if len(sys.argv) > 5 else 16
    if w % 2 or h % 2:
        sys.exit("width and height must be even")
    rng = np.random.default_rng(seed)

    def noisy(p):
        return np.clip(np.rint(p + rng.normal(0.0, sigma, p.shape)), 0, 255).astype(np.uint8)

    luma = noisy(picture(w, h, 0.0))
    cw, ch = w // 2, h // 2
    cr = noisy(128 + 0.25 * (picture(cw, ch, 1.0) - 128))
    cb = noisy(128 - 0.25 * (picture(cw, ch, 2.0) - 128))
    chroma = np.empty((ch, w), np.uint8)
    chroma[:, 0::2] = cr  # NV21: Cr first
    chroma[:, 1::2] = cb
    with open(out, "wb") as f:
        f.write(luma.tobytes())
        f.write(chroma.tobytes())


if __name__ == "__main__":
    main()
