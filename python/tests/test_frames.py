"""vorn.read_frames and vorn.read_image read what the tool reads: frames from
an ffmpeg-made y4m and from a GStreamer-made padded I420 dump, each a view of
the file, equal to the tool's own reading of them (the tool maps the same
luma to the same bytes and passes the rest through)."""

import shutil
import subprocess

import numpy as np
import pytest

import vorn
from conftest import frame_picture

FFMPEG = shutil.which("ffmpeg")
GST_LAUNCH = shutil.which("gst-launch-1.0")

# GStreamer's I420 at 34x18: rows rounded up to 4 bytes, planes one after the other.
GST_I420 = dict(format="i420", size=(34, 18), plane_strides=(36, 20, 20),
                plane_offsets=(0, 648, 828), frame_size=1008)


def gst_i420(path):
    if GST_LAUNCH is None:
        pytest.skip("gst-launch-1.0 not installed (Debian: gstreamer1.0-tools)")
    subprocess.run([GST_LAUNCH, "-q", "videotestsrc", "num-buffers=3", "pattern=smpte", "!",
                    "video/x-raw,format=I420,width=34,height=18,framerate=5/1", "!",
                    "videobalance", "brightness=-0.5", "!", "filesink", f"location={path}"],
                   check=True)


def ffmpeg_y4m(path, pix_fmt="yuv420p", size="35x19"):
    if FFMPEG is None:
        pytest.skip("ffmpeg not installed")
    subprocess.run([FFMPEG, "-v", "error", "-f", "lavfi", "-i",
                    f"testsrc=size={size}:rate=5,lutyuv=y=val/3", "-frames:v", "3",
                    "-pix_fmt", pix_fmt, "-f", "yuv4mpegpipe", str(path)], check=True)


def tool_args(options):
    args = ["--format", options["format"], "--size", "%dx%d" % options["size"]]
    if "plane_strides" in options:
        args += ["--plane-strides", ",".join(map(str, options["plane_strides"])),
                 "--plane-offsets", ",".join(map(str, options["plane_offsets"])),
                 "--frame-size", str(options["frame_size"])]
    return args


@pytest.mark.parametrize("producer,options", [
    ("ffmpeg-420", {}),
    ("ffmpeg-444", {}),
    ("gstreamer-i420", GST_I420),
])
def test_frames_equal_the_tools_reading(tmp_path, tool, producer, options):
    source = tmp_path / "in"
    if producer == "gstreamer-i420":
        gst_i420(source)
    else:
        ffmpeg_y4m(source, pix_fmt="yuv444p" if producer.endswith("444") else "yuv420p")
    frames = list(vorn.read_frames(source, **options))
    assert [f.index for f in frames] == [0, 1, 2]
    # The tool maps each frame's luma and keeps every other byte: so must the
    # frames read here, mapped the same way, line up with its output.
    tool("gtm", "--adaptive", "--quiet", *(tool_args(options) if options else []),
         source, tmp_path / "out")
    mapped = list(vorn.read_frames(tmp_path / "out", **options))
    assert len(mapped) == 3
    for frame, out in zip(frames, mapped):
        assert not frame.luma.flags.writeable and not frame.luma.flags.owndata
        assert (vorn.gtm(frame.luma).output == out.luma).all()
        assert frame.header == out.header
        for plane, out_plane in zip(frame.planes[1:], out.planes[1:]):
            assert (plane == out_plane).all()
    if not options:
        assert frames[0].header.startswith(b"FRAME")
        assert frames[0].layout.format == ("i444" if producer.endswith("444") else "i420")


def test_gstreamer_padded_frame_planes_sit_at_their_offsets(tmp_path):
    gst_i420(tmp_path / "in.i420")
    frame = next(vorn.read_frames(tmp_path / "in.i420", **GST_I420))
    assert frame.luma.shape == (18, 34) and frame.luma.strides == (36, 1)
    assert [p.shape for p in frame.planes] == [(18, 34), (9, 17), (9, 17)]
    assert [p.strides[0] for p in frame.planes] == [36, 20, 20]
    base = frame.data.ctypes.data
    assert [p.ctypes.data - base for p in frame.planes] == [0, 648, 828]
    # A luma view of the file, zero-copy, mapped into a new array.
    r = vorn.gtm(frame.luma)
    assert r.output.strides == (36, 1)


def test_raw_frames_from_bytes_and_the_tools_messages():
    layout_bytes = 4 * 2 * 3 // 2
    data = bytes(range(layout_bytes * 2))
    frames = list(vorn.read_frames(data, format="nv12", size="4x2"))
    assert len(frames) == 2 and (frames[1].luma.ravel() == np.arange(12, 20)).all()
    with pytest.raises(ValueError, match="frame"):
        list(vorn.read_frames(data[:-1], format="nv12", size="4x2"))
    with pytest.raises(ValueError, match="unknown raw format 'nv99'"):
        vorn.read_frames(data, format="nv99", size="4x2")
    with pytest.raises(ValueError, match="not a y4m stream"):
        list(vorn.read_frames(data))


@pytest.mark.parametrize("stream,message", [
    (b"YUV4MPEG2 W4 H2 C420jpeg\nFRAME\n" + bytes(11), "y4m frame 0: frame truncated: 11 of 12"),
    (b"YUV4MPEG2 W4 H2 C420jpeg\nFRAME\n" + bytes(12) + b"FRAM", "y4m frame 1: FRAME header"),
    (b"YUV4MPEG2 W4 H2 C420p10\n", "is not supported"),
])
def test_bad_y4m_streams(stream, message):
    with pytest.raises(ValueError, match=message):
        list(vorn.read_frames(stream))


def test_y4m_frame_parameters_are_kept():
    stream = b"YUV4MPEG2 W2 H2 Cmono\nFRAME Ixyz\n" + bytes(4) + b"FRAME\n" + bytes([9] * 4)
    frames = list(vorn.read_frames(stream))
    assert [f.header for f in frames] == [b"FRAME Ixyz\n", b"FRAME\n"]
    assert (frames[1].luma == 9).all()


@pytest.mark.parametrize("name,shape", [("gray.pgm", (5, 7)), ("rgb.png", (5, 7, 3)),
                                        ("gray.png", (5, 7))])
def test_stills_round_trip_through_the_tools_codecs(tmp_path, name, shape):
    picture = frame_picture(5, 7 * (shape[2] if len(shape) == 3 else 1), 90).reshape(shape)
    vorn.write_image(tmp_path / name, picture)
    assert (vorn.read_image(tmp_path / name) == picture).all()
    assert vorn.read_image(tmp_path / name, luma=True).shape == (5, 7)


def test_luma_of_a_colour_still_is_what_the_tool_maps(tmp_path, tool):
    picture = frame_picture(6, 8 * 3, 90).reshape(6, 8, 3)
    vorn.write_image(tmp_path / "in.png", picture)
    run = tool("gtm", "--adaptive", tmp_path / "in.png", tmp_path / "out.png")
    r = vorn.gtm(vorn.read_image(tmp_path / "in.png", luma=True))
    assert f"mean luma {r.mean_luma_text}, gain {r.gain_text}, gamma {r.gamma_text}" in run.stdout


def test_write_image_is_whole_or_nothing_and_keeps_the_mode(tmp_path):
    path = tmp_path / "out.pgm"
    path.write_bytes(b"old")
    path.chmod(0o640)
    with pytest.raises(ValueError):
        vorn.write_image(path, np.zeros((2, 2, 5), np.uint8))
    assert path.read_bytes() == b"old"
    vorn.write_image(path, np.zeros((2, 2), np.uint8))
    assert path.read_bytes() == b"P5\n2 2\n255\n" + bytes(4)
    assert path.stat().st_mode & 0o777 == 0o640
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.pgm"]


def test_unreadable_still():
    with pytest.raises(ValueError, match="not a PGM"):
        vorn.read_image(b"GIF89a")
