// SceneWeaver's journeys: the built program driven as a user drives it.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "journeys/harness.h"
#include "tests/support/image_tools.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

constexpr const char* kProgram = SW_SCENEWEAVER;
constexpr const char* kProfile = "Scene Weaver";
constexpr const char* kMainTitle = "Kestra Scene Weaver";

class SceneWeaverJourney : public Journey {
protected:
    // The answers of the first start's questions, as a user who has run the program before
    // left them.
    void WriteSettledProfile() {
        WriteProfile(kProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kProfile, "System", "Unit", "0");
        WriteProfile(kProfile, "System", "ZenithType", "0");
    }
};

// The demonstration model in a project of its own, copied into the work folder so the
// program may write where it likes.
std::string CopySampleModelWithProject(const std::string& work) {
    namespace fs = std::filesystem;
    fs::copy(fs::path(SW_SOURCE_DIR) / "samples" / "Monument", fs::path(work) / "Monument",
             fs::copy_options::recursive);
    const std::string project = work + "/Monument.swj";
    std::ofstream(project) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Project Name=\"Monument\">\n"
                              "  <Model Name=\"Monument\" File=\"Monument/Monument.swm\" "
                              "ItemState=\"32\" Child=\"0\"/>\n"
                              "</Project>\n";
    return project;
}

// The map's shaded courtyard TIN: its flat faces in the green layer colour at grey level
// 200 (0, 200, 0).
double MapShare(const journeys::Image& shot) {
    return shot.ShareOf(journeys::Rgb{0, 200, 0}, 6);
}
double ModelShare(const journeys::Image& shot) {
    return shot.ShareOf(journeys::Rgb{0, 255, 0}, 30);
}

TEST_F(SceneWeaverJourney, StartsAndExitsThroughTheFileMenu) {
    WriteSettledProfile();
    ASSERT_TRUE(Launch(kProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kMainTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    Shot("started");
    // Maximised even without a window manager: the whole screen.
    EXPECT_EQ(main->x, 0);
    EXPECT_EQ(main->y, 0);
    EXPECT_EQ(main->width, ScreenWidth());
    EXPECT_EQ(main->height, ScreenHeight());

    // File > Exit by its keys, the pointer over the window so that it has the keyboard.
    screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
    screen().Key("f", {"Alt_L"});
    screen().Key("x");
    auto status = WaitExit(20s);
    ASSERT_TRUE(status) << "the program did not end after File > Exit";
    EXPECT_EQ(*status, 0);
}

// The road to the map: the sample project's model opened from the Project pane, View >
// Open Map Window, the map tiled with the model view and scrolled by the wheel, refitted
// (W) to its smaller window, and printed (Ctrl+P) into a PDF file through the print dialog.
TEST_F(SceneWeaverJourney, OpensTheMapZoomsScrollsAndPrintsIt) {
    WriteSettledProfile();
    const std::string project = CopySampleModelWithProject(WorkFolder());
    ASSERT_TRUE(Launch(kProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kMainTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    // The Project pane lists the project at the top of its tree; a double-click opens its
    // branch, a double-click on the model's line below opens the model.
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            const journeys::Image tree = screen().Capture(40, 155, 100, 18);
            return tree.ShareOf(journeys::Rgb{255, 255, 255}, 8) < 0.98;
        },
        20s));
    screen().DoubleClick(78, 164);
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            const journeys::Image row = screen().Capture(60, 175, 80, 14);
            return row.ShareOf(journeys::Rgb{255, 255, 255}, 8) < 0.98;
        },
        10s));
    screen().DoubleClick(98, 182);
    ASSERT_TRUE(
        screen().WaitForScreen([](const journeys::Image& s) { return ModelShare(s) > 0.05; }, 30s))
        << "the model did not open";
    Shot("model_open");

    // View > Open Map Window: the first item the menu offers.
    screen().MoveTo(700, 500);
    screen().Key("v", {"Alt_L"});
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            return screen().Capture(270, 85, 200, 20).ShareOf(journeys::Rgb{48, 140, 198}, 40) >
                   0.3;
        },
        5s));
    screen().Key("Return");
    ASSERT_TRUE(
        screen().WaitForScreen([](const journeys::Image& s) { return MapShare(s) > 0.1; }, 20s))
        << "the map did not show the TIN";
    const journeys::Image opened = Shot("map_open");
    const double openedShare = MapShare(opened);
    // The axis indicator's green lines near the map's bottom-right corner.
    EXPECT_GT(opened.Crop(1100, 650, 180, 200).ShareOf(journeys::Rgb{0, 255, 0}, 10), 0.0);

    // Window > Tile Vertically stacks the map above the model view: half the height, so
    // the map at its old scale runs past the window and scrolls.
    screen().Key("w", {"Alt_L"});
    screen().Key("v");
    ASSERT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& s) { return ModelShare(s) > 0.02 && MapShare(s) > 0.02; }, 10s));
    const journeys::Image tiled = Shot("tiled");
    screen().Wheel(700, 300, -3);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(200, 140, 900, 330).CountDifferent(tiled.Crop(200, 140, 900, 330)) >
                   20000;
        },
        10s))
        << "the map did not scroll";
    const journeys::Image scrolled = Shot("scrolled");

    // Full Display (W) fits the whole map into the smaller window: a smaller scale, so less
    // of the window is TIN than before the tiling took half of it.
    screen().Click(1200, 200);
    screen().Key("w");
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(200, 140, 900, 330).CountDifferent(scrolled.Crop(200, 140, 900, 330)) >
                   20000;
        },
        10s))
        << "the map was not fitted again";
    const journeys::Image fitted = Shot("fitted");
    EXPECT_LT(MapShare(fitted), openedShare);

    // Print (Ctrl+P): the print dialog prints to a PDF file in the home folder.
    screen().Key("p", {"Control_L"});
    ASSERT_TRUE(screen().WaitForWindow("Print", 10s)) << "no print dialog";
    Shot("print_dialog");
    screen().Key("Return");
    const std::string pdf = home() + "/print.pdf";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(pdf, ec) > 1000 && !ec;
        },
        20s))
        << "no PDF was written";
    std::string info;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return testsupport::RunTool("pdfinfo", {pdf}, &info) == 0; }, 10s));
    EXPECT_NE(info.find("Pages:           1"), std::string::npos) << info;
    EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << info;
    Shot("printed");

    // The screenshots for a person to look at, when asked for.
    if (const char* keep = std::getenv("SW_JOURNEY_SHOTS")) {
        opened.SavePng(std::string(keep) + "/map_open.png");
        tiled.SavePng(std::string(keep) + "/tiled.png");
        scrolled.SavePng(std::string(keep) + "/scrolled.png");
        fitted.SavePng(std::string(keep) + "/fitted.png");
    }
}

}  // namespace
