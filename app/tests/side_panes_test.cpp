// The side panes' windowless logic: tile layout, selection and ordering of the image layout,
// the image tree's counts and deletion, the image panel's zoom limits, and layer-box dragging.
#include "app/side_panes.h"

#include <gtest/gtest.h>

#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace side_panes;
using platform::Point;
using platform::Rect;

// The logic behind the side panes is called directly, without a window. For the image layout, a
// list of tiles is turned into rectangles by TileRects, and the hit tests and selection functions
// work on those rectangles together with the list. The image tree is built from a model, and its
// functions change that model's image list, camera names and stereo pairs. The image panel keeps
// its state in a PanelGeometry that LayoutPanel must fill before zooming or panning. Layer-box
// dragging goes through CheckDrag, which reports to its owner by two callbacks.
CDib Tile(int w, int h) {
    CDib d;
    d.CreateImage(w, h, 24, 0, false, 128);
    return d;
}

// Tiles 0..n-1 of 100 x 50 labelled "/m/img_<i>.bmp".
CDibList MakeList(int n) {
    CDibList list;
    for (int i = 0; i < n; ++i)
        list.AddTile(Tile(100, 50), "/m/img_" + std::to_string(i) + ".bmp");
    return list;
}

// Returns indices in ascending order, whatever the order of the clicks; GetSelectionOrder is the
// one that keeps the click order.
std::vector<int> Selected(const CDibList& list) {
    std::vector<int> out;
    for (int i = 0; i < list.GetCount(); ++i)
        if (list.IsSelected(i))
            out.push_back(i);
    return out;
}

Point Centre(const Rect& r) {
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

TEST(ImageLayoutTest, PaneAspectChoosesRowOrColumnUnlessFree) {
    struct Case {
        // Row and column modes give way to the pane's shape: 400 x 150 yields kRow even when
        // kColumn was asked for. Free mode stays as it is for either shape.
        int mode, w, h, expected;
    } cases[] = {{kRow, 400, 150, kRow},       {kRow, 150, 400, kColumn}, {kColumn, 400, 150, kRow},
                 {kColumn, 200, 200, kColumn}, {kFree, 150, 400, kFree},  {kFree, 400, 150, kFree}};
    for (const Case& c : cases)
        EXPECT_EQ(EffectiveDisplayMode(c.mode, c.w, c.h), c.expected) << c.mode << " " << c.w;
}

TEST(ImageLayoutTest, RowsAndColumnsLeaveMarginsAndLabelBands) {
    CDibList list = MakeList(3);
    // Margins of 10 in both directions and a band of 20 under each tile for its label.
    ListLayout row{kRow, 10, 10, 20};
    std::vector<Rect> r = TileRects(list, row);
    EXPECT_EQ(r[0], (Rect{10, 10, 110, 60}));
    // Tiles advance by width plus margin: 10 + 2 x (100 + 10) = 230.
    EXPECT_EQ(r[2], (Rect{230, 10, 330, 60}));
    // The right edge 330 plus a margin gives 340; the bottom edge 60 plus the label band and a
    // margin gives 90.
    EXPECT_EQ(ContentSize(r, row), (platform::Size{340, 90}));
    ListLayout column{kColumn, 10, 10, 20};
    r = TileRects(list, column);
    // Downwards the label band counts as well: 10 + 50 + 20 + 10 = 90.
    EXPECT_EQ(r[1], (Rect{10, 90, 110, 140}));
    // With no tiles there is no edge to measure from, and the size is a fixed 100 x 100.
    EXPECT_EQ(ContentSize(TileRects(CDibList(), column), column), (platform::Size{100, 100}));
}

TEST(ImageLayoutTest, FreeLayoutUsesStoredPositionsOnceSet) {
    CDibList list = MakeList(2);
    ListLayout free{kFree, 10, 10, 20};
    ASSERT_TRUE(list.SetTilePos(1, 300, 200));
    std::vector<Rect> r = TileRects(list, free);
    EXPECT_EQ(r[0], (Rect{10, 10, 110, 60}));  // never placed: its row place
    EXPECT_EQ(r[1], (Rect{300, 200, 400, 250}));
    // The list holds tiles 0 and 1, so index 2 is refused.
    EXPECT_FALSE(list.SetTilePos(2, 0, 0));
}

TEST(ImageLayoutTest, DragClampsAtZeroAndSnapsToTheGrid) {
    // The grab offset is subtracted first, then each coordinate is held at zero or above and
    // rounded down to the grid: 137 - 10 = 127 becomes 120, and 94 - 10 = 84 becomes 80.
    struct Case {
        Point p, grab;
        Point expected;
    } cases[] = {{{5, 5}, {30, 40}, {0, 0}},        // dragged beyond the top-left corner
                 {{137, 94}, {10, 10}, {120, 80}},  // rounded down to multiples of 10
                 {{20, 59}, {0, 0}, {20, 50}},
                 {{-400, 300}, {0, 0}, {0, 300}}};
    for (const Case& c : cases)
        EXPECT_EQ(SnapDragPosition(c.p, c.grab, 10, 10), c.expected) << c.p.x << "," << c.p.y;
    // A grid step of 0 turns snapping off for that direction, so y stays 37 while x drops to 25.
    EXPECT_EQ(SnapDragPosition({37, 37}, {0, 0}, 25, 0), (Point{25, 37}));
}

TEST(ImageLayoutTest, ShiftClickSelectsTheRangeFromTheAnchor) {
    CDibList list = MakeList(7);
    std::vector<Rect> r = TileRects(list, {kRow, 10, 10, 20});
    // With nothing selected Shift-click selects nothing and leaves a rubber band to track.
    EXPECT_EQ(ClickSelect(list, r, Centre(r[3]), false, true), -1);
    EXPECT_TRUE(Selected(list).empty());

    // This plain click makes tile 2 the anchor for the Shift-clicks that follow.
    EXPECT_EQ(ClickSelect(list, r, Centre(r[2]), false, false), 2);
    EXPECT_EQ(ClickSelect(list, r, Centre(r[5]), false, true), 5);
    EXPECT_EQ(Selected(list), (std::vector<int>{2, 3, 4, 5}));
    // The anchor must stay first in the selection order, or the next Shift-click would measure its
    // range from another tile.
    EXPECT_EQ(list.GetSelectionOrder().front(), 2);
    // Backwards from the same anchor.
    EXPECT_EQ(ClickSelect(list, r, Centre(r[0]), false, true), 0);
    // The new range replaces the old one: 3 to 5 are dropped, not added to.
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2}));
    // Ctrl toggles one tile; a plain click keeps only the tile hit; a miss clears.
    ClickSelect(list, r, Centre(r[6]), true, false);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 6}));
    ClickSelect(list, r, Centre(r[1]), true, false);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 2, 6}));
    EXPECT_EQ(ClickSelect(list, r, Centre(r[4]), false, false), 4);
    EXPECT_EQ(Selected(list), (std::vector<int>{4}));
    // The point (5, 5) lies in the margin, before the first tile begins at 10.
    EXPECT_EQ(ClickSelect(list, r, {5, 5}, false, false), -1);
    EXPECT_TRUE(Selected(list).empty());
}

TEST(ImageLayoutTest, OverlappingTilesPlainClickTakesTheLastShiftTheFirst) {
    CDibList list = MakeList(3);
    list.SetTilePos(0, 0, 0);
    list.SetTilePos(1, 50, 0);
    list.SetTilePos(2, 300, 0);
    std::vector<Rect> r = TileRects(list, {kFree, 10, 10, 20});
    // Tile 0 covers x from 0 to 100 and tile 1 from 50 to 150, so x = 60 hits both.
    EXPECT_EQ(LastTileAt(r, {60, 10}), 1);
    EXPECT_EQ(FirstTileAt(r, {60, 10}), 0);
    // The band was drawn from bottom right to top left. Put in order it spans x 110 to 320, which
    // touches tiles 1 and 2 without covering them, and misses tile 0, which ends at 100.
    EXPECT_EQ(BandSelect(list, r, Rect{320, 40, 110, 5}), 2);  // not normalised
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2}));
}

TEST(ImageLayoutTest, ChangeOrderPutsTheSelectionFirstInItsOrder) {
    CDibList list = MakeList(6);
    // Tile 4 is selected before tile 1 so that selection order and index order differ.
    list.Select(4, 1);
    list.Select(1, 1);
    const std::vector<int> order = SelectedFirstOrder(list.GetCount(), list.GetSelectionOrder());
    // The selected tiles come first in click order; the rest keep their relative order behind
    // them.
    EXPECT_EQ(order, (std::vector<int>{4, 1, 0, 2, 3, 5}));
    ASSERT_TRUE(list.Reorder(order));
    EXPECT_EQ(list.GetLabel(0), "/m/img_4.bmp");
    EXPECT_EQ(list.GetLabel(1), "/m/img_1.bmp");
    EXPECT_EQ(list.GetLabel(5), "/m/img_5.bmp");
    EXPECT_EQ(list.GetSelectionOrder(), (std::vector<int>{0, 1}));  // followed the tiles
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1}));
    // An order that names a tile twice changes nothing.
    EXPECT_FALSE(list.Reorder({0, 0, 1, 2, 3, 4}));
    EXPECT_EQ(list.GetLabel(0), "/m/img_4.bmp");
}

TEST(ImageLayoutTest, AutoScrollStepsGrowWithDistanceWithinLineAndPage) {
    struct Case {
        // With a line of 10 and a page of 80, the distance is rounded down to whole lines, but is
        // at least one line and at most one page: 35 gives 30, 5 gives 10, 500 gives 80. Negative
        // distances mirror this, and 0 does not scroll.
        int distance, expected;
    } cases[] = {{0, 0}, {5, 10}, {35, 30}, {500, 80}, {-5, -10}, {-35, -30}, {-900, -80}};
    for (const Case& c : cases)
        EXPECT_EQ(AutoScrollStep(c.distance, 10, 80), c.expected) << c.distance;
}

// ---- image tree

class ImageTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        model.m_modelFolder = dir.path() + "/";
        model.m_modelName = "Monument";
    }
    // Writes an image's .swc file into the model folder. Its first line holds the image file name
    // that the tree displays.
    void WriteSwc(const std::string& name, const std::string& recorded) {
        testsupport::WriteFileBytes(dir.File(name + ".swc"), recorded + "\n0 0\n0\n0\n");
    }
    testsupport::TempDir dir;
    CModelData model;
};

TEST_F(ImageTreeTest, CameraCountsEveryNameButListsReadableImagesOnly) {
    CCamera cam;
    cam.name = "Cam28";
    cam.strings = {"img_1", "img_2", "img_3"};
    model.m_cameras.push_back(cam);
    // The blanks around the name must not reach the tree's text. img_2 gets no file at all, so it
    // is counted in the camera's "(3)" but not listed.
    WriteSwc("img_1", "  img_1.bmp ");
    WriteSwc("img_3", "img_3.bmp");
    const ImageTree tree = BuildImageTree(model);
    EXPECT_EQ(tree.modelName, "Monument");
    ASSERT_EQ(tree.cameras.size(), 1u);
    EXPECT_EQ(tree.cameras[0].text, "Cam28 (3)");
    ASSERT_EQ(tree.cameras[0].images.size(), 2u);
    EXPECT_EQ(tree.cameras[0].images[0].text, "img_1.bmp");
    EXPECT_EQ(tree.cameras[0].images[1].text, "img_3.bmp");
    // The entry behind the second item is the third name, not the second.
    EXPECT_EQ(tree.cameras[0].images[1].nameIndex, 2);

    model.m_cameras.clear();
    EXPECT_TRUE(BuildImageTree(model).cameras.empty());
}

TEST_F(ImageTreeTest, SelectionMatchesTitlesWithoutCaseAndImageItemsTakeTheFirst) {
    CDibList& list = model.m_imageList;
    // The labels differ in folder, ending and case, so only the bare title can make them match.
    for (const char* label : {"/a/IMG_1.bmp", "/a/img_2.bmp", "/b/img_1.jpg", "/a/other.bmp"})
        list.AddTile(Tile(10, 10), label);
    CCamera cam;
    cam.name = "Cam";
    cam.strings = {"img_1", "Img_2"};
    model.m_cameras.push_back(cam);

    // "/b/img_1.jpg" has the same title, but an image item stops at its first match.
    EXPECT_EQ(SyncListSelection(list, model, kImageItem, -1, "img_1.bmp"), 1);
    EXPECT_EQ(Selected(list), (std::vector<int>{0}));
    // A camera item takes every match, so two names select three tiles here.
    EXPECT_EQ(SyncListSelection(list, model, kCameraItem, 0, "Cam (2)"), 3);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2}));
    // The model item changes nothing.
    EXPECT_EQ(SyncListSelection(list, model, kModelItem, -1, "Monument"), 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2}));
    // Unlike the model item, an image item without a match still clears the earlier selection.
    EXPECT_EQ(SyncListSelection(list, model, kImageItem, -1, "missing.bmp"), 0);
    EXPECT_TRUE(Selected(list).empty());
}

TEST_F(ImageTreeTest, DeletingAnImageRemovesItsConsecutivePairsItsTileAndItsName) {
    // Left and right names form pairs by index, and the last three pairs name img_2 on one side or
    // the other. Removing a pair moves the next one into its index, so a loop that simply stepped
    // on would miss some of them.
    model.m_pairLeftNames = {"a", "img_2", "c", "img_2"};
    model.m_pairRightNames = {"b", "c", "img_2", "d"};
    EXPECT_EQ(RemoveStereoPairsOf(model.m_pairLeftNames, model.m_pairRightNames, "img_2"), 3);
    EXPECT_EQ(model.m_pairLeftNames, (std::vector<std::string>{"a"}));

    // Every pair here has img_3 on one side, so both lists must end up empty and equally long.
    model.m_pairLeftNames = {"img_1", "x", "img_3"};
    model.m_pairRightNames = {"img_3", "img_3", "img_1"};
    CCamera cam;
    cam.name = "Cam";
    cam.strings = {"img_1", "img_2", "img_3"};
    model.m_cameras.push_back(cam);
    for (const char* label : {"img_1.bmp", "img_2.bmp", "img_3.bmp"})
        model.m_imageList.AddTile(Tile(10, 10), label);
    SyncListSelection(model.m_imageList, model, kImageItem, -1, "img_3.bmp");
    // The 2 is the position of img_3 among the names of camera 0, not an index into the image
    // list.
    DeleteTreeImage(model, 0, 2, "img_3.bmp");
    EXPECT_EQ(model.m_imageList.GetCount(), 2);
    EXPECT_EQ(model.m_cameras[0].strings, (std::vector<std::string>{"img_1", "img_2"}));
    EXPECT_TRUE(model.m_pairLeftNames.empty());
    EXPECT_TRUE(model.m_pairRightNames.empty());
}

// ---- image panel

TEST(ImagePanelTest, LayoutCoversOrFitsThePanel) {
    PanelGeometry g;
    ASSERT_TRUE(LayoutPanel(g, 320, 320, 640, 480, false));
    // Covering takes the larger of 320/640 and 320/480, so the height fits and the width of 426.7
    // sticks out equally on both sides, from -53 to 374.
    EXPECT_DOUBLE_EQ(g.scale, 320.0 / 480);
    EXPECT_EQ(g.rect, (Rect{-53, 0, 374, 320}));
    EXPECT_EQ(g.centreX, 160);
    ASSERT_TRUE(LayoutPanel(g, 320, 320, 640, 480, true));
    // Fitting takes the smaller ratio, 0.5: the image becomes 320 x 240, with 40 left free above
    // and below.
    EXPECT_DOUBLE_EQ(g.scale, 0.5);
    EXPECT_EQ(g.rect, (Rect{0, 40, 320, 280}));
    // A wide panel and a tall image.
    ASSERT_TRUE(LayoutPanel(g, 400, 100, 100, 200, true));
    // The height limits the scale to 100/200, and the 50 pixels of width are centred around 200.
    EXPECT_EQ(g.rect, (Rect{175, 0, 225, 100}));
    PanelGeometry empty;
    // A panel or image without extent is refused, and the geometry keeps its empty rectangle.
    EXPECT_FALSE(LayoutPanel(empty, 0, 320, 640, 480, false));
    EXPECT_FALSE(LayoutPanel(empty, 320, 320, 640, 0, false));
    EXPECT_EQ(empty.rect, Rect{});
}

TEST(ImagePanelTest, EnlargingStopsBelow2000PixelsAndKeepsTheScale) {
    PanelGeometry g;
    LayoutPanel(g, 320, 320, 640, 480, false);
    int steps = 0;
    ScaleResult r;
    while ((r = ScalePanel(g, 1.5, false)) == ScaleResult::Done)
        ++steps;
    EXPECT_EQ(r, ScaleResult::TooLarge);
    // 426.7 px wide: x1.5 gives 640, 960, 1440; the next (2160) is refused.
    EXPECT_EQ(steps, 3);
    // The refused step must leave the geometry at the last accepted size.
    EXPECT_NEAR(g.imageWidth * g.scale, 1440, 0.5);
}

TEST(ImagePanelTest, ReducingAnImageInsideThePanelIsRefused) {
    PanelGeometry g;
    LayoutPanel(g, 320, 320, 640, 480, true);  // 320 x 240: not lower than the panel
    // At 320 wide the image still reaches the panel's edges, so this step is allowed. It leaves
    // 240 x 180, which lies wholly inside, and the next one is refused.
    EXPECT_EQ(ScalePanel(g, 0.75, false), ScaleResult::Done);
    const double scale = g.scale;
    EXPECT_EQ(ScalePanel(g, 0.75, false), ScaleResult::TooSmall);
    EXPECT_DOUBLE_EQ(g.scale, scale);
}

TEST(ImagePanelTest, ResetAfterZoomAndPanRestoresTheFirstLayoutExactly) {
    PanelGeometry g;
    LayoutPanel(g, 320, 320, 640, 480, false);
    const Rect first = g.rect;
    ScalePanel(g, 1.5, false);
    PanPanel(g, -37, 12);
    ScalePanel(g, 0.75, false);
    // 1.5 x 0.75 is 1.125, so scaling alone has not brought the first layout back; without this
    // check the reset could pass by doing nothing.
    ASSERT_NE(g.rect, first);
    EXPECT_EQ(ScalePanel(g, 1, true), ScaleResult::Done);
    EXPECT_EQ(g.rect, first);
    // Compared exactly: the reset takes the stored starting scale instead of undoing the factors,
    // which would leave rounding errors.
    EXPECT_EQ(g.scale, g.initialScale);
}

TEST(ImagePanelTest, PanningFarKeeps20PixelsInside) {
    PanelGeometry g;
    LayoutPanel(g, 320, 320, 640, 480, false);
    PanPanel(g, -5000, 0);
    EXPECT_EQ(g.rect.right, 20);
    // The image is moved as a whole; the limit must not squeeze its rectangle.
    EXPECT_EQ(g.rect.Width(), 427);
    PanPanel(g, 9000, 9000);
    // On the far sides the limit is 320 - 20 = 300, for each direction separately.
    EXPECT_EQ(g.rect.left, 300);
    EXPECT_EQ(g.rect.top, 300);
}

// ---- object tree drag

TEST(ObjectTreeDragTest, DraggingOverFiveBoxesTogglesEachOnceAndRedrawsOnRelease) {
    std::vector<bool> boxes(6, true);
    std::vector<int> toggles(6, 0);
    int redraws = 0;
    CheckDrag drag;
    // Returns whether the box really changed. CheckDrag relies on this answer to decide whether a
    // redraw is due on release.
    drag.apply = [&](const CheckDrag::Key& k, bool state) {
        const size_t i = static_cast<size_t>(k[2]);
        if (boxes[i] == state)
            return false;
        boxes[i] = state;
        ++toggles[i];
        return true;
    };
    drag.redraw = [&] { ++redraws; };
    auto key = [](int i) { return CheckDrag::Key{17, 28, i}; };
    // The press on box 0: the control already shows it cleared.
    drag.Press(key(0), false);
    // The repeated indices stand for several mouse moves over one box. Each move passes the box's
    // current state, so only remembering the last toggled item prevents it from flipping back and
    // forth.
    for (int i : {0, 0, 1, 1, 1, 2, 3, 3, 4, 4})
        drag.Move(key(i), boxes[static_cast<size_t>(i)]);
    EXPECT_EQ(toggles, (std::vector<int>{1, 1, 1, 1, 1, 0}));
    // Redrawing waits for the release, however many boxes the drag has changed.
    EXPECT_EQ(redraws, 0);
    // Back over box 3 after 4: another item was toggled meanwhile, so it flips again.
    EXPECT_TRUE(drag.Move(key(3), boxes[3]));
    EXPECT_EQ(toggles[3], 2);
    drag.Release();
    EXPECT_EQ(redraws, 1);
    drag.Release();  // a mouse leave after the release redraws nothing more
    EXPECT_EQ(redraws, 1);
}

TEST(ObjectTreeDragTest, NoChangeNoRedraw) {
    int redraws = 0;
    CheckDrag drag;
    // Reports that nothing changed for both the press and the move, so the release has nothing to
    // redraw.
    drag.apply = [](const CheckDrag::Key&, bool) { return false; };
    drag.redraw = [&] { ++redraws; };
    drag.Press({17, 99, 0}, true);
    drag.Move({17, 99, 1}, true);
    drag.Release();
    EXPECT_EQ(redraws, 0);
}

TEST(SidePanesTest, FileTitleTakesEitherSeparator) {
    EXPECT_EQ(FileTitle("C:\\job\\IMG_0001.JPG"), "IMG_0001");
    // The dot in the folder "a.b" must not be taken for the start of an ending.
    EXPECT_EQ(FileTitle("/m/a.b/img"), "img");
    // Only the last ending is removed.
    EXPECT_EQ(FileTitle("img_2.tar.bmp"), "img_2.tar");
}

}  // namespace
