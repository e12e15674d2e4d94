// The layers and the tie points of the demonstration model as a user reaches them: Data >
// Layer Setting lists the model's layers, and Orientation > Tie Point List lists its points
// against its three photographs, narrowed to the photographs that hold a chosen point.
#include <chrono>
#include <optional>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class LayerTiePointsJourney : public Journey {
protected:
    // A point of a dialog by its place in the template (`cx` by `cy` dialog units).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    // The part of a dialog a template rectangle covers, captured.
    Image Part(const journeys::WindowInfo& w, int cx, int cy, double x, double y, double width,
               double height) {
        return screen().Capture(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy),
                                int(width * w.width / cx), int(height * w.height / cy));
    }
    // Columns of a list image holding dark text, as the share of the image's width.
    static double InkedColumns(const Image& list) {
        int inked = 0;
        for (int x = 0; x < list.width(); ++x)
            for (int y = 0; y < list.height(); ++y) {
                const Rgb c = list.at(x, y);
                if (c.r < 90 && c.g < 90 && c.b < 90) {
                    ++inked;
                    break;
                }
            }
        return list.width() > 0 ? double(inked) / list.width() : 0.0;
    }
};

TEST_F(LayerTiePointsJourney, LayerSettingAndTheTiePointListOfTheDemonstrationModel) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);  // "Monument" in the project tree
    ASSERT_TRUE(screen().WaitForWindow("Monument", 20s)) << "the model did not open";

    // Data > Layer Setting (the menu's 29th pixel row), tried again after an Escape while
    // a loaded program draws the menu before it takes input.
    std::optional<journeys::WindowInfo> layers;
    for (int attempt = 0; attempt < 4 && !layers; ++attempt) {
        const Image before = screen().Capture(200, 20, 200, 30);
        screen().Click(227, 8);
        if (screen().WaitForScreen(
                [&](const Image& shot) {
                    return shot.Crop(200, 20, 200, 30).CountDifferent(before) > 100;
                },
                3s)) {
            screen().Click(286, 29);
            layers = screen().WaitForDialog("Layer Setting", 5s);
        }
        if (!layers)
            screen().Key("Escape");
    }
    ASSERT_TRUE(layers) << "Layer Setting did not appear";
    // The list (template 10, 26, 212 x 156) holds a row per layer: text in most columns.
    const Image list = Part(*layers, 300, 190, 10, 40, 212, 60);
    Shot("layer setting");
    EXPECT_GT(InkedColumns(list), 0.3) << "the layer list looks empty";
    ClickAt(*layers, 300, 190, 261, 175);  // Cancel
    ASSERT_TRUE(screen().WaitForNoWindow("Layer Setting", 10s));

    // The orientation screen from the mode bar's fourth button, then Orientation > Tie
    // Point List, the menu's last item.
    const Image modeBar = screen().Capture(0, 25, 420, 28);
    screen().Click(main->x + 358, main->y + 38);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) { return shot.Crop(0, 25, 420, 28).CountDifferent(modeBar) > 50; },
        10s))
        << "the orientation screen did not come";
    std::optional<journeys::WindowInfo> tiePoints;
    for (int attempt = 0; attempt < 4 && !tiePoints; ++attempt) {
        screen().Focus(*main);
        if (screen().OpenMenuByKey("o", 10s)) {
            screen().Key("Up");
            screen().Key("Return");
            tiePoints = screen().WaitForDialog("Tie Point List (Image)", 10s);
        }
        if (!tiePoints)
            screen().Key("Escape");
    }
    ASSERT_TRUE(tiePoints) << "the tie-point list did not appear";
    // Dialog 479 is 466 x 262 units: the list at (7, 7) 452 x 222, "Show only images
    // sharing selected points." at (132, 238), Close at (409, 236).
    const Image all = Part(*tiePoints, 466, 262, 7, 7, 452, 222);
    Shot("tie point list");
    EXPECT_GT(InkedColumns(all), 0.3) << "the table looks empty";

    // Only the images sharing the selected point: the radio, then the first row and four
    // rows down to P6, which img_1 and img_3 hold and img_2 does not.
    ClickAt(*tiePoints, 466, 262, 137, 243);
    ClickAt(*tiePoints, 466, 262, 30, 24);
    for (int i = 0; i < 4; ++i)
        screen().Key("Down");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& shot) {
            const int x = tiePoints->x + 7 * tiePoints->width / 466;
            const int y = tiePoints->y + 7 * tiePoints->height / 262;
            return shot.Crop(x, y, all.width(), all.height()).CountDifferent(all) > 200;
        },
        10s))
        << "the table did not change";
    const Image sharing = Part(*tiePoints, 466, 262, 7, 7, 452, 222);
    Shot("sharing the selected point");
    EXPECT_LT(InkedColumns(sharing), InkedColumns(all)) << "no image column was hidden";
    ClickAt(*tiePoints, 466, 262, 434, 243);  // Close
    EXPECT_TRUE(screen().WaitForNoWindow("Tie Point List (Image)", 10s));
}

}  // namespace
