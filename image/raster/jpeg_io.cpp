/*
 * Decodes JPEG files into the bottom-up BGR or 8-bit grey rows of a CDib and encodes such rows
 * again through libjpeg. A fatal library error jumps to the setjmp point of the running routine,
 * whose recovery branch must release what was acquired so far. ReadJpeg calls ReadJpegFile, which
 * judges the declared size before it creates pixel storage on the heap or in a mapped cache file;
 * ReadJpeg then completes the header and takes the rows over. SaveJpeg calls WriteJpeg, whose
 * output passes through a block buffer into a side file that replaces the target at the end.
 */
#include "image/raster/jpeg_io.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "image/raster/dib.h"
#include "image/raster/image_messages.h"
#include "platform/base/file.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"

jpeg_error_mgr* JpegStdError(JpegErrorManager& manager) {
    // The returned pointer is the address of manager.pub. Because pub is the first member,
    // cinfo->err can be cast back to JpegErrorManager to reach the jump buffer.
    jpeg_error_mgr* err = jpeg_std_error(&manager.pub);
    err->error_exit = JpegErrorExit;
    return err;
}

void JpegErrorExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    platform::ShowMessage(message, image_text::kJpegFatalError, platform::PromptButtons::Ok,
                          platform::PromptIcon::Error);
    auto* manager = reinterpret_cast<JpegErrorManager*>(cinfo->err);
    // libjpeg does not expect its fatal-error routine to return. The value 1 makes the armed
    // setjmp yield nonzero, which selects the recovery branch.
    std::longjmp(manager->jump, 1);
}

// ---------------------------------------------------------------- in-memory source

namespace {

// pub has to stay the first member, since the library keeps only a jpeg_source_mgr pointer that
// MemoryFill casts back. The marker bytes live here because the library reads them after
// MemoryFill has returned.
struct MemorySource {
    jpeg_source_mgr pub;
    JOCTET endOfImage[2];
};

// Nothing to prepare: JpegMemorySource has already set the read position and the byte count.
void MemoryInit(j_decompress_ptr) {}
void MemoryTerm(j_decompress_ptr) {}

// Called when the buffer is used up. It supplies the two bytes of an end-of-image marker, and
// supplies them again on each further call, so the decoder gets an end instead of waiting for
// data. TRUE tells the library that bytes are available.
boolean MemoryFill(j_decompress_ptr cinfo) {
    auto* src = reinterpret_cast<MemorySource*>(cinfo->src);
    src->endOfImage[0] = 0xFF;
    src->endOfImage[1] = JPEG_EOI;
    src->pub.next_input_byte = src->endOfImage;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

// Skips at most what is left. With 200 bytes in the buffer, a skip of 500 leaves none, and the
// next read gets the end marker from MemoryFill. A zero or negative count changes nothing.
void MemorySkip(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    jpeg_source_mgr* src = cinfo->src;
    size_t n = static_cast<size_t>(count);
    if (n > src->bytes_in_buffer)
        n = src->bytes_in_buffer;
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
}

}  // namespace

void JpegMemorySource(j_decompress_ptr cinfo, const uint8_t* data, size_t length) {
    // The state is allocated once per decompressor and reused; a source of another kind
    // in the slot is replaced.
    if (cinfo->src == nullptr || cinfo->src->init_source != MemoryInit) {
        // The permanent pool lasts until the decompressor is destroyed, so the source can serve
        // one frame after another and needs no release of its own.
        cinfo->src = static_cast<jpeg_source_mgr*>((*cinfo->mem->alloc_small)(
            reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(MemorySource)));
    }
    // Position and length are set on each call, also when the source is reused; this is what
    // points the decompressor at a new frame.
    jpeg_source_mgr* src = cinfo->src;
    src->init_source = MemoryInit;
    src->fill_input_buffer = MemoryFill;
    src->skip_input_data = MemorySkip;
    src->resync_to_restart = jpeg_resync_to_restart;
    src->term_source = MemoryTerm;
    src->next_input_byte = data;
    src->bytes_in_buffer = length;
}

// ---------------------------------------------------------------- data bound

bool JpegDataCanHoldFrame(const jpeg_decompress_struct& cinfo, uint64_t bytes) {
    if (cinfo.arith_code)
        return true;
    // The sampling maxima divide below, so they are held to at least 1.
    const uint64_t maxH = std::max(1, cinfo.max_h_samp_factor);
    const uint64_t maxV = std::max(1, cinfo.max_v_samp_factor);
    uint64_t blocks = 0;
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info& comp = cinfo.comp_info[c];
        // Component sizes and block counts are both rounded up. A 17 x 17 picture with 2 x 2 luma
        // sampling and two 1 x 1 chroma components has 3 x 3 luma blocks and 2 x 2 blocks per
        // chroma component, 17 in all; 2 bytes give 16 bits and are refused, 3 bytes give 24 and
        // pass.
        const uint64_t w = (uint64_t{cinfo.image_width} * comp.h_samp_factor + maxH - 1) / maxH;
        const uint64_t h = (uint64_t{cinfo.image_height} * comp.v_samp_factor + maxV - 1) / maxV;
        blocks += ((w + 7) / 8) * ((h + 7) / 8);
    }
    // The first test keeps bytes * 8 from overflowing; a length that large passes without the
    // comparison.
    return bytes >= UINT64_MAX / 8 || blocks <= bytes * 8;
}

namespace {

// Asks the descriptor, so the read position of the stream does not move. A failed query gives 0,
// like an empty file, and JpegDataCanHoldFrame then refuses a Huffman-coded frame.
uint64_t FileLength(FILE* file) {
    struct stat st {};
    return ::fstat(fileno(file), &st) == 0 && st.st_size > 0 ? static_cast<uint64_t>(st.st_size)
                                                             : 0;
}

}  // namespace

// ---------------------------------------------------------------- size probe

namespace {

struct ProbeState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    FILE* file;
};

}  // namespace

// Reads the header only and decodes no pixels. width and height are assigned after the header was
// read, so on failure they keep the caller's values.
bool GetJpegImageSize(const std::string& path, int& width, int& height) {
    ProbeState s;
    s.file = std::fopen(path.c_str(), "rb");
    if (s.file == nullptr)
        return false;
    // The error manager goes in before jpeg_create_decompress, which may itself report a fatal
    // error and keeps the err pointer when it clears the rest of the object.
    s.cinfo.err = JpegStdError(s.err);
    if (setjmp(s.err.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        std::fclose(s.file);
        return false;
    }
    jpeg_create_decompress(&s.cinfo);
    jpeg_stdio_src(&s.cinfo, s.file);
    jpeg_read_header(&s.cinfo, TRUE);
    width = static_cast<int>(s.cinfo.image_width);
    height = static_cast<int>(s.cinfo.image_height);
    jpeg_destroy_decompress(&s.cinfo);
    std::fclose(s.file);
    return true;
}

// ---------------------------------------------------------------- decoder

namespace {

// Everything the decoder touches after arming the jump buffer lives here, so that the
// recovery path sees its current values.
struct DecodeState {
    jpeg_decompress_struct cinfo;
    JpegErrorManager err;
    FILE* file = nullptr;
    uint8_t* rows = nullptr;  // the in-memory rows (no cache)
    bool cached = false;      // a cache file was made for this decode
};

}  // namespace

// Returns the first stored row, or null. With a cache path the rows belong to the mapped image;
// without one they are a heap block that the caller must free or adopt.
uint8_t* CDib::ReadJpegFile(const std::string& path, int& width, int& height,
                            const std::string& cachePath, int maxWidth, int maxHeight,
                            platform::ProgressSink* progress) {
    width = height = 0;
    DecodeState s;
    s.file = std::fopen(path.c_str(), "rb");
    if (s.file == nullptr)
        return nullptr;
    s.cinfo.err = JpegStdError(s.err);
    // Recovery for library errors and for the jump from the row loop. s.rows is null until
    // allocated, and s.cached is false until a cache file exists, so the branch fits whatever
    // stage the decode had reached.
    if (setjmp(s.err.jump)) {
        jpeg_destroy_decompress(&s.cinfo);
        std::fclose(s.file);
        std::free(s.rows);
        if (s.cached)
            mapFile_.CloseAndDelete();
        Empty();
        width = height = 0;
        return nullptr;
    }
    jpeg_create_decompress(&s.cinfo);
    jpeg_stdio_src(&s.cinfo, s.file);
    jpeg_read_header(&s.cinfo, TRUE);
    if (cachePath.empty() && maxWidth >= 1 && maxHeight >= 1 &&
        s.cinfo.image_width > static_cast<JDIMENSION>(maxWidth) &&
        s.cinfo.image_height > static_cast<JDIMENSION>(maxHeight)) {
        // The smaller ratio picks the reduction, so neither side falls below its maximum. For 4500
        // x 3000 with a limit of 1500 x 1000, r is 3, the denominator is 2 and the output is 2250
        // x 1500. The limits are thus a lower bound for the reduced picture, not a box it must fit
        // into.
        double r = std::min(static_cast<double>(s.cinfo.image_width) / maxWidth,
                            static_cast<double>(s.cinfo.image_height) / maxHeight);
        s.cinfo.scale_num = 1;
        s.cinfo.scale_denom = r < 2 ? 1 : r < 4 ? 2 : r < 8 ? 4 : 8;
    }
    // A few bytes can declare a picture of gigapixels: the size is judged before any row
    // is allocated.
    jpeg_calc_output_dimensions(&s.cinfo);
    if (!AcceptImagePixels(s.cinfo.output_width, s.cinfo.output_height)) {
        jpeg_destroy_decompress(&s.cinfo);
        std::fclose(s.file);
        Empty();
        return nullptr;
    }
    // The test uses the full frame size even when a reduced output was chosen, because the
    // compressed data covers the whole frame.
    if (!JpegDataCanHoldFrame(s.cinfo, FileLength(s.file))) {
        image_text::ShowWithPath(image_text::kFailedToReadFile, path, true);
        jpeg_destroy_decompress(&s.cinfo);
        std::fclose(s.file);
        Empty();
        return nullptr;
    }
    jpeg_start_decompress(&s.cinfo);
    const int components = s.cinfo.output_components;
    const bool grey = components == 1;
    const int outW = static_cast<int>(s.cinfo.output_width);
    const int outH = static_cast<int>(s.cinfo.output_height);
    // Only grey and three-component output can be stored. A CMYK file yields four components and
    // ends in the refusal below.
    bool prepared = components == 3 || components == 1;
    if (prepared && cachePath.empty()) {
        // Created with zero size because the rows are allocated further down; ReadJpeg writes the
        // real width and height into the header.
        prepared = CreateImage(0, 0, grey ? 8 : 24, 256, grey, -1);
    } else if (prepared) {
        // The result is kept in s.cached at once, so that a later library error deletes the cache
        // file.
        s.cached =
            CreateMappedImage(cachePath, outW, outH, grey ? 8 : 24, grey ? 256 : 0, grey, -1);
        prepared = s.cached;
    }
    if (!prepared) {
        jpeg_destroy_decompress(&s.cinfo);
        std::fclose(s.file);
        Empty();
        return nullptr;
    }
    const int64_t stride = DibRowStride(outW, grey ? 8 : 24);
    if (!s.cached) {
        // The image gives up its own pixel block first. Until ReadJpeg adopts the new rows, s.rows
        // is their only owner, and the failure paths free it there.
        std::free(pixels_);
        pixels_ = nullptr;
        pixelOwnership_ = kDibBorrowed;
        // The product is computed in 64 bits. At least one byte is requested, so a null result
        // means lack of memory, and zero filling covers bytes of the stride that the row copy does
        // not write.
        s.rows = static_cast<uint8_t*>(std::calloc(stride * outH > 0 ? stride * outH : 1, 1));
        if (s.rows == nullptr) {
            image_text::ReportOutOfMemory();
            jpeg_destroy_decompress(&s.cinfo);
            std::fclose(s.file);
            Empty();
            return nullptr;
        }
    }
    width = outW;
    height = outH;
    const bool showProgress = s.cached && !grey && progress != nullptr;
    if (showProgress) {
        progress->SetStatus(
            platform::LoadString(image_text::kIntermediateFile, image_text::kTexts));
        progress->SetRange(0, outH);
    }
    // One row of scratch space from the image pool; the library releases it with the decompressor,
    // also after an error.
    JSAMPARRAY line = (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo),
                                                   JPOOL_IMAGE, outW * components, 1);
    while (s.cinfo.output_scanline < s.cinfo.output_height) {
        if (showProgress) {
            // Progress is shown only for a cached decode, so cancelling can delete the cache file
            // without testing s.cached.
            if (progress->CheckCancelButton()) {
                jpeg_destroy_decompress(&s.cinfo);
                std::fclose(s.file);
                mapFile_.CloseAndDelete();
                Empty();
                width = height = 0;
                return nullptr;
            }
            progress->SetPos(static_cast<int>(s.cinfo.output_scanline));
        }
        jpeg_read_scanlines(&s.cinfo, line, 1);
        // output_scanline has already moved past the row just read. With 100 rows the first one
        // read gives 100 - 1 = 99 and the last gives 0, which stores the picture bottom row first.
        const int64_t stored = outH - static_cast<int64_t>(s.cinfo.output_scanline);
        uint8_t* dst = s.cached ? GetStoredRow(stored) : s.rows + stored * stride;
        // A row that cannot be had takes the same recovery path as a library error, but without a
        // message box.
        if (dst == nullptr)
            longjmp(s.err.jump, 1);
        const JSAMPLE* src = line[0];
        if (grey) {
            std::memcpy(dst, src, outW);
        } else {
            for (int x = 0; x < outW; ++x, src += 3, dst += 3) {
                // The library delivers red, green, blue; the DIB stores blue first.
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        }
    }
    // Grey samples were copied unchanged as 8-bit pixel values, so the result is kept only if
    // IsGray256 holds for the image.
    if (grey && !IsGray256()) {
        std::free(s.rows);
        jpeg_destroy_decompress(&s.cinfo);
        std::fclose(s.file);
        if (s.cached)
            mapFile_.CloseAndDelete();
        Empty();
        return nullptr;
    }
    // Finishing may still raise a fatal error, so it comes while the file is open and the recovery
    // branch can release everything. The cache is committed after the last library call.
    jpeg_finish_decompress(&s.cinfo);
    jpeg_destroy_decompress(&s.cinfo);
    std::fclose(s.file);
    if (s.cached && !CommitMappedImage())
        return nullptr;
    return s.cached ? pixels_ : s.rows;
}

bool CDib::ReadJpeg(const std::string& path, const std::string& cachePath, int maxWidth,
                    int maxHeight, platform::ProgressSink* progress) {
    Empty();
    int width = 0;
    int height = 0;
    uint8_t* rows = ReadJpegFile(path, width, height, cachePath, maxWidth, maxHeight, progress);
    if (rows == nullptr || header_ == nullptr) {
        // Mapped rows are part of the mapping and must not go to free; a null pointer may.
        if (!IsMapped())
            std::free(rows);
        Empty();
        return false;
    }
    // The positive height marks a bottom-up image, matching the order in which ReadJpegFile stored
    // the rows. An uncompressed bitmap may leave biSizeImage at 0.
    BitmapInfoHeader& h = *header_;
    h.biSize = kBmpInfoHeaderSize;
    h.biWidth = width;
    h.biHeight = height;
    h.biPlanes = 1;
    h.biCompression = 0;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = h.biYPelsPerMeter = 0;
    h.biClrUsed = h.biClrImportant = static_cast<uint32_t>(colorEntries_);
    if (!IsMapped()) {
        // From here the heap block belongs to the image.
        pixels_ = rows;
        pixelOwnership_ = kDibOwned;
    }
    ComputeMetrics();
    MakePalette();
    return true;
}

// ---------------------------------------------------------------- encoder

bool CDib::SaveJpeg(const std::string& path, int quality) const {
    if (header_ == nullptr || pixels_ == nullptr || Width() <= 0 || Height() <= 0)
        return false;
    // Other depths have no pixel layout the encoder could read.
    if (GetBitCount() != 8 && GetBitCount() != 24)
        return false;
    // An image without a colour table is written as colour, one with a table as grey, which
    // WriteJpeg accepts only when IsGray256 holds.
    return WriteJpeg(path, pixels_, Width(), Height(), GetRowBytes(), colorEntries_ == 0, quality);
}

namespace {

// The encoder's bytes go to the file through the file layer in blocks, so a full disk or a
// failing device is a failure of a write with its cause. A failed write ends the encoder; the
// failure is kept to be told.
struct FileDestination {
    // First member, so that the callbacks can cast cinfo->dest back to the whole structure.
    jpeg_destination_mgr pub;
    platform::File* file = nullptr;
    platform::FileException failure{platform::FileException::Cause::None, {}};
    JOCTET buffer[64 * 1024];
};

// Ends the encoder at its armed jump buffer without the library's own box: the file's failure
// is told with the file and its cause.
[[noreturn]] void StopEncoding(j_compress_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

// Turns a write exception into a result, since it must not travel through the C library's frames.
// The caller jumps only after this function has returned, when the handler has been left and the
// exception object destroyed.
bool PutEncoded(FileDestination& d, size_t count) {
    try {
        d.file->Write(d.buffer, count);
        return true;
    } catch (const platform::FileException& e) {
        d.failure = e;
        return false;
    }
}

// Serves as the library's start callback and again as the reset after each full block.
void InitEncoded(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<FileDestination*>(cinfo->dest);
    d->pub.next_output_byte = d->buffer;
    d->pub.free_in_buffer = sizeof d->buffer;
}

boolean EmptyEncoded(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<FileDestination*>(cinfo->dest);
    // The whole buffer is written whatever free_in_buffer says: the library calls this when the
    // buffer is full and does not promise up-to-date counters.
    if (!PutEncoded(*d, sizeof d->buffer))
        StopEncoding(cinfo);
    InitEncoded(cinfo);
    return TRUE;
}

// Writes the part of the last block that is in use. A stream of 100000 bytes goes out as one block
// of 65536 and then, with 31072 bytes still free, as the remaining 34464.
void TermEncoded(j_compress_ptr cinfo) {
    auto* d = reinterpret_cast<FileDestination*>(cinfo->dest);
    const size_t count = sizeof d->buffer - d->pub.free_in_buffer;
    if (count > 0 && !PutEncoded(*d, count))
        StopEncoding(cinfo);
}

struct EncodeState {
    jpeg_compress_struct cinfo;
    JpegErrorManager err;
    FileDestination dest;
};

}  // namespace

bool CDib::WriteJpeg(const std::string& path, const uint8_t* pixels, int width, int height,
                     int rowStride, bool colour, int quality) const {
    if (pixels == nullptr || width <= 0 || height <= 0)
        return false;
    if (!colour && !IsGray256())
        return false;
    // The file is written beside the target and renamed over it when complete, so a failed
    // save leaves the old file as it was.
    platform::SiblingFile side(path);
    platform::File file;
    platform::FileException error(platform::FileException::Cause::None, path);
    if (!file.OpenSide(side, platform::open_flags::kWrite | platform::open_flags::kBinary,
                       &error)) {
        image_text::ReportFileException(error);
        return false;
    }
    EncodeState s;
    s.dest.file = &file;
    s.cinfo.err = JpegStdError(s.err);
    // A library error has already been shown by JpegErrorExit, while a failed write arrives
    // silently through StopEncoding and is told here. Returning before the commit leaves the
    // target as it was.
    if (setjmp(s.err.jump)) {
        jpeg_destroy_compress(&s.cinfo);
        // A full disk or a failing device is named with the file.
        if (s.dest.failure.cause() != platform::FileException::Cause::None)
            image_text::ReportFileException(s.dest.failure);
        return false;
    }
    jpeg_create_compress(&s.cinfo);
    // Set after jpeg_create_compress, which clears the object and would wipe an earlier
    // destination.
    s.dest.pub.init_destination = InitEncoded;
    s.dest.pub.empty_output_buffer = EmptyEncoded;
    s.dest.pub.term_destination = TermEncoded;
    s.cinfo.dest = &s.dest.pub;
    s.cinfo.image_width = static_cast<JDIMENSION>(width);
    s.cinfo.image_height = static_cast<JDIMENSION>(height);
    s.cinfo.input_components = colour ? 3 : 1;
    s.cinfo.in_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    // Derives its defaults from in_color_space, so the colour space has to be set before it, and
    // the quality after it because the defaults include quantization tables.
    jpeg_set_defaults(&s.cinfo);
    jpeg_set_quality(&s.cinfo, quality, TRUE);
    jpeg_start_compress(&s.cinfo, TRUE);
    JSAMPARRAY line = (*s.cinfo.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&s.cinfo),
                                                   JPOOL_IMAGE, width * (colour ? 3 : 1), 1);
    while (s.cinfo.next_scanline < s.cinfo.image_height) {
        // next_scanline has not advanced yet, hence the extra 1 compared with the decoder: of 100
        // rows, scanline 0 comes from stored row 99.
        const int64_t stored = height - 1 - static_cast<int64_t>(s.cinfo.next_scanline);
        // In a mapped image each row is requested anew, as its address holds only while its view
        // stays; pixels then serves just for the null check.
        const uint8_t* src = IsMapped() ? GetStoredRow(stored) : pixels + stored * rowStride;
        if (src == nullptr)
            longjmp(s.err.jump, 1);
        if (colour) {
            JSAMPLE* dst = line[0];
            for (int x = 0; x < width; ++x, src += 3, dst += 3) {
                dst[0] = src[2];
                dst[1] = src[1];
                dst[2] = src[0];
            }
        } else {
            std::memcpy(line[0], src, width);
        }
        jpeg_write_scanlines(&s.cinfo, line, 1);
    }
    // Flushes the rest of the buffer through TermEncoded, so it must precede closing the file and
    // can still end in the recovery branch.
    jpeg_finish_compress(&s.cinfo);
    jpeg_destroy_compress(&s.cinfo);
    try {
        file.Close();
    } catch (const platform::FileException& e) {
        image_text::ReportFileException(e);
        return false;
    }
    // The rename waits until closing has succeeded, so a late write error cannot replace the old
    // file.
    if (!side.Commit()) {
        image_text::ReportFileException(platform::FileException(
            platform::FileException::CauseFromErrno(side.error()), path, side.error()));
        return false;
    }
    return true;
}
