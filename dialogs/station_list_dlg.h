// "Station List": the stations of a model, each switched on and off by a click in its
// " Display  " cell; the change is made at the click, there is no Cancel.
#pragma once

#include <string>
#include <vector>

#include "dialogs/point_list_ctrl.h"
#include "platform/ui/dialog.h"

class CStationList;
namespace station_rows {
struct StationRow;
}

class CStationListDlg : public platform::Dialog {
public:
    static constexpr unsigned kIdd = 557;
    static constexpr int kIdList = 2041;

    explicit CStationListDlg(QWidget* parent = nullptr);
    // The model's station list (not owned), set before the dialog opens.
    void SetStationList(CStationList* list) { m_pStations = list; }
    // The list's click message: row and column of the press.
    void OnListClick(int row, int column);

    CPointListCtrl m_list;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(platform::DataExchange& dx) override;

private:
    void InsertColumns();
    void FillList();
    void AddStationRow(const station_rows::StationRow& row);
    // The name and " Display  " cells of a switched row; its item data stays.
    void UpdateStationRow(int row, int itemData, const std::vector<std::string>& cells);

    CStationList* m_pStations = nullptr;
};
