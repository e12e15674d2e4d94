// The registration dialog: the model files found under the chosen place without the open
// model and the registered ones, and the two buttons that move models between the lists.
#include "dialogs/registration_dlgs.h"

#include <gtest/gtest.h>
#include <QComboBox>
#include <QListWidget>
#include <QTableWidget>
#include <QTest>

#include <filesystem>

#include "dialogs_fixture.h"
#include "model/orientation/model_registration.h"
#include "orientation/elements/model_adjust.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::FindControl;

// Adds nothing to its base; it gives these tests a suite name and serves as the base of the
// occupied-point fixture further down.
class RegistrationDlgTest : public DialogsTest {};

// Null when the id is missing or belongs to another kind of control.
QListWidget* ListOf(QWidget& d, int id) {
    return qobject_cast<QListWidget*>(FindControl(d, id));
}

// A missing list reads as no rows, so a comparison with expected rows fails instead of the test
// crashing.
std::vector<std::string> Rows(QWidget& d, int id) {
    std::vector<std::string> out;
    QListWidget* l = ListOf(d, id);
    for (int i = 0; l && i < l->count(); ++i)
        out.push_back(l->item(i)->text().toStdString());
    return out;
}

TEST_F(RegistrationDlgTest, TheListsOfferTheOtherModelsAndMoveThemBothWays) {
    // Normalising keeps the trailing slash, which the paths built below by plain joining rely on,
    // and gives the spelling that the dialog's place text is compared with.
    const std::string place =
        std::filesystem::path(temp_dir() + "/models/").lexically_normal().string();
    for (const char* title : {"Target", "A", "B", "C"}) {
        std::filesystem::create_directories(place + title);
        testsupport::WriteFileBytes(place + title + "/" + title + ".swm", "m");
    }
    // A file with another extension beside a model must not turn up in the search.
    testsupport::WriteFileBytes(place + "A/notes.txt", "x");
    const std::string a = place + "A/A.swm", b = place + "B/B.swm", c = place + "C/C.swm";
    // The search itself returns the open model too, in sorted order; leaving out the open and the
    // registered models is the dialog's work, checked below.
    EXPECT_EQ(FindModelFiles(place),
              (std::vector<std::string>{a, b, c, place + "Target/Target.swm"}));

    CSetRegistDlg dlg;
    dlg.m_strCurrentModel = "Target";
    // The open model's path as the caller spells it, in another case: still left out.
    dlg.m_strCurrentPath = place + "TARGET/target.SWM";
    dlg.m_arRegistered = {b};
    // The file dialog's answer is set up before the modal one runs, because the click on the
    // browse button inside it needs the answer ready.
    responder().AnswerFileDialog(c);
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(ControlText(d, CSetRegistDlg::kIdCurrent), "Target");
        // "..." over a model file lists the models beside its folder.
        Click(d, CSetRegistDlg::kIdBrowse);
        // The picked file is C/C.swm under the place, so the folder shown is two levels up from
        // it, where each model has its own subfolder.
        EXPECT_EQ(ControlText(d, CSetRegistDlg::kIdPlace), place);
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdSources), (std::vector<std::string>{a, c}));
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdRegistered), std::vector<std::string>{b});
        // C over, then B back.
        ListOf(d, CSetRegistDlg::kIdSources)->item(1)->setSelected(true);
        Click(d, CSetRegistDlg::kIdAdd);
        // Both lists append what they receive: C joins after B here, and B then goes back after A.
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdRegistered), (std::vector<std::string>{b, c}));
        ListOf(d, CSetRegistDlg::kIdRegistered)->item(0)->setSelected(true);
        Click(d, CSetRegistDlg::kIdRemove);
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdSources), (std::vector<std::string>{a, b}));
        // A taken over and back joins the end of the sources.
        ListOf(d, CSetRegistDlg::kIdSources)->item(0)->setSelected(true);
        Click(d, CSetRegistDlg::kIdAdd);
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdRegistered), (std::vector<std::string>{c, a}));
        ListOf(d, CSetRegistDlg::kIdRegistered)->item(1)->setSelected(true);
        Click(d, CSetRegistDlg::kIdRemove);
        // B before A is the telling case: a list sorted by path would show A first.
        EXPECT_EQ(Rows(d, CSetRegistDlg::kIdSources), (std::vector<std::string>{b, a}));
        platform::testing::PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.m_arRegistered, std::vector<std::string>{c});
}

}  // namespace

namespace {

TEST_F(RegistrationDlgTest, TheResultSheetListsEveryModelAndChangesNothing) {
    // One model is oriented and the other is not, so the sheet has both a filled and an empty
    // result row.
    CModelChain chain;
    CMdlSpace a;
    a.name = "A";
    a.translation.Set(1, 2, 3);
    a.oriented = 1;
    CMdlSpace b;
    b.name = "B";
    chain.AddModel(a);
    chain.AddModel(b);
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "Registration Results");
        auto* t = qobject_cast<QTableWidget*>(FindControl(d, CReportRegistPage3::kIdList));
        EXPECT_NE(t, nullptr);
        // The ASSERT macros return without a value and cannot be used in a lambda that returns
        // int, so a missing table is reported above and its checks are skipped here.
        if (t) {
            EXPECT_EQ(t->rowCount(), 2);
            EXPECT_EQ(t->horizontalHeaderItem(4)->text().toStdString(), "X0[m]");
            // The number is padded to ten characters with four decimals, so the leading blanks are
            // part of the expected text.
            EXPECT_EQ(t->item(0, 4)->text().toStdString(), "    1.0000");
            EXPECT_EQ(t->item(1, 0)->text().toStdString(), "B");
            // An empty cell may have no item at all or an item without text; both count as blank.
            EXPECT_TRUE(t->item(1, 4) == nullptr || t->item(1, 4)->text().isEmpty());
        }
        platform::testing::PressOk(d);
        return d.result();
    });
    EXPECT_TRUE(RunRegistrationResults(chain, false, nullptr, false));
    EXPECT_EQ(chain.models[0].translation.x, 1.0);
}

}  // namespace

namespace {

using platform::testing::TypeText;

// Null when the id is missing or the control is no table; Cell accepts that, and ClickCell reports
// it as a failure.
QTableWidget* TableOf(QWidget& d, int id) {
    return qobject_cast<QTableWidget*>(FindControl(d, id));
}

// A missing table, a missing item and an empty text all read as "", so a test for "" cannot tell
// them apart.
std::string Cell(QTableWidget* t, int row, int col) {
    const QTableWidgetItem* item = t ? t->item(row, col) : nullptr;
    return item ? item->text().toStdString() : std::string();
}

// A click into a cell of the list, as the mouse gives it.
void ClickCell(QTableWidget* t, int row, int col) {
    ASSERT_NE(t, nullptr);
    const QRect r = t->visualRect(t->model()->index(row, col));
    // The cell's rectangle is in viewport coordinates, so the click goes to the viewport and not
    // to the table.
    QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, r.center());
}

// The user's pick of an entry in the open drop-down.
void PickEntry(QWidget& d, int id, int index) {
    auto* box = qobject_cast<QComboBox*>(FindControl(d, id));
    ASSERT_NE(box, nullptr);
    ASSERT_LT(index, box->count());
    box->setCurrentIndex(index);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the signal is sent
    // by hand to make the pick count as one.
    emit box->activated(index);
}

// The layer shows up in the list beside the name, which is why picking P1 reads "P1 (0)".
CXYZ OccPoint(const std::string& name, double x, double y, double z) {
    CXYZ p(x, y, z);
    p.name = name;
    p.layer = "0";
    return p;
}

class OccListDlgTest : public RegistrationDlgTest {
protected:
    // P1 is the origin at height 4, P2 lies 10 north and P3 10 east of it, so the azimuths from P1
    // come out as 0 and 90. The model starts with an instrument height of 1.25 and no station
    // position.
    OccListDlgTest() {
        chain.SetControlPoints(
            {OccPoint("P1", 0, 0, 4), OccPoint("P2", 0, 10, 0), OccPoint("P3", 10, 0, 0)},
            std::vector<CXYZ>(3, CXYZ(1, 1, 1)));
        CMdlSpace m;
        m.name = "M";
        m.instrumentOffset.Set(0, 0, 1.25);
        chain.AddModel(m);
    }
    // The dialogs work on this chain through a pointer; as a fixture member it outlives them and
    // can be checked after OK.
    CModelChain chain;
};

using L = CSetOccListCtrl;

// A row completed by picking points, typing numbers and an azimuth: coordinates follow the
// picked point, typed coordinates drop the name, the azimuth follows both positions and a
// typed one is folded and drops the backsight; OK writes the working record.
TEST_F(OccListDlgTest, PickingAndTypingCompleteARowThatOkWritesIntoTheRecord) {
    CSetOccListDlg dlg;
    dlg.m_pChain = &chain;
    responder().AnswerModal([&](QDialog& d) -> int {
        QTableWidget* t = TableOf(d, CSetOccListDlg::kIdList);
        EXPECT_EQ(t->horizontalHeaderItem(L::kColOccX)->text().toStdString(), "OCC X [m]");
        EXPECT_EQ(t->horizontalHeaderItem(L::kColAzimuth)->text().toStdString(),
                  "BS Azimuth [deg]");
        EXPECT_EQ(Cell(t, 0, L::kColName), "M");
        EXPECT_EQ(Cell(t, 0, L::kColOccX), "");  // not known yet
        EXPECT_EQ(Cell(t, 0, L::kColHeight), "1.2500");
        ClickCell(t, 0, L::kColOccName);
        EXPECT_TRUE(platform::testing::ControlVisible(d, L::kIdCombo));
        PickEntry(d, L::kIdCombo, 0);
        EXPECT_EQ(Cell(t, 0, L::kColOccName), "P1 (0)");
        EXPECT_EQ(Cell(t, 0, L::kColOccZ), "4.0000");
        ClickCell(t, 0, L::kColBsName);
        PickEntry(d, L::kIdCombo, 1);
        // The angle runs clockwise from north: from P1 at (0, 0), P2 at (0, 10) gives 0, and P3 at
        // (10, 0) gives 90 further down.
        EXPECT_EQ(Cell(t, 0, L::kColAzimuth), "0.0000");  // north
        ClickCell(t, 0, L::kColBsName);
        PickEntry(d, L::kIdCombo, 2);
        EXPECT_EQ(Cell(t, 0, L::kColBsX), "10.0000");
        EXPECT_EQ(Cell(t, 0, L::kColAzimuth), "90.0000");
        // Typed numbers are written "%.4lf"; text that is no number is 0.
        ClickCell(t, 0, L::kColOccY);
        EXPECT_TRUE(platform::testing::ControlVisible(d, L::kIdEdit));
        TypeText(d, L::kIdEdit, "1.5");
        // Clicking another cell closes the open editor and writes its text into the row, so each
        // typed value is checked only after the next click.
        ClickCell(t, 0, L::kColHeight);
        EXPECT_EQ(Cell(t, 0, L::kColOccY), "1.5000");
        EXPECT_EQ(Cell(t, 0, L::kColOccName), "");
        TypeText(d, L::kIdEdit, "abc");
        ClickCell(t, 0, L::kColAzimuth);
        EXPECT_EQ(Cell(t, 0, L::kColHeight), "0.0000");
        TypeText(d, L::kIdEdit, "370");
        ClickCell(t, 0, L::kColOccX);
        // 370 is folded to 370 - 360 = 10. The backsight name and coordinates are cleared, as they
        // no longer match the typed angle.
        EXPECT_EQ(Cell(t, 0, L::kColAzimuth), "10.0000");
        EXPECT_EQ(Cell(t, 0, L::kColBsName), "");
        EXPECT_EQ(Cell(t, 0, L::kColBsX), "");
        ClickCell(t, 0, L::kColAzimuth);
        // This value is still in the open editor when OK is pressed, so OK has to take it over
        // first. It is folded to 360 - 30 = 330, the angle found in the record below.
        TypeText(d, L::kIdEdit, "-30");
        platform::testing::PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    const CMdlSpace& m = chain.models[0];
    EXPECT_EQ(m.stationPoint.name, "");  // typed coordinates are no longer P1's
    EXPECT_EQ(m.stationPoint.y, 1.5);
    // Typing a new Y dropped the name but kept the rest of the picked position, so the height of 4
    // is still P1's.
    EXPECT_EQ(m.stationPoint.z, 4.0);
    // The mark is 1 for a station with coordinates and 0, below, for the backsight whose
    // coordinates were cleared.
    EXPECT_EQ(m.stationPoint.mark, 1);
    EXPECT_EQ(m.instrumentOffset.z, 0.0);
    EXPECT_EQ(m.backsightPoint.mark, 0);
    EXPECT_EQ(m.backsightAngle, 330.0);
    EXPECT_EQ(chain.sourceModels[0].backsightAngle, 0.0);  // the source side keeps its own
}

// Positions that coincide give "Error" and OK refuses the row until it has a valid azimuth;
// missing coordinates and height are refused by their own messages.
TEST_F(OccListDlgTest, OkRefusesMissingValuesAndAnAzimuthInError) {
    CSetOccListDlg dlg;
    dlg.m_pChain = &chain;
    std::vector<std::string> shown;
    responder().AnswerModal([&](QDialog& d) -> int {
        QTableWidget* t = TableOf(d, CSetOccListDlg::kIdList);
        // Copies the messages shown so far; it must be called again after each step, since the
        // expectations read the last entry of that copy.
        auto texts = [&] {
            shown.clear();
            for (const auto& p : responder().prompts())
                shown.push_back(p.text);
        };
        // The untouched row has a height but no station coordinates, so the coordinates are what
        // the first refusal names.
        platform::testing::PressOk(d);
        texts();
        EXPECT_EQ(shown.back(), "Model 'M' : Occupied point coordinates are incorrect.");
        ClickCell(t, 0, L::kColOccName);
        PickEntry(d, L::kIdCombo, 0);
        ClickCell(t, 0, L::kColHeight);
        // An emptied height stays missing and is refused, unlike "abc" in the test above, which
        // becomes 0.
        TypeText(d, L::kIdEdit, "");
        ClickCell(t, 0, L::kColName);
        platform::testing::PressOk(d);
        texts();
        EXPECT_EQ(shown.back(), "Model 'M' : Instrument height is incorrect.");
        ClickCell(t, 0, L::kColHeight);
        TypeText(d, L::kIdEdit, "1.6");
        ClickCell(t, 0, L::kColBsName);
        // Station and backsight are now both P1, so there is no direction between them. The
        // message comes at once, without OK.
        PickEntry(d, L::kIdCombo, 0);  // the occupied point again
        texts();
        EXPECT_EQ(shown.back(), "Invalid value is set up.");
        EXPECT_EQ(Cell(t, 0, L::kColAzimuth), "Error");
        ClickCell(t, 0, L::kColAzimuth);
        TypeText(d, L::kIdEdit, "45");
        ClickCell(t, 0, L::kColName);
        EXPECT_EQ(Cell(t, 0, L::kColAzimuth), "45.0000");
        platform::testing::PressOk(d);
        texts();
        // The typed 45 replaces the text "Error" in the cell, yet OK still refuses the row;
        // picking a backsight at another position is what gets it accepted.
        EXPECT_EQ(shown.back(), "Model 'M' : Azimuth angle is incorrect.");
        // A refusal must leave the dialog open, so that the row can be corrected and OK pressed
        // again.
        EXPECT_TRUE(d.isVisible());
        // New backsight coordinates mend the row.
        ClickCell(t, 0, L::kColBsName);
        PickEntry(d, L::kIdCombo, 2);
        EXPECT_EQ(Cell(t, 0, L::kColAzimuth), "90.0000");
        platform::testing::PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(chain.models[0].backsightPoint.name, "P3");
    EXPECT_EQ(chain.models[0].backsightAngle, 90.0);
    EXPECT_EQ(chain.models[0].instrumentOffset.z, 1.6);
}

// In the surveying order the X columns show north: a point's y.
TEST_F(OccListDlgTest, TheSurveyingOrderShowsYInTheXColumnsAndWritesItBack) {
    CSetOccListDlg dlg;
    dlg.m_pChain = &chain;
    // P2 is stored as (0, 10), so the X column shows 10 and the Y column 0. The azimuth stays 0,
    // because only the display order changes.
    dlg.m_surveying = true;
    responder().AnswerModal([&](QDialog& d) -> int {
        QTableWidget* t = TableOf(d, CSetOccListDlg::kIdList);
        ClickCell(t, 0, L::kColOccName);
        PickEntry(d, L::kIdCombo, 0);
        ClickCell(t, 0, L::kColBsName);
        PickEntry(d, L::kIdCombo, 1);  // P2, 10 north
        EXPECT_EQ(Cell(t, 0, L::kColBsX), "10.0000");
        EXPECT_EQ(Cell(t, 0, L::kColBsY), "0.0000");
        EXPECT_EQ(Cell(t, 0, L::kColAzimuth), "0.0000");
        platform::testing::PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    // The record must hold x = 0 and y = 10 again: the swap made for display is undone when OK
    // writes the row.
    EXPECT_EQ(chain.models[0].backsightPoint.x, 0.0);
    EXPECT_EQ(chain.models[0].backsightPoint.y, 10.0);
}

// The tie-point run's sheet: Transformation first, Tie Points second; another model row
// replaces the point list.
TEST_F(RegistrationDlgTest, TheTiePointsPageListsEachModelAndTheSelectedModelsPoints) {
    std::vector<CXYZ> a, b;
    // Four points on a 10 by 10 square, with heights 0 to 3. The second model sees them shifted by
    // 3 in x, and T3 by 3.01, so the two sets do not fit exactly.
    for (int k = 0; k < 4; ++k) {
        CXYZ p(10.0 * (k % 2), 10.0 * (k / 2), k);
        p.name = "T" + std::to_string(k + 1);
        p.layer = "TiePoint";
        a.push_back(p);
        // The point went into the first list as a copy, so moving it here changes only the second
        // model's coordinates.
        p.Set(p.x + 3.0 + (k == 2 ? 0.01 : 0.0), p.y, p.z);
        b.push_back(p);
    }
    CModelChain chain;
    BuildTiePointChain({}, {"/m/A.swm", "/m/B.swm"}, {a, b}, chain);
    // The chain is solved before the sheet opens, so the pages have results to list.
    ASSERT_TRUE(SolveTiePointChain(chain));
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<platform::PropertySheet*>(&d);
        EXPECT_NE(sheet, nullptr);
        // The failed expectation above does not stop the lambda, so it leaves here before the null
        // sheet is used.
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_EQ(sheet->GetPageCount(), 2);
        // Pages count from 0, so this is Tie Points, the second one.
        sheet->SetActivePage(1);
        QTableWidget* models = TableOf(d, CReportRegistPage2::kIdModels);
        QTableWidget* points = TableOf(d, CReportRegistPage2::kIdPoints);
        EXPECT_EQ(models->rowCount(), 2);
        EXPECT_EQ(models->horizontalHeaderItem(5)->text().toStdString(), "GCP Count");
        EXPECT_EQ(Cell(models, 1, 1), "4");
        // The chain was built without control points, so the count is 0 and the column after it
        // stays blank.
        EXPECT_EQ(Cell(models, 1, 5), "0");
        EXPECT_EQ(Cell(models, 1, 6), "");
        EXPECT_EQ(points->rowCount(), 4);
        // Row 1 is the second model; its points must fill the lower list in the order they were
        // given, which puts T3 in row 2.
        Choose(d, CReportRegistPage2::kIdModels, 1);
        EXPECT_EQ(points->rowCount(), 4);
        EXPECT_EQ(Cell(points, 2, 0), "T3");
        EXPECT_NE(Cell(points, 2, 1), "");
        EXPECT_TRUE(models->item(1, 0)->isSelected());
        platform::testing::PressOk(d);
        return d.result();
    });
    EXPECT_TRUE(RunRegistrationResults(chain, false, nullptr, true));
}

}  // namespace

namespace {

// The arrow keys move the open editor between cells and stop at the list's edges.
TEST_F(OccListDlgTest, ArrowKeysMoveTheEditorAndStopAtTheEdges) {
    // A second row gives the Down key somewhere to go; with one model, both vertical edges would
    // be the same row.
    CMdlSpace second;
    second.name = "N";
    chain.AddModel(second);
    CSetOccListDlg dlg;
    dlg.m_pChain = &chain;
    responder().AnswerModal([&](QDialog& d) -> int {
        QTableWidget* t = TableOf(d, CSetOccListDlg::kIdList);
        ClickCell(t, 0, L::kColOccX);
        // The same edit control is moved from cell to cell, so this pointer stays good for all the
        // key presses sent to it.
        QWidget* edit = FindControl(d, L::kIdEdit);
        // The editor is already in the top row, so Up must leave it there.
        QTest::keyClick(edit, Qt::Key_Up);
        EXPECT_EQ(dlg.m_ctlList.m_pEdit->m_nRow, 0);
        QTest::keyClick(edit, Qt::Key_Down);
        EXPECT_EQ(dlg.m_ctlList.m_pEdit->m_nRow, 1);
        QTest::keyClick(edit, Qt::Key_Down);  // past the last row: stays
        EXPECT_EQ(dlg.m_ctlList.m_pEdit->m_nRow, 1);
        QTest::keyClick(edit, Qt::Key_Left);  // all selected: the caret counts as at the start
        EXPECT_TRUE(platform::testing::ControlVisible(d, L::kIdCombo));
        // The name column to the left is filled from a drop-down, so the move swaps the edit for
        // the combo, which keeps its own column number.
        EXPECT_EQ(dlg.m_ctlList.m_pCombo->m_nCol, L::kColOccName);
        // The key now goes to the combo, which has taken over from the edit. The model name column
        // lies further left and takes no editor, so the combo must stay open where it is.
        QTest::keyClick(FindControl(d, L::kIdCombo), Qt::Key_Left);  // not onto the names
        EXPECT_EQ(dlg.m_ctlList.m_pCombo->m_nCol, L::kColOccName);
        EXPECT_TRUE(platform::testing::ControlVisible(d, L::kIdCombo));
        platform::testing::PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

}  // namespace
