// Pictures shared by the tests of Lensfit's image library.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "calib/image/dib.h"

namespace lensfit::test {

// A 24-bit picture whose bytes differ in every position.
CDibEx MakeRgb(int width, int height);
// An 8-bit grey picture (the grey ramp).
CDibEx MakeGrey(int width, int height);
// An 8-bit picture with a colour table that is not the grey ramp.
CDibEx MakePalette(int width, int height);

// The picture as top-down RGB triples (8-bit images through their colour table).
std::vector<uint8_t> TopDownRgb(const CDib& image);

}  // namespace lensfit::test
