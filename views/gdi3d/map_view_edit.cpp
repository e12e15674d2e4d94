// The map view's editing and measuring tools: the polyline tool, dividing a polyline,
// moving a vertex, the TIN cut, and the tools that hand points to the point-plot,
// elevation-text, distance, cross-section and tie-point windows, the point list and the
// stereo view dialog.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/geometry/line_helpers.h"
#include "core/geometry/tolerance.h"
#include "dialogs/app_link.h"
#include "model/data/model_undo.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/plot_gcp_dlg.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/prompt.h"
#include "views/gdi3d/map_view.h"
#include "views/geometry/map_tools.h"

namespace {

constexpr platform::StringEntry kEditTexts[] = {
    {C3DView::kIdsSamePoints, "These are the same points."},
    {C3DView::kIdsSpecifySide, "Please specify a side."},
    {C3DView::kIdsSpecifyVertex, "Please specify a vertex."},
    {C3DView::kIdsSpecifyPolyline, "Please specify a polyline."},
    {C3DView::kIdsAddVertexQuestion, "Do you wish to add a new vertex on the specified side?"},
    {C3DView::kIdsCutQuestion, "The triangles that intersect with drawn line will be deleted."},
};

// Texts are found by id, so a new prompt needs both an id in C3DView and an entry in kEditTexts.
std::string EditText(unsigned id) {
    return platform::LoadString(id, kEditTexts);
}

// The polyline tool's test for a repeated vertex: the machine epsilon of a double.
constexpr double kSameVertex = 2.220446049250313e-16;
// Margin of the TIN cut's segment crossings.
constexpr double kCutMargin = 1e-6;

// The transpose of a rotation matrix is its inverse, so with m_viewAngles this takes a point from
// turned view coordinates back to model coordinates, undoing ViewRotation().
CRot Transposed(const std::array<double, 3>& a) {
    CRot r;
    r.FromAnglesDegTransposed(CWPK(a[0], a[1], a[2]));
    return r;
}

// All three coordinates must agree, so two points stacked at one place with different heights,
// such as (5, 5, 1) and (5, 5, 2), are different vertices.
bool SameVertex(const CXYZ0& a, const CXYZ0& b) {
    return IsWithinTolerance(a.x, b.x, kSameVertex) && IsWithinTolerance(a.y, b.y, kSameVertex) &&
           IsWithinTolerance(a.z, b.z, kSameVertex);
}

// Takes x and y already turned into the view. With scale 2 and origin 5, x = 10 lands at 15, and
// against p.x = 12 that gives dx = 3; with dy = 4 the result is 25. It stays squared, so callers
// compare it with a squared radius.
double SquaredWindowDistance(const C3DView& view, double x, double y, platform::Point p) {
    const double dx = x * view.m_dScale - view.m_nOriginX - p.x;
    const double dy = y * view.m_dScale - view.m_nOriginY - p.y;
    return dx * dx + dy * dy;
}

// The polyline of the document's current pick, or null when the pick is not a valid
// polyline (kind 2 when `needKind`).
CPolyline* PickedPolyline(CMensuraDoc& doc, bool needKind) {
    if (needKind && doc.m_currentItemKind != C3DView::kPickPolylineSide)
        return nullptr;
    // An index of -1 means no pick, so the sign is tested before the cast to size_t.
    if (doc.m_currentItemIndex < 0 || size_t(doc.m_currentItemIndex) >= doc.m_polylines.size())
        return nullptr;
    // The pointer refers to an element of m_polylines, so it must not be used after an erase or
    // push_back on that container.
    return &doc.m_polylines[size_t(doc.m_currentItemIndex)];
}

}  // namespace

// ---- the polyline tool

namespace {

// Called in three ways: a point with the count before a vertex is added, null with the new count
// after an add or a removal, and null with -1 when the click is turned down.
void ShowPolylineWindow(C3DView::Host& host, const CXYZ* point, int count) {
    host.PolylinePoint(point, count);
}

}  // namespace

// Appends the clicked point to the picked polyline and returns true only when a vertex was really
// added. The tests all come before the first change to the document, so a refused click leaves the
// polyline as it was.
bool C3DView::AddPolylineVertexAt(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    if (!doc->CheckNotControlPointLayer(doc->m_currentLayer, true) ||
        !doc->CheckReservedLayerName(doc->m_currentLayer, true))
        return false;
    CPolyline* line = PickedPolyline(*doc, false);
    CXYZ q;
    if (ToolMode() != kToolPolyline || !line || !PickToolPoint(p, q)) {
        ShowPolylineWindow(GetHost(), nullptr, -1);
        return false;
    }
    // Only the copy shown in the window has x and y exchanged; q keeps the model order and is what
    // gets compared and stored.
    CXYZ shown = q;
    if (CurrentCoordinateSystem() != 0)
        std::swap(shown.x, shown.y);
    const int n = line->GetCount();
    ShowPolylineWindow(GetHost(), &shown, n);
    // A repeat of the last vertex would make a side of no length, and a repeat of the one before
    // it would run straight back over the last side. With A, B, C drawn, C and B are refused but A
    // is accepted.
    if ((n >= 1 && SameVertex(q, line->vertices[size_t(n - 1)])) ||
        (n >= 2 && SameVertex(q, line->vertices[size_t(n - 2)]))) {
        platform::ShowMessage(EditText(kIdsSamePoints));
        ShowPolylineWindow(GetHost(), nullptr, -1);
        return false;
    }
    // Must run before the vertex is added and m_rubberCursor moves, while both still describe the
    // band drawn last.
    DrawPolylineRubberBand();
    // The vertex edits here keep one order: m_drawnPolyline names the line, ApplyUndoEntry(0)
    // runs, and only then do the vertices change.
    doc->m_drawnPolyline = doc->m_currentItemIndex;
    doc->ApplyUndoEntry(0);
    // The whole polyline moves to the current layer, not just the new vertex.
    line->layer = doc->m_currentLayer;
    CVertex v(q.x, q.y, q.z);
    v.layer = doc->m_currentLayer;
    doc->m_currentVertexIndex = line->AddVertex(v);
    // The invalidation test works on turned coordinates, while the vertex itself is stored
    // unturned.
    CXYZ turned;
    ViewRotation().RotateVector(q, turned);
    InvalidateIfOutside(turned);
    m_rubberCursor = p;
    ShowPolylineWindow(GetHost(), nullptr, line->GetCount());
    // Polylines and the current layer are both switched on, since otherwise the new vertex could
    // be added without being seen.
    doc->m_showPolylines = 1;
    if (CLayer* layer = doc->FindLayer(doc->m_currentLayer))
        layer->on = 1;
    m_bRebuildData = 1;
    doc->SetModifiedFlag(true);
    Invalidate(false);
    return true;
}

// Steps the polyline tool back by one vertex. With more than one vertex the line is shortened;
// with just one the polyline is replaced by an empty one, so that the tool still has a line to
// draw into.
void C3DView::RemoveLastPolylineVertex() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || ToolMode() != kToolPolyline)
        return;
    CPolyline* line = PickedPolyline(*doc, false);
    if (!line)
        return;
    const int n = line->GetCount();
    if (n == 0)
        return;
    DrawPolylineRubberBand();
    int left = 0;
    if (n > 1) {
        doc->m_drawnPolyline = doc->m_currentItemIndex;
        doc->ApplyUndoEntry(0);
        line->RemoveVertex(n - 1);
        // n is the count before the removal: with 4 vertices, index 3 goes, the current vertex
        // becomes 2 and the window is told 3.
        doc->m_currentVertexIndex = n - 2;
        const CVertex& last = line->vertices.back();
        // The rubber band's end jumps back to the new last vertex, which has to be turned and
        // scaled to window coordinates first.
        double x, y, z;
        ViewRotation().Transform(last.x, last.y, last.z, x, y, z);
        m_rubberCursor = ModelToView(x, y);
        left = n - 1;
    } else {
        // The last vertex goes with its polyline, and a new one is started.
        doc->m_polylines.erase(doc->m_polylines.begin() + doc->m_currentItemIndex);
        // The pick is cleared first and written again below; the other way round, clearing could
        // wipe the new pick.
        doc->ClearSelection();
        CPolyline fresh;
        fresh.layer = doc->m_currentLayer;
        doc->m_polylines.push_back(std::move(fresh));
        doc->m_currentItemKind = kPickPolylineSide;
        // The new polyline goes to the end, so its index can differ from the erased one: with 5
        // polylines and number 2 erased, the new one gets index 4.
        doc->m_currentItemIndex = int(doc->m_polylines.size()) - 1;
        doc->m_currentVertexIndex = -1;
        doc->m_drawnPolyline = doc->m_currentItemIndex;
        doc->ClearVertexHistory();
    }
    ShowPolylineWindow(GetHost(), nullptr, left);
    m_bRebuildData = 1;
    doc->SetModifiedFlag(true);
    Invalidate(true);
}

// ---- dividing

bool C3DView::FindPolylineVertex(platform::Point p, int mode, int polyline, int& vertex,
                                 CXYZ& point) {
    // Mode 3 tests sides as well as vertices, other modes vertices only. On success `vertex` and
    // `point` describe the hit nearest in the window, with `point` in model coordinates; on
    // failure both keep the caller's values.
    CMensuraDoc* doc = GetDocument();
    if (!doc || polyline < 0 || size_t(polyline) >= doc->m_polylines.size())
        return false;
    const CPolyline& source = doc->m_polylines[size_t(polyline)];
    if (!doc->IsLayerShown(source.layer, source.station))
        return false;
    const CRot r = ViewRotation();
    // Distances are measured on a turned copy because the click is in the view plane; `source`
    // stays unturned and supplies the exact model coordinates of a vertex hit.
    CPolyline turned(source);
    for (CVertex& v : turned.vertices) {
        double x, y, z;
        r.Transform(v.x, v.y, v.z, x, y, z);
        v.Set(x, y, z);
    }
    const int n = turned.GetCount();
    const CXYZ c = ViewToModel(p.x, p.y);
    const double r2 = kMapPickRadius * kMapPickRadius;
    double best = DBL_MAX;
    bool found = false;
    for (int f = 0; f < n; ++f) {
        const CVertex& a = turned.vertices[size_t(f)];
        const double d2 = SquaredWindowDistance(*this, a.x, a.y, p);
        // The comparison is strict, so of two hits at equal distance the earlier one stays.
        if (d2 <= r2 && d2 < best) {
            best = d2;
            found = true;
            vertex = f;
            point = source.vertices[size_t(f)];
        }
        // Side f runs from vertex f to the next. The last vertex starts a side only in a closed
        // polyline, where (f + 1) % n wraps to 0: with n = 4, side 3 joins vertices 3 and 0.
        if (mode != 3 || n < 2 || (f == n - 1 && !turned.IsClosed()))
            continue;
        const CVertex& b = turned.vertices[size_t((f + 1) % n)];
        CXYZ0 foot;
        double d = 0.0;
        // Depth is set to 0 at both ends and at the click, so the foot and the distance are those
        // seen in the view, however steep the side is.
        if (!ProjectPointOnLine3D(CXYZ0(a.x, a.y, 0), CXYZ0(b.x, b.y, 0), CXYZ0(c.x, c.y, 0), foot,
                                  d))
            continue;
        // The projection is onto the endless line, so a foot outside the side's own box is
        // dropped.
        if (foot.x < std::min(a.x, b.x) || foot.x > std::max(a.x, b.x) ||
            foot.y < std::min(a.y, b.y) || foot.y > std::max(a.y, b.y))
            continue;
        // d is in model units; the scale turns it into window units, to be comparable with the
        // pick radius and the vertex distances.
        const double s2 = (m_dScale * d) * (m_dScale * d);
        if (s2 <= r2 && s2 < best) {
            // The foot has no depth of its own, so it is interpolated along the side: from z = 10
            // at x = 0 to z = 20 at x = 10, a foot at x = 4 gets 14. y takes over when the side is
            // upright in the view, where the x difference would be a zero divisor.
            double z = a.z;
            if (a.x != b.x)
                z = a.z + (foot.x - a.x) * (b.z - a.z) / (b.x - a.x);
            else if (a.y != b.y)
                z = a.z + (foot.y - a.y) * (b.z - a.z) / (b.y - a.y);
            best = s2;
            found = true;
            // The side's first vertex: the new vertex or the split goes after it.
            vertex = f;
            point = CXYZ();
            // The depth is needed here: turning back without it would place the point off the side
            // in the model.
            Transposed(m_viewAngles).Transform(foot.x, foot.y, z, point.x, point.y, point.z);
            point.layer = source.layer;
        }
    }
    return found;
}

// Makes the polyline under the click the current pick, with no vertex chosen. When nothing
// suitable is hit, the earlier pick is left alone.
bool C3DView::PickPolylineBySide(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    int kind = 0, index = -1, sub = -1;
    CXYZ point;
    if (!SnapToObject(p, 3, kind, index, sub, point) || kind != kPickPolylineSide)
        return false;
    doc->m_currentItemKind = kPickPolylineSide;
    doc->m_currentItemIndex = index;
    doc->m_currentVertexIndex = -1;
    return true;
}

// The undo state is saved before the split, and a failed save stops the command. m_divideMode
// chooses between side and vertex. The tool ends after one click, whether or not it hit. The
// splitting itself is done by the free function ::DividePolylineAt, which shares this method's
// name.
void C3DView::DividePolylineAt(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !doc->SaveUndoState(true, kUndoPolylines, ""))
        return;
    if (doc->m_divideMode)
        DividePolylineAtSide(p);
    else
        DividePolylineAtVertex(p);
    doc->EndCurrentTool();
    doc->RefreshAllViews(nullptr, 0, nullptr);
}

namespace {

// The common end of both divisions.
void FinishDivision(C3DView& view, CMensuraDoc& doc) {
    // Both flags are needed: the split changes the polyline list, so the view's data and its
    // bitmap are out of date.
    view.SetToolMode(0);
    view.m_toolPolyline.RemoveAll();
    doc.SetModifiedFlag(true);
    view.m_bRebuildData = 1;
    view.m_bRedrawBitmap = 1;
}

}  // namespace

void C3DView::DividePolylineAtVertex(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    CPolyline* line = doc ? PickedPolyline(*doc, true) : nullptr;
    if (!line) {
        if (doc)
            doc->EndCurrentTool();
        return;
    }
    if (line->GetCount() < 2)
        return;
    // The search is limited to the picked polyline, so a click on a vertex of another one counts
    // as a miss.
    int v = -1;
    CXYZ point;
    if (!FindPolylineVertex(p, 2, doc->m_currentItemIndex, v, point)) {
        platform::ShowMessage(EditText(kIdsSpecifyVertex));
        return;
    }
    ::DividePolylineAt(doc->m_polylines, doc->m_currentItemIndex, v, false);
    FinishDivision(*this, *doc);
}

void C3DView::DividePolylineAtSide(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    CPolyline* line = doc ? PickedPolyline(*doc, true) : nullptr;
    if (!line) {
        if (doc)
            doc->EndCurrentTool();
        return;
    }
    // A single vertex has no side to divide.
    if (line->GetCount() < 2)
        return;
    // Only the index v goes on to the split; `point` is required by the search but not used
    // afterwards.
    int v = -1;
    CXYZ point;
    if (!FindPolylineVertex(p, 3, doc->m_currentItemIndex, v, point)) {
        platform::ShowMessage(EditText(kIdsSpecifySide));
        return;
    }
    ::DividePolylineAt(doc->m_polylines, doc->m_currentItemIndex, v, true);
    FinishDivision(*this, *doc);
}

// ---- moving a vertex

void C3DView::PickVertexForMove(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const auto pickNew = [&] {
        if (PickPolylineBySide(p)) {
            // The index is kept in a local across ClearSelection, and the pick is set again from
            // it afterwards.
            const int index = doc->m_currentItemIndex;
            doc->ClearSelection();
            doc->m_currentItemKind = kPickPolylineSide;
            doc->m_currentItemIndex = index;
            doc->m_polylines[size_t(index)].selected = 1;
            // The view holds its own list of polylines, which may be shorter than the document's
            // until it is rebuilt, hence the size test.
            if (size_t(index) < m_polylines.size())
                m_polylines[size_t(index)].selected = 1;
        } else {
            platform::ShowMessage(EditText(kIdsSpecifyPolyline));
            doc->m_currentItemKind = 0;
            doc->m_currentItemIndex = -1;
            doc->m_currentVertexIndex = -1;
        }
        Invalidate(false);
    };
    CPolyline* line = PickedPolyline(*doc, true);
    if (!line) {
        pickNew();
        return;
    }
    int v = -1;
    CXYZ point;
    if (FindPolylineVertex(p, 2, doc->m_currentItemIndex, v, point)) {
        doc->m_currentVertexIndex = v;
        doc->m_drawnPolyline = doc->m_currentItemIndex;
        doc->ApplyUndoEntry(0);
        // 0 means a vertex is chosen and waits to be placed; DropMovedVertex sets 1 once it has
        // been.
        doc->m_moveVertexState = 0;
        doc->SetModifiedFlag(true);
        Invalidate(false);
        return;
    }
    // The vertex search has already failed with the same radius, so a hit here can only be a side,
    // and v is the side's first vertex.
    if (!FindPolylineVertex(p, 3, doc->m_currentItemIndex, v, point)) {
        // A click away from the line drops its selection in both lists, and the same click is then
        // used to pick anew.
        line->selected = 0;
        if (size_t(doc->m_currentItemIndex) < m_polylines.size())
            m_polylines[size_t(doc->m_currentItemIndex)].selected = 0;
        doc->m_currentItemKind = 0;
        doc->m_currentItemIndex = -1;
        pickNew();
        return;
    }
    if (platform::ShowMessage(EditText(kIdsAddVertexQuestion), {},
                              platform::PromptButtons::OkCancel) != platform::PromptAnswer::Ok)
        return;
    doc->m_drawnPolyline = doc->m_currentItemIndex;
    doc->ApplyUndoEntry(0);
    CVertex added(point.x, point.y, point.z);
    added.layer = line->layer;
    // The new vertex goes between the side's ends. On the closing side v is the last index, so it
    // is appended: with 4 vertices and v = 3 it becomes number 4. Either way it becomes the
    // current vertex, the one to be moved next.
    if (v + 1 < line->GetCount()) {
        line->InsertVertex(v + 1, added);
        doc->m_currentVertexIndex = v + 1;
    } else {
        doc->m_currentVertexIndex = line->AddVertex(added);
    }
    m_bRebuildData = 1;
    doc->m_moveVertexState = 0;
    doc->SetModifiedFlag(true);
    Invalidate(true);
}

void C3DView::DropMovedVertex(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CPolyline* line = PickedPolyline(*doc, true);
    // The pick or the vertex may have gone since it was chosen; the move is then given up and the
    // tool left.
    if (!line || doc->m_currentVertexIndex < 0 || doc->m_currentVertexIndex >= line->GetCount()) {
        SetToolMode(0);
        doc->m_moveVertexState = 0;
        return;
    }
    // Invalidate first: once m_rubber is None there is no record of which shape was on the screen.
    InvalidateRubber();
    m_rubber = Rubber::None;
    m_bRubberHidden = 1;
    CVertex& v = line->vertices[size_t(doc->m_currentVertexIndex)];
    // The vertex keeps its depth in the view and moves only in the view plane. With no rotation,
    // (3, 4, 50) dropped at (7, 8) becomes (7, 8, 50).
    double x, y, z;
    ViewRotation().Transform(v.x, v.y, v.z, x, y, z);
    const CXYZ at = ViewToModel(p.x, p.y);
    double mx, my, mz;
    Transposed(m_viewAngles).Transform(at.x, at.y, z, mx, my, mz);
    v.Set(mx, my, mz);
    m_bRebuildData = 1;
    doc->m_moveVertexState = 1;
    doc->SetModifiedFlag(true);
    m_bRedrawBitmap = 1;
    doc->RefreshAllViews(nullptr, 0, nullptr);
}

// Shows the shape the polyline would take with the vertex at the cursor. It works on a copy, so
// the document stays unchanged until DropMovedVertex.
void C3DView::TrackMovedVertex(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || ToolMode() != kToolMoveVertex)
        return;
    CPolyline* line = PickedPolyline(*doc, true);
    if (!line || doc->m_currentVertexIndex < 0 || doc->m_currentVertexIndex >= line->GetCount() ||
        !doc->IsLayerShown(line->layer, line->station))
        return;
    const CRot r = ViewRotation();
    CPolyline copy(*line);
    for (CVertex& v : copy.vertices) {
        double x, y, z;
        r.Transform(v.x, v.y, v.z, x, y, z);
        v.Set(x, y, z);
    }
    const CXYZ at = ViewToModel(p.x, p.y);
    // The vertex is moved before the smoothing, because m_currentVertexIndex counts the polyline's
    // own vertices. Depth 0 will do, as only x and y go into the rubber path.
    copy.vertices[size_t(doc->m_currentVertexIndex)].Set(at.x, at.y, 0.0);
    const int steps = doc->GetSettings().polylineSmoothingSteps;
    if (copy.smoothKind == CPolyline::kSmoothBSpline)
        copy.SmoothBSpline(steps);
    else if (copy.smoothKind == CPolyline::kSmoothCatmullRom)
        copy.SmoothCatmullRom(steps);
    // Called once for the old path and again below for the new one, so that both areas are
    // repainted.
    InvalidateRubber();
    m_rubberPath.clear();
    for (const CVertex& v : copy.vertices)
        m_rubberPath.push_back(ModelToView(v.x, v.y));
    // The path is a plain run of points, so a closed polyline has to repeat its first point to
    // show the closing side.
    if (copy.IsClosed() && !m_rubberPath.empty())
        m_rubberPath.push_back(m_rubberPath.front());
    m_rubber = Rubber::MovedVertex;
    m_bRubberHidden = 0;
    InvalidateRubber();
}

// ---- the TIN cut

void C3DView::MarkTrianglesCrossingLine(const CPolyline& line) {
    // `line` must be in turned view coordinates, because the triangle corners are turned before
    // the crossing test and the line is not. Only edges are tested, so a line lying wholly inside
    // one triangle does not mark it.
    CMensuraDoc* doc = GetDocument();
    if (!doc || line.GetCount() < 2)
        return;
    const CRot r = ViewRotation();
    for (size_t ti = 0; ti < doc->m_tins.size(); ++ti) {
        if (!doc->m_tins[ti] || !doc->IsLayerShown(doc->m_tins[ti]->layer, 0))
            continue;
        CTin& tin = *doc->m_tins[ti];
        CTin* copy = ti < m_tins.size() ? m_tins[ti].get() : nullptr;
        for (int t = 0; t < tin.triangles.GetSize(); ++t) {
            CTriInfo& tri = tin.triangles[t];
            // Earlier marks are cleared, so after this the marks in a TIN that is shown come from
            // this line alone.
            tri.mark = 0;
            CXYZ0 corner[3];
            bool valid = true;
            for (int k = 0; k < 3; ++k) {
                const int c = tri.corner[k];
                // A triangle with a corner index outside the point list is not tested and stays
                // unmarked.
                if (c < 0 || c >= tin.points.GetSize()) {
                    valid = false;
                    break;
                }
                const CXYZTin& q = tin.points[c];
                r.Transform(q.x, q.y, q.z, corner[k].x, corner[k].y, corner[k].z);
            }
            // One crossing is enough, so both loops stop at the first hit. (k + 1) % 3 gives the
            // edges 0-1, 1-2 and 2-0.
            for (int k = 0; valid && k < 3 && tri.mark == 0; ++k)
                for (int j = 0; j + 1 < line.GetCount(); ++j) {
                    const CVertex& a = line.vertices[size_t(j)];
                    const CVertex& b = line.vertices[size_t(j + 1)];
                    CXYZ0 out;
                    if (IntersectSegments2D(corner[k], corner[(k + 1) % 3], CXYZ0(a.x, a.y, 0),
                                            CXYZ0(b.x, b.y, 0), false, false, kCutMargin, out)) {
                        tri.mark = 1;
                        break;
                    }
                }
            // The mark goes to the view's copy even when it is 0, so old marks disappear there
            // too.
            if (copy && t < copy->triangles.GetSize())
                copy->triangles[t].mark = tri.mark;
        }
    }
}

// Marks the triangles the drawn line crosses, asks, and deletes them on OK. With fewer than two
// points there is no line, and the tool just ends.
void C3DView::EndTinCut() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    m_bLineDrag = 0;
    InvalidateRubber();
    m_rubber = Rubber::None;
    m_bRubberHidden = 1;
    if (m_toolPolyline.GetCount() > 1) {
        m_toolPolyline.SetOpen();
        MarkTrianglesCrossingLine(m_toolPolyline);
        // The rebuild and repaint are requested before the question, so that the marked triangles
        // can be shown while the user decides.
        m_bRebuildData = 1;
        SetToolMode(kToolTriangleDelete);
        Invalidate(true);
        if (platform::ShowMessage(EditText(kIdsCutQuestion), {},
                                  platform::PromptButtons::OkCancel) == platform::PromptAnswer::Ok)
            doc->DeleteSelected();
        m_toolPolyline.RemoveAll();
    }
    doc->EndCurrentTool();
    doc->RefreshAllViews(nullptr, 0, nullptr);
}

// ---- the point-giving tools

void C3DView::PlotGcpPointAt(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CXYZ q;
    // On a miss the marked point stays as it was, and the plot window, if visible, gets its name
    // text selected.
    if (!PickToolPoint(p, q)) {
        if (CPlotGcpDlg* dlg = ModelHost().GetPlotGcpDlg(); dlg && dlg->IsWindowVisible())
            dlg->SelectNameText();
        return;
    }
    doc->m_markedPoint = q;
    // Set after the assignment, which would otherwise overwrite it; DrawMarkedPoint draws nothing
    // while it is 0.
    doc->m_markedPoint.shown = 1;
    doc->m_pickedPoint = q;
    doc->m_pickCount = 1;
    Invalidate(false);
    doc->PlotGcpAt(q, this);
}

void C3DView::PlaceElevationTextAt(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CXYZ q;
    if (!PickToolPoint(p, q))
        return;
    doc->m_markedPoint = q;
    doc->m_markedPoint.shown = 1;
    Invalidate(false);
    // Only the window receives rounded coordinates; the marked point keeps the full ones.
    CXYZ rounded = q;
    rounded.Set(RoundTo(q.x, 4), RoundTo(q.y, 4), RoundTo(q.z, 4));
    GetHost().ElevationPoint(*this, rounded);
}

// Clicks work in pairs, told apart by m_bLineDrag: the first starts the rubber line and the second
// ends it. The host receives each picked point in model coordinates.
void C3DView::MeasureDistancePointAt(platform::Point p) {
    CXYZ q;
    if (!PickToolPoint(p, q))
        return;
    GetHost().DistancePoint(q);
    CXYZ s;
    ViewRotation().RotateVector(q, s);
    if (!m_bLineDrag) {
        // Both ends start at the first point, so the line has no length until the cursor moves.
        // The rubber points are in turned coordinates.
        m_rubberPoints[0] = m_rubberPoints[1] = s;
        m_bLineDrag = 1;
        m_rubber = Rubber::Line;
        m_bRubberHidden = 1;
    } else {
        // The line is drawn with its old end before the second point replaces it.
        DrawRubberLine();
        m_rubberPoints[1] = s;
        m_rubber = Rubber::None;
        m_bLineDrag = 0;
        Invalidate(false);
    }
}

void C3DView::SectionPointAt(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CXYZ q;
    // With a snap kind set, a miss ends the click. Without one, a surface point is tried first.
    if (SnapKind() != 0) {
        if (!PickToolPoint(p, q))
            return;
    } else {
        int tin = -1, triangle = -1;
        if (!PickSurfacePoint(p, q, tin, triangle)) {
            // Off the surface the click still counts: it is placed at the lowest depth of the
            // view's extent and turned back into the model.
            const CXYZ v = ViewToModel(p.x, p.y);
            q = CXYZ();
            Transposed(m_viewAngles).Transform(v.x, v.y, m_extMin.z, q.x, q.y, q.z);
        }
    }
    // Read before m_bLineDrag is changed below, since the host and the rubber mode also depend on
    // it.
    const bool second = m_bLineDrag != 0;
    if (!second) {
        m_sectionPoints[0] = m_sectionPoints[1] = q;
        m_bLineDrag = 1;
    } else {
        m_sectionPoints[1] = q;
        m_bLineDrag = 0;
    }
    // The host gets rounded copies. After the first click both are the same point, and `second`
    // tells it whether the section is complete.
    CXYZ a = m_sectionPoints[0], b = m_sectionPoints[1];
    for (CXYZ* c : {&a, &b})
        c->Set(RoundTo(c->x, 6), RoundTo(c->y, 6), RoundTo(c->z, 6));
    GetHost().SectionPoints(a, b, second);
    ViewRotation().RotateVector(m_sectionPoints[0], m_rubberPoints[0]);
    ViewRotation().RotateVector(m_sectionPoints[1], m_rubberPoints[1]);
    m_rubber = second ? Rubber::None : Rubber::Line;
    m_bRubberHidden = 1;
    Invalidate(false);
}

// Returns the index of the point nearest in the window, or -1. The view's points are used as
// already turned. For named control points the radius applies; otherwise there is no limit, so any
// click finds a point as long as the list is not empty.
int C3DView::NearestPoint(platform::Point p, bool namedControlOnly) const {
    const CMensuraDoc* doc = GetDocument();
    if (!doc)
        return -1;
    double best = DBL_MAX;
    int found = -1;
    const double limit = kMapControlPointRadius * kMapControlPointRadius;
    for (size_t i = 0; i < m_points.size(); ++i) {
        const CXYZ& pt = m_points[i];
        if (namedControlOnly && (pt.name.empty() || pt.layer != doc->m_controlPointLayer))
            continue;
        const double d2 = SquaredWindowDistance(*this, pt.x, pt.y, p);
        if ((!namedControlOnly || d2 <= limit) && d2 < best) {
            best = d2;
            found = int(i);
        }
    }
    return found;
}

int C3DView::FindControlPointNear(platform::Point p) const {
    return NearestPoint(p, true);
}

void C3DView::PickControlPointName(platform::Point p) {
    const int i = FindControlPointNear(p);
    if (i >= 0)
        GetHost().MeasurePointName(m_points[size_t(i)].name, m_points[size_t(i)]);
}

// Makes one point the only selected one, in the document's and the view's list together. The index
// must be valid in both, since the flags are written in pairs.
void C3DView::SelectSinglePoint(int index) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || index < 0 || size_t(index) >= doc->m_points.size() ||
        size_t(index) >= m_points.size())
        return;
    for (size_t i = 0; i < doc->m_points.size() && i < m_points.size(); ++i)
        if (doc->m_points[i].selected) {
            doc->m_points[i].selected = m_points[i].selected = 0;
            // Only markers whose state changes are redrawn, instead of the whole view.
            DrawPointMarker(int(i));
        }
    doc->m_points[size_t(index)].selected = m_points[size_t(index)].selected = 1;
    DrawPointMarker(index);
}

void C3DView::SelectListPointAt(platform::Point p) {
    // The index comes from the view's list but also serves as the document index and the row in
    // the list window, so the three must keep the same order.
    const int i = NearestPoint(p, false);
    if (i < 0)
        return;
    SelectSinglePoint(i);
    if (CPointListDlg* list = ModelHost().GetPointListDlg()) {
        list->SelectPointRow(i);
        list->FocusList();
    }
}

void C3DView::ShowNearestControlPoint(platform::Point p) {
    const int i = NearestPoint(p, false);
    if (i >= 0)
        GetHost().StereoControlPoint(i);
}

// ---- marks drawn for the tools

void C3DView::DrawMarkedPoint(platform::DC& dc) {
    const CMensuraDoc* doc = GetDocument();
    if (!doc || !doc->m_markedPoint.shown)
        return;
    CXYZ t;
    ViewRotation().RotateVector(doc->m_markedPoint, t);
    const platform::Point q = ModelToView(t.x, t.y);
    DrawCrossMarker(dc, q.x, q.y, platform::Rgb(255, 0, 0), 20);
}

void C3DView::DrawMeasureLine(platform::DC& dc) {
    // These points are already turned, so only scale and origin are applied.
    const platform::Point a = ModelToView(m_rubberPoints[0].x, m_rubberPoints[0].y);
    const platform::Point b = ModelToView(m_rubberPoints[1].x, m_rubberPoints[1].y);
    const platform::Pen old =
        dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, platform::Rgb(255, 0, 0)));
    dc.MoveTo(a.x, a.y);
    dc.LineTo(b.x, b.y);
    dc.SelectObject(old);
}
