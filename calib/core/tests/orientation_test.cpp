// The orientation data set: its lists, the point table and its look-ups, the control points
// and scaling, and the geometric services.
#include "calib/core/orientation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "calib/core/tests/calib_project.h"
#include "calib/core/tests/orientation_fixture.h"
#include "tests/support/near.h"

namespace lensfit {
namespace {

using testsupport::PointNear;

// The coordinates default to zero because photo points in these lists matter only by name and
// position in the list; control points pass real coordinates.
CXYZ Named(const std::string& n, double x = 0, double y = 0, double z = 0) {
    return CXYZ(n, x, y, z);
}

// Both lists get the same names in the same order, so one index serves for a point in either.
// Repeated names are kept, which the table test relies on.
CImage ImageWithPhotoPoints(const std::string& n, const std::vector<std::string>& names) {
    CImage im;
    im.name = n;
    for (const std::string& p : names)
        im.photoPoints.push_back(Named(p));
    im.imagePoints = im.photoPoints;
    return im;
}

// Two images measuring three control points and four further names in different orders,
// and a control point measured in neither.
COrientation TableExample() {
    COrientation o;
    CCamera c;
    c.name = "CameraInit";
    o.AddCamera(c);
    // T2 stands at index 2 and again at index 7, so the table has to choose one of them. The
    // images are pushed directly, without the name and camera checks that AddImage makes.
    o.images.push_back(ImageWithPhotoPoints("A", {"T1", "C2", "T2", "C1", "T3", "C3", "T4", "T2"}));
    o.images.push_back(ImageWithPhotoPoints("B", {"T4", "T3", "C3", "C2", "C1", "T2", "T1"}));
    o.controlPoints = {Named("C1", 1, 2, 3), Named("C2", 4, 5, 6), Named("C3", 7, 8, 9),
                       Named("C4", 10, 11, 12)};
    // The table is derived from the image lists and the control points, so it can be built only
    // after both are filled.
    o.BuildPointTable();
    return o;
}

TEST(PointTableTest, OrdersPointsByFirstMeasurementThenUnmeasuredControlPoints) {
    const COrientation o = TableExample();
    std::vector<std::string> names;
    for (const CXYZ& p : o.points)
        names.push_back(p.name);
    // This is the order of image A without its second T2. Image B holds the same seven names and
    // adds nothing, and C4, seen in no image, comes last.
    EXPECT_EQ(names, (std::vector<std::string>{"T1", "C2", "T2", "C1", "T3", "C3", "T4", "C4"}));
    // Row i has 1 + images cells: the control index, then the index in each image's list.
    const std::vector<int> expected = {
        -1, 0,  6,   //
        1,  1,  3,   // C2
        -1, 2,  5,   // T2 measured twice in A: its first occurrence
        0,  3,  4,   // C1
        -1, 4,  1,   //
        2,  5,  2,   // C3
        -1, 6,  0,   //
        3,  -1, -1,  // C4: measured nowhere
    };
    // The table is one flat list of 8 rows with 3 cells each. T3 is row 4 and its cells are -1, 4,
    // 1: no control point, index 4 in A, index 1 in B.
    EXPECT_EQ(o.pointTable, expected);
    // The count is of images, not of measurements: T2 gives 2, although it is listed three times
    // in all.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(o.GetPointImageCount(i), 2) << names[static_cast<size_t>(i)];
    EXPECT_EQ(o.GetPointImageCount(7), 0);
    // The accuracies run parallel to the points, so even the unmeasured C4 has its entry.
    ASSERT_EQ(o.pointSigma.size(), 8u);
    EXPECT_EQ(o.pointSigma[7].name, "C4");
    EXPECT_EQ(o.GetObservation(7, 0), -1);
    // There is no image 2. Without a range check the flat table would deliver cell 0 * 3 + 1 + 2 =
    // 3, which is the control index 1 of the next row. The result -1 is the same as for a point
    // not measured in the image.
    EXPECT_EQ(o.GetObservation(0, 2), -1);
    EXPECT_EQ(o.GetControlPointIndex(8), -1);
}

TEST(PointTableTest, CountsAndCentroids) {
    COrientation o = TableExample();
    EXPECT_EQ(o.CountImageControlPoints(0), 3);
    // An image index out of range counts as no points rather than as an error.
    EXPECT_EQ(o.CountImageControlPoints(5), 0);
    // Common points are counted by table row, so the second T2 in A does not raise the 7 to 8.
    EXPECT_EQ(o.CountCommonPoints(0, 1), 7);
    EXPECT_EQ(o.CountCommonControlPoints(0, 1), 3);
    // The same two images are given twice, so the points seen in all four places are just the
    // points common to A and B.
    EXPECT_EQ(o.CountFourImagePoints(0, 1, 0, 1), 7);
    EXPECT_EQ(o.CountListedControlPoints({0, 1}), 3);
    // One index out of range makes the whole list count as 0, not only that image.
    EXPECT_EQ(o.CountListedControlPoints({0, 1, 9}), 0);
    // A list of a single image gives 0 as well, although image 0 alone sees three control points.
    EXPECT_EQ(o.CountListedControlPoints({0}), 0);

    // The output is filled beforehand to show that a refused centroid call clears both the
    // coordinates and the name. ProjectToImage behaves differently and leaves its output as it
    // was.
    CXYZ out(9, 9, 9);
    out.name = "junk";
    EXPECT_FALSE(o.ImagePointsCentroid(0, out));  // nothing determined yet
    EXPECT_TRUE(PointNear(out, CXYZ(), 0.0));
    EXPECT_TRUE(out.name.empty());
    // This centroid uses the given control coordinates, so it works before any point is
    // determined. In x it is (1 + 4 + 7) / 3 = 4; C4 is not seen in the image and would have moved
    // it to 5.5.
    ASSERT_TRUE(o.ImageGroundCentroid(0, out));
    EXPECT_TRUE(PointNear(out, CXYZ(4, 5, 6), 1e-12));

    // Index 1 is C2 and index 3 is C1, in the order of the table. The state is set after the
    // assignment so that it belongs to the new value.
    o.points[1] = Named("C2", 1, 1, 1);
    o.points[1].SetState(1);
    o.points[3] = Named("C1", 3, 3, 3);
    o.points[3].SetState(2);
    // States 1 and 2 both count as determined, so the mean is (1 + 3) / 2 = 2 on each axis. The
    // other common points have no state yet and are left out.
    ASSERT_TRUE(o.CommonPointsCentroid(0, 1, out));
    EXPECT_TRUE(PointNear(out, CXYZ(2, 2, 2), 1e-12));
    // Only two of the seven points seen in both images are determined here.
    EXPECT_FALSE(o.AllMultiImagePointsDetermined());
    std::vector<CXYZ> determined;
    EXPECT_EQ(o.GetDeterminedPoints(determined), 2);
}

TEST(OrientationDataSetTest, AddingCamerasImagesPairsAndDeleting) {
    COrientation o;
    CCamera a;
    a.name = "A";
    a.resolution = CXYZ(0.004, 0.005, 0);
    CCamera b;
    b.name = "B";
    EXPECT_EQ(o.AddCamera(a), 0);
    EXPECT_EQ(o.AddCamera(b), 1);
    // A camera name must be unique. The refused call returns -1 and leaves the list at two
    // entries.
    EXPECT_EQ(o.AddCamera(a), -1);
    EXPECT_EQ(o.cameras.size(), 2u);

    CImage im;
    im.name = "I0";
    // The pixel size starts at 1 so that the check below can tell that AddImage replaces it with
    // the resolution of the camera.
    im.pixelSize = CXYZ(1, 1, 0);
    // The first argument is a camera index, and 2 is one past the last camera.
    EXPECT_EQ(o.AddImage(2, im), -1);
    EXPECT_EQ(o.AddImage(0, im), 0);
    // The image name serves as the key, so a second I0 is refused, and so is an empty name.
    EXPECT_EQ(o.AddImage(0, im), -1);
    im.name.clear();
    EXPECT_EQ(o.AddImage(0, im), -1);
    EXPECT_EQ(o.images[0].camera.name, "A");
    EXPECT_DOUBLE_EQ(o.images[0].pixelSize.y, 0.005);
    for (const char* n : {"I1", "I2"}) {
        im.name = n;
        o.AddImage(0, im);
    }
    // J is the only image on the second camera, which makes it the one that survives the deletion
    // below.
    im.name = "J";
    o.AddImage(1, im);

    // Pairs are given by image index but stored by image name: index 1 is I1. Index 9 does not
    // exist and adds no pair.
    EXPECT_EQ(o.AddPair(0, 1), 0);
    EXPECT_EQ(o.AddPair(0, 9), -1);
    EXPECT_EQ(o.pairs[0].nameB, "I1");
    EXPECT_TRUE(o.AddLength("P1", "P2", 0.5, 0.001, 1000.0));
    // The last argument is a unit factor applied to the length: 0.5 * 1000 = 500.
    EXPECT_DOUBLE_EQ(o.lengths[0].distance, 500.0);

    // The camera's images go with it.
    EXPECT_TRUE(o.DeleteCamera(0));
    // I0, I1 and I2 were taken with camera 0 and are removed; J moves up to index 0.
    ASSERT_EQ(o.images.size(), 1u);
    EXPECT_EQ(o.images[0].name, "J");
    EXPECT_FALSE(o.DeleteCamera(3));
    EXPECT_EQ(o.SetAllImagesMark(4), 1);
    EXPECT_TRUE(o.SetImageMark("J", 7));
    EXPECT_FALSE(o.SetImageMark("X", 7));
    // The call with the unknown name X changed nothing, so the mark is still the 7 given to J.
    EXPECT_EQ(o.images[0].mark, 7);
}

TEST(OrientationDataSetTest, UpdateAllReducesToTheFirstControlPoint) {
    const testing::SheetProject project = testing::MakeProject(kDistRadial4, 5);
    COrientation o;
    testing::LoadProject(project, project.truth, o);
    // The first control point becomes the origin, and its coordinates are subtracted from the
    // control points. It is therefore exactly zero itself, and point 11 becomes its offset from
    // point 0.
    EXPECT_TRUE(PointNear(o.origin, project.targets[0], 1e-9));
    EXPECT_TRUE(PointNear(o.controlPoints[0], CXYZ(), 0.0));
    EXPECT_TRUE(PointNear(o.controlPoints[11], project.targets[11] - project.targets[0], 1e-9));
    EXPECT_DOUBLE_EQ(o.controlSigma.x, 0.01);
    EXPECT_EQ(o.points.size(), 100u);
    for (const CImage& im : o.images) {
        // Loading and updating leave the images unoriented; a state other than 0 has to come from
        // an orientation.
        EXPECT_EQ(im.state, 0);
        EXPECT_EQ(im.photoPoints.size(), im.imagePoints.size());
    }
    // A second update reduces the already reduced points: the earlier offset is lost.
    o.UpdateAll();
    // The first control point was already zero, so zero is what the second pass stores as the
    // origin.
    EXPECT_TRUE(PointNear(o.origin, CXYZ(), 0.0));
}

TEST(OrientationDataSetTest, KnownScaleByPairsThenLengths) {
    COrientation o = TableExample();
    o.images[0].projectionCentre = CXYZ(0, 0, 0);
    o.images[1].projectionCentre = CXYZ(10, 0, 0);
    o.points[0] = Named("T1", 1, 0, 0);
    o.points[0].SetState(1);
    o.points[2] = Named("T2", 3, 0, 0);
    o.points[2].SetState(1);

    // A copy taken before the call is the reference for the case with no pairs and no lengths,
    // where no scale can be derived.
    COrientation unchanged = o;
    o.ApplyKnownScale();  // nothing usable
    EXPECT_TRUE(PointNear(o.images[1].projectionCentre, unchanged.images[1].projectionCentre, 0));

    // The centres are 10 apart and should be 20, so the factor is 2: the second centre goes to 20,
    // T1 to 2 and T2 to 6.
    o.pairs.push_back(CPair{"A", "B", 20.0, 0.1});
    // Both names give the same centre, so the measured distance is 0 and no ratio can be formed.
    o.pairs.push_back(CPair{"A", "A", 20.0, 0.1});  // one centre: skipped
    o.lengths.push_back(CLength{"T1", "T2", 8.0, 0.1});
    // The lengths come after the pairs and so have the last word. T1 and T2 end exactly 8 apart,
    // while the centres end 40 apart and not the 20 of the pair.
    o.ApplyKnownScale();
    // The pair doubles the block (points 2 and 6), the length then scales 4 to 8.
    EXPECT_TRUE(PointNear(o.images[1].projectionCentre, CXYZ(40, 0, 0), 1e-12));
    EXPECT_TRUE(PointNear(o.points[2], CXYZ(12, 0, 0), 1e-12));
}

TEST(OrientationDataSetTest, PerturbWithZeroAmplitudeKeepsControlPoints) {
    COrientation o = TableExample();
    const std::vector<CXYZ> before = o.controlPoints;
    // With all amplitudes zero the points must stay bit for bit the same, hence the tolerance of
    // 0. This also keeps the saved coordinates valid as reference for the next call.
    o.PerturbControlPoints(0, 0, 0);
    for (size_t i = 0; i < before.size(); ++i)
        EXPECT_TRUE(PointNear(o.controlPoints[i], before[i], 0.0));
    // Each axis has its own amplitude. The x offsets can only be tested against their bound of
    // 0.5, while y, with amplitude 0, must not move.
    o.PerturbControlPoints(0.5, 0, 0);
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_LE(std::fabs(o.controlPoints[i].x - before[i].x), 0.5);
        EXPECT_DOUBLE_EQ(o.controlPoints[i].y, before[i].y);
    }
}

// --- Geometric services --------------------------------------------------------------------

CImage Oriented(const CXYZ& centre, const CWPK& angles, double f) {
    CImage im;
    im.projectionCentre = centre;
    im.angles = angles;
    // The matrix is stored beside the angles and has to be set from them with the same rotation
    // type, 4. State 1 marks the image as oriented, without which projection is refused.
    im.rot.FromAngles(4, angles);
    im.camera.focalLength = f;
    im.state = 1;
    return im;
}

TEST(GeometricServicesTest, RaysMeetAtTheirPointAndParallelRaysFail) {
    const CImage a = Oriented(CXYZ(0, 0, 100), CWPK(0.02, -0.03, 0.4), 20);
    const CImage b = Oriented(CXYZ(40, 5, 98), CWPK(-0.01, 0.05, -0.2), 20);
    const CXYZ p("Q", 12, -7, 3);
    CXYZ pa, pb, out;
    ASSERT_TRUE(ProjectToImage(a, p, pa));
    ASSERT_TRUE(ProjectToImage(b, p, pb));
    // The two projections are the input here, so the intersection has to return to the point they
    // came from. The name travels along from the point to the photo points and on to the result.
    ASSERT_TRUE(IntersectImageRays(a, b, pa, pb, out));
    EXPECT_TRUE(PointNear(out, p, 1e-9));
    EXPECT_EQ(out.name, "Q");

    const CImage c = Oriented(CXYZ(40, 0, 100), CWPK(), 20);
    const CImage d = Oriented(CXYZ(0, 0, 100), CWPK(), 20);
    // Equal angles and equal photo points give two rays of the same direction from centres 40
    // apart, so there is no point where they meet.
    EXPECT_FALSE(IntersectImageRays(d, c, CXYZ(1, 1, 0), CXYZ(1, 1, 0), out));

    // 200 base lengths away: written, but weak.
    const CImage far1 = Oriented(CXYZ(0, 0, 0), CWPK(), 20);
    const CImage far2 = Oriented(CXYZ(1, 0, 0), CWPK(), 20);
    const CXYZ distant(0.5, 0, -200);
    ASSERT_TRUE(ProjectToImage(far1, distant, pa));
    ASSERT_TRUE(ProjectToImage(far2, distant, pb));
    // The base is 1 and the distance 200, so the rays differ by only about 0.005 rad. The result
    // is false although the output has been written, so false does not mean that the output is
    // unchanged.
    EXPECT_FALSE(IntersectImageRays(far1, far2, pa, pb, out));
    EXPECT_TRUE(PointNear(out, distant, 1e-6));

    CImage unoriented = a;
    unoriented.state = 0;
    EXPECT_FALSE(ProjectToImage(unoriented, p, pa));
    EXPECT_FALSE(ProjectToImage(a, CXYZ(0, 0, 200), pa));  // behind the camera
}

TEST(GeometricServicesTest, ProjectionOfAVerticalPhotoAndItsLimits) {
    const CImage vertical = Oriented(CXYZ(0, 0, 1000), CWPK(), 10);
    CXYZ photo("old", 7, 8, 9);
    // The scale is focal length over height, 10 / 1000 = 0.01, which takes (100, 200) to (1, 2).
    // The old name and z are replaced as well.
    ASSERT_TRUE(ProjectToImage(vertical, CXYZ("201", 100, 200, 0), photo));
    EXPECT_EQ(photo.name, "201");
    EXPECT_DOUBLE_EQ(photo.x, 1.0);
    EXPECT_DOUBLE_EQ(photo.y, 2.0);
    EXPECT_EQ(photo.z, 0.0);
    ASSERT_TRUE(ProjectToImage(vertical, CXYZ(0, 0, -50), photo));  // on the optical axis
    EXPECT_EQ(photo.x, 0.0);
    EXPECT_EQ(photo.y, 0.0);

    // In the plane of the projection centre, or behind it: refused, the output untouched.
    const CXYZ kept("kept", 7, 8, 9);
    // The second point lies one floating-point step above the centre. Its depth is not exactly
    // zero, so a plain comparison with 0 would let it through to a division by about 1e-13.
    for (const CXYZ& p : {CXYZ(100, 0, 1000), CXYZ(0, 0, 1000 + 1e-13), CXYZ(0, 0, 1200)}) {
        photo = kept;
        EXPECT_FALSE(ProjectToImage(vertical, p, photo)) << p.z;
        EXPECT_EQ(photo.name, "kept");
        EXPECT_EQ(photo.x, 7.0);
    }

    COrientation o;
    o.images.push_back(vertical);
    // The member function takes an image index and refuses both 1, one past the end, and -1.
    EXPECT_TRUE(o.ProjectToImage(0, CXYZ(100, 200, 0), photo));
    EXPECT_FALSE(o.ProjectToImage(1, CXYZ(100, 200, 0), photo));
    EXPECT_FALSE(o.ProjectToImage(-1, CXYZ(100, 200, 0), photo));
}

TEST(GeometricServicesTest, ControlAccuracyIsScaledToMillimetres) {
    COrientation o;
    o.SetControlAccuracy(CXYZ("sd", 0.004, 0.004, 0.004), 1000.0);
    EXPECT_EQ(o.controlSigma.name, "sd");
    // The factor 1000 turns 0.004 into 4; the name of the accuracy record is kept.
    EXPECT_NEAR(o.controlSigma.x, 4.0, 1e-12);
    EXPECT_NEAR(o.controlSigma.y, 4.0, 1e-12);
    EXPECT_NEAR(o.controlSigma.z, 4.0, 1e-12);
}

TEST(GeometricServicesTest, ProjectToHeightInvertsProjection) {
    const CImage a = Oriented(CXYZ(3, 4, 100), CWPK(0.1, -0.05, 1.0), 35);
    CXYZ photo, back;
    ASSERT_TRUE(ProjectToImage(a, CXYZ(10, -20, 5), photo));
    // A photo point gives only a ray. The height 5.0 supplies the missing condition, and the ray
    // is cut with that horizontal plane.
    ASSERT_TRUE(ProjectToHeight(a, photo, 5.0, back));
    EXPECT_TRUE(PointNear(back, CXYZ(10, -20, 5), 1e-9));
}

TEST(GeometricServicesTest, DltFromExteriorOfAVerticalCamera) {
    COrientation o;
    o.images.push_back(Oriented(CXYZ(0, 0, 10), CWPK(), 50));
    CDlt d;
    ASSERT_TRUE(o.DltFromExterior(0, d));
    ASSERT_EQ(d.params.size(), 11u);
    // For this camera x = 50 X / (10 - Z). Dividing both parts by 10 gives 5 X / (1 - 0.1 Z), so
    // L1 and L6 are 5 and L11 is -0.1.
    const std::vector<double> expected = {5, 0, 0, 0, 0, 5, 0, 0, 0, 0, -0.1};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_NEAR(d.params[i], expected[i], 1e-12) << "L" << i + 1;
    o.images[0].state = 0;
    EXPECT_FALSE(o.DltFromExterior(0, d));
    // A refused call empties the parameters, so the values of the earlier success do not remain in
    // the output.
    EXPECT_TRUE(d.params.empty());
}

TEST(GeometricServicesTest, DltIntersectionAndPairPrecision) {
    const testing::SheetProject project = testing::MakeProject(kDistNone, 5);
    COrientation o;
    testing::LoadProject(project, project.truth, o);
    for (size_t i = 0; i < o.images.size(); ++i) {
        CImage& im = o.images[i];
        // Loading has reduced the control points by the first target, so the true centres need the
        // same shift. The angles are not affected by it.
        im.projectionCentre = project.poses[i].centre - project.targets[0];
        im.angles = project.poses[i].angles;
        im.rot.FromAngles(4, im.angles);
        im.state = 1;
    }
    // The parameters are derived from the centre, rotation and state of each image, which must all
    // be set before this call.
    o.DltFromOrientations();
    const int p = o.FindPoint("P055");
    ASSERT_TRUE(o.IntersectPointByDlt(p));
    EXPECT_TRUE(PointNear(o.points[static_cast<size_t>(p)],
                          project.targets[55] - project.targets[0], 1e-6));
    // Only one image with parameters: no intersection.
    for (size_t i = 1; i < o.dlts.size(); ++i)
        o.dlts[i].params.clear();
    EXPECT_FALSE(o.IntersectPointByDlt(p));

    // The precision estimate comes after the points have been given coordinates.
    o.IntersectAllPoints();
    CXYZ precision;
    ASSERT_TRUE(o.EstimatePairPrecision(0, 1, precision));
    EXPECT_GT(precision.x, 0.0);
    EXPECT_DOUBLE_EQ(precision.x, precision.y);
    EXPECT_GT(precision.z, precision.x);
    EXPECT_FALSE(o.EstimatePairPrecision(0, 9, precision));
}

}  // namespace
}  // namespace lensfit

namespace lensfit {
namespace {

// Two images oriented in object space, the base oblique to every axis and both cameras
// turned about all three axes, seeing a relief field.
struct ObliquePair {
    testing::Pose left{CXYZ(-150.0, 40.0, 2100.0), CWPK(0.06, -0.08, 0.3)};
    testing::Pose right{CXYZ(160.0, -30.0, 2040.0), CWPK(-0.04, 0.07, 0.25)};
    std::vector<CXYZ> points = testing::TargetField(250.0);

    // The photo points are projected with the same pose and focal length that are stored in the
    // image, so orientation and measurements agree exactly. State 2 is accepted as oriented, just
    // like the 1 used above.
    CImage Image(const testing::Pose& pose, const std::string& name, double f) const {
        CImage image;
        image.name = name;
        image.camera.focalLength = f;
        image.state = 2;
        image.projectionCentre = pose.centre;
        image.angles = pose.angles;
        image.rot = pose.Rotation();
        image.photoPoints = testing::Project(pose, f, points);
        return image;
    }
};

TEST(RelOriFromImages, TheBaseBecomesTheModelXAxisAndTheRaysMeetAgain) {
    const ObliquePair pair;
    const CImage a = pair.Image(pair.left, "A", 24.0);
    const CImage b = pair.Image(pair.right, "B", 24.5);
    COrientation o;
    CRelOri r;
    ASSERT_TRUE(o.RelOriFromImages(a, b, r));
    EXPECT_EQ(r.computed, 1);
    // Only the rotations and the base are derived from the two orientations. Model points and
    // parallaxes are left empty for a later step.
    EXPECT_TRUE(r.modelPoints.empty());
    EXPECT_TRUE(r.yParallaxes.empty());
    EXPECT_EQ(r.leftName, "A");
    // The normal distance is the smaller of the two focal lengths, here 24.0 against 24.5.
    EXPECT_EQ(r.normalDistance, 24.0);
    EXPECT_NEAR(r.rightCentre.Distance(CXYZ(1.0, 0.0, 0.0)), 0.0, 1e-14);
    // Turning the whole model about its base changes no intersection, so that angle is free and is
    // fixed by setting omega of the left image to 0.
    EXPECT_NEAR(r.leftAngles.omega, 0.0, 1e-14);
    ASSERT_EQ(r.leftPoints.size(), pair.points.size());

    // Every pass point meets without y-parallax, at its object position in the model
    // system: distances scaled by the base length.
    const CXYZ base = pair.right.centre - pair.left.centre;
    // The base is (310, -70, -60), about 323.4 long, and becomes 1 in the model. Model distances
    // are multiplied by this length to compare them with object distances.
    const double scale = std::sqrt(base.Dot(base));
    std::vector<CXYZ> model(r.leftPoints.size());
    for (size_t j = 0; j < model.size(); ++j) {
        // The start value 1.0 would fail the check below if the call left the parallax unwritten.
        double yParallax = 1.0;
        ASSERT_TRUE(r.IntersectPhotoPair(r.leftPoints[j], r.rightPoints[j], model[j], yParallax));
        EXPECT_NEAR(yParallax, 0.0, 1e-12) << r.leftPoints[j].name;
        // The model system is turned against object space, so coordinates cannot be compared
        // directly. Distances from the left centre, the model origin, do not depend on that turn.
        EXPECT_NEAR(model[j].Distance(CXYZ(0, 0, 0)) * scale,
                    pair.points[j].Distance(pair.left.centre), 1e-8);
    }
    EXPECT_NEAR(model.front().Distance(model.back()) * scale,
                pair.points.front().Distance(pair.points.back()), 1e-8);

    // The adjustment from the photo points alone finds the same rotations.
    o.images = {a, b};
    CRelOri adjusted;
    // Both ways hold omega of the left image at 0, so they describe the same model system and the
    // matrices can be compared element by element.
    ASSERT_TRUE(o.RunPairRelOri(0, 1, adjusted));
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(adjusted.leftRot.r[i], r.leftRot.r[i], 1e-8);
        EXPECT_NEAR(adjusted.rightRot.r[i], r.rightRot.r[i], 1e-8);
    }
    EXPECT_FALSE(o.RunPairRelOri(0, 2, adjusted));
    EXPECT_FALSE(o.RunPairRelOri(-1, 1, adjusted));
}

TEST(RelOriFromImages, UnorientedImagesAndASharedCentreAreRefused) {
    const ObliquePair pair;
    const CImage a = pair.Image(pair.left, "A", 24.0);
    CImage b = pair.Image(pair.right, "B", 24.5);
    COrientation o;
    CRelOri r;
    b.state = 0;
    // Either image being unoriented is enough for a refusal, whichever side it is on, and the
    // record remains marked as not computed.
    EXPECT_FALSE(o.RelOriFromImages(a, b, r));
    EXPECT_FALSE(o.RelOriFromImages(b, a, r));
    EXPECT_EQ(r.computed, 0);
    // A camera turned on one spot has no base.
    b = pair.Image(testing::Pose{pair.left.centre, pair.right.angles}, "B", 24.5);
    // With equal centres the base has length 0 and gives no direction for the model X axis.
    EXPECT_FALSE(o.RelOriFromImages(a, b, r));
}

}  // namespace
}  // namespace lensfit
