/*
 * Connects the model documents and their views to the program's windows: the tool windows of the
 * main frame, the image and stereo documents, the view templates and the printing of maps. The
 * main frame and its tool windows are looked up anew at each call, and where one is missing the
 * methods fall back to a neutral answer such as null, 0 or false. The three hosts share state
 * through the frame's mode fields and the application's GL interaction, so a mode set through one
 * is seen by the others. View kinds other than the model view and the map get a template only
 * after RegisterViewTemplate has stored one.
 */
#include "app/model_windows.h"

#include <QApplication>
#include <QComboBox>
#include <QTimer>

#include <map>
#include <memory>

#include "app/image_panes.h"
#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/orientation_windows.h"
#include "app/stereo_windows.h"
#include "dialogs/control_point_image_dlg.h"
#include "dialogs/measure_dlgs.h"
#include "dialogs/sel_tri_dlg.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs/volume_dlgs.h"
#include "model/doc/plot_gcp_dlg.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/file.h"
#include "platform/base/strings.h"
#include "platform/ui/frame.h"
#include "stereo/stereo_doc.h"
#include "views/gdi3d/map_view.h"
#include "views/gl/gl_view.h"
#include "views/image/image_doc.h"
#include "views/image/image_view.h"
#include "views/section/section_view.h"
#include "views/stereo/stereo_view.h"
#include "workspace/paths.h"

namespace {

constexpr unsigned kImageTemplate = 130;
constexpr int kWindowsOrientationMode = 130;

struct ViewEntry {
    std::function<platform::DocTemplate*()> get;
    std::function<bool(const platform::View&)> isView;
};

// A local static is built on first use, so a kind can be registered at any time without depending
// on the order in which globals are initialised.
std::map<CModelHost::ViewKind, ViewEntry>& ViewRegistry() {
    static std::map<CModelHost::ViewKind, ViewEntry> registry;
    return registry;
}

// The functions that read or set the mode, angles or polygon of a model's view go through this
// one, so they agree on the same view when several are open. Null means the model has no GL view.
CGLView* FirstGLView(CMensuraDoc& doc) {
    for (platform::View* view : doc.GetViews())
        if (auto* gl = dynamic_cast<CGLView*>(view))
            return gl;
    return nullptr;
}

// The result is a separate list, so a caller can close documents while walking it without
// disturbing its own loop, as CloseImageDocuments does.
std::vector<CImageDoc*> ImageDocsOf(const CMensuraDoc& doc) {
    std::vector<CImageDoc*> docs;
    for (CImageDoc* d : CImageDoc::OpenImageDocs())
        if (d->m_pModelDoc == &doc)
            docs.push_back(d);
    return docs;
}

platform::DocTemplate* ImageTemplate() {
    CMensuraApp* app = GetMensuraApp();
    if (!app)
        return nullptr;
    for (auto& t : app->doc_manager().templates())
        if (t->resource_id() == kImageTemplate)
            return t.get();
    return nullptr;
}

// Stops at the first view that has a frame, so one window comes forward however many the document
// has. Without a framed view nothing is activated.
void ActivateFirstView(platform::Document& doc) {
    for (platform::View* view : doc.GetViews()) {
        if (platform::MdiChildFrame* frame = view->GetParentFrame()) {
            frame->ActivateFrame();
            return;
        }
    }
}

// Null covers three cases at once: no main frame, no window in the slot, or a window of another
// class. Callers therefore need a single test before they use the result.
template <class T>
T* ToolWindowAs(ToolWindow slot) {
    CMainFrame* frame = GetMainFrame();
    return frame ? dynamic_cast<T*>(frame->GetToolWindow(slot)) : nullptr;
}

}  // namespace

// Registering a kind again replaces both of its functions. GetViewTemplate and IsViewOfKind settle
// ModelView and Map before they look in the registry, so entries for these two kinds are not
// consulted.
void ModelWindowHost::RegisterViewTemplate(ViewKind kind,
                                           std::function<platform::DocTemplate*()> get,
                                           std::function<bool(const platform::View&)> isView) {
    ViewRegistry()[kind] = {std::move(get), std::move(isView)};
}

// Hands the frame one maker function per slot; no window is built here. The snap and section
// windows have registrations of their own, RegisterSnapWindow and RegisterSectionWindows.
void ModelWindowHost::RegisterToolWindows() {
    RegisterVolumeWindows();
    CMainFrame::RegisterToolWindow(ToolWindow::PointList, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CPointListDlg(&frame);
        // The maker still owns the window until it returns it, so when Create fails it deletes the
        // window and reports null. The other makers that call Create follow the same pattern.
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
    CMainFrame::RegisterToolWindow(ToolWindow::PlotGcp, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CPlotGcpDlg(&frame);
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
    CMainFrame::RegisterToolWindow(ToolWindow::MeasurePolyline, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CMeasurePolylineDlg(&frame);
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
    CMainFrame::RegisterToolWindow(ToolWindow::MeasureDistance, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CMeasureDistanceDlg2(&frame);
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
    CMainFrame::RegisterToolWindow(ToolWindow::MeasureHeight, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CMeasureHeightDlg(&frame);
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
    CMainFrame::RegisterToolWindow(ToolWindow::Measure, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CMeasureDlg(&frame);
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
    // The control point image window draws its photographs in the program's image panels.
    CMainFrame::RegisterToolWindow(ToolWindow::StereoView, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CStereoViewDlg(&frame);
        // Set before Create, so that the maker is already in place for whatever Create builds.
        window->SetPanelMaker(MakeControlPointPanel);
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
}

// Goes to each GL view of the model, unlike the angle and mode functions, which use the first one.
// Several views of one model thus show the same preview.
void ModelWindowHost::SetReferencePlanePreview(CMensuraDoc& doc, int mode) {
    for (platform::View* view : doc.GetViews())
        if (auto* gl = dynamic_cast<CGLView*>(view))
            gl->SetReferencePlanePreview(mode);
}

CStereoViewDlg* ModelWindowHost::GetControlPointImageDlg() {
    return ToolWindowAs<CStereoViewDlg>(ToolWindow::StereoView);
}

namespace {

// A slot without a window counts as not visible, so callers need not tell a missing window from a
// hidden one.
bool ToolWindowVisible(ToolWindow slot) {
    CMainFrame* frame = GetMainFrame();
    QWidget* w = frame ? frame->GetToolWindow(slot) : nullptr;
    return w && w->isVisible();
}

}  // namespace

const AppSettings* ModelViewHost::Settings() const {
    return &app_.m_settings;
}

void ModelViewHost::SetCurrentDocument(CMensuraDoc* doc) {
    if (app_.m_mainFrame)
        app_.m_mainFrame->SetCurrentDocument(doc, 0);
}

// The flag is kept twice, in the frame and in the GL interaction, and both must be cleared
// together or the two would disagree. The interaction's flag is cleared even when there is no
// frame.
void ModelViewHost::EndFocusToObject() {
    if (app_.m_mainFrame)
        app_.m_mainFrame->m_bFocusToObject = false;
    app_.m_glInteraction.focusToObject = 0;
}

bool ModelViewHost::MouseButtonDown() const {
    return QApplication::mouseButtons() != Qt::NoButton;
}

// Reads the same frame field as MapViewHost::ToolMode and ModelWindowHost::GetToolMode, so model
// and map views work with one common tool. Without a frame the answer is 0.
int ModelViewHost::ToolMode() const {
    return app_.m_mainFrame ? app_.m_mainFrame->m_nToolMode : 0;
}

void ModelViewHost::SetToolMode(int mode) {
    if (app_.m_mainFrame)
        app_.m_mainFrame->m_nToolMode = mode;
}

// Hands out the application's own object by reference, so changes made by a caller take effect for
// everyone. FrameSnapTarget writes the snap kind and radius into the same object.
CGLInteraction& ModelViewHost::Interaction() {
    return app_.m_glInteraction;
}

// The volume elements show while a volume result window is open, with the reference plane
// when it is checked there.
bool ModelViewHost::VolumeWindowOpen() const {
    for (ToolWindow slot : {ToolWindow::Volume3, ToolWindow::Volume4})
        if (QWidget* w = app_.m_mainFrame ? app_.m_mainFrame->GetToolWindow(slot) : nullptr;
            w && w->isVisible())
            return true;
    return false;
}

// One visible result window with its box checked is enough. A hidden window does not count even if
// its box is still checked, so closing the window also takes the plane away.
bool ModelViewHost::ReferencePlaneShown() const {
    for (ToolWindow slot : {ToolWindow::Volume3, ToolWindow::Volume4}) {
        auto* w = app_.m_mainFrame
                      ? dynamic_cast<CVolumeResultDlg*>(app_.m_mainFrame->GetToolWindow(slot))
                      : nullptr;
        if (w && w->isVisible() && w->m_bReferencePlane)
            return true;
    }
    return false;
}

bool ModelViewHost::DistanceShown() const {
    return ToolWindowVisible(ToolWindow::MeasureDistance);
}

// Without a distance window the point is dropped.
void ModelViewHost::DistancePoint(const CXYZ& p) {
    if (auto* window = ToolWindowAs<CMeasureDistanceDlg2>(ToolWindow::MeasureDistance)) {
        window->AddPoint(p);
        window->activateWindow();
    }
}

// The window must exist, be visible and be enabled; a hidden section window keeps its state but
// takes no points.
bool ModelViewHost::SectionAcceptsInput() const {
    auto* window = ToolWindowAs<CSectionDlg>(ToolWindow::Section);
    return window && ToolWindowVisible(ToolWindow::Section) && window->m_bEnabled != 0;
}

// Returns the section type chosen in the window, or 0 when there is no window. The last argument
// has no influence.
int ModelViewHost::SectionPoints(const CXYZ& a, const CXYZ& b, bool /*second*/) {
    auto* window = ToolWindowAs<CSectionDlg>(ToolWindow::Section);
    if (!window)
        return 0;
    // As in MFC, true carries the controls' contents into the members. It comes first so that
    // SetPoints and the returned section type work from the current entries.
    window->UpdateData(true);
    const CMensuraApp* app = GetMensuraApp();
    window->SetPoints(a, b, app ? app->m_settings.coordinateSystem : 0);
    window->activateWindow();
    return window->m_nSectionType;
}

void ModelViewHost::ElevationPoint(CGLView& view, const CXYZ& p) {
    auto* window = ToolWindowAs<CMeasureHeightDlg>(ToolWindow::MeasureHeight);
    if (!window)
        return;
    // The callback holds the view by reference, so it must not run after the view is destroyed. It
    // asks for the document when it is called, and does nothing if the view has none by then.
    window->SetOwnerView(&view, [&view] {
        if (CMensuraDoc* doc = view.GetDocument())
            doc->EndCurrentTool();
    });
    window->SetPoint(p);
    window->show();
    window->raise();
    window->activateWindow();
}

// Writes p only when it returns true, so a caller's value survives when the window is missing or
// holds no point.
bool ModelViewHost::ElevationInput(CXYZ& p) {
    auto* window = ToolWindowAs<CMeasureHeightDlg>(ToolWindow::MeasureHeight);
    if (!window || !window->HasPoint())
        return false;
    p = window->GetPoint();
    return true;
}

// Needs a visible window, whereas MeasureNameMode below answers from a hidden one as well.
bool ModelViewHost::MeasureListsLayerPoints() const {
    auto* window = ToolWindowAs<CMeasureDlg>(ToolWindow::Measure);
    return window && ToolWindowVisible(ToolWindow::Measure) && window->m_nFiducial == 0;
}

bool ModelViewHost::MeasureNameMode() const {
    auto* window = ToolWindowAs<CMeasureDlg>(ToolWindow::Measure);
    return window && window->m_nNameMode == 1;
}

void ModelViewHost::MeasurePointName(const std::string& name) {
    auto* window = ToolWindowAs<CMeasureDlg>(ToolWindow::Measure);
    if (!window)
        return;
    // The member is set before the update, so that the update already finds the new name. The
    // coordinates are then shown for that same name, and the input focus comes last.
    window->m_strName = name;
    window->UpdateDataKeepName(false);
    window->ShowPointCoordinates(name);
    window->FocusInput();
}

void ModelViewHost::MeasureFocusInput() {
    if (auto* window = ToolWindowAs<CMeasureDlg>(ToolWindow::Measure))
        window->FocusInput();
}

bool ModelViewHost::IsScanning() const {
    return app_.m_mainFrame && app_.m_mainFrame->IsScanning();
}

// Starts measuring in the first open image document that belongs to this model and leaves the
// others alone. False tells the caller that the model has no image open.
bool ModelViewHost::BeginTiePointMeasuring(CMensuraDoc& doc) {
    for (CImageDoc* image : CImageDoc::OpenImageDocs())
        if (image->m_pModelDoc == &doc) {
            image->BeginTiePointMeasuring();
            return true;
        }
    return false;
}

// The sizes are saved at once along with the other settings, so they do not depend on an orderly
// exit of the program.
void ModelViewHost::StorePointSizes(int size, int previewSize, int selectedSize) {
    app_.m_settings.ptSizeOfPtCld = size;
    app_.m_settings.ptSizeOfPtCldPreview = previewSize;
    app_.m_settings.ptSizeOfPtCldSelected = selectedSize;
    app_.SaveSettings();
}

const AppSettings* MapViewHost::Settings() const {
    return &app_.m_settings;
}

int MapViewHost::ToolMode() const {
    return app_.m_mainFrame ? app_.m_mainFrame->m_nToolMode : 0;
}

// The view makes no difference: the map views share the frame's one navigation mode, which
// SetZoomTool and ModelWindowHost::SetNavigationMode also write.
int MapViewHost::ZoomTool(const C3DView& /*view*/) const {
    return app_.m_mainFrame ? app_.m_mainFrame->m_nNavigationMode : 0;
}

void MapViewHost::SetZoomTool(int tool) {
    if (app_.m_mainFrame)
        app_.m_mainFrame->m_nNavigationMode = tool;
}

void MapViewHost::SetCurrentDocument(CMensuraDoc* doc) {
    if (app_.m_mainFrame)
        app_.m_mainFrame->SetCurrentDocument(doc, 0);
}

// The ortho image a model shows, placed by its pixel grid (row 0 at ymax).
const CMapImage* MapViewHost::OrthoImage(CMensuraDoc& doc) {
    const COrthoImage& ortho = doc.m_orthoImage;
    if (!doc.m_orthoShown || ortho.IsEmpty())
        return nullptr;
    // The description is a member of the host that each call fills again, so a returned pointer
    // shows the latest model asked for, not the one it was first returned for. The pixels are not
    // copied: dib points into the document, which must stay alive while the result is used.
    ortho_.dib = &ortho;
    ortho_.placement.width = ortho.Width();
    ortho_.placement.height = ortho.Height();
    ortho_.placement.pixelX = ortho.xres;
    ortho_.placement.pixelY = ortho.yres;
    ortho_.placement.x0 = ortho.xmin;
    // The placement starts at the lower edge, found by going down from ymax by the full height.
    // With ymax 200 and 100 rows of 0.5 it is 200 - 50 = 150.
    ortho_.placement.y0 = ortho.ymax - ortho.Height() * ortho.yres;
    ortho_.xmin = ortho.xmin;
    ortho_.xmax = ortho.xmax;
    ortho_.ymin = ortho.ymin;
    ortho_.ymax = ortho.ymax;
    ortho_.angles = {ortho.rot0, ortho.rot1, ortho.rot2};
    return &ortho_;
}

int MapViewHost::SnapKind() const {
    return app_.m_mainFrame ? app_.m_mainFrame->m_nSnapKind : 0;
}

// The map views a print run opened are closed once the run has returned.
void MapViewHost::CloseMapViews(CMensuraDoc* doc) {
    if (!app_.m_mainFrame)
        return;
    // The posted command carries no document, so the document is left with the application before
    // the command is posted.
    app_.SetMapViewsToClose(doc);
    PostToMain(CMensuraApp::kIdCloseMapViews);
}

// Takes the first GL view in the document's order. When there is none, angles stays as the caller
// passed it.
bool MapViewHost::ModelViewAngles(CMensuraDoc& doc, std::array<double, 3>& angles) {
    for (platform::View* view : doc.GetViews())
        if (auto* gl = dynamic_cast<CGLView*>(view)) {
            angles = gl->m_viewAngles;
            return true;
        }
    return false;
}

// Without a main frame the base class answers, so the host can also be used when no window is up.
int ModelWindowHost::GetCurrentMode() const {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->m_nMenuId : CModelHost::GetCurrentMode();
}

int ModelWindowHost::GetToolMode() const {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->m_nToolMode : CModelHost::GetToolMode();
}

// Writes to the same place GetToolMode reads: the frame if there is one, otherwise the base class.
// A mode stored in the base class is not carried over to a frame that appears later.
void ModelWindowHost::SetToolMode(int mode) {
    if (CMainFrame* frame = GetMainFrame())
        frame->m_nToolMode = mode;
    else
        CModelHost::SetToolMode(mode);
}

int ModelWindowHost::GetActivationFlag() const {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->m_nActivationFlag : 0;
}

bool ModelWindowHost::IsScanning() const {
    CMainFrame* frame = GetMainFrame();
    return frame && frame->IsScanning();
}

// The result does not say whether something was hidden, but whether a volume result window was
// among the windows hidden. Hiding Measure and Volume3 gives true, hiding Measure alone gives
// false. The triangle selection window is not in the list and stays open.
bool ModelWindowHost::HideToolWindows() {
    CMainFrame* frame = GetMainFrame();
    if (!frame)
        return false;
    bool volume = false;
    for (ToolWindow slot :
         {ToolWindow::Measure, ToolWindow::Section, ToolWindow::MeasureDistance,
          ToolWindow::PointList, ToolWindow::StereoView, ToolWindow::MeasurePolyline,
          ToolWindow::PlotGcp, ToolWindow::MeasureHeight, ToolWindow::SetSnap, ToolWindow::Volume3,
          ToolWindow::Volume4}) {
        QWidget* w = frame->GetToolWindow(slot);
        // Skipping windows already hidden matters for the result: a volume window that was not
        // visible must not count.
        if (!w || !w->isVisible())
            continue;
        w->hide();
        volume = volume || slot == ToolWindow::Volume3 || slot == ToolWindow::Volume4;
    }
    return volume;
}

CPointListDlg* ModelWindowHost::GetPointListDlg() {
    return ToolWindowAs<CPointListDlg>(ToolWindow::PointList);
}

CPlotGcpDlg* ModelWindowHost::GetPlotGcpDlg() {
    return ToolWindowAs<CPlotGcpDlg>(ToolWindow::PlotGcp);
}

namespace {

// The triangle-selection window selects in the active model when its Select is pressed,
// so a model closed meanwhile is never reached.
class ActiveModelTriangleTarget final : public TriangleSelectionTarget {
public:
    void ApplyTriangleSelection(const CSelTriDlg& window) override {
        CMainFrame* frame = GetMainFrame();
        if (auto* model = frame ? dynamic_cast<CMensuraDoc*>(frame->m_pActiveModel) : nullptr)
            model->ApplyTriangleSelection(window);
    }
};

}  // namespace

bool ModelWindowHost::ShowTriangleSelection(CMensuraDoc& /*doc*/) {
    // The window keeps a pointer to the target after this function has returned, so the target
    // must be static. It is also why the document argument goes unused: the target looks up the
    // active model later.
    static ActiveModelTriangleTarget target;
    CMainFrame* frame = GetMainFrame();
    auto* window =
        frame ? dynamic_cast<CSelTriDlg*>(frame->GetToolWindow(ToolWindow::SelTri)) : nullptr;
    if (!window)
        return false;
    window->m_pTargetDoc = &target;
    window->show();
    window->raise();
    window->activateWindow();
    window->setFocus();
    return true;
}

bool ModelWindowHost::ShowSnapWindow() {
    CMainFrame* frame = GetMainFrame();
    QWidget* w = frame ? frame->GetToolWindow(ToolWindow::SetSnap) : nullptr;
    if (!w)
        return false;
    // The window opens with the frame's current snap kind, so that it shows the kind in force and
    // not the one from its last use.
    if (auto* snap = dynamic_cast<CSetSnapDlg*>(w))
        snap->ShowWithMode(frame->m_nSnapKind);
    else
        w->show();
    w->raise();
    return true;
}

QWidget* ModelWindowHost::GetLayerCombo() {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->FindToolbarCombo(481, CMensuraDoc::kIdLayerCombo) : nullptr;
}

QWidget* ModelWindowHost::GetDialogParent() {
    return GetMainFrame();
}

// Model and map templates belong to the application and are asked for there. For other kinds the
// registered function is called on each request, so it may return a different template later. An
// unregistered kind, or one registered with an empty function, gives null.
platform::DocTemplate* ModelWindowHost::GetViewTemplate(ViewKind kind) {
    if (kind == ViewKind::ModelView || kind == ViewKind::Map) {
        CMensuraApp* app = GetMensuraApp();
        if (!app)
            return nullptr;
        return kind == ViewKind::Map ? app->GetMapTemplate() : app->GetSecondGLViewTemplate();
    }
    auto it = ViewRegistry().find(kind);
    return it != ViewRegistry().end() && it->second.get ? it->second.get() : nullptr;
}

// Judges by the class of the view and not by the template that made it. A kind that is not
// registered, or has no test function, matches no view.
bool ModelWindowHost::IsViewOfKind(const platform::View& view, ViewKind kind) const {
    if (kind == ViewKind::ModelView)
        return dynamic_cast<const CGLView*>(&view) != nullptr;
    if (kind == ViewKind::Map)
        return dynamic_cast<const C3DView*>(&view) != nullptr;
    auto it = ViewRegistry().find(kind);
    return it != ViewRegistry().end() && it->second.isView && it->second.isView(view);
}

// -1 stands for no model view, so that it can be told from a mode.
int ModelWindowHost::GetModelViewMode(CMensuraDoc& doc) {
    CGLView* view = FirstGLView(doc);
    return view ? view->m_viewMode : -1;
}

// On false the three angles are left untouched, so a caller can preset defaults.
bool ModelWindowHost::GetModelViewAngles(CMensuraDoc& doc, double angles[3]) {
    CGLView* view = FirstGLView(doc);
    if (!view)
        return false;
    for (int i = 0; i < 3; ++i)
        angles[i] = view->m_viewAngles[static_cast<size_t>(i)];
    return true;
}

// True says that a model view exists, not that an area was drawn. Outside plan view, or with no
// polygon, the area comes back empty; a caller has to look at the vertices and at whether the
// polygon is closed.
bool ModelWindowHost::GetModelViewArea(CMensuraDoc& doc, CPolyline& area) {
    CGLView* view = FirstGLView(doc);
    if (!view)
        return false;
    area = CPolyline();
    // The plan view keeps the polygon of its area tool, in window pixels (y down); each
    // vertex goes back to the model and into the frame of the viewing angles.
    if (view->m_viewMode != kMap2D)
        return true;
    CRot rotation;
    rotation.FromAnglesDeg(
        CWPK(view->m_viewAngles[0], view->m_viewAngles[1], view->m_viewAngles[2]));
    for (int i = 0; i < view->m_rubberPolygon.GetCount(); ++i) {
        const CVertex* v = view->m_rubberPolygon.GetVertex(i);
        // Window pixels count y downwards while UnProject, as in OpenGL, counts it upwards, so y
        // is taken from the viewport height: in a window 600 high, pixel row 100 becomes 500. The
        // depth 0.5 is the middle of the depth range. The call replaces all three values with
        // model coordinates.
        double x = v->x, y = view->m_viewport[3] - v->y, z = 0.5;
        // A vertex that cannot be projected back ends the work: the vertices gathered so far stay
        // in the area, which is left open.
        if (!view->UnProject(x, y, z))
            return true;
        double rx, ry, rz;
        // The view's coordinates are relative to its origin, so the origin is added before the
        // rotation; adding it afterwards would give an unrotated shift and a different place.
        rotation.Transform(x + view->m_origin.x, y + view->m_origin.y, z + view->m_origin.z, rx, ry,
                           rz);
        area.AddVertex(CVertex(rx, ry, rz));
    }
    // Fewer than three vertices enclose nothing, so such a polygon stays open.
    if (area.GetCount() >= 3)
        area.SetClosed();
    return true;
}

void ModelWindowHost::SetModelViewMode(CMensuraDoc& doc, int mode) {
    if (CGLView* view = FirstGLView(doc))
        view->SetViewMode(mode);
}

// Without a model view the result is false and the three outputs are not touched.
bool ModelWindowHost::GetCameraViewPick(CMensuraDoc& doc, CPolyline& pick, std::string& image,
                                        double& perWindowPixel) {
    CGLView* view = FirstGLView(doc);
    return view && view->GetFeaturePick(pick, image, perWindowPixel);
}

void ModelWindowHost::ClearCameraViewPick(CMensuraDoc& doc) {
    if (CGLView* view = FirstGLView(doc)) {
        // This is the same polygon that GetModelViewArea reads, so the area drawn in plan view
        // goes as well. The repaint takes it off the screen.
        view->m_rubberPolygon.RemoveAll();
        view->Invalidate(true);
    }
}

// Reuses the image document if it is already open, opens it from its file if that exists, and
// otherwise builds a new document around the image. In each case the document ends up tied to this
// model. False means that no document could be had.
bool ModelWindowHost::OpenImageDocument(CMensuraDoc& doc, const std::string& swcPath,
                                        const std::string& imagePath, int mode) {
    CMainFrame* frame = GetMainFrame();
    CImageDoc* image = nullptr;
    // Paths are compared in lower case, so a path spelled with other capitals finds the open
    // document and does not open a second one.
    const std::string wanted = platform::MakeLower(swcPath);
    for (CImageDoc* d : CImageDoc::OpenImageDocs()) {
        if (platform::MakeLower(d->GetPathName()) == wanted) {
            image = d;
            break;
        }
    }
    if (image) {
        // An image that is already open has its window, so mode 2 turns into 3, which skips both
        // the restoring and the arranging of frames further down.
        if (mode == 2)
            mode = 3;
        ActivateFirstView(*image);
    } else {
        platform::DocTemplate* tmpl = ImageTemplate();
        if (!tmpl)
            return false;
        if (platform::PathExists(swcPath)) {
            image = dynamic_cast<CImageDoc*>(tmpl->OpenDocumentFile(swcPath));
        } else {
            image = dynamic_cast<CImageDoc*>(tmpl->OpenDocumentFile({}));
            if (image) {
                // The document is given its future path although no file exists there yet, so that
                // a later save and the search for open documents both use it.
                image->SetPathName(swcPath, false);
                std::string path = imagePath;
                // The given image path is used if it exists; otherwise the document tries to
                // resolve it, which is why it needs its own path first.
                if (!platform::PathExists(path))
                    path = image->ResolveImagePath(imagePath);
                // Marking the document modified gets it saved, since SaveModifiedImageDocs passes
                // over unmodified ones. A document whose image did not load is not marked here.
                if (image->LoadImage(path, true))
                    image->SetModifiedFlag(true);
            }
        }
    }
    if (!image)
        return false;
    // This pointer is how the other functions find the images of a model. A document that was open
    // for another model moves to this one.
    image->m_pModelDoc = &doc;
    if (frame) {
        // A newly opened image with mode 2 restores the frames and, in orientation mode, is then
        // arranged as well. Mode 3 does neither, and other modes are only arranged.
        if (mode == 2)
            frame->RestoreImageFrames();
        if (mode != 3 && frame->m_nMenuId == kWindowsOrientationMode)
            frame->ArrangeModeWindows(mode, 0);
    }
    return true;
}

void ModelWindowHost::ShowImagePoint(CMensuraDoc& doc, const std::string& swcPath,
                                     const std::string& pointName) {
    const std::string wanted = platform::MakeLower(swcPath);
    // The document must belong to this model as well as have the path. If the image is not open
    // nothing happens; it is not opened for the purpose.
    for (CImageDoc* d : CImageDoc::OpenImageDocs())
        if (d->m_pModelDoc == &doc && platform::MakeLower(d->GetPathName()) == wanted) {
            d->ShowPointByName(pointName);
            return;
        }
}

// With staleOnly set, images still in the model's list stay open and the rest are closed;
// otherwise all of the model's images are. It stops at the first document that refuses, and those
// closed before it stay closed.
bool ModelWindowHost::CloseImageDocuments(CMensuraDoc& doc, bool staleOnly) {
    for (CImageDoc* d : ImageDocsOf(doc)) {
        if (staleOnly) {
            // The same part of both paths is compared in lower case, so a difference in capitals
            // does not make an image stale.
            const std::string title = platform::MakeLower(SplitPath(d->GetPathName(), 1));
            bool listed = false;
            for (int i = 0; i < doc.m_imageList.GetCount() && !listed; ++i)
                listed = platform::MakeLower(SplitPath(doc.m_imageList.GetLabel(i), 1)) == title;
            if (listed)
                continue;
        }
        // Asked before closing, because after OnCloseDocument there is no document left to save.
        if (!d->SaveModified())
            return false;
        d->OnCloseDocument();
    }
    return true;
}

// Counts documents, not views: the loop leaves a document after its first framed image view. Two
// images with two views each give 2. The last image activated ends up in front.
int ModelWindowHost::ActivateImageViews(CMensuraDoc& doc) {
    int count = 0;
    for (CImageDoc* d : ImageDocsOf(doc)) {
        for (platform::View* view : d->GetViews()) {
            if (dynamic_cast<CImageView*>(view) && view->GetParentFrame()) {
                view->GetParentFrame()->ActivateFrame();
                ++count;
                break;
            }
        }
    }
    return count;
}

// A failed save does not stop the loop, so the remaining images still get their chance; the result
// is false if at least one failed.
bool ModelWindowHost::SaveModifiedImageDocs(CMensuraDoc& doc) {
    bool ok = true;
    for (CImageDoc* d : ImageDocsOf(doc))
        if (d->IsModified() && !d->OnSaveDocument(d->GetPathName()))
            ok = false;
    return ok;
}

void ModelWindowHost::TileWindows(int flag) {
    if (CMainFrame* frame = GetMainFrame())
        frame->TileWindows(flag);
}

void ModelWindowHost::RefreshAfterUndo(CMensuraDoc& doc) {
    RefreshOrientationWindowsAfterUndo(&doc);
}

// Must run while the document and its views still exist, since it walks the views. Each window
// that could hold a pointer to the document or one of its views lets go of it here.
void ModelWindowHost::DetachFromDocument(CMensuraDoc* doc) {
    if (CMainFrame* frame = GetMainFrame())
        frame->DetachPanesFromDocument(doc);
    if (CPointListDlg* list = GetPointListDlg(); list && list->GetDocument() == doc) {
        list->hide();
        list->SetDocument(nullptr);
    }
    // This window remembers a view and not a document, so its view is compared with each view of
    // the document.
    if (CPlotGcpDlg* plot = GetPlotGcpDlg(); plot && doc) {
        for (platform::View* view : doc->GetViews())
            if (plot->GetView() == view)
                plot->SetView(nullptr);
    }
    DropStereoDocument(doc);
    DetachOrientationWindows(doc);
    DetachInstrumentSheets(doc);
}

QWidget* ModelWindowHost::FindToolbarCombo(unsigned toolbar, unsigned id) {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->FindToolbarCombo(toolbar, id) : nullptr;
}

// ---------------------------------------------------------------- stereo documents

namespace {

// Holds at most one stereo document per model and owns it. The key is the model's address, so the
// entry has to go when the model closes; a later model at the same address would otherwise find
// it.
std::map<const CMensuraDoc*, std::unique_ptr<CStereoDoc>>& StereoDocuments() {
    static std::map<const CMensuraDoc*, std::unique_ptr<CStereoDoc>> documents;
    return documents;
}

}  // namespace

// The model is closing: its stereo document goes without touching it again.
void ModelWindowHost::DropStereoDocument(const CMensuraDoc* doc) {
    // The pointer serves as a key and is not followed, so this works even while the model is being
    // taken down.
    const auto found = StereoDocuments().find(doc);
    if (found == StereoDocuments().end())
        return;
    found->second->m_pModelDoc = nullptr;
    stereo_windows::CloseStereoFrame(*found->second);
    // Erasing frees the stereo document, so it comes after the frame has been closed on it.
    StereoDocuments().erase(found);
}

// The map has one entry per model, so the count is 0 or 1.
int ModelWindowHost::CountStereoDocuments(const CMensuraDoc& doc) const {
    return StereoDocuments().count(&doc) ? 1 : 0;
}

bool ModelWindowHost::CloseStereoDocuments(CMensuraDoc& doc) {
    auto& documents = StereoDocuments();
    const auto found = documents.find(&doc);
    if (found != documents.end()) {
        // The document is the host's: it closes without the framework deleting it.
        found->second->set_auto_delete(false);
        found->second->OnCloseDocument();
        // Erasing frees the document through its unique_ptr, so it must follow the close, which
        // still runs on the object. A deletion by the framework as well would free it twice.
        documents.erase(found);
    }
    return true;
}

bool ModelWindowHost::OpenStereoPair(CMensuraDoc& doc, int pair, bool show) {
    // Indexing adds an empty slot when the model has none, and the block below fills it. A model
    // that already has a stereo document opens the next pair in the same one.
    auto& slot = StereoDocuments()[&doc];
    if (!slot) {
        slot = std::make_unique<CStereoDoc>();
        slot->set_auto_delete(false);
        slot->OnNewDocument();
    }
    // Shown: the pair is opened with its questions into the stereo window, which is made
    // first so that the pair is fitted into its views; otherwise its stereo model and
    // pyramid files are made quietly, as Create All Stereo Images wants them.
    const bool framed = show && stereo_windows::ShowStereoFrame(*slot);
    // When showing, a frame that could not be made stops the pair from being opened. On the quiet
    // path the epipolar images are loaded only once the pair is open.
    const bool ok = show ? framed && slot->OpenPair(&doc, pair, true, false, true, true)
                         : slot->OpenPair(&doc, pair, true, false, false, false) &&
                               slot->LoadEpipolarImages(false);
    if (ok && show) {
        if (auto* left = dynamic_cast<CStereoView*>(slot->m_pLeftView))
            left->FullDisplay();
        SetCurrentDocument(&doc);
    }
    // A failed attempt that leaves no pair behind removes the document, so an empty one is not
    // counted as open. If the document still holds a pair it stays. The slot reference is dead
    // after the erase, so only ok is used from there on.
    if (!ok && slot->m_nPair < 0) {
        stereo_windows::CloseStereoFrame(*slot);
        StereoDocuments().erase(&doc);
    }
    return ok;
}

int ModelWindowHost::ActivateStereoViews(CMensuraDoc& doc) {
    const auto found = StereoDocuments().find(&doc);
    return found == StereoDocuments().end() ? 0
                                            : stereo_windows::ActivateStereoFrame(*found->second);
}

// Covers the stereo documents of all models, and skips those that show none of the kinds that
// changed. If only points changed, a document showing only tins is not redrawn.
void ModelWindowHost::MarkStereoViewsDirty(bool points, bool polylines, bool tins) {
    for (auto& [model, stereo] : StereoDocuments()) {
        if (!stereo || !((points && stereo->m_bShowPoints) ||
                         (polylines && stereo->m_bShowPolylines) || (tins && stereo->m_bShowTins)))
            continue;
        // The cast passes over a left or right view that is null. The redraw flag is set before
        // UpdateAllViews, so that the views find it when they are updated.
        for (platform::View* v : {stereo->m_pLeftView, stereo->m_pRightView})
            if (auto* view = dynamic_cast<CStereoView*>(v))
                view->m_bRedraw = 1;
        stereo->UpdateAllViews(nullptr);
    }
}

// ---------------------------------------------------------------- snapping and the map

namespace {

// The snap window's target: the frame's snap kind, and the active view repainted or
// focused. The map view also takes its rubber lines away while the mouse is over the
// window.
class FrameSnapTarget : public SnapTarget {
public:
    void OnSnapModeChanged(int mode) override {
        if (CMainFrame* frame = GetMainFrame())
            frame->m_nSnapKind = mode;
        // The model views snap by the same kind as the map views.
        if (CMensuraApp* app = GetMensuraApp())
            app->m_glInteraction.snapKind = mode;
    }
    void OnSnapRadiusChanged() override {
        CMainFrame* frame = GetMainFrame();
        CMensuraApp* app = GetMensuraApp();
        // The radius is read from the window itself, so the frame, the application and the window
        // must all be there. The active view is repainted in either case.
        if (frame && app)
            if (auto* snap =
                    dynamic_cast<CSetSnapDlg*>(frame->GetToolWindow(ToolWindow::SetSnap))) {
                app->m_glInteraction.snapWindow = 1;
                app->m_glInteraction.snapRadius = snap->m_dRadius;
            }
        RepaintAll();
    }
    void OnSnapCursor() override {
        if (platform::View* view = ActiveView())
            view->SendMessage(C3DView::kMsgRemoveRubber);
    }
    // Repaints the active view alone, in spite of the name; other open views keep what they show.
    void RepaintAll() override {
        if (platform::View* view = ActiveView())
            view->Invalidate(false);
    }
    void TakeFocus() override {
        if (platform::View* view = ActiveView())
            view->setFocus();
    }

private:
    // Looked up at each call because the user can switch windows while the snap window stays open.
    // Null when no child window is active.
    static platform::View* ActiveView() {
        CMainFrame* frame = GetMainFrame();
        platform::MdiChildFrame* child = frame ? frame->MDIGetActive() : nullptr;
        return child ? child->GetActiveView() : nullptr;
    }
};

// One static object serves each snap window that is made, because the window keeps a bare pointer
// to it.
FrameSnapTarget& SnapTargetOfFrame() {
    static FrameSnapTarget target;
    return target;
}

}  // namespace

// Unlike the other makers this one makes no Create call, so it has no failure to handle.
void ModelWindowHost::RegisterSnapWindow() {
    CMainFrame::RegisterToolWindow(ToolWindow::SetSnap, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CSetSnapDlg(&frame);
        window->m_pView = &SnapTargetOfFrame();
        return window;
    });
}

// A view that is not a map view is passed over without notice.
void ModelWindowHost::PrepareMapViewForPrint(platform::View& map, const CPolyline* area,
                                             bool created) {
    if (auto* view = dynamic_cast<C3DView*>(&map))
        view->PrepareForModelViewPrint(area, created);
}

// The outline is a copy, so the caller may change it without touching the map view. It is left
// alone when the view is not a map view.
bool ModelWindowHost::GetMapViewOutline(const platform::View& map, CPolyline& outline) const {
    const auto* view = dynamic_cast<const C3DView*>(&map);
    if (!view)
        return false;
    outline = view->m_toolPolyline;
    return true;
}

bool ModelWindowHost::IsMapViewPrinting(const platform::View& map) const {
    const auto* view = dynamic_cast<const C3DView*>(&map);
    return view && view->m_bPrinting != 0;
}

void ModelWindowHost::SetModelViewPrintArea(CMensuraDoc& doc, const CPolyline& area) {
    // Whichever of the model's views prints takes it.
    for (platform::View* view : doc.GetViews())
        if (auto* gl = dynamic_cast<CGLView*>(view))
            gl->SetPrintArea(area);
}

// ---------------------------------------------------------------- measuring windows

CMeasurePolylineDlg* ModelWindowHost::GetMeasurePolylineDlg() {
    return ToolWindowAs<CMeasurePolylineDlg>(ToolWindow::MeasurePolyline);
}

CMeasureDistanceDlg2* ModelWindowHost::GetMeasureDistanceDlg() {
    return ToolWindowAs<CMeasureDistanceDlg2>(ToolWindow::MeasureDistance);
}

void ModelWindowHost::HideSnapWindow() {
    CMainFrame* frame = GetMainFrame();
    if (QWidget* w = frame ? frame->GetToolWindow(ToolWindow::SetSnap) : nullptr)
        w->hide();
}

// Null when the model has no GL view, so the result must be tested before a message goes to it.
platform::MessageWindow* ModelWindowHost::GetModelViewWindow(CMensuraDoc& doc) {
    return FirstGLView(doc);
}

// ---------------------------------------------------------------- cross sections

void ModelWindowHost::RegisterSectionWindows(
    std::function<std::unique_ptr<platform::Document>()> makeModel) {
    // Being static, the template can be reached by the getter below without a capture and lives
    // until the program ends. Registering again replaces it and destroys the earlier one.
    static std::unique_ptr<platform::DocTemplate> sectionTemplate;
    sectionTemplate = std::make_unique<platform::DocTemplate>(
        129, std::move(makeModel), [] { return new CSectionFrame; },
        [] { return new CSectionView; });
    // The getter reads the static at each request, so it returns the template currently held and
    // not a remembered pointer.
    RegisterViewTemplate(
        ViewKind::Section, [] { return sectionTemplate.get(); },
        [](const platform::View& view) {
            return dynamic_cast<const CSectionView*>(&view) != nullptr;
        });
    CMainFrame::RegisterToolWindow(ToolWindow::Section, [](CMainFrame& frame) -> QWidget* {
        auto* window = new CSectionDlg(&frame);
        if (!window->Create(&frame)) {
            delete window;
            return nullptr;
        }
        return window;
    });
}

bool ModelWindowHost::ShowElevationTextWindow() {
    auto* window = ToolWindowAs<CMeasureHeightDlg>(ToolWindow::MeasureHeight);
    if (!window)
        return false;
    // Reset comes before showing, so that the window does not appear with the content of its last
    // use.
    window->Reset();
    window->show();
    window->raise();
    return true;
}

void ModelWindowHost::ShowSectionWindow(CMensuraDoc& doc, const CXYZ* a, const CXYZ* b) {
    auto* window = ToolWindowAs<CSectionDlg>(ToolWindow::Section);
    if (!window)
        return;
    window->SetDocument(&doc);
    const CMensuraApp* app = GetMensuraApp();
    const int system = app ? app->m_settings.coordinateSystem : 0;
    // Both ends are needed. If one is missing, the two are replaced by default points, which also
    // takes away the ends of an earlier section.
    if (a && b)
        window->SetPoints(*a, *b, system);
    else
        window->SetPoints(CXYZ(), CXYZ(), system);
    window->EnableControls(true);
    window->show();
    window->raise();
}

void ModelWindowHost::HideSectionWindow() {
    if (auto* window = ToolWindowAs<CSectionDlg>(ToolWindow::Section))
        window->hide();
}

// ---------------------------------------------------------------- coordinate transformations

void ModelWindowHost::SetModelViewAngles(CMensuraDoc& doc, const double angles[3]) {
    CGLView* view = FirstGLView(doc);
    if (!view)
        return;
    for (int i = 0; i < 3; ++i)
        view->m_viewAngles[static_cast<size_t>(i)] = angles[i];
    // The angles are written straight into the view's member, which repaints nothing by itself.
    // Qt's update schedules the repaint for the event loop, so the new angles show shortly after
    // the return.
    view->update();
}

int ModelWindowHost::GetNavigationMode() const {
    CMainFrame* frame = GetMainFrame();
    return frame ? frame->m_nNavigationMode : 0;
}

// Without a frame the mode is dropped, unlike SetToolMode, which then hands its value to the base
// class.
void ModelWindowHost::SetNavigationMode(int mode) {
    if (CMainFrame* frame = GetMainFrame())
        frame->m_nNavigationMode = mode;
}
