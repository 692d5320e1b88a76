#!/usr/bin/env bash
# Builds the library against Android's own liblog and libcutils (Debian's
# Linux builds of them) and runs the backend's smoke test.
#   scripts/ci-android-backend.sh [BUILD_DIR]   (default build-android)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-android}"
jobs="$(nproc 2>/dev/null || echo 2)"
werror="$([ -n "${CI:-}" ] && echo ON || echo OFF)"

scripts/ensure-packages.sh cmake g++ make android-liblog-dev android-libcutils-dev

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR="$werror" \
  -DVORN_PLATFORM=android -DBUILD_TESTING=OFF -DVORN_BUILD_TOOLS=OFF \
  -DVORN_ANDROID_SMOKE=ON
cmake --build "$build" -j "$jobs"

libdir="$(sed -n 's/^VORN_ANDROID_LIBDIR:PATH=//p' "$build/CMakeCache.txt")"
platform/android/smoke/run-smoke.sh "$build" "$libdir"
