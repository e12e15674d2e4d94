// The keyboard after dialogs: once a dialog or a tool window of the model screen has gone,
// the program's keys work again without a click on the main window (Ctrl+S saves the model),
// and a click in the model view gives the keyboard back to it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class FocusJourney : public Journey {
protected:
    std::filesystem::file_time_type SavedAt() const {
        std::error_code error;
        return std::filesystem::last_write_time(model_, error);
    }
    // Ctrl+S, as the keys go now (no click on the main window first): true when the model
    // file was written again.
    bool SaveByKey(int x, int y) {
        const auto before = SavedAt();
        // The program hands the keyboard on as it handles the last event; the keys wait
        // for that (and go where they go when it never happens).
        screen().WaitForFocus(main_, 10s);
        screen().MoveTo(x, y);
        screen().Key("s", {"Control_L"});
        return journeys::WaitUntil([&] { return SavedAt() != before; }, 15s);
    }
    std::string model_;
    journeys::WindowInfo main_{};
};

TEST_F(FocusJourney, KeysWorkAfterDialogsAndAClickInTheViewBringsThemBack) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const journeys::DemonstrationProject demo = journeys::MakeDemonstrationProject(WorkFolder());
    for (const auto& entry : std::filesystem::directory_iterator(demo.model))
        if (entry.path().extension() == ".swm")
            model_ = entry.path().string();
    ASSERT_FALSE(model_.empty()) << "no model file in " << demo.model;
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", demo.project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    main_ = *main;
    screen().DoubleClick(main->x + 98, main->y + 182);
    ASSERT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& s) {
            return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
        },
        30s))
        << "the model did not open";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    const int viewX = main->x + main->width - 300, viewY = main->y + main->height / 2;
    screen().Click(viewX, viewY);
    ASSERT_TRUE(SaveByKey(viewX, viewY)) << "Ctrl+S did not save the model at the start";

    // View > Rotation Interval, closed with Return: Ctrl+S saves at once.
    std::optional<journeys::WindowInfo> step;
    journeys::WaitUntil(
        [&] {
            screen().MoveTo(viewX, viewY);
            if (!screen().OpenMenuByKey("v", 5s))
                return false;
            // "Interval" shares its letter with "Preview Settings": the first press reaches it.
            screen().Key("d");
            screen().Key("Return");
            step = screen().WaitForDialog("Rotation Interval", 5s);
            if (!step)
                screen().Key("Escape");
            return step.has_value();
        },
        30s);
    ASSERT_TRUE(step) << "Rotation Interval did not open";
    screen().WaitForStill(step->x, step->y, step->width, step->height, 10s);
    if (!screen().WaitForFocus(*step, 3s))
        screen().Focus(*step);
    Shot("rotation interval");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Rotation Interval", 10s)) << "the step was refused";
    EXPECT_TRUE(SaveByKey(viewX, viewY)) << "Ctrl+S did nothing after the Rotation Interval";

    // The screenshot's save dialog (Ctrl+H), taken with Return: the keys go to the main
    // window again, not to the Project pane.
    const std::string shot = demo.model + "Screenshot/screen000.bmp";
    const size_t windows = screen().Windows().size();
    screen().MoveTo(viewX, viewY);
    screen().Key("h", {"Control_L"});
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 40s))
        << "no save dialog for the screenshot";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            if (journeys::ReadFile(shot).rfind("BM", 0) == 0)
                return true;
            screen().Key("Return");
            return false;
        },
        40s))
        << "no screenshot at " << shot;
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() <= windows; }, 20s))
        << "the save dialog stayed open";
    Shot("screenshot saved");
    EXPECT_TRUE(SaveByKey(viewX, viewY)) << "Ctrl+S did nothing after the screenshot dialog";

    // The keyboard with another window (Snap Setting, S, in front): a click in the model
    // view gives the keys back to the view and its frame.
    std::optional<journeys::WindowInfo> list;
    journeys::WaitUntil(
        [&] {
            screen().MoveTo(viewX, viewY);
            screen().Key("s");
            list = screen().WaitForWindow("Snap Setting", 5s);
            return list.has_value();
        },
        30s);
    ASSERT_TRUE(list) << "no snap setting window";
    screen().WaitForStill(list->x, list->y, list->width, list->height, 10s);
    screen().Focus(*list);
    ASSERT_TRUE(screen().WaitForFocus(*list, 5s)) << "the snap window did not take the keys";
    screen().Click(viewX, viewY);
    EXPECT_TRUE(SaveByKey(viewX, viewY)) << "Ctrl+S did nothing after a click in the view";
    Shot("saved after a click");
    screen().Focus(*list);
    screen().Key("Escape");
    screen().WaitForNoWindow("Snap Setting", 5s);

    // Point Measurement (P over the view) takes the keyboard; closed with Escape, Ctrl+S
    // saves again.
    screen().MoveTo(viewX, viewY);
    screen().Key("p");
    auto plot = screen().WaitForWindow("Point Measurement", 10s);
    ASSERT_TRUE(plot) << "no point measurement window";
    screen().WaitForStill(plot->x, plot->y, plot->width, plot->height, 10s);
    screen().Focus(*plot);
    Shot("point measurement");
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Point Measurement", 10s)) << "Escape left the window";
    EXPECT_TRUE(SaveByKey(viewX, viewY)) << "Ctrl+S did nothing after Point Measurement closed";

    // Data > Cross Section > Create, a line measured across the plinth: the section's window
    // draws its profile in red. The dialog's Close shuts that window too, and Ctrl+S saves
    // at once, with no click on a title bar.
    const auto profileShown = [&](const journeys::Image& s) {
        return s.Crop(main->x, main->y + 140, main->width, main->height - 200)
                   .ShareOf(journeys::Rgb{255, 0, 0}, 40) > 0.001;
    };
    std::optional<journeys::WindowInfo> section;
    journeys::WaitUntil(
        [&] {
            screen().Focus(*main);
            const auto titles = journeys::MenuTitles(screen(), *main);
            if (titles.size() < 4)
                return false;
            const size_t before = screen().Windows().size();
            // Data: its letter is no longer shared, but a click is the road the other
            // section journeys take.
            screen().Click(titles[3].first, titles[3].second);
            if (!journeys::WaitUntil([&] { return screen().Windows().size() > before; }, 5s))
                return false;
            screen().Key("s");
            // Create is the sub-menu's first item: Return takes it, or first opens the
            // sub-menu where the key came before it on a busy machine.
            for (int attempt = 0; attempt < 3 && !section; ++attempt) {
                screen().Key("Return");
                section = screen().WaitForDialog("Cross Section", 5s);
            }
            if (!section)
                for (int i = 0; i < 3; ++i)
                    screen().Key("Escape");
            return section.has_value();
        },
        60s);
    ASSERT_TRUE(section) << "the cross-section dialog did not open";
    for (const char* value : {"-7", "0.1", "0", "7", "0.1"}) {
        screen().Key("a", {"Control_L"});
        screen().Type(value);
        screen().Key("Tab");
    }
    screen().Key("Return");  // Measure
    ASSERT_TRUE(screen().WaitForScreen(profileShown, 30s)) << "no section window drew a profile";
    Shot("section window");
    // Close, clicked as a user clicks it: the button's middle, (125, 137) of the template's
    // 250 x 150 dialog units.
    section = screen().FindWindow("Cross Section");
    ASSERT_TRUE(section) << "Measure closed the cross-section dialog";
    screen().Click(section->x + section->width * 125 / 250,
                   section->y + section->height * 137 / 150);
    ASSERT_TRUE(screen().WaitForNoWindow("Cross Section", 10s)) << "Close left the dialog";
    EXPECT_TRUE(
        screen().WaitForScreen([&](const journeys::Image& s) { return !profileShown(s); }, 15s))
        << "Close left the section window";
    Shot("section closed");
    EXPECT_TRUE(SaveByKey(viewX, viewY))
        << "Ctrl+S did nothing after the cross-section dialog closed its window";
}

}  // namespace
