// Feeds arbitrary bytes to the .ste reader and uses what it took: the record is compared
// with itself, written back and read again.
#include <cstddef>
#include <cstdint>

#include "stereo/st_image.h"
#include "stereo/stereo_pair.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "pair.ste");
    CStImage record;
    if (!record.ReadSteFile(path))
        return 0;
    if (!CStereoPair::CompareSteFiles(path, path))
        __builtin_trap();
    const std::string back = fuzzsupport::Folder() + "back.ste";
    if (record.WriteSteFile(back)) {
        CStImage again;
        again.ReadSteFile(back);
    }
    return 0;
}
