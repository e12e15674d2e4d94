// TIFF, BMP and pyramid work on a 10000 x 10000 RGB picture (300 MB of pixels), each
// against its reference in the same run:
// - TIFF write and read against libtiff doing the same conversion: the same strips of
//   two rows (red, green, blue, top row first) made from and put back into the bottom-up
//   blue-green-red rows of the picture.
// - BMP write against a raw write of the same bytes: one write call of the header and
//   the pixels, to an open file (the stream writer) and, as CDib::WriteBmp does, beside
//   the target with fsync and rename.
// - The pyramid of the picture mapped from its file (every level, halved each time, as
//   the image document builds it) against reading the picture file once.
//
// Each pair runs in alternating rounds in one benchmark: "ratio" is the median of the rounds'
// CPU time ratios (ours over the reference's), "wall_ratio" that of their wall times, each
// side's own peak memory beside them.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_measure.h"
#include "image/raster/dib.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"

namespace {

constexpr int kSide = 10000;
constexpr uint32_t kRowsPerStrip = 2;  // what our writer picks for 30,000-byte rows
constexpr int64_t kPixelBytes = int64_t{kSide} * kSide * 3;

struct Picture {
    platform::ScopedTempFolder dir{"sw_io_bench"};
    CDibEx image;
    std::string tiff = dir / "ours.tif";
    std::string bmp = dir / "picture.bmp";
    Picture() {
        image.CreateImage(kSide, kSide, 24, 0, false, 0);
        for (int y = 0; y < kSide; ++y) {
            uint8_t* row = image.GetStoredRow(y);
            for (int x = 0; x < 3 * kSide; ++x)
                row[x] = static_cast<uint8_t>((x * 7) ^ (y * 13));
        }
        if (!image.WriteTiff(tiff) || !image.WriteBmp(bmp))
            std::abort();
    }
};

Picture& ThePicture() {
    static Picture picture;
    return picture;
}

void Bytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * kPixelBytes);
}

void OpenForWriting(platform::File& file, const std::string& path) {
    if (!file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite |
                             platform::open_flags::kBinary)) {
        std::abort();
    }
}

// ---------------------------------------------------------------- TIFF

void TiffWrite() {
    Picture& p = ThePicture();
    platform::File file;
    OpenForWriting(file, p.dir / "write.tif");
    if (!p.image.WriteTiff(file))
        std::abort();
}

void LibtiffWrite() {
    Picture& p = ThePicture();
    const std::string path = p.dir / "libtiff.tif";
    std::vector<uint8_t> strip(kRowsPerStrip * 3 * kSide);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr)
        std::abort();
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t{kSide});
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t{kSide});
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip);
    for (uint32_t s = 0; s * kRowsPerStrip < uint32_t{kSide}; ++s) {
        for (uint32_t i = 0; i < kRowsPerStrip; ++i) {
            const uint8_t* row = p.image.GetStoredRow(kSide - 1 - (s * kRowsPerStrip + i));
            uint8_t* out = strip.data() + i * 3 * kSide;
            for (int x = 0; x < kSide; ++x) {
                out[3 * x] = row[3 * x + 2];
                out[3 * x + 1] = row[3 * x + 1];
                out[3 * x + 2] = row[3 * x];
            }
        }
        if (TIFFWriteEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size())) < 0) {
            std::abort();
        }
    }
    TIFFClose(tif);
}

void TiffRead() {
    Picture& p = ThePicture();
    platform::File file;
    if (!file.Open(p.tiff, platform::open_flags::kRead | platform::open_flags::kBinary))
        std::abort();
    CDibEx image;
    if (!image.ReadTiff(file, ""))
        std::abort();
    benchmark::DoNotOptimize(image.GetPixels());
}

void LibtiffRead() {
    Picture& p = ThePicture();
    TIFF* tif = TIFFOpen(p.tiff.c_str(), "r");
    if (tif == nullptr)
        std::abort();
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    const uint64_t stride = (uint64_t{width} * 3 + 3) & ~uint64_t{3};
    auto* pixels = static_cast<uint8_t*>(std::malloc(stride * height));
    std::vector<uint8_t> strip(static_cast<size_t>(TIFFStripSize(tif)));
    for (uint32_t s = 0; s < TIFFNumberOfStrips(tif); ++s) {
        const tmsize_t got =
            TIFFReadEncodedStrip(tif, s, strip.data(), static_cast<tmsize_t>(strip.size()));
        if (got < 0)
            std::abort();
        const uint32_t rows = static_cast<uint32_t>(got / (3 * width));
        for (uint32_t i = 0; i < rows; ++i) {
            const uint8_t* in = strip.data() + uint64_t{i} * 3 * width;
            uint8_t* out = pixels + (height - 1 - (s * rowsPerStrip + i)) * stride;
            for (uint32_t x = 0; x < width; ++x) {
                out[3 * x] = in[3 * x + 2];
                out[3 * x + 1] = in[3 * x + 1];
                out[3 * x + 2] = in[3 * x];
            }
        }
    }
    TIFFClose(tif);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
}

// ---------------------------------------------------------------- BMP

void BmpWriteStream() {
    Picture& p = ThePicture();
    platform::File file;
    OpenForWriting(file, p.dir / "stream.bmp");
    if (!p.image.Write(file))
        std::abort();
    file.Close();
}

// The header and the pixels of the picture's BMP file in one write call, to a new file.
void RawWrite(const std::string& path, bool durable) {
    Picture& p = ThePicture();
    const std::string side = durable ? path + ".new" : path;
    static const std::vector<uint8_t> head = [] {
        std::vector<uint8_t> bytes(kBmpFileHeaderSize + kBmpInfoHeaderSize);
        FILE* f = std::fopen(ThePicture().bmp.c_str(), "rb");
        if (f == nullptr || std::fread(bytes.data(), 1, bytes.size(), f) != bytes.size())
            std::abort();
        std::fclose(f);
        return bytes;
    }();
    const int fd = ::open(side.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()))
        std::abort();
    const uint8_t* pixels = p.image.GetPixels();
    for (int64_t done = 0; done < kPixelBytes;) {
        const ssize_t n = ::write(fd, pixels + done, static_cast<size_t>(kPixelBytes - done));
        if (n <= 0)
            std::abort();
        done += n;
    }
    if (durable && ::fsync(fd) != 0)
        std::abort();
    ::close(fd);
    if (durable && std::rename(side.c_str(), path.c_str()) != 0)
        std::abort();
}

void RawWriteOpen() {
    RawWrite(ThePicture().dir / "raw.bmp", false);
}

void BmpWriteFile() {
    Picture& p = ThePicture();
    if (!p.image.WriteBmp(p.dir / "saved.bmp"))
        std::abort();
}

void RawWriteDurable() {
    RawWrite(ThePicture().dir / "raw_durable.bmp", true);
}

// The picture mapped from its file for the mapped write's rounds, closed after them so that
// the pyramid maps it afresh.
std::unique_ptr<CDibEx>& MappedPicture() {
    static std::unique_ptr<CDibEx> mapped;
    return mapped;
}

// The mapped picture saved elsewhere (CDib::WriteMappedBmp, with fsync and rename).
void MappedBmpWriteFile() {
    Picture& p = ThePicture();
    if (!MappedPicture() || !MappedPicture()->WriteBmp(p.dir / "mapped_copy.bmp"))
        std::abort();
}

// ---------------------------------------------------------------- pyramid

int g_levels = 0;

void PyramidOfMappedPicture() {
    Picture& p = ThePicture();
    std::vector<CDibEx> pyramid(16);
    if (!pyramid[0].OpenMappedBmp(p.bmp))
        std::abort();
    int levels = 1;
    while (pyramid[levels - 1].Width() / 2 > 1 && pyramid[levels - 1].Height() / 2 > 1) {
        const std::string file = p.dir / ("level" + std::to_string(levels) + ".bmp");
        if (!pyramid[levels].ShrinkToBmpFile(&pyramid[levels - 1], file, 2))
            std::abort();
        ++levels;
    }
    g_levels = levels;
}

void ReadPictureFileOnce() {
    Picture& p = ThePicture();
    std::vector<char> block(1 << 20);
    const int fd = ::open(p.bmp.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        std::abort();
    uint64_t sum = 0;
    for (ssize_t n; (n = ::read(fd, block.data(), block.size())) > 0;)
        sum += static_cast<unsigned char>(block[static_cast<size_t>(n - 1)]);
    ::close(fd);
    benchmark::DoNotOptimize(sum);
}

// One level of the in-memory picture, by the library (ShrinkByInteger, the level
// reduction's arithmetic) and by the pixel-by-pixel loop it replaced (every window pixel
// summed in 64 bits, one division a byte), to show what the loop order alone gives.
void LevelReduction() {
    Picture& p = ThePicture();
    CDibEx level;
    if (!level.ShrinkByInteger(&p.image, 2))
        std::abort();
    benchmark::DoNotOptimize(level.GetPixels());
}

void LevelReductionPixelByPixel() {
    Picture& p = ThePicture();
    const int tw = kSide / 2;
    const int th = kSide / 2;
    const int64_t stride = (int64_t{tw} * 3 + 3) & ~int64_t{3};
    std::vector<uint8_t> out(static_cast<size_t>(stride * th));
    for (int i = 0; i < th; ++i) {
        const int top = std::max(2 * i - 1, 0);
        const int bottom = std::min(2 * i + 1, kSide - 1);
        uint8_t* o = out.data() + (th - i - 1) * stride;
        for (int j = 0; j < tw; ++j) {
            const int left = std::max(2 * j - 1, 0);
            const int right = std::min(2 * j + 1, kSide - 1);
            for (int b = 0; b < 3; ++b) {
                int64_t sum = 0;
                for (int y = top; y <= bottom; ++y) {
                    const uint8_t* row = p.image.GetStoredRow(kSide - y - 1);
                    for (int x = left; x <= right; ++x)
                        sum += row[3 * x + b];
                }
                const int64_t count = int64_t{right - left + 1} * (bottom - top + 1);
                o[3 * j + b] = static_cast<uint8_t>(sum / count);
            }
        }
    }
    benchmark::DoNotOptimize(out.data());
}

// Ours against the reference in alternating rounds, the picture made beforehand: CPU time of
// the calling thread (the kernel's copying and syncing included) and wall time, each side's
// own peak memory.
void Pair(benchmark::State& state, void (*ours)(), void (*reference)()) {
    Picture& p = ThePicture();
    if (ours == MappedBmpWriteFile) {
        MappedPicture() = std::make_unique<CDibEx>();
        if (!MappedPicture()->OpenMappedBmp(p.bmp))
            std::abort();
    }
    benchmeasure::Side mine, theirs;
    for (auto _ : state)
        benchmeasure::RunRound(mine, ours, theirs, reference);
    MappedPicture().reset();
    benchmeasure::PairCounters(state, mine, "ours", theirs, "reference");
    state.counters["wall_ratio"] =
        benchmeasure::Median(benchmeasure::Ratios(mine.wallMs, theirs.wallMs));
    if (ours == PyramidOfMappedPicture)
        state.counters["levels"] = g_levels;
    Bytes(state);
}

#define SW_IO_PAIR(name, ours, reference)          \
    BENCHMARK_CAPTURE(Pair, name, ours, reference) \
        ->Unit(benchmark::kMillisecond)            \
        ->Iterations(3)                            \
        ->UseRealTime()

SW_IO_PAIR(TiffWrite_vs_Libtiff, TiffWrite, LibtiffWrite);
SW_IO_PAIR(TiffRead_vs_Libtiff, TiffRead, LibtiffRead);
SW_IO_PAIR(BmpWriteStream_vs_RawWrite, BmpWriteStream, RawWriteOpen);
SW_IO_PAIR(BmpWriteFile_vs_RawWriteDurable, BmpWriteFile, RawWriteDurable);
SW_IO_PAIR(MappedBmpWriteFile_vs_RawWriteDurable, MappedBmpWriteFile, RawWriteDurable);
// Reading the picture once is the floor of every level made from it.
SW_IO_PAIR(PyramidOfMappedPicture_vs_ReadPictureFileOnce, PyramidOfMappedPicture,
           ReadPictureFileOnce);
// The pixel-by-pixel loop is the one the level reduction replaced, no floor: the ratio
// shows what the loop order alone gives.
SW_IO_PAIR(LevelReduction_vs_PixelByPixel, LevelReduction, LevelReductionPixelByPixel);

}  // namespace
