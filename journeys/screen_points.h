// Where the demonstration model's points stand on the screen: the red crosses a view draws
// for them, and how many of the points a view of known direction puts onto those crosses.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "journeys/harness.h"

namespace journeys {

// The points of samples/Monument (Monument.point): the plinth's top corners P1 to P4, then
// P5 to P11 on the paving around it.
inline const std::vector<std::array<double, 3>>& DemonstrationPoints() {
    static const std::vector<std::array<double, 3>> points = {
        {-1.7, -1.7, 3.0}, {1.7, -1.7, 3.0},  {1.7, 1.7, 3.0},  {-1.7, 1.7, 3.0},
        {-5.0, -5.0, 0.0}, {0.0, -5.5, 0.0},  {5.0, -5.0, 0.0}, {-6.0, 0.0, 0.0},
        {6.0, 0.0, 0.0},   {-3.5, -3.0, 0.0}, {3.5, -3.0, 0.0}};
    return points;
}

// The middles of the red crosses that mark a model's points, in the image's coordinates: blobs
// of 8 to 200 pixels redder than `minRed` with green and blue below `maxOther`.
inline std::vector<std::pair<int, int>> RedCrosses(const Image& view, int minRed = 200,
                                                   int maxOther = 80) {
    const auto red = [&](int x, int y) {
        const Rgb p = view.at(x, y);
        return p.r > minRed && p.g < maxOther && p.b < maxOther;
    };
    std::vector<bool> seen(size_t(view.width()) * view.height(), false);
    std::vector<std::pair<int, int>> middles;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < view.width(); ++x) {
            if (seen[size_t(y) * view.width() + x] || !red(x, y))
                continue;
            // The cross's pixels, joined through their neighbours.
            std::vector<std::pair<int, int>> todo{{x, y}};
            seen[size_t(y) * view.width() + x] = true;
            long sx = 0, sy = 0, n = 0;
            while (!todo.empty()) {
                const auto [px, py] = todo.back();
                todo.pop_back();
                sx += px, sy += py, ++n;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int qx = px + dx, qy = py + dy;
                        if (qx < 0 || qy < 0 || qx >= view.width() || qy >= view.height() ||
                            seen[size_t(qy) * view.width() + qx] || !red(qx, qy))
                            continue;
                        seen[size_t(qy) * view.width() + qx] = true;
                        todo.push_back({qx, qy});
                    }
            }
            if (n >= 8 && n <= 200)
                middles.push_back({int(sx / n), int(sy / n)});
        }
    return middles;
}

// The demonstration points as an elevation view of rotation angle `kappaDegrees` shows them,
// in metres: along the screen to the right (the horizontal direction (cos k, -sin k)) and up
// (the height).
inline std::vector<std::pair<double, double>> ElevationViewOfPoints(double kappaDegrees) {
    const double k = kappaDegrees * 3.14159265358979323846 / 180.0;
    std::vector<std::pair<double, double>> seen;
    for (const auto& p : DemonstrationPoints())
        seen.push_back({p[0] * std::cos(k) - p[1] * std::sin(k), p[2]});
    return seen;
}

// The paving's points P5 to P11 (all at height 0) as a view from above turned by
// `kappaDegrees` shows them, in metres to the right and up the screen. Seen from above in
// perspective the points of one height share one scale.
inline std::vector<std::pair<double, double>> TopViewOfGroundPoints(double kappaDegrees) {
    const double k = kappaDegrees * 3.14159265358979323846 / 180.0;
    std::vector<std::pair<double, double>> seen;
    for (const auto& p : DemonstrationPoints())
        if (p[2] == 0.0)
            seen.push_back(
                {p[0] * std::cos(k) - p[1] * std::sin(k), p[0] * std::sin(k) + p[1] * std::cos(k)});
    return seen;
}

// How many of `known` (right and up, in metres) one scale (pixels a metre, between 5 and
// 500) and one shift of a view without rotation put within `tolerance` pixels of a cross;
// the best over every scale and shift that carries two of the points onto two crosses.
inline int PointsOnCrosses(const std::vector<std::pair<double, double>>& known,
                           const std::vector<std::pair<int, int>>& crosses, double tolerance) {
    int best = 0;
    const auto near = [&](double x, double y) {
        for (const auto& c : crosses)
            if (std::abs(c.first - x) <= tolerance && std::abs(c.second - y) <= tolerance)
                return true;
        return false;
    };
    for (size_t i = 0; i < known.size(); ++i)
        for (size_t j = 0; j < known.size(); ++j) {
            const double du = known[j].first - known[i].first;
            const double dv = known[j].second - known[i].second;
            if (std::abs(du) < 1.0)
                continue;
            for (const auto& a : crosses)
                for (const auto& b : crosses) {
                    const double scale = (b.first - a.first) / du;
                    if (scale < 5.0 || scale > 500.0 ||
                        std::abs((b.second - a.second) + scale * dv) > tolerance)
                        continue;
                    const double ox = a.first - scale * known[i].first;
                    const double oy = a.second + scale * known[i].second;
                    int n = 0;
                    for (const auto& k : known)
                        n += near(ox + scale * k.first, oy - scale * k.second) ? 1 : 0;
                    best = std::max(best, n);
                }
        }
    return best;
}

}  // namespace journeys
