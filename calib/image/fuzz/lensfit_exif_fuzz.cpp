// Feeds arbitrary bytes to the EXIF focal-length reader.
#include <cstddef>
#include <cstdint>

#include "calib/image/dib.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.jpg");
    platform::File file(path, platform::open_flags::kRead);
    // The result is not checked: input without a focal length is an ordinary case, and what
    // matters is that the reader returns.
    lensfit::GetExifFocalLength(file);
    return 0;
}
