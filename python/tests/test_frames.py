"""vorn.read_frames and vorn.read_image read what the tool reads: frames from
an ffmpeg-made y4m and from a GStreamer-made padded I420 dump, each a view of
the file, equal to the tool's own reading of them (the tool maps the same
luma to the same bytes and passes the rest through)."""

import errno
import os
import shutil
import subprocess
import sys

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


PGM_2X2 = b"P5\n2 2\n255\n" + bytes(4)


def test_write_image_replaces_whole_and_keeps_the_mode_without_set_id_bits(tmp_path):
    path = tmp_path / "out.pgm"
    path.write_bytes(b"old")
    path.chmod(0o6750)
    with pytest.raises(ValueError):
        vorn.write_image(path, np.zeros((2, 2, 5), np.uint8))
    assert path.read_bytes() == b"old"
    vorn.write_image(path, np.zeros((2, 2), np.uint8))
    assert path.read_bytes() == PGM_2X2
    assert path.stat().st_mode & 0o7777 == 0o750
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.pgm"]


def test_write_image_follows_the_callers_own_link_and_takes_its_name(tmp_path):
    # The link's name gives the format, as the tool takes it; the target
    # is replaced and the link stays a link.
    (tmp_path / "real").mkdir()
    target = tmp_path / "real" / "picture.dat"
    target.write_bytes(b"old")
    (tmp_path / "link.pgm").symlink_to(target)
    (tmp_path / "dangling.pgm").symlink_to(tmp_path / "real" / "new.bin")
    vorn.write_image(tmp_path / "link.pgm", np.zeros((2, 2), np.uint8))
    vorn.write_image(tmp_path / "dangling.pgm", np.zeros((2, 2), np.uint8))
    assert target.read_bytes() == PGM_2X2
    assert (tmp_path / "real" / "new.bin").read_bytes() == PGM_2X2
    assert (tmp_path / "link.pgm").is_symlink() and (tmp_path / "dangling.pgm").is_symlink()
    assert sorted(p.name for p in (tmp_path / "real").iterdir()) == ["new.bin", "picture.dat"]


def _refused_in_child(run):
    """Runs run() in a child process as nobody when this is root (root may
    write anything), and gives (exception type, errno, message) or None."""
    read, write = os.pipe()
    child = os.fork()
    if child == 0:
        os.close(read)
        outcome = "None"
        try:
            if os.geteuid() == 0:
                os.setgroups([])
                os.setresgid(65534, 65534, 65534)
                os.setresuid(65534, 65534, 65534)
            run()
        except Exception as e:  # noqa: BLE001 - handed to the parent
            outcome = repr((type(e).__name__, getattr(e, "errno", None), str(e)))
        os.write(write, outcome.encode())
        os._exit(0)
    os.close(write)
    with os.fdopen(read) as f:
        outcome = f.read()
    os.waitpid(child, 0)
    return eval(outcome)


def test_write_image_refuses_a_write_protected_file(tmp_path, monkeypatch):
    # As the shell's `>` refuses it, even where the folder may be written.
    tmp_path.chmod(0o777)
    (tmp_path / "out.pgm").write_bytes(b"old")
    (tmp_path / "out.pgm").chmod(0o444)
    # A relative name: the child as nobody need not reach the folder's parents.
    monkeypatch.chdir(tmp_path)
    refused = _refused_in_child(lambda: vorn.write_image("out.pgm", np.zeros((2, 2), np.uint8)))
    assert refused == ("PermissionError", errno.EACCES, "cannot write out.pgm: Permission denied")
    assert (tmp_path / "out.pgm").read_bytes() == b"old"
    assert sorted(p.name for p in tmp_path.iterdir()) == ["out.pgm"]


@pytest.mark.parametrize("name,exception,code,reason", [
    ("folder.pgm", IsADirectoryError, errno.EISDIR, "Is a directory"),
    ("missing/out.pgm", FileNotFoundError, errno.ENOENT, "No such file or directory"),
    ("planted/link.pgm", PermissionError, errno.EACCES, "not following the symlink"),
])
def test_write_image_refusals_are_os_errors_with_the_tools_message(tmp_path, name, exception,
                                                                    code, reason):
    (tmp_path / "folder.pgm").mkdir()
    (tmp_path / "precious").write_bytes(b"old")
    if name.startswith("planted/"):
        # A link another user planted in a sticky, world-writable folder.
        if os.geteuid() != 0:
            pytest.skip("needs root to give a link to another user")
        (tmp_path / "planted").mkdir()
        (tmp_path / "planted").chmod(0o1777)
        (tmp_path / "planted" / "link.pgm").symlink_to(tmp_path / "precious")
        os.lchown(tmp_path / "planted" / "link.pgm", 65534, 65534)
    with pytest.raises(exception) as raised:
        vorn.write_image(tmp_path / name, np.zeros((2, 2), np.uint8))
    assert raised.value.errno == code
    assert str(raised.value).startswith(f"cannot write {tmp_path / name}: ")
    assert reason in str(raised.value)
    assert (tmp_path / "precious").read_bytes() == b"old"
    assert (tmp_path / "folder.pgm").is_dir() and not any((tmp_path / "folder.pgm").iterdir())


def test_write_image_to_standard_output_needs_a_format(tmp_path):
    with pytest.raises(ValueError, match="give format="):
        vorn.write_image("-", np.zeros((2, 2), np.uint8))
    script = "import numpy, vorn; print('first', flush=False); " \
             "vorn.write_image('-', numpy.zeros((2, 2), numpy.uint8), format='pgm')"
    run = subprocess.run([sys.executable, "-c", script], capture_output=True, check=True)
    assert run.stdout == b"first\n" + PGM_2X2


Y4M_2X2 = b"YUV4MPEG2 W2 H2 Cmono\nFRAME Ixyz\n" + bytes([1, 2, 3, 4]) + b"FRAME\n" + bytes(4)


@pytest.mark.parametrize("call,stdin,expected", [
    # A pipe: no size to map, read whole by the tool's reader.
    ("[(f.header, f.luma.tolist(), f.luma.flags.writeable) for f in vorn.read_frames('-')]",
     Y4M_2X2, [(b"FRAME Ixyz\n", [[1, 2], [3, 4]], False), (b"FRAME\n", [[0, 0], [0, 0]], False)]),
    ("[f.luma.tolist() for f in vorn.read_frames('-', format='y8', size=(2, 1))]",
     bytes([7, 8, 9, 10]), [[[7, 8]], [[9, 10]]]),
    ("vorn.read_image('-').tolist()", b"P5\n2 1\n255\n\x05\x06", [[5, 6]]),
])
def test_standard_input_as_dash(call, stdin, expected):
    run = subprocess.run([sys.executable, "-c", f"import vorn; print(repr({call}))"],
                         input=stdin, capture_output=True, check=True)
    assert eval(run.stdout) == expected


def test_unreadable_still():
    with pytest.raises(ValueError, match="not a PGM"):
        vorn.read_image(b"GIF89a")
