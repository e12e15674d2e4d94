// The image window of a photograph as a user reaches it: the demonstration model's selected
// photographs opened from its image list (Orientation > Open Image on the orientation
// screen), a click into one of them, and then every item of its menus chosen with the keys
// from a table of what each gives: a dialog by its caption and the texts a screen reader
// reads on it, a message by its text, a check mark, the zoom read-out of the status bar, a
// file written, another picture, or grey. The table is held against the image menu of the
// resources: an item in neither is a failure. Grey items are judged in one opening of their
// pop-up before the walk; each case walks some of the bar's pop-ups, so that it stays short.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "journeys/menu_resources.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::WindowInfo;

using journeys::kSceneWeaverBoxTitle;
using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// The image template's menu in the resources.
constexpr unsigned kImageMenu = 130;

// What an item of the image window's menus gives the user.
enum class ImageGives {
    kDialog,    // a window of this caption, reading these texts (closed with Escape)
    kMessage,   // a message box reading these texts (answered with Escape)
    kToggle,    // the item reads checked afterwards, and unchecked after a second choice
    kChecked,   // the item reads checked afterwards (one of a group, or the screen's mode)
    kSelects,   // Select None and Delete read enabled afterwards
    kClears,    // the item and Delete read disabled afterwards
    kReadOut,   // the status bar reads this text afterwards
    kWrites,    // the image's coordinate file is written again, its points kept
    kPicture,   // the window shows another picture
    kStays,     // no window opens and the main window stays
    kDisabled,  // grey throughout the walk
    kHidden,    // not on the menu in this edition
    kTitle,     // the main window's title comes to hold this text (another window in front)
    kArranges,  // the photographs' windows stand as the caption says ("rows", "columns",
                // "cascade"), none maximised: see ExpectArranged
    kLeftOut,   // enabled and not chosen: it ends the window, the model or the program
};

struct ImageWindowStep {
    const char* popup;  // the pop-up's path in plain texts, "File/Import"
    unsigned id;
    ImageGives gives;
    const char* caption = "";
    std::vector<std::string> texts = {};
    bool greyAtFirst = false;  // grey until a step above enables it
    const char* then = "";     // the window that follows the message, closed with Escape
};

// The file chooser as the platform shows it, to open and to save.
const std::vector<std::string> kImageFileChooserTexts = {
    "Look in:", "File name:", "Files of type:", "Open", "Cancel"};
const std::vector<std::string> kImageSaveChooserTexts = {
    "Look in:", "File name:", "Files of type:", "Save", "Cancel"};

// The image window's menus, walked in this order (each item from the state the items above
// left). Left out: what closes the image window, the model, the project or the program, and
// the switches to the other screens, whose roads MenuWalkJourney walks.
const std::vector<ImageWindowStep> kImageWindowSteps = {
    // File
    {"File", 33601, ImageGives::kDialog, "Open", kImageFileChooserTexts},
    {"File", 33599, ImageGives::kLeftOut},
    {"File", 57602, ImageGives::kLeftOut},
    {"File", 57603, ImageGives::kWrites},
    {"File", 57604, ImageGives::kDialog, "Save As", kImageSaveChooserTexts},
    {"File", 33848, ImageGives::kHidden},
    {"File/Import", 33214, ImageGives::kDialog, "Open", kImageFileChooserTexts},
    {"File/Export", 34011, ImageGives::kWrites},
    {"File", 57607, ImageGives::kDialog, "Print", {"Printer", "Name:", "Print", "Cancel"}},
    {"File", 57609, ImageGives::kDialog, "Print Preview", {"Print", "Page setup", "/ 1"}},
    {"File", 33851, ImageGives::kHidden},
    {"File", 57665, ImageGives::kLeftOut},
    // Edit
    {"Edit", 57643, ImageGives::kDisabled},
    {"Edit", 57644, ImageGives::kDisabled},
    {"Edit", 33027, ImageGives::kToggle},
    {"Edit", 33060, ImageGives::kChecked},
    {"Edit", 32877, ImageGives::kSelects},
    {"Edit",
     32984,
     ImageGives::kMessage,
     "",
     {"Selected points will be deleted.", "OK", "Cancel"},
     true},
    {"Edit", 32878, ImageGives::kClears, "", {}, true},
    // Orientation
    // The model's own image and camera commands are not on the image window's road.
    {"Orientation", 32952, ImageGives::kDisabled},
    {"Orientation", 33846, ImageGives::kHidden},
    {"Orientation/Camera", 32977, ImageGives::kDisabled},
    {"Orientation/Camera", 32975, ImageGives::kDisabled},
    {"Orientation/Camera", 33097, ImageGives::kDisabled},
    {"Orientation", 33265, ImageGives::kHidden},
    {"Orientation", 33639, ImageGives::kDisabled},
    {"Orientation", 33851, ImageGives::kHidden},
    {"Orientation",
     33197,
     ImageGives::kDialog,
     "Orientation Results",
     {"Result List", "Image Coordinates", "Camera Locations", "Orientation Result List",
      "Message :", "Layer of Control Points :", "Remeasure(M)", "Calculate(C)...", "Close"}},
    {"Orientation",
     33227,
     ImageGives::kDialog,
     "Orientation Settings",
     {"Select the method of orientation computation", "Bundle Adjustment ( recommended )",
      "Single Orientation ( DLT Method )", "OK", "Cancel"}},
    {"Orientation", 33102, ImageGives::kDisabled},
    {"Orientation",
     33106,
     ImageGives::kDialog,
     "Measure Tie Point",
     {"Image X:", "Image Y:", "Name:", "3D Coordinates", "X:", "Y:", "Z:", "[m]",
      "Corner Detection", "Center Detection", "Measure", "Close"}},
    {"Orientation",
     33173,
     ImageGives::kMessage,
     "",
     {"Please right-click near the point and execute 'Remeasure'.", "OK"},
     false,
     "Measure Tie Point"},
    {"Orientation",
     33223,
     ImageGives::kMessage,
     "",
     {"Please right-click near point to rename, execute 'Rename'.", "OK"}},
    {"Orientation", 33749, ImageGives::kHidden},
    {"Orientation", 33278, ImageGives::kHidden},
    // The demonstration model has no control point images.
    {"Orientation", 33307, ImageGives::kMessage, "", {"There is no control point image.", "OK"}},
    {"Orientation",
     33299,
     ImageGives::kDialog,
     "Camera Location List",
     {"Camera Positions and Angles", "Camera Locations", "Select All(A)", "Select None(C)",
      "Regist Coord(S)", "Save File(W)...", "Close"}},
    {"Orientation", 33540, ImageGives::kDisabled},
    // Last of the case: the stereo window of the first pair, oriented above, replaces the
    // image windows.
    {"Orientation", 33195, ImageGives::kTitle, "Stereo ( img_1 - img_2 )"},
    // View
    {"View", 32775, ImageGives::kMessage, "", {"File Name     \t:img_1.bmp", "OK"}},
    {"View", 32813, ImageGives::kDialog, "Histogram", {"RED", "GREEN", "BLUE"}},
    {"View", 33034, ImageGives::kStays},
    {"View",
     32985,
     ImageGives::kDialog,
     "Displayed Items",
     {"Please specify items to display.", "Image Coordinates", "Fiducial Mark", "Point Name", "OK",
      "Cancel"}},
    {"View/Scale", 33052, ImageGives::kToggle},
    {"View/Scale", 33180, ImageGives::kReadOut, "ZOOM:2"},
    {"View/Scale", 33181, ImageGives::kReadOut, "ZOOM:4"},
    {"View/Scale", 33182, ImageGives::kReadOut, "ZOOM:8"},
    {"View/Scale", 33226, ImageGives::kReadOut, "ZOOM:1"},
    {"View", 33168, ImageGives::kToggle},
    {"View", 33868, ImageGives::kToggle},
    {"View", 33869, ImageGives::kToggle},
    {"View", 33870, ImageGives::kToggle},
    {"View", 33871, ImageGives::kToggle},
    // Each size after the first is taken only while the Image List kept its tiles: a list
    // emptied by the change before refuses it with "Save model and try again.".
    {"View/Thumbnail Size", 33891, ImageGives::kChecked},
    {"View/Thumbnail Size", 33892, ImageGives::kChecked},
    {"View/Thumbnail Size", 33893, ImageGives::kChecked},
    // Mode
    {"Mode", 33411, ImageGives::kLeftOut},
    {"Mode", 33413, ImageGives::kLeftOut},
    {"Mode", 33414, ImageGives::kLeftOut},
    {"Mode", 33415, ImageGives::kChecked},
    {"Mode", 33416, ImageGives::kHidden},
    // Settings
    {"Settings",
     32773,
     ImageGives::kDialog,
     "Fonts and Colors",
     {"Fonts", "Colors", "Change(C)...", "OK", "Cancel"}},
    {"Settings",
     33108,
     ImageGives::kDialog,
     "Coordinate System Setting",
     {"Please select coordinate system for work of this software.", "Mathematical ( XYZ : ENH )",
      "Surveying ( XYZ : NEH )", "OK", "Cancel"}},
    {"Settings",
     33312,
     ImageGives::kDialog,
     "Unit Setting",
     {"Please select unit of 3D data for work of this software.", "[ m ]", "[ mm ]", "[ ft ]",
      "[ in ]", "OK", "Cancel"}},
    {"Settings",
     33857,
     ImageGives::kDialog,
     "Auto Save Setting",
     {"The auto saving of data for the recovery is done at the following intervals.", "minute",
      "OK", "Cancel"}},
    // The model's own undo settings are not on the image window's road.
    {"Settings", 33671, ImageGives::kDisabled},
    // Window: the tilings first, which show where the windows' area is, then Cascade.
    {"Window", 57651, ImageGives::kArranges, "rows"},
    {"Window", 57652, ImageGives::kArranges, "columns"},
    {"Window", 57650, ImageGives::kArranges, "cascade"},
    {"Window", 32836, ImageGives::kPicture},
    {"Window", 32837, ImageGives::kPicture},
    {"Window", 33841, ImageGives::kLeftOut},
    // Help: the manual is not installed beside a build, and the box says it cannot be opened.
    {"Help", 57667, ImageGives::kMessage, "", {"Cannot open file.", "OK"}},
    {"Help",
     57664,
     ImageGives::kDialog,
     "About Scene Weaver",
     {"Kestra Scene Weaver Std", "Version 0.1.0.0", "Copyright (C) Kestra", "OK"}},
};

// The image menu of the resources, read once.
const std::vector<journeys::RcMenuEntry>& ImageMenu() {
    static const std::vector<journeys::RcMenuEntry> menu = journeys::ReadRcMenuResource(kImageMenu);
    return menu;
}

// The resource item of a step, with its pop-ups; null when the menu has none.
std::optional<journeys::RcMenuItem> ImageMenuItem(const ImageWindowStep& step) {
    for (const journeys::RcMenuItem& item : journeys::ListRcMenuItems(ImageMenu()))
        if (item.PopupPath() == step.popup && item.item->id == step.id)
            return item;
    return std::nullopt;
}

// A step's name for messages: its pop-up path and its text.
std::string ImageStepName(const ImageWindowStep& step) {
    const std::optional<journeys::RcMenuItem> item = ImageMenuItem(step);
    return std::string(step.popup) + " > " +
           (item ? journeys::RcPlainText(item->item->text) : std::to_string(step.id));
}

// The reader's path of the pop-up that holds an item ("View(V)/Scale(S)").
std::string ImageReaderPath(const journeys::RcMenuItem& item, size_t depth) {
    std::string path;
    for (size_t i = 0; i < depth && i < item.popups.size(); ++i)
        path += (path.empty() ? "" : "/") + journeys::RcReaderText(item.popups[i]->text);
    return path;
}

// An item's text before its key, as the reader reads it.
std::string ImageItemText(const journeys::AccessibleMenuItem& item) {
    return item.text.substr(0, item.text.find('\t'));
}

// The index of the entry of `items` that reads `text`; nullopt when none does. Undo and
// Redo name the change they take back after their word, or read only it.
std::optional<size_t> ImageFind(const std::vector<journeys::AccessibleMenuItem>& items,
                                const std::string& text) {
    for (size_t i = 0; i < items.size(); ++i)
        if (ImageItemText(items[i]) == text)
            return i;
    for (const char* word : {"Undo", "Redo"})
        if (text.rfind(word, 0) == 0)
            for (size_t i = 0; i < items.size(); ++i)
                if (ImageItemText(items[i]).rfind(word, 0) == 0)
                    return i;
    return std::nullopt;
}

TEST(ImageWindowMenu, TheTableHoldsEveryItemOfTheImageMenu) {
    EXPECT_EQ(journeys::RcMenuTableGaps(kImageMenu, kImageWindowSteps), std::vector<std::string>{});
}

class ImageWindowJourney : public Journey {
protected:
    // The photographs opened on the orientation screen and the first one's zoom view
    // clicked, so that its window is the one in front.
    std::optional<WindowInfo> OpenImageWindow() {
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
        std::optional<WindowInfo> main =
            OpenDemonstrationModel(kSceneWeaverProgram, &model_, AccessibilityEnvironment());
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
                "o", "o", [&] { return std::filesystem::exists(model_ + "Pyramid/~img_1.1.tmp"); },
                60s)) {
            ADD_FAILURE() << "Open Image opened no photograph";
            return std::nullopt;
        }
        screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
        screen().Click(main->x + main->width * 3 / 4, main->y + 250);
        if (!journeys::WaitUntil(
                [&] {
                    main = screen().FindWindow(kSceneWeaverTitle);
                    return main && main->title.find(" - img_") != std::string::npos;
                },
                20s)) {
            ADD_FAILURE() << "no image window is in front: " << (main ? main->title : "");
            return std::nullopt;
        }
        screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
        Shot("image window");
        return main;
    }

    // The main window given the keyboard and the bar's pop-up of `letter` opened by its keys.
    bool OpenMenu(const std::string& letter) {
        return journeys::WaitUntil(
            [&] {
                main_ = screen().FindWindow(kSceneWeaverTitle);
                if (!main_)
                    return false;
                screen().Focus(*main_);
                screen().WaitForFocus(*main_, 2s);
                screen().MoveTo(main_->x + main_->width * 3 / 4, main_->y + 250);
                if (screen().OpenMenuByKey(letter, 4s))
                    return true;
                screen().Key("Escape");
                return false;
            },
            20s);
    }
    void CloseMenus() {
        for (int i = 0; i < 3; ++i)
            screen().Key("Escape");
    }

    // The items of the pop-up `path` as the reader reads them with the menus open down to it
    // (the program updates its items on opening them); the menus stay open. Empty when a
    // level did not open.
    std::vector<journeys::AccessibleMenuItem> OpenDownTo(const journeys::RcMenuItem& item) {
        if (!OpenMenu(journeys::RcKeyLetter(item.popups.front()->text))) {
            ADD_FAILURE() << "the menu " << ImageReaderPath(item, 1) << " did not open";
            return {};
        }
        std::vector<journeys::AccessibleMenuItem> items =
            MenuItems(*main_, ImageReaderPath(item, 1), 5s);
        for (size_t depth = 1; depth < item.popups.size(); ++depth) {
            const std::string sub = journeys::RcReaderText(item.popups[depth]->text);
            const std::optional<size_t> at = ImageFind(items, sub);
            if (!at || !items[*at].enabled) {
                ADD_FAILURE() << ImageReaderPath(item, depth) << " has no open sub-menu " << sub;
                return {};
            }
            for (size_t k = 0; k < *at; ++k)
                if (items[k].enabled)
                    screen().Key("Down");
            screen().Key("Right");
            const std::vector<journeys::AccessibleMenuItem> was = items;
            journeys::WaitUntil(
                [&] {
                    items = MenuItems(*main_, ImageReaderPath(item, depth + 1), 2s);
                    return !items.empty();
                },
                5s);
            if (items.empty())
                return {};
        }
        return items;
    }

    // The item's entry read with its menus open; nullopt (and the menus closed) when the
    // entry is not there.
    std::optional<journeys::AccessibleMenuItem> ReadItem(const ImageWindowStep& step) {
        const std::optional<journeys::RcMenuItem> item = ImageMenuItem(step);
        if (!item)
            return std::nullopt;
        const std::vector<journeys::AccessibleMenuItem> items = OpenDownTo(*item);
        CloseMenus();
        const std::optional<size_t> at = ImageFind(items, journeys::RcReaderText(item->item->text));
        if (!at)
            return std::nullopt;
        return items[*at];
    }

    // A step's item chosen by the keys: Down from the first item of its pop-up, the grey
    // ones skipped, and Return. False (and the journey failed) when it is not there or grey.
    bool Choose(const ImageWindowStep& step) {
        const std::optional<journeys::RcMenuItem> item = ImageMenuItem(step);
        if (!item)
            return false;
        const std::vector<journeys::AccessibleMenuItem> items = OpenDownTo(*item);
        const std::optional<size_t> at = ImageFind(items, journeys::RcReaderText(item->item->text));
        if (!at || !items[*at].enabled) {
            ADD_FAILURE() << ImageStepName(step) << (at ? " is grey" : " is not on the menu");
            CloseMenus();
            return false;
        }
        for (size_t k = 0; k < *at; ++k)
            if (items[k].enabled)
                screen().Key("Down");
        screen().Key("Return");
        return true;
    }

    // A window of the program's that the list `before` did not hold.
    std::optional<WindowInfo> NewWindow(const std::vector<WindowInfo>& before) {
        for (const WindowInfo& w : screen().Windows()) {
            const bool old = std::any_of(before.begin(), before.end(),
                                         [&](const WindowInfo& b) { return b.id == w.id; });
            if (!old && !w.title.empty() && w.title != "sceneweaver")
                return w;
        }
        return std::nullopt;
    }

    // Closes a window with Escape, given the keyboard first; false when it stayed.
    bool CloseWithEscape(const WindowInfo& window) {
        return journeys::WaitUntil(
            [&] {
                screen().Focus(window);
                screen().Key("Escape");
                return journeys::WaitUntil(
                    [&] {
                        const std::vector<WindowInfo> now = screen().Windows();
                        return std::none_of(now.begin(), now.end(),
                                            [&](const WindowInfo& w) { return w.id == window.id; });
                    },
                    3s);
            },
            20s);
    }

    // The texts of the main window's status bar, as the reader reads the main window.
    bool StatusBarReads(const std::string& text) {
        main_ = screen().FindWindow(kSceneWeaverTitle);
        if (!main_)
            return false;
        const std::vector<std::string> texts = DialogTexts(*main_, 5s);
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    // The pop-ups of the bar whose steps the case walks, by their plain texts.
    void JudgeGreyItems(const std::vector<std::string>& tops) {
        std::vector<std::string> judged;
        for (const ImageWindowStep& step : kImageWindowSteps) {
            const std::string top =
                std::string(step.popup).substr(0, std::string(step.popup).find('/'));
            if (std::find(tops.begin(), tops.end(), top) == tops.end() ||
                std::find(judged.begin(), judged.end(), step.popup) != judged.end())
                continue;
            judged.push_back(step.popup);
            const std::optional<journeys::RcMenuItem> first = ImageMenuItem(step);
            if (!first)
                continue;
            const std::vector<journeys::AccessibleMenuItem> items = OpenDownTo(*first);
            CloseMenus();
            SCOPED_TRACE(step.popup);
            for (const ImageWindowStep& row : kImageWindowSteps) {
                if (std::string(row.popup) != step.popup)
                    continue;
                const std::optional<journeys::RcMenuItem> item = ImageMenuItem(row);
                const std::optional<size_t> at =
                    item ? ImageFind(items, journeys::RcReaderText(item->item->text))
                         : std::nullopt;
                if (row.gives == ImageGives::kHidden) {
                    EXPECT_FALSE(at && items[*at].visible)
                        << ImageStepName(row) << " is on the menu";
                } else if (!at) {
                    ADD_FAILURE() << ImageStepName(row) << " is not on the menu";
                } else if (row.gives == ImageGives::kDisabled || row.greyAtFirst) {
                    EXPECT_FALSE(items[*at].enabled) << ImageStepName(row) << " is enabled";
                } else {
                    EXPECT_TRUE(items[*at].enabled) << ImageStepName(row) << " is grey";
                }
            }
        }
    }

    // The image's coordinate file, set an hour back so that a save is seen.
    std::string CoordinateFile() const { return model_ + "img_1.swc"; }

    // Walks one step: chooses its item and asserts what it gives.
    void Walk(const ImageWindowStep& step) {
        const std::string name = ImageStepName(step);
        SCOPED_TRACE(name);
        if (step.gives == ImageGives::kDisabled || step.gives == ImageGives::kHidden ||
            step.gives == ImageGives::kLeftOut)
            return;
        const std::optional<journeys::AccessibleMenuItem> was = ReadItem(step);
        if (!was) {
            ADD_FAILURE() << name << " is not on the menu";
            return;
        }
        const std::vector<WindowInfo> windows = screen().Windows();
        const journeys::Image before = screen().Capture();
        std::string points;
        if (step.gives == ImageGives::kWrites) {
            points = journeys::ReadFile(CoordinateFile());
            std::filesystem::last_write_time(CoordinateFile(),
                                             std::filesystem::file_time_type::clock::now() - 1h);
        }
        const auto writtenAt = step.gives == ImageGives::kWrites
                                   ? std::filesystem::last_write_time(CoordinateFile())
                                   : std::filesystem::file_time_type{};
        if (!Choose(step))
            return;
        switch (step.gives) {
            case ImageGives::kDialog:
            case ImageGives::kMessage: {
                std::optional<WindowInfo> dialog;
                journeys::WaitUntil(
                    [&] {
                        dialog = NewWindow(windows);
                        return dialog.has_value();
                    },
                    step.id == 33197 ? 120s : 15s);
                if (!dialog) {
                    ADD_FAILURE() << name << " opened nothing";
                    Shot("nothing from " + std::to_string(step.id));
                    return;
                }
                EXPECT_EQ(dialog->title, step.gives == ImageGives::kMessage
                                             ? std::string(kSceneWeaverBoxTitle)
                                             : std::string(step.caption));
                const std::vector<std::string> texts = DialogTexts(*dialog, 10s);
                // A message of several lines is known by one of them.
                for (const std::string& expected : step.texts)
                    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(),
                                            [&](const std::string& t) {
                                                return t.find(expected) != std::string::npos;
                                            }))
                        << dialog->title << " does not read \"" << expected
                        << "\"; it reads: " << ::testing::PrintToString(texts);
                Shot(std::to_string(step.id) + " " + dialog->title);
                AfterDialog(step, texts);
                EXPECT_TRUE(CloseWithEscape(*dialog)) << dialog->title << " stayed after Escape";
                if (*step.then) {
                    const std::optional<WindowInfo> next = screen().WaitForWindow(step.then, 15s);
                    EXPECT_TRUE(next) << "no window " << step.then << " after the message";
                    if (next) {
                        EXPECT_TRUE(CloseWithEscape(*next)) << step.then << " stayed after Escape";
                    }
                }
                break;
            }
            case ImageGives::kToggle:
            case ImageGives::kChecked: {
                // A toggle flips its mark (a pane shown at first loses it), a choice of a
                // group gains it.
                const bool mark = step.gives == ImageGives::kChecked || !was->checked;
                std::optional<journeys::AccessibleMenuItem> after;
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] { return (after = ReadItem(step)) && after->checked == mark; }, 15s))
                    << name << (mark ? " is not checked" : " stayed checked");
                if (step.gives == ImageGives::kToggle && Choose(step)) {
                    EXPECT_TRUE(journeys::WaitUntil(
                        [&] { return (after = ReadItem(step)) && after->checked == was->checked; },
                        15s))
                        << name << " did not flip back after a second choice";
                }
                break;
            }
            case ImageGives::kSelects:
            case ImageGives::kClears: {
                const bool enabled = step.gives == ImageGives::kSelects;
                for (const unsigned id : {32878u, 32984u}) {
                    const ImageWindowStep other{"Edit", id, ImageGives::kStays};
                    std::optional<journeys::AccessibleMenuItem> after;
                    EXPECT_TRUE(journeys::WaitUntil(
                        [&] { return (after = ReadItem(other)) && after->enabled == enabled; },
                        15s))
                        << ImageStepName(other) << (enabled ? " stayed grey" : " stayed enabled");
                }
                break;
            }
            case ImageGives::kReadOut:
                EXPECT_TRUE(journeys::WaitUntil([&] { return StatusBarReads(step.caption); }, 15s))
                    << "the status bar does not read " << step.caption;
                break;
            case ImageGives::kWrites:
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] { return std::filesystem::last_write_time(CoordinateFile()) > writtenAt; },
                    15s))
                    << CoordinateFile() << " was not written";
                EXPECT_EQ(journeys::ReadFile(CoordinateFile()), points)
                    << "the saved image points differ from the ones read";
                break;
            case ImageGives::kPicture: {
                const int top = 140, height = ScreenHeight() - 260;
                const journeys::Image views = before.Crop(0, top, ScreenWidth(), height);
                EXPECT_TRUE(screen().WaitForScreen(
                    [&](const journeys::Image& s) {
                        return s.Crop(0, top, ScreenWidth(), height).CountDifferent(views) > 20000;
                    },
                    15s))
                    << "the window kept its picture";
                break;
            }
            case ImageGives::kTitle: {
                std::optional<WindowInfo> now;
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] {
                        now = screen().FindWindow(kSceneWeaverTitle);
                        return now && now->title.find(step.caption) != std::string::npos;
                    },
                    60s))
                    << "the title is " << (now ? now->title : "gone");
                break;
            }
            case ImageGives::kArranges:
                ExpectArranged(step.caption);
                break;
            case ImageGives::kStays:
                screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 10s);
                EXPECT_FALSE(NewWindow(windows).has_value())
                    << NewWindow(windows)->title << " opened";
                break;
            default:
                break;
        }
        EXPECT_TRUE(program().Running()) << name << " ended the program";
        EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value()) << "the main window went";
    }

    // The photographs' windows arranged as `how` says, read by the reader. With three image
    // windows the orientation screen tiles them alone (the model's window goes to its icon),
    // so the tilings' windows together are the area they share: one below another or side
    // by side, they fill it. Cascade, after them, steps each window one title bar down and
    // right of the one before at one size, the first at the area's corner and the last
    // inside it, each at least half of it.
    void ExpectArranged(const std::string& how) {
        const std::vector<std::string> photographs = {"Image ( img_1 )", "Image ( img_2 )",
                                                      "Image ( img_3 )"};
        const std::string wrong = FramesNotArranged(photographs, how, 15s);
        const std::vector<journeys::AccessibleArea> frames = DocumentFrames(photographs);
        Shot("arranged as " + how);
        ASSERT_EQ(wrong, "") << "the photographs do not stand as " << how;
        ASSERT_EQ(frames.size(), photographs.size());
        int left = frames[0].x, top = frames[0].y, right = left, bottom = top;
        for (const journeys::AccessibleArea& f : frames) {
            left = std::min(left, f.x);
            top = std::min(top, f.y);
            right = std::max(right, f.x + f.width);
            bottom = std::max(bottom, f.y + f.height);
        }
        const std::string places = journeys::AreaPlaces(frames);
        if (how != "cascade") {
            // The strip below is the model window's icon: the area is most of the window.
            main_ = screen().FindWindow(kSceneWeaverTitle);
            ASSERT_TRUE(main_);
            EXPECT_GT(right - left, main_->width / 2) << how << ":" << places;
            EXPECT_GT(bottom - top, main_->height / 2) << how << ":" << places;
            if (area_) {
                EXPECT_EQ((std::array<int, 4>{left, top, right, bottom}), *area_)
                    << how << " covers another area than the tiling before:" << places;
            }
            area_ = std::array<int, 4>{left, top, right, bottom};
            return;
        }
        ASSERT_TRUE(area_) << "no tiling showed the area before Cascade";
        const auto [areaLeft, areaTop, areaRight, areaBottom] = *area_;
        std::vector<journeys::AccessibleArea> stepped = frames;
        std::sort(stepped.begin(), stepped.end(),
                  [](const auto& a, const auto& b) { return a.y < b.y; });
        const journeys::AccessibleArea& first = stepped.front();
        const journeys::AccessibleArea& last = stepped.back();
        EXPECT_NEAR(first.x, areaLeft, 2) << places;
        EXPECT_NEAR(first.y, areaTop, 2) << places;
        EXPECT_LE(last.x + last.width, areaRight + 2) << places;
        EXPECT_LE(last.y + last.height, areaBottom + 2) << places;
        EXPECT_GE(first.width, (areaRight - areaLeft) / 2) << places;
        EXPECT_GE(first.height, (areaBottom - areaTop) / 2) << places;
        for (size_t i = 1; i < stepped.size(); ++i)
            EXPECT_EQ(stepped[i].x - stepped[i - 1].x, stepped[i].y - stepped[i - 1].y)
                << "the steps are not one title bar down and right:" << places;
    }

    // Values of what a dialog shows, where the step gives values.
    void AfterDialog(const ImageWindowStep& step, const std::vector<std::string>& texts) {
        if (step.id == 32775) {
            // Image Information: the photograph's file and picture as the file holds them.
            const std::string bmp = model_ + "img_1.bmp";
            const std::string bytes = journeys::ReadFile(bmp);
            ASSERT_GE(bytes.size(), 30u);
            const auto le32 = [&](size_t at) {
                return int(uint8_t(bytes[at]) | uint8_t(bytes[at + 1]) << 8 |
                           uint8_t(bytes[at + 2]) << 16 | uint8_t(bytes[at + 3]) << 24);
            };
            const int width = le32(18), height = le32(22), bits = uint8_t(bytes[28]);
            std::string all;
            for (const std::string& t : texts)
                all += t + "\n";
            for (const std::string& line :
                 {"File Size     \t:" + std::to_string(bytes.size()) + " [bytes]",
                  "Width         \t:" + std::to_string(width) + " [pixels]",
                  "Height        \t:" + std::to_string(height) + " [pixels]",
                  "Pixels        \t:" + std::to_string(width * height) + " [pixels]",
                  "Memory Size   \t:" + std::to_string(width * height * bits / 8) + " [bytes]"})
                EXPECT_NE(all.find(line), std::string::npos)
                    << "Image Information lacks \"" << line << "\"; it reads: " << all;
        }
        if (step.id == 33197) {
            // Calculate Orientation: the cameras it found are the sample's.
            const std::string result = model_ + "BundleResult.txt";
            const std::string text = journeys::ReadFile(result);
            for (int n = 1; n <= 3; ++n) {
                const auto found = journeys::CameraLocation(text, "img_" + std::to_string(n));
                ASSERT_TRUE(found) << "img_" << n << " has no location in " << result;
                const auto truth = journeys::DemonstrationCamera(n);
                for (size_t k = 0; k < 3; ++k)
                    EXPECT_NEAR((*found)[k], truth[k], 0.005) << "img_" << n << " coordinate " << k;
            }
        }
    }

    // The steps of the bar's pop-ups `tops` that `which` takes, grey ones judged first.
    void WalkPopups(
        const std::vector<std::string>& tops,
        const std::function<bool(const ImageWindowStep&)>& which = [](const ImageWindowStep&) {
            return true;
        }) {
        JudgeGreyItems(tops);
        for (const ImageWindowStep& step : kImageWindowSteps) {
            const std::string top =
                std::string(step.popup).substr(0, std::string(step.popup).find('/'));
            if (std::find(tops.begin(), tops.end(), top) != tops.end() && which(step))
                Walk(step);
        }
    }

    std::string model_;
    std::optional<WindowInfo> main_;
    // The tiled windows' area: left, top, right and bottom on the screen.
    std::optional<std::array<int, 4>> area_;
};

TEST_F(ImageWindowJourney, EachItemOfTheFileAndEditMenusDoesWhatItSays) {
    ASSERT_TRUE(OpenImageWindow());
    WalkPopups({"File", "Edit"});
}

TEST_F(ImageWindowJourney, EachItemOfTheOrientationMenuDoesWhatItSays) {
    ASSERT_TRUE(OpenImageWindow());
    WalkPopups({"Orientation"});
}

// The panes' and thumbnails' items of View have a case of their own.
bool ImageWindowPaneStep(const ImageWindowStep& step) {
    return (step.id >= 33868 && step.id <= 33871) ||
           std::string(step.popup) == "View/Thumbnail Size";
}

TEST_F(ImageWindowJourney, EachItemOfTheViewMenuDoesWhatItSays) {
    ASSERT_TRUE(OpenImageWindow());
    WalkPopups({"View"}, [](const ImageWindowStep& step) { return !ImageWindowPaneStep(step); });
}

TEST_F(ImageWindowJourney, EachPaneAndThumbnailItemOfTheViewMenuDoesWhatItSays) {
    ASSERT_TRUE(OpenImageWindow());
    WalkPopups({"View"}, ImageWindowPaneStep);
}

TEST_F(ImageWindowJourney, EachItemOfTheModeSettingsWindowAndHelpMenusDoesWhatItSays) {
    ASSERT_TRUE(OpenImageWindow());
    WalkPopups({"Mode", "Settings", "Window", "Help"});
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
