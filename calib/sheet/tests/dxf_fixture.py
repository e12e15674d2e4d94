#!/usr/bin/python3
"""Writes the DXF fixture of the sheet reader's tests with ezdxf (an independent writer).

  dxf_fixture.py FILE

R12: layers "Targets" (colour 5, DASHED), "Frame" (colour 3, switched off: written as -3)
and "Marks"; a LINE from (0, 0, 0) to (10, 5, 0) on "Frame", a closed POLYLINE of three
vertices on "Targets", two POINTs on "Marks" and a 3DFACE, which the reader passes over.
"""
import sys

import ezdxf


def main(path):
    doc = ezdxf.new("R12")
    doc.layers.add("Targets", color=5, linetype="DASHED")
    frame = doc.layers.add("Frame", color=3)
    frame.off()
    doc.layers.add("Marks", color=1)
    msp = doc.modelspace()
    msp.add_line((0, 0, 0), (10, 5, 0), dxfattribs={"layer": "Frame"})
    msp.add_polyline3d([(1, 2, 0), (4.5, 2, 0), (4.5, 6.25, 0)], close=True,
                       dxfattribs={"layer": "Targets"})
    msp.add_point((450, -400, 0), dxfattribs={"layer": "Marks"})
    msp.add_point((12.5, 7.75, 1), dxfattribs={"layer": "Marks"})
    msp.add_3dface([(0, 0, 0), (1, 0, 0), (1, 1, 0), (0, 1, 0)], dxfattribs={"layer": "Frame"})
    doc.saveas(path)


if __name__ == "__main__":
    main(sys.argv[1])
