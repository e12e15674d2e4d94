// Feeds arbitrary bytes to the column point-file reader: the first two bytes choose the
// column list, the delimiters, their merging and the header lines, the rest is the file.
// The reader must take or skip every line, never touch memory outside what it allocated.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dialogs/csv_layout.h"
#include "exchange/points/point_files.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts prompts;
    if (size < 2)
        return 0;
    CCSVItemSettings layout;
    layout.m_nSettingKind = kCsv3DImport;
    const int columns = 1 + data[0] % 8;
    for (int c = 0; c < columns; ++c)
        layout.m_arItemKind.push_back((data[0] / 8 + c) % 7);  // 6 lies outside the vocabulary
    layout.m_nColumnNum = columns + (data[1] & 0x80 ? 3 : 0);  // more than the list holds
    layout.m_bDelimComma = data[1] & 1;
    layout.m_bDelimSpace = (data[1] >> 1) & 1;
    layout.m_bDelimTab = (data[1] >> 2) & 1;
    layout.m_bConsecutive = (data[1] >> 3) & 1;
    layout.m_bConsecutiveComma = (data[1] >> 4) & 1;
    layout.m_nHeaderLines = (data[1] >> 5) & 3;
    const std::string path = fuzzsupport::AsFile(data + 2, size - 2, "input.csv");
    std::vector<CXYZ> points;
    pointfile::ReadColumnPointFile(path, layout, points);
    return 0;
}
