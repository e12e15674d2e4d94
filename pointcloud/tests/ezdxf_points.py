#!/usr/bin/python3
"""Writes the point drawings of the DXF point-import tests with ezdxf (an independent
writer): python3 ezdxf_points.py <case> <path>.

layers:  POINT entities on the layers Walls (colour 1), roof (colour 3) and WALLS (no
         table entry; ezdxf keeps layer names case-insensitive), in that order, plus one
         point at (3, 4, 2e12) on Walls and one on the unlisted layer Ghost.
many N:  N points on the layer Dense (colour 5).
none:    a line and no points.
"""
import sys

import ezdxf


def main(case, path, count="0"):
    doc = ezdxf.new("R2000")
    msp = doc.modelspace()
    if case == "layers":
        doc.layers.add("Walls", color=1)
        doc.layers.add("roof", color=3)
        msp.add_point((1, 2, 3), dxfattribs={"layer": "Walls"})
        msp.add_point((4, 5, 6), dxfattribs={"layer": "roof"})
        msp.add_point((7, 8, 9), dxfattribs={"layer": "WALLS"})
        msp.add_point((3, 4, 2e12), dxfattribs={"layer": "Walls"})
        msp.add_point((10, 11, 12), dxfattribs={"layer": "Ghost"})
    elif case == "many":
        doc.layers.add("Dense", color=5)
        for k in range(int(count)):
            msp.add_point((k * 0.001, k % 100, 1.5), dxfattribs={"layer": "Dense"})
    else:
        msp.add_line((0, 0), (1, 1))
    doc.saveas(path)


if __name__ == "__main__":
    main(*sys.argv[1:])
