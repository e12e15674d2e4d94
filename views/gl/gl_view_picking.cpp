// What lies under the mouse in the model view: the objects OpenGL finds in selection mode
// (points, polyline sides and vertices, TINs and their parts, elevation texts, the view's own
// TIN) against the nearest cloud point, which the block search over the clouds finds on the
// processor; and the snap of the measuring tools by the snap kind, the dynamic interpolation
// of a surface from the cloud points round the cursor among them.
#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/geometry/angles.h"
#include "core/geometry/line_helpers.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "views/gl/gl_view.h"

namespace {

constexpr platform::StringEntry kPickingTexts[] = {
    {CGLView::kIdsCannotSnap, "Cannot snap."},
};

// Counted in unsigned values, not bytes. PickObject allocates and announces this size and
// ProcessHits takes its end from it, so the three must go on using the same constant.
constexpr GLsizei kSelectBufferSize = 200000;

// Side of the pick square in pixels; the cloud search uses the same number as its radius. Whole
// TINs and triangles (4, 6, 11) need the surface directly under the cursor, hence 1, while kind 12
// looks as far as 500 pixels for a cloud point.
int PickBox(int kind) {
    switch (kind) {
        case 4:
        case 6:
        case 11:
            return 1;
        case 12:
            return 500;
        default:
            return 10;
    }
}

// A triangle counts as deleted when its mark or a corner is negative or a corner lies beyond the
// point list. Test it before using the corners as indices, as the loops below do.
bool Deleted(const CTriInfo& t, int points) {
    return t.corner[0] < 0 || t.mark < 0 || t.corner[0] >= points || t.corner[1] < 0 ||
           t.corner[1] >= points || t.corner[2] < 0 || t.corner[2] >= points;
}

// The depth at window point (px, py) of the plane through three window points (x, y, depth);
// false for a degenerate plane.
bool PlaneDepth(const double a[3], const double b[3], const double c[3], double px, double py,
                double& depth) {
    // The cross product of two sides gives the plane's normal, and the plane is solved for the
    // depth. For corners (0, 0, 0.2), (10, 0, 0.4) and (0, 10, 0.2) the normal is (-2, 0, 100), so
    // at (5, 5) the depth is 0.2 + 10/100 = 0.3.
    const double ux = b[0] - a[0], uy = b[1] - a[1], uz = b[2] - a[2];
    const double vx = c[0] - a[0], vy = c[1] - a[1], vz = c[2] - a[2];
    const double nx = uy * vz - uz * vy, ny = uz * vx - ux * vz, nz = ux * vy - uy * vx;
    // The z part is twice the triangle's area in the window. It vanishes when the surface is seen
    // edge-on or two corners coincide, and the division below would then have no meaning.
    if (std::fabs(nz) < 1e-300)
        return false;
    depth = a[2] - (nx * (px - a[0]) + ny * (py - a[1])) / nz;
    return std::isfinite(depth);
}

}  // namespace

// The origin is copied into the function, but the projection is reached through this. It therefore
// suits a search that runs at once: kept for later, it would mix an old origin with the newer
// view, and it must not outlive the view.
CloudProjector CGLView::ModelProjector() const {
    const CXYZ0 o = m_origin;
    return [this, o](double x, double y, double z, double& wx, double& wy, double& depth) {
        wx = x - o.x;
        wy = y - o.y;
        depth = z - o.z;
        return ProjectToWindow(wx, wy, depth);
    };
}

// ProjectToWindow counts y downward like the mouse, while UnProject expects it upward. Use this
// form when the result is to be unprojected, and turn the mouse's y as well: height 600 and mouse
// y 100 give 500.
bool CGLView::ProjectToWindowUp(double& x, double& y, double& z) const {
    if (!ProjectToWindow(x, y, z))
        return false;
    y = m_viewport[3] - y;
    return true;
}

// The box comes back in window pixels with y downward, so min is the upper left corner; both z
// values are 0. If the block has no box or it cannot be projected, the result is false and min and
// max stay untouched.
bool CGLView::BlockWindowBox(int cloud, std::uint32_t block, CXYZ0& min, CXYZ0& max) const {
    CPtCldBlockSource* blocks = m_pCloudSet ? m_pCloudSet->Blocks() : nullptr;
    CXYZ0 bmin, bmax;
    CloudWindowRect r;
    if (!blocks || !blocks->GetBlockBox(cloud, block, bmin, bmax) ||
        !BoxWindowRect(bmin, bmax, ModelProjector(), r))
        return false;
    min = CXYZ0(r.left, r.top, 0.0);
    max = CXYZ0(r.right, r.bottom, 0.0);
    return true;
}

// The pick matrix must be multiplied in before the projection, so that it enlarges the small
// square round the cursor to the full clip volume; what then survives clipping counts as a hit.
// The caller saves the projection matrix beforehand, and the modelview matrix is current on
// return.
void CGLView::SetPickProjection(int x, int y, int box) {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    GLint vp[4] = {m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]};
    gluPickMatrix(x, m_viewport[3] - y, box, box, vp);
    glMultMatrixd(m_projection.data());
    glMatrixMode(GL_MODELVIEW);
}

// Reads the selection records and keeps the names of the nearest one. Each record holds its number
// of names, the smallest and the largest depth, and then the names, outermost first. The outputs
// are written when the winning group suits the kind asked for; the depth is returned for
// comparison with the clouds.
double CGLView::ProcessHits(int hits, const unsigned* buffer, int kind, int& type, int& object,
                            int& part) {
    // Window depths lie between 0 and 1, so 10 stands for nothing found and loses against each
    // real hit.
    double best = 10.0;
    unsigned names[4] = {0, 0, 0, 0};
    unsigned count = 0;
    const unsigned* p = buffer;
    const unsigned* end = buffer + kSelectBufferSize;
    // OpenGL reports -1 hits when the buffer overflowed; the loop then does not run and the pick
    // counts as empty. The two bounds tests stop at a record that would reach past the buffer.
    for (int h = 0; h < hits && p + 3 <= end; ++h) {
        const unsigned n = p[0];
        // Depths are stored as unsigned integers over the full 32-bit range, so dividing by
        // 4294967295 brings them back to 0 to 1.
        const double zmin = double(p[1]) / 4294967295.0;
        if (p + 3 + n > end)
            break;
        if (zmin < best) {
            best = zmin;
            count = std::min(n, 4u);
            for (unsigned k = 0; k < 4; ++k)
                names[k] = k < count ? p[3 + k] : 0;
        }
        p += 3 + n;
    }
    if (count == 0)
        return best;
    // The first name is the group that PickObject pushed: 1 points, 2 polylines, 3 TINs, 4
    // elevation texts, 6 the view's own TIN. The second is the index in that group, the third a
    // side, vertex or triangle. Kind and type are separate numberings: kind 11, for example,
    // yields type 12.
    const unsigned group = names[0];
    const int second = int(names[1]), third = int(names[2]), fourth = int(names[3]);
    if ((kind == 0 || kind == 1) && group == 1) {
        type = 1, object = second;
    } else if ((kind == 0 || kind == 2) && group == 2) {
        type = 2, object = second, part = third;
    } else if (kind == 3 && group == 2) {
        type = 3, object = second, part = third;
    } else if ((kind == 0 || kind == 4) && group == 3) {
        type = 4, object = second;
    } else if (kind == 5 && group == 3) {
        // The names hold the triangle and its corner 0 to 2, but callers need the index in the
        // TIN's point list, which is looked up here. If an index does not fit the TIN, part stays
        // -1.
        type = 5, object = second, part = -1;
        const CMensuraDoc* doc = GetDocument();
        if (doc && second >= 0 && second < int(doc->m_tins.size()) && doc->m_tins[size_t(second)]) {
            const CTin& tin = *doc->m_tins[size_t(second)];
            if (third >= 0 && third < tin.triangles.GetSize() && fourth >= 0 && fourth < 3)
                part = tin.triangles.At(third).corner[fourth];
        }
    } else if (kind == 6 && group == 3) {
        type = 6, object = second, part = third;
    } else if ((kind == 0 || kind == 7) && group == 4) {
        type = 7, object = second;
    } else if ((kind == 0 || kind == 10) && group == 5) {
        type = 11, object = second;
    } else if (kind == 11 && group == 6) {
        type = 12, object = second;
    }
    return best;
}

// Two searches share one result: OpenGL's selection mode for the drawn objects, then the block
// search for the clouds. A cloud point replaces the object only if it is nearer to the eye. Type 0
// with indices of -1 means nothing was found. For a cloud point, part is the block and the further
// values are row and column.
void CGLView::PickObject(int x, int y, int kind, int& type, int& object, int& part, int& further1,
                         int& further2, bool selectedPolylinesOnly) {
    type = 0;
    object = part = further1 = further2 = -1;
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const int box = PickBox(kind);
    const bool locked = IsEditLocked();
    const bool areaClip = AreaClipState() != 0;
    // Stays at 10 when the OpenGL part is skipped, so a cloud point can still win without a ready
    // context.
    double hitDepth = 10.0;

    if (IsGLReady()) {
        MakeCurrent();
        // The buffer has to be announced before selection mode is entered and must live until
        // glRenderMode leaves that mode, since OpenGL writes into it in between.
        std::vector<GLuint> buffer(size_t(kSelectBufferSize), 0);
        glSelectBuffer(kSelectBufferSize, buffer.data());
        glRenderMode(GL_SELECT);
        glInitNames();
        glMatrixMode(GL_PROJECTION);
        // Each matrix is saved on its own stack. SetPickProjection ends with the modelview matrix
        // current, so the second push below saves that one; the pops at the end rely on this
        // order.
        glPushMatrix();
        SetPickProjection(x, y, box);
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_TEXTURE_2D);
        glPushMatrix();
        glLoadIdentity();
        ApplyModelTransform();
        // Saves the lighting, point size, line width, polygon mode and culling that the groups
        // below change, so the normal drawing finds them as before.
        glPushAttrib(GL_LIGHTING_BIT | GL_POINT_BIT | GL_LINE_BIT | GL_POLYGON_BIT);
        glDisable(GL_LIGHTING);
        const CXYZ0 o = m_origin;
        // Subtracting the origin fits ApplyModelTransform and keeps the numbers small. Map
        // coordinates in the millions would lose their fine digits in the single precision that
        // OpenGL commonly works with.
        auto vertex = [&](const CXYZ0& p) { glVertex3d(p.x - o.x, p.y - o.y, p.z - o.z); };

        // The object's index is pushed as second name under the group. Names may not change
        // between glBegin and glEnd, so each point needs a pair of its own. Points that are hidden
        // by layer or clipped away are left out and cannot be picked.
        if ((kind == 0 || kind == 1) && doc->m_showPoints) {
            glPushName(1);
            for (size_t i = 0; i < doc->m_points.size(); ++i) {
                const CXYZ& p = doc->m_points[i];
                CLayerDrawInfo info;
                if (!LayerDrawInfo(p.layer, p.station, false, info) || !PassesClip(p, p.shown))
                    continue;
                glPointSize(float(std::max(1, info.width)));
                glPushName(GLuint(i));
                glBegin(GL_POINTS);
                vertex(p);
                glEnd();
                glPopName();
            }
            glPointSize(1.0f);
            glPopName();
        }
        if ((kind == 0 || kind == 2 || kind == 3) && doc->m_showPolylines && !locked) {
            glPushName(2);
            for (size_t i = 0; i < doc->m_polylines.size(); ++i) {
                const CPolyline& line = doc->m_polylines[i];
                CLayerDrawInfo info;
                if ((selectedPolylinesOnly && !line.selected) ||
                    !LayerDrawInfo(line.layer, line.station, true, info))
                    continue;
                // With an area clip a line that is not shown as a whole is passed over when sides
                // are picked. For kind 3 the line is kept, because each vertex is tested
                // separately below.
                if (areaClip && kind != 3 && line.shown != 1)
                    continue;
                glPushName(GLuint(i));
                if (kind == 3) {
                    glPointSize(float(std::max(1, info.width)));
                    for (int v = 0; v < line.GetCount(); ++v) {
                        const CVertex& p = *line.GetVertex(v);
                        if (!PassesClip(p, p.shown))
                            continue;
                        glPushName(GLuint(v));
                        glBegin(GL_POINTS);
                        vertex(p);
                        glEnd();
                        glPopName();
                    }
                } else {
                    // Sides are picked on the curve that is drawn. For a smoothed polyline the
                    // part returned therefore counts the sides of the smoothed curve, not those
                    // between the original vertices.
                    const CPolyline& drawn = line.GetSmoothed() ? *line.GetSmoothed() : line;
                    glLineWidth(float(std::max(1, info.width)));
                    const int n = drawn.GetCount();
                    // A closed line has as many sides as vertices, the last one leading back to
                    // vertex 0 through the modulo: 4 vertices give 4 sides closed and 3 open.
                    const int sides = drawn.IsClosed() || line.IsClosed() ? n : n - 1;
                    for (int s = 0; s < sides && n >= 2; ++s) {
                        const CVertex& a = *drawn.GetVertex(s);
                        const CVertex& b = *drawn.GetVertex((s + 1) % n);
                        if (!PassesClip(a, a.shown) || !PassesClip(b, b.shown))
                            continue;
                        glPushName(GLuint(s));
                        glBegin(GL_LINES);
                        vertex(a);
                        vertex(b);
                        glEnd();
                        glPopName();
                    }
                }
                glPopName();
            }
            glLineWidth(1.0f);
            glPointSize(1.0f);
            glPopName();
        }
        if ((kind == 0 || kind == 4 || kind == 5 || kind == 6) && doc->m_showTins && !locked) {
            glPushName(3);
            glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
            // Culled triangles give no hits in selection mode, so culling is turned off to make a
            // TIN pickable from behind too.
            glDisable(GL_CULL_FACE);
            for (size_t i = 0; i < doc->m_tins.size(); ++i) {
                if (!doc->m_tins[i] || !IsTinShown(*doc->m_tins[i]))
                    continue;
                CTin& tin = *doc->m_tins[i];
                EnsureNormals(tin);
                const int np = tin.points.GetSize();
                // A TIN whose normals do not match its triangles and points in number is skipped,
                // even though the picking itself draws no normals.
                if (tin.triangleNormals.GetSize() != tin.triangles.GetSize() ||
                    tin.vertexNormals.GetSize() != np)
                    continue;
                glPushName(GLuint(i));
                // For the whole TIN one name is enough, so all its triangles go into a single
                // glBegin. Kinds 5 and 6 need a name for each triangle and must open and close a
                // pair for each one.
                const bool whole = kind == 0 || kind == 4;
                if (whole)
                    glBegin(GL_TRIANGLES);
                for (int t = 0; t < tin.triangles.GetSize(); ++t) {
                    const CTriInfo& tri = tin.triangles.At(t);
                    if (Deleted(tri, np) || (areaClip && tri.shown != 1))
                        continue;
                    const CXYZTin& a = tin.points.At(tri.corner[0]);
                    const CXYZTin& b = tin.points.At(tri.corner[1]);
                    const CXYZTin& c = tin.points.At(tri.corner[2]);
                    const GLuint name = GLuint(t);
                    // One corner outside the clip is enough to drop the triangle, so a triangle
                    // that crosses the clip boundary cannot be picked.
                    if (doc->IsClipOn() &&
                        (!IsInsideClip(a.x, a.y, a.z) || !IsInsideClip(b.x, b.y, b.z) ||
                         !IsInsideClip(c.x, c.y, c.z)))
                        continue;
                    if (whole) {
                        vertex(a), vertex(b), vertex(c);
                        continue;
                    }
                    glPushName(name);
                    if (kind == 6) {
                        glBegin(GL_TRIANGLES);
                        vertex(a), vertex(b), vertex(c);
                        glEnd();
                    } else {
                        // The corners become points with a fourth name of 0 to 2. That is the
                        // deepest nesting here, group, TIN, triangle and corner, and it just fills
                        // the four names that ProcessHits keeps.
                        glPointSize(4.0f);
                        for (int k = 0; k < 3; ++k) {
                            glPushName(GLuint(k));
                            glBegin(GL_POINTS);
                            vertex(tin.points.At(tri.corner[k]));
                            glEnd();
                            glPopName();
                        }
                    }
                    glPopName();
                }
                if (whole)
                    glEnd();
                glPopName();
            }
            glPointSize(1.0f);
            glPopName();
        }
        // A text is represented by a point at its position, so the click must land near that
        // position; the written figures themselves do not respond.
        if ((kind == 0 || kind == 7) && doc->m_showElevationTexts && !locked) {
            glPushName(4);
            glPointSize(5.0f);
            for (size_t i = 0; i < doc->m_elevationTexts.size(); ++i) {
                const CXYZ& p = doc->m_elevationTexts[i];
                if (!PassesClip(p, p.shown))
                    continue;
                glPushName(GLuint(i));
                glBegin(GL_POINTS);
                vertex(p);
                glEnd();
                glPopName();
            }
            glPointSize(1.0f);
            glPopName();
        }
        // Draws the surface that DynamicInterpolation has just built, one name per triangle. The
        // area and volume clip need no test here, since they were applied when its points were
        // collected.
        if (kind == 11) {
            glPushName(6);
            const int np = m_workTin.points.GetSize();
            for (int t = 0; t < m_workTin.triangles.GetSize(); ++t) {
                const CTriInfo& tri = m_workTin.triangles.At(t);
                if (Deleted(tri, np))
                    continue;
                glPushName(GLuint(t));
                glBegin(GL_TRIANGLES);
                for (int k = 0; k < 3; ++k)
                    vertex(m_workTin.points.At(tri.corner[k]));
                glEnd();
                glPopName();
            }
            glPopName();
        }
        glPopAttrib();
        glPopMatrix();
        // Leaving selection mode returns the number of hits, and only then are the records
        // complete. ProcessHits must therefore follow this call.
        const int hits = glRenderMode(GL_RENDER);
        hitDepth = ProcessHits(hits, buffer.data(), kind, type, object, part);
        glMatrixMode(GL_PROJECTION);
        glPopMatrix();
        glMatrixMode(GL_MODELVIEW);
        ReleaseCurrent();
    }

    // The clouds: never drawn for the selection, searched block by block.
    if ((kind == 0 || kind == 8 || kind == 9 || kind == 12) && CloudsShown() && !locked) {
        CPtCldBlockSource* blocks = m_pCloudSet->Blocks();
        if (blocks) {
            // The set gets the view's current display step before the search starts.
            m_pCloudSet->SetDisplayStep(m_displayStep);
            CloudPickQuery q;
            q.x = x;
            q.y = y;
            q.width = m_viewport[2];
            q.height = m_viewport[3];
            // The pixel radius is squared to compare without roots: 10 gives 100, and the wide
            // search of kind 12 gives 250000.
            q.maxDistance2 = std::int64_t(box) * box;
            q.flaggedOnly = areaClip;
            q.project = ModelProjector();
            // The filter is set only while a clip is on; without one the query carries no test per
            // point.
            if (doc->IsClipOn())
                q.accept = [this](const PTCLD_POINT& p) { return IsInsideClip(p.x, p.y, p.z); };
            CloudPickHit hit;
            // Both depths are window depths and so comparable. The test is strict, so at equal
            // depth the drawn object keeps the pick.
            if (FindNearestCloudPoint(*blocks, q, hit) &&
                std::fabs(hit.depth) < std::fabs(hitDepth)) {
                type = kind == 9 ? 10 : 9;
                object = hit.cloud;
                part = int(hit.block);
                further1 = hit.row;
                further2 = hit.column;
            }
        }
    }
    Repaint();
}

// Finds the cloud point for snap kinds 5 and 6. Kind 5 wants it within 10 pixels, kind 6 accepts
// 500, because there it is merely the centre of the surface to be interpolated. Besides the result
// it leaves the point in m_snapCloudPoint, from which DynamicInterpolation starts.
bool CGLView::SnapCloud(platform::Point point, int snapKind, int& type, int& object, int& part,
                        int& further1, int& further2, CXYZ& out) {
    PickObject(point.x, point.y, snapKind == 5 ? 8 : 12, type, object, part, further1, further2);
    if (type != 9 || !m_pCloudSet)
        return false;
    PTCLD_POINT p;
    if (!m_pCloudSet->GetBlockPoint(object, std::uint32_t(part), further1, further2, p))
        return false;
    double wx = p.x - m_origin.x, wy = p.y - m_origin.y, wz = p.z - m_origin.z;
    if (!ProjectToWindow(wx, wy, wz))
        return false;
    // The stored point is projected again and its distance checked against the same limits as in
    // the search, 10 squared and 500 squared, before it is accepted.
    const double dx = wx - point.x, dy = wy - point.y;
    if (dx * dx + dy * dy > (snapKind == 5 ? 100.0 : 250000.0))
        return false;
    out.Set(p.x, p.y, p.z);
    m_snapCloudPoint.Set(p.x, p.y, p.z);
    m_currentIntensity = p.intensity;
    return true;
}

// Gathers the cloud points round the last snapped one, triangulates them and intersects the
// surface with the line of sight. SnapCloud must have succeeded first. The limit radius2 is a
// squared distance in model units. A false result leaves out unchanged.
bool CGLView::DynamicInterpolation(platform::Point point, double radius2, CXYZ& out) {
    CPtCldBlockSource* blocks = m_pCloudSet ? m_pCloudSet->Blocks() : nullptr;
    if (!blocks)
        return false;
    m_pCloudSet->SetDisplayStep(m_displayStep);
    // The state is 0 while nothing is built, 1 once the surface exists, even if the cursor then
    // misses it, and 2 when no surface could be made. PickToolPoint looks at the 2.
    m_localTinState = 0;
    m_workTin.Clear();
    std::vector<CXYZTin> near;
    near.reserve(10000);
    CloudPickQuery q;
    q.x = point.x;
    q.y = point.y;
    q.width = m_viewport[2];
    q.height = m_viewport[3];
    q.flaggedOnly = AreaClipState() != 0;
    q.project = ModelProjector();
    if (GetDocument()->IsClipOn())
        q.accept = [this](const PTCLD_POINT& p) { return IsInsideClip(p.x, p.y, p.z); };
    // A copy, because the same centre serves to choose the points, to shift them for the rotation
    // and to check the result.
    const CXYZ0 c = m_snapCloudPoint;
    ForEachPointUnder(*blocks, q, [&](const PTCLD_POINT& p, int) {
        const double dx = p.x - c.x, dy = p.y - c.y, dz = p.z - c.z;
        if (dx * dx + dy * dy + dz * dz < radius2)
            near.emplace_back(p.x, p.y, p.z);
    });
    // Triangulated in the view's own frame, so the surface faces the viewer whatever the model's
    // turn; rotated back afterwards.
    const double o = m_viewAngles[0] * kPi / 180.0, f = m_viewAngles[1] * kPi / 180.0,
                 k = m_viewAngles[2] * kPi / 180.0;
    const double co = std::cos(o), so = std::sin(o), cf = std::cos(f), sf = std::sin(f),
                 ck = std::cos(k), sk = std::sin(k);
    // Stored row by row, model to view. With the angles -90, 0, 0 a model step of (0, 0, 1)
    // becomes (0, 1, 0), so the model's height runs up the screen.
    const double r[9] = {cf * ck,
                         -cf * sk,
                         sf,
                         co * sk + so * sf * ck,
                         co * ck - so * sf * sk,
                         -so * cf,
                         so * sk - co * sf * ck,
                         so * ck + co * sf * sk,
                         co * cf};
    for (const CXYZTin& p : near) {
        const double x = p.x - c.x, y = p.y - c.y, z = p.z - c.z;
        m_workTin.points.Add(CXYZTin(r[0] * x + r[1] * y + r[2] * z, r[3] * x + r[4] * y + r[5] * z,
                                     r[6] * x + r[7] * y + r[8] * z));
    }
    // Three points are the least a triangle needs. On failure the work TIN is emptied as well, so
    // that its points, still in the view's frame, are not drawn as model points.
    if (m_workTin.points.GetSize() < 3 || !m_workTin.Build(5.0)) {
        m_workTin.Clear();
        m_localTinState = 2;
        return false;
    }
    // For a rotation the transpose is the inverse, hence r[0], r[3], r[6] here where r[0], r[1],
    // r[2] stood above. This must come before the pick below, which draws the points as model
    // coordinates.
    for (int i = 0; i < m_workTin.points.GetSize(); ++i) {
        CXYZTin& p = m_workTin.points.At(i);
        const double x = p.x, y = p.y, z = p.z;
        p.x = r[0] * x + r[3] * y + r[6] * z + c.x;
        p.y = r[1] * x + r[4] * y + r[7] * z + c.y;
        p.z = r[2] * x + r[5] * y + r[8] * z + c.z;
    }
    int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
    PickObject(point.x, point.y, 11, type, object, part, f1, f2);
    const int np = m_workTin.points.GetSize();
    // Projects a triangle's corners with y upward, to match px and py. It returns false for a
    // deleted triangle or a corner that does not project, and w is then not to be used.
    auto corners = [&](int t, double w[3][3]) {
        const CTriInfo& tri = m_workTin.triangles.At(t);
        if (Deleted(tri, np))
            return false;
        for (int j = 0; j < 3; ++j) {
            const CXYZTin& p = m_workTin.points.At(tri.corner[j]);
            w[j][0] = p.x - m_origin.x, w[j][1] = p.y - m_origin.y, w[j][2] = p.z - m_origin.z;
            if (!ProjectToWindowUp(w[j][0], w[j][1], w[j][2]))
                return false;
        }
        return true;
    };
    const double px = point.x + 0.5, py = m_viewport[3] - point.y + 0.5;
    int triangle = type == 12 ? object : -1;
    // The cursor hit no triangle, so the one whose centroid lies nearest in the window is taken,
    // up to 500 pixels away. That lets the snap bridge a gap or the rim of the gathered points.
    if (triangle < 0) {
        double best = 250000.0;
        for (int t = 0; t < m_workTin.triangles.GetSize(); ++t) {
            double w[3][3];
            if (!corners(t, w))
                continue;
            bool sharp = false;
            // Triangles with an angle of 10 degrees or less in the window, or with a side of no
            // length, are passed over: they are seen nearly edge-on or are slivers, and their
            // plane would give a poor depth.
            for (int j = 0; j < 3 && !sharp; ++j) {
                const double* a = w[j];
                const double* b = w[(j + 1) % 3];
                const double* e = w[(j + 2) % 3];
                const double ux = b[0] - a[0], uy = b[1] - a[1], vx = e[0] - a[0], vy = e[1] - a[1];
                const double lu = std::hypot(ux, uy), lv = std::hypot(vx, vy);
                if (lu <= 0.0 || lv <= 0.0) {
                    sharp = true;
                    break;
                }
                // Rounding can push the cosine slightly past 1, where acos yields no number; the
                // clamp prevents that.
                const double angle =
                    std::acos(std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0, 1.0)) * 180.0 / kPi;
                sharp = angle <= 10.0;
            }
            if (sharp)
                continue;
            const double cx = (w[0][0] + w[1][0] + w[2][0]) / 3.0 - px;
            const double cy = (w[0][1] + w[1][1] + w[2][1]) / 3.0 - py;
            if (cx * cx + cy * cy < best) {
                best = cx * cx + cy * cy;
                triangle = t;
            }
        }
    }
    // Set before the tests that follow, so the surface counts as built even when no point on it is
    // found.
    m_localTinState = 1;
    if (triangle < 0)
        return false;
    m_localTinTriangle = triangle;
    double w[3][3], depth = 0.0;
    // The depth comes from the triangle's whole plane, so it also exists for a cursor outside the
    // triangle, as after the centroid search. The distance test at the end rejects a point that
    // this extension carries farther than the radius from the snapped cloud point.
    if (!corners(triangle, w) || !PlaneDepth(w[0], w[1], w[2], px, py, depth))
        return false;
    double x = px, y = py, z = depth;
    if (!UnProject(x, y, z))
        return false;
    x += m_origin.x, y += m_origin.y, z += m_origin.z;
    const double dx = x - c.x, dy = y - c.y, dz = z - c.z;
    if (dx * dx + dy * dy + dz * dz > radius2)
        return false;
    out.Set(x, y, z);
    return true;
}

// Finds the model point for one snap kind: 1 points, 2 polyline vertices, 3 vertices and sides, 4
// TIN vertices, 5 cloud points, 6 the interpolated surface, 0 the TIN surface. It returns 1 on
// success. After 0 the indices are reset, but out may already have been written and must not be
// used.
int CGLView::SnapToObject(platform::Point point, int snapKind, int& type, int& object, int& part,
                          int& further1, int& further2, CXYZ& out) {
    type = 0;
    object = part = further1 = further2 = -1;
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return 0;
    const bool locked = IsEditLocked();
    // Squared pixels, so candidates must lie within 10 pixels. It shrinks with each hit, and the
    // strict comparison keeps the first of two equally near ones.
    double best = 100.0;
    bool found = false;
    // Measures with y downward, as the mouse does, and so needs no flip. A point that cannot be
    // projected returns false and is passed over.
    auto distance2 = [&](const CXYZ0& p, double& d2) {
        double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
        if (!ProjectToWindow(x, y, z))
            return false;
        const double dx = x - point.x, dy = y - point.y;
        d2 = dx * dx + dy * dy;
        return true;
    };
    switch (snapKind) {
        case 1:
            if (!doc->m_showPoints)
                break;
            for (size_t i = 0; i < doc->m_points.size(); ++i) {
                const CXYZ& p = doc->m_points[i];
                CLayerDrawInfo info;
                double d2 = 0.0;
                if (!LayerDrawInfo(p.layer, p.station, false, info) || !distance2(p, d2) ||
                    d2 >= best)
                    continue;
                best = d2, found = true, type = 1, object = int(i);
                out = p;
            }
            break;
        case 2:
        case 3: {
            if (!doc->m_showPolylines || locked)
                break;
            for (size_t i = 0; i < doc->m_polylines.size(); ++i) {
                const CPolyline& line = doc->m_polylines[i];
                CLayerDrawInfo info;
                if (!LayerDrawInfo(line.layer, line.station, true, info))
                    continue;
                for (int v = 0; v < line.GetCount(); ++v) {
                    double d2 = 0.0;
                    if (!distance2(*line.GetVertex(v), d2) || d2 >= best)
                        continue;
                    best = d2, found = true, type = 3, object = int(i), part = v;
                    out.Set(line.GetVertex(v)->x, line.GetVertex(v)->y, line.GetVertex(v)->z);
                }
                // Kind 2 ends with the vertices. For kind 3 the sides compete for the same best
                // distance, so a side replaces a vertex when its foot point lies closer to the
                // cursor.
                if (snapKind != 3)
                    continue;
                // The sides in the window plane (y up): the foot of the perpendicular must fall
                // inside the side's x and y ranges.
                const int n = line.GetCount();
                // The corners are projected once and shared by neighbouring sides. The flags mark
                // those that could not be projected, and a side with such an end is skipped.
                std::vector<CXYZ0> w(static_cast<size_t>(std::max(n, 0)));
                std::vector<char> ok(w.size(), 0);
                for (int v = 0; v < n; ++v) {
                    const CVertex& p = *line.GetVertex(v);
                    double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
                    ok[size_t(v)] = ProjectToWindowUp(x, y, z) ? 1 : 0;
                    w[size_t(v)] = CXYZ0(x, y, z);
                }
                const double mx = point.x + 0.5, my = m_viewport[3] - point.y + 0.5;
                const int sides = line.IsClosed() ? n : n - 1;
                for (int s = 0; s < sides && n >= 2; ++s) {
                    const int e = (s + 1) % n;
                    if (!ok[size_t(s)] || !ok[size_t(e)])
                        continue;
                    const CXYZ0& a = w[size_t(s)];
                    const CXYZ0& b = w[size_t(e)];
                    CXYZ0 foot;
                    double footDistance = 0.0;
                    // With all z values set to 0 the 3D helper works purely in the window plane;
                    // the depth is worked out separately below.
                    if (!ProjectPointOnLine3D(CXYZ0(a.x, a.y, 0.0), CXYZ0(b.x, b.y, 0.0),
                                              CXYZ0(mx, my, 0.0), foot, footDistance))
                        continue;
                    if (foot.x < std::min(a.x, b.x) || foot.x > std::max(a.x, b.x) ||
                        foot.y < std::min(a.y, b.y) || foot.y > std::max(a.y, b.y))
                        continue;
                    const double dx = foot.x - mx, dy = foot.y - my, d2 = dx * dx + dy * dy;
                    if (d2 > 100.0 || d2 >= best)
                        continue;
                    // Window depth runs linearly along a projected line, so it is interpolated
                    // over x, or over y for an upright side. Between (100, 50, 0.2) and (200, 50,
                    // 0.4) a foot at x = 150 has depth 0.3. If both ends coincide, the first end's
                    // depth serves.
                    const double depth =
                        a.x != b.x   ? a.z + (b.z - a.z) * (foot.x - a.x) / (b.x - a.x)
                        : a.y != b.y ? a.z + (b.z - a.z) * (foot.y - a.y) / (b.y - a.y)
                                     : a.z;
                    double x = foot.x, y = foot.y, z = depth;
                    if (!UnProject(x, y, z))
                        continue;
                    // Written after UnProject has succeeded, so a side that fails there does not
                    // push out an earlier hit. Here part counts the sides of the original line,
                    // not those of a smoothed curve.
                    best = d2, found = true, type = 2, object = int(i), part = s;
                    out.Set(x + m_origin.x, y + m_origin.y, z + m_origin.z);
                }
            }
            break;
        }
        case 4:
            if (!doc->m_showTins || locked)
                break;
            for (size_t i = 0; i < doc->m_tins.size(); ++i) {
                if (!doc->m_tins[i])
                    continue;
                const CTin& tin = *doc->m_tins[i];
                CLayerDrawInfo info;
                if (!LayerDrawInfo(tin.layer, 0, true, info))
                    continue;
                for (int v = 0; v < tin.points.GetSize(); ++v) {
                    double d2 = 0.0;
                    if (!distance2(tin.points.At(v), d2) || d2 >= best)
                        continue;
                    const CXYZTin& p = tin.points.At(v);
                    best = d2, found = true, type = 5, object = int(i), part = v;
                    out.Set(p.x, p.y, p.z);
                }
            }
            break;
        case 5:
        case 6:
            found = SnapCloud(point, snapKind, type, object, part, further1, further2, out);
            // Kind 6 uses the cloud point as its starting position and then replaces out by the
            // surface point. If the interpolation fails the whole snap fails, with no return to
            // the bare cloud point. Without a snap window the radius is 1 model unit.
            if (found && snapKind == 6) {
                const CGLInteraction& ui = UI();
                const double r2 = ui.snapWindow ? ui.snapRadius * ui.snapRadius : 1.0;
                found = DynamicInterpolation(point, r2, out);
            }
            break;
        case 0: {
            if (!doc->m_showTins)
                break;
            // The pick tells which triangle lies under the cursor but not where it is met. The
            // code below projects the corners, takes the plane's depth at the cursor and carries
            // that window point back into the model.
            PickObject(point.x, point.y, 6, type, object, part, further1, further2);
            if (type != 6 || object < 0 || object >= int(doc->m_tins.size()) ||
                !doc->m_tins[size_t(object)])
                break;
            const CTin& tin = *doc->m_tins[size_t(object)];
            if (part < 0 || part >= tin.triangles.GetSize())
                break;
            const CTriInfo& tri = tin.triangles.At(part);
            if (Deleted(tri, tin.points.GetSize()))
                break;
            double w[3][3];
            bool ok = true;
            for (int k = 0; k < 3 && ok; ++k) {
                const CXYZTin& p = tin.points.At(tri.corner[k]);
                w[k][0] = p.x - m_origin.x, w[k][1] = p.y - m_origin.y, w[k][2] = p.z - m_origin.z;
                ok = ProjectToWindowUp(w[k][0], w[k][1], w[k][2]);
            }
            const double px = point.x + 0.5, py = m_viewport[3] - point.y + 0.5;
            double depth = 0.0;
            if (!ok || !PlaneDepth(w[0], w[1], w[2], px, py, depth))
                break;
            double x = px, y = py, z = depth;
            if (!UnProject(x, y, z))
                break;
            out.Set(x + m_origin.x, y + m_origin.y, z + m_origin.z);
            found = true;
            break;
        }
        default:
            break;
    }
    // A pick may have filled the indices before a later step failed; they are reset so that the
    // caller does not see an object without a valid point.
    if (!found) {
        type = 0;
        object = part = further1 = further2 = -1;
    }
    return found ? 1 : 0;
}

// Takes the point for the measuring tools by the snap kind set in the host. On success the point
// is kept in m_currentPoint and 1 is returned; on failure the previous point stays, the user gets
// a message and is led to the snap settings.
int CGLView::PickToolPoint(platform::Point point) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return 0;
    int type = 0, object = -1, part = -1, f1 = -1, f2 = -1;
    CXYZ p;
    m_currentIntensity = 0.0f;
    if (SnapToObject(point, UI().snapKind, type, object, part, f1, f2, p)) {
        m_currentPoint = p;
        m_currentPointValid = 1;
        // SnapCloud stores an intensity for cloud points, which are type 9. The interpolated kind
        // keeps that type too and so reports the intensity of the cloud point it started from.
        if (type != 9)
            m_currentIntensity = 0.0f;
        Repaint();
        return 1;
    }
    platform::ShowMessage(platform::LoadString(kIdsCannotSnap, kPickingTexts));
    doc->OnSnapSetting();
    // State 2 means that the work TIN was emptied, so a repaint takes the earlier surface off the
    // screen.
    if (m_localTinState == 2)
        Repaint();
    return 0;
}

// Returns the index in m_points of the closest point on exactly this layer, within 10 pixels, or
// -1. An empty layer name finds nothing.
int CGLView::FindNearestLayerPoint(platform::Point point, const std::string& layer) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || layer.empty())
        return -1;
    int best = -1;
    double bestD = 10.0;
    for (size_t i = 0; i < doc->m_points.size(); ++i) {
        const CXYZ& p = doc->m_points[i];
        if (p.layer != layer || !PassesClip(p, p.shown))
            continue;
        double x = p.x - m_origin.x, y = p.y - m_origin.y, z = p.z - m_origin.z;
        // Depths outside 0 to 1 lie before the near plane or behind the far one. Such a point can
        // still project close to the cursor although it is not visible, so it is passed over.
        if (!ProjectToWindow(x, y, z) || z < 0.0 || z > 1.0)
            continue;
        const double d = std::hypot(x - point.x, y - point.y);
        if (d < bestD) {
            bestD = d;
            best = int(i);
        }
    }
    return best;
}
