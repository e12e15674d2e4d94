/*
 * Draws the measurement model and keeps the projection, angles, fonts and display data it needs.
 * Commands and messages mostly change a few fields, set flags such as m_bRebuild or m_bFitPending
 * and ask for a repaint; RenderScene acts on the flags in the next frame. That full frame goes to
 * the back buffer and leaves clouds and TINs marked as pending. The timer then adds them bit by
 * bit through DrawIncrement, straight into the front buffer, until the work is done or a newer
 * frame replaces it.
 */
#include "views/gl/gl_view.h"

#include <QOpenGLContext>

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/geometry/angles.h"
#include "dialogs/clip_dlgs.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/strings.h"
#include "platform/ui/application.h"
#include "platform/ui/frame.h"
#include "platform/ui/input.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"

namespace {

// The three numbers are omega, phi and kappa in degrees, as FormatAnglePane passes them.
constexpr platform::StringEntry kTexts[] = {
    {CGLView::kIdsAnglePane, "ANGLE %.3lf, %.3lf, %.3lf"},
};

// Indices into the settings' font and colour tables.
constexpr int kFontGridText = 0, kFontPointName = 1, kFontGridTextModel = 3,
              kFontPointNameModel = 4, kFontCoordinateModel = 5, kFontColorBarModel = 6;
constexpr int kColorModelBackground = 7;
// Light grey, used when the host has no settings to give.
constexpr COLORREF kDefaultModelBackground = 0xC0C0C0;

// Hands out the static pointer by reference, so that SetHost can write it and GetHost can read it.
// As a local static it does not depend on the order in which source files set up their globals.
CGLView::Host*& InstalledGLHost() {
    static CGLView::Host* host = nullptr;
    return host;
}

// Rx(omega) * Ry(phi) * Rz(kappa), degrees in, row-major out.
std::array<double, 9> RotationXYZ(const std::array<double, 3>& degrees) {
    const double o = degrees[0] * kDegToRad, p = degrees[1] * kDegToRad, k = degrees[2] * kDegToRad;
    const double co = std::cos(o), so = std::sin(o), cp = std::cos(p), sp = std::sin(p),
                 ck = std::cos(k), sk = std::sin(k);
    // With omega -90 and the other angles 0, the rows are (1, 0, 0), (0, 0, 1) and (0, -1, 0).
    // DeviceViewLookAt takes its direction from the third row.
    return {cp * ck,
            -cp * sk,
            sp,
            co * sk + so * sp * ck,
            co * ck - so * sp * sk,
            -so * cp,
            so * sk - co * sp * ck,
            so * ck + co * sp * sk,
            co * cp};
}

// The code point of a single-byte character code of the system code page (CP932):
// ASCII and the half-width katakana; 0 for the rest.
char32_t SingleByteChar(unsigned code) {
    if (code >= 0x20 && code < 0x7F)
        return code;
    // The 63 codes keep their order: 0xA1 gives U+FF61 and 0xDF gives U+FF9F. SingleByteCode is
    // the way back, so the two ranges must stay in step.
    if (code >= 0xA1 && code <= 0xDF)
        return 0xFF61 + (code - 0xA1);
    return 0;
}

// The single-byte code of a code point, or -1 when it needs a double-byte list.
int SingleByteCode(char32_t c) {
    if (c < 0x80)
        return int(c);
    if (c >= 0xFF61 && c <= 0xFF9F)
        return int(0xA1 + (c - 0xFF61));
    return -1;
}

// Reads the length of each sequence from its lead byte. A byte that cannot start a sequence, or
// whose sequence would run past the end of the string, gives one '?' and the loop moves on by a
// single byte, so it ends for every input.
std::vector<char32_t> DecodeUtf8(const std::string& s) {
    std::vector<char32_t> out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char b = static_cast<unsigned char>(s[i]);
        int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + size_t(n) > s.size()) {
            out.push_back(U'?');
            ++i;
            continue;
        }
        // The lead byte gives its low bits and each following byte six more. E3 81 82 has length
        // 3: 3, then 3 * 64 + 1 = 0xC1, then 0xC1 * 64 + 2 = 0x3042.
        char32_t c = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
        for (int k = 1; k < n; ++k)
            c = (c << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
        out.push_back(c);
        i += size_t(n);
    }
    return out;
}

}  // namespace

// Stores the pointer without taking ownership, so the host has to live as long as views may ask
// for it. Null brings back the fallback of GetHost.
void CGLView::SetHost(Host* host) {
    InstalledGLHost() = host;
}

CGLView::Host& CGLView::GetHost() {
    static Host fallback;
    Host* host = InstalledGLHost();
    return host ? *host : fallback;
}

void CGLView::Host::SetToolMode(int mode) {
    ModelHost().SetToolMode(mode);
}

// One static object serves all callers of this implementation, so views under such a host share
// their interaction state.
CGLInteraction& CGLView::Host::Interaction() {
    static CGLInteraction own;
    return own;
}

void CGLView::Host::ElevationPoint(CGLView& view, const CXYZ& p) {
    if (CMensuraDoc* doc = view.GetDocument())
        doc->OnElevationTextPicked(p);
}

CGLView::CGLView() {
    // The order counts: entries 3 and 4 are elevation and distance, the same values of m_colorMode
    // for which RenderScene updates the colour range.
    m_colorFuncs = {&CGLView::ColorByTexture,   &CGLView::GrayByIntensity,
                    &CGLView::ColorByIntensity, &CGLView::ColorByElevation,
                    &CGLView::ColorByDistance,  &CGLView::ColorByLayer};
    // An inverted extent, with the minimum above the maximum, holds no point yet. Taking the
    // minimum and maximum with a first real point replaces both corners.
    m_clipExtentMin = CXYZ(DBL_MAX, DBL_MAX, DBL_MAX);
    m_clipExtentMax = CXYZ(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    // Marks the data and asks for no repaint, so the rebuild waits for whatever frame comes next.
    OnMessage(kMsgRebuild, [this](platform::WParam, platform::LParam) {
        m_bRebuild = 1;
        return platform::LResult(0);
    });
    // The Input button of the elevation-text window: its point becomes an elevation text.
    OnMessage(kMsgElevationInput, [this](platform::WParam, platform::LParam) {
        CXYZ p;
        CMensuraDoc* doc = GetDocument();
        if (doc && GetHost().ElevationInput(p)) {
            doc->OnElevationTextPicked(p);
            m_bRebuild = 1;
            // RenderScene passes this flag on as refreshSmoothing. A new elevation text leaves the
            // polylines alone, so 0 spares them a new smoothing.
            m_bRebuildExtent = 0;
            Repaint();
        }
        return platform::LResult(0);
    });
    OnMessage(kMsgClipClosed, [this](platform::WParam, platform::LParam) {
        if (GetDocument()) {
            m_bRebuild = 1;
            Repaint();
            m_farPlane = 5000.0;
            m_nearPlane = 1.0;
        }
        return platform::LResult(0);
    });
    BindCommands();
}

CGLView::~CGLView() {
    // A view whose context went before it was never told; the quadric is plain memory.
    if (m_quadric)
        gluDeleteQuadric(m_quadric);
}

void CGLView::BindCommands() {
    // Builds a handler for one axis and direction. The interval is read from the document when the
    // command runs, so a changed interval counts from the next turn on.
    auto rotate = [this](int axis, double sign) {
        return [this, axis, sign] {
            if (CMensuraDoc* doc = GetDocument())
                RotateBy(axis, sign * doc->m_rotationInterval);
        };
    };
    OnCommand(kIdOmegaMinus, rotate(0, -1.0));
    OnCommand(kIdOmegaPlus, rotate(0, 1.0));
    OnCommand(kIdPhiMinus, rotate(1, -1.0));
    OnCommand(kIdPhiPlus, rotate(1, 1.0));
    OnCommand(kIdKappaMinus, rotate(2, -1.0));
    OnCommand(kIdKappaPlus, rotate(2, 1.0));
    OnCommand(kIdResetAngles, [this] { ResetAngles(); });
    OnCommand(kIdRotationAxis, [this] { OnRotationAxis(); });
    OnCommand(kIdProjectionCycle, [this] { CycleProjection(); });
    OnCommand(kIdMap2D, [this] { SetViewMode(kMap2D); });
    OnCommand(kIdPerspective, [this] { SetViewMode(kPerspective); });
    OnCommand(kIdParallel, [this] { SetViewMode(kParallel); });
    OnCommand(kIdDeviceView, [this] {
        CMensuraDoc* doc = GetDocument();
        if (!doc)
            return;
        doc->m_stations.ShowOnlyCurrent();
        SetViewMode(kDeviceView);
        doc->UpdateAllViews(nullptr);
    });
    BindCameraCommands();
    OnCommand(kIdFullDisplay, [this] { OnFullDisplay(); });
    BindInteractionCommands();
    BindPrintCommands();
    BindDisplayCommands();
    BindViewDialogCommands();
    BindOrthoAreaCommands();
    BindToolCommands();
    BindPolylineWindowMessages();

    // Point clouds: colour mode and display step.
    auto modelClouds = [this] {
        // The document's model set holds a cloud.
        return GetDocument() && m_pCloudSet && m_pCloudSet->CountPoints() > 0;
    };
    for (unsigned id : {kIdColorTexture, kIdColorGray, kIdColorIntensity, kIdColorElevation,
                        kIdColorDistance, kIdColorLayer}) {
        // The id is captured by value, because the loop variable is gone by the time the command
        // arrives.
        OnCommand(id, [this, id] { OnPointCloudColor(id); });
        OnUpdateCommand(id, [modelClouds](platform::CmdUI& ui) { ui.Enable(modelClouds()); });
    }
    OnCommand(kIdCycleColorMode,
              [this] { OnCycleColorMode(platform::GetKeyState(platform::VK_SHIFT) < 0); });
    OnUpdateCommand(kIdCycleColorMode,
                    [modelClouds](platform::CmdUI& ui) { ui.Enable(modelClouds()); });
    for (unsigned id : {kIdStep1, kIdStep2, kIdStep4, kIdStep8, kIdStep16, kIdStep32, kIdStep64}) {
        OnCommand(id, [this, id] { OnPointCloudResolution(id); });
        OnUpdateCommand(id, [this, id, modelClouds](platform::CmdUI& ui) {
            // The check follows m_displayStep, which RenderScene may also change through
            // ChooseDisplayStep. The menu thus shows the step in use, not the one last asked for.
            ui.SetCheck(m_displayStep == StepOfCommand(id) ? 1 : 0);
            ui.Enable(modelClouds());
        });
    }
}

void CGLView::OnFullDisplay() {
    // In the device view the origin is the station, not the centre of the data, and
    // SetupDeviceView sets it again when the fit is carried out.
    if (m_viewMode != kDeviceView && !IsCameraView()) {
        ComputeDataExtent(m_extentMin, m_extentMax);
        m_origin =
            CXYZ((m_extentMin.x + m_extentMax.x) / 2.0, (m_extentMin.y + m_extentMax.y) / 2.0,
                 (m_extentMin.z + m_extentMax.z) / 2.0);
        // The clip planes are given relative to the origin, so they have to be computed anew once
        // the origin has moved.
        if (CMensuraDoc* doc = GetDocument();
            doc && (doc->m_clipVolumeMode != 0 || doc->m_areaClipState != 0))
            UpdateClipPlanes();
    }
    // The scale is fitted inside the next frame, after any rebuild, so that it uses the extent of
    // the data then shown.
    m_bFitPending = 1;
    Repaint();
}

void CGLView::OnRotationAxis() {
    m_viewAngles = {0.0, 0.0, 0.0};
    m_nRotationAxis = m_nRotationAxis ? 0 : 1;
    if (m_viewMode == kMap2D) {
        if (CMensuraDoc* doc = GetDocument())
            doc->UpdateAllViews(nullptr);
    } else {
        Repaint();
    }
}

// Gives null when the view has no document and also when its document is of another class.
CMensuraDoc* CGLView::GetDocument() const {
    return dynamic_cast<CMensuraDoc*>(View::GetDocument());
}

// ---- lifecycle

void CGLView::InitGL() {
    SetClearColor();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    // A fragment at equal depth passes, so geometry drawn a second time in the same place still
    // shows, as when DrawIncrement repeats the polylines.
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_TRUE);
    glFrontFace(GL_CCW);
    // ApplyModelTransform scales the model with glScaled, which changes the length of the normals
    // too. Without normalising, the brightness would vary with the scale.
    glEnable(GL_NORMALIZE);
    glCullFace(GL_BACK);
    BuildFonts(kFontSlots, false);
    // The timer has to run from the start: it takes the view out of the loading state and later
    // adds the pending clouds and TINs.
    StartTimer();
}

void CGLView::StartTimer() {
    SetTimer(kTimerId, kTimerMs);
}

void CGLView::StopTimer() {
    KillTimer(kTimerId);
}

void CGLView::OnGLDestroy() {
    // Stopped first, so that no tick draws with objects that are being released below.
    StopTimer();
    ReleaseTinTextures();
    ReleaseTinBuffers(true);
    ReleaseCameraFrames();
    ReleasePanoramas();
    DeleteFontLists(kFontSlots);
    if (m_quadric) {
        gluDeleteQuadric(m_quadric);
        // Cleared so that the destructor does not delete it a second time.
        m_quadric = nullptr;
    }
}

void CGLView::OnInitialUpdate() {
    CGLBaseView::OnInitialUpdate();
    if (!GetDocument())
        return;
    // The fit is left to a later frame, since the extent it needs is not computed yet.
    m_bFitPending = 1;
    // A view that opens while the main window has the station menu starts in the device view.
    if (auto* app = platform::Application::Get())
        if (auto* frame = app->main_window(); frame && frame->menu_id() == kStationMenu)
            SetViewMode(kDeviceView);
}

void CGLView::OnActivateView(bool activate, platform::View* activated,
                             platform::View* deactivated) {
    if (activate && GetDocument())
        GetHost().SetCurrentDocument(GetDocument());
    m_bToolClick = 0;
    CGLBaseView::OnActivateView(activate, activated, deactivated);
}

// ---- colours

COLORREF CGLView::BackgroundColor() const {
    // The map is white whatever the settings say. The contrast rules below compare with this
    // result, so they follow the view mode as well.
    if (m_viewMode == kMap2D)
        return 0xFFFFFF;
    const AppSettings* s = GetHost().Settings();
    return s ? s->colors[kColorModelBackground] : kDefaultModelBackground;
}

void CGLView::SetClearColor() {
    // A COLORREF has red in its low byte: 0x0000FF gives (1, 0, 0).
    const COLORREF c = BackgroundColor();
    glClearColor(float(c & 0xFF) / 255.0f, float((c >> 8) & 0xFF) / 255.0f,
                 float((c >> 16) & 0xFF) / 255.0f, 1.0f);
}

void CGLView::ContrastColor(COLORREF& c) const {
    // Changes a colour only if it equals the background exactly. White on the white map becomes
    // 0xFFFFFF - 0xFFFFFF = 0, black. The middle grey 0x808080 goes to black directly, because its
    // inverse 0x7F7F7F could hardly be told from it.
    if (c == BackgroundColor())
        c = c == 0x808080 ? 0 : 0xFFFFFF - c;
}

void CGLView::ContrastColorNonBlack(COLORREF& c) const {
    ContrastColor(c);
    // Comes after the contrast step so that black produced by it is caught too: on the white map,
    // white first turns to 0 and then to 0xC0C0C0.
    if (c == 0)
        c = BackgroundColor() == 0xFFFFFF ? 0xC0C0C0 : 0xFFFFFF;
}

// ---- projection and view modes

void CGLView::SetupProjection(int width, int height, int mode) {
    // A window without area keeps the earlier projection and viewport.
    if (width <= 0 || height <= 0)
        return;
    // The camera view has a projection of its own. If ApplyCameraProjection returns false, the
    // general computation below takes over.
    if (mode == kCameraView && ApplyCameraProjection(width, height))
        return;
    GLProjectionInput in;
    in.mode = mode;
    in.width = width;
    in.height = height;
    in.extentMin = m_extentMin;
    in.extentMax = m_extentMax;
    in.origin = m_origin;
    in.fitScale = m_fitScale;
    in.zoom = m_zoom;
    in.nearPlane = m_nearPlane;
    in.imageRect = m_imageRect;
    in.imageZoom = m_imageZoom;
    const GLProjection p = ComputeProjection(in);
    // Not each projection places the eye. When this one does not, the eye depth and the far plane
    // keep the values they had, the user's own eye depth included.
    if (p.setsEye) {
        m_eyeOffset.z = p.eyeZ;
        m_farPlane = p.farPlane;
    }
    m_viewport = {0, 0, width, height};
    // The numbers above are kept in either case, but GL is told only when this view's own context
    // is current. A caller outside a paint therefore calls MakeCurrent first.
    if (QOpenGLContext::currentContext() == context() && context())
        ApplyProjection(p);
}

void CGLView::ApplyProjection(const GLProjection& p) {
    // Saves the modelview matrix of a draw in progress, as DrawCornerAxes calls this in mid-frame.
    // GL_MODELVIEW must be selected on entry for the push and the pop to meet on one stack.
    glPushMatrix();
    glViewport(0, 0, m_viewport[2], m_viewport[3]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    switch (p.kind) {
        case GLProjection::Perspective:
            gluPerspective(p.fovy, p.aspect, p.nearPlane, p.farPlane);
            break;
        case GLProjection::Ortho:
            glOrtho(p.left, p.right, p.bottom, p.top, p.nearPlane, p.farPlane);
            break;
        case GLProjection::Frustum:
            glFrustum(p.left, p.right, p.bottom, p.top, p.nearPlane, p.farPlane);
            break;
    }
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
    GLint viewport[4];
    // OpenGL silently limits a viewport to its own largest size. Reading it back makes the window
    // conversions use the size in force, not the one asked for.
    glGetIntegerv(GL_VIEWPORT, viewport);
    m_viewport = {viewport[0], viewport[1], viewport[2], viewport[3]};
}

void CGLView::ResizeGL(int cx, int cy) {
    SetupProjection(cx, cy, m_viewMode);
    m_viewRect.Set(0.0, 0.0, cx, cy);
}

void CGLView::SetViewMode(int mode) {
    const int old = m_viewMode;
    // Holds the requested mode for the moment; it is written again below, once the rules for
    // leaving the old mode have settled the final one.
    m_viewMode = mode;
    if (old == kDeviceView) {
        GetHost().EndFocusToObject();
        m_origin =
            CXYZ((m_extentMin.x + m_extentMax.x) / 2.0, (m_extentMin.y + m_extentMax.y) / 2.0,
                 (m_extentMin.z + m_extentMax.z) / 2.0);
        m_bFitPending = 1;
        // Leaving the device view for anything but the camera view goes back to the mode used
        // before it, whatever was asked for. Entered from parallel, a request for perspective
        // gives parallel, and a second request for the device view leaves it in the same way.
        // CycleProjection sets m_prevViewMode beforehand to get round this.
        if (mode != kCameraView)
            mode = m_prevViewMode;
    }
    // Brings back the origin saved on entry, then applies the same rule of return, with the device
    // view as the exception.
    if (old == kCameraView) {
        m_origin = m_savedOrigin;
        if (mode != kDeviceView)
            mode = m_prevViewMode;
    }
    // Crossing between the map and the 3D modes, here or in the next test, makes the display data
    // stale and drops a half-drawn rubber polygon.
    if (old == kMap2D) {
        m_bRebuild = 1;
        m_rubberPolygon.RemoveAll();
    }
    if (old >= kPerspective && old <= kCameraView && mode == kMap2D) {
        m_bRebuild = 1;
        m_rubberPolygon.RemoveAll();
    }
    m_viewMode = mode;
    // The map needs a rebuild for each new angle, as in RotateBy. The inertia steps of the timer
    // do not ask for one, so the spin ends here.
    if (mode == kMap2D)
        m_bInertia = 0;
    if (mode == kDeviceView) {
        SetupDeviceView(false);
        m_nRotationAxis = 1;
        // Only the map, perspective and parallel modes are remembered. Going from perspective to
        // the device view, on to the camera view and then out returns to perspective.
        if (old >= kMap2D && old <= kParallel)
            m_prevViewMode = old;
    }
    if (mode == kCameraView) {
        // Saved before SetCameraImage, so that leaving the camera view finds the origin of the
        // earlier mode.
        m_savedOrigin = m_origin;
        SetCameraImage();
        if (old >= kMap2D && old <= kParallel)
            m_prevViewMode = old;
    }
    // SetupProjection passes its result to GL only with this context current; without this pair
    // just the stored numbers would change.
    MakeCurrent();
    SetupProjection(m_viewport[2], m_viewport[3], m_viewMode);
    ReleaseCurrent();
    Repaint();
}

void CGLView::CycleProjection() {
    switch (m_viewMode) {
        case kMap2D:
            SetViewMode(kPerspective);
            break;
        case kPerspective:
            SetViewMode(kParallel);
            break;
        case kParallel:
            SetViewMode(kMap2D);
            break;
        default:
            // From the device or camera view the cycle starts again at perspective, not at the
            // mode before it.
            m_prevViewMode = kPerspective;
            SetViewMode(kPerspective);
            break;
    }
}

void CGLView::SetupDeviceView(bool recomputeExtent) {
    if (recomputeExtent)
        ComputeDataExtent(m_extentMin, m_extentMax);
    const CXYZ0 eye = DeviceViewOrigin();
    const double cx = (m_extentMin.x + m_extentMax.x) / 2.0 - eye.x;
    const double cy = (m_extentMin.y + m_extentMax.y) / 2.0 - eye.y;
    // The arguments are x and then y, which gives a bearing from the Y axis towards X. A data
    // centre 10 units along +X from the eye gives 90 degrees, one along +Y gives 0.
    const double a = cx == 0.0 && cy == 0.0 ? 0.0 : std::atan2(cx, cy);
    m_zoom = 1.0;
    m_origin = CXYZ(eye.x, eye.y, eye.z);
    // The eye stands in the origin itself, so neither an offset nor an old zoom may remain.
    m_eyeOffset = CXYZ();
    // Omega -90 turns the view from straight down to level, and kappa turns it towards the centre
    // of the data.
    m_viewAngles = {-90.0, 0.0, a / kDegToRad};
    SetupSphereGuide();
}

CXYZ0 CGLView::DeviceViewOrigin() const {
    CMensuraDoc* doc = GetDocument();
    const CStation* station = doc ? doc->m_stations.GetCurrentStation() : nullptr;
    // Without a current station of type 1 there is no place to look from, and a default point is
    // returned.
    if (!station || station->type != 1)
        return CXYZ0();
    // The eye is at the height of the instrument: an occupied point at z 100 with an offset of 1.5
    // gives 101.5. Only the z part of the offset is used.
    return CXYZ0(station->occupiedPoint.x, station->occupiedPoint.y,
                 station->occupiedPoint.z + station->instrumentOffsetPoint.z);
}

void CGLView::DeviceViewLookAt() {
    // For data along +X, SetupDeviceView sets the angles (-90, 0, 90). The third row is then (-1,
    // 0, 0), and its negative looks along +X. The eye stays at (0, 0, 0) because the station is
    // the origin.
    const std::array<double, 9> r = RotationXYZ(m_viewAngles);
    // The transposed rotation applied to (0, 0, -1): minus the third row.
    gluLookAt(0.0, 0.0, 0.0, -r[6], -r[7], -r[8], 0.0, 0.0, 1.0);
}

void CGLView::RotateBy(int axis, double degrees) {
    m_viewAngles[size_t(axis)] += degrees;
    for (double& a : m_viewAngles)
        a = WrapAngle(a);
    // The map's data depend on the rotation, so they are rebuilt. The smoothed curves do not, so
    // their refresh is left out; the 3D modes just draw with the new angles.
    if (m_viewMode == kMap2D) {
        m_bRebuild = 1;
        m_bRebuildExtent = 0;
    }
    Repaint();
}

void CGLView::ResetAngles() {
    m_viewAngles = {0.0, 0.0, 0.0};
    if (m_viewMode == kMap2D) {
        m_bRebuild = 1;
        m_bRebuildExtent = 0;
    }
    Repaint();
}

bool CGLView::ComputeDataExtent(CXYZ0& min, CXYZ0& max) {
    // Starts inverted, so the first point added sets both corners. If nothing is shown, the extent
    // reaches FinishDataExtent still inverted, and the return value comes from there.
    min = CXYZ0(DBL_MAX, DBL_MAX, DBL_MAX);
    max = CXYZ0(-DBL_MAX, -DBL_MAX, -DBL_MAX);
    auto add = [&](double x, double y, double z) {
        min = CXYZ0(std::min(min.x, x), std::min(min.y, y), std::min(min.z, z));
        max = CXYZ0(std::max(max.x, x), std::max(max.y, y), std::max(max.z, z));
    };
    // What is switched off, or lies on a hidden layer, does not widen the extent, so a full
    // display fits to what can be seen.
    if (CMensuraDoc* doc = GetDocument()) {
        if (doc->m_showPoints)
            for (const CXYZ& p : doc->m_points)
                if (doc->IsLayerShown(p.layer, p.station))
                    add(p.x, p.y, p.z);
        if (doc->m_showPolylines)
            for (const CPolyline& line : doc->m_polylines) {
                if (!doc->IsLayerShown(line.layer, line.station))
                    continue;
                for (int i = 0; i < line.GetCount(); ++i)
                    add(line.GetVertex(i)->x, line.GetVertex(i)->y, line.GetVertex(i)->z);
                // A smoothed curve need not stay inside the box around its vertices, so its own
                // points count as well.
                for (int i = 0; i < line.GetSmoothedCount(); ++i)
                    add(line.GetSmoothedVertex(i)->x, line.GetSmoothedVertex(i)->y,
                        line.GetSmoothedVertex(i)->z);
            }
        if (doc->m_showTins)
            for (const auto& tin : doc->m_tins) {
                double x0, x1, y0, y1, z0, z1;
                if (tin && doc->IsLayerShown(tin->layer, 0) &&
                    tin->GetExtent(x0, x1, y0, y1, z0, z1)) {
                    // Two opposite corners are enough to take in the whole box.
                    add(x0, y0, z0);
                    add(x1, y1, z1);
                }
            }
        if (doc->m_showElevationTexts)
            for (const CXYZ& p : doc->m_elevationTexts)
                if (doc->IsLayerShown(p.layer, p.station))
                    add(p.x, p.y, p.z);
        CXYZ0 cmin, cmax;
        // CloudsShown comes first because it also makes sure that m_pCloudSet is not null.
        if (CloudsShown() && m_pCloudSet->GetExtent(cmin, cmax)) {
            add(cmin.x, cmin.y, cmin.z);
            add(cmax.x, cmax.y, cmax.z);
        }
        // The corners of loaded images belong to the extent while the camera network is shown,
        // unless m_bExtentWithoutFrames leaves them out.
        if (doc->m_showCameraNetwork && !m_bExtentWithoutFrames)
            for (const CScanImg& r : m_scanImages)
                if (r.loaded == 1)
                    for (const CVertex& v : r.outline.vertices)
                        add(v.x, v.y, v.z);
    }
    return FinishDataExtent(min, max);
}

void CGLView::FitScaleToExtent() {
    const double s = ComputeFitScale(m_viewport[2], m_viewport[3], m_extentMin, m_extentMax);
    // The scale in force is the fit scale times the zoom, so the zoom goes back to 1 to make the
    // whole extent fit. The eye offset is cleared for the same reason.
    m_fitScale = m_modelScale = s;
    m_zoom = 1.0;
    m_eyeOffset = CXYZ();
    GetHost().EndFocusToObject();
}

bool CGLView::CloudsShown() const {
    const CMensuraDoc* doc = GetDocument();
    return doc && doc->m_showPointClouds && m_pCloudSet;
}

// ---- projections of points

bool CGLView::ProjectToWindow(double& x, double& y, double& z) const {
    GLdouble wx, wy, wz;
    const GLint vp[4] = {m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]};
    // Works with the matrices last stored by ReadBackMatrices, not with what GL holds now, so it
    // needs no current context. On failure the arguments keep their values.
    if (gluProject(x, y, z, m_modelView.data(), m_projection.data(), vp, &wx, &wy, &wz) != GL_TRUE)
        return false;
    x = wx;
    // GL counts y from the bottom and the window from the top: in a viewport 600 high, 150 becomes
    // 450. The depth in z is left as GL gives it, from 0 at the near plane to 1 at the far plane.
    y = m_viewport[3] - wy;
    z = wz;
    return true;
}

bool CGLView::UnProject(double& x, double& y, double& z) const {
    GLdouble ox, oy, oz;
    const GLint vp[4] = {m_viewport[0], m_viewport[1], m_viewport[2], m_viewport[3]};
    // Expects y counted from the bottom, unlike the result of ProjectToWindow, so a window
    // position has to be turned over before the call.
    if (gluUnProject(x, y, z, m_modelView.data(), m_projection.data(), vp, &ox, &oy, &oz) !=
        GL_TRUE)
        return false;
    x = ox;
    y = oy;
    z = oz;
    return true;
}

void CGLView::WindowToCentred(double& x, double& y) const {
    // Gives the coordinates the overlays are drawn in. In a viewport of 800 by 600 the top left
    // corner (0, 0) becomes (-400, 300) and the middle becomes (0, 0).
    x -= m_viewport[2] / 2.0;
    y = m_viewport[3] / 2.0 - y;
}

// ---- the frame

void CGLView::RebuildDisplayData(bool refreshSmoothing) {
    CMensuraDoc* doc = GetDocument();
    // Cleared before the work, so a request that comes in during the rebuild stays set for the
    // next frame.
    m_bRebuild = 0;
    if (!doc)
        return;
    doc->BeginWaitCursor();
    if (refreshSmoothing)
        for (CPolyline& line : doc->m_polylines)
            line.UpdateSmoothed(doc->GetSettings().polylineSmoothingSteps);
    m_bRebuildExtent = 1;
    if (doc->m_moveVertexState)
        m_editPolyline = CPolyline();
    // A rebuild may run without a current context. The steps that need GL are then left out, and
    // for the images only the scale is computed.
    const bool current = IsGLReady() && QOpenGLContext::currentContext() == context();
    if (!IsCameraView()) {
        if (current)
            UpdateImageDisplays();
        else
            m_rebuildScale =
                ComputeFitScale(m_viewport[2], m_viewport[3], m_extentMin, m_extentMax);
    }
    // Comes after the image step, because the outlines of the images count in the extent, and
    // before the origin, which is derived from the extent.
    ComputeDataExtent(m_extentMin, m_extentMax);
    const CXYZ0 origin = RebuildViewOrigin(m_viewMode, IsCameraView(), m_bFitPending != 0, m_origin,
                                           m_extentMin, m_extentMax, DeviceViewOrigin());
    m_origin.Set(origin.x, origin.y, origin.z);
    if (!IsCameraView())
        for (auto& tin : doc->m_tins)
            if (tin)
                tin->ComputeNormals();
    // The buffers are just marked, since there may be no context here to fill them with.
    for (auto& entry : m_tinBuffers)
        entry.second.stale = true;
    if (current)
        BuildFonts(kFontSlots, false);
    if (!IsCameraView())
        UpdateGuides(true);
    if (!m_quadric) {
        m_quadric = gluNewQuadric();
        gluQuadricNormals(m_quadric, GLU_FLAT);
    }
    m_bOverlayTin = 0;
    m_overlayTin.Clear();
    doc->EndWaitCursor();
}

void CGLView::RenderScene(platform::DC*) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    // m_bInRender keeps the timer from drawing into an unfinished frame. m_bBusy can outlast this
    // method: it stays 1 while the timer still has clouds or TINs to add.
    m_bBusy = 1;
    m_bInRender = 1;

    // m_displayState runs from 0, nothing painted, to 1, waiting for the timer, then 2, clouds to
    // be read, and 3, normal display. A changed cloud set takes it from 3 back to 2.
    if (m_displayState == 0) {
        // The first paint only says that the model is coming; the clouds follow at the
        // first timer tick, so opening a large model shows a window at once.
        SetClearColor();
        glClear(GL_COLOR_BUFFER_BIT);
        m_displayState = 1;
        DrawLoading();
        m_bInRender = 0;
        return;
    }
    // Clouds the view read from the model's set, which has changed since (a scan adds its
    // points as they come, to a model that may have had no cloud): read again.
    const bool ownClouds = (m_modelClouds && m_pCloudSet == m_modelClouds.get()) ||
                           (!m_pCloudSet && m_bModelCloudsRead);
    // A cloud hidden, shown or removed is read again at once, rebuild or not; other changes
    // (a scan's growing point count) wait for the rebuild that follows them.
    const bool fromSet = doc->m_ptCldSet.GetCloudCount() > 0 || !m_modelCloudsShown.empty();
    if (m_displayState == 3 && ownClouds && fromSet &&
        ((m_bRebuild && CloudSetKey(doc->m_ptCldSet) != m_modelCloudsKey) ||
         CloudShownKey(doc->m_ptCldSet) != m_modelCloudsShown)) {
        // The pointer is cleared before the object behind it is destroyed. State 2 then leads
        // straight into the block below, so the clouds are read again within this same frame.
        m_pCloudSet = nullptr;
        m_modelClouds.reset();
        m_bModelCloudsRead = false;
        m_displayState = 2;
    }
    if (m_displayState == 2) {
        // A set the view already has is used as it is. The flag is set even if the reading finds
        // nothing, which marks the clouds as the view's own business in the ownClouds test above.
        if (!m_pCloudSet && !m_bModelCloudsRead) {
            // The model's own clouds, read once behind the "Loading..." of the first paint.
            m_bModelCloudsRead = true;
            auto clouds = std::make_unique<CGLPointArray>();
            doc->BeginWaitCursor();
            // The model keeps its clouds open (and locked) in its set once it has read them.
            // A set that held clouds and lost them all is read as empty: the cloud list may
            // still name what the user removed.
            const bool read = fromSet ? LoadSetClouds(doc->m_ptCldSet, *clouds)
                                      : LoadModelClouds(doc->ModelFilePath(".cloudlist"),
                                                        doc->m_modelFolder, *clouds);
            // Both keys are stored whether or not anything was read. Otherwise the next frame
            // would see a difference from the set and start reading again.
            m_modelCloudsKey = CloudSetKey(doc->m_ptCldSet);
            m_modelCloudsShown = CloudShownKey(doc->m_ptCldSet);
            if (read) {
                m_modelClouds = std::move(clouds);
                m_pCloudSet = m_modelClouds.get();
                m_bRebuild = 1;
            }
            doc->EndWaitCursor();
        }
        if (m_pCloudSet) {
            // The choice of the step is based on the count at step 1, not on the step left from an
            // earlier display; the chosen step is then set in its place.
            m_pCloudSet->SetDisplayStep(1);
            m_displayStep = ChooseDisplayStep(m_pCloudSet->CountPoints(), m_displayStep);
            m_pCloudSet->SetDisplayStep(m_displayStep);
        }
        m_displayState = 3;
    }
    // After the first display: the model's own clouds are read there.
    const bool clouds = CloudsShown();
    // Camera frames are one per image; a list they do not match (the camera network was
    // switched on, or images came or went) makes the display data stale.
    if (doc->m_showCameraNetwork && m_viewMode == kPerspective &&
        m_scanImages.size() != size_t(std::max(doc->m_imageList.GetCount(), 0)))
        m_bRebuild = 1;
    if (m_bRebuild) {
        RebuildDisplayData(m_bRebuildExtent != 0);
        // Leaving out the smoothing holds for one rebuild; the next one refreshes the curves
        // unless told otherwise again.
        m_bRebuildExtent = 1;
    }
    // Follows the rebuild, since the fit takes the scale and the centre from the extent computed
    // there.
    if (m_bFitPending) {
        if (m_viewMode == kDeviceView)
            m_origin = CXYZ();
        else if (!IsCameraView())
            m_origin =
                CXYZ((m_extentMin.x + m_extentMax.x) / 2.0, (m_extentMin.y + m_extentMax.y) / 2.0,
                     (m_extentMin.z + m_extentMax.z) / 2.0);
        FitScaleToExtent();
        m_bFitPending = 0;
        // The fit resets the zoom and the eye offset, so the device view is set up after it. This
        // also replaces the empty origin set above with the place of the station.
        if (m_viewMode == kDeviceView)
            SetupDeviceView(true);
    }

    PrepareCameraFrame();
    // The range is needed for colours by elevation (3) and by distance (4), and while a clip is
    // on.
    if (clouds && (m_colorMode == 3 || m_colorMode == 4 || doc->IsClipOn()))
        UpdateColorRange();

    SetClearColor();
    // DrawFrame has cleared both buffers already. The colour is cleared again because the
    // background may have changed since, with the settings or the view mode.
    glClear(GL_COLOR_BUFFER_BIT);
    DrawCameraPhoto();
    DrawFeatureScanOverlay();
    DrawOrthoBackground();
    DrawCornerAxes();

    glPushAttrib(GL_LIGHTING_BIT);
    glPushMatrix();
    glLoadIdentity();
    // GL transforms a light's position by the modelview matrix in force at the call. With the
    // identity loaded, the light is placed relative to the viewer, not to the model.
    SetupLights();
    SetMaterial();
    ApplyModelTransform();
    // Taken right after the model transform, while the matrix is the one the model is drawn with.
    // ProjectToWindow and UnProject rely on these copies.
    ReadBackMatrices();

    DrawSnapFeedback();
    // The timer turns 0 into 1 at the first quiet tick, and the frame drawn at 1 sets 2 once the
    // TINs are done. The next frame then starts over from 0, so that it counts as movement until
    // the timer finds it at rest.
    if (m_stillState == 2)
        m_stillState = 0;
    if (doc->m_showTins) {
        // Step 0 draws the TINs in full; any other value draws a preview with that step.
        ComputeTinPreviewStep();
        if (m_tinPreviewStep != 0)
            DrawTinPreview(m_tinPreviewStep);
        else
            DrawTins(true);
    }
    if (m_stillState == 1)
        m_stillState = 2;
    if (clouds)
        DrawPointClouds();
    if (doc->m_showPolylines)
        DrawPolylines();
    if (doc->m_showElevationTexts)
        DrawElevationTextPoints();
    if (m_viewMode != kDeviceView && !IsCameraView()) {
        if (doc->m_showGrid)
            DrawGridLines(false);
        else if (m_nSectionMarker == 1)
            DrawGridLines(true);
        if (doc->m_showCameraNetwork && m_viewMode != kMap2D) {
            DrawCameraFrames();
            DrawSelectedCameraFrames();
        }
    } else if (m_viewMode == kDeviceView && doc->m_showGrid) {
        DrawSphereGuideLines();
        if (doc->m_showPanoramicImage && !doc->m_bTargetView) {
            DrawPanoramas();
            DrawSelectedPanoramaOutlines();
        }
        DrawSphereOutline();
    }

    // The clip planes are meant for the model. Left on, they would also cut the outline of the
    // clip volume and the overlays.
    EnableClipPlanes(false);
    DrawClipOutline();
    DrawReferencePlanePreview();
    glPopMatrix();
    glPopAttrib();
    // Drawn after the model's matrix and lighting are restored, because the overlays use a
    // projection of their own in window units.
    DrawOverlays(false);
    UpdateAnglePane();
    UpdateScalePane();
    m_bInRender = 0;
    if (doc->m_showTins) {
        // The timer takes up the TINs again from the beginning, on top of what this frame shows.
        m_bTinRestart = 1;
        m_bTinPending = 1;
    }
    if (doc->m_showTins || clouds) {
        // Keeps a copy of the finished frame. DrawIncrement compares it with the front buffer to
        // find out whether the frame has really arrived there.
        m_frame = ReadBuffer(GL_BACK);
        m_bCheckFront = true;
    }

    // Lets DropStalePendingWork see that a different set has been put in place since this frame.
    m_frameCloudSet = m_pCloudSet;
    if (clouds) {
        m_bRefining = 1;
        m_bSelectionPending = 1;
        m_bFirstBatch = 1;
        // During a spin each tick makes a new frame, so the view does not stay busy for batches
        // that would not be drawn.
        if (m_bInertia) {
            m_bBusy = 0;
            return;
        }
    } else {
        m_bRefining = 0;
    }
    if (m_bInertia || (!m_bTinRestart && !m_bRefining))
        m_bBusy = 0;
}

// One entry per cloud in the order of the set: three clouds with the second hidden give 1, 0, 1.
// An added or removed cloud changes the length, so it shows up in a comparison as well.
std::vector<int> CGLView::CloudShownKey(CPtCldSet& set) {
    std::vector<int> key;
    for (std::int32_t i = 0; i < set.GetCloudCount(); ++i)
        key.push_back(set.IsCloudShown(i, nullptr) ? 1 : 0);
    return key;
}

// Gives up the pending drawing when it no longer belongs to what the window shows. True tells
// DrawIncrement to draw nothing on this tick.
bool CGLView::DropStalePendingWork() {
    CMensuraDoc* doc = GetDocument();
    if (!m_bRefining && !m_bTinPending)
        return false;
    const bool ownClouds = (m_modelClouds && m_pCloudSet == m_modelClouds.get()) ||
                           (!m_pCloudSet && m_bModelCloudsRead);
    // A waiting repaint starts all the drawing again, so more batches for the old frame would be
    // wasted.
    const bool repaintPending = !GetUpdateRect().IsEmpty();
    const bool otherClouds =
        m_pCloudSet != m_frameCloudSet ||
        (doc && ownClouds && CloudShownKey(doc->m_ptCldSet) != m_modelCloudsShown);
    if (!repaintPending && !otherClouds)
        return false;
    m_bRefining = 0;
    m_bSelectionPending = 0;
    m_bTinPending = 0;
    m_bBusy = 0;
    // The frame that starts the work again; one is pending already when the view was
    // invalidated.
    if (!repaintPending)
        Repaint();
    return true;
}

// Puts the matrix, the point count and the visibility of each cloud into one list, so that a
// single comparison finds a cloud that was moved, has grown or was hidden. Counts fit a double
// exactly up to 2 to the power of 53.
std::vector<double> CGLView::CloudSetKey(CPtCldSet& set) {
    std::vector<double> key;
    for (std::int32_t i = 0; i < set.GetCloudCount(); ++i) {
        CPtCldEx& cloud = set.GetCloud(i);
        const PTCLD_ALIGNMENT& a = cloud.alignment();
        key.insert(key.end(), std::begin(a.matrix), std::end(a.matrix));
        key.push_back(double(cloud.GetTotalPointCount(~0u)));
        // A cloud shown or hidden (the Objects pane's box) is read again or dropped.
        key.push_back(set.IsCloudShown(i, nullptr) ? 1.0 : 0.0);
    }
    return key;
}

void CGLView::DrawCornerAxes() {
    const int w = m_viewport[2], h = m_viewport[3];
    glPushAttrib(GL_LIGHTING_BIT);
    glPushMatrix();
    // SetupProjection reads m_zoom, so it is 1 during that call to keep the axes the same size at
    // each zoom. It is put back at once, because the call for the model's projection below needs
    // the real value.
    const double zoom = m_zoom;
    m_zoom = 1.0;
    SetupProjection(w, h, kParallel);
    m_zoom = zoom;
    glLoadIdentity();
    glTranslated(0.0, 0.0, -500.0);
    SetMaterial();
    // Measured from the middle of the window, this places the axes 50 units from the left and the
    // lower edge: at (-350, -250) in a window of 800 by 600.
    glTranslated(50.0 - w / 2.0, 50.0 - h / 2.0, 0.0);
    glRotated(m_viewAngles[0], 1.0, 0.0, 0.0);
    glRotated(m_viewAngles[1], 0.0, 1.0, 0.0);
    glRotated(m_viewAngles[2], 0.0, 0.0, 1.0);
    // Needs a document; RenderScene has returned before this point if there is none.
    if (GetDocument()->m_showAxes && !IsCameraView())
        DrawAxes(true);
    // Brings back the model's projection, together with the viewport, eye depth and far plane that
    // the parallel set-up may have changed. The rest of the frame and ReadBackMatrices depend on
    // it.
    SetupProjection(w, h, m_viewMode);
    glPopMatrix();
    glPopAttrib();
}

void CGLView::ApplyModelTransform() {
    if (m_viewMode == kDeviceView) {
        // The guide sphere has to stay well inside the far plane. With a far plane of 5000, a
        // radius above 4500 causes a new set-up.
        if (0.9 * m_farPlane < m_sphereRadius)
            SetupDeviceView(false);
        DeviceViewLookAt();
    } else if (IsCameraView()) {
        RotateToCameraImage();
    } else {
        // GL applies the last call to a point first: it is scaled, turned by kappa, phi and omega,
        // and then moved by the eye offset. In another order, moving the view would depend on its
        // rotation.
        glTranslated(m_eyeOffset.x, m_eyeOffset.y, m_eyeOffset.z);
        glRotated(m_viewAngles[0], 1.0, 0.0, 0.0);
        glRotated(m_viewAngles[1], 0.0, 1.0, 0.0);
        glRotated(m_viewAngles[2], 0.0, 0.0, 1.0);
    }
    EnableClipPlanes(false);
    // The device and camera views work in model units, so they are left without the display scale.
    if (m_viewMode != kDeviceView && !IsCameraView())
        glScaled(m_modelScale, m_modelScale, m_modelScale);
    // The clip volume's planes, in the frame the origin-relative data are drawn in.
    if (const CMensuraDoc* doc = GetDocument(); doc && doc->m_clipVolumeMode != 0)
        for (GLenum i = 0; i < 6; ++i) {
            const std::array<double, 4>& plane = m_clipPlanes[i];
            // A plane without a normal does not bound anything. It stays off, as all six were
            // disabled above.
            if (plane[0] == 0.0 && plane[1] == 0.0 && plane[2] == 0.0)
                continue;
            // GL converts the equation with the modelview matrix of this moment, so it has to
            // follow the rotation and the scale. A plane set earlier would cut in the wrong place.
            glClipPlane(GL_CLIP_PLANE0 + i, plane.data());
            glEnable(GL_CLIP_PLANE0 + i);
        }
}

void CGLView::ReadBackMatrices() {
    glGetDoublev(GL_MODELVIEW_MATRIX, m_modelView.data());
    glGetDoublev(GL_PROJECTION_MATRIX, m_projection.data());
}

void CGLView::SetupLights() {
    glEnable(GL_LIGHTING);
    // Back faces are lit with reversed normals, so a surface seen from below is not left dark.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f};
    const GLfloat white[] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The 0 at the end makes this a direction, not a place: the light comes from +Z, from behind
    // the viewer when it is set under the identity matrix.
    const GLfloat position[] = {0.0f, 0.0f, 1.0f, 0.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_AMBIENT, ambient);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, white);
    if (m_nLightMode == 1) {
        // Fixed above the model: the light turns with it.
        glPushMatrix();
        glRotated(m_viewAngles[0], 1.0, 0.0, 0.0);
        glRotated(m_viewAngles[1], 0.0, 1.0, 0.0);
        glRotated(m_viewAngles[2], 0.0, 0.0, 1.0);
        glLightfv(GL_LIGHT0, GL_POSITION, position);
        glPopMatrix();
    } else {
        glLightfv(GL_LIGHT0, GL_POSITION, position);
    }
    glEnable(GL_LIGHT0);
}

void CGLView::SetMaterial() {
    const GLfloat grey[] = {0.2f, 0.2f, 0.2f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, grey);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, grey);
}

void CGLView::DrawAxes(bool withCones) {
    const double L = withCones ? 50.0 : 500.0;
    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT);
    glDisable(GL_LIGHTING);
    glBegin(GL_LINES);
    glColor3d(1.0, 0.0, 0.0);
    glVertex3d(0.0, 0.0, 0.0), glVertex3d(L, 0.0, 0.0);
    glColor3d(0.0, 1.0, 0.0);
    glVertex3d(0.0, 0.0, 0.0), glVertex3d(0.0, L, 0.0);
    glColor3d(0.0, 0.0, 1.0);
    glVertex3d(0.0, 0.0, 0.0), glVertex3d(0.0, 0.0, L);
    glEnd();
    if (withCones) {
        if (!m_quadric) {
            m_quadric = gluNewQuadric();
            gluQuadricNormals(m_quadric, GLU_FLAT);
        }
        // Draws along +Z, the direction of gluCylinder. With L = 50 the shaft is 40 long and the
        // cone another 10, so the tip ends at 50 like the line.
        auto axis = [&](double r, double g, double b) {
            glColor3d(r, g, b);
            gluCylinder(m_quadric, 1.0, 1.0, L - 10.0, 20, 1);
            glPushMatrix();
            glTranslated(0.0, 0.0, L - 10.0);
            gluCylinder(m_quadric, 3.0, 0.0, 10.0, 20, 1);
            glPopMatrix();
        };
        axis(0.0, 0.0, 1.0);
        // A quarter turn about +Y takes the Z direction to X, and one about -X takes it to Y. Each
        // is undone before the next, so the turns do not add up.
        glPushMatrix();
        glRotated(90.0, 0.0, 1.0, 0.0);
        axis(1.0, 0.0, 0.0);
        glPopMatrix();
        glPushMatrix();
        glRotated(90.0, -1.0, 0.0, 0.0);
        axis(0.0, 1.0, 0.0);
        glPopMatrix();
    }
    glPopAttrib();
    glPopMatrix();
}

void CGLView::EnableClipPlanes(bool on) {
    for (GLenum i = 0; i < 6; ++i)
        on ? glEnable(GL_CLIP_PLANE0 + i) : glDisable(GL_CLIP_PLANE0 + i);
}

void CGLView::DrawLoading() {
    const int w = m_viewport[2], h = m_viewport[3];
    glPushAttrib(GL_LIGHTING_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    // Each matrix stack is pushed and popped in its own mode, and GL_MODELVIEW is selected at the
    // end, as the drawing methods expect on entry.
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(-w / 2.0, w / 2.0, -h / 2.0, h / 2.0, m_nearPlane, m_farPlane);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    // Stays white unless the background is white too; then it becomes black.
    COLORREF white = 0xFFFFFF;
    ContrastColor(white);
    // 6 | (3 << 3) is 30: DrawText finds 6 in the low three bits and 3 above them, which centres
    // the text both ways on the middle of the window.
    DrawText("Loading...", 0.0, 0.0, white, 3, 6 | (3 << 3), false);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

// Draws markers, labels and selections in window units over the model. It serves both the full
// frame and the timer's increments; fromTimer tells the two apart, since some parts belong to just
// one of them.
void CGLView::DrawOverlays(bool fromTimer) {
    CMensuraDoc* doc = GetDocument();
    if (!doc)
        return;
    const int w = m_viewport[2], h = m_viewport[3];
    glPushMatrix();
    glPushAttrib(GL_LIGHTING_BIT);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    // One unit is one pixel, with (0, 0) in the middle of the window. DrawText places its text at
    // -m_nearPlane, so the near plane here must be the same value.
    glOrtho(-w / 2.0, w / 2.0, -h / 2.0, h / 2.0, m_nearPlane, 1000.0);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    const int tool = ToolMode();
    const bool points = doc->m_showPoints != 0;
    const bool names = points && doc->m_showPointNames != 0;
    // While editing is locked, the timer adds no overlays and the selections of most tools are
    // left out of the full frame.
    if (IsEditLocked()) {
        if (!fromTimer) {
            if (points)
                DrawPointMarkers();
            if (tool >= 1 && tool <= 3)
                DrawSelectedPointMarkers();
            DrawColorLegend();
            if (tool == kPlotTool)
                DrawPlotPositionMarker();
            if (names)
                DrawPointLabels();
            DrawRubberPolygon();
        }
    } else if (doc->m_bTargetView && m_viewMode == kDeviceView) {
        // As long as m_bSelectionPending is set, DrawIncrement holds back its cloud batches, so
        // the selected points get their turn first.
        if (fromTimer && CloudsShown() && m_bRefining && m_bSelectionPending)
            DrawSelectedCloudPoints(m_bFirstBatch != 0);
        if (points)
            DrawTargetMarkers();
        if (names)
            DrawTargetLabels();
        DrawColorLegend();
        if (doc->m_showGrid)
            DrawSphereGuideLabels();
    } else {
        if (fromTimer && CloudsShown() && m_bRefining && m_bSelectionPending)
            DrawSelectedCloudPoints(m_bFirstBatch != 0);
        if (points)
            DrawPointMarkers();
        if (m_nSectionMarker == 2)
            DrawScreenGrid();
        DrawColorLegend();
        switch (tool) {
            case 1:
            case 2:
            case 3:
                DrawSelectedTriangles();
                DrawSelectedPointMarkers();
                DrawSelectedTinVertices();
                DrawSelectedPolylines();
                DrawSelectedVertices(false);
                DrawSelectedElevationTexts();
                break;
            case 8:
            case 9:
            case 10:
                DrawSelectedPolylines();
                break;
            case 13:
                DrawProjectedArea();
                break;
            case 15:
                DrawSelectedPolylines();
                DrawSelectedVertices(false);
                if (m_editPolyline.GetCount() > 0)
                    DrawEditPolyline();
                break;
            case 16:
            case 17:
                DrawSelectedTriangles();
                break;
            case 18:
                DrawDistanceLine();
                break;
            case 19:
                DrawSectionPolylines();
                break;
            default:
                break;
        }
        // These tools work at a picked place, so its marker goes over what the switch has drawn.
        if (tool == kTiePointTool || tool == kElevationTextTool || tool == kPlotTool || tool == 8 ||
            tool == kDistanceTool || tool == kSectionTool)
            DrawPlotPositionMarker();
        if (names)
            DrawPointLabels();
        if (doc->m_showGrid && m_viewMode != kDeviceView && !IsCameraView())
            DrawGridLabels();
        else if (doc->m_showGrid && m_viewMode == kDeviceView)
            DrawSphereGuideLabels();
        if (doc->m_showElevationTexts)
            DrawElevationTextLabels();
        if (tool == kSectionTool)
            DrawSectionEndLabels();
        DrawRubberPolygon();
    }
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
    glPopMatrix();
}

// Returns one 32-bit value per pixel, bottom row first, or an empty list for a window without
// area. Needs the context current.
std::vector<std::uint32_t> CGLView::ReadBuffer(unsigned buffer) const {
    const int w = m_viewport[2], h = m_viewport[3];
    if (w <= 0 || h <= 0)
        return {};
    std::vector<std::uint32_t> pixels(size_t(w) * size_t(h));
    // Saves the choice of read buffer, which the next call changes.
    glPushAttrib(GL_PIXEL_MODE_BIT);
    glReadBuffer(GLenum(buffer));
    // A row of four-byte pixels fits this alignment without padding, so the data fill the vector
    // exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    glPopAttrib();
    return pixels;
}

void CGLView::CopyFrameToFront() {
    const int w = m_viewport[2], h = m_viewport[3];
    glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT | GL_CURRENT_BIT);
    // These stages act on copied pixels as well, so they are off to bring the frame over
    // unchanged.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_BLEND);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0.0, w, 0.0, h, -1.0, 1.0);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glReadBuffer(GL_BACK);
    glDrawBuffer(GL_FRONT);
    // With this projection, (0, 0) is the lower left pixel, where the copied block begins.
    glRasterPos2i(0, 0);
    glCopyPixels(0, 0, w, h, GL_COLOR);
    glDrawBuffer(GL_BACK);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopAttrib();
}

void CGLView::DrawIncrement() {
    CMensuraDoc* doc = GetDocument();
    // Changed data wait for the next frame, which starts the drawing again.
    if (!doc || m_bRebuild || DropStalePendingWork())
        return;
    m_stepStart = StepClock();
    m_bInRender = 1;
    if (m_bCheckFront) {
        m_bCheckFront = false;
        // The increments build on the frame in the front buffer. If it is not there but the back
        // buffer still holds it, it is copied over. If the back buffer has changed as well,
        // nothing is copied. The test is made once after a frame, as reading whole buffers is
        // slow.
        if (!m_frame.empty() && ReadBuffer(GL_FRONT) != m_frame && ReadBuffer(GL_BACK) == m_frame)
            CopyFrameToFront();
    }
    glEnable(GL_DEPTH_TEST);
    // Draws where the picture is already visible, so it grows without a swap. The back buffer is
    // selected again at the end for the next full frame.
    glDrawBuffer(GL_FRONT);
    glDisable(GL_TEXTURE_2D);
    glPushAttrib(GL_LIGHTING_BIT);
    glPushMatrix();
    // The same set-up as in RenderScene, so that the added points and triangles land exactly on
    // the frame already shown.
    glLoadIdentity();
    SetupLights();
    SetMaterial();
    ApplyModelTransform();
    const bool clouds = CloudsShown();
    // The batches wait until the selected points, drawn with the overlays, are done.
    if (clouds && m_bRefining && !m_bSelectionPending)
        DrawCloudBatch(m_bFirstBatch != 0);
    if (doc->m_showTins && m_bTinPending) {
        if (m_tinPreviewStep == 0)
            m_bTinsDone = 1;
        DrawTins(m_bTinRestart != 0);
    } else {
        // Nothing is left to continue once the TINs are hidden.
        m_bTinsDone = 0;
        m_bTinPending = 0;
    }
    // Drawn again because the new points and triangles may have covered them.
    if (doc->m_showPolylines)
        DrawPolylines();
    if (doc->m_showElevationTexts)
        DrawElevationTextPoints();
    EnableClipPlanes(false);
    glPopMatrix();
    glPopAttrib();
    DrawOverlays(true);
    // No swap follows to bring out the commands, so they are completed here.
    glFinish();
    glDrawBuffer(GL_BACK);
    m_bInRender = 0;
    if (!clouds || m_bInertia)
        m_bRefining = 0;
}

// ---- the timer

void CGLView::OnTimer(unsigned id) {
    if (id != kTimerId)
        return CGLBaseView::OnTimer(id);
    if (m_displayState == 1) {
        m_displayState = 2;
        Repaint();
        return;
    }
    if (!GetDocument())
        return;
    // While the model spins, each tick turns the angles a little and asks for a full frame.
    // Pending batches are not taken up until the spin ends.
    if (m_bInertia) {
        InertiaStep(m_viewAngles, m_inertiaDx, m_inertiaDy, m_nRotationAxis);
        if (!m_bInRender)
            Repaint();
        return;
    }
    // With a button down the view may be in the middle of a movement, so the increments wait.
    if (GetHost().MouseButtonDown())
        return;
    m_inertiaDx = m_inertiaDy = 0.0f;
    if (m_bInRender)
        return;
    // The first quiet tick after a frame. Another frame is needed only if cloud points are drawn
    // in a different size at rest than in the preview; otherwise the next tick can go on with the
    // increments.
    if (m_stillState == 0) {
        m_stillState = 1;
        const AppSettings* s = GetHost().Settings();
        if (s && s->ptSizeOfPtCld != s->ptSizeOfPtCldPreview)
            Repaint();
    } else if ((m_bRefining || m_bTinPending) && IsGLReady()) {
        // A timer tick comes outside a paint, so the context has to be taken and given back here.
        MakeCurrent();
        DrawIncrement();
        ReleaseCurrent();
    }
}

// ---- GL text

LogFont CGLView::SlotFont(int slot) const {
    // Turns a slot into an index of the settings' font table. Slot 0 gives font 0 in the map and
    // font 3 in the other modes, while slots 2 and 3 have the same font in both. A change of mode
    // can therefore make built lists out of date.
    static const int kMap2DFonts[kFontSlots] = {kFontGridText, kFontPointName, kFontCoordinateModel,
                                                kFontColorBarModel};
    static const int kModelFonts[kFontSlots] = {kFontGridTextModel, kFontPointNameModel,
                                                kFontCoordinateModel, kFontColorBarModel};
    const AppSettings* s = GetHost().Settings();
    if (!s)
        return LogFont();
    return s->fonts[(m_viewMode == kMap2D ? kMap2DFonts : kModelFonts)[slot]];
}

// Makes the display lists of one slot, or of all slots if the number is kFontSlots or above. Needs
// the context current.
void CGLView::BuildFonts(int slot, bool force) {
    const int first = slot >= kFontSlots ? 0 : slot;
    const int last = slot >= kFontSlots ? kFontSlots - 1 : slot;
    for (int i = first; i <= last; ++i) {
        const LogFont font = SlotFont(i);
        // Height and face name decide whether the lists still fit. A change in another attribute
        // of the font takes effect only with force.
        if (m_fontListsBuilt[size_t(i)] && !force && font.lfHeight == m_fonts[size_t(i)].lfHeight &&
            font.lfFaceName == m_fonts[size_t(i)].lfFaceName)
            continue;
        // Also drops the glyphs outside the single-byte codes, which were drawn in the old font.
        DeleteFontLists(i);
        m_fonts[size_t(i)] = font;
        std::vector<char32_t> chars(256);
        for (unsigned c = 0; c < 256; ++c)
            chars[c] = SingleByteChar(c);
        // A slot owns 256 list numbers in a row, one per code, so GlyphList finds a list by adding
        // the code to the slot's base.
        platform::UseFontBitmaps(platform::Font::FromRecord(font), chars,
                                 kFontListBase + 256u * unsigned(i));
        m_fontListsBuilt[size_t(i)] = 1;
    }
}

void CGLView::DeleteFontLists(int slot) {
    const int first = slot >= kFontSlots ? 0 : slot;
    const int last = slot >= kFontSlots ? kFontSlots - 1 : slot;
    for (int i = first; i <= last; ++i) {
        if (m_fontListsBuilt[size_t(i)])
            glDeleteLists(kFontListBase + 256u * unsigned(i), 256);
        // These lists are numbered without gaps from the slot's base, so the length of the table
        // is the number to delete.
        if (!m_wideGlyphs[size_t(i)].empty())
            glDeleteLists(kWideListBase + 1000u * unsigned(i),
                          GLsizei(m_wideGlyphs[size_t(i)].size()));
        m_wideGlyphs[size_t(i)].clear();
        m_fontListsBuilt[size_t(i)] = 0;
    }
}

void CGLView::GlColor(COLORREF c) {
    glColor3ub(GLubyte(c & 0xFF), GLubyte((c >> 8) & 0xFF), GLubyte((c >> 16) & 0xFF));
}

// Gives the list of a character and builds it at first use if it has no single-byte code. The
// place in the table is the number: the third such glyph of slot 1 gets kWideListBase + 1000 + 2.
// For that reason entries must not be removed singly or reordered.
unsigned CGLView::GlyphList(int slot, char32_t c) {
    const int code = SingleByteCode(c);
    if (code >= 0)
        return kFontListBase + 256u * unsigned(slot) + unsigned(code);
    std::vector<char32_t>& glyphs = m_wideGlyphs[size_t(slot)];
    auto it = std::find(glyphs.begin(), glyphs.end(), c);
    if (it != glyphs.end())
        return kWideListBase + 1000u * unsigned(slot) + unsigned(it - glyphs.begin());
    // A slot has 1000 numbers before those of the next slot begin. Once they are used up, further
    // characters appear as '?'.
    if (glyphs.size() >= 1000)
        return kFontListBase + 256u * unsigned(slot) + unsigned('?');
    glyphs.push_back(c);
    const unsigned list = kWideListBase + 1000u * unsigned(slot) + unsigned(glyphs.size() - 1);
    platform::UseFontBitmaps(platform::Font::FromRecord(m_fonts[size_t(slot)]), {c}, list);
    return list;
}

// Draws UTF-8 text at a point given from the middle of the window, as the overlays have it. An
// empty text or an unknown slot draws nothing, and missing lists are built on the way.
void CGLView::DrawText(const std::string& text, double x, double y, COLORREF color, int slot,
                       int align, bool boxed) {
    if (text.empty() || slot < 0 || slot >= kFontSlots)
        return;
    if (!m_fontListsBuilt[size_t(slot)])
        BuildFonts(slot, false);
    const platform::Font font = platform::Font::FromRecord(m_fonts[size_t(slot)]);
    platform::Size size = platform::MeasureScreenText(font, text);
    // If the text cannot be measured, its size is estimated from the font. The width counts
    // characters, not bytes, so a three-byte character takes up one place.
    if (size.cx <= 0 && size.cy <= 0) {
        const int n = int(DecodeUtf8(text).size());
        size.cx = n * std::abs(font.width);
        size.cy = std::abs(font.height);
    }
    // The division is in whole numbers: at 96 dpi, 96 / 72 is 1 and the height stays, at 144 dpi
    // it is halved. The max keeps the divisor from being 0.
    const int height = size.cy / std::max(1, platform::kScreenDpi / 72);
    const int width = size.cx;
    // 2 ends the text at x and 6 centres it; other values start it there. A text 60 wide at x 100
    // thus begins at 40, 70 or 100.
    switch (align & 7) {
        case 2:
            x -= width;
            break;
        case 6:
            x -= width / 2.0;
            break;
        default:
            break;
    }
    // GL draws from the lower edge upwards. 1 puts that edge at y, 3 centres the text and other
    // values hang it below: a text 20 high at y 100 has its lower edge at 100, 90 or 80.
    switch (align >> 3) {
        case 1:
            break;
        case 3:
            y -= height / 2.0;
            break;
        default:
            y -= height;
            break;
    }
    glPushAttrib(GL_POLYGON_BIT | GL_CURRENT_BIT | GL_ENABLE_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glPushMatrix();
    glLoadIdentity();
    if (boxed) {
        // The box goes first: drawn after the text at the same depth it would cover it.
        glColor3ub(255, 255, 255);
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
        // At the text's depth: the overlay's projection clips anything nearer than the
        // near plane, so a rectangle at z 0 would never show.
        const double z = -m_nearPlane;
        glBegin(GL_QUADS);
        glVertex3d(x - 3.0, y - 3.0, z);
        glVertex3d(x + width + 3.0, y - 3.0, z);
        glVertex3d(x + width + 3.0, y + height + 3.0, z);
        glVertex3d(x - 3.0, y + height + 3.0, z);
        glEnd();
    }
    // GL takes the colour of a bitmap at the moment the raster position is set, so this line has
    // to come before the next one.
    GlColor(color);
    glRasterPos3d(x, y, -m_nearPlane);
    for (char32_t c : DecodeUtf8(text))
        glCallList(GlyphList(slot, c));
    glPopMatrix();
    glPopAttrib();
    // The caller gets the identity back, not its own matrix. A caller that still needs its matrix
    // has to push it before the text is drawn.
    glLoadIdentity();
}

// ---- status panes

void CGLView::UpdateAnglePane() {
    auto* app = platform::Application::Get();
    platform::MdiFrame* frame = app ? app->main_window() : nullptr;
    platform::MdiChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
    // The panes are shared by all windows, so only the active view writes to them. The same test
    // guards the scale pane.
    if (!child || child->GetActiveView() != this)
        return;
    frame->SetPaneText(1, FormatAnglePane(m_viewAngles));
}

void CGLView::UpdateScalePane() {
    auto* app = platform::Application::Get();
    platform::MdiFrame* frame = app ? app->main_window() : nullptr;
    platform::MdiChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
    if (!child || child->GetActiveView() != this)
        return;
    frame->SetPaneText(2, FormatScalePane(m_fitScale * m_zoom));
}

std::string CGLView::FormatAnglePane(const std::array<double, 3>& angles) {
    return platform::FillNumbers(platform::LoadString(kIdsAnglePane, kTexts),
                                 {angles[0], angles[1], angles[2]});
}

// Shows the fitted scale times the zoom: 2.5 at zoom 2 reads "SCALE 5", as %g leaves out zeros at
// the end.
std::string CGLView::FormatScalePane(double scale) {
    return platform::FillNumbers("SCALE %g", {scale});
}
