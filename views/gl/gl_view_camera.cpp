// The camera view: the model seen through one oriented photograph, its distortion-free copy
// drawn behind the model in the photograph's own frame.
#include <QOpenGLContext>

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/matching/img_feature.h"
#include "model/doc/mensura_doc.h"
#include "orientation/state/single_image.h"
#include "platform/base/paths.h"
#include "views/gl/gl_view.h"
#include "views/gl/gl_view_camera.h"
#include "views/gl/model_draw.h"

namespace {

// What the camera image record needs of the model document.
class CameraImageDocument : public CSingleImageDocument {
public:
    // Keeps a reference, so the document must outlive this adapter and the image record that uses
    // it.
    explicit CameraImageDocument(CMensuraDoc& doc) : doc_(doc) {}
    std::string GetModelFolder() const override { return doc_.m_modelFolder; }
    int GetImageCount() const override { return doc_.m_imageList.GetCount(); }
    std::string GetImageListName(int index) const override {
        return doc_.m_imageList.GetLabel(index);
    }
    // Separators are made uniform before the name is resolved against the model folder, so names
    // stored with either kind of slash work.
    std::string ResolveModelPath(const std::string& fileName) const override {
        std::string out;
        doc_.MakeAbsoluteInModelFolder(platform::ForwardSlashes(fileName), out);
        return out;
    }
    bool GetImageRecord(int index, CImage& record) override {
        if (!doc_.GetOrientationRun().GetImageRecordAt(index, record))
            return false;
        // The orientation names its images by title; the photograph is the list's file.
        record.fileName = doc_.m_imageList.GetLabel(index);
        return true;
    }
    bool BuildSingleImage(const CImage& record, const std::string& bmpPath,
                          const std::string& infoPath) override {
        return doc_.RectifySingleImage(record, bmpPath, infoPath);
    }

private:
    CMensuraDoc& doc_;
};

// The largest side of the photograph's texture: the background needs no more than a screen.
constexpr int kCameraTextureSide = 2048;

// The settings' colour of the feature points, orange without settings.
constexpr int kColorFeaturePoint = 9;
// A COLORREF holds red in its lowest byte: 0x0080FF is red 255, green 128, blue 0.
COLORREF FeaturePointColor(const AppSettings* s) {
    return s ? s->colors[kColorFeaturePoint] : 0x0080FF;
}

// The name the feature list knows the shown photograph by: its file, else its title.
std::string ShownImageName(const CSingleImage& image) {
    return image.record.fileName.empty() ? image.GetName() : image.record.fileName;
}

}  // namespace

// Makes no GL calls and reads no view state: the camera geometry comes from the image, the
// placement from the last two arguments. The principal distance is passed as the range.
GLProjection CameraViewProjection(const CSingleImage& image, int width, int height,
                                  const CDRect& imageRect, double imageZoom) {
    GLProjectionInput in;
    in.mode = kCameraView;
    in.width = width;
    in.height = height;
    in.cameraImage = true;
    in.orthoX0 = image.GetOrigin().x;
    in.orthoY0 = image.GetOrigin().y;
    in.pixelX = image.GetPixelSize().x;
    in.pixelY = image.GetPixelSize().y;
    in.range = image.GetPrincipalDistance();
    in.imageRect = imageRect;
    in.imageZoom = imageZoom;
    return ComputeProjection(in);
}

// With all three angles zero the result is the identity. There is no translation, so callers must
// subtract the projection centre first, which is why SetCameraImage makes it m_origin.
std::array<double, 16> CameraViewModelView(const CSingleImage& image) {
    // Rotations about X by omega, Y by phi and Z by kappa, as glRotated would compose them
    // (column-major): the ground-to-camera rotation of the photograph.
    const CWPK& a = image.GetViewAngles();
    const double so = std::sin(a.omega), co = std::cos(a.omega);
    const double sp = std::sin(a.phi), cp = std::cos(a.phi);
    const double sk = std::sin(a.kappa), ck = std::cos(a.kappa);
    // Written as rows, the product X * Y * Z: a point is turned about Z first and about X last.
    // Changing the order gives a different rotation for the same angles.
    const double r[3][3] = {{cp * ck, -cp * sk, sp},
                            {co * sk + so * sp * ck, co * ck - so * sp * sk, -so * cp},
                            {so * sk - co * sp * ck, so * ck + co * sp * sk, co * cp}};
    // Stored by columns, so row 0, column 2 (the sine of phi) lands in m[8]; the elements not set
    // stay zero.
    std::array<double, 16> m{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            m[size_t(col * 4 + row)] = r[row][col];
    m[15] = 1.0;
    return m;
}

// The view mode alone is not enough: until an image with a valid index is held, the camera
// routines treat the view as not being a camera view.
bool CGLView::IsCameraView() const {
    return m_viewMode == kCameraView && m_cameraImage && m_cameraImage->GetIndex() >= 0;
}

void CGLView::OnCameraView() {
    SetViewMode(kCameraView);
}

void CGLView::BindCameraCommands() {
    OnCommand(kIdCameraView, [this] { OnCameraView(); });
    // The command needs only an image in the list, while the check mark also needs one to be
    // shown, so it can be enabled and unchecked in camera mode.
    OnUpdateCommand(kIdCameraView, [this](platform::CmdUI& ui) {
        const CMensuraDoc* doc = GetDocument();
        ui.Enable(doc && doc->m_imageList.GetCount() > 0);
        ui.SetCheck(IsCameraView() ? 1 : 0);
    });
}

// Shows the first selected image of the list. Without a document or a selection the view stays as
// it is and is not repainted.
void CGLView::SetCameraImage() {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const int index = doc->m_imageList.GetFirstSelected();
    if (index < 0)
        return;
    if (!m_cameraImage)
        m_cameraImage = std::make_unique<CSingleImage>();
    // Choosing the photograph already shown only puts the origin back on its projection centre;
    // zoom, placement and texture are kept.
    if (m_cameraImage->GetIndex() == index && IsCameraView()) {
        m_origin = m_cameraImage->GetProjectionCentre();
        Repaint();
        return;
    }
    // The polygon's points are window pixels over the previous photograph and would mean other
    // places on the new one.
    m_rubberPolygon.RemoveAll();
    m_cameraImage->Reset();
    // The adapter is made once and owned by the view; the image record gets a plain pointer to it,
    // so it must not be replaced while the record is in use.
    if (!m_cameraDocument)
        m_cameraDocument = std::make_unique<CameraImageDocument>(*doc);
    m_cameraImage->document = m_cameraDocument.get();
    // If opening fails, the origin and the fit flag keep their values and the view is still
    // repainted.
    if (m_cameraImage->Open(index)) {
        m_origin = m_cameraImage->GetProjectionCentre();
        // Fitting needs the window size of the coming frame, so it is only requested here and done
        // by PrepareCameraFrame.
        m_bFitImage = 1;
        // The photograph's texture is made again at the next frame, on the view's context.
        m_cameraTextureIndex = -1;
    }
    Repaint();
}

// Sets the zoom only; the rectangle follows from ZoomCameraImage, which has to be called
// afterwards.
void CGLView::FitCameraImage() {
    if (!m_cameraImage || m_cameraImage->GetImage().IsEmpty())
        return;
    int iw = 0, ih = 0;
    m_cameraImage->GetImage().GetDimensions(iw, ih);
    const double w = m_viewport[2], h = m_viewport[3];
    // The tighter side decides: 6000 x 4000 in a window of 1200 x 900 gives min(0.2, 0.225) = 0.2.
    // The lower bound keeps the zoom positive for a window without area, since other methods
    // divide by it.
    m_imageZoom = std::max(std::min(w / std::max(iw, 1), h / std::max(ih, 1)), 1e-6);
}

void CGLView::ZoomCameraImage(double factor, bool reset) {
    if (!m_cameraImage)
        return;
    int iw = 0, ih = 0;
    m_cameraImage->GetImage().GetDimensions(iw, ih);
    ZoomImageRect(m_imageRect, m_imageZoom, factor, reset, iw, ih, m_viewport[2] / 2.0,
                  m_viewport[3] / 2.0);
}

// Multiplies onto whatever matrix stack is selected, so the caller must have chosen the modelview
// stack.
void CGLView::RotateToCameraImage() {
    if (m_cameraImage)
        glMultMatrixd(CameraViewModelView(*m_cameraImage).data());
}

// Changes the point in place from photograph pixels to window pixels: with zoom 0.2 and left at
// 100, x = 3000 becomes 700. GetFeaturePick does the reverse, so the two must change together.
void CGLView::ImageToWindow(CXYZ0& p) const {
    p.x = p.x * m_imageZoom + m_imageRect.left;
    p.y = p.y * m_imageZoom + m_imageRect.top;
}

// False means that the camera view does not apply and nothing was touched. On true m_viewport is
// stored even if GL could not be set.
bool CGLView::ApplyCameraProjection(int width, int height) {
    if (!IsCameraView())
        return false;
    const GLProjection p =
        CameraViewProjection(*m_cameraImage, width, height, m_imageRect, m_imageZoom);
    m_viewport = {0, 0, width, height};
    // Matrices go only to the view's own context. The second test is needed because two null
    // pointers would compare equal.
    if (QOpenGLContext::currentContext() == context() && context())
        ApplyProjection(p);
    return true;
}

// Does the fit requested by SetCameraImage, once for each request. The projection depends on
// rectangle and zoom, so it must be applied again after both have changed.
void CGLView::PrepareCameraFrame() {
    if (!IsCameraView() || !m_bFitImage)
        return;
    FitCameraImage();
    ZoomCameraImage(1.0, true);
    m_bFitImage = 0;
    ApplyCameraProjection(m_viewport[2], m_viewport[3]);
}

// GL is called only while the view's own context is current; the name and index are reset either
// way, so the next DrawCameraPhoto builds a new texture.
void CGLView::ReleaseCameraPhoto() {
    if (m_cameraTexture != 0 && QOpenGLContext::currentContext() == context() && context()) {
        const GLuint name = m_cameraTexture;
        glDeleteTextures(1, &name);
    }
    m_cameraTexture = 0;
    m_cameraTextureIndex = -1;
}

void CGLView::DrawCameraPhoto() {
    if (!IsCameraView())
        return;
    const CDibEx& dib = m_cameraImage->GetImage();
    int iw = 0, ih = 0;
    dib.GetDimensions(iw, ih);
    if (iw <= 0 || ih <= 0)
        return;
    // Building is slow, so it happens only for a new photograph; the index -1 set by
    // SetCameraImage forces it.
    if (m_cameraTexture == 0 || m_cameraTextureIndex != m_cameraImage->GetIndex()) {
        ReleaseCameraPhoto();
        // Image pixels per texel, at least 1 so that a small photograph is not enlarged. For 6000
        // x 4000 it is 2.93 and the texture becomes 2048 x 1365.
        const double step = std::max(1.0, double(std::max(iw, ih)) / kCameraTextureSide);
        const int tw = std::max(1, int(iw / step)), th = std::max(1, int(ih / step));
        const bool grey = dib.GetBytesPerPixel() == 1;
        // Starts black, so a pixel that cannot be read stays black.
        std::vector<unsigned char> texels(size_t(tw) * size_t(th) * 3u, 0);
        for (int i = 0; i < th; ++i) {
            // The first texture row is the bottom of the photograph: it stands upright.
            const int y = std::min(ih - 1, int((th - 1 - i) * step));
            for (int j = 0; j < tw; ++j) {
                const int x = std::min(iw - 1, int(j * step));
                unsigned char bgr[3] = {0, 0, 0};
                unsigned char* t = &texels[(size_t(i) * size_t(tw) + size_t(j)) * 3u];
                if (grey) {
                    if (dib.GetPixel(bgr, x, y, 3))
                        t[0] = t[1] = t[2] = bgr[0];
                } else if (dib.GetPixel(bgr, x, y, 4)) {
                    // Colour pixels arrive as blue, green, red and are turned round for the GL_RGB
                    // upload below.
                    t[0] = bgr[2];
                    t[1] = bgr[1];
                    t[2] = bgr[0];
                }
            }
        }
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        // The rows are packed without padding. At the default alignment of 4, a row of 1365 texels
        // (4095 bytes) would be read as 4096 and the picture would slant.
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        // The default reduction filter expects mipmaps; none are made here, and without this line
        // the texture would count as incomplete and not be applied.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, tw, th, 0, GL_RGB, GL_UNSIGNED_BYTE, texels.data());
        m_cameraTexture = name;
        m_cameraTextureIndex = m_cameraImage->GetIndex();
    }
    // The photograph's window rectangle in normalised coordinates, behind everything.
    const double w = m_viewport[2], h = m_viewport[3];
    // The two outer corners of the photograph go through the same conversion as the features drawn
    // over it, so both stay in register at any zoom.
    CXYZ0 tl(0.0, 0.0, 0.0), br(iw, ih, 0.0);
    ImageToWindow(tl);
    ImageToWindow(br);
    const double x0 = (tl.x - w / 2.0) / (w / 2.0), x1 = (br.x - w / 2.0) / (w / 2.0);
    const double y0 = (h / 2.0 - tl.y) / (h / 2.0), y1 = (h / 2.0 - br.y) / (h / 2.0);
    glPushAttrib(GL_ENABLE_BIT | GL_DEPTH_BUFFER_BIT | GL_TEXTURE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    // The photograph leaves no depth behind, so model parts drawn later cover it however far away
    // they are.
    glDepthMask(GL_FALSE);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, GLuint(m_cameraTexture));
    // Shows the texels unchanged, whatever colour was current.
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glColor3d(1.0, 1.0, 1.0);
    glBegin(GL_QUADS);
    // The lower window edge y1 takes texture row 0, matching the bottom-first order in which the
    // texels were filled.
    glTexCoord2d(0.0, 0.0);
    glVertex3d(x0, y1, 0.0);
    glTexCoord2d(1.0, 0.0);
    glVertex3d(x1, y1, 0.0);
    glTexCoord2d(1.0, 1.0);
    glVertex3d(x1, y0, 0.0);
    glTexCoord2d(0.0, 1.0);
    glVertex3d(x0, y0, 0.0);
    glEnd();
    // The modelview stack is still selected, so it is popped first. The matrix mode is not among
    // the saved attributes and is set back by hand.
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

// True only for tools 1 to 3 in the camera view, and only while the station sheet shows a feature
// list that exists.
bool CGLView::IsFeaturePicking() const {
    if (!IsCameraView())
        return false;
    const int tool = ToolMode();
    if (tool < 1 || tool > 3)
        return false;
    const CStationSheetClicks* station = GetHost().StationSheet();
    return station && station->featureListShown && station->features;
}

// Turns the clicked polygon into photograph pixels. On false the pick is empty and the other two
// outputs are untouched; on true the pick may still be empty if nothing was clicked.
bool CGLView::GetFeaturePick(CPolyline& pick, std::string& image, double& perWindowPixel) const {
    pick = CPolyline();
    if (!IsCameraView() || !(m_imageZoom > 0.0))
        return false;
    image = ShownImageName(*m_cameraImage);
    // A window tolerance times this is a tolerance in the photograph: at zoom 0.2 one window pixel
    // spans 5 image pixels.
    perWindowPixel = 1.0 / m_imageZoom;
    for (const CVertex& v : m_rubberPolygon.vertices)
        pick.AddVertex(CVertex((v.x - m_imageRect.left) / m_imageZoom,
                               (v.y - m_imageRect.top) / m_imageZoom, 0.0));
    if (m_rubberPolygon.IsClosed())
        pick.SetClosed();
    return true;
}

void CGLView::DrawFeatureScanOverlay() {
    CMensuraDoc* doc = GetDocument();
    CStationSheetClicks* station = GetHost().StationSheet();
    // The negated comparison refuses a zoom that is not a number as well as zero, since the zoom
    // is divided by below.
    if (!doc || !IsCameraView() || IsEditLocked() || !station || !station->featureListShown ||
        !station->features || !(m_imageZoom > 0.0))
        return;
    const AppSettings* settings = GetHost().Settings();
    const double w = m_viewport[2], h = m_viewport[3];
    auto vertex = [&](double x, double y) {
        CXYZ0 p(x, y, 0.0);
        ImageToWindow(p);
        glVertex3d((p.x - w / 2.0) / (w / 2.0), (h / 2.0 - p.y) / (h / 2.0), 0.0);
    };
    // Takes the colour by value because ContrastColor may alter it for the background.
    auto colour = [&](COLORREF c) {
        ContrastColor(c);
        GlColor(c);
    };
    // At least 5 window pixels; from zoom 5 on the mark grows with the photograph and covers about
    // one image pixel.
    const float size = float(std::max(m_imageZoom, 5.0));
    glPushAttrib(GL_ENABLE_BIT | GL_POINT_BIT | GL_CURRENT_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    CImgFeatureList& list = *station->features;
    // The list's own setting is replaced for the walk and put back after it. There is no return in
    // between; one added there would leave the list changed.
    const bool single = list.singleImage;
    list.singleImage = true;
    // Selected features are drawn larger, so that they stand out even where the selection
    // colour is a state's colour too.
    for (const bool selectedPass : {false, true}) {
        // The point size cannot change between glBegin and glEnd, so each size needs a pass of its
        // own.
        glPointSize(selectedPass ? size + 4.0f : size);
        glBegin(GL_POINTS);
        // The list keeps the position of the walk itself, so nothing inside this loop may start
        // another search on it.
        for (CXYZ* f = list.FindFirstFeature(ShownImageName(*m_cameraImage)); f;
             f = list.NextFeature()) {
            if ((f->selected != 0) != selectedPass)
                continue;
            // Selection wins over the state. Of the others, mark 0 has the settings' colour, a
            // positive mark is green and a negative one red.
            if (f->selected)
                colour(SelectedObjectsColor(settings));
            else if (f->mark == 0)
                colour(FeaturePointColor(settings));
            else
                colour(f->mark > 0 ? 0x00FF00 : 0x0000FF);
            vertex(f->u, f->v);
        }
        glEnd();
    }
    list.singleImage = single;
    const int tool = ToolMode();
    glPointSize(size);
    colour(SelectedObjectsColor(settings));
    glBegin(GL_POINTS);
    // The plot tool's picked point, and the clicks of a selecting pick not yet applied.
    if (tool == kPlotTool && doc->m_pickedImagePointValid)
        vertex(doc->m_pickedImagePoint.x, doc->m_pickedImagePoint.y);
    // These clicks are window pixels, while the helper expects photograph pixels and converts
    // back, so the offset and zoom are taken out first.
    if (tool == 1)
        for (const CVertex& v : m_rubberPolygon.vertices)
            vertex((v.x - m_imageRect.left) / m_imageZoom, (v.y - m_imageRect.top) / m_imageZoom);
    glEnd();
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}
