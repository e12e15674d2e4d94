// The map view's mouse and key dispatch on the main frame's tools, the status prompts and
// the cursor readout, picking, snapping, hit testing and selection, the zoom tools and the
// rubber figures.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/geometry/line_helpers.h"
#include "dialogs/app_link.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "platform/ui/input.h"
#include "views/gdi3d/map_view.h"
#include "views/geometry/map_tools.h"

namespace {

// ShowToolPrompt writes these prompts to the frame's status pane. "Cannot snap." is the exception:
// PickToolPoint puts it in a message box.
constexpr platform::StringEntry kToolTexts[] = {
    {C3DView::kIdsCannotSnap, "Cannot snap."},
    {C3DView::kIdsPromptZoom, "Please specify position to enlarge."},
    {C3DView::kIdsPromptZoomArea, "Please specify square area to enlarge."},
    {C3DView::kIdsPromptSelect, "Please select data with mouse."},
    {C3DView::kIdsPromptSelectArea, "Please specify square area with mouse."},
    {C3DView::kIdsPromptDivideVertex, "Please select a vertex to divide polyline."},
    {C3DView::kIdsPromptDivideSide, "Please select a side to divide polyline."},
    {C3DView::kIdsPromptMoveVertex, "Please select a vertex to move."},
    {C3DView::kIdsPromptNewPosition, "Please plot new position."},
};

std::string ToolText(unsigned id) {
    return platform::LoadString(id, kToolTexts);
}

// The readout of the 3D point under the cursor; not a string-table text.
constexpr const char* kCursorReadout = "     XYZ( %.4lf , %.4lf , %.4lf )";
// Takes the place of the numbers when PickSurfacePoint finds no surface under the cursor.
constexpr const char* kCursorReadoutNone = "     XYZ( ***, ***, *** )";

// The polyline command "Open" that finishes the polyline being drawn.
constexpr unsigned kIdPolylineOpen = 32967;
// The hit-test code of the client area.
constexpr unsigned kHitClient = 1;

// The transpose of a rotation is its inverse, so this matrix takes view coordinates back to model
// coordinates. It is the counterpart of ViewRotation(), which goes from model to view.
CRot TransposedRotation(const std::array<double, 3>& angles) {
    CRot r;
    r.FromAnglesDegTransposed(CWPK(angles[0], angles[1], angles[2]));
    return r;
}

// Null while there is no application object, so callers test the result before use.
platform::MdiFrame* MainFrame() {
    auto* app = platform::Application::Get();
    return app ? app->main_window() : nullptr;
}

// The frame when the view is the active view of its active child frame.
platform::MdiFrame* ActiveFrameOf(const platform::View* view) {
    platform::MdiFrame* frame = MainFrame();
    platform::MdiChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
    // Views other than the active one get null here, which keeps them from overwriting the status
    // text of the view in use.
    if (!child || child != view->GetParentFrame() || child->GetActiveView() != view)
        return nullptr;
    return frame;
}

// The best candidate so far within the pick radius; the first met wins a tie.
struct Nearest {
    // Radius and distances are all squared, so no square root is needed to compare them.
    double radius2;
    double best = DBL_MAX;
    bool found = false;
    // Callers write their outputs only when this returns true, so the outputs always belong to the
    // nearest candidate so far. With radius2 = 100, distances 64, 49, 49 and 121 arriving in that
    // order are taken, taken, refused as a tie and refused as too far.
    bool Take(double d2) {
        if (d2 <= radius2 && d2 < best) {
            best = d2;
            found = true;
            return true;
        }
        return false;
    }
};

}  // namespace

// ---- the tools' state

int C3DView::ToolMode() const {
    return GetHost().ToolMode();
}

// The host is given this view, so its answer may depend on which view asks. The handlers below ask
// for the zoom tool before they look at the tool mode.
int C3DView::ZoomTool() const {
    return GetHost().ZoomTool(*this);
}

// The view keeps no copy of the mode. The handlers read it again through ToolMode() at each event,
// so a change takes effect with the next one.
void C3DView::SetToolMode(int mode) {
    ModelHost().SetToolMode(mode);
}

void C3DView::SetZoomTool(int tool) {
    GetHost().SetZoomTool(tool);
    // The view also remembers the tool it set itself, beside the value handed to the host.
    m_nOwnZoomTool = tool;
}

int C3DView::SnapKind() const {
    return GetHost().SnapKind();
}

int C3DView::SelectFilter() const {
    return GetHost().SelectFilter(*this);
}

// ---- coordinates of the picking

namespace {

// The logical position of a view-plane point without rounding, so that the pick radius
// is measured exactly.
struct LogicalPoint {
    double x, y;
};

// The position is scaled first and the origin is subtracted after. With scale 2 and origin 100, x
// = 150.25 gives 200.5, where a whole-number point would lose the half unit.
LogicalPoint Exact(const C3DView& view, double x, double y) {
    return {x * view.m_dScale - view.m_nOriginX, y * view.m_dScale - view.m_nOriginY};
}

// x and y are in the view plane, p is in logical units, and the result is in squared logical units
// as Nearest expects.
double Distance2(const C3DView& view, double x, double y, platform::Point p) {
    const LogicalPoint q = Exact(view, x, y);
    const double dx = q.x - p.x, dy = q.y - p.y;
    return dx * dx + dy * dy;
}

// The side i of a view polyline measured against the view-plane point c as snapping does:
// the foot within the side's box, its height along the side, and the squared logical
// distance. False when the side is degenerate or the foot lies outside it.
bool MeasureSide(const C3DView& view, const CPolyline& line, int i, const CXYZ& c, CXYZ0& foot,
                 double& d2) {
    const int n = line.GetCount();
    const CVertex& a = line.vertices[size_t(i)];
    // The modulo joins the last vertex to the first for the closing side. For an open line
    // SideCount stops one side earlier, so the wrap is not reached.
    const CVertex& b = line.vertices[size_t((i + 1) % n)];
    CXYZ0 f;
    double d = 0.0;
    // All heights are passed as 0 so that the foot is the nearest point as seen on the screen. The
    // height of the side is worked out separately below.
    if (!ProjectPointOnLine3D(CXYZ0(a.x, a.y, 0), CXYZ0(b.x, b.y, 0), CXYZ0(c.x, c.y, 0), f, d))
        return false;
    // The projection treats the side as an endless line. The box test refuses a foot beyond either
    // end, where the vertices are the candidates instead.
    if (f.x < std::min(a.x, b.x) || f.x > std::max(a.x, b.x) || f.y < std::min(a.y, b.y) ||
        f.y > std::max(a.y, b.y))
        return false;
    // The height is interpolated along x, or along y when the side is vertical in the view. From
    // (0,0,10) to (4,0,20) with the foot at x = 1, z is 10 + 1 * 10 / 4 = 12.5.
    double z = a.z;
    if (a.x != b.x)
        z = a.z + (f.x - a.x) * (b.z - a.z) / (b.x - a.x);
    else if (a.y != b.y)
        z = a.z + (f.y - a.y) * (b.z - a.z) / (b.y - a.y);
    foot = CXYZ0(f.x, f.y, z);
    // d is in view-plane units, and the scale turns it into logical units so that it can compete
    // with the results of Distance2. With d = 3 and scale 2 this is 36.
    d2 = (view.m_dScale * d) * (view.m_dScale * d);
    return true;
}

// Four vertices give 4 sides when closed and 3 when open. A single vertex or an empty line gives
// 0, so loops over the sides do not run.
int SideCount(const CPolyline& line) {
    const int n = line.GetCount();
    if (n < 2)
        return 0;
    return line.IsClosed() ? n : n - 1;
}

}  // namespace

// Kind 1 snaps to points, 2 to polyline vertices, 3 to vertices and sides, and 4 to TIN vertices.
// Distances are measured on the view's rotated copies, while the point returned is in model
// coordinates. When nothing lies within the pick radius the result is false and the output
// arguments keep the caller's values.
bool C3DView::SnapToObject(platform::Point p, int kind, int& pickKind, int& index, int& sub,
                           CXYZ& point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    // The loops below pair document and view items by index, so a pending rebuild has to come
    // first.
    if (m_bRebuildData)
        RebuildViewData();
    const CRot back = TransposedRotation(m_viewAngles);
    // One Nearest serves the vertex pass and the side pass of kind 3. With the cursor 3 units off
    // a side and 4 units along it from the end, the vertex scores 25 and the side 9, so the side
    // wins. The vertex wins where the foot falls outside the sides, or on an exact tie because it
    // is tested first.
    Nearest best{kMapPickRadius * kMapPickRadius};
    if (kind == 1 && doc->m_showPoints)
        for (size_t i = 0; i < doc->m_points.size() && i < m_points.size(); ++i) {
            const CXYZ& dp = doc->m_points[i];
            if (doc->IsLayerShown(dp.layer, dp.station) &&
                best.Take(Distance2(*this, m_points[i].x, m_points[i].y, p))) {
                pickKind = kPickPoint;
                index = int(i);
                sub = -1;
                // The document's own point is returned instead of the view's copy rotated back, so
                // a snapped point keeps its exact coordinates and attributes.
                point = dp;
            }
        }
    const size_t lines = std::min(doc->m_polylines.size(), m_polylines.size());
    if ((kind == 2 || kind == 3) && doc->m_showPolylines)
        for (size_t li = 0; li < lines; ++li) {
            const CPolyline& source = doc->m_polylines[li];
            if (!doc->IsLayerShown(source.layer, source.station))
                continue;
            // The drawn vertices of a smoothed line do not match the source's by index. Such a
            // pick gets sub = -1 and a position rotated back from the drawn curve.
            const bool smoothed = source.smoothKind != CPolyline::kSmoothNone;
            const CPolyline& line = m_polylines[li];
            for (int vi = 0; vi < line.GetCount(); ++vi) {
                const CVertex& v = line.vertices[size_t(vi)];
                if (!best.Take(Distance2(*this, v.x, v.y, p)))
                    continue;
                pickKind = kPickPolylineVertex;
                index = int(li);
                if (!smoothed && vi < source.GetCount()) {
                    sub = vi;
                    point = source.vertices[size_t(vi)];
                } else {
                    sub = -1;
                    point = CXYZ();
                    back.Transform(v.x, v.y, v.z, point.x, point.y, point.z);
                    point.layer = source.layer;
                }
            }
        }
    if (kind == 3 && doc->m_showPolylines) {
        // Despite its name, ViewToModel only undoes the logical scale and origin. The result still
        // lies in the rotated view plane, which is why it can be compared with m_polylines
        // directly and needs TransposedRotation to become a model point.
        const CXYZ c = ViewToModel(p.x, p.y);
        for (size_t li = 0; li < lines; ++li) {
            const CPolyline& source = doc->m_polylines[li];
            if (!doc->IsLayerShown(source.layer, source.station))
                continue;
            const CPolyline& line = m_polylines[li];
            for (int i = 0; i < SideCount(line); ++i) {
                CXYZ0 foot;
                double d2 = 0.0;
                if (!MeasureSide(*this, line, i, c, foot, d2) || !best.Take(d2))
                    continue;
                pickKind = kPickPolylineSide;
                index = int(li);
                // A side number of a smoothed line would refer to the drawn curve and not to the
                // source's vertices, so it is not passed on.
                sub = source.smoothKind != CPolyline::kSmoothNone ? -1 : i;
                point = CXYZ();
                // The foot carries the interpolated height of the side, so the returned point lies
                // on the side in space and not only on the screen.
                back.Transform(foot.x, foot.y, foot.z, point.x, point.y, point.z);
                point.layer = source.layer;
            }
        }
    }
    if (kind == 4 && (doc->m_showTins || doc->m_tinRendering))
        for (size_t ti = 0; ti < m_tins.size() && ti < doc->m_tins.size(); ++ti) {
            const CTin& tin = *m_tins[ti];
            // An entry of the document's TIN list can be null, so it is tested before it is used.
            if (!doc->m_tins[ti] || !doc->IsLayerShown(tin.layer, 0))
                continue;
            for (int vi = 0; vi < tin.points.GetSize(); ++vi) {
                const CXYZTin& v = tin.points[vi];
                if (!best.Take(Distance2(*this, v.x, v.y, p)))
                    continue;
                pickKind = kPickTinVertex;
                index = int(ti);
                sub = vi;
                // The coordinates come from the document's TIN, which is not rotated, while the
                // distance was measured on the view's copy.
                const CXYZTin& dv = doc->m_tins[ti]->points[vi];
                point = CXYZ();
                point.Set(dv.x, dv.y, dv.z);
                point.layer = tin.layer;
            }
        }
    return best.found;
}

// Finds the model point under the cursor. Without any TIN it is the point of the view plane at
// height 0, with tin and triangle left at -1. With TINs present the cursor must be over one of
// them, otherwise the result is false.
bool C3DView::PickSurfacePoint(platform::Point p, CXYZ& point, int& tin, int& triangle) {
    if (!GetDocument())
        return false;
    if (m_bRebuildData)
        RebuildViewData();
    const CXYZ v = ViewToModel(p.x, p.y);
    const CRot back = TransposedRotation(m_viewAngles);
    tin = -1;
    triangle = -1;
    double z = 0.0;
    if (!m_tins.empty()) {
        // answered says that some TIN covers the position, and comparable that at least one of the
        // heights could be ranked. A NaN height sets the first but not the second, because the
        // comparison with best fails.
        bool answered = false, comparable = false;
        double best = -DBL_MAX;
        for (size_t i = 0; i < m_tins.size(); ++i) {
            if (m_tins[i]->triangles.GetSize() == 0)
                continue;
            double h = 0.0;
            int t = -1;
            if (!m_tins[i]->GetHeightFromListAlt(v.x, v.y, h, t))
                continue;
            answered = true;
            // Heights are along the view direction, so the largest belongs to the surface in
            // front. Of two surfaces at 12 and 15 the one at 15 is picked.
            if (h > best) {
                best = h;
                comparable = true;
                tin = int(i);
                triangle = t;
            }
        }
        if (!answered)
            return false;
        if (comparable) {
            z = best;
        } else {
            // A TIN answered without a usable height, so the height is borrowed from the closest
            // border point of the TINs. No triangle belongs to it, hence the -1 below.
            double nearest = DBL_MAX;
            for (size_t i = 0; i < m_tins.size(); ++i) {
                double px, py, pz, d;
                if (m_tins[i]->NearestBorderPoint(v.x, v.y, px, py, pz, d) && d < nearest) {
                    nearest = d;
                    z = pz;
                    tin = int(i);
                }
            }
            triangle = -1;
        }
    }
    point = CXYZ();
    // Only the height was missing to undo the rotation: x and y come from the cursor, z from the
    // surface.
    back.Transform(v.x, v.y, z, point.x, point.y, point.z);
    return true;
}

// Snap kind 0 takes the free position on the surface, and the other kinds need an object within
// the pick radius. On false the caller has no point and must drop the click.
bool C3DView::PickToolPoint(platform::Point p, CXYZ& point) {
    const int kind = SnapKind();
    if (kind == 0) {
        int tin = -1, triangle = -1;
        return PickSurfacePoint(p, point, tin, triangle);
    }
    int pickKind = 0, index = -1, sub = -1;
    if (SnapToObject(p, kind, pickKind, index, sub, point))
        return true;
    // A failed snap is reported first, and then the document's snap setting is called. A miss on
    // the surface with snap kind 0 stays silent.
    platform::ShowMessage(ToolText(kIdsCannotSnap));
    if (CMensuraDoc* doc = GetDocument())
        doc->OnSnapSetting();
    return false;
}

// ---- hit testing and selection

void C3DView::HitTest(platform::Point p, int filter, int& kind, int& index, int& sub) {
    // The outputs are reset before the first return, so kind 0 with both indices at -1 means
    // nothing was hit. Filter 1 takes points, 2 polylines by their sides, 3 polyline vertices, 4
    // whole TINs, 5 TIN vertices, 6 triangles and 7 elevation texts. Filter 0 combines points,
    // polylines, elevation texts and whole TINs.
    kind = 0;
    index = -1;
    sub = -1;
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (m_bRebuildData)
        RebuildViewData();
    // The passes share this candidate, so under filter 0 a text nearer than a point replaces it.
    // On equal distance the earlier pass wins: points, then polyline sides, then texts.
    Nearest best{kMapPickRadius * kMapPickRadius};
    if ((filter == 0 || filter == 1) && doc->m_showPoints)
        for (size_t i = 0; i < doc->m_points.size() && i < m_points.size(); ++i)
            if (doc->IsLayerShown(doc->m_points[i].layer, doc->m_points[i].station) &&
                best.Take(Distance2(*this, m_points[i].x, m_points[i].y, p))) {
                kind = kPickPoint;
                index = int(i);
                sub = -1;
            }
    const size_t lines = std::min(doc->m_polylines.size(), m_polylines.size());
    if ((filter == 0 || filter == 2) && doc->m_showPolylines) {
        const CXYZ c = ViewToModel(p.x, p.y);
        for (size_t li = 0; li < lines; ++li) {
            const CPolyline& source = doc->m_polylines[li];
            if (!doc->IsLayerShown(source.layer, source.station))
                continue;
            for (int i = 0; i < SideCount(m_polylines[li]); ++i) {
                CXYZ0 foot;
                double d2 = 0.0;
                if (MeasureSide(*this, m_polylines[li], i, c, foot, d2) && best.Take(d2)) {
                    kind = kPickPolylineSide;
                    index = int(li);
                    // This is the side of the drawn line, which for a smoothed polyline differs
                    // from the source's sides. ToggleSelection does not use it, since a side pick
                    // selects the whole polyline.
                    sub = i;
                }
            }
        }
    }
    if (filter == 3 && doc->m_showPolylines) {
        // The source's vertices are rotated here instead of reading the view's copies, so sub is a
        // valid index into the document's polyline even when the drawn line is smoothed.
        const CRot r = ViewRotation();
        for (size_t li = 0; li < lines; ++li) {
            const CPolyline& source = doc->m_polylines[li];
            if (!doc->IsLayerShown(source.layer, source.station))
                continue;
            for (int vi = 0; vi < source.GetCount(); ++vi) {
                const CVertex& v = source.vertices[size_t(vi)];
                double x, y, z;
                r.Transform(v.x, v.y, v.z, x, y, z);
                if (best.Take(Distance2(*this, x, y, p))) {
                    kind = kPickPolylineVertex;
                    index = int(li);
                    sub = vi;
                }
            }
        }
    }
    // A TIN counts as shown when either its mesh or its rendering is on.
    const bool tinsShown = doc->m_showTins || doc->m_tinRendering;
    if (filter == 5 && tinsShown)
        for (size_t ti = 0; ti < m_tins.size(); ++ti) {
            const CTin& tin = *m_tins[ti];
            if (!doc->IsLayerShown(tin.layer, 0))
                continue;
            for (int vi = 0; vi < tin.points.GetSize(); ++vi)
                if (best.Take(Distance2(*this, tin.points[vi].x, tin.points[vi].y, p))) {
                    kind = kPickTinVertex;
                    index = int(ti);
                    sub = vi;
                }
        }
    if ((filter == 0 || filter == 7) && doc->m_showElevationTexts)
        for (size_t i = 0; i < m_elevationTexts.size(); ++i)
            if (best.Take(Distance2(*this, m_elevationTexts[i].x, m_elevationTexts[i].y, p))) {
                kind = kPickElevationText;
                index = int(i);
                sub = -1;
            }
    // Surfaces are tried only after everything that needs the pick radius has missed. They cover
    // whole areas, so they would otherwise compete with each point or line drawn on top of them.
    if (kind != 0 || !tinsShown)
        return;
    const CXYZ v = ViewToModel(p.x, p.y);
    if (filter == 6) {
        double top = -DBL_MAX;
        for (size_t ti = 0; ti < m_tins.size(); ++ti) {
            const CTin& tin = *m_tins[ti];
            double h = 0.0;
            int t = -1;
            // The frontmost triangle wins, as in PickSurfacePoint. Writing the test as !(h > top)
            // also refuses a NaN height.
            if (tin.triangles.GetSize() == 0 || !doc->IsLayerShown(tin.layer, 0) ||
                !tin.GetHeightFromListAlt(v.x, v.y, h, t) || !(h > top))
                continue;
            top = h;
            kind = kPickTriangle;
            index = int(ti);
            sub = t;
        }
        if (kind != 0)
            return;
    }
    if (filter == 0 || filter == 4) {
        // Where TINs overlap, the one with the smallest plan area is taken, so a small TIN inside
        // a large one stays reachable. With areas 2000 and 500 under the cursor the second is
        // picked.
        double smallest = DBL_MAX;
        for (size_t ti = 0; ti < m_tins.size(); ++ti) {
            const CTin& tin = *m_tins[ti];
            if (!doc->IsLayerShown(tin.layer, 0) || !tin.IsInsideAnyTriangle(v.x, v.y))
                continue;
            const double area = tin.GetPlanArea();
            if (area < smallest) {
                smallest = area;
                kind = kPickTin;
                index = int(ti);
                sub = -1;
            }
        }
    }
}

namespace {

// Any nonzero flag counts as set and becomes 0, and zero becomes 1.
int Flip(int v) {
    return v ? 0 : 1;
}

}  // namespace

// Flips the document's flag and copies the result to the view's item, so the two agree even if
// they differed before. Points, elevation texts and polyline vertices repaint a small square,
// while polylines and TIN parts repaint the whole view. An index outside either list is ignored.
void C3DView::ToggleSelection(int kind, int index, int sub) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || index < 0)
        return;
    const size_t i = size_t(index);
    switch (kind) {
        case kPickPoint:
            if (i < doc->m_points.size() && i < m_points.size()) {
                m_points[i].selected = doc->m_points[i].selected = Flip(doc->m_points[i].selected);
                DrawSelectionMarker(ModelToView(m_points[i].x, m_points[i].y),
                                    m_points[i].selected != 0);
            }
            return;
        case kPickElevationText:
            if (i < doc->m_elevationTexts.size() && i < m_elevationTexts.size()) {
                CXYZ& t = doc->m_elevationTexts[i];
                m_elevationTexts[i].selected = t.selected = Flip(t.selected);
                DrawSelectionMarker(ModelToView(m_elevationTexts[i].x, m_elevationTexts[i].y),
                                    t.selected != 0);
            }
            return;
        case kPickPolylineSide:
            if (i < doc->m_polylines.size() && i < m_polylines.size()) {
                // The pick was made on a side, but the flag belongs to the polyline as a whole.
                m_polylines[i].selected = doc->m_polylines[i].selected =
                    Flip(doc->m_polylines[i].selected);
                Invalidate(false);
            }
            return;
        case kPickPolylineVertex:
            if (i < doc->m_polylines.size() && sub >= 0 && sub < doc->m_polylines[i].GetCount()) {
                CVertex& v = doc->m_polylines[i].vertices[size_t(sub)];
                v.selected = Flip(v.selected);
                // The drawn line may have fewer vertices than the source, so its copy is marked
                // only where the index exists.
                if (i < m_polylines.size() && sub < m_polylines[i].GetCount())
                    m_polylines[i].vertices[size_t(sub)].selected = v.selected;
                double x, y, z;
                // The marker is placed from the document's vertex, in line with the filter 3 pass
                // of HitTest.
                ViewRotation().Transform(v.x, v.y, v.z, x, y, z);
                DrawSelectionMarker(ModelToView(x, y), v.selected != 0);
            }
            return;
        case kPickTin:
        case kPickTinVertex:
        case kPickTriangle: {
            if (i >= doc->m_tins.size() || i >= m_tins.size() || !doc->m_tins[i])
                return;
            CTin& dt = *doc->m_tins[i];
            CTin& vt = *m_tins[i];
            if (kind == kPickTin) {
                vt.selected = dt.selected = Flip(dt.selected);
            } else if (kind == kPickTinVertex) {
                if (sub < 0 || sub >= dt.points.GetSize() || sub >= vt.points.GetSize())
                    return;
                // The point's flag is a single byte, hence the cast from Flip's int.
                dt.points[sub].selected = std::int8_t(Flip(dt.points[sub].selected));
                vt.points[sub].selected = dt.points[sub].selected;
            } else {
                if (sub < 0 || sub >= dt.triangles.GetSize() || sub >= vt.triangles.GetSize())
                    return;
                // Only a positive mark counts as selected, so a negative one becomes 1 just as 0
                // does.
                dt.triangles[sub].mark = dt.triangles[sub].mark > 0 ? 0 : 1;
                vt.triangles[sub].mark = dt.triangles[sub].mark;
            }
            Invalidate(false);
            return;
        }
        default:
            return;
    }
}

// Takes the centre in logical units and only marks its surroundings for repainting. The flags must
// already be changed when the next paint comes.
void C3DView::DrawSelectionMarker(platform::Point logical, bool /*selected*/) {
    // Selection marks are drawn over the copy of the back buffer at every paint, so both
    // showing and clearing one repaint its square only.
    platform::Point a = LogicalToClient(logical.x - 10, logical.y + 10);
    platform::Point b = LogicalToClient(logical.x + 10, logical.y - 10);
    // Logical and client axes may run in opposite directions, so the converted corners are sorted
    // first. Corners (100,70) and (120,50) give 98, 48, 123, 73. The margin is one larger at the
    // right and bottom because those edges are not part of a rectangle.
    const platform::Rect r{std::min(a.x, b.x) - 2, std::min(a.y, b.y) - 2, std::max(a.x, b.x) + 3,
                           std::max(a.y, b.y) + 3};
    InvalidateRect(&r, false);
}

void C3DView::DrawPointMarker(int index) {
    // An index outside the view's points, such as -1 for no point, is ignored.
    if (index >= 0 && size_t(index) < m_points.size())
        DrawSelectionMarker(ModelToView(m_points[size_t(index)].x, m_points[size_t(index)].y),
                            m_points[size_t(index)].selected != 0);
}

void C3DView::SelectAt(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    int kind = 0, index = -1, sub = -1;
    HitTest(p, SelectFilter(), kind, index, sub);
    // The current item is recorded after a miss too. A click on empty ground thus resets it to
    // kind 0 with -1 indices, but leaves the existing selection flags alone.
    doc->m_currentItemKind = kind;
    doc->m_currentItemIndex = index;
    doc->m_currentVertexIndex = sub;
    if (kind != 0)
        ToggleSelection(kind, index, sub);
}

// The rectangle takes two clicks. The first sets both corners and returns false, and the second
// returns true with the corners sorted, after which the caller may use m_rubberRectFrom and
// m_rubberRectTo.
bool C3DView::TrackRectangleClick(platform::Point p) {
    if (!m_bRectDrag) {
        m_rubberRectFrom = m_rubberRectTo = p;
        m_bRectDrag = 1;
        // An outline from an earlier selection is dropped, since SelectInRectangle builds its
        // polygon in the same member.
        m_toolPolyline.RemoveAll();
        m_toolPolyline.SetOpen();
        m_rubber = Rubber::Rectangle;
        return false;
    }
    // This has to precede the change of corners, because the area to repaint is computed from the
    // rectangle last drawn.
    InvalidateRubber();
    m_rubberRectTo = p;
    // From (300,100) to (50,400) becomes from (50,100) to (300,400). Each axis is swapped on its
    // own, so any dragging direction works.
    if (m_rubberRectTo.x < m_rubberRectFrom.x)
        std::swap(m_rubberRectTo.x, m_rubberRectFrom.x);
    if (m_rubberRectTo.y < m_rubberRectFrom.y)
        std::swap(m_rubberRectTo.y, m_rubberRectFrom.y);
    m_bRectDrag = 0;
    m_rubber = Rubber::None;
    m_bRubberHidden = 1;
    return true;
}

namespace {

// Selection flags have just been changed in bulk, and a visible point list has to pick them up. A
// hidden list is left alone.
void ResyncPointList() {
    if (CPointListDlg* list = ModelHost().GetPointListDlg(); list && list->IsWindowVisible()) {
        list->SyncSelection();
        list->FocusList();
    }
}

}  // namespace

void C3DView::SelectInRectangle() {
    const platform::Point a = m_rubberRectFrom, b = m_rubberRectTo;
    m_toolPolyline.RemoveAll();
    // The corners are visited in turn around the rectangle, so the outline does not cross itself.
    // They are converted to the view plane, where SelectInPolygon compares them with the view's
    // items.
    for (const platform::Point c : {platform::Point{a.x, a.y}, platform::Point{b.x, a.y},
                                    platform::Point{b.x, b.y}, platform::Point{a.x, b.y}}) {
        const CXYZ v = ViewToModel(c.x, c.y);
        m_toolPolyline.AddVertex(CVertex(v.x, v.y, 0.0));
    }
    m_toolPolyline.SetClosed();
    SelectInPolygon(m_toolPolyline, SelectFilter());
    ResyncPointList();
    // The area selection is good for one rectangle, and then the single pick tool is active again.
    SetToolMode(kToolSelect1);
}

void C3DView::AddToolPolylineVertex(platform::Point p) {
    // From here on OnMouseMove routes to TrackRubberLine, until a right click or another tool's
    // click clears the flag.
    m_bLineDrag = 1;
    const CXYZ v = ViewToModel(p.x, p.y);
    // Both ends start at the new vertex, and TrackRubberLine then moves only the second. The line
    // stays hidden until the first mouse move, when it has a length to show.
    m_rubberPoints[0] = m_rubberPoints[1] = v;
    m_toolPolyline.SetOpen();
    m_toolPolyline.AddVertex(CVertex(v.x, v.y, 0.0));
    m_rubber = Rubber::Line;
    m_bRubberHidden = 1;
    Invalidate(false);
}

void C3DView::SelectInToolPolygon() {
    // The last rubber line is erased while its type and visible state are still set, because
    // InvalidateRubber finds nothing afterwards.
    InvalidateRubber();
    m_rubber = Rubber::None;
    m_bRubberHidden = 1;
    m_toolPolyline.SetClosed();
    m_toolPolyline.MakeCounterClockwise();
    SelectInPolygon(m_toolPolyline, SelectFilter());
    ResyncPointList();
    SetToolMode(kToolSelect1);
}

// The polygon is in view-plane coordinates and comes by value, so closing and turning it does not
// touch the caller's line. Flags are only set here and not cleared, so repeated areas add to the
// selection. The filter numbers are those of HitTest.
void C3DView::SelectInPolygon(CPolyline polygon, int filter) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (m_bRebuildData)
        RebuildViewData();
    polygon.SetClosed();
    // The outline can be drawn in either direction, so it is given one orientation before the
    // inside tests.
    polygon.MakeCounterClockwise();
    const auto inside = [&](double x, double y) { return polygon.ContainsPoint(x, y); };
    if (filter == 0 || filter == 1)
        for (size_t i = 0; i < doc->m_points.size() && i < m_points.size(); ++i)
            if (doc->IsLayerShown(doc->m_points[i].layer, doc->m_points[i].station) &&
                inside(m_points[i].x, m_points[i].y))
                m_points[i].selected = doc->m_points[i].selected = 1;
    const size_t lines = std::min(doc->m_polylines.size(), m_polylines.size());
    if (filter == 0 || filter == 2)
        for (size_t li = 0; li < lines; ++li) {
            CPolyline& source = doc->m_polylines[li];
            if (!doc->IsLayerShown(source.layer, source.station))
                continue;
            const auto& vs = m_polylines[li].vertices;
            // One drawn vertex inside is enough to select the whole polyline. A line that merely
            // crosses the area with all its vertices outside is not selected.
            if (std::any_of(vs.begin(), vs.end(),
                            [&](const CVertex& v) { return inside(v.x, v.y); }))
                m_polylines[li].selected = source.selected = 1;
        }
    if (filter == 3) {
        const CRot r = ViewRotation();
        for (size_t li = 0; li < lines; ++li) {
            CPolyline& source = doc->m_polylines[li];
            if (!doc->IsLayerShown(source.layer, source.station))
                continue;
            for (int vi = 0; vi < source.GetCount(); ++vi) {
                CVertex& v = source.vertices[size_t(vi)];
                double x, y, z;
                r.Transform(v.x, v.y, v.z, x, y, z);
                if (inside(x, y)) {
                    v.selected = 1;
                    if (vi < m_polylines[li].GetCount())
                        m_polylines[li].vertices[size_t(vi)].selected = 1;
                    break;
                }
            }
        }
    }
    if (filter == 0 || filter == 4 || filter == 5 || filter == 6)
        for (size_t ti = 0; ti < m_tins.size() && ti < doc->m_tins.size(); ++ti) {
            CTin& vt = *m_tins[ti];
            if (!doc->m_tins[ti] || !doc->IsLayerShown(vt.layer, 0))
                continue;
            CTin& dt = *doc->m_tins[ti];
            // A TIN without triangles starts as false, so it is not selected merely because no
            // corner was found outside.
            bool all = vt.triangles.GetSize() > 0;
            for (int t = 0; t < vt.triangles.GetSize(); ++t) {
                // Counts the triangle's corners inside the area. With two of three inside, the
                // triangle is not marked and the whole TIN no longer qualifies. A corner index
                // outside the point list does not count, so such a triangle cannot reach 3.
                int in = 0;
                for (int k = 0; k < 3; ++k) {
                    const int c = vt.triangles[t].corner[k];
                    if (c < 0 || c >= vt.points.GetSize())
                        continue;
                    if (!inside(vt.points[c].x, vt.points[c].y))
                        continue;
                    ++in;
                    // Points are reached through the triangles, so a point used by several is
                    // simply set again, and one used by none is passed over.
                    if (filter == 5 && c < dt.points.GetSize())
                        vt.points[c].selected = dt.points[c].selected = 1;
                }
                if (in < 3)
                    all = false;
                else if (filter == 6 && t < dt.triangles.GetSize())
                    vt.triangles[t].mark = dt.triangles[t].mark = 1;
            }
            if ((filter == 0 || filter == 4) && all)
                vt.selected = dt.selected = 1;
        }
    if (filter == 0 || filter == 7)
        for (size_t i = 0; i < doc->m_elevationTexts.size() && i < m_elevationTexts.size(); ++i)
            if (inside(m_elevationTexts[i].x, m_elevationTexts[i].y))
                m_elevationTexts[i].selected = doc->m_elevationTexts[i].selected = 1;
    Invalidate(false);
}

// ---- prompts, readout and the context menu

bool C3DView::ShowToolPrompt() {
    // False means that no prompt was written, and OnMouseMove then shows the cursor coordinates in
    // the same pane. That happens for an inactive view and for tools without a prompt, such as
    // panning.
    platform::MdiFrame* frame = ActiveFrameOf(this);
    if (!frame)
        return false;
    unsigned id = 0;
    // An active zoom tool hides the prompt of the tool mode, in the same way as it takes the
    // clicks first.
    switch (ZoomTool()) {
        case kZoomToolZoom:
            id = kIdsPromptZoom;
            break;
        case kZoomToolArea:
            id = kIdsPromptZoomArea;
            break;
        case 0: {
            const CMensuraDoc* doc = GetDocument();
            switch (ToolMode()) {
                case kToolSelect1:
                    id = kIdsPromptSelect;
                    break;
                case kToolSelect2:
                    id = kIdsPromptSelectArea;
                    break;
                case kToolDivide:
                    id = doc && doc->m_divideMode ? kIdsPromptDivideSide : kIdsPromptDivideVertex;
                    break;
                case kToolMoveVertex:
                    // A nonzero state means that a vertex is still to be picked, and zero that it
                    // is being moved. OnLButtonDown and OnMouseMove read the state the same way.
                    id = doc && doc->m_moveVertexState ? kIdsPromptMoveVertex
                                                       : kIdsPromptNewPosition;
                    break;
                default:
                    break;
            }
            break;
        }
        default:
            break;
    }
    if (id == 0)
        return false;
    frame->SetPaneText(0, ToolText(id));
    return true;
}

// A null point gives the asterisks. With the exchange, point (10, 20, 5) reads "XYZ( 20.0000 ,
// 10.0000 , 5.0000 )", so only x and y change places.
std::string C3DView::FormatCursorCoordinates(const CXYZ* point, bool exchangeXY) {
    if (!point)
        return kCursorReadoutNone;
    const double x = exchangeXY ? point->y : point->x;
    const double y = exchangeXY ? point->x : point->y;
    return platform::FillNumbers(kCursorReadout, {x, y, point->z});
}

void C3DView::ShowCursorCoordinates(platform::Point p) {
    platform::MdiFrame* frame = ActiveFrameOf(this);
    if (!frame)
        return;
    CXYZ point;
    int tin = -1, triangle = -1;
    const bool ok = PickSurfacePoint(p, point, tin, triangle);
    // Any coordinate system other than 0 is shown with x and y exchanged.
    frame->SetPaneText(
        0, FormatCursorCoordinates(ok ? &point : nullptr, CurrentCoordinateSystem() != 0));
}

void C3DView::ShowContextMenu(platform::Point client) {
    const platform::MenuItem* popup = platform::GetSubMenu(kMenuContext, 1);
    platform::MdiFrame* frame = MainFrame();
    if (!popup || !frame)
        return;
    // The popup is positioned in screen coordinates, while the click arrives in client
    // coordinates. The frame is passed as the menu's owner, so without one no menu is shown.
    const platform::Point screen = platform::ClientToScreen(this, client);
    platform::TrackPopupMenu(*popup, platform::TPM_LEFTBUTTON, screen, frame);
}

// ---- zoom tools

void C3DView::SetZoomCenter(const CXYZ& viewPoint) {
    // The centre is kept in the view plane and not in logical units, so it still names the same
    // place after the scale has changed.
    m_savedCenter = viewPoint;
    m_bKeepCenter = 1;
}

void C3DView::ZoomInAt(platform::Point p) {
    const double oldScale = m_dScale;
    // The click must be converted before SetZoom, since the conversion depends on the scale in
    // force when it was made.
    SetZoomCenter(ViewToModel(p.x, p.y));
    if (!SetZoom(MapZoomInStep(m_dZoom), false, true)) {
        // When the zoom is refused, the saved centre is released again so that it does not
        // influence a later redraw, and the zoom tool is ended.
        m_bKeepCenter = 0;
        SetZoomTool(0);
        m_bRedrawBitmap = 1;
        Invalidate(true);
        return;
    }
    const platform::Size total = GetTotalSize();
    // Both conditions are needed: the drawing has reached the largest logical size and the scale
    // has practically not moved. A step that reaches the limit but still enlarges goes on to be
    // centred. The tool stays active after the message.
    if ((total.cx >= kMapMaxLogical || total.cy >= kMapMaxLogical) &&
        std::fabs(m_dScale - oldScale) <= 1e-7) {
        m_bKeepCenter = 0;
        platform::ShowMessage(LoadText(kIdsMagnificationTooLarge));
        m_bRedrawBitmap = 1;
        Invalidate(true);
        return;
    }
    CenterOnSavedPoint();
}

void C3DView::ZoomOutAt(platform::Point p) {
    // Works like ZoomInAt, but without the size check, since that limit concerns enlarging.
    SetZoomCenter(ViewToModel(p.x, p.y));
    if (!SetZoom(MapZoomOutStep(m_dZoom), false, true)) {
        m_bKeepCenter = 0;
        SetZoomTool(0);
        m_bRedrawBitmap = 1;
        Invalidate(true);
        return;
    }
    CenterOnSavedPoint();
}

void C3DView::ZoomToRectangle() {
    const CXYZ a = ViewToModel(m_rubberRectFrom.x, m_rubberRectFrom.y);
    const CXYZ b = ViewToModel(m_rubberRectTo.x, m_rubberRectTo.y);
    const double dx = std::fabs(b.x - a.x), dy = std::fabs(b.y - a.y);
    // A rectangle without width or height would divide by zero below, so it sets the zoom to 1.0
    // instead. The area tool stays active in that case.
    if (dx == 0.0 || dy == 0.0) {
        SetZoom(1.0, false, true);
        return;
    }
    platform::Rect client = MakeClientDC()->DPtoLP(GetClientRect());
    // The conversion to logical units can turn the rectangle upside down, and the height used
    // below has to be positive.
    client.Normalize();
    const double oldScale = m_dScale;
    // The smaller ratio lets the whole rectangle fit in both directions. A client area of 8000 by
    // 6000 and a rectangle of 40 by 20 give 200 and 300, so the zoom is 200 / 10000 = 0.02.
    const double zoom = std::min(client.Height() / dy, client.Width() / dx) / 10000.0;
    if (!SetZoom(zoom, false, true)) {
        SetZoomTool(0);
        m_bRedrawBitmap = 1;
        Invalidate(true);
        return;
    }
    const platform::Size total = GetTotalSize();
    if ((total.cx >= kMapMaxLogical || total.cy >= kMapMaxLogical) &&
        std::fabs(m_dScale - oldScale) <= 1e-7) {
        platform::ShowMessage(LoadText(kIdsMagnificationTooLarge));
        m_bRedrawBitmap = 1;
        Invalidate(true);
        return;
    }
    // The window's top-left corner goes to the rectangle's top-left corner (the smaller x
    // and, with y up, the larger y), so the area chosen fills the window.
    const platform::Point corner = ModelToView(std::min(a.x, b.x), std::max(a.y, b.y));
    // An axis on which the whole drawing already fits in the window stays at position 0. The
    // corner was converted after SetZoom, so it is in the new logical units.
    const int x = client.Width() >= total.cx ? 0 : corner.x;
    const int y = client.Height() >= total.cy ? 0 : corner.y;
    ScrollToPosition(platform::Point{x, y});
    // Unlike the click zoom, the area tool ends after one successful use.
    SetZoomTool(0);
    m_bRedrawBitmap = 1;
    Invalidate(true);
}

// ---- rubber figures

namespace {

// The bounding box of the points with a margin for the pen. The list must not be empty, since the
// starting values would otherwise give an inverted rectangle.
platform::Rect Around(const std::vector<platform::Point>& pts) {
    platform::Rect r{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (const platform::Point& p : pts) {
        r.left = std::min(r.left, p.x);
        r.top = std::min(r.top, p.y);
        r.right = std::max(r.right, p.x);
        r.bottom = std::max(r.bottom, p.y);
    }
    return platform::Rect{r.left - 2, r.top - 2, r.right + 3, r.bottom + 3};
}

}  // namespace

// The figure's vertices in logical units; empty when it has none.
static std::vector<platform::Point> RubberVertices(const C3DView& view) {
    std::vector<platform::Point> pts;
    switch (view.m_rubber) {
        case C3DView::Rubber::Rectangle: {
            const platform::Point a = view.m_rubberRectFrom, b = view.m_rubberRectTo;
            // Four corners without a repeated first one. DrawRubberFigure adds the closing side
            // itself.
            pts = {a, platform::Point{b.x, a.y}, b, platform::Point{a.x, b.y}};
            break;
        }
        case C3DView::Rubber::Line:
            // The ends are stored in the view plane and converted at each call, so the line stays
            // in place when the scale changes between two moves.
            pts = {view.ModelToView(view.m_rubberPoints[0].x, view.m_rubberPoints[0].y),
                   view.ModelToView(view.m_rubberPoints[1].x, view.m_rubberPoints[1].y)};
            break;
        case C3DView::Rubber::PolylineBand: {
            const CMensuraDoc* doc = view.GetDocument();
            // The current item can have been removed or reset since the last mouse move, so its
            // index is checked again each time. Without a valid line there is no figure.
            if (!doc || doc->m_currentItemIndex < 0 ||
                size_t(doc->m_currentItemIndex) >= doc->m_polylines.size())
                break;
            const CPolyline& line = doc->m_polylines[size_t(doc->m_currentItemIndex)];
            if (line.GetCount() == 0)
                break;
            const CVertex& v = line.vertices.back();
            double x, y, z;
            // The band starts at the document's last vertex, rotated into the view, and ends at
            // the cursor, which is already in logical units.
            view.ViewRotation().Transform(v.x, v.y, v.z, x, y, z);
            pts = {view.ModelToView(x, y), view.m_rubberCursor};
            break;
        }
        case C3DView::Rubber::MovedVertex:
            pts = view.m_rubberPath;
            break;
        case C3DView::Rubber::None:
            break;
    }
    return pts;
}

void C3DView::InvalidateRubber() {
    // A hidden figure has nothing on the screen to erase. Callers must therefore call this before
    // they set m_bRubberHidden or change the figure's type or points, or the old figure would stay
    // visible.
    if (m_bRubberHidden)
        return;
    std::vector<platform::Point> pts = RubberVertices(*this);
    if (pts.empty())
        return;
    for (platform::Point& p : pts)
        p = LogicalToClient(p.x, p.y);
    const platform::Rect r = Around(pts);
    InvalidateRect(&r, false);
}

void C3DView::DrawRubberFigure(platform::DC& dc) {
    if (m_bRubberHidden || m_rubber == Rubber::None)
        return;
    const std::vector<platform::Point> pts = RubberVertices(*this);
    // One vertex gives no line, and an empty list means that the figure has lost its source.
    if (pts.size() < 2)
        return;
    const bool rectangle = m_rubber == Rubber::Rectangle;
    const platform::Pen old = dc.SelectObject(platform::Pen(
        rectangle ? platform::PS_DOT : platform::PS_SOLID, 1,
        m_rubber == Rubber::MovedVertex ? platform::Rgb(96, 96, 96) : platform::Rgb(0, 0, 0)));
    dc.MoveTo(pts[0].x, pts[0].y);
    for (size_t i = 1; i < pts.size(); ++i)
        dc.LineTo(pts[i].x, pts[i].y);
    if (rectangle)
        dc.LineTo(pts[0].x, pts[0].y);
    // The previous pen goes back into the device context, so later drawing in the same paint is
    // not affected.
    dc.SelectObject(old);
}

void C3DView::TrackRubberRectangle(platform::Point p) {
    // The first call marks the old position and the second, after the change, the new one. The
    // next paint thus erases and draws in one go. The other tracking methods follow the same
    // order.
    InvalidateRubber();
    m_rubber = Rubber::Rectangle;
    m_rubberRectTo = p;
    m_bRubberHidden = 0;
    InvalidateRubber();
}

void C3DView::TrackRubberLine(platform::Point p) {
    InvalidateRubber();
    m_rubber = Rubber::Line;
    m_rubberPoints[1] = ViewToModel(p.x, p.y);
    m_bRubberHidden = 0;
    InvalidateRubber();
}

void C3DView::TrackPolylineRubberBand(platform::Point p) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || ToolMode() != kToolPolyline || doc->m_currentItemIndex < 0 ||
        size_t(doc->m_currentItemIndex) >= doc->m_polylines.size())
        return;
    const int last = doc->m_polylines[size_t(doc->m_currentItemIndex)].GetCount() - 1;
    if (last < 0)
        return;
    // New work on the polyline continues from its end, so the last vertex is kept as the current
    // one while the band is followed.
    doc->m_currentVertexIndex = last;
    InvalidateRubber();
    m_rubber = Rubber::PolylineBand;
    m_rubberCursor = p;
    m_bRubberHidden = 0;
    InvalidateRubber();
}

void C3DView::DrawRubberLine() {
    // Hides the line instead of drawing it. The type is kept, so the next mouse move can show it
    // again through TrackRubberLine.
    if (m_rubber == Rubber::Line && !m_bRubberHidden) {
        InvalidateRubber();
        m_bRubberHidden = 1;
    }
}

void C3DView::DrawPolylineRubberBand() {
    if (m_rubber == Rubber::PolylineBand && !m_bRubberHidden) {
        InvalidateRubber();
        m_bRubberHidden = 1;
    }
}

// ---- mouse and keys

void C3DView::OnLButtonDown(unsigned flags, platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // The tools work in logical units. Panning keeps the raw client position, since logical
    // positions shift as the view scrolls.
    const platform::Point p = ClientToLogical(point.x, point.y);
    switch (ZoomTool()) {
        case kZoomToolPan:
            m_panLast = point;
            // Drawing is suppressed from here until the button is released, when OnLButtonUp asks
            // for a fresh bitmap.
            m_bSuppressDraw = 1;
            return;
        case kZoomToolZoom:
            ZoomInAt(p);
            return;
        case kZoomToolArea:
            if (TrackRectangleClick(p))
                ZoomToRectangle();
            return;
        default:
            break;
    }
    const int tool = ToolMode();
    Host& host = GetHost();
    // Set by the tools that have handled the click but still want the common ending below, where
    // the point list and the stereo window follow the position. The tests in between are then
    // skipped.
    bool after = false;
    switch (tool) {
        case kToolSelect1:
            SelectAt(p);
            return;
        case kToolSelect2:
            if (TrackRectangleClick(p))
                SelectInRectangle();
            return;
        case kToolSelect3:
        case kToolTinCut:
            AddToolPolylineVertex(p);
            return;
        case kToolPointPlot:
            PlotGcpPointAt(p);
            after = true;
            break;
        case kToolPolyline:
            AddPolylineVertexAt(p);
            after = true;
            break;
        default:
            break;
    }
    if (!after) {
        // A visible distance display takes the click ahead of the tools tested after it.
        // Selection, plotting and polyline drawing have been dealt with above and are not
        // affected.
        if (host.DistanceShown()) {
            MeasureDistancePointAt(p);
            return;
        }
        if (tool == kToolElevationText) {
            PlaceElevationTextAt(p);
            return;
        }
        if (tool == kToolSection && host.SectionAcceptsInput()) {
            SectionPointAt(p);
            return;
        }
        if (tool == kToolDivide) {
            DividePolylineAt(p);
        } else if (tool == kToolMoveVertex) {
            if (doc->m_moveVertexState)
                PickVertexForMove(p);
            else
                DropMovedVertex(p);
            return;
        } else if (tool == kToolTiePoint && host.MeasureListsLayerPoints()) {
            PickControlPointName(p);
        } else if (m_bLineDrag) {
            // A line left over from an outline tool is ended by a click under a tool that does not
            // continue it.
            m_bLineDrag = 0;
            InvalidateRubber();
            m_rubber = Rubber::None;
            m_bRubberHidden = 1;
            Invalidate(false);
        }
    }
    if (CPointListDlg* list = ModelHost().GetPointListDlg(); list && list->IsWindowVisible())
        SelectListPointAt(p);
    if (host.StereoShown())
        ShowNearestControlPoint(p);
    platform::ScrollView::OnLButtonDown(flags, point);
}

void C3DView::OnLButtonUp(unsigned flags, platform::Point point) {
    if (GetDocument() && ZoomTool() == kZoomToolPan) {
        m_bSuppressDraw = 0;
        // The bitmap was not kept up to date while drawing was suppressed, so it is rebuilt for
        // the new scroll position.
        m_bRedrawBitmap = 1;
        Invalidate(true);
        return;
    }
    platform::ScrollView::OnLButtonUp(flags, point);
}

void C3DView::OnRButtonDown(unsigned flags, platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const platform::Point p = ClientToLogical(point.x, point.y);
    switch (ZoomTool()) {
        case kZoomToolZoom:
            ZoomOutAt(p);
            return;
        case kZoomToolPan:
            SetZoomTool(0);
            // The right button can be pressed during a pan, so the suppression is lifted here too.
            // Otherwise it would outlast the tool, because OnLButtonUp lifts it only while panning
            // is active.
            m_bSuppressDraw = 0;
            m_bRedrawBitmap = 1;
            Invalidate(true);
            return;
        case kZoomToolArea:
            SetZoomTool(0);
            // A rectangle with only its first corner set is erased and forgotten, so the next use
            // starts with a new first click.
            if (m_bRectDrag) {
                InvalidateRubber();
                m_bRectDrag = 0;
                m_rubber = Rubber::None;
                m_bRubberHidden = 1;
            }
            return;
        default:
            break;
    }
    switch (ToolMode()) {
        case kToolPolyline:
            RemoveLastPolylineVertex();
            return;
        case kToolSelect3:
            // A right click closes the outline. The mode is 0 while the selection runs, and
            // SelectInToolPolygon sets the single pick tool at its end.
            SetToolMode(0);
            m_bLineDrag = 0;
            SelectInToolPolygon();
            return;
        case kToolDivide:
            doc->m_divideMode = 0;
            doc->EndCurrentTool();
            m_bRedrawBitmap = 1;
            Invalidate(true);
            return;
        case kToolTinCut:
            EndTinCut();
            return;
        default:
            // The menu takes the client position, not the logical one used by the tools.
            ShowContextMenu(point);
            platform::ScrollView::OnRButtonDown(flags, point);
            return;
    }
}

void C3DView::OnMouseMove(unsigned flags, platform::Point point) {
    if (!GetDocument())
        return;
    const platform::Point p = ClientToLogical(point.x, point.y);
    if (!ShowToolPrompt())
        ShowCursorCoordinates(p);
    if (ZoomTool() == kZoomToolPan) {
        // The flags must equal the left button exactly, so dragging with Shift or Ctrl held does
        // not scroll.
        if (flags == platform::MK_LBUTTON) {
            const platform::Point device = GetDeviceScrollPosition();
            // The scroll position moves against the cursor, so the drawing follows the hand. With
            // position 200 and the cursor going from 150 to 140, the new position is 210.
            const platform::Point moved{device.x + m_panLast.x - point.x,
                                        device.y + m_panLast.y - point.y};
            ScrollToPosition(MakeClientDC()->DPtoLP(moved));
            // Each move is measured from the one before, so the steps add up to the whole drag.
            m_panLast = point;
        }
        return;
    }
    // At most one figure is followed per move. An open rectangle comes first, then an outline, and
    // the polyline or moved vertex only when neither is in progress.
    if (m_bRectDrag)
        TrackRubberRectangle(p);
    else if (m_bLineDrag)
        TrackRubberLine(p);
    else if (ToolMode() == kToolPolyline)
        TrackPolylineRubberBand(p);
    else if (ToolMode() == kToolMoveVertex && !GetDocument()->m_moveVertexState)
        TrackMovedVertex(p);
    platform::ScrollView::OnMouseMove(flags, point);
}

void C3DView::OnKeyDown(unsigned key, unsigned repeat, unsigned flags) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    switch (key) {
        case platform::VK_BACK:
            RemoveLastPolylineVertex();
            return;
        case platform::VK_ESCAPE:
            if (ToolMode() == kToolPolyline) {
                // The band is erased while the polyline is still the current item, since its area
                // is computed from that line's last vertex.
                DrawPolylineRubberBand();
                // The polyline commands finish the polyline as open.
                if (!doc->OnCmdMsg(kIdPolylineOpen, nullptr)) {
                    // If the command is not handled, the tool is ended directly and the other
                    // views are refreshed, so Escape leaves the drawing tool either way.
                    doc->EndCurrentTool();
                    doc->RefreshAllViews(nullptr, 0, nullptr);
                }
            } else {
                doc->EndCurrentTool();
                m_bRectDrag = 0;
                m_bLineDrag = 0;
                // The flags above may be cleared first, but the type and the hidden state only
                // after this call, which needs both to find the figure.
                InvalidateRubber();
                m_rubber = Rubber::None;
                m_bRubberHidden = 1;
                Invalidate(true);
            }
            return;
        case platform::VK_DELETE:
            DeleteSelection();
            return;
        default:
            platform::ScrollView::OnKeyDown(key, repeat, flags);
            return;
    }
}

bool C3DView::OnSetCursor(unsigned hitTest) {
    // Returning true tells the caller that the cursor is set. Borders and scroll bars keep their
    // standard cursors, because only the client area is handled here.
    if (GetDocument() && hitTest == kHitClient) {
        switch (ZoomTool()) {
            case kZoomToolZoom:
                platform::SetCursor(platform::LoadCursor(kCursorZoom));
                return true;
            case kZoomToolArea:
                platform::SetCursor(platform::LoadCursor(kCursorZoomArea));
                return true;
            case kZoomToolPan:
                platform::SetCursor(platform::LoadCursor(kCursorPan));
                return true;
            default:
                break;
        }
    }
    return platform::ScrollView::OnSetCursor(hitTest);
}
