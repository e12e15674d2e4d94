// File mappings over a sparse file beyond 4 GiB, remaps after growth, views that outlive the
// mapping, refusals, and reserved memory that keeps its addresses and zeroes its pages.
#include "platform/base/mapping.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/memory.h"
#include "platform/base/temp.h"

namespace platform {
namespace {

using namespace open_flags;

TEST(FileMapping, SparseFileBeyondFourGibReadsAndWritesRows) {
    ScopedTempFolder dir("maptest");
    ASSERT_FALSE(dir.path().empty());
    // 4000 and 4096 are multiples of 32 and 1078 is not, so no row begins on a 4 KiB page boundary
    // and each one needs its offset worked out.
    const uint64_t stride = 4000, offset = 1078;
    // 1073741 + 1000 = 1074741 rows, 4298965078 bytes in all; the last row starts at 4298961078,
    // beyond 2^32 = 4294967296.
    const uint64_t rows = (uint64_t{4} << 30) / stride + 1000;  // well past 4 GiB
    std::string path = dir / "huge.bin";
    {
        File f(path, kReadWrite | kCreate | kShareDenyWrite);
        f.SetLength(offset + rows * stride);
        FileMapping map;
        map.Create(f, FileMapping::Access::ReadWrite);
        EXPECT_EQ(map.GetLength(), offset + rows * stride);
        for (uint64_t r : {uint64_t{0}, rows / 2, rows - 1}) {
            uint64_t at = offset + r * stride;
            // Rounds down to a multiple of the granularity; the row then lies at - start bytes
            // into the view. For the last row the 16 MiB asked for reach past the file, and the
            // view is simply shorter.
            uint64_t start = at / AllocationGranularity() * AllocationGranularity();
            MappedView v = map.MapView(start, 16 << 20);
            ASSERT_TRUE(v) << r;
            char* row = v.data() + (at - start);
            // Rows not yet written lie in the hole and read as zero.
            EXPECT_EQ(row[0], 0);
            std::snprintf(row, stride, "row %llu", static_cast<unsigned long long>(r));
        }
        // Past the end: cut, or empty at and beyond the length.
        MappedView tail = map.MapView(map.GetLength() - 10, 100);
        ASSERT_TRUE(tail);
        EXPECT_EQ(tail.size(), 10u);
        EXPECT_FALSE(map.MapView(map.GetLength(), 1));
    }
    // The mapping and its file are closed by now, so an ordinary read must find what was written
    // through the views.
    File f(path, kRead);
    ASSERT_GT(f.GetLength(), uint64_t{1} << 32);
    char buf[32] = {};
    f.Seek(static_cast<int64_t>(offset + (rows - 1) * stride), SeekFrom::Begin);
    f.Read(buf, sizeof buf);
    EXPECT_STREQ(buf, ("row " + std::to_string(rows - 1)).c_str());
    FileMapping ro;
    ro.Create(f, FileMapping::Access::ReadOnly);
    // MapView takes any offset and data() points at the byte asked for, so the rounding done by
    // hand above is not required of callers.
    MappedView v = ro.MapView(offset + (rows / 2) * stride, stride);  // unaligned start
    ASSERT_TRUE(v);
    EXPECT_STREQ(v.data(), ("row " + std::to_string(rows / 2)).c_str());
}

TEST(FileMapping, RemapAfterGrowthAndViewsOutliveTheMapping) {
    ScopedTempFolder dir("maptest");
    std::string path = dir / "grow.bin";
    File f(path, kReadWrite | kCreate);
    f.Write("abcd", 4);
    // Declared outside the block so that it outlives the mapping it is taken from.
    MappedView early;
    {
        FileMapping map;
        map.Create(f, FileMapping::Access::ReadWrite);
        f.SetLength(100000);
        EXPECT_FALSE(map.MapView(50000, 10));  // the mapping still has the old length
        // Takes up the file's present length. Growing the file does not do this by itself, so each
        // SetLength needs a Remap before the new part can be viewed.
        map.Remap();
        EXPECT_TRUE(map.MapView(50000, 10));
        early = map.MapView(0, 4);
    }
    f.Close();
    ASSERT_TRUE(early);
    EXPECT_EQ(std::string(early.data(), 4), "abcd");
    // Both the mapping and the file are closed here, yet the view can still be written and
    // flushed: it keeps its pages until it is itself destroyed.
    early.data()[0] = 'X';
    EXPECT_TRUE(early.Flush());
    File again(path, kRead);
    char c = 0;
    again.Read(&c, 1);
    EXPECT_EQ(c, 'X');
}

TEST(FileMapping, RefusesWhatTheFileDoesNotAllow) {
    ScopedTempFolder dir("maptest");
    File f(dir / "ro.bin", kWrite | kCreate);
    f.Write("x", 1);
    f.Close();
    File ro(dir / "ro.bin", kRead);
    FileMapping map;
    EXPECT_THROW(map.Create(ro, FileMapping::Access::ReadWrite), FileException);
    // A File that was never opened is refused by a throw, like the access the file does not allow.
    EXPECT_THROW(map.Create(File(), FileMapping::Access::ReadOnly), FileException);
    // The two refusals left the object usable.
    map.Create(ro, FileMapping::Access::ReadOnly);
    // The file has one byte, so the empty view is due to the length of 0, which does not mean "the
    // whole file".
    EXPECT_FALSE(map.MapView(0, 0));
}

TEST(ReservedMemory, CommitDecommitKeepAddressesAndZeroPages) {
    ReservedMemory mem(10 * AllocationGranularity() + 1);
    ASSERT_TRUE(mem.IsReserved());
    // Ten units and one byte are rounded up to eleven units.
    EXPECT_EQ(mem.size(), 11 * AllocationGranularity());
    char* base = mem.data();
    // Reserving gives addresses only; a page may be touched after its range is committed and not
    // before.
    ASSERT_TRUE(mem.Commit(0, AllocationGranularity()));
    EXPECT_EQ(base[100], 0);
    base[100] = 7;
    ASSERT_TRUE(mem.Commit(AllocationGranularity(), AllocationGranularity()));
    EXPECT_EQ(base[100], 7);  // committing more keeps what was there
    // The block never moves as it grows, so pointers into it stay valid.
    EXPECT_EQ(mem.data(), base);
    EXPECT_TRUE(mem.Decommit(0, 0));
    EXPECT_TRUE(mem.Decommit(0, AllocationGranularity()));
    ASSERT_TRUE(mem.Commit(0, AllocationGranularity()));
    // The 7 is gone: decommitting gives the page's contents up, and committing it again brings a
    // zeroed page at the same address.
    EXPECT_EQ(base[100], 0);
    // A range that starts at the end or runs one byte past it is refused whole, not cut to fit.
    EXPECT_FALSE(mem.Commit(mem.size(), 1));
    EXPECT_FALSE(mem.Commit(0, mem.size() + 1));
    EXPECT_TRUE(mem.Commit(mem.size() - 1, 1));
    // The write shows that a one-byte commit at an unaligned offset makes its page usable; an
    // uncommitted page would crash here.
    base[mem.size() - 1] = 1;
}

}  // namespace
}  // namespace platform
