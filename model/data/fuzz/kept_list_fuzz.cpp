// The list of files a save keeps, on arbitrary bytes: every name read is one a list may hold,
// and the names written again read back the same.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/data/kept_list.h"
#include "workspace/paths.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::set<std::string> names =
        ReadKeptList(std::string_view(reinterpret_cast<const char*>(data), size));
    for (const std::string& name : names)
        if (name.find('\0') != std::string::npos || !StaysInsideFolder(name) ||
            std::count(name.begin(), name.end(), '/') > 1)
            std::abort();
    if (ReadKeptList(MakeKeptList(names)) != names)
        std::abort();
    return 0;
}
