"""Finding and loading the pointside C library.

The library is looked for in this order, and the first that loads is used:

1. the file named by the environment variable ``POINTSIDE_LIBRARY``;
2. the copy inside this package, which ``pip install`` puts there;
3. the system's ``libpointside.so.1`` (Debian's ``libpointside1``), through
   the dynamic loader's own search.

A library that loads but is older than this package, or of another major
version, is refused: it would lack calls or behave otherwise than this
package's documentation says.
"""

from __future__ import annotations

import ctypes
import os
import sys
from pathlib import Path
from typing import List, Tuple

from ._version import PACKAGE_VERSION

RESULT_ROOM = 128
REPORT_ROOM = 256
CLASS_ROOM = 32
MESSAGE_ROOM = 128


class RawOutcome(ctypes.Structure):
    """``struct pointside_outcome`` of ``pointside.h``."""

    _fields_ = [
        ("status", ctypes.c_int),
        ("address", ctypes.c_ulong),
        ("result_state", ctypes.c_int),
        ("result_size", ctypes.c_size_t),
        ("result", ctypes.c_char * RESULT_ROOM),
        ("report_size", ctypes.c_size_t),
        ("report", ctypes.c_char * REPORT_ROOM),
        ("error_class", ctypes.c_char * CLASS_ROOM),
        ("message", ctypes.c_char * MESSAGE_ROOM),
    ]


if sys.platform == "win32":
    LIBRARY_NAME = "pointside.dll"
else:
    LIBRARY_NAME = "libpointside.so.1"

HOW_TO_INSTALL = (
    "install the package with 'python3 -m pip install --no-build-isolation ./python' "
    "from pointside's sources (it builds the library into the package), or install "
    "Debian's libpointside1, or set POINTSIDE_LIBRARY to the path of " + LIBRARY_NAME
)


def _version_tuple(text: str) -> Tuple[int, ...]:
    parts = []
    for part in text.split("."):
        digits = ""
        for char in part:
            if not char.isdigit():
                break
            digits += char
        parts.append(int(digits) if digits else 0)
    return tuple(parts)


def candidates() -> List[Tuple[str, str]]:
    """Where the library is looked for, in order, each with what it is."""
    found = []
    override = os.environ.get("POINTSIDE_LIBRARY")
    if override:
        found.append((override, "POINTSIDE_LIBRARY"))
    found.append((str(Path(__file__).resolve().parent / LIBRARY_NAME), "the copy in the package"))
    # A bare name: the dynamic loader searches LD_LIBRARY_PATH, its cache and
    # the system's directories.
    found.append((LIBRARY_NAME, "the system's"))
    return found


def _check_version(library: ctypes.CDLL, where: str) -> str:
    if not hasattr(library, "pointside_version"):
        raise ImportError(f"{where} is no pointside library: it has no pointside_version; " + HOW_TO_INSTALL)
    library.pointside_version.argtypes = []
    library.pointside_version.restype = ctypes.c_char_p
    version = library.pointside_version().decode("ascii", "replace")
    have, want = _version_tuple(version), _version_tuple(PACKAGE_VERSION)
    # Within one major version a newer library keeps every call; an older
    # one may lack some, such as pointside_run_directory.
    lacking = not hasattr(library, "pointside_run_directory")
    if have[:1] != want[:1] or have < want or lacking:
        raise ImportError(
            f"pointside {PACKAGE_VERSION} needs libpointside {want[0]}.x of version "
            f"{PACKAGE_VERSION} or later, but {where} is version {version}"
            + (" without pointside_run_directory" if lacking else "")
            + "; "
            + HOW_TO_INSTALL
        )
    return version


def load() -> Tuple[ctypes.CDLL, str, str]:
    """The library, its version and the path it was loaded by.

    Raises ImportError naming every place tried when none loads, or both
    versions when the first that loads does not fit this package.
    """
    tried = []
    for path, what in candidates():
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{what} ({path}): {error}")
            continue
        version = _check_version(library, f"{what} ({path})")
        _declare(library)
        return library, version, path
    raise ImportError("pointside cannot load its C library; tried " + "; ".join(tried) + ". To fix, " + HOW_TO_INSTALL)


def _declare(library: ctypes.CDLL) -> None:
    # ctypes gives up the GIL for the whole of each call, so calls from
    # several threads run at once, as the library allows.
    library.pointside_compute.argtypes = [
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.POINTER(RawOutcome),
    ]
    library.pointside_compute.restype = ctypes.c_int
    library.pointside_run_directory.argtypes = [ctypes.c_char_p, ctypes.POINTER(RawOutcome)]
    library.pointside_run_directory.restype = ctypes.c_int
