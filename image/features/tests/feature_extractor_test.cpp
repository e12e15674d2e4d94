// Feature point extraction on generated shapes with known corners: free ends of edges, corners of
// squares and bends, polygon break points, results scaled back from a reduction, reuse of the
// set-up and the failures at the edge of reach.
#include "image/features/feature_extractor.h"

#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "image/features/tests/synthetic_images.h"

namespace {

using synth::Image;

std::vector<CPoint> ToVector(const platform::Array<CPoint>& a) {
    std::vector<CPoint> v;
    for (int i = 0; i < a.GetSize(); ++i)
        v.push_back(a[i]);
    return v;
}

// The points of a within distance of (x, y).
int CountNear(const platform::Array<CPoint>& a, double x, double y, double distance) {
    int n = 0;
    for (int i = 0; i < a.GetSize(); ++i)
        n += std::hypot(a[i].x - x, a[i].y - y) <= distance;
    return n;
}

// A bright axis-aligned rectangle with soft edges.
Image Rectangle(int w, int h, double x0, double y0, double x1, double y1) {
    Image img = synth::Render(
        w, h, [=](double x, double y) { return x >= x0 && x < x1 && y >= y0 && y < y1; }, 40, 210);
    synth::Blur(img, 1);
    return img;
}

TEST(ExtractFP, UniformImagesFindNothingAndKeepEarlierVectorPoints) {
    CExtractFP fp;
    fp.SetColorRslt(1);
    // A bend of 30 degrees leaves a polygon break point (see below) in VecPoints.
    Image bend = synth::Render(
        128, 96, [](double x, double y) { return y >= (x < 64 ? 40 : 40 + (x - 64) * 0.57735); },
        40, 210);
    ASSERT_EQ(fp.MainEFP(bend.data(), bend.width, bend.height, 0, 50, 1, 0), 0);
    const auto vecBefore = ToVector(fp.VecPoints);
    ASSERT_FALSE(vecBefore.empty());

    for (uint8_t level : {0, 30, 128, 255}) {
        Image flat(64, 48, level);
        ASSERT_EQ(fp.MainEFP(flat.data(), flat.width, flat.height, 0, 50, 1, 0), 0);
        EXPECT_EQ(fp.FeaturePoints.GetSize(), 0);
        EXPECT_EQ(fp.CornerPoints.GetSize(), 0);
        EXPECT_EQ(fp.EndPoints.GetSize(), 0);
        EXPECT_EQ(ToVector(fp.VecPoints), vecBefore);
        // A flat image has no range to stretch; only the gamma of its level applies.
        EXPECT_EQ(std::vector<uint8_t>(fp.WorkImage(), fp.WorkImage() + 64 * 48),
                  std::vector<uint8_t>(flat.pixels.size(), fp.WorkImage()[0]))
            << int(level);
    }
}

TEST(ExtractFP, HistogramStretchOnlyWhenTheRangeIsNarrower) {
    uint8_t table[256];
    std::vector<uint8_t> full = {0, 10, 128, 255};
    auto copy = full;
    EXPECT_EQ(CExtractFP::StretchHist(copy.data(), 2, 2, table), (0 + 10 + 128 + 255) / 4);
    EXPECT_EQ(copy, full);

    std::vector<uint8_t> narrow = {50, 90, 150, 50};
    EXPECT_EQ(CExtractFP::StretchHist(narrow.data(), 2, 2, table), (0 + 102 + 255 + 0) / 4);
    EXPECT_EQ(narrow, (std::vector<uint8_t>{0, 102, 255, 0}));

    std::vector<uint8_t> ramp(256);
    for (int v = 0; v < 256; ++v)
        ramp[v] = static_cast<uint8_t>(v);
    CExtractFP::ConvGamma(ramp.data(), 256, 1, table, 0.5);
    EXPECT_EQ(ramp[0], 2);  // 255 * sqrt(0.01 / 255) rounded
    EXPECT_EQ(ramp[64], 128);
    EXPECT_EQ(ramp[255], 255);
}

TEST(ExtractFP, IntegerHelpers) {
    struct Root {
        int64_t n;
        int rounded, floored;
    } roots[] = {{0, 0, 0},
                 {1, 1, 1},
                 {2, 1, 1},
                 {3, 2, 1},
                 {6, 2, 2},
                 {7, 3, 2},
                 {2080800, 1442, 1442},
                 {1020 * 1020 * 2, 1442, 1442}};
    for (const Root& r : roots) {
        EXPECT_EQ(CExtractFP::sqrt2(r.n), r.rounded) << r.n;
        EXPECT_EQ(CExtractFP::sqrt3(r.n), r.floored) << r.n;
    }
    struct Dir {
        int gx, gy, expected;
    } dirs[] = {{0, 5, 0},    {10, 0, 90}, {10, 4, 90},   {10, 5, 135},
                {-10, 5, 45}, {10, 25, 0}, {10, -24, 45}, {-10, -24, 135}};
    for (const Dir& d : dirs) {
        EXPECT_EQ(CExtractFP::CalcDeg4d(d.gx, d.gy), d.expected) << d.gx << "," << d.gy;
        EXPECT_EQ(CExtractFP::CalcDeg4dIs(d.gx, d.gy), d.expected) << d.gx << "," << d.gy;
    }
    CExtractFP fp;
    EXPECT_EQ(fp.acos2(1, 1), 1);  // the table's first entry equals, it is not below
    EXPECT_EQ(fp.acos2(0, 1), 91);
    EXPECT_EQ(fp.acos2(-1, 1), 180);
    EXPECT_EQ(fp.acos2(1, 2), 61);
}

TEST(ExtractFP, StraightEdgeReportsItsTwoFreeEndsOnly) {
    // A vertical edge at x = 32.3 running from border to border.
    Image img = synth::Render(
        64, 48, [](double x, double) { return x >= 32.3; }, 50, 200);
    synth::Blur(img, 1);
    CExtractFP fp;
    fp.SetColorRslt(1);
    ASSERT_EQ(fp.MainEFP(img.data(), img.width, img.height, 0, 50, 1, 0), 0);
    EXPECT_EQ(fp.CornerPoints.GetSize(), 0);
    EXPECT_EQ(fp.VecPoints.GetSize(), 0);
    EXPECT_EQ(fp.FeaturePoints.GetSize(), 0);
    ASSERT_EQ(fp.EndPoints.GetSize(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_NEAR(fp.EndPoints[i].x, 33, 1.5);
    }
    EXPECT_LE(std::min(fp.EndPoints[0].y, fp.EndPoints[1].y), 4);
    EXPECT_GE(std::max(fp.EndPoints[0].y, fp.EndPoints[1].y), 44);
}

TEST(ExtractFP, CornersOfABrightSquareAndTheirPositions) {
    // Corners at sub-pixel positions; the extractor reports whole pixels, one right of and
    // below the pixel found, so each corner must lie within two pixels.
    struct Case {
        double x0, y0, x1, y1;
    } cases[] = {{20.0, 16.0, 44.0, 40.0}, {18.3, 17.7, 47.6, 43.2}, {25.5, 12.25, 50.75, 35.5}};
    for (const Case& c : cases) {
        Image img = Rectangle(72, 60, c.x0, c.y0, c.x1, c.y1);
        for (int integer : {0, 1}) {
            CExtractFP fp;
            fp.SetColorRslt(1);
            ASSERT_EQ(fp.MainEFP(img.data(), img.width, img.height, 0, 50, 1, integer), 0);
            EXPECT_EQ(fp.EndPoints.GetSize(), 0) << "a closed outline has no free ends";
            EXPECT_EQ(fp.CornerPoints.GetSize(), 4) << "integer " << integer;
            for (auto [x, y] : {std::pair{c.x0, c.y0}, {c.x1, c.y0}, {c.x0, c.y1}, {c.x1, c.y1}}) {
                EXPECT_EQ(CountNear(fp.CornerPoints, x + 0.5, y + 0.5, 2.0), 1)
                    << "corner (" << x << ", " << y << "), integer " << integer;
            }
        }
    }
}

TEST(ExtractFP, RightAngleBendGivesOneCornerAndSmallCirclesNone) {
    // A bright quadrant: one edge line from the bottom border bending at (40.4, 30.6)
    // towards the right border.
    Image quad = synth::Render(
        96, 80, [](double x, double y) { return x >= 40.4 && y >= 30.6; }, 30, 220);
    synth::Blur(quad, 1);
    CExtractFP fp;
    fp.SetColorRslt(1);
    ASSERT_EQ(fp.MainEFP(quad.data(), quad.width, quad.height, 0, 50, 1, 0), 0);
    ASSERT_EQ(fp.CornerPoints.GetSize(), 1);
    EXPECT_EQ(CountNear(fp.CornerPoints, 40.9, 31.1, 2.0), 1);
    EXPECT_EQ(fp.EndPoints.GetSize(), 2);
    EXPECT_EQ(fp.VecPoints.GetSize(), 0);

    // A small disc turns more than 40 degrees over every 7 pixels: nearly all its pixels
    // are marked, so all its marks are removed.
    for (double radius : {2.6}) {
        Image disc = synth::Disc(64, 64, 31.7, 32.2, radius, 40, 220);
        CExtractFP fd;
        fd.SetColorRslt(1);
        ASSERT_EQ(fd.MainEFP(disc.data(), disc.width, disc.height, 0, 50, 1, 0), 0);
        EXPECT_EQ(fd.CornerPoints.GetSize(), 0) << "radius " << radius;
        EXPECT_EQ(fd.EndPoints.GetSize(), 0) << "radius " << radius;
        int edges = 0;
        for (int i = 0; i < 64 * 64; ++i)
            edges += fd.EdgeImage()[i] != 0;
        EXPECT_GE(edges, 12) << "the circle itself is kept";
    }
}

TEST(ExtractFP, PolygonBreakPointOfAGentleBend) {
    Image bend = synth::Render(
        128, 96, [](double x, double y) { return y >= (x < 64 ? 40 : 40 + (x - 64) * 0.57735); },
        40, 210);
    CExtractFP fp;
    fp.SetColorRslt(1);
    ASSERT_EQ(fp.MainEFP(bend.data(), bend.width, bend.height, 0, 50, 1, 0), 0);
    EXPECT_EQ(fp.CornerPoints.GetSize(), 0) << "30 degrees is below the corner angle";
    ASSERT_EQ(fp.VecPoints.GetSize(), 1);
    EXPECT_EQ(CountNear(fp.VecPoints, 64.5, 40.5, 3.0), 1);

    // Without the colour split everything lands in FeaturePoints, in collection order.
    CExtractFP mixed;
    ASSERT_EQ(mixed.MainEFP(bend.data(), bend.width, bend.height, 0, 50, 1, 0), 0);
    std::vector<CPoint> all = ToVector(fp.FeaturePoints);
    for (const auto* a : {&fp.CornerPoints, &fp.EndPoints, &fp.VecPoints})
        for (const CPoint& p : ToVector(*a))
            all.push_back(p);
    EXPECT_EQ(ToVector(mixed.FeaturePoints), all);
}

TEST(ExtractFP, ReductionScalesResultsBackToInputPixels) {
    Image small = Rectangle(64, 56, 17.0, 14.0, 45.0, 40.0);
    CExtractFP one;
    ASSERT_EQ(one.MainEFP(small.data(), small.width, small.height, 0, 50, 1, 0), 0);
    ASSERT_GT(one.FeaturePoints.GetSize(), 0);
    for (int factor : {2, 4}) {
        // Every working pixel of the enlarged image is the mean of a block of equal
        // pixels, so the working images agree and only the reporting differs.
        Image big = synth::Enlarge(small, factor);
        CExtractFP fp;
        ASSERT_EQ(fp.MainEFP(big.data(), big.width, big.height, 0, 50, factor, 0), 0);
        EXPECT_EQ(fp.WorkWidth(), small.width);
        ASSERT_EQ(fp.FeaturePoints.GetSize(), one.FeaturePoints.GetSize());
        for (int i = 0; i < one.FeaturePoints.GetSize(); ++i) {
            EXPECT_EQ(fp.FeaturePoints[i].x, factor * (one.FeaturePoints[i].x - 1) + 1);
            EXPECT_EQ(fp.FeaturePoints[i].y, factor * (one.FeaturePoints[i].y - 1) + 1);
        }
    }
    // Columns and rows beyond the last whole block are ignored.
    Image odd(67, 57, 0);
    for (int y = 0; y < 57; ++y)
        std::memcpy(&odd.at(0, y), &synth::Enlarge(small, 1).at(0, std::min(y, 55)), 64);
    CExtractFP fp;
    ASSERT_EQ(fp.MainEFP(odd.data(), odd.width, odd.height, 0, 50, 2, 0), 0);
    EXPECT_EQ(fp.WorkWidth(), 33);
    EXPECT_EQ(fp.WorkHeight(), 28);
}

// The specks' weak edges are removed, so the kept/removed ratio asks for a second pass at the
// lower gradient threshold.
TEST(ExtractFP, RetryAtTheLowerThresholdKeepsBranchPoints) {
    Image img = synth::TJunctionWithSpecks();
    CExtractFP retried;
    ASSERT_EQ(retried.MainEFP(img.data(), img.width, img.height, 0, 50, 1, 0), 0);
    ASSERT_TRUE(retried.RetryDone());
    EXPECT_EQ(retried.GradientThreshold(), 15);
    // The branch point of the T is reported.
    EXPECT_GE(CountNear(retried.FeaturePoints, 49.5, 41.0, 3.0), 1);

    // A later run of the same extractor starts at 15 and does not retry: on the same image
    // it must find what the retry found.
    CExtractFP twice;
    ASSERT_EQ(twice.MainEFP(img.data(), img.width, img.height, 0, 50, 1, 0), 0);
    ASSERT_EQ(twice.MainEFP(img.data(), img.width, img.height, 0, 50, 1, 0), 0);
    EXPECT_EQ(ToVector(twice.FeaturePoints), ToVector(retried.FeaturePoints));
}

TEST(ExtractFP, ReuseRepeatsTheLateStepsOnlyWhenTheSetupIsUnchanged) {
    Image img = Rectangle(72, 60, 18.3, 17.7, 47.6, 43.2);
    CExtractFP fp;
    EXPECT_EQ(fp.MainEFP(img.data(), img.width, img.height, 1, 50, 1, 0), 1)
        << "nothing to reuse yet";
    ASSERT_EQ(fp.MainEFP(img.data(), img.width, img.height, 0, 50, 1, 0), 0);
    ASSERT_FALSE(fp.RetryDone());
    const auto fresh = ToVector(fp.FeaturePoints);

    // Same setup: the input is not read at all.
    ASSERT_EQ(fp.MainEFP(nullptr, 0, 0, 1, 50, 1, 0), 0);
    EXPECT_TRUE(fp.Reused());
    EXPECT_EQ(ToVector(fp.FeaturePoints), fresh);
    // A huge edge-strength factor removes every chain.
    ASSERT_EQ(fp.MainEFP(nullptr, 0, 0, 1, 100000, 1, 0), 0);
    EXPECT_EQ(fp.FeaturePoints.GetSize(), 0);

    // Another integer flag or reduction makes it a fresh run, which needs an image.
    EXPECT_EQ(fp.MainEFP(nullptr, 0, 0, 1, 50, 1, 1), 1);
    ASSERT_EQ(fp.MainEFP(img.data(), img.width, img.height, 1, 50, 1, 1), 0);
    EXPECT_FALSE(fp.Reused()) << "a run that could not set up does not count as previous";
    ASSERT_EQ(fp.MainEFP(img.data(), img.width, img.height, 1, 50, 1, 1), 0);
    EXPECT_TRUE(fp.Reused());
    ASSERT_EQ(fp.MainEFP(img.data(), img.width, img.height, 1, 50, 2, 1), 0);
    EXPECT_FALSE(fp.Reused());

    fp.Empty();
    EXPECT_EQ(fp.MainEFP(img.data(), img.width, img.height, 1, 50, 2, 1), 1)
        << "the saved data were freed";
}

TEST(ExtractFP, FailuresAndImagesAtTheEdgeOfReach) {
    Image img = Rectangle(40, 40, 10, 10, 30, 30);
    CExtractFP fp;
    EXPECT_EQ(fp.MainEFP(img.data(), 40, 40, 0, 50, 0, 0), 1) << "reduction 0";
    EXPECT_EQ(fp.MainEFP(img.data(), 40, 40, 0, 50, -2, 0), 1) << "negative reduction";
    EXPECT_EQ(fp.MainEFP(img.data(), 40, 40, 0, 50, 41, 0), 1) << "no whole block";
    EXPECT_EQ(fp.MainEFP(img.data(), 0, 40, 0, 50, 1, 0), 1);
    EXPECT_EQ(fp.MainEFP(nullptr, 40, 40, 0, 50, 1, 0), 1);

    struct Size {
        int w, h;
    } sizes[] = {{1, 1}, {1, 60}, {60, 1}, {2, 2}, {3, 3}, {4, 9}};
    for (const Size& s : sizes) {
        Image tiny = synth::Render(
            s.w, s.h,
            [](double x, double y) { return (static_cast<int>(x) + static_cast<int>(y)) % 2; }, 0,
            255, 1);
        CExtractFP t;
        ASSERT_EQ(t.MainEFP(tiny.data(), s.w, s.h, 0, 50, 1, 0), 0) << s.w << "x" << s.h;
        ASSERT_EQ(t.MainEFP(tiny.data(), s.w, s.h, 0, 50, 1, 1), 0) << s.w << "x" << s.h;
        for (int i = 0; i < t.FeaturePoints.GetSize(); ++i) {
            EXPECT_GE(t.FeaturePoints[i].x, 1);
            EXPECT_LT(t.FeaturePoints[i].x, s.w);
        }
    }
}

TEST(ExtractFP, ResultImagesPaintPointsInsideTheImageOnly) {
    Image img = Rectangle(72, 60, 18.3, 17.7, 47.6, 43.2);
    CExtractFP fp;
    fp.SetColorRslt(1);
    ASSERT_EQ(fp.MainEFP(img.data(), img.width, img.height, 0, 50, 1, 0), 0);
    ASSERT_EQ(fp.CornerPoints.GetSize(), 4);

    Image out(72, 60, 0);
    ASSERT_TRUE(fp.MakeResultImgV2(out.data(), 72, 60, 100, 150, 200, 250, 240, 1));
    const CPoint c = fp.CornerPoints[0];
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (dx != 0 || dy != 0) {
                EXPECT_EQ(out.at(c.x + dx, c.y + dy), 200);
            }
    int edges = 0, raised = 0;
    for (uint8_t v : out.pixels) {
        edges += v == 100;
        raised += v == 5;
    }
    EXPECT_GT(edges, 80);
    EXPECT_GT(raised, 72 * 60 / 2);

    // A smaller target image than the input: nothing is painted outside it.
    std::vector<uint8_t> small(20 * 20 + 16, 7);
    ASSERT_TRUE(fp.MakeResultImg(small.data(), 20, 20, 100, 150, 1));
    for (int i = 400; i < 416; ++i) {
        EXPECT_EQ(small[i], 7);
    }
}

}  // namespace
