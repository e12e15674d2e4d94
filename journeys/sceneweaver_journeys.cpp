// SceneWeaver's journeys: the built program driven as a user drives it.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>
#include "tests/support/file_bytes.h"

#include "journeys/harness.h"
#include "journeys/screen_points.h"
#include "tests/support/image_tools.h"

namespace {

using namespace std::chrono_literals;
using journeys::Band;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class SceneWeaverJourney : public Journey {
protected:
    // The answers of the first start's questions, as a user who has run the program before
    // left them.
    void WriteSettledProfile() {
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    }

    // A copy of the demonstration project (samples/Monument.swj with its model folder) in
    // the journey's work folder, so the program may write where it likes.
    std::string CopySampleProject() {
        namespace fs = std::filesystem;
        const fs::path samples = fs::path(testsupport::SourceDir()) / "samples";
        fs::copy(samples / "Monument", fs::path(WorkFolder()) / "Monument",
                 fs::copy_options::recursive);
        fs::copy_file(samples / "Monument.swj", fs::path(WorkFolder()) / "Monument.swj");
        return WorkFolder() + "/Monument.swj";
    }

    // Starts the program on the sample project; the main window once it shows.
    std::optional<journeys::WindowInfo> StartWithSampleProject(
        const std::vector<std::string>& environment = {}) {
        WriteSettledProfile();
        const std::string project = CopySampleProject();
        if (!Launch(kSceneWeaverProgram, {"/nosplash", project}, environment))
            return std::nullopt;
        return screen().WaitForWindow(kSceneWeaverTitle, 30s);
    }

    // The Project pane's tree: the white list below the pane's title at the left edge.
    std::optional<Band> ProjectTree(const Image& shot) {
        const Rgb white{255, 255, 255};
        const int x = 20;
        int top = -1, bottom = -1;
        for (int y = 120; y < shot.height() / 2 + 300 && y < shot.height(); ++y) {
            const bool isWhite = shot.at(x, y) == white;
            if (isWhite && top < 0)
                top = y;
            if (!isWhite && top >= 0) {
                if (y - top > 100) {
                    bottom = y;
                    break;
                }
                top = -1;
            }
        }
        if (top < 0 || bottom < 0)
            return std::nullopt;
        int right = x;
        while (right + 1 < shot.width() && shot.at(right + 1, bottom - 3) == white)
            ++right;
        return Band{top, bottom, 1, right};
    }

    // The lines of dark text the tree shows, in screen coordinates (the selected line, white
    // on the highlight, is left out).
    std::vector<Band> TreeRows() {
        const Image shot = screen().Capture();
        auto tree = ProjectTree(shot);
        if (!tree)
            return {};
        std::vector<Band> rows = journeys::FindBands(
            shot.Crop(tree->left, tree->top, tree->right - tree->left, tree->bottom - tree->top),
            [](Rgb p) { return p.r + p.g + p.b < 300; });
        for (Band& b : rows) {
            b.top += tree->top;
            b.bottom += tree->top;
            b.left += tree->left;
            b.right += tree->left;
        }
        return rows;
    }

    // The model view shows the sample's courtyard TIN in its layer colour, pure green.
    static double ModelShare(const Image& shot) { return shot.ShareOf(Rgb{0, 255, 0}, 30); }

    // Expands the project and double-clicks its model, as a user opens it; true once the
    // 3D view shows the model.
    bool OpenModelFromProjectPane() {
        std::vector<Band> rows;
        if (!journeys::WaitUntil([&] { return !(rows = TreeRows()).empty(); }, 20s))
            return false;
        // The project's own line first: a double-click opens its branch.
        const Band project = rows[0];
        screen().DoubleClick(project.MiddleX(), project.MiddleY());
        auto below = [&] {
            rows = TreeRows();
            std::erase_if(rows, [&](const Band& b) { return b.top <= project.bottom; });
            return rows.size() >= 2;
        };
        if (!journeys::WaitUntil(below, 10s))
            return false;
        Shot("project_expanded");
        // Then the model's line, the first line below the project's.
        screen().DoubleClick(rows[0].MiddleX(), rows[0].MiddleY());
        return screen().WaitForScreen([](const Image& s) { return ModelShare(s) > 0.05; }, 30s);
    }
};

TEST_F(SceneWeaverJourney, StartsAndExitsThroughTheFileMenu) {
    WriteSettledProfile();
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash"}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    Shot("started");
    // Maximised even without a window manager: the whole screen.
    EXPECT_EQ(main->x, 0);
    EXPECT_EQ(main->y, 0);
    EXPECT_EQ(main->width, ScreenWidth());
    EXPECT_EQ(main->height, ScreenHeight());

    // File > Exit by its keys, the pointer over the window so that it has the keyboard.
    screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s)) << "the File menu did not open";
    screen().Key("x");
    auto status = WaitExit(20s);
    ASSERT_TRUE(status) << "the program did not end after File > Exit";
    EXPECT_EQ(*status, 0);
}

// The road into 3D: the sample project, the model from the Project pane, the view taking
// the mouse and the keyboard, and the Caps Lock indicator after a click into the view.
TEST_F(SceneWeaverJourney, OpensTheModelFromTheProjectPaneAndTheViewTakesInput) {
    auto main = StartWithSampleProject();
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(OpenModelFromProjectPane()) << "the model's 3D view did not show the model";
    const Image opened = Shot("model_open");

    // The view: the bounding box of the model's green, well inside the MDI area.
    int left = opened.width(), right = 0, top = opened.height(), bottom = 0;
    for (int y = 0; y < opened.height(); ++y)
        for (int x = 0; x < opened.width(); ++x) {
            const Rgb p = opened.at(x, y);
            if (p.g > 225 && p.r < 30 && p.b < 30) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    ASSERT_LT(left, right);
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;

    // The model opens seen from above, north up: the paving's points stand where such a view
    // puts them. The middle button gives the view the keyboard without zooming; Left turns
    // the view by the model's rotation step, 10 degrees, and Right turns it back.
    const auto groundOn = [&](double kappa) {
        std::vector<std::pair<int, int>> last;
        int best = 0;
        const bool seen = screen().WaitForScreen(
            [&](const Image& s) {
                const std::vector<std::pair<int, int>> crosses = journeys::RedCrosses(s);
                const bool still = crosses == last;
                last = crosses;
                best =
                    journeys::PointsOnCrosses(journeys::TopViewOfGroundPoints(kappa), crosses, 3.0);
                return still && best >= 6;
            },
            20s);
        if (!seen)
            ADD_FAILURE() << best << " of the paving's 7 points stand where a view from above "
                          << "turned by " << kappa << " degrees puts them";
        return seen;
    };
    EXPECT_TRUE(groundOn(0.0));
    screen().Click(cx, cy, 2);
    screen().Key("Left");
    EXPECT_TRUE(groundOn(10.0)) << "Left did not turn the view by the 10 degree step";
    Shot("turned_by_left");
    screen().Key("Right");
    EXPECT_TRUE(groundOn(0.0)) << "Right did not turn the view back";

    // The status bar's key indicators, in the last eighth of its strip: the view's angle and
    // scale panes before them change with every move of the view.
    const int stripTop = ScreenHeight() - 20;
    const int indicators = ScreenWidth() * 7 / 8;
    auto strip = [&] {
        return screen().Capture(indicators, stripTop, ScreenWidth() - indicators, 20);
    };
    ASSERT_FALSE(screen().CapsLockOn());

    // Drags with the left and right buttons, the wheel both ways, and keys, into the view.
    screen().Click(cx, cy);
    screen().Drag(cx, cy, cx + 80, cy + 40, 1);
    screen().Drag(cx, cy, cx - 60, cy + 30, 3);
    screen().Wheel(cx, cy, 3);
    screen().Wheel(cx, cy, -2);
    for (const char* key : {"Left", "Up", "Right", "Down", "Home"})
        screen().Key(key);
    ASSERT_TRUE(program().Running()) << "the program ended under the view's input";
    // The drags and the wheel turned and zoomed the model: the picture changed.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return s.CountDifferent(opened, 24) > 2000; }, 10s));
    Shot("after_input");
    // A right click without moving stops the turning the right drag left; then the view's
    // angle and scale panes settle: the strip to compare with.
    screen().Click(cx, cy, 3);
    Image stripBefore = strip();
    journeys::WaitUntil(
        [&] {
            const Image now = strip();
            const bool same = now.CountDifferent(stripBefore, 8) == 0;
            stripBefore = now;
            return same;
        },
        10s);

    // Caps Lock after a click into the 3D view: "CAP" appears among the indicators, and goes
    // again with the next press.
    // The middle button takes the focus without zooming, as the Zoom tool's left click would.
    screen().Click(cx, cy, 2);
    screen().Key("Caps_Lock");
    EXPECT_TRUE(screen().CapsLockOn());
    const bool shown = journeys::WaitUntil(
        [&] {
            const Image now = strip();
            for (int x = 0; x < now.width(); ++x)
                for (int y = 0; y < now.height(); ++y) {
                    const Rgb a = now.at(x, y), b = stripBefore.at(x, y);
                    if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 120)
                        return true;
                }
            return false;
        },
        10s);
    Shot("caps_lock_on");
    ASSERT_TRUE(shown) << "no indicator appeared in the status bar";
    screen().Key("Caps_Lock");
    EXPECT_TRUE(
        journeys::WaitUntil([&] { return strip().CountDifferent(stripBefore, 40) == 0; }, 10s))
        << "CAP stayed after Caps Lock went off";
}

// libfaketime's clock for the program: the shortest automatic-save interval the settings
// allow is a minute, and the journey lets that minute pass in a second of its own time.
constexpr const char* kFakeTime = "/usr/lib/x86_64-linux-gnu/faketime/libfaketimeMT.so.1";

// Automatic save and recovery: a changed model is copied at the interval of the settings;
// after a crash the next start offers the copy, and the change comes back into the project.
TEST_F(SceneWeaverJourney, AutoSaveCopyComesBackAfterACrash) {
    SW_JOURNEY_NEEDS_TOOL(std::filesystem::exists(kFakeTime), "libfaketime");
    WriteProfile(kSceneWeaverProfile, "System", "AutoSave", "1");
    WriteProfile(kSceneWeaverProfile, "System", "AutoSaveTime", "1");
    // A sanitizer runtime linked dynamically wants to come first; the preloaded clock is
    // harmless before it.
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanOptions = std::string("ASAN_OPTIONS=verify_asan_link_order=0") +
                                    (asan ? std::string(":") + asan : "");
    auto main = StartWithSampleProject({std::string("LD_PRELOAD=") + kFakeTime, "FAKETIME=+0 x60",
                                        "FAKETIME_NO_CACHE=1", asanOptions});
    ASSERT_TRUE(main) << "the main window did not appear";
    ASSERT_TRUE(OpenModelFromProjectPane()) << "the model's 3D view did not show the model";

    // The change: orientation mode (F7) and Calculate Orientation (F9) over the model,
    // which writes the pairs' relative orientations into the model.
    screen().Key("F7");
    screen().Key("F9");
    const std::string backup = RuntimeFolder() + "/kestra/BACKUP_PROJECT/";
    const std::string copiedPair = backup + "Monument/img_1-img_2.rel";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            return std::filesystem::exists(backup + "backuplist.bak") &&
                   std::filesystem::exists(copiedPair);
        },
        30s))
        << "no automatic backup of the changed model";
    Shot("backed_up");
    const std::string pair = journeys::ReadFile(copiedPair);
    EXPECT_FALSE(pair.empty());
    const std::string list = journeys::ReadFile(backup + "backuplist.bak");
    EXPECT_EQ(list.rfind("BACKUPLIST_1.00", 0), 0u) << list;
    EXPECT_NE(list.find(WorkFolder() + "/Monument/Monument.swm"), std::string::npos) << list;
    // The model as saved by the user knows nothing of the calculation yet.
    EXPECT_FALSE(std::filesystem::exists(WorkFolder() + "/Monument/img_1-img_2.rel"));

    Crash();
    Shot("crashed");
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash"}));
    auto question = screen().WaitForDialog("Auto Save", 30s);
    ASSERT_TRUE(question) << "no recovery question after the crash";
    Shot("recovery_question");
    // Yes is the default answer.
    screen().MoveTo(question->x + question->width / 2, question->y + question->height / 2);
    screen().Key("Return");

    // The copy comes into the project beside the model, with the change in it. The project
    // names the copy once the whole folder is over, so the files are looked at after that.
    const std::string recovered = WorkFolder() + "/Monument_2/";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(recovered + "Monument.swm"); }, 30s))
        << "the copy did not come back into the project folder";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(WorkFolder() + "/Monument.swj")
                       .find("Monument_2/Monument.swm") != std::string::npos;
        },
        30s))
        << journeys::ReadFile(WorkFolder() + "/Monument.swj");
    EXPECT_EQ(journeys::ReadFile(recovered + "img_1-img_2.rel"), pair);
    EXPECT_TRUE(std::filesystem::exists(recovered + "img_1.bmp")) << "the images stayed behind";
    ASSERT_TRUE(screen().WaitForWindow(kSceneWeaverTitle, 20s));
    Shot("recovered");
    EXPECT_FALSE(std::filesystem::exists(backup + "backuplist.bak"));
}

// The map's shaded courtyard TIN: its flat faces in the green layer colour at grey level
// 200 (0, 200, 0).
double MapShare(const journeys::Image& shot) {
    return shot.ShareOf(journeys::Rgb{0, 200, 0}, 6);
}

// The road to the map: the sample project's model opened from the Project pane, View >
// Open Map Window, zoomed in and out by the zoom tool, the map tiled with the model view
// and scrolled by the wheel, refitted (W) to its smaller window, and printed (Ctrl+P, the
// scale question, then the print dialog) into a PDF file.
TEST_F(SceneWeaverJourney, OpensTheMapZoomsScrollsAndPrintsIt) {
    WriteSettledProfile();
    const std::string project = journeys::MakeMonumentProject(WorkFolder());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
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

    // View > Open Map Window: the menu opens on Zoom, and Zoom Area, Pan and Open Map
    // Window follow it, all enabled by the model's command map.
    screen().MoveTo(700, 500);
    ASSERT_TRUE(screen().OpenMenuByKey("v", 10s)) << "the View menu did not open";
    for (int i = 0; i < 3; ++i)
        screen().Key("Down");
    screen().Key("Return");
    ASSERT_TRUE(
        screen().WaitForScreen([](const journeys::Image& s) { return MapShare(s) > 0.1; }, 20s))
        << "the map did not show the TIN";
    const journeys::Image opened = Shot("map_open");
    const double openedShare = MapShare(opened);
    // The axis indicator's green lines near the map's bottom-right corner.
    EXPECT_GT(opened.Crop(1100, 650, 180, 200).ShareOf(journeys::Rgb{0, 255, 0}, 10), 0.0);

    // View > Zoom (Z): a left click steps the scale up the zoom ladder, so more of the
    // window is TIN; a right click steps it down below where it was; Z ends the tool and
    // Full Display (W) fits the map again.
    screen().MoveTo(700, 450);
    screen().Key("z");
    screen().Click(700, 450);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) { return MapShare(s) > openedShare * 1.2; }, 10s))
        << "the map did not zoom in";
    const journeys::Image zoomedIn = Shot("zoomed_in");
    const double inShare = MapShare(zoomedIn);
    screen().Click(700, 450, 3);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) { return MapShare(s) < inShare * 0.8; }, 10s))
        << "the map did not zoom out";
    const journeys::Image zoomedOut = Shot("zoomed_out");
    screen().Key("z");
    screen().Key("w");
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return std::abs(MapShare(s) - openedShare) < openedShare * 0.05;
        },
        10s))
        << "the map was not fitted again after zooming";

    // Window > Tile Vertically stacks the map above the model view: half the height, so
    // the map at its old scale runs past the window and scrolls.
    ASSERT_TRUE(screen().OpenMenuByKey("w", 10s)) << "the Window menu did not open";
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
    // Print (Ctrl+P) asks for the scale first; OK keeps the map's own.
    screen().Key("p", {"Control_L"});
    ASSERT_TRUE(screen().WaitForDialog("Scale Setting", 10s)) << "no scale question";
    Shot("scale_question");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Scale Setting", 10s));
    ASSERT_TRUE(screen().WaitForDialog("Print", 10s)) << "no print dialog";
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
        zoomedIn.SavePng(std::string(keep) + "/zoomed_in.png");
        zoomedOut.SavePng(std::string(keep) + "/zoomed_out.png");
    }
}

// The share of a region's pixels that pass a test.
double ShareWhere(const journeys::Image& img, const std::function<bool(journeys::Rgb)>& test) {
    long n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += test(img.at(x, y)) ? 1 : 0;
    return img.width() * img.height() > 0 ? double(n) / (img.width() * img.height()) : 0.0;
}

TEST_F(SceneWeaverJourney, TheDemonstrationScanInEachColourMode) {
    WriteSettledProfile();
    const std::string model = testsupport::SourceDir() + "/samples/Monument/Monument.swm";
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", model}));
    auto main = screen().WaitForWindow("Monument", 60s);
    ASSERT_TRUE(main) << "the model's window did not appear";
    // A band of the paving north of the plinth, and the plinth's top, in the maximised
    // window on the 1280 x 1024 screen; the colour-mode button of the View tool bar.
    constexpr int kBandX = 560, kBandY = 290, kBandW = 360, kBandH = 70;
    constexpr int kTopX = 700, kTopY = 460, kTopW = 60, kTopH = 60;
    constexpr int kColourButtonX = 693, kColourButtonY = 76;
    auto band = [&](const journeys::Image& s) { return s.Crop(kBandX, kBandY, kBandW, kBandH); };
    auto top = [&](const journeys::Image& s) { return s.Crop(kTopX, kTopY, kTopW, kTopH); };
    auto waitFor = [&](const std::function<bool(const journeys::Image&)>& check) {
        return screen().WaitForScreen(check, 60s);
    };

    // Texture: the paving in its own sandy colours.
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return ShareWhere(band(s), [](journeys::Rgb p) {
                   return p.r > p.b + 25 && p.g > p.b + 15 && p.r < 230;
               }) > 0.6;
    })) << "no paving in the texture colours";
    Shot("texture");

    // Each click on the button takes the next mode.
    auto next = [&] { screen().Click(kColourButtonX, kColourButtonY); };
    next();  // 1: grey by intensity
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return ShareWhere(band(s), [](journeys::Rgb p) {
                   return std::abs(p.r - p.g) < 3 && std::abs(p.g - p.b) < 3 && p.r != 192;
               }) > 0.6;
    })) << "the scan is not grey";
    Shot("intensity grey");
    next();  // 2: intensity on the colour ramp: no grey left
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return ShareWhere(band(s), [](journeys::Rgb p) {
                   return std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b}) > 120;
               }) > 0.8;
    })) << "the intensity colours did not come";
    Shot("intensity colour");
    next();  // 3: elevation: the paving low (blue), the plinth's top high (red)
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return ShareWhere(band(s), [](journeys::Rgb p) { return p.b > 200 && p.r < 60; }) > 0.6 &&
               ShareWhere(top(s), [](journeys::Rgb p) { return p.r > 200 && p.b < 60; }) > 0.6;
    })) << "no elevation colours";
    const journeys::Image elevation = Shot("elevation");
    next();  // 4: distance from the eye, on the ramp from red (near) to blue (far)
    // Seen from above, the paving lies mid-ramp (green to cyan, as far as the drawn points
    // stretch the ramp) and the plinth's top, nearer the eye, towards red: a distance taken
    // from anywhere but the eye gives neither.
    const auto mean = [](const journeys::Image& area) {
        double r = 0, g = 0, b = 0;
        for (int y = 0; y < area.height(); ++y)
            for (int x = 0; x < area.width(); ++x) {
                const journeys::Rgb p = area.at(x, y);
                r += p.r, g += p.g, b += p.b;
            }
        const double n = double(area.width()) * area.height();
        return std::array<double, 3>{r / n, g / n, b / n};
    };
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        const auto paving = mean(band(s)), plinth = mean(top(s));
        return band(s).CountDifferent(band(elevation), 30) > kBandW * kBandH / 3 &&
               paving[1] > paving[0] + 100 && plinth[0] - plinth[2] > paving[0] - paving[2] + 40;
    })) << "the distance colours did not come";
    Shot("distance");
    next();  // 5: the layer's colour: "Courtyard" is green
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return band(s).ShareOf(journeys::Rgb{0, 255, 0}, 8) > 0.8;
    })) << "the scan is not in its layer's green";
    Shot("layer");
    next();  // and round to the texture again
    EXPECT_TRUE(waitFor([&](const journeys::Image& s) {
        return band(s).ShareOf(journeys::Rgb{0, 255, 0}, 8) < 0.2;
    }));

    screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s)) << "the File menu did not open";
    screen().Key("x");
    auto status = WaitExit(30s);
    ASSERT_TRUE(status) << "the program did not end after File > Exit";
}

bool ShowsTheTin(const journeys::Image& shot) {
    return shot.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
}

bool ShowsNoTin(const journeys::Image& shot) {
    return shot.ShareOf(journeys::kDemonstrationTinGreen, 12) < 0.0005;
}

TEST_F(SceneWeaverJourney, DeleteUndoRedoAndCloseWithoutSavingKeepTheModel) {
    WriteSettledProfile();
    const std::string project = journeys::MakeDemonstrationProject(WorkFolder()).project;
    const std::string points = WorkFolder() + "/Site/Monument/Monument.point";
    const std::string saved = testsupport::ReadFileBytes(points);
    ASSERT_FALSE(saved.empty());
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";

    // The model's row in the project tree, below the project's.
    const int rowX = main->x + 98, rowY = main->y + 182;
    const int viewX = main->x + main->width - 120, viewY = main->y + 300;
    screen().DoubleClick(rowX, rowY);
    ASSERT_TRUE(screen().WaitForScreen(ShowsTheTin, 30s)) << "the model did not open";
    Shot("opened");

    // Edit > Select All and Delete by their keys, the pointer over the model's view.
    screen().Click(viewX, viewY);
    screen().Key("a", {"Control_L"});
    screen().Key("Delete");
    ASSERT_TRUE(screen().WaitForScreen(ShowsNoTin, 20s)) << "Delete left the TIN";
    Shot("deleted");
    screen().Key("z", {"Control_L"});
    ASSERT_TRUE(screen().WaitForScreen(ShowsTheTin, 20s)) << "Undo did not bring it back";
    Shot("undone");
    screen().Key("y", {"Control_L"});
    ASSERT_TRUE(screen().WaitForScreen(ShowsNoTin, 20s)) << "Redo did not delete again";
    Shot("redone");

    // File > Close Model, and No to saving.
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s)) << "the File menu did not open";
    screen().Key("c");
    // No is given only once the question holds the keyboard: a key sent before is lost.
    ASSERT_TRUE(AnswerMessageBox("save question", 10s, "n")) << "no question about saving";
    ASSERT_TRUE(screen().WaitForScreen(ShowsNoTin, 10s));
    EXPECT_EQ(testsupport::ReadFileBytes(points), saved)
        << "closing without saving kept the saved points";

    // Opened again, the model is whole. A double click that came while the tree was still
    // busy with the closed model is given again.
    bool reopened = false;
    for (int attempt = 0; attempt < 3 && !reopened; ++attempt) {
        screen().DoubleClick(rowX, rowY);
        reopened = screen().WaitForScreen(ShowsTheTin, 15s);
    }
    EXPECT_TRUE(reopened) << "the model did not reopen whole";
    Shot("reopened");
}

}  // namespace
