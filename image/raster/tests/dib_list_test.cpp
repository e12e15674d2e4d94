// Image tile lists: the list file and the embedded legacy form keep every per-tile value,
// damaged counts are refused without touching the list, and the contact-sheet layout
// places, hits and selects tiles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/raster/dib_list.h"
#include "image/raster/tests/test_pictures.h"
#include "platform/base/archive.h"
#include "platform/base/file.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Fixture with values the tests tell apart: different sizes, marks 7 and 9, and only tile 1
// selected. The first label's exact text matters, because the damaged-file test searches the saved
// bytes for its length, 19 (0x13), and its opening characters.
CDibList TwoTiles() {
    CDibList list;
    list.AddTile(image_test::MakeRgbImage(4, 3), "C:\\img\\IMG_0001.JPG", 7);
    list.AddTile(image_test::MakeGreyImage(2, 2), "IMG_0002.JPG", 9);
    list.Select(1, 1);
    return list;
}

TEST(DibList, ListFileKeepsLabelsFlagsMarksAndGivesTheIdentityIndexMap) {
    testsupport::TempDir dir;
    CDibList list = TwoTiles();
    ASSERT_TRUE(list.SaveToFile(dir.File("a.thumbnail")));

    // Saved from a CDibList and loaded into a CDibListOrtho, so both classes must agree on the
    // file form; the load also has to size extra to one entry per tile.
    CDibListOrtho back;
    ASSERT_TRUE(back.LoadFromFile(dir.File("a.thumbnail")));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetLabel(0), "C:\\img\\IMG_0001.JPG");
    EXPECT_EQ(back.GetLabel(1), "IMG_0002.JPG");
    EXPECT_EQ(back.GetMark(0), 7);
    EXPECT_EQ(back.GetMark(1), 9);
    EXPECT_EQ(back.IsSelected(1), 1);
    EXPECT_EQ(back.GetFirstSelected(), 1);
    // No layout ran before the save, so the tile still has -1, the value of an unplaced position,
    // and the file keeps it.
    EXPECT_EQ(back.GetTilePos(0).x, -1);
    EXPECT_EQ(back.GetIndexMap(), (std::vector<int>{0, 1}));
    EXPECT_EQ(back.extra.size(), 2u);
    EXPECT_EQ(back.GetTile(0)->Width(), 4);
    EXPECT_EQ(back.GetTile(1)->Height(), 2);
}

TEST(DibList, EmptyFileIsAnEmptyListAndAnotherVersionLoadsNothing) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("empty"), ""));
    // Starting from a filled list shows that loading zero bytes succeeds and also drops the tiles
    // already held.
    CDibList list = TwoTiles();
    EXPECT_TRUE(list.LoadFromFile(dir.File("empty")));
    EXPECT_EQ(list.GetCount(), 0);

    // The explicit length of 4 keeps the three zero bytes; built from the bare literal, the string
    // would end after the first byte. An unsupported version still returns true with no tiles, and
    // only the missing file below returns false.
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("v2"), std::string("\x02\0\0\0", 4)));
    EXPECT_TRUE(list.LoadFromFile(dir.File("v2")));
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.LoadFromFile(dir.File("missing")));
}

TEST(DibList, DamagedListFilesAreRefused) {
    testsupport::TempDir dir;
    CDibList list = TwoTiles();
    ASSERT_TRUE(list.SaveToFile(dir.File("a")));
    const std::string good = testsupport::ReadFileBytes(dir.File("a"));
    // Cut short, and with the label count made 3 for 2 tiles.
    std::string shortFile = good.substr(0, good.size() - 3);
    std::string badCount = good;
    const size_t at = good.find(std::string("\x02\x00", 2) +
                                "\x13"
                                "C:\\img");
    ASSERT_NE(at, std::string::npos);
    badCount[at] = 3;
    for (const std::string& bytes : {shortFile, badCount}) {
        ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("bad"), bytes));
        // The list holds two tiles before the load, so the zero count below shows that a failed
        // load leaves it empty rather than with its old or half-read tiles.
        CDibList back = TwoTiles();
        EXPECT_FALSE(back.LoadFromFile(dir.File("bad")));
        EXPECT_EQ(back.GetCount(), 0);
    }
}

TEST(DibList, EmbeddedFormAppendsTilesAndRebuildsTheSelectionOrder) {
    testsupport::TempDir dir;
    CDibList list = TwoTiles();
    {
        // The inner scope ends the writing archive and file before the same path is opened for
        // reading. The archive is declared after the file it refers to, so it is destroyed first.
        platform::File file;
        ASSERT_TRUE(
            file.Open(dir.File("x"), platform::open_flags::kCreate | platform::open_flags::kWrite));
        platform::Archive ar(file, platform::Archive::Mode::Store);
        list.SerializeExtra(ar);
        ar << int32_t{42};  // what follows stays readable
        ar.Close();
    }
    platform::File file;
    ASSERT_TRUE(file.Open(dir.File("x"), platform::open_flags::kRead));
    platform::Archive ar(file, platform::Archive::Mode::Load);
    CDibList back;
    back.SerializeExtra(ar);
    int32_t after = 0;
    ar >> after;
    // Getting 42 back proves that loading consumed exactly the bytes that storing wrote; one byte
    // more or less would shift this value.
    EXPECT_EQ(after, 42);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetLabel(1), "IMG_0002.JPG");
    EXPECT_EQ(back.GetSelectionOrder(), (std::vector<int>{1}));
    // The mark was 7 when stored: unlike the list file, the embedded form does not carry marks, so
    // they come back as 0.
    EXPECT_EQ(back.GetMark(0), 0);
    EXPECT_EQ(back.GetIndexMap(), (std::vector<int>{0, 1}));
}

}  // namespace

TEST(DibList, TilesAreFoundByFileTitleIgnoringCaseAndCarryGradeFlags) {
    CDibList list = TwoTiles();
    // The label loses its folder and extension before the comparison, but the argument is taken as
    // given. So img_0001 finds C:\img\IMG_0001.JPG, while a name with its extension, or a mere
    // prefix, finds nothing.
    EXPECT_EQ(list.FindByFileNameNoCase("img_0001"), 0);
    EXPECT_EQ(list.FindByFileNameNoCase("IMG_0002"), 1);
    EXPECT_EQ(list.FindByFileNameNoCase("IMG_0002.JPG"), -1);
    EXPECT_EQ(list.FindByFileNameNoCase("img"), -1);

    list.SetTileFlag(1, 3);
    list.SetTileFlag(2, 1);  // outside the tiles: ignored
    EXPECT_EQ(list.GetTileFlag(0), 0);
    EXPECT_EQ(list.GetTileFlag(1), 3);
    EXPECT_EQ(list.GetTileFlag(2), -1);
    EXPECT_EQ(list.GetMark(1), 9);  // the tag stays apart from the grade
    list.ClearTileFlags();
    EXPECT_EQ(list.GetTileFlag(1), 0);
}

namespace {

// Three tiles of 100 x 80, as a contact sheet shows a model's photographs.
CDibList ThreeTiles() {
    CDibList list;
    for (const char* label : {"a/IMG_0001.JPG", "a/IMG_0002.JPG", "a/IMG_0003.JPG"})
        list.AddTile(image_test::MakeRgbImage(100, 80), label);
    list.SetLabelHeight(12);
    return list;
}

// More than a reader: LayoutTilePos stores each place it computes, hence the non-const list. Tests
// also call this just to fix the positions before saving or switching to the stored layout.
std::vector<std::pair<int, int>> Places(CDibList& list) {
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < list.GetCount(); ++i) {
        const CDibList::TilePos p = list.LayoutTilePos(i);
        out.emplace_back(p.x, p.y);
    }
    return out;
}

using Places3 = std::vector<std::pair<int, int>>;

// Tiles step by 110 across (100 + 10) and 102 down (80 + 12 + 10) from (10, 10). With two per
// line, tile 2 opens the second row at (10, 112) in row mode, but the second column at (120, 10)
// in column mode.
TEST(DibListLayout, RowsColumnsAndStoredPositions) {
    const struct {
        int mode, perLine;
        Places3 places;
    } cases[] = {
        {CDibList::kRows, 1, {{10, 10}, {10, 112}, {10, 214}}},  // 10 + 80 + 12 + 10 a row
        {CDibList::kRows, 2147483647, {{10, 10}, {120, 10}, {230, 10}}},
        {CDibList::kColumns, 2, {{10, 10}, {10, 112}, {120, 10}}},
        {CDibList::kRows, 2, {{10, 10}, {120, 10}, {10, 112}}},
    };
    for (const auto& c : cases) {
        CDibList list = ThreeTiles();
        list.SetLayoutMode(c.mode, c.perLine);
        EXPECT_EQ(Places(list), c.places) << c.mode << " " << c.perLine;
        // The places became the stored positions, which the stored layout then shows.
        list.SetLayoutMode(CDibList::kStored, 0);
        EXPECT_EQ(Places(list), c.places);
    }
    CDibList list = ThreeTiles();
    list.SetLayoutMode(CDibList::kStored, 0);
    list.SetTilePos(1, 300, 40);
    // Tiles that were never placed are shown at (0, 0) in the stored layout.
    EXPECT_EQ(Places(list), (Places3{{0, 0}, {300, 40}, {0, 0}}));
    EXPECT_EQ(list.LayoutTilePos(3).x, 0);
}

TEST(DibListLayout, RectanglesCentresAndTheBoundingBox) {
    CDibList list = ThreeTiles();
    list.SetLayoutMode(CDibList::kRows, 2);
    EXPECT_EQ(list.GetTileRect(1), (CDibList::TileRect{120, 10, 220, 90}));
    EXPECT_EQ(list.GetTileRect(3), CDibList::TileRect{});
    EXPECT_EQ(list.GetTileCenter(2).x, 60);
    EXPECT_EQ(list.GetTileCenter(2).y, 152);
    EXPECT_EQ(list.GetTileCenter(-1).x, -1);
    // The box starts at the first tile's corner but runs one gap of 10 past the last edges: 220 +
    // 10 = 230 and 192 + 10 = 202. The label height is not added below the last row.
    EXPECT_EQ(list.GetBoundingRect(), (CDibList::TileRect{10, 10, 230, 202}));
    // A y-up mapping mode lays the tiles downwards from their places.
    list.SetDrawState(1.0, 2);
    EXPECT_EQ(list.GetTileRect(0), (CDibList::TileRect{10, -70, 110, 10}));
    EXPECT_EQ(CDibList().GetBoundingRect(), CDibList::TileRect{});
}

TEST(DibListLayout, SelectionByPointRangeAndRectangle) {
    CDibList list;
    for (int i = 0; i < 6; ++i)
        list.AddTile(image_test::MakeRgbImage(10, 10), "t" + std::to_string(i));
    // One row: tile i spans x 10 + 20 i to 20 + 20 i.
    EXPECT_EQ(list.SelectRangeTo(15, 15), -1);  // nothing selected yet: nothing happens
    list.Select(2, 1);
    EXPECT_EQ(list.SelectRangeTo(115, 15), 5);
    EXPECT_EQ(list.GetSelectionOrder(), (std::vector<int>{2, 3, 4, 5}));
    // The first entry of the selection order is the anchor. Each range is rebuilt from it and
    // replaces the previous one, listed outwards from the anchor, so 2 to 5 gives way to 2, 1, 0.
    EXPECT_EQ(list.SelectRangeTo(15, 15), 0);
    EXPECT_EQ(list.GetSelectionOrder(), (std::vector<int>{2, 1, 0}));
    EXPECT_EQ(list.SelectRangeTo(55, 15), 2);  // the anchor itself: unchanged
    EXPECT_EQ(list.GetSelectedCount(), 3);
    EXPECT_EQ(list.SelectRangeTo(500, 15), -1);

    int position = 0;
    std::vector<int> walked;
    // The walk goes by tile index, not by selection order (2, 1, 0 here). position is the cursor
    // that each call advances, and it ends at -1.
    for (int i = list.GetNextSelected(position); i >= 0; i = list.GetNextSelected(position))
        walked.push_back(i);
    EXPECT_EQ(walked, (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(position, -1);

    list.ClearSelection();
    // Touching is enough: tile 3 spans x 70 to 80 and is only partly covered, and the rectangle
    // reaches just 2 into the tiles' y range of 10 to 20.
    list.SelectInRect({45, 0, 75, 12});  // touches tiles 2 and 3
    EXPECT_EQ(list.GetSelectionOrder(), (std::vector<int>{2, 3}));
    EXPECT_EQ(list.FindInSelectionOrder(3), 1);
    EXPECT_EQ(list.SelectAll(1), 6);
    EXPECT_EQ(list.GetSelectedCount(), 6);

    // Overlapping tiles: the hit test finds the earlier, the toggle changes the later.
    list.ClearSelection();
    // Tiles 2 to 5 must still hold their places from the single row above; unplaced, they would
    // lie at (0, 0) and cover the point (7, 7) as well.
    list.SetLayoutMode(CDibList::kStored, 0);
    list.SetTilePos(0, 0, 0);
    list.SetTilePos(1, 5, 5);
    EXPECT_EQ(list.HitTest(7, 7), 0);
    EXPECT_EQ(list.ToggleSelectionAt(7, 7), 1);
    EXPECT_EQ(list.IsSelected(1), 1);
    // The return value is the index of the tile changed, not its new state, so it is 1 both when
    // selecting and when deselecting.
    EXPECT_EQ(list.ToggleSelectionAt(7, 7), 1);
    EXPECT_EQ(list.IsSelected(1), 0);
    EXPECT_EQ(list.ToggleSelectionAt(300, 300), -1);
}

TEST(DibListLayout, SaveAndLoadKeepPositionsFlagsMarkersAndMarks) {
    testsupport::TempDir dir;
    CDibList list = ThreeTiles();
    list.SetLayoutMode(CDibList::kRows, 2);
    Places(list);  // stores the positions
    list.SetTileFlag(0, 1);
    list.SetTileFlag(2, 3);
    list.Select(2, 1);
    list.Select(0, 1);
    ASSERT_TRUE(list.SaveToFile(dir.File("b.thumbnail")));

    CDibList back;
    ASSERT_TRUE(back.LoadFromFile(dir.File("b.thumbnail")));
    ASSERT_EQ(back.GetCount(), 3);
    // Needed so that Places reads the loaded positions instead of computing new ones; in a single
    // row, tile 2 would come out at (230, 10), not (10, 112).
    back.SetLayoutMode(CDibList::kStored, 0);
    EXPECT_EQ(Places(back), (Places3{{10, 10}, {120, 10}, {10, 112}}));
    EXPECT_EQ(back.GetTileFlag(0), 1);
    EXPECT_EQ(back.GetTileFlag(1), 0);
    EXPECT_EQ(back.GetTileFlag(2), 3);
    EXPECT_EQ(back.GetSelectedCount(), 2);
    EXPECT_EQ(back.GetLabel(2), "a/IMG_0003.JPG");
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(back.GetIndexMap(i), i);
}

TEST(DibListLayout, RemovingATileAndFindingByFileTitle) {
    CDibList list = ThreeTiles();
    list.Select(0, 1);
    list.Select(2, 1);
    EXPECT_TRUE(list.SetIndexMap(2, 42));
    EXPECT_FALSE(list.SetIndexMap(3, 1));
    // Here the argument is also cut down to its file title, so another folder, separator style or
    // extension still matches a/IMG_0002.JPG.
    EXPECT_EQ(list.FindByFileName("D:\\other\\IMG_0002.bmp"), 1);
    EXPECT_EQ(list.FindByFileName("img_0002"), -1);  // exact comparison
    EXPECT_EQ(list.FindByFileName("a/"), -1);        // no file name
    ASSERT_TRUE(list.RemoveTile(1));
    EXPECT_FALSE(list.RemoveTile(2));
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetLabel(1), "a/IMG_0003.JPG");
    // The value set for tile 2 moved down to index 1 together with its tile and label.
    EXPECT_EQ(list.GetIndexMap(1), 42);
    // Only the removed index leaves the selection order; later entries keep their numbers.
    EXPECT_EQ(list.GetSelectionOrder(), (std::vector<int>{0, 2}));
    EXPECT_EQ(list.GetIndexMap(5), -1);
}

}  // namespace
