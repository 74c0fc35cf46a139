#!/usr/bin/env python3
"""Many pointside cases on a Dask cluster: `pointside --batch` for Python shops.

    python3 dask_cases.py [--scheduler ADDRESS] [--workers N] [--progress] [LIST]

LIST names one case directory a line (standard input when it is left out or
is "-"), as `pointside --batch` reads them: any byte but the line feed, a
last line without one counts too, and a name that is no directory is a
failed case whose inputs are missing.  Each directory gets what a run started
there does (pointside.run_directory, mapped over a dask.bag); one line per
name is written to standard output, in input order, in the batch mode's
format:

    STATUS TAB ADDRESS TAB CLASS TAB MESSAGE TAB DIRECTORY LF

The exit status is 0 when every case succeeded and 1 when any failed.  The
cluster is the scheduler at ADDRESS (such as tcp://10.0.0.5:8786), or a
local one of N worker processes (by default one a core) started for the run.
Every worker must be able to import pointside and to reach the directories
under the names given: a relative name is made absolute here, on the client,
since workers may run in another directory.  With --progress, Dask's own
progress bar (distributed.progress) shows on standard error how far the run
has come, as `pointside --batch --progress` does; standard output stays the
same.
"""

from __future__ import annotations

import argparse
import contextlib
import logging
import os
import sys
from typing import BinaryIO, List

import dask.bag
import distributed

import pointside


def read_names(stream: BinaryIO) -> List[bytes]:
    """The names in the list, as bytes, exactly as read."""
    data = stream.read()
    names = data.split(b"\n")
    if names[-1] == b"":
        names.pop()  # the line feed ended the last name
    return names


def absolute(name: bytes, here: bytes) -> bytes:
    # An empty name names no directory; joined to this one it would name it.
    if name == b"" or os.path.isabs(name):
        return name
    return os.path.join(here, name)


def line(outcome: pointside.Outcome, name: bytes) -> bytes:
    if outcome.status == 0:
        fields = b"0\t00000000\t-\t-\t"
    else:
        fields = f"{outcome.status}\t{outcome.address:08X}\t{outcome.error_class}\t{outcome.message}\t".encode("latin-1")
    return fields + name + b"\n"


def run(names: List[bytes], client: distributed.Client, partitions: int, progress: bool = False) -> List[pointside.Outcome]:
    here = os.getcwdb()
    paths = [absolute(name, here) for name in names]
    if not paths:
        return []
    bag = dask.bag.from_sequence(paths, npartitions=max(1, min(len(paths), partitions)))
    outcomes = bag.map(pointside.run_directory)
    if not progress:
        return outcomes.compute(scheduler=client.get)
    future = client.compute(outcomes)
    # Dask draws its bar on standard output, which holds the lines.
    with contextlib.redirect_stdout(sys.stderr):
        distributed.progress(future)
    return future.result()


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n", 1)[0])
    parser.add_argument("list", nargs="?", default="-", help="the file listing the case directories (- or none: standard input)")
    parser.add_argument("--scheduler", help="the address of a running Dask scheduler (default: a local cluster)")
    parser.add_argument("--workers", type=int, help="worker processes of the local cluster (default: one a core)")
    parser.add_argument("--progress", action="store_true", help="show Dask's progress bar on standard error")
    options = parser.parse_args()

    if options.list == "-":
        names = read_names(sys.stdin.buffer)
    else:
        with open(options.list, "rb") as stream:
            names = read_names(stream)

    if options.scheduler:
        client = distributed.Client(options.scheduler)
        cluster = None
    else:
        cluster = distributed.LocalCluster(
            n_workers=options.workers,
            threads_per_worker=1,
            processes=True,
            dashboard_address=None,
            silence_logs=logging.ERROR,
        )
        client = distributed.Client(cluster)
    try:
        workers = len(client.scheduler_info()["workers"]) or 1
        outcomes = run(names, client, partitions=4 * workers, progress=options.progress)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    out = sys.stdout.buffer
    for outcome, name in zip(outcomes, names):
        out.write(line(outcome, name))
    out.flush()
    return 1 if any(outcome.status != 0 for outcome in outcomes) else 0


if __name__ == "__main__":
    sys.exit(main())
