#!/usr/bin/env python3
"""Reads a y4m stream, runs the adaptive GTM over the luma of every frame,
and plots the mean luma, gain and gamma the library reported for each.

    python3 plot_y4m_stats.py clip.y4m stats.png

The frames are views of the mapped file and the library writes each mapped
plane into one reused array: nothing is copied on the way.
"""

import sys

import matplotlib

matplotlib.use("Agg")  # files only, no display needed
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import vorn  # noqa: E402


def frame_reports(path):
    means, gains, gammas = [], [], []
    out = None
    for frame in vorn.read_frames(path):
        if out is None:
            out = np.empty_like(frame.luma)
        r = vorn.gtm(frame.luma, out=out)
        means.append(r.mean_luma)
        gains.append(r.gain)
        gammas.append(r.gamma)
    return means, gains, gammas


def plot(means, gains, gammas, target):
    frames = range(len(means))
    figure, (top, bottom) = plt.subplots(2, 1, sharex=True, figsize=(7, 4.5))
    top.plot(frames, means, color="tab:blue")
    top.set_ylabel("mean luma")
    top.set_title("Adaptive GTM, frame by frame")
    bottom.plot(frames, gains, color="tab:orange", label="gain")
    bottom.step(frames, gammas, where="mid", color="tab:green", label="gamma")
    bottom.set_ylabel("factor")
    bottom.set_xlabel("frame")
    bottom.legend(loc="upper right")
    for axes in (top, bottom):
        axes.grid(alpha=0.3)
    figure.tight_layout()
    figure.savefig(target, dpi=100)


def main(argv):
    if len(argv) != 3:
        sys.exit(__doc__)
    plot(*frame_reports(argv[1]), argv[2])


if __name__ == "__main__":
    main(sys.argv)
