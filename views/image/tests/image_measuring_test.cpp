// Automatic measuring of the image document: target centring, corners, tie-point matching
// between open images and the scales of the control-point photographs.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "image/raster/dib.h"
#include "views/image/image_doc.h"
#include "views/image/tests/image_fixture.h"

namespace {

using imagetest::ImageDocTest;

// An 8-bit grey picture whose pixel (x, y) (column, row from the top) is shade(x, y).
bool WritePicture(const std::string& path, int width, int height,
                  const std::function<int(int, int)>& shade) {
    CDib dib;
    if (!dib.CreateImage(width, height, 8, 256, true, 0))
        return false;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t v = uint8_t(std::clamp(shade(x, y), 0, 255));
            dib.SetPixel(&v, x, y, 0);
        }
    return dib.WriteBmp(path);
}

// A dark disc of radius r centred at (cx, cy) on a bright ground, each pixel shaded by the
// share of it that the disc covers (8 x 8 samples), pixel centres half a pixel inside.
std::function<int(int, int)> Dot(double cx, double cy, double r) {
    return [=](int x, int y) {
        int inside = 0;
        for (int i = 0; i < 8; ++i)
            for (int j = 0; j < 8; ++j) {
                const double sx = x + (i + 0.5) / 8, sy = y + (j + 0.5) / 8;
                inside += (sx - cx) * (sx - cx) + (sy - cy) * (sy - cy) <= r * r ? 1 : 0;
            }
        return 220 - 180 * inside / 64;
    };
}

CXYZ At(double x, double y) {
    CXYZ p;
    p.x = x;
    p.y = y;
    return p;
}

TEST_F(ImageDocTest, DarkDotsAreCentredWhereNineShiftedRunsAgree) {
    struct Case {
        double cx, cy, r;
        double startX, startY;
    };
    const Case cases[] = {
        {100.5, 80.5, 6.0, 99.0, 82.0},  // on a pixel centre
        {60.0, 40.0, 5.0, 61.4, 38.7},   // on a pixel corner
        {70.3, 50.8, 9.0, 72.0, 49.0},   // off both
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cx);
        const std::string pic = modelFolder_ + "dot.bmp";
        ASSERT_TRUE(WritePicture(pic, 160, 120, Dot(c.cx, c.cy, c.r)));
        auto doc = NewDocWithPicture(pic);
        CXYZ centre;
        ASSERT_TRUE(doc->CentreTarget(At(c.startX, c.startY), centre));
        EXPECT_NEAR(centre.x, c.cx, 0.05);
        EXPECT_NEAR(centre.y, c.cy, 0.05);
        EXPECT_EQ(centre.x, std::round(centre.x * 100) / 100);  // two decimals
        const int n = doc->m_nCentringSize;
        EXPECT_GE(n, CImageDoc::kMinCentringSize);
        EXPECT_LE(n, CImageDoc::kMaxCentringSize);
        // The window kept is the last run's, of the agreeing size.
        const platform::Rect& w = doc->m_rcCentring;
        EXPECT_EQ(w.right - w.left, 2 * (n / 2));
        EXPECT_EQ(w.bottom - w.top, 2 * (n / 2));
        EXPECT_LE(w.left, centre.x);
        EXPECT_GE(w.right, centre.x);
        // One run of that size from the centre lands on it again.
        CXYZ again;
        ASSERT_TRUE(doc->CentreTargetInWindow(centre, {n, n}, 1, 50, 0, again));
        EXPECT_NEAR(again.x, centre.x, 0.05);
        EXPECT_NEAR(again.y, centre.y, 0.05);
    }
}

TEST_F(ImageDocTest, CentringFailsOnFlatGreyAndAtThePictureCorner) {
    struct Case {
        const char* what;
        std::function<int(int, int)> shade;
        double x, y;
    };
    const Case cases[] = {
        {"flat grey", [](int, int) { return 128; }, 50.0, 40.0},
        {"range below 5", [](int x, int) { return 120 + x % 4; }, 50.0, 40.0},
        // Even the smallest window leaves the picture at every start.
        {"corner", Dot(0.5, 0.5, 3.0), 0.2, 0.3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string pic = modelFolder_ + "flat.bmp";
        ASSERT_TRUE(WritePicture(pic, 100, 80, c.shade));
        auto doc = NewDocWithPicture(pic);
        doc->m_rcCentring = {1, 2, 3, 4};
        CXYZ out;
        EXPECT_FALSE(doc->CentreTarget(At(c.x, c.y), out));
        EXPECT_EQ(doc->m_nCentringSize, 0);
        EXPECT_TRUE(doc->m_rcCentring.IsEmpty());
        EXPECT_EQ(doc->m_rcCentring.left, 0);
        EXPECT_EQ(doc->m_rcCentring.right, 0);
    }
}

// Dark where the pixel (x, y), at its index position, lies below both lines
// y = a1 x + b1 and y = a2 x + b2 (rows grow downward).
std::function<int(int, int)> Wedge(double a1, double b1, double a2, double b2) {
    return [=](int x, int y) { return y >= a1 * x + b1 && y >= a2 * x + b2 ? 40 : 210; };
}

TEST_F(ImageDocTest, CornerOfTwoObliqueEdgesIsTheirCrossingPlusHalfAPixel) {
    struct Case {
        double a1, b1, a2, b2;
        double startX, startY;
    };
    const Case cases[] = {
        {0.5, 40.0, -2.0, 290.0, 96.0, 93.0},   // at right angles: crossing (100, 90)
        {0.3, 50.0, -1.2, 200.0, 103.0, 78.0},  // oblique: crossing (100, 80)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a1);
        const std::string pic = modelFolder_ + "corner.bmp";
        ASSERT_TRUE(WritePicture(pic, 200, 160, Wedge(c.a1, c.b1, c.a2, c.b2)));
        auto doc = NewDocWithPicture(pic);
        const double x = (c.b2 - c.b1) / (c.a1 - c.a2), y = c.a1 * x + c.b1;
        CXYZ corner;
        ASSERT_TRUE(doc->DetectCorner(At(c.startX, c.startY), corner));
        EXPECT_NEAR(corner.x, x + 0.5, 0.75);
        EXPECT_NEAR(corner.y, y + 0.5, 0.75);
        EXPECT_EQ(corner.x, std::round(corner.x * 100) / 100);
    }
}

TEST_F(ImageDocTest, ParallelEdgesGiveNoCornerAndTheInputRounded) {
    // A dark stripe between two parallel oblique edges. Their lines, found in whole tenths
    // of a degree, may still meet far outside the window: that is no corner either.
    const std::string pic = modelFolder_ + "stripe.bmp";
    ASSERT_TRUE(WritePicture(pic, 200, 160, [](int x, int y) {
        return y >= 0.4 * x + 30 && y < 0.4 * x + 60 ? 40 : 210;
    }));
    auto doc = NewDocWithPicture(pic);
    CXYZ out;
    EXPECT_FALSE(doc->DetectCorner(At(100.123, 85.987), out));
    EXPECT_DOUBLE_EQ(out.x, 100.12);
    EXPECT_DOUBLE_EQ(out.y, 85.99);
}

// A textured picture with one feature, so that correlation has one clear peak.
std::function<int(int, int)> Texture() {
    return [](int x, int y) {
        unsigned h = unsigned(x) * 73856093u ^ unsigned(y) * 19349663u;
        h ^= h >> 13;
        h *= 0x5bd1e995u;
        h ^= h >> 15;
        return 60 + int(h % 140);
    };
}

class TiePointTest : public ImageDocTest {
protected:
    void SetUp() override {
        ImageDocTest::SetUp();
        ASSERT_TRUE(WritePicture(modelFolder_ + "left.bmp", 160, 120, Texture()));
        ASSERT_TRUE(WritePicture(modelFolder_ + "right.bmp", 160, 120, Texture()));
        left_ = NewDocWithPicture(modelFolder_ + "left.bmp");
        right_ = NewDocWithPicture(modelFolder_ + "right.bmp");
        model_->m_matchingMethod = 0;
        model_->m_templateSizeX = model_->m_templateSizeY = 15;
        model_->m_referenceImageName = "left";
        left_->SetPending(80.0, 60.0);
        SetSearch(40, 30, 120, 90);
    }
    // The image documents go before the model they point at.
    void TearDown() override {
        left_.reset();
        right_.reset();
        ImageDocTest::TearDown();
    }
    void SetSearch(double x1, double y1, double x2, double y2) {
        right_->m_ptSearch[0].x = x1;
        right_->m_ptSearch[0].y = y1;
        right_->m_ptSearch[1].x = x2;
        right_->m_ptSearch[1].y = y2;
    }
    std::unique_ptr<CImageDoc> left_, right_;
};

TEST_F(TiePointTest, TheReferencePositionIsFoundInTheOtherImage) {
    for (int method : {0, 1}) {
        SCOPED_TRACE(method);
        model_->m_matchingMethod = method;
        right_->SetPending(1.0, 1.0);
        left_->MatchTiePoint(0, 0);
        ASSERT_EQ(right_->m_bPending, 1);
        EXPECT_NEAR(right_->m_ptPending.x, 80.0, 0.5);
        EXPECT_NEAR(right_->m_ptPending.y, 60.0, 0.5);
        EXPECT_EQ(left_->m_bPending, 1);  // the reference keeps its own
    }
    // Another method is no method: the pending position is cleared.
    model_->m_matchingMethod = 2;
    left_->MatchTiePoint(0, 0);
    EXPECT_EQ(right_->m_bPending, 0);
    EXPECT_EQ(right_->m_ptPending.x, -1.0);
}

TEST(TiePointArea, AMatchOnTheSearchAreaBorderIsRefused) {
    CXYZ area[2];
    area[0].x = 40.0;
    area[0].y = 30.0;
    area[1].x = 120.0;
    area[1].y = 90.0;
    struct Case {
        double x, y;
        bool inside;
    };
    const Case cases[] = {
        {80.0, 60.0, true},   {40.0, 60.0, false},  {40.01, 60.0, true},
        {120.0, 60.0, false}, {119.99, 60.0, true}, {80.0, 30.0, false},
        {80.0, 90.0, false},  {39.0, 60.0, false},  {80.0, 91.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(CImageDoc::InsideSearchArea(area, c.x, c.y), c.inside);
    }
    // An area never set (both corners at the origin) holds nothing.
    CXYZ unset[2];
    EXPECT_FALSE(CImageDoc::InsideSearchArea(unset, 0.0, 0.0));
}

TEST_F(TiePointTest, AnAreaWithoutRoomGivesNoPendingPosition) {
    // Never set: both corners at the origin.
    SetSearch(0, 0, 0, 0);
    right_->SetPending(5.0, 6.0);
    left_->MatchTiePoint(0, 0);
    EXPECT_EQ(right_->m_bPending, 0);
    EXPECT_EQ(right_->m_ptPending.x, -1.0);
}

TEST_F(TiePointTest, WithoutTheReferenceImageOpenNothingChanges) {
    model_->m_referenceImageName = "elsewhere";
    right_->SetPending(5.0, 6.0);
    left_->MatchTiePoint(0, 0);
    EXPECT_EQ(right_->m_bPending, 1);
    EXPECT_EQ(right_->m_ptPending.x, 5.0);
}

TEST(ControlPointScales, AMissingWideCameraFileUsesTheInstrumentDefaults) {
    CCamera model;
    model.focalLength = 28.0;
    model.resolution.x = 0.007;
    double sM = 0, sW = 0, sT = 0;
    CImageDoc::ControlPointScales(model, nullptr, sM, sW, sT);
    EXPECT_DOUBLE_EQ(sM, 28.0 / 70.0);
    EXPECT_DOUBLE_EQ(sW, 8.0 / (0.0056 * 10000));
    EXPECT_DOUBLE_EQ(sT, 248.46 / (0.0056 * 10000));

    CCamera wide;
    wide.focalLength = 10.0;
    wide.resolution.x = 0.004;
    CImageDoc::ControlPointScales(model, &wide, sM, sW, sT);
    EXPECT_DOUBLE_EQ(sW, 10.0 / 40.0);
    EXPECT_DOUBLE_EQ(sT, 248.46 / 40.0);  // the tele camera shares the wide pixel size
}

TEST_F(ImageDocTest, ControlPointMatchingNeedsThePhotographs) {
    ASSERT_TRUE(WritePicture(modelFolder_ + "img.bmp", 120, 90, Texture()));
    auto doc = NewDocWithPicture(modelFolder_ + "img.bmp");
    CXYZ point = At(30.0, 40.0);
    CXYZ out;
    // Without model folder photographs and with a name that would leave the folder.
    for (const char* name : {"GCP1", "../GCP1"}) {
        SCOPED_TRACE(name);
        point.name = name;
        EXPECT_FALSE(doc->MatchControlPointImages(1, 0, 1, 1, point, out));
        EXPECT_EQ(out.x, 30.0);
        EXPECT_EQ(out.y, 40.0);
    }
}

}  // namespace
