// The model's TINs in the model view: lit, flat or smooth, filled or as wireframes, with
// their texture images. TINs larger than a moving frame can draw are shown as a point
// preview; their triangles are drawn in interleaved passes of a limited number each, which
// the timer continues into the visible buffer while the view is still, so the surface fills
// in evenly over the model. The triangles stay in a GL buffer per TIN between frames, so a
// frame only draws them. While a volume window is open the cells or prisms of the volume
// result are drawn translucently around them.
#include <QOpenGLContext>
#include <QOpenGLFunctions>

#include <GL/gl.h>

#include <algorithm>

#include "surface/volume.h"

#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

// Corner indices come from the triangle record, so this check must precede a points.At or
// vertexNormals.At made with them. With 5 points the valid range is 0 to 4; -1 or 5 rejects the
// whole triangle.
bool ValidCorners(const CTriInfo& t, int points) {
    return t.corner[0] >= 0 && t.corner[0] < points && t.corner[1] >= 0 && t.corner[1] < points &&
           t.corner[2] >= 0 && t.corner[2] < points;
}

}  // namespace

// The layer decides first. Without an area clip that is enough, even for a TIN with no triangles;
// with a clip, at least one triangle must carry shown == 1. The scan stops at the first hit but
// passes over the whole TIN when nothing is inside.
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

// Only the counts are compared, so normals are computed after triangles or points were added or
// removed. A change that keeps both counts does not trigger it. The drawing code indexes both
// arrays after this call.
void CGLView::EnsureNormals(CTin& tin) {
    if (tin.triangleNormals.GetSize() != tin.triangles.GetSize() ||
        tin.vertexNormals.GetSize() != tin.points.GetSize())
        tin.ComputeNormals();
}

// Sets state that the caller has to undo; DrawTins and DrawTinPreview bracket it with glPushAttrib
// and glPopAttrib. It also turns lighting back on after the volume elements, which are drawn
// unlit.
bool CGLView::SetupTinShading(bool preview) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    glEnable(GL_LIGHTING);
    glShadeModel(m_bSmoothShading ? GL_SMOOTH : GL_FLAT);
    // Outside the preview, a camera view gets wireframes even when TIN rendering is on.
    // BindTinTexture repeats this condition, so the two must change together or wireframes would
    // be textured.
    glPolygonMode(GL_FRONT_AND_BACK,
                  doc->m_tinRendering && (preview || !IsCameraView()) ? GL_FILL : GL_LINE);
    glDisable(GL_TEXTURE_2D);
    // Modulate multiplies the lit colour by the texture, so the shading stays visible. Decal with
    // these three-component textures shows the image colour unlit.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, m_bTextureShading ? GL_MODULATE : GL_DECAL);
    // A scan lying on the surface it was meshed from would fight the filled triangles for
    // the same depths: the surface is pushed back a little, so the points stay in front.
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(1.0f, 1.0f);
    return true;
}

// Leaves texturing switched on or off to suit this TIN, so nothing carries over from the one drawn
// before. The result goes to SetTinMaterial, which needs it to choose the base colour.
bool CGLView::BindTinTexture(const CTin& tin, bool preview) {
    const CMensuraDoc* doc = GetDocument();
    const TinTexture* t = nullptr;
    for (const auto& entry : m_tinTextureState)
        if (entry.first == &tin)
            t = &entry.second;
    // A name of -1 means the view has no texture for this TIN, and loaded is 1 only after
    // MakeTexture ran. A TIN without a record draws in its layer colour.
    const bool textured = doc && doc->m_showTextures && doc->m_tinRendering &&
                          (preview || !IsCameraView()) && t && t->name >= 0 && t->loaded == 1;
    if (textured) {
        glBindTexture(GL_TEXTURE_2D, GLuint(t->name));
        glEnable(GL_TEXTURE_2D);
    } else {
        glDisable(GL_TEXTURE_2D);
    }
    return textured;
}

void CGLView::SetTinMaterial(COLORREF color, float a, bool textured) {
    // White leaves the texture's own colours unchanged when they are multiplied by the lit
    // material. The layer colour would tint the image.
    if (textured)
        color = 0xFFFFFF;
    else
        ContrastColorNonBlack(color);
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    // A COLORREF keeps red in the low byte: 0xFF8000 gives red 0, green 128/255 = 0.50 and blue 1.
    // With lighting on, the fragment's alpha comes from the diffuse material, so this is where the
    // 0.7 of the compared TIN takes effect.
    const GLfloat diffuse[] = {float(color & 0xFF) / 255.0f, float((color >> 8) & 0xFF) / 255.0f,
                               float((color >> 16) & 0xFF) / 255.0f, a};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
}

void CGLView::ComputeTinPreviewStep() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // The sum is 64 bits wide because the int counts of several large TINs can exceed an int
    // together.
    std::int64_t sum = 0;
    for (const auto& tin : doc->m_tins)
        if (tin && IsTinShown(*tin))
            sum += tin->triangles.GetSize();
    m_tinPreviewStep = TinPreviewStep(sum, m_maxMovingTriangles);
    // The same step serves as the number of interleaved passes of the full drawing. It is raised
    // to at least 1, as a period of 0 would never advance. The reset also abandons a walk in
    // progress.
    m_tinIterator.Reset(std::max(1, m_tinPreviewStep));
}

// Stands in for the surface while the view moves: one point for every step-th triangle, placed at
// its first corner. With step 4 and 10 triangles, triangles 0, 4 and 8 give a point. The vertices
// go through m_tinBatch and not the TIN's GL buffer, so a preview never causes a buffer build.
void CGLView::DrawTinPreview(int step) {
    CMensuraDoc* doc = GetDocument();
    if (!doc || step < 1)
        return;
    glPushAttrib(GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT | GL_POINT_BIT | GL_CURRENT_BIT |
                 GL_TEXTURE_BIT);
    SetupTinShading(true);
    glPointSize(1.0f);
    const bool smooth = m_bSmoothShading != 0;
    for (const auto& tinPtr : doc->m_tins) {
        if (!tinPtr || !IsTinShown(*tinPtr))
            continue;
        CTin& tin = *tinPtr;
        EnsureNormals(tin);
        CLayerDrawInfo info;
        LayerDrawInfo(tin.layer, 0, true, info);
        SetTinMaterial(info.color, 1.0f, BindTinTexture(tin, true));
        const int nt = tin.triangles.GetSize(), np = tin.points.GetSize();
        m_tinBatch.clear();
        for (int t = 0; t < nt; t += step) {
            const CTriInfo& tri = tin.triangles.At(t);
            if (!ValidCorners(tri, np))
                continue;
            const int c = tri.corner[0];
            const CXYZ0F& n = smooth ? tin.vertexNormals.At(c) : tin.triangleNormals.At(t);
            const CXYZTin& p = tin.points.At(c);
            // The origin is subtracted in double precision before the cast. Large map coordinates
            // cast to float first would lose their fine digits and the points would jitter.
            m_tinBatch.insert(m_tinBatch.end(), {p.u, p.v, n.x, n.y, n.z, float(p.x - m_origin.x),
                                                 float(p.y - m_origin.y), float(p.z - m_origin.z)});
        }
        FlushTinBatch(GL_POINTS);
    }
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
}

// Expects eight floats per vertex in the order u, v, normal, position, which is what
// GL_T2F_N3F_V3F reads; 24 floats make 3 vertices. No array buffer may be bound here, or GL would
// take the pointer as an offset into it.
void CGLView::FlushTinBatch(GLenum mode) {
    if (m_tinBatch.empty())
        return;
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, m_tinBatch.data());
    glDrawArrays(mode, 0, GLsizei(m_tinBatch.size() / 8));
    // glInterleavedArrays switches these client arrays on, and glPushAttrib does not save client
    // state, so they are switched off by hand.
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    m_tinBatch.clear();
}

// Returns the TIN's buffer, built again only if something it depends on has changed, or null
// without a current context or a buffer name. A period of 0 or less means any pass layout will do:
// the existing one is kept, so a TIN that is drawn whole does not force a rebuild. Callers use the
// result before they ask for the next TIN.
const CGLView::TinBuffer* CGLView::UpdateTinBuffer(CTin& tin, int period) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context)
        return nullptr;
    TinBuffer* b = nullptr;
    for (auto& entry : m_tinBuffers)
        if (entry.first == &tin)
            b = &entry.second;
    if (!b)
        b = &m_tinBuffers.emplace_back(&tin, TinBuffer{}).second;
    const int np = tin.points.GetSize(), nt = tin.triangles.GetSize();
    // If the normal counts do not match, the buffer is filled with upward normals. The flag is
    // part of the comparison below, so the buffer is rebuilt once real normals exist.
    const int normals = tin.triangleNormals.GetSize() == nt && tin.vertexNormals.GetSize() == np;
    const int smooth = m_bSmoothShading != 0;
    const int areaClip = AreaClipState() != 0;
    if (period <= 0)
        period = b->period > 0 ? b->period : 1;
    // The request moves from the TIN to the buffer record. It stays there as stale until an upload
    // is done, so a call that ends without a buffer name does not lose it.
    if (tin.rebuildDisplay) {
        b->stale = true;
        tin.rebuildDisplay = 0;
    }
    // Coordinates and shown flags are not compared. If they change while the counts stay equal,
    // rebuildDisplay is what brings them into the buffer. The view origin is left out on purpose
    // of this test, since DrawTinBuffer corrects for it.
    if (!b->stale && b->name && b->period == period && b->smooth == smooth &&
        b->normals == normals && b->areaClip == areaClip && b->triangles == nt && b->points == np)
        return b;

    // The triangles of pass p are p, p + period, ...: each pass is one range of the buffer.
    std::vector<float> data;
    // The triangle index behind each buffer position, ascending within a pass. phaseStart has
    // period + 1 entries, so pass p spans phaseStart[p] to phaseStart[p + 1]. Seven triangles with
    // period 3 give order 0 3 6 1 4 2 5 and phaseStart 0 3 5 7.
    std::vector<int> order;
    std::vector<int> phaseStart;
    phaseStart.reserve(size_t(period) + 1);
    // Three corners of eight floats each make 24 per triangle.
    data.reserve(size_t(nt) * 24);
    order.reserve(size_t(nt));
    const CXYZ base = m_origin;
    for (int phase = 0; phase < period; ++phase) {
        phaseStart.push_back(int(order.size()));
        for (int t = phase; t < nt; t += period) {
            const CTriInfo& tri = tin.triangles.At(t);
            // Triangles left out here make the passes uneven, so a buffer position cannot be
            // worked out from a triangle index; order has to be searched.
            if (tri.mark < 0 || (areaClip && tri.shown != 1) || !ValidCorners(tri, np))
                continue;
            for (int k = 0; k < 3; ++k) {
                const int c = tri.corner[k];
                const CXYZTin& p = tin.points.At(c);
                const CXYZ0F n = !normals ? CXYZ0F(0.0f, 0.0f, 1.0f)
                                 : smooth ? tin.vertexNormals.At(c)
                                          : tin.triangleNormals.At(t);
                data.insert(data.end(), {p.u, p.v, n.x, n.y, n.z, float(p.x - base.x),
                                         float(p.y - base.y), float(p.z - base.z)});
            }
            order.push_back(t);
            // Past the end a period step would overflow.
            if (t > nt - period)
                break;
        }
    }
    // The closing entry gives the last pass its end.
    phaseStart.push_back(int(order.size()));
    QOpenGLFunctions* f = context->functions();
    if (!b->name) {
        GLuint name = 0;
        f->glGenBuffers(1, &name);
        b->name = name;
    }
    if (!b->name)
        return nullptr;
    f->glBindBuffer(GL_ARRAY_BUFFER, b->name);
    f->glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(data.size() * sizeof(float)),
                    data.empty() ? nullptr : data.data(), GL_STATIC_DRAW);
    // Unbound again because FlushTinBatch passes plain memory pointers.
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    // The state is recorded only after the upload, so an early return above leaves the buffer
    // marked as out of date.
    b->stale = false;
    b->period = period;
    b->smooth = smooth;
    b->normals = normals;
    b->areaClip = areaClip;
    b->triangles = nt;
    b->points = np;
    b->base = base;
    b->order = std::move(order);
    b->phaseStart = std::move(phaseStart);
    ++m_tinBufferBuilds;
    return b;
}

// from and count are in triangles, as positions in the buffer's order and not as triangle indices
// of the TIN. Three vertices belong to each.
void CGLView::DrawTinBuffer(const TinBuffer& buffer, int from, int count) {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !buffer.name || count <= 0)
        return;
    QOpenGLFunctions* f = context->functions();
    // The vertices are relative to the origin they were taken at; the view may have moved
    // its origin since.
    glPushMatrix();
    // Example: a point at x 105 stored with base 100 is 5. If the origin is now 103, the shift of
    // -3 gives 2, which is 105 - 103. Moving the origin therefore needs no new upload.
    glTranslated(buffer.base.x - m_origin.x, buffer.base.y - m_origin.y,
                 buffer.base.z - m_origin.z);
    f->glBindBuffer(GL_ARRAY_BUFFER, buffer.name);
    // The buffer has to be bound before this call: only then does the null pointer mean offset 0
    // in the buffer.
    glInterleavedArrays(GL_T2F_N3F_V3F, 0, nullptr);
    glDrawArrays(GL_TRIANGLES, GLint(from) * 3, GLsizei(count) * 3);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glDisableClientState(GL_VERTEX_ARRAY);
    f->glBindBuffer(GL_ARRAY_BUFFER, 0);
    glPopMatrix();
}

// Drops the buffers of TINs the document no longer holds, or every buffer with all set or without
// a document. The stored TIN pointer is only compared, never followed, because its TIN may be
// gone. GL names are deleted only with a current context; the records go in either case.
void CGLView::ReleaseTinBuffers(bool all) {
    const CMensuraDoc* doc = GetDocument();
    QOpenGLContext* context = QOpenGLContext::currentContext();
    std::erase_if(m_tinBuffers, [&](const auto& entry) {
        const bool held = !all && doc &&
                          std::any_of(doc->m_tins.begin(), doc->m_tins.end(),
                                      [&](const auto& tin) { return tin.get() == entry.first; });
        if (held)
            return false;
        if (context && entry.second.name) {
            const GLuint name = entry.second.name;
            context->functions()->glDeleteBuffers(1, &name);
        }
        return true;
    });
}

bool CGLView::IsVolumeShown() const {
    const CMensuraDoc* doc = GetDocument();
    return doc && GetHost().VolumeWindowOpen();
}

// The result -1 matches no layer in IsOnLayer. As WalkTins' skipLayer it therefore skips nothing,
// and in DrawVolumeCellsAfter it selects no TIN.
int CGLView::ComparedTinLayer() const {
    const CMensuraDoc* doc = GetDocument();
    if (!doc || !IsVolumeShown())
        return -1;
    return doc->m_volume.secondLayerIndex;
}

// A TIN refers to its layer by name, so the index is turned into a name first. An index out of
// range yields false.
bool CGLView::IsOnLayer(const CTin& tin, int layerIndex) const {
    const CMensuraDoc* doc = GetDocument();
    return doc && layerIndex >= 0 && size_t(layerIndex) < doc->m_layers.size() &&
           doc->m_layers[size_t(layerIndex)].name == tin.layer;
}

// Draws one limited portion of the current pass and leaves m_tinIterator at the last triangle
// drawn, so that the next call can go on from there. Returns false only if the walk could not be
// continued. The caller must have a document and have set up the shading.
bool CGLView::WalkTins(bool restart, int onlyLayer, int skipLayer, float alpha) {
    CMensuraDoc* doc = GetDocument();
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
            return false;
        }
        // The triangle the iterator stands at was drawn by the call before, so the walk resumes
        // one further on.
        tin = it.currentTin;
        tri = tin ? it.NextTriangle() : nullptr;
    }
    if (restart)
        ReleaseTinBuffers(false);
    const int period = std::max(1, it.period);
    // The triangle that passes the limit is the last of this call.
    const std::int64_t budget = std::int64_t(m_maxMovingTriangles) + 2;
    std::int64_t drawn = 0;
    bool stopped = false;
    while (tin) {
        // With onlyLayer at 0 or above only that layer's TINs are drawn and skipLayer is ignored;
        // otherwise all TINs except those on skipLayer.
        const bool wanted =
            onlyLayer >= 0 ? IsOnLayer(*tin, onlyLayer) : !IsOnLayer(*tin, skipLayer);
        if (wanted && tri && IsTinShown(*tin)) {
            EnsureNormals(*tin);
            CLayerDrawInfo info;
            LayerDrawInfo(tin->layer, 0, true, info);
            SetTinMaterial(info.color, alpha, BindTinTexture(*tin, false));
            const TinBuffer* b = UpdateTinBuffer(*tin, period);
            const int phase = it.passCounter;
            if (b && phase >= 0 && phase + 1 < int(b->phaseStart.size())) {
                // This pass's range of the buffer, from the triangle the walk stands at.
                const auto first = b->order.begin() + b->phaseStart[size_t(phase)];
                const auto last = b->order.begin() + b->phaseStart[size_t(phase) + 1];
                // The triangle the walk stands at may have been left out of the buffer. If the
                // pass holds 0 and 6 because 3 is hidden, a walk at 3 continues with 6.
                const auto from = std::lower_bound(first, last, it.triangleIndex);
                std::int64_t count = last - from;
                // Example: with a limit of 1000 the budget is 1002. After 900 triangles, a range
                // of 300 is cut to 102 and the walk stops. An exact fit also stops, and the next
                // call finds the rest of the range empty and moves on.
                if (count > 0 && drawn + count >= budget) {
                    count = budget - drawn;
                    stopped = true;
                }
                if (count > 0) {
                    DrawTinBuffer(*b, int(from - b->order.begin()), int(count));
                    drawn += count;
                    // Stores the TIN's own triangle index and not the buffer position, so the walk
                    // can resume even if the buffer has been rebuilt in between.
                    it.triangleIndex = *(from + (count - 1));
                }
            }
            if (stopped)
                break;
        }
        tin = it.NextTin();
        tri = tin ? it.Current() : nullptr;
    }
    glDisable(GL_TEXTURE_2D);
    // Three outcomes: a stop inside a pass continues at the same place, a finished pass with
    // another to follow starts again at the first TIN, and after the last pass nothing is pending.
    if (stopped) {
        m_bTinRestart = 0;
    } else if (it.Next()) {
        m_bTinRestart = 1;
    } else {
        m_bTinPending = 0;
        m_bTinRestart = 0;
    }
    return true;
}

void CGLView::DrawTins(bool restart) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // Order matters for the blending: the first group of volume elements, then the opaque TINs,
    // then the second group and the compared TIN over them.
    glPushAttrib(GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_ENABLE_BIT | GL_LINE_BIT | GL_CURRENT_BIT |
                 GL_TEXTURE_BIT | GL_COLOR_BUFFER_BIT);
    const bool volume = IsVolumeShown();
    if (volume && !m_bTinsDone) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        DrawVolumeCellsBefore();
    }
    SetupTinShading(false);
    glLineWidth(1.0f);
    // The compared TIN is kept out of the walk because DrawVolumeCellsAfter draws it
    // translucently; an opaque copy would hide what lies beneath.
    const bool walked = WalkTins(restart, -1, volume ? ComparedTinLayer() : -1, 1.0f);
    if (volume && walked) {
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        DrawVolumeCellsAfter(restart);
    }
    glPopAttrib();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
}

// Draws the records from up to but not including to, cut to the number present. Both callers cull
// faces, so the corner order of each face decides whether it is seen.
void CGLView::DrawVolumeElements(size_t from, size_t to, float alpha) {
    const CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const CVolumeState& v = doc->m_volume;
    const CXYZ0 o(m_origin.x, m_origin.y, m_origin.z);
    to = std::min(to, v.records.size());
    for (size_t i = from; i < to; ++i) {
        const CVolumePara& e = v.records[i];
        if (e.kind == 0)
            glColor4f(1.0f, 0.0f, 0.0f, alpha);
        else
            glColor4f(0.0f, 0.0f, 1.0f, alpha);
        if (v.gridMode) {
            // The index counts whole cells, and the centre lies an odd number of half cells from
            // the origin: origin 10, half cell 0.5 and index 3 give 13.5. With a display step of 4
            // the box runs from 11.5 to 15.5 and so covers the width of four cells.
            const double cx = v.gridOriginX + v.halfCellX * (2.0 * e.x[0] + 1.0);
            const double cy = v.gridOriginY + v.halfCellY * (2.0 * e.y[0] + 1.0);
            const double f = std::max(1, v.displayStep);
            const double x0 = cx - f * v.halfCellX - o.x, x1 = cx + f * v.halfCellX - o.x;
            const double y0 = cy - f * v.halfCellY - o.y, y1 = cy + f * v.halfCellY - o.y;
            const double z0 = e.z[0] - o.z, z1 = e.zRef[0] - o.z;
            const double faces[6][4][3] = {
                {{x0, y0, z0}, {x0, y1, z0}, {x1, y1, z0}, {x1, y0, z0}},
                {{x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}},
                {{x0, y0, z0}, {x1, y0, z0}, {x1, y0, z1}, {x0, y0, z1}},
                {{x1, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x1, y0, z1}},
                {{x1, y1, z0}, {x0, y1, z0}, {x0, y1, z1}, {x1, y1, z1}},
                {{x0, y1, z0}, {x0, y0, z0}, {x0, y0, z1}, {x0, y1, z1}}};
            glBegin(GL_QUADS);
            for (const auto& face : faces)
                for (const auto& c : face)
                    glVertex3d(c[0], c[1], c[2]);
            glEnd();
        } else {
            glBegin(GL_QUADS);
            for (int k = 0; k < 3; ++k) {
                const int n = (k + 1) % 3;
                // Outward for corners counter-clockwise in plan, like the top triangle.
                glVertex3d(e.x[k] - o.x, e.y[k] - o.y, e.z[k] - o.z);
                glVertex3d(e.x[k] - o.x, e.y[k] - o.y, e.zRef[k] - o.z);
                glVertex3d(e.x[n] - o.x, e.y[n] - o.y, e.zRef[n] - o.z);
                glVertex3d(e.x[n] - o.x, e.y[n] - o.y, e.z[n] - o.z);
            }
            glEnd();
            glBegin(GL_TRIANGLES);
            for (int k = 0; k < 3; ++k)
                glVertex3d(e.x[k] - o.x, e.y[k] - o.y, e.z[k] - o.z);
            // The reference side runs through the corners backwards, so that it faces the opposite
            // way from the first triangle.
            for (int k = 2; k >= 0; --k)
                glVertex3d(e.x[k] - o.x, e.y[k] - o.y, e.zRef[k] - o.z);
            glEnd();
        }
    }
}

void CGLView::DrawVolumeCellsBefore() {
    const CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const CVolumeState& v = doc->m_volume;
    const int step = m_tinPreviewStep;
    const float alpha = VolumeCellAlpha(v.records.size(), m_bInertia != 0, step);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // Without the depth test GL writes no depth either, so these elements blend with one another
    // and the TINs drawn next cover them.
    glDisable(GL_DEPTH_TEST);
    // glColor has no effect on lit geometry. SetupTinShading switches the lighting on again before
    // the TINs.
    glDisable(GL_LIGHTING);
    glEnable(GL_CULL_FACE);
    // belowCount divides the records: those before it are drawn here, the rest in
    // DrawVolumeCellsAfter. Both clamp it alike, so no record is drawn twice or missed.
    const size_t split = size_t(std::clamp(v.belowCount, 0, int(v.records.size())));
    DrawVolumeElements(0, split, alpha);
    if (GetHost().ReferencePlaneShown()) {
        float planeAlpha = 0.3f;
        // A step of 6 gives 0.3 / 10 = 0.03, a much fainter plane.
        if (!v.gridMode && !m_bInertia && step > 1)
            planeAlpha /= float(step + 4);
        glColor4f(1.0f, 1.0f, 1.0f, planeAlpha);
        const CXYZ0 o(m_origin.x, m_origin.y, m_origin.z);
        glBegin(GL_QUADS);
        for (const CXYZ0& c : v.referenceCorners)
            glVertex3d(c.x - o.x, c.y - o.y, c.z - o.z);
        glEnd();
        if (!v.gridMode) {
            glColor4f(0.0f, 0.0f, 0.0f, 0.3f);
            glLineWidth(5.0f);
            glBegin(GL_LINE_LOOP);
            for (const CXYZ0& c : v.referenceCorners)
                glVertex3d(c.x - o.x, c.y - o.y, c.z - o.z);
            glEnd();
            glLineWidth(1.0f);
        }
    }
    glEnable(GL_DEPTH_TEST);
    if (m_bHideBackFaces)
        glEnable(GL_CULL_FACE);
    else
        glDisable(GL_CULL_FACE);
}

void CGLView::DrawVolumeCellsAfter(bool /*restart*/) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
    const CVolumeState& v = doc->m_volume;
    // Blended elements painted again into the same picture would grow denser, so both groups are
    // drawn only while this flag is clear.
    if (!m_bTinsDone) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glEnable(GL_CULL_FACE);
        glDisable(GL_LIGHTING);
        const size_t split = size_t(std::clamp(v.belowCount, 0, int(v.records.size())));
        DrawVolumeElements(split, v.records.size(),
                           VolumeCellAlpha(v.records.size(), m_bInertia != 0, m_tinPreviewStep));
        glEnable(GL_DEPTH_TEST);
        if (m_bHideBackFaces)
            glEnable(GL_CULL_FACE);
        else
            glDisable(GL_CULL_FACE);
    }
    // The compared TIN, translucent over the elements. It is drawn whole: the passes of the
    // other TINs keep their own walk.
    SetupTinShading(false);
    const int layer = ComparedTinLayer();
    for (const auto& tinPtr : doc->m_tins) {
        if (!tinPtr || !IsOnLayer(*tinPtr, layer) || !IsTinShown(*tinPtr))
            continue;
        CTin& tin = *tinPtr;
        EnsureNormals(tin);
        CLayerDrawInfo info;
        LayerDrawInfo(tin.layer, 0, true, info);
        SetTinMaterial(info.color, 0.7f, BindTinTexture(tin, false));
        // Period 0 accepts whatever passes the buffer has. Its order covers all of them, so the
        // full range draws each buffered triangle once.
        if (const TinBuffer* b = UpdateTinBuffer(tin, 0))
            DrawTinBuffer(*b, 0, int(b->order.size()));
    }
    glDisable(GL_TEXTURE_2D);
}

void CGLView::DrawSelectedTriangles() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    {
        // The inner block ends this object's life before the polygon mode and lighting are set
        // below, so those settings come last.
        OverlayState state;
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
        glLineWidth(5.0f);
        GlColor(SelectedObjectsColor(GetHost().Settings()));
        for (const auto& tinPtr : doc->m_tins) {
            CLayerDrawInfo info;
            if (!tinPtr || !LayerDrawInfo(tinPtr->layer, 0, true, info))
                continue;
            const CTin& tin = *tinPtr;
            const int np = tin.points.GetSize();
            glBegin(GL_TRIANGLES);
            for (int t = 0; t < tin.triangles.GetSize(); ++t) {
                const CTriInfo& tri = tin.triangles.At(t);
                // A triangle counts as selected by its own mark above 0, or through its TIN if the
                // mark is not negative. Negative marks are left out here as they are in the
                // buffers.
                if (!(tri.mark > 0 || (tin.selected && tri.mark >= 0)) || !ValidCorners(tri, np))
                    continue;
                // All three corners are worked out before any is sent. GL groups vertices by
                // threes, so a triangle given up halfway would shift the corners of those that
                // follow.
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
        GlColor(SelectedObjectsColor(GetHost().Settings()));
        // One glBegin spans all TINs, so nothing called before glEnd may issue GL commands other
        // than vertex data.
        glBegin(GL_POINTS);
        for (const auto& tinPtr : doc->m_tins) {
            CLayerDrawInfo info;
            if (!tinPtr || !LayerDrawInfo(tinPtr->layer, 0, true, info))
                continue;
            const CTin& tin = *tinPtr;
            const int np = tin.points.GetSize();
            for (int t = 0; t < tin.triangles.GetSize(); ++t) {
                const CTriInfo& tri = tin.triangles.At(t);
                // Points are reached through the triangles, so a selected point that no triangle
                // uses is not marked, and a shared one is drawn repeatedly at the same place.
                // Corners are checked singly: one bad index does not hide the other two.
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
