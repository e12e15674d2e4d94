// Volumes of TINs against a plane (prisms) and against a plane or another TIN on a grid:
// analytic solids, the split of a crossing triangle and the record order, the clamp and
// skip rules of the clip box, the display step, the interval checks and an independent
// computation of a million triangles.
#include "surface/volume.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/tin/tin.h"
#include "platform/base/progress.h"
#include "surface/tests/surface_test_model.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"
#include "tests/support/temp_dir.h"

namespace {

using surface_test::GridTin;
using surface_test::Model;

CReferencePlane Level(double h) {
    CReferencePlane plane;
    const CXYZ0 p[3] = {{0, 0, h}, {1, 0, h}, {0, 1, h}};
    plane.SetPoints(p);
    return plane;
}

// A TIN of the given triangles over the points, neighbours linked.
std::unique_ptr<CTin> MakeTin(const std::vector<CXYZ0>& points,
                              const std::vector<std::array<int, 3>>& triangles,
                              const std::string& name = "T.0001") {
    auto tin = std::make_unique<CTin>();
    for (const CXYZ0& p : points)
        tin->AddPoint(p.x, p.y, p.z);
    for (const auto& t : triangles)
        tin->AddTriangle(t[0], t[1], t[2]);
    tin->LinkNeighbours();
    tin->ComputeExtent();
    tin->SortTrianglesByHeight();
    tin->name = name;
    tin->layer = name.substr(0, name.find('.'));
    return tin;
}

struct Volumes {
    double upper = 0.0, lower = 0.0;
};

Volumes PrismVolumes(const CTin& tin, const CReferencePlane& plane) {
    Volumes v;
    EXPECT_TRUE(tin.ComputePlaneVolumes(v.upper, v.lower, plane.Coefficients()));
    return v;
}

void Extent(CTin& tin, CXYZ0& lo, CXYZ0& hi) {
    ASSERT_TRUE(tin.GetExtent(lo.x, hi.x, lo.y, hi.y, lo.z, hi.z));
}

TEST(ReferencePlane, ThreePointsGiveAnUpwardNormalAndInvalidPlanesAreRefused) {
    const CReferencePlane level = Level(2.5);
    EXPECT_EQ(level.a, 0.0);
    EXPECT_EQ(level.b, 0.0);
    EXPECT_GT(level.c, 0.0);
    EXPECT_DOUBLE_EQ(level.d / level.c, 2.5);
    EXPECT_DOUBLE_EQ(level.GetZ(123.0, -4.0), 2.5);
    // Points taken clockwise still give a normal that points up.
    CReferencePlane tilted;
    const CXYZ0 cw[3] = {{0, 0, 0}, {0, 2, 2}, {2, 0, 0}};
    tilted.SetPoints(cw);
    EXPECT_GT(tilted.c, 0.0);
    EXPECT_DOUBLE_EQ(tilted.GetZ(5.0, 3.0), 3.0);
    const double x = 1, y = 1, above = 2, below = 0, on = 1;
    EXPECT_EQ(tilted.GetSide(&x, &y, &above), 1);
    EXPECT_EQ(tilted.GetSide(&x, &y, &below), -1);
    EXPECT_EQ(tilted.GetSide(&x, &y, &on), 0);
    const struct {
        CXYZ0 p[3];
        const char* what;
    } invalid[] = {
        {{{0, 0, 0}, {1, 1, 1}, {2, 2, 5}}, "collinear in plan"},
        {{{0, 0, 0}, {1, 0, 0}, {1, 0, 7}}, "vertical"},
        {{{5, 5, 5}, {5, 5, 5.0000001}, {6, 7, 8}}, "two points within 1e-6"},
    };
    for (const auto& c : invalid) {
        CReferencePlane plane;
        plane.SetPoints(c.p);
        EXPECT_EQ(plane.IsValid(), -1) << c.what;
    }
    EXPECT_EQ(IntegerGcd(12, 18), 6);
    EXPECT_EQ(IntegerGcd(7, 0), 7);
    EXPECT_EQ(IntegerGcd(INT_MIN, -1), -1);
    const double edge[3] = {0.5, 1.5, 0.0};
    EXPECT_DOUBLE_EQ(CommonMicroDivisor(edge, 3), 0.5);
    // Nearly parallel lines have no cut; exactly parallel ones give their first point.
    CXYZ0 out;
    Level(0.0).Intersect(out, {0, 0, 1}, {1, 0, 1});
    EXPECT_EQ(out.x, 0.0);
    EXPECT_EQ(out.z, 1.0);
    CReferencePlane unit;  // z = 0 with c = 1: no rescaled normal
    unit.Intersect(out, {0, 0, 1}, {1, 0, 1.00005});
    EXPECT_EQ(out.x, DBL_MAX);
}

TEST(PlaneVolume, PyramidAndBoxMatchTheirFormulas) {
    // A pyramid of base 4 x 4 and height 3 on z = 1: 16; a box of 10 x 10 standing 2 above.
    auto pyramid = MakeTin({{0, 0, 1}, {4, 0, 1}, {4, 4, 1}, {0, 4, 1}, {2, 2, 4}},
                           {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}});
    const Volumes p = PrismVolumes(*pyramid, Level(1.0));
    EXPECT_NEAR(p.upper, 16.0, 1e-12);
    EXPECT_EQ(p.lower, 0.0);
    const Volumes under = PrismVolumes(*pyramid, Level(5.0));
    EXPECT_EQ(under.upper, 0.0);
    EXPECT_NEAR(under.lower, -(16.0 * 4.0 - 16.0), 1e-12);
    auto box = MakeTin({{0, 0, 3}, {10, 0, 3}, {10, 10, 3}, {0, 10, 3}}, {{0, 1, 2}, {0, 2, 3}});
    const Volumes b = PrismVolumes(*box, Level(1.0));
    EXPECT_NEAR(b.upper, 200.0, 1e-12);
    EXPECT_EQ(b.lower, 0.0);
    // The prism records of a TIN wholly above: one per triangle, all above.
    CVolumeState state;
    CXYZ0 lo, hi;
    Extent(*box, lo, hi);
    ASSERT_TRUE(surface::BuildPlanePrisms(state, Level(1.0), *box, lo, hi));
    ASSERT_EQ(state.records.size(), 2u);
    EXPECT_EQ(state.belowCount, 0);
    EXPECT_EQ(state.records[0].kind, 0);
    EXPECT_EQ(state.records[0].zRef[1], 1.0);
}

TEST(PlaneVolume, CrossingTriangleSplitsIntoThreeRecordsInTheirOrder) {
    // Triangle 0 crosses z = 0 with corner 0 alone below; triangle 1 lies wholly above.
    auto tin = MakeTin({{0, 0, -1}, {2, 0, 1}, {2, 2, 2}, {0, 2, 1}}, {{0, 1, 3}, {1, 2, 3}});
    const CReferencePlane plane = Level(0.0);
    const Volumes v = PrismVolumes(*tin, plane);
    // Lone piece: plan area 0.5 times the mean height -1/3. Whole first prism 2 * 1/3.
    EXPECT_NEAR(v.lower, -1.0 / 6.0, 1e-14);
    EXPECT_NEAR(v.upper, 2.0 / 3.0 + 1.0 / 6.0 + 2.0 * 4.0 / 3.0, 1e-14);

    CVolumeState state;
    CXYZ0 lo, hi;
    Extent(*tin, lo, hi);
    CXYZ0 corners[3];
    double heights[3];
    EXPECT_EQ(surface::ClassifyTriangle(plane, *tin, 0, corners, heights), 0);
    CXYZ0 cut[3];
    EXPECT_EQ(surface::FindUncutEdge(cut, plane, corners, *tin, 0, lo, hi), 2);
    ASSERT_TRUE(surface::BuildPlanePrisms(state, plane, *tin, lo, hi));
    // Made: (T0, X01, X02) below, (T1, T3, X02) and (X01, T1, X02) above, then triangle 1
    // above. Laid: the one below, then those above last first.
    ASSERT_EQ(state.records.size(), 4u);
    EXPECT_EQ(state.belowCount, 1);
    const struct {
        int kind;
        double x0, y0, x1, y1, x2, y2;
    } expected[] = {
        {1, 0, 0, 1, 0, 0, 1},  // T0, X01, X02
        {0, 2, 0, 2, 2, 0, 2},  // triangle 1
        {0, 1, 0, 2, 0, 0, 1},  // X01, T1, X02
        {0, 2, 0, 0, 2, 0, 1},  // T1, T3, X02
    };
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(i);
        const CVolumePara& r = state.records[i];
        const auto& e = expected[i];
        EXPECT_EQ(r.kind, e.kind);
        EXPECT_NEAR(r.x[0], e.x0, 1e-12);
        EXPECT_NEAR(r.y[0], e.y0, 1e-12);
        EXPECT_NEAR(r.x[1], e.x1, 1e-12);
        EXPECT_NEAR(r.y[1], e.y1, 1e-12);
        EXPECT_NEAR(r.x[2], e.x2, 1e-12);
        EXPECT_NEAR(r.y[2], e.y2, 1e-12);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(r.zRef[k], 0.0);
    }
    // A corner on the plane between corners on either side: two cuts meet at that corner,
    // the uncut edge is the one whose cut is a vertex, and the pieces are still three.
    auto touching = MakeTin({{0, 0, 0}, {2, 0, 1}, {0, 2, -1}}, {{0, 1, 2}});
    Extent(*touching, lo, hi);
    ASSERT_TRUE(surface::BuildPlanePrisms(state, plane, *touching, lo, hi));
    ASSERT_EQ(state.records.size(), 3u);
    EXPECT_EQ(state.belowCount, 2);
    EXPECT_EQ(state.records[2].kind, 0);
    EXPECT_EQ(state.records[2].x[0], 2.0);
    // A triangle lying in the plane is a prism below of no height.
    auto flat = MakeTin({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    Extent(*flat, lo, hi);
    ASSERT_TRUE(surface::BuildPlanePrisms(state, plane, *flat, lo, hi));
    ASSERT_EQ(state.records.size(), 1u);
    EXPECT_EQ(state.records[0].kind, 1);
    EXPECT_EQ(state.belowCount, 1);
}

// On a wavy surface cut by the plane in many places (corners on it among them), the
// records of a whole run are those made one by one, laid out below first and then the
// others last first; a run cancelled before the last triangle keeps the records it made in
// the order it made them.
TEST(PlaneVolume, ManyCutsGiveTheRecordsAsMadeAndLaidOut) {
    auto tin = GridTin("G.0001", "G", 0, 0, 51, 1.0, 0.0);
    for (int i = 0; i < tin->points.GetSize(); ++i) {
        CXYZTin& p = tin->points[i];
        p.z = p.x > 48.5 && p.y > 48.5 ? 1.0 : std::sin(p.x * 0.7) * std::cos(p.y * 0.5);
    }
    const CReferencePlane plane = Level(0.0);
    CXYZ0 lo, hi;
    Extent(*tin, lo, hi);
    const int n = tin->triangles.GetSize();
    ASSERT_GT(n, 5000);
    CXYZ0 corners[3];
    double heights[6];
    const int lastSide = surface::ClassifyTriangle(plane, *tin, n - 1, corners, heights);
    ASSERT_NE(lastSide, 0);

    CVolumeState made;
    EXPECT_FALSE(surface::BuildPlanePrisms(made, plane, *tin, lo, hi, [n] {
        auto p = std::make_unique<platform::RecordingProgress>();
        p->CancelAtCheck(n);
        return p;
    }));
    int cut = 0, kinds[2] = {0, 0};
    for (const CVolumePara& r : made.records)
        ++kinds[r.kind == 1 ? 1 : 0];
    for (int t = 0; t + 1 < n; ++t)
        cut += surface::ClassifyTriangle(plane, *tin, t, corners, heights) == 0 ? 1 : 0;
    ASSERT_GT(cut, 100);
    ASSERT_GT(kinds[0], 1000);
    ASSERT_GT(kinds[1], 1000);
    // The kinds come mixed in the order made, so the layout has work to do.
    bool interleaved = false;
    for (size_t i = 1; i < made.records.size(); ++i)
        interleaved = interleaved || (made.records[i - 1].kind == 0 && made.records[i].kind == 1);
    EXPECT_TRUE(interleaved);

    surface::ClassifyTriangle(plane, *tin, n - 1, corners, heights);
    CVolumeState expected = made;
    surface::AddTrianglePrism(expected, plane, corners, heights, lastSide > 0 ? 0 : 1);
    surface::RelayVolumeRecords(expected);

    CVolumeState whole;
    ASSERT_TRUE(surface::BuildPlanePrisms(whole, plane, *tin, lo, hi));
    EXPECT_EQ(whole.belowCount, expected.belowCount);
    ASSERT_EQ(whole.records.size(), expected.records.size());
    for (size_t i = 0; i < whole.records.size(); ++i) {
        const CVolumePara& a = whole.records[i];
        const CVolumePara& b = expected.records[i];
        ASSERT_EQ(a.kind, b.kind) << i;
        for (int k = 0; k < 3; ++k) {
            ASSERT_EQ(a.x[k], b.x[k]) << i;
            ASSERT_EQ(a.y[k], b.y[k]) << i;
            ASSERT_EQ(a.z[k], b.z[k]) << i;
            ASSERT_EQ(a.zRef[k], b.zRef[k]) << i;
        }
    }
}

TEST(PlaneVolume, ProgressAboveFiveThousandTrianglesAndCancelKeepsTheRecordsMade) {
    for (int n : {50, 51}) {  // 2 n^2 triangles: 5000 and 5202
        auto tin = GridTin("G.0001", "G", 0, 0, n, 1.0, 2.0);
        CXYZ0 lo, hi;
        Extent(*tin, lo, hi);
        CVolumeState state;
        platform::RecordingProgress* seen = nullptr;
        ASSERT_TRUE(surface::BuildPlanePrisms(state, Level(0.0), *tin, lo, hi, [&] {
            auto p = std::make_unique<platform::RecordingProgress>();
            seen = p.get();
            return p;
        }));
        EXPECT_EQ(seen != nullptr, n == 51) << n;
    }
    auto tin = GridTin("G.0001", "G", 0, 0, 51, 1.0, 2.0);
    CXYZ0 lo, hi;
    Extent(*tin, lo, hi);
    CVolumeState state;
    std::vector<int> positions;
    EXPECT_FALSE(surface::BuildPlanePrisms(state, Level(0.0), *tin, lo, hi, [&] {
        struct Watch : platform::RecordingProgress {
            std::vector<int>* out;
            void SetPos(int pos) override { out->push_back(pos); }
        };
        auto p = std::make_unique<Watch>();
        p->out = &positions;
        p->CancelAtCheck(200);
        return p;
    }));
    EXPECT_EQ(state.records.size(), 199u);
    // Positions every n / 100 = 52 triangles.
    EXPECT_EQ(positions, (std::vector<int>{0, 52, 104, 156}));
}

TEST(PlaneVolume, AMillionTrianglesAgreeWithAnIndependentComputation) {
    // Survey-like coordinates, a wavy surface crossing an inclined plane.
    const int nx = 709, ny = 708;
    auto tin = std::make_unique<CTin>();
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            const double x = 512000.0 + i * 0.25, y = 4183000.0 + j * 0.25;
            tin->AddPoint(x, y, 40.0 + 1.5 * std::sin(i * 0.05) * std::cos(j * 0.07) + 0.01 * i);
        }
    for (int j = 0; j + 1 < ny; ++j)
        for (int i = 0; i + 1 < nx; ++i) {
            const int a = j * nx + i, b = a + 1, c = a + nx, d = c + 1;
            tin->AddTriangle(a, b, d);
            tin->AddTriangle(a, d, c);
        }
    ASSERT_GE(tin->triangles.GetSize(), 1000000);
    CReferencePlane plane;
    const CXYZ0 p[3] = {
        {512000.0, 4183000.0, 40.5}, {512170.0, 4183000.0, 41.9}, {512000.0, 4183170.0, 40.2}};
    plane.SetPoints(p);
    ASSERT_EQ(plane.IsValid(), 1);
    const Volumes mine = PrismVolumes(*tin, plane);

    testsupport::TempDir dir;
    const std::string path = dir.File("triangles.bin");
    const double coefficients[4] = {plane.a, plane.b, plane.c, plane.d};
    std::string bytes(reinterpret_cast<const char*>(coefficients), sizeof coefficients);
    for (int t = 0; t < tin->triangles.GetSize(); ++t) {
        double v[9];
        tin->GetTriangleCorners(t, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8]);
        bytes.append(reinterpret_cast<const char*>(v), sizeof v);
    }
    ASSERT_TRUE(testsupport::WriteFileBytes(path, bytes));
    std::string output;
    ASSERT_EQ(
        testsupport::RunCapture(
            {"/usr/bin/python3", testsupport::SourceDir() + "/surface/tests/volume_check.py", path},
            output),
        0)
        << output;
    double upper = 0.0, lower = 0.0;
    ASSERT_EQ(std::sscanf(output.c_str(), "%lf %lf", &upper, &lower), 2) << output;
    EXPECT_GT(mine.upper, 1000.0);
    EXPECT_LT(mine.lower, 0.0);
    EXPECT_NEAR(mine.upper, upper, 1e-9 * std::fabs(upper));
    EXPECT_NEAR(mine.lower, lower, 1e-9 * std::fabs(lower));
    std::printf(
        "%d triangles: upper %.9f (numpy %.9f, relative %.2e), lower %.9f (numpy %.9f, "
        "relative %.2e)\n",
        tin->triangles.GetSize(), mine.upper, upper, std::fabs(mine.upper / upper - 1.0),
        mine.lower, lower, std::fabs(mine.lower / lower - 1.0));
}

// ---------------------------------------------------------------- the grid

// A flat square TIN at height z; `dense` adds vertices so it has more triangles.
std::unique_ptr<CTin> Flat(const std::string& name, double x0, double y0, double size, double z,
                           bool dense = false) {
    return GridTin(name, name.substr(0, name.find('.')), x0, y0, dense ? 4 : 1,
                   size / (dense ? 4 : 1), z);
}

struct GridFixture {
    testsupport::TempDir dir;
    Model model{dir};
    CVolumeState state;

    void AddTin(std::unique_ptr<CTin> tin) {
        CLayer layer;
        layer.name = tin->layer;
        model.m_layers.push_back(layer);
        model.m_tins.push_back(std::move(tin));
    }
    surface::CGridVolumeRun TinRun(
        double interval, surface::CGridVolumeRun::Case kind = surface::CGridVolumeRun::kTinToTin) {
        surface::CGridVolumeRun run;
        run.kind = kind;
        run.interval = interval;
        return run;
    }
};

TEST(GridVolume, ParallelPlanesOneMetreApartOverTheirOverlap) {
    for (bool denseReference : {false, true}) {
        SCOPED_TRACE(denseReference);
        GridFixture f;
        // Inclined parallel planes; the overlap of the plans is 10 x 10.
        const int n = denseReference ? 6 : 2;
        auto reference = GridTin("R.0001", "R", 0, 0, n, 12.0 / n, 0.0);
        auto object = GridTin("O.0001", "O", -3, -3, 2, 6.5, 0.0);
        for (CTin* t : {reference.get(), object.get()})
            for (int i = 0; i < t->points.GetSize(); ++i) {
                CXYZTin& p = t->points[i];
                p.z = 5.0 + 0.1 * p.x + 0.2 * p.y + (t == object.get() ? 1.0 : 0.0);
            }
        f.AddTin(std::move(reference));
        f.AddTin(std::move(object));
        f.state.referenceTinName = "R.0001";
        f.state.objectTinName = "O.0001";
        const surface::CGridVolumeResult r =
            surface::ComputeGridVolume(f.model, f.state, f.TinRun(0.5));
        ASSERT_TRUE(r.done) << r.message;
        EXPECT_NEAR(r.upper, 100.0, 1e-9);
        EXPECT_EQ(r.lower, 0.0);
        EXPECT_EQ(f.state.gridMode, 1);
        EXPECT_EQ(f.state.displayStep, 1);
        EXPECT_EQ(f.state.records.size(), 400u);
        EXPECT_EQ(f.state.belowCount, 0);
        EXPECT_EQ(f.state.records[0].kind, 0);
        EXPECT_EQ(f.state.gridOriginX, 0.0);
        EXPECT_EQ(f.state.halfCellX, 0.25);
        EXPECT_EQ(f.state.firstLayerIndex, 0);
        EXPECT_EQ(f.state.secondLayerIndex, 1);
    }
}

TEST(GridVolume, ClipBoxClampsOrSkipsEachSurfaceAsItsRoleSays) {
    using Case = surface::CGridVolumeRun::Case;
    // A 4 x 4 plan, cells of 1, the clip box from 0 to 5 in z. A skipped cell everywhere
    // leaves no volume: message 15024.
    const struct {
        const char* what;
        Case kind;
        bool swapped;  // the reference has more triangles
        double reference, object;
        double upper, lower;  // -1: 15024
    } cases[] = {
        {"object below the floor is dropped", Case::kTinToTin, false, 1, -1, -1, -1},
        {"object above the top is clamped", Case::kTinToTin, false, 1, 7, 64, 0},
        {"reference below the floor is clamped", Case::kTinToTin, false, -2, 3, 48, 0},
        {"swapped: object below the floor is clamped", Case::kTinToTin, true, 1, -1, 0, 16},
        {"swapped: object above the top is dropped", Case::kTinToTin, true, 1, 7, -1, -1},
        {"swapped: reference below the floor is dropped", Case::kTinToTin, true, -2, 1, -1, -1},
        {"swapped: reference above the top is clamped", Case::kTinToTin, true, 7, 1, 0, 64},
        {"plane case: TIN below the floor is dropped", Case::kPlaneInClip, false, 1, -1, -1, -1},
        {"plane case: TIN above the top is clamped", Case::kPlaneInClip, false, 1, 7, 64, 0},
        {"plane case: plane below the floor is clamped", Case::kPlaneInClip, false, -3, 2, 32, 0},
        {"plane case: plane above the top is clamped", Case::kPlaneInClip, false, 9, 2, 0, 48},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GridFixture f;
        surface::CGridVolumeRun run = f.TinRun(1.0, c.kind);
        run.useClip = true;
        run.clipMode = 1;
        run.clipMin = CXYZ0(-100, -100, 0);
        run.clipMax = CXYZ0(100, 100, 5);
        run.modelMin = CXYZ0(-1000, -1000, -1000);
        run.modelMax = CXYZ0(1000, 1000, 1000);
        if (c.kind == Case::kPlaneInClip) {
            f.AddTin(Flat("O.0001", 0, 0, 4, c.object));
            run.tinName = "O.0001";
            run.extentMin = CXYZ0(0, 0, c.object);
            run.extentMax = CXYZ0(4, 4, c.object);
            run.plane = Level(c.reference);
            surface::ResetVolumeParameters(f.state);
        } else {
            f.AddTin(Flat("R.0001", 0, 0, 4, c.reference, c.swapped));
            f.AddTin(Flat("O.0001", 0, 0, 4, c.object));
            f.state.referenceTinName = "R.0001";
            f.state.objectTinName = "O.0001";
        }
        const surface::CGridVolumeResult r = surface::ComputeGridVolume(f.model, f.state, run);
        if (c.upper < 0) {
            EXPECT_FALSE(r.done);
            EXPECT_EQ(r.message, volume_text::kIntervalTooLarge);
            continue;
        }
        ASSERT_TRUE(r.done) << r.message;
        EXPECT_NEAR(r.upper, c.upper, 1e-9);
        EXPECT_NEAR(r.lower, c.lower, 1e-9);
        // The records hold the heights after the limits, kind 0 where the object is above.
        ASSERT_FALSE(f.state.records.empty());
        const CVolumePara& rec = f.state.records.front();
        EXPECT_GE(std::min(rec.z[0], rec.zRef[0]), 0.0);
        EXPECT_LE(std::max(rec.z[0], rec.zRef[0]), 5.0);
        EXPECT_EQ(rec.kind, c.upper > 0 ? 0 : 1);
    }
}

TEST(GridVolume, DisplayStepKeepsAboutSeventyThousandCellsAndCancelKeepsThePresize) {
    EXPECT_EQ(surface::GridDisplayStep(200, 400), 1);
    EXPECT_EQ(surface::GridDisplayStep(600, 600), 2);
    EXPECT_EQ(surface::GridDisplayStep(10, 10), 1);
    for (bool cancel : {true, false}) {
        SCOPED_TRACE(cancel);
        GridFixture f;
        f.AddTin(Flat("O.0001", 0, 0, 600, 2.0));
        surface::CGridVolumeRun run = f.TinRun(1.0, surface::CGridVolumeRun::kPlaneInClip);
        run.tinName = "O.0001";
        run.extentMin = CXYZ0(0, 0, 2);
        run.extentMax = CXYZ0(600, 600, 2);
        run.plane = Level(0.0);
        run.useClip = true;
        run.modelMin = CXYZ0(-1, -1, -1);
        run.modelMax = CXYZ0(1000, 1000, 1000);
        const surface::CGridVolumeResult r = surface::ComputeGridVolume(f.model, f.state, run, [&] {
            auto p = std::make_unique<platform::RecordingProgress>();
            if (cancel)
                p->CancelAtCheck(1);
            return p;
        });
        EXPECT_EQ(f.state.displayStep, 2);
        if (cancel) {
            EXPECT_FALSE(r.done);
            EXPECT_EQ(r.message, 0u);
            EXPECT_EQ(f.state.records.size(), 301u * 301u);
        } else {
            ASSERT_TRUE(r.done);
            EXPECT_NEAR(r.upper, 600.0 * 600.0 * 2.0, 1e-6);
            EXPECT_EQ(f.state.records.size(), 300u * 300u);
            EXPECT_EQ(f.state.records.back().x[0], 0.0);  // laid last first
            EXPECT_EQ(f.state.records.front().x[0], 598.0);
        }
    }
}

TEST(GridVolume, IntervalTextsAndTheMessagesOfBadGrids) {
    double g = 0.0;
    EXPECT_FALSE(surface::ParseGridInterval("1a", g));
    EXPECT_TRUE(surface::ParseGridInterval("0.0005", g));
    EXPECT_EQ(g, 0.0005);
    EXPECT_TRUE(surface::ParseGridInterval("2", g));
    EXPECT_FALSE(surface::ParseGridInterval("2 ", g));

    // Identical TINs: nothing above, nothing below.
    {
        GridFixture f;
        f.AddTin(Flat("R.0001", 0, 0, 10, 1.0));
        f.AddTin(Flat("O.0001", 0, 0, 10, 1.0));
        f.state.referenceTinName = "R.0001";
        f.state.objectTinName = "O.0001";
        const auto r = surface::ComputeGridVolume(f.model, f.state, f.TinRun(1.0));
        EXPECT_FALSE(r.done);
        EXPECT_EQ(r.message, volume_text::kIntervalTooLarge);
        EXPECT_EQ(f.state.records.size(), 100u);  // the computed records stay
    }
    // Plans that only touch along a line: the overlap passes, then too few columns.
    {
        GridFixture f;
        f.AddTin(Flat("R.0001", 0, 0, 10, 1.0));
        f.AddTin(Flat("O.0001", 10, 0, 10, 2.0));
        f.state.referenceTinName = "R.0001";
        f.state.objectTinName = "O.0001";
        const auto r = surface::ComputeGridVolume(f.model, f.state, f.TinRun(1.0));
        EXPECT_EQ(r.message, volume_text::kIntervalTooLarge);
        EXPECT_EQ(f.state.records.size(), 11u);  // presized (10 + 1) * (0 + 1), zeroed
    }
    // Plans apart: 120.
    {
        GridFixture f;
        f.AddTin(Flat("R.0001", 0, 0, 10, 1.0));
        f.AddTin(Flat("O.0001", 20, 0, 10, 2.0));
        f.state.referenceTinName = "R.0001";
        f.state.objectTinName = "O.0001";
        EXPECT_EQ(surface::ComputeGridVolume(f.model, f.state, f.TinRun(1.0)).message,
                  volume_text::kInvalidTin);
    }
    // An interval so small the cells leave 32 bits, and no interval at all.
    for (double interval : {1e-12, 0.0, std::nan("")}) {
        GridFixture f;
        f.AddTin(Flat("R.0001", 0, 0, 10, 1.0));
        f.AddTin(Flat("O.0001", 0, 0, 10, 2.0));
        f.state.referenceTinName = "R.0001";
        f.state.objectTinName = "O.0001";
        EXPECT_EQ(surface::ComputeGridVolume(f.model, f.state, f.TinRun(interval)).message,
                  volume_text::kIntervalTooSmall)
            << interval;
    }
    // The plane case needs two cells each way, the TIN cases three.
    {
        GridFixture f;
        f.AddTin(Flat("O.0001", 0, 0, 2, 2.0));
        surface::CGridVolumeRun run = f.TinRun(1.0, surface::CGridVolumeRun::kPlaneInClip);
        run.tinName = "O.0001";
        run.extentMax = CXYZ0(2, 2, 2);
        run.useClip = true;
        run.modelMin = CXYZ0(-1, -1, -1);
        run.modelMax = CXYZ0(9, 9, 9);
        const auto r = surface::ComputeGridVolume(f.model, f.state, run);
        ASSERT_TRUE(r.done) << r.message;
        EXPECT_NEAR(r.upper, 8.0, 1e-12);
    }
}

}  // namespace
