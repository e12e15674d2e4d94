// Records and cells copied in runs: the files they make are byte for byte those of the
// record-by-record calls, also where a run crosses from one mapped view into the next, and
// reading in runs gives back what the single reads give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "platform/base/temp.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/ij_file.h"
#include "tests/support/file_bytes.h"

namespace {

PTCLD_POINT Point(std::uint64_t n) {
    PTCLD_POINT p;
    p.x = 0.001 * static_cast<double>(n);
    p.y = -7.25 + static_cast<double>(n % 977);
    p.z = 1.0 / static_cast<double>(n + 1);
    p.intensity = static_cast<float>(n % 4096) * 0.5f;
    p.SetColor(static_cast<std::uint32_t>(n * 2654435761u) & 0xFFFFFF);
    return p;
}

// Blocks of these sizes: with colour the third (550,000 records of 31 bytes) is longer than
// a 16 MiB view, so its runs cross views both when written and when read back.
std::vector<std::uint32_t> Counts(std::uint8_t color) {
    if (color == 0)
        return {1, 70000, 3};
    return {1, 70000, 550000, 3};
}

enum class Way { kSingle, kRuns };

// Where two files first differ (their shorter length when one is the other's start), or
// -1 when they are equal; large files are not printed whole when they differ.
std::int64_t FirstDifference(const std::string& a, const std::string& b) {
    const std::string x = testsupport::ReadFileBytes(a);
    const std::string y = testsupport::ReadFileBytes(b);
    if (x == y)  // one comparison of the whole bytes; the search below only on a difference
        return -1;
    const auto m = std::mismatch(x.begin(), x.end(), y.begin(), y.end());
    if (m.first == x.end() && m.second == y.end())
        return -1;
    return m.first - x.begin();
}

std::vector<std::uint64_t> WriteCl3(const std::string& path, std::uint8_t color, Way way) {
    const std::vector<std::uint32_t> kCounts = Counts(color);
    CPtCldFile file;
    EXPECT_TRUE(file.Create(path));
    CL3_HEADER header;
    std::tm noon{};
    noon.tm_year = 126;
    noon.tm_mday = 15;
    noon.tm_hour = 12;
    header.StampDateTime(noon);  // both files the same header
    header.color = color;
    header.block_count = static_cast<std::int32_t>(kCounts.size());
    EXPECT_TRUE(file.WriteHeader(&header));
    std::vector<std::uint64_t> offsets;
    std::uint64_t n = 0;
    for (std::uint32_t count : kCounts) {
        const std::uint64_t offset = file.GetLength();
        offsets.push_back(offset);
        EXPECT_TRUE(file.GrowForBlock(count));
        EXPECT_TRUE(file.WriteBlockCount(offset, count));
        std::vector<PTCLD_POINT> points;
        for (std::uint32_t i = 0; i < count; ++i)
            points.push_back(Point(n++));
        if (way == Way::kRuns) {
            // In two runs, the second starting inside the block.
            const std::size_t half = count / 2;
            EXPECT_TRUE(file.WritePoints(offset, 0, points.data(), half, 0));
            EXPECT_TRUE(file.WritePoints(offset, half, points.data() + half, count - half, 0));
        } else {
            for (std::uint32_t i = 0; i < count; ++i)
                EXPECT_TRUE(file.WritePoint(offset, i, points[i], 0));
        }
    }
    return offsets;
}

TEST(PointRecordRuns, WrittenRunsMakeTheBytesOfSingleRecordsAndReadBackAlike) {
    platform::ScopedTempFolder folder("runs");
    for (std::uint8_t color : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int(color));
        const std::string single = folder / "single.cl3";
        const std::string runs = folder / "runs.cl3";
        const std::vector<std::uint64_t> offsets = WriteCl3(single, color, Way::kSingle);
        WriteCl3(runs, color, Way::kRuns);
        const std::vector<std::uint32_t> kCounts = Counts(color);
        ASSERT_EQ(FirstDifference(single, runs), -1);

        CPtCldFile file;
        ASSERT_TRUE(file.Open(runs));
        for (std::size_t b = 0; b < kCounts.size(); ++b) {
            std::vector<PTCLD_POINT> got(kCounts[b]);
            ASSERT_TRUE(file.ReadPoints(offsets[b], 0, got.data(), got.size(), 0));
            for (std::uint32_t i = 0; i < kCounts[b]; i += 997) {
                PTCLD_POINT one;
                ASSERT_TRUE(file.ReadPoint(offsets[b], i, one, 0));
                EXPECT_TRUE(one.x == got[i].x && one.y == got[i].y && one.z == got[i].z &&
                            one.intensity == got[i].intensity &&
                            one.GetColor() == got[i].GetColor())
                    << b << " " << i;
            }
        }
        // A run past the end of the file stops there, after the records that are there.
        std::vector<PTCLD_POINT> tail(5);
        EXPECT_FALSE(file.ReadPoints(offsets.back(), 1, tail.data(), tail.size(), 0));
        PTCLD_POINT last;
        ASSERT_TRUE(file.ReadPoint(offsets.back(), 2, last, 0));
        EXPECT_EQ(tail[1].x, last.x);
        EXPECT_FALSE(file.WritePoints(offsets.back(), 3, tail.data(), 1, 0));
        // Indices and blocks so far out that their byte offsets would wrap round to bytes
        // inside the file are beyond its end all the same: nothing is read or written.
        const std::uint64_t r = file.RecordSize();
        const PTCLD_POINT stray[1] = {Point(424242)};
        const std::uint64_t wrapping = std::uint64_t{1} << 62;  // times 28 is 7 << 64
        if (r == 28) {
            EXPECT_FALSE(file.ReadPoints(offsets[1], wrapping + 2, tail.data(), 1, 0));
            EXPECT_FALSE(file.WritePoints(offsets[1], wrapping + 2, stray, 1, 0));
        }
        // A block header at the very end of the address space: its records would start
        // at the file's first byte.
        const std::uint64_t farBlock = std::uint64_t{0} - PTCLD_BLOCK_STATE::kSize;
        EXPECT_FALSE(file.ReadPoints(farBlock, 0, tail.data(), 1, 0));
        EXPECT_FALSE(file.WritePoints(farBlock, 0, stray, 1, 0));
        file.Close();
        EXPECT_EQ(FirstDifference(single, runs), -1);
    }
}

TEST(PointRecordRuns, CellRunsMatchSingleCells) {
    platform::ScopedTempFolder folder("runs");
    // Blocks of 1500 x 1500 cells (9 MB a table): the second crosses the first view.
    const std::int32_t bs = 1500;
    const std::uint64_t cells = std::uint64_t(bs) * bs;
    auto make = [&](const std::string& path, Way way) {
        CPtCldIJFile ij;
        ASSERT_TRUE(ij.Create(path));
        PTCLD_IJ_HEADER header = ij.header();
        header.block_size = bs;
        header.rows = bs;
        header.columns = 2 * bs;
        header.block_count = 2;
        ASSERT_TRUE(ij.Resize(&header));
        for (std::int32_t a = 0; a < 2; ++a) {
            ASSERT_TRUE(ij.WriteBlockRecord(a, PTCLD_IJ_BLOCK{0, a, 5}));
            std::vector<std::int32_t> values(cells);
            for (std::uint64_t c = 0; c < cells; ++c)
                values[c] = static_cast<std::int32_t>((c * 7 + a) % 1000003);
            if (way == Way::kRuns) {
                ASSERT_TRUE(ij.WriteCells(a, 0, values.data(), 1000, 0));
                ASSERT_TRUE(ij.WriteCells(a, 1000, values.data() + 1000, cells - 1000, 1));
            } else {
                for (std::uint64_t c = 0; c < cells; ++c)
                    ASSERT_TRUE(ij.SetCell(a, static_cast<std::int32_t>(c / bs),
                                           static_cast<std::int32_t>(c % bs), values[c], 0));
            }
        }
    };
    make(folder / "single.ij", Way::kSingle);
    make(folder / "runs.ij", Way::kRuns);
    ASSERT_EQ(FirstDifference(folder / "single.ij", folder / "runs.ij"), -1);

    CPtCldIJFile ij;
    ASSERT_TRUE(ij.Open(folder / "runs.ij"));
    std::vector<std::int32_t> back(cells);
    ASSERT_TRUE(ij.ReadCells(1, 0, back.data(), back.size(), 0));
    for (std::uint64_t c = 0; c < cells; c += 4099)
        EXPECT_EQ(back[c], *ij.GetCell(1, c, 1)) << c;
    EXPECT_FALSE(ij.ReadCells(1, cells - 2, back.data(), 3, 0));
    // A cell so far out that its offset would wrap round into the table is beyond the end.
    const std::uint64_t wrapping = std::uint64_t{1} << 62;  // times 4 is 1 << 64
    const std::int32_t stray = -424242;
    EXPECT_FALSE(ij.ReadCells(0, wrapping + 5, back.data(), 1, 0));
    EXPECT_FALSE(ij.WriteCells(0, wrapping + 5, &stray, 1, 0));
    ij.Close();
    EXPECT_EQ(FirstDifference(folder / "single.ij", folder / "runs.ij"), -1);
}

}  // namespace
