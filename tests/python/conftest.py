"""What the Python package's tests share: the built program and the inputs.

CTest (tests/python/CMakeLists.txt) sets the environment: PYTHONPATH to the
package staged in the build, POINTSIDE_LIBRARY to the library built there,
POINTSIDE_EXE, POINTSIDE_DUMP_CASES (the helper that prints the C++ tests'
end-to-end rows), POINTSIDE_SOURCE_DIR and POINTSIDE_FIXTURES (libraries the
package must refuse, as NAME=VERSION=PATH,...).
"""

from __future__ import annotations

import json
import os
import subprocess
from dataclasses import dataclass
from pathlib import Path
from typing import Dict, List, Optional, Tuple

SOURCE = Path(os.environ["POINTSIDE_SOURCE_DIR"])
PROGRAM = os.environ["POINTSIDE_EXE"]
PYTHON = "/usr/bin/python3"


@dataclass(frozen=True)
class Case:
    """One set of inputs, and how "mertol.sol" is before the run."""

    name: str
    original: Optional[bytes]  # None: the file does not exist
    polygon: Optional[bytes]
    # "mertol.sol" a symbolic link to this missing name instead of a file.
    result_link: Optional[str] = None
    file_size_limit: Optional[int] = None
    stack_limit: Optional[int] = None

    def prepare(self, directory: Path) -> None:
        """Writes the inputs, and "mertol.sol" as an earlier run left it."""
        for name, data in (("original.sol", self.original), ("polygon.sol", self.polygon)):
            if data is not None:
                (directory / name).write_bytes(data)
        if self.result_link is not None:
            (directory / "mertol.sol").symlink_to(self.result_link)
        else:
            (directory / "mertol.sol").write_bytes(PREVIOUS)


def _dump() -> dict:
    out = subprocess.run([os.environ["POINTSIDE_DUMP_CASES"]], check=True, stdout=subprocess.PIPE).stdout
    return json.loads(out)


_DUMP = _dump()
PREVIOUS = bytes.fromhex(_DUMP["previous"])
ABSENT = bytes.fromhex(_DUMP["absent"])


def _hex(value: Optional[str]) -> Optional[bytes]:
    return None if value is None else bytes.fromhex(value)


def _fuzz_case(path: Path) -> Case:
    # The whole-run fuzz input: three bytes for the fake file system's
    # failure (not taken here), the length of "polygon.sol" in two bytes,
    # then its bytes and the rest as "original.sol".
    data = path.read_bytes()
    rest = data[5:]
    probe = min(data[3] | data[4] << 8, len(rest))
    return Case("fuzz input " + path.name, rest[probe:], rest[:probe])


def all_cases() -> List[Case]:
    """Every end-to-end row of the C++ tests, every example and every
    whole-run fuzz input."""
    cases = [
        Case(
            row["name"],
            _hex(row["original"]),
            _hex(row["polygon"]),
            row["result_link"],
            row["file_size_limit"],
            row["stack_limit"],
        )
        for row in _DUMP["rows"]
    ]
    for example in sorted((SOURCE / "examples").iterdir()):
        if example.is_dir():
            cases.append(
                Case("example " + example.name, (example / "original.sol").read_bytes(), (example / "polygon.sol").read_bytes())
            )
    for path in sorted((SOURCE / "fuzz" / "corpus" / "fuzz_run").iterdir()):
        if len(path.read_bytes()) >= 5:
            cases.append(_fuzz_case(path))
    return cases


CASES = all_cases()


@dataclass(frozen=True)
class ProcessRun:
    """What a run of the program left."""

    status: int
    err: bytes
    result: bytes  # "mertol.sol" afterwards; ABSENT when it is not there


def read_file(path: Path) -> bytes:
    """The bytes of a file, or ABSENT where it is not there."""
    try:
        return path.read_bytes()
    except FileNotFoundError:
        return ABSENT


def read_result(directory: Path) -> bytes:
    return read_file(directory / "mertol.sol")


def run_program(case: Case, directory: Path) -> ProcessRun:
    """Runs the program in `directory`, prepared for `case` (whose stack
    limit, if any, is not applied: no caller of the library runs on one
    page of stack)."""
    case.prepare(directory)

    def limits() -> None:
        import resource

        if case.file_size_limit is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (case.file_size_limit, case.file_size_limit))

    run = subprocess.run(
        [PROGRAM], cwd=directory, stdin=subprocess.DEVNULL, capture_output=True, preexec_fn=limits, timeout=60
    )
    assert run.stdout == b""
    return ProcessRun(run.returncode, run.stderr, read_result(directory))


def fixtures() -> Dict[str, Tuple[str, str]]:
    """The libraries of other releases, by name: their versions and paths."""
    found = {}
    for item in os.environ["POINTSIDE_FIXTURES"].split(","):
        name, version, path = item.split("=", 2)
        found[name] = (version, path)
    return found
