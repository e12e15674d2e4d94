#!/usr/bin/env python3
"""Upper and lower volume of triangles against a plane, computed apart from the program.

Input: a file of little-endian doubles: a, b, c, d of the plane a x + b y + c z = d, then
nine per triangle (x, y, z of its three corners in order). Output: "upper lower" with 17
significant digits.

Over a planar triangle the vertical prism down to a plane has the volume of its signed
plan area times the mean of the corners' vertical heights above the plane. A triangle with
corners on both sides is cut where its two edges from the lone corner meet the plane: the
lone corner's piece is the prism of the small triangle (one height, two zeros), the other
piece is what is left of the whole prism.
"""
import sys

import numpy as np


def main(path):
    data = np.fromfile(path, dtype="<f8")
    a, b, c, d = data[:4]
    tri = data[4:].reshape(-1, 3, 3)
    x, y, z = tri[:, :, 0], tri[:, :, 1], tri[:, :, 2]
    # Work about each triangle's first corner, as the heights are small against the
    # coordinates.
    x0, y0, z0 = x[:, :1], y[:, :1], z[:, :1]
    dx, dy, dz = x - x0, y - y0, z - z0
    value = a * x + b * y + c * z - d
    side = np.sign(value)
    height = value / c  # vertical height above the plane

    def plan_area(px, py):
        return 0.5 * ((px[:, 1] - px[:, 0]) * (py[:, 2] - py[:, 0]) -
                      (px[:, 2] - px[:, 0]) * (py[:, 1] - py[:, 0]))

    whole = plan_area(dx, dy) * height.mean(axis=1)
    above = np.all(side >= 0, axis=1)
    below = np.all(side <= 0, axis=1) & ~above
    cross = ~above & ~below
    # All corners on the plane count as below.
    flat = np.all(side == 0, axis=1)
    above &= ~flat
    below |= flat

    upper = whole[above].sum()
    lower = whole[below].sum()

    s = side[cross]
    h = height[cross]
    px, py = dx[cross], dy[cross]
    v = value[cross]
    # The lone corner: 0 when it differs from both others, 1 when only 0 and 1 differ.
    lone = np.where((s[:, 0] * s[:, 1] < 0) & (s[:, 1] * s[:, 2] < 0), 1,
                    np.where(s[:, 0] * s[:, 1] < 0, 0, 2))
    rows = np.arange(len(lone))
    k1 = (lone + 1) % 3
    k2 = (lone + 2) % 3

    def cut(k):
        t = v[rows, lone] / (v[rows, lone] - v[rows, k])
        t = np.clip(np.nan_to_num(t), 0.0, 1.0)
        return (px[rows, lone] + t * (px[rows, k] - px[rows, lone]),
                py[rows, lone] + t * (py[rows, k] - py[rows, lone]))

    ax, ay = cut(k1)
    bx, by = cut(k2)
    lx, ly = px[rows, lone], py[rows, lone]
    small = 0.5 * ((ax - lx) * (by - ly) - (bx - lx) * (ay - ly)) * h[rows, lone] / 3.0
    rest = whole[cross] - small
    lone_up = s[rows, lone] >= 0
    upper += small[lone_up].sum() + rest[~lone_up].sum()
    lower += small[~lone_up].sum() + rest[lone_up].sum()
    print("%.17g %.17g" % (upper, lower))


if __name__ == "__main__":
    main(sys.argv[1])
