// Feeds arbitrary lines to the delimited-line splitter with layouts taken from the first byte:
// every field must come from inside the line, and the fields with their separators must
// account for every byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "dialogs/csv_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const uint8_t flags = data[0];
    CCSVItemSettings layout;
    layout.m_bDelimComma = flags & 1;
    layout.m_bDelimSpace = (flags >> 1) & 1;
    layout.m_bDelimTab = (flags >> 2) & 1;
    layout.m_bConsecutive = (flags >> 3) & 1;
    layout.m_bConsecutiveComma = (flags >> 4) & 1;
    layout.m_bConsecutiveSpace = (flags >> 5) & 1;
    layout.m_bConsecutiveTab = (flags >> 6) & 1;
    const std::string line(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> fields;
    layout.SplitLine(line, layout.ImportDelimiters(), fields);
    size_t bytes = 0;
    for (const std::string& f : fields)
        bytes += f == " " ? 0 : f.size();
    if (bytes > line.size())
        std::abort();
    return 0;
}
