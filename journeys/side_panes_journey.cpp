// The side panes as a user reaches them: the demonstration model's thumbnails in the Image
// List pane with its own menu on the right button, its cameras and images in the Images pane, an
// image opened from there with its thumbnail following and its read-outs in the status bar, and the
// TINs hidden from the Object Tree.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "journeys/harness.h"
#include "tests/support/file_bytes.h"

namespace {

using namespace std::chrono_literals;
using journeys::Band;
using journeys::Image;
using journeys::Journey;
using journeys::Rgb;

using journeys::kSceneWeaverProfile;
using journeys::kSceneWeaverProgram;
using journeys::kSceneWeaverTitle;

class SidePanesJourney : public Journey {
protected:
    std::optional<journeys::WindowInfo> StartWithSampleProject() {
        namespace fs = std::filesystem;
        WriteProfile(kSceneWeaverProfile, "System", "CoordinateSystem", "0");
        WriteProfile(kSceneWeaverProfile, "System", "Unit", "0");
        WriteProfile(kSceneWeaverProfile, "System", "ZenithType", "0");
        const fs::path samples = fs::path(testsupport::SourceDir()) / "samples";
        fs::copy(samples / "Monument", fs::path(WorkFolder()) / "Monument",
                 fs::copy_options::recursive);
        fs::copy_file(samples / "Monument.swj", fs::path(WorkFolder()) / "Monument.swj");
        if (!Launch(kSceneWeaverProgram, {"/nosplash", WorkFolder() + "/Monument.swj"}))
            return std::nullopt;
        return screen().WaitForWindow(kSceneWeaverTitle, 30s);
    }

    // The lines of dark text of the `index`-th left tree, in screen coordinates.
    std::vector<Band> TreeRows(size_t index) { return journeys::LeftTreeRows(screen(), index); }

    static double TinShare(const Image& shot) { return shot.ShareOf(Rgb{0, 255, 0}, 30); }

    // The project's branch, then its model, from the Project pane.
    bool OpenModel() {
        std::vector<Band> rows;
        if (!journeys::WaitUntil([&] { return !(rows = TreeRows(0)).empty(); }, 20s))
            return false;
        const Band project = rows[0];
        screen().DoubleClick(project.MiddleX(), project.MiddleY());
        auto below = [&] {
            rows = TreeRows(0);
            std::erase_if(rows, [&](const Band& b) { return b.top <= project.bottom; });
            return !rows.empty();
        };
        if (!journeys::WaitUntil(below, 10s))
            return false;
        screen().DoubleClick(rows[0].MiddleX(), rows[0].MiddleY());
        return screen().WaitForScreen([](const Image& s) { return TinShare(s) > 0.05; }, 30s);
    }
};

TEST_F(SidePanesJourney, ThumbnailsTinsHiddenAndAnImageOpenedFromTheTree) {
    auto main = StartWithSampleProject();
    ASSERT_TRUE(main) << "the main window did not appear";
    const int w = ScreenWidth(), h = ScreenHeight();

    // The Image List pane along the bottom is empty before a model is open.
    const int listTop = h - 170, listHeight = 120;
    const Image emptyList = Shot("project open").Crop(0, listTop, w, listHeight);
    ASSERT_TRUE(OpenModel()) << "the model's 3D view did not show the model";
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(0, listTop, w, listHeight).CountDifferent(emptyList) > 3000;
        },
        15s))
        << "no thumbnails in the Image List pane";
    Shot("thumbnails");

    // The right button on the thumbnails gives the pane's own menu; its Select None takes
    // the blue frames off the thumbnails that the model kept selected.
    auto framed = [&](const Image& s) {
        return s.Crop(0, listTop, w, listHeight).ShareOf(Rgb{0, 0, 255}, 20);
    };
    if (framed(screen().Capture()) < 0.003) {
        screen().Click(60, listTop + 50);
        ASSERT_TRUE(screen().WaitForScreen([&](const Image& s) { return framed(s) > 0.003; }, 10s))
            << "a click selected no thumbnail";
    }
    const Image listMenuBefore = screen().Capture(0, listTop - 250, 300, 250 + listHeight);
    screen().Click(60, listTop + 50, 3);
    ASSERT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(0, listTop - 250, 300, 250 + listHeight).CountDifferent(listMenuBefore) >
                   4000;
        },
        10s))
        << "no menu on the right button";
    Shot("image list menu");
    screen().Key("c");
    EXPECT_TRUE(screen().WaitForScreen([&](const Image& s) { return framed(s) < 0.0005; }, 10s))
        << "Select None left thumbnails selected";
    Shot("image list none selected");

    // View > Thumbnail Size > Large makes the thumbnails again from the photographs at the
    // larger size. The pointer takes the way: "T" names Top View too, and a key sent before
    // the menu takes keys is lost. Thumbnail Size is the menu's row at y 565 (below Interval,
    // Elevation View and Grid Setup), Large the first row of the pop-up it opens.
    // The thumbnails' widths: the runs of photograph along a row through the tiles, left of
    // the pane's scroll bar. Small tiles are 96 pixels wide, large ones 192.
    auto tileWidths = [&](const Image& s) {
        std::vector<int> widths;
        const int y = listTop + 60;
        int run = 0;
        for (int x = 0; x < w - 30; ++x) {
            const Rgb p = s.at(x, y);
            const bool white = p.r > 243 && p.g > 243 && p.b > 243;
            if (!white)
                ++run;
            if ((white || x == w - 31) && run > 0) {
                if (run > 20)
                    widths.push_back(run);
                run = 0;
            }
        }
        return widths;
    };
    auto allWithin = [](const std::vector<int>& widths, int low, int high) {
        return widths.size() == 3 && std::all_of(widths.begin(), widths.end(),
                                                 [&](int v) { return v >= low && v <= high; });
    };
    EXPECT_TRUE(allWithin(tileWidths(screen().Capture()), 90, 100))
        << "the small thumbnails are not 96 pixels wide: "
        << ::testing::PrintToString(tileWidths(screen().Capture()));
    const Image smallTiles = screen().Capture(0, listTop, w, listHeight);
    auto enlarged = [&](const Image& s) {
        return s.Crop(0, listTop, w, listHeight).CountDifferent(smallTiles) > 3000 &&
               allWithin(tileWidths(s), 186, 196);
    };
    // A click that lands while the pop-up is still being placed is lost on a loaded machine:
    // the menus are closed and the way taken again.
    bool large = false;
    for (int attempt = 0; attempt < 3 && !large; ++attempt) {
        if (attempt > 0)
            for (int i = 0; i < 3; ++i)
                screen().Key("Escape");
        screen().MoveTo(w / 2, h / 2);
        ASSERT_TRUE(screen().OpenMenuByKey("v", 10s)) << "the View menu did not open";
        const std::vector<journeys::WindowInfo> menus = screen().Windows();
        screen().MoveTo(430, 565);
        std::optional<journeys::WindowInfo> sizes;
        ASSERT_TRUE(journeys::WaitUntil(
            [&] {
                // The pop-up opens beside the View menu's row, right of the pointer.
                for (const journeys::WindowInfo& wi : screen().Windows())
                    if (wi.x > 430 && wi.y > 466 && wi.y < 626 &&
                        std::none_of(menus.begin(), menus.end(),
                                     [&](const journeys::WindowInfo& m) { return m.id == wi.id; }))
                        sizes = wi;
                return sizes.has_value();
            },
            5s))
            << "the Thumbnail Size menu did not open";
        screen().WaitForStill(sizes->x, sizes->y, sizes->width, sizes->height, 5s);
        screen().Click(sizes->x + 40, sizes->y + 10);
        large = screen().WaitForScreen(enlarged, 10s);
    }
    EXPECT_TRUE(large) << "the thumbnails are not 192 pixels wide: "
                       << ::testing::PrintToString(tileWidths(screen().Capture()));
    Shot("large thumbnails");
    // The size is the program's setting from now on: its profile holds Large (2).
    EXPECT_NE(journeys::ReadFile(ProfilePath(kSceneWeaverProfile)).find("ThumImgSize=2"),
              std::string::npos)
        << journeys::ReadFile(ProfilePath(kSceneWeaverProfile));

    // The Objects pane lists the model: Monument, System, Objects, Point Clouds, the one
    // cloud "Courtyard", Points, Point Names, Polylines, TINs, ... A click on the TINs' box
    // hides the TIN: neither its green nor its texture is left in a cell of the grid, which
    // shows the view's background there instead.
    constexpr size_t kCloudsRow = 3, kTinsRow = 8;
    std::vector<Band> objects;
    ASSERT_TRUE(
        journeys::WaitUntil([&] { return (objects = TreeRows(1)).size() >= kTinsRow + 1; }, 10s))
        << "the Object Tree lists too little";
    // The boxes of the Objects folder's items share a column: the check mark, the first dark
    // of a checked row (an unchecked row starts at its text).
    const int boxX = objects[kTinsRow].left + 5;
    // A busy program may let a click on a box pass (the pane is rebuilt as the model's data
    // settle): the box is clicked again, where the rows are now, only after `done` has not
    // held for 20 s, so that a slow but taken click is not undone.
    auto toggle = [&](size_t row, const std::function<bool(const Image&)>& done) {
        for (int attempt = 0; attempt < 3; ++attempt) {
            screen().Click(boxX, objects[row].MiddleY());
            if (screen().WaitForScreen(done, 20s))
                return true;
            journeys::WaitUntil([&] { return (objects = TreeRows(1)).size() >= kTinsRow + 1; },
                                10s);
        }
        return false;
    };
    // The scan lies over the ground's TIN and is drawn in passes after each frame: the
    // clouds are hidden first, so that the grid cell shows the TIN or the background alone.
    // The box shows the click taken at once, its check mark gone (the row's selection
    // colour is no dark); the view follows with its next frame.
    auto checkMark = [&](const Image& s, size_t row) {
        return journeys::CheckMarkDarkness(s, objects[row], boxX);
    };
    const int cloudsMark = checkMark(screen().Capture(), kCloudsRow);
    ASSERT_GT(cloudsMark, 5) << "the Point Clouds box shows no check mark";
    ASSERT_TRUE(toggle(kCloudsRow, [&](const Image& s) {
        return checkMark(s, kCloudsRow) < cloudsMark / 4;
    })) << "the Point Clouds box kept its check";
    // The menus of the thumbnail size may still lie over the view on a loaded machine, and
    // the view redraws without the clouds: the TIN is measured once it shows its green and
    // the view has settled.
    ASSERT_TRUE(screen().WaitForScreen([](const Image& s) { return TinShare(s) > 0.05; }, 30s))
        << "the view does not show the TIN";
    Shot("clouds hidden");
    const Image before = screen().WaitForStill(0, 0, w, h, 30s);
    const double tinBefore = TinShare(before);
    const Rgb background = before.at(333, 333);  // left of the model's grid
    auto cellIsBackground = [&](const Image& s) {
        return s.Crop(490, 235, 40, 40).ShareOf(background, 12) > 0.8;
    };
    ASSERT_FALSE(cellIsBackground(before)) << "the grid cell does not show the TIN";
    EXPECT_TRUE(toggle(kTinsRow, [&](const Image& s) {
        return TinShare(s) < tinBefore / 4 && cellIsBackground(s);
    })) << "the TINs stayed on screen";
    Shot("tins hidden");
    EXPECT_TRUE(toggle(kTinsRow, [&](const Image& s) { return !cellIsBackground(s); }))
        << "the TINs did not come back";

    // The orientation screen (F7) shows the Images pane: the model, its camera and images.
    const int stripTop = h - 20;
    screen().MoveTo(w / 2, h / 2);
    screen().Key("F7");
    std::vector<Band> images;
    ASSERT_TRUE(journeys::WaitUntil([&] { return (images = TreeRows(1)).size() >= 5; }, 15s))
        << "the Images pane does not list the camera and its images";
    Shot("images pane");
    const Image strip = screen().Capture(0, stripTop, w, 20);

    // A double click on the first image selects its thumbnail (the blue frame round it in
    // the Image List pane) and opens its image window in the middle of the screen, whose
    // zoom read-outs reach the status bar.
    const Image listBefore = screen().Capture(0, listTop, w, listHeight);
    const Image middle = screen().Capture(w / 3, h / 4, w / 3, h / 3);
    screen().DoubleClick(images[2].MiddleX(), images[2].MiddleY());
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(0, listTop, w, listHeight).ShareOf(Rgb{0, 0, 255}, 20) > 0.003 &&
                   s.Crop(0, listTop, w, listHeight).CountDifferent(listBefore) > 100;
        },
        15s))
        << "the image's thumbnail was not selected";
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) {
            return s.Crop(w / 3, h / 4, w / 3, h / 3).CountDifferent(middle) > w * h / 40;
        },
        15s))
        << "no image window showed";
    EXPECT_TRUE(screen().WaitForScreen(
        [&](const Image& s) { return s.Crop(0, stripTop, w, 20).CountDifferent(strip) > 40; }, 15s))
        << "the status bar shows no read-outs";
    Shot("image opened");
    ASSERT_TRUE(program().Running());
}

}  // namespace
