// The model view's tools that change the document's polylines and TINs from the mouse: the
// vertices of the polyline being drawn are the snapped points under the clicks; Backspace
// takes the last one back. A picked polyline is divided at a side or vertex, a vertex moved
// with the mouse, and the triangles a line drawn over the screen crosses are cut out. The
// document keeps the polyline, its vertex history and the measuring window in step.
#include <algorithm>

#include "core/geometry/line_helpers.h"
#include "model/data/model_undo.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "views/geometry/map_tools.h"
#include "views/gl/gl_view.h"

namespace {

constexpr int kPolylineTool = 8;
constexpr int kPickedPolyline = 2;
// Margin of the cut line's crossings with the triangle edges, in pixels.
constexpr double kCutLineMargin = 1e-6;

constexpr platform::StringEntry kEditToolTexts[] = {
    {CGLView::kIdsSpecifySide, "Please specify a side."},
    {CGLView::kIdsSpecifyVertex, "Please specify a vertex."},
    {CGLView::kIdsSpecifyPolyline, "Please specify a polyline."},
    {CGLView::kIdsCutQuestion, "The triangles that intersect with drawn line will be deleted."},
};

std::string EditToolText(unsigned id) {
    return platform::LoadString(id, kEditToolTexts);
}

// The polyline picked before the tool started: the document's last pick, or else the one
// selected polyline the divide command asked for.
int PickedPolylineIndex(const CMensuraDoc& doc) {
    const int n = int(doc.m_polylines.size());
    if (doc.m_currentItemKind == kPickedPolyline && doc.m_currentItemIndex >= 0 &&
        doc.m_currentItemIndex < n)
        return doc.m_currentItemIndex;
    int found = -1;
    for (int i = 0; i < n; ++i)
        if (doc.m_polylines[size_t(i)].selected) {
            if (found >= 0)
                return -1;
            found = i;
        }
    return found;
}

// A smoothed curve needs at least three vertices. A piece left with fewer after a divide has its
// smoothing kind reset; a longer one gets its curve computed again.
void RebuildSmoothing(CPolyline& line, int steps) {
    if (line.GetCount() > 2)
        line.UpdateSmoothed(steps);
    else
        line.SetSmoothKind(CPolyline::kSmoothNone);
}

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
    // Asked again after the removal, since the polyline may be gone or empty by now. In both cases
    // there is no last vertex to step back to, and the current point is marked invalid.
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

// ---- dividing a polyline

void CGLView::DividePolylineAt(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    // The undo state is saved before anything is touched. When SaveUndoState returns false the
    // click ends here and the tool stays active, unlike the failures further down, which end it
    // through finish.
    if (!doc || !doc->SaveUndoState(true, kUndoPolylines, ""))
        return;
    const int index = PickedPolylineIndex(*doc);
    const auto finish = [&] {
        doc->EndCurrentTool();
        SetToolMode(0);
        Repaint();
    };
    if (index < 0) {
        finish();
        return;
    }
    const bool atSide = doc->m_divideMode != 0;
    if (doc->m_polylines[size_t(index)].GetCount() <= 1) {
        finish();
        return;
    }
    // Only the picked polyline is offered to the pick.
    std::vector<int> selected;
    // The selection flags are lent to the pick: saved here, replaced, and put back right after
    // PickObject, before the hit is judged, so that a miss also leaves the selection as it was.
    for (size_t i = 0; i < doc->m_polylines.size(); ++i) {
        selected.push_back(doc->m_polylines[i].selected);
        doc->m_polylines[i].selected = int(i) == index;
    }
    int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
    PickObject(point.x, point.y, atSide ? 2 : 3, type, object, part, f1, f2, true);
    for (size_t i = 0; i < doc->m_polylines.size(); ++i)
        doc->m_polylines[i].selected = selected[i];
    CPolyline& line = doc->m_polylines[size_t(index)];
    // The pick must name this polyline, a part inside its vertex count and the type asked for. A
    // side is also refused while the line has a smoothed curve.
    const bool hit = object == index && part >= 0 && part < line.GetCount() &&
                     (atSide ? type == 2 && line.GetSmoothed() == nullptr : type == 3);
    if (!hit) {
        platform::ShowMessage(EditToolText(atSide ? kIdsSpecifySide : kIdsSpecifyVertex));
        finish();
        return;
    }
    // An open polyline divided at its first vertex or side keeps nothing of its own.
    const bool removed = !line.IsClosed() && part == 0;
    // Size of the list if no piece is appended. With five polylines, an open one divided at part 2
    // gives 5, at part 0 it gives 4; a longer list afterwards means the new piece is the last
    // element.
    const size_t kept = doc->m_polylines.size() - (removed ? 1 : 0);
    ::DividePolylineAt(doc->m_polylines, index, part, atSide);
    // From here the polylines are looked up by index again. The divide may have added or removed
    // elements, so the reference line may no longer be valid.
    const int steps = doc->GetSettings().polylineSmoothingSteps;
    if (!removed)
        RebuildSmoothing(doc->m_polylines[size_t(index)], steps);
    if (doc->m_polylines.size() > kept)
        RebuildSmoothing(doc->m_polylines.back(), steps);
    // The old index may now name another polyline or lie past the end, so the pick is dropped
    // before the views are updated.
    doc->m_currentItemKind = 0;
    doc->m_currentItemIndex = -1;
    doc->SetModifiedFlag(true);
    doc->Invalidate3DViewData();
    doc->MarkStereoViewsDirty(false, true, false);
    m_bRebuild = 1;
    m_bRebuildExtent = 0;
    doc->EndCurrentTool();
    SetToolMode(0);
    doc->UpdateAllViews(nullptr);
    Repaint();
}

// ---- moving a vertex

bool CGLView::PickPolylineForEdit(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    ClearEditSelection();
    int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
    PickObject(point.x, point.y, 2, type, object, part, f1, f2);
    if (type != 2 || object < 0 || object >= int(doc->m_polylines.size()))
        return false;
    doc->m_polylines[size_t(object)].selected = 1;
    doc->m_currentItemKind = kPickedPolyline;
    doc->m_currentItemIndex = object;
    m_editPolylineIndex = object;
    m_editVertexIndex = -1;
    return true;
}

// Works in two clicks: while nothing is selected a click chooses a polyline, and after that a
// click chooses the vertex to move. A click that misses the vertices tries to pick a polyline
// instead, and only when that fails too is the message shown.
void CGLView::PickVertexForMove(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const bool anySelected = std::any_of(doc->m_polylines.begin(), doc->m_polylines.end(),
                                         [](const CPolyline& l) { return l.selected != 0; });
    if (anySelected) {
        int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
        PickObject(point.x, point.y, 3, type, object, part, f1, f2, true);
        if (type == 3 && object >= 0 && object < int(doc->m_polylines.size()) && part >= 0 &&
            part < doc->m_polylines[size_t(object)].GetCount()) {
            ToggleSelection(type, object, part, f1, f2);
            m_lastPick = {type, object, part, f1, f2};
            // The move is made on this copy. The document's polyline stays as it is until
            // DropMovedVertex stores the copy over it.
            m_editPolyline = doc->m_polylines[size_t(object)];
            m_editPolylineIndex = object;
            m_editVertexIndex = part;
            doc->m_moveVertexState = 0;
            Repaint();
            return;
        }
        if (!PickPolylineForEdit(point))
            platform::ShowMessage(EditToolText(kIdsSpecifyVertex));
    } else if (!PickPolylineForEdit(point)) {
        platform::ShowMessage(EditToolText(kIdsSpecifyPolyline));
    }
    Repaint();
}

void CGLView::SetEditVertex(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // The vertex index is checked against the copy and against the document's polyline, because
    // the depth is read from one and the new position written to the other.
    if (m_editVertexIndex < 0 || m_editVertexIndex >= m_editPolyline.GetCount() ||
        m_editPolylineIndex < 0 || m_editPolylineIndex >= int(doc->m_polylines.size()) ||
        m_editVertexIndex >= doc->m_polylines[size_t(m_editPolylineIndex)].GetCount()) {
        doc->EndCurrentTool();
        SetToolMode(0);
        return;
    }
    // The vertex keeps its depth on the screen.
    const CVertex& v =
        doc->m_polylines[size_t(m_editPolylineIndex)].vertices[size_t(m_editVertexIndex)];
    // Projection works relative to m_origin, which is added back after UnProject. Starting from
    // the document's vertex and not from the copy keeps the depth from drifting over many mouse
    // moves.
    double x = v.x - m_origin.x, y = v.y - m_origin.y, z = v.z - m_origin.z;
    if (!ProjectToWindow(x, y, z))
        return;
    double wx = point.x + 0.5, wy = m_viewport[3] - point.y + 0.5, wz = z;
    if (!UnProject(wx, wy, wz))
        return;
    m_editPolyline.vertices[size_t(m_editVertexIndex)].Set(wx + m_origin.x, wy + m_origin.y,
                                                           wz + m_origin.z);
    if (m_editPolyline.GetCount() > 2)
        m_editPolyline.UpdateSmoothed(doc->GetSettings().polylineSmoothingSteps);
    Repaint();
}

// Stores the moved copy in the document. The last pick must still be a vertex (type 3) and the
// indices must still fit; otherwise the drop is ignored.
void CGLView::DropMovedVertex(platform::Point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (m_lastPick[0] != 3 || m_editPolylineIndex < 0 ||
        m_editPolylineIndex >= int(doc->m_polylines.size()) || m_editVertexIndex < 0 ||
        m_editVertexIndex >= m_editPolyline.GetCount())
        return;
    doc->m_drawnPolyline = m_editPolylineIndex;
    doc->m_currentItemIndex = m_editPolylineIndex;
    // Runs after the two indices are set and while the document still holds the unmoved polyline,
    // which the next line overwrites.
    doc->ApplyUndoEntry(0);
    doc->m_polylines[size_t(m_editPolylineIndex)] = m_editPolyline;
    // An emptied copy fails the count checks, so a second drop without a new pick does nothing.
    m_editPolyline = CPolyline();
    doc->SetModifiedFlag(true);
    doc->Invalidate3DViewData();
    doc->MarkStereoViewsDirty(false, true, false);
    doc->m_moveVertexState = 1;
    m_bRebuild = 1;
    m_bRebuildExtent = 0;
    Repaint();
}

// ---- cutting triangles out of the TINs

void CGLView::MarkTrianglesCrossingLine(const CPolyline& line) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // The line is in window pixels, so the corners are projected and compared in x and y alone.
    // Triangles hidden behind others are therefore marked as well.
    for (auto& tinPtr : doc->m_tins) {
        CLayerDrawInfo info;
        if (!tinPtr || !LayerDrawInfo(tinPtr->layer, 0, false, info))
            continue;
        CTin& tin = *tinPtr;
        const int np = tin.points.GetSize();
        for (int t = 0; t < tin.triangles.GetSize(); ++t) {
            CTriInfo& tri = tin.triangles.At(t);
            // Marks from an earlier pick are cleared, or they would be deleted with this cut.
            // Negative marks are kept, and the test for 0 below leaves those triangles out.
            if (tri.mark >= 0)
                tri.mark = 0;
            CXYZ0 corner[3];
            bool valid = tri.mark == 0;
            for (int k = 0; k < 3 && valid; ++k) {
                const int c = tri.corner[k];
                valid = c >= 0 && c < np;
                if (!valid)
                    break;
                const CXYZTin& p = tin.points.At(c);
                double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
                valid = ProjectToWindow(x, y, z);
                corner[k] = CXYZ0(x, y, 0.0);
            }
            // Edges run 0-1, 1-2 and 2-0. The break leaves only the inner loop; the mark it has
            // just set then stops the outer one.
            for (int k = 0; valid && k < 3 && tri.mark == 0; ++k)
                for (int j = 0; j + 1 < line.GetCount(); ++j) {
                    const CVertex& a = line.vertices[size_t(j)];
                    const CVertex& b = line.vertices[size_t(j + 1)];
                    CXYZ0 out;
                    if (IntersectSegments2D(corner[k], corner[(k + 1) % 3], CXYZ0(a.x, a.y, 0.0),
                                            CXYZ0(b.x, b.y, 0.0), false, false, kCutLineMargin,
                                            out)) {
                        tri.mark = 1;
                        break;
                    }
                }
        }
    }
}

void CGLView::EndTinCut() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (m_rubberPolygon.GetCount() > 1) {
        m_rubberPolygon.SetOpen();
        MarkTrianglesCrossingLine(m_rubberPolygon);
        doc->Invalidate3DViewData();
        // The tool mode and the repaint come ahead of the question, so that the user can see which
        // triangles OK will delete.
        SetToolMode(kTriangleDeleteTool);
        Repaint();
        if (platform::ShowMessage(EditToolText(kIdsCutQuestion), {},
                                  platform::PromptButtons::OkCancel) == platform::PromptAnswer::Ok)
            doc->DeleteSelected();
        else
            for (auto& tin : doc->m_tins)
                if (tin)
                    for (int t = 0; t < tin->triangles.GetSize(); ++t)
                        if (tin->triangles.At(t).mark > 0)
                            tin->triangles.At(t).mark = 0;
    }
    m_rubberPolygon.RemoveAll();
    doc->EndCurrentTool();
    SetToolMode(0);
    m_bRebuild = 1;
    m_bRebuildExtent = 0;
    doc->RefreshAllViews(nullptr, 0, nullptr);
    Repaint();
}
