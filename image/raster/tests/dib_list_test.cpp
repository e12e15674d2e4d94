// Image tile lists: the list file and the embedded legacy form keep every per-tile value,
// and damaged counts are refused without touching the list.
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

    CDibListOrtho back;
    ASSERT_TRUE(back.LoadFromFile(dir.File("a.thumbnail")));
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetLabel(0), "C:\\img\\IMG_0001.JPG");
    EXPECT_EQ(back.GetLabel(1), "IMG_0002.JPG");
    EXPECT_EQ(back.GetMark(0), 7);
    EXPECT_EQ(back.GetMark(1), 9);
    EXPECT_EQ(back.IsSelected(1), 1);
    EXPECT_EQ(back.GetFirstSelected(), 1);
    EXPECT_EQ(back.GetTilePos(0).x, -1);
    EXPECT_EQ(back.GetIndexMap(), (std::vector<int>{0, 1}));
    EXPECT_EQ(back.extra.size(), 2u);
    EXPECT_EQ(back.GetTile(0)->Width(), 4);
    EXPECT_EQ(back.GetTile(1)->Height(), 2);
}

TEST(DibList, EmptyFileIsAnEmptyListAndAnotherVersionLoadsNothing) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::WriteFileBytes(dir.File("empty"), ""));
    CDibList list = TwoTiles();
    EXPECT_TRUE(list.LoadFromFile(dir.File("empty")));
    EXPECT_EQ(list.GetCount(), 0);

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
        CDibList back = TwoTiles();
        EXPECT_FALSE(back.LoadFromFile(dir.File("bad")));
        EXPECT_EQ(back.GetCount(), 0);
    }
}

TEST(DibList, EmbeddedFormAppendsTilesAndRebuildsTheSelectionOrder) {
    testsupport::TempDir dir;
    CDibList list = TwoTiles();
    {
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
    EXPECT_EQ(after, 42);
    ASSERT_EQ(back.GetCount(), 2);
    EXPECT_EQ(back.GetLabel(1), "IMG_0002.JPG");
    EXPECT_EQ(back.GetSelectionOrder(), (std::vector<int>{1}));
    EXPECT_EQ(back.GetMark(0), 0);
    EXPECT_EQ(back.GetIndexMap(), (std::vector<int>{0, 1}));
}

}  // namespace

TEST(DibList, TilesAreFoundByFileTitleIgnoringCaseAndCarryGradeFlags) {
    CDibList list = TwoTiles();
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
