// The stereo view as a measuring tool of the model: the correlation of the mark, measuring
// at the marks with snapping, TIN vertices, selection by click, rectangle and polygon, the
// private messages of the model's measuring windows and the select commands.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/tin/tin.h"
#include "dialogs/measure_dlgs.h"
#include "model/data/model_undo.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/plot_gcp_dlg.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/prompt.h"
#include "stereo/mark_correlation.h"
#include "stereo/stereo_doc.h"
#include "views/stereo/stereo_view.h"
#include "views/stereo/stereo_view_texts.h"

namespace {

using platform::Point;
using stereo_view_text::Text;

// Every vertex of a selection area carries this flag, whether it comes from the corners in
// SelectInRectangle or from the clicks in AddAreaVertex.
constexpr int kVertexFlag = 32;
// TIN change states around an undo snapshot: untouched, and about to change.
constexpr int kTinUntouched = 2, kTinChanging = 4;

// This is a range test, so the polyline tools have to keep consecutive values. A tool numbered
// between the two ends would get vertices in MeasureAtMark and have its polyline finished in
// EndTool.
bool IsPolylineTool(int tool) {
    return tool >= CStereoView::kToolPolyline && tool <= CStereoView::kToolVerticalPolyline;
}

// The result stays squared and is compared with kPickRadius2, so no root is needed. An offset of 3
// and 4 pixels gives 25.
double Distance2(Point a, double x, double y) {
    const double dx = a.x - x, dy = a.y - y;
    return dx * dx + dy * dy;
}

}  // namespace

// ---------------------------------------------------------------- correlation

bool CStereoView::CorrelateMark() {
    // The return value says whether the matching ran, not whether it succeeded; success is
    // recorded in m_bCorrelationFound, which CorrelationCursor reads.
    CStereoDoc* doc = GetDocument();
    if (!doc)
        return false;
    // The flag is cleared before the remaining exits, so a failed or impossible run cannot leave
    // the result of the previous one showing.
    doc->m_bCorrelationFound = 0;
    if (doc->m_leftPyramid.empty() || doc->m_rightPyramid.empty() ||
        doc->m_leftPyramid[0].IsEmpty() || doc->m_rightPyramid[0].IsEmpty())
        return false;
    CMarkMatchSetup setup;
    // Without a model the setup keeps the values it was constructed with.
    if (const CMensuraDoc* model = GetModel()) {
        setup.method = model->m_matchingMethod;
        setup.templateSize = model->m_templateSizeX;
        setup.searchSize = model->m_searchSizeX;
        setup.varianceThreshold = model->m_varianceThreshold;
    }
    // The match uses element 0 of each pyramid, with the left mark in m_cursor[0] and the right
    // mark in m_cursor[1].
    const CMarkCorrelation c = CorrelateMarkPair(doc->m_leftPyramid[0], doc->m_rightPyramid[0],
                                                 doc->m_cursor[0], doc->m_cursor[1], setup);
    if (!c.ran)
        return false;
    // The matching ran without a match: the flag stays 0, and the right mark and the parallax keep
    // their values.
    if (!c.found)
        return true;
    auto* left = dynamic_cast<CStereoView*>(doc->m_pLeftView);
    auto* right = dynamic_cast<CStereoView*>(doc->m_pRightView);
    doc->m_bCorrelationFound = 1;
    // Only the column of the right mark moves; its row and the whole left mark stay where they
    // are.
    doc->m_cursor[1].x = c.rightColumn;
    CXYZ leftNormal, rightNormal;
    // The parallax is the left x minus the right x in normal coordinates, so 12 on the left and
    // -30 on the right give 42. It needs both views and both conversions; otherwise the old value
    // stays. The right mark must be moved before this, because its new position is what gets
    // converted.
    if (left && right && left->PixelToNormal(doc->m_cursor[0], leftNormal) &&
        right->PixelToNormal(doc->m_cursor[1], rightNormal))
        doc->m_parallax = leftNormal.x - rightNormal.x;
    return true;
}

unsigned CStereoView::CorrelationCursor() const {
    const CStereoDoc* doc = GetDocument();
    return doc && doc->m_bCorrelationFound ? kCursorCorrelated : kCursorNotCorrelated;
}

// ---------------------------------------------------------------- placing model data

bool CStereoView::Place(const CXYZ0& ground, Point& logical) const {
    // Only the three coordinates are handed on; layer, flags and other members of the source play
    // no part in the placing.
    CXYZ g;
    g.x = ground.x;
    g.y = ground.y;
    g.z = ground.z;
    return GroundToLogical(g, logical);
}

// The output is written only on success, so callers must test the result before using the point.
bool CStereoView::PlaceClient(const CXYZ0& ground, Point& client) const {
    Point logical;
    if (!Place(ground, logical))
        return false;
    client = LogicalToClient(logical);
    return true;
}

// ---------------------------------------------------------------- snapping

CStereoView::SnapResult CStereoView::SnapPick(Point c, int mode) const {
    // The search changes nothing in the document; it returns the nearest item of the kinds that
    // the mode allows. Hidden layers and kinds switched off in the stereo document are passed
    // over, so only displayed data can be snapped to.
    SnapResult best;
    const CStereoDoc* doc = GetDocument();
    const CMensuraDoc* model = GetModel();
    if (!doc || !model)
        return best;
    // This limit starts at the pick radius and shrinks with every accepted item.
    double bestD = kPickRadius2;
    // An item qualifies within 30 pixels and when nearer than the best so far.
    const auto offer = [&](double d, int kind, int index, int sub, const CXYZ0& ground) {
        // The first item may lie exactly on the radius, but later ones must be strictly nearer.
        // With two items at squared distance 25, the one offered first is kept.
        if (d > bestD || (best.found && d >= bestD))
            return;
        bestD = d;
        best.found = true;
        best.kind = kind;
        best.index = index;
        best.sub = sub;
        best.ground.x = ground.x;
        best.ground.y = ground.y;
        best.ground.z = ground.z;
    };
    if (mode == kSnapPoint && doc->m_bShowPoints) {
        for (size_t i = 0; i < model->m_points.size(); ++i) {
            const CXYZ& p = model->m_points[i];
            Point q;
            if (model->IsLayerShown(p.layer, p.station) && PlaceClient(p, q))
                offer(Distance2(c, q.x, q.y), kPickPoint, int(i), -1, p);
        }
    }
    // Side mode offers the vertices as well, and offers them before the sides of the same line.
    // When the foot falls exactly on the start of a side, the distances are equal and the vertex
    // wins.
    if ((mode == kSnapVertex || mode == kSnapSide) && doc->m_bShowPolylines) {
        for (size_t i = 0; i < model->m_polylines.size(); ++i) {
            const CPolyline& raw = model->m_polylines[i];
            if (!model->IsLayerShown(raw.layer, raw.station))
                continue;
            // Smoothing works on a local copy, so the stored polyline keeps its own vertices. The
            // copy has to live outside the branch because the line pointer refers to it until the
            // end of this pass.
            CPolyline smoothed;
            const CPolyline* line = &raw;
            const bool smooth = raw.GetSmoothKind() != CPolyline::kSmoothNone;
            if (smooth) {
                smoothed.Assign(raw, false);
                if (raw.GetSmoothKind() == CPolyline::kSmoothBSpline)
                    smoothed.SmoothBSpline(model->GetSettings().polylineSmoothingSteps);
                else
                    smoothed.SmoothCatmullRom(model->GetSettings().polylineSmoothingSteps);
                line = &smoothed;
            }
            const int n = line->GetCount();
            // The count is clamped before the cast, since a negative one would turn into a huge
            // size.
            std::vector<Point> placed(size_t(std::max(n, 0)));
            std::vector<char> ok(size_t(std::max(n, 0)), 0);
            for (int k = 0; k < n; ++k) {
                ok[size_t(k)] = PlaceClient(line->vertices[size_t(k)], placed[size_t(k)]);
                // A vertex number of the smoothed curve does not match one in the stored polyline,
                // so -1 is reported instead. The ground point still comes from the curve.
                if (ok[size_t(k)])
                    offer(Distance2(c, placed[size_t(k)].x, placed[size_t(k)].y), kPickVertex,
                          int(i), smooth ? -1 : k, line->vertices[size_t(k)]);
            }
            if (mode != kSnapSide || n < 2)
                continue;
            // Sides: the foot of the perpendicular on the side's image; its ground point is
            // interpolated in the pair's model space, correct for the perspective.
            const int sides = line->IsClosed() ? n : n - 1;
            for (int k = 0; k < sides; ++k) {
                // The remainder joins the last vertex to the first on a closed line. Four closed
                // vertices give the sides 0-1, 1-2, 2-3 and 3-0; an open line stops after 2-3.
                const int k1 = (k + 1) % n;
                // A side needs both ends placed in this view, because the foot is computed from
                // their client positions.
                if (!ok[size_t(k)] || !ok[size_t(k1)])
                    continue;
                const Point a = placed[size_t(k)], b = placed[size_t(k1)];
                const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
                // A side of no length would divide by zero below. The negated comparison also
                // turns away a length that is not a number.
                if (!(len2 > 0.0))
                    continue;
                // This is the position of the foot along the side in the image, 0 at the start and
                // 1 at the end. For a side from (0,0) to (100,0) and a mark at (30,4), t is 0.3
                // and the squared distance offered is 16.
                const double t = ((c.x - a.x) * dx + (c.y - a.y) * dy) / len2;
                // A foot beyond an end is dropped and not moved to the end, because the end
                // vertices have been offered already.
                if (t < 0.0 || t > 1.0)
                    continue;
                // These are copies because GroundToModel converts its argument in place.
                CXYZ m0 = line->vertices[size_t(k)], m1 = line->vertices[size_t(k1)];
                if (!doc->GroundToModel(m0) || !doc->GroundToModel(m1))
                    continue;
                // Depth is the negated model z. The image fraction t becomes the space fraction s
                // by weighting with the depths: with depths 10 and 30 and t = 0.5, den is 20 and s
                // is 0.25, so the middle of the image side lies a quarter of the way from the
                // nearer end. Equal depths give s = t, and a zero denominator falls back to t.
                const double d0 = -m0.z, d1 = -m1.z;
                const double den = (1.0 - t) * d1 + t * d0;
                const double s = den != 0.0 ? t * d0 / den : t;
                // Starting from m0 gives the foot the remaining members of the first end; only the
                // coordinates are then interpolated and converted back to ground.
                CXYZ foot = m0;
                foot.x = m0.x + s * (m1.x - m0.x);
                foot.y = m0.y + s * (m1.y - m0.y);
                foot.z = m0.z + s * (m1.z - m0.z);
                if (!doc->ModelToGround(foot))
                    continue;
                // The distance is taken to the foot in the image, while the ground point passed on
                // is the one interpolated in space. The sub-index names the side by its first
                // vertex.
                offer(Distance2(c, a.x + t * dx, a.y + t * dy), kPickPolyline, int(i),
                      smooth ? -1 : k, foot);
            }
        }
    }
    if (mode == kSnapTinVertex && doc->m_bShowTins) {
        for (size_t i = 0; i < model->m_tins.size(); ++i) {
            const CTin& tin = *model->m_tins[i];
            if (!model->IsLayerShown(tin.layer, 0))
                continue;
            for (int v = 0; v < tin.points.GetSize(); ++v) {
                const CXYZTin& p = tin.points[v];
                Point q;
                if (PlaceClient(p, q))
                    offer(Distance2(c, q.x, q.y), kPickTinVertex, int(i), v, p);
            }
        }
    }
    return best;
}

// ---------------------------------------------------------------- measuring

bool CStereoView::MeasureAtMark() {
    CStereoDoc* doc = GetDocument();
    CMensuraDoc* model = GetModel();
    if (!doc || !model)
        return false;
    // Without a host the measurement is free, straight from the pair of marks.
    const int snap = GetHost() ? GetHost()->SnapMode() : kSnapFree;
    CXYZ measured;
    if (snap != kSnapFree) {
        // Snapping searches around the last mark position in this view, while free measuring
        // intersects the pixel positions of both marks held in the stereo document.
        const SnapResult r = SnapPick(m_ptLastMark, snap);
        if (!r.found) {
            // A missed snap measures nothing and does not fall back to the free position; the user
            // gets the message and then the snap setting.
            platform::ShowMessage(Text(stereo_view_text::kCannotSnap));
            model->OnSnapSetting();
            return false;
        }
        measured = r.ground;
        EraseMarks();
    } else if (!doc->PixelPairToGround(doc->m_cursor[0], doc->m_cursor[1], measured)) {
        platform::ShowMessage(Text(stereo_view_text::kCannotCalculate));
        return false;
    }
    // Both layer checks come before the first change to the model, so a refused layer leaves the
    // marked point and the polylines as they were.
    if (!model->CheckNotControlPointLayer(model->m_currentLayer, true) ||
        !model->CheckReservedLayerName(model->m_currentLayer, true))
        return false;
    const int tool = ToolMode();
    if (tool == kToolPointPlot) {
        model->m_markedPoint = measured;
        // The assignment above replaces the whole point, so the layer and the shown flag must be
        // set after it.
        model->m_markedPoint.layer = model->m_currentLayer;
        model->m_markedPoint.shown = 1;
        model->m_pickedPoint = measured;
        model->m_pickCount = 1;
        model->PlotGcpAt(measured, this);
        model->RefreshAllViews(nullptr, 0, nullptr);
        return true;
    }
    if (IsPolylineTool(tool)) {
        // A refused vertex ends the call before the model is flagged as modified. With no valid
        // current polyline nothing is appended, and the position is only marked below.
        if (model->IsCurrentPolylineValid() && !model->AddPolylineVertex(measured))
            return false;
    } else if (tool == kToolInsertTinVertex) {
        // InsertTinVertex does its own undo, modified flag, messages and redraw, so the shared
        // steps below are skipped and its result is not passed on.
        InsertTinVertex(measured);
        return false;
    }
    model->SetModifiedFlag(true);
    model->Invalidate3DViewData();
    RedrawBoth();
    model->m_markedPoint = measured;
    model->m_markedPoint.shown = 1;
    model->RefreshAllViews(nullptr, 0, nullptr);
    return true;
}

bool CStereoView::InsertTinVertex(const CXYZ& ground) {
    // The insertion takes two passes: the first marks the TINs that could change, then the undo
    // state is saved, and the second pass changes at most one of them.
    CStereoDoc* doc = GetDocument();
    CMensuraDoc* model = GetModel();
    if (!doc || !model)
        return false;
    const auto shown = [&](const CTin& tin) { return model->IsLayerShown(tin.layer, 0); };
    for (auto& tin : model->m_tins) {
        tin->stateCode = kTinUntouched;
        if (!shown(*tin))
            continue;
        // The conversion is tried on a copy purely to learn whether this TIN can be handled in the
        // pair's model space. Only a shown TIN that passes is marked as about to change.
        CTin copy(*tin);
        if (doc->TinGroundToModel(copy))
            tin->stateCode = kTinChanging;
    }
    // The undo state must be saved while the TINs are still unchanged; if that fails, nothing is
    // inserted.
    if (!model->SaveUndoState(true, kUndoTins, ""))
        return false;
    model->SetModifiedFlag(true);
    CXYZ point = ground;
    bool inserted = false;
    // The point and the TIN are both taken into the pair's model space, so that the insertion
    // works in one coordinate system.
    if (doc->GroundToModel(point)) {
        for (auto& tin : model->m_tins) {
            if (!shown(*tin))
                continue;
            CTin copy(*tin);
            int start = -1;
            // Conversion, insertion and the way back all work on the copy. The TIN in the model is
            // replaced only when all three succeed, so a failure halfway leaves it intact.
            if (!doc->TinGroundToModel(copy) ||
                !copy.InsertPointAt(start, point.x, point.y, point.z))
                continue;
            if (!doc->TinModelToGround(copy))
                continue;
            *tin = copy;
            // This is set after the assignment, which would otherwise overwrite it with the value
            // from the copy.
            tin->rebuildDisplay = 1;
            inserted = true;
            // The first TIN in model order that accepts the point gets it; where TINs overlap, the
            // later ones are not tried.
            break;
        }
    }
    if (!inserted) {
        platform::ShowMessage(Text(stereo_view_text::kCannotAddVertex));
        return false;
    }
    model->Invalidate3DViewData();
    RedrawBoth();
    model->RefreshAllViews(nullptr, 0, nullptr);
    return true;
}

// ---------------------------------------------------------------- selection

void CStereoView::SelectPick(Point c, int k) {
    // The filter k is 0 for a general pick, or one kind. A general pick considers points and
    // polyline sides, and whole TINs as a last resort; vertices, TIN vertices and triangles must
    // be asked for by their own kind.
    const CStereoDoc* doc = GetDocument();
    CMensuraDoc* model = GetModel();
    if (!doc || !model)
        return;
    int kind = kPickNone, index = -1, sub = -1;
    double bestD = kPickRadius2;
    const auto offer = [&](double d, int kd, int i, int s) {
        if (d > bestD || (kind != kPickNone && d >= bestD))
            return;
        bestD = d;
        kind = kd;
        index = i;
        sub = s;
    };
    if ((k == 0 || k == kPickPoint) && doc->m_bShowPoints)
        for (size_t i = 0; i < model->m_points.size(); ++i) {
            const CXYZ& p = model->m_points[i];
            Point q;
            if (model->IsLayerShown(p.layer, p.station) && PlaceClient(p, q))
                offer(Distance2(c, q.x, q.y), kPickPoint, int(i), -1);
        }
    if ((k == 0 || k == kPickPolyline || k == kPickVertex) && doc->m_bShowPolylines)
        for (size_t i = 0; i < model->m_polylines.size(); ++i) {
            // Unlike in SnapPick, the stored line is searched without smoothing, so the numbers
            // found here are valid indices for ToggleSelection.
            const CPolyline& line = model->m_polylines[i];
            if (!model->IsLayerShown(line.layer, line.station))
                continue;
            const int n = line.GetCount();
            std::vector<Point> placed(size_t(std::max(n, 0)));
            std::vector<char> ok(size_t(std::max(n, 0)), 0);
            for (int v = 0; v < n; ++v) {
                ok[size_t(v)] = PlaceClient(line.vertices[size_t(v)], placed[size_t(v)]);
                if (k == kPickVertex && ok[size_t(v)])
                    offer(Distance2(c, placed[size_t(v)].x, placed[size_t(v)].y), kPickVertex,
                          int(i), v);
            }
            if (k == kPickVertex || n < 2)
                continue;
            const int sides = line.IsClosed() ? n : n - 1;
            for (int s = 0; s < sides; ++s) {
                const int s1 = (s + 1) % n;
                if (!ok[size_t(s)] || !ok[size_t(s1)])
                    continue;
                const Point a = placed[size_t(s)], b = placed[size_t(s1)];
                const double dx = b.x - a.x, dy = b.y - a.y, len2 = dx * dx + dy * dy;
                // A side of no length gets t = 0 and is tested as the single point a, so it can
                // still be picked.
                const double t = len2 > 0.0 ? ((c.x - a.x) * dx + (c.y - a.y) * dy) / len2 : 0.0;
                const double fx = a.x + t * dx, fy = a.y + t * dy;
                // The foot must lie within the box of the side, which turns away feet beyond the
                // ends. For a side from (0,0) to (10,0) and a click at (15,0), t is 1.5 and the
                // foot x of 15 exceeds 10.
                if (fx < std::min(a.x, b.x) || fx > std::max(a.x, b.x) || fy < std::min(a.y, b.y) ||
                    fy > std::max(a.y, b.y))
                    continue;
                offer(Distance2(c, fx, fy), kPickPolyline, int(i), s);
            }
        }
    if (k == kPickTinVertex && doc->m_bShowTins)
        for (size_t i = 0; i < model->m_tins.size(); ++i) {
            const CTin& tin = *model->m_tins[i];
            if (!model->IsLayerShown(tin.layer, 0))
                continue;
            for (int v = 0; v < tin.points.GetSize(); ++v) {
                Point q;
                if (PlaceClient(tin.points[v], q))
                    offer(Distance2(c, q.x, q.y), kPickTinVertex, int(i), v);
            }
        }
    // Surfaces are considered only if nothing was found within the pick radius, so in a general
    // pick a point or line lying on a TIN takes precedence over it.
    if (kind == kPickNone && doc->m_bShowTins && (k == 0 || k == kPickTin || k == kPickTriangle)) {
        // Triangles and TINs under the mouse, in normal-case coordinates of this side; the
        // smallest one in plan wins.
        CXYZ pixel, normal;
        if (ClientToPixel(c, pixel) && PixelToNormal(pixel, normal)) {
            double smallest = std::numeric_limits<double>::max();
            for (size_t i = 0; i < model->m_tins.size(); ++i) {
                const CTin& tin = *model->m_tins[i];
                if (!model->IsLayerShown(tin.layer, 0))
                    continue;
                // The x and y of the copy are replaced by normal coordinates; the TIN in the model
                // is not touched.
                CTin flat(tin);
                bool all = true;
                for (int v = 0; v < flat.points.GetSize() && all; ++v) {
                    CXYZ g, n;
                    flat.points[v].ToCXYZ(g);
                    all = GroundToNormal(g, n);
                    flat.points[v].x = n.x;
                    flat.points[v].y = n.y;
                }
                // A single vertex that cannot be converted rules out the TIN, because its
                // triangles would otherwise mix ground and normal coordinates.
                if (!all)
                    continue;
                if (k == kPickTriangle) {
                    for (int t = 0; t < flat.triangles.GetSize(); ++t) {
                        if (!flat.IsInsideTriangleEitherWay(t, normal.x, normal.y))
                            continue;
                        // The area is measured in the converted coordinates, so it is the size as
                        // seen from this side that decides. With equal areas the first one found
                        // stays.
                        const double area = flat.GetTrianglePlanArea(t);
                        if (area < smallest) {
                            smallest = area;
                            kind = kPickTriangle;
                            index = int(i);
                            sub = t;
                        }
                    }
                } else if (flat.IsInsideAnyTriangleEitherWay(normal.x, normal.y)) {
                    const double area = flat.GetPlanArea();
                    if (area < smallest) {
                        smallest = area;
                        kind = kPickTin;
                        index = int(i);
                        sub = -1;
                    }
                }
            }
        }
    }
    // The result is stored even when nothing was hit. The index is then -1, which makes
    // ToggleSelection leave all flags alone.
    model->m_currentItemKind = kind;
    model->m_currentItemIndex = index;
    model->m_currentVertexIndex = sub;
}

void CStereoView::ToggleSelection(int kind, int index, int sub) {
    CMensuraDoc* model = GetModel();
    // The indices are checked against the present sizes in every case below, so one that no longer
    // fits is ignored.
    if (model && index >= 0) {
        const size_t i = size_t(index);
        const auto flip = [](auto& flag) { flag = flag ? 0 : 1; };
        switch (kind) {
            case kPickPoint:
                if (i < model->m_points.size())
                    flip(model->m_points[i].selected);
                break;
            case kPickPolyline:
                if (i < model->m_polylines.size())
                    flip(model->m_polylines[i].selected);
                break;
            case kPickVertex:
                if (i < model->m_polylines.size() && sub >= 0 &&
                    sub < model->m_polylines[i].GetCount())
                    flip(model->m_polylines[i].vertices[size_t(sub)].selected);
                break;
            case kPickTin:
                if (i < model->m_tins.size())
                    flip(model->m_tins[i]->selected);
                break;
            case kPickTinVertex:
                if (i < model->m_tins.size() && sub >= 0 &&
                    sub < model->m_tins[i]->points.GetSize())
                    model->m_tins[i]->points[sub].selected =
                        model->m_tins[i]->points[sub].selected ? 0 : 1;
                break;
            case kPickTriangle:
                if (i < model->m_tins.size() && sub >= 0 &&
                    sub < model->m_tins[i]->triangles.GetSize()) {
                    // A triangle has no separate selected flag here; a positive mark means
                    // selected, and zero or a negative value becomes 1.
                    int& mark = model->m_tins[i]->triangles[sub].mark;
                    mark = mark > 0 ? 0 : 1;
                }
                break;
            default:
                break;
        }
    }
    // The redraw takes place even when nothing was toggled.
    RedrawBoth();
    if (model)
        model->RefreshAllViews(nullptr, 0, nullptr);
}

void CStereoView::SelectAt(Point client) {
    CMensuraDoc* model = GetModel();
    if (!model)
        return;
    // SelectPick leaves its find in the model's current item, and the toggle reads it from there,
    // so the order matters. Clicking the same item twice restores its state.
    SelectPick(client, model->GetSelectionFilter());
    ToggleSelection(model->m_currentItemKind, model->m_currentItemIndex,
                    model->m_currentVertexIndex);
}

bool CStereoView::TrackRectangle(Point client) {
    const Point p = ClientToLogical(client);
    // The first call sets a rectangle of no size and returns false; the second sets the opposite
    // corner and returns true. The rectangle is kept in logical coordinates until
    // SelectInRectangle converts it.
    if (!m_bAreaStarted) {
        m_areaRect = platform::Rect{p.x, p.y, p.x, p.y};
        m_areaPolygon.RemoveAll();
        m_areaPolygon.SetOpen();
        m_bAreaStarted = 1;
        return false;
    }
    m_areaRect.right = p.x;
    m_areaRect.bottom = p.y;
    // The second corner may lie to the left of or above the first, so the edges are put in order.
    m_areaRect.Normalize();
    m_bAreaStarted = 0;
    return true;
}

namespace {

void SyncPointList() {
    // The point list is brought up to date and given the focus only if it exists and is visible.
    if (CPointListDlg* list = ModelHost().GetPointListDlg(); list && list->IsWindowVisible()) {
        list->SyncSelection();
        list->FocusList();
    }
}

}  // namespace

void CStereoView::SelectInRectangle() {
    CMensuraDoc* model = GetModel();
    if (!model)
        return;
    m_areaPolygon.RemoveAll();
    const Point corners[4] = {{m_areaRect.left, m_areaRect.top},
                              {m_areaRect.right, m_areaRect.top},
                              {m_areaRect.right, m_areaRect.bottom},
                              {m_areaRect.left, m_areaRect.bottom}};
    for (const Point& p : corners) {
        CXYZ pixel;
        // The corners go to pixels because SelectInArea tests there. If one cannot be converted,
        // the call ends with nothing selected.
        if (!LogicalToPixel(p, pixel))
            return;
        m_areaPolygon.AddVertex(CVertex(pixel.x, pixel.y, 0.0, kVertexFlag));
    }
    m_areaPolygon.SetClosed();
    // The outline is kept after the selection, unlike in SelectInPolygon. While it has vertices,
    // the select none command stays enabled and can remove it.
    SelectInArea(m_areaPolygon, model->GetSelectionFilter());
    SyncPointList();
}

void CStereoView::AddAreaVertex(Point client) {
    CXYZ pixel;
    // A click that has no pixel position adds no vertex, and the outline drawn so far stays.
    if (!ClientToPixel(client, pixel))
        return;
    m_areaPolygon.AddVertex(CVertex(pixel.x, pixel.y, 0.0, kVertexFlag));
    m_areaPolygon.SetOpen();
    Invalidate(false);
}

void CStereoView::SelectInPolygon() {
    CMensuraDoc* model = GetModel();
    if (!model)
        return;
    m_areaPolygon.SetClosed();
    m_areaPolygon.MakeCounterClockwise();
    SelectInArea(m_areaPolygon, model->GetSelectionFilter());
    SyncPointList();
    // SelectInArea has already redrawn the views with the outline still in place, so it is removed
    // here and the views are drawn again.
    m_areaPolygon.RemoveAll();
    RedrawBoth();
    model->RefreshAllViews(nullptr, 0, nullptr);
}

void CStereoView::SelectInArea(CPolyline polygon, int k) {
    const CStereoDoc* doc = GetDocument();
    CMensuraDoc* model = GetModel();
    if (!doc || !model)
        return;
    // The polygon is a copy, so closing and turning it does not affect the caller's outline.
    // Selection here only sets flags and never clears them, so successive areas add up.
    polygon.SetClosed();
    polygon.MakeCounterClockwise();
    // Each ground point is projected into this view and tested in pixels, the coordinates of the
    // polygon. A point that cannot be projected counts as outside.
    const auto inside = [&](const CXYZ0& ground) {
        CXYZ g, pixel;
        g.x = ground.x;
        g.y = ground.y;
        g.z = ground.z;
        return GroundToPixel(g, pixel) && polygon.ContainsPoint(pixel.x, pixel.y);
    };
    if ((k == 0 || k == kPickPoint) && doc->m_bShowPoints)
        for (CXYZ& p : model->m_points)
            if (model->IsLayerShown(p.layer, p.station) && inside(p))
                p.selected = 1;
    if ((k == 0 || k == kPickPolyline || k == kPickVertex) && doc->m_bShowPolylines)
        for (CPolyline& line : model->m_polylines) {
            if (!model->IsLayerShown(line.layer, line.station))
                continue;
            for (CVertex& v : line.vertices) {
                if (!inside(v))
                    continue;
                // In vertex mode every vertex inside is selected by itself. Otherwise one vertex
                // inside is enough for the whole line, and the search stops there; a line that
                // merely crosses the area with no vertex in it is not selected.
                if (k == kPickVertex) {
                    v.selected = 1;
                } else {
                    line.selected = 1;
                    break;
                }
            }
        }
    if ((k == 0 || k == kPickTin || k == kPickTinVertex || k == kPickTriangle) && doc->m_bShowTins)
        for (auto& tin : model->m_tins) {
            if (!model->IsLayerShown(tin->layer, 0))
                continue;
            // This remembers the test for each vertex: -1 not tested yet, 0 outside, 1 inside.
            // Neighbouring triangles share vertices, so each one is projected at most once.
            std::vector<signed char> in(size_t(tin->points.GetSize()), -1);
            const auto cornerInside = [&](int v) {
                // A corner number out of range counts as outside, which also protects the access
                // to the points in the loop below.
                if (v < 0 || v >= tin->points.GetSize())
                    return false;
                if (in[size_t(v)] < 0)
                    in[size_t(v)] = inside(tin->points[v]) ? 1 : 0;
                return in[size_t(v)] == 1;
            };
            // A TIN without triangles cannot count as wholly inside.
            bool whole = tin->triangles.GetSize() > 0;
            for (int t = 0; t < tin->triangles.GetSize(); ++t) {
                CTriInfo& tri = tin->triangles[t];
                int count = 0;
                for (int corner : tri.corner)
                    if (cornerInside(corner)) {
                        ++count;
                        if (k == kPickTinVertex)
                            tin->points[corner].selected = 1;
                    }
                // A triangle is marked only if all three corners are inside; two are not enough.
                if (k == kPickTriangle && count == 3)
                    tri.mark = 1;
                // One triangle with a corner outside rules out the whole TIN, but the loop goes on
                // so that the remaining triangles and vertices still get their marks.
                whole = whole && count == 3;
            }
            if ((k == 0 || k == kPickTin) && whole)
                tin->selected = 1;
        }
    RedrawBoth();
    model->RefreshAllViews(nullptr, 0, nullptr);
}

// ---------------------------------------------------------------- tools

void CStereoView::EndTool() {
    CStereoDoc* doc = GetDocument();
    CMensuraDoc* model = GetModel();
    if (!doc || !model)
        return;
    // The tool is examined before EndCurrentTool is called, while ToolMode still tells whether a
    // polyline is being drawn.
    if (IsPolylineTool(ToolMode())) {
        doc->FinishPolylineOpen();
        // Finishing starts the next polyline; ending the tool leaves no empty one behind.
        model->EndPolylineDrawing();
    }
    model->EndCurrentTool();
    doc->m_bAdjust3D = 0;
    doc->m_bPanning = 0;
    doc->m_bCreateBox = 0;
    // The dialogs are hidden and not destroyed, and those that do not exist are passed over.
    if (CPlotGcpDlg* plot = ModelHost().GetPlotGcpDlg())
        plot->ShowWindow(false);
    if (CMeasurePolylineDlg* polyline = ModelHost().GetMeasurePolylineDlg())
        polyline->ShowWindow(false);
}

void CStereoView::DeleteSelection() {
    CStereoDoc* doc = GetDocument();
    CMensuraDoc* model = GetModel();
    // Nothing is deleted unless both the left and the right view are present.
    if (!doc || !model || !doc->m_pLeftView || !doc->m_pRightView)
        return;
    model->OnDelete();
    RedrawBoth();
}

void CStereoView::BindMeasureCommands() {
    // This wraps a function without arguments as a message handler that ignores both parameters
    // and returns 0.
    const auto message = [this](unsigned id, std::function<void()> f) {
        OnMessage(id, [f = std::move(f)](platform::WParam, platform::LParam) {
            f();
            return platform::LResult(0);
        });
    };
    // The handlers run long after this method has returned, so they hold copies of this function,
    // and it captures only the view pointer.
    const auto updateAll = [this] {
        if (CStereoDoc* doc = GetDocument())
            doc->UpdateAllViews(nullptr);
    };
    message(kMsgPointPlotted, [this, updateAll] {
        CMensuraDoc* model = GetModel();
        // The name of the next point is proposed only after the model has accepted the picked one.
        // The text is then selected so that typing replaces it.
        if (model && model->OnViewPointPicked()) {
            if (CPlotGcpDlg* dlg = ModelHost().GetPlotGcpDlg()) {
                dlg->SetName(model->GetNextPointName());
                dlg->update();
                dlg->SelectNameText();
            }
            // Both sides are flagged for redrawing before the update of the views that follows.
            for (int i = 0; i < 2; ++i)
                if (CStereoView* v = GetSiblingView(i))
                    v->m_bRedraw = 1;
        }
        updateAll();
    });
    message(kMsgEndTool, [this, updateAll] {
        EndTool();
        updateAll();
    });
    message(kMsgPolylineOpen, [this] {
        if (CStereoDoc* doc = GetDocument())
            doc->FinishPolylineOpen();
    });
    message(kMsgPolylineClose, [this] {
        if (CStereoDoc* doc = GetDocument())
            doc->ClosePolyline();
    });
    message(kMsgPolylineReverse, [this] {
        if (CStereoDoc* doc = GetDocument())
            doc->ReversePolyline();
    });
    // This ends the tool just as kMsgEndTool does, but without updating the views afterwards.
    message(kMsgEndToolQuiet, [this] { EndTool(); });
    message(kMsgSnapDialog, [this] {
        if (CMensuraDoc* model = GetModel())
            model->OnSnapSetting();
    });
    message(kMsgUpdateViews, updateAll);

    // The select tools switch on, or off when they are on already.
    for (const auto& [id, tool] :
         {std::pair{kIdSelect, kToolSelect}, std::pair{kIdSelectSquare, kToolSelectSquare},
          std::pair{kIdSelectPolygon, kToolSelectPolygon}}) {
        // The init-capture copies the tool number into the handler; a plain capture of a
        // structured binding is not allowed in C++17.
        OnCommand(id, [this, tool = tool, updateAll] {
            if (CMensuraDoc* model = GetModel()) {
                if (ToolMode() == tool)
                    model->EndCurrentTool();
                else
                    ModelHost().SetToolMode(tool);
            }
            // An area begun with any select tool is dropped both on switching on and on switching
            // off, so the next one starts with a first corner or vertex.
            m_areaPolygon.RemoveAll();
            m_bAreaStarted = 0;
            updateAll();
        });
        OnUpdateCommand(id, [this, tool = tool](platform::CmdUI& ui) {
            ui.Enable(GetModel() != nullptr);
            ui.SetCheck(ToolMode() == tool ? 1 : 0);
        });
    }
    OnCommand(kIdSelectAll, [this] {
        CMensuraDoc* model = GetModel();
        if (!model)
            return;
        model->OnSelectAll();
        SyncPointList();
        RedrawBoth();
    });
    OnUpdateCommand(kIdSelectAll, [this](platform::CmdUI& ui) {
        const CMensuraDoc* model = GetModel();
        // Everything can be selected only while no tool is active or with the plain select tool,
        // so the command cannot interrupt a measurement.
        ui.Enable(model && (model->IsToolIdle() || ToolMode() == kToolSelect));
    });
    OnCommand(kIdSelectNone, [this] {
        CMensuraDoc* model = GetModel();
        if (!model)
            return;
        model->ClearSelection();
        m_areaPolygon.RemoveAll();
        RedrawBoth();
        model->RefreshAllViews(nullptr, 0, nullptr);
    });
    OnUpdateCommand(kIdSelectNone, [this](platform::CmdUI& ui) {
        const CMensuraDoc* model = GetModel();
        // An outline alone is enough to enable the command, since it removes the area as well as
        // the selection.
        ui.Enable(model && (model->CountSelected() > 0 || m_areaPolygon.GetCount() > 0));
    });
    OnCommand(kIdDelete, [this] { DeleteSelection(); });
    OnUpdateCommand(kIdDelete, [this](platform::CmdUI& ui) {
        const CMensuraDoc* model = GetModel();
        ui.Enable(model && model->CountSelected() > 0);
    });
    OnCommand(kIdLayerSetting, [this] {
        CMensuraDoc* model = GetModel();
        if (!model)
            return;
        // The running tool is ended before the layer setting opens, so a polyline in progress is
        // finished first.
        EndTool();
        model->OnLayerSetting();
        RedrawBoth();
    });
    OnUpdateCommand(kIdLayerSetting, [](platform::CmdUI&) {});
}
