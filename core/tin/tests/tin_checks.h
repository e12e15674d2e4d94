// Structural checks of a triangulation shared by the TIN tests.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "core/tin/tin.h"

namespace tin_test {

// Counter-clockwise triangles with distinct valid corners, and neighbour links that
// point back across the same edge. Returns the number of border edges.
inline int ExpectConsistentTopology(const CTin& tin) {
    const int np = tin.points.GetSize(), nt = tin.triangles.GetSize();
    int borderEdges = 0;
    for (int t = 0; t < nt; ++t) {
        const CTriInfo& tri = tin.triangles[t];
        for (int k = 0; k < 3; ++k) {
            EXPECT_GE(tri.corner[k], 0);
            EXPECT_LT(tri.corner[k], np);
        }
        EXPECT_EQ(tin.GetTriangleOrientation(t), -1) << "triangle " << t;
        for (int k = 0; k < 3; ++k) {
            const int u = tri.neighbour[k];
            if (u < 0) {
                ++borderEdges;
                continue;
            }
            EXPECT_LT(u, nt);
            if (u >= nt)
                continue;
            const CTriInfo& other = tin.triangles[u];
            int m = 0;
            while (m < 3 && other.neighbour[m] != t)
                ++m;
            EXPECT_LT(m, 3) << "neighbour " << u << " of " << t << " does not link back";
            if (m == 3)
                continue;
            // Edge (k+2 -> k) of t is edge (m+2 -> m) of u, reversed.
            EXPECT_EQ(tri.corner[(k + 2) % 3], other.corner[m]);
            EXPECT_EQ(tri.corner[k], other.corner[(m + 2) % 3]);
        }
    }
    return borderEdges;
}

// Twice the signed area of the convex hull of the given points (monotone chain).
inline double HullArea(std::vector<std::pair<double, double>> p) {
    std::sort(p.begin(), p.end());
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3)
        return 0.0;
    auto cross = [](auto o, auto a, auto b) {
        return (a.first - o.first) * (b.second - o.second) -
               (a.second - o.second) * (b.first - o.first);
    };
    std::vector<std::pair<double, double>> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0)
            --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && cross(h[k - 2], h[k - 1], p[i - 1]) <= 0)
            --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    double a = 0.0;
    for (size_t i = 0; i < h.size(); ++i) {
        const auto& u = h[i];
        const auto& v = h[(i + 1) % h.size()];
        a += u.first * v.second - v.first * u.second;
    }
    return a / 2.0;
}

// Calls visit(a, b, c, d) for every triangle (a, b, c) and the far vertex d of its neighbour
// across each edge; a neighbour that does not point back is passed over
// (ExpectConsistentTopology reports it).
template <class Visit>
void ForEachOppositeVertex(const CTin& tin, Visit&& visit) {
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        const CTriInfo& tri = tin.triangles[t];
        const CXYZTin& a = tin.points[tri.corner[0]];
        const CXYZTin& b = tin.points[tri.corner[1]];
        const CXYZTin& c = tin.points[tri.corner[2]];
        for (int k = 0; k < 3; ++k) {
            const int u = tri.neighbour[k];
            if (u < 0)
                continue;
            const CTriInfo& o = tin.triangles[u];
            int m = 0;
            while (m < 3 && o.neighbour[m] != t)
                ++m;
            if (m < 3)
                visit(a, b, c, tin.points[o.corner[(m + 1) % 3]]);
        }
    }
}

// No vertex of a neighbour lies strictly inside a triangle's circumcircle, judged with a
// relative margin.
inline int CountNonDelaunayEdges(const CTin& tin) {
    int bad = 0;
    ForEachOppositeVertex(
        tin, [&](const CXYZTin& a, const CXYZTin& b, const CXYZTin& c, const CXYZTin& d) {
            const double adx = a.x - d.x, ady = a.y - d.y;
            const double bdx = b.x - d.x, bdy = b.y - d.y;
            const double cdx = c.x - d.x, cdy = c.y - d.y;
            const double al = adx * adx + ady * ady, bl = bdx * bdx + bdy * bdy,
                         cl = cdx * cdx + cdy * cdy;
            const double det = adx * (bdy * cl - bl * cdy) - ady * (bdx * cl - bl * cdx) +
                               al * (bdx * cdy - bdy * cdx);
            const double scale = (al + bl + cl) * (al + bl + cl);
            if (det > 1e-9 * scale)
                ++bad;
        });
    return bad;
}

// The triangles as sorted index triples.
inline std::set<std::array<int, 3>> TriangleSet(const CTin& tin) {
    std::set<std::array<int, 3>> s;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        std::array<int, 3> c{tin.triangles[t].corner[0], tin.triangles[t].corner[1],
                             tin.triangles[t].corner[2]};
        std::sort(c.begin(), c.end());
        s.insert(c);
    }
    return s;
}

inline std::set<std::pair<int, int>> EdgeSet(const CTin& tin) {
    std::set<std::pair<int, int>> s;
    for (int t = 0; t < tin.triangles.GetSize(); ++t)
        for (int k = 0; k < 3; ++k) {
            int a = tin.triangles[t].corner[k], b = tin.triangles[t].corner[(k + 1) % 3];
            s.insert({std::min(a, b), std::max(a, b)});
        }
    return s;
}

inline void AddRandomPoints(CTin& tin, int n, unsigned seed, double size = 1000.0) {
    std::mt19937_64 rng(seed);
    std::uniform_real_distribution<double> u(0.0, size);
    tin.SetPointCount(n);
    for (int i = 0; i < n; ++i) {
        const double x = u(rng), y = u(rng);
        tin.AddPoint(x, y, 0.01 * x + 0.02 * y + 5.0);
    }
    tin.TrimPoints();
}

}  // namespace tin_test
