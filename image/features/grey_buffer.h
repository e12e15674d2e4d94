// Grey pixel buffers of bitmaps for the analysis operators, which work on row-major
// 8-bit buffers with the top row first.
#pragma once

#include <cstdint>
#include <vector>

class CDib;

// Fills grey (width x height bytes, top row first) with the grey values of an 8-bit or
// 24-bit image, in memory or mapped: 8-bit pixels through their colour-table entry,
// 24-bit pixels by the library's grey weighting. False for an empty image or another
// depth; grey is then empty.
bool MakeGreyBuffer(const CDib& dib, std::vector<uint8_t>& grey);
