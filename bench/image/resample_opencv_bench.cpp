// The resampling kernels against OpenCV's cv::resize on the same 6000 x 4000 photograph and the
// same target sizes: nearest neighbour (Resample, ResampleToSize) against INTER_NEAREST, the
// box reductions (ShrinkByInteger, ResampleBoxFilter) against INTER_AREA. Both sides run in
// the same iteration on one thread; "ratio" is the median of our CPU time over OpenCV's.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_measure.h"
#include "image/raster/dib.h"

namespace {

constexpr int kResWidth = 6000;
constexpr int kResHeight = 4000;

CDibEx MakePhoto(int bits) {
    CDibEx image;
    image.CreateImage(kResWidth, kResHeight, bits, bits == 8 ? 256 : 0, bits == 8, 0);
    const int bpp = bits / 8;
    for (int y = 0; y < kResHeight; ++y) {
        uint8_t* row = image.GetStoredRow(y);
        for (int x = 0; x < kResWidth; ++x)
            for (int b = 0; b < bpp; ++b)
                row[bpp * x + b] = static_cast<uint8_t>(128 + 90 * std::sin(x * 0.01 + b) +
                                                        30 * std::cos(y * 0.013));
    }
    return image;
}

const CDibEx& ResPhoto(int bits) {
    static const CDibEx grey = MakePhoto(8);
    static const CDibEx colour = MakePhoto(24);
    return bits == 8 ? grey : colour;
}

// The photograph's pixels as an OpenCV image over the same memory (rows bottom-up, which
// changes nothing for either kernel's cost).
cv::Mat AsMat(const CDibEx& image) {
    CDibEx& pixels = const_cast<CDibEx&>(image);
    return cv::Mat(image.Height(), image.Width(), image.GetBitCount() == 8 ? CV_8UC1 : CV_8UC3,
                   pixels.GetStoredRow(0), static_cast<size_t>(image.GetRowBytes()));
}

enum Kernel { kNearestHalf, kThumbnail, kShrink2, kShrink4, kBox25 };

// One iteration runs both sides, in swapped order every other round, each from a fresh
// target (so both pay for their new pixels' pages).
void BM_ResampleAgainstOpenCv(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto kernel = static_cast<Kernel>(state.range(0));
    const CDibEx& photo = ResPhoto(static_cast<int>(state.range(1)));
    const cv::Mat source = AsMat(photo);
    std::vector<double> oursMs, theirsMs, ratios;
    double oursPeak = 0.0, theirsPeak = 0.0, oursGrowth = 0.0, theirsGrowth = 0.0;
    for (auto _ : state) {
        double ms[2] = {0.0, 0.0};
        cv::Size size;
        int tw = 0, th = 0;
        bool ok = false;
        for (int side : {0, 1}) {
            const bool oursSide = (side == 0) == (oursMs.size() % 2 == 0);
            const bool reset = benchmeasure::ResetPeakRss();
            const double before = benchmeasure::StatusMiB("VmRSS");
            const double t0 = benchmeasure::ThreadCpuMs();
            if (oursSide) {
                CDibEx target;
                switch (kernel) {
                    case kNearestHalf:
                        ok = target.Resample(&photo, 2.0, 2.0);
                        break;
                    case kThumbnail:
                        ok = target.ResampleToSize(&photo, 160, 120);
                        break;
                    case kShrink2:
                    case kShrink4:
                        ok = target.ShrinkByInteger(&photo, kernel == kShrink2 ? 2 : 4);
                        break;
                    case kBox25:
                        ok = target.ResampleBoxFilter(&photo, 2.5, 2.5);
                        break;
                }
                tw = target.Width();
                th = target.Height();
                benchmark::DoNotOptimize(target.GetPixels());
            } else {
                int method = cv::INTER_NEAREST;
                switch (kernel) {
                    case kNearestHalf:
                        size = {kResWidth / 2, kResHeight / 2};
                        break;
                    case kThumbnail:
                        size = {160, 120};
                        break;
                    case kShrink2:
                    case kShrink4: {
                        const int n = kernel == kShrink2 ? 2 : 4;
                        size = {kResWidth / n, kResHeight / n};
                        method = cv::INTER_AREA;
                        break;
                    }
                    case kBox25:
                        size = {static_cast<int>(kResWidth / 2.5 + 0.5),
                                static_cast<int>(kResHeight / 2.5 + 0.5)};
                        method = cv::INTER_AREA;
                        break;
                }
                cv::Mat out;
                cv::resize(source, out, size, 0, 0, method);
                benchmark::DoNotOptimize(out.data);
            }
            ms[oursSide ? 0 : 1] = benchmeasure::ThreadCpuMs() - t0;
            const double peak = reset ? benchmeasure::StatusMiB("VmHWM") : 0.0;
            double& top = oursSide ? oursPeak : theirsPeak;
            top = std::max(top, peak);
            double& growth = oursSide ? oursGrowth : theirsGrowth;
            growth = std::max(growth, peak - before);
        }
        if (!ok || tw != size.width || th != size.height)
            state.SkipWithError("the kernels made different sizes");
        oursMs.push_back(ms[0]);
        theirsMs.push_back(ms[1]);
        ratios.push_back(ms[0] / ms[1]);
    }
    // Medians of the rounds' CPU times and of their ratios (ours over OpenCV's); peak
    // resident size during each side (the photograph included) and its growth over the
    // size before it.
    state.counters["ours_ms"] = benchmeasure::Median(oursMs);
    state.counters["opencv_ms"] = benchmeasure::Median(theirsMs);
    state.counters["ratio"] = benchmeasure::Median(ratios);
    state.counters["ours_peak_MB"] = oursPeak;
    state.counters["opencv_peak_MB"] = theirsPeak;
    state.counters["ours_growth_MB"] = oursGrowth;
    state.counters["opencv_growth_MB"] = theirsGrowth;
}

}  // namespace

BENCHMARK(BM_ResampleAgainstOpenCv)
    ->ArgNames({"kernel", "bits"})
    ->ArgsProduct({{kNearestHalf, kThumbnail, kShrink2, kShrink4, kBox25}, {8, 24}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
