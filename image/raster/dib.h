// The device-independent bitmap: the one raster image type of SceneWeaver. An image keeps
// a bitmap header block (the 40-byte info header and its colour table) and either an
// in-memory pixel buffer or, for large images, its rows in a memory-mapped BMP file.
//
// Pixel layout: rows are stored bottom-up (stored row 0 is the picture's bottom line) and
// padded to a multiple of four bytes; 24-bit pixels are blue, green, red; 8-bit pixels are
// colour-table indices. Every y coordinate of this interface counts from the picture's top.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/raster/dib_header.h"

class ImageStream;
namespace platform {
class ProgressSink;
}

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
struct PaletteEntry {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t flags;
};

// Who frees a header block or pixel buffer.
enum DibOwnership : int32_t {
    kDibBorrowed = 0,   // none, or borrowed
    kDibOwned = 1,      // allocated by the image
    kDibCallers = 2,    // belongs to the caller
};

// Channel selectors of the pixel and rectangle operations.
enum DibChannel : int {
    kChannelRed = 0,
    kChannelGreen = 1,
    kChannelBlue = 2,
    kChannelGrey = 3,  // truncated 0.30 red + 0.59 green + 0.11 blue
    kChannelBgr = 4,   // three bytes blue, green, red
};

// The grey value of a blue, green, red triple, computed in double precision.
uint8_t GreyValue(uint8_t blue, uint8_t green, uint8_t red);

class CDib {
public:
    CDib();
    virtual ~CDib();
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

    // ---- BMP stream at the stream's current position
    bool Write(ImageStream& stream) const;
    bool Read(ImageStream& stream);

    // ---- TIFF (the readers close the stream when done and abort it on failure; the name
    // is the one shown in refusals)
    bool ReadTiffFile(ImageStream& file, const std::string& name);
    // A reduced 24-bit copy of at most the given size, for thumbnails; silent on failure.
    bool ReadTiffToMemory(ImageStream& file, int maxWidth, int maxHeight);
    // False without header or pixels; the caller creates the file.
    bool WriteTiff(ImageStream& file) const;

    // ---- JPEG
    // Decodes the file, prepares the header and returns the pixel rows (a new buffer), or
    // null. With maxima the library's scaled decoding makes a smaller image.
    uint8_t* ReadJpegFile(const std::string& path, int& width, int& height, int maxWidth,
                          int maxHeight);
    bool ReadJpeg(const std::string& path, int maxWidth, int maxHeight);
    bool LoadJpeg(const std::string& path) { return ReadJpeg(path, 0, 0); }
    bool LoadJpegScaled(const std::string& path, int maxWidth, int maxHeight) {
        return ReadJpeg(path, maxWidth, maxHeight);
    }
    // Quality 0 to 100; one component for an identity-grey image, else three.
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
    bool AllocateHeader(size_t bytes);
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
};

// The application's image type: a CDib without further fields.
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
