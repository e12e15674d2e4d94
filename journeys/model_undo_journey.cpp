// A point of the demonstration model moved from the coordinate list, the move taken back
// with Undo and made again with Redo, then the model closed without saving and opened
// again: the 3D view follows every step and the saved model is never touched.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "journeys/harness.h"

namespace {

using namespace std::chrono_literals;
using journeys::Image;
using journeys::Journey;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class ModelUndoJourney : public Journey {
protected:
    // A project that lists a copy of the demonstration model.
    std::string MakeProject() {
        const journeys::DemonstrationProject made =
            journeys::MakeDemonstrationProject(WorkFolder());
        model_ = made.model;
        return made.project;
    }
    // The model's 3D view, right of the panes.
    Image View(const Image& s) const { return s.Crop(viewX_, viewY_, viewW_, viewH_); }
    // The view once it has stopped changing (the TINs and the scan are drawn in passes).
    Image Settled() { return screen().WaitForStill(viewX_, viewY_, viewW_, viewH_, 30s); }
    // Waits until the scan is drawn over the ground's TIN.
    bool ScanDrawn() {
        return screen().WaitForScreen(
            [&](const Image& s) { return journeys::DemonstrationScanShare(View(s)) > 0.2; }, 60s);
    }
    // A full frame of the view: Escape over it ends no tool here and repaints it.
    void Redraw(const journeys::WindowInfo& main) {
        screen().Focus(main);
        screen().MoveTo(viewX() + viewW() / 2, viewY() + viewH() / 2);
        screen().Key("Escape");
    }
    // The pixels where one view shows its extent box and grid lines and the other does not.
    // The lines are drawn over everything in one colour and follow the model's extent (the
    // moved point lifts it from 3 m to 6 m), whereas the ground shows the TIN or the scan
    // depending on how far the view's passes have got: a picture of the same data differs
    // there from frame to frame, the lines do not.
    static long LinesApart(const Image& a, const Image& b) {
        if (a.width() != b.width() || a.height() != b.height())
            return -1;
        const auto line = [](journeys::Rgb c) {
            return std::abs(c.r - kLines.r) <= 4 && std::abs(c.g - kLines.g) <= 4 &&
                   std::abs(c.b - kLines.b) <= 4;
        };
        long apart = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                apart += line(a.at(x, y)) != line(b.at(x, y)) ? 1 : 0;
        return apart;
    }
    // Whether a window's face (the closed list, still on the screen) lies over the upper
    // three quarters of the view, where the model view shows no such grey.
    static bool WindowOver(const Image& view) {
        long face = 0;
        for (int y = 0; y < view.height() * 3 / 4; ++y)
            for (int x = 0; x < view.width(); ++x) {
                const journeys::Rgb c = view.at(x, y);
                face +=
                    std::abs(c.r - 239) <= 3 && std::abs(c.g - 239) <= 3 && std::abs(c.b - 239) <= 3
                        ? 1
                        : 0;
            }
        return face > 1000;
    }
    // Waits until the settled view's lines lie nearer to those of `near` than a quarter of
    // the way from `near` to `far`.
    bool WaitForViewNear(const Image& near, const Image& far) {
        const long span = LinesApart(near, far);
        return journeys::WaitUntil([&] { return LinesApart(Settled(), near) * 4 < span; }, 40s);
    }
    // Ctrl and the key until the view's lines come near `near`: a loaded program right after
    // a menu may let the keys pass, and the one step there is cannot be taken twice, so a
    // second press does no harm.
    bool SendUntilNear(const std::string& key, const Image& near, const Image& far,
                       const std::function<void()>& fit) {
        const long span = LinesApart(near, far);
        for (int attempt = 0; attempt < 3; ++attempt) {
            screen().MoveTo(viewX_ + viewW_ / 2, viewY_ + viewH_ / 2);
            screen().Key(key, {"Control_L"});
            fit();
            if (journeys::WaitUntil([&] { return LinesApart(Settled(), near) * 4 < span; }, 20s))
                return true;
        }
        return false;
    }
    // The dialog of an item of the Data menu chosen with the mouse (Coordinate List at
    // 141 pixels down), tried again after an Escape when a loaded program let the click
    // pass.
    std::optional<journeys::WindowInfo> OpenFromDataMenu(int y, const std::string& title) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const Image before = screen().Capture(200, 20, 200, 30);
            screen().Click(227, 8);
            if (screen().WaitForScreen(
                    [&](const Image& shot) {
                        return shot.Crop(200, 20, 200, 30).CountDifferent(before) > 100;
                    },
                    3s)) {
                screen().Click(286, y);
                if (auto dialog = screen().WaitForDialog(title, 5s))
                    return dialog;
            }
            screen().Key("Escape");
        }
        return std::nullopt;
    }
    // A click at a point of a dialog given in the units of its template (`cx` by `cy`).
    void ClickAt(const journeys::WindowInfo& w, int cx, int cy, double x, double y) {
        screen().Click(w.x + int(x * w.width / cx), w.y + int(y * w.height / cy));
    }
    bool OpenModel(int rowX, int rowY) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            screen().DoubleClick(rowX, rowY);
            if (screen().WaitForScreen(
                    [](const Image& s) {
                        return s.ShareOf(journeys::kDemonstrationTinGreen, 12) > 0.005;
                    },
                    20s))
                return true;
        }
        return false;
    }
    int viewX() const { return viewX_; }
    int viewY() const { return viewY_; }
    int viewW() const { return viewW_; }
    int viewH() const { return viewH_; }
    static constexpr journeys::Rgb kLines{64, 128, 128};
    std::string model_;
    int viewX_ = 0, viewY_ = 0, viewW_ = 0, viewH_ = 0;
};

TEST_F(ModelUndoJourney, MovesAPointUndoesRedoesAndClosesWithoutSaving) {
    WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
    WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
    WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
    const std::string project = MakeProject();
    const std::string pointFile = model_ + "Monument.point";
    const std::string saved = journeys::ReadFile(pointFile);
    ASSERT_NE(saved.find("P1,-1.700000,-1.700000,3.000000,GCP,"), std::string::npos);
    ASSERT_TRUE(Launch(kSceneWeaverProgram, {"/nosplash", project}));
    auto main = screen().WaitForWindow(kSceneWeaverTitle, 30s);
    ASSERT_TRUE(main) << "the main window did not appear";
    viewX_ = main->x + 420;
    viewY_ = main->y + 170;
    viewW_ = main->width - 440;
    viewH_ = main->height - 260;
    const int rowX = main->x + 98, rowY = main->y + 182;
    ASSERT_TRUE(OpenModel(rowX, rowY)) << "the model did not open";
    ASSERT_TRUE(ScanDrawn()) << "the scan was not drawn";
    const Image before = Settled();
    Shot("opened");

    // Data > Coordinate List, the first row (P1, the plinth's top corner), Change: its
    // height becomes 6 m, lifting the point and its label above the plinth.
    auto list = OpenFromDataMenu(141, "Coordinate List");
    ASSERT_TRUE(list) << "the coordinate list did not appear";
    screen().Click(list->x + int(10.0 * list->width / 420) + 70,
                   list->y + int(22.0 * list->height / 230) + 34);
    ClickAt(*list, 420, 230, 178, 213);  // Change
    auto change = screen().WaitForDialog("Change Point", 10s);
    ASSERT_TRUE(change) << "the point's dialog did not appear";
    ClickAt(*change, 220, 140, 110, 94);  // Z
    screen().Key("a", {"Control_L"});
    screen().Type("6");
    Shot("change point");
    ClickAt(*change, 220, 140, 125, 127);  // OK
    ASSERT_TRUE(screen().WaitForNoWindow("Change Point", 10s));
    Shot("point changed");
    ClickAt(*list, 420, 230, 385, 213);  // Close
    ASSERT_TRUE(screen().WaitForNoWindow("Coordinate List", 10s));
    // The main window takes the keys again; a full frame of the view after each step.
    screen().Focus(*main);
    const auto fit = [&] {
        Redraw(*main);
        screen().MoveTo(viewX_ + viewW_ / 2, viewY_ + viewH_ / 2);
    };
    // On a loaded machine the closed list may still be on the screen for a while: the moved
    // view counts once nothing lies over it, asking for a full frame each time.
    Image moved;
    EXPECT_TRUE(journeys::WaitUntil(
        [&] {
            fit();
            moved = Settled();
            return LinesApart(moved, before) > 400 && !WindowOver(moved);
        },
        60s))
        << "the view did not show the moved point";
    Shot("moved");

    // The Edit menu names the change it would take back.
    ASSERT_TRUE(screen().OpenMenuByKey("e", 10s)) << "the Edit menu did not open";
    Shot("edit menu");
    screen().Key("Escape");
    screen().Key("Escape");

    // Ctrl+Z puts the point back, Ctrl+Y moves it again.
    screen().Focus(*main);
    screen().MoveTo(viewX_ + viewW_ / 2, viewY_ + viewH_ / 2);
    EXPECT_TRUE(SendUntilNear("z", before, moved, fit)) << "Undo did not put the point back";
    Shot("undone");
    screen().Focus(*main);
    screen().MoveTo(viewX_ + viewW_ / 2, viewY_ + viewH_ / 2);
    EXPECT_TRUE(SendUntilNear("y", moved, before, fit)) << "Redo did not move the point again";
    Shot("redone");

    // File > Close Model, and No to saving: the saved points are untouched.
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s)) << "the File menu did not open";
    screen().Key("c");
    const auto question = [&] {
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.id != main->id && w.title.find("Scene Weaver") != std::string::npos &&
                w.width < main->width / 2)
                return true;
        return false;
    };
    ASSERT_TRUE(journeys::WaitUntil(question, 10s)) << "no question about saving";
    Shot("save question");
    screen().Key("n");
    ASSERT_TRUE(screen().WaitForScreen(
        [](const Image& s) { return s.ShareOf(journeys::kDemonstrationTinGreen, 12) < 0.0005; },
        10s))
        << "the model did not close";
    EXPECT_EQ(journeys::ReadFile(pointFile), saved) << "closing without saving changed the points";

    // Opened again, the point is where it was saved.
    ASSERT_TRUE(OpenModel(rowX, rowY)) << "the model did not open again";
    ASSERT_TRUE(ScanDrawn()) << "the scan was not drawn again";
    EXPECT_TRUE(WaitForViewNear(before, moved)) << "the reopened model differs from the saved";
    Shot("reopened");
}

}  // namespace
