/*
 * Fills a list with one row per station and turns clicks in it into switches of the stations.
 * Columns are inserted before rows, because the rows write their cells into them. Each row carries
 * item data from its StationRow, and OnListClick hands that number to SwitchStations, which says
 * what the row shows afterwards. The list is filled once, at initialisation, so the station list
 * must be set before the dialog opens.
 */
#include "dialogs/station_list_dlg.h"

#include <vector>

#include "app/translate.h"
#include "model/orientation/station_rows.h"

namespace rows = station_rows;

CStationListDlg::CStationListDlg(QWidget* parent) : Dialog(kIdd, parent) {
    OnMessage(CPointListCtrl::kMsgClick, [this](platform::WParam row, platform::LParam column) {
        OnListClick(static_cast<int>(row), static_cast<int>(column));
        return platform::LResult(0);
    });
}

void CStationListDlg::DoDataExchange(platform::DataExchange& dx) {
    Dialog::DoDataExchange(dx);
    DDX_Control(dx, kIdList, m_list);
}

bool CStationListDlg::OnInitDialog() {
    Dialog::OnInitDialog();
    TranslateDialogTexts(this);
    // Adds to the styles already set rather than replacing them.
    m_list.SetExtendedStyle(m_list.GetExtendedStyle() | platform::LVS_EX_FULLROWSELECT |
                            platform::LVS_EX_GRIDLINES);
    InsertColumns();
    FillList();
    return true;
}

void CStationListDlg::InsertColumns() {
    int col = 0;
    for (const rows::StationColumn& c : rows::kColumns) {
        const std::string title = platform::LoadString(c.id, rows::kTexts);
        m_list.InsertColumn(col++, title, platform::LVCFMT_LEFT,
                            m_list.GetStringWidth(title) + c.margin);
    }
    // Only the name and the display state sort.
    m_list.SetSortKinds({0, 0});
}

void CStationListDlg::FillList() {
    m_list.DeleteAllItems();
    if (!m_pStations)
        return;
    for (const rows::StationRow& r : rows::StationListRows(*m_pStations))
        AddStationRow(r);
}

void CStationListDlg::AddStationRow(const station_rows::StationRow& r) {
    // The first cell goes in with the row itself, so the loop starts at 1 and uses the index that
    // InsertItem returned.
    const int row = m_list.InsertItem(m_list.GetItemCount(), r.cells[0],
                                      static_cast<platform::ItemData>(r.itemData));
    for (size_t c = 1; c < r.cells.size(); ++c)
        m_list.SetItemText(row, static_cast<int>(c), r.cells[c]);
}

void CStationListDlg::UpdateStationRow(int row, int itemData,
                                       const std::vector<std::string>& cells) {
    m_list.SetItemText(row, 0, cells[0]);
    m_list.SetItemText(row, 1, cells[1]);
    m_list.SetItemData(row, static_cast<platform::ItemData>(itemData));
}

// A click that qualifies acts on every selected row, not just the one under the mouse.
void CStationListDlg::OnListClick(int row, int column) {
    if (!m_pStations || row < 0 || row >= m_list.GetItemCount() ||
        !rows::ClickSwitchesStations(column, m_list.IsSelected(row)))
        return;
    // The click switches; it does not change the selection.
    m_list.SetPassClick(false);
    // The selection is collected before anything is switched, so rewriting rows cannot disturb the
    // walk. The two vectors run in parallel: selected[k] is the row and data[k] its item data.
    std::vector<int> selected, data;
    for (int i = m_list.GetNextItem(-1, platform::LVNI_SELECTED); i >= 0;
         i = m_list.GetNextItem(i, platform::LVNI_SELECTED)) {
        selected.push_back(i);
        data.push_back(static_cast<int>(m_list.GetItemData(i)));
    }
    for (size_t k = 0; k < selected.size(); ++k) {
        // One station per call, so that cells[0] belongs to row selected[k]. An empty result
        // leaves the row's text alone, and the loop goes on with the next.
        const auto cells = rows::SwitchStations(*m_pStations, {data[k]});
        if (cells.empty())
            continue;
        UpdateStationRow(selected[k], data[k], cells[0]);
    }
}
