#!/usr/bin/python3
"""Calibrates the automatic strength of wdn and writes tools/auto_strength_table.h.

Pictures: photographs that Debian's python3-skimage ships (public domain or CC0) and the
portrait grace_hopper.jpg of Debian's python-matplotlib-data (read where it is installed),
converted as wdn converts them (full-range BT.601, 2x2 chroma means), with Gaussian noise of known
levels added to every plane: colour photographs (CALIBRATION) for luma and chroma, grey
photographs and the portrait (LUMA_PICTURES) for luma only. The bundled sample
(samples/coffee.png) is never used here: it is the picture the figures are reported on (--report).

  tools/calibrate.py LIBRARY [--write | --write-to PATH] [--report] [--skip-fit | --passes-only | --keep-passes]
                     [--draws N] [--report-draws N] [--calibration A,B,..] [--luma-pictures A,B,..]
                     [--report-on PICTURE] [--report-tunings K] [--report-own] [--table HEADER]
                     [--shortfall-weight W [--shortfall-cross]]

LIBRARY is the built liborvix_wavelet_lib.so. Every frame goes through the library's entry point
as the wdn tool calls it (through the Python view: 512-row segments, 32 rows of overlap), so the
constants fit what the tool does. Each objective is a mean over FIT_DRAWS independent noise draws
per picture and level, so that the fit does not follow one draw's noise.

Noise level: read from the flattest tiles of each plane (model.noise_reading: the RMS and the
spread, the luma spread held within the chroma planes' limit); the rules run at its rule_level,
not at the added level, as in the tool. White noise reads at spread 1 (about), where the rule
level is the RMS; the spread constants come from the camera-noise set (tools/camera_noise.py,
tools/camera_report.py) and are not fitted here.

Luma thresholds: per level k and band kind, a_k(sigma) * g_k * sigma^2 / sigma_x (BayesShrink form)
with sigma_x^2 = max(energy_k - g_k * sigma^2, floor) from the plane's own bands, g_k the band's
white-noise gain. Chroma thresholds: c_k(sigma) * T_k, T_k the soft threshold that minimises
Stein's unbiased risk estimate of the plane's own band at the estimated noise (variance
g_k * sigma^2; model.sure_thresholds, from a histogram of the band's coefficients). Both at most
kMaxNoiseMultiple * sqrt(g_k) * sigma. a_k and c_k are fitted at each calibrated noise level
(kSigmaGrid) and interpolated in log sigma between them at the estimated sigma, as the tool does,
so each row is scored on the frames of its own and its neighbouring levels: the best multiple for
this shrinkage (a soft threshold with a flat-area floor and edge weighting, thresholds rounded to
whole coefficient units) moves with the noise level. The objective at each level is the mean PSNR
over the pictures and draws (chroma: over Cb and Cr of the colour ones).

Clean floors: the estimated sigma below which leaving a plane as it is gives a smaller total
error than denoising it, over the pictures clean and at low added noise.

Shifted passes (wdn --passes N): each of the eight automatic thresholds is scaled by a factor per
N, per noise level (PASS_SIGMAS, interpolated in log sigma like a and c) and per plane kind, fitted
on the colour pictures by the same descent as a and c at the white-noise levels 5, 10 and 20. The
rows of PASS_KEPT_SIGMAS are not fitted here but kept from the table (taken from it at that level,
so a new level starts as the factors it had there): the one at 4 serves the camera noise of bright
scenes (the daylight level of the camera-noise set, whose chroma rules run mostly at 3.5 to 5) and was
fitted there, held against white noise of sigma 2 to 4.5 (tools/AUTO_STRENGTH.md, Camera noise).
A second set of factors serves camera noise, which the rules run at the same levels as white
noise of sigma 2 to 4.5 but which wants other factors: a plane takes the white-noise factors plus
w times the difference to the camera ones, w rising linearly with its spread from 0 at
kPassSpreadWhite (just above what white noise reads) to 1 at kPassSpreadCamera. Its rows at
PASS_CAMERA_ROWS (pass count -> levels) are kept from the table, fitted on the frames of the
camera-noise set (tools/AUTO_STRENGTH.md, Camera noise); everywhere else they repeat the
white-noise rows.

--report compares the automatic strength with the best single fixed set tuned on astronaut.png
(true sigma) on REPORT_DRAWS noise draws of the bundled sample, paired (both see the same noisy
frames), and prints the mean difference per plane with its standard error; with --report-tunings K,
also its range over K fixed sets tuned on different noise draws; with --report-own, the gain of a
fixed set tuned on the report picture itself (on other draws; Cb and Cr share it, so one plane may lose).
--report-on does the
same on another picture left out of the calibration (--calibration), for leave-one-out checks.
"""

import argparse
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "python"))
import calibration_model as model  # noqa: E402  (the rules at trial constants)
import wdn  # noqa: E402  (the frame through the library)

DATA = "/usr/lib/python3/dist-packages/skimage/data"
# A portrait that Debian's python-matplotlib-data ships, read where it is installed.
GRACE_HOPPER = "/usr/share/matplotlib/mpl-data/sample_data/grace_hopper.jpg"
CALIBRATION = ["astronaut.png", "chelsea.png", "rocket.jpg", "motorcycle_left.png"]
# Luma only: grey photographs, whose chroma planes are flat, and the portrait, whose chroma its
# JPEG encoder stored at half resolution with coarse quantisation (steps of 7 to 40; rocket.jpg's
# are full resolution, steps of 2 to 9), so it has less fine colour detail than a camera frame.
LUMA_PICTURES = ["camera.png", "moon.png", "grass.png", "gravel.png", "brick.png", "coins.png", GRACE_HOPPER]
# The camera-noise set (tools/camera_noise.py): photographs of both kinds, unprocessed to a raw
# mosaic, noise added there and made into frames again; the report picture is added in reports.
CAMERA_PICTURES = CALIBRATION + ["camera.png", "moon.png", "coins.png", GRACE_HOPPER]
# Pictures that count for the luma multiples but not for the clean floors (see fit_floors).
ROWS_ONLY = ["coins.png", GRACE_HOPPER]
SIGMAS = [2, 3, 5, 8, 12, 18, 25]
FLOOR_SIGMAS = [0, 1, 1.5, 2, 3]
PASS_SIGMAS = [4, 5, 10, 20]
PASS_KEPT_SIGMAS = [4]  # rows of PASS_SIGMAS taken from the table, not fitted (see above)
PASS_CAMERA_ROWS = {4: [4, 5, 10]}  # camera-noise rows kept from the table (pass count -> levels; see above)
PASS_SPREAD_WHITE = 1.03  # spreads at which the camera-noise factors start to count, and count whole
PASS_SPREAD_CAMERA = 1.30
PASS_COUNTS = [2, 3, 4, 5, 6, 7, 8]
FIT_DRAWS = 4  # noise draws per picture and level in the fits' objective
TUNE_DRAWS = 4  # noise draws of TUNE_ON in the tuning of the report's fixed sets, whatever --draws is
SHORTFALL_WEIGHT = 0.0  # see --shortfall-weight
SHORTFALL_CROSS = False  # see --shortfall-cross
REPORT_DRAWS = 16  # noise draws of the report picture per level in --report
TUNE_ON = "astronaut.png"  # where the fixed reference set of --report is tuned
REPORT = os.path.join(HERE, "..", "samples", "coffee.png")
# The largest threshold as a multiple of the band's noise level: high enough that the rule, not
# this limit, decides in flat chroma at strong noise, where the best thresholds remove nearly all detail.
MAX_NOISE_MULTIPLE = 12.0
MAX_T = 272.0  # the largest threshold the library takes (WDN_MAX_THRESHOLD_Q20 in coefficient units)


# ---------------------------------------------------------------------------------------------
# Pictures and noise
# ---------------------------------------------------------------------------------------------

def read_picture(path):
    from skimage import io  # only the calibration needs it
    img = io.imread(path)
    if img.ndim == 2:
        img = np.stack([img] * 3, axis=-1)
    img = img[..., :3].astype(np.float64)
    h, w = img.shape[0] & ~3, img.shape[1] & ~3  # even chroma planes too
    return img[:h, :w]


def picture_path(name):
    return os.path.join(DATA, name) if "/" not in name else name


def to_yuv420(rgb):
    r, g, b = rgb[..., 0], rgb[..., 1], rgb[..., 2]
    y = 0.299 * r + 0.587 * g + 0.114 * b
    cb = 128 - 0.168735892 * r - 0.331264108 * g + 0.5 * b
    cr = 128 + 0.5 * r - 0.418687589 * g - 0.081312411 * b

    def q(v):
        return np.clip(np.floor(v + 0.5), 0, 255).astype(np.uint8)

    def mean2(v):
        return (v[0::2, 0::2] + v[0::2, 1::2] + v[1::2, 0::2] + v[1::2, 1::2]) / 4

    return q(y), q(mean2(cb)), q(mean2(cr))


def add_noise(plane, sigma, rng):
    if sigma == 0:
        return plane.copy()
    return np.clip(np.floor(plane + rng.normal(0, sigma, plane.shape) + 0.5), 0, 255).astype(np.uint8)


def psnr(a, b):
    mse = np.mean((a.astype(np.float64) - b) ** 2)
    return float("inf") if mse == 0 else 10 * np.log10(255.0 ** 2 / mse)


def mse(a, b):
    return float(np.mean((a.astype(np.float64) - b) ** 2))


def build_samples(names, sigmas, seed, table, draws=1):
    """Noisy frames of each picture at each noise level, `draws` independent noise draws each
    (one generator seeded with `seed` for the whole set, so one draw gives the frames it always gave)."""
    rng = np.random.default_rng(seed)
    samples = []
    for name in names:
        clean = to_yuv420(read_picture(picture_path(name)))
        for sigma in sigmas:
            for draw in range(draws):
                noisy = tuple(add_noise(p, sigma, rng) for p in clean)
                # The level the rules run at (the estimated RMS, raised for correlated noise; the
                # luma spread held within the chroma planes' limit).
                cb, cr = (model.noise_reading(p, table, False) for p in noisy[1:])
                y = model.noise_reading(noisy[0], table, True, model.luma_spread_limit(cb[1], cr[1], table))
                est = [model.rule_level(*r, k == 0, table) for k, r in enumerate((y, cb, cr))]
                sure = [None] + [model.sure_thresholds(model.band_histograms(p, table), s, table)
                                 for p, s in zip(noisy[1:], est[1:])]
                samples.append({"name": name, "sigma": sigma, "draw": draw, "clean": clean, "noisy": noisy,
                                "est": est, "energy": model.band_energy(noisy[0]), "sure": sure,
                                "luma_only": name in LUMA_PICTURES})
    return samples


# ---------------------------------------------------------------------------------------------
# Thresholds from a candidate table, and the frame through the entry point
# ---------------------------------------------------------------------------------------------

def clamp(t):
    return model.Thresholds([min(max(v, 0.0), MAX_T) for v in t.band], [min(max(v, 0.0), MAX_T) for v in t.diagonal],
                          t.sigma, t.clean)


def run(sample, ty, tcb, tcr, passes=1):
    """PSNR of the three planes of a sample denoised with explicit thresholds."""
    out = wdn.denoise(*sample["noisy"], luma=ty, chroma=(tcb, tcr), passes=passes)
    return [psnr(c, o) for c, o in zip(sample["clean"], out)]


def coordinate_descent(start_luma, start_chroma, score, steps=(0.5, 0.7, 0.85, 1.18, 1.4, 2.0), passes=3, log=None):
    """Maximises the luma and the chroma score at once over multiplicative changes of one entry at
    a time (the planes are independent, so one frame call tries a change of each); coarse steps
    first, then fine ones. score(luma, chroma) -> (luma score, chroma score)."""
    lv, cv = list(start_luma), list(start_chroma)
    ls, cs = score(lv, cv)
    for steps in [steps] * passes + [(0.93, 1.07)] * 2:
        improved = False
        for i in range(len(lv)):
            for s in steps:
                tl, tc = list(lv), list(cv)
                tl[i] *= s
                tc[i] *= s
                a, b = score(tl, tc)
                if a > ls + 1e-4:
                    ls, lv, improved = a, tl, True
                if b > cs + 1e-4:
                    cs, cv, improved = b, tc, True
        if not improved:
            break
    if log:
        log("    luma %.4f: %s" % (ls, " ".join("%.3f" % v for v in lv)))
        log("    chroma %.4f: %s" % (cs, " ".join("%.3f" % v for v in cv)))
    return lv, cv, ls, cs


# ---------------------------------------------------------------------------------------------
# Fitting
# ---------------------------------------------------------------------------------------------

def measure_gains(size=2048, runs=4, seed=1):
    rng = np.random.default_rng(seed)
    hv, dg = np.zeros(4), np.zeros(4)
    for _ in range(runs):
        h, d = model.band_energy(rng.normal(0, 1, (size, size)))
        hv += h
        dg += d
    return list(hv / runs), list(dg / runs)


def table_with_rows(table, luma_rows, chroma_rows):
    """A copy of the table with the luma multiples a and the chroma multiples c from rows of 8
    (band levels, then diagonal levels)."""
    t = dict(table)
    t["kLumaBandA"], t["kLumaDiagonalA"] = [r[:4] for r in luma_rows], [r[4:] for r in luma_rows]
    t["kChromaBandC"], t["kChromaDiagonalC"] = [r[:4] for r in chroma_rows], [r[4:] for r in chroma_rows]
    return t


def auto_rule(sample, table):
    """The automatic thresholds of a sample's three planes as the tool computes them (a and c
    interpolated in log sigma at the estimate), without the clean floors."""
    out = [clamp(model.adaptive_thresholds(sample["est"][0], sample["energy"], table["kLumaBandA"],
                                         table["kLumaDiagonalA"], 0.0, table))]
    for p in (1, 2):
        out.append(clamp(model.risk_thresholds(sample["est"][p], sample["sure"][p], table["kChromaBandC"],
                                             table["kChromaDiagonalC"], 0.0, table)))
    return out


def fit_levels(table, log, sweeps=2):
    """a_k at each noise level of SIGMAS, luma and chroma. The objective is the one of the tool: a
    frame's multiples are interpolated in log sigma at its estimated noise level, which lies above
    the added level on photographs (their own texture and noise), so a row also acts on frames of
    the neighbouring levels. Row i is therefore scored on the frames of levels i - 1 to i + 1 (mean
    PSNR over pictures and noise draws), the other rows held, and the rows are swept twice; the
    first sweep starts from 3 (luma a) and 1 (chroma c) at the lowest level and carries each row up
    to the next ones."""
    n = len(SIGMAS)
    by_level = [build_samples(CALIBRATION + LUMA_PICTURES, [sigma], seed=5 + int(sigma * 10), table=table,
                              draws=FIT_DRAWS) for sigma in SIGMAS]
    if SHORTFALL_WEIGHT:
        tuned = {}
        for sigma, samples in zip(SIGMAS, by_level):
            for s in samples:
                if s["luma_only"]:
                    continue
                on = TUNE_ON
                if SHORTFALL_CROSS:  # each picture against the set tuned on the next one in the list
                    on = CALIBRATION[(CALIBRATION.index(s["name"]) + 1) % len(CALIBRATION)]
                if (on, sigma) not in tuned:
                    tuned[(on, sigma)] = tune_fixed(sigma, table, TUNE_DRAWS, on)
                    log("fixed set for sigma %g tuned on %s" % (sigma, os.path.basename(on)))
                tl, tc = tuned[(on, sigma)]
                s["fixed"] = run(s, tl, tc, tc)
    luma, chroma = [[3.0] * 8 for _ in range(n)], [[1.0] * 8 for _ in range(n)]
    for sweep in range(sweeps):
        for i, sigma in enumerate(SIGMAS):
            if sweep == 0 and i > 0:  # the first sweep starts each row (and the ones above) from the last
                for j in range(i, n):
                    luma[j], chroma[j] = list(luma[i - 1]), list(chroma[i - 1])
            samples = [s for j in range(max(0, i - 1), min(n, i + 2)) for s in by_level[j]]

            def score(l, c):
                lr, cr = list(luma), list(chroma)
                lr[i], cr[i] = l, c
                t = table_with_rows(table, lr, cr)
                pl, pc, nc = 0.0, 0.0, 0
                cells = {}  # (picture, level) -> summed automatic - fixed per plane, and the draws
                for s in samples:
                    ty, tcb, tcr = auto_rule(s, t)
                    if s["luma_only"]:
                        tcb = tcr = model.Thresholds([0] * 4, [0] * 4, clean=True)
                    r = run(s, ty, tcb, tcr)
                    if SHORTFALL_WEIGHT and not s["luma_only"]:
                        d, k = cells.get((s["name"], s["sigma"]), (np.zeros(3), 0))
                        cells[(s["name"], s["sigma"])] = (d + np.subtract(r, s["fixed"]), k + 1)
                    pl += r[0]
                    if not s["luma_only"]:
                        pc += (r[1] + r[2]) / 2
                        nc += 1
                pl, pc = pl / len(samples), pc / nc
                if cells:  # the shortfall of each picture and level's mean below its fixed set
                    short = np.mean([np.maximum(0.0, -d / k) for d, k in cells.values()], axis=0)
                    pl -= SHORTFALL_WEIGHT * short[0]
                    pc -= SHORTFALL_WEIGHT * (short[1] + short[2]) / 2
                return pl, pc

            log("sweep %d, sigma %g (frames of sigma %s):" % (sweep + 1, sigma, "/".join(
                str(SIGMAS[j]) for j in range(max(0, i - 1), min(n, i + 2)))))
            luma[i], chroma[i], _, _ = coordinate_descent(luma[i], chroma[i], score, passes=3 if sweep == 0 else 1,
                                                          log=log)
    t = table_with_rows(table, luma, chroma)
    return {k: t[k] for k in ("kLumaBandA", "kLumaDiagonalA", "kChromaBandC", "kChromaDiagonalC")}


def fit_floors(table, log):
    """Estimated sigma below which a plane is better left as it is (least total squared error).
    The pictures of ROWS_ONLY are left out: the luma floor is a balance between the pictures that
    gain from denoising at sigma 2 and those that lose, and these two lose there (as astronaut,
    chelsea and motorcycle_left do); with them, fits without rocket.jpg put the luma floor at 2.5
    to 3, and rocket's luma at sigma 2 was then left noisy, 1.3 dB below a fixed set."""
    names = [n for n in CALIBRATION + LUMA_PICTURES if n not in ROWS_ONLY]
    samples = build_samples(names, FLOOR_SIGMAS, seed=11, table=table, draws=FIT_DRAWS)
    luma, chroma = [], []
    for s in samples:
        ty, tcb, tcr = (clamp(t) for t in model.auto_thresholds(*s["noisy"], dict(table, kLumaCleanSigma=0,
                                                                                  kChromaCleanSigma=0)))
        out = wdn.denoise(*s["noisy"], luma=ty, chroma=(tcb, tcr))
        errs = [(s["est"][p], mse(s["clean"][p], s["noisy"][p]), mse(s["clean"][p], out[p])) for p in range(3)]
        luma.append(errs[0])
        if not s["luma_only"]:
            chroma.extend(errs[1:])

    def best(planes):
        choice = None
        for floor in (0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0):
            total = sum(den if est >= floor else noisy for est, noisy, den in planes)
            if choice is None or total < choice[1] - 1e-9:
                choice = (floor, total)
        return choice[0]

    floors = {"kLumaCleanSigma": best(luma), "kChromaCleanSigma": best(chroma)}
    log("clean below: luma %.2f, chroma %.2f" % (floors["kLumaCleanSigma"], floors["kChromaCleanSigma"]))
    return floors


def fit_pass_scales(table, log):
    """Per pass count N and per noise level of PASS_SIGMAS, one factor for each of the eight
    automatic thresholds (band levels, then diagonal levels), luma and chroma: averaging shifted
    passes removes grid artefacts of the finest levels, so their best strength moves unlike that
    of the coarse ones. Each fit starts from the one of N - 1 at the same noise level. The rows of
    PASS_KEPT_SIGMAS are the table's factors at that level."""
    ones = [[[1.0] * 8 for _ in PASS_SIGMAS] for _ in range(model.MAX_PASSES + 1)]
    luma, chroma = [[list(r) for r in m] for m in ones], [[list(r) for r in m] for m in ones]
    for i, sigma in enumerate(PASS_SIGMAS):
        if sigma in PASS_KEPT_SIGMAS:
            for n in range(2, model.MAX_PASSES + 1):
                luma[n][i] = model.pass_scales(n, sigma, True, table)
                chroma[n][i] = model.pass_scales(n, sigma, False, table)
            log("sigma %g: factors of shifted passes kept from the table" % sigma)
            continue
        samples = build_samples(CALIBRATION, [sigma], seed=13 + sigma, table=table, draws=FIT_DRAWS)
        autos = [model.auto_thresholds(*s["noisy"], table) for s in samples]

        def scaled(t, f):
            return clamp(model.Thresholds([v * f[k] for k, v in enumerate(t.band)],
                                        [v * f[4 + k] for k, v in enumerate(t.diagonal)]))

        lv, cv = [1.2] * 8, [1.0] * 8
        for n in PASS_COUNTS:
            def score(fl, fc):
                pl, pc = 0.0, 0.0
                for s, (ty, tcb, tcr) in zip(samples, autos):
                    r = run(s, scaled(ty, fl), scaled(tcb, fc), scaled(tcr, fc), passes=n)
                    pl += r[0] / len(samples)
                    pc += (r[1] + r[2]) / 2 / len(samples)
                return pl, pc

            flat = score([1.0] * 8, [1.0] * 8)
            lv, cv, ls, cs = coordinate_descent(lv, cv, score, steps=(0.7, 0.85, 1.18, 1.4), passes=2)
            luma[n][i], chroma[n][i] = lv, cv
            log("sigma %d, passes %d: luma %.3f dB (unscaled %.3f): %s" % (
                sigma, n, ls, flat[0], " ".join("%.3f" % v for v in lv)))
            log("                   chroma %.3f dB (unscaled %.3f): %s" % (
                cs, flat[1], " ".join("%.3f" % v for v in cv)))
    out = {"kPassScaleLuma": luma, "kPassScaleChroma": chroma}
    out.update(camera_pass_scales(table, luma, chroma))
    return out


def camera_pass_scales(table, luma, chroma):
    """The camera-noise factors: the table's at PASS_CAMERA_ROWS, the white-noise rows given
    (luma, chroma: [count][level][8]) everywhere else."""
    out = {"kPassSpreadWhite": PASS_SPREAD_WHITE, "kPassSpreadCamera": PASS_SPREAD_CAMERA}
    for key, white in (("kPassScaleLumaCamera", luma), ("kPassScaleChromaCamera", chroma)):
        rows = [[list(r) for r in m] for m in white]
        for n, sigmas in PASS_CAMERA_ROWS.items():
            for sigma in sigmas:
                i = PASS_SIGMAS.index(sigma)
                rows[n][i] = list(table[key][n][i]) if key in table else list(white[n][i])
        out[key] = rows
    return out


def write_table(table, path, note):
    def arr(v):
        return "{" + ", ".join("%.4f" % x for x in v) + "}"

    def rows(m):
        return "{\n    " + ",\n    ".join(arr(r) for r in m) + "}"

    def blocks(m):
        return "{\n    " + ",\n    ".join("{" + ",\n     ".join(arr(r) for r in b) + "}" for b in m) + "}"

    n = len(SIGMAS)
    camera = camera_pass_scales(table, table["kPassScaleLuma"], table["kPassScaleChroma"])
    text = """// Constants of the automatic strength, written by tools/calibrate.py (rerun it to refresh them).
// Thresholds are in coefficient units; index 0 is the finest level.
#ifndef WDN_TOOLS_AUTO_STRENGTH_TABLE_H
#define WDN_TOOLS_AUTO_STRENGTH_TABLE_H

namespace wdn_tool {
// calibration: %(note)s
// Noise estimate: the quantile kNoiseTileQuantile of the mean squares of tiles of
// kNoiseTileBlocks x kNoiseTileBlocks finest diagonal coefficients, divided by kNoiseTileCorrection
// (that quantile of chi-square with kNoiseTileBlocks^2 degrees of freedom over its degrees), gives
// sigma^2; below kNoiseMinTiles usable tiles the median estimate is used.
constexpr int kNoiseTileBlocks = 8;
constexpr double kNoiseTileQuantile = 0.1;
constexpr double kNoiseTileCorrection = 0.7811920346;
constexpr double kNoiseMinTiles = 8;
// The same quantile for the horizontal and vertical bands (2 kNoiseTileBlocks^2 degrees of freedom).
constexpr double kNoiseTileHvCorrection = 0.8435231539;
// Spread: the horizontal and vertical bands' noise level over the diagonal band's, divided by
// kNoiseSpreadFree (texture alone takes white noise on photographs up to about that), within 1 ..
// kNoiseSpreadMax, and 1 where the diagonal level is below kNoiseSpreadMinLevel.
// RMS = diagonal level * spread^kNoiseSpread*; the rules run at RMS * spread^kRuleSpread*.
// Fitted on the camera-noise set of tools/camera_noise.py (tools/camera_report.py).
constexpr double kNoiseSpreadFree = %(sfree).4f;
constexpr double kNoiseSpreadMax = %(smax).4f;
constexpr double kNoiseSpreadMinLevel = %(smin).4f;
constexpr double kNoiseSpreadLuma = %(sl).4f;
constexpr double kNoiseSpreadChroma = %(sc).4f;
constexpr double kRuleSpreadLuma = %(rl).4f;
constexpr double kRuleSpreadChroma = %(rc).4f;
// The luma spread is at most the chroma planes' (geometric mean) to this power.
constexpr double kLumaSpreadChromaPower = %(lcp).4f;
// White-noise gain of each level's bands (horizontal and vertical together; diagonal).
constexpr double kGainHv[4] = %(ghv)s;
constexpr double kGainDiagonal[4] = %(gd)s;
// Resolution of the coefficient histograms of the risk estimate: steps per coefficient unit.
constexpr int kSureSteps = %(steps)d;
// Noise levels at which the multiples a and c were fitted; they are interpolated in log sigma.
constexpr int kSigmaPoints = %(n)d;
constexpr double kSigmaGrid[%(n)d] = %(grid)s;
// Luma: threshold = a(sigma) * g * sigma^2 / sigma_x, one row per noise level, finest level first.
constexpr double kLumaBandA[%(n)d][4] = %(lb)s;
constexpr double kLumaDiagonalA[%(n)d][4] = %(ld)s;
// Chroma: threshold = c(sigma) * T, T the band's risk-minimising soft threshold, one row per
// noise level, finest level first.
constexpr double kChromaBandC[%(n)d][4] = %(cb)s;
constexpr double kChromaDiagonalC[%(n)d][4] = %(cd)s;
// Below these estimated sigmas a plane is left as it is: there is no measurable noise, or too
// little for the pipeline, which is not transparent even at zero thresholds, to gain on.
constexpr double kLumaCleanSigma = %(lf).4f;
constexpr double kChromaCleanSigma = %(cf).4f;
// Floor of sigma_x^2 (luma), and the largest threshold as a multiple of the band's noise level.
constexpr double kSignalFloor = %(floor).4f;
constexpr double kMaxNoiseMultiple = %(maxm).4f;
// Factors of the automatic thresholds for N shifted passes (index N; 0 and 1 are the single
// pass): one row per noise level of kPassSigmaGrid, interpolated in log sigma; in each row the
// band levels, then the diagonal levels, finest first.
constexpr int kPassSigmaPoints = %(pn)d;
constexpr double kPassSigmaGrid[%(pn)d] = %(pgrid)s;
constexpr double kPassScaleLuma[9][%(pn)d][8] = %(pl)s;
constexpr double kPassScaleChroma[9][%(pn)d][8] = %(pc)s;
// The same for camera noise, whose demosaicing spreads it over neighbouring samples: a plane takes
// the factors above plus w times the difference to these, w = (spread - kPassSpreadWhite) /
// (kPassSpreadCamera - kPassSpreadWhite) within 0 .. 1 (the plane's reading; luma's within its limit).
constexpr double kPassSpreadWhite = %(psw).4f;
constexpr double kPassSpreadCamera = %(psc).4f;
constexpr double kPassScaleLumaCamera[9][%(pn)d][8] = %(plc)s;
constexpr double kPassScaleChromaCamera[9][%(pn)d][8] = %(pcc)s;
} // namespace wdn_tool

#endif
""" % {"note": note, "ghv": arr(table["kGainHv"]), "gd": arr(table["kGainDiagonal"]), "n": n, "grid": arr(SIGMAS),
       "lb": rows(table["kLumaBandA"]), "ld": rows(table["kLumaDiagonalA"]), "cb": rows(table["kChromaBandC"]),
       "cd": rows(table["kChromaDiagonalC"]), "lf": table["kLumaCleanSigma"], "cf": table["kChromaCleanSigma"],
       "steps": int(table["kSureSteps"]), "floor": table["kSignalFloor"], "maxm": table["kMaxNoiseMultiple"], "pn": len(PASS_SIGMAS),
       "pgrid": arr(PASS_SIGMAS), "pl": blocks(table["kPassScaleLuma"]), "pc": blocks(table["kPassScaleChroma"]),
       "psw": camera["kPassSpreadWhite"], "psc": camera["kPassSpreadCamera"],
       "plc": blocks(camera["kPassScaleLumaCamera"]), "pcc": blocks(camera["kPassScaleChromaCamera"]),
       "sfree": table["kNoiseSpreadFree"], "smax": table["kNoiseSpreadMax"], "smin": table["kNoiseSpreadMinLevel"],
       "sl": table["kNoiseSpreadLuma"], "sc": table["kNoiseSpreadChroma"], "rl": table["kRuleSpreadLuma"],
       "rc": table["kRuleSpreadChroma"], "lcp": table["kLumaSpreadChromaPower"]}
    with open(path, "w") as f:
        f.write(text)


# ---------------------------------------------------------------------------------------------
# Report: automatic strength against the best fixed set tuned on another picture
# ---------------------------------------------------------------------------------------------

def tune_fixed(sigma, table, draws, picture=None, tuning=0):
    """The best single set of thresholds (luma; chroma shared by Cb and Cr) for `picture` (TUNE_ON
    by default) at noise level sigma, the true sigma known: mean PSNR over `draws` noise draws
    (tuning k > 0 tunes on other draws than tuning 0). Returns (luma, chroma)."""
    ts = build_samples([picture or TUNE_ON], [sigma], seed=7 + sigma + 1000 * tuning, table=table, draws=draws)

    def score(l, c):
        tl, tc = clamp(model.Thresholds(l[:4], l[4:])), clamp(model.Thresholds(c[:4], c[4:]))
        r = np.mean([run(t, tl, tc, tc) for t in ts], axis=0)
        return r[0], (r[1] + r[2]) / 2

    lv, cv, _, _ = coordinate_descent([float(sigma)] * 8, [float(sigma)] * 8, score)
    return clamp(model.Thresholds(lv[:4], lv[4:])), clamp(model.Thresholds(cv[:4], cv[4:]))


def report(table, log, draws=None, tune_draws=None, auto_rule_of=None, tunings=1, own=False):
    """Per noise level: the fixed set tuned on TUNE_ON (mean PSNR over tune_draws noise draws, true
    sigma) and the automatic strength, both on the same `draws` noisy frames of the report picture;
    the difference automatic - fixed per plane with its standard error over the draws.
    With tunings > 1 the fixed set is tuned again on that many other sets of draws of TUNE_ON, and
    the range of the mean difference over all the tunings is printed as well: the standard error
    covers the report picture's noise draws only, and the fixed set moves with the draws it is
    tuned on. With own, a fixed set tuned on the report picture itself (on other noise draws than
    the report's) is set against the fixed set too: about what one set of thresholds can gain there
    (Cb and Cr share the set, so one of them may lose).
    auto_rule_of(sample) -> (luma, cb, cr) thresholds replaces the tool's rule (trials)."""
    draws = draws or REPORT_DRAWS
    tune_draws = tune_draws or TUNE_DRAWS
    log("%d noise draws of %s per level, the same frames for both; fixed set tuned on %d draws of %s" % (
        draws, os.path.basename(REPORT), tune_draws, TUNE_ON))
    extra = "" if tunings == 1 else " | over %d tunings of the fixed set: min .. max" % tunings
    extra += " | own set - fixed" if own else ""
    log("sigma | plane | noisy | fixed | automatic | automatic - fixed, mean +- s.e. (PSNR, dB)" + extra)
    rows = []
    for sigma in SIGMAS:
        xs = build_samples([REPORT], [sigma], seed=8 + sigma, table=table, draws=draws)
        if auto_rule_of is None:
            auto = np.array([[psnr(c, o) for c, o in zip(x["clean"], wdn.denoise(*x["noisy"]))] for x in xs])
        else:
            auto = np.array([run(x, *auto_rule_of(x)) for x in xs])
        noisy = np.array([[psnr(c, n) for c, n in zip(x["clean"], x["noisy"])] for x in xs])
        fixed_of = []  # per tuning, the fixed set's PSNR on the report frames
        for k in range(tunings):
            tl, tc = tune_fixed(sigma, table, tune_draws, tuning=k)
            fixed_of.append(np.array([run(x, tl, tc, tc) for x in xs]))
        fixed = fixed_of[0]
        diff = auto - fixed
        mean = diff.mean(axis=0)
        se = diff.std(axis=0, ddof=1) / np.sqrt(len(xs)) if len(xs) > 1 else np.zeros(3)
        means = np.array([(auto - f).mean(axis=0) for f in fixed_of])
        if own:
            ol, oc = tune_fixed(sigma, table, tune_draws, picture=REPORT)
            own_gain = (np.array([run(x, ol, oc, oc) for x in xs]) - fixed).mean(axis=0)
        for p, name in enumerate(("Y", "Cb", "Cr")):
            mark = ""
            if mean[p] < 0:
                mark = "  (below, beyond 2 s.e.)" if mean[p] + 2 * se[p] < 0 else "  (below, within 2 s.e.)"
            spread = ""
            if tunings > 1:
                spread = " | %+.3f .. %+.3f (below for %d of %d)" % (
                    means[:, p].min(), means[:, p].max(), int(np.sum(means[:, p] < 0)), tunings)
            if own:
                spread += " | %+.3f" % own_gain[p]
            rows.append((sigma, name, noisy[:, p].mean(), fixed[:, p].mean(), auto[:, p].mean(), mean[p], se[p],
                         means[:, p].min(), means[:, p].max()))
            log("%5d | %-5s | %5.2f | %5.2f | %5.2f | %+.3f +- %.3f%s%s" % (
                sigma, name, noisy[:, p].mean(), fixed[:, p].mean(), auto[:, p].mean(), mean[p], se[p], mark, spread))
    return rows


def main():
    global FIT_DRAWS, REPORT_DRAWS, CALIBRATION, REPORT, SHORTFALL_WEIGHT, SHORTFALL_CROSS, LUMA_PICTURES
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("library")
    ap.add_argument("--write", action="store_true", help="write tools/auto_strength_table.h")
    ap.add_argument("--report", action="store_true", help="compare with fixed sets on the bundled sample")
    ap.add_argument("--skip-fit", action="store_true", help="report on the table as it is")
    ap.add_argument("--shortfall-weight", type=float, default=SHORTFALL_WEIGHT,
                    help="subtract this multiple of each plane's PSNR shortfall below the fixed set tuned on %s "
                    "(on the same calibration frames; per picture and level, on the mean over the draws) from the "
                    "fit's objective" % TUNE_ON)
    ap.add_argument("--shortfall-cross", action="store_true",
                    help="with --shortfall-weight: tune each colour picture's fixed set on the next colour picture "
                    "of the calibration list instead (as the report's fixed set comes from another picture)")
    ap.add_argument("--luma-pictures", help="comma-separated grey photographs added to the luma fits ('' for none)")
    ap.add_argument("--draws", type=int, default=FIT_DRAWS, help="noise draws per picture and level in the fits")
    ap.add_argument("--report-draws", type=int, default=REPORT_DRAWS, help="noise draws per level in --report")
    ap.add_argument("--report-own", action="store_true",
                    help="also tune a fixed set on the report picture itself and print its gain over the fixed set")
    ap.add_argument("--report-tunings", type=int, default=1,
                    help="tune the report's fixed set this many times on other noise draws and print the range "
                    "of the difference over them")
    ap.add_argument("--calibration", help="comma-separated calibration pictures instead of the default set")
    ap.add_argument("--report-on", help="report on this picture instead of the bundled sample (checks on "
                    "pictures left out of --calibration)")
    ap.add_argument("--write-to", help="write the table to this path instead (trials; implies --write)")
    ap.add_argument("--keep-passes", action="store_true", help="fit the rest, keep the table's factors of shifted passes")
    ap.add_argument("--table", help="read the constants from this header instead of tools/auto_strength_table.h")
    ap.add_argument("--passes-only", action="store_true",
                    help="refit only the factors of shifted passes, on the table's other constants")
    args = ap.parse_args()
    log = lambda s: print(s, flush=True)  # noqa: E731
    FIT_DRAWS, REPORT_DRAWS, SHORTFALL_WEIGHT = args.draws, args.report_draws, args.shortfall_weight
    SHORTFALL_CROSS = args.shortfall_cross
    if args.calibration:
        CALIBRATION = args.calibration.split(",")
    if args.luma_pictures is not None:
        LUMA_PICTURES = [n for n in args.luma_pictures.split(",") if n]
    if args.report_on:
        if os.path.basename(args.report_on) in [os.path.basename(c) for c in CALIBRATION + LUMA_PICTURES]:
            ap.error("the report picture %s is one of the calibration pictures" % args.report_on)
        REPORT = picture_path(args.report_on)
    if args.table:
        os.environ["WDN_AUTO_TABLE"] = os.path.abspath(args.table)
    wdn.load(args.library)
    table = model._table()
    path = os.path.join(HERE, "auto_strength_table.h")
    if args.write_to:
        path, args.write = os.path.abspath(args.write_to), True
    if not args.skip_fit and not args.passes_only:
        table["kGainHv"], table["kGainDiagonal"] = measure_gains()
        table["kMaxNoiseMultiple"] = MAX_NOISE_MULTIPLE
        log("gains: hv %s diagonal %s" % (table["kGainHv"], table["kGainDiagonal"]))
        table.update(fit_levels(table, log))
        table.update(fit_floors(table, log))
    if (not args.skip_fit and not args.keep_passes) or args.passes_only:
        table.update(fit_pass_scales(table, log))
    if (not args.skip_fit or args.passes_only) and args.write:
        names = lambda pictures: ", ".join(os.path.basename(p) for p in pictures)  # noqa: E731
        note = "%s (luma also %s), sigma %s (passes at %s%s), %d noise draws, through camera_denoising_manager as wdn calls it" % (
            names(CALIBRATION), names(LUMA_PICTURES) or "none", "/".join(str(s) for s in SIGMAS),
            "/".join(str(s) for s in PASS_SIGMAS if s not in PASS_KEPT_SIGMAS),
            "".join("; %g kept, fitted on camera noise" % s for s in PASS_KEPT_SIGMAS), FIT_DRAWS)
        write_table(table, path, note)
        os.environ["WDN_AUTO_TABLE"] = path
    if args.report:
        report(table, log, tunings=args.report_tunings, own=args.report_own)


if __name__ == "__main__":
    main()
