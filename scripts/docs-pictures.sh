#!/usr/bin/env bash
# Redraws the pictures of docs/ with the tool of BUILD_DIR (default build):
#   docs/report-histogram.png, docs/report-curve.png
#                          two pictures of the report of the adaptive GTM on the sample
#   docs/report-page.png   that report's index.html (with its before/after picture)
#                          in headless Chromium, when Chromium starts
#   docs/stats-timeline.png  the stats plot of 240 frames of the sample whose
#                            brightness drifts up and down, with a little noise
#   docs/tune-page.png     the tuning page of the sample (adaptive GTM) in headless
#                          Chromium, its top 1200 rows, when Chromium starts and the
#                          tool has its WebAssembly module
set -euo pipefail

build_dir=${1:-build}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
case $build_dir in /*) ;; *) build_dir=$root/$build_dir ;; esac
tool=$build_dir/bin/vornswproc
sample=$root/samples/coffee-dark.pgm
docs=$root/docs
if [ ! -x "$tool" ]; then
  echo "docs-pictures: $tool not found; build first" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Run from the work folder, so that the page names the files as a user would.
cp "$sample" "$work/coffee-dark.pgm"
(cd "$work" && "$tool" gtm --adaptive --quiet coffee-dark.pgm coffee-adaptive.pgm --report report)
for name in histogram curve; do
  cp "$work/report/$name.png" "$docs/report-$name.png"
done

if command -v chromium >/dev/null 2>&1; then
  sandbox=()
  [ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)  # its sandbox refuses root
  mkdir "$work/profile"
  if timeout 120 chromium --headless --disable-gpu --disable-quic --no-first-run \
      --disable-background-networking --disable-component-update --disable-sync \
      --hide-scrollbars --virtual-time-budget=10000 "${sandbox[@]}" --user-data-dir="$work/profile" --window-size=1300,1750 \
      --screenshot="$work/page.png" "file://$work/report/index.html" >/dev/null 2>&1 &&
      [ -f "$work/page.png" ]; then
    cp "$work/page.png" "$docs/report-page.png"
  else
    echo "docs-pictures: chromium cannot start here; docs/report-page.png left as it is" >&2
  fi
fi

# 240 frames of the sample's luma, each through its own brightness table:
# a slow rise and fall with a little noise (perl is part of every Debian).
perl -e '
  use strict;
  open(my $in, "<:raw", $ARGV[0]) or die "$ARGV[0]: $!";
  local $/; my $pgm = <$in>;
  my $raster = substr($pgm, length($pgm) - 600 * 400);
  srand(19);
  binmode STDOUT;
  for my $i (0 .. 239) {
    my $scale = 0.55 + 0.9 * (0.5 - 0.5 * cos(2 * 3.14159265 * $i / 160)) + 0.04 * (rand() - 0.5);
    my $to = join "", map { sprintf "\\x%02x", ($_ * $scale > 255 ? 255 : int($_ * $scale + 0.5)) } 0 .. 255;
    my $frame = $raster;
    eval "\$frame =~ tr/\\x00-\\xff/$to/; 1" or die $@;
    print $frame;
  }
' "$sample" >"$work/drift.y8"
"$tool" stats --format y8 --size 600x400 "$work/drift.y8" --plot "$docs/stats-timeline.png" >/dev/null
# The tuning page, driven as its tests drive it; ffmpeg keeps its top.
if command -v chromium >/dev/null 2>&1 && command -v node >/dev/null 2>&1 &&
    (cd "$work" && "$tool" tune --quiet coffee-dark.pgm tune 2>/dev/null); then
  printf '{"views": [{"url": "file://%s/tune/index.html#mode=adaptive", "shot": "%s/tune.png"}]}' \
    "$work" "$work" >"$work/job.json"
  mkdir -p "$work/tune-profile"
  if node "$root/tests/tool/tune_page_driver.js" "$(command -v chromium)" "$work/tune-profile" \
      "$work/job.json" >/dev/null 2>&1; then
    ffmpeg -loglevel error -y -i "$work/tune.png" -vf crop=1400:1200:0:0 "$docs/tune-page.png"
  else
    echo "docs-pictures: chromium cannot start here; docs/tune-page.png left as it is" >&2
  fi
fi
echo "docs-pictures: redrew the pictures of $docs"
