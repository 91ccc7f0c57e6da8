"""Python view of the WDN wavelet denoiser: ctypes over the library's C ABI, numpy arrays in and out.

    import numpy as np, wdn
    y2, cb2, cr2 = wdn.denoise(y, cb, cr)              # automatic strength, as the wdn tool
    y2, cb2, cr2 = wdn.denoise(y, cb, cr, luma=t, chroma=c)  # explicit thresholds
    y2, cb2, cr2 = wdn.denoise(y, cb, cr, quality="best")  # shift-averaged passes, as wdn --quality best
    y2, cb2, cr2 = wdn.denoise(y, cb, cr, passes=2)        # as wdn --passes 2
    sigma = wdn.noise_sigma(y)

Planes are 2-D arrays of 8-bit samples (uint8, or integers within 0..255; floating-point planes
are refused); cb and cr have the same shape, which gives the subsampling. The library is found
through WDN_LIBRARY (a path) or load(path).
"""

import ctypes
import os

import numpy as np

__all__ = ["load", "denoise", "noise_sigma", "median_noise_sigma", "band_energy", "band_histograms", "sure_threshold",
           "sure_thresholds", "auto_thresholds",
           "segment_height_for", "shifts_for_passes", "pass_scales", "Thresholds", "WdnError", "MAX_PASSES", "BEST_PASSES",
           "QUALITY"]

MAX_PASSES = 8
BEST_PASSES = 4  # passes of quality "best" (the wdn tool's --quality best)
QUALITY = {"balanced": 1, "best": BEST_PASSES}
SHIFT_PAD = 8  # luma samples added to each axis of a shifted copy


class WdnError(RuntimeError):
    pass


class _ThresholdSet(ctypes.Structure):
    _fields_ = [("bandThresholdQ20", ctypes.c_uint32 * 4), ("diagonalThresholdQ20", ctypes.c_uint32 * 4)]


class _DenoiseParams(ctypes.Structure):
    _fields_ = [("leadingWord", ctypes.c_uint32), ("luma", _ThresholdSet), ("cb", _ThresholdSet),
                ("cr", _ThresholdSet)]


class _DenoiseRequest(ctypes.Structure):
    _fields_ = [("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("subsampling", ctypes.c_uint32),
                ("overlapRows", ctypes.c_uint32), ("chromaAborted", ctypes.c_int32),
                ("lumaParams", ctypes.POINTER(_DenoiseParams)), ("chromaParams", ctypes.POINTER(_DenoiseParams)),
                ("lumaPlane", ctypes.c_void_p), ("chromaPlane", ctypes.c_void_p), ("cbPlane", ctypes.c_void_p),
                ("planeFormat", ctypes.c_uint32), ("segmentHeight", ctypes.c_uint32),
                ("processFlags", ctypes.c_uint32), ("lumaComplexity", ctypes.c_uint32),
                ("chromaComplexity", ctypes.c_uint32)]


_lib = None


def load(path=None, quiet=True):
    """Loads the shared library (path, else $WDN_LIBRARY, else liborvix_wavelet_lib.so on the
    loader's path) and returns it. quiet silences the library's log where the host's log
    stand-in allows it (the library logs every segment)."""
    global _lib
    path = path or os.environ.get("WDN_LIBRARY") or "liborvix_wavelet_lib.so"
    lib = ctypes.CDLL(path)
    lib.camera_denoising_manager.argtypes = [ctypes.POINTER(_DenoiseRequest)]
    lib.camera_denoising_manager.restype = ctypes.c_int
    if hasattr(lib, "log_standin_set_stderr"):
        lib.log_standin_set_stderr(0 if quiet else 1)
    _lib = lib
    return lib


class Thresholds:
    """Thresholds of one plane kind in coefficient units, finest level first."""

    def __init__(self, band, diagonal, sigma=None, clean=False):
        self.band = [float(v) for v in band]
        self.diagonal = [float(v) for v in diagonal]
        self.sigma = sigma
        self.clean = clean

    def __repr__(self):
        return "Thresholds(band=%r, diagonal=%r, sigma=%r, clean=%r)" % (self.band, self.diagonal, self.sigma,
                                                                         self.clean)


_MAX_Q20 = 286261247  # largest stored threshold the library uses as it is


def _q20(values, clamp=False):
    out = (ctypes.c_uint32 * 4)()
    for k, v in enumerate(values):
        if not 0 <= v <= _MAX_Q20 / 2.0 ** 20 and not clamp:
            raise ValueError("threshold %r out of range 0..%.3f" % (v, _MAX_Q20 / 2.0 ** 20))
        out[k] = min(max(int(round(v * 2 ** 20)), 0), _MAX_Q20)
    return out


def _fill(tset, t, clamp=False):
    """Stores thresholds as Q20 words; clamp limits them (automatic ones) instead of refusing."""
    tset.bandThresholdQ20 = _q20(t.band, clamp)
    tset.diagonalThresholdQ20 = _q20(t.diagonal, clamp)


# ---------------------------------------------------------------------------------------------
# Noise estimate and automatic strength (the same rules and table as the wdn tool)
# ---------------------------------------------------------------------------------------------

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


def noise_sigma(plane, table=None):
    """Noise level of an 8-bit plane from its flattest tiles, as the wdn tool estimates it: the low
    quantile of the mean squares of the finest diagonal Haar band over tiles of 8x8 coefficients
    (tiles touching 0 or 255 left out), divided by that quantile for white noise."""
    t = table or _table()
    plane = _as_plane(plane)
    p = plane.astype(np.int64)
    h, w = p.shape
    b = int(t["kNoiseTileBlocks"])
    n = 2 * b
    th, tw = h // n, w // n
    q = p[: th * n, : tw * n]
    v = (q[0::2, 0::2] - q[0::2, 1::2]) - (q[1::2, 0::2] - q[1::2, 1::2])
    clip = (q == 0) | (q == 255)
    energy = (v * v).reshape(th, b, tw, b).sum(axis=(1, 3)).ravel() / (4.0 * b * b)
    ok = ~clip.reshape(th, n, tw, n).any(axis=(1, 3)).ravel()
    e = np.sort(energy[ok])
    if e.size < t["kNoiseMinTiles"]:
        return median_noise_sigma(plane)
    pos = t["kNoiseTileQuantile"] * (e.size - 1)
    i = int(pos)
    quant = e[i] + (pos - i) * (e[i + 1] - e[i]) if i + 1 < e.size else e[i]
    return float(np.sqrt(quant / t["kNoiseTileCorrection"]))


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
    path = os.environ.get("WDN_AUTO_TABLE") or os.path.join(here, "..", "tools", "auto_strength_table.h")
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


def pass_scales(n, sigma, luma, table=None):
    """The eight factors (band levels, then diagonal levels, finest first) of the automatic
    thresholds for n shifted passes at noise level sigma, as the wdn tool applies them: from
    kPassScaleLuma or kPassScaleChroma, interpolated in log sigma over kPassSigmaGrid."""
    t = table or _table()
    if n <= 1:
        return [1.0] * 8
    rows = t["kPassScaleLuma" if luma else "kPassScaleChroma"][n]
    return [interpolate_in_sigma(rows, k, sigma, grid=t["kPassSigmaGrid"]) for k in range(8)]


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
    noise_level (one level, or a pair for luma and chroma) stands in for the estimate, as wdn
    --noise-level does."""
    t = table or _table()
    given_luma, given_chroma = _given_levels(noise_level)
    out = []
    s = noise_sigma(y, t) if given_luma is None else float(given_luma)
    out.append(luma_thresholds_for(s, band_energy(y) if s >= t["kLumaCleanSigma"] else None, t))
    for plane in (cb, cr):
        s = noise_sigma(plane, t) if given_chroma is None else float(given_chroma)
        out.append(chroma_thresholds_for(s, sure_thresholds(band_histograms(plane, t), s, t)
                                         if s >= t["kChromaCleanSigma"] else None, t))
    return tuple(out)


# ---------------------------------------------------------------------------------------------
# Denoising
# ---------------------------------------------------------------------------------------------

def segment_height_for(height, start=512):
    """The tool's default segment height: 512 rows, raised in steps of 16 while more than ten
    segments would be needed."""
    n = start
    while (height + n - 1) // n > 10:
        n += 16
    return n


def shifts_for_passes(n):
    """The (dx, dy) shifts of n shifted passes, as the wdn tool's --passes: 2 passes (0,0) (1,1);
    4 passes (0,0) (1,3) (2,1) (3,2), one in each phase of the Haar level and, per axis, of the
    first 5/3 level; 8 passes add the same moved by (2,2) mod 4; other counts the first n of the 8."""
    if not 1 <= n <= MAX_PASSES:
        raise ValueError("passes %r out of range 1..%d" % (n, MAX_PASSES))
    if n == 2:
        return [(0, 0), (1, 1)]
    return [(0, 0), (1, 3), (2, 1), (3, 2), (2, 2), (3, 1), (0, 3), (1, 0)][:n]


def _run_once(lib, y, cb, cr, sub, ty, tcb, tcr, clamp_luma, clamp_chroma, segment_height, overlap, complexity):
    """One call of the entry point on copies of the planes; returns the new planes."""
    y, cb, cr = y.copy(), cb.copy(), cr.copy()
    h, w = y.shape
    lp, cp = _DenoiseParams(), _DenoiseParams()
    zero = Thresholds([0] * 4, [0] * 4)
    _fill(lp.luma, zero if ty.clean else ty, clamp=clamp_luma)
    _fill(cp.cb, zero if tcb.clean else tcb, clamp=clamp_chroma)
    _fill(cp.cr, zero if tcr.clean else tcr, clamp=clamp_chroma)
    keep_cb, keep_cr = cb.copy(), cr.copy()
    req = _DenoiseRequest()
    req.width, req.height, req.subsampling = w, h, sub
    req.overlapRows = overlap
    req.lumaParams, req.chromaParams = ctypes.pointer(lp), ctypes.pointer(cp)
    req.lumaPlane = y.ctypes.data
    req.chromaPlane = cr.ctypes.data
    req.cbPlane = cb.ctypes.data
    req.planeFormat = 1
    req.segmentHeight = segment_height or segment_height_for(h)
    req.processFlags = 1 if ty.clean else 0
    req.lumaComplexity = req.chromaComplexity = complexity
    if lib.camera_denoising_manager(ctypes.byref(req)) != 1:
        raise WdnError("the library refused the frame (%dx%d, subsampling %d, segment height %d, overlap %d)"
                       % (w, h, sub, req.segmentHeight, overlap))
    if tcb.clean:
        cb[...] = keep_cb
    if tcr.clean:
        cr[...] = keep_cr
    return y, cb, cr


def denoise(y, cb, cr, luma=None, chroma=None, segment_height=None, overlap=32, complexity=1, lib=None, passes=None,
            quality=None, noise_level=None):
    """Denoises a frame and returns new (y, cb, cr) arrays. luma is a Thresholds for the luma
    plane; chroma a Thresholds for both chroma planes or a pair (cb, cr). Left as None, each
    plane gets the automatic strength, and a plane without measurable noise is returned as it is;
    noise_level (one level in sample values, or a pair for luma and chroma) then stands in for the
    estimated noise level, as wdn --noise-level does.

    quality "balanced" (the default: one pass, what the camera produces) or "best"
    (BEST_PASSES shifted passes); passes=N (1..MAX_PASSES) instead gives the count: N shifted
    copies (shifts_for_passes) are denoised, shifted back and averaged, rounding once. Automatic
    thresholds are then scaled by the calibrated factors of N (pass_scales); explicit ones are used as given."""
    lib = lib or _lib or load()
    if passes is not None and quality is not None:
        raise ValueError("give passes or quality, not both")
    if quality is not None and quality not in QUALITY:
        raise ValueError("quality %r is not one of %s" % (quality, ", ".join(sorted(QUALITY))))
    n = QUALITY[quality or "balanced"] if passes is None else passes
    shifts = shifts_for_passes(n)
    y, cb, cr = _as_plane(y, "y").copy(), _as_plane(cb, "cb").copy(), _as_plane(cr, "cr").copy()
    h, w = y.shape
    if cb.shape != cr.shape:
        raise ValueError("cb and cr differ in shape")
    shapes = {(h // 2, w // 2): 0, (h // 2, w): 1, (h, w // 2): 2}
    if cb.shape not in shapes:
        raise ValueError("chroma shape %r fits no subsampling of %r" % (cb.shape, y.shape))
    sub = shapes[cb.shape]
    table = _table()
    auto_y, auto_cb, auto_cr = (auto_thresholds(y, cb, cr, table, noise_level) if luma is None or chroma is None
                                else (None,) * 3)
    ty = luma if luma is not None else auto_y
    if chroma is None:
        tcb, tcr = auto_cb, auto_cr
    elif isinstance(chroma, Thresholds):
        tcb = tcr = chroma
    else:
        tcb, tcr = chroma

    def scaled(t, f, luma_plane):
        p = pass_scales(n, t.sigma, luma_plane, table)
        return Thresholds([v * p[k] * f for k, v in enumerate(t.band)],
                          [v * p[4 + k] * f for k, v in enumerate(t.diagonal)], t.sigma, t.clean)

    # The half-resolution pipeline starts from 2x2 means, half the scale of the Haar low band;
    # averaging shifted passes moves the best strength of each level by a calibrated factor.
    scale = 1.0 if complexity == 1 else 0.5
    if luma is None:
        ty = scaled(ty, scale, True)
    if chroma is None:
        tcb, tcr = scaled(tcb, scale, False), scaled(tcr, scale, False)
    if ty.clean and tcb.clean and tcr.clean:
        return y, cb, cr
    args = (ty, tcb, tcr, luma is None, chroma is None)
    if shifts == [(0, 0)]:
        return _run_once(lib, y, cb, cr, sub, *args, segment_height, overlap, complexity)

    # Shifted copies SHIFT_PAD luma samples larger on each axis, borders mirrored.
    ch, cw = cb.shape
    pcy = SHIFT_PAD // 2 if sub in (0, 1) else SHIFT_PAD
    pcx = SHIFT_PAD // 2 if sub in (0, 2) else SHIFT_PAD
    seg = segment_height or segment_height_for(h + SHIFT_PAD)
    acc = [np.zeros(p.shape, np.uint32) for p in (y, cb, cr)]
    for dx, dy in shifts:
        py = np.pad(y, ((dy, SHIFT_PAD - dy), (dx, SHIFT_PAD - dx)), mode="reflect")
        pcb, pcr = (np.pad(p, ((dy, pcy - dy), (dx, pcx - dx)), mode="reflect") for p in (cb, cr))
        out = _run_once(lib, py, pcb, pcr, sub, *args, seg, overlap, complexity)
        acc[0] += out[0][dy:dy + h, dx:dx + w]
        acc[1] += out[1][dy:dy + ch, dx:dx + cw]
        acc[2] += out[2][dy:dy + ch, dx:dx + cw]
    return tuple(((a + n // 2) // n).astype(np.uint8) for a in acc)
