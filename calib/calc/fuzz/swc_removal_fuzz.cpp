// Feeds arbitrary bytes as an image-coordinate file to the worst-point removal and to the
// clearing of the point list: whatever the file says, a removal changes at most one flag,
// and a cleared file reads back with no point.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "calib/calc/calculation.h"
#include "calib/core/image_record.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size < 1)
        return 0;
    const int worst = data[0] % 8;
    const std::string path = fuzzsupport::AsFile(data + 1, size - 1, "in.swc");
    lensfit::CImage before;
    int validBefore = 0;
    const bool readBefore = before.ReadPointFile(path, validBefore);
    const lensfit::RemoveResult result = lensfit::RemoveWorstPointInFile(path, worst, 125);
    if (result != lensfit::RemoveResult::Failed && readBefore) {
        lensfit::CImage after;
        int validAfter = 0;
        if (after.ReadPointFile(path, validAfter) && validAfter != validBefore - 1)
            std::abort();
    }
    if (lensfit::ClearImageCoordinates({path})) {
        lensfit::CImage cleared;
        int valid = -1;
        if (cleared.ReadPointFile(path, valid) && valid != 0)
            std::abort();
    }
    return 0;
}
