"""Calls from many threads at once give what the serial run gives, each with
its own log lines (the capture is per thread, so a call never sees the lines
of a call on another thread), and a call lets other Python threads run."""

import sys
import threading
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest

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


@pytest.fixture
def gil_kept_while_running_python():
    """With a switch interval far beyond the test, a thread that runs Python
    code keeps the GIL until it blocks: another thread gets it only where
    the running one gives it up, in a call that releases it."""
    interval = sys.getswitchinterval()
    sys.setswitchinterval(1000.0)
    yield
    sys.setswitchinterval(interval)


@pytest.mark.parametrize("call", [
    lambda plane, out: vorn.gtm(plane, out=out),
    lambda plane, out: vorn.gtm(plane, gamma=2.2, gain=1.0, out=out),
    lambda plane, out: vorn.ltm(plane, out=out),
], ids=["adaptive", "fixed", "ltm"])
def test_another_thread_runs_during_a_call(gil_kept_while_running_python, call):
    # The other thread is woken before the call and waits for the GIL; it
    # sets `ran` as soon as it has it. Nothing between go.set() and the check
    # of `ran` gives the GIL up but the library call: a call that kept it
    # would leave `ran` unset however many times it is made. A call that
    # releases it lets the other thread in, which then ends before this one
    # gets the GIL back. Each call is one chance, as long as the call: the
    # plane is large and the calls many, so that a thread slow to be woken on
    # a loaded machine still gets in (a passing run ends at its first chance).
    plane = frame_picture(2048, 4096, 60)
    out = np.empty_like(plane)
    go, ran = threading.Event(), threading.Event()
    other = threading.Thread(target=lambda: (go.wait(), ran.set()))
    other.start()
    go.set()
    calls = 0
    while not ran.is_set() and calls < 1000:
        call(plane, out)
        calls += 1
    seen = ran.is_set()
    other.join()
    assert seen, f"no other thread ran during {calls} calls: the GIL was kept"
