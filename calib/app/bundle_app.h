// Lensfit's application object: start-up and shutdown, the optional resource bundle, the
// state the measuring, calculation and sheet windows share, the commands that need no
// document, and the translation helpers every message box, dialog and menu uses.
#pragma once

#include <QPointer>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/language_file.h"
#include "platform/ui/application.h"

class QWidget;

namespace platform {
class DocTemplate;
class Document;
}  // namespace platform

namespace lensfit {

class CAuto2DDoc;
class CBundleDoc;
class CCalibImageDoc;
class CMainFrame;

// What the project and image documents ask of the application's routines for image
// documents, which live above them. The default answers as a program without those
// routines: nothing is done (false).
class CImageDocumentHost {
public:
    virtual ~CImageDocumentHost() = default;
    // True when the image's document is open for measuring.
    virtual bool OpenImageDocument(const std::string& /*path*/, CBundleDoc& /*project*/) {
        return false;
    }
    virtual bool OpenNextContinuousImage(CBundleDoc& /*project*/) { return false; }
    virtual bool MeasureAllImages(CBundleDoc& /*project*/) { return false; }
    virtual bool FullAutoCalibration(CBundleDoc& /*project*/) { return false; }
    // True when no image is left whose targets were projected but never measured.
    virtual bool MeasureProjectedImages(CBundleDoc& /*project*/) { return true; }
};

// The shared reader; Lensfit's own copy also reports a missing file.
class CLanguageFile : public ::CLanguageFile {
protected:
    void ReportMissingFile() override;
};

// Application modes: what is open decides which commands are offered.
namespace app_mode {
constexpr int kNone = 0;     // no project
constexpr int kProject = 1;  // a project is open
constexpr int kOpening = 2;  // a project is being opened
constexpr int kAddingImages = 3;
constexpr int kSheet = 4;  // Print Calibration Sheet
constexpr int kImageCalibration = 5;
}  // namespace app_mode

class CBundleApp : public platform::Application {
public:
    // Command ids (res/lensfit/menus.rc).
    static constexpr unsigned kIdPrintSheet = 715;
    static constexpr unsigned kIdPrintSheetButton = 1005;
    static constexpr unsigned kIdImageCalibrationMode = 722;
    static constexpr unsigned kIdImageCalibrationButton = 1007;
    // Template resources: project, image measurement, calibration sheet, image list.
    static constexpr unsigned kIdrProject = 11;
    static constexpr unsigned kIdrAuto2D = 12;
    static constexpr unsigned kIdrSheet = 13;
    static constexpr unsigned kIdrCalibImage = 14;
    static constexpr unsigned kIdrMainFrame = 10;
    // Messages.
    static constexpr unsigned kIdsSheetAlreadySet = 2027;
    static constexpr unsigned kIdsFailedToCreateDocument = 2032;
    static constexpr unsigned kIdsProjectFilter = 2253;
    static constexpr unsigned kIdsAllFilter = 2254;
    // The bundle's name and the version string (string 0) it must carry.
    static constexpr const char* kResourceBundleName = "LensfitRES.rc";
    static constexpr const char* kLanguageFileName = "Lensfit.lng";

    // Makes the four document templates, in order, and stores them in the template
    // members; the program passes the maker of its document kinds, tests may pass none.
    using TemplateMaker = std::function<void(CBundleApp&)>;
    explicit CBundleApp(TemplateMaker makeTemplates = {});
    ~CBundleApp() override;

    bool InitInstance() override;
    int ExitInstance() override;
    // Offers every key and mouse press to the splash window first.
    bool PreTranslateMessage(QObject* target, QEvent* event) override;
    bool OnCmdMsg(unsigned id, platform::CmdUI* ui) override;

    // True when start-up may go on: no bundle beside the program, or an accepted one,
    // whose resources then replace the program's own.
    bool CheckResourceDll();

    // The profile's "System"/"ProjectDirectory"; when it is empty, "LensfitSuite
    // Projects/" in the documents folder, made the current directory (created first when
    // it is missing).
    void ReadProjectDirectory();
    void WriteProjectDirectory();

    // Creates a document of `tmpl` with its frame; with a path the document reads it,
    // without one it starts as new. Null on failure, after message 2032 or the document's
    // own message. The untitled counter is not advanced.
    platform::Document* OpenDocumentFromTemplate(platform::DocTemplate* tmpl,
                                                 const std::string& path, bool makeVisible,
                                                 bool addToMru);

    void OnFileOpen();
    void OnPrintSheet();
    void OnImageCalibrationMode();
    // Print Setup of the sheet and calibration windows: the framework's printer setup, which
    // the next print and preview start from.
    void OnFilePrintSetup();
    void OnAppAbout() override;
    void ShowVersionBox();

    // Every item with a text is translated, keeping its id and sub-menu, at any depth.
    void TranslateMenu(int depth, QWidget* menu);

    // ---- The measurement documents of project images. An image's document is the
    // current project folder + the image's file title + ".aut", so images of one title in
    // different folders share it.
    std::string ImageDocumentPath(const std::string& imagePath) const;
    // The open image document of that path (compared without regard to case), or null.
    platform::Document* FindImageDocument(const std::string& imagePath) const;
    // Closes the image's open document, asking to save it first unless `noPrompt`; true
    // also when none is open. An empty path: message 2017, false.
    bool CloseImageDocument(const std::string& path, bool noPrompt);
    // Closes every image document, asking to save each first unless `noPrompt`.
    void CloseAllImageDocuments(bool noPrompt);
    // The image counters of the progress texts: "" for 0, "1" to "50", "/ 1" to "/ 50";
    // messages 2154 above 50 and 2155 for a wrong count.
    static std::string FormatImageCount(int n);
    static std::string FormatImageTotal(int n);

    // The routines from here on need the document kinds and live above them
    // (image_documents.cpp).
    // The open document of the current image path.
    CAuto2DDoc* FindCurrentImageDocument();
    // Opens (or creates and loads) the image's document, saves the project and both
    // measurement files and leaves it open for measuring; null after a message.
    CAuto2DDoc* OpenImageDocument(const std::string& path, CBundleDoc* project);
    // The image's stored points: at least 6 valid (messages 2018, 2019); its document is
    // left open.
    bool CheckImageMeasurement(const std::string& path, CBundleDoc* project);
    // Measures all targets, or recognises the sheet, then saves and closes the image; a
    // failed step leaves the document as that step left it.
    bool MeasureImageTargets(const std::string& path, CBundleDoc* project);
    bool RecognizeImageMarks(const std::string& path, CBundleDoc* project);
    // Opens the image whose turn it is in continuous measurement (counter - 1).
    bool OpenNextContinuousImage(CBundleDoc* project);
    // Image calibration mode: a new document on the photograph, for viewing.
    bool OpenImageForCalibration(const std::string& path, CCalibImageDoc* list);
    // Image calibration mode: the photograph in a new document, which replaces its image by
    // the distortion-free copy with the camera's values.
    bool CreateCalibratedImage(const std::string& path, CCalibImageDoc* list,
                               const std::string& cameraFile, double x0, double px, double y0,
                               double py, double c1, double c2, double c3, double c4, int model);
    // Recognition, then measurement of every image, then the calculation of command 710.
    bool FullAutoCalibration(CBundleDoc* project);
    // The end of continuous measurement: checks every image, measures all targets, then
    // the calculation of command 710.
    bool MeasureAllImages(CBundleDoc* project);
    // Measures, as the full auto calibration's measurement pass does, every image whose
    // coordinate file holds targets that were only projected (a run that stopped before its
    // measurement pass leaves them); false (NG shown, or cancelled) when one fails.
    bool MeasureProjectedImages(CBundleDoc* project);

    // The routines above, as the documents below the library that defines them reach them;
    // the document templates' registration installs the application's own.
    CImageDocumentHost& DocumentHost();
    void SetDocumentHost(std::unique_ptr<CImageDocumentHost> host);

    std::string m_resourceBundle;  // path of the accepted bundle; empty: none
    platform::DocTemplate* m_pAuto2DTemplate = nullptr;
    platform::DocTemplate* m_pBundleTemplate = nullptr;
    platform::DocTemplate* m_pSeatTemplate = nullptr;
    platform::DocTemplate* m_pCalibImageTemplate = nullptr;
    CLanguageFile m_languageFile;
    std::string m_programFolder;  // with a trailing '/'
    std::string m_currentProjectFolder;
    std::string m_sheetSizeName = "A1";
    int m_nContinuousMeasure = 0;  // 0 off, else 1 + the index of the image measured
    int m_nProjectMissingShown = 0;
    int m_nAppMode = app_mode::kNone;
    int m_nImageWidth = 0;
    int m_nImageHeight = 0;
    int m_nAutoAdjustPosition = 1;
    int m_nDistortionPrint = 0;
    int m_nFullAuto = 0;
    int m_nCurrentImage = 0;
    int m_nSheetWindowOpen = 0;
    int m_nLegacyValue1 = 0;
    int m_nLegacyValue2 = 0;
    std::string m_currentImagePath;
    std::vector<std::string> m_zoomCameraFiles;
    // The nine accuracy results of the last calculation; -1.0 (shown " -") when none.
    std::array<double, 9> m_dAccuracy{-1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0, -1.0};
    void ResetAccuracy() { m_dAccuracy.fill(-1.0); }
    std::string m_projectDirectory;  // with a trailing '/' once set
    // The user's documents folder; empty asks the system (tests set it).
    std::string m_documentsFolder;
    QPointer<CMainFrame> m_mainFrame;

private:
    bool NoSheetAndMode(int mode) const { return m_nSheetWindowOpen == 0 && m_nAppMode == mode; }
    void BindCommands();

    TemplateMaker makeTemplates_;
    std::unique_ptr<CImageDocumentHost> documentHost_ = std::make_unique<CImageDocumentHost>();
};

CBundleApp* GetBundleApp();

// The caption, then each direct child's text, through the language table.
void TranslateDialogTexts(QWidget* window);

}  // namespace lensfit
