// The field data sets' first-line checks, unit codes and axis orders, the scan station and
// image list with hostile names and lying counts, the kept scan points and the scan-area
// triangulation in angle space.
#include "exchange/field/field_data_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "platform/base/prompt.h"
#include "platform/base/temp.h"
#include "tests/support/file_bytes.h"

namespace {

using testsupport::WriteFileBytes;

// Each test gets its own temporary folder and its own recorder of messages, so the tests can check
// both the result of a reader and what the user would have seen.
class FieldDataSet : public ::testing::Test {
protected:
    platform::ScopedTempFolder dir_{"fieldset"};
    platform::RecordingPrompts prompts_;
    std::string Path(const std::string& name) const { return dir_ / name; }
    std::string Write(const std::string& name, const std::string& bytes) {
        // A failed write is reported here, so that it is not mistaken for a fault of the reader
        // under test.
        EXPECT_TRUE(WriteFileBytes(Path(name), bytes));
        return Path(name);
    }
    // Gives an empty text when nothing was shown, which lets the tables below expect "" for a
    // silent success.
    std::string LastMessage() const {
        return prompts_.shown().empty() ? std::string() : prompts_.shown().back().text;
    }
};

TEST_F(FieldDataSet, HeaderChecksCompareTheTrimmedFirstLine) {
    struct Case {
        std::string bytes;
        bool ok;
        std::string message;
    };
    const std::string path = Path("a.foe");
    // The cases cover blanks around the right tag, another tag of the same family, the right tag
    // in lower case, and a file without any line, which is a read failure and not another version.
    const Case cases[] = {
        {"  FIELD_ORI_FOE_FILEVER1.0 \r\nrest\r\n", true, ""},
        {"FIELD_ORI_FOS_FILEVER1.0\r\n", false, "'" + path + "'\nDifferent file version."},
        {"field_ori_foe_filever1.0\r\n", false, "'" + path + "'\nDifferent file version."},
        {"", false, "'" + path + "'\nFailed to read file."},
    };
    for (const Case& c : cases) {
        // Without clearing, a case that shows nothing would find the message of the case before
        // it.
        prompts_.Clear();
        Write("a.foe", c.bytes);
        EXPECT_EQ(fielddata::CheckListHeader(path, fielddata::kFoeTag), c.ok) << c.bytes;
        EXPECT_EQ(LastMessage(), c.message) << c.bytes;
    }
    prompts_.Clear();
    // A missing file fails without a message; it is the one failure in this test that stays
    // silent.
    EXPECT_FALSE(fielddata::CheckListHeader(Path("missing.foe"), fielddata::kFoeTag));
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(FieldDataSet, VersionTableAcceptsOnlyTheCurrentVersionOfEachKind) {
    struct Case {
        std::string line;
        int kind;
        int result;
    };
    // "RT_DAT_FILE_V1" is tried under kinds 0 and 2 to show that a current version counts for its
    // own kind only. Kind 5 takes any line, and kind 3 is not in the table, so even a valid
    // version line is refused.
    const Case cases[] = {
        {"RT_FIELD_SCAN_V1", 0, 1},        {"RT_FIELD_SCAN_UNKNOWN_VERSION", 0, -1},
        {"RT_DAT_FILE_V1", 0, -1},         {"RT_DAT_FILE_V1", 2, 1},
        {"RT_DAT_UNKNOWN_VERSION", 2, -1}, {"anything at all", 5, 1},
        {"RT_FIELD_SCAN_V1", 3, -1},
    };
    for (const Case& c : cases) {
        prompts_.Clear();
        const std::string path = Write("v.txt", c.line + "\r\n");
        EXPECT_EQ(fielddata::CheckFileVersion(path, c.kind), c.result) << c.line << c.kind;
        EXPECT_EQ(LastMessage(), c.result > 0 ? "" : "'" + path + "'\nDifferent file version.");
    }
}

TEST_F(FieldDataSet, UnitCodesAndAxisOrders) {
    struct Case {
        const char* code;
        int unit, flag;
    };
    for (const Case& c : {Case{"FG", 2, 1}, Case{"FD", 2, 0}, Case{"SG", 3, 1}, Case{"MG", 0, 1},
                          Case{"F", 0, 0}, Case{"FGX", 0, 0}, Case{"", 0, 0}}) {
        // Starting from -1, which the parser never gives, shows that both results are written even
        // for codes of the wrong length.
        int unit = -1, flag = -1;
        fielddata::ParseUnitCode(c.code, unit, flag);
        EXPECT_EQ(unit, c.unit) << c.code;
        EXPECT_EQ(flag, c.flag) << c.code;
    }
    // Anything but the exact "ENH" asks for the exchange, including its lower-case form and an
    // empty text.
    for (const auto& [text, exchange] :
         std::vector<std::pair<std::string, int>>{{"ENH", 0}, {"NEH", 1}, {"enh", 1}, {"", 1}}) {
        int e = -1;
        fielddata::ParseAxisOrder(text, e);
        EXPECT_EQ(e, exchange) << text;
    }
}

TEST_F(FieldDataSet, OnlyPlainNamesNameFilesOfTheDataSet) {
    // "..a" starts like the parent folder but is an ordinary name; only the whole names "." and
    // ".." are refused.
    for (const char* ok : {"a.jpg", "IMG 001.JPG", "..a"})
        EXPECT_TRUE(fielddata::IsPlainDataSetName(ok)) << ok;
    // One case for each rule: empty, the two folder names, both separators, an absolute path, a
    // drive colon and a control character.
    for (const char* bad :
         {"", ".", "..", "../a.jpg", "sub/a.jpg", "..\\a.jpg", "/etc/passwd", "C:a.jpg", "a\tb"})
        EXPECT_FALSE(fielddata::IsPlainDataSetName(bad)) << bad;
}

TEST_F(FieldDataSet, ScanStationNeedsItsOccupiedPoint) {
    fielddata::CScanStationInfo info;
    // The five lines hold the occupied point, the backsight, the backsight angle with the reading,
    // the instrument height, and the names, of which the second and third are kept.
    ASSERT_TRUE(fielddata::ReadScanStationInfo(
        Write("OccInfo.inf",
              "ST1,100.5,200.25,10\r\nBS1,150,200,11\r\n30,12.5\r\n1.6\r\nx,ENH,FG\r\n"),
        info));
    EXPECT_EQ(info.occupied.name, "ST1");
    EXPECT_DOUBLE_EQ(info.occupied.x, 100.5);
    EXPECT_DOUBLE_EQ(info.occupied.y, 200.25);
    EXPECT_TRUE(info.hasBacksight);
    EXPECT_DOUBLE_EQ(info.backsightAngle, 30.0);
    EXPECT_DOUBLE_EQ(info.reading, 12.5);
    EXPECT_DOUBLE_EQ(info.height, 1.6);
    EXPECT_EQ(info.axisOrder, "ENH");
    EXPECT_EQ(info.unitCode, "FG");
    // All other lines are in order here, so the empty first line alone causes the refusal; the
    // backsight must not move up into its place.
    EXPECT_FALSE(fielddata::ReadScanStationInfo(
        Write("OccInfo.inf", "\r\nBS1,150,200,11\r\n30,12.5\r\n1.6\r\nx,ENH,FG\r\n"), info));
    // The occupied point is present, but the file ends after its third line.
    EXPECT_FALSE(
        fielddata::ReadScanStationInfo(Write("OccInfo.inf", "ST1,1,2,3\r\n\r\n0,0\r\n"), info));
}

TEST_F(FieldDataSet, ImageListRefusesHostileNamesAndLyingCounts) {
    const std::string head = "RT_FSCAN_AREA_FORMAT_V2\r\n";
    std::vector<fielddata::CScanImage> images;
    // "2 1" announces two images, and the two records carry the vertical angle first, then the
    // horizontal one and the name.
    ASSERT_TRUE(fielddata::ReadScanImageList(
        Write("s.ara", head + "2 1\r\n0 0\r\n0 0\r\n90 10 a.jpg\r\n85.5 20 b.jpg\r\n"), images));
    ASSERT_EQ(images.size(), 2u);
    EXPECT_DOUBLE_EQ(images[1].vertical, 85.5);
    EXPECT_DOUBLE_EQ(images[1].horizontal, 20.0);
    EXPECT_EQ(images[1].name, "b.jpg");
    // The names try to leave the folder by a relative and by an absolute path. The counts announce
    // three images where one follows, and then 100000 by 100000, a product of 10,000,000,000 that
    // does not fit in 32 bits.
    for (const std::string rest :
         {"1 1\r\n0 0\r\n0 0\r\n90 10 ../a.jpg\r\n", "1 1\r\n0 0\r\n0 0\r\n90 10 /tmp/a.jpg\r\n",
          "3 1\r\n0 0\r\n0 0\r\n90 10 a.jpg\r\n",
          "100000 100000\r\n0 0\r\n0 0\r\n90 10 a.jpg\r\n"}) {
        EXPECT_FALSE(fielddata::ReadScanImageList(Write("s.ara", head + rest), images)) << rest;
        // On the first pass the list still holds the two images read above, so this also shows
        // that a refused file clears what the caller passed in.
        EXPECT_TRUE(images.empty());
    }
}

TEST_F(FieldDataSet, ScanPointsKeepOnlyMeasuredRecords) {
    std::vector<CXYZ> points;
    ASSERT_TRUE(fielddata::ReadKeptScanPoints(
        Write("a.csn", "any\r\n1,2,3,0,0,0,0,10,0\r\n4,5,6,0,0,0,0,11,0\r\n7,8,9,0,0,1,1,10,1\r\n"),
        points));
    // The second record has 11 in its eighth field and is dropped, so points[1] is the third
    // record, whose other status values do not matter.
    ASSERT_EQ(points.size(), 2u);
    EXPECT_DOUBLE_EQ(points[1].x, 7.0);
    // Any first line will do for this kind of file, but it must have one.
    EXPECT_FALSE(fielddata::ReadKeptScanPoints(Write("b.csn", ""), points));
}

TEST_F(FieldDataSet, ScanAreaIsTriangulatedAsSeenFromTheStation) {
    // Station in data-set order (x northing 1000, y easting 500); a wall of points east of
    // it whose plan projection is degenerate (one vertical plane) but whose angles spread.
    CXYZ station(0.0, 0.0, 0.0);
    // The coordinates are set by name, which keeps the data-set order visible: x is the northing
    // here, while the wall below has its easting first.
    station.x = 1000.0;
    station.y = 500.0;
    station.z = 10.0;
    std::vector<CXYZ> wall;
    // Four northings from 995 to 1004 with three heights each, 10, 12 and 14, make twelve points,
    // all at easting 520. Seen from the station, 20 to the west, the azimuths run from about 104
    // down to 79 degrees.
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            wall.emplace_back("", 520.0, 995.0 + 3.0 * i, 10.0 + 2.0 * k);
    CTin tin;
    ASSERT_TRUE(fielddata::BuildScanAreaTin(station, wall, tin, nullptr));
    ASSERT_EQ(tin.points.GetSize(), 12);
    EXPECT_GT(tin.triangles.GetSize(), 0);
    // The vertices carry the model coordinates, not the angles.
    EXPECT_DOUBLE_EQ(tin.points.GetAt(0).x, 520.0);
    // Index 11 is the last point added (i = 3, k = 2), with height 10 + 2 * 2 = 14, so this also
    // checks that the vertices kept the order of the input.
    EXPECT_DOUBLE_EQ(tin.points.GetAt(11).z, 14.0);

    CTin two;
    // Two points cannot form a triangle, so the function has to report failure and not return an
    // empty TIN as a success.
    EXPECT_FALSE(fielddata::BuildScanAreaTin(station, {wall[0], wall[1]}, two, nullptr));
}

}  // namespace
