#include "calib/measure/calibrated_image.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "calib/core/distortion.h"

namespace lensfit {

namespace {

// Row y (from the top) of a bottom-up image of `height` rows.
const uint8_t* RowOf(const CDib& dib, int y, int height) {
    return dib.GetPixels() + int64_t{height - 1 - y} * dib.GetRowBytes();
}
uint8_t* RowOf(CDib& dib, int y, int height) {
    return dib.GetPixels() + int64_t{height - 1 - y} * dib.GetRowBytes();
}

CDistortion DistortionOf(const CalibrationCamera& camera) {
    CDistortion distortion;
    distortion.SetModel(camera.model);
    for (int k = 0; k < 4; ++k)
        distortion.k[size_t(k)] = camera.c[k];
    return distortion;
}

// The photo point u whose ideal point u + c(u) is (a, b), from the guess (ux, uy), which
// it replaces. Steps u = (a, b) - c(u) settle a lens's distortion in a round or two, one
// correction each; the neighbour's point, a pixel away, is a guess that is often right at
// once. What they do not settle is left to the general search.
bool PhotoPoint(const CDistortion& d, double a, double b, double limit, double tolerance,
                double& ux, double& uy) {
    for (int round = 0; round < 8; ++round) {
        double cx = 0.0, cy = 0.0;
        d.Compute(ux, uy, cx, cy);
        const double ex = ux + cx - a, ey = uy + cy - b;
        if (ex * ex + ey * ey <= limit)
            return true;
        ux = a - cx;
        uy = b - cy;
    }
    double dx = 0.0, dy = 0.0;
    const bool found = d.Undistort(a, b, tolerance, dx, dy);
    ux = a + dx;
    uy = b + dy;
    return found;
}

void SourceRow(const CDistortion& distortion, const CalibrationCamera& camera, int width, int i,
               double* sxs, double* sys) {
    const double tolerance = (camera.px + camera.py) / 20.0;
    const double limit = tolerance * tolerance;
    const double y = camera.y0 - i * camera.py;
    bool guessed = false;
    double ux = 0.0, uy = 0.0;
    for (int j = 0; j < width; ++j) {
        const double x = j * camera.px - camera.x0;
        if (guessed) {
            ux += camera.px;
        } else {
            // The first guess: one step from the ideal point itself.
            double cx = 0.0, cy = 0.0;
            distortion.Compute(x, y, cx, cy);
            ux = x - cx;
            uy = y - cy;
        }
        guessed = PhotoPoint(distortion, x, y, limit, tolerance, ux, uy);
        if (!guessed) {
            sxs[j] = sys[j] = std::numeric_limits<double>::quiet_NaN();
            continue;
        }
        sxs[j] = (ux + camera.x0) / camera.px;
        sys[j] = (camera.y0 - uy) / camera.py;
    }
}

// Rows [first, last) of the new image.
void CorrectRows(const CDib& photo, const CalibrationCamera& camera, const CDistortion& distortion,
                 int channels, int first, int last, CDib& out) {
    const DibPoint size = photo.GetDimensions();
    const int w = size.x, h = size.y;
    std::vector<double> sxs(static_cast<size_t>(w)), sys(static_cast<size_t>(w));
    for (int i = first; i < last; ++i) {
        SourceRow(distortion, camera, w, i, sxs.data(), sys.data());
        uint8_t* target = RowOf(out, i, h);
        for (int j = 0; j < w; ++j) {
            // A source a rounding error past the last row or column is on it (so that a
            // camera without distortion gives the photograph back, edges included).
            constexpr double kEdge = 1e-7;
            double sx = sxs[size_t(j)], sy = sys[size_t(j)];
            if (!(sx >= -kEdge && sy >= -kEdge && sx <= w - 1 + kEdge && sy <= h - 1 + kEdge))
                continue;
            sx = std::clamp(sx, 0.0, double(w - 1));
            sy = std::clamp(sy, 0.0, double(h - 1));
            const int ix = int(sx), iy = int(sy);
            const int ix1 = std::min(ix + 1, w - 1), iy1 = std::min(iy + 1, h - 1);
            const double fx = sx - ix, fy = sy - iy;
            const uint8_t* r0 = RowOf(photo, iy, h);
            const uint8_t* r1 = RowOf(photo, iy1, h);
            for (int c = 0; c < channels; ++c) {
                const double v =
                    (1 - fy) * ((1 - fx) * r0[ix * channels + c] + fx * r0[ix1 * channels + c]) +
                    fy * ((1 - fx) * r1[ix * channels + c] + fx * r1[ix1 * channels + c]);
                // Truncated; the rounding noise of a source a hair before its pixel
                // (column j for j itself) would otherwise take one grey value off.
                target[j * channels + c] = uint8_t(std::clamp(int(v + 1e-7), 0, 255));
            }
        }
    }
}

}  // namespace

void CalibratedSourceRow(const CalibrationCamera& camera, int width, int row, double* sx,
                         double* sy) {
    SourceRow(DistortionOf(camera), camera, width, row, sx, sy);
}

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
    if ((!grey && bytes != 3) || w <= 0 || h <= 0 || !photo.GetPixels())
        return CalibratedImageStatus::UnsupportedImage;
    if (!out.CreateImage(w, h, grey ? 8 : 24, grey ? 256 : 0, true, 0) || !out.GetPixels())
        return CalibratedImageStatus::UnsupportedImage;

    const CDistortion distortion = DistortionOf(camera);
    const int channels = grey ? 1 : 3;
    // Rows are independent and go to worker threads; the calling thread alone tells each
    // row before it is made, a few rows ahead of the work, and hears a cancel there.
    const int workers = int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    const int ahead = 2 * workers;
    std::mutex mutex;
    std::condition_variable changed;
    int released = 0, next = 0, done = 0;
    bool stop = false;
    auto work = [&] {
        for (;;) {
            int i = 0;
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return stop || next < released || next >= h; });
                if (stop || next >= h)
                    return;
                i = next++;
            }
            CorrectRows(photo, camera, distortion, channels, i, i + 1, out);
            {
                std::lock_guard<std::mutex> lock(mutex);
                ++done;
            }
            changed.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < workers; ++t)
        threads.emplace_back(work);
    bool cancelled = false;
    for (int i = 0; i < h && !cancelled; ++i) {
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return i - done < ahead; });
        }
        cancelled = row && !row(i);
        {
            std::lock_guard<std::mutex> lock(mutex);
            if (cancelled)
                stop = true;
            else
                released = i + 1;
        }
        changed.notify_all();
    }
    for (std::thread& t : threads)
        t.join();
    if (cancelled)
        return CalibratedImageStatus::Cancelled;
    return CalibratedImageStatus::Ok;
}

}  // namespace lensfit
