#!/usr/bin/python3
"""The Python view against the wdn command on one raw frame, whole processes alternated: each run
reads the frame, denoises it with the automatic strength and writes it. Prints the median wall
time and peak resident memory of each, their ratio, and the view's peak above an interpreter that
has only loaded numpy and the libraries, in frames.

    bench/python_view_bench.py WDN_BINARY FRAME.i420 WIDTH HEIGHT [RUNS]

(libraries found as python/wdn.py documents; WDN_LIBRARY and WDN_TOOL_LIBRARY override; WDN_VIEW_DIR:
another folder holding wdn.py, to compare two versions of the module.)
"""
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
MODULE_DIR = os.environ.get("WDN_VIEW_DIR") or os.path.join(HERE, "..", "python")

VIEW = """
import sys, numpy as np
sys.path.insert(0, %(module)r)
import wdn
wdn.load()
if %(work)s:
    w, h = %(w)d, %(h)d
    data = np.fromfile(%(src)r, dtype=np.uint8)
    n, c = w * h, (w // 2) * (h // 2)
    y, cb, cr = data[:n].reshape(h, w), data[n:n + c].reshape(h // 2, w // 2), data[n + c:].reshape(h // 2, w // 2)
    out = wdn.denoise(y, cb, cr, inplace=%(inplace)s)
    with open(%(dst)r, "wb") as f:
        for p in out:
            f.write(p.data)  # the plane's own bytes: tobytes() would add a copy of it to the peak
"""


def run(argv):
    """Wall seconds and peak resident bytes of one process."""
    t0 = time.perf_counter()
    p = subprocess.Popen(argv, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    if status:
        sys.exit("%s failed" % argv[0])
    return time.perf_counter() - t0, usage.ru_maxrss * 1024


def median(v):
    return sorted(v)[len(v) // 2]


def main():
    tool, src, w, h = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
    runs = int(sys.argv[5]) if len(sys.argv) > 5 else 5
    out = tempfile.mkdtemp()
    a, b = os.path.join(out, "tool.i420"), os.path.join(out, "view.i420")
    args = dict(module=MODULE_DIR, w=w, h=h, src=src, dst=b)
    view = [sys.executable, "-c", VIEW % dict(args, work="True", inplace="False")]
    inplace = [sys.executable, "-c", VIEW % dict(args, work="True", inplace="True")]
    idle = [sys.executable, "-c", VIEW % dict(args, work="False", inplace="False")]
    cmd = [tool, "-q", "-y", "-s", "%dx%d" % (w, h), "-i", src, "-o", a]
    tools, views, inplaces, idles = [], [], [], []
    for _ in range(runs):
        tools.append(run(cmd))
        views.append(run(view))
        inplaces.append(run(inplace))
        idles.append(run(idle))
    same = open(a, "rb").read() == open(b, "rb").read()
    frame = os.path.getsize(src)
    tt, vt = median([t for t, _ in tools]), median([t for t, _ in views])
    tm, vm, im = median([m for _, m in tools]), median([m for _, m in views]), median([m for _, m in idles])
    print("frame %dx%d, %d bytes; %d runs each, alternated; outputs identical: %s" % (w, h, frame, runs, same))
    print("wdn:         %.3f s, peak %.1f MB" % (tt, tm / 1e6))
    print("Python view: %.3f s, peak %.1f MB (interpreter with numpy and the libraries alone: %.1f MB)"
          % (vt, vm / 1e6, im / 1e6))
    pt, pm = median([t for t, _ in inplaces]), median([m for _, m in inplaces])
    print("view, inplace=True: %.3f s, peak %.1f MB" % (pt, pm / 1e6))
    print("time view/tool %.2fx (inplace %.2fx); view's peak above the idle interpreter %.2f frames (inplace %.2f); "
          "tool's peak %.2f frames" % (vt / tt, pt / tt, (vm - im) / frame, (pm - im) / frame, tm / frame))


if __name__ == "__main__":
    main()
