"""vorn.gtm and vorn.ltm give the library's bytes and report, whatever the
layout of the plane: the same bytes as the C call and as the tool, and no
byte written outside the plane."""

import numpy as np
import pytest

import vorn
from conftest import SENTINEL, Laid, c_call, frame_picture

REQUESTS = {
    "adaptive_dark": (dict(), 30),
    "adaptive_bright": (dict(), 160),
    "fixed_2.2_1": (dict(gamma=2.2, gain=1.0), 90),
    "fixed_2.2_2": (dict(gamma=2.2, gain=2.0), 90),
    "fixed_gamma_0": (dict(gamma=0.0, gain=2.0), 90),  # SWResultFailed, output written
    "ltm": (None, 90),
}

CASES = [
    # request, layout, how the output is given
    ("adaptive_dark", "packed", "new"),
    ("adaptive_dark", "padded", "new"),
    ("adaptive_dark", "padded", "in_place"),
    ("adaptive_bright", "upside_down", "new"),
    ("adaptive_bright", "upside_down", "in_place"),
    ("fixed_2.2_1", "crop", "out"),
    ("fixed_2.2_2", "padded", "out"),
    ("fixed_gamma_0", "packed", "in_place"),
    ("fixed_gamma_0", "upside_down", "out"),
    ("ltm", "packed", "new"),
    ("ltm", "padded", "out"),
    ("ltm", "upside_down", "in_place"),
    ("ltm", "upside_down", "new"),
    ("ltm", "crop", "new"),
]


def call(name, plane, **how):
    kwargs, _ = REQUESTS[name]
    if kwargs is None:
        return vorn.ltm(plane, **how)
    return vorn.gtm(plane, **kwargs, **how)


def out_like(laid):
    """A second buffer laid out like the plane's, of other sentinel bytes."""
    offset = laid.view.ctypes.data - laid.memory.ctypes.data
    memory = np.full_like(laid.memory, 0x3C)
    view = np.ndarray(laid.view.shape, np.uint8, buffer=memory, offset=offset,
                      strides=laid.view.strides)
    return memory, view


@pytest.mark.parametrize("name,layout,mode", CASES)
def test_same_bytes_as_the_c_call_and_nothing_outside_the_plane(name, layout, mode):
    kwargs, mean = REQUESTS[name]
    picture = frame_picture(24, 40, mean)
    laid = Laid(picture, layout)
    expected_result, expected = c_call(picture, ltm=kwargs is None, **(kwargs or {}))
    if mode == "new":
        r = call(name, laid.view)
        assert r.output.ctypes.data != laid.view.ctypes.data
        assert r.output.strides == laid.view.strides
        assert not laid.changed_outside(laid.view) and (laid.view == picture).all()
    elif mode == "in_place":
        r = call(name, laid.view, in_place=True)
        assert r.output is laid.view
        assert not laid.changed_outside(laid.view)
    else:
        memory, target = out_like(laid)
        before = memory.copy()
        r = call(name, laid.view, out=target)
        assert r.output is target
        assert (laid.view == picture).all()
        # Only the plane's bytes of out were written (the LTM copies the
        # padding between rows too, as it lies in the input).
        written = np.zeros(memory.shape, bool)
        offset = target.ctypes.data - memory.ctypes.data
        rows = np.arange(target.shape[0])[:, None] * target.strides[0]
        row_bytes = abs(target.strides[0]) if kwargs is None else target.shape[1]
        written[offset + rows + np.arange(row_bytes)] = True
        assert (memory[~written] == before[~written]).all()
    assert int(r.result) == expected_result
    assert (r.output == expected).all()


@pytest.mark.parametrize("name", ["adaptive_dark", "fixed_2.2_1", "ltm"])
@pytest.mark.parametrize("layout", ["padded", "upside_down"])
def test_new_output_padding_is_zero_or_the_inputs_even_in_reused_memory(name, layout):
    # The new array is not cleared before the call: the call writes the
    # pixels (the LTM whole rows, the input's padding with them), and the
    # GTM's padding between rows is zeroed on its own. Freeing arrays of other
    # bytes of the output's size first hands their memory to the output (numpy
    # keeps small freed blocks for reuse), so bytes left unwritten show.
    picture = frame_picture(10, 40, 60)
    laid = Laid(picture, layout)  # its padding holds SENTINEL
    step, ltm = abs(laid.view.strides[0]), name == "ltm"
    reach = 9 * step + (step if ltm else 40)
    for _ in range(4):
        np.full(reach, 0x5A, np.uint8)
    r = call(name, laid.view)
    assert r.output.base.shape == (reach,)
    rows = r.output.base[: (10 if ltm else 9) * step].reshape(-1, step)
    assert (rows[:, 40:] == (SENTINEL if ltm else 0)).all()
    _, expected = c_call(picture, ltm=ltm, **(REQUESTS[name][0] or {}))
    assert (r.output == expected).all()


def test_adaptive_report_as_printed_and_as_floats():
    r = vorn.gtm(np.full((16, 16), 50, np.uint8))
    assert r.result == vorn.SWResult.SWResultSuccess
    assert r.lines == [
        "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:190 ComputeAdaptiveGTMparams() "
        "SWTonemap_stats mean luma: 50.000000, gain_factor: 2.000000, gamma_factor: 1.100000",
        "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:259 SWProcessApplyAdaptiveGTM() "
        "Applying GTM adaptive=1 width: 16, height: 16, stride: 16, gamma: 1.100000, "
        "gain: 2.000000",
    ]
    assert (r.mean_luma_text, r.gain_text, r.gamma_text) == ("50.000000", "2.000000", "1.100000")
    assert (r.mean_luma, r.gain, r.gamma) == (50.0, 2.0, np.float32(1.1))
    assert (r.output == 108).all()


def test_printed_text_keeps_what_the_float_rounds_away():
    # mean 30: gain 100/30, printed with six decimals
    r = vorn.gtm(np.full((4, 4), 30, np.uint8))
    assert r.gain_text == "3.333333"
    assert r.gain == pytest.approx(3.333333, abs=1e-6)


def test_fixed_gamma_zero_is_a_result_with_the_output_written():
    plane = np.arange(256, dtype=np.uint8).reshape(16, 16)
    r = vorn.gtm(plane, gamma=0.0, gain=2.0)
    assert r.result == vorn.SWResult.SWResultFailed
    assert r.lines[1].endswith("SWProcessApplyFixedGTM() Invalid values 0.000000 2.000000")
    assert r.mean_luma is None and (r.gamma_text, r.gain_text) == ("0.000000", "2.000000")
    assert (r.output.ravel() == np.minimum(np.arange(256) * 2, 255)).all()


def test_ltm_reports_nothing_and_copies():
    plane = frame_picture(8, 8, 100)
    r = vorn.ltm(plane, contrast_factor=2.0, grid=(1, 1))
    assert r.lines == [] and r.mean_luma is None and r.gain is None
    assert (r.output == plane).all()


@pytest.mark.parametrize("call,line", [
    (lambda: vorn.gtm(np.zeros((0, 8), np.uint8)),
     "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:353 SWProcessApplyGTM() Invalid inputs"),
    # rows of no pixels at a stride of 8: the new array holds no byte at all
    (lambda: vorn.gtm(np.zeros((5, 8), np.uint8)[:, :0]),
     "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:353 SWProcessApplyGTM() Invalid inputs"),
    (lambda: vorn.ltm(np.zeros((4, 4), np.uint8), grid=(8, 0)),
     "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:405 SWProcessApplyLTM() Invalid inputs"),
    (lambda: vorn.ltm(np.zeros((4, 4), np.uint8), clip_limit=-0.0),
     "[ERROR][SW_PROC] vornswprocess_tonemap.cpp:405 SWProcessApplyLTM() Invalid inputs"),
])
def test_rejection_raises_value_error_with_the_library_line(call, line):
    with pytest.raises(ValueError) as caught:
        call()
    assert isinstance(caught.value, vorn.InvalidArgumentError)
    assert str(caught.value) == line
    assert caught.value.lines == [line]
    assert caught.value.result == vorn.SWResult.SWResultInvalidArg


def test_rejection_writes_nothing_in_place():
    plane = np.full((4, 4), 7, np.uint8)
    with pytest.raises(vorn.InvalidArgumentError):
        vorn.ltm(plane, contrast_factor=0.0, in_place=True)
    assert (plane == 7).all()


def tool_curve(*args):
    from conftest import run_tool
    run = run_tool("curve", *args, check=False)
    assert run.returncode in (0, 1), run.stderr  # 1: SWResultFailed, table printed
    out = run.stdout
    return [int(line.split()[1]) for line in out.splitlines() if line[:1] == " " or
            line[:1].isdigit()][:256]


@pytest.mark.parametrize("kwargs,args", [
    (dict(mean=40.0), ["--adaptive", "--mean", "40"]),
    (dict(mean=0.1), ["--adaptive", "--mean", "0.1"]),  # moved to the lowest reachable mean
    (dict(gamma=2.2, gain=1.0), ["--gamma", "2.2", "--gain", "1"]),
    (dict(gamma=-1.0, gain=2.0), ["--gamma", "-1", "--gain", "2"]),
])
def test_tone_table_is_the_tools_curve(kwargs, args):
    table = vorn.tone_table(**kwargs)
    assert table.dtype == np.uint8 and table.shape == (256,)
    assert table.tolist() == tool_curve(*args)


def test_same_bytes_as_the_tool(tmp_path, tool):
    picture = frame_picture(30, 20, 45)
    vorn.write_image(tmp_path / "in.pgm", picture)
    tool("gtm", "--adaptive", tmp_path / "in.pgm", tmp_path / "out.pgm")
    mapped = vorn.gtm(vorn.read_image(tmp_path / "in.pgm")).output
    vorn.write_image(tmp_path / "python.pgm", mapped)
    assert (tmp_path / "python.pgm").read_bytes() == (tmp_path / "out.pgm").read_bytes()
