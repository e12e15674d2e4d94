// Station point data: records from lines of every file shape, and written records read back.
#include "exchange/station/station_point_data.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/geometry/angles.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Twelve fields, each closed by a comma; the table of file shapes cuts and extends this line.
const std::string kLine =
    "P1,90.000000,45.000000,12.345000,0.000000,12.345000,1,1,1,0,1,IMG0001.jpg,";

class StationPointData : public ::testing::Test {
protected:
    // Each call overwrites the same file and reads into the same set, so Read also has to clear
    // what the call before left.
    bool ReadText(const std::string& text) {
        const std::string path = dir_.File("KestraData.txt");
        EXPECT_TRUE(WriteFileBytes(path, text));
        return set_.Read(path);
    }

    testsupport::TempDir dir_;
    CStationObservationSet set_;
};

TEST_F(StationPointData, ALineGivesTheRecordOfTheTable) {
    // Set beforehand to prove that Read resets the whole set and not just its records.
    set_.stationIndex = 4;
    ASSERT_TRUE(ReadText(kLine + "\r\n"));
    EXPECT_EQ(set_.stationIndex, -1);
    ASSERT_EQ(set_.observations.size(), 1u);
    const POINT_DATA& r = set_.observations[0];
    EXPECT_EQ(r.point.name, "P1");
    // Compared exactly: 90 and 45 divided by the degree factor must give the same doubles as kPi /
    // 2 and kPi / 4.
    EXPECT_EQ(r.verticalAngle, kPi / 2);
    EXPECT_EQ(r.horizontalAngle, kPi / 4);
    EXPECT_EQ(r.slopeDistance, 12.345);
    EXPECT_EQ(r.horizontalDistance, 12.345);
    EXPECT_EQ(r.heightDifference, 0.0);
    EXPECT_EQ(r.verticalAngleMeasured, 1);
    EXPECT_EQ(r.horizontalAngleMeasured, 1);
    EXPECT_EQ(r.slopeDistanceMeasured, 1);
    EXPECT_EQ(r.heightDifferenceMeasured, 0);
    EXPECT_EQ(r.horizontalDistanceMeasured, 1);
    EXPECT_EQ(r.imageFile, "IMG0001.jpg");
    // Fields the file does not carry keep their reset values.
    EXPECT_EQ(r.camera, -1);
    EXPECT_EQ(r.pointKind, -1);
    EXPECT_EQ(r.coordinatesMeasured, 0);
}

TEST_F(StationPointData, TableOfFileShapes) {
    std::string ten;
    for (int i = 0; i < 10; ++i)
        ten += kLine + "\n";
    // The record count separates two endings: a short line discards the ten good records before
    // it, while an empty line keeps them and leaves the line after it unread.
    const struct {
        const char* what;
        std::string text;
        bool ok;
        size_t records;
    } cases[] = {
        {"without the final comma", kLine.substr(0, kLine.size() - 1) + "\n", false, 0},
        {"a short line after good ones", ten + "P2,1,2\n", false, 0},
        {"a blank line ends the reading", ten + "\n" + kLine + "\n", true, 10},
        {"more than twelve fields", kLine + "extra,fields,\n", true, 1},
        {"the end of the file without a line end", kLine, true, 1},
        {"an empty file", "", true, 0},
        {"numbers missing", ",,,,,,,,,,,,\n", true, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadText(c.text), c.ok) << c.what;
        EXPECT_EQ(set_.observations.size(), c.records) << c.what;
    }
    // Still the record of the last case. An empty number field converts to 0 and replaces the pi /
    // 2 that a new record starts with.
    EXPECT_EQ(set_.observations[0].verticalAngle, 0.0);
    EXPECT_FALSE(set_.Read(dir_.File("missing.txt")));
    EXPECT_TRUE(set_.observations.empty());
}

TEST_F(StationPointData, WrittenRecordsReadBack) {
    POINT_DATA a, b;
    // The literal is split because a hex escape takes all hex digits that follow; joined, the "1"
    // would become part of \x96.
    a.point.name =
        "\xE5\x9F\xBA\xE6\xBA\x96"
        "1";
    a.verticalAngle = 1.25;
    a.horizontalAngle = 3.0;
    a.slopeDistance = 45.678912;
    a.verticalAngleMeasured = 1;
    a.imageFile = "T0001.jpg";
    // The other members stay at their defaults, so the zenith angle pi / 2 appears as 90.000000 in
    // the line expected below.
    b.point.name = "P2";
    const std::string path = dir_.File("KestraData.txt");
    ASSERT_TRUE(WriteStationPointData(path, {a, b}));
    const std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.substr(0, 4), "\x8A\xEE\x8F\x80");
    EXPECT_NE(bytes.find("\r\nP2,90.000000,0.000000,0.000000,0.000000,0.000000,0,0,0,0,0,,\r\n"),
              std::string::npos);
    ASSERT_TRUE(set_.Read(path));
    ASSERT_EQ(set_.observations.size(), 2u);
    EXPECT_EQ(set_.observations[0].point.name, a.point.name);
    // 1.25 radians is stored as 71.619724 degrees, so the rounding stays under 1e-8 radians. The
    // slope distance has just six decimals and comes back exactly.
    EXPECT_NEAR(set_.observations[0].verticalAngle, 1.25, 1e-8);
    EXPECT_NEAR(set_.observations[0].horizontalAngle, 3.0, 1e-8);
    EXPECT_EQ(set_.observations[0].slopeDistance, 45.678912);
    EXPECT_EQ(set_.observations[0].imageFile, "T0001.jpg");

    platform::RecordingPrompts prompts;
    // The bad record comes second, after one that formats well, and the old file must still be
    // unchanged.
    b.point.name = "P,2";
    EXPECT_FALSE(WriteStationPointData(path, {a, b}));
    EXPECT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(ReadFileBytes(path), bytes);
}

}  // namespace
