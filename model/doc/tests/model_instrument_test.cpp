// The model's side of an imaging-station connection: new stations, the hidden station
// model in its own folder, a measured point stored in both models and the station point
// data read again from the model folder; and the screens that keep one model open.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/document.h"
#include "platform/ui/frame.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

// The document template must be given a view factory, and these tests look at the document alone,
// so a view without behaviour of its own is enough.
class InstrumentPlainView : public platform::View {};

// The answers come from plain fields, so a test changes the model's surroundings by assigning to
// them between calls. AskNewModelName accepts with whatever next holds, so a test that creates a
// second model has to change next first, or it would hand out the name of a folder that exists.
class TestHost : public CModelHost {
public:
    CModelSettings GetModelSettings() const override { return settings; }
    std::string GetProjectFolder() const override { return project; }
    int GetCurrentMode() const override { return mode; }
    bool IsProjectOpen() const override { return true; }
    bool AskNewModelName(std::string& name) override {
        name = next;
        return true;
    }
    CModelSettings settings;
    std::string project;
    std::string next;
    // The starting mode is the one in which opening a second model leaves the first open, as the
    // case table further down shows.
    int mode = 129;
};

CXYZ Point(const std::string& name, double x, double y, double z) {
    CXYZ p(name, x, y, z);
    p.layer = "0";
    return p;
}

class ModelInstrumentTest : public platform::testing::UiTest {
protected:
    // The order counts: the strings, the project folder and the host must be in place before
    // OpenDocumentFile, because creating the "Site" model asks the host for its name and folder.
    // The strings are registered under the same 129 that the template is built with.
    void SetUp() override {
        UiTest::SetUp();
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
            [] { return new platform::MdiChildFrame; }, [] { return new InstrumentPlainView; });
        host.next = "Site";
        // An empty path means a new model, not one read from disk. The cast holds because the
        // template's factory makes nothing but CMensuraDoc.
        doc = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(doc, nullptr);
        doc->m_undoOff = 1;
        // AddNewStation takes points by their index in this list, so the order matters: 0 is P1 at
        // the origin, 1 is P2 ten units along x, 2 is P3 off that line.
        doc->m_points = {Point("P1", 0, 0, 0), Point("P2", 10, 0, 0), Point("P3", 0, 5, 1)};
    }
    // The template goes while the host is still set, so documents that close with it can still
    // reach the host. The borrowed doc pointer is cleared before its document is gone.
    void TearDown() override {
        doc = nullptr;
        models.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }

    TestHost host;
    std::unique_ptr<platform::DocTemplate> models;
    // Not owned: the document belongs to models, and a test that closes it must not use this
    // pointer afterwards.
    CMensuraDoc* doc = nullptr;
};

TEST_F(ModelInstrumentTest, TheStationPointDataAreReadAgainFromTheModelFolder) {
    const std::string file = doc->m_modelFolder + "KestraData.txt";
    // Angles stand in degrees and are read as radians: 90 becomes pi/2 and 45 becomes pi/4. The
    // single 0 among the flags is expected in heightDifferenceMeasured and the 1 after it in
    // horizontalDistanceMeasured, so a shifted column would show.
    const std::string line =
        "P1,90.000000,45.000000,12.345000,0.000000,12.345000,1,1,1,0,1,IMG0001.jpg,";
    // P9 has the same twelve fields as the other lines, so a reader that went on past the blank
    // line would return three observations, not two.
    testsupport::WriteFileBytes(file, line + "\n" + line + "\n\nP9,1,1,1,1,1,1,1,1,1,1,X.jpg,\n");
    ASSERT_TRUE(doc->LoadStationPointData());
    // The blank line ends the records.
    ASSERT_EQ(doc->m_stationObservationSet.observations.size(), 2u);
    // The reference is good only until the next load, which empties the vector it points into.
    const POINT_DATA& r = doc->m_stationObservationSet.observations[0];
    EXPECT_EQ(r.point.name, "P1");
    EXPECT_NEAR(r.verticalAngle, M_PI / 2, 1e-12);
    EXPECT_NEAR(r.horizontalAngle, M_PI / 4, 1e-12);
    EXPECT_DOUBLE_EQ(r.slopeDistance, 12.345);
    EXPECT_EQ(r.heightDifferenceMeasured, 0);
    EXPECT_EQ(r.horizontalDistanceMeasured, 1);
    EXPECT_EQ(r.imageFile, "IMG0001.jpg");
    // A line short of its last comma spoils the whole file; a missing file gives nothing.
    testsupport::WriteFileBytes(file, line + "\n" + line.substr(0, line.size() - 1) + "\n");
    EXPECT_FALSE(doc->LoadStationPointData());
    // Neither the good first line nor the two records of the earlier load may remain.
    EXPECT_TRUE(doc->m_stationObservationSet.observations.empty());
    fs::remove(file);
    EXPECT_FALSE(doc->LoadStationPointData());
    // All these failures are told by the return value alone, without a message to the user.
    EXPECT_TRUE(responder().prompts().empty());
}

// For each mode a modified first model is open when a second one is created. The number of
// documents left tells whether the first was closed. Cancel at the question about its changes does
// not stop the second from opening, so both stay.
TEST_F(ModelInstrumentTest, TheOrientationScreenKeepsOnlyTheModelJustOpened) {
    const struct {
        int mode;
        platform::PromptAnswer answer;
        size_t open;
    } cases[] = {
        {129, platform::PromptAnswer::No, 2},      // the model screen keeps both
        {130, platform::PromptAnswer::Cancel, 2},  // the user keeps the first open
        {131, platform::PromptAnswer::No, 1},      // changes discarded, the first closed
    };
    for (const auto& c : cases) {
        for (platform::Document* d : models->GetDocuments()) {
            // With the flag cleared the close has no changes to ask about, so it adds no prompt
            // and uses up no queued answer.
            d->SetModifiedFlag(false);
            d->OnCloseDocument();
        }
        host.mode = 129;
        host.next = "First" + std::to_string(c.mode);
        auto* first = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(first, nullptr) << c.mode;
        first->SetModifiedFlag(true);
        host.mode = c.mode;
        host.next = "Second" + std::to_string(c.mode);
        // Prompts pile up over the cases, so the count is compared with its value just before the
        // second open.
        const size_t asked = responder().prompts().size();
        // Mode 129 asks nothing, and an answer queued for it would be left over for the next case.
        if (c.mode != 129)
            responder().AnswerPrompt(c.answer);
        auto* second = static_cast<CMensuraDoc*>(models->OpenDocumentFile(""));
        ASSERT_NE(second, nullptr) << c.mode;
        const std::vector<platform::Document*> open = models->GetDocuments();
        EXPECT_EQ(open.size(), c.open) << c.mode;
        EXPECT_EQ(responder().prompts().size(), asked + (c.mode != 129 ? 1 : 0)) << c.mode;
        // The newest document stands last, whether one or two are open.
        EXPECT_EQ(open.back(), second) << c.mode;
    }
    // The first round closed the document made in SetUp, so the member no longer points at
    // anything that exists.
    doc = nullptr;
}

TEST_F(ModelInstrumentTest, AStationWithoutAnOccupiedPointCannotBeConnected) {
    CStation station;
    station.name = "Loose";
    station.type = 0;
    // The station goes straight into the list because AddNewStation insists on valid points and
    // would refuse it.
    ASSERT_TRUE(doc->m_stations.Add(station, -1));
    EXPECT_FALSE(doc->PrepareStationModel());
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Occupied point is not set to this station.");
    // The refusal must come before a hidden station model is opened.
    EXPECT_EQ(doc->GetLinkedDocument(), nullptr);
}

// The steps build on one another: the station is created, its model prepared, a point measured
// into both models, the station model closed and reread from disk, and at last connected a second
// time.
TEST_F(ModelInstrumentTest, TheStationModelLivesInItsOwnFolderWithTheStationPoints) {
    // The arguments are the name, the indices of the occupied and backsight points, and the
    // instrument height as text. The result is 0 on success and a message id otherwise. The blanks
    // around the name must be trimmed and "1.5" must end up in the z offset.
    ASSERT_EQ(doc->AddNewStation(" Station01 ", 0, 1, "1.5"), 0u);
    const CStation* station = doc->m_stations.GetCurrentStation();
    ASSERT_NE(station, nullptr);
    EXPECT_EQ(station->name, "Station01");
    EXPECT_EQ(station->type, 1);
    EXPECT_DOUBLE_EQ(station->instrumentOffsetPoint.z, 1.5);
    EXPECT_NEAR(station->backsightAngle, 0.0, 1e-12);  // P2 lies along +x from P1

    ASSERT_TRUE(doc->PrepareStationModel());
    const std::string path = host.project + "Station01/Station01.swm";
    EXPECT_TRUE(fs::is_regular_file(path));
    CMensuraDoc* linked = doc->GetLinkedDocument();
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(linked->GetPathName(), path);
    EXPECT_EQ(linked->m_stationModel, 1);
    const CStation* there = linked->m_stations.FindByName("Station01");
    ASSERT_NE(there, nullptr);
    // The station in the hidden model holds a bare file name, although the document itself is
    // known by its full path.
    EXPECT_EQ(there->modelPath, "Station01.swm");
    // Just the occupied point and the backsight are copied; P3 takes no part in this station.
    ASSERT_EQ(linked->m_points.size(), 2u);
    EXPECT_EQ(linked->m_points[0].name, "P1");
    EXPECT_EQ(linked->m_points[1].name, "P2");

    // A point measured later is stored in the model and copied into the station model,
    // both saved.
    CXYZ measured("M1", 3.0, 4.0, 0.5);
    ASSERT_EQ(doc->OnMeasuredPointOK(measured), 1);
    EXPECT_EQ(doc->m_points.back().name, "M1");
    EXPECT_EQ(doc->m_points.back().station, doc->m_stations.currentId);
    EXPECT_FALSE(doc->IsModified());
    ASSERT_EQ(linked->m_points.size(), 3u);
    EXPECT_EQ(linked->m_points.back().name, "M1");
    // Closing first makes the check below read the disk and not the open document. The linked
    // pointer must not be used from here on.
    doc->CloseLinkedDocument();
    CMensuraDoc reread;
    ASSERT_TRUE(reread.OnOpenDocument(path));
    ASSERT_EQ(reread.m_points.size(), 3u);
    EXPECT_EQ(reread.m_points.back().name, "M1");
    EXPECT_DOUBLE_EQ(reread.m_points.back().x, 3.0);

    // Connecting again opens the station model that exists, without adding its points twice.
    ASSERT_TRUE(doc->PrepareStationModel());
    // The three are P1, P2 and M1; copying the station points again would give five.
    EXPECT_EQ(doc->GetLinkedDocument()->m_points.size(), 3u);
}

TEST_F(ModelInstrumentTest, AMeasuredPointOnAStationModelIsStoredOnlyThere) {
    // The flag says this document is itself a station model, so storing a point must not look for
    // a further linked one.
    doc->m_stationModel = 1;
    ASSERT_EQ(doc->OnMeasuredPointOK(CXYZ("M1", 1, 2, 3)), 1);
    EXPECT_EQ(doc->GetLinkedDocument(), nullptr);
    EXPECT_EQ(doc->m_points.back().name, "M1");
    // A name the layer has is reported and not stored.
    EXPECT_EQ(doc->OnMeasuredPointOK(CXYZ("M1", 1, 2, 3)), 0);
    // The one prompt belongs to the second call; the successful first call says nothing.
    EXPECT_EQ(responder().prompts().size(), 1u);
}

TEST_F(ModelInstrumentTest, NewStationProposesTheNextFreeName) {
    EXPECT_EQ(doc->ProposeStationName(), "Station01");
    ASSERT_EQ(doc->AddNewStation("Station01", 0, 1, "0.0"), 0u);
    ASSERT_EQ(doc->AddNewStation("Station02", 1, 2, "0.0"), 0u);
    EXPECT_EQ(doc->ProposeStationName(), "Station03");
    // A folder of the project takes the name too.
    fs::create_directories(host.project + "Station03");
    EXPECT_EQ(doc->ProposeStationName(), "Station04");
}

TEST_F(ModelInstrumentTest, NewStationRefusals) {
    ASSERT_EQ(doc->AddNewStation("Station01", 0, 1, "0"), 0u);
    fs::create_directories(host.project + "Taken");
    // This copy gets index 3 and lies exactly on P1, index 0, which gives the last case two
    // different indices for one place. Index 9 is past the end of the four points.
    doc->m_points.push_back(Point("P1copy", 0, 0, 0));
    struct Case {
        const char* name;
        int occupied, backsight;
        const char* height;
        unsigned message;
    };
    const Case cases[] = {
        {"  ", 0, 1, "0", CMensuraDoc::kIdsInvalidStationName},
        {"Station01", 0, 1, "0", CMensuraDoc::kIdsInvalidStationName},
        {"S2", 0, 1, "1.2m", CMensuraDoc::kIdsInstrumentHeightNumber},
        {"S2", 0, 1, "", CMensuraDoc::kIdsInstrumentHeightNumber},
        {"Taken", 0, 1, "0", kIdsCannotCreateModelFolder},
        {"S2", 1, 1, "0", CMensuraDoc::kIdsInvalidStationPoints},
        {"S2", 0, 9, "0", CMensuraDoc::kIdsInvalidStationPoints},
        {"S2", 0, 3, "0", CMensuraDoc::kIdsInvalidStationPoints},  // the same place twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = responder().prompts().size();
        // The id of the refusal is both returned and shown, once per call.
        EXPECT_EQ(doc->AddNewStation(c.name, c.occupied, c.backsight, c.height), c.message);
        EXPECT_EQ(responder().prompts().size(), before + 1);
    }
    // Five of the refused rows use the name S2, and none may leave a half-made station behind.
    EXPECT_EQ(doc->m_stations.FindByName("S2"), nullptr);
}

TEST_F(ModelInstrumentTest, AMeasuredPointReachesThePointFileOfAModelWithUndo) {
    const std::string folder = temp_dir() + "Monument";
    // The test writes into the model, so it works on a copy. Without further options fs::copy
    // takes the files of the folder but not its subfolders.
    fs::copy(testsupport::SourceDir() + "/samples/Monument", folder);
    CMensuraDoc model;
    ASSERT_TRUE(model.OnOpenDocument(folder + "/Monument.swm"));
    // This is the premise of the test: undo is on here, whereas the fixture's own model has it
    // switched off.
    ASSERT_EQ(model.m_undoOff, 0);
    model.m_currentLayer = "0";
    ASSERT_EQ(model.OnMeasuredPointOK(CXYZ("M1", 1.0, 2.0, 3.0)), 1);
    // The point is looked for on disk with no save call in between, in the six-decimal form of the
    // file.
    EXPECT_NE(testsupport::ReadFileBytes(folder + "/Monument.point").find("M1,1.000000"),
              std::string::npos);
}

}  // namespace
