#!/usr/bin/env bash
# The tuning page (vornswproc tune) in headless Chromium: how long one
# recompute takes (the library's call, the digest, the curve and histograms,
# the after-frame drawn into its canvas), and how large the page is beside
# the frame's own PNG. Never part of the tests.
#
#   bench/tune-page-bench.sh [RECOMPUTES]    (default 30 a setting)
#
# Frames: the sample photo scaled with ffmpeg to 12 MP (4000x3000) and 1080p,
# gray, and a 12 MP RGB frame (ffmpeg's testsrc2 pattern), each timed with
# the fixed GTM (gamma 2.2, gain 1) and the adaptive GTM. A recompute's time
# is what the page measures around its own work (performance.now()); the
# median and the slowest of RECOMPUTES runs after the first are shown.
#
# Checked, and printed as PASS or FAIL:
#   12 MP gray and RGB: median recompute <= 100 ms; 1080p gray: <= 20 ms
#   every page: size <= 1.4 x the frame's PNG (as the tool writes it) + 300 KB
#
# Environment: BUILD_DIR (default build), VORN_TOOL, CHROMIUM, NODE.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
count="${1:-30}"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
"$root/scripts/ensure-packages.sh" chromium nodejs ffmpeg emscripten
tool="${VORN_TOOL:-}"
if [ -z "$tool" ]; then
  make -C "$root" --no-print-directory build BUILD_DIR="$build" >/dev/null
  tool="$build/bin/vornswproc"
fi
chromium="${CHROMIUM:-$(command -v chromium)}"
node="${NODE:-$(command -v node || command -v nodejs)}"

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-tune-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -i "$root/samples/coffee-dark.pgm" -vf scale=4000:3000 -pix_fmt gray \
  "$work/12mp.pgm"
ffmpeg -loglevel error -i "$root/samples/coffee-dark.pgm" -vf scale=1920:1080 -pix_fmt gray \
  "$work/1080p.pgm"
ffmpeg -loglevel error -f lavfi -i testsrc2=size=4000x3000 -frames:v 1 -pix_fmt rgb24 \
  "$work/12mp-rgb.png"

status=0
printf '%-12s %-8s %10s %10s %12s %12s %8s\n' frame setting median_ms max_ms page_bytes png_bytes ratio
for frame in 12mp 1080p 12mp-rgb; do
  in="$work/$frame.pgm"
  [ -f "$in" ] || in="$work/$frame.png"
  "$tool" tune --quiet "$in" "$work/$frame.d"
  # The frame's own PNG: the same pixels as the tool writes them.
  "$tool" gtm --quiet --gamma 1 --gain 1 "$in" "$work/$frame.own.png"
  page=$(stat -c %s "$work/$frame.d/index.html")
  png=$(stat -c %s "$work/$frame.own.png")
  url="file://$work/$frame.d/index.html"
  cat >"$work/job.json" <<JOB
{"views": [{"url": "$url#mode=fixed&gamma=2.2&gain=1", "recomputes": $((count + 1))},
           {"url": "$url#mode=adaptive", "recomputes": $((count + 1))}]}
JOB
  mkdir -p "$work/profile"
  "$node" "$root/tests/tool/tune_page_driver.js" "$chromium" "$work/profile" "$work/job.json" \
    >"$work/times.json"
  for index in 0 1; do
    setting=$([ $index -eq 0 ] && echo fixed || echo adaptive)
    read -r median max < <("$node" -e '
      const v = JSON.parse(require("fs").readFileSync(process.argv[1])).views[process.argv[2]];
      const t = v.times.slice(1).sort((a, b) => a - b);
      console.log(t[t.length >> 1].toFixed(1), t[t.length - 1].toFixed(1));' \
      "$work/times.json" "$index")
    ratio=$(awk -v p="$page" -v n="$png" 'BEGIN { printf "%.3f", (p - 300 * 1024) / n }')
    printf '%-12s %-8s %10s %10s %12s %12s %8s\n' "$frame" "$setting" "$median" "$max" "$page" "$png" "$ratio"
    limit=""
    [ "$frame" = 12mp ] || [ "$frame" = 12mp-rgb ] && limit=100
    [ "$frame" = 1080p ] && limit=20
    if [ -n "$limit" ]; then
      if awk -v m="$median" -v l="$limit" 'BEGIN { exit !(m <= l) }'; then
        echo "PASS $frame $setting: median recompute $median ms <= $limit ms"
      else
        echo "FAIL $frame $setting: median recompute $median ms > $limit ms"
        status=1
      fi
    fi
  done
  if awk -v p="$page" -v n="$png" 'BEGIN { exit !(p <= 1.4 * n + 300 * 1024) }'; then
    echo "PASS $frame: page $page bytes <= 1.4 x PNG $png bytes + 300 KB"
  else
    echo "FAIL $frame: page $page bytes > 1.4 x PNG $png bytes + 300 KB"
    status=1
  fi
done
exit $status
