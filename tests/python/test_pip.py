"""`pip install --no-build-isolation ./python` as a new user runs it: in a
virtual environment of Debian's Python, on a copy of the sources with
nothing built, with no library installed and no variable set.  The library
must be built into the package, the wheel tagged for the platform, and
`import pointside` must work from any directory.
"""

from __future__ import annotations

import os
import shutil
import subprocess
import sysconfig
from pathlib import Path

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


def test_pip_builds_the_library_into_a_platform_wheel_that_imports_anywhere(tmp_path: Path):
    # Found, not imported: pip's and setuptools' ways with distutils do not
    # mix in one interpreter.
    code = "import importlib.util, sys; sys.exit(any(importlib.util.find_spec(m) is None for m in sys.argv[1:]))"
    check = subprocess.run([PYTHON, "-c", code, "ensurepip", "pip", "setuptools", "wheel"], capture_output=True)
    if check.returncode != 0:
        pytest.skip("Debian's python3-venv, python3-pip, python3-setuptools or python3-wheel is missing")
    clone = source_copy(tmp_path / "clone")
    environment = {k: v for k, v in os.environ.items() if k not in ("POINTSIDE_LIBRARY", "PYTHONPATH", "LD_LIBRARY_PATH")}
    subprocess.run([PYTHON, "-m", "venv", "--system-site-packages", str(tmp_path / "venv")], check=True, env=environment)
    python = str(tmp_path / "venv" / "bin" / "python3")
    pip = [python, "-m", "pip", "--disable-pip-version-check", "--no-input"]
    for command in (
        ["wheel", "--no-build-isolation", "--no-index", "--no-deps", "-w", str(tmp_path / "wheels"), "./python"],
        ["install", "--no-build-isolation", "--no-index", "./python"],
    ):
        run = subprocess.run(pip + command, cwd=clone, env=environment, capture_output=True, text=True)
        assert run.returncode == 0, run.stdout + run.stderr

    version = subprocess.run([PYTHON, "-c", "import pointside; print(pointside.__version__)"], capture_output=True, text=True)
    platform = sysconfig.get_platform().replace("-", "_").replace(".", "_")
    [wheel] = os.listdir(tmp_path / "wheels")
    assert wheel == f"pointside-{version.stdout.strip()}-py3-none-{platform}.whl"

    elsewhere = tmp_path / "elsewhere"
    elsewhere.mkdir()
    run = subprocess.run([python, "-c", CHECK], cwd=elsewhere, env=environment, capture_output=True)
    assert run.returncode == 0, run.stderr.decode()
    head, result = run.stdout.split(b"\n", 1)
    module, module_version, library = head.decode().split(" ")
    package = Path(module).parent
    assert package.is_relative_to(tmp_path / "venv")
    assert module_version == version.stdout.strip()
    assert library == str(package / "libpointside.so.1")
    assert result == b"1.000 -1.000\r\n"
