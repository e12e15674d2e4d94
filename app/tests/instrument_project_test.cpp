// The instrument project's files without windows: job and station names that avoid existing
// folders, the angle file's layout, the camera by lens and face, and the station's image list.
#include "app/instrument_project.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/prompt.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace instrument_project;

// Checks the instrument project's helpers against real files in a temporary folder. Each test
// builds image records or instrument structures in memory, calls one or more helpers, then
// compares the return value, the bytes on disk or the prompts shown. The fixture supplies small
// real JPEGs and ready-filled records, whose angles are stored in radians although the tests state
// the vertical one in degrees. Job 1, station 2 and the horizontal angle 0.5 in those records must
// match the structures that the angle file test builds.
class InstrumentProjectTest : public ::testing::Test {
protected:
    std::string Folder() const { return dir.path() + "/"; }
    // A failed ASSERT here leaves only this helper, not the calling test, which would run on
    // without the file.
    void WriteJpeg(const std::string& name) {
        CDib d;
        ASSERT_TRUE(d.CreateImage(128, 96, 24, 0, false, 90));
        ASSERT_TRUE(d.SaveJpeg(Folder() + name, 90));
    }
    KESTRADATA_IMAGELIST Record(const std::string& file, int camera, double verticalDeg) {
        KESTRADATA_IMAGELIST r;
        r.imageFile = file;
        r.camera = camera;
        r.verticalAngle = verticalDeg / kDegreesPerRadian;
        r.horizontalAngle = 0.5;
        r.jobId = 1;
        r.stationId = 2;
        r.pointName = "P" + file;
        return r;
    }
    testsupport::TempDir dir;
};

TEST_F(InstrumentProjectTest, NamesOfJobsAndStationsAvoidExistingFolders) {
    EXPECT_EQ(JobModelName(""), "DefaultJob");
    EXPECT_EQ(JobModelName("Bridge"), "Bridge");
    // The folder is still empty here, so the default name comes back without a suffix.
    EXPECT_EQ(StationModelName(Folder(), ""), "DefaultStation");
    std::filesystem::create_directory(Folder() + "DefaultStation");
    // Two stations without names: each station model's folder is made before the next.
    const std::string first = StationModelName(dir.path(), "");
    // The suffix counts from 0 and depends on what is on disk: without the folder made next, the
    // following call would have no reason to move on to _1.
    EXPECT_EQ(first, "DefaultStation_0");
    std::filesystem::create_directory(Folder() + first);
    EXPECT_EQ(StationModelName(Folder(), ""), "DefaultStation_1");
    EXPECT_EQ(StationModelName(Folder(), "S7"), "S7");
}

TEST_F(InstrumentProjectTest, AngleFileHoldsTwoFourDecimalNumbersWithoutFinalLineEnd) {
    const std::string path = Folder() + "IMG_1.hv";
    // The first number is horizontal angle minus reference direction, in degrees: 1.0 - 0.25 =
    // 0.75 rad gives 42.9718. The second is the vertical angle, 3.0 rad or 171.8873.
    ASSERT_TRUE(WriteAngleFile(path, 1.0, 0.25, 3.0));
    // Written as a text file: a CR LF between the two, nothing after the second.
    EXPECT_EQ(testsupport::ReadFileBytes(path), "42.9718\r\n171.8873");
    // A missing folder makes the write fail; it is not created.
    EXPECT_FALSE(WriteAngleFile(Folder() + "no/such/IMG.hv", 0, 0, 0));

    CJobDataSet data;
    CSWJob job;
    job.id = 1;
    CSWSta station;
    station.id = 2;
    station.referenceDirection = 0.5;
    // push_back stores a copy, so the station must be complete before it joins the job, and the
    // job before it joins the data.
    job.stations.push_back(station);
    data.jobs.push_back(job);
    data.imageList = {Record("A.JPG", 0, 90), Record("", 0, 90), Record("B.JPG", 1, 270)};
    data.imageList[2].stationId = 9;  // another station's image
    // A name that climbs out of the job's folder writes nothing there or elsewhere.
    data.imageList.push_back(Record("../Escaped.JPG", 0, 90));
    // From "inner/" the climbing name would resolve to Escaped.hv in the test's own folder, where
    // its absence can be checked.
    std::filesystem::create_directories(Folder() + "inner");
    EXPECT_EQ(WriteAngleFiles(data, Folder() + "inner/"), 1);
    EXPECT_FALSE(std::filesystem::exists(Folder() + "Escaped.hv"));
    // Three records carry job 1 and station 2, yet two come back, so matching numbers alone do not
    // select a record.
    EXPECT_EQ(StationRecords(data, data.jobs[0], data.jobs[0].stations[0]).size(), 2u);
    EXPECT_EQ(WriteAngleFiles(data, Folder()), 1);
    // The record's horizontal angle equals the station's reference direction, 0.5 rad, so their
    // difference prints as 0.0000.
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "A.hv"), "0.0000\r\n90.0000");
    EXPECT_FALSE(std::filesystem::exists(Folder() + "B.hv"));
}

TEST_F(InstrumentProjectTest, CameraByLensAndFace) {
    // The slot is the lens number, plus 2 from 180 degrees upwards: lens 1 at 270 gives 3. Exactly
    // 180 already belongs to the second face, and an unknown lens gives -1.
    struct Case {
        int lens;
        double degrees;
        int slot;
    } cases[] = {{0, 90, 0},    {1, 90, 1},     {0, 180, 2}, {1, 270, 3},
                 {0, 359.9, 2}, {1, 179.99, 1}, {2, 90, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CameraSlot(c.lens, c.degrees / kDegreesPerRadian), c.slot)
            << c.lens << " " << c.degrees;
}

TEST_F(InstrumentProjectTest, StationImagesSkipDuplicatesMissingFilesAndUnreadableJpegs) {
    WriteJpeg("IMG_1.JPG");
    WriteJpeg("IMG_3.JPG");
    testsupport::WriteFileBytes(Folder() + "IMG_2.JPG", "not a jpeg");
    // IMG_1 comes twice with different faces; the name alone makes it a duplicate, and the first
    // record wins.
    const std::vector<KESTRADATA_IMAGELIST> records = {
        Record("IMG_1.JPG", 0, 90), Record("IMG_2.JPG", 1, 90),  Record("IMG_1.JPG", 0, 270),
        Record("IMG_4.JPG", 0, 90), Record("IMG_3.JPG", 1, 270), Record("", 0, 90)};
    platform::RecordingPrompts prompts;
    // Filled by the call with the names taken, without extension, and read again by the next call
    // to skip them.
    std::vector<std::string> held;
    const std::vector<StationImage> images = CollectStationImages(records, Folder(), held, 96, 64);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0].record.imageFile, "IMG_1.JPG");
    EXPECT_EQ(images[0].cameraSlot, 0);
    EXPECT_EQ(images[1].record.imageFile, "IMG_3.JPG");
    EXPECT_EQ(images[1].cameraSlot, 3);
    EXPECT_EQ(images[1].thumbnail.Width(), 96);
    // Width and height are those of the full JPEG, not of the thumbnail.
    EXPECT_EQ(images[1].width, 128);
    EXPECT_EQ(images[1].height, 96);
    EXPECT_EQ(held, (std::vector<std::string>{"IMG_1", "IMG_3"}));
    ASSERT_FALSE(prompts.shown().empty());
    // IMG_4 is missing and comes after IMG_2 in the list, so this being the last prompt shows that
    // a missing file is passed over silently.
    EXPECT_EQ(prompts.shown().back().text, "'IMG_2.JPG'\nFailed to read file.");
    // The JPEG reader may tell its own cause first; the file's name comes last.
    EXPECT_LE(prompts.shown().size(), 2u);
    // A second pass over the same station adds nothing.
    EXPECT_TRUE(CollectStationImages(records, Folder(), held, 96, 64).empty());
}

TEST_F(InstrumentProjectTest, StationCamerasTakeThePixelPositionsAndMirrorTheSecondFace) {
    CInstrumentCamera orientation;
    orientation.width1 = 600, orientation.height1 = 500;
    orientation.width2 = 600, orientation.height2 = 500;
    CCamera tele, wide;
    tele.name = "CameraInfoT";
    wide.name = "CameraInfoW";
    tele.resolution = CXYZ(0.005, 0.004, 0);
    wide.resolution = CXYZ(0.01, 0.01, 0);
    const std::array<CCamera, 4> c = MakeStationCameras(orientation, tele, wide);
    // Pixel position times resolution gives the principal point: 600 * 0.005 = 3.0. The second
    // face subtracts it from the full image extent, 1280 * 0.005 = 6.4, leaving 3.4, and adds "R"
    // to the name.
    struct Case {
        int slot;
        const char* name;
        double x, y;
    } cases[] = {{0, "CameraInfoT", 3.0, 2.0},
                 {1, "CameraInfoW", 6.0, 5.0},
                 {2, "CameraInfoTR", 6.4 - 3.0, 4.096 - 2.0},
                 {3, "CameraInfoWR", 12.8 - 6.0, 10.24 - 5.0}};
    for (const Case& k : cases) {
        EXPECT_EQ(c[size_t(k.slot)].name, k.name);
        EXPECT_NEAR(c[size_t(k.slot)].principalPoint.x, k.x, 1e-12) << k.slot;
        EXPECT_NEAR(c[size_t(k.slot)].principalPoint.y, k.y, 1e-12) << k.slot;
    }
    EXPECT_FALSE(c[0].IsEqual(c[2]));
}

TEST_F(InstrumentProjectTest, DataListHasOneLinePerRecord) {
    KESTRADATA_IMAGELIST r = Record("IMG_1.JPG", 1, 90);
    r.position.x = 1.5;
    const std::string path = Folder() + "KestraData.txt";
    ASSERT_TRUE(WriteInstrumentDataList(path, {r, r}));
    // Angles are written in degrees with six decimals, so 0.5 rad becomes 28.647890; each line
    // ends with a comma before its CR LF.
    const std::string line =
        "IMG_1.JPG,28.647890,90.000000,1.500000,0.000000,0.000000,1,0,1,2,0,PIMG_1.JPG,\r\n";
    // The same record given twice yields two lines: this list does not drop duplicates.
    EXPECT_EQ(testsupport::ReadFileBytes(path), line + line);
    EXPECT_FALSE(WriteInstrumentDataList(Folder() + "none/KestraData.txt", {r}));
}

}  // namespace
