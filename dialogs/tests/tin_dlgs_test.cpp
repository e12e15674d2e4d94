// The TIN dialogs with the program's templates: the four answers of the update-data
// question (Escape and Enter too); "TIN Creation" with its suggested cloud decimation, its
// new layer and its switches.
#include "dialogs/tin_dlgs.h"

#include "core/geometry/layer.h"
#include "dialogs/layer_dlgs.h"

#include <QComboBox>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

using namespace platform::testing;

class TinDialogsTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
    }
};

TEST_F(TinDialogsTest, UpdateDataGivesOneOfFourAnswers) {
    const struct {
        const char* how;
        // The user action is stored with its row, so buttons and keys run through the same loop
        // body.
        std::function<void(QDialog&)> press;
        int answer;
        int result;
    } cases[] = {
        {"Yes", [](QDialog& d) { Click(d, CUpdatePointDlg::kIdYes); }, 1, platform::kIdOk},
        {"Update All", [](QDialog& d) { Click(d, CUpdatePointDlg::kIdUpdateAll); }, 2,
         platform::kIdOk},
        {"No", [](QDialog& d) { Click(d, CUpdatePointDlg::kIdNo); }, 0, platform::kIdOk},
        {"Cancel", [](QDialog& d) { Click(d, CUpdatePointDlg::kIdCancel); }, -1,
         platform::kIdCancel},
        {"Escape", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, -1,
         platform::kIdCancel},
        {"Enter", [](QDialog& d) { QTest::keyClick(&d, Qt::Key_Return); }, 1, platform::kIdOk},
    };
    for (const auto& c : cases) {
        CUpdatePointDlg dlg;
        dlg.m_strQuestion = "TIN 'Roof.0001' already exists. Do you wish to update?";
        // 7 is none of the possible answers, so each way out has to overwrite it, Cancel and
        // Escape included.
        dlg.m_nAnswer = 7;
        std::string shown;
        responder().AnswerModal([&](QDialog& d) -> int {
            shown = ControlText(d, CUpdatePointDlg::kIdQuestion);
            c.press(d);
            return d.result();
        });
        // "No" also ends with kIdOk and differs from "Yes" only in m_nAnswer: 0 against 1. A
        // caller therefore has to look at the answer as well as at the result.
        EXPECT_EQ(dlg.DoModal(), c.result) << c.how;
        EXPECT_EQ(dlg.m_nAnswer, c.answer) << c.how;
        EXPECT_EQ(shown, dlg.m_strQuestion) << c.how;
    }
}

TEST_F(TinDialogsTest, SuggestsTheSmallestDecimationThatKeepsTheCloudSmall) {
    // In these rows the factor f is the smallest power of two for which points / (f * f) stays
    // below 10000, with 32 as the ceiling. 150000 points give 37500 at 2 and 9375 at 4, hence 4;
    // 2560000 give exactly 10000 at 16, hence 32. The rows sit on both sides of several steps, and
    // ~0ULL is the largest value, where the arithmetic must not wrap.
    const struct {
        unsigned long long points;
        int factor;
    } cases[] = {{0, 0},        {9999, 1},      {10000, 2},    {39999, 2},
                 {40000, 4},    {150000, 4},    {2000000, 16}, {2559999, 16},
                 {2560000, 32}, {40000000, 32}, {~0ULL, 32}};
    for (const auto& c : cases) {
        EXPECT_EQ(CSetTinDlg::SuggestDecimation(c.points), c.factor) << c.points;
        CSetTinDlg dlg;
        dlg.SetDecimation(c.points);
        // Without points the suggestion is 0, but GetDecimation still reports 1.
        EXPECT_EQ(dlg.GetDecimation(), c.factor < 1 ? 1 : c.factor) << c.points;
    }
}

// The position in the list matters, because layers are chosen by index; apart from the name, each
// layer keeps its defaults.
std::vector<CLayer> TinLayers(std::initializer_list<const char*> names) {
    std::vector<CLayer> out;
    for (const char* n : names) {
        CLayer l;
        l.name = n;
        out.push_back(l);
    }
    return out;
}

TEST_F(TinDialogsTest, DecimationComboShowsTheSuggestionAndIsEmptyForTheMerge) {
    // The six entries are the factors 1, 2, 4, 8, 16 and 32, so a suggestion of 4 preselects the
    // third one, "/4". With 0 points the combo has neither entries nor text and is disabled.
    const struct {
        unsigned long long points;
        std::string shown;
        bool enabled;
        int entries;
    } cases[] = {{150000, "/4", true, 6},
                 {10000, "/2", true, 6},
                 {40000000, "/32", true, 6},
                 {0, "", false, 0}};
    for (const auto& c : cases) {
        std::vector<CLayer> layers = TinLayers({"0"});
        CSetTinDlg dlg;
        dlg.SetLayers(&layers, "0");
        dlg.SetDecimation(c.points);
        std::string shown, first, last;
        // Starts as the opposite of the expected state, and the count below at -1, so a callback
        // that did not run is noticed.
        bool enabled = !c.enabled;
        int entries = -1;
        responder().AnswerModal([&](QDialog& d) {
            auto* combo = qobject_cast<QComboBox*>(FindControl(d, CSetTinDlg::kIdDecimation));
            shown = ControlText(d, CSetTinDlg::kIdDecimation);
            enabled = ControlEnabled(d, CSetTinDlg::kIdDecimation);
            entries = combo ? combo->count() : -1;
            // The empty combo of the last case has no entry to read or choose, so this part is
            // left out for it.
            if (entries == 6) {
                first = combo->itemText(0).toStdString();
                last = combo->itemText(5).toStdString();
                Choose(d, CSetTinDlg::kIdDecimation, 3);
            }
            PressOk(d);
            return d.result();
        });
        ASSERT_EQ(dlg.DoModal(), platform::kIdOk) << c.points;
        EXPECT_EQ(shown, c.shown) << c.points;
        EXPECT_EQ(enabled, c.enabled) << c.points;
        EXPECT_EQ(entries, c.entries) << c.points;
        if (c.entries) {
            EXPECT_EQ(first, "/1");
            EXPECT_EQ(last, "/32");
        }
        // Choosing entry 3 gives 2 to the power 3; without points the factor stays 1.
        EXPECT_EQ(dlg.GetDecimation(), c.entries ? 8 : 1) << c.points;
        EXPECT_EQ(dlg.GetLayerName(), "0");
    }
}

TEST_F(TinDialogsTest, ANewLayerProposesTheFirstFreeSurfaceNameAndStaysAfterCancel) {
    std::vector<CLayer> layers = TinLayers({"0", "SURFACE-1", "SURFACE-3"});
    CSetTinDlg dlg;
    // This name is not among the layers, so nothing is preselected.
    dlg.SetLayers(&layers, "gone");
    std::string before, proposed, after;
    responder().AnswerModal([&](QDialog& d) {
        before = ControlText(d, CSetTinDlg::kIdLayer);
        Click(d, CSetTinDlg::kIdNewLayer);
        // Read after the nested layer dialog has closed: the click returns only when the second
        // queued answer has accepted it.
        after = ControlText(d, CSetTinDlg::kIdLayer);
        PressCancel(d);
        return d.result();
    });
    responder().AnswerModal([&](QDialog& d) {
        proposed = ControlText(d, CLayerInfoDialog::kIdName);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    // An unknown current layer leaves the combo without a choice.
    EXPECT_EQ(before, "");
    EXPECT_EQ(proposed, "SURFACE-2");
    EXPECT_EQ(after, "SURFACE-2");
    // The layer was added to the caller's vector when the nested dialog was accepted, and
    // cancelling the outer dialog does not remove it.
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers.back().name, "SURFACE-2");
    EXPECT_EQ(layers.back().lineType, "CONTINUOUS");
    EXPECT_EQ(layers.back().colour, 17);
    // The getter names the new layer despite Cancel, so the choice reaches the dialog object
    // without waiting for OK.
    EXPECT_EQ(dlg.GetLayerName(), "SURFACE-2");
}

TEST_F(TinDialogsTest, ScreenPlaneAndAngleFollowTheirSwitches) {
    std::vector<CLayer> layers = TinLayers({"0", "Roof"});
    for (int allowed : {0, 1}) {
        CSetTinDlg dlg;
        dlg.SetLayers(&layers, "Roof");
        dlg.m_bScreenAllowed = allowed;
        // The screen plane is requested in both rounds. Where it is not allowed the dialog falls
        // back to 0, which is why the check below can compare m_nPlane with `allowed`.
        dlg.m_nPlane = 1;
        bool screen = !allowed, angleOn = false, angleOff = true;
        responder().AnswerModal([&](QDialog& d) {
            screen = ControlEnabled(d, CSetTinDlg::kIdScreen);
            // Enabled without any tick, so the acute-angle switch is on by default.
            angleOn = ControlEnabled(d, CSetTinDlg::kIdAngle);
            // Typed while the field is still enabled. Unticking the switch then disables it, yet
            // 12.5 must still come back after OK.
            TypeText(d, CSetTinDlg::kIdAngle, "12.5");
            Tick(d, CSetTinDlg::kIdNoAcute, false);
            angleOff = ControlEnabled(d, CSetTinDlg::kIdAngle);
            PressOk(d);
            return d.result();
        });
        ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
        EXPECT_EQ(screen, allowed != 0);
        EXPECT_TRUE(angleOn);
        EXPECT_FALSE(angleOff);
        EXPECT_EQ(dlg.m_nPlane, allowed);
        EXPECT_EQ(dlg.m_bNoAcute, 0);
        EXPECT_DOUBLE_EQ(dlg.m_dAngle, 12.5);
        EXPECT_EQ(dlg.GetLayerName(), "Roof");
    }
    // An angle over 180 keeps the dialog open.
    CSetTinDlg dlg;
    dlg.SetLayers(&layers, "0");
    bool stayed = false;
    responder().AnswerModal([&](QDialog& d) {
        TypeText(d, CSetTinDlg::kIdAngle, "181");
        PressOk(d);
        // Tells whether OK was refused: the window is still visible. The Cancel after it is needed
        // to end the modal run, otherwise DoModal would not return.
        stayed = d.isVisible();
        PressCancel(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    EXPECT_TRUE(stayed);
}

TEST_F(TinDialogsTest, ThePreviewFollowsTheChosenPlaneAndEndsWithTheDialog) {
    std::vector<CLayer> layers = TinLayers({"0"});
    const struct {
        // The expected lists use 1 for X-Y, 2 for Screen and 0 for the end of the preview. A click
        // on the plane already chosen is reported again: the second case opens with 2 and gets
        // another 2 from the Screen click, and the third gets 1 twice.
        int allowed, plane;
        std::vector<int> expected;
    } cases[] = {
        // Opened on X-Y, then Screen, X-Y again, closed.
        {1, 0, {1, 2, 1, 0}},
        // Opened on the screen plane the model chose last.
        {1, 1, {2, 2, 1, 0}},
        // Without "Screen" (disabled, so not clicked) the plane is X-Y whatever was kept.
        {0, 1, {1, 1, 0}},
    };
    for (const auto& c : cases) {
        CSetTinDlg dlg;
        dlg.SetLayers(&layers, "0");
        dlg.m_bScreenAllowed = c.allowed;
        dlg.m_nPlane = c.plane;
        std::vector<int> modes;
        // Set before DoModal, because the first mode is sent as the dialog opens.
        dlg.SetPlanePreview([&](int mode) { modes.push_back(mode); });
        responder().AnswerModal([&](QDialog& d) {
            if (c.allowed)
                Click(d, CSetTinDlg::kIdScreen);
            Click(d, CSetTinDlg::kIdXYPlane);
            // Leaving by Cancel must send the closing 0 too, so no preview is left behind.
            PressCancel(d);
            return d.result();
        });
        dlg.DoModal();
        // Compared directly after DoModal, so the final 0 has to arrive before it returns.
        EXPECT_EQ(modes, c.expected) << c.allowed << " " << c.plane;
    }
}

}  // namespace
