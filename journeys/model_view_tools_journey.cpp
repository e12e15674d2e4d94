// The 3D view's tools on the demonstration model as a surveyor reaches them with the mouse:
// the Zoom tool switched off so that clicks go to the tools, the Select tool picking the
// object under the cursor, and the clip box of Clip 3D Area cutting the model at a height.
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

constexpr const char* kProgram = SW_SCENEWEAVER;
constexpr const char* kProfile = "Scene Weaver";

// The model view's part of the maximised window on the 1280 x 1024 screen, below the tool
// bars and above the status bar, right of the panes.
constexpr int kViewX = 420, kViewY = 170, kViewW = 700, kViewH = 640;
constexpr int kCx = kViewX + kViewW / 2, kCy = kViewY + kViewH / 2;

class ModelViewToolsJourney : public Journey {
protected:
    std::string CopyModel() {
        namespace fs = std::filesystem;
        fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument",
                 fs::path(WorkFolder()) / "Monument", fs::copy_options::recursive);
        return WorkFolder() + "/Monument/Monument.swm";
    }
    Image View(const Image& s) const { return s.Crop(kViewX, kViewY, kViewW, kViewH); }
    // A screenshot kept with the journey; with SW_JOURNEY_SHOTS set, also saved there.
    Image Keep(const std::string& label) {
        Image shot = Shot(label);
        if (const char* dir = std::getenv("SW_JOURNEY_SHOTS"))
            shot.SavePng(std::string(dir) + "/tools_" + label + ".png");
        return shot;
    }
    // The view once two shots are alike.
    Image Settled() {
        Image last, now;
        screen().WaitForScreen(
            [&](const Image& s) {
                now = View(s);
                const bool same = !last.empty() && now.CountDifferent(last, 8) < 20;
                last = now;
                return same;
            },
            30s);
        return now;
    }
    // Waits until the settled view is within `pixels` of `expected` (`near`) or further.
    bool WaitForView(const Image& expected, bool near, long pixels) {
        return journeys::WaitUntil(
            [&] {
                const long d = Settled().CountDifferent(expected, 24);
                return near ? d <= pixels : d > pixels;
            },
            30s);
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
    WriteProfile(kProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kProfile, "System", "Unit", "0");
    WriteProfile(kProfile, "System", "ZenithType", "0");
    ASSERT_TRUE(Launch(kProgram, {"/nosplash", CopyModel()}));
    ASSERT_TRUE(screen().WaitForWindow("Monument", 60s)) << "the model's window did not appear";
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return Share(View(s), Background) < 0.8; }, 60s))
        << "the model was not drawn";
    // F4: the model screen, whose menu and keys hold the view's commands.
    screen().MoveTo(kCx, kCy);
    screen().Key("F4");
    const Image before = Settled();
    Keep("opened");

    // Z switches the Zoom tool off: a click no longer zooms. Ctrl+E takes the Select tool,
    // and a click on the plinth selects the object there, drawn in the selection colour.
    screen().Key("z");
    screen().Key("e", {"Control_L"});
    screen().Click(kCx, kCy);
    EXPECT_TRUE(WaitForView(before, false, 200)) << "the click selected nothing";
    Keep("picked");
    // Escape ends the tool and clears the selection.
    screen().MoveTo(kCx, kCy);
    screen().Key("Escape");
    EXPECT_TRUE(WaitForView(before, true, 200)) << "Escape kept the selection";

    // View > Clip 3D Area: the box window at the bottom left, the box the whole model.
    ASSERT_TRUE(screen().OpenMenuByKey("v", 10s)) << "the View menu did not open";
    screen().Key("b");
    auto box = screen().WaitForDialog("Clip 3D Area", 10s);
    ASSERT_TRUE(box) << "the clip box window did not appear";
    Keep("clip window");
    // The box's lower Z at 1.5 m: the ground and the plinth's foot are cut away.
    ClickAt(*box, 346, 81, 50, 50);
    screen().Key("a", {"Control_L"});
    screen().Type("1.5");
    screen().Key("Return");
    EXPECT_TRUE(WaitForView(before, false, 2000)) << "the clip box cut nothing";
    const Image clipped = Settled();
    Keep("clipped");
    EXPECT_GT(Share(clipped, Background), Share(before, Background) + 0.02)
        << "the clipped model does not show more background";

    // Clip 3D Area again switches the box off: the whole model comes back.
    screen().MoveTo(kCx, kCy);
    ASSERT_TRUE(screen().OpenMenuByKey("v", 10s));
    screen().Key("b");
    EXPECT_TRUE(screen().WaitForNoWindow("Clip 3D Area", 10s));
    EXPECT_TRUE(WaitForView(before, true, 500)) << "the model did not come back whole";
    Keep("unclipped");
    ASSERT_TRUE(program().Running());
}

}  // namespace
