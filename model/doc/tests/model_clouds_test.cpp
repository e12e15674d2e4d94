// The model's point clouds inside the model's own steps: the cloud list read into the set
// and written back on save, a transformation's alignment and a deletion of cloud points
// undone and redone with the rest of the model.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/doc/mensura_doc.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/cloud.h"
#include "pointcloud/tests/cloud_sets.h"
#include "res/resources.h"
#include "tests/support/source_dir.h"
#include "workspace/lists/model_lists.h"

namespace fs = std::filesystem;

namespace {

using platform::testing::UiTest;

void WriteThreePointCloud(const std::string& path, const std::vector<CXYZ0>& points) {
    cloudtest::WriteOneBlockCloud(path, points);
}

class CloudsTestHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    CModelSettings settings;
};

// The demonstration model with one cloud of three points in its folder and list.
class ModelCloudsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        host_.settings.tempFolder = temp_dir() + "tmp/";
        SetModelHost(&host_);
        folder_ = temp_dir() + "Monument/";
        fs::copy(testsupport::SourceDir() + "/samples/Monument", folder_);
        fs::create_directories(folder_ + "scan");
        WriteThreePointCloud(folder_ + "scan/c.cl3", {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
        ASSERT_TRUE(
            WritePtCldList(folder_ + "Monument.cloudlist", {"scan/c.cl3"}, {"0"}, {0}, {1}));
        doc_ = std::make_unique<CMensuraDoc>(host_.settings);
        ASSERT_TRUE(doc_->OnOpenDocument(folder_ + "Monument.swm"));
        ASSERT_EQ(doc_->m_ptCldSet.GetCloudCount(), 1);
    }
    void TearDown() override {
        doc_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    CPtCldEx& Cloud() { return doc_->m_ptCldSet.GetCloud(0); }

    CloudsTestHost host_;
    std::string folder_;
    std::unique_ptr<CMensuraDoc> doc_;
};

TEST_F(ModelCloudsTest, UndoOfATransformationRestoresTheCloudsAlignment) {
    const std::string alg = folder_ + "scan/c.alg";
    // The transformation commands take their undo step before they change the model.
    ASSERT_TRUE(doc_->SaveUndoState(true, kUndoAllKinds, ""));
    doc_->TranslateModel(100, 0, 0);
    EXPECT_DOUBLE_EQ(Cloud().alignment().matrix[3], 100.0);
    EXPECT_NEAR(Cloud().GetMaxCorner().x, 103.0, 1e-9);
    EXPECT_NE(Cloud().GetAlgPath(), alg) << "the saved alignment file is not touched";

    doc_->Undo();
    EXPECT_DOUBLE_EQ(Cloud().alignment().matrix[3], 0.0);
    EXPECT_NEAR(Cloud().GetMaxCorner().x, 3.0, 1e-9);
    EXPECT_EQ(Cloud().GetAlgPath(), alg);
    doc_->Redo();
    EXPECT_DOUBLE_EQ(Cloud().alignment().matrix[3], 100.0);
}

TEST_F(ModelCloudsTest, DeletedCloudPointsComeBackWithUndoAndGoAgainWithRedo) {
    Cloud().GetSelectionBits(0).Set(1, true);
    EXPECT_GE(doc_->DeleteSelected(), 1);
    EXPECT_EQ(Cloud().GetTotalPointCount(UINT32_MAX), 2u);
    doc_->Undo();
    EXPECT_EQ(Cloud().GetTotalPointCount(UINT32_MAX), 3u);
    EXPECT_EQ(Cloud().GetFilePath(), folder_ + "scan/c.cl3");
    doc_->Redo();
    EXPECT_EQ(Cloud().GetTotalPointCount(UINT32_MAX), 2u);
}

TEST_F(ModelCloudsTest, SavingWritesTheListAndTheCurrentVersionUnderItsName) {
    Cloud().GetSelectionBits(0).Set(0, true);
    ASSERT_GE(doc_->DeleteSelected(), 1);
    ASSERT_TRUE(doc_->OnSaveDocument(folder_ + "Monument.swm"));

    std::vector<std::string> names, layers;
    std::vector<int> stations, shown;
    ASSERT_TRUE(ReadPtCldListFile(folder_ + "Monument.cloudlist", names, layers, stations, shown));
    EXPECT_EQ(names, (std::vector<std::string>{"scan/c.cl3"}));
    EXPECT_EQ(layers, (std::vector<std::string>{"0"}));
    EXPECT_EQ(Cloud().GetFilePath(), folder_ + "scan/c.cl3");
    // An open model keeps its point files from other writers; the check reads the file
    // once the model is closed.
    doc_.reset();
    CPtCldEx saved;
    ASSERT_TRUE(saved.Open(folder_ + "scan/c.cl3"));
    EXPECT_EQ(saved.GetTotalPointCount(UINT32_MAX), 2u);
    EXPECT_DOUBLE_EQ(saved.GetRawPoint(0, 0)->x, 2.0);
}

// The files of the model's work folder for clouds, with their contents.
std::string FileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::pair<std::string, std::string>> CloudWorkFiles(const std::string& folder) {
    std::vector<std::pair<std::string, std::string>> files;
    if (fs::is_directory(folder))
        for (const auto& e : fs::recursive_directory_iterator(folder))
            if (e.is_regular_file())
                files.emplace_back(e.path().filename().string(), FileText(e.path()));
    return files;
}

TEST_F(ModelCloudsTest, StepsOfOtherKindsAndTransformationsCopyNoPointFile) {
    const std::string cl3 = folder_ + "scan/c.cl3";
    const std::string work = doc_->m_pointCloudTempFolder;
    const auto saved = fs::file_size(cl3);
    // A step of every kind that changes no cloud (a point moves), then two translations,
    // each in a step of every kind as the commands take them: the point file stays the
    // saved one throughout, and only alignment files appear in the work folder.
    ASSERT_FALSE(doc_->m_points.empty());
    const double x = doc_->m_points[0].x;
    ASSERT_TRUE(doc_->SaveUndoState(true, kUndoAllKinds, ""));
    doc_->m_points[0].x += 1;
    EXPECT_TRUE(CloudWorkFiles(work).empty()) << "a step that changes no cloud copies nothing";
    ASSERT_TRUE(doc_->SaveUndoState(true, kUndoAllKinds, ""));
    doc_->TranslateModel(100, 0, 0);
    ASSERT_TRUE(doc_->SaveUndoState(true, kUndoAllKinds, ""));
    doc_->TranslateModel(10, 0, 0);
    EXPECT_EQ(Cloud().GetFilePath(), cl3);
    EXPECT_FALSE(CloudWorkFiles(work).empty());
    // The history names its entries alike whatever they hold: a copy of the point file
    // would hold its bytes.
    const std::string points = FileText(cl3);
    for (const auto& [name, text] : CloudWorkFiles(work))
        EXPECT_NE(text, points) << name << ": only alignments are written";

    // Undo and Redo walk the alignments back and forth on the one point file.
    struct Step {
        bool undo;
        double shift;
    };
    for (const Step& step : {Step{true, 100}, Step{true, 0}, Step{true, 0}, Step{false, 0},
                             Step{false, 100}, Step{false, 110}}) {
        step.undo ? doc_->Undo() : doc_->Redo();
        EXPECT_DOUBLE_EQ(Cloud().alignment().matrix[3], step.shift)
            << (step.undo ? "undo" : "redo") << " to " << step.shift;
        EXPECT_EQ(Cloud().GetFilePath(), cl3);
    }
    EXPECT_DOUBLE_EQ(doc_->m_points[0].x, x + 111);
    EXPECT_NEAR(Cloud().GetMaxCorner().x, 113.0, 1e-9);

    // Saved, the model keeps its one point file under its name, and Undo still works.
    ASSERT_TRUE(doc_->OnSaveDocument(folder_ + "Monument.swm"));
    EXPECT_EQ(fs::file_size(cl3), saved);
    doc_->Undo();
    EXPECT_DOUBLE_EQ(Cloud().alignment().matrix[3], 100.0);
    doc_.reset();
    CPtCldEx reopened;
    ASSERT_TRUE(reopened.Open(cl3));
    EXPECT_EQ(reopened.GetTotalPointCount(UINT32_MAX), 3u);
}

// Both kinds of cloud in one model, as the model's Delete meets them: the random list of
// three points and a grid of 6 x 6 cells in blocks of 4. Each loses exactly its selected
// points in a new version, gets them back with Undo, loses them again with Redo, and the
// save writes that version under the names the list gives, read back by a new model.
TEST_F(ModelCloudsTest, DeletionOfEveryKindOfCloudIsUndoneRedoneAndSaved) {
    const std::string grid = folder_ + "scan/g.cl3";
    ASSERT_TRUE(cloudtest::WriteGridSet(grid, folder_ + "scan/g.ij", 6, 6, 4,
                                        [](int, int) { return true; }));
    ASSERT_TRUE(doc_->m_ptCldSet.AddClouds({grid}, {"0"}, {0}, {1}, true));
    ASSERT_EQ(doc_->m_ptCldSet.GetCloudCount(), 2);
    struct Case {
        const char* kind;
        int cloud;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> cells;  // block, bit
        std::uint64_t before;
    };
    // Grid cells (0, 0) and (1, 1) of block 0 and (5, 5) of block 3 (a 2 x 2 corner).
    const std::vector<Case> cases = {{"random", 0, {{0, 1}}, 3},
                                     {"grid", 1, {{0, 0}, {0, 5}, {3, 3}}, 36}};
    const auto count = [&](const Case& c) {
        return doc_->m_ptCldSet.GetCloud(c.cloud).GetTotalPointCount(UINT32_MAX);
    };
    for (const Case& c : cases)
        for (const auto& [block, bit] : c.cells)
            doc_->m_ptCldSet.GetCloud(c.cloud).GetSelectionBits(block).Set(bit, true);

    ASSERT_GE(doc_->DeleteSelected(), 1);
    for (const Case& c : cases)
        EXPECT_EQ(count(c), c.before - c.cells.size()) << c.kind << " after Delete";
    doc_->Undo();
    for (const Case& c : cases)
        EXPECT_EQ(count(c), c.before) << c.kind << " after Undo";
    doc_->Redo();
    for (const Case& c : cases)
        EXPECT_EQ(count(c), c.before - c.cells.size()) << c.kind << " after Redo";

    ASSERT_TRUE(doc_->OnSaveDocument(folder_ + "Monument.swm"));
    doc_.reset();
    doc_ = std::make_unique<CMensuraDoc>(host_.settings);
    ASSERT_TRUE(doc_->OnOpenDocument(folder_ + "Monument.swm"));
    ASSERT_EQ(doc_->m_ptCldSet.GetCloudCount(), 2);
    for (const Case& c : cases)
        EXPECT_EQ(count(c), c.before - c.cells.size()) << c.kind << " saved";
    CPtCldEx& saved = doc_->m_ptCldSet.GetCloud(1);
    EXPECT_EQ(saved.GetPointAtGrid(0, 0), nullptr);
    EXPECT_EQ(saved.GetPointAtGrid(1, 1), nullptr);
    EXPECT_EQ(saved.GetPointAtGrid(5, 5), nullptr);
    ASSERT_NE(saved.GetPointAtGrid(0, 1), nullptr);
    EXPECT_DOUBLE_EQ(saved.GetPointAtGrid(0, 1)->x, 1.0);
    EXPECT_DOUBLE_EQ(doc_->m_ptCldSet.GetCloud(0).GetRawPoint(0, 1)->x, 3.0)
        << "the random cloud's second point is its old third";
}

}  // namespace
