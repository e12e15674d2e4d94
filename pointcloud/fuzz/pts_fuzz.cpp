// Feeds arbitrary point text to the point imports: byte 0's bits choose the PTS import (bit
// 0), the delimited import (comma, space and tab, four columns, one header line; bit 1) and
// the PTS export of what they made (bit 2); the rest is the text. Every set made is opened
// and walked. All three bits run everything on one text, fewer cost each input less.
#include <cstddef>
#include <cstdint>

#include "platform/base/file.h"
#include "pointcloud/fuzz/import_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size < 1)
        return 0;
    const uint8_t steps = data[0];
    const std::string path = fuzzsupport::AsFile(data + 1, size - 1, "in.pts");
    std::vector<std::string> cl3;
    {
        CPtCldEx work;
        if (steps & 1)
            work.BuildFromPointsText(path, importfuzz::Scratch() + "S", cl3);
        CPtCldEx::DelimitedColumns columns;
        columns.delimiters = ", \t";
        columns.codes = {0, 1, 2, 3, 7, 4};
        columns.header_lines = 1;
        if ((steps & 2) &&
            work.ImportPointListB(path, importfuzz::Scratch() + "list.cl3", columns, true))
            cl3.push_back(importfuzz::Scratch() + "list.cl3");
    }
    for (const std::string& set : cl3) {
        CPtCldEx cloud;
        if (!(steps & 4) || !cloud.Open(set))
            continue;
        platform::StdioFile out;
        if (out.Open(importfuzz::Scratch() + "back.pts",
                     platform::open_flags::kWrite | platform::open_flags::kCreate)) {
            cloud.ExportPts(out, true, 2, 0, {}, ' ', false);
            cloud.ExportPts(out, false, 1, 2, {0, 7, 1, 3, 6}, '\t', true);
            out.Close();
        }
    }
    importfuzz::OpenWalkAndClear(cl3);
    return 0;
}
