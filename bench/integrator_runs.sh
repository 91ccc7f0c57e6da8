#!/usr/bin/env bash
# The integrator host's figures: for plane formats 0 and 1 and both complexities, the host with
# glibc as it comes and the same host with glibc's thresholds raised (no trimming, no mmap below
# 32 MiB: what a process that once freed a large block gets), alternated, ROUNDS times each.
#
#   bench/integrator_runs.sh HOST LIBRARY FRAME.nv21 [FRAMES] [ROUNDS] [LIBRARY2]
#
# With LIBRARY2 (another build of the library) each run of LIBRARY is followed by one of LIBRARY2.
set -euo pipefail
host=$1 lib=$2 frame=$3 frames=${4:-60} rounds=${5:-3} lib2=${6:-}
raised=(env MALLOC_MMAP_THRESHOLD_=33554432 MALLOC_TRIM_THRESHOLD_=1073741824)
for cfg in "0 1" "0 0" "1 1" "1 0"; do
  for ((r = 1; r <= rounds; r++)); do
    for l in "$lib" $lib2; do
      tag=$([[ $l == "$lib" ]] && echo A || echo B)
      echo "$tag plain  $("$host" "$l" "$frame" 4000 3000 $cfg "$frames" 2>/dev/null)"
      echo "$tag raised $("${raised[@]}" "$host" "$l" "$frame" 4000 3000 $cfg "$frames" 2>/dev/null)"
    done
  done
done
