// The dialogs that set up a model's orientation: the orientation settings sheet with its
// five pages (method, control points, known lengths, bundle adjustment, DLT) and the image
// registration dialog of Add Images, which lists the images of a folder for a camera.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/thumbnail_strip.h"
#include "model/orientation/model_orientation.h"
#include "platform/ui/dialog.h"

class CLayer;
class QMouseEvent;

namespace platform {
class ProgressSink;
}

namespace orientation_setup_text {
inline constexpr unsigned kSheetCaption = 17348;     // "Orientation Settings"
inline constexpr unsigned kNoLayer = 17419;          // "N/A"
inline constexpr unsigned kImageColumn = 17611;      // "Image"
inline constexpr unsigned kFolderColumn = 17612;     // "Folder"
inline constexpr unsigned kNoImageSelected = 10053;  // "No image is selected."
inline constexpr unsigned kNoCameraName = 10260;     // "Camera has not been set up."
inline constexpr unsigned kNewCamera = 10261;        // "Camera '%s' will be registered."
inline constexpr unsigned kSpecifyPlace = 17203;     // "Specify Place"
inline constexpr unsigned kSelect = 17296;           // "Select"
inline constexpr unsigned kPointName1 = 17950;       // "Point Name 1"
inline constexpr unsigned kPointName2 = 17951;       // "Point Name 2"
inline constexpr unsigned kDistance = 17952;         // "Distance"
inline constexpr unsigned kAccuracy = 17953;         // "Accuracy"
inline constexpr unsigned kBadLength = 17954;
inline constexpr platform::StringEntry kTexts[] = {
    {kPointName1, "Point Name 1"},
    {kPointName2, "Point Name 2"},
    {kDistance, "Distance"},
    {kAccuracy, "Accuracy"},
    {kBadLength,
     "Enter two different point names, a distance above 0 and an accuracy of 0 or more."},
    {kSpecifyPlace, "Specify Place"},
    {kSelect, "Select"},
    {kSheetCaption, "Orientation Settings"},
    {kNoLayer, "N/A"},
    {kImageColumn, "Image"},
    {kFolderColumn, "Folder"},
    {kNoImageSelected, "No image is selected."},
    {kNoCameraName, "Camera has not been set up."},
    {kNewCamera, "Camera '%s' will be registered."},
};
}  // namespace orientation_setup_text

// Page 0: the orientation method, code 2 (bundle adjustment) on the first radio, code 0
// (DLT) on the second.
class CSetOriMethodPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 433;
    static constexpr int kIdBundle = 1845, kIdDlt = 1079;

    CSetOriMethodPage() : PropertyPage(kIdd) {}
    // False for a code the page does not offer (1 relative, 5 instrument).
    bool SetMethodCode(int code);
    // False when the radio index is neither 0 nor 1.
    bool GetMethodCode(int& code) const;
    // The radio index as last read from the page: 0 bundle, 1 DLT, -1 none.
    int radio() const { return m_nMethod; }

    int m_nMethod = -1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Page 1: the control-point layer (index 0 of the combo is "N/A": no layer) and the
// a-priori accuracies, "Input Accuracy" with SX, SY, SZ or "Unknown".
class CSetOriGcpPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 412;
    static constexpr int kIdLayer = 1476, kIdInputAccuracy = 1585, kIdUnknown = 1586, kIdSX = 1597,
                         kIdSY = 1598, kIdSZ = 1599, kIdUnitSX = 1788, kIdUnitSY = 1789,
                         kIdUnitSZ = 1790, kIdReadFile = 2036;
    static constexpr double kMaxAccuracy = 9999999.9999;

    CSetOriGcpPage();
    // The model's layers (not owned) and the control-point layer: m_nLayer becomes 1 + the
    // position of the last layer of that name, or stays when none has it.
    void SetLayers(const std::vector<CLayer>* layers, const std::string& name);
    // The layer at m_nLayer - 1; empty for "N/A" or no choice.
    std::string GetLayerName() const;

    int m_nLayer = -1;
    int m_nAccuracy = -1;  // 0 "Input Accuracy", 1 "Unknown"
    double m_dSX = 0.0, m_dSY = 0.0, m_dSZ = 0.0;
    const std::vector<CLayer>* m_pLayers = nullptr;
    std::string m_strLayer;
    // The method page whose choice disables the accuracies for DLT; may be null.
    const CSetOriMethodPage* m_pMethodPage = nullptr;
    // The model's point-file loading command; "Read File..." does nothing without it.
    std::function<void()> m_readPointFile;
    // Rebuilds the model's views after a read that added a layer.
    std::function<void()> m_refreshViews;

protected:
    bool OnInitDialog() override;
    bool OnSetActive() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void UpdateControls();
    void FillLayerCombo();
    void OnUnknown();
    void OnInputAccuracy();
    void OnChangeSX();
    void OnReadFile();

    bool syncing_ = false;
};

// Page 2: the known distances between two named points that scale the orientation. The
// fields below the list take one length; "Add" appends it, "Delete" removes the selected row.
class CSetOriLengPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 418;
    static constexpr int kIdList = 1612, kIdName1 = 1613, kIdName2 = 1614, kIdDistance = 1615,
                         kIdAccuracy = 1616, kIdAdd = 1617, kIdDelete = 1618;

    CSetOriLengPage();
    void SetLengths(const std::vector<CLength>& lengths);
    void GetLengths(std::vector<CLength>& out) const;
    // Appends the length in the fields; false, after a message, for empty or equal names, a
    // distance not above 0 or a negative accuracy.
    bool AddLength();
    // Removes the selected row; false when none is selected.
    bool DeleteLength();

    std::vector<CLength> m_lengths;
    std::string m_strName1, m_strName2;
    double m_dDistance = 0.0, m_dAccuracy = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillList();
};

// Page 3: the bundle adjustment type (0 normal, 1-4 self-calibration with that distortion
// model) and the initial-parameter method (0 single, relative, successive and absolute
// orientation; 1 DLT).
class CSetBundlePage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 611;
    static constexpr int kIdNormal = 1701, kIdInitialOrientation = 1711;
    static constexpr int kTypeCount = 5;

    CSetBundlePage() : PropertyPage(kIdd) {}

    int m_nBundleType = 0;
    int m_nInitialMethod = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Page 4: the DLT type (0 normal, 1-3 self-calibration with that distortion model).
class CSetDltPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 612;
    static constexpr int kIdNormal = 1721;
    static constexpr int kTypeCount = 4;

    CSetDltPage() : PropertyPage(kIdd) {}

    int m_nDltType = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CSetOriSheet : public platform::PropertySheet {
public:
    CSetOriSheet(const std::string& title, QWidget* parent, int startPage);

    CSetOriMethodPage m_methodPage;
    CSetOriGcpPage m_gcpPage;
    CSetOriLengPage m_lengPage;
    CSetBundlePage m_bundlePage;
    CSetDltPage m_dltPage;

protected:
    bool OnInitDialog() override;
};

// The sheet over the settings and the model's layers, opened on `page` (0 method, 1 control
// points, 2 known lengths; any other value the first page). `readPointFile` is the
// model's point-file loading command behind "Read File...", `refreshViews` rebuilds the views
// after it added a layer. False when the method is not offered or the sheet was not
// confirmed; the settings are then untouched.
bool RunOrientationSettingsSheet(COrientationSettings& settings, const std::vector<CLayer>& layers,
                                 int page, QWidget* parent,
                                 std::function<void()> readPointFile = {},
                                 std::function<void()> refreshViews = {});

// "Image Registration": the thumbnails of a folder's images for a camera. At the start a
// folder picker asks for the images' folder (cancelling it cancels the dialog); the strip
// loads on the first turn of the dialog's event loop, with progress, and names the files it
// cannot show in one warning. The caller sets the camera names and the preset name; after
// "Register" it reads the name, the camera folder, the image folder (ending in '/'), the
// listed images (full paths, one per tile) and the order in which they were selected.
class CDirImgListDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 184;
    static constexpr int kIdCamera = 1151, kIdBrowse = 1624, kIdBrowseFolder = 1167,
                         kIdFolder = 1173, kIdFileName = 1174, kIdSelectAll = 1171,
                         kIdSelectNone = 1172;
    static constexpr int kMaxCameraName = 32;

    explicit CDirImgListDlg(QWidget* parent = nullptr);

    // Asks for the image folder first unless `m_bAskFolder` is off (a folder is preset).
    int DoModal() override;
    // Loads the thumbnails of the folder's images (with a progress window, or through
    // `m_pProgress` when set) and shows the warning of the refused files.
    void LoadImages(const std::string& folder);
    // Fills the camera list with the model's cameras when asked and the camera files
    // (.cmr) of the folder, each name once without regard to case.
    void FillCameraCombo(const std::string& folder, bool withModelCameras);
    // A click of the strip at a point of the dialog.
    void ClickStrip(int x, int y);

    std::vector<std::string> m_cameraNames;
    std::string m_strCameraName;
    std::string m_strCameraFolder;
    std::string m_strFolder;
    std::vector<std::string> m_images;
    std::vector<int> m_selectionOrder;
    bool m_bAskFolder = true;
    platform::ProgressSink* m_pProgress = nullptr;
    // What the last loading found.
    FolderThumbnails m_lastLoad;

    CThumbnailStrip m_strip;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;
    void OnPaint(platform::DC& dc) override;
    void mousePressEvent(QMouseEvent* e) override;

private:
    void OnBrowse();
    void OnBrowseFolder();
    void SelectAll(bool on);
    void TakeSelection();

    platform::ComboBox m_combo;
    bool m_bLoadPending = false;
};

// The warning that lists the files of a folder whose form is not read.
class CImgListReportDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 309;
    static constexpr int kIdList = 1448;
    explicit CImgListReportDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    void AddFileName(const std::string& name) { m_fileNames.push_back(name); }
    const std::vector<std::string>& fileNames() const { return m_fileNames; }

protected:
    bool OnInitDialog() override;

private:
    std::vector<std::string> m_fileNames;
};

// The warning of an orientation run whose control points are missing: the caller's text
// and what to do about it (0 set the control-point layer, 1 set known lengths, 2 go on
// without either; -1 none chosen yet).
class CCheckGcpDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 434;
    static constexpr int kIdText = 1252, kIdSetLayer = 1845, kIdSetLengths = 1079,
                         kIdContinue = 1083;

    explicit CCheckGcpDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}

    std::string m_strText;
    int m_nChoice = -1;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// The folder picker of the image registration: the platform's folder dialog titled
// "Specify Place" with its OK button reading "Select"; nullopt when cancelled, else the
// folder with one trailing '/'.
std::optional<std::string> PickFolder(const std::string& initialFolder);
