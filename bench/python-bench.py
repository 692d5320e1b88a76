#!/usr/bin/env python3
"""The vorn package's cost over the library's: a 12-megapixel call from
Python against the same call from C, the overhead of a 16x16 call, and 8
threads over 64 calls on 12-megapixel planes against one thread.

    PYTHONPATH=build/python /usr/bin/python3 bench/python-bench.py

The C figures come from vorn._vorn._time_c_calls, the same call (and the
same per-call log capture) in a C loop in the same process, on the same
planes. Each figure is the best of several rounds (the least disturbed).
"""

import os
import sys
import threading
import time

import numpy as np

import vorn
from vorn import _vorn

ROUNDS = 15


def python_call(plane, out, fixed, count):
    kwargs = dict(gamma=2.2, gain=1.0) if fixed else {}
    start = time.perf_counter()
    for _ in range(count):
        vorn.gtm(plane, out=out, **kwargs)
    return (time.perf_counter() - start) / count


def c_call(plane, out, fixed, count):
    return _vorn._time_c_calls(plane, out, fixed, count)


def best_of_both(plane, out, fixed, count):
    """Python and C rounds taken in turn, so that both meet the same load."""
    py = c = float("inf")
    for _ in range(ROUNDS):
        py = min(py, python_call(plane, out, fixed, count))
        c = min(c, c_call(plane, out, fixed, count))
    return py, c


def dim_plane(height, width, seed=0):
    # A dim frame (mean about 40): the whole-table lookup, the library's slowest kind.
    rng = np.random.default_rng(seed)
    return rng.integers(0, 80, size=(height, width), dtype=np.uint8)


def per_call(height, width, count):
    plane, out = dim_plane(height, width), np.empty((height, width), np.uint8)
    rows = []
    for fixed in (False, True):
        py, c = best_of_both(plane, out, fixed, count)
        rows.append(("fixed gamma 2.2" if fixed else "adaptive", py, c))
    return rows


def threads(count_threads, calls, planes, outs, from_c=False):
    """Calls per second of `calls` calls split evenly over `count_threads`
    threads, each on its own plane: from Python, or (from_c) as the same call
    in the C loop."""
    share = calls // count_threads

    def worker(index):
        if from_c:
            _vorn._time_c_calls(planes[index], outs[index], False, share)
            return
        for _ in range(share):
            vorn.gtm(planes[index], out=outs[index])

    pool = [threading.Thread(target=worker, args=(i,)) for i in range(count_threads)]
    start = time.perf_counter()
    for t in pool:
        t.start()
    for t in pool:
        t.join()
    return share * count_threads / (time.perf_counter() - start)


def main():
    print(f"vorn {vorn.__version__}, Python {sys.version.split()[0]}, numpy {np.__version__}, "
          f"{os.cpu_count()} CPUs")
    print("\n12 MP (4000x3000) call, out= given: Python / C")
    for name, py, c in per_call(3000, 4000, 10):
        print(f"  {name:16s} Python {py * 1e3:8.3f} ms  C {c * 1e3:8.3f} ms  ratio {py / c:.3f}")
    print("\n16x16 call: what Python adds")
    for name, py, c in per_call(16, 16, 20000):
        print(f"  {name:16s} Python {py * 1e6:7.2f} us  C {c * 1e6:7.2f} us  "
              f"added {(py - c) * 1e6:5.2f} us")
    # 12 MP planes stream through memory, so the C calls' own speed-up
    # shows what the machine's memory allows; 0.25 MP planes stay in cache.
    for height, width, calls in ((3000, 4000, 64), (512, 512, 8192)):
        planes = [dim_plane(height, width, seed=i) for i in range(8)]
        outs = [np.empty_like(p) for p in planes]
        print(f"\n8 threads x {calls} calls, {width}x{height} adaptive, one plane and out "
              "per thread")
        for from_c in (False, True):
            one = max(threads(1, calls, planes, outs, from_c) for _ in range(5))
            eight = max(threads(8, calls, planes, outs, from_c) for _ in range(5))
            print(f"  {'C     ' if from_c else 'Python'} 1 thread {one:8.1f} calls/s   "
                  f"8 threads {eight:8.1f} calls/s   speed-up {eight / one:.2f}x")


if __name__ == "__main__":
    main()
