"""Frames and stills from files, read with the vornswproc tool's own readers.

A file is mapped into memory (or read, when it cannot be mapped) and every
frame is a numpy view of it: nothing is copied, and the views are read-only.
"""

import mmap
import os
import stat
import sys

import numpy as np

from . import _vorn


class Frame:
    """One frame of a y4m stream or raw dump, as read-only views of the file.

    index: 0-based within the file. data: the frame's bytes (1-D), padding
    and chroma included. luma: the luma plane (rows, columns) at its stride.
    planes: every plane (rows, row bytes) at its stride, luma first.
    layout: the vorn.Layout of the frame. header: a y4m frame's FRAME line
    (bytes), None for a raw dump.
    """

    __slots__ = ("index", "data", "luma", "planes", "layout", "header")

    def __init__(self, index, data, layout, header=None):
        self.index = index
        self.data = data
        self.layout = layout
        self.header = header
        self.planes = [
            np.ndarray((rows, row_bytes), np.uint8, buffer=data, offset=offset,
                       strides=(stride, 1))
            for offset, stride, row_bytes, rows in layout.planes
        ]
        self.luma = self.planes[0][:, : layout.width]

    def __repr__(self):
        return f"Frame({self.index}, {self.layout!r})"


# The most read_frames takes from standard input, and read_image (the
# tool's limit of a still).
_STREAM_LIMIT = 1 << 62
_IMAGE_LIMIT = 1 << 30


def _contents(source, limit=_STREAM_LIMIT):
    """The bytes of a file (mapped), of standard input ("-", read whole by
    the tool's reader), or of a bytes-like object, as uint8."""
    if isinstance(source, str) and source == "-":
        data = _vorn._read_standard_input(limit)
        data.flags.writeable = False  # views of the input, as a mapped file's
        return data
    if not isinstance(source, (str, os.PathLike)):
        return np.frombuffer(source, dtype=np.uint8)
    with open(source, "rb") as f:
        info = os.fstat(f.fileno())
        if not stat.S_ISREG(info.st_mode) or info.st_size == 0:
            return np.frombuffer(f.read(), dtype=np.uint8)
        mapped = mmap.mmap(f.fileno(), 0, access=mmap.ACCESS_READ)
    return np.frombuffer(mapped, dtype=np.uint8)


def _size(size):
    if isinstance(size, str):
        width, sep, height = size.lower().partition("x")
        if not sep:
            raise ValueError(f"size '{size}' is not WIDTHxHEIGHT")
        return int(width), int(height)
    width, height = size
    return int(width), int(height)


def read_frames(source, format=None, size=None, stride=0, plane_strides=(),
                plane_offsets=(), frame_size=0):
    """Iterates over the frames of a y4m stream or a raw dump.

    source: a path, "-" for standard input (read whole before the first
    frame), or a bytes-like object holding the whole file.
    Without format the source must be a y4m stream (its header gives the
    layout). With format (y8, nv12, nv21, i420, yv12, nv16, nv61, i422, i444,
    or GStreamer's names) it is a raw dump of frames of size (width, height)
    or "WxH", laid out as the tool's --stride, --plane-strides,
    --plane-offsets and --frame-size say. Yields vorn.Frame objects; raises
    ValueError with the tool's message for input it does not read.
    """
    data = _contents(source)
    if format is None:
        if size is not None:
            raise TypeError("size= describes a raw dump: give format= too")
        return _y4m_frames(data)
    if size is None:
        raise TypeError("a raw dump needs size=(width, height)")
    width, height = _size(size)
    layout = _vorn._raw_layout(format, width, height, stride, list(plane_strides),
                               list(plane_offsets), frame_size)
    return _raw_frames(data, layout)


def _y4m_frames(data):
    layout, _chroma, offset = _vorn._y4m_stream(data)
    index = 0
    while True:
        span = _vorn._y4m_frame(data, offset, layout, index)
        if span is None:
            return
        header_at, header_bytes, frame_at, offset = span
        header = data[header_at:header_at + header_bytes].tobytes()
        yield Frame(index, data[frame_at:frame_at + layout.frame_bytes], layout, header)
        index += 1


def _raw_frames(data, layout):
    count = _vorn._raw_frame_count(len(data), layout)
    for index in range(count):
        at = _vorn._raw_frame_offset(data, layout, index)
        yield Frame(index, data[at:at + layout.frame_bytes], layout)


def read_image(source, luma=False):
    """A PGM (P5) or PNG still as a new uint8 array, read by the tool's reader.

    source: a path, "-" for standard input, or a bytes-like object.

    (rows, columns) for gray images, (rows, columns, channels) for gray+alpha,
    RGB and RGBA (a palette is expanded). With luma=True, the luma plane the
    tool maps (full-range BT.601 Y of a colour image).
    """
    return _vorn._decode_image(_contents(source, _IMAGE_LIMIT), luma)


def write_image(path, image, format=None):
    """Writes a uint8 image as PGM or PNG through the tool's output door, as
    the tool writes its outputs.

    format: "pgm" or "png"; by default the extension of path as given (a
    symbolic link's own name, as the tool takes it). "-" is standard
    output (give format=). A regular file is replaced whole once complete
    and keeps its permission bits (set-user-ID and set-group-ID dropped); a
    new one gets 0666 less the umask. Symbolic links are followed as the
    kernel follows them (one that another user planted in a sticky,
    world-writable folder is not). Raises ValueError for an image or format
    it cannot write, and OSError with the tool's message for a path it does
    not write: PermissionError for a write-protected file or folder,
    IsADirectoryError for a directory, FileNotFoundError for a missing
    folder; the file is then left as it was.
    """
    name = os.fsdecode(path)
    raw = os.fsencode(path)
    kind = format if format is not None else _vorn._extension_of(raw)
    image = np.asarray(image)
    if image.dtype != np.uint8:
        raise TypeError(f"image must have dtype uint8, not {image.dtype}")
    if kind not in ("pgm", "png"):
        raise ValueError(f"images are written as .pgm or .png, not {name!r} "
                         "(give format='pgm' or 'png')")
    if _vorn._writes_descriptor(raw):
        # What Python buffered for the same descriptor goes out first.
        for stream in (sys.stdout, sys.stderr):
            if stream is not None:
                stream.flush()
    _vorn._write_image(raw, image, kind)
