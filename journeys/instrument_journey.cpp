// Connecting an imaging total station from the running program: the demonstration model in
// the remote screen, Station > Connect, the instrument found by the network search, a new
// station, the instrument's password, the control sheet, the station model written in its
// own folder, a point measured, a grid scan of an area into a cloud, the area photographed
// through the live view and a feature scan of the photographs' feature points. The instrument is a
// simulator in this process on loopback; the program reaches it through SW_TEST_STATION ("<tcp
// port>:<discovery address>:<discovery port>: <reply port>"), which only tests set.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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
using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;

// The points of a point cloud file: the blocks after its 115-byte header, each a 5-byte
// header (its point count, a zero byte) and its records; -1 when the file does not read so.
long CloudPoints(const std::string& path) {
    const std::string bytes = journeys::ReadFile(path);
    if (bytes.size() < 115)
        return -1;
    int32_t blocks = 0;
    std::memcpy(&blocks, bytes.data() + 110, 4);
    const size_t record = bytes[114] == 1 ? 31 : 28;
    size_t at = 115;
    long points = 0;
    for (int32_t b = 0; b < blocks; ++b) {
        uint32_t count = 0;
        if (at + 5 > bytes.size())
            return -1;
        std::memcpy(&count, bytes.data() + at, 4);
        at += 5 + size_t(count) * record;
        points += count;
    }
    return at == bytes.size() ? points : -1;
}

class InstrumentJourney : public Journey {
protected:
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
};

TEST_F(InstrumentJourney, ConnectsToAStationFoundOnTheNetworkAndWritesItsStationModel) {
    station_sim::SimStation station(station_sim::Config{"secret", 0x5A, {0x3C, 0xA5}});
    station_sim::SimInstrument instrument(station, journeys::StationClockMs);
    station_sim::SimDiscoveryResponder responder("127.0.0.1", "RT-SIM", journeys::StationClockMs);
    // The station's camera streams JPEG pictures of coloured bands (red, green, blue, grey
    // from the left) at the size the live view asks for.
    // From the feature scan on it shows dark and light squares, whose corners are features.
    std::atomic<bool> squares{false};
    station_sim::CameraConfig camera;
    camera.picture = [&squares](int w, int h) {
        return squares ? live_jpeg::Squares(w, h) : live_jpeg::Scene(w, h);
    };
    // Ten pictures a second, as an instrument's camera gives them: answered at once, the live
    // view asked for the next picture as fast as both sides could make and draw one, and kept
    // both of a small machine's cores busy for the whole journey.
    camera.framePeriodMs = 100;
    instrument.SetCamera(camera);
    const std::string peer = journeys::StationPeer(station, responder);
    ASSERT_FALSE(peer.empty()) << "no UDP port was free for the discovery replies";

    std::string model;
    // A screen reader reads the feature scan's estimate.
    std::vector<std::string> environment = AccessibilityEnvironment();
    ASSERT_FALSE(environment.empty());
    environment.push_back(peer);
    auto main = OpenRemoteScreen(kSceneWeaverProgram, environment, &model);
    ASSERT_TRUE(main);
    // The model folder is Site/Monument/ of the project's folder Site.
    const std::string projectFolder =
        std::filesystem::path(model).parent_path().parent_path().string();
    auto connect = OpenDeviceConnection(*main);
    ASSERT_TRUE(connect);
    Shot("device connection");

    // Search finds the simulator; New makes the first station of the model.
    ClickAt(*connect, 230, 130, 197, 52);  // Search
    ASSERT_TRUE(responder.AwaitRequests(1, 10s)) << "no discovery request reached the station";
    ClickAt(*connect, 230, 130, 197, 72);  // New
    auto newStation = screen().WaitForDialog("New Station", 15s);
    ASSERT_TRUE(newStation) << "New Station did not appear";
    Shot("new station");
    ClickAt(*newStation, 230, 126, 89, 109);  // OK
    ASSERT_TRUE(screen().WaitForNoWindow("New Station", 10s));
    Shot("station made");
    ClickAt(*connect, 230, 130, 89, 113);  // Connect

    // The instrument asks for its password.
    auto password = screen().WaitForDialog("RT Password Input Dialog", 20s);
    ASSERT_TRUE(password) << "the password was not asked for";
    screen().Type("secret");
    Shot("password typed");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("RT Password Input Dialog", 10s));

    auto sheet = screen().WaitForWindow("RT Control", 30s);
    ASSERT_TRUE(sheet) << "the control sheet did not appear";
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    Shot("control sheet");
    EXPECT_EQ(station.Count(39), 1u) << "the instrument's display greets the program";

    // The live camera view opened with the sheet: the picture's red, green and blue bands
    // on the screen, found by their colours.
    // Only rows and columns that hold a run of them count: a tool bar's icons share the
    // bands' colours in a few pixels and would stretch the box over the bars.
    auto sceneBox = [](const journeys::Image& shot, int* left, int* top, int* right, int* bottom) {
        std::vector<int> rows(size_t(shot.height()), 0), columns(size_t(shot.width()), 0);
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const journeys::Rgb c = shot.at(x, y);
                // The bands' own colours (the 3D view's pure red crosses and green names
                // are not among them).
                const bool red = std::abs(c.r - 200) < 25 && c.g < 70 && c.b > 25 && c.b < 100;
                const bool green = c.r < 70 && std::abs(c.g - 180) < 25 && c.b > 45 && c.b < 115;
                if (red || green) {
                    ++rows[size_t(y)];
                    ++columns[size_t(x)];
                }
            }
        constexpr int kRun = 40;
        *left = shot.width();
        *top = shot.height();
        *right = *bottom = -1;
        for (int y = 0; y < shot.height(); ++y)
            if (rows[size_t(y)] >= kRun) {
                *top = std::min(*top, y);
                *bottom = y;
            }
        for (int x = 0; x < shot.width(); ++x)
            if (columns[size_t(x)] >= kRun) {
                *left = std::min(*left, x);
                *right = x;
            }
        return *right - *left > 40 && *bottom - *top > 40;
    };
    int picLeft = 0, picTop = 0, picRight = 0, picBottom = 0;
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) {
            return sceneBox(shot, &picLeft, &picTop, &picRight, &picBottom);
        },
        30s))
        << "the live view did not show the station's pictures";
    screen().WaitForStill(picLeft, picTop, picRight - picLeft, picBottom - picTop, 5s);
    Shot("live view");
    // The red and green bands are the picture's left half.
    const int picWidth = (picRight - picLeft) * 2;
    const int midX = picLeft + picWidth / 2, midY = (picTop + picBottom) / 2;

    // A right drag of 60 pixels to the right jogs the wide camera clockwise at 3 x 30.
    instrument.ClearCommands();
    screen().MoveTo(midX - 30, midY);
    screen().ButtonDown(3);
    for (int step = 1; step <= 10; ++step)
        screen().MoveTo(midX - 30 + 6 * step, midY);
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            const auto c = instrument.Commands();
            return std::find(c.begin(), c.end(), "T1C+000+090") != c.end();
        },
        10s))
        << ::testing::PrintToString(instrument.Commands());
    Shot("live view jogging");
    screen().ButtonUp(3);
    // The last jog command is the stop (the live view's angle reads go on around it).
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            const auto c = instrument.Commands();
            const auto jog = std::find_if(c.rbegin(), c.rend(), [](const std::string& command) {
                return command.rfind("T1C", 0) == 0;
            });
            return jog != c.rend() && *jog == "T1C+000+000";
        },
        10s))
        << "the jog did not stop: " << ::testing::PrintToString(instrument.Commands());

    screen().WaitForStill(0, 0, main->width, main->height, 5s);
    Shot("live view after the jog");

    // Capture, the strip's button above the picture (its middle 246 x 8 units of the strip's
    // template from its corner, 1.75 x 1.56 pixels a unit in the journey's fonts), stores the
    // still as IMAGE001 in the model and in the station model, and saves both.
    const std::string stationFolder = projectFolder + "/Station01/";
    screen().Click(picLeft - 2 + 430, picTop - 14);
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return std::filesystem::exists(model + "IMAGE001.jpg") &&
                   std::filesystem::exists(model + "IMAGE001.hv") &&
                   std::filesystem::exists(stationFolder + "IMAGE001.jpg") &&
                   journeys::ReadFile(model + "Monument.imagelist").find("IMAGE001") !=
                       std::string::npos;
        },
        30s))
        << "the capture stored no image";
    screen().WaitForStill(0, 0, main->width, main->height, 5s);
    Shot("live view captured");
    // The model's 3D view, tiled below the live view, is maximised for the steps that
    // follow (a double click on its title bar, the first row below the live view that is
    // not its black).
    {
        const journeys::Image column = screen().Capture(main->width / 2, 0, 1, main->height);
        int y = picBottom + 1;
        while (y < column.height() - 1 && column.at(0, y) == journeys::Rgb{0, 0, 0})
            ++y;
        screen().DoubleClick(main->width / 2, y + 12);
        screen().WaitForStill(0, 0, main->width, main->height, 5s);
    }

    // The station model in its own folder, with the station and its two points.
    const std::string stationModel = projectFolder + "/Station01/Station01.swm";
    EXPECT_TRUE(journeys::WaitUntil([&] { return std::filesystem::exists(stationModel); }, 10s))
        << stationModel;
    const std::string stationPoints = projectFolder + "/Station01/Station01.point";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            const std::string text = journeys::ReadFile(stationPoints);
            return text.find("P1") != std::string::npos && text.find("P2") != std::string::npos;
        },
        10s))
        << journeys::ReadFile(stationPoints);
    // RT > Measurement shows the Measurement page; Measure stores the next point in the
    // model and in the station model.
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("i", 10s)) << "the RT menu did not open";
    Shot("rt menu");
    screen().Key("m");
    auto lineCount = [](const std::string& path) {
        const std::string text = journeys::ReadFile(path);
        return std::count(text.begin(), text.end(), '\n');
    };
    const std::string modelPoints = model + "Monument.point";
    const auto modelLines = lineCount(modelPoints);
    // Alt+M is Measure once the sheet holds the keyboard; a loaded program may take the
    // focus late, so the key is sent again when no point came.
    bool measured = false;
    for (int attempt = 0; attempt < 3 && !measured; ++attempt) {
        screen().Focus(*sheet);
        EXPECT_TRUE(screen().WaitForFocus(*sheet, 10s)) << "the sheet did not take the keyboard";
        screen().Key("m", {"Alt_L"});
        measured = journeys::WaitUntil([&] { return lineCount(stationPoints) == 3; }, 30s);
    }
    EXPECT_TRUE(measured) << journeys::ReadFile(stationPoints);
    EXPECT_TRUE(journeys::WaitUntil([&] { return lineCount(modelPoints) == modelLines + 1; }, 10s))
        << journeys::ReadFile(modelPoints) << [&] {
               std::string list;
               for (const std::string& path : journeys::FilesUnder(projectFolder))
                   list += path + "\n";
               return list + journeys::ReadFile(model + "Monument.stationlist");
           }();
    // The station stands on P1 (-1.7, -1.7, 3) and the telescope looks level (zenith 90)
    // along the horizontal angle 0, north: the 10 m the instrument measured put the new
    // point P12 10 m north of P1, in the model and in the station model.
    for (const std::string& file : {modelPoints, stationPoints}) {
        const std::string text = journeys::ReadFile(file);
        const size_t at = text.find("\nP12,");
        double x = 0, y = 0, z = 0;
        EXPECT_TRUE(at != std::string::npos &&
                    std::sscanf(text.c_str() + at, "\nP12,%lf,%lf,%lf", &x, &y, &z) == 3 &&
                    std::abs(x - -1.7) < 0.001 && std::abs(y - 8.3) < 0.001 &&
                    std::abs(z - 3.0) < 0.001)
            << file << ":\n"
            << text;
    }
    const journeys::Image measurementPage =
        screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    Shot("point measured");

    // RT > Grid Scan brings the sheet forward with its tab in front: the row of tabs
    // stands as it was (the OCC/BS tab at its left unchanged), the page below it shows
    // other controls.
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("i", 10s)) << "the RT menu did not open";
    screen().Key("g");
    const int stripW = std::min(60, sheet->width), stripH = std::min(40, sheet->height);
    const journeys::Image tabsBefore = measurementPage.Crop(0, 0, stripW, stripH);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image&) {
            const journeys::Image now =
                screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height);
            const long pixels = long(now.width()) * now.height();
            return now.Crop(0, 0, stripW, stripH).CountDifferent(tabsBefore) <
                       long(stripW) * stripH / 50 &&
                   now.CountDifferent(measurementPage) > pixels / 20;
        },
        20s))
        << "the Grid Scan page did not show";
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    Shot("grid scan page");

    // A grid scan of an area in front of the station: corners in zenith angles, 5 degree
    // intervals, Scan, Yes on the estimate. The page's boxes lie where its template puts
    // them (offsets from the sheet's corner, in pixels of the journey's fonts).
    auto at = [&](int dx, int dy) { return std::pair<int, int>{sheet->x + dx, sheet->y + dy}; };
    auto typeInto = [&](std::pair<int, int> box, const std::string& text) {
        screen().Click(box.first, box.second);
        screen().Key("a", {"Control_L"});
        screen().Type(text);
    };
    const auto upperLeftH = at(131, 136), upperLeftV = at(197, 136), upperLeftSet = at(254, 136);
    const auto lowerRightH = at(131, 157), lowerRightV = at(197, 157), lowerRightSet = at(254, 157);
    const auto intervalH = at(73, 202), intervalV = at(154, 202), scan = at(63, 330);
    // The pixels of the cloud's colour in the 3D view above the sheet.
    const journeys::Rgb cloudBlue{0x33, 0x99, 0xCC};
    auto cloudPixels = [&] {
        const journeys::Image view =
            screen().Capture(main->x + 210, main->y + 140, main->width - 220, sheet->y - 150);
        return view.ShareOf(cloudBlue, 20) * view.width() * view.height();
    };
    EXPECT_LT(cloudPixels(), 1.0);
    typeInto(upperLeftH, "0");
    typeInto(upperLeftV, "80");
    screen().Click(upperLeftSet.first, upperLeftSet.second);
    typeInto(lowerRightH, "20");
    typeInto(lowerRightV, "95");
    screen().Click(lowerRightSet.first, lowerRightSet.second);
    typeInto(intervalH, "5");
    typeInto(intervalV, "5");
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    Shot("grid scan area");
    screen().Click(scan.first, scan.second);
    auto estimate = screen().WaitForDialog("Grid Scan Estimate", 20s);
    ASSERT_TRUE(estimate) << "Scan did not ask with its estimate";
    Shot("grid scan estimate");
    // The screen stays awake while the scan runs (the screen saver off) and the saver is
    // as it was once the scan has ended.
    const int saverBefore = screen().ScreenSaverTimeout();
    EXPECT_GT(saverBefore, 0) << "the display starts with its screen saver off";
    screen().Key("Return");
    EXPECT_TRUE(journeys::WaitUntil([&] { return screen().ScreenSaverTimeout() == 0; }, 60s))
        << "the screen saver stayed on during the scan";
    // The scan measures 5 x 4 points into SCAN001 of the model and of the station model.
    // The closing message is the window titled just "Scene Weaver".
    ASSERT_TRUE(AnswerMessageBox("grid scan finished", 180s)) << "the scan did not finish";
    EXPECT_EQ(screen().ScreenSaverTimeout(), saverBefore) << "the screen saver was not given back";
    for (const std::string& folder : {model, projectFolder + "/Station01/"}) {
        EXPECT_TRUE(std::filesystem::exists(folder + "SCAN001.cl3")) << folder;
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                for (const auto& e : std::filesystem::directory_iterator(folder))
                    if (e.path().extension() == ".cloudlist" &&
                        journeys::ReadFile(e.path().string()).find("SCAN001.cl3") !=
                            std::string::npos)
                        return true;
                return false;
            },
            10s))
            << folder;
    }
    const std::string log = journeys::ReadFile(projectFolder + "/Station01/LOG/SCAN001.txt");
    EXPECT_NE(log.find("[GrinScan]-[StopMode] Start"), std::string::npos) << log;
    EXPECT_NE(log.find("[GrinScan]-[StopMode] End"), std::string::npos) << log;
    // The cloud in the 3D view, which looks out from the station: its points in the cloud's
    // own light blue, of which there was nothing before the scan.
    EXPECT_TRUE(
        screen().WaitForScreen([&](const journeys::Image&) { return cloudPixels() >= 8.0; }, 20s))
        << "the scanned points did not show";
    screen().WaitForStill(0, 0, main->width, sheet->y, 10s);
    Shot("grid scan cloud");

    // Image photographs the area through the live view, one picture per 20 x 18 degree
    // cell it touches: H 0 to 20 between zenith 80 and 95 is two columns of two rows.
    auto stationImages = [&] {
        std::size_t n = 0;
        for (const auto& e : std::filesystem::directory_iterator(model))
            n += e.path().extension() == ".jpg" &&
                 e.path().filename().string().rfind("IMAGE", 0) == 0;
        return n;
    };
    const std::size_t imagesBefore = stationImages();
    const auto image = at(345, 330);
    screen().Click(image.first, image.second);
    auto photographed = screen().WaitForTitle("Scene Weaver", 180s);
    ASSERT_TRUE(photographed) << "the photographs did not finish";
    screen().WaitForStill(0, 0, main->width, main->height, 5s);
    Shot("panorama finished");
    EXPECT_EQ(stationImages(), imagesBefore + 4);
    screen().Focus(*photographed);
    screen().Key("Return");
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            for (const journeys::WindowInfo& w : screen().Windows())
                if (w.title == "Scene Weaver")
                    return false;
            return true;
        },
        10s))
        << "the closing message stayed";

    // RT > Feature Scan: the page shows the area the grid scan page left; Detect finds the
    // feature points of the model's photographs inside it, and Scan aims at and measures
    // each one into SCAN002 of both models, with the start and end in its log.
    const journeys::Image gridPage =
        screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height);
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("i", 10s)) << "the RT menu did not open";
    screen().Key("f");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image&) {
            const journeys::Image now =
                screen().Capture(sheet->x, sheet->y, sheet->width, sheet->height);
            return now.CountDifferent(gridPage) > long(now.width()) * now.height() / 50;
        },
        20s))
        << "the Feature Scan page did not show";
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    Shot("feature scan page");
    // Image on this page photographs the same area again, now of squares.
    squares = true;
    const std::size_t imagesBeforeSquares = stationImages();
    screen().Click(image.first, image.second);
    auto squaresTaken = screen().WaitForTitle("Scene Weaver", 180s);
    ASSERT_TRUE(squaresTaken) << "the photographs of the squares did not finish";
    EXPECT_EQ(stationImages(), imagesBeforeSquares + 4);
    screen().Focus(*squaresTaken);
    screen().Key("Return");
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            for (const journeys::WindowInfo& w : screen().Windows())
                if (w.title == "Scene Weaver")
                    return false;
            return true;
        },
        10s))
        << "the closing message stayed";
    const auto detect = at(61, 201);
    screen().Click(detect.first, detect.second);
    screen().WaitForStill(0, 0, main->width, main->height, 10s);
    Shot("features detected");
    // The number of points a feature scan's estimate announces.
    auto estimatedPoints = [&](const journeys::WindowInfo& box) {
        for (const std::string& text : DialogTexts(box, 10s))
            if (const size_t at = text.find("# of Points\t"); at != std::string::npos)
                return std::atoi(text.c_str() + at + 12);
        return -1;
    };
    screen().Click(scan.first, scan.second);
    auto detectedEstimate = screen().WaitForDialog("Grid Scan Estimate", 20s);
    ASSERT_TRUE(detectedEstimate) << "Scan did not ask with its estimate";
    const int detected = estimatedPoints(*detectedEstimate);
    EXPECT_GT(detected, 3) << "the corners of the squares are features";
    screen().Key("Escape");
    ASSERT_TRUE(screen().WaitForNoWindow("Grid Scan Estimate", 10s));

    // "camera" shows the model view's camera view, the features of its photograph over it in
    // their orange; a rectangle dragged with the mouse over some of them, applied with
    // "rect" pressed again, selects them (drawn in the selection colour instead), and Delete
    // takes them.
    const auto cameraButton = at(37, 255), plot = at(110, 255), add = at(173, 255),
               remove = at(236, 255), rect = at(352, 170);
    const journeys::Rgb featureOrange{0xFF, 0x80, 0x00};
    struct Box {
        int left = 0, top = 0, right = -1, bottom = -1;
        long pixels = 0;
    };
    // The orange of the features in the model view, above the sheet and below the bars.
    const int viewTop = main->y + 120, viewBottom = sheet->y - 10;
    auto features = [&](const journeys::Image& shot) {
        Box b;
        b.left = shot.width();
        b.top = shot.height();
        for (int y = viewTop; y < std::min(viewBottom, shot.height()); ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const journeys::Rgb c = shot.at(x, y);
                if (std::abs(c.r - featureOrange.r) > 12 || std::abs(c.g - featureOrange.g) > 12 ||
                    std::abs(c.b - featureOrange.b) > 12)
                    continue;
                ++b.pixels;
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
            }
        return b;
    };
    // The camera view looks through the image chosen in the image pane: the first photograph
    // of the squares (the first thumbnail right of the sheet that shows their dark and light
    // grey), clicked.
    {
        const journeys::Image shot = screen().Capture();
        auto grey = [](journeys::Rgb c, int level) {
            return std::abs(c.r - level) < 20 && std::abs(c.g - c.r) < 8 && std::abs(c.b - c.r) < 8;
        };
        int thumbX = -1, thumbY = -1;
        for (int x = sheet->x + sheet->width + 4; x < shot.width() && thumbX < 0; ++x) {
            int dark = 0, light = 0, lastDark = -1;
            // The image pane's row of thumbnails, above the status bar.
            for (int y = shot.height() - 150; y < shot.height() - 70; ++y) {
                if (grey(shot.at(x, y), 30)) {
                    ++dark;
                    lastDark = y;
                }
                light += grey(shot.at(x, y), 220);
            }
            if (dark >= 8 && light >= 8) {
                thumbX = x + 12;
                thumbY = lastDark;
            }
        }
        ASSERT_GE(thumbX, 0) << "no thumbnail of the squares";
        screen().Click(thumbX, thumbY);
    }
    // A loaded program may take the camera button's click before the thumbnail's choice has
    // reached the model (the button then falls back to the device view): pressed again, it
    // looks through the chosen photograph.
    Box shown;
    bool featuresShown = false;
    for (int attempt = 0; attempt < 3 && !featuresShown; ++attempt) {
        screen().Click(cameraButton.first, cameraButton.second);
        featuresShown = screen().WaitForScreen(
            [&](const journeys::Image& shot) { return (shown = features(shot)).pixels >= 4 * 25; },
            10s);
    }
    ASSERT_TRUE(featuresShown) << "the camera view shows no features";
    screen().WaitForStill(0, 0, main->width, main->height, 5s);
    shown = features(screen().Capture());
    Shot("camera view features");
    screen().Click(rect.first, rect.second);
    // The left half of the features' box, and a little around it.
    const int dragLeft = shown.left - 8, dragTop = shown.top - 8,
              dragRight = (shown.left + shown.right) / 2, dragBottom = shown.bottom + 8;
    screen().MoveTo(dragLeft, dragTop);
    screen().ButtonDown(1);
    for (int step = 1; step <= 8; ++step)
        screen().MoveTo(dragLeft + (dragRight - dragLeft) * step / 8,
                        dragTop + (dragBottom - dragTop) * step / 8);
    screen().ButtonUp(1);
    screen().WaitForStill(0, 0, main->width, main->height, 5s);
    Shot("rectangle drawn");
    EXPECT_GE(features(screen().Capture()).pixels, shown.pixels - 25)
        << "the rectangle alone selects nothing";
    screen().Click(rect.first, rect.second);
    Box picked;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) {
            return (picked = features(shot)).pixels > 0 && picked.pixels < shown.pixels - 25;
        },
        20s))
        << "the rectangle selected no feature";
    Shot("features selected");
    screen().Click(remove.first, remove.second);
    screen().WaitForStill(0, 0, main->width, main->height, 5s);
    Shot("features deleted");
    // Plot picks a point of the photograph (where the deleted features were), Add makes it
    // a feature.
    screen().Click(plot.first, plot.second);
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    screen().Click((dragLeft + dragRight) / 2, (dragTop + dragBottom) / 2);
    screen().WaitForStill(sheet->x, sheet->y, sheet->width, sheet->height, 5s);
    screen().Click(add.first, add.second);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) { return features(shot).pixels >= picked.pixels + 20; },
        20s))
        << "the added feature does not show";
    Shot("feature added");

    instrument.ClearCommands();
    screen().Click(scan.first, scan.second);
    auto featureEstimate = screen().WaitForDialog("Grid Scan Estimate", 20s);
    ASSERT_TRUE(featureEstimate) << "Scan did not ask with its estimate";
    const int left = estimatedPoints(*featureEstimate);
    EXPECT_GT(left, 1);
    EXPECT_LT(left, detected) << "the rectangle deleted more than one added";
    Shot("feature scan estimate");
    screen().Key("Return");
    const std::string featureLog = projectFolder + "/Station01/LOG/SCAN002.txt";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            return journeys::ReadFile(featureLog).find("[FeatureScan] End") != std::string::npos;
        },
        180s))
        << journeys::ReadFile(featureLog);
    EXPECT_NE(journeys::ReadFile(featureLog).find("[FeatureScan] Start"), std::string::npos);
    for (const std::string& folder : {model, projectFolder + "/Station01/"})
        EXPECT_TRUE(std::filesystem::exists(folder + "SCAN002.cl3")) << folder;
    // The run closes with its message, and the points stand in the 3D view.
    EXPECT_TRUE(AnswerMessageBox("feature scan finished", 20s));
    // Each feature left was measured, in one pass or in the few more the aim takes to come
    // within a pixel (eleven at most), and each one reached is a point of the cloud.
    const std::vector<std::string> commands = instrument.Commands();
    const long measures = std::count_if(commands.begin(), commands.end(),
                                        [](const auto& c) { return c.rfind("C11", 0) == 0; });
    EXPECT_GE(measures, left) << ::testing::PrintToString(commands);
    EXPECT_LE(measures, 11 * left) << ::testing::PrintToString(commands);
    const long points = CloudPoints(model + "SCAN002.cl3");
    EXPECT_GE(points, 1);
    EXPECT_LE(points, left);
    screen().WaitForStill(0, 0, main->width, main->height, 5s);
    Shot("feature scan cloud");

    // The address found is remembered, the password nowhere.
    const std::string profile = journeys::ReadFile(ProfilePath(kSceneWeaverProfile));
    EXPECT_NE(profile.find("IPAddress=\"127.0.0.1\""), std::string::npos) << profile;
    EXPECT_EQ(profile.find("secret"), std::string::npos);
}

}  // namespace
