// The device-independent bitmap: the one raster image type of SceneWeaver. An image keeps
// a bitmap header block (the 40-byte info header and its colour table) and either an
// in-memory pixel buffer or, for large images, its rows in a memory-mapped BMP file.
//
// Pixel layout: rows are stored bottom-up (stored row 0 is the picture's bottom line) and
// padded to a multiple of four bytes; 24-bit pixels are blue, green, red; 8-bit pixels are
// colour-table indices. Every y coordinate of this interface counts from the picture's top.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "image/raster/dib_header.h"
#include "image/raster/mapped_image_file.h"
#include "platform/base/archive.h"

class ImageStream;
namespace platform {
class ProgressSink;
class DC;
class Bitmap;
}  // namespace platform

// Picture rectangle: left, top inclusive; right, bottom exclusive.
struct DibRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// One entry of the logical palette built from the colour table.
using platform::PaletteEntry;

// Who frees a header block or pixel buffer.
enum DibOwnership : int32_t {
    kDibBorrowed = 0,  // none, or borrowed
    kDibOwned = 1,     // allocated by the image
    kDibCallers = 2,   // belongs to the caller
};

// Channel selectors of the pixel and rectangle operations.
enum DibChannel : int {
    kChannelRed = 0,
    kChannelGreen = 1,
    kChannelBlue = 2,
    kChannelGrey = 3,  // truncated 0.30 red + 0.59 green + 0.11 blue
    kChannelBgr = 4,   // three bytes blue, green, red
};

// The 14-byte BMP file header for an image of that many colour entries and pixel bytes.
std::array<uint8_t, kBmpFileHeaderSize> BmpFileHeader(int colorEntries, uint64_t imageSize);

// Checks a BMP header block read from a file (file header excluded) and brings it to the
// form images hold: a 40-byte info header followed by its colour table. Returns the colour
// entries, or -1 when the block describes no bitmap this library can hold.
int NormaliseHeaderBlock(std::vector<uint8_t>& block);

// Checks a normalised header (see NormaliseHeaderBlock) against the bytes that hold its
// pixel rows: every path that takes a header from outside (stream, mapped file, attached
// memory) asks here, so an image never holds a size its pixels do not have. Returns the
// image size (the stated size when set, else stride x height), or -1 when the header
// describes no image this library can hold, states less than its rows need, or needs more
// than available bytes (UINT64_MAX when the caller cannot tell).
int64_t CheckedImageSize(const BitmapInfoHeader& header, uint64_t available);

// The most pixels (width x height) a decoder (BMP stream, TIFF, JPEG) makes an image of;
// a larger declared size is refused with "Cannot allocate memory." before anything is
// allocated, however few bytes the file has. The limit holds for the whole process. The
// default, 2^28 (268 megapixels), holds the largest sensors in use (150-megapixel
// medium-format backs) with room to spare, and keeps a refused file's cost to seconds.
inline constexpr uint64_t kDefaultImagePixelLimit = uint64_t{1} << 28;
uint64_t GetImagePixelLimit();
void SetImagePixelLimit(uint64_t pixels);
// True when width x height is within the limit; otherwise shows the refusal and gives false.
bool AcceptImagePixels(uint64_t width, uint64_t height);

// The grey value of a blue, green, red triple, computed in double precision.
uint8_t GreyValue(uint8_t blue, uint8_t green, uint8_t red);

class CDib : public platform::Object {
    SW_DECLARE_SERIAL(CDib)

public:
    CDib();
    ~CDib() override;
    CDib(const CDib& other);
    CDib& operator=(const CDib& source);

    // Identifier and flag that owning code attaches; the image never reads them.
    int32_t m_tag = -1;
    bool m_enabled = true;

    // ---- life cycle and header
    void Empty();
    bool IsEmpty() const;
    // (width, height) from the header; (0, 0) without header.
    void GetDimensions(int& width, int& height) const;
    int Width() const;
    int Height() const;
    int GetBitCount() const;
    int GetRowBytes() const;
    int GetBytesPerPixel() const;
    int64_t GetImageSize() const { return imageSize_; }
    int GetColorEntries() const { return colorEntries_; }
    static int ComputePaletteSize(int bitCount);
    void ComputeMetrics();
    bool MakePalette();
    bool IsGray256() const;

    BitmapInfoHeader* GetHeader() { return header_; }
    const BitmapInfoHeader* GetHeader() const { return header_; }
    RgbQuad* GetColorTable() { return colorTable_; }
    const RgbQuad* GetColorTable() const { return colorTable_; }
    // In-memory pixels (bottom-up rows); null for a mapped or empty image.
    uint8_t* GetPixels() { return IsMapped() ? nullptr : pixels_; }
    const uint8_t* GetPixels() const { return IsMapped() ? nullptr : pixels_; }
    const std::vector<PaletteEntry>& GetPalette() const { return palette_; }
    bool HasPalette() const { return hasPalette_; }
    DibOwnership GetHeaderOwnership() const { return headerOwnership_; }
    DibOwnership GetPixelOwnership() const { return pixelOwnership_; }
    bool IsMapped() const;

    // Address of a stored row (0 = bottom line), from the buffer or the mapping; null
    // outside the image or when the row cannot be mapped. Valid until the next row request.
    uint8_t* GetStoredRow(int64_t row);
    const uint8_t* GetStoredRow(int64_t row) const;
    // Stored rows from row upwards that lie one after another at the row stride (the rest
    // of the mapped view, or every row of a buffer), at most maxRows: their number, the
    // first through *rows; 0 when the row is not there. Valid as GetStoredRow's pointer.
    int64_t GetStoredRun(int64_t row, int64_t maxRows, const uint8_t** rows) const;

    // ---- creation and copying
    bool CreateImage(int width, int height, int bitCount, int colors, bool grey, int fill);
    // Takes a packed image (info header, colour table, pixels contiguous).
    bool AttachMemory(void* header, bool own, bool callers);
    bool CopyFrom(const CDib* source, bool copyPixels, int fill);

    // ---- pixel access (x from the left, y from the top)
    bool GetPixel(uint8_t* out, int x, int y, int channel) const;
    bool SetPixel(const uint8_t* in, int x, int y, int channel);
    bool GetRect(uint8_t* buffer, const DibRect& rect, int channel) const;
    bool SetRect(const uint8_t* buffer, const DibRect& rect, int channel);
    bool GetHistogram(uint32_t red[256], uint32_t green[256], uint32_t blue[256]) const;

    // ---- drawing on a device context. Defined in library sw_image_draw (image/draw), which
    // brings the UI layer; this library stays free of it. Destinations are in the context's
    // logical units; every call refuses a null context.
    // Selects the palette for drawing; the number of its entries, 0 without palette.
    int UsePalette(platform::DC* dc, bool background) const;
    // Stretches the whole in-memory image into the rectangle at once; false for a mapped
    // image or without header. Outside the text mapping mode the rectangle runs from y
    // down to y - h, so a y-up mapping shows the picture upright as well.
    bool Draw(platform::DC* dc, int x, int y, int w, int h) const;
    // Draw for in-memory and mapped images alike, one destination line at a time: line i
    // of h shows source row i * height / h counted from the picture's bottom. Covers the
    // pixels Draw covers. False when a line fails to transfer (drawing stops there) or
    // nothing was drawn; rows of a mapped image that cannot be mapped are skipped.
    bool DrawStretchedRows(platform::DC* dc, int x, int y, int w, int h) const;
    // DrawStretchedRows of the picture rectangle (sx, sy from the top, sw x sh); a zero
    // sw or sh takes the whole image. Refuses a rectangle not inside the image.
    bool DrawPart(platform::DC* dc, int x, int y, int w, int h, int sx, int sy, int sw,
                  int sh) const;
    // A device-dependent bitmap of the in-memory pixels; null for mapped or empty images.
    platform::Bitmap CreateBitmap(const platform::DC* dc) const;

    // ---- BMP stream at the stream's or file's current position
    bool Write(ImageStream& stream) const;
    bool Read(ImageStream& stream);
    // Writes the stored rows, bottom row first, each of the row stride (the pixel bytes of a
    // BMP file), in blocks of up to 4 MiB.
    bool WriteStoredRows(ImageStream& stream) const;
    bool Write(platform::File& file) const;
    bool Read(platform::File& file);
    // Embeds the BMP stream in the archive at its current position. A stream that cannot
    // be read or written raises ArchiveException, so the archive never goes on misaligned.
    void Serialize(platform::Archive& ar) override;

    // ---- mapped BMP files: the pixel rows stay in the file, mapped on demand
    bool OpenMappedBmp(const std::string& path);
    // Makes the image in a side file beside `path`, mapped for filling; only
    // CommitMappedImage puts it in the file's place, so an image left half-made (a failure, a
    // cancel) never replaces the old file and its side file goes with the image.
    bool CreateMappedImage(const std::string& path, int width, int height, int bitCount, int colors,
                           bool grey, int fill);
    // Renames the complete image over the file CreateMappedImage was given, still mapped; a
    // failure is reported naming that file and its cause, the old file is kept and the image
    // emptied.
    bool CommitMappedImage();
    // Writes file header, info header and colour table at the start of the mapped file.
    bool WriteMappedBmpHeader();
    void CloseMapFile() { mapFile_.CloseMapping(); }
    CMappedImageFile& GetMapFile() { return mapFile_; }
    const CMappedImageFile& GetMapFile() const { return mapFile_; }

    // ---- image files by type (BMP mapped in place; TIFF and JPEG decoded, into memory or
    // into a BMP cache at the cache path, reused while newer than the source)
    bool Load(const std::string& path, const std::string& cachePath,
              platform::ProgressSink* progress = nullptr);
    // Both write beside the target and rename the file over it when complete, so a failed
    // save keeps the old file. Saving a mapped image onto its own file (the same file on
    // disk, however named) does nothing and succeeds.
    bool WriteBmp(const std::string& path) const;
    bool WriteMappedBmp(const std::string& path) const;
    // Makes this image a hidden mapped BMP at the path holding the source reduced by n.
    bool ShrinkToBmpFile(const CDib* source, const std::string& path, int n,
                         platform::ProgressSink* progress = nullptr);

    // ---- TIFF (the readers close the stream when done and abort it on failure; the name
    // is the one shown in refusals)
    bool ReadTiffFile(ImageStream& file, const std::string& name);
    bool ReadTiffFile(platform::File& file) { return ReadTiff(file, {}); }
    // With a cache path the rows go into a new mapped BMP there, with progress.
    bool ReadTiff(platform::File& file, const std::string& cachePath,
                  platform::ProgressSink* progress = nullptr);
    bool ReadTiffToMemory(platform::File& file, int maxWidth, int maxHeight);
    bool WriteTiff(platform::File& file) const;
    // A reduced 24-bit copy of at most the given size, for thumbnails; silent on failure.
    bool ReadTiffToMemory(ImageStream& file, int maxWidth, int maxHeight);
    // False without header or pixels; the caller creates the file.
    bool WriteTiff(ImageStream& file) const;
    // Writes the file beside the target and renames it over the target when complete, so a
    // failed save keeps the old file.
    bool WriteTiff(const std::string& path) const;

    // ---- JPEG
    // Decodes the file, prepares the header and returns the pixel rows: a new buffer, or
    // with a cache path the first row of a new mapped BMP cache; null on failure. With
    // maxima the library's scaled decoding makes a smaller image (without cache only).
    uint8_t* ReadJpegFile(const std::string& path, int& width, int& height,
                          const std::string& cachePath, int maxWidth, int maxHeight,
                          platform::ProgressSink* progress = nullptr);
    bool ReadJpeg(const std::string& path, const std::string& cachePath, int maxWidth,
                  int maxHeight, platform::ProgressSink* progress = nullptr);
    bool LoadJpeg(const std::string& path) { return ReadJpeg(path, {}, 0, 0); }
    bool LoadJpegScaled(const std::string& path, int maxWidth, int maxHeight) {
        return ReadJpeg(path, {}, maxWidth, maxHeight);
    }
    bool LoadJpegCached(const std::string& path, const std::string& cachePath,
                        platform::ProgressSink* progress = nullptr) {
        return ReadJpeg(path, cachePath, 0, 0, progress);
    }
    // Quality 0 to 100; one component for an identity-grey image, else three. The file is
    // written beside the target and renamed over it when complete.
    bool SaveJpeg(const std::string& path, int quality) const;
    bool WriteJpeg(const std::string& path, const uint8_t* pixels, int width, int height,
                   int rowStride, bool colour, int quality) const;

    // ---- resampling: the target (this) is built in memory from the source
    bool Resample(const CDib* source, double fx, double fy);
    bool ResampleToSize(const CDib* source, int width, int height);
    bool ShrinkByInteger(const CDib* source, int n);
    bool ResampleBoxFilter(const CDib* source, double fx, double fy);

protected:
    // Takes a copy of the source's header block with a new size and image size 0, and an
    // owned pixel buffer; the common first step of the resampling operations.
    bool PrepareResampled(const CDib* source, int width, int height);
    // Nearest neighbour into width x height pixels, target pixel (x, y) taken from source
    // pixel (x fx, y fy) truncated.
    bool ResampleNearest(const CDib* source, double fx, double fy, int width, int height);
    bool AllocateHeader(size_t bytes);
    // Empties the image and gives it an owned header block as CreateImage fills it.
    bool BuildHeader(int width, int height, int bitCount, int colors, bool grey);
    void SetOwnedHeader(BitmapInfoHeader* header);

    RgbQuad* colorTable_ = nullptr;
    uint8_t* pixels_ = nullptr;
    BitmapInfoHeader* header_ = nullptr;
    int64_t imageSize_ = 0;
    DibOwnership headerOwnership_ = kDibBorrowed;
    DibOwnership pixelOwnership_ = kDibBorrowed;
    int32_t colorEntries_ = 0;
    std::vector<PaletteEntry> palette_;
    bool hasPalette_ = false;
    mutable CMappedImageFile mapFile_;
    // The side file of an image CreateMappedImage made and nobody committed yet.
    std::unique_ptr<platform::SiblingFile> mappedSide_;
};

// The application's image type: a CDib without further fields; it reports CDib's class.
class CDibEx : public CDib {
public:
    using CDib::CDib;
    CDibEx() = default;
    CDibEx(const CDibEx&) = default;
    CDibEx& operator=(const CDibEx& source) {
        CDib::operator=(source);
        return *this;
    }
};

// File types by extension (ignoring case): 0 BMP ("bmp", "dib", "bm$", "tmp"), 1 JPEG
// ("jpg", "jpeg", "jpe", "jfif", "jp$"), 2 TIFF ("tif", "tiff", "ti$"), 3 anything else.
int GetImageFileType(const std::string& path);

// Sizes of image files without loading them.
bool GetBmpImageSize(const std::string& path, int& width, int& height);
bool GetTiffImageSize(const std::string& path, int& width, int& height);
// (0, 0) when the file is no readable TIFF.
void ProbeTiffSize(const std::string& path, int& width, int& height);

// True when 64-bit time a is earlier than b (high halves signed, low halves unsigned).
bool Time64IsBefore(int64_t a, int64_t b);
