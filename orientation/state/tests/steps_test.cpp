// The single-image steps of the orientation state on generated scenes: resection, DLT,
// forward intersection and scaling by known lengths, exact without noise and within a few
// standard deviations with it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "orientation/state/orientation.h"
#include "orientation/state/tests/state_scene.h"
#include "platform/base/progress.h"
#include "tests/support/scene.h"

namespace {

using statetest::AngleError;
using statetest::CentreError;
using statetest::kScale;
using statetest::PointError;
using testsupport::AerialBlock;
using testsupport::BlockLayout;
using testsupport::Scene;

// Only the number of columns and the seed are set; the rest of the layout keeps its defaults. The
// same arguments give the same strip, so the limits below are met or missed the same way on each
// run.
Scene Strip(int columns, std::uint64_t seed = 9) {
    BlockLayout layout;
    layout.columns = columns;
    layout.seed = seed;
    return AerialBlock(layout);
}

// The scene is taken by value, so the caller's noise-free truth stays as it was. Only photo points
// are disturbed, not poses or ground points, and each image has its own seed, so the noise differs
// from image to image but repeats from run to run.
Scene Noisy(Scene scene, double sigma) {
    std::uint64_t seed = 100;
    for (auto& image : scene.images)
        image.photo = testsupport::Disturbed(image.photo, sigma, seed++);
    return scene;
}

// Standard deviations of a resected projection centre: sigma^2 (A'A)^-1 of the collinearity
// equations linearised at the true pose by numeric derivatives, over the control points the
// image sees.
CXYZ0 ResectionCentreSigma(const testsupport::SceneImage& image, const std::vector<CXYZ>& control,
                           double focalLength, double sigma) {
    // The six pose values are the centre x, y, z followed by omega, phi, kappa. The array below
    // and the step sizes rely on this order.
    auto project = [&](const double q[6], const CXYZ& g, double out[2]) {
        CXYZ photo;
        testsupport::ProjectToPhoto(testsupport::RotationOf(CWPK(q[3], q[4], q[5])),
                                    CXYZ(q[0], q[1], q[2]), focalLength, g, photo);
        out[0] = photo.x;
        out[1] = photo.y;
    };
    const double pose[6] = {image.centre.x,     image.centre.y,   image.centre.z,
                            image.angles.omega, image.angles.phi, image.angles.kappa};
    // The left six columns collect the normal matrix A'A; the right six start as the identity and
    // end as its inverse.
    double n[6][12] = {};
    for (const CXYZ& g : control) {
        // Control points this image did not photograph add no equations, just as they add none to
        // the resection being judged.
        bool seen = false;
        for (const CXYZ& p : image.photo)
            seen = seen || p.name == g.name;
        if (!seen)
            continue;
        double rows[2][6];
        for (int j = 0; j < 6; ++j) {
            // The step is 1e-4 m for the centre and 1e-7 rad for the angles.
            const double h = j < 3 ? 1e-4 : 1e-7;
            double plus[6], minus[6], a[2], b[2];
            std::copy(pose, pose + 6, plus);
            std::copy(pose, pose + 6, minus);
            plus[j] += h;
            minus[j] -= h;
            project(plus, g, a);
            project(minus, g, b);
            // The central difference over 2h cancels the second-order term, so the derivative is
            // good to the order of h squared.
            rows[0][j] = (a[0] - b[0]) / (2 * h);
            rows[1][j] = (a[1] - b[1]) / (2 * h);
        }
        // Each point adds two equations of equal weight. The noise is left out here and multiplied
        // in at the end.
        for (const auto& row : rows) {
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 6; ++j)
                    n[i][j] += row[i] * row[j];
            }
        }
    }
    // Gauss-Jordan inversion of the normal matrix beside an identity.
    for (int i = 0; i < 6; ++i)
        n[i][6 + i] = 1.0;
    // No rows are exchanged: the normal matrix is positive definite when the control determines
    // the pose, and its pivots then stay above zero. That takes at least three points, since each
    // gives two of the six equations needed.
    for (int c = 0; c < 6; ++c) {
        const double pivot = n[c][c];
        for (int j = 0; j < 12; ++j)
            n[c][j] /= pivot;
        for (int r = 0; r < 6; ++r) {
            if (r == c)
                continue;
            // The factor is copied first because the loop overwrites n[r][c] when it reaches
            // column c.
            const double f = n[r][c];
            for (int j = 0; j < 12; ++j)
                n[r][j] -= f * n[c][j];
        }
    }
    // Columns 6 to 8 hold the inverse's diagonal for x, y and z. The angles were inverted along
    // with them, so their uncertainty is contained in that of the centre.
    return {sigma * std::sqrt(n[0][6]), sigma * std::sqrt(n[1][7]), sigma * std::sqrt(n[2][8])};
}

// The photo standard deviation turned into metres on the ground at the flying height.
double GroundSigma(const Scene& scene, double photoSigma) {
    // The 100 is the flying height in metres and has to follow the height of the generated block.
    // With a 20 mm lens, 0.002 mm in the photo would be 0.002 * 100 / 20 = 0.01 m on the ground.
    return photoSigma * 100.0 / scene.focalLength;
}

TEST(ResectionStepTest, EveryImageWithFourControlPointsIsResectedAndPointsFollow) {
    // The noise of 0.002 mm is 0.4 of a pixel. Control comes from the undisturbed scene in both
    // passes, so only the image measurements carry errors.
    for (double sigma : {0.0, 0.002}) {
        SCOPED_TRACE(sigma);
        const Scene truth = Strip(5);
        const Scene scene = Noisy(truth, sigma);
        COrientation state;
        const std::vector<CXYZ> control = testsupport::EveryNth(truth.ground, 3);
        statetest::Load(state, scene, control);
        ASSERT_TRUE(state.OrientAllImagesByResection());
        EXPECT_TRUE(state.AllImagesOriented());
        ASSERT_EQ(state.resections.size(), state.images.size());
        for (const CImage& image : state.images)
            EXPECT_EQ(image.oriented, 1);
        // The resection run also leaves one DLT record per image, although no DLT was asked for.
        ASSERT_EQ(state.dlts.size(), state.images.size());
        int intersected = 0;
        const double points = PointError(state, truth, &intersected);
        EXPECT_TRUE(state.AllMultiImagePointsComputed());
        if (sigma == 0.0) {
            EXPECT_LT(CentreError(state, truth), 1e-7);
            EXPECT_LT(AngleError(state, truth), 1e-7);
            EXPECT_LT(points, 1e-7);
        } else {
            for (const CImage& image : state.images) {
                const testsupport::SceneImage& si = *truth.FindImage(image.fileName);
                const CXYZ0 s = ResectionCentreSigma(si, control, truth.focalLength, sigma);
                const CXYZ t = statetest::ToState(state, si.centre);
                // The state works in scaled units and the predicted deviation is in metres, hence
                // the division. Each axis is held to four of its own standard deviations.
                EXPECT_LT(std::fabs(image.center.x - t.x) / kScale, 4 * s.x) << image.fileName;
                EXPECT_LT(std::fabs(image.center.y - t.y) / kScale, 4 * s.y) << image.fileName;
                EXPECT_LT(std::fabs(image.center.z - t.z) / kScale, 4 * s.z) << image.fileName;
            }
            const double s = GroundSigma(scene, sigma);
            // Height errors of an intersected point grow with the flying height over the base, so
            // the ground sigma is multiplied by 100 m over the distance of the first two centres.
            EXPECT_LT(points,
                      5 * s * 100.0 / truth.images[0].centre.Distance(truth.images[1].centre));
        }
    }
}

TEST(ResectionStepTest, ImagesWithThreeControlPointsOrAlreadyOrientedAreLeft) {
    const Scene scene = Strip(4);
    // Three control points that only the first image sees, and plenty in the others.
    std::vector<CXYZ> control;
    // One pass fills both groups. The first three entries are points that the first image alone
    // sees; after that, only points outside the first image are taken, up to 40 in total. The
    // first image therefore ends with exactly three control points, one short of what the
    // resection run asks for.
    for (const CXYZ& p : scene.ground) {
        const int seen = scene.SeenCount(p.name);
        bool inFirst = false;
        for (const CXYZ& q : scene.images[0].photo)
            inFirst = inFirst || q.name == p.name;
        if (inFirst && seen == 1 && control.size() < 3)
            control.push_back(p);
        else if (!inFirst && control.size() >= 3 && control.size() < 40)
            control.push_back(p);
    }
    COrientation state;
    statetest::Load(state, scene, control);
    ASSERT_EQ(state.CountControlPointsInImage(0), 3);
    // The second image is oriented already (read from its file): it keeps its orientation.
    statetest::OrientFromScene(state, scene);
    // OrientFromScene has flagged all images as oriented. The flags are cleared again so that only
    // the second image counts as oriented when the run starts.
    for (CImage& image : state.images)
        image.oriented = 0;
    state.images[1].oriented = 2;
    const CXYZ kept = state.images[1].center;
    ASSERT_TRUE(state.OrientAllImagesByResection());
    EXPECT_EQ(state.images[0].oriented, 0);
    EXPECT_EQ(state.images[1].oriented, 2);
    EXPECT_EQ(state.images[1].center.x, kept.x);
    EXPECT_EQ(state.images[2].oriented, 1);
    EXPECT_EQ(state.images[3].oriented, 1);
    // Only the third and fourth images were resected in this run, and only they leave a record.
    EXPECT_EQ(state.resections.size(), 2u);

    // The first image follows on the intersected points.
    ASSERT_TRUE(state.OrientImageByResection(0));
    EXPECT_EQ(state.images[0].oriented, 1);
}

TEST(ResectionStepTest, CancelStopsAtOnceAndKeepsTheImagesDone) {
    const Scene scene = Strip(4);
    COrientation state;
    statetest::Load(state, scene, testsupport::EveryNth(scene.ground, 3));
    platform::RecordingProgress progress;
    // Stopping at the third check leaves two images finished and the third not begun. Their
    // orientations and records survive although the run returns false.
    progress.CancelAtCheck(3);
    state.progress = &progress;
    EXPECT_FALSE(state.OrientAllImagesByResection());
    EXPECT_EQ(state.images[0].oriented, 1);
    EXPECT_EQ(state.images[1].oriented, 1);
    EXPECT_EQ(state.images[2].oriented, 0);
    EXPECT_EQ(state.resections.size(), 2u);
    EXPECT_EQ(progress.statuses[0], "Single Orientation...");
    EXPECT_EQ(progress.statuses[1], "Single Orientation... Image:img_01.jpg");
}

TEST(DltStepTest, DltOrientsEveryImageAndIntersectsThePoints) {
    for (double sigma : {0.0, 0.002}) {
        SCOPED_TRACE(sigma);
        const Scene truth = Strip(4);
        const Scene scene = Noisy(truth, sigma);
        COrientation state;
        // Every second ground point is control here, against every third for the resection: a DLT
        // has eleven unknowns and needs at least six points per image.
        statetest::Load(state, scene, testsupport::EveryNth(truth.ground, 2));
        ASSERT_TRUE(state.OrientImagesByDlt(0));
        EXPECT_TRUE(state.AllImagesOriented());
        // Eleven parameters are the plain linear DLT, with no distortion terms added.
        for (const CDlt& dlt : state.dlts)
            EXPECT_EQ(dlt.parameters.size(), 11u);
        int intersected = 0;
        const double points = PointError(state, truth, &intersected);
        // PointError is 0 when nothing was intersected, so the count has to be checked for its
        // limits to mean anything.
        EXPECT_GT(intersected, 50);
        if (sigma == 0.0) {
            EXPECT_LT(CentreError(state, truth), 1e-7);
            EXPECT_LT(AngleError(state, truth), 1e-7);
            EXPECT_LT(points, 1e-7);
        } else {
            // The linear DLT frees the interior orientation: its centre is looser than a
            // resection's, its points are not.
            const double s = GroundSigma(scene, sigma);
            EXPECT_LT(CentreError(state, truth), 40 * s);
            EXPECT_LT(points, 20 * s);
        }
    }
}

TEST(DltStepTest, AdjustedPointsGiveDltRecordsWithoutTouchingImages) {
    const Scene scene = Strip(3);
    COrientation state;
    statetest::Load(state, scene, {});
    EXPECT_FALSE(state.OrientImagesByDlt(0));  // no control points
    // The points are set to their true positions with mark 2, where intersection marks with 1. The
    // DLTs can then be computed from them without any control.
    for (CXYZ& p : state.points) {
        const CXYZ t = statetest::ToState(state, *scene.FindGround(p.name));
        p.Set(t.x, t.y, t.z);
        p.mark = 2;
    }
    ASSERT_TRUE(state.ComputeDltsFromAdjustedPoints(0));
    // This has to be checked before the scene's poses are loaded below, which flag all images as
    // oriented.
    EXPECT_FALSE(state.AllImagesOriented());
    statetest::OrientFromScene(state, scene);
    for (int k = 0; k < 3; ++k) {
        CDlt exact;
        ASSERT_TRUE(state.DltFromOrientation(k, exact));
        ASSERT_EQ(state.dlts[k].parameters.size(), 11u);
        // The tolerance is absolute near zero and relative for large values: a parameter of 2000
        // may differ by about 2e-5.
        for (int j = 0; j < 11; ++j)
            EXPECT_NEAR(state.dlts[k].parameters[j], exact.parameters[j],
                        1e-8 * (1.0 + std::fabs(exact.parameters[j])));
    }
}

TEST(DltStepTest, APointNeedsTwoElevenParameterRecords) {
    const Scene scene = Strip(3);
    COrientation state;
    statetest::Load(state, scene, {});
    statetest::OrientFromScene(state, scene);
    state.BuildAllDlt();
    std::string name;
    // The first point seen by exactly two images is taken. With a third image, cutting one record
    // short would still leave two usable ones, and the intersection would not have to fail.
    for (const std::string& n : scene.CommonPoints(0, 1)) {
        if (scene.SeenCount(n) == 2 && name.empty())
            name = n;
    }
    const int p = state.FindPoint(name);
    ASSERT_EQ(state.GetImageCount(p), 2) << "a point of the first two images only";
    EXPECT_TRUE(state.IntersectPointByDlt(p));
    EXPECT_LT(state.points[p].Distance(statetest::ToState(state, *scene.FindGround(name))), 1e-6);
    // The mark from the first intersection is cleared so that the second attempt starts from an
    // undetermined point.
    state.points[p].mark = 0;
    // With eight parameters the second record no longer counts, which leaves the point a single
    // ray.
    state.dlts[1].parameters.resize(8);
    EXPECT_FALSE(state.IntersectPointByDlt(p));
    state.dlts.pop_back();  // records no longer for all images
    EXPECT_FALSE(state.IntersectAllPointsByDlt());
}

TEST(IntersectionStepTest, PointsFromAllPairsOfOrientedImages) {
    for (double sigma : {0.0, 0.002}) {
        SCOPED_TRACE(sigma);
        const Scene truth = Strip(6);
        const Scene scene = Noisy(truth, sigma);
        COrientation state;
        statetest::Load(state, scene, {});
        // The poses come from the truth while the measurements are noisy, so any error in the
        // points stems from the intersection alone.
        statetest::OrientFromScene(state, truth);
        ASSERT_TRUE(state.IntersectUnmarkedPoints());
        EXPECT_TRUE(state.AllMultiImagePointsComputed());
        for (int i = 0; i < static_cast<int>(state.points.size()); ++i)
            EXPECT_EQ(state.points[i].mark, state.GetImageCount(i) > 1 ? 1 : 0);
        if (sigma == 0.0) {
            EXPECT_LT(PointError(state, truth), 1e-7);
            continue;
        }
        // Within four times the pair precision the state itself predicts for that noise.
        for (int i = 0; i < static_cast<int>(state.points.size()); ++i) {
            const CXYZ& p = state.points[i];
            if (p.mark <= 0)
                continue;
            // The first two images that see the point are its reference pair. A marked point has
            // at least two, as the loop above checked, so both indices get set. Further images are
            // ignored here even though the intersection uses them.
            int a = -1, b = -1;
            for (int k = 0; k < static_cast<int>(state.images.size()); ++k) {
                if (state.GetObservation(i, k) < 0)
                    continue;
                if (a < 0)
                    a = k;
                else if (b < 0)
                    b = k;
            }
            CXYZ precision;
            ASSERT_TRUE(state.EstimatePairPrecision(a, b, precision));
            // The predicted precision is taken as that of one pixel of noise: 0.002 mm over pixels
            // of 0.005 mm scales it by 0.4.
            const double scale = sigma / statetest::kPixel;
            const CXYZ t = statetest::ToState(state, *truth.FindGround(p.name));
            // Position is judged as one length in the plane and height on its own, because the two
            // differ in precision.
            EXPECT_LT(std::hypot(p.x - t.x, p.y - t.y),
                      4 * scale * std::hypot(precision.x, precision.y));
            EXPECT_LT(std::fabs(p.z - t.z), 4 * scale * precision.z);
        }
    }
}

TEST(IntersectionStepTest, OneImageIntersectsNothing) {
    const Scene scene = Strip(1);
    COrientation state;
    statetest::Load(state, scene, {});
    statetest::OrientFromScene(state, scene);
    // A single image forms no pair, so each point must be refused even though the image is
    // oriented.
    for (int i = 0; i < static_cast<int>(state.points.size()); ++i)
        EXPECT_FALSE(state.IntersectFromAllPairs(i));
}

TEST(ScaleStepTest, KnownBasesAndLengthsScaleByTheMeanOfTheRatios) {
    const Scene scene = Strip(4);
    COrientation state;
    const std::vector<std::string> common = scene.CommonPoints(0, 1);
    const std::string a = common[0], b = common[1], c = common[2], d = common[3];
    // Only the first two lengths count. The third names a point that no image has, and the last
    // has an accuracy of 0.
    statetest::Load(state, scene, {},
                    {{a, b, 2 * scene.GroundDistance(a, b), 0.01},
                     {c, d, 3 * scene.GroundDistance(c, d), 0.01},
                     {a, "unseen", 5.0, 0.01},
                     {a, d, 1.0, 0.0}});
    statetest::OrientFromScene(state, scene);
    state.IntersectUnmarkedPoints();
    ASSERT_GT(state.points[state.FindPoint(a)].mark, 0);
    // With all precisions set to 1, they hold the applied factor itself after scaling.
    for (CXYZ& s : state.pointPrecisions)
        s.Set(1, 1, 1);

    // Two bases, 1.1 and 0.9 times the true ones: the factor is their mean, not a fit.
    const double base01 = state.images[0].center.Distance(state.images[1].center);
    const double base23 = state.images[2].center.Distance(state.images[3].center);
    // Base lengths are compared in the state's own units and are not multiplied by kScale, unlike
    // the lengths given to Load. The two valid ratios average to (1.1 + 0.9) / 2 = 1.0.
    state.pairs = {{"img_01.jpg", "img_02.jpg", 1.1 * base01, 1.0},
                   {"img_03.jpg", "img_04.jpg", 0.9 * base23, 1.0},
                   {"img_01.jpg", "img_04.jpg", 7.0 * base23, 0.0},  // no deviation: ignored
                   {"img_01.jpg", "none.jpg", 7.0, 1.0}};
    // The known lengths are 2 and 3 times the truth: a second factor of 2.5 follows.
    const CXYZ before = state.images[2].center;
    const CXYZ pointBefore = state.points[5];
    ASSERT_TRUE(state.ApplyKnownScales());
    // The bases give 1.0 and the lengths (2 + 3) / 2 = 2.5. Centres, points and precisions all
    // have to take the product, or the solution would no longer fit together.
    const double factor = 1.0 * 2.5;
    EXPECT_NEAR(state.images[2].center.x, before.x * factor, 1e-9 * std::fabs(before.x) + 1e-9);
    EXPECT_NEAR(state.points[5].z, pointBefore.z * factor, 1e-9 * std::fabs(pointBefore.z));
    EXPECT_NEAR(state.pointPrecisions[0].x, factor, 1e-12);

    // Noise-free bases alone recover the true scale from a half-size solution.
    COrientation half;
    statetest::Load(half, scene, {});
    statetest::OrientFromScene(half, scene);
    half.IntersectUnmarkedPoints();
    // Centres and points are halved together, so the rays still meet and only the scale is wrong.
    // The known base is then twice the current one, and the factor of 2 about the state's origin
    // restores the true positions.
    for (CImage& image : half.images)
        image.center *= 0.5;
    for (CXYZ& p : half.points)
        p *= 0.5;
    half.pairs = {{"img_01.jpg", "img_02.jpg", base01, 1.0}};
    ASSERT_TRUE(half.ApplyKnownScales());
    EXPECT_LT(CentreError(half, scene), 1e-7);
    EXPECT_LT(PointError(half, scene), 1e-7);
}

TEST(ScaleStepTest, NoisyKnownLengthsScaleWithinTheirPrecision) {
    const Scene scene = Strip(6);
    // Six known distances between points of the strip, measured with 1 cm noise.
    const double sigma = 0.01;
    testsupport::SceneRandom random(12);
    std::vector<CLength> lengths;
    double relative = 0.0;
    // Each pair of neighbouring images gives one length, between the first and the last of their
    // common points, so both ends can be intersected.
    for (size_t k = 0; k + 1 < scene.images.size(); ++k) {
        const std::vector<std::string> common = scene.CommonPoints(k, k + 1);
        const std::string& a = common.front();
        const std::string& b = common.back();
        const double d = scene.GroundDistance(a, b);
        lengths.push_back({a, b, d + random.Gaussian(sigma), sigma});
        // The relative precision of one ratio is sigma over the distance: 0.01 m on 20 m would be
        // 0.0005. The mean of these values sets the limit at the end.
        relative += sigma / d;
    }
    relative /= static_cast<double>(lengths.size());
    COrientation state;
    statetest::Load(state, scene, {}, lengths);
    statetest::OrientFromScene(state, scene);
    state.IntersectUnmarkedPoints();
    // The solution starts at half its true size, so a scaling that did nothing would give q = 0.5
    // and fail.
    for (CImage& image : state.images)
        image.center *= 0.5;
    for (CXYZ& p : state.points)
        p *= 0.5;
    ASSERT_TRUE(state.ApplyKnownScales());
    // The solution is the truth scaled by q; q is the mean of n ratios of precision sigma/d.
    const double q = state.images[3].center.Distance(state.images[0].center) /
                     (kScale * scene.images[3].centre.Distance(scene.images[0].centre));
    // An exact 1 would mean that the noise in the lengths never reached the scale.
    EXPECT_NE(q, 1.0);
    // The mean of n independent ratios is more precise than one of them by the square root of n,
    // and four of its standard deviations are allowed.
    EXPECT_LT(std::fabs(q - 1.0), 4 * relative / std::sqrt(static_cast<double>(lengths.size())));
}

TEST(ScaleStepTest, ControlPointsSeenInOrientedImagesBecomeObjectPoints) {
    const Scene scene = Strip(3);
    COrientation state;
    std::vector<CXYZ> control = testsupport::EveryNth(scene.ground, 4);
    // This control point appears in no image. It still becomes a point of the state, but it must
    // stay undetermined.
    control.emplace_back("nowhere", 1, 2, 3);
    statetest::Load(state, scene, control);
    // The precision that Load has set is replaced by distinct values, so the copy into the point
    // precisions can be recognised by its z of 20.
    state.controlPrecision.Set(10, 10, 20);
    // Only the flag is set and no pose is given: taking over control points needs to know that an
    // oriented image sees them, not where that image is.
    state.images[0].oriented = 1;
    ASSERT_TRUE(state.InitPointsFromControl());
    ASSERT_EQ(state.pointPrecisions.size(), state.points.size());
    for (int i = 0; i < static_cast<int>(state.points.size()); ++i) {
        // A point qualifies when it has a row in the control list and is observed in image 0, the
        // only oriented one.
        const bool expected = state.GetPointRow(i) >= 0 && state.GetObservation(i, 0) >= 0;
        EXPECT_EQ(state.points[i].mark, expected ? 1 : 0) << state.points[i].name;
        EXPECT_EQ(state.pointPrecisions[i].name, state.points[i].name);
        if (expected) {
            // Control coordinates are taken over unchanged, so they are compared for equality and
            // not within a tolerance.
            EXPECT_EQ(state.points[i].x, state.controlPoints[state.GetPointRow(i)].x);
            EXPECT_EQ(state.pointPrecisions[i].z, 20.0);
        }
    }
    EXPECT_EQ(state.points[state.FindPoint("nowhere")].mark, 0);
}

}  // namespace
