/*
 * Computes the arcs and points of the scan-range gauge from two directions, without drawing
 * anything.
 */
#include "dialogs/scan_gauge.h"

#include <cmath>
#include <initializer_list>

namespace {

// 90 minus the angle, folded into [0, 360).
double Complement90(double a) {
    double v = 90.0 - a;
    while (v < 0)
        v += 360.0;
    while (v >= 360.0)
        v -= 360.0;
    return v;
}

}  // namespace

void GaugePoint(double deg, double r, int& x, int& y) {
    const double d = deg * 3.14 / 180.0;
    x = 65 + int(std::trunc(r * std::sin(d)));
    y = 75 - int(std::trunc(r * std::cos(d)));
}

ScanGauge ComputeScanGauge(double a, double b, int convention) {
    ScanGauge g;
    g.zero_at_right = convention != 0;
    // Brings both angles to clockwise from the top, which the tests below assume: 30 becomes 60,
    // 120 becomes 330.
    if (convention != 0) {
        a = Complement90(a);
        b = Complement90(b);
    }
    g.both_in_back = 130 < a && a < 230 && 130 < b && b < 230;
    // Keeps both ends off the zero mark: 2 becomes 7, 358 becomes 353.
    for (double* v : {&a, &b}) {
        if (*v < 3)
            *v = 7;
        if (*v > 357)
            *v = 353;
    }
    const bool narrow = std::fabs(a - b) < 15;
    if (g.both_in_back) {
        g.start = 230.1;
        g.end = 129.9;
    } else {
        g.start = a;
        g.end = b;
    }
    // Widens a small range by 10 degrees at each end, within the circle: 100 and 105 give 90 to
    // 115, while 7 and 12 give 0.5 to 22.
    if (narrow) {
        g.start -= 10;
        g.end += 10;
        if (g.start <= 0)
            g.start = 0.5;
        if (g.end >= 360)
            g.end = 359.56;
    }
    g.line_radius = g.both_in_back ? 45 : 42;
    return g;
}
