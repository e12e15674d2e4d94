// The model's screens and the windows besides its own: the screen commands and the steps
// the main frame calls when it enters a screen, the image, stereo, map, section and movie
// windows, the closing of the documents that work on the model's images, and the
// notifications that make the views rebuild their display data.
#include <algorithm>

#include "core/tin/tin.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/view.h"
#include "workspace/paths.h"

namespace {

using ViewKind = CModelHost::ViewKind;

// Each message goes to one kind of view only: the first to the model views, the second to the map
// views.
constexpr unsigned kMsgRebuildGL = 0x417, kMsgRebuild3D = 0x418;
// The question before opening comes only above this count: four selected images open at once, five
// ask first.
constexpr int kManyImages = 4;
constexpr int kViewModePerspective = 1, kViewModeDevice = 3;

// A null view is of no kind, so the host is never asked about one.
bool IsKind(const platform::View* view, ViewKind kind) {
    return view && ModelHost().IsViewOfKind(*view, kind);
}

}  // namespace

// ---------------------------------------------------------------- notifications

void CMensuraDoc::InvalidateGLViewData() {
    for (platform::View* view : GetViews())
        if (IsKind(view, ViewKind::ModelView))
            view->SendMessage(kMsgRebuildGL);
}

// Reaches the map views only. The model views are told by InvalidateGLViewData, so a change that
// both kinds draw needs both calls.
void CMensuraDoc::Invalidate3DViewData() {
    for (platform::View* view : GetViews())
        if (IsKind(view, ViewKind::Map))
            view->SendMessage(kMsgRebuild3D);
}

// Asks every view, whatever its kind, to repaint. It sends no rebuild message, so it is not enough
// by itself after the data behind the display has changed.
void CMensuraDoc::InvalidateViews() {
    for (platform::View* view : GetViews())
        view->update();
}

// Clears the flags on the model's points, polylines and TINs only. The section polylines are left
// alone, and nothing is redrawn: the caller does that.
void CMensuraDoc::ClearSelection() {
    for (CXYZ& p : m_points)
        p.selected = 0;
    for (CPolyline& l : m_polylines)
        l.selected = 0;
    for (auto& tin : m_tins)
        tin->selected = 0;
}

// ---------------------------------------------------------------- ending the tool

void CMensuraDoc::EndCurrentTool() {
    // Brings the tool state back to rest and clears the selection, so a command that works on
    // selected objects must call this after its work, as OnMergeTin does. Nothing is redrawn here.
    CModelHost& host = ModelHost();
    host.SetToolSubState(0);
    // The mode has to be read before it is set to 0 below, or the second ortho image would never
    // be cleared.
    if (host.GetToolMode() == kPreviewOrthoToolMode)
        ClearSecondOrthoImage();
    host.SetToolMode(0);
    // The views draw the volume records only while a result window shows them.
    if (host.HideToolWindows())
        surface::ResetVolumeParameters(m_volume);
    m_divideMode = 0;
    // The resting value of this state is 1, not 0 as for the others.
    m_moveVertexState = 1;
    // A clip area being drawn is left in force as it was.
    if (m_areaClipState == 1 || m_areaClipState == 2)
        m_areaClipState = 3;
    ClearSelection();
}

// ---------------------------------------------------------------- extra views

namespace {

// A new window of that kind on the model through its template; the framework's message
// when the frame cannot be made.
bool CreateExtraView(CMensuraDoc& doc, ViewKind kind) {
    platform::DocTemplate* tmpl = ModelHost().GetViewTemplate(kind);
    // Without a template the call fails silently; only a frame that could not be made is reported.
    if (!tmpl)
        return false;
    platform::MdiChildFrame* frame = tmpl->CreateNewFrame(&doc);
    if (!frame) {
        platform::ShowMessage(CommandText(model_text::kCreateFrameFailed));
        return false;
    }
    tmpl->InitialUpdateFrame(frame, &doc, true);
    return true;
}

// The frame of the first view of that kind, activated; false when the model has none.
bool ActivateView(CMensuraDoc& doc, ViewKind kind) {
    for (platform::View* view : doc.GetViews()) {
        if (!IsKind(view, kind))
            continue;
        // A view without a parent frame still counts as found, so the caller does not create a
        // second one.
        if (platform::MdiChildFrame* frame = view->GetParentFrame())
            frame->ActivateFrame();
        return true;
    }
    return false;
}

void CloseViews(CMensuraDoc& doc, ViewKind kind) {
    // The frames are gathered first and destroyed afterwards, because destroying a frame can
    // change the view list while it is being walked.
    std::vector<platform::MdiChildFrame*> frames;
    for (platform::View* view : doc.GetViews())
        if (IsKind(view, kind))
            if (platform::MdiChildFrame* frame = view->GetParentFrame())
                frames.push_back(frame);
    for (platform::MdiChildFrame* frame : frames)
        frame->DestroyWindow();
}

}  // namespace

// Creating and merging TINs and computing a cross section all return at once when this is zero.
int CMensuraDoc::CountGLViews() const {
    return static_cast<int>(
        std::count_if(GetViews().begin(), GetViews().end(),
                      [](const platform::View* v) { return IsKind(v, ViewKind::ModelView); }));
}

// Unlike the map, section and movie windows, this one leaves the image and stereo documents open.
void CMensuraDoc::ShowModelView() {
    if (!ActivateView(*this, ViewKind::ModelView))
        CreateExtraView(*this, ViewKind::ModelView);
}

void CMensuraDoc::OnOpenMapWindow() {
    CloseImageAndStereoDocuments();
    if (!ActivateView(*this, ViewKind::Map))
        CreateExtraView(*this, ViewKind::Map);
}

// Always makes a new window, without looking for an existing one. ComputeCrossSections therefore
// calls it only when CountSectionViews gives 0.
void CMensuraDoc::OpenSectionView() {
    CloseImageAndStereoDocuments();
    CreateExtraView(*this, ViewKind::Section);
}

void CMensuraDoc::OpenMovieWindow() {
    CloseImageAndStereoDocuments();
    if (!ActivateView(*this, ViewKind::Movie))
        CreateExtraView(*this, ViewKind::Movie);
    // Tiled last, so that a window just created is part of the arrangement.
    ModelHost().TileWindows(1);
}

void CMensuraDoc::OpenLSMovieWindow() {
    CloseImageAndStereoDocuments();
    if (!ActivateView(*this, ViewKind::ScannerMovie))
        CreateExtraView(*this, ViewKind::ScannerMovie);
    ModelHost().TileWindows(1);
}

void CMensuraDoc::CloseSectionViews() {
    CloseViews(*this, ViewKind::Section);
}

void CMensuraDoc::Close3DViews() {
    CloseViews(*this, ViewKind::Map);
}

void CMensuraDoc::CloseMovieView() {
    CloseViews(*this, ViewKind::Movie);
}

void CMensuraDoc::CloseLSMovieView() {
    CloseViews(*this, ViewKind::ScannerMovie);
}

// ---------------------------------------------------------------- images

void CMensuraDoc::OnDisplayScreen() {
    CloseImageAndStereoDocuments();
    EndCurrentTool();
    OnOpenImage(1);
}

// Opens the images selected in the list. With flag 1 the stereo documents and the images picked by
// CloseStaleImageDocuments are closed first; with another value they stay open.
void CMensuraDoc::OnOpenImage(int flag) {
    // The flag is shared with OpenStereoImage, so neither can start while the other runs. Every
    // exit below has to reset it, or both commands would do nothing from then on.
    if (m_openingImage)
        return;
    m_openingImage = true;
    CloseSectionViews();
    if (flag == 1)
        CloseStaleImageDocuments();
    const std::vector<int>& order = m_imageList.GetSelectionOrder();
    const int n = static_cast<int>(order.size());
    if (n > kManyImages) {
        const std::string text =
            platform::Replace(CommandText(model_text::kOpenManyImages), "%d", std::to_string(n));
        if (platform::ShowMessage(text, {}, platform::PromptButtons::YesNo) !=
            platform::PromptAnswer::Yes) {
            m_openingImage = false;
            return;
        }
    } else if (n == 0) {
        platform::ShowMessage(CommandText(model_text::kNoImageSelected));
        m_openingImage = false;
        return;
    }
    int opened = 0;
    // Runs backwards so that the image selected first is opened last, and only that one gets a
    // mode other than 0. For the order 7, 3, 9 and flag 1, tile 9 opens with mode 0, tile 3 with 0
    // and tile 7 with 1; with another flag tile 7 gets 2.
    for (int k = n - 1; k >= 0; --k) {
        const int tile = order[static_cast<size_t>(k)];
        const int mode = k == 0 ? (flag == 1 ? 1 : 2) : 0;
        if (OpenImageDocument(m_imageList.GetLabel(tile), mode))
            ++opened;
    }
    // One closing message however many failed, after the message OpenImageDocument has already
    // shown for each of them.
    if (opened < n)
        platform::ShowMessage(CommandText(model_text::kImageCannotBeOpened));
    m_openingImage = false;
}

bool CMensuraDoc::OpenImageDocument(const std::string& imagePath, int mode) {
    // The tie point list builds the same path to address the opened document, so both expressions
    // must change together.
    const std::string swcPath = m_modelFolder + SplitPath(imagePath, 1) + ".swc";
    if (!ModelHost().OpenImageDocument(*this, swcPath, imagePath, mode)) {
        platform::ShowMessage(CommandText(model_text::kFailedToOpenFile));
        return false;
    }
    return true;
}

bool CMensuraDoc::CloseImageDocuments() {
    return ModelHost().CloseImageDocuments(*this, false);
}

bool CMensuraDoc::CloseStereoDocuments() {
    return ModelHost().CloseStereoDocuments(*this);
}

bool CMensuraDoc::CloseImageAndStereoDocuments() {
    // If the image documents do not close, the stereo documents are not touched and the result is
    // false.
    return CloseImageDocuments() && CloseStereoDocuments();
}

bool CMensuraDoc::CloseStaleImageDocuments() {
    // The stereo documents go first; if they stay open, no image is closed. The result of the
    // image step is not passed on: true means only that the stereo step succeeded.
    if (!CloseStereoDocuments())
        return false;
    ModelHost().CloseImageDocuments(*this, true);
    return true;
}

// The failure is reported here, so a caller such as OnTiePointList only has to stop.
bool CMensuraDoc::SaveModifiedImageDocs() {
    if (ModelHost().SaveModifiedImageDocs(*this))
        return true;
    platform::ShowMessage(CommandText(model_text::kFileFailedToSave));
    return false;
}

// ---------------------------------------------------------------- stereo

int CMensuraDoc::CountStereoDocuments() const {
    return ModelHost().CountStereoDocuments(*this);
}

void CMensuraDoc::OnOpenStereoImage() {
    const size_t pairs = m_pairLeftNames.size();
    if (pairs == 0) {
        platform::ShowMessage(CommandText(model_text::kNoStereoPair));
        return;
    }
    // A single pair needs no selection. With several, exactly one must be selected: of three
    // pairs, a selection of 2 opens pair 2, while none or two selected give the message.
    if (pairs == 1) {
        OpenStereoImage(0, 1);
        return;
    }
    const std::vector<int>& selected = m_stereoImageList.GetSelectionOrder();
    if (selected.size() == 1)
        OpenStereoImage(selected.front(), 1);
    else
        platform::ShowMessage(CommandText(model_text::kSelectPairAndRetry));
}

// Closes the image documents and opens the pair, shown or not. It reports no failure itself; the
// caller has the result.
bool CMensuraDoc::OpenStereoImage(int pair, int show) {
    if (m_openingImage)
        return false;
    m_openingImage = true;
    platform::SetCurrentDirectory(m_modelFolder);
    CloseImageDocuments();
    CModelHost& host = ModelHost();
    bool ok = false;
    // Exactly one open stereo document takes the new pair directly. With none or several, all are
    // closed, the selection is cleared, and only orientation methods 2 and 5 go on to open the
    // pair.
    if (host.CountStereoDocuments(*this) == 1) {
        ok = host.OpenStereoPair(*this, pair, show != 0);
    } else {
        host.CloseStereoDocuments(*this);
        ClearSelection();
        if (m_orientationMethod == 2 || m_orientationMethod == 5)
            ok = host.OpenStereoPair(*this, pair, show != 0);
    }
    m_openingImage = false;
    return ok;
}

void CMensuraDoc::OnStereoScreen() {
    EndCurrentTool();
    if (m_pairLeftNames.empty()) {
        platform::ShowMessage(CommandText(model_text::kNoStereoPair));
        return;
    }
    // Stereo views that are already open are only brought forward; the first pair is opened when
    // there are none.
    if (ModelHost().ActivateStereoViews(*this) > 0)
        return;
    OpenStereoImage(0, 1);
}

void CMensuraDoc::OnCreateAllStereoImages() {
    const int pairs = static_cast<int>(m_pairLeftNames.size());
    if (pairs == 0) {
        platform::ShowMessage(CommandText(model_text::kThereIsNoStereoPair));
        return;
    }
    // The first pair goes through OpenStereoImage for its closing of images and its check of the
    // method; the others go straight to the host. With three pairs the order is 0, 1, 2 unshown,
    // then 0 again, shown.
    if (!OpenStereoImage(0, 0)) {
        platform::ShowMessage(CommandText(model_text::kFailedToCreateStereo));
        return;
    }
    CModelHost& host = ModelHost();
    for (int k = 1; k < pairs; ++k)
        host.OpenStereoPair(*this, k, false);
    // When the first pair cannot be shown at the end, the stereo documents are closed instead of
    // being left open unshown.
    if (!host.OpenStereoPair(*this, 0, true))
        host.CloseStereoDocuments(*this);
}

// ---------------------------------------------------------------- entering screens

void CMensuraDoc::EnterRegistrationScreen() {
    CloseImageAndStereoDocuments();
    EndCurrentTool();
    CModelHost& host = ModelHost();
    if (host.GetModelViewMode(*this) != kViewModePerspective)
        host.SetModelViewMode(*this, kViewModePerspective);
}

void CMensuraDoc::EnterRemoteScreen() {
    // Comes first so that there is a model view whose mode can be read below.
    ShowModelView();
    EndCurrentTool();
    CModelHost& host = ModelHost();
    const int viewMode = host.GetModelViewMode(*this);
    // Switches only when the mode is not negative, is not already the device mode, and there are
    // at least two stations. With one station the view stays as it is.
    if (viewMode >= 0 && viewMode != kViewModeDevice && m_stations.stations.size() >= 2) {
        m_stations.ShowOnlyCurrent();
        host.SetModelViewMode(*this, kViewModeDevice);
        UpdateAllViews(nullptr);
    }
}

void CMensuraDoc::EnterOrientationScreen() {
    // Only the stereo documents are closed: the open images are kept, brought forward and tiled.
    CloseStereoDocuments();
    EndCurrentTool();
    CModelHost& host = ModelHost();
    if (host.GetModelViewMode(*this) != kViewModePerspective)
        host.SetModelViewMode(*this, kViewModePerspective);
    // Without an open image the windows keep their arrangement.
    if (host.ActivateImageViews(*this) > 0)
        host.TileWindows(0);
}

void CMensuraDoc::EnterStereoScreen() {
    EndCurrentTool();
    // The reverse of the orientation screen: the images are closed and the stereo views kept and
    // activated.
    CloseImageDocuments();
    CModelHost& host = ModelHost();
    host.ActivateStereoViews(*this);
    if (host.GetModelViewMode(*this) != kViewModePerspective)
        host.SetModelViewMode(*this, kViewModePerspective);
}
