#!/usr/bin/python3
"""Independent view of DXF files for the tests, through ezdxf.

  ezdxf_tool.py dump FILE          one line per layer and entity of the model space
  ezdxf_tool.py make FILE VERSION  writes the test drawing with ezdxf (VERSION: R12, R2000)

Texts in FILE are CP932; the dump is UTF-8.
"""
import sys

import ezdxf

APP = "{KestraSceneWeaver"


def num(v):
    return repr(float(v))


def dump(path):
    doc = ezdxf.readfile(path, encoding="cp932")
    out = []
    for layer in doc.layers:
        visible, width = "-", "-"
        if layer.has_app_data(APP):
            tags = {t.code: t.value for t in layer.get_app_data(APP)}
            visible, width = str(tags.get(10001, "-")), str(tags.get(10002, "-"))
        out.append(f"LAYER {layer.dxf.name} {layer.dxf.color} {layer.dxf.linetype} {visible} {width}")
    for e in doc.modelspace():
        kind = e.dxftype()
        if kind == "POINT":
            out.append("POINT " + e.dxf.layer + " " + " ".join(num(c) for c in e.dxf.location))
        elif kind == "TEXT":
            out.append("TEXT " + e.dxf.layer + " " + " ".join(num(c) for c in e.dxf.insert) +
                       " " + num(e.dxf.height) + " " + e.dxf.text)
        elif kind == "POLYLINE":
            out.append(f"POLYLINE {e.dxf.layer} {e.dxf.flags} {len(e.vertices)}")
            for v in e.vertices:
                out.append("VERTEX " + " ".join(num(c) for c in v.dxf.location) + f" {v.dxf.flags}")
        elif kind == "3DFACE":
            out.append("3DFACE " + e.dxf.layer + " " +
                       " ".join(num(c) for p in (e.dxf.vtx0, e.dxf.vtx1, e.dxf.vtx2, e.dxf.vtx3)
                                for c in p))
        else:
            out.append(kind + " " + e.dxf.layer)
    sys.stdout.write("\n".join(out) + "\n")


def make(path, version):
    doc = ezdxf.new(version)
    doc.layers.add("Edges", color=3)
    doc.layers.add("Terrain", color=2)
    msp = doc.modelspace()
    msp.add_line((0.5, 1.5, 2.5), (3.25, 4.75, -1.0), dxfattribs={"layer": "Edges"})
    msp.add_polyline3d([(0, 0, 0), (1, 0, 0.5), (1, 1, 1)], close=True,
                       dxfattribs={"layer": "Edges"})
    if version != "R12":
        msp.add_lwpolyline([(0, 0), (5, 5)], dxfattribs={"layer": "Edges"})
    # A triangle as DXF writes one (fourth corner = third) and a quadrilateral.
    msp.add_3dface([(0, 0, 0), (2, 0, 0), (2, 2, 1), (2, 2, 1)], dxfattribs={"layer": "Terrain"})
    msp.add_3dface([(10, 0, 0), (12, 0, 0), (12, 2, 1), (10, 2, 1)], dxfattribs={"layer": "Quad"})
    msp.add_text("N1", dxfattribs={"layer": "POINT_NAME", "height": 0.2}).set_placement((7, 8))
    msp.add_point((7, 8, 9), dxfattribs={"layer": "Survey"})
    msp.add_text("\u6e2c\u70b9", dxfattribs={"layer": "Notes", "height": 0.5})
    msp.add_point((-1, -2, -3), dxfattribs={"layer": "Survey"})
    doc.saveas(path, encoding="cp932")


def main():
    if len(sys.argv) >= 3 and sys.argv[1] == "dump":
        dump(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "make":
        make(sys.argv[2], sys.argv[3])
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.stdout.reconfigure(encoding="utf-8")
    sys.exit(main())
