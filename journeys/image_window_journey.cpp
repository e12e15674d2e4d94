// The image window of a photograph as a user reaches it: the demonstration model's selected
// photographs opened from its image list (Orientation > Open Image on the orientation
// screen), a click into one of them, and then its menus walked from a table: each item
// that opens a window or message opens it (known by its title: Image Information is the
// program's message box), Escape closes it again and the main
// window stays for the next; the scale keys change the zoom read-out of the status bar.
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

using journeys::kSceneWeaverBoxTitle;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// An item of the image window's menus by its keys: Alt and the menu's letter, then the
// item's letter; `sharedLetter` items share it with others of their menu, so the letter is
// pressed that many times to reach the item and Return chooses it (a menu opened by its key
// has its first entry chosen, and the letter moves on from there). `title` is the title of
// the window it opens.
struct ImageWindowItem {
    const char* menu;
    const char* item;
    const char* title;
    int sharedLetter = 0;
};

constexpr ImageWindowItem kImageWindowItems[] = {
    {"v", "i", kSceneWeaverBoxTitle, 2},      // View > Image Information
    {"v", "h", "Histogram"},                  // View > Histogram
    {"v", "v", "Displayed Items"},            // View > Displayed Items
    {"o", "s", "Orientation Settings", 1},    // Orientation > Orientation Settings
    {"s", "f", "Fonts and Colors"},           // Settings > Fonts and Colors
    {"s", "c", "Coordinate System Setting"},  // Settings > Coordinate System
    {"s", "u", "Unit Setting"},               // Settings > Unit
    {"s", "a", "Auto Save Setting"},          // Settings > Auto Save
    {"h", "a", "About Scene Weaver"},         // Help > About Scene Weaver
};

class ImageWindowJourney : public Journey {
protected:
    bool WindowTitled(const std::string& title) {
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.title == title)
                return true;
        return false;
    }
    // The titles of the windows shown now besides the main window.
    std::vector<std::string> OtherTitles() {
        std::vector<std::string> titles;
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.title.find(kSceneWeaverTitle) == std::string::npos && !w.title.empty())
                titles.push_back(w.title);
        return titles;
    }
    // Closes with Escape, each given the keyboard, the windows that came besides the main
    // window (one a key reached instead of the item asked for); false when one stays.
    bool CloseOthers() {
        return journeys::WaitUntil(
            [&] {
                bool none = true;
                for (const journeys::WindowInfo& w : screen().Windows())
                    if (w.title.find(kSceneWeaverTitle) == std::string::npos && !w.title.empty()) {
                        none = false;
                        screen().Focus(w);
                        screen().Key("Escape");
                    }
                return none;
            },
            10s);
    }
    // The photographs opened on the orientation screen and the first one's zoom view
    // clicked, so that its window is the one in front.
    std::optional<journeys::WindowInfo> OpenImageWindow() {
        std::string model;
        std::optional<journeys::WindowInfo> main =
            OpenDemonstrationModel(kSceneWeaverProgram, &model);
        if (!main)
            return std::nullopt;
        const journeys::Image before = screen().Capture(0, 0, ScreenWidth(), 60);
        screen().Focus(*main);
        screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
        screen().Key("F7");
        if (!screen().WaitForScreen(
                [&](const journeys::Image& shot) {
                    return shot.Crop(0, 0, ScreenWidth(), 60).CountDifferent(before) > 50;
                },
                20s)) {
            ADD_FAILURE() << "F7 did not change the menu and tool bars";
            return std::nullopt;
        }
        if (!screen().ChooseFromMenu(
                "o", "o", [&] { return std::filesystem::exists(model + "Pyramid/~img_1.1.tmp"); },
                60s)) {
            ADD_FAILURE() << "Open Image opened no photograph";
            return std::nullopt;
        }
        screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
        screen().Click(main->x + main->width * 3 / 4, main->y + 250);
        screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
        Shot("image window");
        return main;
    }
    // Chooses the item with its keys from the main window until a window titled
    // `item.title` holds the keyboard; nullopt after 30 s.
    std::optional<journeys::WindowInfo> OpenItem(const journeys::WindowInfo& main,
                                                 const ImageWindowItem& item) {
        const int x = main.x + main.width * 3 / 4, y = main.y + 250;
        std::optional<journeys::WindowInfo> dialog;
        journeys::WaitUntil(
            [&] {
                screen().Focus(main);
                screen().MoveTo(x, y);
                if (!screen().OpenMenuByKey(item.menu, 5s))
                    return false;
                for (int i = 0; i < std::max(1, item.sharedLetter); ++i)
                    screen().Key(item.item);
                if (item.sharedLetter)
                    screen().Key("Return");
                // The main window's title holds the program's name too: a message box is
                // known by its whole title.
                dialog = std::string(item.title) == kSceneWeaverBoxTitle
                             ? screen().WaitForTitle(item.title, 5s)
                             : screen().WaitForDialog(item.title, 5s);
                if (!dialog) {
                    screen().Key("Escape");
                    CloseOthers();
                }
                return dialog.has_value();
            },
            30s);
        return dialog;
    }
};

TEST_F(ImageWindowJourney, EachWindowOfTheImageWindowsMenusOpensAndClosesWithEscape) {
    const std::optional<journeys::WindowInfo> main = OpenImageWindow();
    ASSERT_TRUE(main);
    size_t opened = 0;
    for (const ImageWindowItem& item : kImageWindowItems) {
        const std::optional<journeys::WindowInfo> dialog = OpenItem(*main, item);
        if (!dialog) {
            std::string shown;
            for (const std::string& t : OtherTitles())
                shown += " \"" + t + "\"";
            ADD_FAILURE() << item.title << " did not open from Alt+" << item.menu << ", "
                          << item.item << "; shown:" << shown;
            Shot(std::string("missing ") + item.title);
            // Whatever came instead goes, so that the next item starts from the main window.
            CloseOthers();
            continue;
        }
        EXPECT_EQ(dialog->title, item.title);
        screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 10s);
        Shot(item.title);
        ++opened;
        screen().Key("Escape");
        EXPECT_TRUE(journeys::WaitUntil([&] { return !WindowTitled(item.title); }, 10s))
            << item.title << " stayed after Escape";
    }
    EXPECT_EQ(opened, std::size(kImageWindowItems));
    EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value());
}

// View > Scale by its keys (x2, then x1): the zoom view and the zoom read-out of the status
// bar change, and x1 brings the zoom view back as it was.
TEST_F(ImageWindowJourney, TheScaleKeysZoomTheImageAndItsReadOut) {
    const std::optional<journeys::WindowInfo> main = OpenImageWindow();
    ASSERT_TRUE(main);
    const int barY = main->y + main->height - 24;
    const int viewX = main->x + main->width / 2, viewY = main->y + 120;
    const int viewW = main->width / 2, viewH = 300;
    const journeys::Image bar = screen().Capture(main->x, barY, main->width, 24);
    const journeys::Image view = screen().Capture(viewX, viewY, viewW, viewH);
    screen().Key("2");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) {
            return shot.Crop(main->x, barY, main->width, 24).CountDifferent(bar) > 20;
        },
        15s))
        << "x2 did not change the zoom read-out";
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) {
            return shot.Crop(viewX, viewY, viewW, viewH).CountDifferent(view) > 2000;
        },
        15s))
        << "x2 did not zoom the image";
    Shot("x2");
    screen().Key("1");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) {
            return shot.Crop(viewX, viewY, viewW, viewH).CountDifferent(view) < 200;
        },
        15s))
        << "x1 did not bring the image back to its first scale";
    Shot("x1");
}

}  // namespace
