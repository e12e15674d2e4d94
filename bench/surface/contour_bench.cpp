// Contour lines of grid TINs of 62 thousand to 1 million triangles at 200 levels, against
// GDAL's gdal_contour run on the same heights written as a raster of the grid's
// resolution (one pixel per TIN vertex). Both are timed in the same run; the counters give
// our time, GDAL's (a separate process, including reading the raster and writing its
// shapefile) and the ratio GDAL / ours, in wall time and in processor time, the two run in
// alternating order. Each side's own peak memory: ours the growth of the resident size
// during the generation, GDAL's its process's peak resident size (its start included).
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

// Runs gdal_contour; its wall time in seconds (its processor time in `cpu`), or a
// negative value when it failed; its peak resident size in MiB in `peakMiB`.
double RunGdalContour(const std::string& raster, const std::string& out, double base,
                      double interval, double& cpu, double& peakMiB) {
    std::filesystem::remove_all(out);
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string i = std::to_string(interval), o = std::to_string(base);
        execlp("gdal_contour", "gdal_contour", "-q", "-a", "elev", "-i", i.c_str(), "-off",
               o.c_str(), raster.c_str(), out.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
        WEXITSTATUS(status) != 0)
        return -1.0;
    cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
          1e-6 * static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;  // KiB
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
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
    double ours = 0.0, gdal = 0.0, oursCpu = 0.0, gdalCpu = 0.0, oursPeak = 0.0, gdalPeak = 0.0;
    size_t lines = 0;
    int runs = 0;
    for (auto _ : state) {
        auto runOurs = [&] {
            const benchmeasure::PeakGrowth growth(runs == 0);
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = benchmeasure::ProcessCpuSeconds();
            CContour contour;
            const int ok = contour.Generate(tin, 0.0, lowest, zmax, interval, 0.0, 0.0, 0.0);
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            oursCpu += benchmeasure::ProcessCpuSeconds() - c0;
            oursPeak = std::max(oursPeak, growth.MiB());
            benchmark::DoNotOptimize(ok);
            lines = contour.m_result.size();
            state.SetIterationTime(seconds);
            ours += seconds;
        };
        auto runGdal = [&] {
            double cpu = 0.0, peak = 0.0;
            const double g =
                RunGdalContour(raster, work.path + "/contours.shp", lowest, interval, cpu, peak);
            gdalCpu += cpu;
            gdal += g;
            gdalPeak = std::max(gdalPeak, peak);
            return g >= 0.0;
        };
        bool gdalRan = true;
        if (runs % 2 == 0) {
            runOurs();
            gdalRan = runGdal();
        } else {
            gdalRan = runGdal();
            runOurs();
        }
        if (!gdalRan) {
            state.SkipWithError("gdal_contour failed (gdal-bin comes with scripts/deps)");
            return;
        }
        ++runs;
    }
    state.counters["triangles"] = static_cast<double>(tin.triangles.GetSize());
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["ours_ms"] = 1000.0 * ours / runs;
    state.counters["gdal_ms"] = 1000.0 * gdal / runs;
    state.counters["gdal_over_ours"] = gdal / ours;
    // On a loaded machine the processor times compare more fairly than the wall times.
    state.counters["ours_cpu_ms"] = 1000.0 * oursCpu / runs;
    state.counters["gdal_cpu_ms"] = 1000.0 * gdalCpu / runs;
    state.counters["gdal_over_ours_cpu"] = gdalCpu / oursCpu;
    state.counters["ours_peak_MB"] = oursPeak;
    state.counters["gdal_peak_MB"] = gdalPeak;
}

// 2 n^2 triangles: 62 thousand, 250 thousand and 1 million.
BENCHMARK(BM_ContourAgainstGdal)
    ->Arg(177)
    ->Arg(354)
    ->Arg(707)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace
