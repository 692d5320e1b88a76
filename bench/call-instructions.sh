#!/usr/bin/env bash
# Instructions per SWAlgoProcess call, counted by Valgrind: the count of
# 1100 calls less that of 100, over 1000, for small planes (the per-call
# path: 256 powf and the plan) and a 1000 x 1000 one (the loops). Unlike the
# timed benchmark, other work on the machine does not move these figures,
# so two builds of the library compare to the instruction.
#
#   bench/call-instructions.sh [--inside] [--lines=silent|file|none] [LIBDIR ...]
# --inside counts only the instructions inside SWAlgoProcess (callgrind,
# collection toggled on at its entry) instead of the whole program's.
# --lines says where the log lines go: the host's silent sink (the default),
# stderr redirected to a file (lines written), or a thread sink that takes
# none (VornHostDiscardLogLine; the silent sink for an older library).
# Each LIBDIR holds a libvornswprocessalgo.so (with its libvornhostplatform.so)
# to count, e.g. the lib folder of another build; the default is the
# benchmark build's own. Valgrind runs the avx2 kernels, not avx512.
# Environment: BUILD_DIR (default build-bench), JOBS.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

"$root/scripts/ensure-packages.sh" cmake make g++ pkg-config libbenchmark-dev libopencv-dev valgrind
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON \
  -DBUILD_TESTING=OFF -DVORN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vorn_call_instructions

inside=0
lines=silent
while [ $# -gt 0 ]; do
  case "$1" in
    --inside) inside=1 ;;
    --lines=*) lines="${1#--lines=}" ;;
    *) break ;;
  esac
  shift
done
libdirs=("$@")
[ ${#libdirs[@]} -gt 0 ] || libdirs=("$build/lib")

# Instructions of COUNT calls of one case.
count() {
  local libdir=$1 calls=$2
  shift 2
  local log out
  log=$(mktemp)
  out=$(mktemp)
  if [ "$inside" = 1 ]; then
    LD_LIBRARY_PATH="$libdir" valgrind --tool=callgrind --toggle-collect=SWAlgoProcess \
      --callgrind-out-file="$out" --log-file="$log" \
      "$build/bin/vorn_call_instructions" "$calls" "$@" "$lines" 2>/dev/null
    sed -n 's/^summary: *//p' "$out"
  else
    LD_LIBRARY_PATH="$libdir" valgrind --tool=cachegrind --cache-sim=no \
      --cachegrind-out-file=/dev/null --log-file="$log" \
      "$build/bin/vorn_call_instructions" "$calls" "$@" "$lines" 2>/dev/null
    sed -n 's/.*I *refs: *//p' "$log" | tr -d ,
  fi
  rm -f "$log" "$out"
}

# name, plane side, top of the noise, flavour; calls for the difference
cases=(
  "16x16 adaptive bright (identity)|16 255 adaptive|100 1100"
  "16x16 adaptive mid (ramp)|16 160 adaptive|100 1100"
  "16x16 adaptive dim (curve, tail)|16 80 adaptive|100 1100"
  "16x16 fixed gamma 2.2|16 255 fixed|100 1100"
  "64x64 adaptive mean 60 (curve)|64 120 adaptive|100 1100"
  "1000x1000 adaptive mean 60 (curve)|1000 120 adaptive|2 12"
  "1000x1000 fixed gamma 2.2|1000 255 fixed|2 12"
)
printf '| %-36s |' case
for libdir in "${libdirs[@]}"; do printf ' %s |' "$libdir"; done
printf '\n'
for entry in "${cases[@]}"; do
  IFS='|' read -r name args calls <<<"$entry"
  read -r few many <<<"$calls"
  printf '| %-36s |' "$name"
  for libdir in "${libdirs[@]}"; do
    # shellcheck disable=SC2086
    low=$(count "$libdir" "$few" $args)
    # shellcheck disable=SC2086
    high=$(count "$libdir" "$many" $args)
    printf ' %s |' "$(( (high - low) / (many - few) ))"
  done
  printf '\n'
done
