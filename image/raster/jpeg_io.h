// JPEG through libjpeg (the IJG 6b interface): the error handler that returns control to
// the calling routine, the in-memory data source for frames that arrive as JPEG data, and
// the size probe. The CDib decoders and encoder are declared in dib.h.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include <jpeglib.h>

// The library's standard error manager followed by the jump buffer that JpegErrorExit
// returns through. Arm `jump` with setjmp before the first library call.
struct JpegErrorManager {
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Installs the standard error manager with JpegErrorExit as its fatal-error routine.
jpeg_error_mgr* JpegStdError(JpegErrorManager& manager);

// Fatal-error routine: shows the library's message in a "JPEG Fatal Error" box and jumps
// back to the armed jump buffer of the object's JpegErrorManager.
void JpegErrorExit(j_common_ptr cinfo);

// Installs an in-memory source on a decompressor before its header is read. When the data
// run out the source supplies an end-of-image marker, so a truncated frame decodes to a
// complete image. The caller keeps the data alive until decoding ends.
void JpegMemorySource(j_decompress_ptr cinfo, const uint8_t* data, size_t length);

// Whether `bytes` of input can hold the frame whose header was read: every 8 x 8 block of
// every component takes at least one bit of Huffman-coded data, so a stream that declares
// more blocks than its bits is refused before anything is allocated for it (a few hundred
// bytes may declare a gigapixel frame, which the decoder would otherwise fill in as grey).
// Arithmetic-coded frames have no such floor and are left to the pixel cap.
bool JpegDataCanHoldFrame(const jpeg_decompress_struct& cinfo, uint64_t bytes);

// Width and height of a JPEG file from its header; false for a missing file (silently) or
// a damaged header (after the error box).
bool GetJpegImageSize(const std::string& path, int& width, int& height);
