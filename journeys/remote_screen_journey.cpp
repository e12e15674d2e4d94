// The remote screen (F5) and its instrument menus in the running program: without an
// instrument the bar has no RT or VSR menu; Station > Connect to a simulated laser scanner or
// imaging station puts that instrument's menu at the end of the bar, its entries answer as a
// surveyor expects (a page, a hint, a box, a file, a request the instrument received), and
// Station > Disconnect takes the menu off again. The instruments are simulators in this
// process on loopback, reached through SW_TEST_SCANNER and SW_TEST_STATION.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "image/raster/jpeg_io.h"
#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "instrument/ui/tests/live_jpeg.h"
#include "journeys/harness.h"
#include "journeys/station_peer.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kSceneWeaverProgram;

// The remote screen's own titles: File, Station, View, Mode, Settings, Window, Help.
constexpr std::size_t kRemoteTitles = 7;

// The scanner's two camera calibration records, so that its photographs have their camera:
// the 128-byte one with a focal length of 8.5 mm, the 272-byte one with 7.25 mm.
void RemoteJourneyCameraRecords(scanner_sim::SimScanner& sim) {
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

// The scale a live-view descriptor (request 19) asks the station for: the double of its
// bytes 24 to 31.
double RemoteJourneyScale(const std::vector<uint8_t>& descriptor) {
    if (descriptor.size() < 32)
        return 0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = bits << 8 | descriptor[24 + i];
    double scale = 0;
    std::memcpy(&scale, &bits, sizeof scale);
    return scale;
}

// One entry of an instrument menu and what the user gets from it.
struct MenuRow {
    const char* label;
    std::vector<int> path;  // as ChooseMenuPath walks it
    // The answer: that many message boxes (one a selected image, say), then `check` (what
    // the instrument received, a file) holds.
    int boxes;
    std::function<bool()> check;
};

// A window an entry opens and how the user answers it: its caption (empty for the
// program's message box), the texts a screen reader reads on it (a message's lines known
// by their first), and the key that answers it.
struct RemoteAnswer {
    std::string caption;
    std::vector<std::string> texts;
    std::string key = "Return";
};

// An entry of the scanner's menu that opens dialogs or messages: the windows in turn, then
// `check` (what the scanner received) holds.
struct RemoteDialogRow {
    const char* label;
    std::vector<int> path;
    std::vector<RemoteAnswer> answers;
    std::function<bool()> check;
};

class RemoteScreenJourney : public Journey {
protected:
    // A window that the list `before` did not hold, of the program's (menus are untitled).
    std::optional<journeys::WindowInfo> NewWindow(const std::vector<journeys::WindowInfo>& before) {
        for (const journeys::WindowInfo& w : screen().Windows()) {
            const bool old =
                std::any_of(before.begin(), before.end(),
                            [&](const journeys::WindowInfo& b) { return b.id == w.id; });
            if (!old && !w.title.empty() && w.title != "sceneweaver")
                return w;
        }
        return std::nullopt;
    }
    // What the instrument received, for a failure's message.
    virtual std::string Received() { return ""; }
    // Walks rows that answer with windows: each window is known by its caption and texts
    // and answered with its key, and no window is left standing after the last.
    void WalkDialogs(const journeys::WindowInfo& main, std::pair<int, int> title,
                     const std::vector<RemoteDialogRow>& rows) {
        for (const RemoteDialogRow& row : rows) {
            SCOPED_TRACE(row.label);
            const std::vector<journeys::WindowInfo> before = screen().Windows();
            ASSERT_TRUE(ChooseMenuPath(main, title, row.path, row.label));
            for (const RemoteAnswer& answer : row.answers) {
                std::optional<journeys::WindowInfo> shown;
                journeys::WaitUntil([&] { return (shown = NewWindow(before)).has_value(); }, 20s);
                if (!shown) {
                    ADD_FAILURE() << row.label
                                  << " opened no window "
                                     " << answer.caption << "
                                     "";
                    Shot(std::string("nothing from ") + row.label);
                    break;
                }
                EXPECT_EQ(shown->title, answer.caption.empty()
                                            ? std::string(journeys::kSceneWeaverBoxTitle)
                                            : answer.caption);
                const std::vector<std::string> texts = DialogTexts(*shown, 10s);
                for (const std::string& expected : answer.texts)
                    EXPECT_TRUE(std::any_of(
                        texts.begin(), texts.end(),
                        [&](const std::string& t) { return t.rfind(expected, 0) == 0; }))
                        << shown->title << " does not read \"" << expected
                        << "\"; it reads: " << ::testing::PrintToString(texts);
                Shot(std::string(row.label) + " " + shown->title);
                const bool gone = journeys::WaitUntil(
                    [&] {
                        screen().Focus(*shown);
                        screen().Key(answer.key);
                        return journeys::WaitUntil(
                            [&] {
                                const auto now = screen().Windows();
                                return std::none_of(now.begin(), now.end(),
                                                    [&](const journeys::WindowInfo& w) {
                                                        return w.id == shown->id;
                                                    });
                            },
                            5s);
                    },
                    20s);
                EXPECT_TRUE(gone) << shown->title << " stayed after " << answer.key;
            }
            if (row.check) {
                EXPECT_TRUE(journeys::WaitUntil(row.check, 20s))
                    << row.label << ": the instrument received " << Received();
            }
            // Nothing more stands: a window left would take the keys of the next row.
            std::optional<journeys::WindowInfo> extra;
            if (journeys::WaitUntil([&] { return (extra = NewWindow(before)).has_value(); }, 1s)) {
                ADD_FAILURE() << row.label << " left \"" << extra->title
                              << "\" standing; it reads: "
                              << ::testing::PrintToString(DialogTexts(*extra, 5s));
                Shot(std::string("left by ") + row.label);
                screen().Focus(*extra);
                screen().Key("Escape");
                screen().WaitForNoWindow(extra->title, 5s);
            }
        }
    }
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    // The titles of the bar once it has settled at `count` of them; what it shows otherwise.
    std::vector<std::pair<int, int>> TitlesOnceThere(const journeys::WindowInfo& main,
                                                     std::size_t count) {
        std::vector<std::pair<int, int>> titles;
        journeys::WaitUntil(
            [&] { return (titles = journeys::MenuTitles(screen(), main)).size() == count; }, 10s);
        return titles;
    }
    // Walks the rows on the menu at `title`; each row is tried again when its menu or its
    // answer did not come (a busy program may let the keys pass).
    void WalkMenu(const journeys::WindowInfo& main, std::pair<int, int> title,
                  const std::vector<MenuRow>& rows) {
        for (const MenuRow& row : rows) {
            SCOPED_TRACE(row.label);
            bool answered = false;
            for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
                ASSERT_TRUE(ChooseMenuPath(main, title, row.path, row.label));
                int answers = 0;
                while (answers < row.boxes && AnswerMessageBox(row.label, 10s))
                    ++answers;
                answered = answers == row.boxes;
                if (answers == 0 && row.boxes > 0)
                    screen().Key("Escape");
                else
                    break;
            }
            EXPECT_TRUE(answered) << row.label << ": not the " << row.boxes << " message boxes";
            EXPECT_FALSE(AnswerMessageBox(std::string(row.label) + " more", 2s))
                << row.label << ": a message box too many";
            if (row.check) {
                EXPECT_TRUE(journeys::WaitUntil(row.check, 20s)) << row.label;
            }
        }
    }
    // The items of the instrument's pop-up at `at` on the bar (read as `title` by the
    // reader), or of its sub-menu `sub` reached by `down` entries past its first, as the
    // program updated them on opening; the menus are closed again. `closed` counts the
    // windows that stand with no menu open. The menu chosen last is let close first: read
    // while it still closes, the reader would take the old menu for the new one. The pop-up
    // is opened with the mouse and closed level by level with Escape: a menu opened by its
    // Alt key leaves the bar in keyboard mode when it closes, and there the next click on a
    // title went unheard.
    std::vector<journeys::AccessibleMenuItem> InstrumentItems(const journeys::WindowInfo& main,
                                                              std::pair<int, int> at,
                                                              const std::string& title,
                                                              std::size_t closed, int down = -1,
                                                              const std::string& sub = "") {
        // Menus that a choice closes go by themselves: `settle` gives them a moment first.
        // Then each Escape closes one level, and the next one waits only for that.
        const auto closeMenus = [&](bool settle) {
            if (settle)
                journeys::WaitUntil([&] { return screen().Windows().size() <= closed; }, 1s);
            for (int level = 0; level < 3; ++level) {
                const std::size_t open = screen().Windows().size();
                if (open <= closed)
                    break;
                screen().Key("Escape");
                journeys::WaitUntil([&] { return screen().Windows().size() < open; }, 3s);
            }
        };
        std::vector<journeys::AccessibleMenuItem> items;
        for (int attempt = 0; attempt < 3 && items.empty(); ++attempt) {
            closeMenus(true);
            screen().Focus(main);
            screen().Click(at.first, at.second);
            if (!journeys::WaitUntil([&] { return screen().Windows().size() > closed; }, 5s))
                continue;
            // Keys for the sub-menu wait for the menu's face: sent before it, they reach the
            // window below.
            if (down >= 0 && !screen().WaitForMenuFace(screen().Windows().back(), 5s))
                continue;
            if (down >= 0) {
                for (int i = 0; i <= down; ++i)
                    screen().Key("Down");
                screen().Key("Right");
            }
            // The main window's title follows the window in front.
            const journeys::WindowInfo now =
                screen().FindWindow(journeys::kSceneWeaverTitle).value_or(main);
            // One read with the whole deadline: a read that misses fails the journey.
            items = MenuItems(now, sub.empty() ? title : title + "/" + sub, 20s);
        }
        closeMenus(false);
        return items;
    }
    // Whether the item reading `text` of `items` is checked; nullopt when there is none.
    static std::optional<bool> CheckedItem(const std::vector<journeys::AccessibleMenuItem>& items,
                                           const std::string& text) {
        for (const journeys::AccessibleMenuItem& item : items)
            if (item.text.substr(0, item.text.find('\t')) == text)
                return item.checked;
        return std::nullopt;
    }
    // The items as read, for a failure's message: "[x]" checked, "( )" shut.
    static std::string ItemsText(const std::vector<journeys::AccessibleMenuItem>& items) {
        std::string text;
        for (const journeys::AccessibleMenuItem& item : items)
            text += std::string(item.checked ? " [x]" : " ") + (item.enabled ? "" : "( )") + "\"" +
                    item.text + "\"";
        return text;
    }
    // Whether the item reading `text` is enabled; nullopt when there is none.
    static std::optional<bool> EnabledItem(const std::vector<journeys::AccessibleMenuItem>& items,
                                           const std::string& text) {
        for (const journeys::AccessibleMenuItem& item : items)
            if (item.text.substr(0, item.text.find('\t')) == text)
                return item.enabled;
        return std::nullopt;
    }
    // Station (the second title) > Disconnect (its first open entry while connected: Connect
    // is shut), until the sheet has gone.
    bool Disconnect(const journeys::WindowInfo& main, const std::string& sheet) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const auto titles = journeys::MenuTitles(screen(), main);
            if (titles.size() < 2)
                return false;
            if (!ChooseMenuPath(main, titles[1], {0}, "disconnect"))
                return false;
            if (screen().WaitForNoWindow(sheet, 10s))
                return true;
            screen().Key("Escape");
        }
        return false;
    }
};

// The laser scanner: no VSR menu before the connection, the VSR menu at the end of the bar
// while connected, its entries answering, and no VSR menu after Disconnect.
TEST_F(RemoteScreenJourney, TheVsrMenuComesWithTheScannerAndItsEntriesAnswer) {
    scanner_sim::SimScanner sim;
    sim.SetCameraImage(live_jpeg::Scene(800, 600, 0, 95));
    RemoteJourneyCameraRecords(sim);
    scanner_sim::TcpScannerServer server(sim);
    std::string model;
    std::optional<journeys::WindowInfo> sheet;

    // The remote screen alone: Alt+G finds no menu.
    WriteProfile(journeys::kSceneWeaverProfile, "DEVICE", "DeviceID", "1");
    WriteProfile(journeys::kSceneWeaverProfile, "DEVICE", "IPAddress", "127.0.0.1");
    WriteProfile(journeys::kSceneWeaverProfile, "DEVICE", "EnableLogFile", "0");
    std::vector<std::string> environment = AccessibilityEnvironment();
    environment.push_back("SW_TEST_SCANNER=" + std::to_string(server.port()));
    auto main = OpenRemoteScreen(kSceneWeaverProgram, environment, &model);
    ASSERT_TRUE(main);
    EXPECT_EQ(TitlesOnceThere(*main, kRemoteTitles).size(), kRemoteTitles)
        << "the remote screen has a menu of its own beyond its seven";
    screen().Focus(*main);
    EXPECT_FALSE(screen().OpenMenuByKey("g", 3s)) << "a VSR menu without a scanner";
    screen().Key("Escape");

    auto connect = OpenDeviceConnection(*main);
    ASSERT_TRUE(connect);
    ClickAt(*connect, 230, 130, 89, 113);  // Connect
    sheet = screen().WaitForWindow("VSR Control", 30s);
    ASSERT_TRUE(sheet) << "the scanner's sheet did not appear";
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    const auto titles = TitlesOnceThere(*main, kRemoteTitles + 1);
    ASSERT_EQ(titles.size(), kRemoteTitles + 1) << "the VSR menu did not join the bar";
    Shot("vsr menu on the bar");

    const auto asked = [&sim](int command) {
        return [&sim, command] {
            for (const auto& r : sim.requests())
                if (r.command == command)
                    return true;
            return false;
        };
    };
    const std::string profile = ProfilePath(journeys::kSceneWeaverProfile);
    // VSR: Angle, Target Scan, Distance, Setup, Factory, Streaming, Scan, Image; every entry
    // is open while the scanner is connected and idle.
    const std::vector<MenuRow> rows = {
        {"get angle", {0, 0}, 1, asked(10)},
        {"version information", {3, 2}, 1, asked(56)},
        {"3d scan", {6, 0}, 1, nullptr},
        {"target scan", {1, 3}, 1, nullptr},
        {"pre-scan", {1, 2}, 1, nullptr},
        {"capture panorama", {7, 5}, 1, nullptr},
        {"capture image",
         {7, 3},
         0,
         [&model] { return std::filesystem::exists(model + "IMAGE001.hv"); }},
        {"enable log file",
         {3, 4},
         0,
         [&profile] {
             return journeys::ReadFile(profile).find("EnableLogFile=1") != std::string::npos;
         }},
    };
    sim.ClearRequests();
    ASSERT_NO_FATAL_FAILURE(WalkMenu(*main, titles.back(), rows));

    // Rephotograph of the new photograph, chosen alone in the Image List (its fourth tile,
    // right of the demonstration's three): the head turns to the angles stored with it, the
    // camera is readied and the picture is taken again over the old one.
    const std::string photo = model + "IMAGE001.jpg";
    ASSERT_TRUE(journeys::WaitUntil([&] { return std::filesystem::exists(photo); }, 10s));
    const auto takenAt = std::filesystem::last_write_time(photo);
    screen().Click(main->x + 376, main->y + 912);
    screen().WaitForStill(main->x, main->y + 860, 500, 100, 5s);
    Shot("new photograph chosen");
    sim.ClearRequests();
    ASSERT_NO_FATAL_FAILURE(WalkMenu(
        *main, titles.back(), {{"rephotograph", {7, 4}, 0, [&] {
                                    return asked(7)() && asked(47)() && asked(50)() &&
                                           std::filesystem::last_write_time(photo) != takenAt;
                                }}}));

    ASSERT_TRUE(Disconnect(*main, "VSR Control")) << "the sheet stayed after Disconnect";
    EXPECT_EQ(TitlesOnceThere(*main, kRemoteTitles).size(), kRemoteTitles)
        << "the VSR menu stayed after Disconnect";
    Shot("disconnected");
    ASSERT_TRUE(program().Running());
}

// The imaging station's simulators on loopback, and the road to its connection.
class RemoteStationJourney : public RemoteScreenJourney {
protected:
    RemoteStationJourney()
        : station_(station_sim::Config{"secret", 0x5A, {0x3C, 0xA5}}),
          instrument_(station_, journeys::StationClockMs),
          responder_("127.0.0.1", "RT-SIM", journeys::StationClockMs) {
        station_sim::CameraConfig camera;
        camera.picture = [](int w, int h) { return live_jpeg::Scene(w, h); };
        camera.framePeriodMs = 100;
        instrument_.SetCamera(camera);
    }
    // The remote screen without an RT menu, then Station > Connect to the station (searched,
    // added as a new station, its password typed): the titles of the bar once the RT menu has
    // joined it, or empty (the journey failed). `environment` adds variables to the program's.
    std::vector<std::pair<int, int>> ConnectStation(std::vector<std::string> environment = {}) {
        const std::string peer = journeys::StationPeer(station_, responder_);
        EXPECT_FALSE(peer.empty()) << "no UDP port was free for the discovery replies";
        environment.push_back(peer);
        main_ = OpenRemoteScreen(kSceneWeaverProgram, environment, &model_);
        if (!main_)
            return {};
        EXPECT_EQ(TitlesOnceThere(*main_, kRemoteTitles).size(), kRemoteTitles);
        screen().Focus(*main_);
        EXPECT_FALSE(screen().OpenMenuByKey("i", 3s)) << "an RT menu without a station";
        screen().Key("Escape");

        auto connect = OpenDeviceConnection(*main_);
        if (!connect)
            return {};
        ClickAt(*connect, 230, 130, 197, 52);  // Search
        if (!responder_.AwaitRequests(1, 10s)) {
            ADD_FAILURE() << "no discovery request reached the station";
            return {};
        }
        ClickAt(*connect, 230, 130, 197, 72);  // New
        auto newStation = screen().WaitForDialog("New Station", 15s);
        if (!newStation) {
            ADD_FAILURE() << "New Station did not appear";
            return {};
        }
        ClickAt(*newStation, 230, 126, 89, 109);  // OK
        EXPECT_TRUE(screen().WaitForNoWindow("New Station", 10s));
        ClickAt(*connect, 230, 130, 89, 113);  // Connect
        if (!screen().WaitForDialog("RT Password Input Dialog", 20s)) {
            ADD_FAILURE() << "the password was not asked for";
            return {};
        }
        screen().Type("secret");
        screen().Key("Return");
        EXPECT_TRUE(screen().WaitForNoWindow("RT Password Input Dialog", 10s));
        if (!screen().WaitForWindow("RT Control", 30s)) {
            ADD_FAILURE() << "the control sheet did not appear";
            return {};
        }
        if (!journeys::WaitUntil([&] { return instrument_.pictures_sent() >= 3; }, 30s)) {
            ADD_FAILURE() << "the live view asked for no pictures";
            return {};
        }
        const auto titles = TitlesOnceThere(*main_, kRemoteTitles + 1);
        if (titles.size() != kRemoteTitles + 1) {
            ADD_FAILURE() << "the RT menu did not join the bar";
            return {};
        }
        Shot("rt menu on the bar");
        return titles;
    }

    station_sim::SimStation station_;
    station_sim::SimInstrument instrument_;
    station_sim::SimDiscoveryResponder responder_;
    std::string model_;
    std::optional<journeys::WindowInfo> main_;
};

// The imaging station: the RT menu comes with the connection, its pages and commands answer,
// and it goes with Disconnect.
TEST_F(RemoteStationJourney, TheRtMenuComesWithTheStationAndItsEntriesAnswer) {
    const auto titles = ConnectStation();
    ASSERT_FALSE(titles.empty());
    const journeys::WindowInfo* main = &*main_;
    auto sheet = screen().FindWindow("RT Control");

    // The four page entries bring their page to the front of the sheet: each one's picture
    // differs from the one before.
    ASSERT_TRUE(sheet);
    journeys::Image page = screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height);
    for (const auto& [label, entry] : {std::pair{"grid scan page", 2},
                                       {"feature scan page", 3},
                                       {"measurement page", 1},
                                       {"occ-bs page", 0}}) {
        SCOPED_TRACE(label);
        bool changed = false;
        for (int attempt = 0; attempt < 3 && !changed; ++attempt) {
            ASSERT_TRUE(ChooseMenuPath(*main, titles.back(), {entry}, label));
            changed = screen().WaitForScreen(
                [&](const journeys::Image& shot) {
                    return shot.Crop(sheet->x, sheet->y, sheet->width, sheet->height)
                               .CountDifferent(page) > 200;
                },
                10s);
        }
        EXPECT_TRUE(changed) << label << " did not change the sheet";
        screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
        page = screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height);
    }

    // RT: the four pages, Movie Quality, Wide, Telescope, (Assist Focus, shut with the wide
    // camera), Ruler, Capture, Rephotograph, Shot Image Size.
    // The demonstration's three photographs, chosen in the Image List, were not taken at
    // this station: each is refused with its own message and the instrument is not turned.
    const std::vector<MenuRow> rows = {
        {"rephotograph of another station's images", {9}, 3, nullptr},
    };
    ASSERT_NO_FATAL_FAILURE(WalkMenu(*main, titles.back(), rows));

    ASSERT_TRUE(Disconnect(*main, "RT Control")) << "the sheet stayed after Disconnect";
    EXPECT_EQ(TitlesOnceThere(*main, kRemoteTitles).size(), kRemoteTitles)
        << "the RT menu stayed after Disconnect";
    Shot("disconnected");
    ASSERT_TRUE(program().Running());
}

// The live view's entries of the RT menu: the movie quality and the camera, each checked as
// chosen, with what the station received.
TEST_F(RemoteStationJourney, TheRtLiveViewEntriesAnswer) {
    const auto titles = ConnectStation(AccessibilityEnvironment());
    ASSERT_FALSE(titles.empty());
    const journeys::WindowInfo* main = &*main_;
    auto& instrument = instrument_;
    // The windows standing with no menu open.
    const std::size_t closed = screen().Windows().size();
    // The live view's entries, counted among the open ones (Assist Focus is shut while the
    // wide camera is chosen): OCC/BS, Measurement, Grid Scan, Feature Scan, Movie Quality 4,
    // Wide 5, Telescope 6.
    const auto choose = [&](const std::vector<int>& path, const std::string& label) {
        ASSERT_TRUE(ChooseMenuPath(*main, titles.back(), path, label));
    };
    // Movie Quality: the entry chosen is the one checked, and the live view asks for its
    // pictures at its scale: Fine at the window's own, Normal at half of it and Low at a
    // quarter, in the instrument's steps of 0.025.
    double fine = 0;
    for (const auto& [text, entry, divisor] :
         {std::tuple{"Fine(F)", 0, 1}, {"Low(L)", 2, 4}, {"Normal(N)", 1, 2}}) {
        SCOPED_TRACE(text);
        const std::size_t asked = instrument.Descriptors().size();
        choose({4, entry}, text);
        ASSERT_TRUE(
            journeys::WaitUntil([&] { return instrument.Descriptors().size() > asked; }, 20s))
            << text << " asked the station for no pictures of another size";
        const double scale = RemoteJourneyScale(instrument.Descriptors().back());
        if (divisor == 1)
            fine = scale;
        else
            EXPECT_NEAR(scale, fine / divisor, 0.025) << "Fine asked for " << fine;
        const auto items =
            InstrumentItems(*main, titles.back(), "RT(I)", closed, 4, "Movie Quality");
        for (const char* other : {"Fine(F)", "Normal(N)", "Low(L)"})
            EXPECT_EQ(CheckedItem(items, other), std::string(other) == text) << other;
    }
    EXPECT_GT(fine, 0.1);

    // Telescope and Wide: the camera the live view streams from goes to the station (its
    // settings record, 0 the telescope, 1 the wide camera), the entry is checked and Assist
    // Focus opens with the telescope only.
    for (const auto& [text, entry, camera] :
         {std::tuple{"Telescope(T)", 6, 0}, {"Wide(W)", 5, 1}}) {
        SCOPED_TRACE(text);
        const int wanted = camera;  // a lambda may not capture a structured binding
        const std::size_t sent = instrument.StreamSettings().size();
        choose({entry}, text);
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                const auto settings = instrument.StreamSettings();
                return settings.size() > sent && settings.back().size() > 2 &&
                       settings.back()[2] == wanted;
            },
            20s))
            << text << " sent the station no settings for its camera";
        const auto items = InstrumentItems(*main, titles.back(), "RT(I)", closed);
        EXPECT_EQ(CheckedItem(items, "Telescope(T)"), camera == 0);
        EXPECT_EQ(CheckedItem(items, "Wide(W)"), camera == 1);
        EXPECT_EQ(EnabledItem(items, "Assist Focus(A)"), camera == 0);
    }

    ASSERT_TRUE(program().Running());
}

// Ruler, Shot Image Size and Capture of the RT menu: the ruler's check mark follows each
// choice; a shot size chosen is the one checked, and Capture then asks the station for a still
// at that size and stores it in the model as the next photograph, at that size.
TEST_F(RemoteStationJourney, TheRtRulerShotSizeAndCaptureAnswer) {
    const auto titles = ConnectStation(AccessibilityEnvironment());
    ASSERT_FALSE(titles.empty());
    const journeys::WindowInfo* main = &*main_;
    // The windows standing with no menu open.
    const std::size_t closed = screen().Windows().size();
    const auto items = [&](int down = -1, const std::string& sub = "") {
        return InstrumentItems(*main, titles.back(), "RT(I)", closed, down, sub);
    };
    // Counted among the open entries while the wide camera is chosen (Assist Focus shut):
    // Ruler 7, Capture 8, Rephotograph 9, Shot Image Size 10.
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "ruler on" : "ruler off");
        // Chosen once: the entry toggles, so a second try would undo the first.
        ASSERT_TRUE(ChooseMenuPath(*main, titles.back(), {7}, "ruler"));
        std::vector<journeys::AccessibleMenuItem> read;
        EXPECT_TRUE(
            journeys::WaitUntil([&] { return CheckedItem(read = items(), "Ruler") == on; }, 10s))
            << "Ruler does not read " << (on ? "checked" : "unchecked") << "; the menu reads "
            << ItemsText(read);
    }

    // The two shot sizes, each checked as chosen, then a capture at it.
    struct ShotSize {
        const char* text;
        int entry;
        double scale;  // the still's scale in the station's descriptor
        int width, height;
    };
    int stored = 0;
    for (const ShotSize& shot : {ShotSize{"1280 x 1024(1)", 0, 1.0, 1280, 1024},
                                 ShotSize{"640 x 512(2)", 1, 0.5, 640, 512}}) {
        SCOPED_TRACE(shot.text);
        ASSERT_TRUE(ChooseMenuPath(*main, titles.back(), {10, shot.entry}, shot.text));
        std::vector<journeys::AccessibleMenuItem> read;
        EXPECT_TRUE(journeys::WaitUntil(
            [&] { return CheckedItem(read = items(10, "Shot Image Size"), shot.text) == true; },
            10s))
            << shot.text << " is not checked; the menu reads " << ItemsText(read);
        for (const char* other : {"1280 x 1024(1)", "640 x 512(2)"}) {
            if (std::string(other) != shot.text) {
                EXPECT_EQ(CheckedItem(read, other), false) << other;
            }
        }

        const std::size_t asked = instrument_.Descriptors().size();
        ASSERT_TRUE(ChooseMenuPath(*main, titles.back(), {8}, "capture"));
        char name[32];
        std::snprintf(name, sizeof name, "IMAGE%03d.jpg", ++stored);
        const std::string photo = model_ + name;
        int width = 0, height = 0;
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                return std::filesystem::exists(photo) && GetJpegImageSize(photo, width, height);
            },
            30s))
            << "Capture stored no " << name;
        EXPECT_EQ(width, shot.width);
        EXPECT_EQ(height, shot.height);
        const auto descriptors = instrument_.Descriptors();
        EXPECT_TRUE(std::any_of(
            descriptors.begin() + std::ptrdiff_t(asked), descriptors.end(),
            [&](const std::vector<uint8_t>& d) { return RemoteJourneyScale(d) == shot.scale; }))
            << "the station was asked for no still at the scale " << shot.scale;
    }

    // Rephotograph of the first capture, taken at this station and chosen alone in the Image
    // List (its fourth tile, right of the demonstration's three), with the telescope turned
    // away: the station turns back to the angles stored with it and the picture is taken
    // again over the old one.
    const std::string photo = model_ + "IMAGE001.jpg";
    const auto takenAt = std::filesystem::last_write_time(photo);
    const station_sim::InstrumentState capturedAt = instrument_.State();
    instrument_.Update([](station_sim::InstrumentState& s) {
        s.horizontal += 40.0;
        s.zenith -= 15.0;
    });
    screen().Click(main->x + 376, main->y + 912);
    screen().WaitForStill(main->x, main->y + 860, 500, 100, 5s);
    Shot("first capture chosen");
    ASSERT_TRUE(ChooseMenuPath(*main, titles.back(), {9}, "rephotograph"));
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            const station_sim::InstrumentState now = instrument_.State();
            return std::abs(now.horizontal - capturedAt.horizontal) < 0.01 &&
                   std::abs(now.zenith - capturedAt.zenith) < 0.01;
        },
        30s))
        << "the station did not turn back to the photograph's angles; it stands at "
        << instrument_.State().horizontal << " " << instrument_.State().zenith;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::last_write_time(photo) != takenAt; }, 30s))
        << "IMAGE001.jpg was not taken again";
    ASSERT_TRUE(program().Running());
}

// The scanner's service entries not walked elsewhere (Set Distance Offset, Get and Initialize
// Camera Param and Open Movie Window have ScannerServiceJourney): each dialog by its caption
// and the texts a screen reader reads on it, answered as a surveyor would (OK takes the
// values the scanner gave it), and the requests that reached the scanner.
class RemoteScannerServiceJourney : public RemoteScreenJourney {
protected:
    RemoteScannerServiceJourney() : server_(sim_) {
        sim_.SetCameraImage(live_jpeg::Scene(800, 600, 0, 95));
        RemoteJourneyCameraRecords(sim_);
    }
    // Connected, the VSR menu on the bar: its title, or nullopt (the journey failed).
    std::optional<std::pair<int, int>> Connect() {
        main_ = ConnectLaserScanner(kSceneWeaverProgram, server_.port(), &model_, nullptr,
                                    AccessibilityEnvironment());
        if (!main_)
            return std::nullopt;
        const auto titles = TitlesOnceThere(*main_, kRemoteTitles + 1);
        if (titles.size() != kRemoteTitles + 1) {
            ADD_FAILURE() << "the VSR menu did not join the bar";
            return std::nullopt;
        }
        sim_.ClearRequests();
        return titles.back();
    }
    // Whether the scanner received `command` with these first argument words.
    std::function<bool()> Asked(int command, std::vector<int32_t> words = {}) {
        return [this, command, words] {
            for (const auto& r : sim_.requests())
                if (r.command == command && r.words.size() >= words.size() &&
                    std::equal(words.begin(), words.end(), r.words.begin()))
                    return true;
            return false;
        };
    }
    std::string Received() override {
        std::string text;
        for (const auto& r : sim_.requests()) {
            text += " " + std::to_string(r.command) + "(";
            for (std::size_t i = 0; i < r.words.size() && i < 4; ++i)
                text += (i ? "," : "") + std::to_string(r.words[i]);
            text += ")";
        }
        return text;
    }
    static std::function<bool()> All(std::vector<std::function<bool()>> checks) {
        return [checks] {
            return std::all_of(checks.begin(), checks.end(), [](const auto& c) { return c(); });
        };
    }

    scanner_sim::SimScanner sim_;
    scanner_sim::TcpScannerServer server_;
    std::string model_;
    std::optional<journeys::WindowInfo> main_;
};

// VSR: Angle 0, Target Scan 1, Distance 2, Setup 3, Factory 4 (Range 0, Peepsight 1, Camera 2,
// Tilt 3, then its own entries), Streaming 5, Scan 6, Image 7.
TEST_F(RemoteScannerServiceJourney, TheDistanceAndRangeEntriesOpenTheirDialogs) {
    const auto vsr = Connect();
    ASSERT_TRUE(vsr);
    const std::vector<RemoteDialogRow> rows = {
        // Preset from the zoom motor's position; cancelled, the zoom is not moved.
        {"set zoom",
         {2, 0},
         {{"Scanner - Set Step Zoom",
           {"Pos:0 (0 - 200 m)", "Pos:1 (0 - 50 m)", "Pos:2 (25 - 60 m)", "Pos:3 (9 - 25 m)",
            "Pos:4 (0 - 9 m)", "OK", "Cancel"},
           "Escape"}},
         [this] {
             return Asked(57, {48, 0})() && !Asked(13, {48})();
         }},
        {"get distance",
         {2, 1},
         {{"", {"[Distance Measurement]", "OK"}}},
         All({Asked(38), Asked(13, {51})})},
        {"get ranges",
         {4, 0, 0},
         {{"Range Measurement",
           {"Number of Measurements:", "Save to File", "Median Filter", "OK", "Cancel"}},
          {"", {"[Range Measurement]", "OK"}}},
         Asked(6)},
        {"set attenuator",
         {4, 0, 1},
         {{"Scanner - Set Attenuator Level",
           {"Attenuator:", "0 (open) - 360 (close)", "OK", "Cancel"}}},
         All({Asked(57, {51, 0}), Asked(13, {51})})},
        {"adjust attenuator",
         {4, 0, 2},
         {{"Adjust Attenuator",
           {"Measurements:", "Initial Attenuator:", "Minimum Intensity:", "Maximum Intensity:",
            "OK", "Cancel"}},
          {"", {"Current Attenuator : ", "OK"}}},
         All({Asked(57, {51, 1}), Asked(57, {51, 2})})},
        {"monitor intensity",
         {4, 0, 3},
         {{"Monitor Intensity",
           {"Return Intensity:", "Holdoff Time:", "[ns]", "Apply", "Close"},
           "Escape"}},
         nullptr},
        {"set holdoff time",
         {4, 0, 4},
         {{"Set Holdoff Time", {"Holdoff Time:", "[ ns ]", "OK", "Cancel"}}},
         Asked(11, {10, 0})},
        {"intensity-range check",
         {4, 0, 5},
         {{"Intensity-Range Check",
           {"Return Intensity vs Distance", "Return Intensity vs Distance Deviation", "Measure",
            "Close"},
           "Escape"}},
         nullptr},
        {"attenuator-intensity check",
         {4, 0, 6},
         {{"Attenuator-Intensity Check",
           {"x 1", "x 2", "x 4", "x8", "x16", "x32", "Measure", "Close"},
           "Escape"}},
         nullptr},
    };
    ASSERT_NO_FATAL_FAILURE(WalkDialogs(*main_, *vsr, rows));
    EXPECT_TRUE(program().Running());
}

TEST_F(RemoteScannerServiceJourney, ThePeepsightCameraAndTiltEntriesOpenTheirDialogs) {
    const auto vsr = Connect();
    ASSERT_TRUE(vsr);
    const std::vector<RemoteDialogRow> rows = {
        {"peepsight adjust",
         {4, 1, 0},
         {{"", {"Aim target with peepsight, then press ENT key.", "OK"}},
          {"", {"HA OFFSET : ", "Yes", "No"}},
          {"", {"Peepsight offset has been set successfully.", "OK"}}},
         All({Asked(7), Asked(53)})},
        {"peepsight reset",
         {4, 1, 1},
         {{"", {"Are you sure you want to reset peep sight offset?", "Yes", "No"}}},
         Asked(53, {0, 0})},
        // Cancelled: the head is not turned back.
        {"peepsight check",
         {4, 1, 2},
         {{"", {"Aim target with peepsight, then press ENT key.", "OK", "Cancel"}, "Escape"}},
         nullptr},
        {"set camera calibration",
         {4, 2, 1},
         {{"Open", {"Look in:", "File name:", "Files of type:", "Open", "Cancel"}, "Escape"}},
         nullptr},
        {"set camera orientation",
         {4, 2, 2},
         {{"Open", {"Look in:", "File name:", "Files of type:", "Open", "Cancel"}, "Escape"}},
         nullptr},
        // The simulator's photograph is not the 1200 x 1600 one the mosaic asks for: each
        // face ends with its message, and the camera is turned back.
        {"camera orientation - capture",
         {4, 2, 4},
         {{"", {"GetImage error", "OK"}}, {"", {"GetImage error", "OK"}}},
         All({Asked(21), Asked(7)})},
        {"camera orientation - set param",
         {4, 2, 5},
         {{"Open", {"Look in:", "File name:", "Files of type:", "Open", "Cancel"}, "Escape"}},
         nullptr},
        {"set camera register",
         {4, 2, 6},
         {{"VSR-2000 Set Camera Register",
           {"Register Address:", "Register Value:", "Add", "Register Values:  (Addr, Value)", "Del",
            "Del All", "OK", "Cancel"},
           "Escape"}},
         nullptr},
        // Declined: the calibration is not started.
        {"tilt calibration",
         {4, 3, 0},
         {{"", {"Start Tilt Calibration?", "Yes", "No"}, "Escape"}},
         nullptr},
    };
    ASSERT_NO_FATAL_FAILURE(WalkDialogs(*main_, *vsr, rows));
    EXPECT_TRUE(program().Running());
}

TEST_F(RemoteScannerServiceJourney, TheFactorysOwnEntriesAnswer) {
    const auto vsr = Connect();
    ASSERT_TRUE(vsr);
    const std::vector<RemoteDialogRow> rows = {
        {"periodic calibration",
         {4, 4},
         {{"Periodic Calibration",
           {"Please set status of periodic calibration.", "Enable", "Disable", "OK", "Cancel"}}},
         All({Asked(52, {2}), Asked(51, {2})})},
        {"fiber calibration",
         {4, 5},
         {{"", {"Fiber calibration succeeded.\n\nFiber Length1 : ", "OK"}}},
         Asked(15)},
        {"shutter position",
         {4, 6},
         {{"", {"[Shutter Position]\n\nStep Zoom\t\t:", "OK"}}},
         All({Asked(57, {48, 2}), Asked(57, {49, 2}), Asked(57, {50, 2}), Asked(57, {51, 2})})},
        // The simulator's velocities lie outside the dialog's range: cancelled, nothing is set.
        {"servo velocity",
         {4, 7},
         {{"Servo Velocity",
           {"Input servo veolocity ( 50,000 - 50,000,000 )", "Azimuth:", "Elevation:", "OK",
            "Cancel"},
           "Escape"}},
         [this] { return Asked(17, {4})() && Asked(17, {5})() && !Asked(16, {4})(); }},
        {"laser on or off",
         {4, 9},
         {{"Laser Status", {"Please set laser status:", "Off", "On", "OK", "Cancel"}}},
         All({Asked(52, {7}), Asked(51, {7})})},
        // The simulator's period lies outside the dialog's range: cancelled, nothing is set.
        {"fire frequency",
         {4, 10},
         {{"VSR-2500 Set Fire Frequency",
           {"Frequency (2 - 35 kHz):", "[Hz]", "OK", "Cancel"},
           "Escape"}},
         [this] { return Asked(52, {13})() && !Asked(51, {13})(); }},
    };
    ASSERT_NO_FATAL_FAILURE(WalkDialogs(*main_, *vsr, rows));
    EXPECT_TRUE(program().Running());
}

}  // namespace
