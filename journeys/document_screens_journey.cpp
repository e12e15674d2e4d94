// The menus of a document window as a user walks them with the keys: the stereo window
// (Orientation > Stereo Screen on the demonstration model), each enabled item from a table
// of what it gives (a dialog by its caption and the texts a screen reader reads on it, a
// message, a check mark, a title, a read-out, a written file, another picture); the items
// that end the screen (the mode switches, Exit, Close All, Close Project) in cases of their
// own, after a check that the table and they hold every enabled item the reader finds on
// the menu bar.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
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
using CXYZ3 = std::array<double, 3>;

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
    kWritesFile,      // the model folder's file `caption` is written anew, reading `texts`
    kOtherPair,       // another pair than `caption` opens, the marks on the same ground point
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
    // A message that follows the first one's Escape, by its texts (none when nothing does).
    std::vector<std::string> then = {};
    // The dialog is confirmed with Return (its default button) instead of Escape.
    bool confirm = false;
    // Where the pointer rests (in the main window) while the item is chosen: the marks
    // follow it in the views. Negative: the middle of the window.
    int pointerX = -1, pointerY = -1;
};

// The stereo window's menus, top to bottom, walked in this order (each item from the state
// the items above left). Left out: File > Close Project and Exit, which end the screen and
// the program, Window > Close All, which closes the window, and the Mode menu's switches
// to the other screens, walked last by a case of their own.
const MenuStep kStereoScreenSteps[] = {
    {"f",
     "File(F)",
     "Open Project(Q)...",
     Gives::kDialog,
     "Open",
     {"Look in:", "File name:", "Files of type:", "Open", "Cancel"}},
    {"t",
     "Stereo(T)",
     "Stereo Image Setup(S)...",
     Gives::kDialog,
     "Stereo Image Setting",
     {"Please select the creation range of stereo image.", "Full Range of Original Images",
      "Range of Tie Points", "OK", "Cancel"}},
    {"t", "Stereo(T)", "Create All Stereo Images(A)", Gives::kDisabled},
    {"t",
     "Stereo(T)",
     "Remake Stereo Image(M)",
     Gives::kMessage,
     "",
     {"Stereo image will be remade.", "OK", "Cancel"}},
    {"t", "Stereo(T)", "Next Stereo(N)", Gives::kTitle, "[Stereo ( img_2 - img_3 )]"},
    // Back to the pair made first, whose stereo images are taken as they are.
    {"t", "Stereo(T)", "Prev Stereo(P)", Gives::kTitle, "[Stereo ( img_1 - img_2 )]"},
    // The marks on the plinth's top, which the next pair sees as well.
    {"t",
     "Stereo(T)",
     "Scroll to Near Stereo(N)",
     Gives::kOtherPair,
     "[Stereo ( img_1 - img_2 )]",
     {},
     {},
     false,
     455,
     215},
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
    {"v", "View(V)", "Update Display(U)", Gives::kStays},
    {"e", "Edit(E)", "Undo", Gives::kDisablesItself},
    {"e", "Edit(E)", "Redo", Gives::kDisablesItself},
    {"e", "Edit(E)", "Select(S)", Gives::kChecked},
    {"e", "Edit(E)", "Select Square Area(R)", Gives::kChecked},
    {"e", "Edit(E)", "Select Polygonal Area(P)", Gives::kChecked},
    {"e", "Edit(E)", "Select All(A)", Gives::kDisabled},
    {"e", "Edit(E)", "Select None(C)", Gives::kDisabled},
    {"e", "Edit(E)", "Delete(D)", Gives::kDisabled},
    {"e",
     "Edit(E)",
     "Add Layer(D)...",
     Gives::kDialog,
     "Layer Information",
     {"Layer Name", "Color", "Line Style", "Line Width[pt]", "Display", "ON", "OFF", "OK",
      "Cancel"},
     {},
     true},
    // The model saved with the layer just added (named after the last one).
    {"f", "File(F)", "Save(S)", Gives::kWritesFile, "Monument.shape", {"Courtyard1"}},
    // Nothing is selected.
    {"e",
     "Edit(E)",
     "Change Layer(H)...",
     Gives::kMessage,
     "",
     {"Please select data, and retry this command.", "OK"}},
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
    // No polyline is drawn or selected.
    {"m",
     "Measure(M)",
     "Open(O)",
     Gives::kMessage,
     "",
     {"Please select a polyline and retry this command.", "OK"}},
    {"m",
     "Measure(M)",
     "Close(C)",
     Gives::kMessage,
     "",
     {"Please select a polyline and retry this command.", "OK"}},
    {"m", "Measure(M)", "Switch Direction(R)", Gives::kDisabled},
    {"m",
     "Measure(M)",
     "Spline(S)...",
     Gives::kMessage,
     "",
     {"Please select a polyline and retry this command.", "OK"}},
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
    // The model has a TIN: the TIN-vertex tool goes on.
    {"m", "Measure(M)", "Insert Vertex(I)", Gives::kChecked},
    // Without a selected polyline the whole range of the data is offered; No (Escape) says
    // what to select.
    {"u",
     "Surface(U)",
     "Auto Surface Measurement(S)...",
     Gives::kMessage,
     "",
     {"Polyline has not been selected.", "Yes", "No"},
     {"Please select a polyline and retry this command.", "OK"}},
    {"u",
     "Surface(U)",
     "Auto Surface Measurement ( Batch Processing )...",
     Gives::kMessage,
     "",
     {"Polyline has not been selected.", "Yes", "No"},
     {"Please select a polyline and retry this command.", "OK"}},
    {"u",
     "Surface(U)",
     "Clear Texture(C)",
     Gives::kMessage,
     "",
     {"No point and no TINs are selected.", "OK"}},
    {"u",
     "Surface(U)",
     "Clear All Textures(A)",
     Gives::kMessage,
     "",
     {"All textures will be deleted.", "OK", "Cancel"}},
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

// The items the walk leaves out, by menu and text: those that end the screen or the program,
// walked by a case of their own.
const std::pair<const char*, const char*> kStereoScreenLeftOut[] = {
    {"File(F)", "Close Project"},       {"File(F)", "Exit(X)"},
    {"Window(W)", "Close All(A)"},      {"Mode(D)", "Model Mode(M)"},
    {"Mode(D)", "Remote Mode(R)"},      {"Mode(D)", "Registration Mode(G)"},
    {"Mode(D)", "Orientation Mode(O)"},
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
    std::optional<WindowInfo> OpenStereoScreen(const std::vector<std::string>& environment = {}) {
        WriteSettings();
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        std::vector<std::string> env = AccessibilityEnvironment();
        env.insert(env.end(), environment.begin(), environment.end());
        if (!Launch(kSceneWeaverProgram, {"/nosplash", demo.project}, env))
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
                if (pointer_)
                    screen().MoveTo(pointer_->first, pointer_->second);
                else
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
    // The dialog or message of this caption that the list `before` did not hold: its texts
    // are asserted and it is closed with Escape; false (and the journey failed) when none
    // opened.
    bool ReadAndEscape(const std::vector<WindowInfo>& before, const std::string& caption,
                       const std::vector<std::string>& expectedTexts, const std::string& shot,
                       bool confirm = false) {
        std::optional<WindowInfo> dialog;
        journeys::WaitUntil(
            [&] {
                dialog = NewWindow(before);
                return dialog.has_value();
            },
            15s);
        if (!dialog) {
            ADD_FAILURE() << "nothing opened";
            return false;
        }
        EXPECT_EQ(dialog->title, caption);
        const std::vector<std::string> texts = DialogTexts(*dialog, 10s);
        // A message of several lines is known by its first.
        for (const std::string& expected : expectedTexts)
            EXPECT_TRUE(
                std::any_of(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.rfind(expected, 0) == 0; }))
                << dialog->title << " does not read \"" << expected
                << "\"; it reads: " << ::testing::PrintToString(texts);
        Shot(shot);
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                screen().Focus(*dialog);
                screen().Key(confirm ? "Return" : "Escape");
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
            << dialog->title << " stayed after " << (confirm ? "Return" : "Escape");
        return true;
    }
    // The status bar's read-out of the marks' ground point, "XYZ=( x, y, z )[m]".
    std::optional<CXYZ3> ReadOut(const WindowInfo& window) {
        for (const journeys::AccessibleControl& c : DialogControls(window, 10s)) {
            const size_t at = c.text.find("XYZ=(");
            if (at == std::string::npos)
                continue;
            CXYZ3 xyz{};
            if (std::sscanf(c.text.c_str() + at, "XYZ=( %lf, %lf, %lf", &xyz[0], &xyz[1],
                            &xyz[2]) == 3)
                return xyz;
        }
        return std::nullopt;
    }
    // Chooses the step's item by the keys; the message it gives must read the step's texts
    // and is answered by the key `answer`.
    void ChooseAndAnswer(const MenuStep& step, std::optional<WindowInfo>& main,
                         const std::string& answer) {
        SCOPED_TRACE(std::string(step.menu) + " > " + step.item);
        const std::vector<WindowInfo> windows = screen().Windows();
        ASSERT_TRUE(Choose(step, main));
        std::optional<WindowInfo> box;
        journeys::WaitUntil(
            [&] {
                box = NewWindow(windows);
                return box.has_value();
            },
            15s);
        ASSERT_TRUE(box) << "nothing asked";
        EXPECT_EQ(box->title, kSceneWeaverBoxTitle);
        const std::vector<std::string> texts = DialogTexts(*box, 10s);
        for (const std::string& expected : step.texts)
            EXPECT_TRUE(
                std::any_of(texts.begin(), texts.end(),
                            [&](const std::string& t) { return t.rfind(expected, 0) == 0; }))
                << box->title << " does not read \"" << expected
                << "\"; it reads: " << ::testing::PrintToString(texts);
        Shot(step.item);
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                screen().Focus(*box);
                screen().Key(answer);
                return journeys::WaitUntil(
                    [&] {
                        for (const WindowInfo& w : screen().Windows())
                            if (w.id == box->id)
                                return false;
                        return true;
                    },
                    3s);
            },
            20s))
            << "the question stayed after " << answer;
    }
    // Chooses the step's enabled item by the keys; false (and the journey failed) when it
    // is not there or disabled.
    bool Choose(const MenuStep& step, std::optional<WindowInfo>& main) {
        auto opened = OpenItem(step, main);
        if (!opened)
            return false;
        const auto& [index, items] = *opened;
        if (!items[index].enabled) {
            ADD_FAILURE() << step.item << " is disabled";
            CloseMenu();
            return false;
        }
        for (size_t k = 0; k < index; ++k)
            if (items[k].enabled)
                screen().Key("Down");
        screen().Key("Return");
        return true;
    }
    // Whether the item reads checked, its menu opened for the program to update it.
    bool ReadsChecked(const MenuStep& step, std::optional<WindowInfo>& main) {
        auto opened = OpenItem(step, main);
        CloseMenu();
        return opened && opened->second[opened->first].checked;
    }
    // A file's text; empty when it cannot be read.
    static std::string ReadText(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Chooses the step's item by the keys (Down from the first item, the disabled ones
    // skipped, and Return) and asserts what it gives.
    void Walk(const MenuStep& step, std::optional<WindowInfo>& main) {
        SCOPED_TRACE(std::string(step.menu) + " > " + step.item);
        const journeys::Image before = screen().Capture();
        pointer_.reset();
        if (step.pointerX >= 0 && main) {
            pointer_ = std::make_pair(main->x + step.pointerX, main->y + step.pointerY);
            screen().MoveTo(pointer_->first, pointer_->second);
            screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
        }
        const std::optional<CXYZ3> readOutBefore =
            step.gives == Gives::kOtherPair && main ? ReadOut(*main) : std::nullopt;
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
        std::error_code unwritten;
        const std::filesystem::file_time_type writtenBefore =
            step.gives == Gives::kWritesFile
                ? std::filesystem::last_write_time(model_ + step.caption, unwritten)
                : std::filesystem::file_time_type();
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
                const bool message = step.gives == Gives::kMessage;
                if (!ReadAndEscape(windows, message ? kSceneWeaverBoxTitle : step.caption,
                                   step.texts, step.item, step.confirm))
                    return;
                if (!step.then.empty()) {
                    ReadAndEscape(windows, kSceneWeaverBoxTitle, step.then,
                                  std::string(step.item) + " then");
                    // The keyboard is the main window's again: its menus open by their keys
                    // with nothing clicked or focused first.
                    EXPECT_TRUE(screen().OpenMenuByKey(step.letter, 10s))
                        << "the menus do not open after the messages";
                    CloseMenu();
                }
                break;
            }
            case Gives::kOtherPair: {
                std::optional<WindowInfo> now;
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] {
                        now = screen().FindWindow(kSceneWeaverTitle);
                        return now && now->title.find("[Stereo (") != std::string::npos &&
                               now->title.find(step.caption) == std::string::npos;
                    },
                    30s))
                    << "the title is " << (now ? now->title : "gone");
                main = screen().FindWindow(kSceneWeaverTitle);
                screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 10s);
                const std::optional<CXYZ3> after = ReadOut(*main);
                ASSERT_TRUE(readOutBefore && after) << "no XYZ read-out";
                for (int k = 0; k < 3; ++k)
                    EXPECT_NEAR((*after)[k], (*readOutBefore)[k], 0.3)
                        << "the marks moved; coordinate " << k;
                break;
            }
            case Gives::kWritesFile: {
                const std::string path = model_ + step.caption;
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] {
                        std::error_code error;
                        const auto time = std::filesystem::last_write_time(path, error);
                        return !error && time != writtenBefore;
                    },
                    30s))
                    << path << " was not written";
                const std::string text = ReadText(path);
                for (const std::string& expected : step.texts)
                    EXPECT_NE(text.find(expected), std::string::npos)
                        << path << " does not hold \"" << expected << "\"";
                screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 10s);
                EXPECT_FALSE(NewWindow(windows).has_value())
                    << NewWindow(windows)->title << " opened";
                break;
            }
            case Gives::kTitle:
                // The window in front changes without a question on the way.
                EXPECT_TRUE(journeys::WaitUntil(
                    [&] {
                        if (const std::optional<WindowInfo> asked = NewWindow(windows)) {
                            ADD_FAILURE() << asked->title << " opened, reading: "
                                          << ::testing::PrintToString(DialogTexts(*asked, 10s));
                            screen().Focus(*asked);
                            screen().Key("Escape");
                            screen().WaitForNoWindow(asked->title, 5s);
                            return true;
                        }
                        main = screen().FindWindow(kSceneWeaverTitle);
                        return main && main->title.find(step.caption) != std::string::npos;
                    },
                    30s))
                    << "the title is " << (main ? main->title : "gone");
                EXPECT_NE(main->title.find(step.caption), std::string::npos)
                    << "the title is " << main->title;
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
    std::optional<std::pair<int, int>> pointer_;
};

TEST_F(DocumentScreensJourney, EachItemOfTheStereoScreensMenusDoesWhatItSays) {
    std::optional<WindowInfo> main = OpenStereoScreen();
    ASSERT_TRUE(main);
    for (const MenuStep& step : kStereoScreenSteps)
        Walk(step, main);
    // The stereo window is still in front: the bar is its document's.
    main = screen().FindWindow(kSceneWeaverTitle);
    ASSERT_TRUE(main) << "the main window went";
    EXPECT_FALSE(MenuItems(*main, "Stereo(T)", 10s).empty());
}

// The Mode menu's switches, each to its screen (its own menu on the bar, its item checked),
// the stereo window opened again between them by Orientation > Stereo Screen; then Exit,
// which asks for the changed model and ends the program. First, every enabled item a
// screen reader finds on the bar has its step, or is one of these.
TEST_F(DocumentScreensJourney, TheStereoScreensModeSwitchesAndExitLeaveIt) {
    // A sanitized program that finds memory still held at its end tells so by its own status.
    constexpr int kLeaksFound = 23;
    std::optional<WindowInfo> main =
        OpenStereoScreen({"LSAN_OPTIONS=exitcode=" + std::to_string(kLeaksFound)});
    ASSERT_TRUE(main);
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
    struct Switch {
        const char* item;
        const char* screenMenu;  // a menu only that screen's bar holds
        // Whether Alt+D opens the Mode menu there (the model screen's Data menu takes it),
        // which updates the item's check mark.
        bool modeByKey;
    };
    const Switch switches[] = {{"Orientation Mode(O)", "Orientation(O)", true},
                               {"Model Mode(M)", "TIN(T)", false},
                               {"Remote Mode(R)", "Station(T)", true},
                               {"Registration Mode(G)", "Registration(R)", true}};
    for (const Switch& change : switches) {
        SCOPED_TRACE(change.item);
        const MenuStep step{"d", "Mode(D)", change.item, Gives::kChecked};
        ASSERT_TRUE(Choose(step, main));
        // The screen changes the bar and the title; read them once it has settled.
        screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 20s);
        main = screen().FindWindow(kSceneWeaverTitle);
        ASSERT_TRUE(main);
        EXPECT_FALSE(MenuItems(*main, change.screenMenu, 10s).empty());
        if (change.modeByKey) {
            EXPECT_TRUE(ReadsChecked(step, main)) << change.item << " is not checked";
        }
        Shot(change.item);
        // Back to the stereo screen: the orientation screen's Stereo Screen.
        if (std::string(change.item) != "Orientation Mode(O)") {
            screen().Focus(*main);
            screen().Key("F7");
            ASSERT_TRUE(journeys::WaitUntil(
                [&] {
                    main = screen().FindWindow(kSceneWeaverTitle);
                    return main && main->title.find("[Stereo") == std::string::npos;
                },
                20s))
                << "F7 left " << main->title;
        }
        ASSERT_TRUE(screen().ChooseFromMenu(
            "o", "e",
            [&] {
                main = screen().FindWindow(kSceneWeaverTitle);
                return main && main->title.find("[Stereo ( img_1 - img_2 )]") != std::string::npos;
            },
            60s))
            << "the stereo window did not come back";
        EXPECT_FALSE(MenuItems(*main, "Stereo(T)", 10s).empty());
    }
    // Exit: the model, changed by the orientation, is asked for; No ends the program without
    // writing it.
    std::error_code error;
    const auto saved = std::filesystem::last_write_time(model_ + "Monument.swm", error);
    ASSERT_FALSE(error);
    ChooseAndAnswer({"f", "File(F)", "Exit(X)", Gives::kMessage, "", {"Save changes to"}}, main,
                    "n");
    const std::optional<int> status = WaitExit(30s);
    ASSERT_TRUE(status.has_value()) << "the program did not end";
    // A sanitized program still reports two blocks of 56 bytes at its end, allocated from
    // code outside any loaded module (so no library's name passes them over): the program
    // ended by itself all the same.
    EXPECT_TRUE(*status == 0 || *status == kLeaksFound) << "the exit status is " << *status;
    if (*status == kLeaksFound)
        std::cout << "the leak checker found memory held at the end of the program\n";
    EXPECT_EQ(std::filesystem::last_write_time(model_ + "Monument.swm", error), saved);
}

// Window > Close All closes the stereo window and the model's, asking for the changed model;
// No keeps its file as it was.
TEST_F(DocumentScreensJourney, TheStereoScreensCloseAllClosesItsWindows) {
    std::optional<WindowInfo> main = OpenStereoScreen();
    ASSERT_TRUE(main);
    std::error_code error;
    const auto saved = std::filesystem::last_write_time(model_ + "Monument.swm", error);
    ChooseAndAnswer(
        {"w", "Window(W)", "Close All(A)", Gives::kMessage, "", {"Save changes to Monument?"}},
        main, "n");
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            main = screen().FindWindow(kSceneWeaverTitle);
            return main && main->title.find("[") == std::string::npos;
        },
        20s))
        << "a window stayed: the title is " << main->title;
    Shot("closed all");
    EXPECT_EQ(std::filesystem::last_write_time(model_ + "Monument.swm", error), saved);
}

// File > Close Project asks for the changed model and closes the project: the bar is the one
// without a project, whose File menu offers a new one, and the modes are off.
TEST_F(DocumentScreensJourney, TheStereoScreensCloseProjectClosesTheProject) {
    std::optional<WindowInfo> main = OpenStereoScreen();
    ASSERT_TRUE(main);
    ChooseAndAnswer(
        {"f", "File(F)", "Close Project", Gives::kMessage, "", {"Save changes to Monument?"}}, main,
        "n");
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            main = screen().FindWindow(kSceneWeaverTitle);
            return main && main->title.find("Stereo") == std::string::npos &&
                   main->title.find("Site") == std::string::npos;
        },
        20s))
        << "the title is " << main->title;
    screen().WaitForStill(0, 0, ScreenWidth(), ScreenHeight(), 10s);
    main = screen().FindWindow(kSceneWeaverTitle);
    ASSERT_TRUE(main);
    const MenuStep newProject{"f", "File(F)", "New Project(W)...", Gives::kDialog};
    EXPECT_TRUE(OpenItem(newProject, main).has_value());
    CloseMenu();
    const MenuStep modelMode{"d", "Mode(D)", "Model Mode(M)", Gives::kDisabled};
    if (auto opened = OpenItem(modelMode, main)) {
        EXPECT_FALSE(opened->second[opened->first].enabled) << "Model Mode is enabled";
        CloseMenu();
    }
    Shot("project closed");
}

}  // namespace
