"""pointside.audit against an independent exact computation.

The numbers are taken from the inputs here by the run's token rules and
their side values computed with ``fractions``, then written in the run's
forms rounded to nearest, ties to even.  The audit must give the same exact
texts over every end-to-end row, example and whole-run fuzz input, the cases
of the issue that asked for the audit, and random points on and near the
line; the run's own texts must be those of pointside.compute, and the
verdicts those of a table of cases for each.
"""

from __future__ import annotations

import pickle
import random
import re
import subprocess
import sys
from decimal import Decimal, localcontext
from fractions import Fraction
from pathlib import Path
from typing import List, Optional, Tuple

import pytest

import pointside
from conftest import CASES, PROGRAM, SOURCE, Case

Verdict = pointside.Verdict

# Side values of numbers 40,000 digits apart are written here too.
if hasattr(sys, "set_int_max_str_digits"):
    sys.set_int_max_str_digits(0)

ACCEPTED = re.compile(rb"[+-]?[0-9]*(\.[0-9]*)?([eE][+-]?[0-9]+)?\Z")
LIMIT = 20000


def tokens(data: Optional[bytes]) -> List[bytes]:
    """The first four tokens a run reads from a file: runs of bytes above
    0x20, cut at 64 bytes; a byte 0x1A ends the file."""
    if data is None:
        return []
    data = data.split(b"\x1a", 1)[0]
    found: List[bytes] = []
    for word in re.findall(rb"[\x21-\xff]+", data):
        found.extend(word[i : i + 64] for i in range(0, len(word), 64))
    return found[:4]


BEYOND = object()


def value(token: bytes):
    """The exact value of a token the run accepts, None for one it rejects,
    BEYOND for one whose leading digit lies beyond 10**LIMIT or below
    10**-LIMIT (looked at before the power is made: exponents may be huge)."""
    if token in (b"+", b"-") or not ACCEPTED.match(token):
        return None
    text = token.decode()
    sign = -1 if text.startswith("-") else 1
    text = text.lstrip("+-")
    mantissa, _, exponent = text.lower().partition("e")
    whole, _, fraction = mantissa.partition(".")
    digits = (whole + fraction).lstrip("0")
    if not digits:
        return Fraction(0)
    scale = int(exponent or "0") - len(fraction)
    if abs(scale + len(digits) - 1) > LIMIT:
        return BEYOND
    return sign * Fraction(int(digits)) * Fraction(10) ** scale


def rounded(number: Fraction) -> int:
    """To the nearest integer, ties to even."""
    whole = number.numerator // number.denominator
    rest = number - whole
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and whole % 2 == 1):
        whole += 1
    return whole


def exact_text(number: Fraction) -> str:
    """The text of an exact side value in the run's forms, rounded to
    nearest with ties to even."""
    if number == 0:
        return "0.000"
    negative, magnitude = number < 0, abs(number)
    if magnitude >= 2**120:
        exponent = len(str(magnitude.numerator // magnitude.denominator)) - 1
        mantissa = rounded(magnitude / Fraction(10) ** (exponent - 1))
        if mantissa == 100:
            mantissa, exponent = 10, exponent + 1
        digits = str(exponent).zfill(4)
        return ("-" if negative else " ") + f"{mantissa // 10}.{mantissa % 10}E+{digits}"
    digits = str(rounded(magnitude * 1000)).zfill(4)
    return ("-" if negative else "") + digits[:-3] + "." + digits[-3:]


def expected_exact(polygon: Optional[bytes], original: Optional[bytes]) -> Optional[Tuple[str, str]]:
    """The exact texts when every number of both files is accepted, ("?",
    "?") when one is beyond the audit's range, None when one is rejected."""
    numbers = [Fraction(0)] * 8
    for first, data in ((0, polygon), (4, original)):
        # A number missing at the end of a file reads as zero.
        for i, word in enumerate(tokens(data)):
            number = value(word)
            if number is None:
                return None
            numbers[first + i] = number
    # A missing file reads nothing.
    if polygon is None or original is None:
        return None
    if any(number is BEYOND for number in numbers):
        return ("?", "?")
    p1x, p1y, p2x, p2y, ax, ay, bx, by = numbers
    sides = [(px - ax) * (by - ay) - (py - ay) * (bx - ax) for px, py in ((p1x, p1y), (p2x, p2y))]
    return exact_text(sides[0]), exact_text(sides[1])


def check(polygon: Optional[bytes], original: Optional[bytes]) -> pointside.Audit:
    """The audit agrees with the run and with the exact computation here."""
    audit = pointside.audit(polygon, original)
    run = pointside.compute(polygon, original)
    if run.status != 0:
        assert audit.verdict in (Verdict.FAILED,), audit
        assert (audit.side1, audit.side2) == ("-", "-")
    else:
        assert audit.verdict is not Verdict.FAILED
        line = run.result.decode("ascii")[:-2]
        cut = line.index(" ", 1)
        assert (audit.side1, audit.side2) == (line[:cut], line[cut + 1 :])
    expected = expected_exact(polygon, original)
    if (audit.exact1, audit.exact2) == ("-", "-"):
        # Not every number was read: the run failed while reading.
        assert run.status != 0
    else:
        assert (audit.exact1, audit.exact2) == expected, (polygon, original)
    if expected == ("?", "?") and run.status == 0:
        assert audit.verdict is Verdict.BEYOND
    if audit.verdict in (Verdict.SAME, Verdict.DIGITS, Verdict.SIDE):
        same_texts = (audit.side1, audit.side2) == (audit.exact1, audit.exact2)
        assert audit.verdict is not (Verdict.DIGITS if same_texts else Verdict.SAME)
    return audit


@pytest.mark.parametrize("case", CASES, ids=[case.name for case in CASES])
def test_every_row_example_and_fuzz_input(case: Case):
    check(case.polygon, case.original)


VERDICTS = [
    # The cases: both points exactly on the line, put off it.
    (b"0.2 0.6 0.3 0.9", b"0 0 0.1 0.3", (Verdict.SIDE, "0.000", "-0.000", "0.000", "0.000")),
    (b"0.7 0.1 1.4 0.2", b"0 0 0.07 0.01", (Verdict.SIDE, "-0.000", "-0.000", "0.000", "0.000")),
    (b"0 -1 0 1", b"0 0 1 0", (Verdict.SAME, "1.000", "-1.000", "1.000", "-1.000")),
    (b"0.1 0 0.3 0", b"0 0 0 0.1", (Verdict.SAME, "0.010", "0.030", "0.010", "0.030")),
    # A tie the old digits take up, and one the old double lies above.
    (b"0.0625 0 -0.0625 0", b"0 0 0 1", (Verdict.DIGITS, "0.063", "-0.063", "0.062", "-0.062")),
    (b"1e37 0 0 0", b"0 0 0 1", (Verdict.SAME, " 1.0E+0037", "0.000", " 1.0E+0037", "0.000")),
    (None, b"0 0 1 0", (Verdict.FAILED, "-", "-", "-", "-")),
    (b"1 x 0 0", b"0 0 1 0", (Verdict.FAILED, "-", "-", "-", "-")),
    # Every number read, the product past the double range: the exact
    # values are there.
    (b"1e300 0 0 0", b"0 0 0 1e300", (Verdict.FAILED, "-", "-", " 1.0E+0600", "0.000")),
    (b"1e30000 0 0 0", b"0 0 0 1", (Verdict.BEYOND, "+Inf", "0.000", "?", "?")),
    (b"1 0 0 0", b"0 0 0 1e-20001", (Verdict.BEYOND, "0.000", "0.000", "?", "?")),
    (b"1 0 0 0", b"0 0 0 1e-20000", (Verdict.SIDE, "0.000", "0.000", "0.000", "0.000")),
]


@pytest.mark.parametrize("polygon, original, expected", VERDICTS)
def test_verdicts(polygon, original, expected):
    audit = check(polygon, original)
    assert (audit.verdict, audit.side1, audit.side2, audit.exact1, audit.exact2) == expected


def test_the_audit_is_a_frozen_picklable_value():
    audit = pointside.audit(b"0.2 0.6 0.3 0.9", b"0 0 0.1 0.3")
    assert pickle.loads(pickle.dumps(audit)) == audit
    with pytest.raises(AttributeError):
        audit.verdict = Verdict.SAME  # type: ignore[misc]
    with pytest.raises(TypeError):
        pointside.audit("0 0 0 0", b"0 0 1 0")  # type: ignore[arg-type]


def decimal_text(number: Fraction, rng: random.Random) -> str:
    """A terminating decimal written in one of the forms a user writes."""
    with localcontext() as context:
        context.prec = 200
        decimal = Decimal(number.numerator) / Decimal(number.denominator)
    form = rng.randrange(3)
    if form == 0:
        return f"{decimal:f}"
    if form == 1:
        return f"{decimal:e}"
    return str(decimal)


def short_decimal(rng: random.Random, digits: int, exponents: int) -> Fraction:
    mantissa = rng.randrange(-(10**digits) + 1, 10**digits)
    return Fraction(mantissa) * Fraction(10) ** rng.randint(-exponents, exponents)


def near_line_case(rng: random.Random, exponents: int) -> Tuple[bytes, bytes]:
    """A and B with up to 12 digits, and each P exactly on the line through
    them, a hair off it or visibly off it."""
    ax, ay, bx, by = (short_decimal(rng, 12, exponents) for _ in range(4))
    points = []
    for _ in range(2):
        t = short_decimal(rng, 3, 2)
        px, py = ax + t * (bx - ax), ay + t * (by - ay)
        off = rng.randrange(3)
        if off:
            nudge = Fraction(10) ** (rng.randint(-30, -8) if off == 1 else rng.randint(-2, 3))
            px += rng.choice((-1, 1)) * nudge
        points += [px, py]
    words = [decimal_text(n, rng) for n in points + [ax, ay, bx, by]]
    return " ".join(words[:4]).encode(), " ".join(words[4:]).encode()


def test_random_points_on_and_near_the_line():
    rng = random.Random(29)
    verdicts = {verdict: 0 for verdict in Verdict}
    for _ in range(3000):
        polygon, original = near_line_case(rng, 10)
        verdicts[check(polygon, original).verdict] += 1
    # Every kind but the failed and beyond ones comes up.
    assert all(verdicts[v] > 0 for v in (Verdict.SAME, Verdict.DIGITS, Verdict.SIDE)), verdicts


def test_random_numbers_far_apart():
    # Exponents the run reads without a fault (below the double range, or
    # so far above the extended one that they read as infinity) or near 1,
    # so that every number is read and the exact values are there to check.
    rng = random.Random(2029)
    compared = 0
    for _ in range(60):
        words = []
        for _ in range(8):
            digits = "".join(rng.choice("0123456789") for _ in range(rng.randint(1, 40)))
            exponent = rng.choice((rng.randint(-20050, -400), rng.randint(5200, 20050), rng.randint(-10, 10)))
            words.append(f"{rng.choice(['', '-'])}{digits[0]}.{digits[1:]}e{exponent}"[:64])
        audit = check(" ".join(words[:4]).encode(), " ".join(words[4:]).encode())
        compared += audit.exact1 not in ("-", "?")
    assert compared > 30


def test_the_program_writes_the_same_lines_and_touches_no_file(tmp_path: Path):
    cases = [(polygon, original) for polygon, original, _ in VERDICTS] + [
        (case.polygon, case.original) for case in CASES[:40]
    ]
    listing = []
    for index, (polygon, original) in enumerate(cases):
        directory = tmp_path / f"case {index}"
        directory.mkdir()
        for name, data in (("polygon.sol", polygon), ("original.sol", original)):
            if data is not None:
                (directory / name).write_bytes(data)
        listing.append(directory.name)
    expected = []
    for name, (polygon, original) in zip(listing, cases):
        audit = pointside.audit(polygon, original)
        line = "\t".join((audit.verdict.value, audit.side1, audit.side2, audit.exact1, audit.exact2))
        single = subprocess.run([PROGRAM, "--audit"], cwd=tmp_path / name, capture_output=True, timeout=60)
        assert (single.returncode, single.stdout, single.stderr) == (0, (line + "\n").encode(), b"")
        expected.append(f"{line}\t{name}\n")
    for jobs in ("1", "3"):
        batch = subprocess.run(
            [PROGRAM, "--batch", "--audit", "--jobs", jobs],
            cwd=tmp_path,
            input="\n".join(listing).encode(),
            capture_output=True,
            timeout=120,
        )
        assert batch.stdout.decode() == "".join(expected)
        assert batch.returncode == (1 if any(line.startswith("failed") for line in expected) else 0)
    assert not list(tmp_path.glob("*/mertol.sol"))


def test_the_picture_is_the_programs_and_reads_as_svg(tmp_path: Path):
    import xml.etree.ElementTree as ElementTree

    for index, (polygon, original, _) in enumerate(VERDICTS):
        directory = tmp_path / f"case {index}"
        directory.mkdir()
        for name, data in (("polygon.sol", polygon), ("original.sol", original)):
            if data is not None:
                (directory / name).write_bytes(data)
        svg = pointside.svg(polygon, original)
        single = subprocess.run([PROGRAM, "--svg"], cwd=directory, capture_output=True, timeout=60)
        assert (single.returncode, single.stdout.decode("utf-8"), single.stderr) == (0, svg, b"")
        assert not (directory / "mertol.sol").exists()
        root = ElementTree.fromstring(svg)
        ids = {element.get("id") for element in root.iter()}
        if pointside.audit(polygon, original).verdict is Verdict.FAILED:
            assert "The run failed; its report:" in svg
        else:
            assert {"A", "B", "P1", "P2", "line"} <= ids, svg
        picture = pointside.picture(polygon, original)
        assert picture._repr_svg_() == svg
    with pytest.raises(TypeError):
        pointside.svg("0 -1 0 1", b"0 0 1 0")


def test_the_readmes_picture_is_what_the_program_draws(tmp_path: Path):
    example = SOURCE / "examples" / "audit"
    for name in ("polygon.sol", "original.sol"):
        (tmp_path / name).write_bytes((example / name).read_bytes())
    drawn = subprocess.run([PROGRAM, "--svg"], cwd=tmp_path, capture_output=True, timeout=60)
    assert drawn.stdout == (example / "side.svg").read_bytes(), "examples/audit/side.svg is out of date"
