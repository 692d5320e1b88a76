#!/usr/bin/env bash
# The test android.smoke of a build configured with -DVORN_PLATFORM=android:
# checks that the library reaches the real platform (its dependencies, the
# binding of every platform symbol, and the error line on stderr).
#   run-smoke.sh LIBRARY SMOKE SMOKE_TRACE ANDROID_LIBDIR [SONAME]
# SONAME: the one the build gives the library (default the bare name, as the
# AOSP build and the CMake android build give it).
set -euo pipefail

[ $# -eq 4 ] || [ $# -eq 5 ] ||
  { echo "usage: $0 LIBRARY SMOKE SMOKE_TRACE ANDROID_LIBDIR [SONAME]" >&2; exit 2; }
lib="$1" smoke="$2" smoke_trace="$3" libdir="$4" soname="${5:-libvornswprocessalgo.so}"
fail() { echo "android smoke: $*" >&2; exit 1; }

dynamic="$(readelf -d "$lib")"
grep -qF "Library soname: [$soname]" <<<"$dynamic" || fail "$lib does not have the SONAME $soname"
for needed in liblog.so.0 libcutils.so.0; do
  grep -qF "Shared library: [$needed]" <<<"$dynamic" || fail "$lib does not need $needed"
done
! grep -qF 'libvornhostplatform' <<<"$dynamic" || fail "$lib still needs the host backend"
grep -E '\((RUNPATH|RPATH)\)' <<<"$dynamic" | grep -qF "$libdir" ||
  fail "$lib has no RUNPATH to $libdir"

# Every platform symbol binds to Android's libraries, resolved eagerly so that
# the functions show up without being called. The library's file may carry a
# version after .so (mini-soong's build of Android.bp names it so), and the
# folders a blank.
bindings="$(mktemp)" log="$(mktemp)"
trap 'rm -f "$bindings" "$log"' EXIT
LD_BIND_NOW=1 LD_DEBUG=bindings LD_DEBUG_OUTPUT="$bindings" "$smoke" 2>"$log" ||
  { cat "$log" >&2; fail "vorn_android_smoke failed"; }
check_binding() {  # SYMBOL LIBRARY
  cat "$bindings".* |
    grep -E "binding file .*/libvornswprocessalgo\.so[.0-9]* \[[0-9]+\] to .*/$2 \[.*symbol \`$1'" -q ||
    fail "$1 is not bound to $2"
}
check_binding __android_log_write liblog.so.0
for symbol in atrace_setup atrace_begin_body atrace_end_body atrace_is_ready atrace_enabled_tags; do
  check_binding "$symbol" libcutils.so.0
done
rm -f "$bindings".*

# liblog's stderr line: tag, priority letter, time, pid, tid, then the text.
line=' \[ERROR\]\[SW_PROC\] vornswprocess\.cpp:32 SWAlgoProcess\(\) Invalid input param$'
grep -qE "^Vorn E .*$line" "$log" || { cat "$log" >&2; fail "error line not on stderr"; }
sed -n 's/^/  shared: /p' "$log"

"$smoke_trace" 2>"$log" ||
  { cat "$log" >&2; fail "vorn_android_smoke_trace failed"; }
grep -qE "^Vorn E .*$line" "$log" || { cat "$log" >&2; fail "error line not on stderr (trace)"; }
sed -n 's/^/  traced: /p' "$log"
echo "android smoke: passed"
