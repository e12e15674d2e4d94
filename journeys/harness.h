// The journey harness: the real program in a private home under its own X server, driven
// only by X input as a user would drive it, watched through what the screen and the file
// system show.
#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/x_server.h"

// Xlib stays out of this header: its macros (None, Bool, Status) break GoogleTest's.
struct _XDisplay;
struct _XImage;

namespace journeys {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polls `done` until it holds or `deadline` has passed; true when it held. Waits between
// polls are short so that the journey follows the program, never a guess of its speed.
bool WaitUntil(const std::function<bool()>& done, milliseconds deadline);
// How much every deadline is stretched (SW_JOURNEY_TIME_SCALE, 1 to 20; the suite sets it:
// journeys share the machine with the other tests there).
double DeadlineScale();

// A screenshot (or part of one) in 8-bit RGB.
struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

class Image {
public:
    Image() = default;
    Image(int width, int height)
        : width_(width), height_(height), pixels_(size_t(width) * height) {}
    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return pixels_.empty(); }
    // Makes the image `width` x `height`, keeping its buffer where the size is the same
    // (the pixels are then left as they were, for a capture to overwrite).
    void Resize(int width, int height);
    Rgb at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
    void set(int x, int y, Rgb c) { pixels_[size_t(y) * width_ + x] = c; }
    Image Crop(int x, int y, int width, int height) const;
    // The share (0..1) of pixels whose channels are all within `tolerance` of `colour`.
    double ShareOf(Rgb colour, int tolerance = 8) const;
    // The number of pixels that differ from `other` (same size) by more than `tolerance`
    // in any channel; -1 when the sizes differ.
    long CountDifferent(const Image& other, int tolerance = 8) const;
    // Uncompressed PNG, readable by any viewer.
    bool SavePng(const std::string& path) const;

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

// A band of rows of an image that holds something other than the background (a line of
// text in a list, say), with the columns it spans.
struct Band {
    int top = 0, bottom = 0;  // rows [top, bottom)
    int left = 0, right = 0;  // columns [left, right)
    int MiddleY() const { return (top + bottom) / 2; }
    int MiddleX() const { return (left + right) / 2; }
};
// The bands of `image` whose pixels differ from `background` by more than `tolerance`.
std::vector<Band> FindBands(const Image& image, Rgb background, int tolerance = 40);
// The bands of the pixels `foreground` picks (dark text only, say).
std::vector<Band> FindBands(const Image& image, const std::function<bool(Rgb)>& foreground);

// A top-level window as the X server knows it.
struct WindowInfo {
    unsigned long id = 0;  // the X window
    std::string title;
    int x = 0, y = 0, width = 0, height = 0;  // in root coordinates
};

// The connection that watches and drives the screen: real X input through the XTest
// extension, so the program sees exactly what a keyboard and mouse would give it.
class Screen {
public:
    explicit Screen(const std::string& display);
    ~Screen();
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    bool ok() const { return dpy_ != nullptr && xtest_; }

    // Viewable top-level windows (children of the root, and the client windows one level
    // below for a window manager's frames), topmost last.
    std::vector<WindowInfo> Windows();
    // The topmost viewable window whose title holds `part`.
    std::optional<WindowInfo> FindWindow(const std::string& part);
    std::optional<WindowInfo> WaitForWindow(const std::string& part, milliseconds deadline);
    bool WaitForNoWindow(const std::string& part, milliseconds deadline);
    // A window whose title is exactly `title`.
    std::optional<WindowInfo> WaitForTitle(const std::string& title, milliseconds deadline);
    // A dialog that is to take keys next: shown is not enough, since keys typed before it
    // holds the keyboard go to the window below it. Waits for the window and then for the
    // keyboard focus inside it, giving it the focus if the program has not within a while.
    std::optional<WindowInfo> WaitForDialog(const std::string& part, milliseconds deadline);
    // Opens a menu of the menu bar by Alt and its letter and waits for its window, and for
    // its face to be painted. A loaded program may let the first keys pass before it takes
    // them, so the keys are sent again (after an Escape) until the menu shows or the attempts
    // are used up.
    bool OpenMenuByKey(const std::string& letter, milliseconds deadline);
    // A menu command by its keys: Alt and `menu`, then `item`, until `done` holds. A busy
    // program may let the item's letter pass while its menu opens; the menu then stays, and
    // is closed and the command chosen again (a menu already closed is left: the command
    // may merely be slow). False when `done` never held.
    bool ChooseFromMenu(const std::string& menu, const std::string& item,
                        const std::function<bool()>& done, milliseconds deadline);
    // The same for a command that opens a dialog whose title holds `dialog`.
    std::optional<WindowInfo> DialogFromMenu(const std::string& menu, const std::string& item,
                                             const std::string& dialog, milliseconds deadline);
    // Whether the keyboard focus is `window` or one of its descendants; and the wait for it.
    bool HasFocus(const WindowInfo& window);
    bool WaitForFocus(const WindowInfo& window, milliseconds deadline);

    // Gives `window` the keyboard, as a window manager does on a click into it. The
    // journeys run without one, so a window that was not activated by the program itself
    // (the main window after a modal dialog closed, say) needs this before keys.
    void Focus(const WindowInfo& window);

    // Keys by X key symbol name ("Return", "Alt_L", "a", "F4", "Caps_Lock"). `Key` presses
    // the modifiers, taps the key and lets go in reverse order.
    void Key(const std::string& keysym, const std::vector<std::string>& modifiers = {});
    // Types text of printable ASCII characters (shift added where the keymap needs it).
    void Type(const std::string& text);
    void KeyDown(const std::string& keysym);
    void KeyUp(const std::string& keysym);

    void MoveTo(int x, int y);
    void Click(int x, int y, int button = 1);
    void DoubleClick(int x, int y, int button = 1);
    void ButtonDown(int button);
    void ButtonUp(int button);
    // A press at (x0,y0), moves in `steps` to (x1,y1) and a release.
    void Drag(int x0, int y0, int x1, int y1, int button = 1, int steps = 10);
    // Positive notches turn the wheel away from the user (button 4), negative towards (5).
    void Wheel(int x, int y, int notches);

    // The whole screen, or a part of it in root coordinates.
    Image Capture();
    Image Capture(int x, int y, int width, int height);
    // Waits until `check` holds for a fresh screenshot.
    bool WaitForScreen(const std::function<bool(const Image&)>& check, milliseconds deadline);
    // Waits until a menu's window shows its white face. A loaded program maps the window
    // before it paints it: until then the screen shows what lies below, and a click or a
    // key meant for an item may arrive before the menu has its items in place.
    bool WaitForMenuFace(const WindowInfo& menu, milliseconds deadline);
    // Waits until a window just mapped over `under` (the whole screen as it was before the
    // window opened) shows a face of its own in a tenth of its area. Until a loaded program
    // paints it, the screen shows what lay below the window, which is as still as a painted
    // window: a still shot alone may catch the window empty.
    bool WaitForPainted(const WindowInfo& window, const Image& under, milliseconds deadline);
    // Waits until the region has stopped changing (six shots alike, for views that draw in
    // passes) and returns it; the last shot when the deadline passed first.
    Image WaitForStill(int x, int y, int w, int h, milliseconds deadline);
    // Whether the keyboard's Caps Lock is on.
    bool CapsLockOn();
    // The X screen saver's time-out in seconds (0: the saver is off).
    int ScreenSaverTimeout();

    _XDisplay* display() const { return dpy_; }

private:
    unsigned KeyCode(const std::string& keysym, bool& needsShift);
    void Sync();
    // Reads a part of the screen into `img`, reusing its buffer.
    void CaptureInto(Image& img, int x, int y, int width, int height);
    // The full-screen image shared with the X server, made on the first capture; null
    // where the server offers no shared memory.
    _XImage* SharedShot();
    void ReleaseSharedShot();

    _XDisplay* dpy_ = nullptr;
    bool xtest_ = false;
    _XImage* shared_ = nullptr;
    bool sharedTried_ = false;
    void* sharedAddress_ = nullptr;
};

// The program under test: started with an environment of the journey's own (display,
// home, configuration and runtime folders), its output kept in a log.
class Program {
public:
    Program() = default;
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool Start(const std::string& binary, const std::vector<std::string>& args,
               const std::vector<std::string>& environment, const std::string& workingDir,
               const std::string& logPath);
    bool Running();
    // Sends a signal (SIGKILL for a crash).
    void Signal(int signal);
    // Waits for the end; the exit status, or 128 + signal, or nullopt at the deadline.
    std::optional<int> WaitExit(milliseconds deadline);
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// The menu titles of a main window's menu bar, left to right, as click points: the words
// of dark text on the bar's first row of pixels.
std::vector<std::pair<int, int>> MenuTitles(Screen& screen, const WindowInfo& window);

// The white tree areas of the main window's left docking panes, top to bottom (the Project
// pane's first, then the tabbed Objects or Images pane's).
std::vector<Band> LeftTrees(const Image& shot);
// The lines of dark text of the `index`-th left tree, in screen coordinates; empty when
// there are not that many trees.
std::vector<Band> LeftTreeRows(Screen& screen, size_t index);
// The dark pixels of a tree row's check box centred at x: a check mark's strokes; a cleared
// box has next to none (the row's selection colour is no dark).
int CheckMarkDarkness(const Image& shot, const Band& row, int x);
// Clears the check box of the `row`-th line of the Objects pane (the lowest of the left
// trees: Monument, System, Objects, Point Clouds, each cloud, ...), clicking again where the
// rows are now when a pane that was filling let a click pass; false when no line stands
// there, the box shows no check mark or it kept its check.
bool ClearObjectsPaneBox(Screen& screen, size_t row);

// The share of an image that shows the demonstration scan of the courtyard (its brown
// stones: red well above blue).
double DemonstrationScanShare(const Image& image);

// Opens the list of a tool bar combo box at (x, y) and takes its entry `entry` (1 the
// first) by the keys, whichever entry it showed; false when the list did not open and close.
bool ChooseFromToolbarCombo(Screen& screen, int x, int y, int entry);

// A 24-bit uncompressed BMP file (the photographs of the demonstration model, the ortho
// image's versions); nullopt for anything else or a file not yet complete.
std::optional<Image> ReadBmp(const std::string& path);

// A control of a window as a screen reader reads it: its role ("label", "push button",
// "check box", "panel" for a group box, ...) and its name (its text, mnemonics taken out).
struct AccessibleControl {
    std::string role;
    std::string text;
    bool operator==(const AccessibleControl&) const = default;
};
// A control of a window with the states a reader speaks of it at one reading.
struct AccessibleControlState {
    std::string role;
    std::string text;
    bool checked = false;  // a ticked check box, the chosen radio button
    bool focused = false;  // the control the keys go to
};
// An item of a menu as a screen reader reads it.
struct AccessibleMenuItem {
    std::string text;  // mnemonics taken out; a key's text may follow after a tab
    bool enabled = false;
    bool checked = false;
    bool submenu = false;
    bool visible = true;  // false for an entry the program hides (a withheld command)
};
// A part of a window as a screen reader finds it: its role, its name and where it stands on
// the screen.
struct AccessibleArea {
    std::string role;
    std::string text;
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const AccessibleArea&) const = default;
};
// Whether windows stand as `how` says: "cascade", each one down and right of the one before
// at one size; "rows", one below another across one width; "columns", side by side over one
// height. `why` says what does not hold (fewer than two windows, say).
bool ArrangedAs(const std::vector<AccessibleArea>& windows, const std::string& how,
                std::string* why);
// The names and places of `areas`, for a failure's message.
std::string AreaPlaces(const std::vector<AccessibleArea>& areas);
class AccessibilityBus;

// The main windows' titles, as the programs set them.
constexpr const char* kSceneWeaverTitle = "Kestra Scene Weaver";
constexpr const char* kLensfitTitle = "Kestra Lensfit Suite";
// SceneWeaver's message boxes, titled by the program's name alone.
constexpr const char* kSceneWeaverBoxTitle = "Scene Weaver";
// SceneWeaver's profile, as WriteProfile names it.
constexpr const char* kSceneWeaverProfile = "Scene Weaver";
// The programs under test, as the build passes them to each journey program.
#ifdef SW_SCENEWEAVER
inline constexpr const char* kSceneWeaverProgram = SW_SCENEWEAVER;
#endif
#ifdef SW_LENSFIT
inline constexpr const char* kLensfitProgram = SW_LENSFIT;
#endif
// The demonstration model's TIN is drawn in its texture's green.
constexpr Rgb kDemonstrationTinGreen{20, 255, 20};

// Whether the journeys may do without a tool that scripts/setup.sh installs: not in the CI
// mode (test.sh --ci sets SW_TESTS_REQUIRE_TOOLS), where such a journey fails rather than
// being skipped, since a skip there would hide a setup that no longer installs it.
bool ToolsRequired();

// Where the demonstration model's camera of "img_<n>" (1 to 3) stands, in metres: ten metres
// from the plinth's axis at an azimuth of -125, -90 or -55 degrees, eight metres up.
std::array<double, 3> DemonstrationCamera(int n);
// The camera location of `image` in the "[ Camera Locations ]" table of an orientation's
// BundleResult.txt; nullopt when the table or its row is missing.
std::optional<std::array<double, 3>> CameraLocation(const std::string& bundleResult,
                                                    const std::string& image);

// The whole content of a file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Every path under `folder`, through its subfolders. The program may remove its temporary
// files meanwhile: a walk that meets a vanished entry is started again.
std::vector<std::string> FilesUnder(const std::string& folder);

// A project in `work` whose only model is a copy of the demonstration model (samples/Monument
// with its scan, scanner and texture folders).
struct DemonstrationProject {
    std::string project;  // the project file, Site.swj
    std::string model;    // the model's folder, with a trailing slash
};
DemonstrationProject MakeDemonstrationProject(const std::string& work);
// A project Monument.swj in `work` listing, closed, a copy of the demonstration model
// beside it (work/Monument); the project file's path.
std::string MakeMonumentProject(const std::string& work);

// One journey: a fixture with its own X server, a private home (HOME, XDG_CONFIG_HOME,
// XDG_RUNTIME_DIR) removed at the end, the screen connection and the program. When the
// journey fails, its screenshots and the program's output are kept beside the test log.
class Journey : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts `binary` with `args` in the private home. False (and the test failed) when it
    // could not be started.
    // `environment` adds variables ("NAME=value") to the journey's own.
    bool Launch(const std::string& binary, const std::vector<std::string>& args = {},
                const std::vector<std::string>& environment = {});
    // Starts SceneWeaver (`program`) on a fresh copy of the demonstration project, its
    // settings in mathematical axes, metres and zenith angles, opens the model from the
    // Project pane and waits until its TIN is drawn. The main window, or nullopt (the
    // journey failed, saying which step did not happen); `model` receives the model folder.
    // `environment` adds variables to the program's own (a simulated instrument's address).
    std::optional<WindowInfo> OpenDemonstrationModel(
        const std::string& program, std::string* model = nullptr,
        const std::vector<std::string>& environment = {});
    // The demonstration model opened as above and the remote screen entered by F5 (the
    // menu and tool bars change). The main window, or nullopt (the journey failed).
    std::optional<WindowInfo> OpenRemoteScreen(const std::string& program,
                                               const std::vector<std::string>& environment,
                                               std::string* model = nullptr);
    // Station > Connect on the remote screen: the Device Connection dialog once it holds the
    // keyboard, or nullopt (the journey failed). A loaded program may let the menu's letter
    // pass, so the menu is opened again while no dialog comes.
    std::optional<WindowInfo> OpenDeviceConnection(const WindowInfo& main);
    // The remote screen as above and Station > Connect with the laser scanner on loopback at
    // `port` (a simulator the journey runs, reached through SW_TEST_SCANNER), its kind and
    // address as a last connection left them in the profile: the main window once the
    // scanner's "VSR Control" sheet (kept in `sheet`) is shown, or nullopt (the journey
    // failed). The model view then looks out from the scanner (the device view).
    // `environment` adds variables to the program's own (the screen reader's bus).
    std::optional<WindowInfo> ConnectLaserScanner(const std::string& program, int port,
                                                  std::string* model,
                                                  std::optional<WindowInfo>* sheet = nullptr,
                                                  std::vector<std::string> environment = {});
    // A message box (the window titled by the program's name alone) answered with `key`
    // (Return, or a button's letter such as "n" for No): shown (kept as `label`), given the
    // keyboard, and awaited until it has gone, since keys sent while it stands are refused by
    // the window it blocks (the box closes only once its button's click has played). False
    // when none came or it stayed.
    bool AnswerMessageBox(const std::string& label, milliseconds deadline,
                          const std::string& key = "Return");
    // A menu of the main window's bar opened by a click on its title at `title` (a point of
    // MenuTitles), then walked by the arrow keys: for each entry of `path` that many entries
    // down (a menu opened by the mouse has none chosen, the first Down chooses its first),
    // Right into the sub-menu between them; a shot (kept as `label`) and Return on the last.
    // False (the journey failed) when the menu did not open.
    bool ChooseMenuPath(const WindowInfo& main, std::pair<int, int> title,
                        const std::vector<int>& path, const std::string& label);
    // Kills the program with SIGKILL and waits for it.
    void Crash();
    // Waits for the program to end by itself; its exit status, or nullopt.
    std::optional<int> WaitExit(milliseconds deadline);

    // An entry in the program's profile ini ("<config>/Kestra/<program>.ini"), written
    // before a start as the settings dialogs would leave it.
    void WriteProfile(const std::string& program, const std::string& section,
                      const std::string& key, const std::string& value);
    std::string ProfilePath(const std::string& program) const;

    // Takes a screenshot that is kept (with `label` in its name) if the journey fails, and
    // always when SW_JOURNEY_SHOTS names a folder.
    Image Shot(const std::string& label);

    // The journey's own session bus, with the accessibility bus a screen reader reads behind
    // it, started on the first call: the variables that put a program on it with its
    // accessibility on, for Launch or OpenDemonstrationModel. Empty (and the journey failed)
    // when the buses did not start.
    std::vector<std::string> AccessibilityEnvironment();
    // Whether the bus daemon and the accessibility bus's launcher are installed.
    static bool AccessibilityInstalled();
    // The showing controls of the program's window titled as `dialog`, in the order of its
    // tree, as a screen reader reads them over the accessibility bus; read until two walks
    // agree. Empty (and the journey failed) when no such window was read by the deadline.
    std::vector<AccessibleControl> DialogControls(const WindowInfo& dialog, milliseconds deadline);
    // The showing controls of the program's window titled as `dialog` with their states, as
    // one reading finds them (poll it to wait for a state); empty when the window was not read.
    std::vector<AccessibleControlState> DialogControlStates(const WindowInfo& dialog);
    // The texts of the panes of the status bar of the program's window whose title holds
    // `window`, as one reading finds them (poll it to wait for a read-out); empty when the bar
    // was not read by the deadline. A main window's own walk may never settle while a live
    // view keeps its parts changing; the bar alone is read at once.
    std::vector<std::string> StatusBarTexts(const std::string& window, milliseconds deadline);
    // The texts a reader speaks of the dialog's face: its static texts, buttons, check and
    // radio boxes, group and tab titles (edits, lists and combo boxes left out).
    std::vector<std::string> DialogTexts(const WindowInfo& dialog, milliseconds deadline);
    // The items of the menu titled `menu` ("Stereo(T)": its title as the reader reads it) of
    // the menu bar of the program's window titled as `window` ("File(F)/Import(I)": the items
    // of a sub-menu of that menu), separators left out, with
    // their state as last updated (open the menu first for states the program updates on
    // opening it). A sub-menu's items are read by its path, the titles joined with slashes
    // ("View(V)/Scale(S)"). Empty (and the journey failed) when no such menu was read.
    std::vector<AccessibleMenuItem> MenuItems(const WindowInfo& window, const std::string& menu,
                                              milliseconds deadline);

    // The showing objects of role `role` ("frame" for a document's window inside the main
    // window, or a docking pane) of the program's window whose title holds `window`, in the
    // order of its tree, with their extents; read until two walks agree.
    std::vector<AccessibleArea> WindowAreas(const std::string& window, const std::string& role,
                                            milliseconds deadline);
    // The places of the main window's document windows captioned `captions`, in that order,
    // as a reader reads them; empty when one of them was not read.
    std::vector<AccessibleArea> DocumentFrames(const std::vector<std::string>& captions);
    // Waits until the document windows `captions` stand as `how` says (see ArrangedAs), none
    // of them maximised; empty when they came to, else what the last look found.
    std::string FramesNotArranged(const std::vector<std::string>& captions, const std::string& how,
                                  milliseconds deadline);
    // The values of the edit fields of the window titled as `dialog`, in the order of its
    // tree, as a reader reads them; read until two walks agree. Empty (and the journey
    // failed) when none was read.
    std::vector<std::string> DialogFieldValues(const WindowInfo& dialog, milliseconds deadline);

    int ScreenWidth() const { return server_->width(); }
    int ScreenHeight() const { return server_->height(); }
    const std::string& home() const { return home_; }
    std::string WorkFolder() const { return dir_->path() + "/work"; }
    const std::string& RuntimeFolder() const { return runtime_; }
    Screen& screen() { return *screen_; }
    Program& program() { return *program_; }

private:
    std::unique_ptr<testsupport::TempDir> dir_;
    std::unique_ptr<testsupport::XServer> server_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<Program> program_;
    std::string home_, config_, runtime_, log_;
    std::vector<std::pair<std::string, Image>> shots_;
    int launches_ = 0;
    // Shared, so that the fixture's header needs not know the bus.
    std::shared_ptr<AccessibilityBus> a11y_;
};

}  // namespace journeys

// Skips the journey when a tool the setup installs is missing (`what` names it), or fails it
// where the tools are required.
#define SW_JOURNEY_NEEDS_TOOL(present, what)                                               \
    do {                                                                                   \
        if (!(present)) {                                                                  \
            if (::journeys::ToolsRequired())                                               \
                FAIL() << (what) << " is not installed, and scripts/setup.sh installs it"; \
            GTEST_SKIP() << (what) << " is not installed (scripts/setup.sh installs it)";  \
        }                                                                                  \
    } while (0)
