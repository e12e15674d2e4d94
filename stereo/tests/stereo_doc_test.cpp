// The stereo document on a model document: opening pairs, next and previous over three
// pairs, remaking, the command map's switches and the surface measurement command with its
// temporary measuring area.
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "dialogs/image_selection_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/ui/command.h"
#include "platform/ui/frame.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view.h"
#include "res/resources.h"
#include "stereo/stereo_doc.h"
#include "stereo/tests/stereo_fixture.h"

namespace {

using namespace stereotest;
using platform::PromptAnswer;

int64_t Modified(const std::string& path) {
    platform::FileStatus status;
    platform::File::GetStatus(path, status);
    return status.modified;
}

// The settings dialog answered by the test: each showing confirms the next of the answers;
// without one left it is cancelled.
class ScriptedStereoDoc : public CStereoDoc {
public:
    std::deque<CSurfaceSettings> answers;
    int asked = 0;
    CSurfaceSettings shown;  // what the dialog was filled with the last time

protected:
    bool AskSurfaceSettings(CSurfaceSettings& settings) override {
        ++asked;
        shown = settings;
        if (answers.empty())
            return false;
        settings = answers.front();
        answers.pop_front();
        return true;
    }
};

class StereoDocTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        folder_ = temp_dir() + "model/";
        platform::CreateDirectories(folder_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "kestra/";
        model_ = std::make_unique<CMensuraDoc>(settings);
        strip_ = std::make_unique<Strip>(folder_, 3, true, model_.get());
        model_->m_modelName = "model";
    }
    void TearDown() override {
        strip_.reset();
        model_.reset();
        UiTest::TearDown();
    }

    std::string folder_;
    std::unique_ptr<CMensuraDoc> model_;
    std::unique_ptr<Strip> strip_;
};

TEST_F(StereoDocTest, NextAndPreviousWrapOverThreePairs) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    EXPECT_EQ(doc.GetTitle(), "img1 - img2");
    EXPECT_EQ(doc.m_pModelDoc, model_.get());
    struct Step {
        unsigned command;
        int pair;
        const char* title;
    } steps[] = {
        {CStereoDoc::kIdPrevStereo, 2, "img1 - img3"},
        {CStereoDoc::kIdNextStereo, 0, "img1 - img2"},
        {CStereoDoc::kIdNextStereo, 1, "img2 - img3"},
        {CStereoDoc::kIdNextStereo, 2, "img1 - img3"},
        {CStereoDoc::kIdNextStereo, 0, "img1 - img2"},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(doc.OnCmdMsg(s.command, nullptr));
        EXPECT_EQ(doc.m_nPair, s.pair);
        EXPECT_EQ(doc.GetTitle(), s.title);
        EXPECT_FALSE(doc.m_leftPyramid.empty());
    }
    for (const char* f : {"img1_img2/L0.bmp", "img2_img3/R0.bmp", "img1_img3/L0-R0.rel"})
        EXPECT_TRUE(platform::PathExists(folder_ + f)) << f;
    EXPECT_TRUE(responder().prompts().empty());
}

TEST_F(StereoDocTest, BackToAPairJustMadeTakesItsImagesWithoutAsking) {
    // A model whose orientation files were never written into its folder, as one oriented
    // since it was last saved.
    for (const char* rel : {"img1-img2.rel", "img2-img3.rel", "img1-img3.rel"})
        platform::RemoveFileIfPresent(folder_ + rel);
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdNextStereo, nullptr));
    EXPECT_EQ(doc.GetTitle(), "img2 - img3");
    // Unmapped now: aged, so that a remake would show.
    const std::string left = folder_ + "img1_img2/L0.bmp";
    platform::File::SetModifiedTime(left, 1000000);
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdPrevStereo, nullptr));
    EXPECT_EQ(doc.m_nPair, 0);
    EXPECT_EQ(doc.GetTitle(), "img1 - img2");
    for (const auto& prompt : responder().prompts())
        ADD_FAILURE() << "asked: " << prompt.text;
    EXPECT_EQ(Modified(left), 1000000);
    // The model's folder keeps the files it had.
    EXPECT_FALSE(platform::PathExists(folder_ + "img1-img2.rel"));
}

TEST_F(StereoDocTest, AFailedPairChangeReopensTheCurrentPair) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    model_->m_orientation.relOris[1].result = 0;
    doc.OnNextStereo();
    EXPECT_EQ(doc.m_nPair, 0);
    EXPECT_EQ(doc.GetTitle(), "img1 - img2");
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "There is image which orientation has not completed.");
}

TEST_F(StereoDocTest, RemakeAsksFirstAndCancelKeepsTheImages) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    const std::string left = folder_ + "img1_img2/L0.bmp";
    doc.m_leftPyramid.clear();  // unmapped, so that the file may be aged and replaced
    doc.m_rightPyramid.clear();
    platform::File::SetModifiedTime(left, 1000000);
    responder().AnswerPrompt(PromptAnswer::Cancel);
    doc.OnCmdMsg(CStereoDoc::kIdRemakeStereoImage, nullptr);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Stereo image will be remade.");
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::OkCancel);
    EXPECT_EQ(Modified(left), 1000000);
    responder().AnswerPrompt(PromptAnswer::Ok);
    doc.OnCmdMsg(CStereoDoc::kIdRemakeStereoImage, nullptr);
    EXPECT_NE(Modified(left), 1000000);
    EXPECT_FALSE(doc.m_leftPyramid.empty());
}

TEST_F(StereoDocTest, SwitchesWorkWithoutAPairAndUpdatesFollowThePairCount) {
    CStereoDoc doc;
    platform::CmdUI check(CStereoDoc::kIdCorrelationMode);
    doc.OnCmdMsg(CStereoDoc::kIdCorrelationMode, &check);
    EXPECT_EQ(check.checked(), 0);
    doc.OnCmdMsg(CStereoDoc::kIdCorrelationMode, nullptr);
    EXPECT_EQ(doc.m_bCorrelation, 1);
    platform::CmdUI again(CStereoDoc::kIdCorrelationMode);
    doc.OnCmdMsg(CStereoDoc::kIdCorrelationMode, &again);
    EXPECT_EQ(again.checked(), 1);
    // Create Box without an area reports it, with or without a model.
    doc.OnCmdMsg(CStereoDoc::kIdCreateBox, nullptr);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Please select a polyline and retry this command.");
    EXPECT_EQ(doc.m_bCreateBox, 0);
    platform::CmdUI saveAs(CStereoDoc::kIdFileSaveAs);
    doc.OnCmdMsg(CStereoDoc::kIdFileSaveAs, &saveAs);
    EXPECT_FALSE(saveAs.enabled());
    // Select Pair and the batch run need more than one pair.
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    platform::CmdUI batch(CStereoDoc::kIdAutoSurfaceBatch);
    doc.OnCmdMsg(CStereoDoc::kIdAutoSurfaceBatch, &batch);
    EXPECT_TRUE(batch.enabled());
    model_->m_pairLeftNames.resize(1);
    model_->m_pairRightNames.resize(1);
    platform::CmdUI one(CStereoDoc::kIdSelectPair);
    doc.OnCmdMsg(CStereoDoc::kIdSelectPair, &one);
    EXPECT_FALSE(one.enabled());
}

// The main frame's side of the model commands, as far as the stereo window reaches it.
class RecordingHost : public CModelHost {
public:
    int snapWindows = 0;
    std::vector<std::array<double, 3>> angles;
    bool ShowSnapWindow() override {
        ++snapWindows;
        return true;
    }
    void SetModelViewAngles(CMensuraDoc&, const double a[3]) override {
        angles.push_back({a[0], a[1], a[2]});
    }
};

bool Enabled(CStereoDoc& doc, unsigned id, int* checked = nullptr) {
    platform::CmdUI ui(id);
    doc.OnCmdMsg(id, &ui);
    if (checked)
        *checked = ui.checked();
    return ui.enabled();
}

// The menu's commands that the model carries out reach it from the stereo window: each
// opens the model's own dialog or question (all cancelled here).
TEST_F(StereoDocTest, TheModelsCommandsOfTheStereoMenuReachTheModel) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    CPolyline line;
    line.AddVertex(CVertex(0.0, 0.0, 0.0));
    line.AddVertex(CVertex(1.0, 0.0, 0.0));
    line.layer = "0";
    line.selected = 1;
    model_->m_polylines.push_back(line);
    struct Case {
        unsigned id;
        const char* shows;  // the dialog's title or the question's text
    } cases[] = {
        {CStereoDoc::kIdSpline, "Spline Attribute"},
        {CStereoDoc::kIdAddLayer, "Layer Information"},
        {CStereoDoc::kIdChangeLayer, "Layer"},
        {CStereoDoc::kIdDisplayedItems, "Displayed Items"},
        {CStereoDoc::kIdMatchingSetup, "Matching Setup"},
        {CStereoDoc::kIdStereoImageSetup, "Stereo Image Setting"},
        {CStereoDoc::kIdClearAllTextures, "All textures will be deleted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const size_t modals = responder().modal_titles().size();
        const size_t prompts = responder().prompts().size();
        responder().AnswerPrompt(PromptAnswer::Cancel);
        responder().AnswerModal([](QDialog&) { return int(QDialog::Rejected); });
        EXPECT_TRUE(doc.OnCmdMsg(c.id, nullptr));
        std::string shown;
        if (responder().modal_titles().size() > modals)
            shown = responder().modal_titles().back();
        else if (responder().prompts().size() > prompts)
            shown = responder().prompts().back().text;
        EXPECT_EQ(shown, c.shows);
    }
    // Nothing was changed by the cancelled dialogs: the pair is still open.
    EXPECT_EQ(doc.m_nPair, 0);
    EXPECT_FALSE(doc.m_leftPyramid.empty());
    // The snap window is the main frame's; the model screen turns the model view as the
    // pair's left photograph looks.
    RecordingHost host;
    SetModelHost(&host);
    EXPECT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdSnap, nullptr));
    EXPECT_EQ(host.snapWindows, 1);
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdNextStereo, nullptr));
    ASSERT_EQ(doc.GetTitle(), "img2 - img3");
    EXPECT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdModelScreen, nullptr));
    SetModelHost(nullptr);
    const CWPK& turn = strip_->camera(1).angles;
    ASSERT_NE(turn.omega, 0.0);
    constexpr double kDegrees = 180.0 / 3.14159265358979323846;
    ASSERT_EQ(host.angles.size(), 1u);
    EXPECT_NEAR(host.angles[0][0], turn.omega * kDegrees, 1e-9);
    EXPECT_NEAR(host.angles[0][1], turn.phi * kDegrees, 1e-9);
    EXPECT_NEAR(host.angles[0][2], turn.kappa * kDegrees, 1e-9);
}

// A child frame that counts how often it was brought to the front.
class CountingFrame : public platform::MdiChildFrame {
public:
    int activated = 0;
    void ActivateFrame(Show) override { ++activated; }
};

// Takes the one view it is told of for the model's main view.
class MainViewHost : public CModelHost {
public:
    const platform::View* modelView = nullptr;
    bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
        return kind == ViewKind::ModelView && &view == modelView;
    }
};

// Main Screen ends the stereo tools and brings the frame of the model's main view to the
// front, not the frame of another view of the model.
TEST_F(StereoDocTest, MainScreenEndsTheToolsAndActivatesTheModelViewsFrame) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    MainViewHost host;
    SetModelHost(&host);
    CountingFrame other, main;
    auto* otherView = new platform::View(&other);
    auto* mainView = new platform::View(&main);
    model_->AddView(otherView);
    model_->AddView(mainView);
    host.modelView = mainView;
    ModelHost().SetToolMode(8);
    doc.m_bCreateBox = 1;
    EXPECT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdMainScreen, nullptr));
    EXPECT_EQ(main.activated, 1);
    EXPECT_EQ(other.activated, 0);
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
    EXPECT_EQ(doc.m_bCreateBox, 0);
    int checked = -1;
    Enabled(doc, CStereoDoc::kIdMainScreen, &checked);
    EXPECT_EQ(checked, 0);
    // Without a model view nothing is brought to the front.
    host.modelView = nullptr;
    EXPECT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdMainScreen, nullptr));
    EXPECT_EQ(main.activated + other.activated, 1);
    SetModelHost(nullptr);
}

TEST_F(StereoDocTest, InsertVertexSwitchesTheTinVertexToolAndShowsTheTins) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    ModelHost().SetToolMode(0);
    EXPECT_FALSE(Enabled(doc, CStereoDoc::kIdInsertVertex));
    auto tin = std::make_unique<CTin>();
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}})
        tin->AddPoint(x, y, 0.0);
    ASSERT_TRUE(tin->Build(0.0));
    model_->m_tins.push_back(std::move(tin));
    int checked = -1;
    EXPECT_TRUE(Enabled(doc, CStereoDoc::kIdInsertVertex, &checked));
    EXPECT_EQ(checked, 0);
    doc.m_bShowTins = 0;
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdInsertVertex, nullptr));
    EXPECT_EQ(ModelHost().GetToolMode(), 11);
    EXPECT_EQ(doc.m_bShowTins, 1);
    EXPECT_TRUE(Enabled(doc, CStereoDoc::kIdInsertVertex, &checked));
    EXPECT_EQ(checked, 1);
    // Again: the tool ends.
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdInsertVertex, nullptr));
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
}

// Open, Close, Switch Direction and Delete Last Vertex follow the polyline being drawn;
// with no polyline tool, Open and Close follow the model's polylines.
TEST_F(StereoDocTest, PolylineCommandsFollowThePolylineBeingDrawn) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    ModelHost().SetToolMode(0);
    struct Row {
        int tool;
        int vertices;  // of the current polyline; -1: the model has none
        bool open, close, reverse, removeLast;
    } rows[] = {
        {0, -1, false, false, false, false}, {0, 1, true, true, false, false},
        {8, 1, false, false, false, true},   {8, 2, true, false, true, true},
        {9, 3, true, true, true, true},      {10, 0, false, false, false, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(::testing::Message() << "tool " << r.tool << ", " << r.vertices);
        model_->m_polylines.clear();
        model_->m_currentItemKind = 0;
        model_->m_currentItemIndex = -1;
        if (r.vertices >= 0) {
            CPolyline line;
            for (int v = 0; v < r.vertices; ++v)
                line.AddVertex(CVertex(v, 0.5 * v, 0.0));
            line.layer = "0";
            model_->m_polylines.push_back(line);
            model_->m_currentItemKind = 2;
            model_->m_currentItemIndex = 0;
        }
        ModelHost().SetToolMode(r.tool);
        EXPECT_EQ(Enabled(doc, CStereoDoc::kIdPolylineOpen), r.open);
        EXPECT_EQ(Enabled(doc, CStereoDoc::kIdPolylineClose), r.close);
        EXPECT_EQ(Enabled(doc, CStereoDoc::kIdPolylineReverse), r.reverse);
        EXPECT_EQ(Enabled(doc, CStereoDoc::kIdDeleteLastVertex), r.removeLast);
    }
    // Delete Last Vertex takes the last vertex of the polyline being drawn.
    model_->m_polylines.clear();
    CPolyline line;
    for (int v = 0; v < 3; ++v)
        line.AddVertex(CVertex(v, 0.0, 0.0));
    line.layer = "0";
    model_->m_polylines.push_back(line);
    model_->m_currentItemKind = 2;
    model_->m_currentItemIndex = 0;
    ModelHost().SetToolMode(8);
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdDeleteLastVertex, nullptr));
    ASSERT_EQ(model_->m_polylines.size(), 1u);
    EXPECT_EQ(model_->m_polylines[0].GetCount(), 2);
    EXPECT_EQ(model_->m_polylines[0].vertices[1].x, 1.0);
    ModelHost().SetToolMode(0);
}

// The marks placed on a ground point of the open pair (img1, img2).
void PlaceMarks(CStereoDoc& doc, double x, double y) {
    CXYZ p(x, y, SurfaceHeight(x, y));
    ASSERT_TRUE(doc.GroundToModel(p));
    ASSERT_TRUE(doc.ModelToNormalTriple(p));
    ASSERT_TRUE(doc.NormalToPixel(0, CXYZ(p.x, p.y, 0.0), doc.m_cursor[0]));
    ASSERT_TRUE(doc.NormalToPixel(1, CXYZ(p.z, p.y, 0.0), doc.m_cursor[1]));
}

// Scroll to Near Stereo: a point that the third photograph sees opens the pair whose images
// see it nearest their centres, with the marks on the same point and the zoom kept; a point
// no other pair sees changes nothing.
TEST_F(StereoDocTest, ScrollToNearStereoOpensThePairThatSeesTheMarkBest) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    doc.m_zoom = CXYZ(0.5, 0.5, 0.0);
    // x = 0.2 lies outside the third photograph (0.8 to 5.6).
    PlaceMarks(doc, 0.2, 0.1);
    const CXYZ left = doc.m_cursor[0];
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdScrollToNearStereo, nullptr));
    EXPECT_EQ(doc.m_nPair, 0);
    EXPECT_EQ(doc.m_cursor[0].x, left.x);
    EXPECT_EQ(doc.m_cursor[0].y, left.y);
    // x = 2.2: pair (img2, img3) has it 0.2 m from its middle, pair (img1, img3) 0.6 m.
    const double x = 2.2, y = 0.1;
    PlaceMarks(doc, x, y);
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdScrollToNearStereo, nullptr));
    EXPECT_EQ(doc.m_nPair, 1);
    EXPECT_EQ(doc.GetTitle(), "img2 - img3");
    EXPECT_EQ(doc.m_zoom.x, 0.5);
    CXYZ ground;
    ASSERT_TRUE(doc.IntersectCursors(doc.m_cursor[0], doc.m_cursor[1], ground));
    EXPECT_NEAR(ground.x, x, 1e-3);
    EXPECT_NEAR(ground.y, y, 1e-3);
    EXPECT_NEAR(ground.z, SurfaceHeight(x, y), 1e-3);
    CXYZ leftNormal, rightNormal;
    ASSERT_TRUE(doc.PixelToNormal(0, doc.m_cursor[0], leftNormal));
    ASSERT_TRUE(doc.PixelToNormal(1, doc.m_cursor[1], rightNormal));
    EXPECT_NEAR(doc.m_parallax, leftNormal.x - rightNormal.x, 1e-9);
}

// Select Pair opens the pair of the chosen thumbnail; Cancel keeps the open one.
TEST_F(StereoDocTest, SelectPairOpensThePairOfTheChosenThumbnail) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    EXPECT_TRUE(Enabled(doc, CStereoDoc::kIdSelectPair));
    std::vector<std::string> labels;
    int preselected = -1;
    responder().AnswerModal([&](QDialog& d) {
        auto& dlg = dynamic_cast<CSelectPairDlg&>(d);
        CDibList& tiles = dlg.m_strip.m_tiles;
        for (int i = 0; i < tiles.GetCount(); ++i)
            labels.push_back(tiles.GetLabel(i));
        preselected = tiles.GetFirstSelected();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdSelectPair, nullptr));
    EXPECT_EQ(labels, (std::vector<std::string>{"img1-img2", "img2-img3", "img1-img3"}));
    EXPECT_EQ(preselected, 0);
    EXPECT_EQ(doc.m_nPair, 0);
    responder().AnswerModal([](QDialog& d) {
        auto& dlg = dynamic_cast<CSelectPairDlg&>(d);
        dlg.m_strip.m_tiles.ClearSelection();
        dlg.m_strip.m_tiles.Select(2, 1);
        return int(QDialog::Accepted);
    });
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdSelectPair, nullptr));
    EXPECT_EQ(doc.m_nPair, 2);
    EXPECT_EQ(doc.GetTitle(), "img1 - img3");
}

class SurfaceCommandTest : public StereoDocTest {
protected:
    void SetUp() override {
        StereoDocTest::SetUp();
        // Points over the overlap of the first pair; no polyline selected.
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 4; ++i) {
                const double x = 0.2 + i * 0.4, y = -0.8 + j * 0.8;
                CXYZ p("P" + std::to_string(j * 4 + i), x, y, SurfaceHeight(x, y));
                p.layer = "pts";
                model_->m_points.push_back(p);
            }
        }
        ASSERT_TRUE(doc_.OpenPair(model_.get(), 0, true, false, true, true));
        good_.layer = "DSM";
        // A 10 cm grid, apart from the area's default of 4 cm: the commands' questions and
        // what they store do not depend on how dense the measured surface is, and the
        // matching of each grid point is most of a test's time under the sanitizers.
        good_.meshInterval = 0.1;
    }
    ScriptedStereoDoc doc_;
    CSurfaceSettings good_;
};

TEST_F(SurfaceCommandTest, TheTemporaryDataRangeAreaGoesAfterTheCommand) {
    struct Case {
        PromptAnswer useRange;
        bool confirm;
        size_t tins;
        int asked;
    } cases[] = {
        {PromptAnswer::No, false, 0, 0},   // 10153, nothing measured
        {PromptAnswer::Yes, false, 0, 1},  // the settings dialog cancelled
        {PromptAnswer::Yes, true, 1, 1},   // measured
    };
    for (const Case& c : cases) {
        const size_t base = responder().prompts().size();
        responder().AnswerPrompt(c.useRange);
        doc_.answers.clear();
        if (c.confirm)
            doc_.answers.push_back(good_);
        doc_.asked = 0;
        doc_.OnCmdMsg(CStereoDoc::kIdAutoSurface, nullptr);
        EXPECT_TRUE(model_->m_polylines.empty());
        EXPECT_EQ(model_->m_tins.size(), c.tins);
        EXPECT_EQ(doc_.asked, c.asked);
        ASSERT_GE(responder().prompts().size(), base + 1);
        EXPECT_EQ(responder().prompts()[base].text,
                  "Polyline has not been selected.\nDo you set the total range of data as a "
                  "measuring range?");
        if (c.useRange == PromptAnswer::No) {
            EXPECT_EQ(responder().prompts().at(base + 1).text,
                      "Please select a polyline and retry this command.");
        }
    }
    ASSERT_EQ(model_->m_tins.size(), 1u);
    EXPECT_EQ(model_->m_tins[0]->layer, "DSM");
    EXPECT_EQ(model_->m_tins[0]->name, "DSM.0000");
    EXPECT_EQ(doc_.m_bShowTins, 1);
    EXPECT_EQ(model_->m_surfaceMeasureValue, 0.1);
    // A layer "0" was added for the area.
    EXPECT_TRUE(std::any_of(model_->m_layers.begin(), model_->m_layers.end(),
                            [](const CLayer& l) { return l.name == "0"; }));
}

TEST_F(SurfaceCommandTest, MeasuringAgainOnALayerWithATinAsksToUpdateIt) {
    CPolyline area;
    for (const auto& [x, y] : {std::pair{0.2, -0.8}, {1.4, -0.8}, {1.4, 0.8}, {0.2, 0.8}}) {
        CVertex v;
        v.Set(x, y, SurfaceHeight(x, y));
        area.AddVertex(v);
    }
    area.selected = 1;
    model_->m_polylines.push_back(area);
    doc_.answers = {good_};
    doc_.MeasureSurfacePair(0);
    ASSERT_EQ(model_->m_tins.size(), 1u);
    // The dialog opened with the area's layer and the default interval of the area.
    EXPECT_EQ(doc_.shown.layer, "0");
    EXPECT_GT(doc_.shown.meshInterval, 0.0);
    EXPECT_EQ(doc_.shown.median, 1);
    // Again on the same layer: No goes back to the dialog, Yes replaces the TIN.
    model_->m_polylines[0].selected = 1;
    responder().AnswerPrompt(PromptAnswer::No);
    responder().AnswerPrompt(PromptAnswer::Yes);
    doc_.answers = {good_, good_};
    doc_.asked = 0;
    doc_.MeasureSurfacePair(0);
    EXPECT_EQ(doc_.asked, 2);
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[0].text,
              "A TIN already exists in layer 'DSM'. The TIN will be updated.");
    ASSERT_EQ(model_->m_tins.size(), 1u);  // replaced, not added
    EXPECT_EQ(model_->m_tins[0]->name, "DSM.0000");
    EXPECT_EQ(doc_.shown.meshInterval, 0.1);  // the last run's settings were kept
    // A zero interval is refused and the dialog shown again (then cancelled).
    const size_t base = responder().prompts().size();
    CSurfaceSettings bad = good_;
    bad.layer = "DSM2";
    bad.meshInterval = 0.0;
    doc_.answers = {bad};
    doc_.asked = 0;
    model_->m_polylines[0].selected = 1;
    doc_.MeasureSurfacePair(0);
    EXPECT_EQ(doc_.asked, 2);
    ASSERT_EQ(responder().prompts().size(), base + 1);
    EXPECT_EQ(responder().prompts()[base].text, "Grid interval is incorrect.");
    EXPECT_EQ(model_->m_tins.size(), 1u);
}

// With Texture Mapping on, the measured TIN is textured from the chosen image; off, not.
TEST_F(SurfaceCommandTest, AMeasuredSurfaceIsTexturedOnlyWithTextureMappingOn) {
    for (const int mapping : {1, 0}) {
        SCOPED_TRACE(mapping);
        model_->m_tins.clear();
        model_->m_polylines.clear();
        CPolyline area;
        for (const auto& [x, y] : {std::pair{0.2, -0.8}, {1.4, -0.8}, {1.4, 0.8}, {0.2, 0.8}}) {
            CVertex v;
            v.Set(x, y, SurfaceHeight(x, y));
            area.AddVertex(v);
        }
        area.selected = 1;
        model_->m_polylines.push_back(area);
        CSurfaceSettings textured = good_;
        textured.layer = mapping ? "TEXTURED" : "PLAIN";
        textured.textureMapping = mapping;
        textured.textureSource = 0;
        doc_.answers = {textured};
        doc_.MeasureSurfacePair(0);
        ASSERT_EQ(model_->m_tins.size(), 1u);
        const std::string texture = model_->m_textureTempFolder + model_->m_tins[0]->name + ".jpg";
        EXPECT_EQ(platform::IsFile(texture), mapping == 1) << texture;
    }
}

TEST_F(SurfaceCommandTest, WithoutAnAreaTheRunStopsWithItsMessage) {
    doc_.MeasureSurfacePair(0);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Please select a polyline as measuring area, and retry this command.");
    EXPECT_EQ(doc_.asked, 0);
}

}  // namespace

namespace {

TEST_F(StereoDocTest, SaveInTheStereoWindowSavesTheModelUnderItsPath) {
    CStereoDoc doc;
    ASSERT_TRUE(doc.OpenPair(model_.get(), 0, true, false, true, true));
    const std::string path = folder_ + "model.swm";
    model_->SetPathName(path, false);
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdFileSave, nullptr));
    EXPECT_TRUE(platform::IsFile(path));
    // Save As is the model window's; here it does nothing, and neither asks for a name.
    ASSERT_TRUE(doc.OnCmdMsg(CStereoDoc::kIdFileSaveAs, nullptr));
    EXPECT_TRUE(responder().file_dialogs().empty());
}

}  // namespace
