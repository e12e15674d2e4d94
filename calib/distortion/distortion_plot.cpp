/*
 * Turns a camera file into the numbers of a distortion plot, without drawing anything.
 * ReadDistortionCamera fills the camera, PlotSizeOf fits its image area into a square, and
 * SampleDistortedGrid walks the grid lines in mm, sends each point through DistortPoint and scales
 * the result to plot units. The maxima belong to the caller and are only ever raised here, so a
 * new camera needs fresh ones. Faulty cameras come back as a status or false, and showing a
 * message is left to the caller.
 */
#include "calib/distortion/distortion_plot.h"

#include <cmath>

#include "calib/core/camera.h"
#include "platform/base/file.h"

namespace lensfit {

std::string DistortionText(unsigned id) {
    return platform::LoadString(id, kDistortionTexts);
}

double DistortionCamera::PixelDiagonal() const {
    return std::sqrt(pixelSizeX * pixelSizeX + pixelSizeY * pixelSizeY);
}

bool CameraFileReadable(const std::string& path) {
    if (path.empty())
        return false;
    platform::StdioFile file;
    return file.Open(path, platform::open_flags::kRead | platform::open_flags::kText);
}

CameraFileStatus ReadDistortionCamera(const std::string& path, DistortionCamera& camera) {
    if (!CameraFileReadable(path))
        return CameraFileStatus::CannotOpen;
    CCamera file;
    if (!file.Read(path))
        return CameraFileStatus::ReadFailed;
    // The four reads of k below rely on this count. All checks come before the first assignment,
    // so a refused file leaves the caller's camera whole.
    if (file.coefficientCount != 4)
        return CameraFileStatus::WrongCount;
    camera.focalLength = file.focalLength;
    camera.principalX = file.principalPoint.x;
    camera.principalY = file.principalPoint.y;
    camera.k1 = file.distortion.k[0];
    camera.k2 = file.distortion.k[1];
    camera.p1 = file.distortion.k[2];
    camera.p2 = file.distortion.k[3];
    // From mm to µm: 0.005 in the file becomes 5.0.
    camera.pixelSizeX = file.resolution.x * 1000.0;
    camera.pixelSizeY = file.resolution.y * 1000.0;
    return CameraFileStatus::Ok;
}

// Takes offsets from the principal point. With xr = 3, yr = 4, k1 = 0.0001 and the other
// coefficients 0, r2 is 25 and radial 0.0025, so dx = 0.0075, dy = 0.01 and m = 12.5 µm. At scale
// 4 the displayed point moves by 0.03 and 0.04 mm.
void DistortPoint(const DistortionCamera& c, double scale, double x, double y, PlotPoint& corrected,
                  PlotPoint& displayed, DistortionMaxima& maxima, double pixelDivisor) {
    const double xr = x - c.principalX;
    const double yr = y - c.principalY;
    const double r2 = xr * xr + yr * yr;
    const double radial = c.k1 * r2 + c.k2 * r2 * r2;
    const double dx = xr * radial + c.p1 * (r2 + 2.0 * xr * xr) + 2.0 * c.p2 * xr * yr;
    const double dy = yr * radial + c.p2 * (r2 + 2.0 * yr * yr) + 2.0 * c.p1 * xr * yr;
    corrected = {x - dx, y - dy};
    displayed = {x - scale * dx, y - scale * dy};
    const double m = 1000.0 * std::sqrt(dx * dx + dy * dy);
    // Pixels change only together with micrometres, so both describe the same point; a NaN fails
    // the comparison and changes nothing. The pixel diagonal must not be 0 here, which
    // SampleDistortedGrid checks beforehand. Percent is not touched.
    if (m > maxima.micrometres) {
        maxima.micrometres = m;
        maxima.pixels = m / c.PixelDiagonal() / pixelDivisor;
    }
}

namespace {

// The image area runs from 0 to twice the principal point: a principal point of 0, below
// 0 or not finite has no area to plot (and would make the other side of the plot any
// length).
bool HasImageArea(const DistortionCamera& c) {
    return c.principalX > 0.0 && c.principalY > 0.0 && std::isfinite(c.principalX) &&
           std::isfinite(c.principalY);
}

}  // namespace

// For Xp = 6, Yp = 4 and side 800 the area is 12 x 8 mm, giving w = 800 and h = int(533.33 + 0.5)
// = 533. A very narrow area can round its shorter side to 0.
bool PlotSizeOf(const DistortionCamera& c, int side, PlotSize& size) {
    size = {};
    if (!HasImageArea(c))
        return false;
    const double width = 2.0 * c.principalX;
    const double height = 2.0 * c.principalY;
    // The shorter side is at most `side` long.
    if (height <= width) {
        size.w = side;
        size.h = int(height / width * side + 0.5);
    } else {
        size.h = side;
        size.w = int(width / height * side + 0.5);
    }
    return true;
}

PlotPixel MarkerCentre(const PlotSize& size) {
    return {int(0.5 * size.w + 0.5) + 1, int(0.5 * size.h + 0.5)};
}

// Length 533 puts the first inner line at int(66.625 + 0.5) = 67 and the middle one at 267. The
// ends are exact, so the outer lines meet the plot's edges.
std::array<int, 9> GridLinePositions(int length) {
    std::array<int, 9> at{};
    for (int k = 1; k < 8; ++k)
        at[size_t(k)] = int(double(k) * length * 0.125 + 0.5);
    at[8] = length;
    return at;
}

namespace {

// Far beyond any window, yet leaves room for the plot's origin to be added.
constexpr double kFarOff = 1e9;

// Rounds half away from zero; false for a point far off any window.
bool RoundToInt(double v, int& out) {
    // Converting NaN or a double beyond int's range is undefined behaviour, so such values are
    // turned away before the cast.
    if (!std::isfinite(v) || std::fabs(v) >= kFarOff)
        return false;
    out = int(std::round(v));
    return true;
}

}  // namespace

SampleStatus SampleDistortedGrid(const DistortionCamera& c, double scale, const PlotSize& size,
                                 DistortionMaxima& maxima, std::vector<PlotPixel>* pixels,
                                 double pixelDivisor) {
    if (!HasImageArea(c))
        return SampleStatus::BadPrincipalPoint;
    if (c.PixelDiagonal() == 0.0)
        return SampleStatus::BadPixelSize;
    const double width = 2.0 * c.principalX;
    const double height = 2.0 * c.principalY;
    auto sample = [&](double x, double y) {
        PlotPoint corrected, displayed;
        DistortPoint(c, scale, x, y, corrected, displayed, maxima, pixelDivisor);
        if (!pixels)
            return;
        PlotPixel p;
        // A point is kept only if both coordinates fit.
        if (RoundToInt(size.w * displayed.x / width, p.x) &&
            RoundToInt(size.h * displayed.y / height, p.y))
            pixels->push_back(p);
    };
    // Each grid line is sampled once per plot unit along its length. The check keeps j / size.w
    // from dividing by 0.
    if (size.w > 0) {
        for (int i = 0; i <= 8; ++i) {
            const double y = i * 0.125 * height;
            for (int j = 0; j <= size.w; ++j)
                sample(double(j) / size.w * width, y);
        }
    }
    if (size.h > 0) {
        for (int i = 0; i <= 8; ++i) {
            const double x = i * 0.125 * width;
            for (int j = 0; j <= size.h; ++j)
                sample(x, double(j) / size.h * height);
        }
    }
    // Worked out once, after all samples, from the final maximum: 12.5 µm with Xp = 3 and Yp = 4
    // is 0.0125 / 5 * 100 = 0.25 percent.
    maxima.percent = maxima.micrometres * 0.001 /
                     std::sqrt(c.principalX * c.principalX + c.principalY * c.principalY) * 100.0;
    return SampleStatus::Ok;
}

}  // namespace lensfit
