// The views' set-up dialogs from the View menu of the model window: the elevation view
// through two chosen points turns the model view so that the line through them runs across
// the screen, the grid set-up opens and closes with the keys, and the rotation step set to
// 45 degrees is the turn an arrow key gives the elevation view. Where the model's points
// stand on the screen is measured against where each view puts them.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "journeys/screen_points.h"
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
    Shot("model from above");

    // The two points by the keys, each list starting with none chosen: P5 (-5, -5, 0), the
    // fifth of the left list, and P9 (6, 0, 0), the ninth of the right one. The line from P5
    // to P9 runs 24.44 degrees north of east, so the view's kappa is -24.44 degrees.
    auto elevation = OpenFromViewMenu(*main, {"e"}, "Elevation View Setup");
    ASSERT_TRUE(elevation) << "Elevation View Setup did not open";
    for (int i = 0; i < 5; ++i)
        screen().Key("Down");
    screen().Key("Tab");
    for (int i = 0; i < 9; ++i)
        screen().Key("Down");
    screen().WaitForStill(elevation->x, elevation->y, elevation->width, elevation->height, 10s);
    Shot("two points chosen");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Elevation View Setup", 10s))
        << "the two points were refused";
    // Seen from the side, the points stand where the elevation view through P5 and P9 puts
    // them: along the line from P5 to P9 across the screen, and by their height up it. The
    // view is judged once nothing of the dialog is left over it and its crosses are still.
    const auto view = [&](const journeys::Image& s) {
        return s.Crop(main->x + 210, main->y + 140, main->width - 220, main->height - 330);
    };
    constexpr double kKappa = -24.4440;  // -atan2(0 - -5, 6 - -5)
    std::vector<std::pair<int, int>> crosses, last;
    const auto settledOn = [&](double kappa) {
        last.clear();
        return screen().WaitForScreen(
            [&](const journeys::Image& s) {
                crosses = journeys::RedCrosses(view(s));
                const bool still = crosses == last;
                last = crosses;
                return still && journeys::PointsOnCrosses(journeys::ElevationViewOfPoints(kappa),
                                                          crosses, 3.0) >= 10;
            },
            20s);
    };
    EXPECT_TRUE(settledOn(kKappa))
        << "the points do not stand where the elevation view through P5 and P9 puts them: "
        << journeys::PointsOnCrosses(journeys::ElevationViewOfPoints(kKappa), crosses, 3.0)
        << " of 11 on " << crosses.size() << " crosses";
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

    // The Left key turns the elevation view about the vertical by the step: its kappa
    // becomes -24.44 + 45 degrees, and the points stand where that view puts them.
    screen().Focus(*main);
    screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
    screen().Key("Left");
    EXPECT_TRUE(settledOn(kKappa + 45.0))
        << "Left did not turn the view by the 45 degrees set: "
        << journeys::PointsOnCrosses(journeys::ElevationViewOfPoints(kKappa + 45.0), crosses, 3.0)
        << " of 11 points where a turn of 45 degrees puts them, "
        << journeys::PointsOnCrosses(journeys::ElevationViewOfPoints(kKappa), crosses, 3.0)
        << " where they stood";
    Shot("turned by the step");
}

}  // namespace
