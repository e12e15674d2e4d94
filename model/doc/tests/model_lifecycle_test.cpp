// The life of a model document as the framework drives it: new, open, save, close, the
// backup copy, the unit check, and the TIN loading with its duplicate question, through a
// document template with a plain view, as the program's model template makes them.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDialog>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/strings.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/sandbox.h"
#include "tests/support/temp_dir.h"
#include "workspace/lists/model_lists.h"
#include "workspace/paths.h"

namespace {

namespace fs = std::filesystem;
using platform::PromptAnswer;

// The template asks for a view factory; the lifecycle is driven through the document, so the view
// needs nothing of its own.
class LifecyclePlainView : public platform::View {};

// The program around the model: a project folder, a unit, a backup folder and the answers
// of the name dialog.
class TestHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    int GetUnit() const override { return unit; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return projectOpen; }
    // Paths are noted in the order they arrive, so a test can see both that a model was added and
    // that it was added once.
    void AddModelToProject(const std::string& path, int) override { added.push_back(path); }
    // Notes the proposed name, then hands out the prepared names from the front. A refused name
    // makes the model ask again and takes the next one; once the list is empty the answer is a
    // cancelled dialog, so a list of bad names ends instead of asking for ever.
    bool AskNewModelName(std::string& name) override {
        proposed.push_back(name);
        if (names.empty())
            return false;
        name = names.front();
        names.erase(names.begin());
        return true;
    }
    std::string GetBackupFolder() const override { return backup; }
    bool IsInstrumentBusy() const override { return busy; }
    void SetCurrentDocument(CMensuraDoc* doc) override { current = doc; }
    bool IsScanning() const override { return scanning; }
    // True means the image documents have closed, hence the negated flag.
    bool CloseImageDocuments(CMensuraDoc&, bool) override { return !imagesRefuse; }
    // Notes the mode and still passes it to the base class, so the base handling of tool modes
    // stays in force.
    void SetToolMode(int mode) override {
        toolModes.push_back(mode);
        CModelHost::SetToolMode(mode);
    }
    bool UpdateModelEntry(const std::string& path, const std::string& oldPath) override {
        entries.push_back(oldPath + " -> " + path);
        return true;
    }
    void MarkActiveModel(const std::string& path, int flag) override {
        marks.push_back(path + " " + std::to_string(flag));
    }
    // A hidden sheet is returned only when the caller does not insist on a window; with needWindow
    // set it counts as absent, and so does a null pointer.
    QWidget* GetScanCtrlSheet(bool needWindow) override {
        return scannerSheet && (!needWindow || scannerSheet->isVisible()) ? scannerSheet : nullptr;
    }

    bool scanning = false;
    bool imagesRefuse = false;
    // Borrowed: a test that points this at a sheet on its stack has to clear it before the sheet
    // goes out of scope.
    QWidget* scannerSheet = nullptr;
    std::vector<int> toolModes;
    std::vector<std::string> entries;
    std::vector<std::string> marks;
    CModelSettings settings;
    int unit = 0;
    std::string project;
    bool projectOpen = true;
    std::string backup;
    bool busy = false;
    // Used up from the front by AskNewModelName; when empty, the next request for a name is
    // cancelled.
    std::vector<std::string> names;
    std::vector<std::string> proposed;
    std::vector<std::string> added;
    CMensuraDoc* current = nullptr;
};

// Makes a square of side 10 whose corners rise by 1 from z. The first point keeps z itself, so
// tests read points[0].z to tell which of two TINs with the same name they have.
std::unique_ptr<CTin> MakeTin(const std::string& name, const std::string& layer, double z) {
    auto tin = std::make_unique<CTin>();
    tin->name = name;
    tin->layer = layer;
    tin->AddPoint(0, 0, z);
    tin->AddPoint(10, 0, z + 1);
    tin->AddPoint(0, 10, z + 2);
    tin->AddPoint(10, 10, z + 3);
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(tin->Build(0.0));
    return tin;
}

CXYZ Point(const std::string& name, double x, double y, double z, const std::string& layer) {
    CXYZ p;
    p.Set(x, y, z);
    p.name = name;
    p.layer = layer;
    return p;
}

// What a surveyor would see of a model: every coordinate, name and value that the files
// carry, in order.
void ExpectSameData(const CModelData& a, const CModelData& b) {
    // Each list's size is asserted before its loop, since indexing the shorter list would run past
    // its end. A failed ASSERT leaves this helper but not the test that called it.
    ASSERT_EQ(a.m_layers.size(), b.m_layers.size());
    for (size_t i = 0; i < a.m_layers.size(); ++i) {
        EXPECT_EQ(a.m_layers[i].name, b.m_layers[i].name);
        EXPECT_EQ(a.m_layers[i].colour, b.m_layers[i].colour);
        EXPECT_EQ(a.m_layers[i].lineType, b.m_layers[i].lineType);
    }
    ASSERT_EQ(a.m_points.size(), b.m_points.size());
    for (size_t i = 0; i < a.m_points.size(); ++i) {
        EXPECT_EQ(a.m_points[i].name, b.m_points[i].name);
        EXPECT_EQ(a.m_points[i].layer, b.m_points[i].layer);
        // EXPECT_DOUBLE_EQ allows four units in the last place, so the test data must be values
        // that the files give back practically unchanged.
        EXPECT_DOUBLE_EQ(a.m_points[i].x, b.m_points[i].x);
        EXPECT_DOUBLE_EQ(a.m_points[i].y, b.m_points[i].y);
        EXPECT_DOUBLE_EQ(a.m_points[i].z, b.m_points[i].z);
    }
    ASSERT_EQ(a.m_polylines.size(), b.m_polylines.size());
    for (size_t i = 0; i < a.m_polylines.size(); ++i) {
        EXPECT_EQ(a.m_polylines[i].layer, b.m_polylines[i].layer);
        ASSERT_EQ(a.m_polylines[i].vertices.size(), b.m_polylines[i].vertices.size());
        for (size_t v = 0; v < a.m_polylines[i].vertices.size(); ++v) {
            EXPECT_DOUBLE_EQ(a.m_polylines[i].vertices[v].x, b.m_polylines[i].vertices[v].x);
            EXPECT_DOUBLE_EQ(a.m_polylines[i].vertices[v].z, b.m_polylines[i].vertices[v].z);
        }
    }
    ASSERT_EQ(a.m_tins.size(), b.m_tins.size());
    for (size_t i = 0; i < a.m_tins.size(); ++i) {
        EXPECT_EQ(a.m_tins[i]->name, b.m_tins[i]->name);
        EXPECT_EQ(a.m_tins[i]->layer, b.m_tins[i]->layer);
        ASSERT_EQ(a.m_tins[i]->points.GetSize(), b.m_tins[i]->points.GetSize());
        // Triangles are compared by number, while the points are compared one by one through their
        // heights.
        EXPECT_EQ(a.m_tins[i]->triangles.GetSize(), b.m_tins[i]->triangles.GetSize());
        for (int p = 0; p < a.m_tins[i]->points.GetSize(); ++p)
            EXPECT_DOUBLE_EQ(a.m_tins[i]->points[p].z, b.m_tins[i]->points[p].z);
    }
    ASSERT_EQ(a.m_elevationTexts.size(), b.m_elevationTexts.size());
    for (size_t i = 0; i < a.m_elevationTexts.size(); ++i)
        EXPECT_DOUBLE_EQ(a.m_elevationTexts[i].z, b.m_elevationTexts[i].z);
    ASSERT_EQ(a.m_knownLengths.size(), b.m_knownLengths.size());
    for (size_t i = 0; i < a.m_knownLengths.size(); ++i) {
        EXPECT_EQ(a.m_knownLengths[i].firstName, b.m_knownLengths[i].firstName);
        EXPECT_DOUBLE_EQ(a.m_knownLengths[i].distance, b.m_knownLengths[i].distance);
        EXPECT_DOUBLE_EQ(a.m_knownLengths[i].accuracy, b.m_knownLengths[i].accuracy);
    }
    EXPECT_EQ(a.m_unit, b.m_unit);
    EXPECT_EQ(a.m_controlPointLayer, b.m_controlPointLayer);
    EXPECT_DOUBLE_EQ(a.m_controlSX, b.m_controlSX);
    EXPECT_DOUBLE_EQ(a.m_controlSY, b.m_controlSY);
    EXPECT_DOUBLE_EQ(a.m_controlSZ, b.m_controlSZ);
    EXPECT_EQ(a.m_currentLayer, b.m_currentLayer);
}

class ModelLifecycleTest : public platform::testing::UiTest {
protected:
    // The host must be set before a document is created, because a new model takes its name, unit
    // and folder from it. The project folder is created here, the backup folder is only named.
    void SetUp() override {
        UiTest::SetUp();
        platform::RegisterStrings(
            {{129,
              "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
              "SceneWeaver Document"}});
        host.project = temp_dir() + "project/";
        host.backup = temp_dir() + "backup/";
        host.settings.tempFolder = temp_dir() + "kestra";
        fs::create_directories(host.project);
        SetModelHost(&host);
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new LifecyclePlainView; });
    }
    // The template and its documents go first, while the host they may call is still set.
    void TearDown() override {
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }

    // Replaces whatever names were left with this one, so a refused name ends in a cancelled
    // dialog and a null result, not in a second attempt under another name.
    CMensuraDoc* NewModel(const std::string& name) {
        host.names = {name};
        return static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
    }
    CMensuraDoc* Open(const std::string& path) {
        return static_cast<CMensuraDoc*>(models->OpenDocumentFile(path));
    }
    // Takes a CModelData so that the same contents can go into a document and into a plain copy
    // that never touches the disk. Ground is appended, so in a new model it is layer 1, behind
    // layer "0". The lists are filled directly, which is why the modified flag is set by hand at
    // the end.
    static void AddData(CModelData& doc) {
        CLayer ground;
        ground.name = "Ground";
        ground.colour = 3;
        doc.m_layers.push_back(ground);
        doc.m_points.push_back(Point("P1", 1.5, 2.25, 3.125, "Ground"));
        doc.m_points.push_back(Point("P2", -4.0, 5.0, 6.5, "0"));
        CPolyline line;
        line.layer = "Ground";
        line.vertices.push_back(CVertex(0, 0, 1));
        line.vertices.push_back(CVertex(3, 4, 5));
        doc.m_polylines.push_back(line);
        doc.m_tins.push_back(MakeTin("Surface", "Ground", 100.0));
        doc.m_elevationTexts.push_back(Point("", 7, 8, 9.75, "Ground"));
        doc.m_knownLengths.push_back(CLength{"P1", "P2", 12.5, 0.002});
        doc.m_controlPointLayer = "Ground";
        doc.m_controlSX = 0.005;
        doc.m_controlSY = 0.005;
        doc.m_controlSZ = 0.01;
        doc.SetModifiedFlag(true);
    }

    TestHost host;
    std::unique_ptr<platform::DocTemplate> models;
};

// Two independent checks: the reopened document is compared with a copy that was never on disk,
// and a second save is compared byte for byte with the first. The first would find data lost on
// the way, the second files that change although the data do not.
TEST_F(ModelLifecycleTest, NewAddSaveCloseOpenGivesTheSameFilesAndData) {
    CMensuraDoc* doc = NewModel("Bridge");
    ASSERT_NE(doc, nullptr);
    const std::string folder = host.project + "Bridge/";
    const std::string path = folder + "Bridge.swm";
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "Bridge");
    EXPECT_EQ(doc->m_modelFolder, folder);
    EXPECT_FALSE(doc->IsModified());
    EXPECT_TRUE(fs::is_regular_file(path));  // written at once
    EXPECT_TRUE(fs::is_directory(folder + "texture"));
    EXPECT_TRUE(fs::is_directory(folder + "scanner"));
    // The whole list is compared, so the new model must be reported to the project exactly once.
    EXPECT_EQ(host.added, std::vector<std::string>{path});
    EXPECT_EQ(host.current, doc);

    AddData(*doc);
    doc->OnSaveModel();
    EXPECT_FALSE(doc->IsModified());
    const auto saved = testsupport::ReadFolderBytes(folder);
    // A TIN's file is named after the TIN, the point file after the model.
    ASSERT_TRUE(saved.count("Surface.t1$"));
    ASSERT_TRUE(saved.count("Bridge.point"));

    // The data kept in memory, for the comparison after the close.
    CModelData kept(host.settings);
    AddData(kept);
    // A new model already has layer "0", which AddData does not supply. It has to go in front,
    // because layers are compared in order: "0", then Ground.
    kept.m_layers.insert(kept.m_layers.begin(), doc->m_layers.front());
    kept.m_currentLayer = "0";
    kept.m_unit = doc->m_unit;
    ExpectSameData(*doc, kept);

    // The close destroys the document, so doc must not be used below and the host must have been
    // told to forget it.
    doc->OnFileClose();
    EXPECT_TRUE(models->GetDocuments().empty());
    EXPECT_EQ(host.current, nullptr);

    CMensuraDoc* back = Open(path);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetTitle(), "Bridge");
    // Filling the lists from the files must not count as a change.
    EXPECT_FALSE(back->IsModified());
    ExpectSameData(*back, kept);
    // Saving the opened model again writes the very same files.
    back->SetModifiedFlag(true);
    back->OnSaveModel();
    EXPECT_EQ(testsupport::ReadFolderBytes(folder), saved);
}

TEST_F(ModelLifecycleTest, ASaveThatDoesNotFitKeepsTheOldFolderAndTheModelModified) {
    // On a 256 KiB file system a new model's files fit (each takes a page of its own), the
    // point file of 20000 points does not: the files before it are written, then the save
    // fails part way.
    const testsupport::ChildResult child =
        testsupport::RunOnTinyFileSystem(host.project, 256 * 1024, [&] {
            // This body runs in a child process, where a failed gtest check would not reach the
            // parent's result. Each step that can fail therefore returns a code of its own, which
            // the parent reports.
            CMensuraDoc* doc = NewModel("Full");
            if (!doc)
                return 10;
            const std::string folder = host.project + "Full/";
            AddData(*doc);
            doc->OnSaveModel();
            if (doc->IsModified())
                return 11;
            // Taken after a save that fitted, this is the state the failed save has to leave
            // behind.
            const auto before = testsupport::ReadFolderBytes(folder);
            const size_t shown = responder().prompts().size();
            for (int i = 0; i < 20000; ++i)
                doc->m_points.push_back(Point("Q" + std::to_string(i), i, -i, 0.5 * i, "0"));
            doc->m_knownLengths[0].distance = 99.0;  // a file written before the points
            doc->m_layers[1].colour = 5;             // and one in the .swm after them
            doc->SetModifiedFlag(true);
            doc->OnSaveModel();
            // Nothing new has reached the folder, so the flag must stay set, or closing would drop
            // the changes without a question.
            if (!doc->IsModified())
                return 12;  // reported as saved
            // The file first, then the cause.
            const std::string told = "'" + folder + "Full.point'\nFailed to save file.\n";
            // rfind with position 0 matches only at the start of the text. The size test then asks
            // for something after the fixed part, which is the cause.
            if (responder().prompts().size() != shown + 1 ||
                responder().prompts().back().text.rfind(told, 0) != 0 ||
                responder().prompts().back().text.size() <= told.size())
                return 13;  // not told which file failed and why
            // The length of 99.0 belongs to a file written before the points. Had that file been
            // replaced on its own, the folder would differ here.
            if (testsupport::ReadFolderBytes(folder) != before)
                return 14;  // old and new files mixed
            return 0;
        });
    if (!child.ran)
        GTEST_SKIP() << "no unprivileged mount namespace here";
    // A child ended by a signal has no exit code of its own, so the signal is checked separately.
    EXPECT_EQ(child.signal, 0);
    EXPECT_EQ(child.exit_code, 0)
        << "10 no model, 11 first save failed, 12 reported as saved, 13 no message, 14 mixed";
}

TEST_F(ModelLifecycleTest, NewModelProposesTheFirstFreeNameAndRefusesAnExistingFolder) {
    fs::create_directories(host.project + "Model1");
    fs::create_directories(host.project + "Model2");
    fs::create_directories(host.project + "Taken");
    // Three answers to one request: blanks alone are invalid, Taken has a folder, and " Dam " is
    // accepted after trimming. That gives the two prompts below.
    host.names = {"  ", "Taken", " Dam "};
    auto* doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
    ASSERT_NE(doc, nullptr);
    // Model1 and Model2 exist as folders, so the first free number is 3.
    EXPECT_EQ(host.proposed.front(), "Model3");
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[0].text, "Invalid model name");
    EXPECT_EQ(responder().prompts()[1].text,
              "There is same model in specified place. Please rename model or change place to "
              "create.");
    EXPECT_EQ(doc->m_modelName, "Dam");
    EXPECT_TRUE(fs::is_regular_file(host.project + "Dam/Dam.swm"));
    // A new model is not without layers: it starts with "0", which is also the current one.
    EXPECT_EQ(doc->m_layers.size(), 1u);
    EXPECT_EQ(doc->m_currentLayer, "0");

    // Cancelling the dialog creates nothing.
    const auto before = testsupport::ReadFolderBytes(host.project);
    host.names.clear();
    // With no names left the host cancels at once, so the template gives back no document.
    EXPECT_EQ(models->OpenDocumentFile(""), nullptr);
    EXPECT_EQ(testsupport::ReadFolderBytes(host.project), before);
}

// A model saved in millimetres, opened with the program in metres.
class UnitTest : public ModelLifecycleTest {
protected:
    // Unit 1 is millimetres and 0 metres, as the prompt text in the first test shows. The model is
    // saved and closed under 1 and the host then goes to 0, so the next open meets the difference.
    void SetUp() override {
        ModelLifecycleTest::SetUp();
        host.unit = 1;
        CMensuraDoc* doc = NewModel("Wall");
        ASSERT_NE(doc, nullptr);
        AddData(*doc);
        // The values tell scaling from rounding. 1234.5678 becomes 1.2345678, which keeps its
        // seventh decimal because coordinates are not rounded; the length 12345.6789 becomes
        // 12.3456789 and is rounded to 12.345679.
        doc->m_points[0].Set(1234.5678, -2000.0, 305.25);
        doc->m_knownLengths[0] = CLength{"P1", "P2", 12345.6789, 2.5};
        doc->m_controlSX = 5.0;
        doc->m_controlSY = 6.0;
        doc->m_controlSZ = 0.0004;
        doc->OnSaveModel();
        doc->OnFileClose();
        path = host.project + "Wall/Wall.swm";
        host.unit = 0;
    }
    std::string path;
};

TEST_F(UnitTest, OkScalesEveryCoordinateLengthAndAPrioriValueAndClearsUndo) {
    // The question comes up inside Open, so the answer has to be queued beforehand.
    responder().AnswerPrompt(PromptAnswer::Ok);
    CMensuraDoc* doc = Open(path);
    ASSERT_NE(doc, nullptr);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "The unit of data is different. Change unit to continue loading?\n\nData Unit : "
              "[mm]\n\nSystem Unit : [m]");
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::OkCancel);
    EXPECT_EQ(doc->m_unit, 0);
    // The scaled values exist only in memory; the files still hold millimetres until the next
    // save.
    EXPECT_TRUE(doc->IsModified());
    EXPECT_DOUBLE_EQ(doc->m_points[0].x, 1.2345678);
    EXPECT_DOUBLE_EQ(doc->m_points[0].y, -2.0);
    EXPECT_DOUBLE_EQ(doc->m_points[0].z, 0.30525);
    EXPECT_DOUBLE_EQ(doc->m_points[1].z, 0.0065);
    EXPECT_DOUBLE_EQ(doc->m_polylines[0].vertices[1].y, 0.004);
    EXPECT_DOUBLE_EQ(doc->m_elevationTexts[0].z, 0.00975);
    EXPECT_DOUBLE_EQ(doc->m_tins[0]->points[0].z, 0.1);
    // Lengths and a-priori values are rounded to 6 decimals.
    EXPECT_DOUBLE_EQ(doc->m_knownLengths[0].distance, 12.345679);
    EXPECT_DOUBLE_EQ(doc->m_knownLengths[0].accuracy, 0.0025);
    EXPECT_DOUBLE_EQ(doc->m_controlSX, 0.005);
    EXPECT_DOUBLE_EQ(doc->m_controlSY, 0.006);
    // 0.0004 divided by 1000 is 0.0000004, which rounds to zero at six decimals.
    EXPECT_DOUBLE_EQ(doc->m_controlSZ, 0.0);
    // An undo step recorded before the change would bring back values in millimetres, so neither
    // undo nor redo may remain in these histories.
    const std::vector<const CHistoryFileEx*> histories = {
        &doc->m_undoFlagHistory, &doc->m_pointHistory, &doc->m_polylineLayerHistory,
        &doc->m_elevationHistory, &doc->m_orientationHistory};
    for (const CHistoryFileEx* history : histories) {
        EXPECT_FALSE(history->CanUndo());
        EXPECT_FALSE(history->CanRedo());
    }
}

TEST_F(UnitTest, CancelFailsTheOpenAndChangesNothingOnDisk) {
    // With the texture folder gone, an open that prepared the model's folder before asking would
    // have something to create. A cancelled open must leave the disk alone.
    fs::remove_all(host.project + "Wall/texture");
    const auto before = testsupport::ReadFolderBytes(host.project);
    responder().AnswerPrompt(PromptAnswer::Cancel);
    EXPECT_EQ(Open(path), nullptr);
    EXPECT_EQ(responder().prompts().size(), 1u);
    // The document that failed to open must not stay in the template's list.
    EXPECT_TRUE(models->GetDocuments().empty());
    EXPECT_EQ(testsupport::ReadFolderBytes(host.project), before);
}

TEST_F(UnitTest, USSurveyFeetAreNamedSo) {
    // The model on disk is still in millimetres, so unit 3 raises the same question; Cancel will
    // do, because the wording is what counts here.
    host.unit = 3;
    responder().AnswerPrompt(PromptAnswer::Cancel);
    EXPECT_EQ(Open(path), nullptr);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_NE(responder().prompts()[0].text.find("System Unit : [ft(U.S. Survey)]"),
              std::string::npos)
        << responder().prompts()[0].text;
}

// The incoming TINs start at ten times the heights of those in the model, so points[0].z shows for
// every name whether the old or the new one is there.
TEST_F(ModelLifecycleTest, DuplicateTinsNoForTheFirstUpdateAllForTheSecond) {
    CMensuraDoc* doc = NewModel("Pit");
    ASSERT_NE(doc, nullptr);
    doc->m_tins.push_back(MakeTin("A", "0", 1.0));
    doc->m_tins.push_back(MakeTin("B", "0", 2.0));
    doc->m_tins.push_back(MakeTin("C", "0", 3.0));
    // A list from elsewhere with new A, B and C, and a TIN without a name on a new layer.
    const std::string other = temp_dir() + "other/";
    fs::create_directories(other);
    CTinArray incoming;
    incoming.push_back(MakeTin("A", "0", 10.0));
    incoming.push_back(MakeTin("B", "0", 20.0));
    incoming.push_back(MakeTin("C", "0", 30.0));
    incoming.push_back(MakeTin("Rock", "Quarry", 40.0));
    // The list writer takes plain pointers; incoming keeps the ownership and must outlive the
    // call.
    std::vector<CTin*> list;
    for (auto& tin : incoming)
        list.push_back(tin.get());
    ASSERT_TRUE(WriteTinList(other + "in.tinlist", list, nullptr));

    // Answers are used in order: No for A, then Yes to all for B. C falls under the second answer,
    // so three duplicates give two prompts.
    responder().AnswerPrompt(PromptAnswer::No);
    responder().AnswerPrompt(PromptAnswer::YesToAll);
    // Of the four flags the second switches the question on; the last load of this test turns it
    // off.
    ASSERT_TRUE(doc->LoadTins(other + "in.tinlist", false, true, false, false));
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[0].text, "TIN 'A' already exists. Do you wish to update?");
    EXPECT_EQ(responder().prompts()[0].caption, "Update Data");
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::YesAllNoCancel);
    EXPECT_EQ(responder().prompts()[0].all_text, "Update All(&A)");
    EXPECT_EQ(responder().prompts()[1].text, "TIN 'B' already exists. Do you wish to update?");
    // A kept, B and C replaced in their places (C without a question), Rock appended.
    ASSERT_EQ(doc->m_tins.size(), 4u);
    EXPECT_EQ(doc->m_tins[0]->name, "A");
    EXPECT_DOUBLE_EQ(doc->m_tins[0]->points[0].z, 1.0);
    EXPECT_EQ(doc->m_tins[1]->name, "B");
    EXPECT_DOUBLE_EQ(doc->m_tins[1]->points[0].z, 20.0);
    EXPECT_EQ(doc->m_tins[2]->name, "C");
    EXPECT_DOUBLE_EQ(doc->m_tins[2]->points[0].z, 30.0);
    EXPECT_EQ(doc->m_tins[3]->name, "Rock");
    // A layer that the model lacks is created along with the TIN that lies on it.
    EXPECT_NE(doc->FindLayer("Quarry"), nullptr);

    // Cancel removes every TIN this call appended.
    responder().AnswerPrompt(PromptAnswer::Cancel);
    // Cancel is not a failure: the call still returns true, and the count is back at the four TINs
    // from before.
    ASSERT_TRUE(doc->LoadTins(other + "in.tinlist", false, true, false, false));
    EXPECT_EQ(doc->m_tins.size(), 4u);
    // Without the prompt a duplicate replaces its namesake at once.
    const size_t asked = responder().prompts().size();
    ASSERT_TRUE(doc->LoadTins(other + "in.tinlist", false, false, false, false));
    EXPECT_EQ(responder().prompts().size(), asked);
    // A had kept its height of 1.0 through both earlier loads and gives way only now.
    EXPECT_DOUBLE_EQ(doc->m_tins[0]->points[0].z, 10.0);
}

TEST_F(ModelLifecycleTest, SingleTinFileWritesTheModelsListAndGetsAName) {
    CMensuraDoc* doc = NewModel("Field");
    ASSERT_NE(doc, nullptr);
    const std::string other = temp_dir() + "legacy/";
    fs::create_directories(other);
    auto unnamed = MakeTin("", "Ground", 5.0);
    ASSERT_TRUE(WriteTinFile(other + "one.ti$", {unnamed.get()}, 3));
    // The list is removed so that finding it again below proves that the load wrote it.
    fs::remove(doc->ModelFilePath(".tinlist"));
    ASSERT_TRUE(doc->LoadTins(other + "one.ti$", false, true, false, true));
    ASSERT_EQ(doc->m_tins.size(), 1u);
    // A TIN without a name gets one from its layer and a four-digit number, and its file in the
    // model folder takes the same name.
    EXPECT_EQ(doc->m_tins[0]->name, "Ground.0001");
    EXPECT_NE(doc->FindLayer("Ground"), nullptr);
    EXPECT_TRUE(fs::is_regular_file(doc->ModelFilePath(".tinlist")));
    EXPECT_TRUE(fs::is_regular_file(doc->m_modelFolder + "Ground.0001.t1$"));
    // A TIN list is never written back.
    fs::remove(doc->ModelFilePath(".tinlist"));
    // Here a TIN file already in the model's folder is loaded, with other flags than before, and
    // the removed list must stay away.
    ASSERT_TRUE(doc->LoadTins(doc->m_modelFolder + "Ground.0001.t1$", false, false, true, false));
    EXPECT_FALSE(fs::exists(doc->ModelFilePath(".tinlist")));
}

// Pins the layout byte by byte: a 12-byte tag padded with zeros to 32, a four-byte count with the
// low byte first, a line feed, then one line per file with its bare name and a 0.
TEST(FoundTinList, HoldsTagCountLineFeedAndOneLinePerFile) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";
    ASSERT_TRUE(
        CModelData::WriteFoundTinList(folder + "found", {folder + "a.t1$", folder + "b.t1$"}));
    std::string expected("TINLIST_1.00", 12);
    expected.resize(32, '\0');
    // The length is given because the string holds zero bytes and would otherwise end at the first
    // one.
    expected += std::string("\x02\0\0\0\n", 5);
    expected += "a.t1$,0\nb.t1$,0\n";
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "found"), expected);
    ASSERT_TRUE(CModelData::WriteFoundTinList(folder + "empty", {}));
    // An empty list is still a complete header: 12 bytes of tag, 20 of padding, a zero count and
    // the line feed, 37 in all.
    EXPECT_EQ(
        testsupport::ReadFileBytes(folder + "empty"),
        std::string("TINLIST_1.00", 12) + std::string(20, '\0') + std::string("\0\0\0\0\n", 5));
    // A file of another folder cannot be listed: the reader would refuse its entry.
    EXPECT_FALSE(CModelData::WriteFoundTinList(folder + "other", {"/m/a.t1$"}));
    // A refused list must not leave a partly written file behind.
    EXPECT_FALSE(fs::exists(folder + "other"));
}

// Goes the whole way round: TIN files are written, found by pattern, listed, and loaded through
// the list. This ties the writer to the reader, where the test above fixes the bytes.
TEST(FoundTinList, IsReadBackByTheTinListReader) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";
    auto ground = MakeTin("Ground.0001", "Ground", 1.0);
    auto roof = MakeTin("Roof.0001", "Roof", 2.0);
    ASSERT_TRUE(WriteTinFile(folder + "Ground.0001.t1$", {ground.get()}, 3));
    ASSERT_TRUE(WriteTinFile(folder + "Roof.0001.t1$", {roof.get()}, 3));
    std::vector<std::string> found;
    FindFilesInFolder(folder, "*.t1$", found, "", false);
    ASSERT_EQ(found.size(), 2u);
    ASSERT_TRUE(CModelData::WriteFoundTinList(folder + "m.tinlist", found));
    CTinArray tins;
    ASSERT_TRUE(ReadTinList(folder + "m.tinlist", tins, nullptr, nullptr));
    ASSERT_EQ(tins.size(), 2u);
    std::vector<std::string> layers{tins[0]->layer, tins[1]->layer};
    // The order in which a folder search finds its files is not relied upon, so the layers are
    // sorted before they are compared.
    std::sort(layers.begin(), layers.end());
    EXPECT_EQ(layers, (std::vector<std::string>{"Ground", "Roof"}));
}

// A backup copy is not a save: path, title, folder and modified flag must come out as they went
// in, and just m_changedSinceBackup is cleared. The test then makes a second copy and a regular
// save to follow what becomes of the old copies.
TEST_F(ModelLifecycleTest, BackupCopyLeavesTheDocumentAsItWasAndGoesToSuffixTwo) {
    CMensuraDoc* doc = NewModel("Quay");
    ASSERT_NE(doc, nullptr);
    AddData(*doc);
    const std::string path = doc->GetPathName();
    const std::string folder = doc->m_modelFolder;
    ASSERT_TRUE(doc->IsModified());
    ASSERT_EQ(doc->m_changedSinceBackup, 1);

    doc->MakeBackupCopy();
    const std::string first = host.backup + "Quay/";
    EXPECT_EQ(doc->m_backupFolder, first);
    EXPECT_TRUE(fs::is_regular_file(first + "Quay.swm"));
    EXPECT_TRUE(fs::is_regular_file(first + "Quay.point"));
    EXPECT_EQ(doc->GetPathName(), path);
    EXPECT_EQ(doc->GetTitle(), "Quay");
    EXPECT_EQ(doc->m_modelFolder, folder);
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(doc->m_changedSinceBackup, 0);
    // The model's own folder is untouched by the copy.
    EXPECT_NE(testsupport::ReadFileBytes(folder + "Quay.point"),
              testsupport::ReadFileBytes(first + "Quay.point"));

    // A further change gives the second copy something new to hold. The name Quay is still taken
    // by the first copy, so the second goes to Quay_2.
    doc->SetModifiedFlag(true);
    doc->MakeBackupCopy();
    EXPECT_EQ(doc->m_backupFolder, host.backup + "Quay_2/");
    EXPECT_TRUE(fs::is_regular_file(host.backup + "Quay_2/Quay.swm"));
    EXPECT_FALSE(fs::exists(first));  // replaced once the second was written

    // A regular save removes the copy.
    doc->OnSaveModel();
    EXPECT_FALSE(fs::exists(host.backup + "Quay_2"));
    // The remembered folder is cleared together with the copy, so nothing later refers to a folder
    // that is gone.
    EXPECT_TRUE(doc->m_backupFolder.empty());
}

TEST_F(ModelLifecycleTest, BackupCopyNeedsAProject) {
    CMensuraDoc* doc = NewModel("Lone");
    ASSERT_NE(doc, nullptr);
    // The project is closed after the model exists, since creating the model uses the project
    // folder.
    host.projectOpen = false;
    doc->SetModifiedFlag(true);
    doc->MakeBackupCopy();
    EXPECT_TRUE(doc->m_backupFolder.empty());
    // The mark stays set because no copy was made, so the change still counts as not backed up.
    EXPECT_EQ(doc->m_changedSinceBackup, 1);
    EXPECT_FALSE(fs::exists(host.backup + "Lone"));
}

TEST_F(ModelLifecycleTest, SaveUnderANewPathCopiesTheModelAndMovesTheDocument) {
    CMensuraDoc* doc = NewModel("Old");
    ASSERT_NE(doc, nullptr);
    AddData(*doc);
    // The target folder is made here before the document is saved into it.
    fs::create_directories(host.project + "New");
    ASSERT_TRUE(doc->OnSaveDocument(host.project + "New/New.swm"));
    // After the save the document lives at the new path. Files named after the model change their
    // name, Old to New, while a TIN's file keeps the name of its TIN.
    EXPECT_EQ(doc->GetPathName(), host.project + "New/New.swm");
    EXPECT_EQ(doc->GetTitle(), "New");
    EXPECT_EQ(doc->m_modelFolder, host.project + "New/");
    EXPECT_TRUE(fs::is_regular_file(host.project + "New/New.point"));
    EXPECT_TRUE(fs::is_regular_file(host.project + "New/Surface.t1$"));
}

TEST_F(ModelLifecycleTest, ClosingWhileScanningKeepsTheModelOpen) {
    CMensuraDoc* doc = NewModel("Scan");
    ASSERT_NE(doc, nullptr);
    // This flag stands for a busy instrument; the next test reaches the same message through the
    // scanning flag.
    host.busy = true;
    doc->OnCloseDocument();
    ASSERT_EQ(models->GetDocuments().size(), 1u);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Now Scanning. Stop the scanning operation.");
    host.busy = false;
    // A refused close leaves the document whole, so the same pointer serves for a second try.
    doc->OnCloseDocument();
    EXPECT_TRUE(models->GetDocuments().empty());
    EXPECT_EQ(host.current, nullptr);
}

// The document moves from Quay to Pier on the way, so the later checks also show that closing uses
// the current path and not the first one.
TEST_F(ModelLifecycleTest, ClosingStepsAndTheProjectEntryOfASave) {
    CMensuraDoc* doc = NewModel("Quay");
    ASSERT_NE(doc, nullptr);
    const std::string path = host.project + "Quay/Quay.swm";
    // A save tells the project where the model now is, also when the path stays.
    host.entries.clear();
    doc->SetModifiedFlag(true);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_EQ(host.entries, std::vector<std::string>{path + " -> " + path});
    fs::create_directories(host.project + "Pier");
    ASSERT_TRUE(doc->OnSaveDocument(host.project + "Pier/Pier.swm"));
    EXPECT_EQ(host.entries.back(), path + " -> " + host.project + "Pier/Pier.swm");

    // A scan running keeps the model open, as does an image document that will not close.
    host.scanning = true;
    doc->OnCloseDocument();
    EXPECT_EQ(models->GetDocuments().size(), 1u);
    EXPECT_EQ(responder().prompts().back().text, "Now Scanning. Stop the scanning operation.");
    host.scanning = false;
    host.imagesRefuse = true;
    doc->OnCloseDocument();
    EXPECT_EQ(models->GetDocuments().size(), 1u);
    // The mark must still be there after a refused close: the steps that belong to a real close
    // may not run before the image documents have agreed.
    EXPECT_TRUE(host.marks.empty());
    // Closing the last model ends its tool and takes the bold mark off its entry.
    host.imagesRefuse = false;
    // Emptied so that the single 0 expected below can come from nothing but the close.
    host.toolModes.clear();
    doc->OnCloseDocument();
    EXPECT_TRUE(models->GetDocuments().empty());
    EXPECT_EQ(host.marks, std::vector<std::string>{host.project + "Pier/Pier.swm 0"});
    EXPECT_EQ(host.toolModes, std::vector<int>{0});
    EXPECT_EQ(host.current, nullptr);
}

// The laser scanner's control sheet: it notes each close request and whether its model
// was still open then (its close reads the model).
class ScannerSheetStandIn : public QDialog {
public:
    // Takes a function and not a value, because the question has to be asked at the moment the
    // sheet closes.
    explicit ScannerSheetStandIn(std::function<bool()> modelOpen) : modelOpen_(modelOpen) {}
    int closes = 0;
    bool modelWasOpen = false;

protected:
    // Notes the request and then lets QDialog handle it, so the sheet really disappears and
    // isVisible can be checked.
    void closeEvent(QCloseEvent* event) override {
        ++closes;
        // After OnCloseDocument has returned the model is gone in each case, so the order of the
        // two closes can be seen only from in here.
        modelWasOpen = modelOpen_();
        QDialog::closeEvent(event);
    }

private:
    std::function<bool()> modelOpen_;
};

TEST_F(ModelLifecycleTest, ClosingTheModelClosesAShownScannerSheetFirst) {
    // A hidden station model of an instrument session is closed and opened again while
    // the sheet works on: it leaves the sheet alone.
    const struct {
        const char* label;
        bool shown;
        bool stationModel;
        int closes;
    } cases[] = {
        {"shown", true, false, 1}, {"hidden", false, false, 0}, {"station", true, true, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The label goes into the name because the folders of earlier rounds remain, and a name
        // with a folder would be refused.
        CMensuraDoc* doc = NewModel(std::string("Scan") + c.label);
        ASSERT_NE(doc, nullptr);
        doc->m_stationModel = c.stationModel ? 1 : 0;
        ScannerSheetStandIn sheet([this] { return !models->GetDocuments().empty(); });
        if (c.shown)
            sheet.show();
        host.scannerSheet = &sheet;
        doc->OnCloseDocument();
        // The sheet lives on the stack of this round; the host must drop the pointer before the
        // next round creates a model.
        host.scannerSheet = nullptr;
        EXPECT_TRUE(models->GetDocuments().empty());
        EXPECT_EQ(sheet.closes, c.closes);
        // The flag starts as false and is set during a close, so it is true only where a close is
        // expected and came while the model was still open.
        EXPECT_EQ(sheet.modelWasOpen, c.closes == 1);
        // For the station model this asks for a sheet still on screen; the sheet that was not
        // shown stays invisible without a close.
        EXPECT_EQ(sheet.isVisible(), c.shown && c.closes == 0);
    }
}

TEST_F(ModelLifecycleTest, AFolderWithOnlyTheArchiveOpensAsAnEmptyModel) {
    CMensuraDoc* doc = NewModel("Bare");
    ASSERT_NE(doc, nullptr);
    const std::string folder = doc->m_modelFolder;
    doc->OnFileClose();
    // Everything beside the .swm file goes, the subfolders included.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().extension() != ".swm")
            fs::remove_all(entry.path());
    CMensuraDoc* back = Open(folder + "Bare.swm");
    ASSERT_NE(back, nullptr);
    // Missing companion files count as empty lists, not as a failed open, and the model still has
    // its layer "0".
    ASSERT_EQ(back->m_layers.size(), 1u);
    EXPECT_EQ(back->m_layers[0].name, "0");
    EXPECT_TRUE(back->m_points.empty());
    EXPECT_TRUE(back->m_tins.empty());
}

TEST_F(ModelLifecycleTest, ImageListEntriesWithoutTheirCameraAreDropped) {
    CMensuraDoc* doc = NewModel("Photo");
    ASSERT_NE(doc, nullptr);
    CCamera camera;
    camera.name = "Cam";
    doc->m_cameras.push_back(camera);
    doc->OnSaveModel();
    // Written after the save, so the save cannot replace it. The two lists are read in pairs:
    // left.bmp belongs to Cam, right.bmp to Gone, a camera the model does not have.
    ASSERT_TRUE(WriteImageList(doc->ModelFilePath(".imagelist"), {"Cam", "Gone"},
                               {"left.bmp", "right.bmp"}));
    const std::string path = doc->GetPathName();
    doc->OnFileClose();
    CMensuraDoc* back = Open(path);
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->m_cameras.size(), 1u);
    // The camera keeps the image name without its extension, and the entry for Gone is dropped
    // without failing the open.
    EXPECT_EQ(back->m_cameras[0].strings, std::vector<std::string>{"left"});
}

}  // namespace

namespace {

// The demonstration model opens as the program opens it: cameras with their images, the
// control points on their layer, the outlines, the TIN and a thumbnail per image.
TEST_F(ModelLifecycleTest, TheDemonstrationModelOpens) {
    // Opened from a copy, so whatever the program writes beside the model does not reach the
    // samples.
    const std::string copy = temp_dir() + "Monument";
    fs::copy(testsupport::SourceDir() + "/samples/Monument", copy);
    CMensuraDoc* doc = Open(copy + "/Monument.swm");
    ASSERT_NE(doc, nullptr);
    // No prompt also means no unit question: the model's unit agrees with the host's default of 0.
    EXPECT_TRUE(responder().prompts().empty());
    ASSERT_EQ(doc->m_cameras.size(), 1u);
    EXPECT_EQ(doc->m_cameras[0].strings, (std::vector<std::string>{"img_1", "img_2", "img_3"}));
    EXPECT_EQ(doc->m_imageList.GetCount(), 3);
    EXPECT_EQ(doc->m_pairLeftNames.size(), 2u);
    EXPECT_EQ(doc->m_points.size(), 11u);
    EXPECT_EQ(doc->m_controlPointLayer, "GCP");
    EXPECT_EQ(doc->m_polylines.size(), 2u);
    ASSERT_EQ(doc->m_tins.size(), 1u);
    EXPECT_EQ(doc->m_tins[0]->name, "Courtyard");
    // A lower bound is enough to show that a real surface was loaded, without tying the test to an
    // exact number of triangles.
    EXPECT_GT(doc->m_tins[0]->triangles.GetSize(), 100);
    EXPECT_FALSE(doc->IsModified());
}

}  // namespace

namespace {

// A change of thumbnail size rebuilds the tiles while image windows hold their photographs
// mapped: every tile comes back at the new size, its label and selection kept.
TEST_F(ModelLifecycleTest, ThumbnailsAreRebuiltWhileImageWindowsHoldThePhotographs) {
    const std::string copy = temp_dir() + "Monument";
    fs::copy(testsupport::SourceDir() + "/samples/Monument", copy);
    CMensuraDoc* doc = Open(copy + "/Monument.swm");
    ASSERT_NE(doc, nullptr);
    const std::vector<std::string> names = {"img_1.bmp", "img_2.bmp", "img_3.bmp"};
    // These stay loaded until the test ends, so each rebuild below reads photographs that are in
    // use elsewhere.
    std::vector<CDib> windows(names.size());
    for (size_t i = 0; i < names.size(); ++i)
        ASSERT_TRUE(windows[i].Load(copy + "/" + names[i], "")) << names[i];
    // Leaves tile 2 as the single selected one, so the checks on tiles 0 and 2 would notice a
    // selection that was lost or spread.
    doc->m_imageList.ClearSelection();
    doc->m_imageList.Select(2, 1);
    for (const int size : {2, 1, 0}) {
        SCOPED_TRACE(size);
        doc->SetThumbnailSize(size);
        ASSERT_TRUE(doc->RebuildThumbnails(names, doc->m_imageList));
        int width = 0, height = 0;
        // The expected size comes from the model's own function, so the test fixes no pixel
        // numbers, only that the tiles follow the chosen size.
        CModelData::GetThumbnailSize(size, width, height);
        ASSERT_EQ(doc->m_imageList.GetCount(), 3);
        for (int i = 0; i < 3; ++i) {
            // The labels are the names handed to RebuildThumbnails, extension included and in the
            // same order.
            EXPECT_EQ(doc->m_imageList.GetLabel(i), names[size_t(i)]);
            EXPECT_EQ(doc->m_imageList.GetTile(i)->Width(), width);
            EXPECT_EQ(doc->m_imageList.GetTile(i)->Height(), height);
        }
        EXPECT_FALSE(doc->m_imageList.IsSelected(0));
        EXPECT_TRUE(doc->m_imageList.IsSelected(2));
    }
    EXPECT_TRUE(responder().prompts().empty());
}

}  // namespace
