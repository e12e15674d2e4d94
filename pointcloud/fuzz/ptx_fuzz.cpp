// Feeds arbitrary PTX text to the PTX import: byte 0's bit 0 has every scan it made written
// back out as PTX, the rest is the text. Every scan made is opened and walked.
#include <cstddef>
#include <cstdint>

#include "platform/base/file.h"
#include "pointcloud/fuzz/import_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size < 1)
        return 0;
    const bool exportBack = data[0] & 1;
    const std::string path = fuzzsupport::AsFile(data + 1, size - 1, "in.ptx");
    std::vector<std::string> cl3, ij, alg;
    {
        CPtCldEx work;
        work.ImportPtxText(path, importfuzz::Scratch() + "S", cl3, ij, alg);
    }
    for (const std::string& set : cl3) {
        CPtCldEx cloud;
        if (!exportBack || !cloud.Open(set))
            continue;
        platform::StdioFile out;
        if (out.Open(importfuzz::Scratch() + "back.ptx",
                     platform::open_flags::kWrite | platform::open_flags::kCreate)) {
            cloud.ExportPtx(out, 2, true, 0);
            out.Close();
        }
    }
    importfuzz::OpenWalkAndClear(cl3);
    return 0;
}
