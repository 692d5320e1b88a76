"""Every array the library cannot take as it lies is refused before the call,
with TypeError or ValueError naming the rule, and nothing is written."""

import re

import numpy as np
import pytest

import vorn

PLANE = np.zeros((8, 16), np.uint8)


def padded(stride_extra=8, rows=8, width=16):
    return np.zeros((rows, width + stride_extra), np.uint8)[:, :width]


def read_only():
    a = np.zeros((8, 16), np.uint8)
    a.flags.writeable = False
    return a


REFUSALS = [
    # what, call, exception, message
    ("not an array", lambda: vorn.gtm(b"\0" * 16), TypeError,
     "plane must be a numpy.ndarray, not bytes"),
    ("list", lambda: vorn.gtm([[1, 2]]), TypeError, "plane must be a numpy.ndarray, not list"),
    ("dtype", lambda: vorn.gtm(np.zeros((8, 8), np.uint16)), TypeError,
     "plane must have dtype uint8, not uint16 (no conversion is made)"),
    ("1-D", lambda: vorn.gtm(np.zeros(16, np.uint8)), ValueError,
     "plane must be 2-D (rows, columns), not 1-D"),
    ("3-D", lambda: vorn.gtm(np.zeros((4, 4, 3), np.uint8)), ValueError,
     "plane must be 2-D (rows, columns), not 3-D"),
    ("columns", lambda: vorn.gtm(PLANE[:, ::2]), ValueError,
     "plane's columns must be contiguous (column stride 1, not 2)"),
    ("transposed", lambda: vorn.gtm(PLANE.T), ValueError,
     "plane's columns must be contiguous (column stride 1, not 16)"),
    ("in place on read-only", lambda: vorn.gtm(read_only(), in_place=True), ValueError,
     "in_place=True needs a writeable plane"),
    ("out and in place", lambda: vorn.gtm(np.zeros((8, 16), np.uint8),
                                          out=np.zeros((8, 16), np.uint8), in_place=True),
     TypeError, "out= and in_place=True exclude each other"),
    ("gamma alone", lambda: vorn.gtm(PLANE, gamma=2.2), TypeError,
     "gtm() takes gamma and gain together"),
    ("gain alone", lambda: vorn.gtm(PLANE, gain=1.0), TypeError,
     "gtm() takes gamma and gain together"),
    ("out dtype", lambda: vorn.gtm(PLANE, out=np.zeros((8, 16), np.int8)), TypeError,
     "out must have dtype uint8, not int8"),
    ("out type", lambda: vorn.gtm(PLANE, out=bytearray(128)), TypeError,
     "out must be a numpy.ndarray, not bytearray"),
    ("out shape", lambda: vorn.gtm(PLANE, out=np.zeros((8, 15), np.uint8)), ValueError,
     "out must have the plane's shape (8, 16), not (8, 15)"),
    ("out layout", lambda: vorn.gtm(PLANE, out=padded()), ValueError,
     "out must be laid out like the plane (row stride 16, not 24)"),
    ("out upside down", lambda: vorn.gtm(PLANE, out=np.zeros((8, 16), np.uint8)[::-1]),
     ValueError, "out must be laid out like the plane (row stride 16, not -16)"),
    ("out read-only", lambda: vorn.gtm(PLANE, out=read_only()), ValueError, "out is read-only"),
    ("ltm past the memory", lambda: vorn.ltm(np.zeros((8, 24), np.uint8)[:, 8:]), ValueError,
     "ltm copies whole rows, stride bytes each: the padding after plane's last row"),
    ("tone_table nothing", lambda: vorn.tone_table(), TypeError, "tone_table() takes mean="),
    ("tone_table both", lambda: vorn.tone_table(mean=3.0, gamma=1.0, gain=1.0), TypeError,
     "tone_table() takes mean="),
    ("grid", lambda: vorn.ltm(PLANE, grid=(1 << 31, 8)), ValueError,
     "grid x 2147483648 does not fit the library's 32-bit field"),
]


@pytest.mark.parametrize("what,call,error,message", REFUSALS, ids=[r[0] for r in REFUSALS])
def test_refused_with_the_rule(what, call, error, message):
    with pytest.raises(error, match=re.escape(message)):
        call()


def overlapping():
    memory = np.arange(200, dtype=np.uint8)
    plane = memory[:128].reshape(8, 16)
    return memory, plane, memory[8:136].reshape(8, 16)


def test_out_overlapping_the_plane_is_refused_and_nothing_written():
    memory, plane, out = overlapping()
    before = memory.copy()
    with pytest.raises(ValueError, match="out overlaps the plane without being it"):
        vorn.gtm(plane, gamma=2.2, gain=1.0, out=out)
    assert (memory == before).all()


@pytest.mark.parametrize("call", [vorn.gtm, vorn.ltm])
def test_out_in_the_planes_row_padding_is_refused(call):
    # Rows of 8 at stride 16, out's rows in the plane's padding: the LTM
    # copies the padding, and for both an overlap is judged on the bytes from
    # a plane's first to its last.
    memory = np.zeros(16 * 9, np.uint8)
    plane = memory[: 16 * 8].reshape(8, 16)[:, :8]
    out = memory[8: 8 + 16 * 8].reshape(8, 16)[:, :8]
    with pytest.raises(ValueError, match="out overlaps the plane without being it"):
        call(plane, out=out)


def test_out_that_is_the_plane_is_the_in_place_call():
    plane = np.full((4, 4), 50, np.uint8)
    r = vorn.gtm(plane, out=plane)
    assert r.output is plane and (plane == 108).all()


def test_single_row_or_column_with_any_stride_along_it():
    rows = np.zeros((1, 32), np.uint8)[:, ::1]
    column = np.full((16, 4), 50, np.uint8)[:, 1:2]
    assert (vorn.gtm(column).output == 108).all()
    assert vorn.ltm(rows).output.shape == (1, 32)


def test_a_read_only_plane_maps_into_a_new_array():
    assert (vorn.gtm(np.broadcast_to(np.uint8(50), (4, 4)).copy()).output == 108).all()
    r = vorn.gtm(read_only())
    assert r.output.flags.writeable
