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
    // Waits until the scan is drawn over the ground's TIN, asking for a full frame before
    // each look when `fit` is given.
    bool ScanDrawn(const std::function<void()>& fit = {}) {
        return journeys::WaitUntil(
            [&] {
                if (fit)
                    fit();
                return journeys::DemonstrationScanShare(Settled()) > 0.2;
            },
            90s);
    }
    // A full frame of the view: Escape over it ends no tool here and repaints it.
    void Redraw(const journeys::WindowInfo& main) {
        screen().Focus(main);
        screen().MoveTo(viewX() + viewW() / 2, viewY() + viewH() / 2);
        screen().Key("Escape");
    }
    // The columns of the outer vertical edges of the extent box the view draws round the
    // model in one colour: the moved point lifts the extent from 3 m to 6 m, which widens
    // the box towards the viewer. The ground shows the TIN or the scan depending on how far
    // the view's passes have got, and other lines may lie over the box's for a frame, but
    // its outermost edges stay where the extent puts them.
    struct Span {
        int left = -1, right = -1;
    };
    static Span LinesSpan(const Image& view) {
        Span span;
        for (int x = 0; x < view.width(); ++x) {
            int n = 0;
            for (int y = 0; y < view.height(); ++y) {
                const journeys::Rgb c = view.at(x, y);
                n += std::abs(c.r - kLines.r) <= 4 && std::abs(c.g - kLines.g) <= 4 &&
                             std::abs(c.b - kLines.b) <= 4
                         ? 1
                         : 0;
            }
            if (n < 40)
                continue;
            if (span.left < 0)
                span.left = x;
            span.right = x;
        }
        return span;
    }
    static bool SpansAlike(const Span& a, const Span& b) {
        return a.left >= 0 && b.left >= 0 && std::abs(a.left - b.left) <= 2 &&
               std::abs(a.right - b.right) <= 2;
    }
    static bool Widened(const Span& moved, const Span& before) {
        return moved.left >= 0 && before.left >= 0 && moved.left <= before.left - 6 &&
               moved.right >= before.right + 6;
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
    // Waits until the settled view's extent box stands where it stands in `near`, asking
    // for a full frame before each look when `fit` is given.
    bool WaitForViewLike(const Image& near, const std::function<void()>& fit = {}) {
        const Span want = LinesSpan(near);
        return journeys::WaitUntil(
            [&] {
                if (fit)
                    fit();
                return SpansAlike(LinesSpan(Settled()), want);
            },
            60s);
    }
    // Whether the Edit menu offers Undo and Redo, its first two items, read from the open
    // menu: an item that is offered shows dark text or the highlight, one that is not grey.
    struct UndoRedo {
        bool undo = false, redo = false;
        bool operator==(const UndoRedo&) const = default;
    };
    std::optional<UndoRedo> ReadEditMenu(const journeys::WindowInfo& main) {
        screen().Focus(main);
        const size_t windows = screen().Windows().size();
        if (!screen().OpenMenuByKey("e", 10s))
            return std::nullopt;
        std::optional<journeys::WindowInfo> menu;
        for (const journeys::WindowInfo& w : screen().Windows())
            if (w.id != main.id && w.height > 44)
                menu = w;
        std::optional<UndoRedo> state;
        // Before the program has painted the menu, the tool bars and the tree below it
        // read as two offered items.
        if (menu && !screen().WaitForMenuFace(*menu, 10s))
            menu.reset();
        if (menu) {
            // Right of the menu bar's highlighted title, from a little above the window.
            const int left = menu->x + 60, width = menu->width - 64, top = menu->y - 10;
            const Image items = screen().WaitForStill(left, top, width, 90, 5s);
            const auto white = [](journeys::Rgb c) { return c.r > 245 && c.g > 245 && c.b > 245; };
            const auto highlight = [](journeys::Rgb c) { return c.b > 150 && c.r < 120; };
            const auto dark = [](journeys::Rgb c) { return c.r < 90 && c.g < 90 && c.b < 90; };
            const auto count = [&](int y, const std::function<bool(journeys::Rgb)>& is) {
                int n = 0;
                for (int x = 0; x < items.width(); ++x)
                    n += is(items.at(x, y)) ? 1 : 0;
                return n;
            };
            // The first item's row begins where the background or the highlight fills it.
            int first = -1;
            for (int y = 0; y < items.height() && first < 0; ++y)
                if (count(y, [&](journeys::Rgb c) { return white(c) || highlight(c); }) >
                    items.width() * 9 / 10)
                    first = y;
            const auto offered = [&](int from, int to) {
                int marked = 0;
                for (int y = from; y < to && y < items.height(); ++y)
                    marked += count(y, [&](journeys::Rgb c) { return dark(c) || highlight(c); });
                return marked > 30;
            };
            if (first >= 0)
                state = UndoRedo{offered(first, first + 20), offered(first + 22, first + 41)};
            Shot(!state ? std::string("edit menu unread")
                        : std::string("edit menu undo ") + (state->undo ? "on" : "off") + " redo " +
                              (state->redo ? "on" : "off"));
        }
        for (int attempt = 0; attempt < 3 && screen().Windows().size() > windows; ++attempt) {
            screen().Key("Escape");
            journeys::WaitUntil([&] { return screen().Windows().size() <= windows; }, 2s);
        }
        // The menu bar lets go of the keyboard; over the view Escape ends no tool here.
        screen().Key("Escape");
        return state;
    }
    // Ctrl and the key, until the Edit menu shows `after`: a loaded program right after a
    // menu may let the keys pass, which the menu shows as the state `before` still, and
    // only then is the key sent again.
    bool SendUntilMenuShows(const journeys::WindowInfo& main, const std::string& key,
                            const UndoRedo& before, const UndoRedo& after) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            screen().Focus(main);
            screen().MoveTo(viewX_ + viewW_ / 2, viewY_ + viewH_ / 2);
            screen().Key(key, {"Control_L"});
            const std::optional<UndoRedo> now = ReadEditMenu(main);
            if (now == after)
                return true;
            if (now && *now != before)
                return false;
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
            return Widened(LinesSpan(moved), LinesSpan(before)) && !WindowOver(moved);
        },
        60s))
        << "the view did not show the moved point";
    Shot("moved");

    // The Edit menu offers the change to take back, and nothing to make again.
    const std::optional<UndoRedo> offered = ReadEditMenu(*main);
    ASSERT_TRUE(offered) << "the Edit menu did not open";
    EXPECT_EQ(*offered, (UndoRedo{true, false}));

    // Ctrl+Z puts the point back, Ctrl+Y moves it again; the Edit menu follows each and the
    // view shows it once it has drawn.
    ASSERT_TRUE(SendUntilMenuShows(*main, "z", {true, false}, {false, true}))
        << "Undo was not taken";
    EXPECT_TRUE(WaitForViewLike(before, fit)) << "Undo did not put the point back";
    Shot("undone");
    ASSERT_TRUE(SendUntilMenuShows(*main, "y", {false, true}, {true, false}))
        << "Redo was not taken";
    EXPECT_TRUE(WaitForViewLike(moved, fit)) << "Redo did not move the point again";
    Shot("redone");

    // File > Close Model, and No to saving: the saved points are untouched.
    ASSERT_TRUE(screen().OpenMenuByKey("f", 10s)) << "the File menu did not open";
    screen().Key("c");
    // No is given only once the question holds the keyboard: a key sent before is lost.
    ASSERT_TRUE(AnswerMessageBox("save question", 10s, "n")) << "no question about saving";
    // Closed, the model leaves the Objects pane empty; the view may turn grey before that.
    const auto objectsEmpty = [&](const Image& s) {
        return s.Crop(main->x + 4, main->y + 495, 180, 300)
                   .ShareOf(journeys::Rgb{255, 255, 255}, 8) > 0.995;
    };
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.ShareOf(journeys::kDemonstrationTinGreen, 12) < 0.0005 && objectsEmpty(s);
        },
        30s))
        << "the model did not close";
    EXPECT_EQ(journeys::ReadFile(pointFile), saved) << "closing without saving changed the points";

    // Opened again, the point is where it was saved.
    ASSERT_TRUE(OpenModel(rowX, rowY)) << "the model did not open again";
    ASSERT_TRUE(ScanDrawn(fit)) << "the scan was not drawn again";
    EXPECT_TRUE(WaitForViewLike(before, fit)) << "the reopened model differs from the saved";
    Shot("reopened");
}

}  // namespace
