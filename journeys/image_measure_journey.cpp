// The photographs of the demonstration model as a user reaches them: the orientation
// screen's Open Image opens the model's selected images, and a target is measured with
// the mouse in two of them through the measuring window.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

struct ScreenPoint {
    int x = 0, y = 0;
    long misses = 0;  // of a match: the compared pixels that disagree
};

// The places where the part (x0, y0, w, h) of `picture` shows unscaled on `shot`, as the
// screen position of the picture's top left. Every third pixel is compared, and nearly
// nine in ten must agree: the marks drawn over the picture cover the rest.
std::vector<ScreenPoint> FindPicture(const journeys::Image& shot, const journeys::Image& picture,
                                     int x0, int y0, int w, int h, int tolerance = 12) {
    constexpr int kStep = 3;
    std::vector<ScreenPoint> samples;
    for (int y = y0; y < y0 + h; y += kStep)
        for (int x = x0; x < x0 + w; x += kStep)
            samples.push_back({x, y});
    const long allowed = long(samples.size()) * 15 / 100;
    auto near = [&](journeys::Rgb a, journeys::Rgb b) {
        return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
               std::abs(a.b - b.b) <= tolerance;
    };
    std::vector<ScreenPoint> found;
    for (int oy = -y0; oy + y0 + h <= shot.height(); ++oy)
        for (int ox = -x0; ox + x0 + w <= shot.width(); ++ox) {
            long misses = 0;
            for (size_t i = 0; i < samples.size() && misses <= allowed; ++i) {
                const ScreenPoint& p = samples[i];
                misses += near(shot.at(ox + p.x, oy + p.y), picture.at(p.x, p.y)) ? 0 : 1;
            }
            if (misses <= allowed)
                found.push_back({ox, oy, misses});
        }
    return found;
}

// The stored image point `name` of an image coordinate file; nullopt when it has none.
std::optional<std::pair<double, double>> StoredPoint(const std::string& swc,
                                                     const std::string& name) {
    // Read while the program may be replacing the file: a missing one holds no point.
    std::istringstream in(journeys::ReadFile(swc));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        double x = 0, y = 0;
        if (fields >> first >> x >> y && first == name)
            return std::make_pair(x, y);
    }
    return std::nullopt;
}

// Every stored point of an image coordinate file, by name.
std::map<std::string, std::pair<double, double>> StoredPoints(const std::string& swc) {
    std::map<std::string, std::pair<double, double>> points;
    std::istringstream in(journeys::ReadFile(swc));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string first;
        double x = 0, y = 0;
        if (fields >> first >> x >> y && !first.empty() && std::isalpha(first[0]))
            points[first] = {x, y};
    }
    return points;
}

// The image coordinate file without the point `name` (its count one less).
void RemovePoint(const std::string& swc, const std::string& name) {
    const std::vector<std::string> lines = testsupport::ReadFileLines(swc);
    std::string kept;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string first;
        fields >> first;
        if (i == 2)
            kept += std::to_string(std::stoi(lines[i]) - 1) + "\r\n";
        else if (first != name)
            kept += lines[i] + "\n";
    }
    testsupport::WriteFileBytes(swc, kept);
}

class ImageMeasureJourney : public Journey {
protected:
    // A project that lists a copy of the demonstration model (the screens need a project),
    // so that the pyramid levels the images write stay out of the source tree.
    std::string MakeProject() {
        const journeys::DemonstrationProject demo =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = demo.model;
        project_ = demo.project;
        return demo.project;
    }
    // Waits until the region of the screen differs from `before` in more than `pixels`.
    bool WaitForChange(const journeys::Image& before, int x, int y, int w, int h, long pixels,
                       std::chrono::milliseconds deadline) {
        return screen().WaitForScreen(
            [&](const journeys::Image& shot) {
                return shot.Crop(x, y, w, h).CountDifferent(before) > pixels;
            },
            deadline);
    }
    // The project's model open on the orientation screen with its three photographs,
    // each frame split into the overview and the zoom view at factor 1.
    std::optional<journeys::WindowInfo> OpenPhotographs() {
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
        if (!Launch(kSceneWeaverProgram, {"/nosplash", project_}))
            return std::nullopt;
        auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
        if (!main)
            return std::nullopt;
        screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s);
        screen().DoubleClick(98, 182);
        if (!screen().WaitForWindow("Monument", 30s))
            return std::nullopt;
        screen().Focus(*main);
        const journeys::Image before = screen().Capture();
        screen().MoveTo(main->width / 2, main->height / 2);
        screen().Key("F7");
        if (!WaitForChange(before.Crop(0, 0, main->width, 120), 0, 0, main->width, 120, 200, 10s))
            return std::nullopt;
        // Orientation > Open Image.
        if (!screen().ChooseFromMenu(
                "o", "o", [&] { return std::filesystem::exists(model_ + "Pyramid/~img_3.1.tmp"); },
                60s))
            return std::nullopt;
        return main;
    }
    // Where the image position (x, y) of photograph `name` is on the screen: its zoom view
    // shows it unscaled from the top left, found by the part of the picture round it.
    std::optional<ScreenPoint> OnScreen(const std::string& name, double x, double y) {
        const auto picture = journeys::ReadBmp(model_ + name + ".bmp");
        if (!picture)
            return std::nullopt;
        const int w = 120, h = 80;
        const int px = std::clamp(int(x) - w / 2, 0, picture->width() - w);
        const int py = std::clamp(int(y) - h / 2, 0, picture->height() - h);
        std::vector<ScreenPoint> found;
        if (!screen().WaitForScreen(
                [&](const journeys::Image& shot) {
                    return !(found = FindPicture(shot, *picture, px, py, w, h)).empty();
                },
                15s))
            return std::nullopt;
        // The zoom view lies right of or below the overview; of the neighbouring places
        // that match there, the closest match.
        int far = found[0].x + found[0].y;
        for (const ScreenPoint& p : found)
            far = std::max(far, p.x + p.y);
        ScreenPoint best{0, 0, -1};
        for (const ScreenPoint& p : found)
            if (p.x + p.y >= far - 10 && (best.misses < 0 || p.misses < best.misses))
                best = p;
        return ScreenPoint{best.x + int(std::lround(x)), best.y + int(std::lround(y))};
    }
    std::string model_;
    std::string project_;
};

TEST_F(ImageMeasureJourney, OpenImageOpensTheModelsPhotographs) {
    // The first-start questions answered as the settings dialogs leave them.
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string project = MakeProject();
    const std::string& model = model_;
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    // The model from the project tree: "Site", then "Monument" below it.
    ASSERT_TRUE(screen().WaitForScreen([](const journeys::Image&) { return true; }, 2s));
    screen().DoubleClick(98, 182);
    ASSERT_TRUE(screen().WaitForWindow("Monument", 30s)) << "the model did not open";
    screen().Focus(*main);
    Shot("model opened");

    // The orientation screen (F7), then Orientation > Open Image: the three selected
    // photographs open, their pyramid levels written beside the model.
    const journeys::Image before = screen().Capture();
    screen().MoveTo(main->width / 2, main->height / 2);
    screen().Key("F7");
    ASSERT_TRUE(
        WaitForChange(before.Crop(0, 0, main->width, 120), 0, 0, main->width, 120, 200, 10s))
        << "F7 did not change the screen";
    const journeys::Image orientation = Shot("orientation screen");
    screen().Key("o", {"Alt_L"});
    ASSERT_TRUE(
        WaitForChange(orientation.Crop(0, 0, main->width, 300), 0, 0, main->width, 300, 200, 10s))
        << "the Orientation menu did not open";
    Shot("orientation menu");
    screen().Key("o");
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return std::filesystem::exists(model + "Pyramid/~img_1.1.tmp"); }, 30s))
        << "the photographs did not open (no pyramid level of img_1)";
    // The image windows take the orientation screen's centre, each split into the overview
    // and the zoom view.
    EXPECT_TRUE(
        WaitForChange(orientation.Crop(500, 400, 400, 300), 500, 400, 400, 300, 20000, 10s));
    const journeys::Image images = Shot("photographs opened");
    // All three are open: each wrote its reduced levels.
    for (const char* image : {"img_2", "img_3"})
        EXPECT_TRUE(std::filesystem::exists(model + "Pyramid/~" + image + ".1.tmp")) << image;

    // Key 3 ("x3") shows the image's zoom view at factor 4: the zoom read-out of the
    // status bar and the zoom view change.
    // A click into the first image's zoom view makes it the active view.
    screen().Click(main->width * 3 / 4, 250);
    screen().Key("3");
    const int barY = main->height - 24;
    EXPECT_TRUE(WaitForChange(images.Crop(main->width - 400, barY, 400, 24), main->width - 400,
                              barY, 400, 24, 20, 10s))
        << "the zoom read-out did not change";
    Shot("zoom view at factor 4");
}

// Target P8 of the courtyard is taken out of two photographs' files; the user
// measures it again with the mouse: Measure Tie Point (P), a click on the target in each
// photograph's zoom view, the name, Measure. Both photographs hold it, the window
// proposes the next name, and Calculate writes it at the positions clicked.
TEST_F(ImageMeasureJourney, TargetMeasuredWithTheMouseInTwoPhotographs) {
    MakeProject();
    const std::string& model = model_;
    // Where the sample's cameras see P8 (the sample projects it exactly). The first
    // photograph's zoom view lies under the measuring window; the other two are clear.
    const std::pair<double, double> truth[] = {{48.4184266883, 141.7616580311},
                                               {91.8603443890, 103.0916812443}};
    const char* names[] = {"img_2", "img_3"};
    for (const char* image : names)
        RemovePoint(model + image + ".swc", "P8");
    ASSERT_FALSE(StoredPoint(model + "img_2.swc", "P8"));

    ASSERT_TRUE(OpenPhotographs()) << "the photographs did not open";
    std::vector<ScreenPoint> targets;
    for (size_t k = 0; k < 2; ++k) {
        const auto at = OnScreen(names[k], truth[k].first, truth[k].second);
        ASSERT_TRUE(at) << names[k] << ": the zoom view does not show the target";
        targets.push_back(*at);
    }
    Shot("photographs opened");

    // A click makes the first photograph's zoom view active (no tool yet: nothing is
    // measured), and P starts tie-point measuring: the measuring window shows.
    screen().Click(targets[0].x + 40, targets[0].y + 40);
    screen().Key("p");
    auto window = screen().WaitForWindow("Measure Tie Point", 10s);
    ASSERT_TRUE(window) << "P did not show the measuring window";
    // Its controls by their places in the window's template (200 x 176 units).
    auto at = [&](double ux, double uy) {
        return ScreenPoint{window->x + int(ux * window->width / 200.0),
                           window->y + int(uy * window->height / 176.0)};
    };
    const ScreenPoint name = at(120, 50), measure = at(38, 159), calculate = at(100, 159);
    Shot("measuring window");

    // A click on each target leaves the pending cross there. (Centring is left off: the
    // sample's targets are ellipses of five by three pixels on the paving's joints, too
    // small for the moments to agree.)
    for (size_t k = 0; k < 2; ++k) {
        const journeys::Image around =
            screen().Capture(targets[k].x - 20, targets[k].y - 20, 40, 40);
        screen().Click(targets[k].x, targets[k].y);
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const journeys::Image& s) {
                return s.Crop(targets[k].x - 20, targets[k].y - 20, 40, 40).CountDifferent(around) >
                       10;
            },
            10s))
            << names[k] << ": no pending cross";
        Shot(std::string("pending in ") + names[k]);
    }

    // The name, then Measure: both photographs take P8 and the window proposes P9.
    screen().Click(name.x, name.y);
    screen().Key("a", {"Control_L"});
    screen().Type("P8");
    const journeys::Image named =
        screen().Capture(window->x, window->y, window->width, window->height);
    screen().Click(measure.x, measure.y);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(window->x, window->y, window->width, window->height)
                       .CountDifferent(named) > 20;
        },
        10s))
        << "Measure changed nothing in the window";
    Shot("stored, next name proposed");

    // Calculate saves the photographs' points before it orients them.
    screen().Click(calculate.x, calculate.y);
    for (size_t k = 0; k < 2; ++k) {
        std::optional<std::pair<double, double>> stored;
        EXPECT_TRUE(journeys::WaitUntil(
            [&] { return (stored = StoredPoint(model + names[k] + ".swc", "P8")).has_value(); },
            30s))
            << names[k] << ": P8 was not stored";
        if (stored) {
            EXPECT_NEAR(stored->first, truth[k].first, 0.5) << names[k];
            EXPECT_NEAR(stored->second, truth[k].second, 0.5) << names[k];
        }
    }
    Shot("calculated");
}

// Esc ends measuring; the Select tool (Ctrl+E) picks a measured point with a click and
// Delete removes it after the question; Ctrl+S writes the photograph without it.
TEST_F(ImageMeasureJourney, EscEndsMeasuringAndASelectedPointIsDeleted) {
    MakeProject();
    ASSERT_TRUE(StoredPoint(model_ + "img_2.swc", "P1"));
    std::map<std::string, std::pair<double, double>> kept = StoredPoints(model_ + "img_2.swc");
    kept.erase("P1");
    ASSERT_GE(kept.size(), 6u);
    const auto main = OpenPhotographs();
    ASSERT_TRUE(main) << "the photographs did not open";
    const auto p1 = OnScreen("img_2", 130.8012373749, 104.5880341880);
    ASSERT_TRUE(p1) << "the zoom view of img_2 is not on the screen";
    const ScreenPoint inside{p1->x + 60, p1->y + 40};

    screen().Click(inside.x, inside.y);
    screen().Key("p");
    ASSERT_TRUE(screen().WaitForWindow("Measure Tie Point", 10s));
    screen().Key("Escape");
    EXPECT_TRUE(screen().WaitForNoWindow("Measure Tie Point", 10s)) << "Esc left it open";

    // Without the measuring window a click only makes the view active; Ctrl+E then
    // selects, and a click on P1 marks it selected. (The hidden window took the keyboard
    // with it; the main window gets it back as from a click.)
    screen().Focus(*main);
    screen().Click(inside.x, inside.y);
    screen().Key("e", {"Control_L"});
    const journeys::Image mark = screen().Capture(p1->x - 25, p1->y - 25, 50, 50);
    screen().Click(p1->x, p1->y);
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(p1->x - 25, p1->y - 25, 50, 50).CountDifferent(mark) > 20;
        },
        10s))
        << "P1 did not show as selected";
    Shot("P1 selected");
    const journeys::Image selected = screen().Capture(p1->x - 25, p1->y - 25, 50, 50);
    const size_t windows = screen().Windows().size();
    screen().Key("Delete");
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() > windows; }, 10s))
        << "Delete asked nothing";
    const journeys::WindowInfo question = screen().Windows().back();
    if (!screen().WaitForFocus(question, 3s))
        screen().Focus(question);
    Shot("delete question");
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const journeys::Image& s) {
            return s.Crop(p1->x - 25, p1->y - 25, 50, 50).CountDifferent(selected) > 20;
        },
        10s))
        << "P1's mark stayed";
    Shot("P1 deleted");
    // The question took the keyboard; the main window gets it back as from a click.
    screen().Focus(*main);
    screen().Key("s", {"Control_L"});
    EXPECT_TRUE(journeys::WaitUntil(
        [&] { return !StoredPoint(model_ + "img_2.swc", "P1").has_value(); }, 15s))
        << "img_2 was not written without P1";
    EXPECT_TRUE(StoredPoint(model_ + "img_2.swc", "P2")) << "the other points went too";
    // The clicks after Esc measured nothing: the file holds the other points as they were.
    const std::map<std::string, std::pair<double, double>> saved =
        StoredPoints(model_ + "img_2.swc");
    EXPECT_EQ(saved.size(), kept.size());
    for (const auto& [name, at] : kept) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(saved.count(name)) << "went with P1";
        EXPECT_NEAR(saved.at(name).first, at.first, 1e-4);
        EXPECT_NEAR(saved.at(name).second, at.second, 1e-4);
    }
}

}  // namespace
