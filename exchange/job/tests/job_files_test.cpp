// The instrument job's files: coordinate records, their lengths and codes, points by name and
// kind, and image lists.
#include <gtest/gtest.h>

#include <cmath>

#include "core/geometry/angles.h"
#include "exchange/job/job_data_set.h"
#include "platform/base/exceptions.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

// A job file with one field a line, each line ending in the instrument's four-character
// trailer, which the reader drops.
std::string JobFile(const std::vector<std::string>& fields) {
    std::string bytes;
    for (const std::string& f : fields)
        bytes += f + "ck00\r\n";
    return bytes;
}

// A coordinate record padded to the file's 128 bytes.
std::string CoordinateLine(const std::string& record) {
    std::string line = record;
    // The padding comes before the trailer, so 128 bytes remain once the reader has cut the
    // trailer off.
    line.resize(128, ' ');
    return line + "ck00\r\n";
}

// Each test gets a fresh fixture, so set_ starts empty and files written by one test are not seen
// by another.
class JobFiles : public ::testing::Test {
protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        const std::string path = dir_.File(name);
        EXPECT_TRUE(testsupport::WriteFileBytes(path, bytes));
        return path;
    }
    void AddPoint(const std::string& name, double x, double y, double z, int kind) {
        CXYZ p(name, x, y, z);
        // The kind is part of the point and must be set before push_back copies it.
        PointKind(p) = kind;
        set_.coordinatePoints.push_back(p);
    }

    testsupport::TempDir dir_;
    CJobDataSet set_;
};

// The third line has no record code, so it must neither add a point nor disturb P2: its "_ x+1"
// read as P2's value would make y 0.001 instead of 10.0. The kind follows the record code, 0 for
// "_0." and 1 for "_1.".
TEST_F(JobFiles, CoordinateFileGivesPointsInReverseFileOrder) {
    const std::string path =
        Write("J.ZT", CoordinateLine("_0.P1_ x-0001500_ y+0002000_ z+0000300_") +
                          CoordinateLine("_1.P2_ x+0010000_ y+0020000_") +
                          CoordinateLine("junk_ x+1_ y+1_"));
    ASSERT_EQ(set_.LoadCoordinateFile(path), 1);
    ASSERT_EQ(set_.coordinatePoints.size(), 2u);
    const CXYZ& p2 = set_.coordinatePoints[0];
    const CXYZ& p1 = set_.coordinatePoints[1];
    EXPECT_EQ(p2.name, "P2");
    EXPECT_EQ(PointKind(p2), 1);
    // The file's "_ x" value lands in y and its "_ y" value in x, both in thousandths: +0010000
    // becomes 10.0.
    EXPECT_DOUBLE_EQ(p2.y, 10.0);  // the northing
    EXPECT_DOUBLE_EQ(p2.x, 20.0);
    EXPECT_EQ(p2.z, 0.0);  // missing: 0.0
    EXPECT_EQ(p1.name, "P1");
    EXPECT_EQ(PointKind(p1), 0);
    EXPECT_DOUBLE_EQ(p1.y, -1.5);
    EXPECT_DOUBLE_EQ(p1.x, 2.0);
    EXPECT_DOUBLE_EQ(p1.z, 0.3);
}

// One byte too few or too many for a 128-byte record must be refused. LoadCoordinateFile empties
// the set's points even then, while ReadCoordinateFile leaves its vector as it was.
TEST_F(JobFiles, CoordinateFileOfWrongLengthIsRefused) {
    std::string record = "_0.P1_ x+1_";
    for (size_t n : {127u, 129u}) {
        std::string line = record;
        line.resize(n, ' ');
        const std::string path = Write("bad.ZT", line + "ck00\r\n");
        // An old point is planted in each round, so the empty vector below proves that the load
        // cleared it.
        set_.coordinatePoints.assign(1, CXYZ("old", 0, 0, 0));
        EXPECT_EQ(set_.LoadCoordinateFile(path), -2) << n;
        EXPECT_TRUE(set_.coordinatePoints.empty());
        std::vector<CXYZ> points(1);
        EXPECT_EQ(CJobDataSet::ReadCoordinateFile(path, &points), -2);
        EXPECT_EQ(points.size(), 1u);  // untouched
    }
    // Zero bytes count as a valid file without records.
    EXPECT_EQ(set_.LoadCoordinateFile(Write("empty.ZT", "")), 1);
    // The reader tells a missing file (-1) from a wrong length (-2); the loader in the next line
    // reports -2 for both.
    EXPECT_EQ(CJobDataSet::ReadCoordinateFile(dir_.File("missing.ZT"), &set_.coordinatePoints), -1);
    EXPECT_EQ(set_.LoadCoordinateFile(dir_.File("missing.ZT")), -2);
}

TEST_F(JobFiles, CoordinateRecordCodesBackToBack) {
    // A record code followed at once by the next gives a record with an empty name.
    const std::string path = Write("J.ZT", CoordinateLine("_0._1.Q_ x+0001000_"));
    ASSERT_EQ(set_.LoadCoordinateFile(path), 1);
    ASSERT_EQ(set_.coordinatePoints.size(), 2u);
    EXPECT_EQ(set_.coordinatePoints[0].name, "Q");
    EXPECT_EQ(set_.coordinatePoints[1].name, "");
    // Kind 0 shows that the nameless record was read under its own "_0." and not merged into Q,
    // which has kind 1.
    EXPECT_EQ(PointKind(set_.coordinatePoints[1]), 0);
}

// Name and kind together form the key. The two kind 0 points called A differ in x, so 2.0 shows
// that the later one was copied into the caller's point. A failed search leaves that point alone,
// as the 5.0 of q shows.
TEST_F(JobFiles, FindJobPointTakesTheLastOfNameAndKind) {
    AddPoint("A", 1, 1, 1, 0);
    AddPoint("A", 2, 2, 2, 0);
    AddPoint("A", 3, 3, 3, 1);
    CXYZ p("A", 0, 0, 0);
    ASSERT_TRUE(set_.FindJobPoint(&p, 0));
    EXPECT_EQ(p.x, 2.0);
    CXYZ q("B", 5, 5, 5);
    EXPECT_FALSE(set_.FindJobPoint(&q, 0));
    EXPECT_EQ(q.x, 5.0);
    CXYZ r("a", 5, 5, 5);
    EXPECT_FALSE(set_.FindJobPoint(&r, 0));  // names compare exactly
    // Takes away the one A of kind 1. The two left have kind 0 and must not answer a search for
    // kind 1.
    set_.coordinatePoints.pop_back();
    CXYZ s("A", 0, 0, 0);
    EXPECT_FALSE(set_.FindJobPoint(&s, 1));
}

// Of the six lines only the first and the fifth are kept. The second has the camera letter X, the
// third a horizontal angle of six digits, the fourth a vertical angle of eight, and the last ends
// before the camera. Spaces around names and around the camera letter are dropped, and the fifth
// line shows that a bare "\n" ends a line too.
TEST_F(JobFiles, ImageListLines) {
    const std::string path =
        Write("ImageList.txt",
              "ST2 , P5 , IMG001.JPG ,W,3,1234530,0901500,1,2,100.5,200.25,10.0,1.55,0\r\n"
              "ST2,P5,IMG001.JPG,X,3,1234530,0901500,1,2,100.5,200.25,10.0,1.55,0\r\n"
              "ST2,P5,IMG001.JPG,W,3,123453,0901500,1,2,100.5,200.25,10.0,1.55,0\r\n"
              "ST2,P5,IMG001.JPG,W,3,1234530,09015000,1,2,100.5,200.25,10.0,1.55,0\r\n"
              "S,\x93\x8c,T.JPG, T ,1,0000000,0900000,1,1\n"
              "S,P,W.JPG\n");
    ASSERT_EQ(set_.LoadImageList(path), 1);
    ASSERT_EQ(set_.imageList.size(), 2u);
    const KESTRADATA_IMAGELIST& r = set_.imageList[0];
    EXPECT_EQ(r.stationName, "ST2");
    EXPECT_EQ(r.pointName, "P5");
    EXPECT_EQ(r.imageFile, "IMG001.JPG");
    // The letter W stands for camera 1; the T of the other kept line gives 0.
    EXPECT_EQ(r.camera, 1);
    EXPECT_EQ(r.recordKind, 3);
    EXPECT_DOUBLE_EQ(r.horizontalAngle, (45 / 60.0 + 123 + 30 / 3600.0) * kDegToRad);
    EXPECT_DOUBLE_EQ(r.verticalAngle, (15 / 60.0 + 90) * kDegToRad);
    EXPECT_EQ(r.jobId, 1);
    EXPECT_EQ(r.stationId, 2);
    // The first of the three coordinates goes into y and the second into x, the same order as in
    // the coordinate file.
    EXPECT_DOUBLE_EQ(r.position.y, 100.5);
    EXPECT_DOUBLE_EQ(r.position.x, 200.25);
    EXPECT_DOUBLE_EQ(r.position.z, 10.0);
    EXPECT_DOUBLE_EQ(r.instrumentHeight, 1.55);
    EXPECT_EQ(r.pointKind, 0);
    // Short lines leave their missing fields empty; the names are decoded.
    EXPECT_EQ(set_.imageList[1].pointName, "東");
    EXPECT_EQ(set_.imageList[1].camera, 0);
    EXPECT_EQ(set_.imageList[1].stationId, 1);
    EXPECT_EQ(set_.imageList[1].pointKind, 0);

    // Three entries are put in beforehand, so the size shows that a failed read left the vector
    // alone.
    std::vector<KESTRADATA_IMAGELIST> list(3);
    EXPECT_EQ(CJobDataSet::ReadImageListFile(dir_.File("none.txt"), &list), -1);
    EXPECT_EQ(list.size(), 3u);
    // For LoadImageList a missing file is no error: it returns 1 and empties the list, whereas
    // LoadCoordinateFile returns -2.
    EXPECT_EQ(set_.LoadImageList(dir_.File("none.txt")), 1);
    EXPECT_TRUE(set_.imageList.empty());
}

TEST_F(JobFiles, FindImageRecordLastMatchWins) {
    KESTRADATA_IMAGELIST a;
    a.pointName = "P";
    a.imageFile = "a.jpg";
    a.recordKind = 1;
    a.jobId = 1;
    a.stationId = 1;
    a.camera = 0;
    a.horizontalAngle = 1.0;
    KESTRADATA_IMAGELIST b = a;
    b.imageFile = "b.jpg";
    b.camera = 1;
    b.horizontalAngle = 2.0;
    // Stands last in the list but has another point kind, so the search must pass over it and
    // settle on b, the last record that matches.
    KESTRADATA_IMAGELIST other = a;
    other.pointKind = 1;
    other.imageFile = "c.jpg";
    set_.imageList = {a, b, other};
    std::string file = "x";
    int camera = -1;
    double v = -1, h = -1;
    ASSERT_TRUE(set_.FindImageRecord(1, 1, 1, "P", 0, &file, &camera, &v, &h));
    EXPECT_EQ(file, "b.jpg");
    EXPECT_EQ(camera, 1);
    EXPECT_EQ(h, 2.0);
    // A failed search empties the file name but keeps the camera, which is why camera gets the
    // otherwise unused value 7.
    camera = 7;
    EXPECT_FALSE(set_.FindImageRecord(1, 1, 1, "p", 0, &file, &camera, &v, &h));
    EXPECT_EQ(file, "");
    EXPECT_EQ(camera, 7);
    EXPECT_FALSE(set_.FindImageRecord(1, 2, 1, "P", 0, &file, &camera, &v, &h));
    EXPECT_FALSE(set_.FindImageRecord(1, 1, 2, "P", 0, &file, &camera, &v, &h));
}

// The record's position (10, 20, 30) differs from the coordinate points the tests add, and its two
// angles differ from each other, so a value taken from the wrong place shows up in the checks.
KESTRADATA_IMAGELIST StationRecord(const std::string& station, int id, const std::string& point,
                                   const std::string& image, double height) {
    KESTRADATA_IMAGELIST r;
    r.stationName = station;
    r.pointName = point;
    r.imageFile = image;
    r.recordKind = 3;
    r.stationId = id;
    r.position = CXYZ(10, 20, 30);
    r.instrumentHeight = height;
    r.horizontalAngle = 0.5;
    r.verticalAngle = 1.5;
    return r;
}

// Two records share station id 2. The first gives the station its name and height; the second,
// with the name "other" and height 9.0, may only add an observation. The third record opens
// station 3.
TEST_F(JobFiles, ImageListStations) {
    AddPoint("B", 5, 6, 7, 0);
    AddPoint("A", 1, 2, 3, 0);
    AddPoint("C", 8, 8, 8, 1);
    set_.imageList = {StationRecord("A", 2, "B", "b.jpg", 1.5),
                      StationRecord("other", 2, "A", "a.jpg", 9.0),
                      StationRecord("S", 3, "missing", "m.jpg", 1.0)};
    // Camera 1 marks the second record, so that observation A can be traced back to it below.
    set_.imageList[1].camera = 1;
    ASSERT_EQ(set_.BuildJobStations(), 1);
    ASSERT_EQ(set_.jobs.size(), 1u);
    const CSWJob& job = set_.jobs[0];
    EXPECT_EQ(job.id, 1);
    EXPECT_EQ(job.source, 3);
    ASSERT_EQ(job.stations.size(), 2u);

    const CSWSta& s2 = job.stations[0];
    EXPECT_EQ(s2.id, 2);
    EXPECT_EQ(s2.point.name, "A");  // from the first record of the id
    EXPECT_EQ(s2.instrumentHeight, 1.5);
    // Own point A, image observations B and A, then the unseen coordinate point C.
    ASSERT_EQ(s2.observations.size(), 4u);
    // The station's own point gives way and takes the suffix, because an image observation is
    // called A as well.
    EXPECT_EQ(s2.observations[0].point.name, "A_0");
    EXPECT_EQ(s2.observations[1].point.name, "B");
    EXPECT_EQ(s2.observations[1].imageFile, "b.jpg");
    EXPECT_EQ(s2.observations[1].point.x, 5.0);  // the coordinate point
    EXPECT_EQ(s2.observations[1].imageHorizontalAngle, 0.5);
    EXPECT_EQ(s2.observations[1].pointKind, 0);
    EXPECT_EQ(s2.observations[2].point.name, "A");
    EXPECT_EQ(s2.observations[2].camera, 1);
    EXPECT_EQ(s2.observations[3].point.name, "C");
    EXPECT_EQ(s2.backsight.name, "B");

    // The record whose point is not a coordinate point adds nothing.
    const CSWSta& s3 = job.stations[1];
    // The station's own point S and the three coordinate points B, A and C, none of which an image
    // of this station has covered.
    ASSERT_EQ(s3.observations.size(), 4u);
    EXPECT_EQ(s3.observations[0].point.name, "S");
    EXPECT_EQ(s3.observations[1].point.name, "B");
}

TEST_F(JobFiles, ImageListStationAlone) {
    // With no coordinate points at all, the record's point can't be found. The station still
    // exists with its own point as its single observation, and its backsight stays empty.
    set_.imageList = {StationRecord("S", 1, "missing", "m.jpg", 1.0)};
    set_.BuildJobStations();
    ASSERT_EQ(set_.jobs.size(), 1u);
    ASSERT_EQ(set_.jobs[0].stations[0].observations.size(), 1u);
    EXPECT_EQ(set_.jobs[0].stations[0].backsight.name, "");

    // An empty image list must give no job at all, not a job without stations.
    CJobDataSet none;
    none.BuildJobStations();
    EXPECT_TRUE(none.jobs.empty());
}

// Both coordinate points already occur as image observations, so neither is appended and three
// observations remain. The suffix is added to the name tried before: A becomes A_0, which is
// taken, and then A_0_1.
TEST_F(JobFiles, NamesTakenAgainGetLongerSuffixes) {
    AddPoint("A_0", 1, 1, 1, 1);
    AddPoint("A", 1, 1, 1, 1);
    set_.imageList = {StationRecord("A", 1, "A_0", "x.jpg", 1.0),
                      StationRecord("A", 1, "A", "y.jpg", 1.0)};
    set_.imageList[0].pointKind = 1;
    set_.imageList[1].pointKind = 1;
    set_.BuildJobStations();
    const auto& obs = set_.jobs[0].stations[0].observations;
    ASSERT_EQ(obs.size(), 3u);
    // Own A, image A_0, image A: the first A must step over A_0.
    EXPECT_EQ(obs[0].point.name, "A_0_1");
    EXPECT_EQ(obs[1].point.name, "A_0");
    EXPECT_EQ(obs[2].point.name, "A");
}

// Only the part after the last dot is replaced. A name without a dot keeps none of its text.
TEST(JobAngleFile, NameBesideTheImage) {
    EXPECT_EQ(CJobDataSet::AngleFileName("IMG.0001.JPG"), "IMG.0001.hv");
    EXPECT_EQ(CJobDataSet::AngleFileName("IMG"), ".hv");
}

// ---- the first observation file ------------------------------------------------------

TEST_F(JobFiles, FirstFileStationsAndObservations) {
    // Job 1, station 1 and record kind 1 have to fit the file below, or P2 would get no image.
    set_.imageList.push_back([] {
        KESTRADATA_IMAGELIST r;
        r.pointName = "P2";
        r.imageFile = "p2.jpg";
        r.recordKind = 1;
        r.jobId = 1;
        r.stationId = 1;
        r.camera = 1;
        r.horizontalAngle = 0.25;
        r.verticalAngle = 1.25;
        return r;
    }());
    // The field "_!/0.500" follows the second P1 and counts for that observation only: P2 has no
    // target height, and its z below adds 1.5 without taking anything off. The station named EMPTY
    // does have one observation, ONE, and therefore stays; ST2 has none.
    const std::string path =
        Write("J.O1T", JobFile({"HEADER", "_!!JOB1", "_!*ST1", "_!,1.500",
                                // P1 twice: only the second stays and gives the reference.
                                "_!.P1", "_!?000.0000", "_!@090.0000", "_!R5.000", "_!.P1",
                                "_!?030.0000", "_!@090.0000", "_!R10.000", "_!/0.500",
                                // angles only: 50 m away
                                "_r P2", "_!?120.0000", "_!@080.0000",
                                // second face: 190 - 180 - 30 = -20 -> 340
                                "_!.P3", "_!?190.0000", "_!@270.0000", "_!R10.000",
                                // coordinates as measured
                                "_!.P4", "_ U+00001000-00002000+00000500 +0600000", "_!*EMPTY",
                                "_!.ONE", "_!*ST2", "_!,`junk`2.0"}));
    ASSERT_EQ(set_.ReadJobO1T(path), 1);
    ASSERT_EQ(set_.jobs.size(), 1u);
    const CSWJob& job = set_.jobs[0];
    EXPECT_EQ(job.name, "JOB1");
    EXPECT_EQ(job.id, 1);
    EXPECT_EQ(job.source, 1);
    // The leading station (no name, id 0) and ST2 have no observations and are gone.
    ASSERT_EQ(job.stations.size(), 2u);
    const CSWSta& st = job.stations[0];
    EXPECT_EQ(st.point.name, "ST1");
    EXPECT_EQ(st.id, 1);
    EXPECT_EQ(st.instrumentHeight, 1.5);
    EXPECT_NEAR(st.referenceDirection, 30 * kDegToRad, 1e-15);
    // P1 once, P2, P3 and P4, then the station's own point.
    ASSERT_EQ(st.observations.size(), 5u);

    const POINT_DATA& p1 = st.observations[0];
    EXPECT_EQ(p1.point.name, "P1");
    EXPECT_NEAR(p1.horizontalAngle, 0.0, 1e-15);
    EXPECT_NEAR(p1.point.x, 0.0, 1e-12);
    EXPECT_NEAR(p1.point.y, 10.0, 1e-12);
    EXPECT_NEAR(p1.point.z, 1.0, 1e-12);  // 0 + cos(90°)·10 + 1.5 − 0.5

    const POINT_DATA& p2 = st.observations[1];
    // The measured direction is 120 - 30 = 90 degrees and the point is computed from it. The
    // record's 0.25 replaces only the stored angle, so it must not reach x and y.
    const double h2 = 90 * kDegToRad;
    EXPECT_NEAR(p2.point.x, std::sin(h2) * std::sin(80 * kDegToRad) * 50, 1e-9);
    EXPECT_NEAR(p2.point.y, std::cos(h2) * std::sin(80 * kDegToRad) * 50, 1e-9);
    EXPECT_NEAR(p2.point.z, std::cos(80 * kDegToRad) * 50 + 1.5, 1e-9);
    // The image list's record of P2 gives the image and the horizontal angle.
    EXPECT_EQ(p2.imageFile, "p2.jpg");
    EXPECT_EQ(p2.camera, 1);
    EXPECT_EQ(p2.imageVerticalAngle, 1.25);
    EXPECT_EQ(p2.horizontalAngle, 0.25);

    const POINT_DATA& p3 = st.observations[2];
    // Only the horizontal angle is turned to the first face. The zenith stays at 270 degrees, and
    // its negative sine enters x as it is.
    EXPECT_NEAR(p3.horizontalAngle, 340 * kDegToRad, 1e-12);
    EXPECT_NEAR(p3.point.x, std::sin(340 * kDegToRad) * std::sin(270 * kDegToRad) * 10, 1e-9);

    const POINT_DATA& p4 = st.observations[3];
    EXPECT_EQ(p4.point.x, -2.0);
    EXPECT_EQ(p4.point.y, 1.0);
    EXPECT_EQ(p4.point.z, 0.5);
    EXPECT_NEAR(p4.horizontalAngle, 30 * kDegToRad, 1e-12);  // reduced and stored all the same

    EXPECT_EQ(st.observations[4].point.name, "ST1");  // the station itself
    EXPECT_EQ(st.backsight.name, "P1");
    EXPECT_EQ(job.stations[1].point.name, "EMPTY");
}

// The character after "_s" picks both the quantity and the observation. Space and "!" give
// horizontal angles, "0" and "1" vertical ones, "@" a slope distance; within a group the place
// counts from the set's mark. "_t (" sets the mark to 2, the number of observations so far, so "_s
// " and "_s0" address C, and "_s!" and "_s1" address D.
TEST_F(JobFiles, FirstFileSetsOfReadings) {
    const std::string path =
        Write("J.O1T", JobFile({"_!*S", "_!.A", "_!.B",
                                "_s!0450000",  // before any set: mark -1 + 1 addresses A
                                "_t (", "_!.C", "_!.D", "_t *:0", "_s 0100000", "_s0+100000",
                                "_s@000012345", "_s!0200000", "_s1-050000"}));
    ASSERT_EQ(set_.ReadJobO1T(path), 1);
    ASSERT_EQ(set_.jobs.size(), 1u);
    // The file has no "_!!" header, so its text forms one block whose job keeps an empty name and
    // id 0.
    EXPECT_EQ(set_.jobs[0].name, "");
    EXPECT_EQ(set_.jobs[0].id, 0);
    const auto& obs = set_.jobs[0].stations[0].observations;
    ASSERT_EQ(obs.size(), 5u);
    // A read 45 degrees and is the reference direction; B read nothing.
    EXPECT_NEAR(set_.jobs[0].stations[0].referenceDirection, 45 * kDegToRad, 1e-12);
    // Every direction is reduced by A's 45 degrees and brought back into the circle: A gives 0, B
    // gives 0 - 45 = 315, and C further down 10 - 45 = 325.
    EXPECT_NEAR(obs[0].horizontalAngle, 0.0, 1e-12);
    EXPECT_NEAR(obs[1].horizontalAngle, 315 * kDegToRad, 1e-12);
    // The set starts at C: C reads 10 degrees, elevation +10 (zenith 80) and 12.345 m; D
    // reads 20 degrees and elevation -5 (zenith 95).
    EXPECT_NEAR(obs[2].horizontalAngle, 325 * kDegToRad, 1e-12);
    // These are the values form 0 of ParseVerticalAngle gives: 90 - 10 here and 90 + 5 for D.
    EXPECT_NEAR(obs[2].verticalAngle, 80 * kDegToRad, 1e-12);
    EXPECT_DOUBLE_EQ(obs[2].slopeDistance, 12.345);
    EXPECT_NEAR(obs[3].horizontalAngle, 335 * kDegToRad, 1e-12);
    EXPECT_NEAR(obs[3].verticalAngle, 95 * kDegToRad, 1e-12);
}

// A reading that addresses no observation must stop the import with an exception, and no
// half-built job may stay in the set. In the third case "_t (" puts the mark at 1, but A at index
// 0 is the only observation.
TEST_F(JobFiles, FirstFileFieldWithoutObservationEndsTheImport) {
    struct Case {
        std::vector<std::string> fields;
    } cases[] = {
        {{"_!*S", "_!.A", "_s 0100000"}},  // mark -1 + 0
        {{"_!*S", "_!/1.5"}},              // target height before any observation
        {{"_!*S", "_!.A", "_t (", "_s 0100000"}},
    };
    for (const Case& c : cases) {
        // A new set for each case, so jobs left by an earlier one can't hide a failure.
        CJobDataSet set;
        const std::string path = Write("J.O1T", JobFile(c.fields));
        EXPECT_THROW(set.ReadJobO1T(path), platform::InvalidArgumentException) << c.fields.back();
        EXPECT_TRUE(set.jobs.empty());
    }
    EXPECT_EQ(set_.ReadJobO1T(dir_.File("none.O1T")), -1);
}

// A readable file whose stations hold no observations is a success that adds no job.
TEST_F(JobFiles, FirstFileWithoutObservationsAppendsNothing) {
    ASSERT_EQ(set_.ReadJobO1T(Write("J.O1T", JobFile({"_!,1.5", "_!*S"}))), 1);
    EXPECT_TRUE(set_.jobs.empty());
}

// ---- the second observation file -----------------------------------------------------

TEST_F(JobFiles, SecondFileObservationsFromAKnownStation) {
    // B1 lies due north of S1, so the direction to the backsight is zero and the angles of the
    // file can be used as they stand in the checks below.
    AddPoint("S1", 0, 0, 10, 0);
    AddPoint("B1", 0, 100, 10, 0);
    AddPoint("C9", 5, 5, 5, 0);
    KESTRADATA_IMAGELIST image;
    image.pointName = "P7";
    image.imageFile = "p7.jpg";
    image.recordKind = 2;
    image.jobId = 1;
    image.stationId = 1;
    image.pointKind = 1;
    image.horizontalAngle = 0.75;
    set_.imageList = {image};
    // Lengths are in thousandths: 1500 is the instrument height 1.5, 2000 P7's target height 2.0,
    // and "_ c" a slope distance of 10 m. H gets its 4 m from "_ d" instead and lies at 180
    // degrees, hence y = -4.
    const std::string path =
        Write("J.O2T", JobFile({"_0oJOB", "_0*S1", "_!,1500", "_0tB1", "_0sP7", "_ a0900000",
                                "_ b0900000", "_ c+000010000", "_!/2000", "_0nQ", "_ a0100000",
                                "_0sR", "_0sH", "_ a1800000", "_ b0900000", "_ d+000004000"}));
    ASSERT_EQ(set_.ReadJobO2T(path), 1);
    ASSERT_EQ(set_.jobs.size(), 1u);
    const CSWJob& job = set_.jobs[0];
    EXPECT_EQ(job.name, "JOB");
    EXPECT_EQ(job.source, 2);
    // The leading empty station block had no observations.
    ASSERT_EQ(job.stations.size(), 1u);
    const CSWSta& st = job.stations[0];
    EXPECT_EQ(st.point.z, 10.0);  // looked up
    EXPECT_EQ(st.instrumentHeight, 1.5);
    EXPECT_EQ(st.backsight.y, 100.0);
    // P7 and H stay (Q began with _0n, R has no horizontal angle), then S1, B1, C9.
    ASSERT_EQ(st.observations.size(), 5u);
    const POINT_DATA& p7 = st.observations[0];
    EXPECT_EQ(p7.point.name, "P7_1");
    EXPECT_NEAR(p7.point.x, 10.0, 1e-9);  // sin(V) × slope distance, due east
    EXPECT_NEAR(p7.point.y, 0.0, 1e-9);
    EXPECT_NEAR(p7.point.z, 10 + 1.5 - 2.0, 1e-9);
    EXPECT_EQ(p7.imageFile, "p7.jpg");
    EXPECT_EQ(p7.imageHorizontalAngle, 0.75);
    // The observation's new name has to reach the image list as well, or a later search by point
    // name would miss the record.
    EXPECT_EQ(set_.imageList[0].pointName, "P7_1");
    const POINT_DATA& h = st.observations[1];
    EXPECT_EQ(h.point.name, "H_1");
    EXPECT_NEAR(h.point.y, -4.0, 1e-9);
    EXPECT_EQ(st.observations[2].point.name, "S1");
    EXPECT_EQ(st.observations[3].point.name, "B1");
    EXPECT_EQ(st.observations[3].point.y, 100.0);
    EXPECT_EQ(st.observations[4].point.name, "C9");
}

// The same codes mean different things by position. Before the first observation "_!/" and "_ e"
// are values of the station, 6.0 and 2.5; after "_0s" the code "_ e" is the height difference of
// T, -1.0.
TEST_F(JobFiles, SecondFileStationHeightFromValues) {
    AddPoint("S1", 0, 0, 3.0, 0);
    const std::string path =
        Write("J.O2T", JobFile({"_0*S1", "_!/6000", "_0g1000", "_ e+000002500", "_0tB", "_0sT",
                                "_ a0000000", "_ e-000001000"}));
    ASSERT_EQ(set_.ReadJobO2T(path), 1);
    const CSWSta& st = set_.jobs.at(0).stations.at(0);
    EXPECT_DOUBLE_EQ(st.valueTargetHeight, 6.0);
    EXPECT_DOUBLE_EQ(st.valueG, 1.0);
    EXPECT_DOUBLE_EQ(st.valueE, 2.5);
    // No "_!," is given, so the height follows from the other values: target height 6.0 plus 1.0
    // from "_0g", less 2.5 from "_ e" and the station's z of 3.0, which makes 1.5.
    EXPECT_DOUBLE_EQ(st.instrumentHeight, 7.0 - 2.5 - 3.0);
    EXPECT_DOUBLE_EQ(st.observations.at(0).heightDifference, -1.0);
}

// No J.O2T is written, and its absence must not keep the other readers from running. The first
// file's job comes before the one built from the image list.
TEST_F(JobFiles, ImportRunsEveryReaderAndKeepsEarlierJobs) {
    Write("J.ZT", CoordinateLine("_0.S1_ x+0000000_ y+0000000_ z+0000000_"));
    Write("imagelist.txt", "S1,S1,s.jpg,T,3,0000000,0900000,1,1,0,0,0,1.5,0\r\n");
    Write("J.O1T", JobFile({"_!*S", "_!.A"}));
    set_.ImportJobFolder(dir_.path(), "J");
    ASSERT_EQ(set_.jobs.size(), 2u);
    EXPECT_EQ(set_.jobs[0].source, 1);
    EXPECT_EQ(set_.jobs[1].source, 3);
    // A second import appends its two jobs again but replaces the coordinate points, so there are
    // four jobs and still one point.
    set_.ImportJobFolder(dir_.path(), "J");
    EXPECT_EQ(set_.jobs.size(), 4u);
    EXPECT_EQ(set_.coordinatePoints.size(), 1u);
}

}  // namespace
