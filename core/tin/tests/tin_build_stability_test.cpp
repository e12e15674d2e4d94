// The build's triangles, numbering and neighbour slots included, must not change when its
// speed is worked on: users compare TINs between runs and releases. Each case hashes the
// whole triangle list; the stored hashes were taken from the build before its arrays and
// inner loops were reworked for speed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

#include "core/geometry/polyline.h"
#include "core/tin/tests/tin_checks.h"
#include "core/tin/tin.h"

using namespace tin_test;

namespace {

// FNV-1a over the triangle count and every corner and neighbour slot in order.
uint64_t TriangleHash(const CTin& tin) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&](int v) {
        const auto u = static_cast<uint32_t>(v);
        for (int b = 0; b < 4; ++b) {
            h ^= (u >> (8 * b)) & 0xffu;
            h *= 1099511628211ull;
        }
    };
    mix(tin.triangles.GetSize());
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        const CTriInfo& tri = tin.triangles[t];
        for (int k = 0; k < 3; ++k)
            mix(tri.corner[k]);
        for (int k = 0; k < 3; ++k)
            mix(tri.neighbour[k]);
    }
    return h;
}

// Coordinates from the raw generator (its output is fixed by the standard, unlike that of
// the distributions): 53 random bits scaled to [0, size).
class Coordinates {
public:
    explicit Coordinates(uint64_t seed) : rng_(seed) {}
    double Next(double size) { return static_cast<double>(rng_() >> 11) * 0x1p-53 * size; }

private:
    std::mt19937_64 rng_;
};

void AddRandom(CTin& tin, int n, uint64_t seed, double x0, double y0) {
    Coordinates c(seed);
    for (int i = 0; i < n; ++i) {
        const double x = c.Next(1000.0), y = c.Next(1000.0);
        tin.AddPoint(x0 + x, y0 + y, c.Next(10.0));
    }
}

void AddGrid(CTin& tin, int side) {
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i)
            tin.AddPoint(i, j, 0.001 * (i + j));
}

}  // namespace

TEST(TinBuildStability, TrianglesOfFixedSetsStayTheSame) {
    struct Case {
        const char* what;
        std::function<void(CTin&)> fill;
        double angle;
        int triangles;
        uint64_t hash;
    };
    const Case cases[] = {
        // Points in general position go in along the curve.
        {"100000 random points", [](CTin& t) { AddRandom(t, 100000, 1, 0.0, 0.0); }, 0.0, 199971,
         0xa7ca721cee0e6380},
        {"50000 random points at survey coordinates",
         [](CTin& t) { AddRandom(t, 50000, 2, 6e5, 4e6); }, 0.0, 99970, 0x972718cc856eefd1},
        // A lattice among them brings ties and the insertion in index order.
        {"random points with lattice points",
         [](CTin& t) {
             AddRandom(t, 20000, 3, 0.0, 0.0);
             Coordinates lattice(4);
             // y drawn before x, one by one: the order of a call's arguments differs
             // between compilers.
             for (int i = 0; i < 2000; ++i) {
                 const double y = std::floor(lattice.Next(1000.0));
                 const double x = std::floor(lattice.Next(1000.0));
                 t.AddPoint(x, y, 1.0);
             }
         },
         0.0, 43960, 0x1d0cfa4691de7dda},
        // All ties.
        {"300 x 300 grid", [](CTin& t) { AddGrid(t, 300); }, 0.0, 178802, 0x77d44c2007508b62},
        // Near ties and nearly flat quadrilaterals, where the flip's turns must be formed
        // exactly: a grid of 0.1 m at survey coordinates given column by column (its
        // cells co-circular only within rounding), and points a few units in the last
        // place off the lines through lattice points.
        {"0.1 m grid at survey coordinates by columns",
         [](CTin& t) {
             for (int i = 0; i < 120; ++i)
                 for (int j = 0; j < 90; ++j)
                     t.AddPoint(6e5 + 0.1 * i, 4e6 + 0.1 * j, 0.01 * j);
         },
         0.0, 21182, 0x32da0d3daa92fcef},
        {"points just off the lines of a lattice",
         [](CTin& t) {
             Coordinates c(6);
             // Each value drawn on its own line: the order of a call's arguments differs
             // between compilers.
             for (int i = 0; i < 3000; ++i) {
                 const double a = 1000.0 * std::floor(c.Next(20.0));
                 const double b = 1000.0 * std::floor(c.Next(20.0));
                 const double along = 250.0 * std::floor(c.Next(4.0));
                 // One or three units in the last place of the line's coordinate, either side.
                 const double units = 2.0 * std::floor(c.Next(4.0)) - 3.0;
                 const double across = c.Next(1.0);
                 const double ulp = a > 0.0 ? std::ldexp(1.0, std::ilogb(a) - 52) : 0x1p-40;
                 if (across < 0.5)
                     t.AddPoint(a + units * ulp, b + along, 0.0);
                 else
                     t.AddPoint(b + along, a + units * ulp, 0.0);
             }
         },
         0.0, 3575, 0xf5e5eae743ce3fd7},
        // Break lines and stripped border triangles after the insertion.
        {"break lines and sharp border triangles",
         [](CTin& t) {
             AddRandom(t, 5000, 5, 0.0, 0.0);
             for (int l = 0; l < 10; ++l) {
                 CPolyline line;
                 for (int k = 0; k < 8; ++k)
                     line.AddVertex(CVertex(50.0 + 90.0 * l + 7.0 * k, 30.0 + 110.0 * k, 2.0));
                 t.AddBreakLine(line, false);
             }
         },
         0.2, 12092, 0xfbcd0393c01e3343},
    };
    for (const Case& c : cases) {
        CTin tin;
        c.fill(tin);
        tin.TrimPoints();
        ASSERT_TRUE(tin.Build(c.angle)) << c.what;
        ExpectConsistentTopology(tin);
        EXPECT_EQ(tin.triangles.GetSize(), c.triangles) << c.what;
        EXPECT_EQ(TriangleHash(tin), c.hash) << c.what << std::hex << " 0x" << TriangleHash(tin);
    }
}
