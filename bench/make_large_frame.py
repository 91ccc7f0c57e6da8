#!/usr/bin/python3
"""Builds the 4000 x 3000 NV21 test frame for the whole-frame figures: the bundled photograph,
converted to NV21 by wdn, enlarged bilinearly to 12 MP plane by plane.

    bench/make_large_frame.py WDN_BINARY OUT.nv21
"""
import os
import subprocess
import sys
import tempfile

import numpy as np

W, H = 4000, 3000


def enlarge(plane, w, h):
    ih, iw = plane.shape
    ys = (np.arange(h) + 0.5) * ih / h - 0.5
    xs = (np.arange(w) + 0.5) * iw / w - 0.5
    y0 = np.clip(np.floor(ys).astype(int), 0, ih - 1)
    x0 = np.clip(np.floor(xs).astype(int), 0, iw - 1)
    y1 = np.clip(y0 + 1, 0, ih - 1)
    x1 = np.clip(x0 + 1, 0, iw - 1)
    fy = np.clip(ys - y0, 0, 1)[:, None]
    fx = np.clip(xs - x0, 0, 1)[None, :]
    p = plane.astype(np.float64)
    top = p[y0][:, x0] * (1 - fx) + p[y0][:, x1] * fx
    bottom = p[y1][:, x0] * (1 - fx) + p[y1][:, x1] * fx
    return np.clip(np.rint(top * (1 - fy) + bottom * fy), 0, 255).astype(np.uint8)


def main():
    wdn, out = sys.argv[1], sys.argv[2]
    here = os.path.dirname(os.path.abspath(__file__))
    sample = os.path.join(here, "..", "samples", "coffee.png")
    with tempfile.TemporaryDirectory() as tmp:
        small = os.path.join(tmp, "coffee.nv21")
        # --strength 0: a pure conversion, nothing denoised.
        subprocess.run([wdn, "-y", "-q", "-i", sample, "-o", small, "--of", "nv21", "--strength", "0"], check=True)
        data = np.fromfile(small, dtype=np.uint8)
    w, h = 600, 400
    y = data[: w * h].reshape(h, w)
    vu = data[w * h:].reshape(h // 2, w // 2, 2)
    big = [enlarge(y, W, H).ravel()]
    cr = enlarge(vu[:, :, 0], W // 2, H // 2)
    cb = enlarge(vu[:, :, 1], W // 2, H // 2)
    big.append(np.stack([cr, cb], axis=-1).ravel())
    np.concatenate(big).tofile(out)


if __name__ == "__main__":
    main()
