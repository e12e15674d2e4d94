// The scan threads against the simulated scanner: a 3D scan into a new cloud with its raw log
// and progress, pause and stop, a scanner that falls silent, hangs up or garbles a line, the
// angle scan's mean range, and the photographing run's camera grid.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "instrument/scanner/tests/scan_rig.h"
#include "pointcloud/cloud_set.h"
#include "tests/support/file_bytes.h"

namespace scan_test {
namespace {

using scanner_sim::Point;

class Document : public CPtCldSetDocument {
public:
    bool IsLayerShown(const std::string&, std::int32_t, const CPtCldSetDocument*) const override {
        return true;
    }
    std::int32_t GetCurrentStationId() const override { return 0; }
    int GetUndoDepth() const override { return 3; }
    std::string GetCurrentLayerName() const override { return "0"; }
    void ShowCannotOpen(const std::string&) override {}
};

struct Event {
    int32_t event, a, b;
    bool operator==(const Event&) const = default;
};
void PrintTo(const Event& e, std::ostream* os) {
    *os << "{" << e.event << ", " << e.a << ", " << e.b << "}";
}

// The callback's side: events in order, and what it does on a line or a photograph.
struct Progress {
    std::mutex mu;
    std::vector<Event> events;
    std::function<void(const Event&)> onEvent;
    static int Callback(void* user, int32_t event, int32_t a, int32_t b) {
        auto* self = static_cast<Progress*>(user);
        const Event e{event, a, b};
        {
            std::lock_guard<std::mutex> lock(self->mu);
            self->events.push_back(e);
        }
        if (self->onEvent)
            self->onEvent(e);
        return 1;
    }
    std::vector<Event> Events() {
        std::lock_guard<std::mutex> lock(mu);
        return events;
    }
};

// A rig with a model's cloud set in its folder.
struct ScanRig : Rig {
    Document doc;
    CPtCldSet set;
    Progress progress;
    std::string folder = dir.path() + "/";
    ScanRig() {
        std::filesystem::create_directories(folder + "pointcloud_tmp");
        set.SetDocument(&doc);
        set.SetFolder(folder + "pointcloud_tmp/");
    }
    SCAN_JOB Job(const std::string& name, int lines, int perLine) {
        SCAN_JOB job;
        const std::string path = folder + name;
        std::snprintf(job.name, sizeof job.name, "%s", path.c_str());
        job.H1 = -10, job.V1 = -5, job.H2 = 10, job.V2 = 5;
        job.lines = lines;
        job.pointsPerLine = perLine;
        job.target = &set;
        job.callback = &Progress::Callback;
        job.user = &progress;
        return job;
    }
    std::vector<std::string> LogLines(const std::string& name) {
        return testsupport::ReadFileLines(folder + name);
    }
};

// Point (line, i): X encodes both, Y 2 m, Z 0.1 m steps; index 2 returns 2201, index 3
// exactly 2200.
Point ThreeLinePoint(int line, int i) {
    const int32_t ret = i == 2 ? 2201 : i == 3 ? 2200 : 500 + i;
    return Point{{line * 1000 + i * 10, 20000, i * 1000, 100 + i, ret}};
}

TEST(ScanThreads, AThreeLineScanBecomesACloudWithItsRawLogAndProgress) {
    ScanRig rig;
    rig.sim.SetScanPoints(ThreeLinePoint);
    rig.Connect();
    ASSERT_EQ(rig.comm.Start3DScan(rig.Job("SCAN001", 3, 4)), 1);
    EXPECT_EQ(rig.comm.m_nWorker, 0);
    EXPECT_EQ(rig.comm.m_bScanning, 0);
    EXPECT_TRUE(rig.Shown().empty()) << rig.Shown().front();

    EXPECT_EQ(rig.progress.Events(),
              (std::vector<Event>{{1, 3, 1}, {1, 3, 2}, {1, 3, 3}, {1, 3, 3}, {2, 0, 0}}));
    ASSERT_EQ(rig.set.GetCloudCount(), 1);
    EXPECT_EQ(rig.set.GetPointCount(0), 9u) << "the 2201 returns are dropped, 2200 stays";
    CPtCldEx& cloud = rig.set.GetCloud(0);
    // Even lines in record order, odd lines reversed: cell (1, 0) holds record 3.
    for (int line = 0; line < 3; ++line) {
        for (int cell = 0; cell < 4; ++cell) {
            const int record = line % 2 == 0 ? cell : 3 - cell;
            const PTCLD_POINT* p = cloud.GetPointAtGrid(line, cell);
            if (record == 2) {
                EXPECT_EQ(p, nullptr) << line << "," << cell;
                continue;
            }
            ASSERT_NE(p, nullptr) << line << "," << cell;
            const Point r = ThreeLinePoint(line, record);
            EXPECT_DOUBLE_EQ(p->x, r.v[0] / 10000.0);
            EXPECT_DOUBLE_EQ(p->y, 2.0);
            EXPECT_DOUBLE_EQ(p->z, r.v[2] / 10000.0);
            EXPECT_FLOAT_EQ(p->intensity, static_cast<float>(r.v[4]));
        }
    }
    const std::vector<std::string> log = rig.LogLines("SCAN001.3DScanRaw.csv");
    ASSERT_EQ(log.size(), 13u) << "the header and one row per record, before any filter";
    EXPECT_EQ(log[0], "X,Y,Z,startInt,retInt");
    EXPECT_EQ(log[1], "0,20000,0,100,500");
    EXPECT_EQ(log[3], "20,20000,2000,102,2201");
    EXPECT_EQ(log[12], "2030,20000,3000,103,2200");
    // The cloud's header (115 bytes) tells the scanner, the corners and the steps as given.
    const std::string cl3 = testsupport::ReadFileBytes(rig.folder + "SCAN001.cl3");
    ASSERT_GE(cl3.size(), 115u);
    const char* header = cl3.data();
    EXPECT_EQ(std::string(header + 32), "VSR-2000");
    EXPECT_EQ(std::string(header + 44, 1), "2");
    float params[8];
    std::memcpy(params, header + 78, sizeof params);
    EXPECT_EQ((std::vector<float>(params, params + 8)),
              (std::vector<float>{0, 0, -10, -5, 10, 5, 20.0f / 3, 10.0f / 4}));
    EXPECT_EQ(rig.set.MakeUniqueCloudName("SCAN001", rig.folder), "SCAN002");
}

TEST(ScanThreads, StopDuringAPauseKeepsTheLinesSoFar) {
    ScanRig rig;
    rig.sim.faults().gate_line = 1;  // line 1 waits for the host's next stream word
    rig.Connect();
    rig.progress.onEvent = [&](const Event& e) {
        if (e.event == 1 && e.b == 1 && rig.comm.m_bScanning)
            rig.comm.m_bPauseRequest = 1;
    };
    // The user-interface side: Stop while the worker waits in its pause.
    rig.host.onPump = [&] {
        if (rig.comm.m_bPaused)
            rig.comm.m_bStopRequest = 1;
    };
    ASSERT_EQ(rig.comm.Start3DScan(rig.Job("Paused", 5, 6)), 1);
    EXPECT_EQ(rig.sim.stream_words().front(), 2) << "the scan was paused";
    const std::vector<Event> events = rig.progress.Events();
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 2], (Event{1, 5, 1})) << "one line of five came";
    EXPECT_EQ(events.back(), (Event{2, 0, 0}));
    ASSERT_EQ(rig.set.GetCloudCount(), 1);
    // Line 0 (its first record returns nothing) and no more: line 1 waited for the pause.
    EXPECT_EQ(rig.set.GetPointCount(0), 5u);
    EXPECT_EQ(rig.comm.m_bPaused, 0);
    EXPECT_EQ(rig.comm.m_bPauseRequest, 0);
    EXPECT_TRUE(rig.Shown().empty()) << "the cloud was saved";
    EXPECT_EQ(rig.LogLines("Paused.3DScanRaw.csv").size(), 7u);
}

// A scanner that falls silent, hangs up inside a line or garbles a line's chunk: the scan
// ends with the line read's message, the lines before are kept and the cloud finished.
TEST(ScanThreads, AFailingLineEndsTheScanAndKeepsTheLinesBefore) {
    enum Fault { Silent, Dropped, Garbled };
    for (Fault fault : {Silent, Dropped, Garbled}) {
        ScanRig rig;
        rig.sim.SetScanPoints(ThreeLinePoint);
        rig.Connect();
        // One simulated second (100 ms) bounds each operation.
        ASSERT_EQ(SCN_SetAPITimeout(rig.comm.m_hScanner, 1), 0);
        if (fault == Silent)
            rig.sim.faults().silent_line = 2;
        else if (fault == Dropped)
            rig.sim.faults().drop_line = 2;
        else
            rig.sim.faults().garble_line = 2;
        const auto start = std::chrono::steady_clock::now();
        ASSERT_EQ(rig.comm.Start3DScan(rig.Job("Broken", 4, 4)), 1) << fault;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5)) << fault;
        const std::vector<std::string> shown = rig.Shown();
        ASSERT_EQ(shown.size(), 1u) << fault;
        EXPECT_EQ(shown[0], "SCN_ScanGetLine Failed.(" + std::to_string(SCN_ERR_RECV) + ")\n")
            << fault;
        EXPECT_EQ(rig.progress.Events(),
                  (std::vector<Event>{{1, 4, 1}, {1, 4, 2}, {1, 4, 2}, {2, 0, 0}}))
            << fault << ": a 3D scan that lost a line still counts as done, at two lines of four";
        ASSERT_EQ(rig.set.GetCloudCount(), 1);
        EXPECT_EQ(rig.set.GetPointCount(0), 6u) << fault;
        EXPECT_EQ(rig.LogLines("Broken.3DScanRaw.csv").size(), 9u) << fault;
        EXPECT_EQ(rig.comm.m_bScanning, 0);
    }
}

TEST(ScanThreads, ScansThatCannotStartReportFailure) {
    struct Case {
        int perLine;
        int32_t status;
        std::vector<std::string> shown;
    };
    for (const Case& c : {Case{0, 0, {"There is no point to be measured."}}, Case{4, -500, {}}}) {
        ScanRig rig;
        rig.Connect();
        rig.comm.m_nStatus = c.status;
        ASSERT_EQ(rig.comm.Start3DScan(rig.Job("None", 3, c.perLine)), 1);
        EXPECT_EQ(rig.Shown(), c.shown);
        EXPECT_EQ(rig.progress.Events(), (std::vector<Event>{{2, -1, 0}}));
        EXPECT_EQ(rig.set.GetCloudCount(), 0);
    }
    ScanRig busy;
    busy.Connect();
    busy.comm.m_nWorker = 2;
    EXPECT_EQ(busy.comm.Start3DScan(busy.Job("Busy", 3, 3)), 0) << "one worker at a time";
    busy.comm.m_nWorker = 0;
}

TEST(ScanThreads, AnAngleScanStoresDirectionsAndTheMeanOfItsValidRanges) {
    ScanRig rig;
    // Head angle words of (H 30, mirror 5) and ranges 1000, 3000, none, and 9000 at a
    // return of exactly 2200, which does not count.
    rig.sim.SetScanPoints([](int, int i) {
        const int32_t ranges[4] = {1000, 3000, 0, 9000};
        return Point{{AngleToInt(30.0), AngleToInt(5.0), ranges[i], 10, i == 3 ? 2200 : 700}};
    });
    rig.Connect();
    ASSERT_EQ(rig.comm.StartAngleScan(rig.Job("Pre", 2, 4)), 1);
    EXPECT_DOUBLE_EQ(rig.comm.m_dMeanRange, 2000.0);
    EXPECT_EQ(rig.progress.Events().back(), (Event{2, 0, 0}));
    EXPECT_EQ(rig.LogLines("Pre.AngleScanRaw.csv").front(),
              "Azimuth,Elevation,Range,startInt,retInt");
    const PTCLD_POINT* p = rig.set.GetCloud(0).GetPointAtGrid(0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_NEAR(std::sqrt(p->x * p->x + p->y * p->y + p->z * p->z), 100.0, 1e-3);
    EXPECT_NEAR(std::atan2(p->x, p->y) * 180 / M_PI, 30.0, 1e-4);
    EXPECT_NEAR(std::asin(p->z / 100.0) * 180 / M_PI, -10.0, 1e-4) << "beam = twice the mirror";

    // A lost line fails the angle scan (unlike a 3D scan).
    ScanRig lost;
    lost.Connect();
    ASSERT_EQ(SCN_SetAPITimeout(lost.comm.m_hScanner, 1), 0);
    lost.sim.faults().garble_line = 1;
    ASSERT_EQ(lost.comm.StartAngleScan(lost.Job("Lost", 3, 4)), 1);
    EXPECT_EQ(lost.Shown(), std::vector<std::string>{"Failed to get data."});
    EXPECT_EQ(lost.progress.Events().back(), (Event{2, -1, 0}));
}

TEST(ScanThreads, ThePhotographGridCoversTheRegionInTwelveByFifteenDegreeSteps) {
    struct Case {
        double h1, v1, h2, v2;
        int kMin, kMax, jMin, jMax;
    };
    for (const Case& c : {
             Case{0, -10, 20, 10, 0, 2, 0, 0},
             Case{350, -5, 10, 5, 29, 31, 0, 0},  // 350..370
             Case{0, 0, 12, 1, 0, 1, 0, 0},       // centre at 6: the smaller index
             Case{-30, -40, 30, 40, -2, 2, -2, 2},
         }) {
        PhotoGrid g;
        ASSERT_TRUE(MakePhotoGrid(c.h1, c.v1, c.h2, c.v2, g));
        EXPECT_EQ((std::vector<int>{g.kMin, g.kMax, g.jMin, g.jMax}),
                  (std::vector<int>{c.kMin, c.kMax, c.jMin, c.jMax}))
            << c.h1 << " " << c.h2;
    }
    PhotoGrid none;
    EXPECT_FALSE(MakePhotoGrid(5, 0, 5, 10, none));
}

TEST(ScanThreads, APhotographRunTakesOneImageAtEachGridDirection) {
    ScanRig rig;
    CDib frame;
    ASSERT_TRUE(frame.CreateImage(400, 300, 24, 0, false, 128));
    ASSERT_TRUE(frame.SaveJpeg(rig.dir.File("frame.jpg"), 90));
    rig.sim.SetCameraImage(testsupport::ReadFileByteVector(rig.dir.File("frame.jpg")));
    rig.Connect();
    std::vector<std::pair<double, double>> angles;
    rig.progress.onEvent = [&](const Event& e) {
        if (e.event == 3 && rig.comm.m_photo.m_bValid) {
            angles.emplace_back(rig.comm.m_photo.m_dH, rig.comm.m_photo.m_dV);
            rig.comm.m_photo.m_bValid = 0;  // the callback consumes the photograph
        }
    };
    PHOTO_JOB job;
    job.H1 = 0, job.V1 = -10, job.H2 = 20, job.V2 = 10;
    job.photoSize = 2;
    job.callback = &Progress::Callback;
    job.user = &rig.progress;
    ASSERT_EQ(rig.comm.StartPhotograph(job), 1);
    EXPECT_EQ(rig.progress.Events(),
              (std::vector<Event>{{3, 3, 1}, {3, 3, 2}, {3, 3, 3}, {3, 3, 3}, {4, 0, 0}}));
    EXPECT_EQ(angles, (std::vector<std::pair<double, double>>{{0, 0}, {12, 0}, {24, 0}}));
    EXPECT_EQ(rig.comm.m_bScanning, 0);
}

}  // namespace
}  // namespace scan_test
