#!/usr/bin/env bash
# Builds the library and its whole test suite for 64-bit ARM and runs the
# tests under qemu-aarch64 through CTest.
#
# GoogleTest for arm64 is built once from the sources Debian ships in the
# googletest package and installed into the build folder. The tool and its
# tests are left out: libpng for arm64 would come from Debian's multiarch
# packages, whose libc6:arm64 differs from the cross toolchain's runtime
# root; qemu's loader then mixes the two C libraries and threads hang.
#
#   scripts/test-arm64.sh [BUILD_DIR]     (default build-arm64)
# Environment: JOBS (default: CPU count), CTEST_ARGS (extra ctest arguments).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-build-arm64}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
toolchain="$root/cmake/toolchains/aarch64-linux-gnu.cmake"
werror=OFF
[ -n "${CI:-}" ] && werror=ON

"$root/scripts/ensure-packages.sh" cmake make g++-aarch64-linux-gnu qemu-user googletest

gtest_src=/usr/src/googletest
gtest_build="$build/googletest-build"
gtest_prefix="$build/googletest"
if [ ! -f "$gtest_prefix/lib/cmake/GTest/GTestConfig.cmake" ]; then
  echo "== GoogleTest for arm64 from $gtest_src"
  cmake -S "$gtest_src" -B "$gtest_build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$gtest_prefix" \
    -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON >/dev/null
  cmake --build "$gtest_build" -j "$jobs" >/dev/null
  cmake --install "$gtest_build" >/dev/null
fi

echo "== Library and tests for arm64 in $build"
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR="$werror" -DVORN_BUILD_TOOLS=OFF \
  -DVORN_AARCH64_PREFIXES="$gtest_prefix" >/dev/null
cmake --build "$build" -j "$jobs"

echo "== Tests under $(command -v qemu-aarch64)"
# shellcheck disable=SC2086
# A test that hangs under emulation fails after ten minutes instead of stalling the run.
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" ${CTEST_ARGS:-}
# Which kernel set the suite ran.
"$(command -v qemu-aarch64)" -L /usr/aarch64-linux-gnu "$build/bin/vorn_kernels_test" \
  --gtest_filter='KernelDispatch.ReportsTheFastestSupportedSetAsActive' | grep 'active kernel set'
