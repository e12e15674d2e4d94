// Feeds arbitrary bytes as an image-coordinate file to the auto-focus pass-point readers,
// plain and turned: a file either reads, with at most as many points as its lines, or is
// refused, and the turned reading keeps the same points as the plain one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "calib/calc/auto_focus.h"
#include "tests/support/fuzz_support.h"

namespace {

// Equal, also where the file said "nan".
bool Same(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.swc");
    std::vector<lensfit::autofocus::PassPixel> plain;
    std::vector<lensfit::autofocus::PassPixel> turned;
    const bool readPlain = lensfit::autofocus::ReadPassPixels(path, false, plain);
    const bool readTurned = lensfit::autofocus::ReadPassPixels(path, true, turned);
    size_t lines = 0;
    for (size_t i = 0; i < size; ++i)
        lines += data[i] == '\n' || data[i] == '\r';
    if (readPlain != readTurned || (readPlain && plain.size() != turned.size()) ||
        plain.size() > lines + 1)
        std::abort();
    for (size_t i = 0; readPlain && i < plain.size(); ++i)
        if (plain[i].number != turned[i].number || !Same(plain[i].row, turned[i].column) ||
            !Same(-plain[i].column, turned[i].row))
            std::abort();
    lensfit::autofocus::Interior io;
    io.pixelX = io.pixelY = 0.005;
    io.k1 = 1e-4;
    const std::vector<lensfit::CXYZ> points = lensfit::autofocus::ToImage(plain, io, true);
    if (points.size() != plain.size())
        std::abort();
    return 0;
}
