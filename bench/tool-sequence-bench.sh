#!/usr/bin/env bash
# Throughput and memory of vornswproc on raw sequences, against `cp` of the
# same file in the same run, and of the same frames as a y4m stream against
# the raw run. Never part of the tests.
#
#   bench/tool-sequence-bench.sh [ROUNDS]        (default 7 rounds)
#
# Workload: 1080p NV12 frames of random luma below 128 (a mean near 64, so
# that the adaptive curve is not the identity), adaptive GTM, input and
# output on tmpfs (/dev/shm, or TMPDIR if /dev/shm is missing). Every
# setting runs once per round (in reverse order every other round) to a path
# removed before each run (cp and the tool both write a new file). Each
# setting's median and fastest run are shown; the checks use the fastest.
# Peak RSS is GNU time's maximum resident set size.
#
# Checked, and printed as PASS or FAIL:
#   300 frames: the default --jobs <= 1.2 x cp; within 5 % of the fastest
#               --jobs; peak RSS <= 64 MB
#   30 frames:  the default no slower than --jobs 1: by construction when
#               the default is 1, else within 5 % over 5 x ROUNDS runs each
#   y4m:        300 frames as a y4m stream (4:2:0, the same bytes with a FRAME
#               line before each) within 5 % of the raw i420 run, peak RSS
#               within 1 MB of it
#   50 MP:      4 NV12 frames of 8160x6120 (75 MB each; --jobs 1, 2 and 4
#               shown): --jobs 1 holds at most 2.2 x a frame
#
# Environment: BUILD_DIR (default build-tool-bench), JOBS, VORN_TOOL (a tool
# binary to measure instead of building one).
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
rounds="${1:-7}"
build="${BUILD_DIR:-$root/build-tool-bench}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"
[ -x /usr/bin/time ] || "$root/scripts/ensure-packages.sh" time

tool="${VORN_TOOL:-}"
if [ -z "$tool" ]; then
  "$root/scripts/ensure-packages.sh" cmake make g++ pkg-config libcli11-dev libpng-dev
  cmake -S "$root" -B "$build" --log-level=NOTICE -DCMAKE_BUILD_TYPE=Release \
    -DBUILD_TESTING=OFF >/dev/null
  cmake --build "$build" -j "$jobs" --target vornswproc >/dev/null
  tool="$build/bin/vornswproc"
fi

base="/dev/shm"
[ -d "$base" ] && [ -w "$base" ] || base="${TMPDIR:-/tmp}"
work="$(mktemp -d "$base/vorn-tool-bench.XXXXXX")"
trap 'rm -rf "$work"' EXIT

frame=$((1920 * 1080 * 3 / 2))
# 30 distinct frames, then the same 30 ten times over.
head -c $((30 * frame)) /dev/urandom | tr '\200-\377' '\000-\177' >"$work/30.nv12"
for _ in $(seq 10); do cat "$work/30.nv12"; done >"$work/300.nv12"
big=$((8160 * 6120 * 3 / 2))
head -c "$big" /dev/urandom | tr '\200-\377' '\000-\177' >"$work/big1.nv12"
for _ in $(seq 4); do cat "$work/big1.nv12"; done >"$work/big.nv12"
rm -f "$work/big1.nv12"
# The same frames (read as i420) as a y4m stream.
{
  printf 'YUV4MPEG2 W1920 H1080 F30:1 Ip A1:1 C420jpeg\n'
  for _ in $(seq 10); do
    for i in $(seq 0 29); do
      printf 'FRAME\n'
      dd if="$work/30.nv12" bs="$frame" skip="$i" count=1 status=none
    done
  done
} >"$work/300.y4m"

cores="$(nproc 2>/dev/null || echo 1)"
settings=(cp default 1 2 3 4 6 8)
[ "$cores" -gt 8 ] && settings+=("$cores")

# One run: prints "seconds peak_kB".
run() {  # SETTING INPUT
  local setting="$1" input="$2" out="$work/out.nv12" start end
  [ "$setting" != y4m ] || out="$work/out.y4m"
  rm -f "$out"
  local cmd=()
  case "$setting" in
    cp) cmd=(cp "$input" "$out") ;;
    i420) cmd=("$tool" gtm --adaptive --quiet --format i420 --size 1920x1080 "$input" "$out") ;;
    y4m) cmd=("$tool" gtm --adaptive --quiet "$work/300.y4m" "$out") ;;
    default) cmd=("$tool" gtm --adaptive --quiet --format nv12 --size 1920x1080 "$input" "$out") ;;
    big*) cmd=("$tool" gtm --adaptive --quiet --format nv12 --size 8160x6120 --jobs "${setting#big}"
               "$input" "$out") ;;
    *) cmd=("$tool" gtm --adaptive --quiet --format nv12 --size 1920x1080 --jobs "$setting"
            "$input" "$out") ;;
  esac
  start="$(date +%s%N)"
  /usr/bin/time -f %M -o "$work/rss" "${cmd[@]}"
  end="$(date +%s%N)"
  echo "$(( (end - start) / 1000 )) $(cat "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

measure() {  # INPUT LABEL ROUNDS SETTINGS...
  local input="$1" label="$2" count="$3"
  shift 3
  local s r
  for s in "$@"; do : >"$work/t.$label.$s"; : >"$work/m.$label.$s"; done
  local order=("$@") reversed=()
  for ((r = ${#order[@]} - 1; r >= 0; r--)); do reversed+=("${order[r]}"); done
  for r in $(seq "$count"); do
    # Every other round in reverse: a run's place in the round, not only
    # its setting, moves its time by several per cent.
    local this=("${order[@]}")
    [ $((r % 2)) -eq 0 ] && this=("${reversed[@]}")
    for s in "${this[@]}"; do
      read -r t m < <(run "$s" "$input")
      echo "$t" >>"$work/t.$label.$s"
      echo "$m" >>"$work/m.$label.$s"
    done
  done
}

ms() { awk -v us="$1" 'BEGIN { printf "%.1f", us / 1000 }'; }

default_jobs="$("$tool" gtm --help | sed -n 's/.*(default \([0-9]*\)[;)].*/\1/p' | head -1)"
echo "vornswproc sequence benchmark: $rounds rounds, $cores cores, files in $base"
echo "CPU: $(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | cut -d: -f2- | sed 's/^ *//')"
echo "default --jobs: $default_jobs"

measure "$work/300.nv12" long "$rounds" "${settings[@]}"
measure "$work/30.nv12" short $((5 * rounds)) default 1
measure "$work/300.nv12" y4m "$rounds" i420 y4m
measure "$work/big.nv12" big "$rounds" big1 big2 big4

fastest() { sort -n | head -1; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }

cp_med="$(median <"$work/t.long.cp")"
cp_min="$(fastest <"$work/t.long.cp")"
printf '\n300 frames (%d MB), %d runs each:\n' $((300 * frame / 1000000)) "$rounds"
printf '  %-10s %10s %8s %11s %8s %12s\n' setting "median ms" "x cp" "fastest ms" "x cp" \
  "peak RSS MB"
best_min=""
for s in "${settings[@]}"; do
  med="$(median <"$work/t.long.$s")"
  min="$(fastest <"$work/t.long.$s")"
  rss="$(sort -n "$work/m.long.$s" | tail -1)"
  if [ "$s" != cp ] && { [ -z "$best_min" ] || [ "$min" -lt "$best_min" ]; }; then
    best_min="$min"
  fi
  name="$s"; [ "$s" = cp ] || [ "$s" = default ] || name="--jobs $s"
  printf '  %-10s %10s %8s %11s %8s %12s\n' "$name" "$(ms "$med")" "$(ratio "$med" "$cp_med")" \
    "$(ms "$min")" "$(ratio "$min" "$cp_min")" "$(mb "$rss")"
done

default_min="$(fastest <"$work/t.long.default")"
default_rss="$(sort -n "$work/m.long.default" | tail -1)"
short_default="$(fastest <"$work/t.short.default")"
short_one="$(fastest <"$work/t.short.1")"
printf '\n30 frames, %d runs each: default %s ms, --jobs 1 %s ms (medians %s and %s)\n\n' \
  $((5 * rounds)) "$(ms "$short_default")" "$(ms "$short_one")" \
  "$(ms "$(median <"$work/t.short.default")")" "$(ms "$(median <"$work/t.short.1")")"

raw_min="$(fastest <"$work/t.y4m.i420")" y4m_min="$(fastest <"$work/t.y4m.y4m")"
raw_rss="$(sort -n "$work/m.y4m.i420" | tail -1)" y4m_rss="$(sort -n "$work/m.y4m.y4m" | tail -1)"
printf '300 frames as y4m, %d runs each: raw i420 %s ms (%s MB), y4m %s ms (%s MB), medians %s and %s\n\n' \
  "$rounds" "$(ms "$raw_min")" "$(mb "$raw_rss")" "$(ms "$y4m_min")" "$(mb "$y4m_rss")" \
  "$(ms "$(median <"$work/t.y4m.i420")")" "$(ms "$(median <"$work/t.y4m.y4m")")"

printf '50 MP, 4 frames (%d MB), %d runs each:\n' $((4 * big / 1000000)) "$rounds"
for s in big1 big2 big4; do
  printf '  --jobs %s  median %s ms, fastest %s ms, peak RSS %s MB (%s x a frame)\n' "${s#big}" \
    "$(ms "$(median <"$work/t.big.$s")")" "$(ms "$(fastest <"$work/t.big.$s")")" \
    "$(mb "$(sort -n "$work/m.big.$s" | tail -1)")" \
    "$(ratio "$(( $(sort -n "$work/m.big.$s" | tail -1) * 1024 ))" "$big")"
done
echo
big_rss="$(sort -n "$work/m.big.big1" | tail -1)"

# The verdicts compare fastest runs: on a shared machine the other load only
# ever slows a run down, so the fastest of several is the steadiest figure.
verdict() {  # TEXT CONDITION(awk)
  if awk "BEGIN { exit !($2) }"; then echo "PASS  $1"; else echo "FAIL  $1"; fi
}
verdict "300 frames: default <= 1.2 x cp" "$default_min <= 1.2 * $cp_min"
verdict "300 frames: default within 5 % of the fastest --jobs" "$default_min <= 1.05 * $best_min"
verdict "300 frames: default peak RSS <= 64 MB" "$default_rss <= 64 * 1024"
verdict "y4m: within 5 % of the raw run" "$y4m_min <= 1.05 * $raw_min"
verdict "y4m: peak RSS within 1 MB of the raw run" "$y4m_rss <= $raw_rss + 1024"
verdict "50 MP: --jobs 1 peak RSS <= 2.2 x a frame" "$big_rss * 1024 <= 2.2 * $big"
if [ "$default_jobs" = 1 ]; then
  echo "PASS  30 frames: default no slower than --jobs 1 (the default is --jobs 1)"
else
  verdict "30 frames: default no slower than --jobs 1 (5 % noise)" \
    "$short_default <= 1.05 * $short_one"
fi
