#!/usr/bin/python3
"""Reads a drawing with ezdxf (an independent reader) and prints, one line per layer in
name order, "<layer> <number of POINT entities>": python3 ezdxf_count_points.py <path>.
"""
import collections
import sys

import ezdxf


def main(path):
    doc = ezdxf.readfile(path)
    counts = collections.Counter(p.dxf.layer for p in doc.modelspace().query("POINT"))
    for layer in sorted(counts):
        print(layer, counts[layer])


if __name__ == "__main__":
    main(sys.argv[1])
