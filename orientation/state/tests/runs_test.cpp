// The orientation runs end to end on generated blocks, called the way the model document calls
// them: without control, image by image by DLT, by models, and by bundle adjustment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "orientation/state/orientation.h"
#include "orientation/state/tests/state_scene.h"
#include "platform/base/progress.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scene.h"
#include "tests/support/temp_dir.h"

namespace {

using statetest::AngleError;
using statetest::CentreError;
using statetest::kScale;
using statetest::PointError;
using testsupport::AerialBlock;
using testsupport::BlockLayout;
using testsupport::Scene;

Scene RunsBlock(int rows, int columns, std::uint64_t seed = 21) {
    BlockLayout layout;
    layout.rows = rows;
    layout.columns = columns;
    layout.seed = seed;
    return AerialBlock(layout);
}

// Triple product of the base and the two rays of a common point: 0 for coplanar rays.
double Coplanarity(const CRelOri& r, const CXYZ& p0, const CXYZ& p1) {
    const CXYZ g0(p0.x, p0.y, -r.focalLengths[0]), g1(p1.x, p1.y, -r.focalLengths[1]);
    const CXYZ a = r.rotations[0].MultiplyPoint(g0), b = r.rotations[1].MultiplyPoint(g1);
    const CXYZ& base = r.projectionCentres[1];
    const double cx = a.y * b.z - a.z * b.y, cy = a.z * b.x - a.x * b.z, cz = a.x * b.y - a.y * b.x;
    return (base.x * cx + base.y * cy + base.z * cz) / (a.Length() * b.Length());
}

TEST(RelOriFromImagesTest, OrientedImagesGiveAUnitBaseAlongXAndCoplanarRays) {
    const Scene scene = RunsBlock(1, 3);
    COrientation state;
    statetest::Load(state, scene, {});
    statetest::OrientFromScene(state, scene);
    for (auto [a, b] : {std::pair{0, 1}, std::pair{2, 1}}) {
        SCOPED_TRACE(testing::Message() << a << "-" << b);
        CRelOri r;
        ASSERT_TRUE(COrientation::RelOriFromOrientedImages(state.images[a], state.images[b], r));
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.rotationModel, kRotXYZ);
        EXPECT_EQ(r.imageNames[0], state.images[a].fileName);
        EXPECT_NEAR(r.projectionCentres[1].x, 1.0, 1e-12);
        EXPECT_NEAR(r.projectionCentres[1].y, 0.0, 1e-12);
        EXPECT_NEAR(r.projectionCentres[1].z, 0.0, 1e-12);
        EXPECT_NEAR(r.angles[0].omega, 0.0, 1e-12);
        int common = 0;
        for (const CXYZ& p0 : state.images[a].photoPoints)
            for (const CXYZ& p1 : state.images[b].photoPoints)
                if (p0.name == p1.name) {
                    EXPECT_NEAR(Coplanarity(r, p0, p1), 0.0, 1e-12) << p0.name;
                    ++common;
                }
        EXPECT_GT(common, 6);
    }

    // An unoriented image leaves the record as it was.
    state.images[1].oriented = 0;
    CRelOri r;
    r.sigma0 = 42.0;
    EXPECT_FALSE(COrientation::RelOriFromOrientedImages(state.images[0], state.images[1], r));
    EXPECT_EQ(r.sigma0, 42.0);
    EXPECT_EQ(r.result, 0);

    // From the pair list: an entry per pair, the pair with an unoriented image unsolved.
    state.pairs = {{"img_01.jpg", "img_02.jpg", 0, 0}, {"img_01.jpg", "img_03.jpg", 0, 0}};
    ASSERT_TRUE(state.BuildRelOriFromPairs());
    ASSERT_EQ(state.relOris.size(), 2u);
    EXPECT_EQ(state.relOris[0].result, 0);
    EXPECT_EQ(state.relOris[1].result, 1);
    state.pairs.clear();
    EXPECT_FALSE(state.BuildRelOriFromPairs());
}

// The runs as the model document chains them.
struct RunCase {
    const char* label;
    bool control;
    std::function<bool(COrientation&)> run;
};
const RunCase kRuns[] = {
    {"without control", false,
     [](COrientation& s) { return s.OrientWithoutControl() && s.OrientAllImages(); }},
    {"by DLT", true, [](COrientation& s) { return s.OrientImagesByDlt(0); }},
    {"by models", true,
     [](COrientation& s) {
         return s.OrientByModels() && s.OrientAllImagesByResection() && s.OrientAllImages();
     }},
    {"by bundle", true,
     [](COrientation& s) {
         return s.OrientByModels() && s.OrientAllImages() && s.RunBundleAdjustmentWithPrior(0);
     }},
};

TEST(OrientationRunTest, EachRunOrientsAGeneratedBlockEndToEnd) {
    const Scene scene = RunsBlock(2, 4);
    for (const RunCase& c : kRuns) {
        SCOPED_TRACE(c.label);
        COrientation state;
        statetest::Load(state, scene,
                        c.control ? testsupport::EveryNth(scene.ground, 3) : std::vector<CXYZ>{});
        statetest::AddAllPairs(state);
        ASSERT_TRUE(c.run(state));
        ASSERT_TRUE(state.AllImagesOriented());
        int determined = 0;
        if (c.control) {
            EXPECT_LT(CentreError(state, scene), 1e-6);
            EXPECT_LT(AngleError(state, scene), 1e-8);
            EXPECT_LT(PointError(state, scene, &determined), 1e-6);
        } else {
            // A free system: right up to a similarity.
            std::vector<CXYZ> centres, truth;
            for (const CImage& image : state.images) {
                centres.push_back(image.center);
                centres.back().name = image.fileName;
                truth.push_back(scene.FindImage(image.fileName)->centre);
                truth.back().name = image.fileName;
            }
            EXPECT_LT(statetest::SimilarityMisfit(centres, truth), 1e-8);
            std::vector<CXYZ> computed;
            determined = state.CollectComputedPoints(computed);
            EXPECT_LT(statetest::SimilarityMisfit(computed, scene.ground), 1e-8);
        }
        EXPECT_GT(determined, 100);
        EXPECT_EQ(state.dlts.size(), state.images.size());
    }
}

TEST(OrientationRunTest, WithoutControlTheBasePairSpansAThousandUnitsOrTheKnownLength) {
    const Scene scene = RunsBlock(1, 4);
    COrientation state;
    statetest::Load(state, scene, {});
    statetest::AddAllPairs(state);
    ASSERT_TRUE(state.OrientWithoutControl());
    const CSucOri& chain = state.chains.front();
    const CRelOri& base = chain.pairs[chain.basePair];
    const int b0 = state.FindImage(base.imageNames[0]), b1 = state.FindImage(base.imageNames[1]);
    ASSERT_GE(b0, 0);
    ASSERT_GE(b1, 0);
    EXPECT_NEAR(state.images[b0].center.Distance(state.images[b1].center), 1000.0, 1e-9);
    // The base pair's points carry the precision of the base image's measurements.
    const CImage& imageB = state.images[b0];
    const int p = state.FindPoint(base.modelPoints.front().name);
    ASSERT_GE(p, 0);
    const double v = state.points[p].Distance(imageB.center) * imageB.pointScale.x *
                     imageB.pixelSize.x / imageB.camera.focalLength;
    EXPECT_GT(v, 0.0);
    EXPECT_DOUBLE_EQ(state.pointPrecisions[p].x, v);
    EXPECT_DOUBLE_EQ(state.pointPrecisions[p].z, v);
    EXPECT_EQ(state.pointPrecisions[p].name, state.points[p].name);

    // One known length between two points of the base pair scales the free system.
    const std::string n0 = base.modelPoints.front().name;
    const std::string n1 = base.modelPoints.back().name;
    CLength length;
    length.firstName = n0;
    length.secondName = n1;
    length.distance = scene.GroundDistance(n0, n1);
    length.accuracy = 0.001;
    COrientation scaled;
    statetest::Load(scaled, scene, {}, {length});
    statetest::AddAllPairs(scaled);
    ASSERT_TRUE(scaled.OrientWithoutControl() && scaled.OrientAllImages());
    for (size_t a = 0; a + 1 < scene.images.size(); ++a) {
        const double truth = scene.images[a].centre.Distance(scene.images[a + 1].centre) * kScale;
        EXPECT_NEAR(scaled.images[a].center.Distance(scaled.images[a + 1].center), truth,
                    1e-6 * truth);
    }
}

TEST(OrientationRunTest, ModelsOnControlPlaceTheirImagesAndKeepWhatIsDetermined) {
    const Scene scene = RunsBlock(1, 4);
    COrientation state;
    statetest::Load(state, scene, testsupport::EveryNth(scene.ground, 2));
    statetest::AddAllPairs(state);
    ASSERT_TRUE(state.RunAllRelativeOrientations());
    // An image placed beforehand keeps its orientation.
    statetest::OrientFromScene(state, scene);
    for (size_t i = 1; i < state.images.size(); ++i)
        state.images[i].oriented = 0;
    state.images[0].center.Set(1, 2, 3);
    ASSERT_TRUE(state.AbsoluteOrientAllPairs());
    EXPECT_EQ(state.images[0].center.x, 1.0);
    EXPECT_EQ(state.images[0].center.z, 3.0);
    ASSERT_EQ(state.pairAbsOris.size(), state.relOris.size());
    for (size_t i = 1; i < state.images.size(); ++i) {
        EXPECT_EQ(state.images[i].oriented, 1);
        const CXYZ truth =
            statetest::ToState(state, scene.FindImage(state.images[i].fileName)->centre);
        EXPECT_LT(state.images[i].center.Distance(truth) / kScale, 1e-6);
    }
    // A model point the state does not know fails the whole operation.
    CXYZ stranger(0, 0, -1);
    stranger.name = "stranger";
    state.relOris[0].modelPoints.push_back(stranger);
    EXPECT_FALSE(state.AbsoluteOrientAllPairs());

    // Cancelled before the first pair: nothing is placed.
    COrientation again;
    statetest::Load(again, scene, testsupport::EveryNth(scene.ground, 2));
    statetest::AddAllPairs(again);
    ASSERT_TRUE(again.RunAllRelativeOrientations());
    platform::RecordingProgress progress;
    progress.CancelAtCheck(1);
    again.progress = &progress;
    EXPECT_FALSE(again.AbsoluteOrientAllPairs());
    EXPECT_FALSE(again.AllImagesOriented());
    EXPECT_EQ(progress.statuses.front(), "Absolute Orientation 1...");
    EXPECT_EQ(progress.statuses[1], "Absolute Orientation 1...  Pair 'img_01.jpg - img_02.jpg'");
}

TEST(OrientationRunTest, AnImageIsTriedWithItsFirstPairThenByResection) {
    const Scene scene = RunsBlock(1, 4);
    COrientation state;
    statetest::Load(state, scene, testsupport::EveryNth(scene.ground, 2));
    statetest::AddAllPairs(state);
    ASSERT_TRUE(state.RunAllRelativeOrientations());
    // The first pair of the last image cannot be placed: its model names no point the state
    // has determined, so the resection on the determined points takes over.
    statetest::OrientFromScene(state, scene);
    state.images[3].oriented = 0;
    for (CXYZ& p : state.points)
        p.mark = 0;
    for (const CXYZ& g : scene.ground) {
        const int i = state.FindPoint(g.name);
        if (i < 0)
            continue;
        state.points[i] = statetest::ToState(state, g);
        state.points[i].name = g.name;
        state.points[i].mark = 1;
    }
    int first = -1;
    for (size_t r = 0; r < state.relOris.size() && first < 0; ++r)
        if (state.relOris[r].imageNames[0] == "img_04.jpg" ||
            state.relOris[r].imageNames[1] == "img_04.jpg")
            first = static_cast<int>(r);
    ASSERT_GE(first, 0);
    state.relOris[first].result = 0;
    EXPECT_FALSE(state.OrientPairFromPoints(first));
    EXPECT_FALSE(state.OrientPairFromChain(first));  // no chains built
    ASSERT_TRUE(state.OrientAllImages());
    EXPECT_EQ(state.images[3].oriented, 1);
    EXPECT_LT(CentreError(state, scene), 1e-6);
}

}  // namespace

namespace {

// A camera file as Lensfit writes it after a calibration: 16 mm lens, principal point off
// the middle, radial and decentring distortion (model 2), 0.0055 mm pixels of a 4000 x 3000
// sensor.
constexpr const char kLensfitCameraFile[] =
    "16.012345 // Focal Length\r\n"
    "11.043210 // Xp\r\n"
    "8.213456 // Yp\r\n"
    "2 // Distortion Model\r\n"
    "4 // Number of Distortion Parameters\r\n"
    "-6.000000e-05 // k1\r\n"
    "1.200000e-07 // k2\r\n"
    "2.000000e-05 // p1\r\n"
    "-1.500000e-05 // p2\r\n"
    "0.005500 // X Resolution\r\n"
    "0.005500 // Y Resolution\r\n"
    "0 // Number of Fiducial Marks\r\n";

// Eight images on a ring of 10 m around a 4 m block of points, each looking at its middle.
Scene Ring(const CCamera& camera) {
    Scene scene;
    scene.focalLength = camera.focalLength;
    scene.halfWidth = 2000 * camera.resolution.x;
    scene.halfHeight = 1500 * camera.resolution.y;
    scene.ground = testsupport::BoxPoints(300, CXYZ0(-2, -2, -2), CXYZ0(2, 2, 2), 17);
    for (int k = 0; k < 8; ++k) {
        const double a = k * 2 * 3.141592653589793 / 8;
        const CXYZ centre(10 * std::cos(a), 10 * std::sin(a), 1.0 + 0.2 * (k % 3));
        char name[32];
        std::snprintf(name, sizeof name, "ring_%02d.jpg", k + 1);
        scene.AddImage(name, centre, testsupport::LookAtAngles(centre, CXYZ(0, 0, 0), 0.02 * k));
    }
    scene.Photograph();
    return scene;
}

// The pixel where the lens put an ideal photo point: the measured point m whose corrected
// position m + correction(m) is the ideal one.
CXYZ MeasuredPixel(const CCamera& camera, const CXYZ& ideal) {
    double u = ideal.x, v = ideal.y;
    for (int i = 0; i < 60; ++i) {
        double dx, dy;
        camera.distortion.Compute(u, v, dx, dy);
        u = ideal.x - dx;
        v = ideal.y - dy;
    }
    CXYZ pixel = ideal;
    pixel.x = (u + camera.principalPoint.x) / camera.resolution.x;
    pixel.y = (camera.principalPoint.y - v) / camera.resolution.y;
    return pixel;
}

}  // namespace

TEST(CalibratedCameraTest, ARingThroughALensfitCameraOrientsExactlyByEveryRun) {
    testsupport::TempDir dir;
    const std::string path = dir.File("Lensfit.cmr");
    ASSERT_TRUE(testsupport::WriteFileBytes(path, kLensfitCameraFile));
    CCamera camera;
    ASSERT_TRUE(camera.Read(path));
    ASSERT_EQ(camera.distortion.GetType(), kDistRadial2Decentring);
    const Scene scene = Ring(camera);

    // The bundle runs on the images the resection just oriented, as it would after a fresh
    // resection of its own (the resection of the ring is nearly all of the test's time).
    struct Run {
        const char* label;
        bool afterTheRunBefore;
        std::function<bool(COrientation&)> run;
    };
    const Run runs[] = {
        {"resection", false, [](COrientation& s) { return s.OrientAllImagesByResection(); }},
        {"resection and bundle", true,
         [](COrientation& s) { return s.RunBundleAdjustmentWithPrior(0); }},
        {"DLT", false, [](COrientation& s) { return s.OrientImagesByDlt(0); }},
    };
    COrientation state;
    for (const Run& r : runs) {
        SCOPED_TRACE(r.label);
        if (!r.afterTheRunBefore) {
            state = COrientation();
            const int cam = state.AddCamera(camera);
            for (const testsupport::SceneImage& si : scene.images) {
                CImage image;
                image.fileName = si.name;
                image.name = si.name.substr(0, si.name.find('.'));
                for (const CXYZ& p : si.photo)
                    image.imagePoints.push_back(MeasuredPixel(camera, p));
                ASSERT_GT(image.imagePoints.size(), 250u);
                state.AddImage(cam, image);
            }
            state.SetControlPoints(testsupport::EveryNth(scene.ground, 3), CXYZ(0.01, 0.01, 0.01),
                                   kScale);
            state.UpdateAll();
            // The photo points are the ideal ones: the lens's distortion is taken out.
            double worst = 0.0;
            for (size_t i = 0; i < scene.images.size(); ++i)
                worst = std::max(worst, testsupport::MaxDistance(state.images[i].photoPoints,
                                                                 scene.images[i].photo));
            EXPECT_LT(worst, 1e-9);
        }
        ASSERT_TRUE(r.run(state));
        ASSERT_TRUE(state.AllImagesOriented());
        EXPECT_LT(CentreError(state, scene), 1e-9);
        EXPECT_LT(AngleError(state, scene), 1e-10);
    }
}
