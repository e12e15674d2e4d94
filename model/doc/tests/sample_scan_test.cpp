// The demonstration model's own scan of the courtyard, a grid cloud, edited as the model
// edits it: selected cells deleted as a new version of its grid index, undone, redone and
// saved under the names of the model's cloud list.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>

#include "model/doc/tests/demonstration_model_fixture.h"
#include "pointcloud/cloud.h"

namespace fs = std::filesystem;

namespace {

class Host : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    CModelSettings settings;
};

// The demonstration model as it comes, with its scan of the courtyard: a grid cloud.
class SampleScanTest : public DemonstrationModelTest {
protected:
    void SetUp() override {
        DemonstrationModelTest::SetUp();
        host_.settings.tempFolder = temp_dir() + "tmp/";
        ASSERT_NO_FATAL_FAILURE(OpenDemonstrationModel(host_));
        ASSERT_EQ(doc_->m_ptCldSet.GetCloudCount(), 1);
    }
    CPtCldEx& Scan() { return doc_->m_ptCldSet.GetCloud(0); }
    Host host_;
};

TEST_F(SampleScanTest, DeletingCellsOfTheGridScanWritesANewVersionWithUndoRedoAndSave) {
    ASSERT_TRUE(Scan().IsGridLayout());
    const std::string folder = doc_->m_modelFolder;
    const std::string cl3 = folder + "scan/Courtyard.cl3";
    const std::string ij = folder + "scan/Courtyard.ij";
    const std::uint64_t total = Scan().GetTotalPointCount(UINT32_MAX);
    ASSERT_EQ(total, 2000u * 1600u);
    const auto ijBytes = fs::file_size(ij);
    // A window of 10 rows by 100 columns at the corner of the grid, as a square area over
    // the scan selects its cells.
    const auto columns = std::uint32_t(Scan().GetBlockColCount(0));
    for (std::uint32_t r = 0; r < 10; ++r)
        for (std::uint32_t c = 0; c < 100; ++c)
            Scan().GetSelectionBits(0).Set(r * columns + c, true);
    const std::uint64_t selected = Scan().GetSelectedCount(UINT32_MAX);
    ASSERT_EQ(selected, 1000u);

    EXPECT_GE(doc_->DeleteSelected(), 1);
    EXPECT_EQ(Scan().GetTotalPointCount(UINT32_MAX), total - selected);
    EXPECT_EQ(Scan().GetPointIndex(0, 0, 5), 0);
    EXPECT_EQ(Scan().GetFilePath(), cl3) << "a grid keeps its point file";
    EXPECT_NE(Scan().ij_file().GetFilePath(), ij) << "the new version has its own grid index";
    EXPECT_EQ(fs::file_size(ij), ijBytes) << "the saved index is not touched";
    EXPECT_EQ(Scan().GetSelectedCount(UINT32_MAX), 0u);
    ASSERT_NE(doc_->GetUndoKinds() & 0x100, 0) << "Edit offers the undo of the clouds";

    doc_->Undo();
    EXPECT_EQ(Scan().GetTotalPointCount(UINT32_MAX), total);
    EXPECT_EQ(Scan().ij_file().GetFilePath(), ij);
    doc_->Redo();
    EXPECT_EQ(Scan().GetTotalPointCount(UINT32_MAX), total - selected);

    ASSERT_TRUE(doc_->OnSaveDocument(folder + "Monument.swm"));
    EXPECT_EQ(Scan().ij_file().GetFilePath(), ij) << "saved under the names the list gives";
    // Closed, the model lets go of its files: they hold the saved version.
    doc_.reset();
    CPtCldEx saved;
    ASSERT_TRUE(saved.Open(cl3));
    EXPECT_EQ(saved.GetTotalPointCount(UINT32_MAX), total - selected);
    EXPECT_EQ(saved.GetPointIndex(0, 9, 99), 0);
    EXPECT_NE(saved.GetPointIndex(0, 9, 100), 0);
    EXPECT_NE(saved.GetPointIndex(0, 10, 0), 0);
}

}  // namespace
