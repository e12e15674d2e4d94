// Mapped cloud files: windows moving along the file, planes kept apart, cut files and
// positioned reads and writes.
#include "pointcloud/mapped_file_io.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/base/prompt.h"
#include "platform/base/temp.h"

namespace {

TEST(PtCldMappedFileIo, WindowsMoveAlongTheFileAndPlanesStayApartAcrossLengthChanges) {
    platform::ScopedTempFolder folder("map");
    CMappedImageFile file;
    ASSERT_TRUE(file.CreateFile(folder / "rows.bin", 1078 + 4000 * 50));
    file.SetViewSize(10000);  // a few rows a view: every few rows the view moves
    file.SetLayout(1078, 4000, 0);
    file.SetLayout(1078, 4000, 1);
    EXPECT_EQ(file.GetRowCount(0), 50u);
    for (std::uint32_t r = 0; r < 50; ++r) {
        std::uint32_t row[1000];
        for (auto& v : row)
            v = r;
        ASSERT_TRUE(file.WriteRow(r, row, 0));
    }
    for (std::uint32_t r = 0; r < 50; ++r) {
        const std::uint32_t back = 49 - r;  // plane 1 walks backwards meanwhile
        std::uint32_t a = 0, b = 0;
        std::memcpy(&a, file.GetRowPtr(r, 0) + 3996, 4);
        std::memcpy(&b, file.GetRowPtr(back, 1), 4);
        EXPECT_EQ(a, r);
        EXPECT_EQ(b, back);
    }
    EXPECT_EQ(file.GetRowPtr(50, 0), nullptr);

    // Shrinking drops every view first; rows past the new end are gone.
    ASSERT_TRUE(ptcld_io::SetFileLength(file, 1078 + 4000 * 10));
    EXPECT_EQ(file.GetRowCount(1), 10u);
    EXPECT_EQ(file.GetRowPtr(10, 1), nullptr);
    std::uint32_t v = 0;
    std::memcpy(&v, file.GetRowPtr(9, 1), 4);
    EXPECT_EQ(v, 9u);

    // Growing maps the new rows.
    ASSERT_TRUE(ptcld_io::SetFileLength(file, 1078 + 4000 * 12));
    EXPECT_EQ(file.GetRowCount(0), 12u);
    ASSERT_NE(file.GetRowPtr(11, 0), nullptr);
    std::memcpy(&v, file.GetRowPtr(9, 0), 4);
    EXPECT_EQ(v, 9u);
}

TEST(PtCldMappedFileIo, CuttingTheFileBeforePlaneZeroKeepsItOpen) {
    platform::ScopedTempFolder folder("map");
    CMappedImageFile file;
    ASSERT_TRUE(file.CreateFile(folder / "cut.bin", 5000));
    file.SetLayout(4000, 10, 0);
    file.SetLayout(4000, 10, 1);
    ASSERT_TRUE(ptcld_io::SetFileLength(file, 1000));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_TRUE(file.IsMapped());
    EXPECT_EQ(file.GetFileSize(), 1000u);
    EXPECT_EQ(file.GetDataOffset(0), 0u);
    EXPECT_EQ(file.GetRowStride(0), 1u);
    EXPECT_EQ(file.GetRowCount(1), 0u);  // plane 1 keeps its layout, now past the end
    std::uint64_t length = 0;
    ASSERT_TRUE(ptcld_io::FileLength(file, length));
    EXPECT_EQ(length, 1000u);
}

TEST(PtCldMappedFileIo, PositionedReadsAndWrites) {
    platform::ScopedTempFolder folder("map");
    platform::RecordingPrompts prompts;
    CMappedImageFile file;
    ASSERT_TRUE(file.CreateFile(folder / "io.bin", 64));
    ASSERT_TRUE(ptcld_io::WriteAt(file, 60, "abcd", 4));
    char back[4] = {};
    ASSERT_TRUE(ptcld_io::ReadAt(file, 60, back, 4));
    EXPECT_EQ(std::memcmp(back, "abcd", 4), 0);
    EXPECT_EQ(file.GetRowPtr(60)[2], 'c');              // the mapping sees the written bytes
    EXPECT_FALSE(ptcld_io::ReadAt(file, 62, back, 4));  // two bytes short
    EXPECT_TRUE(prompts.shown().empty());

    file.CloseMapping();
    EXPECT_FALSE(ptcld_io::SetFileLength(file, 10));
    EXPECT_FALSE(ptcld_io::WriteAt(file, 0, "x", 1));  // a closed file is a reported error
    EXPECT_EQ(prompts.shown().size(), 1u);
}

}  // namespace
