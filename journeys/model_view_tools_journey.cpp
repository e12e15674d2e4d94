// The 3D view's tools on the demonstration model as a surveyor reaches them with the mouse:
// the Zoom tool switched off so that clicks go to the tools, the Select tool picking the
// object under the cursor, and the clip box of Clip 3D Area cutting the model at a height.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include "journeys/harness.h"
#include "journeys/screen_points.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

// The model view's part of the maximised window on the 1280 x 1024 screen, below the tool
// bars and above the image list, right of the panes.
constexpr int kViewX = 420, kViewY = 170, kViewW = 840, kViewH = 600;
constexpr int kCx = kViewX + kViewW / 2, kCy = kViewY + kViewH / 2;

class ModelViewToolsJourney : public Journey {
protected:
    std::string MakeProject() { return journeys::MakeDemonstrationProject(WorkFolder()).project; }
    static int viewX() { return kViewX; }
    static int viewY() { return kViewY; }
    static int viewW() { return kViewW; }
    static int viewH() { return kViewH; }
    Image View(const Image& s) const { return s.Crop(kViewX, kViewY, kViewW, kViewH); }
    // The view once it has stopped changing (the TINs and the scan are drawn in passes).
    Image Settled() { return screen().WaitForStill(kViewX, kViewY, kViewW, kViewH, 30s); }
    // Waits until the scan is drawn over the whole of the ground's TIN: its green is gone
    // too. A loaded program pauses between the passes for longer than a settled view's six
    // alike shots, and a band of the TIN left at the top then changed under the later looks.
    bool ScanDrawn() {
        return screen().WaitForScreen(
            [&](const Image& s) {
                const Image view = View(s);
                return journeys::DemonstrationScanShare(view) > 0.33 &&
                       view.ShareOf(journeys::kDemonstrationTinGreen, 12) < 0.005;
            },
            60s);
    }
    // A full frame of the view: Escape over it ends no tool here and repaints it.
    void Redraw(const journeys::WindowInfo& main) {
        screen().Focus(main);
        screen().MoveTo(viewX() + viewW() / 2, viewY() + viewH() / 2);
        screen().Key("Escape");
    }
    // Waits until the settled view lies further than `pixels` from `other`.
    bool WaitForChange(const Image& other, long pixels) {
        return journeys::WaitUntil([&] { return Settled().CountDifferent(other, 24) > pixels; },
                                   40s);
    }
    // Waits until the settled view lies nearer to `near` than a quarter of the way from
    // `near` to `far`.
    bool WaitForViewNear(const Image& near, const Image& far) {
        const long span = near.CountDifferent(far, 24);
        return journeys::WaitUntil([&] { return Settled().CountDifferent(near, 24) * 4 < span; },
                                   40s);
    }
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    static double Share(const Image& img, const std::function<bool(Rgb)>& test) {
        long n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += test(img.at(x, y)) ? 1 : 0;
        return img.width() * img.height() > 0 ? double(n) / (img.width() * img.height()) : 0.0;
    }
    static bool Background(Rgb p) { return p.r == 192 && p.g == 192 && p.b == 192; }
};

TEST_F(ModelViewToolsJourney, PicksTheObjectUnderTheCursorAndClipsABox) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", MakeProject()}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    // The model from the project tree opens in its 3D view.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        screen().DoubleClick(main->x + 98, main->y + 182);
        opened = screen().WaitForScreen(
            [&](const Image& s) { return Share(View(s), Background) < 0.8; }, 20s);
    }
    ASSERT_TRUE(opened) << "the model was not drawn";
    ASSERT_TRUE(ScanDrawn()) << "the scan was not drawn";
    screen().MoveTo(kCx, kCy);
    const Image before = Settled();
    Shot("opened");

    // Z switches the Zoom tool off: a click no longer zooms. Ctrl+E takes the Select tool,
    // and a click on the plinth selects the object there, drawn in the selection colour.
    screen().Key("z");
    screen().Key("e", {"Control_L"});
    screen().Click(kCx, kCy);
    EXPECT_TRUE(WaitForChange(before, 200)) << "the click selected nothing";
    const Image picked = Settled();
    Shot("picked");
    // Escape ends the tool and clears the selection.
    screen().MoveTo(kCx, kCy);
    screen().Key("Escape");
    EXPECT_TRUE(WaitForViewNear(before, picked)) << "Escape kept the selection";

    // View > Clip 3D Area: the box window at the bottom left, the box the whole model.
    auto box = screen().DialogFromMenu("v", "b", "Clip 3D Area", 30s);
    ASSERT_TRUE(box) << "the clip box window did not appear";
    Shot("clip window");
    // The box's lower Z at 1.5 m, applied with Enter: the ground's scan and the plinth's
    // foot are cut away, the plinth's upper half stays.
    ClickAt(*box, 346, 81, 50, 50);
    screen().Key("a", {"Control_L"});
    screen().Type("1.5");
    screen().Key("Return");
    // A wheel notch over the view draws it again (Escape would close the box window).
    screen().MoveTo(kCx, kCy);
    screen().Wheel(kCx, kCy, 1);
    EXPECT_TRUE(WaitForChange(before, 2000)) << "the clip box cut nothing";
    const Image clipped = Settled();
    Shot("clipped");
    EXPECT_LT(journeys::DemonstrationScanShare(clipped),
              journeys::DemonstrationScanShare(before) / 4)
        << "the scan of the ground was kept";

    // Seen from the side along P1 to P2 (an elevation view, drawn to scale), the plinth's TIN
    // is left from the box's lower Z to its top: 1.5 of its 3 m. P1 and P2, 3.4 m apart on
    // the top's front edge, give the scale; the paving's points were cut with the ground.
    screen().Focus(*main);
    auto elevation = screen().DialogFromMenu("v", "e", "Elevation View Setup", 30s);
    ASSERT_TRUE(elevation) << "Elevation View Setup did not open";
    screen().Key("Down");
    screen().Key("Tab");
    screen().Key("Down");
    screen().Key("Down");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Elevation View Setup", 10s));
    double kept = 0.0;
    std::vector<std::pair<int, int>> crosses;
    const bool measured = screen().WaitForScreen(
        [&](const Image& s) {
            const Image view = View(s);
            crosses = journeys::RedCrosses(view);
            if (crosses.size() < 2)
                return false;
            const auto [left, right] = std::minmax_element(crosses.begin(), crosses.end());
            const double scale = (right->first - left->first) / 3.4;
            if (scale < 10.0 || std::abs(right->second - left->second) > 2)
                return false;
            // The lowest row of the TIN's green below the top, at the plinth's middle.
            const int x = (left->first + right->first) / 2;
            int bottom = left->second;
            for (int y = left->second; y < view.height(); ++y) {
                const Rgb p = view.at(x, y);
                if (p.g > p.r + 40 && p.g > p.b + 40)
                    bottom = y;
            }
            kept = (bottom - left->second) / scale;
            return std::abs(kept - 1.5) < 0.15;
        },
        20s);
    Shot("clipped from the side");
    EXPECT_TRUE(measured) << "the plinth is left " << kept << " m high, not 1.5 m, on "
                          << crosses.size() << " crosses";
    // Back to the view from above, the box still on.
    screen().Focus(*main);
    screen().MoveTo(kCx, kCy);
    ASSERT_TRUE(screen().OpenMenuByKey("v", 10s));
    screen().Key("t");  // "Top View", before "Thumbnail Size" of the same letter
    screen().Key("Return");
    Settled();

    // Clip 3D Area again switches the box off and hides its window: the ground is back.
    screen().Focus(*main);
    screen().MoveTo(kCx, kCy);
    ASSERT_TRUE(screen().OpenMenuByKey("v", 10s));
    screen().Key("b");
    EXPECT_TRUE(screen().WaitForNoWindow("Clip 3D Area", 10s));
    Redraw(*main);
    EXPECT_TRUE(
        journeys::WaitUntil([&] { return journeys::DemonstrationScanShare(Settled()) > 0.3; }, 30s))
        << "the ground did not come back";
    Shot("unclipped");
    ASSERT_TRUE(program().Running());
}

}  // namespace
