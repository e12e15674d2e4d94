// The ortho image's writers through their own functions while the file layer fails a write, a
// flush, a close or a rename: the ortho image it was to replace stays as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "surface/ortho_image.h"
#include "surface/tests/ortho_scene.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_faults.h"

namespace {

TEST(OrthoWriterFaults, EveryWriterKeepsTheOldFileAndNamesTheFileAndTheCause) {
    testsupport::TempDir dir;
    const std::string work = dir.path() + "/work/";
    const std::string out = dir.path() + "/out/";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(out);
    // Two photographs of the 10 m square over a level TIN, outside the folder that fails.
    const std::vector<ortho_test::Camera> cameras = {ortho_test::Camera{3, 5, 20},
                                                     ortho_test::Camera{7, 5, 20}};
    std::vector<std::string> paths;
    for (size_t k = 0; k < cameras.size(); ++k) {
        paths.push_back(dir.File("photo" + std::to_string(k) + ".bmp"));
        ASSERT_TRUE(ortho_test::WriteGreyBmp(paths.back(), ortho_test::RenderPhoto(cameras[k]),
                                             cameras[k].width, cameras[k].heightPx));
    }
    COrientation orientation;
    ortho_test::MakeOrientation(cameras, paths, orientation);
    CTin tin;
    ortho_test::LevelTin(tin, 0, 0, 10, 10, 4);
    const std::vector<testsupport::WriterRow> rows = {
        {"surface/ortho_generate.cpp:CreateMappedAndGenerate",
         {"ortho01.bm$"},
         [&](const std::string& at) {
             COrthoImage ortho;
             ortho.workFolder = work;
             return ortho.Prepare(&orientation, 0, &tin, 1, 0, 0, 0) &&
                    ortho.CreateMappedAndGenerate(at + "ortho01.bm$", 0, 10, 0, 10, 0.05, 0.05, 1,
                                                  0, 0, 0);
         }},
    };
    for (const testsupport::WriterRow& row : rows)
        testsupport::ExpectWriterKeepsOldFiles(row, out);
}

}  // namespace
