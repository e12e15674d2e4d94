// The alignment file: its lines, matrices read back, missing lines, damaged files and lenient
// numbers.
#include "pointcloud/alg_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

// Block i gets min corner (1+i, 2+i, 3+i) and max corner (4+i, 5+i, 6+i), so block 1 spans (2, 3,
// 4) to (5, 6, 7). The corners differ from block to block, which makes a swapped corner or a wrong
// block order show up.
std::vector<CPtCldBlock> Blocks(std::size_t n) {
    std::vector<CPtCldBlock> blocks(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double d = static_cast<double>(i);
        blocks[i].SetMinCorner(CXYZ0(1 + d, 2 + d, 3 + d));
        blocks[i].SetMaxCorner(CXYZ0(4 + d, 5 + d, 6 + d));
    }
    return blocks;
}

// Version line and identity matrix with CRLF ends: the five lines that the tests expect from a
// default alignment and build their damaged files from.
const char kUnalignedHeader[] =
    "CL3_ALG_0.1\r\n"
    "1.000000000000e+00 0.000000000000e+00 0.000000000000e+00 0.000000000000e+00 //matrix 1\r\n"
    "0.000000000000e+00 1.000000000000e+00 0.000000000000e+00 0.000000000000e+00 //matrix 2\r\n"
    "0.000000000000e+00 0.000000000000e+00 1.000000000000e+00 0.000000000000e+00 //matrix 3\r\n"
    "0.000000000000e+00 0.000000000000e+00 0.000000000000e+00 1.000000000000e+00 //matrix 4\r\n";

class AlgFileTest : public ::testing::Test {
protected:
    // Declared before path_, which is built from it: members are initialised in this order.
    platform::ScopedTempFolder folder_{"alg"};
    std::string path_ = folder_ / "cloud.alg";
    platform::RecordingPrompts prompts_;
};

TEST_F(AlgFileTest, WritesTheElevenLinesOfAOneBlockCloud) {
    PTCLD_ALIGNMENT alignment;
    alignment.max_intensity = 12.5f;
    alignment.min_intensity = 0.25f;
    ASSERT_TRUE(WriteAlgFile(path_, alignment, Blocks(1)));
    // The test does not set the count itself; writing takes it from the block list and stores it
    // in the caller's alignment.
    EXPECT_EQ(alignment.block_count, 1);
    // Ten lines are compared byte for byte: five of version and matrix, three of intensities and
    // block count, then a max and a min line for the one block.
    EXPECT_EQ(testsupport::ReadFileBytes(path_),
              std::string(kUnalignedHeader) +
                  "12.500000 // max intensity\r\n"
                  "0.250000 // min intensity\r\n"
                  "1 // block size\r\n"
                  "4.000000000000e+00 5.000000000000e+00 6.000000000000e+00 // max area\r\n"
                  "1.000000000000e+00 2.000000000000e+00 3.000000000000e+00 // min area\r\n");
}

TEST_F(AlgFileTest, MatrixLinesHoldColumnsAndEverythingReadsBack) {
    PTCLD_ALIGNMENT alignment;
    // Row by row in memory, with the translation at indexes 3, 7 and 11. The values are exact
    // binary fractions short enough for the printed digits, so the comparison after reading can
    // demand equality.
    const double m[16] = {0.5, -0.25, 0.125, 1234.5, 2, 3, 4, -17.75, 5, 6, 7, 0.0625, 0, 0, 0, 1};
    std::copy(m, m + 16, alignment.matrix);
    alignment.max_intensity = 2047.0f;
    alignment.min_intensity = -3.5f;
    std::vector<CPtCldBlock> blocks = Blocks(3);
    ASSERT_TRUE(WriteAlgFile(path_, alignment, blocks));

    std::istringstream lines(testsupport::ReadFileBytes(path_));
    std::string line;
    // Skips the version line and three matrix lines and stops at the fourth; getline cuts at the
    // line feed, so the carriage return stays in the text.
    for (int i = 0; i < 5; ++i)
        std::getline(lines, line);
    // The translation stands as the first three numbers of the fifth line.
    EXPECT_EQ(line,
              "1.234500000000e+03 -1.775000000000e+01 6.250000000000e-02 1.000000000000e+00 "
              "//matrix 4\r");

    PTCLD_ALIGNMENT back;
    std::vector<CPtCldBlock> read(3);
    ASSERT_TRUE(ReadAlgFile(path_, back, read));
    EXPECT_EQ(back.version, "CL3_ALG_0.1");
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(back.matrix[i], m[i]) << i;
    EXPECT_EQ(back.max_intensity, 2047.0f);
    EXPECT_EQ(back.min_intensity, -3.5f);
    EXPECT_EQ(back.block_count, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(read[i].max.z, blocks[i].max.z);
        EXPECT_EQ(read[i].min.x, blocks[i].min.x);
    }
}

TEST_F(AlgFileTest, MissingTrailingLinesKeepPreviousValues) {
    // A file that ends after the matrix lines keeps the intensities and the block count;
    // the extents are then read only when that previous count equals the cloud's.
    struct Case {
        std::int32_t previous_count;
        std::size_t cloud_blocks;
        bool ok;
    };
    // Counts 2 and 1 differ, so extents are not looked for and the read succeeds; 0 and 0 match
    // but ask for no extents; 1 and 1 match, and the absent extent lines make the read fail.
    for (const Case c : {Case{2, 1, true}, Case{0, 0, true}, Case{1, 1, false}}) {
        testsupport::WriteFileBytes(path_, kUnalignedHeader);
        PTCLD_ALIGNMENT alignment;
        alignment.max_intensity = 9.0f;
        alignment.min_intensity = 3.0f;
        alignment.block_count = c.previous_count;
        std::vector<CPtCldBlock> blocks = Blocks(c.cloud_blocks);
        EXPECT_EQ(ReadAlgFile(path_, alignment, blocks), c.ok) << c.previous_count;
        EXPECT_EQ(alignment.max_intensity, 9.0f);
        EXPECT_EQ(alignment.min_intensity, 3.0f);
        EXPECT_EQ(alignment.block_count, c.previous_count);
        if (!blocks.empty()) {
            EXPECT_EQ(blocks[0].max.x, 4.0);
        }
    }
}

TEST_F(AlgFileTest, RefusesDamagedFiles) {
    const std::string good_tail = "1\n0\n1\n4 5 6 // max area\n1 2 3 // min area\n";
    const std::string header = kUnalignedHeader;
    // Holds what follows the version line, so that cases can put a different first line before
    // sound contents.
    const std::string matrix_lines = header.substr(header.find('\n') + 1);
    struct Case {
        const char* name;
        std::string text;
    };
    // The cut for three matrix lines adds 12 to the position of the last comment kept: ten
    // characters of text plus CR and LF.
    const std::vector<Case> cases = {
        {"empty file", ""},
        {"other version", "CL3_ALG_0.2\n" + matrix_lines + good_tail},
        {"version with trailing blank", "CL3_ALG_0.1 \n" + matrix_lines + good_tail},
        {"only three matrix lines", header.substr(0, header.rfind("//matrix 3") + 12)},
        {"one extent line missing", std::string(kUnalignedHeader) + "1\n0\n1\n4 5 6 // max area\n"},
        {"blank extent line", std::string(kUnalignedHeader) + "1\n0\n1\n4 5 6\n   \n"},
        {"version line of a megabyte", std::string(1 << 20, 'C') + "\n" + matrix_lines + good_tail},
    };
    for (const auto& c : cases) {
        testsupport::WriteFileBytes(path_, c.text);
        PTCLD_ALIGNMENT alignment;
        std::vector<CPtCldBlock> blocks = Blocks(1);
        EXPECT_FALSE(ReadAlgFile(path_, alignment, blocks)) << c.name << ": " << alignment.version;
        // Bounds what a refused file can leave behind: the megabyte line must not end up whole in
        // version.
        EXPECT_LE(alignment.version.size(), CPtCldAlgFile::kMaxLine) << c.name;
    }
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(AlgFileTest, LenientParsingOfNumbersAndWords) {
    // LF line ends, an unparsable matrix element, short and overlong extent lines.
    const std::string text =
        "CL3_ALG_0.1\n"
        "2 0 0 0\n"
        "0 x 0 0\n"  // x stops the parse: M[5] and what follows on the line stay
        "0 0 3 0\n"
        "0 0 0 1\n"
        "5\n1\n2\n"
        "4 5 // max area\n" +
        std::string("1 2 3 ") + std::string(100000, '#') +
        "\n"
        "abc 1e3 2 // max area\n"
        "-1 -2 -3\n";
    testsupport::WriteFileBytes(path_, text);
    PTCLD_ALIGNMENT alignment;
    // Marks that show which elements the reader leaves alone. The second matrix line holds
    // elements 1, 5, 9 and 13: 0 is stored in 1, x stops the line, and 9 keeps 43 although its
    // text is a valid 0.
    alignment.matrix[5] = 42;
    alignment.matrix[9] = 43;
    std::vector<CPtCldBlock> blocks = Blocks(2);
    ASSERT_TRUE(ReadAlgFile(path_, alignment, blocks));
    EXPECT_EQ(alignment.matrix[0], 2.0);
    EXPECT_EQ(alignment.matrix[1], 0.0);
    EXPECT_EQ(alignment.matrix[5], 42.0);
    EXPECT_EQ(alignment.matrix[9], 43.0);
    EXPECT_EQ(alignment.matrix[10], 3.0);
    EXPECT_EQ(alignment.max_intensity, 5.0f);
    EXPECT_EQ(blocks[0].max.x, 4.0);
    EXPECT_EQ(blocks[0].max.y, 5.0);
    EXPECT_EQ(blocks[0].max.z, 0.0);  // "//" is the third word and no number
    // The 100000 signs after the third number do not disturb the three in front.
    EXPECT_EQ(blocks[0].min.z, 3.0);
    EXPECT_EQ(blocks[1].max.x, 0.0);  // a word that is no number gives 0
    EXPECT_EQ(blocks[1].max.y, 1000.0);
    EXPECT_EQ(blocks[1].min.z, -3.0);
}

// An absent file and a folder that does not exist both come back as a plain false, with no prompt
// shown to the user.
TEST_F(AlgFileTest, MissingFileFailsWithoutMessage) {
    PTCLD_ALIGNMENT alignment;
    std::vector<CPtCldBlock> blocks;
    EXPECT_FALSE(ReadAlgFile(folder_ / "none.alg", alignment, blocks));
    EXPECT_FALSE(WriteAlgFile(folder_ / "no/such/folder.alg", alignment, blocks));
    EXPECT_TRUE(prompts_.shown().empty());
}

}  // namespace
