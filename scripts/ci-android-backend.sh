#!/usr/bin/env bash
# Builds the library against Android's own liblog and libcutils (Debian's
# Linux builds of them) and runs the backend's tests (tests/android): the
# smoke test, the table of requests against the request model, and the build
# from Android.bp with mini-soong compared with this one. `make test` runs it.
#   scripts/ci-android-backend.sh [BUILD_DIR]   (default build-android)
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build-android}"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
werror="$([ -n "${CI:-}" ] && echo ON || echo OFF)"

scripts/ensure-packages.sh cmake g++ make android-liblog-dev android-libcutils-dev mini-soong \
  dpkg-dev

# The tests folder of an android build holds the backend's own tests only.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR="$werror" \
  -DVORN_PLATFORM=android -DBUILD_TESTING=ON -DVORN_BUILD_TOOLS=OFF
cmake --build "$build" -j "$jobs"
ctest --test-dir "$build" --output-on-failure --no-tests=error -R '^android\.'
