// The imaging station's live view watching its link in the running program: connected to a
// simulated station, the status bar follows the instrument's angles while the view is live;
// then the station is switched off, and the program says "Device Connection Error." and
// disconnects (the control sheet goes) instead of waiting on it. The station is a simulator in
// this process on loopback, reached through SW_TEST_STATION as in the instrument journey.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "instrument/total_station/tests/sim/sim_instrument.h"
#include "instrument/ui/tests/live_jpeg.h"
#include "journeys/harness.h"
#include "journeys/station_peer.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kSceneWeaverProgram;

class LiveViewLinkJourney : public Journey {
protected:
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
};

TEST_F(LiveViewLinkJourney, TheStatusBarFollowsTheStationAndALostStationIsSaid) {
    station_sim::SimStation station(station_sim::Config{"secret", 0x5A, {0x3C, 0xA5}});
    station_sim::SimInstrument instrument(station, journeys::StationClockMs);
    station_sim::SimDiscoveryResponder responder("127.0.0.1", "RT-SIM", journeys::StationClockMs);
    station_sim::CameraConfig camera;
    camera.picture = [](int w, int h) { return live_jpeg::Scene(w, h); };
    camera.framePeriodMs = 100;
    instrument.SetCamera(camera);
    const std::string peer = journeys::StationPeer(station, responder);
    ASSERT_FALSE(peer.empty()) << "no UDP port was free for the discovery replies";

    std::vector<std::string> environment = AccessibilityEnvironment();
    environment.push_back(peer);
    auto main = OpenRemoteScreen(kSceneWeaverProgram, environment);
    ASSERT_TRUE(main);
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
    ASSERT_TRUE(screen().WaitForDialog("RT Password Input Dialog", 20s))
        << "the password was not asked for";
    screen().Type("secret");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("RT Password Input Dialog", 10s));
    auto sheet = screen().WaitForWindow("RT Control", 30s);
    ASSERT_TRUE(sheet) << "the control sheet did not appear";
    // The live view opens with the sheet and becomes the active window of the frame; its
    // first pictures are awaited by the instrument's count of pictures sent.
    ASSERT_TRUE(journeys::WaitUntil([&] { return instrument.pictures_sent() >= 3; }, 30s))
        << "the live view asked for no pictures";
    Shot("live view");

    // The status bar's read-out pane shows the live view's angles, "HORZ : h VERT : v", as a
    // screen reader reads it. The instrument turns to A, then to B, then back to A: the
    // read-out follows each turn in values.
    const auto turnTo = [&](double horizontal, double zenith) {
        instrument.Update([&](station_sim::InstrumentState& s) {
            s.horizontal = horizontal;
            s.zenith = zenith;
        });
    };
    std::optional<std::pair<double, double>> shown;
    const auto angles = [&]() -> std::optional<std::pair<double, double>> {
        for (const std::string& text : StatusBarTexts(journeys::kSceneWeaverTitle, 20s)) {
            double h = 0, v = 0;
            const size_t at = text.find("HORZ : ");
            if (at != std::string::npos &&
                std::sscanf(text.c_str() + at, "HORZ : %lf VERT : %lf", &h, &v) == 2)
                return std::pair{h, v};
        }
        return std::nullopt;
    };
    const auto showsAngles = [&](double horizontal, double zenith) {
        return journeys::WaitUntil(
            [&] {
                shown = angles();
                return shown && std::abs(shown->first - horizontal) < 5e-4 &&
                       std::abs(shown->second - zenith) < 5e-4;
            },
            20s);
    };
    const auto shownText = [&] {
        return shown ? std::to_string(shown->first) + ", " + std::to_string(shown->second)
                     : std::string("nothing");
    };
    turnTo(123.4567, 77.25);
    ASSERT_TRUE(showsAngles(123.4567, 77.25))
        << "the status bar does not show A's angles; it shows " << shownText();
    Shot("angles at A");
    turnTo(200.5, 61.125);
    ASSERT_TRUE(showsAngles(200.5, 61.125))
        << "the status bar did not follow the turn to B; it shows " << shownText();
    Shot("angles at B");
    turnTo(123.4567, 77.25);
    ASSERT_TRUE(showsAngles(123.4567, 77.25))
        << "the status bar did not follow the turn back to A; it shows " << shownText();
    Shot("angles at A again");

    // Az Set on the OCC/BS page, with the telescope at A (12.75 degrees up): the instrument's
    // H becomes 0 there. Turned to 60 degrees down, out of the instrument's range, Az Set says
    // "Invalid Angle." and sends nothing.
    std::optional<journeys::AccessibleArea> azSet;
    // Under a live view one walk of the sheet can take most of a minute on a loaded machine,
    // and the reader waits for two that agree.
    for (const journeys::AccessibleArea& area : WindowAreas("RT Control", "push button", 60s))
        if (area.text == "Az Set")
            azSet = area;
    ASSERT_TRUE(azSet) << "the OCC/BS page shows no Az Set";
    const auto sent = [&](const std::string& command) {
        for (const std::string& c : instrument.Commands())
            if (c == command)
                return true;
        return false;
    };
    instrument.ClearCommands();
    screen().Click(azSet->x + azSet->width / 2, azSet->y + azSet->height / 2);
    EXPECT_TRUE(journeys::WaitUntil([&] { return sent("ZB1+0000000d"); }, 10s))
        << "Az Set did not zero the instrument's H";
    turnTo(123.4567, 150.0);
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            shown = angles();
            return shown && std::abs(shown->second - 150.0) < 5e-4;
        },
        20s))
        << "the status bar did not follow the turn down; it shows " << shownText();
    instrument.ClearCommands();
    screen().Click(azSet->x + azSet->width / 2, azSet->y + azSet->height / 2);
    auto invalid = screen().WaitForTitle(journeys::kSceneWeaverBoxTitle, 10s);
    ASSERT_TRUE(invalid) << "Az Set out of range said nothing";
    const std::vector<std::string> said = DialogTexts(*invalid, 30s);
    EXPECT_NE(std::find(said.begin(), said.end(), "Invalid Angle."), said.end())
        << ::testing::PrintToString(said);
    EXPECT_FALSE(sent("ZB1+0000000d")) << "Az Set out of range zeroed H all the same";
    ASSERT_TRUE(AnswerMessageBox("invalid angle", 5s));
    turnTo(123.4567, 77.25);

    // The station is switched off: within a reply's time-out and a second the program says so
    // and lets the instrument go.
    station.GoAway();
    const auto lostAt = std::chrono::steady_clock::now();
    auto lost = screen().WaitForTitle(journeys::kSceneWeaverBoxTitle, 15s);
    ASSERT_TRUE(lost) << "the lost station was not reported";
    EXPECT_LT(std::chrono::steady_clock::now() - lostAt, 15s);
    const std::vector<std::string> lostTexts = DialogTexts(*lost, 30s);
    EXPECT_NE(std::find(lostTexts.begin(), lostTexts.end(), "Device Connection Error."),
              lostTexts.end())
        << ::testing::PrintToString(lostTexts);
    ASSERT_TRUE(AnswerMessageBox("device connection error", 5s));
    EXPECT_TRUE(screen().WaitForNoWindow("RT Control", 15s)) << "the control sheet stayed";
    Shot("disconnected");
    ASSERT_TRUE(program().Running());
}

}  // namespace
