// The points and layers of a model as a user reaches them: the coordinate list of the
// demonstration model, a new layer, a point moved to it and saved, and the screens
// switched by their keys.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include "tests/support/file_bytes.h"

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class ModelPointsJourney : public Journey {
protected:
    // A project that lists a copy of the demonstration model.
    std::string MakeProject() {
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        return demo.project;
    }
    // The dialog of an item of the Data menu, chosen with the mouse (Layer Setting at 29,
    // Coordinate List at 141 pixels down). The dialog showing is the proof that the click
    // landed: a loaded program may draw the menu before it takes input, or make the main
    // window active with the first click after a tool window closed, so the choice is
    // tried again after an Escape.
    std::optional<journeys::WindowInfo> OpenFromDataMenu(int y, const std::string& title) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const journeys::Image before = screen().Capture(200, 20, 200, 30);
            screen().Click(227, 8);
            if (screen().WaitForScreen(
                    [&](const journeys::Image& shot) {
                        return shot.Crop(200, 20, 200, 30).CountDifferent(before) > 100;
                    },
                    3s)) {
                screen().Click(286, y);
                if (auto dialog = screen().WaitForDialog(title, 5s))
                    return dialog;
            }
            screen().Key("Escape");
        }
        return std::nullopt;
    }
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    std::string model_;
};

TEST_F(ModelPointsJourney, ListsThePointsMovesOneToANewLayerAndSwitchesScreens) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string project = MakeProject();
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";

    // The model from the project tree: "Site", then "Monument" below it.
    ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);
    ASSERT_TRUE(screen().WaitForWindow("Monument", 20s)) << "the model did not open";
    Shot("model opened");

    // F7, F5, F6 and F4 switch the screens: the menu and tool bars change each time.
    auto band = [&](const std::string& label) { return Shot(label).Crop(0, 0, main->width, 120); };
    journeys::Image previous = band("model screen");
    for (const char* key : {"F7", "F5", "F6", "F4"}) {
        screen().MoveTo(main->width / 2, main->height / 2);
        screen().Key(key);
        journeys::Image now;
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const journeys::Image& shot) {
                now = shot.Crop(0, 0, main->width, 120);
                return now.CountDifferent(previous) > 200;
            },
            10s))
            << key << " did not change the screen";
        // A screen switch redraws its bars in several passes; the next key and the menus
        // below are measured against the finished bars, not a pass of this one.
        previous = screen().WaitForStill(0, 0, main->width, 120, 10s);
        band(std::string("after ") + key);
    }

    // Coordinate List lists the eleven points of the model.
    auto list = OpenFromDataMenu(141, "Coordinate List");
    ASSERT_TRUE(list) << "the coordinate list did not appear";
    const journeys::Image listShot = Shot("coordinate list");
    // Rows of text fill the list's upper part; an empty list would be plain white.
    const journeys::Image rows = listShot.Crop(list->x + 20, list->y + 60, 300, 150);
    EXPECT_LT(rows.ShareOf({255, 255, 255}), 0.95);

    // Data > Layer Setting, New: the proposed layer is taken with OK twice. Dialogs are
    // driven by the mouse, since without a window manager the keyboard follows it.
    ClickAt(*list, 420, 230, 385, 213);  // Close
    ASSERT_TRUE(screen().WaitForNoWindow("Coordinate List", 10s));
    auto layers = OpenFromDataMenu(29, "Layer Setting");
    ASSERT_TRUE(layers) << "Layer Setting did not appear";
    ClickAt(*layers, 300, 190, 261, 53);  // New

    auto info = screen().WaitForDialog("Layer Information", 10s);
    ASSERT_TRUE(info);
    Shot("new layer");
    ClickAt(*info, 250, 150, 155, 133);  // OK
    ASSERT_TRUE(screen().WaitForNoWindow("Layer Information", 10s));
    ClickAt(*layers, 300, 190, 261, 155);  // OK
    ASSERT_TRUE(screen().WaitForNoWindow("Layer Setting", 10s));

    // The last point to the new (now current) layer from the coordinate list.
    list = OpenFromDataMenu(141, "Coordinate List");
    ASSERT_TRUE(list);
    // The row of the last point, P11 (rows are 17 pixels high below the header).
    screen().Click(list->x + int(10.0 * list->width / 420) + 70,
                   list->y + int(22.0 * list->height / 230) + 34 + 10 * 17);
    ClickAt(*list, 420, 230, 303, 213);  // Change Layer
    auto choice = screen().WaitForDialog("Layer", 10s);
    ASSERT_TRUE(choice);
    Shot("choose layer");
    ClickAt(*choice, 220, 80, 125, 63);  // OK
    ASSERT_TRUE(screen().WaitForNoWindow("Layer", 10s));
    Shot("point moved");
    ClickAt(*list, 420, 230, 385, 213);  // Close
    ASSERT_TRUE(screen().WaitForNoWindow("Coordinate List", 10s));

    // Saved with the tool bar's Save button, the point file holds the point on the new
    // layer.
    screen().Click(94, 76);
    const std::string pointFile = model_ + "Monument.point";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(pointFile).find(
                       "P11,3.500000,-3.000000,0.000000,Courtyard1,") != std::string::npos;
        },
        20s))
        << journeys::ReadFile(pointFile);
}

}  // namespace
