"""pointside from Python: what a run of the program gives, without a process.

pointside tells on which side of a directed segment A->B two probe points
lie.  A run in a directory reads ``polygon.sol`` (P1x P1y P2x P2y) and
``original.sol`` (Ax Ay Bx By) and writes ``mertol.sol``, or fails with a
two-line report.  This package gives the same outcome, byte for byte, in two
calls over the C library ``libpointside``:

>>> import pointside
>>> pointside.compute(b"0 -1 0 1", b"0 0 1 0").result
b'1.000 -1.000\\r\\n'
>>> pointside.compute(None, b"0 0 1 0").message
'File not found'

``audit`` puts the exact side values of the numbers as written beside the
run's texts, and says whether the run's arithmetic put a point on the wrong
side:

>>> pointside.audit(b"0.2 0.6 0.3 0.9", b"0 0 0.1 0.3")
Audit(verdict=<Verdict.SIDE: 'side'>, side1='0.000', side2='-0.000', exact1='0.000', exact2='0.000')

``compute`` and ``audit`` take the two files' contents and touch no file;
``run_directory`` does in a directory exactly what a run started there does.
Both may be called from many threads at once: the library keeps no state
between calls, and the call runs without the interpreter's lock.  The
outcomes pickle, so they can travel between processes (for example between
the workers of a Dask cluster and its client).
"""

from __future__ import annotations

import ctypes
import enum
import os
from dataclasses import dataclass
from typing import Optional, Union

from . import _library

__all__ = [
    "Audit",
    "Outcome",
    "Picture",
    "ResultState",
    "Verdict",
    "audit",
    "compute",
    "picture",
    "run_directory",
    "svg",
    "__version__",
]

_lib, __version__, _ = _library.load()

BytesLike = Union[bytes, bytearray, memoryview]
PathLike = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]


class ResultState(enum.Enum):
    """What ``mertol.sol`` is after the run."""

    #: Never created: it is as it was before the run (possibly absent).
    UNTOUCHED = "untouched"
    #: Created (or emptied) and left with length 0.
    EMPTY = "empty"
    #: Holds the result line.
    WRITTEN = "written"


_STATES = (ResultState.UNTOUCHED, ResultState.EMPTY, ResultState.WRITTEN)


@dataclass(frozen=True)
class Outcome:
    """The outcome of one run.

    Attributes:
        status: the exit status the run ends with: 0, or 1 after a report.
        address: the failing point the report prints (``pointside --explain``
            tells what it means, written as ``f"{address:08X}"``); 0 on
            success.
        result_state: what ``mertol.sol`` is afterwards.
        result: the bytes ``mertol.sol`` holds afterwards; ``b""`` unless
            ``result_state`` is ``ResultState.WRITTEN``.
        report: the exact bytes the run writes to standard error, with the
            module name ``pointside``; ``b""`` on success.
        error_class: the error's class as in the report (``"EInOutError"``,
            ``"EOverflow"``, ``"EInvalidOp"``); ``""`` on success.
        message: the report's message without its period (``"File not
            found"``, ``"I/O error 32"``); ``""`` on success.
    """

    status: int
    address: int
    result_state: ResultState
    result: bytes
    report: bytes
    error_class: str
    message: str


@dataclass(frozen=True)
class Picture:
    """An SVG picture of a case, which Jupyter and IPython show as the picture.

    Attributes:
        svg: the whole SVG document, as the library writes it.
    """

    svg: str

    def _repr_svg_(self) -> str:
        return self.svg

    def __str__(self) -> str:
        return self.svg


def _outcome(raw: _library.RawOutcome) -> Outcome:
    state = _STATES[raw.result_state]
    return Outcome(
        status=raw.status,
        address=raw.address,
        result_state=state,
        result=raw.result[: raw.result_size],
        report=raw.report[: raw.report_size],
        error_class=raw.error_class.decode("latin-1"),
        message=raw.message.decode("latin-1"),
    )


def _input(value: Optional[BytesLike], name: str) -> Optional[bytes]:
    if value is None or type(value) is bytes:
        return value
    if isinstance(value, (bytes, bytearray, memoryview)):
        return bytes(value)
    raise TypeError(
        f"{name} must be bytes, bytearray, memoryview or None, not {type(value).__name__}"
        + (" (encode the text first: the bytes are the input)" if isinstance(value, str) else "")
    )


def _arguments(polygon: Optional[BytesLike], original: Optional[BytesLike]) -> tuple:
    """The two inputs as the library's calls take them: bytes and size each."""
    polygon_bytes = _input(polygon, "polygon")
    original_bytes = _input(original, "original")
    return (
        polygon_bytes,
        0 if polygon_bytes is None else len(polygon_bytes),
        original_bytes,
        0 if original_bytes is None else len(original_bytes),
    )


def compute(polygon: Optional[BytesLike], original: Optional[BytesLike]) -> Outcome:
    """The outcome of a run on these contents of the two input files.

    Args:
        polygon: the bytes of ``polygon.sol``, or None where it does not exist.
        original: the bytes of ``original.sol``, or None where it does not
            exist.

    Returns:
        What a run gives in a directory where the two files hold exactly
        these bytes and ``mertol.sol`` can be created.  No file is touched.

    Raises:
        TypeError: an argument is not bytes-like or None (a ``str`` must be
            encoded by the caller, since the bytes are the input).
    """
    raw = _library.RawOutcome()
    _lib.pointside_compute(*_arguments(polygon, original), raw)
    return _outcome(raw)


def run_directory(path: PathLike) -> Outcome:
    """Does in the directory ``path`` exactly what a run started there does.

    The same reads, locks and failing points, and the same ``mertol.sol`` on
    disk (created, emptied or left untouched, as the run leaves it).  A
    relative path is taken from the current directory, which is never
    changed.  A directory that cannot be entered is a run whose inputs are
    missing.

    Args:
        path: the directory, as ``str``, ``bytes`` or ``os.PathLike``.

    Returns:
        The run's outcome; ``result`` holds the bytes written.

    Raises:
        TypeError: ``path`` is of another type.
        ValueError: ``path`` holds a zero byte, which no file name can.
    """
    if not isinstance(path, (str, bytes, os.PathLike)):
        raise TypeError(f"path must be str, bytes or os.PathLike, not {type(path).__name__}")
    name = os.fsencode(path)
    if b"\0" in name:
        raise ValueError("path holds a zero byte")
    raw = _library.RawOutcome()
    _lib.pointside_run_directory(name, raw)
    return _outcome(raw)


class Verdict(enum.Enum):
    """What the audit of a case found."""

    #: Both texts are the exact texts.
    SAME = "same"
    #: Every point is on its exact side, but a text differs.
    DIGITS = "digits"
    #: A point is on another side than its exact one (the old side is the
    #: sign of the value the run computed, a zero of either sign being on the
    #: line).
    SIDE = "side"
    #: The run fails.
    FAILED = "failed"
    #: A number's decimal exponent lies beyond +-20000: not computed.
    BEYOND = "beyond"


_VERDICTS = (Verdict.SAME, Verdict.DIGITS, Verdict.SIDE, Verdict.FAILED, Verdict.BEYOND)


@dataclass(frozen=True)
class Audit:
    """The audit of one case.

    Attributes:
        verdict: what the audit found.
        side1, side2: the texts the run writes for the two points, ``"-"``
            when it fails.
        exact1, exact2: the exact side values of the numbers as written, in
            the run's form for a value of that size (three decimals below
            2**120, ``" d.dE+XXXX"`` from there on) but rounded to nearest,
            ties to even; ``"-"`` when not every number was read, ``"?"`` for
            ``Verdict.BEYOND``.
    """

    verdict: Verdict
    side1: str
    side2: str
    exact1: str
    exact2: str


def audit(polygon: Optional[BytesLike], original: Optional[BytesLike]) -> Audit:
    """The audit of a run on these contents of the two input files.

    Args:
        polygon: the bytes of ``polygon.sol``, or None where it does not exist.
        original: the bytes of ``original.sol``, or None where it does not
            exist.

    Returns:
        The texts the run writes beside the exact ones, and the verdict.  No
        file is touched.

    Raises:
        TypeError: an argument is not bytes-like or None.
    """
    raw = _library.RawAudit()
    _lib.pointside_audit(*_arguments(polygon, original), raw)
    return Audit(
        verdict=_VERDICTS[raw.verdict],
        side1=raw.side1.decode("ascii"),
        side2=raw.side2.decode("ascii"),
        exact1=raw.exact1.decode("ascii"),
        exact2=raw.exact2.decode("ascii"),
    )


def svg(polygon: Optional[BytesLike], original: Optional[BytesLike]) -> str:
    """An SVG picture of the case on these contents of the two input files.

    Args:
        polygon: the bytes of ``polygon.sol``, or None where it does not exist.
        original: the bytes of ``original.sol``, or None where it does not
            exist.

    Returns:
        A self-contained SVG document: the line through A and B, its two
        sides, the points on their exact sides with the run's texts (and the
        exact ones where they differ), or the report of a failing run.

    Raises:
        TypeError: an argument is not bytes-like or None.
    """
    arguments = _arguments(polygon, original)
    size = _lib.pointside_svg(*arguments, None, 0)
    picture = ctypes.create_string_buffer(size)
    _lib.pointside_svg(*arguments, picture, size)
    return picture.raw.decode("utf-8")


def picture(polygon: Optional[BytesLike], original: Optional[BytesLike]) -> Picture:
    """The picture of :func:`svg` as an object that Jupyter shows drawn."""
    return Picture(svg(polygon, original))
