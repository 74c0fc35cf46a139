"""examples/dask_cases.py against `pointside --batch`.

Two copies of one tree of 200 case directories: the batch mode runs on one,
the example on the other, over a cluster of two worker processes (which
must pickle the calls and their outcomes, and import the package
themselves).  Standard output, the exit status and every "mertol.sol" must
be the same.
"""

from __future__ import annotations

import logging
import os
import shutil
import subprocess
from pathlib import Path
from typing import Dict

import distributed
import pytest

from conftest import CASES, PROGRAM, PYTHON, SOURCE, read_result

EXAMPLE = str(SOURCE / "examples" / "dask_cases.py")
DIRECTORIES = 200


def case_name(index: int) -> bytes:
    # Spaces, a tab and a byte that is no UTF-8 in some of the names, which
    # the lines must carry unchanged.
    return f"case {index:03}".encode() + (b" \t\xff" if index % 7 == 0 else b"")


def in_root(root: Path, name: bytes) -> Path:
    return Path(os.fsdecode(os.fsencode(root) + b"/" + name))


def make_tree(root: Path) -> None:
    """200 case directories under `root`, one for each input in turn, and a
    file."""
    root.mkdir()
    cases = [c for c in CASES if c.file_size_limit is None and c.stack_limit is None]
    for index in range(DIRECTORIES):
        directory = in_root(root, case_name(index))
        directory.mkdir()
        cases[index % len(cases)].prepare(directory)
    (root / "a file").write_bytes(b"")
    # Inputs in the root itself: an empty name, which names no directory,
    # must not be taken for the root.
    CASES[0].prepare(root)


def listing(root: Path) -> bytes:
    """The names of the tree: most relative, some absolute, and some that
    name no directory."""
    names = [os.fsencode(in_root(root, case_name(i))) if i % 10 == 3 else case_name(i) for i in range(DIRECTORIES)]
    names[50:50] = [b"", b"missing", b"a file", b"case 001/../case 002"]
    return b"".join(name + b"\n" for name in names)


def results(root: Path) -> Dict[bytes, bytes]:
    found = {name: read_result(in_root(root, name)) for name in os.listdir(os.fsencode(root)) if name.startswith(b"case")}
    found[b""] = read_result(root)
    return found


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(
        n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None, silence_logs=logging.ERROR
    ) as local, distributed.Client(local) as client:
        client.wait_for_workers(2, timeout=120)
        assert len(client.scheduler_info()["workers"]) == 2
        yield local


def batch(root: Path, names: bytes) -> subprocess.CompletedProcess:
    return subprocess.run([PROGRAM, "--batch"], cwd=root, input=names, capture_output=True, timeout=120)


def example(root: Path, names: bytes, *arguments: str) -> subprocess.CompletedProcess:
    return subprocess.run([PYTHON, EXAMPLE, *arguments], cwd=root, input=names, capture_output=True, timeout=240)


def test_two_worker_processes_give_what_the_batch_gives(tmp_path: Path, cluster):
    batch_root, dask_root = tmp_path / "batch", tmp_path / "dask"
    make_tree(batch_root)
    shutil.copytree(batch_root, dask_root, symlinks=True)
    expected = batch(batch_root, listing(batch_root))
    got = example(dask_root, listing(dask_root), "--scheduler", cluster.scheduler_address)
    assert got.returncode == expected.returncode == 1, got.stderr.decode(errors="replace")
    lines = got.stdout.split(b"\n")
    assert len(lines) == DIRECTORIES + 4 + 1 and lines[-1] == b""
    assert got.stdout == expected.stdout.replace(os.fsencode(batch_root), os.fsencode(dask_root))
    assert results(dask_root) == results(batch_root)


def test_a_local_cluster_of_its_own_a_list_file_and_a_last_name_without_line_feed(tmp_path: Path):
    batch_root, dask_root = tmp_path / "batch", tmp_path / "dask"
    for root in (batch_root, dask_root):
        root.mkdir()
        for name, case in (("ok", CASES[0]), ("other", CASES[1])):
            (root / name).mkdir()
            case.prepare(root / name)
    names = b"ok\nother"
    (dask_root / "names").write_bytes(names)
    expected = batch(batch_root, names)
    got = example(dask_root, b"", "--workers", "2", "names")
    assert got.returncode == expected.returncode == 0, got.stderr.decode(errors="replace")
    assert got.stdout == expected.stdout == b"0\t00000000\t-\t-\tok\n0\t00000000\t-\t-\tother\n"
    for name in ("ok", "other"):
        assert read_result(dask_root / name) == read_result(batch_root / name) == b"1.000 -1.000\r\n"


def test_an_empty_list_gives_no_line(tmp_path: Path, cluster):
    got = example(tmp_path, b"", "--scheduler", cluster.scheduler_address)
    assert (got.returncode, got.stdout) == (0, b"")


def test_progress_shows_on_standard_error_and_leaves_the_lines_alone(tmp_path: Path, cluster):
    batch_root, dask_root = tmp_path / "batch", tmp_path / "dask"
    make_tree(batch_root)
    shutil.copytree(batch_root, dask_root, symlinks=True)
    expected = batch(batch_root, listing(batch_root))
    got = example(dask_root, listing(dask_root), "--scheduler", cluster.scheduler_address, "--progress")
    assert got.returncode == expected.returncode == 1, got.stderr.decode(errors="replace")
    assert got.stdout == expected.stdout.replace(os.fsencode(batch_root), os.fsencode(dask_root))
    # Dask's bar, complete at the end.
    assert b"100% Completed" in got.stderr, got.stderr.decode(errors="replace")
