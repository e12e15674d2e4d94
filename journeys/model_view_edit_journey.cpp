// The 3D view's editing and output on the demonstration model as a surveyor reaches them with
// the mouse and keys: a polyline drawn on the surface, its last vertex taken back with
// Backspace and placed again, the polyline closed and saved, then a screenshot of the view
// saved under the name the program proposes in the model's "Screenshot" folder.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/image_tools.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// The map window's shaded TIN, and half the square drawn on it, in screen pixels.
constexpr journeys::Rgb kMapTin{0, 200, 0};
constexpr int kHalfWidth = 120, kHalfHeight = 70;

class ModelViewEditJourney : public Journey {
protected:
    std::string OpenDemonstration() {
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        return demo.project;
    }
    // The program on a copy of the demonstration project, its model opened from the project
    // pane in metres, X east and zenith angles; the main window, or nothing after a failure.
    std::optional<journeys::WindowInfo> OpenDemonstrationModel() {
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
        if (!Launch(kSceneWeaverProgram, {"/nosplash", OpenDemonstration()})) {
            ADD_FAILURE() << "the program did not start";
            return std::nullopt;
        }
        auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
        if (!main) {
            ADD_FAILURE() << "the main window did not appear";
            return std::nullopt;
        }
        screen().DoubleClick(main->x + 98, main->y + 182);
        if (!screen().WaitForScreen(
                [](const journeys::Image& s) {
                    return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
                },
                30s)) {
            ADD_FAILURE() << "the model did not open";
            return std::nullopt;
        }
        return main;
    }
    // A click at a point of a window given in the units of its template (`cx` by `cy`).
    void ClickIn(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    // The polylines of the saved model's layer file.
    int SavedPolylines() const {
        const std::string text = journeys::ReadFile(model_ + "Monument.shape");
        int n = 0;
        for (size_t at = text.find("\nPOLYLINE"); at != std::string::npos;
             at = text.find("\nPOLYLINE", at + 1))
            ++n;
        return n;
    }
    std::string model_;
};

TEST_F(ModelViewEditJourney, DrawsAPolylineTakesAVertexBackAndSavesAScreenshot) {
    const auto main = OpenDemonstrationModel();
    ASSERT_TRUE(main);
    const int viewX = main->x + main->width - 200, viewY = main->y + 320;
    const int modelX = main->x + 742, modelY = main->y + 491;

    // "L" starts the polyline tool, "Z" switches the Zoom tool off so that the clicks place
    // vertices on the surface; the window's boxes show each.
    screen().MoveTo(viewX, viewY);
    screen().Key("l");
    auto window = screen().WaitForWindow("Polyline Measurement", 10s);
    ASSERT_TRUE(window) << "the polyline window did not appear";
    screen().Key("z");
    const auto boxes = [&] {
        return screen().Capture(window->x, window->y, window->width, window->height);
    };
    // Waits until the window's boxes differ from `before`.
    const auto boxesChangeFrom = [&](const journeys::Image& before,
                                     std::chrono::milliseconds deadline) {
        return screen().WaitForScreen(
            [&](const journeys::Image& s) {
                return s.Crop(window->x, window->y, window->width, window->height)
                           .CountDifferent(before) > 20;
            },
            deadline);
    };
    const std::vector<std::pair<int, int>> corners = {
        {-150, -110}, {150, -110}, {150, 110}, {-150, 110}};
    const journeys::Image empty = boxes();
    for (size_t i = 0; i < 3; ++i)
        screen().Click(modelX + corners[i].first, modelY + corners[i].second);
    // A loaded program may still be texturing the TIN from the photographs, the clicks
    // waiting behind it: go on once the boxes show vertices and have stopped changing, so
    // that later keys do not overtake the clicks.
    ASSERT_TRUE(boxesChangeFrom(empty, 60s)) << "the clicks placed no vertex";
    const journeys::Image third =
        screen().WaitForStill(window->x, window->y, window->width, window->height, 10s);
    Shot("three vertices");
    // Backspace over the view takes the third vertex back: the boxes change to the second.
    screen().MoveTo(modelX, modelY - 200);
    screen().Key("BackSpace");
    EXPECT_TRUE(boxesChangeFrom(third, 10s)) << "Backspace left the last vertex";
    Shot("vertex taken back");
    for (size_t i = 2; i < 4; ++i)
        screen().Click(modelX + corners[i].first, modelY + corners[i].second);
    screen().MoveTo(viewX, viewY);
    screen().Key("c");
    Shot("polyline closed");
    ClickIn(*window, 150, 118, 75, 105);  // Exit
    EXPECT_TRUE(screen().WaitForNoWindow("Polyline Measurement", 30s));
    screen().Focus(*main);
    screen().MoveTo(viewX, viewY);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil([&] { return SavedPolylines() == 3; }, 40s))
        << "the saved model holds " << SavedPolylines() << " polylines";

    // Ctrl+H over the view: the save dialog proposes screen000.bmp in the model's
    // "Screenshot" folder; Return takes it.
    const size_t windows = screen().Windows().size();
    screen().MoveTo(viewX, viewY);
    screen().Key("h", {"Control_L"});
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 40s))
        << "no save dialog for the screenshot";
    Shot("screenshot dialog");
    // A dialog that has just appeared may not take keys yet on a busy machine: Return goes
    // again while the dialog stays open and nothing is written.
    const std::string shot = model_ + "Screenshot/screen000.bmp";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            if (journeys::ReadFile(shot).rfind("BM", 0) == 0)
                return true;
            if (screen().Windows().size() > windows)
                screen().Key("Return");
            return journeys::WaitUntil([&] { return journeys::ReadFile(shot).rfind("BM", 0) == 0; },
                                       3s);
        },
        30s))
        << "no screenshot at " << shot;
    EXPECT_GT(journeys::ReadFile(shot).size(), 100000u) << "the screenshot is too small";
}

// A polyline drawn and picked, divided at its middle vertex by Data > Polyline > Divide and
// a click, a distance measured on the surface by Measure > Distance > Plot on Screen and
// two clicks, then the view printed to a PDF file, and again in the 2D map, where the
// print goes through the map window.
TEST_F(ModelViewEditJourney, DividesAPolylineMeasuresADistanceAndPrints) {
    const auto main = OpenDemonstrationModel();
    ASSERT_TRUE(main);
    const int viewX = main->x + main->width - 200, viewY = main->y + 320;
    const int modelX = main->x + 742, modelY = main->y + 491;

    // An open polyline of three vertices on the surface.
    screen().MoveTo(viewX, viewY);
    screen().Key("l");
    auto window = screen().WaitForWindow("Polyline Measurement", 10s);
    ASSERT_TRUE(window) << "the polyline window did not appear";
    screen().Key("z");
    const std::vector<std::pair<int, int>> corners = {{-150, -110}, {150, -110}, {150, 110}};
    for (const auto& c : corners)
        screen().Click(modelX + c.first, modelY + c.second);
    ClickIn(*window, 150, 118, 75, 105);  // Exit
    ASSERT_TRUE(screen().WaitForNoWindow("Polyline Measurement", 10s));
    screen().Focus(*main);

    // Ctrl+R and a square round its first vertex pick it (a click on a side would take the
    // TIN under it as well); Divide asks vertex or side (vertex first), and a click on the
    // middle vertex divides it in two.
    screen().Focus(*main);
    screen().MoveTo(viewX, viewY);
    screen().Key("r", {"Control_L"});
    screen().Drag(modelX + corners[0].first - 20, modelY + corners[0].second - 20,
                  modelX + corners[0].first + 20, modelY + corners[0].second + 20);
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("polyline picked");
    ASSERT_TRUE(screen().OpenMenuByKey("d", 10s)) << "the Data menu did not open";
    // "Coordinate List(&L)" comes before "Polyline(&L)": the second L opens the submenu.
    screen().Key("l");
    screen().Key("l");
    screen().Key("d");
    ASSERT_TRUE(screen().WaitForDialog("Divide Polyline", 10s)) << "no divide dialog";
    Shot("divide dialog");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Divide Polyline", 10s));
    screen().Focus(*main);
    screen().Click(modelX + corners[1].first, modelY + corners[1].second);
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("divided");
    screen().MoveTo(viewX, viewY);
    screen().Key("s", {"Control_L"});
    // The demonstration's two polylines and the two halves.
    EXPECT_TRUE(journeys::WaitUntil([&] { return SavedPolylines() == 4; }, 20s))
        << "the saved model holds " << SavedPolylines() << " polylines";

    // Measure > Distance > Plot on Screen: the window fills in the second point's boxes
    // and the distances once two points on the surface are clicked.
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s)) << "the Measure menu did not open";
    screen().Key("d");
    screen().Key("p");
    auto distance = screen().WaitForWindow("Distance ( Specified by Mouse )", 10s);
    ASSERT_TRUE(distance) << "the distance window did not appear";
    // The slope distance's box.
    const auto slope = [&] {
        return screen().Capture(distance->x + 120 * distance->width / 250,
                                distance->y + 146 * distance->height / 226,
                                80 * distance->width / 250, 12 * distance->height / 226);
    };
    screen().WaitForStill(distance->x, distance->y, distance->width, distance->height, 10s);
    const journeys::Image empty = slope();
    screen().Click(modelX - 120, modelY + 60);
    screen().Click(modelX + 100, modelY - 60);
    EXPECT_TRUE(journeys::WaitUntil([&] { return slope().CountDifferent(empty) > 10; }, 10s))
        << "the distance window shows no distance";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("distance measured");
    ClickIn(*distance, 250, 226, 212, 213);  // Close
    screen().WaitForNoWindow("Distance ( Specified by Mouse )", 5s);
    screen().Focus(*main);

    // Ctrl+P: the print set-up (the screen, the model's title), then the print dialog
    // prints to a PDF file in the home folder.
    const std::string pdf = home() + "/print.pdf";
    const auto printed = [&](const char* what) {
        ASSERT_TRUE(journeys::WaitUntil(
            [&] {
                std::error_code ec;
                return std::filesystem::file_size(pdf, ec) > 1000 && !ec;
            },
            30s))
            << "no PDF was written for " << what;
        // The file grows while the pages are painted; a loaded program paints the map for
        // far longer than the 10 s this once allowed. The wait ends once the file is whole.
        std::string info;
        ASSERT_TRUE(journeys::WaitUntil(
            [&] { return testsupport::RunTool("pdfinfo", {pdf}, &info) == 0; }, 60s))
            << "the PDF for " << what << " was never complete";
        EXPECT_NE(info.find("Pages:           1"), std::string::npos) << what << info;
        EXPECT_NE(info.find("595 x 842 pts (A4)"), std::string::npos) << what << info;
    };
    screen().MoveTo(viewX, viewY);
    screen().Key("p", {"Control_L"});
    auto setup = screen().WaitForDialog("Print Setup", 10s);
    ASSERT_TRUE(setup) << "no print set-up";
    Shot("print setup");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Print Setup", 10s));
    ASSERT_TRUE(screen().WaitForDialog("Print", 10s)) << "no print dialog";
    Shot("print dialog");
    screen().Key("Return");
    printed("the screen");
    std::filesystem::remove(pdf);

    // The 2D map (Ctrl+Shift+P twice from the perspective view), then Ctrl+P with "2D Map":
    // the map window lays the map out and asks for its scale before its print dialog.
    screen().Focus(*main);
    screen().MoveTo(viewX, viewY);
    screen().Key("p", {"Control_L", "Shift_L"});
    screen().Key("p", {"Control_L", "Shift_L"});
    Shot("2D map");
    screen().Key("p", {"Control_L"});
    setup = screen().WaitForDialog("Print Setup", 10s);
    ASSERT_TRUE(setup) << "no print set-up in the 2D map";
    ClickIn(*setup, 220, 96, 115, 19);  // "2D Map"
    Shot("2D map chosen");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Print Setup", 10s));
    ASSERT_TRUE(screen().WaitForDialog("Scale Setting", 20s)) << "the map window was not asked";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("map scale");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Scale Setting", 10s));
    ASSERT_TRUE(screen().WaitForDialog("Print", 10s)) << "no print dialog for the map";
    screen().Key("Return");
    printed("the 2D map");
    Shot("map printed");
}

// A square area drawn on the map window (Edit > Select Square Area, two clicks), then the
// model view's print in the 2D map: the model view takes the map's area before its print
// set-up and hands it back with the print, so the map window asks which range to print,
// and the page holds only the TIN inside the square.
TEST_F(ModelViewEditJourney, PrintsTheMapsSquareAreaFromTheModelView) {
    const auto main = OpenDemonstrationModel();
    ASSERT_TRUE(main);
    const int viewX = main->x + main->width - 200, viewY = main->y + 320;
    const int modelX = main->x + 742, modelY = main->y + 491;

    // View > Open Map Window: the menu opens on Zoom; Zoom Area, Pan and Open Map Window
    // follow it.
    screen().MoveTo(viewX, viewY);
    ASSERT_TRUE(screen().OpenMenuByKey("v", 10s)) << "the View menu did not open";
    for (int i = 0; i < 3; ++i)
        screen().Key("Down");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& s) { return s.ShareOf(kMapTin, 6) > 0.1; }, 20s))
        << "the map did not show the TIN";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("map open");

    // Ctrl+R, then two clicks: the square's corners, inside the TIN.
    screen().MoveTo(modelX, modelY);
    screen().Key("r", {"Control_L"});
    screen().Click(modelX - kHalfWidth, modelY - kHalfHeight);
    screen().Click(modelX + kHalfWidth, modelY + kHalfHeight);
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("map square area");

    // Window > Tile Vertically: the map above the model view; a click on its title bar takes
    // the model view, Ctrl+Shift+P twice its 2D map.
    ASSERT_TRUE(screen().OpenMenuByKey("w", 10s)) << "the Window menu did not open";
    screen().Key("v");
    ASSERT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& s) {
            return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.002 &&
                   s.ShareOf(kMapTin, 6) > 0.01;
        },
        10s))
        << "the windows were not tiled";
    Shot("tiled");
    // The model view's title bar, below the map's half.
    screen().Click(modelX - 21, main->y + 502);
    screen().MoveTo(modelX, main->y + main->height - 200);
    screen().Key("p", {"Control_L", "Shift_L"});
    screen().Key("p", {"Control_L", "Shift_L"});
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("model view 2D map");

    // Ctrl+P, "2D Map": the map window has the square back as its print area and asks for
    // the range first, "Selected Range" chosen; then the scale and the print dialog.
    screen().Key("p", {"Control_L"});
    auto setup = screen().WaitForDialog("Print Setup", 10s);
    ASSERT_TRUE(setup) << "no print set-up";
    ClickIn(*setup, 220, 96, 115, 19);  // "2D Map"
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Print Setup", 10s));
    ASSERT_TRUE(screen().WaitForDialog("Printing Range", 20s))
        << "the map window printed without the area";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("printing range");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Printing Range", 10s));
    ASSERT_TRUE(screen().WaitForDialog("Scale Setting", 10s)) << "no scale question";
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Scale Setting", 10s));
    ASSERT_TRUE(screen().WaitForDialog("Print", 10s)) << "no print dialog for the map";
    screen().Key("Return");
    const std::string pdf = home() + "/print.pdf";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            std::error_code ec;
            return std::filesystem::file_size(pdf, ec) > 1000 && !ec;
        },
        30s))
        << "no PDF was written";
    Shot("map printed");

    // The page, rendered by an independent PDF tool: the TIN's green fills the box it spans
    // almost wholly, as a square cut out of the TIN does.
    const std::string page = home() + "/page";
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            return testsupport::RunTool("pdftoppm", {"-r", "40", "-png", pdf, page}) == 0;
        },
        10s));
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    ASSERT_TRUE(testsupport::MagickRgb(page + "-1.png", w, h, rgb));
    if (const char* keep = std::getenv("SW_JOURNEY_SHOTS"))
        std::filesystem::copy_file(page + "-1.png", std::string(keep) + "/printed_area_page.png",
                                   std::filesystem::copy_options::overwrite_existing);
    int x0 = w, x1 = -1, y0 = h, y1 = -1;
    long green = 0;
    const auto isGreen = [&](int x, int y) {
        const uint8_t* p = &rgb[(size_t(y) * w + x) * 3];
        return p[1] > 120 && p[0] < 90 && p[2] < 90;
    };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (isGreen(x, y)) {
                ++green;
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_GT(green, 100) << "no TIN on the page";
    const double fill = double(green) / double((x1 - x0 + 1) * (y1 - y0 + 1));
    EXPECT_GT(fill, 0.8) << "the page holds more than the square: " << x0 << "," << y0 << " " << x1
                         << "," << y1;
    // The square was drawn 240 by 140 pixels on the map: the printed TIN has its proportions
    // (the whole TIN is as wide as it is high).
    const double aspect = double(x1 - x0 + 1) / double(y1 - y0 + 1);
    EXPECT_NEAR(aspect, double(kHalfWidth) / kHalfHeight, 0.15)
        << "the page holds " << x1 - x0 + 1 << " by " << y1 - y0 + 1 << " of TIN";
}

// Data > Elevation Text > Plot and a click on the surface: the window shows the height
// there, Input enters it and the saved model holds it; Data > Cross Section > Create and
// two clicks: the window shows both ends and the section is cut.
TEST_F(ModelViewEditJourney, PlacesAnElevationTextAndCutsACrossSectionWithTheMouse) {
    const auto main = OpenDemonstrationModel();
    ASSERT_TRUE(main);
    const int viewX = main->x + main->width - 200, viewY = main->y + 320;
    const int modelX = main->x + 742, modelY = main->y + 491;
    const auto box = [&](const journeys::WindowInfo& w, int cx, int cy, int x, int y, int bw,
                         int bh) {
        return screen().Capture(w.x + x * w.width / cx, w.y + y * w.height / cy, bw * w.width / cx,
                                bh * w.height / cy);
    };

    // Data > Elevation Text > Plot: the submenu by a click on its item (its letter H is
    // also the disabled "Change Layer"'s, which the menu's keys stop at), Plot by P.
    screen().WaitForStill(main->x, main->y, main->width, main->height, 20s);
    screen().Focus(*main);
    screen().MoveTo(viewX, viewY);
    // The menu opens painted; P waits for the submenu too: typed before the submenu is open
    // it is the Data menu's own.
    ASSERT_TRUE(screen().OpenMenuByKey("d", 10s)) << "the Data menu did not open";
    const size_t menus = screen().Windows().size();
    screen().Click(main->x + 270, main->y + 229);
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > menus; }, 10s))
        << "the Elevation Text submenu did not open";
    ASSERT_TRUE(screen().WaitForMenuFace(screen().Windows().back(), 10s))
        << "the Elevation Text submenu was not drawn";
    screen().Key("p");
    auto elevation = screen().WaitForWindow("Input Elevation Text", 10s);
    ASSERT_TRUE(elevation) << "the elevation-text window did not appear";
    screen().WaitForStill(elevation->x, elevation->y, elevation->width, elevation->height, 10s);
    const journeys::Image noHeight = box(*elevation, 170, 64, 56, 10, 70, 12);
    // Z switches the Zoom tool off, so that the click places the text.
    screen().Focus(*main);
    screen().MoveTo(viewX, viewY);
    screen().Key("z");
    screen().Click(modelX - 60, modelY + 150);
    // The window comes to the front with the height.
    elevation = screen().WaitForWindow("Input Elevation Text", 10s);
    ASSERT_TRUE(elevation);
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return box(*elevation, 170, 64, 56, 10, 70, 12).CountDifferent(noHeight) > 10; },
        10s))
        << "the window shows no height";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("elevation picked");
    ClickIn(*elevation, 170, 64, 33, 47);   // Input
    ClickIn(*elevation, 170, 64, 137, 47);  // Close
    ASSERT_TRUE(screen().WaitForNoWindow("Input Elevation Text", 10s));
    screen().Focus(*main);
    screen().MoveTo(viewX, viewY);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            // The demonstration model's file holds none ("0") until the save.
            const std::string saved = journeys::ReadFile(model_ + "Monument.elevation");
            return !saved.empty() && saved[0] != '0';
        },
        20s))
        << "the saved model holds no elevation text: "
        << journeys::ReadFile(model_ + "Monument.elevation");
    // The one text stands where the click met the paving in front of the plinth, at the
    // height the window showed: the paving's 2 cm above the courtyard's TIN, or the TIN's 0.
    {
        const std::string saved = journeys::ReadFile(model_ + "Monument.elevation");
        std::istringstream in(saved);
        int count = 0;
        std::string name;
        double x = 0, y = 0, z = -1;
        ASSERT_TRUE(in >> count >> name >> x >> y >> z) << saved;
        EXPECT_EQ(count, 1) << saved;
        EXPECT_TRUE(std::abs(x) <= 8.0 && y >= -8.0 && y < -2.0) << saved;
        EXPECT_GE(z, -0.005) << saved;
        EXPECT_LE(z, 0.025) << saved;
    }

    // Data > Cross Section > Create, the same way.
    ASSERT_TRUE(screen().OpenMenuByKey("d", 10s)) << "the Data menu did not open";
    screen().Click(main->x + 270, main->y + 251);
    screen().Key("c");
    auto section = screen().WaitForWindow("Cross Section", 10s);
    ASSERT_TRUE(section) << "the cross-section window did not appear";
    screen().WaitForStill(section->x, section->y, section->width, section->height, 10s);
    const journeys::Image noB = box(*section, 250, 150, 30, 50, 60, 12);
    const journeys::Image before = screen().Capture(main->x, main->y, main->width, main->height);
    screen().Focus(*main);
    screen().Click(modelX - 200, modelY + 150);
    screen().Click(modelX + 200, modelY + 150);
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return box(*section, 250, 150, 30, 50, 60, 12).CountDifferent(noB) > 10; }, 10s))
        << "the window shows no end B";
    // The section's window opens over the model.
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(main->x, main->y, main->width, main->height).CountDifferent(before) >
                   50000;
        },
        20s))
        << "no section was shown";
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    Shot("section cut");

    // The section's grid and scale from the window's buttons: each dialog opens over the
    // section and closes with Return, the scale one keeping the scales the view has.
    const journeys::Image cut = screen().Capture(main->x, main->y, main->width, main->height);
    for (const auto& button : {std::pair{45.0, "Grid Setting ( Cross Section )"},
                               std::pair{125.0, "Scale Setting ( Cross Section )"}}) {
        const double x = button.first;
        const std::string title = button.second;
        std::optional<journeys::WindowInfo> dialog;
        journeys::WaitUntil(
            [&] {
                ClickIn(*section, 250, 150, x, 117);
                dialog = screen().WaitForDialog(title, 3s);
                return dialog.has_value();
            },
            15s);
        ASSERT_TRUE(dialog) << title << " did not open";
        screen().WaitForStill(dialog->x, dialog->y, dialog->width, dialog->height, 10s);
        Shot(title);
        screen().Focus(*dialog);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow(title, 10s)) << title << " stayed";
    }
    screen().WaitForStill(main->x, main->y, main->width, main->height, 10s);
    EXPECT_LT(screen().Capture(main->x, main->y, main->width, main->height).CountDifferent(cut),
              cut.width() * cut.height() / 4)
        << "confirming the same grid and scale changed the section window";
}

}  // namespace
