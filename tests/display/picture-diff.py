#!/usr/bin/env python3
"""Compares a screenshot with its expected picture.

picture-diff.py SHOT.ppm EXPECTED.ppm

The two pictures must have one size; at most 1 % of their pixels may differ by more than
two 5/6-bit steps (16 in red or blue, 8 in green). Prints the share; exits 1 above it."""
import sys

from ppm import read_ppm


def main():
    w, h, shot = read_ppm(sys.argv[1])
    ew, eh, expected = read_ppm(sys.argv[2])
    if (w, h) != (ew, eh):
        print(f"the shot is {w} x {h}, the expected picture {ew} x {eh}")
        return 1
    off = 0
    for y in range(h):
        for x in range(w):
            a, b = shot(x, y), expected(x, y)
            if abs(a[0] - b[0]) > 16 or abs(a[1] - b[1]) > 8 or abs(a[2] - b[2]) > 16:
                off += 1
    share = off / (w * h)
    print(f"{off} of {w * h} pixels differ ({100 * share:.2f} %)")
    return 1 if share > 0.01 else 0


sys.exit(main())
