// Feeds arbitrary bytes to the decoder of packed scan-data chunks: the first byte chooses how
// many points to unpack (up to a whole chunk), the rest is the chunk. The decoder must refuse
// a chunk that ends before its points and never read or write outside the buffers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instrument/scanner_protocol/scanner_protocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > SCN_UNPACK_BUFFER_BYTES + 1)
        return 0;
    const int count = data[0] % 251;  // a chunk holds at most 250 points
    // Exactly the chunk's bytes and the points' words, so any overrun is caught.
    std::vector<uint8_t> chunk(data + 1, data + size);
    std::vector<int32_t> points(static_cast<size_t>(5 * count));
    int r =
        ScnDecodePackedPoints(chunk.data(), static_cast<int>(chunk.size()), points.data(), count);
    if (r != 0 && r != SCN_ERR_RECV)
        __builtin_trap();
    return 0;
}
