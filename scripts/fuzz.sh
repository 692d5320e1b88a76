#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (AddressSanitizer and UBSan, no
# recovery) in build-fuzz and runs each on its committed seed corpus.
#
#   scripts/fuzz.sh            each target for FUZZ_TIME seconds (default 300)
#   scripts/fuzz.sh --ci       each target for FUZZ_TIME seconds (default 60),
#                              after replaying the committed regression inputs
#   scripts/fuzz.sh --long     each target for FUZZ_TIME seconds (default 600)
#                              in FUZZ_WORKERS parallel workers (default: the
#                              CPU count, at most 6) sharing one corpus
#
# Every mode ends with one line per target: its total executions, the edges
# covered and the corpus size. New inputs go to build-fuzz/corpus/<target>,
# crashes to build-fuzz/artifacts/<target>/; the committed corpus is only
# read. A crash fails the run; keep its input in fuzz/regressions/<target>/
# once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

mode=short
case "${1:-}" in
  --ci) mode=ci ;;
  --long) mode=long ;;
  "") ;;
  *) echo "usage: $0 [--ci | --long]" >&2; exit 2 ;;
esac
case $mode in
  short) default_time=300 ;;
  ci) default_time=60 ;;
  long) default_time=600 ;;
esac
seconds=${FUZZ_TIME:-$default_time}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
workers=1
if [ $mode = long ]; then
  cpus=$(nproc 2>/dev/null || echo 2)
  workers=${FUZZ_WORKERS:-$((cpus < 6 ? cpus : 6))}
fi
build="$root/build-fuzz"

scripts/ensure-packages.sh cmake make clang-14 libclang-rt-14-dev libpng-dev libcli11-dev \
  libcairo2-dev pkg-config

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
flags="$flags -fno-omit-frame-pointer -g -O2"
# The build's hardening stays on but for _FORTIFY_SOURCE, which
# cmake/VornHardening.cmake leaves out of a sanitizer build.
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORN_WERROR=ON \
  -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DVORN_BUILD_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target vorn_fuzz_all

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

targets=()
for exe in "$build"/bin/vorn_fuzz_*; do
  [ -x "$exe" ] && targets+=("$(basename "$exe")")
done
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no targets were built" >&2; exit 1; }

summary=()
for exe in "${targets[@]}"; do
  name=${exe#vorn_fuzz_}
  seeds="$root/fuzz/corpus/$name"
  regressions="$root/fuzz/regressions/$name"
  work="$build/corpus/$name"
  artifacts="$build/artifacts/$name/"
  logs="$build/logs/$name"
  mkdir -p "$work" "$artifacts"
  rm -rf "$logs" && mkdir -p "$logs"

  if [ $mode = ci ] && [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $name: regression inputs"
    "$build/bin/$exe" -runs=1 "$regressions"/*
  fi

  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$artifacts")
  echo "== $name: ${seconds}s, $workers worker(s), on $work + $seeds"
  found_before=$(ls "$artifacts" | wc -l)
  status=0
  if [ "$workers" -gt 1 ]; then
    # Each worker logs to fuzz-<n>.log in the current folder.
    (cd "$logs" && "$build/bin/$exe" -jobs="$workers" -workers="$workers" "${options[@]}" \
      "${corpora[@]}" >parent.log 2>&1) || status=$?
  else
    "$build/bin/$exe" "${options[@]}" "${corpora[@]}" 2>"$logs/fuzz-0.log" || status=$?
  fi
  # A worker that found a fault leaves its input; the parent of parallel
  # workers does not always fail for it.
  if [ $status -ne 0 ] || [ "$(ls "$artifacts" | wc -l)" -ne "$found_before" ]; then
    for log in "$logs"/fuzz-*.log; do
      grep -q 'ERROR\|SUMMARY' "$log" && tail -n 60 "$log" >&2
    done
    echo "fuzz: $name found a fault; its input is in $artifacts" >&2
    exit 1
  fi
  runs=$(cat "$logs"/fuzz-*.log | sed -n 's/^stat::number_of_executed_units: *//p' |
    awk '{ total += $1 } END { print total + 0 }')
  cov=$(cat "$logs"/fuzz-*.log | grep -o 'cov: [0-9]*' | awk '$2 > max { max = $2 } END { print max + 0 }')
  rate=$((runs / (seconds > 0 ? seconds : 1)))
  summary+=("$name: $runs executions in ${seconds}s ($rate/s, $workers worker(s)), cov: $cov, corpus $(ls "$work" | wc -l) files")
done

printf 'fuzz: %s\n' "${summary[@]}"
