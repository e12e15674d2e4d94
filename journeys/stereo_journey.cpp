// The stereo window as a user reaches it on the demonstration model: the orientation screen
// opens the photographs and calculates the orientation, Orientation > Stereo Screen opens the
// first pair in its two views, the mouse moves the mark over the left view and the wheel
// changes the parallax, which the status bar's 3D readout follows.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "journeys/harness.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class StereoJourney : public Journey {
protected:
    // A project that lists a copy of the demonstration model, so that the stereo model the
    // pair writes stays out of the source tree.
    std::string MakeProject() {
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        return demo.project;
    }
    bool WaitForChange(const journeys::Image& before, int x, int y, int w, int h, long pixels,
                       std::chrono::milliseconds deadline) {
        return screen().WaitForScreen(
            [&](const journeys::Image& shot) {
                return shot.Crop(x, y, w, h).CountDifferent(before) > pixels;
            },
            deadline);
    }
    std::string model_;
};

TEST_F(StereoJourney, OpenAPairMoveTheMarkAndTurnTheParallax) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string project = MakeProject();
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);
    ASSERT_TRUE(screen().WaitForWindow("Monument", 30s)) << "the model did not open";
    screen().Focus(*main);

    // The orientation screen, its photographs and the orientation of the cameras.
    const journeys::Image before = screen().Capture();
    screen().MoveTo(main->width / 2, main->height / 2);
    screen().Key("F7");
    ASSERT_TRUE(
        WaitForChange(before.Crop(0, 0, main->width, 120), 0, 0, main->width, 120, 200, 10s))
        << "F7 did not change the screen";
    // Orientation > Open Image.
    ASSERT_TRUE(screen().ChooseFromMenu(
        "o", "o", [&] { return std::filesystem::exists(model_ + "Pyramid/~img_1.1.tmp"); }, 90s))
        << "the photographs did not open";
    screen().Click(main->width * 3 / 4, 250);
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    screen().Key("c");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(model_ + "BundleResult.txt"); }, 60s))
        << "Calculate Orientation wrote no result";
    // The orientation's result sheet comes up over the views: it is closed (Esc, else its
    // Close button at the bottom right).
    if (auto sheet = screen().WaitForWindow("Orientation Result", 10s)) {
        screen().Focus(*sheet);
        screen().Key("Escape");
        if (!screen().WaitForNoWindow("Orientation Result", 3s))
            screen().Click(sheet->x + sheet->width - 86, sheet->y + sheet->height - 34);
        EXPECT_TRUE(screen().WaitForNoWindow("Orientation Result", 5s))
            << "the result sheet stayed open";
        screen().Focus(*main);
    }

    // Orientation > Stereo Screen: the first pair's epipolar images are made and shown.
    const journeys::Image oriented = Shot("oriented");
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    screen().Key("e");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string pair = model_ + "img_1_img_2/";
            return (std::filesystem::exists(pair + "L0.bmp") &&
                    std::filesystem::exists(pair + "R0.bmp")) ||
                   (std::filesystem::exists(pair + "L1.bmp") &&
                    std::filesystem::exists(pair + "R1.bmp"));
        },
        60s))
        << "the pair's epipolar images were not made";
    ASSERT_TRUE(screen().WaitForWindow("Stereo ( img_1 - img_2 )", 30s))
        << "the stereo window did not open";
    // Both columns show their picture (not the black of an empty view).
    const int top = 140, height = 300, half = (main->width - 210) / 2;
    const auto shows = [&](const journeys::Image& shot, int x) {
        return 1.0 - shot.Crop(x, top, half - 20, height).ShareOf({0, 0, 0}, 10) > 0.5;
    };
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) { return shows(shot, 215) && shows(shot, 215 + half); },
        20s))
        << "the two views do not show the pair";
    const journeys::Image opened = Shot("pair opened");

    // The mark follows the mouse over the left view; the readout shows its ground point.
    const int barY = main->height - 24;
    const journeys::Image bar = opened.Crop(0, barY, main->width / 2, 24);
    screen().MoveTo(215 + half / 2, top + 120);
    screen().MoveTo(215 + half / 2 + 10, top + 130);
    EXPECT_TRUE(WaitForChange(bar, 0, barY, main->width / 2, 24, 20, 10s))
        << "the readout did not follow the mark";
    const journeys::Image moved = Shot("mark moved");
    // Ten notches toward the user with Ctrl: the right mark moves, the height changes.
    const journeys::Image readout = moved.Crop(0, barY, main->width / 2, 24);
    screen().KeyDown("Control_L");
    screen().Wheel(215 + half / 2 + 10, top + 130, -3);
    screen().KeyUp("Control_L");
    EXPECT_TRUE(WaitForChange(readout, 0, barY, main->width / 2, 24, 20, 10s))
        << "the wheel did not change the readout";
    EXPECT_TRUE(
        WaitForChange(moved.Crop(215 + half, top, half, 400), 215 + half, top, half, 400, 20, 10s))
        << "the right mark did not move";
    Shot("parallax changed");
}

}  // namespace
