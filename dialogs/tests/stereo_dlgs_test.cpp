// The stereo window's dialogs with the program's templates: what the check boxes enable, the
// layer they preselect and the "SURFACE-n" layer they add, the pairs "Select Pair" offers,
// and the elevation source of a horizontal polyline.
#include "dialogs/stereo_dlgs.h"

#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "dialogs/layer_dlgs.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

using namespace platform::testing;

// Each dialog test fills the public fields of a dialog object, queues a callback with
// responder().AnswerModal and calls DoModal, which runs that callback against the live QDialog.
// The callback copies control states into captured locals, acts as the user and presses OK or
// Cancel; the checks after DoModal compare those locals with what came back in the fields, the
// layer vector or the pair flags. Answers have to be queued before DoModal and in the order the
// dialogs open, because a nested dialog takes the next one. Layers and pairs are handed over by
// pointer, so the vectors must outlive the run.
std::vector<CLayer> Layers(std::initializer_list<const char*> names) {
    std::vector<CLayer> layers;
    for (const char* name : names) {
        CLayer layer;
        layer.name = name;
        layers.push_back(layer);
    }
    return layers;
}

class StereoDialogsTest : public platform::testing::UiTest {
protected:
    // The base fixture comes up first, then strings and templates are registered, all before a
    // test body runs, since the dialogs find their controls in these templates.
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
    }
};

// These are free functions that need no window, hence TEST without the fixture. With 1 and 3 taken
// the proposal is 2: the gap is filled instead of counting on from the highest number. Different
// case or a trailing blank does not occupy a number.
TEST(SurfaceLayerNames, TakeTheFirstFreeNumberAndAnIndexInsideTheLayers) {
    const struct {
        std::vector<CLayer> layers;
        const char* proposed;
    } cases[] = {
        {{}, "SURFACE-1"},
        {Layers({"SURFACE-1", "SURFACE-3"}), "SURFACE-2"},
        {Layers({"surface-1", "SURFACE-1 "}), "SURFACE-1"},  // compared exactly
    };
    for (const auto& c : cases)
        EXPECT_EQ(MakeSurfaceLayerName(c.layers), c.proposed);
    // Two layers make 0 and 1 the valid indices. 2 is one past the end, -1 is below the start and
    // the null list has no entries; all three give an empty name instead of an access out of
    // range.
    const std::vector<CLayer> layers = Layers({"0", "DSM"});
    EXPECT_EQ(SurfaceLayerName(&layers, 1), "DSM");
    EXPECT_EQ(SurfaceLayerName(&layers, 2), "");
    EXPECT_EQ(SurfaceLayerName(&layers, -1), "");
    EXPECT_EQ(SurfaceLayerName(nullptr, 0), "");
}

TEST_F(StereoDialogsTest, MeasurementSettingsFollowTextureMappingAndComeBackAfterOk) {
    std::vector<CLayer> layers = Layers({"0", "Outline", "DSM"});
    CSetDsmDlg dlg;
    dlg.SetLayers(&layers, "Outline");
    dlg.m_dMeshInterval = 0.25;
    // Set here and not touched in the callback, so the 1 expected after OK shows that a preset
    // check box survives the round trip.
    dlg.m_bMedian = 1;
    dlg.m_nTextureImage = 0;
    // Each flag starts at the opposite of its expected value, so a callback that never ran cannot
    // pass the checks.
    bool radiosBefore = true, radiosAfter = false, selectPair = true;
    std::string layer, interval, unit;
    responder().AnswerModal([&](QDialog& d) {
        // The "or" makes one enabled radio button enough to fail the check before the tick; the
        // "and" further down demands all three after it.
        radiosBefore = ControlEnabled(d, CSetDsmDlg::kIdLeftImage) ||
                       ControlEnabled(d, CSetDsmDlg::kIdCombineImages);
        selectPair = ControlEnabled(d, CSetDsmDlg::kIdSelectPair);
        layer = ControlText(d, CSetDsmDlg::kIdLayer);
        interval = ControlText(d, CSetDsmDlg::kIdInterval);
        unit = ControlText(d, CSetDsmDlg::kIdUnit);
        // This tick has to come before the click on the right image, because the radio buttons are
        // disabled until texture mapping is on.
        Tick(d, CSetDsmDlg::kIdTextureMapping, true);
        radiosAfter = ControlEnabled(d, CSetDsmDlg::kIdLeftImage) &&
                      ControlEnabled(d, CSetDsmDlg::kIdRightImage) &&
                      ControlEnabled(d, CSetDsmDlg::kIdCombineImages);
        Click(d, CSetDsmDlg::kIdRightImage);
        // Entry 2 is the third layer, "DSM"; GetLayerName later turns the index back into that
        // name.
        Choose(d, CSetDsmDlg::kIdLayer, 2);
        TypeText(d, CSetDsmDlg::kIdInterval, "0.5");
        Tick(d, CSetDsmDlg::kIdFitOutline, true);
        Tick(d, CSetDsmDlg::kIdMean, true);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_FALSE(radiosBefore);
    EXPECT_TRUE(radiosAfter);
    EXPECT_FALSE(selectPair) << "no pairs were handed over";
    EXPECT_EQ(layer, "Outline");
    EXPECT_EQ(interval, "0.25");
    EXPECT_EQ(unit, "[m]");
    EXPECT_EQ(dlg.GetLayerName(), "DSM");
    EXPECT_DOUBLE_EQ(dlg.m_dMeshInterval, 0.5);
    EXPECT_EQ(dlg.m_bTextureMapping, 1);
    // The field went in as 0 and comes back as 1 from the click on the right image.
    EXPECT_EQ(dlg.m_nTextureImage, 1);
    EXPECT_EQ(dlg.m_bFitOutline, 1);
    EXPECT_EQ(dlg.m_bMedian, 1);
    EXPECT_EQ(dlg.m_bMean, 1);
    EXPECT_EQ(dlg.m_bBreakline, 0);
}

TEST_F(StereoDialogsTest, AnUnknownLayerLeavesNoChoiceAndANewLayerStaysAfterCancel) {
    std::vector<CLayer> layers = Layers({"0", "SURFACE-1", "SURFACE-3"});
    CPolyToFaceDlg dlg;
    // "gone" matches none of the three layers, and the combo must stay blank instead of falling
    // back to "0".
    dlg.SetLayers(&layers, "gone");
    std::string before, proposed, after;
    // This answer serves the outer dialog. Its click on the new-layer button opens
    // CLayerInfoDialog, which consumes the second answer, and `after` is read once that inner
    // dialog has closed.
    responder().AnswerModal([&](QDialog& d) {
        before = ControlText(d, CPolyToFaceDlg::kIdLayer);
        Click(d, CPolyToFaceDlg::kIdNewLayer);
        after = ControlText(d, CPolyToFaceDlg::kIdLayer);
        PressCancel(d);
        return d.result();
    });
    responder().AnswerModal([&](QDialog& d) {
        proposed = ControlText(d, CLayerInfoDialog::kIdName);
        PressOk(d);
        return d.result();
    });
    EXPECT_EQ(dlg.DoModal(), platform::kIdCancel);
    EXPECT_EQ(before, "");
    EXPECT_EQ(proposed, "SURFACE-2");
    EXPECT_EQ(after, "SURFACE-2");
    // Cancel does not take the layer back: it was appended through the pointer when the inner
    // dialog was accepted, so three layers have become four.
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers.back().name, "SURFACE-2");
    // Line type and colour were not entered in the callback, so these are the values the new layer
    // is proposed with.
    EXPECT_EQ(layers.back().lineType, "CONTINUOUS");
    EXPECT_EQ(layers.back().colour, 17);
}

TEST_F(StereoDialogsTest, SurfaceSettingEnablesTheIntervalOnlyWithMeshDivision) {
    std::vector<CLayer> layers = Layers({"0"});
    CPolyToFaceDlg dlg;
    dlg.SetLayers(&layers, "0");
    dlg.m_dInterval = 0.1;
    // Texture mapping is on before the dialog opens, so the radio buttons must be enabled from the
    // start, without any tick.
    dlg.m_bTextureMapping = 1;
    bool intervalBefore = true, intervalAfter = false, radios = false;
    responder().AnswerModal([&](QDialog& d) {
        intervalBefore = ControlEnabled(d, CPolyToFaceDlg::kIdInterval);
        radios = ControlEnabled(d, CPolyToFaceDlg::kIdLeftImage);
        Tick(d, CPolyToFaceDlg::kIdMeshDivision, true);
        intervalAfter = ControlEnabled(d, CPolyToFaceDlg::kIdInterval);
        Tick(d, CPolyToFaceDlg::kIdBreakline, true);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_FALSE(intervalBefore);
    EXPECT_TRUE(intervalAfter);
    EXPECT_TRUE(radios);
    EXPECT_EQ(dlg.GetLayerName(), "0");
    EXPECT_EQ(dlg.m_bMeshDivision, 1);
    EXPECT_EQ(dlg.m_bBreakline, 1);
    EXPECT_EQ(dlg.m_nTextureImage, 0);
    // The interval was not typed, so 0.1 must survive being shown as text and read back.
    EXPECT_DOUBLE_EQ(dlg.m_dInterval, 0.1);
}

TEST_F(StereoDialogsTest, SelectPairOffersThePairsFlaggedWhenHandedOver) {
    std::vector<CLayer> layers = Layers({"0"});
    // One pair: it is chosen without a window.
    {
        std::vector<std::string> names = {"a-b"};
        // The flag starts at 0 and turns to 1 at the click itself: the callback ends with Cancel,
        // yet the change stays.
        std::vector<int> flags = {0};
        CSetDsmDlg dlg;
        dlg.SetLayers(&layers, "0");
        dlg.SetPairs(&names, &flags);
        bool enabled = false;
        responder().AnswerModal([&](QDialog& d) {
            enabled = ControlEnabled(d, CSetDsmDlg::kIdSelectPair);
            Click(d, CSetDsmDlg::kIdSelectPair);
            PressCancel(d);
            return d.result();
        });
        dlg.DoModal();
        EXPECT_TRUE(enabled);
        EXPECT_EQ(flags, std::vector<int>{1});
    }
    // Three pairs of which two were flagged: only those two are offered, and the choice
    // comes back into their flags.
    std::vector<std::string> names = {"a-b", "b-c", "a-c"};
    std::vector<int> flags = {1, 0, 1};
    CSetDsmDlg dlg;
    dlg.SetLayers(&layers, "0");
    dlg.SetPairs(&names, &flags);
    std::vector<std::string> offered;
    std::vector<int> shownFlags;
    // m_selectPairs takes the place of the chooser window. It receives the offered names with
    // flags of the same length, edits the flags and returns true for an accepted choice.
    dlg.m_selectPairs = [&](const std::vector<std::string>& n, std::vector<int>& f) {
        offered = n;
        // Copied before the next line overwrites f, otherwise the flags as offered would be lost.
        shownFlags = f;
        f = {0, 1};
        return true;
    };
    responder().AnswerModal([&](QDialog& d) {
        Click(d, CSetDsmDlg::kIdSelectPair);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(offered, (std::vector<std::string>{"a-b", "a-c"}));
    EXPECT_EQ(shownFlags, (std::vector<int>{1, 1}));
    // The answer {0, 1} counts offered pairs, not all pairs: position 0 is "a-b" at index 0,
    // position 1 is "a-c" at index 2. "b-c" was not offered and keeps its 0, which gives {0, 0,
    // 1}.
    EXPECT_EQ(flags, (std::vector<int>{0, 0, 1}));
}

TEST_F(StereoDialogsTest, HorizontalPolylineTypedElevationEnablesAndSelectsTheEdit) {
    CHorzPolylineDlg dlg;
    // Six decimals, so a display with fewer digits would fail the text comparison below.
    dlg.m_dZ = 12.345679;
    dlg.m_nSource = 0;
    bool before = true, after = false, focused = false;
    std::string shown, selected, unit;
    responder().AnswerModal([&](QDialog& d) {
        before = ControlEnabled(d, CHorzPolylineDlg::kIdZ);
        shown = ControlText(d, CHorzPolylineDlg::kIdZ);
        unit = ControlText(d, CHorzPolylineDlg::kIdUnit);
        Click(d, CHorzPolylineDlg::kIdInput);
        after = ControlEnabled(d, CHorzPolylineDlg::kIdZ);
        // The cast gives null if the control is no line edit; the fallbacks below then fail the
        // checks instead of crashing.
        auto* edit = qobject_cast<QLineEdit*>(FindControl(d, CHorzPolylineDlg::kIdZ));
        focused = edit && d.focusWidget() == edit;
        // Read before TypeText, which changes the content. With the whole old value selected, the
        // user's first key replaces it.
        selected = edit ? edit->selectedText().toStdString() : "";
        TypeText(d, CHorzPolylineDlg::kIdZ, "3.5");
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_FALSE(before);
    EXPECT_TRUE(after);
    EXPECT_TRUE(focused);
    EXPECT_EQ(shown, "12.345679");
    EXPECT_EQ(selected, "12.345679");
    EXPECT_EQ(unit, "[m]");
    EXPECT_EQ(dlg.m_nSource, 1);
    EXPECT_DOUBLE_EQ(dlg.m_dZ, 3.5);
}

}  // namespace
