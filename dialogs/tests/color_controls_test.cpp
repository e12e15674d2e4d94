// The layer colour table and the colour controls drawn into a bitmap: the combo's swatches and
// selection frame, the list's swatches only with a colour column, and the coloured label.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>

#include <QAbstractItemView>

#include "dialogs/color_controls.h"
#include "dialogs/contour_dlgs.h"
#include "dialogs/layer_colors.h"
#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::DC;
using platform::Rgb;

// Spot checks rather than the whole table. Entry 0 has to be white for the combo test that
// follows, which paints item 0 and expects white pixels.
TEST(LayerColors, TableEntries) {
    EXPECT_EQ(kLayerColors[0], Rgb(255, 255, 255));
    EXPECT_EQ(kLayerColors[7], Rgb(0, 0, 0));
    EXPECT_EQ(kLayerColors[17], Rgb(166, 202, 240));
    EXPECT_EQ(kLayerColors[19], Rgb(160, 160, 164));
}

TEST_F(DialogsTest, ColorComboSwatchSelectionFrameAndItsRemoval) {
    QComboBox box;
    CColorCombo combo;
    combo.Attach(&box);
    combo.AddColors(0, 19);
    ASSERT_EQ(combo.GetCount(), 20);
    // AddColors takes both ends, so 0 to 19 gives 20 items. The item data is the colour value
    // itself, and it is what DrawItem receives below.
    EXPECT_EQ(platform::ColorRef(combo.GetItemData(5)), Rgb(0, 0, 255));
    EXPECT_EQ(combo.MeasureItem(0), 18);
    // The background is neither the frame's black nor the swatch's white, so a pixel that was not
    // painted can be told from one that was.
    platform::Bitmap bmp(20, 18, Rgb(10, 10, 10));
    DC dc;
    dc.SelectObject(&bmp);
    platform::DrawItemInfo info;
    info.dc = &dc;
    info.item = 0;
    info.rect = platform::Rect{0, 0, 20, 18};
    info.item_data = combo.GetItemData(0);  // white
    info.state = platform::ODS_SELECTED;
    combo.DrawItem(info);
    // dx = 2, dy = 1: a 16 x 16 swatch framed in black.
    EXPECT_EQ(dc.GetPixel(1, 1), Rgb(10, 10, 10));
    // The swatch covers x 2..17 and y 1..16. (2, 1) and (17, 16) are opposite corners of its
    // frame, while (1, 1) and (18, 16) lie one pixel outside.
    EXPECT_EQ(dc.GetPixel(2, 1), Rgb(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(17, 16), Rgb(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(18, 16), Rgb(10, 10, 10));
    EXPECT_EQ(dc.GetPixel(9, 9), Rgb(255, 255, 255));
    // Drawing again into the same bitmap without the selected state has to paint over the old
    // frame: the corner at (2, 1) goes from black to the swatch's white.
    info.action = platform::ODA_SELECT;
    info.state = 0;
    combo.DrawItem(info);
    EXPECT_EQ(dc.GetPixel(2, 1), Rgb(255, 255, 255));
}

// The open list of the contour dialog's colour boxes: each row is its colour's swatch.
TEST_F(DialogsTest, ContourColourBoxesShowTheirColoursInTheOpenList) {
    CSetContourDlg dlg;
    // The answer is set up before DoModal, which does not return until the dialog has closed.
    responder().AnswerModal([](QDialog& d) {
        for (int id : {CSetContourDlg::kIdMinorColor, CSetContourDlg::kIdMajorColor}) {
            auto* box = qobject_cast<QComboBox*>(platform::testing::FindControl(d, id));
            // ASSERT_NE cannot be used here because the lambda returns a value, so a missing box
            // is reported and then skipped.
            EXPECT_NE(box, nullptr) << id;
            if (!box)
                continue;
            EXPECT_EQ(box->count(), 20) << id;
            box->showPopup();
            QAbstractItemView* list = box->view();
            // The viewport is grabbed, not the whole list, because visualRect gives its rectangles
            // in viewport coordinates.
            const QImage rows = list->viewport()->grab().toImage();
            for (int row : {2, 5, 7}) {
                const QRect r = list->visualRect(box->model()->index(row, 0));
                EXPECT_TRUE(r.isValid()) << id << " row " << row;
                const QColor c = rows.pixelColor(r.center());
                EXPECT_EQ(platform::Rgb(c.red(), c.green(), c.blue()), kLayerColors[row])
                    << id << " row " << row;
            }
            box->hidePopup();
        }
        return int(QDialog::Rejected);
    });
    dlg.DoModal();
}

TEST_F(DialogsTest, ColorListDrawsSwatchesOnlyWithAColourColumn) {
    QWidget parent;
    CColorListCtrl list;
    list.Create(&parent, 100);
    list.widget()->resize(200, 100);
    list.InsertColumn(0, "Name", platform::LVCFMT_LEFT, 80);
    list.InsertColumn(1, "Colour", platform::LVCFMT_LEFT, 80);
    // The colour travels as the row's item data. Column 1 gets no text, so red in that cell can
    // only come from the swatch.
    list.InsertItem(0, "Point", platform::ItemData(Rgb(255, 0, 0)));
    parent.resize(220, 120);
    parent.show();
    QImage plain = list.widget()->grab().toImage();
    list.SetColorColumn(1);
    QImage swatched = list.widget()->grab().toImage();
    platform::Rect cell;
    ASSERT_TRUE(list.GetSubItemRect(0, 1, cell));
    const QPoint mid((cell.left + cell.right) / 2, (cell.top + cell.bottom) / 2);
    EXPECT_EQ(QColor(swatched.pixel(mid)), QColor(255, 0, 0));
    EXPECT_NE(QColor(plain.pixel(mid)), QColor(255, 0, 0));
    // Column -1 turns the swatches off again, and the whole picture must match the one taken
    // before a colour column was set.
    list.SetColorColumn(-1);
    EXPECT_EQ(list.widget()->grab().toImage(), plain);
}

TEST_F(DialogsTest, ColouredLabelPaintsItsColoursAndNewText) {
    QWidget parent;
    auto* label = new QLabel("A", &parent);
    label->setGeometry(0, 0, 80, 20);
    CStaticEx ex;
    ex.Attach(label);
    ex.SetColors(Rgb(0, 0, 0), Rgb(200, 200, 255));
    QImage img = label->grab().toImage();
    // A pixel near the top right corner, clear of the single letter at the left, shows the second
    // colour given to SetColors: the background.
    EXPECT_EQ(QColor(img.pixel(78, 2)), QColor(200, 200, 255));
    ex.SetWindowText("WWWWWWWW");
    QImage wide = label->grab().toImage();
    // Only a difference is checked, since the exact pixels of the letters depend on the font.
    EXPECT_NE(img, wide);
}

}  // namespace
