"""Python view of the WDN wavelet denoiser: numpy planes in and out, through the same compiled core
as the wdn command (libwdn_tool.so: noise estimate, automatic thresholds, shifted passes, raw
layouts) and the denoiser itself (liborvix_wavelet_lib.so). A frame gets the same bytes here as
from `wdn` with the same settings.

    import wdn
    y2, cb2, cr2 = wdn.denoise(y, cb, cr)                     # automatic strength, as `wdn`
    y2, cb2, cr2 = wdn.denoise(y, cb, cr, quality="best")     # as wdn --quality best
    y2, cb2, cr2 = wdn.denoise(y, cb, cr, passes=2, noise_level=(6, 3), complexity="half")
    y2, cb2, cr2 = wdn.denoise(y, cb, cr, luma=wdn.Thresholds([3, 2, 1.5, 1], [2, 1.5, 1, 1]))
    sigma = wdn.noise_sigma(y)
    ty, tcb, tcr = wdn.auto_thresholds(y, cb, cr)             # what wdn -v prints

Planes are 2-D arrays of 8-bit samples (uint8, or integers within 0..255; floating-point planes
are refused); cb and cr have one shape, which gives the subsampling. Anything the core or the
library refuses raises WdnError (a ValueError) saying why.

Memory: a call holds the given planes, the result's planes and the denoiser's working memory,
and no other copy of the frame (thresholds are read from the given planes before the result's
copies are made); the denoiser's working memory is given back after every call unless
keep_memory=True, since a later call found it held ran no faster (see tools/USAGE.md).

Finding the libraries: load(library=..., tool_library=...) or the environment variables
WDN_LIBRARY and WDN_TOOL_LIBRARY (paths); otherwise the folder of this file, the folder two levels
up (an install puts this module in lib/python3/dist-packages and the libraries in lib), the
project's build folders (build/<preset>/ and build/<preset>/tools/ beside python/), and last the
loader's own search path. `cmake --install BUILD --prefix PREFIX` installs the module and both
libraries.
"""

import ctypes
import glob
import os

import numpy as np

__all__ = ["load", "denoise", "auto_thresholds", "noise_sigma", "frame_noise", "median_noise_sigma", "band_energy",
           "sure_thresholds", "segment_height_for", "shifts_for_passes", "layouts", "unpack_raw", "pack_raw",
           "parse_tuning", "version", "release_held_memory", "Thresholds", "WdnError", "MAX_PASSES", "BEST_PASSES", "QUALITY"]

MAX_PASSES = 8
BEST_PASSES = 4  # passes of quality "best" (the wdn tool's --quality best)
QUALITY = {"balanced": 1, "best": BEST_PASSES}
COMPLEXITY = {"full": 1, "half": 0, 1: 1, 0: 0}
_MAX_THRESHOLD = 286261247 / 2.0 ** 20  # WDN_MAX_THRESHOLD_Q20 in coefficient units


class WdnError(ValueError):
    """A frame, a setting or a threshold that the tool's core or the library refuses; the message
    says which and why."""


class Thresholds:
    """Thresholds of one plane kind in coefficient units, finest level first. sigma: the noise level
    the rules ran at; rms: the noise's RMS (as `wdn -v` prints it); spread: the reading's spread;
    clean: the plane is left as it is."""

    def __init__(self, band, diagonal, sigma=None, clean=False, rms=None, spread=1.0):
        self.band = [float(v) for v in band]
        self.diagonal = [float(v) for v in diagonal]
        self.sigma = sigma
        self.clean = clean
        self.rms = sigma if rms is None else rms
        self.spread = spread

    def __repr__(self):
        return "Thresholds(band=%r, diagonal=%r, sigma=%r, clean=%r, rms=%r, spread=%r)" % (
            self.band, self.diagonal, self.sigma, self.clean, self.rms, self.spread)


# ------------------------------------------------------------------------------------------------
# The C records of tools/wdn_tool.h and include/wdn.h
# ------------------------------------------------------------------------------------------------

class _ThresholdSet(ctypes.Structure):
    _fields_ = [("bandThresholdQ20", ctypes.c_uint32 * 4), ("diagonalThresholdQ20", ctypes.c_uint32 * 4)]


class _DenoiseParams(ctypes.Structure):
    _fields_ = [("leadingWord", ctypes.c_uint32), ("luma", _ThresholdSet), ("cb", _ThresholdSet),
                ("cr", _ThresholdSet)]


class _Frame(ctypes.Structure):
    _fields_ = [("width", ctypes.c_uint32), ("height", ctypes.c_uint32), ("subsampling", ctypes.c_uint32),
                ("planeFormat", ctypes.c_uint32), ("luma", ctypes.c_void_p), ("chroma", ctypes.c_void_p),
                ("cb", ctypes.c_void_p)]


class _Thresholds(ctypes.Structure):
    _fields_ = [("sigma", ctypes.c_double), ("clean", ctypes.c_int32), ("band", ctypes.c_double * 4),
                ("diagonal", ctypes.c_double * 4), ("rms", ctypes.c_double), ("spread", ctypes.c_double)]


class _Tuning(ctypes.Structure):
    _fields_ = [("band", ctypes.c_int32 * 3), ("diagonal", ctypes.c_int32 * 3),
                ("bandValues", (ctypes.c_double * 4) * 3), ("diagonalValues", (ctypes.c_double * 4) * 3),
                ("keep", ctypes.c_int32 * 3)]


class _Settings(ctypes.Structure):
    _fields_ = [("passes", ctypes.c_uint32), ("lumaComplexity", ctypes.c_uint32),
                ("chromaComplexity", ctypes.c_uint32), ("segmentHeight", ctypes.c_uint32),
                ("overlap", ctypes.c_uint32), ("planes", ctypes.c_uint32), ("strengthScale", ctypes.c_double),
                ("noiseLevel", ctypes.c_double * 2), ("tuning", ctypes.POINTER(_Tuning))]


class _Layout(ctypes.Structure):
    _fields_ = [("name", ctypes.c_char_p), ("subsampling", ctypes.c_uint32), ("description", ctypes.c_char_p)]


_P = ctypes.POINTER
_SIGNATURES = {
    "wdn_tool_version": (ctypes.c_char_p, []),
    "wdn_tool_error_text": (ctypes.c_char_p, [ctypes.c_int]),
    "wdn_tool_last_message": (ctypes.c_char_p, []),
    "wdn_tool_default_settings": (None, [_P(_Settings)]),
    "wdn_tool_thresholds": (ctypes.c_int, [_P(_Frame), _P(_Settings), _P(_Thresholds)]),
    "wdn_tool_denoise": (ctypes.c_int, [_P(_Frame), _P(_Settings), _P(_Thresholds), ctypes.c_void_p,
                                        ctypes.c_void_p]),
    "wdn_tool_noise_sigma": (ctypes.c_double, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_int]),
    "wdn_tool_median_noise_sigma": (ctypes.c_double, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32]),
    "wdn_tool_band_energy": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32,
                                            _P(ctypes.c_double), _P(ctypes.c_double)]),
    "wdn_tool_sure_thresholds": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_double,
                                                _P(ctypes.c_double), _P(ctypes.c_double)]),
    "wdn_tool_segment_height_for": (ctypes.c_uint32, [ctypes.c_uint32, ctypes.c_uint32]),
    "wdn_tool_shifts": (ctypes.c_uint32, [ctypes.c_uint32, _P(ctypes.c_uint32), _P(ctypes.c_uint32)]),
    "wdn_tool_layout_count": (ctypes.c_uint32, []),
    "wdn_tool_layout": (ctypes.c_int, [ctypes.c_uint32, _P(_Layout)]),
    "wdn_tool_find_layout": (ctypes.c_int, [ctypes.c_char_p, _P(_Layout)]),
    "wdn_tool_raw_frame_bytes": (ctypes.c_uint64, [ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32]),
    "wdn_tool_unpack_raw": (ctypes.c_int, [ctypes.c_void_p, ctypes.c_uint64, ctypes.c_char_p, _P(_Frame)]),
    "wdn_tool_pack_raw": (ctypes.c_int, [_P(_Frame), ctypes.c_char_p, ctypes.c_void_p, ctypes.c_uint64]),
    "wdn_tool_parse_tuning": (ctypes.c_int, [ctypes.c_char_p, ctypes.c_size_t, _P(_Tuning)]),
}

# ------------------------------------------------------------------------------------------------
# Loading
# ------------------------------------------------------------------------------------------------

_lib = None   # the denoiser
_tool = None  # the tool's core
_entry = None  # camera_denoising_manager of _lib, as the address the core calls


def _candidates(name, env):
    """Where a library is looked for, in order (see the module's documentation)."""
    if os.environ.get(env):
        return [os.environ[env]]
    here = os.path.dirname(os.path.abspath(__file__))
    places = [here, os.path.join(here, "..", "..")]
    root = os.path.join(here, "..", "build")
    presets = sorted(glob.glob(os.path.join(root, "*")), key=lambda p: (os.path.basename(p) != "host-release", p))
    for preset in presets:
        places += [preset, os.path.join(preset, "tools")]
    found = [os.path.join(p, name) for p in places if os.path.exists(os.path.join(p, name))]
    return found + [name]


def _open(path, name, env):
    paths = [path] if path else _candidates(name, env)
    errors = []
    for p in paths:
        try:
            return ctypes.CDLL(os.path.abspath(p) if os.path.exists(p) else p)
        except OSError as e:
            errors.append(str(e))
    raise WdnError("cannot load %s (set %s or pass its path to wdn.load): %s" % (name, env, "; ".join(errors)))


def load(library=None, tool_library=None, quiet=True):
    """Loads the denoiser and the tool's core (paths, else found as the module's documentation
    says) and returns the denoiser. quiet silences the library's log where the host's log
    stand-in allows it (the library logs every segment)."""
    global _lib, _tool, _entry
    lib = _open(library, "liborvix_wavelet_lib.so", "WDN_LIBRARY")
    tool = _open(tool_library, "libwdn_tool.so", "WDN_TOOL_LIBRARY")
    for name, (restype, argtypes) in _SIGNATURES.items():
        fn = getattr(tool, name)
        fn.restype, fn.argtypes = restype, argtypes
    if hasattr(lib, "log_standin_set_stderr"):
        lib.log_standin_set_stderr(0 if quiet else 1)
    _lib, _tool = lib, tool
    _entry = ctypes.cast(lib.camera_denoising_manager, ctypes.c_void_p)
    return lib


def _core():
    if _tool is None:
        load()
    return _tool


def _check(result):
    if result != 0:
        t = _tool
        message = t.wdn_tool_last_message().decode() or t.wdn_tool_error_text(result).decode()
        raise WdnError(message)


def version():
    """The version of the tool's core, as `wdn --version` prints it."""
    return _core().wdn_tool_version().decode()


# ------------------------------------------------------------------------------------------------
# Arguments
# ------------------------------------------------------------------------------------------------

def _as_plane(plane, name="plane"):
    """A 2-D array of 8-bit samples as contiguous uint8: the array itself when it already is one,
    else one new array. Integer arrays are taken when every value is within 0..255; floating-point
    ones are refused rather than cast (a picture scaled to 0..1 would silently turn black, values
    above 255 would wrap)."""
    a = np.asarray(plane)
    if a.ndim != 2:
        raise ValueError("%s: a %d-D array; planes are 2-D" % (name, a.ndim))
    if a.dtype != np.uint8:
        if a.dtype.kind not in "iu":
            raise TypeError("%s: %s samples; planes hold 8-bit values (uint8, 0..255)" % (name, a.dtype))
        if a.size and (int(a.min()) < 0 or int(a.max()) > 255):
            raise ValueError("%s: values %d..%d, outside 0..255" % (name, int(a.min()), int(a.max())))
    return np.ascontiguousarray(a, dtype=np.uint8)


def _whole(value, name, lo, hi):
    """An integer setting; 2.5 or True is refused, not rounded."""
    if isinstance(value, bool) or not isinstance(value, (int, np.integer)):
        raise WdnError("%s %r is not a whole number (%d..%d)" % (name, value, lo, hi))
    if not lo <= value <= hi:
        raise WdnError("%s %r out of range %d..%d" % (name, value, lo, hi))
    return int(value)


def _complexity(value):
    """(luma, chroma) from "full", "half", 1, 0 or a pair of them."""
    pair = value if isinstance(value, (tuple, list)) else (value, value)
    if len(pair) != 2:
        raise WdnError("complexity %r: one value or a pair (luma, chroma)" % (value,))
    out = []
    for v in pair:
        if isinstance(v, bool) or v not in COMPLEXITY:
            raise WdnError("complexity %r is not full (1) or half (0)" % (v,))
        out.append(COMPLEXITY[v])
    return out


def _levels(noise_level):
    """(luma, chroma) noise levels from None, one level or a pair; -1 stands for the estimate."""
    if noise_level is None:
        return -1.0, -1.0
    pair = (noise_level, noise_level) if np.isscalar(noise_level) else tuple(noise_level)
    if len(pair) != 2:
        raise WdnError("noise level %r: one level or a pair (luma, chroma)" % (noise_level,))
    out = []
    for v in pair:
        if v is None:
            out.append(-1.0)
            continue
        if isinstance(v, bool) or not isinstance(v, (int, float, np.number)) or not 0 <= v <= 100:
            raise WdnError("noise level %r is not 0..100 sample values" % (v,))
        out.append(float(v))
    return tuple(out)


def _thresholds(value, name):
    """A Thresholds (or any object with band, diagonal and clean), 8 numbers (band then diagonal,
    finest first) or a pair of 4, checked against the library's range."""
    if hasattr(value, "band") and hasattr(value, "diagonal"):
        band, diagonal, clean = list(value.band), list(value.diagonal), bool(getattr(value, "clean", False))
    else:
        v = list(value)
        if len(v) == 2 and all(np.ndim(x) == 1 for x in v):
            band, diagonal = list(v[0]), list(v[1])
        elif len(v) == 8:
            band, diagonal = v[:4], v[4:]
        else:
            raise WdnError("%s thresholds: %d values; give a Thresholds, 8 numbers (band then diagonal, finest "
                           "level first) or two lists of 4" % (name, len(v)))
        clean = False
    if len(band) != 4 or len(diagonal) != 4:
        raise WdnError("%s thresholds: %d band and %d diagonal values; each kind has 4 levels"
                       % (name, len(band), len(diagonal)))
    for v in band + diagonal:
        if not isinstance(v, (int, float, np.number)) or isinstance(v, bool) or not 0 <= v <= _MAX_THRESHOLD:
            raise WdnError("%s threshold %r out of range 0..%.6f" % (name, v, _MAX_THRESHOLD))
    return [float(x) for x in band], [float(x) for x in diagonal], clean


class _Request:
    """A frame's planes (the caller's own where they are contiguous uint8), the C frame over them
    and the settings. own() moves the request onto new copies of the planes."""

    def __init__(self, y, cb, cr, passes, quality, complexity, noise_level, strength, segment_height, overlap,
                 planes="all", inplace=False):
        if passes is not None and quality is not None:
            raise WdnError("give passes or quality, not both")
        if quality is not None and quality not in QUALITY:
            raise WdnError("quality %r is not one of %s" % (quality, ", ".join(sorted(QUALITY))))
        n = QUALITY[quality or "balanced"] if passes is None else _whole(passes, "passes", 1, MAX_PASSES)
        if inplace:
            for name, p in (("y", y), ("cb", cb), ("cr", cr)):
                if not (isinstance(p, np.ndarray) and p.dtype == np.uint8 and p.ndim == 2 and p.flags.c_contiguous
                        and p.flags.writeable):
                    raise WdnError("inplace: %s must be a writeable, C-contiguous 2-D uint8 array" % name)
            self.y, self.cb, self.cr = y, cb, cr
        else:
            self.y, self.cb, self.cr = _as_plane(y, "y"), _as_plane(cb, "cb"), _as_plane(cr, "cr")
        self.given = (y, cb, cr)
        h, w = self.y.shape
        if self.cb.shape != self.cr.shape:
            raise WdnError("cb %r and cr %r differ in shape" % (self.cb.shape, self.cr.shape))
        shapes = {(h // 2, w // 2): 0, (h // 2, w): 1, (h, w // 2): 2}
        if w % 2 or h % 2 or self.cb.shape not in shapes:
            raise WdnError("chroma shape %r fits no subsampling of %r (even sizes, chroma halved on one or both axes)"
                           % (self.cb.shape, self.y.shape))
        self.frame = _Frame(w, h, shapes[self.cb.shape], 1, 0, 0, 0)
        self._point()
        s = _Settings()
        _core().wdn_tool_default_settings(ctypes.byref(s))
        s.passes = n
        s.lumaComplexity, s.chromaComplexity = _complexity(complexity)
        s.noiseLevel[0], s.noiseLevel[1] = _levels(noise_level)
        if isinstance(strength, bool) or not isinstance(strength, (int, float, np.number)) or not 0 <= strength <= 10:
            raise WdnError("strength %r is not a factor 0..10" % (strength,))
        s.strengthScale = float(strength)
        if segment_height is not None:
            s.segmentHeight = _whole(segment_height, "segment height", 2, 65534)
        s.overlap = _whole(overlap, "overlap", 0, 65534)
        if planes not in ("all", "luma", "chroma"):
            raise WdnError("planes %r is not all, luma or chroma" % (planes,))
        s.planes = {"all": 3, "luma": 1, "chroma": 2}[planes]
        self.settings = s
        self.tuning = None

    def _point(self):
        self.frame.luma, self.frame.chroma, self.frame.cb = self.y.ctypes.data, self.cr.ctypes.data, self.cb.ctypes.data

    def own(self):
        """New planes for the result: a plane that is still the caller's array is copied once (one
        already converted to contiguous uint8 is new and is kept)."""
        self.y, self.cb, self.cr = (p if p is not g and not np.may_share_memory(p, g) else p.copy()
                                    for p, g in zip((self.y, self.cb, self.cr), self.given))
        self._point()

    def fix(self, luma, chroma):
        """Explicit thresholds in place of automatic ones: used as given, as a tuning file's sets."""
        self.clean = [None, None, None]
        if luma is None and chroma is None:
            return
        t = _Tuning()
        sets = [(0, luma)]
        if chroma is not None:
            pair = (chroma, chroma) if hasattr(chroma, "band") or len(chroma) == 8 else chroma
            if len(pair) != 2:
                raise WdnError("chroma: a Thresholds for both planes or a pair (cb, cr)")
            sets += [(1, pair[0]), (2, pair[1])]
        for k, value in sets:
            if value is None:
                continue
            band, diagonal, clean = _thresholds(value, ("luma", "cb", "cr")[k])
            t.band[k] = t.diagonal[k] = 1
            t.bandValues[k][:] = band
            t.diagonalValues[k][:] = diagonal
            self.clean[k] = clean
        self.tuning = t
        self.settings.tuning = ctypes.pointer(t)

    def thresholds(self):
        out = (_Thresholds * 3)()
        _check(_core().wdn_tool_thresholds(ctypes.byref(self.frame), ctypes.byref(self.settings), out))
        for k, clean in enumerate(self.clean):
            if clean:
                out[k].clean = 1
        return out


def _py_thresholds(t):
    return Thresholds(list(t.band), list(t.diagonal), t.sigma, bool(t.clean), t.rms, t.spread)


# ------------------------------------------------------------------------------------------------
# Denoising
# ------------------------------------------------------------------------------------------------

def denoise(y, cb, cr, luma=None, chroma=None, segment_height=None, overlap=32, complexity=1, lib=None, passes=None,
            quality=None, noise_level=None, strength=1.0, planes="all", inplace=False, keep_memory=False):
    """Denoises a frame and returns new (y, cb, cr) arrays, as `wdn` does with the same settings.

    luma: thresholds for the luma plane (a Thresholds, 8 numbers or two lists of 4); chroma: the
    same for both chroma planes, or a pair (cb, cr). Given thresholds are used as given (as a
    tuning file's sets); planes left as None get the automatic strength, and a plane without
    measurable noise is returned as it is. noise_level (sample values, one level or a pair for
    luma and chroma) stands in for the estimate, as wdn --noise-level; strength scales the
    automatic thresholds (wdn --strength).

    quality "balanced" (the default: one pass, what the camera produces) or "best" (BEST_PASSES
    shifted passes); passes=N (1..MAX_PASSES) gives the count instead: N shifted copies
    (shifts_for_passes) are denoised, shifted back and averaged, rounding once, and automatic
    thresholds are scaled by the factors calibrated for N. complexity "full" (1) or "half" (0),
    or a pair (luma, chroma). planes "all", "luma" or "chroma" (wdn --luma, --chroma).
    segment_height (default: 512 raised until at most 10 segments) and overlap are the request's.
    inplace=True denoises the given arrays themselves (writeable, C-contiguous uint8) and returns
    them, which saves a copy of the frame; a refused frame is left as it was. Otherwise the given
    planes are only read and each result plane is one new array.

    The denoiser's working memory (about one frame's bytes) is given back after the call, as a
    one-shot caller wants; keep_memory=True leaves it held for the next call of the same or a
    smaller size, as a stream of frames would (the next call then allocates nothing, which here
    made it no faster).

    Raises WdnError saying why when a setting, threshold or frame is refused."""
    if lib is not None and lib is not _lib:
        raise WdnError("lib: load the library with wdn.load(path) instead")
    _core()
    r = _Request(y, cb, cr, passes, quality, complexity, noise_level, strength, segment_height, overlap, planes,
                 inplace)
    r.fix(luma, chroma)
    t = r.thresholds()  # read from the given planes, before the result's copies exist
    if not inplace:
        r.own()
    try:
        _check(_tool.wdn_tool_denoise(ctypes.byref(r.frame), ctypes.byref(r.settings), t, _entry, None))
    finally:
        if not keep_memory:
            release_held_memory()
    return r.y, r.cb, r.cr


def release_held_memory():
    """Gives back the working memory the denoiser keeps between calls (denoise does so after each
    call unless keep_memory=True)."""
    if _lib is not None and hasattr(_lib, "wdn_release_held_memory"):
        _lib.wdn_release_held_memory()


def auto_thresholds(y, cb, cr, noise_level=None, passes=None, quality=None, complexity=1, strength=1.0):
    """The thresholds (Y, Cb, Cr) that denoise and `wdn -v` use for this frame and settings."""
    r = _Request(y, cb, cr, passes, quality, complexity, noise_level, strength, None, 32)
    r.fix(None, None)
    return tuple(_py_thresholds(t) for t in r.thresholds())


# ------------------------------------------------------------------------------------------------
# Measurements and helpers of the core
# ------------------------------------------------------------------------------------------------

def noise_sigma(plane, luma=True):
    """Noise RMS of an 8-bit plane in sample values, from its flattest tiles, as the automatic
    strength estimates it (luma=False for a chroma plane, whose spread counts differently)."""
    p = _as_plane(plane)
    return float(_core().wdn_tool_noise_sigma(p.ctypes.data, p.shape[1], p.shape[0], 1 if luma else 0))


def frame_noise(y, cb, cr):
    """The noise RMS of each plane of a frame (Y, Cb, Cr) as `wdn -v` prints it: chroma first, the
    luma reading's spread held within the limit the chroma planes set."""
    return tuple(t.rms for t in auto_thresholds(y, cb, cr))


def median_noise_sigma(plane):
    """Median |finest diagonal Haar coefficient| / 0.6745 (the estimate's fallback)."""
    p = _as_plane(plane)
    return float(_core().wdn_tool_median_noise_sigma(p.ctypes.data, p.shape[1], p.shape[0]))


def band_energy(plane):
    """Mean squares of the detail bands of the pipeline's four levels: (hv[4], diagonal[4])."""
    p = _as_plane(plane)
    hv, dg = (ctypes.c_double * 4)(), (ctypes.c_double * 4)()
    _check(_core().wdn_tool_band_energy(p.ctypes.data, p.shape[1], p.shape[0], hv, dg))
    return list(hv), list(dg)


def sure_thresholds(plane, sigma):
    """The risk-minimising soft threshold of each detail band at noise level sigma: (hv[4], diagonal[4])."""
    p = _as_plane(plane)
    hv, dg = (ctypes.c_double * 4)(), (ctypes.c_double * 4)()
    _check(_core().wdn_tool_sure_thresholds(p.ctypes.data, p.shape[1], p.shape[0], float(sigma), hv, dg))
    return list(hv), list(dg)


def segment_height_for(height, requested=0):
    """The segment height used for a frame of this many rows: requested, or 512 raised in steps of
    16 while more than ten segments would be needed."""
    return int(_core().wdn_tool_segment_height_for(_whole(height, "height", 0, 2 ** 32 - 1),
                                                   _whole(requested, "requested", 0, 2 ** 32 - 1)))


def shifts_for_passes(n):
    """The (dx, dy) shifts of n shifted passes, first (0,0)."""
    n = _whole(n, "passes", 1, MAX_PASSES)
    dx, dy = (ctypes.c_uint32 * MAX_PASSES)(), (ctypes.c_uint32 * MAX_PASSES)()
    count = _core().wdn_tool_shifts(n, dx, dy)
    return [(dx[i], dy[i]) for i in range(count)]


def layouts():
    """The raw layouts the tool knows: {name: (subsampling, description)}."""
    t = _core()
    out = {}
    for i in range(t.wdn_tool_layout_count()):
        info = _Layout()
        _check(t.wdn_tool_layout(i, ctypes.byref(info)))
        out[info.name.decode()] = (info.subsampling, info.description.decode())
    return out


def _layout(name):
    info = _Layout()
    _check(_core().wdn_tool_find_layout(name.encode(), ctypes.byref(info)))
    return info


def unpack_raw(data, width, height, layout):
    """One raw frame (bytes in a layout such as "nv21" or "i420") as (y, cb, cr) planes."""
    info = _layout(layout)
    w, h = _whole(width, "width", 2, 65535), _whole(height, "height", 2, 65535)
    cw, ch = (w if info.subsampling == 1 else w // 2), (h if info.subsampling == 2 else h // 2)
    y, cb, cr = np.empty((h, w), np.uint8), np.empty((ch, cw), np.uint8), np.empty((ch, cw), np.uint8)
    buf = np.frombuffer(data, dtype=np.uint8)
    frame = _Frame(w, h, info.subsampling, 1, y.ctypes.data, cr.ctypes.data, cb.ctypes.data)
    _check(_tool.wdn_tool_unpack_raw(buf.ctypes.data, buf.size, layout.encode(), ctypes.byref(frame)))
    return y, cb, cr


def pack_raw(y, cb, cr, layout):
    """(y, cb, cr) planes as the bytes of one raw frame in a layout (chroma resampled when the
    layout's subsampling differs)."""
    r = _Request(y, cb, cr, None, None, 1, None, 1.0, None, 32)
    info = _layout(layout)
    out = np.empty(_tool.wdn_tool_raw_frame_bytes(r.frame.width, r.frame.height, info.subsampling), np.uint8)
    _check(_tool.wdn_tool_pack_raw(ctypes.byref(r.frame), layout.encode(), out.ctypes.data, out.size))
    return out.tobytes()


def parse_tuning(text):
    """The sets of a tuning file's text: {"luma": Thresholds, ...} for the planes that give both
    sets (a plane's .keep gives Thresholds with clean=True); a plane with only one set maps to
    (band or None, diagonal or None)."""
    data = text.encode() if isinstance(text, str) else bytes(text)
    t = _Tuning()
    _check(_core().wdn_tool_parse_tuning(data, len(data), ctypes.byref(t)))
    out = {}
    for k, name in enumerate(("luma", "cb", "cr")):
        if t.keep[k]:
            out[name] = Thresholds([0] * 4, [0] * 4, clean=True)
            continue
        band = list(t.bandValues[k]) if t.band[k] else None
        diagonal = list(t.diagonalValues[k]) if t.diagonal[k] else None
        if band and diagonal:
            out[name] = Thresholds(band, diagonal)
        elif band or diagonal:
            out[name] = (band, diagonal)
    return out
