// The files the model's orientation and registration write or copy in (Add Images with its
// copies and side files, a registered model's photographs, the registration and orientation
// reports) while the file layer fails a write, a flush, a close or a rename: an old file stays
// byte for byte, a copy is whole or not there, the model lists no image it lacks, and a
// message names the file and the cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "model/orientation/image_commands.h"
#include "model/orientation/model_orientation.h"
#include "model/orientation/model_registration.h"
#include "tests/support/copy_faults.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "tests/support/writer_faults.h"
#include "workspace/lists/coordinate_files.h"
#include "workspace/lists/model_lists.h"

namespace {

namespace fs = std::filesystem;

CXYZ OrientationPoint(const std::string& name, const std::string& layer, double x, double y,
                      double z) {
    CXYZ p(x, y, z);
    p.name = name;
    p.layer = layer;
    return p;
}

// Photographs with their coordinate and orientation files in a folder of their own.
std::vector<std::string> WritePhotographs(const std::string& folder,
                                          const std::vector<std::string>& titles) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (size_t i = 0; i < titles.size(); ++i) {
        CDib dib;
        EXPECT_TRUE(dib.CreateImage(8, 6, 8, 0, true, int(40 * i)));
        paths.push_back(folder + titles[i] + ".bmp");
        EXPECT_TRUE(dib.WriteBmp(paths.back()));
        CImage record;
        record.fileName = titles[i] + ".bmp";
        record.width = 8;
        record.height = 6;
        EXPECT_TRUE(record.WritePointFile(folder + titles[i] + ".swc"));
        record.center.Set(1.0 + double(i), 2.0, 3.0);
        EXPECT_TRUE(record.WriteExtFile(folder + titles[i] + ".ext"));
    }
    return paths;
}

// A model to register, on disk in root/title/: the camera Cam, its photographs, points.
std::string WriteSourceModel(const std::string& root, const std::string& title,
                             const std::vector<std::string>& images) {
    const std::string folder = root + title + "/";
    WritePhotographs(folder, images);
    const std::string path = folder + title + ".swm";
    testsupport::WriteFileBytes(path, "model");
    CCamera camera;
    camera.name = "Cam";
    EXPECT_TRUE(WriteCameraList(folder + title + ".cameralist", {camera}));
    std::vector<std::string> cameraNames, imageNames;
    CDibList thumbnails;
    for (const std::string& image : images) {
        CDib dib;
        EXPECT_TRUE(dib.CreateImage(8, 6, 8, 0, true, 0));
        cameraNames.push_back("Cam");
        imageNames.push_back(image + ".bmp");
        thumbnails.AddTile(dib, image + ".bmp");
    }
    EXPECT_TRUE(WriteImageList(folder + title + ".imagelist", cameraNames, imageNames));
    EXPECT_TRUE(thumbnails.SaveToFile(folder + title + ".thumbnail"));
    EXPECT_TRUE(
        WriteCsvPointList(folder + title + ".point", {OrientationPoint("P1", "0", 1, 1, 1)}));
    return path;
}

// The model's images, as the paths its list names.
std::vector<std::string> ListedImages(const CModelData& model) {
    std::vector<std::string> paths;
    for (int i = 0; i < model.m_imageList.GetCount(); ++i)
        paths.push_back(model.m_modelFolder + model.m_imageList.GetLabel(i));
    return paths;
}

class OrientationWriterFaults : public ::testing::Test {
protected:
    void SetUp() override {
        out = temp.path() + "/Model/";
        fs::create_directories(out);
    }
    // A new model in the output folder with the camera Cam.
    std::unique_ptr<CModelData> NewModel() {
        auto model = std::make_unique<CModelData>();
        model->m_modelFolder = out;
        model->m_modelName = "Model";
        model->EnsureLayer("0");
        CCamera cam;
        cam.name = "Cam";
        model->m_cameras.push_back(cam);
        return model;
    }
    testsupport::TempDir temp;
    std::string out;
    std::unique_ptr<CModelData> model;
};

TEST_F(OrientationWriterFaults, CopiesIntoTheModelAreWholeOrNotListed) {
    const std::string photos = temp.path() + "/photos/";
    const std::vector<std::string> chosen = WritePhotographs(photos, {"A", "B"});
    const std::string source = WriteSourceModel(temp.path() + "/", "ST", {"S1", "S2"});
    ImageRegistration reg;
    reg.cameraName = "Cam";
    reg.folder = photos;
    reg.images = chosen;
    reg.selection = {0, 1};
    auto addImages = [&](const std::string& o) {
        // Into an empty model folder, so that the photographs keep their titles.
        for (const auto& entry : fs::directory_iterator(o))
            fs::remove_all(entry.path());
        model = NewModel();
        return RegisterImages(*model, reg, 0) == 1 && model->m_imageList.GetCount() == 2;
    };
    const std::vector<testsupport::CopyRow> rows = {
        // Add Images: the photographs copied into the model folder (the answer to the copy
        // question is Yes).
        {"model/orientation/image_commands.cpp:RegisterImages",
         {{chosen[0], "A.bmp"}, {chosen[1], "B.bmp"}},
         addImages,
         [&] { return ListedImages(*model); },
         ".bmp"},
        // Their orientation files copied beside them.
        {"model/orientation/image_commands.cpp:CopySideFile",
         {{photos + "A.ext", "A.ext"}, {photos + "B.ext", "B.ext"}},
         [&](const std::string& o) {
             return addImages(o) && fs::exists(o + "A.ext") && fs::exists(o + "B.ext");
         },
         [&] { return ListedImages(*model); },
         ".ext"},
        // Registration without transformation: the registered model's photographs.
        {"model/orientation/model_registration.cpp:RegCopy",
         {{temp.path() + "/ST/S1.bmp", "S1.bmp"}, {temp.path() + "/ST/S2.bmp", "S2.bmp"}},
         [&](const std::string&) {
             model = NewModel();
             std::vector<CRegistrationSource::Cloud> clouds;
             CRegistrationCounts counts;
             return RegisterModelsWithoutTransformation(*model, {source}, counts, &clouds) &&
                    model->m_imageList.GetCount() == 2;
         },
         [&] { return ListedImages(*model); },
         ".bmp"},
    };
    for (const testsupport::CopyRow& row : rows) {
        for (const auto& entry : fs::directory_iterator(out))
            fs::remove_all(entry.path());
        testsupport::ExpectCopyLeavesNoPartialFile(row, out);
    }
}

TEST_F(OrientationWriterFaults, ReportsKeepTheOldFileAndNameTheFileAndTheCause) {
    const CXYZ w(1.0, 1.0, 1.0);
    CModelChain chain;
    chain.SetControlPoints({OrientationPoint("C1", "TiePoint", 10, 20, 5),
                            OrientationPoint("C2", "TiePoint", 14, 20, 5)},
                           {w, w});
    CMdlSpace a;
    a.name = "A";
    a.constraint = kRegistrationTiePoints;
    a.kind = CMdlSpace::kRigid;
    a.SetPoints({OrientationPoint("C1", "", 0, 0, 0), OrientationPoint("C2", "", 4, 0, 0)}, {w, w});
    chain.AddModel(a);
    chain.Prepare();
    chain.models[0].oriented = 1;
    chain.ComputeCommonPoints();

    // Two photographs straight down from 10 m over the control point.
    model = NewModel();
    model->m_controlPointLayer = "GCP";
    CDib tile;
    tile.CreateImage(4, 4, 24, 0, false, 0);
    model->m_imageList.AddTile(tile, "imgA.jpg");
    model->m_imageList.AddTile(tile, "imgB.jpg");
    COrientation o;
    CCamera camera;
    camera.name = "CamA";
    camera.focalLength = 50.0;
    camera.principalPoint.Set(12.5, 6.25, 0);
    camera.resolution.Set(0.125, 0.125, 0);
    o.AddCamera(camera);
    for (const char* title : {"imgA", "imgB"}) {
        CImage image;
        image.name = title;
        image.fileName = std::string(title) + ".jpg";
        image.width = 200;
        image.height = 100;
        image.imagePoints.push_back(OrientationPoint("C1", "", 101, 50, 0));
        o.AddImage(0, image);
    }
    o.SetControlPoints({OrientationPoint("C1", "", 1, 2, 0)}, CXYZ(0.005, 0.005, 0.01), 1000);
    ASSERT_TRUE(o.UpdateAll());
    for (CImage& image : o.images) {
        image.oriented = 1;
        image.center.Set(0, 0, 10000);
    }
    o.BuildAllDlt();
    CModelOrientation run(*model);

    const std::vector<testsupport::WriterRow> rows = {
        {"model/orientation/model_registration.cpp:WriteRegistrationResult",
         {"RegistrationResult.txt"},
         [&](const std::string& folder) {
             return WriteRegistrationResult(chain, "Model", "m", folder + "RegistrationResult.txt");
         }},
        {"model/orientation/result_files.cpp:WriteReportFile",
         {"DltResult.txt"},
         [&](const std::string&) { return run.WriteDltResultFile(o); }},
    };
    for (const testsupport::WriterRow& row : rows)
        testsupport::ExpectWriterKeepsOldFiles(row, out);
}

}  // namespace
