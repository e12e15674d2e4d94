// Opening a 20000 x 20000 picture in an image document and scrolling across it in a
// 1600 x 1200 view at zoom 1 and 1/8. The picture stays in its file: the document maps it
// and its pyramid levels, and the view draws only the visible rows.
//
// Reference: drawing one screen from a 1600 x 1200 picture held in memory (the least a
// screen can cost); each scrolling benchmark reports its time per screen as a ratio to it.
// The open is set against reading the whole picture file once, which is what loading it
// whole would cost at least. peak_rss_MB is the process's peak resident memory so far.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/temp.h"
#include "platform/ui/testing/harness.h"
#include "views/image/image_doc.h"
#include "views/image/image_view.h"

namespace {

constexpr int kSide = 20000;
constexpr int kScreenWidth = 1600;
constexpr int kScreenHeight = 1200;

// The model folder with the picture: a grey gradient written row by row through the
// mapping, so making it never holds it in memory either.
struct Model {
    platform::ScopedTempFolder dir{"sw_image_view_bench"};
    std::unique_ptr<CMensuraDoc> doc;
    std::string picture;
    double firstOpenSeconds = 0;
    Model() {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        platform::testing::EnsureQtApplication();
        CModelSettings settings;
        settings.tempFolder = dir / "kestra/";
        doc = std::make_unique<CMensuraDoc>(settings);
        doc->m_modelFolder = dir / "model/";
        platform::CreateDirectories(doc->m_modelFolder);
        picture = doc->m_modelFolder + "large.bmp";
        CDib dib;
        if (!dib.CreateMappedImage(picture, kSide, kSide, 8, 256, true, -1))
            std::abort();
        for (int64_t row = 0; row < kSide; ++row) {
            uint8_t* p = dib.GetStoredRow(row);
            for (int x = 0; x < kSide; ++x)
                p[x] = uint8_t((x / 64 + row / 64) * 37);
        }
        if (!dib.CommitMappedImage())
            std::abort();
        dib.CloseMapFile();
        // The first open builds the pyramid levels; later opens reuse them.
        const auto start = std::chrono::steady_clock::now();
        auto first = Open();
        firstOpenSeconds = benchmeasure::Seconds(std::chrono::steady_clock::now() - start);
    }
    std::unique_ptr<CImageDoc> Open() {
        auto image = std::make_unique<CImageDoc>();
        image->m_pModelDoc = doc.get();
        if (!image->LoadImage(picture, false) || image->m_pyramid.size() != 11)
            std::abort();
        return image;
    }
};

Model& TheModel() {
    static Model model;
    return model;
}

// A view of the document, as large as a screen.
struct Screen {
    std::unique_ptr<CImageDoc> doc;
    CImageView* view;
    explicit Screen(double zoom) : doc(TheModel().Open()), view(new CImageView) {
        view->resize(kScreenWidth, kScreenHeight);
        doc->AddView(view);
        view->OnInitialUpdate();
        view->m_bFitToWindow = 0;
        view->SetZoom(zoom);
    }
    ~Screen() {
        doc->RemoveView(view);
        delete view;
    }
    void Paint() {
        view->Invalidate(true);
        view->UpdateWindow();
        benchmark::DoNotOptimize(view->backing().constBits());
    }
};

// One screen drawn from a picture in memory.
double ReferenceScreenSeconds() {
    static const double seconds = [] {
        TheModel();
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

// Reading the whole picture file once, in 1 MiB blocks.
double ReadWholeFileSeconds() {
    static const double seconds = [] {
        std::vector<char> block(1 << 20);
        const auto start = std::chrono::steady_clock::now();
        FILE* f = std::fopen(TheModel().picture.c_str(), "rb");
        if (f == nullptr)
            std::abort();
        while (std::fread(block.data(), 1, block.size(), f) == block.size()) {
        }
        std::fclose(f);
        return benchmeasure::Seconds(std::chrono::steady_clock::now() - start);
    }();
    return seconds;
}

void BM_OpenLargeImage(benchmark::State& state) {
    Model& model = TheModel();
    for (auto _ : state) {
        auto doc = model.Open();
        benchmark::DoNotOptimize(doc.get());
    }
    state.counters["first_open_s"] = model.firstOpenSeconds;
    state.counters["read_whole_file_s"] = ReadWholeFileSeconds();
    state.counters["first_open_ratio_to_read"] = model.firstOpenSeconds / ReadWholeFileSeconds();
    state.counters["peak_rss_MB"] = benchmeasure::PeakRssMiB();
}

// Scrolls screen by screen along rows of screens across the whole zoomed picture.
void Scroll(benchmark::State& state, double zoom) {
    Screen screen(zoom);
    const platform::Size total = screen.view->GetTotalSize();
    int x = 0, y = 0, screens = 0;
    std::chrono::steady_clock::duration spent{};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        screen.view->ScrollToPosition({x, y});
        screen.Paint();
        spent += std::chrono::steady_clock::now() - start;
        ++screens;
        x += kScreenWidth;
        if (x >= total.cx) {
            x = 0;
            y = y + kScreenHeight >= total.cy ? 0 : y + kScreenHeight;
        }
    }
    const double screenMs = benchmeasure::Seconds(spent) * 1000.0 / std::max(1, screens);
    state.counters["screen_ms"] = screenMs;
    state.counters["reference_screen_ms"] = ReferenceScreenSeconds() * 1000.0;
    state.counters["ratio_to_reference"] = screenMs / (ReferenceScreenSeconds() * 1000.0);
    state.counters["peak_rss_MB"] = benchmeasure::PeakRssMiB();
}

void BM_ScrollZoom1(benchmark::State& state) {
    Scroll(state, 1.0);
}
void BM_ScrollZoomEighth(benchmark::State& state) {
    Scroll(state, 0.125);
}
void BM_ReferenceScreenFromMemory(benchmark::State& state) {
    CDibEx memory;
    memory.CreateImage(kScreenWidth, kScreenHeight, 8, 256, true, 128);
    QImage target(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        platform::DC dc(&target, 96);
        memory.Draw(&dc, 0, 0, kScreenWidth, kScreenHeight);
    }
    state.counters["peak_rss_MB"] = benchmeasure::PeakRssMiB();
}

BENCHMARK(BM_OpenLargeImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceScreenFromMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScrollZoom1)->Unit(benchmark::kMillisecond)->Iterations(60);
BENCHMARK(BM_ScrollZoomEighth)->Unit(benchmark::kMillisecond)->Iterations(60);

}  // namespace
