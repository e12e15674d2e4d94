// The station list dialog's rows and switching over a station list whose id 2 was deleted:
// item data 1, 2, 3 name the stations of ids 1, 3 and 4.
#include "model/orientation/station_rows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "exchange/station/station.h"

namespace {

using station_rows::ClickSwitchesStations;
using station_rows::kDisplayColumn;
using station_rows::StationListRows;
using station_rows::StationRow;
using station_rows::SwitchStations;

// Id 2 is deleted after all four stations are in, so from the second row on item data and id
// differ: item data 2 is id 3, item data 3 is id 4. Only ST3 gets an occupied point.
CStationList ListWithIds134() {
    CStationList list;
    for (int id = 1; id <= 4; ++id) {
        CStation s;
        s.name = "ST" + std::to_string(id);
        s.instrumentOffsetPoint.z = 1.5;
        if (id == 3) {
            s.occupiedPoint.name = "P1";
            s.occupiedPoint.layer = "0";
        }
        EXPECT_TRUE(list.Add(s, id));
    }
    EXPECT_TRUE(list.Delete(2));
    return list;
}

TEST(StationRows, RowsSkipTheDefaultAndDeletedStations) {
    CStationList only;
    EXPECT_TRUE(StationListRows(only).empty());
    CStationList list = ListWithIds134();
    const std::vector<StationRow> rows = StationListRows(list);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].itemData, 1);
    EXPECT_EQ(rows[1].itemData, 2);
    EXPECT_EQ(rows[2].itemData, 3);
    // The occupied point shows as its name with the layer in brackets, and the offset z of 1.5
    // with four decimals.
    EXPECT_EQ(rows[1].cells, (std::vector<std::string>{"ST3", "ON", "P1 (0)", "", "1.5000"}));
    EXPECT_EQ(rows[2].cells[0], "ST4");
}

TEST(StationRows, TheDisplayClickSwitchesTheSelectedStations) {
    CStationList list = ListWithIds134();
    EXPECT_TRUE(ClickSwitchesStations(kDisplayColumn, true));
    EXPECT_FALSE(ClickSwitchesStations(kDisplayColumn, false));
    EXPECT_FALSE(ClickSwitchesStations(0, true));
    // The second row names the station of id 3.
    const auto cells = SwitchStations(list, {2});
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0][0], "ST3");
    EXPECT_EQ(cells[0][1], "OFF");
    EXPECT_EQ(list.GetStation(3)->visible, 0);
    EXPECT_EQ(list.GetStation(1)->visible, 1);
    // Three rows at once: each flips.
    const auto all = SwitchStations(list, {1, 2, 3});
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0][1], "OFF");
    // ST3 is still off from the single switch above, so it turns on while the other two turn off:
    // each row inverts its own state.
    EXPECT_EQ(all[1][1], "ON");
    EXPECT_EQ(all[2][1], "OFF");
    // 4 is a valid station id in this list but no row's item data, so nothing is switched.
    EXPECT_TRUE(SwitchStations(list, {4}).empty());
}

}  // namespace
