// Selection and clipping in the model view: the click selection through the picking, the
// rubber rectangle and polygon of the area tools with the inside test of the model's data
// against them, the area clip that narrows the flags of the data with every area drawn, the
// clip commands and the clip planes of the clip volume.
#include <QGuiApplication>
#include <QScreen>

#include <GL/gl.h>

#include <algorithm>
#include <cfloat>

#include "dialogs/clip_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

// Values of GetSelectionScreen. On these two screens SelectAt and SelectByArea work on the points
// of a single layer and ignore the selection filter.
constexpr int kSelectionRegistrationMenu = 471;
constexpr int kSelectionOrientationMenu = 130;

// Starts inverted, so the first Add sets all four sides, and a box to which nothing was added
// overlaps no rectangle. Edges count as overlap: a box from 10 to 50 meets a rectangle from 50 to
// 80.
struct WindowBox {
    double left = DBL_MAX, top = DBL_MAX, right = -DBL_MAX, bottom = -DBL_MAX;
    void Add(double x, double y) {
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    bool Overlaps(const CloudWindowRect& r) const {
        return left <= r.right && r.left <= right && top <= r.bottom && r.top <= bottom;
    }
};

// The box gives a cheap first test: a block whose window rectangle misses it cannot have a point
// in the polygon, so its points need not be walked.
WindowBox PolygonBox(const CPolyline& polygon) {
    WindowBox b;
    for (int i = 0; i < polygon.GetCount(); ++i)
        b.Add(polygon.GetVertex(i)->x, polygon.GetVertex(i)->y);
    return b;
}

// Four corner tests stand in for testing all the points of a block.
bool RectInside(const CPolyline& polygon, const CloudWindowRect& r) {
    return polygon.ContainsPoint(r.left, r.top) && polygon.ContainsPoint(r.right, r.top) &&
           polygon.ContainsPoint(r.right, r.bottom) && polygon.ContainsPoint(r.left, r.bottom);
}

// Inverted at the start like WindowBox. ClipByArea relies on this at its end to see that nothing
// was added.
struct Box3 {
    CXYZ0 min{DBL_MAX, DBL_MAX, DBL_MAX}, max{-DBL_MAX, -DBL_MAX, -DBL_MAX};
    void Add(const CXYZ0& p) {
        min = CXYZ0(std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z));
        max = CXYZ0(std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z));
    }
};

}  // namespace

// Without a document there is no clip volume, and every position counts as inside.
bool CGLView::IsInsideClip(double x, double y, double z) const {
    const CMensuraDoc* doc = GetDocument();
    return !doc || doc->IsInsideClip(x, y, z);
}

// GetClipVolume hands out pointers to the document's own limits, and false ends the update with
// the planes as they were. The work is done on copies, which are written back at the end, so the
// planes and the inside test agree. Call it again after changing the volume, as OnClipVolume does.
void CGLView::UpdateClipPlanes() {
    CMensuraDoc* doc = GetDocument();
    CXYZ *min = nullptr, *max = nullptr;
    if (!doc || !doc->GetClipVolume(min, max))
        return;
    CXYZ0 lo = *min, hi = *max;
    // An axis is passed for the slice, mode 2; the other mode gets -1.
    ComputeClipPlanes(doc->m_clipVolumeMode, doc->m_clipVolumeMode == 2 ? doc->m_clipSliceAxis : -1,
                      lo, hi, m_origin, m_clipPlanes);
    // The widened volume is the one every inside test uses.
    min->Set(lo.x, lo.y, lo.z);
    max->Set(hi.x, hi.y, hi.z);
}

// Keeps the box around the data left by the last area clip. A minimum x above the maximum x means
// it is not set; OnClipArea and OnClipOnOff then fill it with the extent of the data.
void CGLView::SetClipExtent(const CXYZ0& min, const CXYZ0& max) {
    m_clipExtentMin.Set(min.x, min.y, min.z);
    m_clipExtentMax.Set(max.x, max.y, max.z);
}

// The polygon is in window pixels and p in model coordinates. The projection takes the position
// relative to m_origin, while the clip volume is tested with the unshifted one; mixing the two
// would test a different place.
bool CGLView::IsInsideWindowPolygon(const CPolyline& polygon, const CXYZ0& p) const {
    double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
    // Window depth runs from 0 at the near plane to 1 at the far plane. A point with depth 1.2 is
    // turned down even if its x and y fall within the polygon.
    if (!ProjectToWindow(x, y, z) || z < 0.0 || z > 1.0)
        return false;
    if (!IsInsideClip(p.x, p.y, p.z))
        return false;
    return polygon.ContainsPoint(x, y);
}

// ---- click selection

void CGLView::ToggleSelection(int type, int object, int part, int further1, int further2) {
    // The meaning of object and part depends on type: for a vertex they are the line and its
    // vertex, for a TIN the TIN and its point or triangle. Pick results may hold -1, so the
    // indexes used on the document's lists are checked first and a miss changes nothing.
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    auto in = [](int i, size_t n) { return i >= 0 && size_t(i) < n; };
    switch (type) {
        case 1:
            if (in(object, doc->m_points.size()))
                doc->m_points[size_t(object)].selected ^= 1;
            break;
        case 2:
            if (in(object, doc->m_polylines.size()))
                doc->m_polylines[size_t(object)].selected ^= 1;
            break;
        case 3:
            if (in(object, doc->m_polylines.size()))
                if (CVertex* v =
                        part >= 0 ? doc->m_polylines[size_t(object)].GetVertex(part) : nullptr)
                    v->selected ^= 1;
            break;
        case 4:
        case 5:
        case 6:
            if (in(object, doc->m_tins.size()) && doc->m_tins[size_t(object)]) {
                CTin& tin = *doc->m_tins[size_t(object)];
                // Three kinds of pick share the lookup of the TIN: type 4 toggles it whole, 5 one
                // of its points, 6 one of its triangles. A triangle has no selected flag; a mark
                // above 0 says that it is selected.
                if (type == 4)
                    tin.selected ^= 1;
                else if (type == 5 && part >= 0 && part < tin.points.GetSize())
                    tin.points.At(part).selected =
                        std::int8_t(tin.points.At(part).selected ? 0 : 1);
                else if (type == 6 && part >= 0 && part < tin.triangles.GetSize())
                    tin.triangles.At(part).mark = tin.triangles.At(part).mark > 0 ? 0 : 1;
            }
            break;
        case 7:
            if (in(object, doc->m_elevationTexts.size()))
                doc->m_elevationTexts[size_t(object)].selected ^= 1;
            break;
        case 9:
            // Here ~0u stands for all blocks of the cloud. The cloud is selected only if none of
            // its points is selected yet, so a click on a partly selected cloud clears it rather
            // than completing it.
            if (m_pCloudSet && object >= 0 && object < m_pCloudSet->GetCloudCount())
                m_pCloudSet->SelectBlock(object, ~0u,
                                         m_pCloudSet->CountSelectedInCloud(object) == 0);
            break;
        case 10:
            // The one type that uses further1 and further2; they are passed on with the cloud and
            // the block to name the point.
            if (m_pCloudSet)
                m_pCloudSet->ToggleBlockPoint(object, std::uint32_t(part), further1, further2);
            break;
        default:
            break;
    }
}

void CGLView::SelectAt(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // On the registration and orientation screens a click takes the nearest point of one layer. It
    // sets the flag and does not toggle it, so a second click leaves the point selected, and
    // m_lastPick keeps its earlier value.
    const int menu = doc->GetSelectionScreen();
    if (menu == kSelectionRegistrationMenu || menu == kSelectionOrientationMenu) {
        const std::string layer = menu == kSelectionRegistrationMenu ? doc->TiePointLayerName()
                                                                     : doc->m_controlPointLayer;
        const int i = FindNearestLayerPoint(point, layer);
        if (i >= 0)
            doc->m_points[size_t(i)].selected = 1;
        return;
    }
    // The starting values describe an empty pick: type 0 matches no case in ToggleSelection, so a
    // click that hits nothing changes no selection.
    int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
    PickObject(point.x, point.y, doc->GetSelectionFilter(), type, object, part, f1, f2);
    m_lastPick = {type, object, part, f1, f2};
    ToggleSelection(type, object, part, f1, f2);
}

// Drops the rubber area even without a document, then clears points, polylines with their
// vertices, and TINs with their points and triangles. The selection of elevation texts and clouds
// is not touched here.
void CGLView::ClearEditSelection() {
    m_rubberPolygon.RemoveAll();
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    for (CXYZ& p : doc->m_points)
        p.selected = 0;
    for (CPolyline& line : doc->m_polylines) {
        line.selected = 0;
        for (int v = 0; v < line.GetCount(); ++v)
            line.GetVertex(v)->selected = 0;
    }
    for (auto& tin : doc->m_tins) {
        if (!tin)
            continue;
        tin->selected = 0;
        for (int v = 0; v < tin->points.GetSize(); ++v)
            tin->points.At(v).selected = 0;
        // Only marks above 0 mean selected. Negative marks say something else about a triangle,
        // SelectByArea skips those triangles, and so they must survive the clearing.
        for (int t = 0; t < tin->triangles.GetSize(); ++t)
            if (tin->triangles.At(t).mark > 0)
                tin->triangles.At(t).mark = 0;
    }
}

// ---- the rubber rectangle and polygon

int CGLView::AreaTool() const {
    // A clip area being drawn goes before the tool mode: state 1 gives 11 and state 2 gives 12,
    // the clip's rectangle and polygon. States 0 and 3 fall through to the tool mode, so with
    // state 3 and tool 2 the result is 2, the select rectangle. 0 means that no area tool is
    // active.
    const CMensuraDoc* doc = GetDocument();
    const int clip = doc ? doc->m_areaClipState : 0;
    if (clip == 1)
        return 11;
    if (clip == 2)
        return 12;
    const int tool = ToolMode();
    return tool == 2 || tool == 3 ? tool : 0;
}

void CGLView::RubberPress(platform::Point point) {
    const int tool = AreaTool();
    // A rectangle starts afresh with each press and has a single corner until it is stretched. The
    // polygon of the other branch grows by one corner per press; it is set open because
    // ApplyRubberArea leaves it closed.
    if (tool == 2 || tool == 11) {
        m_rubberPolygon.RemoveAll();
        m_rubberPolygon.AddVertex(CVertex(point.x, point.y, 0.0));
        m_bToolClick = 1;
    } else {
        m_rubberPolygon.SetOpen();
        m_rubberPolygon.AddVertex(CVertex(point.x, point.y, 0.0));
        Repaint();
    }
}

void CGLView::RubberRelease(platform::Point point) {
    // Two pixels along either axis make a drag. Pressed at (100,100), a release at (101,101) is
    // ignored and one at (102,100) counts.
    const bool moved =
        std::abs(point.x - m_mouse.downX) >= 2 || std::abs(point.y - m_mouse.downY) >= 2;
    // The press leaves one corner, so a count of four shows that the rectangle was stretched in
    // between.
    if (!moved || m_rubberPolygon.GetCount() != 4)
        return;
    ApplyRubberArea(false);
}

void CGLView::RubberFinishPolygon() {
    const int tool = AreaTool();
    // Fewer than three corners enclose nothing, so the attempt is dropped. The select polygon then
    // also gives up its tool mode; for the clip polygon the document's clip state is left as it
    // is, so the user can start again.
    if (m_rubberPolygon.GetCount() < 3) {
        m_rubberPolygon.RemoveAll();
        if (tool == 3)
            SetToolMode(1);
        Repaint();
        return;
    }
    ApplyRubberArea(true);
}

// Rectangle and polygon end here alike; the parameter is unused. The area is closed and turned
// counter-clockwise first, then goes to one of three uses: feature picking, selection, or the
// clip.
void CGLView::ApplyRubberArea(bool) {
    CMensuraDoc* doc = GetDocument();
    const int tool = AreaTool();
    m_rubberPolygon.SetClosed();
    m_rubberPolygon.MakeCounterClockwise();
    // Picking goes before the tools, so while it is on the area neither selects nor clips.
    if (IsFeaturePicking()) {
        // The station's sheet applies the area to its features when its tool button is
        // pressed again; until then the area stays drawn.
        if (CStationSheetClicks* station = GetHost().StationSheet(); station && station->picked)
            station->picked();
        Repaint();
        return;
    }
    if (tool == 2 || tool == 3) {
        SelectByArea(m_rubberPolygon, doc->GetSelectionFilter());
        // The area stays, in every view mode, for the ortho image's area commands; the next
        // area or the end of the tool replaces it.
        Repaint();
        return;
    }
    ClipByArea(m_rubberPolygon);
    m_rubberPolygon.RemoveAll();
    // State 3 keeps the clip on but ends the drawing of areas: AreaTool no longer returns 11 or
    // 12, so the next drag does not clip again.
    doc->m_areaClipState = 3;
    m_bRebuild = 1;
    // The display is rebuilt from the narrowed flags, while the extent is not asked to be computed
    // anew.
    m_bRebuildExtent = 0;
    OnFullDisplay();
}

// Adds to the selection and clears nothing. The filter picks the kind of data: 0 takes whole
// objects of all kinds, 1 points, 2 polylines, 3 their vertices, 4 to 6 TINs, their points and
// their triangles, 7 elevation texts, 8 clouds, 9 cloud points. The polygon is passed by value, so
// closing it leaves the caller's alone.
void CGLView::SelectByArea(CPolyline polygon, int filter) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    polygon.SetClosed();
    const bool areaClip = AreaClipState() != 0;
    const bool clipVolume = doc->IsClipOn();
    // The edit lock keeps everything but the points out of the selection.
    const bool locked = IsEditLocked();
    auto inside = [&](const CXYZ0& p) { return IsInsideWindowPolygon(polygon, p); };
    const int menu = doc->GetSelectionScreen();
    if (menu == kSelectionRegistrationMenu || menu == kSelectionOrientationMenu) {
        const std::string layer = menu == kSelectionRegistrationMenu ? doc->TiePointLayerName()
                                                                     : doc->m_controlPointLayer;
        // Without this check an empty name would match all points that have no layer.
        if (layer.empty())
            return;
        for (CXYZ& p : doc->m_points)
            if (p.layer == layer && (!areaClip || p.shown == 1) && inside(p))
                p.selected = 1;
        return;
    }
    if ((filter == 0 || filter == 1) && doc->m_showPoints)
        for (CXYZ& p : doc->m_points) {
            CLayerDrawInfo info;
            if (LayerDrawInfo(p.layer, p.station, false, info) && (!areaClip || p.shown == 1) &&
                inside(p))
                p.selected = 1;
        }
    if ((filter == 0 || filter == 2 || filter == 3) && doc->m_showPolylines && !locked)
        for (CPolyline& line : doc->m_polylines) {
            CLayerDrawInfo info;
            if (!LayerDrawInfo(line.layer, line.station, true, info))
                continue;
            // For whole lines the line's own clip flag decides. When vertices are selected this
            // test is skipped, and the flag of each vertex is tested below instead.
            if (areaClip && filter != 3 && line.shown != 1)
                continue;
            // A whole line is tested through its smoothed copy when it has one, as that is the
            // curve on the screen. Vertices are selected on the line itself, where the flags are
            // kept.
            CPolyline* tested = line.GetSmoothed() && filter != 3 ? line.GetSmoothed() : &line;
            for (int v = 0; v < tested->GetCount(); ++v) {
                CVertex& p = *tested->GetVertex(v);
                if ((areaClip && p.shown != 1) || !inside(p))
                    continue;
                if (filter == 3) {
                    p.selected = 1;
                } else {
                    // One vertex in the area is enough for the whole line, so the rest need no
                    // test.
                    line.selected = 1;
                    break;
                }
            }
        }
    if ((filter == 0 || filter == 4 || filter == 5 || filter == 6) && doc->m_showTins && !locked)
        for (auto& tinPtr : doc->m_tins) {
            if (!tinPtr || !IsTinShown(*tinPtr))
                continue;
            CTin& tin = *tinPtr;
            const int np = tin.points.GetSize();
            // Starts false for a TIN without triangles, which would otherwise pass as wholly
            // inside and be selected.
            bool all = tin.triangles.GetSize() > 0;
            for (int t = 0; t < tin.triangles.GetSize(); ++t) {
                CTriInfo& tri = tin.triangles.At(t);
                // Such triangles are passed over and count neither for nor against the TIN being
                // wholly inside.
                if (tri.corner[0] < 0 || tri.mark < 0)
                    continue;
                // Counts the corners in the area. With corners 4, 7 and 9 of which 9 is outside,
                // it ends at 2: filter 5 still selects points 4 and 7, but the triangle is not
                // marked and the TIN no longer counts as wholly inside. A corner index out of
                // range has the same effect.
                int in = 0;
                for (int k = 0; k < 3; ++k) {
                    const int c = tri.corner[k];
                    if (c < 0 || c >= np)
                        continue;
                    CXYZTin& p = tin.points.At(c);
                    if (!inside(p))
                        continue;
                    ++in;
                    if (filter == 5 && (!areaClip || p.shown == 1))
                        p.selected = 1;
                }
                if (in == 3) {
                    if (filter == 6 && (!areaClip || tri.shown == 1))
                        tri.mark = 1;
                } else {
                    all = false;
                }
            }
            // The whole TIN is selected only if all triangles tested have their three corners
            // inside, unlike a polyline, where one vertex will do.
            if ((filter == 0 || filter == 4) && all)
                tin.selected = 1;
        }
    if ((filter == 0 || filter == 7) && doc->m_showElevationTexts && !locked)
        for (CXYZ& p : doc->m_elevationTexts)
            if ((!areaClip || p.shown == 1) && inside(p))
                p.selected = 1;
    if ((filter == 0 || filter == 8 || filter == 9) && CloudsShown() && !locked) {
        CPtCldBlockSource* blocks = m_pCloudSet->Blocks();
        if (!blocks)
            return;
        // The walk below is done at step 1 and the step for drawing is put back at the end of the
        // branch. A return added in between would leave the set at step 1.
        m_pCloudSet->SetDisplayStep(1);
        const WindowBox pbox = PolygonBox(polygon);
        const CloudProjector project = ModelProjector();
        for (int c = 0; c < blocks->GetCloudCount(); ++c) {
            if (!blocks->IsCloudShown(c))
                continue;
            bool cloudDone = false;
            for (std::uint32_t b = 0; b < blocks->GetBlockCount(c) && !cloudDone; ++b) {
                CXYZ0 min, max;
                CloudWindowRect r;
                if (!blocks->GetBlockBox(c, b, min, max) || !BoxWindowRect(min, max, project, r))
                    continue;
                // The shortcut holds only without an area clip and a clip volume. With either on,
                // some points of the block may be hidden though its rectangle is inside, so they
                // have to be tested one by one.
                if (RectInside(polygon, r) && !areaClip && !clipVolume) {
                    // A block wholly inside is taken without walking its points.
                    if (filter == 9) {
                        m_pCloudSet->SelectBlock(c, b, true);
                    } else {
                        m_pCloudSet->SelectBlock(c, ~0u, true);
                        cloudDone = true;
                    }
                    continue;
                }
                if (!pbox.Overlaps(r))
                    continue;
                // The callback returns true to go on with the block and false to stop. Filter 9
                // needs all points and goes on; for a whole cloud the first point inside settles
                // it, and cloudDone ends the loop over the blocks as well.
                blocks->WalkBlock(c, b, areaClip ? 1 : 0,
                                  [&](const PTCLD_POINT& p, std::int32_t, std::int32_t column) {
                                      if (!inside(CXYZ0(p.x, p.y, p.z)))
                                          return true;
                                      if (filter == 9) {
                                          m_pCloudSet->SelectBlockPoint(c, b, column);
                                          return true;
                                      }
                                      m_pCloudSet->SelectBlock(c, ~0u, true);
                                      cloudDone = true;
                                      return false;
                                  });
            }
        }
        m_pCloudSet->SetDisplayStep(m_displayStep);
    }
}

// Flags are only ever taken away here: data already hidden stays hidden, so one area after another
// leaves what lies in all of them. Data hidden by its layer or display switch loses its flags too,
// and stays clipped after being switched on again until OnClipAreaClear sets the flags back.
void CGLView::ClipByArea(CPolyline polygon) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    polygon.SetClosed();
    polygon.MakeCounterClockwise();
    const bool locked = IsEditLocked();
    // Collects the positions that stay visible and becomes the new clip extent at the end.
    Box3 box;
    auto inside = [&](const CXYZ0& p) { return IsInsideWindowPolygon(polygon, p); };
    // Points.
    for (CXYZ& p : doc->m_points) {
        if (!doc->m_showPoints) {
            p.shown = 0;
            continue;
        }
        // A point taken out by an earlier area is not tested again, which is what makes successive
        // clips add up.
        if (p.shown != 1)
            continue;
        CLayerDrawInfo info;
        if (!LayerDrawInfo(p.layer, p.station, false, info)) {
            p.shown = 0;
            continue;
        }
        p.shown = inside(p) ? 1 : 0;
        if (p.shown)
            box.Add(p);
    }
    // Polylines.
    for (CPolyline& line : doc->m_polylines) {
        CLayerDrawInfo info;
        // Polylines, TINs, elevation texts and clouds count as hidden while editing is locked.
        // Points are clipped as usual.
        const bool hidden = !doc->m_showPolylines || locked;
        if (hidden || !LayerDrawInfo(line.layer, line.station, true, info)) {
            line.shown = 0;
            for (int v = 0; v < line.GetCount(); ++v)
                line.GetVertex(v)->shown = 0;
            continue;
        }
        bool any = false;
        // Used on the control vertices and on the smoothed copy, because either may be the line
        // that is drawn. It clears the flags of the vertices outside and reports through the
        // shared variable any.
        auto clipVertices = [&](CPolyline& l) {
            for (int v = 0; v < l.GetCount(); ++v) {
                CVertex& p = *l.GetVertex(v);
                if (p.shown == 1 && inside(p)) {
                    box.Add(p);
                    any = true;
                } else {
                    p.shown = 0;
                }
            }
        };
        clipVertices(line);
        // Read before the smoothed copy is clipped, which may set any as well: the line's own flag
        // follows its control vertices alone.
        const bool controlInside = any;
        if (CPolyline* s = line.GetSmoothed())
            clipVertices(*s);
        if (!controlInside)
            line.shown = 0;
    }
    // TINs.
    for (auto& tinPtr : doc->m_tins) {
        if (!tinPtr)
            continue;
        CTin& tin = *tinPtr;
        CLayerDrawInfo info;
        const bool hidden = !doc->m_showTins || locked || !LayerDrawInfo(tin.layer, 0, true, info);
        const int np = tin.points.GetSize();
        if (hidden) {
            for (int t = 0; t < tin.triangles.GetSize(); ++t)
                tin.triangles.At(t).shown = 0;
            for (int v = 0; v < np; ++v)
                tin.points.At(v).shown = 0;
            // Flags for triangles and points are both cleared, since selection tests them
            // separately.
            continue;
        }
        // Each corner is tested once, however many triangles share it.
        std::vector<std::int8_t> tested(size_t(np), -1);
        for (int t = 0; t < tin.triangles.GetSize(); ++t) {
            CTriInfo& tri = tin.triangles.At(t);
            if (tri.corner[0] < 0)
                continue;
            int in = 0;
            for (int k = 0; k < 3; ++k) {
                const int c = tri.corner[k];
                if (c < 0 || c >= np)
                    continue;
                CXYZTin& p = tin.points.At(c);
                // -1 means not tested yet, 0 outside, 1 inside. The first triangle that reaches a
                // corner does the projection and writes the point's flag and the box; the others
                // read the result.
                if (tested[size_t(c)] < 0) {
                    tested[size_t(c)] = p.shown == 1 && inside(p) ? 1 : 0;
                    if (tested[size_t(c)])
                        box.Add(p);
                    else
                        p.shown = 0;
                }
                in += tested[size_t(c)];
            }
            // A triangle stays only with all three corners inside. One that straddles the edge of
            // the area disappears whole, while its corners inside keep their flags. A corner index
            // out of range also keeps the count below three.
            if (in < 3)
                tri.shown = 0;
        }
    }
    // Elevation texts.
    for (CXYZ& p : doc->m_elevationTexts) {
        if (!doc->m_showElevationTexts || locked) {
            p.shown = 0;
            continue;
        }
        // As with the points, a text that is already hidden is not tested and cannot come back.
        if (p.shown == 1) {
            p.shown = inside(p) ? 1 : 0;
            if (p.shown)
                box.Add(p);
        }
    }
    // Point clouds.
    if (m_pCloudSet) {
        if (!doc->m_showPointClouds || locked) {
            // -1 with ~0u addresses all blocks of all clouds.
            m_pCloudSet->SetBlockFlags(-1, ~0u, false);
        } else if (CPtCldBlockSource* blocks = m_pCloudSet->Blocks()) {
            // Set to 1 so that the walk is not done at the drawing step, and put back after the
            // loop, as in SelectByArea.
            m_pCloudSet->SetDisplayStep(1);
            const WindowBox pbox = PolygonBox(polygon);
            const CloudProjector project = ModelProjector();
            // Copies of the extent left by the previous clip, or of the data's extent if there was
            // none. An inverted one counts as not set and is ignored below.
            const CXYZ0 emin = m_clipExtentMin, emax = m_clipExtentMax;
            const bool extentValid = emin.x <= emax.x;
            for (int c = 0; c < blocks->GetCloudCount(); ++c) {
                if (!blocks->IsCloudShown(c)) {
                    m_pCloudSet->SetBlockFlags(c, ~0u, false);
                    continue;
                }
                for (std::uint32_t b = 0; b < blocks->GetBlockCount(c); ++b) {
                    CXYZ0 min, max;
                    CloudWindowRect r;
                    if (!blocks->GetBlockBox(c, b, min, max) ||
                        !BoxWindowRect(min, max, project, r)) {
                        // A block with no box or no rectangle in the window cannot be in the area,
                        // so it is switched off as a whole.
                        m_pCloudSet->SetBlockFlags(c, b, false);
                        continue;
                    }
                    // A block inside the area keeps its point flags as they are, without a walk.
                    // This needs the clip volume off, since that can cut through the block.
                    if (RectInside(polygon, r) && !doc->IsClipOn() && blocks->HasFlaggedPoints(c)) {
                        // A block that lies wholly outside the extent of the earlier clip on some
                        // axis has nothing left to show and is switched off.
                        const bool outside =
                            extentValid && (min.x > emax.x || min.y > emax.y || min.z > emax.z ||
                                            max.x < emin.x || max.y < emin.y || max.z < emin.z);
                        if (outside) {
                            m_pCloudSet->SetBlockFlags(c, b, false);
                            continue;
                        }
                        if (extentValid) {
                            // Only the part of the block within the earlier extent is added. With
                            // a block from x 0 to 100 and an extent from 40 to 200, the box grows
                            // by 40 to 100; the block's full box would make the extent wider than
                            // what earlier clips left.
                            box.Add(CXYZ0(std::max(min.x, emin.x), std::max(min.y, emin.y),
                                          std::max(min.z, emin.z)));
                            box.Add(CXYZ0(std::min(max.x, emax.x), std::min(max.y, emax.y),
                                          std::min(max.z, emax.z)));
                        } else {
                            box.Add(min);
                            box.Add(max);
                        }
                        continue;
                    }
                    if (!pbox.Overlaps(r)) {
                        m_pCloudSet->SetBlockFlags(c, b, false);
                        continue;
                    }
                    // The remaining blocks meet the polygon's box without qualifying for the
                    // shortcut, so each point is judged by itself. The callback always returns
                    // true, because all points of the block need their flag settled.
                    blocks->WalkBlock(c, b, 1,
                                      [&](const PTCLD_POINT& p, std::int32_t, std::int32_t column) {
                                          const CXYZ0 q(p.x, p.y, p.z);
                                          if (inside(q))
                                              box.Add(q);
                                          else
                                              m_pCloudSet->SetBlockPointFlag(c, b, column, false);
                                          return true;
                                      });
                }
            }
            m_pCloudSet->SetDisplayStep(m_displayStep);
        }
    }
    // If nothing was left, the box is still inverted, the comparison fails and the previous extent
    // is kept.
    if (box.min.x < box.max.x)
        SetClipExtent(box.min, box.max);
}

// ---- the clip commands

void CGLView::OnClipArea(int state) {
    // State 1 draws a rectangle and 2 a polygon. Choosing the one already active stops the drawing
    // and goes to 3, which leaves the clip on: two calls with 1 take the state from 0 to 1 and
    // then to 3.
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (doc->m_areaClipState == state) {
        doc->m_areaClipState = 3;
        m_rubberPolygon.RemoveAll();
    } else {
        // The select tools and the zoom tool are switched off so that the mouse serves the clip
        // area alone.
        SetToolMode(0);
        UI().zoomTool = 0;
        doc->m_areaClipState = state;
        if (m_clipExtentMin.x > m_clipExtentMax.x)
            SetClipExtent(m_extentMin, m_extentMax);
    }
    m_bRebuild = 1;
    m_bRebuildExtent = 0;
    Repaint();
}

void CGLView::OnClipOnOff() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    m_bRebuild = 1;
    m_bRebuildExtent = 0;
    // Any state other than 0, also one in which an area is being drawn, counts as on and goes to
    // 0. Switching on goes to 3, not to drawing an area.
    if (doc->m_areaClipState != 0) {
        // The flags stay: switching on again shows the same clip.
        m_rubberPolygon.RemoveAll();
        doc->m_areaClipState = 0;
    } else {
        doc->m_areaClipState = 3;
        if (m_clipExtentMin.x > m_clipExtentMax.x)
            SetClipExtent(m_extentMin, m_extentMax);
    }
    Repaint();
}

// The way back from ClipByArea, which only clears flags. The vertices of the smoothed copies have
// flags of their own and are reset along with the control vertices.
void CGLView::OnClipAreaClear() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (m_pCloudSet)
        m_pCloudSet->SetBlockFlags(-1, ~0u, true);
    for (CXYZ& p : doc->m_points)
        p.shown = 1;
    for (CPolyline& line : doc->m_polylines) {
        line.shown = 1;
        for (int v = 0; v < line.GetCount(); ++v)
            line.GetVertex(v)->shown = 1;
        if (CPolyline* s = line.GetSmoothed())
            for (int v = 0; v < s->GetCount(); ++v)
                s->GetVertex(v)->shown = 1;
    }
    for (auto& tin : doc->m_tins) {
        if (!tin)
            continue;
        for (int t = 0; t < tin->triangles.GetSize(); ++t)
            tin->triangles.At(t).shown = 1;
        for (int v = 0; v < tin->points.GetSize(); ++v)
            tin->points.At(v).shown = 1;
    }
    for (CXYZ& p : doc->m_elevationTexts)
        p.shown = 1;
    SetClipExtent(m_extentMin, m_extentMax);
    // With the clip off the flags were not narrowing the picture, so resetting them needs no
    // rebuild.
    if (doc->m_areaClipState != 0) {
        m_bRebuild = 1;
        Repaint();
    }
    doc->m_areaClipState = 0;
}

// Mode 1 is the window of the clip box, any other mode that of the slice. Each is created on its
// first showing and kept afterwards; hiding one that was never created does nothing.
void CGLView::ShowClipWindow(int mode, bool show) {
    CMensuraDoc* doc = GetDocument();
    platform::Dialog* dlg = nullptr;
    if (mode == 1) {
        if (!m_clipAreaDlg && show) {
            auto d = std::make_unique<CClipAreaDlg>();
            // The member takes the window only after it was created successfully, so after a
            // failure the next call tries again.
            if (!d->CreateHidden())
                return;
            m_clipAreaDlg = std::move(d);
        }
        if (m_clipAreaDlg && show) {
            // Done on each showing, not just on creation, because the extent and the document's
            // box may have changed while the window was hidden.
            m_clipAreaDlg->SetView(this);
            m_clipAreaDlg->SetExtents(m_extentMin, m_extentMax);
            m_clipAreaDlg->SetClipBox(doc->m_clipBoxMin, doc->m_clipBoxMax);
            m_clipAreaDlg->UpdateSliders();
        }
        dlg = m_clipAreaDlg.get();
    } else {
        if (!m_clipSliceDlg && show) {
            auto d = std::make_unique<CClipSliceDlg>();
            if (!d->CreateHidden())
                return;
            m_clipSliceDlg = std::move(d);
        }
        if (m_clipSliceDlg && show) {
            m_clipSliceDlg->SetView(this);
            m_clipSliceDlg->m_nAxis = doc->m_clipSliceAxis;
            m_clipSliceDlg->SetExtents(m_extentMin, m_extentMax);
            m_clipSliceDlg->SetSlice(doc->m_clipSliceMin, doc->m_clipSliceMax);
        }
        dlg = m_clipSliceDlg.get();
    }
    if (!dlg)
        return;
    if (show) {
        // At the left edge of the screen, its bottom on the bottom of the work area.
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // With a work area from 0 to 1039, a window 300 high is placed at 739. One 1200 high
            // would come to -161 and is held at the top, so that its upper edge stays within
            // reach.
            dlg->move(area.left(), std::max(area.top(), area.bottom() - dlg->height()));
        }
    }
    dlg->ShowWindow(show);
    if (show)
        dlg->setFocus();
}

// Copies the limits from the window of the active mode into the document; with mode 0 or no window
// nothing changes. The planes are not recomputed here, so UpdateClipPlanes has to follow before
// the new limits show.
void CGLView::TakeClipWindowVolume() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    if (doc->m_clipVolumeMode == 1 && m_clipAreaDlg) {
        doc->m_clipBoxMin = m_clipAreaDlg->m_xyzLower;
        doc->m_clipBoxMax = m_clipAreaDlg->m_xyzUpper;
    } else if (doc->m_clipVolumeMode == 2 && m_clipSliceDlg) {
        doc->m_clipSliceMin = m_clipSliceDlg->m_xyzLower;
        doc->m_clipSliceMax = m_clipSliceDlg->m_xyzUpper;
        doc->m_clipSliceAxis = m_clipSliceDlg->GetAxis();
    }
}

void CGLView::OnClipVolume(int mode) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Choosing the active mode again switches the clip volume off. Its limits stay in the
    // document, so the same volume returns the next time.
    if (doc->m_clipVolumeMode == mode) {
        ShowClipWindow(mode, false);
        doc->m_clipVolumeMode = 0;
    } else {
        if (doc->m_clipVolumeMode != 0)
            ShowClipWindow(doc->m_clipVolumeMode, false);
        // The mode is set first because the volume is looked up and the planes are computed
        // according to it.
        doc->m_clipVolumeMode = mode;
        CXYZ *min = nullptr, *max = nullptr;
        // A volume not set yet starts as the data's extent.
        if (doc->GetClipVolume(min, max) && min->x > max->x) {
            *min = m_extentMin;
            *max = m_extentMax;
        }
        // The planes come before the window: this call may widen the limits in the document, and
        // the window is then filled from those values.
        UpdateClipPlanes();
        ShowClipWindow(mode, true);
    }
    m_bRebuild = 1;
    Repaint();
}
