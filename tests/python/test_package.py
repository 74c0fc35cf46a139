"""pointside.compute and pointside.run_directory against the program.

Every end-to-end row of the C++ tests, every example and every whole-run fuzz
input goes through a run of the program in a directory of its own, and
through both calls: they must give the same status, report, failing point,
error and "mertol.sol".
"""

from __future__ import annotations

import doctest
import os
import pickle
import re
import subprocess
import threading
from pathlib import Path

import pytest

import pointside
from conftest import CASES, PREVIOUS, PROGRAM, PYTHON, Case, ProcessRun, read_file, read_result, run_program

REPORT = re.compile(rb"\AException (\w+) in module pointside at ([0-9A-F]{8})\.\r\n(.*)\.\r\n\r\n\Z", re.S)


def expect_agreement(outcome: pointside.Outcome, process: ProcessRun, result_on_disk: bytes) -> None:
    """`outcome` says what the program's run said and left; "mertol.sol" after
    the call holds `result_on_disk` (for compute, what the outcome implies)."""
    assert outcome.status == process.status
    assert outcome.report == process.err
    match = REPORT.match(process.err)
    if process.status == 0:
        assert (outcome.address, outcome.error_class, outcome.message) == (0, "", "")
    else:
        assert match is not None, process.err
        assert outcome.error_class == match.group(1).decode()
        assert f"{outcome.address:08X}" == match.group(2).decode()
        assert outcome.message == match.group(3).decode()
    assert result_on_disk == process.result
    if outcome.result_state is pointside.ResultState.WRITTEN:
        assert outcome.result == process.result
    else:
        assert outcome.result == b""


def implied_result(outcome: pointside.Outcome) -> bytes:
    """What "mertol.sol" holds after a run with this outcome, where it held
    PREVIOUS before."""
    return {
        pointside.ResultState.UNTOUCHED: PREVIOUS,
        pointside.ResultState.EMPTY: b"",
        pointside.ResultState.WRITTEN: outcome.result,
    }[outcome.result_state]


def ids(cases):
    return [case.name for case in cases]


# compute knows no files: links and resource limits are for directories.
COMPUTE_CASES = [c for c in CASES if c.result_link is None and c.file_size_limit is None and c.stack_limit is None]
# No caller of the library runs on a stack of one page, as the program does
# in that row.
DIRECTORY_CASES = [c for c in CASES if c.stack_limit is None]


def test_the_inputs_hold_the_tables_the_examples_and_the_corpus():
    names = ids(CASES)
    assert "quadrant" in names and "segment file missing" in names
    assert "example quadrant" in names
    assert sum(name.startswith("fuzz input ") for name in names) >= 20
    assert any(c.result_link for c in DIRECTORY_CASES) and any(c.file_size_limit for c in DIRECTORY_CASES)


@pytest.mark.parametrize("case", COMPUTE_CASES, ids=ids(COMPUTE_CASES))
def test_compute_agrees_with_the_program(case: Case, tmp_path: Path):
    process = run_program(case, tmp_path)
    outcome = pointside.compute(case.polygon, case.original)
    expect_agreement(outcome, process, implied_result(outcome))


def run_directory_in_child(directory: Path, file_size_limit: int) -> pointside.Outcome:
    """run_directory under a file-size limit, which only a process of its own
    may take on; the outcome comes back pickled."""
    code = (
        "import pickle, resource, sys, pointside\n"
        f"resource.setrlimit(resource.RLIMIT_FSIZE, ({file_size_limit}, {file_size_limit}))\n"
        "sys.stdout.buffer.write(pickle.dumps(pointside.run_directory(sys.argv[1])))\n"
    )
    child = subprocess.run([PYTHON, "-c", code, str(directory)], check=True, capture_output=True)
    return pickle.loads(child.stdout)


@pytest.mark.parametrize("case", DIRECTORY_CASES, ids=ids(DIRECTORY_CASES))
def test_run_directory_agrees_with_the_program(case: Case, tmp_path: Path):
    (tmp_path / "process").mkdir()
    (tmp_path / "call").mkdir()
    process = run_program(case, tmp_path / "process")
    directory = tmp_path / "call"
    case.prepare(directory)
    if case.file_size_limit is not None:
        outcome = run_directory_in_child(directory, case.file_size_limit)
    else:
        outcome = pointside.run_directory(directory)
    expect_agreement(outcome, process, read_result(directory))
    if case.result_link is not None:
        assert (directory / "mertol.sol").is_symlink()
        assert read_file(directory / case.result_link) == read_file(tmp_path / "process" / case.result_link)


def test_run_directory_takes_str_bytes_and_paths_relative_to_the_current_directory(tmp_path: Path, monkeypatch):
    (tmp_path / "polygon.sol").write_bytes(b"0 -1 0 1")
    (tmp_path / "original.sol").write_bytes(b"0 0 1 0")
    monkeypatch.chdir(tmp_path.parent)
    for path in (tmp_path, str(tmp_path), os.fsencode(tmp_path), tmp_path.name, tmp_path.name.encode()):
        (tmp_path / "mertol.sol").unlink(missing_ok=True)
        assert pointside.run_directory(path).result == b"1.000 -1.000\r\n"
        assert (tmp_path / "mertol.sol").read_bytes() == b"1.000 -1.000\r\n"
        assert Path.cwd() == tmp_path.parent


def test_a_directory_that_cannot_be_entered_is_a_run_without_inputs(tmp_path: Path):
    (tmp_path / "file").write_bytes(b"")
    for path in (tmp_path / "missing", tmp_path / "file", ""):
        outcome = pointside.run_directory(path)
        assert (outcome.status, outcome.address, outcome.message) == (1, 0x00010003, "File not found")
        assert outcome.result_state is pointside.ResultState.UNTOUCHED


def test_bytes_like_inputs_are_the_same_input():
    polygon, original = b"0 -1 0 1", b"0 0 1 0"
    expected = pointside.compute(polygon, original)
    assert expected.result == b"1.000 -1.000\r\n"
    for wrap in (bytearray, memoryview, lambda b: memoryview(b"xx" + b + b"yy")[2:-2]):
        assert pointside.compute(wrap(polygon), wrap(original)) == expected
    # An empty file is not a missing one.
    assert pointside.compute(b"", b"").result == b"0.000 0.000\r\n"
    assert pointside.compute(None, original).message == "File not found"


@pytest.mark.parametrize(
    "polygon, original, name",
    [
        ("0 -1 0 1", b"0 0 1 0", "polygon"),
        (b"0 -1 0 1", "0 0 1 0", "original"),
        (5, b"", "polygon"),
        (b"", [48], "original"),
    ],
)
def test_compute_refuses_what_is_not_bytes(polygon, original, name):
    with pytest.raises(TypeError, match=f"^{name} must be bytes, bytearray, memoryview or None, not "):
        pointside.compute(polygon, original)


def test_compute_tells_to_encode_text():
    with pytest.raises(TypeError, match="encode"):
        pointside.compute("0 -1 0 1", None)


@pytest.mark.parametrize("path", [None, 3, bytearray(b"."), ["."]])
def test_run_directory_refuses_what_is_not_a_path(path):
    with pytest.raises(TypeError, match="^path must be str, bytes or os.PathLike"):
        pointside.run_directory(path)


def test_run_directory_refuses_a_zero_byte_rather_than_running_elsewhere(tmp_path: Path):
    # Cut at the zero byte, the name would be a directory where a run
    # succeeds.
    (tmp_path / "polygon.sol").write_bytes(b"0 -1 0 1")
    (tmp_path / "original.sol").write_bytes(b"0 0 1 0")
    for path in (str(tmp_path) + "\0/elsewhere", os.fsencode(tmp_path) + b"\0"):
        with pytest.raises(ValueError, match="zero byte"):
            pointside.run_directory(path)
    assert not (tmp_path / "mertol.sol").exists()


def test_compute_from_four_threads_gives_the_answers_of_one():
    expected = [pointside.compute(c.polygon, c.original) for c in COMPUTE_CASES]
    results = [None] * 4
    start = threading.Barrier(4)

    def work(slot):
        start.wait()
        mine = []
        for _ in range(200):
            for c in COMPUTE_CASES:
                mine.append(pointside.compute(c.polygon, c.original))
        results[slot] = mine

    threads = [threading.Thread(target=work, args=(slot,)) for slot in range(4)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    for mine in results:
        assert mine == expected * 200


def test_outcomes_survive_pickling():
    for outcome in (pointside.compute(b"0 -1 0 1", b"0 0 1 0"), pointside.compute(None, None)):
        for protocol in range(pickle.HIGHEST_PROTOCOL + 1):
            back = pickle.loads(pickle.dumps(outcome, protocol))
            assert back == outcome
            assert back.result_state is outcome.result_state
    # Another process reads them as well.
    code = "import pickle, sys; o = pickle.load(sys.stdin.buffer); print(o.result_state.value, o.message)"
    child = subprocess.run(
        [PYTHON, "-c", code], input=pickle.dumps(pointside.compute(None, None)), check=True, capture_output=True
    )
    assert child.stdout == b"untouched File not found\n"


def test_outcome_is_frozen():
    outcome = pointside.compute(None, None)
    with pytest.raises(AttributeError):
        outcome.status = 0


def test_a_picture_shows_itself_as_its_svg_in_jupyter():
    svg = '<svg xmlns="http://www.w3.org/2000/svg" width="480" height="480"/>'
    picture = pointside.Picture(svg)
    # The display protocol of IPython and Jupyter, and print().
    assert picture._repr_svg_() == svg
    assert str(picture) == svg
    assert pickle.loads(pickle.dumps(picture)) == picture
    with pytest.raises(AttributeError):
        picture.svg = ""


def test_result_state_values():
    assert [(s.name, s.value) for s in pointside.ResultState] == [
        ("UNTOUCHED", "untouched"),
        ("EMPTY", "empty"),
        ("WRITTEN", "written"),
    ]


def test_version_is_the_programs():
    version = subprocess.run([PROGRAM, "--version"], check=True, capture_output=True).stdout.decode()
    assert version == f"pointside {pointside.__version__}\n"


def test_the_module_documentation_examples_run():
    failures, tried = doctest.testmod(pointside)
    assert tried >= 2 and failures == 0


def test_the_package_is_typed():
    assert (Path(pointside.__file__).parent / "py.typed").exists()
