// The settings dialogs driven through their controls: contour intervals and reference plane, the
// scale from two points, the snap radius slider, matching defaults and ranges, and the undo
// settings that ask before they change or clear the history.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSlider>

#include "dialogs/app_link.h"
#include "dialogs/contour_dlgs.h"
#include "dialogs/param_dlgs.h"
#include "dialogs/settings_dlgs.h"
#include "dialogs/snap_dlgs.h"
#include "dialogs_fixture.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using platform::testing::Choose;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::PressCancel;
using platform::testing::PressOk;
using platform::testing::Tick;
using platform::testing::TypeText;

// Runs the settings dialogs without a user. A test queues a lambda with the responder before it
// opens a modal dialog, and the lambda then types, clicks and reads the controls of the live
// dialog until it closes it. Results are checked in the controls, in the dialog's members, or in
// small fakes that record what the view and the undo document are told. Refused input leaves the
// dialog visible and adds a message, so the lambda must go on to a valid value or cancel.
class SettingsDlgTest : public DialogsTest {
protected:
};

TEST_F(SettingsDlgTest, ContourIntervalsFollowTheMinorIntervalAndRefuseZero) {
    // The unit comes from the shared appLink, not from a member of the dialog, and is shown in
    // brackets as "[ft]".
    appLink.unitName = "ft";
    CSetContourDlg dlg;
    dlg.m_strTinZMin = "12.250000";
    dlg.m_strTinZMax = "48.750000";
    dlg.m_dContourZMin = 12;
    dlg.m_dContourZMax = 49;
    dlg.m_dMinorInterval = 1;
    dlg.m_dMajorInterval = 5;
    dlg.m_dMinInterval = 0.75;  // kept while thinning is off
    dlg.m_nMinorColor = 3;
    dlg.m_nMajorColor = -1;
    dlg.m_strMinorLayer = "MinorContour";
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdTinZMax), "48.750000");
        EXPECT_EQ(ControlText(d, 1782), "[ft]");
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMajorInterval), "5");
        EXPECT_FALSE(ControlEnabled(d, CSetContourDlg::kIdMinInterval));
        EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMinInterval), "0.75");
        platform::ComboBox minor(FindControl(d, CSetContourDlg::kIdMinorColor));
        platform::ComboBox major(FindControl(d, CSetContourDlg::kIdMajorColor));
        EXPECT_EQ(minor.GetCount(), 20);
        EXPECT_EQ(minor.GetCurSel(), 3);
        EXPECT_EQ(major.GetCurSel(), -1);  // no colour chosen
        // Typing a minor interval sets the major one to five times and the smallest one to half of
        // it: 0.25 gives 1.25 and 0.125. This also replaces the 0.75 set above, even though its
        // field is disabled.
        const struct {
            const char* minor;
            const char* major;
            const char* minimum;
        } typed[] = {{"2", "10", "1"}, {"0.25", "1.25", "0.125"}};
        for (const auto& t : typed) {
            TypeText(d, CSetContourDlg::kIdMinorInterval, t.minor);
            EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMajorInterval), t.major) << t.minor;
            EXPECT_EQ(ControlText(d, CSetContourDlg::kIdMinInterval), t.minimum) << t.minor;
        }
        // The major interval can be overwritten afterwards.
        TypeText(d, CSetContourDlg::kIdMajorInterval, "1");
        Tick(d, CSetContourDlg::kIdThinning, true);
        EXPECT_TRUE(ControlEnabled(d, CSetContourDlg::kIdMinInterval));
        TypeText(d, CSetContourDlg::kIdMinorInterval, "0");
        PressOk(d);
        EXPECT_TRUE(d.isVisible());  // 0 is below the smallest interval
        // The minor interval has to be typed first, because it rewrites the other two. The 0.25
        // expected at the end for the smallest interval is half of this 0.5 and is never typed.
        TypeText(d, CSetContourDlg::kIdMinorInterval, "0.5");
        TypeText(d, CSetContourDlg::kIdMajorInterval, "2.5");
        Choose(d, CSetContourDlg::kIdMajorColor, 7);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    // One message in all: the refused 0 caused it, and the second OK passed without another.
    ASSERT_EQ(Messages().size(), 1u);
    // rfind with start position 0 can match only at the beginning, so this tests the prefix and
    // leaves the limits in the text open.
    EXPECT_EQ(Messages()[0].rfind("Please enter a number between", 0), 0u);
    EXPECT_DOUBLE_EQ(dlg.m_dMinorInterval, 0.5);
    EXPECT_DOUBLE_EQ(dlg.m_dMajorInterval, 2.5);
    EXPECT_DOUBLE_EQ(dlg.m_dMinInterval, 0.25);
    EXPECT_EQ(dlg.m_bThinning, 1);
    EXPECT_EQ(dlg.m_nMajorColor, 7);
    EXPECT_EQ(dlg.m_strMinorLayer, "MinorContour");
}

TEST_F(SettingsDlgTest, ContourReferencePlaneAndRotationAngles) {
    CSetContourDirectionDlg plane;
    plane.m_nReferencePlane = 1;
    responder().AnswerModal([&](QDialog& d) -> int {
        platform::testing::Click(d, CSetContourDirectionDlg::kIdXYPlane);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(plane.DoModal(), platform::kIdOk);
    EXPECT_EQ(plane.m_nReferencePlane, 0);

    CSetAngleDlg angles;
    angles.m_dKappa = 90;
    responder().AnswerModal([&](QDialog& d) -> int {
        EXPECT_EQ(ControlText(d, CSetAngleDlg::kIdKappa), "90");
        // 361 is refused while -360 is taken, so the limit itself belongs to the allowed range.
        // The untouched 90 must survive the refused attempt as well as the accepted one.
        TypeText(d, CSetAngleDlg::kIdOmega, "361");
        PressOk(d);
        EXPECT_TRUE(d.isVisible());
        TypeText(d, CSetAngleDlg::kIdOmega, "-360");
        TypeText(d, CSetAngleDlg::kIdPhi, "12.5");
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(angles.DoModal(), platform::kIdOk);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_DOUBLE_EQ(angles.m_dOmega, -360);
    EXPECT_DOUBLE_EQ(angles.m_dPhi, 12.5);
    EXPECT_DOUBLE_EQ(angles.m_dKappa, 90);
}

TEST_F(SettingsDlgTest, DistanceBetweenTwoPointsGivesTheScale) {
    CSetDistanceDlg dlg;
    // The coordinates are picked for their distances from the first point: 6 and 8 give exactly 10
    // to "B", and "C" lies 10.00004 away to exercise the rounding. The second "A" shares only its
    // name with the first.
    dlg.m_arPoint = {CXYZ("A", 0, 0, 0), CXYZ("B", 6, 8, 0), CXYZ("A", 1, 1, 1),
                     CXYZ("C", 0, 0, 10.00004)};
    dlg.m_arPoint[0].layer = "0";
    dlg.m_arPoint[1].layer = "0";
    dlg.m_arPoint[2].layer = "Walls";
    dlg.m_arPoint[3].layer = "0";
    // "B" is given other coordinates here than in the list and is still found, so a point is
    // identified by name and layer, not by position.
    CXYZ a("A", 0, 0, 0), b("B", 0, 0, 0), missing("Z", 0, 0, 0);
    a.layer = "0";
    b.layer = "0";
    dlg.SelectPoints(a, b);
    EXPECT_EQ(dlg.m_nPoint1, 0);  // "A" on layer "Walls" is another point
    EXPECT_EQ(dlg.m_nPoint2, 1);
    dlg.SelectPoints(missing, missing);
    EXPECT_EQ(dlg.m_nPoint1, 0);  // no match keeps the choice
    responder().AnswerModal([&](QDialog& d) -> int {
        platform::ComboBox first(FindControl(d, CSetDistanceDlg::kIdPoint1));
        EXPECT_EQ(first.GetLBText(2), "A ( Walls )");
        EXPECT_EQ(ControlText(d, CSetDistanceDlg::kIdDistance), "10");
        EXPECT_EQ(ControlText(d, CSetDistanceDlg::kIdScale), "1.000000");
        // Typing shows the scale at once; leaving the field takes it.
        TypeText(d, CSetDistanceDlg::kIdDistance, "12.5");
        // The scale is the typed distance over the computed one: 12.5 / 10 = 1.25.
        EXPECT_EQ(ControlText(d, CSetDistanceDlg::kIdScale), "1.250000");
        // Stands for leaving the field. The member is read while the dialog is still open, so the
        // scale must be taken at this moment and not only on OK.
        emit qobject_cast<QLineEdit*>(FindControl(d, CSetDistanceDlg::kIdDistance))
            ->editingFinished();
        EXPECT_DOUBLE_EQ(dlg.m_dScale, 1.25);
        // The same point twice: distance 0, the scale back to 1.
        Choose(d, CSetDistanceDlg::kIdPoint2, 0);
        // A distance of 0 cannot serve as a divisor, so choosing the same point twice drops the
        // 1.25 taken before and returns to the neutral scale.
        EXPECT_EQ(ControlText(d, CSetDistanceDlg::kIdDistance), "0");
        EXPECT_EQ(ControlText(d, CSetDistanceDlg::kIdScale), "1.000000");
        EXPECT_DOUBLE_EQ(dlg.m_dScale, 1.0);
        // Rounded to four decimals.
        Choose(d, CSetDistanceDlg::kIdPoint2, 3);
        EXPECT_DOUBLE_EQ(dlg.m_dDistance, 10.0);
        PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
}

}  // namespace

namespace {

TEST(SnapRadiusTest, SliderPositionIsTheLogarithmOfTheRadiusWithinItsRange) {
    // The position is the base 2 logarithm cut towards zero: 3 gives 1.58 and so 1, 0.3 gives
    // -1.74 and so -1. It is then held within -8 to 8, which turns 1000 (9.97) into 8. Zero and
    // negative radii have no logarithm and go to the lowest position.
    const struct {
        double radius;
        int position;
    } cases[] = {{1.0, 0},    {3.0, 1},  {8.0, 3},   {0.25, -2}, {0.3, -1},
                 {1000.0, 8}, {0.0, -8}, {-5.0, -8}, {1e-9, -8}};
    for (const auto& c : cases)
        EXPECT_EQ(SnapSliderPosition(c.radius), c.position) << c.radius;
    // The way back is two to the power of the position, so radii that are not powers of two do not
    // survive a round trip: 3 maps to position 1, which stands for 2.
    EXPECT_DOUBLE_EQ(SnapRadiusAt(3), 8.0);
    EXPECT_DOUBLE_EQ(SnapRadiusAt(-2), 0.25);
    EXPECT_DOUBLE_EQ(SnapRadiusAt(0), 1.0);
}

// Writes every callback into one list, so that a test can check the order across different kinds
// of notification and not just their number.
class RecordingSnapView : public SnapTarget {
public:
    void OnSnapModeChanged(int mode) override { events.push_back("mode " + std::to_string(mode)); }
    void OnSnapRadiusChanged() override { events.push_back("radius"); }
    void OnSnapCursor() override { events.push_back("cursor"); }
    void RepaintAll() override { events.push_back("repaint"); }
    void TakeFocus() override { events.push_back("focus"); }
    std::vector<std::string> events;
};

TEST_F(SettingsDlgTest, SnapWindowTellsTheViewInOrder) {
    CSetSnapDlg snap;
    RecordingSnapView view;
    // The view is attached before the window is shown, yet the expected list starts with the later
    // click, so showing the window with a mode must not notify the view.
    snap.m_pView = &view;
    snap.ShowWithMode(CSetSnapDlg::kPoint);
    ASSERT_TRUE(snap.isVisible());
    EXPECT_FALSE(ControlEnabled(snap, CSetSnapDlg::kIdRadius));
    platform::SliderCtrl slider(FindControl(snap, CSetSnapDlg::kIdSlider));
    EXPECT_EQ(slider.GetRangeMax(), 8);
    platform::testing::Click(snap, CSetSnapDlg::kIdModes[CSetSnapDlg::kDynamicInterpolation]);
    EXPECT_TRUE(ControlEnabled(snap, CSetSnapDlg::kIdSlider));
    // The slider can only move to the nearest step below, position 1, but the radius has to stay
    // 3. A slider update that wrote its own value back would turn it into 2.
    TypeText(snap, CSetSnapDlg::kIdRadius, "3");
    EXPECT_EQ(slider.GetPos(), 1);
    EXPECT_DOUBLE_EQ(snap.m_dRadius, 3.0);
    // Moving the slider itself does set the radius: two to the power of -2 is 0.25.
    qobject_cast<QSlider*>(FindControl(snap, CSetSnapDlg::kIdSlider))->setValue(-2);
    EXPECT_EQ(ControlText(snap, CSetSnapDlg::kIdRadius), "0.25");
    platform::testing::Click(snap, CSetSnapDlg::kIdModes[CSetSnapDlg::kFree]);
    EXPECT_FALSE(ControlEnabled(snap, CSetSnapDlg::kIdRadius));
    platform::testing::Click(snap, platform::kIdOk);
    EXPECT_FALSE(snap.isVisible());
    // Each mode click gives the mode and then the focus, the typed radius and the slider move give
    // one "radius" each, and OK ends with a repaint. A slider move echoed while typing would show
    // up as a third "radius".
    EXPECT_EQ(view.events, (std::vector<std::string>{"mode 6", "focus", "radius", "radius",
                                                     "mode 0", "focus", "repaint"}));
    EXPECT_EQ(snap.m_nSnapMode, CSetSnapDlg::kFree);
}

TEST_F(SettingsDlgTest, MatchingMethodsSetTheirDefaultsAndRangesHold) {
    CSetMatchDlg dlg;
    dlg.m_nTemplateSize = 21;
    dlg.m_nSearchSize = 50;
    responder().AnswerModal([&](QDialog& d) -> int {
        // This value is there to be lost: choosing a method replaces the sizes with that method's
        // defaults, and going back to correlation gives 9, neither the typed 33 nor the initial
        // 21.
        TypeText(d, CSetMatchDlg::kIdTemplateSize, "33");
        platform::testing::Click(d, CSetMatchDlg::kIdLeastSquares);
        EXPECT_EQ(ControlText(d, CSetMatchDlg::kIdTemplateSize), "15");
        EXPECT_EQ(ControlText(d, CSetMatchDlg::kIdSearchSize), "101");
        EXPECT_EQ(ControlText(d, CSetMatchDlg::kIdThreshold), "1");
        platform::testing::Click(d, CSetMatchDlg::kIdCorrelation);
        EXPECT_EQ(ControlText(d, CSetMatchDlg::kIdTemplateSize), "9");
        // 257 is refused and 256 accepted, which fixes the upper end of the search size.
        TypeText(d, CSetMatchDlg::kIdSearchSize, "257");
        PressOk(d);
        EXPECT_TRUE(d.isVisible());
        TypeText(d, CSetMatchDlg::kIdSearchSize, "256");
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(Messages().size(), 1u);
    EXPECT_EQ(dlg.m_nMethod, 0);
    EXPECT_EQ(dlg.m_nTemplateSize, 9);
    EXPECT_EQ(dlg.m_nSearchSize, 256);
}

// Holds the undo settings in plain fields and counts the clears, so a test can tell a history
// cleared once from one cleared twice or not at all.
class FakeUndoDoc : public UndoSettingsTarget {
public:
    int UndoOff() const override { return off; }
    int UndoLimit() const override { return limit; }
    void SetUndoSettings(int o, int l) override {
        off = o;
        limit = l;
    }
    void ClearUndoHistory() override { ++clears; }
    int off = 0;
    int limit = 5;
    int clears = 0;
};

TEST_F(SettingsDlgTest, UndoSettingsAskBeforeChangingAndClearOnlyWhenDisabling) {
    // Each row gives the starting state, the input, the answer to the question and the state
    // expected afterwards. Only the change from enabled to disabled clears the history. After
    // Cancel the typed 9 and the pressed radio are both dropped, so the document keeps limit 5 and
    // stays enabled.
    const struct {
        const char* name;
        int startOff;
        int button;  // the radio pressed, or 0
        const char* limit;
        platform::PromptAnswer answer;
        bool changed;
        int off;
        int limit_after;
        int clears;
    } cases[] = {
        {"only the limit", 0, 0, "8", platform::PromptAnswer::Ok, true, 0, 8, 0},
        {"disabling", 0, CSetUndoDlg::kIdDisable, "5", platform::PromptAnswer::Ok, true, 1, 5, 1},
        {"enabling", 1, CSetUndoDlg::kIdEnable, "5", platform::PromptAnswer::Ok, true, 0, 5, 0},
        {"question cancelled", 0, CSetUndoDlg::kIdDisable, "9", platform::PromptAnswer::Cancel,
         false, 0, 5, 0},
        {"nothing changed", 0, 0, "5", platform::PromptAnswer::Ok, false, 0, 5, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeUndoDoc doc;
        doc.off = c.startOff;
        // The responder serves all rows and its prompt list keeps growing, so only the increase
        // since this point shows whether the current row asked.
        const size_t asked = responder().prompts().size();
        responder().AnswerPrompt(c.answer);
        responder().AnswerModal([&](QDialog& d) -> int {
            if (c.button)
                platform::testing::Click(d, c.button);
            TypeText(d, CSetUndoDlg::kIdLimit, c.limit);
            PressOk(d);
            return d.result();
        });
        // The return value tells whether the document was changed, so it is false both for a
        // cancelled question and for an OK with nothing altered.
        EXPECT_EQ(RunUndoSettings(doc), c.changed);
        EXPECT_EQ(doc.off, c.off);
        EXPECT_EQ(doc.limit, c.limit_after);
        EXPECT_EQ(doc.clears, c.clears);
        const bool askedNow = responder().prompts().size() > asked;
        EXPECT_EQ(askedNow, std::string(c.name) != "nothing changed");
        if (!askedNow)
            responder().AnswerPrompt(platform::PromptAnswer::Ok);  // keep the script aligned
    }
}

TEST_F(SettingsDlgTest, UndoClearHistoryButtonAsksAndLimitOutsideTwoToTwentyIsRefused) {
    FakeUndoDoc doc;
    // Prompt answers are used in the order they are queued: the first click on the button meets
    // Cancel and clears nothing, the second meets Ok and clears once.
    responder().AnswerPrompt(platform::PromptAnswer::Cancel);
    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    responder().AnswerModal([&](QDialog& d) -> int {
        platform::testing::Click(d, CSetUndoDlg::kIdClearHistory);
        EXPECT_EQ(doc.clears, 0);
        platform::testing::Click(d, CSetUndoDlg::kIdClearHistory);
        EXPECT_EQ(doc.clears, 1);
        TypeText(d, CSetUndoDlg::kIdLimit, "21");
        PressOk(d);
        EXPECT_TRUE(d.isVisible());
        PressCancel(d);
        return d.result();
    });
    // The result is false although the history was cleared: the button acts at once, and
    // cancelling the dialog afterwards does not bring the history back.
    EXPECT_FALSE(RunUndoSettings(doc));
    // Questions are counted among the messages: two for the button, then the range message for 21.
    ASSERT_EQ(Messages().size(), 3u);
    EXPECT_EQ(Messages()[0], "Are you sure you want to clear undo history?");
    EXPECT_EQ(Messages()[2].rfind("Please enter an integer between", 0), 0u);
}

TEST_F(SettingsDlgTest, CoordinateSystemChoicesShowTheirAxesBesideThem) {
    const QImage mathematical = platform::LoadImageResource(platform::ImageResource::Bitmap, 373);
    const QImage surveying = platform::LoadImageResource(platform::ImageResource::Bitmap, 374);
    ASSERT_FALSE(mathematical.isNull());
    ASSERT_FALSE(surveying.isNull());
    // If both resources held the same picture, the checks below could not notice them swapped.
    EXPECT_NE(mathematical, surveying);
    CSetSysAxisDlg dlg;
    dlg.m_nAxis = 1;
    responder().AnswerModal([&](QDialog& d) -> int {
        // The picture whose rows span a radio's middle is the one beside it.
        auto pictureBeside = [&](int radioId) {
            QWidget* radio = FindControl(d, radioId);
            // The lambda returns a value, so a fatal ASSERT cannot be used in it. The check
            // records the failure and the early return avoids the null pointer.
            EXPECT_NE(radio, nullptr) << radioId;
            if (!radio)
                return QImage();
            const int middle = radio->geometry().center().y();
            for (QLabel* label : d.findChildren<QLabel*>()) {
                const QPixmap picture = label->pixmap();
                const QRect r = label->geometry();
                // The label must also end to the left of the radio. The found picture is converted
                // to the format of the loaded one because QImage compares images of different
                // formats as unequal.
                if (!picture.isNull() && r.top() <= middle && middle <= r.bottom() &&
                    r.right() < radio->geometry().left())
                    return picture.toImage().convertToFormat(mathematical.format());
            }
            return QImage();
        };
        EXPECT_EQ(pictureBeside(CSetSysAxisDlg::kIdMathematical), mathematical);
        EXPECT_EQ(pictureBeside(CSetSysAxisDlg::kIdSurveying), surveying);
        // The pictures do not split the choices: picking one clears the other.
        platform::testing::Click(d, CSetSysAxisDlg::kIdMathematical);
        EXPECT_FALSE(qobject_cast<QAbstractButton*>(FindControl(d, CSetSysAxisDlg::kIdSurveying))
                         ->isChecked());
        PressOk(d);
        return d.result();
    });
    dlg.DoModal();
    EXPECT_EQ(dlg.m_nAxis, 0);
}

}  // namespace
