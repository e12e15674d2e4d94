// The menus of a document window as a user walks them with the keys: the stereo window
// (Orientation > Stereo Screen on the demonstration model), each enabled item from a table
// of what it gives (a dialog by its caption and the texts a screen reader reads on it, a
// message, a check mark, a title, another picture), after a check that the table holds
// every enabled item the reader finds on the menu bar.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::WindowInfo;

using journeys::kSceneWeaverBoxTitle;
using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// What an item of a menu gives the user.
enum class Gives {
    kDialog,          // a dialog of this caption, reading these texts (closed with Escape)
    kMessage,         // a message box reading these texts (answered with Escape)
    kTitle,           // the window in front comes to show this title
    kChecked,         // the item reads checked afterwards
    kDisablesItself,  // the item reads disabled afterwards (an undo that was used up)
    kPicture,         // the views show another picture
    kDisabled,        // the item is disabled on this screen
    kStays,           // no window opens and the screen stays
};

// An item of a menu of the bar: the menu's letter and title as a screen reader reads it,
// the item's text before its key, what it gives, and the caption and texts of what opens.
struct MenuStep {
    const char* letter;
    const char* menu;
    const char* item;
    Gives gives;
    const char* caption = "";
    std::vector<std::string> texts = {};
};

// The stereo window's menus, top to bottom, walked in this order (each item from the state
// the items above left). Left out: File > Close Project and Exit, which end the screen and
// the program, Window > Close All, which closes the window, and the Mode menu's switches
// to the other screens; each has a journey of its own road.
const MenuStep kStereoScreenSteps[] = {
    {"f",
     "File(F)",
     "Open Project(Q)...",
     Gives::kDialog,
     "Open",
     {"Look in:", "File name:", "Files of type:", "Open", "Cancel"}},
    {"t", "Stereo(T)", "Create All Stereo Images(A)", Gives::kDisabled},
    {"t",
     "Stereo(T)",
     "Remake Stereo Image(M)",
     Gives::kMessage,
     "",
     {"Stereo image will be remade.", "OK", "Cancel"}},
    {"t", "Stereo(T)", "Next Stereo(N)", Gives::kTitle, "[Stereo ( img_2 - img_3 )]"},
    {"v", "View(V)", "Zoom(Z)", Gives::kChecked},
    {"v", "View(V)", "Pan(P)", Gives::kChecked},
    {"v", "View(V)", "x1", Gives::kPicture},
    {"v", "View(V)", "x2", Gives::kPicture},
    {"v", "View(V)", "x3", Gives::kPicture},
    {"v", "View(V)", "x4", Gives::kPicture},
    {"v", "View(V)", "Full Display(F)", Gives::kPicture},
    {"v", "View(V)", "Init Parallax(I)", Gives::kStays},
    {"v",
     "View(V)",
     "Scroll to Cursor(C)",
     Gives::kMessage,
     "",
     {"Please place cursor onto destination, and press 'S' key.", "OK"}},
    {"v", "View(V)", "Stereoscopic Display(D)", Gives::kChecked},
    {"v", "View(V)", "Stereoscopic Display(D)", Gives::kPicture},
    {"v", "View(V)", "2 pixels", Gives::kChecked},
    {"v", "View(V)", "1 pixel", Gives::kChecked},
    {"v",
     "View(V)",
     "Stereoscopic Display Setup(D)...",
     Gives::kDialog,
     "3D Display Setup",
     {"Reverse Right and Left", "Close"}},
    {"v",
     "View(V)",
     "Displayed Items(V)...",
     Gives::kDialog,
     "Displayed Items",
     {"Point", "Polyline", "TIN", "Layer ON/OFF", "OK", "Cancel"}},
    {"e", "Edit(E)", "Undo", Gives::kDisablesItself},
    {"e", "Edit(E)", "Redo", Gives::kDisablesItself},
    {"e", "Edit(E)", "Select(S)", Gives::kChecked},
    {"e", "Edit(E)", "Select Square Area(R)", Gives::kChecked},
    {"e", "Edit(E)", "Select Polygonal Area(P)", Gives::kChecked},
    {"e", "Edit(E)", "Select All(A)", Gives::kDisabled},
    {"e", "Edit(E)", "Select None(C)", Gives::kDisabled},
    {"e", "Edit(E)", "Delete(D)", Gives::kDisabled},
    {"m",
     "Measure(M)",
     "Snap(N)...",
     Gives::kDialog,
     "Snap Setting",
     {"Free", "Point", "Polyline Vertex", "Close"}},
    {"m",
     "Measure(M)",
     "Plot(P)...",
     Gives::kDialog,
     "Point Measurement",
     {"Name:", "X:", "Y:", "Z:", "[m]", "Measure", "Snap(S)...", "Close"}},
    {"m",
     "Measure(M)",
     "Polyline(L)...",
     Gives::kDialog,
     "Polyline Measurement",
     {"X:", "Y:", "Z:", "Open(O)", "Close(C)", "Reverse(R)", "Snap(S)...", "Exit"}},
    {"m",
     "Measure(M)",
     "Horizontal Polyline(H)...",
     Gives::kDialog,
     "Horizontal Polyline",
     {"Input elevation of horizontal polyline.", "Measure on the screen.", "Input elevation value.",
      "Z = ", "[m]", "OK", "Cancel"}},
    {"m",
     "Measure(M)",
     "Vertical Polyline(V)...",
     Gives::kDialog,
     "Polyline Measurement",
     {"X:", "Y:", "Z:", "Open(O)", "Close(C)", "Reverse(R)", "Snap(S)...", "Exit"}},
    {"m", "Measure(M)", "Switch Direction(R)", Gives::kDisabled},
    {"m",
     "Measure(M)",
     "Create Surface(P)...",
     Gives::kMessage,
     "",
     {"Please select a polyline and retry this command.", "OK"}},
    {"m",
     "Measure(M)",
     "Create Box(B)...",
     Gives::kMessage,
     "",
     {"Please select a polyline and retry this command.", "OK"}},
    {"m", "Measure(M)", "Correlation Mode", Gives::kChecked},
    {"w", "Window(W)", "Cascade(C)", Gives::kStays},
    {"w", "Window(W)", "Tile Vertically(V)", Gives::kStays},
    {"w", "Window(W)", "Tile Horizontally(H)", Gives::kStays},
    // The manual is not installed beside a build: the box says it cannot be opened.
    {"h", "Help(H)", "Help Topics(H)", Gives::kMessage, "", {"OK"}},
    {"h",
     "Help(H)",
     "About Scene Weaver(A)...",
     Gives::kDialog,
     "About Scene Weaver",
     {"Kestra Scene Weaver Std", "Copyright (C) Kestra", "OK"}},
};

// The items a walk leaves out, by menu and text.
const std::pair<const char*, const char*> kStereoScreenLeftOut[] = {
    // Not yet as a user expects: Save writes no file of the model, and Prev Stereo back to
    // the pair just made asks for it to be remade ("The orientation was changed.").
    {"File(F)", "Save(S)"},
    {"Stereo(T)", "Prev Stereo(P)"},
    // Asks whether to measure the whole range without a selected polyline; the measurement
    // that follows is a road of its own.
    {"Surface(U)", "Auto Surface Measurement(S)..."},
    {"Surface(U)", "Auto Surface Measurement ( Batch Processing )..."},
    {"File(F)", "Close Project"},
    {"File(F)", "Exit(X)"},
    {"Window(W)", "Close All(A)"},
    {"Mode(D)", "Model Mode(M)"},
    {"Mode(D)", "Remote Mode(R)"},
    {"Mode(D)", "Registration Mode(G)"},
    {"Mode(D)", "Orientation Mode(O)"},
    // The stereo window's commands bound last, whose steps are still to be written (Open
    // and Close are enabled now while the model has polylines, Stereo Image Setup unless the
    // orientation is of the kind it cannot set up).
    {"Stereo(T)", "Stereo Image Setup(S)..."},
    {"Measure(M)", "Open(O)"},
    {"Measure(M)", "Close(C)"},
    {"Stereo(T)", "Scroll to Near Stereo(N)"},
    {"View(V)", "Update Display(U)"},
    {"Edit(E)", "Add Layer(D)..."},
    {"Edit(E)", "Change Layer(H)..."},
    {"Measure(M)", "Insert Vertex(I)"},
    {"Measure(M)", "Spline(S)..."},
    {"Surface(U)", "Clear Texture(C)"},
    {"Surface(U)", "Clear All Textures(A)"},
};

// An item's text before its key.
std::string ItemText(const journeys::AccessibleMenuItem& item) {
    return item.text.substr(0, item.text.find('\t'));
}

// Whether an item's text is the step's: the same, or for Undo and Redo, whose text names
// the change they take back, the step's text followed by that name.
bool Names(const std::string& text, const std::string& item) {
    return text == item || ((item == "Undo" || item == "Redo") && text.rfind(item + " - ", 0) == 0);
}

class DocumentScreensJourney : public Journey {
protected:
    void WriteSettings() {
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    }
    // The demonstration model oriented on the orientation screen and its first pair opened
    // by Orientation > Stereo Screen: the main window, or nullopt (the journey failed).
    std::optional<WindowInfo> OpenStereoScreen() {
        WriteSettings();
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        if (!Launch(kSceneWeaverProgram, {"/nosplash", demo.project}, AccessibilityEnvironment()))
            return std::nullopt;
        std::optional<WindowInfo> main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
        if (!main) {
            ADD_FAILURE() << "the main window did not appear";
            return std::nullopt;
        }
        screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s);
        screen().DoubleClick(main->x + 98, main->y + 182);
        if (!screen().WaitForWindow("Monument", 30s)) {
            ADD_FAILURE() << "the model did not open";
            return std::nullopt;
        }
        screen().Focus(*main);
        const journeys::Image before = screen().Capture(0, 0, main->width, 120);
        screen().MoveTo(main->width / 2, main->height / 2);
        screen().Key("F7");
        if (!screen().WaitForScreen(
                [&](const journeys::Image& s) {
                    return s.Crop(0, 0, main->width, 120).CountDifferent(before) > 200;
                },
                10s)) {
            ADD_FAILURE() << "F7 did not change the screen";
            return std::nullopt;
        }
        // Orientation > Open Image, then Calculate Orientation.
        if (!screen().ChooseFromMenu(
                "o", "o", [&] { return std::filesystem::exists(model_ + "Pyramid/~img_1.1.tmp"); },
                90s)) {
            ADD_FAILURE() << "the photographs did not open";
            return std::nullopt;
        }
        screen().Click(main->width * 3 / 4, 250);
        if (!screen().ChooseFromMenu(
                "o", "c", [&] { return std::filesystem::exists(model_ + "BundleResult.txt"); },
                60s)) {
            ADD_FAILURE() << "Calculate Orientation wrote no result";
            return std::nullopt;
        }
        if (auto sheet = screen().WaitForWindow("Orientation Result", 10s)) {
            screen().Focus(*sheet);
            screen().Key("Escape");
            if (!screen().WaitForNoWindow("Orientation Result", 3s))
                screen().Click(sheet->x + sheet->width - 86, sheet->y + sheet->height - 34);
            if (!screen().WaitForNoWindow("Orientation Result", 5s)) {
                ADD_FAILURE() << "the result sheet stayed open";
                return std::nullopt;
            }
            screen().Focus(*main);
        }
        // Orientation > Stereo Screen.
        if (!screen().ChooseFromMenu(
                "o", "e",
                [&] { return screen().FindWindow("Stereo ( img_1 - img_2 )").has_value(); }, 90s)) {
            ADD_FAILURE() << "the stereo window did not open";
            return std::nullopt;
        }
        main = screen().WaitForWindow(kSceneWeaverTitle, 5s);
        screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
        Shot("stereo screen");
        return main;
    }
    // A menu of the bar opened by its keys, the main window (its title follows the window in
    // front) given the keyboard first; `main` receives the window as it is now.
    bool OpenMenu(const std::string& letter, std::optional<WindowInfo>& main) {
        return journeys::WaitUntil(
            [&] {
                main = screen().FindWindow(kSceneWeaverTitle);
                if (!main)
                    return false;
                screen().Focus(*main);
                screen().WaitForFocus(*main, 2s);
                screen().MoveTo(main->x + main->width / 2, main->y + main->height / 2);
                if (screen().OpenMenuByKey(letter, 4s))
                    return true;
                screen().Key("Escape");
                return false;
            },
            20s);
    }
    // The item's entry as the reader reads it with its menu open (the program updates the
    // items on opening); the menu stays open. Null (and the journey failed) when not there.
    std::optional<std::pair<size_t, std::vector<journeys::AccessibleMenuItem>>> OpenItem(
        const MenuStep& step, std::optional<WindowInfo>& main) {
        if (!OpenMenu(step.letter, main)) {
            ADD_FAILURE() << "the menu " << step.menu << " did not open";
            return std::nullopt;
        }
        std::vector<journeys::AccessibleMenuItem> items = MenuItems(*main, step.menu, 5s);
        for (size_t i = 0; i < items.size(); ++i)
            if (Names(ItemText(items[i]), step.item))
                return std::make_pair(i, items);
        ADD_FAILURE() << step.menu << " has no item " << step.item;
        CloseMenu();
        return std::nullopt;
    }
    void CloseMenu() {
        screen().Key("Escape");
        screen().Key("Escape");
    }
    // A window of the program's that the list `before` did not hold, by its caption.
    std::optional<WindowInfo> NewWindow(const std::vector<WindowInfo>& before) {
        for (const WindowInfo& w : screen().Windows()) {
            const bool old = std::any_of(before.begin(), before.end(),
                                         [&](const WindowInfo& b) { return b.id == w.id; });
            if (!old && !w.title.empty() && w.title != "sceneweaver")
                return w;
        }
        return std::nullopt;
    }
    // Chooses the step's item by the keys (Down from the first item, the disabled ones
    // skipped, and Return) and asserts what it gives.
    void Walk(const MenuStep& step, std::optional<WindowInfo>& main) {
        SCOPED_TRACE(std::string(step.menu) + " > " + step.item);
        const journeys::Image before = screen().Capture();
        auto opened = OpenItem(step, main);
        if (!opened)
            return;
        const auto& [index, items] = *opened;
        if (step.gives == Gives::kDisabled) {
            EXPECT_FALSE(items[index].enabled) << step.item << " is enabled";
            CloseMenu();
            return;
        }
        if (!items[index].enabled) {
            ADD_FAILURE() << step.item << " is disabled";
            CloseMenu();
            return;
        }
        const std::vector<WindowInfo> windows = screen().Windows();
        for (size_t k = 0; k < index; ++k)
            if (items[k].enabled)
                screen().Key("Down");
        screen().Key("Return");
        const auto readAgain = [&]() -> std::optional<journeys::AccessibleMenuItem> {
            auto again = OpenItem(step, main);
            CloseMenu();
            if (!again)
                return std::nullopt;
            return again->second[again->first];
        };
        switch (step.gives) {
            case Gives::kDialog:
            case Gives::kMessage: {
                std::optional<WindowInfo> dialog;
                journeys::WaitUntil(
                    [&] {
                        dialog = NewWindow(windows);
                        return dialog.has_value();
                    },
                    15s);
                if (!dialog) {
                    ADD_FAILURE() << "nothing opened";
                    return;
                }
                EXPECT_EQ(dialog->title,
                          step.gives == Gives::kMessage ? kSceneWeaverBoxTitle : step.caption);
                const std::vector<std::string> texts = DialogTexts(*dialog, 10s);
                // A message of several lines is known by its first.
                for (const std::string& expected : step.texts)
                    EXPECT_TRUE(std::any_of(
                        texts.begin(), texts.end(),
                        [&](const std::string& t) { return t.rfind(expected, 0) == 0; }))
                        << dialog->title << " does not read \"" << expected
                        << "\"; it reads: " << ::testing::PrintToString(texts);
                Shot(std::string(step.item));
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] {
                        screen().Focus(*dialog);
                        screen().Key("Escape");
                        return journeys::WaitUntil(
                            [&] {
                                for (const WindowInfo& w : screen().Windows())
                                    if (w.id == dialog->id)
                                        return false;
                                return true;
                            },
                            3s);
                    },
                    20s))
                    << dialog->title << " stayed after Escape";
                break;
            }
            case Gives::kTitle:
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] {
                        main = screen().FindWindow(kSceneWeaverTitle);
                        return main && main->title.find(step.caption) != std::string::npos;
                    },
                    30s))
                    << "the title is " << (main ? main->title : "gone");
                break;
            case Gives::kChecked:
            case Gives::kDisablesItself: {
                const bool checked = step.gives == Gives::kChecked;
                std::optional<journeys::AccessibleMenuItem> after;
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] {
                        after = readAgain();
                        return after && (checked ? after->checked : !after->enabled);
                    },
                    15s))
                    << step.item << (checked ? " is not checked" : " is still enabled");
                break;
            }
            case Gives::kPicture: {
                // The views lie below the bars; the menu that covered them has closed.
                const int top = 140, height = main->height - 200;
                const journeys::Image views = before.Crop(0, top, ScreenWidth(), height);
                EXPECT_TRUE(screen().WaitForScreen(
                    [&](const journeys::Image& s) {
                        return s.Crop(0, top, ScreenWidth(), height).CountDifferent(views) > 20000;
                    },
                    15s))
                    << "the views kept their picture";
                break;
            }
            case Gives::kStays:
                screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 10s);
                EXPECT_FALSE(NewWindow(windows).has_value())
                    << NewWindow(windows)->title << " opened";
                EXPECT_TRUE(screen().FindWindow(kSceneWeaverTitle).has_value());
                break;
            case Gives::kDisabled:
                break;
        }
    }
    std::string model_;
};

TEST_F(DocumentScreensJourney, EachItemOfTheStereoScreensMenusDoesWhatItSays) {
    std::optional<WindowInfo> main = OpenStereoScreen();
    ASSERT_TRUE(main);
    // Every item the reader finds on the bar has its step, or is left out by name.
    const std::vector<std::pair<std::string, std::string>> bar = {
        {"f", "File(F)"}, {"t", "Stereo(T)"},  {"v", "View(V)"},
        {"e", "Edit(E)"}, {"m", "Measure(M)"}, {"u", "Surface(U)"},
        {"d", "Mode(D)"}, {"w", "Window(W)"},  {"h", "Help(H)"}};
    for (const auto& title : bar) {
        const std::string& letter = title.first;
        const std::string& menu = title.second;
        ASSERT_TRUE(OpenMenu(letter, main)) << menu << " did not open";
        for (const journeys::AccessibleMenuItem& item : MenuItems(*main, menu, 5s)) {
            const std::string text = ItemText(item);
            const bool walked = std::any_of(
                std::begin(kStereoScreenSteps), std::end(kStereoScreenSteps),
                [&](const MenuStep& s) { return s.menu == menu && Names(text, s.item); });
            const bool leftOut =
                std::any_of(std::begin(kStereoScreenLeftOut), std::end(kStereoScreenLeftOut),
                            [&](const auto& l) { return l.first == menu && l.second == text; });
            EXPECT_TRUE(walked || leftOut || !item.enabled)
                << menu << " > " << text << " is enabled and has no step";
        }
        CloseMenu();
    }
    for (const MenuStep& step : kStereoScreenSteps)
        Walk(step, main);
    // The stereo window is still in front: the bar is its document's.
    main = screen().FindWindow(kSceneWeaverTitle);
    ASSERT_TRUE(main) << "the main window went";
    EXPECT_FALSE(MenuItems(*main, "Stereo(T)", 10s).empty());
}

}  // namespace
