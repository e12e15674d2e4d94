// The calibration form of the image-coordinate file: the bytes written, the reading of
// tabs and blanks alike, the failures a reader reports and the writes that fail cleanly.
#include "calib/core/swc_file.h"

#include <gtest/gtest.h>

#include "calib/core/image_record.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

using testsupport::FixturePath;
using testsupport::ReadFileBytes;

// The contents of tests/fixtures/swc/calibration_form.swc.
SwcContents FixtureContents() {
    SwcContents c;
    c.imagePath = "C:\\LensfitSuite Projects\\Demo\\IMG_0001.JPG";
    c.width = 3072;
    c.height = 2048;
    // Three points end in 0 and two in 2, which TheCalculationKeepsOnlyValidPoints relies on.
    // Changing a value here means changing both fixture files with it.
    c.points = {{1, 512.25, 384.5, 0},
                {2, 2400.125, 390.0, 2},
                {3, 2395.5, 1800.75, 0},
                {101, 700.000001, 500.5, 2},
                {102, 812.345678, 501.25, 0}};
    return c;
}

TEST(CalibrationSwc, WritesTheSharedFixtureByteForByte) {
    testsupport::TempDir dir;
    const std::string path = dir.File("IMG_0001.swc");
    ASSERT_EQ(WriteCalibrationSwc(path, FixtureContents()), SwcWriteStatus::Ok);
    // Comparing raw bytes also pins the separators, the line ends and the number of decimals,
    // which a comparison of parsed contents could miss.
    EXPECT_EQ(ReadFileBytes(path), ReadFileBytes(FixturePath("swc/calibration_form.swc")));
}

TEST(CalibrationSwc, ReadsTabsAndBlanksAlike) {
    for (const char* file : {"swc/calibration_form.swc", "swc/calibration_form_blanks.swc"}) {
        SCOPED_TRACE(file);
        SwcContents read;
        ASSERT_EQ(ReadCalibrationSwc(FixturePath(file), read), SwcReadStatus::Ok);
        const SwcContents want = FixtureContents();
        EXPECT_EQ(read.imagePath, want.imagePath);
        EXPECT_EQ(read.width, want.width);
        EXPECT_EQ(read.height, want.height);
        EXPECT_EQ(read.points, want.points);
    }
}

TEST(CalibrationSwc, RoundTripsSixDecimalsAndCountZero) {
    testsupport::TempDir dir;
    SwcContents c;
    c.imagePath = "/data/写真 01.jpg";  // CP932 in the file, UTF-8 inside
    c.width = 6000;
    c.height = 4000;
    // No coordinate has more than six decimals, so the text form loses nothing and the points can
    // be compared exactly. A negative number, a negative coordinate and flags beyond 2 must come
    // through unchanged.
    c.points = {{-11, 0.0, 0.0, 0}, {5, 2999.123456, 1999.654321, 4}, {240, -1.5, 4000.0, 20}};
    const std::string path = dir.File("a.swc");
    ASSERT_EQ(WriteCalibrationSwc(path, c), SwcWriteStatus::Ok);
    SwcContents back;
    ASSERT_EQ(ReadCalibrationSwc(path, back), SwcReadStatus::Ok);
    EXPECT_EQ(back.imagePath, c.imagePath);
    EXPECT_EQ(back.points, c.points);

    c.points.clear();
    ASSERT_EQ(WriteCalibrationSwc(path, c), SwcWriteStatus::Ok);
    EXPECT_EQ(ReadFileBytes(path),
              std::string("/data/\x8e\xca\x90\x5e 01.jpg\r\n6000\t4000\r\n0\r\n"));
    back = {};
    EXPECT_EQ(ReadCalibrationSwc(path, back), SwcReadStatus::Ok);
    EXPECT_TRUE(back.points.empty());
}

TEST(CalibrationSwc, ReportsWhatStopsTheReading) {
    testsupport::TempDir dir;
    // Each case pairs the file's bytes with the status and the number of points kept, which are
    // those read before the fault: a count of 3 with two point lines gives MissingLine and 2. A
    // negative count reads as no points, and a blank line after the last counted point is ignored.
    // The limits apply after truncation, so -2147483648.5 becomes -2147483648 and passes, while
    // 3e9 exceeds 2147483647 and fails.
    const struct {
        const char* bytes;
        SwcReadStatus status;
        size_t pointsKept;
    } cases[] = {
        {"img\r\n10 10\r\n2\r\n1 1 1 0\r\n2 2 2 0\r\n\r\n", SwcReadStatus::Ok, 2},
        {"img\r\n10 10\r\n-3\r\n", SwcReadStatus::Ok, 0},
        {"img\r\n10 10\r\n3\r\n1 1 1 0\r\n2 2 2 0\r\n", SwcReadStatus::MissingLine, 2},
        {"img\r\n10 10\r\n2\r\n1 1 1 0\r\n   \t\r\n", SwcReadStatus::EmptyLine, 1},
        {"img\r\n10 10\r\n2\r\n1 1 1 0\r\n2 2 2\r\n", SwcReadStatus::BadLine, 1},
        {"img\r\n10\r\n0\r\n", SwcReadStatus::BadLine, 0},
        {"img\r\n10 10\r\nmany\r\n", SwcReadStatus::BadLine, 0},
        {"img\r\n10 10\r\n1\r\n99999999999 1 1 0\r\n", SwcReadStatus::BadLine, 0},
        // A position the measurement cannot take as a pixel (it truncates to int).
        {"img\r\n10 10\r\n2\r\n1 1 1 0\r\n2 nan 1 0\r\n", SwcReadStatus::BadLine, 1},
        {"img\r\n10 10\r\n1\r\n1 1 inf 0\r\n", SwcReadStatus::BadLine, 0},
        {"img\r\n10 10\r\n1\r\n1 -1e300 1 0\r\n", SwcReadStatus::BadLine, 0},
        {"img\r\n10 10\r\n1\r\n1 3e9 1 0\r\n", SwcReadStatus::BadLine, 0},
        {"img\r\n10 10\r\n1\r\n1 -2147483648.5 2147483647.5 0\r\n", SwcReadStatus::Ok, 1},
        {"img\r\n", SwcReadStatus::MissingLine, 0},
        {"", SwcReadStatus::MissingLine, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        const std::string path = dir.File("case.swc");
        testsupport::WriteFileBytes(path, c.bytes);
        SwcContents read;
        // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
        EXPECT_EQ(ReadCalibrationSwc(path, read), c.status);
        EXPECT_EQ(read.points.size(), c.pointsKept);
    }
    SwcContents none;
    EXPECT_EQ(ReadCalibrationSwc(dir.File("missing.swc"), none), SwcReadStatus::OpenFailed);
}

TEST(CalibrationSwc, AFailedWriteKeepsTheOldFile) {
    testsupport::TempDir dir;
    const std::string path = dir.File("keep.swc");
    ASSERT_EQ(WriteCalibrationSwc(path, FixtureContents()), SwcWriteStatus::Ok);
    const std::string before = ReadFileBytes(path);
    SwcContents bad = FixtureContents();
    bad.imagePath = "C:/caf\xc3\xa9.jpg";  // é has no form in the system code page
    // The first write left a good file at this path; the refused one must leave its bytes
    // untouched, not emptied or half written.
    EXPECT_EQ(WriteCalibrationSwc(path, bad), SwcWriteStatus::CodePage);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(WriteCalibrationSwc(dir.File("no/such/folder.swc"), FixtureContents()),
              SwcWriteStatus::Failed);
}

TEST(CalibrationSwc, TheCalculationKeepsOnlyValidPoints) {
    // The core's image record reads the same file for the calculation: flag 0 only.
    testsupport::TempDir dir;
    const std::string path = dir.File("IMG_0001.swc");
    ASSERT_EQ(WriteCalibrationSwc(path, FixtureContents()), SwcWriteStatus::Ok);
    CImage image;
    // Starts at a value no count can have, so a call that never sets it would be noticed.
    int kept = -1;
    ASSERT_TRUE(image.ReadPointFile(path, kept));
    EXPECT_EQ(kept, 3);
    EXPECT_EQ(image.name, "IMG_0001");
    ASSERT_EQ(image.imagePoints.size(), 3u);
    // Points 1, 3 and 102 have flag 0, so 102 lands at index 2 once 2 and 101 are dropped; its
    // number is held as text.
    EXPECT_EQ(image.imagePoints[2].name, "102");
}

}  // namespace
}  // namespace lensfit
