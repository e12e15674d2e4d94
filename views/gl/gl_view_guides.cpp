// Reference graphics of the model view: the labelled grid box around the data (a plane grid
// in the 2D map), the outline of the clip box or slice, the screen grid of a TIN being made
// on the screen plane, and the colour bar of the point-cloud colour modes.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "dialogs/clip_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "orientation/rot/rotation.h"
#include "platform/base/strings.h"
#include "views/geometry/sphere_guide.h"
#include "views/gl/gl_view.h"

namespace {

constexpr platform::StringEntry kGuideTexts[] = {
    {kIdsLegendElevation, "Elevation"},
    {kIdsLegendDistance, "Distance"},
    {kIdsLegendIntensity, "Intensity"},
};

// The twelve edges of a box as one strip of 16 corners (some edges run twice).
void BoxStrip(const CXYZ0& a, const CXYZ0& b, const CXYZ0& o) {
    const double x[2] = {a.x - o.x, b.x - o.x}, y[2] = {a.y - o.y, b.y - o.y},
                 z[2] = {a.z - o.z, b.z - o.z};
    // Sixteen corners give fifteen segments for twelve edges, so three edges run twice. Each
    // corner differs from the one before in a single coordinate; an order that breaks this would
    // draw diagonals.
    static constexpr int kCorners[16][3] = {
        {0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1},
        {0, 1, 1}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {0, 1, 1}, {0, 1, 0}};
    glBegin(GL_LINE_STRIP);
    for (const auto& c : kCorners)
        glVertex3d(x[c[0]], y[c[1]], z[c[2]]);
    glEnd();
}

}  // namespace

void CGLView::ComputeRotatedExtent(const CRot& r, CXYZ& lo, CXYZ& hi) const {
    // The corners of the data's box bound every shown point once turned, without walking
    // the clouds again.
    lo.Set(DBL_MAX, DBL_MAX, DBL_MAX);
    hi.Set(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    // The three bits of k choose the minimum or maximum per axis: k = 5 takes the largest x, the
    // smallest y and the largest z.
    for (int k = 0; k < 8; ++k) {
        double x = 0.0, y = 0.0, z = 0.0;
        r.Transform(k & 1 ? m_extentMax.x : m_extentMin.x, k & 2 ? m_extentMax.y : m_extentMin.y,
                    k & 4 ? m_extentMax.z : m_extentMin.z, x, y, z);
        lo.Set(std::min(lo.x, x), std::min(lo.y, y), std::min(lo.z, z));
        hi.Set(std::max(hi.x, x), std::max(hi.y, y), std::max(hi.z, z));
    }
}

// The box depends on the extent and the grid settings, not on the view angles, so it waits for
// force. The plane grid of the 2D map follows the view angles and is rebuilt on unforced calls too
// while the document shows the grid.
void CGLView::UpdateGuides(bool force) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // The box grid is kept up as well, for the mode the device view returns to.
    if (force && m_viewMode == kDeviceView)
        SetupSphereGuide();
    if (m_viewMode != kMap2D) {
        if (!force)
            return;
        if (m_bAutoGridStep) {
            m_axisGrid.BuildBoxAuto(m_extentMin, m_extentMax, 2, m_gridDivisions, m_gridDivisions,
                                    m_gridDivisions);
            // The automatic step is written back, so a later switch to a fixed step starts from
            // the spacing last built.
            m_gridStep = m_axisGrid.m_step.x;
        } else {
            const CXYZ step(m_gridStep, m_gridStep, m_gridStep);
            m_axisGrid.BuildBoxStep(m_extentMin, m_extentMax, step, m_gridDivisions,
                                    m_gridDivisions, m_gridDivisions);
        }
        return;
    }
    if (!force && !doc->m_showGrid)
        return;
    // The plane grid of the 2D map lies in the screen plane: the data's extent turned into
    // the view, gridded there, and the lines turned back onto the far side of the data.
    CRot r;
    // r turns model coordinates into the view's axes and rt below turns them back. Both must be
    // built from the same three angles: the transpose of a rotation is its inverse.
    r.FromAnglesDeg(CWPK(m_viewAngles[0], m_viewAngles[1], m_viewAngles[2]));
    CXYZ lo, hi;
    ComputeRotatedExtent(r, lo, hi);
    int xMode = 0, yMode = 0;
    ClassifyViewAxes(r, xMode, yMode);
    if (m_bAutoGridStep)
        m_axisGrid.BuildViewGridAuto(lo, hi, 1, m_gridDivisions, m_gridDivisions, xMode, yMode);
    else
        m_axisGrid.BuildViewGridStep(lo, hi, CXYZ(m_gridStep, m_gridStep, m_gridStep),
                                     m_gridDivisions, m_gridDivisions, xMode, yMode);
    CRot rt;
    rt.FromAnglesDegTransposed(CWPK(m_viewAngles[0], m_viewAngles[1], m_viewAngles[2]));
    // The builder's own z is replaced by hi.z for each vertex, so the grid is one flat plane in
    // the view. After the turn its lines are in model coordinates like those of the box, and the
    // drawing code treats both alike.
    for (auto& face : m_axisGrid.m_lines)
        for (CPolyline& line : face)
            for (CVertex& v : line.vertices) {
                double x = 0.0, y = 0.0, z = 0.0;
                rt.Transform(v.x, v.y, hi.z, x, y, z);
                v.Set(x, y, z);
            }
}

void CGLView::DrawGridLines(bool firstPlaneOnly) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || doc->m_clipVolumeMode != 0)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    COLORREF c = m_viewMode == kMap2D ? 0x000000 : GridLinesColor(GetHost().Settings());
    ContrastColor(c);
    GlColor(c);
    const size_t faces = firstPlaneOnly || m_viewMode == kMap2D ? 1 : m_axisGrid.m_lines.size();
    glBegin(GL_LINES);
    for (size_t f = 0; f < faces; ++f) {
        const auto& lines = m_axisGrid.m_lines[f];
        for (size_t i = 1; i < lines.size(); ++i) {
            if (lines[i].GetCount() < 2)
                continue;
            const CVertex& a = lines[i].vertices[0];
            const CVertex& b = lines[i].vertices[1];
            glVertex3d(a.x - m_origin.x, a.y - m_origin.y, a.z - m_origin.z);
            glVertex3d(b.x - m_origin.x, b.y - m_origin.y, b.z - m_origin.z);
        }
    }
    glEnd();
    glPopAttrib();
}

// Writes the names kept on the grid lines along the edges of the grid. The labels are placed in
// window pixels after projection, so their distance from the grid does not change with the zoom.
void CGLView::DrawGridLabels() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || doc->m_clipVolumeMode != 0)
        return;
    CXYZ lo, hi;
    if (!m_axisGrid.GetExtent(lo, hi))
        return;
    const bool map = m_viewMode == kMap2D;
    COLORREF color = GridTextColor(GetHost().Settings(), map);
    ContrastColor(color);
    auto project = [this](const CXYZ0& p, double& x, double& y, double& z) {
        x = p.x - m_origin.x;
        y = p.y - m_origin.y;
        z = p.z - m_origin.z;
        return ProjectToWindow(x, y, z);
    };
    double cx, cy, cz;
    if (!project(CXYZ0((lo.x + hi.x) / 2.0, (lo.y + hi.y) / 2.0, (lo.z + hi.z) / 2.0), cx, cy, cz))
        return;
    // The grid's centre on the screen is compared with each edge's midpoint, and TextAlignFor
    // chooses from the two how the text is set against the edge.
    const double p0x = std::round(cx), p0y = std::round(cy);
    struct Axis {
        size_t frameFace;
        int v0, v1;
        size_t runFace;
        int family;
    };
    // Each row names an edge by two corners of a face's frame, then the face and family whose
    // lines carry the labels along it. The first row is the edge from corner 3 to corner 0 of face
    // 0, labelled by that face's family 0. The third row needs face 1, which the 2D map does not
    // use.
    const Axis axes[3] = {{0, 3, 0, 0, 0}, {0, 3, 2, 0, 1}, {1, 0, 1, 1, 1}};
    const int count = map ? 2 : 3;
    OverlayState state;
    for (int a = 0; a < count; ++a) {
        const Axis& ax = axes[a];
        const auto& frameLines = m_axisGrid.m_lines[ax.frameFace];
        if (frameLines.empty() || frameLines[0].GetCount() <= std::max(ax.v0, ax.v1))
            continue;
        const CVertex& e0 = frameLines[0].vertices[size_t(ax.v0)];
        const CVertex& e1 = frameLines[0].vertices[size_t(ax.v1)];
        // Window positions of the two ends and the midpoint. The ends are compared by squared
        // length: (100, 100) to (112, 116) gives 144 + 256 = 400, so an edge of 20 pixels or less
        // gets no labels.
        double x0, y0, z0, x1, y1, z1, mx, my, mz;
        if (!project(e0, x0, y0, z0) || !project(e1, x1, y1, z1) ||
            !project(CXYZ0((e0.x + e1.x) / 2.0, (e0.y + e1.y) / 2.0, (e0.z + e1.z) / 2.0), mx, my,
                     mz))
            continue;
        // An axis seen end-on would pile its labels onto one spot.
        if ((x1 - x0) * (x1 - x0) + (y1 - y0) * (y1 - y0) <= 400.0)
            continue;
        const unsigned align = CAxisGrid::TextAlignFor(p0x, p0y, std::round(mx), std::round(my));
        const auto& lines = m_axisGrid.m_lines[ax.runFace];
        const int first = m_axisGrid.m_firstIndex[ax.runFace][size_t(ax.family)];
        const int last =
            ax.family == 0 ? m_axisGrid.m_firstIndex[ax.runFace][1] : int(lines.size());
        for (int i = std::max(first, 1); i < std::min(last, int(lines.size())); ++i) {
            const CPolyline& line = lines[size_t(i)];
            if (line.GetCount() < 1 || line.vertices[0].name.empty())
                continue;
            double x, y, z;
            if (!project(line.vertices[0], x, y, z) || z < 0.0 || z > 1.0)
                continue;
            x = std::round(x);
            y = std::round(y);
            // The ten pixels are added while x and y are still window pixels; WindowToCentred then
            // changes them in place for the overlay.
            CAxisGrid::OffsetByAlign(align, 10.0, x, y);
            WindowToCentred(x, y);
            DrawText(line.vertices[0].name, x, y, color, 0, int(align), false);
        }
    }
}

void CGLView::SetupSphereGuide() {
    const CMensuraDoc* doc = GetDocument();
    const int verticalType = doc ? doc->m_zenithType : 0;
    const CXYZ0 centre(m_origin.x, m_origin.y, m_origin.z);
    // The radius comes first: both builders below take it, and SetSphereOutline uses the stored
    // value later.
    m_sphereRadius =
        SphereGuideRadius(centre, CXYZ0(m_extentMin.x, m_extentMin.y, m_extentMin.z),
                          CXYZ0(m_extentMax.x, m_extentMax.y, m_extentMax.z), m_farPlane);
    if (m_bAutoGridStep) {
        m_sphereGuide.BuildAuto(m_origin, m_sphereRadius, m_sphereLabelEvery, m_sphereLabelEvery,
                                verticalType);
    } else {
        const int step = static_cast<int>(m_sphereStep);
        m_sphereGuide.BuildFixed(m_origin, m_sphereRadius, step, step, m_sphereLabelEvery,
                                 m_sphereLabelEvery, verticalType);
    }
}

void CGLView::DrawSphereGuideLines() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || doc->m_clipVolumeMode != 0)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glEnable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    COLORREF c = GridLinesColor(GetHost().Settings());
    ContrastColor(c);
    GlColor(c);
    for (const auto* lines : {&m_sphereGuide.m_parallels, &m_sphereGuide.m_meridians})
        for (const CPolyline& line : *lines) {
            if (line.vertices.empty())
                continue;
            glBegin(GL_LINE_STRIP);
            for (const CVertex& v : line.vertices)
                glVertex3d(v.x - m_origin.x, v.y - m_origin.y, v.z - m_origin.z);
            // GL_LINE_STRIP does not join its ends, so a closed line needs its first vertex once
            // more.
            if (line.IsClosed()) {
                const CVertex& v = line.vertices.front();
                glVertex3d(v.x - m_origin.x, v.y - m_origin.y, v.z - m_origin.z);
            }
            glEnd();
        }
    glPopAttrib();
}

void CGLView::DrawSphereGuideLabels() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || doc->m_clipVolumeMode != 0)
        return;
    COLORREF color = GridTextColor(GetHost().Settings(), false);
    ContrastColor(color);
    OverlayState state;
    for (const auto* lines : {&m_sphereGuide.m_parallels, &m_sphereGuide.m_meridians})
        for (const CPolyline& line : *lines) {
            if (line.vertices.size() < 2)
                continue;
            for (const CVertex& v : line.vertices) {
                if (v.name.empty())
                    continue;
                double x = v.x - m_origin.x, y = v.y - m_origin.y, z = v.z - m_origin.z;
                // Labels behind the eye or off the window are left out.
                if (!ProjectToWindow(x, y, z) || z < 0.0 || z > 1.0 || x < 0.0 ||
                    x >= m_viewport[2] || y < 0.0 || y >= m_viewport[3])
                    continue;
                x = std::round(x);
                y = std::round(y);
                WindowToCentred(x, y);
                // Right-aligned, standing on the point.
                DrawText(v.name, x, y, color, 0, 10, false);
            }
        }
}

void CGLView::SetReferencePlanePreview(int mode) {
    if (mode == m_nPlanePreview)
        return;
    m_nPlanePreview = mode;
    Repaint();
}

// Mode 1 shows a horizontal plane at the lowest z of the extent; mode 2 shows one that faces the
// viewer and passes through the extent's centre. Mode 2 reads the model-view matrix as it stands,
// so the view must be set up before the call.
void CGLView::DrawReferencePlanePreview() {
    if (m_nPlanePreview != 1 && m_nPlanePreview != 2)
        return;
    const CXYZ& lo = m_extentMin;
    const CXYZ& hi = m_extentMax;
    // Written as a negated test so that an inverted extent and one holding NaN both leave here; a
    // comparison with NaN is false.
    if (!(hi.x >= lo.x && hi.y >= lo.y && hi.z >= lo.z))
        return;
    // A tenth over the extent on each side, so that the plane shows past the data.
    const double mx = 0.1 * (hi.x - lo.x), my = 0.1 * (hi.y - lo.y);
    double corners[4][3];
    if (m_nPlanePreview == 1) {
        // For x from 0 to 50 the margin is 5 and the corners run from -5 to 55. The four go round
        // the rectangle in order, as GL_QUADS and GL_LINE_LOOP need; a crossing order would fold
        // the shape.
        const double xs[4] = {lo.x - mx, hi.x + mx, hi.x + mx, lo.x - mx};
        const double ys[4] = {lo.y - my, lo.y - my, hi.y + my, hi.y + my};
        for (int i = 0; i < 4; ++i) {
            corners[i][0] = xs[i] - m_origin.x;
            corners[i][1] = ys[i] - m_origin.y;
            corners[i][2] = lo.z - m_origin.z;
        }
    } else {
        // The eye's x and y axes in model coordinates are the first two rows of the
        // model-view rotation.
        double m[16];
        // OpenGL returns the matrix by columns, so a row is elements 0, 4, 8 or 1, 5, 9.
        glGetDoublev(GL_MODELVIEW_MATRIX, m);
        double ax[3] = {m[0], m[4], m[8]}, ay[3] = {m[1], m[5], m[9]};
        // Takes out any scale in the matrix, so that half below is in model units. An axis of zero
        // length can't be normalised and ends the preview without drawing.
        auto normalise = [](double* v) {
            const double n = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            if (n > 0.0)
                for (int i = 0; i < 3; ++i)
                    v[i] /= n;
            return n > 0.0;
        };
        if (!normalise(ax) || !normalise(ay))
            return;
        // Half the side of the square is 0.6 of the box diagonal. A box of 30 by 40 by 0 has a
        // diagonal of 50, so half is 30, and the square, 60 wide, reaches past the data from any
        // direction.
        const double half =
            0.6 * std::sqrt((hi.x - lo.x) * (hi.x - lo.x) + (hi.y - lo.y) * (hi.y - lo.y) +
                            (hi.z - lo.z) * (hi.z - lo.z));
        const double c[3] = {0.5 * (lo.x + hi.x) - m_origin.x, 0.5 * (lo.y + hi.y) - m_origin.y,
                             0.5 * (lo.z + hi.z) - m_origin.z};
        const double sx[4] = {-1, 1, 1, -1}, sy[4] = {-1, -1, 1, 1};
        for (int i = 0; i < 4; ++i)
            for (int k = 0; k < 3; ++k)
                corners[i][k] = c[k] + half * (sx[i] * ax[k] + sy[i] * ay[k]);
    }
    // Covers what is changed below: blending and its function, the depth mask, the polygon mode,
    // colour and line width. glPopAttrib puts them back, so nothing is reset by hand.
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_COLOR_BUFFER_BIT |
                 GL_DEPTH_BUFFER_BIT | GL_POLYGON_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_DEPTH_TEST);
    // The plane is tested against the depth buffer but not written to it, or the see-through plane
    // would hide whatever is drawn behind it later.
    glDepthMask(GL_FALSE);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor4ub(64, 128, 255, 80);
    glBegin(GL_QUADS);
    for (const auto& p : corners)
        glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glColor4ub(0, 64, 255, 255);
    glLineWidth(2.0f);
    glBegin(GL_LINE_LOOP);
    for (const auto& p : corners)
        glVertex3d(p[0], p[1], p[2]);
    glEnd();
    glPopAttrib();
}

void CGLView::DrawClipOutline() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || (doc->m_clipVolumeMode != 1 && doc->m_clipVolumeMode != 2))
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    glLineWidth(1.0f);
    if (m_bHiddenLineRemoval)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    const CXYZ0 o(m_origin.x, m_origin.y, m_origin.z);
    COLORREF grid = GridLinesColor(GetHost().Settings());
    ContrastColor(grid);
    if (doc->m_clipVolumeMode == 1) {
        GlColor(grid);
        BoxStrip(doc->m_clipBoxMin, doc->m_clipBoxMax, o);
    } else {
        if (!m_clipSliceDlg || m_clipSliceDlg->m_bShowBoundingBox) {
            GlColor(grid);
            BoxStrip(m_extentMin, m_extentMax, o);
        }
        CXYZ0 lo(m_extentMin.x, m_extentMin.y, m_extentMin.z),
            hi(m_extentMax.x, m_extentMax.y, m_extentMax.z);
        // The slice is the data's extent with one axis replaced: for axis 0 and a slice from 10 to
        // 12, the box runs from 10 to 12 in x and over the full extent in y and z. Values other
        // than 0 and 1 mean z.
        switch (doc->m_clipSliceAxis) {
            case 0:
                lo.x = doc->m_clipSliceMin.x, hi.x = doc->m_clipSliceMax.x;
                break;
            case 1:
                lo.y = doc->m_clipSliceMin.y, hi.y = doc->m_clipSliceMax.y;
                break;
            default:
                lo.z = doc->m_clipSliceMin.z, hi.z = doc->m_clipSliceMax.z;
                break;
        }
        // COLORREF holds blue, green and red from the higher byte to the lowest, so 0x0000FF is
        // pure red.
        COLORREF red = 0x0000FF;
        ContrastColor(red);
        GlColor(red);
        BoxStrip(lo, hi, o);
    }
    glPopAttrib();
}

// Finds the window rectangle, with depths, around the clip box or the grid. The maximum is the
// first parameter and the minimum the second. On false both hold the inverted starting values,
// which must not be used as a rectangle.
bool CGLView::GetClipScreenRect(CXYZ0& max, CXYZ0& min) const {
    const CMensuraDoc* doc = GetDocument();
    min = CXYZ0(DBL_MAX, DBL_MAX, DBL_MAX);
    max = CXYZ0(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    if (!doc)
        return false;
    const bool area = AreaClipState() != 0, volume = doc->m_clipVolumeMode != 0;
    // An area clip that encloses nothing has its minimum above its maximum on some axis. With no
    // clip volume set, the grid lines are then used instead.
    const bool areaEmpty = m_clipExtentMin.x > m_clipExtentMax.x ||
                           m_clipExtentMin.y > m_clipExtentMax.y ||
                           m_clipExtentMin.z > m_clipExtentMax.z;
    std::vector<CXYZ0> points;
    CXYZ0 lo, hi;
    bool box = false;
    if (volume && !area) {
        lo = doc->m_clipBoxMin, hi = doc->m_clipBoxMax, box = true;
    } else if (area && !volume && !areaEmpty) {
        lo = m_clipExtentMin, hi = m_clipExtentMax, box = true;
    } else if (area && volume) {
        // Both clips apply, so the box is their overlap: x from 0 to 10 and x from 4 to 20 leave 4
        // to 10.
        lo = CXYZ0(std::max(m_clipExtentMin.x, doc->m_clipBoxMin.x),
                   std::max(m_clipExtentMin.y, doc->m_clipBoxMin.y),
                   std::max(m_clipExtentMin.z, doc->m_clipBoxMin.z));
        hi = CXYZ0(std::min(m_clipExtentMax.x, doc->m_clipBoxMax.x),
                   std::min(m_clipExtentMax.y, doc->m_clipBoxMax.y),
                   std::min(m_clipExtentMax.z, doc->m_clipBoxMax.z));
        box = true;
    }
    if (box) {
        for (int k = 0; k < 8; ++k)
            points.emplace_back(k & 1 ? hi.x : lo.x, k & 2 ? hi.y : lo.y, k & 4 ? hi.z : lo.z);
    } else {
        for (const auto& face : m_axisGrid.m_lines)
            for (const CPolyline& line : face)
                for (int i = 0; i < std::min(line.GetCount(), 4); ++i)
                    points.push_back(line.vertices[size_t(i)]);
    }
    // The test below turns window depth back into distance from the eye. With n = 1 and f = 100
    // both fractions are 1.0101: depth 0.5 gives 1.0101 / 0.5101 = 1.98, in front, and depth 1.2
    // gives -1.0101 / 0.1899 = -5.32, behind. Equal planes would divide by zero, so they skip it.
    const double n = m_nearPlane, f = m_farPlane;
    bool any = false;
    for (const CXYZ0& p : points) {
        double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
        if (!ProjectToWindow(x, y, z))
            continue;
        // A point behind the eye projects through it: mirrored back to its side.
        if (f != n && -(n * f / (f - n)) / (z - f / (f - n)) < 0.0) {
            x = m_viewport[2] - x;
            y = m_viewport[3] - y;
        }
        min = CXYZ0(std::min(min.x, x), std::min(min.y, y), std::min(min.z, z));
        max = CXYZ0(std::max(max.x, x), std::max(max.y, y), std::max(max.z, z));
        any = true;
    }
    return any;
}

void CGLView::DrawScreenGrid() {
    CXYZ0 p, q;
    if (!GetClipScreenRect(p, q))
        return;
    const CScreenGrid grid = ScreenGridLines(q.x, q.y, p.x, p.y);
    OverlayState state;
    glEnable(GL_DEPTH_TEST);
    COLORREF c = GridLinesColor(GetHost().Settings());
    ContrastColor(c);
    GlColor(c);
    // The coordinates come in by value because WindowToCentred changes them. The lines lie on the
    // near plane, at z = -m_nearPlane, in front of the scene.
    auto line = [this](double x0, double y0, double x1, double y1) {
        WindowToCentred(x0, y0);
        WindowToCentred(x1, y1);
        glBegin(GL_LINES);
        glVertex3d(x0, y0, -m_nearPlane);
        glVertex3d(x1, y1, -m_nearPlane);
        glEnd();
    };
    for (double x : grid.xs)
        line(x, grid.top, x, grid.bottom);
    for (double y : grid.ys)
        line(grid.left, y, grid.right, y);
}

void CGLView::DrawColorLegend() {
    CColorLegendTexts texts;
    if (!GetDocument() || !ColorLegendTexts(m_colorMode, m_elevationMin, m_colorRange, texts))
        return;
    // Positions count from the right and bottom edges, with y growing downwards. In an 800 by 600
    // window the bar spans x 770 to 790 and starts at y 510.
    const double r = m_viewport[2], b = m_viewport[3];
    OverlayState state;
    // One strip zigzags down the bar: each step adds a left and a right point one pixel below the
    // last pair, so the rows and the links between them fill the area.
    glBegin(GL_LINE_STRIP);
    for (int i = 0; i < kColorLegendSteps; ++i) {
        GlColor(ColorLegendStep(m_colorMode, i));
        double x0 = r - 30.0, y0 = b - 90.0 + i, x1 = r - 10.0, y1 = b - 90.0 + i;
        WindowToCentred(x0, y0);
        WindowToCentred(x1, y1);
        glVertex3d(x0, y0, -m_nearPlane);
        glVertex3d(x1, y1, -m_nearPlane);
    }
    glEnd();
    COLORREF color = ColorBarTextColor(GetHost().Settings());
    ContrastColor(color);
    auto text = [&](const std::string& s, double x, double y, int align) {
        WindowToCentred(x, y);
        DrawText(s, x, y, color, 3, align, false);
    };
    text(platform::LoadString(texts.title, kGuideTexts), r - 40.0, b - 100.0, 14);
    text(texts.upper, r - 40.0, b - 90.0, 26);
    text(texts.lower, r - 40.0, b - 10.0, 26);
}

// Uses the origin and radius of the moment, so SetupSphereGuide must have set the radius first. A
// later change of radius does not move an outline already stored.
void CGLView::SetSphereOutline(const CPolyline& outline) {
    OutlineToSphere(outline, m_origin, m_sphereRadius, m_sphereOutline, 10.0);
}

void CGLView::DrawSphereOutline() {
    if (!GetDocument() || m_sphereOutline.vertices.empty())
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT);
    glDisable(GL_LIGHTING);
    if (m_bHiddenLineRemoval)
        glEnable(GL_DEPTH_TEST);
    else
        glDisable(GL_DEPTH_TEST);
    glLineWidth(1.0f);
    COLORREF c = SelectedObjectsColor(GetHost().Settings());
    ContrastColor(c);
    GlColor(c);
    glBegin(GL_LINE_STRIP);
    for (const CVertex& v : m_sphereOutline.vertices)
        glVertex3d(v.x - m_origin.x, v.y - m_origin.y, v.z - m_origin.z);
    if (m_sphereOutline.IsClosed()) {
        const CVertex& v = m_sphereOutline.vertices.front();
        glVertex3d(v.x - m_origin.x, v.y - m_origin.y, v.z - m_origin.z);
    }
    glEnd();
    glPopAttrib();
}

// Must run before the rest of the scene, as it ends by clearing the depth buffer; anything drawn
// earlier would lose its depth. The early return leaves the buffer alone.
void CGLView::DrawSnapFeedback() {
    const CGLInteraction& ui = UI();
    const int tool = ToolMode();
    if (!GetDocument() || (tool != kPlotTool && tool != 8) || ui.snapKind != 6)
        return;
    glPushAttrib(GL_ENABLE_BIT | GL_CURRENT_BIT | GL_LINE_BIT | GL_POINT_BIT | GL_POLYGON_BIT |
                 GL_COLOR_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    auto vertex = [this](double x, double y, double z) {
        glVertex3d(x - m_origin.x, y - m_origin.y, z - m_origin.z);
    };
    const int np = m_workTin.points.GetSize();
    // Tested before the points are fetched, so that a triangle with a corner index outside the
    // point list is passed over.
    auto valid = [np](const CTriInfo& t) {
        for (int c : t.corner)
            if (c < 0 || c >= np)
                return false;
        return true;
    };
    if (m_localTinState == 1 && m_workTin.triangles.GetSize() > 0) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glLineWidth(1.0f);
        glBegin(GL_TRIANGLES);
        if (m_workTin.IsValidTriangle(m_localTinTriangle) &&
            valid(m_workTin.triangles.At(m_localTinTriangle))) {
            glColor4ub(255, 0, 0, 200);
            for (int c : m_workTin.triangles.At(m_localTinTriangle).corner) {
                const CXYZTin& p = m_workTin.points.At(c);
                vertex(p.x, p.y, p.z);
            }
        }
        glColor4ub(150, 150, 150, 128);
        for (int t = 0; t < m_workTin.triangles.GetSize(); ++t) {
            const CTriInfo& tri = m_workTin.triangles.At(t);
            if (!valid(tri))
                continue;
            for (int c : tri.corner) {
                const CXYZTin& p = m_workTin.points.At(c);
                vertex(p.x, p.y, p.z);
            }
        }
        glEnd();
        glPointSize(5.0f);
        glColor4ub(255, 0, 0, 200);
        glBegin(GL_POINTS);
        vertex(m_snapCloudPoint.x, m_snapCloudPoint.y, m_snapCloudPoint.z);
        glEnd();
        glDisable(GL_BLEND);
    } else if (m_localTinState == 2 && ui.snapWindow) {
        // gluNewQuadric returns null when memory runs out; the ball is then left out and the
        // attributes are still restored.
        GLUquadric* q = gluNewQuadric();
        if (q) {
            gluQuadricDrawStyle(q, GLU_FILL);
            glColor3ub(255, 255, 255);
            // gluSphere draws around the local origin, so the matrix is moved to the snapped
            // point. glPushAttrib does not save matrices, which is why this needs its own push and
            // pop.
            glPushMatrix();
            glTranslated(m_snapCloudPoint.x - m_origin.x, m_snapCloudPoint.y - m_origin.y,
                         m_snapCloudPoint.z - m_origin.z);
            gluSphere(q, ui.snapRadius, 10, 10);
            glPopMatrix();
            gluDeleteQuadric(q);
        }
    }
    glPopAttrib();
    // The rest of the scene is drawn over the feedback.
    glClear(GL_DEPTH_BUFFER_BIT);
}
