// The measuring cursor drawn over a view: nothing unattached or hidden, the second draw
// restores the first pixel for pixel (near the edge too), the right mark follows the scroll,
// and the parity rules.
#include "views/gdi3d/meas_cursor.h"

#include <gtest/gtest.h>

#include <QImage>

#include "platform/ui/input.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view.h"

namespace {

using platform::Point;

constexpr platform::ColorRef kMark = platform::Rgb(255, 0, 0);
const QRgb kMarkRgb = qRgb(255, 0, 0);

class MeasCursorTest : public platform::testing::UiTest {
protected:
    // A top-level view whose client area starts at screen row `top`, filled with a picture
    // in which no two neighbouring pixels are alike and none is the mark's colour.
    void MakeView(int top) {
        view_ = std::make_unique<platform::View>();
        view_->setGeometry(40, top, 160, 120);
        view_->show();
        platform::testing::RunUntilIdle();
        // Window systems may add a frame above the client area: place it once more.
        if (const int off = ScreenTop() - top; off != 0) {
            view_->setGeometry(40, top - off, 160, 120);
            platform::testing::RunUntilIdle();
        }
        QImage& screen = view_->backing();
        for (int y = 0; y < screen.height(); ++y)
            for (int x = 0; x < screen.width(); ++x)
                screen.setPixel(x, y, qRgb(x % 200, y % 200, (x * 7 + y * 13) % 200));
        picture_ = screen.copy();
    }
    void TearDown() override {
        view_.reset();
        UiTest::TearDown();
    }
    int ScreenTop() const { return platform::ClientToScreen(view_.get(), Point{0, 0}).y; }
    QImage& screen() { return view_->backing(); }

    // Rows of the marked pixels in column x, outside the horizontal arms' rows.
    std::vector<int> MarkedRows(int x, int armRow) {
        std::vector<int> rows;
        for (int y = 0; y < screen().height(); ++y)
            if (y != armRow && y != armRow + 1 && screen().pixel(x, y) == kMarkRgb)
                rows.push_back(y);
        return rows;
    }
    // Pixels that differ from the picture.
    int Changed() {
        int n = 0;
        for (int y = 0; y < picture_.height(); ++y)
            for (int x = 0; x < picture_.width(); ++x)
                n += screen().pixel(x, y) != picture_.pixel(x, y);
        return n;
    }

    std::unique_ptr<platform::View> view_;
    QImage picture_;
};

TEST_F(MeasCursorTest, NothingHappensUnattachedOrUnshown) {
    MakeView(0);
    C3DMeasCursor cursor;
    cursor.Draw({0, 0}, {0, 0}, {0, 0}, {50, 50}, {60, 50}, kMark, 0);
    cursor.Erase();
    EXPECT_EQ(cursor.m_bShown, 0);
    EXPECT_EQ(Changed(), 0);
    EXPECT_EQ(cursor.Attach(nullptr), 0);
    ASSERT_EQ(cursor.Attach(view_.get()), 1);
    cursor.Erase();
    EXPECT_EQ(Changed(), 0);
}

TEST_F(MeasCursorTest, SecondDrawRestoresTheFirstPixelForPixel) {
    MakeView(0);
    ASSERT_EQ(ScreenTop() % 2, 0);
    C3DMeasCursor cursor;
    ASSERT_EQ(cursor.Attach(view_.get()), 1);
    cursor.Draw({0, 0}, {0, 0}, {0, 0}, {50, 40}, {56, 40}, kMark, 0);
    EXPECT_EQ(cursor.m_bShown, 1);
    // Two arms of 20 pixels, 10 left-eye and 10 right-eye pixels of the vertical arms; the
    // crosses overlap where the right arm crosses the left column and vice versa.
    const int first = Changed();
    EXPECT_GE(first, 56);
    EXPECT_LE(first, 60);
    for (int x = 40; x < 60; ++x)
        EXPECT_EQ(screen().pixel(x, 40), kMarkRgb) << x;
    EXPECT_NE(screen().pixel(60, 40), kMarkRgb);  // the end pixel is left out
    for (int x = 46; x < 66; ++x)
        EXPECT_EQ(screen().pixel(x, 41), kMarkRgb) << x;

    cursor.Draw({0, 0}, {0, 0}, {0, 0}, {100, 80}, {110, 80}, kMark, 0);
    // The first mark is gone without a trace: every changed pixel belongs to the second.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x)
            ASSERT_EQ(screen().pixel(x, y), picture_.pixel(x, y)) << x << "," << y;
    EXPECT_EQ(screen().pixel(100, 80), kMarkRgb);
    cursor.Erase();
    EXPECT_EQ(cursor.m_bShown, 0);
    EXPECT_EQ(Changed(), 0);
    cursor.Erase();  // a second erase changes nothing
    EXPECT_EQ(Changed(), 0);
}

TEST_F(MeasCursorTest, MarksNearTheEdgeRestoreToo) {
    MakeView(0);
    C3DMeasCursor cursor;
    ASSERT_EQ(cursor.Attach(view_.get()), 1);
    cursor.Draw({0, 0}, {0, 0}, {0, 0}, {2, 1}, {157, 1}, kMark, 0);
    cursor.Draw({0, 0}, {0, 0}, {0, 0}, {158, 118}, {0, 118}, kMark, 0);
    cursor.Erase();
    EXPECT_EQ(Changed(), 0);
}

TEST_F(MeasCursorTest, RightMarkFollowsTheScrollDifference) {
    MakeView(0);
    C3DMeasCursor cursor;
    ASSERT_EQ(cursor.Attach(view_.get()), 1);
    // The right view scrolled 7 pixels further than the left one; its own offset is 2.
    cursor.Draw({10, 5}, {17, 99}, {2, 50}, {50, 40}, {60, 77}, kMark, 0);
    EXPECT_EQ(cursor.m_ptRightMark.x, 60 + 7 - 2);
    EXPECT_EQ(cursor.m_ptRightMark.y, 41);  // its own y is not used
    cursor.Erase();
    EXPECT_EQ(Changed(), 0);
}

// The left cross's vertical arm is seen by the left eye only, the right one's by the right
// eye, wherever the window lies and whichever parity the display uses.
TEST_F(MeasCursorTest, ParityRules) {
    struct Case {
        int top;     // screen row of the client area's first row
        int parity;  // 0: the left eye sees even screen rows
        int markY;
        int drawnY;  // row of the left horizontal arm
    };
    const Case cases[] = {
        {0, 0, 40, 40},   {0, 0, 41, 40},    // odd row: one up
        {0, 1, 41, 41},   {0, 1, 40, 39},    // parity 1 swaps the roles
        {3, 0, 40, 39},   {3, 0, 41, 41},    // the window starts on an odd row
        {-40, 0, 20, 20}, {-40, 0, 21, 20},  // the mark's rows lie above the screen
        {-41, 0, 20, 19}, {-41, 1, 20, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "top " << c.top << " parity " << c.parity << " mark " << c.markY);
        MakeView(c.top);
        if (ScreenTop() != c.top)
            GTEST_SKIP() << "the window system does not place windows at row " << c.top << " but "
                         << ScreenTop();
        C3DMeasCursor cursor;
        ASSERT_EQ(cursor.Attach(view_.get()), 1);
        cursor.Draw({0, 0}, {0, 0}, {0, 0}, {50, c.markY}, {80, c.markY}, kMark, c.parity);
        EXPECT_EQ(cursor.m_ptLeftMark.y, c.drawnY);
        EXPECT_EQ(cursor.m_ptRightMark.y, c.drawnY + 1);
        EXPECT_EQ(screen().pixel(45, c.drawnY), kMarkRgb);
        EXPECT_EQ(screen().pixel(75, c.drawnY + 1), kMarkRgb);
        const std::vector<int> left = MarkedRows(50, c.drawnY);
        const std::vector<int> right = MarkedRows(80, c.drawnY);
        EXPECT_EQ(left.size(), 9u);   // 10 rows of its eye, one of them its arm's row
        EXPECT_EQ(right.size(), 9u);  // and one of them the right arm's row
        for (int y : left)
            EXPECT_EQ(((y + c.top + c.parity) % 2 + 2) % 2, 0) << "left arm on row " << y;
        for (int y : right)
            EXPECT_EQ(((y + c.top + c.parity) % 2 + 2) % 2, 1) << "right arm on row " << y;
        cursor.Erase();
        EXPECT_EQ(Changed(), 0);
    }
}

}  // namespace
