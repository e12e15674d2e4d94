#include "calib/measure/auto2d_doc.h"

#include "calib/app/bundle_app.h"
#include "calib/measure/measure_messages.h"
#include "calib/measure/point_dialogs.h"

namespace lensfit {

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string TitleOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

}  // namespace

CAuto2DDoc::CAuto2DDoc() {
    TakeApplicationState();
}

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

void CAuto2DDoc::Serialize(platform::Archive& ar) {
    SerializeFields(ar);
    GiveApplicationState();
}

bool CAuto2DDoc::OnOpenDocument(const std::string& path) {
    TakeApplicationState();
    if (!platform::Document::OnOpenDocument(path))
        return false;
    SetPathName(path, false);
    MeasureState().projectFolder = FolderOf(path);
    RebasePaths();
    CAuto2DData::OpenImage(imagePath_);
    SetPathName(path, false);
    ReadImageCoordinates(coordinatePath_, false);
    WriteImageCoordinates(coordinatePath_);
    GiveApplicationState();
    return true;
}

bool CAuto2DDoc::OnSaveDocument(const std::string& path) {
    if (imageCalibrationMode)
        return true;
    WriteImageCoordinates(coordinatePath_);
    return platform::Document::OnSaveDocument(path);
}

bool CAuto2DDoc::OpenImage(const std::string& path) {
    if (!CAuto2DData::OpenImage(path))
        return false;
    SetPathName(autPath_, false);
    GiveApplicationState();
    return true;
}

bool CAuto2DDoc::StoreInProject() {
    const std::string path = MeasureState().projectFolder + TitleOf(imagePath_) + ".aut";
    if (!OnSaveDocument(path)) {
        ShowMeasureMessage(kMsgSaveFailed, path, platform::PromptIcon::Error);
        return false;
    }
    SetModifiedFlag(false);
    return true;
}

void CAuto2DDoc::MeasureFromStandardMarks() {
    TakeApplicationState();
    const int projected = ProjectFromStandardMarks();
    if (projected == 0)
        return;
    const bool continuous = MeasureState().continuousCounter >= 1;
    if (projected < 0) {
        // The message is shown; a running continuous measurement ends with the result NG.
        if (continuous) {
            MeasureState().continuousCounter = 0;
            GiveApplicationState();
            if (GetProject())
                GetProject()->SetResultState(kResultNg);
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
    if (!continuous && MeasureAllTargets() == 0)
        return;
    UpdateViews();
    FlagClosePoints();
    // In continuous measurement the projected positions are stored as they are; they are
    // measured when the mode reaches its end.
    if (continuous && StoreInProject())
        OnCloseDocument();
}

int CAuto2DDoc::MeasureAllTargets() {
    TakeApplicationState();
    switch (MeasureTargets()) {
        case MeasureOutcome::Measured:
            return 1;
        case MeasureOutcome::GiveUp:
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
            if (StoreInProject())
                OnCloseDocument();
            return 0;
        default:
            return 0;
    }
}

int CAuto2DDoc::RecognizeForFullAuto() {
    TakeApplicationState();
    const int r = RecognizeSheet();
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

}  // namespace lensfit
