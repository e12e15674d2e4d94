// Scan strategies: grids by pitch and count, the zenith row, serpentine order, polygon areas and
// time estimates.
#include "instrument/ui/scan_strategy.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "instrument/geometry/angles.h"
#include "instrument/ui/tests/fake_measure.h"

namespace {

using instrument_ui_test::FakeMeasure;

// Each pair is (H, V), while SetArea takes V first, so the two argument orders must not be mixed
// up. The rectangle value goes into scanArea, where the tests pass 1 for a rectangle and 0 for a
// free polygon. The outline is closed after its last vertex, so callers don't repeat the first
// one.
CPolyline Outline(std::initializer_list<std::pair<double, double>> hv, int rectangle) {
    CPolyline area;
    for (const auto& [h, v] : hv)
        area.AddVertex(CVertex(h, v, 0.0, 32));
    area.SetClosed();
    area.scanArea = rectangle;
    return area;
}

TEST(CCleverFineScan, ColumnsByPitchAndByCount) {
    struct Case {
        const char* what;
        double hStart, hEnd;
        // Selects which of the next two fields is used; the other stays 0 in the table and is
        // never passed on.
        bool byPitch;
        double pitch;
        int count;
        std::vector<double> columns;
        double pitchAfter;
    };
    // With a count, the pitch is derived from the span: three columns over 350..10 leave two gaps
    // in 20 degrees, so 10 each, and the middle column wraps to 0 rather than 360. A single column
    // has no gap and reports the whole span, 50 - 30 = 20. A pitch of 3 over 0..10 stops at 9,
    // because the next column would be 12, and the pitch isn't stretched to fit.
    const Case cases[] = {
        {"pitch 2.5 over 10..20", 10, 20, true, 2.5, 0, {10, 12.5, 15, 17.5, 20}, 2.5},
        {"three across north", 350, 10, false, 0, 3, {350, 0, 10}, 10},
        {"one column at the start", 30, 50, false, 0, 1, {30}, 20},
        {"pitch that does not divide the span", 0, 10, true, 3, 0, {0, 3, 6, 9}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CCleverFineScan scan;
        // V starts and ends at 80, which gives one row, so the point count that BuildGrid returns
        // equals the number of columns.
        scan.SetArea(80, c.hStart, 80, c.hEnd, 1);
        if (c.byPitch)
            scan.SetPitch(1, c.pitch, 1);
        else
            scan.SetCounts(1, c.count);
        EXPECT_EQ(scan.BuildGrid(), static_cast<int>(c.columns.size()));
        // This has to be an ASSERT, since the loop below indexes h_list by the expected size.
        ASSERT_EQ(scan.h_list().size(), c.columns.size());
        for (std::size_t i = 0; i < c.columns.size(); ++i)
            EXPECT_NEAR(scan.h_list()[i], c.columns[i], 1e-9) << i;
        EXPECT_NEAR(scan.h_pitch(), c.pitchAfter, 1e-9);
    }
}

TEST(CCleverFineScan, AZeroPitchBuildsNothingInsteadOfDividingByZero) {
    CCleverFineScan scan;
    scan.SetArea(80, 10, 90, 20, 1);
    // The vertical pitch comes first and the horizontal second, so only the horizontal one is zero
    // here.
    scan.SetPitch(1, 0, 1);
    EXPECT_EQ(scan.BuildGrid(), 0);
    EXPECT_TRUE(scan.h_list().empty());
}

TEST(CCleverFineScan, ARectangleAtTheZenithLosesItsFirstRowAPolygonKeepsIt) {
    for (int rectangle : {1, 0}) {
        SCOPED_TRACE(rectangle);
        CCleverFineScan scan;
        scan.SetArea(0, 10, 2, 12, 1);
        scan.SetPitch(1, 1, 1);
        // The outline has the same corners in both passes; only the rectangle value differs, so
        // any difference in the rows comes from it.
        scan.SetPolygon(Outline({{10, 0}, {10, 2}, {12, 2}, {12, 0}}, rectangle));
        scan.BuildGrid();
        if (rectangle) {
            EXPECT_EQ(scan.v_list(), (std::vector<double>{1, 2}));
            // Dropping the row at V 0 must also move the start of the area, otherwise v_start
            // would disagree with the first entry of v_list.
            EXPECT_DOUBLE_EQ(scan.v_start(), 1.0);
        } else {
            EXPECT_EQ(scan.v_list(), (std::vector<double>{0, 1, 2}));
        }
    }
}

TEST(CCleverFineScan, SerpentineOrderWithoutAnArea) {
    CCleverFineScan scan;
    scan.SetArea(80, 0, 81, 2, 1);
    scan.SetPitch(1, 1, 1);
    // Two rows (80 and 81) by three columns (0, 1 and 2).
    ASSERT_EQ(scan.BuildGrid(), 6);
    // Pairs are (column, row). The second row begins at the column where the first ended, so the
    // instrument makes no long turn back between rows.
    const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 0}, {2, 0},
                                                       {2, 1}, {1, 1}, {0, 1}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(scan.Next(), 1);
        EXPECT_EQ(std::make_pair(scan.GetColumn(), scan.GetRow()), expected[i]) << i;
    }
    // The end is reported by -1, and callers loop on Next returning 1.
    EXPECT_EQ(scan.Next(), -1);
}

TEST(CCleverFineScan, APolygonKeepsOnlyTheDirectionsInside) {
    CCleverFineScan scan;
    scan.SetArea(80, 10, 84, 14, 1);
    scan.SetPitch(1, 1, 1);
    // A triangle in angle space: wide at V 80, a point at V 84.
    scan.SetPolygon(Outline({{9.5, 79.5}, {14.5, 79.5}, {12, 84.5}}, 0));
    const int n = scan.BuildGrid();
    EXPECT_GT(n, 0);
    // The full grid is 5 x 5 = 25 directions, so a smaller count shows that the polygon removed
    // some. The loop below proves that the kept ones are inside, but not that every inside
    // direction was kept.
    EXPECT_LT(n, 25);
    for (const ST_HV_ANGLE& p : scan.points())
        EXPECT_EQ(
            IsAngleInsideScanArea(Outline({{9.5, 79.5}, {14.5, 79.5}, {12, 84.5}}, 0), p.h, p.v),
            1);
}

TEST(CCleverFineScan, EstimateCountsTheLnpStartOnlyBeforeTheFirstPoint) {
    CCleverFineScan scan;
    scan.SetArea(80, 0, 80, 2, 1);
    scan.SetPitch(1, 1, 1);
    ASSERT_EQ(scan.BuildGrid(), 3);
    // Three points at 4.6 seconds make 13.8. The fraction is cut before the 60 is added, giving 13
    // + 60 = 73.
    EXPECT_EQ(scan.EstimateSeconds(kModeLnp, 0), 73);  // 13.8 truncated, plus 60
    EXPECT_EQ(scan.EstimateSeconds(kModeNp, 1), 12);   // 3 x 4.1
    scan.Next();
    // One Next leaves two points: 2 x 4.6 = 9.2, cut to 9, and the 60 seconds no longer apply.
    EXPECT_EQ(scan.EstimateSeconds(kModeLnp, 0), 9);
}

TEST(CCleverFineScan, RefusedDirectionsAreNotTurnedTo) {
    struct Case {
        double v;
        int verticalFlag;
        int expected;
    };
    // The V values sit on both sides of the limits: 130.5 and 229.5 are refused while 130.0 and
    // 230.0 are turned to, and close to zero 0.02 and 359.98 are refused while 0.03 passes.
    const Case cases[] = {{0.02, 0, 0},  {359.98, 0, 0}, {130.5, 0, 0}, {229.5, 1, 0},
                          {130.0, 0, 1}, {230.0, 0, 1},  {0.03, 1, 1},  {90.0, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "V " << c.v << " flag " << c.verticalFlag);
        FakeMeasure m(c.verticalFlag);
        CCleverFineScan scan;
        scan.SetMeasure(&m);
        // Equal start and end in both angles give a grid of exactly one direction, H 5 at the V
        // under test.
        scan.SetArea(c.v, 5, c.v, 5, 1);
        scan.SetPitch(1, 1, 1);
        ASSERT_EQ(scan.BuildGrid(), 1);
        scan.Next();
        CXYZ p;
        EXPECT_EQ(scan.MeasureCurrent(p), c.expected);
        // The refusal must come before any movement, so the fake may not have recorded a turn.
        EXPECT_EQ(m.turns.size(), c.expected ? 1u : 0u);
        if (c.expected && c.verticalFlag) {
            // With the vertical flag set, the angle sent to the instrument is the complement,
            // although the area was given in the untransformed V.
            EXPECT_NEAR(m.turns[0].v, ComplementAngle90(c.v), 1e-12);
        }
    }
}

TEST(CCleverFineScan, TheFirstPointIsTurnedToTwiceLaterOnesOnce) {
    FakeMeasure m;
    CCleverFineScan scan;
    scan.SetMeasure(&m);
    scan.SetArea(80, 0, 80, 1, 1);
    scan.SetPitch(1, 1, 1);
    ASSERT_EQ(scan.BuildGrid(), 2);
    CXYZ p;
    scan.Next();
    EXPECT_EQ(scan.MeasureCurrent(p), 1);
    scan.Next();
    EXPECT_EQ(scan.MeasureCurrent(p), 1);
    ASSERT_EQ(m.turns.size(), 2u);
    EXPECT_EQ(m.turns[0].skipSecondTurn, 0);
    EXPECT_EQ(m.turns[1].skipSecondTurn, 1);
}

TEST(CCleverFineScan, TurnAndMeasurementResults) {
    struct Case {
        const char* what;
        std::vector<int> turn, measure;
        int expected;
        int tracking;
    };
    // Results are consumed in order, one for each call. A tilt result, -7, from either the turn or
    // the measurement also switches tracking off; other failures leave it on. Only -1 ends the
    // run. A measurement that finds nothing, 0 or -5, is tried once more, so those cases script
    // two results.
    const Case cases[] = {
        {"turn refused by the tilt sensor", {-7}, {}, 0, 0},
        {"turn not confirmed", {-6}, {}, 0, 1},
        {"position missed", {-3}, {}, 0, 1},
        {"aborted measurement", {1}, {-1}, -1, 1},
        {"tilted measurement", {1}, {-7}, 0, 0},
        {"distance outside the range", {1}, {-8}, 0, 1},
        {"nothing found, nothing again", {1}, {0, -5}, 0, 1},
        {"nothing found, then found", {1}, {-5, 1}, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeMeasure m;
        m.turnResults.assign(c.turn.begin(), c.turn.end());
        m.measureResults.assign(c.measure.begin(), c.measure.end());
        CCleverFineScan scan;
        scan.SetMeasure(&m);
        scan.SetArea(80, 0, 80, 0, 1);
        scan.SetPitch(1, 1, 1);
        scan.BuildGrid();
        scan.Next();
        CXYZ p;
        EXPECT_EQ(scan.MeasureCurrent(p), c.expected);
        EXPECT_EQ(m.tracking(), c.tracking);
    }
}

TEST(CCleverFineScan, TenTiltedMeasurementsStopTheRun) {
    FakeMeasure m;
    m.defaultMeasure = -7;
    CCleverFineScan scan;
    scan.SetMeasure(&m);
    scan.SetArea(80, 0, 80, 0, 1);
    scan.SetPitch(1, 1, 1);
    scan.BuildGrid();
    CXYZ p;
    for (int i = 1; i <= 10; ++i) {
        ASSERT_EQ(scan.Next(), 1);
        // The first nine tilts merely miss the point with 0; the tenth returns -1, which stops the
        // run.
        EXPECT_EQ(scan.MeasureCurrent(p), i == 10 ? -1 : 0) << i;
        // The grid has a single point, so without stepping back the second Next would return -1
        // and the tilts could not add up.
        scan.StepBack();
    }
    EXPECT_EQ(scan.measure_tilts(), 10);
}

TEST(CCleverFineScan, TheLnpFallbackSwitchesAndIsUndoneByTheNextGoodPoint) {
    FakeMeasure m;
    CCleverFineScan scan;
    scan.SetMeasure(&m);
    ASSERT_EQ(scan.SetMode(kModeNpLnp, 4), 1);
    scan.SetArea(80, 0, 80, 1, 1);
    scan.SetPitch(1, 1, 1);
    scan.BuildGrid();
    // The first point uses two results, a miss and then a hit after the switch; the third belongs
    // to the second point.
    m.measureResults = {0, 1, 1};
    // Drops whatever the setup above logged, so that the comparison below covers the first point
    // alone.
    m.log.clear();
    CXYZ p;
    scan.Next();
    EXPECT_EQ(scan.MeasureCurrent(p), 1);
    // The prism is already switched back within the first point, as the log shows, but this flag
    // stays set until the next good point clears it and the wait returns to 5000.
    EXPECT_EQ(scan.fallback(), 1);
    EXPECT_EQ(m.waits, (std::vector<int>{20000, 10000}));
    EXPECT_EQ(m.log, (std::vector<std::string>{"turn", "measure", "prism2", "measure", "prism1"}));
    scan.Next();
    EXPECT_EQ(scan.MeasureCurrent(p), 1);
    EXPECT_EQ(scan.fallback(), 0);
    EXPECT_EQ(m.waits.back(), 5000);
}

TEST(CCleverFineScan, AFailedSwitchToLnpMissesThePoint) {
    FakeMeasure m;
    m.prismAccepted = false;
    m.measureResults = {0};
    CCleverFineScan scan;
    scan.SetMeasure(&m);
    scan.SetMode(kModeNpLnp, 4);
    scan.SetArea(80, 0, 80, 0, 1);
    scan.SetPitch(1, 1, 1);
    scan.BuildGrid();
    scan.Next();
    CXYZ p;
    EXPECT_EQ(scan.MeasureCurrent(p), 0);
    // Once the switch is refused there is no second measurement, as it would only repeat the one
    // that just failed.
    EXPECT_EQ(m.measures, 1);
}

TEST(CCleverTrkScan, JogSpeedFollowsTheHorizontalPitch) {
    FakeMeasure m;
    for (const auto& [pitch, speed] :
         {std::pair{0.05, 15}, std::pair{0.2, 40}, std::pair{0.005, 3}}) {
        CCleverTrkScan scan;
        scan.SetMeasure(&m);
        scan.SetPitch(0.3, pitch, 1);
        EXPECT_EQ(scan.jog_speed(), speed) << pitch;
    }
    // With no measure bound, the fine pitch that gave 3 above leaves the speed at 40.
    CCleverTrkScan unbound;
    unbound.SetPitch(0.3, 0.005, 1);
    EXPECT_EQ(unbound.jog_speed(), 40);
}

// Both ends count, so 10 degrees by 1 make 11 points in either direction. From 355 to 5 the span
// is 10 degrees across north, and steps of 0.5 make 20 + 1 = 21.
TEST(CCleverTrkScan, SweepPointCount) {
    EXPECT_EQ(CCleverTrkScan::SweepPointCount(10, 20, 1, 1), 11);
    EXPECT_EQ(CCleverTrkScan::SweepPointCount(20, 10, 1, -1), 11);
    EXPECT_EQ(CCleverTrkScan::SweepPointCount(355, 5, 0.5, 1), 21);
}

TEST(CCleverTrkScan, BuildUnwrapsAnAreaAcrossNorth) {
    FakeMeasure m;
    CCleverTrkScan scan;
    scan.SetMeasure(&m);
    scan.SetArea(80, 350, 81, 10, 1);
    scan.SetPitch(0.5, 0.2, 1);
    scan.SetPolygon(Outline({{350, 80}, {350, 81}, {10, 81}, {10, 80}}, 1));
    EXPECT_EQ(scan.Build(), 3);
    // The end at 10 is carried on as 370, so that from and to can be compared and subtracted
    // without wrapping.
    EXPECT_DOUBLE_EQ(scan.h_end(), 370.0);
    const auto& s = scan.sweeps();
    EXPECT_EQ(s[0].direction, 1);
    EXPECT_DOUBLE_EQ(s[0].from, 350.0);
    EXPECT_DOUBLE_EQ(s[0].to, 370.0);
    // The sweep runs one horizontal pitch past its last column: 370 + 0.2 forwards, and 350 - 0.2
    // = 349.8 on the way back.
    EXPECT_DOUBLE_EQ(s[0].end, 370.2);
    EXPECT_EQ(s[1].direction, -1);
    EXPECT_DOUBLE_EQ(s[1].from, 370.0);
    EXPECT_DOUBLE_EQ(s[1].end, 349.8);
}

TEST(CCleverTrkScan, ARowAtTheZenithGetsNoSweepAndTheNextKeepsItsIndex) {
    FakeMeasure m;
    CCleverTrkScan scan;
    scan.SetMeasure(&m);
    scan.SetArea(0, 10, 1, 20, 1);
    scan.SetPitch(0.5, 0.2, 1);
    scan.SetPolygon(Outline({{10, 0}, {10, 1}, {20, 1}, {20, 0}}, 1));
    // The pitch of 0.5 gives rows at 0, 0.5 and 1; the first has no sweep, yet the others keep
    // indices 1 and 2, so a row number still leads to its V.
    ASSERT_EQ(scan.Build(), 2);
    EXPECT_EQ(scan.sweeps()[0].row, 1);
    EXPECT_EQ(scan.sweeps()[1].row, 2);
}

TEST(CCleverTrkScan, AnAreaWithoutExtentLeavesNoEarlierSweeps) {
    FakeMeasure m;
    CCleverTrkScan scan;
    scan.SetMeasure(&m);
    scan.SetPitch(0.5, 0.2, 1);
    scan.SetPolygon(Outline({{10, 80}, {10, 81}, {20, 81}, {20, 80}}, 1));
    scan.SetArea(80, 10, 81, 20, 1);
    ASSERT_GT(scan.Build(), 0);
    // The polygon from before is still set, so the 0 has to come from the area's equal H start and
    // end, and the sweeps already built must be discarded.
    scan.SetArea(80, 10, 81, 10, 1);
    EXPECT_EQ(scan.Build(), 0);
}

TEST(CCleverTrkScan, EstimateOfOneSweepOverTenDegrees) {
    FakeMeasure m;
    CCleverTrkScan scan;
    scan.SetMeasure(&m);
    scan.SetPitch(0.3, 1.0, 1);  // all speeds qualify: 40
    scan.SetArea(80, 10, 80.1, 20, 1);
    scan.SetPolygon(Outline({{10, 80}, {10, 80.1}, {20, 80.1}, {20, 80}}, 1));
    ASSERT_EQ(scan.Build(), 1);
    // The estimate counts in the jog speed in force; speed 9 is 0.31 degrees a second.
    EXPECT_EQ(scan.jog_speed(), 40);
    // 10 / 3.45 x 1.1 + 5.7 is about 8.9, cut to 8.
    EXPECT_EQ(scan.EstimateSeconds(), static_cast<int>(10 / 3.45 * 1.1 + 5.7));
    EXPECT_EQ(scan.planned_points(), 11);
    CCleverTrkScan nine;
    nine.SetArea(80, 10, 80.1, 20, 1);
    nine.SetPolygon(Outline({{10, 80}, {10, 80.1}, {20, 80.1}, {20, 80}}, 1));
    ASSERT_EQ(nine.Build(), 1);  // jog speed 9 until SetPitch chooses one
    // 10 / 0.31 x 1.1 + 5.7 is about 41.2, cut to 41.
    EXPECT_EQ(nine.EstimateSeconds(), 41);
}

// The default V of 90 is a level sight, so the slope distance equals the horizontal distance and
// can be read back from x and y.
_RECEIVE_ITEM Item(double h, double slope, double v = 90.0) {
    _RECEIVE_ITEM it;
    it.horizontalAngle = h;
    it.slopeDistance = slope;
    it.verticalAngle = v;
    return it;
}

TEST(CCleverTrkScan, RunRowKeepsOnePointPerColumnAndZeroWhereNothingIsNear) {
    FakeMeasure m;
    // The station is at the origin, so the distance of a point from the origin is its measured
    // distance.
    m.SetStation(CXYZ(), 0.0, CXYZ(0.0, 1.0, 0.0), 0.0);
    CCleverTrkScan scan;
    scan.SetMeasure(&m);
    scan.SetArea(90, 10, 91, 14, 1);
    scan.SetPitch(1.0, 1.0, 1);
    scan.SetPolygon(Outline({{10, 90}, {10, 91}, {14, 91}, {14, 90}}, 1));
    ASSERT_GT(scan.Build(), 0);
    ASSERT_EQ(scan.PointsPerRow(), 5);
    // Columns 10..15: nothing within half a pitch of 12 (12.7 is taken at 13, 13.4 then
    // loses to 14.0 and is left over), nothing at 15.
    m.items = {Item(13.4, 7.0), Item(10.1, 5.0), Item(11.2, 6.0), Item(12.7, 8.0), Item(14.0, 9.0)};
    std::vector<CXYZ> points;
    // The row's points are delivered even with this return value, so it doesn't mean that the
    // output is empty.
    EXPECT_EQ(scan.RunRow(points, 0), -4);
    // One more than PointsPerRow, because the sweep goes a pitch beyond 14 and column 15 gets a
    // slot too. An empty column keeps a zero point, so index k always means column 10 + k.
    ASSERT_EQ(points.size(), 6u);
    const double slopes[] = {5.0, 6.0, 0.0, 8.0, 9.0, 0.0};
    for (std::size_t k = 0; k < points.size(); ++k) {
        const double r = std::hypot(points[k].x, points[k].y);
        EXPECT_NEAR(r, slopes[k], 1e-3) << k;
    }
    ASSERT_EQ(m.lineJobs.size(), 1u);
    EXPECT_EQ(m.lineJobs[0][2], 1.0);
    EXPECT_EQ(m.itemClears, 2);
}

TEST(GetRowCrossings, TouchingVerticesAddNothingEdgesAlongTheRowAddBothEnds) {
    const CPolyline diamond = Outline({{0, 5}, {5, 10}, {10, 5}, {5, 0}}, 0);
    std::vector<double> list;
    // Row 10 only touches the top vertex at (5, 10); counting it would leave an unpaired crossing,
    // and the crossings of a row are meant to be read as pairs.
    GetRowCrossings(diamond, 10.0, list);
    EXPECT_TRUE(list.empty());
    GetRowCrossings(diamond, 2.5, list);
    // Crossings come in the order of the outline's edges, here 7.5 before 2.5, so they need
    // sorting before they are compared.
    SortDoublesAscending(list);
    EXPECT_EQ(list, (std::vector<double>{2.5, 7.5}));
    list.clear();
    const CPolyline box = Outline({{0, 0}, {0, 4}, {6, 4}, {6, 0}}, 0);
    // The top edge lies along V 4 and gives 0 and 6. The two upright edges also end on that row
    // but add nothing, so no value appears twice.
    GetRowCrossings(box, 4.0, list);
    EXPECT_EQ(list, (std::vector<double>{0, 6}));
}

}  // namespace
