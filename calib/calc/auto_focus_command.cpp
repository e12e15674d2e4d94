// The auto-focus calibration command of the project: the checks of the set-up, the choice
// of the stereo pair in the project view, then the run over the pair (orientation,
// densification by matching, the focal-length and K1/K2 searches) behind the progress
// window, with every orientation shown in the project's relative-orientation report, and
// the project's camera file at the end.
#include <memory>

#include "calib/app/bundle_app.h"
#include "calib/app/image_document_texts.h"
#include "calib/app/progress_dlg.h"
#include "calib/calc/auto_focus.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/calc/calc_messages.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/project/rel_ori_report_dlg.h"
#include "calib/sheet/path_parts.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"

namespace lensfit {

namespace {

using platform::PromptAnswer;
using platform::PromptButtons;
using platform::PromptIcon;

constexpr unsigned kMsgTooFewPairImages = 2022;
// These numbers belong to kAutoFocusTexts and are shown through ShowAutoFocus. The kMsg numbers of
// calc_messages.h go through CalcText, so a number has to be used with the function that owns its
// table.
constexpr unsigned kMsgSetInitialFocal = 2223;
constexpr unsigned kMsgSetPixelSize = 2224;
constexpr unsigned kMsgAutomaticPixelSize = 2225;
constexpr unsigned kMsgSelectStereoPair = 2226;

constexpr platform::StringEntry kAutoFocusTexts[] = {
    {kMsgTooFewPairImages,
     "Image data are insufficient.\nTwo or more images are necessary.\nPlease add image files."},
    {kMsgSetInitialFocal, "Please set initial value of focal length."},
    {kMsgSetPixelSize, "Please set pixel size."},
    {kMsgAutomaticPixelSize,
     "[1 Use Image Resolution obtained by automatic measurement]\nCannot be set for this "
     "process."},
    {kMsgSelectStereoPair, "Please select stereo image (left and right), and retry this command."},
};

// Pixel-size mode that this command refuses even when both sizes are positive.
constexpr int kPixelSizeAutomatic = 3;
// Value m_nAutoFocusState must hold for a run to start. This command writes only 0 (choice begins)
// and -1 (finished or given up), so the 2 is set outside it.
constexpr int kPairChosen = 2;

PromptAnswer ShowAutoFocus(unsigned id, PromptButtons buttons = PromptButtons::Ok,
                           PromptIcon icon = PromptIcon::None) {
    return platform::ShowMessage(platform::LoadString(id, kAutoFocusTexts), {}, buttons, icon);
}

// Sizes of 0.005 by 0.005 pass in any mode but the automatic one; a single size of 0 fails in
// every mode.
bool PixelSizeUnusable(const CBundleDoc& doc) {
    return doc.m_dPixelSizeX <= 0.0 || doc.m_dPixelSizeY <= 0.0 ||
           doc.m_nPixelSizeMode == kPixelSizeAutomatic;
}

// The progress window of one stage at a time and the project's report window.
class AutoFocusWindows : public autofocus::Host {
public:
    // Both arguments are kept as references, so they must outlive this object, and Report reads
    // the state as it stands at each call.
    AutoFocusWindows(CBundleDoc& doc, const autofocus::State& s) : doc_(doc), s_(s) {}

    // Each stage gets a window of its own. If the window cannot be created the pointer is dropped
    // and the stage runs on without one.
    void BeginStage(int range, unsigned message) override {
        progress_ = std::make_unique<CProgressDlg>();
        if (!progress_->Create(nullptr)) {
            progress_.reset();
            return;
        }
        progress_->ShowWindow(true);
        progress_->SetRange(0, range);
        progress_->SetMessage(CalcText(message));
        progress_->SetPos(0);
    }
    // True means go on, false means the user cancelled. Without a window there is no cancel button
    // to ask, so the stage goes on.
    bool Progress(int position) override {
        if (!progress_)
            return true;
        progress_->SetPos(position);
        return !progress_->CheckCancelButton();
    }
    // May be called when no window was created. The window is destroyed before its object is
    // released.
    void EndStage() override {
        if (progress_)
            progress_->DestroyWindow();
        progress_.reset();
    }
    // f, K1 and K2 are the caller's values, while pixel size, principal point and file names come
    // from the shared state.
    void Report(const CRelOri& pair, double f, double k1, double k2) override {
        CRelOriReportDlg* report = doc_.m_pRelOriReport;
        if (!report)
            return;
        report->SetRelOriResult(pair, s_.pixel.pixelX, s_.pixel.pixelY, s_.leftFile, s_.rightFile,
                                f, s_.pixel.xp, s_.pixel.yp, k1, k2, 0.0, 0.0);
        // A visible report is only refreshed; a hidden one is shown again by the next orientation.
        if (report->IsWindowVisible())
            report->update();
        else
            report->ShowWindow(true);
    }

private:
    CBundleDoc& doc_;
    const autofocus::State& s_;
    // Empty between stages and after a failed Create, so every use outside BeginStage tests it
    // first.
    std::unique_ptr<CProgressDlg> progress_;
};

// The measurement document of one image of the pair: its .aut in the project folder,
// opened visible and kept out of the recent files.
CAuto2DDoc* OpenPairDocument(CBundleApp& app, CBundleDoc& doc, const std::string& swcPath) {
    // Only the bare name of the coordinate file counts: an IMG1.swc from any folder leads to
    // IMG1.aut in the project folder.
    const std::string aut = doc.m_strProjectFolder + SplitPath(swcPath, kPathName) + ".aut";
    platform::File file;
    // Opened just to find out whether it can be read, so that the message can name the file; it is
    // closed again before the framework opens it.
    if (!file.Open(aut, platform::open_flags::kRead)) {
        ShowCalcMessage(kMsgCannotOpen, SplitPath(aut, kPathNameExt), PromptIcon::Warning);
        return nullptr;
    }
    file.Close();
    // The cast gives null when nothing was opened and also when the document is of another type,
    // so one test covers both.
    auto* image = dynamic_cast<CAuto2DDoc*>(
        app.OpenDocumentFromTemplate(app.m_pAuto2DTemplate, aut, true, false));
    if (!image) {
        platform::ShowMessage(
            platform::LoadString(image_doc_text::kFailedToReadImage, image_doc_text::kTexts));
        return nullptr;
    }
    image->SetProjectDocument(&doc);
    return image;
}

void UpdateImageDocuments(CBundleApp& app) {
    if (!app.m_pAuto2DTemplate)
        return;
    for (platform::Document* d : app.m_pAuto2DTemplate->GetDocuments())
        if (auto* image = dynamic_cast<CAuto2DDoc*>(d))
            image->UpdateAllViews(nullptr);
}

// The bytes of `from` written as `to` (beside it and renamed); false when either fails, with
// the file and the cause in `error`.
bool KeepCopyOf(const std::string& from, const std::string& to, platform::FileException& error) {
    // An exception overwrites `error`, but a failed Open or a short read leaves it as the caller
    // set it. The caller therefore passes Cause::None and can tell the two apart.
    try {
        platform::File file;
        if (!file.Open(from, platform::open_flags::kRead))
            return false;
        std::string bytes(static_cast<size_t>(file.GetLength()), '\0');
        // A short read counts as failure, so a truncated copy is not written as the backup.
        if (file.Read(bytes.data(), bytes.size()) != bytes.size())
            return false;
        file.Close();
        platform::ReplaceFileContents(to, bytes, false);
        return true;
    } catch (const platform::FileException& e) {
        error = e;
        return false;
    }
}

}  // namespace

// One command serves two calls, told apart by m_nAutoFocusState: any value but kPairChosen asks
// for the pair and returns, kPairChosen runs. The checks before that branch are made on both
// calls, so settings changed in between are tested again.
void CCalcBundleDoc::OnAutoFocusCalibration() {
    CBundleApp* app = GetBundleApp();
    if (!app)
        return;
    if (m_nImageCount < 2) {
        ShowAutoFocus(kMsgTooFewPairImages);
        return;
    }
    // The value is tested again after the dialog, which may have left it unchanged; the command
    // then ends without a second message.
    if (m_dInitFocal <= 0.0) {
        ShowAutoFocus(kMsgSetInitialFocal);
        OnFocalLengthSetup();
        if (m_dInitFocal <= 0.0)
            return;
    }
    if (PixelSizeUnusable(*this)) {
        ShowAutoFocus(kMsgSetPixelSize);
        OnPixelSizeSetup();
        // The automatic mode gets its own explanation and one more dialog. A size still at 0 in
        // another mode goes straight to the final refusal.
        if (m_nPixelSizeMode == kPixelSizeAutomatic) {
            ShowAutoFocus(kMsgAutomaticPixelSize);
            OnPixelSizeSetup();
        }
        if (PixelSizeUnusable(*this)) {
            ShowAutoFocus(kMsgSetPixelSize);
            return;
        }
    }
    CloseImageDocuments(false);
    if (m_nAutoFocusState != kPairChosen) {
        // OK starts a new choice with state 0 and no flagged thumbnails; any other answer leaves
        // both as they were. Neither goes on to the run.
        if (ShowAutoFocus(kMsgSelectStereoPair, PromptButtons::OkCancel, PromptIcon::Question) ==
            PromptAnswer::Ok) {
            m_nAutoFocusState = 0;
            m_thumbnails.ClearAllFlags();
            UpdateAllViews(nullptr);
        }
        return;
    }
    if (app->m_nImageWidth == 0 || app->m_nImageHeight == 0) {
        ShowCalcMessage(kMsgInvalidImageSize);
        return;
    }
    // The image centre is the principal point of the pair.
    m_dPrincipalX = app->m_nImageWidth * 0.5 * m_dPixelSizeX;
    // In the unit of the pixel size: 3000 rows at 0.005 give 3000 * 0.5 * 0.005 = 7.5.
    m_dPrincipalY = app->m_nImageHeight * 0.5 * m_dPixelSizeY;

    autofocus::State s;
    s.pixel.pixelX = m_dPixelSizeX;
    s.pixel.pixelY = m_dPixelSizeY;
    s.pixel.xp = m_dPrincipalX;
    s.pixel.yp = m_dPrincipalY;
    s.initialFocal = m_dInitFocal;
    s.leftFile = m_strLeftImage;
    s.rightFile = m_strRightImage;
    // Slots of m_camResult: 0 focal length, 1 and 2 principal point, 3 K1, 4 K2. They must match
    // the list stored after the run and the reading in WriteAutoFocusCameraFile.
    s.focal = m_camResult[0];
    s.bestK1 = m_camResult[3];
    // K2 of an earlier run in this project stays in effect until the last searches.
    s.bestK2 = m_camResult[4];
    s.workK1 = m_camWork[2];
    s.workK2 = m_camWork[3];

    // Declared after the state it refers to, and so destroyed before it.
    AutoFocusWindows host(*this, s);
    auto densify = [&](int stage, std::vector<double>& transform) {
        CAuto2DDoc* left = OpenPairDocument(*app, *this, s.leftFile);
        // The right image is tried only when the left one opened, so one failure gives one
        // message.
        CAuto2DDoc* right = left ? OpenPairDocument(*app, *this, s.rightFile) : nullptr;
        if (!left || !right)
            return false;
        auto save = [](CAuto2DData& data) {
            // The cast holds because the only objects handed to DensifyPassPoints are the two
            // CAuto2DDoc opened above.
            auto& image = static_cast<CAuto2DDoc&>(data);
            if (!image.OnSaveDocument(image.GetPathName()))
                return false;
            // Saved as the framework saves: closing the pair asks nothing.
            image.SetModifiedFlag(false);
            return true;
        };
        if (!autofocus::DensifyPassPoints(s, stage, transform, *left, *right, host, save))
            return false;
        // The next stage opens the pair again from the .aut files just saved.
        CloseImageDocuments(false);
        return true;
    };
    const bool ran = autofocus::Run(s, host, densify);
    // Stored before `ran` is tested, so a run that failed or was cancelled also leaves its last
    // values here, and the next run starts from them.
    m_camResult = {s.focal, s.pixel.xp, s.pixel.yp, s.bestK1, s.bestK2, 0.0, 0.0};
    m_camWork = {s.pixel.xp, s.pixel.yp, s.workK1, s.workK2, 0.0, 0.0};
    m_dAutoFocusValue = s.referenceError;
    if (!ran) {
        // With -1 the next call begins with the choice of a pair again.
        m_nAutoFocusState = -1;
        m_thumbnails.ClearAllFlags();
        UpdateAllViews(nullptr);
        return;
    }
    // The project's camera file is usually the calculated camera: it is replaced only when
    // the user agrees, and kept beside it. It was overwritten without a question.
    const std::string cmr = m_strProjectFolder + m_strProjectName + ".cmr";
    if (platform::PathExists(cmr)) {
        const std::string kept = AutoFocusBackupPath();
        // The placeholders are filled in order: a focal length of 35.1234 as 35.123, then the file
        // to replace, then its backup.
        const std::string question = platform::FillMessage(
            CalcText(kMsgReplaceCamera), {platform::Format("%.3f", s.focal), cmr, kept});
        if (platform::ShowMessage(question, {}, PromptButtons::YesNo, PromptIcon::Question) !=
            PromptAnswer::Yes) {
            // The camera file stays as it was, while m_camResult keeps the values found.
            m_nAutoFocusState = -1;
            m_thumbnails.ClearAllFlags();
            UpdateAllViews(nullptr);
            return;
        }
        platform::FileException error(platform::FileException::Cause::None, {});
        // The copy comes before the write, so when it fails the camera file is still untouched.
        // The state stays kPairChosen, and the next call can run over the same pair.
        if (!KeepCopyOf(cmr, kept, error)) {
            // The program's text names the kept copy; the cause follows it.
            const std::string cause = error.cause() == platform::FileException::Cause::None
                                          ? std::string()
                                          : "\n" + platform::ErrorMessage(error);
            platform::ShowMessage(platform::FillMessage(CalcText(kMsgSaveFailed), kept) + cause, {},
                                  PromptButtons::Ok, PromptIcon::Error);
            return;
        }
    }
    if (!WriteAutoFocusCameraFile()) {
        ShowCalcMessage(kMsgWriteCameraFileFailed);
        return;
    }
    m_nAutoFocusState = -1;
    UpdateImageDocuments(*app);
}

// A project Lens1 gives Lens1_previous.cmr beside the camera file. The name is fixed, so only the
// camera replaced last is kept.
std::string CCalcBundleDoc::AutoFocusBackupPath() const {
    return m_strProjectFolder + m_strProjectName + "_previous.cmr";
}

bool CCalcBundleDoc::WriteAutoFocusCameraFile() {
    // The state is rebuilt from the document, not taken from the run, so m_camResult must be
    // stored before this is called.
    autofocus::State s;
    s.focal = m_camResult[0];
    s.pixel.xp = m_camResult[1];
    s.pixel.yp = m_camResult[2];
    s.bestK1 = m_camResult[3];
    s.bestK2 = m_camResult[4];
    s.pixel.pixelX = m_dPixelSizeX;
    s.pixel.pixelY = m_dPixelSizeY;
    return autofocus::WriteAutoFocusCameraFile(s, m_nDistortionModel,
                                               m_strProjectFolder + m_strProjectName + ".cmr");
}

void CCalcBundleDoc::OnUpdateAutoFocusCalibration(platform::CmdUI& ui) const {
    const CBundleApp* app = GetBundleApp();
    ui.Enable(app && app->m_nContinuousMeasure == 0 && m_nImageCount >= 2);
}

}  // namespace lensfit
