// The laser scanner's service commands from the running program: the demonstration model in
// the remote screen, VSR > Factory > Set Distance Offset opens its dialog preset from the
// scanner, the typed offset reaches the scanner rounded to its 0.1 mm word, and VSR > Setup
// > Version Information shows the scanner's versions. The scanner is a simulator in this
// process on loopback; the program reaches it through SW_TEST_SCANNER ("<tcp port>"), which
// only tests set.
#include <chrono>
#include <string>
#include <vector>

#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kSceneWeaverProgram;

class ScannerServiceJourney : public Journey {
protected:
    // Opens the VSR menu and walks it by the arrow keys: `down` entries past the first, then into
    // the sub-menu and `subDown` entries there, then Return.
    void ChooseVsrEntry(const journeys::WindowInfo& main, int down, int subDown) {
        screen().Focus(main);
        // The menu's title in the bar, clicked as a user does.
        const std::size_t before = screen().Windows().size();
        screen().Click(main.x + 214, main.y + 8);
        ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > before; }, 10s))
            << "the VSR menu did not open";
        Shot("vsr menu open");
        // A menu opened by the mouse has no entry chosen: the first Down chooses the first.
        for (int i = 0; i <= down; ++i)
            screen().Key("Down");
        screen().Key("Right");
        for (int i = 0; i < subDown; ++i)
            screen().Key("Down");
        Shot("vsr menu");
        screen().Key("Return");
    }
};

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
    auto main =
        OpenRemoteScreen(kSceneWeaverProgram, {"SW_TEST_SCANNER=" + std::to_string(server.port())});
    ASSERT_TRUE(main);

    // VSR > Factory (the fourth entry) > Set Distance Offset (its ninth).
    std::optional<journeys::WindowInfo> offset;
    for (int attempt = 0; attempt < 3 && !offset; ++attempt) {
        ChooseVsrEntry(*main, 3, 8);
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

    // VSR > Setup (the third entry) > Version Information (its third).
    std::optional<journeys::WindowInfo> box;
    for (int attempt = 0; attempt < 3 && !box; ++attempt) {
        ChooseVsrEntry(*main, 2, 2);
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
