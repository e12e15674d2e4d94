// The model's points, elevation texts and their labels in the model view. Markers and
// labels are screen-sized: they are drawn in the overlay pass at the window positions the
// scene's matrices give the points; only the elevation-text points are drawn in 3D.
#include <GL/gl.h>

#include <cmath>
#include <cstdio>

#include "model/doc/mensura_doc.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "views/gl/gl_view.h"

namespace {

constexpr const char* kTargetLayer = "TARGET_INI";
// Menus whose points of one layer are labelled with a leader: the registration menu (its
// tie-point layer, the reserved layer 5) and the orientation menu (the control points).
constexpr unsigned kRegistrationMenu = 471, kOrientationMenu = 130;
// This is a zero-based index, so the reserved name list needs at least six entries before it may
// be used.
constexpr size_t kTiePointLayer = 5;

// Emits vertices only, so the caller must already have glBegin(GL_LINES) open. The eight values in
// m.v are four x, y pairs, and GL_LINES joins them two by two into the two strokes of the cross.
void CrossVertices(double x, double y, double s, double z) {
    const CCrossMarker m = CrossMarker(RoundMarker(x), RoundMarker(y), s);
    for (int i = 0; i < 8; i += 2)
        glVertex3d(m.v[i], m.v[i + 1], z);
}

}  // namespace

int CGLView::ToolMode() const {
    return GetHost().ToolMode();
}

// Returns false without a document, leaving info untouched, so callers read info only after a true
// result.
bool CGLView::LayerDrawInfo(const std::string& layer, int station, bool refuse,
                            CLayerDrawInfo& info) const {
    const CMensuraDoc* doc = GetDocument();
    return doc && GetLayerDrawInfo(*doc, layer, station, refuse, IsEditLocked(), info);
}

int CGLView::AreaClipState() const {
    // The model's flag filter is its area clip: items keep their flag of the clip area.
    const CMensuraDoc* doc = GetDocument();
    return doc && doc->IsFlagFilterOn() ? 1 : 0;
}

// Two independent tests: the clip uses the point's model coordinates, without m_origin subtracted,
// and the area filter wants a flag of exactly 1. Without a document neither restricts anything and
// the point passes.
bool CGLView::PassesClip(const CXYZ0& p, int areaFlag) const {
    const CMensuraDoc* doc = GetDocument();
    if (doc && doc->IsClipOn() && !doc->IsInsideClip(p.x, p.y, p.z))
        return false;
    return AreaClipState() == 0 || areaFlag == 1;
}

bool CGLView::OverlayPosition(const CXYZ0& p, double& x, double& y) const {
    double z = p.z - m_origin.z;
    x = p.x - m_origin.x;
    y = p.y - m_origin.y;
    if (!ProjectToWindow(x, y, z) || z < 0.0 || z > 1.0)
        return false;
    WindowToCentred(x, y);
    return true;
}

void CGLView::DrawPointMarkers() {
    DrawPointCrosses(false);
}

void CGLView::DrawTargetMarkers() {
    DrawPointCrosses(true);
}

// The crosses of the model's points on the target layer (`targets`) or on the others.
void CGLView::DrawPointCrosses(bool targets) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    OverlayState state;
    // The projected depth only decides whether a point is visible; every cross is then drawn at
    // this one z.
    const double z = -m_nearPlane;
    glBegin(GL_LINES);
    for (const CXYZ& p : doc->m_points) {
        CLayerDrawInfo info;
        // The first comparison picks the pass: a target point gives true, which differs from
        // targets == false, so the ordinary pass skips it and the target pass keeps it.
        if ((p.layer == kTargetLayer) != targets ||
            !LayerDrawInfo(p.layer, p.station, true, info) || !PassesClip(p, p.shown))
            continue;
        double x, y;
        if (!OverlayPosition(p, x, y))
            continue;
        COLORREF c = info.color;
        ContrastColor(c);
        GlColor(c);
        // The layer width scales the size of the cross, not the thickness of its lines: width 2
        // gives a size of 10. Line width could not change here anyway, as OpenGL forbids
        // glLineWidth between glBegin and glEnd.
        CrossVertices(x, y, 5.0 * info.width, z);
    }
    glEnd();
}

void CGLView::DrawPlotPositionMarker() {
    // The current point counts only while its flag is exactly 1. It belongs to no layer pass, so
    // neither layer settings nor clipping are consulted.
    if (!GetDocument() || m_currentPointValid != 1)
        return;
    double x, y;
    if (!OverlayPosition(m_currentPoint, x, y))
        return;
    OverlayState state;
    glPointSize(5.0f);
    GlColor(SelectedObjectsColor(GetHost().Settings()));
    glBegin(GL_POINTS);
    glVertex3d(RoundMarker(x), RoundMarker(y), -m_nearPlane);
    glEnd();
}

void CGLView::DrawSectionEndLabels() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || doc->m_sectionPolylines.empty())
        return;
    COLORREF c = PointNameColor(GetHost().Settings(), false);
    ContrastColor(c);
    OverlayState state;
    for (const CXYZ* p : {&doc->m_sectionA, &doc->m_sectionB}) {
        double x = p->x - m_origin.x, y = p->y - m_origin.y, z = p->z - m_origin.z;
        if (p->name.empty() || !ProjectToWindow(x, y, z))
            continue;
        // The offset is added after projection, in window units, so the label keeps the same
        // distance from its point at any zoom.
        x += 5.0;
        y += 5.0;
        WindowToCentred(x, y);
        DrawText(p->name, x, y, c, 1, 0, false);
    }
}

void CGLView::DrawSelectedPointMarkers() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        OverlayState state;
        const double z = -m_nearPlane;
        glLineWidth(3.0f);
        GlColor(SelectedObjectsColor(GetHost().Settings()));
        for (const CXYZ& p : doc->m_points) {
            CLayerDrawInfo info;
            // Selected points skip PassesClip, so a point hidden by the clip or the area filter
            // still gets its selection cross.
            if (!p.selected || !LayerDrawInfo(p.layer, p.station, false, info))
                continue;
            double x, y;
            if (!OverlayPosition(p, x, y))
                continue;
            // Centred coordinates run to half the viewport on either side. With editing locked and
            // a viewport 800 wide, a cross at x = 399 is drawn and one at 400 or -400 is skipped.
            if (IsEditLocked() && (std::abs(RoundMarker(x)) >= m_viewport[2] / 2.0 ||
                                   std::abs(RoundMarker(y)) >= m_viewport[3] / 2.0))
                continue;
            glBegin(GL_LINES);
            CrossVertices(x, y, 5.0 * info.width, z);
            glEnd();
        }
    }
    // Placed after the inner block so that state is already destroyed. Lighting is therefore on
    // when the method returns, whatever it was on entry.
    glEnable(GL_LIGHTING);
}

void CGLView::DrawPointLabels() {
    DrawLabelsOf(false);
}

void CGLView::DrawTargetLabels() {
    DrawLabelsOf(true);
}

void CGLView::DrawLabelsOf(bool targets) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    std::string emphasised;
    // Stays false without an application or main window and in all other menus; every label then
    // takes the plain branch below.
    bool hasEmphasis = false;
    if (auto* app = platform::Application::Get())
        if (auto* frame = app->main_window()) {
            const std::vector<std::string>& reserved = doc->GetSettings().reservedLayerNames;
            // The size check guards the index: with five or fewer reserved names there is no
            // emphasis in this menu.
            if (frame->menu_id() == kRegistrationMenu && reserved.size() > kTiePointLayer) {
                emphasised = reserved[kTiePointLayer];
                hasEmphasis = true;
            } else if (frame->menu_id() == kOrientationMenu) {
                emphasised = doc->m_controlPointLayer;
                hasEmphasis = true;
            }
        }
    const bool map2D = m_viewMode == kMap2D;
    COLORREF nameColor = PointNameColor(GetHost().Settings(), map2D);
    ContrastColor(nameColor);
    COLORREF leader = 0xFFFFFF;
    ContrastColor(leader);

    OverlayState state;
    const int n = int(doc->m_points.size());
    // With three points the map visits indices 2, 1, 0 and the other views 0, 1, 2.
    for (int k = 0; k < n; ++k) {
        // In the map the first point's label is drawn last, on top of the others.
        const CXYZ& p = doc->m_points[size_t(map2D ? n - 1 - k : k)];
        CLayerDrawInfo info;
        if (p.name.empty() || (p.layer == kTargetLayer) != targets ||
            !LayerDrawInfo(p.layer, p.station, true, info) || !PassesClip(p, p.shown))
            continue;
        // Projected here rather than through OverlayPosition, because the label offsets below must
        // be added before the position is centred.
        double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
        if (!ProjectToWindow(x, y, z) || z < 0.0 || z > 1.0)
            continue;
        if (hasEmphasis && p.layer == emphasised) {
            // For a point at window position (100, 200) the text is anchored at (110, 190), and
            // the leader runs between the two. Each end is centred separately.
            double ax = x + 10.0, ay = y - 10.0, px = x, py = y;
            WindowToCentred(ax, ay);
            WindowToCentred(px, py);
            DrawText(p.name, ax, ay, 0x000000, 1, 1 << 3, true);
            // With lighting on, OpenGL would normally shade the line from the material instead of
            // using the leader colour.
            glDisable(GL_LIGHTING);
            GlColor(leader);
            glBegin(GL_LINES);
            glVertex3d(px, py, -m_nearPlane);
            glVertex3d(ax, ay, -m_nearPlane);
            glEnd();
        } else {
            double lx = x + 5.0, ly = y + 5.0;
            WindowToCentred(lx, ly);
            DrawText(p.name, lx, ly, nameColor, 1, 0, map2D);
        }
    }
}

void CGLView::DrawElevationTextPoints() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Saves the enables, point size and colour changed below. The early return comes before the
    // push, so each push meets its glPopAttrib.
    glPushAttrib(GL_LIGHTING_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT);
    // Without the depth test, surfaces already drawn in front of these points cannot hide them.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    COLORREF c = 0x000000;
    ContrastColor(c);
    GlColor(c);
    glPointSize(2.0f);
    glBegin(GL_POINTS);
    for (const CXYZ& p : doc->m_elevationTexts)
        if (AreaClipState() == 0 || p.shown == 1)
            glVertex3d(p.x - m_origin.x, p.y - m_origin.y, p.z - m_origin.z);
    glEnd();
    glPopAttrib();
}

void CGLView::DrawSelectedElevationTexts() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        OverlayState state;
        glPointSize(5.0f);
        GlColor(SelectedObjectsColor(GetHost().Settings()));
        glBegin(GL_POINTS);
        for (const CXYZ& p : doc->m_elevationTexts) {
            double x, y;
            // Unselected points are not projected at all, and x and y are read only after
            // OverlayPosition has succeeded.
            if (p.selected && OverlayPosition(p, x, y))
                glVertex3d(x, y, -m_nearPlane);
        }
        glEnd();
    }
    glEnable(GL_LIGHTING);
}

void CGLView::DrawElevationTextLabels() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    COLORREF c = CoordinateValueColor(GetHost().Settings());
    ContrastColor(c);
    OverlayState state;
    for (const CXYZ& p : doc->m_elevationTexts) {
        if (!PassesClip(p, p.shown))
            continue;
        double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
        if (!ProjectToWindow(x, y, z))
            continue;
        x += 5.0;
        y += 5.0;
        WindowToCentred(x, y);
        char text[64];
        // Prints the model elevation p.z, since the local z now holds the projected result; 12.5
        // becomes "12.5000". snprintf cuts longer output to fit the buffer and still terminates
        // it.
        std::snprintf(text, sizeof text, "%.4lf", p.z);
        DrawText(text, x, y, c, 2, 0, false);
    }
}
