// The model view seen through an oriented photograph of the demonstration model: img_1
// chosen in the image list, View > Camera View shows the photograph behind the model with
// every control point's cross on the target the photograph shows there, its menu item
// checked; chosen again it gives the perspective view back. And the model view never holds
// the user up while its scan refines: a click on the menu bar is answered at once.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "journeys/harness.h"
#include "journeys/screen_points.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::Rgb;

// The model view's middle in the maximised window; the first thumbnail of the image list.
constexpr int kCx = 770, kCy = 490;
constexpr int kFirstThumbnailX = 57, kFirstThumbnailY = 911;
// View > Camera View in the open View menu.
constexpr int kCameraViewItemX = 423, kCameraViewItemY = 833;
// The photograph's grass above the courtyard.
constexpr Rgb kGrass{68, 109, 50};
constexpr int kPhotoW = 360, kPhotoH = 240;

// The photograph's pixels, read from its 24-bit bottom-up BMP.
struct Photo {
    std::string bytes;
    size_t offset = 0, stride = 0;
    bool Load(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
        if (bytes.size() < 54)
            return false;
        offset = size_t(std::uint8_t(bytes[10])) | size_t(std::uint8_t(bytes[11])) << 8;
        stride = (kPhotoW * 3 + 3) & ~size_t(3);
        return offset + stride * kPhotoH <= bytes.size();
    }
    // Grey level at column x, row y from the top; -1 outside.
    int Grey(int x, int y) const {
        if (x < 0 || y < 0 || x >= kPhotoW || y >= kPhotoH)
            return -1;
        const size_t i = offset + size_t(kPhotoH - 1 - y) * stride + size_t(x) * 3;
        return (std::uint8_t(bytes[i]) + std::uint8_t(bytes[i + 1]) + std::uint8_t(bytes[i + 2])) /
               3;
    }
    // A target (white middle in a black ring) within a pixel or two of (x, y).
    bool TargetAt(double x, double y) const {
        bool white = false, black = false;
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int g = Grey(int(std::floor(x)) + dx, int(std::floor(y)) + dy);
                if (std::abs(dx) <= 1 && std::abs(dy) <= 1 && g > 110)
                    white = true;
                if (g >= 0 && g < 40)
                    black = true;
            }
        return white && black;
    }
};

// Where the photograph shows the control points: the measured points of its coordinate file.
std::map<std::string, std::pair<double, double>> MeasuredPoints(const std::string& swc) {
    std::map<std::string, std::pair<double, double>> points;
    std::istringstream in(swc);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string name;
        double x = 0.0, y = 0.0;
        if (fields >> name >> x >> y && name.size() > 1 && name[0] == 'P')
            points[name] = {x, y};
    }
    return points;
}

// The photograph's place on the screen: the first row with a long run of grass is its top,
// the run its width.
struct Placement {
    int left = 0, top = 0;
    double zoom = 0.0;
};
std::optional<Placement> FindPhoto(const Image& s) {
    const auto grass = [&](int x, int y) {
        const Rgb p = s.at(x, y);
        return std::abs(p.r - kGrass.r) < 12 && std::abs(p.g - kGrass.g) < 12 &&
               std::abs(p.b - kGrass.b) < 12;
    };
    for (int y = 0; y < s.height(); ++y) {
        int run = 0, start = 0;
        for (int x = 0; x <= s.width(); ++x) {
            if (x < s.width() && grass(x, y)) {
                if (run++ == 0)
                    start = x;
                continue;
            }
            if (run >= 200)
                return Placement{start, y, double(run) / kPhotoW};
            run = 0;
        }
    }
    return std::nullopt;
}

// Dark pixels in the check box of View > Camera View, once the open menu shows that row;
// -1 while it does not.
int CheckMarkPixels(const Image& s, int x, int y) {
    const Rgb row = s.at(x + 80, y);
    if (row.r < 220 || row.g < 220 || row.b < 220)
        return -1;
    int dark = 0;
    for (int dy = -8; dy <= 8; ++dy)
        for (int dx = -70; dx <= -54; ++dx) {
            const Rgb p = s.at(x + dx, y + dy);
            dark += p.r < 70 && p.g < 70 && p.b < 70;
        }
    return dark;
}

class CameraViewJourney : public Journey {
protected:
    std::string CopyModel() {
        namespace fs = std::filesystem;
        fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument",
                 fs::path(WorkFolder()) / "Monument", fs::copy_options::recursive);
        // The scan hidden: the photograph shows the ground the scan would cover.
        EXPECT_TRUE(
            testsupport::WriteFileBytes(WorkFolder() + "/Monument/Monument.cloudlist",
                                        "PTCLDLIST_1.00\r\nscan/Courtyard.cl3,Courtyard,1,0\r\n"));
        return WorkFolder() + "/Monument/Monument.swm";
    }
};

TEST_F(CameraViewJourney, ShowsTheModelThroughAnOrientedPhotograph) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", CopyModel()}));
    auto main = screen().WaitForWindow("Monument", 60s);
    ASSERT_TRUE(main) << "the model's window did not appear";
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005; },
        60s))
        << "the model was not drawn";
    const std::string folder = WorkFolder() + "/Monument/";
    Photo photo;
    ASSERT_TRUE(photo.Load(folder + "img_1.bmp"));
    const auto measured = MeasuredPoints(journeys::ReadFile(folder + "img_1.swc"));
    ASSERT_GE(measured.size(), 8u);

    // img_1 chosen, then View > Camera View.
    main = screen().WaitForWindow(journeys::kSceneWeaverTitle, 5s);
    ASSERT_TRUE(main);
    screen().Focus(*main);
    screen().Click(main->x + kFirstThumbnailX, main->y + kFirstThumbnailY);
    Shot("chosen");
    int uncheckedMark = -1;
    std::optional<Placement> placed;
    journeys::WaitUntil(
        [&] {
            screen().MoveTo(kCx, kCy);
            if (!screen().OpenMenuByKey("v", 5s))
                return false;
            // The item under Projection, unchecked, clicked.
            int mark = -1;
            screen().WaitForScreen(
                [&](const Image& s) {
                    mark =
                        CheckMarkPixels(s, main->x + kCameraViewItemX, main->y + kCameraViewItemY);
                    return mark >= 0;
                },
                5s);
            uncheckedMark = mark;
            screen().Click(main->x + kCameraViewItemX, main->y + kCameraViewItemY);
            Shot("entered");
            return screen().WaitForScreen(
                [&](const Image& s) { return (placed = FindPhoto(s)).has_value(); }, 10s);
        },
        20s);
    ASSERT_TRUE(placed) << "the photograph did not appear behind the model";

    // Every measured control point has its cross on the photograph's target.
    std::vector<std::pair<int, int>> crosses;
    const bool onTargets = screen().WaitForScreen(
        [&](const Image& s) {
            placed = FindPhoto(s);
            if (!placed)
                return false;
            crosses = journeys::RedCrosses(s);
            int found = 0;
            for (const auto& [name, at] : measured) {
                const double ex = placed->left + at.first * placed->zoom;
                const double ey = placed->top + at.second * placed->zoom;
                for (const auto& [cx, cy] : crosses)
                    if (std::hypot(cx - ex, cy - ey) <= std::max(4.0, 2.0 * placed->zoom) &&
                        photo.TargetAt((cx - placed->left) / placed->zoom,
                                       (cy - placed->top) / placed->zoom)) {
                        ++found;
                        break;
                    }
            }
            return found == int(measured.size());
        },
        30s);
    Shot("camera view");
    ASSERT_TRUE(placed);
    std::string report;
    for (const auto& [name, at] : measured) {
        const double ex = placed->left + at.first * placed->zoom;
        const double ey = placed->top + at.second * placed->zoom;
        double best = 1e9;
        for (const auto& [cx, cy] : crosses)
            best = std::min(best, std::hypot(cx - ex, cy - ey));
        report += " " + name + " " + std::to_string(best);
    }
    EXPECT_TRUE(onTargets) << "crosses " << crosses.size() << ", photograph at " << placed->left
                           << ", " << placed->top << " zoom " << placed->zoom
                           << "; nearest cross of each point:" << report;
    // The photograph fills the view's width or height: a fit, not a thumbnail.
    EXPECT_GT(placed->zoom, 1.0);

    EXPECT_EQ(uncheckedMark, 0) << "Camera View was checked before it was chosen";

    // In the camera view its item is checked; chosen again, it goes back to the perspective
    // view the model was shown in.
    int checkedMark = -1;
    journeys::WaitUntil(
        [&] {
            screen().MoveTo(kCx, kCy);
            if (!screen().OpenMenuByKey("v", 5s))
                return false;
            screen().WaitForScreen(
                [&](const Image& s) {
                    checkedMark =
                        CheckMarkPixels(s, main->x + kCameraViewItemX, main->y + kCameraViewItemY);
                    return checkedMark > 4;
                },
                5s);
            Shot("checked");
            screen().Click(main->x + kCameraViewItemX, main->y + kCameraViewItemY);
            return screen().WaitForScreen([&](const Image& s) { return !FindPhoto(s); }, 10s);
        },
        30s);
    EXPECT_GT(checkedMark, 4) << "Camera View is not checked in the camera view";
    EXPECT_FALSE(FindPhoto(screen().Capture()))
        << "the photograph stayed after leaving the camera view";
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.05; },
        20s))
        << "the perspective view of the model did not come back";
    Shot("left");
}

// The journeys' deadlines stretch with SW_JOURNEY_TIME_SCALE on a shared machine; so does the
// time a click may wait.
double TimeScale() {
    const char* text = std::getenv("SW_JOURNEY_TIME_SCALE");
    const double v = text ? std::strtod(text, nullptr) : 1.0;
    return v >= 1.0 && v <= 20.0 ? v : 1.0;
}

// The demonstration scan (3.2 million points) at full resolution, with two million points
// while moving: a refinement step that drew its whole batch would hold the program for a
// good part of a second. A click on the menu bar while the view refines opens the Edit menu
// within a tenth of a second, and the view goes on refining after it.
TEST_F(CameraViewJourney, AClickWhileTheScanRefinesIsAnsweredAtOnce) {
    using Clock = std::chrono::steady_clock;
    // Points of one pixel: the frame's, every second one of each scan line, leave gaps that
    // the refinement fills, so that it shows.
    WriteProfile(kSceneWeaverProfile, "System", "PtSizeOfPtCld", "1");
    WriteProfile(kSceneWeaverProfile, "System", "PtSizeOfPtCldPreview", "1");
    const auto main = OpenDemonstrationModel(kSceneWeaverProgram);
    ASSERT_TRUE(main);
    constexpr int kViewX = 420, kViewY = 170, kViewW = 700, kViewH = 640;

    // View > Preview Settings: the points while moving from 200,000 up to 2,000,000 (the
    // slider's last but two).
    std::optional<journeys::WindowInfo> preview;
    journeys::WaitUntil(
        [&] {
            screen().MoveTo(kCx, kCy);
            if (!screen().OpenMenuByKey("v", 5s))
                return false;
            for (const char* k : {"d", "d", "Return"})
                screen().Key(k);
            preview = screen().WaitForDialog("Preview Settings", 5s);
            if (!preview)
                screen().Key("Escape");
            return preview.has_value();
        },
        40s);
    ASSERT_TRUE(preview) << "Preview Settings did not open";
    for (const char* k : {"Tab", "End", "Left", "Left"})
        screen().Key(k);
    // The reader does not read the limit's read-only box: the shot shows it.
    screen().WaitForStill(preview->x, preview->y, preview->width, preview->height, 5s);
    Shot("two million while moving");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Preview Settings", 10s));

    // Resolution 1/1 (key 1): the frame is drawn as before, at every second point, and the
    // timer fills its gaps with the rest.
    std::vector<std::pair<int, int>> titles;
    ASSERT_TRUE(journeys::WaitUntil(
        [&] { return (titles = journeys::MenuTitles(screen(), *main)).size() >= 3; }, 30s));
    screen().Focus(*main);
    screen().MoveTo(kCx, kCy);
    const Image before = screen().WaitForStill(kViewX, kViewY, kViewW, kViewH, 20s);
    screen().Key("1");
    // The refinement is under way once points come to the picture.
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(kViewX, kViewY, kViewW, kViewH).CountDifferent(before) > 2000;
        },
        30s))
        << "the view did not refine at 1/1";

    const size_t windows = screen().Windows().size();
    // The time from a click on the Edit title to its menu's window, watched closely.
    const auto openEdit = [&] {
        const auto clicked = Clock::now();
        screen().Click(titles[2].first, titles[2].second);
        const auto deadline = clicked + std::chrono::seconds(10);
        while (screen().Windows().size() <= windows && Clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
    };
    const double ms = openEdit();
    const std::vector<journeys::WindowInfo> shown = screen().Windows();
    ASSERT_GT(shown.size(), windows) << "the Edit menu did not open";
    // What the view showed when the menu opened, right of the menu.
    const int right = std::max(kViewX, shown.back().x + shown.back().width);
    const auto part = [&](const Image& s) {
        return s.Crop(right, kViewY, kViewX + kViewW - right, kViewH);
    };
    const Image atAnswer = part(screen().Capture());
    Shot("edit menu while refining");
    screen().Key("Escape");
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() <= windows; }, 10s))
        << "the Edit menu stayed";
    // The view was still refining then: the refined picture differs from it.
    screen().WaitForStill(kViewX, kViewY, kViewW, kViewH, 30s);
    const Image refined = part(screen().Capture());
    Shot("refined");
    EXPECT_GT(refined.CountDifferent(atAnswer), 2000)
        << "the click was answered only once the refinement had ended";
    // Against the same click on the still view: a small, busy machine is slow at both, and
    // the refinement may add no more than a step's time.
    const double still = openEdit();
    ASSERT_GT(screen().Windows().size(), windows) << "the Edit menu did not open on the still view";
    screen().Key("Escape");
    ASSERT_TRUE(journeys::WaitUntil([&] { return screen().Windows().size() <= windows; }, 10s))
        << "the Edit menu stayed";
    EXPECT_LT(ms, still + 100.0 * TimeScale())
        << "the click waited " << ms << " ms while the view refined, " << still
        << " ms on the still view";
    std::cerr << "the click was answered after " << ms << " ms (" << still << " ms still)\n";
}

}  // namespace
