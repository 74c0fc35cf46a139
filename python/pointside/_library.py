"""Finding and loading the pointside C library.

When the environment variable ``POINTSIDE_LIBRARY`` is set (and not
empty), the library it names is the one used: if it cannot be loaded or does
not fit, the import fails saying so, and no other copy is tried in its place.
Otherwise the library is looked for in this order, and the first that loads
is used:

1. the copy inside this package, which ``pip install`` puts there;
2. the system's ``libpointside.so.1`` (Debian's ``libpointside1``), through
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


AUDIT_TEXT_ROOM = 48


class RawAudit(ctypes.Structure):
    """``struct pointside_audit_outcome`` of ``pointside.h``."""

    _fields_ = [
        ("verdict", ctypes.c_int),
        ("verdict_name", ctypes.c_char * 8),
        ("side1", ctypes.c_char * AUDIT_TEXT_ROOM),
        ("side2", ctypes.c_char * AUDIT_TEXT_ROOM),
        ("exact1", ctypes.c_char * AUDIT_TEXT_ROOM),
        ("exact2", ctypes.c_char * AUDIT_TEXT_ROOM),
    ]


if sys.platform == "win32":
    LIBRARY_NAME = "pointside.dll"
else:
    LIBRARY_NAME = "libpointside.so.1"

# The commands of the package's README, which work as written on Debian:
# the virtual environment sees Debian's setuptools and wheel, which pip
# needs without an index and without build isolation, and Debian's own
# python3 refuses a pip install outside one.
INSTALL_COMMANDS = (
    "/usr/bin/python3 -m venv --system-site-packages ~/venv",
    "~/venv/bin/python -m pip install --no-build-isolation ./python",
)
HOW_TO_INSTALL = (
    "install the package from the root of pointside's sources into a virtual environment that sees "
    "Debian's setuptools and wheel (it builds the library into the package): "
    + " && ".join(INSTALL_COMMANDS)
    + "; or install Debian's libpointside1; or set POINTSIDE_LIBRARY to the path of "
    + LIBRARY_NAME
)
UNSET_HINT = "unset POINTSIDE_LIBRARY to load the copy in the package or the system's"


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
    """Where the library is looked for when POINTSIDE_LIBRARY is not set, in
    order, each with what it is."""
    # A bare name last: the dynamic loader searches LD_LIBRARY_PATH, its
    # cache and the system's directories.
    return [(str(Path(__file__).resolve().parent / LIBRARY_NAME), "the copy in the package"), (LIBRARY_NAME, "the system's")]


def _check_version(library: ctypes.CDLL, where: str, hint: str) -> str:
    if not hasattr(library, "pointside_version"):
        raise ImportError(f"{where} is no pointside library: it has no pointside_version; " + hint)
    library.pointside_version.argtypes = []
    library.pointside_version.restype = ctypes.c_char_p
    version = library.pointside_version().decode("ascii", "replace")
    have, want = _version_tuple(version), _version_tuple(PACKAGE_VERSION)
    # Within one major version a newer library keeps every call; an older
    # one may lack some, such as pointside_run_directory or pointside_audit.
    missing = [
        call for call in ("pointside_run_directory", "pointside_audit", "pointside_svg") if not hasattr(library, call)
    ]
    lacking = bool(missing)
    if have[:1] != want[:1] or have < want or lacking:
        raise ImportError(
            f"pointside {PACKAGE_VERSION} needs libpointside {want[0]}.x of version "
            f"{PACKAGE_VERSION} or later, but {where} is version {version}"
            + (" without " + " and ".join(missing) if lacking else "")
            + "; "
            + hint
        )
    return version


def load() -> Tuple[ctypes.CDLL, str, str]:
    """The library, its version and the path it was loaded by.

    Raises ImportError naming the variable, its path and the loader's reason
    when POINTSIDE_LIBRARY names a library that does not load or does not
    fit; otherwise naming every place tried when none loads, or both versions
    when the first that loads does not fit this package.
    """
    override = os.environ.get("POINTSIDE_LIBRARY")
    if override:
        # A variable the user set is a request for that library: passing
        # over it would let a typo go unseen behind another copy.
        where = f"POINTSIDE_LIBRARY ({override})"
        try:
            library = ctypes.CDLL(override)
        except OSError as error:
            raise ImportError(f"{where} cannot be loaded: {error}; " + UNSET_HINT) from None
        version = _check_version(library, where, UNSET_HINT)
        _declare(library)
        return library, version, override
    tried = []
    for path, what in candidates():
        try:
            library = ctypes.CDLL(path)
        except OSError as error:
            tried.append(f"{what} ({path}): {error}")
            continue
        version = _check_version(library, f"{what} ({path})", HOW_TO_INSTALL)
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
    library.pointside_audit.argtypes = [
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.POINTER(RawAudit),
    ]
    library.pointside_audit.restype = ctypes.c_int
    library.pointside_svg.argtypes = [
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.c_void_p,
        ctypes.c_size_t,
        ctypes.c_char_p,
        ctypes.c_size_t,
    ]
    library.pointside_svg.restype = ctypes.c_size_t
