/*
 * Drives the measurement of one photograph from the user's commands: it copies the application's
 * values into the measurement state, runs the base data class's computation, and turns the outcome
 * into messages, stored files and the closing of the document. Application and document hold
 * separate copies of the same values, so they are taken before a step and given back after a
 * change. Closing also moves continuous measurement on, so a close may open the next photograph or
 * start the run over all images. The document may be gone after OnCloseDocument, so callers return
 * without touching it.
 */
#include "calib/measure/auto2d_doc.h"

#include <algorithm>

#include "calib/app/bundle_app.h"
#include "calib/app/progress_dlg.h"
#include "calib/measure/auto2d_view.h"
#include "calib/measure/calibrated_image.h"
#include "calib/measure/measure_messages.h"
#include "calib/measure/point_dialogs.h"
#include "calib/project/bundle_doc.h"
#include "calib/sheet/path_parts.h"
#include "platform/ui/application.h"
#include "platform/ui/dialogs.h"

namespace lensfit {

namespace {

// The progress window of a measurement; in full auto calibration its "Detecting targets"
// line also counts the images.
class MeasureProgress : public platform::ProgressSink {
public:
    MeasureProgress(const CMeasureState& state, int imageCount)
        : state_(state), imageCount_(imageCount), sink_(dlg_) {
        if (dlg_.Create())
            dlg_.ShowWindow(true);
    }
    ~MeasureProgress() override {
        if (dlg_.IsCreated())
            dlg_.DestroyWindow();
    }
    bool shown() const { return dlg_.IsCreated(); }
    void SetRange(int lower, int upper) override { sink_.SetRange(lower, upper); }
    void SetPos(int pos) override { sink_.SetPos(pos); }
    // The image number is read from the state at each call, the total is fixed at construction.
    void SetStatus(const std::string& text) override {
        if (state_.fullAuto && text == MeasureText(kMsgDetectingTargets))
            sink_.SetStatus(text + CBundleApp::FormatImageCount(state_.fullAutoImage) +
                            CBundleApp::FormatImageTotal(imageCount_));
        else
            sink_.SetStatus(text);
    }
    bool CheckCancelButton() override { return sink_.CheckCancelButton(); }

private:
    const CMeasureState& state_;
    int imageCount_;
    // Declared before sink_, which is built from it: members are constructed in declaration order
    // and destroyed in reverse.
    CProgressDlg dlg_;
    CProgressDlgSink sink_;
};

// Runs a measurement step of `data` behind the progress window, which is gone again before
// the document may store and close itself.
template <class Step>
auto WithProgress(CAuto2DData& data, Step step) {
    MeasureProgress progress(data.MeasureState(),
                             data.GetProject() ? data.GetProject()->GetImageCount() : 0);
    // When the window could not be created the step runs without a display, and so without a
    // cancel button.
    data.SetProgress(progress.shown() ? &progress : nullptr);
    auto result = step();
    // The progress object is local, so the data's pointer to it must be cleared before this
    // function returns.
    data.SetProgress(nullptr);
    return result;
}

}  // namespace

// Command 707 of the project document (its result dialog), bound above this library.
constexpr unsigned kIdResultOfCalibration = 707;

// The application's values are taken first, so imageCalibrationMode is already set when the update
// handlers are asked.
CAuto2DDoc::CAuto2DDoc() {
    TakeApplicationState();
    OnCommand(kIdDeleteAllPoints, [this] { OnDeleteAllPoints(); });
    OnUpdateCommand(kIdDeleteAllPoints,
                    [this](platform::CmdUI& ui) { OnUpdateDeleteAllPoints(ui); });
    OnUpdateCommand(platform::cmd::kFileSave,
                    [this](platform::CmdUI& ui) { OnUpdateFileSave(ui); });
    OnUpdateCommand(platform::cmd::kFileSaveAs,
                    [this](platform::CmdUI& ui) { OnUpdateFileSaveAs(ui); });
    OnCommand(kIdCancelContinuousMode, [this] { OnCancelContinuousMode(); });
    OnUpdateCommand(kIdCancelContinuousMode,
                    [this](platform::CmdUI& ui) { OnUpdateCancelContinuousMode(ui); });
    OnCommand(kIdSaveImageData, [this] { OnSaveImageData(); });
    OnUpdateCommand(kIdSaveImageData, [this](platform::CmdUI& ui) { OnUpdateSaveImageData(ui); });
    OnCommand(kIdSaveImageDataButton, [this] { OnSaveImageDataButton(); });
    OnUpdateCommand(kIdSaveImageDataButton,
                    [this](platform::CmdUI& ui) { OnUpdateSaveImageDataButton(ui); });
}

void CAuto2DDoc::OnUpdateDeleteAllPoints(platform::CmdUI& ui) {
    ui.Enable(GetPointCount() >= 1 && !imageCalibrationMode);
}

// OnSaveDocument writes nothing in image calibration mode, so the command is disabled there.
void CAuto2DDoc::OnUpdateFileSave(platform::CmdUI& ui) {
    ui.Enable(!imageCalibrationMode);
}

void CAuto2DDoc::OnUpdateFileSaveAs(platform::CmdUI& ui) {
    ui.Enable(!imageCalibrationMode);
}

void CAuto2DDoc::OnUpdateCancelContinuousMode(platform::CmdUI& ui) {
    const CBundleApp* app = GetBundleApp();
    ui.Enable(app && app->m_nContinuousMeasure >= 1 && !imageCalibrationMode);
}

void CAuto2DDoc::OnUpdateSaveImageData(platform::CmdUI& ui) {
    ui.Enable(HasImage());
}

void CAuto2DDoc::OnSaveImageDataButton() {
    OnSaveImageData();
}

// Asks for the application's mode now, unlike the other handlers, which use the copy in
// imageCalibrationMode.
void CAuto2DDoc::OnUpdateSaveImageDataButton(platform::CmdUI& ui) {
    const CBundleApp* app = GetBundleApp();
    ui.Enable(HasImage() && app && app->m_nAppMode == app_mode::kImageCalibration);
}

// Anyone still holding a copy of alive_ reads false from here on; AdvanceContinuousMeasurement
// relies on it.
CAuto2DDoc::~CAuto2DDoc() {
    *alive_ = false;
}

void CAuto2DDoc::SetView(CAuto2DView* view) {
    view_ = view;
}

CAuto2DView* CAuto2DDoc::GetView() const {
    return view_.data();
}

void CAuto2DDoc::FitViewToImage() {
    if (CAuto2DView* view = GetView()) {
        view->FitScaleToWindow();
        view->UpdateScrollSizes();
    }
}

// Keeps two links to the same project: bundleDoc_ for framework calls and the ProjectLink adapter
// for the measurement, which knows only CMeasureProject. The base class does not own the adapter,
// so it gets the new pointer as soon as the old adapter is replaced; null clears both.
void CAuto2DDoc::SetProjectDocument(CBundleDoc* project) {
    bundleDoc_ = project;
    projectLink_ = project ? std::make_unique<ProjectLink>(*project) : nullptr;
    SetProject(projectLink_.get());
}

const std::vector<CPoint3D>& CAuto2DDoc::ProjectLink::GetControlPoints() const {
    // The project may rebuild its sheet at any time; the copy follows it, but is left alone
    // while it is the same, since callers keep pointers into it and walk it while they ask.
    const auto& sheet = doc_.m_aControlPoints;
    const auto same = [](const CPoint3D& a, const CPoint3D& b) {
        return a.number == b.number && a.x == b.x && a.y == b.y && a.z == b.z;
    };
    // A different count settles it without comparing; otherwise the loop stops at the first point
    // that differs.
    bool current = points_.size() == sheet.size();
    for (size_t i = 0; current && i < sheet.size(); ++i)
        current = same(points_[i], *sheet[i]);
    if (!current) {
        // Pointers and references into the earlier copy are invalid after this rebuild.
        points_.clear();
        for (const auto& p : sheet)
            points_.push_back(*p);
    }
    return points_;
}

int CAuto2DDoc::ProjectLink::GetImageCount() const {
    return doc_.m_nImageCount;
}

void CAuto2DDoc::ProjectLink::SetResultState(int state) {
    doc_.m_nResultState = state;
}

// Overwrites the document's copy, so a value changed there must go through GiveApplicationState
// first or it is lost. Without an application the state keeps what it has.
void CAuto2DDoc::TakeApplicationState() {
    CBundleApp* app = GetBundleApp();
    if (!app)
        return;
    CMeasureState& s = MeasureState();
    s.projectFolder = app->m_currentProjectFolder;
    s.currentImagePath = app->m_currentImagePath;
    s.fullAuto = app->m_nFullAuto != 0;
    s.fullAutoImage = app->m_nCurrentImage;
    s.continuousCounter = app->m_nContinuousMeasure;
    s.unversionedTemplateSize = app->m_nLegacyValue1;
    s.unversionedSearchSize = app->m_nLegacyValue2;
    imageCalibrationMode = app->m_nAppMode == app_mode::kImageCalibration;
}

// Returns only the folder, the image path and the counter; the full auto values and the template
// sizes are just taken, not given back here.
void CAuto2DDoc::GiveApplicationState() const {
    CBundleApp* app = GetBundleApp();
    if (!app)
        return;
    app->m_currentProjectFolder = MeasureState().projectFolder;
    app->m_currentImagePath = MeasureState().currentImagePath;
    app->m_nContinuousMeasure = MeasureState().continuousCounter;
}

void CAuto2DDoc::SetPathName(const std::string& path, bool) {
    platform::Document::SetPathName(path, false);
}

// Serializing sets the current image in the document's state, so the application has to be told
// afterwards.
void CAuto2DDoc::Serialize(platform::Archive& ar) {
    SerializeFields(ar);
    GiveApplicationState();
}

// The order matters: the project folder comes from the opened archive's path, and RebasePaths and
// the image loading derive the .aut and .swc paths from it. Only then does coordinatePath_ name
// the file to read. An unreadable image does not make the opening fail.
bool CAuto2DDoc::OnOpenDocument(const std::string& path) {
    TakeApplicationState();
    if (!platform::Document::OnOpenDocument(path))
        return false;
    SetPathName(path, false);
    MeasureState().projectFolder = SplitPath(path, kPathFolder);
    RebasePaths();
    // The base version is called on purpose: the override would rename the document to autPath_,
    // but it must keep the path it was opened with.
    CAuto2DData::OpenImage(imagePath_);
    SetPathName(path, false);
    ReadImageCoordinates(coordinatePath_, false);
    // Writes the list back sorted by number. Targets that were only projected survive this: they
    // are read as valid, and written as kFlagProjected again while targetsProjected_ holds.
    WriteImageCoordinates(coordinatePath_);
    GiveApplicationState();
    return true;
}

// Image calibration mode reports success without writing, so its callers go on as after a save.
// Otherwise the .swc goes to coordinatePath_, whatever path the archive itself is saved under.
bool CAuto2DDoc::OnSaveDocument(const std::string& path) {
    if (imageCalibrationMode)
        return true;
    WriteImageCoordinates(coordinatePath_);
    return platform::Document::OnSaveDocument(path);
}

// An image that could not be read still counts as opened, so the document gets its name and the
// application its values in that case too.
bool CAuto2DDoc::OpenImage(const std::string& path) {
    if (!CAuto2DData::OpenImage(path))
        return false;
    SetPathName(autPath_, false);
    GiveApplicationState();
    return true;
}

bool CAuto2DDoc::CreateCalibratedImage(const std::string& cameraFile, double x0, double px,
                                       double y0, double py, double c1, double c2, double c3,
                                       double c4, int model) {
    if (model != 1 && model != 2) {
        ShowMeasureMessage(kMsgCameraFileIncorrect, cameraFile, platform::PromptIcon::Error);
        return false;
    }
    const CalibrationCamera camera{x0, px, y0, py, {c1, c2, c3, c4}, model};
    CProgressDlg progress;
    progress.Create();
    // Range and position are both capped at 65535: with 70000 rows the bar stays full from row
    // 65535 on.
    progress.SetRange(0, std::min(image_.GetDimensions().y, 65535));
    progress.SetMessage(MeasureText(kMsgCreatingCalibratedImage));
    progress.ShowWindow(true);
    CDibEx calibrated;
    const CalibratedImageStatus status =
        MakeCalibratedImage(image_, camera, calibrated, [&](int row) {
            if (progress.CheckCancelButton())
                return false;
            progress.SetPos(std::min(row, 65535));
            return true;
        });
    if (status != CalibratedImageStatus::Ok) {
        progress.DestroyWindow();
        return false;
    }
    // Replaced only once the whole calibrated image exists, so a cancelled or failed run leaves
    // the photograph as it was.
    image_ = calibrated;
    if (!CreateThumbnail()) {
        progress.DestroyWindow();
        return false;
    }
    progress.DestroyWindow();
    UpdateAllViews(nullptr);
    return true;
}

// Builds the archive's path from the project folder, which carries its trailing separator, and the
// image's name. The modified flag is cleared only after a successful save; on failure the message
// is shown here and the caller decides whether to close.
bool CAuto2DDoc::StoreInProject() {
    const std::string path =
        MeasureState().projectFolder + SplitPath(imagePath_, kPathName) + ".aut";
    if (!OnSaveDocument(path)) {
        ShowMeasureMessage(kMsgSaveFailed, path, platform::PromptIcon::Error);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

// Projects the sheet from marks 1 to 4, has the user confirm the result, then either measures the
// targets at once or, in continuous measurement, stores the projected positions and closes, which
// brings up the next image.
void CAuto2DDoc::MeasureFromStandardMarks() {
    TakeApplicationState();
    const int projected = ProjectFromStandardMarks();
    if (projected == 0)
        return;
    const bool continuous = MeasureState().continuousCounter >= 1;
    if (projected < 0) {
        // The message is shown; a running continuous measurement ends with the result NG.
        if (continuous) {
            // Must be 0 in the application too before the close below, since OnCloseDocument reads
            // the application's counter and would otherwise advance to the next image.
            MeasureState().continuousCounter = 0;
            GiveApplicationState();
            // Set before the result command is sent, so that the project already holds NG when it
            // handles it.
            if (GetProject())
                GetProject()->SetResultState(kResultNg);
            if (bundleDoc_)
                bundleDoc_->OnCmdMsg(kIdResultOfCalibration, nullptr);
        }
        OnCloseDocument();
        return;
    }
    const bool confirmed = continuous ? CFourConfirmDlg().DoModal() == platform::kIdOk
                                      : CTargetConfirmDlg().DoModal() == platform::kIdOk;
    if (!confirmed) {
        searchFrame_ = 0;
        DeleteAllPoints();
        UpdateViews();
        return;
    }
    // A return of 0 can mean that the document has been closed, so nothing of it is used after
    // that.
    if (!continuous && MeasureAllTargets() == 0)
        return;
    UpdateViews();
    FlagClosePoints();
    // In continuous measurement the projected positions are stored as they are; they are
    // measured when the mode reaches its end.
    if (continuous && StoreInProject())
        OnCloseDocument();
}

// Returns 1 only when the image is measured and the document still open; after 0 the caller must
// assume that it may be closed.
int CAuto2DDoc::MeasureAllTargets() {
    TakeApplicationState();
    switch (WithProgress(*this, [this] { return MeasureTargets(); })) {
        case MeasureOutcome::Measured:
            return 1;
        case MeasureOutcome::GiveUp:
            // The failed save has shown its own message, so the document closes without the one
            // about too few points.
            if (!StoreInProject()) {
                OnCloseDocument();
                return 0;
            }
            if (MeasureState().fullAuto) {
                ShowMeasureMessage(kMsgFullAutoInsufficient);
                if (GetProject())
                    GetProject()->SetResultState(kResultNg);
            } else {
                ShowMeasureMessage(kMsgInsufficient);
            }
            OnCloseDocument();
            return 0;
        case MeasureOutcome::Cancelled:
            // If the save fails the document stays open with its points.
            if (StoreInProject())
                OnCloseDocument();
            return 0;
        // NotPossible and NoProject end here: their messages are already shown, nothing is stored
        // and the document stays open.
        default:
            return 0;
    }
}

// Returns 1 when the sheet was recognised, else 0. An unrecognised sheet leaves the document open;
// a cancelled run is stored with its points so far and closed.
int CAuto2DDoc::RecognizeForFullAuto() {
    TakeApplicationState();
    const int r = WithProgress(*this, [this] { return RecognizeSheet(); });
    if (r == 0)
        return 1;
    if (r == 2) {
        if (GetProject())
            GetProject()->SetResultState(kResultCancelled);
        FlagClosePoints();
        SetModifiedFlag(true);
        UpdateViews();
        if (StoreInProject())
            OnCloseDocument();
    }
    return 0;
}

void CAuto2DDoc::OnCloseDocument() {
    if (imageCalibrationMode) {
        // The list may have been closed first: it is told only while it is still open.
        if (calibImageDoc_ && platform::Application::Get()) {
            // calibImageDoc_ may point to a document that is gone, so it is only compared; the
            // call goes through the pointer from the open list.
            for (platform::Document* open :
                 platform::Application::Get()->doc_manager().GetDocuments())
                if (open == calibImageDoc_)
                    open->UpdateAllViews(nullptr);
        }
        calibImageDoc_ = nullptr;
        platform::Document::OnCloseDocument();
        return;
    }
    if (bundleDoc_) {
        bundleDoc_->m_thumbnails.ClearAllFlags();
        bundleDoc_->UpdateAllViews(nullptr);
    }
    const CBundleApp* app = GetBundleApp();
    // False means that the run over all images has already disposed of this document, so the base
    // close must not run a second time.
    if (app && app->m_nContinuousMeasure >= 1 && !AdvanceContinuousMeasurement())
        return;
    platform::Document::OnCloseDocument();
}

// Moves the 1-based counter to the next image and returns whether the caller should still close
// this document. With 3 images, closing the first makes the counter 2, flags tile 1 (0-based) and
// opens image 2; closing the third makes it 4, which exceeds 3 and starts the measurement of all
// images. The application must exist, which the caller has checked.
bool CAuto2DDoc::AdvanceContinuousMeasurement() {
    CBundleApp& app = *GetBundleApp();
    const int counter = ++app.m_nContinuousMeasure;
    MeasureState().continuousCounter = counter;
    if (!bundleDoc_) {
        ShowMeasureMessage(kMsgNoProject);
        app.m_nContinuousMeasure = 0;
        MeasureState().continuousCounter = 0;
        return true;
    }
    CBundleDoc& project = *bundleDoc_;
    project.m_thumbnails.ClearAllFlags();
    project.m_thumbnails.SetTileFlag(counter - 1, 1);
    project.UpdateAllViews(nullptr);
    if (counter > project.m_nImageCount) {
        // Set to 0 first, so that the closes of the run below do not advance again.
        app.m_nContinuousMeasure = 0;
        MeasureState().continuousCounter = 0;
        // A local weak copy, because members cannot be read once the run has destroyed this
        // document. Afterwards an expired pointer or a false value both mean that it is gone.
        const std::weak_ptr<bool> alive = alive_;
        app.DocumentHost().MeasureAllImages(project);
        // The run closes every image document; one it could not reach still closes, so no
        // document is left without its window.
        const std::shared_ptr<bool> still = alive.lock();
        return still && *still;
    }
    // Without a next image the mode ends here, and this document still closes in the normal way.
    if (!app.DocumentHost().OpenNextContinuousImage(project)) {
        app.m_nContinuousMeasure = 0;
        MeasureState().continuousCounter = 0;
    }
    return true;
}

void CAuto2DDoc::OnDeleteAllPoints() {
    if (GetPointCount() == 0)
        return;
    CDelAllPointDlg dlg;
    if (dlg.DoModal() != platform::kIdOk)
        return;
    DeleteAllPoints();
    SetModifiedFlag(true);
    UpdateAllViews(nullptr);
}

void CAuto2DDoc::OnCancelContinuousMode() {
    CBundleApp* app = GetBundleApp();
    if (!app || app->m_nContinuousMeasure < 1)
        return;
    if (platform::ShowMessage(MeasureText(kMsgCancelContinuousMode), {},
                              platform::PromptButtons::YesNo,
                              platform::PromptIcon::Question) != platform::PromptAnswer::Yes)
        return;
    // Both copies are cleared before the close below, which would otherwise count as a finished
    // image and open the next one.
    app->m_nContinuousMeasure = 0;
    MeasureState().continuousCounter = 0;
    if (bundleDoc_)
        bundleDoc_->ClearImageCoordinates();
    // Closed without the save prompt, also when its image never loaded and it has no name
    // to be found by; nothing of it may be touched afterwards.
    OnCloseDocument();
}

void CAuto2DDoc::OnSaveImageData() {
    const bool calibrating = imageCalibrationMode;
    platform::FileDialog dialog(false, "jpg", DefaultImageDataName(calibrating),
                                "JPEG File(*.jpg)|*.jpg|BMP File(*.bmp)|*.bmp||");
    dialog.request().overwrite_prompt = true;
    // The image's own folder is where its neighbours are.
    dialog.request().initial_folder = SplitPath(imagePath_, kPathFolder);
    // The dialog comes back only when SaveImageData asks for another name, as it does for TIFF;
    // any other outcome, written or not, ends the loop.
    while (dialog.DoModal() == platform::kIdOk) {
        UpdateAllViews(nullptr);
        bool retry = false;
        SaveImageData(dialog.GetPathName(), retry);
        if (!retry)
            break;
    }
}

}  // namespace lensfit
