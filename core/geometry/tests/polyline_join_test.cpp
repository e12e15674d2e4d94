// Joining polylines at their end points: which ends meet, the order of the result, the
// closing of a ring and the refusals.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "core/geometry/polyline_join.h"

namespace {

struct P {
    double x, y;
};

// The closed flag is set without repeating the first vertex, so a closed line here holds just the
// points listed.
CPolyline Line(std::initializer_list<P> points, bool closed = false) {
    CPolyline line;
    for (const P& p : points)
        line.AddVertex(CVertex(p.x, p.y, 0.0));
    if (closed)
        line.SetClosed();
    return line;
}

// The cast cuts coordinates to whole numbers, so a start vertex at (0.0000009, -0.0000009) prints
// as (0,0) whichever of two nearly equal ends the join keeps.
std::string Trace(const CPolyline& line) {
    std::string s;
    for (const CVertex& v : line.vertices)
        s += "(" + std::to_string(static_cast<int>(v.x)) + "," +
             std::to_string(static_cast<int>(v.y)) + ")";
    return s + (line.IsClosed() ? " closed" : " open");
}

struct JoinCase {
    const char* what;
    CPolyline a, b;
    bool joins;
    const char* result;
};

TEST(JoinPolylineEnds, TableOfEndPairs) {
    const double e = 1e-6;
    // The second row joins although its ends lie about 1.27e-6 apart in a straight line, more than
    // e: each axis differs by only 0.9e-6, so the tolerance cannot be a plain distance check. In
    // the shared-ends row a's start meets b's end at (0,0), so both are turned, giving
    // (4,4)(4,0)(0,0) and then (0,4); b's own start (4,4) would repeat the first vertex, so it is
    // dropped and the closed flag stands in for it.
    const std::vector<JoinCase> cases = {
        {"start to start: a turned, starts at a's old end", Line({{0, 0}, {1, 0}}),
         Line({{0, 0}, {0, 5}}), true, "(1,0)(0,0)(0,5) open"},
        {"start to start within the tolerance", Line({{0, 0}, {1, 0}}),
         Line({{0.0000009, -0.0000009}, {0, 5}}), true, "(1,0)(0,0)(0,5) open"},
        {"start of a to end of b: both turned", Line({{0, 0}, {1, 0}}), Line({{0, 5}, {0, 0}}),
         true, "(1,0)(0,0)(0,5) open"},
        {"end to start: as they lie", Line({{0, 0}, {1, 0}}), Line({{1, 0}, {2, 0}}), true,
         "(0,0)(1,0)(2,0) open"},
        {"end to end: b turned", Line({{0, 0}, {1, 0}}), Line({{2, 0}, {1, 0}}), true,
         "(0,0)(1,0)(2,0) open"},
        {"shared ends close, duplicate dropped (start-end is tried first)",
         Line({{0, 0}, {4, 0}, {4, 4}}), Line({{4, 4}, {0, 4}, {0, 0}}), true,
         "(4,4)(4,0)(0,0)(0,4) closed"},
        {"a segment and its reverse: start-end meets first", Line({{0, 0}, {1, 0}}),
         Line({{1, 0}, {0, 0}}), true, "(1,0)(0,0) closed"},
        {"ends apart by more than the tolerance", Line({{0, 0}, {1, 0}}),
         Line({{1.000002, 0}, {2, 0}}), false, ""},
        {"a closed polyline never joins", Line({{0, 0}, {1, 0}, {1, 1}}, true),
         Line({{0, 0}, {0, 5}}), false, ""},
        {"nor with a closed second one", Line({{0, 0}, {1, 0}}),
         Line({{1, 0}, {1, 1}, {2, 2}}, true), false, ""},
        {"a single vertex never joins", Line({{0, 0}}), Line({{0, 0}, {0, 5}}), false, ""},
    };
    for (const JoinCase& c : cases) {
        // The lone vertex (9,9) marks the output before each call. A join has to replace it, since
        // Trace would show a leftover, and a refusal has to leave it alone.
        CPolyline out = Line({{9, 9}});
        EXPECT_EQ(JoinPolylineEnds(c.a, c.b, out, e), c.joins) << c.what;
        if (c.joins)
            EXPECT_EQ(Trace(out), c.result) << c.what;
        else
            EXPECT_EQ(Trace(out), "(9,9) open") << c.what << ": out untouched";
    }
}

TEST(JoinPolylineEnds, TakesTheFirstPolylinesAttributes) {
    CPolyline a = Line({{0, 0}, {1, 0}});
    a.layer = "Walls";
    a.SetSmoothKind(CPolyline::kSmoothCatmullRom);
    CPolyline b = Line({{1, 0}, {2, 0}});
    // b differs from a in both layer and smoothing, so taking either attribute from the second
    // polyline would fail the checks below.
    b.layer = "Other";
    CPolyline out;
    ASSERT_TRUE(JoinPolylineEnds(a, b, out, 1e-6));
    EXPECT_EQ(out.layer, "Walls");
    EXPECT_EQ(out.GetSmoothKind(), CPolyline::kSmoothCatmullRom);
    EXPECT_EQ(a.GetCount(), 2) << "the inputs are taken by value";
}

}  // namespace
