// The laser scanner's service commands from the running program: the demonstration model in
// the remote screen, VSR > Factory > Set Distance Offset opens its dialog preset from the
// scanner, the typed offset reaches the scanner rounded to its 0.1 mm word, VSR > Setup >
// Version Information shows the scanner's versions, Get Camera Param shows and saves the
// camera records, Initialize Camera Param asks first, then writes the default camera model
// into both records, VSR > Streaming > Open Movie Window shows the scanner camera's
// pictures, and with them open the Streaming sizes set the camera, Plot Crosshair Position
// starts the plotting and Input Crosshair Position opens its dialog. The scanner is a
// simulator in this process on loopback; the program reaches it through SW_TEST_SCANNER
// ("<tcp port>"), which only tests set.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "instrument/ui/tests/live_jpeg.h"
#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kSceneWeaverProgram;

class ScannerServiceJourney : public Journey {
protected:
    // Opens the VSR menu and walks it by the arrow keys: `down` entries past the first, then into
    // the sub-menu and `subDown` entries there, then Return.
    // With `subSubDown`, the chosen entry is a sub-menu too, entered the same way.
    void ChooseVsrEntry(const journeys::WindowInfo& main, int down, int subDown,
                        int subSubDown = -1) {
        screen().Focus(main);
        // The menu's title in the bar, clicked as a user does: the connection put it last.
        std::vector<std::pair<int, int>> titles;
        ASSERT_TRUE(journeys::WaitUntil(
            [&] { return (titles = journeys::MenuTitles(screen(), main)).size() >= 8; }, 10s))
            << "the bar has " << titles.size() << " titles";
        const std::size_t before = screen().Windows().size();
        screen().Click(titles.back().first, titles.back().second);
        ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > before; }, 10s))
            << "the VSR menu did not open";
        Shot("vsr menu open");
        // A menu opened by the mouse has no entry chosen: the first Down chooses the first.
        for (int i = 0; i <= down; ++i)
            screen().Key("Down");
        screen().Key("Right");
        for (int i = 0; i < subDown; ++i)
            screen().Key("Down");
        if (subSubDown >= 0) {
            screen().Key("Right");
            for (int i = 0; i < subSubDown; ++i)
                screen().Key("Down");
        }
        Shot("vsr menu");
        screen().Key("Return");
    }
};

// The scanner's two camera calibration records as the simulator holds them: the 128-byte
// one with a focal length of 8.5 mm, the 272-byte one with 7.25 mm.
void SetCameraRecords(scanner_sim::SimScanner& sim) {
    std::vector<uint8_t> old(128, 0), ex(272, 0);
    const double f128 = 8.5, f272 = 7.25;
    std::memcpy(old.data(), &f128, 8);  // the test machine is little-endian
    std::memcpy(ex.data(), &f272, 8);
    const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    std::memcpy(ex.data() + 104, identity, sizeof identity);
    std::memcpy(ex.data() + 200, identity, sizeof identity);
    sim.SetFile("/usr/local/cfg/camcal.bin", old);
    sim.SetFile("/usr/local/cfg/ncamcal.bin", ex);
}

std::vector<std::vector<int32_t>> OffsetsSet(scanner_sim::SimScanner& sim) {
    std::vector<std::vector<int32_t>> out;
    for (const auto& r : sim.requests())
        if (r.command == 59)
            out.push_back(r.words);
    return out;
}

TEST_F(ScannerServiceJourney, SetsTheDistanceOffsetAndShowsTheVersions) {
    scanner_sim::SimScanner sim;
    scanner_sim::TcpScannerServer server(sim);
    // The VSR menu comes with the scanner's connection.
    auto main = ConnectLaserScanner(kSceneWeaverProgram, server.port(), nullptr);
    ASSERT_TRUE(main);

    // VSR > Factory (the fifth entry) > Set Distance Offset (its ninth).
    std::optional<journeys::WindowInfo> offset;
    for (int attempt = 0; attempt < 3 && !offset; ++attempt) {
        ChooseVsrEntry(*main, 4, 8);
        offset = screen().WaitForDialog("Distance Offset", 10s);
        if (!offset)
            screen().Key("Escape");
    }
    ASSERT_TRUE(offset) << "Distance Offset did not appear";
    Shot("distance offset");
    // The edit holds the scanner's offset in metres and has the keyboard.
    screen().Key("a", {"Control_L"});
    screen().Type("-0.00005");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Distance Offset", 10s));
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return OffsetsSet(sim) == std::vector<std::vector<int32_t>>{{-1}}; }, 10s))
        << "the scanner did not get the offset -1";

    // VSR > Setup (the fourth entry) > Version Information (its third).
    std::optional<journeys::WindowInfo> box;
    for (int attempt = 0; attempt < 3 && !box; ++attempt) {
        ChooseVsrEntry(*main, 3, 2);
        box = screen().WaitForTitle("Scene Weaver", 10s);
        if (!box)
            screen().Key("Escape");
    }
    ASSERT_TRUE(box) << "the version box did not appear";
    Shot("version information");
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            for (const auto& r : sim.requests())
                if (r.command == 56)
                    return true;
            return false;
        },
        10s))
        << "the firmware versions were not asked for";
    screen().Key("Return");
}

}  // namespace

namespace {

TEST_F(ScannerServiceJourney, ShowsAndSavesTheCameraParameters) {
    scanner_sim::SimScanner sim;
    SetCameraRecords(sim);
    scanner_sim::TcpScannerServer server(sim);
    std::string model;
    // The VSR menu comes with the scanner's connection.
    auto main = ConnectLaserScanner(kSceneWeaverProgram, server.port(), &model);
    ASSERT_TRUE(main);

    // VSR > Factory (the fifth entry) > Camera (its third) > Get Camera Param (the first).
    std::optional<journeys::WindowInfo> box;
    for (int attempt = 0; attempt < 3 && !box; ++attempt) {
        ChooseVsrEntry(*main, 4, 2, 0);
        box = screen().WaitForTitle("Scene Weaver", 10s);
        if (!box)
            screen().Key("Escape");
    }
    ASSERT_TRUE(box) << "the first camera parameter box did not appear";
    // Three boxes of parameters, "Save files?" answered by its default Yes, and the list of
    // the saved files: each a new window that Return closes.
    const char* shots[] = {"vsr-2000 parameters", "vsr-2500 parameters 1", "vsr-2500 parameters 2",
                           "save files", "files saved"};
    for (const char* name : shots) {
        ASSERT_TRUE(box) << name << " did not appear";
        Shot(name);
        const unsigned long shown = box->id;
        screen().Focus(*box);
        screen().Key("Return");
        // The next box is another window of the same title; after the last none comes.
        std::optional<journeys::WindowInfo> next;
        journeys::WaitUntil(
            [&] {
                for (const auto& w : screen().Windows())
                    if (w.title == "Scene Weaver" && w.id != shown) {
                        next = w;
                        return true;
                    }
                return false;
            },
            5s);
        box = next;
    }
    for (const char* file : {"VSR2000.cmr", "VSR2000.ext", "VSR2500.cmr", "VSR2500.ori"})
        EXPECT_TRUE(journeys::WaitUntil(
            [&] { return std::filesystem::is_regular_file(model + file); }, 10s))
            << file << " was not saved in the model folder";
    // Each camera file holds the focal length of the scanner's record it came from.
    const std::pair<const char*, double> focal[] = {{"VSR2000.cmr", 8.5}, {"VSR2500.cmr", 7.25}};
    for (const auto& entry : focal) {
        const std::string file = entry.first;
        const double f = entry.second;
        SCOPED_TRACE(file);
        double first = 0;
        journeys::WaitUntil(
            [&] {
                std::istringstream(journeys::ReadFile(model + file)) >> first;
                return first == f;
            },
            10s);
        EXPECT_DOUBLE_EQ(first, f) << journeys::ReadFile(model + file);
    }
}

}  // namespace

namespace {

// The share of the main window's pixels near `colour`.
// Where the camera window's crosshair lines cross: the row and the column of the main window
// with the most of their red (the status lines' red text is short), each a line of at least
// 200 pixels; in screen coordinates.
std::optional<std::pair<int, int>> CrosshairCentre(journeys::Screen& screen,
                                                   const journeys::WindowInfo& main) {
    const journeys::Image shot = screen.Capture(main.x, main.y, main.width, main.height);
    const auto red = [&](int x, int y) {
        const journeys::Rgb p = shot.at(x, y);
        return p.r > 200 && p.g < 60 && p.b < 60;
    };
    int bestRow = -1, rowCount = 0, bestColumn = -1, columnCount = 0;
    for (int y = 0; y < shot.height(); ++y) {
        int n = 0;
        for (int x = 0; x < shot.width(); ++x)
            n += red(x, y);
        if (n > rowCount)
            bestRow = y, rowCount = n;
    }
    for (int x = 0; x < shot.width(); ++x) {
        int n = 0;
        for (int y = 0; y < shot.height(); ++y)
            n += red(x, y);
        if (n > columnCount)
            bestColumn = x, columnCount = n;
    }
    if (rowCount < 200 || columnCount < 200)
        return std::nullopt;
    return std::pair{main.x + bestColumn, main.y + bestRow};
}

double ShareInWindow(journeys::Screen& screen, const journeys::WindowInfo& main,
                     journeys::Rgb colour, int tolerance) {
    return screen.Capture(main.x, main.y, main.width, main.height).ShareOf(colour, tolerance);
}

TEST_F(ScannerServiceJourney, OpensTheScannerCameraViewFromTheStreamingMenu) {
    scanner_sim::SimScanner sim;
    // The scanner camera's 800 x 600 pictures (size 600 x 800): bands of red, green, blue
    // and grey.
    sim.SetCameraImage(live_jpeg::Scene(800, 600, 0, 95));
    scanner_sim::TcpScannerServer server(sim);
    // The VSR menu comes with the scanner's connection.
    auto main = ConnectLaserScanner(kSceneWeaverProgram, server.port(), nullptr, nullptr,
                                    AccessibilityEnvironment());
    ASSERT_TRUE(main);
    // The blue band of the pictures, which nothing else on the remote screen shows. (The
    // simulator's request list is not read while the view streams: it waits for a pause
    // between requests that a streaming view never leaves.)
    const journeys::Rgb blue{50, 70, 230};
    EXPECT_LT(ShareInWindow(screen(), *main, blue, 25), 0.01);

    // VSR > Streaming (the sixth entry: every entry is open with the scanner connected) >
    // Open Movie Window (its first).
    // A busy program may let the first keys pass and leave the menu open: it is closed
    // level by level and chosen again.
    const std::size_t closed = screen().Windows().size();
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ChooseVsrEntry(*main, 5, 0);
        opened = journeys::WaitUntil(
            [&] { return ShareInWindow(screen(), *main, blue, 25) > 0.05; }, 40s);
        for (int level = 0; !opened && level < 3 && screen().Windows().size() > closed; ++level) {
            screen().Key("Escape");
            journeys::WaitUntil([&] { return screen().Windows().size() <= closed; }, 1s);
        }
    }
    ASSERT_TRUE(opened) << "the camera's picture did not appear";
    // A choice that came late may have left a menu open over the view.
    for (int level = 0;
         level < 3 && !journeys::WaitUntil([&] { return screen().Windows().size() <= closed; }, 5s);
         ++level)
        screen().Key("Escape");
    Shot("camera view");
    // The status lines and the crosshair are red over the picture and the black around it.
    EXPECT_GT(ShareInWindow(screen(), *main, journeys::Rgb{255, 0, 0}, 20), 0.001);
    EXPECT_GT(ShareInWindow(screen(), *main, journeys::Rgb{0, 0, 0}, 4), 0.05);

    // VSR > Factory (the fifth entry) > Camera (its third) > Input Crosshair Position (its
    // eighth), open with the camera's window: its dialog, cancelled.
    std::optional<journeys::WindowInfo> crosshair;
    for (int attempt = 0; attempt < 3 && !crosshair; ++attempt) {
        ChooseVsrEntry(*main, 4, 2, 7);
        crosshair = screen().WaitForDialog("Cross Hair Position", 15s);
        if (!crosshair)
            screen().Key("Escape");
    }
    ASSERT_TRUE(crosshair) << "Input Crosshair Position opened nothing";
    const std::vector<std::string> texts = DialogTexts(*crosshair, 10s);
    for (const char* text : {"X:", "Y:", "[pixel]", "OK", "Cancel"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end())
            << text << " in " << ::testing::PrintToString(texts);
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Cross Hair Position", 10s));
}

// VSR > Streaming's sizes and Plot Crosshair Position with the camera window open: each
// size chosen reaches the scanner as the camera's width and height and is the one checked;
// Plot Crosshair Position says how to plot and is checked while the user plots.
TEST_F(ScannerServiceJourney, TheStreamingSizesAndPlotCrosshairAnswer) {
    scanner_sim::SimScanner sim;
    sim.SetCameraImage(live_jpeg::Scene(800, 600, 0, 95));
    scanner_sim::TcpScannerServer server(sim);
    auto main = ConnectLaserScanner(kSceneWeaverProgram, server.port(), nullptr, nullptr,
                                    AccessibilityEnvironment());
    ASSERT_TRUE(main);
    const journeys::Rgb blue{50, 70, 230};
    const std::size_t closed = screen().Windows().size();
    // Closes what a late choice left open, level by level.
    const auto closeMenus = [&] {
        for (int level = 0;
             level < 3 &&
             !journeys::WaitUntil([&] { return screen().Windows().size() <= closed; }, 2s);
             ++level)
            screen().Key("Escape");
    };
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        ChooseVsrEntry(*main, 5, 0);
        opened = journeys::WaitUntil(
            [&] { return ShareInWindow(screen(), *main, blue, 25) > 0.05; }, 40s);
        if (!opened)
            closeMenus();
    }
    ASSERT_TRUE(opened) << "the camera's picture did not appear";
    closeMenus();

    // The Streaming menu's entries as the program updated them on opening it.
    const auto streamingItems = [&] {
        std::vector<journeys::AccessibleMenuItem> items;
        for (int attempt = 0; attempt < 3 && items.empty(); ++attempt) {
            std::vector<std::pair<int, int>> titles;
            journeys::WaitUntil(
                [&] { return (titles = journeys::MenuTitles(screen(), *main)).size() >= 8; }, 10s);
            if (titles.size() < 8)
                continue;
            const std::size_t before = screen().Windows().size();
            screen().Click(titles.back().first, titles.back().second);
            if (!journeys::WaitUntil([&] { return screen().Windows().size() > before; }, 5s))
                continue;
            for (int i = 0; i <= 5; ++i)
                screen().Key("Down");
            screen().Key("Right");
            const journeys::WindowInfo now =
                screen().FindWindow(journeys::kSceneWeaverTitle).value_or(*main);
            journeys::WaitUntil(
                [&] {
                    items = MenuItems(now, "VSR(G)/Streaming", 2s);
                    return !items.empty();
                },
                6s);
            closeMenus();
        }
        return items;
    };
    const auto checked = [](const std::vector<journeys::AccessibleMenuItem>& items,
                            const std::string& text) -> std::optional<bool> {
        for (const journeys::AccessibleMenuItem& item : items)
            if (item.text == text)
                return item.checked;
        return std::nullopt;
    };
    const auto camParam = [&](int32_t param, int32_t value) {
        for (const auto& r : sim.requests())
            if (r.command == 22 && r.words.size() >= 2 && r.words[0] == param &&
                r.words[1] == value)
                return true;
        return false;
    };
    struct Size {
        const char* text;
        int entry;  // below Open Movie Window
        int32_t width, height;
    };
    for (const Size& size : {Size{"300x400", 3, 400, 300}, Size{"1200x1600", 1, 1600, 1200},
                             Size{"600x800", 2, 800, 600}}) {
        SCOPED_TRACE(size.text);
        sim.ClearRequests();
        ChooseVsrEntry(*main, 5, size.entry);
        EXPECT_TRUE(journeys::WaitUntil(
            [&] { return camParam(1, size.width) && camParam(0, size.height); }, 20s))
            << "the scanner's camera was not set to " << size.width << " x " << size.height;
        closeMenus();
        const auto items = streamingItems();
        for (const char* other : {"1200x1600", "600x800", "300x400"})
            EXPECT_EQ(checked(items, other), std::string(other) == size.text) << other;
    }

    // Plot Crosshair Position (the fifth entry): the box says how, and the entry is checked
    // while plotting.
    ChooseVsrEntry(*main, 5, 4);
    auto box = screen().WaitForTitle("Scene Weaver", 20s);
    ASSERT_TRUE(box) << "Plot Crosshair Position said nothing";
    const std::vector<std::string> said = DialogTexts(*box, 10s);
    EXPECT_TRUE(std::any_of(said.begin(), said.end(), [](const std::string& t) {
        return t.rfind("Plot center position on the movie screen.", 0) == 0;
    })) << ::testing::PrintToString(said);
    ASSERT_TRUE(AnswerMessageBox("plot crosshair", 10s));
    closeMenus();
    EXPECT_EQ(checked(streamingItems(), "Plot Crosshair Position"), true);

    // The plot: no navigation tool is on (Zoom would take the clicks), so a left click
    // plots the pixel under it and a right click, answered Yes, makes it the crosshair. The
    // view's centre is where its red crosshair lines cross; at the first zoom (0.5) a screen
    // pixel is two of the camera's, and the crosshair starts at (600, 800).
    std::optional<std::pair<int, int>> centre;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return (centre = CrosshairCentre(screen(), *main)).has_value(); }, 10s))
        << "no crosshair lines in the camera's window";
    Shot("before the plot");
    screen().Click(centre->first + 30, centre->second + 20);
    screen().Click(centre->first + 30, centre->second + 20, 3);
    const std::optional<journeys::WindowInfo> accept = screen().WaitForTitle("Scene Weaver", 20s);
    ASSERT_TRUE(accept) << "the right click asked nothing";
    const std::vector<std::string> asked = DialogTexts(*accept, 10s);
    EXPECT_NE(std::find(asked.begin(), asked.end(), "Do you accept current position?"), asked.end())
        << ::testing::PrintToString(asked);
    ASSERT_TRUE(AnswerMessageBox("accept the plot", 10s, "y"));
    EXPECT_EQ(checked(streamingItems(), "Plot Crosshair Position"), false);
    // The crosshair the plot stored, as Input Crosshair Position shows it.
    std::optional<journeys::WindowInfo> stored;
    for (int attempt = 0; attempt < 3 && !stored; ++attempt) {
        ChooseVsrEntry(*main, 4, 2, 7);
        stored = screen().WaitForDialog("Cross Hair Position", 15s);
        if (!stored)
            screen().Key("Escape");
    }
    ASSERT_TRUE(stored) << "Input Crosshair Position opened nothing";
    EXPECT_EQ(DialogFieldValues(*stored, 10s), (std::vector<std::string>{"660", "840"}));
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Cross Hair Position", 10s));
    EXPECT_TRUE(program().Running());
}

}  // namespace

namespace {

// The 272-byte record's focal length as the simulator holds it.
double HeldFocalLength(scanner_sim::SimScanner& sim) {
    const std::vector<uint8_t> ex = sim.File("/usr/local/cfg/ncamcal.bin");
    double f = 0;
    if (ex.size() == 272)
        std::memcpy(&f, ex.data(), 8);  // the test machine is little-endian
    return f;
}

TEST_F(ScannerServiceJourney, InitializesTheCameraParametersAfterAsking) {
    scanner_sim::SimScanner sim;
    SetCameraRecords(sim);
    scanner_sim::TcpScannerServer server(sim);
    // The VSR menu comes with the scanner's connection.
    auto main = ConnectLaserScanner(kSceneWeaverProgram, server.port(), nullptr);
    ASSERT_TRUE(main);

    // VSR > Factory (the fifth entry) > Camera (its third) > Initialize Camera Param (the
    // fourth).
    std::optional<journeys::WindowInfo> ask;
    for (int attempt = 0; attempt < 3 && !ask; ++attempt) {
        ChooseVsrEntry(*main, 4, 2, 3);
        ask = screen().WaitForTitle("Scene Weaver", 10s);
        if (!ask)
            screen().Key("Escape");
    }
    ASSERT_TRUE(ask) << "the question did not appear";
    // The box is drawn once it has its size; the shot waits for the screen to settle.
    screen().WaitForStill(0, 0, 1280, 1024, 10s);
    Shot("initialize camera param question");
    // Nothing is written before the answer.
    EXPECT_DOUBLE_EQ(HeldFocalLength(sim), 7.25);
    screen().Focus(*ask);
    screen().Key("Return");  // Yes, the first button
    std::optional<journeys::WindowInfo> done;
    journeys::WaitUntil(
        [&] {
            for (const auto& w : screen().Windows())
                if (w.title == "Scene Weaver" && w.id != ask->id) {
                    done = w;
                    return true;
                }
            return false;
        },
        20s);
    ASSERT_TRUE(done) << "the result did not appear";
    screen().WaitForStill(0, 0, 1280, 1024, 10s);
    Shot("camera parameters initialized");
    // The default camera model: a 12 mm lens.
    EXPECT_DOUBLE_EQ(HeldFocalLength(sim), 12.0);
    screen().Focus(*done);
    screen().Key("Return");
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            for (const auto& w : screen().Windows())
                if (w.id == done->id)
                    return false;
            return true;
        },
        10s))
        << "the result box did not close";
}

}  // namespace
