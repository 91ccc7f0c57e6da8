#!/bin/sh
# Denoises the bundled sample: adds Gaussian noise of a known level, denoises it with the automatic
# strength, prints the PSNR of each plane before and after and the time, and writes the result and
# a side-by-side picture (noisy | denoised, with a zoomed detail below).
#   tools/demo.sh [WDN_BINARY] [OUTPUT_DIR]      (SIGMA=10 by default; QUALITY=best for the
#                                                 shift-averaged passes, default balanced: the
#                                                 camera's single pass)
set -eu
here=$(cd "$(dirname "$0")/.." && pwd)
wdn=${1:-"$here/build/host-release/tools/wdn"}
out=${2:-"$here/build/demo"}
sigma=${SIGMA:-10}
quality=${QUALITY:-balanced}
mkdir -p "$out"
"$wdn" -y -i "$here/samples/coffee.png" -o "$out/coffee_denoised.png" --add-noise "$sigma" --quality "$quality" \
    --compare "$out/coffee_compare.png" --crop 150x100+330+60
echo "wrote $out/coffee_denoised.png and $out/coffee_compare.png"
