// The remote screen (F5) and its instrument menus in the running program: without an
// instrument the bar has no RT or VSR menu; Station > Connect to a simulated laser scanner or
// imaging station puts that instrument's menu at the end of the bar, its entries answer as a
// surveyor expects (a page, a hint, a box, a file, a request the instrument received), and
// Station > Disconnect takes the menu off again. The instruments are simulators in this
// process on loopback, reached through SW_TEST_SCANNER and SW_TEST_STATION.
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "instrument/ui/tests/live_jpeg.h"
#include "journeys/harness.h"
#include "platform/net/udp.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kSceneWeaverProgram;

// The remote screen's own titles: File, Station, View, Mode, Settings, Window, Help.
constexpr std::size_t kRemoteTitles = 7;

int64_t RemoteJourneyClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

uint16_t RemoteJourneyFreeUdpPort() {
    platform::net::UdpSocket probe;
    if (!probe.Open() || !probe.Bind("0.0.0.0", 0))
        return 0;
    const uint16_t port = probe.port();
    probe.Close();
    return port;
}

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

// One entry of an instrument menu and what the user gets from it.
struct MenuRow {
    const char* label;
    std::vector<int> path;  // as ChooseMenuPath walks it
    // The answer: that many message boxes (one a selected image, say), then `check` (what
    // the instrument received, a file) holds.
    int boxes;
    std::function<bool()> check;
};

class RemoteScreenJourney : public Journey {
protected:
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
    auto main = OpenRemoteScreen(kSceneWeaverProgram,
                                 {"SW_TEST_SCANNER=" + std::to_string(server.port())}, &model);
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

// The imaging station: the RT menu comes with the connection, its pages and commands answer,
// and it goes with Disconnect.
TEST_F(RemoteScreenJourney, TheRtMenuComesWithTheStationAndItsEntriesAnswer) {
    station_sim::SimStation station(station_sim::Config{"secret", 0x5A, {0x3C, 0xA5}});
    station_sim::SimInstrument instrument(station, RemoteJourneyClockMs);
    station_sim::SimDiscoveryResponder responder("127.0.0.1", "RT-SIM", RemoteJourneyClockMs);
    station_sim::CameraConfig camera;
    camera.picture = [](int w, int h) { return live_jpeg::Scene(w, h); };
    camera.framePeriodMs = 100;
    instrument.SetCamera(camera);
    const uint16_t replyPort = RemoteJourneyFreeUdpPort();
    ASSERT_NE(replyPort, 0);
    responder.SetReplyPort(replyPort);
    const std::string peer = std::to_string(station.port()) +
                             ":127.0.0.1:" + std::to_string(responder.port()) + ":" +
                             std::to_string(replyPort);

    auto main = OpenRemoteScreen(kSceneWeaverProgram, {"SW_TEST_STATION=" + peer});
    ASSERT_TRUE(main);
    EXPECT_EQ(TitlesOnceThere(*main, kRemoteTitles).size(), kRemoteTitles);
    screen().Focus(*main);
    EXPECT_FALSE(screen().OpenMenuByKey("i", 3s)) << "an RT menu without a station";
    screen().Key("Escape");

    auto connect = OpenDeviceConnection(*main);
    ASSERT_TRUE(connect);
    ClickAt(*connect, 230, 130, 197, 52);  // Search
    ASSERT_TRUE(responder.AwaitRequests(1, 10s)) << "no discovery request reached the station";
    ClickAt(*connect, 230, 130, 197, 72);  // New
    auto newStation = screen().WaitForDialog("New Station", 15s);
    ASSERT_TRUE(newStation) << "New Station did not appear";
    ClickAt(*newStation, 230, 126, 89, 109);  // OK
    ASSERT_TRUE(screen().WaitForNoWindow("New Station", 10s));
    ClickAt(*connect, 230, 130, 89, 113);  // Connect
    ASSERT_TRUE(screen().WaitForDialog("RT Password Input Dialog", 20s));
    screen().Type("secret");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("RT Password Input Dialog", 10s));
    auto sheet = screen().WaitForWindow("RT Control", 30s);
    ASSERT_TRUE(sheet) << "the control sheet did not appear";
    ASSERT_TRUE(journeys::WaitUntil([&] { return instrument.pictures_sent() >= 3; }, 30s))
        << "the live view asked for no pictures";
    const auto titles = TitlesOnceThere(*main, kRemoteTitles + 1);
    ASSERT_EQ(titles.size(), kRemoteTitles + 1) << "the RT menu did not join the bar";
    Shot("rt menu on the bar");

    // The four page entries bring their page to the front of the sheet: each one's picture
    // differs from the one before.
    sheet = screen().FindWindow("RT Control");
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

}  // namespace
