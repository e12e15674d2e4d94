// The TIN steps of the model document's life: TINs and textures kept through a save, a
// close and an open, the texture of a deleted TIN removed from the model folder on save,
// undo through the TIN and texture histories across a save, and Layer Setting's deletion of a
// layer undone to the same stored bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/layer_setting_dlg.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/cl3_file.h"
#include "pointcloud/tests/cloud_sets.h"
#include "res/resources.h"
#include "surface/tin_commands.h"
#include "tests/support/file_bytes.h"
#include "workspace/lists/model_lists.h"

namespace {

namespace fs = std::filesystem;

// Adds nothing to the base view. The document template asks for a view factory, while these tests
// look at the document and its files and at nothing drawn.
class PlainTinView : public platform::View {};

// Answers the document's questions about settings and project from two public fields. SetUp fills
// them before it registers the host, so a model created later already finds its folders.
class TinHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    bool IsProjectOpen() const override { return true; }
    // Accepts the fixed name "Site" without a dialog, so a new model can be created with nobody to
    // answer. Each test here creates one model, so the fixed name is enough.
    bool AskNewModelName(std::string& name) override {
        name = "Site";
        return true;
    }
    CModelSettings settings;
    std::string project;
};

class ModelTinsTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // The string has newline-separated fields, the first of them empty, and includes the *.swm
        // filter and the extension. The template below is built with the same number 129, so the
        // two have to change together.
        platform::RegisterStrings(
            {{129,
              "\nKestra Scene Weaver\nModel\nModel Files(*.swm)\n.SWM\nSceneWeaver.Document\n"
              "SceneWeaver Document"}});
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        // The project folder is made on disk here, whereas the temp folder above is only named.
        fs::create_directories(host.project);
        SetModelHost(&host);
        // The document comes from its factory as a unique_ptr, the frame and the view as plain new
        // pointers that nothing in this fixture deletes.
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new PlainTinView; });
    }
    // The template goes first, while the host is still registered. The host is a member registered
    // by address, so it has to be unregistered before the fixture is destroyed.
    void TearDown() override {
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // An empty path asks the template for a new document. The cast holds because the template's
    // factory makes only CMensuraDoc, and a null result stays null for the caller to check.
    CMensuraDoc* NewModel() { return static_cast<CMensuraDoc*>(models->OpenDocumentFile("")); }
    CMensuraDoc* Open(const std::string& path) {
        return static_cast<CMensuraDoc*>(models->OpenDocumentFile(path));
    }
    // Adds the corners of a 10 x 10 square and one inner point at (4, 6), with one corner 1 higher
    // and the inner point 2 higher. Five points with four on the outline triangulate into 2 * 5 -
    // 2 - 4 = 4 triangles, a number the reopening test relies on.
    static void AddPoints(CMensuraDoc& doc, double z) {
        for (const CXYZ0& c : {CXYZ0{0, 0, z}, CXYZ0{10, 0, z}, CXYZ0{10, 10, z + 1},
                               CXYZ0{0, 10, z}, CXYZ0{4, 6, z + 2}}) {
            CXYZ p(c.x, c.y, c.z);
            p.layer = "0";
            doc.m_points.push_back(p);
        }
    }
    // Builds from the model's own points, as no clouds are passed, and accepts only a return of 1.
    // The layer also names the TIN: "Roof" gives "Roof.0001", and the texture and file names in
    // the tests follow from that.
    static bool Build(CMensuraDoc& doc, const std::string& layer) {
        CTinBuildRequest request;
        request.layer = layer;
        return surface::BuildTinFromModel(doc, request, nullptr) == 1;
    }
    // Drops the numbers that are read along with the names. A list without entries gives an empty
    // vector, which is what the deletion test looks for.
    static std::vector<std::string> ListedNames(const std::string& list) {
        std::vector<std::string> names;
        std::vector<int> numbers;
        ReadNameNumberList(list, names, numbers, 37);
        return names;
    }

    TinHost host;
    std::unique_ptr<platform::DocTemplate> models;
    platform::RecordingPrompts prompts;
};

TEST_F(ModelTinsTest, SaveCloseAndOpenKeepEveryTinAndTexture) {
    CMensuraDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    AddPoints(*doc, 1.0);
    ASSERT_TRUE(Build(*doc, "Ground"));
    ASSERT_TRUE(Build(*doc, "Roof"));
    // The length 18 is two bytes, 14 characters of text with its spaces, and two bytes. The test
    // compares bytes only, so the content need not be a real picture.
    const std::string jpeg("\xFF\xD8 roof texture \xFF\xD9", 18);
    // The texture belongs to its TIN through the name alone, "Roof.0001" plus ".jpg". It goes into
    // the working folder before the save, because the save is what carries it into the model
    // folder.
    ASSERT_TRUE(testsupport::WriteFileBytes(doc->m_textureTempFolder + "Roof.0001.jpg", jpeg));
    // Copied out while the document is open, since the path is needed again after OnCloseDocument,
    // when doc is no longer used.
    const std::string path = doc->GetPathName();
    const std::string folder = doc->m_modelFolder;
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // The list holds file names with their suffix, in the order in which the TINs were built. Once
    // loaded, the TINs are named without the suffix.
    EXPECT_EQ(ListedNames(doc->ModelFilePath(".tinlist")),
              (std::vector<std::string>{"Ground.0001.t1$", "Roof.0001.t1$"}));
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "texture/Roof.0001.jpg"), jpeg);
    doc->OnCloseDocument();

    CMensuraDoc* again = Open(path);
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->m_tins.size(), 2u);
    EXPECT_EQ(again->m_tins[0]->name, "Ground.0001");
    EXPECT_EQ(again->m_tins[1]->name, "Roof.0001");
    EXPECT_EQ(again->m_tins[1]->triangles.GetSize(), 4);
    // Opening has put the texture back into the working folder of the new document, which is where
    // an edit or the next save would look for it.
    EXPECT_EQ(testsupport::ReadFileBytes(again->m_textureTempFolder + "Roof.0001.jpg"), jpeg);
    again->OnCloseDocument();
}

// A one-block cloud of the points (x, y, z) in that order.
void WriteCloudPoints(const std::string& path, const std::vector<CXYZ0>& points) {
    cloudtest::WriteOneBlockCloud(path, points);
}

// Turns the vertices into sorted text, so two TINs compare equal whatever order their points are
// stored in. The sort is by characters and not by value, so an expected list must use the same
// "%.3f" format and the same sort.
std::vector<std::string> Vertices(const CTin& tin) {
    std::vector<std::string> v;
    for (int i = 0; i < tin.points.GetSize(); ++i)
        v.push_back(
            platform::Format("%.3f %.3f %.3f", tin.points[i].x, tin.points[i].y, tin.points[i].z));
    std::sort(v.begin(), v.end());
    return v;
}

// "Create TIN" takes the points of the clouds that are shown, every step-th of them as the
// dialog's decimation asks (a plain cloud steps step x step records); a cloud on a layer that
// is switched off gives none.
TEST_F(ModelTinsTest, CreateTinTakesTheShownCloudsAtTheChosenDecimation) {
    CMensuraDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    const std::string folder = doc->m_modelFolder;
    // 5 x 5 points 1 m apart, height 100 + x + y / 10.
    std::vector<CXYZ0> scan;
    // With x running fastest, record number 5 * y + x holds the point (x, y). Record 13, for
    // example, is (3, 2) at height 103.2. The decimation check below depends on this order.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            scan.push_back(CXYZ0(x, y, 100 + x + y / 10.0));
    WriteCloudPoints(folder + "scan.cl3", scan);
    // Three points far from the scan and at another height: if the switched-off layer were not
    // respected, they would show in the count as 28 and among the vertices.
    WriteCloudPoints(folder + "off.cl3", {{50, 50, 7}, {51, 50, 7}, {50, 51, 7}});
    CLayer off;
    off.name = "Off";
    off.on = 0;
    doc->m_layers.push_back(off);
    // The lists run in parallel, one entry for each cloud, which puts scan.cl3 on layer "0" and
    // off.cl3 on "Off".
    ASSERT_TRUE(WritePtCldList(doc->ModelFilePath(".cloudlist"), {"scan.cl3", "off.cl3"},
                               {"0", "Off"}, {0, 0}, {1, 1}));
    ASSERT_TRUE(doc->LoadCloudList(doc->ModelFilePath(".cloudlist")));
    CSurfaceClouds* clouds = doc->GetSurfaceClouds();
    ASSERT_NE(clouds, nullptr);
    EXPECT_EQ(clouds->CountPoints(), 25) << "the count the dialog proposes its step from";

    // With points and polylines hidden, the clouds are the only source left for the TIN. The last
    // build of this test needs that too, as it must find nothing at all.
    doc->m_showPoints = 0;
    doc->m_showPolylines = 0;
    CTinBuildRequest request;
    request.layer = "Ground";
    request.includeClouds = 1;
    ASSERT_EQ(surface::BuildTinFromModel(*doc, request, clouds), 1);
    ASSERT_EQ(doc->m_tins.size(), 1u);
    std::vector<std::string> all;
    for (const CXYZ0& p : scan)
        all.push_back(platform::Format("%.3f %.3f %.3f", p.x, p.y, p.z));
    std::sort(all.begin(), all.end());
    EXPECT_EQ(Vertices(*doc->m_tins[0]), all);
    // The 4 x 4 cells of the grid give two triangles each, 32 in all.
    EXPECT_EQ(doc->m_tins[0]->triangles.GetSize(), 32);

    // Step 2: every fourth record, 0, 4, ..., 24.
    request.step = 2;
    ASSERT_EQ(surface::BuildTinFromModel(*doc, request, clouds), 1);
    std::vector<std::string> fourth;
    // Seven records remain: 0, 4, 8, 12, 16, 20 and 24, which are (0,0), (4,0), (3,1), (2,2),
    // (1,3), (0,4) and (4,4).
    for (size_t i = 0; i < scan.size(); i += 4)
        fourth.push_back(platform::Format("%.3f %.3f %.3f", scan[i].x, scan[i].y, scan[i].z));
    std::sort(fourth.begin(), fourth.end());
    // The second build used the same layer, and its TIN is again found at index 0: the new TIN has
    // taken the place of the 25-point one.
    EXPECT_EQ(Vertices(*doc->m_tins[0]), fourth);

    // The clouds stay out while the clouds are not shown.
    request.includeClouds = 0;
    // The clouds are still passed in, but the request leaves them out, so there is nothing to
    // triangulate and no TIN is counted.
    EXPECT_EQ(surface::BuildTinFromModel(*doc, request, clouds), 0);
    doc->OnCloseDocument();
}

TEST_F(ModelTinsTest, SavingRemovesADeletedTinsTextureAndUndoStillBringsItBack) {
    CMensuraDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    AddPoints(*doc, 1.0);
    ASSERT_TRUE(Build(*doc, "Roof"));
    const std::string jpeg("\xFF\xD8 roof \xFF\xD9", 10);
    // The same texture lives in two places: work is the copy the open document uses, saved is the
    // one in the model folder, which changes only with a save.
    const std::string work = doc->m_textureTempFolder + "Roof.0001.jpg";
    ASSERT_TRUE(testsupport::WriteFileBytes(work, jpeg));
    const std::string path = doc->GetPathName();
    const std::string saved = doc->m_modelFolder + "texture/Roof.0001.jpg";
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // Shows that the file was there, so that its absence after the second save means it was
    // removed.
    ASSERT_TRUE(fs::exists(saved));

    ASSERT_TRUE(surface::DeleteAllTins(*doc));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_FALSE(fs::exists(saved));
    EXPECT_TRUE(ListedNames(doc->ModelFilePath(".tinlist")).empty());

    // Undo after the save finds the TIN and its texture in their histories.
    doc->Undo();
    // One undo step reverses the deletion even though a save came between. The texture is back in
    // the working folder at this point, and the save that follows writes it to the model folder
    // again.
    ASSERT_EQ(doc->m_tins.size(), 1u);
    EXPECT_EQ(doc->m_tins[0]->name, "Roof.0001");
    EXPECT_EQ(testsupport::ReadFileBytes(work), jpeg);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_EQ(testsupport::ReadFileBytes(saved), jpeg);
    doc->OnCloseDocument();
}

TEST_F(ModelTinsTest, LayerSettingDeletesALayersTinsAndUndoRestoresTheirBytes) {
    // OnLayerSetting opens the program's own dialogs, so their strings and templates must be
    // registered before the command runs.
    platform::ResourceSet set;
    platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
    platform::RegisterResourceStrings(set);
    platform::RegisterDialogTemplates(set);
    CMensuraDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    AddPoints(*doc, 1.0);
    // Enters both layers in the layer table, because the test looks Roof up there and uses its
    // position as the row in the dialog.
    doc->EnsureLayer("Ground");
    doc->EnsureLayer("Roof");
    ASSERT_TRUE(Build(*doc, "Ground"));
    ASSERT_TRUE(Build(*doc, "Roof"));
    const std::string jpeg("\xFF\xD8 roof \xFF\xD9", 10);
    ASSERT_TRUE(testsupport::WriteFileBytes(doc->m_textureTempFolder + "Roof.0001.jpg", jpeg));
    const std::string path = doc->GetPathName();
    const std::string folder = doc->m_modelFolder;
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // The bytes are taken before the deletion, to be compared with what a save writes after the
    // undo.
    const std::string tinBytes = testsupport::ReadFileBytes(folder + "Roof.0001.t1$");
    const std::string listBytes = testsupport::ReadFileBytes(doc->ModelFilePath(".tinlist"));
    // Without this check, an empty read here would match an empty read at the end and the
    // comparison would prove nothing.
    ASSERT_FALSE(tinBytes.empty());

    // Stays -1 if the layer is missing, which the assertion below catches before the value is used
    // as a list row.
    int roof = -1;
    for (size_t i = 0; i < doc->m_layers.size(); ++i)
        if (doc->m_layers[i].name == "Roof")
            roof = static_cast<int>(i);
    ASSERT_GE(roof, 0);
    // The answers are queued before the command starts, because OnLayerSetting does not return
    // until its dialogs are done. Modal answers are used in the order given, Layer Setting first
    // and the Delete Layer question second.
    responder().AnswerModal([roof](QDialog& d) {
        using namespace platform::testing;
        Choose(d, CLayerDialog::kIdList, roof);
        dynamic_cast<CLayerDialog&>(d).OnDelete();
        PressOk(d);
        return d.result();
    });
    responder().AnswerPrompt(platform::PromptAnswer::Yes);  // the layers will be deleted
    responder().AnswerModal([](QDialog& ask) {  // and their drawings (Delete Layer: Yes)
        platform::testing::PressOk(ask);
        return ask.result();
    });
    doc->OnLayerSetting();
    // Confirms that both questions came up: a deletion that skipped one would leave its answer
    // unused.
    EXPECT_TRUE(responder().AllAnswersUsed());
    ASSERT_EQ(doc->m_tins.size(), 1u);
    EXPECT_EQ(doc->m_tins[0]->layer, "Ground");
    // The working copy disappears with the deletion itself, whereas the copy in the model folder
    // is checked only after the next save.
    EXPECT_FALSE(fs::exists(doc->m_textureTempFolder + "Roof.0001.jpg"));
    ASSERT_TRUE(doc->OnSaveDocument(path));
    EXPECT_FALSE(fs::exists(folder + "texture/Roof.0001.jpg"));

    // A single step has to bring back the layer, its TIN and the texture together.
    doc->Undo();
    ASSERT_EQ(doc->m_tins.size(), 2u);
    EXPECT_NE(doc->FindLayerIndex("Roof"), -1);
    ASSERT_TRUE(doc->OnSaveDocument(path));
    // Equal bytes are a stricter test than equal names: the rebuilt TIN file and the order of the
    // list must match the first save exactly.
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "Roof.0001.t1$"), tinBytes);
    EXPECT_EQ(testsupport::ReadFileBytes(doc->ModelFilePath(".tinlist")), listBytes);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "texture/Roof.0001.jpg"), jpeg);
    doc->OnCloseDocument();
}

TEST_F(ModelTinsTest, ClosingRemovesTinFilesTheSavedListDoesNotName) {
    CMensuraDoc* doc = NewModel();
    ASSERT_NE(doc, nullptr);
    const std::string folder = doc->m_modelFolder;
    AddPoints(*doc, 1.0);
    ASSERT_TRUE(Build(*doc, "Roof"));
    ASSERT_TRUE(doc->OnSaveDocument(doc->GetPathName()));
    // Written after the save and shaped like a TIN file name, but absent from the saved list. As
    // no further save follows, only the closing can remove it.
    ASSERT_TRUE(testsupport::WriteFileBytes(folder + "Stray.0001.t1$", "stray"));
    doc->OnCloseDocument();
    EXPECT_TRUE(fs::exists(folder + "Roof.0001.t1$"));
    EXPECT_FALSE(fs::exists(folder + "Stray.0001.t1$"));
}

}  // namespace
