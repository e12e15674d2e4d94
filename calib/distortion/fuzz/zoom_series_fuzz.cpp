// Feeds arbitrary bytes as a zoom lens's series of camera files to the zoom-lens fit, as the
// zoom dialog reads them: byte 0 is the number of files (1 to 8), byte 1 the degree of the
// fit (0 to 7), bytes 2 to 9 the focal length fo as a double, and the rest the files, one
// after the other, each ended by a NUL byte. A series that loads is fitted, the camera at fo
// formed and its camera file written out as text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "calib/distortion/zoom_fit.h"
#include "platform/base/text.h"
#include "tests/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static fuzzsupport::QuietPrompts quiet;
    if (size < 10)
        return 0;
    const int count = 1 + data[0] % 8;
    const int degree = data[1] % 8;
    double fo = 0;
    std::memcpy(&fo, data + 2, sizeof fo);
    data += 10, size -= 10;
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        const void* nul = size > 0 ? std::memchr(data, 0, size) : nullptr;
        const size_t length = nul ? size_t(static_cast<const uint8_t*>(nul) - data) : size;
        paths.push_back(fuzzsupport::AsFile(data, length, platform::Format("zoom%d.cmr", i)));
        const size_t step = nul ? length + 1 : length;
        data += step, size -= step;
    }
    lensfit::ZoomSeries series;
    const lensfit::ZoomStatus status = lensfit::LoadZoomSeries(
        count, degree,
        [&](int i, lensfit::DistortionCamera& camera) {
            return lensfit::ReadDistortionCamera(paths[size_t(i)], camera) ==
                   lensfit::CameraFileStatus::Ok;
        },
        series);
    (void)lensfit::ZoomStatusMessage(status);
    if (status != lensfit::ZoomStatus::Ok)
        return 0;
    lensfit::DistortionCamera atFo;
    if (lensfit::CalculateZoom(series, fo, atFo) == lensfit::ZoomStatus::Ok)
        (void)lensfit::FormatZoomCameraFile(atFo);
    return 0;
}
