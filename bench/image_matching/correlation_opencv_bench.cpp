// The correlation matcher against OpenCV's matchTemplate (normalised correlation
// coefficient) on the same windows and search areas: 400 points of a 2000 x 1500 pair,
// a 64 x 64 search area each. One window of 21 x 21, and the three windows 9, 18 and 36
// whose similarities the matcher multiplies (OpenCV: three calls and the product). Both
// sides run in the same iteration, timed in CPU time; "ratio" is our time over OpenCV's.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "bench/bench_measure.h"
#include "image/matching/corr_matcher.h"
#include "image/matching/tests/synthetic_pair.h"

namespace {

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;
constexpr int kSearch = 64;

struct Pair {
    synth::Grey a;
    synth::Grey b;
    std::vector<CPoint> points;
};

const Pair& ThePair() {
    static const Pair pair = [] {
        Pair p;
        synth::Texture texture(8, kWidth + 100);
        p.a = synth::Render(kWidth, kHeight, texture, [](int x, int y, double& tx, double& ty) {
            tx = x;
            ty = y;
        });
        p.b = synth::Render(kWidth, kHeight, texture, [](int x, int y, double& tx, double& ty) {
            tx = x - 11.0;
            ty = y + 7.0;
        });
        for (int i = 0; i < 20; ++i)
            for (int j = 0; j < 20; ++j)
                p.points.push_back(CPoint{150 + j * 85, 150 + i * 60});
        return p;
    }();
    return pair;
}

void Ours(const Pair& p, int windows, int first, std::vector<CPoint>& found) {
    CCorrMatcher m;
    m.SetImages(p.a.data(), kWidth, kHeight, p.b.data(), kWidth, kHeight);
    m.SetWindows(windows, CPoint{first, first}, CPoint{kSearch, kSearch});
    for (size_t n = 0; n < p.points.size(); ++n) {
        found[n] = p.points[n];
        m.MatchArea(0, p.points[n], found[n]);
    }
}

void Theirs(const Pair& p, int windows, int first, std::vector<CPoint>& found) {
    cv::Mat a(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(p.a.data()));
    cv::Mat b(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(p.b.data()));
    cv::Mat product;
    cv::Mat score;
    for (size_t n = 0; n < p.points.size(); ++n) {
        const CPoint q = p.points[n];
        for (int k = 0; k < windows; ++k) {
            const int size = first << k;
            const int half = size / 2;
            cv::Mat templ = a(cv::Rect(q.x - half, q.y - half, size, size));
            // The same positions: window top-left at (x - half), x over the search area.
            cv::Mat area = b(cv::Rect(q.x - kSearch / 2 - half, q.y - kSearch / 2 - half,
                                      kSearch + size, kSearch + size));
            cv::matchTemplate(area, templ, score, cv::TM_CCOEFF_NORMED);
            score = score(cv::Rect(0, 0, kSearch + 1, kSearch + 1));
            score = (score + 1.0) * 0.5;
            if (k == 0)
                score.copyTo(product);
            else
                product = product.mul(score);
        }
        cv::Point best;
        cv::minMaxLoc(product, nullptr, nullptr, nullptr, &best);
        found[n] = CPoint{best.x + q.x - kSearch / 2, best.y + q.y - kSearch / 2};
    }
}

// One iteration is one round of both sides, in swapped order every other round; OpenCV on
// one thread like the matcher.
void Compare(benchmark::State& state, int windows, int first) {
    cv::setNumThreads(1);
    const Pair& p = ThePair();
    benchmeasure::Side ours, theirs;
    int agree = 0;
    for (auto _ : state) {
        std::vector<CPoint> found[2] = {std::vector<CPoint>(p.points.size()),
                                        std::vector<CPoint>(p.points.size())};
        benchmeasure::RunRound(
            ours, [&] { Ours(p, windows, first, found[0]); }, theirs,
            [&] { Theirs(p, windows, first, found[1]); });
        agree = 0;
        for (size_t n = 0; n < p.points.size(); ++n)
            agree += found[0][n] == found[1][n];
    }
    // Medians of the rounds' CPU times and of their ratios (ours over OpenCV's); each side's
    // own peak memory.
    benchmeasure::PairCounters(state, ours, "ours", theirs, "opencv");
    state.counters["same_peak"] = agree;
}

void BM_CorrOneWindow21(benchmark::State& state) {
    Compare(state, 1, 21);
}
void BM_CorrThreeWindows9(benchmark::State& state) {
    Compare(state, 3, 9);
}
BENCHMARK(BM_CorrOneWindow21)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->MeasureProcessCPUTime();
BENCHMARK(BM_CorrThreeWindows9)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7)
    ->MeasureProcessCPUTime();

}  // namespace
