// Pictures and byte helpers shared by the tests of Lensfit's image library.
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

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
void PutLe16(std::vector<uint8_t>& bytes, size_t at, uint16_t value);
void PutLe32(std::vector<uint8_t>& bytes, size_t at, uint32_t value);
uint32_t GetLe32(const std::vector<uint8_t>& bytes, size_t at);

}  // namespace lensfit::test
