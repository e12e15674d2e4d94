// Resampling and loading of a 6000 x 4000 photograph (24 megapixels, 72 MB of pixels), each
// kernel against a floor of the same work measured in the same run in alternating rounds:
// the nearest-neighbour kernels against a plain loop copying the same pixels, the BMP loads
// against mapping the same file (and reading the same cache lines), the JPEG load, scaled
// load and save against libjpeg driven directly with the pixels in the image's own order
// (no channel swap, one buffer). "ratio" is the median of the rounds' CPU time ratios (ours
// over the floor's), each side's own peak memory beside it. The box reductions are compared
// with cv::resize in sw_image_resample_opencv_bench; here they report their own time and
// peak.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "bench/bench_measure.h"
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

// A comparison's rounds, ours against the floor, with its counters.
template <class Ours, class Floor>
void Compare(benchmark::State& state, Ours&& ours, Floor&& floor) {
    benchmeasure::Side mine, plain;
    for (auto _ : state)
        benchmeasure::RunRound(mine, ours, plain, floor);
    benchmeasure::PairCounters(state, mine, "ours", plain, "floor");
}

// A kernel timed alone, with its own peak.
template <class Work>
void Alone(benchmark::State& state, Work&& work) {
    benchmeasure::Side mine;
    for (auto _ : state)
        benchmeasure::RunSide(mine, work);
    state.counters["ours_ms"] = benchmeasure::Median(mine.cpuMs);
    benchmeasure::MemoryCounters(state, mine, "ours");
}

// The nearest-neighbour floor: each target pixel copied from its source pixel through a
// column table, into a new block of the target's size.
void PlainNearest(int tw, int th, double fx, double fy) {
    const CDibEx& photo = Photo();
    const size_t stride = (static_cast<size_t>(tw) * 3 + 3) & ~size_t{3};
    std::vector<size_t> from(static_cast<size_t>(tw));
    for (int x = 0; x < tw; ++x)
        from[static_cast<size_t>(x)] = static_cast<size_t>(std::min(int(x * fx), kWidth - 1)) * 3;
    uint8_t* out = static_cast<uint8_t*>(std::malloc(stride * static_cast<size_t>(th)));
    CDibEx& source = const_cast<CDibEx&>(photo);
    for (int y = 0; y < th; ++y) {
        const uint8_t* in = source.GetStoredRow(kHeight - std::min(int(y * fy), kHeight - 1) - 1);
        uint8_t* to = out + static_cast<size_t>(th - y - 1) * stride;
        for (int x = 0; x < tw; ++x, to += 3) {
            const uint8_t* p = in + from[static_cast<size_t>(x)];
            to[0] = p[0];
            to[1] = p[1];
            to[2] = p[2];
        }
    }
    benchmark::DoNotOptimize(out);
    std::free(out);
}

void BM_ResampleHalf(benchmark::State& state) {
    Photo();
    Compare(
        state,
        [] {
            CDibEx target;
            benchmark::DoNotOptimize(target.Resample(&Photo(), 2.0, 2.0));
        },
        [] { PlainNearest(kWidth / 2, kHeight / 2, 2.0, 2.0); });
    SetPixels(state, 3000 * 2000);
}

void BM_ResampleToThumbnail(benchmark::State& state) {
    Photo();
    Compare(
        state,
        [] {
            CDibEx target;
            benchmark::DoNotOptimize(target.ResampleToSize(&Photo(), 160, 120));
        },
        [] { PlainNearest(160, 120, kWidth / 160.0, kHeight / 120.0); });
}

void BM_ShrinkByInteger(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    Photo();
    Alone(state, [n] {
        CDibEx target;
        benchmark::DoNotOptimize(target.ShrinkByInteger(&Photo(), n));
    });
    SetPixels(state, int64_t{kWidth} * kHeight);
}

void BM_ResampleBoxFilter(benchmark::State& state) {
    Photo();
    Alone(state, [] {
        CDibEx target;
        benchmark::DoNotOptimize(target.ResampleBoxFilter(&Photo(), 2.5, 2.5));
    });
    SetPixels(state, int64_t{kWidth} * kHeight);
}

// The file mapped whole, its header read; with every, each cache line of the pixels too.
uint64_t PlainMap(const std::string& path, bool every) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0)
        std::abort();
    const size_t size = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED)
        std::abort();
    const uint8_t* bytes = static_cast<const uint8_t*>(map);
    uint64_t sum = bytes[0] + bytes[54];
    if (every) {
        const size_t stride = static_cast<size_t>(kWidth) * 3;
        for (int y = 0; y < kHeight; ++y) {
            const uint8_t* row = bytes + 54 + static_cast<size_t>(y) * stride;
            for (size_t x = 0; x < stride; x += 64)
                sum += row[x];
        }
    }
    ::munmap(map, size);
    return sum;
}

// Opening maps the file: the cost is the headers, whatever the size.
void BM_LoadBmpMapped(benchmark::State& state) {
    const Files& files = TheFiles();
    Compare(
        state,
        [&] {
            CDibEx image;
            benchmark::DoNotOptimize(image.Load(files.bmp, {}));
        },
        [&] { benchmark::DoNotOptimize(PlainMap(files.bmp, false)); });
}

// Opening and reading every cache line of every row: the whole picture through the
// moving views, from the page cache.
void BM_LoadBmpAndReadAllRows(benchmark::State& state) {
    const Files& files = TheFiles();
    Compare(
        state,
        [&] {
            CDibEx image;
            image.Load(files.bmp, {});
            uint64_t sum = 0;
            for (int y = 0; y < kHeight; ++y) {
                const uint8_t* row = image.GetStoredRow(y);
                for (int x = 0; x < image.GetRowBytes(); x += 64)
                    sum += row[x];
            }
            benchmark::DoNotOptimize(sum);
        },
        [&] { benchmark::DoNotOptimize(PlainMap(files.bmp, true)); });
    SetPixels(state, int64_t{kWidth} * kHeight);
}

struct PlainJpegError {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

void PlainJpegExit(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<PlainJpegError*>(cinfo->err)->jump, 1);
}

// libjpeg decoding the file (scaled down by denom) straight into one block in the image's
// own channel order; the pixels decoded.
size_t PlainDecode(const std::string& path, unsigned denom) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        std::abort();
    jpeg_decompress_struct cinfo{};
    PlainJpegError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = PlainJpegExit;
    if (setjmp(err.jump))
        std::abort();
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.scale_num = 1;
    cinfo.scale_denom = denom;
    cinfo.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    const size_t stride = (static_cast<size_t>(cinfo.output_width) * 3 + 3) & ~size_t{3};
    const size_t h = cinfo.output_height;
    uint8_t* pixels = static_cast<uint8_t*>(std::malloc(stride * h));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + (h - 1 - cinfo.output_scanline) * stride;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    const size_t pixelsMade = static_cast<size_t>(cinfo.output_width) * h;
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    std::fclose(f);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    return pixelsMade;
}

void BM_LoadJpeg(benchmark::State& state) {
    const Files& files = TheFiles();
    size_t ours = 0, plain = 0;
    Compare(
        state,
        [&] {
            CDibEx image;
            benchmark::DoNotOptimize(image.Load(files.jpeg, {}));
            ours = static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height());
        },
        [&] { plain = PlainDecode(files.jpeg, 1); });
    if (ours != plain)
        state.SkipWithError("the decodes made different sizes");
    SetPixels(state, int64_t{kWidth} * kHeight);
}

void BM_LoadJpegScaled(benchmark::State& state) {
    const Files& files = TheFiles();
    size_t ours = 0, plain = 0;
    Compare(
        state,
        [&] {
            CDibEx image;
            benchmark::DoNotOptimize(image.LoadJpegScaled(files.jpeg, 160, 120));
            ours = static_cast<size_t>(image.Width()) * static_cast<size_t>(image.Height());
        },
        // 6000 / 160 is 37.5: libjpeg's largest reduction, an eighth, as the scaled load asks.
        [&] { plain = PlainDecode(files.jpeg, 8); });
    if (ours != plain)
        state.SkipWithError("the decodes made different sizes");
}

// libjpeg encoding the photograph's rows as they are stored, at the same quality, into a
// file written with stdio.
void PlainEncode(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    jpeg_compress_struct cinfo{};
    PlainJpegError err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = PlainJpegExit;
    if (setjmp(err.jump))
        std::abort();
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_EXT_BGR;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 100, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    CDibEx& photo = const_cast<CDibEx&>(Photo());
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = photo.GetStoredRow(kHeight - 1 - static_cast<int>(cinfo.next_scanline));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
}

void BM_SaveJpeg(benchmark::State& state) {
    const Files& files = TheFiles();
    Photo();
    Compare(
        state, [&] { benchmark::DoNotOptimize(Photo().SaveJpeg(files.dir / "out.jpg", 100)); },
        [&] { PlainEncode(files.dir / "plain.jpg"); });
    SetPixels(state, int64_t{kWidth} * kHeight);
}

}  // namespace

BENCHMARK(BM_ResampleHalf)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ResampleToThumbnail)->Unit(benchmark::kMillisecond)->Iterations(51);
BENCHMARK(BM_ShrinkByInteger)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_ResampleBoxFilter)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_LoadBmpMapped)->Unit(benchmark::kMicrosecond)->Iterations(201);
BENCHMARK(BM_LoadBmpAndReadAllRows)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_LoadJpeg)->Unit(benchmark::kMillisecond)->Iterations(9);
BENCHMARK(BM_LoadJpegScaled)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_SaveJpeg)->Unit(benchmark::kMillisecond)->Iterations(5);
