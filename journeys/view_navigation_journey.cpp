// The 3D view of the demonstration model as a surveyor moves round it: turned with the right
// button, panned with the left, zoomed with the wheel, focused on the plinth by a Ctrl+click
// and fitted again with Full Display. Where the model's points go is measured: the pan
// carries them together with the mouse, the zoom spreads them, and the focus brings the
// clicked one to the view's middle.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "journeys/harness.h"
#include "journeys/screen_points.h"
#include "tests/support/source_dir.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;

// The model view's part of the maximised window on the 1280 x 1024 screen, below the tool
// bars and above the status bar, right of the panes.
constexpr int kViewX = 420, kViewY = 170, kViewW = 700, kViewH = 640;
constexpr int kCx = kViewX + kViewW / 2, kCy = kViewY + kViewH / 2;

class ViewNavigationJourney : public Journey {
protected:
    std::string CopyModel() {
        namespace fs = std::filesystem;
        fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument",
                 fs::path(WorkFolder()) / "Monument", fs::copy_options::recursive);
        return WorkFolder() + "/Monument/Monument.swm";
    }
    Image View(const Image& s) const { return s.Crop(kViewX, kViewY, kViewW, kViewH); }
    // Waits for the view to settle: two shots alike.
    bool Settle() {
        Image last;
        return screen().WaitForScreen(
            [&](const Image& s) {
                const Image now = View(s);
                const bool same = !last.empty() && now.CountDifferent(last, 8) < 50;
                last = now;
                return same;
            },
            30s);
    }
    // A drag whose last step is one pixel, so that no inertia follows.
    void SlowDrag(int x0, int y0, int x1, int y1, int button) {
        screen().MoveTo(x0, y0);
        screen().ButtonDown(button);
        for (int i = 1; i <= 10; ++i)
            screen().MoveTo(x0 + (x1 - x0) * i / 10, y0 + (y1 - y0) * i / 10);
        Settle();
        screen().MoveTo(x1 + 1, y1);
        Settle();
        screen().ButtonUp(button);
    }
    static double Share(const Image& img, const std::function<bool(Rgb)>& test) {
        long n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += test(img.at(x, y)) ? 1 : 0;
        return img.width() * img.height() > 0 ? double(n) / (img.width() * img.height()) : 0.0;
    }
    static bool Background(Rgb p) { return p.r == 192 && p.g == 192 && p.b == 192; }
    using Crosses = std::vector<std::pair<int, int>>;
    // The crosses once they differ from `before` and two shots in a row agree; an empty
    // list (the journey failed) when they never did. The view draws its surfaces in passes
    // long after the points, so the points are what is watched.
    // The crosses once the view has moved away from `before` (as `moved` judges) and come
    // to rest: three shots alike, since a loaded program may draw a gesture's steps, or the
    // end of the one before, slowly enough for two shots to match on the way.
    Crosses CrossesAfterMove(const Crosses& before,
                             const std::function<bool(const Crosses&)>& moved = {}) {
        Crosses last, now;
        int alike = 0;
        const bool rested = screen().WaitForScreen(
            [&](const Image& s) {
                now = RedCrosses(View(s));
                alike = now == last ? alike + 1 : 0;
                last = now;
                return alike >= 2 && (moved ? moved(now) : now != before);
            },
            30s);
        EXPECT_TRUE(rested) << "the points did not move";
        return rested ? now : Crosses{};
    }
    // The shift that carries the most points of `from` onto points of `to` (within 4 px),
    // and how many it carries.
    static std::pair<std::pair<int, int>, int> CommonShift(
        const std::vector<std::pair<int, int>>& from, const std::vector<std::pair<int, int>>& to) {
        std::pair<int, int> best{0, 0};
        int carried = 0;
        for (const auto& a : from)
            for (const auto& b : to) {
                const int dx = b.first - a.first, dy = b.second - a.second;
                int n = 0;
                for (const auto& p : from)
                    for (const auto& q : to)
                        if (std::abs(p.first + dx - q.first) <= 4 &&
                            std::abs(p.second + dy - q.second) <= 4) {
                            ++n;
                            break;
                        }
                if (n > carried) {
                    carried = n;
                    best = {dx, dy};
                }
            }
        return {best, carried};
    }
    // The median distance from each point to its nearest neighbour.
    static double Spacing(const std::vector<std::pair<int, int>>& points) {
        std::vector<double> nearest;
        for (size_t i = 0; i < points.size(); ++i) {
            double d = 1e9;
            for (size_t j = 0; j < points.size(); ++j)
                if (i != j)
                    d = std::min(d, std::hypot(points[i].first - points[j].first,
                                               points[i].second - points[j].second));
            nearest.push_back(d);
        }
        if (nearest.empty())
            return 0.0;
        std::sort(nearest.begin(), nearest.end());
        return nearest[nearest.size() / 2];
    }
    // The middles of the red crosses that mark the model's points, in view coordinates.
    static std::vector<std::pair<int, int>> RedCrosses(const Image& view) {
        return journeys::RedCrosses(view);
    }
};

TEST_F(ViewNavigationJourney, TurnsPansZoomsAndFocusesTheDemonstrationModel) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", CopyModel()}));
    ASSERT_TRUE(screen().WaitForWindow("Monument", 60s)) << "the model's window did not appear";
    // The model fills the middle of the view once the scan is drawn.
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return Share(View(s), Background) < 0.8; }, 60s))
        << "the model was not drawn";
    // F4: the model screen, whose menu and keys hold the view's commands.
    screen().MoveTo(kCx, kCy);
    screen().Key("F4");
    ASSERT_TRUE(Settle());
    Shot("opened");

    // The model's points (their red crosses) tell where the view has gone: each gesture
    // is judged once they have moved and come to rest.
    // The view settles after the opening (the scan comes in and the view fits it): six
    // shots in a row with the points in the same places.
    Crosses crosses;
    {
        int same = 0;
        Crosses last;
        EXPECT_TRUE(screen().WaitForScreen(
            [&](const Image& s) {
                crosses = RedCrosses(View(s));
                same = !crosses.empty() && crosses == last ? same + 1 : 0;
                last = crosses;
                return same >= 5;
            },
            60s))
            << "the view did not settle";
    }
    ASSERT_GE(crosses.size(), 4u) << "the view shows too few of the model's points";

    // The right button turns the model: the points move, and not all by one shift.
    SlowDrag(kCx, kCy, kCx + 120, kCy + 60, 3);
    // Escape stops any turning the last step left.
    screen().Key("Escape");
    Crosses after = CrossesAfterMove(crosses);
    Shot("turned");
    ASSERT_GE(after.size(), 4u) << "the turned view shows too few points";
    if (crosses.size() >= 4) {
        EXPECT_LT(CommonShift(crosses, after).second * 2, int(crosses.size()))
            << "the right drag moved the points as a pan would";
    }
    crosses = after;

    // The left button pans it: the points all follow the mouse, 99 px left and 50 up, by
    // the share of the drag that the perspective gives them at their depth.
    SlowDrag(kCx, kCy, kCx - 100, kCy - 50, 1);
    after = CrossesAfterMove(crosses);
    Shot("panned");
    {
        // In perspective the nearer points move further; their middle follows the mouse.
        ASSERT_EQ(after.size(), crosses.size()) << "points left the view in the pan";
        double dx = 0, dy = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            dx += double(after[i].first - crosses[i].first) / after.size();
            dy += double(after[i].second - crosses[i].second) / after.size();
        }
        const double along = (dx * -99 + dy * -50) / std::hypot(99.0, 50.0);
        const double across = (dx * 50 - dy * 99) / std::hypot(99.0, 50.0);
        EXPECT_TRUE(along > 0.3 * std::hypot(99.0, 50.0) && along < 1.3 * std::hypot(99.0, 50.0) &&
                    std::fabs(across) < 0.35 * along)
            << "the pan moved the points' middle " << dx << ", " << dy << " for a drag of -99, -50";
    }
    crosses = after;

    // The wheel zooms in: the points move apart.
    screen().Wheel(kCx, kCy, 3);
    after = CrossesAfterMove(crosses, [&](const Crosses& now) {
        return now.size() > 1 &&
               std::fabs(Spacing(now) - Spacing(crosses)) > 0.01 * Spacing(crosses);
    });
    Shot("zoomed");
    EXPECT_GT(Spacing(after), 1.1 * Spacing(crosses))
        << "the points' spacing went from " << Spacing(crosses) << " to " << Spacing(after)
        << " px";
    crosses = after;

    // Ctrl+click on a point of the model well off the middle: that point comes to the middle
    // of the view (within the width of the panes' edge, since the view reaches a little
    // further left than the part watched here).
    const auto off = [](const std::pair<int, int>& c) {
        return std::hypot(c.first - kViewW / 2, c.second - kViewH / 2);
    };
    std::optional<std::pair<int, int>> chosen;
    for (const auto& c : crosses)
        if (off(c) > 90 && off(c) < 280 && (!chosen || off(c) < off(*chosen)))
            chosen = c;
    ASSERT_TRUE(chosen) << "no point of the model 90 to 280 px off the view's middle";
    const int clickX = kViewX + chosen->first, clickY = kViewY + chosen->second;
    screen().MoveTo(clickX, clickY);
    screen().KeyDown("Control_L");
    screen().Click(clickX, clickY);
    screen().KeyUp("Control_L");
    after = CrossesAfterMove(crosses);
    Shot("focused");
    double nearest = 1e9;
    for (const auto& c : after)
        nearest = std::min(nearest, off(c));
    EXPECT_LT(nearest, 35.0) << "the point clicked " << clickX - kCx << ", " << clickY - kCy
                             << " from the middle did not come there";
    crosses = after;

    // Full Display (W) fits the model again: the points move.
    screen().Key("w");
    after = CrossesAfterMove(crosses);
    Shot("full_display");
    ASSERT_TRUE(program().Running());
}

}  // namespace
