// The fixture model of the DXF tests: two layers with colour and visibility, named and
// unnamed points (one name outside ASCII), a closed spline polyline, faces on two layers and
// a text. tests/data/model.dxf holds the file the writer must produce for it, written by hand.
#pragma once

#include <string>
#include "tests/support/file_bytes.h"

#include "exchange/dxf/dxf_file.h"

namespace dxf_fixture {

inline std::string HandWrittenPath() {
    return testsupport::SourceDir() + "/exchange/dxf/tests/data/model.dxf";
}

inline CPolyline Face(const char* layer, CXYZ0 a, CXYZ0 b, CXYZ0 c) {
    CPolyline face;
    face.layer = layer;
    for (const CXYZ0& p : {a, b, c})
        face.AddVertex(CVertex(p.x, p.y, p.z));
    return face;
}

inline void Fill(CDxfFile& dxf) {
    dxf.writeApplicationData = 1;
    CLayer walls;
    walls.name = "Walls";
    walls.colour = 1;
    walls.width = 2;
    CLayer hidden;
    hidden.name = "Hidden";
    hidden.colour = 5;
    hidden.on = 0;
    hidden.lineType = "DASHED";
    dxf.layers = {walls, hidden};

    CXYZ p1("P1", 1, 2, 3), unnamed(4, 0, 1),
        kijun(
            "\xE5\x9F\xBA\xE6\xBA\x96"
            "1",
            2.5, 1.25, 0.125);
    p1.layer = "Walls";
    unnamed.layer = "Hidden";
    kijun.layer = "Walls";
    dxf.points = {p1, unnamed, kijun};

    CPolyline outline;
    outline.layer = "Walls";
    outline.flags = CPolyline::kClosed | CPolyline::k3DPolyline;
    outline.SetSmoothKind(CPolyline::kSmoothBSpline);
    outline.station = 2;
    for (const CXYZ0& p : {CXYZ0(0, 0, 0), CXYZ0(10, 0, 0), CXYZ0(10, 5, 0), CXYZ0(0, 5, 0)}) {
        CVertex v(p.x, p.y, p.z, CVertex::kSplineFrameControl);
        v.layer = "Walls";
        outline.AddVertex(v);
    }
    dxf.polylines = {outline};

    dxf.faces = {Face("Ground", {0, 0, 0}, {10, 0, 0}, {10, 5, 1}),
                 Face("Ground", {0, 0, 0}, {10, 5, 1}, {0, 5, 1}),
                 Face("Roof", {0, 0, 4}, {10, 0, 4}, {5, 5, 6})};

    CDxfText text;
    text.layer = "Walls";
    text.name = "Entrance";
    text.Set(2, 3, 0);
    text.horizontalAlignment = 1;
    text.verticalAlignment = 2;
    text.height = 0.5;
    text.xOffset = 0.25;
    text.yOffset = -0.5;
    dxf.texts = {text};
}

}  // namespace dxf_fixture
