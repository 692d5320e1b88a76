#!/usr/bin/env bash
# Builds the benchmark in its own folder and runs it on one thread; prints
# Google Benchmark's table, then each figure as a ratio to the memcpy of the
# plane, and each large-plane target beside the call's and its floor's
# ratio. Never part of the tests.
#
#   scripts/bench.sh [benchmark arguments...]   e.g. --benchmark_filter=12MP
# Google Benchmark's own table lists every repetition, then their mean,
# median and spread.
# Environment: BUILD_DIR (default build-bench), JOBS.
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

"$root/scripts/ensure-packages.sh" cmake make g++ pkg-config libbenchmark-dev libopencv-dev

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCH=ON \
  -DBUILD_TESTING=OFF -DVORN_BUILD_TOOLS=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vorn_bench

if grep -q -m1 'model name' /proc/cpuinfo 2>/dev/null; then
  echo "CPU: $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')"
fi
# Repetitions interleaved in random order, so that every figure of the ratio
# table sees the same machine; the table uses each one's fastest repetition.
exec "$build/bin/vorn_bench" --benchmark_min_time=0.2 --benchmark_repetitions=5 \
  --benchmark_enable_random_interleaving=true "$@"
