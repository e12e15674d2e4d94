/*
 * Shows a station's scans as rows with check boxes and hands the user's choice back. SetData
 * copies the scans in, OnInitDialog builds the list and fills it, OnOK reads the boxes into
 * m_checkStates, and GetData copies the arrays out. Row i stands for entry i of the arrays, and
 * closing without OnOK leaves the states as SetData gave them.
 */
#include "views/gdi3d/station_import_dialog.h"

#include <QApplication>
#include <QPalette>

#include "app/translate.h"
#include "workspace/paths.h"

std::string ScanRowName(const std::string& path) {
    std::string p = path;
    // The empty test comes first because back() needs at least one character.
    if (!p.empty() && (p.back() == '\\' || p.back() == '/'))
        p.pop_back();
    return SplitPath(p, 1);
}

CVSRImportStationDlg::CVSRImportStationDlg(QWidget* parent) : Dialog(kTemplate, parent) {}

void CVSRImportStationDlg::SetData(const std::string& stationName,
                                   const std::vector<std::string>& scanPaths,
                                   const std::vector<int>& scanKinds,
                                   const std::vector<int>& checkStates) {
    m_strStationName = stationName;
    m_scanPaths = scanPaths;
    m_scanKinds = scanKinds;
    m_checkStates = checkStates;
}

void CVSRImportStationDlg::GetData(std::vector<std::string>& scanPaths, std::vector<int>& scanKinds,
                                   std::vector<int>& checkStates) const {
    scanPaths = m_scanPaths;
    scanKinds = m_scanKinds;
    checkStates = m_checkStates;
}

void CVSRImportStationDlg::DoDataExchange(platform::DataExchange& dx) {
    DDX_Control(dx, kScanList, m_listScans);
    DDX_Text(dx, kStationName, m_strStationName);
}

bool CVSRImportStationDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    m_listScans.SetExtendedStyle(m_listScans.GetExtendedStyle() | platform::LVS_EX_CHECKBOXES |
                                 platform::LVS_EX_GRIDLINES);
    // A failure here ends the setup before the column and the rows are made.
    if (!m_imageList.Create(kRowImages, 16, 1, platform::Rgb(255, 0, 255)))
        return false;
    m_imageList.SetBkColor(platform::FromQColor(QApplication::palette().color(QPalette::Base)));
    m_listScans.SetImageList(&m_imageList, platform::LVSIL_SMALL);
    const std::string title = "ScanName";
    m_listScans.InsertColumn(0, title, platform::LVCFMT_LEFT,
                             m_listScans.GetStringWidth(title) + 100);
    FillRows();
    return true;
}

void CVSRImportStationDlg::FillRows() {
    m_listScans.DeleteAllItems();
    const size_t n = m_scanPaths.size();
    // Arrays of unequal length leave the list empty, since a row needs an entry from each of them.
    if (m_checkStates.size() != n || m_scanKinds.size() != n)
        return;
    for (size_t i = 0; i < n; ++i) {
        const int row = m_listScans.InsertItem(static_cast<int>(i), ScanRowName(m_scanPaths[i]));
        const int kind = m_scanKinds[i];
        m_listScans.SetItemImage(row, kind == 1 ? 31 : kind == 2 ? 21 : 13);
        // Any nonzero state shows as checked, and OnOK writes 1 for it, so a 2 passed in comes
        // back as 1.
        m_listScans.SetCheck(row, m_checkStates[i] != 0);
    }
}

void CVSRImportStationDlg::OnOK() {
    const int rows = m_listScans.GetItemCount();
    // The counts can differ when the setup stopped early or FillRows refused the arrays. The
    // states then stay as they were, and the loop cannot index past the end of m_checkStates.
    if (rows == static_cast<int>(m_scanKinds.size()) &&
        rows == static_cast<int>(m_checkStates.size()))
        for (int i = 0; i < rows; ++i)
            m_checkStates[static_cast<size_t>(i)] = m_listScans.GetCheck(i) ? 1 : 0;
    Dialog::OnOK();
}
