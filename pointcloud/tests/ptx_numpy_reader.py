#!/usr/bin/python3
"""An independent PTX reader written from the format, for the tests: numpy parses the
scans and prints one summary line per scan and per point, so the test compares them.

PTX: per scan the number of columns of the scanner (our grid rows), the number of rows
(our grid columns), the scanner position, three axis lines, the 4 x 4 transformation by
columns (line k holds column k of the matrix as x y z w), then one "x y z i r g b" line
per cell; a missing return is all zeros.
"""
import sys

import numpy as np


def main(path):
    with open(path, "r", encoding="ascii", newline=None) as f:
        lines = [line.strip() for line in f]
    at = 0
    scans = 0
    while at < len(lines) and lines[at]:
        rows = int(lines[at])
        columns = int(lines[at + 1])
        position = np.array(lines[at + 2].split(), dtype=np.float64)
        axes = np.array([lines[at + 3 + k].split() for k in range(3)], dtype=np.float64)
        # The file lists the matrix by columns: transpose to rows.
        matrix = np.array([lines[at + 6 + k].split() for k in range(4)], dtype=np.float64).T
        at += 10
        cells = rows * columns
        data = np.array([lines[at + k].split() for k in range(cells)], dtype=np.float64)
        at += cells
        data = data.reshape(rows, columns, 7)
        present = np.any(data[:, :, 0:3] != 0, axis=2)
        print("SCAN %d %d %d points %d" % (scans, rows, columns, int(present.sum())))
        print("MATRIX " + " ".join("%g" % v for v in matrix.flatten()))
        print("POSITION " + " ".join("%g" % v for v in position))
        print("AXES " + " ".join("%g" % v for v in axes.flatten()))
        for r, c in zip(*np.nonzero(present)):
            x, y, z, i, red, green, blue = data[r, c]
            print("P %d %d %.6f %.6f %.6f %g %d %d %d" % (r, c, x, y, z, i, red, green, blue))
        scans += 1
    print("SCANS %d LINES %d" % (scans, len(lines)))


if __name__ == "__main__":
    main(sys.argv[1])
