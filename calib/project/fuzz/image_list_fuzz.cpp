// Feeds arbitrary bytes to the "ImageList.dat" reader: it never reads more paths than it
// announces or than the limit allows, and a list it reads whole writes back the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calib/project/project_files.h"
#include "platform/base/text.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    lensfit::ImageListContents list = lensfit::ParseImageList(bytes);
    if (list.paths.size() > static_cast<size_t>(lensfit::kImageListMaxCount))
        std::abort();
    if (list.status != lensfit::ImageListContents::kOk)
        return 0;
    if (list.paths.size() != static_cast<size_t>(list.count))
        std::abort();
    for (const std::string& p : list.paths) {
        // Moving an entry into a folder never leaves that folder.
        if (auto moved = lensfit::MoveIntoFolder("/project/", p))
            if (!lensfit::LiesInFolder("/project/", *moved))
                std::abort();
    }
    std::string written;
    try {
        written = lensfit::FormatImageList(list.paths);
    } catch (const platform::CodePageException&) {
        return 0;
    }
    lensfit::ImageListContents again = lensfit::ParseImageList(written);
    if (again.status != lensfit::ImageListContents::kOk || again.paths != list.paths)
        std::abort();
    return 0;
}
