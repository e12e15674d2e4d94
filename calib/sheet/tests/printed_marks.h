// Where a printed calibration sheet holds its marks, measured on a grey raster of the page
// (poppler's, white 255): a disc by its darkness-weighted centre, a side mark by the edges
// of its square. The pen that draws the hatched marks widens every mark by half its width
// on each side, which leaves a disc's centre where it is but not the darkness-weighted
// centre of a side mark, whose white wedge the pen narrows; so the square is measured by
// its edges, which the pen moves alike.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace lensfit::printed {

struct GreyPage {
    int width = 0;
    int height = 0;
    const uint8_t* grey = nullptr;  // rows top first
    double mmPerPixel = 0.0;

    // 0 for paper, 1 for full ink.
    double Darkness(int x, int y) const {
        const int g = grey[size_t(y) * size_t(width) + size_t(x)];
        return g >= 250 ? 0.0 : (255 - g) / 255.0;
    }
};

// The darkness-weighted centre (mm, right and down) of the page within `half` mm of
// (right, down); false when nothing is dark there.
inline bool DiscCentre(const GreyPage& page, double right, double down, double half, double& x,
                       double& y) {
    const double mm = page.mmPerPixel;
    const int x0 = std::max(0, int((right - half) / mm)),
              x1 = std::min(page.width - 1, int((right + half) / mm));
    const int y0 = std::max(0, int((down - half) / mm)),
              y1 = std::min(page.height - 1, int((down + half) / mm));
    double w = 0.0, wx = 0.0, wy = 0.0;
    for (int py = y0; py <= y1; ++py)
        for (int px = x0; px <= x1; ++px) {
            const double d = page.Darkness(px, py);
            w += d;
            wx += d * (px + 0.5) * mm;
            wy += d * (py + 0.5) * mm;
        }
    if (w <= 0.0)
        return false;
    x = wx / w;
    y = wy / w;
    return true;
}

// The centre of a side mark's square near (right, down), `side` mm its nominal side, its
// white wedge facing (towardsRight, towardsDown), one of the four axis directions: across
// that direction the middle of its two sides, along it the middle of its back edge and its
// two front corners. Each edge is an integral of the darkness from a point inside the
// solid back half, so it holds to a fraction of a pixel. `across` and `along` (when given)
// receive the square's printed width and length in mm.
inline bool SideMarkCentre(const GreyPage& page, double right, double down, double side,
                           int towardsRight, int towardsDown, double& x, double& y,
                           double* across = nullptr, double* along = nullptr) {
    const double mm = page.mmPerPixel;
    const bool alongX = towardsRight != 0;
    const double sign = alongX ? towardsRight : towardsDown;
    const double e = alongX ? right : down;   // expected position along
    const double ec = alongX ? down : right;  // and across
    const int alongSize = alongX ? page.width : page.height;
    const int acrossSize = alongX ? page.height : page.width;
    const double window = 0.8 * side;
    auto pixelRange = [&](double centre, int size, int& first, int& last) {
        first = std::max(0, int(std::floor((centre - window) / mm)));
        last = std::min(size - 1, int(std::floor((centre + window) / mm)));
    };
    int a0 = 0, a1 = 0, c0 = 0, c1 = 0;
    pixelRange(e, alongSize, a0, a1);
    pixelRange(ec, acrossSize, c0, c1);
    auto dark = [&](int a, int c) { return alongX ? page.Darkness(a, c) : page.Darkness(c, a); };
    // Along coordinate of the pixel edge or middle a, positive towards the wedge.
    auto alongOf = [&](double a) { return (a * mm - e) * sign; };

    // Across: the lines through the solid back half, between 0.4 and 0.1 of the side behind
    // the expected centre.
    double sum = 0.0, moment = 0.0;
    int lines = 0;
    for (int a = a0; a <= a1; ++a) {
        const double t = alongOf(a + 0.5);
        if (t < -0.4 * side || t > -0.1 * side)
            continue;
        for (int c = c0; c <= c1; ++c) {
            const double d = dark(a, c);
            sum += d;
            moment += d * (c + 0.5) * mm;
        }
        ++lines;
    }
    if (lines == 0 || sum <= 0.0)
        return false;
    const double centreAcross = moment / sum;
    const double width = sum * mm / lines;

    // The inked length of across line c between along coordinates from and to.
    auto inkedOn = [&](int c, double from, double to) {
        double inked = 0.0;
        for (int a = a0; a <= a1; ++a) {
            const double t0 = std::min(alongOf(a), alongOf(a + 1)),
                         t1 = std::max(alongOf(a), alongOf(a + 1));
            const double overlap = std::min(t1, to) - std::max(t0, from);
            if (overlap > 0.0)
                inked += dark(a, c) * overlap;
        }
        return inked;
    };
    // Along, from a point P 0.15 of the side behind the expected centre, which lies in the
    // solid part: the back edge is the inked length behind P on lines near the middle; a
    // front corner lies the inked length before P on lines by the sides, where the wedge
    // leaves the ink reaching furthest.
    const double p = -0.15 * side;
    double behind = 0.0, front = p;
    lines = 0;
    for (int c = c0; c <= c1; ++c) {
        const double v = std::fabs((c + 0.5) * mm - centreAcross);
        if (v <= 0.25 * side) {
            behind += inkedOn(c, -window, p);
            ++lines;
        } else if (v < width / 2) {
            front = std::max(front, p + inkedOn(c, p, window));
        }
    }
    if (lines == 0 || front <= p)
        return false;
    const double back = p - behind / lines;
    const double centreAlong = e + (back + front) / 2 * sign;
    x = alongX ? centreAlong : centreAcross;
    y = alongX ? centreAcross : centreAlong;
    if (across)
        *across = width;
    if (along)
        *along = front - back;
    return true;
}

}  // namespace lensfit::printed
