// The stereo pair's writers through their own functions while the file layer fails a write, a
// flush, a close or a rename: the epipolar image it was to replace stays as it was.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/base/file.h"
#include "stereo/st_image.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_faults.h"

namespace {

using namespace stereotest;

TEST(StereoWriterFaults, EveryWriterKeepsTheOldFileAndNamesTheFileAndTheCause) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/model/";
    const std::string out = dir.path() + "/pair/";
    platform::CreateDirectories(folder);
    platform::CreateDirectories(out);
    Strip strip(folder, 2);
    const COrientation& o = strip.model().m_orientation;
    CImage left = o.images[0], right = o.images[1];
    left.fileName = strip.camera(0).picture;
    right.fileName = strip.camera(1).picture;
    CStImage record;
    ASSERT_TRUE(record.Setup(left, right, o.relOris[0], kPixel, kPixel, 0));
    const std::vector<testsupport::WriterRow> rows = {
        {"stereo/st_image.cpp:ResampleEpipolar",
         {"E0.bmp"},
         [&](const std::string& at) {
             return record.ResampleEpipolar(0, strip.picture(0), at + "E0.bmp");
         }},
    };
    for (const testsupport::WriterRow& row : rows)
        testsupport::ExpectWriterKeepsOldFiles(row, out);
}

}  // namespace
