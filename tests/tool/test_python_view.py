"""The Python view against the wdn command: the same frames and settings give the same bytes, what
either refuses is refused with its reason, and the module works from any folder and installed.

Run by ctest with WDN_TOOL (the wdn binary), WDN_LIBRARY and WDN_TOOL_LIBRARY (the two shared
libraries) and WDN_BUILD_DIR (the build tree, for the install case) set."""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE = os.path.join(HERE, "..", "..", "python", "wdn.py")
sys.path.insert(0, os.path.dirname(MODULE))
import wdn  # noqa: E402

TOOL = os.environ["WDN_TOOL"]
LIBRARY = os.environ["WDN_LIBRARY"]
TOOL_LIBRARY = os.environ["WDN_TOOL_LIBRARY"]

# Chroma shape of each planar raw layout for a w x h frame.
LAYOUTS = {"i420": lambda h, w: (h // 2, w // 2), "yuv422p": lambda h, w: (h, w // 2),
           "yuv440p": lambda h, w: (h // 2, w)}


def spread(n):
    """Noise spread as demosaicing spreads it: through the kernel that interpolates a missing green
    sample, [0 1 0; 1 4 1; 0 1 0] / 8, wrapping at the edges, and back to its level."""
    m = (4 * n + np.roll(n, 1, 0) + np.roll(n, -1, 0) + np.roll(n, 1, 1) + np.roll(n, -1, 1)) / 8
    return m * (n.std() / m.std())


def scene(h, w, sigma, seed, layout="i420", demosaiced=False):
    """A picture-like frame with Gaussian noise (spread as demosaicing spreads it, if asked; a
    fraction between 0 and 1 mixes that share of spread noise into white noise of the same level),
    chroma in the layout's shape."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:h, 0:w]
    y = 90 + 50 * np.sin(xx / 9.0) * np.cos(yy / 13.0) + 40 * (xx > w // 2)
    ch, cw = LAYOUTS[layout](h, w)
    cy, cx = np.mgrid[0:ch, 0:cw]
    cr = 128 + 30 * np.sin(cx / 7.0 + cy / 11.0)
    cb = 120 + np.where(cx * 2 > cw, 25, -15)

    def noisy(p):
        n = rng.normal(0, sigma, p.shape)
        if demosaiced is True or demosaiced == 1:
            n = spread(n)
        elif demosaiced:
            m = (1 - demosaiced) * n + demosaiced * spread(n)
            n = m * (n.std() / m.std())
        return np.clip(np.floor(p + n + 0.5), 0, 255).astype(np.uint8)

    return noisy(y), noisy(cb), noisy(cr)


def write_tuning(path, sets):
    with open(path, "w") as f:
        for key, t in sets:
            f.write("%s.band %s\n%s.diagonal %s\n" % (key, " ".join(map(str, t.band)), key,
                                                      " ".join(map(str, t.diagonal))))


class ViewAgainstTool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        wdn.load(LIBRARY, TOOL_LIBRARY)

    def tearDown(self):
        self.dir.cleanup()

    def path(self, name):
        return os.path.join(self.dir.name, name)

    def run_tool(self, planes, *args, layout="i420"):
        y, cb, cr = planes
        h, w = y.shape
        src, dst = self.path("in." + layout), self.path("out." + layout)
        with open(src, "wb") as f:
            f.write(y.tobytes() + cb.tobytes() + cr.tobytes())
        r = subprocess.run([TOOL, "-y", "-i", src, "-o", dst, "-s", "%dx%d" % (w, h)] + list(args),
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        data = np.fromfile(dst, dtype=np.uint8)
        n, c = w * h, cb.size
        return (data[:n].reshape(y.shape), data[n:n + c].reshape(cb.shape), data[n + c:].reshape(cr.shape)), r.stdout

    def assert_same(self, got, expected, what):
        for name, e, g in zip(("Y", "Cb", "Cr"), expected, got):
            np.testing.assert_array_equal(g, e, err_msg="%s: %s" % (what, name))

    def test_the_view_gives_the_tools_bytes(self):
        luma = wdn.Thresholds([6, 4, 2.5, 1], [9, 3, 2, 1])
        cb, cr = wdn.Thresholds([5, 4, 3, 2], [6, 4, 3, 2]), wdn.Thresholds([7, 5, 3, 1], [8, 5, 3, 1])
        tuning = self.path("t.txt")
        write_tuning(tuning, (("luma", luma), ("cb", cb), ("cr", cr)))
        luma_only = self.path("luma.txt")
        write_tuning(luma_only, (("luma", luma),))
        # (rows, columns, sigma, layout, tool arguments, view arguments): one segment; three
        # segments of 512 rows; noise strong enough to reach the threshold limit; every
        # subsampling; the presets, passes, given levels, complexities, strengths, plane choices
        # and explicit thresholds.
        cases = (
            (96, 160, 6.0, "i420", [], {}),
            (1100, 72, 12.0, "i420", [], {}),
            (64, 96, 90.0, "i420", [], {}),
            (96, 160, 8.0, "yuv422p", [], {}),
            (96, 160, 8.0, "yuv440p", [], {}),
            (192, 320, 5.0, "demosaiced", [], {}),  # spread noise: the rules at a raised level
            (96, 160, 10.0, "i420", ["--passes", "2"], {"passes": 2}),
            (1100, 72, 12.0, "i420", ["--passes", "4"], {"passes": 4}),
            (64, 96, 20.0, "yuv422p", ["--quality", "best"], {"quality": "best"}),
            (64, 96, 20.0, "i420", ["--quality", "balanced"], {"quality": "balanced"}),
            (96, 160, 6.0, "i420", ["--noise-level", "9"], {"noise_level": 9}),
            (96, 160, 6.0, "i420", ["--noise-level", "3,8"], {"noise_level": (3, 8)}),
            (96, 160, 6.0, "i420", ["--noise-level", "0,5"], {"noise_level": (0, 5)}),
            (96, 160, 9.0, "i420", ["--complexity", "half"], {"complexity": "half"}),
            (96, 160, 9.0, "i420", ["--chroma-complexity", "half"], {"complexity": (1, 0)}),
            (96, 160, 9.0, "i420", ["--strength", "strong"], {"strength": 1.6}),
            (96, 160, 9.0, "i420", ["--luma"], {"planes": "luma"}),
            (96, 160, 9.0, "i420", ["--chroma", "--passes", "3"], {"planes": "chroma", "passes": 3}),
            (96, 160, 9.0, "i420", ["--tuning", tuning, "--segment-height", "32", "--overlap", "16"],
             {"luma": luma, "chroma": (cb, cr), "segment_height": 32, "overlap": 16}),
            (96, 160, 9.0, "i420", ["--tuning", luma_only, "--passes", "2"], {"luma": luma, "passes": 2}),
        )
        for h, w, sigma, layout, args, kw in cases:
            demosaiced = layout == "demosaiced"
            layout = "i420" if demosaiced else layout
            planes = scene(h, w, sigma, h + w + int(sigma), layout, demosaiced)
            expected, _ = self.run_tool(planes, *args, layout=layout)
            got = wdn.denoise(*planes, **kw)
            self.assert_same(got, expected, "%s %s at %dx%d" % (layout, args, w, h))
            self.assertFalse(all(np.array_equal(g, p) for g, p in zip(got, planes)), (args, "nothing denoised"))
            mine = tuple(p.copy() for p in planes)
            back = wdn.denoise(*mine, inplace=True, **kw)
            self.assertTrue(all(a is b for a, b in zip(back, mine)), "inplace returns the arrays given")
            self.assert_same(mine, expected, "inplace, %s %s" % (layout, args))

    def test_the_default_call_reads_the_given_planes_and_returns_new_ones(self):
        y, cb, cr = scene(96, 160, 9.0, 5)
        want = wdn.denoise(y.copy(), cb.copy(), cr.copy(), inplace=True)
        wide = np.zeros((96, 170), np.uint8)
        wide[:, 5:165] = y

        def frozen(p):
            p = p.copy()
            p.flags.writeable = False
            return p

        # Planes that are the caller's contiguous uint8 arrays (also read-only ones), a strided
        # view into a larger array, and wider integers that must be converted once.
        cases = (("contiguous", (y, cb, cr)), ("read-only", tuple(frozen(p) for p in (y, cb, cr))),
                 ("strided", (wide[:, 5:165], cb, cr)), ("int16", tuple(p.astype(np.int16) for p in (y, cb, cr))))
        for what, given in cases:
            before = tuple(np.array(p) for p in given)
            for keep in (False, True):
                got = wdn.denoise(*given, keep_memory=keep)
                self.assert_same(got, want, "%s, keep_memory=%s" % (what, keep))
                self.assert_same(given, before, "%s: the given planes are left as they were" % what)
                for g, p in zip(got, given):
                    self.assertEqual((g.dtype, g.flags.c_contiguous, g.flags.writeable), (np.uint8, True, True), what)
                    self.assertFalse(np.may_share_memory(g, p), "%s: a result plane is the given one" % what)
        np.testing.assert_array_equal(wide[:, :5], 0, "the strided view's neighbours are untouched")

    def test_thresholds_and_estimate_are_what_the_tool_prints(self):
        for sigma, seed, args, kw, demosaiced in ((2.0, 1, [], {}, False),
                                                  (7.0, 2, ["--passes", "4"], {"passes": 4}, False),
                                                  (20.0, 3, ["--complexity", "half"], {"complexity": 0}, False),
                                                  (4.0, 7, [], {}, True), (12.0, 8, [], {}, True)):
            planes = scene(192 if demosaiced else 96, 320 if demosaiced else 160, sigma, seed, demosaiced=demosaiced)
            _, out = self.run_tool(planes, "-v", *args)
            printed = {k: [float(v) for v in vals.split()] for k, vals in
                       re.findall(r" (Y|Cb|Cr): sigma [0-9.]+(?:, rules at [0-9.]+)?, band ([0-9. ]+), diagonal", out)}
            sigmas = dict(re.findall(r" (Y|Cb|Cr): sigma ([0-9.]+)", out))
            for name, plane, t in zip(("Y", "Cb", "Cr"), planes, wdn.auto_thresholds(*planes, **kw)):
                if name != "Y":  # luma's reading is held within a limit the chroma planes set
                    self.assertAlmostEqual(wdn.noise_sigma(plane, luma=False), float(sigmas[name]), places=3,
                                           msg=(sigma, name))
                self.assertAlmostEqual(t.rms, float(sigmas[name]), places=3)
                if name in printed:
                    np.testing.assert_allclose(t.band, printed[name][:4], atol=6e-4, err_msg=(args, name))
            for name, rms in zip(("Y", "Cb", "Cr"), wdn.frame_noise(*planes)):
                self.assertAlmostEqual(rms, float(sigmas[name]), places=3, msg=(sigma, name))

    def test_the_calibration_model_scales_for_passes_as_the_tool_does(self):
        # calibrate.py fits and reports through the model's factors; the tool applies its own.
        # Frames whose rules run below the first level of the pass grid, between its levels and
        # above the last; the camera-like ones spread the noise (wholly or in part), so that planes
        # read spreads below, inside and above the span over which the camera-noise factors blend in.
        sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
        import calibration_model as model
        table = model._table()
        grid = table["kPassSigmaGrid"]
        ran_at, blend, camera_moved = set(), set(), False
        for sigma, demosaiced in ((2.5, False), (3.0, True), (4.5, False), (7.0, True), (14.0, False), (30.0, False),
                                  (3.0, 0.3), (2.5, 0.5)):
            planes = scene(192, 320, sigma, 11, demosaiced=demosaiced)
            one = wdn.auto_thresholds(*planes)
            for n in (2, 4, 8):
                for k, (t1, tn) in enumerate(zip(one, wdn.auto_thresholds(*planes, passes=n))):
                    what = "sigma %g, spread noise %g, %d passes, plane %d (spread %.3f)" % (
                        sigma, demosaiced, n, k, t1.spread)
                    self.assertEqual(tn.sigma, t1.sigma, what)
                    self.assertEqual(tn.spread, t1.spread, what)
                    f = model.pass_scales(n, t1.sigma, k == 0, spread=t1.spread)
                    np.testing.assert_allclose(tn.band + tn.diagonal,
                                               np.multiply(t1.band + t1.diagonal, f), rtol=1e-9, atol=1e-12,
                                               err_msg=what)
                    ran_at.add(int(np.searchsorted(grid, t1.sigma)))
                    w = model.camera_pass_weight(t1.spread)
                    blend.add("below" if w == 0 else "above" if w == 1 else "inside")
                    camera_moved |= w > 0 and not np.allclose(f, model.pass_scales(n, t1.sigma, k == 0))
        self.assertEqual(ran_at, set(range(len(grid) + 1)), "frames below, between and above the grid's levels")
        self.assertEqual(blend, {"below", "inside", "above"}, "spreads below, inside and above the blend")
        self.assertTrue(camera_moved, "no plane took camera-noise factors unlike the white-noise ones")

    def test_refusals_say_why(self):
        y, cb, cr = scene(96, 160, 5.0, 7)
        cases = (
            ({"passes": 2.5}, "passes 2.5 is not a whole number"),
            ({"passes": 0}, "passes 0 out of range 1..8"),
            ({"passes": 9}, "out of range"),
            ({"quality": "fast"}, "quality 'fast' is not one of balanced, best"),
            ({"passes": 2, "quality": "best"}, "not both"),
            ({"complexity": "quarter"}, "complexity 'quarter' is not full \\(1\\) or half \\(0\\)"),
            ({"complexity": 2}, "complexity 2 is not full"),
            ({"luma": [1, 2, 3]}, "luma thresholds: 3 values; give a Thresholds, 8 numbers"),
            ({"luma": wdn.Thresholds([300, 0, 0, 0], [0] * 4)}, "luma threshold 300.0 out of range 0..272.999999"),
            ({"chroma": wdn.Thresholds([1, 1, 1, -1], [0] * 4)}, "cb threshold -1.0 out of range"),
            ({"noise_level": -1}, "noise level -1 is not 0..100"),
            ({"noise_level": (1, 2, 3)}, "one level or a pair"),
            ({"strength": 11}, "strength 11 is not a factor 0..10"),
            ({"segment_height": 4, "overlap": 4}, "segment height 4 gives 24 segments for 96 rows; "
                                                  "the library takes at most 10"),
            ({"segment_height": 32, "overlap": 48}, "overlap 48 is larger than the segment height 32"),
            ({"overlap": 3}, "overlap 3 is odd"),
            ({"planes": "both"}, "planes 'both' is not all, luma or chroma"),
            ({"chroma": (wdn.Thresholds([1] * 4, [1] * 4),) * 3}, "a pair \\(cb, cr\\)"),
        )
        for kw, message in cases:
            with self.assertRaisesRegex(wdn.WdnError, message, msg=kw):
                wdn.denoise(y, cb, cr, **kw)
        frames = (((y, cb[:, :10], cr[:, :10]), wdn.WdnError, "fits no subsampling"),
                  ((y[:16, :16], cb[:8, :8], cr[:8, :8]), wdn.WdnError, "16x16 is too small: every plane needs"),
                  ((y[:, :-1], cb, cr), wdn.WdnError, "fits no subsampling"),
                  # Samples that are not 8-bit values are refused, not cast: a picture scaled to
                  # 0..1 would turn black and 300 would wrap to 44.
                  ((y / 255.0, cb, cr), TypeError, "y: float64 samples"),
                  ((y, cb.astype(np.int32) + 200, cr), ValueError, "cb: values .* outside 0..255"),
                  ((y, cb, np.stack([cr] * 3, axis=-1)), ValueError, "cr: a 3-D array"))
        for planes, error, message in frames:
            with self.assertRaisesRegex(error, message):
                wdn.denoise(*planes)
        with self.assertRaisesRegex(TypeError, "float64"):
            wdn.noise_sigma(y / 255.0)
        with self.assertRaisesRegex(wdn.WdnError, "inplace: y must be a writeable, C-contiguous"):
            wdn.denoise(np.asfortranarray(y), cb, cr, inplace=True)
        kept = y.copy()
        with self.assertRaisesRegex(wdn.WdnError, "segments"):
            wdn.denoise(kept, cb.copy(), cr.copy(), segment_height=4, overlap=4, inplace=True)
        np.testing.assert_array_equal(kept, y, "a refused frame is left as it was")
        with self.assertRaisesRegex(wdn.WdnError, "line 2: unknown key 'luma.bands'"):
            wdn.parse_tuning("luma.band 1 2 3 4\nluma.bands 1 2 3 4\n")
        widened = tuple(p.astype(np.int64) for p in (y, cb, cr))
        self.assert_same(wdn.denoise(*widened), wdn.denoise(y, cb, cr), "integer planes within 0..255")

    def test_layouts_and_tuning_text_are_the_tools(self):
        planes = scene(64, 96, 5.0, 12)
        raw = b"".join(p.tobytes() for p in planes)
        self.assertEqual(wdn.pack_raw(*wdn.unpack_raw(raw, 96, 64, "i420"), "i420"), raw)
        nv21 = wdn.pack_raw(*planes, "nv21")
        self.assertEqual(nv21[:96 * 64], planes[0].tobytes())
        self.assertEqual(nv21[96 * 64:96 * 64 + 2], bytes([planes[2][0, 0], planes[1][0, 0]]), "Cr first")
        for got, want in zip(wdn.unpack_raw(nv21, 96, 64, "nv21"), planes):
            np.testing.assert_array_equal(got, want)
        with self.assertRaisesRegex(wdn.WdnError, "unknown raw layout 'nv99'"):
            wdn.unpack_raw(raw, 96, 64, "nv99")
        with self.assertRaisesRegex(wdn.WdnError, "9215 bytes is not one 96x64 i420 frame"):
            wdn.unpack_raw(raw[:-1], 96, 64, "i420")
        self.assertEqual(wdn.layouts()["yuv422p"][0], 2)
        r = subprocess.run([TOOL, "--version"], capture_output=True, text=True)
        self.assertEqual(r.stdout.strip(), "wdn " + wdn.version())
        self.assertEqual(wdn.shifts_for_passes(4), [(0, 0), (1, 3), (2, 1), (3, 2)])
        self.assertEqual(wdn.segment_height_for(6000), 608)

    def run_elsewhere(self, module_dir, env=None):
        """Imports the module from module_dir in a fresh interpreter started in another folder and
        denoises a frame; returns the process."""
        code = ("import sys, numpy as np; sys.path.insert(0, %r); import wdn; "
                "y = np.full((64, 96), 100, np.uint8); y[::2, ::3] = 130; c = np.full((32, 48), 128, np.uint8); "
                "out = wdn.denoise(y, c, c, luma=[3] * 8); sys.stdout.write(out[0].tobytes().hex())" % module_dir)
        clean = {k: v for k, v in os.environ.items() if not k.startswith("WDN_")}
        clean.update(env or {})
        return subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, cwd=self.dir.name,
                              env=clean)

    def test_usable_from_any_folder_and_installed(self):
        expected = self.run_elsewhere(os.path.dirname(MODULE))  # the source tree: found in build/
        self.assertEqual(expected.returncode, 0, expected.stderr)
        alone = self.path("alone")
        os.mkdir(alone)
        shutil.copy(MODULE, alone)
        r = self.run_elsewhere(alone)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("cannot load liborvix_wavelet_lib.so (set WDN_LIBRARY", r.stderr)
        r = self.run_elsewhere(alone, {"WDN_LIBRARY": LIBRARY, "WDN_TOOL_LIBRARY": TOOL_LIBRARY})
        self.assertEqual((r.returncode, r.stdout), (0, expected.stdout), r.stderr)

        prefix = self.path("prefix")
        inst = subprocess.run(["cmake", "--install", os.environ["WDN_BUILD_DIR"], "--prefix", prefix],
                              capture_output=True, text=True)
        self.assertEqual(inst.returncode, 0, inst.stderr)
        found = [os.path.dirname(os.path.join(d, "wdn.py")) for d, _, files in os.walk(prefix) if "wdn.py" in files]
        self.assertEqual(len(found), 1, found)
        r = self.run_elsewhere(found[0])
        self.assertEqual((r.returncode, r.stdout), (0, expected.stdout), r.stderr)
        installed_tool = os.path.join(prefix, "bin", "wdn")
        r = subprocess.run([installed_tool, "--version"], capture_output=True, text=True)
        self.assertEqual((r.returncode, r.stdout.strip()), (0, "wdn " + wdn.version()), r.stderr)


if __name__ == "__main__":
    unittest.main()
