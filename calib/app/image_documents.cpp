// The application's routines for the measurement documents of project images and the two
// batch runs over all images (full auto calibration, the end of continuous measurement).
// They sit above the document libraries; those reach them through the application's
// document hooks, which RegisterDocTemplates installs.
#include "calib/app/bundle_app.h"

#include <filesystem>

#include "calib/app/image_document_texts.h"
#include "calib/app/main_frame.h"
#include "calib/app/progress_dlg.h"
#include "calib/calc/project_calculation.h"
#include "calib/calc/result_files.h"
#include "calib/core/swc_file.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/project/bundle_doc.h"
#include "calib/views/calib_image_doc.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"

namespace lensfit {

namespace {

namespace text = image_doc_text;
using platform::PromptIcon;

constexpr int kMinValidPoints = 6;

void Show(unsigned id, PromptIcon icon = PromptIcon::None) {
    platform::ShowMessage(text::Text(id), {}, platform::PromptButtons::Ok, icon);
}

void ShowSaveFailed(const std::string& path) {
    platform::ShowMessage(platform::FillMessage(text::Text(text::kFailedToSave), path), {},
                          platform::PromptButtons::Ok, PromptIcon::Error);
}

// A measurement file exists when it opens for reading.
bool MeasurementFileExists(const std::string& path) {
    platform::File file;
    return file.Open(path, platform::open_flags::kRead);
}

QWidget* MainWindow(const CBundleApp& app) {
    return app.m_mainFrame ? static_cast<QWidget*>(app.m_mainFrame.data()) : nullptr;
}

// The project's file: its folder, its name and ".prj".
std::string ProjectFilePath(const CBundleDoc& project) {
    return project.m_strProjectFolder + project.m_strProjectName + ".prj";
}

// Marks image `index` of the project view (none with -1) and redraws it.
void MarkImage(CBundleDoc& project, int index) {
    project.m_thumbnails.ClearAllFlags();
    if (index >= 0)
        project.m_thumbnails.SetTileFlag(index, 1);
    project.UpdateAllViews(nullptr);
}

// Saves the project file, then the measurement files (.swc and .aut); message 2015 with
// the file that failed.
bool SaveProjectAndImage(CBundleDoc* project, CAuto2DDoc& doc) {
    if (project) {
        const std::string path = ProjectFilePath(*project);
        if (!project->OnSaveDocument(path)) {
            ShowSaveFailed(path);
            return false;
        }
        project->SetModifiedFlag(false);
    }
    const std::string path = doc.GetPathName();
    if (path.empty() || !doc.OnSaveDocument(path)) {
        ShowSaveFailed(path);
        return false;
    }
    doc.SetModifiedFlag(false);
    return true;
}

// Opening the document of an image: its measurement file when one exists, else a new
// document that loads the image. Message 2014 when no document comes.
CAuto2DDoc* OpenDocumentOf(CBundleApp& app, const std::string& path, CBundleDoc* project,
                           bool loadImage) {
    const std::string measurementFile = app.ImageDocumentPath(path);
    std::error_code ignored;  // a missing folder shows when the files are opened
    std::filesystem::current_path(app.m_currentProjectFolder, ignored);
    CAuto2DDoc* doc = nullptr;
    if (MeasurementFileExists(measurementFile)) {
        doc = dynamic_cast<CAuto2DDoc*>(
            app.OpenDocumentFromTemplate(app.m_pAuto2DTemplate, measurementFile, true, false));
        if (doc)
            doc->SetProjectDocument(project);
    } else {
        doc = dynamic_cast<CAuto2DDoc*>(
            app.OpenDocumentFromTemplate(app.m_pAuto2DTemplate, {}, true, false));
        if (doc) {
            doc->SetProjectDocument(project);
            if (loadImage)
                doc->OpenImage(path);
        }
    }
    if (!doc)
        Show(text::kFailedToReadImage);
    return doc;
}

// Measuring all targets and recognising the sheet differ only in the step run.
bool ProcessImage(CBundleApp& app, const std::string& path, CBundleDoc* project,
                  int (CAuto2DDoc::*step)()) {
    if (path.empty()) {
        Show(text::kInvalidImageName);
        return false;
    }
    CAuto2DDoc* doc = OpenDocumentOf(app, path, project, true);
    if (!doc)
        return false;
    // A failed step has shown its message and left the document open or closed it.
    if ((doc->*step)() == 0)
        return false;
    if (!SaveProjectAndImage(project, *doc))
        return false;
    doc->OnCloseDocument();
    return true;
}

// Closes the document of every project image, then any other image document, each after
// its save prompt (2023 for an unnamed image, 2024 when one cannot be closed).
bool CloseProjectImageDocuments(CBundleApp& app, CBundleDoc& project) {
    for (int i = 0; i < project.m_nImageCount; ++i) {
        const std::string label = project.m_thumbnails.GetLabel(i);
        if (label.empty()) {
            Show(text::kInvalidNameCalculationCancelled);
            return false;
        }
        if (!app.CloseImageDocument(label, false)) {
            Show(text::kCalculationCancelled);
            return false;
        }
    }
    app.CloseAllImageDocuments(false);
    return true;
}

// After a pass step failed: a cancelled run empties every point list, any other failure
// is NG; the result is shown either way. At the end of continuous measurement the point
// lists hold the marks the user clicked in every image, so a cancel keeps them.
bool EndBatchRunFailed(CBundleApp& app, CBundleDoc& project, bool keepPoints = false) {
    if (project.m_nResultState != kStateCancelled)
        project.m_nResultState = kStateNg;
    else if (!keepPoints)
        project.ClearImageCoordinates();
    ShowCalibrationResult(project, app);
    app.m_nFullAuto = 0;
    return false;
}

bool EndBatchRunCalculating(CBundleApp& app, CBundleDoc& project) {
    app.m_nFullAuto = 0;
    MarkImage(project, -1);
    return CProjectCalculation(project, app).RunCalculationSequence();
}

}  // namespace

CAuto2DDoc* CBundleApp::FindCurrentImageDocument() {
    return dynamic_cast<CAuto2DDoc*>(FindImageDocument(m_currentImagePath));
}

CAuto2DDoc* CBundleApp::OpenImageDocument(const std::string& path, CBundleDoc* project) {
    CAuto2DDoc* doc = OpenDocumentOf(*this, path, project, true);
    if (!doc)
        return nullptr;
    // A document whose image never loaded has no measurement file to write.
    if (doc->GetPathName().empty()) {
        Show(text::kNoImageData);
        return nullptr;
    }
    if (!SaveProjectAndImage(project, *doc))
        return nullptr;
    if (!doc->HasImage()) {
        Show(text::kNoImageData);
        return nullptr;
    }
    return doc;
}

bool CBundleApp::CheckImageMeasurement(const std::string& path, CBundleDoc* project) {
    CloseImageDocument(path, false);
    CAuto2DDoc* doc = OpenDocumentOf(*this, path, project, false);
    if (!doc)
        return false;
    if (doc->GetPointCount() == 0) {
        Show(text::kNoMeasuredPoint);
        return false;
    }
    if (doc->CountValidPoints() < kMinValidPoints) {
        Show(text::kPointsInsufficient);
        return false;
    }
    return true;
}

bool CBundleApp::MeasureImageTargets(const std::string& path, CBundleDoc* project) {
    return ProcessImage(*this, path, project, &CAuto2DDoc::MeasureAllTargets);
}

bool CBundleApp::RecognizeImageMarks(const std::string& path, CBundleDoc* project) {
    return ProcessImage(*this, path, project, &CAuto2DDoc::RecognizeForFullAuto);
}

bool CBundleApp::OpenNextContinuousImage(CBundleDoc* project) {
    if (!project) {
        Show(text::kNoProject);
        return false;
    }
    const std::string label = project->m_thumbnails.GetLabel(m_nContinuousMeasure - 1);
    if (label.empty()) {
        Show(text::kInvalidImageName);
        return false;
    }
    CloseImageDocument(label, false);
    CAuto2DDoc* doc = OpenDocumentOf(*this, label, project, true);
    return doc && SaveProjectAndImage(project, *doc);
}

bool CBundleApp::OpenImageForCalibration(const std::string& path, CCalibImageDoc* list) {
    auto* doc =
        dynamic_cast<CAuto2DDoc*>(OpenDocumentFromTemplate(m_pAuto2DTemplate, {}, true, false));
    if (!doc) {
        Show(text::kFailedToReadImage);
        return false;
    }
    doc->SetCalibImageDocument(list);
    doc->OpenImage(path);
    if (!doc->HasImage()) {
        // The document stays open, empty, but no longer answers to the list.
        doc->SetCalibImageDocument(nullptr);
        Show(text::kNoImageData);
        return false;
    }
    return true;
}

bool CBundleApp::CreateCalibratedImage(const std::string& path, CCalibImageDoc* list,
                                       const std::string& cameraFile, double x0, double px,
                                       double y0, double py, double c1, double c2, double c3,
                                       double c4, int model) {
    auto* doc =
        dynamic_cast<CAuto2DDoc*>(OpenDocumentFromTemplate(m_pAuto2DTemplate, {}, true, false));
    if (!doc) {
        Show(text::kFailedToReadImage);
        return false;
    }
    doc->SetCalibImageDocument(list);
    doc->OpenImage(path);
    if (!doc->HasImage()) {
        doc->SetCalibImageDocument(nullptr);
        Show(text::kNoImageData);
        return false;
    }
    return doc->CreateCalibratedImage(cameraFile, x0, px, y0, py, c1, c2, c3, c4, model);
}

bool CBundleApp::FullAutoCalibration(CBundleDoc* project) {
    if (!project || !CloseProjectImageDocuments(*this, *project))
        return false;
    CBundleDoc& p = *project;
    p.m_thumbnails.ClearAllFlags();
    m_nFullAuto = 1;
    m_nCurrentImage = 0;
    for (auto step : {&CBundleApp::RecognizeImageMarks, &CBundleApp::MeasureImageTargets}) {
        m_nCurrentImage = 0;
        for (int j = 0; j < p.m_nImageCount; ++j) {
            const std::string label = p.m_thumbnails.GetLabel(j);
            ++m_nCurrentImage;
            MarkImage(p, j);
            if (!(this->*step)(label, project))
                return EndBatchRunFailed(*this, p);
        }
        MarkImage(p, -1);
    }
    return EndBatchRunCalculating(*this, p);
}

bool CBundleApp::MeasureAllImages(CBundleDoc* project) {
    if (!project || !CloseProjectImageDocuments(*this, *project))
        return false;
    CBundleDoc& p = *project;
    p.m_thumbnails.ClearAllFlags();
    const int count = p.m_nImageCount;
    auto swcPath = [&p](int i) {
        return i < static_cast<int>(p.m_aSwcPaths.size()) ? p.m_aSwcPaths[i] : std::string();
    };

    CProgressWindow progress(MainWindow(*this), count);
    for (int g = 0; g < count; ++g) {
        progress.SetMessage(text::Text(text::kCheckingData) + FormatImageCount(g) +
                            FormatImageTotal(count));
        MarkImage(p, g);
        std::string imagePath;
        const bool readable = p.CheckSwcHeader(swcPath(g), imagePath);
        if (!readable || imagePath.empty()) {
            if (readable)
                Show(text::kInvalidImageName);
            progress.Close();
            Show(text::kCalculationCancelled);
            m_nFullAuto = 0;
            return false;
        }
        m_nFullAuto = 1;
        if (!CheckImageMeasurement(imagePath, project)) {
            progress.Close();
            p.m_nResultState = kStateNg;
            ShowCalibrationResult(p, *this);
            m_nFullAuto = 0;
            return false;
        }
        if (progress.Cancelled()) {
            progress.Close();
            m_nFullAuto = 0;
            Show(text::kCalculationCancelled);
            p.CheckAllCoordinateFiles();
            return false;
        }
        progress.SetPos(g + 1);
        if (g == count - 1)
            progress.SetMessage(text::Text(text::kFinishedDataCheck) + FormatImageTotal(count));
    }
    progress.Close();
    if (!p.CheckAllCoordinateFiles()) {
        p.m_nResultState = kStateNg;
        ShowCalibrationResult(p, *this);
        m_nFullAuto = 0;
        return false;
    }

    m_nCurrentImage = 0;
    for (int j = 0; j < count; ++j) {
        std::string imagePath;
        if (!p.CheckSwcHeader(swcPath(j), imagePath)) {
            p.m_nResultState = kStateNg;
            ShowCalibrationResult(p, *this);
            m_nFullAuto = 0;
            return false;
        }
        ++m_nCurrentImage;
        MarkImage(p, j);
        if (!MeasureImageTargets(imagePath, project))
            return EndBatchRunFailed(*this, p, true);
    }
    return EndBatchRunCalculating(*this, p);
}

bool CBundleApp::MeasureProjectedImages(CBundleDoc* project) {
    if (!project)
        return false;
    CBundleDoc& p = *project;
    std::vector<int> pending;
    for (int j = 0; j < p.m_nImageCount && j < static_cast<int>(p.m_aSwcPaths.size()); ++j) {
        SwcContents contents;
        if (ReadCalibrationSwc(p.m_aSwcPaths[j], contents) != SwcReadStatus::Ok)
            continue;  // the calculation's own check reports it
        for (const SwcPoint& point : contents.points)
            if (point.flag == kFlagProjected) {
                pending.push_back(j);
                break;
            }
    }
    if (pending.empty())
        return true;
    m_nCurrentImage = 0;
    for (int j : pending) {
        std::string imagePath;
        if (!p.CheckSwcHeader(p.m_aSwcPaths[j], imagePath) || imagePath.empty() ||
            !CloseImageDocument(imagePath, false)) {
            Show(text::kCalculationCancelled);
            m_nFullAuto = 0;
            return false;
        }
        m_nFullAuto = 1;
        m_nCurrentImage = j + 1;
        MarkImage(p, j);
        // A cancel keeps the points of the images measured by hand.
        if (!MeasureImageTargets(imagePath, project))
            return EndBatchRunFailed(*this, p, true);
    }
    m_nFullAuto = 0;
    MarkImage(p, -1);
    return true;
}

namespace {

// The application's routines as the documents' host.
class AppImageDocuments : public CImageDocumentHost {
public:
    explicit AppImageDocuments(CBundleApp& app) : app_(app) {}
    bool OpenImageDocument(const std::string& path, CBundleDoc& project) override {
        return app_.OpenImageDocument(path, &project) != nullptr;
    }
    bool OpenNextContinuousImage(CBundleDoc& project) override {
        return app_.OpenNextContinuousImage(&project);
    }
    bool MeasureAllImages(CBundleDoc& project) override { return app_.MeasureAllImages(&project); }
    bool FullAutoCalibration(CBundleDoc& project) override {
        return app_.FullAutoCalibration(&project);
    }
    bool MeasureProjectedImages(CBundleDoc& project) override {
        return app_.MeasureProjectedImages(&project);
    }

private:
    CBundleApp& app_;
};

}  // namespace

void InstallDocumentHost(CBundleApp& app) {
    app.SetDocumentHost(std::make_unique<AppImageDocuments>(app));
}

}  // namespace lensfit
