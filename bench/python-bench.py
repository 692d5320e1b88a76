#!/usr/bin/env python3
"""The vorn package's cost over the library's: a 12-megapixel call from
Python against the same call from C, the overhead of a 16x16 call, and how
calls on 12-megapixel planes scale over 1, 2, 4 and 8 threads, beside a plain
memcpy and memset of the same arrays on the same threads (what the machine's
memory allows).

    PYTHONPATH=build/python /usr/bin/python3 bench/python-bench.py [--scaling]

--scaling prints the thread figures only. The C figures come from
vorn._vorn._time_c_calls, the same call (and the same per-call log capture)
made from C in the same process, on the same planes; for the thread figures
the C calls and a plain memcpy and memset of the same arrays (the ceiling)
come from vorn._vorn._time_c_spread, a loop in C on each thread. Each figure
is the best of several rounds (the least disturbed), the kinds taken in turn
so that all meet the same load. The machine's load average is printed with
them: other processes share its memory bandwidth.
"""

import os
import queue
import statistics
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


# Every thread count makes the same calls on the same planes: call k is on
# plane k % PLANES, made by thread k % threads. One thread thus goes over all
# the planes, as eight threads do together. Timed on a single plane and out
# (24 MB, inside a 32 MB L3), one thread would be measured from the cache
# against eight streaming from memory.
PLANES = 8
THREAD_COUNTS = (1, 2, 4, 8)
THREAD_ROUNDS = 9
CEILINGS = ("memcpy (ceiling)", "memset")


class Workers:
    """Threads started once and kept for the whole benchmark, as a script's
    thread pool keeps them: a new output array then comes from memory its
    thread's allocator already holds, as it would in use, and no run pays
    for starting threads."""

    _pools = {}

    def __init__(self, count):
        self.jobs = [queue.SimpleQueue() for _ in range(count)]
        self.done = queue.SimpleQueue()
        for jobs in self.jobs:
            threading.Thread(target=self._serve, args=(jobs,), daemon=True).start()

    @classmethod
    def of(cls, count):
        if count not in cls._pools:
            cls._pools[count] = cls(count)
        return cls._pools[count]

    def _serve(self, jobs):
        while True:
            job = jobs.get()
            try:
                job()
                self.done.put(None)
            except BaseException as error:  # handed to run(), which raises it
                self.done.put(error)

    def run(self, jobs):
        """Seconds from handing each thread its job until all are done."""
        start = time.perf_counter()
        for queue_, job in zip(self.jobs, jobs):
            queue_.put(job)
        errors = [self.done.get() for _ in jobs]
        spent = time.perf_counter() - start
        for error in errors:
            if error is not None:
                raise error
        return spent


def spread(count_threads, calls, work, whole_share=False):
    """Calls per second of `calls` calls of work(plane index) over
    `count_threads` threads; with whole_share, work(indices) makes a
    thread's whole share at once (a loop in C)."""

    def job(index):
        share = [k % PLANES for k in range(index, calls, count_threads)]

        def one_by_one():
            for j in share:
                work(j)  # the result dropped at once, as a loop over frames drops it

        return (lambda: work(share)) if whole_share else one_by_one

    return calls / Workers.of(count_threads).run([job(i) for i in range(count_threads)])


class Arrays:
    """The planes, an out= array for each (written once, so that no call
    pays for its first touch), and for the in-place calls a copy of a plane
    for every call, refilled before each run: an adaptive call in place
    leaves a plane that the next call would find already mapped."""

    def __init__(self, height, width, calls, in_place):
        self.planes = [dim_plane(height, width, seed=i) for i in range(PLANES)]
        self.outs = [np.full_like(p, 1) for p in self.planes]
        self.own = [np.empty_like(self.planes[0]) for _ in range(calls if in_place else 0)]
        self.taken = 0
        self.lock = threading.Lock()

    def refill(self):
        for k, own in enumerate(self.own):
            np.copyto(own, self.planes[k % PLANES])
        self.taken = 0

    def take_own(self):
        with self.lock:
            own = self.own[self.taken]
            self.taken += 1
        return own


def scaling_kinds(arrays, ceilings):
    """(name, work, whether work takes a thread's whole share, what to do
    before each run)."""
    a = arrays

    def in_c(op):
        return lambda share: _vorn._time_c_spread(a.planes, a.outs, share, op)

    kinds = [
        ("Python, new array", lambda j: vorn.gtm(a.planes[j]), False, None),
        ("Python, out=", lambda j: vorn.gtm(a.planes[j], out=a.outs[j]), False, None),
    ]
    if a.own:
        kinds.append(("Python, in_place", lambda j: vorn.gtm(a.take_own(), in_place=True), False,
                      a.refill))
    kinds.append(("C, out=", in_c("gtm"), True, None))
    if ceilings:
        kinds += [(CEILINGS[0], in_c("copy"), True, None), (CEILINGS[1], in_c("set"), True, None)]
    return kinds


class Scaling:
    """What scaling() measured: the best calls per second of each kind at
    each thread count, each round's own speed-ups (its thread counts run one
    after the other, so that they meet much the same load), and the best
    rate of one thread on a single plane and out."""

    def __init__(self, names):
        self.names = names
        self.best = {(name, n): 0.0 for name in names for n in THREAD_COUNTS}
        self.round_ups = {(name, n): [] for name in names for n in THREAD_COUNTS}
        self.one_plane = 0.0

    def speed_up(self, name, n):
        return self.best[name, n] / self.best[name, 1]

    def median_up(self, name, n):
        return statistics.median(self.round_ups[name, n])


def scaling(height, width, calls, in_place=True, ceilings=True):
    arrays = Arrays(height, width, calls, in_place)
    kinds = scaling_kinds(arrays, ceilings)
    result = Scaling([kind[0] for kind in kinds])
    for _ in range(THREAD_ROUNDS):
        for name, work, whole_share, before in kinds:
            rates = {}
            for n in THREAD_COUNTS:
                if before:
                    before()
                rates[n] = spread(n, calls, work, whole_share)
                result.best[name, n] = max(result.best[name, n], rates[n])
                result.round_ups[name, n].append(rates[n] / rates[1])
        result.one_plane = max(
            result.one_plane,
            spread(1, calls, lambda j: vorn.gtm(arrays.planes[0], out=arrays.outs[0])))
    return result


def print_scaling(calls, m, copy_bytes):
    print(f"  {'':18s} {'1 thread':>9s}" +
          "".join(f" {f'{n} threads':>15s}" for n in THREAD_COUNTS[1:]) +
          "   rounds' own at " + str(THREAD_COUNTS[-1]))
    top = THREAD_COUNTS[-1]
    for name in m.names:
        cells = "".join(f" {m.best[name, n]:7.0f} {m.speed_up(name, n):5.2f}x"
                        for n in THREAD_COUNTS[1:])
        ups = sorted(m.round_ups[name, top])
        print(f"  {name:18s} {m.best[name, 1]:7.0f}/s{cells}   median {m.median_up(name, top):.2f}x "
              f"({ups[0]:.2f}-{ups[-1]:.2f})")
    if CEILINGS[0] in m.names:
        one, many = m.best[CEILINGS[0], 1], m.best[CEILINGS[0], top]
        print(f"  (memcpy reads and writes {copy_bytes / 1e6:.0f} MB: "
              f"{one * copy_bytes / 1e9:.1f} GB/s on 1 thread, "
              f"{many * copy_bytes / 1e9:.1f} GB/s on {top})")
    print(f"  1 thread, all {calls} calls on one plane and out (Python, out=): "
          f"{m.one_plane:.0f}/s, {m.one_plane / m.best['Python, out=', 1]:.2f}x its rate over "
          f"{PLANES} planes")


def verdict(m):
    top = THREAD_COUNTS[-1]
    print(f"\n{top} threads over 64 calls on 12 MP planes, against 4x one thread's rate "
          "(best rates; the rounds' median):")
    copy = m.speed_up(CEILINGS[0], top), m.median_up(CEILINGS[0], top)
    for name in m.names:
        if name in CEILINGS:
            continue
        ups = m.speed_up(name, top), m.median_up(name, top)
        print(f"  {name:18s} {ups[0]:5.2f}x; {ups[1]:5.2f}x  "
              f"{'met' if min(ups) >= 4 else 'not met'}  "
              f"({ups[0] / copy[0]:.2f}; {ups[1] / copy[1]:.2f} of memcpy's speed-up)")
    print(f"  memcpy of the same arrays: {copy[0]:.2f}x; {copy[1]:.2f}x", end="")
    print(": this machine's memory does not allow 4x for calls that stream these planes"
          if max(copy) < 4 else "")


def main():
    print(f"vorn {vorn.__version__}, Python {sys.version.split()[0]}, numpy {np.__version__}, "
          f"{os.cpu_count()} CPUs")
    load = os.getloadavg()
    if "--scaling" not in sys.argv[1:]:
        print("\n12 MP (4000x3000) call, out= given: Python / C")
        for name, py, c in per_call(3000, 4000, 10):
            print(f"  {name:16s} Python {py * 1e3:8.3f} ms  C {c * 1e3:8.3f} ms  "
                  f"ratio {py / c:.3f}")
        print("\n16x16 call: what Python adds")
        for name, py, c in per_call(16, 16, 20000):
            print(f"  {name:16s} Python {py * 1e6:7.2f} us  C {c * 1e6:7.2f} us  "
                  f"added {(py - c) * 1e6:5.2f} us")
    print(f"\nThreads over 64 calls, 4000x3000 adaptive GTM, the same {PLANES} planes at "
          "every thread count (calls/s and speed-up)")
    large = scaling(3000, 4000, 64)
    print_scaling(64, large, 2 * 3000 * 4000)
    print(f"\nThreads over 8192 calls, 512x512 adaptive GTM (about 10 us a call: the GIL's "
          "turns show)")
    print_scaling(8192, scaling(512, 512, 8192, in_place=False, ceilings=False), 0)
    verdict(large)
    after = os.getloadavg()
    print(f"\nLoad average (1, 5, 15 min) before: {load[0]:.1f} {load[1]:.1f} {load[2]:.1f}, "
          f"after: {after[0]:.1f} {after[1]:.1f} {after[2]:.1f} (this run adds up to "
          f"{THREAD_COUNTS[-1]} of the {os.cpu_count()} CPUs)")


if __name__ == "__main__":
    main()
