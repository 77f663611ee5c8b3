"""Measures the tool bar check's screenshots (binary PPM, root coordinates).

  panels-shot.py picture SHOT X Y PICTURE   pixels of PICTURE (a BMP converted to PPM, magenta
                                            its key) placed at X Y that the shot shows alike,
                                            and the picture's unkeyed pixels: "<alike> <all>"
  panels-shot.py box SHOT L T R B R G B     the bounding box of that colour inside the box:
                                            "<l t r b>" or "none"
  panels-shot.py differ SHOT OTHER L T R B  pixels of the box that differ between two shots
  panels-shot.py unlike SHOT L T R B R G B  pixels of the box unlike that colour
  panels-shot.py counts SHOT R G B L T R B ...  pixels of that colour in each box, a line each
  panels-shot.py pixels SHOT X Y ...        "r g b" of each point, a line each
Alike means within one step of 5-6-5 (8 for red and blue, 4 for green).
"""
import sys

sys.path.insert(0, __file__.rsplit('/', 1)[0])
from ppm import read_ppm  # noqa: E402


def alike(a, b):
    return abs(a[0] - b[0]) <= 8 and abs(a[1] - b[1]) <= 4 and abs(a[2] - b[2]) <= 8


def main(argv):
    kind = argv[1]
    w, h, at = read_ppm(argv[2])
    if kind == 'picture':
        x, y = int(argv[3]), int(argv[4])
        pw, ph, picture = read_ppm(argv[5])
        same = total = 0
        for j in range(ph):
            for i in range(pw):
                p = picture(i, j)
                if p == (255, 0, 255) or not (0 <= x + i < w and 0 <= y + j < h):
                    continue
                total += 1
                same += alike(p, at(x + i, y + j))
        print(same, total)
    elif kind == 'counts':
        colour = tuple(map(int, argv[3:6]))
        boxes = list(map(int, argv[6:]))
        for k in range(0, len(boxes), 4):
            l, t, r, b = boxes[k:k + 4]
            print(sum(alike(at(i, j), colour) for j in range(t, b) for i in range(l, r)))
    elif kind == 'pixels':
        points = list(map(int, argv[3:]))
        for k in range(0, len(points), 2):
            print(*at(points[k], points[k + 1]))
    elif kind == 'differ':
        _, _, other = read_ppm(argv[3])
        l, t, r, b = map(int, argv[4:8])
        print(sum(at(i, j) != other(i, j) for j in range(t, b) for i in range(l, r)))
    else:
        l, t, r, b, red, green, blue = map(int, argv[3:10])
        colour = (red, green, blue)
        if kind == 'unlike':
            print(sum(not alike(at(i, j), colour) for j in range(t, b) for i in range(l, r)))
            return
        found = [(i, j) for j in range(t, b) for i in range(l, r) if alike(at(i, j), colour)]
        if not found:
            print('none')
            return
        xs = [p[0] for p in found]
        ys = [p[1] for p in found]
        print(min(xs), min(ys), max(xs) + 1, max(ys) + 1)


main(sys.argv)
