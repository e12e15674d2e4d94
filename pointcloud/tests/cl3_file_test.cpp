// The .cl3 cloud file: blocks and records at their offsets, short or lying files refused, views
// and lengths, colour.
#include "pointcloud/cl3_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

// Builds small .cl3 files in a temporary folder and checks them both as raw bytes and through
// CPtCldFile, so a layout mistake shared by writer and reader still shows. WriteCloud stores
// values from Point, and the tests call Point again for the expected ones. Offsets follow from a
// 115-byte header, then 5 bytes for each block plus its records, 31 bytes long with colour and 28
// without. LengthOf asks the file system and gives 0 when the status call fails, so an upper bound
// on it also holds for an absent file.
std::uint64_t LengthOf(const std::string& path) {
    platform::FileStatus status;
    return platform::File::GetStatus(path, status) ? status.size : 0;
}

// Depends on block and index alone, so an expected value can be recomputed anywhere: Point(2, 1)
// is x 2001, y -0.5, z 2.25, intensity 2, colour 0x020406. The values are exact in binary, which
// lets the tests compare with EXPECT_EQ.
PTCLD_POINT Point(int block, int i) {
    PTCLD_POINT p;
    p.x = block * 1000.0 + i;
    p.y = -0.5 * i;
    p.z = 0.25 + block;
    p.intensity = static_cast<float>(i + 1);
    p.SetColor(static_cast<std::uint32_t>(0x010203 * (i + 1)));
    return p;
}

// Writes a cloud file of blocks with the given point counts; returns the block offsets.
std::vector<std::uint64_t> WriteCloud(const std::string& path,
                                      const std::vector<std::uint32_t>& counts,
                                      std::uint8_t color) {
    CPtCldFile file;
    EXPECT_TRUE(file.Create(path));
    CL3_HEADER header;
    header.color = color;
    header.block_count = static_cast<std::int32_t>(counts.size());
    // The header goes first because its colour flag decides the record size of the blocks that
    // follow. It is not written again, so block_count must already be the final count.
    EXPECT_TRUE(file.WriteHeader(&header));
    std::vector<std::uint64_t> offsets;
    for (std::size_t b = 0; b < counts.size(); ++b) {
        // The length before growing is where the new block starts; taken after GrowForBlock it
        // would point behind the block. A block of 0 points still adds its 5 bytes.
        const std::uint64_t offset = file.GetLength();
        offsets.push_back(offset);
        EXPECT_TRUE(file.GrowForBlock(counts[b]));
        EXPECT_TRUE(file.WriteBlockCount(offset, counts[b]));
        for (std::uint32_t i = 0; i < counts[b]; ++i) {
            EXPECT_TRUE(
                file.WritePoint(offset, i, Point(static_cast<int>(b), static_cast<int>(i)), 0));
        }
    }
    file.Close();
    return offsets;
}

class Cl3FileTest : public ::testing::Test {
protected:
    platform::ScopedTempFolder folder_{"cl3"};
    // Must stay declared after folder_, since members are initialised in declaration order and
    // this one uses it.
    std::string path_ = folder_ / "scan.cl3";
    // Collects the messages raised while a test runs, although it is not handed to any CPtCldFile.
    platform::RecordingPrompts prompts_;
};

TEST_F(Cl3FileTest, BlocksAndRecordsSitAtTheirOffsets) {
    for (std::uint8_t color : {std::uint8_t{1}, std::uint8_t{0}}) {
        const std::uint64_t r = color ? 31 : 28;
        const auto offsets = WriteCloud(path_, {3, 0, 2}, color);
        // With r = 31 the blocks start at 115, 213 and 218 and the file ends at 285; the empty
        // middle block moves the third by just 5 bytes.
        ASSERT_EQ(offsets, (std::vector<std::uint64_t>{115, 120 + 3 * r, 125 + 3 * r}));
        EXPECT_EQ(LengthOf(path_), 115 + 15 + 5 * r);

        const std::string bytes = testsupport::ReadFileBytes(path_);
        // The explicit length keeps the zero byte in the expected string; without it the literal
        // would end at the terminator.
        EXPECT_EQ(bytes.substr(0, 8), std::string("CL3_0.7\0", 8));
        EXPECT_EQ(static_cast<unsigned char>(bytes[114]), color);
        EXPECT_EQ(bytes.substr(110, 4), std::string("\3\0\0\0", 4));
        EXPECT_EQ(bytes.substr(115, 5), std::string("\3\0\0\0\0", 5));
        // Point 1 of block 2 lies at B + 5 + 1 x r.
        unsigned char expected[31];
        Point(2, 1).EncodeTo(expected, r);
        // For r = 31 this is 218 + 5 + 31 = 254, and the record runs up to the end of the file at
        // 285.
        EXPECT_EQ(bytes.substr(offsets[2] + 5 + r, r),
                  std::string(reinterpret_cast<char*>(expected), r));

        CPtCldFile file;
        ASSERT_TRUE(file.Open(path_));
        EXPECT_EQ(file.header().block_count, 3);
        EXPECT_EQ(file.RecordSize(), r);
        // Finds the blocks as a reader must, with no table of offsets: each start comes from the
        // previous start, count and record size.
        std::uint64_t offset = CL3_HEADER::kSize;
        for (int b = 0; b < 3; ++b) {
            PTCLD_BLOCK_STATE state;
            ASSERT_TRUE(file.ReadBlockHeader(offset, state));
            ASSERT_EQ(offset, offsets[b]);
            for (std::uint32_t i = 0; i < state.count; ++i) {
                PTCLD_POINT p;
                ASSERT_TRUE(file.ReadPoint(offset, i, p, 1));
                const PTCLD_POINT want = Point(b, static_cast<int>(i));
                EXPECT_EQ(p.x, want.x);
                EXPECT_EQ(p.y, want.y);
                EXPECT_EQ(p.z, want.z);
                EXPECT_EQ(p.intensity, want.intensity);
                // Records without colour have nowhere to keep the colour given to WritePoint, so
                // reading them yields the default.
                EXPECT_EQ(p.GetColor(), color ? want.GetColor() : kPtCldDefaultColor);
            }
            offset += 5 + state.count * r;
        }
        // Block 2 holds points 0 and 1, so index 2 would begin exactly at the end of the file.
        EXPECT_EQ(file.MapPoint(offsets[2], 2, 0), nullptr);  // beyond the end of the file
    }
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(Cl3FileTest, OpenRefusesShortLyingAndOldFiles) {
    CL3_HEADER header;
    const auto good = header.Encode();
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
        std::string message;
    };
    std::string bytes115(reinterpret_cast<const char*>(good.data()), good.size());
    std::string old = bytes115;
    old.replace(0, 8, std::string("CL3_0.4\0", 8));
    std::string lying = bytes115;
    // Even empty blocks need 5 bytes each, so 16 blocks take at least 80 bytes and cannot fit in
    // the 60 after the header.
    lying.replace(110, 4, std::string("\x10\0\0\0", 4));  // 16 blocks in 115 + 60 bytes
    std::string negative = bytes115;
    // All bits set read as -1 in the signed 32-bit count.
    negative.replace(110, 4, std::string("\xFF\xFF\xFF\xFF", 4));
    const std::vector<Case> cases = {
        {"exactly a header", bytes115, true, ""},
        {"one byte short", bytes115.substr(0, 114), false, ""},
        {"empty", "", false, ""},
        {"old version", old, false, "CL3_0.4\nPoint Cloud File Version Error"},
        {"more blocks than the file holds", lying + std::string(60, '\0'), false, ""},
        {"negative block count", negative, false, ""},
    };
    for (const auto& c : cases) {
        // The recorder lives as long as the test, so a message from an earlier case would
        // otherwise be counted again.
        prompts_.Clear();
        testsupport::WriteFileBytes(path_, c.bytes);
        CPtCldFile file;
        EXPECT_EQ(file.Open(path_), c.opens) << c.name;
        EXPECT_EQ(file.IsOpen(), c.opens) << c.name;
        // Only the old version is reported to the user; the other refusals must be silent.
        if (c.message.empty()) {
            EXPECT_TRUE(prompts_.shown().empty()) << c.name;
        } else {
            ASSERT_EQ(prompts_.shown().size(), 1u) << c.name;
            EXPECT_EQ(prompts_.shown()[0].text, c.message);
        }
    }
    CPtCldFile file;
    EXPECT_FALSE(file.Open(folder_ / "missing.cl3"));
}

TEST_F(Cl3FileTest, BlockHeaderCountMustFitTheFile) {
    WriteCloud(path_, {4}, 1);
    {
        // Claim a million points in a block that holds four.
        CPtCldFile file;
        ASSERT_TRUE(file.Open(path_));
        ASSERT_TRUE(file.WriteBlockCount(115, 1000000));
        PTCLD_BLOCK_STATE state;
        // A million records of 31 bytes need 31,000,000 bytes, while the whole file has 115 + 5 +
        // 124 = 244. The refusal must leave the file open, as the calls below go on using it.
        EXPECT_FALSE(file.ReadBlockHeader(115, state));
        EXPECT_FALSE(file.ReadBlockHeader(LengthOf(path_) - 2, state));  // a cut header
        ASSERT_TRUE(file.WriteBlockCount(115, 4));
        ASSERT_TRUE(file.ReadBlockHeader(115, state));
        EXPECT_EQ(state.count, 4u);
        file.Close();
    }
    // Converting a lying file stops at the lie instead of growing a huge target.
    CL3_HEADER header;
    header.color = 0;
    header.block_count = 1;
    {
        // The inner scope destroys this file before the conversion opens the same path.
        CPtCldFile file;
        ASSERT_TRUE(file.Create(path_));
        ASSERT_TRUE(file.WriteHeader(&header));
        ASSERT_TRUE(file.GrowForBlock(2));
        // The file has room for two 28-byte records, 176 bytes in all. Trusting the count would
        // ask for a target of 62 GB.
        ASSERT_TRUE(file.WriteBlockCount(115, 2000000000));
    }
    std::string target = folder_ / "big.cl3";
    EXPECT_FALSE(CPtCldFile::ConvertToColorRecords(path_, target, false));
    EXPECT_LT(LengthOf(target), 1000u);
}

TEST_F(Cl3FileTest, ViewSizeFollowsTheFileLength) {
    struct Case {
        std::uint64_t length;
        std::uint64_t view;
    };
    // Both short lengths share the view of 2,000,000, which may exceed the file itself; the long
    // one gets a larger view.
    for (const Case c : {Case{500000, 2000000}, Case{40000000, 16000000}, Case{115, 2000000}}) {
        {
            CPtCldFile file;
            ASSERT_TRUE(file.Create(path_));
            ASSERT_TRUE(file.WriteHeader());
            // A file cut inside its header has no block to grow for.
            if (c.length > 120) {
                // The division rounds down, so the file comes out up to 30 bytes short: 500000
                // gives 16125 points and 499995 bytes. SetLength then makes the length exact.
                ASSERT_TRUE(file.GrowForBlock(static_cast<std::uint32_t>((c.length - 120) / 31)));
            }
        }
        platform::File f(path_, platform::open_flags::kReadWrite);
        f.SetLength(c.length);
        f.Close();
        CPtCldFile file;
        ASSERT_TRUE(file.Open(path_)) << c.length;
        EXPECT_EQ(file.GetViewSize(), c.view) << c.length;
    }
}

TEST_F(Cl3FileTest, EnsureLengthEndsTheFileAfterTheBlock) {
    // Ten points must end at 115 + 5 + 310 = 430 from each start: 0 makes EnsureLength extend the
    // file, 10 already fits, and 40 makes it cut 1360 bytes down.
    for (std::uint32_t grow : {0u, 10u, 40u}) {
        CPtCldFile file;
        ASSERT_TRUE(file.Create(path_));
        ASSERT_TRUE(file.WriteHeader());
        if (grow) {
            ASSERT_TRUE(file.GrowForBlock(grow));
        }
        ASSERT_TRUE(file.EnsureLength(115, 10));
        EXPECT_EQ(file.GetLength(), 430u);
        EXPECT_NE(file.MapPoint(115, 9, 0), nullptr);
        EXPECT_EQ(file.MapPoint(115, 10, 0), nullptr);
        file.Close();
        EXPECT_EQ(LengthOf(path_), 430u) << grow;
        // EnsureLength has to store the count too, as this test never calls WriteBlockCount.
        EXPECT_EQ(testsupport::ReadFileBytes(path_).substr(115, 5), std::string("\x0A\0\0\0\0", 5));
    }
}

TEST_F(Cl3FileTest, ConvertsRecordsToColour) {
    WriteCloud(path_, {3, 2}, 0);
    std::string target = folder_ / "colour.cl3";
    ASSERT_TRUE(CPtCldFile::ConvertToColorRecords(path_, target, false));
    // 115 + 2 x 5 + 5 x 31: the five records grow from 28 to 31 bytes, which also moves the second
    // block to 213.
    EXPECT_EQ(LengthOf(target), 280u);
    CPtCldFile file;
    ASSERT_TRUE(file.Open(target));
    EXPECT_EQ(file.header().color, 1);
    EXPECT_EQ(file.header().block_count, 2);
    const std::uint64_t offsets[2] = {115, 115 + 5 + 93};
    for (int b = 0; b < 2; ++b) {
        PTCLD_BLOCK_STATE state;
        ASSERT_TRUE(file.ReadBlockHeader(offsets[b], state));
        ASSERT_EQ(state.count, b == 0 ? 3u : 2u);
        for (std::uint32_t i = 0; i < state.count; ++i) {
            PTCLD_POINT p;
            ASSERT_TRUE(file.ReadPoint(offsets[b], i, p, 0));
            EXPECT_EQ(p.x, Point(b, static_cast<int>(i)).x);
            EXPECT_EQ(p.intensity, Point(b, static_cast<int>(i)).intensity);
            EXPECT_EQ(p.GetColor(), kPtCldDefaultColor);
        }
    }
    file.Close();

    // A file with colour: without copy the target is the source and nothing is written.
    std::string same = folder_ / "unused.cl3";
    ASSERT_TRUE(CPtCldFile::ConvertToColorRecords(target, same, false));
    // The target argument is also an output: callers must go on with the path it holds after the
    // call, not the one they passed in.
    EXPECT_EQ(same, target);
    // Spelled out again because same now names the source.
    EXPECT_FALSE(platform::PathExists(folder_ / "unused.cl3"));
    std::string copied = folder_ / "copied.cl3";
    ASSERT_TRUE(CPtCldFile::ConvertToColorRecords(target, copied, true));
    EXPECT_EQ(testsupport::ReadFileBytes(copied), testsupport::ReadFileBytes(target));
}

TEST_F(Cl3FileTest, CopyFileTo) {
    WriteCloud(path_, {2}, 1);
    CPtCldFile file;
    ASSERT_TRUE(file.Open(path_));
    const std::string copy = folder_ / "copy.cl3";
    testsupport::WriteFileBytes(copy, "old contents");
    ASSERT_TRUE(file.CopyFileTo(copy));
    // A successful copy leaves the object closed, so it has to be opened again before further use.
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(testsupport::ReadFileBytes(copy), testsupport::ReadFileBytes(path_));
    ASSERT_TRUE(file.Open(path_));
    // Copying a file onto itself succeeds and must not empty it; the earlier copy serves as the
    // reference.
    EXPECT_TRUE(file.CopyFileTo(path_));
    EXPECT_EQ(testsupport::ReadFileBytes(copy), testsupport::ReadFileBytes(path_));
}

TEST_F(Cl3FileTest, OffsetsPastTheEndGiveNoPointAndKeepTheFileOpen) {
    const auto offsets = WriteCloud(path_, {3, 2}, 1);
    CPtCldFile file;
    ASSERT_TRUE(file.Open(path_));
    for (int plane : {0, 1}) {
        EXPECT_EQ(file.MapPoint(LengthOf(path_) + 100, 0, plane), nullptr) << plane;
        // An offset above 32 bits, which would turn into 0 if it were narrowed on the way.
        EXPECT_EQ(file.MapPoint(1ull << 40, 0, plane), nullptr) << plane;
        EXPECT_TRUE(file.IsOpen()) << plane;
        PTCLD_POINT p;
        // A valid read straight after the refused ones shows that they leave no broken mapping
        // behind.
        ASSERT_TRUE(file.ReadPoint(offsets[1], 1, p, plane)) << plane;
        EXPECT_EQ(p.x, Point(1, 1).x);
    }
    // Closing the first block while the reader sits on the second cuts the file before the
    // reader's window; the file stays open and usable.
    ASSERT_NE(file.MapPoint(offsets[1], 0, 0), nullptr);
    // Cuts the file from 280 bytes to 151, while the second block, mapped just before, starts at
    // 213.
    ASSERT_TRUE(file.EnsureLength(115, 1));
    EXPECT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetLength(), 115u + 5 + 31);
    EXPECT_EQ(file.MapPoint(offsets[1], 0, 0), nullptr);
    PTCLD_POINT p;
    ASSERT_TRUE(file.ReadPoint(115, 0, p, 0));
    EXPECT_EQ(p.x, Point(0, 0).x);
    EXPECT_TRUE(file.WriteHeader());
}

TEST_F(Cl3FileTest, CopyPointCloudFileRules) {
    WriteCloud(path_, {2}, 1);
    const std::string original = testsupport::ReadFileBytes(path_);
    const std::string upper = folder_ / "SCAN.cl3";  // another file here, whatever the case
    const std::string other = folder_ / "other.cl3";
    struct Case {
        const char* name;
        std::string source;
        std::string target;
        bool keep_existing;
        const char* existing;  // contents of the target before the copy, or none
        // Kept apart from copied because a copy onto itself reports success without writing,
        // unless existing targets are to be kept.
        bool result;
        bool copied;
    };
    const Case cases[] = {
        {"new target", path_, other, false, nullptr, true, true},
        {"overwrite", path_, other, false, "old", true, true},
        {"keep an existing target", path_, other, true, "old", false, false},
        {"keep, no target yet", path_, other, true, nullptr, true, true},
        {"onto itself", path_, path_, false, nullptr, true, false},
        {"onto itself, keep", path_, path_, true, nullptr, false, false},
        {"name differs in case only", path_, upper, false, nullptr, true, true},
        {"missing source", folder_ / "missing.cl3", other, false, nullptr, false, false},
    };
    for (const auto& c : cases) {
        // Clears both possible targets, so that one exists only where the case supplies contents.
        // The source is left alone and must survive every case.
        for (const std::string& name : {other, upper})
            std::remove(name.c_str());
        if (c.existing)
            testsupport::WriteFileBytes(c.target, c.existing);
        EXPECT_EQ(CopyPointCloudFile(c.source, c.target, c.keep_existing), c.result) << c.name;
        EXPECT_EQ(testsupport::ReadFileBytes(path_), original) << c.name;
        if (c.copied) {
            EXPECT_EQ(testsupport::ReadFileBytes(c.target), original) << c.name;
        } else if (c.existing) {
            EXPECT_EQ(testsupport::ReadFileBytes(c.target), c.existing) << c.name;
        }
    }
}

}  // namespace
