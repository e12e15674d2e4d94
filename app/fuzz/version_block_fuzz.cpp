// The program file's version block: the ELF section walk and the block itself.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/shell/file_version_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const ByteReader read = [&bytes](std::uint64_t offset, std::size_t n, std::string& out) {
        // Comparing the offset first keeps the subtraction from wrapping. With 10 bytes, offset 8
        // and n 3 fail because 2 remain, while offset 10 with n 0 succeeds and gives an empty
        // string.
        if (offset > bytes.size() || n > bytes.size() - offset)
            return false;
        out = bytes.substr(size_t(offset), n);
        return true;
    };
    if (std::optional<std::string> section = FindElfSection(read, kVersionSectionName)) {
        CFileVersionInfo info;
        info.OpenBlock("fuzz", *section);
    }
    // The whole input is also parsed directly as a block, so the parser is reached without the
    // bytes having to form an ELF file.
    CFileVersionInfo info;
    if (info.OpenBlock("fuzz", bytes)) {
        for (int i = 0; i <= 12; ++i)
            info.GetString(i);
        info.GetProductVersionText();
    }
    return 0;
}
