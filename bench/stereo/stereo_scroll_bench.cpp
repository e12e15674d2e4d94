// Scrolling a 20000 x 20000 epipolar pair in the stereo window: both views (1600 x 1200
// each) walk screen by screen across the whole pair at zoom 1, the right one following the
// left as the marks do. The pictures stay in their mapped files; the views draw only the
// rows they show, so the resident memory is set by the views, not by the images.
//
// Reference: the bytes of the pair's two images (what holding them would cost); the
// benchmark reports its peak resident memory and the ratio to that reference, and the
// time per screen pair as a ratio to drawing one screen from a picture held in memory.
// Run it under /usr/bin/time -v for the process's maximum resident set.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/bench_measure.h"
#include "image/raster/dib.h"
#include "platform/base/temp.h"
#include "platform/ui/testing/harness.h"
#include "stereo/stereo_doc.h"
#include "views/stereo/stereo_frame.h"
#include "views/stereo/stereo_view.h"

namespace {

constexpr int kSide = 20000;
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;

// The pair: two grey mapped pictures written row by row, opened as the pyramids' level 0,
// in a stereo frame whose two views are a screen each.
struct Pair {
    platform::ScopedTempFolder dir{"sw_stereo_scroll_bench"};
    CStereoDoc doc;
    CStereoFrame* frame = nullptr;
    CStereoView* left = nullptr;
    CStereoView* right = nullptr;
    double rssBeforeMb = 0.0;
    Pair() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::testing::EnsureQtApplication();
        doc.set_auto_delete(false);
        for (int s = 0; s < 2; ++s) {
            const std::string path = dir / (s == 0 ? "L0.bmp" : "R0.bmp");
            CDib dib;
            if (!dib.CreateMappedImage(path, kSide, kSide, 8, 256, true, -1))
                std::abort();
            for (int64_t row = 0; row < kSide; ++row) {
                uint8_t* p = dib.GetStoredRow(row);
                for (int x = 0; x < kSide; ++x)
                    p[x] = uint8_t((x / 64 + row / 64 + s) * 37);
            }
            if (!dib.CommitMappedImage())
                std::abort();
            dib.CloseMapFile();
            CImagePyramid& pyramid = s == 0 ? doc.m_leftPyramid : doc.m_rightPyramid;
            pyramid.assign(1, CDibEx());
            if (!pyramid[0].OpenMappedBmp(path))
                std::abort();
            doc.m_resolution[s] = CXYZ{0.01, 0.01, 0.0};
            doc.m_origin[s] = CXYZ{-100.0, 100.0, 0.0};
        }
        frame = new CStereoFrame;
        frame->resize(2 * kScreenWidth + 20, kScreenHeight + 40);
        platform::CreateContext context{&doc, nullptr, [] { return new CStereoView; }};
        if (!frame->OnCreateClient(context))
            std::abort();
        frame->show();
        for (platform::View* v : doc.GetViews())
            v->OnInitialUpdate();
        left = dynamic_cast<CStereoView*>(doc.m_pLeftView);
        right = dynamic_cast<CStereoView*>(doc.m_pRightView);
        if (!left || !right)
            std::abort();
        left->resize(kScreenWidth, kScreenHeight);
        right->resize(kScreenWidth, kScreenHeight);
        doc.m_zoom = CXYZ{1.0, 1.0, 0.0};
        left->UpdateScrollSizes();
        right->UpdateScrollSizes();
        rssBeforeMb = benchmeasure::PeakRssMiB();
    }
    void Paint() {
        for (CStereoView* v : {left, right}) {
            v->Invalidate(true);
            v->UpdateWindow();
            benchmark::DoNotOptimize(v->backing().constBits());
        }
    }
};

Pair& ThePair() {
    static Pair pair;
    return pair;
}

double ReferenceScreenSeconds() {
    static const double seconds = [] {
        CDibEx memory;
        memory.CreateImage(kScreenWidth, kScreenHeight, 8, 256, true, 128);
        QImage target(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
        constexpr int kReps = 20;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kReps; ++i) {
            platform::DC dc(&target, 96);
            memory.Draw(&dc, 0, 0, kScreenWidth, kScreenHeight);
        }
        return benchmeasure::Seconds(std::chrono::steady_clock::now() - start) / kReps;
    }();
    return seconds;
}

// Every screen of the pair once: rows of screens across the whole image, both views.
void BM_ScrollWholePair(benchmark::State& state) {
    Pair& pair = ThePair();
    const platform::Size total = pair.left->GetTotalSize();
    int screens = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        for (int y = 0; y < total.cy; y += kScreenHeight)
            for (int x = 0; x < total.cx; x += kScreenWidth) {
                const auto start = std::chrono::steady_clock::now();
                pair.left->ScrollToPosition({x, y});
                pair.right->ScrollToPosition({x, y});
                pair.Paint();
                spent += std::chrono::steady_clock::now() - start;
                ++screens;
            }
    }
    const double pairMb = 2.0 * kSide * double(kSide) / (1024.0 * 1024.0);
    const double peak = benchmeasure::PeakRssMiB();
    const double screenMs = benchmeasure::Seconds(spent) * 1000.0 / std::max(1, screens);
    state.counters["screens"] = screens;
    state.counters["screen_pair_ms"] = screenMs;
    state.counters["ratio_to_reference_screen"] = screenMs / (2 * ReferenceScreenSeconds() * 1000);
    state.counters["peak_rss_MB"] = peak;
    state.counters["rss_before_scroll_MB"] = pair.rssBeforeMb;
    state.counters["pair_images_MB"] = pairMb;
    state.counters["peak_ratio_to_pair_images"] = peak / pairMb;
}

BENCHMARK(BM_ScrollWholePair)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
