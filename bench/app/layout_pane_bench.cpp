// The Image List pane with 2,000 thumbnails (192 x 128, the large size) in a 1600 x 300
// pane: the first fill (the model handed to the pane and its first paint) and a scroll by
// one screen width with its repaint, back and forth, so that every tile scrolled in was
// seen before.
//
// Reference: the same pane's repaint of a screen when every visible thumbnail is converted
// again (what a pane without its cache would cost); the scroll reports its ratio to it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QScrollBar>

#include "app/image_panes.h"
#include "image/raster/dib_list.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/temp.h"
#include "platform/ui/testing/harness.h"

namespace {

constexpr int kTiles = 2000;
constexpr int kPaneWidth = 1600, kPaneHeight = 300;

struct Model {
    platform::ScopedTempFolder dir{"sw_layout_pane_bench"};
    std::unique_ptr<CMensuraDoc> doc;
    Model() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::testing::EnsureQtApplication();
        CModelSettings settings;
        settings.tempFolder = dir / "kestra/";
        doc = std::make_unique<CMensuraDoc>(settings);
        CDib tile;
        tile.CreateImage(192, 128, 24, 0, false, 0);
        for (int i = 0; i < kTiles; ++i)
            doc->m_imageList.AddTile(tile, "IMG_" + std::to_string(i) + ".JPG");
    }
};

Model& TheModel() {
    static Model m;
    return m;
}

double g_referenceSeconds = 0;
double Seconds(std::chrono::steady_clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The reference: the same pane repainting one screen after its thumbnails were dropped,
// so that every visible tile is converted for the screen again.
void BM_ReferenceUncachedScreen(benchmark::State& state) {
    Model& m = TheModel();
    CMensuraView2 view;
    view.resize(kPaneWidth, kPaneHeight);
    view.show();
    QCoreApplication::processEvents();
    view.SetDocument(m.doc.get());
    view.repaint();
    const int before = view.GetConversions();
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        view.DetachDocument();  // drops the converted thumbnails
        view.SetDocument(m.doc.get());
        view.repaint();
        QCoreApplication::processEvents();
    }
    g_referenceSeconds =
        Seconds(std::chrono::steady_clock::now() - start) / double(state.iterations());
    state.counters["conversions_per_repaint"] =
        double(view.GetConversions() - before) / double(state.iterations());
    view.DetachDocument();
}
BENCHMARK(BM_ReferenceUncachedScreen)->Unit(benchmark::kMillisecond);

void BM_FirstFill(benchmark::State& state) {
    Model& m = TheModel();
    for (auto _ : state) {
        CMensuraView2 view;
        view.resize(kPaneWidth, kPaneHeight);
        view.show();
        QCoreApplication::processEvents();
        view.SetDocument(m.doc.get());
        view.repaint();
        benchmark::DoNotOptimize(view.GetConversions());
        state.counters["conversions"] = view.GetConversions();
        view.DetachDocument();
    }
}
BENCHMARK(BM_FirstFill)->Unit(benchmark::kMillisecond);

// One screen of scrolling and its repaint with the pane's cache.
void BM_ScrollOneScreen(benchmark::State& state) {
    Model& m = TheModel();
    CMensuraView2 view;
    view.resize(kPaneWidth, kPaneHeight);
    view.show();
    QCoreApplication::processEvents();
    view.SetDocument(m.doc.get());
    view.repaint();
    int direction = 1;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        view.OnScrollBy({direction * kPaneWidth, 0});
        view.repaint();
        QCoreApplication::processEvents();
        direction = -direction;
    }
    const double perScreen =
        Seconds(std::chrono::steady_clock::now() - start) / double(state.iterations());
    state.counters["conversions"] = view.GetConversions();
    if (g_referenceSeconds > 0)
        state.counters["ratio_to_reference"] = perScreen / g_referenceSeconds;
    view.DetachDocument();
}
BENCHMARK(BM_ScrollOneScreen)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
