// The files the image measurement writes (the measured image as BMP or JPEG, the image
// coordinates) while the file layer fails a write, a flush, a close or a rename: the old
// file stays byte for byte, the message names the file and the cause, nothing raises.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "calib/measure/auto2d_data.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_faults.h"

namespace lensfit {
namespace {

// A measured image of 64 x 48 pixels with three targets on it.
void FillMeasurement(CAuto2DData& d, const std::string& imagePath) {
    d.image_.CreateImage(64, 48, 24, 0, false, 0);
    std::vector<uint8_t> channel(64 * 48);
    for (size_t i = 0; i < channel.size(); ++i)
        channel[i] = static_cast<uint8_t>(i % 251);
    for (int c = 0; c < 3; ++c)
        d.image_.SetRect(channel.data(), {0, 0, 64, 48}, c);
    d.imagePath_ = imagePath;
    d.AddPoint(3, 10.5, 20.25, 0, 0.0);
    d.AddPoint(1, 30.0, 12.0, 0, 0.0);
    d.AddPoint(2, 50.75, 40.5, 0, 0.0);
}

TEST(MeasureWriterFaults, EveryMeasurementFileKeepsTheOldFileAndNamesTheFileAndTheCause) {
    testsupport::TempDir temp;
    const std::string out = temp.path() + "/out/";
    std::filesystem::create_directories(out);
    const std::string photo = temp.File("IMG_0001.bmp");
    const std::vector<testsupport::WriterRow> rows = {
        {"calib/measure/auto2d_data.cpp:SaveImageData",
         {"measured.bmp"},
         [&](const std::string& o) {
             CAuto2DData d;
             FillMeasurement(d, photo);
             bool retry = false;
             return d.SaveImageData(o + "measured.bmp", retry);
         }},
        {"calib/image/dib_io.cpp:WriteJpeg",
         {"measured.jpg"},
         [&](const std::string& o) {
             CAuto2DData d;
             FillMeasurement(d, photo);
             bool retry = false;
             return d.SaveImageData(o + "measured.jpg", retry);
         }},
        {"calib/core/swc_file.cpp:WriteCalibrationSwc",
         {"IMG_0001.swc"},
         [&](const std::string& o) {
             CAuto2DData d;
             FillMeasurement(d, photo);
             return d.WriteImageCoordinates(o + "IMG_0001.swc");
         }},
    };
    for (const testsupport::WriterRow& row : rows)
        testsupport::ExpectWriterKeepsOldFiles(row, out);
}

}  // namespace
}  // namespace lensfit
