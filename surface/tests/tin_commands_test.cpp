// TIN creation, merging and deletion on a model without windows: the file names, the
// refusal of too few points, the TIN switch of points, the overlap averaging of a merge,
// Delete All and the removal of unlisted TIN files.
#include "surface/tin_commands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "platform/base/prompt.h"
#include "surface/tests/surface_test_model.h"
#include "tests/support/file_bytes.h"

namespace {

using surface_test::GridTin;
using surface_test::Model;
using surface_test::Point;

CTinBuildRequest Request(const std::string& layer) {
    CTinBuildRequest r;
    r.layer = layer;
    return r;
}

void AddSquare(Model& model, const std::string& layer, double z) {
    for (const CXYZ0& c :
         {CXYZ0{0, 0, z}, CXYZ0{10, 0, z}, CXYZ0{10, 10, z}, CXYZ0{0, 10, z}, CXYZ0{5, 5, z + 1}})
        model.m_points.push_back(Point(c.x, c.y, c.z, layer));
}

const CTin* TinOfLayer(const Model& model, const std::string& layer) {
    for (const auto& tin : model.m_tins)
        if (tin->layer == layer)
            return tin.get();
    return nullptr;
}

TEST(CreateTin, NamesTheFileAfterTheLayerWithTheFirstFreeNumber) {
    testsupport::TempDir dir;
    Model model(dir);
    AddSquare(model, "0", 1.0);
    ASSERT_EQ(surface::BuildTinFromModel(model, Request("L"), nullptr), 1);
    ASSERT_EQ(model.m_tins.size(), 1u);
    EXPECT_EQ(model.m_tins[0]->name, "L.0001");
    EXPECT_EQ(model.m_tins[0]->layer, "L");
    EXPECT_EQ(model.m_tins[0]->points.GetSize(), 5);
    EXPECT_EQ(model.m_tins[0]->triangles.GetSize(), 4);
    EXPECT_EQ(model.m_tins[0]->stateCode, kTinChanged);
    // The texture of a reused name goes.
    EXPECT_EQ(model.deletedTextures, std::vector<std::string>{"L.0001"});

    // Made again into L, the TIN replaces the layer's one and takes its name again.
    ASSERT_EQ(surface::BuildTinFromModel(model, Request("L"), nullptr), 1);
    ASSERT_EQ(model.m_tins.size(), 1u);
    EXPECT_EQ(model.m_tins[0]->name, "L.0001");

    // While another TIN holds "L.0001" (its layer was renamed), the next one is "L.0002".
    model.m_tins[0]->layer = "Old";
    ASSERT_EQ(surface::BuildTinFromModel(model, Request("L"), nullptr), 1);
    ASSERT_EQ(model.m_tins.size(), 2u);
    EXPECT_EQ(model.m_tins[1]->name, "L.0002");
    EXPECT_EQ(model.MakeUniqueTinName("L"), "L.0003");
}

TEST(CreateTin, TwoPointsAreRefusedWithMessage10089AndLeaveNoTinInTheLayer) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("L.0001", "L", 0, 0, 2, 1.0, 0.0));
    model.m_points.push_back(Point(0, 0, 0));
    model.m_points.push_back(Point(1, 0, 0));
    platform::RecordingPrompts prompts;
    EXPECT_EQ(surface::BuildTinFromModel(model, Request("L"), nullptr), 0);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Points are insufficient to create TIN.");
    // The layer's old TIN went with the attempt; the undo step holds it.
    EXPECT_EQ(TinOfLayer(model, "L"), nullptr);
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    ASSERT_NE(TinOfLayer(model, "L"), nullptr);
    EXPECT_EQ(TinOfLayer(model, "L")->name, "L.0001");

    // Without the message flag nothing is shown.
    prompts.Clear();
    CTinBuildRequest quiet = Request("M");
    quiet.showMessage = 0;
    EXPECT_EQ(surface::BuildTinFromModel(model, quiet, nullptr), 0);
    EXPECT_TRUE(prompts.shown().empty());
}

TEST(CreateTin, TakesOnlyShownPointsPolylinesAndCloudPoints) {
    testsupport::TempDir dir;
    Model model(dir);
    AddSquare(model, "0", 1.0);
    // Points switched off for TINs, and points of the reserved system layers, never enter.
    CXYZ off = Point(20, 20, 50);
    off.off = 1;
    model.m_points.push_back(off);
    model.m_points.push_back(Point(30, 30, 60, "TiePoint"));
    // A polyline is a break line; one of a hidden layer stays out.
    CPolyline line;
    for (const CXYZ0& c : {CXYZ0{2, 8, 3}, CXYZ0{8, 8, 3}}) {
        CVertex v(c.x, c.y, c.z);
        line.vertices.push_back(v);
    }
    line.layer = "Edge";
    model.m_polylines.push_back(line);
    CPolyline hidden = line;
    hidden.layer = "Hidden";
    for (CVertex& v : hidden.vertices)
        v.y = 2;
    model.m_polylines.push_back(hidden);
    CLayer hiddenLayer;
    hiddenLayer.name = "Hidden";
    hiddenLayer.on = 0;
    model.m_layers.push_back(hiddenLayer);
    surface_test::Clouds clouds;
    for (int i = 0; i < 8; ++i)
        clouds.points.push_back({CXYZ0(1 + i, 1, 2), false, 0});

    CTinBuildRequest r = Request("L");
    r.includeClouds = 1;
    r.step = 2;
    ASSERT_EQ(surface::BuildTinFromModel(model, r, &clouds), 1);
    const CTin& tin = *model.m_tins[0];
    // 5 points, 2 break-line vertices, every second of 8 cloud points.
    EXPECT_EQ(tin.points.GetSize(), 5 + 2 + 4);
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        EXPECT_LT(tin.points[i].z, 50.0);
        EXPECT_NE(tin.points[i].y, 2.0);
    }
    ASSERT_EQ(clouds.walks.size(), 1u);
    EXPECT_EQ(clouds.walks[0], std::make_pair(2, 0));
}

TEST(MergeTin, AveragesOverlapsByAtMostTheLimit) {
    testsupport::TempDir dir;
    Model model(dir);
    // Two level grids 0.3 m apart that overlap over x 5.5..10, y 0.5..10, their vertices
    // half a cell apart.
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 10, 1.0, 0.0));
    model.m_tins.push_back(GridTin("B.0001", "B", 5.5, 0.5, 10, 1.0, 0.3));
    for (auto& tin : model.m_tins)
        tin->selected = 1;
    const CRot identity;
    ASSERT_EQ(surface::MergeSelectedTins(model, kTinPlaneXY, "M", 0.0, 1, 0.1, identity), 1);
    ASSERT_EQ(model.m_tins.size(), 3u);
    const CTin& merged = *model.m_tins[2];
    EXPECT_EQ(merged.layer, "M");
    EXPECT_EQ(merged.name, "M.0001");
    ASSERT_GT(merged.triangles.GetSize(), 0);
    int moved = 0;
    for (int i = 0; i < merged.points.GetSize(); ++i) {
        const CXYZTin& p = merged.points[i];
        // Where it came from: A below x 5, B above x 10, either in the overlap.
        const bool fromA = p.x <= 10.0 + 1e-9 && std::abs(p.z - 0.0) <= 0.1 + 1e-9;
        const bool fromB = p.x >= 5.5 - 1e-9 && std::abs(p.z - 0.3) <= 0.1 + 1e-9;
        EXPECT_TRUE(fromA || fromB) << p.x << " " << p.y << " " << p.z;
        if (p.x > 5.5 && p.x < 10.0 && p.y > 0.5 && p.y < 10.0) {
            // Inside the overlap every vertex moved the whole limit towards the other.
            EXPECT_TRUE(std::abs(p.z - 0.1) < 1e-9 || std::abs(p.z - 0.2) < 1e-9) << p.z;
            ++moved;
        }
    }
    EXPECT_GT(moved, 0);
    // In plan the sources were adjusted in place and keep their corner flags.
    EXPECT_NEAR(model.m_tins[0]->points[5 * 11 + 7].z, 0.1, 1e-12);
    EXPECT_EQ(model.m_tins[0]->points[5 * 11 + 7].selected, 1);
    EXPECT_EQ(model.m_tins[0]->points[7].z, 0.0);  // (7, 0) lies outside B

    // Without averaging the heights stay.
    Model plain(dir);
    plain.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 4, 1.0, 0.0));
    plain.m_tins.push_back(GridTin("B.0001", "B", 2.5, 0.5, 4, 1.0, 0.3));
    for (auto& tin : plain.m_tins)
        tin->selected = 1;
    ASSERT_EQ(surface::MergeSelectedTins(plain, kTinPlaneXY, "M", 0.0, 0, 0.1, identity), 1);
    for (int i = 0; i < plain.m_tins[2]->points.GetSize(); ++i) {
        const double z = plain.m_tins[2]->points[i].z;
        EXPECT_TRUE(z == 0.0 || z == 0.3) << z;
    }
}

TEST(MergeTin, ACancelledOverlapAnalysisMakesNoTin) {
    testsupport::TempDir dir;
    class CancellingModel : public Model {
    public:
        using Model::Model;
        std::unique_ptr<platform::ProgressSink> CreateProgress() override {
            auto progress = std::make_unique<platform::RecordingProgress>();
            progress->CancelAtCheck(1);
            return progress;
        }
    } model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 4, 1.0, 0.0));
    model.m_tins.push_back(GridTin("B.0001", "B", 2.5, 0.5, 4, 1.0, 0.3));
    for (auto& tin : model.m_tins)
        tin->selected = 1;
    EXPECT_EQ(surface::MergeSelectedTins(model, kTinPlaneXY, "M", 0.0, 1, 0.1, CRot()), 0);
    EXPECT_EQ(model.m_tins.size(), 2u);
}

TEST(MergeTin, InTheScreenPlaneTheSourcesStayAsTheyWere) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 4, 1.0, 0.0));
    model.m_tins.push_back(GridTin("B.0001", "B", 2.5, 0.5, 4, 1.0, 0.3));
    for (auto& tin : model.m_tins)
        tin->selected = 1;
    CRot view;
    view.FromAnglesDeg(CWPK(20.0, 10.0, 30.0));
    ASSERT_EQ(surface::MergeSelectedTins(model, kTinPlaneScreen, "M", 0.0, 1, 0.1, view), 1);
    for (int i = 0; i < model.m_tins[0]->points.GetSize(); ++i)
        EXPECT_EQ(model.m_tins[0]->points[i].z, 0.0);
    // The merged TIN is back in model coordinates: its vertices lie within 0.1 of the
    // sources' (averaging moves them along the view's axis there).
    const CTin& merged = *model.m_tins[2];
    for (int i = 0; i < merged.points.GetSize(); ++i) {
        EXPECT_GT(merged.points[i].z, -0.1 - 1e-9);
        EXPECT_LT(merged.points[i].z, 0.4 + 1e-9);
        EXPECT_GT(merged.points[i].x, -0.1 - 1e-9);
        EXPECT_LT(merged.points[i].x, 6.6 + 1e-9);
    }
}

TEST(DeleteAllTins, RemovesEveryTinAndTextureAndUndoBringsThemBack) {
    testsupport::TempDir dir;
    Model model(dir);
    model.m_tins.push_back(GridTin("A.0001", "A", 0, 0, 2, 1.0, 0.0));
    model.m_tins.push_back(GridTin("B.0001", "B", 0, 0, 2, 1.0, 1.0));
    ASSERT_TRUE(testsupport::WriteFileBytes(model.TexturePath("A.0001"), "jpeg A"));
    ASSERT_TRUE(surface::DeleteAllTins(model));
    EXPECT_TRUE(model.m_tins.empty());
    EXPECT_FALSE(std::filesystem::exists(model.TexturePath("A.0001")));
    ASSERT_TRUE(model.SaveUndoState(false, 0, ""));
    ASSERT_EQ(model.m_tins.size(), 2u);
    EXPECT_EQ(testsupport::ReadFileBytes(model.TexturePath("A.0001")), "jpeg A");
}

TEST(PurgeUnlistedTinFiles, DeletesWhatTheListDoesNotName) {
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/";
    const std::string textures = folder + "texture/";
    std::filesystem::create_directories(textures);
    for (const char* name : {"A.0001.t1$", "B.0001.t1$", "keep.txt"})
        ASSERT_TRUE(testsupport::WriteFileBytes(folder + name, "x"));
    for (const char* name : {"A.0001.jpg", "B.0001.jpg"})
        ASSERT_TRUE(testsupport::WriteFileBytes(textures + name, "x"));
    ASSERT_TRUE(CModelData::WriteFoundTinList(folder + "m.tinlist", {folder + "A.0001.t1$"}));
    // A list that cannot be read deletes nothing.
    surface::PurgeUnlistedTinFiles(folder + "missing.tinlist", folder, textures);
    EXPECT_TRUE(std::filesystem::exists(folder + "B.0001.t1$"));
    surface::PurgeUnlistedTinFiles(folder + "m.tinlist", folder, textures);
    EXPECT_TRUE(std::filesystem::exists(folder + "A.0001.t1$"));
    EXPECT_FALSE(std::filesystem::exists(folder + "B.0001.t1$"));
    EXPECT_TRUE(std::filesystem::exists(folder + "keep.txt"));
    EXPECT_TRUE(std::filesystem::exists(textures + "A.0001.jpg"));
    EXPECT_FALSE(std::filesystem::exists(textures + "B.0001.jpg"));
}

}  // namespace
