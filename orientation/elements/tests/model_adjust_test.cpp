// The simultaneous adjustment of model spaces on generated registrations: it recovers every
// model's transformation from disturbed start values, honours the model kinds and the
// coordinate weights, and selects only what it can determine.
#include "orientation/elements/model_adjust.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/support/scene.h"

namespace {

struct AdjustPose {
    int kind;
    double scale;
    CWPK angles;
    CXYZ translation;
};

CMdlSpace Oriented(const AdjustPose& pose) {
    CMdlSpace m;
    m.kind = pose.kind;
    m.scale = pose.scale;
    m.angles = pose.angles;
    m.rotation.FromAngles(kRotXYZ, pose.angles);
    m.inverseRotation = m.rotation;
    m.inverseRotation.Transpose();
    m.translation = pose.translation;
    m.oriented = 1;
    return m;
}

// A registration of models that see overlapping runs of the ground points through their
// true poses, with control on the first few points; every model starts from a disturbed
// pose and every point from its truth moved by a few centimetres.
struct AdjustedRegistration {
    std::vector<CXYZ> ground = testsupport::BoxPoints(30, {0, 0, 0}, {80, 60, 12}, 17);
    std::vector<AdjustPose> poses;
    CModelChain chain;

    explicit AdjustedRegistration(const std::vector<AdjustPose>& truth, int controls = 4,
                                  CXYZ weight = CXYZ(1, 1, 1))
        : poses(truth) {
        std::vector<CXYZ> control(ground.begin(), ground.begin() + controls);
        chain.SetControlPoints(control, std::vector<CXYZ>(control.size(), CXYZ(10, 10, 10)));
        for (size_t k = 0; k < poses.size(); ++k) {
            const CMdlSpace true_ = Oriented(poses[k]);
            CMdlSpace model;
            model.name = "m" + std::to_string(k);
            model.kind = poses[k].kind;
            for (size_t i = 8 * k; i < std::min(ground.size(), 8 * k + 14); ++i) {
                CXYZ p;
                true_.GroundToModel(ground[i], p);
                model.points.push_back(p);
                model.weights.push_back(weight);
            }
            chain.AddModel(model);
        }
        chain.BuildPointTable();
        for (size_t k = 0; k < poses.size(); ++k) {
            AdjustPose start = poses[k];
            start.scale *= poses[k].kind == 1 || poses[k].kind == 3 ? 1.02 : 1.0;
            start.angles.kappa += 0.03;
            if (poses[k].kind <= 2)
                start.angles.omega -= 0.02;
            start.translation.x += 0.5;
            CMdlSpace& m = chain.models[k];
            const CMdlSpace pose = Oriented(start);
            m.scale = pose.scale;
            m.rotation = pose.rotation;
            m.inverseRotation = pose.inverseRotation;
            m.angles = pose.angles;
            m.translation = pose.translation;
            m.oriented = 1;
        }
        testsupport::SceneRandom random(3);
        for (size_t i = 0; i < chain.points.size(); ++i) {
            const CXYZ* g = nullptr;
            for (const CXYZ& q : ground)
                g = q.name == chain.points[i].name ? &q : g;
            chain.points[i].Set(g->x + random.Uniform(-0.05, 0.05),
                                g->y + random.Uniform(-0.05, 0.05), g->z);
            chain.points[i].mark = 1;
            if (chain.GetControlIndex(static_cast<int>(i)) >= 0)
                chain.pointWeights[i] = CXYZ(10, 10, 10);
        }
    }
};

const std::vector<AdjustPose> kAdjustPoses = {
    {1, 1.0, {0, 0, 0}, {0, 0, 0}},
    {1, 0.8, {0.1, -0.05, 0.7}, {3, -2, 1}},
    {2, 1.0, {-0.04, 0.02, -1.2}, {-5, 4, 2}},
    {4, 1.0, {0, 0, 2.0}, {10, 1, -3}},
};

TEST(ModelAdjustTest, RecoversEveryTransformationAndThePoints) {
    AdjustedRegistration r(kAdjustPoses);
    CModelAdjust adjust;
    ASSERT_TRUE(adjust.Init(&r.chain));
    EXPECT_EQ(adjust.modelCount, 4);
    EXPECT_EQ(adjust.unknownCount, 7 * 4 + 3 * adjust.pointCount);
    EXPECT_EQ(adjust.firstPointColumn, 28);
    EXPECT_GT(adjust.redundancy, 0);
    ASSERT_TRUE(adjust.Run());
    for (size_t k = 0; k < kAdjustPoses.size(); ++k) {
        SCOPED_TRACE(k);
        const CMdlSpace& m = r.chain.models[k];
        EXPECT_EQ(m.oriented, 2);
        EXPECT_NEAR(m.scale, kAdjustPoses[k].scale, 1e-6);
        EXPECT_LT(testsupport::MaxAngleDifference(m.angles, kAdjustPoses[k].angles), 1e-6);
        EXPECT_LT(m.translation.Distance(kAdjustPoses[k].translation), 1e-5);
        EXPECT_NEAR(m.inverseRotation.r12, m.rotation.r21, 1e-15);
    }
    for (const int i : adjust.pointList) {
        const CXYZ& p = r.chain.points[i];
        EXPECT_EQ(p.mark, 2);
        for (const CXYZ& g : r.ground) {
            if (g.name == p.name) {
                EXPECT_LT(p.Distance(g), 1e-5) << p.name;
            }
        }
    }
}

TEST(ModelAdjustTest, KindsHoldScaleAndLevelWhenTheDataSayOtherwise) {
    // The level-rigid model's data carry a scale of 0.9 and a tilt; the constraints win.
    std::vector<AdjustPose> poses = kAdjustPoses;
    AdjustedRegistration r(poses);
    CMdlSpace& level = r.chain.models[3];
    for (CXYZ& p : level.points)
        p *= 1.0 / 0.9;
    CModelAdjust adjust;
    ASSERT_TRUE(adjust.Init(&r.chain));
    ASSERT_TRUE(adjust.Run());
    EXPECT_NEAR(level.scale, 1.0, 1e-5);
    EXPECT_NEAR(level.angles.omega, 0.0, 1e-5);
    EXPECT_NEAR(level.angles.phi, 0.0, 1e-5);
    // The similarity model takes its own scale.
    EXPECT_NEAR(r.chain.models[1].scale, 0.8, 1e-4);
}

TEST(ModelAdjustTest, SelectionLeavesOutWhatItCannotDetermine) {
    AdjustedRegistration r(kAdjustPoses);
    // Model 2 not oriented: left out, and the points only it shared with others change count.
    r.chain.models[2].oriented = 0;
    CModelAdjust adjust;
    ASSERT_TRUE(adjust.Init(&r.chain));
    EXPECT_EQ(adjust.modelList, (std::vector<int>{0, 1, 3}));
    for (const int i : adjust.pointList) {
        int in = 0;
        for (int k : adjust.modelList)
            in += r.chain.GetIndexInModel(i, k) >= 0 ? 1 : 0;
        EXPECT_TRUE(in >= 2 || (in == 1 && r.chain.GetControlIndex(i) >= 0)) << i;
    }
    // A point in a single model that is no control point takes no part.
    const int single = r.chain.FindPoint(r.ground[5].name);
    ASSERT_GE(single, 0);
    ASSERT_EQ(r.chain.GetModelCount(single), 1);
    EXPECT_EQ(std::count(adjust.pointList.begin(), adjust.pointList.end(), single), 0);

    for (CMdlSpace& m : r.chain.models)
        m.oriented = 0;
    EXPECT_FALSE(adjust.Init(&r.chain));
    EXPECT_FALSE(adjust.Init(nullptr));
    EXPECT_FALSE(adjust.Run());
}

TEST(ModelAdjustTest, ZeroWeightsSwitchCoordinatesOff) {
    // Plan-only model points give two rows each; the control points keep all three.
    AdjustedRegistration r({{2, 1.0, {0, 0, 0}, {0, 0, 0}}, {2, 1.0, {0, 0, 0.5}, {2, 3, 0}}}, 8,
                           CXYZ(1, 1, 0));
    CModelAdjust adjust;
    ASSERT_TRUE(adjust.Init(&r.chain));
    // Plan rows 2 per model point, control rows 3 per control point, 1 scale row per model.
    int rows = 0;
    for (const int i : adjust.pointList) {
        for (int k : adjust.modelList)
            rows += r.chain.GetIndexInModel(i, k) >= 0 ? 2 : 0;
        rows += r.chain.GetControlIndex(i) >= 0 ? 3 : 0;
    }
    EXPECT_EQ(adjust.redundancy, rows + 2 - adjust.unknownCount);
}

TEST(ModelChainTest, PointTableAndQueries) {
    CModelChain chain;
    EXPECT_EQ(chain.SetControlPoints({{"c", 1, 2, 3}}, {}), 0);
    EXPECT_EQ(chain.SetControlPoints({{"c", 1, 2, 3}, {"a", 0, 0, 0}}, {{1, 1, 1}, {1, 1, 1}}), 2);
    CMdlSpace m;
    m.name = "one";
    m.points = {{"a", 1, 1, 1}, {"b", 2, 2, 2}};
    EXPECT_EQ(chain.AddModel(m), 0);
    EXPECT_EQ(chain.AddModel(m), -1);
    m.name.clear();
    EXPECT_EQ(chain.AddModel(m), -1);
    m.name = "two";
    m.points = {{"b", 5, 5, 5}};
    EXPECT_EQ(chain.AddModel(m), 1);
    chain.BuildPointTable();
    ASSERT_EQ(chain.points.size(), 3u);  // a, b, then the control point c
    EXPECT_EQ(chain.points[2].name, "c");
    EXPECT_EQ(chain.GetModelCount(0), 1);
    EXPECT_EQ(chain.GetModelCount(1), 2);
    EXPECT_EQ(chain.GetModelCount(2), 0);
    EXPECT_EQ(chain.GetControlIndex(0), 1);
    EXPECT_EQ(chain.GetControlIndex(1), -1);
    EXPECT_EQ(chain.GetIndexInModel(1, 1), 0);
    EXPECT_EQ(chain.GetIndexInModel(0, 1), -1);
    EXPECT_EQ(chain.GetIndexInModel(0, 2), -1);
    EXPECT_EQ(chain.GetControlIndex(3), -1);
    EXPECT_EQ(chain.FindPointInModel(0, "b"), 1);
    EXPECT_EQ(chain.FindModel("two"), 1);
    EXPECT_EQ(chain.FindModel(""), -1);
    CXYZ p;
    EXPECT_TRUE(chain.GetModelPoint(1, 0, p));
    EXPECT_EQ(p.x, 5.0);
    EXPECT_FALSE(chain.GetModelPoint(1, 1, p));
    EXPECT_EQ(chain.CountOrientedModels(), 0);
}

}  // namespace
