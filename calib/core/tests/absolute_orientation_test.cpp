// Absolute orientation: known transforms recovered from the start search, similarity and affine
// solutions, levelling, and the refusals of mirrored models and too few points.
#include "calib/core/absolute_orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calib/core/tests/orientation_fixture.h"

namespace lensfit {
namespace {

// ground = scale * R * model + shift.
struct AbsSimilarity {
    double scale;
    CWPK angles;  // type 4
    CXYZ shift;
    bool mirror = false;

    CXYZ Map(const CXYZ& m) const {
        CRot r;
        r.FromAngles(4, angles);
        CXYZ p = m;
        if (mirror)
            p.z = -p.z;
        CXYZ g = r.MultiplyPoint(p) * scale + shift;
        g.name = m.name;
        return g;
    }
};

// A model of some 6 units across with relief, as a relative model in base units.
std::vector<CXYZ> ModelPoints() {
    std::vector<CXYZ> model;
    for (CXYZ p : testing::TargetField(150.0)) {
        p *= 0.005;
        p.z -= 8.0;
        model.push_back(p);
    }
    return model;
}

std::vector<CXYZ> Ground(const AbsSimilarity& s, const std::vector<CXYZ>& model) {
    std::vector<CXYZ> ground;
    for (const CXYZ& m : model)
        ground.push_back(s.Map(m));
    return ground;
}

void ExpectTransform(const CAbsOri& abs, const AbsSimilarity& s, double tol) {
    EXPECT_NEAR(abs.scale, s.scale, tol * s.scale);
    CRot r;
    r.FromAngles(4, s.angles);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(abs.rot.r[static_cast<size_t>(i)], r.r[static_cast<size_t>(i)], tol);
    EXPECT_NEAR(abs.shift.x, s.shift.x, tol * 1e4);
    EXPECT_NEAR(abs.shift.y, s.shift.y, tol * 1e4);
    EXPECT_NEAR(abs.shift.z, s.shift.z, tol * 1e4);
    EXPECT_LT(abs.rms.Length(), tol * 1e4);
    EXPECT_EQ(abs.solved, 1);
}

// The iterated solutions stop when the last corrections fall below 1e-6; the transformation is
// then right to some 1e-8. The affine fit is direct.
constexpr double kIterated = 1e-7;
constexpr double kDirect = 1e-9;

const AbsSimilarity kAbsSimilarities[] = {
    {1.0, CWPK(0, 0, 0), CXYZ(0, 0, 0)},
    {250.0, CWPK(0.05, -0.03, 1.2), CXYZ(1500, -2300, 310)},
    {0.8, CWPK(-0.2, 0.15, -2.9), CXYZ(-10, 20, -5)},
};

TEST(AbsOriTest, SimilarityStartSearchAndAffineRecoverAKnownTransform) {
    const std::vector<CXYZ> model = ModelPoints();
    for (const AbsSimilarity& s : kAbsSimilarities) {
        SCOPED_TRACE(std::to_string(s.scale));
        const std::vector<CXYZ> ground = Ground(s, model);
        CAbsOri abs;
        ASSERT_EQ(abs.MatchPointsByName(ground, model), static_cast<int>(model.size()));
        ASSERT_TRUE(abs.SolveSimilarity());
        ExpectTransform(abs, s, kIterated);
        EXPECT_EQ(abs.ComputeResiduals(), static_cast<int>(model.size()));

        CAbsOri search;
        search.MatchPointsByName(ground, model);
        ASSERT_TRUE(search.SolveWithStartRotations());
        ExpectTransform(search, s, kIterated);
        EXPECT_NEAR(AngleDifference(search.angles.kappa, s.angles.kappa), 0.0, kIterated);
        EXPECT_NEAR(AngleDifference(search.angles.omega, s.angles.omega), 0.0, kIterated);

        CAbsOri affine;
        affine.MatchPointsByName(ground, model);
        ASSERT_TRUE(affine.SolveAffine3D());
        ExpectTransform(affine, s, kDirect);
    }
}

TEST(AbsOriTest, IdenticalPointsConvergeAtOnceAndInvertExactly) {
    const std::vector<CXYZ> model = ModelPoints();
    CAbsOri abs;
    abs.MatchPointsByName(model, model);
    ASSERT_TRUE(abs.SolveSimilarity());
    ExpectTransform(abs, kAbsSimilarities[0], 1e-12);

    const AbsSimilarity& s = kAbsSimilarities[1];
    abs.MatchPointsByName(Ground(s, model), model);
    ASSERT_TRUE(abs.SolveSimilarity());
    const CXYZ m("Q", 1.5, -2.0, -7.5);
    CXYZ g, back;
    abs.ModelToGround(m, g);
    EXPECT_NEAR(g.Distance(s.Map(m)), 0.0, 1e-8);
    ASSERT_TRUE(abs.GroundToModel(g, back));
    EXPECT_NEAR(back.Distance(m), 0.0, 1e-12);
    EXPECT_EQ(back.name, "Q");
    abs.scale = 0.0;
    EXPECT_FALSE(abs.GroundToModel(g, back));
}

TEST(AbsOriTest, LevellingRecoversTiltsAndHeight) {
    const std::vector<CXYZ> model = ModelPoints();
    const AbsSimilarity tilt{1.0, CWPK(0.02, -0.015, 0.0), CXYZ(0, 0, 3.0)};
    CAbsOri abs;
    abs.MatchPointsByName(Ground(tilt, model), model);
    ASSERT_TRUE(abs.SolveLevelling());
    // Levelling fits heights only: the third row of the rotation and the height shift come
    // back; the plan positions agree only to the second order of the tilts.
    CRot truth;
    truth.FromAngles(4, tilt.angles);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(abs.rot.at(2, j), truth.at(2, j), 1e-9);
    EXPECT_NEAR(abs.shift.z, 3.0, 1e-9);
    EXPECT_NEAR(abs.rms.z, 0.0, 1e-9);
    EXPECT_EQ(abs.solved, 1);
}

TEST(AbsOriTest, NinetyDegreesAboutXIsFoundByTheStartSearch) {
    const std::vector<CXYZ> model = ModelPoints();
    const AbsSimilarity s{40.0, CWPK(kPi / 2, 0.0, 0.0), CXYZ(100, 200, 300)};
    const std::vector<CXYZ> ground = Ground(s, model);

    CAbsOri search;
    search.MatchPointsByName(ground, model);
    ASSERT_TRUE(search.SolveWithStartRotations());
    ExpectTransform(search, s, kIterated);
    EXPECT_NEAR(search.angles.omega, kPi / 2, kIterated);
    // The ground points are given back untilted.
    EXPECT_EQ(search.groundPoints[3].z, ground[3].z);
}

TEST(AbsOriTest, MirroredModelFailsTheAffineSolution) {
    const std::vector<CXYZ> model = ModelPoints();
    AbsSimilarity s = kAbsSimilarities[1];
    s.mirror = true;
    CAbsOri abs;
    abs.MatchPointsByName(Ground(s, model), model);
    EXPECT_FALSE(abs.SolveAffine3D());
    EXPECT_EQ(abs.solved, 0);
}

TEST(AbsOriTest, PointCountsAndUnmatchedModelPoints) {
    const std::vector<CXYZ> model = ModelPoints();
    const AbsSimilarity& s = kAbsSimilarities[2];
    std::vector<CXYZ> ground = Ground(s, model);
    // Three namesakes: enough for the similarity and the search, not for the affine fit.
    ground.resize(3);
    ground[0] = Ground(s, model)[0];
    ground[1] = Ground(s, model)[20];
    ground[2] = Ground(s, model)[46];
    CAbsOri abs;
    ASSERT_EQ(abs.MatchPointsByName(ground, model), 3);
    EXPECT_FALSE(abs.SolveAffine3D());
    ASSERT_TRUE(abs.SolveWithStartRotations());
    ExpectTransform(abs, s, kIterated);
    ASSERT_TRUE(abs.SolveSimilarity());
    ExpectTransform(abs, s, kIterated);
    // Every model point is carried over, only the namesakes have residuals.
    EXPECT_EQ(abs.workPoints.size(), model.size());
    EXPECT_NEAR(abs.workPoints[10].Distance(s.Map(model[10])), 0.0, 1e-7);
    ASSERT_EQ(abs.residuals.size(), 3u);
    EXPECT_EQ(abs.residuals[1].name, model[20].name);

    ground.resize(2);
    abs.MatchPointsByName(ground, model);
    EXPECT_FALSE(abs.SolveSimilarity());
    EXPECT_FALSE(abs.SolveWithStartRotations());
    EXPECT_FALSE(abs.SolveLevelling());
}

TEST(AbsOriTest, RotationsCarryBetweenTheSystems) {
    CAbsOri abs;
    abs.rot.FromAngles(4, CWPK(0.1, 0.2, 0.3));
    abs.invRot = abs.rot;
    abs.invRot.Transpose();
    CRot r;
    r.FromAngles(4, CWPK(-0.4, 0.5, 1.0));
    CRot there, back;
    abs.RotateModelRotation(r, there);
    abs.RotateGroundRotation(there, back);
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(back.r[static_cast<size_t>(i)], r.r[static_cast<size_t>(i)], 1e-15);
}

}  // namespace
}  // namespace lensfit
