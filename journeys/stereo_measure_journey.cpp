// Measuring in a stereo pair of the demonstration model as a surveyor does it: the first
// pair opened from the orientation screen, a point plotted with the mouse under the floating
// mark and added with the point window's Measure, a polyline of three vertices clicked and
// finished with the polyline window's Open; back in the model screen the 3D view shows
// both, and the saved model holds them.
#include <chrono>
#include <filesystem>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

constexpr const char* kProgram = SW_SCENEWEAVER;
using journeys::kSceneWeaverTitle;

class StereoMeasureJourney : public Journey {
protected:
    bool WaitForChange(const journeys::Image& before, int x, int y, int w, int h, long pixels,
                       std::chrono::milliseconds deadline) {
        return screen().WaitForScreen(
            [&](const journeys::Image& shot) {
                return shot.Crop(x, y, w, h).CountDifferent(before) > pixels;
            },
            deadline);
    }
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    int CountLines(const std::string& path, const std::string& prefix) {
        const std::string text = journeys::ReadFile(path);
        int n = 0;
        size_t at = 0;
        while (at < text.size()) {
            const size_t end = text.find('\n', at);
            const std::string line = text.substr(at, end == std::string::npos ? end : end - at);
            n += line.rfind(prefix, 0) == 0 ? 1 : 0;
            if (end == std::string::npos)
                break;
            at = end + 1;
        }
        return n;
    }
    std::string model_;
};

TEST_F(StereoMeasureJourney, APointAndAPolylineMeasuredInThePairShowInThe3DView) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    const std::string points = model_ + "Monument.point";
    const std::string shape = model_ + "Monument.shape";
    const int pointsBefore = CountLines(points, "");
    const int polylinesBefore = CountLines(shape, "POLYLINE");

    // The orientation screen, its photographs and the orientation of the cameras.
    const journeys::Image before = screen().Capture();
    screen().MoveTo(main->width / 2, main->height / 2);
    screen().Key("F7");
    ASSERT_TRUE(
        WaitForChange(before.Crop(0, 0, main->width, 120), 0, 0, main->width, 120, 200, 10s))
        << "F7 did not change the screen";
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    screen().Key("o");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(model_ + "Pyramid/~img_1.1.tmp"); }, 30s))
        << "the photographs did not open";
    screen().Click(main->width * 3 / 4, 250);
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    screen().Key("c");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(model_ + "BundleResult.txt"); }, 60s))
        << "Calculate Orientation wrote no result";
    // The orientation's result sheet comes up over the views: it is closed (Esc, else its
    // Close button at the bottom right).
    if (auto sheet = screen().WaitForWindow("Orientation Result", 10s)) {
        screen().Focus(*sheet);
        screen().Key("Escape");
        if (!screen().WaitForNoWindow("Orientation Result", 3s))
            screen().Click(sheet->x + sheet->width - 86, sheet->y + sheet->height - 34);
        EXPECT_TRUE(screen().WaitForNoWindow("Orientation Result", 5s))
            << "the result sheet stayed open";
        screen().Focus(*main);
    }

    // Orientation > Stereo Screen: the first pair in its two views.
    ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
    screen().Key("e");
    ASSERT_TRUE(screen().WaitForWindow("Stereo ( img_1 - img_2 )", 60s))
        << "the stereo window did not open";
    const int top = 140, height = 300, half = (main->width - 210) / 2;
    const auto shows = [&](const journeys::Image& shot, int x) {
        return 1.0 - shot.Crop(x, top, half - 20, height).ShareOf({0, 0, 0}, 10) > 0.5;
    };
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) { return shows(shot, 215) && shows(shot, 215 + half); },
        20s))
        << "the two views do not show the pair";
    Shot("pair opened");
    const int cx = 215 + half / 2, cy = top + 140;
    // The stereo mode (F8) brings the stereo window's menu with its Measure commands.
    const journeys::Image menus = screen().Capture(0, 0, main->width, 24);
    screen().MoveTo(cx, cy);
    screen().Key("F8");
    ASSERT_TRUE(WaitForChange(menus, 0, 0, main->width, 24, 50, 10s))
        << "F8 did not bring the stereo menu";
    ASSERT_TRUE(screen().WaitForWindow("Stereo ( img_1 - img_2 )", 30s))
        << "the stereo window went away";
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& shot) { return shows(shot, 215) && shows(shot, 215 + half); },
        20s))
        << "the two views do not show the pair in the stereo mode";
    Shot("stereo mode");

    // "P" starts the point plot; a click under the mark shows its ground point in the
    // point window, whose Measure adds the point to the model.
    screen().MoveTo(cx, cy);
    screen().Key("p");
    auto plot = screen().WaitForWindow("Point Measurement", 10s);
    ASSERT_TRUE(plot) << "the point window did not appear";
    const journeys::Image empty = screen().Capture(plot->x, plot->y, plot->width, plot->height);
    screen().MoveTo(cx - 10, cy);
    screen().Click(cx, cy);
    EXPECT_TRUE(WaitForChange(empty, plot->x, plot->y, plot->width, plot->height, 30, 10s))
        << "the point window did not show the measured point";
    Shot("point measured");
    ClickAt(*plot, 160, 104, 32, 89);  // Measure
    const journeys::Image added = Shot("point added");
    ClickAt(*plot, 160, 104, 128, 89);  // Close
    EXPECT_TRUE(screen().WaitForNoWindow("Point Measurement", 10s)) << "Close left the window";

    // "L" starts a polyline; three clicks place its vertices; Open finishes it.
    // After the point window the keys may first have to find the main window again; the
    // Measure menu offers the same command.
    screen().Focus(*main);
    screen().MoveTo(cx - 5, cy);
    screen().MoveTo(cx, cy);
    screen().Key("l");
    auto polyline = screen().WaitForWindow("Polyline Measurement", 5s);
    if (!polyline && screen().OpenMenuByKey("m", 10s)) {
        screen().Key("l");
        polyline = screen().WaitForWindow("Polyline Measurement", 10s);
    }
    ASSERT_TRUE(polyline) << "the polyline window did not appear";
    const journeys::Image boxes =
        screen().Capture(polyline->x, polyline->y, polyline->width, polyline->height);
    for (const auto& [dx, dy] : {std::pair{-60, -50}, {50, -40}, {40, 60}}) {
        screen().MoveTo(cx + dx - 5, cy + dy);
        screen().Click(cx + dx, cy + dy);
    }
    EXPECT_TRUE(
        WaitForChange(boxes, polyline->x, polyline->y, polyline->width, polyline->height, 30, 10s))
        << "the polyline window did not show the vertices";
    const journeys::Image drawn = Shot("polyline drawn");
    EXPECT_GT(drawn.Crop(215, top, half, height).CountDifferent(added.Crop(215, top, half, height)),
              50)
        << "the left view did not draw the polyline";
    ClickAt(*polyline, 150, 118, 41, 67);  // Open
    Shot("polyline finished");
    ClickAt(*polyline, 150, 118, 75, 105);  // Exit
    EXPECT_TRUE(screen().WaitForNoWindow("Polyline Measurement", 10s)) << "Exit left the window";

    // The model screen, the stereo window closed (the button at the right end of the menu
    // bar of its maximised frame): the 3D view shows the new point and polyline; the saved
    // model holds them.
    screen().Focus(*main);
    screen().MoveTo(main->width / 2, main->height / 2);
    screen().Key("F4");
    const journeys::Image stereoShown = screen().Capture(215, top, half, height);
    screen().Click(main->x + main->width - 10, main->y + 8);
    EXPECT_TRUE(WaitForChange(stereoShown, 215, top, half, height, 500, 20s))
        << "the stereo window did not close";
    screen().WaitForStill(0, 0, main->width, main->height, 20s);
    // The model's window waits minimised at the bottom left of the client area; its
    // maximise button brings the 3D view with the demonstration TIN back.
    screen().Click(main->x + 366, main->y + 833);
    EXPECT_TRUE(screen().WaitForScreen(
        [](const journeys::Image& shot) {
            return shot.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
        },
        20s))
        << "the 3D view did not come back";
    screen().WaitForStill(0, 0, main->width, main->height, 20s);
    Shot("model view");
    screen().MoveTo(main->width - 200, main->height / 2);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return CountLines(shape, "POLYLINE") == polylinesBefore + 1; }, 20s))
        << "the saved model holds " << CountLines(shape, "POLYLINE") << " polylines";
    EXPECT_TRUE(journeys::WaitUntil([&] { return CountLines(points, "") > pointsBefore; }, 20s))
        << "the saved model holds " << CountLines(points, "") << " point lines";
}

}  // namespace
