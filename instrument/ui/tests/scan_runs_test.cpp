// The measuring runs of the scan pages with a scripted instrument and a recording host: the
// stop-mode grid into the cloud with its log lines and Cancel, the non-stop rows cut to the
// columns, the feature scan's failed and unselected features, and the panorama directions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "image/matching/img_feature.h"
#include "instrument/geometry/angles.h"
#include "instrument/ui/scan_runs.h"
#include "instrument/ui/scan_strategy.h"
#include "instrument/ui/station_sheet.h"
#include "instrument/ui/tests/fake_measure.h"
#include "platform/base/file.h"
#include "tests/support/temp_dir.h"

namespace {

using instrument_ui_test::FakeMeasure;

// Reads the log in binary so that the "\r\n" endings the tests look for arrive unchanged. A log
// that cannot be opened gives an empty text, which then fails the counts instead of stopping the
// test.
std::string LogText(const std::string& path) {
    platform::File f;
    if (!f.Open(path, platform::open_flags::kRead | platform::open_flags::kBinary))
        return {};
    std::string text(static_cast<std::size_t>(f.GetLength()), '\0');
    f.Read(text.data(), text.size());
    return text;
}

// The search resumes one character after each hit, so overlapping occurrences would count too.
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Builds a closed outline from (H, zenith) pairs in the given order; callers list upper left,
// lower left, lower right, upper right. `rectangle` is stored as the outline's scanArea mark,
// which separates a corner area from a polygon.
CPolyline RunArea(std::initializer_list<std::pair<double, double>> hv, int rectangle) {
    CPolyline p;
    for (const auto& [h, v] : hv)
        p.AddVertex(CVertex(h, v, 0.0, 32));
    p.SetClosed();
    p.scanArea = rectangle;
    return p;
}

struct StoredPoint {
    CXYZ p;
    int row = 0, column = 0;
};

// Records what the run hands the model; `afterPoint` runs after each stored point.
class RecordingHost : public CScanRunHost {
public:
    // The folder is handed to the run as its log folder. It must end with a slash, and the run
    // puts its logs in "LOG/" below it.
    explicit RecordingHost(std::string folder) : folder_(std::move(folder)) {}
    bool CreateScanCloud(const std::string& name, int r, int c, std::string& logFolder) override {
        cloudName = name;
        rows = r;
        columns = c;
        logFolder = folder_;
        return createOk;
    }
    void AppendCloudLists() override { ++listWrites; }
    void AddCloudPoint(const CXYZ& p, int row, int column) override {
        points.push_back({p, row, column});
        // The hook comes after the point is stored and gets the count so far, from 1. A test that
        // cancels at 3 therefore finds exactly three points recorded.
        if (afterPoint)
            afterPoint(static_cast<int>(points.size()));
    }
    void AddCloudLine(const std::vector<CXYZ>& line, int row) override {
        lines.push_back(line);
        lineRows.push_back(row);
    }
    void FinishCloud() override { ++finished; }
    void ShowMessage(unsigned id) override { messages.push_back(id); }
    void ShowStatusText(const std::string& text) override { status = text; }
    void ShowTotalPoints(int total, int, int) override { totals.push_back(total); }
    void SetProgressRange(int n) override { progressRange = n; }
    void StepProgress(int i) override { progressStep = i; }
    void KeepAwake(bool on) override { awake.push_back(on); }
    void BeginPanorama() override { events.push_back("begin"); }
    void EndPanorama() override { events.push_back("end"); }
    // Records the direction, runs the hook, then answers with the next scripted result or, without
    // a script, with the number of captures so far. A positive answer is an image number counted
    // from 1: the run refreshes the views with that number less one. 0 stands for a failed
    // capture.
    int CaptureImageAt(double h, double v) override {
        captures.emplace_back(h, v);
        if (onCapture)
            onCapture();
        int r = static_cast<int>(captures.size());
        if (!captureResults.empty()) {
            r = captureResults.front();
            captureResults.pop_front();
        }
        return r;
    }
    void PostRefreshToViews(int index) override { refreshed.push_back(index); }
    void ShowModelessMessage(const std::string& text) override { events.push_back("box " + text); }
    void HideModelessMessage() override { events.push_back("hide"); }

    std::string cloudName;
    int rows = 0, columns = 0, listWrites = 0, finished = 0;
    bool createOk = true;
    std::vector<StoredPoint> points;
    std::vector<std::vector<CXYZ>> lines;
    std::vector<int> lineRows;
    std::vector<unsigned> messages;
    std::vector<int> totals;
    std::string status;
    std::function<void(int)> afterPoint;
    // The start value of -1 tells "not called yet" from a real range or step of 0.
    int progressRange = -1, progressStep = -1;
    std::vector<bool> awake;
    std::vector<std::string> events;
    std::vector<std::pair<double, double>> captures;
    std::deque<int> captureResults;
    std::function<void()> onCapture;
    std::vector<int> refreshed;

private:
    std::string folder_;
};

class ScanRuns : public ::testing::Test {
protected:
    // Gives the test an empty recorder and marks the sheet busy, since a run takes a cleared
    // m_nBusy as Cancel. The sheet and the fake instrument are not reset here, which matters to
    // tests that call this again between cases.
    void SetUp() override {
        host = std::make_unique<RecordingHost>(dir.path() + "/");
        sheet.m_nBusy = 1;
    }
    std::string Log(const std::string& name) { return LogText(dir.File("LOG/" + name + ".txt")); }
    // Makes a new runner on the fixture's sheet, instrument and host. The runner refers to the
    // current host, so it must not be used after another SetUp has replaced that host.
    CScanRuns Runs() { return CScanRuns(sheet, m, *host); }

    testsupport::TempDir dir;
    C4400RXCtrlSheetCore sheet;
    FakeMeasure m;
    std::unique_ptr<RecordingHost> host;
};

// A fine scan of three columns and two rows; each measurement reports its number in x.
void PlanFineScan(CCleverFineScan& scan, FakeMeasure& m) {
    // The fake is attached before the grid is planned. H 10 to 12 and zenith 80 to 81 at a pitch
    // of 1 give columns 10, 11, 12 and rows 80, 81, hence the 6 points.
    scan.SetMeasure(&m);
    scan.SetPolygon(RunArea({{10, 80}, {10, 81}, {12, 81}, {12, 80}}, 1));
    scan.SetArea(80, 10, 81, 12, 1);
    scan.SetPitch(1, 1, 1);
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(scan.BuildGrid(), 6);
    int n = 0;
    // The counter lives inside the lambda, so numbering starts at 1 with each plan. The first
    // measurement gives (1, 101, 7), which makes both the order of the points and an exchange of x
    // and y visible later.
    m.onMeasure = [n](CXYZ& p) mutable {
        ++n;
        p = CXYZ(n, 100 + n, 7);
    };
}

TEST_F(ScanRuns, AStopScanStoresEveryPointExchangedAtItsGridPlaceAndLogsStartAndEnd) {
    CCleverFineScan scan;
    PlanFineScan(scan, m);
    // The last two arguments cover the whole grid, from point 0 to 6.
    EXPECT_EQ(Runs().RunStopScan(scan, "SCAN003", kModeNp, 0, 6), 1);
    EXPECT_EQ(host->cloudName, "SCAN003");
    EXPECT_EQ(host->rows, 2);
    EXPECT_EQ(host->columns, 3);
    EXPECT_EQ(host->listWrites, 1);
    EXPECT_EQ(host->finished, 1);
    ASSERT_EQ(host->points.size(), 6u);
    // Serpentine: the second row runs back.
    const int expected[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 2}, {1, 1}, {1, 0}};
    for (int i = 0; i < 6; ++i) {
        const StoredPoint& s = host->points[static_cast<std::size_t>(i)];
        EXPECT_EQ(s.row, expected[i][0]) << i;
        EXPECT_EQ(s.column, expected[i][1]) << i;
        // Measurement i + 1 reported x = i + 1 and y = 101 + i, and the model wants them the other
        // way round: the first point is stored as (101, 1).
        EXPECT_EQ(s.p.x, 101 + i) << "x and y exchanged";
        EXPECT_EQ(s.p.y, 1 + i);
    }
    const std::string log = Log("SCAN003");
    EXPECT_EQ(Count(log, "   [GrinScan]-[StopMode] Start\r\n\r\n"), 1u) << log;
    EXPECT_EQ(Count(log, "   [GrinScan]-[StopMode] End\r\n"), 1u) << log;
    EXPECT_LT(log.find("Start"), log.find("End"));
    // After a stop-mode run the live view is asked for again; the non-stop run further down ends
    // with 0.
    EXPECT_EQ(m.liveViewRequest.load(), 1);
}

TEST_F(ScanRuns, CancelAfterThreePointsLeavesThreePointsAFinishedCloudAndReturnsMinusOne) {
    CCleverFineScan scan;
    PlanFineScan(scan, m);
    // Clearing the flag from inside the store call puts Cancel between the third and the fourth
    // point. The run has to notice it before measuring again, hence three measurements and not
    // four.
    host->afterPoint = [this](int stored) {
        if (stored == 3)
            sheet.m_nBusy = 0;  // what Cancel does
    };
    EXPECT_EQ(Runs().RunStopScan(scan, "SCAN001", kModeNp, 0, 6), -1);
    EXPECT_EQ(host->points.size(), 3u);
    EXPECT_EQ(m.measures, 3);
    // The cloud is already in the model when Cancel arrives, so it must be finished on this path
    // too.
    EXPECT_EQ(host->finished, 1);
    EXPECT_EQ(Count(Log("SCAN001"), "[GrinScan]-[StopMode] End"), 1u)
        << "the end line follows the points of a stopped run";
}

TEST_F(ScanRuns, StopScanFailuresGoOnOrEndTheRun) {
    struct Case {
        const char* what;
        // Consumed one per attempt, not per point. In the first case the second point uses up two
        // zeros, the attempt and its fallback, so seven results serve six points and five are
        // stored.
        std::deque<int> measureResults;
        int turnResult;
        int result;
        std::size_t stored;
        unsigned message;  // 0: none
    } cases[] = {
        // A point the instrument cannot measure (after its fallback) is skipped.
        {"one point missed", {1, 0, 0, 1, 1, 1, 1}, 1, 1, 5, 0},
        {"the link is gone", {}, 0, -1, 0, 114},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the host and marks the sheet busy again, because the case before may have
        // cleared the flag and filled the recorder.
        SetUp();
        // A separate instrument for each case keeps unused scripted results from reaching the next
        // one.
        FakeMeasure local;
        CCleverFineScan scan;
        PlanFineScan(scan, local);
        // The script is set after planning, so it applies to the run alone. With turns failing,
        // pings unanswered and the reconnect refused, the run has no way left to recover the link.
        local.measureResults = c.measureResults;
        local.defaultTurn = c.turnResult;
        local.pingResults = {0, 0, 0, 0};
        local.reconnectResult = 0;
        CScanRuns runs(sheet, local, *host);
        const int r = runs.RunStopScan(scan, "S", kModeNp, 0, 6);
        EXPECT_EQ(host->points.size(), c.stored);
        if (c.message != 0) {
            ASSERT_FALSE(host->messages.empty());
            EXPECT_EQ(host->messages.back(), c.message);
            // Giving up on the link clears the busy flag and leaves the connection error set on
            // the sheet, beside the message to the user.
            EXPECT_EQ(sheet.m_nBusy, 0);
            EXPECT_EQ(sheet.m_nConnectionError, 1);
        }
        if (c.result == 1) {
            // Every grid point was taken: a missed one only shows in the label.
            EXPECT_EQ(r, 1);
            EXPECT_EQ(host->status, "Failed to measure.");
        } else {
            EXPECT_LE(r, 0);
        }
        // Finished once whether points were skipped or the run broke off.
        EXPECT_EQ(host->finished, 1);
        // The sheet outlives the case, so the error flag is cleared here; SetUp does not do it.
        sheet.m_nConnectionError = 0;
    }
}

// Restart arrives with the first message the paused run pumps.
class PumpingHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    // A paused run pumps messages while it waits. The hook stands for the user's click arriving in
    // that wait, so it is the place to clear m_nPause.
    void PumpMessage() override {
        ++pumped;
        if (onPump)
            onPump();
    }
    int pumped = 0;
    std::function<void()> onPump;
};

TEST_F(ScanRuns, PauseDuringAPointMeasuresThatPointAgainAfterRestart) {
    CCleverFineScan scan;
    PlanFineScan(scan, m);
    // The fixture's own host does not pump, so this test passes its own to the runner.
    PumpingHost pausing(dir.path() + "/");
    pausing.onPump = [&] { sheet.m_nPause = 0; };
    // Pause is pressed while the third point is being measured, which it aborts.
    bool pressed = false;
    // The hook runs in the instrument's waits. Two finished measurements mean that the third point
    // is under way, and `pressed` keeps later waits at the same count from pausing again.
    m.onPause = [&](int64_t) {
        if (m.measures == 2 && !pressed) {
            pressed = true;
            sheet.m_nPause = 1;
            // The next measurement returns -1, as an aborted one does.
            m.measureResults = {-1};
        }
    };
    CScanRuns runs(sheet, m, pausing);
    EXPECT_EQ(runs.RunStopScan(scan, "P", kModeNp, 0, 6), 1);
    // One pump is enough: the wait ends as soon as the flag is seen cleared.
    EXPECT_EQ(pausing.pumped, 1);
    ASSERT_EQ(pausing.points.size(), 6u) << "the interrupted point is measured again";
    // The repeated point keeps its place in the grid, the last column of the first row.
    EXPECT_EQ(pausing.points[2].column, 2);
    // Six stored points and the aborted attempt.
    EXPECT_EQ(m.measures, 7);
}

// Builds one sweep reading from H, slope distance and zenith angle; the default of 80 is the upper
// row of the areas used below.
_RECEIVE_ITEM SweepItem(double h, double slope, double v = 80.0) {
    _RECEIVE_ITEM it;
    it.horizontalAngle = h;
    it.slopeDistance = slope;
    it.verticalAngle = v;
    return it;
}

TEST_F(ScanRuns, NonStopRowsAreCutToTheColumnsAndZeroPointsAreStoredButNotCounted) {
    m.SetStation(CXYZ(), 0.0, CXYZ(0.0, 1.0, 0.0), 0.0);
    CCleverTrkScan scan;
    scan.SetMeasure(&m);
    scan.SetArea(80, 10, 81, 14, 1);
    scan.SetPitch(1.0, 1.0, 1);
    scan.SetPolygon(RunArea({{10, 80}, {10, 81}, {14, 81}, {14, 80}}, 1));
    // Zenith 80 and 81 are the two rows; H 10 to 14 at a pitch of 1 gives five columns.
    ASSERT_EQ(scan.Build(), 2);
    ASSERT_EQ(scan.PointsPerRow(), 5);
    // Four of the five columns answer; the sweep itself gives a sixth, zero point.
    m.items = {SweepItem(10.0, 5.0), SweepItem(11.0, 5.0), SweepItem(13.0, 5.0),
               SweepItem(14.0, 5.0)};
    // The result counts measured points: four answering columns in each of two rows make 8,
    // although ten points are stored.
    EXPECT_EQ(Runs().RunNonStopScan(scan, "SWEEP", 0, 1, 2), 8);
    EXPECT_EQ(host->rows, 2);
    EXPECT_EQ(host->columns, 5);
    ASSERT_EQ(host->lines.size(), 2u);
    EXPECT_EQ(host->lineRows, (std::vector<int>{0, 1}));
    for (const std::vector<CXYZ>& line : host->lines) {
        ASSERT_EQ(line.size(), 5u) << "cut to the columns";
        // No reading came for H 12, index 12 - 10 = 2. Its place is filled with a zero point so
        // that the later columns do not move up.
        EXPECT_EQ(line[2].x, 0.0);
        EXPECT_EQ(line[2].y, 0.0);
        EXPECT_EQ(line[2].z, 0.0);
        // The instrument's point with x and y exchanged.
        CXYZ polar;
        // The expected point is computed from the same reading as the first item, H 10, slope 5,
        // zenith 80, with the station at the origin.
        ASSERT_TRUE(PolarSDToXYZ(polar, 10.0, 5.0, 80.0, CXYZ(), 0.0, 0.0, 0));
        EXPECT_NEAR(line[0].x, polar.y, 1e-9);
        EXPECT_NEAR(line[0].y, polar.x, 1e-9);
        // Were x and y equal, the two checks above would pass without any exchange.
        EXPECT_NE(polar.x, polar.y);
    }
    EXPECT_EQ(m.liveViewRequest.load(), 0);
    const std::string log = Log("SWEEP");
    EXPECT_EQ(Count(log, "   [GrinScan]-[Non-StopMode] Start\r\n\r\n"), 1u) << log;
    EXPECT_EQ(Count(log, "   [GrinScan]-[Non-StopMode] End\r\n"), 1u) << log;
    EXPECT_EQ(host->finished, 1);
}

TEST_F(ScanRuns, NonStopEndsOnALostLinkAndRefusesAnAreaWithoutRows) {
    m.SetStation(CXYZ(), 0.0, CXYZ(0.0, 1.0, 0.0), 0.0);
    CCleverTrkScan scan;
    scan.SetMeasure(&m);
    // The scan has not been built, so it has no rows. The refusal comes before a cloud is made,
    // and it clears the busy flag.
    EXPECT_EQ(Runs().RunNonStopScan(scan, "NONE", 0, 1, 0), -1);
    EXPECT_EQ(host->cloudName, "") << "no rows, no cloud";
    EXPECT_EQ(sheet.m_nBusy, 0);

    // The refused run cleared the flag; left at 0 it would look like Cancel to the next one.
    sheet.m_nBusy = 1;
    scan.SetArea(80, 10, 81, 14, 1);
    scan.SetPitch(1.0, 1.0, 1);
    scan.SetPolygon(RunArea({{10, 80}, {10, 81}, {14, 81}, {14, 80}}, 1));
    ASSERT_EQ(scan.Build(), 2);
    // A line job result of 0 is the lost link: the run reports message 114, as the stop scan does,
    // and sweeps no second row.
    m.lineJobResult = 0;
    EXPECT_EQ(Runs().RunNonStopScan(scan, "LOST", 0, 1, 2), -1);
    ASSERT_EQ(host->messages.size(), 1u);
    EXPECT_EQ(host->messages[0], 114u);
    EXPECT_EQ(sheet.m_nConnectionError, 1);
    EXPECT_EQ(host->lines.size(), 1u) << "the row swept before the loss is kept";
    EXPECT_EQ(host->finished, 1);
}

// Two images with features; `selected` says which are measured.
CImgFeatureList Features(std::initializer_list<std::initializer_list<int>> selected) {
    CImgFeatureList list;
    for (const auto& image : selected) {
        CImgFeature record;
        for (int on : image) {
            CXYZ f;
            // Despite its name, a nonzero `off` marks the feature as selected for measuring.
            f.off = on;
            // A leftover state from an earlier scan, different from 0, 1 and -1, so that the reset
            // at the start of a run can be seen.
            f.mark = 5;
            record.features.push_back(f);
            // The count is kept beside the vector and has to grow with it.
            ++record.featureCount;
        }
        list.images.push_back(std::move(record));
    }
    return list;
}

TEST_F(ScanRuns, AFailedFeatureIsMarkedAndLowersTheTotal) {
    sheet.target_aim().SetMeasure(&m);
    CImgFeatureList list = Features({{1, 1}, {1}});
    std::deque<int> results = {1, 1, 0};
    std::vector<int> counters;
    // Stands in for aiming and measuring one feature. It notes the counter it is given, takes the
    // next scripted result, moves the direction as a real aim would and numbers the measured
    // point. Three results are scripted for three selected features; a further call would read an
    // empty queue.
    const CScanRuns::AimFeature aim = [&](const CXYZ&, CImgFeature&, int counter, double& v,
                                          double& h, CXYZ& measured) {
        counters.push_back(counter);
        const int r = results.front();
        results.pop_front();
        v += 1.0;
        h += 2.0;
        measured = CXYZ(counters.size(), 0, 0);
        return r;
    };
    CScanRuns runs = Runs();
    // The return value reflects the last feature alone: it failed, so the run gives 0 though two
    // others were stored.
    EXPECT_EQ(runs.RunFeatureScan(list, aim, "FEAT", kModeNp, 0, 3, CPolyline()), 0)
        << "the last job result";
    // The total starts at 3 and drops by one with the failure, so the measured count can still
    // reach it.
    EXPECT_EQ(runs.feature_total(), 2);
    EXPECT_EQ(runs.measured(), 2);
    EXPECT_EQ(list.images[0].features[0].mark, 1);
    EXPECT_EQ(list.images[0].features[1].mark, 1);
    // After a run the mark is 1 for a measured feature and -1 for a failed one.
    EXPECT_EQ(list.images[1].features[0].mark, -1);
    // The success counter restarts with each image.
    EXPECT_EQ(counters, (std::vector<int>{0, 1, 0}));
    ASSERT_EQ(host->points.size(), 2u);
    // Columns follow the order of the stored points, so the second lands in column 1.
    EXPECT_EQ(host->points[1].column, 1);
    EXPECT_EQ(host->status, "Failed to measure.");
    EXPECT_EQ(host->columns, 3);
}

TEST_F(ScanRuns, AFeatureScanWithNothingSelectedStillMakesAndFinishesAnEmptyCloud) {
    sheet.target_aim().SetMeasure(&m);
    CImgFeatureList list = Features({{0, 0}, {0}});
    int aimed = 0;
    const CScanRuns::AimFeature aim = [&](const CXYZ&, CImgFeature&, int, double&, double&, CXYZ&) {
        return ++aimed;
    };
    // With no feature selected the run still goes through its start and end: the cloud is created
    // and finished, and the log gets both lines.
    EXPECT_EQ(Runs().RunFeatureScan(list, aim, "SCAN009", kModeNp, 0, 3, CPolyline()), 0);
    EXPECT_EQ(aimed, 0);
    EXPECT_EQ(host->cloudName, "SCAN009");
    EXPECT_TRUE(host->points.empty());
    EXPECT_EQ(host->finished, 1);
    const std::string log = Log("SCAN009");
    EXPECT_EQ(Count(log, "   [FeatureScan] Start\r\n\r\n"), 1u) << log;
    EXPECT_EQ(Count(log, "   [FeatureScan] End\r\n"), 1u) << log;
    EXPECT_EQ(list.images[0].features[0].mark, 0) << "every state reset";
    // The run takes the list by non-const reference, which a plain temporary cannot bind to. The
    // dereferenced pointer gives an lvalue that lives until the end of the full expression.
    EXPECT_EQ(Runs().RunFeatureScan(*std::make_unique<CImgFeatureList>(), aim, "X", kModeNp, 0, 0,
                                    CPolyline()),
              -1)
        << "no features at all";
}

// The cells are 20 degrees wide and 18 high, with centres at H 10, 30 and so on and at elevations
// 9, -9 and so on. Elevation 15 to 5 lies inside the cell from 18 to 0, so one row is enough. An
// area whose edge touches 0 also takes in the row below. Rows run from top to bottom.
TEST(PanoramaDirections, TheCellsOfTheAreaRowByRow) {
    struct Case {
        const char* what;
        double h1, h2, zenithUpper, zenithLower;
        int columns, rows;
        std::vector<std::pair<double, double>> directions;  // H, elevation
    } cases[] = {
        {"H 10-30, elevation 15 to 5", 10, 30, 75, 85, 2, 1, {{10, 9}, {30, 9}}},
        {"elevation 10 to 0 reaches the next row",
         10,
         30,
         80,
         90,
         2,
         2,
         {{10, 9}, {30, 9}, {10, 351}, {30, 351}}},  // elevations folded: -9 is 351
        {"across north", 350, 10, 75, 85, 2, 1, {{350, 9}, {10, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const CPolyline area = RunArea({{c.h1, c.zenithUpper},
                                        {c.h1, c.zenithLower},
                                        {c.h2, c.zenithLower},
                                        {c.h2, c.zenithUpper}},
                                       1);
        double hMin = 0, hMax = 0, vMin = 0, vMax = 0;
        // The corners go through the outline first, so the bounds and the cells are tested as a
        // chain, including the area that crosses north.
        ASSERT_TRUE(PanoramaBounds(area, &hMin, &hMax, &vMin, &vMax));
        int columns = 0, rows = 0;
        const std::vector<PANORAMA_VERTEX> list =
            BuildPanoramaDirections(hMin, hMax, vMin, vMax, &columns, &rows);
        EXPECT_EQ(columns, c.columns);
        EXPECT_EQ(rows, c.rows);
        // The sizes must match before the loop indexes the expected directions.
        ASSERT_EQ(list.size(), c.directions.size());
        for (std::size_t i = 0; i < list.size(); ++i) {
            EXPECT_NEAR(list[i].h, c.directions[i].first, 1e-9) << i;
            EXPECT_NEAR(list[i].v, c.directions[i].second, 1e-9) << i;
        }
    }
    // All around between elevations +20 and -20: every one of the 18 columns.
    int columns = 0, rows = 0;
    BuildPanoramaDirections(0, 359.9999, 70, 110, &columns, &rows);
    // 360 / 20 columns.
    EXPECT_EQ(columns, 18);
    EXPECT_EQ(rows, 4);  // zenith 70 to 110: the cells from 54 to 126
}

// The panorama of two directions, H 10 and 30 at elevation 9, from a station whose
// orientation offset is 15 and which works with zenith angles.
class Panorama : public ScanRuns {
protected:
    // The base SetUp comes first because it creates the host. The busy flag then goes back to 0: a
    // panorama starts from an idle sheet and raises the flag itself.
    void SetUp() override {
        ScanRuns::SetUp();
        m.SetOrientationOffset(15.0);
        sheet.m_nBusy = 0;
    }
    // Runs two columns in one row. `zenithModel` changes the angles reported to the captures, not
    // the turns of the instrument.
    int Run(bool zenithModel = true) {
        PANORAMA_VERTEX a, b;
        a.h = 10.0;
        a.v = 9.0;
        b.h = 30.0;
        b.v = 9.0;
        return Runs().RunPanorama({a, b}, 2, 1, zenithModel);
    }
    // Counts how often the tilt box was shown; each comparison adds 0 or 1.
    std::size_t Boxes() const {
        std::size_t n = 0;
        for (const std::string& e : host->events)
            n += e == "box Tilt Error.";
        return n;
    }
};

TEST_F(Panorama, EveryDirectionIsTurnedToAndPhotographed) {
    EXPECT_EQ(Run(), 1);
    ASSERT_EQ(m.turns.size(), 2u);
    // The turns in the instrument's zenith angles and its own H: 10 - 15 folded.
    EXPECT_NEAR(m.turns[0].v, 81.0, 1e-9);
    // 10 - 15 = -5, folded to 355; the second direction gives 30 - 15 = 15. The 81 is the zenith
    // angle of elevation 9.
    EXPECT_NEAR(m.turns[0].h, 355.0, 1e-9);
    EXPECT_NEAR(m.turns[1].h, 15.0, 1e-9);
    // The captures are told the model's H and V.
    ASSERT_EQ(host->captures.size(), 2u);
    // The orientation offset is left out here: the model keeps H 10, while the instrument stood at
    // 355.
    EXPECT_EQ(host->captures[0], std::make_pair(10.0, 81.0));
    EXPECT_EQ(host->captures[1], std::make_pair(30.0, 81.0));
    // Captures 1 and 2 become view indices 0 and 1.
    EXPECT_EQ(host->refreshed, (std::vector<int>{0, 1}));
    EXPECT_EQ(host->events, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(host->awake, (std::vector<bool>{true, false}));
    EXPECT_EQ(host->progressRange, 2);
    EXPECT_EQ(sheet.m_nBusy, 0);
    EXPECT_EQ(sheet.m_nPause, 0);

    // A model with elevations is told elevations; the instrument still turns in its own.
    m.turns.clear();
    // Both records are emptied because the checks below read index 0, which would otherwise be the
    // first run's entry.
    host->captures.clear();
    EXPECT_EQ(Run(false), 1);
    EXPECT_NEAR(m.turns[0].v, 81.0, 1e-9);
    EXPECT_EQ(host->captures[0], std::make_pair(10.0, 9.0));
}

TEST_F(Panorama, TurnAndCaptureFailures) {
    struct Case {
        const char* what;
        // An empty queue leaves the fake at its default answers. -3 is a missed position and 0 a
        // lost link, while a 1 lets the run go on to the capture.
        std::deque<int> turns;
        std::deque<int> captures;
        int result, photographs, range;
        std::size_t turned;
    } cases[] = {
        {"a failed capture is counted and the run goes on", {}, {0, 2}, 0, 1, 2, 2},
        {"a missed position ends the run", {-3}, {}, 0, 0, 2, 1},
        {"a lost link ends the run", {1, 0}, {}, 0, 1, 2, 2},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.turns.clear();
        m.turnResults = c.turns;
        host->captureResults = c.captures;
        host->captures.clear();
        EXPECT_EQ(Run(), c.result);
        EXPECT_EQ(m.turns.size(), c.turned);
        EXPECT_EQ(host->progressRange, c.range);
        // A refresh is posted for a successful capture only, so the number of refreshes is the
        // number of photographs: captures {0, 2} give one.
        EXPECT_EQ(static_cast<int>(host->refreshed.size()), c.photographs);
        // A failed run's bar stops short of its end.
        EXPECT_LT(host->progressStep, host->progressRange);
        host->refreshed.clear();
        EXPECT_EQ(sheet.m_nBusy, 0);
    }
}

TEST_F(Panorama, ATiltThatLevelsAgainRepeatsTheDirection) {
    // Two tilt errors in a row, each levelled at the third check: the first direction is
    // turned to three times and the run still photographs both.
    m.turnResults = {-7, -7, 1, 1};
    // A levelled instrument shows as tracking 1. Setting it on every third reading makes two
    // checks fail and the third succeed for each of the two errors.
    m.onReadAngles = [this](int reads) {
        if (reads % 3 == 0)
            m.set_tracking(1);
    };
    EXPECT_EQ(Run(), 1);
    // Three turns to the first direction, two with a tilt error and one good, then one to the
    // second.
    ASSERT_EQ(m.turns.size(), 4u);
    EXPECT_EQ(m.turns[0].h, m.turns[2].h);
    // Two errors of three checks each.
    EXPECT_EQ(m.angleReads, 6);
    EXPECT_EQ(host->captures.size(), 2u);
    // Each error shows the box, each failed check shows it again, each levelling hides it.
    EXPECT_EQ(Boxes(), 6u);
    EXPECT_EQ(std::count(host->events.begin(), host->events.end(), "hide"), 2);
    EXPECT_TRUE(host->messages.empty());
    EXPECT_EQ(m.tracking(), 1);
}

TEST_F(Panorama, ATiltThatStaysEndsTheRunAfterNineteenChecks) {
    m.turnResults = {-7};
    // Nothing levels the instrument here, so the checks run out. The run then shows message 112,
    // closes the panorama and does not try the direction again.
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(m.angleReads, 19);
    EXPECT_EQ(m.turns.size(), 1u);
    EXPECT_TRUE(host->captures.empty());
    EXPECT_EQ(host->messages, (std::vector<unsigned>{112}));
    EXPECT_EQ(host->events.back(), "end");
    EXPECT_EQ(sheet.m_nBusy, 0);
    EXPECT_EQ(m.tracking(), 0) << "the next Scan or Image is refused until it levels";
}

TEST_F(Panorama, CancelEndsAfterTheCurrentStepAndClosingTheSheetShowsNothingMore) {
    // Cancel arrives during the first capture. That capture is completed, and the flag is seen
    // before the second turn.
    host->onCapture = [this] { sheet.m_nBusy = 0; };
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(host->captures.size(), 1u);
    EXPECT_EQ(m.turns.size(), 1u);
    EXPECT_EQ(host->events.back(), "end");

    host->events.clear();
    // The same cancelled run, now with the sheet closing: "begin" is recorded but no "end".
    sheet.m_nStopRequested = 1;
    EXPECT_EQ(Run(), 0);
    EXPECT_EQ(host->events, (std::vector<std::string>{"begin"}))
        << "the live view of a closing sheet is left alone";
    // Keeping the computer awake must be switched off on this path too, or it would outlast the
    // closed sheet.
    EXPECT_EQ(host->awake.back(), false);
    EXPECT_EQ(sheet.m_nBusy, 0);
}

}  // namespace
