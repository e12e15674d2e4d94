// TIFF images read whole or as thumbnails into packed images, the size of a TIFF, and the
// focal length of an EXIF block. Every count, offset and size comes from the file and is
// used only after it has been checked against what the reader holds.
#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "calib/image/dib.h"
#include "calib/image/image_messages.h"
#include "platform/base/byte_order.h"

namespace lensfit {

namespace {

// Tags of both kinds of block: kExifIfdPointer and kFocalLength are looked up by ReadFocalLength,
// the others by ReadLayout.
enum Tag : uint16_t {
    kImageWidth = 256,
    kImageLength = 257,
    kBitsPerSample = 258,
    kCompression = 259,
    kPhotometric = 262,
    kModel = 272,
    kStripOffsets = 273,
    kRowsPerStrip = 278,
    kPlanarConfiguration = 284,
    kColorMap = 320,
    kSubIfds = 330,
    kExifIfdPointer = 34665,
    kFocalLength = 37386,
};

constexpr uint16_t kTypeShort = 3;

// Size takes width and length alone, so it skips the compression test, the colour map and the
// model. Thumbnail returns without a message for an empty IFD or compressed rows, where Full shows
// one.
enum class Reader { Full, Thumbnail, Size };

// A read that ends early is a damaged file, as a file exception is.
struct ShortRead {};

// A short read throws, so the parsing code goes on without testing each read. The public readers
// below catch ShortRead beside FileException and turn both into their failure result.
void ReadExactly(platform::File& file, void* buffer, size_t bytes) {
    if (file.Read(buffer, bytes) != bytes)
        throw ShortRead{};
}

uint16_t Get16(const uint8_t* p, bool big) {
    return big ? platform::GetBE16(p) : platform::GetLE16(p);
}

uint32_t Get32(const uint8_t* p, bool big) {
    return big ? platform::GetBE32(p) : platform::GetLE32(p);
}

// An IFD at the file's position: its entry count and entries.
std::vector<TiffEntry> ReadEntries(platform::File& file, bool big) {
    uint8_t count[2];
    ReadExactly(file, count, 2);
    const uint16_t n = Get16(count, big);
    // The count has 16 bits, so a damaged one asks for at most 65535 x 12 = 786420 bytes before
    // the read fails.
    std::vector<uint8_t> raw(size_t(n) * 12);
    ReadExactly(file, raw.data(), raw.size());
    std::vector<TiffEntry> entries(n);
    for (size_t i = 0; i < n; ++i) {
        const uint8_t* e = raw.data() + 12 * i;
        entries[i] = {Get16(e, big), Get16(e + 2, big), Get32(e + 4, big), Get32(e + 8, big)};
    }
    return entries;
}

// The pointer leads into the vector handed in. Reading another IFD into that vector ends its life,
// so take the value out or search again.
const TiffEntry* Find(const std::vector<TiffEntry>& entries, uint16_t tag) {
    const int i = FindTiffTag(tag, static_cast<int>(entries.size()), entries.data());
    return i < 0 ? nullptr : &entries[i];
}

// A SHORT value lies in the first two bytes of the value field, a LONG in all four.
uint32_t ValueOf(const TiffEntry& e) {
    // The mask keeps the low half, where the first two bytes land in a little-endian read. In a
    // big-endian block a SHORT would lie in the high half; ReadLayout, where the calls are, reads
    // little-endian throughout.
    return e.type == kTypeShort ? e.value & 0xFFFF : e.value;
}

// What the image readers take from the IFD; the file stands at the first pixel row after.
struct TiffLayout {
    uint32_t width = 0;
    uint32_t length = 0;
    uint32_t strips = 0;
    uint32_t rowsPerStrip = 0;
    int photometric = 0;
    int samples = 1;
    bool hasColorMap = false;
    // Three runs of 256 two-byte values, red, green and blue: 3 x 256 x 2 = 1536 bytes.
    std::array<uint8_t, 1536> colorMap{};
};

// The shared IFD steps of the readers. False when the file is refused; the refusals
// that have a message have shown it.
bool ReadLayout(platform::File& file, Reader reader, TiffLayout& t, TiffSizeReport* report) {
    const bool full = reader == Reader::Full;
    const std::string name = file.GetFileName();
    uint8_t header[8];
    if (file.Read(header, 8) < 8)
        return false;
    file.Seek(Get32(header + 4, false), platform::SeekFrom::Begin);
    std::vector<TiffEntry> entries = ReadEntries(file, false);
    if (entries.empty()) {
        if (reader != Reader::Thumbnail)
            ShowImageMessage(kMsgTiffReadFailed, name);
        return false;
    }
    // Looks in whatever entries holds at the time of the call, so the same lambda serves the first
    // IFD and later the sub-IFD. A missing tag counts as uncompressed.
    auto compressed = [&] {
        const TiffEntry* c = Find(entries, kCompression);
        if (c == nullptr || ValueOf(*c) == 1)
            return false;
        if (full)
            ShowImageMessage(kMsgTiffReadFailed, name);
        return true;
    };
    if (reader != Reader::Size && compressed())
        return false;
    // Taken from the first IFD, before a sub-IFD replaces the entries. The map is too long for the
    // value field, so the value is its offset.
    if (const TiffEntry* map = Find(entries, kColorMap); map != nullptr && reader != Reader::Size) {
        file.Seek(map->value, platform::SeekFrom::Begin);
        ReadExactly(file, t.colorMap.data(), t.colorMap.size());
        t.hasColorMap = true;
    }
    bool followSubIfd = true;
    if (const TiffEntry* model = Find(entries, kModel);
        model != nullptr && reader != Reader::Size) {
        char text[6];
        file.Seek(model->value, platform::SeekFrom::Begin);
        ReadExactly(file, text, 6);
        // Full follows the sub-IFD whatever the model. Thumbnail stays with the first IFD when the
        // fifth character of the model is '6' or '2'. Size does not read the model and so follows
        // as well.
        followSubIfd = reader == Reader::Full || (text[4] != '6' && text[4] != '2');
    }
    if (const TiffEntry* sub = Find(entries, kSubIfds); sub != nullptr && followSubIfd) {
        // One sub-IFD is stored in the value field itself; several as an array there.
        uint32_t offset = sub->value;
        if (sub->count > 1) {
            uint8_t first[4];
            file.Seek(sub->value, platform::SeekFrom::Begin);
            ReadExactly(file, first, 4);
            offset = Get32(first, false);
        }
        file.Seek(offset, platform::SeekFrom::Begin);
        // From here on each Find searches the sub-IFD, and sub no longer points to anything valid;
        // its offset was copied out above.
        entries = ReadEntries(file, false);
        // The image read is the sub-IFD's: its rows must be uncompressed as well.
        if (reader != Reader::Size && compressed())
            return false;
    }
    const TiffEntry* width = Find(entries, kImageWidth);
    const TiffEntry* length = Find(entries, kImageLength);
    // Size ends here, before the tests of depth and colour mode. A missing width or length gives 0
    // instead of a refusal.
    if (reader == Reader::Size) {
        t.width = width ? width->value & 0xFFFF : 0;
        t.length = length ? length->value & 0xFFFF : 0;
        return true;
    }
    if (width == nullptr || length == nullptr)
        return false;
    // Neither side exceeds 65535, so the 64-bit row and image sizes computed from them later
    // cannot overflow.
    t.width = width->value & 0xFFFF;
    t.length = length->value & 0xFFFF;
    // Filled before the remaining checks, so the caller gets the size even if the image is then
    // refused, for its bit depth for instance.
    if (report != nullptr) {
        report->width = static_cast<int>(t.width);
        report->height = static_cast<int>(t.length);
    }
    int bits = 1;
    if (const TiffEntry* b = Find(entries, kBitsPerSample); b != nullptr) {
        // Three SHORTs take six bytes and do not fit the value field, so the value is an offset.
        // The third depth, bytes 4 and 5, is the one tested below.
        if (b->count == 3) {
            uint8_t three[6];
            file.Seek(b->value, platform::SeekFrom::Begin);
            ReadExactly(file, three, 6);
            bits = Get16(three + 4, false);
        } else {
            bits = static_cast<int>(b->value & 0xFFFF);
        }
    }
    const TiffEntry* strips = Find(entries, kStripOffsets);
    if (strips == nullptr)
        return false;
    t.strips = strips->count;
    const TiffEntry* rows = Find(entries, kRowsPerStrip);
    // Without a usable entry the whole image counts as one strip.
    t.rowsPerStrip = rows != nullptr && ValueOf(*rows) != 0 ? ValueOf(*rows) : t.length;
    const TiffEntry* photometric = Find(entries, kPhotometric);
    if (photometric == nullptr)
        return false;
    t.photometric = static_cast<int>(photometric->value & 0xFFFF);
    if (t.photometric > 3) {
        ShowImageMessage(kMsgTiffColourMode, name);
        return false;
    }
    // An absent depth tag leaves bits at 1 and is refused here too.
    if (bits != 8) {
        ShowImageMessage(kMsgTiffBitMode, name);
        return false;
    }
    if (t.photometric == 2) {
        // A missing entry means interleaved samples, as the value 1 does.
        const TiffEntry* planar = Find(entries, kPlanarConfiguration);
        if (planar == nullptr || (planar->value & 0xFFFF) == 1) {
            t.samples = 3;
        } else {
            // Separate planes: the first one, the red plane, is read as a grey image.
            t.photometric = 1;
            t.strips /= 3;
        }
    }
    // The entry's own count tells whether its value is the one offset or the offset of an
    // array of them (separate planes have divided t.strips by three).
    file.Seek(strips->value, platform::SeekFrom::Begin);
    // Only the first offset is followed. The pixel readers go on from there in file order and
    // never come back to the array, so the strips have to lie one after another.
    if (strips->count > 1) {
        uint8_t first[4];
        ReadExactly(file, first, 4);
        file.Seek(Get32(first, false), platform::SeekFrom::Begin);
    }
    return true;
}

// The colour of an 8-bit sample: blue, green, red.
void SampleColour(const TiffLayout& t, uint8_t g, uint8_t* bgr) {
    // ReadLayout turns photometric 2 into three samples or into photometric 1, so an RGB image
    // does not come here and the default is plain grey.
    switch (t.photometric) {
        case 3:
            // The map is low byte first, so + 1 picks the high byte of each value. Sample 10 takes
            // blue from byte 1045, green from 533 and red from 21; sample 255 takes blue from
            // 1535, the last byte of the map.
            bgr[0] = t.colorMap[2 * (512 + g) + 1];
            bgr[1] = t.colorMap[2 * (256 + g) + 1];
            bgr[2] = t.colorMap[2 * g + 1];
            break;
        case 0:  // white is zero
            bgr[0] = bgr[1] = bgr[2] = static_cast<uint8_t>(255 - g);
            break;
        default:
            bgr[0] = bgr[1] = bgr[2] = g;
    }
}

// The factors are 64 bits wide so that the product of two 32-bit sides cannot wrap and slip under
// the limit.
bool FitsDecodeLimit(uint64_t width, uint64_t height) {
    return width * height <= GetDecodePixelLimit();
}

// Copied bytewise to the front of the block. The readers place the colour table or the pixels at
// byte 40, so the header has to stay 40 bytes long.
void WriteHeader(uint8_t* block, int width, int height, int bits, uint32_t colours) {
    BitmapInfoHeader h;
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = static_cast<uint16_t>(bits);
    h.biClrUsed = colours;
    std::memcpy(block, &h, sizeof h);
}

GlobalBlock ReadFull(platform::File& file) {
    TiffLayout t;
    if (!ReadLayout(file, Reader::Full, t, nullptr))
        return {};
    // Image rows must be multiples of four bytes. Cutting the width to a multiple of four gives
    // that without padding: 1003 columns become 1000, with rows of 1000 or 3000 bytes. From here s
    // is the length of a row in the file and d that of a row in the block.
    const uint32_t w4 = t.width & ~3u;
    const uint32_t height = t.length;
    const int samples = t.samples;
    const bool colour = samples == 3;
    const uint64_t s = uint64_t(t.width) * samples;
    const uint64_t d = uint64_t(w4) * samples;
    const size_t headerBytes = colour ? 40 : 40 + 1024;
    // Rows the file cannot hold are not allocated for.
    const uint64_t position = file.GetPosition();
    const uint64_t length = file.GetLength();
    // The position is compared first because the unsigned difference would wrap if it lay beyond
    // the end.
    if (position > length || s * height > length - position)
        return {};
    GlobalBlock block;
    // Over the limit the block stays empty, as it does when the allocation fails, so one test and
    // one message serve both.
    if (FitsDecodeLimit(w4, height))
        block = GlobalBlock::Allocate(headerBytes + size_t(d * height));
    if (!block) {
        ShowImageMessage(kMsgTiffTooLarge, platform::PromptIcon::Error);
        return {};
    }
    uint8_t* base = block.Lock();
    WriteHeader(base, int(w4), int(height), colour ? 24 : 8, t.photometric == 3 ? 256 : 0);
    if (!colour) {
        // The samples are copied unchanged into an 8-bit image; inverted grey and palette colours
        // are carried by this table alone, 256 entries of four bytes.
        uint8_t* table = base + 40;
        for (int i = 0; i < 256; ++i)
            SampleColour(t, static_cast<uint8_t>(i), table + 4 * i);
    }
    // With no rows, height - 1 below would wrap, so the block is returned with its header and
    // table only.
    if (height == 0)
        return block;

    // Chunks of whole rows: the strips as they are, or at most 32 KiB of rows when a
    // strip holds 64 KiB or more (one row at least).
    uint64_t rowsPerChunk = t.rowsPerStrip;
    uint64_t chunks = t.strips;
    // With s = 15000 a strip of 5 rows holds 75000 bytes; chunks become 32768 / 15000 = 2 rows,
    // and 3001 rows need 1501 chunks. The branch is not taken when s is 0, so the division is
    // defined.
    if (rowsPerChunk * s >= 65536) {
        rowsPerChunk = std::max<uint64_t>(1, 32768 / s);
        chunks = (height + rowsPerChunk - 1) / rowsPerChunk;
    }
    std::vector<uint8_t> chunk;
    // Image rows are stored bottom up: the first row of the file goes to the end of the block, and
    // dst moves back one row at a time.
    uint8_t* dst = base + headerBytes + d * (height - 1);
    uint64_t rowsLeft = height;
    // rowsLeft ends the loop when the file names more strips than the rows need, and it shortens
    // the last chunk.
    for (uint64_t c = 0; c < chunks && rowsLeft > 0; ++c) {
        const uint64_t rows = std::min(rowsPerChunk, rowsLeft);
        chunk.resize(size_t(rows * s));
        ReadExactly(file, chunk.data(), chunk.size());
        uint8_t* src = chunk.data();
        for (uint64_t r = 0; r < rows; ++r, src += s, dst -= d) {
            if (colour) {
                // The file holds red, green, blue and the block blue, green, red. Only the d bytes
                // that are kept need the swap.
                for (uint64_t x = 0; x < d; x += 3)
                    std::swap(src[x], src[x + 2]);
            }
            // A width below 4 leaves d at 0 and no pixels to store.
            if (d != 0)
                std::memcpy(dst, src, size_t(d));
        }
        rowsLeft -= rows;
    }
    return block;
}

GlobalBlock ReadThumbnail(platform::File& file, int width, int height, TiffSizeReport* report) {
    TiffLayout t;
    // ReadLayout runs first, so report is filled even when the wanted size is not positive. The
    // size must be tested before the casts to unsigned below.
    if (!ReadLayout(file, Reader::Thumbnail, t, report) || width <= 0 || height <= 0)
        return {};
    // Rows padded as every 24-bit image row is, so the block is a whole image for any width.
    const uint64_t stride = (uint64_t(width) * 24 + 31) / 32 * 4;
    GlobalBlock block;
    if (FitsDecodeLimit(uint64_t(width), uint64_t(height)))
        block = GlobalBlock::Allocate(40 + size_t(stride * height));
    if (!block) {
        ShowImageMessage(kMsgTiffTooLarge, platform::PromptIcon::Error);
        return {};
    }
    WriteHeader(block.Lock(), width, height, 24, 0);
    // Without columns or rows there is nothing to sample.
    if (t.rowsPerStrip == 0 || t.width == 0 || t.length == 0)
        return {};
    // Every k-th row is sampled: 1000 rows for a height of 300 give k = 3 and rows 0, 3, 6 up to
    // 897.
    const uint32_t k = t.length / uint32_t(height);
    const uint64_t s = uint64_t(t.samples) * t.width;
    // Steps across the width cut to a multiple of four, as in ReadFull. With 1003 columns and a
    // thumbnail 100 wide, f is 10 and column 99 samples pixel 990. Below four columns f is 0 and
    // pixel 0 is repeated.
    const double f = double(t.width & ~3u) / width;
    std::vector<uint8_t> row(static_cast<size_t>(s));
    uint8_t* dst = block.Lock() + 40 + stride * (height - 1);
    for (int j = 0; j < height; ++j, dst -= stride) {
        ReadExactly(file, row.data(), row.size());
        for (int i = 0; i < width; ++i) {
            const auto p = static_cast<uint64_t>(i * f);
            uint8_t* out = dst + 3 * i;
            if (t.samples == 3) {
                out[0] = row[3 * p + 2];
                out[1] = row[3 * p + 1];
                out[2] = row[3 * p];
            } else {
                SampleColour(t, row[p], out);
            }
        }
        // On to row (j + 1) x k; with k = 0 every row repeats the first.
        file.Seek((int64_t(k) - 1) * int64_t(s), platform::SeekFrom::Current);
    }
    return block;
}

}  // namespace

// A linear search, so the entries need not be sorted; of duplicate tags the first wins.
int FindTiffTag(uint16_t tag, int count, const TiffEntry* entries) {
    for (int i = 0; i < count; ++i)
        if (entries[i].tag == tag)
            return i;
    return -1;
}

// Bytes go out low first on any machine, in the layout ReadEntries takes apart with big = false:
// tag 256 is written as 0, 1. A SHORT passed as value lands in the first two bytes of its field,
// as ValueOf expects.
void WriteTiffEntry(platform::File& file, uint16_t tag, uint16_t type, uint32_t count,
                    uint32_t value) {
    uint8_t e[12];
    for (int i = 0; i < 2; ++i) {
        e[i] = static_cast<uint8_t>(tag >> (8 * i));
        e[2 + i] = static_cast<uint8_t>(type >> (8 * i));
    }
    for (int i = 0; i < 4; ++i) {
        e[4 + i] = static_cast<uint8_t>(count >> (8 * i));
        e[8 + i] = static_cast<uint8_t>(value >> (8 * i));
    }
    file.Write(e, sizeof e);
}

// A damaged file, a refused one and a failed allocation all come back as an empty block. Abort is
// called after success as well, so the caller must not go on reading from the file.
GlobalBlock ReadTiffToGlobal(platform::File& file) {
    GlobalBlock block;
    try {
        block = ReadFull(file);
    } catch (const platform::FileException&) {
        block.Free();
    } catch (const ShortRead&) {
        block.Free();
    }
    file.Abort();
    return block;
}

// After an empty result report may still hold the size, because ReadLayout fills it early.
GlobalBlock ReadTiffThumbnailToGlobal(platform::File& file, int width, int height,
                                      TiffSizeReport* report) {
    GlobalBlock block;
    try {
        block = ReadThumbnail(file, width, height, report);
    } catch (const platform::FileException&) {
        block.Free();
    } catch (const ShortRead&) {
        block.Free();
    }
    file.Abort();
    return block;
}

DibPoint GetTiffImageSize(const std::string& path) {
    platform::File file;
    using namespace platform::open_flags;
    if (!file.Open(path, kRead | kShareDenyWrite | kBinary))
        return {};
    // Assigned only after ReadLayout has succeeded, so a damaged or refused file leaves the
    // default point.
    DibPoint size;
    try {
        TiffLayout t;
        if (ReadLayout(file, Reader::Size, t, nullptr))
            size = {int(t.width), int(t.length)};
    } catch (const platform::FileException&) {
    } catch (const ShortRead&) {
    }
    file.Abort();
    return size;
}

bool CDib::ReadTiff(platform::File& file) {
    GlobalBlock block = ReadTiffToGlobal(file);
    if (!block)
        return false;
    // The address is taken before the block is moved into AttachMemory, since arguments have no
    // fixed order of evaluation.
    uint8_t* header = block.Lock();
    return AttachMemory(header, true, std::move(block));
}

bool CDib::ReadTiffThumbnail(platform::File& file, int width, int height) {
    GlobalBlock block = ReadTiffThumbnailToGlobal(file, width, height);
    if (!block)
        return false;
    uint8_t* header = block.Lock();
    return AttachMemory(header, true, std::move(block));
}

// ---------------------------------------------------------------- EXIF

namespace {

// Finds the marker, then goes from the first IFD to the EXIF IFD and on to the rational. Returns
// -1 where a step finds nothing; a read that ends early throws.
double ReadFocalLength(platform::File& file) {
    // "Exif" followed by two NULs, within the first tenth of the file.
    const uint64_t limit = file.GetLength() / 10;
    // A pass may begin with count equal to limit and take two bytes, the two NULs, hence the two
    // spare ones.
    std::vector<uint8_t> head(size_t(limit) + 2);
    head.resize(file.Read(head.data(), head.size()));
    // The search starts at the position the caller left, which need not be 0.
    const uint64_t start = file.GetPosition() - head.size();
    int state = 0;
    size_t i = 0;
    uint64_t count = 0;
    // States 1 to 4 stand for E, x, i and f, and 5 for both NULs. An E starts over at 1 from any
    // state.
    while (state != 5) {
        if (i >= head.size())
            return -1;
        const uint8_t b = head[i++];
        ++count;
        if (b == 'E') {
            state = 1;
        } else if (b == 'x' && state == 1) {
            state = 2;
        } else if (b == 'i' && state == 2) {
            state = 3;
        } else if (b == 'f' && state == 3) {
            state = 4;
        } else if (b == 0 && state == 4) {
            if (i >= head.size())
                return -1;
            ++count;
            if (head[i++] == 0)
                state = 5;
        }
        if (count > limit && state != 5)
            return -1;
    }
    // Offsets inside the block count from here, the byte after the marker. With the marker at byte
    // 6 of the file this is 12, and a pointer of 100 leads to byte 112.
    const uint64_t tiff = start + i;
    file.Seek(int64_t(tiff), platform::SeekFrom::Begin);
    uint8_t order[2];
    ReadExactly(file, order, 2);
    bool big;
    if (order[0] == 'I' && order[1] == 'I') {
        big = false;
    } else if (order[0] == 'M' && order[1] == 'M') {
        big = true;
    } else {
        return -1;
    }
    // Skips the rest of the eight-byte header, including the offset of the first IFD, which is
    // taken to follow directly.
    file.Seek(6, platform::SeekFrom::Current);
    std::vector<TiffEntry> entries = ReadEntries(file, big);
    const TiffEntry* pointer = Find(entries, kExifIfdPointer);
    if (pointer == nullptr || pointer->value == 0)
        return -1;
    file.Seek(int64_t(tiff + pointer->value), platform::SeekFrom::Begin);
    // Ends the life of pointer, whose value has been used for the seek just before.
    entries = ReadEntries(file, big);
    const TiffEntry* focal = Find(entries, kFocalLength);
    if (focal == nullptr)
        return -1;
    // Eight bytes do not fit the value field, so the value is an offset from tiff.
    file.Seek(int64_t(tiff + focal->value), platform::SeekFrom::Begin);
    uint8_t rational[8];
    ReadExactly(file, rational, 8);
    const uint32_t numerator = Get32(rational, big);
    const uint32_t denominator = Get32(rational + 4, big);
    if (denominator == 0)
        return -1;
    // 350 over 10 gives 35.
    return double(numerator) / double(denominator);
}

}  // namespace

// Returns -1 when there is no readable focal length. A numerator of 0 comes through as 0.
double ReadExifFocalLength(platform::File& file) {
    double focal = -1;
    try {
        focal = ReadFocalLength(file);
    } catch (const platform::FileException&) {
        focal = -1;
    } catch (const ShortRead&) {
        focal = -1;
    }
    file.Abort();
    return focal;
}

// Folds a stored 0 into -1, so callers have one value to test for an unknown focal length.
double GetExifFocalLength(platform::File& file) {
    const double focal = ReadExifFocalLength(file);
    return focal == 0 ? -1 : focal;
}

}  // namespace lensfit
