// Bundle adjustment on generated blocks: truth recovered without noise, sigma0 consistent with
// the noise, self-calibration of the camera models, the redundancy limit, the tolerance run and
// the agreement of the two ways into the solver.
#include "orientation/state/bundle_adjust.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>
#include <string>

#include "orientation/state/tests/ceres_bundle.h"
#include "orientation/state/tests/state_scene.h"
#include "platform/base/prompt.h"
#include "tests/support/scene.h"

namespace {

using statetest::kPixel;
using testsupport::AerialBlock;
using testsupport::BlockLayout;
using testsupport::Scene;

struct BundleBlock {
    Scene scene;
    COrientation state;
};

// A block of rows x columns images; poses and points start off the truth by `poseError` (state
// units: mm and radians), photo points carry `noise` pixels of noise.
// `edit`, when given, changes the photographed scene before it is loaded.
void MakeBlock(BundleBlock& b, int rows, int columns, double noise, double poseError,
               std::uint64_t seed = 3, const std::function<void(Scene&)>& edit = nullptr) {
    BlockLayout layout;
    layout.rows = rows;
    layout.columns = columns;
    layout.seed = seed;
    layout.pointSpacing = 5.0;
    b.scene = AerialBlock(layout);
    testsupport::SceneRandom rnd(seed + 100);
    if (noise > 0.0) {
        for (testsupport::SceneImage& image : b.scene.images) {
            for (CXYZ& p : image.photo) {
                p.x += rnd.Gaussian(noise * kPixel);
                p.y += rnd.Gaussian(noise * kPixel);
            }
        }
    }
    if (edit)
        edit(b.scene);
    statetest::Load(b.state, b.scene, testsupport::EveryNth(b.scene.ground, 8));
    statetest::OrientFromScene(b.state, b.scene);
    for (CImage& image : b.state.images) {
        image.center.x += rnd.Gaussian(poseError * 300);
        image.center.y += rnd.Gaussian(poseError * 300);
        image.center.z += rnd.Gaussian(poseError * 300);
        image.angles.omega += rnd.Gaussian(poseError);
        image.angles.phi += rnd.Gaussian(poseError);
        image.angles.kappa += rnd.Gaussian(poseError);
        image.rotation.FromAngles(4, image.angles);
    }
    for (CXYZ& p : b.state.points) {
        const CXYZ* g = b.scene.FindGround(p.name);
        ASSERT_NE(g, nullptr);
        const int mark = p.mark;
        p = statetest::ToState(b.state, *g);
        p.mark = mark;
        p.x += rnd.Gaussian(poseError * 300);
        p.y += rnd.Gaussian(poseError * 300);
        p.z += rnd.Gaussian(poseError * 300);
        p.mark = 1;
    }
    b.state.InitPointsFromControl();
}

// Largest pose and point errors against the truth (mm, radians).
struct Errors {
    double centre = 0.0, angle = 0.0, point = 0.0;
};
Errors ErrorsOf(const BundleBlock& b) {
    Errors e;
    for (const CImage& image : b.state.images) {
        const testsupport::SceneImage* si = b.scene.FindImage(image.fileName);
        e.centre =
            std::max(e.centre, image.center.Distance(statetest::ToState(b.state, si->centre)));
        e.angle = std::max(e.angle, testsupport::MaxAngleDifference(image.angles, si->angles));
    }
    for (const CXYZ& p : b.state.points) {
        if (p.mark == 2)
            e.point = std::max(
                e.point, p.Distance(statetest::ToState(b.state, *b.scene.FindGround(p.name))));
    }
    return e;
}

class BundleTest : public ::testing::Test {
protected:
    platform::RecordingPrompts prompts_;
};

TEST_F(BundleTest, NoiseFreeBlockConvergesToTheTruth) {
    BundleBlock b;
    MakeBlock(b, 4, 6, 0.0, 1e-3);
    ASSERT_GE(b.state.images.size(), 20u);
    CBundleAdjust bundle;
    ASSERT_TRUE(bundle.Init(&b.state, 0, 1));
    EXPECT_GT(bundle.pointCount, 200);
    ASSERT_TRUE(bundle.Run());
    EXPECT_LT(bundle.sigma0, 1e-6);
    const Errors e = ErrorsOf(b);
    EXPECT_LT(e.centre, 1e-5);  // mm at a 100 m flying height
    EXPECT_LT(e.angle, 1e-9);
    EXPECT_LT(e.point, 1e-5);
    for (const CImage& image : b.state.images)
        EXPECT_EQ(image.oriented, 2);
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(BundleTest, NoisyBlockHasSigma0OfTheNoiseAndResidualsToMatch) {
    BundleBlock b;
    MakeBlock(b, 4, 5, 0.5, 1e-3);  // half a pixel; weights assume one pixel
    CBundleAdjust bundle;
    ASSERT_TRUE(bundle.Init(&b.state, 0, 1));
    ASSERT_TRUE(bundle.Run());
    // sigma0 is about the noise over the a-priori precision, a little below for the
    // control and the redundancy.
    EXPECT_NEAR(bundle.sigma0, 0.5, 0.08);
    CXYZ imageRms, controlRms;
    ASSERT_TRUE(bundle.ResidualRms(imageRms, controlRms));
    // The residuals are the noise shrunk by the redundancy share of the image rows.
    int rows = 0;
    for (const CImage& image : b.state.images)
        rows += 2 * static_cast<int>(image.photoPoints.size());
    const double expected = bundle.sigma0 * kPixel * std::sqrt(double(bundle.redundancy) / rows);
    EXPECT_NEAR(std::hypot(imageRms.x, imageRms.y) / std::sqrt(2.0), expected, 0.1 * expected);
    const Errors e = ErrorsOf(b);
    EXPECT_LT(e.centre, 100.0);  // mm, at 100 m flying height
    EXPECT_LT(e.point, 100.0);
}

TEST_F(BundleTest, NoisySolutionAgreesWithCeres) {
    BundleBlock a;
    MakeBlock(a, 4, 5, 1.0, 1e-3, 11);
    COrientation reference = a.state;
    CBundleAdjust bundle;
    ASSERT_TRUE(bundle.Init(&a.state, 0, 1));
    bundle.relativeChange = 1e-9;  // to the minimum, as Ceres goes
    ASSERT_TRUE(bundle.Run());
    const statetest::CeresBundleResult ceres = statetest::CeresBundle(reference);
    ASSERT_TRUE(ceres.converged);
    double centre = 0.0, angle = 0.0, point = 0.0;
    for (size_t i = 0; i < a.state.images.size(); ++i) {
        centre = std::max(centre, a.state.images[i].center.Distance(reference.images[i].center));
        angle = std::max(angle, testsupport::MaxAngleDifference(a.state.images[i].angles,
                                                                reference.images[i].angles));
    }
    for (size_t j = 0; j < a.state.points.size(); ++j) {
        if (a.state.points[j].mark == 2)
            point = std::max(point, a.state.points[j].Distance(reference.points[j]));
    }
    // mm and radians: the two minima agree to within a thousandth of the solution's
    // precision (tens of mm at one pixel of noise), the rest is Ceres' stopping tolerance.
    EXPECT_LT(centre, 0.01);
    EXPECT_LT(angle, 1e-7);
    EXPECT_LT(point, 0.01);
}

TEST_F(BundleTest, BundleEntriesOfTheStateOrientAGeneratedProject) {
    for (bool prior : {false, true}) {
        SCOPED_TRACE(prior);
        BundleBlock b;
        MakeBlock(b, 3, 4, 0.3, 1e-3);
        b.state.controlPrecision.Set(10, 10, 20);
        ASSERT_TRUE(prior ? b.state.RunBundleAdjustmentWithPrior(0)
                          : b.state.RunBundleAdjustment(0));
        const Errors e = ErrorsOf(b);
        EXPECT_LT(e.centre, 60.0);
        EXPECT_LT(e.point, 60.0);
        EXPECT_EQ(b.state.dlts.size(), b.state.images.size());
        for (const CImage& image : b.state.images)
            EXPECT_EQ(image.oriented, 2);
    }
}

TEST_F(BundleTest, RowModeAndPointEliminationGiveTheSameSolution) {
    BundleBlock a, b;
    MakeBlock(a, 1, 4, 0.5, 1e-3);
    MakeBlock(b, 1, 4, 0.5, 1e-3);
    // A known distance keeps two points in the reduced system.
    CLength length{a.state.points[3].name, a.state.points[17].name, 0.0, 5.0};
    length.distance = a.state.points[3].Distance(a.state.points[17]) + 7.0;
    a.state.lengths.push_back(length);
    b.state.lengths.push_back(length);
    a.state.pairs.push_back({a.state.images[0].fileName, a.state.images[1].fileName,
                             a.state.images[0].center.Distance(a.state.images[1].center), 3.0});
    b.state.pairs = a.state.pairs;
    CBundleAdjust rowMode, normals;
    ASSERT_TRUE(rowMode.Init(&a.state, 0, 0));
    ASSERT_TRUE(normals.Init(&b.state, 0, 1));
    ASSERT_TRUE(rowMode.Run());
    ASSERT_TRUE(normals.Run());
    EXPECT_EQ(rowMode.passes, normals.passes);
    EXPECT_NEAR(rowMode.sigma0, normals.sigma0, 1e-9 * rowMode.sigma0);
    for (size_t i = 0; i < a.state.images.size(); ++i)
        EXPECT_LT(a.state.images[i].center.Distance(b.state.images[i].center), 1e-6);
    for (size_t j = 0; j < a.state.points.size(); ++j)
        EXPECT_LT(a.state.points[j].Distance(b.state.points[j]), 1e-6);
}

// The last image keeps only the points no other image sees (those that are control points
// stay selected, seen once): its unknowns share no point with any other image.
void IsolateLastImage(Scene& s) {
    std::set<std::string> seen;
    for (size_t k = 0; k + 1 < s.images.size(); ++k) {
        for (const CXYZ& p : s.images[k].photo)
            seen.insert(p.name);
    }
    std::vector<CXYZ>& last = s.images.back().photo;
    std::vector<CXYZ> kept;
    for (const CXYZ& p : last) {
        if (!seen.count(p.name))
            kept.push_back(p);
    }
    last = kept;
}

// The last image keeps two of the points it shares with the others: four rows for its six
// unknowns.
void StarveLastImage(Scene& s) {
    std::set<std::string> seen;
    for (size_t k = 0; k + 1 < s.images.size(); ++k) {
        for (const CXYZ& p : s.images[k].photo)
            seen.insert(p.name);
    }
    std::vector<CXYZ>& last = s.images.back().photo;
    std::vector<CXYZ> kept;
    for (const CXYZ& p : last) {
        if (seen.count(p.name) && kept.size() < 2)
            kept.push_back(p);
    }
    last = kept;
}

// The dense full system (row mode) and the block-sparse reduced one (normals mode) reach the
// same adjustment: on a strip, a block of strips with an image of its own, and with a known
// distance and base keeping points and coupling images in the reduced system.
TEST_F(BundleTest, DenseAndBlockSparseSolutionsAgree) {
    struct Case {
        const char* name;
        int rows, columns;
        std::function<void(Scene&)> edit;
        bool constraints;
    };
    const Case cases[] = {
        {"strip", 1, 4, nullptr, false},
        {"block of two strips", 2, 2, nullptr, false},
        {"image sharing no points", 1, 4, IsolateLastImage, false},
        {"distance and base", 1, 4, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BundleBlock a, b;
        MakeBlock(a, c.rows, c.columns, 0.5, 1e-3, 5, c.edit);
        MakeBlock(b, c.rows, c.columns, 0.5, 1e-3, 5, c.edit);
        if (c.edit) {
            // Its points are its own, and at least three are control points.
            int control = 0;
            for (const CXYZ& p : b.state.images.back().photoPoints) {
                const int j = b.state.FindPoint(p.name);
                ASSERT_EQ(b.state.GetImageCount(j), 1);
                control += b.state.GetPointRow(j) >= 0 ? 1 : 0;
            }
            ASSERT_GE(control, 3);
        }
        if (c.constraints) {
            CLength length{a.state.points[2].name, a.state.points[30].name, 0.0, 5.0};
            length.distance = a.state.points[2].Distance(a.state.points[30]) + 3.0;
            for (COrientation* s : {&a.state, &b.state}) {
                s->lengths.push_back(length);
                s->pairs.push_back({s->images[0].fileName, s->images[3].fileName,
                                    s->images[0].center.Distance(s->images[3].center), 3.0});
            }
        }
        CBundleAdjust dense, sparse;
        ASSERT_TRUE(dense.Init(&a.state, 0, 0));
        ASSERT_TRUE(sparse.Init(&b.state, 0, 1));
        ASSERT_TRUE(dense.Run());
        ASSERT_TRUE(sparse.Run());
        EXPECT_EQ(dense.passes, sparse.passes);
        EXPECT_NEAR(dense.sigma0, sparse.sigma0, 1e-9 * dense.sigma0);
        for (size_t i = 0; i < a.state.images.size(); ++i) {
            EXPECT_LT(a.state.images[i].center.Distance(b.state.images[i].center), 1e-6);
            EXPECT_LT(
                testsupport::MaxAngleDifference(a.state.images[i].angles, b.state.images[i].angles),
                1e-10);
        }
        for (size_t j = 0; j < a.state.points.size(); ++j)
            EXPECT_LT(a.state.points[j].Distance(b.state.points[j]), 1e-6);
    }
}

// An image with too few points makes the system singular: both solvers fail and neither
// writes into the state.
TEST_F(BundleTest, SingularImageFailsInBothSolvers) {
    for (int mode : {0, 1}) {
        SCOPED_TRACE(mode);
        BundleBlock b;
        MakeBlock(b, 1, 4, 0.5, 1e-3, 5, StarveLastImage);
        ASSERT_EQ(b.state.images.back().photoPoints.size(), 2u);
        const CXYZ before = b.state.images.back().center;
        CBundleAdjust bundle;
        ASSERT_TRUE(bundle.Init(&b.state, 0, mode));
        EXPECT_FALSE(bundle.Run());
        EXPECT_EQ(b.state.images.back().center.x, before.x);
        EXPECT_EQ(b.state.images.back().oriented, 1);
    }
}

// A convergent block: images on a ring looking at a box of points, which self-calibration
// needs to separate the principal distance from the heights.
struct Convergent {
    Scene scene;
    COrientation state;
};

void MakeConvergent(Convergent& c, const CCamera& truthCamera, int model) {
    Scene& s = c.scene;
    s.focalLength = truthCamera.focalLength;
    s.ground = testsupport::BoxPoints(160, CXYZ0(-4, -4, 0), CXYZ0(4, 4, 3), 5);
    for (int k = 0; k < 12; ++k) {
        const double a = 2 * M_PI * k / 12;
        const double h = k % 2 ? 9.0 : 5.0;
        const CXYZ centre(12 * std::cos(a), 12 * std::sin(a), h);
        s.AddImage("c" + std::to_string(k + 10) + ".jpg", centre,
                   testsupport::LookAtAngles(centre, CXYZ(0, 0, 1), (k % 3) * 0.6));
    }
    s.Photograph();
    testsupport::SceneRandom rnd(17);
    // Photographed through the true lens: the measured point u satisfies u + d(u) = ideal.
    for (testsupport::SceneImage& image : s.images) {
        for (CXYZ& p : image.photo) {
            double ox = 0, oy = 0;
            truthCamera.distortion.Invert(p.x, p.y, 1e-12, ox, oy);
            // Then into the nominal camera's photo frame, whose principal point is off.
            p.x += ox + truthCamera.principalPoint.x - s.halfWidth;
            p.y += oy - (truthCamera.principalPoint.y - s.halfHeight);
            // A little noise keeps sigma0 off the rounding floor, where it never settles.
            p.x += rnd.Gaussian(0.02 * kPixel);
            p.y += rnd.Gaussian(0.02 * kPixel);
        }
    }
    statetest::Load(c.state, s, testsupport::EveryNth(s.ground, 10));
    statetest::OrientFromScene(c.state, s);
    for (CXYZ& p : c.state.points) {
        p = statetest::ToState(c.state, *s.FindGround(p.name));
        p.mark = 1;
    }
    c.state.InitPointsFromControl();
    (void)model;
}

struct ModelCase {
    int model;
    std::vector<double> coef;  // true distortion coefficients
    int paramCount;
};

TEST_F(BundleTest, SelfCalibrationRecoversTheCameraOfEachModel) {
    const ModelCase cases[] = {
        {1, {4e-5, -3e-8, 0, 0}, 11},
        {2, {4e-5, -3e-8, 2e-5, -1e-5}, 11},
        {3, {4e-5, -3e-8, 0, 2e-5, -1e-5}, 12},
        {4, {4e-5, -3e-8, 2e-4, -1e-4, 0, 0, 0, 0}, 15},
    };
    for (const ModelCase& mc : cases) {
        SCOPED_TRACE(mc.model);
        Scene probe;
        probe.focalLength = 20.0;
        CCamera truth = statetest::SceneCamera(probe);
        truth.focalLength = 20.0;
        truth.principalPoint.x += 0.05;  // the true principal point is off the nominal one
        truth.principalPoint.y -= 0.03;
        truth.distortion.SetType(mc.model);
        for (size_t k = 0; k < mc.coef.size(); ++k)
            truth.distortion.coef[k] = mc.coef[k];
        Convergent c;
        MakeConvergent(c, truth, mc.model);
        // Start from a nominal camera: principal distance 1% off, centred, no distortion.
        for (CImage& image : c.state.images) {
            image.camera.focalLength = 20.2;
            image.ComputePhotoPoints(false);
        }
        CBundleAdjust bundle;
        ASSERT_TRUE(bundle.Init(&c.state, mc.model, 1));
        EXPECT_EQ(bundle.cameraParamCount, mc.paramCount);
        const bool ran = bundle.Run();
        ASSERT_TRUE(ran) << bundle.passes << " " << bundle.sigma0;
        const CCamera& got = c.state.images.back().camera;
        EXPECT_NEAR(got.focalLength, 20.0, 5e-4);
        EXPECT_NEAR(got.principalPoint.x, truth.principalPoint.x, 5e-4);
        EXPECT_NEAR(got.principalPoint.y, truth.principalPoint.y, 5e-4);
        EXPECT_EQ(got.distortion.GetType(), mc.model);
        // Judged by the corrections they give where the points were measured.
        double tx, ty, gx, gy;
        truth.distortion.Compute(8, 5, tx, ty);
        got.distortion.Compute(8, 5, gx, gy);
        EXPECT_NEAR(gx, tx, 5e-4);
        EXPECT_NEAR(gy, ty, 5e-4);
        EXPECT_LT(bundle.sigma0, 0.05) << bundle.passes;
    }
}

TEST_F(BundleTest, RedundancyZeroShowsTheMessageAndOneIsAccepted) {
    // Two images, three control points seen in both, nothing else: 12 image rows and 9
    // control rows against 12 + 9 unknowns, redundancy 0.
    BundleBlock b;
    MakeBlock(b, 1, 2, 0.0, 0.0);
    for (size_t j = 0; j < b.state.points.size(); ++j) {
        if (b.state.GetObservation(j, 0) < 0 || b.state.GetObservation(j, 1) < 0)
            b.state.points[j].mark = 0;
    }
    std::vector<int> controls, ties;
    for (size_t j = 0; j < b.state.points.size(); ++j) {
        if (b.state.points[j].mark == 0)
            continue;
        (b.state.GetPointRow(j) >= 0 ? controls : ties).push_back(static_cast<int>(j));
    }
    ASSERT_GE(controls.size(), 3u);
    for (size_t k = 3; k < controls.size(); ++k)
        b.state.points[controls[k]].mark = 0;
    for (int j : ties)
        b.state.points[j].mark = 0;
    CBundleAdjust bundle;
    EXPECT_FALSE(bundle.Init(&b.state, 0, 1));
    EXPECT_EQ(bundle.redundancy, 0);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "Measured points are insufficient.\n");
    // One tie point more: 4 rows, 3 unknowns.
    b.state.points[ties[0]].mark = 1;
    EXPECT_TRUE(bundle.Init(&b.state, 0, 1));
    EXPECT_EQ(bundle.redundancy, 1);
    EXPECT_EQ(prompts_.shown().size(), 1u);
    // Two control points only: refused without a message.
    b.state.pointPrecisions[controls[2]].Set(0, 0, 0);
    EXPECT_FALSE(bundle.Init(&b.state, 0, 1));
    EXPECT_EQ(prompts_.shown().size(), 1u);
}

TEST_F(BundleTest, ToleranceRunLoosensTheControlByWholeFactors) {
    // Control points shifted by far more than their precision: the residuals stay high until
    // the control weights give way.
    BundleBlock b;
    MakeBlock(b, 2, 4, 0.0, 1e-4);
    std::vector<CXYZ> base = b.state.pointPrecisions;
    testsupport::SceneRandom rnd(9);
    for (size_t j = 0; j < b.state.points.size(); ++j) {
        if (b.state.GetPointRow(j) >= 0) {
            b.state.points[j].x += rnd.Gaussian(80.0);
            b.state.points[j].y += rnd.Gaussian(80.0);
        }
    }
    CBundleAdjust bundle;
    ASSERT_TRUE(bundle.Init(&b.state, 0, 1));
    const bool ok = bundle.RunWithTolerance(200, b.state.images[0].pixelSize.x);
    EXPECT_TRUE(ok);
    // Every loosened value is a whole multiple k > 1 of its base, the same k for all.
    double k = 0.0;
    for (size_t j = 0; j < base.size(); ++j) {
        if (base[j].x == 0.0) {
            EXPECT_EQ(b.state.pointPrecisions[j].x, 0.0);
            continue;
        }
        const double f = b.state.pointPrecisions[j].x / base[j].x;
        if (k == 0.0)
            k = f;
        EXPECT_DOUBLE_EQ(f, k);
        EXPECT_DOUBLE_EQ(b.state.pointPrecisions[j].z / base[j].z, k);
    }
    EXPECT_GT(k, 1.5);
    EXPECT_DOUBLE_EQ(k, std::round(k));
    CXYZ imageRms, controlRms;
    if (ok) {
        ASSERT_TRUE(bundle.ResidualRms(imageRms, controlRms));
        EXPECT_LE(std::hypot(imageRms.x, imageRms.y), kPixel);
    }
}

TEST_F(BundleTest, IterationLimitFailsAndStoresNothing) {
    BundleBlock b;
    MakeBlock(b, 2, 3, 0.5, 1e-3);
    const COrientation before = b.state;
    CBundleAdjust bundle;
    ASSERT_TRUE(bundle.Init(&b.state, 0, 1));
    bundle.maxIterations = 1;
    EXPECT_FALSE(bundle.Run());
    EXPECT_EQ(bundle.passes, 1);
    for (size_t i = 0; i < b.state.images.size(); ++i) {
        EXPECT_EQ(b.state.images[i].oriented, before.images[i].oriented);
        EXPECT_EQ(b.state.images[i].center.x, before.images[i].center.x);
    }
    for (size_t j = 0; j < b.state.points.size(); ++j)
        EXPECT_EQ(b.state.points[j].mark, before.points[j].mark);
}

}  // namespace
