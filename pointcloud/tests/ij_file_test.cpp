// The .ij grid file: header, blocks, cells and planes, and lying counts refused.
#include "pointcloud/ij_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

// Copies four bytes because the offset need not be aligned for an int. The caller must keep offset
// + 4 within the string; nothing here checks it.
std::int32_t IntAt(const std::string& bytes, std::size_t offset) {
    std::int32_t v = 0;
    std::memcpy(&v, bytes.data() + offset, 4);
    return v;
}

class IJFileTest : public ::testing::Test {
protected:
    // folder_ must be declared before path_, whose initialiser uses it.
    platform::ScopedTempFolder folder_{"ij"};
    std::string path_ = folder_ / "scan.ij";
};

TEST_F(IJFileTest, HeaderAndBlockGeometry) {
    CPtCldIJFile ij;
    EXPECT_EQ(ij.header().GetVersion(), "CL3_IJ_0.2");
    EXPECT_EQ(ij.header().block_size, 256);
    // A block is a record of 3 words followed by 256 x 256 = 65,536 cells, hence 65,539 words.
    EXPECT_EQ(ij.BlockOffset(2), 524360u);  // 48 + 2 x 65539 x 4

    const auto bytes = ij.header().Encode();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 32),
              std::string("CL3_IJ_0.2") + std::string(22, '\0'));
    // The block size is stored low byte first from byte 44, so 256 is 0 followed by 1.
    EXPECT_EQ(bytes[44], 0);
    EXPECT_EQ(bytes[45], 1);  // 256

    struct Case {
        std::int32_t rows, columns, I, J, block_rows, block_columns;
    };
    // Edge blocks hold only what is left of the grid: with 300 rows, block row 1 has 300 - 256 =
    // 44. A grid that ends exactly on a block border gives a full block, not an empty one.
    const Case cases[] = {
        {300, 500, 1, 1, 44, 244},  // block 3 of a 2 x 2 block grid
        {300, 500, 0, 1, 256, 244},
        {512, 100, 1, 0, 256, 100},  // 512 is not strictly below 512
        {256, 256, 0, 0, 256, 256},
    };
    for (const auto& c : cases) {
        // The geometry comes from the header in memory, so no file needs to be open.
        ij.header().rows = c.rows;
        ij.header().columns = c.columns;
        EXPECT_EQ(ij.BlockRows(c.I), c.block_rows);
        EXPECT_EQ(ij.BlockColumns(c.J), c.block_columns);
    }
}

TEST_F(IJFileTest, BlocksCellsAndPlanesWriteAndReadBack) {
    CPtCldIJFile ij;
    ASSERT_TRUE(ij.Create(path_));
    PTCLD_IJ_HEADER header = ij.header();
    header.rows = 300;
    header.columns = 500;
    // The count starts at 0 because AddIJBlock raises it; the bytes read back below show 4.
    header.block_count = 0;
    ASSERT_TRUE(ij.WriteHeader(&header));
    // Blocks are numbered row by row: a = 2 is block (1, 0) and a = 3 is block (1, 1).
    for (std::int32_t a = 0; a < 4; ++a)
        ASSERT_TRUE(ij.AddIJBlock(a / 2, a % 2));
    EXPECT_EQ(ij.GetLength(), 48u + 4 * 65539 * 4);

    // Plane 0 reads block 0 while plane 1 writes it: both reach the same table.
    std::int32_t* first = ij.GetCellAt(0, 0, 0, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(*first, 0);
    ASSERT_TRUE(ij.SetCell(0, 5, 5, 17, 1));
    // Row 43 and column 243 are the last ones in use in block 3, which covers 44 x 244 cells.
    ASSERT_TRUE(ij.SetCell(3, 43, 243, 9, 1));
    EXPECT_EQ(*ij.GetCellAt(0, 5, 5, 0), 17);
    // Rewriting a block's record must leave its cells alone; the 9 set above is read again below.
    ASSERT_TRUE(ij.WriteBlockRecord(3, PTCLD_IJ_BLOCK{1, 1, 1}));
    EXPECT_EQ(ij.GetCell(3, 256 * 256, 0), nullptr);  // past the end of the file
    // Blocks the file does not hold give no cell and leave the file open.
    for (std::int32_t a : {4, 1000, -1}) {
        EXPECT_EQ(ij.GetCell(a, 0, 0), nullptr) << a;
        EXPECT_EQ(ij.GetCell(a, 0, 1), nullptr) << a;
    }
    EXPECT_TRUE(ij.IsOpen());
    EXPECT_EQ(*ij.GetCellAt(3, 43, 243, 0), 9);
    ij.Close();

    const std::string bytes = testsupport::ReadFileBytes(path_);
    EXPECT_EQ(IntAt(bytes, 32), 4);
    EXPECT_EQ(IntAt(bytes, 36), 300);
    EXPECT_EQ(IntAt(bytes, 40), 500);
    // The table starts at 48 + 12 = 60. Cell (5, 5) has index 5 x 256 + 5 = 1285, which puts it at
    // byte 5200.
    EXPECT_EQ(IntAt(bytes, 60 + (5 * 256 + 5) * 4), 17);
    const std::size_t block3 = 48 + 3 * 65539 * 4;
    EXPECT_EQ(IntAt(bytes, block3), 1);
    EXPECT_EQ(IntAt(bytes, block3 + 4), 1);
    // A table row spans 256 cells even where the block uses only 244 columns, so this cell has
    // index 43 x 256 + 243 = 11,251.
    EXPECT_EQ(IntAt(bytes, block3 + 12 + (43 * 256 + 243) * 4), 9);

    CPtCldIJFile again;
    ASSERT_TRUE(again.Open(path_));
    EXPECT_EQ(again.header().block_count, 4);
    EXPECT_EQ(again.GetViewSize(), 2000000u);  // a 262,144-byte table raised to the minimum
    PTCLD_IJ_BLOCK record;
    ASSERT_TRUE(again.ReadBlockRecord(2, record));
    EXPECT_EQ(record.I, 1);
    EXPECT_EQ(record.J, 0);
    EXPECT_EQ(*again.GetCellAt(3, 43, 243, 0), 9);
    EXPECT_EQ(*again.GetCellAt(0, 5, 5, 1), 17);
}

TEST_F(IJFileTest, SingleBlockScanGrid) {
    CPtCldIJFile ij;
    ASSERT_TRUE(ij.Create(path_));
    // The grid becomes one square block whose side is the larger of the two, 1000, so the file
    // takes 4,000,060 bytes although only 500 rows are used.
    ASSERT_TRUE(ij.InitIJHeader(500, 1000));
    EXPECT_EQ(ij.header().block_size, 1000);
    EXPECT_EQ(ij.GetLength(), 48u + (1000 * 1000 + 3) * 4);
    EXPECT_EQ(*ij.GetCellAt(0, 499, 999, 0), 0);
    ij.Close();
    CPtCldIJFile again;
    ASSERT_TRUE(again.Open(path_));
    // The table of 1000 x 1000 x 4 bytes is above the 2,000,000 minimum, so the view takes the
    // table's own size.
    EXPECT_EQ(again.GetViewSize(), 4000000u);
}

TEST_F(IJFileTest, OpenAcceptsAnyVersionButRefusesLyingCounts) {
    const auto header_with = [](const char* version, std::int32_t blocks, std::int32_t bs) {
        PTCLD_IJ_HEADER h;
        // Clearing the whole field first leaves zeros after a version of any shorter length.
        std::memset(h.version, 0, 32);
        std::memcpy(h.version, version, std::strlen(version));
        h.block_count = blocks;
        h.rows = 10;
        h.columns = 10;
        h.block_size = bs;
        const auto b = h.Encode();
        return std::string(reinterpret_cast<const char*>(b.data()), b.size());
    };
    // One whole block of side 16: 1024 bytes of cells and the 12-byte record.
    const std::string one_block(16 * 16 * 4 + 12, '\0');
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
    };
    // Each refused case breaks one thing, such as a header one byte short of 48 or a table one
    // byte short. The huge side needs 2^62 bytes of cells, a product that 32-bit arithmetic would
    // wrap to 0 and let through.
    const Case cases[] = {
        {"old version", header_with("CL3_IJ_0.1", 1, 16) + one_block, true},
        {"no blocks", header_with("CL3_IJ_0.2", 0, 256), true},
        {"short header", header_with("CL3_IJ_0.2", 0, 256).substr(0, 47), false},
        {"more blocks than bytes", header_with("CL3_IJ_0.2", 2, 16) + one_block, false},
        {"cut table", header_with("CL3_IJ_0.2", 1, 16) + one_block.substr(1), false},
        {"negative count", header_with("CL3_IJ_0.2", -1, 16), false},
        {"zero block size", header_with("CL3_IJ_0.2", 1, 0) + one_block, false},
        {"huge block size", header_with("CL3_IJ_0.2", 1, 1 << 30) + one_block, false},
    };
    for (const auto& c : cases) {
        testsupport::WriteFileBytes(path_, c.bytes);
        CPtCldIJFile ij;
        EXPECT_EQ(ij.Open(path_), c.opens) << c.name;
    }
    CPtCldIJFile ij;
    EXPECT_FALSE(ij.Open(folder_ / "missing.ij"));
}

}  // namespace
