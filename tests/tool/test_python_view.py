"""The Python view against the wdn command on the same frames.

Run by ctest with WDN_TOOL (the wdn binary) and WDN_LIBRARY (the shared library) set."""

import os
import re
import subprocess
import sys
import tempfile
import unittest

import numpy as np

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "python"))
import wdn  # noqa: E402

TOOL = os.environ["WDN_TOOL"]


def scene(h, w, sigma, seed):
    """A picture-like 4:2:0 frame with Gaussian noise."""
    rng = np.random.default_rng(seed)
    yy, xx = np.mgrid[0:h, 0:w]
    y = 90 + 50 * np.sin(xx / 9.0) * np.cos(yy / 13.0) + 40 * (xx > w // 2)
    cy, cx = np.mgrid[0:h // 2, 0:w // 2]
    cr = 128 + 30 * np.sin(cx / 7.0 + cy / 11.0)
    cb = 120 + np.where(cx * 2 > w // 2, 25, -15)

    def noisy(p):
        return np.clip(np.floor(p + rng.normal(0, sigma, p.shape) + 0.5), 0, 255).astype(np.uint8)

    return noisy(y), noisy(cb), noisy(cr)


class ViewAgainstTool(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        wdn.load(os.environ["WDN_LIBRARY"])

    def tearDown(self):
        self.dir.cleanup()

    def run_tool(self, planes, *args):
        y, cb, cr = planes
        h, w = y.shape
        src, dst = os.path.join(self.dir.name, "in.i420"), os.path.join(self.dir.name, "out.i420")
        with open(src, "wb") as f:
            f.write(y.tobytes() + cb.tobytes() + cr.tobytes())
        r = subprocess.run([TOOL, "-y", "-i", src, "-o", dst, "-s", "%dx%d" % (w, h)] + list(args),
                           capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        data = np.fromfile(dst, dtype=np.uint8)
        n, c = w * h, (w // 2) * (h // 2)
        return (data[:n].reshape(h, w), data[n:n + c].reshape(h // 2, w // 2),
                data[n + c:].reshape(h // 2, w // 2)), r.stdout

    def test_noise_estimate_matches_the_tool(self):
        for sigma, seed in ((2.0, 1), (7.0, 2), (20.0, 3)):
            planes = scene(96, 160, sigma, seed)
            _, out = self.run_tool(planes, "-v")
            printed = dict(re.findall(r" (Y|Cb|Cr): sigma ([0-9.]+)", out))
            for name, plane in zip(("Y", "Cb", "Cr"), planes):
                self.assertAlmostEqual(wdn.noise_sigma(plane), float(printed[name]), places=3, msg=(sigma, name))

    def test_automatic_denoise_matches_the_tool_byte_for_byte(self):
        # One segment; three segments of 512 rows; noise strong enough to reach the threshold limit.
        for h, w, sigma, seed in ((96, 160, 6.0, 4), (1100, 72, 12.0, 5), (64, 96, 90.0, 6)):
            planes = scene(h, w, sigma, seed)
            expected, _ = self.run_tool(planes)
            got = wdn.denoise(*planes)
            for name, e, g in zip(("Y", "Cb", "Cr"), expected, got):
                np.testing.assert_array_equal(g, e, err_msg="%s at %dx%d" % (name, w, h))
            self.assertFalse(np.array_equal(got[0], planes[0]), "the frame was denoised")

    def test_given_noise_level_matches_the_tool_byte_for_byte(self):
        planes = scene(96, 160, 6.0, 11)
        for level, kw in (("9", 9), ("3,8", (3, 8)), ("0,5", (0, 5))):
            expected, _ = self.run_tool(planes, "--noise-level", level)
            got = wdn.denoise(*planes, noise_level=kw)
            for name, e, g in zip(("Y", "Cb", "Cr"), expected, got):
                np.testing.assert_array_equal(g, e, err_msg="%s at --noise-level %s" % (name, level))
        np.testing.assert_array_equal(wdn.denoise(*planes, noise_level=(0, 5))[0], planes[0], "luma below its floor")
        with self.assertRaises(ValueError):
            wdn.denoise(*planes, noise_level=-1)

    def test_explicit_thresholds_match_a_tuning_file(self):
        planes = scene(96, 160, 9.0, 6)
        luma = wdn.Thresholds([6, 4, 2.5, 1], [9, 3, 2, 1])
        cb, cr = wdn.Thresholds([5, 4, 3, 2], [6, 4, 3, 2]), wdn.Thresholds([7, 5, 3, 1], [8, 5, 3, 1])
        tuning = os.path.join(self.dir.name, "t.txt")
        with open(tuning, "w") as f:
            for key, t in (("luma", luma), ("cb", cb), ("cr", cr)):
                f.write("%s.band %s\n%s.diagonal %s\n" % (key, " ".join(map(str, t.band)), key,
                                                          " ".join(map(str, t.diagonal))))
        expected, _ = self.run_tool(planes, "--tuning", tuning, "--segment-height", "32", "--overlap", "16")
        got = wdn.denoise(*planes, luma=luma, chroma=(cb, cr), segment_height=32, overlap=16)
        for e, g in zip(expected, got):
            np.testing.assert_array_equal(g, e)

    def test_shifted_passes_match_the_tool_byte_for_byte(self):
        # 4:2:0 as i420; three segments of the shifted copies; the presets by name.
        for h, w, sigma, seed, args, kw in ((96, 160, 10.0, 8, ["--passes", "2"], {"passes": 2}),
                                             (1100, 72, 12.0, 9, ["--passes", "4"], {"passes": 4}),
                                             (64, 96, 20.0, 10, ["--quality", "best"], {"quality": "best"}),
                                             (64, 96, 20.0, 10, ["--quality", "balanced"], {"quality": "balanced"})):
            planes = scene(h, w, sigma, seed)
            expected, out = self.run_tool(planes, *args)
            got = wdn.denoise(*planes, **kw)
            for name, e, g in zip(("Y", "Cb", "Cr"), expected, got):
                np.testing.assert_array_equal(g, e, err_msg="%s %s at %dx%d" % (name, args, w, h))
        one, _ = self.run_tool(planes)
        for e, g in zip(one, wdn.denoise(*planes, passes=1)):
            np.testing.assert_array_equal(g, e, err_msg="one pass is the plain call")
        self.assertEqual(wdn.shifts_for_passes(4), [(0, 0), (1, 3), (2, 1), (3, 2)])
        self.assertEqual(wdn.QUALITY, {"balanced": 1, "best": wdn.BEST_PASSES})

    def test_passes_and_presets_are_documented_and_checked(self):
        doc = wdn.denoise.__doc__
        for word in ("quality", "balanced", "best", "passes", "shifts_for_passes"):
            self.assertIn(word, doc)
        r = subprocess.run([TOOL, "--help"], capture_output=True, text=True)
        for word in ("--passes N", "--quality Q", "best: %d shifted passes" % wdn.BEST_PASSES):
            self.assertIn(word, r.stdout)
        y, cb, cr = scene(64, 96, 5.0, 11)
        for kw, message in (({"passes": 0}, "out of range"), ({"passes": 9}, "out of range"),
                            ({"quality": "fast"}, "not one of"), ({"passes": 2, "quality": "best"}, "not both")):
            with self.assertRaisesRegex(ValueError, message):
                wdn.denoise(y, cb, cr, **kw)

    def test_bad_frames_are_refused_clearly(self):
        y, cb, cr = scene(96, 160, 5.0, 7)
        with self.assertRaisesRegex(ValueError, "fits no subsampling"):
            wdn.denoise(y, cb[:, :10], cr[:, :10])
        with self.assertRaisesRegex(ValueError, "out of range"):
            wdn.denoise(y, cb, cr, luma=wdn.Thresholds([300, 0, 0, 0], [0] * 4), chroma=wdn.Thresholds([1] * 4, [1] * 4))
        with self.assertRaisesRegex(wdn.WdnError, "refused"):
            wdn.denoise(y, cb, cr, segment_height=4, overlap=4)  # 24 segments
        # Samples that are not 8-bit values are refused, not cast: a picture scaled to 0..1 would
        # turn black and 300 would wrap to 44.
        for planes, error, message in (((y / 255.0, cb, cr), TypeError, "y: float64 samples"),
                                       ((y, cb.astype(np.int32) + 200, cr), ValueError, "cb: values .* outside 0..255"),
                                       ((y, cb, np.stack([cr] * 3, axis=-1)), ValueError, "cr: a 3-D array")):
            with self.assertRaisesRegex(error, message):
                wdn.denoise(*planes)
        with self.assertRaisesRegex(TypeError, "float64"):
            wdn.noise_sigma(y / 255.0)
        widened = tuple(p.astype(np.int64) for p in (y, cb, cr))
        for a, b in zip(wdn.denoise(*widened), wdn.denoise(y, cb, cr)):
            np.testing.assert_array_equal(a, b, "integer planes within 0..255 are taken as they are")


if __name__ == "__main__":
    unittest.main()
