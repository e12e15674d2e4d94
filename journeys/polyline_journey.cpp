// Polylines and measuring as a user reaches them on the demonstration model: the
// polyline tool with its measuring window, a polyline drawn in the model view and
// closed, the distance between two named points exported into the model folder's
// report, the distance window of the mouse and the area of a polygon.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "journeys/harness.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class PolylineJourney : public Journey {
protected:
    std::string MakeProject() {
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        return demo.project;
    }
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    // Opens a menu of the menu bar by its key, then walks its items by their keys.
    bool Menu(const std::string& key, const std::vector<std::string>& items) {
        const size_t windows = screen().Windows().size();
        // After a tool window the first key may only make the main window active.
        bool open = false;
        for (int attempt = 0; attempt < 3 && !open; ++attempt) {
            screen().Key(key, {"Alt_L"});
            open = journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 5s);
        }
        if (!open)
            return false;
        for (const std::string& item : items)
            screen().Key(item);
        return true;
    }
    std::string model_;
};

TEST_F(PolylineJourney, DrawsAPolylineAndMeasuresDistancesAndAreas) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string project = MakeProject();
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    screen().DoubleClick(main->x + 98, main->y + 182);
    ASSERT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& s) {
            return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
        },
        30s))
        << "the model did not open";
    const int viewX = main->x + main->width - 200, viewY = main->y + 320;
    Shot("opened");

    // "L" starts the polyline tool: the measuring window comes to the top right corner.
    screen().MoveTo(viewX, viewY);
    screen().Key("l");
    auto window = screen().WaitForWindow("Polyline Measurement", 10s);
    ASSERT_TRUE(window) << "the polyline window did not appear";
    EXPECT_GT(window->x + window->width, ScreenWidth() - 40) << "not at the right edge";
    // "Z" switches the Zoom tool off, so that clicks reach the polyline tool. Four clicks
    // on the model place the vertices on its surface (the snap kind "Free"); each shows
    // in the window's boxes. "C" closes the polyline.
    screen().Key("z");
    const journeys::Image boxes =
        screen().Capture(window->x, window->y, window->width, window->height);
    // The model lies in the middle of the view's left part, its plinth at (742, 491).
    const int modelX = main->x + 742, modelY = main->y + 491;
    for (const auto& [dx, dy] : {std::pair{-150, -110}, {150, -110}, {150, 110}, {-150, 110}})
        screen().Click(modelX + dx, modelY + dy);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(window->x, window->y, window->width, window->height)
                       .CountDifferent(boxes) > 50;
        },
        10s))
        << "the window did not show the placed vertices";
    Shot("polyline drawn");
    screen().MoveTo(viewX, viewY);
    screen().Key("c");
    Shot("polyline closed");
    // Exit ends the tool and hides the window.
    ClickAt(*window, 150, 118, 75, 105);
    EXPECT_TRUE(screen().WaitForNoWindow("Polyline Measurement", 10s)) << "Exit left the window";
    // Saved, the model's layer file holds the new closed polyline of four vertices beside
    // the model's two outlines.
    screen().Focus(*main);
    screen().MoveTo(viewX, viewY);
    screen().Key("s", {"Control_L"});
    const std::string shape = model_ + "Monument.shape";
    const auto polylines = [&] {
        const std::string text = journeys::ReadFile(shape);
        int n = 0;
        for (size_t at = text.find("\nPOLYLINE"); at != std::string::npos;
             at = text.find("\nPOLYLINE", at + 1))
            ++n;
        return n;
    };
    EXPECT_TRUE(journeys::WaitUntil([&] { return polylines() == 3; }, 20s))
        << "the saved model holds " << polylines() << " polylines";

    // Measure > Distance > Specify Point Name: two points chosen by their keys, Export.
    screen().Click(main->x + main->width - 200, main->y + 8);  // the main window takes the keys
    ASSERT_TRUE(Menu("m", {"d", "n"})) << "the Measure menu did not open";
    auto named = screen().WaitForDialog("Distance ( Point Name Specified )", 10s);
    ASSERT_TRUE(named) << "the named-point distance did not appear";
    // Each list opens below itself; its first entries are about 20 pixels high.
    auto choose = [&](double listY, int entry) {
        ClickAt(*named, 250, 190, 150, listY);
        const int below = named->y + int((listY + 6) * named->height / 190);
        ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 1s));
        // The list shows the chosen entry once its pop-up has closed.
        const journeys::Image list = screen().Capture(named->x, below - 16, named->width, 12);
        screen().Click(named->x + int(150.0 * named->width / 250), below + 10 + 20 * entry);
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const journeys::Image& s) {
                return s.Crop(named->x, below - 16, named->width, 12).CountDifferent(list) > 20;
            },
            5s))
            << "entry " << entry << " was not chosen";
    };
    choose(16, 0);
    choose(34, 1);
    Shot("named distance");
    ClickAt(*named, 250, 190, 100, 175);  // Export
    const std::string report = model_ + "DISTANCE_REPORT001.txt";
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return journeys::ReadFile(report).find("DISTANCE:") != std::string::npos; }, 10s))
        << "no distance report in the model folder";
    const std::string text = journeys::ReadFile(report);
    EXPECT_EQ(text.rfind("KESTRA Scene Weaver Distance Report\r\n", 0), 0u);
    EXPECT_NE(text.find("   Slope Distance:    "), std::string::npos);
    ClickAt(*named, 250, 190, 212, 175);  // Close
    EXPECT_TRUE(screen().WaitForNoWindow("Distance ( Point Name Specified )", 10s));

    // Measure > Distance > Plot on Screen shows the mouse's distance window.
    screen().Click(main->x + main->width - 200, main->y + 8);
    ASSERT_TRUE(Menu("m", {"d", "p"}));
    auto mouse = screen().WaitForWindow("Distance ( Specified by Mouse )", 10s);
    ASSERT_TRUE(mouse) << "the mouse distance window did not appear";
    Shot("mouse distance");
    ClickAt(*mouse, 250, 226, 212, 213);  // Close
    EXPECT_TRUE(screen().WaitForNoWindow("Distance ( Specified by Mouse )", 10s));

    // Measure > Area > Polygon on the closed polyline (or the outline of the plinth's base
    // when the view placed no vertices): its area, or why there is none.
    screen().Click(main->x + main->width - 200, main->y + 8);
    const size_t before = screen().Windows().size();
    ASSERT_TRUE(Menu("m", {"a"}));
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() >= before + 2; }, 5s))
        << "the Area submenu did not open";
    screen().Key("p");
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            for (const journeys::WindowInfo& w : screen().Windows())
                if (w.id != main->id && w.title.find("Scene Weaver") != std::string::npos &&
                    w.width < main->width / 2)
                    return true;
            return false;
        },
        10s))
        << "Polygon area showed nothing";
    Shot("polygon area");
    screen().Key("Return");
    Shot("after area");
}

}  // namespace
