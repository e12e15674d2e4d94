// Feeds arbitrary bytes to the project archive reader. Whatever it accepts must store again
// and read back to the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "calib/project/project_archive.h"
#include "tests/support/fuzz_support.h"

namespace {

// Tells a rejected input from a broken run: an ArchiveException is an allowed outcome and gives
// false, while a file that cannot be opened aborts.
bool Load(const std::string& path, lensfit::ProjectArchiveData& data) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead))
        std::abort();
    try {
        platform::Archive ar(file, platform::Archive::Mode::Load);
        lensfit::LoadProjectArchive(ar, data);
        return true;
    } catch (const platform::ArchiveException&) {
        return false;
    }
}

// Returns the path of the stored file, or an empty string when a text cannot be written in the
// code page.
std::string Store(const lensfit::ProjectArchiveData& data, const std::string& name) {
    const std::string path = fuzzsupport::Folder() + name;
    platform::File file;
    if (!file.Open(path, platform::open_flags::kCreate | platform::open_flags::kWrite))
        std::abort();
    platform::Archive ar(file, platform::Archive::Mode::Store);
    try {
        lensfit::StoreProjectArchive(ar, data);
    } catch (const platform::CodePageException&) {
        // The archive is given up with Abort, not Close, as the store stopped partway.
        ar.Abort();
        return {};
    }
    // The archive closes before the file it writes into, and both before the path is handed on for
    // reading.
    ar.Close();
    file.Close();
    return path;
}

std::string Bytes(const std::string& path) {
    platform::File file;
    if (!file.Open(path, platform::open_flags::kRead))
        std::abort();
    std::string out(file.GetLength(), '\0');
    if (file.Read(out.data(), out.size()) != out.size())
        std::abort();
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    lensfit::ProjectArchiveData first;
    if (!Load(fuzzsupport::AsFile(data, size, "in.prj"), first))
        return 0;
    const std::string once = Store(first, "once.prj");
    if (once.empty())
        return 0;
    lensfit::ProjectArchiveData second;
    // From here a rejection is a failure, because the file is the writer's own output.
    if (!Load(once, second))
        std::abort();
    // Files are compared, not structures: legacyValue1 and legacyValue2 are read from unversioned
    // input but never stored, so the two structures may differ.
    const std::string twice = Store(second, "twice.prj");
    if (twice.empty() || Bytes(once) != Bytes(twice))
        std::abort();
    return 0;
}
