// The dialogs that set up a model's orientation: the orientation settings sheet with its
// five pages (method, control points, known lengths, bundle adjustment, DLT) and the image
// registration dialog of Add Images, which lists the images of a folder for a camera.
#pragma once

#include <string>
#include <vector>

#include "model/orientation/model_orientation.h"
#include "platform/ui/dialog.h"

class CLayer;

namespace orientation_setup_text {
inline constexpr unsigned kSheetCaption = 17348;     // "Orientation Settings"
inline constexpr unsigned kTypeNames = 17601;        // 17601-17605: the adjustment types
inline constexpr unsigned kLengthColumns = 17606;    // 17606-17609: the known-length columns
inline constexpr unsigned kBadLength = 17610;        // both names and a distance above 0
inline constexpr unsigned kImageColumn = 17611;      // "Image"
inline constexpr unsigned kFolderColumn = 17612;     // "Folder"
inline constexpr unsigned kNoImageSelected = 10053;  // "No image is selected."
inline constexpr unsigned kNoCameraName = 10260;     // "Camera has not been set up."
inline constexpr unsigned kNewCamera = 10261;        // "Camera '%s' will be registered."
inline constexpr platform::StringEntry kTexts[] = {
    {kSheetCaption, "Orientation Settings"},
    {kTypeNames, "Normal"},
    {kTypeNames + 1, "Self Calibration (K1,K2,K3,K4)"},
    {kTypeNames + 2, "Self Calibration (K1,K2,P1,P2)"},
    {kTypeNames + 3, "Self Calibration (K1,K2,K3,P1,P2)"},
    {kTypeNames + 4, "Self Calibration (K1,K2,P1,P2,P3,P4,P5,P6)"},
    {kLengthColumns, "Point Name 1"},
    {kLengthColumns + 1, "Point Name 2"},
    {kLengthColumns + 2, "Distance"},
    {kLengthColumns + 3, "Accuracy"},
    {kBadLength, "Please input the names of both points and a distance above 0."},
    {kImageColumn, "Image"},
    {kFolderColumn, "Folder"},
    {kNoImageSelected, "No image is selected."},
    {kNoCameraName, "Camera has not been set up."},
    {kNewCamera, "Camera '%s' will be registered."},
};
}  // namespace orientation_setup_text

// Page 0: the orientation method, 2 (bundle adjustment) on the first radio, 0 (DLT) on the
// second.
class CSetOriMethodPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 433;
    static constexpr int kIdBundle = 1701, kIdDlt = 1702;

    CSetOriMethodPage() : PropertyPage(kIdd) {}
    // False for a method the page does not offer (1 relative, 5 instrument).
    bool SetMethod(int method);
    // False when no radio is set.
    bool GetMethod(int& method) const;

protected:
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    int m_nRadio = -1;
};

// Page 1: the control-point layer (the combo's first entry is empty: no layer) and the
// a-priori accuracies, "Input Accuracy" with SX, SY, SZ or "Unknown".
class CSetOriGcpPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 412;
    static constexpr int kIdLayer = 1711, kIdInputAccuracy = 1712, kIdUnknown = 1713;
    static constexpr int kIdSX = 1714, kIdSY = 1715, kIdSZ = 1716;

    CSetOriGcpPage() : PropertyPage(kIdd) {}
    // The model's layers for the combo, and the control-point layer selected in it.
    void SetDocument(const std::vector<CLayer>& layers, const std::string& controlLayer);
    std::string GetLayerName() const { return m_strLayer; }

    int m_bUnknown = 1;
    double m_dSX = 0.0, m_dSY = 0.0, m_dSZ = 0.0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void EnableAccuracies();

    std::vector<std::string> m_layers;
    std::string m_strLayer;
    platform::ComboBox m_combo;
};

// Page 2: the known distances between two named points.
class CSetOriLengPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 418;
    static constexpr int kIdList = 1721, kIdName1 = 1722, kIdName2 = 1723, kIdDistance = 1724,
                         kIdAccuracy = 1725, kIdAdd = 1726, kIdDelete = 1727;

    CSetOriLengPage();
    void SetLengths(const std::vector<CLength>& lengths) { m_lengths = lengths; }
    void GetLengths(std::vector<CLength>& out) const { out = m_lengths; }

    platform::ListCtrl m_list;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillList();
    void OnAdd();
    void OnDelete();

    std::vector<CLength> m_lengths;
};

// Page 3: the bundle adjustment type 0-4 and the initial-parameter method 0/1.
class CSetBundlePage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 611;
    static constexpr int kIdType = 1731, kIdSuccessive = 1732, kIdDltStart = 1733;

    CSetBundlePage() : PropertyPage(kIdd) {}
    int m_nType = 0;
    int m_nInitialParameter = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// Page 4: the DLT type 0-3.
class CSetDltPage : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 612;
    static constexpr int kIdType = 1741;

    CSetDltPage() : PropertyPage(kIdd) {}
    int m_nType = 0;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CSetOriSheet : public platform::PropertySheet {
public:
    CSetOriSheet(const std::string& title, QWidget* parent, int startPage);

    CSetOriMethodPage m_methodPage;
    CSetOriGcpPage m_gcpPage;
    CSetOriLengPage m_lengthPage;
    CSetBundlePage m_bundlePage;
    CSetDltPage m_dltPage;

protected:
    bool OnInitDialog() override;
};

// The sheet over the settings and the model's layers, opened on `page` (0-2; another
// value opens the first page). False when the method is not offered or the sheet was not
// confirmed; the settings are then untouched.
bool RunOrientationSettingsSheet(COrientationSettings& settings, const std::vector<CLayer>& layers,
                                 int page, QWidget* parent);

// "Image Registration": the images of a folder for a camera. The caller sets the camera
// names and the preset name; after "Register" it reads the name, the folder (ending in
// '/'), the listed images (full paths) and the order in which they were selected.
class CDirImgListDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 184;
    static constexpr int kIdCamera = 1751, kIdBrowse = 1752, kIdFolder = 1753, kIdList = 1754,
                         kIdSelectAll = 1755, kIdSelectNone = 1756;
    static constexpr int kMaxCameraName = 32;

    explicit CDirImgListDlg(QWidget* parent = nullptr);

    // Lists the images of the folder (ending in '/'): the image files the model reads,
    // by name.
    void ListFolder(const std::string& folder);

    std::vector<std::string> m_cameraNames;
    std::string m_strCameraName;
    std::string m_strFolder;
    std::vector<std::string> m_images;
    std::vector<int> m_selectionOrder;

    platform::ListCtrl m_list;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
    void OnOK() override;

private:
    void OnBrowse();
    void OnSelectionChanged();
    void SelectAll(bool on);

    platform::ComboBox m_combo;
};

// The image files of a folder that Add Images offers (BMP, JPEG and TIFF by extension),
// as full paths sorted by name.
std::vector<std::string> ListImageFiles(const std::string& folder);
