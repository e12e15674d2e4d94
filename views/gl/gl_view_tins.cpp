// The model's TINs in the model view: lit, flat or smooth, filled or as wireframes. TINs
// larger than a moving frame can draw are shown as a point preview; their triangles are
// drawn in interleaved passes of a limited number each, which the timer continues into the
// visible buffer while the view is still, so the surface fills in evenly over the model.
#include <GL/gl.h>

#include <algorithm>

#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

bool ValidCorners(const CTriInfo& t, int points) {
    return t.corner[0] >= 0 && t.corner[0] < points && t.corner[1] >= 0 && t.corner[1] < points &&
           t.corner[2] >= 0 && t.corner[2] < points;
}

}  // namespace

bool CGLView::IsTinShown(const CTin& tin) const {
    CLayerDrawInfo info;
    if (!LayerDrawInfo(tin.layer, 0, true, info))
        return false;
    if (AreaClipState() == 0)
        return true;
    for (int t = 0; t < tin.triangles.GetSize(); ++t)
        if (tin.triangles.At(t).shown == 1)
            return true;
    return false;
}

void CGLView::EnsureNormals(CTin& tin) {
    if (tin.triangleNormals.GetSize() != tin.triangles.GetSize() ||
        tin.vertexNormals.GetSize() != tin.points.GetSize())
        tin.ComputeNormals();
}

bool CGLView::SetupTinShading() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    glEnable(GL_LIGHTING);
    glShadeModel(m_bSmoothShading ? GL_SMOOTH : GL_FLAT);
    glPolygonMode(GL_FRONT_AND_BACK, doc->m_tinRendering && !IsCameraView() ? GL_FILL : GL_LINE);
    // TIN textures come with the texture display; until then every TIN takes its colour.
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m_bTextureShading ? GL_MODULATE : GL_DECAL);
    return true;
}

void CGLView::SetTinMaterial(COLORREF color, float a) {
    ContrastColorNonBlack(color);
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat diffuse[] = {float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                               float((color >> 16) & 0xFF) / 255.0f, a};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
}

void CGLView::ComputeTinPreviewStep() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    std::int64_t sum = 0;
    for (const auto& tin : doc->m_tins)
        if (tin && IsTinShown(*tin))
            sum += tin->triangles.GetSize();
    m_tinPreviewStep = TinPreviewStep(sum, m_maxMovingTriangles);
    m_tinIterator.Reset(std::max(1, m_tinPreviewStep));
}

void CGLView::DrawTinPreview(int step) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || step < 1)
        return;
    glPushAttrib(GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT | GL_POINT_BIT | GL_CURRENT_BIT);
    SetupTinShading();
    glPointSize(1.0f);
    const bool smooth = m_bSmoothShading != 0;
    for (const auto& tinPtr : doc->m_tins) {
        if (!tinPtr || !IsTinShown(*tinPtr))
            continue;
        CTin& tin = *tinPtr;
        EnsureNormals(tin);
        CLayerDrawInfo info;
        LayerDrawInfo(tin.layer, 0, true, info);
        SetTinMaterial(info.color, 1.0f);
        const int nt = tin.triangles.GetSize(), np = tin.points.GetSize();
        m_tinBatch.clear();
        for (int t = 0; t < nt; t += step) {
            const CTriInfo& tri = tin.triangles.At(t);
            if (!ValidCorners(tri, np))
                continue;
            const int c = tri.corner[0];
            const CXYZ0F& n = smooth ? tin.vertexNormals.At(c) : tin.triangleNormals.At(t);
            const CXYZTin& p = tin.points.At(c);
            m_tinBatch.insert(m_tinBatch.end(), {n.x, n.y, n.z, float(p.x - m_origin.x),
                                                 float(p.y - m_origin.y), float(p.z - m_origin.z)});
        }
        if (!m_tinBatch.empty()) {
            glInterleavedArrays(GL_N3F_V3F, 0, m_tinBatch.data());
            glDrawArrays(GL_POINTS, 0, GLsizei(m_tinBatch.size() / 6));
            glDisableClientState(GL_NORMAL_ARRAY);
            glDisableClientState(GL_VERTEX_ARRAY);
        }
    }
    glPopAttrib();
}

void CGLView::DrawTins(bool restart) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    CTinIterator& it = m_tinIterator;
    CTin* tin = nullptr;
    const CTriInfo* tri = nullptr;
    if (restart) {
        it.tins = &doc->m_tins;
        tin = it.FirstTin();
        tri = tin ? it.Current() : nullptr;
    } else {
        // The walk goes on only over the TIN array it started on, at a TIN it still holds.
        if (it.tins != &doc->m_tins || it.tinIndex < 0 || it.tinIndex >= int(doc->m_tins.size()) ||
            doc->m_tins[size_t(it.tinIndex)].get() != it.currentTin) {
            m_bTinPending = 0;
            m_bTinRestart = 0;
            return;
        }
        tin = it.currentTin;
        tri = tin ? it.NextTriangle() : nullptr;
    }
    glPushAttrib(GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT);
    SetupTinShading();
    glLineWidth(1.0f);
    const bool smooth = m_bSmoothShading != 0;
    const bool areaClip = AreaClipState() != 0;
    long long drawn = 0;
    bool stopped = false;
    while (tin) {
        if (IsTinShown(*tin)) {
            EnsureNormals(*tin);
            CLayerDrawInfo info;
            LayerDrawInfo(tin->layer, 0, true, info);
            SetTinMaterial(info.color, 1.0f);
            const int np = tin->points.GetSize();
            const bool normals = tin->triangleNormals.GetSize() == tin->triangles.GetSize() &&
                                 tin->vertexNormals.GetSize() == np;
            m_tinBatch.clear();
            for (; tri; tri = it.NextTriangle()) {
                if (tri->mark < 0 || (areaClip && tri->shown != 1) || !ValidCorners(*tri, np))
                    continue;
                for (int k = 0; k < 3; ++k) {
                    const int c = tri->corner[k];
                    const CXYZTin& p = tin->points.At(c);
                    const CXYZ0F n = !normals ? CXYZ0F(0.0f, 0.0f, 1.0f)
                                     : smooth ? tin->vertexNormals.At(c)
                                              : tin->triangleNormals.At(it.triangleIndex);
                    m_tinBatch.insert(m_tinBatch.end(),
                                      {n.x, n.y, n.z, float(p.x - m_origin.x),
                                       float(p.y - m_origin.y), float(p.z - m_origin.z)});
                }
                // The triangle that passes the limit is the last of this call.
                if (drawn++ > m_maxMovingTriangles) {
                    stopped = true;
                    break;
                }
            }
            if (!m_tinBatch.empty()) {
                glInterleavedArrays(GL_N3F_V3F, 0, m_tinBatch.data());
                glDrawArrays(GL_TRIANGLES, 0, GLsizei(m_tinBatch.size() / 6));
                glDisableClientState(GL_NORMAL_ARRAY);
                glDisableClientState(GL_VERTEX_ARRAY);
            }
            if (stopped)
                break;
        }
        tin = it.NextTin();
        tri = tin ? it.Current() : nullptr;
    }
    if (stopped) {
        m_bTinRestart = 0;
    } else if (it.Next()) {
        m_bTinRestart = 1;
    } else {
        m_bTinPending = 0;
        m_bTinRestart = 0;
    }
    glPopAttrib();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

void CGLView::DrawSelectedTriangles() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        OverlayState state;
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glLineWidth(5.0f);
        GlColor(SelectedObjectsColor(GetHost().settings));
        for (const auto& tinPtr : doc->m_tins) {
            CLayerDrawInfo info;
            if (!tinPtr || !LayerDrawInfo(tinPtr->layer, 0, true, info))
                continue;
            const CTin& tin = *tinPtr;
            const int np = tin.points.GetSize();
            glBegin(GL_TRIANGLES);
            for (int t = 0; t < tin.triangles.GetSize(); ++t) {
                const CTriInfo& tri = tin.triangles.At(t);
                if (!(tri.mark > 0 || (tin.selected && tri.mark >= 0)) || !ValidCorners(tri, np))
                    continue;
                double x[3], y[3];
                bool visible = true;
                for (int k = 0; k < 3 && visible; ++k)
                    visible = OverlayPosition(tin.points.At(tri.corner[k]), x[k], y[k]);
                if (!visible)
                    continue;
                for (int k = 0; k < 3; ++k)
                    glVertex3d(x[k], y[k], -m_nearPlane);
            }
            glEnd();
        }
    }
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_LIGHTING);
}

void CGLView::DrawSelectedTinVertices() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        OverlayState state;
        glPointSize(5.0f);
        GlColor(SelectedObjectsColor(GetHost().settings));
        glBegin(GL_POINTS);
        for (const auto& tinPtr : doc->m_tins) {
            CLayerDrawInfo info;
            if (!tinPtr || !LayerDrawInfo(tinPtr->layer, 0, true, info))
                continue;
            const CTin& tin = *tinPtr;
            const int np = tin.points.GetSize();
            for (int t = 0; t < tin.triangles.GetSize(); ++t) {
                const CTriInfo& tri = tin.triangles.At(t);
                for (int k = 0; k < 3; ++k) {
                    const int c = tri.corner[k];
                    double x, y;
                    if (c >= 0 && c < np && tin.points.At(c).selected &&
                        OverlayPosition(tin.points.At(c), x, y))
                        glVertex3d(x, y, -m_nearPlane);
                }
            }
        }
        glEnd();
    }
    glEnable(GL_LIGHTING);
}
