#include "pointcloud/mapped_file.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "platform/base/temp.h"

namespace {

TEST(PtCldMappedFile, WindowsMoveAlongTheFileAndPlanesStayApart) {
    platform::ScopedTempFolder folder("map");
    PtCldMappedFile file;
    ASSERT_TRUE(file.CreateFile(folder / "rows.bin", 1078 + 4000 * 50));
    file.SetViewSize(10000);  // two rows a view: every few rows the view moves
    file.SetLayout(1078, 4000, 0);
    file.SetLayout(1078, 4000, 1);
    EXPECT_EQ(file.GetRowCount(0), 50u);
    for (std::uint32_t r = 0; r < 50; ++r) {
        std::uint32_t row[1000];
        for (auto& v : row) v = r;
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
    ASSERT_TRUE(file.SetLength(1078 + 4000 * 10));
    EXPECT_EQ(file.GetRowCount(1), 10u);
    EXPECT_EQ(file.GetRowPtr(10, 1), nullptr);
    std::uint32_t v = 0;
    std::memcpy(&v, file.GetRowPtr(9, 1), 4);
    EXPECT_EQ(v, 9u);
}

}  // namespace
