// A synthetic ortho scene for the ortho tests and benchmarks: a level ground at z = 0
// painted as a checkerboard of 1 m squares, photographed by nadir cameras (identity
// rotation) whose photographs are rendered here, and the orientation that the generator
// reads (images oriented, their DLT records built from the orientation).
//
// The expected ortho image is computed without the generator's code: the collinearity of a
// nadir camera (x = f (X - X0) / H), the camera's pixel grid and a bilinear sample of our
// own, the nearest projection centre winning.
#pragma once

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/tin/tin.h"
#include "image/raster/dib.h"
#include "orientation/state/orientation.h"

namespace ortho_test {

struct Camera {
    double x = 0, y = 0, height = 20;  // projection centre, metres
    int width = 600, heightPx = 400;   // photograph size in pixels
    double focal = 20;                 // mm
    double pixel = 0.02;               // mm per pixel
    double gain = 1, offset = 0;       // brightness of the rendered photograph
};

inline uint8_t Checker(double x, double y) {
    const long i = static_cast<long>(std::floor(x)) + static_cast<long>(std::floor(y));
    return (i & 1) ? 140 : 60;
}

inline double PrincipalX(const Camera& c) {
    return c.width / 2.0 * c.pixel;
}
inline double PrincipalY(const Camera& c) {
    return c.heightPx / 2.0 * c.pixel;
}

// The photograph: pixel (col, row) shows the ground point its ray meets at z = 0.
inline std::vector<uint8_t> RenderPhoto(const Camera& c) {
    std::vector<uint8_t> pixels(static_cast<size_t>(c.width) * c.heightPx);
    for (int row = 0; row < c.heightPx; ++row)
        for (int col = 0; col < c.width; ++col) {
            const double px = col * c.pixel - PrincipalX(c);
            const double py = PrincipalY(c) - row * c.pixel;
            const double gx = c.x + px * c.height / c.focal;
            const double gy = c.y + py * c.height / c.focal;
            const double v = std::clamp(Checker(gx, gy) * c.gain + c.offset, 0.0, 255.0);
            pixels[static_cast<size_t>(row) * c.width + col] = static_cast<uint8_t>(v);
        }
    return pixels;
}

inline bool WriteGreyBmp(const std::string& path, const std::vector<uint8_t>& pixels, int w,
                         int h) {
    CDib dib;
    if (!dib.CreateImage(w, h, 8, 256, true, 0))
        return false;
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
            dib.SetPixel(&pixels[static_cast<size_t>(row) * w + col], col, row, 0);
    return dib.WriteBmp(path);
}

// The orientation of the cameras, reduced by an origin R (mm) as the model's is.
inline void MakeOrientation(const std::vector<Camera>& cameras,
                            const std::vector<std::string>& paths, COrientation& o) {
    o.Reset();
    o.origin.Set(1000.0, 2000.0, 0.0);
    for (size_t k = 0; k < cameras.size(); ++k) {
        const Camera& c = cameras[k];
        CCamera camera;
        camera.name = "cam" + std::to_string(k);
        camera.focalLength = c.focal;
        camera.principalPoint.Set(PrincipalX(c), PrincipalY(c), 0.0);
        camera.resolution.Set(c.pixel, c.pixel, 0.0);
        const int index = o.AddCamera(camera);
        CImage image;
        image.name = "photo" + std::to_string(k);
        image.fileName = paths[k];
        image.width = c.width;
        image.height = c.heightPx;
        image.pixelSize.Set(c.pixel, c.pixel, 0.0);
        o.AddImage(index, image);
        CImage& added = o.images.back();
        added.center.Set(1000.0 * c.x - o.origin.x, 1000.0 * c.y - o.origin.y,
                         1000.0 * c.height - o.origin.z);
        added.angles = CWPK(0, 0, 0);
        added.rotation.SetIdentity();
        added.oriented = 1;
        added.state = 1;
    }
    o.BuildAllDlt();
}

// A level TIN over the rectangle, n x n cells.
inline void LevelTin(CTin& tin, double x0, double y0, double x1, double y1, int n) {
    tin.Clear();
    for (int j = 0; j <= n; ++j)
        for (int i = 0; i <= n; ++i)
            tin.AddPoint(x0 + (x1 - x0) * i / n, y0 + (y1 - y0) * j / n, 0.0);
    tin.TrimPoints();
    auto at = [n](int i, int j) { return j * (n + 1) + i; };
    for (int j = 0; j < n; ++j)
        for (int i = 0; i < n; ++i) {
            tin.AddTriangle(at(i, j), at(i + 1, j), at(i + 1, j + 1));
            tin.AddTriangle(at(i, j), at(i + 1, j + 1), at(i, j + 1));
        }
    tin.LinkNeighbours();
}

// Bilinear sample in the manner every image library shares: the 2 x 2 neighbourhood from
// the floor, weights by the fractions, + 0.5 and truncation; false past the last pixel.
inline bool Sample(const std::vector<uint8_t>& p, int w, int h, double x, double y, uint8_t& out) {
    const double fx = std::floor(x), fy = std::floor(y);
    if (fx < 0 || fy < 0 || fx + 1 >= w || fy + 1 >= h)
        return false;
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    const double dx = x - fx, dy = y - fy;
    auto at = [&](int c, int r) { return static_cast<double>(p[static_cast<size_t>(r) * w + c]); };
    const double v = (1 - dx) * (1 - dy) * at(ix, iy) + dx * (1 - dy) * at(ix + 1, iy) +
                     (1 - dx) * dy * at(ix, iy + 1) + dx * dy * at(ix + 1, iy + 1);
    out = static_cast<uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
    return true;
}

// The expected grey ortho image (rows from the top) of the extent anchored at (xmin, ymin)
// with w x h pixels of size res; 255 where no camera sees.
inline std::vector<uint8_t> ExpectedOrtho(const std::vector<Camera>& cameras,
                                          const std::vector<std::vector<uint8_t>>& photos,
                                          double xmin, double ymin, double res, int w, int h) {
    std::vector<uint8_t> out(static_cast<size_t>(w) * h, 255);
    const double ymax = ymin + h * res;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            const double gx = xmin + (i + 0.5) * res, gy = ymax - (j + 0.5) * res;
            double best = 1e300;
            for (size_t k = 0; k < cameras.size(); ++k) {
                const Camera& c = cameras[k];
                const double px = c.focal * (gx - c.x) / c.height;
                const double py = c.focal * (gy - c.y) / c.height;
                // The window: photo coordinates of the border pixels.
                const double wx0 = -PrincipalX(c), wx1 = (c.width - 1) * c.pixel - PrincipalX(c);
                const double wy0 = PrincipalY(c) - (c.heightPx - 1) * c.pixel, wy1 = PrincipalY(c);
                if (!(wx0 < px && px < wx1 && wy0 < py && py < wy1))
                    continue;
                const double col = (px + PrincipalX(c)) / c.pixel;
                const double row = (PrincipalY(c) - py) / c.pixel;
                uint8_t v;
                if (!Sample(photos[k], c.width, c.heightPx, col, row, v))
                    continue;
                const double d = std::sqrt((gx - c.x) * (gx - c.x) + (gy - c.y) * (gy - c.y) +
                                           c.height * c.height);
                if (d < best) {
                    best = d;
                    out[static_cast<size_t>(j) * w + i] = v;
                }
            }
        }
    return out;
}

// Rows from the top of a grey image.
inline std::vector<uint8_t> GreyPixels(const CDib& image) {
    std::vector<uint8_t> out(static_cast<size_t>(image.Width()) * image.Height());
    for (int row = 0; row < image.Height(); ++row)
        for (int col = 0; col < image.Width(); ++col)
            image.GetPixel(&out[static_cast<size_t>(row) * image.Width() + col], col, row, 0);
    return out;
}

}  // namespace ortho_test
