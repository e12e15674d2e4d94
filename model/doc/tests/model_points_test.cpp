// The model's point and layer commands and the coordinate list and point measurement
// windows, driven as the user drives them: the real dialogs answered by the responder.
#include <gtest/gtest.h>

#include <QWidget>

#include <cmath>
#include <filesystem>
#include <string>

#include "core/tin/tin.h"
#include "dialogs/app_link.h"
#include "dialogs/layer_dlgs.h"
#include "dialogs/layer_setting_dlg.h"
#include "dialogs/option_dlgs.h"
#include "dialogs/point_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/plot_gcp_dlg.h"
#include "model/doc/point_list_dlg.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "tests/support/file_bytes.h"

namespace {

using platform::PromptAnswer;
using namespace platform::testing;

// The order matters: the refusal prompt lists the names in this order, and the add-layer test
// compares its whole text.
const std::vector<std::string> kReserved = {"MinorContour",   "MajorContour",
                                            "CrossSection",   "CalculatedCoordinates",
                                            "CameraPosition", "TiePoint"};

// The main frame's part as the tests need it: the two tool windows.
class PointsHost : public CModelHost {
public:
    CPointListDlg* GetPointListDlg() override { return list; }
    CPlotGcpDlg* GetPlotGcpDlg() override { return plot; }
    int GetCurrentMode() const override { return mode; }
    // The host does not own either window. The document reaches them through these pointers, so a
    // test that sets one has to clear it again before its window is destroyed.
    CPointListDlg* list = nullptr;
    CPlotGcpDlg* plot = nullptr;
    int mode = 129;
};

// A view stand-in that records the messages the point measurement window sends it.
class RecordingView : public QWidget, public platform::MessageWindow {
public:
    RecordingView() : MessageWindow(this) {
        // The message number is captured by value, so each handler records its own number and not
        // the last one of the loop.
        for (unsigned m :
             {CPlotGcpDlg::kMsgMeasure, CPlotGcpDlg::kMsgClosed, CPlotGcpDlg::kMsgSnap})
            OnMessage(m, [this, m](platform::WParam, platform::LParam) {
                received.push_back(m);
                return platform::LResult{0};
            });
    }
    // Kept in order of arrival and never emptied by the view itself. A test clears it between
    // steps so that a comparison covers one user action.
    std::vector<unsigned> received;
};

// Gives each test a fresh document holding the single layer "0", with the hosts and resources it
// needs registered. Tests add their points, call a command on the document and read its public
// fields back, while the responder supplies the answers to dialogs and prompts.
class ModelPointsTest : public UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        // Strings and dialog templates are registered before the document is made, so that the
        // commands find their real dialogs and prompt texts.
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        // Both hosts are members of the fixture but are registered by address outside it, which is
        // why TearDown must unregister them before they go away.
        SetModelHost(&host_);
        SetAppLinkHost(&program_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "tmp";
        settings.reservedLayerNames = kReserved;
        doc_ = std::make_unique<CMensuraDoc>(settings);
        // A model made here has no opened folder to keep undo snapshots in; the undo steps
        // of these commands are the edit-command tests' subject, on an opened model.
        doc_->m_undoOff = 1;
        // Starts from a known layer table: "0" is the sole layer and has index 0. The layer counts
        // and list rows that the tests expect build on this.
        doc_->m_layers.clear();
        doc_->EnsureLayer("0");
        doc_->m_currentLayer = "0";
    }
    void TearDown() override {
        // The document goes first, while both hosts are still registered, so nothing it does on
        // its way out can meet a missing host.
        doc_.reset();
        SetAppLinkHost(nullptr);
        SetModelHost(nullptr);
        UiTest::TearDown();
    }
    // Returns a reference into m_points so that a test can set further fields in the same
    // statement. Do not keep it over another insertion, which may move the stored points.
    CXYZ& AddPoint(const std::string& name, const std::string& layer, double x = 0.0,
                   double y = 0.0, double z = 0.0) {
        CXYZ p(name, x, y, z);
        p.layer = layer;
        // Ensuring a layer that exists adds no second one: the layer setting test puts a point on
        // "0" and still counts two layers.
        doc_->EnsureLayer(layer);
        doc_->m_points.push_back(p);
        return doc_->m_points.back();
    }
    // Names in model order, so a comparison also checks that a command left the order of the
    // points alone.
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const CXYZ& p : doc_->m_points)
            names.push_back(p.name);
        return names;
    }

    PointsHost host_;
    // The program's coordinate system as the test sets it.
    struct Coordinates : CAppLinkHost {
        // With 0 the typed or shown X is the model's x. With 1, surveying, the two horizontal
        // values trade places; z stays.
        int GetCoordinateSystem() const override { return system; }
        int system = 0;
    } program_;
    std::unique_ptr<CMensuraDoc> doc_;
};

// ---------------------------------------------------------------- point names

TEST_F(ModelPointsTest, NextPointNameFollowsTheLastPoint) {
    // The trailing number is raised with its width kept, so P09 gives P10, and grows where it
    // must, so A9 gives A10. A name without digits gets a 1 appended, and an empty last name gives
    // an empty proposal.
    const struct {
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {{}, "P01"},       {{"P01", "P02", "P09"}, "P10"},   {{"Wall"}, "Wall1"},
        {{"A9"}, "A10"},   {{"P0123456789"}, "P0123456789"},  // ten trailing digits: no increment
        {{"P01", ""}, ""}, {{"P02", "P01"}, "P03"},           // P02 is taken by another point
    };
    for (const auto& c : cases) {
        // The document is shared by the cases, and the proposal depends on every point in it, so
        // each case starts empty.
        doc_->m_points.clear();
        for (const std::string& n : c.names)
            AddPoint(n, "0");
        EXPECT_EQ(doc_->GetNextPointName(), c.expected) << ::testing::PrintToString(c.names);
    }
}

// ---------------------------------------------------------------- typed coordinates

TEST_F(ModelPointsTest, InputCoordinatesTakesTheHorizontalValuesInTheSettingsOrder) {
    const struct {
        int system;
        double x, y;
    } cases[] = {{1, 200.0, 100.0}, {0, 100.0, 200.0}};
    // Typed X 100 and Y 200 become x 200 and y 100 in system 1, and stay as typed in system 0.
    for (const auto& c : cases) {
        program_.system = c.system;
        doc_->m_points.clear();
        // Answers are queued before the command runs, because the command does not return until
        // its dialogs are done. They are used up in the order queued.
        responder().AnswerModal([](QDialog& d) {
            EXPECT_EQ(ControlText(d, CInputPointDlg::kIdName), "P01");
            TypeText(d, CInputPointDlg::kIdX, "100");
            TypeText(d, CInputPointDlg::kIdY, "200");
            // Parses to negative zero, which the command has to store as plain zero.
            TypeText(d, CInputPointDlg::kIdZ, "-0");
            PressOk(d);
            return d.result();
        });
        // An accepted point brings the dialog up again for the next one, so a second answer is
        // needed to end the command.
        responder().AnswerModal([](QDialog& d) {
            // The dialog comes back with the next name.
            EXPECT_EQ(ControlText(d, CInputPointDlg::kIdName), "P02");
            PressCancel(d);
            return d.result();
        });
        doc_->OnInputCoordinates(1);
        // Stops the test here if the point is missing, since the next line indexes it. It also
        // shows that Cancel added nothing.
        ASSERT_EQ(doc_->m_points.size(), 1u);
        const CXYZ& p = doc_->m_points[0];
        EXPECT_EQ(p.name, "P01");
        EXPECT_EQ(p.x, c.x);
        EXPECT_EQ(p.y, c.y);
        EXPECT_EQ(p.z, 0.0);
        // Negative zero compares equal to 0.0, so the line above would pass for it too. The sign
        // bit tells them apart.
        EXPECT_FALSE(std::signbit(p.z));
        EXPECT_EQ(p.off, 1);  // "Use for TIN Vertex" was unchecked
        EXPECT_EQ(p.layer, "0");
        EXPECT_TRUE(doc_->IsModified());
    }
    // Two answers per case, four in all: a command that ended after its first dialog would leave
    // some over.
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(ModelPointsTest, InputCoordinatesRefusesANameOfTheCurrentLayerAndAsksAgain) {
    AddPoint("A", "0");
    responder().AnswerModal([](QDialog& d) {
        // The blanks around the name must be dropped before the comparison, otherwise " A " would
        // count as a new name next to "A".
        TypeText(d, CInputPointDlg::kIdName, " A ");
        PressOk(d);
        return d.result();
    });
    // The refusal does not end the command: the dialog opens again, and this answer leaves it.
    responder().AnswerModal([](QDialog& d) {
        PressCancel(d);
        return d.result();
    });
    doc_->OnInputCoordinates(1);
    // The one point is the one the test put there itself.
    EXPECT_EQ(doc_->m_points.size(), 1u);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "There is same point in layer '0'. Please rename point or change layer.");
}

// ---------------------------------------------------------------- layers

TEST_F(ModelPointsTest, AddLayerRefusesAReservedNameListingAllSix) {
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CLayerInfoDialog::kIdName, "TiePoint");
        PressOk(d);
        return d.result();
    });
    // The dialog returns with the refused name still in its field, so the user can correct it.
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(ControlText(d, CLayerInfoDialog::kIdName), "TiePoint");
        PressCancel(d);
        return d.result();
    });
    doc_->OnAddLayer();
    ASSERT_EQ(responder().prompts().size(), 1u);
    // Each name is quoted and followed by a space, the last one too, so the expected text ends in
    // a blank.
    EXPECT_EQ(responder().prompts()[0].text,
              "The following layers are reserved for system. Please change layer.\n\n"
              "'MinorContour' 'MajorContour' 'CrossSection' 'CalculatedCoordinates' "
              "'CameraPosition' 'TiePoint' ");
    // The refused name left no layer behind; just "0" remains.
    EXPECT_EQ(doc_->m_layers.size(), 1u);
}

TEST_F(ModelPointsTest, AddLayerProposesTheNextNumberAndMakesItCurrent) {
    doc_->EnsureLayer("A1");
    doc_->EnsureLayer("A2");
    // The proposal counts on from the last layer in the table, here A2, not from the current layer
    // "0".
    EXPECT_EQ(doc_->ProposeLayerName(), "A3");
    responder().AnswerModal([](QDialog& d) {
        EXPECT_EQ(ControlText(d, CLayerInfoDialog::kIdName), "A3");
        PressOk(d);
        return d.result();
    });
    doc_->OnAddLayer();
    // The layers are now "0", "A1", "A2" and the new "A3".
    ASSERT_EQ(doc_->m_layers.size(), 4u);
    EXPECT_EQ(doc_->m_layers.back().name, "A3");
    EXPECT_EQ(doc_->m_currentLayer, "A3");
    // A reserved last layer proposes from "0" on.
    doc_->EnsureLayer("TiePoint");
    EXPECT_EQ(doc_->ProposeLayerName(), "1");
}

TEST_F(ModelPointsTest, ChangeLayerRefusesPointsThatWouldShareAName) {
    // Two ways to clash. In the first case both P1 points are selected and would meet in "Empty";
    // in the second a single P1 moves to "B", which has its own P1.
    const struct {
        std::string target;
        bool secondSelected;  // else the target layer already holds the name
    } cases[] = {{"Empty", true}, {"B", false}};
    for (const auto& c : cases) {
        // The points are cleared but the layers stay, so the rows chosen below are the same in
        // both cases.
        doc_->m_points.clear();
        AddPoint("P1", "A").selected = 1;
        AddPoint("P1", "B").selected = c.secondSelected ? 1 : 0;
        doc_->EnsureLayer("Empty");
        responder().AnswerModal([&c](QDialog& d) {
            // The list follows the layer table: "0" is row 0, A row 1, B row 2 and Empty row 3.
            Choose(d, CSetDataLayerDlg::kIdLayer,
                   c.target == "Empty" ? 3 : 2);  // layers 0, A, B, Empty
            PressOk(d);
            return d.result();
        });
        doc_->OnChangeLayer();
        ASSERT_FALSE(responder().prompts().empty());
        // Prompts pile up over the cases, so the last one belongs to this case.
        EXPECT_EQ(responder().prompts().back().text,
                  "Point 'P1' is overlapped.\n\nCannot change layers.");
        // The refusal is all or nothing: no selected point may have moved when the clash is found.
        EXPECT_EQ(doc_->m_points[0].layer, "A");
        EXPECT_EQ(doc_->m_points[1].layer, "B");
    }
}

TEST_F(ModelPointsTest, ChangeLayerMovesTheSelectionAndRenamesTinsWithTheirTextures) {
    AddPoint("P1", "A").selected = 1;
    auto tin = std::make_unique<CTin>();
    tin->name = "T";
    tin->layer = "A";
    tin->selected = 1;
    doc_->m_tins.push_back(std::move(tin));
    // The folder has to exist before the test can put a texture file in it.
    std::filesystem::create_directories(doc_->m_textureTempFolder);
    ASSERT_TRUE(testsupport::WriteFileBytes(doc_->TextureFilePath("T"), "jpeg bytes"));
    // Calls the move directly, without the dialog. "B" is not in the layer table beforehand.
    ASSERT_TRUE(doc_->MoveSelectionToLayer("B"));
    EXPECT_EQ(doc_->m_points[0].layer, "B");
    EXPECT_EQ(doc_->m_tins[0]->layer, "B");
    // The new name is the target layer, a dot and a four-digit number, so nothing of the old name
    // "T" is left.
    EXPECT_EQ(doc_->m_tins[0]->name, "B.0001");
    // The texture path is derived from the tin's name, so renaming the tin without moving its file
    // would lose the texture. The old file must be gone and the same bytes found under the new
    // name.
    EXPECT_FALSE(std::filesystem::exists(doc_->TextureFilePath("T")));
    EXPECT_EQ(testsupport::ReadFileBytes(doc_->TextureFilePath("B.0001")), "jpeg bytes");
}

TEST_F(ModelPointsTest, LayerSettingDeleteRemovesTheLayersDrawingsAndTextures) {
    AddPoint("P1", "Gone");
    AddPoint("P2", "0");
    std::filesystem::create_directories(doc_->m_textureTempFolder);
    // One tin with a texture on each layer, so the test sees what is deleted and also what has to
    // survive.
    for (const char* layer : {"Gone", "0"}) {
        auto tin = std::make_unique<CTin>();
        tin->name = std::string(layer) + "_tin";
        tin->layer = layer;
        // The file is written before the tin is moved into the document, because the pointer is
        // empty after the move.
        ASSERT_TRUE(testsupport::WriteFileBytes(doc_->TextureFilePath(tin->name), layer));
        doc_->m_tins.push_back(std::move(tin));
    }
    responder().AnswerModal([](QDialog& d) {
        // The cast to a reference throws if the responder is handed another kind of dialog, so a
        // wrong dialog cannot pass unnoticed.
        auto& dlg = dynamic_cast<CLayerDialog&>(d);
        EXPECT_EQ(ControlText(d, CLayerDialog::kIdCount), "2");
        Choose(d, CLayerDialog::kIdList, 1);  // "Gone"
        // Called on the open dialog in place of its button. The prompt and the second dialog it
        // takes to delete the layer are answered by the two entries queued below.
        dlg.OnDelete();
        PressOk(d);
        return d.result();
    });
    responder().AnswerPrompt(PromptAnswer::Yes);  // "The selected layers will be deleted."
    // Filled while OnLayerSetting runs. It is captured by reference, so it must live until that
    // call returns.
    std::string asked;  // the Delete Layer dialog's question, answered Yes
    responder().AnswerModal([&asked](QDialog& ask) {
        asked = ControlText(ask, CSelectDelLayerDlg::kIdMessage);
        PressOk(ask);
        return ask.result();
    });
    doc_->OnLayerSetting();
    // Counts the yes or no prompt alone. The Delete Layer question is a dialog and does not show
    // up among the prompts.
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(asked, "All Drawings of layer 'Gone' will be deleted.");
    EXPECT_TRUE(responder().AllAnswersUsed());
    EXPECT_EQ(Names(), std::vector<std::string>{"P2"});
    ASSERT_EQ(doc_->m_tins.size(), 1u);
    EXPECT_EQ(doc_->m_tins[0]->layer, "0");
    EXPECT_FALSE(std::filesystem::exists(doc_->TextureFilePath("Gone_tin")));
    EXPECT_TRUE(std::filesystem::exists(doc_->TextureFilePath("0_tin")));
    // -1 is the answer for a layer that is not in the table.
    EXPECT_EQ(doc_->FindLayerIndex("Gone"), -1);
}

TEST_F(ModelPointsTest, LayerRulesRefuseEmptyReservedAndControlPointLayers) {
    doc_->m_controlPointLayer = "GCP";
    EXPECT_FALSE(doc_->CheckReservedLayerName("", true));
    EXPECT_FALSE(doc_->CheckReservedLayerName("CameraPosition", false));
    EXPECT_TRUE(doc_->CheckReservedLayerName("cameraposition", false));  // names compare with case
    EXPECT_FALSE(doc_->CheckNotControlPointLayer("", true));
    EXPECT_TRUE(doc_->CheckNotControlPointLayer("0", true));
    // None of the refusals above spoke up: an empty name is refused silently even with true as the
    // second argument, and the "CameraPosition" call passed false.
    EXPECT_TRUE(responder().prompts().empty());
    // With a real clash and true as the second argument, the refusal also tells the user why.
    EXPECT_FALSE(doc_->CheckNotControlPointLayer("GCP", true));
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Layer 'GCP' is used for control points. Please change layer.");
}

TEST_F(ModelPointsTest, VisibilityNeedsAShownStationAndAShownLayer) {
    doc_->EnsureLayer("Off");
    doc_->FindLayer("Off")->on = 0;
    // Starts at a value that is no index, so the 0 found below must have been written by the call.
    // The later calls pass null, which is allowed when the index is not wanted.
    int index = -1;
    EXPECT_TRUE(doc_->IsLayerShown("0", 0, false, &index));
    EXPECT_EQ(index, 0);
    EXPECT_FALSE(doc_->IsLayerShown("Off", 0, false, nullptr));
    EXPECT_FALSE(doc_->IsLayerShown("Missing", 0, false, nullptr));
    // A station number past the end gives false and must not be used to reach into the station
    // list.
    EXPECT_FALSE(doc_->IsLayerShown("0", 7, false, nullptr));  // no such station
    // Hiding the station is enough: layer "0" itself is still switched on.
    doc_->m_stations.stations[0].visible = 0;
    EXPECT_FALSE(doc_->IsLayerShown("0", 0, false, nullptr));
    // Colour starts at 1 and width at 0, both different from the values expected at the end.
    unsigned colour = 1;
    EXPECT_FALSE(doc_->GetLayerDrawInfo("0", 0, false, &colour, nullptr));
    doc_->m_stations.stations[0].visible = 1;
    int width = 0;
    EXPECT_TRUE(doc_->GetLayerDrawInfo("0", 0, true, &colour, &width));
    EXPECT_EQ(colour, 0u);  // colour 7 of the palette: black
    EXPECT_EQ(width, 1);
}

// ---------------------------------------------------------------- merging

TEST_F(ModelPointsTest, MergeAsksForEachClashUntilUpdateAllOrCancel) {
    // The stored points have x 0 and the given ones x 1, so x tells an updated point from a kept
    // one.
    for (const char* n : {"A", "B", "C"})
        AddPoint(n, "0", 0.0);
    auto given = [](std::vector<std::string> names) {
        std::vector<CXYZ> points;
        for (const std::string& n : names) {
            // Three different coordinates, so that the exchange of x and y in the last run can be
            // seen.
            CXYZ p(n, 1.0, 2.0, 3.0);
            points.push_back(p);  // empty layer: "0"
        }
        return points;
    };
    // Yes updates A, N1 is new, No keeps B, Cancel ends before N2.
    responder().AnswerPrompt(PromptAnswer::Yes);
    responder().AnswerPrompt(PromptAnswer::No);
    responder().AnswerPrompt(PromptAnswer::Cancel);
    auto first = given({"A", "N1", "B", "C", "N2"});
    // Counts updates and additions together: A and N1. What was done before Cancel stays done.
    EXPECT_EQ(doc_->MergePoints(first, 0), 2);
    ASSERT_EQ(responder().prompts().size(), 3u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Point 'A' already exists in layer '0'. Do you wish to update this point?");
    EXPECT_EQ(responder().prompts()[0].caption, "Update Data");
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::YesAllNoCancel);
    // An updated point keeps its place, and a new one goes to the end.
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C", "N1"}));
    EXPECT_EQ(doc_->m_points[0].x, 1.0);
    EXPECT_EQ(doc_->m_points[1].x, 0.0);
    EXPECT_EQ(doc_->m_points[2].x, 0.0);
    // Update All answers this clash and every later one.
    responder().AnswerPrompt(PromptAnswer::YesToAll);
    auto second = given({"B", "C", "N1"});
    for (CXYZ& p : second)
        p.x = 5.0;
    // One prompt for B covers C and N1 as well, so three points are updated and the prompt count
    // rises from 3 to 4.
    EXPECT_EQ(doc_->MergePoints(second, 0), 3);
    EXPECT_EQ(responder().prompts().size(), 4u);
    EXPECT_EQ(doc_->m_points[1].x, 5.0);
    EXPECT_EQ(doc_->m_points[2].x, 5.0);
    EXPECT_EQ(doc_->m_points[3].x, 5.0);
    // Points added in the same run take part in the check.
    responder().AnswerPrompt(PromptAnswer::No);
    auto twice = given({"N3", "N3"});
    // The first N3 is added and the second clashes with it, so No leaves a result of 1. The second
    // argument of 1 exchanges x and y: the given (1, 2, 3) is stored with x 2.
    EXPECT_EQ(doc_->MergePoints(twice, 1), 1);
    EXPECT_EQ(responder().prompts().size(), 5u);
    EXPECT_EQ(doc_->m_points.back().x, 2.0);  // swapped
    EXPECT_TRUE(responder().AllAnswersUsed());
}

// ---------------------------------------------------------------- the measuring values

TEST_F(ModelPointsTest, PlotGcpAtMeasuresFromTheStation) {
    CStation& station = doc_->m_stations.stations[0];
    // The instrument stands 1.5 above the occupied point, so measurements start at (10, 20, 6.5).
    // A target at z 11.5 is therefore 5 higher.
    station.occupiedPoint.Set(10.0, 20.0, 5.0);
    station.instrumentOffsetPoint.z = 1.5;
    const struct {
        CXYZ0 p;
        // Angles are in radians. The horizontal one is atan2(dx, dy), counted from the y axis, and
        // the vertical one is negative for a target above the instrument.
        double horizontal, vertical, slope, horizontalDistance, height;
    } cases[] = {
        // dx 3, dy 4, dz 5: atan2(3, 4) = 36.8699 degrees, 45 degrees up.
        {{13.0, 24.0, 11.5}, 0.643501, -0.785398, 7.0711, 5.0, 5.0},
        // dx -3, dy -4, dz -5: -143.1301 degrees, 45 degrees down.
        {{7.0, 16.0, 1.5}, -2.498092, 0.785398, 7.0711, 5.0, -5.0},
    };
    for (const auto& c : cases) {
        const CMensuraDoc::CGcpMeasure m = doc_->MeasureFromStation(c.p);
        // This comparison allows a few units in the last place, so the results must come back
        // already rounded: 0.643501 for an angle of 0.6435011, and 7.0711 for a slope of
        // 7.0710678.
        EXPECT_DOUBLE_EQ(m.horizontal, c.horizontal);
        EXPECT_DOUBLE_EQ(m.vertical, c.vertical);
        EXPECT_DOUBLE_EQ(m.slope, c.slope);
        EXPECT_DOUBLE_EQ(m.horizontalDistance, c.horizontalDistance);
        EXPECT_DOUBLE_EQ(m.height, c.height);
        EXPECT_EQ(m.origin, "(10.0000,20.0000,6.5000)");
    }
    // A model point of the station's name and layer stands for the station.
    station.occupiedPoint.name = "ST1";
    station.occupiedPoint.layer = "0";
    AddPoint("ST1", "0", 100.0, 200.0, 50.0);
    EXPECT_EQ(doc_->MeasureFromStation(CXYZ0(100.0, 210.0, 51.5)).origin,
              "(100.0000,200.0000,51.5000)");

    CPlotGcpDlg plot;
    ASSERT_TRUE(plot.Create());
    host_.plot = &plot;
    plot.SetName("G1");
    program_.system = 1;
    RecordingView view;
    // Again 3, 4 and 5 away from the origin (100, 200, 51.5), so the angles and the slope match
    // the first case above.
    doc_->PlotGcpAt(CXYZ(103.0, 204.0, 56.5), &view);
    EXPECT_EQ(plot.GetView(), &view);
    EXPECT_DOUBLE_EQ(plot.m_dHorizontalAngle, 0.643501);
    EXPECT_DOUBLE_EQ(plot.m_dVerticalAngle, -0.785398);
    EXPECT_DOUBLE_EQ(plot.m_dSlopeDistance, 7.0711);
    // Shown in the order of the surveying setting.
    EXPECT_EQ(plot.GetPoint().x, 204.0);
    // The plotted point has no name of its own; the name already in the window is kept.
    EXPECT_EQ(plot.GetPoint().name, "G1");
    EXPECT_TRUE(plot.IsWindowVisible());
    // The window is local to this test, while the document lives until TearDown. The host must let
    // go of the window before it disappears.
    host_.plot = nullptr;
}

// ---------------------------------------------------------------- the point measurement window

TEST_F(ModelPointsTest, PointMeasurementRoundsAndMeasureCommitsTheShownValues) {
    CPlotGcpDlg plot;
    ASSERT_TRUE(plot.Create());
    RecordingView view;
    plot.SetView(&view);
    // Five decimals, one more than the window shows: 1.23456 is shown as 1.2346, and the negative
    // value is rounded the same way.
    CXYZ picked("G1", 1.23456, -1.23456, 7.0);
    plot.SetPoint(picked);
    EXPECT_EQ(ControlText(plot, CPlotGcpDlg::kIdX), "1.2346");
    EXPECT_EQ(ControlText(plot, CPlotGcpDlg::kIdY), "-1.2346");
    Click(plot, CPlotGcpDlg::kIdMeasure);
    // Lets pending events run out, so that a message still on its way to the view has arrived
    // before the checks.
    RunUntilIdle();
    // Measure takes the values back from the fields. The point now holds the rounded 1.2346 and
    // the picked 1.23456 is gone.
    EXPECT_EQ(plot.GetPoint().x, 1.2346);
    EXPECT_EQ(plot.GetPoint().y, -1.2346);
    EXPECT_EQ(plot.GetPoint().name, "G1");
    EXPECT_EQ(view.received, std::vector<unsigned>{CPlotGcpDlg::kMsgMeasure});
    // The name field holds at most 64 characters.
    view.received.clear();
    // One character more than fits: the 65th is dropped and the rest is kept.
    TypeText(plot, CPlotGcpDlg::kIdName, std::string(65, 'n'));
    Click(plot, CPlotGcpDlg::kIdMeasure);
    RunUntilIdle();
    EXPECT_EQ(plot.GetPoint().name, std::string(64, 'n'));
    view.received.clear();
    // Close tells the view that plotting ends; without a view it only hides.
    plot.ShowWindow(true);
    PressCancel(plot);
    EXPECT_FALSE(plot.IsWindowVisible());
    EXPECT_EQ(view.received, std::vector<unsigned>{CPlotGcpDlg::kMsgClosed});
    // With no view set there is nobody to tell, and closing must still hide the window.
    plot.SetView(nullptr);
    plot.ShowWindow(true);
    PressCancel(plot);
    EXPECT_FALSE(plot.IsWindowVisible());
}

// ---------------------------------------------------------------- the coordinate list

class PointListTest : public ModelPointsTest {
protected:
    void SetUp() override {
        ModelPointsTest::SetUp();
        // Adds P3, P2 and P1 with x 0, 1, 2, y from 10 and z from 20. The names run against the
        // index, so an order by name differs from the model order.
        for (int i = 0; i < 3; ++i)
            AddPoint("P" + std::to_string(3 - i), "0", i, 10.0 + i, 20.0 + i);
        list_ = std::make_unique<CPointListDlg>();
        ASSERT_TRUE(list_->Create());
        list_->SetDocument(doc_.get());
        host_.list = list_.get();
    }
    void TearDown() override {
        // The host forgets the window first, then the window goes while the document it was given
        // still exists. The base class destroys the document last.
        host_.list = nullptr;
        list_.reset();
        ModelPointsTest::TearDown();
    }
    // What Coordinate List does: the fill waits for the window to be shown.
    void Show() {
        // On a hidden window this just marks the list as due. Showing the window and letting the
        // events run does the filling.
        list_->FillList();
        list_->ShowWindow(true);
        RunUntilIdle();
    }
    std::unique_ptr<CPointListDlg> list_;
};

TEST_F(PointListTest, FillsOnlyWhenShown) {
    list_->FillList();
    EXPECT_EQ(list_->GetList().GetItemCount(), 0);
    EXPECT_TRUE(list_->IsRefillPending());
    // Set after FillList was called, yet it decides the columns below: the coordinate system is
    // read when the rows are really filled.
    program_.system = 1;
    list_->ShowWindow(true);
    RunUntilIdle();
    ASSERT_EQ(list_->GetList().GetItemCount(), 3);
    EXPECT_FALSE(list_->IsRefillPending());
    EXPECT_EQ(list_->GetList().GetItemText(0, 1), "P3");
    // Surveying: the X column shows y.
    EXPECT_EQ(list_->GetList().GetItemText(0, 3), "10.000000");
    // P3 has x 0 and y 10, so with the axes exchanged the next column shows the 0.
    EXPECT_EQ(list_->GetList().GetItemText(0, 4), "0.000000");
    EXPECT_EQ(ControlText(*list_, CPointListDlg::kIdSystem), "Surveying ( XYZ : NEH )");
}

// A model made from instrument data: the observation columns come from the model folder's
// station point data, read again at each fill, each value only where it was measured.
TEST_F(PointListTest, StationColumnsShowTheMeasuredObservationsOfEachPoint) {
    // This switch adds the six observation columns, 7 to 12, behind the seven ordinary ones.
    doc_->m_stationObservations = 1;
    doc_->m_modelFolder = temp_dir() + "model/";
    std::filesystem::create_directories(doc_->m_modelFolder);
    // The name is appended directly, so the model folder must end in a slash.
    const std::string file = doc_->m_modelFolder + "KestraData.txt";
    // Each line holds a name, five values, five flags saying which of them were measured, and an
    // image name. P2's fourth flag is 0, so its 0.500000 must not be shown. Q9 names no point of
    // the model.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        file,
        "P2,90.000000,45.000000,12.345000,0.500000,12.300000,1,1,1,0,1,IMG0002.jpg,\n"
        "Q9,80.000000,10.000000,1.000000,0.000000,1.000000,1,1,1,1,1,IMG0009.jpg,\n"
        "P3,0.000000,0.000000,0.000000,0.000000,0.000000,0,0,0,0,0,IMG0003.jpg,\n"));
    Show();
    const CPointListCtrl& rows = list_->GetList();
    ASSERT_EQ(rows.GetColumnCount(), 13);
    // Rows hold P3, P2, P1 in point order; P2 is row 1.
    const std::vector<std::string> p2 = {"90.0000", "45.0000", "12.3450",
                                         "",        "12.3000", "IMG0002.jpg"};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(rows.GetItemText(1, 7 + c), p2[static_cast<size_t>(c)]) << "column " << 7 + c;
    // All five flags of P3 are 0, so its zeros stay blank. Its image name is shown all the same.
    for (int c = 7; c < 12; ++c)
        EXPECT_EQ(rows.GetItemText(0, c), "") << "P3 measured nothing, column " << c;
    EXPECT_EQ(rows.GetItemText(0, 12), "IMG0003.jpg");
    // P1 has no line in the file, so its image column is empty.
    EXPECT_EQ(rows.GetItemText(2, 12), "");
    EXPECT_EQ(list_->FindPointByImageName("IMG0002.jpg"), 1);
    // The image is in the file, but Q9 is no point of the model, so there is no row to find.
    EXPECT_EQ(list_->FindPointByImageName("IMG0009.jpg"), -1);

    // A line without its last comma makes the whole file unreadable at the next fill.
    ASSERT_TRUE(testsupport::WriteFileBytes(
        file, "P2,90.000000,45.000000,12.345000,0.500000,12.300000,1,1,1,0,1,IMG0002.jpg\n"));
    // The window is visible by now, so this fills at once. It reads the file again and must drop
    // the observations of the previous fill.
    list_->FillList();
    EXPECT_TRUE(doc_->m_stationObservationSet.observations.empty());
    EXPECT_EQ(rows.GetItemText(1, 7), "");
    EXPECT_EQ(list_->FindPointByImageName("IMG0002.jpg"), -1);
}

TEST_F(PointListTest, TinToggleOnlyOnASelectedRowAndKeepsTheSelection) {
    Show();
    auto& rows = list_->GetList();
    list_->OnListClick(0, CPointListDlg::kColumnTin);  // no row selected yet
    EXPECT_EQ(doc_->m_points[0].off, 0);
    rows.SetSelected(0);
    rows.SetSelected(1);
    list_->OnListClick(2, CPointListDlg::kColumnTin);  // an unselected row
    EXPECT_EQ(doc_->m_points[0].off, 0);
    // A click on a selected row switches all selected rows, so rows 0 and 1 change together and
    // row 2 stays as it was.
    list_->OnListClick(0, CPointListDlg::kColumnTin);
    EXPECT_EQ(doc_->m_points[0].off, 1);
    EXPECT_EQ(doc_->m_points[1].off, 1);
    EXPECT_EQ(doc_->m_points[2].off, 0);
    EXPECT_EQ(rows.GetItemText(0, 2), "OFF");
    // The rows are rewritten by the toggle, and the selection has to outlast that so the user can
    // toggle again.
    EXPECT_EQ(rows.GetSelectedCount(), 2);
    EXPECT_TRUE(doc_->IsModified());
    // The user's choice of a row selects its point.
    Choose(*list_, CPointListDlg::kIdList, 2);
    EXPECT_EQ(doc_->m_points[2].selected, 1);
}

TEST_F(PointListTest, SortsColumnsUpToSixAndIgnoresTheStationColumns) {
    doc_->m_stationObservations = 1;
    Show();
    auto& rows = list_->GetList();
    ASSERT_EQ(rows.GetColumnCount(), 13);
    // Reads the names as displayed, from column 1, because sorting rearranges the rows and not the
    // model's points.
    auto order = [&rows] {
        std::vector<std::string> names;
        for (int r = 0; r < rows.GetItemCount(); ++r)
            names.push_back(rows.GetItemText(r, 1));
        return names;
    };
    // Column 7 is the first observation column. The request is ignored altogether: the rows stay
    // and -1, no sort column, is still reported.
    rows.SortByColumn(7);
    EXPECT_EQ(order(), (std::vector<std::string>{"P3", "P2", "P1"}));
    EXPECT_EQ(rows.GetSortColumn(), -1);
    rows.SortByColumn(1);
    EXPECT_EQ(order(), (std::vector<std::string>{"P1", "P2", "P3"}));
    // P1 is now in row 0 but is still point 2 of the model. Commands that go from a row to its
    // point depend on this number.
    EXPECT_EQ(rows.GetItemData(0), platform::ItemData{2});  // the point index travels with its row
    // The same column again turns the direction round.
    rows.SortByColumn(1);
    EXPECT_EQ(order(), (std::vector<std::string>{"P3", "P2", "P1"}));
    EXPECT_FALSE(rows.IsAscending());
}

TEST_F(PointListTest, DeletingEveryRowEmptiesThePoints) {
    Show();
    list_->OnSelectAll(true);
    responder().AnswerModal([](QDialog& d) {
        // The dialog names the range by its first and last row. Rows are in model order here, so
        // the names run from P3 down to P1.
        EXPECT_EQ(ControlText(d, CDeletePointDlg::kIdIndex), "0 - 2");
        EXPECT_EQ(ControlText(d, CDeletePointDlg::kIdName), "P3 - P1");
        PressOk(d);
        return d.result();
    });
    list_->OnDelete();
    EXPECT_TRUE(doc_->m_points.empty());
    // The list has to follow the model, since rows left over would point at points that no longer
    // exist.
    EXPECT_EQ(list_->GetList().GetItemCount(), 0);
}

TEST_F(PointListTest, ChangeRefusesANameOfTheSameLayerAndAcceptsAnother) {
    AddPoint("Q", "Other");
    Show();
    // Makes row 0, point P3 on layer "0", the one to be changed.
    list_->SelectPointRow(0);
    list_->GetList().SetSelected(0);
    responder().AnswerModal([](QDialog& d) {
        TypeText(d, CChangePointDlg::kIdName, "P2");  // in layer "0" already
        PressOk(d);
        return d.result();
    });
    responder().AnswerModal([](QDialog& d) {
        // After the refusal the dialog returns with what was typed, not with the point's old name.
        EXPECT_EQ(ControlText(d, CChangePointDlg::kIdName), "P2");
        TypeText(d, CChangePointDlg::kIdName, "Q");  // only in another layer
        TypeText(d, CChangePointDlg::kIdZ, "-0");
        PressOk(d);
        return d.result();
    });
    list_->OnChange();
    // One prompt for P2 and none for Q: names have to be unique within a layer, not over the whole
    // model.
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "There is same point in layer '0'. Please rename point or change layer.");
    EXPECT_EQ(doc_->m_points[0].name, "Q");
    EXPECT_FALSE(std::signbit(doc_->m_points[0].z));
    // The row shows the new name without a new call to FillList.
    EXPECT_EQ(list_->GetList().GetItemText(0, 1), "Q");
}

}  // namespace
