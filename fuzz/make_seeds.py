#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

swalgo_process: each seed is one request in the target's input layout:
control byte, output shift, paramSize, algoType, the 208-byte parameter
record, then pixels. map_plan: a 256-byte tone table, four geometry bytes,
then pixels; the tables are identities, ramps min(255, (x * M) >> 16) for
many M, ramps and identities with one entry moved by one, and tables with
constant tails. tone_table: a gain and a gamma as float bits (curves,
adaptive factors, subnormal exponents and gammas, a negative and a NaN
gain), or bytes mapped onto the range callers use. image_readers: a reader
byte, then a small PGM, PNG or raw frame file, or the header lines of a y4m
stream. tune_frames: a mode byte, then a stream made by the target from
five bytes and samples, or a y4m stream as it is. whole_command: a 31-byte
command (operator, in place, file or standard input, y4m or raw, --jobs, raw
format and layout options, whether --frames follows), --frames' value when
given, and the input file: every raw format packed and in a padded
plane-by-plane layout, the padded-row layouts of the tool's tests and of
GStreamer, y4m streams of each chroma layout, the exit codes 1, 2, 3 and 5,
--frames in each of its forms, out of reach, malformed, on an image,
and before a tail that is never read, and gtm --report with --report-frame
shown, past the end of a file and of a stream, and refused (byte 30, the
frame size's spare top byte, holds the report options). The seeds cover every operator, reader and path once;
the fuzzer mutates from there. Run from anywhere: python3 fuzz/make_seeds.py
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")

NULL_REQUEST, NULL_PARAMS, NULL_INPUT = 1, 2, 4
SEPARATE, SAME, NULL_OUTPUT, OVERLAP = 0, 1, 2, 3
VERBOSE, TRACE, LOGFILE = 32, 64, 128


def image(width, height, stride, reserved=0):
    fill = bytes([reserved]) * 16
    return struct.pack("<ii", width, height) + fill + b"\0" * 8 + struct.pack("<i", stride) + bytes([reserved]) * 52


def gtm(w, h, s, in_place=0, adaptive=1, fixed=0, gamma=2.2, gain=1.0, reserved=0, out=None):
    out = out or (w, h, s)
    rec = struct.pack("<i", in_place) + bytes([reserved]) * 4 + image(w, h, s, reserved) + image(*out, reserved)
    rec += struct.pack("<iiff", adaptive, fixed, gamma, gain) + bytes([reserved]) * 8
    assert len(rec) == 208
    return rec


def ltm(w, h, s, in_place=0, contrast=1.0, gray=0.5, clip=2.0, gx=8, gy=8, reserved=0):
    rec = struct.pack("<i", in_place) + bytes([reserved]) * 4 + image(w, h, s, reserved) + image(w, h, s, reserved)
    rec += struct.pack("<fffii", contrast, gray, clip, gx, gy) + bytes([reserved]) * 4
    assert len(rec) == 208
    return rec


def seed(record, algo=0, size=208, control=0, mode=SEPARATE, shift=0, pixels=b""):
    head = bytes([control | (mode << 3), shift & 0xFF]) + struct.pack("<II", size, algo)
    return head + record + pixels


ramp = bytes(range(256))
nan = float("nan")
inf = math.inf

SEEDS = {
    "adaptive_uniform50": seed(gtm(16, 16, 16), pixels=bytes([50])),
    "adaptive_dark_in_place": seed(gtm(13, 4, 16, in_place=1), pixels=bytes([3, 0, 9])),
    "adaptive_bright_gaps": seed(gtm(5, 3, 64), pixels=bytes([200, 255])),
    "adaptive_negative_stride": seed(gtm(16, 4, -16), pixels=ramp),
    "adaptive_negative_width": seed(gtm(-4, 16, 16), pixels=ramp),
    "adaptive_overlapping_rows_in_place": seed(gtm(16, 4, 5, in_place=2), pixels=ramp),
    "adaptive_wide_rows": seed(gtm(2000, 2, 2000), pixels=ramp),
    "both_selectors_one": seed(gtm(8, 8, 8, adaptive=1, fixed=1), pixels=ramp),
    "no_selector": seed(gtm(8, 8, 8, adaptive=0, fixed=2), pixels=ramp),
    "fixed_gamma22": seed(gtm(16, 16, 16, adaptive=0, fixed=1), pixels=ramp),
    "fixed_gamma0_gain2": seed(gtm(16, 16, 16, adaptive=2, fixed=1, gamma=0.0, gain=2.0), pixels=ramp),
    "fixed_gamma_minus_zero": seed(gtm(16, 16, 16, adaptive=0, fixed=1, gamma=-0.0), pixels=ramp),
    "fixed_gamma_nan": seed(gtm(16, 16, 16, adaptive=0, fixed=1, gamma=nan), pixels=ramp),
    "fixed_gain_negative": seed(gtm(16, 16, 16, adaptive=0, fixed=1, gain=-1.0), pixels=ramp),
    "fixed_gain_huge_negative": seed(gtm(16, 16, 16, adaptive=0, fixed=1, gain=-3e38), pixels=ramp),
    "fixed_gain_inf": seed(gtm(16, 16, 16, adaptive=0, fixed=1, gamma=0.5, gain=inf), pixels=ramp),
    "fixed_overlap_forward": seed(gtm(16, 4, 16, adaptive=0, fixed=1), mode=OVERLAP, shift=3, pixels=ramp),
    "fixed_overlap_backward": seed(gtm(13, 4, 16, adaptive=0, fixed=1), mode=OVERLAP, shift=-5, pixels=ramp),
    "fixed_same_buffer": seed(gtm(16, 4, 16, adaptive=0, fixed=1), mode=SAME, pixels=ramp),
    "gtm_null_output": seed(gtm(16, 4, 16), mode=NULL_OUTPUT, pixels=ramp),
    "gtm_null_input": seed(gtm(16, 4, 16), control=NULL_INPUT, pixels=ramp),
    "gtm_zero_width": seed(gtm(0, 4, 16), pixels=ramp),
    "gtm_reserved_ff_output_zero": seed(gtm(16, 4, 16, reserved=0xFF, out=(0, 0, 0)), pixels=ramp),
    "gtm_all_sinks": seed(gtm(16, 4, 16, adaptive=0, fixed=1, gamma=-1.0), control=VERBOSE | TRACE | LOGFILE, pixels=ramp),
    "ltm_baseline": seed(ltm(16, 16, 16), algo=1, pixels=ramp),
    "ltm_gap_rows": seed(ltm(3, 2, 8), algo=1, pixels=ramp),
    "ltm_negative_stride": seed(ltm(16, 4, -20), algo=1, pixels=ramp),
    "ltm_negative_height": seed(ltm(16, -4, 16), algo=1, pixels=ramp),
    "ltm_in_place_null_output": seed(ltm(16, 16, 16, in_place=-1), algo=1, mode=NULL_OUTPUT, pixels=ramp),
    "ltm_nan_contrast": seed(ltm(16, 16, 16, contrast=nan, clip=inf), algo=1, pixels=ramp),
    "ltm_negative_inf_clip": seed(ltm(16, 16, 16, clip=-inf), algo=1, pixels=ramp),
    "ltm_grid_zero": seed(ltm(16, 16, 16, gx=0), algo=1, pixels=ramp),
    "ltm_overlap": seed(ltm(16, 4, 16), algo=1, mode=OVERLAP, shift=7, pixels=ramp),
    "ltm_verbose": seed(ltm(16, 4, 16), algo=1, control=VERBOSE | TRACE, pixels=ramp),
    "request_null": seed(gtm(16, 4, 16), control=NULL_REQUEST),
    "params_null": seed(gtm(16, 4, 16), control=NULL_PARAMS),
    "param_size_zero_type7": seed(gtm(16, 4, 16), algo=7, size=0),
    "param_size_207": seed(gtm(16, 4, 16), size=207),
    "ltm_param_size_16": seed(ltm(16, 4, 16), algo=1, size=16),
    "type_all_bits": seed(gtm(16, 4, 16), algo=0xFFFFFFFF),
    "type2_size5": seed(gtm(16, 4, 16), algo=2, size=5),
}


READ_PGM, READ_PNG, READ_RAW, READ_Y4M = 0, 1, 2, 3


def pgm(width, height, pixels, header=None):
    head = header if header is not None else f"P5\n{width} {height}\n255\n".encode()
    return head + pixels


def png(width, height, color_type, depth, rows, palette=None, trns=None):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    ihdr = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, 0)
    raw = b"".join(b"\0" + row for row in rows)
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr)
    if palette is not None:
        out += chunk(b"PLTE", palette)
    if trns is not None:
        out += chunk(b"tRNS", trns)
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def raw(fmt, width, height, stride, frames):
    return bytes([READ_RAW, fmt]) + struct.pack("<iii", width, height, stride) + frames


def image_seeds():
    gray = [bytes((x * 16 + y) & 0xFF for x in range(4)) for y in range(3)]
    return {
        "pgm_4x3": bytes([READ_PGM]) + pgm(4, 3, bytes(range(12))),
        "pgm_comment": bytes([READ_PGM]) + pgm(2, 2, b"\1\2\3\4", b"P5 # made here\n2 2\n255\n"),
        "pgm_short": bytes([READ_PGM]) + pgm(4, 4, bytes(5)),
        "pgm_maxval_65535": bytes([READ_PGM]) + pgm(1, 1, b"\0\0", b"P5\n1 1\n65535\n"),
        "png_gray": bytes([READ_PNG]) + png(4, 3, 0, 8, gray),
        "png_gray_alpha": bytes([READ_PNG]) + png(2, 2, 4, 8, [b"\1\2\3\4", b"\5\6\7\x08"]),
        "png_rgb": bytes([READ_PNG]) + png(2, 1, 2, 8, [bytes(range(6))]),
        "png_rgba": bytes([READ_PNG]) + png(1, 2, 6, 8, [b"\1\2\3\4", b"\5\6\7\x08"]),
        "png_palette": bytes([READ_PNG]) + png(3, 1, 3, 8, [b"\0\1\2"], palette=bytes(range(9))),
        "png_palette_alpha": bytes([READ_PNG])
        + png(2, 1, 3, 8, [b"\0\1"], palette=bytes(range(6)), trns=b"\x80"),
        "png_gray_16bit": bytes([READ_PNG]) + png(1, 1, 0, 16, [b"\x12\x34"]),
        "png_gray_2bit": bytes([READ_PNG]) + png(4, 1, 0, 2, [b"\x1b"]),
        "raw_y8_two_frames": raw(0, 4, 2, 0, bytes(range(16))),
        "raw_nv12_stride": raw(1, 4, 2, 6, bytes(range(18))),
        "raw_nv21": raw(2, 2, 2, 0, bytes(range(6))),
        "raw_i420": raw(3, 4, 2, 4, bytes(range(12))),
        "raw_partial_frame": raw(0, 4, 2, 0, bytes(range(9))),
        "raw_i420_odd": raw(3, 5, 3, 0, bytes(range(27))),
        "raw_nv16_odd": raw(5, 3, 2, 0, bytes(range(14))),
        "raw_i444": raw(8, 2, 2, 0, bytes(range(12))),
        "y4m_420_frames": bytes([READ_Y4M]) + b"YUV4MPEG2 W5 H3 F25:1 Ip A1:1 C420jpeg\nFRAME\nFRAME Ixyz\n",
        "y4m_mono": bytes([READ_Y4M]) + b"YUV4MPEG2 W4 H2 Cmono\nFRAME\n",
        "y4m_10bit": bytes([READ_Y4M]) + b"YUV4MPEG2 W4 H2 C420p10 XYSCSS=420P10\nFRAME\n",
        "y4m_no_size": bytes([READ_Y4M]) + b"YUV4MPEG2 F30:1\nFRAM",
        # Whole frames, then one cut short: the in-memory walk over a stream.
        "y4m_mono_frames": bytes([READ_Y4M]) + b"YUV4MPEG2 W2 H2 Cmono\nFRAME\n\1\2\3\4"
        + b"FRAME Ixyz\n\n\n\n\nFRAME\n\5",
    }


def tune_seeds():
    # Made streams: width-1, height-1, chroma, frames, cut (>= 200: whole), samples.
    def made(w, h, chroma, frames, cut, samples=bytes(range(7))):
        return bytes([0, w - 1, h - 1, chroma, frames, cut]) + samples

    frame = b"FRAME\n" + bytes(range(6 * 4 + 2 * 3 * 2))
    return {
        "made_420_two_frames": made(6, 4, 0, 2, 255),
        "made_422_odd_cut": made(5, 3, 2, 3, 131),
        "made_444_one": made(3, 3, 3, 1, 200),
        "made_mono_none": made(4, 2, 4, 0, 255),
        "bytes_420_frames": b"\1YUV4MPEG2 W6 H4 F25:1 C420jpeg\n" + frame + frame,
        "bytes_truncated": b"\1YUV4MPEG2 W6 H4 C420jpeg\n" + frame[:20],
        "bytes_bad_frame_line": b"\1YUV4MPEG2 W2 H2 Cmono\nFRAM\n\1\2\3\4",
    }


def ramp_table(m):
    return [min(255, (x * m) >> 16) for x in range(256)]


def plan_seed(table, width=255, height=2, layout=3, misalignment=5):
    return bytes(table) + bytes([width, height, layout, misalignment]) + ramp


def plan_seeds():
    seeds = {"identity": plan_seed(ramp_table(1 << 16)),
             "identity_in_place": plan_seed(ramp_table(1 << 16), layout=16)}
    # Ramps from a slope of 1/256 to one that saturates at entry 65.
    for m in [0x100, 0x3000, 0x8000, 0xC000, 0xFF00, 0xFFFF, 0x10001, 0x12345, 0x18000,
              0x1FFFF, 0x20000, 0x28000, 0x30000, 0x3C000, 0x3EC4E]:
        seeds[f"ramp_{m:05x}"] = plan_seed(ramp_table(m))
    # One entry moved by one, at every entry of a ramp and every fifth of the identity.
    for name, m, step in [("ramp_18000", 0x18000, 1), ("identity", 1 << 16, 5)]:
        base = ramp_table(m)
        for x in range(0, 256, step):
            for delta, sign in [(1, "plus"), (-1, "minus")]:
                table = list(base)
                table[x] = (table[x] + delta) & 0xFF
                seeds[f"{name}_{x:03d}_{sign}"] = plan_seed(table, layout=x & 31, misalignment=x & 63)
    # Constant from entry t up, over a curve below it.
    for t in [0, 1, 15, 16, 63, 64, 65, 127, 128, 191, 192, 255]:
        table = [(x * 7 + 3) & 0xFF for x in range(256)]
        for x in range(t, 256):
            table[x] = 0xA5
        if t > 0 and table[t - 1] == 0xA5:
            table[t - 1] = 0x5A
        seeds[f"tail_{t:03d}"] = plan_seed(table, width=t, layout=t & 31)
    return seeds


RAW_FORMATS = ["y8", "nv12", "nv21", "i420", "yv12", "nv16", "nv61", "i422", "i444"]
ADAPTIVE, FIXED, LTM = 0, 1, 2


def chroma_planes(fmt, w, h):
    """(row bytes, rows) of each chroma plane."""
    cw, ch = (w + 1) // 2, (h + 1) // 2
    return {"y8": [], "nv12": [(2 * cw, ch)], "nv21": [(2 * cw, ch)], "i420": [(cw, ch)] * 2,
            "yv12": [(cw, ch)] * 2, "nv16": [(2 * cw, h)], "nv61": [(2 * cw, h)],
            "i422": [(cw, h)] * 2, "i444": [(w, h)] * 2}[fmt]


def packed_frame_bytes(fmt, w, h, stride=None):
    """The frame size of packed planes at the strides a luma stride implies."""
    stride = stride or w
    total = stride * h
    for row_bytes, rows in chroma_planes(fmt, w, h):
        half = (stride + 1) // 2
        implied = {"nv12": 2 * half, "nv21": 2 * half, "nv16": 2 * half, "nv61": 2 * half,
                   "i444": stride}.get(fmt, half)
        total += implied * rows
    return total


FRAMES_FORMS = {"a:b": 0, "a:": 1, ":b": 2}


def frames_value(frames):
    """--frames' bytes: (form, A, B[, zero-padded]) with a form of FRAMES_FORMS,
    or text, which goes as it is."""
    if isinstance(frames, str):
        text = frames.encode()
        assert len(text) < 24
        return bytes([3, len(text)]) + text
    form, a, b, *zeros = frames
    return bytes([FRAMES_FORMS[form] | (4 if zeros and zeros[0] else 0), a, b])


REPORT_FRAME_FORMS = {None: 0, "k": 1, "first+k": 2, "largest": 3, "not a number": 4, "00k": 5}


def report_byte(report):
    """Byte 30, the frame size's spare top byte: (--report given, a form of
    REPORT_FRAME_FORMS, K) for gtm's --report and --report-frame."""
    given, form, k = report
    return 8 | given << 7 | REPORT_FRAME_FORMS[form] | k << 4


def command(op=ADAPTIVE, in_place=False, stdin=False, y4m=False, jobs=1, fmt="y8", w=0, h=0,
            stride=None, strides=None, offsets=None, frame_size=None, params=0, frames=None,
            report=None):
    b0 = op | in_place << 2 | stdin << 3 | y4m << 4 | (jobs - 1) << 5 | (frames is not None) << 7
    b1 = RAW_FORMATS.index(fmt) | (stride is not None) << 4 | (strides is not None) << 5
    b1 |= (offsets is not None) << 6 | (frame_size is not None) << 7
    strides = (strides or []) + [0] * (3 - len(strides or []))
    offsets = (offsets or []) + [0] * (3 - len(offsets or []))
    top = 0 if report is None else report_byte(report) << 24
    head = struct.pack("<BBBHHH3H3II", b0, b1, params, w, h, stride or 0, *strides, *offsets,
                       (frame_size or 0) | top)
    assert len(head) == 31
    return head if frames is None else head + frames_value(frames)


def dark(n, seed=1):
    """n bytes below 64 (the adaptive curve far from the identity)."""
    return bytes(((i * 37 + seed * 11) ^ (i >> 3)) & 63 for i in range(n))


def whole_command_seeds():
    seeds = {}
    ops = [(ADAPTIVE, "adaptive"), (FIXED, "fixed"), (LTM, "ltm")]
    for i, fmt in enumerate(RAW_FORMATS):
        op, op_name = ops[i % 3]
        # Packed 5x3, two frames, from a file.
        seeds[f"{fmt}_packed_{op_name}"] = command(op, fmt=fmt, w=5, h=3) + dark(
            2 * packed_frame_bytes(fmt, 5, 3), i)
        # Plane by plane as the tests lay frames out: rows 3 bytes longer, 5
        # bytes between planes (chroma first), 7 after; in place, from a pipe.
        planes = [(5, 3)] + chroma_planes(fmt, 5, 3)
        strides = [rb + 3 for rb, _ in planes]
        offsets = [0] * len(planes)
        at = 0
        for p in reversed(range(len(planes))):
            offsets[p] = at
            at += strides[p] * planes[p][1] + 5
        size = at + 7
        op2, op2_name = ops[(i + 1) % 3]
        seeds[f"{fmt}_padded_{op2_name}_in_place_stdin"] = command(
            op2, in_place=True, stdin=True, jobs=2, fmt=fmt, w=5, h=3, strides=strides,
            offsets=offsets, frame_size=size) + dark(3 * size, i + 5)
    # Padded luma rows: the LTM copies every row's padding, the last one's too.
    seeds["y8_22x18_stride23_ltm"] = command(LTM, w=22, h=18, stride=23) + dark(2 * 414)
    seeds["y8_22x18_stride23_ltm_in_place"] = command(LTM, in_place=True, w=22, h=18,
                                                      stride=23) + dark(414)
    seeds["y8_22x18_stride23_ends_at_last_pixel_ltm"] = command(
        LTM, w=22, h=18, stride=23, frame_size=413) + dark(2 * 413)
    seeds["y8_22x18_stride23_adaptive"] = command(ADAPTIVE, jobs=3, w=22, h=18, stride=23) + dark(
        3 * 414)
    seeds["y8_1x3_stride2048_ltm_stdin"] = command(LTM, stdin=True, w=1, h=3,
                                                   stride=2048) + dark(3 * 2048)
    # GStreamer's I420 layout (rows rounded up to 4 bytes) at 18x6.
    seeds["i420_gstreamer_18x6_ltm"] = command(
        LTM, fmt="i420", w=18, h=6, strides=[20, 12, 12], offsets=[0, 120, 156],
        frame_size=192) + dark(2 * 192)
    seeds["i420_gstreamer_18x6_adaptive_in_place"] = command(
        ADAPTIVE, in_place=True, fmt="i420", w=18, h=6, strides=[20, 12, 12],
        offsets=[0, 120, 156], frame_size=192) + dark(192)
    # Chroma right after the luma's last pixel, where its padding would be.
    seeds["i420_chroma_after_last_pixel_ltm"] = command(
        LTM, fmt="i420", w=6, h=4, strides=[8, 3, 3], offsets=[2, 32, 38],
        frame_size=44) + dark(3 * 44)
    # y4m streams as ffmpeg and y4menc write them, each chroma layout.
    for chroma, fmt in [("420jpeg", "i420"), ("420mpeg2", "i420"), ("422", "i422"),
                        ("444", "i444"), ("mono", "y8")]:
        header = f"YUV4MPEG2 W5 H3 F25:1 Ip A1:1 C{chroma}\n".encode()
        frame = packed_frame_bytes(fmt, 5, 3)
        body = header + b"FRAME\n" + dark(frame) + b"FRAME Ixyz\n" + dark(frame, 3)
        seeds[f"y4m_{chroma}_adaptive"] = command(ADAPTIVE, y4m=True) + body
        seeds[f"y4m_{chroma}_ltm_stdin"] = command(LTM, y4m=True, stdin=True, jobs=4) + body
    seeds["y4m_fixed_in_place"] = command(FIXED, y4m=True, in_place=True) + (
        b"YUV4MPEG2 W4 H2 F30000:1001 C420\nFRAME\n" + dark(12))
    # Exit codes other than 0: gamma 0 (1), stride below the width (2), a
    # cut frame (3), an LTM contrast of 0 (5, from a file and a pipe).
    seeds["exit1_fixed_gamma0"] = command(FIXED, fmt="nv12", w=4, h=2, params=2) + dark(12)
    seeds["exit2_stride_below_width"] = command(ADAPTIVE, w=8, h=2, stride=7) + dark(16)
    seeds["exit3_cut_frame_stdin"] = command(ADAPTIVE, stdin=True, w=4, h=4) + dark(20)
    seeds["exit5_ltm_contrast0"] = command(LTM, w=4, h=4, params=1) + dark(16)
    seeds["exit5_ltm_grid0_stdin_cut"] = command(LTM, stdin=True, w=4, h=4, params=2) + dark(20)
    seeds.update(frames_seeds())
    seeds.update(report_seeds())
    return seeds


def report_seeds():
    """gtm --report with --report-frame N: shown, past the end, refused."""
    seeds = {}
    i420 = packed_frame_bytes("i420", 5, 3)
    five = b"".join(dark(i420, f) for f in range(5))
    y4m_five = b"YUV4MPEG2 W5 H3 F25:1 Ip A1:1 C420jpeg\n" + b"".join(
        b"FRAME\n" + dark(i420, f) for f in range(5))
    seeds["report_frame_3_i420"] = command(fmt="i420", w=5, h=3, report=(True, "k", 3)) + five
    seeds["report_first_of_frames_1_4_y4m_stdin"] = command(
        stdin=True, y4m=True, jobs=2, frames=("a:b", 1, 4), report=(True, None, 0)) + y4m_five
    seeds["report_frame_002_of_frames_2_open_fixed_stdin"] = command(
        FIXED, stdin=True, fmt="i420", w=5, h=3, frames=("a:", 2, 0),
        report=(True, "00k", 2)) + five
    seeds["exit1_report_frame_1_fixed_gamma0"] = command(
        FIXED, fmt="nv12", w=4, h=2, params=2, report=(True, "k", 1)) + dark(24)
    # Past the end (3): a raw file's size tells before any work; a stream
    # ends first.
    seeds["exit3_report_frame_5_past_raw_end"] = command(
        fmt="i420", w=5, h=3, report=(True, "k", 5)) + five
    seeds["exit3_report_frame_7_past_y4m_end_stdin"] = command(
        stdin=True, y4m=True, report=(True, "k", 7)) + y4m_five
    seeds["exit3_report_frame_largest_raw_stdin"] = command(
        stdin=True, fmt="i420", w=5, h=3, frames=("a:", 1, 0),
        report=(True, "largest", 0)) + five
    # Refused before any work (2).
    seeds["exit2_report_frame_without_report"] = command(
        fmt="i420", w=5, h=3, report=(False, "k", 1)) + five
    seeds["exit2_report_frame_outside_frames"] = command(
        fmt="i420", w=5, h=3, frames=("a:b", 1, 3), report=(True, "first+k", 2)) + five
    seeds["exit2_report_frame_not_a_number"] = command(
        fmt="i420", w=5, h=3, report=(True, "not a number", 2)) + five
    seeds["exit2_report_frame_1_on_an_image"] = command(
        y4m=True, report=(True, "k", 1)) + b"P5\n2 2\n255\n" + dark(4)
    return seeds


def frames_seeds():
    """--frames A:B over raw and y4m sequences, files and pipes."""
    seeds = {}
    i420 = packed_frame_bytes("i420", 5, 3)
    five = b"".join(dark(i420, f) for f in range(5))
    y4m_head = b"YUV4MPEG2 W5 H3 F25:1 Ip A1:1 C420jpeg\n"
    y4m_five = y4m_head + b"".join(b"FRAME\n" + dark(i420, f) for f in range(5))
    # Each form, from a file and a pipe; the open end reaches the input's end.
    seeds["frames_1_3_i420"] = command(fmt="i420", w=5, h=3, frames=("a:b", 1, 3)) + five
    seeds["frames_2_open_i420_stdin_jobs3"] = command(
        stdin=True, jobs=3, fmt="i420", w=5, h=3, frames=("a:", 2, 0)) + five
    seeds["frames_first_2_fixed_y4m_stdin"] = command(
        FIXED, stdin=True, y4m=True, params=3, frames=(":b", 0, 2)) + y4m_five
    seeds["frames_3_99_ltm_y4m_leading_zeros"] = command(
        LTM, y4m=True, jobs=2, frames=("a:b", 3, 99, True)) + y4m_five
    # Reading stops at B: a cut frame, or a bad FRAME line, after frame B-1
    # is never read; before B it is bad input (3).
    seeds["frames_before_cut_tail_stdin"] = command(
        stdin=True, fmt="i420", w=5, h=3, frames=("a:b", 1, 5)) + five + dark(7)
    seeds["frames_cut_frame_inside_range_stdin"] = command(
        stdin=True, fmt="i420", w=5, h=3, frames=("a:b", 1, 9)) + five + dark(7)
    seeds["frames_y4m_bad_tail_after_range"] = command(y4m=True, frames=("a:b", 0, 2)) + (
        y4m_head + b"FRAME\n" + dark(i420) + b"FRAME\n" + dark(i420, 1) + b"FRAM\n" + dark(3))
    seeds["frames_y4m_stdin_cut_after_range_jobs4"] = command(
        LTM, stdin=True, y4m=True, jobs=4, frames=("a:b", 1, 2)) + y4m_five[:-4]
    # Out of reach (3): past the end of a file, of a pipe, at the exact end.
    seeds["exit3_frames_past_the_end"] = command(fmt="i420", w=5, h=3, frames=("a:b", 7, 9)) + five
    seeds["exit3_frames_at_the_end_stdin"] = command(
        stdin=True, fmt="i420", w=5, h=3, frames=("a:", 5, 0)) + five
    seeds["exit3_frames_past_y4m_end"] = command(y4m=True, frames=("a:", 6, 0)) + y4m_five
    # Refused before any work (2): B not above A, malformed values, an image.
    for name, frames in [("empty_range", ("a:b", 3, 3)), ("b_below_a", ("a:b", 4, 1)),
                         ("before_zero", (":b", 0, 0)), ("negative", "-1:3"), ("colon", ":"),
                         ("empty", ""), ("two_colons", "1:2:3"), ("no_colon", "2"),
                         ("twenty_digits", "00000000000000000001:")]:
        seeds[f"exit2_frames_{name}"] = command(fmt="i420", w=5, h=3, frames=frames) + five
    pgm = b"P5\n2 2\n255\n" + dark(4)
    seeds["exit2_frames_all_on_an_image"] = command(y4m=True, frames=("a:", 0, 0)) + pgm
    seeds["exit2_frames_on_an_image_stdin"] = command(
        y4m=True, stdin=True, frames=("a:b", 0, 1)) + pgm
    seeds["exit3_frames_on_an_empty_input"] = command(y4m=True, frames=("a:b", 0, 1))
    # A rejected request ends a pipe at the first frame selected (5).
    seeds["exit5_frames_ltm_grid0_stdin_cut"] = command(
        LTM, stdin=True, w=4, h=4, params=2, frames=("a:", 1, 0)) + dark(40)
    return seeds


def tone_table_seeds():
    def raw(gain, gamma):
        return struct.pack("<ff", gain, gamma) + b"\x01"
    return {
        "gamma_2_2": raw(1.0, 2.2),
        "gamma_2_2_gain_2": raw(2.0, 2.2),
        "gamma_1_gain_1": raw(1.0, 1.0),
        "gamma_0_5": raw(1.0, 0.5),
        "adaptive_dim": raw(2.5, 1.2),
        "adaptive_dark": raw(10.0, 1.4),
        "subnormal_exponent": raw(2.0, float.fromhex("0x1.4cb14ep+127")),
        "subnormal_gamma": raw(1.0, float.fromhex("0x1p-149")),
        "negative_gain": raw(-1.0, 2.2),
        "nan_gain": raw(float("nan"), 2.2),
        "mapped_near_one": bytes([0, 0, 0, 0x80, 0, 0, 0, 0x80, 0, 0x7F]),
        "mapped_negative": bytes([0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x02, 0x81]),
    }


def write(target, seeds):
    out = os.path.join(CORPUS, target)
    os.makedirs(out, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)
    print(f"{len(seeds)} seeds in {out}")


def main():
    write("swalgo_process", SEEDS)
    write("map_plan", plan_seeds())
    write("tone_table", tone_table_seeds())
    write("image_readers", image_seeds())
    write("whole_command", whole_command_seeds())
    write("tune_frames", tune_seeds())


if __name__ == "__main__":
    main()
