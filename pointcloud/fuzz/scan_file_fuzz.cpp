// Feeds arbitrary instrument scan files (kinds 0, 1 and 2) to the scan-file import, and
// arbitrary chunks to the chunk decoder.
#include <cstddef>
#include <cstdint>

#include "pointcloud/fuzz/import_fuzz_common.h"
#include "pointcloud/scan_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    std::int32_t values[5 * kScanChunkPoints];
    DecodeScanChunk(kScanChunkPoints, data, size, values);
    const std::string path = fuzzsupport::AsFile(data, size, "in.raw");
    std::vector<std::string> cl3, ij, alg;
    {
        CPtCldEx work;
        work.ImportScanFile(path, importfuzz::Scratch() + "S", cl3, ij, alg);
    }
    importfuzz::OpenWalkAndClear(cl3);
    return 0;
}
