/*
 * Shows a measured area beside its squared unit and turns it into a text report on Export. The
 * public members must be filled before the dialog is shown; the area travels through the data
 * exchange as a finished string, so nothing here computes or rounds it. The export handlers take
 * the time, build the text and pass folder, base name and text to ExportReport, which reaches the
 * user through the ReportExportUi given to it.
 */
#include "dialogs/area_dlgs.h"

#include "app/shell/file_dialog_ex.h"
#include "app/translate.h"
#include "dialogs/app_link.h"
#include "dialogs/report_file.h"
#include "platform/base/prompt.h"
#include "platform/ui/dialogs.h"

namespace {
// Both area dialogs show the unit in the same label.
static_assert(CAreaSizePolygonDlg::kIdUnitLabel == CAreaSizeTinDlg::kIdUnitLabel);

void InitAreaDialog(platform::Dialog& d) {
    TranslateDialogTexts(&d);
    // With the unit "m" the label reads "[m2]".
    d.SetDlgItemText(CAreaSizePolygonDlg::kIdUnitLabel, "[" + CurrentUnitName() + "2]");
}
}  // namespace

std::tm LocalTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm t{};
    // localtime_r fills the caller's struct, so no static buffer is shared between threads.
    localtime_r(&now, &t);
    return t;
}

ReportExportUi& FrameworkReportUi() {
    class Framework : public ReportExportUi {
    public:
        std::optional<std::string> AskPath(const std::string& name, const std::string& filter,
                                           const std::string& folder) override {
            CFileDialogEx dlg(false, {}, name, filter);
            dlg.request().initial_folder = folder;
            // An empty optional tells the export that the user cancelled.
            if (dlg.DoModal() != platform::kIdOk)
                return std::nullopt;
            return dlg.GetPathName();
        }
        void ShowMessage(const std::string& text) override { platform::ShowMessage(text); }
    };
    // Built at the first call and without state, so both dialogs can share it.
    static Framework framework;
    return framework;
}

CAreaSizePolygonDlg::CAreaSizePolygonDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdExport, [this] { OnExport(); });
}

bool CAreaSizePolygonDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    InitAreaDialog(*this);
    return true;
}

void CAreaSizePolygonDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdArea, m_strArea);
}

void CAreaSizePolygonDlg::OnExport() {
    // An empty std::function would throw when called, hence the fallback to the system time.
    const std::tm now = clock ? clock() : LocalTimeNow();
    ExportReport(
        m_strFolder, "POLYGONAL_AREA_REPORT001",
        PolygonalAreaReportText(m_strArea, CurrentUnitName(), m_nPolylineIndex, m_strRotation, now),
        FrameworkReportUi());
}

CAreaSizeTinDlg::CAreaSizeTinDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnClicked(kIdExport, [this] { OnExport(); });
}

bool CAreaSizeTinDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    InitAreaDialog(*this);
    return true;
}

void CAreaSizeTinDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Text(dx, kIdArea, m_strArea);
}

void CAreaSizeTinDlg::OnExport() {
    const std::tm now = clock ? clock() : LocalTimeNow();
    ExportReport(m_strFolder, "SURFACE_AREA_REPORT001",
                 SurfaceAreaReportText(m_strArea, CurrentUnitName(), m_strTinName, now),
                 FrameworkReportUi());
}
