// Feeds arbitrary PTX text to the PTX import and writes every scan it made back out.
#include <cstddef>
#include <cstdint>

#include "platform/base/file.h"
#include "pointcloud/fuzz/import_fuzz_common.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.ptx");
    std::vector<std::string> cl3, ij, alg;
    {
        CPtCldEx work;
        work.ImportPtxText(path, importfuzz::Scratch() + "S", cl3, ij, alg);
    }
    for (const std::string& set : cl3) {
        CPtCldEx cloud;
        if (!cloud.Open(set))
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
