// Successive orientation strips and the model-based orientation runs over a synthetic strip
// of four photographs: each neighbouring pair overlaps, the control points lie in the first
// model only, so the last two images can be placed only through the strip.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "calib/core/orientation.h"
#include "calib/core/strip.h"
#include "calib/core/tests/orientation_fixture.h"
#include "platform/base/prompt.h"

namespace lensfit {
namespace {

constexpr double kFocal = 20.0;       // mm
constexpr double kHalfFrameX = 18.0;  // mm, a 36 x 24 frame
constexpr double kHalfFrameY = 12.0;

// 13 x 5 points, 300 mm apart, with a gentle relief; "P<col>_<row>".
std::vector<CXYZ> LongField() {
    std::vector<CXYZ> field;
    for (int col = 0; col < 13; ++col)
        for (int row = 0; row < 5; ++row) {
            const double x = -1800.0 + 300.0 * col;
            const double y = -600.0 + 300.0 * row;
            const double z = 120.0 * std::sin(x / 700.0) * std::cos(y / 500.0);
            field.emplace_back("P" + std::to_string(col) + "_" + std::to_string(row), x, y, z);
        }
    return field;
}

struct StripBlock {
    std::vector<testing::Pose> poses{
        {CXYZ(-900.0, 20.0, 1500.0), CWPK(0.03, -0.02, 0.05)},
        {CXYZ(-310.0, -25.0, 1520.0), CWPK(-0.02, 0.04, -0.03)},
        {CXYZ(290.0, 10.0, 1480.0), CWPK(0.01, 0.03, 0.02)},
        {CXYZ(905.0, -15.0, 1510.0), CWPK(-0.04, -0.01, -0.06)},
    };
    std::vector<CXYZ> field = LongField();
    // Control points at x = -1500 and -1200: seen by the first two images only.
    std::vector<std::string> control{"P1_0", "P1_2", "P1_4", "P2_1", "P2_3"};

    CImage Image(int i) const {
        CImage image;
        image.name = "IMG" + std::to_string(i + 1);
        image.camera.focalLength = kFocal;
        image.SetPixelSize(0.005, 0.005);
        for (const CXYZ& p : testing::Project(poses[static_cast<size_t>(i)], kFocal, field))
            if (std::fabs(p.x) < kHalfFrameX && std::fabs(p.y) < kHalfFrameY)
                image.photoPoints.push_back(p);
        image.imagePoints = image.photoPoints;
        return image;
    }

    CXYZ Truth(const std::string& name) const {
        for (const CXYZ& p : field)
            if (p.name == name)
                return p;
        return CXYZ();
    }

    // The data set with its three neighbour pairs; nothing oriented.
    COrientation Orientation() const {
        COrientation o;
        CCamera camera;
        camera.name = "Cam";
        camera.focalLength = kFocal;
        o.AddCamera(camera);
        for (int i = 0; i < 4; ++i)
            o.images.push_back(Image(i));
        for (const std::string& n : control)
            o.controlPoints.push_back(Truth(n));
        for (int i = 0; i < 3; ++i)
            o.pairs.push_back(
                CPair{"IMG" + std::to_string(i + 1), "IMG" + std::to_string(i + 2), 0.0, 0.0});
        o.BuildPointTable();
        return o;
    }

    // Where a ground point lies in the system of the first pair's model: the first
    // centre at the origin, the base of length 1 along X. `leftRot` of the true model
    // carries photo rays into it, so leftRot * R1 carries object directions.
    CXYZ InFirstModel(const CRelOri& trueModel, const CXYZ& ground) const {
        const CXYZ base = poses[1].centre - poses[0].centre;
        CRot toModel;
        trueModel.leftRot.Multiply(poses[0].Rotation(), toModel);
        return toModel.MultiplyPoint(ground - poses[0].centre) / base.Length();
    }
};

// Pairs with too few points show a message; none is expected, and none may block.
class ModelOrientationTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_TRUE(prompts_.shown().empty()); }
    platform::RecordingPrompts prompts_;
};

TEST_F(ModelOrientationTest, ThreeOverlappingModelsJoinIntoOneStripMatchingTheTruth) {
    const StripBlock block;
    COrientation o = block.Orientation();
    ASSERT_TRUE(o.RunRelativeOrientations());
    ASSERT_EQ(o.relOris.size(), 3u);
    for (const CRelOri& r : o.relOris)
        ASSERT_EQ(r.computed, 1) << r.leftName << "-" << r.rightName;

    CSucOri strip;
    ASSERT_TRUE(strip.Setup(o.relOris, 0));
    ASSERT_EQ(strip.connections.size(), 2u);
    // Model 2 shares IMG2 with the base through its first image; model 3 shares IMG3
    // with model 2.
    EXPECT_EQ(strip.connections[0].modelA, 0);
    EXPECT_EQ(strip.connections[0].modelB, 1);
    EXPECT_EQ(strip.connections[0].imageA, 1);
    EXPECT_EQ(strip.connections[0].imageB, 0);
    EXPECT_EQ(strip.connections[1].modelA, 1);
    EXPECT_EQ(strip.connections[1].modelB, 2);
    EXPECT_EQ(strip.models[2].stripLevel, 2);
    EXPECT_EQ(strip.connected, (std::vector<int>{1, 1, 1}));
    EXPECT_EQ(strip.FindConnection(2, 1), 1);
    EXPECT_EQ(strip.FindConnection(0, 2), -1);
    EXPECT_EQ(strip.CountCommonModelPoints(0, 3), -1);
    ASSERT_TRUE(strip.Run());
    EXPECT_EQ(strip.done, 1);

    // The model system of the first pair from the true poses.
    CImage a = block.Image(0);
    CImage b = block.Image(1);
    for (int k = 0; k < 2; ++k) {
        CImage& im = k == 0 ? a : b;
        im.state = 1;
        im.projectionCentre = block.poses[static_cast<size_t>(k)].centre;
        im.rot = block.poses[static_cast<size_t>(k)].Rotation();
    }
    CRelOri trueModel;
    ASSERT_TRUE(o.RelOriFromImages(a, b, trueModel));

    // Every image's centre and every merged point where the truth puts it.
    const double base = (block.poses[1].centre - block.poses[0].centre).Length();
    double worst = 0.0;
    for (const CXYZ& p : strip.stripPoints)
        worst = std::max(worst, p.Distance(block.InFirstModel(trueModel, block.Truth(p.name))));
    EXPECT_LT(worst * base, 1e-6) << "mm";
    EXPECT_EQ(strip.stripPoints.size(), 55u);  // columns 1 to 11: seen by two images
    for (int m = 0; m < 3; ++m)
        for (int k = 0; k < 2; ++k) {
            const CXYZ& c = k == 0 ? strip.models[static_cast<size_t>(m)].leftCentre
                                   : strip.models[static_cast<size_t>(m)].rightCentre;
            const CXYZ truth =
                block.InFirstModel(trueModel, block.poses[static_cast<size_t>(m + k)].centre);
            EXPECT_LT(c.Distance(truth) * base, 1e-6) << "model " << m << " image " << k;
        }
    for (const CConneInfo& c : strip.connections)
        EXPECT_LT(c.residualRms.Length(), 1e-9);

    // Strip points go back to the photo points of the model they came from.
    const CRelOri& last = o.relOris[2];
    const int j = CSucOri::FindModelPoint("P9_2", last.modelPoints);
    ASSERT_GE(j, 0);
    CXYZ stripPoint;
    double yParallax = 1.0;
    ASSERT_TRUE(strip.IntersectToStrip(2, last.leftPoints[static_cast<size_t>(j)],
                                       last.rightPoints[static_cast<size_t>(j)], stripPoint,
                                       yParallax));
    EXPECT_LT(stripPoint.Distance(block.InFirstModel(trueModel, block.Truth("P9_2"))) * base, 1e-6);
    CXYZ left;
    CXYZ right;
    ASSERT_TRUE(strip.StripToPhotoPair(2, stripPoint, left, right));
    EXPECT_NEAR(left.x, last.leftPoints[static_cast<size_t>(j)].x, 1e-9);
    EXPECT_NEAR(right.y, last.rightPoints[static_cast<size_t>(j)].y, 1e-9);
    EXPECT_FALSE(strip.StripToPhotoPair(3, stripPoint, left, right));
}

TEST_F(ModelOrientationTest, TheModelTwoLevelsFromTheBaseWeighsAQuarter) {
    const StripBlock block;
    COrientation o = block.Orientation();
    ASSERT_TRUE(o.RunRelativeOrientations());
    CSucOri strip;
    ASSERT_TRUE(strip.Setup(o.relOris, 0));
    ASSERT_TRUE(strip.Run());
    // P6_2 (x = 0) is seen by all four images, so by every model.
    for (CRelOri& m : strip.models) {
        const int k = CSucOri::FindModelPoint("P6_2", m.modelPoints);
        ASSERT_GE(k, 0);
        m.modelPoints[static_cast<size_t>(k)] = CXYZ("P6_2", 0.0, 0.0, 0.0);
    }
    CXYZ& far = strip.models[2].modelPoints[static_cast<size_t>(
        CSucOri::FindModelPoint("P6_2", strip.models[2].modelPoints))];
    far.x = 7.0;
    far.z = -1.75;
    const CXYZ mean = strip.MeanPoint("P6_2");
    EXPECT_EQ(mean.name, "P6_2");
    // (1 * 0 + 1/2 * 0 + 1/4 * 7) / (1 + 1/2 + 1/4)
    EXPECT_DOUBLE_EQ(mean.x, 1.0);
    EXPECT_DOUBLE_EQ(mean.z, -0.25);
}

TEST_F(ModelOrientationTest, SingleAndIsolatedBaseModels) {
    const StripBlock block;
    COrientation o = block.Orientation();
    ASSERT_TRUE(o.RunRelativeOrientations());
    CSucOri one;
    ASSERT_TRUE(one.Setup({o.relOris[1]}, 0));
    EXPECT_EQ(one.connected, (std::vector<int>{1}));
    ASSERT_TRUE(one.Run());
    EXPECT_TRUE(one.connections.empty());
    ASSERT_EQ(one.stripPoints.size(), o.relOris[1].modelPoints.size());

    // A base that shares no image with the others: done, but nothing linked.
    std::vector<CRelOri> apart = o.relOris;
    apart[0].leftName = "X1";
    apart[0].rightName = "X2";
    CSucOri strip;
    ASSERT_TRUE(strip.Setup(apart, 0));
    ASSERT_TRUE(strip.Run());
    EXPECT_EQ(strip.done, 1);
    EXPECT_TRUE(strip.connections.empty());
    EXPECT_TRUE(strip.stripPoints.empty());

    apart[0].computed = 0;
    EXPECT_FALSE(strip.Setup(apart, 0));
    EXPECT_FALSE(strip.Setup(apart, 3));
    EXPECT_FALSE(strip.Setup({}, 0));
}

TEST_F(ModelOrientationTest, OrientByModelsOrientsEveryImageOfTheBlock) {
    const StripBlock block;
    COrientation o = block.Orientation();
    ASSERT_TRUE(o.OrientByModels());
    // Only the first model sees three control points: the strip carried the others.
    ASSERT_EQ(o.sucOris.size(), 1u);
    ASSERT_EQ(o.modelAbsOris.size(), 3u);
    EXPECT_EQ(o.modelAbsOris[0].solved, 1);
    EXPECT_EQ(o.modelAbsOris[1].solved, 0);
    double worstCentre = 0.0;
    double worstAngle = 0.0;
    for (size_t i = 0; i < 4; ++i) {
        const CImage& im = o.images[i];
        EXPECT_EQ(im.state, 1) << im.name;
        worstCentre = std::max(worstCentre, im.projectionCentre.Distance(block.poses[i].centre));
        const CRot truth = block.poses[i].Rotation();
        for (size_t k = 0; k < 9; ++k)
            worstAngle = std::max(worstAngle, std::fabs(im.rot.r[k] - truth.r[k]));
    }
    EXPECT_LT(worstCentre, 1e-6) << "mm";
    EXPECT_LT(worstAngle, 1e-7);
    double worstPoint = 0.0;
    for (int k = 0; k < static_cast<int>(o.points.size()); ++k) {
        const CXYZ& p = o.points[static_cast<size_t>(k)];
        if (o.GetPointImageCount(k) < 2) {
            EXPECT_EQ(p.State(), 0) << p.name;  // columns 0 and 12: one image only
            continue;
        }
        EXPECT_GE(p.State(), 1) << p.name;
        worstPoint = std::max(worstPoint, p.Distance(block.Truth(p.name)));
    }
    EXPECT_LT(worstPoint, 1e-6) << "mm";
    std::printf("OrientByModels: worst centre %.3g mm, rotation element %.3g, point %.3g mm\n",
                worstCentre, worstAngle, worstPoint);
}

TEST_F(ModelOrientationTest, ModelsThatPlaceEveryImageBuildNoStrip) {
    StripBlock block;
    // Seen by all four images, so every model is oriented on its own.
    block.control = {"P5_0", "P6_2", "P7_4", "P5_3"};
    COrientation o = block.Orientation();
    ASSERT_TRUE(o.OrientByModels());
    EXPECT_TRUE(o.sucOris.empty());
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(o.images[i].state, 1);
        // The similarity iterates to a relative change of 1e-6.
        EXPECT_LT(o.images[i].projectionCentre.Distance(block.poses[i].centre), 1e-4);
    }
}

TEST_F(ModelOrientationTest, AModelWithTwoControlPointsIsNotPlaced) {
    StripBlock block;
    block.control = {"P1_0", "P2_3"};
    COrientation o = block.Orientation();
    ASSERT_TRUE(o.RunRelativeOrientations());
    ASSERT_TRUE(o.OrientModelsAbsolute());
    for (const CImage& im : o.images)
        EXPECT_EQ(im.state, 0) << im.name;
}

TEST_F(ModelOrientationTest, OrientByStripIsAFreeNetworkScaledByAThousand) {
    StripBlock block;
    block.control.clear();
    COrientation o = block.Orientation();
    ASSERT_TRUE(o.OrientByStrip());
    EXPECT_EQ(o.images[0].projectionCentre.Length(), 0.0);
    EXPECT_NEAR(o.images[1].projectionCentre.Distance(CXYZ(1000.0, 0.0, 0.0)), 0.0, 1e-9);
    for (const CImage& im : o.images)
        EXPECT_EQ(im.state, 1) << im.name;
    // Deviations only for the base model's points: P0_* are seen by IMG1 alone.
    const int base = o.FindPoint("P4_2");
    const int outside = o.FindPoint("P11_2");
    ASSERT_GE(base, 0);
    ASSERT_GE(outside, 0);
    EXPECT_GT(o.pointSigma[static_cast<size_t>(base)].x, 0.0);
    EXPECT_EQ(o.pointSigma[static_cast<size_t>(outside)].x, 0.0);
    // D * pixel / f, the distance in the scaled system.
    const CXYZ& p = o.points[static_cast<size_t>(base)];
    EXPECT_NEAR(o.pointSigma[static_cast<size_t>(base)].x,
                p.Distance(o.images[0].projectionCentre) * 0.005 / kFocal, 1e-12);
}

TEST_F(ModelOrientationTest, ResectionOfAnImageOutsideEveryModel) {
    const StripBlock block;
    COrientation o = block.Orientation();
    // Every point known: IMG4 is resected on them.
    for (CXYZ& p : o.points) {
        const CXYZ t = block.Truth(p.name);
        p.x = t.x;
        p.y = t.y;
        p.z = t.z;
        p.SetState(1);
    }
    ASSERT_TRUE(o.ResectImage(3));
    EXPECT_LT(o.images[3].projectionCentre.Distance(block.poses[3].centre), 1e-4);
    // Points that disagree with the photographs by far more than ten pixel sizes.
    COrientation bad = block.Orientation();
    for (CXYZ& p : bad.points) {
        const CXYZ t = block.Truth(p.name);
        p.x = t.x + (p.name.size() % 2 ? 90.0 : -90.0);
        p.y = t.y * 1.3;
        p.z = t.z;
        p.SetState(1);
    }
    EXPECT_FALSE(bad.ResectImage(3));
    EXPECT_EQ(bad.images[3].state, 0);
    EXPECT_FALSE(bad.ResectImage(4));
}

}  // namespace
}  // namespace lensfit
