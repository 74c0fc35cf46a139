#!/usr/bin/env python3
"""Figures for the Python package, beside the reference they are measured
against (run by hand; not a test):

    PYTHONPATH=build/default/python POINTSIDE_LIBRARY=build/default/libpointside.so.1 \\
        /usr/bin/python3 tests/python/bench_calls.py build/default/pointside

1. pointside.compute per call, in microseconds, against a process of the
   program per case (the reference), on the bundled example;
2. pointside.compute from 2 threads against 1, in cases per second.
"""

from __future__ import annotations

import os
import subprocess
import sys
import tempfile
import threading
import time

import pointside

POLYGON, ORIGINAL = b"0 -1 0 1", b"0 0 1 0"


def per_call_compute(calls: int) -> float:
    start = time.perf_counter()
    for _ in range(calls):
        pointside.compute(POLYGON, ORIGINAL)
    return (time.perf_counter() - start) / calls


def per_process(program: str, runs: int) -> float:
    with tempfile.TemporaryDirectory() as directory:
        for name, data in (("polygon.sol", POLYGON), ("original.sol", ORIGINAL)):
            with open(os.path.join(directory, name), "wb") as file:
                file.write(data)
        start = time.perf_counter()
        for _ in range(runs):
            subprocess.run([program], cwd=directory, check=True, stdin=subprocess.DEVNULL)
        return (time.perf_counter() - start) / runs


def cases_per_second(threads: int, seconds: float = 2.0) -> float:
    counts = [0] * threads
    stop = time.perf_counter() + seconds
    barrier = threading.Barrier(threads + 1)

    def work(slot: int) -> None:
        barrier.wait()
        n = 0
        while time.perf_counter() < stop:
            for _ in range(1000):
                pointside.compute(POLYGON, ORIGINAL)
            n += 1000
        counts[slot] = n

    workers = [threading.Thread(target=work, args=(slot,)) for slot in range(threads)]
    for worker in workers:
        worker.start()
    start = time.perf_counter()
    barrier.wait()
    for worker in workers:
        worker.join()
    return sum(counts) / (time.perf_counter() - start)


def main() -> int:
    program = sys.argv[1] if len(sys.argv) > 1 else "pointside"
    # The run happens in a scratch directory: a relative path is taken from here.
    program = os.path.abspath(program) if os.sep in program else program
    per_call_compute(10_000)  # warm up
    call = min(per_call_compute(100_000) for _ in range(3))
    process = min(per_process(program, 300) for _ in range(3))
    print(f"pointside.compute: {call * 1e6:.2f} us per call")
    print(f"a process per case (reference): {process * 1e6:.0f} us per case")
    print(f"compute is {process / call:.0f}x a process per case")
    one = max(cases_per_second(1) for _ in range(2))
    two = max(cases_per_second(2) for _ in range(2))
    print(f"compute from 1 thread (reference): {one:,.0f} cases/s")
    print(f"compute from 2 threads: {two:,.0f} cases/s ({two / one:.2f}x)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
