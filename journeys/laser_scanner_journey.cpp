// Connecting a laser scanner from the running program: the demonstration model in the remote
// screen, Station > Connect, the scanner kind and its address in Device Connection, the
// "VSR Control" sheet, and a scan of the default area into a new cloud of the model that the
// 3D view then shows. The scanner is the simulator in this process on loopback; the program
// reaches it through SW_TEST_SCANNER (its TCP port), which only tests set.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner/tests/target_scene.h"
#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;
using journeys::kSceneWeaverProgram;

class LaserScannerJourney : public Journey {
protected:
    // The demonstration model in the remote screen, Station > Connect with the laser scanner
    // at the simulator's port, and the "VSR Control" sheet shown; `model` is the model's
    // folder.
    void ConnectScanner(scanner_sim::TcpScannerServer& server, std::string& model,
                        std::optional<journeys::WindowInfo>& main,
                        std::optional<journeys::WindowInfo>& sheet) {
        main = ConnectLaserScanner(kSceneWeaverProgram, server.port(), &model, &sheet);
        ASSERT_TRUE(main);
    }
};

// What the scanner sees over its default area (-10 to 10 degrees both ways, 100 lines of 100
// points): a wall 10 m in front of it, each point where its line's and its own angle point.
scanner_sim::Point WallPoint(int line, int i) {
    constexpr double kPi = 3.14159265358979323846, kRange = 100000.0;  // 10 m in 0.1 mm
    const double h = (-10.0 + 20.0 * line / 99.0) * kPi / 180.0;
    const double v = (-10.0 + 20.0 * i / 99.0) * kPi / 180.0;
    const double across = kRange * std::tan(h), up = kRange * std::tan(v);
    return scanner_sim::Point{
        {int32_t(across), int32_t(kRange), int32_t(up), 1500, 400 + (line * 17 + i * 5) % 1600}};
}

TEST_F(LaserScannerJourney, ConnectsScansAnAreaAndShowsTheCloud) {
    scanner_sim::SimScanner scanner;
    scanner.SetScanPoints(WallPoint);
    scanner_sim::TcpScannerServer server(scanner);

    std::string model;
    std::optional<journeys::WindowInfo> main, sheet;
    ASSERT_NO_FATAL_FAILURE(ConnectScanner(server, model, main, sheet));

    // Scan (the page's default button) over the default area: 100 lines of 100 points,
    // named after the model's last cloud, "Courtyard", counted up.
    const journeys::Image viewBefore = screen().Capture(0, 0, main->width, main->height);
    const std::string cl3 = model + "Courtyard1.cl3";
    bool scanned = false;
    for (int attempt = 0; attempt < 3 && !scanned; ++attempt) {
        screen().Focus(*sheet);
        EXPECT_TRUE(screen().WaitForFocus(*sheet, 10s)) << "the sheet did not take the keyboard";
        screen().Key("Return");
        scanned = journeys::WaitUntil(
            [&] { return std::filesystem::exists(model + "Courtyard1.3DScanRaw.csv"); }, 20s);
    }
    ASSERT_TRUE(scanned) << "no scan started";
    // The model is saved with the new cloud in its list once the scan has ended.
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(model + "Monument.cloudlist").find("Courtyard1") !=
                   std::string::npos;
        },
        60s))
        << journeys::ReadFile(model + "Monument.cloudlist");
    EXPECT_TRUE(std::filesystem::exists(cl3));
    const std::string raw = journeys::ReadFile(model + "Courtyard1.3DScanRaw.csv");
    EXPECT_EQ(raw.rfind("X,Y,Z,startInt,retInt\n", 0), 0u);
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 10001);
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    Shot("scan finished");

    // The device view draws the new cloud, the wall the scanner looks at, in the cloud's own
    // light blue, of which it showed nothing before.
    const journeys::Rgb cloudBlue{0x33, 0x99, 0xCC};
    auto cloudPixels = [&](const journeys::Image& shot) {
        const journeys::Image view = shot.Crop(210, 140, main->width - 220, main->height - 360);
        return view.ShareOf(cloudBlue, 24) * view.width() * view.height();
    };
    EXPECT_LT(cloudPixels(viewBefore), 1.0);
    screen().Focus(*main);
    double seen = 0;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) { return (seen = cloudPixels(shot)) >= 2000.0; }, 20s))
        << "the 3D view shows " << seen << " pixels of the cloud";
    screen().WaitForStill(0, 0, main->width, main->height, 5s);
    Shot("cloud in the 3d view");
}

// The target scan page: a survey target a little off the initial direction (0, 0) is
// searched, scanned and fitted; its centre lands in the model as "Target001", its marker
// beside the cloud and its line in "TargetScan.csv", and the page proposes "Target002".
// Then Target Detection from the Peepsight Check of the VSR menu, which the connection put at
// the end of the bar, with no test menu after it.
TEST_F(LaserScannerJourney, TheTargetScanPageMeasuresATarget) {
    scanner_sim::SimScanner scanner;
    target_scene::SimTarget target;
    target.h = 0.3, target.v = -0.2;
    scanner.SetScanScene(target);
    scanner.SetRawSamples(target_scene::RangeSamples);
    scanner_sim::TcpScannerServer server(scanner);

    std::string model;
    std::optional<journeys::WindowInfo> main, sheet;
    ASSERT_NO_FATAL_FAILURE(ConnectScanner(server, model, main, sheet));

    // Ctrl+Tab to the second page, Tab into its first box, Return for its Target Scan.
    const std::string table = model + "TargetScan.csv";
    bool measured = false;
    for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
        screen().Focus(*sheet);
        EXPECT_TRUE(screen().WaitForFocus(*sheet, 10s)) << "the sheet did not take the keyboard";
        const journeys::Image page =
            screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height);
        if (attempt == 0) {
            screen().Key("Tab", {"Control_L"});
            screen().WaitForScreen(
                [&](const journeys::Image& shot) {
                    return shot.Crop(sheet->x, sheet->y, sheet->width, sheet->height)
                               .CountDifferent(page) > 500;
                },
                10s);
            screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
            Shot("target scan page");
        }
        screen().Key("Tab");
        screen().Key("Return");
        measured = journeys::WaitUntil(
            [&] { return journeys::ReadFile(table).find("\nTarget001,") != std::string::npos; },
            60s);
    }
    ASSERT_TRUE(measured) << journeys::ReadFile(table);
    // The scan writes the table's line; the page writes the marker after it returns.
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            for (const std::string& path : journeys::FilesUnder(model))
                if (path.ends_with(".cl3.tgt"))
                    return true;
            return false;
        },
        20s))
        << "no target marker beside the cloud";
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    Shot("target measured");

    // Target Detection from the menus: VSR > Factory (its fifth entry) > Peepsight (the
    // second) > Peepsight Check (the third) asks to aim with the peepsight, shows the angles
    // it reads, then opens Target Detection preset for the check; Cancel ends the check.
    // The connection appended "VSR" to the bar: its last title.
    std::vector<std::pair<int, int>> titles;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return (titles = journeys::MenuTitles(screen(), *main)).size() >= 8; }, 10s))
        << "the bar has " << titles.size() << " titles";
    const std::pair<int, int> vsr = titles.back();
    std::optional<journeys::WindowInfo> detection;
    for (int attempt = 0; attempt < 3 && !detection; ++attempt) {
        ASSERT_TRUE(ChooseMenuPath(*main, vsr, {4, 1, 2}, "peepsight check in the menu"));
        if (!AnswerMessageBox("aim with the peepsight", 10s)) {
            screen().Key("Escape");
            continue;
        }
        ASSERT_TRUE(AnswerMessageBox("peepsight angles", 10s)) << "the angles were not shown";
        detection = screen().WaitForDialog("Target Detection", 10s);
    }
    ASSERT_TRUE(detection) << "Target Detection did not appear";
    screen().WaitForStill(detection->x, detection->y, detection->width, detection->height, 5s);
    Shot("target detection");
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Target Detection", 10s));

    // The maker's test menu is on no bar: nothing follows "VSR".
    EXPECT_EQ(journeys::MenuTitles(screen(), *main).size(), titles.size());
    ASSERT_TRUE(program().Running());
}

// The device view's picks for the sheet, each a click in the model view after its request:
// Plot on the scan page takes two clicks as the area's upper-left and lower-right corners,
// VSR > Angle > Set Angle with plotting turns the head toward the next click, and Plot on
// the target scan page makes the next click the target's initial angle. Clicks at the same
// places give the same directions whichever request they serve.
TEST_F(LaserScannerJourney, TheModelViewsClicksServeTheSheetsPicks) {
    scanner_sim::SimScanner scanner;
    scanner_sim::TcpScannerServer server(scanner);
    std::string model;
    std::optional<journeys::WindowInfo> main, sheet;
    main = ConnectLaserScanner(kSceneWeaverProgram, server.port(), &model, &sheet,
                               AccessibilityEnvironment());
    ASSERT_TRUE(main && sheet);

    // Two places of the model view, up-left and down-right of its middle.
    const int viewLeft = main->x + 210, viewTop = main->y + 140;
    const int viewWidth = main->width - 220, viewHeight = main->height - 360;
    const std::pair<int, int> first{viewLeft + viewWidth * 2 / 5, viewTop + viewHeight * 2 / 5},
        second{viewLeft + viewWidth * 3 / 5, viewTop + viewHeight * 3 / 5};
    const auto button = [&](const std::string& text) -> std::optional<journeys::AccessibleArea> {
        for (const journeys::AccessibleArea& area : WindowAreas("VSR Control", "push button", 20s))
            if (area.text == text)
                return area;
        return std::nullopt;
    };
    const auto fields = [&] { return DialogFieldValues(*sheet, 20s); };
    const auto number = [](const std::string& text) {
        std::istringstream in(text);
        double value = 0;
        in >> value;
        return in ? std::optional<double>(value) : std::nullopt;
    };
    const auto moved = [&](int command) {
        for (const auto& r : scanner.requests())
            if (r.command == command)
                return true;
        return false;
    };

    // The middle button gives the model view the keyboard without zooming; Z switches the
    // Zoom tool off, so that the left clicks reach the sheet's requests.
    screen().Click(viewLeft + viewWidth / 2, viewTop + viewHeight / 2, 2);
    screen().Key("z");

    // Plot, then the two clicks: the corners fields (scan name, upper left azimuth and
    // elevation, lower right azimuth and elevation, ...) take the two directions; the head
    // stays.
    std::optional<journeys::AccessibleArea> plot = button("Plot");
    ASSERT_TRUE(plot) << "the scan page shows no Plot";
    scanner.ClearRequests();
    screen().Click(plot->x + plot->width / 2, plot->y + plot->height / 2);
    screen().Click(first.first, first.second);
    screen().Click(second.first, second.second);
    std::vector<std::string> area;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            area = fields();
            return area.size() >= 5 && area[1] != "-10" && area[3] != "10";
        },
        30s))
        << "the corners stayed; the page reads " << ::testing::PrintToString(area);
    std::optional<double> h1 = number(area[1]), v1 = number(area[2]), h2 = number(area[3]),
                          v2 = number(area[4]);
    ASSERT_TRUE(h1 && v1 && h2 && v2) << ::testing::PrintToString(area);
    EXPECT_NE(*h1, *h2) << "two places across the view gave one azimuth";
    // The scanner counts its vertical angle downward: the upper click has the smaller one.
    EXPECT_LT(*v1, *v2);
    EXPECT_FALSE(moved(30) || moved(7)) << "picking the area turned the head";
    Shot("area picked");

    // A third click with the request spent changes nothing.
    screen().Click(viewLeft + viewWidth / 2, viewTop + viewHeight / 2);
    EXPECT_EQ(fields(), area) << "a click after the two corners changed the page";

    // Set Angle with plotting, then a click at the first place: the head turns there (its
    // vertical angle is half the scanner's, the mirror's).
    std::vector<std::pair<int, int>> titles;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return (titles = journeys::MenuTitles(screen(), *main)).size() >= 8; }, 10s));
    // Every Angle entry is open while the scanner is idle: Set Angle with plotting is the
    // seventh.
    std::vector<int32_t> turn;
    const auto turned = [&] {
        for (const auto& r : scanner.requests())
            if (r.command == 30 && r.words.size() >= 2)
                turn = r.words;
        return !turn.empty();
    };
    ASSERT_TRUE(ChooseMenuPath(*main, titles.back(), {0, 6}, "set angle with plotting"));
    screen().WaitForStill(main->x, main->y, main->width, main->height, 3s);
    Shot("set angle with plotting chosen");
    scanner.ClearRequests();
    screen().Click(first.first, first.second);
    ASSERT_TRUE(journeys::WaitUntil(turned, 20s)) << "the head was not turned";
    EXPECT_NEAR(AngleFromInt(turn[0]), *h1, 1e-3);
    EXPECT_NEAR(AngleFromInt(turn[1]) * 2.0, *v1, 1e-3);
    // The request is spent: the next click does not turn the head again.
    scanner.ClearRequests();
    screen().Click(second.first, second.second);
    screen().WaitForStill(main->x, main->y, main->width, main->height, 3s);
    EXPECT_FALSE(moved(30)) << "a second click turned the head again";

    // The target scan page's Plot, then a click at the second place: its initial azimuth and
    // elevation (after the target's name) take that direction.
    screen().Focus(*sheet);
    ASSERT_TRUE(screen().WaitForFocus(*sheet, 10s));
    screen().Key("Tab", {"Control_L"});
    std::optional<journeys::AccessibleArea> targetPlot;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            targetPlot = button("Plot");
            return targetPlot && (targetPlot->x != plot->x || targetPlot->y != plot->y);
        },
        30s))
        << "the target scan page shows no Plot of its own";
    screen().Click(targetPlot->x + targetPlot->width / 2, targetPlot->y + targetPlot->height / 2);
    screen().Click(second.first, second.second);
    std::vector<std::string> target;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            target = fields();
            return target.size() >= 3 && number(target[1]) == h2 && number(target[2]) == v2;
        },
        30s))
        << "the target page reads " << ::testing::PrintToString(target) << ", not " << *h2 << " "
        << *v2;
    Shot("target angle picked");
    ASSERT_TRUE(program().Running());
}

}  // namespace
