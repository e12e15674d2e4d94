// Polylines and measuring as a user reaches them on the demonstration model: the
// polyline tool with its measuring window, a polyline drawn in the model view and closed
// by the window's button, the distance between two named points exported into the model
// folder's report, the distance window of the mouse, and in the 2D map the polyline picked
// through the selection filter, its polygon's area and its length, both exported.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "journeys/screen_points.h"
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
    // Opens the list of a tool bar control (a drop-down button or a combo box) at (x, y)
    // and takes its entry `entry` (1 the first) by the keys. A combo box opens with its
    // current entry highlighted, the first of which is `All Data`.
    bool ChooseFromToolbarList(int x, int y, int entry, bool combo = false) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            const size_t windows = screen().Windows().size();
            screen().Click(x, y);
            if (!journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 5s)) {
                screen().Key("Escape");
                continue;
            }
            for (int i = combo ? 1 : 0; i < entry; ++i)
                screen().Key("Down");
            screen().Key("Return");
            return journeys::WaitUntil([&] { return screen().Windows().size() <= windows; }, 5s);
        }
        return false;
    }
    // The first column between `from` and `to` that is dark at row `y` but light, with its
    // two neighbours, over most of the rows 160 to 200 above it, where the grid's lines and
    // the map's border would be dark all along.
    static std::optional<int> FindShortDarkColumn(const journeys::Image& image, int from, int to,
                                                  int y) {
        const auto dark = [&](int x, int row) {
            const journeys::Rgb c = image.at(x, row);
            return c.r < 70 && c.g < 70 && c.b < 70;
        };
        for (int x = from; x < to; ++x) {
            if (!dark(x, y) && !dark(x, y - 1) && !dark(x, y + 1))
                continue;
            int light = 0;
            for (int row = y - 200; row < y - 160; ++row)
                light += dark(x - 1, row) || dark(x, row) || dark(x + 1, row) ? 0 : 1;
            if (light > 30)
                return x;
        }
        return std::nullopt;
    }
    // The last polyline of a layer data file: its vertices and its flags (1 closed).
    struct SavedPolyline {
        std::vector<std::array<double, 3>> vertices;
        int flags = 0;
    };
    static SavedPolyline LastPolyline(const std::string& text) {
        std::istringstream in(text);
        std::vector<std::pair<std::string, std::string>> pairs;
        std::string code, value;
        while (std::getline(in, code) && std::getline(in, value)) {
            const auto trim = [](std::string t) {
                const size_t a = t.find_first_not_of(" \r\t");
                const size_t b = t.find_last_not_of(" \r\t");
                return a == std::string::npos ? std::string() : t.substr(a, b - a + 1);
            };
            pairs.emplace_back(trim(code), trim(value));
        }
        SavedPolyline last;
        std::vector<std::array<double, 3>>& vertices = last.vertices;
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i] == std::pair<std::string, std::string>{"0", "POLYLINE"}) {
                vertices.clear();
                last.flags = 0;
                for (size_t j = i + 1; j < pairs.size() && pairs[j].first != "0"; ++j)
                    if (pairs[j].first == "70")
                        last.flags = std::atoi(pairs[j].second.c_str());
            } else if (pairs[i] == std::pair<std::string, std::string>{"0", "VERTEX"}) {
                std::array<double, 3> v{};
                for (size_t j = i + 1; j < pairs.size() && pairs[j].first != "0"; ++j)
                    if (pairs[j].first == "10" || pairs[j].first == "20" || pairs[j].first == "30")
                        v[size_t(pairs[j].first[0] - '1')] = std::atof(pairs[j].second.c_str());
                vertices.push_back(v);
            }
        }
        return last;
    }
    // The number that follows `label` in a report.
    static std::optional<double> NumberAfter(const std::string& text, const std::string& label) {
        const size_t at = text.find(label);
        if (at == std::string::npos)
            return std::nullopt;
        char* end = nullptr;
        const char* from = text.c_str() + at + label.size();
        const double v = std::strtod(from, &end);
        return end == from ? std::nullopt : std::optional<double>(v);
    }
    // Export of a result window (its button at (x, y) of its `cx` by `cy` template): the
    // save dialog takes the proposed name, and the report is read once it is written.
    std::string ExportReport(const journeys::WindowInfo& window, int cx, int cy, int x, int y,
                             const std::string& path) {
        ClickAt(window, cx, cy, x, y);
        auto save = screen().WaitForDialog("Save", 10s);
        EXPECT_TRUE(save) << "Export showed no save dialog";
        if (!save)
            return {};
        screen().Key("Return");
        EXPECT_TRUE(screen().WaitForNoWindow(save->title, 10s)) << "the save dialog stayed";
        std::string text;
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                text = journeys::ReadFile(path);
                return text.find("Polyline Index:") != std::string::npos;
            },
            10s))
            << "no report " << path;
        return text;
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
    // in the window's boxes.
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
    // The window's Close(C) closes it: the closing side is drawn between the first and the
    // last click.
    const journeys::Image open = screen().Capture(modelX - 154, modelY - 80, 9, 160);
    ClickAt(*window, 150, 118, 109, 67);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(modelX - 154, modelY - 80, 9, 160).CountDifferent(open) > 40;
        },
        10s))
        << "Close(C) drew no closing side";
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
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s)) << "the Measure menu did not open";
    screen().Key("d");
    screen().Key("n");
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
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s)) << "the Measure menu did not open";
    screen().Key("d");
    screen().Key("p");
    auto mouse = screen().WaitForWindow("Distance ( Specified by Mouse )", 10s);
    ASSERT_TRUE(mouse) << "the mouse distance window did not appear";
    Shot("mouse distance");
    ClickAt(*mouse, 250, 226, 212, 213);  // Close
    EXPECT_TRUE(screen().WaitForNoWindow("Distance ( Specified by Mouse )", 10s));

    // The area is taken in the plan of the 2D map: the projection button's list, "2D Map".
    screen().Focus(*main);
    const journeys::Image perspective = screen().WaitForStill(
        main->x + 200, main->y + 150, main->width - 200, main->height - 330, 20s);
    ASSERT_TRUE(ChooseFromToolbarList(main->x + 761, main->y + 76, 3))
        << "the projection list did not open";
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(main->x + 200, main->y + 150, main->width - 200, main->height - 330)
                       .CountDifferent(perspective) > 5000;
        },
        20s))
        << "the view did not turn to the map";
    const journeys::Image map =
        screen().WaitForStill(main->x, main->y, main->width, main->height - 200, 20s);
    Shot("2D map");

    // The filter box takes "Polyline", so that the click finds sides of polylines only
    // and not the courtyard's TIN they lie on; then the Select tool (Ctrl+E).
    ASSERT_TRUE(ChooseFromToolbarList(main->x + 355, main->y + 76, 3, true))
        << "the selection filter did not open";
    Shot("filter polyline");
    // The Select button of the tool bar, which shows itself pressed.
    const auto selectTool = [&] {
        const journeys::Image button = screen().Capture(main->x + 170, main->y + 62, 26, 26);
        screen().Click(main->x + 183, main->y + 76);
        return screen().WaitForScreen(
            [&](const journeys::Image& s) {
                return s.Crop(main->x + 170, main->y + 62, 26, 26).CountDifferent(button) > 20;
            },
            10s);
    };
    ASSERT_TRUE(selectTool()) << "the Select button did not take";
    // The drawn polyline's left side crosses the rows left of the plinth, where only it is
    // drawn black over a short stretch of its column. The row lies a metre below the
    // plinth's middle, away from the grid line through it.
    const int row = 521;
    const std::optional<int> side = FindShortDarkColumn(map, 742 - 300, 742 - 70, row);
    ASSERT_TRUE(side) << "the drawn polyline's side is not in the map";
    // The selected polyline shows its vertices in the selection colour, red; the two ends
    // of the side lie within this box.
    const auto selectionRed = [&](const journeys::Image& s) {
        return s.Crop(main->x + *side - 15, main->y + row - 190, 30, 320)
            .ShareOf(journeys::Rgb{255, 0, 0}, 30);
    };
    const double redBefore = selectionRed(screen().Capture());
    const auto selectSide = [&] {
        screen().Click(main->x + *side, main->y + row);
        return screen().WaitForScreen(
            [&](const journeys::Image& s) {
                return selectionRed(s) > redBefore + 30.0 / (30 * 320);
            },
            10s);
    };
    ASSERT_TRUE(selectSide()) << "the click did not select the polyline";
    Shot("polyline selected");

    // The polygon's vertices as the saved model holds them: its area in plan and its
    // length are what the two windows report.
    const SavedPolyline saved = LastPolyline(journeys::ReadFile(shape));
    EXPECT_EQ(saved.flags & 1, 1) << "the drawn polyline was saved open";
    const std::vector<std::array<double, 3>>& vertices = saved.vertices;
    ASSERT_EQ(vertices.size(), 4u);
    double planArea = 0.0, length = 0.0;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const auto& a = vertices[i];
        const auto& b = vertices[(i + 1) % vertices.size()];
        planArea += a[0] * b[1] - b[0] * a[1];
        length += std::hypot(b[0] - a[0], b[1] - a[1], b[2] - a[2]);
    }
    planArea = std::fabs(planArea) / 2.0;

    // Measure > Area > Polygon shows the area; Export writes it into the model folder.
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s)) << "the Measure menu did not open";
    const size_t menus = screen().Windows().size();
    screen().Key("a");
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > menus; }, 5s))
        << "the Area submenu did not open";
    screen().Key("p");
    auto area = screen().WaitForDialog("Polygonal Area", 10s);
    ASSERT_TRUE(area) << "Polygon area showed no area";
    Shot("polygon area");
    const std::string areaReport =
        ExportReport(*area, 202, 78, 62, 56, model_ + "POLYGONAL_AREA_REPORT001.txt");
    const std::optional<double> shownArea = NumberAfter(areaReport, "Polygonal Area:");
    ASSERT_TRUE(shownArea) << "no area in the report:\n" << areaReport;
    EXPECT_NEAR(*shownArea, planArea, 1e-3 * planArea);
    ClickAt(*area, 202, 78, 126, 56);  // Close
    EXPECT_TRUE(screen().WaitForNoWindow("Polygonal Area", 10s));

    // Measure > Polyline Length on the same selection.
    ASSERT_TRUE(selectTool()) << "the Select button did not take again";
    ASSERT_TRUE(selectSide()) << "the click did not select the polyline again";
    auto lengths = screen().DialogFromMenu("m", "l", "Polyline Length", 30s);
    ASSERT_TRUE(lengths) << "Polyline Length showed nothing";
    Shot("polyline length");
    const std::string lengthReport =
        ExportReport(*lengths, 219, 169, 78, 157, model_ + "POLYLINE_LENGTH_REPORT001.txt");
    const std::optional<double> shownLength = NumberAfter(lengthReport, "Slope Distance:");
    ASSERT_TRUE(shownLength) << "no length in the report:\n" << lengthReport;
    EXPECT_NEAR(*shownLength, length, 1e-3);
    ClickAt(*lengths, 219, 169, 140, 157);  // Close
    EXPECT_TRUE(screen().WaitForNoWindow("Polyline Length", 10s));

    // Snapped to points: Snap (S) with "Point", then the polyline tool again. A click a
    // few pixels beside a point's cross marks the point it snapped to with a filled square
    // of the selection colour on the cross's middle, and the vertex saved is the point.
    const int mapX = main->x + 200, mapY = main->y + 150, mapW = main->width - 200,
              mapH = main->height - 330;
    screen().Focus(*main);
    screen().MoveTo(mapX + mapW / 2, mapY + mapH / 2);
    screen().Key("Escape");
    std::optional<journeys::WindowInfo> snap;
    journeys::WaitUntil(
        [&] {
            screen().MoveTo(mapX + mapW / 2, mapY + mapH / 2);
            screen().Key("s");
            snap = screen().WaitForDialog("Snap Setting", 5s);
            return snap.has_value();
        },
        30s);
    ASSERT_TRUE(snap) << "no snap window";
    // The template is 190 x 150 dialog units; "Point" at (12, 20), the close button beside.
    ClickAt(*snap, 190, 150, 18, 25);
    ClickAt(*snap, 190, 150, 155, 15);
    ASSERT_TRUE(screen().WaitForNoWindow("Snap Setting", 10s));
    const journeys::Image plain = screen().WaitForStill(mapX, mapY, mapW, mapH, 20s);
    // The corner's axis cross (its red X axis) stands in the lowest 200 rows at the left.
    std::vector<std::pair<int, int>> crosses;
    for (const auto& c : journeys::RedCrosses(plain))
        if (c.first > 200 || c.second < mapH - 200)
            crosses.push_back(c);
    ASSERT_GE(crosses.size(), 2u) << "the map shows no crosses of the points";
    std::sort(crosses.begin(), crosses.end());
    screen().MoveTo(mapX + mapW / 2, mapY + mapH / 2);
    screen().Key("l");
    window = screen().WaitForWindow("Polyline Measurement", 10s);
    ASSERT_TRUE(window) << "the polyline window did not appear again";
    // A cross has at most 13 red pixels in the 7 x 7 box round its middle; the marker, a
    // square of 5 pixels on it, adds 16 at least.
    const auto marked = [&](const journeys::Image& s, std::pair<int, int> c) {
        return s.Crop(mapX + c.first - 3, mapY + c.second - 3, 7, 7)
                   .ShareOf(journeys::Rgb{255, 0, 0}, 30) > 28.5 / 49;
    };
    for (const auto& c : {crosses.front(), crosses.back()}) {
        EXPECT_FALSE(marked(screen().Capture(), c)) << "a cross was marked before its click";
        screen().Click(mapX + c.first + 4, mapY + c.second + 3);
        EXPECT_TRUE(
            screen().WaitForScreen([&](const journeys::Image& s) { return marked(s, c); }, 10s))
            << "no snap mark on the cross at " << c.first << "," << c.second;
        Shot("snapped to a point");
    }
    ClickAt(*window, 150, 118, 75, 105);  // Exit
    EXPECT_TRUE(screen().WaitForNoWindow("Polyline Measurement", 10s));
    screen().Focus(*main);
    screen().MoveTo(mapX + mapW / 2, mapY + mapH / 2);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil([&] { return polylines() == 4; }, 20s))
        << "the saved model holds " << polylines() << " polylines";
    const SavedPolyline snapped = LastPolyline(journeys::ReadFile(shape));
    ASSERT_EQ(snapped.vertices.size(), 2u);
    for (const auto& v : snapped.vertices) {
        const auto& points = journeys::DemonstrationPoints();
        EXPECT_TRUE(std::any_of(points.begin(), points.end(),
                                [&](const auto& p) {
                                    return std::abs(p[0] - v[0]) < 1e-6 &&
                                           std::abs(p[1] - v[1]) < 1e-6 &&
                                           std::abs(p[2] - v[2]) < 1e-6;
                                }))
            << "the vertex (" << v[0] << ", " << v[1] << ", " << v[2] << ") is no point";
    }
    EXPECT_NE(snapped.vertices[0], snapped.vertices[1]);
}

}  // namespace
