#!/usr/bin/env bash
# Frames per second of GStreamer pipelines over 300 frames of 1080p NV12 read
# from tmpfs: vorntonemap (fixed curve), GStreamer's own gamma element with
# the same gamma, and identity as the floor of the pipeline's own cost, each
# into fakesink. Prints each rate and the two targets: vorntonemap at least
# 2x the gamma element, and its time per frame within 1.4x of identity's.
# Never part of the tests.
#
#   bench/gstreamer-bench.sh [--check]    --check: exit 1 when a target is missed
# Environment: BUILD_DIR (default build-gst-bench), JOBS, RUNS (default 5; the
# best run of each pipeline counts), FRAMES (default 300).
# The library's own time for one such plane is the "2MP" map figure of
# scripts/bench.sh; the element adds nothing measurable to it.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-gst-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
runs="${RUNS:-5}"
frames="${FRAMES:-300}"
check=0
[ "${1:-}" = "--check" ] && check=1

"$root/scripts/ensure-packages.sh" cmake make g++ pkg-config libgstreamer1.0-dev \
  libgstreamer-plugins-base1.0-dev gstreamer1.0-tools gstreamer1.0-plugins-base \
  gstreamer1.0-plugins-good

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DVORN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target gstvorn >/dev/null
[ -f "$build/lib/libgstvorn.so" ] || { echo "gstreamer-bench: plugin not built" >&2; exit 1; }

export GST_PLUGIN_PATH_1_0="$build/lib"
export GST_REGISTRY_1_0="$build/gstreamer-bench-registry.bin"
unset GST_DEBUG

work="$(mktemp -d /dev/shm/vorn-gst-bench.XXXXXX)"
trap 'rm -rf "$work"' EXIT
frame_bytes=$((1920 * 1080 * 3 / 2))
input="$work/frames.nv12"
gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=snow \
  ! video/x-raw,format=NV12,width=1920,height=1080 ! filesink location="$input"

# One frame per read, parsed into NV12 frames.
source="filesrc location=$input blocksize=$frame_bytes ! rawvideoparse format=nv12 width=1920 height=1080"

# gst-launch-1.0 reports the time spent in PLAYING, which covers every frame
# but the one prerolled before it; the rate is taken over those frames.
seconds_of() {  # ELEMENT...
  local line
  # shellcheck disable=SC2086  # the source description is split into words on purpose
  line="$(gst-launch-1.0 $source ! "$@" ! fakesink sync=false | grep 'Execution ended after')"
  sed 's/.*after \([0-9]*\):\([0-9]*\):\([0-9.]*\).*/\1 \2 \3/' <<<"$line" |
    awk '{ printf "%.9f", $1 * 3600 + $2 * 60 + $3 }'
}
smaller() { awk -v a="$1" -v b="$2" 'BEGIN { print (b == "" || a < b) ? a : b }'; }

if grep -q -m1 'model name' /proc/cpuinfo 2>/dev/null; then
  echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
fi
echo "$frames frames of 1920x1080 NV12 from $work (tmpfs), best of $runs runs"

# The three pipelines take turns, so that a change of load on the machine
# reaches all of them alike; each keeps its best run.
vorn="" gamma="" identity=""
for _ in $(seq "$runs"); do
  vorn="$(smaller "$(seconds_of vorntonemap mode=fixed gamma=2.2 gain=1)" "$vorn")"
  gamma="$(smaller "$(seconds_of gamma gamma=2.2)" "$gamma")"
  identity="$(smaller "$(seconds_of identity)" "$identity")"
done

awk -v frames="$((frames - 1))" -v vorn="$vorn" -v gamma="$gamma" -v identity="$identity" \
    -v check="$check" 'BEGIN {
  printf "%-44s %9.1f fps\n", "vorntonemap mode=fixed gamma=2.2 gain=1", frames / vorn
  printf "%-44s %9.1f fps\n", "gamma gamma=2.2", frames / gamma
  printf "%-44s %9.1f fps\n", "identity", frames / identity
  speedup = gamma / vorn
  overhead = vorn / identity
  ok1 = speedup >= 2.0
  ok2 = overhead <= 1.4
  printf "vorntonemap vs gamma:    %.2fx the rate (target >= 2x)    %s\n", speedup, ok1 ? "met" : "MISSED"
  printf "vorntonemap vs identity: %.2fx the time (target <= 1.4x)  %s\n", overhead, ok2 ? "met" : "MISSED"
  exit (check && !(ok1 && ok2)) ? 1 : 0
}'
