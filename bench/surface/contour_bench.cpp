// Contour lines of grid TINs of 1 and 4 million triangles at 200 levels, against GDAL's
// gdal_contour on the same heights written as a raster of the grid's resolution (one pixel
// per TIN vertex), its lines kept in GDAL's in-memory vector driver so that no file is
// written. The two run in alternating rounds of one run; the counters give each side's
// median processor time (GDAL's a separate process, reading its raster included), the
// median of the rounds' ratios ours / GDAL's, and each side's own peak memory: ours the
// growth of this process's resident size, GDAL's its process's peak.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_measure.h"

#include "core/tin/tin.h"
#include "surface/contour.h"
#include "surface/tests/grid_tin.h"

namespace {

constexpr int kLevels = 200;

double Height(double x, double y) {
    return 40.0 * std::sin(x * 0.013) * std::cos(y * 0.011) + 0.02 * x +
           15.0 * std::sin((x + y) * 0.031);
}

// A private folder for the raster and GDAL's output, removed at the end.
struct WorkFolder {
    WorkFolder() {
        const char* base = std::getenv("XDG_RUNTIME_DIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/contour_bench_XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~WorkFolder() {
        if (!path.empty())
            std::filesystem::remove_all(path);
    }
    std::string path;
};

// The grid's heights as an ENVI raster of 32-bit floats: pixel (i, j) is vertex (i, j),
// rows from the top.
bool WriteRaster(const std::string& base, int n, double step) {
    std::ofstream hdr(base + ".hdr");
    hdr << "ENVI\nsamples = " << n + 1 << "\nlines = " << n + 1
        << "\nbands = 1\nheader offset = 0\nfile type = ENVI Standard\ndata type = 4\n"
           "interleave = bsq\nbyte order = 0\nmap info = {Arbitrary, 1, 1, 0, "
        << n * step << ", " << step << ", " << step << "}\n";
    std::ofstream raw(base + ".img", std::ios::binary);
    for (int j = n; j >= 0; --j)
        for (int i = 0; i <= n; ++i) {
            const float z = static_cast<float>(Height(i * step, j * step));
            raw.write(reinterpret_cast<const char*>(&z), sizeof z);
        }
    return hdr.good() && raw.good();
}

// Runs gdal_contour into memory; false when it failed. Its processor time (user and
// system) in ms and its peak resident size in MiB.
bool RunGdalContour(const std::string& raster, double base, double interval, double& cpuMs,
                    double& peakMiB) {
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string i = std::to_string(interval), o = std::to_string(base);
        execlp("gdal_contour", "gdal_contour", "-q", "-f", "Memory", "-a", "elev", "-i", i.c_str(),
               "-off", o.c_str(), raster.c_str(), "contours", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return false;
    cpuMs = 1e3 * (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec));
    peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
    return true;
}

void BM_ContourAgainstGdal(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const double step = 1.0;
    CTin tin;
    surface_test::MakeGridTin(tin, n, 0.0, 0.0, step, Height);
    double xmin, xmax, ymin, ymax, zmin, zmax;
    tin.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax);
    const double interval = (zmax - zmin) / (kLevels + 1);
    const double lowest = zmin + interval / 2;

    WorkFolder work;
    const std::string raster = work.path + "/heights.img";
    if (work.path.empty() || !WriteRaster(work.path + "/heights", n, step)) {
        state.SkipWithError("cannot write the raster");
        return;
    }
    benchmeasure::Side ours, gdal;
    size_t lines = 0, vertices = 0;
    bool failed = false;
    const auto runOurs = [&] {
        benchmeasure::RunSide(
            ours,
            [&] {
                CContour contour;
                const int ok = contour.Generate(tin, 0.0, lowest, zmax, interval, 0.0, 0.0, 0.0);
                benchmark::DoNotOptimize(ok);
                lines = contour.m_result.size();
                vertices = 0;
                for (const auto& line : contour.m_result)
                    vertices += line.vertices.size();
            },
            benchmeasure::CpuOf::Process);
    };
    const auto runGdal = [&] {
        double cpuMs = 0.0, peakMiB = 0.0;
        const auto t0 = std::chrono::steady_clock::now();
        if (!RunGdalContour(raster, lowest, interval, cpuMs, peakMiB)) {
            failed = true;
            return;
        }
        gdal.wallMs.push_back(1e3 * benchmeasure::Seconds(std::chrono::steady_clock::now() - t0));
        gdal.cpuMs.push_back(cpuMs);
        gdal.peakMiB = std::max(gdal.peakMiB, peakMiB);
    };
    for (auto _ : state) {
        // Ours first in every other round.
        if (ours.cpuMs.size() % 2 == 0) {
            runOurs();
            runGdal();
        } else {
            runGdal();
            runOurs();
        }
        if (failed) {
            state.SkipWithError("gdal_contour failed (gdal-bin comes with scripts/deps)");
            return;
        }
        state.SetIterationTime(ours.wallMs.back() / 1e3);
    }
    state.counters["triangles"] = static_cast<double>(tin.triangles.GetSize());
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["line_vertices"] = static_cast<double>(vertices);
    benchmeasure::PairCounters(state, ours, "ours", gdal, "gdal");
    state.counters["ours_wall_ms"] = benchmeasure::Median(ours.wallMs);
    state.counters["gdal_wall_ms"] = benchmeasure::Median(gdal.wallMs);
}

// 2 n^2 triangles: 1 million and 4 million.
BENCHMARK(BM_ContourAgainstGdal)
    ->Arg(707)
    ->Arg(1414)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

}  // namespace
