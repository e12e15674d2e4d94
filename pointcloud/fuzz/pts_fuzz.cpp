// Feeds arbitrary point text to the PTS import and to the delimited import (comma, space
// and tab, four columns, one header line), and writes the PTS result back out.
#include <cstddef>
#include <cstdint>

#include "platform/base/file.h"
#include "pointcloud/fuzz/import_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.pts");
    std::vector<std::string> cl3;
    {
        CPtCldEx work;
        work.BuildFromPointsText(path, importfuzz::Scratch() + "S", cl3);
        CPtCldEx::DelimitedColumns columns;
        columns.delimiters = ", \t";
        columns.codes = {0, 1, 2, 3, 7, 4};
        columns.header_lines = 1;
        if (work.ImportPointListB(path, importfuzz::Scratch() + "list.cl3", columns, true))
            cl3.push_back(importfuzz::Scratch() + "list.cl3");
    }
    for (const std::string& set : cl3) {
        CPtCldEx cloud;
        if (!cloud.Open(set))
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
