// All targets of a generated 6000 x 4000 photograph of the A1 sheet measured from its four
// standard marks: projection, template matching of every target and moment centring
// (the measurement as the document runs it). The reference is OpenCV's normalised
// cross-correlation (matchTemplate, TM_CCOEFF_NORMED, a full search) of the same
// templates over the same windows; the counters give the time of the whole measurement,
// of our matching alone, of the reference, and the ratio of the two matchings.
#include <benchmark/benchmark.h>

#include <chrono>
#include <opencv2/imgproc.hpp>

#include "calib/measure/auto2d_data.h"
#include "calib/measure/tests/sheet_photo.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace lensfit;

const testing::SheetPhoto& Photo() {
    static const testing::SheetPhoto photo = [] {
        testing::SheetPhotoSpec spec;
        spec.width = 6000;
        spec.height = 4000;
        spec.pixelsPerMetre = 7000.0;
        spec.originX = 500.0;
        spec.originY = 320.0;
        spec.discRadius = 25.0;
        spec.sideMarkSize = 40.0;
        spec.perspectiveX = 0.05;
        spec.perspectiveY = -0.04;
        return testing::MakeSheetPhoto(spec);
    }();
    return photo;
}

// The document state after the four marks were clicked and the targets projected.
void Prepare(CAuto2DData& d, testing::SheetProject& project) {
    d.SetProject(&project);
    d.image_ = Photo().image;
    for (int k = 1; k <= 4; ++k) {
        const auto [x, y] = Photo().truth.at(k);
        double cx = 0, cy = 0;
        d.FindTargetCentre(x, y, cx, cy);
        d.AddPoint(k, cx, cy, kFlagValid, 0);
        d.SetMarkTemplateSize(k);
    }
    d.ProjectFromStandardMarks();
}

// OpenCV's correlation of the nearest mark's template over each point's window.
double ReferenceMatching(const CAuto2DData& prepared) {
    const DibPoint size = prepared.image_.GetDimensions();
    std::vector<uint8_t> grey(size_t(size.x) * size.y);
    prepared.image_.GetRect(grey.data(), {0, 0, size.x, size.y}, kModeGrey);
    const cv::Mat image(size.y, size.x, CV_8UC1, grey.data());
    const int t = prepared.markTemplateSize_[1];
    const int ws = t + prepared.markSearchSize_[1], h = ws / 2;
    const CPoint2D* mark = nullptr;
    for (const CPoint2D& p : prepared.Points())
        if (p.number == 1)
            mark = &p;
    const cv::Mat tpl = image(cv::Rect(int(mark->x) - t / 2, int(mark->y) - t / 2, t, t)).clone();
    const auto t0 = Clock::now();
    cv::Mat score;
    for (const CPoint2D& p : prepared.Points()) {
        const int cx = std::clamp(int(p.x), h, size.x - h - 1);
        const int cy = std::clamp(int(p.y), h, size.y - h - 1);
        cv::matchTemplate(image(cv::Rect(cx - h, cy - h, 2 * h + 1, 2 * h + 1)), tpl, score,
                          cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        benchmark::DoNotOptimize(at);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_MeasureAllTargets6000x4000(benchmark::State& state) {
    double total = 0.0, matching = 0.0, reference = 0.0;
    int valid = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::SheetProject project;
        CAuto2DData d;
        Prepare(d, project);
        CAuto2DData m;
        testing::SheetProject project2;
        Prepare(m, project2);
        state.ResumeTiming();

        const auto t0 = Clock::now();
        const MeasureOutcome outcome = d.MeasureTargets();
        const auto t1 = Clock::now();
        reference += ReferenceMatching(m);
        const auto t2 = Clock::now();
        m.MatchAllPoints();
        const auto t3 = Clock::now();
        if (outcome != MeasureOutcome::Measured)
            state.SkipWithError("the measurement gave the image up");
        total += std::chrono::duration<double>(t1 - t0).count();
        matching += std::chrono::duration<double>(t3 - t2).count();
        valid = d.CountValidPoints();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["measure_ms"] = 1000.0 * total / n;
    state.counters["matching_ms"] = 1000.0 * matching / n;
    state.counters["opencv_matching_ms"] = 1000.0 * reference / n;
    state.counters["matching_ratio"] = matching / reference;
    state.counters["valid_points"] = valid;
}
BENCHMARK(BM_MeasureAllTargets6000x4000)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
