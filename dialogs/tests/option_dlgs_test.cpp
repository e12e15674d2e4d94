// The small option dialogs driven through their controls: the answers of the delete-layer and
// radio dialogs, range refusals, the DXF export's offers, the two-TIN choice, the coordinate file
// list across coordinate systems and the triangle selection.
#include "dialogs/option_dlgs.h"

#include <gtest/gtest.h>

#include <QListWidget>

#include <numbers>

#include "dialogs/app_link.h"
#include "dialogs/sel_tri_dlg.h"
#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::testing::Choose;
using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::PressOk;
using platform::testing::Tick;
using platform::testing::TypeText;

class OptionDlgTest : public DialogsTest {
protected:
    // The prompts shown so far, as texts.
};

// Three of the four buttons close the dialog with kIdOk, Delete All and No included, so a caller
// has to read m_nAnswer to tell them apart. Only Cancel gives a different modal result.
TEST_F(OptionDlgTest, DeleteLayerButtonsGiveTheirAnswers) {
    const struct {
        int button;
        int answer;
        int result;
    } cases[] = {
        {platform::kIdOk, CSelectDelLayerDlg::kYes, platform::kIdOk},
        {CSelectDelLayerDlg::kIdDeleteAll, CSelectDelLayerDlg::kDeleteAll, platform::kIdOk},
        {CSelectDelLayerDlg::kIdNo, CSelectDelLayerDlg::kNo, platform::kIdOk},
        {platform::kIdCancel, CSelectDelLayerDlg::kNo, platform::kIdCancel},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        CSelectDelLayerDlg dlg;
        dlg.m_strMessage = "All Drawings of layer 'Walls' will be deleted.";
        // The -1 is a marker put in beforehand, so that the Cancel row can show the member was
        // left untouched.
        dlg.m_nAnswer = -1;
        // The handler is queued before DoModal, which runs it on the open dialog. It captures dlg
        // and c by reference, and both outlive that call.
        responder().AnswerModal([&](QDialog& d) -> int {
            EXPECT_EQ(ControlText(d, CSelectDelLayerDlg::kIdMessage), dlg.m_strMessage);
            Click(d, c.button);
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        // For the Cancel row the kNo in the table is not compared. The expected value is -1,
        // because a cancelled dialog must not write its answer back.
        EXPECT_EQ(dlg.m_nAnswer, c.result == platform::kIdOk ? c.answer : -1);
    }
}

TEST_F(OptionDlgTest, RadioDialogsReturnTheChosenButton) {
    CSelectPrintAreaDlg print;
    CSelectSaveSecDlg section;
    CDevidePolylineDlg divide;
    CSplineOnOffDlg spline;
    // The rows share the base class pointer, so one loop drives four dialogs. The initial column
    // is what each constructor leaves in m_nChoice, and -1 for the print area means no button is
    // preselected.
    const struct {
        CRadioChoiceDlg* dlg;
        int initial;
        int button;
        int chosen;
    } cases[] = {
        {&print, -1, CSelectPrintAreaDlg::kIdSelectedRange, 1},
        {&section, 0, CSelectSaveSecDlg::kIdPaper, 1},
        {&divide, 0, CDevidePolylineDlg::kIdSide, 1},
        {&spline, 0, CSplineOnOffDlg::kIdInterpolating, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button);
        EXPECT_EQ(c.dlg->m_nChoice, c.initial);
        responder().AnswerModal([&](QDialog& d) -> int {
            // A radio button only marks the choice. The dialog stays open until OK is pressed,
            // which is when m_nChoice is expected to change, for example from 0 to 2 for the
            // interpolating spline.
            Click(d, c.button);
            PressOk(d);
            return d.result();
        });
        EXPECT_EQ(c.dlg->DoModal(), platform::kIdOk);
        EXPECT_EQ(c.dlg->m_nChoice, c.chosen);
    }
}

TEST_F(OptionDlgTest, DisplayScaleRefusesValuesOutOfRange) {
    CDispScaleDlg dlg;
    responder().AnswerModal([&](QDialog& d) -> int {
        // One value lies below the accepted range and one above it. Each refusal must leave the
        // dialog open for another try and show one message, which gives the two messages counted
        // at the end.
        for (const char* bad : {"0", "2000000"}) {
            TypeText(d, CDispScaleDlg::kIdScale, bad);
            PressOk(d);
            EXPECT_TRUE(d.isVisible()) << bad;
        }
        TypeText(d, CDispScaleDlg::kIdScale, "250");
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_DOUBLE_EQ(dlg.m_dScale, 250.0);
    const auto shown = Messages();
    // The size is asserted first, so that the loop cannot pass on an empty list. The loop then
    // compares only the start of each text, as rfind with position 0 matches nowhere else, and the
    // limits named in the message stay free.
    ASSERT_EQ(shown.size(), 2u);
    for (const std::string& m : shown)
        EXPECT_EQ(m.rfind("Please enter a number between", 0), 0u) << m;
}

TEST_F(OptionDlgTest, DxfExportEnablesOnlyWhatIsOffered) {
    CSelectSaveDxfDlg dlg;
    // A texture is available here while TINs are not offered, so the disabled Texture box below
    // can only be explained by the TIN side.
    dlg.m_bTinOffered = 0;
    dlg.m_bTextureAvailable = 1;
    dlg.m_bTin = 1;  // checked, but not offered
    dlg.m_nDisplayScope = 0;
    dlg.m_nSplineFormat = 0;
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_FALSE(ControlEnabled(d, CSelectSaveDxfDlg::kIdTin));
        EXPECT_FALSE(ControlEnabled(d, CSelectSaveDxfDlg::kIdTexture));
        // The spline formats follow the Polyline box.
        EXPECT_FALSE(ControlEnabled(d, CSelectSaveDxfDlg::kIdSplinePolyline));
        // Ticking Polyline must enable both format buttons. Choosing the spline one then moves
        // m_nSplineFormat from 0 to 1 once OK is pressed.
        Tick(d, CSelectSaveDxfDlg::kIdPolyline, true);
        EXPECT_TRUE(ControlEnabled(d, CSelectSaveDxfDlg::kIdPlainPolyline));
        EXPECT_TRUE(ControlEnabled(d, CSelectSaveDxfDlg::kIdSplinePolyline));
        Click(d, CSelectSaveDxfDlg::kIdSplinePolyline);
        // The TIN box is switched off and on again to provoke an update of Texture. Even a checked
        // TIN box must not enable it while TINs are not offered.
        Tick(d, CSelectSaveDxfDlg::kIdTin, false);
        Tick(d, CSelectSaveDxfDlg::kIdTin, true);
        EXPECT_FALSE(ControlEnabled(d, CSelectSaveDxfDlg::kIdTexture));
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(dlg.m_bPolyline, 1);
    EXPECT_EQ(dlg.m_nSplineFormat, 1);

    // With TINs offered and a texture, Texture follows the TIN box.
    CSelectSaveDxfDlg textured;
    // m_bTinOffered keeps its constructed value, which this part relies on to mean offered.
    // Texture starts disabled and becomes available with the tick on TIN.
    textured.m_bTextureAvailable = 1;
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_FALSE(ControlEnabled(d, CSelectSaveDxfDlg::kIdTexture));
        Tick(d, CSelectSaveDxfDlg::kIdTin, true);
        EXPECT_TRUE(ControlEnabled(d, CSelectSaveDxfDlg::kIdTexture));
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(textured.DoModal(), platform::kIdOk);
}

TEST_F(OptionDlgTest, TwoTinsMustBeChosenAndDiffer) {
    // The repeated name makes the lookup visible: "Ground" stands at 0 and 2, and the reference
    // list must show 2.
    const std::vector<std::string> tins = {"Ground", "Design", "Ground"};
    CSelect2TinDlg dlg;
    dlg.m_pTinNames = &tins;
    dlg.SetSelection("Ground", "Nothing", "0.5");
    responder().AnswerModal([&](QDialog& d) -> int {
        // The last TIN of a repeated name is chosen; an unknown name chooses none.
        platform::ComboBox reference(FindControl(d, CSelect2TinDlg::kIdReference));
        EXPECT_EQ(reference.GetCurSel(), 2);
        EXPECT_EQ(reference.GetCount(), 3);
        EXPECT_EQ(ControlText(d, CSelect2TinDlg::kIdInterval), "0.5");
        PressOk(d);  // the object list has no choice
        // Index 2 is also the reference's current choice, so both lists point to the same TIN and
        // OK is refused a second time. Index 1, "Design", then resolves it.
        Choose(d, CSelect2TinDlg::kIdObject, 2);
        PressOk(d);  // the same TIN twice
        EXPECT_TRUE(d.isVisible());
        Choose(d, CSelect2TinDlg::kIdObject, 1);
        TypeText(d, CSelect2TinDlg::kIdInterval, "2.0");
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    // Two identical messages are expected, one for the missing object TIN and one for the equal
    // pair. The final OK adds none.
    EXPECT_EQ(Messages(), (std::vector<std::string>(2, "Selection of TINs is incorrect")));
    std::string reference, object, interval;
    dlg.GetSelection(reference, object, interval);
    EXPECT_EQ(reference, "Ground");
    EXPECT_EQ(object, "Design");
    EXPECT_EQ(interval, "2.0");
    // Without TINs nothing is chosen.
    CSelect2TinDlg none;
    // The three strings still hold "Ground", "Design" and "2.0" from the first dialog, so an empty
    // result proves that GetSelection clears its outputs when there are no TINs.
    none.GetSelection(reference, object, interval);
    EXPECT_EQ(reference + object + interval, "");
}

TEST_F(OptionDlgTest, CoordinateFileListsPointsAndKeepsTheChoiceAcrossSystems) {
    appLink.unitName = "ft";
    CSelectApaDlg dlg;
    dlg.SetPoints({CXYZ("P1", 1.5, 2.5, 3.5), CXYZ("P2", 10, 20, 30), CXYZ("P3", -1, -2, -3)});
    // Load mode 0 makes this the save form, which shows in the OK button's text. The spaces around
    // the word are part of that text.
    dlg.m_nLoadMode = 0;
    // System 1 is the surveying order, with y before x. P1 (1.5, 2.5, 3.5) is therefore listed as
    // 2.5, 1.5, 3.5 until Mathematical is clicked, which stores 0.
    dlg.m_nCoordinateSystem = 1;
    dlg.m_strFileName = "/data/points.apa";
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(ControlText(d, platform::kIdOk), " Save ");
        EXPECT_EQ(ControlText(d, CSelectApaDlg::kIdUnitY), "[ft]");
        auto* list = qobject_cast<QListWidget*>(FindControl(d, CSelectApaDlg::kIdPoints));
        // The handler leaves with Rejected when the cast fails, since the lines below dereference
        // the list.
        if (!list) {
            ADD_FAILURE() << "no list";
            return QDialog::Rejected;
        }
        // Surveying order on save: name, y, x, z; every line chosen at first.
        EXPECT_EQ(list->item(0)->text().toStdString(),
                  "        P1            2.500000            1.500000            3.500000");
        EXPECT_EQ(list->selectedItems().size(), 3);
        // P2 is deselected before the system changes. The lines are then rewritten in the other
        // order, and the choice must survive: P2 still off, P3 still on.
        list->item(1)->setSelected(false);
        Click(d, CSelectApaDlg::kIdMathematical);
        EXPECT_EQ(list->item(0)->text().toStdString(),
                  "        P1            1.500000            2.500000            3.500000");
        EXPECT_FALSE(list->item(1)->isSelected());
        EXPECT_TRUE(list->item(2)->isSelected());
        // Nothing chosen: refused.
        Click(d, CSelectApaDlg::kIdSelectNone);
        PressOk(d);
        EXPECT_TRUE(d.isVisible());
        Click(d, CSelectApaDlg::kIdSelectAll);
        // Leaving out the first line rather than the last shows that the returned points follow
        // the selected rows, P2 and P3, and are not simply the first two.
        list->item(0)->setSelected(false);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(Messages(), (std::vector<std::string>{"No coordinate is selected."}));
    EXPECT_EQ(dlg.m_nCoordinateSystem, 0);
    // The vector starts with a stale entry, so the size of 2 proves that GetSelectedPoints
    // replaces the contents instead of appending to them.
    std::vector<CXYZ> chosen = {CXYZ("stale", 0, 0, 0)};
    dlg.GetSelectedPoints(chosen);
    ASSERT_EQ(chosen.size(), 2u);
    EXPECT_EQ(chosen[0].name, "P2");
    EXPECT_EQ(chosen[1].name, "P3");
    // Being chosen in the list is separate from the point's own selected field, which comes back
    // as 0.
    EXPECT_EQ(chosen[0].selected, 0);
}

TEST_F(OptionDlgTest, CoordinateFileLoadKeepsTheFileOrderWhateverTheSystem) {
    CSelectApaDlg dlg;
    dlg.SetPoints({CXYZ("A", 1, 2, 3)});
    // System 1 would swap x and y when saving. On loading, the line must still read 1, 2, 3, and
    // with m_bCoordinateChoice at 0 the surveying button is disabled too.
    dlg.m_nCoordinateSystem = 1;
    dlg.m_bCoordinateChoice = 0;
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(ControlText(d, platform::kIdOk), " Load ");
        EXPECT_FALSE(ControlEnabled(d, CSelectApaDlg::kIdSurveying));
        auto* list = qobject_cast<QListWidget*>(FindControl(d, CSelectApaDlg::kIdPoints));
        EXPECT_EQ(list->item(0)->text().toStdString(),
                  "         A            1.000000            2.000000            3.000000");
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
}

// Stands in for the document that receives a triangle selection. It copies the method and
// threshold at the moment of each call, because the window changes afterwards; equal indexes in
// the two vectors belong to the same call.
class RecordingTarget : public TriangleSelectionTarget {
public:
    void ApplyTriangleSelection(const CSelTriDlg& window) override {
        methods.push_back(window.m_nMethod);
        thresholds.push_back(window.Threshold());
    }
    std::vector<int> methods;
    std::vector<double> thresholds;
};

TEST_F(OptionDlgTest, TriangleSelectionKeepsItsMethodWhenAValueIsOutOfRange) {
    appLink.unitName = "mm";
    CSelTriDlg window;
    RecordingTarget target;
    // The window holds a plain pointer to the local target, which has to exist whenever OK is
    // clicked.
    window.m_pTargetDoc = &target;
    // This window is modeless, so it is created and shown instead of run by DoModal, and the test
    // drives its controls directly without a queued handler.
    ASSERT_TRUE(window.Create());
    window.show();
    EXPECT_EQ(ControlText(window, 1759), "[mm]");
    platform::ComboBox methods(FindControl(window, CSelTriDlg::kIdMethod));
    EXPECT_EQ(methods.GetCount(), 3);
    EXPECT_EQ(methods.GetLBText(2), "Long Triangles");
    // Only the first panel is in view, and the window is cut to it.
    const QRect first = FindControl(window, CSelTriDlg::kIdScreenAngle)->geometry();
    // Panels out of use are not judged by visibility but by position: their controls are parked at
    // a left edge of 10000 or more.
    EXPECT_GE(FindControl(window, CSelTriDlg::kIdLength)->geometry().left(), 10000);
    EXPECT_LE(first.right(), window.width());
    EXPECT_LT(window.width(), FindControl(window, 1944)->geometry().right());

    // 400 degrees is refused: the method stays and the message is the framework's.
    TypeText(window, CSelTriDlg::kIdScreenAngle, "400");
    // Changing the method validates the panel being left. With 400 in the angle field the combo
    // box must return from 2 to 0, and the panels must not move.
    Choose(window, CSelTriDlg::kIdMethod, 2);
    EXPECT_EQ(window.m_nMethod, 0);
    EXPECT_EQ(methods.GetCurSel(), 0);
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].rfind("Please enter a number between", 0), 0u);
    EXPECT_EQ(FindControl(window, CSelTriDlg::kIdScreenAngle)->geometry(), first);

    // A valid value: the long-triangle panel takes the first panel's place.
    TypeText(window, CSelTriDlg::kIdScreenAngle, "10");
    Choose(window, CSelTriDlg::kIdMethod, 2);
    EXPECT_EQ(window.m_nMethod, CSelTriDlg::kLong);
    // The length field must land exactly on the rectangle remembered from the angle field, while
    // the angle field is parked in turn.
    EXPECT_EQ(FindControl(window, CSelTriDlg::kIdLength)->geometry(), first);
    EXPECT_GE(FindControl(window, CSelTriDlg::kIdScreenAngle)->geometry().left(), 10000);
    TypeText(window, CSelTriDlg::kIdLength, "12.5");
    Click(window, platform::kIdOk);
    // Going back to the first method does not retype the angle, so the second selection also shows
    // that the earlier 10 was kept.
    Choose(window, CSelTriDlg::kIdMethod, 0);
    Click(window, platform::kIdOk);
    EXPECT_EQ(target.methods, (std::vector<int>{CSelTriDlg::kLong, CSelTriDlg::kAcuteOnScreen}));
    EXPECT_DOUBLE_EQ(target.thresholds[0], 12.5);
    // Angles are typed in degrees but handed over in radians, so 10 becomes about 0.1745. The
    // length of 12.5 is passed on unchanged.
    EXPECT_DOUBLE_EQ(target.thresholds[1], 10.0 * std::numbers::pi / 180.0);
    EXPECT_TRUE(window.isVisible());  // selecting leaves the window open
    Click(window, platform::kIdCancel);
    EXPECT_FALSE(window.isVisible());
}

}  // namespace
