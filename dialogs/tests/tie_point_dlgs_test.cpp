// The tie-point lists over a small orientation and a small registration: the cells, the
// columns hidden by "show only sharing", sorting by the Index column and the double click
// that opens an image at the point of the row, whatever the order of the rows.
#include "dialogs/tie_point_dlgs.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTableWidget>
#include <QTest>

#include "dialogs_fixture.h"
#include "orientation/elements/model_adjust.h"
#include "orientation/state/orientation.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::testing::Click;
using platform::testing::FindControl;

// Two small data sets feed the lists: an orientation of three images with two control points, and
// a registration of two models with one. BuildPointTable has to run once images or models and
// control points are in place, before the dialog is created, because the rows come from that
// table. The dialogs are modeless: SetSource, Create, actions, then DestroyWindow, with the
// sources outliving them. Tests that use the mouse call show() first, since they click at the
// rectangles of laid-out cells. Cells are read back through platform::ListCtrl, and opened images
// through a recording host.
CXYZ NamedPoint(const std::string& name) {
    CXYZ p;
    p.name = name;
    return p;
}

CImage Photo(const std::string& name, std::initializer_list<const char*> points) {
    CImage image;
    image.name = name;
    for (const char* p : points)
        image.photoPoints.push_back(NamedPoint(p));
    return image;
}

// Keeps each request as "image:point" in call order, so one comparison checks which images were
// opened, how often and in what sequence.
class RecordingTiePointHost : public CTiePointHost {
public:
    void OpenImageAtPoint(const CImage& image, const std::string& pointName) override {
        opened.push_back(image.name + ":" + pointName);
    }
    std::vector<std::string> opened;
};

class TiePointDlgTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        // Point 12 lies in IMG_1, 13 in all three images and 14 in IMG_2. With the control points
        // this makes four rows: 12 is both an image point and a control point but gets one row,
        // and GCP9 has no image.
        orientation_.images = {Photo("IMG_1", {"12", "13"}), Photo("IMG_2", {"13", "14"}),
                               Photo("IMG_3", {"13"})};
        orientation_.controlPoints = {NamedPoint("12"), NamedPoint("GCP9")};
        ASSERT_TRUE(orientation_.BuildPointTable());
    }
    // Null when the control is not a table widget.
    static QTableWidget* Table(QWidget& d, int id) {
        return qobject_cast<QTableWidget*>(FindControl(d, id));
    }
    // Reads the trailing empty column too, so expected rows end with "": eight cells for three
    // images, seven for two models.
    static std::vector<std::string> Row(platform::ListCtrl& list, int row) {
        std::vector<std::string> cells;
        for (int c = 0; c < list.GetColumnCount(); ++c)
            cells.push_back(list.GetItemText(row, c));
        return cells;
    }
    // The rows chosen as the user does: a click on the first, Ctrl+click on the others.
    static void ClickRows(QTableWidget* table, const std::vector<int>& rows) {
        // The plain first click drops any earlier selection, so each call starts afresh. Column 1
        // is clicked because it stays visible; a hidden image column has no width to hit.
        for (size_t k = 0; k < rows.size(); ++k) {
            const QRect r = table->visualRect(table->model()->index(rows[k], 1));
            QTest::mouseClick(table->viewport(), Qt::LeftButton,
                              k == 0 ? Qt::NoModifier : Qt::ControlModifier, r.center());
        }
    }
    // Four fixed columns come first and one empty column last, so with eight columns the images
    // are 4, 5 and 6. A width of 0 means hidden.
    static std::vector<int> ImageColumnWidths(platform::ListCtrl& list) {
        std::vector<int> widths;
        for (int c = 4; c < list.GetColumnCount() - 1; ++c)
            widths.push_back(list.GetColumnWidth(c));
        return widths;
    }

    COrientation orientation_;
    RecordingTiePointHost host_;
};

using Cells = std::vector<std::string>;

TEST_F(TiePointDlgTest, CellsOfEveryPointAgainstEveryImage) {
    CTiePtListDlg dlg;
    dlg.SetSource(&host_, &orientation_);
    ASSERT_TRUE(dlg.Create(nullptr));
    platform::ListCtrl list(FindControl(dlg, CTiePtListDlg::kIdList));
    ASSERT_EQ(list.GetColumnCount(), 8);
    std::vector<std::string> headers;
    for (int c = 0; c < list.GetColumnCount(); ++c)
        headers.push_back(list.GetColumnText(c));
    EXPECT_EQ(headers, (Cells{"Index", "Pt.Name", "Ctrl.Pt", "Tie.Pt Count", "IMG_1", "IMG_2",
                              "IMG_3", ""}));
    ASSERT_EQ(list.GetItemCount(), 4);
    EXPECT_EQ(Row(list, 0), (Cells{"0", "12", "*", "1", "*", "", "", ""}));
    EXPECT_EQ(Row(list, 1), (Cells{"1", "13", "", "3", "*", "*", "*", ""}));
    EXPECT_EQ(Row(list, 2), (Cells{"2", "14", "", "1", "", "*", "", ""}));
    // A control point measured in no image.
    EXPECT_EQ(Row(list, 3), (Cells{"3", "GCP9", "*", "0", "", "", "", ""}));
    // Every column fits its header at least.
    for (int c = 0; c < 7; ++c)
        EXPECT_GE(list.GetColumnWidth(c), list.GetStringWidth(headers[size_t(c)])) << c;
    // Showing all columns is the state the dialog opens in.
    EXPECT_EQ(dlg.IsDlgButtonChecked(CTiePtListDlg::kIdShowAll), 1);
    dlg.DestroyWindow();
}

TEST_F(TiePointDlgTest, ShowOnlySharingHidesTheImagesNoSelectedPointLiesIn) {
    CTiePtListDlg dlg;
    dlg.SetSource(&host_, &orientation_);
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.show();
    QTableWidget* table = Table(dlg, CTiePtListDlg::kIdList);
    platform::ListCtrl list(table);
    Click(dlg, CTiePtListDlg::kIdShowSharing);
    EXPECT_EQ(dlg.m_nShow, 1);
    // No row selected: every image column is hidden, the fixed ones stay.
    EXPECT_EQ(ImageColumnWidths(list), (std::vector<int>{0, 0, 0}));
    EXPECT_GT(list.GetColumnWidth(1), 0);
    // Selecting rows recomputes the columns as the selection changes.
    const struct {
        // A column is shown when at least one selected point lies in its image. Row 2 is point 14,
        // only in IMG_2; rows 0 and 2 together add IMG_1 through point 12; row 3 is GCP9, in no
        // image; row 1 is point 13, in all three.
        std::vector<int> rows;
        std::vector<bool> shown;
    } cases[] = {{{2}, {false, true, false}},
                 {{0, 2}, {true, true, false}},
                 {{3}, {false, false, false}},
                 {{1}, {true, true, true}}};
    for (const auto& c : cases) {
        ClickRows(table, c.rows);
        const std::vector<int> widths = ImageColumnWidths(list);
        for (size_t k = 0; k < widths.size(); ++k)
            EXPECT_EQ(widths[k] > 0, c.shown[k]) << "image " << k << " rows " << c.rows.size();
    }
    // Show all brings every column back.
    ClickRows(table, {3});
    // The row of GCP9, just selected, would hide every image column under "sharing", so the widths
    // below prove that the selection no longer counts.
    Click(dlg, CTiePtListDlg::kIdShowAll);
    for (int w : ImageColumnWidths(list))
        EXPECT_GT(w, 0);
    dlg.DestroyWindow();
}

TEST_F(TiePointDlgTest, DoubleClickOpensTheImageOfTheRowsPointAfterSorting) {
    CTiePtListDlg dlg;
    dlg.SetSource(&host_, &orientation_);
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.show();
    QTableWidget* table = Table(dlg, CTiePtListDlg::kIdList);
    ASSERT_TRUE(table);
    platform::ListCtrl list(table);
    // The Index header clicked twice: numbers descending.
    QHeaderView* header = table->horizontalHeader();
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(0) + 5, header->height() / 2));
    // From here on row r shows Index 3 - r, so the position of a row and the number of its point
    // differ.
    ASSERT_EQ(list.GetItemText(0, 0), "3");
    ASSERT_EQ(list.GetItemText(1, 0), "2");
    auto doubleClick = [&](int row, int column) {
        const QRect r = table->visualRect(table->model()->index(row, column));
        QTest::mouseDClick(table->viewport(), Qt::LeftButton, {}, r.center());
    };
    // Row 1 now holds Index 2, point 14, and column 5 is the second image. Taking the row itself
    // as the point number would give point 13 and record "IMG_2:13".
    doubleClick(1, 5);  // point 14 in IMG_2
    doubleClick(1, 4);  // point 14 is not in IMG_1: nothing
    doubleClick(1, 1);  // not an image column
    doubleClick(3, 4);  // point 12 in IMG_1
    // Four double clicks leave two entries; the cell without a star and the name column must not
    // reach the host.
    EXPECT_EQ(host_.opened, (Cells{"IMG_2:14", "IMG_1:12"}));
    dlg.DestroyWindow();
}

TEST_F(TiePointDlgTest, ModelListShowsTheRegistrationsPointsAgainstItsModels) {
    CModelChain chain;
    CMdlSpace north, south;
    north.name = "North";
    south.name = "South";
    // One weight for each of the two points a model gets.
    std::vector<CXYZ> weights(2);
    north.SetPoints({NamedPoint("T1"), NamedPoint("T2")}, weights);
    south.SetPoints({NamedPoint("T2"), NamedPoint("T3")}, weights);
    chain.AddModel(north);
    chain.AddModel(south);
    chain.SetControlPoints({NamedPoint("T3")}, {CXYZ()});
    // Called after both models and the control point are in, so T3 can be marked as a control
    // point and T2 counted in both models.
    chain.BuildPointTable();

    CTiePtListDlg2 dlg;
    dlg.SetSource(nullptr, &chain);
    ASSERT_TRUE(dlg.Create(nullptr));
    dlg.show();
    QTableWidget* table = Table(dlg, CTiePtListDlg2::kIdList);
    platform::ListCtrl list(table);
    // Four measured points make three rows, because T2 is common to both models.
    ASSERT_EQ(list.GetItemCount(), 3);
    EXPECT_EQ(list.GetColumnText(4), "North");
    EXPECT_EQ(Row(list, 1), (Cells{"1", "T2", "", "2", "*", "*", ""}));
    EXPECT_EQ(Row(list, 2), (Cells{"2", "T3", "*", "1", "", "*", ""}));
    // T2 does lie in North, so this cell would qualify for opening; only the null host keeps it
    // from doing so.
    dlg.SendMessage(CPointListCtrl::kMsgDoubleClick, 1, 4);  // no document: nothing
    Click(dlg, CTiePtListDlg::kIdShowSharing);
    // Row 2 is T3, found in South alone: column 4 has to close and column 5 stay open.
    ClickRows(table, {2});
    EXPECT_EQ(list.GetColumnWidth(4), 0);
    EXPECT_GT(list.GetColumnWidth(5), 0);
    dlg.DestroyWindow();
}

}  // namespace
