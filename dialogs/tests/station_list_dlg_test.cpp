// The station list dialog over stations of ids 1, 3 and 4: its rows, and the click message
// of the list switching the selected stations from the " Display  " column only.
#include "dialogs/station_list_dlg.h"

#include <gtest/gtest.h>

#include "dialogs_fixture.h"
#include "exchange/station/station.h"

namespace {

class StationListDlgTest : public DialogsTest {};

TEST_F(StationListDlgTest, TheDisplayClickSwitchesTheSelectedStations) {
    CStationList stations;
    for (int id = 1; id <= 4; ++id) {
        CStation s;
        s.name = "ST" + std::to_string(id);
        ASSERT_TRUE(stations.Add(s, id));
    }
    ASSERT_TRUE(stations.Delete(2));
    CStationListDlg dlg;
    dlg.SetStationList(&stations);
    ASSERT_TRUE(dlg.Create(nullptr));
    ASSERT_EQ(dlg.m_list.GetItemCount(), 3);
    EXPECT_EQ(dlg.m_list.GetColumnText(1), " Display  ");
    EXPECT_EQ(dlg.m_list.GetItemData(1), 2);
    EXPECT_EQ(dlg.m_list.GetItemText(1, 0), "ST3");

    // A click in column 1 of a row that is not selected only selects.
    dlg.SendMessage(CPointListCtrl::kMsgClick, 1, 1);
    EXPECT_EQ(stations.GetStation(3)->visible, 1);
    // The second row selected: the click in its Display cell switches the station of id 3.
    dlg.m_list.SetSelected(1, true);
    dlg.SendMessage(CPointListCtrl::kMsgClick, 0, 1);  // column 0 elsewhere: nothing
    EXPECT_EQ(stations.GetStation(3)->visible, 1);
    dlg.SendMessage(CPointListCtrl::kMsgClick, 1, 1);
    EXPECT_EQ(stations.GetStation(3)->visible, 0);
    EXPECT_EQ(dlg.m_list.GetItemText(1, 1), "OFF");
    EXPECT_EQ(stations.GetStation(1)->visible, 1);
    // All three selected: each flips.
    dlg.m_list.SetSelected(0, true);
    dlg.m_list.SetSelected(2, true);
    dlg.SendMessage(CPointListCtrl::kMsgClick, 2, 1);
    EXPECT_EQ(stations.GetStation(1)->visible, 0);
    EXPECT_EQ(stations.GetStation(3)->visible, 1);
    EXPECT_EQ(stations.GetStation(4)->visible, 0);
    EXPECT_EQ(dlg.m_list.GetItemText(0, 1), "OFF");
    EXPECT_EQ(dlg.m_list.GetItemText(1, 1), "ON");
    dlg.DestroyWindow();
}

}  // namespace
