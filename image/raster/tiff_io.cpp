#include "image/raster/tiff_io.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/dib_header.h"
#include "image/raster/image_messages.h"
#include "image/raster/mapped_image_file.h"
#include "platform/base/byte_order.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"

namespace {

enum : uint16_t {
    kTagWidth = 256,
    kTagHeight = 257,
    kTagBitsPerSample = 258,
    kTagCompression = 259,
    kTagPhotometric = 262,
    kTagModel = 272,
    kTagStripOffsets = 273,
    kTagSamplesPerPixel = 277,
    kTagRowsPerStrip = 278,
    kTagStripByteCounts = 279,
    kTagPlanarConfig = 284,
    kTagSoftware = 305,
    kTagColorMap = 320,
    kTagSubIfds = 330,
};

enum : uint16_t { kTypeAscii = 2, kTypeShort = 3, kTypeLong = 4 };

constexpr uint16_t kNoTag = 0xFFFF;

// Where directory reading stopped: the texts the full reader shows for a refusal.
enum class TiffStatus { kOk, kSilent, kInvalid, kUnsupported, kPhotometric, kBitsPerSample };

enum class ReadMode { kFull, kReduced, kProbe };

bool ReadAt(ImageStream& file, uint64_t offset, void* buffer, size_t n) {
    return file.Seek(offset) && file.Read(buffer, n) == n;
}

// The numeric value of a one-value entry: a SHORT is left-justified in the value field.
uint32_t EntryValue(const TiffEntry& e) {
    return e.type == kTypeShort ? e.value & 0xFFFF : e.value;
}

// The parsed directory and what the readers need of it.
struct TiffImage {
    std::vector<TiffEntry> entries;
    uint16_t colorMap[768] = {};
    bool hasColorMap = false;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t photometric = 0;
    uint32_t samples = 1;  // samples read per source pixel
    uint32_t rowsPerStrip = 0;
    std::vector<uint64_t> strips;  // offsets of the strips of the plane that is read

    const TiffEntry* Find(uint16_t tag) const {
        uint16_t i = FindTiffTag(tag, static_cast<int>(entries.size()), entries.data());
        return i == kNoTag ? nullptr : &entries[i];
    }
    uint64_t RowBytes() const { return static_cast<uint64_t>(width) * samples; }
    // File offset of picture row r (counted from the top).
    uint64_t RowOffset(uint32_t r) const {
        return strips[r / rowsPerStrip] + static_cast<uint64_t>(r % rowsPerStrip) * RowBytes();
    }
};

TiffStatus ReadEntries(ImageStream& file, uint64_t offset, std::vector<TiffEntry>& entries) {
    uint8_t countBytes[2];
    if (!ReadAt(file, offset, countBytes, 2))
        return TiffStatus::kInvalid;
    uint16_t count = platform::GetLE16(countBytes);
    if (count == 0)
        return TiffStatus::kInvalid;
    std::vector<uint8_t> raw(static_cast<size_t>(count) * 12);
    if (file.Read(raw.data(), raw.size()) != raw.size())
        return TiffStatus::kInvalid;
    entries.resize(count);
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = raw.data() + 12 * i;
        entries[i] = {platform::GetLE16(p), platform::GetLE16(p + 2), platform::GetLE32(p + 4),
                      platform::GetLE32(p + 8)};
    }
    return TiffStatus::kOk;
}

// Reads the strip offsets of the entry: inline for one strip, else an array of SHORTs or
// LONGs at the value offset.
bool ReadStripOffsets(ImageStream& file, const TiffEntry& e, std::vector<uint64_t>& strips) {
    if (e.count == 0)
        return false;
    if (e.count == 1) {
        strips.assign(1, EntryValue(e));
        return true;
    }
    const size_t size = e.type == kTypeShort ? 2 : 4;
    if (e.count > file.GetLength() / size)
        return false;
    std::vector<uint8_t> raw(static_cast<size_t>(e.count) * size);
    if (!ReadAt(file, e.value, raw.data(), raw.size()))
        return false;
    strips.resize(e.count);
    for (uint32_t i = 0; i < e.count; ++i) {
        strips[i] = size == 2 ? platform::GetLE16(&raw[2 * i]) : platform::GetLE32(&raw[4 * i]);
    }
    return true;
}

// Directory reading common to the readers and the size probe.
TiffStatus ReadDirectory(ImageStream& file, ReadMode mode, TiffImage& t) {
    uint8_t header[8];
    if (!ReadAt(file, 0, header, sizeof header))
        return TiffStatus::kSilent;
    TiffStatus status = ReadEntries(file, platform::GetLE32(header + 4), t.entries);
    if (status != TiffStatus::kOk)
        return status;
    if (mode != ReadMode::kProbe) {
        const TiffEntry* compression = t.Find(kTagCompression);
        if (compression && EntryValue(*compression) != 1)
            return TiffStatus::kUnsupported;
        if (const TiffEntry* map = t.Find(kTagColorMap)) {
            uint8_t raw[1536];
            if (map->count < 768 || !ReadAt(file, map->value, raw, sizeof raw)) {
                return TiffStatus::kInvalid;
            }
            for (int i = 0; i < 768; ++i)
                t.colorMap[i] = platform::GetLE16(raw + 2 * i);
            t.hasColorMap = true;
        }
    }
    if (const TiffEntry* sub = t.Find(kTagSubIfds)) {
        bool follow = true;
        if (mode == ReadMode::kReduced) {
            // Some cameras keep the full picture in the main directory and a preview in the
            // sub-directory; their model name tells them apart.
            if (const TiffEntry* model = t.Find(kTagModel)) {
                uint8_t text[6] = {};
                if (model->count <= 4) {
                    for (int i = 0; i < 4; ++i)
                        text[i] = static_cast<uint8_t>(model->value >> (8 * i));
                } else if (!ReadAt(file, model->value, text, std::min<uint32_t>(model->count, 6))) {
                    return TiffStatus::kInvalid;
                }
                follow = text[4] != '6' && text[4] != '2';
            }
        }
        if (follow) {
            // One sub-directory's offset is held in the entry itself, several in an array.
            uint64_t offset = sub->value;
            if (sub->count > 1) {
                uint8_t raw[4];
                if (!ReadAt(file, sub->value, raw, 4))
                    return TiffStatus::kInvalid;
                offset = platform::GetLE32(raw);
            }
            std::vector<TiffEntry> subEntries;
            status = ReadEntries(file, offset, subEntries);
            if (status != TiffStatus::kOk)
                return status;
            t.entries.swap(subEntries);
        }
    }
    const TiffEntry* width = t.Find(kTagWidth);
    const TiffEntry* height = t.Find(kTagHeight);
    if (!width || !height)
        return TiffStatus::kSilent;
    t.width = EntryValue(*width);
    t.height = EntryValue(*height);
    if (mode == ReadMode::kProbe)
        return TiffStatus::kOk;

    const TiffEntry* photometric = t.Find(kTagPhotometric);
    const TiffEntry* offsets = t.Find(kTagStripOffsets);
    if (!photometric || !offsets)
        return TiffStatus::kSilent;
    t.photometric = EntryValue(*photometric);
    if (t.photometric > 3)
        return TiffStatus::kPhotometric;
    uint32_t bits = 1;
    if (const TiffEntry* b = t.Find(kTagBitsPerSample)) {
        bits = EntryValue(*b);
        if (b->count == 3) {
            uint8_t raw[6];
            if (!ReadAt(file, b->value, raw, sizeof raw))
                return TiffStatus::kInvalid;
            bits = platform::GetLE16(raw + 4);
        }
    }
    if (bits != 8)
        return TiffStatus::kBitsPerSample;
    if (t.width == 0 || t.height == 0)
        return TiffStatus::kInvalid;

    const TiffEntry* spp = t.Find(kTagSamplesPerPixel);
    const uint32_t samples = spp ? EntryValue(*spp) : 1;
    const TiffEntry* planar = t.Find(kTagPlanarConfig);
    const bool separate = t.photometric == 2 && planar && EntryValue(*planar) != 1;
    // Extra samples (alpha) would shift every pixel: such files are refused, not misread.
    if (t.photometric == 2 ? samples != 3 : samples != 1)
        return TiffStatus::kUnsupported;
    if (t.photometric == 3 && !t.hasColorMap)
        return TiffStatus::kInvalid;
    t.samples = separate ? 1 : samples;
    if (separate)
        t.photometric = 1;  // the first plane read as grey

    const TiffEntry* rps = t.Find(kTagRowsPerStrip);
    t.rowsPerStrip = rps ? EntryValue(*rps) : 0;
    if (t.rowsPerStrip == 0 || t.rowsPerStrip > t.height)
        t.rowsPerStrip = t.height;
    if (!ReadStripOffsets(file, *offsets, t.strips))
        return TiffStatus::kInvalid;
    const uint64_t needed = (static_cast<uint64_t>(t.height) + t.rowsPerStrip - 1) / t.rowsPerStrip;
    if ((separate ? t.strips.size() / 3 : t.strips.size()) < needed)
        return TiffStatus::kInvalid;
    t.strips.resize(needed);
    // Uncompressed rows must all be in the file; this also bounds every allocation below.
    if (t.RowBytes() * t.height > file.GetLength())
        return TiffStatus::kInvalid;
    return TiffStatus::kOk;
}

void ShowStatus(TiffStatus status, const std::string& name) {
    switch (status) {
        case TiffStatus::kInvalid:
            image_text::ShowWithPath(image_text::kInvalidTiff, name);
            break;
        case TiffStatus::kUnsupported:
            image_text::ShowWithPath(image_text::kUnsupportedTiff, name);
            break;
        case TiffStatus::kPhotometric:
            image_text::ShowWithPath(image_text::kUnsupportedPhotometric, name);
            break;
        case TiffStatus::kBitsPerSample:
            image_text::ShowWithPath(image_text::kUnsupportedBitsPerSample, name);
            break;
        default:
            break;
    }
}

// Colour table of 8-bit output: a grey ramp (inverted where white is zero) or the high
// bytes of the colour map.
void FillColorTable(const TiffImage& t, RgbQuad* table) {
    for (int i = 0; i < 256; ++i) {
        uint8_t v = static_cast<uint8_t>(t.photometric == 0 ? 255 - i : i);
        table[i] = {v, v, v, 0};
        if (t.photometric == 3) {
            table[i] = {static_cast<uint8_t>(t.colorMap[512 + i] >> 8),
                        static_cast<uint8_t>(t.colorMap[256 + i] >> 8),
                        static_cast<uint8_t>(t.colorMap[i] >> 8), 0};
        }
    }
}

// Bytes read ahead per call: few calls, and the block stays in the processor's cache
// until its rows are converted and copied out.
constexpr uint64_t kReadBlockBytes = 256u << 10;

// Exchanges the first and third byte of every three-byte pixel.
void SwapRedBlue(uint8_t* p, uint64_t pixels) {
    for (uint64_t x = 0; x < pixels; ++x, p += 3)
        std::swap(p[0], p[2]);
}

// Reads every picture row from the top down in chunks of at most 32 KiB when strips are
// large, handing each row (converted to blue, green, red for RGB) to the sink with its
// stored row number. The hook runs before each chunk; false from it stops the read.
bool ReadRows(ImageStream& file, const TiffImage& t,
              const std::function<bool(int64_t storedRow, const uint8_t* row)>& sink,
              const std::function<bool(int chunk, int chunks)>& beforeChunk) {
    const uint64_t rowBytes = t.RowBytes();
    uint32_t rowsPerChunk = t.rowsPerStrip;
    if (static_cast<uint64_t>(rowsPerChunk) * rowBytes >= 65536) {
        rowsPerChunk = static_cast<uint32_t>(std::max<uint64_t>(32768 / rowBytes, 1));
    }
    const uint32_t chunksPerStrip = (t.rowsPerStrip + rowsPerChunk - 1) / rowsPerChunk;
    const uint32_t lastStripRows = t.height - (t.strips.size() - 1) * t.rowsPerStrip;
    const int chunks = static_cast<int>((t.strips.size() - 1) * chunksPerStrip +
                                        (lastStripRows + rowsPerChunk - 1) / rowsPerChunk);
    // Chunks are read ahead in blocks of about 256 KiB: strips that follow one another in the
    // file then cost one read call per block. A chunk the block does not hold is read from
    // its own offset, as is any chunk of strips stored elsewhere; bytes already handed out
    // (and converted in place) are never handed out again, however the strips point.
    const uint64_t chunkBytes = uint64_t{rowsPerChunk} * rowBytes;
    std::vector<uint8_t> buffer(
        static_cast<size_t>(std::max(chunkBytes, std::min(kReadBlockBytes, file.GetLength()))));
    uint64_t bufferStart = 0;
    uint64_t bufferBytes = 0;
    uint64_t handedOut = 0;
    int chunk = 0;
    for (uint32_t top = 0; top < t.height;) {
        const uint32_t stripEnd = std::min<uint64_t>(
            (static_cast<uint64_t>(top) / t.rowsPerStrip + 1) * t.rowsPerStrip, t.height);
        const uint32_t rows = std::min(rowsPerChunk, stripEnd - top);
        if (beforeChunk && !beforeChunk(chunk, chunks))
            return false;
        const uint64_t at = t.RowOffset(top);
        const uint64_t need = uint64_t{rows} * rowBytes;
        if (at < handedOut || at - bufferStart > bufferBytes ||
            bufferBytes - (at - bufferStart) < need) {
            bufferStart = at;
            bufferBytes = file.Seek(at) ? file.Read(buffer.data(), buffer.size()) : 0;
            if (bufferBytes < need)
                return false;
        }
        handedOut = at + need;
        uint8_t* chunkRows = buffer.data() + (at - bufferStart);
        for (uint32_t i = 0; i < rows; ++i) {
            uint8_t* row = chunkRows + i * rowBytes;
            if (t.samples == 3)
                SwapRedBlue(row, rowBytes / 3);
            if (!sink(static_cast<int64_t>(t.height) - 1 - (top + i), row))
                return false;
        }
        top += rows;
        ++chunk;
    }
    return true;
}

}  // namespace

uint16_t FindTiffTag(uint16_t tag, int count, const TiffEntry* entries) {
    for (int i = 0; i < count && i < kNoTag; ++i) {
        if (entries[i].tag == tag)
            return static_cast<uint16_t>(i);
    }
    return kNoTag;
}

void* ReadTiffImage(ImageStream& file, CMappedImageFile* target, const std::string& name,
                    platform::ProgressSink* progress) {
    TiffImage t;
    TiffStatus status = ReadDirectory(file, ReadMode::kFull, t);
    if (status != TiffStatus::kOk) {
        ShowStatus(status, name);
        file.Abort();
        return nullptr;
    }
    const int bytesPerPixel = t.samples == 3 ? 3 : 1;
    const uint64_t tableBytes = bytesPerPixel == 1 ? 1024 : 0;
    // In memory, rows of a multiple of four bytes need no padding; a cache keeps them all.
    const uint64_t width = target ? t.width : t.width & ~3u;
    const uint64_t outRowBytes = width * bytesPerPixel;
    const uint64_t copyBytes = width * bytesPerPixel;
    const uint64_t headerBytes = target ? kBmpFileHeaderSize + kBmpInfoHeaderSize + tableBytes
                                        : kBmpInfoHeaderSize + tableBytes + outRowBytes * t.height;
    if (width > INT32_MAX || t.height > INT32_MAX) {
        ShowStatus(TiffStatus::kUnsupported, name);
        file.Abort();
        return nullptr;
    }
    if (!AcceptImagePixels(t.width, t.height)) {
        file.Abort();
        return nullptr;
    }
    auto* block = static_cast<uint8_t*>(std::malloc(headerBytes));
    if (block == nullptr) {
        image_text::ReportOutOfMemory();
        image_text::Show(image_text::kCannotAllocate, true);
        file.Abort();
        return nullptr;
    }
    std::memset(block, 0, target ? headerBytes : kBmpInfoHeaderSize + tableBytes);
    uint64_t stride = DibRowStride(width, 8 * bytesPerPixel);
    if (target) {
        target->SetLayout(headerBytes, stride, 0);
        if (!target->SetPlaneRows(t.height, 0)) {
            std::free(block);
            image_text::Show(image_text::kCannotAllocate, true);
            file.Abort();
            return nullptr;
        }
    }
    BitmapInfoHeader h = {};
    h.biSize = kBmpInfoHeaderSize;
    h.biWidth = static_cast<int32_t>(width);
    h.biHeight = static_cast<int32_t>(t.height);
    h.biPlanes = 1;
    h.biBitCount = static_cast<uint16_t>(8 * bytesPerPixel);
    h.biClrUsed = t.photometric == 3 ? 256 : 0;
    std::memcpy(block, &h, sizeof h);
    if (tableBytes)
        FillColorTable(t, reinterpret_cast<RgbQuad*>(block + kBmpInfoHeaderSize));
    uint8_t* bits = block + kBmpInfoHeaderSize + tableBytes;
    const std::string status_text =
        platform::LoadString(image_text::kIntermediateFile, image_text::kTexts);
    bool ok = ReadRows(
        file, t,
        [&](int64_t stored, const uint8_t* row) {
            if (!target) {
                std::memcpy(bits + stored * outRowBytes, row, copyBytes);
                return true;
            }
            uint8_t* dst = target->GetRowPtr(static_cast<uint64_t>(stored), 0);
            if (dst == nullptr)
                return false;
            std::memcpy(dst, row, copyBytes);
            return true;
        },
        [&](int chunk, int chunks) {
            if (!target || !progress)
                return true;
            if (chunk == 0) {
                progress->SetStatus(status_text);
                progress->SetRange(0, chunks);
            }
            if (progress->CheckCancelButton())
                return false;
            progress->SetPos(chunk + 1);
            return true;
        });
    if (!ok) {
        std::free(block);
        file.Abort();
        return nullptr;
    }
    file.Close();
    return block;
}

void* ReadTiffReduced(ImageStream& file, int maxWidth, int maxHeight) {
    TiffImage t;
    if (ReadDirectory(file, ReadMode::kReduced, t) != TiffStatus::kOk || maxWidth <= 0 ||
        maxHeight <= 0) {
        file.Abort();
        return nullptr;
    }
    const int w4 = static_cast<int>(std::min<uint32_t>(t.width & ~3u, 1u << 30));
    const int h4 = static_cast<int>(std::min<uint32_t>(t.height & ~3u, 1u << 30));
    int outW = maxWidth;
    int outH = maxHeight;
    if (maxWidth > w4 && maxHeight > h4) {
        outW = w4;
        outH = h4;
    }
    if (outW <= 0 || outH <= 0) {
        file.Abort();
        return nullptr;
    }
    // Rows at the padded stride the image reads them with, whatever width was asked for.
    const uint64_t outRow = static_cast<uint64_t>(DibRowStride(outW, 24));
    auto* block = static_cast<uint8_t*>(std::malloc(kBmpInfoHeaderSize + outRow * outH));
    if (block == nullptr) {
        file.Abort();
        return nullptr;
    }
    BitmapInfoHeader h = {};
    h.biSize = kBmpInfoHeaderSize;
    h.biWidth = outW;
    h.biHeight = outH;
    h.biPlanes = 1;
    h.biBitCount = 24;
    std::memcpy(block, &h, sizeof h);
    RgbQuad table[256];
    FillColorTable(t, table);
    uint8_t* bits = block + kBmpInfoHeaderSize;
    const uint32_t vstep = std::max<uint32_t>(t.height / outH, 1);
    const double hstep = static_cast<double>(w4) / outW;
    std::vector<uint8_t> row(t.RowBytes());
    for (int j = 0; j < outH; ++j) {
        const uint64_t sourceRow = static_cast<uint64_t>(j) * vstep;
        if (sourceRow >= t.height ||
            !ReadAt(file, t.RowOffset(static_cast<uint32_t>(sourceRow)), row.data(), row.size())) {
            std::free(block);
            file.Abort();
            return nullptr;
        }
        uint8_t* out = bits + (outH - 1 - j) * outRow;
        for (int i = 0; i < outW; ++i, out += 3) {
            const uint64_t x = std::min<uint64_t>(static_cast<uint64_t>(i * hstep), t.width - 1);
            if (t.samples == 3) {
                const uint8_t* p = &row[3 * x];
                out[0] = p[2];
                out[1] = p[1];
                out[2] = p[0];
            } else {
                const RgbQuad& q = table[row[x]];
                out[0] = q.rgbBlue;
                out[1] = q.rgbGreen;
                out[2] = q.rgbRed;
            }
        }
    }
    file.Close();
    return block;
}

void ProbeTiffStream(ImageStream& file, const std::string& name, int& width, int& height) {
    width = height = 0;
    TiffImage t;
    TiffStatus status = ReadDirectory(file, ReadMode::kProbe, t);
    if (status == TiffStatus::kOk) {
        width = static_cast<int>(std::min<uint32_t>(t.width, INT32_MAX));
        height = static_cast<int>(std::min<uint32_t>(t.height, INT32_MAX));
    } else {
        ShowStatus(status, name);
    }
    file.Abort();
}

// ---------------------------------------------------------------- writer

namespace {

// Bytes converted before each write call of the writer: few calls, and a block small
// enough to stay in the processor's cache between its conversion and its copy.
constexpr uint64_t kWriteBlockBytes = 256u << 10;

// Writes a row of three-byte pixels with red and blue exchanged.
void BgrToRgb(const uint8_t* in, uint8_t* out, uint32_t width) {
    for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
        out[0] = in[2];
        out[1] = in[1];
        out[2] = in[0];
    }
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

void PutEntry(std::vector<uint8_t>& out, uint16_t tag, uint16_t type, uint32_t count,
              uint32_t value) {
    Put16(out, tag);
    Put16(out, type);
    Put32(out, count);
    Put32(out, value);
}

// A side that fits a SHORT is written as one, as readers of 16-bit sides expect; larger
// sides need a LONG.
void PutSide(std::vector<uint8_t>& out, uint16_t tag, uint32_t side) {
    PutEntry(out, tag, side > 0xFFFF ? kTypeLong : kTypeShort, 1, side);
}

}  // namespace

bool WriteTiffImage(ImageStream& file, const CDib& image) {
    const BitmapInfoHeader* header = image.GetHeader();
    const int bits = image.GetBitCount();
    if (header == nullptr || (bits != 8 && bits != 24) || image.Width() <= 0 ||
        image.Height() <= 0) {
        file.Abort();
        return false;
    }
    enum Kind { kGrey, kPalette, kRgb };
    Kind kind = kRgb;
    if (image.GetColorEntries() == 256)
        kind = header->biClrUsed == 256 ? kPalette : kGrey;
    if (bits == 24)
        kind = kRgb;
    const uint32_t width = image.Width();
    const uint32_t height = image.Height();
    const uint64_t rowBytes = kind == kRgb ? 3ull * width : width;
    uint32_t rowsPerStrip = 16;
    // Strips of at most 64 KiB; a single row longer than that makes a strip of its own.
    while (rowsPerStrip > 1 && rowsPerStrip * rowBytes > 0xFFFF)
        rowsPerStrip /= 2;
    const uint32_t strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    if (rowBytes * rowsPerStrip > 0xFFFFFFFFull ||
        rowBytes * height > 0xFFFFFFFFull - 4096 - 8ull * strips) {
        file.Abort();
        return false;
    }
    auto stripBytes = [&](uint32_t s) {
        uint32_t rows =
            s + 1 < strips || height % rowsPerStrip == 0 ? rowsPerStrip : height % rowsPerStrip;
        return static_cast<uint32_t>(rows * rowBytes);
    };

    std::vector<uint8_t> out;
    const uint32_t ifd = kind == kPalette ? 1544 : 8;
    out.insert(out.end(), {'I', 'I'});
    Put16(out, 42);
    Put32(out, ifd);
    const RgbQuad* table = image.GetColorTable();
    if (kind == kPalette) {
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < 256; ++i) {
                uint8_t v = c == 0   ? table[i].rgbRed
                            : c == 1 ? table[i].rgbGreen
                                     : table[i].rgbBlue;
                Put16(out, static_cast<uint16_t>(v * 257));
            }
        }
    }
    const uint32_t software = kind == kPalette ? 1682 : 134;
    const uint32_t arrays = kind == kPalette ? 1704 : 150;
    const uint32_t data = arrays + 8 * strips;
    const uint32_t offsetsValue = strips > 1 ? arrays : data;
    const uint32_t countsValue = strips > 1 ? arrays + 4 * strips : stripBytes(0);
    Put16(out, kind == kPalette ? 11 : 10);
    PutSide(out, kTagWidth, width);
    PutSide(out, kTagHeight, height);
    PutEntry(out, kTagBitsPerSample, kTypeShort, 1, 8);
    PutEntry(out, kTagCompression, kTypeShort, 1, 1);
    PutEntry(out, kTagPhotometric, kTypeShort, 1, kind == kPalette ? 3 : kind == kGrey ? 1 : 2);
    PutEntry(out, kTagStripOffsets, kTypeLong, strips, offsetsValue);
    if (kind != kPalette)
        PutEntry(out, kTagSamplesPerPixel, kTypeShort, 1, kind == kRgb ? 3 : 1);
    PutEntry(out, kTagRowsPerStrip, kTypeLong, 1, rowsPerStrip);
    PutEntry(out, kTagStripByteCounts, kTypeLong, strips, countsValue);
    if (kind == kPalette)
        PutEntry(out, kTagPlanarConfig, kTypeShort, 1, 1);
    PutEntry(out, kTagSoftware, kTypeAscii, 16, software);
    if (kind == kPalette)
        PutEntry(out, kTagColorMap, kTypeShort, 768, 8);
    Put32(out, 0);
    const char name[16] = "Q.V.W.";
    out.insert(out.end(), name, name + 16);
    if (kind == kPalette) {
        for (int i = 0; i < 3; ++i)
            Put16(out, 8);
    }
    for (uint32_t s = 0; s < strips; ++s)
        Put32(out, data + static_cast<uint32_t>(s * rowsPerStrip * rowBytes));
    for (uint32_t s = 0; s < strips; ++s)
        Put32(out, stripBytes(s));
    if (!file.Seek(0) || !file.Write(out.data(), out.size())) {
        file.Abort();
        image_text::Show(image_text::kFailedToSaveImage, true);
        return false;
    }

    // Strips follow one another in the file, so whole runs of them are converted into one
    // buffer of about 256 KiB and written with one call.
    const uint64_t stripsPerWrite =
        std::max<uint64_t>(kWriteBlockBytes / (uint64_t{rowsPerStrip} * rowBytes), 1);
    std::vector<uint8_t> buffer(
        static_cast<size_t>(std::min<uint64_t>(stripsPerWrite, strips) * rowsPerStrip * rowBytes));
    const int entries = image.GetColorEntries();
    for (uint32_t first = 0; first < strips;) {
        const uint32_t last =
            static_cast<uint32_t>(std::min<uint64_t>(first + stripsPerWrite, strips));
        const uint64_t topRow = uint64_t{first} * rowsPerStrip;
        const uint64_t endRow = std::min<uint64_t>(uint64_t{last} * rowsPerStrip, height);
        // The block's rows in one run of the image where they lie together (always in
        // memory, within a view when mapped): picture rows run downwards through it from
        // its last stored row. Otherwise each row is fetched by itself.
        const uint8_t* run = nullptr;
        const int64_t blockRows = static_cast<int64_t>(endRow - topRow);
        if (image.GetStoredRun(static_cast<int64_t>(height - endRow), blockRows, &run) != blockRows)
            run = nullptr;
        const int64_t stride = image.GetRowBytes();
        uint8_t* dst = buffer.data();
        for (uint64_t top = topRow; top < endRow; ++top, dst += rowBytes) {
            const uint8_t* row = run != nullptr
                                     ? run + static_cast<int64_t>(endRow - 1 - top) * stride
                                     : image.GetStoredRow(static_cast<int64_t>(height - 1 - top));
            if (row == nullptr) {
                file.Abort();
                return false;
            }
            if (bits == 24) {
                BgrToRgb(row, dst, width);
            } else if (kind == kRgb) {
                // An 8-bit image with a short colour table: its colours, one RGB triple each.
                for (uint32_t x = 0; x < width; ++x) {
                    RgbQuad q = row[x] < entries ? table[row[x]] : RgbQuad{0, 0, 0, 0};
                    dst[3 * x] = q.rgbRed;
                    dst[3 * x + 1] = q.rgbGreen;
                    dst[3 * x + 2] = q.rgbBlue;
                }
            } else {
                std::memcpy(dst, row, width);
            }
        }
        if (!file.Write(buffer.data(), static_cast<size_t>(dst - buffer.data()))) {
            file.Abort();
            return false;
        }
        first = last;
    }
    return file.Close();
}

// ---------------------------------------------------------------- CDib entry points

namespace {

// Gives the packed image to the image, or frees it when the image refuses it (a picture
// narrower than four columns keeps no column in memory).
bool AttachPacked(CDib& image, void* block) {
    if (block == nullptr)
        return false;
    if (image.AttachMemory(block, true, false))
        return true;
    std::free(block);
    return false;
}

}  // namespace

bool CDib::ReadTiffFile(ImageStream& file, const std::string& name) {
    Empty();
    return AttachPacked(*this, ReadTiffImage(file, nullptr, name));
}

bool CDib::ReadTiffToMemory(ImageStream& file, int maxWidth, int maxHeight) {
    Empty();
    return AttachPacked(*this, ReadTiffReduced(file, maxWidth, maxHeight));
}

bool CDib::WriteTiff(ImageStream& file) const {
    if (header_ == nullptr || pixels_ == nullptr)
        return false;
    return WriteTiffImage(file, *this);
}

bool CDib::ReadTiff(platform::File& file, const std::string& cachePath,
                    platform::ProgressSink* progress) {
    FileImageStream stream(file);
    const std::string name = file.GetFileName();
    if (cachePath.empty())
        return ReadTiffFile(stream, name);
    Empty();
    // The cache is decoded beside its name and renamed there once whole, so a cache cut short
    // is never taken for a complete one newer than its source.
    auto side = std::make_unique<platform::SiblingFile>(cachePath);
    mapFile_.SetLayout(0, 1, 0);
    if (side->path().empty() || !mapFile_.CreateFile(side->path(), 1))
        return false;
    void* block = ReadTiffImage(stream, &mapFile_, name, progress);
    if (block == nullptr) {
        mapFile_.CloseAndDelete();
        Empty();
        return false;
    }
    SetOwnedHeader(static_cast<BitmapInfoHeader*>(block));
    colorEntries_ = static_cast<int32_t>(DibNumColors(block));
    ComputeMetrics();
    MakePalette();
    pixels_ = mapFile_.GetRowPtr(0, 0);
    pixelOwnership_ = kDibBorrowed;
    if (pixels_ == nullptr || !WriteMappedBmpHeader()) {
        mapFile_.CloseAndDelete();
        Empty();
        return false;
    }
    mappedSide_ = std::move(side);
    return CommitMappedImage();
}

bool CDib::ReadTiffToMemory(platform::File& file, int maxWidth, int maxHeight) {
    FileImageStream stream(file);
    return ReadTiffToMemory(stream, maxWidth, maxHeight);
}

bool CDib::WriteTiff(platform::File& file) const {
    FileImageStream stream(file);
    return WriteTiff(stream);
}

bool CDib::WriteTiff(const std::string& path) const {
    platform::SiblingFile side(path);
    if (side.path().empty())
        return false;
    platform::File file;
    platform::FileException error(platform::FileException::Cause::None, {});
    if (!file.OpenSide(side, platform::open_flags::kWrite | platform::open_flags::kBinary,
                       &error)) {
        image_text::ReportFileException(error);
        return false;
    }
    // A full disk or a failing device is named with the file, whatever the stream caught.
    if (!WriteTiff(file)) {
        if (file.FirstFailure().cause() != platform::FileException::Cause::None)
            image_text::ReportFileException(file.FirstFailure());
        return false;
    }
    try {
        file.Close();
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
    if (!side.Commit()) {
        image_text::ReportFileException(platform::FileException(
            platform::FileException::CauseFromErrno(side.error()), path, side.error()));
        return false;
    }
    return true;
}

void ProbeTiffSize(const std::string& path, int& width, int& height) {
    width = height = 0;
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kShareDenyWrite |
                             platform::open_flags::kBinary)) {
        return;
    }
    FileImageStream stream(file);
    ProbeTiffStream(stream, file.GetFileName(), width, height);
}

bool GetTiffImageSize(const std::string& path, int& width, int& height) {
    ProbeTiffSize(path, width, height);
    return true;
}
