// The conversions between a pair's spaces and the coverage of objects by pairs.
#include <gtest/gtest.h>

#include <cmath>

#include "core/tin/tin.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace stereotest;

// Takes points, polygons and TINs through the spaces of a stereo pair (ground, photo, normal case,
// pixel and model) and compares them with known positions or with the way back. The fixture builds
// a two-image strip and opens its pair 0; the test bodies then call pair_, which works on the
// orientation and polylines held in the strip's model. The model, polyline and TIN conversions
// overwrite their argument, so a test that still needs the old value copies it first. Coverage is
// asked by index into the model's m_polylines, which a test fills beforehand.
class ConversionsTest : public ::testing::Test {
protected:
    // The pair is opened last because it works on the strip's model. If the ASSERT fails, gtest
    // skips the test body, so the tests can rely on an open pair.
    void SetUp() override {
        folder_ = dir_.path() + "/model/";
        platform::CreateDirectories(folder_);
        strip_ = std::make_unique<Strip>(folder_, 2);
        ASSERT_TRUE(pair_.OpenPair(&strip_->model(), 0, false, false, false, false));
    }
    CPolyline Square(double x0, double y0, double x1, double y1, bool clockwise) const {
        CPolyline p;
        const double xs[4] = {x0, x1, x1, x0}, ys[4] = {y0, y0, y1, y1};
        for (int k = 0; k < 4; ++k) {
            // With x0 < x1 and y0 < y1 the corners 0, 1, 2, 3 run counter-clockwise; reading them
            // as 3, 2, 1, 0 gives the same square clockwise.
            const int i = clockwise ? 3 - k : k;
            CVertex v;
            v.Set(xs[i], ys[i], SurfaceHeight(xs[i], ys[i]));
            p.AddVertex(v);
        }
        p.SetClosed();
        return p;
    }

    // Members are destroyed in reverse order: the pair goes before the strip whose model it was
    // given, and the temporary folder goes last.
    testsupport::TempDir dir_;
    std::string folder_;
    std::unique_ptr<Strip> strip_;
    CStereoPair pair_;
};

TEST_F(ConversionsTest, PixelsToGroundToPhotosToPixelsRoundTrip) {
    // Pixel pairs of ground points seen by both images, built from the cameras alone.
    const CXYZ0 grounds[] = {{0.8, 0.1, SurfaceHeight(0.8, 0.1)},
                             {0.2, -0.9, SurfaceHeight(0.2, -0.9)},
                             {1.3, 1.0, SurfaceHeight(1.3, 1.0)}};
    for (const CXYZ0& g : grounds) {
        CXYZ photo[2], pixel[2];
        ASSERT_TRUE(pair_.GroundToPhotoPair(CXYZ(g.x, g.y, g.z), photo[0], photo[1]));
        // Side 0 is the left image and side 1 the right, here and in the pair's per-side arrays.
        for (int s = 0; s < 2; ++s) {
            CXYZ normal;
            ASSERT_TRUE(pair_.m_relOri.PhotoToNormal(s, photo[s], normal));
            ASSERT_TRUE(pair_.NormalToPixel(s, normal, pixel[s]));
        }
        EXPECT_NEAR(pixel[0].y, pixel[1].y, 1e-6);  // epipolar rows agree
        CXYZ ground;
        ASSERT_TRUE(pair_.PixelPairToGround(pixel[0], pixel[1], ground));
        EXPECT_NEAR(ground.x, g.x, 1e-9);
        EXPECT_NEAR(ground.y, g.y, 1e-9);
        EXPECT_NEAR(ground.z, g.z, 1e-9);
        CXYZ back[2];
        // The recovered ground point, not the original one, is projected again, so an error in the
        // intersection would show up here as a pixel shift.
        ASSERT_TRUE(pair_.GroundToPhotoPair(ground, back[0], back[1]));
        for (int s = 0; s < 2; ++s) {
            CXYZ normal, px;
            ASSERT_TRUE(pair_.m_relOri.PhotoToNormal(s, back[s], normal));
            ASSERT_TRUE(pair_.NormalToPixel(s, normal, px));
            EXPECT_NEAR(px.x, pixel[s].x, 1e-6);
            EXPECT_NEAR(px.y, pixel[s].y, 1e-6);
        }
        // Model space: ground -> model -> normal triple -> model -> ground.
        CXYZ m(g.x, g.y, g.z);
        ASSERT_TRUE(pair_.GroundToModel(m));
        // Model space has the base as its unit of length and z negative below the cameras: a point
        // three bases beneath them has z = -3.
        EXPECT_NEAR(m.z, -(kFlyingHeight - g.z) / kBase, 1e-6);
        CXYZ triple = m;
        ASSERT_TRUE(pair_.ModelToNormalTriple(triple));
        ASSERT_TRUE(pair_.NormalTripleToModel(triple));
        ASSERT_TRUE(pair_.ModelToGround(triple));
        // The result is compared with g because m was overwritten by GroundToModel and no longer
        // holds ground coordinates.
        EXPECT_NEAR(triple.Distance(CXYZ(g.x, g.y, g.z)), 0.0, 1e-9);
    }
}

TEST_F(ConversionsTest, GroundIsScaledByAThousandAndShiftedByTheOrigin) {
    // A reference into the model that pair_ was opened on; the new origin has to take effect
    // without opening the pair again.
    COrientation& o = strip_->model().m_orientation;
    struct Case {
        CXYZ0 origin;
    } cases[] = {{{0.0, 0.0, 0.0}}, {{500.0, -250.0, 75.0}}};
    for (const Case& c : cases) {
        o.origin = CXYZ(c.origin.x, c.origin.y, c.origin.z);
        CXYZ left, right, expected;
        ASSERT_TRUE(pair_.GroundToPhotoPair(CXYZ(1.0, 2.0, 3.0), left, right));
        // For the second case this gives (500, 2250, 2925): 1000 - 500, 2000 + 250 and 3000 - 75.
        // The scaling comes before the shift, so the origin is in the scaled unit.
        const CXYZ internal(1000.0 - c.origin.x, 2000.0 - c.origin.y, 3000.0 - c.origin.z);
        ASSERT_TRUE(o.ProjectToImage(0, internal, expected));
        EXPECT_DOUBLE_EQ(left.x, expected.x);
        EXPECT_DOUBLE_EQ(left.y, expected.y);
        CXYZ ground;
        ASSERT_TRUE(pair_.PhotoPairToGround(left, right, ground));
        EXPECT_NEAR(ground.x, 1.0, 1e-9);
        EXPECT_NEAR(ground.y, 2.0, 1e-9);
        EXPECT_NEAR(ground.z, 3.0, 1e-9);
    }
}

TEST_F(ConversionsTest, AClockwiseAreaBecomesCounterClockwiseInModelSpace) {
    for (bool clockwise : {true, false}) {
        CPolyline area = Square(0.2, -0.5, 1.2, 0.6, clockwise);
        // GetOrientation returns 1 for clockwise and -1 for counter-clockwise.
        EXPECT_EQ(area.GetOrientation(), clockwise ? 1 : -1);
        ASSERT_TRUE(pair_.PolylineGroundToModel(area));
        EXPECT_EQ(area.GetOrientation(), -1);
        for (const CVertex& v : area.vertices)
            EXPECT_LT(v.z, 0.0);
    }
    CPolyline empty;
    EXPECT_FALSE(pair_.PolylineGroundToModel(empty));
    // An empty TIN is refused on the way from ground to model but accepted from model to normal
    // triple, so the two results cannot be read alike.
    CTin none;
    EXPECT_FALSE(pair_.TinGroundToModel(none));
    EXPECT_TRUE(pair_.TinModelToNormalTriple(none));
    // Without an open pair nothing reaches the ground.
    CStereoPair closed;
    // A fresh, valid polygon, so that the refusal can only come from the pair not being open.
    CPolyline area = Square(0.2, -0.5, 1.2, 0.6, false);
    EXPECT_FALSE(closed.PolylineGroundToModel(area));
    CXYZ ground;
    EXPECT_FALSE(closed.PixelPairToGround(CXYZ(1, 1, 0), CXYZ(2, 1, 0), ground));
}

TEST_F(ConversionsTest, ZeroOrNegativeParallaxHasNoModelPoint) {
    CXYZ zero(1.0, 0.5, 1.0);
    EXPECT_FALSE(pair_.NormalTripleToModel(zero));
    CTin tin;
    tin.AddPoint(1.0, 0.5, -0.6);  // positive parallax: in front
    tin.AddPoint(1.0, 0.5, 1.6);   // negative parallax: behind
    tin.TrimPoints();
    // A false result does not mean an untouched TIN: the first point is already in model space
    // while the second still holds its normal triple.
    EXPECT_FALSE(pair_.TinNormalTripleToModel(tin));
    EXPECT_LT(tin.points[0].z, 0.0);         // converted
    EXPECT_DOUBLE_EQ(tin.points[1].z, 1.6);  // kept as it was
    EXPECT_DOUBLE_EQ(tin.points[1].x, 1.0);
    CXYZ pixel;
    EXPECT_FALSE(pair_.NormalToPixel(2, CXYZ(0, 0, 0), pixel));
}

TEST_F(ConversionsTest, PixelTriplesBecomeNormalTriples) {
    std::vector<CXYZ> points = {CXYZ(10.0, 20.0, 30.0)};
    pair_.PixelTriplesToNormalTriples(points);
    EXPECT_DOUBLE_EQ(points[0].x, 10.0 * kPixel + pair_.m_origin[0].x);
    // Rows count downwards while y grows upwards, hence the subtraction. The third value is a
    // right-image column, so it is shifted by the right origin's x.
    EXPECT_DOUBLE_EQ(points[0].y, pair_.m_origin[0].y - 20.0 * kPixel);
    EXPECT_DOUBLE_EQ(points[0].z, 30.0 * kPixel + pair_.m_origin[1].x);
    CPolyline p = Square(0.3, -0.2, 0.9, 0.4, false);
    ASSERT_TRUE(pair_.PolylineGroundToModel(p));
    // Copied before either conversion, since both start from model space and overwrite the
    // polyline.
    CPolyline pixels = p;
    ASSERT_TRUE(pair_.PolylineModelToPixelTriple(pixels));
    ASSERT_TRUE(pair_.PolylineModelToNormalTriple(p));
    for (int k = 0; k < 4; ++k) {
        EXPECT_NEAR(pixels.vertices[k].x, (p.vertices[k].x - pair_.m_origin[0].x) / kPixel, 1e-9);
        EXPECT_NEAR(pixels.vertices[k].z, (p.vertices[k].z - pair_.m_origin[1].x) / kPixel, 1e-9);
    }
}

TEST(StereoCoverage, BoxesTouchingTheImageBorderDoNotOverlap) {
    // Image of 480 x 360 pixels: columns 0 ... 479, rows 0 ... 359; every comparison strict.
    struct Case {
        double c0, c1, r0, r1;
        bool overlaps, inside;
    } cases[] = {
        {-50, 0, 10, 20, false, false},     // ends on column 0
        {-50, 0.5, 10, 20, true, false},    // reaches past it
        {479, 520, 10, 20, false, false},   // starts on column width - 1
        {478.5, 520, 10, 20, true, false},  //
        {10, 20, -5, 0, false, false},      // ends on row 0
        {10, 20, 359, 400, false, false},   // starts on row height - 1
        {0, 479, 0, 359, true, false},      // the whole image: not inside
        {0.5, 478.5, 0.5, 358.5, true, true},
    };
    for (const Case& c : cases) {
        // The last argument picks the question: false asks whether the box overlaps the image,
        // true whether it lies wholly inside. A box from 478.5 to 520 overlaps since 478.5 < 479,
        // but is not inside since 520 is not below 479.
        EXPECT_EQ(CStereoPair::BoxSeesImage(c.c0, c.c1, c.r0, c.r1, 480, 360, false), c.overlaps)
            << c.c0 << " " << c.c1 << " " << c.r0 << " " << c.r1;
        EXPECT_EQ(CStereoPair::BoxSeesImage(c.c0, c.c1, c.r0, c.r1, 480, 360, true), c.inside)
            << c.c0 << " " << c.c1 << " " << c.r0 << " " << c.r1;
    }
}

TEST_F(ConversionsTest, PairsCoverWhatBothImagesSee) {
    CModelData& model = strip_->model();
    model.m_polylines.push_back(Square(0.3, -0.4, 1.2, 0.5, false));    // in the overlap
    model.m_polylines.push_back(Square(-2.3, -0.4, -1.9, 0.5, false));  // left image only
    model.m_polylines.push_back(Square(-1.3, -0.4, 1.2, 0.5, false));   // overlaps its border
    EXPECT_TRUE(pair_.PairCoversPolyline(0, 0, false));
    EXPECT_TRUE(pair_.PairCoversPolyline(0, 0, true));
    EXPECT_FALSE(pair_.PairCoversPolyline(0, 1, false));
    EXPECT_TRUE(pair_.PairCoversPolyline(0, 2, false));
    EXPECT_FALSE(pair_.PairCoversPolyline(0, 2, true));
    EXPECT_FALSE(pair_.PairCoversPolyline(0, 9, false));
    // One pair: taken without a test.
    std::vector<int> flags;
    // Polyline 1 is the one PairCoversPolyline refused above; with a single pair it is selected
    // all the same.
    EXPECT_EQ(pair_.SelectPairsForArea(1, flags), 1);
    EXPECT_EQ(flags, std::vector<int>{1});
    EXPECT_EQ(pair_.SelectPairsForArea(-1, flags), 0);
}

// Three images form two pairs. The open pair is the first, yet the selection looks at both, with
// one flag per pair and the number of set flags as the result.
TEST_F(ConversionsTest, AreasArePickedAmongThePairsOfAStrip) {
    platform::CreateDirectories(dir_.path() + "/three/");
    Strip strip(dir_.path() + "/three/", 3);
    CStereoPair pair;
    ASSERT_TRUE(pair.OpenPair(&strip.model(), 0, false, false, false, false));
    CModelData& model = strip.model();
    model.m_polylines.push_back(Square(0.9, -0.3, 1.3, 0.3, false));  // both pairs
    model.m_polylines.push_back(Square(2.9, -0.3, 3.3, 0.3, false));  // the second only
    std::vector<int> flags;
    EXPECT_EQ(pair.SelectPairsForArea(0, flags), 2);
    EXPECT_EQ(flags, (std::vector<int>{1, 1}));
    // The same vector is passed again: the flags of the earlier call are replaced, not added to.
    EXPECT_EQ(pair.SelectPairsForArea(1, flags), 1);
    EXPECT_EQ(flags, (std::vector<int>{0, 1}));
}

}  // namespace
