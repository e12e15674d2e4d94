// The independent image tools of the tests (libtiff's tools, ImageMagick, libjpeg's djpeg
// and cjpeg, exiftool), all from Debian's packages, and the pictures they read and write
// as plain RGB or grey bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

// Full path of a tool in /usr/bin or /bin; empty when it is not installed.
std::string FindTool(const std::string& name);

// Runs the tool (found by FindTool) with the arguments; its exit status, -1 when missing.
int RunTool(const std::string& tool, const std::vector<std::string>& args,
            std::string* output = nullptr);

// A tool's options written as one line, split at blanks ("-type Palette -compress None").
std::vector<std::string> Words(const std::string& line);

// The first picture of a file as ImageMagick decodes it: top-down RGB triples of 8 bits.
bool MagickRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb);

// Writes top-down RGB (channels 3) or grey (channels 1) bytes as the file `output` (which
// may carry a format prefix, "BMP3:a.bmp") through ImageMagick with the options between.
bool MagickWrite(const std::vector<uint8_t>& pixels, int width, int height, int channels,
                 const std::vector<std::string>& options, const std::string& output);

}  // namespace testsupport

// Skips the current test when a tool is missing.
#define SW_REQUIRE_IMAGE_TOOL(name)                                                         \
    do {                                                                                    \
        if (::testsupport::FindTool(name).empty())                                          \
            GTEST_SKIP() << "'" << (name) << "' is not installed (scripts/deps/image.txt)"; \
    } while (0)
