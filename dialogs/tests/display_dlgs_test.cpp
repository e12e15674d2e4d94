// The display, layer, fonts-and-colours and snap dialogs driven through their controls: what each
// stores, what cancel keeps, refused layer names, and every text shown whole in its control.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QPushButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include "dialogs/display_dlgs.h"
#include "dialogs/layer_dlgs.h"
#include "dialogs/settings_dlgs.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/layout_check.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::PressCancel;
using platform::testing::PressOk;
using platform::testing::Tick;
using platform::testing::TypeText;

// Adds table access to the dialog fixture. Tests look tables up by control id and click cells
// through real mouse events, so the dialog's own handlers run as they do for a user.
class DisplayDlgTest : public DialogsTest {
protected:
    // The cast gives null when the id belongs to another kind of control. Callers use the result
    // unchecked, so the id must name a table.
    static QTableWidget* Table(QWidget& d, int id) {
        return qobject_cast<QTableWidget*>(FindControl(d, id));
    }
    // A real press and release on a cell, as the user clicks it.
    static void ClickCell(QTableWidget* t, int row, int col,
                          Qt::KeyboardModifiers mods = Qt::NoModifier) {
        // visualRect is in viewport coordinates, and item views take their mouse events on the
        // viewport, so the click is sent there and not to the table itself. The cell has to be
        // scrolled into view.
        const QRect r = t->visualRect(t->model()->index(row, col));
        QTest::mouseClick(t->viewport(), Qt::LeftButton, mods, r.center());
    }
};

// Sets only the name and the display flag; the other fields keep the defaults of CLayer.
CLayer Layer(const std::string& name, int on) {
    CLayer l;
    l.name = name;
    l.on = on;
    return l;
}

TEST_F(DisplayDlgTest, DisplayColumnSwitchesEverySelectedLayerAndKeepsTheSelection) {
    CSetDisp3DViewDlg dlg;
    dlg.m_nViewKind = CSetDisp3DViewDlg::kOpenGL;
    dlg.m_arLayer = {Layer("0", 1), Layer("Walls", 0), Layer("Roof", 1), Layer("Trees", 1)};
    dlg.m_bPoint = 1;
    dlg.m_bPointName = 1;
    // The answer is queued before DoModal and runs while the dialog is open. Checks inside it are
    // EXPECT: an ASSERT leaves with a plain return, which does not compile in a lambda returning
    // int. The locals captured by reference outlive the call because DoModal returns first.
    responder().AnswerModal([&](QDialog& d) -> int {
        QTableWidget* t = Table(d, CSetDisp3DViewDlg::kIdLayerList);
        EXPECT_EQ(t->item(1, 1)->text().toStdString(), "OFF");
        // The blank at the end belongs to the title, so the comparison has to include it.
        EXPECT_EQ(t->horizontalHeaderItem(0)->text().toStdString(), "Layer Name ");
        // Three rows selected; a click on the name column only selects.
        for (int r : {0, 1, 2})
            t->selectionModel()->select(t->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // The clicked row is part of the selection, so each selected row flips its own state: ON,
        // OFF, ON becomes OFF, ON, OFF. The rows are not set to one common value.
        ClickCell(t, 1, 1);
        EXPECT_EQ(t->item(0, 1)->text().toStdString(), "OFF");
        EXPECT_EQ(t->item(1, 1)->text().toStdString(), "ON");
        EXPECT_EQ(t->item(2, 1)->text().toStdString(), "OFF");
        EXPECT_EQ(t->item(3, 1)->text().toStdString(), "ON");  // not selected
        // A plain click in a table normally reduces the selection to the clicked row. Here all
        // three rows must stay selected, so that a second click would switch the same layers
        // again.
        EXPECT_EQ(t->selectionModel()->selectedRows().size(), 3);
        // The display column of an unselected row does nothing but select.
        ClickCell(t, 3, 1);
        // Selection is judged as it was before the click. Row 3 becomes selected through this
        // click, and that must not switch it as well.
        EXPECT_EQ(t->item(3, 1)->text().toStdString(), "ON");
        // Unticking "Point" disables "Point Name" and keeps its value.
        Tick(d, CSetDisp3DViewDlg::kIdPoint, false);
        EXPECT_FALSE(ControlEnabled(d, CSetDisp3DViewDlg::kIdPointName));
        EXPECT_TRUE(ControlEnabled(d, CSetDisp3DViewDlg::kIdTexture));
        PressOk(d);
        return QDialog::Accepted;
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    // OK brings the shown states back into the caller's array, so 1, 0, 1, 1 has become 0, 1, 0,
    // 1.
    EXPECT_EQ(dlg.m_arLayer[0].on, 0);
    EXPECT_EQ(dlg.m_arLayer[1].on, 1);
    EXPECT_EQ(dlg.m_arLayer[2].on, 0);
    EXPECT_EQ(dlg.m_arLayer[3].on, 1);
    EXPECT_EQ(dlg.m_bPoint, 0);
    EXPECT_EQ(dlg.m_bPointName, 1);
}

TEST_F(DisplayDlgTest, ViewKindsEnableTheirItems) {
    using D = CSetDisp3DViewDlg;
    // Each kind is checked against this whole list: a control named in its disabled list must be
    // off and the others must be on. A control missing here is not checked for any kind.
    const int all[] = {D::kIdPointName, D::kIdPoint,   D::kIdPolyline,  D::kIdTin,
                       D::kIdTexture,   D::kIdOrtho,   D::kIdElevation, D::kIdAxes,
                       D::kIdGrid,      D::kIdCameras, D::kIdPanorama,  D::kIdLayerList};
    const struct {
        int kind;
        std::vector<int> disabled;
    } cases[] = {
        {D::kGdi3D, {D::kIdTexture}},
        {D::kStereo,
         {D::kIdTexture, D::kIdOrtho, D::kIdElevation, D::kIdAxes, D::kIdGrid, D::kIdCameras,
          D::kIdPanorama}},
        {D::kOpenGL, {}},
    };
    for (const auto& c : cases) {
        D dlg;
        dlg.m_nViewKind = c.kind;
        // Point Name is also disabled while Point is unticked. With Point on, the view kind is the
        // only thing left that decides.
        dlg.m_bPoint = 1;
        responder().AnswerModal([&](QDialog& d) -> int {
            for (int id : all) {
                const bool off =
                    std::find(c.disabled.begin(), c.disabled.end(), id) != c.disabled.end();
                EXPECT_EQ(ControlEnabled(d, id), !off) << "kind " << c.kind << " control " << id;
            }
            return QDialog::Rejected;
        });
        dlg.DoModal();
    }
}

TEST_F(DisplayDlgTest, ImageViewPointNameFollowsItsTwoItems) {
    CSetDispImageviewDlg dlg;
    responder().AnswerModal([&](QDialog& d) -> int {
        using D = CSetDispImageviewDlg;
        // Neither image coordinates nor fiducials are ticked at the start, so there is nothing a
        // point name could belong to. Either of the two is enough to enable it.
        EXPECT_FALSE(ControlEnabled(d, D::kIdPointName));
        Tick(d, D::kIdImageCoordinates, true);
        EXPECT_TRUE(ControlEnabled(d, D::kIdPointName));
        Tick(d, D::kIdPointName, true);
        // Point Name is ticked by now and gets disabled. Its tick must survive that, which is why
        // the member is 1 after OK.
        Tick(d, D::kIdImageCoordinates, false);
        EXPECT_FALSE(ControlEnabled(d, D::kIdPointName));
        Tick(d, D::kIdFiducial, true);
        EXPECT_TRUE(ControlEnabled(d, D::kIdPointName));
        PressOk(d);
        return QDialog::Accepted;
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.m_bFiducial, 1);
    EXPECT_EQ(dlg.m_bImageCoordinates, 0);
    EXPECT_EQ(dlg.m_bPointName, 1);
}

TEST_F(DisplayDlgTest, PreviewLimitsComeFromTheTable) {
    // The table has eleven steps, 0 to 10, from 1000 to 100000000. A limit that matches no step
    // exactly is not rounded to the nearest one but goes to step 5.
    EXPECT_EQ(CSetDispLargeDataDlg::IndexOf(30000), 5);  // not in the table: the middle
    EXPECT_EQ(CSetDispLargeDataDlg::IndexOf(1000), 0);
    EXPECT_EQ(CSetDispLargeDataDlg::IndexOf(100000000), 10);
    CSetDispLargeDataDlg dlg;
    // 30000 falls to step 5, so the getter returns 200000 and not the value passed in. 1000000 is
    // a step of its own and comes back unchanged.
    dlg.SetPointLimit(30000);
    dlg.SetTriangleLimit(1000000);
    EXPECT_EQ(dlg.GetPointLimit(), 200000);
    responder().AnswerModal([&](QDialog& d) -> int {
        using D = CSetDispLargeDataDlg;
        EXPECT_EQ(ControlText(d, D::kIdPointText), "200000");
        EXPECT_EQ(ControlText(d, D::kIdTriangleText), "1000000");
        auto* s = qobject_cast<QSlider*>(FindControl(d, D::kIdPointSlider));
        EXPECT_EQ(s->minimum(), 0);
        EXPECT_EQ(s->maximum(), 10);
        // Moves the slider through its own action, as the End key would, so the text beside it has
        // to follow before OK is pressed.
        s->triggerAction(QAbstractSlider::SliderToMaximum);
        EXPECT_EQ(ControlText(d, D::kIdPointText), "100000000");
        PressOk(d);
        return QDialog::Accepted;
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.GetPointLimit(), 100000000);
    // Only the point slider was moved, so the triangle limit must come back as it was set.
    EXPECT_EQ(dlg.GetTriangleLimit(), 1000000);
}

TEST_F(DisplayDlgTest, ReverseSwitchIsStoredAtOnceThoughTheDialogOnlyCloses) {
    struct Settings : CSet3DDispDlg::Target {
        int value = 0, saves = 0, updates = 0;
        int DisplayOddEven() const override { return value; }
        void SetDisplayOddEven(int on) override {
            value = on;
            ++saves;
        }
        void UpdateAllViews() override { ++updates; }
    } settings, doc;
    CSet3DDispDlg dlg(settings);
    dlg.SetDocument(&doc);
    responder().AnswerModal([&](QDialog& d) -> int {
        // There is no Cancel button, because the change is already stored when the box is ticked
        // and there is nothing left to take back.
        EXPECT_EQ(dynamic_cast<platform::Dialog&>(d).GetDlgItem(platform::kIdCancel), nullptr);
        Tick(d, CSet3DDispDlg::kIdReverse, true);
        // Checked before OK is pressed, which proves that the tick itself stores the value and
        // redraws the views, once each.
        EXPECT_EQ(settings.value, 1);
        EXPECT_EQ(settings.saves, 1);
        EXPECT_EQ(doc.updates, 1);
        PressOk(d);  // "Close"
        return QDialog::Accepted;
    });
    dlg.DoModal();
    EXPECT_EQ(settings.value, 1);
}

TEST_F(DisplayDlgTest, FontSizeInPoints) {
    // A point is 1/72 inch, so the size is the height without its sign times 72 divided by the
    // resolution, rounded to the nearest: 11 at 96 gives 8.25 and so 8, 13 gives 9.75 and so 10. A
    // resolution of 0 yields 0 instead of a division by zero.
    const struct {
        int height, ppi, points;
    } cases[] = {{-11, 96, 8}, {11, 96, 8}, {-16, 96, 12}, {-13, 96, 10}, {-11, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(FontPointSize(c.height, c.ppi), c.points) << c.height << " at " << c.ppi;
}

TEST_F(DisplayDlgTest, FontsAndColorsSheetChangesAFontAndAColour) {
    AppSettings s;
    // Every entry gets a colour of its own, with font colours in the blue part and screen colours
    // in the red part. A mixed-up row or list then shows in the comparisons below.
    for (int i = 0; i < 9; ++i)
        s.fontColors[i] = platform::Rgb(0, 0, i);
    for (int i = 0; i < 10; ++i)
        s.colors[i] = platform::Rgb(i, 0, 0);
    s.fonts[4].lfOutPrecision = 7;  // not offered by the font dialog: kept

    platform::Font chosen;
    chosen.face = "DejaVu Sans";
    chosen.height = -16;
    chosen.weight = 700;
    // The font and colour dialogs open from inside the sheet, so their answers have to be queued
    // before it runs.
    responder().AnswerFontDialog(platform::FontDialogResult{chosen, platform::Rgb(1, 2, 3)});
    responder().AnswerColorDialog(platform::Rgb(9, 8, 7));
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetSystemSheet*>(&d);
        // A failed EXPECT does not stop the lambda, so the null case is left by hand before the
        // sheet is used.
        EXPECT_NE(sheet, nullptr);
        if (!sheet)
            return QDialog::Rejected;
        EXPECT_EQ(d.windowTitle().toStdString(), "Fonts and Colors");
        EXPECT_FALSE(sheet->apply_button()->isVisible());
        EXPECT_EQ(sheet->tabs()->count(), 2);
        QWidget& fonts = sheet->m_fontPage;
        QTableWidget* t = Table(fonts, CSetFontPage::kIdList);
        EXPECT_EQ(t->rowCount(), 9);
        EXPECT_EQ(t->item(0, 0)->text().toStdString(), "Grid Text ( 2D Map )");
        EXPECT_EQ(t->item(8, 0)->text().toStdString(), "Print Scale");
        EXPECT_EQ(t->item(4, 1)->text().toStdString(), "System");
        EXPECT_EQ(t->item(4, 2)->text().toStdString(), "8");  // -11 at 96 dpi
        // Without a selected row the page says what to do.
        Click(fonts, CSetFontPage::kIdChange);
        EXPECT_EQ(Messages().back(), "Please select item to change and retry this command.");
        // A double click on a row opens the font dialog for that row.
        const QPoint row4 = t->visualRect(t->model()->index(4, 0)).center();
        // A real double click starts with a full click, which selects the row before the second
        // press arrives. The dialog therefore gets the events in the order a user produces.
        QTest::mousePress(t->viewport(), Qt::LeftButton, Qt::NoModifier, row4);
        QTest::mouseRelease(t->viewport(), Qt::LeftButton, Qt::NoModifier, row4);
        QTest::mouseDClick(t->viewport(), Qt::LeftButton, Qt::NoModifier, row4);
        EXPECT_EQ(t->item(4, 1)->text().toStdString(), "DejaVu Sans");
        // The chosen height of -16 at 96 dpi is 12 points, and the list shows it at once, before
        // the sheet is closed.
        EXPECT_EQ(t->item(4, 2)->text().toStdString(), "12");
        // The second page is brought to the front before its table and button are used.
        sheet->SetActivePage(1);
        QWidget& colors = sheet->m_colorPage;
        QTableWidget* c = Table(colors, CSetColorPage::kIdList);
        EXPECT_EQ(c->rowCount(), 10);
        EXPECT_EQ(c->item(7, 0)->text().toStdString(), "Background ( Model Screen )");
        c->selectRow(7);
        Click(colors, CSetColorPage::kIdChange);
        sheet->ok_button()->click();
        return QDialog::Accepted;
    });
    // The settings change only when the sheet is closed with OK, so the remaining checks make
    // sense only if this returned true.
    ASSERT_TRUE(RunFontsAndColors(s));
    // Exactly one font dialog was opened: the double click did it, and the click without a
    // selection did not.
    ASSERT_EQ(responder().font_dialogs().size(), 1u);
    // The dialog starts from the font and colour of the row being changed, here row 4 with its own
    // shade of blue.
    EXPECT_EQ(responder().font_dialogs()[0].font.face, "System");
    EXPECT_EQ(responder().font_dialogs()[0].color, platform::Rgb(0, 0, 4));
    EXPECT_EQ(s.fonts[4].lfFaceName, "DejaVu Sans");
    EXPECT_EQ(s.fonts[4].lfHeight, -16);
    EXPECT_EQ(s.fonts[4].lfWeight, 700);
    // Only what the font dialog offers is taken over. The output precision set above has to
    // survive, so the stored font is changed field by field and not replaced as a whole.
    EXPECT_EQ(s.fonts[4].lfOutPrecision, 7);
    EXPECT_EQ(s.fontColors[4], platform::Rgb(1, 2, 3));
    // The neighbours of the changed rows are checked too, so that an index off by one does not go
    // unnoticed.
    EXPECT_EQ(s.fonts[3].lfFaceName, "System");
    ASSERT_EQ(responder().color_dialogs().size(), 1u);
    EXPECT_EQ(responder().color_dialogs()[0], platform::Rgb(7, 0, 0));
    EXPECT_EQ(s.colors[7], platform::Rgb(9, 8, 7));
    EXPECT_EQ(s.colors[6], platform::Rgb(6, 0, 0));
}

TEST_F(DisplayDlgTest, LongFaceNameIsCutBeforeACharacter) {
    AppSettings s;
    platform::Font chosen;
    // Thirty letters, then é in bytes 31 and 32, then B. Cutting after 31 bytes would keep half of
    // é and leave invalid UTF-8, so the whole character is dropped and 30 letters remain. B is a
    // literal of its own because the compiler would otherwise read it as another digit of the hex
    // escape.
    chosen.face.assign(30, 'A');
    chosen.face.append(
        "\xC3\xA9"
        "B");  // the 31st byte starts an é
    responder().AnswerFontDialog(platform::FontDialogResult{chosen, 0});
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetSystemSheet*>(&d);
        QTableWidget* t = Table(sheet->m_fontPage, CSetFontPage::kIdList);
        t->selectRow(0);
        Click(sheet->m_fontPage, CSetFontPage::kIdChange);
        sheet->ok_button()->click();
        return QDialog::Accepted;
    });
    ASSERT_TRUE(RunFontsAndColors(s));
    EXPECT_EQ(s.fonts[0].lfFaceName, std::string(30, 'A'));
}

TEST_F(DisplayDlgTest, CancelledSheetLeavesTheSettings) {
    AppSettings s;
    s.colors[2] = platform::Rgb(1, 1, 1);
    // A different colour is really chosen, so there is a pending change for the cancelled sheet to
    // throw away.
    responder().AnswerColorDialog(platform::Rgb(200, 0, 0));
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetSystemSheet*>(&d);
        sheet->SetActivePage(1);
        Table(sheet->m_colorPage, CSetColorPage::kIdList)->selectRow(2);
        Click(sheet->m_colorPage, CSetColorPage::kIdChange);
        // Leaving with Rejected drops what the pages hold. The sheet must not write to the
        // caller's settings before OK.
        return QDialog::Rejected;
    });
    EXPECT_FALSE(RunFontsAndColors(s));
    EXPECT_EQ(s.colors[2], platform::Rgb(1, 1, 1));
}

TEST_F(DisplayDlgTest, LayerNamesForFiles) {
    // Blanks at the ends are removed and blanks inside become underscores. The same holds for the
    // ideographic space, three bytes in UTF-8, so it has to be treated as one character. A name of
    // blanks only ends up empty.
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"  Walls ", "Walls"},
                 {"North wall", "North_wall"},
                 {"\xE3\x80\x80"
                  "A\xE3\x80\x80"
                  "B\xE3\x80\x80",
                  "A_B"},
                 {"   ", ""}};
    for (const auto& c : cases)
        EXPECT_EQ(NormalizeLayerName(c.in), c.out) << c.in;
    std::vector<CLayer> layers = {Layer("1", 1), Layer("2", 1), Layer("4", 1)};
    // The lowest free number is taken, not the count plus one: with 1, 2 and 4 present, the count
    // plus one would be 4, which is already in use.
    EXPECT_EQ(CSetDataLayerDlg::MakeNewLayerName(layers), "3");
    EXPECT_EQ(CSetDataLayerDlg::MakeNewLayerName({}), "1");
}

TEST_F(DisplayDlgTest, NewLayerRefusesReservedAndExistingNamesAndReopens) {
    std::vector<CLayer> layers = {Layer("0", 1), Layer("Walls", 1)};
    CSetDataLayerDlg dlg;
    // The dialog gets a pointer to the caller's list and adds new layers there directly, so the
    // vector must outlive the dialog.
    dlg.SetLayers(&layers, "Walls");
    // Builds an answer that types one name and presses OK. The lambda keeps only the pointer,
    // which is enough because the names passed in are string literals.
    auto typeName = [](const char* name) {
        return [name](QDialog& info) -> int {
            TypeText(info, CLayerInfoDialog::kIdName, name);
            PressOk(info);
            return info.result();
        };
    };
    // The outer answer is already in use when the inner ones are queued, so those go, in order, to
    // the layer information dialogs opened by the New Layer button.
    responder().AnswerModal([&](QDialog& d) -> int {
        platform::ComboBox combo(FindControl(d, CSetDataLayerDlg::kIdLayer));
        EXPECT_EQ(combo.GetCount(), 2);
        EXPECT_EQ(combo.GetCurSel(), 1);
        // The first free number is proposed, with colour 17.
        responder().AnswerModal([&](QDialog& info) -> int {
            EXPECT_EQ(ControlText(info, CLayerInfoDialog::kIdName), "1");
            EXPECT_EQ(platform::ComboBox(FindControl(info, CLayerInfoDialog::kIdColor)).GetCurSel(),
                      17);
            // A reserved name. The information dialog itself closes with OK; it is the calling
            // dialog that refuses the name, shows the message and opens it again.
            TypeText(info, CLayerInfoDialog::kIdName, "MinorContour");
            PressOk(info);
            return info.result();
        });
        responder().AnswerModal([&](QDialog& info) -> int {
            // Opened again with what was entered.
            EXPECT_EQ(ControlText(info, CLayerInfoDialog::kIdName), "MinorContour");
            // This layer is already in the list, so the second round is refused as well, with a
            // different message.
            TypeText(info, CLayerInfoDialog::kIdName, "Walls");
            PressOk(info);
            return info.result();
        });
        responder().AnswerModal(typeName(" Roof edge "));
        // This single click runs all three rounds and returns once the third name is accepted. The
        // three answers must therefore be queued before it.
        Click(d, CSetDataLayerDlg::kIdNewLayer);
        // The accepted layer is added at the end of the list and selected: two entries become
        // three, and the selection moves from index 1 to 2.
        EXPECT_EQ(combo.GetCount(), 3);
        EXPECT_EQ(combo.GetCurSel(), 2);
        PressCancel(d);
        return QDialog::Rejected;
    });
    dlg.DoModal();
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0],
              "The following layers are reserved for system. Please change layer.\n\n"
              "'MinorContour' 'MajorContour' 'CrossSection' 'CalculatedCoordinates' "
              "'CameraPosition' 'TiePoint' ");
    EXPECT_EQ(messages[1], "There is same layer. Please rename layer.");
    // The new layer stays although the dialog was cancelled.
    ASSERT_EQ(layers.size(), 3u);
    // The typed " Roof edge " was normalized: trimmed at the ends, with an underscore for the
    // blank inside.
    EXPECT_EQ(layers[2].name, "Roof_edge");
    EXPECT_EQ(layers[2].colour, 17);
    EXPECT_EQ(layers[2].lineType, "CONTINUOUS");
    // No queued answer is left over, so the information dialog did open three times.
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(DisplayDlgTest, LayerInformationRefusesAnEmptyNameAndBadCharacters) {
    CLayerInfoDialog dlg;
    CLayer l = Layer("Walls", 0);
    l.width = 3;
    dlg.SetLayer(l);
    // The first flag belongs to the name. With 0, both the name field and its check box are
    // disabled.
    dlg.SetEnables(0, 1, 1, 1, 1);  // name not editable here
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_FALSE(ControlEnabled(d, CLayerInfoDialog::kIdName));
        EXPECT_FALSE(ControlEnabled(d, CLayerInfoDialog::kIdCheckName));
        EXPECT_EQ(ControlText(d, CLayerInfoDialog::kIdWidth), "3");
        // Each check box says whether its property is to be applied. Clearing it disables the
        // field and makes its flag 0 in GetApplyFlags.
        Tick(d, CLayerInfoDialog::kIdCheckColor, false);
        EXPECT_FALSE(ControlEnabled(d, CLayerInfoDialog::kIdColor));
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    int name, colour, style, width, display;
    // The name flag is 0 because the name was locked and the colour flag is 0 because its box was
    // cleared; the untouched style keeps its 1.
    dlg.GetApplyFlags(name, colour, style, width, display);
    EXPECT_EQ(name, 0);
    EXPECT_EQ(colour, 0);
    EXPECT_EQ(style, 1);
    CLayer back;
    dlg.GetLayer(back);
    // The display state and the width were not edited, so they have to come back as SetLayer gave
    // them.
    EXPECT_EQ(back.on, 0);
    EXPECT_EQ(back.width, 3);

    CLayerInfoDialog named;
    named.SetLayer(Layer("", 1));
    responder().AnswerModal([&](QDialog& d) -> int {
        // Blanks only count as an empty name, in line with what NormalizeLayerName makes of them.
        TypeText(d, CLayerInfoDialog::kIdName, "   ");
        PressOk(d);
        // A refused OK leaves the dialog open, so the next name can be typed into the same window.
        EXPECT_TRUE(d.isVisible());
        TypeText(d, CLayerInfoDialog::kIdName, "a/b");
        PressOk(d);
        EXPECT_TRUE(d.isVisible());
        // Both names were refused, so the dialog is still open and has to be closed by Cancel.
        PressCancel(d);
        return QDialog::Rejected;
    });
    named.DoModal();
    const auto messages = Messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], "Invalid layer name.");
    // rfind with start 0 can only match at the very beginning, so this tests the prefix. The list
    // of characters that follows is left unchecked.
    EXPECT_EQ(messages[1].rfind("Cannot use any of the following characters:", 0), 0u);
}

}  // namespace

namespace {

// Saved beside the test, to be looked at: dialog_images/<name>.png.
void SaveImage(QWidget& w, const std::string& name) {
    QDir().mkpath("dialog_images");
    // Pending layout and paint events are handled first, so the picture shows the window in its
    // final state. The folder is relative to the working directory of the test run.
    QApplication::processEvents();
    w.grab().save(QString::fromStdString("dialog_images/" + name + ".png"));
}

TEST_F(DisplayDlgTest, FontsAndColorsSheetAndSnapWindowShowEveryTextWhole) {
    AppSettings s;
    // Ten shades that can be told apart in the saved picture. At i = 9 the parts are 225 and 30,
    // so they stay within 0 to 255.
    for (int i = 0; i < 10; ++i)
        s.colors[i] = platform::Rgb(25 * i, 255 - 25 * i, 128);
    responder().AnswerModal([&](QDialog& d) -> int {
        auto* sheet = dynamic_cast<CSetSystemSheet*>(&d);
        if (!sheet)
            return QDialog::Rejected;
        // Gives the sheet the size its own layout asks for, so a clipped text points to the
        // template and not to a window made too small.
        d.resize(d.sizeHint());
        for (int page = 0; page < 2; ++page) {
            sheet->SetActivePage(page);
            QWidget& p = *sheet->GetPage(page);
            // Each clipped text is reported as a failure of its own, and the loop goes on, so one
            // run lists all that were found.
            for (const auto& clip : platform::testing::FindClippedTexts(p))
                ADD_FAILURE() << "page " << page << ": " << platform::testing::Describe(clip);
            QTableWidget* t = Table(p, page == 0 ? CSetFontPage::kIdList : CSetColorPage::kIdList);
            const QFontMetrics fm(t->horizontalHeader()->font());
            for (int c = 0; c < t->columnCount(); ++c) {
                const QString title = t->horizontalHeaderItem(c)->text();
                // Blanks that pad a title are not counted, as losing them at the edge hides no
                // text.
                EXPECT_GE(t->columnWidth(c), fm.horizontalAdvance(title.trimmed()))
                    << "page " << page << " column " << c;
            }
            // The item names fit the first column.
            for (int r = 0; r < t->rowCount(); ++r)
                EXPECT_GE(t->columnWidth(0),
                          QFontMetrics(t->font()).horizontalAdvance(t->item(r, 0)->text()))
                    << "page " << page << " row " << r;
            SaveImage(d, page == 0 ? "fonts_and_colors_fonts" : "fonts_and_colors_colors");
        }
        return QDialog::Rejected;
    });
    RunFontsAndColors(s);

    CSetSnapDlg snap;
    snap.m_dRadius = 0.5;
    // The snap window is shown without a modal loop, so no answer is queued and the checks run
    // straight after it appears.
    snap.ShowWithMode(CSetSnapDlg::kPoint);
    ASSERT_TRUE(snap.IsCreated());
    for (const auto& clip : platform::testing::FindClippedTexts(snap))
        ADD_FAILURE() << "snap window: " << platform::testing::Describe(clip);
    SaveImage(snap, "snap_window");
    // No button closes the window here, so the test destroys it itself before the dialog object
    // goes out of scope.
    snap.DestroyWindow();
}

}  // namespace

TEST_F(DisplayDlgTest, PointSizesOutOfTheListsOpenAsTheirDefaultsAndComeBackAsChosen) {
    // Each row holds the stored sizes in the order size, preview, selected, and the texts shown
    // for them. Sizes 1 to 10 are in the lists. Anything else opens as the default: 2 for the
    // first two, 5 for the selected size. So 0, 11, 3 shows 2, 2, 3.
    const struct {
        int stored[3];
        const char* shown[3];
    } cases[] = {
        {{0, 11, 3}, {"2", "2", "3"}},
        {{1, 10, -4}, {"1", "10", "5"}},
        {{7, 0, 11}, {"7", "2", "5"}},
    };
    for (const auto& c : cases) {
        CPtSizeDlg dlg;
        dlg.m_nSize = c.stored[0];
        dlg.m_nPreviewSize = c.stored[1];
        dlg.m_nSelectedSize = c.stored[2];
        // Filled while the dialog is open and compared after it has closed, when the controls can
        // no longer be read.
        std::string shown[3];
        int entries = 0;
        responder().AnswerModal([&](QDialog& d) {
            int k = 0;
            for (int id :
                 {CPtSizeDlg::kIdSize, CPtSizeDlg::kIdPreviewSize, CPtSizeDlg::kIdSelectedSize})
                shown[k++] = ControlText(d, id);
            entries = qobject_cast<QComboBox*>(FindControl(d, CPtSizeDlg::kIdSize))->count();
            PressCancel(d);
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(shown[k], c.shown[k]) << c.stored[k];
        EXPECT_EQ(entries, 10);
    }
    // Each size becomes its list's index + 1.
    CPtSizeDlg dlg;
    responder().AnswerModal([&](QDialog& d) {
        // Three different positions, including the first and the last, so that swapped members or
        // a missing + 1 would show: 0, 9, 3 must become 1, 10, 4.
        Choose(d, CPtSizeDlg::kIdSize, 0);
        Choose(d, CPtSizeDlg::kIdPreviewSize, 9);
        Choose(d, CPtSizeDlg::kIdSelectedSize, 3);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.m_nSize, 1);
    EXPECT_EQ(dlg.m_nPreviewSize, 10);
    EXPECT_EQ(dlg.m_nSelectedSize, 4);
}

TEST_F(DisplayDlgTest, PointMarkSizeStaysWithinOneToThirty) {
    // Both limits are tried from either side: 1 and 30 are taken, 0 and 31 refused, as are a
    // negative number and a text. The size in a refused row is only a filler and is not compared.
    const struct {
        const char* typed;
        bool closes;
        int size;
    } cases[] = {{"31", false, 0}, {"0", false, 0},  {"-1", false, 0},
                 {"1", true, 1},   {"30", true, 30}, {"abc", false, 0}};
    for (const auto& c : cases) {
        CPointMarkSetDialog2 dlg;
        dlg.m_nSize = 20;
        // Messages gathers all boxes shown since the test began, so each case compares with the
        // count it started from.
        const size_t before = Messages().size();
        bool closed = false, circleShown = false;
        responder().AnswerModal([&](QDialog& d) {
            // The stored size has to be in the field when the dialog opens, before anything is
            // ticked or typed.
            circleShown = ControlText(d, CPointMarkSetDialog2::kIdSize) == "20";
            Tick(d, CPointMarkSetDialog2::kIdCircle, true);
            TypeText(d, CPointMarkSetDialog2::kIdSize, c.typed);
            PressOk(d);
            // A refused OK leaves the dialog visible, which is how the test tells the two outcomes
            // apart.
            closed = !d.isVisible();
            // After a refusal the dialog is still open and needs Cancel to end; its result then
            // differs from OK, as the check after DoModal expects.
            if (!closed)
                PressCancel(d);
            return d.result();
        });
        const int result = dlg.DoModal();
        EXPECT_TRUE(circleShown);
        EXPECT_EQ(closed, c.closes) << c.typed;
        EXPECT_EQ(result == platform::kIdOk, c.closes) << c.typed;
        // The caller reads the members only after OK.
        if (c.closes) {
            EXPECT_EQ(dlg.m_nSize, c.size) << c.typed;
            EXPECT_EQ(dlg.m_bCircle, 1) << c.typed;
        }
        // Each refusal says why.
        EXPECT_EQ(Messages().size() - before, c.closes ? 0u : 1u) << c.typed;
    }
}
