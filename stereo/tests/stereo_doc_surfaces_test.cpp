// The stereo window's surface commands on a model document: Create Surface and Create Box
// from the measuring area, the batch measurement over several pairs with its cancel, and
// the switching between the ordinary, horizontal and vertical polyline tools.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <tuple>

#include "core/tin/tin.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "stereo/stereo_doc.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stereotest;
using platform::PromptAnswer;

// The dialogs answered by the test, each from its own queue; an empty queue cancels.
class SurfaceDialogsDoc : public CStereoDoc {
public:
    std::deque<CSurfaceSettings> batch, polygon;
    std::deque<std::pair<double, int>> elevations;

protected:
    bool AskBatchSurfaceSettings(CSurfaceSettings& settings, std::vector<int>&) override {
        return Next(batch, settings);
    }
    int AskPolygonSurfaceSettings(CSurfaceSettings& settings) override {
        return Next(polygon, settings) ? 1 : 0;
    }
    bool AskHorizontalElevation(double& elevation, int& source) override {
        if (elevations.empty())
            return false;
        std::tie(elevation, source) = elevations.front();
        elevations.pop_front();
        return true;
    }

private:
    static bool Next(std::deque<CSurfaceSettings>& queue, CSurfaceSettings& settings) {
        if (queue.empty())
            return false;
        settings = queue.front();
        queue.pop_front();
        return true;
    }
};

// Cancels whenever it is asked during the join of the surfaces.
class CancelWhileJoining : public platform::RecordingProgress {
public:
    bool CheckCancelButton() override {
        RecordingProgress::CheckCancelButton();
        return !statuses.empty() && statuses.back() == "Connecting Surfaces...";
    }
};

class StereoSurfaceCommandTest : public platform::testing::UiTest {
protected:
    // The strip's model folder is the suite's: every test writes the same pictures and
    // orientation there, so each pair's epipolar images are resampled once and reopened by
    // the later tests, as a user reopens pairs made before. Each test has its own model and
    // stereo document.
    static void SetUpTestSuite() { suiteFolder_ = std::make_unique<testsupport::TempDir>(); }
    static void TearDownTestSuite() { suiteFolder_.reset(); }

    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        folder_ = suiteFolder_->path() + "/model/";
        platform::CreateDirectories(folder_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "kestra/";
        model_ = std::make_unique<CMensuraDoc>(settings);
        // Pairs (1, 2), (2, 3) and (1, 3) of three photographs along x.
        strip_ = std::make_unique<Strip>(folder_, 3, true, model_.get());
        model_->m_modelName = "model";
        model_->m_currentLayer = "0";
        CLayer layer;
        layer.name = "0";
        model_->m_layers.push_back(layer);
        ASSERT_TRUE(doc_.OpenPair(model_.get(), 0, true, false, true, true));
        ModelHost().SetToolMode(0);
    }
    void TearDown() override {
        doc_.m_progress = nullptr;
        strip_.reset();
        model_.reset();
        UiTest::TearDown();
    }
    void SelectArea(double x0, double y0, double x1, double y1) {
        CPolyline area;
        for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}})
            area.AddVertex(CVertex(x, y, SurfaceHeight(x, y)));
        area.SetClosed();
        area.layer = "0";
        area.selected = 1;
        model_->m_polylines.push_back(area);
    }
    // A TIN already in layer "DSM".
    void AddOldTin() {
        auto tin = std::make_unique<CTin>();
        for (const auto& [x, y] : {std::pair{0.0, 0.0}, {1.0, 0.0}, {0.0, 1.0}})
            tin->AddPoint(x, y, 0.0);
        ASSERT_TRUE(tin->Build(0.0));
        tin->layer = "DSM";
        tin->name = "DSM.0000";
        model_->m_tins.push_back(std::move(tin));
    }

    static inline std::unique_ptr<testsupport::TempDir> suiteFolder_;
    std::string folder_;
    std::unique_ptr<CMensuraDoc> model_;
    std::unique_ptr<Strip> strip_;
    SurfaceDialogsDoc doc_;
};

TEST_F(StereoSurfaceCommandTest, CreateSurfaceAndCreateBoxFromTheArea) {
    SelectArea(0.3, -0.5, 1.3, 0.5);
    CSurfaceSettings roof;
    roof.layer = "roof";
    roof.textureMapping = 0;
    doc_.polygon = {roof};
    ASSERT_TRUE(doc_.OnCmdMsg(CStereoDoc::kIdCreateSurface, nullptr));
    ASSERT_EQ(model_->m_tins.size(), 1u);
    const CTin& surface = *model_->m_tins[0];
    EXPECT_EQ(surface.layer, "roof");
    EXPECT_EQ(surface.name, "roof.0000");
    EXPECT_EQ(surface.points.GetSize(), 4);
    EXPECT_EQ(surface.triangles.GetSize(), 2);
    // Create Box asks for the ground, which the next click measures.
    model_->m_polylines[0].selected = 1;
    const size_t base = responder().prompts().size();
    ASSERT_TRUE(doc_.OnCmdMsg(CStereoDoc::kIdCreateBox, nullptr));
    ASSERT_EQ(responder().prompts().size(), base + 1);
    EXPECT_EQ(responder().prompts()[base].text, "Please measure the ground elevation with mouse.");
    EXPECT_EQ(doc_.m_bCreateBox, 1);
    CSurfaceSettings box = roof;
    box.layer = "box";
    doc_.polygon = {box};
    doc_.OnHeightPicked(-1.0);
    EXPECT_EQ(doc_.m_bCreateBox, 0);
    ASSERT_EQ(model_->m_tins.size(), 2u);
    const CTin& solid = *model_->m_tins[1];
    EXPECT_EQ(solid.layer, "box");
    ASSERT_EQ(solid.points.GetSize(), 8);
    // Two surface and two base triangles, two walls along each of the four sides.
    EXPECT_EQ(solid.triangles.GetSize(), 2 + 2 + 8);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(solid.points[i].z, -1.0);
    // Again on "roof": Cancel to 10071 ends the command and keeps the old TIN.
    model_->m_polylines[0].selected = 1;
    responder().AnswerPrompt(PromptAnswer::Cancel);
    doc_.polygon = {roof};
    doc_.OnCreateSurface();
    EXPECT_EQ(model_->m_tins.size(), 2u);
    EXPECT_EQ(responder().prompts().back().text,
              "A TIN already exists in layer 'roof'. The TIN will be updated.");
}

// A surface's texture from the left or the right epipolar image spans the TIN from edge to
// edge, and the image list keeps no selection. ("Combine Multiple Images" renders from the
// photographs themselves; the journey takes that road.)
TEST_F(StereoSurfaceCommandTest, SurfaceTexturesComeFromTheChosenImages) {
    for (int source : {0, 1}) {
        SCOPED_TRACE(source);
        SelectArea(0.3, -0.5, 1.3, 0.5);
        CSurfaceSettings roof;
        roof.layer = "roof" + std::to_string(source);
        roof.textureMapping = 1;
        roof.textureSource = source;
        doc_.polygon = {roof};
        doc_.OnCreateSurface();
        ASSERT_FALSE(model_->m_tins.empty());
        const CTin& surface = *model_->m_tins.back();
        ASSERT_EQ(surface.layer, roof.layer);
        EXPECT_TRUE(platform::IsFile(model_->m_textureTempFolder + surface.name + ".jpg"))
            << model_->m_textureTempFolder + surface.name + ".jpg";
        float umin = 1, umax = 0, vmin = 1, vmax = 0;
        for (int i = 0; i < surface.points.GetSize(); ++i) {
            umin = std::min(umin, surface.points[i].u);
            umax = std::max(umax, surface.points[i].u);
            vmin = std::min(vmin, surface.points[i].v);
            vmax = std::max(vmax, surface.points[i].v);
        }
        // The coordinates span the texture from edge to edge.
        EXPECT_NEAR(umin, 0.0, 1e-4);
        EXPECT_NEAR(umax, 1.0, 1e-4);
        EXPECT_NEAR(vmin, 0.0, 1e-4);
        EXPECT_NEAR(vmax, 1.0, 1e-4);
        EXPECT_EQ(model_->m_imageList.GetFirstSelected(), -1);
        model_->m_polylines.clear();
    }
}

// "Combine Multiple Images" textures from every photograph of the pairs that see the TIN,
// found under the orientation's image titles: the TIN reaches from where only the first
// photograph sees the ground to where only the third does, and both ends carry the ground's
// own texture.
TEST_F(StereoSurfaceCommandTest, CombinedTextureTakesEachPartFromThePhotographThatSeesIt) {
    auto tin = std::make_unique<CTin>();
    constexpr double kX0 = -2.0, kX1 = 5.0, kY0 = -0.8, kY1 = 0.8, kStep = 0.1;
    for (double y = kY0; y <= kY1 + 1e-9; y += kStep)
        for (double x = kX0; x <= kX1 + 1e-9; x += kStep)
            tin->AddPoint(x, y, SurfaceHeight(x, y));
    ASSERT_TRUE(tin->Build(0.0));
    tin->layer = "0";
    tin->name = "ground";
    model_->m_tins.push_back(std::move(tin));
    std::vector<int> flags;
    ASSERT_GT(doc_.SelectPairsForTin(0, flags), 0);
    ASSERT_TRUE(doc_.MakeSurfaceTexture(0, false, true, flags));
    EXPECT_EQ(model_->m_imageList.GetFirstSelected(), -1);

    const CTin& textured = *model_->m_tins[0];
    CDib texture;
    ASSERT_TRUE(texture.LoadJpeg(model_->m_textureTempFolder + textured.name + ".jpg"));
    ASSERT_GT(texture.Width(), 0);
    // Where a vertex lands in the texture: u across, v up from the bottom row.
    auto texelAt = [&](int vertex, double& value) {
        const CXYZTin& p = textured.points[vertex];
        const int col = static_cast<int>(p.u * (texture.Width() - 1) + 0.5);
        const int row = static_cast<int>((1.0 - p.v) * (texture.Height() - 1) + 0.5);
        uint8_t grey[3] = {0, 0, 0};
        if (!texture.GetPixel(grey, col, row, 0))
            return false;
        value = grey[0];
        return true;
    };
    // Only the first photograph sees x < -0.8 and only the third x > 4.0 (each covers 4.8 m
    // about its centre at x = 0, 1.6 and 3.2).
    for (const auto& [from, to, who] :
         {std::tuple{kX0 + 0.2, -1.0, "first"}, std::tuple{4.2, kX1 - 0.2, "third"}}) {
        SCOPED_TRACE(who);
        double error = 0.0;
        int count = 0;
        for (int i = 0; i < textured.points.GetSize(); ++i) {
            const CXYZTin& p = textured.points[i];
            double value = 0.0;
            if (p.x < from || p.x > to || std::fabs(p.y) > 0.6 || !texelAt(i, value))
                continue;
            error += std::fabs(value - Texture(p.x, p.y));
            ++count;
        }
        ASSERT_GT(count, 20);
        // The ground's grey values lie between 40 and 230: a part left black is off by 100
        // or more, a wrong photograph by about 50.
        EXPECT_LT(error / count, 20.0);
    }
}

TEST_F(StereoSurfaceCommandTest, BatchMeasurementStoresOneMergedTin) {
    SelectArea(-0.4, -0.4, 3.4, 0.4);
    CSurfaceSettings dsm;
    dsm.layer = "DSM";
    dsm.meshInterval = 0.1;
    dsm.median = 0;
    dsm.textureMapping = 0;
    doc_.batch = {dsm};
    doc_.OnCmdMsg(CStereoDoc::kIdNextStereo, nullptr);
    ASSERT_EQ(doc_.m_nPair, 1);
    doc_.OnAutoSurfaceMeasurement(1);
    ASSERT_EQ(model_->m_tins.size(), 1u);
    EXPECT_EQ(model_->m_tins[0]->name, "DSM.0000");
    // The 3.8 m x 0.8 m area less a border of at most 15 cm that the matching keeps free.
    EXPECT_GT(model_->m_tins[0]->GetPlanArea(), 3.5 * 0.5);
    // The pair that was open before is open again.
    EXPECT_EQ(doc_.m_nPair, 1);
    EXPECT_FALSE(doc_.m_leftPyramid.empty());
}

// A run whose pairs cannot be matched stores nothing. An ordinary model skips each such pair,
// says no pair could be used and opens the pair it started from; a model oriented from
// instrument field data ends on the first pair, nearest the area, and leaves it open.
TEST_F(StereoSurfaceCommandTest, AnUnmatchedFieldOrientedPairEndsTheBatchOnThatPair) {
    model_->m_matchingMethod = 7;  // no matcher answers to it
    struct Case {
        int method;
        int openPair;
        size_t messages;
    };
    for (const Case& c : {Case{2, 1, 1}, Case{5, 0, 0}}) {
        SCOPED_TRACE(c.method);
        model_->m_orientationMethod = c.method;
        model_->m_polylines.clear();
        SelectArea(-0.4, -0.4, 3.4, 0.4);
        ASSERT_TRUE(doc_.OpenPair(model_.get(), 1, true, false, true, true));
        CSurfaceSettings dsm;
        dsm.layer = "DSM";
        dsm.meshInterval = 0.1;
        dsm.textureMapping = 0;
        doc_.batch = {dsm};
        const size_t shown = responder().prompts().size();
        doc_.MeasureSurfaceMultiPair({1, 1, 1});
        EXPECT_TRUE(model_->m_tins.empty());
        EXPECT_EQ(doc_.m_nPair, c.openPair);
        ASSERT_EQ(responder().prompts().size() - shown, c.messages);
        if (c.messages > 0) {
            EXPECT_EQ(responder().prompts().back().text,
                      "There is no stereo pair that can be used for the measurement. ");
        }
    }
}

TEST_F(StereoSurfaceCommandTest, CancellingTheJoinLeavesTheModelAsItWas) {
    SelectArea(-0.4, -0.4, 3.4, 0.4);
    AddOldTin();
    const CTin* old = model_->m_tins[0].get();
    CSurfaceSettings dsm;
    dsm.layer = "DSM";
    dsm.meshInterval = 0.1;
    dsm.median = 0;
    doc_.batch = {dsm};
    CancelWhileJoining progress;
    doc_.m_progress = &progress;
    responder().AnswerPrompt(PromptAnswer::Yes);  // the TIN of "DSM" will be updated
    responder().AnswerPrompt(PromptAnswer::Yes);  // cancel processing
    doc_.MeasureSurfaceMultiPair({1, 1, 1});
    ASSERT_GE(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[0].text,
              "A TIN already exists in layer 'DSM'. The TIN will be updated.");
    EXPECT_EQ(responder().prompts()[1].text, "Cancel processing?");
    ASSERT_EQ(model_->m_tins.size(), 1u);
    EXPECT_EQ(model_->m_tins[0].get(), old);
    EXPECT_EQ(model_->m_tins[0]->points.GetSize(), 3);
    EXPECT_EQ(model_->m_polylines.size(), 1u);
}

TEST_F(StereoSurfaceCommandTest, PolylineToolsSwitchOnTheSamePolyline) {
    doc_.elevations = {{1.25, 1}};
    doc_.OnCmdMsg(CStereoDoc::kIdHorizontalPolyline, nullptr);
    EXPECT_EQ(ModelHost().GetToolMode(), 9);
    ASSERT_TRUE(model_->IsCurrentPolylineValid());
    const int line = model_->m_currentItemIndex;
    EXPECT_EQ(doc_.m_horzRef.z, 1.25);
    EXPECT_EQ(doc_.m_bHorzElevationSet, 1);
    struct Step {
        unsigned command;
        int tool;
    } steps[] = {
        {CStereoDoc::kIdPolyline, 8},            // the same polyline goes on as an ordinary one
        {CStereoDoc::kIdVerticalPolyline, 10},   // and as a vertical one
        {CStereoDoc::kIdHorizontalPolyline, 9},  // and horizontal again
        {CStereoDoc::kIdHorizontalPolyline, 0},  // the same command again finishes it
    };
    for (const Step& s : steps) {
        doc_.OnCmdMsg(s.command, nullptr);
        EXPECT_EQ(ModelHost().GetToolMode(), s.tool) << s.command;
        if (s.tool != 0) {
            EXPECT_EQ(model_->m_currentItemIndex, line) << s.command;
        }
    }
    // Cancel of the elevation dialog starts nothing.
    const size_t lines = model_->m_polylines.size();
    doc_.OnCmdMsg(CStereoDoc::kIdHorizontalPolyline, nullptr);
    EXPECT_EQ(ModelHost().GetToolMode(), 0);
    EXPECT_EQ(model_->m_polylines.size(), lines);
    // A vertical polyline starts on the current layer.
    doc_.OnCmdMsg(CStereoDoc::kIdVerticalPolyline, nullptr);
    EXPECT_EQ(ModelHost().GetToolMode(), 10);
    EXPECT_EQ(model_->m_polylines.size(), lines + 1);
    EXPECT_EQ(model_->m_polylines.back().layer, "0");
}

}  // namespace
