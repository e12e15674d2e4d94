// The build against CGAL's Delaunay triangulation of the same points.
#include <CGAL/Delaunay_triangulation_2.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Triangulation_vertex_base_with_info_2.h>
#include <gtest/gtest.h>

#include "core/tin/tests/tin_checks.h"
#include "core/tin/tin.h"

using namespace tin_test;

namespace {

using Kernel = CGAL::Exact_predicates_inexact_constructions_kernel;
using Vb = CGAL::Triangulation_vertex_base_with_info_2<int, Kernel>;
using Tds = CGAL::Triangulation_data_structure_2<Vb>;
using Delaunay = CGAL::Delaunay_triangulation_2<Kernel, Tds>;

// Each point carries its index in tin.points as vertex info, so a CGAL face can be named by TIN
// indices whatever order CGAL inserts the points in. The result has the same form as TriangleSet
// and compares directly with it.
std::set<std::array<int, 3>> CgalTriangles(const CTin& tin) {
    std::vector<std::pair<Kernel::Point_2, int>> pts;
    for (int i = 0; i < tin.points.GetSize(); ++i)
        pts.push_back({Kernel::Point_2(tin.points[i].x, tin.points[i].y), i});
    Delaunay dt(pts.begin(), pts.end());
    std::set<std::array<int, 3>> s;
    // The finite faces leave out those joined to CGAL's infinite vertex, which have no counterpart
    // among the TIN's triangles.
    for (auto f = dt.finite_faces_begin(); f != dt.finite_faces_end(); ++f) {
        std::array<int, 3> c{f->vertex(0)->info(), f->vertex(1)->info(), f->vertex(2)->info()};
        // Sorting drops the starting corner and the turning sense: corners 7, 2, 5 and 5, 7, 2
        // both become 2, 5, 7.
        std::sort(c.begin(), c.end());
        s.insert(c);
    }
    return s;
}

}  // namespace

// Equal sets can be demanded only because random points practically never put four on one empty
// circle, where either diagonal would be Delaunay.
TEST(TinCgal, RandomPointsGiveTheSameTriangles) {
    struct Case {
        int n;
        unsigned seed;
        double size;
    };
    for (const Case& c : {Case{50, 1, 1000.0}, Case{2000, 2, 1000.0}, Case{30000, 3, 1000.0},
                          Case{10000, 4, 1.0e6}, Case{5000, 5, 10.0}}) {
        CTin tin;
        AddRandomPoints(tin, c.n, c.seed, c.size);
        ASSERT_TRUE(tin.Build(0.0));
        // Both sets are taken after the build, so they refer to the same numbering of tin.points.
        const auto ours = TriangleSet(tin);
        const auto theirs = CgalTriangles(tin);
        EXPECT_EQ(ours.size(), theirs.size()) << c.n;
        EXPECT_TRUE(ours == theirs) << c.n << " points, seed " << c.seed;
    }
}

TEST(TinCgal, ClusteredPointsGiveTheSameTriangles) {
    // Dense clusters inside a wide sparse field, as a survey of details in open ground.
    CTin tin;
    std::mt19937_64 rng(9);
    std::normal_distribution<double> spread(0.0, 0.5);
    std::uniform_real_distribution<double> u(0.0, 500.0);
    tin.SetPointCount(0);
    // 20 clusters of 300 give 6000 points, with a spread of 0.5 against a field 500 wide; points
    // falling outside the field do no harm, as both sides triangulate whatever was added.
    for (int c = 0; c < 20; ++c) {
        const double cx = u(rng), cy = u(rng);
        for (int i = 0; i < 300; ++i)
            tin.AddPoint(cx + spread(rng), cy + spread(rng), 0.0);
    }
    for (int i = 0; i < 2000; ++i)
        tin.AddPoint(u(rng), u(rng), 0.0);
    tin.TrimPoints();
    ASSERT_TRUE(tin.Build(0.0));
    EXPECT_TRUE(TriangleSet(tin) == CgalTriangles(tin));
}
