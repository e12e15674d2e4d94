// The resampling kernels against OpenCV's cv::resize on the same 6000 x 4000 photograph and the
// same target sizes: nearest neighbour (Resample, ResampleToSize) against INTER_NEAREST, the
// box reductions (ShrinkByInteger, ResampleBoxFilter) against INTER_AREA. Both sides run in
// the same iteration on one thread; "ratio" is the median of our CPU time over OpenCV's.
#include <benchmark/benchmark.h>

#include <cmath>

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

// One iteration runs both sides, in swapped order every other round, each into a new
// target: the first round of each from memory given back to the system (for its own peak),
// the later ones on the allocator's heap, as a program making image after image.
void BM_ResampleAgainstOpenCv(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto kernel = static_cast<Kernel>(state.range(0));
    const CDibEx& photo = ResPhoto(static_cast<int>(state.range(1)));
    const cv::Mat source = AsMat(photo);
    cv::Size size;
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
    benchmeasure::Side ours, theirs;
    for (auto _ : state) {
        int tw = 0, th = 0;
        bool ok = false;
        benchmeasure::RunRound(
            ours,
            [&] {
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
            },
            theirs,
            [&] {
                cv::Mat out;
                cv::resize(source, out, size, 0, 0, method);
                benchmark::DoNotOptimize(out.data);
            });
        if (!ok || tw != size.width || th != size.height)
            state.SkipWithError("the kernels made different sizes");
    }
    // Medians of the rounds' CPU times and of their ratios (ours over OpenCV's); each side's
    // own peak memory.
    benchmeasure::PairCounters(state, ours, "ours", theirs, "opencv");
}

}  // namespace

BENCHMARK(BM_ResampleAgainstOpenCv)
    ->ArgNames({"kernel", "bits"})
    ->ArgsProduct({{kNearestHalf, kThumbnail, kShrink2, kShrink4, kBox25}, {8, 24}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(9);
