// Test pictures of the image library and the bytes it writes of them, compared by its tests
// with what the independent tools of tests/support/image_tools.h read and write.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image/raster/dib.h"

namespace image_test {

// The bytes a CDib writes as a BMP and as a TIFF file.
std::vector<uint8_t> BmpBytes(const CDib& image);
std::vector<uint8_t> TiffBytes(const CDib& image);
// The picture as top-down RGB triples (8-bit images through their colour table).
std::vector<uint8_t> TopDownRgb(const CDib& image);

// A test picture: a 24-bit image with a pattern that differs in every byte position, or an
// 8-bit grey or palette image.
CDibEx MakeRgbImage(int width, int height);
CDibEx MakeGreyImage(int width, int height);
CDibEx MakePaletteImage(int width, int height);

}  // namespace image_test
