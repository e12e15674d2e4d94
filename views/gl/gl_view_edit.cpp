// The model view's tools that change the document's polylines from the mouse: the vertices
// of the polyline being drawn are the snapped points under the clicks; Backspace takes the
// last one back. The document keeps the polyline, its vertex history and the measuring
// window in step.
#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

constexpr int kPolylineTool = 8;

}  // namespace

bool CGLView::AddPolylineVertexAt(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || ToolMode() != kPolylineTool || !doc->IsCurrentPolylineValid())
        return false;
    // The layer checks come first, so that a refused layer asks nothing of the snap.
    if (!doc->CheckNotControlPointLayer(doc->m_currentLayer, true) ||
        !doc->CheckReservedLayerName(doc->m_currentLayer, true))
        return false;
    if (!PickToolPoint(point))
        return false;
    if (!doc->AddPolylineVertex(m_currentPoint))
        return false;
    m_bRebuild = 1;
    m_bRebuildExtent = 0;
    Repaint();
    return true;
}

void CGLView::RemoveLastPolylineVertex() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || ToolMode() != kPolylineTool)
        return;
    doc->RemoveLastPolylineVertex(kPolylineTool, this);
    if (doc->IsCurrentPolylineValid()) {
        const CPolyline& line = doc->m_polylines[size_t(doc->m_currentItemIndex)];
        if (line.GetCount() > 0) {
            const CVertex& v = line.vertices.back();
            m_currentPoint.Set(v.x, v.y, v.z);
            m_currentPointValid = 1;
        } else {
            m_currentPointValid = 0;
        }
    } else {
        m_currentPointValid = 0;
    }
    m_bRebuild = 1;
    m_bRebuildExtent = 0;
    Repaint();
}
