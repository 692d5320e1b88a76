"""Shared helpers of the package's tests: the library called directly through
its records (the C call the package must match), the tool, and planes laid
out inside larger buffers with sentinel bytes around them."""

import ctypes
import os
import subprocess

import numpy as np
import pytest

TOOL = os.environ.get("VORN_TOOL", "vornswproc")
SENTINEL = 0xA5


class _Image(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int32), ("height", ctypes.c_int32),
                ("reserved0", ctypes.c_uint8 * 16), ("buffer", ctypes.c_void_p),
                ("stride", ctypes.c_int32), ("reserved1", ctypes.c_uint8 * 52)]


class _Gtm(ctypes.Structure):
    _fields_ = [("inPlace", ctypes.c_int32), ("reserved0", ctypes.c_uint8 * 4),
                ("input", _Image), ("output", _Image), ("adaptive", ctypes.c_int32),
                ("fixed", ctypes.c_int32), ("gamma", ctypes.c_float), ("gain", ctypes.c_float),
                ("reserved1", ctypes.c_uint8 * 8)]


class _Ltm(ctypes.Structure):
    _fields_ = [("inPlace", ctypes.c_int32), ("reserved0", ctypes.c_uint8 * 4),
                ("input", _Image), ("output", _Image), ("contrastFactor", ctypes.c_float),
                ("normalizedGrayPoint", ctypes.c_float), ("clipLimit", ctypes.c_float),
                ("gridX", ctypes.c_int32), ("gridY", ctypes.c_int32),
                ("reserved1", ctypes.c_uint8 * 4)]


class _Request(ctypes.Structure):
    _fields_ = [("params", ctypes.c_void_p), ("paramSize", ctypes.c_uint32),
                ("algoType", ctypes.c_uint32)]


_library = None


def c_call(plane, gamma=None, gain=None, ltm=False):
    """The library's own answer for a packed copy of `plane`: (result, output)."""
    global _library
    if _library is None:
        _library = ctypes.CDLL(os.environ["VORN_LIBRARY"])
        _library.SWAlgoProcess.restype = ctypes.c_int32
    source = np.ascontiguousarray(plane).copy()
    target = np.zeros_like(source)
    params = _Ltm() if ltm else _Gtm()
    height, width = source.shape
    params.input.width, params.input.height, params.input.stride = width, height, width
    params.input.buffer = source.ctypes.data
    params.output = params.input
    params.output.buffer = target.ctypes.data
    if ltm:
        params.contrastFactor, params.normalizedGrayPoint, params.clipLimit = 1.0, 0.5, 2.0
        params.gridX = params.gridY = 8
    elif gamma is None:
        params.adaptive = 1
    else:
        params.fixed, params.gamma, params.gain = 1, gamma, gain
    request = _Request(ctypes.cast(ctypes.pointer(params), ctypes.c_void_p), 208,
                       1 if ltm else 0)
    return _library.SWAlgoProcess(ctypes.byref(request)), target


def run_tool(*args, check=True):
    return subprocess.run([TOOL, *map(str, args)], capture_output=True, text=True, check=check)


def frame_picture(height, width, mean, seed=1):
    """A plane of the given size whose values spread around `mean`."""
    rng = np.random.default_rng(seed)
    values = rng.normal(mean, max(mean / 3, 4), size=(height, width))
    return np.clip(values, 0, 255).astype(np.uint8)


class Laid:
    """A plane inside a bigger buffer of sentinel bytes: `view` is the plane,
    `memory` the whole buffer."""

    def __init__(self, picture, layout):
        height, width = picture.shape
        self.memory = np.full(4 * height * (width + 16) + 64, SENTINEL, np.uint8)
        if layout == "packed":
            view = self.memory[: height * width].reshape(height, width)
        elif layout == "padded":  # NV12 at a stride of width + 8, chroma after it
            stride = width + 8
            view = self.memory[: height * stride].reshape(height, stride)[:, :width]
        elif layout == "crop":  # columns 3.. of rows 2.. of a wider picture
            stride = width + 11
            whole = self.memory[: (height + 3) * stride].reshape(height + 3, stride)
            view = whole[2:2 + height, 3:3 + width]
        elif layout == "upside_down":
            stride = width + 5
            view = self.memory[: height * stride].reshape(height, stride)[::-1, :width]
        else:
            raise ValueError(layout)
        view[...] = picture
        self.view = view
        self.before = self.memory.copy()

    def changed_outside(self, view):
        """Whether any byte of the buffer outside `view` changed."""
        mask = np.ones(self.memory.shape, bool)
        rows = np.arange(view.shape[0])[:, None] * view.strides[0] + np.arange(view.shape[1])
        start = view.ctypes.data - self.memory.ctypes.data
        mask[start + rows] = False
        return bool((self.memory[mask] != self.before[mask]).any())


@pytest.fixture
def tool():
    return run_tool
