// The model screen's menus as a user reaches them with the keys: with the demonstration
// model open, each item below opens its dialog (checked by its title), Escape closes it
// again, and the main window stays on the model screen for the next one. Polyline Length
// with no polyline selected asks for one instead of opening its dialog.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// A menu item by its keys (Alt and the menu's letter, then the item's letter) and the
// title of the dialog it opens.
struct MenuDialog {
    const char* menu;
    const char* item;
    const char* title;
};

constexpr MenuDialog kModelScreenDialogs[] = {
    {"d", "y", "Layer Setting"},         // Data > Layer Setting
    {"d", "t", "Parallel Translation"},  // Data > Parallel Translation
    {"d", "a", "Axis Conversion"},       // Data > Axis Conversion
    {"v", "d", "Rotation Interval"},     // View > Interval
    {"v", "g", "Grid Setting"},          // View > Grid Setup
};

class ModelScreenJourney : public Journey {
protected:
    bool WindowTitled(const std::string& title) {
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.title == title)
                return true;
        return false;
    }
};

TEST_F(ModelScreenJourney, EachDialogOfTheModelMenusOpensAndClosesWithEscape) {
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
    const int viewX = main->x + main->width - 300, viewY = main->y + main->height / 2;

    std::vector<std::string> opened;
    for (const MenuDialog& step : kModelScreenDialogs) {
        std::optional<journeys::WindowInfo> dialog;
        journeys::WaitUntil(
            [&] {
                screen().Focus(*main);
                screen().MoveTo(viewX, viewY);
                if (!screen().OpenMenuByKey(step.menu, 5s))
                    return false;
                screen().Key(step.item);
                dialog = screen().WaitForDialog(step.title, 5s);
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
        opened.push_back(dialog->title);
        screen().Key("Escape");
        EXPECT_TRUE(journeys::WaitUntil([&] { return !WindowTitled(step.title); }, 10s))
            << step.title << " stayed after Escape";
    }
    EXPECT_EQ(opened.size(), std::size(kModelScreenDialogs));

    // Measure > Polyline Length with no polyline selected: the program's message box asks
    // for one, and the dialog does not open.
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            screen().Focus(*main);
            screen().MoveTo(viewX, viewY);
            if (!screen().OpenMenuByKey("m", 5s))
                return false;
            screen().Key("l");
            return screen().WaitForTitle("Scene Weaver", 5s).has_value();
        },
        30s))
        << "Polyline Length gave no message without a selected polyline";
    EXPECT_FALSE(WindowTitled("Polyline Length"));
    Shot("polyline length asks for a polyline");
    screen().Key("Return");
    EXPECT_TRUE(journeys::WaitUntil([&] { return !WindowTitled("Scene Weaver"); }, 10s))
        << "the message stayed";
    EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value());
}

}  // namespace
