#!/usr/bin/python3
"""Camera noise for the calibration of wdn's automatic strength: a clean photograph is taken back
to what a camera's sensor would have recorded, noise is added there, and the frame is made again
the way a camera makes it, so the noise reaches the YUV frame signal-dependent and spatially
correlated, as in a phone's frames (white noise added to the samples is neither).

The protocol, every step with the constants below:

  1. sRGB samples / 255 -> inverse tone curve: the forward curve is the smoothstep
     t(x) = 3x^2 - 2x^3; its inverse is x = 1/2 - sin(asin(1 - 2y) / 3).
  2. Inverse gamma: linear = max(x, 1e-8) ^ GAMMA (the forward curve is linear ^ (1 / GAMMA)).
  3. Inverse colour matrix: camera RGB = RGB_TO_CAM . linear RGB, RGB_TO_CAM the inverse of
     CAM_TO_RGB (rows summing to 1, so grey stays grey).
  4. Inverse white balance: camera red / WB_RED, blue / WB_BLUE, green as it is; then clipped to
     [0, 1].
  5. RGGB mosaic: red at (even row, even column), green at (even, odd) and (odd, even), blue at
     (odd, odd).
  6. Noise in linear raw: each mosaic sample x gets Gaussian noise of variance SHOT * x + READ
     (LEVELS: daylight, indoor, low light), then clipped to [0, 1]. No quantisation of the raw.
  7. Demosaicing: bilinear (each missing colour the mean of its nearest 2 or 4 samples of that
     colour, mirrored at the edges).
  8. The forward pipeline: white balance gains, CAM_TO_RGB, clip to [0, 1], gamma 1 / GAMMA, the
     tone curve t, times 255; then full-range BT.601 YUV with chroma as the means of 2x2 blocks,
     rounded to 8 bits (what wdn reads from an RGB picture, the planes of an NV21 frame).

The clean frame of a picture is steps 1-8 without the noise (the same demosaicing of the clean
mosaic), so the noisy and the clean frame differ by the noise alone; its RMS per plane, in sample
values, is what the estimate is held against. Noise draws come from numpy's default generator
seeded per picture, level and draw (deterministic).

  tools/camera_noise.py [--levels] [PICTURE ...]   prints the noise RMS per level and plane
"""

import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))

GAMMA = 2.2
# Camera RGB to linear sRGB: a made-up matrix of the usual shape (strong diagonal, negative
# cross terms, rows summing to 1).
CAM_TO_RGB = np.array([[1.70, -0.55, -0.15],
                       [-0.25, 1.55, -0.30],
                       [0.05, -0.55, 1.50]])
RGB_TO_CAM = np.linalg.inv(CAM_TO_RGB)
WB_RED = 2.0
WB_BLUE = 1.6
# (name, SHOT, READ) in linear raw units (full scale 1); READ = exp(2.18 ln SHOT + 1.2), and SHOT
# chosen so that the mean luma noise RMS over the calibration photographs is about 2.3, 4.9 and
# 11.9 sample values.
LEVELS = [("daylight", 4.1e-4, 1.37e-7), ("indoor", 1.87e-3, 3.75e-6), ("low light", 9.4e-3, 1.27e-4)]
SEED = 17


def inverse_tone(y):
    return 0.5 - np.sin(np.arcsin(1.0 - 2.0 * np.clip(y, 0.0, 1.0)) / 3.0)


def tone(x):
    x = np.clip(x, 0.0, 1.0)
    return 3.0 * x * x - 2.0 * x * x * x


def unprocess(rgb8):
    """An RGB picture (H x W x 3, 0..255, even H and W) -> the clean RGGB mosaic in linear raw."""
    lin = np.maximum(inverse_tone(rgb8 / 255.0), 1e-8) ** GAMMA
    cam = lin @ RGB_TO_CAM.T
    cam[..., 0] /= WB_RED
    cam[..., 2] /= WB_BLUE
    cam = np.clip(cam, 0.0, 1.0)
    h, w = cam.shape[:2]
    mosaic = np.empty((h, w))
    mosaic[0::2, 0::2] = cam[0::2, 0::2, 0]
    mosaic[0::2, 1::2] = cam[0::2, 1::2, 1]
    mosaic[1::2, 0::2] = cam[1::2, 0::2, 1]
    mosaic[1::2, 1::2] = cam[1::2, 1::2, 2]
    return mosaic


def add_raw_noise(mosaic, shot, read, rng):
    return np.clip(mosaic + rng.normal(0.0, 1.0, mosaic.shape) * np.sqrt(shot * mosaic + read), 0.0, 1.0)


def _masks(h, w):
    r = np.zeros((h, w), bool)
    b = np.zeros((h, w), bool)
    r[0::2, 0::2] = True
    b[1::2, 1::2] = True
    return r, ~(r | b), b


def _conv3(x, k):
    p = np.pad(x, 1, mode="reflect")
    h, w = x.shape
    out = np.zeros_like(x)
    for dy in range(3):
        for dx in range(3):
            if k[dy][dx]:
                out += k[dy][dx] * p[dy:dy + h, dx:dx + w]
    return out


def demosaic_bilinear(mosaic):
    """Bilinear demosaicing of an RGGB mosaic: known samples kept, missing ones the mean of the
    nearest samples of their colour (mirrored at the edges, which keeps the pattern's phase)."""
    h, w = mosaic.shape
    out = np.empty((h, w, 3))
    k_green = [[0, 0.25, 0], [0.25, 1, 0.25], [0, 0.25, 0]]
    k_rb = [[0.25, 0.5, 0.25], [0.5, 1, 0.5], [0.25, 0.5, 0.25]]
    for c, (mask, k) in enumerate(zip(_masks(h, w), (k_rb, k_green, k_rb))):
        out[..., c] = _conv3(np.where(mask, mosaic, 0.0), k)
    return out


def process(mosaic):
    """The forward pipeline from an RGGB mosaic to 8-bit full-range BT.601 planes (y, cb, cr), chroma
    as 2x2 means."""
    cam = demosaic_bilinear(mosaic)
    cam[..., 0] *= WB_RED
    cam[..., 2] *= WB_BLUE
    lin = np.clip(cam @ CAM_TO_RGB.T, 0.0, 1.0)
    rgb = 255.0 * tone(lin ** (1.0 / GAMMA))
    sys.path.insert(0, HERE)
    from calibrate import to_yuv420  # the conversion wdn makes of an RGB picture
    return to_yuv420(rgb)


def camera_frames(rgb8, levels, seed, draws=1, tag=0):
    """The clean frame of a picture and its noisy frames: [(level name, draw, (y, cb, cr))]. Each
    level and draw has a generator of its own, seeded from (seed, tag, level, draw), so a set does
    not change when levels or draws are added."""
    mosaic = unprocess(rgb8)
    clean = process(mosaic)
    frames = []
    for li, (name, shot, read) in enumerate(levels):
        for d in range(draws):
            rng = np.random.default_rng([seed, tag, li, d])
            frames.append((name, d, process(add_raw_noise(mosaic, shot, read, rng))))
    return clean, frames


def noise_rms(clean, noisy):
    return [float(np.sqrt(np.mean((n.astype(np.float64) - c) ** 2))) for c, n in zip(clean, noisy)]


def main():
    sys.path.insert(0, HERE)
    import calibrate
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("pictures", nargs="*", help="pictures (skimage data names or paths); default the calibration's")
    args = ap.parse_args()
    names = args.pictures or calibrate.CAMERA_PICTURES + [calibrate.REPORT]
    print("picture | level | noise RMS Y / Cb / Cr")
    total = np.zeros((len(LEVELS), 3))
    for tag, name in enumerate(names):
        clean, frames = camera_frames(calibrate.read_picture(calibrate.picture_path(name)), LEVELS, SEED, tag=tag)
        for li, (level, _, noisy) in enumerate(frames):
            r = noise_rms(clean, noisy)
            total[li] += r
            print("%s | %s | %.2f / %.2f / %.2f" % (os.path.basename(name), level, *r))
    for li, (level, _, _) in enumerate(LEVELS):
        print("mean | %s | %.2f / %.2f / %.2f" % (level, *(total[li] / len(names))))


if __name__ == "__main__":
    main()
