// The double rectangle: null within the tolerance, moves that keep the extent, points on the
// edges inside.
#include "orientation/rot/double_rect.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace {

TEST(DoubleRect, NullWithinTheTolerance) {
    CDRect r;
    EXPECT_TRUE(r.IsNull());
    struct Case {
        CDRect rect;
        bool null;
    };
    const double e = DBL_EPSILON;
    // DBL_EPSILON is about 2.22e-16, so e itself still counts as null and 2.3e-16 just does not.
    // The limit applies to the magnitude of each side, hence the negative cases.
    for (const Case& c :
         {Case{CDRect().Set(e, -e, 1e-17, 0), true}, Case{CDRect().Set(0, 0, 0, 2.3e-16), false},
          Case{CDRect().Set(-2.3e-16, 0, 0, 0), false}, Case{CDRect().Set(1, 2, 3, 4), false}}) {
        EXPECT_EQ(c.rect.IsNull(), c.null) << c.rect.left << " " << c.rect.bottom;
    }
    r.Set(1, 2, 3, 4).SetEmpty();
    EXPECT_EQ(r.right, 0.0);
}

TEST(DoubleRect, MovesKeepTheExtent) {
    CDRect r;
    r.SetCoords(10, 20, 4, 30);  // right < left: the negative width survives the move
    r.MoveToX(100);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.right, 94);
    // The height 30 - 20 = 10 is kept, so moving the top to -5 puts the bottom at 5.
    r.MoveToY(-5);
    EXPECT_EQ(r.top, -5);
    EXPECT_EQ(r.bottom, 5);
    r.Offset(1.5, -2);
    EXPECT_EQ(r.left, 101.5);
    EXPECT_EQ(r.right, 95.5);
    EXPECT_EQ(r.top, -7);
    EXPECT_EQ(r.bottom, 3);

    CXYZ0 c(9, 9, 9);
    // The centre is ((-2 + 4) / 2, (1 + 5) / 2) = (1, 3). z must be overwritten with 0, which the
    // starting value 9 makes visible.
    CDRect().Set(-2, 1, 4, 5).CenterPoint(c);
    EXPECT_EQ(c.x, 1.0);
    EXPECT_EQ(c.y, 3.0);
    EXPECT_EQ(c.z, 0.0);
}

TEST(DoubleRect, PointsOnEdgesAreInside) {
    const CDRect r = CDRect().Set(0, 0, 10, 5);
    struct Case {
        double x, y;
        bool inside;
    };
    // Doubles near 10 lie about 1.8e-15 apart, so 10 + 1e-15 rounds up to the next one and falls
    // outside the tolerance.
    for (const Case& c : {Case{0, 0, true}, Case{10, 5, true}, Case{10, 2, true}, Case{3, 5, true},
                          // The tolerance is absolute: it counts near 0, not at 10.
                          Case{-1e-16, 2, true}, Case{10 + 1e-15, 2, false}, Case{-1e-15, 2, false},
                          Case{5, 5.00001, false}, Case{11, 2, false}, Case{5, -1, false}}) {
        // The z of 123 must have no influence on the result.
        EXPECT_EQ(r.PtInRect(CXYZ0(c.x, c.y, 123.0)), c.inside) << c.x << ", " << c.y;
    }
}

}  // namespace
