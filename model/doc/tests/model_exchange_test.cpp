// The model's point-file, site and elevation-text commands run as the menu runs them: the
// file dialog, the option and column dialogs, the undo step, the default layer, the
// coordinate order and the messages, with the files checked byte for byte.
#include <gtest/gtest.h>

#include <QDialog>
#include <QTableWidget>

#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "dialogs/app_link.h"
#include "dialogs/csv_item_set_dlg.h"
#include "dialogs/option_dlgs.h"
#include "exchange/dxf/palette.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/profile.h"
#include "platform/base/prompt.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::PressOk;

// The document template needs a factory for a view. The tests work on the document alone, so the
// base class's behaviour is enough.
class ExchangePlainView : public platform::View {};

// Stands in for the application around the document: a project is open and every new model is
// named "Site", so creating one needs no answer from a dialog.
class ExchangeHost : public CModelHost {
public:
    // Returns a copy, so a change to the settings member reaches the document the next time it
    // asks.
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

// Opens one new model per test and queues dialog answers with responder() before a command runs.
// The document reaches host and program through plain pointers, so both must outlive it and be
// unregistered in TearDown.
class ModelExchangeTest : public platform::testing::UiTest {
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
        // temp_dir() is joined without a separator, so it has to end in one. The project folder is
        // created before the model that will live in it.
        host.project = temp_dir() + "project/";
        host.settings.tempFolder = temp_dir() + "kestra";
        fs::create_directories(host.project);
        // Both hosts are registered before the document is opened, so whatever it asks while being
        // created is already answered.
        SetModelHost(&host);
        SetAppLinkHost(&program);
        models = std::make_unique<platform::DocTemplate>(
            129, [] { return std::make_unique<CMensuraDoc>(); },
            [] { return new platform::MdiChildFrame; }, [] { return new ExchangePlainView; });
        // An empty path opens a new document instead of reading a file. The cast holds because the
        // factory above makes nothing but CMensuraDoc.
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(doc, nullptr);
    }
    void TearDown() override {
        // doc is still null when SetUp stopped at its assertion. Clearing the flag keeps the
        // test's edits from counting as unsaved work when the document goes.
        if (doc)
            doc->SetModifiedFlag(false);
        // The template goes first, while the hosts are still registered, so that nothing called
        // during the teardown finds them missing.
        models.reset();
        SetAppLinkHost(nullptr);
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // Asserts that the document handled the command, not that it succeeded: a refused file still
    // passes here and shows in Messages(). A failed assertion leaves Run alone, and the calling
    // test carries on.
    void Run(unsigned id) { ASSERT_TRUE(doc->OnCmdMsg(id, nullptr)); }
    std::string Folder() const { return doc->m_modelFolder; }
    void Write(const std::string& name, const std::string& bytes) {
        testsupport::WriteFileBytes(Folder() + name, bytes);
    }
    // The texts of all prompts so far, oldest first. They are not cleared between commands, so
    // back() is the latest one, and it needs at least one prompt to have come up.
    std::vector<std::string> Messages() {
        std::vector<std::string> texts;
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        return texts;
    }
    // The next modal dialogs are accepted as they come up.
    void AcceptDialogs(int n) {
        // Answers are queued, one per dialog in the order they will appear, so this has to be
        // called before Run. n must match the number of dialogs the command brings up.
        for (int i = 0; i < n; ++i)
            responder().AnswerModal([](QDialog& d) {
                PressOk(d);
                return d.result();
            });
    }
    // Puts a point straight into the model, without a command. The colour is set on the layer, not
    // on the point, so a later call for the same layer with another colour changes it for the
    // earlier points too.
    void AddPoint(const std::string& layer, const std::string& name, double x, double y, double z,
                  int colour = 7) {
        // The layer must exist before its index is looked up, because the index is cast to size_t
        // and used without a check.
        doc->EnsureLayer(layer);
        doc->m_layers[static_cast<size_t>(doc->FindLayerIndex(layer))].colour = colour;
        CXYZ p(name, x, y, z);
        p.layer = layer;
        doc->m_points.push_back(p);
    }

    // The program's coordinate system as the test sets it.
    struct Coordinates : CAppLinkHost {
        int GetCoordinateSystem() const override { return system; }
        int system = 0;
    } program;
    ExchangeHost host;
    std::unique_ptr<platform::DocTemplate> models;
    // Not owned here: it comes from the template's OpenDocumentFile and is not used after models
    // is reset.
    CMensuraDoc* doc = nullptr;
};

TEST_F(ModelExchangeTest, CsvImportTakesTheFittingLinesOntoTheFileLayerAsControlLayer) {
    // The middle line has three fields, one of them empty. It is dropped without failing the file,
    // so two of the three lines arrive.
    Write("survey points.csv", "P1,1,2,3\r\na,,2\r\nP2,4,5,6\r\n");
    // A control layer and a shift are set beforehand to show that the import replaces the first
    // and puts the second back to 0.
    doc->m_controlPointLayer = "Control";
    doc->m_controlSX = 5;
    responder().AnswerFileDialog(Folder() + "survey points.csv");
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdLoadPointFile);
    ASSERT_EQ(doc->m_points.size(), 2u);
    EXPECT_EQ(doc->m_points[1].name, "P2");
    // The layer is made from the file name with both the blank and the dot turned into
    // underscores. The gcp import below treats blanks differently.
    EXPECT_EQ(doc->m_points[1].layer, "survey_points_csv");
    EXPECT_DOUBLE_EQ(doc->m_points[1].z, 6.0);
    EXPECT_EQ(doc->m_controlPointLayer, "survey_points_csv");
    EXPECT_EQ(doc->m_controlSX, 0.0);
    EXPECT_EQ(Messages().back(), "2 points were loaded.");
    // Proves that the option dialog really came up; an unused answer would be left in the queue.
    EXPECT_TRUE(responder().AllAnswersUsed());

    // One undo takes the whole import away.
    doc->Undo();
    // The points were added in one undo step, so a single Undo empties the list and not just its
    // last entry.
    EXPECT_TRUE(doc->m_points.empty());
}

TEST_F(ModelExchangeTest, SurveyingOrderSwapsXAndYInTheColumnLayoutsOnly) {
    // Has to be set before the import, which reads it through the registered program host.
    program.system = 1;
    Write("p.csv", "P1,1,2,3\r\n");
    responder().AnswerFileDialog(Folder() + "p.csv");
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdLoadPointFileLower);
    ASSERT_EQ(doc->m_points.size(), 1u);
    // The file has 1 and then 2 after the name. In surveying order the first number is y and the
    // second x, so x becomes 2 and y becomes 1.
    EXPECT_DOUBLE_EQ(doc->m_points[0].x, 2.0);
    EXPECT_DOUBLE_EQ(doc->m_points[0].y, 1.0);

    // Exported again as csv the file order comes back; apa writes y first as always.
    responder().AnswerFileDialog(Folder() + "out.csv", 1);
    // A csv export brings up two dialogs, the options and then the columns. The apa export below
    // has no columns to choose and brings up one.
    AcceptDialogs(2);
    Run(CMensuraDoc::kIdSavePointFile);
    // x = 2 and y = 1 are exchanged again on the way out, which restores the 1, 2 of the imported
    // file.
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "out.csv"),
              "P1,1.000000,2.000000,3.000000\r\n");
    responder().AnswerFileDialog(Folder() + "out.apa", 2);
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdSavePointFile);
    const std::string apa = testsupport::ReadFileBytes(Folder() + "out.apa");
    // rfind with position 0 tests for a prefix. y = 1 comes before x = 2 by the layout itself;
    // exchanging them for the surveying order as well would give 2.000,1.000.
    EXPECT_EQ(apa.rfind("G,P1,1.000,2.000,3.000,", 0), 0u) << apa;
    EXPECT_EQ(Messages().back(), "1 points were saved.");
}

TEST_F(ModelExchangeTest, GcpImportAddsTheHeightAndAShortFileFailsWith10028) {
    // The first line is the number of records. A record may end after its z, or go on with a
    // height and an off flag, as P1 does.
    Write("gcp points.gcp", "2\r\nP1 10 20 30 1.5 1\r\nP2 1 2 3\r\n");
    responder().AnswerFileDialog(Folder() + "gcp points.gcp");
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdLoadPointFile);
    ASSERT_EQ(doc->m_points.size(), 2u);
    // The height is added to z: 30 + 1.5 = 31.5. P2 has no height, so its z stays 3, and its
    // missing flag reads as 0.
    EXPECT_DOUBLE_EQ(doc->m_points[0].z, 31.5);
    EXPECT_EQ(doc->m_points[0].off, 1);
    EXPECT_DOUBLE_EQ(doc->m_points[1].z, 3.0);
    EXPECT_EQ(doc->m_points[1].off, 0);
    EXPECT_EQ(doc->m_points[0].layer, "gcp points_gcp");  // blanks kept
    EXPECT_EQ(doc->m_points[0].selected, 0);

    // Three records are announced and two follow. The file is refused as a whole, so the model
    // keeps the two points of the first import and gains none from the records that could be read.
    Write("short.gcp", "3\r\nP1 10 20 30 1.5 1\r\nP2 1 2 3\r\n");
    responder().AnswerFileDialog(Folder() + "short.gcp");
    Run(CMensuraDoc::kIdLoadPointFile);
    EXPECT_EQ(doc->m_points.size(), 2u);
    EXPECT_EQ(Messages().back(), "'" + Folder() + "short.gcp'\nFailed to read file.");

    // This file is never written, yet the message is about its format: the extension is judged
    // before the missing file matters.
    responder().AnswerFileDialog(Folder() + "points.xyz");
    Run(CMensuraDoc::kIdLoadPointFile);
    EXPECT_EQ(Messages().back(), "Unknown file format.");
}

TEST_F(ModelExchangeTest, ApaAndSimRoundTripThroughExportAndImport) {
    // x and y differ, so a layout that exchanged them wrongly would show up in the bytes.
    AddPoint("Walls", "P1", 200, 100, 5);
    responder().AnswerFileDialog(Folder() + "walls.apa", 2);
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdSavePointFile);
    // y = 100 is written before x = 200. The closing record has no line break after it, so the
    // comparison fails if one is added.
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "walls.apa"),
              "G,P1,100.000,200.000,5.000,V,\r\nZ,&,");
    responder().AnswerFileDialog(Folder() + "walls.sim", 3);
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdSavePointFile);
    // The header carries the model's name, so the expected text is built from m_modelName. As in
    // the apa file, y comes before x.
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "walls.sim"),
              "G00,02," + doc->m_modelName +
                  ",\r\nZ00,/\x8D\xC0\x95\x57/,\r\nA00\r\n"
                  "A01,    1,P1,100.000000,200.000000,5.000000,\r\nA99\r\n");

    // Read back under "Surveying ( XYZ : NEH )" the point is where it was.
    for (const char* name : {"walls.apa", "walls.sim"}) {
        // Emptied so that the single point found afterwards can only have come from the file.
        doc->m_points.clear();
        responder().AnswerFileDialog(Folder() + name);
        responder().AnswerModal([](QDialog& d) {
            // Both files hold y first, so the surveying choice is needed to put 200 back into x
            // and 100 into y.
            platform::testing::Click(d, CSelectApaDlg::kIdSurveying);
            PressOk(d);
            return d.result();
        });
        Run(CMensuraDoc::kIdLoadPointFile);
        ASSERT_EQ(doc->m_points.size(), 1u) << name;
        EXPECT_DOUBLE_EQ(doc->m_points[0].x, 200) << name;
        EXPECT_DOUBLE_EQ(doc->m_points[0].y, 100) << name;
        // name + 6 skips "walls." and leaves the extension, so the expected layers are "walls_apa"
        // and "walls_sim".
        EXPECT_EQ(doc->m_points[0].layer, std::string("walls_") + (name + 6)) << name;
    }
}

// Out through Save Point File and back in through Load Point File, each column layout with
// the dialogs' proposed columns (name, X, Y, Z): the txt file with its blanks, read with the
// blank ticked as a delimiter.
TEST_F(ModelExchangeTest, CsvAndTxtRoundTripThroughExportAndImport) {
    struct Case {
        const char* file;
        int filter;  // counted from 1, as the file dialog reports it
        const char* firstLine;
        const char* layer;
    };
    const Case cases[] = {
        {"walls.csv", 1, "P1,200.000000,-100.250000,5.125000\r\n", "walls_csv"},
        {"walls.txt", 4, "P1 200.000000 -100.250000 5.125000\r\n", "walls_txt"},
    };
    for (const Case& c : cases) {
        doc->m_points.clear();
        AddPoint("Walls", "P1", 200, -100.25, 5.125);
        // The extremes of the format: -0.000001 is the smallest step that six decimals can hold,
        // and 1e6 must come out in full digits to be read back.
        AddPoint("Walls", "P2", -0.000001, 1e6, 0);
        responder().AnswerFileDialog(Folder() + c.file, c.filter);
        // One answer for the export options and one for the columns; the txt layout asks for both
        // just as csv does.
        AcceptDialogs(2);
        Run(CMensuraDoc::kIdSavePointFile);
        const std::string bytes = testsupport::ReadFileBytes(Folder() + c.file);
        // Takes the first line with its line break. Without any break, npos + 1 wraps to 0 and the
        // empty text fails the comparison instead of reading past the end.
        EXPECT_EQ(bytes.substr(0, bytes.find('\n') + 1), c.firstLine) << c.file;

        doc->m_points.clear();
        responder().AnswerFileDialog(Folder() + c.file);
        const bool txt = c.filter == 4;
        responder().AnswerModal([txt](QDialog& d) {
            // The txt file separates its fields with blanks, so the blank has to be ticked or the
            // line would not be split. For csv the dialog's proposal is accepted as it is.
            if (txt)
                platform::testing::Tick(d, CCSVItemSetDlg::kIdSpace, true);
            PressOk(d);
            return d.result();
        });
        Run(CMensuraDoc::kIdLoadPointFile);
        ASSERT_EQ(doc->m_points.size(), 2u) << c.file;
        EXPECT_EQ(doc->m_points[0].name, "P1");
        EXPECT_DOUBLE_EQ(doc->m_points[0].x, 200) << c.file;
        EXPECT_DOUBLE_EQ(doc->m_points[0].y, -100.25) << c.file;
        EXPECT_DOUBLE_EQ(doc->m_points[0].z, 5.125) << c.file;
        EXPECT_DOUBLE_EQ(doc->m_points[1].x, -0.000001) << c.file;
        EXPECT_DOUBLE_EQ(doc->m_points[1].y, 1e6) << c.file;
        EXPECT_EQ(doc->m_points[1].layer, c.layer);
        EXPECT_EQ(Messages().back(), "2 points were loaded.");
    }
}

TEST_F(ModelExchangeTest, ExportAppendsTheLayoutExtensionAndRefusesAnEmptyModel) {
    responder().AnswerFileDialog(Folder() + "points.txt", 1);
    // One answer is enough here: with nothing to save, the export stops before the column dialog.
    // With a point in the model, the same command below needs two.
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdSavePointFile);
    EXPECT_EQ(Messages().back(), "There is no data to save.");
    EXPECT_FALSE(fs::exists(Folder() + "points.txt.csv"));

    AddPoint("Walls", "P1", 12, 0, 0);
    // The chosen filter decides the layout, not the typed name. Its extension is appended and not
    // substituted, so "points.txt" becomes "points.txt.csv", and with filter 2 "points.txt.apa".
    responder().AnswerFileDialog(Folder() + "points.txt", 1);
    AcceptDialogs(2);
    Run(CMensuraDoc::kIdSavePointFile);
    EXPECT_TRUE(fs::exists(Folder() + "points.txt.csv"));
    responder().AnswerFileDialog(Folder() + "points.txt", 2);
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdSavePointFile);
    EXPECT_TRUE(fs::exists(Folder() + "points.txt.apa"));
}

TEST_F(ModelExchangeTest, ExportWritesPointsPolylineVerticesAndUsedTinVerticesInOrder) {
    AddPoint("Walls", "P1", 1, 2, 3);
    doc->EnsureLayer("Roof");
    CPolyline line;
    line.layer = "Roof";
    line.AddVertex(CVertex());
    CVertex second;
    second.x = 7;
    line.AddVertex(second);
    doc->m_polylines.push_back(line);
    CMensuraDoc::CPointExportOptions options;
    // Points need no switching on: the three records expected below are P1 and the polyline's two
    // vertices.
    options.polylines = true;
    std::vector<pointfile::CPointFileRecord> records;
    bool cancelled = false;
    doc->CollectPointRecords(options, false, SIZE_MAX, nullptr, records, cancelled);
    ASSERT_EQ(records.size(), 3u);
    // Vertex records are named after the polyline's index and the vertex's index, both counted
    // from 0: the second vertex of the first polyline is "L0-1".
    EXPECT_EQ(records[2].name, "L0-1");
    EXPECT_DOUBLE_EQ(records[2].x, 7);

    // Only what is displayed: with the polyline display off no vertex goes out.
    doc->m_showPolylines = 0;
    // The display switch has an effect on the export through this option, so both are set before
    // the second collection.
    options.onlyDisplayed = true;
    // Emptied so that the count below is that of the second call alone.
    records.clear();
    doc->CollectPointRecords(options, false, SIZE_MAX, nullptr, records, cancelled);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].name, "P1");
}

TEST_F(ModelExchangeTest, SiteArtifactsCarryTheCutLayerAndTheColourName) {
    AddPoint("Excavation-Trench-North", "A1", 10, 20, 1, 7);
    // The blanks around the path are deliberate: the file must be written under the trimmed name,
    // which is where it is read from below.
    responder().AnswerFileDialog("  " + Folder() + "finds.csv  ");
    Run(CMensuraDoc::kIdExportSiteArtifacts);
    const std::string bytes = testsupport::ReadFileBytes(Folder() + "finds.csv");
    // The layer name is cut to 16 characters, so "Excavation-Trench-North" ends in the middle of
    // its second word as "Excavation-Trenc".
    EXPECT_EQ(bytes.rfind("Excavation-Trenc,A1,1,10.000000,20.000000,1.000000,", 0), 0u) << bytes;
    // The layer was given colour 7, and the file carries that colour's name instead of its number.
    EXPECT_NE(bytes.find(",Black,1\r\n"), std::string::npos) << bytes;

    CPolyline ring;
    ring.layer = "Excavation-Trench-North";
    // Builds the corners (0,0), (1,0) and (1,1). The last two share x = 1, so the number of
    // vertices already in the ring tells them apart.
    for (double x : {0.0, 1.0, 1.0}) {
        CVertex v;
        v.x = x;
        v.y = x > 0 && ring.GetCount() == 2 ? 1 : 0;
        ring.AddVertex(v);
    }
    // Closes the ring by flag; the first corner is not added a second time.
    ring.SetClosed();
    doc->m_polylines.push_back(ring);
    responder().AnswerFileDialog(Folder() + "features.csv");
    Run(CMensuraDoc::kIdExportSiteFeatures);
    const std::string features = testsupport::ReadFileBytes(Folder() + "features.csv");
    EXPECT_NE(features.find("Excavation-Trenc,1,4,0.000000,0.000000,0.000000,"), std::string::npos)
        << features;
    EXPECT_NE(features.find(",CONTINUOUS,1,\x95\xC2\x8D\x87\r\n"), std::string::npos);
}

TEST_F(ModelExchangeTest, ElevationTextsAreNumberedOnAfterTheModelsOwn) {
    // The names "t0" to "t4" are not numbers, so the check after loading shows whether the texts
    // already in the model are renamed too.
    for (int i = 0; i < 5; ++i) {
        CXYZ t("t" + std::to_string(i), i, i, i);
        doc->m_elevationTexts.push_back(t);
    }
    Write("h.hei", "3\r\nH 10 20 30 2.5 0\r\nX 1 1 1\r\nY 2 2 2\r\n");
    responder().AnswerFileDialog(Folder() + "h.hei");
    Run(CMensuraDoc::kIdLoadElevationTexts);
    ASSERT_EQ(doc->m_elevationTexts.size(), 8u);
    // All eight are numbered through from 0: the model's five become 0 to 4 and the loaded ones 5
    // to 7, whatever they were called in the file.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(doc->m_elevationTexts[i].name, std::to_string(i));
    // Index 5 is the first loaded text, with its height added to z: 30 + 2.5 = 32.5.
    EXPECT_DOUBLE_EQ(doc->m_elevationTexts[5].z, 32.5);

    // Drops the model's own five and then keeps the first of the three loaded, the one now named
    // "5".
    doc->m_elevationTexts.erase(doc->m_elevationTexts.begin(), doc->m_elevationTexts.begin() + 5);
    doc->m_elevationTexts.resize(1);
    responder().AnswerFileDialog(Folder() + "back.hei");
    Run(CMensuraDoc::kIdSaveElevationTexts);
    // The height goes out as 0 because it is already part of z. Written as 2.5 again, it would be
    // added a second time on the next load.
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "back.hei"),
              "1\r\n5  10.000000 20.000000 32.500000 0.000000 0\r\n");

    // No texts: the file holds the count 0, which loading refuses.
    doc->m_elevationTexts.clear();
    responder().AnswerFileDialog(Folder() + "empty.hei");
    Run(CMensuraDoc::kIdSaveElevationTexts);
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "empty.hei"), "0\r\n");
    responder().AnswerFileDialog(Folder() + "empty.hei");
    Run(CMensuraDoc::kIdLoadElevationTexts);
    EXPECT_TRUE(doc->m_elevationTexts.empty());
    EXPECT_EQ(Messages().back(), "'" + Folder() + "empty.hei'\nFailed to read file.");
}

// Two TINs of 3 and 4 vertices on their own layers.
void AddTins(CMensuraDoc& doc) {
    const std::vector<std::vector<CXYZ0>> corners = {
        {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}}, {{10, 0, 0}, {11, 0, 0}, {11, 1, 2}, {10, 1, 3}}};
    for (size_t k = 0; k < corners.size(); ++k) {
        auto tin = std::make_unique<CTin>();
        // Triangles refer to their corners by position in this order, so the points go in as
        // listed.
        for (const CXYZ0& c : corners[k])
            tin->AddPoint(c.x, c.y, c.z);
        tin->TrimPoints();
        tin->AddTriangle(0, 1, 2);
        // The four corners of the second TIN form a quadrilateral, split along the diagonal from
        // corner 0 to corner 2.
        if (k == 1)
            tin->AddTriangle(0, 2, 3);
        // Neighbours depend on the complete set of triangles, so they are linked after the last
        // one is added.
        tin->LinkNeighbours();
        tin->layer = k == 0 ? "Ground" : "Wall";
        tin->name = tin->layer + ".0001";
        doc.EnsureLayer(tin->layer);
        // The document takes ownership and tin is null afterwards, so the layer and the name have
        // to be used before this line.
        doc.m_tins.push_back(std::move(tin));
    }
}

TEST_F(ModelExchangeTest, ShapeExportWritesObjAndVrmlWithTheirExtensions) {
    AddTins(*doc);
    // The name has no extension, so the one belonging to filter 4 is appended. "surface.WRL" below
    // already has its own, in capitals, and is kept as typed.
    responder().AnswerFileDialog(Folder() + "surface", 4);
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdSaveShapeFile);
    const std::string obj = testsupport::ReadFileBytes(Folder() + "surface.obj");
    EXPECT_NE(obj.find("g Wall.0001\r\n"), std::string::npos);
    // An obj file numbers its vertices from 1 through all groups. Ground takes 1 to 3, so the
    // first triangle of Wall is 4, 5, 6 and not 1, 2, 3.
    EXPECT_NE(obj.find("f 4/4/4 5/5/5 6/6/6\r\n"), std::string::npos) << obj;
    // The material file is named after the TIN, not after the exported file, and refers to a
    // texture of the same name.
    EXPECT_EQ(testsupport::ReadFileBytes(Folder() + "Wall.0001.mtl"),
              "newmtl Wall.0001\r\nmap_Kd Wall.0001.jpg\r\n");

    responder().AnswerFileDialog(Folder() + "surface.WRL", 3);
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdSaveShapeFile);
    const std::string wrl = testsupport::ReadFileBytes(Folder() + "surface.WRL");
    EXPECT_EQ(wrl.rfind("#VRML V2.0 utf8\r\n", 0), 0u);
    EXPECT_NE(wrl.find("diffuseColor 1.000000 1.000000 1.000000"), std::string::npos);

    // Only what is displayed, with the TIN display off: nothing to save.
    doc->m_showTins = 0;
    for (int filter : {2, 3, 4}) {
        responder().AnswerFileDialog(Folder() + "hidden", filter);
        responder().AnswerModal([](QDialog& d) {
            // Selects the displayed drawings only. Without this click the hidden TINs would still
            // count as data to save.
            platform::testing::Click(d, CSelectSaveDxfDlg::kIdShownDrawings);
            PressOk(d);
            return d.result();
        });
        Run(CMensuraDoc::kIdSaveShapeFile);
        EXPECT_EQ(Messages().back(), "There is no data to save.") << filter;
    }
    // A refused export must not leave an empty file behind.
    EXPECT_FALSE(fs::exists(Folder() + "hidden.obj"));
    EXPECT_FALSE(fs::exists(Folder() + "hidden.wrl"));
}

TEST_F(ModelExchangeTest, ShapeDxfGoesOutAndComesBackWithEveryLayerShown) {
    AddPoint("Walls", "P1", 1, 2, 3);
    AddPoint("Walls", "P2", 4, 5, 6);
    responder().AnswerFileDialog(Folder() + "shape.dxf", 1);
    AcceptDialogs(1);
    Run(CMensuraDoc::kIdSaveShapeFile);
    ASSERT_TRUE(fs::exists(Folder() + "shape.dxf"));
    // Renamed in capitals to show that loading recognises the extension whatever its case.
    fs::rename(Folder() + "shape.dxf", Folder() + "SHAPE.DXF");

    doc->m_points.clear();
    // The layer and the point display are switched off before loading, so the checks below show
    // that the import turns both on again.
    doc->m_layers[static_cast<size_t>(doc->FindLayerIndex("Walls"))].on = 0;
    doc->m_showPoints = 0;
    responder().AnswerFileDialog(Folder() + "SHAPE.DXF");
    Run(CMensuraDoc::kIdLoadShapeFile);
    ASSERT_EQ(doc->m_points.size(), 2u);
    EXPECT_EQ(doc->m_points[1].name, "P2");
    EXPECT_DOUBLE_EQ(doc->m_points[1].z, 6.0);
    EXPECT_EQ(doc->m_layers[static_cast<size_t>(doc->FindLayerIndex("Walls"))].on, 1);
    EXPECT_EQ(doc->m_showPoints, 1);

    responder().AnswerFileDialog(Folder() + "notes.txt");
    Run(CMensuraDoc::kIdLoadShapeFile);
    EXPECT_EQ(Messages().back(), "Unknown file format.");
}

// The colour columns of a csv export: the layer colour, or with the texture box the pixel
// under each TIN vertex, which the preview shows whichever is chosen.
TEST_F(ModelExchangeTest, CsvColourColumnsTakeTheTexturePixelUnderTinVertices) {
    auto tin = std::make_unique<CTin>();
    // Three vertices on three quadrants of the texture, one on its right edge.
    const float uv[4][2] = {{0.25f, 0.75f}, {0.75f, 0.75f}, {0.25f, 0.25f}, {1.0f, 0.5f}};
    // The corners alternate between y = 0 and y = 1, so neither of the two triangles collapses
    // into a line.
    for (int i = 0; i < 4; ++i)
        tin->AddPoint(i, i % 2, 0);
    tin->TrimPoints();
    for (int i = 0; i < 4; ++i) {
        tin->points[i].u = uv[i][0];
        tin->points[i].v = uv[i][1];
    }
    tin->AddTriangle(0, 1, 2);
    tin->AddTriangle(1, 3, 2);
    tin->LinkNeighbours();
    tin->layer = "Ground";
    tin->name = "Ground.0001";
    doc->EnsureLayer("Ground");
    // Gives the layer a known palette colour, the one expected wherever the texture is not used.
    doc->m_layers[static_cast<size_t>(doc->FindLayerIndex("Ground"))].colour = 3;
    doc->m_tins.push_back(std::move(tin));
    // Quadrants red, green (top) and blue, white (bottom), each a flat 32 x 32 block.
    const std::string texturePath = doc->TextureFilePath("Ground.0001");
    ASSERT_FALSE(texturePath.empty());
    fs::create_directories(fs::path(texturePath).parent_path());
    CDib texture;
    ASSERT_TRUE(texture.CreateImage(64, 64, 24, 0, false, 0));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            // Rows are blue, green, red, so {0, 0, 255} is red. The index counts left to right and
            // then down: pixel x = 40, y = 10 gives 0 * 2 + 1, the green block.
            const uint8_t quadrant[4][3] = {{0, 0, 255}, {0, 255, 0}, {255, 0, 0}, {255, 255, 255}};
            ASSERT_TRUE(texture.SetPixel(quadrant[(y / 32) * 2 + x / 32], x, y, kChannelBgr));
        }
    // JPEG is lossy even at quality 100, hence the tolerance of 3 in the checks below. The first
    // three vertices fall in the middle of their blocks, away from the edges where colours mix.
    ASSERT_TRUE(texture.SaveJpeg(texturePath, 100));

    // The export options with TIN only, then the column dialog with nine columns (name to B).
    auto exportTins = [&](const std::string& name, bool textureColours, std::string& shownRed) {
        responder().AnswerFileDialog(Folder() + name, 1);
        responder().AnswerModal([](QDialog& d) {
            // Points are unticked and TINs ticked, so each exported line belongs to a TIN vertex.
            platform::testing::Tick(d, CSelectSaveDxfDlg::kIdPoint, false);
            platform::testing::Tick(d, CSelectSaveDxfDlg::kIdTin, true);
            PressOk(d);
            return d.result();
        });
        responder().AnswerModal([&](QDialog& d) {
            // Nine columns are needed to reach R, G and B, which become fields 6 to 8 of each
            // line.
            platform::testing::Choose(d, CCSVItemSetDlg::kIdItemCount, 9);
            platform::testing::Tick(d, CCSVItemSetDlg::kIdTextureColor, textureColours);
            // Read before OK closes the dialog. Column 6 is the red one, as in the file; if the
            // cell is missing, shownRed keeps its former value.
            if (QTableWidget* table = d.findChild<QTableWidget*>(); table && table->item(1, 6))
                shownRed = table->item(1, 6)->text().toStdString();
            PressOk(d);
            return d.result();
        });
        Run(CMensuraDoc::kIdSavePointFile);
    };
    // R, G and B of every line.
    auto colours = [&](const std::string& name) {
        std::vector<std::vector<int>> out;
        std::istringstream lines(testsupport::ReadFileBytes(Folder() + name));
        // getline stops at the line feed and leaves the carriage return on the last field, where
        // std::stoi ignores it.
        for (std::string line; std::getline(lines, line);) {
            std::vector<std::string> fields;
            std::istringstream cut(line);
            for (std::string f; std::getline(cut, f, ',');)
                fields.push_back(f);
            // A line with another number of fields is reported and left out, so the indexing below
            // stays in range and the count of rows comes out short.
            EXPECT_EQ(fields.size(), 9u) << line;
            if (fields.size() == 9)
                out.push_back({std::stoi(fields[6]), std::stoi(fields[7]), std::stoi(fields[8])});
        }
        return out;
    };
    const uint32_t green = GetPaletteColor(3);
    // The palette value holds red in its lowest byte, then green, then blue; it is taken apart
    // into the order of the columns.
    const std::vector<int> layer = {int(green & 0xFF), int((green >> 8) & 0xFF),
                                    int((green >> 16) & 0xFF)};

    std::string shown;
    exportTins("plain.csv", false, shown);
    EXPECT_EQ(Messages().back(), "4 points were saved.");
    EXPECT_EQ(shown, std::to_string(layer[0]));
    EXPECT_EQ(colours("plain.csv"), std::vector<std::vector<int>>(4, layer));

    exportTins("textured.csv", true, shown);
    const std::vector<std::vector<int>> textured = colours("textured.csv");
    ASSERT_EQ(textured.size(), 4u);
    // v runs upwards and rows run down: (0.25, 0.75) is pixel 16, 16 in the red block, and (0.25,
    // 0.25) is 16, 48 in the blue one. The fourth vertex has u = 1.0, and 1.0 * 64 lies past the
    // last pixel, 63, so it takes the layer colour.
    const std::vector<std::vector<int>> expected = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, layer};
    EXPECT_NEAR(std::stoi(shown), 255, 3);  // the preview's red of the first vertex
    for (size_t i = 0; i < 4; ++i)
        for (size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(textured[i][c], expected[i][c], 3) << "vertex " << i << " channel " << c;
}

}  // namespace
