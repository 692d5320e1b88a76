#!/usr/bin/env bash
# Builds the whole tree under a sanitizer with g++ and with clang-14 and runs
# the complete CTest suite in each build. The first report fails the run.
#
#   scripts/test-sanitizers.sh asan [gcc|clang ...]   AddressSanitizer + UBSan
#   scripts/test-sanitizers.sh tsan [gcc|clang ...]   ThreadSanitizer
#
# Build folders: build-<asan|tsan>-<gcc|clang>. JOBS overrides the build and
# test parallelism.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

usage() { echo "usage: $0 asan|tsan [gcc] [clang]" >&2; exit 2; }
[ $# -ge 1 ] || usage
kind=$1
shift
compilers=("$@")
[ ${#compilers[@]} -gt 0 ] || compilers=(gcc clang)
case "$kind" in asan|tsan) ;; *) usage ;; esac

scripts/ensure-packages.sh cmake make g++ pkg-config libgtest-dev libgmock-dev libcli11-dev \
  libpng-dev libcairo2-dev fonts-dejavu-core librsvg2-bin chromium clang-14 libclang-rt-14-dev

jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}

# No recovery anywhere: the first report ends the process with an error.
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS=halt_on_error=1

# float-cast-overflow is not part of g++'s "undefined" group; clang's has it.
case "$kind" in
  asan) sanitize="-fsanitize=address,undefined,float-cast-overflow" ;;
  tsan) sanitize="-fsanitize=thread" ;;
esac
compile_flags="$sanitize -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
# The build's hardening (cmake/VornHardening.cmake) stays on but for
# _FORTIFY_SOURCE, which the module leaves out when it sees a sanitizer: its
# checked functions would go around the sanitizer's interceptors.

# A compiler that always adds the sanitizer: tests that build programs of
# their own with this build's compilers (the installed-tree clients) get
# instrumented programs too, which an instrumented library needs.
#
# clang links its sanitizer runtime into executables only (its shared TSan
# runtime does not work), so a shared library leaves the runtime's symbols to
# the executable: for clang the wrapper lifts the library's -z defs for
# shared links (after the library's own options), and makes every C link take
# the C++ part of the runtime, which a C client of the C++ library needs.
# The g++ runtimes are shared libraries and need neither step.
write_wrapper() {
  local path=$1 compiler=$2 flags=$3 link_tail=$4 shared_tail=$5
  mkdir -p "$(dirname "$path")"
  cat >"$path" <<WRAPPER
#!/bin/sh
tail=""
linking=yes
for arg in "\$@"; do
  case "\$arg" in
    -c|-E|-S) linking=no ;;
    -shared) tail="$shared_tail" ;;
  esac
done
[ \$linking = yes ] && tail="\$tail $link_tail"
exec $compiler $flags "\$@" \$tail
WRAPPER
  chmod +x "$path"
}

# Called in a condition, where set -e does not apply: every step checks.
run_one() {
  local compiler=$1 cc cxx c_link_tail="" shared_tail=""
  local dir="$root/build-$kind-$compiler"
  case "$compiler" in
    gcc)
      cc=gcc; cxx=g++
      # g++ 12 misreads the instrumented code of libstdc++'s <regex> as a
      # maybe-uninitialized use; the warning stays, but is no error here.
      compile_flags="$compile_flags -Wno-error=maybe-uninitialized"
      ;;
    clang)
      cc=clang-14; cxx=clang++-14
      c_link_tail="-fsanitize-link-c++-runtime -lstdc++"; shared_tail="-Wl,-z,undefs"
      ;;
    *) usage ;;
  esac
  write_wrapper "$dir/compilers/cc" "$cc" "$compile_flags" "$c_link_tail" "$shared_tail" || return 1
  write_wrapper "$dir/compilers/c++" "$cxx" "$compile_flags" "" "$shared_tail" || return 1
  local flags=$compile_flags link=$sanitize

  echo "== $kind with $compiler: $dir"
  # CMake drops the -D values given with a changed compiler, so a cache
  # made with another compiler is removed first.
  if [ -f "$dir/CMakeCache.txt" ] &&
     ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$dir/compilers/c++" "$dir/CMakeCache.txt"; then
    rm -f "$dir/CMakeCache.txt"
  fi
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON \
    -DCMAKE_C_COMPILER="$dir/compilers/cc" -DCMAKE_CXX_COMPILER="$dir/compilers/c++" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
    -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
    -DCMAKE_MODULE_LINKER_FLAGS="$link" >/dev/null || return 1
  cmake --build "$dir" -j "$jobs" || return 1
  ctest --test-dir "$dir" --output-on-failure --no-tests=error --timeout 600 -j "$jobs" || return 1
}

failed=()
for compiler in "${compilers[@]}"; do
  # A subshell each, so one compiler's environment never reaches the next.
  ( run_one "$compiler" ) || failed+=("$compiler")
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "$kind: failed with ${failed[*]}" >&2
  exit 1
fi
echo "$kind: clean with ${compilers[*]}"
