#!/usr/bin/env bash
# Builds the library and its whole test suite for 64-bit ARM and runs the
# tests under qemu-aarch64 through CTest.
#
# GoogleTest for arm64 is built once from the sources Debian ships in the
# googletest package and installed into the build folder. The tool's libpng,
# zlib and cairo (with the libraries cairo loads) for arm64 are Debian's
# arm64 packages, downloaded with a private apt state and unpacked into the
# build folder: installing them system-wide
# would bring libc6:arm64, which differs from the cross toolchain's runtime
# root, and qemu's loader would then mix the two C libraries. GStreamer and
# GLib for arm64 come the same way, for the plugin.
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

"$root/scripts/ensure-packages.sh" cmake make g++-aarch64-linux-gnu qemu-user googletest libcli11-dev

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

deps="$build/arm64-deps"
libdir="$deps/usr/lib/aarch64-linux-gnu"
apt_dir="$build/arm64-apt"
apt_opts=(-o APT::Architecture=arm64 -o "APT::Architectures::=arm64"
          -o "Dir::State::Lists=$apt_dir/lists" -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::State::Status=$apt_dir/status" -o Debug::NoLocking=1)

# Downloads arm64 packages with the private apt state into $apt_dir/$1 and
# unpacks them into $deps, in one library folder with links that stay inside
# it (zlib's runtime sits in /lib and its development link points there by
# an absolute path).
unpack_arm64() {
  local debs="$apt_dir/$1"
  shift
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$debs" "$deps"
  [ -f "$apt_dir/status" ] || : >"$apt_dir/status"
  apt-get "${apt_opts[@]}" update >/dev/null
  (cd "$debs" && apt-get "${apt_opts[@]}" download "$@" >/dev/null 2>&1)
  for deb in "$debs"/*.deb; do dpkg-deb -x "$deb" "$deps"; done
  if [ -d "$deps/lib/aarch64-linux-gnu" ]; then
    cp -a "$deps/lib/aarch64-linux-gnu/." "$libdir/"
  fi
  for link in "$libdir"/*.so*; do
    target="$(readlink "$link" || true)"
    case "$target" in /*) ln -sfn "$(basename "$target")" "$link" ;; esac
  done
}

if [ ! -f "$deps/usr/include/png.h" ] || [ ! -f "$deps/usr/include/fontconfig/fontconfig.h" ]; then
  echo "== libpng, zlib and cairo for arm64 into $deps"
  # cairo: its headers and link, and the libraries it loads (its X11
  # surfaces are never used, but the library links them).
  unpack_arm64 debs libpng16-16 libpng-dev zlib1g zlib1g-dev \
    libcairo2 libcairo2-dev libpixman-1-0 libfontconfig1 libfontconfig-dev libfreetype6 libexpat1 \
    libbrotli1 \
    libx11-6 libxext6 libxrender1 libxcb1 libxcb-render0 libxcb-shm0 libxau6 libxdmcp6 \
    libbsd0 libmd0
  # CLI11 is header-only and the same for every architecture.
  ln -sfn /usr/include/CLI "$deps/usr/include/CLI"
fi

# GStreamer and GLib for arm64, the same way, for the plugin alone: the
# hardening check reads the cross-built plugin too. pkg-config looks only at
# the arm64 files (the plugin's CMakeLists.txt skips the plugin in a cross
# build otherwise). The element's own tests need an arm64 gst-launch-1.0 and
# plugin set under qemu, so gstreamer-check-1.0 is left out and they are
# skipped here, as before; the native suite runs them.
if [ ! -f "$deps/usr/include/gstreamer-1.0/gst/video/video.h" ]; then
  echo "== GStreamer and GLib for arm64 into $deps"
  # The development files, the runtime libraries they link to, and the
  # packages whose .pc files theirs require.
  unpack_arm64 gst-debs libgstreamer1.0-dev libgstreamer1.0-0 libgstreamer-plugins-base1.0-dev \
    libgstreamer-plugins-base1.0-0 libglib2.0-dev libglib2.0-0 libpcre2-dev libpcre2-8-0 \
    libffi-dev libffi8 libunwind-dev libunwind8 libdw-dev libdw1 libelf-dev libelf1 \
    liborc-0.4-dev liborc-0.4-0 liblzma-dev liblzma5 libzstd1 libbz2-1.0
  rm -f "$libdir/pkgconfig/gstreamer-check-1.0.pc"
fi

echo "== Library, tool and tests for arm64 in $build"
# pkg-config sees the arm64 files for the configure step only: the install
# test's pkg-config client must see its own prefix as it is.
PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_SYSROOT_DIR="$deps" \
cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DCMAKE_BUILD_TYPE=Release -DVORN_WERROR="$werror" \
  "-DVORN_AARCH64_PREFIXES=$gtest_prefix;$deps" >/dev/null
cmake --build "$build" -j "$jobs"

echo "== Tests under $(command -v qemu-aarch64)"
# shellcheck disable=SC2086
# A test that hangs under emulation fails after ten minutes instead of stalling the run.
ctest --test-dir "$build" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" ${CTEST_ARGS:-}
# Which kernel set the suite ran.
"$(command -v qemu-aarch64)" -cpu max -L /usr/aarch64-linux-gnu "$build/bin/vorn_kernels_test" \
  --gtest_filter='KernelDispatch.ReportsTheFastestSupportedSetAsActive' | grep 'active kernel set'
