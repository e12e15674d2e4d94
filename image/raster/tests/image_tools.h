// Test support of the image library: the
// independent tools from Debian's packages (libtiff's tools, ImageMagick) and pixel
// comparison through ImageMagick's raw RGB output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "image/raster/dib.h"

namespace image_test {

// Full path of a tool, or empty when it is not installed. ImageMagick's programs are taken
// from /usr/bin, where Debian installs them.
std::string FindTool(const std::string& name);

// Runs a command line; returns its exit status and its standard output.
int Run(const std::string& command, std::string* output = nullptr);

// Single-quotes a path for the shell.
std::string Quote(const std::string& text);

// Skips the current test with a clear message when a tool is missing.
#define SW_REQUIRE_TOOL(name)                                                                   \
    do {                                                                                        \
        if (::image_test::FindTool(name).empty())                                               \
            GTEST_SKIP() << "'" << (name) << "' is not installed (see scripts/deps/image.txt)"; \
    } while (0)

// The bytes a CDib writes as a BMP and as a TIFF file.
std::vector<uint8_t> BmpBytes(const CDib& image);
std::vector<uint8_t> TiffBytes(const CDib& image);
// A little-endian 32-bit field of written bytes.
uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at);

// The picture as top-down RGB triples (8-bit images through their colour table).
std::vector<uint8_t> TopDownRgb(const CDib& image);

// The picture of a file as ImageMagick decodes it: top-down RGB triples of 8 bits.
bool MagickRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);

// Writes top-down RGB (or grey, channels 1) bytes as a file through ImageMagick, with its
// options (for example "-type Palette") and an output format prefix (for example "BMP3").
bool MagickWrite(const std::vector<uint8_t>& pixels, int width, int height, int channels,
                 const std::string& options, const std::string& path,
                 const std::string& format = {});

// A test picture: a 24-bit image with a pattern that differs in every byte position, or an
// 8-bit grey or palette image.
CDibEx MakeRgbImage(int width, int height);
CDibEx MakeGreyImage(int width, int height);
CDibEx MakePaletteImage(int width, int height);

}  // namespace image_test
