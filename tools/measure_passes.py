#!/usr/bin/python3
"""Measures shift-averaged denoising (wdn --passes N) and writes tools/PASSES.md.

  tools/measure_passes.py LIBRARY WDN_BINARY [--write] [--psnr-only]

PSNR per plane for 1, 2, 3, 4 and 8 passes on photographs that Debian's python3-skimage ships and
the bundled sample, with Gaussian noise of sigma 5, 10 and 20 added to every plane, each denoised
with the automatic strength (and its factors for N passes) through the Python view, which gives the tool's
bytes. Time per 12 MP frame: the wdn binary's --bench on a 4000x3000 4:2:0 frame (a photograph
scaled up, with noise of sigma 10), median of its runs, lowest of three rounds. --psnr-only
measures the PSNR tables alone and keeps the time section of the existing PASSES.md as it is.
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "python"))
import calibrate as cal  # noqa: E402
import wdn  # noqa: E402

PHOTOS = ["astronaut.png", "chelsea.png", "rocket.jpg", "motorcycle_left.png", "motorcycle_right.png", cal.REPORT]
SIGMAS = [5, 10, 20]
PASSES = [1, 2, 3, 4, 8]


def psnr_table(log):
    rows = {}
    for sigma in SIGMAS:
        rng = np.random.default_rng(100 + sigma)
        for name in PHOTOS:
            clean = cal.to_yuv420(cal.read_picture(cal.picture_path(name)))
            noisy = tuple(cal.add_noise(p, sigma, rng) for p in clean)
            for n in PASSES:
                out = wdn.denoise(*noisy, passes=n)
                rows[(sigma, os.path.basename(name), n)] = [cal.psnr(c, o) for c, o in zip(clean, out)]
            log("sigma %d %s: %s" % (sigma, os.path.basename(name), " | ".join(
                "%d: %s" % (n, " ".join("%.2f" % v for v in rows[(sigma, os.path.basename(name), n)])) for n in PASSES)))
    return rows


def timing(tool, log, runs=9, rounds=3):
    from skimage.transform import resize
    rgb = cal.read_picture(cal.picture_path("motorcycle_left.png"))
    big = resize(rgb, (3000, 4000, 3), order=1, preserve_range=True)
    y, cb, cr = cal.to_yuv420(big)
    rng = np.random.default_rng(3)
    y, cb, cr = (cal.add_noise(p, 10, rng) for p in (y, cb, cr))
    times = {}
    with tempfile.TemporaryDirectory() as d:
        path = os.path.join(d, "frame.i420")
        with open(path, "wb") as f:
            f.write(y.tobytes() + cb.tobytes() + cr.tobytes())
        # The counts take turns over several rounds and each keeps its lowest median, so that a
        # burst of load from others on the machine does not land on one count alone.
        for _ in range(rounds):
            for n in PASSES:
                r = subprocess.run([tool, "-i", path, "-f", "i420", "-s", "4000x3000", "--bench", str(runs),
                                    "--passes", str(n)], capture_output=True, text=True, check=True)
                m = re.search(r"median ([0-9.]+) ms.*plain copy of its \d+ bytes ([0-9.]+) ms", r.stdout)
                t = (float(m.group(1)), float(m.group(2)))
                if n not in times or t[0] < times[n][0]:
                    times[n] = t
        for n in PASSES:
            log("passes %d: %.1f ms per frame, %.1f ms per pass (copy of the frame %.2f ms)" % (
                n, times[n][0], times[n][0] / n, times[n][1]))
    return times


def kept_times(path):
    """The time section of an existing PASSES.md, verbatim, and its times per count (ms per frame)."""
    with open(path) as f:
        text = f.read()
    start = text.index("## Time per 12 MP frame")
    end = text.index("## Choice of", start)
    section = text[start:end]
    times = {int(m.group(1)): (float(m.group(2)), None)
             for m in re.finditer(r"^\| (\d+) \| ([0-9.]+) \| [0-9.]+ \| [0-9.]+ \|$", section, re.M)}
    return section, times


def write(rows, times, path, time_section=None):
    names = [os.path.basename(n) for n in PHOTOS]
    out = ["# Shifted passes: measurement", "",
           "Written by `tools/measure_passes.py` (rerun it after changing the pipeline or the automatic",
           "strength). Photographs: %s (the first four are also the calibration pictures of" % ", ".join(names),
           "`tools/calibrate.py`; motorcycle_right.png and the bundled sample coffee.png are not), converted",
           "as wdn converts them, Gaussian noise added to every plane, denoised with the automatic strength",
           "and its factors for N passes (`kPassScaleLuma`, `kPassScaleChroma`). PSNR in dB, mean over the",
           "photographs; gain over one pass in brackets.", ""]
    for sigma in SIGMAS:
        out += ["## sigma %d" % sigma, "", "| passes | Y | Cb | Cr |", "|---|---|---|---|"]
        base = np.mean([rows[(sigma, nm, 1)] for nm in names], axis=0)
        for n in PASSES:
            m = np.mean([rows[(sigma, nm, n)] for nm in names], axis=0)
            cells = ["%.2f" % m[p] + ("" if n == 1 else " (%+.2f)" % (m[p] - base[p])) for p in range(3)]
            out.append("| %d | %s |" % (n, " | ".join(cells)))
        out.append("")
    out += ["## Per photograph, sigma 10 (Y / Cb / Cr)", "", "| photograph | " + " | ".join(
        "%d pass%s" % (n, "" if n == 1 else "es") for n in PASSES) + " |", "|---" * (len(PASSES) + 1) + "|"]
    for nm in names:
        out.append("| %s | %s |" % (nm, " | ".join("%.2f / %.2f / %.2f" % tuple(rows[(10, nm, n)]) for n in PASSES)))
    if time_section is not None:
        out += [""] + time_section.rstrip("\n").split("\n") + [""]
    else:
        out += ["", "## Time per 12 MP frame", "",
                "4000x3000 4:2:0 frame, `wdn --bench 9 --passes N` (median; the lowest of three rounds in which the",
                "counts take turns), host build of this machine (x86-64, vector kernels through SIMDe, shared and",
                "noisy: compare the ratios, not the figures).", "",
                "| passes | ms per frame | ms per pass | x one pass |", "|---|---|---|---|"]
        for n in PASSES:
            out.append("| %d | %.1f | %.1f | %.2f |" % (n, times[n][0], times[n][0] / n, times[n][0] / times[1][0]))
        out += ["", "A plain copy of the frame's 18,000,000 bytes took %.2f ms in the same runs. While the library" % times[1][1],
                "denoises one shifted copy, helper threads add the previous pass's result to the sums and shift",
                "the next pass into a second copy, so a pass costs about one library call on the slightly larger",
                "copy; only the first shift and the last sum and rounding, split over threads too, come on top.",
                "Here a shifted pass took %.2f to %.2f times the single call." % (
                    min(times[n][0] / n / times[1][0] for n in PASSES if n > 1),
                    max(times[n][0] / n / times[1][0] for n in PASSES if n > 1)), ""]
    g = {n: np.mean([rows[(10, nm, n)] for nm in names], axis=0) - np.mean([rows[(10, nm, 1)] for nm in names], axis=0)
         for n in PASSES}
    out += ["## Choice of `--quality best`", "",
            "`best` = %d passes (`kBestPasses` in `tools/passes.h`). At sigma 10 they gain %+.2f dB luma and" % (
                4, g[4][0]),
            "%+.2f / %+.2f dB chroma over one pass; 8 passes add only %+.2f dB luma more for %.1f times the time" % (
                g[4][1], g[4][2], g[8][0] - g[4][0], times[8][0] / times[4][0]),
            "of 4, and 3 passes leave %.2f dB luma of the 4-pass gain behind. The four shifts put one pass in" % (
                g[4][0] - g[3][0]),
            "each phase of the Haar level and of the first 5/3 level on each axis, which is where the grid",
            "artefacts come from; shifts of 4 or more repeat phases of the first levels.", ""]
    with open(path, "w") as f:
        f.write("\n".join(out))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("library")
    ap.add_argument("tool")
    ap.add_argument("--write", action="store_true", help="write tools/PASSES.md")
    ap.add_argument("--psnr-only", action="store_true", help="measure no times; keep the time section of PASSES.md")
    args = ap.parse_args()
    log = lambda s: print(s, flush=True)  # noqa: E731
    wdn.load(args.library)
    path = os.path.join(HERE, "PASSES.md")
    rows = psnr_table(log)
    section = None
    if args.psnr_only:
        section, times = kept_times(path)
    else:
        times = timing(args.tool, log)
    if args.write:
        write(rows, times, path, section)


if __name__ == "__main__":
    main()
