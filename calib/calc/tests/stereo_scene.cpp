// The generated stereo pair of the auto-focus tests and benchmark: its interior, poses,
// targets and rendered pictures (stereo_scene.h).
#include "calib/calc/tests/stereo_scene.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lensfit::testing {

autofocus::Interior StereoScene::Interior() const {
    autofocus::Interior io;
    io.pixelX = io.pixelY = pixel;
    io.xp = width * 0.5 * pixel;
    io.yp = height * 0.5 * pixel;
    return io;
}

// Projects the point and then inverts the lens correction, which is defined on the measured side.
// A point that projects nowhere leaves column and row untouched; one that lands outside the
// picture has them written although the result is false.
bool StereoScene::PixelOf(int image, const CXYZ& point, double& column, double& row) const {
    const std::vector<CXYZ> photo = Project(poses[static_cast<size_t>(image)], f, {point});
    if (photo.empty())
        return false;
    // The measured (x, y) is the one that its correction moves onto the ideal point.
    const double ix = photo[0].x;
    const double iy = photo[0].y;
    double x = ix;
    double y = iy;
    // Fixed-point solution of x + x * dr(x, y) = ix, and likewise for y. There is no test for
    // convergence: the 50 rounds assume a distortion small enough for each round to shrink the
    // error.
    for (int i = 0; i < 50; ++i) {
        const double r2 = x * x + y * y;
        const double dr = k1 * r2 + k2 * r2 * r2;
        x = ix - x * dr;
        y = iy - y * dr;
    }
    column = x;
    row = y;
    autofocus::ImageToPixel(Interior(), column, row, false);
    return column >= 0.0 && row >= 0.0 && column < width && row < height;
}

namespace {

// The seed is fixed by the caller, so repeated calls yield identical points; Render and Measured
// rely on this when they build the list anew. Names are consecutive numbers from first: targets
// start at 1 and marks at 1001, so more than 1000 targets would collide with the marks.
std::vector<CXYZ> Field(int count, int first, double relief, unsigned seed) {
    std::vector<CXYZ> field;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < count; ++i) {
        const double x = 1100.0 * u(rng);
        const double y = 800.0 * u(rng);
        field.emplace_back(std::to_string(first + i), x, y, relief * u(rng));
    }
    return field;
}

}  // namespace

std::vector<CXYZ> StereoScene::Targets() const {
    return Field(targets, 1, targetRelief, 11);
}

std::vector<CXYZ> StereoScene::Marks() const {
    return Field(marks, 1001, markRelief, 23);
}

SwcContents StereoScene::Measured(int image) const {
    SwcContents swc;
    swc.imagePath = image == 0 ? "L.jpg" : "R.jpg";
    swc.width = width;
    swc.height = height;
    // The two images get different noise, from seeds 31 and 32. Noise is drawn only for visible
    // targets, so a change of pose that hides one target also changes the noise of those after it.
    std::mt19937 rng(static_cast<unsigned>(31 + image));
    std::normal_distribution<double> n(0.0, noise);
    for (const CXYZ& p : Targets()) {
        double column = 0.0;
        double row = 0.0;
        if (PixelOf(image, p, column, row))
            swc.points.push_back(SwcPoint{std::stoi(p.name), column + n(rng), row + n(rng), 0});
    }
    return swc;
}

// Draws the exact projected positions, without the noise that Measured adds, on a background of
// 40.
std::vector<uint8_t> StereoScene::Render(int image) const {
    std::vector<uint8_t> grey(static_cast<size_t>(width) * static_cast<size_t>(height), 40);
    std::vector<CXYZ> points = Targets();
    const std::vector<CXYZ> marks = Marks();
    points.insert(points.end(), marks.begin(), marks.end());
    constexpr int kReach = 12;
    for (const CXYZ& p : points) {
        double cx = 0.0;
        double cy = 0.0;
        if (!PixelOf(image, p, cx, cy))
            continue;
        // Each mark differs from the others (which quadrant is bright, how bright), so
        // that a match cannot take a neighbour for it.
        const int number = std::stoi(p.name);
        const int quadrant = number % 4;
        // Number 1002 has quadrant 1002 % 4 = 2, the upper left, and brightness 120 + 37074 % 96 =
        // 138. Brightness runs from 120 to 215, so one mark on the background of 40 reaches at
        // most 255.
        const double bright = 120.0 + (number * 37) % 96;
        // PixelOf has ensured non-negative coordinates, so the cast rounds down.
        const int x0 = static_cast<int>(cx);
        const int y0 = static_cast<int>(cy);
        for (int y = std::max(0, y0 - kReach); y <= std::min(height - 1, y0 + kReach); ++y)
            for (int x = std::max(0, x0 - kReach); x <= std::min(width - 1, x0 + kReach); ++x) {
                double sum = 0.0;
                // 4 x 4 samples over the pixel at (x, y)
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx) {
                        // Sample offsets run from -0.375 to 0.375 about x, so whole coordinates
                        // are pixel centres.
                        const double u = x - 0.375 + 0.25 * sx - cx;
                        const double v = y - 0.375 + 0.25 * sy - cy;
                        const bool right = u > 0.0;
                        const bool down = v > 0.0;
                        const bool lit =
                            (quadrant == 0 && right && down) || (quadrant == 1 && !right && down) ||
                            (quadrant == 2 && !right && !down) || (quadrant == 3 && right && !down);
                        const double r = std::hypot(u, v);
                        // Full brightness up to radius 5, then a cosine fall to 0 at 12; at 8.5
                        // the factor is 0.5. The soft edge avoids a step at the border of the
                        // drawn square.
                        const double taper =
                            r <= 5.0 ? 1.0
                            : r >= kReach
                                ? 0.0
                                : 0.5 * (1.0 + std::cos(M_PI * (r - 5.0) / (kReach - 5.0)));
                        sum += lit ? bright * taper : 0.0;
                    }
                uint8_t& g = grey[static_cast<size_t>(y) * width + x];
                // Light is added to what is already there, so overlapping marks sum up and the
                // clamp prevents wrap-around in the byte.
                g = static_cast<uint8_t>(std::clamp(g + sum / 16.0, 0.0, 255.0));
            }
    }
    return grey;
}

}  // namespace lensfit::testing
