// BMP streams, BMP files mapped read-only, and JPEG files through libjpeg.
#include <sys/stat.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <jpeglib.h>

#include "calib/image/dib.h"
#include "calib/image/image_messages.h"
#include "platform/base/byte_order.h"
#include "platform/base/file.h"

namespace lensfit {

namespace {

constexpr uint16_t kBmpType = 0x4D42;  // "BM"

bool KnownBitCount(int bits) {
    return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// The rows a header needs: false when its sides or bit count make no image this library
// can hold, or its stated image size is too small for them.
bool HeaderHoldsRows(const BitmapInfoHeader& h, int64_t imageSize) {
    if (h.biSize != 40 || h.biWidth < 0 || h.biHeight < 0 || !KnownBitCount(h.biBitCount))
        return false;
    // Rows without columns (or the reverse) hold no pixel, yet a billion of them would keep
    // every operation that walks the rows busy.
    if ((h.biWidth == 0) != (h.biHeight == 0))
        return false;
    // Uncompressed rows only (bit fields for 16 and 32 bits are uncompressed too): the
    // pixel operations address rows directly.
    if (h.biCompression != kBiRgb &&
        !(h.biCompression == kBiBitFields && (h.biBitCount == 16 || h.biBitCount == 32)))
        return false;
    return imageSize >= CDib::RowsSizeFor(h);
}

bool WithinPixelLimit(int64_t width, int64_t height) {
    return width >= 0 && height >= 0 &&
           static_cast<uint64_t>(width) * static_cast<uint64_t>(height) <= GetDecodePixelLimit();
}

// ---- libjpeg error handling: the fatal exit jumps back to the operation in progress.

struct JpegError {
    jpeg_error_mgr manager;
    std::jmp_buf recovery;
};

[[noreturn]] void JpegErrorExit(j_common_ptr info) {
    ShowImageMessage(kMsgJpegFatal, platform::PromptIcon::Error);
    std::longjmp(reinterpret_cast<JpegError*>(info->err)->recovery, 1);
}

// The library's own warnings are not the user's business.
void JpegQuietOutput(j_common_ptr) {}

void SetUpErrors(JpegError& error) {
    jpeg_std_error(&error.manager);
    error.manager.error_exit = JpegErrorExit;
    error.manager.output_message = JpegQuietOutput;
}

}  // namespace

// ---------------------------------------------------------------- BMP stream

bool CDib::Write(platform::File& file) const {
    if (header_ == nullptr || pixels_ == nullptr)
        return false;
    const uint32_t table = 4 * uint32_t(colorCount_);
    uint8_t fileHeader[14] = {'B', 'M'};
    platform::PutLE32(fileHeader + 2, static_cast<uint32_t>(54 + table + imageSize_));
    platform::PutLE32(fileHeader + 10, 54 + table);
    try {
        file.Write(fileHeader, sizeof fileHeader);
        file.Write(header_, 40 + table);
        file.Write(pixels_, size_t(imageSize_));
    } catch (const platform::FileException&) {
        return false;
    }
    return true;
}

bool CDib::ReadBmp(platform::File& file) {
    Empty();
    try {
        uint8_t fileHeader[14];
        if (file.Read(fileHeader, sizeof fileHeader) < sizeof fileHeader)
            return false;
        if ((fileHeader[0] | fileHeader[1] << 8) != kBmpType) {
            ShowImageMessage(kMsgInvalidBitmap);
            return false;
        }
        // Nothing the stream states is taken on trust: the header block and the pixel
        // block must both lie inside what is left of the file.
        const uint64_t start = file.GetPosition();
        const uint64_t length = file.GetLength();
        const uint64_t left = length > start ? length - start : 0;
        const uint32_t offBits = platform::GetLE32(fileHeader + 10);
        if (offBits < 54 || offBits - 14 > left) {
            ShowImageMessage(kMsgInvalidBitmap);
            return false;
        }
        const size_t headerBytes = offBits - 14;
        auto* block = new (std::nothrow) uint8_t[headerBytes];
        if (block == nullptr) {
            ShowImageMessage(kMsgNoMemory, platform::PromptIcon::Error);
            return false;
        }
        header_ = reinterpret_cast<BitmapInfoHeader*>(block);
        headerKind_ = kHeaderHeap;
        if (file.Read(block, headerBytes) < headerBytes) {
            Empty();
            return false;
        }
        ComputeMetrics();
        ComputePaletteSize(header_->biBitCount);
        if (!HeaderHoldsRows(*header_, imageSize_) || 40 + 4 * size_t(colorCount_) > headerBytes) {
            Empty();
            ShowImageMessage(kMsgInvalidBitmap);
            return false;
        }
        if (uint64_t(imageSize_) > left - headerBytes) {
            Empty();
            return false;
        }
        pixels_ = new (std::nothrow) uint8_t[imageSize_ == 0 ? 1 : size_t(imageSize_)];
        if (pixels_ == nullptr) {
            Empty();
            ShowImageMessage(kMsgNoMemory, platform::PromptIcon::Error);
            return false;
        }
        pixelKind_ = kPixelsHeap;
        if (file.Read(pixels_, size_t(imageSize_)) < size_t(imageSize_)) {
            Empty();
            return false;
        }
    } catch (const platform::FileException&) {
        Empty();
        return false;
    }
    MakePalette();
    return true;
}

void CDib::Serialize(platform::Archive& ar) {
    ar.Flush();
    platform::File* file = ar.GetFile();
    const bool ok = ar.IsStoring() ? Write(*file) : ReadBmp(*file);
    if (!ok) {
        throw platform::ArchiveException(platform::ArchiveException::Cause::Generic,
                                         file->GetFilePath());
    }
}

bool CDib::OpenMappedBmp(const std::string& path, bool shareRead) {
    Empty();
    using namespace platform::open_flags;
    if (!mapFile_.Open(path, kRead | kBinary | (shareRead ? kShareDenyWrite : kShareExclusive))) {
        ShowImageMessage(kMsgEmptyBitmap);
        return false;
    }
    try {
        if (mapFile_.GetLength() == 0)
            throw platform::FileException(platform::FileException::Cause::InvalidFile, path);
        mapping_.Create(mapFile_, platform::FileMapping::Access::ReadOnly);
    } catch (const platform::FileException&) {
        CloseMapFile();
        ShowImageMessage(kMsgEmptyBitmap);
        return false;
    }
    mapView_ = mapping_.MapView(0, static_cast<size_t>(mapping_.GetLength()));
    if (!mapView_) {
        CloseMapFile();
        ShowImageMessage(kMsgEmptyBitmap);
        return false;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(mapView_.data());
    const size_t size = mapView_.size();
    bool valid = size >= 54 && (bytes[0] | bytes[1] << 8) == kBmpType;
    if (valid) {
        // The rows are taken to follow the colour table; they must lie inside the file.
        BitmapInfoHeader h;
        std::memcpy(&h, bytes + 14, sizeof h);
        const int64_t imageSize = ImageSizeFor(h);
        const uint64_t end = 54 + 4 * uint64_t(ColourCountFor(h)) + uint64_t(imageSize);
        valid = HeaderHoldsRows(h, imageSize) && end <= size;
    }
    if (!valid) {
        CloseMapFile();
        ShowImageMessage(kMsgInvalidMappedBitmap);
        return false;
    }
    // The header and its table are copied out of the mapping: in the file they lie at an
    // offset of 14, where a header cannot be addressed in place. The rows stay mapped.
    BitmapInfoHeader h;
    std::memcpy(&h, bytes + 14, sizeof h);
    const int colours = ColourCountFor(h);
    if (!AllocateHeader(colours)) {
        CloseMapFile();
        ShowImageMessage(kMsgNoMemory, platform::PromptIcon::Error);
        return false;
    }
    std::memcpy(header_, bytes + 14, 40 + 4 * size_t(colours));
    ComputePaletteSize(header_->biBitCount);
    ComputeMetrics();
    pixels_ = reinterpret_cast<uint8_t*>(mapView_.data()) + 54 + 4 * colorCount_;
    pixelKind_ = kPixelsNotOwned;
    MakePalette();
    return true;
}

// ---------------------------------------------------------------- JPEG

uint8_t* CDib::DecodeJpeg(const std::string& path, int& width, int& height) {
    width = height = 0;
    FILE* in = std::fopen(path.c_str(), "rb");
    if (in == nullptr)
        return nullptr;
    jpeg_decompress_struct info;
    JpegError error;
    SetUpErrors(error);
    info.err = &error.manager;
    uint8_t* volatile pixels = nullptr;
    if (setjmp(error.recovery)) {
        delete[] pixels;
        jpeg_destroy_decompress(&info);
        std::fclose(in);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_stdio_src(&info, in);
    jpeg_read_header(&info, TRUE);
    // Judged before the decoder allocates anything for the frame: the pixel cap, and the
    // data, which must hold at least one bit of every 8 x 8 block of every component (a few
    // hundred bytes may declare a gigapixel frame the decoder would fill in as grey).
    if (!WithinPixelLimit(info.image_width, info.image_height)) {
        ShowImageMessage(kMsgNoMemory, platform::PromptIcon::Error);
        jpeg_destroy_decompress(&info);
        std::fclose(in);
        return nullptr;
    }
    if (!info.arith_code) {
        struct stat st {};
        const uint64_t bytes =
            ::fstat(fileno(in), &st) == 0 && st.st_size > 0 ? uint64_t(st.st_size) : 0;
        const uint64_t maxH = std::max(1, info.max_h_samp_factor);
        const uint64_t maxV = std::max(1, info.max_v_samp_factor);
        uint64_t blocks = 0;
        for (int c = 0; c < info.num_components; ++c) {
            const uint64_t cw =
                (uint64_t{info.image_width} * info.comp_info[c].h_samp_factor + maxH - 1) / maxH;
            const uint64_t ch =
                (uint64_t{info.image_height} * info.comp_info[c].v_samp_factor + maxV - 1) / maxV;
            blocks += ((cw + 7) / 8) * ((ch + 7) / 8);
        }
        if (blocks > bytes * 8)
            JpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
    }
    jpeg_start_decompress(&info);

    const int w = static_cast<int>(info.output_width);
    const int h = static_cast<int>(info.output_height);
    int64_t stride;
    if (info.out_color_components == 3 && info.output_components == 3) {
        CreateImage(0, 0, 32, 0, false, 0);
        if (header_ != nullptr)
            header_->biBitCount = 24;
        stride = (int64_t{24} * w + 31) / 32 * 4;
    } else if (info.out_color_components == 1 && info.output_components == 1) {
        CreateImage(0, 0, 8, 256, true, 0);
        stride = (int64_t{8} * w + 31) / 32 * 4;
    } else {
        // CMYK and every other kind: refused as the library refuses what it cannot do.
        JpegErrorExit(reinterpret_cast<j_common_ptr>(&info));
    }
    if (pixelKind_ == kPixelsHeap)
        delete[] pixels_;
    pixels_ = nullptr;
    pixelKind_ = kPixelsNotOwned;

    if (header_ != nullptr && WithinPixelLimit(w, h))
        pixels = new (std::nothrow) uint8_t[size_t(stride * h)];
    if (pixels == nullptr) {
        ShowImageMessage(kMsgNoMemory, platform::PromptIcon::Error);
        jpeg_destroy_decompress(&info);
        std::fclose(in);
        return nullptr;
    }
    width = w;
    height = h;
    const int components = info.output_components;
    JSAMPARRAY line = (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE,
                                                info.output_width * components, 1);
    while (info.output_scanline < info.output_height) {
        jpeg_read_scanlines(&info, line, 1);
        const int s = static_cast<int>(info.output_scanline);
        uint8_t* row = pixels + (h - s) * stride;
        const uint8_t* src = line[0];
        if (components == 3) {
            for (int x = 0; x < w; ++x, src += 3) {
                row[3 * x] = src[2];
                row[3 * x + 1] = src[1];
                row[3 * x + 2] = src[0];
            }
        } else {
            std::memcpy(row, src, size_t(w));
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    std::fclose(in);
    return pixels;
}

bool CDib::CreateFromJpeg(const std::string& path) {
    Empty();
    int width = 0;
    int height = 0;
    uint8_t* pixels = DecodeJpeg(path, width, height);
    if (pixels == nullptr) {
        pixelKind_ = kPixelsNotOwned;
        return false;
    }
    const int colours = header_->biBitCount == 8 ? 256 : 0;
    BitmapInfoHeader& h = *header_;
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biCompression = 0;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = static_cast<uint32_t>(colours);
    pixels_ = pixels;
    pixelKind_ = kPixelsHeap;
    ComputePaletteSize(h.biBitCount);
    ComputeMetrics();
    MakePalette();
    return true;
}

bool CDib::SaveJpeg(const std::string& path, platform::FileException* error) const {
    if (header_ == nullptr || pixels_ == nullptr || header_->biWidth <= 0 || header_->biHeight <= 0)
        return false;
    // Rows of other bit counts, or encoded rows, are no rows of the samples written.
    if ((header_->biBitCount != 8 && header_->biBitCount != 24) || IsCompressed())
        return false;
    return WriteJpeg(path, pixels_, header_->biWidth, header_->biHeight, GetRowBytes(),
                     colorCount_ == 0, 100, error);
}

namespace {

// The JPEG stream of the rows in memory; false when the library gives up.
bool EncodeJpeg(const uint8_t* pixels, int width, int height, int stride, bool colour, int quality,
                std::string& bytes) {
    jpeg_compress_struct info;
    JpegError jpegError;
    SetUpErrors(jpegError);
    info.err = &jpegError.manager;
    unsigned char* volatile buffer = nullptr;
    unsigned long size = 0;
    uint8_t* volatile row = nullptr;
    if (setjmp(jpegError.recovery)) {
        delete[] row;
        jpeg_destroy_compress(&info);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = colour ? 3 : 1;
    info.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    row = new (std::nothrow) uint8_t[size_t(width) * (colour ? 3 : 1)];
    if (row == nullptr) {
        ShowImageMessage(kMsgNoMemory);
        jpeg_destroy_compress(&info);
        std::free(out);
        return false;
    }
    for (int s = 0; s < height; ++s) {
        const uint8_t* src = pixels + int64_t{height - s - 1} * stride;
        if (colour) {
            for (int x = 0; x < width; ++x) {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        } else {
            std::memcpy(row, src, size_t(width));
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    buffer = out;
    jpeg_destroy_compress(&info);
    delete[] row;
    bytes.assign(reinterpret_cast<const char*>(buffer), size);
    std::free(buffer);
    return true;
}

}  // namespace

bool CDib::WriteJpeg(const std::string& path, const uint8_t* pixels, int width, int height,
                     int stride, bool colour, int quality, platform::FileException* error) const {
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    if (!colour && !IsGray256())
        return false;
    // Compressed in memory and then written beside the target and renamed over it through
    // the file layer: stdio's buffered writes hid a full disk until fclose, and a failure
    // must keep the old file and say which file and why.
    std::string bytes;
    if (!EncodeJpeg(pixels, width, height, stride, colour, quality, bytes))
        return false;
    try {
        platform::ReplaceFileContents(path, bytes, false);
    } catch (const platform::FileException& e) {
        if (error)
            *error = e;
        return false;
    }
    return true;
}

}  // namespace lensfit
