// Synthetic TINs for the contour and section tests and benchmarks: a regular grid of
// heights z = f(x, y), each cell split into two counter-clockwise triangles, neighbours
// linked.
#pragma once

#include <functional>

#include "core/tin/tin.h"

namespace surface_test {

// (n + 1) x (n + 1) vertices from (x0, y0) with spacing `step`.
inline void MakeGridTin(CTin& tin, int n, double x0, double y0, double step,
                        const std::function<double(double, double)>& height) {
    tin.Clear();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i) {
            const double x = x0 + i * step, y = y0 + j * step;
            tin.AddPoint(x, y, height(x, y));
        }
    tin.TrimPoints();
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            tin.AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            tin.AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    tin.LinkNeighbours();
}

}  // namespace surface_test
