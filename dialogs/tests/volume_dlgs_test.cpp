// The volume dialogs: the checks of the setting dialog, its control states and point
// fields, and the volume report of the result windows, written with a fixed clock.
#include "dialogs/volume_dlgs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/app_link.h"
#include "dialogs_fixture.h"
#include "platform/ui/controls.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::PressOk;

class VolumeDlgTest : public DialogsTest {
protected:
    // The base set-up runs first. Coordinate system 0 goes with the units expected below, "[m]"
    // for lengths and "[m3]" for volumes.
    void SetUp() override {
        DialogsTest::SetUp();
        appLink.coordinateSystem = 0;
    }
};

CXYZ Named(const std::string& name, const std::string& layer, double x, double y, double z) {
    CXYZ p(name, x, y, z);
    p.layer = layer;
    return p;
}

std::tm Noon() {
    // tm counts years from 1900 and months from 0, so 10 is November and the report prints
    // 2025.11.04. The braces set the remaining fields to zero.
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 10;
    t.tm_mday = 4;
    t.tm_hour = 12;
    t.tm_min = 3;
    t.tm_sec = 9;
    return t;
}

TEST_F(VolumeDlgTest, SettingDialogRefusesBadPointsAndAMissingTin) {
    const std::vector<std::string> tins = {"Ground.0001", "Heap.0001"};
    CVolumeCalcDlg dlg;
    dlg.SetTinRange(CXYZ0(1, 2, 3), CXYZ0(4, 5, 6));
    // The point without a name is left out, so the list counts A, B, the second A and C as 0 to 3.
    dlg.SetPointList({Named("A", "0", 1, 2, 3), CXYZ(), Named("B", "0", 4, 5, 6),
                      Named("A", "0", 7, 8, 9), Named("C", "L", 0, 1, 0)});
    // The later of two points with one name and layer is chosen.
    dlg.SetPlanePoints(Named("A", "0", 0, 0, 0), Named("B", "0", 0, 0, 0),
                       Named("X", "0", 0, 0, 0));
    // Points are found by name and layer, not by their coordinates, which are zero here; X is not
    // in the list and gives -1.
    EXPECT_EQ(dlg.m_nPoint, (std::array<int, 3>{2, 1, -1}));
    dlg.SetTinArray(&tins);
    dlg.SetReferenceTinName("Heap.0001");
    // The kinds are 0 for the level plane, 1 for the plane through three points and 2 for a TIN.
    dlg.m_nReferenceKind = 1;
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(ControlText(d, CVolumeCalcDlg::kIdXMin), "1.000000");
        EXPECT_EQ(ControlText(d, CVolumeCalcDlg::kIdZMax), "6.000000");
        EXPECT_EQ(ControlText(d, CVolumeCalcDlg::kIdUnitLabels[0]), "[m]");
        platform::ComboBox first(FindControl(d, CVolumeCalcDlg::kIdPoint[0]));
        EXPECT_EQ(first.GetCount(), 4);
        // The fields show the chosen list entry, here the second A at (7, 8, 9). An unchosen point
        // leaves its fields empty.
        EXPECT_EQ(ControlText(d, CVolumeCalcDlg::kIdPointX[0]), "7.000000");
        EXPECT_EQ(ControlText(d, CVolumeCalcDlg::kIdPointZ[2]), "");
        EXPECT_TRUE(ControlEnabled(d, CVolumeCalcDlg::kIdPoint[0]));
        EXPECT_FALSE(ControlEnabled(d, CVolumeCalcDlg::kIdLevelHeight));
        EXPECT_FALSE(ControlEnabled(d, CVolumeCalcDlg::kIdTinList));
        PressOk(d);  // point 3 not chosen: 10326
        // Entry 2 is what point 1 already uses, so the next OK meets the check for equal points.
        Choose(d, CVolumeCalcDlg::kIdPoint[2], 2);
        EXPECT_EQ(ControlText(d, CVolumeCalcDlg::kIdPointY[2]), "8.000000");
        PressOk(d);  // points 1 and 3 the same: 10299
        Click(d, CVolumeCalcDlg::kIdReferenceTin);
        EXPECT_TRUE(ControlEnabled(d, CVolumeCalcDlg::kIdTinList));
        EXPECT_FALSE(ControlEnabled(d, CVolumeCalcDlg::kIdPoint[0]));
        platform::ComboBox list(FindControl(d, CVolumeCalcDlg::kIdTinList));
        EXPECT_EQ(list.GetCurSel(), 1);
        // The list opens on Heap.0001, given by name before; clearing the choice is what brings
        // out the TIN check.
        list.SetCurSel(-1);
        PressOk(d);  // no TIN: 10327
        EXPECT_TRUE(d.isVisible());
        Choose(d, CVolumeCalcDlg::kIdTinList, 0);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    // Each refused OK adds one message, in the order of the presses; the last OK adds none.
    EXPECT_EQ(Messages(), (std::vector<std::string>{"Selection of points is incorrect",
                                                    "Same point is specified.",
                                                    "Selection of TINs is incorrect"}));
    EXPECT_EQ(dlg.m_nReferenceKind, 2);
    std::string name;
    dlg.GetReferenceTinName(name);
    EXPECT_EQ(name, "Ground.0001");
    // p3 starts with a name of its own, so finding "A" in it afterwards proves that GetPlanePoints
    // overwrote it. The points are handed back though the reference is now a TIN.
    CXYZ p1, p2, p3 = Named("kept", "0", 0, 0, 0);
    dlg.GetPlanePoints(p1, p2, p3);
    EXPECT_EQ(p1.x, 7.0);
    EXPECT_EQ(p2.name, "B");
    EXPECT_EQ(p3.name, "A");
}

TEST_F(VolumeDlgTest, NoNamedPointsMeansNoPlaneThroughThem) {
    CVolumeCalcDlg dlg;
    // With both points unnamed the list is empty and no index can be chosen, so the first OK is
    // refused although the kind is set.
    dlg.SetPointList({CXYZ(), CXYZ()});
    dlg.m_nReferenceKind = 1;
    responder().AnswerModal([&](QDialog& d) -> int {
        PressOk(d);
        // Changing to the level plane drops the need for points, and the typed height alone is
        // enough for OK.
        Click(d, CVolumeCalcDlg::kIdLevelPlane);
        EXPECT_TRUE(ControlEnabled(d, CVolumeCalcDlg::kIdLevelHeight));
        platform::testing::TypeText(d, CVolumeCalcDlg::kIdLevelHeight, "12.5");
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Selection of points is incorrect"});
    EXPECT_EQ(dlg.m_nReferenceKind, 0);
    EXPECT_EQ(dlg.m_dLevelHeight, 12.5);
}

TEST(VolumeReport, TextsAsWrittenByHand) {
    CVolumeReport plane;
    plane.upper = "12.500000";
    plane.lower = "0.000000";
    plane.total = "12.500000";
    // The dashes mean that there is no grid interval, and the report then leaves that line out.
    plane.interval = "---";
    plane.reference = "z = 1.000000";
    plane.object = "Heap.0001";
    // The volumes are written again with five decimals, 12.500000 as 12.50000. A lower volume of
    // zero gives dashes for the ratio, since it cannot be a divisor.
    EXPECT_EQ(VolumeReportText(plane, "m", Noon()),
              "KESTRA Scene Weaver VOLUMES REPORT\n\n"
              "\t\t2025.11.04   12:03:09\n\n"
              "VOLUMES:\n=========\n"
              "   Upper:       12.50000 (m3)\n"
              "   Lower:        0.00000 (m3)\n"
              "   Total:       12.50000 (m3)\n\n"
              "   Upper to Lower Ratio: ---\n\n"
              "   Reference Plane: z = 1.000000\n\n"
              "        Object TIN: Heap.0001\n\n");
    CVolumeReport tins;
    tins.tinAgainstTin = true;
    tins.upper = "30.000000";
    tins.lower = "12.000000";
    tins.total = "18.000000";
    tins.interval = "0.500000";
    tins.reference = "Ground.0001";
    tins.object = "Heap.0001";
    tins.clip = {"3D Clip Area X : 0.000000 - 10.000000", "3D Clip Area Y : 1.000000 - 2.000000",
                 "3D Clip Area Z : -1.000000 - 5.000000"};
    // The ratio is upper by lower, 30 / 12 = 2.50000. The unit text also makes the cubic unit, ft
    // to ft3. With clip texts present, the last line ends without a line break.
    EXPECT_EQ(VolumeReportText(tins, "ft", Noon()),
              "KESTRA Scene Weaver VOLUMES REPORT\n\n"
              "\t\t2025.11.04   12:03:09\n\n"
              "VOLUMES:\n=========\n"
              "   Upper:       30.00000 (ft3)\n"
              "   Lower:       12.00000 (ft3)\n"
              "   Total:       18.00000 (ft3)\n\n"
              "   Upper to Lower Ratio:     2.50000\n\n"
              "   Grid Interval:     0.50000 (ft)\n\n"
              "   Reference TIN : Ground.0001 \n"
              "      Object TIN : Heap.0001 \n\n"
              "   3D Clip Area X : 0.000000 - 10.000000\n"
              "   3D Clip Area Y : 1.000000 - 2.000000\n"
              "   3D Clip Area Z : -1.000000 - 5.000000");
    // A plane result from the grid carries its interval.
    plane.interval = "1.000000";
    EXPECT_NE(VolumeReportText(plane, "m", Noon()).find("   Grid Interval:     1.00000 (m)\n\n"),
              std::string::npos);
}

TEST_F(VolumeDlgTest, ResultWindowShowsTheVolumesAndExportsTheNextNumberedReport) {
    testsupport::TempDir dir;
    // 001 and 002 are taken, so the export has to propose 003.
    testsupport::WriteFileBytes(dir.File("VOLUME_REPORT001.txt"), "old");
    testsupport::WriteFileBytes(dir.File("VOLUME_REPORT002.txt"), "old");
    // Kept so that the working directory can be put back after the export, for the tests that
    // follow.
    const std::filesystem::path cwd = std::filesystem::current_path();
    CVolumeDlg4 window;
    ASSERT_TRUE(window.Create(nullptr));
    window.SetVolumes("12.500000", "0.000000", "12.500000");
    window.SetGridPlaneAndTin("---", "z = 1.000000", "Heap.0001");
    window.SetClipTexts("---", "---", "---");
    window.m_strReportFolder = dir.path();
    // The clock is replaced before the export, because the time stamp is part of the compared
    // bytes.
    window.clock = Noon;
    // The save dialog takes the proposed name in the report folder; no message is expected.
    struct ProposedNameUi : ReportExportUi {
        // dir is held by reference, so the object must not outlive the temporary folder.
        explicit ProposedNameUi(const testsupport::TempDir& dir) : dir(dir) {}
        std::optional<std::string> AskPath(const std::string& name, const std::string&,
                                           const std::string&) override {
            proposed.push_back(name);
            return dir.File(name);
        }
        void ShowMessage(const std::string& m) override { ADD_FAILURE() << m; }
        const testsupport::TempDir& dir;
        std::vector<std::string> proposed;
    } exportUi(dir);
    const std::vector<std::string>& proposed = exportUi.proposed;
    window.exportUi = &exportUi;
    window.ShowWindow(true);
    EXPECT_EQ(ControlText(window, CVolumeResultDlg::kIdUpper), "12.500000");
    EXPECT_EQ(ControlText(window, CVolumeResultDlg::kIdUnitLabels[0]), "[m3]");
    EXPECT_EQ(window.IsDlgButtonChecked(CVolumeResultDlg::kIdReferencePlane), 1);
    Click(window, CVolumeResultDlg::kIdExport);
    std::filesystem::current_path(cwd);
    EXPECT_EQ(proposed, std::vector<std::string>{"VOLUME_REPORT003.txt"});
    // The file holds the same text as VolumeReportText gives, with \n written as \r\n; it is
    // compared byte for byte.
    EXPECT_EQ(testsupport::ReadFileBytes(dir.File("VOLUME_REPORT003.txt")),
              "KESTRA Scene Weaver VOLUMES REPORT\r\n\r\n"
              "\t\t2025.11.04   12:03:09\r\n\r\n"
              "VOLUMES:\r\n=========\r\n"
              "   Upper:       12.50000 (m3)\r\n"
              "   Lower:        0.00000 (m3)\r\n"
              "   Total:       12.50000 (m3)\r\n\r\n"
              "   Upper to Lower Ratio: ---\r\n\r\n"
              "   Reference Plane: z = 1.000000\r\n\r\n"
              "        Object TIN: Heap.0001\r\n\r\n");
    PressOk(window);
    // OK on this modeless window hides it and sets m_bClosed; the object itself lives on.
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.m_bClosed, 1);

    // The TIN-against-TIN window: each plane box enables the other.
    CVolumeDlg3 tins;
    ASSERT_TRUE(tins.Create(nullptr));
    tins.ShowWindow(true);
    EXPECT_FALSE(ControlEnabled(tins, CVolumeResultDlg::kIdObjectPlane));
    Click(tins, CVolumeResultDlg::kIdReferencePlane);
    EXPECT_TRUE(ControlEnabled(tins, CVolumeResultDlg::kIdObjectPlane));
    Click(tins, CVolumeResultDlg::kIdObjectPlane);
    // One click on the reference box opened the object box, and a click on that one now locks the
    // reference box.
    EXPECT_FALSE(ControlEnabled(tins, CVolumeResultDlg::kIdReferencePlane));
}

}  // namespace
