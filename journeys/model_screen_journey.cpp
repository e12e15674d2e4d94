// The screens' menus as a user reaches them with the keys: on the screen without a project,
// with a project and none of its models open, and on the model, registration (F6) and
// orientation (F7) screens with the demonstration model open, each item below opens its
// dialog (checked by its title and by the texts a screen reader reads on it: its labels,
// buttons, check boxes and group titles), Escape closes it again, and the main window stays
// for the next one. Polyline Length with no polyline selected asks for one instead of opening its
// dialog; the Coordinate System dialog shows its pictures of the axes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverBoxTitle;
using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// A menu item by its keys (Alt and the menu's letter, then the item's letter) and the
// title of the dialog it opens; the program's name alone for a message box.
struct MenuDialog {
    const char* menu;
    const char* item;
    const char* title;
    // The texts a screen reader reads on the dialog's face (its labels, buttons, check boxes
    // and group titles), each of which it shows; the box's message for a message box.
    std::vector<std::string> labels;
    // The item shares its letter with another of its menu: the letter only reaches it, and
    // Return chooses it.
    bool sharedLetter = false;
};

// The Settings and Help dialogs, the same on every screen that has them.
// Settings > Coordinate System
const MenuDialog kCoordinateSystemSetting = {
    "s",
    "c",
    "Coordinate System Setting",
    {"Please select coordinate system for work of this software.", "Mathematical ( XYZ : ENH )",
     "Surveying ( XYZ : NEH )", "OK", "Cancel"}};
// Settings > Unit
const MenuDialog kUnitSetting = {
    "s",
    "u",
    "Unit Setting",
    {"Please select unit of 3D data for work of this software.", "[ m ]", "[ mm ]", "[ ft ]",
     "[ ft ]  ( U.S. Survey )", "[ in ]", "OK", "Cancel"}};
// Settings > Vertical Angle Type
const MenuDialog kVerticalAngleSetting = {
    "s",
    "v",
    "Vertical Angle Setting",
    {"Please select vertical angle type for work of this software.", "Vertical Angle Type",
     "Zenith = 0", "Horizon = 0", "OK", "Cancel"}};
// Settings > Auto Save
const MenuDialog kAutoSaveSetting = {
    "s",
    "a",
    "Auto Save Setting",
    {"The auto saving of data for the recovery is done at the following intervals.", "minute", "OK",
     "Cancel"}};
// Settings > Undo Setup
const MenuDialog kUndoSettings = {
    "s",
    "n",
    "Undo Settings",
    {"Please select enable or disable of undoing.", "Enable", "Disable", "Undo History",
     "Maximum times of undoing:", "Clear History", "OK", "Cancel"}};
// Help > About Scene Weaver
const MenuDialog kAboutSceneWeaver = {
    "h", "a", "About Scene Weaver", {"Kestra Scene Weaver Std", "Copyright (C) Kestra", "OK"}};

// Data and Mode share the letter D, and Mode's R is Remote Mode: Rotational Transformation is
// asked for by the first Alt+D, before the other Data items.
const MenuDialog kModelScreenDialogs[] = {
    // Data > Rotational Transformation
    {"d",
     "r",
     "Rotation Angles",
     {"Rotation Angle", "Omega", "[deg]", "Phi", "Kappa", "OK", "Cancel"}},
    // TIN > Select Triangle
    {"t",
     "s",
     "Select Triangle",
     {"Acute triangles on outlines of TINs will be selected.",
      "Please input the threshold of angle."}},
    // Project > New Model
    {"p", "n", "New Model", {"Model Name:", "OK", "Cancel"}},
    // Data > Layer Setting
    {"d",
     "y",
     "Layer Setting",
     {"Current Layer", "Layers:", "Current Layer(R)", "New(N)", "Change(C)", "Merge(B)",
      "Delete(D)", "OK", "Cancel"}},
    // Data > Parallel Translation
    {"d",
     "t",
     "Parallel Translation",
     {"X Shift", "[m]", "Y Shift", "[m]", "Z Shift", "[m]", "OK", "Cancel"}},
    // Data > Axis Conversion
    {"d", "a", "Axis Conversion", {"New X", "New Y", "New Z", "OK", "Cancel"}},
    // View > Interval
    {"v",
     "d",
     "Rotation Interval",
     {"Please input rotation interval when the numeric key, cursor key, and tool button pressed.",
      "[deg]", "OK", "Cancel"},
     true},
    // View > Grid Setup
    {"v",
     "g",
     "Grid Setting",
     {"Automatic Setting", "Grid Interval", "[m]", "Grid Value", "Grid Value Interval", "OK",
      "Cancel"}},
    // View > Clip 3D Area
    {"v", "b", "Clip 3D Area", {"X", "Y", "Z", "OK", "Close"}},
    // Data > Snap
    {"d",
     "n",
     "Snap Setting",
     {"Free", "Point", "Polyline Vertex", "Polyline Side", "TIN Vertex", "Point Cloud Point",
      "Dynamic Interpolation", "m", "Close"}},
    kCoordinateSystemSetting,
    kUnitSetting,
    kVerticalAngleSetting,
    kAutoSaveSetting,
    kUndoSettings,
    // Settings > Point Size
    {"s",
     "s",
     "Point Size of Point Cloud Setting",
     {"Point  Size:", "Preview Point Size:", "Selected Point Size:", "OK", "Cancel"}},
    kAboutSceneWeaver,
};

// A project open and none of its models: the project's own commands.
const MenuDialog kProjectScreenDialogs[] = {
    // Project > New Model
    {"p", "n", "New Model", {"Model Name:", "OK", "Cancel"}},
    // File > New Project: close this one first?
    {"f",
     "w",
     kSceneWeaverBoxTitle,
     {"Are you sure you want to close current project?", "Yes", "No"}},
    kCoordinateSystemSetting,
    kUnitSetting,
    kAboutSceneWeaver,
};

// The registration screen (F6) with the demonstration model open.
const MenuDialog kRegistrationScreenDialogs[] = {
    // Registration > Register Models with Tie Points
    {"r",
     "t",
     "Registration",
     {"Current Model:", "Place of model folders:", "...", "Source Models:", ">>", "<<",
      "Registered Models:", "OK", "Cancel"}},
    // Registration > Register Models with OCC/BS
    {"r",
     "o",
     "Registration",
     {"Current Model:", "Place of model folders:", "...", "Source Models:", ">>", "<<",
      "Registered Models:", "OK", "Cancel"}},
    kCoordinateSystemSetting,
    kUnitSetting,
    kAutoSaveSetting,
    kAboutSceneWeaver,
};

// The orientation screen (F7) with the demonstration model open.
const MenuDialog kOrientationScreenDialogs[] = {
    kCoordinateSystemSetting, kUnitSetting, kAutoSaveSetting, kUndoSettings, kAboutSceneWeaver,
};

const MenuDialog kNoProjectScreenDialogs[] = {
    kCoordinateSystemSetting,
    kUnitSetting,
    kVerticalAngleSetting,
    kAutoSaveSetting,
    // File > New Project
    {"f",
     "w",
     "New Project",
     {"Please input project name.", "The project folder is created in the following place.",
      "Change...", "OK", "Cancel"}},
    kAboutSceneWeaver,
};

// The blue of the axis letters in the Coordinate System dialog's pictures.
constexpr journeys::Rgb kAxisLetterBlue{0x1F, 0x5F, 0xBF};

class ModelScreenJourney : public Journey {
protected:
    void WriteSettings() {
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    }
    // The demonstration model open and the screen of `key` (F6, F7) entered: its menu and
    // tool bars replace the model screen's.
    std::optional<journeys::WindowInfo> OpenScreen(const std::string& key) {
        WriteSettings();
        std::optional<journeys::WindowInfo> main =
            OpenDemonstrationModel(kSceneWeaverProgram, nullptr, AccessibilityEnvironment());
        if (!main)
            return std::nullopt;
        const journeys::Image bars = screen().Capture(0, 0, ScreenWidth(), 60);
        screen().Focus(*main);
        screen().MoveTo(main->x + main->width - 300, main->y + main->height / 2);
        screen().Key(key);
        if (!screen().WaitForScreen(
                [&](const journeys::Image& shot) {
                    return shot.Crop(0, 0, ScreenWidth(), 60).CountDifferent(bars) > 50;
                },
                10s)) {
            ADD_FAILURE() << key << " did not change the menu and tool bars";
            return std::nullopt;
        }
        screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
        Shot(key + " screen");
        return main;
    }
    bool WindowTitled(const std::string& title) {
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.title == title)
                return true;
        return false;
    }
    // Opens each item's dialog from the main window with the keys, checks its title, lets
    // `check` look at it, and closes it with Escape. The titles of the dialogs that opened.
    template <size_t N>
    std::vector<std::string> OpenEach(
        const journeys::WindowInfo& main, const MenuDialog (&items)[N],
        const std::function<void(const MenuDialog&, const journeys::WindowInfo&)>& check = {}) {
        const int x = main.x + main.width - 300, y = main.y + main.height / 2;
        std::vector<std::string> opened;
        for (const MenuDialog& step : items) {
            std::optional<journeys::WindowInfo> dialog;
            journeys::WaitUntil(
                [&] {
                    screen().Focus(main);
                    screen().MoveTo(x, y);
                    if (!screen().OpenMenuByKey(step.menu, 5s))
                        return false;
                    screen().Key(step.item);
                    if (step.sharedLetter)
                        screen().Key("Return");
                    // The main window's title holds the program's name too: a message box is
                    // known by its whole title.
                    dialog = std::string(step.title) == kSceneWeaverBoxTitle
                                 ? screen().WaitForTitle(step.title, 5s)
                                 : screen().WaitForDialog(step.title, 5s);
                    if (!dialog)
                        screen().Key("Escape");
                    return dialog.has_value();
                },
                30s);
            if (!dialog) {
                ADD_FAILURE() << step.title << " did not open from Alt+" << step.menu << ", "
                              << step.item;
                Shot(std::string("missing ") + step.title);
                continue;
            }
            EXPECT_EQ(dialog->title, step.title);
            screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 10s);
            Shot(step.title);
            const std::vector<std::string> texts = DialogTexts(*dialog, 10s);
            for (const std::string& label : step.labels)
                EXPECT_NE(std::find(texts.begin(), texts.end(), label), texts.end())
                    << step.title << " does not read \"" << label
                    << "\"; it reads: " << ::testing::PrintToString(texts);
            if (check)
                check(step, *dialog);
            opened.push_back(dialog->title);
            screen().Key("Escape");
            EXPECT_TRUE(journeys::WaitUntil([&] { return !WindowTitled(step.title); }, 10s))
                << step.title << " stayed after Escape";
        }
        return opened;
    }
};

TEST_F(ModelScreenJourney, TheDialogsOfTheScreenWithoutAProjectOpenAndCloseWithEscape) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash"}, AccessibilityEnvironment()));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    const std::vector<std::string> opened =
        OpenEach(*main, kNoProjectScreenDialogs,
                 [&](const MenuDialog& step, const journeys::WindowInfo& dialog) {
                     if (std::string(step.title) != "Coordinate System Setting")
                         return;
                     const journeys::Image face =
                         screen().Capture(dialog.x, dialog.y, dialog.width, dialog.height);
                     EXPECT_GT(face.ShareOf(kAxisLetterBlue, 12), 0.0)
                         << "the pictures of the axes do not show";
                 });
    EXPECT_EQ(opened.size(), std::size(kNoProjectScreenDialogs));
    EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value());
}

TEST_F(ModelScreenJourney, EachDialogOfTheModelMenusOpensAndClosesWithEscape) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(
        Launch(kSceneWeaverProgram, {"/nosplash", demo.project}, AccessibilityEnvironment()));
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
    const int viewX = main->x + main->width - 300, viewY = main->y + main->height / 2;

    const std::vector<std::string> opened = OpenEach(*main, kModelScreenDialogs);
    EXPECT_EQ(opened.size(), std::size(kModelScreenDialogs));

    // Measure > Polyline Length with no polyline selected: the program's message box asks
    // for one, and the dialog does not open.
    std::optional<journeys::WindowInfo> box;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            screen().Focus(*main);
            screen().MoveTo(viewX, viewY);
            if (!screen().OpenMenuByKey("m", 5s))
                return false;
            screen().Key("l");
            box = screen().WaitForTitle("Scene Weaver", 5s);
            return box.has_value();
        },
        30s))
        << "Polyline Length gave no message without a selected polyline";
    EXPECT_FALSE(WindowTitled("Polyline Length"));
    Shot("polyline length asks for a polyline");
    // The box is answered with the keyboard once it holds it.
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            screen().Focus(*box);
            screen().Key("Return");
            return journeys::WaitUntil([&] { return !WindowTitled("Scene Weaver"); }, 3s);
        },
        20s))
        << "the message stayed";
    EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value());
}

TEST_F(ModelScreenJourney, TheDialogsOfTheProjectScreenOpenAndCloseWithEscape) {
    WriteSettings();
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    ASSERT_TRUE(
        Launch(kSceneWeaverProgram, {"/nosplash", demo.project}, AccessibilityEnvironment()));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    const std::vector<std::string> opened = OpenEach(*main, kProjectScreenDialogs);
    EXPECT_EQ(opened.size(), std::size(kProjectScreenDialogs));
    EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value());
}

// The registration screen keeps the model's window alone: its Window menu's tilings show it
// maximised, and Cascade gives it back as a window of its own at the area's corner, as large
// as the area (it once came out as a bare title bar).
TEST_F(ModelScreenJourney, TheDialogsOfTheRegistrationScreenOpenAndCloseWithEscape) {
    const std::optional<journeys::WindowInfo> main = OpenScreen("F6");
    ASSERT_TRUE(main);
    const std::vector<std::string> opened = OpenEach(*main, kRegistrationScreenDialogs);
    EXPECT_EQ(opened.size(), std::size(kRegistrationScreenDialogs));
    EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value());

    const std::vector<std::string> model = {"Model ( Monument )"};
    // A maximised window names itself in brackets in the main window's title.
    const auto maximised = [&] {
        const std::optional<journeys::WindowInfo> now = screen().FindWindow(kSceneWeaverTitle);
        return now && now->title.find("[Model ( Monument )]") != std::string::npos;
    };
    const auto choose = [&](const char* letter) {
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                screen().Focus(*main);
                screen().MoveTo(main->x + main->width - 300, main->y + main->height / 2);
                if (!screen().OpenMenuByKey("w", 5s))
                    return false;
                screen().Key(letter);
                return true;
            },
            30s))
            << "the Window menu did not open";
    };
    choose("v");  // Tile Vertically
    ASSERT_TRUE(journeys::WaitUntil(maximised, 15s)) << "Tile Vertically left the model's window "
                                                     << "as it was, not maximised";
    std::vector<journeys::AccessibleArea> area;
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return (area = DocumentFrames(model)).size() == 1; }, 15s))
        << "the model's window was not read";
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "Cascade, then Tile Horizontally"
                                : "Cascade, then Tile Vertically");
        choose("c");  // Cascade
        EXPECT_TRUE(journeys::WaitUntil([&] { return !maximised(); }, 15s))
            << "Cascade left the model's window maximised";
        std::vector<journeys::AccessibleArea> cascaded;
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                cascaded = DocumentFrames(model);
                return cascaded.size() == 1 && std::abs(cascaded[0].x - area[0].x) <= 2 &&
                       std::abs(cascaded[0].y - area[0].y) <= 2 &&
                       std::abs(cascaded[0].width - area[0].width) <= 2 &&
                       std::abs(cascaded[0].height - area[0].height) <= 2;
            },
            15s))
            << "Cascade did not give the model's window the area" << journeys::AreaPlaces(area)
            << "; it stands" << journeys::AreaPlaces(cascaded);
        Shot("F6 cascade");
        choose(round == 0 ? "h" : "v");
        EXPECT_TRUE(journeys::WaitUntil(maximised, 15s))
            << "the tiling did not maximise the model's window";
    }
}

TEST_F(ModelScreenJourney, TheDialogsOfTheOrientationScreenOpenAndCloseWithEscape) {
    const std::optional<journeys::WindowInfo> main = OpenScreen("F7");
    ASSERT_TRUE(main);
    const std::vector<std::string> opened = OpenEach(*main, kOrientationScreenDialogs);
    EXPECT_EQ(opened.size(), std::size(kOrientationScreenDialogs));
    EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value());
}

}  // namespace
