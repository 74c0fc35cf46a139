"""The pictures of cases as a browser shows them.

Headless Chromium renders every picture that picture_samples writes, all on
one page, and the screenshot is read back pixel by pixel: each dot shows in
its own colour and sits in the tint of the side it must be drawn on, and the
two half-planes show the tints the legend gives them for right and left of
the drawn line, taken from A to B.  Each document is also read by Python's
XML parser.

    picture_browser.py PICTURE_SAMPLES

Where Chromium is missing the test is skipped (exit status 77) and says why.
"""

import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zlib

SVG = "{http://www.w3.org/2000/svg}"
PLOT = 480


def skip(reason):
    print("picture_browser: Skipped")
    print(reason)
    sys.exit(77)


def read_png(path):
    """(width, height, bytes per pixel, rows) of an 8-bit RGB or RGBA PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path} is no PNG")
    pos, idat = 8, []
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos : pos + 8])
        body = data[pos + 8 : pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        pos += 12 + length
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError(f"{path}: depth {depth}, colour type {colour}, interlace {interlace}")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * step
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1 : start + 1 + stride])
        if kind == 1:
            for i in range(step, stride):
                row[i] = (row[i] + row[i - step]) & 0xFF
        elif kind == 2:
            row = bytearray((a + b) & 0xFF for a, b in zip(row, previous))
        elif kind == 3:
            for i in range(stride):
                left = row[i - step] if i >= step else 0
                row[i] = (row[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = row[i - step] if i >= step else 0
                b = previous[i]
                c = previous[i - step] if i >= step else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                row[i] = (row[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(row)
        previous = row
    return width, height, step, rows


def colour(text):
    return tuple(int(text[i : i + 2], 16) for i in (1, 3, 5))


class Picture:
    """What the document says: its dots, its line and its legend's tints."""

    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.width, self.height = int(root.get("width")), int(root.get("height"))
        self.circles, self.texts, self.tint = {}, [], {}
        elements = list(root.iter())
        for i, e in enumerate(elements):
            if e.tag == SVG + "circle" and e.get("id"):
                self.circles[e.get("id")] = (float(e.get("cx")), float(e.get("cy")), colour(e.get("fill")))
            if e.tag == SVG + "text":
                self.texts.append((float(e.get("x")), float(e.get("y")), e.get("text-anchor"), e.text or ""))
            if e.tag == SVG + "rect" and i + 1 < len(elements) and elements[i + 1].tag == SVG + "text":
                label = elements[i + 1].text or ""
                for side in ("right", "left"):
                    if label.startswith(side + " of A"):
                        self.tint[side] = colour(e.get("fill"))
        self.line = None
        for e in elements:
            if e.get("id") == "line":
                self.line = tuple(float(e.get(k)) for k in ("x1", "y1", "x2", "y2"))

    def side(self, x, y):
        """(side of (x, y) against the line: "right", "left" or "on", pixels off it)."""
        x1, y1, x2, y2 = self.line
        cross = (x - x1) * (y2 - y1) - (y - y1) * (x2 - x1)
        off = abs(cross) / math.hypot(x2 - x1, y2 - y1)
        # The picture's y runs down: a negative cross product is right of the line.
        return ("right" if cross < 0 else "left" if cross > 0 else "on"), off

    def clear(self, x, y, dots=14):
        """Whether (x, y) is away from every dot, ring and label."""
        for cx, cy, _ in self.circles.values():
            if math.hypot(x - cx, y - cy) < dots:
                return False
        for tx, ty, anchor, text in self.texts:
            width = 8 * len(text) + 4
            left = tx - width if anchor == "end" else tx - 4
            if left <= x <= left + width + 4 and ty - 16 <= y <= ty + 6:
                return False
        return True


def check(name, picture, pixel, drawn, sides):
    failures = []

    def at(x, y):
        return pixel(int(x), int(y))

    for dot in ("P1", "P2", "A", "B"):
        if dot in picture.circles:
            cx, cy, fill = picture.circles[dot]
            if at(cx, cy) != fill:
                failures.append(f"{name}: {dot} shows {at(cx, cy)} at its centre, not {fill}")
    if not sides:
        return failures
    if set(picture.tint) != {"right", "left"}:
        return failures + [f"{name}: the legend gives no tint for each side"]
    # Around each dot with a side: the tint of that side.
    for i, dot in enumerate(("P1", "P2")):
        if drawn[i] not in ("right", "left"):
            continue
        cx, cy, _ = picture.circles[dot]
        seen = []
        for k in range(24):
            x, y = cx + 8 * math.cos(k * math.pi / 12), cy + 8 * math.sin(k * math.pi / 12)
            if picture.side(x, y)[1] > 3 and picture.clear(x, y, dots=0):
                seen.append(at(x, y))
        if not seen or seen.count(picture.tint[drawn[i]]) < 0.75 * len(seen):
            failures.append(f"{name}: around {dot} {seen}, not mostly the {drawn[i]} tint {picture.tint[drawn[i]]}")
    # Both half-planes over the whole plot.
    counts = {"right": [0, 0], "left": [0, 0]}
    for y in range(6, PLOT - 6, 10):
        for x in range(6, PLOT - 6, 10):
            side, off = picture.side(x + 0.5, y + 0.5)
            if side == "on" or off < 4 or not picture.clear(x, y):
                continue
            counts[side][0] += 1
            counts[side][1] += at(x, y) == picture.tint[side]
    for side, (seen, matching) in counts.items():
        if seen < 10 or matching < 0.97 * seen:
            failures.append(f"{name}: {matching} of {seen} samples {side} of the line show its tint")
    return failures


def main():
    samples = sys.argv[1]
    browser = shutil.which("chromium") or shutil.which("chromium-browser")
    if browser is None:
        skip("chromium is missing: install Debian's chromium to render the pictures")
    with tempfile.TemporaryDirectory() as work:
        subprocess.run([samples, work], check=True)
        cases = []
        with open(os.path.join(work, "cases.tsv")) as f:
            for line in f:
                name, first, second, sides = line.rstrip("\n").split("\t")
                cases.append((name, Picture(os.path.join(work, name + ".svg")), (first, second), sides == "1"))
        # One page, the pictures one below the other at their own size.
        page = ['<!DOCTYPE html><html><body style="margin:0">']
        for name, picture, _, _ in cases:
            page.append(f'<img src="{name}.svg" width="480" height="{picture.height}" style="display:block">')
        page.append("</body></html>")
        with open(os.path.join(work, "page.html"), "w") as f:
            f.write("".join(page))
        total = sum(picture.height for _, picture, _, _ in cases)
        shot = os.path.join(work, "shot.png")
        command = [browser, "--headless", "--disable-gpu", "--hide-scrollbars", "--force-device-scale-factor=1",
                   "--no-first-run", "--no-default-browser-check", "--disable-extensions", "--disable-sync",
                   "--disable-background-networking", "--disable-component-update",
                   f"--user-data-dir={os.path.join(work, 'profile')}", f"--window-size=480,{total}",
                   f"--screenshot={shot}", "file://" + os.path.join(work, "page.html")]
        if os.geteuid() == 0:
            # Chromium refuses to run as root inside its sandbox.
            command.insert(1, "--no-sandbox")
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        width, height, step, rows = read_png(shot)
        if width != 480 or height < total:
            sys.exit(f"picture_browser: the screenshot is {width}x{height}, not 480x{total}")
        failures, top = [], 0
        for name, picture, drawn, sides in cases:
            offset = top
            failures += check(name, picture, lambda x, y: tuple(rows[offset + y][x * step : x * step + 3]), drawn,
                              sides)
            top += picture.height
    for failure in failures:
        print(failure)
    print(f"picture_browser: {len(cases)} pictures rendered, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
