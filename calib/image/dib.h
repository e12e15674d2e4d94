// Lensfit's in-memory image: a device-independent bitmap made of a 40-byte info header, a
// colour table and pixel rows stored bottom-up, each padded to a multiple of four bytes.
// Images are 8 bits per pixel with a colour table (a grey image has the 256-entry grey
// ramp) or 24 bits in the byte order blue, green, red. Every y of this interface counts
// rows from the picture's top; row y lies at memory row height - y - 1.
#pragma once

#include <climits>
#include <cstdint>
#include <string>
#include <vector>

#include "calib/image/packed_dib.h"
#include "platform/base/archive.h"
#include "platform/base/bitmap_header.h"
#include "platform/base/file.h"
#include "platform/base/mapping.h"

namespace platform {
class Bitmap;
class DC;
}  // namespace platform

namespace lensfit {

using platform::BitmapInfoHeader;
using platform::PaletteEntry;
using platform::RgbQuad;

// Left and top inclusive, right and bottom exclusive; y from the top.
struct DibRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool operator==(const DibRect&) const = default;
};

struct DibPoint {
    int x = 0;
    int y = 0;
    bool operator==(const DibPoint&) const = default;
};

// Who frees the header block: nobody (a mapping or a caller's block), the heap, or the
// global block the image holds.
enum DibHeaderKind : int { kHeaderNotOwned = 0, kHeaderHeap = 1, kHeaderGlobal = 2 };
// Who frees the pixels: nobody (they lie in the header block or a mapping) or the heap.
enum DibPixelKind : int { kPixelsNotOwned = 0, kPixelsHeap = 1 };

// Channels of the pixel and rectangle operations on 24-bit images.
enum DibMode : int { kModeRed = 0, kModeGreen = 1, kModeBlue = 2, kModeGrey = 3, kModeBgr = 4 };

// The grey value of a blue, green, red triple: 0.59 G + 0.11 B + 0.30 R, truncated.
uint8_t GreyOf(uint8_t blue, uint8_t green, uint8_t red);

// The most pixels (width x height) a decoder (BMP stream, JPEG, TIFF) makes an image of;
// a larger image is refused as memory not available, before anything is allocated. The
// default, 2^28 (268 megapixels), holds the largest sensors in use (150-megapixel
// medium-format backs) with room to spare.
inline constexpr uint64_t kDefaultDecodePixelLimit = uint64_t{1} << 28;

// The fill of CDib::CreateImage that leaves the rows unwritten.
inline constexpr int kDibNoFill = INT_MIN;
uint64_t GetDecodePixelLimit();
void SetDecodePixelLimit(uint64_t pixels);

class CDib : public platform::Object {
    SW_DECLARE_SERIAL(CDib)

public:
    CDib();
    // A heap header of the size and bit count with a zeroed colour table; no pixels.
    CDib(int width, int height, int bitCount);
    ~CDib() override;
    CDib(const CDib& source);
    // A copy with its own blocks when the source has pixels and a size; else empty.
    CDib& operator=(const CDib& source);

    // ---- memory
    void Empty();
    // Takes the packed image at header (40-byte header, colour table, then the rows).
    // owns: the image frees it; with a global block (whose memory header must be) the
    // block is kept and freed with the image, else header is a new uint8_t[] array.
    bool AttachMemory(void* header, bool owns, GlobalBlock global = {});
    // The rows are filled with the byte fill, or left as the allocator gives them with
    // kDibNoFill, for a caller that writes every byte of them (padding included) itself.
    bool CreateImage(int width, int height, int bitCount, int colours, bool greyRamp, int fill);
    bool CopyFrom(const CDib* source, bool copyPixels, int fill);

    // ---- metrics
    void ComputeMetrics();
    void ComputePaletteSize(int bitCount);
    bool MakePalette();
    DibPoint GetDimensions() const;
    int GetBytesPerPixel() const;
    int GetRowBytes() const;
    int GetRowPadding() const;
    int GetColorCount() const { return colorCount_; }
    int64_t GetImageSize() const { return imageSize_; }
    bool IsGray256() const;
    // True when the pixel block holds encoded data (run-length rows) instead of rows that
    // can be addressed; pixel, rectangle, statistics and conversion operations refuse it.
    bool IsCompressed() const;

    BitmapInfoHeader* GetHeader() { return header_; }
    const BitmapInfoHeader* GetHeader() const { return header_; }
    RgbQuad* GetColorTable() { return colorTable_; }
    const RgbQuad* GetColorTable() const { return colorTable_; }
    uint8_t* GetPixels() { return pixels_; }
    const uint8_t* GetPixels() const { return pixels_; }
    const std::vector<PaletteEntry>& GetPalette() const { return palette_; }
    int GetHeaderKind() const { return headerKind_; }
    int GetPixelKind() const { return pixelKind_; }
    bool IsMapped() const { return mapView_.data() != nullptr; }

    // ---- pixels (8 and 24 bits only)
    bool GetPixel(uint8_t* out, int x, int y, int mode) const;
    bool SetPixel(const uint8_t* in, int x, int y, int mode);
    // Rectangle rows top first, (right - left) bytes each, 3 x as many in mode 4. The
    // rectangle must lie inside the image; one that does not is refused.
    bool GetRect(uint8_t* buffer, const DibRect& rect, int mode) const;
    bool SetRect(const uint8_t* buffer, const DibRect& rect, int mode);

    // ---- BMP stream at the file's current position
    bool Write(platform::File& file) const;
    bool ReadBmp(platform::File& file);
    // Loading reads a BMP stream at the archive's position; a stream that cannot be read
    // or written raises ArchiveException, so the archive never goes on misaligned.
    void Serialize(platform::Archive& ar) override;
    // The file mapped read-only: the header is copied into memory, the rows stay mapped.
    bool OpenMappedBmp(const std::string& path, bool shareRead = true);
    void CloseMapFile();

    // ---- JPEG (8-bit samples: grey files give grey images, colour files 24-bit images)
    bool CreateFromJpeg(const std::string& path);
    // Decodes into a new pixel block (the caller's, as new uint8_t[]) and sets up this
    // image's header; null on failure.
    uint8_t* DecodeJpeg(const std::string& path, int& width, int& height);
    // Quality 100; an 8-bit image must be a grey image and gives one component.
    // Written beside the target and renamed over it; a failure of the file keeps the old one
    // and fills *error (the file and the cause) when given.
    bool SaveJpeg(const std::string& path, platform::FileException* error = nullptr) const;
    bool WriteJpeg(const std::string& path, const uint8_t* pixels, int width, int height,
                   int stride, bool colour, int quality,
                   platform::FileException* error = nullptr) const;

    // ---- TIFF (the readers close the file in every case; on failure the image is as it
    // was before)
    bool ReadTiff(platform::File& file);
    bool ReadTiffThumbnail(platform::File& file, int width, int height);

    // ---- drawing (sw_calib_image_draw, over the UI layer's device context)
    // The whole image stretched into the logical rectangle; false when there is nothing
    // to draw. Outside the text mapping mode the height is negated, as y grows upward.
    bool Draw(platform::DC* dc, int x, int y, int w, int h) const;
    // The source rectangle (xs, ys, ws, hs), ys counted from the bottom row, stretched into
    // the destination; ws or hs 0 takes the whole image. False unless (xs, ys) lies in the
    // image and the rectangle within it.
    bool DrawPart(platform::DC* dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
                  int hs) const;
    // The whole image one stored row at a time; true only when every row was drawn.
    bool DrawStretchedRows(platform::DC* dc, int x, int y, int w, int h) const;
    // DrawPart's checks, then rows ys .. ys + hs - 1 one at a time.
    bool DrawPartByRows(platform::DC* dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
                        int hs) const;
    // The palette taken into the context: the number of colour-table entries it shows,
    // 0 without a palette. Every context here draws 32-bit colour, so each entry is shown
    // as it is and nothing is selected or realised.
    int UsePalette(platform::DC* dc, bool forceBackground) const;
    // Only a palette device lends its system palette to an image without a colour table;
    // no context here is one (each draws 32-bit colour), so this is false.
    bool UseSystemPalette(platform::DC* dc);
    // A device bitmap of the image, owned by the caller; null when the image has no
    // pixels or is of a format the contexts do not draw.
    platform::Bitmap CreateBitmap(platform::DC* dc) const;
    // For a header without pixels: a pixel block of the image size (zeroed) that the
    // contexts draw from, freed by Empty; false when a pixel block exists already, there is
    // no header or memory is short.
    bool CreateSection(platform::DC* dc);
    bool HasSection() const { return section_; }
    // A 4-bit or 8-bit image re-encoded in place: with compress as run-length rows (the
    // image size becomes the encoded size), else as plain rows of stride x height. The
    // colour table and the sides are kept. False without pixels, for other bit counts, for
    // a section or for encoded data that does not decode; the context lends only its
    // palette, and every context here draws 32-bit colour, so any (or none) will do.
    bool Compress(platform::DC* dc, bool compress);

    // ---- statistics (the image is not changed)
    bool GetMeanInRect(const DibRect& rect, double& mean) const;
    struct ChannelRange {
        int red = 0, green = 0, blue = 0, all = 0;
    };
    bool GetValueRange(ChannelRange& min, ChannelRange& max) const;
    bool GetHistogram(uint32_t red[256], uint32_t green[256], uint32_t blue[256]) const;

    // ---- conversions into another image and changes in place
    bool ToGray8(CDib& destination) const;
    bool ToRgb24(CDib& destination) const;
    bool Invert();
    bool ApplyLut(const uint8_t red[256], const uint8_t green[256], const uint8_t blue[256]);

    // ---- resampling into this image
    bool Resample(const CDib* source, double fx, double fy);
    bool ResampleToSize(const CDib* source, int width, int height);
    bool ShrinkByInteger(const CDib* source, int n);

    // The image size and colour count the rules above give for a header.
    static int64_t ImageSizeFor(const BitmapInfoHeader& header);
    // Stride x height of the header's sides, INT64_MAX when that does not fit.
    static int64_t RowsSizeFor(const BitmapInfoHeader& header);
    static int ColourCountFor(const BitmapInfoHeader& header);

private:
    // A heap header of 40 + 4 x colours bytes, zeroed; false when memory is short.
    bool AllocateHeader(int colours);
    // Copies the source's header and colour table with a new size; the common first step
    // of the resampling operations.
    bool PrepareResampled(const CDib& source, int width, int height);
    // Nearest-pixel sampling by the factors into an image of the given size.
    bool ResampleInto(const CDib& source, double fx, double fy, int width, int height);
    bool CheckPixel(int x, int y) const;
    bool CheckRect(const DibRect& rect) const;
    uint8_t* Row(int y) const;  // row y from the top

    RgbQuad* colorTable_ = nullptr;
    uint8_t* pixels_ = nullptr;
    BitmapInfoHeader* header_ = nullptr;
    GlobalBlock global_;
    int headerKind_ = kHeaderNotOwned;
    int pixelKind_ = kPixelsNotOwned;
    int64_t imageSize_ = 0;
    int colorCount_ = 0;
    platform::File mapFile_;
    platform::FileMapping mapping_;
    platform::MappedView mapView_;
    std::vector<PaletteEntry> palette_;
    bool section_ = false;  // the pixels were made by CreateSection
};

// The element type of the tile list; it answers with CDib's class.
class CDibEx : public CDib {
public:
    CDibEx() = default;
    CDibEx(int width, int height, int bitCount) : CDib(width, height, bitCount) {}
    CDibEx(const CDibEx&) = default;
    CDibEx& operator=(const CDibEx& source) = default;
    CDibEx& operator=(const CDib& source) {
        CDib::operator=(source);
        return *this;
    }
};

// ---- bitmap run-length encoding of 4-bit and 8-bit rows

inline constexpr uint32_t kBiRgb = 0;
inline constexpr uint32_t kBiRle8 = 1;
inline constexpr uint32_t kBiRle4 = 2;
inline constexpr uint32_t kBiBitFields = 3;

// The bottom-up rows (stride x height bytes) as one run-length stream: encoded runs and
// absolute runs (padded to a word) of at most 255 pixels, 0 0 after each row but the last
// and 0 1 after the last. bitCount is 4 or 8. Throws std::bad_alloc when memory is short.
std::vector<uint8_t> EncodeRle(const uint8_t* rows, int width, int height, int bitCount);
// Decodes a run-length stream into rows (stride x height bytes, every byte written; pixels
// the stream skips are 0). False for any run or move that leaves its row or the image, an
// absolute run cut short, or a stream that ends before its end-of-bitmap mark.
bool DecodeRle(const uint8_t* data, size_t size, int width, int height, int bitCount,
               uint8_t* rows);

// ---- TIFF and EXIF

// What the thumbnail reader reports of the image as soon as it has read the size tags,
// whatever happens afterwards; the application keeps it as its last-image size.
// Draws `rows` stored rows (the lowest first) starting `ys` strides into `bits`, each as one
// band of the destination, one StretchDIBits a row, stopping at the first that fails.
// Returns the rows drawn; 0 without bits or header.
int StretchDibByRows(platform::DC* dc, int xd, int yd, int wd, int hd, int xs, int ys, int ws,
                     int rows, const uint8_t* bits, const BitmapInfoHeader* header,
                     const uint8_t* palette);

struct TiffSizeReport {
    int width = 0;
    int height = 0;
};

// A packed image in a new block (see packed_dib.h); a null block on failure.
GlobalBlock ReadTiffToGlobal(platform::File& file);
// A 24-bit thumbnail of the given size; report receives the TIFF's size when given.
GlobalBlock ReadTiffThumbnailToGlobal(platform::File& file, int width, int height,
                                      TiffSizeReport* report = nullptr);
// (width, height); (0, 0) when the file is no readable TIFF.
DibPoint GetTiffImageSize(const std::string& path);

struct TiffEntry {
    uint16_t tag = 0;
    uint16_t type = 0;
    uint32_t count = 0;
    uint32_t value = 0;
};
// Index of the first entry with the tag, or -1.
int FindTiffTag(uint16_t tag, int count, const TiffEntry* entries);
// One 12-byte IFD entry, little-endian.
void WriteTiffEntry(platform::File& file, uint16_t tag, uint16_t type, uint32_t count,
                    uint32_t value);

// The lens focal length in millimetres from the file's EXIF block, or -1; closes the file.
double ReadExifFocalLength(platform::File& file);
// The same with a focal length of 0 also given as -1.
double GetExifFocalLength(platform::File& file);

}  // namespace lensfit
