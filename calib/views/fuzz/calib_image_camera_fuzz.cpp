// Feeds arbitrary bytes to image calibration's camera-file reader: any file must end in
// one of its outcomes, its long lines cut and its numbers taken as they come.
#include <cstddef>
#include <cstdint>

#include "calib/views/calib_image_camera.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::AsFile(data, size, "in.cmr");
    lensfit::CalibImageCamera camera;
    lensfit::ReadCalibImageCamera(path, camera);
    return 0;
}
