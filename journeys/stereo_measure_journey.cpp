// Measuring in a stereo pair of the demonstration model as a surveyor does it: the first
// pair opened from the orientation screen, a point plotted with the mouse under the floating
// mark and added with the point window's Measure, a polyline of three vertices clicked and
// finished with the polyline window's Open; back in the model screen the 3D view shows
// both, and the saved model holds them. A closed polygon measured there and selected becomes
// a surface and a box through the Measure menu. What is measured on the targets lands where
// the status bar's read-out showed it, and snapped to points on the control points; a TIN
// vertex inserted there joins the TIN, and a polyline vertex taken back is not stored.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "journeys/screen_points.h"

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
    // The model's orientation screen, its photographs opened and oriented, then
    // Orientation > Stereo Screen with the first pair, whose window brings
    // the stereo window's menu.
    void OpenPairInStereoMode(const journeys::WindowInfo& main) {
        half_ = (main.width - 210) / 2;
        // The orientation screen, its photographs and the orientation of the cameras.
        const journeys::Image before = screen().Capture();
        screen().MoveTo(main.width / 2, main.height / 2);
        screen().Key("F7");
        ASSERT_TRUE(
            WaitForChange(before.Crop(0, 0, main.width, 120), 0, 0, main.width, 120, 200, 10s))
            << "F7 did not change the screen";
        // Orientation > Open Image.
        ASSERT_TRUE(screen().ChooseFromMenu(
            "o", "o", [&] { return std::filesystem::exists(model_ + "Pyramid/~img_1.1.tmp"); },
            90s))
            << "the photographs did not open";
        screen().Click(main.width * 3 / 4, 250);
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
            screen().Focus(main);
        }

        // Orientation > Stereo Screen: the first pair in its two views, and the stereo
        // window's own menu with its Measure commands while the window is in front (the
        // stereo mode's key, F8, is withheld).
        const journeys::Image menus = screen().Capture(0, 0, main.width, 24);
        ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
        screen().Key("e");
        ASSERT_TRUE(screen().WaitForWindow("Stereo ( img_1 - img_2 )", 60s))
            << "the stereo window did not open";
        ASSERT_TRUE(screen().WaitForScreen(
            [&](const journeys::Image& shot) {
                return Shows(shot, 215) && Shows(shot, 215 + half_);
            },
            20s))
            << "the two views do not show the pair";
        Shot("pair opened");
        screen().MoveTo(cx(), cy());
        ASSERT_TRUE(WaitForChange(menus, 0, 0, main.width, 24, 50, 10s))
            << "the stereo window did not bring its menu";
        ASSERT_TRUE(screen().WaitForWindow("Stereo ( img_1 - img_2 )", 30s))
            << "the stereo window went away";
        ASSERT_TRUE(screen().WaitForScreen(
            [&](const journeys::Image& shot) {
                return Shows(shot, 215) && Shows(shot, 215 + half_);
            },
            20s))
            << "the two views do not show the pair in the stereo mode";
        Shot("stereo mode");
    }
    // "L", four corners around the middle of the left view and the polyline window's Close:
    // a closed polygon in the current layer "0".
    void MeasurePolygon(const journeys::WindowInfo& main) {
        MeasurePolygon(main, cx() - kPolygonW, cy() - kPolygonH, cx() + kPolygonW,
                       cy() + kPolygonH);
    }
    // The same with the corners of the screen's rectangle from (x0, y0) to (x1, y1).
    void MeasurePolygon(const journeys::WindowInfo& main, int x0, int y0, int x1, int y1) {
        screen().Focus(main);
        screen().MoveTo(cx() - 5, cy());
        screen().MoveTo(cx(), cy());
        screen().Key("l");
        auto polyline = screen().WaitForWindow("Polyline Measurement", 5s);
        if (!polyline && screen().OpenMenuByKey("m", 10s)) {
            screen().Key("l");
            polyline = screen().WaitForWindow("Polyline Measurement", 10s);
        }
        ASSERT_TRUE(polyline) << "the polyline window did not appear";
        const journeys::Image boxes =
            screen().Capture(polyline->x, polyline->y, polyline->width, polyline->height);
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
            screen().MoveTo(x - 5, y);
            screen().Click(x, y);
        }
        EXPECT_TRUE(WaitForChange(boxes, polyline->x, polyline->y, polyline->width,
                                  polyline->height, 30, 10s))
            << "the polyline window did not show the vertices";
        ClickAt(*polyline, 150, 118, 109, 67);  // Close
        Shot("polygon closed");
        ClickAt(*polyline, 150, 118, 75, 105);  // Exit
        EXPECT_TRUE(screen().WaitForNoWindow("Polyline Measurement", 10s))
            << "Exit left the window";
    }
    // Select (Ctrl+E) and a click on the polygon's upper side make it the measuring area.
    void SelectPolygon(const journeys::WindowInfo& main, const char* label) {
        SelectPolygon(main, label, cx(), cy() - kPolygonH);
    }
    // The same with a click at (x, y) on the polygon's upper side.
    void SelectPolygon(const journeys::WindowInfo& main, const char* label, int x, int y) {
        screen().Focus(main);
        screen().MoveTo(cx(), cy());
        const journeys::Image before = screen().Capture(215, kTop, half_, kHeight);
        screen().Key("e", {"Control_L"});
        screen().MoveTo(x + 5, y);
        screen().Click(x, y);
        EXPECT_TRUE(WaitForChange(before, 215, kTop, half_, kHeight, 20, 10s))
            << "the left view did not show the selection";
        Shot(label);
    }
    bool Shows(const journeys::Image& shot, int x) const {
        return 1.0 - shot.Crop(x, kTop, half_ - 20, kHeight).ShareOf({0, 0, 0}, 10) > 0.5;
    }
    // The middle of the left view.
    int cx() const { return 215 + half_ / 2; }
    int cy() const { return kTop + 140; }
    std::string Listing(const std::string& sub = "") {
        std::string text = "\nfolder " + sub + ":";
        std::error_code ignored;
        for (const auto& e : std::filesystem::directory_iterator(model_ + sub, ignored))
            text += " " + e.path().filename().string() + "(" +
                    std::to_string(e.is_regular_file() ? e.file_size() : 0) + ")";
        return text;
    }
    using Xyz = std::array<double, 3>;
    // The points of a layer in a point file ("name,x,y,z,layer,...").
    static std::vector<Xyz> PointsOfLayer(const std::string& path, const std::string& layer) {
        std::vector<Xyz> found;
        std::istringstream in(journeys::ReadFile(path));
        std::string line;
        while (std::getline(in, line)) {
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
            std::vector<std::string> fields;
            std::istringstream row(line);
            for (std::string f; std::getline(row, f, ',');)
                fields.push_back(f);
            if (fields.size() >= 5 && fields[4] == layer)
                found.push_back({std::atof(fields[1].c_str()), std::atof(fields[2].c_str()),
                                 std::atof(fields[3].c_str())});
        }
        return found;
    }
    // The vertices of each POLYLINE of a layer in a DXF shape file, read by group codes.
    static std::vector<std::vector<Xyz>> PolylinesOfLayer(const std::string& path,
                                                          const std::string& layer) {
        std::vector<std::pair<int, std::string>> pairs;
        std::istringstream in(journeys::ReadFile(path));
        for (std::string code, value; std::getline(in, code) && std::getline(in, value);) {
            value.erase(std::remove(value.begin(), value.end(), '\r'), value.end());
            value.erase(0, value.find_first_not_of(' '));
            pairs.emplace_back(std::atoi(code.c_str()), value);
        }
        std::vector<std::vector<Xyz>> lines;
        bool inLayer = false;
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].first != 0 ||
                (pairs[i].second != "POLYLINE" && pairs[i].second != "VERTEX"))
                continue;
            std::string entityLayer;
            Xyz v{};
            for (size_t j = i + 1; j < pairs.size() && pairs[j].first != 0; ++j) {
                if (pairs[j].first == 8)
                    entityLayer = pairs[j].second;
                else if (pairs[j].first == 10 || pairs[j].first == 20 || pairs[j].first == 30)
                    v[size_t(pairs[j].first / 10 - 1)] = std::atof(pairs[j].second.c_str());
            }
            if (pairs[i].second == "POLYLINE") {
                inLayer = entityLayer == layer;
                if (inLayer)
                    lines.emplace_back();
            } else if (inLayer) {
                lines.back().push_back(v);
            }
        }
        return lines;
    }
    // The vertices of the first TIN of a TIN file as a model saves it: a 32-byte tag
    // "TIN_3.00" and a count, then per TIN 256-byte layer and name fields, the vertex
    // count and the vertices (three little-endian doubles each). Empty when the file is
    // not of that kind or is cut short.
    static std::vector<Xyz> TinVertices(const std::string& path) {
        const std::string bytes = journeys::ReadFile(path);
        constexpr size_t kHeader = 36, kFields = 512;
        std::vector<Xyz> found;
        if (bytes.size() < kHeader + kFields + 4 ||
            bytes.compare(0, 9, std::string("TIN_3.00\0", 9)) != 0)
            return found;
        std::int32_t n = 0;
        std::memcpy(&n, bytes.data() + kHeader + kFields, 4);
        const size_t first = kHeader + kFields + 4;
        if (n < 0 || (bytes.size() - first) / 24 < size_t(n))
            return found;
        for (std::int32_t i = 0; i < n; ++i) {
            Xyz v{};
            std::memcpy(v.data(), bytes.data() + first + size_t(i) * 24, 24);
            found.push_back(v);
        }
        return found;
    }
    // The middle of the control point's cross (pure red, drawn over the picture) in the left
    // view nearest to (x, y), in screen coordinates; (0, 0) when there is none.
    // `view` is the left view's region as WaitForStill gives it; a cross within 20 px of the
    // mark at (markX, markY) is the mark's.
    std::pair<int, int> TargetNear(const journeys::Image& view, int x, int y, int markX,
                                   int markY) const {
        std::pair<int, int> best{0, 0};
        double bestDistance = 1e9;
        for (const auto& [cx, cy] : journeys::RedCrosses(view, 230, 40)) {
            const int mx = 215 + cx, my = kTop + cy;
            if (std::hypot(mx - markX, my - markY) < 20)
                continue;
            if (const double d = std::hypot(mx - x, my - y); d < bestDistance) {
                bestDistance = d;
                best = {mx, my};
            }
        }
        return best;
    }
    // The status bar's read-out of the marks' ground point, "XYZ=( x, y, z )[m]".
    std::optional<Xyz> ReadOut() {
        const auto main = screen().FindWindow(kSceneWeaverTitle);
        if (!main)
            return std::nullopt;
        for (const journeys::AccessibleControl& c : DialogControls(*main, 10s)) {
            const size_t at = c.text.find("XYZ=(");
            Xyz xyz{};
            if (at != std::string::npos && std::sscanf(c.text.c_str() + at, "XYZ=( %lf, %lf, %lf",
                                                       &xyz[0], &xyz[1], &xyz[2]) == 3)
                return xyz;
        }
        return std::nullopt;
    }
    // The targets the left view draws (red crosses), lowest in the view first (the paving's),
    // those near the view's sides, where the correlation's windows are cut short, left out; the
    // mark waits at the bottom of the view, over no picture, while they are looked for.
    std::vector<std::pair<int, int>> PavingTargets() {
        const int parkX = cx(), parkY = kTop + kHeight - 10;
        screen().MoveTo(parkX + 5, parkY);
        screen().MoveTo(parkX, parkY);
        const journeys::Image view = screen().WaitForStill(215, kTop, half_, kHeight, 10s);
        std::vector<std::pair<int, int>> found;
        for (const auto& [x, y] : journeys::RedCrosses(view, 230, 40)) {
            const int mx = 215 + x, my = kTop + y;
            if (std::hypot(mx - parkX, my - parkY) >= 20 && x > 60 && x < half_ - 60)
                found.emplace_back(mx, my);
        }
        std::sort(found.begin(), found.end(),
                  [](const auto& a, const auto& b) { return a.second > b.second; });
        return found;
    }
    // The mark brought onto a target with the correlation on, the mouse moved there in small
    // steps as a hand moves it (the correlation follows from where it last matched), and the
    // read-out it shows there once the left view is still.
    std::optional<Xyz> MarkOn(std::pair<int, int> target) {
        const auto [x0, y0] = pointer_;
        const int steps = std::max(1, int(std::hypot(target.first - x0, target.second - y0) / 4));
        for (int i = 1; i <= steps; ++i)
            screen().MoveTo(x0 + (target.first - x0) * i / steps,
                            y0 + (target.second - y0) * i / steps);
        pointer_ = target;
        screen().WaitForStill(215, kTop, half_, kHeight, 10s);
        return ReadOut();
    }
    // The texts of the main window's controls of one role ("frame": its windows), as a
    // screen reader reads them.
    std::vector<std::string> Shown(const std::string& role) {
        std::vector<std::string> texts;
        if (const auto main = screen().FindWindow(kSceneWeaverTitle))
            for (const journeys::AccessibleControl& c : DialogControls(*main, 10s))
                if (c.role == role)
                    texts.push_back(c.text);
        return texts;
    }
    // The buttons of the main window's tool bar titled `bar`, left to right.
    std::vector<std::string> BarButtons(const std::string& bar) {
        std::vector<std::string> texts;
        bool in = false;
        if (const auto main = screen().FindWindow(kSceneWeaverTitle))
            for (const journeys::AccessibleControl& c : DialogControls(*main, 10s)) {
                if (c.role == "tool bar")
                    in = c.text == bar;
                else if (in && (c.role == "push button" || c.role == "check box"))
                    texts.push_back(c.text);
            }
        return texts;
    }
    // The status bar's view angles of the 3D view, "ANGLE omega, phi, kappa".
    std::optional<Xyz> AnglesShown() {
        const auto main = screen().FindWindow(kSceneWeaverTitle);
        if (!main)
            return std::nullopt;
        for (const journeys::AccessibleControl& c : DialogControls(*main, 10s)) {
            const size_t at = c.text.find("ANGLE ");
            Xyz a{};
            if (at != std::string::npos &&
                std::sscanf(c.text.c_str() + at, "ANGLE %lf, %lf, %lf", &a[0], &a[1], &a[2]) == 3)
                return a;
        }
        return std::nullopt;
    }
    // An image's omega, phi and kappa in degrees from the camera locations of an orientation
    // result: its row holds the title, the projection centre and the three angles.
    static std::optional<Xyz> CameraAngles(const std::string& result, const std::string& image) {
        const size_t table = result.find("[ Camera Locations ]");
        if (table == std::string::npos)
            return std::nullopt;
        for (size_t row = result.find("\t" + image, table); row != std::string::npos;
             row = result.find("\t" + image, row + 1)) {
            std::istringstream line(result.substr(row, result.find('\n', row) - row));
            std::string title;
            double centre[3];
            Xyz a{};
            if (line >> title >> centre[0] >> centre[1] >> centre[2] >> a[0] >> a[1] >> a[2] &&
                title == image)
                return a;
        }
        return std::nullopt;
    }
    static double Distance(const Xyz& a, const Xyz& b) {
        return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
    }
    // How far from the truth a point measured on a target of the sample may lie: one pixel
    // of parallax in depth plus one pixel sideways, from the left camera (img_1) over the
    // pair's base with the sample camera's 280-pixel principal distance (28 mm, 0.1 mm
    // pixels).
    static double OnePixelOfParallax(const Xyz& truth) {
        const auto c1 = journeys::DemonstrationCamera(1), c2 = journeys::DemonstrationCamera(2);
        const double d = std::hypot(truth[0] - c1[0], truth[1] - c1[1], truth[2] - c1[2]);
        const double base = std::hypot(c1[0] - c2[0], c1[1] - c2[1], c1[2] - c2[2]);
        constexpr double kPrincipalPixels = 280.0;
        return d * (d / base + 1.0) / kPrincipalPixels;
    }
    // The control point of the sample nearest to `p`.
    static Xyz NearestControl(const std::vector<Xyz>& control, const Xyz& p) {
        Xyz best = control.front();
        for (const Xyz& c : control)
            if (Distance(c, p) < Distance(best, p))
                best = c;
        return best;
    }
    static constexpr int kTop = 140, kHeight = 300, kPolygonW = 60, kPolygonH = 45;
    int half_ = 0;
    std::string model_;
    std::pair<int, int> pointer_{0, 0};  // where MarkOn left the mouse
};

TEST_F(StereoMeasureJourney, APointAndAPolylineMeasuredInThePairShowInThe3DView) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    const std::string points = model_ + "Monument.point";
    const std::string shape = model_ + "Monument.shape";
    const int pointsBefore = CountLines(points, "");
    const int polylinesBefore = CountLines(shape, "POLYLINE");

    OpenPairInStereoMode(*main);
    if (HasFatalFailure())
        return;
    const int top = kTop, height = kHeight, half = half_, cx = this->cx(), cy = this->cy();

    // "P" starts the point plot; the middle button sets the mark on the surface by the
    // correlation of the pair; a click on a control point's target (the red cross the left
    // view draws there) shows its ground point in the point window, whose Measure adds the
    // point to the model.
    // The floating mark is a red cross too: it waits at the bottom of the left view, over
    // no picture, while the targets are looked for.
    const int parkX = cx, parkY = top + height - 10;
    screen().MoveTo(parkX + 5, parkY);
    screen().MoveTo(parkX, parkY);
    const std::pair<int, int> target =
        TargetNear(screen().WaitForStill(215, top, half, height, 10s), cx, cy, parkX, parkY);
    ASSERT_GT(target.first, 0) << "the left view shows no control point";
    screen().MoveTo(cx, cy);
    screen().Key("p");
    auto plot = screen().WaitForWindow("Point Measurement", 10s);
    ASSERT_TRUE(plot) << "the point window did not appear";
    const journeys::Image empty = screen().Capture(plot->x, plot->y, plot->width, plot->height);
    screen().Click(target.first, target.second, 2);
    screen().MoveTo(target.first - 10, target.second);
    screen().Click(target.first, target.second);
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
    // The measured point lies on the left camera's ray through the control point whose
    // target was clicked, where the sample put both (the mark's height along that ray is
    // the parallax's, which the correlation sets).
    const std::vector<Xyz> measured = PointsOfLayer(points, "0");
    ASSERT_EQ(measured.size(), 1u) << journeys::ReadFile(points);
    const std::vector<Xyz> control = PointsOfLayer(points, "GCP");
    ASSERT_EQ(control.size(), 11u);
    const auto camera = journeys::DemonstrationCamera(1);  // img_1, the pair's left
    const auto direction = [&](const Xyz& p) {
        const double d[3] = {p[0] - camera[0], p[1] - camera[1], p[2] - camera[2]};
        const double n = std::hypot(d[0], d[1], d[2]);
        return Xyz{d[0] / n, d[1] / n, d[2] / n};
    };
    const Xyz ray = direction(measured[0]);
    double smallest = 180.0;
    for (const Xyz& c : control) {
        const Xyz to = direction(c);
        const double cosine = ray[0] * to[0] + ray[1] * to[1] + ray[2] * to[2];
        smallest = std::min(smallest, std::acos(std::min(1.0, cosine)) * 180.0 / 3.14159265358979);
    }
    EXPECT_LT(smallest, 0.6) << "the point measured at " << measured[0][0] << ", " << measured[0][1]
                             << ", " << measured[0][2] << " is " << smallest
                             << " degrees off the left camera's ray to the nearest control point";
    const std::vector<std::vector<Xyz>> lines = PolylinesOfLayer(shape, "0");
    ASSERT_FALSE(lines.empty()) << "no polyline in layer 0";
    EXPECT_EQ(lines.back().size(), 3u);
}

}  // namespace

namespace {

// A closed polygon measured in the pair and picked with Select becomes a TIN through
// Measure > Create Surface, and a box down to the ground elevation clicked under the mark
// through Create Box, in a new layer made in its dialog; the saved model lists both TINs.
TEST_F(StereoMeasureJourney, ASurfaceAndABoxFromAMeasuredPolygonReachTheModel) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    const std::string tins = model_ + "Monument.tinlist";
    const int tinsBefore = CountLines(tins, "");
    OpenPairInStereoMode(*main);
    if (HasFatalFailure())
        return;
    const int cx = this->cx(), cy = this->cy();

    MeasurePolygon(*main);
    if (HasFatalFailure())
        return;
    SelectPolygon(*main, "polygon selected");

    // Measure > Create Surface: the menu opens with Plot highlighted, and "p", the mnemonic
    // they share, moves on to Create Surface; Return takes it. "Surface Setting" is
    // confirmed as it opens: the area's layer, no mesh division.
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s));
    screen().Key("p");
    screen().Key("Return");
    auto setting = screen().WaitForWindow("Surface Setting", 10s);
    ASSERT_TRUE(setting) << "Create Surface did not ask for its settings";
    Shot("surface setting");
    screen().Focus(*setting);
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Surface Setting", 10s)) << "OK left the dialog open";
    screen().WaitForStill(215, kTop, half_, kHeight, 10s);
    Shot("surface created");

    // Create Box: the area again, the request for the ground elevation, a click under the
    // mark, then "New Layer(&N)" in the settings and its layer confirmed as proposed.
    SelectPolygon(*main, "polygon selected again");
    // The request comes up in a message box of its own, below the menu bar's pop-ups.
    const std::vector<journeys::WindowInfo> shown = screen().Windows();
    const auto messageBox = [&] {
        std::optional<journeys::WindowInfo> box;
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.y > 100 &&
                std::none_of(shown.begin(), shown.end(),
                             [&](const journeys::WindowInfo& s) { return s.id == w.id; }))
                box = w;
        return box;
    };
    // Create Box shares its letter with Delete Last Vertex above it: it is reached from the
    // menu's end instead, the item above Correlation Mode.
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s));
    screen().Key("Up");
    screen().Key("Up");
    screen().Key("Return");
    ASSERT_TRUE(journeys::WaitUntil([&] { return messageBox().has_value(); }, 10s))
        << "Create Box did not ask for the ground elevation";
    Shot("ground elevation asked");
    if (auto box = messageBox())
        screen().Focus(*box);
    screen().Key("Return");
    EXPECT_TRUE(journeys::WaitUntil([&] { return !messageBox(); }, 10s))
        << "the request stayed open";
    screen().Focus(*main);
    screen().MoveTo(cx - 5, cy + kPolygonH + 30);
    screen().Click(cx, cy + kPolygonH + 30);
    setting = screen().WaitForDialog("Surface Setting", 10s);
    ASSERT_TRUE(setting) << "the ground click did not ask for the box's settings";
    ClickAt(*setting, 275, 235, 229, 18);  // New Layer(&N)
    auto layer = screen().WaitForDialog("Layer Information", 10s);
    ASSERT_TRUE(layer) << "New Layer did not open the layer dialog";
    Shot("new layer");
    screen().Focus(*layer);
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Layer Information", 10s));
    screen().WaitForStill(setting->x, setting->y, setting->width, setting->height, 5s);
    Shot("box setting");
    screen().Focus(*setting);
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Surface Setting", 10s)) << "OK left the dialog open";
    screen().WaitForStill(215, kTop, half_, kHeight, 10s);
    Shot("box created");

    // Ctrl+S saves the model from the stereo window: its TIN list holds the two new TINs,
    // one in layer "0" and the box in the new layer.
    screen().Focus(*main);
    screen().MoveTo(cx, cy);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil([&] { return CountLines(tins, "") == tinsBefore + 2; }, 20s))
        << "the saved TIN list:\n"
        << journeys::ReadFile(tins) << Listing();
    const std::string list = journeys::ReadFile(tins);
    EXPECT_NE(list.find("\n0."), std::string::npos) << list;
    EXPECT_NE(list.find("\nSURFACE-1."), std::string::npos) << list;
    // Both have their textures from the left image in the model's texture folder.
    const auto textured = [&](const std::string& prefix) {
        std::error_code ignored;
        for (const auto& e : std::filesystem::directory_iterator(model_ + "texture", ignored))
            if (e.path().filename().string().rfind(prefix, 0) == 0 &&
                e.path().extension() == ".jpg")
                return true;
        return false;
    };
    EXPECT_TRUE(journeys::WaitUntil([&] { return textured("0."); }, 10s)) << Listing("texture/");
    EXPECT_TRUE(journeys::WaitUntil([&] { return textured("SURFACE-1."); }, 10s))
        << Listing("texture/");
}

// Surface > Auto Surface Measurement over a measured polygon matches the pair inside it into
// a TIN; Measure > Horizontal Polyline with a typed elevation draws an open polyline whose
// vertices all lie at that elevation. The saved model holds both.
TEST_F(StereoMeasureJourney, AHorizontalPolylineAndAMatchedSurfaceReachTheModel) {
    const auto main = OpenDemonstrationModel(kProgram, &model_);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    const std::string tins = model_ + "Monument.tinlist";
    const std::string shape = model_ + "Monument.shape";
    const int tinsBefore = CountLines(tins, "");
    const int polylinesBefore = CountLines(shape, "POLYLINE");
    OpenPairInStereoMode(*main);
    if (HasFatalFailure())
        return;
    const int cx = this->cx(), cy = this->cy();

    // A polygon, selected, measured by Surface > Auto Surface Measurement with the settings
    // as "Auto Surface Measurement" opens them.
    MeasurePolygon(*main);
    if (HasFatalFailure())
        return;
    SelectPolygon(*main, "polygon selected");
    auto settings = screen().DialogFromMenu("u", "s", "Auto Surface Measurement", 30s);
    ASSERT_TRUE(settings) << "Auto Surface Measurement did not ask for its settings";
    const journeys::Image dialog =
        Shot("measurement settings")
            .Crop(settings->x, settings->y, settings->width, settings->height);
    ClickAt(*settings, 275, 235, 175, 215);  // OK
    EXPECT_TRUE(screen().WaitForNoWindow("Auto Surface Measurement", 60s))
        << "OK left the dialog open";
    // The program measures before it paints again: the views come back where the dialog
    // was once the new TIN is stored.
    EXPECT_TRUE(WaitForChange(dialog, settings->x, settings->y, settings->width, settings->height,
                              dialog.width() * dialog.height() / 4, 120s))
        << "the views did not come back after the measurement";
    screen().WaitForStill(215, kTop, half_, kHeight, 30s);
    Shot("surface measured");

    // "Horizontal Polyline": "Input elevation value." enables the Z box, 1.25 typed into it.
    screen().Focus(*main);
    screen().MoveTo(cx, cy);
    auto elevation = screen().DialogFromMenu("m", "h", "Horizontal Polyline", 30s);
    ASSERT_TRUE(elevation) << "Horizontal Polyline did not ask for the elevation";
    ClickAt(*elevation, 210, 100, 40, 43);  // Input elevation value.
    const journeys::Image typed =
        screen().Capture(elevation->x, elevation->y, elevation->width, elevation->height);
    screen().Key("BackSpace");
    screen().Type("1.25");
    EXPECT_TRUE(WaitForChange(typed, elevation->x, elevation->y, elevation->width,
                              elevation->height, 10, 5s))
        << "the Z box did not take the elevation";
    Shot("horizontal polyline elevation");
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Horizontal Polyline", 10s)) << "OK left the dialog";
    screen().Focus(*main);
    const journeys::Image before = screen().Capture(215, kTop, half_, kHeight);
    for (const auto& [dx, dy] : {std::pair{-80, 100}, {80, 100}}) {
        screen().MoveTo(cx + dx - 5, cy + dy);
        screen().Click(cx + dx, cy + dy);
    }
    EXPECT_TRUE(WaitForChange(before, 215, kTop, half_, kHeight, 50, 10s))
        << "the left view did not draw the horizontal polyline";
    screen().WaitForStill(215, kTop, half_, kHeight, 10s);
    Shot("horizontal polyline drawn");
    // The same command again finishes the polyline open.
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s));
    screen().Key("h");
    screen().WaitForStill(215, kTop, half_, kHeight, 10s);

    // The saved model: one more polyline at 1.25 m (and the polygon), one more TIN.
    screen().Focus(*main);
    screen().MoveTo(cx, cy);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil([&] { return CountLines(tins, "") == tinsBefore + 1; }, 30s))
        << Listing();
    EXPECT_EQ(CountLines(shape, "POLYLINE"), polylinesBefore + 2);
    // Every vertex of the horizontal polyline: its Z group code and 1.25.
    std::string text = journeys::ReadFile(shape);
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    size_t at = 0;
    int level = 0;
    while ((at = text.find("\n 30\n1.250000\n", at)) != std::string::npos) {
        ++level;
        ++at;
    }
    EXPECT_GE(level, 2) << "the vertices at 1.25 m in the saved shape file:\n"
                        << text.substr(text.size() > 900 ? text.size() - 900 : 0);
}

}  // namespace

namespace {

// Points, polyline vertices and a TIN vertex measured on the sample's targets on the paving
// with the correlation on, the mouse moved from one target to the next: each lands in the
// saved model at the coordinates the status bar's read-out showed under the mark, and within
// one pixel of parallax of the target's known control point. A vertex taken back with
// Backspace while the polyline is drawn is not stored.
TEST_F(StereoMeasureJourney, WhatIsMeasuredOnTheTargetsLandsWhereTheReadOutShowedIt) {
    const std::vector<std::string> environment = AccessibilityEnvironment();
    ASSERT_FALSE(environment.empty());
    const auto main = OpenDemonstrationModel(kProgram, &model_, environment);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    const std::string points = model_ + "Monument.point";
    const std::string shape = model_ + "Monument.shape";
    const std::vector<Xyz> control = PointsOfLayer(points, "GCP");
    ASSERT_EQ(control.size(), 11u);
    OpenPairInStereoMode(*main);
    if (HasFatalFailure())
        return;
    const std::vector<std::pair<int, int>> targets = PavingTargets();
    ASSERT_GE(targets.size(), 3u) << "the left view shows too few control points";

    // The point: "P", the middle button turns the correlation on, the lowest target clicked;
    // the point window's Measure adds it.
    screen().Focus(*main);
    screen().MoveTo(targets[0].first, targets[0].second);
    screen().Key("p");
    auto plot = screen().WaitForWindow("Point Measurement", 5s);
    if (!plot && screen().OpenMenuByKey("m", 10s)) {
        screen().Key("p");
        screen().Key("Return");
        plot = screen().WaitForWindow("Point Measurement", 10s);
    }
    ASSERT_TRUE(plot) << "the point window did not appear";
    const journeys::Image empty = screen().Capture(plot->x, plot->y, plot->width, plot->height);
    screen().Click(targets[0].first, targets[0].second, 2);
    pointer_ = {targets[0].first - 10, targets[0].second};
    const std::optional<Xyz> pointShown = MarkOn(targets[0]);
    ASSERT_TRUE(pointShown) << "no XYZ read-out";
    screen().Click(targets[0].first, targets[0].second);
    EXPECT_TRUE(WaitForChange(empty, plot->x, plot->y, plot->width, plot->height, 30, 10s))
        << "the point window did not show the measured point";
    Shot("point measured");
    ClickAt(*plot, 160, 104, 32, 89);  // Measure
    Shot("point added");
    // Close, clicked again while a loaded machine lets the click pass.
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            ClickAt(*plot, 160, 104, 128, 89);
            return screen().WaitForNoWindow("Point Measurement", 3s);
        },
        15s))
        << "Close left the window";

    // Measure > Insert Vertex, the mark still on the point's target clicked again: the
    // courtyard's TIN takes a vertex there.
    const std::string courtyard = model_ + "Courtyard.t1$";
    const size_t tinBefore = TinVertices(courtyard).size();
    ASSERT_GT(tinBefore, 0u) << "the sample's TIN file is not readable here";
    screen().Focus(*main);
    ASSERT_TRUE(screen().OpenMenuByKey("m", 10s));
    screen().Key("i");
    // Back from the point window a little beside the target, where the mark last matched.
    pointer_ = {targets[0].first - 10, targets[0].second};
    screen().MoveTo(pointer_.first, pointer_.second);
    const std::optional<Xyz> tinShown = MarkOn(targets[0]);
    ASSERT_TRUE(tinShown) << "no XYZ read-out for the TIN vertex";
    const journeys::Image beforeVertex = screen().Capture(215, kTop, half_, kHeight);
    screen().Click(targets[0].first, targets[0].second);
    EXPECT_TRUE(WaitForChange(beforeVertex, 215, kTop, half_, kHeight, 5, 10s))
        << "the left view did not draw the new TIN vertex";
    Shot("TIN vertex inserted");

    // A polyline: "L", a vertex on each of the next two targets, each read out before its
    // click; Open finishes it. With `slip`, a third vertex is clicked between the two
    // targets and taken back with Backspace (Delete Last Vertex) before Open; its read-out
    // goes to `slip`.
    const auto measurePolyline = [&](const char* label,
                                     std::optional<Xyz>* slip = nullptr) -> std::vector<Xyz> {
        std::vector<Xyz> shownAt;
        screen().Focus(*main);
        screen().MoveTo(cx(), cy());
        screen().Key("l");
        auto polyline = screen().WaitForWindow("Polyline Measurement", 5s);
        if (!polyline && screen().OpenMenuByKey("m", 10s)) {
            screen().Key("l");
            polyline = screen().WaitForWindow("Polyline Measurement", 10s);
        }
        EXPECT_TRUE(polyline) << "the polyline window did not appear";
        if (!polyline)
            return shownAt;
        pointer_ = {cx(), cy()};
        for (size_t t = 1; t < 3; ++t) {
            const std::optional<Xyz> shown = MarkOn(targets[t]);
            EXPECT_TRUE(shown) << "no XYZ read-out at target " << t;
            shownAt.push_back(shown.value_or(Xyz{}));
            screen().Click(targets[t].first, targets[t].second);
        }
        if (slip) {
            const std::pair<int, int> between{(targets[1].first + targets[2].first) / 2,
                                              (targets[1].second + targets[2].second) / 2};
            *slip = MarkOn(between);
            EXPECT_TRUE(*slip) << "no XYZ read-out between the targets";
            const journeys::Image two =
                screen().Capture(polyline->x, polyline->y, polyline->width, polyline->height);
            screen().Click(between.first, between.second);
            EXPECT_TRUE(WaitForChange(two, polyline->x, polyline->y, polyline->width,
                                      polyline->height, 10, 10s))
                << "the polyline window did not show the third vertex";
            Shot("third vertex");
            const journeys::Image three =
                screen().Capture(polyline->x, polyline->y, polyline->width, polyline->height);
            screen().Key("BackSpace");
            EXPECT_TRUE(WaitForChange(three, polyline->x, polyline->y, polyline->width,
                                      polyline->height, 10, 10s))
                << "the polyline window did not show the vertex taken back";
        }
        Shot(label);
        ClickAt(*polyline, 150, 118, 41, 67);  // Open
        EXPECT_TRUE(journeys::WaitUntil(
            [&] {
                ClickAt(*polyline, 150, 118, 75, 105);  // Exit
                return screen().WaitForNoWindow("Polyline Measurement", 3s);
            },
            15s))
            << "Exit left the window";
        return shownAt;
    };
    std::optional<Xyz> slipShown;
    const std::vector<Xyz> verticesShown = measurePolyline("polyline on the targets", &slipShown);
    ASSERT_EQ(verticesShown.size(), 2u);

    // Measure > Snap: "Point", then the same two targets again.
    screen().Focus(*main);
    auto snap = screen().DialogFromMenu("m", "n", "Snap Setting", 30s);
    ASSERT_TRUE(snap) << "Snap Setting did not open";
    ClickAt(*snap, 190, 150, 30, 25);  // Point
    Shot("snap to points");
    screen().Focus(*snap);
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Snap Setting", 10s)) << "Close left the dialog open";
    measurePolyline("snapped polyline");

    // Saved from the stereo window (Ctrl+S).
    screen().Focus(*main);
    screen().MoveTo(cx(), cy());
    screen().Key("s", {"Control_L"});
    std::vector<std::vector<Xyz>> lines;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            lines = PolylinesOfLayer(shape, "0");
            return lines.size() == 2 && !PointsOfLayer(points, "0").empty();
        },
        20s))
        << journeys::ReadFile(shape);
    const std::vector<Xyz> measured = PointsOfLayer(points, "0");
    ASSERT_EQ(measured.size(), 1u) << journeys::ReadFile(points);
    ASSERT_EQ(lines.size(), 2u);
    // The read-out has four decimals; the correlation puts the mark on the target's surface.
    const auto asShown = [&](const Xyz& stored, const Xyz& shown, const std::string& what) {
        for (size_t k = 0; k < 3; ++k)
            EXPECT_NEAR(stored[k], shown[k], 6e-5) << what << " coordinate " << k;
        const Xyz truth = NearestControl(control, stored);
        EXPECT_LT(Distance(stored, truth), OnePixelOfParallax(truth))
            << what << " at " << stored[0] << ", " << stored[1] << ", " << stored[2] << " is "
            << Distance(stored, truth) << " m from the control point at " << truth[0] << ", "
            << truth[1] << ", " << truth[2];
    };
    asShown(measured[0], *pointShown, "the point");
    ASSERT_EQ(lines[0].size(), 2u);
    for (size_t v = 0; v < 2; ++v)
        asShown(lines[0][v], verticesShown[v], "vertex " + std::to_string(v));
    // The vertex taken back is nowhere in the stored polyline.
    if (slipShown) {
        for (const Xyz& v : lines[0])
            EXPECT_GT(Distance(v, *slipShown), 0.01)
                << "the vertex taken back is stored at " << v[0] << ", " << v[1] << ", " << v[2];
    }
    // The TIN holds one vertex more, where the read-out showed the mark.
    std::vector<Xyz> tin;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            tin = TinVertices(courtyard);
            return tin.size() == tinBefore + 1;
        },
        20s))
        << "the saved TIN has " << tin.size() << " vertices, " << tinBefore << " before";
    if (!tin.empty()) {
        const Xyz added =
            *std::min_element(tin.begin(), tin.end(), [&](const Xyz& a, const Xyz& b) {
                return Distance(a, *tinShown) < Distance(b, *tinShown);
            });
        asShown(added, *tinShown, "the TIN vertex");
    }
    // Snapped: each vertex is the control point itself whose target was clicked (the one
    // the free vertex lies next to).
    ASSERT_EQ(lines[1].size(), 2u);
    for (size_t v = 0; v < 2; ++v) {
        const Xyz& p = lines[1][v];
        const Xyz target = NearestControl(control, lines[0][v]);
        EXPECT_LT(Distance(p, target), 2e-6)
            << "snapped vertex " << v << " at " << p[0] << ", " << p[1] << ", " << p[2]
            << " is not the control point at " << target[0] << ", " << target[1] << ", "
            << target[2];
    }
}

}  // namespace

namespace {

// The stereo window's bar: its screen and pair buttons, each carrying the bar's purple corner
// mark, found left to right at the top of the screen; the click points are their middles.
std::vector<std::pair<int, int>> StereoBarButtons(const journeys::Image& top) {
    constexpr journeys::Rgb kMark{0x8E, 0x44, 0xAD};
    std::vector<std::pair<int, int>> found;
    for (int x = 0; x < top.width(); ++x)
        for (int y = 0; y < top.height(); ++y) {
            const journeys::Rgb c = top.at(x, y);
            if (std::abs(c.r - kMark.r) > 12 || std::abs(c.g - kMark.g) > 12 ||
                std::abs(c.b - kMark.b) > 12)
                continue;
            // The mark is the two-by-two square at the cell's lower right.
            if (found.empty() || x - found.back().first > 8)
                found.emplace_back(x - 5, y - 5);
            break;
        }
    return found;
}

// The stereo window's bar offers Select Pair, the orientation screen, the model screen and
// the main screen: the pair chosen by its thumbnail opens, the orientation screen closes the
// stereo window for the photographs, and both model screens bring the model's 3D view.
TEST_F(StereoMeasureJourney, TheStereoBarsButtonsGoToThePairAndTheScreensTheyName) {
    const std::vector<std::string> environment = AccessibilityEnvironment();
    ASSERT_FALSE(environment.empty());
    const auto main = OpenDemonstrationModel(kProgram, &model_, environment);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    OpenPairInStereoMode(*main);
    if (HasFatalFailure())
        return;
    screen().MoveTo(cx(), cy());
    std::vector<std::pair<int, int>> buttons;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            buttons = StereoBarButtons(screen().Capture(0, 0, main->width, 130));
            return buttons.size() == 4;
        },
        10s))
        << "the stereo bar shows " << buttons.size() << " of its four buttons";
    const auto [mainScreen, orientationScreen, modelScreen, selectPair] =
        std::array{buttons[0], buttons[1], buttons[2], buttons[3]};
    Shot("stereo bar");
    // The bar's buttons as a screen reader names them: their tool-tips.
    const std::vector<std::string> named = BarButtons("Stereo");
    EXPECT_EQ(named, (std::vector<std::string>{"Main Screen", "Orientation Screen", "Model Screen",
                                               "Select stereo pair on the stereo-image list"}));

    // Select Pair: the second pair's thumbnail and OK.
    screen().Click(selectPair.first, selectPair.second);
    auto pairs = screen().WaitForDialog("Stereo Pair Selection", 10s);
    ASSERT_TRUE(pairs) << "Select Pair did not show the pairs";
    screen().WaitForStill(pairs->x, pairs->y, pairs->width, pairs->height, 5s);
    Shot("pairs");
    ClickAt(*pairs, 335, 179, 179, 27);  // the second pair's thumbnail
    screen().WaitForStill(pairs->x, pairs->y, pairs->width, pairs->height, 5s);
    Shot("second pair chosen");
    screen().Focus(*pairs);
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Stereo Pair Selection", 10s)) << "OK left the pairs";
    EXPECT_TRUE(screen().WaitForWindow("Stereo ( img_2 - img_3 )", 60s))
        << "the chosen pair did not open";
    screen().WaitForStill(215, kTop, half_, kHeight, 10s);
    Shot("second pair");

    // Model Screen: the model's 3D view comes up turned to the pair's left photograph
    // (img_2): the status bar's angles are its omega, phi and kappa as the orientation
    // calculated them.
    const std::string result = journeys::ReadFile(model_ + "BundleResult.txt");
    const std::optional<Xyz> leftAngles = CameraAngles(result, "img_2");
    ASSERT_TRUE(leftAngles) << "no angles of img_2 in BundleResult.txt";
    screen().Click(modelScreen.first, modelScreen.second);
    EXPECT_TRUE(screen().WaitForWindow("[Model ( Monument )]", 20s))
        << "Model Screen did not bring the model's view";
    std::optional<Xyz> angles;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            angles = AnglesShown();
            return angles && Distance(*angles, *leftAngles) < 0.01;
        },
        20s))
        << "the view's angles " << (angles ? (*angles)[0] : -999.0) << ", "
        << (angles ? (*angles)[1] : -999.0) << ", " << (angles ? (*angles)[2] : -999.0)
        << " are not img_2's " << (*leftAngles)[0] << ", " << (*leftAngles)[1] << ", "
        << (*leftAngles)[2];
    Shot("model screen");

    // Back in the stereo window through Orientation > Stereo Screen, Main Screen brings the
    // model's 3D view as it was left.
    const auto backToStereo = [&](const char* label) {
        screen().Focus(*main);
        screen().MoveTo(main->width / 2, main->height / 2);
        ASSERT_TRUE(screen().OpenMenuByKey("o", 10s));
        screen().Key("e");
        ASSERT_TRUE(screen().WaitForWindow("[Stereo ( img_", 60s))
            << "Stereo Screen did not bring the stereo window back";
        screen().WaitForStill(215, kTop, half_, kHeight, 10s);
        Shot(label);
    };
    backToStereo("stereo again");
    if (HasFatalFailure())
        return;
    screen().Click(mainScreen.first, mainScreen.second);
    EXPECT_TRUE(screen().WaitForWindow("[Model ( Monument )]", 20s))
        << "Main Screen did not bring the model's view";
    Shot("main screen");

    // Orientation Screen closes the stereo window and opens the photographs.
    backToStereo("stereo once more");
    if (HasFatalFailure())
        return;
    screen().Click(orientationScreen.first, orientationScreen.second);
    // The title says which window is in front; the windows are read once it has settled.
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            const auto now = screen().FindWindow(kSceneWeaverTitle);
            return now && now->title.find("[Stereo (") == std::string::npos;
        },
        60s))
        << "the stereo window stayed in front";
    screen().WaitForStill(0, 0, main->width, main->height, 20s);
    const std::vector<std::string> frames = Shown("frame");
    for (const char* image : {"Image ( img_1 )", "Image ( img_2 )", "Image ( img_3 )"})
        EXPECT_NE(std::find(frames.begin(), frames.end(), image), frames.end())
            << image << " is not among the windows " << testing::PrintToString(frames);
    EXPECT_TRUE(std::none_of(frames.begin(), frames.end(),
                             [](const std::string& t) { return t.rfind("Stereo (", 0) == 0; }))
        << "a stereo window stayed open: " << testing::PrintToString(frames);
    Shot("orientation screen");
}

}  // namespace

namespace {

// The first TIN of a TIN file as a model saves it, with its triangles and each vertex's
// texture coordinates: after the 36-byte header the layer and name fields (256 bytes each),
// the vertices (three doubles), the triangles (three corners and three neighbours, 32-bit),
// the border (32-bit indices) and one (u, v) pair of floats per vertex. Empty when the file
// is not of that kind or is cut short.
struct TexturedTin {
    std::vector<std::array<double, 3>> vertices;
    std::vector<std::array<int, 3>> triangles;
    std::vector<std::array<float, 2>> uv;
};
TexturedTin ReadTexturedTin(const std::string& path) {
    const std::string bytes = journeys::ReadFile(path);
    TexturedTin tin;
    size_t at = 36 + 512;
    auto count = [&](size_t record, std::int32_t& n) {
        if (bytes.size() < at + 4)
            return false;
        std::memcpy(&n, bytes.data() + at, 4);
        at += 4;
        return n >= 0 && (bytes.size() - at) / record >= size_t(n);
    };
    std::int32_t n = 0, m = 0, b = 0, c = 0;
    if (bytes.compare(0, 9, std::string("TIN_3.00\0", 9)) != 0 || !count(24, n))
        return {};
    tin.vertices.resize(size_t(n));
    std::memcpy(tin.vertices.data(), bytes.data() + at, size_t(n) * 24);
    at += size_t(n) * 24;
    if (!count(24, m))
        return {};
    for (std::int32_t i = 0; i < m; ++i) {
        std::int32_t corner[3];
        std::memcpy(corner, bytes.data() + at + size_t(i) * 24, 12);
        if (std::any_of(corner, corner + 3, [&](std::int32_t k) { return k < 0 || k >= n; }))
            return {};
        tin.triangles.push_back({corner[0], corner[1], corner[2]});
    }
    at += size_t(m) * 24;
    if (!count(4, b))
        return {};
    at += size_t(b) * 4;
    if (!count(8, c) || c != n)
        return {};
    tin.uv.resize(size_t(c));
    std::memcpy(tin.uv.data(), bytes.data() + at, size_t(c) * 8);
    return tin;
}

// Where the ground point (x, y) lies in the texture, in texture coordinates, from the
// triangle under it; nullopt off the TIN.
std::optional<std::array<double, 2>> TextureAt(const TexturedTin& tin, double x, double y) {
    for (const auto& t : tin.triangles) {
        const auto &a = tin.vertices[size_t(t[0])], &b = tin.vertices[size_t(t[1])],
                   &c = tin.vertices[size_t(t[2])];
        const double d = (b[1] - c[1]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[1] - c[1]);
        if (std::fabs(d) < 1e-12)
            continue;
        const double wa = ((b[1] - c[1]) * (x - c[0]) + (c[0] - b[0]) * (y - c[1])) / d;
        const double wb = ((c[1] - a[1]) * (x - c[0]) + (a[0] - c[0]) * (y - c[1])) / d;
        const double wc = 1.0 - wa - wb;
        if (wa < -1e-9 || wb < -1e-9 || wc < -1e-9)
            continue;
        const auto &ua = tin.uv[size_t(t[0])], &ub = tin.uv[size_t(t[1])],
                   &uc = tin.uv[size_t(t[2])];
        return std::array<double, 2>{wa * ua[0] + wb * ub[0] + wc * uc[0],
                                     wa * ua[1] + wb * ub[1] + wc * uc[1]};
    }
    return std::nullopt;
}

// The darkest and brightest grey (mean of the channels) within `reach` of the pixel holding
// (x, y); {255, 0} when none is inside the image.
std::pair<int, int> GreyExtremes(const journeys::Image& image, double x, double y, int reach) {
    int darkest = 255, brightest = 0;
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    for (int j = cy - reach; j <= cy + reach; ++j)
        for (int i = cx - reach; i <= cx + reach; ++i) {
            if (i < 0 || j < 0 || i >= image.width() || j >= image.height())
                continue;
            const journeys::Rgb p = image.at(i, j);
            const int grey = (p.r + p.g + p.b) / 3;
            darkest = std::min(darkest, grey);
            brightest = std::max(brightest, grey);
        }
    return {darkest, brightest};
}

// Where an image coordinate file (title, size, count, then "name x y" lines) says each
// point was seen, in pixels from the photograph's top left.
std::vector<std::pair<std::string, std::array<double, 2>>> SeenPoints(const std::string& path) {
    std::istringstream in(journeys::ReadFile(path));
    std::string title;
    int width = 0, height = 0, n = 0;
    std::vector<std::pair<std::string, std::array<double, 2>>> seen;
    if (!(in >> title >> width >> height >> n))
        return seen;
    std::string name;
    std::array<double, 2> at{};
    for (int i = 0; i < n && in >> name >> at[0] >> at[1]; ++i)
        seen.emplace_back(name, at);
    return seen;
}

// Surface > Auto Surface Measurement over the paving's targets with Texture Mapping ticked and
// "Combine Multiple Images" taken by the keys: the saved TIN carries texture coordinates and
// its texture shows each ground target it reaches as the photograph nearest to that target
// saw it. (Where the pair's matching reaches, every photograph sees the ground alike, so
// which photograph gave a texel is left to the texturing's own tests.)
TEST_F(StereoMeasureJourney, CombiningTheImagesTexturesTheMeasuredSurfaceAsThePhotographsShowIt) {
    SW_JOURNEY_NEEDS_TOOL(std::system("command -v djpeg >/dev/null 2>&1") == 0, "djpeg");
    const std::vector<std::string> environment = AccessibilityEnvironment();
    ASSERT_FALSE(environment.empty());
    const auto main = OpenDemonstrationModel(kProgram, &model_, environment);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    const std::string tins = model_ + "Monument.tinlist";
    const std::vector<std::string> listedBefore = [&] {
        std::vector<std::string> lines;
        std::istringstream in(journeys::ReadFile(tins));
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }();
    OpenPairInStereoMode(*main);
    if (HasFatalFailure())
        return;

    // The measuring area: a rectangle around the targets the left view shows, inside it.
    const std::vector<std::pair<int, int>> targets = PavingTargets();
    ASSERT_GE(targets.size(), 3u) << "the left view shows too few control points";
    int x0 = 1 << 20, y0 = 1 << 20, x1 = 0, y1 = 0;
    for (const auto& [x, y] : targets) {
        x0 = std::min(x0, x - 30);
        x1 = std::max(x1, x + 30);
        y0 = std::min(y0, y - 30);
        y1 = std::max(y1, y + 30);
    }
    x0 = std::max(x0, 215 + 10);
    x1 = std::min(x1, 215 + half_ - 10);
    y0 = std::max(y0, kTop + 10);
    y1 = std::min(y1, kTop + kHeight - 10);
    MeasurePolygon(*main, x0, y0, x1, y1);
    if (HasFatalFailure())
        return;
    SelectPolygon(*main, "area selected", (x0 + x1) / 2, y0);

    // The settings: Texture Mapping, which enables the sources, and "Combine Multiple
    // Images", both by the keys, each seen taken as a screen reader reads the dialog.
    auto settings = screen().DialogFromMenu("u", "s", "Auto Surface Measurement", 30s);
    ASSERT_TRUE(settings) << "Auto Surface Measurement did not ask for its settings";
    screen().Focus(*settings);
    std::vector<journeys::AccessibleControlState> states;
    const auto focused = [&] {
        for (const auto& c : states)
            if (c.focused)
                return c.text;
        return std::string();
    };
    const auto checked = [&](const std::string& text) {
        return std::any_of(states.begin(), states.end(),
                           [&](const auto& c) { return c.text == text && c.checked; });
    };
    const auto read = [&] { states = DialogControlStates(*settings); };
    // Tab until the reader finds the focus on `text`: each key waits for the focus to move.
    const auto tabTo = [&](const std::string& text) {
        for (int key = 0; key < 16; ++key) {
            ASSERT_TRUE(journeys::WaitUntil(
                [&] {
                    read();
                    return !states.empty();
                },
                10s))
                << "the screen reader did not read the settings";
            const std::string was = focused();
            if (was == text)
                return;
            screen().Key("Tab");
            ASSERT_TRUE(journeys::WaitUntil(
                [&] {
                    read();
                    return focused() != was;
                },
                10s))
                << "Tab did not move the focus from \"" << was << "\"";
        }
        FAIL() << "Tab never reached \"" << text << "\"";
    };
    tabTo("Texture Mapping");
    if (HasFatalFailure())
        return;
    // Space ticks it (a second press would clear it again).
    if (!checked("Texture Mapping"))
        screen().Key("space");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            read();
            return checked("Texture Mapping");
        },
        10s))
        << "Space did not tick Texture Mapping";
    // The sources' row: the arrows walk it and take the button they reach.
    screen().Key("Tab");
    for (int key = 0; key < 4 && !checked("Combine Multiple Images"); ++key) {
        ASSERT_TRUE(journeys::WaitUntil(
            [&] {
                read();
                return !focused().empty();
            },
            10s));
        if (focused() == "Combine Multiple Images")
            screen().Key("space");
        else
            screen().Key("Down");
        journeys::WaitUntil(
            [&] {
                read();
                return checked("Combine Multiple Images");
            },
            3s);
    }
    ASSERT_TRUE(checked("Combine Multiple Images") && checked("Texture Mapping"))
        << "Combine Multiple Images was not taken (focus on \"" << focused() << "\")";
    const journeys::Image dialog =
        Shot("combined texture settings")
            .Crop(settings->x, settings->y, settings->width, settings->height);
    screen().Key("Return");  // OK, the default button
    EXPECT_TRUE(screen().WaitForNoWindow("Auto Surface Measurement", 60s))
        << "OK left the dialog open";
    EXPECT_TRUE(WaitForChange(dialog, settings->x, settings->y, settings->width, settings->height,
                              dialog.width() * dialog.height() / 4, 180s))
        << "the views did not come back after the measurement";
    screen().WaitForStill(215, kTop, half_, kHeight, 30s);
    Shot("textured surface measured");

    // Ctrl+S: the new TIN beside the model and its texture in the texture folder.
    screen().Focus(*main);
    screen().MoveTo(cx(), cy());
    screen().Key("s", {"Control_L"});
    std::string name;
    const auto listed = [&] {
        std::istringstream in(journeys::ReadFile(tins));
        for (std::string line; std::getline(in, line);) {
            line.erase(std::remove(line.begin(), line.end(), '\r'), line.end());
            const size_t suffix = line.find(".t1$,");
            if (suffix != std::string::npos &&
                std::find(listedBefore.begin(), listedBefore.end(), line) == listedBefore.end() &&
                std::find(listedBefore.begin(), listedBefore.end(), line + "\r") ==
                    listedBefore.end()) {
                name = line.substr(0, suffix);
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(journeys::WaitUntil(listed, 30s)) << journeys::ReadFile(tins) << Listing();
    const std::string jpeg = model_ + "texture/" + name + ".jpg";
    ASSERT_TRUE(journeys::WaitUntil([&] { return std::filesystem::exists(jpeg); }, 30s))
        << Listing("texture/");
    TexturedTin tin;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] {
            tin = ReadTexturedTin(model_ + name + ".t1$");
            return !tin.triangles.empty();
        },
        30s))
        << "the saved TIN " << name << " is not readable" << Listing();
    const std::string decoded = model_ + "texture-decoded.bmp";
    ASSERT_EQ(std::system(("djpeg -bmp -outfile '" + decoded + "' '" + jpeg + "'").c_str()), 0);
    const std::optional<journeys::Image> texture = journeys::ReadBmp(decoded);
    ASSERT_TRUE(texture) << "the texture is not a colour JPEG";

    // Each ground target on the TIN: its texels about where the TIN maps it against the
    // pixels about where the nearest photograph that saw it shows it. A target is a white
    // disc in a black ring a few pixels across; the ring is darker than the paving's joints
    // by 60 or more, so a texel from another place or from no photograph misses it by that,
    // while the disc dims by up to 51 where the texture sees the ground more obliquely.
    std::vector<journeys::Image> photos;
    std::vector<std::vector<std::pair<std::string, std::array<double, 2>>>> seen;
    for (int n = 1; n <= 3; ++n) {
        const std::string title = model_ + "img_" + std::to_string(n);
        const std::optional<journeys::Image> photo = journeys::ReadBmp(title + ".bmp");
        ASSERT_TRUE(photo) << title;
        photos.push_back(*photo);
        seen.push_back(SeenPoints(title + ".swc"));
        ASSERT_FALSE(seen.back().empty()) << title;
    }
    int compared = 0, notFromTheLeft = 0;
    std::ostringstream found;
    const std::vector<std::array<double, 3>>& known = journeys::DemonstrationPoints();
    for (size_t k = 4; k < known.size(); ++k) {  // P5 to P11, on the paving
        const std::string target = "P" + std::to_string(k + 1);
        const std::array<double, 3>& truth = known[k];
        const std::optional<std::array<double, 2>> uv = TextureAt(tin, truth[0], truth[1]);
        if (!uv) {
            found << " " << target << " off the TIN;";
            continue;
        }
        int best = -1;
        double nearest = 1e300;
        std::array<double, 2> pixel{};
        for (int n = 0; n < 3; ++n)
            for (const auto& [seenName, at] : seen[size_t(n)]) {
                const auto c = journeys::DemonstrationCamera(n + 1);
                const double d = std::hypot(truth[0] - c[0], truth[1] - c[1], truth[2] - c[2]);
                if (seenName == target && d < nearest) {
                    nearest = d;
                    best = n;
                    pixel = at;
                }
            }
        if (best < 0)
            continue;
        const auto texel = GreyExtremes(*texture, (*uv)[0] * texture->width(),
                                        (1.0 - (*uv)[1]) * texture->height(), 2);
        const auto photo = GreyExtremes(photos[size_t(best)], pixel[0], pixel[1], 2);
        found << " " << target << " img_" << best + 1 << " photograph " << photo.first << ".."
              << photo.second << " texture " << texel.first << ".." << texel.second;
        for (int n = 0; n < 3; ++n)
            for (const auto& [seenName, at] : seen[size_t(n)])
                if (seenName == target) {
                    const auto e = GreyExtremes(photos[size_t(n)], at[0], at[1], 2);
                    found << " [img_" << n + 1 << " " << e.first << ".." << e.second << "]";
                }
        found << ";";
        EXPECT_NEAR(texel.first, photo.first, 30) << target << " from img_" << best + 1;
        EXPECT_NEAR(texel.second, photo.second, 60) << target << " from img_" << best + 1;
        ++compared;
        notFromTheLeft += best != 0 ? 1 : 0;
    }
    std::printf("targets on the textured TIN:%s\n", found.str().c_str());
    // The matching over this area reaches P11 at least, a target nearer another photograph
    // than the pair's left one.
    EXPECT_GE(compared, 1) << found.str();
    EXPECT_GE(notFromTheLeft, 1) << found.str();
}

}  // namespace
