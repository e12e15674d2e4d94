// The views' set-up dialogs with the program's templates: the grid intervals that the
// automatic setting switches off, the scales' reciprocal texts (one axis, or two that can be
// equalised), the elevation view's kappa from two chosen points with its refusals, and the
// rotation step's range.
#include "dialogs/view_setup_dlgs.h"

#include <QComboBox>
#include <QDialog>

#include <cstdlib>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"

namespace {

using namespace platform::testing;

class ViewSetupDlgTest : public DialogsTest {};

TEST_F(ViewSetupDlgTest, ScaleTextsStayReciprocalAndOkNeedsBothAboveZero) {
    CSetRatioDlg dlg;
    // Mode 1 takes the denominator as the input, mode 0 the factor; clicking the factor button
    // below is what makes m_nMode come back as 0.
    dlg.m_nMode = 1;
    dlg.m_strDenominator = "250";
    // The texts are copied out while the dialog is open and compared after DoModal returns.
    // AnswerModal has to come before DoModal, since its function is what operates the dialog and
    // ends it.
    std::string opened, typed, chosen, factorMode, okAtZero, okAgain;
    responder().AnswerModal([&](QDialog& d) {
        opened = ControlText(d, CSetRatioDlg::kIdFactor);
        TypeText(d, CSetRatioDlg::kIdDenominator, "500");
        typed = ControlText(d, CSetRatioDlg::kIdFactor);
        Choose(d, CSetRatioDlg::kIdDenominator, 11);  // the list entry "1000"
        chosen = ControlText(d, CSetRatioDlg::kIdFactor);
        // Zero has no reciprocal, so OK goes off until the number typed in the other mode brings
        // it back.
        TypeText(d, CSetRatioDlg::kIdDenominator, "0");
        okAtZero = ControlEnabled(d, platform::kIdOk) ? "on" : "off";
        // "x A": the edit drives the combo.
        Click(d, CSetRatioDlg::kIdModeFactor);
        // Typing 4 as the factor gives 1 / 4 = 0.250000 in the denominator combo, which is now an
        // output and so disabled.
        TypeText(d, CSetRatioDlg::kIdFactor, "4");
        factorMode = ControlText(d, CSetRatioDlg::kIdDenominator);
        okAgain = ControlEnabled(d, platform::kIdOk) ? "on" : "off";
        EXPECT_FALSE(ControlEnabled(d, CSetRatioDlg::kIdDenominator));
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    // 1 / 250 = 0.004, 1 / 500 = 0.002 and 1 / 1000 = 0.001, written with six decimals.
    EXPECT_EQ(opened, "0.004000");
    EXPECT_EQ(typed, "0.002000");
    EXPECT_EQ(chosen, "0.001000");
    EXPECT_EQ(okAtZero, "off");
    EXPECT_EQ(factorMode, "0.250000");
    EXPECT_EQ(okAgain, "on");
    EXPECT_EQ(dlg.m_nMode, 0);
    EXPECT_EQ(dlg.m_strMagnification, "4");
    EXPECT_EQ(dlg.m_strDenominator, "0.250000");
}

// The layer is part of a point's identity here: "A" on "GCP" and "A" on "Old" are two separate
// choices. The height is left at 0.
CXYZ Named(const char* name, const char* layer, double x, double y) {
    CXYZ p(name, x, y, 0.0);
    p.layer = layer;
    return p;
}

TEST_F(ViewSetupDlgTest, ElevationViewTurnsToTheLineOfTheTwoPoints) {
    CSetVPlaneDlg dlg;
    dlg.SetPoints({Named("A", "GCP", 0, 0), Named("", "GCP", 5, 5), Named("B", "GCP", 0, 10),
                   Named("A", "Old", 3, 3)});
    // The point without a name is dropped, so four points give three entries and the indices count
    // those: 0 is A on GCP, 1 is B, 2 is A on Old.
    ASSERT_EQ(dlg.m_arPoints.size(), 3u);
    dlg.SelectPoints(Named("A", "GCP", 0, 0), Named("B", "GCP", 0, 10));
    EXPECT_EQ(dlg.m_nLeft, 0);
    EXPECT_EQ(dlg.m_nRight, 1);
    std::string kappa, entry, turned;
    responder().AnswerModal([&](QDialog& d) {
        // Kappa is the direction of the line from left to right with its sign turned. From (0, 0)
        // to (0, 10) the direction is 90 degrees, shown as -90.000.
        kappa = ControlText(d, CSetVPlaneDlg::kIdKappa);
        entry = ControlText(d, CSetVPlaneDlg::kIdLeft);
        // The same point on both sides is refused.
        Choose(d, CSetVPlaneDlg::kIdRight, 0);
        PressOk(d);
        EXPECT_TRUE(d.isVisible());
        // Entry 2 lies at (3, 3), so the line from (0, 0) runs at 45 degrees and kappa becomes
        // -45.000.
        Choose(d, CSetVPlaneDlg::kIdRight, 2);
        turned = ControlText(d, CSetVPlaneDlg::kIdKappa);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(kappa, "-90.000");
    EXPECT_EQ(entry, "A ( GCP )");
    EXPECT_EQ(Messages(), std::vector<std::string>{"Same point is specified."});
    EXPECT_EQ(turned, "-45.000");
    CXYZ left, right;
    dlg.GetPoints(left, right);
    EXPECT_EQ(left.layer, "GCP");
    EXPECT_EQ(right.layer, "Old");
    // The control shows degrees, but GetKappa returns radians: -45 degrees is -pi / 4.
    EXPECT_NEAR(dlg.GetKappa(), -M_PI / 4, 1e-12);
}

TEST_F(ViewSetupDlgTest, ElevationViewWithoutTwoPointsSaysSo) {
    CSetVPlaneDlg dlg;
    dlg.SetPoints({Named("A", "GCP", 0, 0), Named("B", "GCP", 0, 10)});
    // C is not in the list, so its side gets the index -1 and kappa stays at "0".
    dlg.SelectPoints(Named("A", "GCP", 0, 0), Named("C", "GCP", 1, 1));
    EXPECT_EQ(dlg.m_nRight, -1);
    responder().AnswerModal([&](QDialog& d) {
        EXPECT_EQ(ControlText(d, CSetVPlaneDlg::kIdKappa), "0");
        // OK is refused here with a message and does not close the dialog, so Cancel is needed to
        // end it.
        PressOk(d);
        PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    EXPECT_EQ(Messages(), std::vector<std::string>{"Point name is not specified."});
}

TEST_F(ViewSetupDlgTest, GridIntervalIsCheckedOnlyWhenTyped) {
    // The interval is checked when the automatic setting is off: 0.0005 is refused and 2.5 taken.
    // With it on, even 0 passes.
    const struct {
        int automatic;
        const char* interval;
        bool closes;
    } cases[] = {{0, "0.0005", false}, {0, "2.5", true}, {1, "0", true}};
    for (const auto& c : cases) {
        CSetGridDlg dlg;
        dlg.SetValues(1.0, 5, 0);
        bool enabledAuto = true;
        bool closed = false;
        std::string unit;
        responder().AnswerModal([&](QDialog& d) {
            unit = ControlText(d, CSetGridDlg::kIdUnit);
            // The number is typed before the box is ticked, since ticking disables the interval
            // field.
            TypeText(d, CSetGridDlg::kIdInterval, c.interval);
            Tick(d, CSetGridDlg::kIdAuto, c.automatic != 0);
            enabledAuto = ControlEnabled(d, CSetGridDlg::kIdInterval);
            PressOk(d);
            closed = !d.isVisible();
            if (!closed)
                PressCancel(d);
            return d.result();
        });
        dlg.DoModal();
        EXPECT_EQ(unit, "[m]");
        EXPECT_EQ(closed, c.closes) << c.interval;
        EXPECT_EQ(enabledAuto, c.automatic == 0) << c.interval;
        if (c.closes) {
            double interval = 0;
            // Starting at -1, a value neither setting uses, shows that GetValues really wrote the
            // result.
            int value = 0, automatic = -1;
            dlg.GetValues(interval, value, automatic);
            EXPECT_EQ(automatic, c.automatic);
            EXPECT_EQ(value, 5);
        }
    }
}

TEST_F(ViewSetupDlgTest, SphereGridStepStaysWithinOneToNinetyDegrees) {
    // The limits are tried from both sides: steps 1 and 90 pass, 0.5 and 91 do not; value
    // intervals 0 and 360 pass, 361 does not. With automatic on, a step of 0.5 passes.
    const struct {
        int automatic;
        const char* interval;
        const char* valueInterval;
        bool closes;
    } cases[] = {
        {0, "0.5", "1", false}, {0, "91", "1", false},   {0, "1", "0", true},
        {0, "90", "360", true}, {0, "30", "361", false}, {1, "0.5", "2", true},
    };
    for (const auto& c : cases) {
        CSetGridDlg3 dlg;
        dlg.SetValues(10.0, 1, 0, 42.5);
        std::string opened;
        bool closed = false, enabled = false;
        responder().AnswerModal([&](QDialog& d) {
            opened = ControlText(d, CSetGridDlg3::kIdInterval);
            TypeText(d, CSetGridDlg3::kIdInterval, c.interval);
            TypeText(d, CSetGridDlg3::kIdValueInterval, c.valueInterval);
            Tick(d, CSetGridDlg3::kIdAuto, c.automatic != 0);
            enabled = ControlEnabled(d, CSetGridDlg3::kIdInterval);
            PressOk(d);
            closed = !d.isVisible();
            if (!closed)
                PressCancel(d);
            return d.result();
        });
        const int result = dlg.DoModal();
        SCOPED_TRACE(std::string(c.interval) + " / " + c.valueInterval);
        EXPECT_EQ(opened, "10");
        EXPECT_EQ(closed, c.closes);
        EXPECT_EQ(result == platform::kIdOk, c.closes);
        EXPECT_EQ(enabled, c.automatic == 0);
        double interval = 0, radius = 0;
        int value = -1, automatic = -1;
        // Read after a Cancel as well, since the radius has to survive that too.
        dlg.GetValues(interval, value, automatic, radius);
        // The radius comes back as it went in, whatever was typed.
        EXPECT_EQ(radius, 42.5);
        if (c.closes) {
            // The typed step is stored even when automatic is on: the last case returns 0.5.
            EXPECT_EQ(interval, std::strtod(c.interval, nullptr));
            EXPECT_EQ(value, std::atoi(c.valueInterval));
            EXPECT_EQ(automatic, c.automatic);
        }
    }
    // A new dialog starts at a step of 10 degrees with every point labelled.
    CSetGridDlg3 dlg;
    EXPECT_EQ(dlg.m_dInterval, 10.0);
    EXPECT_EQ(dlg.m_nValueInterval, 1);
    EXPECT_EQ(dlg.m_bAuto, 0);
}

TEST_F(ViewSetupDlgTest, CrossSectionScalesFollowTheHorizontalAxisWhileEqualised) {
    CSetRatioDlg2 dlg;
    // 0.01 is turned into the denominator 100, and 0, which has no reciprocal, is written as zero
    // instead of being divided by. Equalising is on, yet SetValues does not copy the horizontal
    // text to the vertical one.
    dlg.SetValues(0.01, 0.0, 1);
    EXPECT_EQ(dlg.m_strDenominatorH, "100.000000");
    EXPECT_EQ(dlg.m_strDenominatorV, "0.000000");
    std::string vertical, verticalFactor, apart, factorMode;
    bool verticalEnabled = true, okWhileZero = true;
    responder().AnswerModal([&](QDialog& d) {
        // Equalised: the vertical texts copy the horizontal ones and stay disabled.
        TypeText(d, CSetRatioDlg2::kIdDenominatorH, "500");
        vertical = ControlText(d, CSetRatioDlg2::kIdDenominatorV);
        verticalFactor = ControlText(d, CSetRatioDlg2::kIdFactorV);
        // Joined by OR, so one false result proves both vertical fields disabled.
        verticalEnabled = ControlEnabled(d, CSetRatioDlg2::kIdDenominatorV) ||
                          ControlEnabled(d, CSetRatioDlg2::kIdFactorV);
        // Apart: each axis on its own; a vertical 0 disables OK.
        Tick(d, CSetRatioDlg2::kIdEqualize, false);
        TypeText(d, CSetRatioDlg2::kIdDenominatorV, "0");
        okWhileZero = ControlEnabled(d, platform::kIdOk);
        TypeText(d, CSetRatioDlg2::kIdDenominatorV, "200");
        // The vertical text gives 1 / 200 = 0.005000, while the horizontal one keeps 1 / 500 =
        // 0.002000 from before the axes were parted.
        apart = ControlText(d, CSetRatioDlg2::kIdFactorV) + " " +
                ControlText(d, CSetRatioDlg2::kIdFactorH);
        // "x A": the edits drive the combos.
        Click(d, CSetRatioDlg2::kIdModeFactor);
        TypeText(d, CSetRatioDlg2::kIdFactorV, "0.25");
        factorMode = ControlText(d, CSetRatioDlg2::kIdDenominatorV);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(vertical, "500");
    EXPECT_EQ(verticalFactor, "0.002000");
    EXPECT_FALSE(verticalEnabled);
    EXPECT_FALSE(okWhileZero);
    EXPECT_EQ(apart, "0.005000 0.002000");
    EXPECT_EQ(factorMode, "4.000000");
    double h = 0, v = 0;
    int equalize = 1;
    dlg.GetValues(h, v, equalize);
    // GetValues returns factors, not denominators: the horizontal one is still 1 / 500, the
    // vertical one the typed 0.25.
    EXPECT_DOUBLE_EQ(h, 0.002);
    EXPECT_DOUBLE_EQ(v, 0.25);
    EXPECT_EQ(equalize, 0);
}

TEST_F(ViewSetupDlgTest, CrossSectionGridAndRotationStepKeepTheirRanges) {
    // The vertical value interval may reach 1000000 but not 1000001. A horizontal interval of
    // 0.0005 is refused, while 0 passes with automatic on.
    const struct {
        int automatic;
        const char* intervalH;
        const char* valueV;
        bool closes;
    } cases[] = {{0, "0.0005", "3", false},
                 {0, "2", "1000001", false},
                 {0, "2", "1000000", true},
                 {1, "0", "0", true}};
    for (const auto& c : cases) {
        CSetGridDlg2 dlg;
        dlg.SetValues(1.0, 0.5, 1, 2, 0);
        bool closed = false, intervalEnabled = false;
        std::string unit;
        responder().AnswerModal([&](QDialog& d) {
            unit = ControlText(d, CSetGridDlg2::kIdUnitV);
            TypeText(d, CSetGridDlg2::kIdIntervalH, c.intervalH);
            TypeText(d, CSetGridDlg2::kIdValueIntervalV, c.valueV);
            Tick(d, CSetGridDlg2::kIdAuto, c.automatic != 0);
            // Automatic switches off the vertical interval too, though the typing went to the
            // horizontal one.
            intervalEnabled = ControlEnabled(d, CSetGridDlg2::kIdIntervalV);
            PressOk(d);
            closed = !d.isVisible();
            if (!closed)
                PressCancel(d);
            return d.result();
        });
        dlg.DoModal();
        EXPECT_EQ(unit, "[m]");
        EXPECT_EQ(closed, c.closes) << c.intervalH << " " << c.valueV;
        EXPECT_EQ(intervalEnabled, c.automatic == 0);
        if (c.closes) {
            double h = 0, v = 0;
            int vh = 0, vv = 0, automatic = -1;
            dlg.GetValues(h, v, vh, vv, automatic);
            // Fields that were not typed in come back as SetValues set them: 0.5 is the vertical
            // interval and 1 the horizontal value interval.
            EXPECT_DOUBLE_EQ(v, 0.5);
            EXPECT_EQ(vh, 1);
            EXPECT_EQ(vv, std::atoi(c.valueV));
            EXPECT_EQ(automatic, c.automatic);
        }
    }
    // Steps of 361 and -1 are refused and 45 is taken; a refused one ends by Cancel, so DoModal
    // returns kIdCancel.
    for (const auto& step :
         std::vector<std::pair<const char*, bool>>{{"361", false}, {"-1", false}, {"45", true}}) {
        const char* typed = step.first;
        const bool closes = step.second;
        CSetRotKeyDlg dlg;
        dlg.m_dStep = 10;
        std::string shown;
        bool closed = false;
        responder().AnswerModal([&](QDialog& d) {
            shown = ControlText(d, CSetRotKeyDlg::kIdStep);
            TypeText(d, CSetRotKeyDlg::kIdStep, typed);
            PressOk(d);
            closed = !d.isVisible();
            if (!closed)
                PressCancel(d);
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), closes ? platform::kIdOk : platform::kIdCancel) << typed;
        EXPECT_EQ(shown, "10");
        EXPECT_EQ(closed, closes) << typed;
        if (closes) {
            EXPECT_DOUBLE_EQ(dlg.m_dStep, 45.0);
        }
    }
}

}  // namespace
