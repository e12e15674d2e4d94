// Drawing a TIN of 1,000,000 shaded triangles into the map view's back buffer (gathering,
// painter's sort, shading and filling through the view's device context), against the same
// painter-sorted triangles, already in device pixels with their colours, filled by a minimal
// QPainter loop on an image of the same size (the reference: the filling alone). Both run
// in one program in alternating rounds; view_vs_reference is the median of the rounds' CPU
// time ratios (the view's over the reference's), with each side's own peak memory.
#include <benchmark/benchmark.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "bench/bench_measure.h"
#include "core/geometry/layer.h"
#include "core/geometry/line_helpers.h"
#include "core/tin/tin_geometry.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/temp.h"
#include "platform/ui/testing/harness.h"
#include "views/gdi3d/map_view.h"

namespace {

constexpr int kTriangles = 1000000;
constexpr int kWidth = 1600, kHeight = 1200;

// A rolling terrain of 1000 x 500 cells of two triangles in a model on its own.
struct Scene {
    platform::ScopedTempFolder dir{"sw_views_gdi3d_bench"};
    std::unique_ptr<CMensuraDoc> doc;
    std::unique_ptr<C3DView> view;

    Scene() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::testing::EnsureQtApplication();
        CModelSettings settings;
        settings.tempFolder = dir / "kestra/";
        doc = std::make_unique<CMensuraDoc>(settings);
        doc->set_auto_delete(false);
        CLayer layer;
        layer.name = "SURFACE";
        layer.colour = 3;
        doc->m_layers = {layer};
        auto tin = std::make_unique<CTin>();
        tin->layer = "SURFACE";
        const int cols = 1000, rows = kTriangles / 2 / cols;
        for (int r = 0; r <= rows; ++r)
            for (int c = 0; c <= cols; ++c)
                tin->AddPoint(c * 0.02, r * 0.02, 0.5 * std::sin(c * 0.05) * std::cos(r * 0.07));
        auto at = [&](int c, int r) { return r * (cols + 1) + c; };
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) {
                tin->AddTriangle(at(c, r), at(c + 1, r), at(c, r + 1));
                tin->AddTriangle(at(c + 1, r), at(c + 1, r + 1), at(c, r + 1));
            }
        tin->ComputeExtent();
        doc->m_tins.push_back(std::move(tin));
        doc->m_tinRendering = 1;
        doc->m_showGrid = 0;
        doc->m_showAxes = 0;
        view = std::make_unique<C3DView>();
        doc->AddView(view.get());
        view->resize(kWidth, kHeight);
        view->OnInitialUpdate();
        view->UpdateWindow();  // rebuild and fit once
    }
    ~Scene() {
        view.reset();
        doc.reset();
    }
};

Scene& TheScene() {
    static Scene scene;
    return scene;
}

// The view's triangles in drawing order, in device pixels of the back buffer, with their
// shaded colours: what the view fills, computed once outside the timing.
struct Reference {
    std::vector<QPoint> corners;
    std::vector<QRgb> colors;
};

Reference MakeReference(C3DView& view) {
    Reference ref;
    const CTin& tin = *view.m_tins.front();
    std::vector<double> depths;
    for (int t = 0; t < tin.triangles.GetSize(); ++t) {
        double x0, y0, z0, x1, y1, z1, x2, y2, z2;
        tin.GetTriangleCorners(t, x0, y0, z0, x1, y1, z1, x2, y2, z2);
        depths.push_back(z0 + z1 + z2);
    }
    std::vector<int> order;
    SortIndexByValue(depths, order, true);
    platform::DC dc(nullptr, platform::kScreenDpi);
    view.OnPrepareDC(dc, nullptr);
    const CXYZ0 light(-std::cos(std::numbers::pi / 4), 0.0, std::sin(std::numbers::pi / 4));
    for (int t : order) {
        double x0, y0, z0, x1, y1, z1, x2, y2, z2;
        tin.GetTriangleCorners(t, x0, y0, z0, x1, y1, z1, x2, y2, z2);
        const double o =
            ShadeFactor(CXYZ0(x0, y0, z0), CXYZ0(x1, y1, z1), CXYZ0(x2, y2, z2), light);
        const unsigned c = ShadeColor(0x00FF00, ShadeIntensity(o));
        ref.colors.push_back(qRgb(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF)));
        for (const platform::Point& p :
             {view.ModelToView(x0, y0), view.ModelToView(x1, y1), view.ModelToView(x2, y2)}) {
            const platform::Point d = dc.LPtoDP(p);
            ref.corners.emplace_back(d.x, d.y);
        }
    }
    return ref;
}

void BM_TinIntoBackBuffer(benchmark::State& state) {
    Scene& scene = TheScene();
    C3DView& view = *scene.view;
    const Reference ref = MakeReference(view);
    const platform::Bitmap& buffer = view.BackBuffer();
    QImage image(buffer.width(), buffer.height(), QImage::Format_RGB32);
    benchmeasure::Side ours, reference;
    for (auto _ : state) {
        benchmeasure::RunRound(
            ours,
            [&] {
                view.m_bRedrawBitmap = 1;
                view.RedrawBackBuffer();
            },
            reference,
            [&] {
                image.fill(Qt::white);
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(Qt::NoPen);
                for (size_t i = 0; i < ref.colors.size(); ++i) {
                    p.setBrush(QColor(ref.colors[i]));
                    p.drawPolygon(&ref.corners[3 * i], 3);
                }
                p.end();
                benchmark::DoNotOptimize(image.constBits());
            });
    }
    // The same picture both ways, or the comparison means nothing.
    long differing = 0;
    const QImage& mine = buffer.image();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            differing += (mine.pixel(x, y) & 0xFFFFFF) != (image.pixel(x, y) & 0xFFFFFF);
    benchmeasure::PairCounters(state, ours, "view", reference, "reference");
    state.counters["view_vs_reference"] = state.counters["ratio"];
    state.counters["differing_pixels"] = double(differing);
    state.counters["triangles"] = double(ref.colors.size());
}

BENCHMARK(BM_TinIntoBackBuffer)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
