// Decodes arbitrary blocks into a small picture: no write may leave the bound.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "instrument/total_station/tb01.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const std::size_t pixels = data[0] * 16u;
    std::vector<uint8_t> out(pixels * 2 + 32);
    NetLink_DecodeTB01(data + 1, size - 1, out.data(), out.size(), pixels);
    return 0;
}
