"""The automatic strength's model in numpy, with its constants as parameters: what
tools/calibrate.py fits. The constants are read from tools/auto_strength_table.h (or
$WDN_AUTO_TABLE), which calibrate.py writes; trial tables are dicts of the same names.

The wdn tool and the Python view (python/wdn.py) do not use this module: they run the compiled
rules of libwdn_tool.so. This copy exists because a fit must evaluate the rules at constants that
are not compiled in yet; after writing a table, rebuild and check the tool's figures (calibrate.py
--skip-fit reports through the library).
"""

import math
import os

import numpy as np

MAX_PASSES = 8


class Thresholds:
    """Thresholds of one plane kind in coefficient units, finest level first."""

    def __init__(self, band, diagonal, sigma=None, clean=False, rms=None):
        self.band = [float(v) for v in band]
        self.diagonal = [float(v) for v in diagonal]
        self.sigma = sigma  # the noise level the rules ran at
        self.clean = clean
        self.rms = sigma if rms is None else rms  # the noise's RMS, estimated or given

    def __repr__(self):
        return "Thresholds(band=%r, diagonal=%r, sigma=%r, clean=%r)" % (self.band, self.diagonal, self.sigma,
                                                                         self.clean)



def _as_plane(plane, name="plane"):
    """A 2-D array of 8-bit samples as uint8. Integer arrays are taken when every value is within
    0..255; floating-point ones are refused rather than cast (a picture scaled to 0..1 would
    silently turn black, values above 255 would wrap)."""
    a = np.asarray(plane)
    if a.ndim != 2:
        raise ValueError("%s: a %d-D array; planes are 2-D" % (name, a.ndim))
    if a.dtype == np.uint8:
        return np.ascontiguousarray(a)
    if a.dtype.kind not in "iu":
        raise TypeError("%s: %s samples; planes hold 8-bit values (uint8, 0..255)" % (name, a.dtype))
    if a.size and (int(a.min()) < 0 or int(a.max()) > 255):
        raise ValueError("%s: values %d..%d, outside 0..255" % (name, int(a.min()), int(a.max())))
    return np.ascontiguousarray(a, dtype=np.uint8)


def median_noise_sigma(plane):
    """Median |finest diagonal Haar coefficient| / 0.6745, the median interpolated within its bin."""
    p = _as_plane(plane).astype(np.int32)
    h, w = p.shape
    p = p[: h - h % 2, : w - w % 2]
    v = np.abs((p[0::2, 0::2] - p[0::2, 1::2]) - (p[1::2, 0::2] - p[1::2, 1::2])).ravel()
    if v.size == 0:
        return 0.0
    hist = np.bincount(v, minlength=511).astype(np.float64)
    half = v.size / 2.0
    cum = np.cumsum(hist)
    j = int(np.searchsorted(cum, half))  # first bin whose cumulative count reaches half
    while hist[j] == 0:
        j += 1
    below = cum[j] - hist[j]
    lo, width = (0.0, 0.5) if j == 0 else (j - 0.5, 1.0)
    return (lo + (half - below) / hist[j] * width) / 2.0 / 0.6745


def noise_sigma(plane, table=None, luma=True, spread_limit=None):
    """The RMS of the noise of an 8-bit plane (luma, or a chroma plane with luma=False), as the wdn
    tool estimates it: see noise_reading. frame_noise gives the three planes of a frame as the
    tool prints them."""
    return noise_reading(plane, table, luma, spread_limit)[0]


def frame_noise(y, cb, cr, table=None):
    """The RMS of the noise of each plane of a frame, as `wdn -v` prints it (the luma spread held
    within luma_spread_limit of the chroma planes)."""
    t = table or _table()
    (scb, pcb), (scr, pcr) = noise_reading(cb, t, False), noise_reading(cr, t, False)
    return noise_sigma(y, t, True, luma_spread_limit(pcb, pcr, t)), scb, scr


def luma_spread_limit(cb_spread, cr_spread, table=None):
    """The largest spread the luma reading may use: the chroma planes' geometric mean to the power
    kLumaSpreadChromaPower (texture in a photograph's flattest luma tiles reads as spread, but white
    noise leaves chroma at 1, where a camera's demosaiced noise spreads chroma too)."""
    t = table or _table()
    return math.sqrt(cb_spread * cr_spread) ** t["kLumaSpreadChromaPower"]


def noise_reading(plane, table=None, luma=True, spread_limit=None):
    """(RMS, spread) of the noise of an 8-bit plane from its flattest tiles, as the wdn tool reads
    them: the low quantile of the mean squares of the finest diagonal Haar band over tiles of 8x8
    coefficients (tiles touching 0 or 255 left out), divided by that quantile for white noise, gives
    the diagonal level; the same of the horizontal and vertical bands over it, divided by
    kNoiseSpreadFree and held within 1..kNoiseSpreadMax, is the spread (1 for white noise, and
    where the diagonal level is below kNoiseSpreadMinLevel, and at most spread_limit); RMS =
    diagonal level * spread^kNoiseSpreadLuma (or Chroma)."""
    t = table or _table()
    plane = _as_plane(plane)
    p = plane.astype(np.int64)
    h, w = p.shape
    b = int(t["kNoiseTileBlocks"])
    n = 2 * b
    th, tw = h // n, w // n
    q = p[: th * n, : tw * n]
    e0, e1 = q[0::2, 0::2] - q[0::2, 1::2], q[1::2, 0::2] - q[1::2, 1::2]
    v = e0 - e1
    hv = (e0 + e1) ** 2 + ((q[0::2, 0::2] + q[0::2, 1::2]) - (q[1::2, 0::2] + q[1::2, 1::2])) ** 2
    clip = (q == 0) | (q == 255)
    ok = ~clip.reshape(th, n, tw, n).any(axis=(1, 3)).ravel()
    if np.count_nonzero(ok) < t["kNoiseMinTiles"]:
        return median_noise_sigma(plane), 1.0

    def level(squares, units, correction):
        e = np.sort(squares.reshape(th, b, tw, b).sum(axis=(1, 3)).ravel()[ok] / units)
        pos = t["kNoiseTileQuantile"] * (e.size - 1)
        i = int(pos)
        quant = e[i] + (pos - i) * (e[i + 1] - e[i]) if i + 1 < e.size else e[i]
        return float(np.sqrt(quant / correction))

    diagonal = level(v * v, 4.0 * b * b, t["kNoiseTileCorrection"])
    spread = 1.0
    if diagonal >= t["kNoiseSpreadMinLevel"]:
        hv_level = level(hv, 8.0 * b * b, t["kNoiseTileHvCorrection"])
        top = t["kNoiseSpreadMax"] if spread_limit is None else max(1.0, min(spread_limit, t["kNoiseSpreadMax"]))
        spread = min(max(hv_level / diagonal / t["kNoiseSpreadFree"], 1.0), top)
    if spread == 1.0:
        return diagonal, spread
    return float(diagonal * spread ** t["kNoiseSpreadLuma" if luma else "kNoiseSpreadChroma"]), spread


def rule_level(sigma, spread, luma=True, table=None):
    """The noise level the automatic rules run at for noise of RMS sigma and the given spread, as
    the wdn tool: sigma * spread^kRuleSpreadLuma (or Chroma); correlated noise of a given RMS needs
    stronger thresholds than white noise."""
    t = table or _table()
    if not spread > 1.0:
        return sigma
    return float(sigma * spread ** t["kRuleSpreadLuma" if luma else "kRuleSpreadChroma"])


def _analyse_lines(x):
    """5/3 analysis along the last axis at the pipeline's scale: low-pass outputs, then high-pass."""
    n = x.shape[-1]
    idx = np.arange(-2, n + 2)
    idx = np.abs(idx)
    idx = np.where(idx >= n, 2 * (n - 1) - idx, idx)
    idx = np.clip(idx, 0, n - 1)
    e = x[..., idx]  # e[..., i + 2] = x[i] with mirrored ends
    s = np.sqrt(2.0)
    nl = (n + 1) // 2
    c = 2 * np.arange(nl) + 2
    low = s * (-0.125 * e[..., c - 2] + 0.25 * e[..., c - 1] + 0.75 * e[..., c] + 0.25 * e[..., c + 1]
               - 0.125 * e[..., c + 2])
    c = 2 * np.arange(n // 2) + 2
    high = (e[..., c + 1] - 0.5 * e[..., c] - 0.5 * e[..., c + 2]) / s
    return np.concatenate([low, high], axis=-1)


def band_energy(plane):
    """Mean squares of the detail bands of the pipeline's four levels: (hv[4], diagonal[4]). An
    8-bit plane is analysed in whole numbers as the wdn tool does it (the same values to the last
    bit); a real-valued one (white-noise measurements of the band gains) in floating point."""
    if np.asarray(plane).dtype == np.uint8:
        bands = _exact_bands(plane)
        return ([_exact_mean_square(hv, _HV_UNIT[k]) for k, (hv, _) in enumerate(bands)],
                [_exact_mean_square(dg, _DIAGONAL_UNIT[k]) for k, (_, dg) in enumerate(bands)])
    p = np.asarray(plane, dtype=np.float64)
    a, b, c, d = p[0::2, 0::2], p[0::2, 1::2], p[1::2, 0::2], p[1::2, 1::2]
    low = (a + b + c + d) / 2
    bands = [(((a - b) + (c - d)) / 2, ((a + b) - (c + d)) / 2, ((a - b) - (c - d)) / 2)]
    for _ in range(3):
        h, w = low.shape
        t = _analyse_lines(_analyse_lines(low).T).T
        hl, wl = (h + 1) // 2, (w + 1) // 2
        bands.append((t[:hl, wl:], t[hl:, :wl], t[hl:, wl:]))
        low = t[:hl, :wl]
    hv, dg = [], []
    for hb, vb, db in bands:
        n = hb.size + vb.size
        hv.append(float((np.sum(hb * hb) + np.sum(vb * vb)) / n) if n else 0.0)
        dg.append(float(np.mean(db * db)) if db.size else 0.0)
    return hv, dg


def _table():
    """The calibrated constants, read from the tool's table header (arrays as nested lists)."""
    here = os.path.dirname(os.path.abspath(__file__))
    path = os.environ.get("WDN_AUTO_TABLE") or os.path.join(here, "auto_strength_table.h")
    consts = {}
    with open(path) as f:
        text = f.read()
    for statement in text.split(";"):
        statement = " ".join(line.split("//")[0] for line in statement.splitlines()).strip()
        if "constexpr " not in statement:
            continue
        statement = statement[statement.index("constexpr "):]
        for kind in ("constexpr double ", "constexpr int "):
            if statement.startswith(kind):
                break
        else:
            continue
        name, value = statement[len(kind):].split("=", 1)
        name, value = name.strip(), value.strip()
        if "[" in name:
            dims = [int(d.strip("] ")) for d in name[name.index("[") + 1:].split("[")]
            name = name[: name.index("[")]
            flat = [float(v) for v in value.replace("{", " ").replace("}", " ").split(",") if v.strip()]
            consts[name] = np.array(flat).reshape(dims).tolist()
        else:
            consts[name] = float(value)
    return consts


def interpolate_in_sigma(rows, level, sigma, table=None, grid=None):
    """a(sigma) of one level from a table of one row per calibrated noise level (kSigmaGrid, or
    the grid given): linear in log sigma, held at the end rows outside them."""
    grid = grid or (table or _table())["kSigmaGrid"]
    last = len(grid) - 1
    if not sigma > grid[0]:
        return rows[0][level]
    if sigma >= grid[last]:
        return rows[last][level]
    i = 0
    while sigma >= grid[i + 1]:
        i += 1
    f = np.log(sigma / grid[i]) / np.log(grid[i + 1] / grid[i])
    return rows[i][level] + f * (rows[i + 1][level] - rows[i][level])


def camera_pass_weight(spread, table=None):
    """The weight of the camera-noise pass factors for a plane's spread, as the wdn tool: 0 up to
    kPassSpreadWhite, 1 from kPassSpreadCamera on, linear between."""
    t = table or _table()
    w = (spread - t["kPassSpreadWhite"]) / (t["kPassSpreadCamera"] - t["kPassSpreadWhite"])
    return min(max(w, 0.0), 1.0)


def pass_scales(n, sigma, luma, table=None, spread=1.0):
    """The eight factors (band levels, then diagonal levels, finest first) of the automatic
    thresholds for n shifted passes at noise level sigma, as the wdn tool applies them: from
    kPassScaleLuma or kPassScaleChroma, interpolated in log sigma over kPassSigmaGrid, plus
    camera_pass_weight(spread) times the difference to the same from kPassScaleLumaCamera or
    kPassScaleChromaCamera (spread: the plane's reading, luma's within its limit)."""
    t = table or _table()
    if n <= 1:
        return [1.0] * 8
    kind = "Luma" if luma else "Chroma"
    w = camera_pass_weight(spread, t)
    out = []
    for k in range(8):
        f = interpolate_in_sigma(t["kPassScale" + kind][n], k, sigma, grid=t["kPassSigmaGrid"])
        if w > 0:
            f += w * (interpolate_in_sigma(t["kPassScale%sCamera" % kind][n], k, sigma, grid=t["kPassSigmaGrid"]) - f)
        out.append(f)
    return out


def _mirror_index(n):
    """Indices -2 .. n + 1 of a line mirrored about its first and last sample, as the 5/3 analysis."""
    idx = np.abs(np.arange(-2, n + 2))
    idx = np.where(idx >= n, 2 * (n - 1) - idx, idx)
    return np.clip(idx, 0, n - 1)


def _analyse_exact(x):
    """One 5/3 analysis along the last axis in whole numbers (int64): low outputs -x[-2] + 2x[-1] +
    6x[0] + 2x[1] - x[2], then high outputs 2x[1] - x[0] - x[2]."""
    n = x.shape[-1]
    e = x[..., _mirror_index(n)]
    c = 2 * np.arange((n + 1) // 2) + 2
    low = -e[..., c - 2] + 2 * e[..., c - 1] + 6 * e[..., c] + 2 * e[..., c + 1] - e[..., c + 2]
    c = 2 * np.arange(n // 2) + 2
    high = 2 * e[..., c + 1] - e[..., c] - e[..., c + 2]
    return np.concatenate([low, high], axis=-1)


_HV_UNIT = (2, 32, 1024, 32768)  # the whole-number coefficients of each level are in units of 1/unit
_DIAGONAL_UNIT = (2, 16, 512, 16384)


def _exact_bands(plane):
    """The detail bands of the pipeline's four levels in whole numbers (int64), as the wdn tool
    analyses an 8-bit plane: per level (horizontal and vertical joined, diagonal), finest first, in
    units of 1/_HV_UNIT and 1/_DIAGONAL_UNIT."""
    p = _as_plane(plane).astype(np.int64)
    h, w = p.shape
    # An odd last column repeats a (b) and c (d), an odd last row repeats a (c and d), as the tool.
    a = p[0::2, 0::2]
    b = a.copy()
    b[:, :w // 2] = p[0::2, 1::2]
    c = a.copy()
    c[:h // 2] = p[1::2, 0::2]
    d = c.copy()
    d[:h // 2, :w // 2] = p[1::2, 1::2]
    low = a + b + c + d
    hw, hh = w // 2, h // 2
    a, b, c, d = a[:hh, :hw], b[:hh, :hw], c[:hh, :hw], d[:hh, :hw]
    # Twice the Haar coefficients, in units of 1/2.
    out = [(np.concatenate([((a - b) + (c - d)).ravel(), ((a + b) - (c + d)).ravel()]), ((a - b) - (c - d)).ravel())]
    for _ in range(3):
        lh, lw = low.shape
        t = _analyse_exact(_analyse_exact(low).T).T
        hl, wl = (lh + 1) // 2, (lw + 1) // 2
        out.append((np.concatenate([t[:hl, wl:].ravel(), t[hl:, :wl].ravel()]), t[hl:, wl:].ravel()))
        low = t[:hl, :wl]
    return out


def _exact_mean_square(x, unit):
    """Mean square of whole-number coefficients in units of 1/unit, rounded as the wdn tool rounds
    it: the exact sum of squares S as (hi, lo) = (S >> 64, S mod 2^64), (hi 2^64 + lo) / (unit^2 n)."""
    if x.size == 0:
        return 0.0
    a = np.abs(x)
    hi_part, lo_part = a >> 20, a & ((1 << 20) - 1)  # exact partial sums in int64
    s = ((int(np.sum(hi_part * hi_part)) << 40) + (int(np.sum(hi_part * lo_part)) << 21)
         + int(np.sum(lo_part * lo_part)))
    return (float(s >> 64) * 18446744073709551616.0 + float(s & ((1 << 64) - 1))) / float(unit * unit * x.size)


def band_histograms(plane, table=None):
    """Histograms of |coefficient| of the detail bands of the pipeline's four levels in steps of
    1 / kSureSteps (rounded to the nearest step, halves up), as the wdn tool counts them: (hv[4],
    diagonal[4]) lists of int64 arrays, entry j the coefficients of magnitude j / kSureSteps."""
    q = int((table or _table())["kSureSteps"])
    hvs, dgs = [], []
    for k, (hv, dg) in enumerate(_exact_bands(plane)):
        for x, unit, into in ((hv, _HV_UNIT[k], hvs), (dg, _DIAGONAL_UNIT[k], dgs)):
            into.append(np.bincount((np.abs(x) * 2 * q + unit) // (2 * unit), minlength=1))
    return hvs, dgs


def sure_threshold(hist, variance, table=None):
    """The soft threshold (a multiple of 1 / kSureSteps) that minimises Stein's unbiased risk
    estimate for the coefficients of a histogram under white noise of this variance, 0 when
    leaving them as they are scores best, at most sqrt(2 variance log n); as the wdn tool."""
    q = int((table or _table())["kSureSteps"])
    hist = np.asarray(hist, dtype=np.int64)
    n = int(hist.sum())
    if n == 0 or not variance > 0:
        return 0.0
    v = variance * float(q) * float(q)
    j = np.arange(hist.size, dtype=np.int64)
    cn = np.cumsum(hist)
    s = np.cumsum(hist * j * j)
    risk = (s + j * j * (n - cn)).astype(np.float64) + v * (float(n) - 2.0 * cn.astype(np.float64))
    risk[0] = float(n) * v
    best = int(np.argmin(risk))  # the first of equal minima, as the tool's strict comparison
    return min(best / q, float(np.sqrt(2.0 * variance * np.log(float(n)))))


def sure_thresholds(histograms, sigma, table=None):
    """sure_threshold of each band at noise level sigma: (hv[4], diagonal[4])."""
    t = table or _table()
    hvs, dgs = histograms
    return ([sure_threshold(hvs[k], t["kGainHv"][k] * sigma * sigma, t) for k in range(4)],
            [sure_threshold(dgs[k], t["kGainDiagonal"][k] * sigma * sigma, t) for k in range(4)])


def risk_thresholds(sigma, sure, band_c, diagonal_c, clean_below, table=None):
    """c(sigma) * T per level and band kind, T the band's risk-minimising threshold (sure, as from
    sure_thresholds), at most kMaxNoiseMultiple * sqrt(g) * sigma."""
    t = table or _table()
    if sigma < clean_below:
        return Thresholds([0] * 4, [0] * 4, sigma, True)
    hv, dg = sure
    band = [min(interpolate_in_sigma(band_c, k, sigma, t) * hv[k], t["kMaxNoiseMultiple"] * np.sqrt(t["kGainHv"][k]) * sigma)
            for k in range(4)]
    diag = [min(interpolate_in_sigma(diagonal_c, k, sigma, t) * dg[k],
                t["kMaxNoiseMultiple"] * np.sqrt(t["kGainDiagonal"][k]) * sigma) for k in range(4)]
    return Thresholds(band, diag, sigma)


def adaptive_thresholds(sigma, energy, band_a, diagonal_a, clean_below, table=None):
    """a(sigma) * g * sigma^2 / sigma_x per level and band kind (the luma rule), at most
    kMaxNoiseMultiple * sqrt(g) * sigma, with sigma_x^2 = max(energy - g * sigma^2, kSignalFloor)."""
    t = table or _table()
    if sigma < clean_below:
        return Thresholds([0] * 4, [0] * 4, sigma, True)
    s2 = sigma * sigma

    def rule(a, g, e):
        sx = np.sqrt(max(e - g * s2, t["kSignalFloor"]))
        return min(a * g * s2 / sx, t["kMaxNoiseMultiple"] * np.sqrt(g) * sigma)

    hv, dg = energy
    band = [rule(interpolate_in_sigma(band_a, k, sigma, t), t["kGainHv"][k], hv[k]) for k in range(4)]
    diag = [rule(interpolate_in_sigma(diagonal_a, k, sigma, t), t["kGainDiagonal"][k], dg[k]) for k in range(4)]
    return Thresholds(band, diag, sigma)


def luma_thresholds_for(sigma, energy, table=None):
    """The luma rule from the noise level and band_energy of the plane."""
    t = table or _table()
    return adaptive_thresholds(sigma, energy, t["kLumaBandA"], t["kLumaDiagonalA"], t["kLumaCleanSigma"], t)


def chroma_thresholds_for(sigma, sure, table=None):
    """The chroma rule from the noise level and sure_thresholds of the plane."""
    t = table or _table()
    return risk_thresholds(sigma, sure, t["kChromaBandC"], t["kChromaDiagonalC"], t["kChromaCleanSigma"], t)


def _given_levels(noise_level):
    """(luma, chroma) from None, one level or a pair, as wdn --noise-level takes them."""
    if noise_level is None:
        return None, None
    luma, chroma = (noise_level, noise_level) if np.isscalar(noise_level) else noise_level
    for v in (luma, chroma):
        if v is not None and not 0 <= v <= 100:
            raise ValueError("noise level %r is not 0..100 sample values" % (v,))
    return luma, chroma


def auto_thresholds(y, cb, cr, table=None, noise_level=None):
    """The automatic thresholds of the three planes, as the wdn tool computes them: luma from the
    band energies (adaptive_thresholds), chroma from the bands' risk estimate (risk_thresholds).
    noise_level (the noise's RMS, one level or a pair for luma and chroma) stands in for the
    estimated RMS, as wdn --noise-level does; the rules still run at its rule_level with the
    plane's own spread."""
    t = table or _table()
    given_luma, given_chroma = _given_levels(noise_level)
    out, spreads = [], []
    for plane in (cb, cr):  # chroma first: the luma spread is held within their limit
        rms, spread = noise_reading(plane, t, False)
        rms = rms if given_chroma is None else float(given_chroma)
        s = rule_level(rms, spread, False, t)
        out.append(chroma_thresholds_for(s, sure_thresholds(band_histograms(plane, t), s, t)
                                         if s >= t["kChromaCleanSigma"] else None, t))
        out[-1].rms = rms
        spreads.append(spread)
    rms, spread = noise_reading(y, t, True, luma_spread_limit(*spreads, t))
    rms = rms if given_luma is None else float(given_luma)
    s = rule_level(rms, spread, True, t)
    luma = luma_thresholds_for(s, band_energy(y) if s >= t["kLumaCleanSigma"] else None, t)
    luma.rms = rms
    return (luma, *out)
