// The area dialogs: the polygon dialog shows the model's unit and exports to the next free
// report name; a cancelled export from the surface dialog writes nothing.
#include <gtest/gtest.h>

#include <filesystem>

#include "dialogs/app_link.h"
#include "dialogs/area_dlgs.h"
#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::testing::Click;
using platform::testing::ControlText;

// Saves the working directory and restores it after each test, so a change made during one test
// does not carry over to the next. The unit "ft" is what the expected labels and report text are
// built on.
class AreaDlgTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        saved_ = std::filesystem::current_path();
        appLink.unitName = "ft";
    }
    void TearDown() override {
        std::filesystem::current_path(saved_);
        DialogsTest::TearDown();
    }
    static std::tm Fixed() {
        std::tm t{};
        // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 appear as 2024.01 in the
        // expected report.
        t.tm_year = 124;
        t.tm_mon = 0;
        t.tm_mday = 2;
        t.tm_hour = 13;
        t.tm_min = 4;
        t.tm_sec = 5;
        return t;
    }
    std::filesystem::path saved_;
};

TEST_F(AreaDlgTest, PolygonDialogShowsUnitAndExportsTheNextFreeReport) {
    const std::string folder = temp_dir() + "model";
    std::filesystem::create_directory(folder);
    // Number 001 is taken, which makes 002 the next free name.
    testsupport::WriteFileBytes(folder + "/POLYGONAL_AREA_REPORT001.txt", "old");
    CAreaSizePolygonDlg dlg;
    dlg.m_strArea = "12.345600";
    dlg.m_strFolder = folder;
    dlg.m_strRotation = "0.000000,  90.000000,  0.000000";
    dlg.m_nPolylineIndex = 4;
    // A fixed clock makes the report the same on each run, so it can be compared as a whole.
    dlg.clock = Fixed;
    // Both answers are queued before DoModal, which does not return until the dialog has been
    // closed by the second one.
    responder().AnswerFileDialog(folder + "/POLYGONAL_AREA_REPORT002.txt");
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Polygonal Area");
        // The area label is the unit name with a 2 for the square.
        EXPECT_EQ(ControlText(d, CAreaSizePolygonDlg::kIdUnitLabel), "[ft2]");
        EXPECT_EQ(ControlText(d, CAreaSizePolygonDlg::kIdArea), "12.345600");
        Click(d, CAreaSizePolygonDlg::kIdExport);
        EXPECT_TRUE(d.isVisible());  // export leaves the dialog open
        Click(d, platform::kIdOk);
        return d.result();
    });
    dlg.DoModal();
    ASSERT_EQ(responder().file_dialogs().size(), 1u);
    // This is the name the dialog proposed, recorded separately from the queued answer, so it
    // tests the numbering itself.
    EXPECT_EQ(responder().file_dialogs()[0].file_name, "POLYGONAL_AREA_REPORT002.txt");
    EXPECT_FALSE(responder().file_dialogs()[0].open);
    // Compares every byte, including the CR LF line ends and the double spaces of the rotation
    // text, which is passed through unchanged.
    EXPECT_EQ(
        testsupport::ReadFileBytes(folder + "/POLYGONAL_AREA_REPORT002.txt"),
        "KESTRA Scene Weaver Polygonal Area Report\r\n\r\n\t\t2024.01.02   13:04:05\r\n\r\n"
        "AREA:\r\n=========\r\n   Polygonal Area:    12.345600 (ft2)\r\n\r\n"
        "   Polyline Index:    4\r\n\r\n   Rotation Angle: 0.000000,  90.000000,  0.000000\r\n");
}

TEST_F(AreaDlgTest, SurfaceDialogExportCancelledWritesNothing) {
    const std::string folder = temp_dir() + "model2";
    std::filesystem::create_directory(folder);
    CAreaSizeTinDlg dlg;
    dlg.m_strArea = "3.000000";
    dlg.m_strTinName = "Ground";
    dlg.m_strFolder = folder;
    // An empty optional plays the user cancelling the file dialog.
    responder().AnswerFileDialog(std::nullopt);
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(ControlText(d, CAreaSizeTinDlg::kIdUnitLabel), "[ft2]");
        Click(d, CAreaSizeTinDlg::kIdExport);
        Click(d, platform::kIdOk);
        return d.result();
    });
    dlg.DoModal();
    // at() throws if no file dialog was opened, so the test cannot pass by the export doing
    // nothing.
    EXPECT_EQ(responder().file_dialogs().at(0).file_name, "SURFACE_AREA_REPORT001.txt");
    // An empty folder also rules out a report file that was created but left without content.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
