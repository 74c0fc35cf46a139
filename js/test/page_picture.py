"""The page's pictures as the browser showed them, read from its screenshots.

The page test saves, for each case, the picture's SVG as the page holds it,
a screenshot of the picture's box, the box's size and where the browser put
the dots in it (the centres of their bounding boxes, in the screenshot's
pixels), and lists them in CASES_JSON.  This reads each
screenshot pixel by pixel with the native picture test's reader and checks:
each dot shows its own colour where the browser placed it, sits in the tint
of the side it must be drawn on, and the two half-planes show the tints the
legend gives them.

    page_picture.py CASES_JSON
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests"))
from picture_browser import Picture, check, read_png  # noqa: E402


def check_case(case):
    name = case["name"]
    picture = Picture(case["svg"])
    box = case["box"]
    width, height, step, rows = read_png(case["png"])
    if (width, height) != (round(box["width"]), round(box["height"])):
        return [f"{name}: the screenshot is {width}x{height}, the picture's box {box['width']}x{box['height']}"]
    missing = {"P1", "P2"} - set(case["dots"])
    if missing:
        return [f"{name}: the page shows no {' or '.join(sorted(missing))}"]
    # The picture's own units to the screenshot's pixels.
    scale = box["width"] / picture.width
    failures = []
    # Each dot where the browser put it, in the picture's units: the centre
    # of its bounding box, which must be where the document says.
    for dot, where in case["dots"].items():
        cx, cy, fill = picture.circles[dot]
        x, y = where["x"] / scale, where["y"] / scale
        if abs(x - cx) > 1 or abs(y - cy) > 1:
            failures.append(f"{name}: {dot} is shown at ({x:.1f}, {y:.1f}), not ({cx}, {cy})")
        picture.circles[dot] = (x, y, fill)

    def pixel(x, y):
        px, py = min(int(x * scale), width - 1), min(int(y * scale), height - 1)
        return tuple(rows[py][px * step : px * step + 3])

    return failures + check(name, picture, pixel, case["drawn"], True)


def main():
    with open(sys.argv[1]) as f:
        cases = json.load(f)
    failures = [failure for case in cases for failure in check_case(case)]
    for failure in failures:
        print(failure)
    print(f"page_picture: {len(cases)} screenshots read, {len(failures)} failures")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
