// The small editing dialogs as a user reaches them: the point sizes of point clouds and the
// point mark from the model's Settings menu, the New Model dialog refusing an empty and a
// taken name, and the sphere guide's grid of the view that looks out from the station.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class SmallDialogsJourney : public Journey {
protected:
    // The demonstration project with its model open; the main window.
    std::optional<journeys::WindowInfo> StartWithModel(journeys::DemonstrationProject& demo) {
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
        demo = journeys::MakeDemonstrationProject(WorkFolder());
        if (!Launch(kSceneWeaverProgram, {"/nosplash", demo.project}))
            return std::nullopt;
        auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
        if (!main)
            return std::nullopt;
        OpenModelFromProjectPane(*main);
        return main;
    }
    // A double-click on the model in the Project pane, until its TIN shows.
    bool OpenModelFromProjectPane(const journeys::WindowInfo& main) {
        screen().DoubleClick(main.x + 98, main.y + 182);
        const bool shown = screen().WaitForScreen(
            [](const journeys::Image& s) {
                return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
            },
            30s);
        screen().WaitForStill(main.x, main.y, main.width, main.height, 20s);
        return shown;
    }
    // The menu of `menu` and its item of `key`, tried until the dialog titled `title` is up.
    std::optional<journeys::WindowInfo> OpenFromMenu(const journeys::WindowInfo& main,
                                                     const std::string& menu,
                                                     const std::string& key,
                                                     const std::string& title) {
        std::optional<journeys::WindowInfo> dialog;
        journeys::WaitUntil(
            [&] {
                screen().Focus(main);
                screen().MoveTo(main.x + main.width - 200, main.y + 320);
                if (!screen().OpenMenuByKey(menu, 5s))
                    return false;
                screen().Key(key);
                dialog = screen().WaitForDialog(title, 5s);
                if (!dialog)
                    screen().Key("Escape");
                return dialog.has_value();
            },
            30s);
        if (dialog)
            Settle(*dialog);
        return dialog;
    }
    void Settle(const journeys::WindowInfo& dialog) {
        screen().WaitForStill(dialog.x, dialog.y, dialog.width, dialog.height, 10s);
        if (!screen().WaitForFocus(dialog, 3s))
            screen().Focus(dialog);
    }
    // Replaces the focused edit's text.
    void Retype(const std::string& text) {
        screen().Key("a", {"Control_L"});
        if (text.empty())
            screen().Key("Delete");
        else
            screen().Type(text);
    }
    // The message box that refuses a value: shot, then dismissed.
    // Its title is the program's short name, which the main window's title holds too.
    bool Refused(const std::string& label) {
        auto box = screen().WaitForTitle("Scene Weaver", 10s);
        if (!box)
            return false;
        Settle(*box);
        Shot(label);
        screen().Key("Return");
        return journeys::WaitUntil(
            [&] {
                for (const journeys::WindowInfo& w : screen().Windows())
                    if (w.title == "Scene Weaver")
                        return false;
                return true;
            },
            10s);
    }
};

TEST_F(SmallDialogsJourney, PointSizesAreSavedAndThePointMarkKeepsItsRange) {
    journeys::DemonstrationProject demo;
    auto main = StartWithModel(demo);
    ASSERT_TRUE(main) << "the model did not open";
    Shot("model");

    // Settings > Point Size: each list one entry on, the last one back.
    auto sizes = OpenFromMenu(*main, "s", "s", "Point Size of Point Cloud Setting");
    ASSERT_TRUE(sizes) << "Point Size did not open";
    Shot("point sizes as stored");
    screen().Key("Down");
    screen().Key("Tab");
    screen().Key("Down");
    screen().Key("Down");
    screen().Key("Tab");
    screen().Key("Up");
    screen().WaitForStill(sizes->x, sizes->y, sizes->width, sizes->height, 10s);
    Shot("point sizes chosen");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Point Size of Point Cloud Setting", 10s));
    // OK writes the settings at once.
    std::string profile;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            profile = journeys::ReadFile(ProfilePath(kSceneWeaverProfile));
            return profile.find("PtSizeOfPtCld=3") != std::string::npos &&
                   profile.find("PtSizeOfPtCldPreview=4") != std::string::npos &&
                   profile.find("PtSizeOfPtCldSelected=4") != std::string::npos;
        },
        10s))
        << profile;

    // Settings > Set Point Mark: 31 and 0 are refused, 5 is taken.
    auto mark = OpenFromMenu(*main, "s", "m", "Point Mark");
    ASSERT_TRUE(mark) << "Set Point Mark did not open";
    Shot("point mark as stored");
    screen().Key("Tab");
    Retype("31");
    screen().Key("Return");
    ASSERT_TRUE(Refused("point mark 31 refused")) << "a size of 31 was not refused";
    ASSERT_TRUE(screen().FindWindow("Point Mark")) << "the dialog closed on a refused size";
    screen().Focus(*mark);
    Retype("0");
    screen().Key("Return");
    ASSERT_TRUE(Refused("point mark 0 refused")) << "a size of 0 was not refused";
    screen().Focus(*mark);
    Retype("5");
    Shot("point mark 5");
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Point Mark", 10s)) << "a size of 5 was refused";
    // The dialog opens again with the size taken.
    auto again = OpenFromMenu(*main, "s", "m", "Point Mark");
    ASSERT_TRUE(again) << "Set Point Mark did not open again";
    Shot("point mark reopened");
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Point Mark", 10s));
}

TEST_F(SmallDialogsJourney, NewModelRefusesAnEmptyAndATakenName) {
    journeys::DemonstrationProject demo;
    auto main = StartWithModel(demo);
    ASSERT_TRUE(main) << "the model did not open";
    const std::string project = std::filesystem::path(demo.project).parent_path().string() + "/";
    const std::string taken =
        std::filesystem::path(demo.model.substr(0, demo.model.size() - 1)).filename().string();
    ASSERT_FALSE(taken.empty());
    const std::string takenFile = demo.model + taken + ".swm";
    const std::string takenBefore = journeys::ReadFile(takenFile);
    ASSERT_FALSE(takenBefore.empty()) << takenFile;
    // The project file's entries of the model named `name`.
    auto entries = [&](const std::string& name) {
        const std::string text = journeys::ReadFile(demo.project);
        const std::string entry = "<Model Name=\"" + name + "\"";
        int n = 0;
        for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1))
            ++n;
        return n;
    };
    ASSERT_EQ(entries(taken), 1) << journeys::ReadFile(demo.project);

    auto dialog = OpenFromMenu(*main, "p", "n", "New Model");
    ASSERT_TRUE(dialog) << "New Model did not open";
    Shot("new model proposed");
    Retype("");
    screen().Key("Return");
    ASSERT_TRUE(Refused("empty name refused")) << "an empty name was not refused";
    dialog = screen().WaitForDialog("New Model", 10s);
    ASSERT_TRUE(dialog) << "the dialog did not come back";
    Settle(*dialog);
    Shot("new model after the empty name");
    Retype(taken);
    screen().Key("Return");
    ASSERT_TRUE(Refused("taken name refused")) << "the name of the open model was not refused";
    dialog = screen().WaitForDialog("New Model", 10s);
    ASSERT_TRUE(dialog) << "the dialog did not come back";
    Settle(*dialog);
    Retype("Facade");
    Shot("new name");
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("New Model", 10s));
    EXPECT_TRUE(
        journeys::WaitUntil([&] { return std::filesystem::is_directory(project + "Facade"); }, 20s))
        << "no folder for the new model in " << project;
    // The project lists the new model beside the old one, which the refused name left as
    // it was, and the main window shows the new model.
    EXPECT_TRUE(journeys::WaitUntil([&] { return entries("Facade") == 1; }, 20s))
        << journeys::ReadFile(demo.project);
    EXPECT_EQ(entries(taken), 1) << journeys::ReadFile(demo.project);
    EXPECT_EQ(entries(""), 0) << journeys::ReadFile(demo.project);
    EXPECT_EQ(journeys::ReadFile(takenFile), takenBefore) << "the taken model was written over";
    EXPECT_TRUE(screen().WaitForWindow("Facade", 20s)) << "the main window shows no new model";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    Shot("new model open");
}

// The view looks out from the station once an instrument is connected: the laser scanner's
// simulator on loopback.
TEST_F(SmallDialogsJourney, SphereGridOfTheStationViewTakesItsStepInDegrees) {
    scanner_sim::SimScanner scanner;
    scanner_sim::TcpScannerServer server(scanner);
    std::string model;
    auto main = ConnectLaserScanner(kSceneWeaverProgram, server.port(), &model);
    ASSERT_TRUE(main);
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    const journeys::Image guide = screen().Capture(main->x, main->y, main->width, main->height);
    Shot("station view with its guide");
    // The guide's lines in the grid-line colour, in the view right of the scanner's sheet.
    const journeys::Rgb gridLines{0x40, 0x80, 0x80};
    auto linePixels = [&](const journeys::Image& shot) {
        const journeys::Image view = shot.Crop(560, 140, main->width - 580, 700);
        return view.ShareOf(gridLines, 10) * view.width() * view.height();
    };
    const double linesAt10 = linePixels(guide);
    EXPECT_GT(linesAt10, 2000.0) << "the guide's circles every 10 degrees";
    // The meridians crossing a row just below the horizon, where no circle runs: their
    // columns, right of the sheet. The view looks along the meridian of azimuth 0 and spans
    // some 42 degrees to either side.
    auto meridians = [&](const journeys::Image& shot) {
        std::vector<int> columns;
        const int y = main->y + 520;
        bool on = false;
        for (int x = 620; x < main->width - 10; ++x) {
            const journeys::Rgb p = shot.at(main->x + x, y);
            const bool line = std::abs(p.r - gridLines.r) <= 12 &&
                              std::abs(p.g - gridLines.g) <= 12 &&
                              std::abs(p.b - gridLines.b) <= 12;
            if (line && !on)
                columns.push_back(x);
            on = line;
        }
        return columns;
    };
    const std::vector<int> at10 = meridians(guide);
    EXPECT_GE(at10.size(), 5u) << "meridians every 10 degrees: " << ::testing::PrintToString(at10);

    auto grid = OpenFromMenu(*main, "v", "g", "Grid Setting (Sphere)");
    ASSERT_TRUE(grid) << "Grid Setup did not open the sphere's grid";
    Shot("sphere grid automatic");
    // "Automatic Setting" off, then the step: 0.5 and 91 are refused.
    screen().Key("space");
    screen().Key("Tab");
    Retype("0.5");
    screen().Key("Return");
    ASSERT_TRUE(Refused("step 0.5 refused")) << "a step of 0.5 was not refused";
    ASSERT_TRUE(screen().FindWindow("Grid Setting (Sphere)")) << "the dialog closed";
    screen().Focus(*grid);
    Retype("91");
    screen().Key("Return");
    ASSERT_TRUE(Refused("step 91 refused")) << "a step of 91 was not refused";
    screen().Focus(*grid);
    Retype("45");
    Shot("sphere grid 45");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Grid Setting (Sphere)", 10s)) << "45 was refused";
    // Circles every 45 degrees instead of 10: the guide thins out to the horizon and the
    // meridian ahead.
    double linesAt45 = linesAt10;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return (linesAt45 = linePixels(s.Crop(main->x, main->y, main->width, main->height))) <
                   linesAt10 / 2;
        },
        20s))
        << "the guide did not thin out: " << linesAt10 << " pixels of lines, then " << linesAt45;
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    const journeys::Image at45 = Shot("station view at 45 degrees");
    // Every 45 degrees, the meridian ahead is the only one in the view, at its middle, where
    // the 10-degree guide had its meridian of azimuth 0 too.
    const std::vector<int> left = meridians(at45);
    ASSERT_EQ(left.size(), 1u) << "meridians every 45 degrees: " << ::testing::PrintToString(left);
    EXPECT_TRUE(
        std::any_of(at10.begin(), at10.end(), [&](int x) { return std::abs(x - left[0]) <= 2; }))
        << "the meridian ahead moved: " << left[0] << " among " << ::testing::PrintToString(at10);
}

}  // namespace
