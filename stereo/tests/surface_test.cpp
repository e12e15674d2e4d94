// The automatic surface measurement core: the measuring area, the default interval and grid
// step, the measured TIN against the known surface, and the two parallax filters.
#include <gtest/gtest.h>

#include <cmath>

#include "core/tin/tin.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/temp_dir.h"
#include "views/geometry/axis_grid.h"

namespace {

using namespace stereotest;

// Measures the surface of a synthetic stereo pair and compares the result with the height function
// the pictures were rendered from. SurfaceTest supplies the strip and one selected polygon as
// measuring area; the tests open the pair and run either the whole measurement or single steps of
// it. Coordinates pass from ground metres to model space and on to normal triples, which hold left
// x, y and right x, so x - z is the parallax. The filter and trimming tests build their TINs
// directly from such triples, which makes the expected values easy to work out by hand.
CPolyline Square(double x0, double y0, double x1, double y1) {
    CPolyline p;
    const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
    for (int k = 0; k < 4; ++k) {
        CVertex v;
        // The corners get the surface's own height, so converting the polygon to model space
        // places it at the right depth.
        v.Set(xs[k], ys[k], SurfaceHeight(xs[k], ys[k]));
        p.AddVertex(v);
    }
    // Closing adds the side from the fourth vertex back to the first without repeating a vertex.
    p.SetClosed();
    return p;
}

class SurfaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = dir_.path() + "/model/";
        platform::CreateDirectories(folder_);
        strip_ = std::make_unique<Strip>(folder_, 2);
        // At the datum a picture covers about 4.8 by 3.6 m, and neighbours 1.6 m apart share about
        // 3.2 m of the width. The area of 1.4 by 1.8 m is well below that.
        model().m_polylines.push_back(Square(0.1, -0.9, 1.5, 0.9));
        model().m_polylines.back().selected = 1;
    }
    CModelData& model() { return strip_->model(); }

    testsupport::TempDir dir_;
    std::string folder_;
    std::unique_ptr<Strip> strip_;
    // Declared after the strip and so destroyed before it, while the model it points to still
    // exists.
    CStereoPair pair_;
};

TEST_F(SurfaceTest, TheMeasuringAreaIsTheOnlySelectedPolygon) {
    // The choice of the area needs only the model pointer, so no pair is opened here.
    pair_.m_pModel = &model();
    EXPECT_EQ(pair_.GetSelectedAreaPolyline(), 0);
    model().m_polylines.push_back(Square(0.2, 0.2, 0.4, 0.4));
    model().m_polylines.back().selected = 1;
    // Two candidates are refused like none at all; the function does not pick one. Otherwise the
    // result is the polygon's position in m_polylines.
    EXPECT_EQ(pair_.GetSelectedAreaPolyline(), -1);  // two selected
    model().m_polylines[0].selected = 0;
    EXPECT_EQ(pair_.GetSelectedAreaPolyline(), 1);
    model().m_polylines[1].RemoveVertex(0);
    EXPECT_EQ(pair_.GetSelectedAreaPolyline(), 1);  // three vertices
    model().m_polylines[1].RemoveVertex(0);
    EXPECT_EQ(pair_.GetSelectedAreaPolyline(), -1);  // two
    model().m_polylines[1].selected = 0;
    EXPECT_EQ(pair_.GetSelectedAreaPolyline(), -1);  // none
}

TEST_F(SurfaceTest, DefaultIntervalAndGridStep) {
    // With neither making nor loading asked for, the open gives the orientation alone, which is
    // enough for the lengths and conversions below.
    ASSERT_TRUE(pair_.OpenPair(&model(), 0, false, false, false, false));
    double base = 0.0;
    ASSERT_TRUE(pair_.GetBaseLength(base));
    EXPECT_NEAR(base, kBase, 1e-12);
    CPolyline area = model().m_polylines[0];
    double interval = 0.0;
    ASSERT_TRUE(pair_.GetDefaultMeshInterval(area, 50, interval));
    // The conversion works in place, so a copy is converted and `area` stays in ground metres.
    CPolyline inModel = area;
    ASSERT_TRUE(pair_.PolylineGroundToModel(inModel));
    double x0, x1, y0, y1, z0, z1;
    inModel.GetExtent(x0, x1, y0, y1, z0, z1);
    // Model coordinates are in units of the base, so multiplying by `base` gives metres. Of the
    // steps found for the two axes the larger one is the interval.
    EXPECT_DOUBLE_EQ(interval, std::max(NiceTickStep(x0 * base, x1 * base, 50),
                                        NiceTickStep(y0 * base, y1 * base, 50)));
    // Zero divisions leave no step to compute, and the call reports failure.
    EXPECT_FALSE(pair_.GetDefaultMeshInterval(area, 0, interval));
    // Step s = |interval / B * c / Z| / XRES pixels, never below one.
    CXYZ centre;
    ASSERT_TRUE(CStereoPair::GetPolylineCentroid(inModel, centre));
    double step = 0.0;
    ASSERT_TRUE(pair_.GetGridStepPixels(0, 0.05, step));
    // With Z near 10 / 1.6 = 6.25, an interval of 0.05 m gives 0.05 / 1.6 * 10 / 6.25 = 0.05 mm on
    // the image, or 5 pixels of 0.01 mm. The looser check that follows allows for the surface not
    // lying at the datum.
    EXPECT_NEAR(step, std::fabs(0.05 / base * kFocal / centre.z) / kPixel, 1e-9);
    EXPECT_NEAR(step, 5.0, 0.3);
    // The same formula gives about 0.1 pixel here, which is raised to 1.
    ASSERT_TRUE(pair_.GetGridStepPixels(0, 0.001, step));
    EXPECT_EQ(step, 1.0);
    CPolyline none;
    EXPECT_FALSE(CStereoPair::GetPolylineCentroid(none, centre));
}

TEST_F(SurfaceTest, MeasuredTinFollowsTheKnownSurface) {
    // The images have to be loaded as well as made, since the matching reads the mapped pyramids.
    ASSERT_TRUE(pair_.OpenPair(&model(), 0, true, false, true, false));
    CSurfaceSettings settings;
    settings.layer = "DSM";
    settings.meshInterval = 0.05;
    CTin tin;
    platform::RecordingProgress progress;
    pair_.m_progress = &progress;
    ASSERT_TRUE(pair_.MeasureSurfaceTin(0, settings, tin));
    // The area holds 28 by 36 intervals, about a thousand nodes, and a regular grid has about two
    // triangles to a node. The limits leave room for nodes without a match.
    ASSERT_GT(tin.points.GetSize(), 500);
    ASSERT_GT(tin.triangles.GetSize(), 800);
    // One pixel of parallax is (H / B) * ground pixel = 6.25 cm of height here: the matches
    // must hold a twentieth of it on the mean and about a seventh at worst.
    const double pixelHeight = kFlyingHeight / kBase * (kFlyingHeight * kPixel / kFocal);
    double sum = 0.0, worst = 0.0;
    const CPolyline& area = model().m_polylines[0];
    for (int i = 0; i < tin.points.GetSize(); ++i) {
        const CXYZTin& p = tin.points[i];
        // A vertex may lie outside the area by less than one mesh interval, 0.05 m; the triangle
        // centres are held to the outline itself further down.
        EXPECT_TRUE(p.x > 0.05 && p.x < 1.55 && p.y > -0.95 && p.y < 0.95) << p.x << " " << p.y;
        // The error is taken along the vertical at the vertex's own position, so a shift in x or y
        // shows only as far as the surface slopes.
        const double e = p.z - SurfaceHeight(p.x, p.y);
        sum += e * e;
        worst = std::max(worst, std::fabs(e));
    }
    const double rms = std::sqrt(sum / tin.points.GetSize());
    // The figures go into the test report in millimetres, so a slow loss of accuracy can be seen
    // before a limit is broken.
    RecordProperty("height_rms_mm", std::to_string(rms * 1000.0));
    RecordProperty("height_worst_mm", std::to_string(worst * 1000.0));
    RecordProperty("vertices", std::to_string(tin.points.GetSize()));
    // A pixel of parallax is worth 62.5 mm of height, so the limits are about 3.1 mm for the mean
    // error and 9.4 mm for the worst.
    EXPECT_LT(rms, 0.05 * pixelHeight) << rms;
    EXPECT_LT(worst, 0.15 * pixelHeight) << worst;
    // Every triangle's centre lies in the area.
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        double xs[3], ys[3], zs[3];
        tin.GetTriangleCorners(t, xs[0], ys[0], zs[0], xs[1], ys[1], zs[1], xs[2], ys[2], zs[2]);
        EXPECT_TRUE(area.ContainsPoint((xs[0] + xs[1] + xs[2]) / 3, (ys[0] + ys[1] + ys[2]) / 3));
    }
    EXPECT_NE(std::find(progress.statuses.begin(), progress.statuses.end(), "Filtering..."),
              progress.statuses.end());

    // Storing the same TIN twice shows that a layer name already in use gets the next number and
    // does not replace the earlier TIN.
    ASSERT_TRUE(pair_.StoreSurfaceTin(tin, "DSM"));
    ASSERT_TRUE(pair_.StoreSurfaceTin(tin, "DSM"));
    ASSERT_EQ(model().m_tins.size(), 2u);
    EXPECT_EQ(model().m_tins[0]->name, "DSM.0000");
    EXPECT_EQ(model().m_tins[1]->name, "DSM.0001");
    EXPECT_EQ(model().m_tins[1]->layer, "DSM");
}

TEST_F(SurfaceTest, MatchingNeedsTheMappedImagesAndAKnownMethod) {
    ASSERT_TRUE(pair_.OpenPair(&model(), 0, true, false, false, false));
    std::vector<CXYZ> points;
    // The pair is open but its images are not loaded, so the matching returns 0. The next open
    // loads them, which leaves the method as the only obstacle.
    EXPECT_EQ(pair_.MatchSurfaceGrid(0, 0.05, false, 0, 0, false, true, false, points), 0);
    ASSERT_TRUE(pair_.OpenPair(&model(), 0, true, false, true, false));
    model().m_matchingMethod = 7;
    EXPECT_EQ(pair_.MatchSurfaceGrid(0, 0.05, false, 0, 0, false, true, false, points), 0);
    model().m_matchingMethod = 0;
    EXPECT_EQ(pair_.MatchSurfaceGrid(0, 0.05, false, 0, 0, false, true, false, points), 1);
    EXPECT_GT(points.size(), 300u);
    for (const CXYZ& p : points)
        EXPECT_EQ(p.selected, 0);
    platform::RecordingProgress progress;
    // The matching is stopped at its second check. The flag on the pair tells that it was
    // cancelled; the return value is not looked at here.
    progress.CancelAtCheck(2);
    pair_.m_progress = &progress;
    pair_.MatchSurfaceGrid(0, 0.05, false, 0, 0, false, true, false, points);
    EXPECT_EQ(pair_.m_bMatchCancelled, 1);
}

// A TIN of normal triples on a square grid of the filters' spacing d around the area's
// centre, with x-parallax p0 everywhere but at the spikes.
class FilterTest : public SurfaceTest {
protected:
    void SetUp() override {
        SurfaceTest::SetUp();
        // The filters are given a finished TIN and need only the pair's geometry, so no images are
        // made.
        ASSERT_TRUE(pair_.OpenPair(&model(), 0, false, false, false, false));
        CPolyline inModel = model().m_polylines[0];
        ASSERT_TRUE(pair_.PolylineGroundToModel(inModel));
        CXYZ centre;
        ASSERT_TRUE(CStereoPair::GetPolylineCentroid(inModel, centre));
        // This is the mesh interval carried into the normal image: 10 / 6.25 * 0.1 / 1.6 is about
        // 0.1 mm. The filter's window steps must fall on grid nodes, or the expected values would
        // not hold.
        d_ = std::fabs(kFocal / centre.z) * kInterval / kBase;
        // Half-width 1: |Z| XRES / d < 1.
        ASSERT_LT(std::fabs(centre.z) * kPixel / d_, 1.0);
        CXYZ mid = centre;
        ASSERT_TRUE(pair_.ModelToNormalTriple(mid));
        // Rows run outside and columns inside. Index() relies on this order, and on Build keeping
        // it.
        for (int j = -kHalf; j <= kHalf; ++j) {
            for (int i = -kHalf; i <= kHalf; ++i) {
                const double x = mid.x + i * d_, y = mid.y + j * d_;
                const double p = Spiked(i, j) ? kP0 + kSpike : kP0;
                // The third value is the right image's x, so the parallax comes back as x - z, as
                // Parallax() computes it.
                tin_.AddPoint(x, y, x - p);
            }
        }
        tin_.TrimPoints();
        ASSERT_TRUE(tin_.Build(0.0));
    }
    // The centre spike has its whole window inside the grid, while the corner spike does not.
    // Together they cover the filtered and the untouched case.
    static bool Spiked(int i, int j) { return (i == 0 && j == 0) || (i == -kHalf && j == -kHalf); }
    // The grid is 9 by 9 with offsets from -4 to 4, so the centre (0, 0) is point 4 * 9 + 4 = 40.
    static int Index(int i, int j) { return (j + kHalf) * (2 * kHalf + 1) + (i + kHalf); }
    double Parallax(int i, int j) const {
        const CXYZTin& p = tin_.points[Index(i, j)];
        return p.x - p.z;
    }

    static constexpr double kInterval = 0.1;
    static constexpr double kP0 = 1.6;
    static constexpr double kSpike = 0.05;
    static constexpr int kHalf = 4;
    double d_ = 0.0;
    CTin tin_;
};

TEST_F(FilterTest, MedianOfThreeByThreeRemovesASingleSpike) {
    // The filter changes the TIN in place. Around the centre the nine sorted parallaxes are eight
    // of 1.60 and one of 1.65, and the fifth of them is 1.60.
    ASSERT_TRUE(pair_.MedianFilterTin(model().m_polylines[0], kInterval, tin_));
    EXPECT_NEAR(Parallax(0, 0), kP0, 1e-9);
    // Its neighbours keep p0: one spike among nine samples.
    EXPECT_NEAR(Parallax(1, 0), kP0, 1e-9);
    EXPECT_NEAR(Parallax(-1, 1), kP0, 1e-9);
    // A vertex whose window leaves the TIN keeps its parallax.
    EXPECT_NEAR(Parallax(-kHalf, -kHalf), kP0 + kSpike, 1e-9);
}

TEST_F(FilterTest, MeanTakesTheDiagonalsAndTheVertexItself) {
    // Five samples count, the vertex and its four diagonal neighbours. For the centre that is (4 *
    // 1.60 + 1.65) / 5 = 1.61.
    ASSERT_TRUE(pair_.MeanFilterTin(model().m_polylines[0], kInterval, tin_));
    EXPECT_NEAR(Parallax(0, 0), kP0 + kSpike / 5.0, 1e-9);
    // Row and column neighbours do not sample the spike; diagonal ones do, from the
    // unfiltered values.
    EXPECT_NEAR(Parallax(1, 0), kP0, 1e-9);
    // The sample from the centre must still be 1.65 here. Had its filtered 1.61 been used, the
    // result would be 1.602.
    EXPECT_NEAR(Parallax(1, 1), kP0 + kSpike / 5.0, 1e-9);
    EXPECT_NEAR(Parallax(-kHalf, -kHalf), kP0 + kSpike, 1e-9);
}

TEST_F(FilterTest, CancelledFilterStopsWithWhatIsDone) {
    platform::RecordingProgress progress;
    // Cancelling at the very first check means that no vertex has been changed, so the spike must
    // still be there afterwards.
    progress.CancelAtCheck(1);
    pair_.m_progress = &progress;
    EXPECT_FALSE(pair_.MedianFilterTin(model().m_polylines[0], kInterval, tin_));
    EXPECT_NEAR(Parallax(0, 0), kP0 + kSpike, 1e-12);
    EXPECT_EQ(progress.statuses.at(0), "Filtering...");
    // The upper end of the progress is the number of vertices.
    EXPECT_EQ(progress.upper(), tin_.points.GetSize());
}

TEST_F(SurfaceTest, TrimmingRemovesTrianglesOutsideTheAreaAndSharpBorders) {
    ASSERT_TRUE(pair_.OpenPair(&model(), 0, false, false, false, false));
    // A grid of normal triples over twice the area, plus a far point that makes slivers.
    CPolyline inNormal = model().m_polylines[0];
    // The outline needs both conversions, in this order, because the TIN to be trimmed is in
    // normal triples and not in ground coordinates.
    ASSERT_TRUE(pair_.PolylineGroundToModel(inNormal));
    ASSERT_TRUE(pair_.PolylineModelToNormalTriple(inNormal));
    double x0, x1, y0, y1, z0, z1;
    inNormal.GetExtent(x0, x1, y0, y1, z0, z1);
    const double w = x1 - x0, h = y1 - y0;
    CTin tin;
    for (int j = 0; j <= 20; ++j) {
        for (int i = 0; i <= 20; ++i) {
            // The nodes begin half a width and half a height outside the outline and go on in
            // tenths, so the grid spans twice its width and height. About a quarter of the 800
            // triangles can lie inside.
            const double x = x0 - w / 2 + i * w / 10, y = y0 - h / 2 + j * h / 10;
            tin.AddPoint(x, y, x - kFocal * kBase / kFlyingHeight);
        }
    }
    tin.TrimPoints();
    ASSERT_TRUE(tin.Build(0.0));
    // Trimming works in place; the untouched TIN stays for comparing the triangle counts.
    CTin kept = tin;
    pair_.TrimSurfaceTin(0, true, true, false, kept);
    ASSERT_GT(kept.triangles.GetSize(), 0);
    EXPECT_LT(kept.triangles.GetSize(), tin.triangles.GetSize() / 2);
    for (int t = 0; t < kept.triangles.GetSize(); ++t) {
        double xs[3], ys[3], zs[3];
        kept.GetTriangleCorners(t, xs[0], ys[0], zs[0], xs[1], ys[1], zs[1], xs[2], ys[2], zs[2]);
        EXPECT_TRUE(
            inNormal.ContainsPoint((xs[0] + xs[1] + xs[2]) / 3, (ys[0] + ys[1] + ys[2]) / 3));
        // Removing triangles shortens the list, so neighbour numbers have to follow. One left from
        // before the trimming could point past the new end.
        int nb[3];
        kept.GetNeighbours(t, nb[0], nb[1], nb[2]);
        for (int n : nb)
            EXPECT_LT(n, kept.triangles.GetSize());
        // No mark may be left on the triangles that stay.
        EXPECT_EQ(kept.triangles[t].mark, 0);
    }
}

}  // namespace
