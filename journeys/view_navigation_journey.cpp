// The 3D view of the demonstration model as a surveyor moves round it: turned with the right
// button, panned with the left, zoomed with the wheel, focused on the plinth by a Ctrl+click
// and fitted again with Full Display.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "journeys/harness.h"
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
    // Waits until the view differs from `before` in more than `pixels` pixels, then for it to
    // settle (two shots alike).
    bool WaitForChange(const Image& before, long pixels) {
        Image last;
        if (!screen().WaitForScreen(
                [&](const Image& s) {
                    last = View(s);
                    return last.CountDifferent(View(before), 24) > pixels;
                },
                30s))
            return false;
        return screen().WaitForScreen(
            [&](const Image& s) {
                const Image now = View(s);
                const bool same = now.CountDifferent(last, 8) < 50;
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
    Image before = Shot("opened");

    // The right button turns the model.
    SlowDrag(kCx, kCy, kCx + 120, kCy + 60, 3);
    // Escape stops any turning the last step left.
    screen().Key("Escape");
    EXPECT_TRUE(WaitForChange(before, 2000)) << "the right drag did not turn the model";
    before = Shot("turned");

    // The left button pans it.
    SlowDrag(kCx, kCy, kCx - 100, kCy - 50, 1);
    EXPECT_TRUE(WaitForChange(before, 2000)) << "the left drag did not pan the model";
    before = Shot("panned");

    // The wheel zooms.
    screen().Wheel(kCx, kCy, 3);
    EXPECT_TRUE(WaitForChange(before, 2000)) << "the wheel did not zoom";
    before = Shot("zoomed");

    // Ctrl+click on the model: the point under the cursor comes to the view's centre.
    screen().MoveTo(kCx + 60, kCy + 40);
    screen().KeyDown("Control_L");
    screen().Click(kCx + 60, kCy + 40);
    screen().KeyUp("Control_L");
    EXPECT_TRUE(WaitForChange(before, 2000)) << "Focus to Object did not move the model";
    before = Shot("focused");

    // Full Display (W) fits the model again.
    screen().Key("w");
    EXPECT_TRUE(WaitForChange(before, 2000)) << "Full Display did not fit the model again";
    Shot("full_display");
    ASSERT_TRUE(program().Running());
}

}  // namespace
