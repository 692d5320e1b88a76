#!/usr/bin/env bash
# Runs the tool's main paths under Valgrind memcheck: every run must end with
# the tool's expected exit code and with no memcheck error (invalid access,
# use of uninitialised bytes, definite or indirect leak).
#   valgrind-tool.sh TOOL DATA_DIR WORK_DIR
set -euo pipefail
tool=$1 data=$2 work=$3
rm -rf "$work" && mkdir -p "$work"

memcheck_status=99
failures=0

# The library exports one body under both new names and one under both
# delete names, so memcheck cannot tell new from new[] and would call every
# sized delete of a block a mismatch; that check alone is off.
memcheck=(valgrind --tool=memcheck --error-exitcode=$memcheck_status --leak-check=full
  --show-leak-kinds=definite,indirect --errors-for-leak-kinds=definite,indirect
  --track-origins=yes --show-mismatched-frees=no)

# expect EXIT_CODE NAME ARGS...
expect() {
  local want=$1 name=$2
  shift 2
  local status=0
  "${memcheck[@]}" --log-file="$work/$name.valgrind" "$tool" "$@" \
    >"$work/$name.out" 2>&1 || status=$?
  if [ "$status" -eq "$want" ]; then
    echo "ok   $name (exit $status)"
  else
    echo "FAIL $name: exit $status, expected $want"
    [ "$status" -eq $memcheck_status ] && cat "$work/$name.valgrind"
    tail -n 20 "$work/$name.out"
    failures=$((failures + 1))
  fi
}

expect 0 gtm_adaptive_pgm gtm --quiet --adaptive "$data/frame.pgm" "$work/adaptive.pgm"
expect 0 gtm_fixed_png gtm --quiet --gamma 2.2 --gain 1.5 "$data/frame.png" "$work/fixed.png"
expect 0 gtm_in_place_report gtm --adaptive --in-place --report "$work/report" \
  "$data/frame.png" "$work/report.png"
expect 1 gtm_gamma_zero gtm --quiet --gamma 0 --gain 2 "$data/frame.pgm" "$work/failed.pgm"
expect 0 ltm_nv12_threads ltm --quiet --format nv12 --size 32x16 --jobs 2 \
  "$data/frames.nv12" "$work/out.nv12"
expect 0 curve_fixed_csv curve --quiet --gamma 2.2 --csv
expect 0 curve_adaptive_plot curve --quiet --adaptive --mean 30 --plot "$work/curve.svg"
expect 0 curve_pdf_plot curve --quiet --gamma 2.2 --plot "$work/curve.pdf"
expect 0 stats_png_plot stats --format nv12 --size 32x16 "$data/frames.nv12" --plot "$work/stats.png"
expect 3 truncated_input gtm --quiet --adaptive "$data/truncated.pgm" "$work/never.pgm"
expect 3 missing_input gtm --quiet --adaptive "$work/absent.pgm" "$work/never.pgm"
expect 2 bad_usage gtm --adaptive --gamma 2 "$data/frame.pgm" "$work/never.pgm"

if [ $failures -ne 0 ]; then
  echo "valgrind-tool: $failures runs failed"
  exit 1
fi
echo "valgrind-tool: every run clean"
