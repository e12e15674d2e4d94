// The model view's own dialogs from its keys and View menu on the demonstration model:
// Displayed Items (Shift+V) hides the points and the TIN and shows them again, Input Scale
// sets the scale the points are drawn at, Angles turns the view to typed angles, the status
// bar reading each typed value back, and the preview limits open and close.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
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

// The model view's part of the maximised window, right of the panes, below the tool bars.
constexpr int kViewX = 420, kViewY = 170, kViewW = 700, kViewH = 640;
constexpr int kCx = kViewX + kViewW / 2, kCy = kViewY + kViewH / 2;

using Crosses = std::vector<std::pair<int, int>>;

class ViewDialogsJourney : public Journey {
protected:
    std::string CopyModel() {
        namespace fs = std::filesystem;
        fs::copy(fs::path(testsupport::SourceDir()) / "samples" / "Monument",
                 fs::path(WorkFolder()) / "Monument", fs::copy_options::recursive);
        // The demonstration scan lies over the ground's TIN: the copy lists it hidden, so
        // that the view shows the TIN alone whenever it reads the model's clouds again.
        EXPECT_TRUE(
            testsupport::WriteFileBytes(WorkFolder() + "/Monument/Monument.cloudlist",
                                        "PTCLDLIST_1.00\r\nscan/Courtyard.cl3,Courtyard,1,0\r\n"));
        return WorkFolder() + "/Monument/Monument.swm";
    }
    Image View(const Image& s) const { return s.Crop(kViewX, kViewY, kViewW, kViewH); }

    // The middles of the red crosses that mark the model's points, in view coordinates,
    // sorted.
    static Crosses RedCrosses(const Image& view) {
        Crosses middles = journeys::RedCrosses(view);
        std::sort(middles.begin(), middles.end());
        return middles;
    }
    // How far apart the leftmost and the rightmost crosses stand.
    static int Span(const Crosses& points) {
        if (points.empty())
            return 0;
        const auto [lo, hi] =
            std::minmax_element(points.begin(), points.end(),
                                [](const auto& p, const auto& q) { return p.first < q.first; });
        return hi->first - lo->first;
    }
    static double GreenShare(const Image& view) {
        return view.ShareOf(journeys::kDemonstrationTinGreen, 12);
    }
    // The crosses once six shots in a row agree and `accept` holds for them.
    Crosses SettledCrosses(const std::function<bool(const Crosses&)>& accept) {
        Crosses last, now;
        int same = 0;
        const bool settled = screen().WaitForScreen(
            [&](const Image& s) {
                now = RedCrosses(View(s));
                same = now == last ? same + 1 : 0;
                last = now;
                return same >= 5 && accept(now);
            },
            60s);
        EXPECT_TRUE(settled) << "the view did not come to rest as expected";
        return now;
    }
    // The View menu's item reached by `keys`, tried until the dialog titled `title` is up.
    std::optional<journeys::WindowInfo> FromViewMenu(const std::vector<std::string>& keys,
                                                     const std::string& title) {
        std::optional<journeys::WindowInfo> dialog;
        journeys::WaitUntil(
            [&] {
                screen().MoveTo(kCx, kCy);
                if (!screen().OpenMenuByKey("v", 5s))
                    return false;
                for (const std::string& k : keys)
                    screen().Key(k);
                dialog = screen().WaitForDialog(title, 5s);
                if (!dialog)
                    screen().Key("Escape");
                return dialog.has_value();
            },
            40s);
        return dialog;
    }
    // Types the three angles into the open Angles dialog and presses OK.
    void TypeAngles(const std::string& omega, const std::string& phi, const std::string& kappa) {
        auto dialog = FromViewMenu({"a", "a", "Return"}, "Rotation Angles");
        ASSERT_TRUE(dialog) << "Angles did not open";
        for (const std::string* v : {&omega, &phi, &kappa}) {
            screen().Key("a", {"Control_L"});
            screen().Type(*v);
            screen().Key("Tab");
        }
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Rotation Angles", 10s)) << "the angles were refused";
    }
    // The status bar's pane that starts with `head` ("ANGLE ", "SCALE "), as a screen reader
    // reads the main window; empty when none was read.
    std::string StatusPane(const std::string& head) {
        const std::optional<journeys::WindowInfo> main =
            screen().FindWindow(journeys::kSceneWeaverTitle);
        if (!main)
            return {};
        for (const std::string& text : DialogTexts(*main, 5s))
            if (text.rfind(head, 0) == 0)
                return text;
        return {};
    }
    // Whether the pane comes to read `text`; the last reading is kept for the message.
    bool StatusComesToRead(const std::string& text, std::string& last) {
        const std::string head = text.substr(0, text.find(' ') + 1);
        return journeys::WaitUntil(
            [&] {
                last = StatusPane(head);
                return last == text;
            },
            20s);
    }
    void TypeScale(const std::string& scale) {
        auto dialog = FromViewMenu({"i", "i", "Return"}, "Display Scale");
        ASSERT_TRUE(dialog) << "Input Scale did not open";
        screen().Key("a", {"Control_L"});
        screen().Type(scale);
        screen().Key("Return");
        ASSERT_TRUE(screen().WaitForNoWindow("Display Scale", 10s)) << "the scale was refused";
    }
};

TEST_F(ViewDialogsJourney, HidesAndShowsItemsAndTakesTypedScaleAndAngles) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    ASSERT_TRUE(
        Launch(kSceneWeaverProgram, {"/nosplash", CopyModel()}, AccessibilityEnvironment()));
    ASSERT_TRUE(screen().WaitForWindow("Monument", 60s)) << "the model's window did not appear";
    ASSERT_TRUE(
        screen().WaitForScreen([&](const Image& s) { return GreenShare(View(s)) > 0.005; }, 60s))
        << "the model was not drawn";
    screen().MoveTo(kCx, kCy);
    screen().Key("F4");
    ASSERT_TRUE(
        screen().WaitForScreen([&](const Image& s) { return GreenShare(View(s)) > 0.05; }, 60s))
        << "the view does not show the TIN";
    const Crosses opened = SettledCrosses([](const Crosses& c) { return c.size() >= 4; });
    ASSERT_GE(opened.size(), 4u) << "the view shows too few of the model's points";
    const double green = GreenShare(View(screen().Capture()));
    Shot("opened");

    // Shift+V: the first box is "Point"; off, the crosses go and the TIN stays.
    std::optional<journeys::WindowInfo> items;
    journeys::WaitUntil(
        [&] {
            screen().MoveTo(kCx, kCy);
            screen().Key("V", {"Shift_L"});
            items = screen().WaitForDialog("Displayed Items", 5s);
            return items.has_value();
        },
        30s);
    ASSERT_TRUE(items) << "Shift+V did not open Displayed Items";
    screen().Key("space");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Displayed Items", 10s));
    SettledCrosses([](const Crosses& c) { return c.empty(); });
    EXPECT_GT(GreenShare(View(screen().Capture())), green / 2) << "the TIN went with the points";
    Shot("points hidden");
    // Again: the points back where they were; then the TIN ("TIN", three boxes on) off.
    screen().Key("V", {"Shift_L"});
    ASSERT_TRUE(screen().WaitForDialog("Displayed Items", 10s));
    screen().Key("space");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Displayed Items", 10s));
    EXPECT_EQ(SettledCrosses([&](const Crosses& c) { return c == opened; }), opened);
    screen().Key("V", {"Shift_L"});
    ASSERT_TRUE(screen().WaitForDialog("Displayed Items", 10s));
    for (int i = 0; i < 3; ++i)
        screen().Key("Tab");
    screen().Key("space");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Displayed Items", 10s));
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return GreenShare(View(s)) < green / 20; }, 20s))
        << "the TIN was not hidden";
    Shot("TIN hidden");
    screen().Key("V", {"Shift_L"});
    ASSERT_TRUE(screen().WaitForDialog("Displayed Items", 10s));
    for (int i = 0; i < 3; ++i)
        screen().Key("Tab");
    screen().Key("space");
    screen().Key("Return");
    ASSERT_TRUE(screen().WaitForNoWindow("Displayed Items", 10s));
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return GreenShare(View(s)) > green / 2; }, 20s))
        << "the TIN did not come back";

    // Input Scale, seen from above in the parallel projection (Ctrl+Shift+P from the
    // perspective one), is pixels to the metre: the outermost points, P8 and P9, stand
    // 12 m apart.
    screen().MoveTo(kCx, kCy);
    screen().Key("P", {"Control_L", "Shift_L"});
    std::string pane;
    TypeScale("20");
    EXPECT_TRUE(StatusComesToRead("SCALE 20", pane)) << "the status bar reads " << pane;
    const Crosses at20 = SettledCrosses([&](const Crosses& c) { return c != opened; });
    Shot("scale 20");
    TypeScale("40");
    EXPECT_TRUE(StatusComesToRead("SCALE 40", pane)) << "the status bar reads " << pane;
    const Crosses at40 = SettledCrosses([&](const Crosses& c) { return c != at20; });
    Shot("scale 40");
    ASSERT_GE(at20.size(), 4u);
    ASSERT_GE(at40.size(), 4u);
    EXPECT_NEAR(Span(at20), 12 * 20, 3);
    EXPECT_NEAR(Span(at40), 12 * 40, 3);

    // Angles: the front view's omega typed after another direction gives the front view's
    // picture of the points again.
    const auto still = [&] { return screen().WaitForStill(kViewX, kViewY, kViewW, kViewH, 20s); };
    const Image before = still();
    journeys::WaitUntil(
        [&] {
            screen().MoveTo(kCx, kCy);
            if (!screen().OpenMenuByKey("v", 5s))
                return false;
            screen().Key("f");
            return screen().WaitForScreen(
                [&](const Image& s) { return View(s).CountDifferent(before) > 20000; }, 10s);
        },
        40s);
    const Image frontView = still();
    Shot("front view");
    TypeAngles("0", "0", "0");
    EXPECT_TRUE(StatusComesToRead("ANGLE 0.000, 0.000, 0.000", pane))
        << "the status bar reads " << pane;
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return View(s).CountDifferent(frontView) > 20000; }, 20s))
        << "the typed angles did not turn the view";
    const Image fromAbove = still();
    TypeAngles("12.5", "-30.25", "45");
    EXPECT_TRUE(StatusComesToRead("ANGLE 12.500, -30.250, 45.000", pane))
        << "the status bar reads " << pane;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return View(s).CountDifferent(fromAbove) > 20000; }, 20s))
        << "the typed angles did not turn the view";
    Shot("angles 12.5 -30.25 45");
    still();
    TypeAngles("-90", "0", "0");
    EXPECT_TRUE(StatusComesToRead("ANGLE -90.000, 0.000, 0.000", pane))
        << "the status bar reads " << pane;
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return View(s).CountDifferent(frontView) < kViewW * kViewH / 200; },
        20s))
        << "typed front angles did not give the front view";
    Shot("angles typed");

    // Preview Settings opens on its two limits and closes.
    auto preview = FromViewMenu({"d", "d", "Return"}, "Preview Settings");
    ASSERT_TRUE(preview) << "Preview Settings did not open";
    Shot("preview settings");
    screen().Key("Return");
    EXPECT_TRUE(screen().WaitForNoWindow("Preview Settings", 10s));
}

}  // namespace
