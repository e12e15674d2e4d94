// The station list and its files: ids kept while stations come and go, damaged files, and list
// lines that would break the list.
#include "exchange/station/station.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/geometry/angles.h"
#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using testsupport::ReadFileBytes;
using testsupport::WriteFileBytes;

// Add takes a non-const reference because it trims the name in place, so tests that add a station
// keep this result in a variable first.
CStation Named(const std::string& name) {
    CStation s;
    s.name = name;
    return s;
}

// Splits at "\r\n" only and drops text after the last one, so a count of lines also checks that
// each line was closed that way.
std::vector<std::string> SplitLines(const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
        lines.push_back(bytes.substr(start, at - start));
    return lines;
}

TEST(StationList, NewListHoldsTheDefaultStationOnly) {
    CStationList list;
    ASSERT_EQ(list.stations.size(), 1u);
    EXPECT_EQ(list.GetArrayIndex(0), 0);
    EXPECT_EQ(list.currentId, 0);
    const CStation* s = list.GetCurrentStation();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->backsightPoint.y, 1.0);
    EXPECT_EQ(s->backsightPoint.x, 0.0);
    EXPECT_EQ(s->scale, 1.0);
    EXPECT_EQ(s->visible, 1);
    // Indices 0, 5, 10 and 15 are the diagonal of the 4 x 4 matrix, hence the identity.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(s->transform[i], i % 5 == 0 ? 1.0 : 0.0);
    list.SetDefaultStationName("Model");
    EXPECT_EQ(list.stations[0].name, "Model");
    // The default station's name is not among the names Add checks.
    CStation same = Named("Model");
    EXPECT_TRUE(list.Add(same, -1));
}

TEST(StationList, IdsStayWhileStationsComeAndGo) {
    CStationList list;
    CStation a = Named("A"), b = Named("B"), c = Named("C");
    ASSERT_TRUE(list.Add(a, -1));
    ASSERT_TRUE(list.Add(b, -1));
    // A new id is the size of the map: the default station holds id 0, so A got 1 and B got 2.
    EXPECT_EQ(list.currentId, 2);
    EXPECT_EQ(list.GetCurrentStation()->name, "B");
    ASSERT_TRUE(list.Delete(1));
    EXPECT_EQ(list.GetStation(1), nullptr);
    // The map went from {0, 1, 2} to {0, -1, 1}: B moved down one position but keeps id 2. Code
    // that holds on to a station should keep its id, not its position.
    EXPECT_EQ(list.GetArrayIndex(2), 1);
    EXPECT_EQ(list.GetStation(2)->name, "B");
    // Id 1 is still in the map but marked -1, and id 7 lies outside it; both are refused alike.
    EXPECT_FALSE(list.Delete(1));
    EXPECT_FALSE(list.Delete(7));
    EXPECT_FALSE(list.SetCurrent(1));
    ASSERT_TRUE(list.Add(c, -1));
    // A deletion does not shrink the map, so the next id is 3 and the freed id 1 is not given out
    // again.
    EXPECT_EQ(list.currentId, 3);

    CStation spaced = Named("  B "), empty = Named("   ");
    // The name is trimmed before it is compared, so "  B " collides with the B under id 2.
    EXPECT_FALSE(list.Add(spaced, -1));
    EXPECT_EQ(spaced.name, "B");  // trimmed in place
    EXPECT_FALSE(list.Add(empty, -1));
    EXPECT_EQ(list.FindByName("C"), list.GetStation(3));
    EXPECT_EQ(list.FindByName("c"), nullptr);

    // Explicit ids grow the map with holes.
    CStation d = Named("D");
    // Id 6 needs a map of seven entries; the skipped ids 4 and 5 belong to no station.
    ASSERT_TRUE(list.Add(d, 6));
    EXPECT_EQ(list.idMap.size(), 7u);
    EXPECT_EQ(list.GetArrayIndex(5), -1);
    EXPECT_EQ(list.GetStation(6)->name, "D");

    // Id 1 was deleted and has to be passed over. The default station stays visible because hiding
    // starts at id 1.
    ASSERT_TRUE(list.ShowOnly(3));
    EXPECT_EQ(list.GetStation(2)->visible, 0);
    EXPECT_EQ(list.GetStation(3)->visible, 1);
    EXPECT_EQ(list.GetStation(6)->visible, 0);
    EXPECT_EQ(list.GetStation(0)->visible, 1);
}

class StationFiles : public ::testing::Test {
protected:
    testsupport::TempDir dir_;
    // Collects the messages raised during a test, so that a silent failure can be told from a
    // reported one.
    platform::RecordingPrompts prompts_;
};

TEST_F(StationFiles, StationFileLinesAndTheRotationAngleLine) {
    CStation s = Named("S1");
    s.type = 1;
    s.modelPath = "S1.swm";
    // These coordinates are exact in binary and fit in four decimals, so they can be compared with
    // == after the round trip.
    s.occupiedPoint = CXYZ("OCC", 1.5, 2.25, 3.125);
    s.occupiedPoint.layer = "\xE5\x9F\xBA\xE6\xBA\x96";  // a layer name outside ASCII
    // Less than half of the fourth decimal, so it is written as 0.0000 and comes back as 0.
    s.backsightPoint = CXYZ("BS", 10, 20, 0.00004);
    s.instrumentOffsetPoint.z = 1.55;
    s.backsightAngle = 0.5;
    s.scale = 2.0;
    s.rotationAngles.Set(0, 0, kPi / 2);
    s.translation.Set(100, 200, 5);
    // The transform is a member of its own: setting scale, angles or translation leaves it as it
    // was until this call.
    s.BuildTransform();
    const std::string path = dir_.File("S1.stn");
    ASSERT_TRUE(s.Write(path));
    const std::vector<std::string> lines = SplitLines(ReadFileBytes(path));
    ASSERT_EQ(lines.size(), 15u);
    EXPECT_EQ(lines[0], "STATION_FILE_1.00");
    EXPECT_EQ(lines[1], "1 // type");
    EXPECT_EQ(lines[2], "S1.swm");
    EXPECT_EQ(lines[3], "1 // visible");
    EXPECT_EQ(lines[4], "OCC,1.5000,2.2500,3.1250,\x8A\xEE\x8F\x80");
    EXPECT_EQ(lines[5], "BS,10.0000,20.0000,0.0000,");
    EXPECT_EQ(lines[6], "1.550000 // inst height");
    EXPECT_EQ(lines[7], "0.500000 // backsight angle");
    EXPECT_EQ(lines[8], "2.000000 // scale");
    // Angles are radians in the station and degrees in the file: kPi / 2 becomes 90.
    EXPECT_EQ(lines[9], "0.000000,0.000000,90.000000 // rotation angles");
    EXPECT_EQ(lines[10], "100.000000,200.000000,5.000000 // translation");
    // Rotation by 90 degrees about z, scaled by 2, then moved: row 1 is (0, -2, 0, 100); line k
    // holds column k - 1.
    EXPECT_EQ(lines[14],
              "1.000000000000e+02 2.000000000000e+02 5.000000000000e+00 "
              "1.000000000000e+00 //matrix 4");
    // The cosine of kPi / 2 is about 6.12e-17 in double, not 0, and the scale of 2 doubles it. The
    // 19 characters are this first number and the space after it.
    EXPECT_EQ(lines[11].substr(0, 19), "1.224646799147e-16 ");

    CStation back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.type, 1);
    EXPECT_EQ(back.modelPath, "S1.swm");
    EXPECT_EQ(back.occupiedPoint.name, "OCC");
    EXPECT_EQ(back.occupiedPoint.layer, s.occupiedPoint.layer);
    EXPECT_EQ(back.occupiedPoint.z, 3.125);
    EXPECT_EQ(back.backsightPoint.z, 0.0);  // four decimals in the file
    EXPECT_EQ(back.instrumentOffsetPoint.z, 1.55);
    EXPECT_DOUBLE_EQ(back.rotationAngles.kappa, kPi / 2);
    EXPECT_NEAR(back.rotation.r12, -1.0, 1e-15);
    EXPECT_EQ(back.translation.y, 200.0);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(back.transform[i], s.transform[i], 1e-11) << i;
    // Index 1 is row 1, column 2. If Read took each matrix line for a row instead of a column, 2
    // would stand here and the 100 would land at index 12.
    EXPECT_EQ(back.transform[1], -2.0);
    EXPECT_EQ(back.transform[3], 100.0);
}

TEST_F(StationFiles, ACutOrDamagedStationFileDoesNotRead) {
    CStation s = Named("S");
    s.modelPath = "dir\\S.swm";
    const std::string path = dir_.File("S.stn");
    ASSERT_TRUE(s.Write(path));
    const std::string whole = ReadFileBytes(path);
    const std::vector<std::string> lines = SplitLines(whole);
    CStation back;
    ASSERT_TRUE(back.Read(path));
    // The backslash set above comes back as a forward slash, so a model path need not match its
    // original text after a save and a read.
    EXPECT_EQ(back.modelPath, "dir/S.swm");

    // Every cut before the last matrix line fails, the cut after line 11 included.
    for (size_t keep = 0; keep < 15; ++keep) {
        // A keep of 0 gives an empty file and a keep of 14 lacks only the last matrix line.
        std::string cut;
        for (size_t i = 0; i < keep; ++i)
            cut += lines[i] + "\r\n";
        ASSERT_TRUE(WriteFileBytes(path, cut));
        // A failed Read leaves the values it had already taken, so each cut is read into a new
        // station.
        EXPECT_FALSE(CStation().Read(path)) << keep;
    }
    // Each pair is a line index from 0 and the text put there. "OCC,1,2,3" has four fields where a
    // point line needs five; an empty layer is accepted, but its comma must be present.
    const std::vector<std::pair<size_t, std::string>> damage = {{0, "STATION_FILE_1.01"},
                                                                {1, "one // type"},
                                                                {4, "OCC,1,2,3"},
                                                                {6, "// inst height"},
                                                                {9, "0,0 // rotation angles"}};
    for (const auto& [line, text] : damage) {
        std::vector<std::string> changed = lines;
        changed[line] = text;
        std::string bytes;
        for (const std::string& l : changed)
            bytes += l + "\n";
        ASSERT_TRUE(WriteFileBytes(path, bytes));
        EXPECT_FALSE(CStation().Read(path)) << text;
    }
    EXPECT_FALSE(CStation().Read(dir_.File("missing.stn")));
    // Failed reads, the missing file included, show nothing, so the single message counted below
    // comes from Write.
    EXPECT_TRUE(prompts_.shown().empty());

    // A name with a comma would shift the point's fields: refused, the old file kept.
    ASSERT_TRUE(WriteFileBytes(path, whole));
    s.occupiedPoint.name = "A,B";
    EXPECT_FALSE(s.Write(path));
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(ReadFileBytes(path), whole);
    EXPECT_FALSE(s.Write(""));
}

TEST_F(StationFiles, ListFileWritesIdsAndMapsThemBack) {
    CStationList list;
    CStation a = Named("A"), x = Named("X"), b = Named("B");
    ASSERT_TRUE(list.Add(a, -1));
    ASSERT_TRUE(list.Add(x, -1));
    ASSERT_TRUE(list.Add(b, -1));
    // X held id 2 and leaves a hole, which the saved list must keep so that B stays 3.
    ASSERT_TRUE(list.Delete(2));
    const std::string path = dir_.File("model.stl");
    ASSERT_TRUE(list.Write(path));
    EXPECT_EQ(ReadFileBytes(path), "STATIONLIST_FILE_1.00\r\nA.stn,1\r\nB.stn,3\r\n");
    EXPECT_FALSE(ReadFileBytes(dir_.File("A.stn")).empty());
    EXPECT_FALSE(std::filesystem::exists(dir_.File("X.stn")));

    CStationList back;
    ASSERT_TRUE(back.Read(path));
    ASSERT_EQ(back.stations.size(), 3u);
    // Nothing in the file mentions id 2; adding B under id 3 grows the map past it and leaves -1
    // there, while B takes position 2.
    EXPECT_EQ(back.idMap, (std::vector<int>{0, 1, -1, 2}));
    // The list file does not store the current id; the last station added while reading becomes
    // current.
    EXPECT_EQ(back.currentId, 3);
    EXPECT_EQ(back.GetStation(3)->name, "B");

    // A damaged station file leaves its station out; the rest still loads.
    const std::string stn = ReadFileBytes(dir_.File("A.stn"));
    // Half a station file lacks its last lines, so Read refuses it. A is dropped and B moves to
    // position 1, still under id 3.
    ASSERT_TRUE(WriteFileBytes(dir_.File("A.stn"), stn.substr(0, stn.size() / 2)));
    CStationList partial;
    ASSERT_TRUE(partial.Read(path));
    ASSERT_EQ(partial.stations.size(), 2u);
    EXPECT_EQ(partial.GetStation(1), nullptr);
    EXPECT_EQ(partial.GetStation(3)->name, "B");
    EXPECT_TRUE(prompts_.shown().empty());

    EXPECT_FALSE(CStationList().Read(dir_.File("missing.stl")));
    // A list file needs its first line, so an empty one fails, unlike an empty point data file,
    // which reads as no records.
    ASSERT_TRUE(WriteFileBytes(path, ""));
    EXPECT_FALSE(CStationList().Read(path));
}

TEST_F(StationFiles, ListLinesThatWouldBreakTheListGetNewIdsOrAreDropped) {
    // The station files are all sound, so the list lines alone decide what is loaded. A station
    // file does not hold the name; it comes from the file's title.
    for (const char* name : {"A", "B", "C", "D"})
        ASSERT_TRUE(Named(name).Write(dir_.File(std::string(name) + ".stn")));
    // 2 after 5 breaks the order, 2000000000 would size the map; "../B.stn" names a file
    // outside the folder; "C.stn" has no id (0).
    ASSERT_TRUE(WriteFileBytes(dir_.File("list.stl"),
                               "STATIONLIST_FILE_1.00\nA.stn,1\nB.stn,5\nD.stn,2\n../B.stn,9\n"
                               "C.stn\nB.stn,2000000000\n"));
    // Traced by line: A takes 1 and B takes 5, which makes the map six entries long; D asks for 2,
    // which is below 5, and gets 6 instead.
    CStationList list;
    ASSERT_TRUE(list.Read(dir_.File("list.stl")));
    EXPECT_EQ(list.GetStation(1)->name, "A");
    EXPECT_EQ(list.GetStation(5)->name, "B");
    EXPECT_EQ(list.GetStation(6)->name, "D");
    // The second B is refused by name.
    EXPECT_EQ(list.stations.size(), 5u);
    // Ids 0 to 6 only: neither the 2000000000 nor the 9 of the dropped line made the map grow.
    EXPECT_EQ(list.idMap.size(), 7u);
    // "C.stn" named id 0: it took the default station's id, and was the last one added.
    EXPECT_EQ(list.GetStation(0)->name, "C");
    // The refused second B came after C and did not change the current id.
    EXPECT_EQ(list.currentId, 0);
    EXPECT_EQ(list.stations[0].backsightPoint.y, 1.0);  // the default station stays, unreached
    // B leaves position 2, so D goes from 3 to 2 and C from 4 to 3. C has the lower id 0 and still
    // moves: entries have to shift by position, not by id.
    ASSERT_TRUE(list.Delete(5));
    EXPECT_EQ(list.GetStation(6)->name, "D");
    EXPECT_EQ(list.GetStation(0)->name, "C");
}

TEST_F(StationFiles, AListNamingIdZeroRePointsTheDefaultStationAndKeepsItOnSave) {
    for (const char* name : {"A", "Z", "B"})
        ASSERT_TRUE(Named(name).Write(dir_.File(std::string(name) + ".stn")));
    ASSERT_TRUE(WriteFileBytes(dir_.File("list.stl"),
                               "STATIONLIST_FILE_1.00\nA.stn,1\nZ.stn,0\nB.stn,2\n"));
    CStationList list;
    ASSERT_TRUE(list.Read(dir_.File("list.stl")));
    ASSERT_EQ(list.stations.size(), 4u);
    // Position 0, the default station, is missing from the map: id 0 leads to Z at 2, id 1 to A at
    // 1 and id 2 to B at 3.
    EXPECT_EQ(list.idMap, (std::vector<int>{2, 1, 3}));
    EXPECT_EQ(list.GetStation(0)->name, "Z");
    EXPECT_NE(list.GetStation(0), &list.stations[0]);
    // Deleting A (before Z in the array) keeps id 0 on Z.
    ASSERT_TRUE(list.Delete(1));
    EXPECT_EQ(list.GetStation(0)->name, "Z");
    EXPECT_EQ(list.GetStation(2)->name, "B");
    // The save lists Z under id 0, so reading it back gives the same list.
    const std::string path = dir_.File("again.stl");
    ASSERT_TRUE(list.Write(path));
    EXPECT_EQ(ReadFileBytes(path), "STATIONLIST_FILE_1.00\r\nZ.stn,0\r\nB.stn,2\r\n");
    CStationList back;
    ASSERT_TRUE(back.Read(path));
    EXPECT_EQ(back.GetStation(0)->name, "Z");
    EXPECT_EQ(back.GetStation(2)->name, "B");
    // A list without id 0 writes no line for the default station.
    CStationList plain;
    ASSERT_TRUE(plain.Write(path));
    EXPECT_EQ(ReadFileBytes(path), "STATIONLIST_FILE_1.00\r\n");
}

TEST(StationSplit, FieldsAreTrimmedAndCountedUpToN) {
    std::vector<std::string> f;
    // The sixth and seventh fields are dropped, not joined to the fifth.
    EXPECT_EQ(CStation::SplitFields(" a , b ,c,d,e,f,g", 5, f), 5);
    EXPECT_EQ(f, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // The vector still holds the five fields from before, so the empty strings show that old
    // contents are cleared.
    EXPECT_EQ(CStation::SplitFields("x,y", 5, f), 2);
    EXPECT_EQ(f, (std::vector<std::string>{"x", "y", "", "", ""}));
    // A blank line counts as no fields rather than one empty field, yet the vector is still sized
    // to n, so indexing up to n - 1 stays valid.
    EXPECT_EQ(CStation::SplitFields("   ", 3, f), 0);
    EXPECT_EQ(f, (std::vector<std::string>{"", "", ""}));
}

}  // namespace
