// A private folder for the fuzz targets' input files, removed at exit, and the writing of
// one input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "tests/support/fuzz_support.h"

namespace station_fuzz {

// The folder's path without its final '/'.
inline std::string ScratchFolder() {
    std::string folder = fuzzsupport::Folder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

inline bool WriteBytes(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool ok = std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

}  // namespace station_fuzz
