// Feeds arbitrary bytes to the calibration-form reader of the image-coordinate file and
// writes back what it read; the points read must come back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "calib/core/swc_file.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    const std::string path = fuzzsupport::AsFile(data, size, "in.swc");
    lensfit::SwcContents read;
    if (lensfit::ReadCalibrationSwc(path, read) != lensfit::SwcReadStatus::Ok)
        return 0;
    const std::string out = fuzzsupport::Folder() + "out.swc";
    if (lensfit::WriteCalibrationSwc(out, read) != lensfit::SwcWriteStatus::Ok)
        return 0;
    lensfit::SwcContents again;
    if (lensfit::ReadCalibrationSwc(out, again) != lensfit::SwcReadStatus::Ok ||
        again.points.size() != read.points.size())
        std::abort();
    for (size_t i = 0; i < read.points.size(); ++i)
        if (again.points[i].number != read.points[i].number ||
            again.points[i].flag != read.points[i].flag)
            std::abort();
    return 0;
}
