// The scan gauge's arcs for the marked directions under each angle convention, and its points
// truncated as the gauge draws them.
#include <gtest/gtest.h>

#include "dialogs/scan_gauge.h"

namespace {

TEST(ScanGauge, ArcsForTheMarkedDirections) {
    struct Case {
        double a, b;
        int convention;
        bool back;
        double start, end;
        int radius;
    };
    const Case cases[] = {
        {10, 20, 0, false, 0.5, 30, 42},        // narrow: widened, start floored to 0.5
        {140, 200, 0, true, 230.1, 129.9, 45},  // both in the back: only the front arc
        {2, 90, 0, false, 7, 90, 42},           // below 3 becomes 7
        {45, 359, 0, false, 45, 353, 42},       // above 357 becomes 353
        {350, 355, 0, false, 340, 359.56, 42},  // narrow near 360
        {0, 90, 1, false, 90, 7, 42},           // counter-clockwise from the right: 90, 0->7
        {130, 229, 0, false, 130, 229, 42},     // 130 is not strictly inside the back
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        ScanGauge g = ComputeScanGauge(c.a, c.b, c.convention);
        EXPECT_EQ(g.both_in_back, c.back);
        EXPECT_DOUBLE_EQ(g.start, c.start);
        EXPECT_DOUBLE_EQ(g.end, c.end);
        EXPECT_EQ(g.line_radius, c.radius);
        EXPECT_EQ(g.zero_at_right, c.convention != 0);
    }
}

TEST(ScanGauge, PointsTruncateWithThePisValueOfTheGauge) {
    int x, y;
    GaugePoint(0, 45, x, y);
    EXPECT_EQ(x, 65);
    EXPECT_EQ(y, 30);
    GaugePoint(90, 45, x, y);
    EXPECT_EQ(x, 65 + 44);  // sin(90 * 3.14 / 180) is just below 1
    EXPECT_EQ(y, 75 - 0);
    GaugePoint(180, 45, x, y);
    EXPECT_EQ(x, 65);  // trunc(45 * sin(3.14)) = trunc(0.07) = 0
    EXPECT_EQ(y, 75 + 44);
}

}  // namespace
