#include "calib/measure/calibrated_image.h"

#include <algorithm>
#include <cmath>

#include "calib/core/distortion.h"

namespace lensfit {

CalibratedImageStatus MakeCalibratedImage(const CDib& photo, const CalibrationCamera& camera,
                                          CDib& out, const std::function<bool(int row)>& row) {
    if (camera.model != 1 && camera.model != 2)
        return CalibratedImageStatus::BadModel;
    if (!(camera.px > 0.0) || !(camera.py > 0.0))
        return CalibratedImageStatus::BadPixelSize;
    const DibPoint size = photo.GetDimensions();
    const int w = size.x, h = size.y;
    const int bytes = photo.GetBytesPerPixel();
    const bool grey = bytes == 1 && photo.IsGray256();
    if ((!grey && bytes != 3) || w <= 0 || h <= 0)
        return CalibratedImageStatus::UnsupportedImage;
    if (!out.CreateImage(w, h, grey ? 8 : 24, grey ? 256 : 0, true, 0))
        return CalibratedImageStatus::UnsupportedImage;

    CDistortion distortion;
    distortion.SetModel(camera.model);
    for (int k = 0; k < 4; ++k)
        distortion.k[size_t(k)] = camera.c[k];
    const double tolerance = (camera.px + camera.py) / 20.0;
    const int mode = grey ? kModeGrey : kModeBgr;
    const int channels = grey ? 1 : 3;
    for (int i = 0; i < h; ++i) {
        if (row && !row(i))
            return CalibratedImageStatus::Cancelled;
        for (int j = 0; j < w; ++j) {
            const double x = j * camera.px - camera.x0;
            const double y = camera.y0 - i * camera.py;
            double dx = 0.0, dy = 0.0;
            if (!distortion.Undistort(x, y, tolerance, dx, dy))
                continue;
            // Pixel j of the photograph sits at column j itself, so a camera without
            // distortion gives the photograph back, its last row and column included.
            const double sx = (x + dx + camera.x0) / camera.px;
            const double sy = (camera.y0 - y - dy) / camera.py;
            if (!(sx >= 0.0 && sy >= 0.0 && sx <= w - 1 && sy <= h - 1))
                continue;
            const int ix = int(sx), iy = int(sy);
            const int ix1 = std::min(ix + 1, w - 1), iy1 = std::min(iy + 1, h - 1);
            const double fx = sx - ix, fy = sy - iy;
            uint8_t p00[3], p10[3], p01[3], p11[3];
            if (!photo.GetPixel(p00, ix, iy, mode) || !photo.GetPixel(p10, ix1, iy, mode) ||
                !photo.GetPixel(p01, ix, iy1, mode) || !photo.GetPixel(p11, ix1, iy1, mode))
                continue;
            uint8_t value[3];
            for (int c = 0; c < channels; ++c) {
                const double v = (1 - fy) * ((1 - fx) * p00[c] + fx * p10[c]) +
                                 fy * ((1 - fx) * p01[c] + fx * p11[c]);
                value[c] = uint8_t(std::clamp(int(v), 0, 255));  // truncated
            }
            out.SetPixel(value, j, i, mode);
        }
    }
    return CalibratedImageStatus::Ok;
}

}  // namespace lensfit
