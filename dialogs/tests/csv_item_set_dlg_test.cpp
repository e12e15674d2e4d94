// The CSV import and export dialog: the preview that follows the header lines and the delimiter
// boxes, the refusals and short files, the export samples per item kind, and the 3D export's
// point or texture colour.
#include "dialogs/csv_item_set_dlg.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QTableWidget>
#include <QTest>

#include "dialogs/app_link.h"
#include "dialogs_fixture.h"
#include "platform/base/profile.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::ControlVisible;
using platform::testing::Tick;

class CsvItemSetDlgTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        profile_ = std::make_unique<platform::Profile>(
            platform::Profile::AtPath(temp_dir() + "profile.ini"));
    }
    std::string WriteFile(const std::string& name, const std::string& text) {
        const std::string path = temp_dir() + name;
        testsupport::WriteFileBytes(path, text);
        return path;
    }
    CSettingProfile settings() { return CSettingProfile{*profile_}; }

    // The preview as texts: the column titles, then each row.
    static std::vector<std::vector<std::string>> Preview(CListCtrlForCSVItemSet& list) {
        std::vector<std::vector<std::string>> out(1);
        for (int c = 0; c < list.GetColumnCount(); ++c)
            out[0].push_back(list.GetColumnText(c));
        for (int r = 0; r < list.GetItemCount(); ++r) {
            out.emplace_back();
            for (int c = 0; c < list.GetColumnCount(); ++c)
                out.back().push_back(list.GetItemText(r, c));
        }
        return out;
    }
    // Clicks a cell as the user does.
    static void ClickCell(CListCtrlForCSVItemSet& list, int row, int column) {
        QTableWidget* t = list.table();
        const QRect cell = t->visualRect(t->model()->index(row, column));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Picks a label in the open drop-down as the user does.
    static void PickKind(CListCtrlForCSVItemSet& list, const std::string& label) {
        QComboBox* box = list.m_pItemCombo->combo();
        const int index = box->findText(QString::fromStdString(label));
        ASSERT_GE(index, 0) << label;
        box->setCurrentIndex(index);
        emit box->activated(index);
    }

    std::unique_ptr<platform::Profile> profile_;
};

TEST_F(CsvItemSetDlgTest, ImportPreviewFollowsHeaderLinesAndStoresCommaOnly) {
    appLink.coordinateSystem = 0;
    const std::string path = WriteFile(
        "points.csv", "Survey 12\nname,x,y,z\np1,10.5,20.5,3.25\r\np2,11,21\n\np3,1,2,3\n");
    CCSVItemSetDlg dlg(settings());
    dlg.m_bCommaOnly = 1;
    dlg.m_nSettingKind = kCsv3DImport;
    dlg.m_listCtrl.m_nVocabulary = kCsv3DImport;
    dlg.SetSettingName(path);
    // A preset that asked for blanks too: comma-only files keep only the comma.
    profile_->WriteInt("CSV3DImport\\CSV_SETTING", "DELIMITTER_SPACE", 1);
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "CSV Custom Import");
        EXPECT_EQ(ControlText(d, CCSVItemSetDlg::kIdFileName), path);
        EXPECT_EQ(ControlText(d, CCSVItemSetDlg::kIdCountLabel), "Number of Header Lines:");
        EXPECT_EQ(ControlText(d, platform::kIdOk), "Import");
        EXPECT_EQ(ControlText(d, CCSVItemSetDlg::kIdCoordinateSystem),
                  "Mathematical ( XYZ : ENH )");
        EXPECT_FALSE(ControlEnabled(d, CCSVItemSetDlg::kIdSpace));
        EXPECT_FALSE(ControlEnabled(d, CCSVItemSetDlg::kIdTab));
        EXPECT_FALSE(ControlEnabled(d, CCSVItemSetDlg::kIdSavePattern));
        EXPECT_FALSE(ControlVisible(d, CCSVItemSetDlg::kIdExportComma));
        EXPECT_FALSE(ControlVisible(d, CCSVItemSetDlg::kIdTextureColor));
        // Without header lines the first line has one field: one column.
        EXPECT_EQ(Preview(dlg.m_listCtrl)[0], (std::vector<std::string>{"01"}));
        Choose(d, CCSVItemSetDlg::kIdItemCount, 2);
        const auto rows = Preview(dlg.m_listCtrl);
        // Titles, kinds, four lines, and the row the end of the file left empty.
        if (rows.size() != 7u) {
            ADD_FAILURE() << rows.size() << " rows";
            return QDialog::Rejected;
        }
        EXPECT_EQ(rows[0], (std::vector<std::string>{"01", "02", "03", "04"}));
        EXPECT_EQ(rows[1], (std::vector<std::string>{"Name", "X", "Y", "Z"}));
        EXPECT_EQ(rows[2], (std::vector<std::string>{"p1", "10.5", "20.5", "3.25"}));
        EXPECT_EQ(rows[3], (std::vector<std::string>{"p2", "11", "21", ""}));
        EXPECT_EQ(rows[4], (std::vector<std::string>{"", "", "", ""}));  // empty line
        EXPECT_EQ(rows[5], (std::vector<std::string>{"p3", "1", "2", "3"}));
        EXPECT_EQ(rows[6], (std::vector<std::string>{"", "", "", ""}));
        // A kind changed on import leaves the samples in file order.
        ClickCell(dlg.m_listCtrl, 0, 0);
        EXPECT_TRUE(dlg.m_listCtrl.IsEditing());
        QTest::keyClick(dlg.m_listCtrl.m_pItemCombo->combo(), Qt::Key_Left);  // the first column
        EXPECT_EQ(dlg.m_listCtrl.m_pItemCombo->m_nColumn, 0);
        EXPECT_TRUE(dlg.m_listCtrl.IsEditing());
        PickKind(dlg.m_listCtrl, "Layer Name");
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(0, 0), "Layer Name");
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(1, 0), "p1");
        Click(d, platform::kIdOk);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.m_nHeaderLines, 2);
    EXPECT_EQ(dlg.m_arItemKind, (std::vector<int>{4, 1, 2, 3}));
    // The preset now holds comma delimiting only.
    CCSVItemSettings stored;
    stored.m_nSettingKind = kCsv3DImport;
    stored.LoadSettings(settings());
    EXPECT_EQ(stored.m_bDelimComma, 1);
    EXPECT_EQ(stored.m_bDelimSpace, 0);
    EXPECT_EQ(stored.m_bDelimTab, 0);
    EXPECT_EQ(stored.m_nHeaderLines, 2);
    EXPECT_EQ(stored.m_arItemKind[0], 4);
}

TEST_F(CsvItemSetDlgTest, ImportRefusalsAndFilesTooShortForThePreview) {
    // The first data line is empty: no columns, and the layout has no X, Y and Z.
    const std::string gap = WriteFile("gap.txt", "header\n\n1 2 3\n");
    CCSVItemSetDlg dlg(settings());
    dlg.m_bCommaOnly = 0;
    dlg.m_nSettingKind = kCsv3DImport;
    dlg.SetSettingName(gap);
    profile_->WriteInt("CSV3DImport\\DISPLAY_SETTING", "HEADER_NUM_OF_LINES", 1);
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "Text Custom Import");
        EXPECT_TRUE(ControlEnabled(d, CCSVItemSetDlg::kIdSpace));
        EXPECT_EQ(dlg.m_nColumnNum, 0);
        Click(d, platform::kIdOk);
        EXPECT_TRUE(d.isVisible());  // refused: the dialog stays open
        // Three header lines on a three-line file leave the preview as it was.
        Tick(d, CCSVItemSetDlg::kIdSpace, true);
        EXPECT_EQ(dlg.m_nColumnNum, 0);
        Choose(d, CCSVItemSetDlg::kIdItemCount, 2);
        const auto before = Preview(dlg.m_listCtrl);
        EXPECT_EQ(before[0], (std::vector<std::string>{"01", "02", "03"}));
        Choose(d, CCSVItemSetDlg::kIdItemCount, 3);
        EXPECT_EQ(Preview(dlg.m_listCtrl), before);
        platform::testing::PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "It is necessary to set X,Y and Z coordinates.");
    // Cancelling stores nothing.
    EXPECT_EQ(profile_->GetInt("CSV3DImport\\CSV_SETTING", "DELIMITTER_SPACE", -1), -1);
}

TEST_F(CsvItemSetDlgTest, EachDelimiterBoxSetsItsOwnFlagAndSplitsThePreview) {
    const std::string file = WriteFile("mixed.txt", "header\na,b\tc d\n");
    CCSVItemSetDlg dlg(settings());
    dlg.m_bCommaOnly = 0;
    dlg.m_nSettingKind = kCsv3DImport;
    dlg.SetSettingName(file);
    profile_->WriteInt("CSV3DImport\\DISPLAY_SETTING", "HEADER_NUM_OF_LINES", 1);
    struct Case {
        int box;
        int CCSVItemSetDlg::*flag;
        const char* firstCell;
    };
    const Case cases[] = {{CCSVItemSetDlg::kIdSpace, &CCSVItemSetDlg::m_bDelimSpace, "a,b\tc"},
                          {CCSVItemSetDlg::kIdComma, &CCSVItemSetDlg::m_bDelimComma, "a"},
                          {CCSVItemSetDlg::kIdTab, &CCSVItemSetDlg::m_bDelimTab, "a,b"}};
    responder().AnswerModal([&](QDialog& d) -> int {
        for (const Case& c : cases)
            Tick(d, c.box, false);
        for (const Case& c : cases) {
            Tick(d, c.box, true);
            // Only the ticked box's flag is on, and the preview splits at its character.
            for (const Case& other : cases)
                EXPECT_EQ(dlg.*(other.flag), other.box == c.box ? 1 : 0) << c.box;
            const auto rows = Preview(dlg.m_listCtrl);
            EXPECT_TRUE(rows.size() > 2 && !rows[2].empty() && rows[2][0] == c.firstCell) << c.box;
            Tick(d, c.box, false);
            EXPECT_EQ(dlg.*(c.flag), 0) << c.box;
        }
        platform::testing::PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

TEST_F(CsvItemSetDlgTest, ExportSamplesFollowTheKindsAndTheItemCount) {
    const std::vector<std::vector<std::string>> records = {
        {"1.5", "2.5", "3.5", "80", "10", "20", "30"},
        {"4.5", "5.5", "6.5", "90", "40", "50", "60"},
    };
    CCSVItemSetDlg dlg(settings());
    dlg.m_bCommaOnly = 0;
    dlg.m_nSettingKind = kCsvPtCldExport;
    dlg.m_listCtrl.m_nVocabulary = kCsvPtCldExport;
    dlg.m_pSampleRecords = &records;
    dlg.SetSettingName(temp_dir() + "out.txt");
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "Text Custom Export");
        EXPECT_EQ(ControlText(d, CCSVItemSetDlg::kIdCountLabel), "Number of Items:");
        EXPECT_EQ(ControlText(d, platform::kIdOk), "Export");
        EXPECT_FALSE(ControlVisible(d, CCSVItemSetDlg::kIdComma));
        EXPECT_TRUE(ControlEnabled(d, CCSVItemSetDlg::kIdExportComma));
        EXPECT_TRUE(ControlVisible(d, CCSVItemSetDlg::kIdExportTab));
        auto rows = Preview(dlg.m_listCtrl);
        // Titles, kinds, the two records, and the row the end of the records left empty.
        if (rows.size() != 5u) {
            ADD_FAILURE() << rows.size() << " rows";
            return QDialog::Rejected;
        }
        EXPECT_EQ(rows[1], (std::vector<std::string>{"X", "Y", "Z", "Intensity", "R", "G", "B"}));
        EXPECT_EQ(rows[2], records[0]);
        // A sample row does not open the drop-down; the kind row does.
        ClickCell(dlg.m_listCtrl, 1, 2);
        EXPECT_FALSE(dlg.m_listCtrl.IsEditing());
        ClickCell(dlg.m_listCtrl, 0, 5);
        if (!dlg.m_listCtrl.IsEditing()) {
            ADD_FAILURE() << "no drop-down";
            return QDialog::Rejected;
        }
        EXPECT_EQ(dlg.m_listCtrl.m_pItemCombo->combo()->currentText().toStdString(), "G");
        QComboBox* box = dlg.m_listCtrl.m_pItemCombo->combo();
        QTest::keyClick(box, Qt::Key_Right);
        EXPECT_EQ(dlg.m_listCtrl.m_pItemCombo->m_nColumn, 6);
        QTest::keyClick(box, Qt::Key_Right);  // already on the last column
        EXPECT_EQ(dlg.m_listCtrl.m_pItemCombo->m_nColumn, 6);
        EXPECT_TRUE(dlg.m_listCtrl.IsEditing());
        // The new kind's samples show at once.
        PickKind(dlg.m_listCtrl, "Intensity");
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(0, 6), "Intensity");
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(1, 6), "80");
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(2, 6), "90");
        // Twelve items: twelve columns, the new ones with the preset's kinds.
        Choose(d, CCSVItemSetDlg::kIdItemCount, 12);
        rows = Preview(dlg.m_listCtrl);
        if (rows[0].size() != 12u) {
            ADD_FAILURE() << rows[0].size() << " columns";
            return QDialog::Rejected;
        }
        EXPECT_EQ(rows[0].front(), "01");
        EXPECT_EQ(rows[0].back(), "12");
        EXPECT_EQ(rows[1][7], "None");
        EXPECT_EQ(rows[2][7], "");
        EXPECT_EQ(rows[1][8], "X");
        EXPECT_EQ(rows[2][8], "1.5");
        platform::testing::PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.m_nExportDelimiter, 1);  // blank, as a plain text file starts
    EXPECT_EQ(dlg.m_nColumnNum, 12);
    ASSERT_EQ(dlg.m_arItemKind.size(), 12u);
    EXPECT_EQ(dlg.m_arItemKind[6], 3);
}

TEST_F(CsvItemSetDlgTest, ThreeDExportShowsThePointOrTheTextureColour) {
    // R, G and B fields hold the point's colour and the texture's.
    const std::vector<std::vector<std::string>> records = {
        {"p1", "1", "2", "3", "tin", "layer", "10 110", "20 120", "30 130", ""},
    };
    CCSVItemSetDlg dlg(settings());
    dlg.m_bCommaOnly = 1;
    dlg.m_nSettingKind = kCsv3DExport;
    dlg.m_listCtrl.m_nVocabulary = kCsv3DExport;
    dlg.m_pSampleRecords = &records;
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(d.windowTitle().toStdString(), "CSV Custom Export");
        EXPECT_TRUE(ControlVisible(d, CCSVItemSetDlg::kIdTextureColor));
        EXPECT_FALSE(ControlEnabled(d, CCSVItemSetDlg::kIdExportSpace));
        Choose(d, CCSVItemSetDlg::kIdItemCount, 9);
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(1, 6), "10");
        Tick(d, CCSVItemSetDlg::kIdTextureColor, true);
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(1, 6), "110");
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(1, 8), "130");
        EXPECT_EQ(dlg.m_listCtrl.GetItemText(1, 0), "p1");
        platform::testing::PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.m_nExportDelimiter, 0);
    EXPECT_EQ(dlg.m_bTextureColor, 1);
    EXPECT_TRUE(dlg.UseTextureColor());
}

}  // namespace
