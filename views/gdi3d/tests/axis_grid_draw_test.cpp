// Drawing the axis grid into a bitmap: lines and labels at their ends, faces turned towards the
// viewer left out, and the largest label extent.
#include <gtest/gtest.h>

#include <QImage>

#include "orientation/rot/rotation.h"
#include "platform/ui/device_context.h"
#include "platform/ui/testing/harness.h"
#include "views/geometry/axis_grid.h"

namespace {

constexpr platform::ColorRef kText = platform::Rgb(255, 0, 0);
constexpr platform::ColorRef kLine = platform::Rgb(0, 0, 255);

class AxisGridDrawTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        bitmap_ = platform::Bitmap(200, 200, platform::Rgb(255, 255, 255));
        dc_ = std::make_unique<platform::DC>();
        dc_->SelectObject(&bitmap_);
    }
    void TearDown() override {
        dc_.reset();
        UiTest::TearDown();
    }
    int Count(platform::ColorRef c, int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += platform::FromQColor(bitmap_.image().pixelColor(x, y)) == c;
        return n;
    }

    // Pixels of the text colour or of its smoothed edges.
    int Texty(int x0, int y0, int x1, int y1) const {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const QColor c = bitmap_.image().pixelColor(x, y);
                n += c.red() > 128 && c.green() < 160 && c.blue() < 160 && c.red() > c.blue() + 60;
            }
        return n;
    }

    platform::Bitmap bitmap_;
    std::unique_ptr<platform::DC> dc_;
    platform::Font font_;
};

TEST_F(AxisGridDrawTest, DrawsLinesAndLabelsAtTheirEnds) {
    CAxisGrid grid;
    grid.BuildViewGridStep(CXYZ(0, 0, 0), CXYZ(100, 100, 0), CXYZ(20, 20, 0), 1, 1, 0, 0);
    const platform::Pen before = dc_->SelectObject(platform::Pen(platform::PS_DOT, 3, 7));
    dc_->SelectObject(before);
    // Grid unit = one pixel, shifted by 60 so the labels before the lines fit.
    grid.Draw(*dc_, font_, kText, kLine, 1, 1, -60, -60);
    EXPECT_EQ(grid.m_scale.x, 1);
    EXPECT_EQ(grid.m_offsetX, -60);
    // The x line at 20 runs down column 80 from row 60 to row 159 (its end left out); the
    // y line at 100 crosses it at row 160. Labels are centred on its end at row 60 and
    // hang from row 50, here (y down) over the line's first rows, so count below them.
    EXPECT_EQ(Count(kLine, 80, 70, 81, 160), 90);
    EXPECT_EQ(Count(kLine, 80, 161, 81, 200), 0);
    // The y line at 40 runs along row 100 from column 60 to 159.
    EXPECT_EQ(Count(kLine, 60, 100, 160, 101), 100);
    EXPECT_EQ(Count(kLine, 161, 100, 200, 101), 0);
    // Labels of the y lines end 10 units before the lines' left ends on their baselines;
    // those of the x lines start 10 units beyond their ends of smaller y.
    EXPECT_GT(Texty(0, 88, 50, 101), 0);
    EXPECT_EQ(Texty(50, 71, 200, 200), 0);
    EXPECT_GT(Texty(70, 50, 91, 70), 0);
    EXPECT_EQ(Texty(0, 0, 200, 48), 0);
    // The context is left as it was.
    EXPECT_EQ(dc_->pen().style, before.style);
    EXPECT_EQ(dc_->pen().width, before.width);
}

TEST_F(AxisGridDrawTest, FacesTurnedTowardsTheViewerAreNotDrawn) {
    CAxisGrid grid;
    grid.BuildViewGridStep(CXYZ(0, 0, 0), CXYZ(100, 100, 0), CXYZ(20, 20, 0), 1, 1, 0, 0);
    CRot flip;
    flip.SetRotX(3.141592653589793);  // y -> -y: the frame now runs clockwise
    grid.Rotate(flip);
    grid.Draw(*dc_, font_, kText, kLine, 1, -1, -60, -60);
    EXPECT_EQ(Count(kLine, 0, 0, 200, 200), 0);
    EXPECT_EQ(Texty(0, 0, 200, 200), 0);
}

TEST_F(AxisGridDrawTest, MeasureLabelsTakesTheLargestExtent) {
    CAxisGrid grid;
    platform::Size size{5, 5};
    EXPECT_EQ(grid.MeasureLabels(size, *dc_, font_), (platform::Size{0, 0}));
    EXPECT_EQ(size, (platform::Size{0, 0}));
    grid.BuildViewGridStep(CXYZ(0, 0, 0), CXYZ(1000, 20, 0), CXYZ(500, 10, 0), 1, 1, 0, 0);
    const platform::Font before = dc_->font();
    platform::Font big = font_;
    big.height = -20;
    const platform::Size measured = grid.MeasureLabels(size, *dc_, big);
    dc_->SelectObject(big);
    const platform::Size widest = dc_->GetTextExtent("1000");
    dc_->SelectObject(before);
    EXPECT_EQ(measured, widest);
    EXPECT_EQ(size, widest);
    EXPECT_EQ(dc_->font().height, before.height);  // the previous font is back
}

}  // namespace
