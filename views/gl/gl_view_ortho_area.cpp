// An area drawn over the model view laid onto the plane of an ortho image (or of the view
// itself): each of its window points goes down to the plane, which lies half the data's
// diagonal beyond the view origin, and comes back in the plane's frame. The ortho image's
// Clear Inside and Clear Outside take the area so mapped.
#include <cmath>

#include "model/doc/mensura_doc.h"
#include "orientation/rot/rotation.h"
#include "views/gl/gl_view.h"

void CGLView::BindOrthoAreaCommands() {
    OnCommand(kIdClearOrthoInside, [this] { OnClearOrthoArea(true); });
    OnCommand(kIdClearOrthoOutside, [this] { OnClearOrthoArea(false); });
    for (unsigned id : {kIdClearOrthoInside, kIdClearOrthoOutside})
        OnUpdateCommand(id, [this](platform::CmdUI& ui) {
            const CMensuraDoc* doc = GetDocument();
            ui.Enable(doc && !doc->m_orthoImage.IsEmpty());
        });
}

bool CGLView::MapAreaToPlane(const std::array<double, 3>& angles, double x0, double x1, double y0,
                             double y1, CPolyline& out) {
    out.RemoveAll();
    CRot r;
    r.FromAnglesDeg(CWPK(angles[0], angles[1], angles[2]));
    CRot back = r;
    back.Transpose();
    double ox = 0.0, oy = 0.0, oz = 0.0;
    r.Transform(m_origin.x, m_origin.y, m_origin.z, ox, oy, oz);
    const double depth =
        oz - std::hypot(m_extentMax.x - m_extentMin.x, m_extentMax.y - m_extentMin.y,
                        m_extentMax.z - m_extentMin.z) /
                 2.0;
    // The rectangle on the screen, its window depth over two triangles.
    CTin plane;
    for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
        double mx = 0.0, my = 0.0, mz = 0.0;
        back.Transform(x, y, depth, mx, my, mz);
        double wx = mx - m_origin.x, wy = my - m_origin.y, wz = mz - m_origin.z;
        if (!ProjectToWindowUp(wx, wy, wz))
            return false;
        plane.AddPoint(wx, wy, wz);
    }
    plane.AddTriangle(0, 1, 2);
    plane.AddTriangle(0, 2, 3);
    for (const CVertex& v : m_rubberPolygon.vertices) {
        const double wx = v.x, wy = m_viewport[3] - v.y;
        double wz = 0.0;
        bool found = false;
        for (int t = 0; t < 2 && !found; ++t)
            found =
                plane.IsInsideTriangleEitherWay(t, wx, wy) && plane.GetPlaneHeight(t, wx, wy, wz);
        if (!found) {
            out.RemoveAll();
            return false;
        }
        double x = wx, y = wy, z = wz;
        if (!UnProject(x, y, z)) {
            out.RemoveAll();
            return false;
        }
        double px = 0.0, py = 0.0, pz = 0.0;
        r.Transform(x + m_origin.x, y + m_origin.y, z + m_origin.z, px, py, pz);
        out.AddVertex(CVertex(px, py, pz));
    }
    if (m_rubberPolygon.IsClosed())
        out.SetClosed();
    return true;
}

bool CGLView::MapAreaToOrthoPlane(CPolyline& out) {
    out.RemoveAll();
    const CMensuraDoc* doc = GetDocument();
    if (!doc || doc->m_orthoImage.IsEmpty() || m_rubberPolygon.GetCount() < 3)
        return false;
    const COrthoImage& o = doc->m_orthoImage;
    return MapAreaToPlane({o.rot0, o.rot1, o.rot2}, o.xmin, o.xmax, o.ymin, o.ymax, out);
}

bool CGLView::MapAreaToViewPlane(CPolyline& out) {
    out.RemoveAll();
    if (!GetDocument() || m_rubberPolygon.GetCount() <= 3)
        return false;
    return MapAreaToPlane(m_viewAngles, m_extentMin.x, m_extentMax.x, m_extentMin.y, m_extentMax.y,
                          out);
}

void CGLView::OnClearOrthoArea(bool inside) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CPolyline area;
    // A failed mapping leaves the polygon empty, which the document refuses with its word.
    MapAreaToOrthoPlane(area);
    doc->ClearOrthoArea(area, inside);
    m_rubberPolygon.RemoveAll();
    m_bRebuild = 1;
    m_bRebuildExtent = 0;
    Repaint();
}
