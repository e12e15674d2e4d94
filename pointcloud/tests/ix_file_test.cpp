// The .ix index file: new files, appended entries, mappings and lying counts refused.
#include "pointcloud/ix_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/exceptions.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

// Returns the words after the 36-byte header, so an index here equals a sub-block's word number.
// The input must hold at least 36 bytes, or the unsigned subtraction wraps to a huge size.
std::vector<std::int32_t> Words(const std::string& bytes) {
    std::vector<std::int32_t> out((bytes.size() - 36) / 4);
    std::memcpy(out.data(), bytes.data() + 36, out.size() * 4);
    return out;
}

class IXFileTest : public ::testing::Test {
protected:
    // Sub-blocks {2, 5, 7} and {1}.
    void WriteExample() {
        CPtCldIXFile ix;
        ASSERT_TRUE(ix.Create(path_));
        // An entry is one count word followed by room for its values: 36 + 4 + 3 x 4 gives the 52
        // bytes checked below.
        ASSERT_TRUE(ix.AppendEntry(3));
        for (std::int32_t i = 0; i < 3; ++i)
            ASSERT_TRUE(ix.SetValue(0, i, std::vector{2, 5, 7}[i]));
        EXPECT_EQ(testsupport::ReadFileBytes(path_).size(), 52u);
        ASSERT_TRUE(ix.AppendEntry(1));
        ASSERT_TRUE(ix.SetValue(1, 0, 1));
        // Sub-block 0 takes words 0 to 3, its count and three values, so the next one starts at
        // word 4.
        EXPECT_EQ(ix.sub_blocks()[1].word, 4);
    }

    platform::ScopedTempFolder folder_{"ix"};
    std::string path_ = folder_ / "scan.ix";
};

TEST_F(IXFileTest, NewFileAndAppendedEntries) {
    {
        CPtCldIXFile ix;
        ASSERT_TRUE(ix.Create(path_));
        EXPECT_EQ(ix.path(), path_);
    }
    // A new file is the header alone: the ten-character version, zeros up to byte 32 and a
    // sub-block count of 0.
    EXPECT_EQ(testsupport::ReadFileBytes(path_), std::string("CL3_IX_0.1") + std::string(26, '\0'));

    // Creating over the existing file starts it afresh; the words compared below hold nothing but
    // the example.
    WriteExample();
    const std::string bytes = testsupport::ReadFileBytes(path_);
    EXPECT_EQ(bytes.substr(32, 4), std::string("\2\0\0\0", 4));
    EXPECT_EQ(Words(bytes), (std::vector<std::int32_t>{3, 2, 5, 7, 1, 1}));

    CPtCldIXFile ix;
    ASSERT_TRUE(ix.Open(path_));
    ASSERT_EQ(ix.sub_blocks().size(), 2u);
    // The total covers values only, 3 + 1, and leaves out the two count words.
    EXPECT_EQ(ix.GetTotalValues(), 4);
    std::int32_t v = 0;
    ASSERT_TRUE(ix.GetValue(0, 2, v));
    EXPECT_EQ(v, 7);
    ASSERT_TRUE(ix.GetValue(1, 0, v));
    EXPECT_EQ(v, 1);
    // A sub-block number out of range throws, whereas a value index past the end of the file only
    // returns false.
    EXPECT_THROW(ix.GetValue(2, 0, v), platform::InvalidArgumentException);
    EXPECT_THROW(ix.SetValue(-1, 0, 1), platform::InvalidArgumentException);
    EXPECT_FALSE(ix.GetValue(1, 1, v));  // beyond the end of the file
}

TEST_F(IXFileTest, MappingNeedsEveryPointOnce) {
    WriteExample();
    std::vector<std::pair<std::int32_t, std::int32_t>> table;
    EXPECT_FALSE(ReadIXMapping(path_, 5, table));  // 4 values for 5 points
    EXPECT_FALSE(ReadIXMapping(path_, 4, table));  // 7 lies outside 1 to 4
    EXPECT_FALSE(ReadIXMapping(path_, 7, table));  // 4 values for 7 points

    CPtCldIXFile ix;
    ASSERT_TRUE(ix.Open(path_));
    // These changes turn {2, 5, 7} and {1} into {2, 1, 3} and {4}, so each point from 1 to 4
    // occurs exactly once.
    ASSERT_TRUE(ix.SetValue(0, 1, 1));
    ASSERT_TRUE(ix.SetValue(0, 2, 3));
    ASSERT_TRUE(ix.SetValue(1, 0, 4));
    ix.Close();
    ASSERT_TRUE(ReadIXMapping(path_, 4, table));
    // Entry p - 1 gives the sub-block of point p and its place there, both counted from 1. Point 1
    // is the second value of the first sub-block, hence {1, 2}.
    const std::vector<std::pair<std::int32_t, std::int32_t>> expected = {
        {1, 2}, {1, 1}, {1, 3}, {2, 1}};
    EXPECT_EQ(table, expected);
    EXPECT_FALSE(ReadIXMapping(folder_ / "missing.ix", 4, table));
}

TEST_F(IXFileTest, OpenRefusesWrongVersionsAndLyingCounts) {
    WriteExample();
    const std::string good = testsupport::ReadFileBytes(path_);
    // Overwrites bytes in place, so a patched file keeps its length as long as the patch ends
    // within it.
    const auto with = [&](std::size_t offset, const std::string& bytes) {
        std::string s = good;
        s.replace(offset, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
        bool opens;
    };
    // The file holds 6 words after the header, so a count of 7 sub-blocks can't fit. Byte 36 + 16
    // is the second sub-block's count: 9 values are claimed where one word is left.
    const Case cases[] = {
        {"good", good, true},
        {"other version", with(0, "CL3_IX_0.2"), false},
        {"lower case", with(0, "cl3_IX_0.1"), false},
        {"longer version", with(10, "x"), false},
        {"short header", good.substr(0, 35), false},
        {"count beyond the words", with(32, std::string("\x07\0\0\0", 4)), false},
        {"negative count", with(32, std::string("\xFF\xFF\xFF\xFF", 4)), false},
        {"sub-block longer than the file", with(36 + 16, std::string("\x09\0\0\0", 4)), false},
        {"cut last sub-block", good.substr(0, good.size() - 4), false},
    };
    for (const auto& c : cases) {
        // Each case overwrites the same path, which works because the reader of the previous case
        // is destroyed at the end of its pass.
        testsupport::WriteFileBytes(path_, c.bytes);
        CPtCldIXFile ix;
        EXPECT_EQ(ix.Open(path_), c.opens) << c.name;
    }
}

}  // namespace
