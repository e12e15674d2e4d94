// The station import dialog: row names from the scan paths, the station and its scans shown, OK
// returning the rows' check states, cancel keeping them, and arrays of different lengths.
#include "views/gdi3d/station_import_dialog.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QTableWidget>

#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::PressCancel;
using platform::testing::PressOk;

// Trailing separators of either kind are dropped first, then the last component is cut at its last
// dot. So "/data/site/a.b.c/" gives "a.b", and an empty path gives an empty name.
TEST(ScanRowName, LastComponentWithoutExtension) {
    struct Case {
        const char* path;
        const char* row;
    };
    const Case cases[] = {
        {"D:\\site\\Scan001\\", "Scan001"},
        {"D:\\site\\Scan.002", "Scan"},
        {"/data/site/Scan003/", "Scan003"},
        {"/data/site/a.b.c/", "a.b"},
        {"Scan004", "Scan004"},
        {"/data/site/スキャン5/", "スキャン5"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScanRowName(c.path), c.row) << c.path;
}

class StationDialogTest : public platform::testing::UiTest {
protected:
    // The three scans mix path styles, kinds and check states, so that each row of the list
    // expects a different name and image.
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        platform::RegisterImageResources(set);
        dlg_ = std::make_unique<CVSRImportStationDlg>();
        dlg_->SetData("ST01", {"D:\\site\\Scan001\\", "/data/site/Scan.002/", "/data/site/Scan003"},
                      {1, 2, 5}, {1, 1, 0});
    }
    // The dialog goes before the harness is taken down, in reverse order of SetUp.
    void TearDown() override {
        dlg_.reset();
        UiTest::TearDown();
    }
    // Static, so that the answer lambdas can call it without capturing the fixture.
    static QTableWidget& List(QDialog& d) {
        auto* t = qobject_cast<QTableWidget*>(FindControl(d, CVSRImportStationDlg::kScanList));
        EXPECT_NE(t, nullptr);
        return *t;
    }
    // Reads the dialog object's own arrays rather than the table, so it shows what DoModal left
    // behind once the dialog has closed.
    std::vector<int> Checks() const {
        std::vector<std::string> paths;
        std::vector<int> kinds, checks;
        dlg_->GetData(paths, kinds, checks);
        return checks;
    }

    std::unique_ptr<CVSRImportStationDlg> dlg_;
};

TEST_F(StationDialogTest, ShowsTheStationAndItsScans) {
    // The answer is queued before DoModal, which does not return until the dialog is closed; the
    // lambda does its checks while the dialog is up.
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Import Station");
        EXPECT_EQ(ControlText(d, CVSRImportStationDlg::kStationName), "ST01");
        QTableWidget& t = List(d);
        EXPECT_EQ(t.columnCount(), 1);
        EXPECT_EQ(t.horizontalHeaderItem(0)->text().toStdString(), "ScanName");
        EXPECT_TRUE(t.showGrid());
        EXPECT_EQ(t.rowCount(), 3);
        const char* rows[] = {"Scan001", "Scan", "Scan003"};
        const Qt::CheckState checks[] = {Qt::Checked, Qt::Checked, Qt::Unchecked};
        // The image depends on the row's data: kind 1 checked gives 31, kind 2 checked gives 21
        // and kind 5 unchecked gives 13.
        const int images[] = {31, 21, 13};
        platform::ListCtrl list;
        list.Attach(&t);
        for (int r = 0; r < 3; ++r) {
            EXPECT_EQ(t.item(r, 0)->text().toStdString(), rows[r]);
            EXPECT_EQ(t.item(r, 0)->checkState(), checks[r]);
            EXPECT_EQ(list.GetItemImage(r), images[r]);
            EXPECT_FALSE(t.item(r, 0)->icon().isNull());
        }
        PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(dlg_->DoModal(), platform::kIdCancel);
    // Without this the test could pass with the lambda never run, and its checks never made.
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(StationDialogTest, OkReturnsTheRowsCheckStates) {
    responder().AnswerModal([](QDialog& d) {
        QTableWidget& t = List(d);
        t.item(0, 0)->setCheckState(Qt::Unchecked);  // as the user's click on the box does
        t.item(2, 0)->setCheckState(Qt::Checked);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg_->DoModal(), platform::kIdOk);
    // Started as 1, 1, 0: row 0 was cleared, row 2 set, and row 1 keeps its state.
    EXPECT_EQ(Checks(), (std::vector<int>{0, 1, 1}));
    std::vector<std::string> paths;
    std::vector<int> kinds, checks;
    dlg_->GetData(paths, kinds, checks);
    EXPECT_EQ(paths[0], "D:\\site\\Scan001\\");  // the paths and kinds come back as they went in
    EXPECT_EQ(kinds, (std::vector<int>{1, 2, 5}));
}

TEST_F(StationDialogTest, CancelKeepsTheCheckStates) {
    responder().AnswerModal([](QDialog& d) {
        // Changes only the table; the stored state of row 1 must still be 1 after the cancel.
        List(d).item(1, 0)->setCheckState(Qt::Unchecked);
        PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(dlg_->DoModal(), platform::kIdCancel);
    EXPECT_EQ(Checks(), (std::vector<int>{1, 1, 0}));
}

TEST_F(StationDialogTest, ArraysOfDifferentLengthsGiveAnEmptyList) {
    // Replaces the data from SetUp: three paths and kinds against two check states.
    dlg_->SetData("ST02", {"a/Scan1", "a/Scan2", "a/Scan3"}, {1, 1, 1}, {1, 0});
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(List(d).rowCount(), 0);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg_->DoModal(), platform::kIdOk);
    // With no rows to read back, OK leaves the check array as it was passed in, still two entries
    // long.
    EXPECT_EQ(Checks(), (std::vector<int>{1, 0}));
}

}  // namespace
