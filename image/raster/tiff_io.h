// The TIFF reader and writer of the image library: uncompressed little-endian baseline
// TIFF of 8-bit grey, 8-bit palette and 24-bit RGB images, read and written on the
// library's byte streams.
#pragma once

#include <cstdint>
#include <string>

#include "image/raster/image_stream.h"

class CDib;
class CMappedImageFile;
namespace platform {
class ProgressSink;
}

struct TiffEntry {
    uint16_t tag;
    uint16_t type;  // 2 ASCII, 3 SHORT, 4 LONG
    uint32_t count;
    uint32_t value;  // the value when it fits in four bytes, else its file offset
};

// Index of the first entry with the tag, or 0xFFFF when there is none.
uint16_t FindTiffTag(uint16_t tag, int count, const TiffEntry* entries);

// The full reader. Without target it returns a packed image allocated with malloc: info
// header, colour table (8-bit images) and rows bottom-up, its width cut down to a multiple
// of four so that rows need no padding. With a target the rows go into plane 0 of the
// target at offset 1078 (8-bit) or 54 (24-bit) with the padded stride of the full width
// (the file is extended to hold them, with progress and cancel), and the returned malloc'd
// block of that many bytes holds the info header and colour table at its start. Refusals
// are shown with the name; the stream is closed when done and aborted on failure.
void* ReadTiffImage(ImageStream& file, CMappedImageFile* target, const std::string& name,
                    platform::ProgressSink* progress = nullptr);

// The reduced reader for thumbnails: a packed 24-bit image of at most the requested size
// (see the algorithm in the source), its rows padded to four bytes as every image's are;
// null on any failure, without message.
void* ReadTiffReduced(ImageStream& file, int maxWidth, int maxHeight);

// Writes the image (8-bit grey or palette, 24-bit RGB); closes the stream on success and
// aborts it on failure.
bool WriteTiffImage(ImageStream& file, const CDib& image);

// Width and height from the directory; (0, 0) when the stream is no readable TIFF.
void ProbeTiffStream(ImageStream& file, const std::string& name, int& width, int& height);
