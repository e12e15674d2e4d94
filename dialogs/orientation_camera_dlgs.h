// The camera sheet of a model: one camera's name, type, focal length, principal point and
// resolution, its lens distortion and, for film cameras, its fiducial marks. Every page
// edits the sheet's working camera, so a page always starts from what the others and a
// loaded camera file left.
#pragma once

#include <string>
#include <vector>

#include "orientation/camera/camera.h"
#include "platform/base/strings.h"
#include "platform/ui/dialog.h"

namespace camera_sheet_text {
inline constexpr unsigned kCameraSetup = 17007;        // "Camera Setup"
inline constexpr unsigned kAddCamera = 17008;          // "Add Camera"
inline constexpr unsigned kFailedToRead = 10028;       // "'%s'\nFailed to read file."
inline constexpr unsigned kMarkExists = 10290;         // "This fiducial mark already exists..."
inline constexpr unsigned kNoMarkToChange = 10291;     // "Please specify a fiducial mark ..."
inline constexpr unsigned kSeveralMarks = 10292;       // "Multiple fiducial marks are selected."
inline constexpr unsigned kNoMarkToDelete = 10293;     // "Please specify fiducial mark ..."
inline constexpr unsigned kMarkWillBeDeleted = 10294;  // "Fiducial mark '%s' will be deleted."
inline constexpr unsigned kPointNameColumn = 17247;    // "Point Name"
inline constexpr unsigned kAllFilesFilter = 17359;     // "All Files(*.*)|*.*|"
inline constexpr unsigned kCameraFilesFilter = 17373;  // "Camera Files(*.cmr;*.cal)|..."
inline constexpr platform::StringEntry kTexts[] = {
    {kCameraSetup, "Camera Setup"},
    {kAddCamera, "Add Camera"},
    {kFailedToRead, "'%s'\nFailed to read file."},
    {kMarkExists, "This fiducial mark already exists.\nPlease change name."},
    {kNoMarkToChange, "Please specify a fiducial mark to change."},
    {kSeveralMarks, "Multiple fiducial marks are selected."},
    {kNoMarkToDelete, "Please specify fiducial mark to delete."},
    {kMarkWillBeDeleted, "Fiducial mark '%s' will be deleted."},
    {kPointNameColumn, "Point Name"},
    {kAllFilesFilter, "All Files(*.*)|*.*|"},
    {kCameraFilesFilter, "Camera Files(*.cmr;*.cal)|*.cmr;*.cal|"},
};
}  // namespace camera_sheet_text

// "General": name, camera type, focal length, principal point, resolution and a camera
// file to fill the camera from.
class CSetCameraParaPage1 : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 146;
    static constexpr int kIdName = 1030, kIdDigital = 1539, kIdFilm = 1079, kIdFocal = 1023,
                         kIdXp = 1024, kIdYp = 1031, kIdXr = 1032, kIdYr = 1033, kIdLoadFile = 1057;
    static constexpr int kMaxName = 32;
    static constexpr double kMaxValue = 9999999.9999;

    CSetCameraParaPage1() : PropertyPage(kIdd) {}
    CCamera* m_pCamera = nullptr;

    bool OnSetActive() override;
    bool OnKillActive() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FromCamera();
    void OnLoadFile();

    std::string m_strName;
    int m_nType = 0;
    double m_dFocal = 0.0, m_dXp = 0.0, m_dYp = 0.0, m_dXr = 0.0, m_dYr = 0.0;
};

// "Lens Distortion": the model 0-3 and five coefficients, labelled by the model.
class CSetCameraParaPage2 : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 148;
    static constexpr int kIdOff = 1034, kIdRadial = 1389, kIdRadialTangential = 1390,
                         kIdRadialTangential5 = 1908;
    static constexpr int kIdCoefficients[5] = {1022, 1025, 1027, 1028, 1877};
    static constexpr int kIdLabels[5] = {1652, 1653, 1654, 1655, 1656};

    CSetCameraParaPage2() : PropertyPage(kIdd) {}
    CCamera* m_pCamera = nullptr;

    bool OnSetActive() override;
    bool OnKillActive() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void OnDistortionModel();
    void UpdateParameterLabels();

    int m_nModel = 0;
    double m_dCoef[5] = {};
};

// "Fiducial Mark Coordinates": the marks of a film camera; the list and its buttons are
// enabled for film cameras only.
class CSetCameraParaPage3 : public platform::PropertyPage {
public:
    static constexpr unsigned kIdd = 151;
    static constexpr int kIdList = 1018, kIdAdd = 1019, kIdChange = 1036, kIdDelete = 1037;

    CSetCameraParaPage3() : PropertyPage(kIdd) {}
    CCamera* m_pCamera = nullptr;
    std::vector<CXYZ> m_arFiducial;
    platform::ListCtrl m_list;

    bool OnSetActive() override;
    bool OnKillActive() override;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void FillList();
    // The one selected row; -1 after `noneMessage` or the several-marks message.
    int SingleSelection(unsigned noneMessage);
    // Runs the mark dialog until its name is free (among the marks but `except`); false on
    // Cancel.
    bool EditMark(std::string& name, double& x, double& y, int except);
    void OnAdd();
    void OnChange();
    void OnDelete();
};

// One fiducial mark: its name and image coordinates in mm.
class CAddFdmDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 159;
    static constexpr int kIdName = 1058, kIdX = 1059, kIdY = 1060;
    static constexpr int kMaxName = 64;
    static constexpr double kMaxValue = 999.9999;

    explicit CAddFdmDlg(QWidget* parent = nullptr) : Dialog(kIdd, parent) {}
    std::string m_strName;
    double m_dX = 0.0, m_dY = 0.0;

protected:
    // Its texts in the program's language, as the sheet's.
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CSetCameraParaSheet : public platform::PropertySheet {
public:
    CSetCameraParaSheet(const std::string& caption, QWidget* parent = nullptr, int startPage = 0);

    CSetCameraParaPage1 m_page1;
    CSetCameraParaPage2 m_page2;
    CSetCameraParaPage3 m_page3;
    CCamera m_camera;

protected:
    bool OnInitDialog() override;
};
