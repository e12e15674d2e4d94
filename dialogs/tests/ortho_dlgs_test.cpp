// The ortho-image and texture dialogs with the program's templates: the size texts follow
// the edits as they are typed, read-only mode leaves only the two checks, and the pixel
// counts truncate as the size check reads them.
#include "dialogs/ortho_dlgs.h"

#include <QDialog>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

using namespace platform::testing;

// Dialogs are built from registered templates, so the tests that open one use this fixture. The
// size table below is a plain TEST because SizeOf is called on the class itself, with no dialog.
class OrthoDialogsTest : public platform::testing::UiTest {
protected:
    // The base set-up runs first, then one parsed resource set feeds both the strings and the
    // dialog templates; both must be in place before a test calls DoModal.
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
    }
};

TEST(OrthoDialogSizes, TruncateTheExtentOverTheResolution) {
    // 10.05 over 0.1 is about 100.5 and gives 100. A zero or negative resolution and an empty
    // extent give 0, and so does 1e300 over 1e-300, whose quotient overflows a double and has no
    // int value.
    const struct {
        double lower, upper, resolution;
        int pixels;
    } cases[] = {
        {0, 1000, 1, 1000}, {0, 10.05, 0.1, 100}, {0, 10, 0, 0},
        {5, 5, 0.1, 0},     {0, 10, -1, 0},       {0, 1e300, 1e-300, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CSetOrthoDlg::SizeOf(c.lower, c.upper, c.resolution), c.pixels)
            << c.lower << " " << c.upper << " " << c.resolution;
}

TEST_F(OrthoDialogsTest, CreationShowsTheTinRangeAndFollowsTheTypedResolution) {
    CSetOrthoDlg dlg;
    dlg.m_strImageName = "ortho01";
    dlg.m_tinXmax = 1000;
    dlg.m_tinYmax = 600;
    dlg.m_dXmax = 1000;
    dlg.m_dYmax = 600;
    dlg.m_dResolution = 1;
    std::string tinXmax, width, height, typedWidth, typedHeight, unit;
    // The answer runs while DoModal is open, when the controls exist. It copies their texts into
    // locals so that they can be compared after the dialog has closed.
    responder().AnswerModal([&](QDialog& d) {
        tinXmax = ControlText(d, CSetOrthoDlg::kIdTinXmax);
        width = ControlText(d, CSetOrthoDlg::kIdWidth);
        height = ControlText(d, CSetOrthoDlg::kIdHeight);
        unit = ControlText(d, CSetOrthoDlg::kIdUnitPerPixel);
        // The sizes are read again straight after typing, before OK, so the edit itself must
        // trigger the update: 1000 / 0.5 = 2000 and 600 / 0.5 = 1200.
        TypeText(d, CSetOrthoDlg::kIdResolution, "0.5");
        typedWidth = ControlText(d, CSetOrthoDlg::kIdWidth);
        typedHeight = ControlText(d, CSetOrthoDlg::kIdHeight);
        Click(d, CSetOrthoDlg::kIdGrey);
        Tick(d, CSetOrthoDlg::kIdOutside, true);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(tinXmax, "1000.000000");
    EXPECT_EQ(width, "1000");
    EXPECT_EQ(height, "600");
    EXPECT_EQ(unit, "[m/pixel]");
    EXPECT_EQ(typedWidth, "2000");
    EXPECT_EQ(typedHeight, "1200");
    // From here on the members are checked, which shows that OK carried the typed resolution, the
    // sizes and the two choices back into the dialog object.
    EXPECT_DOUBLE_EQ(dlg.m_dResolution, 0.5);
    EXPECT_EQ(dlg.m_nWidth, 2000);
    EXPECT_EQ(dlg.m_nHeight, 1200);
    EXPECT_EQ(dlg.m_nColorMode, 1);
    EXPECT_EQ(dlg.m_bOutsideTin, 1);
    EXPECT_EQ(dlg.m_strImageName, "ortho01");
}

TEST_F(OrthoDialogsTest, SizesShowTheEastExtentAsTheWidthInBothCoordinateSystems) {
    const struct {
        int system;
        double xmax, ymax, resolution;
        const char *width, *height;
    } cases[] = {
        {0, 10, 5, 0.01, "1000", "500"},
        {1, 10, 5, 0.01, "500", "1000"},  // the dialog's X is the north axis
        {0, 1, 1, 0.003, "333", "333"},   // the fraction is cut, not rounded
        {0, 10, 5, 0, "0", "0"},
    };
    // With system 0 the width is 10 / 0.01 = 1000 and the height 5 / 0.01 = 500. With system 1 the
    // same extents change places, as Y then runs east. 1 / 0.003 is 333.33 and gives 333.
    for (const auto& c : cases) {
        CSetOrthoDlg dlg;
        dlg.m_nCoordinateSystem = c.system;
        dlg.m_dXmax = c.xmax;
        dlg.m_dYmax = c.ymax;
        dlg.m_dResolution = c.resolution;
        std::string width, height;
        responder().AnswerModal([&](QDialog& d) {
            width = ControlText(d, CSetOrthoDlg::kIdWidth);
            height = ControlText(d, CSetOrthoDlg::kIdHeight);
            PressOk(d);
            return d.result();
        });
        ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
        EXPECT_EQ(width, c.width) << c.system << " " << c.resolution;
        EXPECT_EQ(height, c.height) << c.system << " " << c.resolution;
        // The stored counts must agree with the texts shown, so a swap made only for display would
        // fail here.
        EXPECT_EQ(std::to_string(dlg.m_nWidth), c.width);
        EXPECT_EQ(std::to_string(dlg.m_nHeight), c.height);
    }
    // The exchange needs no open dialog. One end of each X/Y pair gets its own number, so a value
    // that lands in the wrong pair or at the wrong end shows up.
    CSetOrthoDlg dlg;
    dlg.m_tinXmin = 1;
    dlg.m_tinYmax = 2;
    dlg.m_dXmax = 3;
    dlg.m_dYmin = 4;
    dlg.ExchangeXY();
    EXPECT_EQ(dlg.m_tinYmin, 1);
    EXPECT_EQ(dlg.m_tinXmax, 2);
    EXPECT_EQ(dlg.m_dYmax, 3);
    EXPECT_EQ(dlg.m_dXmin, 4);
}

TEST_F(OrthoDialogsTest, ReadOnlyModeLeavesOnlyTheChecks) {
    CSetOrthoDlg dlg;
    dlg.m_bReadOnly = 1;
    dlg.m_dXmax = dlg.m_dYmax = 10;
    dlg.m_dResolution = 0.1;
    // Each flag starts at the opposite of what is expected, so the checks fail if the answer below
    // never runs.
    bool nameReadOnly = false, resolutionReadOnly = false, colourEnabled = true,
         checksEnabled = false;
    responder().AnswerModal([&](QDialog& d) {
        nameReadOnly = static_cast<QLineEdit*>(FindControl(d, CSetOrthoDlg::kIdName))->isReadOnly();
        resolutionReadOnly =
            static_cast<QLineEdit*>(FindControl(d, CSetOrthoDlg::kIdResolution))->isReadOnly();
        // One enabled colour button is enough to fail the test, hence the "or"; the two checks
        // must both be enabled, hence the "and".
        colourEnabled = ControlEnabled(d, CSetOrthoDlg::kIdFullColour) ||
                        ControlEnabled(d, CSetOrthoDlg::kIdGrey);
        checksEnabled = ControlEnabled(d, CSetOrthoDlg::kIdColourAdjust) &&
                        ControlEnabled(d, CSetOrthoDlg::kIdOutside);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_TRUE(nameReadOnly);
    EXPECT_TRUE(resolutionReadOnly);
    EXPECT_FALSE(colourEnabled);
    EXPECT_TRUE(checksEnabled);
    // Read-only mode still works out the size: 10 / 0.1 = 100.
    EXPECT_EQ(dlg.m_nWidth, 100);
}

TEST_F(OrthoDialogsTest, TextureSizeFollowsTheResolution) {
    CSetTextureDlg dlg;
    dlg.m_dTinWidth = 6000;
    dlg.m_dTinHeight = 2500;
    dlg.m_dResolution = 2;
    dlg.m_strUnit = "ft";
    std::string width, height, typed, typedHeight, negative, range, unit;
    responder().AnswerModal([&](QDialog& d) {
        width = ControlText(d, CSetTextureDlg::kIdWidth);
        height = ControlText(d, CSetTextureDlg::kIdHeight);
        range = ControlText(d, CSetTextureDlg::kIdWidthRange);
        unit = ControlText(d, CSetTextureDlg::kIdUnitPerPixel);
        // Zero and a negative number are typed in turn while the dialog stays open. Both must show
        // 0 for both sizes, not a division by zero or -3000.
        TypeText(d, CSetTextureDlg::kIdResolution, "0");
        typed = ControlText(d, CSetTextureDlg::kIdWidth);
        typedHeight = ControlText(d, CSetTextureDlg::kIdHeight);
        TypeText(d, CSetTextureDlg::kIdResolution, "-2");
        negative = ControlText(d, CSetTextureDlg::kIdWidth) + " " +
                   ControlText(d, CSetTextureDlg::kIdHeight);
        // The last resolution typed before OK is the one stored, so the passing 0 and -2 leave no
        // trace in the member.
        TypeText(d, CSetTextureDlg::kIdResolution, "5");
        Tick(d, CSetTextureDlg::kIdColourAdjust, true);
        PressOk(d);
        return d.result();
    });
    ASSERT_EQ(dlg.DoModal(), platform::kIdOk);
    EXPECT_EQ(width, "3000");
    EXPECT_EQ(height, "1250");
    EXPECT_EQ(typed, "0");
    EXPECT_EQ(typedHeight, "0");
    EXPECT_EQ(negative, "0 0");
    // The range text is the TIN width itself with six decimals, not divided by the resolution.
    EXPECT_EQ(range, "6000.000000");
    EXPECT_EQ(unit, "[ft/pixel]");
    EXPECT_DOUBLE_EQ(dlg.m_dResolution, 5);
    EXPECT_EQ(dlg.m_bColorAdjust, 1);
}

}  // namespace
