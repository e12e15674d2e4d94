#!/usr/bin/env python3
"""Draws the programs' pictures (tool-bar buttons, dialog icons, splash pictures) and
writes them as XPM resource blocks (res/README.md) into res/<program>/images.rc.

The pictures are plain geometry and a small built-in pixel font, so they are our own
and rebuild the same every time:  scripts/make_images.py  (then commit the .rc files).
"""
import math
import os

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# 5x7 capitals and small letters the pictures need, one string per row.
FONT = {
    'S': ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    'c': ["00000", "00000", "01110", "10000", "10000", "10001", "01110"],
    'e': ["00000", "00000", "01110", "10001", "11111", "10000", "01110"],
    'n': ["00000", "00000", "10110", "11001", "10001", "10001", "10001"],
    'W': ["10001", "10001", "10001", "10101", "10101", "10101", "01010"],
    'a': ["00000", "00000", "01110", "00001", "01111", "10001", "01111"],
    'v': ["00000", "00000", "10001", "10001", "10001", "01010", "00100"],
    'r': ["00000", "00000", "10110", "11001", "10000", "10000", "10000"],
    'L': ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    's': ["00000", "00000", "01111", "10000", "01110", "00001", "11110"],
    'f': ["00110", "01001", "01000", "11100", "01000", "01000", "01000"],
    'i': ["00100", "00000", "01100", "00100", "00100", "00100", "01110"],
    't': ["01000", "01000", "11100", "01000", "01000", "01001", "00110"],
    'X': ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    'Y': ["10001", "10001", "01010", "00100", "00100", "00100", "00100"],
    'Z': ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    ' ': ["000", "000", "000", "000", "000", "000", "000"],
}


class Canvas:
    def __init__(self, w, h, fill):
        self.w, self.h = w, h
        self.px = [[fill] * w for _ in range(h)]

    def set(self, x, y, c):
        if 0 <= x < self.w and 0 <= y < self.h:
            self.px[y][x] = c

    def rect(self, x0, y0, x1, y1, c):  # inclusive
        for y in range(y0, y1 + 1):
            for x in range(x0, x1 + 1):
                self.set(x, y, c)

    def frame(self, x0, y0, x1, y1, c):
        for x in range(x0, x1 + 1):
            self.set(x, y0, c)
            self.set(x, y1, c)
        for y in range(y0, y1 + 1):
            self.set(x0, y, c)
            self.set(x1, y, c)

    def line(self, x0, y0, x1, y1, c):
        dx, dy = abs(x1 - x0), -abs(y1 - y0)
        sx, sy = (1 if x0 < x1 else -1), (1 if y0 < y1 else -1)
        err = dx + dy
        while True:
            self.set(x0, y0, c)
            if x0 == x1 and y0 == y1:
                return
            e2 = 2 * err
            if e2 >= dy:
                err += dy
                x0 += sx
            if e2 <= dx:
                err += dx
                y0 += sy

    def polygon(self, pts, c):
        ys = [p[1] for p in pts]
        for y in range(min(ys), max(ys) + 1):
            xs = []
            for (xa, ya), (xb, yb) in zip(pts, pts[1:] + pts[:1]):
                if (ya <= y < yb) or (yb <= y < ya):
                    xs.append(xa + (y - ya) * (xb - xa) / (yb - ya))
            xs.sort()
            for a, b in zip(xs[::2], xs[1::2]):
                for x in range(int(math.ceil(a)), int(math.floor(b)) + 1):
                    self.set(x, y, c)

    def disc(self, cx, cy, r, c):
        for y in range(int(cy - r), int(cy + r) + 1):
            for x in range(int(cx - r), int(cx + r) + 1):
                if (x - cx) ** 2 + (y - cy) ** 2 <= r * r:
                    self.set(x, y, c)

    def ring(self, cx, cy, r, c):
        for y in range(int(cy - r) - 1, int(cy + r) + 2):
            for x in range(int(cx - r) - 1, int(cx + r) + 2):
                if abs(math.hypot(x - cx, y - cy) - r) < 0.6:
                    self.set(x, y, c)

    def text(self, x, y, s, c, scale=1):
        for ch in s:
            glyph = FONT[ch]
            for gy, row in enumerate(glyph):
                for gx, bit in enumerate(row):
                    if bit == '1':
                        self.rect(x + gx * scale, y + gy * scale, x + gx * scale + scale - 1,
                                  y + gy * scale + scale - 1, c)
            x += (len(glyph[0]) + 1) * scale

    def text_width(self, s, scale=1):
        return sum((len(FONT[ch][0]) + 1) * scale for ch in s) - scale

    def paste(self, other, ox, oy):
        for y in range(other.h):
            for x in range(other.w):
                self.set(ox + x, oy + y, other.px[y][x])


def xpm_block(kind, number, canvas, palette, comment):
    """palette: character -> colour ("#RRGGBB" or "None")."""
    used = sorted({c for row in canvas.px for c in row})
    lines = [f"# {comment}", f"{kind} {number}",
             f'  "{canvas.w} {canvas.h} {len(used)} 1"']
    lines += [f'  "{c} c {palette[c]}"' for c in used]
    lines += ['  "' + ''.join(row) + '"' for row in canvas.px]
    lines.append("END")
    return "\n".join(lines)


PALETTE = {
    '.': "#FF00FF",  # tool-bar mask
    ' ': "None",
    'k': "#000000", 'w': "#FFFFFF", 'g': "#808080", 'l': "#C0C0C0",
    'y': "#F2C230", 'o': "#B8860B", 'b': "#1F5FBF", 'B': "#0A2F6F", 'c': "#7FB2E5",
    'r': "#C0392B", 'G': "#2E8B57", 'd': "#16324F", 'm': "#3D6E99",
    'p': "#8E44AD",  # the stereo window's screen and pair buttons' corner mark only
}


def button_new():
    c = Canvas(16, 16, '.')
    c.polygon([(3, 1), (10, 1), (13, 4), (13, 14), (3, 14)], 'w')
    c.line(3, 1, 10, 1, 'k'); c.line(3, 1, 3, 14, 'k'); c.line(3, 14, 13, 14, 'k')
    c.line(13, 4, 13, 14, 'k'); c.line(10, 1, 13, 4, 'k')
    c.line(10, 1, 10, 4, 'g'); c.line(10, 4, 13, 4, 'g')
    return c


def button_open():
    c = Canvas(16, 16, '.')
    c.rect(1, 4, 6, 5, 'o')
    c.rect(1, 5, 13, 13, 'y')
    c.frame(1, 5, 13, 13, 'o')
    c.polygon([(4, 8), (15, 8), (13, 13), (1, 13)], 'y')
    c.line(4, 8, 15, 8, 'o'); c.line(15, 8, 13, 13, 'o'); c.line(13, 13, 1, 13, 'o')
    c.line(11, 1, 14, 1, 'k'); c.line(14, 1, 14, 4, 'k'); c.line(14, 1, 10, 5, 'k')
    return c


def button_help():
    c = Canvas(16, 16, '.')
    c.disc(7.5, 7.5, 7, 'b')
    # the question mark, drawn by hand
    for x, y in [(6, 4), (7, 3), (8, 3), (9, 4), (10, 5), (9, 6), (8, 7), (7, 8), (7, 9), (7, 11),
                 (8, 11), (7, 12), (8, 12), (8, 4), (9, 5), (8, 8)]:
        c.set(x, y, 'w')
    return c


def warning_icon():
    c = Canvas(32, 32, ' ')
    c.polygon([(16, 2), (30, 28), (2, 28)], 'y')
    c.line(16, 2, 30, 28, 'o'); c.line(30, 28, 2, 28, 'o'); c.line(2, 28, 16, 2, 'o')
    c.rect(15, 10, 17, 20, 'k')
    c.rect(15, 23, 17, 25, 'k')
    return c


def sceneweaver_splash():
    w, h = 240, 120
    c = Canvas(w, h, 'd')
    # a triangulated surface seen from two camera stations
    pts = [(20, 100), (60, 82), (100, 96), (140, 78), (180, 92), (220, 80),
           (40, 114), (80, 110), (120, 116), (160, 108), (200, 114)]
    tris = [(0, 1, 6), (1, 6, 7), (1, 2, 7), (2, 7, 8), (2, 3, 8), (3, 8, 9), (3, 4, 9),
            (4, 9, 10), (4, 5, 10)]
    for i, t in enumerate(tris):
        c.polygon([pts[k] for k in t], 'm' if i % 2 else 'b')
    for a, b, d in tris:
        for p, q in ((a, b), (b, d), (d, a)):
            c.line(*pts[p], *pts[q], 'c')
    for cam, target in (((48, 52), (100, 96)), ((192, 50), (100, 96)), ((48, 52), (140, 78)),
                        ((192, 50), (140, 78))):
        c.line(*cam, *target, 'y')
    for cx, cy in ((48, 52), (192, 50)):
        c.rect(cx - 7, cy - 5, cx + 7, cy + 5, 'l')
        c.frame(cx - 7, cy - 5, cx + 7, cy + 5, 'k')
        c.disc(cx, cy, 3, 'k')
        c.rect(cx - 3, cy - 8, cx + 1, cy - 6, 'l')
    title = "Scene Weaver"
    c.text((w - c.text_width(title, 2)) // 2, 12, title, 'w', 2)
    return c


def lensfit_splash():
    w, h = 200, 110
    c = Canvas(w, h, 'w')
    # a calibration target: a grid of dots, bent as a lens bends it
    for j in range(5):
        for i in range(9):
            x, y = (i - 4) / 4.0, (j - 2) / 2.0
            k = 1 - 0.12 * (x * x + y * y)
            c.disc(100 + x * 80 * k, 68 + y * 28 * k, 2.5, 'k')
    c.ring(100, 68, 38, "b")
    c.ring(100, 68, 39, "b")
    title = "Lensfit"
    c.text((w - c.text_width(title, 2)) // 2, 8, title, 'B', 2)
    c.rect(0, h - 4, w - 1, h - 1, 'b')
    return c


def scan_folder(mark):
    """A scan's folder; `mark` tells the scan kinds apart: None, 'dots' or 'ring'."""
    c = Canvas(16, 16, '.')
    c.rect(1, 3, 6, 4, 'o')
    c.rect(1, 4, 14, 13, 'y')
    c.frame(1, 4, 14, 13, 'o')
    if mark == 'dots':
        for y in (6, 8, 10):
            for x in (4, 7, 10):
                c.rect(x, y, x + 1, y + 1, 'b')
    elif mark == 'ring':
        c.ring(7.5, 8.5, 3.5, 'G')
        c.rect(7, 8, 8, 9, 'G')
    return c


def tree_cell(kind):
    """The project and object trees' item pictures: one per node kind."""
    c = Canvas(16, 16, '.')
    if kind == 'project':  # a binder with a blue spine
        c.rect(3, 1, 13, 14, 'w'); c.frame(3, 1, 13, 14, 'k'); c.rect(3, 1, 5, 14, 'b')
        c.line(7, 5, 11, 5, 'g'); c.line(7, 8, 11, 8, 'g'); c.line(7, 11, 10, 11, 'g')
    elif kind == 'model':  # the cube of the model mode
        c.polygon([(2, 5), (8, 2), (14, 5), (8, 8)], 'c')
        c.polygon([(2, 5), (8, 8), (8, 14), (2, 11)], 'b')
        c.polygon([(8, 8), (14, 5), (14, 11), (8, 14)], 'B')
    elif kind == 'folder':
        c.rect(1, 3, 6, 4, 'o'); c.rect(1, 4, 14, 13, 'y'); c.frame(1, 4, 14, 13, 'o')
    elif kind == 'file':  # a page with a turned corner
        c.polygon([(3, 1), (10, 1), (13, 4), (13, 14), (3, 14)], 'w')
        c.line(3, 1, 10, 1, 'k'); c.line(3, 1, 3, 14, 'k'); c.line(3, 14, 13, 14, 'k')
        c.line(13, 4, 13, 14, 'k'); c.line(10, 1, 13, 4, 'k')
        c.line(5, 7, 11, 7, 'g'); c.line(5, 10, 11, 10, 'g')
    elif kind == 'station':  # a tripod under an instrument
        c.rect(6, 1, 10, 5, 'G'); c.frame(6, 1, 10, 5, 'k')
        c.line(8, 6, 3, 14, 'k'); c.line(8, 6, 13, 14, 'k'); c.line(8, 6, 8, 14, 'k')
    elif kind == 'points':
        for x, y in ((4, 4), (11, 5), (6, 10), (12, 12)):
            c.rect(x - 1, y - 1, x + 1, y + 1, 'r')
    elif kind == 'polylines':
        c.line(1, 13, 5, 4, 'b'); c.line(5, 4, 10, 11, 'b'); c.line(10, 11, 14, 2, 'b')
    elif kind == 'cloud':
        for x, y in ((3, 9), (5, 6), (7, 10), (8, 4), (10, 8), (12, 5), (12, 11), (5, 12)):
            c.set(x, y, 'G'); c.set(x + 1, y, 'G')
    elif kind == 'camera':
        c.rect(1, 5, 14, 13, 'd'); c.rect(5, 3, 9, 5, 'd'); c.disc(7.5, 9, 2.5, 'c')
    elif kind == 'image':
        c.rect(1, 3, 14, 13, 'c'); c.frame(1, 3, 14, 13, 'd')
        c.polygon([(2, 12), (6, 7), (9, 10), (11, 8), (13, 12)], 'G')
    elif kind == 'layers':
        for dy in (0, 4, 8):
            c.polygon([(1, 5 + dy), (8, 2 + dy), (14, 5 + dy), (8, 8 + dy)], 'c' if dy else 'b')
    elif kind == 'tin':
        c.line(1, 13, 8, 2, 'G'); c.line(8, 2, 14, 13, 'G'); c.line(1, 13, 14, 13, 'G')
        c.line(8, 2, 8, 13, 'G'); c.line(4, 8, 11, 8, 'G')
    elif kind == 'name':
        c.rect(1, 4, 14, 11, 'w'); c.frame(1, 4, 14, 11, 'k'); c.text(3, 5, 'a', 'k')
    return c


def scan_kind_strip():
    # Row icons of the station import list (cell 13 any scan, 21 kind 2, 31 kind 1) and the
    # item pictures of the project and object trees, at the indices their views use.
    cells = [Canvas(16, 16, '.') for _ in range(36)]
    cells[13] = scan_folder(None)
    cells[21] = scan_folder('dots')
    cells[31] = scan_folder('ring')
    for index, kind in ((0, 'project'), (1, 'points'), (2, 'station'), (3, 'station'),
                        (4, 'camera'), (6, 'image'), (8, 'model'), (9, 'polylines'),
                        (10, 'layers'), (11, 'points'), (12, 'polylines'), (14, 'tin'),
                        (15, 'image'), (17, 'folder'), (18, 'cloud'), (22, 'name'),
                        (23, 'file'), (25, 'cloud'), (26, 'points'), (35, 'station')):
        cells[index] = tree_cell(kind)
    return strip(cells)
# ---- the main frame's tool bars ----

def tile(fill='.'):
    return Canvas(16, 16, fill)


def mode_button(kind):
    """The five mode buttons: a cube for the model, a tripod for the remote stations,
    two linked frames for registration, a photo with a centre for orientation, two
    photos for stereo."""
    c = tile()
    if kind == 'model':
        c.polygon([(2, 5), (8, 2), (14, 5), (8, 8)], 'c')
        c.polygon([(2, 5), (8, 8), (8, 14), (2, 11)], 'b')
        c.polygon([(8, 8), (14, 5), (14, 11), (8, 14)], 'B')
    elif kind == 'remote':
        c.rect(6, 1, 10, 5, 'G'); c.frame(6, 1, 10, 5, 'k')
        c.line(8, 6, 3, 14, 'k'); c.line(8, 6, 13, 14, 'k'); c.line(8, 6, 8, 14, 'k')
    elif kind == 'registration':
        c.frame(1, 1, 9, 9, 'b'); c.frame(6, 6, 14, 14, 'r')
        c.line(5, 5, 10, 10, 'k')
    elif kind == 'orientation':
        c.rect(1, 3, 14, 13, 'c'); c.frame(1, 3, 14, 13, 'd')
        c.line(8, 5, 8, 11, 'r'); c.line(5, 8, 11, 8, 'r')
    elif kind == 'stereo':
        c.rect(1, 4, 7, 12, 'c'); c.frame(1, 4, 7, 12, 'd')
        c.rect(8, 4, 14, 12, 'c'); c.frame(8, 4, 14, 12, 'd')
    return c


def arrow_cursor(c, x, y):
    c.polygon([(x, y), (x, y + 9), (x + 2, y + 7), (x + 4, y + 11), (x + 5, y + 10),
               (x + 3, y + 7), (x + 6, y + 7)], 'w')
    c.line(x, y, x, y + 9, 'k'); c.line(x, y, x + 6, y + 7, 'k')


def select_button(kind):
    c = tile()
    if kind == 'rect':
        c.frame(1, 1, 11, 9, 'b')
    elif kind == 'poly':
        c.line(1, 3, 8, 1, 'b'); c.line(8, 1, 12, 7, 'b'); c.line(12, 7, 4, 10, 'b')
        c.line(4, 10, 1, 3, 'b')
    elif kind == 'none':
        c.frame(1, 1, 11, 9, 'g'); c.line(2, 2, 10, 8, 'r'); c.line(10, 2, 2, 8, 'r')
        return c
    arrow_cursor(c, 6 if kind != 'select' else 4, 4 if kind != 'select' else 2)
    return c


def clip_button(kind):
    c = tile()
    c.rect(2, 2, 13, 13, 'l')
    if kind == 'onoff':
        c.frame(2, 2, 13, 13, 'k'); c.rect(5, 5, 10, 10, 'G')
    elif kind == 'rect':
        c.frame(4, 4, 11, 11, 'r')
    elif kind == 'poly':
        c.line(3, 6, 9, 3, 'r'); c.line(9, 3, 12, 11, 'r'); c.line(12, 11, 5, 12, 'r')
        c.line(5, 12, 3, 6, 'r')
    elif kind == 'clear':
        c.frame(4, 4, 11, 11, 'g'); c.line(3, 3, 12, 12, 'k'); c.line(12, 3, 3, 12, 'k')
    return c


def view_button(kind):
    c = tile()
    if kind in ('zoom', 'zoomarea'):
        if kind == 'zoomarea':
            c.frame(1, 1, 15, 15, 'g')
        c.ring(6, 6, 4, 'k'); c.disc(6, 6, 3, 'c')
        c.line(9, 9, 13, 13, 'o'); c.line(10, 9, 14, 13, 'o')
    elif kind == 'pan':
        c.line(8, 1, 8, 14, 'k'); c.line(1, 8, 14, 8, 'k')
        for d in range(1, 4):
            c.line(8 - d, 1 + d, 8 + d, 1 + d, 'k'); c.line(8 - d, 14 - d, 8 + d, 14 - d, 'k')
            c.line(1 + d, 8 - d, 1 + d, 8 + d, 'k'); c.line(14 - d, 8 - d, 14 - d, 8 + d, 'k')
    elif kind == 'colormode':
        for i, col in enumerate(['r', 'y', 'G', 'b']):
            c.disc(4 + (i % 2) * 7, 4 + (i // 2) * 7, 3, col)
    elif kind == 'projection':
        c.polygon([(1, 4), (14, 1), (14, 14), (1, 11)], 'c')
        c.line(1, 4, 14, 1, 'd'); c.line(14, 14, 1, 11, 'd'); c.line(1, 4, 1, 11, 'd')
    return c


def window_button(kind):
    c = tile()
    if kind == 'cascade':
        for i in range(3):
            o = i * 3
            c.rect(1 + o, 1 + o, 9 + o, 8 + o, 'w'); c.frame(1 + o, 1 + o, 9 + o, 8 + o, 'k')
            c.rect(1 + o, 1 + o, 9 + o, 2 + o, 'b')
        return c
    boxes = [(1, 1, 7, 14), (8, 1, 14, 14)] if kind == 'vertical' else \
        [(1, 1, 14, 7), (1, 8, 14, 14)]
    for x0, y0, x1, y1 in boxes:
        c.rect(x0, y0, x1, y1, 'w'); c.frame(x0, y0, x1, y1, 'k'); c.rect(x0, y0, x1, y0 + 1, 'b')
    return c


def data_button(kind):
    c = tile()
    if kind == 'layer':
        for i, col in enumerate(['b', 'G', 'y']):
            y = 3 + i * 4
            c.polygon([(1, y + 2), (8, y - 1), (15, y + 2), (8, y + 5)], col)
    elif kind == 'point':
        c.disc(8, 8, 3, 'r'); c.line(8, 1, 8, 4, 'k'); c.line(8, 12, 8, 15, 'k')
        c.line(1, 8, 4, 8, 'k'); c.line(12, 8, 15, 8, 'k')
    elif kind == 'polyline':
        pts = [(1, 13), (5, 4), (10, 10), (14, 2)]
        for a, b in zip(pts, pts[1:]):
            c.line(a[0], a[1], b[0], b[1], 'b')
        for x, y in pts:
            c.rect(x - 1, y - 1, x + 1, y + 1, 'k')
    return c


def task_button(kind):
    c = tile()
    if kind == 'addimages':
        c.rect(1, 3, 11, 12, 'c'); c.frame(1, 3, 11, 12, 'd')
        c.line(12, 3, 12, 9, 'G'); c.line(9, 6, 15, 6, 'G')
    elif kind == 'addfiles':
        c.rect(2, 1, 10, 14, 'w'); c.frame(2, 1, 10, 14, 'k')
        c.line(12, 3, 12, 9, 'G'); c.line(9, 6, 15, 6, 'G')
    elif kind == 'calculate':
        c.rect(2, 1, 13, 14, 'l'); c.frame(2, 1, 13, 14, 'k'); c.rect(4, 3, 11, 5, 'G')
        for y in (8, 11):
            for x in (4, 7, 10):
                c.rect(x, y, x + 1, y + 1, 'k')
    elif kind == 'results':
        c.rect(2, 1, 13, 14, 'w'); c.frame(2, 1, 13, 14, 'k')
        for y in (4, 7, 10):
            c.line(4, y, 11, y, 'b')
    elif kind == 'matrix':
        c.line(2, 2, 2, 13, 'k'); c.line(13, 2, 13, 13, 'k')
        for y in (4, 8, 12):
            for x in (5, 8, 11):
                c.set(x, y, 'b'); c.set(x - 1, y, 'b')
    elif kind == 'stereopair':
        c.rect(1, 4, 6, 11, 'c'); c.rect(8, 4, 13, 11, 'c')
        c.line(14, 1, 14, 5, 'G'); c.line(12, 3, 15, 3, 'G')
    elif kind == 'closestereo':
        c.rect(1, 4, 6, 11, 'c'); c.rect(8, 4, 13, 11, 'c')
        c.line(10, 0, 15, 5, 'r'); c.line(15, 0, 10, 5, 'r')
    elif kind in ('mainscreen', 'orientscreen', 'modelscreen', 'selectpair'):
        if kind == 'mainscreen':
            c.rect(1, 2, 12, 9, 'c'); c.frame(1, 2, 12, 9, 'd')
            c.line(6, 10, 6, 11, 'k'); c.line(3, 12, 9, 12, 'k')
        elif kind == 'orientscreen':
            c.rect(1, 2, 12, 11, 'c'); c.frame(1, 2, 12, 11, 'd')
            c.line(6, 4, 6, 9, 'r'); c.line(4, 6, 9, 6, 'r')
        elif kind == 'modelscreen':
            c.polygon([(1, 4), (6, 1), (11, 4), (6, 7)], 'c')
            c.polygon([(1, 4), (6, 7), (6, 12), (1, 9)], 'b')
            c.polygon([(6, 7), (11, 4), (11, 9), (6, 12)], 'B')
        else:
            c.rect(1, 1, 5, 5, 'c'); c.rect(7, 1, 11, 5, 'c')
            for y in (8, 10, 12):
                c.line(1, y, 11, y, 'k')
        # A mark in the corner tells these four apart from the other bars' buttons.
        c.rect(13, 13, 14, 14, 'p')
    elif kind == 'stations':
        for y in (2, 7, 12):
            c.disc(3, y + 1, 1.5, 'G'); c.line(6, y + 1, 14, y + 1, 'k')
    return c


def rotation_button(kind):
    c = tile()
    # a box seen from one side, the side facing the viewer filled
    c.frame(2, 4, 11, 13, 'd'); c.line(2, 4, 5, 1, 'd'); c.line(11, 4, 14, 1, 'd')
    c.line(5, 1, 14, 1, 'd'); c.line(14, 1, 14, 10, 'd'); c.line(11, 13, 14, 10, 'd')
    if kind == 'front':
        c.rect(3, 5, 10, 12, 'c')
    elif kind == 'right':
        c.polygon([(12, 4), (14, 2), (14, 10), (12, 12)], 'c')
    elif kind == 'left':
        c.rect(3, 5, 4, 12, 'c')
    elif kind == 'top':
        c.polygon([(3, 4), (6, 2), (13, 2), (10, 4)], 'c')
    return c


TOOLBARS = [
    (472, "Mode Selector: model, remote, registration, orientation, stereo",
     [mode_button(k) for k in ('model', 'remote', 'registration', 'orientation', 'stereo')]),
    (474, "Standard: new, open, save, help", None),
    (476, "Selection: select, square, polygon, none, filter",
     [select_button(k) for k in ('select', 'rect', 'poly', 'none')] + [tile()]),
    (477, "Clipping: on/off, square, polygon, clear",
     [clip_button(k) for k in ('onoff', 'rect', 'poly', 'clear')]),
    (478, "View: zoom, zoom area, pan, colour mode, projection",
     [view_button(k) for k in ('zoom', 'zoomarea', 'pan', 'colormode', 'projection')]),
    (480, "Window: tile vertically, tile horizontally, cascade",
     [window_button(k) for k in ('horizontal', 'vertical', 'cascade')]),
    (481, "Layer: layer setting, current layer", [data_button('layer'), tile()]),
    (482, "Object: point, polyline", [data_button('point'), data_button('polyline')]),
    (484, "Orientation: add images, add image files, calculate",
     [task_button(k) for k in ('addimages', 'addfiles', 'calculate')]),
    (485, "Registration: results, matrix", [task_button('results'), task_button('matrix')]),
    (486, "Stereo: add pair, close stereo image, main, orientation and model screens, "
     "select pair",
     [task_button(k) for k in ('stereopair', 'closestereo', 'mainscreen', 'orientscreen',
                               'modelscreen', 'selectpair')]),
    (495, "Rotation: front, right, left, top",
     [rotation_button(k) for k in ('front', 'right', 'left', 'top')]),
    (560, "Station: station list, current station", [task_button('stations'), tile()]),
]


def button_save():
    c = tile()
    c.rect(1, 1, 14, 14, 'b'); c.frame(1, 1, 14, 14, 'B')
    c.rect(4, 1, 11, 6, 'w'); c.rect(4, 9, 11, 14, 'l'); c.rect(9, 2, 10, 5, 'B')
    return c


def lensfit_button(kind):
    c = tile()
    if kind == 'sheet':  # the target sheet: a page of dots
        c.rect(2, 1, 13, 14, 'w'); c.frame(2, 1, 13, 14, 'k')
        for y in (4, 8, 12):
            for x in (5, 8, 11):
                c.set(x, y, 'k')
    elif kind == 'lens':  # image calibration mode: a lens
        c.disc(7.5, 7.5, 6, 'c'); c.ring(7.5, 7.5, 6, 'B'); c.disc(7.5, 7.5, 2, 'B')
    elif kind == 'auto':  # full auto: a lightning bolt
        c.polygon([(9, 1), (3, 9), (7, 9), (5, 14), (12, 6), (8, 6)], 'y')
    elif kind == 'marks':  # standard marks: a cross hair
        c.ring(7.5, 7.5, 5, 'r'); c.line(7, 1, 7, 14, 'k'); c.line(1, 7, 14, 7, 'k')
    elif kind == 'calc':  # calculation: a sum sign
        c.line(3, 2, 12, 2, 'B'); c.line(3, 2, 8, 7, 'B'); c.line(8, 7, 3, 13, 'B')
        c.line(3, 13, 12, 13, 'B')
    elif kind == 'distortion':  # a barrel-bent grid
        for x in (3, 7, 11):
            c.line(x, 2, x + (1 if x < 7 else -1 if x > 7 else 0), 13, 'b')
        for y in (3, 7, 11):
            c.line(2, y, 13, y, 'b')
    elif kind == 'calibrate':  # a photograph with a lens
        c.rect(1, 3, 14, 12, 'w'); c.frame(1, 3, 14, 12, 'k'); c.disc(7.5, 7.5, 3, 'c')
    elif kind == 'saveimage':  # a photograph over a disk
        c.rect(2, 2, 13, 13, 'b'); c.rect(4, 4, 11, 9, 'w'); c.disc(7.5, 6.5, 1.5, 'G')
    elif kind in ('zoomin', 'zoomout'):  # a magnifier with + or -
        c.ring(6, 6, 4, 'k'); c.line(9, 9, 14, 14, 'k'); c.line(4, 6, 8, 6, 'k')
        if kind == 'zoomin':
            c.line(6, 4, 6, 8, 'k')
    return c


def lensfit_toolbar():
    kinds = ['sheet', None, None, 'lens', 'save', 'auto', 'marks', 'calc', 'distortion',
             'calibrate', 'saveimage', 'zoomin', 'zoomout']
    cells = []
    for i, kind in enumerate(kinds):
        if kind is None:
            cells.append(button_new() if i == 1 else button_open())
        elif kind == 'save':
            cells.append(button_save())
        else:
            cells.append(lensfit_button(kind))
    return strip(cells)


def axis_layout(right, up):
    """The axes of a coordinate system: `right` names the axis pointing east (right),
    `up` the one pointing north (up); Z comes out of the picture at the origin."""
    c = Canvas(48, 48, ' ')
    ox, oy = 12, 35
    c.line(ox, oy, 40, oy, 'k')
    c.polygon([(41, oy), (36, oy - 3), (36, oy + 3)], 'k')
    c.line(ox, oy, ox, 8, 'k')
    c.polygon([(ox, 7), (ox - 3, 12), (ox + 3, 12)], 'k')
    c.text(37, oy + 4, right, 'b')
    c.text(ox + 5, 4, up, 'b')
    c.disc(ox, oy, 3, 'w')
    c.ring(ox, oy, 3, 'r')
    c.set(ox, oy, 'r')
    c.text(2, oy + 4, 'Z', 'r')
    return c


def toolbar_blocks():
    blocks = []
    for number, comment, cells in TOOLBARS:
        if cells is None:
            cells = [button_new(), button_open(), button_save(), button_help()]
        blocks.append(xpm_block("BITMAP", number, strip(cells), PALETTE, comment))
    return blocks


def strip(cells):
    out = Canvas(16 * len(cells), 16, '.')
    for i, cell in enumerate(cells):
        out.paste(cell, 16 * i, 0)
    return out


def write(path, header, blocks):
    with open(path, "w", encoding="utf-8") as f:
        f.write(header)
        f.write("\n\n".join(blocks) + "\n")


def main():
    head = ("# {what} (format: res/README.md). Drawn by scripts/make_images.py;\n"
            "# change the script and run it rather than editing these rows.\n\n")
    write(os.path.join(ROOT, "res/sceneweaver/images.rc"),
          head.format(what="SceneWeaver's pictures"),
          [xpm_block("ICON", 180, warning_icon(), PALETTE, "Warning sign of the message dialogs"),
           xpm_block("BITMAP", 260, sceneweaver_splash(), PALETTE, "Splash picture"),
           xpm_block("BITMAP", 373, axis_layout('X', 'Y'), PALETTE,
                     "Axes of the mathematical coordinate system (X east, Y north)"),
           xpm_block("BITMAP", 374, axis_layout('Y', 'X'), PALETTE,
                     "Axes of the surveying coordinate system (X north, Y east)")])
    write(os.path.join(ROOT, "res/sceneweaver/toolbar_images.rc"),
          head.format(what="Pictures of SceneWeaver's tool bars"), toolbar_blocks())
    write(os.path.join(ROOT, "res/lensfit/images.rc"),
          head.format(what="Lensfit's pictures"),
          [xpm_block("BITMAP", 15, lensfit_splash(), PALETTE, "Splash picture"),
           xpm_block("BITMAP", 10, lensfit_toolbar(), PALETTE, "Buttons of tool bar 10")])
    write(os.path.join(ROOT, "res/sceneweaver/view_images.rc"),
          head.format(what="Pictures of SceneWeaver's views and their dialogs"),
          [xpm_block("BITMAP", 457, scan_kind_strip(), PALETTE,
                     "Row icons of the scanner-station import list and the trees")])


if __name__ == "__main__":
    main()
