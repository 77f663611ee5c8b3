#!/usr/bin/env python3
"""Checks a screenshot of the library's message box against the default pack's pictures.

veldui-shot.py SHOT.ppm TILE.ppm ICONS.ppm CELL X Y BOX CAPTION TEXT BAR ICON OK CANCEL
  X Y: the window's client origin on the screen; each rect is "L T R B" in the client (one
  argument, quoted). The box must show its border (white top and left, black bottom and
  right), margins of the tile at phase (0, 0) of the box, the caption bar, text panel and
  button bar in their fills, icon cell CELL of the strip (its magenta left out), and ink on
  both buttons. Answers 0, or 1 with what differs."""
import importlib.util
import os
import sys

# The screenshot reader and the colour comparison of the editor's own check.
_spec = importlib.util.spec_from_file_location(
    "editor_shot", os.path.join(os.path.dirname(os.path.abspath(__file__)), "editor-shot.py"))
_editor_shot = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_editor_shot)
near = _editor_shot.near


class Picture:
    def __init__(self, path):
        self.w, self.h, self.at = _editor_shot.read_ppm(path)


def rect(text, x, y):
    l, t, r, b = (int(v) for v in text.split())
    return (l + x, t + y, r + x, b + y)


def inside(r, px, py):
    return r[0] <= px < r[2] and r[1] <= py < r[3]


def main():
    shot, tile, icons = Picture(sys.argv[1]), Picture(sys.argv[2]), Picture(sys.argv[3])
    cell = int(sys.argv[4])
    x, y = int(sys.argv[5]), int(sys.argv[6])
    box, caption, text, bar, icon, ok, cancel = (rect(a, x, y) for a in sys.argv[7:14])
    faults = []

    def check(name, points, expected, share=1.0):
        points = list(points)
        good = sum(1 for p in points if near(shot.at(*p), expected))
        if not points or good < share * len(points):
            faults.append(f"{name}: {good} of {len(points)} pixels are {expected}")

    l, t, r, b = box
    check("top line", ((px, t) for px in range(l, r - 1)), (255, 255, 255))
    check("left line", ((l, py) for py in range(t, b - 1)), (255, 255, 255))
    check("bottom line", ((px, b - 1) for px in range(l + 1, r)), (0, 0, 0))
    check("right line", ((r - 1, py) for py in range(t + 1, b)), (0, 0, 0))

    # Margins: what no part covers inside the border shows the tile from the box's corner.
    parts = (caption, text, bar)
    margins = [(px, py) for py in range(t + 1, b - 1) for px in range(l + 1, r - 1)
               if not any(inside(p, px, py) for p in parts)]
    wrong = [(px, py) for px, py in margins
             if not near(shot.at(px, py), tile.at((px - l) % tile.w, (py - t) % tile.h))]
    if len(margins) < 100 or wrong:
        faults.append(f"margins: {len(wrong)} of {len(margins)} pixels are not the tile's, "
                      f"first {wrong[:3]}")

    def area(r, leave=()):
        return ((px, py) for py in range(r[1], r[3]) for px in range(r[0], r[2])
                if not any(inside(o, px, py) for o in leave))

    check("caption bar", area(caption), (124, 144, 255), 0.5)
    check("text panel", area(text, (icon,)), (218, 221, 255), 0.5)
    check("button bar", area(bar, (ok, cancel)), (124, 144, 255), 0.5)

    cw = icons.w // 4
    magenta = (255, 0, 255)
    if (icon[2] - icon[0], icon[3] - icon[1]) != (cw, icons.h):
        faults.append(f"the icon is {icon[2] - icon[0]} x {icon[3] - icon[1]}, "
                      f"its cell {cw} x {icons.h}")
    else:
        wrong = 0
        for py in range(icons.h):
            for px in range(cw):
                want = icons.at(cell * cw + px, py)
                got = shot.at(icon[0] + px, icon[1] + py)
                if want == magenta:
                    wrong += near(got, magenta)
                else:
                    wrong += not near(got, want)
        if wrong:
            faults.append(f"icon: {wrong} pixels differ from cell {cell}")

    for name, button in (("OK", ok), ("Cancel", cancel)):
        ink = sum(1 for p in area(button) if near(shot.at(*p), (49, 54, 124)))
        if ink < 10:
            faults.append(f"{name}: {ink} pixels of ink")

    for fault in faults:
        print(fault, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
