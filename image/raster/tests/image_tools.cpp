/*
 * Builds small test pictures from formulas, turns images into plain bytes, and lets ImageMagick
 * read or write files for comparison. The common form is a packed list of RGB triples from the top
 * row down: TopDownRgb makes it from an image and MagickRgb from a file, so the two results can be
 * compared directly. The ImageMagick functions build a shell command from FindTool and Quote and
 * hand it to Run, whose exit status decides success. No state is kept between calls.
 */
#include "image/raster/tests/image_tools.h"

#include "tests/support/image_tools.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "image/raster/image_stream.h"
#include "platform/base/byte_order.h"
#include "tests/support/file_bytes.h"

namespace image_test {

std::vector<uint8_t> BmpBytes(const CDib& image) {
    // A failed write is recorded by EXPECT_TRUE but does not stop the test, so the caller then
    // gets whatever bytes had reached the stream.
    MemoryImageStream stream;
    EXPECT_TRUE(image.Write(stream));
    return stream.data();
}

std::vector<uint8_t> TiffBytes(const CDib& image) {
    MemoryImageStream stream;
    EXPECT_TRUE(image.WriteTiff(stream));
    return stream.data();
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
    // There is no range check: at + 4 must not go beyond the end of the bytes.
    return platform::GetLE32(bytes.data() + at);
}

std::string FindTool(const std::string& name) {
    return testsupport::FindTool(name);
}

// Returns -1 when the pipe cannot be opened or the command did not exit normally, for example when
// a signal ended it. Error output is dropped.
int Run(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    // The output is read to its end even if the caller does not want it, so the command cannot
    // stall on a full pipe while pclose waits for it.
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    int status = pclose(pipe);
    if (output)
        *output = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) {
        if (c == '\'') {
            // A quote cannot stand inside single quotes, so the string is closed, an escaped quote
            // added and the string opened again: it's becomes 'it'\''s'.
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

std::vector<uint8_t> TopDownRgb(const CDib& image) {
    std::vector<uint8_t> rgb;
    const int w = image.Width();
    const int h = image.Height();
    rgb.reserve(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y) {
        // Rows are stored from the bottom up, so in a picture of 40 rows the top one is stored row
        // 39.
        const uint8_t* row = image.GetStoredRow(h - 1 - y);
        for (int x = 0; x < w; ++x) {
            if (image.GetBitCount() == 8) {
                const RgbQuad& q = image.GetColorTable()[row[x]];
                rgb.insert(rgb.end(), {q.rgbRed, q.rgbGreen, q.rgbBlue});
            } else {
                // Anything but 8 bits is read as three bytes a pixel in the order blue, green,
                // red, so only 8-bit and 24-bit images may be passed.
                const uint8_t* p = row + 3 * x;
                rgb.insert(rgb.end(), {p[2], p[1], p[0]});
            }
        }
    }
    return rgb;
}

bool MagickRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    std::string size;
    // The suffix [0] picks the first picture of a file that holds several.
    if (Run(FindTool("identify") + " -format '%w %h' " + Quote(path + "[0]"), &size) != 0) {
        return false;
    }
    std::istringstream(size) >> width >> height;
    std::string raw;
    if (Run(FindTool("convert") + " " + Quote(path + "[0]") + " -depth 8 rgb:-", &raw) != 0) {
        return false;
    }
    rgb.assign(raw.begin(), raw.end());
    // The length check catches short output and a size that does not fit the data.
    return rgb.size() == static_cast<size_t>(width) * height * 3;
}

bool MagickWrite(const std::vector<uint8_t>& pixels, int width, int height, int channels,
                 const std::string& options, const std::string& path, const std::string& format) {
    std::string raw = path + ".raw";
    testsupport::WriteFileBytes(raw, pixels);
    // The options go into the command unquoted, so that the shell splits them into separate
    // arguments.
    std::string command = FindTool("convert") + " -size " + std::to_string(width) + "x" +
                          std::to_string(height) + " -depth 8 " +
                          (channels == 1 ? "gray:" : "rgb:") + Quote(raw) + " " + options + " " +
                          Quote(format.empty() ? path : format + ":" + path);
    int status = Run(command);
    std::remove(raw.c_str());
    return status == 0;
}

CDibEx MakeRgbImage(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 24, 0, false, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The values wrap at 256. Pixel (2, 1) gets 2 * 7 + 1 = 15, 2 + 3 = 5 and 2 + 11 = 13.
            uint8_t bgr[3] = {static_cast<uint8_t>(x * 7 + y), static_cast<uint8_t>(x + 3 * y),
                              static_cast<uint8_t>(x * y + 11)};
            image.SetPixel(bgr, x, y, kChannelBgr);
        }
    }
    return image;
}

CDibEx MakeGreyImage(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, true, 0);
    image.GetHeader()->biClrUsed = 0;  // as grey files decode: the default table size
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t v = static_cast<uint8_t>(x * 5 + y * 3);
            image.SetPixel(&v, x, y, 0);
        }
    }
    return image;
}

CDibEx MakePaletteImage(int width, int height) {
    CDibEx image;
    image.CreateImage(width, height, 8, 256, false, 0);
    RgbQuad* table = image.GetColorTable();
    for (int i = 0; i < 256; ++i) {
        // The three colour bytes run differently, so mixed-up channels show. Entry 100 is 155, 44
        // (300 less 256) and 50.
        table[i] = {static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3),
                    static_cast<uint8_t>(i / 2), 0};
    }
    image.MakePalette();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint8_t v = static_cast<uint8_t>((x + y * 11) % 97);
            image.SetPixel(&v, x, y, 0);
        }
    }
    return image;
}

}  // namespace image_test
