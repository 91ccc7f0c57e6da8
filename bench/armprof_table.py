#!/usr/bin/python3
"""The table of one frame counted by the armprof kit, between two of the driver's marks.

    bench/armprof_table.py KIT PREFIX MAPS MARK_BEFORE MARK_AFTER FRAME_BYTES [OUTPUT_MD5]

Totals: guest instructions, of them the stack accesses (loads and stores addressed from sp,
push/pop, vpush/vpop: spills and the saves around calls), bytes loaded and stored by
instructions, the modelled DRAM traffic ((line fills + dirty write-backs) x 64 bytes) at each
modelled last-level cache size as MB and as a multiple of the frame, and the bytes mapped and
unmapped; a paper estimate of the frame on a Cortex-A53-class core (below). Then per kernel: instructions, stack share, bytes moved and the line fills its own
instructions caused at 1 MiB (write-backs are not charged to an instruction).
"""
import collections
import re
import sys

# Kernel families by the symbol names of the library and the C runtime, first match wins.
FAMILIES = [
    ("edge weighting", r"edge_weighting|weight_rows?\b|shrink_group|narrow_vd|gradients|Gradients"),
    ("5/3 forward", r"dwt_53tab|analyse_|dwt53_forward_rows|dwt53::forward_rows|vertical_\w+<3\b|forward_outputs_in_row"),
    ("5/3 inverse", r"wavelet_transform_inverse_2d(_2lines)?$|wavelet_transform_inverse_1d_int16(_2lines)?(_c)?$|"
                    r"synthesise_|interleave_bands|dwt53_inverse_rows|dwt53::inverse_rows|vertical_\w+<1\b|"
                    r"inverse_outputs_in_row"),
    ("Haar inverse", r"idwt_haar2d|haar_inv"),
    ("Haar forward", r"dwt_haar2d|haar_fwd"),
    ("epsilon filter", r"epsilon_filter"),
    ("2x2 mean and correction", r"^ds_|ds_2by2|ds_denoise"),
    ("chroma split and join", r"ppf_yuv|join_planes|chroma_"),
]
STACK = re.compile(r"\[sp[\],]|^(v?push|v?pop)\b|^(ldm|stm)\w*\s+sp")


# The paper model of an in-order Cortex-A53/A55-class core: one instruction a cycle, except that a
# 128-bit (Q) NEON operation issues in two; 1.8 GHz; all of the frame's instructions (every guest
# thread's) spread evenly over three cores, as the three workers share the segments; DRAM at 15
# and at 10 GB/s.
# The frame takes between the larger of compute and DRAM time (perfect overlap) and their sum.
CLOCK_HZ = 1.8e9
DRAM_BYTES_PER_S = (15e9, 10e9)


def thread_cycles(path):
    out = {}
    with open(path) as f:
        header = f.readline().rstrip("\n").split("\t")
        for line in f:
            rec = dict(zip(header, line.rstrip("\n").split("\t")))
            out[rec["vcpu"]] = (int(rec["insns"]), int(rec["v_q"]))
    return out


def family(lib, fn):
    # libc's memcpy has no symbol of its own in the armhf runtime: its addresses fall under the
    # exported name before it, so all of libc is one row.
    if lib.startswith("libc."):
        return "C library (memcpy, malloc, ...)"
    for name, pattern in FAMILIES:
        if re.search(pattern, fn):
            return name
    return "rest (" + ("library" if "orvix" in lib else lib) + ")"


def sys_counters(path):
    out = {}
    with open(path) as f:
        for line in f:
            p = line.rstrip("\n").split("\t")
            if p[0] == "sys":
                out[("sys", int(p[1]))] = int(p[2])
            elif p[0].startswith("cache_"):
                kb = int(p[0][6:-1])
                out[("dram", kb)] = (int(p[2]) + int(p[4]) + int(p[6])) * 64
            else:
                out[p[0]] = int(p[1])
    return out


def main():
    if len(sys.argv) < 7:
        sys.exit(__doc__)
    kit, prefix, maps_path = sys.argv[1:4]
    m0, m1, frame_bytes = int(sys.argv[4]), int(sys.argv[5]), int(sys.argv[6])
    sys.path.insert(0, kit)
    import analyze  # the kit's own readers of its counters and of the guest's maps

    header, r0 = analyze.load_tsv(f"{prefix}.m{m0:03d}.tsv")
    _, r1 = analyze.load_tsv(f"{prefix}.m{m1:03d}.tsv")
    maps = analyze.load_maps(maps_path)
    fill_1m = [k for k in header if k in ("fill_ld_1024k", "fill_st_1024k")]
    per = collections.defaultdict(collections.Counter)
    total = collections.Counter()
    for key, rec in r1.items():
        prev = r0.get(key)
        d = {k: rec[k] - (prev[k] if prev else 0) for k in ("exec", "ld_bytes", "st_bytes", *fill_1m)}
        if not d["exec"]:
            continue
        fam = family(*analyze.locate(maps, key[0]))
        stack = d["exec"] if STACK.search(rec["disas"]) else 0
        for c in (per[fam], total):
            c["exec"] += d["exec"]
            c["stack"] += stack
            c["ld"] += d["ld_bytes"]
            c["st"] += d["st_bytes"]
            c["fills"] += sum(d[k] for k in fill_1m) * 64
    s0 = sys_counters(f"{prefix}.m{m0:03d}.sys")
    s1 = sys_counters(f"{prefix}.m{m1:03d}.sys")
    ds = {k: s1.get(k, 0) - s0.get(k, 0) for k in s1}

    mb = 1e6
    if len(sys.argv) > 7:
        print(f"output md5 {sys.argv[7]}")
    print("| figure | value |")
    print("|---|---|")
    print(f"| guest instructions | {total['exec'] / 1e6:.1f} M |")
    print(f"| of which stack accesses (spills, saves) | {total['stack'] / 1e6:.1f} M "
          f"({100 * total['stack'] / total['exec']:.1f} %) |")
    print(f"| bytes loaded / stored by instructions | {total['ld'] / mb:.0f} MB / {total['st'] / mb:.0f} MB |")
    for kb in sorted(k[1] for k in ds if k[0] == "dram"):
        v = ds[("dram", kb)]
        print(f"| modelled DRAM traffic, {kb} KiB last-level cache | {v / mb:.0f} MB "
              f"({v / frame_bytes:.1f}x the frame) |")
    print(f"| mmap2 / munmap calls, bytes mapped / unmapped | {ds.get(('sys', 192), 0)} / "
          f"{ds.get(('sys', 91), 0)}, {ds.get('mmap_bytes', 0) / mb:.0f} MB / {ds.get('munmap_bytes', 0) / mb:.0f} MB |")
    t0, t1 = thread_cycles(f"{prefix}.m{m0:03d}.thr"), thread_cycles(f"{prefix}.m{m1:03d}.thr")
    cycles = sum((i - t0.get(v, (0, 0))[0]) + (q - t0.get(v, (0, 0))[1]) for v, (i, q) in t1.items())
    compute_ms = cycles / 3 / CLOCK_HZ * 1e3
    dram = ds.get(("dram", 1024), 0)
    dram_ms = [dram / bw * 1e3 for bw in DRAM_BYTES_PER_S]
    print(f"| paper estimate, A53 class at 1.8 GHz, 3 cores, 1 MiB cache, 15-10 GB/s | "
          f"compute {compute_ms:.0f} ms, DRAM {dram_ms[0]:.0f}-{dram_ms[1]:.0f} ms, frame "
          f"{max(compute_ms, dram_ms[0]):.0f}-{compute_ms + dram_ms[1]:.0f} ms |")
    print()
    print("| kernel | M instructions | stack % | loaded MB | stored MB | fills at 1 MiB, MB |")
    print("|---|---|---|---|---|---|")
    for fam, c in sorted(per.items(), key=lambda kv: -kv[1]["exec"]):
        if c["exec"] < 0.001 * total["exec"]:
            continue
        print(f"| {fam} | {c['exec'] / 1e6:.1f} | {100 * c['stack'] / c['exec']:.0f} | {c['ld'] / mb:.0f} | "
              f"{c['st'] / mb:.0f} | {c['fills'] / mb:.0f} |")


if __name__ == "__main__":
    main()
