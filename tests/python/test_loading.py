"""Where the package finds its library, and what it says when it cannot.

Each case imports the package in a process of its own, from a copy of the
package that does or does not hold a library, with POINTSIDE_LIBRARY and
LD_LIBRARY_PATH as the case says, and reads from /proc/self/maps which file
was loaded.  A POINTSIDE_LIBRARY that is set names the one library to use:
what it names must load and fit, or the import fails saying why.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
from pathlib import Path
from typing import Dict, List, Optional

import pytest

import pointside
from conftest import PYTHON, SOURCE, fixtures

BUILT = os.environ["POINTSIDE_LIBRARY"]
PACKAGE = Path(pointside.__file__).parent

PROBE = """
import pointside
mapped = {line.split()[-1] for line in open("/proc/self/maps") if "libpointside" in line}
assert len(mapped) == 1, mapped
print(mapped.pop(), pointside.compute(b"0 -1 0 1", b"0 0 1 0").result)
"""


def clean_environment(**changes: Optional[str]) -> Dict[str, str]:
    environment = {k: v for k, v in os.environ.items() if k not in ("POINTSIDE_LIBRARY", "LD_LIBRARY_PATH")}
    environment.update({k: v for k, v in changes.items() if v is not None})
    return environment


def package_copy(root: Path, with_library: bool) -> Path:
    """A copy of the package under `root`, with or without its library."""
    shutil.copytree(PACKAGE, root / "pointside", ignore=shutil.ignore_patterns("__pycache__", "libpointside*"))
    if with_library:
        shutil.copyfile(BUILT, root / "pointside" / "libpointside.so.1")
    return root


def library_copy(directory: Path, source: str = BUILT) -> Path:
    directory.mkdir(parents=True, exist_ok=True)
    shutil.copyfile(source, directory / "libpointside.so.1")
    return directory / "libpointside.so.1"


def import_in_child(package_root: Path, **environment: Optional[str]) -> subprocess.CompletedProcess:
    return subprocess.run(
        [PYTHON, "-c", PROBE],
        cwd=package_root,
        env=clean_environment(PYTHONPATH=str(package_root), **environment),
        capture_output=True,
        text=True,
    )


def loaded(package_root: Path, **environment: Optional[str]) -> str:
    child = import_in_child(package_root, **environment)
    assert child.returncode == 0, child.stderr
    path, result = child.stdout.split(" ", 1)
    assert result == "b'1.000 -1.000\\r\\n'\n"
    return path


def system_has_the_library() -> bool:
    code = "import ctypes; ctypes.CDLL('libpointside.so.1')"
    return subprocess.run([PYTHON, "-c", code], env=clean_environment(), capture_output=True).returncode == 0


def test_the_variable_comes_first(tmp_path: Path):
    root = package_copy(tmp_path / "package", with_library=True)
    chosen = library_copy(tmp_path / "chosen")
    system = library_copy(tmp_path / "system")
    assert loaded(root, POINTSIDE_LIBRARY=str(chosen), LD_LIBRARY_PATH=str(system.parent)) == str(chosen)


def test_then_the_copy_in_the_package(tmp_path: Path):
    root = package_copy(tmp_path / "package", with_library=True)
    system = library_copy(tmp_path / "system")
    assert loaded(root, LD_LIBRARY_PATH=str(system.parent)) == str(root / "pointside" / "libpointside.so.1")
    # An empty variable is no request, as if it were not set.
    assert loaded(root, POINTSIDE_LIBRARY="") == str(root / "pointside" / "libpointside.so.1")


def test_then_the_systems(tmp_path: Path):
    root = package_copy(tmp_path / "package", with_library=False)
    system = library_copy(tmp_path / "system")
    assert loaded(root, LD_LIBRARY_PATH=str(system.parent)) == str(system)


def test_import_error_when_nothing_loads(tmp_path: Path):
    if system_has_the_library():
        pytest.skip("this machine has a libpointside.so.1 of its own (libpointside1 installed), which would load")
    root = package_copy(tmp_path / "package", with_library=False)
    child = import_in_child(root)
    assert child.returncode != 0
    last = child.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: pointside cannot load its C library; tried ")
    for tried in (
        f"the copy in the package ({root / 'pointside' / 'libpointside.so.1'})",
        "the system's (libpointside.so.1)",
    ):
        assert tried in last
    # The way to install it is the package README's, command for command.
    assert " && ".join(readme_commands()[:2]) in last and "libpointside1" in last


def readme_commands() -> List[str]:
    """The shell commands of the package's README, in order."""
    text = (SOURCE / "python" / "README.md").read_text(encoding="utf-8")
    commands = []
    for block in re.findall(r"^```sh\n(.*?)^```", text, re.M | re.S):
        commands += [line for line in block.splitlines() if line and not line.startswith("#")]
    assert commands, "python/README.md shows no commands"
    return commands


@pytest.mark.parametrize(
    "name, make, reason",
    [
        ("missing.so", lambda path: None, "cannot open shared object file: No such file or directory"),
        ("a directory", lambda path: path.mkdir(), "Is a directory"),
        ("text.so", lambda path: path.write_text("no library\n"), "file too short"),
    ],
)
def test_a_variable_naming_what_does_not_load_is_an_import_error(tmp_path: Path, name, make, reason):
    # The copy in the package would load: a typo in the variable must not
    # hide behind it.
    root = package_copy(tmp_path / "package", with_library=True)
    path = tmp_path / name
    make(path)
    child = import_in_child(root, POINTSIDE_LIBRARY=str(path))
    assert child.returncode != 0
    last = child.stderr.strip().splitlines()[-1]
    assert last.startswith(f"ImportError: POINTSIDE_LIBRARY ({path}) cannot be loaded: {path}: ")
    assert reason in last


@pytest.mark.parametrize("fixture", ["older", "next_major", "no_run_directory"])
def test_import_error_for_a_library_that_does_not_fit(tmp_path: Path, fixture: str):
    # The refusal ends the search: a copy in the package that would fit is
    # not taken instead of the library the variable names.
    root = package_copy(tmp_path / "package", with_library=True)
    version, path = fixtures()[fixture]
    child = import_in_child(root, POINTSIDE_LIBRARY=path)
    assert child.returncode != 0
    last = child.stderr.strip().splitlines()[-1]
    assert last.startswith(f"ImportError: pointside {pointside.__version__} needs libpointside ")
    assert f"but POINTSIDE_LIBRARY ({path}) is version {version}" in last


def test_a_library_of_a_newer_minor_version_is_taken(tmp_path: Path):
    # It keeps every call of this one: the package imports and reports it.
    root = package_copy(tmp_path / "package", with_library=True)
    version, path = fixtures()["next_minor"]
    have, ours = (tuple(int(part) for part in text.split(".")) for text in (version, pointside.__version__))
    assert have[0] == ours[0] and have > ours
    child = subprocess.run(
        [PYTHON, "-c", "import pointside; print(pointside.__version__)"],
        cwd=root,
        env=clean_environment(PYTHONPATH=str(root), POINTSIDE_LIBRARY=path),
        capture_output=True,
        text=True,
    )
    assert child.returncode == 0, child.stderr
    assert child.stdout == version + "\n"


def test_import_error_for_a_library_that_is_no_pointside(tmp_path: Path):
    root = package_copy(tmp_path / "package", with_library=True)
    child = import_in_child(root, POINTSIDE_LIBRARY="libc.so.6")
    assert child.returncode != 0
    last = child.stderr.strip().splitlines()[-1]
    assert last.startswith("ImportError: POINTSIDE_LIBRARY (libc.so.6) is no pointside library")
