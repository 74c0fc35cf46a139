"""Builds pointside's C library with CMake and puts it inside the package.

The package is pure Python over the library through ctypes, so one wheel
serves every Python 3; but it carries a compiled library, so the wheel is
tagged for its platform.  The version is the CMake project's, read from
CMakeLists.txt, the one place it is set.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Distribution, setup
from setuptools.command.build_py import build_py
from wheel.bdist_wheel import bdist_wheel

HERE = Path(__file__).resolve().parent
SOURCE = HERE.parent
LIBRARY = "libpointside.so.1"


def project_version() -> str:
    text = (SOURCE / "CMakeLists.txt").read_text(encoding="utf-8")
    match = re.search(r"project\(\s*pointside\s+VERSION\s+([0-9.]+)", text)
    if match is None:
        sys.exit(f"no project(pointside VERSION ...) in {SOURCE / 'CMakeLists.txt'}")
    return match.group(1)


class BuildWithLibrary(build_py):
    """Copies the Python files, writes the version, and builds the library."""

    def run(self):
        super().run()
        package = Path(self.build_lib) / "pointside"
        (package / "_version.py").write_text(f'PACKAGE_VERSION = "{project_version()}"\n', encoding="utf-8")
        shutil.copyfile(self._build_library(), package / LIBRARY)

    def _build_library(self) -> Path:
        # A folder of its own, beside the presets' folders: the Release
        # library alone, without the tests.
        build = Path(os.environ.get("POINTSIDE_PYTHON_BUILD_DIR", SOURCE / "build" / "python"))
        configure = ["cmake", "-S", str(SOURCE), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release", "-DPOINTSIDE_TESTS=OFF"]
        if shutil.which("ninja") and not (build / "CMakeCache.txt").exists():
            configure += ["-G", "Ninja"]
        for command in (configure, ["cmake", "--build", str(build), "--target", "pointside_shared"]):
            self.announce(" ".join(command), level=2)
            subprocess.run(command, check=True)
        built = build / LIBRARY
        if not built.exists():
            sys.exit(f"the CMake build made no {built}")
        return built


class BinaryDistribution(Distribution):
    """Holds a compiled library: installed where platform files go."""

    def has_ext_modules(self):
        return True


class PlatformWheel(bdist_wheel):
    """A wheel for any Python 3, but only for this platform."""

    def get_tag(self):
        _, _, platform = super().get_tag()
        return "py3", "none", platform


setup(
    version=project_version(),
    distclass=BinaryDistribution,
    cmdclass={"build_py": BuildWithLibrary, "bdist_wheel": PlatformWheel},
)
