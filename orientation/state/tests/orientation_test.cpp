// The orientation state's data: loading as the model document does it, the point-image table
// on generated strips and blocks, the queries and the projections of oriented images.
#include "orientation/state/orientation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "orientation/state/tests/state_scene.h"
#include "tests/support/scene.h"

namespace {

using statetest::kScale;
using testsupport::AerialBlock;
using testsupport::BlockLayout;
using testsupport::Scene;

// The label reaches SCOPED_TRACE, so a failure inside the loop names its layout. Tests further
// down pick entries of kBlocks by index and rely on their size, so new layouts belong at the end
// of the table.
struct BlockCase {
    const char* label;
    int rows;
    int columns;
};
const BlockCase kBlocks[] = {
    {"strip of 4", 1, 4},
    {"strip of 12", 1, 12},
    {"block 2 x 3", 2, 3},
    {"block 3 x 4", 3, 4},
};

// Callers in these tests leave the seed at 3, so the layouts differ only in rows and columns.
Scene Block(const BlockCase& c, std::uint64_t seed = 3) {
    BlockLayout layout;
    layout.rows = c.rows;
    layout.columns = c.columns;
    layout.seed = seed;
    return AerialBlock(layout);
}

// Returns -1 for a point the image did not measure, the same value GetObservation gives for an
// empty cell, so the two can be compared directly.
int PhotoIndex(const CImage& image, const std::string& name) {
    for (size_t j = 0; j < image.photoPoints.size(); ++j) {
        if (image.photoPoints[j].name == name)
            return static_cast<int>(j);
    }
    return -1;
}

// Derives the expected point order from the scene alone and then compares each cell of the state's
// table with a plain search through the photo points. An error in the table's indexing therefore
// can't hide in the expectation.
TEST(OrientationStateTest, PointTableHoldsEveryCellOfStripsAndBlocks) {
    for (const BlockCase& c : kBlocks) {
        SCOPED_TRACE(c.label);
        const Scene scene = Block(c);
        std::vector<CXYZ> control = testsupport::EveryNth(scene.ground, 4);
        control.emplace_back("only_control", 5.0, 5.0, 1.0);  // measured in no image
        COrientation state;
        statetest::Load(state, scene, control);

        // One object point per name: the measured names in order of first sight, then the
        // control points nobody measured.
        std::vector<std::string> expected;
        // insert().second is true only the first time a name appears, so the set filters repeats
        // while the vector keeps the order of first sight.
        std::set<std::string> seen;
        for (const auto& image : scene.images) {
            for (const CXYZ& p : image.photo) {
                if (seen.insert(p.name).second)
                    expected.push_back(p.name);
            }
        }
        // This has to run after the images: a control point that was also measured keeps the place
        // its first measurement gave it.
        for (const CXYZ& p : control) {
            if (seen.insert(p.name).second)
                expected.push_back(p.name);
        }
        ASSERT_EQ(state.points.size(), expected.size());
        // Each object point takes one cell per image plus one more, so a strip of 4 needs 5 cells
        // per point.
        ASSERT_EQ(state.pointTable.size(), expected.size() * (1 + state.images.size()));
        ASSERT_EQ(state.pointPrecisions.size(), expected.size());

        bool sawThree = false;
        for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
            const std::string& name = expected[i];
            ASSERT_EQ(state.points[i].name, name);
            EXPECT_EQ(state.points[i].mark, 0);
            EXPECT_EQ(state.pointPrecisions[i].name, name);
            EXPECT_EQ(state.GetImageCount(i), scene.SeenCount(name)) << name;
            // GetPointRow is the point's index among the control points, or -1 for a point that is
            // not a control point.
            EXPECT_EQ(state.GetPointRow(i), state.FindControlPoint(name)) << name;
            for (int k = 0; k < static_cast<int>(state.images.size()); ++k)
                EXPECT_EQ(state.GetObservation(i, k), PhotoIndex(state.images[k], name));
            sawThree = sawThree || state.GetImageCount(i) == 3;
        }
        // Guards against a layout with too little overlap, where the counts above would pass
        // without a point in three images ever being tested.
        EXPECT_TRUE(sawThree) << "the layout should give points seen in three images";

        const int only = state.FindPoint("only_control");
        ASSERT_GE(only, 0);
        EXPECT_EQ(state.GetImageCount(only), 0);
        // The point was appended last to the control list, so its row is the list's last index
        // even though its image count is 0.
        EXPECT_EQ(state.GetPointRow(only), static_cast<int>(control.size()) - 1);
        for (int k = 0; k < static_cast<int>(state.images.size()); ++k)
            EXPECT_EQ(state.GetObservation(only, k), -1);
    }
}

// Three cameras at x = 0, 1 and 2, 20 above the ground, all see T and U, but only T is a control
// point. Six measurements and one control entry must shrink to two object points.
TEST(OrientationStateTest, ControlPointSeenInThreeImagesIsOneObjectPoint) {
    Scene scene;
    scene.ground = {{"T", 0.5, 0.3, 0.0}, {"U", -1.0, 0.4, 0.2}};
    for (int k = 0; k < 3; ++k)
        scene.AddImage("i" + std::to_string(k) + ".jpg", {k * 1.0, 0, 20}, {});
    scene.Photograph();
    COrientation state;
    statetest::Load(state, scene, {{"T", 0.5, 0.3, 0.0}});
    ASSERT_EQ(state.points.size(), 2u);
    EXPECT_EQ(state.FindPoint("T"), 0);
    EXPECT_EQ(state.GetImageCount(0), 3);
    EXPECT_EQ(state.GetPointRow(0), 0);
    EXPECT_EQ(state.GetPointRow(1), -1);
    EXPECT_EQ(state.CountControlPointsInImage(2), 1);
    // Images 0 and 2 share both T and U, but only T counts as common control on the next line.
    EXPECT_EQ(state.CountCommonPoints(0, 2), 2);
    EXPECT_EQ(state.CountCommonControlPoints(0, 2), 1);
}

// Covers the rules for adding: a refused item returns -1 and leaves the lists as they were, an
// accepted camera or image returns its index, and lengths and control points are multiplied by the
// given factor.
TEST(OrientationStateTest, LoadingRefusesDuplicatesAndScalesTheInput) {
    COrientation state;
    CCamera camera;
    camera.name = "cam";
    camera.resolution.Set(0.004, 0.005, 0.0);
    camera.focalLength = 24.0;
    EXPECT_EQ(state.AddCamera(camera), 0);
    EXPECT_EQ(state.AddCamera(camera), -1);
    EXPECT_EQ(state.FindCamera("cam"), 0);
    // Camera names are compared with case, so "Cam" does not find "cam".
    EXPECT_EQ(state.FindCamera("Cam"), -1);

    CImage image;
    image.fileName = "a.jpg";
    // A deliberately different pixel size: AddImage must replace it with the camera's resolution,
    // 0.004 by 0.005.
    image.pixelSize.Set(9, 9, 0);
    EXPECT_EQ(state.AddImage(0, image), 0);
    EXPECT_DOUBLE_EQ(state.images[0].pixelSize.x, 0.004);
    EXPECT_DOUBLE_EQ(state.images[0].pixelSize.y, 0.005);
    EXPECT_DOUBLE_EQ(state.images[0].camera.focalLength, 24.0);
    EXPECT_EQ(state.AddImage(0, image), -1);  // same file name
    // A fresh name, so that the next two refusals can only come from the camera index. Only camera
    // 0 exists.
    image.fileName = "b.jpg";
    EXPECT_EQ(state.AddImage(1, image), -1);  // no such camera
    EXPECT_EQ(state.AddImage(-1, image), -1);
    // Camera 0 is valid here, which leaves the empty file name as the only ground for refusal.
    image.fileName.clear();
    EXPECT_EQ(state.AddImage(0, image), -1);
    EXPECT_EQ(state.images.size(), 1u);

    // The result is the number of control points taken. The factor applies to coordinates and
    // precision alike: B's y becomes 6 * 1000 = 6000 and the z precision 0.03 * 1000 = 30.
    EXPECT_EQ(
        state.SetControlPoints({{"A", 1, 2, 3}, {"B", 4, 6, 8}}, CXYZ(0.01, 0.02, 0.03), 1000.0),
        2);
    EXPECT_DOUBLE_EQ(state.controlPoints[1].y, 6000.0);
    EXPECT_DOUBLE_EQ(state.controlPrecision.z, 30.0);
    // The accuracy is scaled together with the distance: 2.5 becomes 2500 and 0.001 becomes 1.
    state.AddLength({"A", "B", 2.5, 0.001}, 1000.0);
    EXPECT_DOUBLE_EQ(state.lengths[0].distance, 2500.0);
    EXPECT_DOUBLE_EQ(state.lengths[0].accuracy, 1.0);

    // The origin is the first control point; a second update without reloading finds the
    // points already reduced.
    state.UpdateAll();
    // A was scaled to (1000, 2000, 3000) and becomes the origin. It is subtracted from the control
    // points, so A moves to 0 and B's x to 4000 - 1000 = 3000.
    EXPECT_DOUBLE_EQ(state.origin.x, 1000.0);
    EXPECT_DOUBLE_EQ(state.origin.z, 3000.0);
    EXPECT_DOUBLE_EQ(state.controlPoints[0].x, 0.0);
    EXPECT_DOUBLE_EQ(state.controlPoints[1].x, 3000.0);
    state.UpdateAll();
    // The origin is overwritten, not summed: the first point is now at 0, so the offset of 1000 is
    // gone from the state while the coordinates stay put.
    EXPECT_DOUBLE_EQ(state.origin.x, 0.0);
    EXPECT_DOUBLE_EQ(state.controlPoints[1].x, 3000.0);
}

// Reset empties the name, pairs and relative orientations, but the resections have to outlive both
// Reset and ClearResults.
TEST(OrientationStateTest, ResetKeepsTheResectionsAndCopiesCarryEverything) {
    COrientation state;
    state.name = "model";
    state.resections.resize(2);
    // Marks one entry so that the check after Reset can tell kept contents from a vector that
    // merely has the same size.
    state.resections[1].state = 1;
    state.relOris.resize(3);
    state.pairs.push_back({"a", "b", 1.0, 0.1});
    // The opposite of the value Reset restores, so both the copy and the reset are visible in it.
    state.showProgress = 0;

    COrientation copy(state);
    EXPECT_EQ(copy.name, "model");
    EXPECT_EQ(copy.resections.size(), 2u);
    EXPECT_EQ(copy.relOris.size(), 3u);
    EXPECT_EQ(copy.showProgress, 0);

    state.Reset();
    EXPECT_TRUE(state.name.empty());
    EXPECT_TRUE(state.pairs.empty());
    EXPECT_TRUE(state.relOris.empty());
    EXPECT_EQ(state.showProgress, 1);
    ASSERT_EQ(state.resections.size(), 2u);
    EXPECT_EQ(state.resections[1].state, 1);
    state.ClearResults();
    EXPECT_EQ(state.resections.size(), 2u);
}

// Out-of-range indices must give a value the caller can test: -1 for an index or a residual count,
// 0 for the other counts, false for the rest.
TEST(OrientationStateTest, QueriesOutsideTheTablesFailQuietly) {
    const Scene scene = Block(kBlocks[0]);
    COrientation state;
    statetest::Load(state, scene, testsupport::EveryNth(scene.ground, 5));
    const int n = static_cast<int>(state.points.size());
    CXYZ p;
    CImage image;
    std::vector<CXYZ> residuals;
    CXYZ rms, max;
    // The strip has images 0 to 3, so 4 is the first index past the end and -1 the last one before
    // the start.
    for (int bad : {-1, 4, 1000}) {
        EXPECT_EQ(state.GetObservation(0, bad), -1);
        EXPECT_EQ(state.FindImagePoint(bad, "P1"), -1);
        EXPECT_FALSE(state.GetImage(bad, image));
        EXPECT_FALSE(state.SetImage(bad, image));
        EXPECT_EQ(state.CountControlPointsInImage(bad), 0);
        EXPECT_EQ(state.CountCommonPoints(0, bad), 0);
        EXPECT_FALSE(state.ProjectToImage(bad, p, p));
        // -1 means the residuals could not be computed, which keeps failure apart from a count of
        // 0.
        EXPECT_EQ(state.ImageResiduals(bad, residuals, rms, max), -1);
        EXPECT_FALSE(state.GetImagePoint(bad, 0, p));
        EXPECT_FALSE(state.DltGroundToImage(bad, p, p));
    }
    // n is the first index past the last object point.
    for (int bad : {-1, n}) {
        EXPECT_EQ(state.GetPointRow(bad), -1);
        EXPECT_EQ(state.GetObservation(bad, 0), -1);
        EXPECT_EQ(state.GetImageCount(bad), 0);
        EXPECT_FALSE(state.GetPoint(bad, p));
        EXPECT_FALSE(state.SetPoint(bad, p));
        EXPECT_FALSE(state.IntersectFromAllPairs(bad));
    }
    EXPECT_FALSE(state.GetImagePoint(0, -1, p));
    EXPECT_FALSE(state.GetImagePoint(0, static_cast<int>(state.images[0].photoPoints.size()), p));
    // Nothing is oriented yet.
    EXPECT_FALSE(state.AllImagesOriented());
    EXPECT_FALSE(state.AllMultiImagePointsComputed());
    EXPECT_FALSE(state.ProjectToImage(0, p, p));
    EXPECT_FALSE(state.ImageToGround(0, p, 0.0, p));
    EXPECT_EQ(state.ControlResiduals(residuals, rms, max), -1);
    // A state without images counts as fully oriented, so a caller that needs at least one image
    // has to check for that separately.
    EXPECT_TRUE(COrientation().AllImagesOriented());
}

// With orientations taken straight from the scene, projection, its DLT form and the way back to
// the ground must all reproduce the noise-free measurements down to rounding.
TEST(OrientationStateTest, OrientedImagesProjectIntersectAndTurnIntoDlt) {
    const Scene scene = Block(kBlocks[2]);
    COrientation state;
    statetest::Load(state, scene, testsupport::EveryNth(scene.ground, 3));
    statetest::OrientFromScene(state, scene);
    EXPECT_TRUE(state.AllImagesOriented());
    // The DLT parameters are derived from the orientations, so this has to follow OrientFromScene.
    state.BuildAllDlt();
    ASSERT_EQ(state.dlts.size(), state.images.size());

    for (int k = 0; k < static_cast<int>(state.images.size()); ++k) {
        const CImage& image = state.images[k];
        for (size_t j = 0; j < image.photoPoints.size(); ++j) {
            const CXYZ& measured = image.photoPoints[j];
            // The scene and the state use different ground coordinates, so the truth is converted
            // before it is compared or projected.
            const CXYZ truth = statetest::ToState(state, *scene.FindGround(measured.name));
            CXYZ photo, dltPhoto, back;
            ASSERT_TRUE(state.ProjectToImage(k, truth, photo));
            EXPECT_NEAR(photo.x, measured.x, 1e-9);
            EXPECT_NEAR(photo.y, measured.y, 1e-9);
            // The projected point takes over the name of the ground point.
            EXPECT_EQ(photo.name, measured.name);
            ASSERT_TRUE(state.DltGroundToImage(k, truth, dltPhoto));
            EXPECT_NEAR(dltPhoto.x, measured.x, 1e-9);
            EXPECT_NEAR(dltPhoto.y, measured.y, 1e-9);
            // One image fixes only a ray. The height passed in picks the point on it, so the true
            // z must lead back to the true x and y.
            ASSERT_TRUE(state.ImageToGround(k, measured, truth.z, back));
            EXPECT_LT(back.Distance(truth), 1e-6);  // mm
        }
    }
    // Two-ray intersection of every point seen in the first two images.
    int tested = 0;
    for (const std::string& name : scene.CommonPoints(0, 1)) {
        const CXYZ truth = statetest::ToState(state, *scene.FindGround(name));
        const CXYZ& a = state.images[0].photoPoints[state.FindImagePoint(0, name)];
        const CXYZ& b = state.images[1].photoPoints[state.FindImagePoint(1, name)];
        CXYZ ground;
        ASSERT_TRUE(state.IntersectPair(0, 1, a, b, ground));
        EXPECT_LT(ground.Distance(truth), 1e-6);
        EXPECT_EQ(ground.name, name);
        ++tested;
    }
    // Keeps the loop from passing on an empty or very short list of common points.
    EXPECT_GT(tested, 6);

    // An unoriented image has no DLT equivalent.
    state.images[1].oriented = 0;
    CDlt dlt;
    // Filled beforehand so that the test sees the failed call empty the parameters instead of
    // leaving old ones behind.
    dlt.parameters.assign(11, 1.0);
    EXPECT_FALSE(state.DltFromOrientation(1, dlt));
    EXPECT_TRUE(dlt.parameters.empty());
}

TEST(OrientationStateTest, IntersectionFailsBelowOneHundredthBaseRatio) {
    // Two parallel cameras looking down at a point 150 below them.
    struct Case {
        double base;
        bool intersects;
    };
    // At a distance of 150 the limit of one hundredth is a base of 1.5. 1.49 / 150 = 0.0099 is
    // refused and 1.52 / 150 = 0.0101 accepted, so the two middle cases bracket the limit closely.
    for (const Case c : {Case{1.0, false}, Case{1.49, false}, Case{1.52, true}, Case{30, true}}) {
        SCOPED_TRACE(c.base);
        Scene scene;
        scene.ground = {{"far", 0.3, 0.2, -150.0}};
        scene.AddImage("a.jpg", {0, 0, 0}, {});
        scene.AddImage("b.jpg", {c.base, 0, 0}, {});
        scene.Photograph();
        COrientation state;
        // Without control points no origin is subtracted, so undoing the scale is enough to
        // compare the result with the scene's own coordinates.
        statetest::Load(state, scene, {});
        statetest::OrientFromScene(state, scene);
        // The state works in thousandths: scale the geometry back to the scene's unit.
        for (CImage& image : state.images)
            image.center *= 1.0 / kScale;
        CXYZ ground;
        EXPECT_EQ(state.IntersectPair(0, 1, state.images[0].photoPoints[0],
                                      state.images[1].photoPoints[0], ground),
                  c.intersects);
        if (c.intersects) {
            EXPECT_LT(ground.Distance(CXYZ(0.3, 0.2, -150.0)), 1e-9);
        }
    }
}

// Puts the true ground coordinates into the object points, then moves a single point so that the
// expected residuals can be worked out by hand.
TEST(OrientationStateTest, ResidualsCentroidsAndPairPrecision) {
    const Scene scene = Block(kBlocks[0]);
    COrientation state;
    statetest::Load(state, scene, testsupport::EveryNth(scene.ground, 3));
    statetest::OrientFromScene(state, scene);
    for (CXYZ& p : state.points) {
        p.Set(0, 0, 0);
        if (const CXYZ* g = scene.FindGround(p.name)) {
            const CXYZ t = statetest::ToState(state, *g);
            p.Set(t.x, t.y, t.z);
            // Points have mark 0 after loading. AllMultiImagePointsComputed is expected to hold at
            // the end with the marks set here.
            p.mark = 1;
        }
    }
    std::vector<CXYZ> residuals;
    CXYZ rms, max;
    const int count = state.ImageResiduals(0, residuals, rms, max);
    // Each photo point of the image contributes one residual, since each object point now has
    // coordinates.
    EXPECT_EQ(count, static_cast<int>(state.images[0].photoPoints.size()));
    EXPECT_LT(std::max(rms.x, rms.y), 1e-9);

    // One point displaced by 1 mm in x on the ground: it alone shows a residual, in x.
    const int moved = state.FindPoint(state.images[0].photoPoints[0].name);
    state.points[moved].x += 1000.0;
    residuals.clear();
    state.ImageResiduals(0, residuals, rms, max);
    // max keeps the sign of the largest deviation, hence the fabs two lines down.
    EXPECT_LT(max.x, -0.1);  // measured minus projected: the projection moved to +x
    EXPECT_EQ(residuals[0].name, state.points[moved].name);
    // Only one of the count residuals differs from zero, so the root mean square is |r| /
    // sqrt(count). With 16 points it would be a quarter of the single residual.
    EXPECT_NEAR(rms.x, std::fabs(max.x) / std::sqrt(static_cast<double>(count)), 1e-9);
    EXPECT_EQ(rms.z, 0.0);

    // Control residuals: object minus control, only for points seen in two oriented images.
    residuals.clear();
    const int controls = state.ControlResiduals(residuals, rms, max);
    EXPECT_GT(controls, 0);
    for (const CXYZ& v : residuals) {
        EXPECT_GT(state.GetImageCount(state.FindPoint(v.name)), 1);
        // The moved point need not be a control point. If it is, its residual is the full shift of
        // 1000.
        if (v.name == state.points[moved].name) {
            EXPECT_NEAR(v.x, 1000.0, 1e-9);
        }
    }
    // Puts the point back before the centroid and precision checks, which use the object
    // coordinates.
    state.points[moved].x -= 1000.0;

    CXYZ centroid, precision;
    ASSERT_TRUE(state.CommonPointsCentroid(0, 1, centroid));
    ASSERT_TRUE(state.EstimatePairPrecision(0, 1, precision));
    const double d = state.images[0].center.Distance(centroid);
    const double base = state.images[0].center.Distance(state.images[1].center);
    // One pixel carried from the focal length out to the distance d gives the precision in the
    // plane. Depth is weaker by d / base: at a distance of four bases, z is four times x.
    EXPECT_NEAR(precision.x, d * statetest::kPixel / scene.focalLength, 1e-12);
    EXPECT_NEAR(precision.z, precision.x * d / base, 1e-9);
    ASSERT_TRUE(state.ControlCentroidInImage(0, centroid));
    ASSERT_TRUE(state.PointCentroidInImage(0, centroid));
    EXPECT_TRUE(state.AllMultiImagePointsComputed());

    // The return value is the number of images changed, four in this strip.
    EXPECT_EQ(state.SetAllImagesState(7), 4);
    EXPECT_TRUE(state.SetImageStateByName("img_02.jpg", 3));
    EXPECT_FALSE(state.SetImageStateByName("none.jpg", 3));
    // Only the named image changes; image 0 still has the 7 set for all.
    EXPECT_EQ(state.images[1].state, 3);
    EXPECT_EQ(state.images[0].state, 7);
}

}  // namespace
