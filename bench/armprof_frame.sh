#!/usr/bin/env bash
# What one steady 12 MP NV21 frame costs on the ARMv7 build, counted under qemu by the armprof kit:
# builds the library with an ARMv7 preset, makes a fixed noisy 4000x3000 frame, denoises it twice
# under the counting plugin (the first call creates the worker threads, the second is the steady
# one) and prints the table of bench/README.md for the second call.
#
#   bench/armprof_frame.sh [-p PRESET] [-c COMPLEXITY] [-k KIT] [-n LABEL] [-r]
#
#   -p  armv7 (gcc, default) or armv7-clang
#   -c  1 full resolution (default), 0 half resolution
#   -k  the armprof kit (default $ARMPROF_KIT, else ../shared/tools/armprof from the project root)
#   -n  name of the run's counters under build/armprof/ (default PRESET-cCOMPLEXITY)
#   -r  only print the table of a run already counted under that name
#
# Segment height 512, overlap 32, the driver's thresholds (those the tool derives at noise level
# 10). A call takes a few minutes under the plugin with the cache model on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

preset=armv7 complexity=1 kit=${ARMPROF_KIT:-../shared/tools/armprof} label="" report_only=0
while getopts "p:c:k:n:r" opt; do
  case $opt in
    p) preset=$OPTARG ;;
    c) complexity=$OPTARG ;;
    k) kit=$OPTARG ;;
    n) label=$OPTARG ;;
    r) report_only=1 ;;
    *) sed -n '2,15p' "$0" >&2; exit 2 ;;
  esac
done
kit=$(cd "$kit" && pwd)
label=${label:-$preset-c$complexity}
prof=$root/build/armprof
run=$prof/$label
build=$root/build/$preset
python=/usr/bin/python3  # Debian's, which has numpy

if [[ $report_only == 0 ]]; then
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j2 --target orvix_wavelet_lib >/dev/null
  [[ -f $prof/libwdnprof.so ]] || ARMPROF_OUT=$prof "$kit/setup.sh"
  mkdir -p "$run"
  arm-linux-gnueabihf-gcc -O2 -I. "$kit/drv.c" -o "$prof/drv" -L"$build" -lorvix_wavelet_lib -lm
  frame=$prof/noisy_4000x3000.nv21
  [[ -f $frame ]] || "$python" bench/make_noisy_frame.py "$frame" 4000 3000 10 16
  libs=$build:$build/platform
  rm -f "$run"/run.*
  LD_LIBRARY_PATH=$libs qemu-arm -L /usr/arm-linux-gnueabihf \
    -plugin "$prof/libwdnprof.so,out=$run/run,cache=1,kb=512/1024/2048/4096" \
    "$prof/drv" "$frame" "$run/out.nv21" 4000 3000 512 32 "$complexity" 2 "$run/maps.txt" 2>"$run/drv.log" >/dev/null
  md5sum "$run/out.nv21" | cut -d' ' -f1 >"$run/out.md5"
fi
# Marks 3 and 4 bracket the second call.
"$python" bench/armprof_table.py "$kit" "$run/run" "$run/maps.txt" 3 4 18000000 "$(cat "$run/out.md5")"
