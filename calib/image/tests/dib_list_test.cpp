// The thumbnail tile list: layout, hit tests, selection walks, removals and its archive.
#include "calib/image/dib_list.h"

#include <gtest/gtest.h>

#include "calib/image/tests/test_images.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

// Each label carries its tile's index, so a test that removes tiles can tell from a label which
// ones are left.
CDibList ListOf(int tiles, int w = 96, int h = 64) {
    CDibList list;
    for (int i = 0; i < tiles; ++i)
        list.AddTile(test::MakeRgb(w, h), "/images/IMG_" + std::to_string(i) + ".JPG");
    return list;
}

TEST(DibList, RowLayoutWithMarginsAndLabelBand) {
    CDibList list = ListOf(5);
    // Margin and spacing are both 10, so tile 1 starts at 10 + 96 + 10 = 116. Right and bottom
    // edges are exclusive: tile 0 ends at 10 + 96 = 106 and 10 + 64 = 74.
    EXPECT_EQ(list.GetTileOrigin(0), (DibPoint{10, 10}));
    EXPECT_EQ(list.GetTileOrigin(1), (DibPoint{116, 10}));
    EXPECT_EQ(list.GetTileRect(0), (DibRect{10, 10, 106, 74}));
    EXPECT_EQ(list.GetTileCenter(0), (DibPoint{58, 42}));

    // Three a line with a label band of 11: the fourth tile starts the second row.
    list.SetLayout(CDibList::kRows, 3);
    // The call returns the gap that goes with the label height, a third of it in whole numbers: 11
    // / 3 = 3.
    EXPECT_EQ(list.SetLabelHeight(11), 3);
    EXPECT_EQ(list.GetTileOrigin(3), (DibPoint{10, 95}));  // 10 + 10 + 11 + 64
    EXPECT_EQ(list.GetTileOrigin(4), (DibPoint{116, 95}));

    // Columns: down first, then the next column at the widest tile.
    list.SetLayout(CDibList::kColumns, 2);
    EXPECT_EQ(list.GetTileOrigin(1), (DibPoint{10, 95}));
    EXPECT_EQ(list.GetTileOrigin(2), (DibPoint{116, 10}));

    // The first origin asked for is cached; stored positions count in mode 2 only.
    EXPECT_EQ(list.GetTilePos(1), (DibPoint{116, 10}));
    list.SetLayout(CDibList::kStoredPositions, 3);
    ASSERT_TRUE(list.SetTilePos(2, 500, 7));
    EXPECT_EQ(list.GetTileOrigin(2), (DibPoint{500, 7}));
    list.SetLayout(CDibList::kRows, 3);
    // The row layout is computed afresh, 10 + 2 x 106 = 222, and leaves the stored (500, 7) as it
    // was.
    EXPECT_EQ(list.GetTileOrigin(2), (DibPoint{222, 10}));
    EXPECT_EQ(list.GetTilePos(2), (DibPoint{500, 7}));
    EXPECT_FALSE(list.SetTilePos(5, 0, 0));
    // An index with no tile is answered with a fixed value instead of an exception, and the value
    // differs from getter to getter.
    EXPECT_EQ(list.GetTilePos(-1), (DibPoint{INT_MIN, INT_MIN}));
    EXPECT_EQ(list.GetTileOrigin(9), (DibPoint{0, 0}));
    EXPECT_EQ(list.GetTileRect(9), (DibRect{}));
    EXPECT_EQ(list.GetTileCenter(9), (DibPoint{-1, -1}));

    // A mapping mode other than the text mode turns the rectangles upward.
    list.SetMapMode(8);
    // The origin stays at y 10 and the height is taken off it, 10 - 64 = -54, so the smaller y
    // still comes first in the rectangle.
    EXPECT_EQ(list.GetTileRect(0), (DibRect{10, -54, 106, 10}));
}

TEST(DibList, BoundingRectAndHitTests) {
    CDibList one = ListOf(1);
    // The bounds start at the first tile's origin, not at 0, and take in the spacing after the
    // last tile: 106 + 10 = 116 and 74 + 10 = 84.
    EXPECT_EQ(one.GetBoundingRect(), (DibRect{10, 10, 116, 84}));
    EXPECT_EQ(CDibList().GetBoundingRect(), (DibRect{}));

    CDibList list = ListOf(3);
    // Three tiles in one row: 10 + 3 x 106 = 328.
    EXPECT_EQ(list.GetBoundingRect(), (DibRect{10, 10, 328, 84}));
    EXPECT_EQ(list.HitTest(10, 10), 0);
    EXPECT_EQ(list.HitTest(105, 73), 0);
    EXPECT_EQ(list.HitTest(106, 20), -1);  // the right edge is outside
    EXPECT_EQ(list.HitTest(20, 74), -1);   // the bottom edge too
    EXPECT_EQ(list.HitTest(116, 10), 1);

    // The result is the index of the tile that was hit, not its new state, so both calls give 1
    // while the flag goes on and off.
    EXPECT_EQ(list.ToggleSelectAt(120, 20), 1);
    EXPECT_EQ(list.IsSelected(1), 1);
    EXPECT_EQ(list.ToggleSelectAt(120, 20), 1);
    EXPECT_EQ(list.IsSelected(1), 0);
    EXPECT_EQ(list.MarkAt(230, 20), 2);
    EXPECT_EQ(list.MarkAt(230, 20), 2);  // marks, never toggles
    EXPECT_EQ(list.SetTileFlag(2, 0), 2);
    EXPECT_EQ(list.MarkAt(0, 0), -1);
}

TEST(DibList, SelectionWalksAndRemovals) {
    CDibList list = ListOf(4);
    EXPECT_EQ(list.GetFirstSelected(), -1);
    list.SetSelectFlag(1, 1);
    // Any nonzero flag selects a tile; the 5 counts just like the 1.
    list.SetSelectFlag(3, 5);
    EXPECT_EQ(list.GetSelectedCount(), 2);
    // The position is read and written: a hit leaves it one past the tile found, and the end of
    // the walk sets it to -1.
    int position = 0;
    EXPECT_EQ(list.GetNextSelected(position), 1);
    EXPECT_EQ(position, 2);
    EXPECT_EQ(list.GetNextSelected(position), 3);
    EXPECT_EQ(list.GetNextSelected(position), -1);
    EXPECT_EQ(position, -1);
    position = 9;
    EXPECT_EQ(list.GetNextSelected(position), -1);
    EXPECT_EQ(position, -1);
    EXPECT_EQ(list.SetSelectFlag(4, 1), -1);
    EXPECT_EQ(list.SelectAll(1), 4);
    EXPECT_EQ(list.GetSelectedCount(), 4);
    list.SetTileFlag(0, 1);
    EXPECT_EQ(list.ClearAllFlags(), 4);
    EXPECT_EQ(list.GetSelectedCount(), 0);

    // Neighbouring selected tiles both go.
    list.SetSelectFlag(0, 1);
    list.SetSelectFlag(1, 1);
    // Removal closes the gap, so IMG_2 moves down to index 0 and IMG_3 to index 1.
    EXPECT_EQ(list.RemoveSelected(), 2);
    EXPECT_EQ(list.GetLabel(0), "/images/IMG_2.JPG");
    EXPECT_TRUE(list.RemoveTile(1));
    EXPECT_FALSE(list.RemoveTile(1));
    EXPECT_EQ(list.GetCount(), 1);
    EXPECT_EQ(list.GetLabel(3), "");
    EXPECT_EQ(list.GetTile(1), nullptr);

    // Tiles are private copies.
    CDibEx source = test::MakeGrey(4, 4);
    CDibList copies;
    EXPECT_EQ(copies.AddTileSelected(source, "a"), 0);
    EXPECT_EQ(copies.IsSelected(0), 1);
    EXPECT_NE(copies.GetTile(0)->GetPixels(), source.GetPixels());
}

TEST(DibList, ArchiveRoundTrip) {
    testsupport::TempDir dir;
    CDibList list;
    list.AddTile(test::MakeRgb(96, 64), "/photos/日本/A.jpg");
    list.AddTileSelected(test::MakeGrey(96, 64), "/photos/B.bmp");
    list.AddTile(test::MakePalette(20, 10), "C.tif");
    list.SetTileFlag(2, 1);
    // Asking for one origin caches a position for tile 1 alone; after loading, tile 1 must have it
    // and tile 0 must still be unplaced.
    list.GetTileOrigin(1);
    {
        platform::File file(dir.File("list.arc"),
                            platform::open_flags::kWrite | platform::open_flags::kCreate);
        platform::Archive ar(file, platform::Archive::Mode::Store);
        list.Serialize(ar);
        // A number stored behind the list shows that loading reads exactly the bytes that storing
        // wrote, neither more nor fewer.
        ar << int32_t{1234};
        ar.Close();
    }
    CDibList back;
    {
        platform::File file(dir.File("list.arc"), platform::open_flags::kRead);
        platform::Archive ar(file, platform::Archive::Mode::Load);
        back.Serialize(ar);
        int32_t after = 0;
        ar >> after;
        EXPECT_EQ(after, 1234);
    }
    ASSERT_EQ(back.GetCount(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back.GetLabel(i), list.GetLabel(i));
        EXPECT_EQ(back.IsSelected(i), list.IsSelected(i));
        EXPECT_EQ(back.GetTilePos(i), list.GetTilePos(i));
        EXPECT_EQ(test::TopDownRgb(*back.GetTile(i)), test::TopDownRgb(*list.GetTile(i)));
    }
    EXPECT_EQ(back.SetTileFlag(2, 1), 2);
    EXPECT_EQ(back.GetTilePos(1), (DibPoint{116, 10}));
    EXPECT_EQ(back.GetTilePos(0), CDibList::kUnplaced);

    // Arrays that would not stay in step are refused, and the list keeps what it had.
    std::vector<uint8_t> bytes = testsupport::ReadFileByteVector(dir.File("list.arc"));
    // The archive starts with the count of positions, low byte first, so this turns 3 into 2 and
    // leaves the other arrays as they were.
    bytes[0] = 2;  // two positions for three tiles
    testsupport::WriteFileBytes(dir.File("bad.arc"), bytes);
    platform::File file(dir.File("bad.arc"), platform::open_flags::kRead);
    platform::Archive ar(file, platform::Archive::Mode::Load);
    EXPECT_THROW(back.Serialize(ar), platform::ArchiveException);
    EXPECT_EQ(back.GetCount(), 3);
}

}  // namespace
}  // namespace lensfit
