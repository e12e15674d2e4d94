// Ortho-image generation of a 10000 x 10000 grey image from three 4000 x 3000 photographs
// over a level TIN, tiled under a memory limit into a mapped file, against a plain loop
// that does the same per-pixel work in memory: the same DLT projection, window test, photo
// to pixel conversion and bilinear sample of every photograph nearer than the best so far,
// nearest projection centre kept. Both run in alternating rounds; the counters give the medians of
// both CPU times and of their ratios (ours / plain), each side's own peak memory (the growth of the
// resident size; ours writes into a mapped file, whose pages count there too), the peak of
// anonymous memory during our run (sampled at every progress step) against the one-tile need of the
// tiling rule, and how many pixels the two disagree on.
// SW_ORTHO_BENCH_SIZE sets another side length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_measure.h"
#include "core/tin/tin.h"
#include "orientation/elements/image_rectifier.h"
#include "platform/base/progress.h"
#include "platform/base/temp.h"
#include "surface/ortho_image.h"
#include "surface/tests/ortho_scene.h"

namespace {

using ortho_test::Camera;

// Anonymous resident memory of the process in bytes (RssAnon).
uint64_t AnonymousRss() {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "RssAnon:") {
            uint64_t kb = 0;
            status >> kb;
            return kb * 1024;
        }
        std::string rest;
        std::getline(status, rest);
    }
    return 0;
}

class PeakSampler : public platform::ProgressSink {
public:
    void SetRange(int, int) override {}
    void SetPos(int) override {
        if (++calls_ % 64 == 0)
            peak = std::max(peak, AnonymousRss());
    }
    void SetStatus(const std::string&) override { peak = std::max(peak, AnonymousRss()); }
    bool CheckCancelButton() override { return false; }
    uint64_t peak = 0;

private:
    uint64_t calls_ = 0;
};

// The plain loop: every pixel, every photograph, the nearest centre's sample.
void PlainLoop(const COrientation& o, const std::vector<CDib>& photos, double xmin, double ymax,
               double res, int w, int h, std::vector<uint8_t>& out) {
    out.assign(static_cast<size_t>(w) * h, 255);
    std::vector<CXYZ> wmin(photos.size()), wmax(photos.size());
    for (size_t k = 0; k < photos.size(); ++k) {
        const CImage& im = o.images[k];
        CXYZ a, b;
        im.PixelToPhoto(CXYZ(0, im.height - 1, 0), a, true);
        im.PixelToPhoto(CXYZ(im.width - 1, 0, 0), b, true);
        wmin[k] = a;
        wmax[k] = b;
    }
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col) {
            const double x = xmin + (col + 0.5) * res, y = ymax - (row + 0.5) * res;
            const CXYZ m(1000.0 * x - o.origin.x, 1000.0 * y - o.origin.y, -o.origin.z);
            double best = 1e300;
            for (size_t k = 0; k < photos.size(); ++k) {
                const CImage& im = o.images[k];
                // The distance first: a photograph no nearer than the best so far is not
                // projected at all.
                const double d = m.Distance(im.center);
                if (!(d < best))
                    continue;
                CXYZ p, q;
                if (!o.dlts[k].GroundToImage(m, p, true, 1e-12) || !(wmin[k].x < p.x) ||
                    !(p.x < wmax[k].x) || !(wmin[k].y < p.y) || !(p.y < wmax[k].y))
                    continue;
                if (!im.PhotoToPixel(p, q, true, im.pixelSize.x))
                    continue;
                unsigned char v;
                if (!GetPixelBilinear(photos[k], q.x, q.y, &v))
                    continue;
                best = d;
                out[static_cast<size_t>(row) * w + col] = v;
            }
        }
}

void BM_OrthoAgainstPlainLoop(benchmark::State& state) {
    const char* sizeText = std::getenv("SW_ORTHO_BENCH_SIZE");
    const int n = sizeText != nullptr && std::atoi(sizeText) > 0 ? std::atoi(sizeText) : 10000;
    const double ground = 100.0, res = ground / n;
    platform::ScopedTempFolder work("ortho_bench");
    std::vector<Camera> cameras;
    for (const double cx : {20.0, 50.0, 80.0}) {
        Camera c;
        c.x = cx;
        c.y = 50;
        c.height = 100;
        c.width = 4000;
        c.heightPx = 3000;
        c.focal = 20;
        c.pixel = 0.01;
        cameras.push_back(c);
    }
    std::vector<std::string> paths;
    for (size_t k = 0; k < cameras.size(); ++k) {
        paths.push_back(work / ("photo" + std::to_string(k) + ".bmp"));
        const auto pixels = ortho_test::RenderPhoto(cameras[k]);
        if (!ortho_test::WriteGreyBmp(paths[k], pixels, cameras[k].width, cameras[k].heightPx)) {
            state.SkipWithError("cannot write the photographs");
            return;
        }
    }
    COrientation orientation;
    ortho_test::MakeOrientation(cameras, paths, orientation);
    CTin tin;
    ortho_test::LevelTin(tin, 0, 0, ground, ground, 1);

    benchmeasure::Side ours, plain;
    uint64_t sampled = 0, need = 0;
    long long differing = 0;
    const std::string path = work / "ortho.bm$";
    for (auto _ : state) {
        COrthoImage ortho;
        std::vector<uint8_t> reference;
        bool ok = false;
        benchmeasure::RunRound(
            ours,
            [&] {
                PeakSampler sampler;
                ortho.progress = &sampler;
                ortho.workFolder = work.path();
                // Short of memory: the one-tile need is 10^8 x 15 bytes; tiles of 1024 follow.
                ortho.memoryLimit = 64u << 20;
                const uint64_t before = AnonymousRss();
                ok =
                    ortho.Prepare(&orientation, 0, &tin, 1, 0, 0, 0) &&
                    ortho.CreateMappedAndGenerate(path, 0, ground, 0, ground, res, res, 0, 0, 0, 0);
                ortho.progress = nullptr;
                sampled = std::max(sampled, sampler.peak > before ? sampler.peak - before : 0);
            },
            plain,
            [&] {
                // The plain loop reads the same photograph files, mapped as ours are.
                std::vector<CDib> photos(cameras.size());
                for (size_t k = 0; k < photos.size(); ++k)
                    photos[k].OpenMappedBmp(paths[k]);
                PlainLoop(orientation, photos, 0, ground, res, n, n, reference);
            });
        if (!ok) {
            state.SkipWithError("generation failed");
            return;
        }
        need = ortho.MemoryNeed(0);
        differing = 0;
        for (int row = 0; row < n; ++row) {
            const uint8_t* p = ortho.GetStoredRow(n - 1 - row);
            for (int col = 0; col < n; ++col)
                differing += p[col] != reference[static_cast<size_t>(row) * n + col] ? 1 : 0;
        }
        ortho.Empty();
        std::filesystem::remove(path);
    }
    benchmeasure::PairCounters(state, ours, "ours", plain, "plain");
    state.counters["ours_anon_peak_MB"] = static_cast<double>(sampled) / (1 << 20);
    state.counters["one_tile_need_MB"] = static_cast<double>(need) / (1 << 20);
    state.counters["differing_pixels"] = static_cast<double>(differing);
}

BENCHMARK(BM_OrthoAgainstPlainLoop)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace
