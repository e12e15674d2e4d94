#include "calib/measure/tests/sheet_photo.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace lensfit::testing {

std::vector<CPoint3D> A1ControlPoints() {
    const double dx = 0.05, dy = 0.047059, r = 0.04441176470588236, q = 0.04215702083333333;
    const int marks[5][2] = {{3, 3}, {11, 3}, {3, 7}, {11, 7}, {7, 5}};
    std::vector<CPoint3D> out;
    for (int k = 0; k < 5; ++k)
        out.emplace_back(k + 1, marks[k][0] * dx, -marks[k][1] * dy, 0.0);
    for (int k = 0; k < 5; ++k) {
        const double X = marks[k][0] * dx, Y = -marks[k][1] * dy;
        out.emplace_back(-(10 + k + 1), X + r, Y, 0.0);
        out.emplace_back(-(20 + k + 1), X - r, Y, 0.0);
        out.emplace_back(-(30 + k + 1), X, Y + q, 0.0);
        out.emplace_back(-(40 + k + 1), X, Y - q, 0.0);
    }
    int number = 101;
    for (int i = 0; i <= 10; ++i)
        for (int j = 0; j <= 14; ++j) {
            bool taken = false;
            for (const auto& m : marks)
                taken = taken || (std::abs(j - m[0]) + std::abs(i - m[1]) <= 1);
            if (!taken)
                out.emplace_back(number++, j * dx, -i * dy, 0.0);
        }
    return out;
}

namespace {

struct Homography {
    double h[9];
    void Map(double X, double Y, double& x, double& y) const {
        const double d = h[6] * X + h[7] * Y + 1.0;
        x = (h[0] * X + h[1] * Y + h[2]) / d;
        y = (h[3] * X + h[4] * Y + h[5]) / d;
    }
};

// Sheet (X right, Y up, metres) to pixels (x right, y down), rotated and in perspective.
Homography MakeHomography(const SheetPhotoSpec& s) {
    const double c = std::cos(s.rotation) * s.pixelsPerMetre;
    const double n = std::sin(s.rotation) * s.pixelsPerMetre;
    Homography H{{c, n, s.originX, n, -c, s.originY, s.perspectiveX, s.perspectiveY, 0.0}};
    // Keep the origin in place under the perspective: the numerators carry d at (0, 0) = 1.
    H.h[0] += s.perspectiveX * s.originX;
    H.h[1] += s.perspectiveY * s.originX;
    H.h[3] += s.perspectiveX * s.originY;
    H.h[4] += s.perspectiveY * s.originY;
    return H;
}

}  // namespace

SheetPhoto MakeSheetPhoto(const SheetPhotoSpec& spec) {
    const int W = spec.width, Hh = spec.height;
    std::vector<double> ink(static_cast<size_t>(W) * Hh, 0.0);  // share of ink per pixel
    const Homography H = MakeHomography(spec);
    SheetPhoto photo;
    constexpr int kSub = 8;  // sub-samples per pixel side
    auto paint = [&](double cx, double cy, double half, auto inside) {
        const int x0 = std::max(0, int(std::floor(cx - half - 1))),
                  x1 = std::min(W - 1, int(cx + half + 1));
        const int y0 = std::max(0, int(std::floor(cy - half - 1))),
                  y1 = std::min(Hh - 1, int(cy + half + 1));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx) {
                        const double px = x + (sx + 0.5) / kSub - cx;  // pixel x covers [x, x+1)
                        const double py = y + (sy + 0.5) / kSub - cy;
                        hits += inside(px, py) ? 1 : 0;
                    }
                double& v = ink[static_cast<size_t>(y) * W + x];
                v = std::max(v, double(hits) / (kSub * kSub));
            }
    };
    for (const CPoint3D& c : A1ControlPoints()) {
        double x = 0.0, y = 0.0;
        H.Map(c.x, c.y, x, y);
        photo.truth[c.number] = {x, y};
        if (c.number > 0) {
            const double r = spec.discRadius;
            paint(x, y, r, [r](double dx, double dy) { return dx * dx + dy * dy <= r * r; });
        } else {
            const int v = (-c.number) / 10 - 1;  // 0 right, 1 left, 2 up, 3 down of the mark
            const double a = spec.sideMarkSize / 2;
            // The square is ink except for a bright wedge from its centre to one edge.
            paint(x, y, a, [a, v](double dx, double dy) {
                if (std::fabs(dx) > a || std::fabs(dy) > a)
                    return false;
                const bool wedge = v == 0   ? std::fabs(dy) <= -dx
                                   : v == 1 ? std::fabs(dy) <= dx
                                   : v == 2 ? std::fabs(dx) <= dy
                                            : std::fabs(dx) <= -dy;
                return !wedge;
            });
        }
    }
    // Grey values, then a separable Gaussian blur and noise.
    // The paper: its corners mapped into the image, a pixel on it when it lies inside
    // the convex quadrilateral they make.
    double corner[4][2];
    const double paper[4][2] = {{-0.03, 0.03}, {0.73, 0.03}, {0.73, -0.5006}, {-0.03, -0.5006}};
    for (int i = 0; i < 4; ++i)
        H.Map(paper[i][0], paper[i][1], corner[i][0], corner[i][1]);
    auto onPaper = [&](double x, double y) {
        for (int i = 0; i < 4; ++i) {
            const double* a = corner[i];
            const double* b = corner[(i + 1) % 4];
            if ((b[0] - a[0]) * (y - a[1]) - (b[1] - a[1]) * (x - a[0]) < 0)
                return false;
        }
        return true;
    };
    std::vector<double> grey(ink.size());
    for (int y = 0; y < Hh; ++y)
        for (int x = 0; x < W; ++x) {
            const size_t i = size_t(y) * W + x;
            const double base = onPaper(x + 0.5, y + 0.5) ? spec.background : spec.surround;
            grey[i] = base + (spec.ink - base) * ink[i];
        }
    if (spec.blurSigma > 0.0) {
        const int k = int(std::ceil(3 * spec.blurSigma));
        std::vector<double> w(2 * k + 1);
        double sum = 0.0;
        for (int i = -k; i <= k; ++i)
            sum += w[i + k] = std::exp(-0.5 * i * i / (spec.blurSigma * spec.blurSigma));
        for (double& v : w)
            v /= sum;
        std::vector<double> tmp(grey.size());
        for (int y = 0; y < Hh; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0.0;
                for (int i = -k; i <= k; ++i)
                    s += w[i + k] * grey[size_t(y) * W + std::clamp(x + i, 0, W - 1)];
                tmp[size_t(y) * W + x] = s;
            }
        for (int y = 0; y < Hh; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0.0;
                for (int i = -k; i <= k; ++i)
                    s += w[i + k] * tmp[size_t(std::clamp(y + i, 0, Hh - 1)) * W + x];
                grey[size_t(y) * W + x] = s;
            }
    }
    std::mt19937 random(spec.seed);
    std::normal_distribution<double> noise(0.0, spec.noiseSigma);
    std::vector<uint8_t> bytes(grey.size());
    for (size_t i = 0; i < grey.size(); ++i)
        bytes[i] = static_cast<uint8_t>(std::clamp(
            std::lround(grey[i] + (spec.noiseSigma > 0 ? noise(random) : 0.0)), 0L, 255L));
    photo.image.CreateImage(W, Hh, 8, 256, true, 0);
    photo.image.SetRect(bytes.data(), {0, 0, W, Hh}, kModeGrey);
    return photo;
}

}  // namespace lensfit::testing
