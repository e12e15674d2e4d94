// The epipolar resampling of a 6000 x 4000 photograph against OpenCV's remap with the same
// maps (bilinear, black outside, one thread each), in alternating rounds: "ratio" is the median
// of our CPU time over OpenCV's, with each side's own peak memory. The full epipolar image (the
// exact map of every pixel through the pair's orientation and the mapped BMP written) is timed
// beside remap too. Then the automatic surface measurement of the synthetic pair as its area grows.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_measure.h"
#include "core/tin/tin.h"
#include "image/raster/dib.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "stereo/st_image.h"
#include "stereo/stereo_pair.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/scene.h"
#include "tests/support/temp_dir.h"

namespace {

constexpr int kW = 6000;
constexpr int kH = 4000;
constexpr double kPx = 0.004;  // mm
constexpr double kF = 20.0;    // mm

struct BigPair {
    CDib source;
    CStImage record;
    int width = 0, height = 0;
    std::vector<double> mapX, mapY;
    cv::Mat mapXf, mapYf;
};

CImage Record(const CXYZ& centre, const CWPK& angles) {
    CCamera camera;
    camera.name = "big";
    camera.focalLength = kF;
    camera.principalPoint.Set(kW * kPx / 2, kH * kPx / 2, 0);
    camera.resolution.Set(kPx, kPx, 0);
    CImage image;
    image.camera = camera;
    image.pixelSize = camera.resolution;
    image.width = kW;
    image.height = kH;
    image.name = image.fileName = "big";
    image.center = centre;
    image.angles = angles;
    image.rotation = testsupport::RotationOf(angles);
    image.oriented = 1;
    return image;
}

BigPair& ThePair() {
    static BigPair* pair = [] {
        auto* p = new BigPair;
        p->source.CreateImage(kW, kH, 8, 256, true, 0);
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = p->source.GetStoredRow(kH - 1 - y);
            for (int x = 0; x < kW; ++x)
                row[x] = static_cast<uint8_t>(128 + 60 * std::sin(x * 0.05) * std::cos(y * 0.043) +
                                              ((x * 7 + y * 13) % 23));
        }
        const CImage a = Record(CXYZ(0, 0, 10000), CWPK(0, 0, 0));
        const CImage b = Record(CXYZ(2000, 0, 10000), CWPK(0.012, -0.01, 0.015));
        CRelOri rel;
        COrientation::RelOriFromOrientedImages(a, b, rel);
        p->record.Setup(a, b, rel, kPx, kPx, 0);
        p->width = p->record.m_width[1];
        p->height = p->record.m_height[1];
        const size_t n = static_cast<size_t>(p->width) * p->height;
        p->mapX.resize(n);
        p->mapY.resize(n);
        for (int i = 0; i < p->height; ++i)
            p->record.MapRow(1, b, i, &p->mapX[static_cast<size_t>(i) * p->width],
                             &p->mapY[static_cast<size_t>(i) * p->width]);
        p->mapXf.create(p->height, p->width, CV_32FC1);
        p->mapYf.create(p->height, p->width, CV_32FC1);
        for (int i = 0; i < p->height; ++i) {
            for (int j = 0; j < p->width; ++j) {
                const size_t k = static_cast<size_t>(i) * p->width + j;
                // NaN has no OpenCV form; a position far off the image gives black there too.
                p->mapXf.at<float>(i, j) =
                    std::isfinite(p->mapX[k]) ? static_cast<float>(p->mapX[k]) : -1e6f;
                p->mapYf.at<float>(i, j) =
                    std::isfinite(p->mapY[k]) ? static_cast<float>(p->mapY[k]) : -1e6f;
            }
        }
        return p;
    }();
    return *pair;
}

cv::Mat SourceMat(BigPair& p) {
    // Stored rows run bottom-up; OpenCV gets a top-down copy.
    const int64_t stride = p.source.GetRowBytes();
    cv::Mat bottomUp(kH, kW, CV_8UC1, p.source.GetStoredRow(0), static_cast<size_t>(stride));
    cv::Mat flipped;
    cv::flip(bottomUp, flipped, 0);
    return flipped;
}

void Remap(const cv::Mat& source, const BigPair& p, cv::Mat& out) {
    cv::remap(source, out, p.mapXf, p.mapYf, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
}

// One iteration is one round of both sides, in swapped order every other round, each into a
// fresh image; medians of the rounds' CPU times and of their ratios, each side's own peak.
void ResampleAgainstRemap(benchmark::State& state) {
    cv::setNumThreads(1);
    BigPair& p = ThePair();
    const cv::Mat source = SourceMat(p);
    const uint8_t* bottom = p.source.GetStoredRow(0);
    const int64_t stride = p.source.GetRowBytes();
    std::vector<uint8_t> ours;
    cv::Mat theirs;
    benchmeasure::Side oursSide, theirsSide;
    for (auto _ : state) {
        ours = {};
        theirs = cv::Mat();
        benchmeasure::RunRound(
            oursSide,
            [&] {
                ours.resize(static_cast<size_t>(p.width) * p.height);
                for (int i = 0; i < p.height; ++i) {
                    const size_t k = static_cast<size_t>(i) * p.width;
                    SampleBilinearRow(bottom, stride, kW, kH, 1, &p.mapX[k], &p.mapY[k], p.width,
                                      &ours[k]);
                }
                benchmark::DoNotOptimize(ours.data());
            },
            theirsSide, [&] { Remap(source, p, theirs); });
    }
    // OpenCV rounds its weights to 1/32 pixel: the grey values agree within a few levels.
    int64_t differ = 0;
    for (int i = 0; i < p.height; ++i)
        for (int j = 0; j < p.width; ++j)
            differ +=
                std::abs(ours[static_cast<size_t>(i) * p.width + j] - theirs.at<uint8_t>(i, j)) > 3;
    benchmeasure::PairCounters(state, oursSide, "ours", theirsSide, "opencv");
    state.counters["differ_gt3"] = static_cast<double>(differ);
}
BENCHMARK(ResampleAgainstRemap)->Unit(benchmark::kMillisecond)->Iterations(7);

void EpipolarImageAgainstRemap(benchmark::State& state) {
    cv::setNumThreads(1);
    BigPair& p = ThePair();
    const cv::Mat source = SourceMat(p);
    testsupport::TempDir dir;
    benchmeasure::Side ours, theirs;
    bool ok = true;
    for (auto _ : state) {
        benchmeasure::RunRound(
            ours,
            [&] {
                ok = p.record.ResampleEpipolar(1, p.source, dir.File("R0.bmp")) && ok;
                std::remove(dir.File("R0.bmp").c_str());
            },
            theirs,
            [&] {
                cv::Mat out;
                Remap(source, p, out);
            });
    }
    if (!ok)
        state.SkipWithError("resampling failed");
    benchmeasure::PairCounters(state, ours, "ours", theirs, "opencv");
}
BENCHMARK(EpipolarImageAgainstRemap)->Unit(benchmark::kMillisecond)->Iterations(3);

// The surface measurement of a square area of the synthetic pair (side in centimetres).
void SurfaceMeasurement(benchmark::State& state) {
    const double side = state.range(0) / 100.0;
    testsupport::TempDir dir;
    const std::string folder = dir.path() + "/model/";
    platform::CreateDirectories(folder);
    stereotest::Strip strip(folder, 2);
    CStereoPair pair;
    if (!pair.OpenPair(&strip.model(), 0, true, false, true, false)) {
        state.SkipWithError("pair not opened");
        return;
    }
    CPolyline area;
    const double cx = 0.8, cy = 0.0;
    for (const auto& [dx, dy] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        CVertex v;
        const double x = cx + dx * side / 2, y = cy + dy * side / 2;
        v.Set(x, y, stereotest::SurfaceHeight(x, y));
        area.AddVertex(v);
    }
    strip.model().m_polylines.push_back(area);
    CSurfaceSettings settings;
    settings.meshInterval = 0.05;
    int points = 0;
    for (auto _ : state) {
        CTin tin;
        pair.MeasureSurfaceTin(0, settings, tin);
        points = tin.points.GetSize();
    }
    state.counters["points"] = points;
    state.counters["area_m2"] = side * side;
}
BENCHMARK(SurfaceMeasurement)->Arg(40)->Arg(80)->Arg(120)->Arg(160)->Unit(benchmark::kMillisecond);

}  // namespace
