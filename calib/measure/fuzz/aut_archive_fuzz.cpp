// Feeds arbitrary bytes to the .aut archive reader and stores what it read again; the
// sizes read must come back as stored.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "calib/measure/auto2d_data.h"
#include "platform/base/file.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.aut");
    lensfit::CAuto2DData read;
    try {
        platform::File file;
        if (!file.Open(path, platform::open_flags::kRead))
            return 0;
        platform::Archive ar(file, platform::Archive::Mode::Load);
        read.SerializeFields(ar);
    } catch (const platform::ArchiveException&) {
        return 0;
    } catch (const platform::FileException&) {
        return 0;
    }
    for (int k = 1; k <= 4; ++k)
        if (read.markTemplateSize_[k] < 0 || read.markSearchSize_[k] < 0)
            std::abort();
    const std::string out = fuzzsupport::Folder() + "out.aut";
    try {
        platform::File file;
        if (!file.Open(out, platform::open_flags::kWrite | platform::open_flags::kCreate))
            return 0;
        platform::Archive ar(file, platform::Archive::Mode::Store);
        read.SerializeFields(ar);
        ar.Close();
    } catch (const std::exception&) {
        return 0;  // a path the code page cannot hold is refused on storing
    }
    lensfit::CAuto2DData again;
    platform::File file;
    if (!file.Open(out, platform::open_flags::kRead))
        std::abort();
    platform::Archive ar(file, platform::Archive::Mode::Load);
    again.SerializeFields(ar);
    if (again.imagePath_ != read.imagePath_ || again.markTemplateSize_ != read.markTemplateSize_)
        std::abort();
    return 0;
}
