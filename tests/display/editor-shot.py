#!/usr/bin/env python3
"""Checks a screenshot of the editor's window after its start-up notice.

editor-shot.py SHOT.ppm CLIENT_X CLIENT_Y NOTICE.ppm CURSOR.ppm POINTER_X POINTER_Y [AT_X AT_Y]

The notice's picture must lie centred in the 800 x 600 client, both of its text bands must
hold ink of the label colour (255, 215, 127), and the cursor's picture must stand at
the pointer (its magenta pixels are transparent). With AT_X AT_Y the picture is the menu
screen's title instead: whole at that place in the client, with the title text in the
label colour in the band below it. Colours are compared within one step of
5-6-5. Prints what it found; exits 1 on the first check that fails."""
import sys

from ppm import read_ppm


def near(a, b):
    return abs(a[0] - b[0]) <= 8 and abs(a[1] - b[1]) <= 4 and abs(a[2] - b[2]) <= 8


def main():
    shot_w, shot_h, shot = read_ppm(sys.argv[1])
    cx, cy = int(sys.argv[2]), int(sys.argv[3])
    nw, nh, notice = read_ppm(sys.argv[4])
    aw, ah, cursor = read_ppm(sys.argv[5])
    px, py = int(sys.argv[6]), int(sys.argv[7])
    title = len(sys.argv) > 9
    if title:
        ox, oy = cx + int(sys.argv[8]), cy + int(sys.argv[9])
    else:
        ox, oy = cx + (800 - nw) // 2, cy + (600 - nh) // 2
    # The picture above its text bands, sampled on a grid (magenta is its key).
    same = total = 0
    for y in range(0, nh if title else nh - 66, 4):
        for x in range(0, nw, 4):
            if title and notice(x, y) == (255, 0, 255):
                continue
            total += 1
            same += near(shot(ox + x, oy + y), notice(x, y))
    print(f"notice {nw}x{nh} at client ({ox - cx}, {oy - cy}): {same} of {total} samples match")
    if same < 0.9 * total:
        return 1
    label = (255, 215, 127)
    bands = (("first line", (15, nh - 66, nw, nh - 20)), ("second line", (0, nh - 20, nw, nh)))
    if title:
        bands = (("title text", (0, nh, nw, nh + 24)),)
    for name, (l, t, r, b) in bands:
        ink = sum(near(shot(ox + x, oy + y), label) for y in range(t, b) for x in range(l, r))
        print(f"{name}: {ink} pixels of the label colour")
        if ink < 20:
            return 1
    same = total = 0
    for y in range(ah):
        for x in range(aw):
            colour = cursor(x, y)
            if colour == (255, 0, 255) or px + x >= shot_w or py + y >= shot_h:
                continue
            total += 1
            same += near(shot(px + x, py + y), colour)
    print(f"cursor at ({px}, {py}): {same} of {total} pixels match")
    if total == 0 or same < 0.9 * total:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
