// The rows of the station list dialog and the switching of stations on and off from it,
// without the window: one row per existing station of ids 1 and up, its item data the row
// number + 1 when it was added, which names the k-th existing station.
#pragma once

#include <string>
#include <vector>

#include "platform/base/strings.h"

class CStation;
class CStationList;

namespace station_rows {

inline constexpr unsigned kIdsStationName = 10412;  // "Station Name"
inline constexpr unsigned kIdsDisplay = 17285;      // " Display  "
inline constexpr unsigned kIdsOccName = 17485;      // "OCC Name"
inline constexpr unsigned kIdsBsName = 17486;       // "BS Name"
inline constexpr unsigned kIdsInstHeight = 17487;   // "Inst.H"
inline constexpr platform::StringEntry kTexts[] = {
    {kIdsStationName, "Station Name"}, {kIdsDisplay, " Display  "}, {kIdsOccName, "OCC Name"},
    {kIdsBsName, "BS Name"},           {kIdsInstHeight, "Inst.H"},
};
// Header numbers and their margins, in column order.
struct StationColumn {
    unsigned id;
    int margin;
};
inline constexpr StationColumn kColumns[] = {{kIdsStationName, 60},
                                             {kIdsDisplay, 30},
                                             {kIdsOccName, 60},
                                             {kIdsBsName, 60},
                                             {kIdsInstHeight, 30}};
// The column whose click switches the selected stations.
inline constexpr int kDisplayColumn = 1;

struct StationRow {
    std::vector<std::string> cells;  // name, ON/OFF, occupied, backsight, instrument height
    int itemData = 0;
};

// The five cells of a station.
std::vector<std::string> StationCells(const CStation& station);
std::vector<StationRow> StationListRows(CStationList& list);
// The k-th existing station of ids 1 and up (k from 1); null when there is none.
CStation* StationOfItemData(CStationList& list, int itemData);
// A left click in `column` on a row: true when it switches the selected rows (a click in
// the Display column on a selected row), which then keep their selection.
bool ClickSwitchesStations(int column, bool rowSelected);
// Inverts the visible flag of the stations of the rows' item data; their new cells in the
// same order (an item data naming no station gives no cells).
std::vector<std::vector<std::string>> SwitchStations(CStationList& list,
                                                     const std::vector<int>& itemData);

}  // namespace station_rows
