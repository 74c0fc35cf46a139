"""The install commands of the package's README and of the README's Python
section, run as a new user runs them: as written, one after the other, with
a home folder of their own (for `~/venv`), on a copy of the sources with
nothing built, with no library installed and no variable set.  The library
must be built into the package, the wheel tagged for the platform, and
`import pointside` must work from any directory.
"""

from __future__ import annotations

import os
import re
import shutil
import subprocess
import sysconfig
from pathlib import Path
from typing import Dict, List

import pytest

from conftest import PYTHON, SOURCE

CHECK = """
import pointside, sys
mapped = {line.split()[-1] for line in open("/proc/self/maps") if "libpointside" in line}
print(pointside.__file__, pointside.__version__, *sorted(mapped))
sys.stdout.flush()
sys.stdout.buffer.write(pointside.compute(b"0 -1 0 1", b"0 0 1 0").result)
"""


def source_copy(target: Path) -> Path:
    """The tracked files of the sources, as a fresh clone holds them."""
    listed = subprocess.run(["git", "-C", str(SOURCE), "ls-files", "-z"], capture_output=True)
    if listed.returncode != 0:
        pytest.skip("the sources are not a git work tree, so a clean copy of them cannot be listed")
    for name in listed.stdout.decode().split("\0"):
        if name and (SOURCE / name).is_file():
            (target / name).parent.mkdir(parents=True, exist_ok=True)
            shutil.copy2(SOURCE / name, target / name)
    return target


def shell_blocks(text: str) -> List[str]:
    """The fenced `sh` blocks of a Markdown text, in order."""
    return re.findall(r"^```sh\n(.*?)^```", text, re.M | re.S)


def python_section(readme: str) -> str:
    return readme.split("\n## Python\n", 1)[1].split("\n## ", 1)[0]


def run_as_written(blocks: List[str], clone: Path, environment: Dict[str, str]) -> str:
    """Runs the blocks as one shell script in the clone's root, stopping at
    the first command that fails; gives what they printed."""
    assert blocks, "no commands to run"
    script = "set -e -x\n" + "\n".join(blocks)
    run = subprocess.run(["bash", "-c", script], cwd=clone, env=environment, capture_output=True, text=True)
    assert run.returncode == 0, run.stdout + run.stderr
    return run.stdout


def test_the_readmes_commands_build_the_library_into_a_platform_wheel_that_imports_anywhere(tmp_path: Path):
    # Found, not imported: pip's and setuptools' ways with distutils do not
    # mix in one interpreter.
    code = "import importlib.util, sys; sys.exit(any(importlib.util.find_spec(m) is None for m in sys.argv[1:]))"
    check = subprocess.run([PYTHON, "-c", code, "ensurepip", "pip", "setuptools", "wheel"], capture_output=True)
    if check.returncode != 0:
        pytest.skip("Debian's python3-venv, python3-pip, python3-setuptools or python3-wheel is missing")
    clone = source_copy(tmp_path / "clone")
    environment = {k: v for k, v in os.environ.items() if k not in ("POINTSIDE_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    # pip must not wait for an answer nor look for a newer pip; the commands
    # themselves stay as written.
    environment.update(PIP_NO_INPUT="1", PIP_DISABLE_PIP_VERSION_CHECK="1")

    # The package's README: a fresh environment, the install, and the call
    # it shows, which prints the result line.
    package_home = tmp_path / "package-home"
    package_home.mkdir()
    printed = run_as_written(
        shell_blocks((clone / "python" / "README.md").read_text(encoding="utf-8")), clone, {**environment, "HOME": str(package_home)}
    )
    assert printed.splitlines()[-1] == "b'1.000 -1.000\\r\\n'"

    # The README's section: the same install into another fresh environment,
    # and the wheel alone.
    home = tmp_path / "home"
    home.mkdir()
    run_as_written(shell_blocks(python_section((clone / "README.md").read_text(encoding="utf-8"))), clone, {**environment, "HOME": str(home)})
    version = subprocess.run([PYTHON, "-c", "import pointside; print(pointside.__version__)"], capture_output=True, text=True)
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    assert os.listdir(clone / "build" / "wheels") == [f"pointside-{version.stdout.strip()}-py3-none-{platform}.whl"]

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    for venv in (package_home / "venv", home / "venv"):
        run = subprocess.run([str(venv / "bin" / "python"), "-c", CHECK], cwd=elsewhere, env=environment, capture_output=True)
        assert run.returncode == 0, run.stderr.decode()
        head, result = run.stdout.split(b"\n", 1)
        module, module_version, library = head.decode().split(" ")
        package = Path(module).parent
        assert package.is_relative_to(venv)
        assert module_version == version.stdout.strip()
        assert library == str(package / "libpointside.so.1")
        assert result == b"1.000 -1.000\r\n"


def test_the_manual_and_the_readme_show_the_same_install_commands():
    # Both documents send a user to the same two commands; the package's
    # README holds them, and the test above runs them as written.
    install = shell_blocks((SOURCE / "python" / "README.md").read_text(encoding="utf-8"))[0].splitlines()[:2]
    assert shell_blocks(python_section((SOURCE / "README.md").read_text(encoding="utf-8")))[0].splitlines() == install
    groff = shutil.which("groff")
    if groff is None:
        pytest.skip("groff is missing (Debian's groff-base), so the manual page cannot be read as a user reads it")
    manual = subprocess.run([groff, "-man", "-Tascii", "-P-cbou", str(SOURCE / "man" / "pointside.1")], capture_output=True, text=True)
    shown = [line.strip() for line in manual.stdout.splitlines()]
    for command in install:
        assert command in shown, f"the manual page does not show: {command}"
