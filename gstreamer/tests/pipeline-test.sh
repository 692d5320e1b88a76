#!/usr/bin/env bash
# gst-launch-1.0 pipelines through vorntonemap, compared byte for byte with
# vornswproc on the same raw NV12 file.
#
#   pipeline-test.sh input   WORK_DIR
#   pipeline-test.sh compare WORK_DIR VORNSWPROC fixed|adaptive
#   pipeline-test.sh inspect
#
# The caller sets GST_PLUGIN_PATH to the folder of the plugin and GST_REGISTRY
# to a registry file of its own.
set -euo pipefail

fail() { echo "pipeline-test: $*" >&2; exit 1; }
size=1920x1080
caps="video/x-raw,format=NV12,width=1920,height=1080"

case "${1:-}" in
  input)
    work="$2"
    mkdir -p "$work"
    # Two bright frames of noise (mean luma near 128) and two dark frames
    # (mostly black, so the adaptive curve raises them), back to back.
    gst-launch-1.0 -q videotestsrc num-buffers=2 pattern=snow ! "$caps" \
      ! filesink location="$work/snow.nv12"
    gst-launch-1.0 -q videotestsrc num-buffers=2 pattern=ball ! "$caps" \
      ! filesink location="$work/ball.nv12"
    cat "$work/snow.nv12" "$work/ball.nv12" >"$work/input.nv12"
    rm -f "$work/snow.nv12" "$work/ball.nv12"
    [ "$(stat -c %s "$work/input.nv12")" -eq $((4 * 1920 * 1080 * 3 / 2)) ] ||
      fail "input is not four NV12 frames"
    ;;
  compare)
    work="$2" tool="$3" mode="$4"
    input="$work/input.nv12"
    case "$mode" in
      fixed) element=(vorntonemap mode=fixed gamma=2.2 gain=1)
             tool_args=(--gamma 2.2 --gain 1) ;;
      adaptive) element=(vorntonemap mode=adaptive)
                tool_args=(--adaptive) ;;
      *) fail "unknown mode $mode" ;;
    esac
    gst-launch-1.0 -q filesrc location="$input" \
      ! rawvideoparse format=nv12 width=1920 height=1080 ! "${element[@]}" \
      ! filesink location="$work/gst-$mode.nv12"
    "$tool" gtm "${tool_args[@]}" --format nv12 --size "$size" --quiet "$input" \
      "$work/tool-$mode.nv12" >/dev/null
    cmp "$work/gst-$mode.nv12" "$work/tool-$mode.nv12" ||
      fail "$mode: the pipeline's output differs from vornswproc's"
    ! cmp -s "$input" "$work/gst-$mode.nv12" || fail "$mode: the output equals the input"
    ;;
  inspect)
    # The plugin is found through GST_PLUGIN_PATH and documents its properties.
    out="$(gst-inspect-1.0 vorntonemap)" || fail "gst-inspect-1.0 does not find vorntonemap"
    for property in mode gamma gain post-messages; do
      grep -q "^  $property  *: " <<<"$out" || fail "property $property is not documented"
    done
    [ "$(grep -c 'controllable' <<<"$out")" -ge 3 ] || fail "mode, gamma, gain not controllable"
    ;;
  *)
    fail "usage: pipeline-test.sh input|compare|inspect ..."
    ;;
esac
