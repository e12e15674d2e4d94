// The feature extractor against OpenCV's goodFeaturesToTrack (Shi-Tomasi corners, the
// common reference for "feature points of a grey image") on the same 6000 x 4000 scene.
// Each iteration is one round of both sides, in swapped order every other round, on one
// thread each; "ratio" is the median of the rounds' CPU-time ratios, ours over OpenCV's.
// The Canny edges the same way against cv::Canny (3 x 3 Sobel, L1 gradient) with the same
// thresholds, estimated beforehand.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_measure.h"
#include "bench/image_features/bench_scene.h"
#include "image/features/edge_detectors.h"
#include "image/features/feature_extractor.h"

namespace {

void BM_MainEFPAgainstGoodFeatures(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto& scene = bench_scene::Scene();
    const int integer = static_cast<int>(state.range(0));
    const cv::Mat image(bench_scene::kHeight, bench_scene::kWidth, CV_8UC1,
                        const_cast<uint8_t*>(scene.data()));
    benchmeasure::Side ours, theirs;
    int points = 0, corners = 0;
    for (auto _ : state) {
        benchmeasure::RunRound(
            ours,
            [&] {
                CExtractFP fp;
                if (fp.MainEFP(scene.data(), bench_scene::kWidth, bench_scene::kHeight, 0, 50, 1,
                               integer) != 0)
                    state.SkipWithError("extraction failed");
                points = fp.FeaturePoints.GetSize();
            },
            theirs,
            [&] {
                std::vector<cv::Point2f> found;
                cv::goodFeaturesToTrack(image, found, 50000, 0.01, 10.0);
                corners = static_cast<int>(found.size());
            });
    }
    benchmeasure::PairCounters(state, ours, "ours", theirs, "opencv");
    state.counters["points"] = points;
    state.counters["opencv_points"] = corners;
}
BENCHMARK(BM_MainEFPAgainstGoodFeatures)
    ->ArgName("integer")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_CannyAgainstOpenCv(benchmark::State& state) {
    cv::setNumThreads(1);
    const auto& scene = bench_scene::Scene();
    const cv::Mat image(bench_scene::kHeight, bench_scene::kWidth, CV_8UC1,
                        const_cast<uint8_t*>(scene.data()));
    const int t =
        CCannyEdge().EstimateThreshold(scene.data(), bench_scene::kWidth, bench_scene::kHeight);
    std::vector<uint8_t> work;
    long ourEdges = 0, theirEdges = 0;
    benchmeasure::Side ours, theirs;
    for (auto _ : state) {
        work = scene;  // the detector writes its edges over its input
        benchmeasure::RunRound(
            ours,
            [&] {
                CCannyEdge canny;
                canny.SetParams(t, 2 * t, 15, 1, 0);
                if (canny.Detect(work.data(), bench_scene::kWidth, bench_scene::kHeight) != 1)
                    state.SkipWithError("detection failed");
            },
            theirs,
            [&] {
                cv::Mat edges;
                cv::Canny(image, edges, t, 2 * t, 3, false);
                theirEdges = cv::countNonZero(edges);
            });
        ourEdges = std::count(work.begin(), work.end(), uint8_t{255});
    }
    benchmeasure::PairCounters(state, ours, "ours", theirs, "opencv");
    state.counters["threshold"] = t;
    state.counters["edge_pixels"] = static_cast<double>(ourEdges);
    state.counters["opencv_edge_pixels"] = static_cast<double>(theirEdges);
}
BENCHMARK(BM_CannyAgainstOpenCv)->Unit(benchmark::kMillisecond)->Iterations(9);

}  // namespace
