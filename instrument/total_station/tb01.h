// The camera picture blocks of the imaging station. A "TB01" block holds command bytes
// (coded runs, constant runs, skips) and a bit stream of component deltas that rebuild
// 16-bit pixels; anything else is a picture passed through as it came.
#pragma once

#include <cstddef>
#include <cstdint>

// Decodes `block` into `out` (`out_bytes` bytes): a "TB01" block as at most
// `bound_pixels` little-endian 16-bit pixels, any other block copied unchanged. Fails
// (0) on a pixel at or beyond the bound, a block that ends inside a command or the bit
// stream, or a copy larger than `out_bytes`. Pixels that a skip passes keep what `out`
// held.
int NetLink_DecodeTB01(const uint8_t* block, std::size_t length, uint8_t* out,
                       std::size_t out_bytes, std::size_t bound_pixels);
