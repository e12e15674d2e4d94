// The calibration project document: one camera at one focal length, the photographs of the
// printed target sheet, the camera set-up values and the state and results of the last
// calculation. It keeps its project folder (archive, "ImageList.dat", photographs, their
// .swc and .aut files, result files), reads and writes the project archive (.prj) and hands
// start values, images and control points to the calibration core.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "calib/core/geometry.h"
#include "calib/core/orientation.h"
#include "calib/core/serial_points.h"
#include "calib/image/dib_list.h"
#include "calib/project/project_files.h"
#include "platform/ui/document.h"

namespace platform {
struct FileDialogRequest;
}

namespace lensfit {

class CBundlePrjView;
class CRelOriReportDlg;

class CBundleDoc : public platform::Document {
public:
    static constexpr const char* kImageListName = "ImageList.dat";
    static constexpr int kMaxImages = kImageListMaxCount;
    static constexpr int kMinImages = 5;
    // Commands of the project menu and tool bar bound here.
    static constexpr unsigned kIdAddImages = 712;
    static constexpr unsigned kIdMeasureAllStandardMarks = 713;
    static constexpr unsigned kIdMeasureAllStandardMarksButton = 1004;
    static constexpr unsigned kIdCancelContinuousMode = 714;
    static constexpr unsigned kIdSelectSheetSize = 717;
    static constexpr unsigned kIdFocalLengthSetup = 718;
    static constexpr unsigned kIdPixelSizeSetup = 719;
    static constexpr unsigned kIdFullAutoCalibration = 721;
    static constexpr unsigned kIdFullAutoButton = 1006;

    CBundleDoc();
    ~CBundleDoc() override;

    // ---- framework overrides
    void Serialize(platform::Archive& ar) override;
    bool OnNewDocument() override;
    bool OnOpenDocument(const std::string& path) override;
    bool OnSaveDocument(const std::string& path) override;
    void OnCloseDocument() override;

    // ---- image list and "ImageList.dat"
    void AddImageName(const std::string& path);
    void ClearImageList();
    std::string GetImageName(int i) const;
    bool RemoveImageName(const std::string& title);
    static bool IsSupportedImageFile(const std::string& path);
    bool RegisterImage(const std::string& path);
    bool WriteImageList();
    bool ReadImageList(bool restoring);
    bool RebaseImageList();
    bool AddImages();
    bool SelectProjectImages();
    bool LoadProjectImages();
    bool CheckSwcHeader(const std::string& path, std::string& imageName);
    int CountExcludedPoints(const std::string& path);
    bool CheckAllCoordinateFiles();
    bool CloseImageDocuments(bool noPrompt);
    // Every image's coordinate file keeps its name and size lines and gets no points.
    bool ClearImageCoordinates();

    // ---- project commands and continuous measurement
    // 712: Add Images in application mode 3.
    void OnAddImages();
    // With continuous measurement running: message 2051, Yes ends it and closes the image
    // documents; true when it was running (the caller stops).
    bool OfferToEndContinuousMeasurement();
    // Clears the image marks, closes the image documents, sets the counter to 1, marks
    // the first image and opens it; the counter returns to 0 when it cannot be opened.
    bool StartContinuousMeasurement();
    // 714: message 2050; Yes ends the mode, empties every point list and closes the image
    // documents without asking to save.
    void OnCancelContinuousMode();
    // 721 and 1006: at least 5 images, then the application's full auto calibration.
    void OnFullAutoCalibration();

    // ---- camera and sheet set-up
    // The sheet dialog over the application's sheet size name; the sheet window asks the same.
    static bool SelectSheetSize();
    bool BuildControlPoints();
    void OnSelectSheetSize();
    void OnFocalLengthSetup();
    void ConfirmFocalLength();
    void OnPixelSizeSetup();

    // ---- start values and orientation set-up of the calculation
    bool HasInitialValues() const;
    bool BuildCoordinateFileList();
    // Fills `orientation` with the start camera, the images whose .swc files read and the
    // control points (sheet metres, handed over in millimetres).
    bool LoadOrientation(const std::vector<CXYZ>& controlPoints, COrientation& orientation);

    // How the image files of Add Images and New Project are chosen: the paths in the
    // order the dialog returns them; false when cancelled. The default shows the file
    // dialog with multiple selection; tests and scripted runs replace it.
    using ImageChooser =
        std::function<bool(const platform::FileDialogRequest&, std::vector<std::string>&)>;
    static void SetImageChooser(ImageChooser chooser);

    // ---- data, in declaration order
    CBundlePrjView* m_pPrjView = nullptr;
    CRelOriReportDlg* m_pRelOriReport = nullptr;  // made by the auto-focus calibration
    COrientation m_orientation;
    std::string m_strProjectFolder;  // with a trailing '/'
    std::string m_strProjectName;    // the .prj file title
    std::vector<std::string> m_aSwcPaths;
    int m_nDistortionModel = 2;  // 1 radial k1..k4, 2 k1 k2 p1 p2
    int m_nRound = 0;
    int m_nMaxRounds = 1;
    int m_nPixelSearchPhase = 1;
    int m_nResultState = 0;      // 0 not calculated, 1 OK, 2 NG, 10 cancelled
    double m_dPrincipalX = 0.0;  // mm from the image's top-left corner
    double m_dPrincipalY = 0.0;
    double m_dPixelSizeX = 0.0;  // mm
    double m_dPixelSizeY = 0.0;
    double m_dInitFocal = 0.0;  // mm; 0 not set, -1 the images carry none
    double m_dStartFocal = 0.0;
    std::array<double, 3> m_dCtrlAccuracy{0.0, 0.0, 0.0};  // m
    std::array<double, 7> m_camResult{};                   // f, x0, y0, k1, k2, p1, p2
    std::array<double, 6> m_camWork{};                     // x0, y0 [mm], k1, k2, p1, p2
    double m_dInchDenominator = 0.0;                       // sensor size a / b inch: b
    double m_dInchNumerator = 0.0;                         // a
    double m_dInputPixelX = 0.0;                           // mm, as entered
    double m_dInputPixelY = 0.0;
    double m_dSensorX = 0.0;  // mm
    double m_dSensorY = 0.0;
    int m_nPixelSizeMode = 3;  // 0 entered, 1 sensor mm, 2 sensor inch, 3 automatic
    double m_dZoomFo = 0.0;
    double m_dZoomDisplayScale = 4.0;
    std::string m_strZoomDegree = "3";
    std::string m_strLeftImage;  // .swc paths of the auto-focus stereo pair
    std::string m_strRightImage;
    int m_nAutoFocusState = -1;
    double m_dAutoFocusValue = 0.0;  // pixels
    int m_bBadPoint = 0;
    double m_dWorstResidual = 0.0;
    int m_nWorstImage = 0;
    int m_nWorstPoint = 0;
    double m_dRadToDeg = 57.29577951308232;
    double m_dPi = 3.141592653589793;
    std::vector<std::unique_ptr<CPoint3D>> m_aControlPoints;
    CDibList m_thumbnails;
    int m_nImageCount = 0;
    std::vector<std::string> m_lstImageNames;  // full paths, in image order

private:
    // Copies the chosen images that lie elsewhere into the project folder and registers
    // them; on failure a new project's list is left empty, an extended one is restored.
    bool RegisterSelection(const std::vector<std::string>& kept, bool newProject);
};

}  // namespace lensfit
