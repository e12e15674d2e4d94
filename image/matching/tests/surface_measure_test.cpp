// Measuring a surface over a generated stereo pair with a known parallax field, by correlation
// and by least squares: flat images, nodes outside the region, preconditions, cancel and row
// parallax.
#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "core/geometry/polyline.h"
#include "image/matching/area_matcher.h"
#include "image/matching/tests/synthetic_pair.h"
#include "platform/base/progress.h"

namespace {

using synth::Grey;

// Values stay between 17 and 43 pixels. Along a row the slope is at most 8/70, about 0.11, so
// right-image columns keep the order of the left ones and the repeated substitution that renders
// the right image converges.
double Parallax(double x, double y) {
    return 30.0 + 8.0 * std::sin(x / 70.0) + 5.0 * std::cos(y / 55.0);
}

// Owns both pyramids. The matcher is given their addresses, so a pair has to outlive the matcher
// that uses it.
struct StereoPair {
    CImagePyramid left;
    CImagePyramid right;
};

StereoPair MakePair(bool flat = false) {
    Grey l;
    Grey r;
    if (flat) {
        // A single grey value leaves every shift equally good, so nothing can be matched.
        l = r = Grey(320, 240, 128);
    } else {
        // The fixed seed makes every run see the same images, which the numeric limits below
        // depend on.
        synth::Texture texture(31);
        synth::RenderEpipolarPair(320, 240, texture, Parallax, l, r);
    }
    StereoPair p;
    BuildImagePyramid(synth::ToDib(l), p.left);
    BuildImagePyramid(synth::ToDib(r), p.right);
    return p;
}

// A region in stereo-point form: z is the true right-image column at each vertex.
CPolyline Region(std::initializer_list<std::pair<double, double>> corners) {
    CPolyline region;
    // For the corner (80, 40) the parallax is about 41.0, so z is about 39.0. Only the corners
    // carry true values; the surface between them has to be measured.
    for (auto [x, y] : corners)
        region.AddVertex(CVertex(x, y, x - Parallax(x, y)));
    region.SetClosed();
    return region;
}

// The errors are in right-image columns and cover the valid nodes only, so they say nothing about
// how many nodes failed.
struct Outcome {
    int inside = 0;
    int valid = 0;
    double worst = 0.0;
    double rms = 0.0;
};

Outcome Judge(const std::vector<CXYZ>& grid, const CPolyline& region) {
    Outcome o;
    double sum = 0.0;
    for (const CXYZ& p : grid) {
        if (!region.ContainsPoint(p.x, p.y))
            continue;
        ++o.inside;
        // A nonzero selected marks a node without an accepted match; its z must not enter the
        // error.
        if (p.selected != 0)
            continue;
        ++o.valid;
        // The left camera sees surface point x at column x, the right one at x - parallax.
        const double error = p.z - (p.x - Parallax(p.x, p.y));
        o.worst = std::max(o.worst, std::fabs(error));
        sum += error * error;
    }
    // With no valid node the result is 0, which looks like a perfect fit. The tests therefore
    // check the valid count alongside it.
    o.rms = o.valid ? std::sqrt(sum / o.valid) : 0.0;
    return o;
}

CAreaMatcher::SurfaceInput Input(const CPolyline& region, int step) {
    CAreaMatcher::SurfaceInput in;
    in.baseStep = step;
    // Holds the address only, so the region must stay alive until measuring is done.
    in.region = &region;
    return in;
}

TEST(SurfaceMeasure, CorrelationRecoversTheParallaxField) {
    StereoPair pair = MakePair();
    CPolyline region = Region({{80, 40}, {290, 40}, {290, 200}, {80, 200}});
    CAreaMatcher m;
    // The last argument has to be nonzero: PreconditionsAndCancel expects a matcher given 0 to
    // refuse to measure.
    m.SetPyramids(&pair.left, &pair.right, 1);
    platform::RecordingProgress progress;
    m.SetProgress(&progress);
    std::vector<CXYZ> grid;
    ASSERT_EQ(m.MeasureSurfaceCorr(Input(region, 8), grid), 1);
    const Outcome o = Judge(grid, region);
    // The product is taken before the division, so integer arithmetic does not round the 80
    // percent share down to nothing.
    EXPECT_GT(o.valid, o.inside * 8 / 10) << o.valid << " of " << o.inside;
    EXPECT_LT(o.rms, 0.15);
    EXPECT_LT(o.worst, 0.5);
    EXPECT_EQ(progress.statuses.front(), "Measuring Surface...");
    // The last pass runs at full resolution.
    EXPECT_NE(std::find_if(progress.statuses.begin(), progress.statuses.end(),
                           [](const std::string& t) {
                               // Searching backwards from position 0 can match only at the start,
                               // so this is a prefix test; the percentage after the bracket may be
                               // anything.
                               return t.rfind("Measuring Surface...   1/1 ( ", 0) == 0;
                           }),
              progress.statuses.end());
}

TEST(SurfaceMeasure, LeastSquaresRecoversTheParallaxField) {
    StereoPair pair = MakePair();
    CPolyline region = Region({{80, 40}, {290, 40}, {290, 200}, {80, 200}});
    CAreaMatcher m;
    m.SetPyramids(&pair.left, &pair.right, 1);
    m.SetMinContrast(2.0);
    std::vector<CXYZ> grid;
    ASSERT_EQ(m.MeasureSurfaceLsm(Input(region, 8), grid), 1);
    const Outcome o = Judge(grid, region);
    EXPECT_GT(o.valid, o.inside * 8 / 10) << o.valid << " of " << o.inside;
    // Least squares is held to a third of the error allowed for correlation on the same pair and
    // region.
    EXPECT_LT(o.rms, 0.05);
    EXPECT_LT(o.worst, 0.3);
}

TEST(SurfaceMeasure, FlatImagesGiveNoMatch) {
    StereoPair pair = MakePair(true);
    CPolyline region = Region({{80, 40}, {290, 40}, {290, 200}, {80, 200}});
    for (int lsm : {0, 1}) {
        CAreaMatcher m;
        m.SetPyramids(&pair.left, &pair.right, 1);
        std::vector<CXYZ> grid;
        // The return value is left unchecked in both branches: what counts is that no node is
        // reported as matched.
        if (lsm)
            m.MeasureSurfaceLsm(Input(region, 8), grid);
        else
            m.MeasureSurfaceCorr(Input(region, 8), grid);
        EXPECT_EQ(Judge(grid, region).valid, 0) << lsm;
    }
}

TEST(SurfaceMeasure, NodesOutsideTheRegionAreNeverMatched) {
    StereoPair pair = MakePair();
    // An L-shaped region: the upper right quarter of its extent lies outside.
    CPolyline region = Region({{80, 40}, {180, 40}, {180, 120}, {290, 120}, {290, 200}, {80, 200}});
    CAreaMatcher m;
    m.SetPyramids(&pair.left, &pair.right, 1);
    std::vector<CXYZ> grid;
    ASSERT_EQ(m.MeasureSurfaceCorr(Input(region, 8), grid), 1);
    int outside = 0;
    // The grid spans the region's bounding rectangle, so it also holds nodes that lie outside the
    // outline.
    for (const CXYZ& p : grid) {
        if (region.ContainsPoint(p.x, p.y))
            continue;
        ++outside;
        EXPECT_EQ(p.selected, 1);
        EXPECT_EQ(p.mark, 0);  // rejected as outside, not by matching
    }
    // The missing quarter is 110 x 80 pixels, about 137 nodes at a step of 8, so the lower limit
    // proves that the loop above really tested some.
    EXPECT_GT(outside, 100);
    EXPECT_GT(Judge(grid, region).valid, 200);
}

TEST(SurfaceMeasure, PreconditionsAndCancel) {
    StereoPair pair = MakePair();
    CPolyline region = Region({{80, 40}, {290, 40}, {290, 200}, {80, 200}});
    std::vector<CXYZ> grid;
    CAreaMatcher noCopies;
    noCopies.SetPyramids(&pair.left, &pair.right, 0);
    EXPECT_EQ(noCopies.MeasureSurfaceCorr(Input(region, 8), grid), 0);
    CAreaMatcher m;
    m.SetPyramids(&pair.left, &pair.right, 1);
    // A step of 0 gives no grid spacing and is refused.
    EXPECT_EQ(m.MeasureSurfaceCorr(Input(region, 0), grid), 0);
    // Two vertices enclose no area, even though the outline is set closed.
    CPolyline two = Region({{80, 40}, {290, 40}});
    EXPECT_EQ(m.MeasureSurfaceCorr(Input(two, 8), grid), 0);
    // The flag is nonzero by default, as the other runs rely on; clearing it makes the call
    // refuse.
    CAreaMatcher::SurfaceInput none = Input(region, 8);
    none.modeFlag1 = 0;
    EXPECT_EQ(m.MeasureSurfaceCorr(none, grid), 0);
    // The second mode flag runs the edge pre-pass, whose edge image stays in the driver.
    CAreaMatcher::SurfaceInput edges = Input(region, 8);
    edges.modeFlag2 = 1;
    EXPECT_EQ(m.MeasureSurfaceCorr(edges, grid), 1);
    // The edge image has one value per pixel at full resolution.
    EXPECT_EQ(m.EdgeImage().size(), 320u * 240u);

    platform::RecordingProgress progress;
    progress.CancelAtCheck(5);
    m.SetProgress(&progress);
    EXPECT_EQ(m.MeasureSurfaceCorr(Input(region, 8), grid), 0);
    // A refused precondition also returns 0, so this flag is what tells a cancelled run apart.
    EXPECT_EQ(m.Cancelled(), 1);
}

}  // namespace

namespace {

// CheckParallax estimates the row offset first, and MeasureSurfaceLsmY then takes that estimate,
// not the true 1.6, so an error in the first step would show in the second.
TEST(SurfaceMeasure, RowParallaxIsMeasuredThenUsed) {
    // The right camera sits 1.6 rows lower: a surface point of left row y appears on the
    // right in row y + 1.6.
    constexpr double kRowParallax = 1.6;
    synth::Texture texture(37);
    Grey l = synth::Render(320, 240, texture, [](int x, int y, double& tx, double& ty) {
        tx = x;
        ty = y;
    });
    Grey r = synth::Render(320, 240, texture, [](int x, int y, double& tx, double& ty) {
        // Right row y shows left row y - 1.6, which is the mapping above turned round. The
        // parallax must be taken at this row, since it belongs to the surface point and not to the
        // right-image row.
        ty = y - kRowParallax;
        double u = x + Parallax(x, ty);
        // Solves u - Parallax(u, ty) = x by substitution. The first guess is off by less than 5
        // pixels and each round shrinks that to at most 8/70, so six rounds leave about 0.00001
        // pixel.
        for (int n = 0; n < 6; ++n)
            u = x + Parallax(u, ty);
        tx = u;
    });
    StereoPair pair;
    BuildImagePyramid(synth::ToDib(l), pair.left);
    BuildImagePyramid(synth::ToDib(r), pair.right);
    CPolyline region = Region({{80, 40}, {290, 40}, {290, 200}, {80, 200}});
    CAreaMatcher m;
    m.SetPyramids(&pair.left, &pair.right, 1);
    m.SetMinContrast(2.0);
    platform::RecordingProgress progress;
    m.SetProgress(&progress);
    std::vector<CXYZ> grid;
    double rowParallax = 0.0;
    ASSERT_EQ(m.CheckParallax(Input(region, 8), grid, rowParallax), 1);
    // A positive value means that the point appears in a higher-numbered row on the right.
    EXPECT_NEAR(rowParallax, kRowParallax, 0.15);
    EXPECT_EQ(progress.statuses.front(), "Checking parallax...");

    ASSERT_EQ(m.MeasureSurfaceLsmY(Input(region, 8), grid, rowParallax), 1);
    const Outcome o = Judge(grid, region);
    // The limits are looser than in the least-squares test without row offset: 70 percent of the
    // nodes, and an error of 0.15.
    EXPECT_GT(o.valid, o.inside * 7 / 10) << o.valid << " of " << o.inside;
    EXPECT_LT(o.rms, 0.15);
}

}  // namespace
