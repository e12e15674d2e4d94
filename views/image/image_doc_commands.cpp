// The image document's commands: information and histogram, saving and closing, the
// screens, the orientation commands it hands to its model, and the two measuring set-ups.
#include <ctime>
#include <string>

#include "dialogs/display_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/frame.h"
#include "views/image/histogram_dlg.h"
#include "views/image/image_doc.h"
#include "views/image/image_texts.h"
#include "views/image/image_view.h"
#include "views/image/image_view_host.h"
#include "workspace/paths.h"

namespace {

using image_doc_text::Text;

// Replace fills "%d" with one value, so a text that has two different numbers must have its first
// placeholder filled separately beforehand, as GetImageInformation does for width and height.
std::string FillNumber(const std::string& text, long long value) {
    return platform::Replace(text, "%d", std::to_string(value));
}

// A document without a model counts as not measuring by hand, so the commands that use this test
// are disabled for it without a separate null check.
bool ManualMeasuring(const CMensuraDoc* model) {
    return model != nullptr && model->m_orientationMethod != CImageView::kInstrumentOrientation;
}

// Both image measurement kinds are shown while measuring.
void ShowMeasurements(CMensuraDoc& model) {
    // Index 1 switches the image points and index 2 the fiducial marks; index 0, the point names,
    // keeps the user's choice.
    if (!model.m_imageDisplaySwitches[1] || !model.m_imageDisplaySwitches[2])
        model.m_imageDisplaySwitches[1] = model.m_imageDisplaySwitches[2] = 1;
}

}  // namespace

// Each handler captures this document and looks up m_pModelDoc when it runs, not when it is bound,
// so a model attached or dropped later is respected. Handlers that need the model return early
// without one.
void CImageDoc::BindCommands() {
    using platform::CmdUI;
    OnCommand(kIdImportImageCoordinates, [this] { OnImportImageCoordinates(); });
    OnCommand(kIdEditUndo, [this] { OnEditUndo(); });
    OnUpdateCommand(kIdEditUndo, [this](CmdUI& ui) { OnUpdateEditUndo(ui); });
    OnUpdateCommand(kIdEditRedo, [this](CmdUI& ui) { OnUpdateEditRedo(ui); });
    OnCommand(kIdImageInformation, [this] { OnImageInformation(); });
    OnUpdateCommand(kIdImageInformation, [this](CmdUI& ui) { OnUpdateImageInformation(ui); });
    OnCommand(kIdHistogram, [this] { OnHistogram(); });
    OnCommand(kIdRefreshDisplay, [this] { OnRefreshDisplay(); });
    for (unsigned id : {kIdFileSave, kIdSaveImageCoordinates, kIdExportImageCoordinates})
        OnCommand(id, [this] { OnSaveImageCoordinates(); });
    OnCommand(kIdFileSaveAs, [this] { OnSaveImageCoordinatesAs(); });
    OnCommand(kIdCloseImage, [this] { OnCloseImage(); });
    // The image views are reset before another window is brought forward. The loop stops at the
    // first model view that has a frame, so one frame is activated even when the model has several
    // views.
    OnCommand(CMensuraDoc::kIdMainScreen, [this] {
        if (!GetViews().empty())
            CImageView::ResetAllImageViews();
        if (m_pModelDoc == nullptr)
            return;
        for (platform::View* v : m_pModelDoc->GetViews())
            if (ModelHost().IsViewOfKind(*v, CModelHost::ViewKind::ModelView) &&
                v->GetParentFrame() != nullptr) {
                v->GetParentFrame()->ActivateFrame();
                break;
            }
    });
    OnUpdateCommand(CMensuraDoc::kIdMainScreen, [](CmdUI& ui) { ui.SetCheck(0); });
    OnCommand(CMensuraDoc::kIdOrientationScreen, [this] { OnOrientationScreen(); });
    // The three screen commands act like a radio group: while an image document handles them, the
    // orientation screen is checked and the main and stereo screens are unchecked.
    OnUpdateCommand(CMensuraDoc::kIdOrientationScreen, [](CmdUI& ui) { ui.SetCheck(1); });
    OnCommand(CMensuraDoc::kIdStereoScreen, [this] {
        if (m_pModelDoc == nullptr)
            return;
        if (!GetViews().empty())
            CImageView::ResetAllImageViews();
        m_pModelDoc->OnStereoScreen();
    });
    // Without a model the menu item is left as it was, neither checked nor enabled here. With one,
    // any orientation method other than 0 enables it.
    OnUpdateCommand(CMensuraDoc::kIdStereoScreen, [this](CmdUI& ui) {
        if (m_pModelDoc == nullptr)
            return;
        ui.SetCheck(0);
        ui.Enable(m_pModelDoc->m_orientationMethod != 0);
    });
    // One update handler is registered for both orientation commands, so calculation and settings
    // are enabled under the same condition.
    auto updateOrientation = [this](CmdUI& ui) { OnUpdateOrientationCommand(ui); };
    OnCommand(kIdCalculateOrientation, [this] { CalculateOrientation(); });
    OnUpdateCommand(kIdCalculateOrientation, updateOrientation);
    OnCommand(kIdOrientationSettings, [this] {
        if (m_pModelDoc == nullptr)
            return;
        if (!GetViews().empty())
            CImageView::ResetAllImageViews();
        m_pModelDoc->GetOrientationRun().Host().OpenOrientationSettings(0);
    });
    OnUpdateCommand(kIdOrientationSettings, updateOrientation);
    OnCommand(kIdDisplayedItems, [this] { OnDisplayedItems(); });
    OnCommand(kIdControlPointImage, [this] { OnControlPointImage(); });
    OnUpdateCommand(kIdControlPointImage, [this](CmdUI& ui) { OnUpdateControlPointImage(ui); });
    OnCommand(kIdCameraLocationList, [this] {
        if (m_pModelDoc != nullptr)
            m_pModelDoc->GetOrientationRun().OnCameraLocationList();
    });
}

// The undo text is set only while there is something to undo; otherwise the item is disabled and
// keeps its present text.
void CImageDoc::OnUpdateEditUndo(platform::CmdUI& ui) {
    ui.Enable(m_nUndoState != 0);
    if (m_nUndoState != 0)
        ui.SetText(Text(image_doc_text::kUndoCoordinates));
}

void CImageDoc::OnUpdateEditRedo(platform::CmdUI& ui) {
    // One level of undo and no redo.
    ui.Enable(false);
    // The text is set in both cases, so the specific wording does not stay on the item once the
    // undo state is back at 0.
    ui.SetText(m_nUndoState != 0 ? Text(image_doc_text::kRedoCoordinates) : "Redo");
}

void CImageDoc::OnUpdateImageInformation(platform::CmdUI& ui) {
    ui.Enable(HasPicture());
}

void CImageDoc::OnRefreshDisplay() {
    // The model's views, which UpdateModelImageViews redraws, take their TINs anew.
    if (m_pModelDoc != nullptr)
        m_pModelDoc->MarkDisplayDirty();
    // This must follow MarkDisplayDirty, because the redraw it causes is what uses the mark.
    UpdateModelImageViews();
}

void CImageDoc::OnSaveImageCoordinates() {
    // Resetting comes before writing, so the file is saved after the views have ended their
    // interaction state. The reset covers all image views, not just those of this document.
    if (!GetViews().empty())
        CImageView::ResetAllImageViews();
    DoFileSave();
}

void CImageDoc::OnSaveImageCoordinatesAs() {
    // An empty path stands for "no name chosen yet", which makes the save ask for one.
    DoSave({});
}

void CImageDoc::OnCloseImage() {
    // Closing the picture does not ask to save its measurements.
    OnCloseDocument();
}

// The image document already belongs to the orientation screen, so there is no frame to activate
// and only the views are reset.
void CImageDoc::OnOrientationScreen() {
    if (!GetViews().empty())
        CImageView::ResetAllImageViews();
}

void CImageDoc::OnUpdateOrientationCommand(platform::CmdUI& ui) {
    ui.Enable(ManualMeasuring(m_pModelDoc));
}

void CImageDoc::OnUpdateControlPointImage(platform::CmdUI& ui) {
    if (m_pModelDoc == nullptr)
        return;
    ui.Enable(ManualMeasuring(m_pModelDoc));
    // The check mark follows the window's actual visibility, so it stays right when the window was
    // hidden by other means than this command.
    CControlPointImageWindow* gcp = ImageViewHost().GetControlPointWindow();
    ui.SetCheck(gcp != nullptr && gcp->IsVisible() ? 1 : 0);
}

// Both tests are needed: the pyramid may have no levels at all, or a level 0 without pixels. Code
// that indexes m_pyramid[0] relies on this condition.
bool CImageDoc::HasPicture() const {
    return !m_pyramid.empty() && !m_pyramid[0].IsEmpty();
}

void CImageDoc::CalculateOrientation() {
    // The calculation starts only after the modified images were saved; when saving fails or is
    // refused it does not run at all.
    if (m_pModelDoc == nullptr || !m_pModelDoc->SaveModifiedImageDocs())
        return;
    m_pModelDoc->OnCalculateOrientation(1, 1, 1);
}

// The caller must have checked HasPicture, as OnImageInformation does, because level 0 is used
// without a test. Dimensions come from the picture in memory, but size and time from the file on
// disk.
std::string CImageDoc::GetImageInformation() const {
    using namespace image_doc_text;
    const CDibEx& picture = m_pyramid[0];
    platform::FileStatus status;
    const std::string path = ResolveImagePath(m_image.fileName);
    // When the file cannot be queried the text is still built, with a size of 0 and an empty time.
    const bool known = platform::File::GetStatus(path, status);
    std::string time;
    if (known) {
        // The time shown is the file's last modification, converted to local time.
        const std::time_t t = static_cast<std::time_t>(status.modified);
        std::tm local{};
        char text[32];
        if (localtime_r(&t, &local) != nullptr &&
            std::strftime(text, sizeof text, "%Y/%m/%d %H:%M", &local) > 0)
            time = text;
    }
    // The products below are formed in 64 bits: 20000 x 15000 pixels at 24 bits make 7,200,000,000
    // bits, too many for a 32-bit int.
    const long long w = picture.Width(), h = picture.Height();
    const int bits = picture.GetBitCount();
    std::string mode;
    // Only depths of 1, 8 and 24 bits have a name; for another depth the colour mode line stays
    // empty. An 8-bit picture is called grey only if its palette test says so.
    if (bits == 8)
        mode = Text(picture.IsGray256() ? kGrayScale : k256Colors);
    else if (bits == 24)
        mode = Text(kFullColor);
    else if (bits == 1)
        mode = Text(kMonochrome);
    std::string out = platform::FillMessage(Text(kFileNameLine), m_image.fileName);
    out += FillNumber(Text(kFileSizeLine), known ? static_cast<long long>(status.size) : 0);
    out += platform::FillMessage(Text(kCreationTimeLine), time);
    out += "\n";
    std::string dims = Text(kWidthHeightLines);
    // This text holds two placeholders. The first takes the width here, which leaves the second
    // for the height in FillNumber.
    const size_t at = dims.find("%d");
    if (at != std::string::npos)
        dims.replace(at, 2, std::to_string(w));
    out += FillNumber(dims, h);
    out += FillNumber(Text(kPixelsLine), w * h);
    // Multiplying before dividing keeps 1-bit pictures right: 100 x 100 x 1 / 8 gives 1250 bytes,
    // whereas 1 / 8 alone would be 0. Padding of rows is not counted.
    out += FillNumber(Text(kMemorySizeLine), w * h * bits / 8);
    out += platform::FillMessage(Text(kColorModeLine), mode);
    return out;
}

void CImageDoc::OnImageInformation() {
    if (!HasPicture())
        return;
    platform::ShowMessage(GetImageInformation(), {}, platform::PromptButtons::Ok,
                          platform::PromptIcon::Information);
}

void CImageDoc::OnHistogram() {
    if (m_pHistogramDlg == nullptr)
        return;
    // The dialog is filled before it is shown or redrawn, so it does not appear with the values of
    // an earlier picture.
    m_pHistogramDlg->Fill(m_pyramid[0]);
    if (m_pHistogramDlg->IsWindowVisible())
        m_pHistogramDlg->update();
    else
        m_pHistogramDlg->ShowWindow(true);
}

void CImageDoc::OnDisplayedItems() {
    if (m_pModelDoc == nullptr)
        return;
    if (!GetViews().empty())
        CImageView::ResetAllImageViews();
    // The dialog works on copies of the model's switches, which are written back only after OK, so
    // cancelling changes nothing. The switches belong to the model and thus affect all its images.
    CSetDispImageviewDlg dlg;
    dlg.m_bImageCoordinates = m_pModelDoc->m_imageDisplaySwitches[1];
    dlg.m_bFiducial = m_pModelDoc->m_imageDisplaySwitches[2];
    dlg.m_bPointName = m_pModelDoc->m_imageDisplaySwitches[0];
    if (dlg.DoModal() != platform::kIdOk)
        return;
    m_pModelDoc->m_imageDisplaySwitches[1] = dlg.m_bImageCoordinates;
    m_pModelDoc->m_imageDisplaySwitches[2] = dlg.m_bFiducial;
    m_pModelDoc->m_imageDisplaySwitches[0] = dlg.m_bPointName;
    UpdateModelImageViews();
}

void CImageDoc::OnControlPointImage() {
    CControlPointImageWindow* gcp = ImageViewHost().GetControlPointWindow();
    if (m_pModelDoc == nullptr || gcp == nullptr)
        return;
    // Matching is enabled whether the window is about to be hidden or filled, and the first image
    // view is attached last in both cases.
    gcp->EnableControlPointMatching(1);
    if (gcp->IsVisible())
        gcp->Hide();
    else
        m_pModelDoc->ImportGcpImages();
    gcp->SetView(GetImageView(0));
}

// Views of other kinds are skipped and not counted. A negative n, or one past the last image view,
// gives null.
CImageView* CImageDoc::GetImageView(int n) const {
    int i = 0;
    for (platform::View* v : GetViews())
        if (auto* view = dynamic_cast<CImageView*>(v)) {
            if (i == n)
                return view;
            ++i;
        }
    return nullptr;
}

void CImageDoc::BeginFiducialMarkMeasuring() {
    CImageMeasureWindow* w = ImageViewHost().GetMeasureWindow();
    if (m_pModelDoc == nullptr || w == nullptr)
        return;
    // The reset precedes the set-up of window and tool mode, so it cannot undo them.
    CImageView::ResetAllImageViews();
    std::vector<CXYZ> marks;
    // The result is not tested: when the camera supplies no marks, the name list is simply filled
    // from whatever the vector holds, normally nothing.
    GetCameraFiducialMarks(marks);
    w->SetView(GetImageView(0));
    w->SetUnitLabels(1);
    w->EnableNameBox(1);
    w->FillPointNamesAll(marks);
    w->Show();
    w->FocusInput();
    ModelHost().SetToolMode(CImageView::kToolFiducialMarks);
    ShowMeasurements(*m_pModelDoc);
    UpdateModelImageViews();
}

// Follows the same order as BeginFiducialMarkMeasuring, but offers the model's points as names and
// may also bring up the control-point photographs.
void CImageDoc::BeginTiePointMeasuring() {
    CImageMeasureWindow* w = ImageViewHost().GetMeasureWindow();
    if (m_pModelDoc == nullptr || w == nullptr)
        return;
    CImageView::ResetAllImageViews();
    w->SetView(GetImageView(0));
    w->SetUnitLabels(0);
    w->EnableNameBox(1);
    w->FillPointNames(m_pModelDoc->m_points, m_pModelDoc->m_controlPointLayer);
    w->Show();
    w->FocusInput();
    ModelHost().SetToolMode(CImageView::kToolTiePoints);
    ShowMeasurements(*m_pModelDoc);
    // The model's views are refreshed only if the switch really changes.
    if (!m_pModelDoc->m_showPoints) {
        m_pModelDoc->m_showPoints = 1;
        m_pModelDoc->RefreshAllViews(nullptr, 0, nullptr);
    }
    platform::FileStatus status;
    CControlPointImageWindow* gcp = ImageViewHost().GetControlPointWindow();
    // The control-point window is touched only when the model has a GCP_Image directory; a plain
    // file of that name does not count. The name is appended directly, so m_modelFolder must end
    // with a separator.
    if (gcp != nullptr &&
        platform::File::GetStatus(m_pModelDoc->m_modelFolder + "GCP_Image", status) &&
        status.is_directory) {
        gcp->EnableControlPointMatching(1);
        m_pModelDoc->ImportGcpImages();
        gcp->EnablePointNames(true);
        gcp->SetView(GetImageView(0));
        gcp->PlaceUnderMeasureWindow();
    }
    UpdateModelImageViews();
}
