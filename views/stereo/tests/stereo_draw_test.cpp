// The drawing of the pair on a rendered strip: the pyramid level of a reduced view, pen
// widths, points as crosses and dots, the hatch of selected TINs, and the interlaced rows of
// the stereoscopic display and its set-up, some compared with expected images.
#include <gtest/gtest.h>

#include <QImage>

#include "core/tin/tin.h"
#include "platform/ui/tests/image_compare.h"
#include "views/stereo/tests/stereo_view_fixture.h"

namespace {

using namespace stereotest;
using platform::Point;

TEST(StereoDrawing, PyramidLevelAndPenWidths) {
    // A displayed width of 3000 is nearest to level 2 (500 against 2000).
    EXPECT_EQ(CStereoView::ChoosePyramidLevel({10000, 5000, 2500, 1250}, 0.3), 2u);
    EXPECT_EQ(CStereoView::ChoosePyramidLevel({10000, 5000, 2500, 1250}, 0.9), 0u);
    EXPECT_EQ(CStereoView::ChoosePyramidLevel({10000, 5000, 2500, 1250}, 0.01), 3u);
    // On a tie the later level.
    EXPECT_EQ(CStereoView::ChoosePyramidLevel({100, 50}, 0.75), 1u);
    // 96 DPI (k = 1): line width 3 gives 1, raised to the minimum 2.
    EXPECT_EQ(CStereoView::LayerPenWidth(3, 1, 2), 2);
    EXPECT_EQ(CStereoView::LayerPenWidth(6, 1, 1), 3);
    EXPECT_EQ(CStereoView::LayerPenWidth(4, 2, 1), 4);
    // Interlacing: the row's parity, swapped by the reverse setting.
    EXPECT_EQ(CStereoView::InterlacedLayer(10, 0), 0);
    EXPECT_EQ(CStereoView::InterlacedLayer(11, 0), 1);
    EXPECT_EQ(CStereoView::InterlacedLayer(10, 1), 1);
    EXPECT_EQ(CStereoView::InterlacedLayer(11, 1), 0);
}

class StereoDrawTest : public StereoViewTest {
protected:
    void SetUp() override {
        StereoViewTest::SetUp();
        CLayer layer;
        layer.name = "measured";
        layer.colour = 1;  // red
        model_->m_layers.push_back(layer);
    }
    CXYZ Seen(double column, double row, const std::string& name = {}) const {
        const CXYZ0 g = SeenGround(strip_->camera(0), column, row);
        CXYZ p(g.x, g.y, g.z);
        p.name = name;
        p.layer = "measured";
        return p;
    }
    Point At(const CXYZ& ground) const {
        Point logical;
        EXPECT_TRUE(left_->GroundToLogical(ground, logical));
        return left_->LogicalToClient(logical);
    }
    // Paints the view as the framework would and returns what reached the screen.
    QImage Paint(CStereoView* view) {
        const platform::Rect client = view->GetClientRect();
        QImage screen(client.Width(), client.Height(), QImage::Format_RGB32);
        screen.fill(Qt::white);
        {
            platform::DC dc(&screen);
            view->OnPrepareDC(dc);
            view->OnDraw(dc);
        }
        return screen;
    }
    static bool IsRed(QRgb c) { return qRed(c) == 255 && qGreen(c) == 0 && qBlue(c) == 0; }
};

TEST_F(StereoDrawTest, ANamedPointIsACrossAndAnUnnamedOneADot) {
    model_->m_points.push_back(Seen(200, 150, "P7"));
    model_->m_points.push_back(Seen(300, 220));
    left_->m_bRedraw = 1;
    const QImage shown = Paint(left_);
    const QImage& picture = left_->OffscreenPicture().image();
    const Point named = At(model_->m_points[0]), dot = At(model_->m_points[1]);
    for (const auto& [dx, dy] : {std::pair{-9, 0}, {9, 0}, {0, -9}, {0, 9}, {-4, 0}})
        EXPECT_TRUE(IsRed(picture.pixel(named.x + dx, named.y + dy))) << dx << "," << dy;
    // The cross has no fill between its arms.
    EXPECT_FALSE(IsRed(picture.pixel(named.x + 5, named.y + 5)));
    // The dot: the minimum line width 2 makes a 2 x 2 square, no arms.
    EXPECT_TRUE(IsRed(picture.pixel(dot.x, dot.y)));
    for (const auto& [dx, dy] : {std::pair{-8, 0}, {8, 0}, {0, -8}, {0, 8}})
        EXPECT_FALSE(IsRed(picture.pixel(dot.x + dx, dot.y + dy))) << dx << "," << dy;
    // The screen got the composed picture.
    EXPECT_EQ(shown.pixel(named.x + 9, named.y), picture.pixel(named.x + 9, named.y));
}

TEST_F(StereoDrawTest, SelectedTinsAreHatchedInRed) {
    auto tin = std::make_unique<CTin>();
    tin->layer = "measured";
    for (const auto& [c, r] :
         {std::pair{160.0, 110.0}, {320.0, 110.0}, {320.0, 250.0}, {160.0, 250.0}}) {
        const CXYZ g = Seen(c, r);
        tin->points.Add(CXYZTin(g.x, g.y, g.z));
    }
    ASSERT_TRUE(tin->Build(0.0));
    model_->m_tins.push_back(std::move(tin));
    host_.SetToolMode(CStereoView::kToolSelect);
    const auto redShare = [&](const QImage& shot) {
        const Point a = At(Seen(170, 120)), b = At(Seen(310, 240));
        int red = 0, all = 0;
        for (int y = a.y; y < b.y; ++y)
            for (int x = a.x; x < b.x; ++x, ++all)
                red += IsRed(shot.pixel(x, y)) ? 1 : 0;
        return double(red) / all;
    };
    EXPECT_EQ(redShare(Paint(left_)), 0.0);
    model_->m_tins[0]->selected = 1;
    const double share = redShare(Paint(left_));
    // A back-diagonal hatch, not a fill.
    EXPECT_GT(share, 0.03);
    EXPECT_LT(share, 0.5);
    // The hatch lines run from bottom left to top right.
    const QImage shot = Paint(left_);
    const Point c = At(Seen(240, 180));
    int along = 0, across = 0;
    for (int y = c.y - 20; y < c.y + 20; ++y)
        for (int x = c.x - 20; x < c.x + 20; ++x)
            if (IsRed(shot.pixel(x, y))) {
                along += IsRed(shot.pixel(x + 1, y - 1)) ? 1 : 0;
                across += IsRed(shot.pixel(x + 1, y + 1)) ? 1 : 0;
            }
    EXPECT_GT(along, 3 * across);
}

TEST_F(StereoDrawTest, TheSetUpShowsRedAndGreenRowsAndReverseSwapsThem) {
    doc_->m_bStereoscopic = 1;
    doc_->m_bAdjust3D = 1;
    const int top = left_->mapToGlobal(QPoint(0, 0)).y();
    for (int reverse : {0, 1}) {
        CStereoView::GetSettings().reverseRightLeft = reverse;
        Paint(left_);
        const QImage& rows = left_->InterlacedPicture().image();
        ASSERT_GT(rows.height(), 10);
        for (int y = 1; y < rows.height(); ++y) {
            const QRgb c = rows.pixel(rows.width() / 2, y);
            const bool leftRow = CStereoView::InterlacedLayer(top + y, reverse) == 0;
            EXPECT_EQ(c, leftRow ? qRgb(255, 0, 0) : qRgb(0, 255, 0))
                << "row " << y << " reverse " << reverse;
        }
    }
}

TEST_F(StereoDrawTest, InterlacedRowsAlternateBetweenTheSides) {
    doc_->m_bStereoscopic = 1;
    Paint(left_);
    const QImage rows = left_->InterlacedPicture().image();
    const QImage leftPicture = left_->OffscreenPicture().image();
    const QImage rightPicture = right_->OffscreenPicture().image();
    ASSERT_EQ(rows.size(), leftPicture.size());
    ASSERT_EQ(rows.size(), rightPicture.size());
    const int top = left_->mapToGlobal(QPoint(0, 0)).y();
    // In the middle, where both images and outlines overlap.
    const int x = rows.width() / 3;
    int fromLeft = 0, fromRight = 0;
    for (int y = rows.height() / 3; y < rows.height() * 2 / 3; ++y) {
        if (CStereoView::InterlacedLayer(top + y, 0) == 0) {
            EXPECT_EQ(rows.pixel(x, y), leftPicture.pixel(x, y)) << y;
            ++fromLeft;
        } else {
            EXPECT_EQ(rows.pixel(x, y), rightPicture.pixel(x, y - 1)) << y;
            ++fromRight;
        }
    }
    EXPECT_GT(fromLeft, 10);
    EXPECT_GT(fromRight, 10);
    // The two sides differ there (the right image is another photograph).
    int differ = 0;
    for (int y = rows.height() / 3; y < rows.height() * 2 / 3; ++y)
        differ += leftPicture.pixel(x, y) != rightPicture.pixel(x, y) ? 1 : 0;
    EXPECT_GT(differ, 10);
}

}  // namespace

namespace {

// The composed views on flat pictures (left grey 64, right grey 192), cropped around what
// they show and compared with small images kept beside the tests, pixel for pixel: the flat
// backgrounds leave only the drawing, so nothing is tolerated.
class StereoExpectedImageTest : public StereoDrawTest {
protected:
    void SetUp() override {
        StereoDrawTest::SetUp();
        Flatten(doc_->m_leftPyramid, 64);
        Flatten(doc_->m_rightPyramid, 192);
        left_->m_bRedraw = right_->m_bRedraw = 1;
    }
    static void Flatten(CImagePyramid& pyramid, int grey) {
        for (CDibEx& level : pyramid) {
            CDibEx flat;
            ASSERT_TRUE(flat.CreateImage(level.Width(), level.Height(), 8, 256, true, grey));
            level.Empty();  // a mapped level takes no copy
            level = flat;
            ASSERT_FALSE(level.IsEmpty());
        }
    }
    // The block of `size` pixels whose centre is `centre`; its top row moved down by one
    // when `evenTop` asks for a top on an even screen row (the interlace's phase).
    QImage Crop(const QImage& shot, Point centre, int size, bool evenTop = false) const {
        int top = centre.y - size / 2;
        if (evenTop && (left_->mapToGlobal(QPoint(0, top)).y() % 2) != 0)
            ++top;
        return shot.copy(centre.x - size / 2, top, size, size);
    }
    static void Expect(const QImage& image, const std::string& name) {
        platform::testing::ExpectImageIn("views/stereo/tests/expected/", image, name);
    }
};

TEST_F(StereoExpectedImageTest, PointsAsCrossAndDot) {
    model_->m_points.push_back(Seen(200, 150, "P7"));
    model_->m_points.push_back(Seen(300, 220));
    doc_->m_bShowPointNames = 0;  // the name's glyphs vary with the fonts installed
    const QImage shown = Paint(left_);
    Expect(Crop(shown, At(model_->m_points[0]), 25), "named_point.png");
    Expect(Crop(shown, At(model_->m_points[1]), 9), "unnamed_point.png");
}

TEST_F(StereoExpectedImageTest, SelectedTinHatch) {
    auto tin = std::make_unique<CTin>();
    tin->layer = "measured";
    for (const auto& [c, r] :
         {std::pair{200.0, 140.0}, {240.0, 140.0}, {240.0, 180.0}, {200.0, 180.0}}) {
        const CXYZ g = Seen(c, r);
        tin->points.Add(CXYZTin(g.x, g.y, g.z));
    }
    ASSERT_TRUE(tin->Build(0.0));
    tin->selected = 1;
    model_->m_tins.push_back(std::move(tin));
    host_.SetToolMode(CStereoView::kToolSelect);
    Expect(Crop(Paint(left_), At(Seen(220, 160)), 48), "selected_tin.png");
}

TEST_F(StereoExpectedImageTest, InterlacedRowsAndTheirReverse) {
    // A cross: the left side's drawing shows on the left rows only, placed on the first row
    // of a row pair, so the reverse setting moves it by one row with the rows it shows on.
    model_->m_points.push_back(Seen(240, 180, "P1"));
    doc_->m_bShowPointNames = 0;
    doc_->m_bStereoscopic = 1;
    for (int reverse : {0, 1}) {
        CStereoView::GetSettings().reverseRightLeft = reverse;
        left_->m_bRedraw = right_->m_bRedraw = 1;
        Paint(left_);
        Expect(Crop(left_->InterlacedPicture().image(), At(model_->m_points[0]), 32, true),
               reverse ? "interlaced_reverse.png" : "interlaced.png");
    }
}

TEST_F(StereoExpectedImageTest, SetUpRows) {
    doc_->m_bStereoscopic = 1;
    doc_->m_bAdjust3D = 1;
    Paint(left_);
    const QImage& rows = left_->InterlacedPicture().image();
    Expect(Crop(rows, Point{rows.width() / 2, rows.height() / 2}, 8, true), "setup_rows.png");
}

}  // namespace
