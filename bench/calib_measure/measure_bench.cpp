// All targets of a generated 6000 x 4000 photograph of the A1 sheet measured from its four
// standard marks: projection, template matching of every target and moment centring
// (the measurement as the document runs it), on the grey photograph and on its 24-bit
// colour copy. The reference is an OpenCV pipeline of the same windows: normalised
// cross-correlation (matchTemplate, TM_CCOEFF_NORMED, a full search) of the same template
// over each target's window, then the grey-weighted moments (cv::moments) of the dark
// pixels in a template-sized window about the match; on the colour photograph it converts
// the whole image to grey first (cvtColor), as such a pipeline must.
//
// Each round runs both sides, in swapped order every other round; OpenCV on one thread.
// The counters are medians over the rounds: wall and CPU time (every thread of the
// process) of the whole measurement and of the pipeline, their ratios, each side's own peak
// memory (the growth of the resident size during its run), and our matching alone against
// OpenCV's matching alone.
//
// The recognition of the sheet without a click (the side marks' search over the whole
// photograph) is timed on its own, beside twelve whole-image matchTemplate scans of the
// same triangle templates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "bench/bench_measure.h"
#include "calib/measure/auto2d_data.h"
#include "calib/measure/tests/sheet_photo.h"
#include "platform/base/prompt.h"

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

// A 24-bit copy of a grey image, each pixel's grey in all three channels.
CDibEx ColourCopy(const CDib& grey) {
    const DibPoint size = grey.GetDimensions();
    const size_t n = size_t(size.x) * size_t(size.y);
    std::vector<uint8_t> g(n), bgr(3 * n);
    grey.GetRect(g.data(), {0, 0, size.x, size.y}, kModeGrey);
    for (size_t i = 0; i < n; ++i)
        bgr[3 * i] = bgr[3 * i + 1] = bgr[3 * i + 2] = g[i];
    CDibEx c;
    c.CreateImage(size.x, size.y, 24, 0, false, 0);
    c.SetRect(bgr.data(), {0, 0, size.x, size.y}, kModeBgr);
    return c;
}

const CDibEx& ColourPhoto() {
    static const CDibEx colour = ColourCopy(Photo().image);
    return colour;
}

// The document state after the four marks were clicked and the targets projected.
void Prepare(CAuto2DData& d, testing::SheetProject& project, bool colour) {
    d.SetProject(&project);
    d.image_ = colour ? ColourPhoto() : Photo().image;
    for (int k = 1; k <= 4; ++k) {
        const auto [x, y] = Photo().truth.at(k);
        double cx = 0, cy = 0;
        d.FindTargetCentre(x, y, cx, cy);
        d.AddPoint(k, cx, cy, kFlagValid, 0);
        d.SetMarkTemplateSize(k);
    }
    d.ProjectFromStandardMarks();
}

// The photograph as OpenCV holds it: grey, or BGR for the colour copy.
cv::Mat ReferenceImage(const CDib& dib) {
    const DibPoint size = dib.GetDimensions();
    const bool colour = dib.GetBytesPerPixel() == 3;
    cv::Mat image(size.y, size.x, colour ? CV_8UC3 : CV_8UC1);
    dib.GetRect(image.data, {0, 0, size.x, size.y}, colour ? kModeBgr : kModeGrey);
    return image;
}

// OpenCV's pipeline over the windows the document searches: each point's window, the
// first mark's template, the best offset, then the moments of the dark pixels there.
double ReferencePipeline(const CAuto2DData& prepared, const cv::Mat& photo, bool centre) {
    const auto t0 = Clock::now();
    cv::Mat image = photo;
    if (photo.channels() == 3)
        cv::cvtColor(photo, image, cv::COLOR_BGR2GRAY);
    const int t = prepared.markTemplateSize_[1];
    const int ws = t + prepared.markSearchSize_[1], h = ws / 2;
    const CPoint2D* mark = nullptr;
    for (const CPoint2D& p : prepared.Points())
        if (p.number == 1)
            mark = &p;
    const cv::Mat tpl = image(cv::Rect(int(mark->x) - t / 2, int(mark->y) - t / 2, t, t)).clone();
    cv::Mat score, inverted, weights;
    for (const CPoint2D& p : prepared.Points()) {
        const int cx = std::clamp(int(p.x), h, image.cols - h - 1);
        const int cy = std::clamp(int(p.y), h, image.rows - h - 1);
        cv::matchTemplate(image(cv::Rect(cx - h, cy - h, 2 * h + 1, 2 * h + 1)), tpl, score,
                          cv::TM_CCOEFF_NORMED);
        double best = 0;
        cv::Point at;
        cv::minMaxLoc(score, nullptr, &best, nullptr, &at);
        benchmark::DoNotOptimize(at);
        if (!centre)
            continue;
        const cv::Mat window = image(cv::Rect(cx - h + at.x, cy - h + at.y, t, t));
        double lo = 0, hi = 0;
        cv::minMaxLoc(window, &lo, &hi);
        cv::subtract(cv::Scalar(255), window, inverted);
        cv::threshold(inverted, weights, 255.0 - (lo + hi) / 2, 0, cv::THRESH_TOZERO);
        const cv::Moments m = cv::moments(weights);
        double x = m.m00 > 0 ? m.m10 / m.m00 + 0.5 : 0.0;
        benchmark::DoNotOptimize(x);
    }
    return benchmeasure::Seconds(Clock::now() - t0);
}

using benchmeasure::Ratios;
using benchmeasure::Side;

// Runs one side, timing it (wall and every thread's CPU) and taking its peak resident size.
template <class Work>
void Run(Side& side, Work&& work) {
    benchmeasure::RunSide(side, work, benchmeasure::CpuOf::Process);
}

void Compare(benchmark::State& state, bool colour) {
    cv::setNumThreads(1);
    const cv::Mat reference = ReferenceImage(colour ? ColourPhoto() : Photo().image);
    Side ours, theirs, ourMatching, theirMatching;
    int valid = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::SheetProject project, project2;
        CAuto2DData d, m;
        Prepare(d, project, colour);
        Prepare(m, project2, colour);
        state.ResumeTiming();
        MeasureOutcome outcome = MeasureOutcome::GiveUp;
        const bool oursFirst = ours.wallMs.size() % 2 == 0;
        for (int side : {0, 1}) {
            if ((side == 0) == oursFirst)
                Run(ours, [&] { outcome = d.MeasureTargets(); });
            else
                Run(theirs, [&] { ReferencePipeline(m, reference, true); });
        }
        // The matching alone on both sides, the reference's first.
        Run(theirMatching, [&] { ReferencePipeline(m, reference, false); });
        Run(ourMatching, [&] { m.MatchAllPoints(); });
        if (outcome != MeasureOutcome::Measured)
            state.SkipWithError("the measurement gave the image up");
        valid = d.CountValidPoints();
    }
    using benchmeasure::Median;
    state.counters["measure_ms"] = Median(ours.wallMs);
    state.counters["measure_cpu_ms"] = Median(ours.cpuMs);
    state.counters["opencv_ms"] = Median(theirs.wallMs);
    state.counters["opencv_cpu_ms"] = Median(theirs.cpuMs);
    state.counters["ratio_cpu"] = Median(Ratios(ours.cpuMs, theirs.cpuMs));
    state.counters["ratio_wall"] = Median(Ratios(ours.wallMs, theirs.wallMs));
    benchmeasure::MemoryCounters(state, ours, "ours");
    benchmeasure::MemoryCounters(state, theirs, "opencv");
    state.counters["matching_cpu_ms"] = Median(ourMatching.cpuMs);
    state.counters["opencv_matching_cpu_ms"] = Median(theirMatching.cpuMs);
    state.counters["matching_ratio_cpu"] = Median(Ratios(ourMatching.cpuMs, theirMatching.cpuMs));
    state.counters["valid_points"] = valid;
    state.counters["threads"] = std::thread::hardware_concurrency();
}

void BM_MeasureAllTargets6000x4000(benchmark::State& state) {
    Compare(state, false);
}
void BM_MeasureAllTargets6000x4000Colour(benchmark::State& state) {
    Compare(state, true);
}
BENCHMARK(BM_MeasureAllTargets6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_MeasureAllTargets6000x4000Colour)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Twelve whole-image scans (three sizes, four orientations) of the triangle templates.
double ReferenceScans(const cv::Mat& grey) {
    const auto t0 = Clock::now();
    cv::Mat score;
    std::vector<uint8_t> tpl;
    for (const int n : {9, 15, 21})
        for (int v = 0; v < 4; ++v) {
            CAuto2DData::DrawTriangleTemplate(n, v, tpl);
            const cv::Mat t(n, n, CV_8UC1, tpl.data());
            cv::matchTemplate(grey, t, score, cv::TM_CCOEFF_NORMED);
            double best = 0;
            cv::minMaxLoc(score, nullptr, &best);
            benchmark::DoNotOptimize(best);
        }
    return benchmeasure::Seconds(Clock::now() - t0);
}

// A 6000 x 4000 photograph with the sheet far outside it: only noise on a dark surround,
// so the recognition scans all twelve times and gives up, the longest a user waits for it.
const testing::SheetPhoto& EmptyPhoto() {
    static const testing::SheetPhoto photo = [] {
        testing::SheetPhotoSpec spec;
        spec.width = 6000;
        spec.height = 4000;
        spec.originX = -1.0e6;
        return testing::MakeSheetPhoto(spec);
    }();
    return photo;
}

// `expected` is RecognizeSheet's result: 0 recognised, 1 given up.
void Recognize(benchmark::State& state, const CDibEx& photo, int expected, bool reference) {
    cv::setNumThreads(1);
    const cv::Mat grey = ReferenceImage(photo);
    Side ours, theirs;
    int result = -1, points = 0;
    for (auto _ : state) {
        state.PauseTiming();
        testing::SheetProject project;
        CAuto2DData d;
        d.SetProject(&project);
        d.image_ = photo;
        platform::RecordingPrompts prompts;  // the message of giving up, unseen
        state.ResumeTiming();
        Run(ours, [&] { result = d.RecognizeSheet(); });
        if (reference)
            Run(theirs, [&] { ReferenceScans(grey); });
        points = d.GetPointCount();
    }
    if (result != expected)
        state.SkipWithError("the recognition gave another result");
    using benchmeasure::Median;
    state.counters["recognition_ms"] = Median(ours.wallMs);
    state.counters["recognition_cpu_ms"] = Median(ours.cpuMs);
    benchmeasure::MemoryCounters(state, ours, "ours");
    state.counters["points"] = points;
    if (!reference)
        return;
    state.counters["opencv_12_scans_ms"] = Median(theirs.wallMs);
    state.counters["opencv_12_scans_cpu_ms"] = Median(theirs.cpuMs);
    state.counters["ratio_cpu"] = Median(Ratios(ours.cpuMs, theirs.cpuMs));
    benchmeasure::MemoryCounters(state, theirs, "opencv");
}

// The sheet found by the first orientation of the first size.
void BM_RecognizeSheet6000x4000(benchmark::State& state) {
    Recognize(state, Photo().image, 0, false);
}
// No sheet: all twelve scans, beside OpenCV's twelve scans of the same templates.
void BM_RecognizeNoSheet6000x4000(benchmark::State& state) {
    Recognize(state, EmptyPhoto().image, 1, true);
}
BENCHMARK(BM_RecognizeSheet6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_RecognizeNoSheet6000x4000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

}  // namespace
