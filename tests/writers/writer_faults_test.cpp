// The writers no command of a test program reaches, each through its own function, while the
// file layer fails a write, a flush, a close or a rename: the old file stays byte for byte,
// a message names the file and the cause, nothing raises, the writer says it failed and no
// side file is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/instrument_project.h"
#include "calib/calc/result_files.h"
#include "calib/core/core_messages.h"
#include "calib/core/text_io.h"
#include "exchange/station/station.h"
#include "exchange/station/station_point_data.h"
#include "image/raster/dib.h"
#include "image/raster/mapped_image_file.h"
#include "instrument/scanner/scan_maintenance.h"
#include "model/data/model_data.h"
#include "model/orientation/instrument_images.h"
#include "orientation/camera/text_files.h"
#include "orientation/elements/image_rectifier.h"
#include "platform/base/prompt.h"
#include "surface/ortho_image.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_faults.h"
#include "workspace/paths.h"

namespace {

namespace fs = std::filesystem;

// Pairs writer functions with the files they produce and hands the pairs to a shared check that
// runs them against one output folder. SetUp prepares the input once: a small picture in memory
// and the same picture as a BMP on disk. Rows then builds a table whose entries hold a label, the
// file names inside the folder, and a function that takes the folder and returns the writer's own
// result. Functions that capture this read the fixture's picture or source path, so the table must
// not outlive the fixture.
class LowWriterFaults : public ::testing::Test {
protected:
    void SetUp() override {
        // The trailing slash is needed because the rows form their paths by plain concatenation,
        // as in o + "made.bmp".
        out = temp.path() + "/out/";
        fs::create_directories(out);
        // Sources lie outside the output folder, so the faults never hit their reading.
        ASSERT_TRUE(picture.CreateImage(32, 24, 24, 0, false, 90));
        // Sets one element per row along a diagonal, so the rows differ from each other. The
        // largest index is 23, which stays inside a row of 32 pixels.
        for (int row = 0; row < 24; ++row)
            picture.GetStoredRow(row)[row] = 200;
        source = temp.File("source.bmp");
        // A missing source would make the rows that read it return false for a reason unrelated to
        // the writer, so the test stops here instead.
        ASSERT_TRUE(picture.WriteBmp(source));
    }

    // The file names are relative to the folder argument and must match what the function writes
    // there. A function returns true only when its writer reports success, which is how the check
    // can tell a reported failure from a silent one.
    std::vector<testsupport::WriterRow> Rows() {
        return {
            {"image/raster/dib.cpp:CreateMappedImage",
             {"made.bmp"},
             [](const std::string& o) {
                 CDib made;
                 // Creation and commit both belong to the write. The commit runs only after a
                 // successful creation, and a failure of either one makes the row return false.
                 return made.CreateMappedImage(o + "made.bmp", 40, 30, 24, 0, false, 17) &&
                        made.CommitMappedImage();
             }},
            {"image/raster/resample.cpp:ShrinkToBmpFile",
             {"level1.bmp"},
             [this](const std::string& o) {
                 CDib level;
                 // The local object receives the reduced image, while the fixture's picture is
                 // passed in as the input.
                 return level.ShrinkToBmpFile(&picture, o + "level1.bmp", 2);
             }},
            {"image/raster/mapped_image_file.cpp:CopyMappedImageFile",
             {"copy.bmp"},
             [this](const std::string& o) {
                 return CopyMappedImageFile(source, o + "copy.bmp", false);
             }},
            {"image/raster/image_file.cpp:WriteBmp",
             {"memory.bmp"},
             [this](const std::string& o) { return picture.WriteBmp(o + "memory.bmp"); }},
            {"image/raster/image_file.cpp:WriteMappedBmp",
             {"mapped.bmp"},
             [this](const std::string& o) {
                 CDib mapped;
                 // A failed opening would also give false, so this row depends on source.bmp being
                 // readable while the output folder is under faults.
                 return mapped.OpenMappedBmp(source) && mapped.WriteMappedBmp(o + "mapped.bmp");
             }},
            {"image/raster/jpeg_io.cpp:WriteJpeg",
             {"photo.jpg"},
             [this](const std::string& o) { return picture.SaveJpeg(o + "photo.jpg", 90); }},
            {"image/raster/tiff_io.cpp:WriteTiff",
             {"photo.tif"},
             [this](const std::string& o) { return picture.WriteTiff(o + "photo.tif"); }},
            {"model/data/model_open.cpp:WriteFoundTinList",
             {"found.tinlist"},
             [](const std::string& o) {
                 // The listed path is just text for the list; this row does not create the file it
                 // names.
                 return CModelData::WriteFoundTinList(o + "found.tinlist", {o + "A.0001.t1$"});
             }},
            {"orientation/camera/text_files.cpp:WriteTextFile",
             {"camera.txt"},
             [](const std::string& o) {
                 return orientation::WriteTextFile(o + "camera.txt", "12.5\t// FOCAL\n");
             }},
            {"calib/core/text_io.cpp:WriteTextFile",
             {"lens.txt"},
             [](const std::string& o) {
                 // A function of the same name exists in the orientation namespace and has its own
                 // row. This one also takes the message to use as an argument.
                 return lensfit::WriteTextFile(o + "lens.txt", "0.001\n",
                                               lensfit::kMsgFileAccessError);
             }},
            {"exchange/station/station_point_data.cpp:WriteStationPointData",
             {"station.pnt"},
             [](const std::string& o) {
                 POINT_DATA record;
                 record.imageFile = "IMG_0001.JPG";
                 record.camera = 0;
                 // One record is enough to give the writer content to put in the file.
                 record.point = CXYZ("T1", 1, 2, 3);
                 return WriteStationPointData(o + "station.pnt", {record});
             }},
            {"instrument/scanner/scan_maintenance.cpp:WriteKinFile",
             {"scanner.kin"},
             [](const std::string& o) {
                 // A value-initialised record will do, because the row is about the outcome of the
                 // write and not about the numbers in the file.
                 return scan_maintenance::WriteKinFile(o + "scanner.kin", ScanKinematics{});
             }},
            {"model/orientation/instrument_images.cpp:WriteImageAngleFile",
             {"IMG_0001.ang"},
             [](const std::string& o) {
                 return WriteImageAngleFile(o + "IMG_0001.ang", 12.5, 88.25);
             }},
            {"calib/calc/result_files.cpp:WriteResultText",
             {"result.txt"},
             [](const std::string& o) {
                 return lensfit::WriteResultText(o + "result.txt", "RMS 0.12\n");
             }},
            {"orientation/elements/image_rectifier.cpp:Rectify",
             {"rectified.bmp"},
             [this](const std::string& o) {
                 // A nadir photograph of the source picture 10 m over the ground.
                 CImage photo;
                 photo.name = "nadir";
                 photo.fileName = source;
                 photo.width = 32;
                 photo.height = 24;
                 // With 0.01 per pixel the 32 by 24 image measures 0.32 by 0.24, so the principal
                 // point (0.16, 0.12) below is its middle.
                 photo.pixelSize = CXYZ(0.01, 0.01, 0.0);
                 photo.camera.focalLength = 10.0;
                 photo.camera.principalPoint = CXYZ(0.16, 0.12, 0.0);
                 photo.center = CXYZ(0.0, 0.0, 10.0);
                 photo.oriented = 1;
                 CImageRectifier rectifier;
                 // Focal length 10 at height 10 gives a scale of 1:1, so a pixel of 0.01 covers
                 // 0.01 on the ground, the same as the two steps passed here. Rectify is reached
                 // only if SetImage accepts the photograph.
                 return rectifier.SetImage(photo, 0.01, 0.01) &&
                        rectifier.Rectify(o + "rectified.bmp", {}, false);
             }},
            {"surface/ortho_image.cpp:SaveWithGeoReference",
             {"ortho.bmp", "ortho.geo", "ortho.bmpw"},
             [](const std::string& o) {
                 COrthoImage ortho;
                 if (!COrthoImage::CreateImage(ortho, 20, 10, 1, 255))
                     return false;
                 // The bounds agree with the image size at resolution 1: 120 - 100 = 20 columns
                 // and 60 - 50 = 10 rows.
                 ortho.xmin = 100;
                 ortho.xmax = 120;
                 ortho.ymin = 50;
                 ortho.ymax = 60;
                 ortho.xres = ortho.yres = 1;
                 // This single call answers for the three files named in the row, so the reference
                 // files are checked along with the bitmap.
                 return ortho.SaveWithGeoReference(o + "ortho.bmp", "geo");
             }},
            {"exchange/station/station.cpp:ReplaceTextFile",
             {"S1.stn"},
             [](const std::string& o) {
                 CStation station;
                 station.name = "S1";
                 // The label names the function at the bottom of the path; the row enters it
                 // through the station's Write.
                 return station.Write(o + "S1.stn");
             }},
            {"app/instrument_project.cpp:WriteText",
             {"IMG_0002.ang"},
             [](const std::string& o) {
                 return instrument_project::WriteAngleFile(o + "IMG_0002.ang", 1.0, 0.5, 1.5);
             }},
            {"workspace/paths.cpp:CopyFileWithMessage",
             {"copied.bmp"},
             [this](const std::string& o) {
                 return CopyFileWithMessage(source, o + "copied.bmp", false, true);
             }},
        };
    }

    // Declared first and therefore destroyed last, after the members that hold paths into the
    // folder or the picture.
    testsupport::TempDir temp;
    std::string out;
    std::string source;
    CDib picture;
};

// The rows share one folder and run one after another. Their file names are all different, so a
// new row needs a name of its own to keep clear of the files of the others.
TEST_F(LowWriterFaults, EveryWriterKeepsTheOldFileAndNamesTheFileAndTheCause) {
    for (const testsupport::WriterRow& row : Rows())
        testsupport::ExpectWriterKeepsOldFiles(row, out);
}

}  // namespace
