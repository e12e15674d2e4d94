// Feeds arbitrary bytes, as a file, to the TIN file readers of every version: they must
// refuse or read, never touch memory outside what they allocated, and leave only TINs
// whose corners and neighbours lie inside them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/tin/tin.h"
#include "core/tin/tin_files.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::AsFile(data, size, "input.tin");
    CTinArray tins;
    LoadTinsByVersion(path, tins);
    for (const auto& tin : tins) {
        const int np = tin->points.GetSize(), nt = tin->triangles.GetSize();
        for (int t = 0; t < nt; ++t)
            for (int k = 0; k < 3; ++k)
                if (tin->triangles[t].corner[k] < 0 || tin->triangles[t].corner[k] >= np ||
                    tin->triangles[t].neighbour[k] < -1 || tin->triangles[t].neighbour[k] >= nt)
                    __builtin_trap();
    }
    return 0;
}
