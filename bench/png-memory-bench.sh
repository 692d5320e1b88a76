#!/usr/bin/env bash
# Peak memory of vornswproc on the largest PNG it accepts in one piece: a
# 32768x4096 RGBA image (2^27 pixels, the pixel limit; 512 MiB decoded, about
# 0.5 MB as a file), through the adaptive GTM with and without --report.
# Never part of the tests.
#
#   bench/png-memory-bench.sh
#
# The image: a dark horizontal ramp (values 0 to 63, so that the adaptive
# curve is not the identity), the same in every row, opaque. Peak RSS is GNU
# time's maximum resident set size. Checked, and printed as PASS or FAIL:
# each run's peak RSS <= 1.5 x the decoded image (768 MiB).
#
# Environment: BUILD_DIR (default build-tool-bench), JOBS, VORN_TOOL (a tool
# binary to measure instead of building one).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-tool-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ -x /usr/bin/time ] || "$root/scripts/ensure-packages.sh" time

tool="${VORN_TOOL:-}"
if [ -z "$tool" ]; then
  "$root/scripts/ensure-packages.sh" cmake make g++ pkg-config libcli11-dev libpng-dev \
    libcairo2-dev fonts-dejavu-core
  cmake -S "$root" -B "$build" --log-level=NOTICE -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target vornswproc >/dev/null
  tool="$build/bin/vornswproc"
fi

work="$(mktemp -d "${TMPDIR:-/tmp}/vorn-png-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

width=32768 height=4096
/usr/bin/python3 - "$work/big.png" "$width" "$height" <<'PY'
import struct, sys, zlib
path, width, height = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
row = b"\0" + b"".join(bytes([v, v, v, 255]) for v in ((x * 64) // width for x in range(width)))
z = zlib.compressobj(9)
data = b"".join(z.compress(row) for _ in range(height)) + z.flush()
def chunk(kind, body):
    return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
with open(path, "wb") as f:
    f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", data) + chunk(b"IEND", b""))
PY

decoded_kb=$((width * height * 4 / 1024))
limit_kb=$((decoded_kb * 3 / 2))
printf 'input: %sx%s RGBA PNG of %s bytes, %s MiB decoded; limit %s MiB (1.5 x)\n' \
  "$width" "$height" "$(stat -c %s "$work/big.png")" $((decoded_kb / 1024)) $((limit_kb / 1024))

status=0
measure() {  # NAME ARGS...
  local name="$1"
  shift
  rm -rf "$work/out.png" "$work/report"
  /usr/bin/time -f '%M %e' -o "$work/time" "$tool" gtm --adaptive --quiet "$@" >/dev/null
  local peak seconds verdict=PASS
  read -r peak seconds <"$work/time"
  [ "$peak" -le "$limit_kb" ] || { verdict=FAIL; status=1; }
  printf '%-16s peak RSS %6s MiB = %s x the decoded image, %6s s  %s\n' "$name" \
    $((peak / 1024)) "$(awk -v p="$peak" -v d="$decoded_kb" 'BEGIN { printf "%.2f", p / d }')" \
    "$seconds" "$verdict"
}
measure "gtm" "$work/big.png" "$work/out.png"
measure "gtm --report" "$work/big.png" "$work/out.png" --report "$work/report"
exit $status
