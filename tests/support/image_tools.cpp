// Finding and running the independent image tools of the tests and reading their pictures
// (image_tools.h).
#include "tests/support/image_tools.h"

#include <unistd.h>

#include <cstdio>
#include <sstream>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace testsupport {

std::string FindTool(const std::string& name) {
    // Only these two folders are searched, in this order; PATH plays no part.
    for (const char* dir : {"/usr/bin/", "/bin/"}) {
        const std::string path = dir + name;
        if (::access(path.c_str(), X_OK) == 0)
            return path;
    }
    return {};
}

int RunTool(const std::string& tool, const std::vector<std::string>& args, std::string* output) {
    const std::string path = FindTool(tool);
    // A missing tool leaves `output` untouched, so callers check the status before using the text.
    if (path.empty())
        return -1;
    std::vector<std::string> argv{path};
    argv.insert(argv.end(), args.begin(), args.end());
    std::string text;
    const int status = RunCapture(argv, text);
    if (output != nullptr)
        *output = std::move(text);
    return status;
}

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::istringstream in(line);
    for (std::string word; in >> word;)
        words.push_back(word);
    return words;
}

bool MagickRgb(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgb) {
    std::string size;
    // "[0]" picks the first picture; without it a file of several would give several sizes here,
    // and the pixels of more than one below.
    if (RunTool("identify", {"-format", "%w %h", path + "[0]"}, &size) != 0)
        return false;
    std::istringstream(size) >> width >> height;
    std::string raw;
    if (RunTool("convert", {path + "[0]", "-depth", "8", "rgb:-"}, &raw) != 0)
        return false;
    rgb.assign(raw.begin(), raw.end());
    // Catches a short or overlong result even when both tools reported success: a 4 x 2 picture
    // must give 24 bytes. Width and height are already set by then, so they mean nothing when this
    // returns false.
    return rgb.size() == size_t(width) * size_t(height) * 3;
}

bool MagickWrite(const std::vector<uint8_t>& pixels, int width, int height, int channels,
                 const std::vector<std::string>& options, const std::string& output) {
    TempDir dir;
    const std::string raw = dir.File("pixels.raw");
    if (!WriteFileBytes(raw, std::string(pixels.begin(), pixels.end())))
        return false;
    // Raw pixels carry no header, so size and depth must stand before the input name for convert
    // to know how to read it. The caller's options follow the input and so act on the picture
    // already read, before the output is written.
    std::vector<std::string> args{"-size", std::to_string(width) + "x" + std::to_string(height),
                                  "-depth", "8", (channels == 1 ? "gray:" : "rgb:") + raw};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(output);
    return RunTool("convert", args) == 0;
}

}  // namespace testsupport
