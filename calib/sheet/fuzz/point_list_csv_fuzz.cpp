// Feeds arbitrary bytes to the comma-separated point list reader and writes back what it
// read: every point must have a name and the writer must take the list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "calib/core/point_list.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.csv");
    std::vector<lensfit::CXYZ> points;
    if (!lensfit::ImportPointsCsv(path, points))
        return 0;
    for (const lensfit::CXYZ& p : points)
        if (p.name.empty())
            std::abort();
    lensfit::ExportPointsCsv(fuzzsupport::Folder() + "out.csv", points);
    return 0;
}
