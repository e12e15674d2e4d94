// Files the model copies in at an import (a field orientation data set's photographs, a
// cloud's other files) while the file layer fails a write, a flush, a close or a rename of
// them: a copy is whole or not there, the model names no image or cloud file it lacks, and a
// message names the file and the cause.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/doc/mensura_doc.h"
#include "model/doc/model_field_import.h"
#include "model/doc/tests/field_data_set_fixture.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/cloud.h"
#include "res/resources.h"
#include "tests/support/copy_faults.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

class ImportFaultsView : public platform::View {};

class ImportFaultsHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return true; }
    bool AskNewModelName(std::string& name) override {
        name = "Site";
        return true;
    }
    CModelSettings settings;
    std::string project;
};

// Three points in one block of a .cl3 file with colour records.
void WriteImportCloud(const std::string& path) {
    CPtCldFile file;
    ASSERT_TRUE(file.Create(path));
    CL3_HEADER header;
    header.block_count = 1;
    header.color = 1;
    ASSERT_TRUE(file.WriteHeader(&header));
    const std::uint64_t offset = file.GetLength();
    ASSERT_TRUE(file.GrowForBlock(3));
    ASSERT_TRUE(file.WriteBlockCount(offset, 3));
    for (std::uint32_t i = 0; i < 3; ++i) {
        PTCLD_POINT p;
        p.x = 1.0 + i, p.y = 2, p.z = 3;
        ASSERT_TRUE(file.WritePoint(offset, i, p, 0));
    }
    file.Close();
}

class ImportWriterFaults : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        platform::RegisterStrings(
            {{129,
              "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
              "SceneWeaver Document"}});
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        fs::create_directories(host.project);
        SetModelHost(&host);
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new ImportFaultsView; });
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(doc, nullptr);
        fs::create_directories(doc->m_modelFolder);
        outside = temp_dir() + "card/";
        fs::create_directories(outside);
    }
    void TearDown() override {
        if (doc)
            doc->SetModifiedFlag(false);
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // The model's images as the paths its list names.
    std::vector<std::string> ListedImages() const {
        std::vector<std::string> paths;
        for (int i = 0; i < doc->m_imageList.GetCount(); ++i)
            paths.push_back(doc->m_modelFolder + doc->m_imageList.GetLabel(i));
        return paths;
    }
    ImportFaultsHost host;
    std::unique_ptr<platform::DocTemplate> models;
    CMensuraDoc* doc = nullptr;
    std::string outside;
};

TEST_F(ImportWriterFaults, ImportedFilesAreCopiedWholeOrNotListed) {
    fieldfixture::FieldOrientationSet field;
    field.folder = outside + "set/";
    field.Write();
    const std::string od = field.folder + field.occupation + "/";
    WriteImportCloud(outside + "scan.cl3");
    testsupport::WriteFileBytes(outside + "scan.alg",
                                "CL3_ALG_0.1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
    const std::string m = doc->m_modelFolder;
    // The import writes the alignment file again in its own form: the source is taken in
    // that form, so that a whole copy equals it.
    responder().AnswerFileDialog(outside + "scan.cl3");
    ASSERT_TRUE(doc->OnCmdMsg(CMensuraDoc::kIdLoadPointCloudFiles, nullptr));
    ASSERT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);
    testsupport::WriteFileBytes(outside + "scan.alg", testsupport::ReadFileBytes(m + "scan.alg"));
    doc->m_ptCldSet.RemoveCloud(0, true);
    const std::vector<testsupport::CopyRow> rows = {
        // Load Field Orientation File: the wide photographs into the model folder.
        {"model/doc/model_field_import.cpp:FiCopy",
         {{od + "P1W.jpg", "Site_O1_P1W.jpg"}, {od + "P2W.jpg", "Site_O1_P2W.jpg"}},
         [&](const std::string&) {
             // The same data set again each time, into a model without its images.
             doc->m_cameras.clear();
             doc->m_imageList.RemoveAll();
             doc->m_pairLeftNames.clear();
             doc->m_pairRightNames.clear();
             return fieldimport::LoadFieldOrientationFoe(*doc, field.ListPath()) &&
                    doc->m_imageList.GetCount() == 2;
         },
         [&] { return ListedImages(); },
         "W.jpg",
         false},
        // Load Point Cloud Files: a .cl3 with its alignment file.
        {"model/doc/model_cloud_files.cpp:ImportOneCloudFile",
         {{outside + "scan.alg", "scan.alg"}},
         [&](const std::string& o) {
             while (doc->m_ptCldSet.GetCloudCount() > 0)
                 doc->m_ptCldSet.RemoveCloud(0, true);
             responder().AnswerFileDialog(outside + "scan.cl3");
             EXPECT_TRUE(doc->OnCmdMsg(CMensuraDoc::kIdLoadPointCloudFiles, nullptr));
             return doc->m_ptCldSet.GetCloudCount() == 1 && fs::exists(o + "scan.alg");
         },
         [&] {
             std::vector<std::string> paths;
             for (std::int32_t i = 0; i < doc->m_ptCldSet.GetCloudCount(); ++i)
                 paths.push_back(doc->m_ptCldSet.GetCloud(i).GetFilePath());
             return paths;
         },
         m + "scan.alg"},
    };
    for (const testsupport::CopyRow& row : rows)
        testsupport::ExpectCopyLeavesNoPartialFile(row, m);
}

}  // namespace
