// Reads a source model of the model registration made from arbitrary bytes as the
// registration does: its lists, data files, image records and clouds, the occupation of its
// first station, and an image's angle file. The input is a series of files, each a kind byte
// (which file of the folder), a two-byte length and the bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/raster/dib.h"
#include "model/orientation/instrument_images.h"
#include "model/orientation/model_registration.h"
#include "platform/base/file.h"
#include "platform/base/temp.h"
#include "tests/support/fuzz_support.h"

namespace {

// The files a source model "m" holds; its image list names the camera "c" and the image "i".
const char* const kNames[] = {
    "m.cameralist", "m.imagelist", "m.pairlist",  "m.thumbnail", "m.shape",
    "m.point",      "m.cloudlist", "i.swc",       "i.ext",       "m.stationlist",
    "i.hv",         "m.tinlist",   "m.elevation",
};
constexpr size_t kKinds = sizeof kNames / sizeof kNames[0];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    // The source model makes its work folder in the system's temporary folder.
    fuzzsupport::TempInMemory();
    SetImagePixelLimit(1u << 20);
    const std::string folder = fuzzsupport::Folder() + "m/";
    // The folder stays from input to input, emptied of what the previous one left.
    if (!fuzzsupport::EmptyFolder(folder))
        return 0;
    for (size_t at = 0; at + 3 <= size;) {
        const size_t kind = data[at] % kKinds;
        const size_t length = std::min<size_t>(size - at - 3, data[at + 1] | data[at + 2] << 8);
        const std::string path = folder + kNames[kind];
        if (FILE* f = std::fopen(path.c_str(), "ab")) {
            std::fwrite(data + at + 3, 1, length, f);
            std::fclose(f);
        }
        at += 3 + length;
    }
    const std::string model = folder + "m.swm";
    CRegistrationSource source;
    std::string failed;
    ReadRegistrationSource(model, source, failed);
    CMdlSpace record;
    ReadSourceOccupation(model, record);
    double h = 0, v = 0;
    ReadImageAngleFile(folder + "i.hv", h, v);
    return 0;
}
