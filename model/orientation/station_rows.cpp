/*
 * Turns stations into dialog rows and flips their visibility from the rows' item data. A row's
 * number counts the stations found from id 1 up, and StationOfItemData repeats that walk to get
 * back, so both loops must skip the same ids. The numbers hold until a station is added or removed
 * before them.
 */
#include "model/orientation/station_rows.h"

#include <cstdio>

#include "exchange/station/station.h"

namespace station_rows {
namespace {

std::string PointCell(const CXYZ& p) {
    if (p.name.empty())
        return {};
    return p.name + " (" + p.layer + ")";
}

}  // namespace

std::vector<std::string> StationCells(const CStation& station) {
    char height[64];
    std::snprintf(height, sizeof height, "%.4lf", station.instrumentOffsetPoint.z);
    return {station.name, station.visible ? "ON" : "OFF", PointCell(station.occupiedPoint),
            PointCell(station.backsightPoint), height};
}

std::vector<StationRow> StationListRows(CStationList& list) {
    std::vector<StationRow> rows;
    for (int id = 1; id < static_cast<int>(list.idMap.size()); ++id) {
        if (CStation* s = list.GetStation(id))
            rows.push_back({StationCells(*s), static_cast<int>(rows.size()) + 1});
    }
    return rows;
}

CStation* StationOfItemData(CStationList& list, int itemData) {
    int k = 0;
    for (int id = 1; id < static_cast<int>(list.idMap.size()); ++id) {
        CStation* s = list.GetStation(id);
        // The count moves on existing stations alone: with ids 1 and 3 in use, item data 2 gives
        // id 3, while 0 or less gives null.
        if (s && ++k == itemData)
            return s;
    }
    return nullptr;
}

bool ClickSwitchesStations(int column, bool rowSelected) {
    return column == kDisplayColumn && rowSelected;
}

std::vector<std::vector<std::string>> SwitchStations(CStationList& list,
                                                     const std::vector<int>& itemData) {
    std::vector<std::vector<std::string>> cells;
    for (int k : itemData) {
        CStation* s = StationOfItemData(list, k);
        if (!s)
            continue;
        // A number given twice flips its station back.
        s->visible = s->visible ? 0 : 1;
        cells.push_back(StationCells(*s));
    }
    return cells;
}

}  // namespace station_rows
