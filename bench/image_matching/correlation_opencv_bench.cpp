// The correlation matcher against OpenCV's matchTemplate (normalised correlation
// coefficient) on the same windows and search areas: 400 points of a 2000 x 1500 pair,
// a 64 x 64 search area each. One window of 21 x 21, and the three windows 9, 18 and 36
// whose similarities the matcher multiplies (OpenCV: three calls and the product). Both
// sides run in the same iteration; "ratio" is our time over OpenCV's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include <opencv2/imgproc.hpp>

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

using Clock = std::chrono::steady_clock;

void Compare(benchmark::State& state, int windows, int first) {
    const Pair& p = ThePair();
    cv::Mat a(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(p.a.data()));
    cv::Mat b(kHeight, kWidth, CV_8UC1, const_cast<uint8_t*>(p.b.data()));
    double ours = 0.0;
    double theirs = 0.0;
    int agree = 0;
    for (auto _ : state) {
        agree = 0;
        std::vector<CPoint> found(p.points.size());
        auto t0 = Clock::now();
        CCorrMatcher m;
        m.SetImages(p.a.data(), kWidth, kHeight, p.b.data(), kWidth, kHeight);
        m.SetWindows(windows, CPoint{first, first}, CPoint{kSearch, kSearch});
        for (size_t n = 0; n < p.points.size(); ++n) {
            found[n] = p.points[n];
            m.MatchArea(0, p.points[n], found[n]);
        }
        auto t1 = Clock::now();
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
            if (best.x + q.x - kSearch / 2 == found[n].x &&
                best.y + q.y - kSearch / 2 == found[n].y)
                ++agree;
        }
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = 1000 * ours / iterations;
    state.counters["opencv_ms"] = 1000 * theirs / iterations;
    state.counters["ratio"] = ours / theirs;
    state.counters["same_peak"] = agree;
}

void BM_CorrOneWindow21(benchmark::State& state) {
    Compare(state, 1, 21);
}
void BM_CorrThreeWindows9(benchmark::State& state) {
    Compare(state, 3, 9);
}
BENCHMARK(BM_CorrOneWindow21)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_CorrThreeWindows9)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
