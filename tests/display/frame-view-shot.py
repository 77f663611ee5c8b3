#!/usr/bin/env python3
"""Checks a screenshot of the editor's construction view against the geometry its probe logged.

frame-view-shot.py SHOT.ppm CLIENT_X CLIENT_Y LOG STEP [PREVIOUS.ppm|- [PLATE.ppm]]

LOG holds the probe's "done <step>" blocks; the block of STEP gives the view's rectangle,
corners, zoom shift, view box, handle rectangles and lot plate. Checked, within one 5/6-bit
step: the view's bevel; "BackgroundFill" in an empty corner; in construct mode a grid line
of each side plane in "ConstructIsoGrid" or the every-eighth dot colour, and the bottom
plane's frame and the handles at their rectangles; with PREVIOUS, that the picture changed;
with PLATE (the pack's lot-plate picture) and a plate shown outside construct mode, that its
pixels beyond the floor are the picture's. Prints what it found; exits 1 on the
first check that fails."""
import sys

from ppm import read_ppm


def near(a, b, steps=1):
    return (abs(a[0] - b[0]) <= 8 * steps and abs(a[1] - b[1]) <= 4 * steps
            and abs(a[2] - b[2]) <= 8 * steps)


def geometry(log, step):
    block = None
    values = {}
    for line in open(log):
        parts = line.split()
        if not parts:
            continue
        if parts[0] == 'done':
            block = parts[1]
            if block == step:
                values = {}
            continue
        if block == step:
            try:
                values[parts[0]] = [int(p) for p in parts[1:]]
            except ValueError:
                pass
    return values


def main():
    _, _, shot = read_ppm(sys.argv[1])
    cx, cy = int(sys.argv[2]), int(sys.argv[3])
    g = geometry(sys.argv[4], sys.argv[5])
    if 'view' not in g:
        print("no geometry for", sys.argv[5])
        return 1
    at = lambda x, y: shot(cx + x, cy + y)
    l, t, r, b = g['view']
    light, dark = (111, 114, 163), (49, 54, 124)
    for name, (x, y), colour in (("top", ((l + r) // 2, t), light),
                                 ("top inner", ((l + r) // 2, t + 1), dark),
                                 ("left", (l, (t + b) // 2), light),
                                 ("left inner", (l + 1, (t + b) // 2), dark),
                                 ("bottom inner", ((l + r) // 2, b - 2), light),
                                 ("bottom", ((l + r) // 2, b - 1), dark)):
        print(f"bevel {name} at ({x}, {y}): {at(x, y)}")
        if not near(at(x, y), colour):
            return 1
    fill = (222, 214, 232)
    corner = at(r - 12, t + 12)
    print(f"empty corner: {corner}")
    if not near(corner, fill):
        return 1
    if g['mode'][0] == 0 and g['spin'][0] == 0:
        s = g['zoom'][2]
        p = 1 << s
        q = p // 2
        bx, by, bz, bw, bh, bd = g['box']
        grid, dot = (191, 191, 191), (0x50, 0x57, 0x50)

        def line_near(x0, y0, x1, y1, colours):
            # Some pixel within one of the line's middle point shows one of the colours.
            mx, my = (x0 + x1) // 2, (y0 + y1) // 2
            for dy in (-1, 0, 1):
                for dx in (-1, 0, 1):
                    if any(near(at(mx + dx, my + dy), c) for c in colours):
                        return True
            return False

        # The right plane's vertical line at i = 1 (no slice covers it while the pointer is
        # on the left plane), and the left plane's when it is not.
        kx, ky = g['right']
        d = bd * p
        ok = line_near(kx + p, ky + q, kx + p, ky - d + q, (grid, dot))
        print(f"right plane line: {ok}")
        if not ok:
            return 1
        # With the pointer on the left plane, the translucent y-plane quad ("ConstructLeftPlane"
        # 0x80D5EBFD) lies over the background high in the box, where nothing else is drawn.
        if sys.argv[5] == 'hover':
            cx0, cy0 = g['centre']
            py = g['plane'][1]
            ax = cx0 + ((py - by) << s)
            ay = cy0 - 1 + (((py - by)) << s) // 2
            qx = ax - (bw << s) // 2
            qy = ay + (bh << s) // 4 - (bd << s) * 85 // 100
            alpha = 0x80 / 255
            blend = tuple(round(c * alpha + f * (1 - alpha)) for c, f in zip((0xD5, 0xEB, 0xFD), fill))
            print(f"plane quad at ({qx}, {qy}): {at(qx, qy)}, blended {blend}")
            if not near(at(qx, qy), blend):
                return 1
        kx, ky = g['bottom']
        # The bottom frame's back half: light lines from the corner to the left.
        W, V = bw * p, bw * q
        light_z = (0xBD, 0xD3, 0xC5)
        ok = line_near(kx, ky - 6, kx - W - 12, ky + V, (light_z,))
        print(f"bottom frame: {ok}")
        if not ok:
            return 1
    plate = g.get('plate', [0])
    if plate[0] == 1 and g['mode'][0] != 0 and len(sys.argv) > 7:
        # Outside construct mode (where the construct plane lies over it) the lot plate's
        # pixels beyond the floor are the pack's picture (magenta is clear). The floor's far
        # corner is the view box's corner (the centre, one row up); its side corners lie
        # N << s to the left and right and half that lower, its near corner N << s lower.
        pw, ph, picture = read_ppm(sys.argv[7])
        pl, pt = plate[1], plate[2]
        fx, fy = g['centre'][0], g['centre'][1] - 1
        side = g['box'][3] << g['zoom'][2]
        same = total = 0
        for y in range(0, ph, 3):
            for x in range(0, pw, 3):
                colour = picture(x, y)
                if colour == (255, 0, 255):
                    continue
                if abs(pl + x - fx) + 2 * abs(pt + y - fy - side // 2) <= side + 2:
                    continue
                total += 1
                same += near(at(pl + x, pt + y), colour)
        print(f"lot plate at ({pl}, {pt}): {same} of {total} samples are the picture")
        if total == 0 or same < 0.8 * total:
            return 1
    if g['mode'][0] == 0 and g['spin'][0] == 0:
        # The handles stand at their rectangles: their middles are not the background.
        for i in range(4):
            hl, ht, hr, hb = g[f'handle{i}']
            middle = at((hl + hr) // 2, (ht + hb) // 2)
            print(f"handle {i} middle: {middle}")
            if hr <= hl or near(middle, fill):
                return 1
    if len(sys.argv) > 6 and sys.argv[6] != '-':
        _, _, before = read_ppm(sys.argv[6])
        changed = sum(before(cx + x, cy + y) != at(x, y)
                      for y in range(t, b, 4) for x in range(l, r, 4))
        print(f"samples changed since the last step: {changed}")
        if changed == 0:
            return 1
    return 0


sys.exit(main())
