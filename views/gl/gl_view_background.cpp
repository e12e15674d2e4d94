// The image drawn behind the model: the ortho image in the 2D map when the map looks along
// the image's own angles, placed where its frame projects. A large image is held as one
// reduced texture and, while the view shows it larger than that texture resolves, a second
// texture of the part on screen only.
#include <GL/gl.h>

#include <algorithm>
#include <cmath>

#include "model/doc/mensura_doc.h"
#include "views/gl/gl_view.h"

namespace {

// The bound is absolute and about one rounding step at 1.0, so angles match when they were copied
// or set to the same value; a view turned by the smallest visible amount no longer matches.
constexpr double kAngleTolerance = 2.220446049250313e-16;  // 2^-52

bool SameAngles(const std::array<double, 3>& a, double r0, double r1, double r2) {
    return std::abs(a[0] - r0) <= kAngleTolerance && std::abs(a[1] - r1) <= kAngleTolerance &&
           std::abs(a[2] - r2) <= kAngleTolerance;
}

}  // namespace

// Preview mode shows its own image whatever the show flag says; in the other modes the flag
// decides. A null result means there is nothing to draw, and the pointer goes into the document,
// which keeps ownership.
const COrthoImage* CGLView::ShownOrthoImage() const {
    const CMensuraDoc* doc = GetDocument();
    if (!doc)
        return nullptr;
    if (ToolMode() == CMensuraDoc::kPreviewOrthoToolMode)
        return &doc->m_previewOrthoImage;
    return doc->m_showOrthoImages ? &doc->m_orthoImage : nullptr;
}

// The image is a flat picture in its own projection plane, so it can lie under the model only
// while the view looks along the same three angles. Turning the view by any amount makes this
// false and the background disappears.
bool CGLView::IsOrthoBackground() const {
    if (m_viewMode != kMap2D)
        return false;
    const COrthoImage* ortho = ShownOrthoImage();
    return ortho && !ortho->IsEmpty() &&
           SameAngles(m_viewAngles, ortho->rot0, ortho->rot1, ortho->rot2);
}

// Unlike ShownOrthoImage, this ignores the show flag, so the frame can be ready before the image
// is switched on. PlaceOrthoImage needs the four vertices left in m_orthoFrame.
bool CGLView::BuildOrthoImageFrame() {
    const CMensuraDoc* doc = GetDocument();
    if (!doc)
        return false;
    const COrthoImage& ortho = ToolMode() == CMensuraDoc::kPreviewOrthoToolMode
                                   ? doc->m_previewOrthoImage
                                   : doc->m_orthoImage;
    if (ortho.IsEmpty())
        return false;
    OrthoImageFrame(CWPK(ortho.rot0, ortho.rot1, ortho.rot2), ortho.xmin, ortho.xmax, ortho.ymin,
                    ortho.ymax, m_origin, m_extentMin, m_extentMax, m_orthoFrame);
    return true;
}

// Finds the window rectangle and zoom of the image by projecting two opposite frame corners. On
// false, m_imageRect and m_imageZoom keep their former values, and DrawOrthoBackground then draws
// nothing.
bool CGLView::PlaceOrthoImage() {
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    if (!IsOrthoBackground() || m_orthoFrame.GetCount() < 4)
        return false;
    const COrthoImage* ortho = ShownOrthoImage();
    SetupProjection(m_viewport[2], m_viewport[3], m_viewMode);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    // The view's transform is built from identity on a pushed matrix, read back into the members
    // and popped again, so the caller's modelview matrix survives and the early return further
    // down leaves the stack balanced.
    glLoadIdentity();
    glTranslated(m_eyeOffset.x, m_eyeOffset.y, m_eyeOffset.z);
    glRotated(m_viewAngles[0], 1.0, 0.0, 0.0);
    glRotated(m_viewAngles[1], 0.0, 1.0, 0.0);
    glRotated(m_viewAngles[2], 0.0, 0.0, 1.0);
    glScaled(m_modelScale, m_modelScale, m_modelScale);
    glGetDoublev(GL_MODELVIEW_MATRIX, m_modelView.data());
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection.data());
    glPopMatrix();
    const CVertex& a = m_orthoFrame.vertices[0];
    const CVertex& c = m_orthoFrame.vertices[2];
    // The model is drawn relative to m_origin, so the corners must be reduced by it before they
    // are projected.
    double ax = a.x - m_origin.x, ay = a.y - m_origin.y, az = a.z - m_origin.z;
    double cx = c.x - m_origin.x, cy = c.y - m_origin.y, cz = c.z - m_origin.z;
    if (!ProjectToWindow(ax, ay, az) || !ProjectToWindow(cx, cy, cz))
        return false;
    // ProjectToWindow replaces its arguments by window coordinates. Corner 0 supplies left and
    // bottom, corner 2 right and top, with y counted downwards.
    m_imageRect.Set(ax, cy, cx, ay);
    int w = 0, h = 0;
    ortho->GetDimensions(w, h);
    // Window pixels per image pixel: an image 4000 wide placed from -1500 to 6500 has zoom 2. The
    // width test avoids a division by zero.
    m_imageZoom = w > 0 ? (m_imageRect.right - m_imageRect.left) / w : 1.0;
    return true;
}

// Makes the texture that suits the present zoom ready and records the choice in m_bImageDetail.
// True means that an image is due, not that its texture was made: DrawBackgroundImage tests the
// texture flags itself. Needs m_imageRect and m_imageZoom from PlaceOrthoImage and a current GL
// context.
bool CGLView::UpdateBackgroundTextures() {
    CMensuraDoc* doc = GetDocument();
    if (!doc || !IsOrthoBackground())
        return false;
    // The camera view's photograph comes from the single image the camera view loads; the
    // 2D map shows the ortho image.
    const COrthoImage* image = ShownOrthoImage();
    if (!image || image->IsEmpty())
        return false;
    const bool linear = m_viewMode == kMap2D;
    int W = 0, H = 0;
    image->GetDimensions(W, H);
    const double vw = m_viewRect.right - m_viewRect.left, vh = m_viewRect.bottom - m_viewRect.top;
    // Scale at which the whole image fits the view, never above 1. An 8000 x 6000 image in a 1000
    // x 800 view gives min(0.125, 0.133) = 0.125, a texture of 1000 x 750.
    double s = 1.0;
    if (W > vw || H > vh)
        s = std::min(vw / W, vh / H);
    // Up to this zoom the reduced texture has at least one texel per window pixel, so the whole
    // image is drawn from it and it is made only once.
    if (s == 1.0 || m_imageZoom <= s) {
        m_bImageDetail = 0;
        if (!m_bImageTexture) {
            glGenTextures(1, &m_imageTexture);
            m_bImageTexture = MakeTexture(*image, m_imageTexture, linear, 0, 0, s, int(s * W + 0.5),
                                          int(s * H + 0.5));
        }
        return true;
    }
    m_bImageDetail = 1;
    // Above zoom 1 the image has no more detail to give, so the cut is taken at full resolution
    // and GL enlarges it.
    s = std::min(m_imageZoom, 1.0);
    const double zoom = m_imageZoom;
    // Image coordinates of the view's centre. With a view 1000 wide, left at -1500 and zoom 2 this
    // is (500 + 1500) / 2 = 1000.
    const double cx = (vw / 2.0 - m_imageRect.left) / zoom,
                 cy = (vh / 2.0 - m_imageRect.top) / zoom;
    // The cut is vw / s image pixels wide. In the same example s is 1, so it runs from 500 to 1500
    // while only 750 to 1250 is visible; the margin lets small moves reuse the texture.
    double l = cx - vw / (2.0 * s), r = cx + vw / (2.0 * s);
    double t = cy - vh / (2.0 * s), b = cy + vh / (2.0 * s);
    // Shifts a span into the image and keeps its length where the image is long enough. With size
    // 5000, -100..900 becomes 0..1000 and 4600..5600 becomes 4000..5000; a span longer than the
    // image becomes the whole of it. The far end must move before lo is overwritten.
    auto intoImage = [](double& lo, double& hi, double size) {
        if (lo < 0.0) {
            hi -= lo;
            lo = 0.0;
            hi = std::min(hi, size);
        } else if (hi > size) {
            if (lo < hi - size) {
                lo = 0.0;
                hi = size;
            } else {
                lo -= hi - size;
                hi = size;
            }
        }
    };
    intoImage(l, r, W);
    intoImage(t, b, H);
    auto clamp = [](double v, double size) { return std::clamp(v, 0.0, size); };
    // The visible part in image pixels, limited to the image: window area beside the image needs
    // no texels and must not force a new cut.
    const double vl = clamp((0.0 - m_imageRect.left) / zoom, W),
                 vr = clamp((vw - m_imageRect.left) / zoom, W),
                 vt = clamp((0.0 - m_imageRect.top) / zoom, H),
                 vb = clamp((vh - m_imageRect.top) / zoom, H);
    // The old cut serves while it covers the visible part and is at least as fine as now required,
    // so zooming in a little or panning inside the margin costs nothing.
    if (m_bDetailTexture && vl >= m_detailRect.left - kAngleTolerance &&
        vr <= m_detailRect.right + kAngleTolerance && vt >= m_detailRect.top - kAngleTolerance &&
        vb <= m_detailRect.bottom + kAngleTolerance && s - kAngleTolerance <= m_detailScale)
        return true;
    const int L = int(l), T = int(t), R = int(r + 0.5), B = int(b + 0.5);
    if (m_detailTexture != 0)
        glDeleteTextures(1, &m_detailTexture);
    glGenTextures(1, &m_detailTexture);
    m_bDetailTexture = MakeTexture(*image, m_detailTexture, linear, L, T, s, int((R - L) * s + 0.5),
                                   int((B - T) * s + 0.5));
    m_detailScale = s;
    // The rounded bounds are kept, not l, t, r and b, because the quad has to be placed where the
    // texels were really taken from.
    m_detailRect.Set(L, T, R, B);
    return true;
}

// Draws a quad in normalised coordinates, so both matrices must be identity, as
// DrawOrthoBackground sets them.
void CGLView::DrawBackgroundImage() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // During a drag the existing texture is only moved and stretched, since cutting a new one
    // would stall the movement; m_bReloadImage forces the update even then, once.
    if (!GetHost().MouseButtonDown() || m_bReloadImage) {
        m_bReloadImage = 0;
        doc->BeginWaitCursor();
        const bool ok = UpdateBackgroundTextures();
        doc->EndWaitCursor();
        if (!ok)
            return;
    }
    GLuint texture = 0;
    if (m_bImageDetail) {
        if (!m_bDetailTexture)
            return;
        texture = m_detailTexture;
    } else {
        if (!m_bImageTexture)
            return;
        texture = m_imageTexture;
    }
    glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT | GL_TEXTURE_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    // Decal mode takes the colour of an RGB texture as it is, whatever the current colour.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f}, diffuse[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT, ambient);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
    CDRect r = m_imageRect;
    if (m_bImageDetail) {
        const double z = m_imageZoom;
        // The cut lies inside the image, so its window rectangle follows from the image's own:
        // bounds 500..1500 with left at -1500 and zoom 2 give -500..1500.
        r.Set(m_imageRect.left + m_detailRect.left * z, m_imageRect.top + m_detailRect.top * z,
              m_imageRect.left + m_detailRect.right * z, m_imageRect.top + m_detailRect.bottom * z);
    }
    const double W = m_viewport[2], H = m_viewport[3];
    // Window pixels to the range -1..1 with y turned upwards: in a window 1000 wide, x = 250
    // becomes -0.5.
    auto vertex = [&](double x, double y) {
        glVertex3d((x - W / 2.0) / (W / 2.0), (H / 2.0 - y) / (H / 2.0), 0.0);
    };
    glBegin(GL_QUADS);
    // Texture coordinate 1 belongs to the upper edge, so the first texture row is the bottom of
    // the picture.
    glTexCoord2d(0.0, 1.0);
    vertex(r.left, r.top);
    glTexCoord2d(1.0, 1.0);
    vertex(r.right, r.top);
    glTexCoord2d(1.0, 0.0);
    vertex(r.right, r.bottom);
    glTexCoord2d(0.0, 0.0);
    vertex(r.left, r.bottom);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glPopAttrib();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    // Depth written earlier in the frame is dropped, so this has to run before the model is drawn;
    // the model then covers the image at any distance.
    glClear(GL_DEPTH_BUFFER_BIT);
}

// Forgets both textures and the placement, so the next update starts anew. When the context is
// ready it is made current here and released at the end; a caller that goes on drawing must make
// it current again.
void CGLView::ReleaseCameraTextures() {
    m_imageRect.Set(0.0, 0.0, 0.0, 0.0);
    m_detailRect.Set(0.0, 0.0, 0.0, 0.0);
    m_detailScale = 0.0;
    m_bImageDetail = 0;
    // At destruction the context went with every texture: only the state is reset then.
    const bool current = IsGLReady();
    if (current)
        MakeCurrent();
    // The name is tested besides the flag because a name may have been generated although
    // MakeTexture then failed.
    if (m_bImageTexture || m_imageTexture != 0) {
        if (current)
            glDeleteTextures(1, &m_imageTexture);
        m_bImageTexture = 0;
        m_imageTexture = 0;
    }
    if (m_bDetailTexture || m_detailTexture != 0) {
        if (current)
            glDeleteTextures(1, &m_detailTexture);
        m_bDetailTexture = 0;
        m_detailTexture = 0;
    }
    if (current)
        ReleaseCurrent();
}

void CGLView::DrawOrthoBackground() {
    if (!PlaceOrthoImage())
        return;
    // PlaceOrthoImage leaves the modelview stack selected, so this push and the last pop below
    // belong to that stack.
    glPushMatrix();
    // DrawBackgroundImage switches lighting on at its end; saving the lighting group here gives
    // the caller its own setting back.
    glPushAttrib(GL_LIGHTING_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    DrawBackgroundImage();
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glPopMatrix();
}
