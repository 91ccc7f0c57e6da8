#!/usr/bin/python3
"""Measures shift-averaged denoising (wdn --passes N) and writes tools/PASSES.md.

  tools/measure_passes.py LIBRARY WDN_BINARY [--write] [--time-only | --psnr-only]

PSNR per plane for 1, 2, 3, 4 and 8 passes on photographs that Debian's python3-skimage ships and
the bundled sample, with Gaussian noise of sigma 5, 10 and 20 added to every plane, each denoised
with the automatic strength (and its factors for N passes) through the Python view, which gives the tool's
bytes. Time per 12 MP frame: the wdn binary's --bench on a 4000x3000 4:2:0 frame (a photograph
scaled up, with noise of sigma 10) in the nv21 and i420 layouts, runs of one pass and of N passes
taking turns (see timing()); WDN_TIME_CPUS=10-14 pins every run to those cores. --time-only
measures the time alone and replaces only the time section of PASSES.md; --psnr-only measures the
PSNR tables alone and keeps the time section (and the time figure of the choice of best) as it is.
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


LAYOUTS = ["nv21", "i420"]  # the camera's interleaved chroma, and planar chroma


def timing(tool, log, runs=15, pairs=9):
    """Time per frame of each pass count against one pass, for each layout: runs of --passes 1 and
    --passes N take turns (pairs of runs, each the median of its --bench runs, pinned to the cores
    of the CPU list WDN_TIME_CPUS if set), and each count keeps the medians of its own pairs, so
    that load from others on the machine falls on both sides of a ratio alike."""
    from skimage.transform import resize
    rgb = cal.read_picture(cal.picture_path("motorcycle_left.png"))
    big = resize(rgb, (3000, 4000, 3), order=1, preserve_range=True)
    y, cb, cr = cal.to_yuv420(big)
    rng = np.random.default_rng(3)
    y, cb, cr = (cal.add_noise(p, 10, rng) for p in (y, cb, cr))
    pin = ["taskset", "-c", os.environ["WDN_TIME_CPUS"]] if os.environ.get("WDN_TIME_CPUS") else []
    times = {"pairs": pairs}
    with tempfile.TemporaryDirectory() as d:
        files = {"i420": y.tobytes() + cb.tobytes() + cr.tobytes(),
                 "nv21": y.tobytes() + np.stack([cr, cb], axis=-1).tobytes()}
        for layout in LAYOUTS:
            path = os.path.join(d, "frame." + layout)
            with open(path, "wb") as f:
                f.write(files[layout])

            def run(n):
                r = subprocess.run(pin + [tool, "-i", path, "-f", layout, "-s", "4000x3000", "--bench", str(runs),
                                          "--passes", str(n)], capture_output=True, text=True, check=True)
                m = re.search(r"median ([0-9.]+) ms.*plain copy of its \d+ bytes ([0-9.]+) ms", r.stdout)
                return float(m.group(1)), float(m.group(2))

            copies = []
            for n in PASSES[1:]:
                t1, tn = [], []
                for _ in range(pairs):
                    a, c = run(1)
                    b, _ = run(n)
                    t1.append(a)
                    tn.append(b)
                    copies.append(c)
                times[(layout, n)] = (float(np.median(tn)), float(np.median(t1)),
                                      float(np.median(tn)) / float(np.median(t1)))
                log("%s, %d passes: %.1f ms per frame, %.2f x one pass (one pass %.1f ms in the same pairs)" % (
                    layout, n, times[(layout, n)][0], times[(layout, n)][2], times[(layout, n)][1]))
            times[(layout, "copy")] = float(np.median(copies))
    return times


def time_section(times):
    out = ["## Time per 12 MP frame", "",
           "4000x3000 4:2:0 frame (motorcycle_left.png scaled up, noise of sigma 10), `wdn --bench 15 --passes N`,",
           "each run the median of its 15. Runs of one pass and of N passes take turns, %d pairs per count;" % (
               times["pairs"]),
           "each row gives the median of its N-pass runs, the median of the one-pass runs beside them, and",
           "their ratio. Host build of this machine (x86-64, vector kernels through SIMDe, shared and noisy:",
           "compare the ratios, not the figures). nv21 is the camera's layout (chroma as interleaved pairs),",
           "i420 has planar chroma.", "",
           "| passes | nv21 ms (one pass beside) | nv21 x one pass | i420 ms (one pass beside) | i420 x one pass |",
           "|---|---|---|---|---|"]
    for n in PASSES[1:]:
        out.append("| %d | %s |" % (n, " | ".join("%.1f (%.1f) | %.2f" % times[(lay, n)] for lay in LAYOUTS)))
    out += ["", "A plain copy of the frame's 18,000,000 bytes took %.2f ms in the same runs." % times[("nv21", "copy")],
            "Every pass has its own copy of the frame, kShiftPad samples larger on each axis, with chroma",
            "as planes. The first copy is shifted in on every thread before the first library call; while",
            "the library denoises pass k, one helper thread shifts pass k + 1 into its copy (nothing else",
            "runs beside a call); once the last call is done, every thread averages the passes row by row",
            "straight from their copies and writes each frame sample once. So a frame costs N library calls",
            "on the copies, plus one shift and one averaging of the frame's bytes on the critical path. A",
            "call on a planar copy skips the library's own split of interleaved chroma into planes and",
            "their join afterwards. For nv21 frames that saving, made once per pass, is about what the",
            "shift and the averaging, made once per frame, cost at 2 passes, and more than that at 4 and 8.",
            "An i420 frame pays no split in its one-pass call either, so there a call on a copy costs as",
            "much as the one-pass call (more, while the next shift runs beside it), and the first shift and",
            "the averaging come on top of N calls.", ""]
    return out


def best_time_factor(times):
    """How many times the time of 4 passes 8 passes take (nv21 frames), from their ratios to one pass."""
    return times[("nv21", 8)][2] / times[("nv21", 4)][2]


def write_times(times, path):
    """Replaces the time section of an existing PASSES.md (and the time figure of the choice of
    best), leaving the PSNR tables as they are."""
    with open(path) as f:
        text = f.read()
    a = text.index("## Time per 12 MP frame")
    e = text.index("## Choice of `--quality best`")
    text = text[:a] + "\n".join(time_section(times)) + "\n" + text[e:]
    text = re.sub(r"more for [0-9.]+ times the time", "more for %.1f times the time" % best_time_factor(times), text)
    with open(path, "w") as f:
        f.write(text)


def kept_times(path):
    """The time section of an existing PASSES.md, verbatim, and the time of 8 passes over 4 that its
    choice of best quotes."""
    with open(path) as f:
        text = f.read()
    start = text.index("## Time per 12 MP frame")
    end = text.index("## Choice of", start)
    factor = float(re.search(r"more for ([0-9.]+) times the time", text).group(1))
    return text[start:end].rstrip("\n").split("\n") + [""], factor


def write(rows, times, path, kept=None):
    """kept: (time section lines, 8-over-4 time factor) to reuse instead of measured times."""
    names = [os.path.basename(n) for n in PHOTOS]
    out = ["# Shifted passes: measurement", "",
           "Written by `tools/measure_passes.py` (rerun it after changing the pipeline or the automatic",
           "strength). Photographs: %s (the first four are also the colour calibration pictures of" % ", ".join(names),
           "`tools/calibrate.py`, which fits luma on grey photographs and a portrait as well;",
           "motorcycle_right.png and the bundled sample coffee.png are not calibration pictures), converted",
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
    out += [""] + (kept[0] if kept else time_section(times))
    g = {n: np.mean([rows[(10, nm, n)] for nm in names], axis=0) - np.mean([rows[(10, nm, 1)] for nm in names], axis=0)
         for n in PASSES}
    out += ["## Choice of `--quality best`", "",
            "`best` = %d passes (`kBestPasses` in `tools/passes.h`). At sigma 10 they gain %+.2f dB luma and" % (
                4, g[4][0]),
            "%+.2f / %+.2f dB chroma over one pass; 8 passes add only %+.2f dB luma more for %.1f times the time" % (
                g[4][1], g[4][2], g[8][0] - g[4][0], kept[1] if kept else best_time_factor(times)),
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
    only = ap.add_mutually_exclusive_group()
    only.add_argument("--time-only", action="store_true",
                      help="measure the time only; with --write, replace only the time section of tools/PASSES.md")
    only.add_argument("--psnr-only", action="store_true",
                      help="measure no times; keep the time section of tools/PASSES.md")
    args = ap.parse_args()
    log = lambda s: print(s, flush=True)  # noqa: E731
    path = os.path.join(HERE, "PASSES.md")
    rows = None
    if not args.time_only:
        wdn.load(args.library)
        rows = psnr_table(log)
    kept = kept_times(path) if args.psnr_only else None
    times = None if args.psnr_only else timing(args.tool, log)
    if args.write:
        write_times(times, path) if args.time_only else write(rows, times, path, kept)


if __name__ == "__main__":
    main()
