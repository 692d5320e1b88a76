#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

swalgo_process: each seed is one request in the target's input layout:
control byte, output shift, paramSize, algoType, the 208-byte parameter
record, then pixels. map_plan: a 256-byte tone table, four geometry bytes,
then pixels; the tables are identities, ramps min(255, (x * M) >> 16) for
many M, ramps and identities with one entry moved by one, and tables with
constant tails. image_readers: a reader byte, then a small PGM, PNG or
raw frame file, or the header lines of a y4m stream. tune_frames: a mode
byte, then a stream made by the target from five bytes and samples, or a
y4m stream as it is. The seeds cover every
operator, reader and path once; the
fuzzer mutates from there. Run from anywhere: python3 fuzz/make_seeds.py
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
    write("image_readers", image_seeds())
    write("tune_frames", tune_seeds())


if __name__ == "__main__":
    main()
