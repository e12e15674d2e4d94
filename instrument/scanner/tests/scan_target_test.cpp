// The target scan: ellipse fits on exact outlines, the choice of the steadiest levels, the
// segmentation of threshold images, centres found on synthetic target clouds with noise, and
// whole target scans against the simulated scanner whose angle scans see a target.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "instrument/scanner/scan_target.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "instrument/scanner/tests/target_scene.h"
#include "pointcloud/cl3_header.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"
#include "tests/support/file_bytes.h"

namespace scan_target_test {
namespace {

constexpr double kPi = 3.141592653589793;
// Factor from degrees to radians; dividing by it goes back. The clouds and jobs here are described
// in degrees while the ellipses come out of cloud profiles in radians, so it is needed wherever
// the two meet.
constexpr double kRad = kPi / 180.0;
using Ellipse = CScanComm::Ellipse;

// The smallest document a cloud set can work with: it shows all layers, stays at station 0 and
// layer "0", and swallows the message about files that cannot be opened.
class TargetDocument : public CPtCldSetDocument {
public:
    bool IsLayerShown(const std::string&, std::int32_t, const CPtCldSetDocument*) const override {
        return true;
    }
    std::int32_t GetCurrentStationId() const override { return 0; }
    int GetUndoDepth() const override { return 3; }
    std::string GetCurrentLayerName() const override { return "0"; }
    void ShowCannotOpen(const std::string&) override {}
};

// Points of an ellipse with semi-axes a and b, first turned by t and then moved to (cx, cy). They
// are evenly spaced in the parameter u, not along the curve, and the start point is not repeated
// at the end because i stops at n - 1.
std::vector<CXYZ0> OutlinePoints(double a, double b, double t, double cx, double cy, int n) {
    std::vector<CXYZ0> points;
    for (int i = 0; i < n; ++i) {
        const double u = 2.0 * kPi * i / n;
        const double x = a * std::cos(u), y = b * std::sin(u);
        points.emplace_back(x * std::cos(t) - y * std::sin(t) + cx,
                            x * std::sin(t) + y * std::cos(t) + cy, 0.0);
    }
    return points;
}

// Angles equal modulo pi (an ellipse turned by pi is itself).
double AngleGapModPi(double a, double b) {
    // The remainder lies between 0 and pi, and the way round may be the shorter one: 0.1 and 3.1
    // differ by 3.0, but as ellipse directions only by about 0.1416.
    double d = std::fmod(std::fabs(a - b), kPi);
    return std::min(d, kPi - d);
}

// The same ellipse can be written in two ways: (a, b, t) and (b, a, t plus a quarter turn). The
// fit may return either, so the test accepts both but requires axes and rotation to belong to the
// same one.
TEST(TargetEllipse, RecoversRotatedEllipsesAsEquivalentOnes) {
    struct Case {
        double a, b, t, cx, cy;
    } cases[] = {
        {3e-3, 2e-3, 0.4, 0.21, -0.05},  // an elliptic target seen off the axis
        {2e-3, 3e-3, 1.2, -0.7, 0.3},    // turned beyond pi/4: comes back with axes swapped
        {5.0, 2.0, -0.6, 30.0, 12.0},
        {1e-3, 0.9e-3, 2.5, 1.1, 0.02},  // nearly a circle
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "a " << c.a << " b " << c.b << " t " << c.t);
        Ellipse e;
        ASSERT_EQ(CScanComm::FitEllipse(OutlinePoints(c.a, c.b, c.t, c.cx, c.cy, 40), e), 1);
        EXPECT_EQ(e.valid, 1);
        // The conic's normal equations lose some digits at target scale.
        const double tol = 2e-5 * std::max(c.a, c.b);
        // The tolerance grows with the ellipse: for a semi-axis of 3e-3 it is 6e-8, for one of 5.0
        // it is 1e-4. A fixed tolerance would be either meaningless for the small outlines or too
        // strict for the large one.
        EXPECT_NEAR(e.cx, c.cx, tol);
        EXPECT_NEAR(e.cy, c.cy, tol);
        const bool same = std::fabs(e.a - c.a) < tol && std::fabs(e.b - c.b) < tol &&
                          AngleGapModPi(e.rotation, c.t) < 1e-4;
        // Adding a quarter turn to the fitted rotation undoes the exchange of the axes, so it can
        // be compared with the angle the outline was made with.
        const bool swapped = std::fabs(e.a - c.b) < tol && std::fabs(e.b - c.a) < tol &&
                             AngleGapModPi(e.rotation + kPi / 2.0, c.t) < 1e-4;
        EXPECT_TRUE(same || swapped) << "a " << e.a << " b " << e.b << " t " << e.rotation;
    }
}

TEST(TargetEllipse, RefusesAxisAlignedOutlinesAndTooFewPoints) {
    // x^2 / 100 + y^2 / 25 = 1 through whole-number points: the cross term comes out exactly 0.
    const std::vector<CXYZ0> aligned = {{10, 0, 0}, {-10, 0, 0}, {0, 5, 0},  {0, -5, 0},
                                        {6, 4, 0},  {-6, 4, 0},  {6, -4, 0}, {-6, -4, 0},
                                        {8, 3, 0},  {-8, 3, 0},  {8, -3, 0}, {-8, -3, 0}};
    Ellipse e;
    // The points lie symmetrically about both axes, so the sums with x * y cancel exactly. The fit
    // reports such an outline as failed, although it is a proper ellipse; callers must expect a 0
    // here as well as for bad data.
    EXPECT_EQ(CScanComm::FitEllipse(aligned, e), 0);
    EXPECT_EQ(e.valid, 0);
    // A conic has five free coefficients, so four points cannot determine it, however well they
    // lie on an ellipse.
    const auto four = OutlinePoints(3, 2, 0.4, 1, 1, 4);
    EXPECT_EQ(CScanComm::FitEllipse(four, e), 0);
    // A hyperbola's points give a negative semi-axis square.
    std::vector<CXYZ0> hyperbola;
    // Points of x^2 - y^2 = 1 moved by (0.3, 0.2). Both branches are used, and only x = 3 takes
    // the negative root. The number of points is sufficient, so the refusal comes from the shape.
    for (double x : {1.5, 2.0, 3.0, -1.5, -2.0, -3.0})
        hyperbola.emplace_back(x + 0.3, std::sqrt(x * x - 1.0) * (x > 2.5 ? -1 : 1) + 0.2, 0);
    EXPECT_EQ(CScanComm::FitEllipse(hyperbola, e), 0);
}

// Builds a valid fit from degrees. The second semi-axis is only 0.8 of the first, so the radius of
// 0.1 expected later shows that EllipseSpread reports the larger semi-axis and not an average.
Ellipse At(double cxDeg, double cyDeg, double rDeg = 0.1) {
    Ellipse e;
    e.a = rDeg * kRad, e.b = 0.8 * rDeg * kRad, e.cx = cxDeg * kRad, e.cy = cyDeg * kRad;
    e.valid = 1;
    return e;
}

// A window is named by its middle level, so 4 stands for levels 3 to 5. The spread is the largest
// distance of a centre from the mean: centres 1.001, 1.0 and 1.002 have the mean 1.001 and the
// spread 0.001; centres 2, 2.01 and 2 give two thirds of 0.01.
TEST(TargetEllipse, TheSteadiestWindowOfThreeLevelsGivesTheCentre) {
    const Ellipse none;
    struct Case {
        const char* what;
        std::vector<Ellipse> levels;
        int window;
        double spread;  // degrees
    } cases[] = {
        {"the steadiest window",
         {At(1, 1), At(1.5, 1), At(1.2, 1), At(1.001, 1), At(1.0, 1), At(1.002, 1), At(3, 1),
          At(4, 1), At(5, 1)},
         4,
         0.001},
        {"equal spreads keep the lower level",
         {At(2, 0), At(2.01, 0), At(2, 0), At(2.01, 0), At(2, 0), At(2.01, 0), At(2, 0),
          At(2.01, 0), At(2, 0)},
         1,
         2.0 / 3 * 0.01},
        {"fits only at 0.1 and 0.9",
         {At(1, 1), none, none, none, none, none, none, none, At(1, 1)},
         -1,
         0},
        {"an invalid level inside a window counts only the valid ones",
         {none, none, none, At(7, 7), none, At(7.004, 7), none, none, none},
         4,
         0.002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // SteadiestWindow gets a bare pointer and reads nine levels from it, so a shorter list in
        // the table would be read past its end. The check stops the test before that.
        ASSERT_EQ(c.levels.size(), 9u);
        // A window with a single valid fit has no spread to judge and is not chosen; otherwise its
        // 0 would beat real windows. That is why fits only at the first and last level give -1,
        // and why 7 and 7.004 win through window 4, the only one holding both.
        EXPECT_EQ(CScanComm::SteadiestWindow(c.levels.data()), c.window);
        if (c.window < 0)
            continue;
        double cx = 0, cy = 0, r = 0, spread = 0;
        ASSERT_EQ(CScanComm::EllipseSpread(c.levels.data(), c.window - 1, c.window + 1, cx, cy, r,
                                           spread),
                  1);
        EXPECT_NEAR(spread, c.spread, 1e-9);
        EXPECT_NEAR(r, 0.1, 1e-9);
    }
    double cx, cy, r, spread;
    // All nine levels are valid and equal, so the refusals below can come only from the bounds:
    // one before the first level, one past index 8, and one where the first lies after the last.
    const std::vector<Ellipse> all(9, At(1, 1));
    for (auto [first, last] : {std::pair{-1, 1}, {7, 9}, {5, 4}})
        EXPECT_EQ(CScanComm::EllipseSpread(all.data(), first, last, cx, cy, r, spread), 0);
}

// Crossings are interpolated between neighbouring vertices: from 0 to 10 the level 5 is met
// halfway, at 0.5. The profile 0, 10, 0, 10, 0 crosses at 0.5, 1.5, 2.5 and 3.5, and only the
// outer two are kept, so a dark spot inside the target adds no edge points.
TEST(TargetEllipse, ProfileCrossingsTakeTheFirstAndTheLast) {
    struct Case {
        std::vector<double> intensities;
        std::vector<double> at;  // x of the crossings appended
    } cases[] = {
        {{0, 10}, {0.5}},
        {{0, 10, 0}, {0.5, 1.5}},
        {{0, 10, 0, 10, 0}, {0.5, 3.5}},  // four crossings: the first and the last
        {{5, 10, 5}, {0.0, 2.0}},         // at the threshold counts as below it
        {{0, 4, 0}, {}},
    };
    for (const Case& c : cases) {
        // In a profile x is the position along the column and z the intensity; y plays no part in
        // these cases.
        CPolyline profile;
        for (std::size_t i = 0; i < c.intensities.size(); ++i)
            profile.AddVertex(CVertex(static_cast<double>(i), 0.0, c.intensities[i]));
        // A point already in the list shows that crossings are appended and nothing is cleared.
        // The cloud-wide collection of edge points can thus use one list for many columns, and the
        // crossings are checked from index 1 on.
        std::vector<CXYZ0> points = {{-9, -9, -9}};
        EXPECT_EQ(CScanComm::ProfileLevelCrossings(profile, 5.0, points),
                  static_cast<int>(c.at.size()));
        ASSERT_EQ(points.size(), c.at.size() + 1);
        for (std::size_t i = 0; i < c.at.size(); ++i) {
            EXPECT_NEAR(points[i + 1].x, c.at[i], 1e-12);
            EXPECT_NEAR(points[i + 1].z, 5.0, 1e-12);
        }
    }
}

TEST(TargetEllipse, OutlinePolylineAndResiduals) {
    Ellipse e;
    e.a = 2, e.b = 1, e.rotation = 0.3, e.cx = 5, e.cy = -1;
    CPolyline line;
    MakeEllipsePolyline(e, line);
    // One vertex per degree. The outline is closed by its flag, so the start vertex is not
    // repeated as a 361st.
    EXPECT_EQ(line.GetCount(), 360);
    EXPECT_TRUE(line.IsClosed());
    std::vector<CXYZ0> points;
    for (int i = 0; i < line.GetCount(); ++i)
        points.emplace_back(line.GetVertex(i)->x, line.GetVertex(i)->y, 0);
    std::vector<double> residuals;
    double rms = 1, maximum = 1;
    const std::vector<double> p = {2, 1, 0.3, 5, -1};
    // The parameters are the two semi-axes, the rotation and then the centre. The circle of radius
    // 2 shares the centre of the ellipse, whose short semi-axis is 1, so the gap is largest along
    // that axis.
    ASSERT_TRUE(EllipseFitResiduals({2, 2, 0, 5, -1}, points, residuals, rms, maximum));
    EXPECT_GT(maximum, 0.5) << "a circle of radius 2 misses the ellipse by up to 1";
    // The two helpers treat a wrong number of parameters differently: the residuals throw, while
    // the polyline returns false. An empty point list is not an exception but a plain false.
    EXPECT_THROW(EllipseFitResiduals({1, 2, 3, 4}, points, residuals, rms, maximum),
                 std::invalid_argument);
    EXPECT_FALSE(EllipseFitResiduals(p, {}, residuals, rms, maximum));
    CPolyline other;
    ASSERT_TRUE(EllipseToPolyline(p, other));
    EXPECT_EQ(other.GetCount(), 360);
    EXPECT_FALSE(EllipseToPolyline({1, 2}, other));
}

TEST(TargetEllipse, StepZoomAndSizeFromTheAngle) {
    struct Case {
        double metres;
        int zoom;
    } cases[] = {{-1, 1}, {0, 1}, {0.5, 4}, {9, 4}, {9.01, 3}, {25, 3}, {60, 2}, {60.5, 0}};
    // Each upper limit belongs to its own step: 9 m still gives 4 and 9.01 m gives 3. Zero and
    // negative distances fall back to 1, and anything beyond 60 m gives 0, which callers must be
    // ready for.
    for (const Case& c : cases)
        EXPECT_EQ(CScanComm::StepZoomForDistance(c.metres), c.zoom) << c.metres;
    // The angle is the radius seen from the scanner, in degrees, and the result is the diameter: 2
    // * 10 m * 0.003 = 0.06 m.
    EXPECT_NEAR(CScanComm::TargetSizeFromAngle(10.0, std::atan(0.003) / kRad), 0.06, 1e-12);
}

// A value at its limit is still accepted: 10 seconds of arc gives no text, 10.5 does. The size
// counts only when the check flag is set, so 0.5 m passes in the first row, and its error keeps
// the sign: 0.0455 - 0.06 = -0.0145.
TEST(TargetEllipse, WarningsAreGivenOnlyAboveTheLimits) {
    struct Case {
        double angleError, distError, size;
        bool check;
        std::string text;
    } cases[] = {
        {10.0 / 3600, 0.01, 0.5, false, ""},
        {10.0 / 3600, 0.01, 0.065, true, ""},
        {10.5 / 3600, 0.01, 0.06, true, "Angle error is too large. (Error:10.50[\"])\n"},
        {1.0 / 3600, 0.0125, 0.06, false, "Distance error is too large. (Error:0.0125[m])\n"},
        {11.0 / 3600, 0.02, 0.0455, true,
         "Angle error is too large. (Error:11.00[\"])\n"
         "Distance error is too large. (Error:0.0200[m])\n"
         "Target size error is too large. (Size:0.0455[m],Error:-0.0145[m])\n"},
    };
    for (const Case& c : cases) {
        TARGET_SCAN_RESULT r;
        // The angle error is kept in degrees and shown in seconds of arc, hence the division by
        // 3600 in the table.
        r.angleError = c.angleError, r.distError = c.distError, r.targetSize = c.size;
        EXPECT_EQ(TargetResultWarnings(r, c.check, 0.06, 0.01), c.text);
    }
}

// ---------------------------------------------------------------- synthetic target clouds

// A grid cloud seen from the origin as an angle scan leaves it: `lines` scan lines from
// `h0` (degrees) to the right, `points` points per line from the elevation `top` down,
// each at `distance` metres with the intensity of `scene` (azimuth, elevation in degrees),
// moved by `noise` metres of Gaussian noise in each coordinate.
struct CloudSpec {
    int lines = 60, points = 60;
    // With the defaults the step is 0.6 / 60 = 0.01 degrees in both directions. The ends h1 and
    // bottom lie one step beyond the last sample: the last line stands at 10.59 and the lowest
    // point at 4.71, numbers that return in the image tests.
    double h0 = 10.0, h1 = 10.6, top = 5.3, bottom = 4.7;
    double distance = 20.0;
    double noise = 0.0;
    unsigned seed = 1;
    // Has to be set before Make is called, because calling an empty std::function throws.
    std::function<double(double, double)> scene;
};

// The set holds the address of doc and writes below dir, so both are declared before it: members
// are destroyed in reverse order, and the set goes first while its document and folder still
// exist.
struct CloudBench {
    testsupport::TempDir dir;
    TargetDocument doc;
    CPtCldSet set;
    CloudBench() {
        // The folder is made before the set is told of it, so that the first cloud finds a place
        // for its files.
        std::filesystem::create_directories(dir.path() + "/pointcloud_tmp");
        set.SetDocument(&doc);
        set.SetFolder(dir.path() + "/pointcloud_tmp/");
    }
    // Appends a cloud to the set and returns a reference to it. The steps have a fixed order:
    // announce the grid, add the lines one by one, then finish with the header. The tests here are
    // done with one cloud before they make the next.
    CPtCldEx& Make(const CloudSpec& s, const std::string& name = "TGT") {
        EXPECT_TRUE(set.AddScanCloud(dir.path() + "/" + name, s.lines, s.points));
        std::mt19937 rng(s.seed);
        // A normal distribution requires a deviation above zero, so a cloud without noise gets 1.0
        // here. That number has no effect, because the generator is then not drawn from at all.
        std::normal_distribution<double> gauss(0.0, s.noise > 0 ? s.noise : 1.0);
        const double dH = (s.h1 - s.h0) / s.lines, dV = (s.top - s.bottom) / s.points;
        for (int i = 0; i < s.lines; ++i) {
            std::vector<PTCLD_POINT> row(static_cast<std::size_t>(s.points));
            for (int j = 0; j < s.points; ++j) {
                const double h = s.h0 + i * dH, v = s.top - j * dV;
                PTCLD_POINT& p = row[static_cast<std::size_t>(j)];
                AnglesDistanceToXYZ(h, v, s.distance, p.x, p.y, p.z);
                if (s.noise > 0) {
                    p.x += gauss(rng), p.y += gauss(rng), p.z += gauss(rng);
                }
                // The intensity comes from the undisturbed direction, not from the moved point.
                // Noise thus shifts where a brightness is seen but leaves the brightness itself
                // exact.
                p.intensity = static_cast<float>(s.scene(h, v));
            }
            EXPECT_TRUE(set.AddPointArray(row, i));
        }
        CL3_HEADER header;
        // The header stores horizontal start and end in params 2 and 4 and vertical start and end
        // in 3 and 5. The vertical angles carry the opposite sign of the elevations used here, so
        // a top of 5.3 is stored as -5.3.
        header.params[2] = static_cast<float>(s.h0);
        header.params[4] = static_cast<float>(s.h1);
        header.params[3] = static_cast<float>(-s.top);
        header.params[5] = static_cast<float>(-s.bottom);
        EXPECT_TRUE(set.FinishLastCloud(header));
        return set.GetCloud(set.GetCloudCount() - 1);
    }
};

// A bright disc of `radius` degrees on a dark background with an edge 0.03 degrees wide.
std::function<double(double, double)> Disc(double hc, double vc, double radius) {
    // The horizontal offset is scaled by the cosine of the elevation, which makes the disc round
    // as seen from the scanner. The edge is a linear ramp centred on the radius: full 1800 from
    // 0.015 degrees inside, 1050 on the radius, 300 from 0.015 outside.
    return [=](double h, double v) {
        const double dh = (h - hc) * std::cos(vc * kRad), dv = v - vc;
        const double edge = std::clamp((radius - std::hypot(dh, dv)) / 0.03 + 0.5, 0.0, 1.0);
        return 300.0 + 1500.0 * edge;
    };
}

TEST(TargetCloud, CentresOfDiscsAreFoundThroughNoise) {
    // A 0.1 m target at 20 m (0.143 degrees of radius) in a window of 0.6 degrees,
    // 0.01 degrees per point; positions disturbed by 1, 2 and 5 mm.
    const double radius = std::atan(0.05 / 20.0) / kRad;
    for (double noiseMm : {0.0, 1.0, 2.0, 5.0}) {
        CloudBench bench;
        double sum = 0, worst = 0;
        int found = 0;
        const int runs = 12;
        for (int k = 0; k < runs; ++k) {
            // The centres move by fractions of the 0.01 degree step, so they do not all sit on
            // grid points where symmetry would flatter the fit. For k = 5 the centre is at 10.2755
            // and 4.976.
            const double hc = 10.25 + 0.01 * (k % 4) + 0.0031 * k, vc = 4.95 + 0.013 * (k % 3);
            CloudSpec spec;
            spec.noise = noiseMm / 1000.0;
            // The same twelve seeds and centres serve each noise level, so the printed errors
            // differ through the size of the noise and not through another choice of samples.
            spec.seed = 100 + k;
            spec.scene = Disc(hc, vc, radius);
            CPtCldEx& cloud = bench.Make(spec, "TGT" + std::to_string(k));
            Ellipse levels[9];
            ASSERT_EQ(CScanComm::FitTargetEllipses(cloud, CXYZ0(), levels), 1);
            const int w = CScanComm::SteadiestWindow(levels);
            // A run without a steady window is left out of the mean, but it is not forgiven: the
            // count after the loop must reach all twelve.
            if (w < 0)
                continue;
            double cx = 0, cy = 0, r = 0, spread = 0;
            ASSERT_EQ(CScanComm::EllipseSpread(levels, w - 1, w + 1, cx, cy, r, spread), 1);
            // The miss across the line of sight, in millimetres at the target.
            const double miss =
                1000.0 * 20.0 * std::hypot((cx - hc) * std::cos(vc * kRad), cy - vc) * kRad;
            // One grid step of 0.01 degrees is about 3.49 mm at 20 m. The 0.5 mm allowed without
            // noise therefore asks for a centre to about a seventh of a step.
            sum += miss;
            worst = std::max(worst, miss);
            ++found;
            // The levels of the steadiest window sit on the blurred edge, up to 0.015 out.
            EXPECT_NEAR(r, radius, 0.2 * radius);
        }
        ASSERT_EQ(found, runs) << "noise " << noiseMm << " mm";
        const double mean = sum / found;
        std::printf("target centre, noise %.0f mm: mean error %.3f mm, worst %.3f mm over %d\n",
                    noiseMm, mean, worst, found);
        // The properties go into the test report as whole numbers, so the millimetres are
        // multiplied by 1000 first; otherwise most of the result would be cut off.
        RecordProperty("noise_" + std::to_string(static_cast<int>(noiseMm)) + "mm_mean_um",
                       static_cast<int>(mean * 1000));
        RecordProperty("noise_" + std::to_string(static_cast<int>(noiseMm)) + "mm_worst_um",
                       static_cast<int>(worst * 1000));
        // A centre from hundreds of edge points beats the single-point noise.
        EXPECT_LT(worst, std::max(0.5, 1.0 * noiseMm)) << "noise " << noiseMm << " mm";
    }
}

TEST(TargetCloud, SegmentationPicksTheNearestRegion) {
    CloudBench bench;
    // Two discs: the direction given lies nearer the right one.
    CloudSpec two;
    const auto left = Disc(10.15, 5.0, 0.08), right = Disc(10.45, 5.0, 0.08);
    // The brighter of the two discs counts at each point, so they do not add up where their edges
    // might meet. The lambda holds references to left and right, which live until the end of the
    // test.
    two.scene = [&](double h, double v) { return std::max(left(h, v), right(h, v)); };
    CPtCldEx& cloud = bench.Make(two, "TWO");
    double h0, h1, v0, v1;
    // From 10.40 the right disc's centre is 0.05 degrees away and the left one's 0.25. The later
    // call from 10.0, outside both, must take the left one at 0.15 against 0.45.
    ASSERT_TRUE(SegmentTarget(cloud, CXYZ0(), 10.40, 5.0, 0.5, h0, h1, v0, v1));
    EXPECT_NEAR((h0 + h1) / 2, 10.45, 0.02);
    EXPECT_NEAR((v0 + v1) / 2, 5.0, 0.02);
    // A single disc of radius 0.08 is about 0.16 degrees wide, while both together would span some
    // 0.46. The limit of 0.25 shows that the regions were kept apart.
    EXPECT_LT(h1 - h0, 0.25);
    ASSERT_TRUE(SegmentTarget(cloud, CXYZ0(), 10.0, 5.0, 0.5, h0, h1, v0, v1));
    EXPECT_NEAR((h0 + h1) / 2, 10.15, 0.02);
    // The scanner's own extent takes the region of the nearest labelled cell.
    ASSERT_EQ(CScanComm::TargetExtentFromImage(cloud, CXYZ0(), 10.5, 5.0, 0.5, {}, h0, h1, v0, v1),
              1);
    EXPECT_NEAR((h0 + h1) / 2, 10.45, 0.02);

    // Nothing bright enough to outlast the erosions (one hot cell): the whole image,
    // widened by one cell each side.
    CloudSpec dark;
    dark.scene = [](double h, double v) {
        return std::hypot(h - 10.3, v - 5.0) < 0.004 ? 1800.0 : 300.0;
    };
    CPtCldEx& flat = bench.Make(dark, "DARK");
    ASSERT_TRUE(SegmentTarget(flat, CXYZ0(), 10.3, 5.0, 0.5, h0, h1, v0, v1));
    const double cell = 0.01;
    // The bounds start from the header's extent and are widened by one step: 10.0 to 10.6 becomes
    // 9.99 to 10.61.
    EXPECT_NEAR(h0, 10.0 - cell, 1e-4);
    EXPECT_NEAR(h1, 10.6 + cell, 1e-4);
    EXPECT_NEAR(v0, 4.7 - cell, 1e-4);
    EXPECT_NEAR(v1, 5.3 + cell, 1e-4);
    // On the same cloud the scanner's own function reports failure instead of the whole image.
    // Code that changes from one to the other has to handle this difference.
    EXPECT_EQ(CScanComm::TargetExtentFromImage(flat, CXYZ0(), 10.3, 5.0, 0.5, {}, h0, h1, v0, v1),
              0);

    // 13 x 12 bright squares of 10 cells with gaps of 2: 156 regions survive the erosions.
    CloudSpec many;
    // The pattern needs 156 by 144 cells, with a dark margin of two cells on each side: 160 lines
    // and 148 points. The ends are moved along with the counts so that the step stays at 0.01
    // degrees.
    many.lines = 13 * 12 + 4, many.points = 12 * 12 + 4;
    many.h1 = many.h0 + 0.01 * many.lines, many.bottom = many.top - 0.01 * many.points;
    const double h0s = many.h0, tops = many.top;
    many.scene = [=](double h, double v) {
        // Turns the angles back into cell numbers. Rounding is needed because the division can
        // land slightly below a whole number, and taking off 2 removes the margin. A cell is
        // bright if it lies in the first ten of its group of twelve in both directions.
        const int i = static_cast<int>(std::lround((h - h0s) / 0.01)) - 2;
        const int j = static_cast<int>(std::lround((tops - v) / 0.01)) - 2;
        const bool on =
            i >= 0 && j >= 0 && i < 13 * 12 && j < 12 * 12 && i % 12 < 10 && j % 12 < 10;
        return on ? 1800.0 : 300.0;
    };
    CPtCldEx& crowd = bench.Make(many, "MANY");
    // Starting from 7 shows that the zeros below are written by the call. With this many regions
    // the function returns true and yet gives an empty extent, so a true result alone does not
    // mean that a usable window was found.
    h0 = h1 = v0 = v1 = 7;
    ASSERT_TRUE(SegmentTarget(crowd, CXYZ0(), 10.3, 5.0, 0.5, h0, h1, v0, v1));
    EXPECT_EQ(h0, 0);
    EXPECT_EQ(h1, 0);
    EXPECT_EQ(v0, 0);
    EXPECT_EQ(v1, 0);
}

// The nine fits cross column profiles taken once for all levels: each level's ellipse is
// still the fit of that level's own crossings of the cloud.
TEST(TargetCloud, EachLevelsEllipseIsTheFitOfThatLevelsCrossings) {
    CloudBench bench;
    CloudSpec spec;
    // Noise makes the nine sets of crossings differ irregularly, so an ellipse taken from the
    // wrong level would not pass by symmetry.
    spec.noise = 0.002;
    spec.seed = 7;
    spec.scene = Disc(10.27, 4.96, std::atan(0.05 / 20.0) / kRad);
    CPtCldEx& cloud = bench.Make(spec, "LEVELS");
    Ellipse levels[9];
    ASSERT_EQ(CScanComm::FitTargetEllipses(cloud, CXYZ0(), levels), 1);
    for (int k = 0; k < 9; ++k) {
        std::vector<CXYZ0> points;
        // Level k stands for the fraction (k + 1) / 10, so index 0 is 0.1 and index 8 is 0.9. The
        // crossings are gathered for this level alone.
        CScanComm::CloudLevelCrossings(cloud, CXYZ0(), (k + 1) / 10.0, points);
        Ellipse own;
        // A level whose own fit fails must also be marked invalid in the common run. Its other
        // fields are not compared, since they carry no result.
        if (!CScanComm::FitEllipse(points, own)) {
            EXPECT_EQ(levels[k].valid, 0) << "level " << k;
            continue;
        }
        EXPECT_EQ(levels[k].valid, 1) << "level " << k;
        // Compared exactly and not within a tolerance. This holds only while both ways pass the
        // same points in the same order through the same arithmetic, so a change to the order of
        // summation in one of them will show here.
        EXPECT_EQ(levels[k].cx, own.cx) << "level " << k;
        EXPECT_EQ(levels[k].cy, own.cy) << "level " << k;
        EXPECT_EQ(levels[k].a, own.a) << "level " << k;
        EXPECT_EQ(levels[k].b, own.b) << "level " << k;
        EXPECT_EQ(levels[k].rotation, own.rotation) << "level " << k;
    }
}

TEST(TargetCloud, AnImageAcrossTheSouthKeepsItsAnglesContinuous) {
    // Scan from 179.7 to -179.7 degrees: the header's end is below its start.
    CloudBench bench;
    CloudSpec spec;
    // Make needs a rising range to place its lines, so the cloud is built up to 180.3 and only the
    // stored end angle is replaced afterwards.
    spec.h0 = 179.7, spec.h1 = 180.3;
    spec.scene = Disc(180.0, 5.0, 0.1);
    CPtCldEx& cloud = bench.Make(spec, "WRAP");
    CL3_HEADER& header = cloud.file().header();
    // The header is a reference into the cloud, so this changes what the functions below read. The
    // points themselves stay where they are.
    header.params[4] = -179.7f;
    CPolyline profile;
    // Column 45 stands at 179.7 + 45 * 0.01 = 180.15 degrees. A profile folded back at 180 would
    // tear the disc into two halves almost a full turn apart, and no ellipse could be fitted
    // across them.
    CScanComm::ColumnProfile(cloud, CXYZ0(), 45, profile);
    ASSERT_GT(profile.GetCount(), 0);
    EXPECT_NEAR(profile.GetVertex(0)->x / kRad, 180.15, 1e-3) << "past 180, not -179.85";
    Ellipse levels[9];
    ASSERT_EQ(CScanComm::FitTargetEllipses(cloud, CXYZ0(), levels), 1);
    const int w = CScanComm::SteadiestWindow(levels);
    ASSERT_GE(w, 0);
    EXPECT_NEAR(levels[w].cx / kRad, 180.0, 2e-3);
    double h0, h1, v0, v1;
    // The direction asked for and the bounds returned use the same unbroken angles, so the middle
    // can be taken as a plain average.
    ASSERT_TRUE(SegmentTarget(cloud, CXYZ0(), 180.0, 5.0, 0.5, h0, h1, v0, v1));
    EXPECT_NEAR((h0 + h1) / 2, 180.0, 0.02);
}

TEST(TargetCloud, DetectionTakesTheSteadiestWindowAndItsOutlines) {
    // Discs at known centres, with and without noise: the window's mean centre within a
    // stated error, the outlines of its three levels closed with a vertex per degree.
    const double radius = std::atan(0.05 / 20.0) / kRad;
    struct Case {
        double hc, vc, noiseMm, maxMissMm;
    };
    const Case cases[] = {{10.30, 5.00, 0.0, 0.2},
                          {10.27, 4.96, 1.0, 0.6},
                          {10.33, 5.04, 2.0, 1.2},
                          {10.31, 4.98, 5.0, 3.0}};
    CloudBench bench;
    int k = 0;
    for (const Case& c : cases) {
        CloudSpec spec;
        spec.noise = c.noiseMm / 1000.0;
        // The seed is read before k is raised in the call to Make, so cloud DET0 has seed 7, DET1
        // has seed 8 and so on.
        spec.seed = 7 + k;
        spec.scene = Disc(c.hc, c.vc, radius);
        CPtCldEx& cloud = bench.Make(spec, "DET" + std::to_string(k++));
        TargetCentreDetection found;
        ASSERT_TRUE(DetectTargetCentre(cloud, CXYZ0(), found)) << c.noiseMm;
        // The best window is named by its middle level and needs a neighbour on both sides, so it
        // lies between 1 and 7. The loop over best - 1 to best + 1 relies on this to stay within
        // the nine outlines.
        ASSERT_GE(found.best, 1);
        ASSERT_LE(found.best, 7);
        EXPECT_EQ(found.fitted, 9);
        const double miss = 1000.0 * 20.0 *
                            std::hypot((found.h - c.hc) * std::cos(c.vc * kRad), found.v - c.vc) *
                            kRad;
        EXPECT_LT(miss, c.maxMissMm) << "noise " << c.noiseMm << " mm";
        // The spread is in degrees and is judged in seconds of arc, with a limit that grows with
        // the noise: 10 without noise and 25 at 5 mm.
        EXPECT_LT(found.spread * 3600.0, 10.0 + 3.0 * c.noiseMm) << c.noiseMm;
        for (int j = found.best - 1; j <= found.best + 1; ++j) {
            ASSERT_TRUE(found.outlineValid[j]);
            EXPECT_EQ(found.outlines[j].GetCount(), 360);
            EXPECT_TRUE(found.outlines[j].IsClosed());
        }
    }

    // Failures: a flat cloud crosses no level; a random-layout cloud gives no profile.
    CloudSpec flat;
    flat.scene = [](double, double) { return 700.0; };
    TargetCentreDetection none;
    EXPECT_FALSE(DetectTargetCentre(bench.Make(flat, "FLAT"), CXYZ0(), none));
    // A failed detection leaves -1, which lies outside the levels and must not be used as an index
    // into the outlines.
    EXPECT_EQ(none.best, -1);
}

TEST(TargetCloud, TheMomentCentreOfTheIntensityImage) {
    CloudBench bench;
    // Each scan line has a column of its own: a ramp over the lines gives 0 in the first
    // column and 255 in the last, rising in between.
    CloudSpec ramp;
    // The divisor is 0.59 and not 0.6 because the last line stands at 10.59. The intensity
    // therefore runs exactly from 300 to 1800, and the image must stretch this to the full 0 to
    // 255.
    ramp.scene = [&](double h, double) { return 300.0 + 1500.0 * (h - 10.0) / 0.59; };
    CPtCldEx& rising = bench.Make(ramp, "RAMP");
    CDib image;
    IntensityImageGrid grid;
    const std::string bmp = bench.dir.path() + "/check.bmp";
    ASSERT_TRUE(MakeIntensityImage(rising, image, grid, bmp));
    ASSERT_EQ(image.Width(), 60);
    ASSERT_EQ(image.Height(), 60);
    EXPECT_NEAR(grid.dH / kRad, 0.01, 1e-6);
    EXPECT_NEAR(grid.dV / kRad, 0.01, 1e-6);
    std::vector<int> row;
    for (int x = 0; x < 60; ++x) {
        uint8_t value = 0;
        // One row is enough, since the ramp depends only on the azimuth. Reading the pixel can
        // fail, and the check keeps a zero left from the initialisation from passing as a value.
        ASSERT_TRUE(image.GetPixel(&value, x, 30, 0));
        row.push_back(value);
    }
    EXPECT_EQ(row.front(), 0);
    EXPECT_EQ(row.back(), 255);
    EXPECT_TRUE(std::is_sorted(row.begin(), row.end()));
    // The picture on disk is an 8-bit BMP of the same size.
    const std::vector<std::uint8_t> head = testsupport::ReadFileByteVector(bmp);
    ASSERT_GE(head.size(), 30u);
    EXPECT_EQ(head[0], 'B');
    EXPECT_EQ(head[1], 'M');
    // In a BMP file the width starts at byte 18 with its low byte first, and the bits per pixel
    // are at byte 28. The shift binds more tightly than the or, so the second byte is moved up
    // before the two are joined.
    EXPECT_EQ(head[18] | head[19] << 8, 60);
    EXPECT_EQ(head[28], 8);

    // Discs: the centre's direction within a fifth of a step of the truth.
    struct Case {
        double hc, vc, radius;
    };
    const Case discs[] = {{10.30, 5.00, 0.12}, {10.22, 4.91, 0.08}, {10.41, 5.12, 0.1}};
    int k = 0;
    for (const Case& c : discs) {
        CloudSpec spec;
        spec.scene = Disc(c.hc, c.vc, c.radius);
        CPtCldEx& cloud = bench.Make(spec, "MOM" + std::to_string(k++));
        double x = 0, y = 0, h = 0, v = 0;
        // The function gives the centre twice: as pixel coordinates in x and y and as a direction
        // in radians in h and v. Both are compared with the same known centre.
        ASSERT_TRUE(FindMomentCentre(cloud, {}, x, y, h, v)) << c.hc;
        EXPECT_NEAR(h / kRad, c.hc, 0.002) << c.hc;
        EXPECT_NEAR(v / kRad, c.vc, 0.002) << c.vc;
        // The pixel centre: column of the line, row counted upward from the lowest point.
        EXPECT_NEAR(x, (c.hc - 10.0) / 0.01 + 0.5, 0.2);
        // The lowest point stands at 4.71, one step above the nominal bottom, and half a pixel is
        // added to reach the pixel's middle. For the first disc this gives column 30.5 and row
        // 29.5.
        EXPECT_NEAR(y, (c.vc - 4.71) / 0.01 + 0.5, 0.2);
    }

    // Failures: a flat cloud has no moment centre; a cloud without grid gives no image.
    CloudSpec flat;
    // With equal intensity all over there is nothing to weigh one direction against another, so
    // the function has to refuse instead of returning the middle of the image.
    flat.scene = [](double, double) { return 700.0; };
    double x = 0, y = 0, h = 0, v = 0;
    EXPECT_FALSE(FindMomentCentre(bench.Make(flat, "FLATM"), {}, x, y, h, v));
    CPtCldEx loose;
    EXPECT_FALSE(MakeIntensityImage(loose, image, grid, {}));
}

// ---------------------------------------------------------------- against the scanner

using target_scene::SimTarget;

// Adds a cloud set and a record of progress events to the scanner rig. The base class is built
// first, so folder can already use its temporary directory; doc again comes before the set that
// points to it.
struct TargetRig : scan_test::Rig {
    TargetDocument doc;
    CPtCldSet set;
    std::string folder = dir.path() + "/";
    std::vector<std::array<int32_t, 3>> events;
    // The job takes a plain function and a user pointer, so the rig is passed through that pointer
    // and cast back here. Events are only recorded, and the return value is the same 1 for each of
    // them.
    static int Callback(void* user, int32_t event, int32_t a, int32_t b) {
        static_cast<TargetRig*>(user)->events.push_back({event, a, b});
        return 1;
    }
    TargetRig() {
        std::filesystem::create_directories(folder + "pointcloud_tmp");
        set.SetDocument(&doc);
        set.SetFolder(folder + "pointcloud_tmp/");
        // The scene and the range samples are installed before a test connects, so a scan finds
        // the target from its first request on. A failure case may replace them afterwards.
        sim.SetScanScene(SimTarget{});
        sim.SetRawSamples(target_scene::RangeSamples);
    }
    // A job with usable settings, from which the failure cases change a single thing. It keeps the
    // addresses of this rig and its set, so it must not be used after the rig is gone.
    TARGET_SCAN_JOB Job(const std::string& name) {
        TARGET_SCAN_JOB job;
        std::snprintf(job.name, sizeof job.name, "%s", name.c_str());
        std::snprintf(job.folder, sizeof job.folder, "%s", dir.path().c_str());
        job.H = 12.3, job.V = -3.2;
        job.searchWidth = 2.0;
        job.initialInterval = 0.016;
        job.zoomSwitch = job.attenSwitch = job.medianSwitch = 1;
        job.target = &set;
        job.callback = &TargetRig::Callback;
        job.user = this;
        return job;
    }
};

bool HaveTool(const char* name) {
    // Asks the shell whether it can find the program and discards the output; a status of 0 means
    // yes. The name goes into the command line as it is, so it must be a plain word.
    return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

TEST(TargetScan, FindsTheSimulatedTargetAndLeavesItsFiles) {
    TargetRig rig;
    rig.Connect();
    TARGET_SCAN_RESULT r;
    ASSERT_EQ(rig.comm.BatchTargetScan(rig.Job("T1"), r), 1) << testing::PrintToString(rig.Shown());
    EXPECT_EQ(r.success, 1);
    const SimTarget truth;
    EXPECT_NEAR(r.rawH, truth.h, 2e-3);
    // The simulated scene counts its vertical angle in the opposite direction from the result,
    // hence the minus sign. The azimuth needs none.
    EXPECT_NEAR(r.rawV, -truth.v, 2e-3);
    EXPECT_NEAR(r.angularRadius, truth.radius, 0.15 * truth.radius);
    EXPECT_LT(r.angleError * 3600, 10.0);
    EXPECT_NEAR(r.range, 133333, 1.0);
    EXPECT_GE(r.distError, 0.0) << "the median filter evens the 1 ps scatter out";
    EXPECT_LT(r.distError, 0.001);
    EXPECT_EQ(r.intensity, 1500);
    EXPECT_GT(r.targetSize, 0.0);
    // Earlier passes' clouds were given back; the last (fine) pass stays.
    ASSERT_EQ(rig.set.GetCloudCount(), 1);
    const std::string cloud = rig.set.GetCloud(0).GetFilePath();
    int32_t lines = 0, points = 0;
    rig.set.GetCloud(0).GetGridSize(lines, points);
    // The number of lines tells which pass the remaining cloud comes from. Together with the count
    // of one it shows that the coarse clouds were removed and not the result.
    EXPECT_EQ(lines, 50) << "the fine pass";
    ASSERT_FALSE(rig.events.empty());
    // Event 6 closes a scan. Its first value is 0 after success and -1 after a failure, as the
    // failure test expects.
    EXPECT_EQ(rig.events.back(), (std::array<int32_t, 3>{6, 0, 0}));

    const auto table = testsupport::ReadFileLines(rig.folder + "TargetScan.csv");
    ASSERT_EQ(table.size(), 2u);
    EXPECT_EQ(table[0].rfind("Name,X[m],Y[m],Z[m],HA[deg],VA[deg],Distance[m],TargetSize[m],", 0),
              0u);
    EXPECT_EQ(table[1].rfind("T1,", 0), 0u);
    // 21 commas make 22 fields. A change to the columns of the table has to be followed here.
    EXPECT_EQ(std::count(table[1].begin(), table[1].end(), ','), 21);
    const auto ellipses = testsupport::ReadFileLines(cloud + ".ellipse.csv");
    // One heading and one line for each of the nine intensity levels.
    ASSERT_EQ(ellipses.size(), 10u);
    EXPECT_EQ(ellipses[0], "EllipsePara1,EllipsePara2,EllipsePara3,EllipsePara4,EllipsePara5");
    for (const char* log : {".GetRangeAttenCtrl.csv", ".ranges.csv"})
        EXPECT_TRUE(std::filesystem::exists(rig.folder + "T1" + log)) << log;
    // The segmentation's step images of the coarse passes stay beside their clouds.
    for (const char* step :
         {".original.bmp", ".dilation.bmp", ".erosion.bmp", ".labeling.bmp", ".result.bmp"}) {
        std::vector<std::string> images;
        for (const auto& entry : std::filesystem::directory_iterator(rig.dir.path())) {
            const std::string name = entry.path().filename().string();
            // The name is tested at both ends: it must start with the target's name and an
            // underscore and end with the cloud's extension followed by the step. Files of other
            // kinds in the same folder are thus left out.
            if (name.rfind("T1_", 0) == 0 && name.ends_with(std::string(".cl3") + step))
                images.push_back(entry.path().string());
        }
        ASSERT_FALSE(images.empty()) << step;
        // The outside tool is optional. Without it the test still requires the images to exist but
        // does not look at their size.
        if (!HaveTool("identify"))
            continue;
        for (const std::string& bmp : images) {
            const std::string out = rig.folder + "identify.txt";
            ASSERT_EQ(std::system(("identify -format '%w %h %[channels]' '" + bmp + "' > '" + out +
                                   "' 2>&1")
                                      .c_str()),
                      0)
                << bmp;
            const auto said = testsupport::ReadFileLines(out);
            ASSERT_FALSE(said.empty());
            int w = 0, h = 0;
            // Only the first two fields, width and height, are read as numbers; the channels that
            // follow are just printed.
            EXPECT_EQ(std::sscanf(said[0].c_str(), "%d %d", &w, &h), 2) << said[0];
            EXPECT_GE(w, 50) << bmp;
            EXPECT_GE(h, 50) << bmp;
            std::printf("%s: %s\n", std::filesystem::path(bmp).filename().c_str(), said[0].c_str());
        }
    }

    // A second target only adds its line.
    TARGET_SCAN_RESULT r2;
    ASSERT_EQ(rig.comm.BatchTargetScan(rig.Job("T2"), r2), 1);
    const auto again = testsupport::ReadFileLines(rig.folder + "TargetScan.csv");
    ASSERT_EQ(again.size(), 3u);
    // The heading must be the same line as before and must not appear again between the targets,
    // so the table may grow over many scans.
    EXPECT_EQ(again[0], table[0]);
    EXPECT_EQ(again[2].rfind("T2,", 0), 0u);
}

TEST(TargetScan, FailuresRestoreTheScannerAndReportTheEnd) {
    struct Case {
        const char* what;
        std::function<void(TargetRig&, TARGET_SCAN_JOB&)> set;
        std::string shown;
    } cases[] = {
        {"nothing bright in the region",
         [](TargetRig& rig, TARGET_SCAN_JOB&) {
             // Returns the same distance and an intensity of 300 for each direction, so the scan
             // itself works and only the search for a centre can fail.
             rig.sim.SetScanScene([](int32_t hw, int32_t vw) {
                 return scanner_sim::Point{{hw, vw, 133333, 1000, 300}};
             });
         },
         "Failed to detect center of target 'T9'"},
        {"the attenuator never reaches its window",
         [](TargetRig& rig, TARGET_SCAN_JOB&) {
             rig.sim.SetRawSamples([](int32_t, int32_t n) {
                 // Three words belong to each of the n samples, so the answer has the right length
                 // and fails through its zero intensities, not as a broken reply.
                 return std::vector<int32_t>(static_cast<std::size_t>(3 * n), 0);
             });
         },
         "Failed to adjust attenuator"},
        {"an empty name",
         [](TargetRig&, TARGET_SCAN_JOB& job) { job.name[0] = ' ', job.name[1] = 0; }, ""},
        {"a name that leads out of the folder",
         [](TargetRig&, TARGET_SCAN_JOB& job) {
             std::snprintf(job.name, sizeof job.name, "%s", "../T9");
         },
         "Invalid target name"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TargetRig rig;
        rig.Connect();
        TARGET_SCAN_JOB job = rig.Job("T9");
        // The change is made after connecting and after the job was built, so each case differs
        // from a working scan in this one step only.
        c.set(rig, job);
        TARGET_SCAN_RESULT r;
        // Starts from success, so the 0 expected below shows that the call resets the field even
        // when it gives up early.
        r.success = 1;
        EXPECT_EQ(rig.comm.BatchTargetScan(job, r), 0);
        EXPECT_EQ(r.success, 0);
        ASSERT_FALSE(rig.events.empty());
        EXPECT_EQ(rig.events.back(), (std::array<int32_t, 3>{6, -1, 0}));
        const auto shown = rig.Shown();
        // The blank name ends without a message, yet the closing event has been required above in
        // that case as well. In the other cases the text is searched for, since further prompts
        // may surround it.
        if (c.shown.empty())
            EXPECT_TRUE(shown.empty());
        else
            EXPECT_NE(std::find(shown.begin(), shown.end(), c.shown), shown.end())
                << testing::PrintToString(shown);
        // The table is written only for a target that was found; a failed scan must not leave even
        // the heading.
        EXPECT_FALSE(std::filesystem::exists(rig.folder + "TargetScan.csv"));
        // The recalibration (scanner parameter 2) is switched on again as the last word.
        const auto cmds = rig.sim.requests();
        ASSERT_FALSE(cmds.empty());
        ASSERT_GE(cmds.back().words.size(), 2u);
        EXPECT_EQ(cmds.back().words[0], 2);
        // This is checked for the refused names too, so the switch is restored on the early ways
        // out and not only after a scan has begun.
        EXPECT_EQ(cmds.back().words[1], 1);
    }
    // No cloud set, no scanner: refused before any request.
    TargetRig rig;
    TARGET_SCAN_JOB job = rig.Job("T9");
    TARGET_SCAN_RESULT r;
    // First the set is given but no scanner is connected, then the scanner is connected and the
    // set is missing, so each condition is refused by itself. The empty request list also shows
    // that the recalibration is left alone in both cases.
    EXPECT_EQ(rig.comm.BatchTargetScan(job, r), 0);
    rig.Connect();
    job.target = nullptr;
    EXPECT_EQ(rig.comm.BatchTargetScan(job, r), 0);
    EXPECT_TRUE(rig.sim.requests().empty());
}

}  // namespace
}  // namespace scan_target_test
