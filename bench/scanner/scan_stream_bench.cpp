// A 10-million-point 3D scan (2,000 lines of 5,000 points) streamed by the simulated
// scanner over loopback into a model's cloud set through the scan worker, against the
// simulator's own send rate: the same scan read line by line and thrown away, in the same
// run. Counters: points_per_s of each, ratio = into the model / send rate (1 keeps up),
// peak_rss_MiB the process's peak resident memory so far. The cloud lives in a private
// temporary folder removed at exit.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "instrument/scanner/scan_comm.h"
#include "instrument/scanner_protocol/tests/sim/sim_scanner.h"
#include "platform/base/temp.h"
#include "pointcloud/cloud_set.h"

namespace {

constexpr int kLines = 2000, kPerLine = 5000;

double PeakResidentMiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) / 1024.0;
    return 0.0;
}

class Document : public CPtCldSetDocument {
public:
    bool IsLayerShown(const std::string&, std::int32_t, const CPtCldSetDocument*) const override {
        return true;
    }
    std::int32_t GetCurrentStationId() const override { return 0; }
    int GetUndoDepth() const override { return 1; }
    std::string GetCurrentLayerName() const override { return "0"; }
    void ShowCannotOpen(const std::string&) override {}
};

class Host final : public ScanCommHost {
public:
    void PumpMessages() override {}
    void SleepMs(int) override {}
    int64_t TickMs() override { return 0; }
};

// Points with a valid return, spread like a real scan of a wall 20 m away.
scanner_sim::Point WallPoint(int line, int i) {
    return scanner_sim::Point{{line * 10 - 10000, 200000, i * 4 - 10000, 1500, 100 + i % 1000}};
}

double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_ScanStreamIntoModel(benchmark::State& state) {
    scanner_sim::SimScanner sim;
    sim.SetScanPoints(WallPoint);
    scanner_sim::TcpScannerServer server(sim);
    ScnTransportSettings settings;
    settings.tcp_port = server.port();
    SetScannerTransportSettings(settings);
    platform::ScopedTempFolder folder{"swscan"};
    const std::string work = folder / "pointcloud_tmp";
    std::filesystem::create_directories(work);
    double sendRate = 0, intoModel = 0;
    for (auto _ : state) {
        // The simulator's send rate: the scan read and dropped.
        SCN_HANDLE h = SCN_Open("127.0.0.1", 0, 10);
        if (!h)
            std::abort();
        std::vector<int32_t> line(5 * kPerLine);
        int32_t trailer[8];
        auto t0 = std::chrono::steady_clock::now();
        if (SCN_ScanStart(h, 0, 0, 1000000, 1000000, kLines, kPerLine) != 0)
            std::abort();
        for (int l = 0; l < kLines; ++l)
            if (SCN_ScanGetLine(h, line.data(), trailer) != 0)
                std::abort();
        sendRate = double(kLines) * kPerLine / Seconds(std::chrono::steady_clock::now() - t0);
        SCN_Close(h);

        // The scan worker into a model's cloud set, raw log and all.
        Host host;
        CScanComm comm(&host);
        if (!comm.Connect(0, "127.0.0.1", ""))
            std::abort();
        Document doc;
        CPtCldSet set;
        set.SetDocument(&doc);
        set.SetFolder(work + "/");
        SCAN_JOB job;
        const std::string name = folder / ("SCAN" + std::to_string(state.iterations()));
        std::snprintf(job.name, sizeof job.name, "%s", name.c_str());
        job.H1 = -10, job.V1 = -10, job.H2 = 10, job.V2 = 10;
        job.lines = kLines;
        job.pointsPerLine = kPerLine;
        job.target = &set;
        t0 = std::chrono::steady_clock::now();
        if (comm.Start3DScan(job) != 1 || set.GetPointCount(0) != uint64_t(kLines) * kPerLine)
            std::abort();
        intoModel = double(kLines) * kPerLine / Seconds(std::chrono::steady_clock::now() - t0);
        comm.Disconnect();
        set.RemoveCloud(0, true);
        std::filesystem::remove(name + ".3DScanRaw.csv");
    }
    state.counters["send_points_per_s"] = sendRate;
    state.counters["model_points_per_s"] = intoModel;
    state.counters["ratio"] = intoModel / sendRate;
    state.counters["peak_rss_MiB"] = PeakResidentMiB();
    SetScannerTransportSettings({});
}
BENCHMARK(BM_ScanStreamIntoModel)->Unit(benchmark::kSecond)->Iterations(2);

}  // namespace
