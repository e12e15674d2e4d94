// The results of an area measurement: the plan area of a closed polyline and the 3D
// area of a TIN, each with an Export button that writes a short text report into the
// model folder under a free numbered name.
#pragma once

#include <ctime>
#include <functional>
#include <string>

#include "dialogs/report_file.h"
#include "platform/ui/dialog.h"

class CAreaSizePolygonDlg : public platform::Dialog {
public:
    // Template and control ids (res/sceneweaver/dialogs.rc).
    static constexpr unsigned kIdd = 381;
    static constexpr int kIdArea = 1649;
    static constexpr int kIdUnitLabel = 1758;
    static constexpr int kIdExport = 2059;

    explicit CAreaSizePolygonDlg(QWidget* parent = nullptr);
    std::string m_strArea;
    std::string m_strFolder;    // the model folder, no trailing '/'
    std::string m_strRotation;  // "%f,  %f,  %f"
    int m_nPolylineIndex = 0;
    // The clock of the report's time line (tests fix it).
    std::function<std::tm()> clock;
    void OnExport();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

class CAreaSizeTinDlg : public platform::Dialog {
public:
    // Template and control ids (res/sceneweaver/dialogs.rc).
    static constexpr unsigned kIdd = 382;
    static constexpr int kIdArea = 1649;
    static constexpr int kIdUnitLabel = 1758;
    static constexpr int kIdExport = 2059;

    explicit CAreaSizeTinDlg(QWidget* parent = nullptr);
    std::string m_strArea;
    std::string m_strTinName;
    std::string m_strFolder;
    std::function<std::tm()> clock;
    void OnExport();

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;
};

// The local time now.
std::tm LocalTimeNow();
// The save dialog and message box of the report export, through the framework.
ReportExportUi& FrameworkReportUi();
