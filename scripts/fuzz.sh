#!/usr/bin/env bash
# Builds the libFuzzer targets with clang-14 (AddressSanitizer and UBSan, no
# recovery) in build-fuzz and runs each on its committed seed corpus.
#
#   scripts/fuzz.sh            each target for FUZZ_TIME seconds (default 300)
#   scripts/fuzz.sh --ci       each target for FUZZ_TIME seconds (default 60),
#                              after replaying the committed regression inputs
#
# New inputs go to build-fuzz/corpus/<target>, crashes to
# build-fuzz/artifacts/<target>/; the committed corpus is only read. A crash
# fails the run; keep its input in fuzz/regressions/<target>/ once fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

ci=no
case "${1:-}" in
  --ci) ci=yes ;;
  "") ;;
  *) echo "usage: $0 [--ci]" >&2; exit 2 ;;
esac
seconds=${FUZZ_TIME:-$([ $ci = yes ] && echo 60 || echo 300)}
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
build="$root/build-fuzz"

scripts/ensure-packages.sh cmake make clang-14 libclang-rt-14-dev libpng-dev libcli11-dev

flags="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all"
flags="$flags -fno-omit-frame-pointer -g -O2"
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
  mkdir -p "$work" "$artifacts"

  if [ $ci = yes ] && [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    echo "== $name: regression inputs"
    "$build/bin/$exe" -runs=1 "$regressions"/*
  fi

  echo "== $name: ${seconds}s on $work + $seeds"
  log="$build/$name.log"
  corpora=("$work")
  [ -d "$seeds" ] && corpora+=("$seeds")
  if ! "$build/bin/$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$artifacts" "${corpora[@]}" 2>"$log"; then
    tail -n 60 "$log" >&2
    echo "fuzz: $name found a fault; its input is in $artifacts" >&2
    exit 1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  summary+=("$name: ${runs:-?} executions in ${seconds}s, $cov, corpus $(ls "$work" | wc -l) files")
done

printf 'fuzz: %s\n' "${summary[@]}"
