// The distance report file: the header replaced at each export, the blocks appended,
// the free numbered name, and the differences in both coordinate systems.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "dialogs/distance_report.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// Exports distances to text files and reads the raw bytes back. ComputeDistanceTexts turns two
// points into formatted texts, DistanceReportBlock joins them with the point lines into one block,
// and AppendDistanceReport writes that block under the time it is given, so the helper At replaces
// the clock. Exists is passed to ProposeDistanceReportName as its test for a taken name. The tests
// that touch files work in a TempDir of their own, so no file passes from one to another.
std::tm At(int hour, int minute, int second) {
    std::tm t{};
    // tm_year counts from 1900 and tm_mon from zero, so 126 and 11 print as the year and month of
    // the expected header.
    t.tm_year = 126;
    t.tm_mon = 11;
    t.tm_mday = 16;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

bool Exists(const std::string& path) {
    return std::filesystem::exists(path);
}

TEST(DistanceReport, TwoExportsKeepOneHeaderWithTheLatestTimeAndTwoBlocks) {
    testsupport::TempDir dir;
    const std::string path = dir.File("DISTANCE_REPORT001.txt");
    // Round numbers by design: 3 and 4 give a horizontal distance of 5, and 5 with the height 12
    // gives the slope distance 13.
    const CDistanceTexts t = ComputeDistanceTexts(0, 0, 0, 3, 4, 12, false, "%.6lf");
    const std::string block =
        DistanceReportBlock("   Point1:    A (0.000000, 0.000000, 0.000000)\n",
                            "   Point2:    B (3.000000, 4.000000, 12.000000)\n", t);
    ASSERT_EQ(AppendDistanceReport(path, block, At(9, 5, 7)), DistanceReportResult::Written);
    ASSERT_EQ(AppendDistanceReport(path, block, At(10, 6, 8)), DistanceReportResult::Written);
    const std::string bytes = testsupport::ReadFileBytes(path);
    const std::string header =
        "KESTRA Scene Weaver Distance Report\r\n\r\n\t\tLast updated  2026.12.16   "
        "10:06:08\r\n\r\n";
    // The header has a fixed length, so a later export can overwrite it in place without moving
    // the blocks behind it.
    ASSERT_EQ(header.size(), 80u);
    EXPECT_EQ(bytes.substr(0, 80), header);
    EXPECT_EQ(Count(bytes, "KESTRA Scene Weaver Distance Report"), 1u);
    EXPECT_EQ(Count(bytes, "Last updated"), 1u);
    EXPECT_EQ(Count(bytes, "DISTANCE:\r\n=========\r\n"), 2u);
    EXPECT_EQ(Count(bytes, "   Slope Distance:    13.000000 (m)\r\n\r\n\r\n"), 2u);
    EXPECT_EQ(Count(bytes, "\n"), Count(bytes, "\r\n")) << "every line ends in CR LF";
    // The block is built with bare LF and gains one CR per line on disk, hence its size plus its
    // newline count, twice.
    EXPECT_EQ(bytes.size(), 80u + 2 * (block.size() + Count(block, "\n")));
}

TEST(DistanceReport, AFileThatIsNoReportKeepsAllItsBytes) {
    testsupport::TempDir dir;
    const std::string path = dir.File("notes.txt");
    testsupport::WriteFileBytes(path, "short");
    const CDistanceTexts t = ComputeDistanceTexts(0, 0, 0, 1, 0, 0, false, "%lf");
    ASSERT_EQ(AppendDistanceReport(path, DistanceReportBlock("1\n", "2\n", t), At(1, 2, 3)),
              DistanceReportResult::Written);
    const std::string bytes = testsupport::ReadFileBytes(path);
    // The file is shorter than a header and has none, so 80 bytes of header go in front and the
    // old text follows.
    EXPECT_EQ(bytes.substr(80, 5), "short");
    EXPECT_EQ(Count(bytes, "DISTANCE:"), 1u);
}

TEST(DistanceReport, ProposesTheFirstFreeNumber) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";
    EXPECT_EQ(ProposeDistanceReportName(folder, Exists), "DISTANCE_REPORT001.txt");
    testsupport::WriteFileBytes(folder + "DISTANCE_REPORT001.txt", "x");
    testsupport::WriteFileBytes(folder + "DISTANCE_REPORT002.txt", "x");
    EXPECT_EQ(ProposeDistanceReportName(folder, Exists), "DISTANCE_REPORT003.txt");
}

TEST(DistanceReport, ReadOnlyFolderIsAnAccessFailureAndNothingIsWritten) {
    testsupport::TempDir dir;
    const std::string folder = dir.File("locked");
    std::filesystem::create_directory(folder);
    std::filesystem::permissions(
        folder, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    // An account such as root can create the probe despite the permission bits, and the refusal
    // could then not be provoked.
    if (std::ofstream(folder + "/probe").good()) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        GTEST_SKIP() << "running with rights that ignore permissions";
    }
    const CDistanceTexts t = ComputeDistanceTexts(0, 0, 0, 1, 0, 0, false, "%lf");
    EXPECT_EQ(AppendDistanceReport(folder + "/r.txt", DistanceReportBlock("", "", t), At(1, 2, 3)),
              DistanceReportResult::AccessDenied);
    // Write permission comes back before the temporary folder is cleaned up; the check above is an
    // EXPECT, so this line runs even when it fails.
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
    EXPECT_FALSE(Exists(folder + "/r.txt"));
}

TEST(DistanceReport, SurveyingSystemExchangesTheDifferencesNotTheDistances) {
    const CDistanceTexts math = ComputeDistanceTexts(1, 2, 3, 4, 10, 3, false, "%.6lf");
    EXPECT_EQ(math.dx, "3.000000");
    EXPECT_EQ(math.dy, "8.000000");
    EXPECT_EQ(math.dz, "0.000000");
    // With the flag set, dx and dy trade places (3 and 8 become 8 and 3), while the horizontal
    // distance stays the root of 9 + 64, 8.544004.
    const CDistanceTexts survey = ComputeDistanceTexts(1, 2, 3, 4, 10, 3, true, "%.6lf");
    EXPECT_EQ(survey.dx, "8.000000");
    EXPECT_EQ(survey.dy, "3.000000");
    EXPECT_EQ(survey.horizontal, math.horizontal);
    EXPECT_EQ(survey.slope, math.slope);
    EXPECT_EQ(math.horizontal, "8.544004");
}

}  // namespace
