#!/usr/bin/env bash
# Static estimates of the NEON map loops: compiles the NEON kernels for
# aarch64 as the library does, takes out the inner loop of every lookup and
# ramp kernel, and prints llvm-mca's cycles per iteration (64 pixels) for
# its neoverse-n1 model (Cortex-A76/A78 class) and neoverse-v1 model (X1).
# LLVM's cortex-a76 and cortex-x1 names map to an older model, so they are
# not used. These are estimates from the models, not measurements.
#
#   bench/neon-mca.sh [kernel source]   (default: the NEON kernels of this tree)
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
src="${1:-$root/system/swprocessalgo/src/vornswprocess_kernels_neon.cpp}"
"$root/scripts/ensure-packages.sh" g++-aarch64-linux-gnu llvm-19

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
aarch64-linux-gnu-g++ -std=c++17 -O2 -fno-exceptions -fno-rtti -ffp-contract=off \
  -I"$root/system/swprocessalgo/src" -I"$root/include" -S -o "$work/neon.s" "$src"

# Lookup loops are the inline-assembly steps ("1:" to "b.ne 1b"), named by
# the number of 64-entry blocks they look up. Ramp loops are the compiled
# loops that load four vectors and multiply, named by the multiplier's
# integer part.
awk -v dir="$work" '
  /^#APP/ { app = 1; body = ""; blocks = 4; next }
  /^#NO_APP/ { app = 0; next }
  app && /^1:/ { inloop = 1; body = "loop:\n"; next }
  app && inloop {
    line = $0
    if (match(line, /\.if [0-9]+ /)) blocks = substr(line, RSTART + 4, RLENGTH - 5)
    if (line ~ /b\.ne[ \t]+1b/) {
      body = body "\tb.ne loop\n"
      name = dir "/lookup-" blocks "-blocks.s"
      if (!(name in seen)) { seen[name] = 1; printf "%s", body > name; close(name) }
      inloop = 0; next
    }
    body = body line "\n"; next
  }
  /^\.L[0-9]+:/ { label = substr($1, 1, length($1) - 1); body = "loop:\n"; next }
  label != "" && $1 ~ /^b(cs|ne|hi|cc|gt|ge)$/ && $2 == label {
    if (body ~ /umull/ && body ~ /ld1\t\{v[0-9]+\.16b - v[0-9]+\.16b\}/) {
      # By the integer part of the multiplier: saturating narrows for any, a
      # saturating add of the pixel for 1, neither for 0.
      whole = body ~ /uqxtn/ ? "other" : (body ~ /uqadd/ ? "1" : "0")
      name = dir "/ramp-whole-" whole ".s"
      printf "%s\tb.ne loop\n", body > name; close(name)
    }
    label = ""; next
  }
  label != "" && $0 !~ /^\t\./ { body = body $0 "\n" }
' "$work/neon.s"

printf "%-22s %12s %12s\n" "loop (64 pixels)" "neoverse-n1" "neoverse-v1"
for loop in "$work"/*.s; do
  [ "$loop" = "$work/neon.s" ] && continue
  printf "%-22s" "$(basename "$loop" .s)"
  for cpu in neoverse-n1 neoverse-v1; do
    cycles=$(llvm-mca-19 -mtriple=aarch64 -mcpu="$cpu" -iterations=200 "$loop" 2>/dev/null |
      awk '/Total Cycles/ { printf "%.1f", $3 / 200 }')
    printf " %12s" "${cycles:-?}"
  done
  printf "\n"
done
