#!/usr/bin/env bash
# gst-launch-1.0 pipelines through vorntonemap, compared byte for byte with
# vornswproc on the same raw NV12 file.
#
#   pipeline-test.sh input   WORK_DIR
#   pipeline-test.sh compare WORK_DIR VORNSWPROC fixed|adaptive
#   pipeline-test.sh layout  WORK_DIR VORNSWPROC I420|NV12|Y42B
#   pipeline-test.sh gstlayout WORK_DIR VORNSWPROC FORMAT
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
  layout)
    # GStreamer's own buffers at an odd size, padded as GStreamer pads them,
    # dumped to a file: vornswproc reads them through the three layout
    # options and writes what vorntonemap writes in a pipeline.
    work="$2" tool="$3" format="$4"
    w=1281 h=721
    up() { echo $(( ($1 + $2 - 1) / $2 * $2 )); }  # round $1 up to a multiple of $2
    # GStreamer's layout rules (gst_video_info_set_format) for these formats.
    s0=$(up $w 4)
    case "$format" in
      I420) s1=$(up $(( $(up $w 2) / 2 )) 4) s2=$s1
            o1=$(( s0 * $(up $h 2) )) ch=$(( $(up $h 2) / 2 ))
            o2=$(( o1 + s1 * ch )) size=$(( o2 + s1 * ch ))
            strides=$s0,$s1,$s2 offsets=0,$o1,$o2 ;;
      NV12) s1=$s0 o1=$(( s0 * $(up $h 2) )) size=$(( o1 + s0 * $(up $h 2) / 2 ))
            strides=$s0,$s1 offsets=0,$o1 ;;
      Y42B) s1=$(( $(up $w 8) / 2 )) o1=$(( s0 * h )) o2=$(( o1 + s1 * h ))
            size=$(( o2 + s1 * h ))
            strides=$s0,$s1,$s1 offsets=0,$o1,$o2 ;;
      *) fail "unknown format $format" ;;
    esac
    mkdir -p "$work"
    dump="$work/dump-$format.raw"
    # Two dark frames (the adaptive curve raises them).
    gst-launch-1.0 -q videotestsrc num-buffers=2 pattern=smpte ! videobalance brightness=-0.5 \
      ! "video/x-raw,format=$format,width=$w,height=$h" ! filesink location="$dump"
    [ "$(stat -c %s "$dump")" -eq $(( 2 * size )) ] ||
      fail "$format: the dump is not two frames of $size bytes: GStreamer lays frames out otherwise"
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$format")
    gst-launch-1.0 -q filesrc location="$dump" \
      ! rawvideoparse format="$lower" width=$w height=$h ! vorntonemap mode=adaptive \
      ! filesink location="$work/gst-$format.raw"
    "$tool" gtm --adaptive --quiet --format "$format" --size "${w}x$h" --plane-strides "$strides" \
      --plane-offsets "$offsets" --frame-size "$size" "$dump" "$work/tool-$format.raw" >/dev/null
    cmp "$work/gst-$format.raw" "$work/tool-$format.raw" ||
      fail "$format: the pipeline's output differs from vornswproc's"
    ! cmp -s "$dump" "$work/gst-$format.raw" || fail "$format: the output equals the input"
    rm -f "$dump" "$work/gst-$format.raw" "$work/tool-$format.raw"
    ;;
  gstlayout)
    # GStreamer's own buffers at odd sizes, read with --layout gstreamer
    # alone: the tool finds exactly the frames GStreamer wrote and writes what
    # vorntonemap writes; the packed reading is refused with a hint naming
    # the option.
    work="$2" tool="$3" format="$4"
    lower=$(tr '[:upper:]' '[:lower:]' <<<"$format")
    mkdir -p "$work"
    for geometry in 1281x721 642x363 40x20; do
      w=${geometry%x*} h=${geometry#*x}
      dump="$work/gst-dump-$format.raw"
      # videobalance darkens in a format of its own; videoconvert gives FORMAT.
      gst-launch-1.0 -q videotestsrc num-buffers=2 pattern=smpte ! videobalance brightness=-0.5 \
        ! videoconvert ! "video/x-raw,format=$format,width=$w,height=$h" \
        ! filesink location="$dump"
      gst-launch-1.0 -q filesrc location="$dump" \
        ! rawvideoparse format="$lower" width=$w height=$h ! vorntonemap mode=adaptive \
        ! filesink location="$work/gst-out-$format.raw"
      said="$("$tool" gtm --adaptive --format "$format" --size "$geometry" --layout gstreamer \
        "$dump" "$work/tool-out-$format.raw")" || fail "$format $geometry: the tool refused the dump"
      grep -qx 'frames: 2' <<<"$said" || fail "$format $geometry: not two frames: $said"
      cmp "$work/gst-out-$format.raw" "$work/tool-out-$format.raw" ||
        fail "$format $geometry: the pipeline's output differs from vornswproc's"
      # Where the packed layout differs, the refusal names the option.
      if ! "$tool" gtm --adaptive --quiet --format "$format" --size "$geometry" "$dump" \
           "$work/packed-$format.raw" 2>"$work/packed-$format.err"; then
        grep -q -- '--layout gstreamer' "$work/packed-$format.err" ||
          fail "$format $geometry: no hint of --layout gstreamer: $(cat "$work/packed-$format.err")"
      fi
      rm -f "$dump" "$work"/gst-out-$format.raw "$work"/tool-out-$format.raw "$work"/packed-$format.*
    done
    ;;
  inspect)
    # The plugin is found through GST_PLUGIN_PATH and documents its properties.
    out="$(gst-inspect-1.0 vorntonemap)" || fail "gst-inspect-1.0 does not find vorntonemap"
    for property in mode gamma gain post-messages; do
      grep -q "^  $property  *: " <<<"$out" || fail "property $property is not documented"
    done
    [ "$(grep -c 'controllable' <<<"$out")" -ge 3 ] || fail "mode, gamma, gain not controllable"
    # The plugin declares the project's licence.
    grep -q '^  License  *Apache 2.0$' <<<"$(gst-inspect-1.0 vorn)" ||
      fail "the plugin does not declare the Apache 2.0 licence"
    ;;
  *)
    fail "usage: pipeline-test.sh input|compare|inspect ..."
    ;;
esac
