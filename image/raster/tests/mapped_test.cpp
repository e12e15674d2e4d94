// Mapped image files: row addressing through moving views, two planes, creation and
// copying, and a mapped image larger than 4 GiB read and written past the 4 GiB mark.
#include <fcntl.h>
#include <unistd.h>

#include <cstring>

#include <gtest/gtest.h>

#include "image/raster/dib.h"
#include "image/raster/mapped_image_file.h"
#include "image/raster/tests/test_pictures.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(MappedImageFile, RowsStartAtTheDataOffset) {
    testsupport::TempDir dir;
    const std::string path = dir.File("rows.bin");
    CMappedImageFile file;
    file.SetLayout(1078, 4000, 0);
    ASSERT_TRUE(file.CreateFile(path, 1078 + 4000 * 10 + 123));
    EXPECT_EQ(file.GetRowCount(0), 10u);
    uint8_t* row0 = file.GetRowPtr(0);
    ASSERT_NE(row0, nullptr);
    std::memset(row0, 0xAB, 4000);
    std::vector<uint8_t> nine(4000, 0x39);
    ASSERT_TRUE(file.WriteRow(9, nine.data()));
    EXPECT_EQ(file.GetRowPtr(10), nullptr);
    EXPECT_EQ(file.GetRowPtr(1ull << 40), nullptr);
    file.CloseMapping();
    const std::vector<uint8_t> bytes = testsupport::ReadFileByteVector(path);
    EXPECT_EQ(bytes[1077], 0);
    EXPECT_EQ(bytes[1078], 0xAB);
    EXPECT_EQ(bytes[1078 + 3999], 0xAB);
    EXPECT_EQ(bytes[1078 + 4000], 0);
    EXPECT_EQ(bytes[1078 + 9 * 4000], 0x39);
}

TEST(MappedImageFile, ViewsMoveOnDemandAndPlanesKeepTheirOwn) {
    testsupport::TempDir dir;
    CMappedImageFile file;
    file.SetViewSize(1 << 16);
    file.SetLayout(100, 1000, 0);
    file.SetLayout(0, 1, 1);
    const uint64_t rows = 2000;
    ASSERT_TRUE(file.CreateFile(dir.File("planes.bin"), 100 + 1000 * rows));
    for (uint64_t r = 0; r < rows; ++r) {
        uint8_t* p = file.GetRowPtr(r);
        ASSERT_NE(p, nullptr) << r;
        std::memcpy(p, &r, sizeof r);
    }
    // Alternating between the first and the last row moves the view every time, and
    // each pointer shows its own row.
    const uint64_t before = file.GetViewMapCount();
    for (int i = 0; i < 4; ++i) {
        uint64_t v;
        std::memcpy(&v, file.GetRowPtr(0), sizeof v);
        EXPECT_EQ(v, 0u);
        std::memcpy(&v, file.GetRowPtr(rows - 1), sizeof v);
        EXPECT_EQ(v, rows - 1);
    }
    EXPECT_EQ(file.GetViewMapCount(), before + 8);
    // A row of plane 0 and a byte of plane 1, alternately: no view moves once both exist.
    ASSERT_NE(file.GetRowPtr(5, 0), nullptr);
    ASSERT_NE(file.GetRowPtr(100 + 5 * 1000, 1), nullptr);
    const uint64_t mapped = file.GetViewMapCount();
    for (int i = 0; i < 10; ++i) {
        uint64_t a, b;
        std::memcpy(&a, file.GetRowPtr(5, 0), sizeof a);
        std::memcpy(&b, file.GetRowPtr(100 + 5 * 1000, 1), sizeof b);
        EXPECT_EQ(a, 5u);
        EXPECT_EQ(b, 5u);
    }
    EXPECT_EQ(file.GetViewMapCount(), mapped);
}

TEST(MappedImageFile, WalksEitherWayMapEachPartOnce) {
    testsupport::TempDir dir;
    CMappedImageFile file;
    file.SetViewSize(1 << 16);
    file.SetLayout(100, 1000, 0);
    const uint64_t rows = 2000;
    ASSERT_TRUE(file.CreateFile(dir.File("walk.bin"), 100 + 1000 * rows));
    const uint64_t start = file.GetViewMapCount();
    for (uint64_t r = 0; r < rows; ++r) {
        uint8_t* p = file.GetRowPtr(r);
        ASSERT_NE(p, nullptr) << r;
        std::memcpy(p, &r, sizeof r);
    }
    const uint64_t forwards = file.GetViewMapCount() - start;
    EXPECT_LE(forwards, 2 * 1000 * rows / (1 << 16) + 1);
    // Bottom-up images are read from their last stored row down: a view ending at the row
    // asked for serves the rows below it.
    const uint64_t before = file.GetViewMapCount();
    for (uint64_t r = rows; r-- > 0;) {
        uint64_t v;
        const uint8_t* p = file.GetRowPtr(r);
        ASSERT_NE(p, nullptr) << r;
        std::memcpy(&v, p, sizeof v);
        ASSERT_EQ(v, r);
    }
    EXPECT_LE(file.GetViewMapCount() - before, forwards + 1);
}

TEST(MappedImageFile, KeptViewsServeFarApartRowsAndNewLayouts) {
    testsupport::TempDir dir;
    CMappedImageFile file;
    file.SetViewSize(1 << 16);
    file.SetViewCount(2);
    EXPECT_EQ(file.GetViewCount(), 2);
    file.SetLayout(100, 1000, 0);
    const uint64_t rows = 2000;
    ASSERT_TRUE(file.CreateFile(dir.File("far.bin"), 100 + 1000 * rows));
    for (uint64_t r = 0; r < rows; ++r)
        std::memcpy(file.GetRowPtr(r), &r, sizeof r);
    // Two places far apart, alternately: once both are mapped, nothing moves, and the
    // pointer of the first stays valid while the second is used.
    const uint8_t* first = file.GetRowPtr(3);
    ASSERT_NE(file.GetRowPtr(rows - 3), nullptr);
    const uint64_t mapped = file.GetViewMapCount();
    for (int i = 0; i < 10; ++i) {
        uint64_t a, b;
        std::memcpy(&a, file.GetRowPtr(3), sizeof a);
        std::memcpy(&b, file.GetRowPtr(rows - 3), sizeof b);
        EXPECT_EQ(a, 3u);
        EXPECT_EQ(b, rows - 3);
    }
    EXPECT_EQ(file.GetRowPtr(3), first);
    EXPECT_EQ(file.GetViewMapCount(), mapped);
    // A new layout over bytes a kept view holds needs no view of its own.
    file.SetLayout(100 + 1000 * 4, 8, 0);
    uint64_t v;
    std::memcpy(&v, file.GetRowPtr(0), sizeof v);
    EXPECT_EQ(v, 4u);
    EXPECT_EQ(file.GetViewMapCount(), mapped);
    // A third place replaces the view used longest ago (the far end's); the start's stays.
    file.SetLayout(100, 1000, 0);
    ASSERT_NE(file.GetRowPtr(rows / 2), nullptr);
    EXPECT_EQ(file.GetViewMapCount(), mapped + 1);
    std::memcpy(&v, file.GetRowPtr(3), sizeof v);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(file.GetViewMapCount(), mapped + 1);
    std::memcpy(&v, file.GetRowPtr(rows - 3), sizeof v);
    EXPECT_EQ(v, rows - 3);
    EXPECT_EQ(file.GetViewMapCount(), mapped + 2);
}

TEST(MappedImageFile, CreateOpenExtendAndRefuse) {
    testsupport::TempDir dir;
    CMappedImageFile file;
    file.SetLayout(1078, 16, 0);
    EXPECT_FALSE(file.CreateFile(dir.File("short.bin"), 1000));
    EXPECT_FALSE(file.IsMapped());
    ASSERT_TRUE(file.CreateFile(dir.File("grow.bin"), 1078));
    EXPECT_EQ(file.GetRowCount(), 0u);
    EXPECT_EQ(file.GetRowPtr(0), nullptr);
    ASSERT_TRUE(file.SetPlaneRows(5, 0));
    EXPECT_EQ(file.GetRowCount(), 5u);
    EXPECT_EQ(file.GetFileSize(), 1078u + 80);
    ASSERT_NE(file.GetRowPtr(4), nullptr);
    file.GetRowPtr(4)[15] = 7;
    std::vector<uint8_t> header(1078, 0x11);
    file.WriteHeader(header.data());
    file.CloseMapping();

    CMappedImageFile again;
    again.SetLayout(1078, 16, 0);
    ASSERT_TRUE(again.OpenFile(dir.File("grow.bin")));
    EXPECT_EQ(again.GetRowPtr(4)[15], 7);
    std::vector<uint8_t> read(1078);
    EXPECT_EQ(again.ReadHeader(read.data()), 1078u);
    EXPECT_EQ(read, header);
    again.CloseAndDelete();
    EXPECT_FALSE(platform::PathExists(dir.File("grow.bin")));
    EXPECT_FALSE(again.OpenFile(dir.File("missing.bin")));
}

TEST(MappedImageFile, CopyThroughMappings) {
    testsupport::TempDir dir;
    const std::string source = dir.File("a.bin");
    std::vector<uint8_t> bytes(5'000'017);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 31 + (i >> 12));
    testsupport::WriteFileBytes(source, bytes);
    ASSERT_TRUE(CopyMappedImageFile(source, dir.File("b.bin"), false));
    EXPECT_EQ(testsupport::ReadFileByteVector(dir.File("b.bin")), bytes);
    EXPECT_FALSE(CopyMappedImageFile(source, dir.File("b.bin"), true));
    // A file onto itself: nothing to copy, which counts as done unless the target must stay.
    EXPECT_TRUE(CopyMappedImageFile(source, source, false));
    EXPECT_FALSE(CopyMappedImageFile(source, source, true));
    // A name that differs only in case is another file on this file system.
    ASSERT_TRUE(CopyMappedImageFile(source, dir.File("A.BIN"), true));
    EXPECT_EQ(testsupport::ReadFileByteVector(dir.File("A.BIN")), bytes);
    EXPECT_FALSE(CopyMappedImageFile(dir.File("none.bin"), dir.File("c.bin"), false));
    testsupport::WriteFileBytes(dir.File("empty.bin"), std::string());
    EXPECT_TRUE(CopyMappedImageFile(dir.File("empty.bin"), dir.File("d.bin"), false));
    EXPECT_TRUE(testsupport::ReadFileByteVector(dir.File("d.bin")).empty());
    EXPECT_EQ(testsupport::ReadFileByteVector(source), bytes);
}

TEST(MappedImageFile, ImageLargerThan4GiBIsReadAndWrittenPastTheMark) {
    // A sparse file on disk (not a memory-backed folder) in a private folder of its own.
    platform::ScopedTempFolder dir("sw_big");
    ASSERT_FALSE(dir.path().empty());
    const std::string path = dir / "big.bmp";
    const int width = 40000;
    const int height = 36000;  // stride 120000: 4.32e9 bytes of rows
    CDibEx image;
    if (!image.CreateMappedImage(path, width, height, 24, 0, false, -1)) {
        GTEST_SKIP() << "no room for a sparse 4.3 GB file here";
    }
    ASSERT_TRUE(image.IsMapped());
    const uint64_t fileSize = 54 + 120000ull * height;
    EXPECT_EQ(image.GetMapFile().GetFileSize(), fileSize);
    // Picture line 0 is stored row 35999, at file offset 54 + 35999 * 120000 > 4 GiB.
    struct Probe {
        int x, y;
        uint8_t b, g, r;
    };
    const Probe probes[] = {{0, 0, 1, 2, 3},
                            {width - 1, 0, 4, 5, 6},
                            {12345, 150, 7, 8, 9},
                            {7, height - 1, 10, 11, 12}};
    for (const Probe& p : probes) {
        const uint8_t bgr[3] = {p.b, p.g, p.r};
        ASSERT_TRUE(image.SetPixel(bgr, p.x, p.y, kChannelBgr));
    }
    for (int i = 0; i < 3; ++i) {  // far apart rows alternately: the view moves each time
        for (const Probe& p : probes) {
            uint8_t red;
            ASSERT_TRUE(image.GetPixel(&red, p.x, p.y, kChannelRed));
            EXPECT_EQ(red, p.r);
        }
    }
    ASSERT_TRUE(image.CommitMappedImage());
    image.Empty();
    // The bytes sit where the BMP layout puts them, read without any mapping.
    int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    for (const Probe& p : probes) {
        const uint64_t at = 54 + 120000ull * (height - 1 - p.y) + 3ull * p.x;
        if (p.y < 200) {
            EXPECT_GT(at, 4ull << 30);
        }
        uint8_t bgr[3];
        ASSERT_EQ(::pread(fd, bgr, 3, static_cast<off_t>(at)), 3);
        EXPECT_EQ(bgr[0], p.b);
        EXPECT_EQ(bgr[2], p.r);
    }
    ::close(fd);
    // Opened again as a BMP file, the image reads the same pixels.
    CDibEx reopened;
    ASSERT_TRUE(reopened.OpenMappedBmp(path));
    EXPECT_EQ(reopened.Width(), width);
    EXPECT_EQ(reopened.Height(), height);
    uint8_t bgr[3];
    ASSERT_TRUE(reopened.GetPixel(bgr, width - 1, 0, kChannelBgr));
    EXPECT_EQ(std::vector<uint8_t>(bgr, bgr + 3), std::vector<uint8_t>({4, 5, 6}));
}

}  // namespace
