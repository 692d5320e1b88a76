#!/usr/bin/env bash
# The test android.soong of a build configured with -DVORN_PLATFORM=android:
# builds the library from Android.bp with mini-soong
# (scripts/android-bp-build.sh), runs the smoke test on that build, and the
# table of requests of conformance.cpp on both builds: the same results, the
# same bytes and the same log lines (liblog's date, time and thread ids
# aside) as this CMake build, and the same exports.
#   run-soong.sh CMAKE_LIBRARY CONFORMANCE ANDROID_LIBDIR SOONG_DIR
set -euo pipefail

[ $# -eq 4 ] || { echo "usage: $0 CMAKE_LIBRARY CONFORMANCE ANDROID_LIBDIR SOONG_DIR" >&2; exit 2; }
cmake_lib="$1" conformance="$2" libdir="$3" soong="$4"
here="$(cd "$(dirname "$0")" && pwd)"
fail() { echo "android soong: $*" >&2; exit 1; }

if ! command -v mini-soong >/dev/null || ! command -v dpkg-architecture >/dev/null; then
  echo "android soong: skipped, mini-soong or dpkg-dev is not installed" >&2
  exit 77
fi

"$here/../../scripts/android-bp-build.sh" "$soong"
soong_lib="$soong/libvornswprocessalgo.so"
# mini-soong names every library it links .so.0 (Soong itself keeps the
# bare name, which the CMake android build checks).
"$here/run-smoke.sh" "$soong_lib" "$soong/vorn_android_smoke" "$soong/vorn_android_smoke_trace" \
  "$libdir" libvornswprocessalgo.so.0

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
exports() { nm -D --defined-only "$1" | awk '{ print $3 }' | sort; }
diff -u <(exports "$cmake_lib") <(exports "$soong_lib") >&2 ||
  fail "the two builds export different symbols (- CMake, + Android.bp)"

# liblog's line: "Vorn E MM-DD HH:MM:SS.mmm PID TID text" (milliseconds on
# some releases); the case names conformance writes between them stay.
log_lines() { sed -E 's/^(Vorn [VDIWEF]) [0-9]+-[0-9]+ [0-9:.]+ +[0-9]+ +[0-9]+ /\1 /' "$1"; }
for build in cmake soong; do
  lib="$cmake_lib"
  [ "$build" = cmake ] || lib="$soong_lib"
  "$conformance" "$lib" >"$work/$build.out" 2>"$work/$build.err" ||
    { cat "$work/$build.err" >&2; fail "conformance failed on the $build build"; }
  log_lines "$work/$build.err" >"$work/$build.log"
done
grep -q '^Vorn E ' "$work/soong.log" || fail "the Android.bp build wrote no log line to stderr"
diff -u "$work/cmake.out" "$work/soong.out" >&2 ||
  fail "the two builds give other results or bytes (- CMake, + Android.bp)"
diff -u "$work/cmake.log" "$work/soong.log" >&2 ||
  fail "the two builds log other lines (- CMake, + Android.bp)"
echo "android soong: $(wc -l <"$work/soong.out") cases and $(grep -c '^Vorn ' "$work/soong.log") log lines alike"
