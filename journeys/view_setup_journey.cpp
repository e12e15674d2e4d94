// The views' set-up dialogs from the View menu of the model window: the elevation view
// through two chosen points turns the model view, the grid set-up and the rotation step open
// and close with the keys.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/image_tools.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class ViewSetupJourney : public Journey {
protected:
    // View > the item of `keys`, tried until the dialog titled `title` is up.
    std::optional<journeys::WindowInfo> OpenFromViewMenu(const journeys::WindowInfo& main,
                                                         const std::vector<std::string>& keys,
                                                         const std::string& title) {
        std::optional<journeys::WindowInfo> dialog;
        journeys::WaitUntil(
            [&] {
                screen().Focus(main);
                screen().MoveTo(main.x + main.width - 200, main.y + 320);
                if (!screen().OpenMenuByKey("v", 5s))
                    return false;
                for (const std::string& key : keys)
                    screen().Key(key);
                dialog = screen().WaitForDialog(title, 5s);
                if (!dialog)
                    screen().Key("Escape");
                return dialog.has_value();
            },
            30s);
        if (dialog) {
            screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 10s);
            if (!screen().WaitForFocus(*dialog, 3s))
                screen().Focus(*dialog);
        }
        return dialog;
    }
};

TEST_F(ViewSetupJourney, TurnsToAnElevationViewThroughTwoPointsAndSetsTheGridAndStep) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().DoubleClick(main->x + 98, main->y + 182);
    ASSERT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& s) {
            return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
        },
        30s))
        << "the model did not open";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    const journeys::Image top = screen().Capture(main->x, main->y, main->width, main->height);
    Shot("model from above");

    // The two points by the keys: the first of the left list, the second of the right one.
    auto elevation = OpenFromViewMenu(*main, {"e"}, "Elevation View Setup");
    ASSERT_TRUE(elevation) << "Elevation View Setup did not open";
    screen().Key("Down");
    screen().Key("Tab");
    screen().Key("Down");
    screen().Key("Down");
    screen().WaitForStill(elevation->x, elevation->y, elevation->width, elevation->height, 10s);
    Shot("two points chosen");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Elevation View Setup", 10s))
        << "the two points were refused";
    // From above the TIN fills the view; seen edge on, little of its green is left.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(main->x, main->y, main->width, main->height).CountDifferent(top) > 50000;
        },
        20s))
        << "the view did not turn";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("elevation view");

    auto grid = OpenFromViewMenu(*main, {"g"}, "Grid Setting");
    ASSERT_TRUE(grid) << "Grid Setting did not open";
    Shot("grid setting");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Grid Setting", 10s)) << "the grid was refused";

    // "Interval" shares its letter with "Preview Settings": the first press reaches it.
    auto step = OpenFromViewMenu(*main, {"d", "Return"}, "Rotation Interval");
    ASSERT_TRUE(step) << "Rotation Interval did not open";
    screen().Key("a", {"Control_L"});
    screen().Type("45");
    Shot("rotation interval");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Rotation Interval", 10s)) << "the step was refused";
}

}  // namespace
