// Feeds arbitrary bytes to the readers of the relative- and exterior-orientation files of a
// small data set, writes back what they took and reads that again: what one writer wrote,
// the reader must take.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "calib/core/orientation.h"
#include "tests/support/fuzz_support.h"

namespace {

lensfit::COrientation SmallSet() {
    lensfit::COrientation o;
    o.origin = lensfit::CXYZ(1000.0, -2000.0, 30.0);
    const char* names[2] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        lensfit::CImage image;
        image.name = names[i];
        image.camera.focalLength = 24.0;
        for (int k = 0; k < 7; ++k) {
            const double x = (k % 3 - 1) * 5.0 - i * 2.0;
            const double y = (k / 3 - 1) * 4.0;
            image.photoPoints.emplace_back("P" + std::to_string(k), x, y, 0.0);
        }
        o.images.push_back(image);
    }
    o.pairs.push_back(lensfit::CPair{"A", "B", 0.0, 0.0});
    return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.txt");
    const std::string out = fuzzsupport::Folder() + "out.txt";

    lensfit::COrientation o = SmallSet();
    if (o.ReadRelOriFile(0, path)) {
        if (o.relOris.size() != 1 || o.relOris[0].computed != 1)
            std::abort();
        if (o.WriteRelOriFile(0, out) != 1 || !o.ReadRelOriFile(0, out))
            std::abort();
    }
    if (o.ReadImageOrientation(1, path)) {
        if (o.images[1].state != 2 || o.dlts.size() != o.images.size())
            std::abort();
        if (!o.WriteExtFiles(1, out) || !o.ReadImageOrientation(1, out))
            std::abort();
    }
    return 0;
}
