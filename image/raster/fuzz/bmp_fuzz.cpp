// Feeds arbitrary bytes to the BMP stream reader: it must refuse or read, never touch memory
// outside what it allocated.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/raster/dib.h"
#include "image/raster/image_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemoryImageStream stream(std::vector<uint8_t>(data, data + size));
    CDib dib;
    dib.Read(stream);
    return 0;
}
