// Resampling and loading of a 6000 x 4000 photograph (24 megapixels, 72 MB of pixels).
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "image/raster/dib.h"
#include "platform/base/temp.h"

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

const CDibEx& Photo() {
    static const CDibEx photo = [] {
        CDibEx image;
        image.CreateImage(kWidth, kHeight, 24, 0, false, 0);
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = image.GetStoredRow(y);
            for (int x = 0; x < kWidth; ++x) {
                row[3 * x] = static_cast<uint8_t>(128 + 90 * std::sin(x * 0.01));
                row[3 * x + 1] = static_cast<uint8_t>(128 + 90 * std::cos(y * 0.013));
                row[3 * x + 2] = static_cast<uint8_t>((x ^ y) & 0xFF);
            }
        }
        return image;
    }();
    return photo;
}

struct Files {
    platform::ScopedTempFolder dir{"sw_bench"};
    std::string bmp = dir / "photo.bmp";
    std::string jpeg = dir / "photo.jpg";
    Files() {
        Photo().WriteBmp(bmp);
        Photo().SaveJpeg(jpeg, 100);
    }
};

const Files& TheFiles() {
    static const Files files;
    return files;
}

void SetPixels(benchmark::State& state, int64_t pixels) {
    state.SetItemsProcessed(state.iterations() * pixels);
}

void BM_ResampleHalf(benchmark::State& state) {
    CDibEx target;
    for (auto _ : state)
        benchmark::DoNotOptimize(target.Resample(&Photo(), 2.0, 2.0));
    SetPixels(state, 3000 * 2000);
}

void BM_ResampleToThumbnail(benchmark::State& state) {
    CDibEx target;
    for (auto _ : state)
        benchmark::DoNotOptimize(target.ResampleToSize(&Photo(), 160, 120));
}

void BM_ShrinkByInteger(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    CDibEx target;
    for (auto _ : state)
        benchmark::DoNotOptimize(target.ShrinkByInteger(&Photo(), n));
    SetPixels(state, int64_t{kWidth} * kHeight);
}

void BM_ResampleBoxFilter(benchmark::State& state) {
    CDibEx target;
    for (auto _ : state)
        benchmark::DoNotOptimize(target.ResampleBoxFilter(&Photo(), 2.5, 2.5));
    SetPixels(state, int64_t{kWidth} * kHeight);
}

// Opening maps the file: the cost is the headers, whatever the size.
void BM_LoadBmpMapped(benchmark::State& state) {
    const Files& files = TheFiles();
    for (auto _ : state) {
        CDibEx image;
        benchmark::DoNotOptimize(image.Load(files.bmp, {}));
    }
}

// Opening and reading every cache line of every row: the whole picture through the
// moving views, from the page cache.
void BM_LoadBmpAndReadAllRows(benchmark::State& state) {
    const Files& files = TheFiles();
    for (auto _ : state) {
        CDibEx image;
        image.Load(files.bmp, {});
        uint64_t sum = 0;
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* row = image.GetStoredRow(y);
            for (int x = 0; x < image.GetRowBytes(); x += 64)
                sum += row[x];
        }
        benchmark::DoNotOptimize(sum);
    }
    SetPixels(state, int64_t{kWidth} * kHeight);
}

void BM_LoadJpeg(benchmark::State& state) {
    const Files& files = TheFiles();
    for (auto _ : state) {
        CDibEx image;
        benchmark::DoNotOptimize(image.Load(files.jpeg, {}));
    }
    SetPixels(state, int64_t{kWidth} * kHeight);
}

void BM_LoadJpegScaled(benchmark::State& state) {
    const Files& files = TheFiles();
    for (auto _ : state) {
        CDibEx image;
        benchmark::DoNotOptimize(image.LoadJpegScaled(files.jpeg, 160, 120));
    }
}

void BM_SaveJpeg(benchmark::State& state) {
    const Files& files = TheFiles();
    for (auto _ : state)
        benchmark::DoNotOptimize(Photo().SaveJpeg(files.dir / "out.jpg", 100));
    SetPixels(state, int64_t{kWidth} * kHeight);
}

}  // namespace

BENCHMARK(BM_ResampleHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleToThumbnail)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkByInteger)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResampleBoxFilter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadBmpMapped)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadBmpAndReadAllRows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LoadJpegScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond);
