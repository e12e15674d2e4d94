// The Image List pane with 2,000 thumbnails (192 x 128, the large size) in a 1600 x 300
// pane: the first fill (the model handed to the pane and its first paint) and a scroll by
// one screen width with its repaint, back and forth, so that every tile scrolled in was
// seen before.
//
// The scroll is timed against a floor in alternating rounds: a painter drawing the same
// screen's thumbnails, already converted, and their labels into an image of the pane's
// size ("ratio", medians of the rounds' CPU times, each side's own peak memory). The
// pane's repaint with every visible thumbnail converted again (what a pane without its
// cache would cost) is reported beside it as ratio_to_uncached.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QScrollBar>

#include "app/image_panes.h"
#include "bench/bench_measure.h"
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

// The pane shown at its size with the model's tiles laid out and painted once.
void ShowPane(CMensuraView2& view, Model& m) {
    view.resize(kPaneWidth, kPaneHeight);
    view.show();
    QCoreApplication::processEvents();
    view.SetDocument(m.doc.get());
    view.repaint();
}

// The reference: the same pane repainting one screen after its thumbnails were dropped,
// so that every visible tile is converted for the screen again.
void BM_ReferenceUncachedScreen(benchmark::State& state) {
    Model& m = TheModel();
    CMensuraView2 view;
    ShowPane(view, m);
    const int before = view.GetConversions();
    benchmeasure::Side uncached;
    for (auto _ : state)
        benchmeasure::RunSide(uncached, [&] {
            view.DetachDocument();  // drops the converted thumbnails
            view.SetDocument(m.doc.get());
            view.repaint();
            QCoreApplication::processEvents();
        });
    state.counters["uncached_ms"] = benchmeasure::Median(uncached.cpuMs);
    benchmeasure::MemoryCounters(state, uncached, "uncached");
    state.counters["conversions_per_repaint"] =
        double(view.GetConversions() - before) / double(state.iterations());
    view.DetachDocument();
}
BENCHMARK(BM_ReferenceUncachedScreen)->Unit(benchmark::kMillisecond);

void BM_FirstFill(benchmark::State& state) {
    Model& m = TheModel();
    benchmeasure::Side fill;
    for (auto _ : state)
        benchmeasure::RunSide(fill, [&] {
            CMensuraView2 view;
            ShowPane(view, m);
            benchmark::DoNotOptimize(view.GetConversions());
            state.counters["conversions"] = view.GetConversions();
            view.DetachDocument();
        });
    state.counters["fill_ms"] = benchmeasure::Median(fill.cpuMs);
    benchmeasure::MemoryCounters(state, fill, "fill");
}
BENCHMARK(BM_FirstFill)->Unit(benchmark::kMillisecond);

// One screen of scrolling and its repaint with the pane's cache, against the floor of
// the same screen's converted thumbnails and labels drawn by a painter.
void BM_ScrollOneScreen(benchmark::State& state) {
    Model& m = TheModel();
    CMensuraView2 view;
    ShowPane(view, m);
    // The floor's thumbnails, converted beforehand as the pane's cache holds them.
    std::vector<QImage> converted;
    for (int i = 0; i < m.doc->m_imageList.GetCount(); ++i) {
        const CDibEx* tile = m.doc->m_imageList.GetTile(i);
        QImage image(tile->Width(), tile->Height(), QImage::Format_RGB32);
        image.fill(Qt::lightGray);
        converted.push_back(std::move(image));
    }
    CMensuraView2 uncachedView;
    ShowPane(uncachedView, m);
    QImage screen(kPaneWidth, kPaneHeight, QImage::Format_RGB32);
    int direction = 1, drawn = 0;
    benchmeasure::Side ours, floor, uncached;
    for (auto _ : state) {
        // The floor paints the screen the pane shows after this round's scroll.
        const platform::Point from = view.GetScrollPosition();
        const int left = std::max(0, from.x + direction * kPaneWidth), top = from.y;
        benchmeasure::RunRound(
            ours,
            [&] {
                view.OnScrollBy({direction * kPaneWidth, 0});
                view.repaint();
                QCoreApplication::processEvents();
            },
            floor,
            [&] {
                QPainter painter(&screen);
                painter.fillRect(screen.rect(), Qt::white);
                const std::vector<platform::Rect>& rects = view.GetTileRects();
                drawn = 0;
                for (size_t i = 0; i < rects.size(); ++i) {
                    const platform::Rect& r = rects[i];
                    if (r.right < left || r.left > left + kPaneWidth || r.top > top + kPaneHeight ||
                        r.bottom + 20 < top)
                        continue;
                    painter.drawImage(QPoint(r.left - left, r.top - top), converted[i]);
                    painter.drawText(
                        r.left - left, r.bottom - top + 14,
                        QString::fromStdString(m.doc->m_imageList.GetLabel(static_cast<int>(i))));
                    ++drawn;
                }
            });
        benchmeasure::RunSide(uncached, [&] {
            uncachedView.DetachDocument();
            uncachedView.SetDocument(m.doc.get());
            uncachedView.repaint();
            QCoreApplication::processEvents();
        });
        direction = -direction;
    }
    state.counters["conversions"] = view.GetConversions();
    state.counters["tiles_drawn"] = drawn;
    state.counters["ratio_to_uncached"] =
        benchmeasure::Median(benchmeasure::Ratios(ours.cpuMs, uncached.cpuMs));
    benchmeasure::PairCounters(state, ours, "ours", floor, "floor");
    benchmeasure::MemoryCounters(state, uncached, "uncached");
    view.DetachDocument();
    uncachedView.DetachDocument();
}
BENCHMARK(BM_ScrollOneScreen)->Unit(benchmark::kMillisecond)->Iterations(40);

}  // namespace

BENCHMARK_MAIN();
