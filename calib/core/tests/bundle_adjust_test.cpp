// The self-calibrating bundle adjustment and the calibration runs on generated projects of a
// target sheet: layout and counts, the rows against finite differences, convergence from the
// truth and from start values, and the failures that must leave the data set alone.
#include "calib/core/bundle_adjust.h"

#include <gtest/gtest.h>

#include <cmath>

#include "calib/core/tests/calib_project.h"
#include "platform/base/prompt.h"
#include "tests/support/near.h"

namespace lensfit {
namespace {

using testing::LoadProject;
using testing::MakeProject;
using testsupport::PointNear;
using testsupport::RotationNear;

// Every image at its true pose (state 1) and the control points seeded: the start of an
// adjustment at the truth.
void OrientAtTruth(const testing::SheetProject& project, COrientation& o) {
    for (size_t i = 0; i < o.images.size(); ++i) {
        CImage& im = o.images[i];
        // The adjusted system has its origin at the first target, so the offset is taken off the
        // centre. Tests that set their own control lists keep targets[0] in front, which keeps
        // this offset right for them too.
        im.projectionCentre = project.poses[i].centre - project.targets[0];
        im.angles = project.poses[i].angles;
        // The image holds its angles and its matrix side by side, and assigning the angles does
        // not refresh the matrix, so it is rebuilt here from the same type 4 angles.
        im.rot.FromAngles(4, im.angles);
        im.state = 1;
    }
    // Images alone are not enough for a start: the adjustment also needs object coordinates, taken
    // here from the control points. Tie points get nothing from this and need an intersection
    // afterwards.
    o.SeedPointsFromControl();
}

// Maps a distortion model to the camera mode of the adjustment. Models 1 and 2 have a mode of
// their own; any other model falls to mode 0, which has no camera unknowns.
int CameraModeOf(int model) {
    return model == 1 ? 1 : model == 2 ? 2 : 0;
}

// Checks the column order images, camera, points. Five images take 5 * 6 = 30 columns, the camera
// 11 or none, and 100 points 300, so 30 + 11 + 300 = 341 with a camera and 330 without.
TEST(BundleLayoutTest, UnknownsOfFiveImagesAndHundredPoints) {
    const testing::SheetProject project = MakeProject(kDistRadial4, 5);
    COrientation o;
    LoadProject(project, project.truth, o);
    OrientAtTruth(project, o);
    int observations = 0;
    for (const CImage& im : o.images)
        observations += static_cast<int>(im.imagePoints.size());

    struct Case {
        int mode, unknowns, cameraCount, constraints;
    };
    for (const Case& c : {Case{1, 341, 11, 4}, Case{2, 341, 11, 4}, Case{0, 330, 0, 0}}) {
        SCOPED_TRACE(c.mode);
        CBundleAdjust b;
        ASSERT_TRUE(b.Setup(&o, c.mode, 1));
        EXPECT_EQ(b.ImageCount(), 5);
        EXPECT_EQ(b.PointCount(), 100);
        EXPECT_EQ(b.UnknownCount(), c.unknowns);
        EXPECT_EQ(b.CameraParamCount(), c.cameraCount);
        EXPECT_EQ(b.FirstCameraColumn(), 30);
        EXPECT_EQ(b.FirstPointColumn(), 30 + c.cameraCount);
        EXPECT_EQ(b.ConstraintRowCount(), c.constraints);
        // Each measured image point gives two equations, each of the 100 control points three for
        // its coordinates, and the constraint rows count as observations too. All 100 targets are
        // control points here, hence the fixed 300.
        EXPECT_EQ(b.redundancy, 2 * observations + 3 * 100 + c.constraints - c.unknowns);
    }
}

// Leaves one image and one pair out of the adjustment, and checks that neither the layout nor the
// redundancy counts them.
TEST(BundleLayoutTest, SelectionOfImagesAndPoints) {
    const testing::SheetProject project = MakeProject(kDistRadial4, 5);
    COrientation o;
    LoadProject(project, project.truth, o);
    OrientAtTruth(project, o);
    // State 0 keeps the image out of imageList, so the adjustment's image numbers are positions in
    // that list and need not equal the positions in o.images.
    o.images[4].state = 0;  // not adjusted, its observations add nothing
    o.pairs.push_back(CPair{"IMG00", "IMG01", 0.0, 1.0});  // no base length: no row
    CBundleAdjust b;
    ASSERT_TRUE(b.Setup(&o, 1, 1));
    EXPECT_EQ(b.ImageCount(), 4);
    EXPECT_EQ(b.imageList, (std::vector<int>{0, 1, 2, 3}));
    int observations = 0;
    for (int i = 0; i < 4; ++i)
        observations += static_cast<int>(o.images[static_cast<size_t>(i)].imagePoints.size());
    // With four images the redundancy loses the fifth image's observations and also its six
    // unknowns. The pair added above must not raise the sum by one.
    EXPECT_EQ(b.redundancy, 2 * observations + 300 + 4 - b.UnknownCount());
    int image1, image2;
    std::array<double, 7> row;
    double w;
    // The pair exists at index 0, so the false result comes from its zero length and not from a
    // bad index.
    EXPECT_FALSE(b.BaseDistanceRow(0, image1, image2, row, w));
}

// Two control points leave the rotation about the line that joins them undetermined, so Setup has
// to refuse them. A third point off that line fixes the system, and the same object then sets up.
TEST(BundleLayoutTest, TwoControlPointsFailSetup) {
    const testing::SheetProject project = MakeProject(kDistRadial4, 5);
    COrientation o;
    LoadProject(project, project.truth, o);
    // Only two targets are control points; the other 98 are tie points.
    std::vector<CXYZ> two = {project.targets[0], project.targets[99]};
    // New control changes which points are control and which are tie points, so UpdateAll comes
    // before the images are oriented and the points seeded.
    o.SetControlPoints(two, CXYZ(0.01, 0.01, 0.01), 1.0);
    o.UpdateAll();
    OrientAtTruth(project, o);
    // The 98 tie points have no control coordinates to start from. Their positions come from the
    // image rays, which is why the poses must be set before this call.
    o.IntersectAllPoints();
    CBundleAdjust b;
    EXPECT_FALSE(b.Setup(&o, 1, 1));
    EXPECT_FALSE(o.RunBundle(1));

    // Three corners of the sheet, not in one line. Setup is repeated on the object that has just
    // failed, so a failure must not block a later success.
    std::vector<CXYZ> three = {project.targets[0], project.targets[9], project.targets[99]};
    o.SetControlPoints(three, CXYZ(0.01, 0.01, 0.01), 1.0);
    o.UpdateAll();
    OrientAtTruth(project, o);
    o.IntersectAllPoints();
    EXPECT_TRUE(b.Setup(&o, 1, 1));
}

// Compares the analytic derivatives of the type 4 matrix by omega, phi and kappa with central
// differences at an angle set where no angle is zero, so that no term drops out.
TEST(BundleRowsTest, RotationPartialsMatchCentralDifferences) {
    const CWPK at(0.3, -0.7, 2.1);
    const CBundleAdjust::Rotations d = CBundleAdjust::RotationPartials(at);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(RotationNear(d[static_cast<size_t>(k)],
                                 testsupport::RotationCentralDifference<CRot>(4, at, k), 1e-9))
            << "angle " << k;
}

// The computed coordinate of a row is observed minus its constant, so the row's coefficient
// of an unknown u must be -d(constant)/du (for a camera parameter the unknown is its scaled
// correction: q changes by g times it).
TEST(BundleRowsTest, ImageRowsOfAllModesMatchFiniteDifferences) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        // Mode 0 also runs on a camera with distortion model 1: the distortion is then part of the
        // given camera and not of the unknowns.
        const testing::SheetProject project = MakeProject(mode == 2 ? 2 : 1, 5);
        COrientation o;
        LoadProject(project, project.truth, o);
        OrientAtTruth(project, o);
        CBundleAdjust b;
        ASSERT_TRUE(b.Setup(&o, mode, 1));
        // InitUnknowns fills the working copies of poses, points and camera that are altered
        // below. It must come first, or it would overwrite those changes.
        ASSERT_TRUE(b.InitUnknowns());
        // Away from the truth so that every term counts.
        b.angles[2].omega += 0.01;
        // ImageRows reads the stored matrix as well as the partials it is handed, so the matrix
        // has to follow each change of the angles.
        b.rotations[2].FromAngles(4, b.angles[2]);
        b.projectionCentres[2].x += 3.0;
        b.objectPoints[40].z += 2.0;
        // All eleven camera parameters are replaced at once, which only modes 1 and 2 have. The
        // last two take different sizes because they belong to different distortion terms in the
        // two models.
        if (mode != 0)
            b.cameraParams = {0.03,
                              -0.02,
                              16.1,
                              15.9,
                              2e-3,
                              0.05,
                              -0.04,
                              -5e-5,
                              1e-7,
                              mode == 1 ? -1e-10 : 3e-5,
                              mode == 1 ? 1e-13 : -2e-5};

        // These are the image and point moved above, so the rows under test are those with the
        // disturbed values.
        const int a = 2;
        const int p = 40;
        // Evaluates both constants at the current unknowns. The partials are computed afresh from
        // the angles, while the matrix must already have been updated by the caller.
        auto constants = [&](std::array<double, 2>& out) {
            CBundleAdjust::Rows rows;
            const bool ok = b.ImageRows(a, p, CBundleAdjust::RotationPartials(b.angles[a]), rows);
            const int R = b.RowValues();
            // Rows is one flat array: the x row fills 0 to R - 1 and the y row R to 2R - 1, each
            // with its constant last. For R = 10 the constants are at 9 and 19.
            out = {rows[static_cast<size_t>(R - 1)], rows[static_cast<size_t>(2 * R - 1)]};
            return ok;
        };
        CBundleAdjust::Rows rows;
        ASSERT_TRUE(b.ImageRows(a, p, CBundleAdjust::RotationPartials(b.angles[a]), rows));
        const int R = b.RowValues();
        // Six pose values, three point coordinates and the constant make 10; the eleven camera
        // parameters raise it to 21.
        EXPECT_EQ(R, mode == 0 ? 10 : 21);

        // Walks the coefficients in row order: centre 0 to 2, angles 3 to 5, then the camera
        // parameters and the point. The last value is the constant and is left out.
        for (int i = 0; i < R - 1; ++i) {
            double* value = nullptr;
            double h = 1e-6;
            if (i < 3) {
                double* c[] = {&b.projectionCentres[a].x, &b.projectionCentres[a].y,
                               &b.projectionCentres[a].z};
                value = c[i];
            } else if (i < 6) {
                double* w[] = {&b.angles[a].omega, &b.angles[a].phi, &b.angles[a].kappa};
                value = w[i - 3];
                h = 1e-7;
            } else if (i < 6 + b.CameraParamCount()) {
                value = &b.cameraParams[static_cast<size_t>(i - 6)];
                // Camera parameters differ by many orders of magnitude, so one fixed step would
                // swamp the small ones. A thousandth of the column scale suits each.
                h = 1e-3 * b.columnScales[static_cast<size_t>(i - 6)];
            } else {
                // Without camera parameters i = 6, 7, 8 give k = 0, 1, 2; with eleven of them the
                // point starts at i = 17.
                const int k = i - 6 - b.CameraParamCount();
                double* x[] = {&b.objectPoints[p].x, &b.objectPoints[p].y, &b.objectPoints[p].z};
                value = x[k];
            }
            const double keep = *value;
            std::array<double, 2> plus, minus;
            *value = keep + h;
            // Needed when the changed value is an angle; for the other unknowns it rebuilds the
            // same matrix.
            b.rotations[a].FromAngles(4, b.angles[a]);
            ASSERT_TRUE(constants(plus));
            *value = keep - h;
            b.rotations[a].FromAngles(4, b.angles[a]);
            ASSERT_TRUE(constants(minus));
            *value = keep;
            // Value and matrix both go back before the next unknown, otherwise its difference
            // would be taken at another place than the analytic rows.
            b.rotations[a].FromAngles(4, b.angles[a]);
            // The difference quotient is per unit of the parameter itself, the row per unit of its
            // scaled correction. Multiplying by the scale brings the two together; the other
            // unknowns are unscaled.
            const double unit = i >= 6 && i < 6 + b.CameraParamCount()
                                    ? b.columnScales[static_cast<size_t>(i - 6)]
                                    : 1.0;
            for (int xy = 0; xy < 2; ++xy) {
                const double numeric =
                    -(plus[static_cast<size_t>(xy)] - minus[static_cast<size_t>(xy)]) / (2 * h) *
                    unit;
                const double analytic = rows[static_cast<size_t>(xy * R + i)];
                // The tolerance is absolute for small coefficients and relative for large ones.
                EXPECT_NEAR(analytic, numeric, 1e-7 * (1.0 + std::fabs(numeric)))
                    << "value " << i << (xy ? " y" : " x");
            }
        }
    }
}

TEST(BundleRowsTest, PointStraightAheadHasThePhotoPointAsConstant) {
    const testing::SheetProject project = MakeProject(kDistNone, 5);
    COrientation o;
    LoadProject(project, project.truth, o);
    OrientAtTruth(project, o);
    CBundleAdjust b;
    ASSERT_TRUE(b.Setup(&o, 0, 1));
    ASSERT_TRUE(b.InitUnknowns());
    // Put point 0 on the axis of image 0.
    const CRot& r = b.rotations[0];
    // The transpose of a rotation is its inverse, so it turns a direction of the image system into
    // the object system. The copy keeps the stored matrix as it is.
    CRot t = r;
    t.Transpose();
    // Rotated back into the image system this point is (0, 0, -250), so its computed x and y are
    // zero and observed minus computed is the photo point itself.
    b.objectPoints[0] = b.projectionCentres[0] + t.MultiplyPoint(CXYZ(0, 0, -250));
    CBundleAdjust::Rows rows;
    ASSERT_TRUE(b.ImageRows(0, 0, CBundleAdjust::RotationPartials(b.angles[0]), rows));
    // Point 0 of the adjustment is translated through pointList to the data set's number; the
    // result is the position in the image's observation lists.
    const int k = o.GetObservation(b.pointList[0], 0);
    EXPECT_NEAR(rows[9], o.images[0].photoPoints[static_cast<size_t>(k)].x, 1e-12);
    EXPECT_NEAR(rows[19], o.images[0].photoPoints[static_cast<size_t>(k)].y, 1e-12);
}

TEST(BundleRowsTest, NormalsAndRowModesGiveTheSameSolution) {
    // A third of the sheet keeps the row mode's full rows small.
    testing::SheetProject project = MakeProject(kDistRadial4, 5, 0.3);
    project.targets.resize(36);
    // The names have zero-padded numbers of equal width, so comparing them as text gives numeric
    // order. The observations go along with the dropped targets, or they would remain as points
    // without control.
    for (CImage& im : project.images)
        std::erase_if(im.imagePoints, [](const CXYZ& p) { return p.name >= "P036"; });
    COrientation start;
    LoadProject(project, testing::StartCamera(kDistRadial4), start);
    start.InitSingleOrientations();
    start.SeedPointsFromControl();
    // A base and a length are added so that both modes also have to agree on the rows these bring
    // in.
    start.pairs.push_back(CPair{"IMG00", "IMG02", 180.0, 0.5});
    start.lengths.push_back(CLength{"P000", "P035", 180.3, 0.2});

    // A run writes its results back into its data set, so each mode gets its own copy of the same
    // start.
    COrientation a = start, b = start;
    CBundleAdjust normals, rows;
    ASSERT_TRUE(normals.Setup(&a, 1, 1));
    ASSERT_TRUE(rows.Setup(&b, 1, 0));
    ASSERT_TRUE(normals.Run());
    ASSERT_TRUE(rows.Run());
    // Equal pass counts show that both modes take the same path, not merely that they end at the
    // same place.
    EXPECT_EQ(normals.passes, rows.passes);
    EXPECT_NEAR(a.images[0].camera.focalLength, b.images[0].camera.focalLength, 1e-9);
    // The same accuracy figures: the cofactor matrix times the variance factor once.
    EXPECT_NEAR(rows.accuracy.mean / normals.accuracy.mean, 1.0, 1e-6);
    EXPECT_NEAR(rows.accuracy.z / normals.accuracy.z, 1.0, 1e-6);
    for (size_t i = 0; i < a.images.size(); ++i)
        EXPECT_TRUE(PointNear(a.images[i].projectionCentre, b.images[i].projectionCentre, 1e-7));
}

// --- Runs on generated projects ------------------------------------------------------------

class CalibrationRunTest : public ::testing::TestWithParam<int> {};

// Exact observations at the true values leave no residuals, so the first pass must already settle.
// Whatever is stored back has to equal the start to rounding.
TEST_P(CalibrationRunTest, StartingAtTheTruthConvergesInOnePassAndChangesNothing) {
    const int model = GetParam();
    const testing::SheetProject project = MakeProject(model, 6);
    COrientation o;
    LoadProject(project, project.truth, o);
    OrientAtTruth(project, o);
    const COrientation before = o;
    CBundleAdjust b;
    ASSERT_TRUE(b.Setup(&o, CameraModeOf(model), 1));
    ASSERT_TRUE(b.Run());
    EXPECT_EQ(b.passes, 1);
    EXPECT_LE(b.sigma0, 1e-12);
    for (size_t i = 0; i < o.images.size(); ++i) {
        SCOPED_TRACE(i);
        const CImage& im = o.images[i];
        // State 1 went in; state 2 marks an image whose adjusted values were stored.
        EXPECT_EQ(im.state, 2);
        EXPECT_TRUE(PointNear(im.projectionCentre, before.images[i].projectionCentre, 1e-9));
        EXPECT_TRUE(RotationNear(im.rot, before.images[i].rot, 1e-12));
        EXPECT_NEAR(im.camera.focalLength, project.truth.focalLength, 1e-12);
        EXPECT_TRUE(PointNear(im.camera.principalPoint, project.truth.principalPoint, 1e-12));
        EXPECT_LE(testing::MaxCorrectionDifference(im.camera, project.truth), 1e-12);
        EXPECT_EQ(im.camera.distortion.GetModel(), model);
    }
    for (const CXYZ& p : o.points)
        EXPECT_EQ(p.State(), 2);
}

// Goes the whole way from a rough camera: resection of each image, then the bundle, which must
// return the true camera because the observations are exact.
TEST_P(CalibrationRunTest, RunBundleRecoversTheCameraFromStartValues) {
    const int model = GetParam();
    const testing::SheetProject project = MakeProject(model, 6);
    COrientation o;
    LoadProject(project, testing::StartCamera(model), o);
    // The resections give the poses that RunBundle starts from. The return value alone does not
    // say that each image succeeded, hence the check that follows.
    ASSERT_TRUE(o.InitSingleOrientations());
    ASSERT_TRUE(o.AllImagesOriented());
    EXPECT_EQ(o.singleOris.size(), 6u);
    CPointAccuracy accuracy;
    ASSERT_TRUE(o.RunBundle(CameraModeOf(model), &accuracy));

    for (const CImage& im : o.images) {
        SCOPED_TRACE(im.name);
        EXPECT_EQ(im.state, 2);
        EXPECT_EQ(im.camera.distortion.GetModel(), model);
        EXPECT_NEAR(im.camera.focalLength, project.truth.focalLength, 1e-7);
        EXPECT_TRUE(PointNear(im.camera.principalPoint, project.truth.principalPoint, 1e-7));
        EXPECT_LE(testing::MaxCorrectionDifference(im.camera, project.truth), 1e-7);
        // The photo points were recomputed with the new camera.
        CXYZ corrected;
        ASSERT_TRUE(im.PixelToPhoto(im.imagePoints[0], corrected, true));
        EXPECT_TRUE(PointNear(im.photoPoints[0], corrected, 1e-12));
    }
    const size_t last = o.images.size() - 1;
    EXPECT_TRUE(PointNear(o.images[last].projectionCentre,
                          project.poses[last].centre - project.targets[0], 1e-5));
    EXPECT_GT(accuracy.x, 0.0);
    EXPECT_LT(accuracy.mean, 1e-6);  // exact observations
    EXPECT_EQ(o.dlts.size(), o.images.size());
}

INSTANTIATE_TEST_SUITE_P(Models, CalibrationRunTest, ::testing::Values(1, 2));

// With noise the camera cannot come back exactly. RunBundleStart brings the rough values closer
// before the full run, and the limits are wide enough for the noise only.
TEST(CalibrationRunTest, NoisyObservationsGiveTheCameraWithinTheNoise) {
    const testing::SheetProject project = MakeProject(kDistRadial2Decentring, 7, 0.3);
    COrientation o;
    LoadProject(project, testing::StartCamera(kDistRadial2Decentring), o);
    ASSERT_TRUE(o.InitSingleOrientations());
    ASSERT_TRUE(o.RunBundleStart(2));
    CPointAccuracy accuracy;
    ASSERT_TRUE(o.RunBundle(2, &accuracy));
    const CCamera& c = o.images[0].camera;
    EXPECT_NEAR(c.focalLength, 16.0, 0.01);
    EXPECT_NEAR(c.principalPoint.x, project.truth.principalPoint.x, 0.01);
    EXPECT_NEAR(c.principalPoint.y, project.truth.principalPoint.y, 0.01);
    // Half a pixel over the middle of the sensor, where the targets were measured.
    EXPECT_LE(testing::MaxCorrectionDifference(c, project.truth, 0.7), 0.003);
}

TEST(CalibrationRunTest, ZeroPixelSizeFailsEveryDriverAndChangesNothing) {
    const testing::SheetProject project = MakeProject(kDistRadial4, 5);
    COrientation o;
    LoadProject(project, testing::StartCamera(kDistRadial4), o);
    ASSERT_TRUE(o.InitSingleOrientations());
    o.SeedPointsFromControl();
    // Spoilt only after the resections, so the images keep valid poses and Setup still succeeds.
    // The failure then arises inside the drivers, which is what is tested.
    o.images[3].pixelSize.x = 0.0;
    const COrientation before = o;
    // Compares with a tolerance of zero: a failed run must not have written back even a rounding
    // difference.
    auto unchanged = [&] {
        for (size_t i = 0; i < o.images.size(); ++i) {
            EXPECT_EQ(o.images[i].state, before.images[i].state);
            EXPECT_TRUE(
                PointNear(o.images[i].projectionCentre, before.images[i].projectionCentre, 0));
            EXPECT_EQ(o.images[i].camera.focalLength, before.images[i].camera.focalLength);
            EXPECT_EQ(o.images[i].camera.distortion.k, before.images[i].camera.distortion.k);
        }
        for (size_t i = 0; i < o.points.size(); ++i) {
            EXPECT_TRUE(PointNear(o.points[i], before.points[i], 0));
            EXPECT_EQ(o.points[i].State(), before.points[i].State());
        }
    };
    // The three drivers share one data set, so each later one also depends on the earlier failures
    // having left it intact.
    for (int driver = 0; driver < 3; ++driver) {
        SCOPED_TRACE(driver);
        CBundleAdjust b;
        ASSERT_TRUE(b.Setup(&o, 1, 1));
        const bool ok = driver == 0   ? b.Run()
                        : driver == 1 ? b.RunStart()
                                      : b.RunWithThreshold(200, 0.006);
        EXPECT_FALSE(ok);
        unchanged();
    }
    EXPECT_FALSE(o.RunBundle(1));
    unchanged();
}

TEST(CalibrationRunTest, ThresholdRunRelaxesControlUntilTheResidualsFit) {
    const testing::SheetProject project = MakeProject(kDistRadial4, 5, 0.3);
    COrientation loaded;
    LoadProject(project, project.truth, loaded);
    OrientAtTruth(project, loaded);
    const double sd = loaded.pointSigma[0].x;
    {
        // The image RMS of 0.3 pixels a coordinate is within one pixel at once.
        COrientation o = loaded;
        platform::RecordingPrompts prompts;
        CBundleAdjust b;
        ASSERT_TRUE(b.Setup(&o, 1, 1));
        // The first argument limits the passes, the second is the image residual to reach. One
        // pixel lies well above the noise, so control need not be relaxed and its standard
        // deviation stays as loaded.
        ASSERT_TRUE(b.RunWithThreshold(200, o.images[0].pixelSize.x));
        EXPECT_EQ(o.images[0].state, 2);
        EXPECT_DOUBLE_EQ(o.pointSigma[0].x, sd);
        // The internal precision of the photo coordinates is shown after every solve.
        ASSERT_EQ(prompts.shown().size(), static_cast<size_t>(b.passes));
        EXPECT_NE(prompts.shown()[0].text.find("[mm]"), std::string::npos);
    }
    {
        // A threshold below the noise is never met: the run gives up at its pass limit and
        // the relaxed standard deviations stay.
        COrientation o = loaded;
        platform::RecordingPrompts prompts;
        CBundleAdjust b;
        ASSERT_TRUE(b.Setup(&o, 1, 1));
        EXPECT_FALSE(b.RunWithThreshold(8, 1e-4));
        EXPECT_GT(o.pointSigma[0].x, 1.5 * sd);
        // The images were not stored, unlike the control's standard deviations, which are changed
        // in the data set while the run goes on.
        EXPECT_EQ(o.images[0].state, 1);
    }
}

TEST(CalibrationRunTest, ResectionNeedsFourControlPointsInAnImage) {
    const testing::SheetProject project = MakeProject(kDistNone, 5);
    for (int controls : {3, 4}) {
        SCOPED_TRACE(controls);
        COrientation o;
        LoadProject(project, project.truth, o);
        // Targets 0, 9, 90 and 99 are the sheet's corners.
        std::vector<CXYZ> some = {project.targets[0], project.targets[9], project.targets[90],
                                  project.targets[99]};
        // Keeps the first three or all four corners, so the two cases differ in nothing but the
        // fourth point.
        some.resize(static_cast<size_t>(controls));
        o.SetControlPoints(some, CXYZ(0.01, 0.01, 0.01), 1.0);
        o.UpdateAll();
        // Returns true in both cases, even when no image could be oriented. Callers have to look
        // at AllImagesOriented or the image states.
        ASSERT_TRUE(o.InitSingleOrientations());
        if (controls == 3) {
            EXPECT_FALSE(o.AllImagesOriented());
            EXPECT_TRUE(o.singleOris.empty());
            EXPECT_EQ(o.images[0].state, 0);
        } else {
            EXPECT_EQ(o.images[0].state, 1);
            EXPECT_TRUE(PointNear(o.images[0].projectionCentre,
                                  project.poses[0].centre - project.targets[0], 1e-6));
        }
    }
}

TEST(CalibrationRunTest, FailedResectionsAreNotKept) {
    const testing::SheetProject project = MakeProject(kDistNone, 3);
    COrientation o;
    LoadProject(project, project.truth, o);
    o.images[0].photoPoints.resize(3);  // too few to be tried
    ASSERT_TRUE(o.InitSingleOrientations());
    // The list holds successes only and closes the gap: entry 0 belongs to image 1, so its
    // positions are not image numbers.
    ASSERT_EQ(o.singleOris.size(), 2u);
    EXPECT_TRUE(PointNear(o.singleOris[0].projectionCentre, o.images[1].projectionCentre, 0));
    EXPECT_EQ(o.images[0].state, 0);
}

TEST(CalibrationRunTest, RunStartStoresAfterThreePassesAndPointAccuracyWithoutPoints) {
    const testing::SheetProject project = MakeProject(kDistRadial4, 5, 0.5);
    COrientation o;
    LoadProject(project, testing::StartCamera(kDistRadial4), o);
    ASSERT_TRUE(o.InitSingleOrientations());
    o.SeedPointsFromControl();
    CBundleAdjust b;
    ASSERT_TRUE(b.Setup(&o, 1, 1));
    b.relativeChangeLimit = 0.0;  // never settles
    b.sigma0Limit = 0.0;
    // With both limits at zero the run cannot converge, yet RunStart stops after three passes and
    // stores what it has. Run, below, treats the same situation as a failure.
    ASSERT_TRUE(b.RunStart());
    EXPECT_EQ(b.passes, 3);
    EXPECT_EQ(o.images[0].state, 2);

    CBundleAdjust runOut;
    // Images in state 2 are accepted again, so an adjusted data set can serve as the start of
    // another run.
    ASSERT_TRUE(runOut.Setup(&o, 1, 1));
    runOut.relativeChangeLimit = 0.0;
    runOut.sigma0Limit = 0.0;
    runOut.iterationLimit = 4;
    const COrientation before = o;
    EXPECT_FALSE(runOut.Run());
    EXPECT_EQ(o.images[0].camera.focalLength, before.images[0].camera.focalLength);

    CBundleAdjust empty;
    // A value other than -1 is set first, so the check proves that the failing call overwrites old
    // figures.
    empty.accuracy.x = 5.0;
    EXPECT_FALSE(empty.PointAccuracy({}));
    EXPECT_EQ(empty.accuracy.x, -1.0);
    EXPECT_EQ(empty.accuracy.mean, -1.0);
}

TEST(CalibrationRunTest, RelativeOrientationsOfPairs) {
    const testing::SheetProject project = MakeProject(kDistNone, 3);
    COrientation o;
    LoadProject(project, project.truth, o);
    o.AddPair(0, 1);
    // Both lists are cut to five so that photo and pixel points still match by position.
    CImage few = o.images[2];
    few.name = "FEW";
    few.photoPoints.resize(5);
    few.imagePoints.resize(5);
    o.images.push_back(few);
    // The appended image is not yet in the point table, so the table is rebuilt before a pair uses
    // image 3.
    o.BuildPointTable();
    o.AddPair(0, 3);
    ASSERT_TRUE(o.RunRelativeOrientations());
    // A pair that fails still gets an entry, empty and with computed 0, so entries keep the order
    // of the pairs; the call returns true all the same.
    ASSERT_EQ(o.relOris.size(), 2u);
    EXPECT_EQ(o.relOris[0].computed, 1);
    EXPECT_EQ(o.relOris[1].computed, 0);
    EXPECT_TRUE(o.relOris[1].leftName.empty());
}

}  // namespace
}  // namespace lensfit
