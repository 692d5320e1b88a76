"""Calls from many threads at once give what the serial run gives, each with
its own log lines (the capture is per thread, so a call never sees the lines
of a call on another thread)."""

from concurrent.futures import ThreadPoolExecutor

import numpy as np

import vorn
from conftest import frame_picture

# Different means give different lines, so a line that strays to another
# call's result is seen.
PLANES = [frame_picture(64, 96, mean, seed=mean) for mean in range(5, 250, 12)]


def job(index):
    plane = PLANES[index % len(PLANES)]
    if index % 3 == 0:
        r = vorn.gtm(plane)
    elif index % 3 == 1:
        r = vorn.gtm(plane, gamma=0.5 + index / 50, gain=1.5)
    else:
        out = np.empty_like(plane)
        r = vorn.gtm(plane, out=out)
    return r.output.tobytes(), list(r.lines), int(r.result)


def test_threads_equal_the_serial_run():
    jobs = range(8 * 40)
    serial = [job(i) for i in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            assert list(pool.map(job, jobs)) == serial


def test_tone_tables_from_threads():
    means = [float(m) for m in range(1, 255, 3)]
    serial = [vorn.tone_table(mean=m).tobytes() for m in means]
    with ThreadPoolExecutor(max_workers=8) as pool:
        assert list(pool.map(lambda m: vorn.tone_table(mean=m).tobytes(), means)) == serial
