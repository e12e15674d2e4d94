// The point-cloud file commands run as the menu runs them: the files chosen, the names the
// new clouds take in the model folder, the undo step of an import, the export choices and
// their messages, Random to IJ and the removal of one cloud.
#include <gtest/gtest.h>

#include <QDialog>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/cloud_export_dlg.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/document.h"
#include "platform/ui/file_choice.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/cloud.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;

// Runs CMensuraDoc's point-cloud commands through OnCmdMsg on a new model opened from a
// DocTemplate, with scripted answers in place of a user. SetUp registers the strings and dialogs,
// installs the host and opens the model. A test writes its input files, queues the answers and
// only then runs the command, since the command asks while it runs. The results are read from the
// document's cloud set, the prompts recorded by the responder and the files on disk. TearDown
// takes things apart in reverse: the document first, the host after it.
class CloudFilesView : public platform::View {};

class CloudFilesHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return true; }
    // Accepts with a fixed name, so naming a new model needs no dialog and no queued answer.
    bool AskNewModelName(std::string& name) override {
        name = "Site";
        return true;
    }
    // Handed out by value, so whoever asked earlier does not see a later change; SetUp fills it
    // before the document is opened.
    CModelSettings settings;
    std::string project;
};

// Three points in one block of a .cl3 file, with or without colour records.
void WriteTestCloud(const std::string& path, bool colour = true) {
    CPtCldFile file;
    // A failed ASSERT leaves only this helper: the failure is recorded, but the calling test goes
    // on.
    ASSERT_TRUE(file.Create(path));
    CL3_HEADER header;
    header.block_count = 1;
    header.color = colour ? 1 : 0;
    ASSERT_TRUE(file.WriteHeader(&header));
    // The block starts where the header ends, so the offset has to be taken before GrowForBlock
    // lengthens the file.
    const std::uint64_t offset = file.GetLength();
    ASSERT_TRUE(file.GrowForBlock(3));
    ASSERT_TRUE(file.WriteBlockCount(offset, 3));
    for (std::uint32_t i = 0; i < 3; ++i) {
        PTCLD_POINT p;
        // Gives the points (1, 2, 3), (2, 2, 3) and (3, 2, 3).
        p.x = 1.0 + i, p.y = 2, p.z = 3;
        ASSERT_TRUE(file.WritePoint(offset, i, p, 0));
    }
    // Closed so that the finished file can be opened by the command under test.
    file.Close();
}

// Two scans of 2 x 2 cells, the second with one empty cell, under the identity.
constexpr const char* kTwoScans =
    "2\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
    "1 1 1 0.5 10 20 30\n2 1 1 0.5 10 20 30\n1 2 1 0.5 10 20 30\n2 2 1 0.5 10 20 30\n"
    "2\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n"
    "5 5 5 1 1 2 3\n0 0 0 0 0 0 0\n6 5 5 1 1 2 3\n6 6 5 1 1 2 3\n";

// A count line, then x y z, intensity and colour for each point. Nothing tells rows or columns, so
// a cloud made from it has no grid layout.
constexpr const char* kThreePoints = "3\n1 2 3 7 1 2 3\n4 5 6 7 1 2 3\n7 8 9 7 1 2 3\n";

class CloudFilesTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        // The id 129 must match the one given to the DocTemplate below; the fields of the string
        // are separated by line feeds.
        platform::RegisterStrings(
            {{129,
              "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
              "SceneWeaver Document"}});
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        fs::create_directories(host.project);
        // The host is in place before the document is made and is removed only after the template
        // is gone, so the document never lives without one.
        SetModelHost(&host);
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new CloudFilesView; });
        // An empty path asks for a new model instead of opening a file. The cast holds because the
        // template's factory makes nothing but CMensuraDoc.
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(doc, nullptr);
        // Folder() reads through doc, so this must follow the null check. Tests put files here
        // before any command has run, so the folder has to exist already.
        fs::create_directories(Folder());
        outside = temp_dir() + "elsewhere/";
        fs::create_directories(outside);
    }
    void TearDown() override {
        // TearDown runs even when an ASSERT in SetUp failed, and doc may then still be null.
        if (doc)
            doc->SetModifiedFlag(false);
        // doc is a plain pointer obtained from the template and must not be used after this.
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    std::string Folder() const { return doc->m_modelFolder; }
    // Returns the path so that writing a file can be nested in the call that imports it.
    std::string Write(const std::string& path, const std::string& bytes) {
        testsupport::WriteFileBytes(path, bytes);
        return path;
    }
    // True means that the document handled the command, not that the command succeeded: a load
    // that stops at a bad file passes here too.
    void Run(unsigned id) { ASSERT_TRUE(doc->OnCmdMsg(id, nullptr)); }
    // In the order of the set, where an import adds its clouds at the end.
    std::vector<std::string> CloudPaths() {
        std::vector<std::string> paths;
        for (std::int32_t i = 0; i < doc->m_ptCldSet.GetCloudCount(); ++i)
            paths.push_back(doc->m_ptCldSet.GetCloud(i).GetFilePath());
        return paths;
    }
    // Holds each prompt since the test began, questions included, so back() is the latest one.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        return texts;
    }
    // The export choices: `selection` and the decimation list's entry.
    void AnswerExportChoice(int selectionId, int decimation = 0) {
        // Captures by value, because the answer runs when the dialog opens, after this function
        // has returned.
        responder().AnswerModal([=](QDialog& d) {
            platform::testing::Click(d, selectionId);
            platform::testing::Choose(d, CExportPtCldDlg::kIdDecimation, decimation);
            platform::testing::PressOk(d);
            return d.result();
        });
    }
    void Import(const std::string& path) {
        responder().AnswerFileDialog(path);
        Run(CMensuraDoc::kIdLoadPointCloudFiles);
    }

    CloudFilesHost host;
    std::unique_ptr<platform::DocTemplate> models;
    CMensuraDoc* doc = nullptr;
    std::string outside;
};

TEST_F(CloudFilesTest, Cl3FilesTakeTheFirstFreeNameWithTheirOtherFiles) {
    // Occupies the plain name in the model folder, so the first import has to become scan_2 and
    // the second scan_3.
    WriteTestCloud(Folder() + "scan.cl3");
    WriteTestCloud(outside + "scan.cl3");
    // An identity alignment beside the cloud; the import must bring it along under the cloud's new
    // name.
    Write(outside + "scan.alg", "CL3_ALG_0.1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n0 0 0 1\n");
    Import(outside + "scan.cl3");
    ASSERT_EQ(CloudPaths(), std::vector<std::string>{Folder() + "scan_2.cl3"});
    EXPECT_TRUE(fs::exists(Folder() + "scan_2.alg"));
    EXPECT_EQ(doc->m_ptCldSet.GetPointCount(0), 3u);
    Import(outside + "scan.cl3");
    // ASSERT, because the next line indexes the second path.
    ASSERT_EQ(CloudPaths().size(), 2u);
    EXPECT_EQ(CloudPaths()[1], Folder() + "scan_3.cl3");
    EXPECT_TRUE(doc->IsModified());

    // A cloud with colour records in the model folder is taken as it is; one without is
    // converted under a free name, and the file it came from stays as it was.
    Import(Folder() + "scan.cl3");
    ASSERT_EQ(CloudPaths().size(), 3u);
    EXPECT_EQ(CloudPaths()[2], Folder() + "scan.cl3");
    WriteTestCloud(Folder() + "plain.cl3", false);
    const std::string before = testsupport::ReadFileBytes(Folder() + "plain.cl3");
    Import(Folder() + "plain.cl3");
    ASSERT_EQ(CloudPaths().size(), 4u);
    EXPECT_EQ(CloudPaths()[3], Folder() + "plain_2.cl3");
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "plain.cl3"), before);
    EXPECT_EQ(doc->m_ptCldSet.GetPointCount(3), 3u);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(CloudFilesTest, PtxScansBecomeCloudsInOneUndoStep) {
    Import(Write(outside + "site.ptx", kTwoScans));
    EXPECT_EQ(CloudPaths(),
              (std::vector<std::string>{Folder() + "site.cl3", Folder() + "site_2.cl3"}));
    // Four points from the first scan and three from the second: the all-zero row is an empty cell
    // and is not counted.
    EXPECT_EQ(doc->m_ptCldSet.GetPointCount(CPtCldSet::kAll), 7u);
    EXPECT_TRUE(doc->m_ptCldSet.GetCloud(0).IsGridLayout());
    // A single Undo takes away both clouds, so the whole file is one step.
    doc->Undo();
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 0);
    doc->Redo();
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 2);
}

TEST_F(CloudFilesTest, LoadingStopsAtTheFirstFileThatFails) {
    const std::string first = Write(outside + "a.pts", kThreePoints);
    const std::string unknown = Write(outside + "b.xyz", kThreePoints);
    const std::string third = Write(outside + "c.pts", kThreePoints);
    // Replaces the answer handler to return three files at once. It refers to the local paths, so
    // it is removed again before they go out of scope.
    platform::SetFileChoiceAnswer([&](const platform::FileDialogRequest&) {
        return std::optional<std::vector<std::string>>({first, unknown, third});
    });
    Run(CMensuraDoc::kIdLoadPointCloudFiles);
    platform::SetFileChoiceAnswer(nullptr);
    // The cloud loaded before the failure stays; c.pts is a valid file but is never reached.
    EXPECT_EQ(CloudPaths(), std::vector<std::string>{Folder() + "a.cl3"});
    EXPECT_FALSE(fs::exists(Folder() + "c.cl3"));
    EXPECT_FALSE(doc->m_ptCldSet.GetCloud(0).IsGridLayout());
}

TEST_F(CloudFilesTest, PtxExportNamesTheCloudWithoutAGridAndWritesNothing) {
    Import(Write(outside + "site.ptx", kTwoScans));
    // Two clouds with a grid come first and the one without comes last, so the export must check
    // them all before it creates the file.
    Import(Write(outside + "loose.pts", kThreePoints));
    ASSERT_EQ(doc->m_ptCldSet.GetCloudCount(), 3);
    AnswerExportChoice(CExportPtCldDlg::kIdAllClouds);
    const std::string out = outside + "out.ptx";
    responder().AnswerFileDialog(out, 1);
    Run(CMensuraDoc::kIdSavePointCloudFile);
    ASSERT_FALSE(Messages().empty());
    EXPECT_EQ(Messages().back(),
              "Point cloud 'loose' does not include grid information.\n\n"
              "This point cloud cannot be exported as PTX file.");
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(doc->m_showPointClouds, 1) << "the display switch comes back";
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(CloudFilesTest, PtsExportWritesEveryCloudWithItsCountAndDecimation) {
    Import(Write(outside + "site.ptx", kTwoScans));
    const struct {
        int decimation;  // the list's entry
        const char* expected;
    } cases[] = {
        {0,
         "4\n1.000000 1.000000 1.000000 0.500000 10 20 30\n2.000000 1.000000 1.000000 0.500000 "
         "10 20 30\n1.000000 2.000000 1.000000 0.500000 10 20 30\n2.000000 2.000000 1.000000 "
         "0.500000 10 20 30\n3\n5.000000 5.000000 5.000000 1.000000 1 2 3\n6.000000 5.000000 "
         "5.000000 1.000000 1 2 3\n6.000000 6.000000 5.000000 1.000000 1 2 3\n"},
        // Every second row and column: only the first cell of each scan.
        {1,
         "1\n1.000000 1.000000 1.000000 0.500000 10 20 30\n1\n5.000000 5.000000 5.000000 "
         "1.000000 1 2 3\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.decimation);
        AnswerExportChoice(CExportPtCldDlg::kIdAllClouds, c.decimation);
        const std::string out = outside + "out" + std::to_string(c.decimation) + ".pts";
        responder().AnswerFileDialog(out, 2);
        Run(CMensuraDoc::kIdSavePointCloudFile);
        // The file is written in text mode: CR LF line ends.
        std::string expected;
        // The expected texts use plain line feeds; each becomes CR LF here because the comparison
        // is byte by byte.
        for (const char* at = c.expected; *at != '\0'; ++at)
            expected += *at == '\n' ? std::string("\r\n") : std::string(1, *at);
        EXPECT_EQ(testsupport::ReadFileBytes(out), expected);
    }
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(CloudFilesTest, RandomToIJWritesTheNextFreeGridAndLeavesTheModelAlone) {
    Import(Write(outside + "loose.pts", kThreePoints));
    // Takes number 1, so the command has to write number 2.
    WriteTestCloud(Folder() + "ptcld-1.cl3");
    // The import marked the model as changed; cleared here, the flag checked at the end speaks for
    // the command alone.
    doc->SetModifiedFlag(false);
    Run(CMensuraDoc::kIdRandomToIJ);
    EXPECT_TRUE(fs::exists(Folder() + "ptcld-2.cl3"));
    EXPECT_TRUE(fs::exists(Folder() + "ptcld-2.ij"));
    // The new grid exists only as files: the set still holds just the imported cloud.
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);
    EXPECT_FALSE(doc->IsModified());
}

TEST_F(CloudFilesTest, DeletingACloudAsksAndIsOneUndoStep) {
    Import(Write(outside + "loose.pts", kThreePoints));
    // Cancel must leave the cloud in place; the same call answered with Ok below removes it.
    responder().AnswerPrompt(platform::PromptAnswer::Cancel);
    EXPECT_FALSE(doc->DeletePointCloud(0));
    EXPECT_EQ(Messages().back(), "Do you delete [loose]?");
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);

    responder().AnswerPrompt(platform::PromptAnswer::Ok);
    EXPECT_TRUE(doc->DeletePointCloud(0));
    EXPECT_EQ(doc->m_ptCldSet.GetCloudCount(), 0);
    doc->Undo();
    // ASSERT, because the point count below needs a cloud at index 0.
    ASSERT_EQ(doc->m_ptCldSet.GetCloudCount(), 1);
    EXPECT_EQ(doc->m_ptCldSet.GetPointCount(0), 3u);
}

}  // namespace
