// Relative orientation on generated image pairs: the start-value search finds the pair, the
// model and normal-case projections agree with the cameras, and the failure paths fail.
#include "orientation/elements/relative_orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "tests/support/near.h"
#include "tests/support/scene.h"

namespace {

using testsupport::LookAtAngles;
using testsupport::Scene;

// The pair's model system in ground terms: origin at the first centre, x along the base, scale
// 1 / base. Its turn about the base is the datum the adjustment chose (omega of image 0 held
// in the winning rotation model), so it is read from the solved first image.
struct ModelFrame {
    CRot m;  // ground -> model directions
    CXYZ origin;
    double base = 1.0;

    ModelFrame(const Scene& scene, const CRelOri& rel) {
        origin = scene.images[0].centre;
        base = (scene.images[1].centre - origin).Length();
        rel.rotations[0].Multiply(scene.images[0].rotation, m);
    }
    CXYZ ToModel(const CXYZ& p) const {
        CXYZ q = m.MultiplyPoint(p - origin);
        q *= 1.0 / base;
        return q;
    }
    // Photo vector -> model rotation of an image.
    CRot ImageRotation(const testsupport::SceneImage& image) const {
        CRot t = image.rotation;
        t.Transpose();
        CRot out;
        m.Multiply(t, out);
        return out;
    }
};

using testsupport::MaxElementDifference;

struct PairCase {
    const char* label;
    CXYZ c0, c1;
    CWPK a0, a1;
};

const CXYZ kTarget(0, 0, 2);
const PairCase kPairs[] = {
    {"aerial", {-12, 0, 60}, {12, 1, 61}, {0.02, -0.03, 0.01}, {-0.01, 0.04, -0.02}},
    {"convergent",
     {-15, -30, 10},
     {15, -28, 12},
     LookAtAngles({-15, -30, 10}, kTarget, 0.1),
     LookAtAngles({15, -28, 12}, kTarget, -0.2)},
    {"second turned",
     {-10, 0, 50},
     {10, 2, 50},
     {0.05, 0.02, 0.0},
     {-0.03, 0.01, std::numbers::pi / 2}},
    {"both turned", {0, -10, 50}, {1, 12, 52}, {0.03, 0, 1.5}, {0.02, -0.04, 1.7}},
};

Scene PhotographPair(const PairCase& c, int points = 30) {
    Scene scene;
    scene.focalLength = 35.0;
    scene.ground = testsupport::BoxPoints(points, {-12, -12, 0}, {12, 12, 6}, 21);
    scene.AddImage("left.jpg", c.c0, c.a0);
    scene.AddImage("right.jpg", c.c1, c.a1);
    scene.halfWidth = scene.halfHeight = 1e9;
    scene.Photograph();
    return scene;
}

CStereoPairPoints PairPoints(const Scene& scene, double sigma = 0.0) {
    CStereoPairPoints p;
    p.imageName0 = scene.images[0].name;
    p.imageName1 = scene.images[1].name;
    p.focalLength0 = p.focalLength1 = scene.focalLength;
    p.photo0 = sigma > 0 ? testsupport::Disturbed(scene.images[0].photo, sigma, 31)
                         : scene.images[0].photo;
    p.photo1 = sigma > 0 ? testsupport::Disturbed(scene.images[1].photo, sigma, 32)
                         : scene.images[1].photo;
    return p;
}

TEST(RelativeOrientationTest, RunRecoversThePairExactly) {
    for (const PairCase& c : kPairs) {
        const Scene scene = PhotographPair(c);
        CRelOri rel;
        ASSERT_TRUE(rel.SetStereoPair(PairPoints(scene))) << c.label;
        ASSERT_TRUE(rel.Run()) << c.label;
        const ModelFrame frame(scene, rel);
        // The datum is a rotation: the base lies on the model x axis.
        const CXYZ base = frame.ToModel(scene.images[1].centre);
        EXPECT_NEAR(base.x, 1.0, 1e-9) << c.label;
        EXPECT_NEAR(std::hypot(base.y, base.z), 0.0, 1e-9) << c.label;
        EXPECT_NEAR(
            frame.m.r11 * frame.m.r11 + frame.m.r12 * frame.m.r12 + frame.m.r13 * frame.m.r13, 1.0,
            1e-9);
        EXPECT_EQ(rel.result, 1);
        EXPECT_EQ(rel.rotationModel, kRotXYZ);
        EXPECT_EQ(rel.imageNames[1], "right.jpg");
        EXPECT_LT(MaxElementDifference(rel.rotations[1], frame.ImageRotation(scene.images[1])),
                  1e-9)
            << c.label;
        // The angles describe the rotations in model 4.
        CRot fromAngles;
        fromAngles.FromAngles(kRotXYZ, rel.angles[1]);
        EXPECT_LT(MaxElementDifference(fromAngles, rel.rotations[1]), 1e-12);
        ASSERT_EQ(rel.modelPoints.size(), scene.images[0].photo.size());
        for (const CXYZ& mp : rel.modelPoints) {
            const CXYZ expected = frame.ToModel(*scene.FindGround(mp.name));
            EXPECT_LT(mp.Distance(expected), 1e-8) << c.label << " " << mp.name;
        }
        EXPECT_LT(rel.sigma0, 1e-9);
        EXPECT_LT(std::fabs(rel.largestYParallax), 1e-9);
    }
}

TEST(RelativeOrientationTest, RunWithNoiseStaysWithinItsPrecision) {
    const double sigma = 0.003;
    for (const PairCase& c : kPairs) {
        const Scene scene = PhotographPair(c, 40);
        CRelOri rel;
        ASSERT_TRUE(rel.SetStereoPair(PairPoints(scene, sigma)));
        ASSERT_TRUE(rel.Run()) << c.label;
        const ModelFrame frame(scene, rel);
        EXPECT_NEAR(frame.ToModel(scene.images[1].centre).x, 1.0, 0.01) << c.label;
        // The y-parallax of two noisy points has about sqrt(2) sigma.
        EXPECT_GT(rel.sigma0, 0.5 * sigma) << c.label;
        EXPECT_LT(rel.sigma0, 2.5 * sigma) << c.label;
        EXPECT_LT(MaxElementDifference(rel.rotations[1], frame.ImageRotation(scene.images[1])),
                  0.003)
            << c.label;
        for (const CXYZ& mp : rel.modelPoints)
            EXPECT_LT(mp.Distance(frame.ToModel(*scene.FindGround(mp.name))), 0.02) << c.label;
    }
}

TEST(RelativeOrientationTest, NormalCaseProjectionsRoundTrip) {
    const Scene scene = PhotographPair(kPairs[1]);
    CRelOri rel;
    ASSERT_TRUE(rel.SetStereoPair(PairPoints(scene)));
    ASSERT_TRUE(rel.Run());
    for (size_t i = 0; i < rel.modelPoints.size(); ++i) {
        CXYZ p0, p1;
        ASSERT_TRUE(rel.ModelToPhotoPair(rel.modelPoints[i], p0, p1));
        EXPECT_NEAR(p0.x, rel.photoPoints[0][i].x, 1e-9);
        EXPECT_NEAR(p1.y, rel.photoPoints[1][i].y, 1e-9);
        EXPECT_EQ(p0.z, -35.0);
        CXYZ m;
        double py;
        ASSERT_TRUE(rel.IntersectPhotoPair(p0, p1, m, py));
        EXPECT_LT(m.Distance(rel.modelPoints[i]), 1e-9);
        EXPECT_EQ(m.name, rel.photoPoints[0][i].name);
        // Normal-case images of both cameras lie on one epipolar line.
        CXYZ l, r;
        ASSERT_TRUE(rel.ModelToNormal(m, l, r));
        EXPECT_NEAR(l.y, r.y, 1e-12);
    }
    CXYZ l, r, m;
    double py;
    EXPECT_FALSE(rel.ModelToNormal(CXYZ(0.5, 0, 0), l, r));
    EXPECT_FALSE(rel.ParallaxToModel(CXYZ(1, 2, -35), CXYZ(1, 3, -35), m, py));

    // Before any adjustment the normal-case rotations are the identity.
    CRelOri fresh;
    fresh.focalLengths[0] = 50.0;
    fresh.normalPrincipalDistance = 40.0;
    CXYZ photo;
    ASSERT_TRUE(fresh.NormalToPhoto(0, CXYZ("q", 4, -8, 0), photo));
    EXPECT_DOUBLE_EQ(photo.x, 5.0);
    EXPECT_DOUBLE_EQ(photo.y, -10.0);
    EXPECT_EQ(photo.name, "q");
}

TEST(RelativeOrientationTest, FailurePathsLeaveThePairUnoriented) {
    const Scene scene = PhotographPair(kPairs[0]);
    CStereoPairPoints points = PairPoints(scene);

    // Five pairs are too few.
    CStereoPairPoints five = points;
    five.photo0.resize(5);
    CRelOri few;
    EXPECT_FALSE(few.SetStereoPair(five));
    EXPECT_FALSE(few.Run());
    EXPECT_EQ(few.result, 0);

    // No convergence within the iteration limit.
    CRelOri limited;
    ASSERT_TRUE(limited.SetStereoPair(PairPoints(scene, 0.003)));
    limited.iterationLimit = 0.0;
    EXPECT_FALSE(limited.Run());
    EXPECT_EQ(limited.result, 0);

    // One point measured everywhere: the condition cannot fix five angles.
    CStereoPairPoints same = points;
    for (size_t i = 0; i < same.photo0.size(); ++i) {
        same.photo0[i].Set(1.0, 2.0, 0.0);
        same.photo1[i].Set(-1.0, 2.0, 0.0);
    }
    CRelOri degenerate;
    ASSERT_TRUE(degenerate.SetStereoPair(same));
    EXPECT_FALSE(degenerate.Run());
    EXPECT_EQ(degenerate.result, 0);

    // A y-parallax error above the limit is no orientation.
    CRelOri strict;
    ASSERT_TRUE(strict.SetStereoPair(PairPoints(scene, 0.003)));
    strict.sigmaLimit = 0.0001;
    EXPECT_FALSE(strict.Run());

    // A point that intersects behind the cameras fails the whole adjustment.
    CStereoPairPoints behind = points;
    behind.photo0[0].Set(0.0, 0.0, 0.0);
    behind.photo1[0].Set(10.0, 0.0, 0.0);
    CRelOri wrong;
    ASSERT_TRUE(wrong.SetStereoPair(behind));
    wrong.SetRotationModel(kRotXYZ, {}, {});
    EXPECT_FALSE(wrong.Adjust());

    // Point exclusion knows rotation models 3 and 4 only.
    CRelOri model5;
    ASSERT_TRUE(model5.SetStereoPair(points));
    model5.excludePoints = 1;
    model5.SetRotationModel(kRotZXY, {}, {});
    EXPECT_FALSE(model5.Adjust());
}

TEST(RelativeOrientationTest, PointExclusionOrientsThePair) {
    const Scene scene = PhotographPair(kPairs[0], 40);
    CRelOri rel;
    ASSERT_TRUE(rel.SetStereoPair(PairPoints(scene, 0.003)));
    rel.excludePoints = 1;
    ASSERT_TRUE(rel.Run());
    EXPECT_EQ(rel.result, 1);
    EXPECT_LT(rel.sigma0, 0.01);
}

// A noisy pair with three gross y-parallax errors, against a limit a surveyor would set: twice
// the noise. The exclusion must drop the blunders and meet the limit, or fail.
TEST(RelativeOrientationTest, PointExclusionMeetsARealisticLimitOrFails) {
    const double noise = 0.003;
    const Scene scene = PhotographPair(kPairs[0], 40);
    CStereoPairPoints points = PairPoints(scene, noise);
    const std::vector<size_t> blunders = {3, 17, 29};
    for (size_t i : blunders)
        points.photo1[i].y += 0.08;
    {
        CRelOri rel;
        ASSERT_TRUE(rel.SetStereoPair(points));
        rel.excludePoints = 1;
        rel.sigmaLimit = 2 * noise;
        ASSERT_TRUE(rel.Run());
        const ModelFrame frame(scene, rel);
        EXPECT_LT(MaxElementDifference(rel.rotations[1], frame.ImageRotation(scene.images[1])),
                  0.003);
        // The blunders were the points left out: the others fit within the limit.
        double sum = 0.0;
        int kept = 0;
        for (size_t i = 0; i < rel.yParallaxes.size(); ++i) {
            const bool blunder = std::find(blunders.begin(), blunders.end(), i) != blunders.end();
            if (blunder) {
                EXPECT_GT(std::fabs(rel.yParallaxes[i]), 0.04) << i;
                continue;
            }
            sum += rel.yParallaxes[i] * rel.yParallaxes[i];
            ++kept;
        }
        EXPECT_LE(std::sqrt(sum / (kept - 5)), rel.sigmaLimit);
    }
    {
        CRelOri rel;  // a limit below the noise cannot be met by dropping points
        ASSERT_TRUE(rel.SetStereoPair(points));
        rel.excludePoints = 1;
        rel.sigmaLimit = noise / 10;
        EXPECT_FALSE(rel.Run());
        EXPECT_EQ(rel.result, 0);
    }
}

TEST(RelativeOrientationTest, MatchPointsPairsEveryCombination) {
    CRelOri rel;
    const std::vector<CXYZ> a = {{"1", 1, 0, 0}, {"2", 2, 0, 0}, {"1", 3, 0, 0}};
    const std::vector<CXYZ> b = {{"2", 20, 0, 0}, {"1", 10, 0, 0}, {"9", 90, 0, 0}};
    EXPECT_EQ(rel.MatchPoints(a, b), 3);
    EXPECT_EQ(rel.photoPoints[0][0].x, 1.0);
    EXPECT_EQ(rel.photoPoints[1][0].x, 10.0);
    EXPECT_EQ(rel.photoPoints[1][1].x, 20.0);
    EXPECT_EQ(rel.photoPoints[0][2].x, 3.0);

    CStereoPairPoints p;
    p.focalLength0 = 50;
    p.focalLength1 = 35;
    rel.SetStereoPair(p);
    EXPECT_EQ(rel.normalPrincipalDistance, 35.0);
}

TEST(RelativeOrientationTest, PartialsMatchFiniteDifferences) {
    const CWPK a(0.2, -0.4, 1.3);
    for (int model : {kRotZYX, kRotXYZ, kRotZXY}) {
        double d[3][6];
        ASSERT_TRUE(CRelOri::GetPartials(model, a, d[0], d[1], d[2]));
        for (int k = 0; k < 3; ++k) {
            // The partials are those of the rotation's second and third rows.
            const CRot fd = testsupport::RotationCentralDifference(model, a, k);
            const double* e = &fd.r21;
            for (int j = 0; j < 6; ++j)
                EXPECT_NEAR(d[k][j], e[j], 1e-8) << model << k << j;
        }
    }
    double x[6], y[6], z[6];
    EXPECT_FALSE(CRelOri::GetPartials(kRotX, a, x, y, z));
}

}  // namespace
