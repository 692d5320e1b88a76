#!/usr/bin/env bash
# Tone-maps the sample frame with the adaptive GTM and writes the mapped
# frame, a before/after picture with histograms and the curve, and a plot of
# the curve under BUILD_DIR/demo. The first run shows the library's own log
# lines (--verbose), the others the tool's summary of them.
set -euo pipefail

build_dir=${1:-build}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case $build_dir in /*) ;; *) build_dir=$root/$build_dir ;; esac
tool=$build_dir/bin/vornswproc
sample=$root/samples/coffee-dark.pgm
out=$build_dir/demo

if [ ! -x "$tool" ]; then
  echo "demo: $tool not found; build it first (make demo BUILD_DIR=${1:-build})" >&2
  exit 1
fi
mkdir -p "$out"

echo "== adaptive GTM on $(basename "$sample")"
"$tool" gtm --adaptive --verbose "$sample" "$out/coffee-adaptive.pgm" --report "$out/report"
echo "== the adaptive curve the library uses for a mean luma of 49"
"$tool" curve --adaptive --mean 49 --plot "$out/curve-adaptive-mean49.svg" > "$out/curve-adaptive-mean49.txt"
echo "== fixed GTM, gamma 2.2, gain 1"
"$tool" gtm --gamma 2.2 --gain 1 "$sample" "$out/coffee-gamma2.2.pgm"

cat <<MSG

Demo files in $out:
  coffee-adaptive.pgm            the sample after the adaptive GTM
  coffee-gamma2.2.pgm            the sample after the fixed GTM (gamma 2.2, gain 1)
  report/before_after.{png,svg}  before and after, side by side
  report/histogram.{png,svg}     luma histograms before and after
  report/curve.{png,svg}         the tone curve applied
  report/preview.png             before and after without labels, at most 2 megapixels
  report/index.html              the curve, the preview and the histograms with what the
                                 library reported, in one page
  curve-adaptive-mean49.{svg,txt} the adaptive curve for mean 49, plotted and as a table
MSG
