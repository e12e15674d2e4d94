// A rendered photograph of the A1 sheet with its control points, for the measurement tests.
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

// Exact area of the disc of radius r about the origin inside the rectangle
// [x0, x1] x [y0, y1].
double DiscArea(double r, double x0, double x1, double y0, double y1) {
    const double u = std::max(x0, -r), v = std::min(x1, r);
    if (u >= v || y0 >= y1)
        return 0.0;
    // Integral of the half chord s(x) = sqrt(r^2 - x^2) clipped to [a, b] over [u, v].
    const auto clippedChord = [r, u, v](double a, double b) {
        const auto primitive = [r](double x) {  // integral of s from 0 to x
            const double t = std::clamp(x / r, -1.0, 1.0);
            return 0.5 * r * r * (t * std::sqrt(1.0 - t * t) + std::asin(t));
        };
        double cuts[6] = {u, v, u, u, u, u};
        int n = 2;
        for (double c : {a, b})
            if (c > 0.0 && c < r) {
                const double x = std::sqrt(r * r - c * c);
                cuts[n++] = std::clamp(-x, u, v);
                cuts[n++] = std::clamp(x, u, v);
            }
        for (int i = 1; i < n; ++i)  // insertion sort of at most six cuts
            for (int j = i; j > 0 && cuts[j] < cuts[j - 1]; --j)
                std::swap(cuts[j], cuts[j - 1]);
        double area = 0.0;
        for (int i = 0; i + 1 < n; ++i) {
            const double p = cuts[i], q = cuts[i + 1];
            if (q <= p)
                continue;
            const double m = 0.5 * (p + q), s = std::sqrt(std::max(0.0, r * r - m * m));
            area += s < a ? a * (q - p) : s > b ? b * (q - p) : primitive(q) - primitive(p);
        }
        return area;
    };
    // The chord's length inside [y0, y1] is clip(s, y0, y1) - clip(-s, y0, y1).
    return clippedChord(y0, y1) + clippedChord(-y1, -y0);
}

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
    // First the share of ink per pixel, then in place the grey value. Floats and two
    // buffers only: a photograph of many megapixels is made in every test run.
    std::vector<float> grey(static_cast<size_t>(W) * Hh, 0.0f);
    const Homography H = MakeHomography(spec);
    SheetPhoto photo;
    auto box = [&](double cx, double cy, double half, int& x0, int& x1, int& y0, int& y1) {
        x0 = std::max(0, int(std::floor(cx - half - 1)));
        x1 = std::min(W - 1, int(cx + half + 1));
        y0 = std::max(0, int(std::floor(cy - half - 1)));
        y1 = std::min(Hh - 1, int(cy + half + 1));
    };
    auto put = [&](int x, int y, double share) {
        float& v = grey[static_cast<size_t>(y) * W + x];
        v = std::max(v, float(share));
    };
    for (const CPoint3D& c : A1ControlPoints()) {
        double x = 0.0, y = 0.0;
        H.Map(c.x, c.y, x, y);
        photo.truth[c.number] = {x, y};
        int x0, x1, y0, y1;
        if (c.number > 0) {
            // The disc's exact area in each pixel (pixel x covers [x, x + 1)).
            const double r = spec.discRadius;
            box(x, y, r, x0, x1, y0, y1);
            for (int py = y0; py <= y1; ++py)
                for (int px = x0; px <= x1; ++px)
                    put(px, py, DiscArea(r, px - x, px + 1 - x, py - y, py + 1 - y));
            continue;
        }
        const int v = (-c.number) / 10 - 1;  // 0 right, 1 left, 2 up, 3 down of the mark
        const double a = spec.sideMarkSize / 2;
        // The square is ink except for a bright wedge from its centre to one edge.
        auto inside = [a, v](double dx, double dy) {
            if (std::fabs(dx) > a || std::fabs(dy) > a)
                return false;
            const bool wedge = v == 0   ? std::fabs(dy) <= -dx
                               : v == 1 ? std::fabs(dy) <= dx
                               : v == 2 ? std::fabs(dx) <= dy
                                        : std::fabs(dx) <= -dy;
            return !wedge;
        };
        constexpr int kSub = 8;  // sub-samples per pixel side
        box(x, y, a, x0, x1, y0, y1);
        for (int py = y0; py <= y1; ++py)
            for (int px = x0; px <= x1; ++px) {
                int hits = 0;
                for (int sy = 0; sy < kSub; ++sy)
                    for (int sx = 0; sx < kSub; ++sx)
                        hits += inside(px + (sx + 0.5) / kSub - x, py + (sy + 0.5) / kSub - y);
                put(px, py, double(hits) / (kSub * kSub));
            }
    }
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
    for (int y = 0; y < Hh; ++y)
        for (int x = 0; x < W; ++x) {
            float& v = grey[size_t(y) * W + x];
            const double base = onPaper(x + 0.5, y + 0.5) ? spec.background : spec.surround;
            v = float(base + (spec.ink - base) * v);
        }
    // A separable Gaussian blur (borders clamped), then noise.
    if (spec.blurSigma > 0.0) {
        const int k = int(std::ceil(3 * spec.blurSigma));
        std::vector<double> w(2 * k + 1);
        double sum = 0.0;
        for (int i = -k; i <= k; ++i)
            sum += w[i + k] = std::exp(-0.5 * i * i / (spec.blurSigma * spec.blurSigma));
        for (double& v : w)
            v /= sum;
        std::vector<float> tmp(grey.size());
        for (int y = 0; y < Hh; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0.0;
                for (int i = -k; i <= k; ++i)
                    s += w[i + k] * grey[size_t(y) * W + std::clamp(x + i, 0, W - 1)];
                tmp[size_t(y) * W + x] = float(s);
            }
        for (int y = 0; y < Hh; ++y)
            for (int x = 0; x < W; ++x) {
                double s = 0.0;
                for (int i = -k; i <= k; ++i)
                    s += w[i + k] * tmp[size_t(std::clamp(y + i, 0, Hh - 1)) * W + x];
                grey[size_t(y) * W + x] = float(s);
            }
    }
    std::mt19937 random(spec.seed);
    std::normal_distribution<double> noise(0.0, spec.noiseSigma);
    photo.image.CreateImage(W, Hh, 8, 256, true, 0);
    std::vector<uint8_t> row(static_cast<size_t>(W));
    for (int y = 0; y < Hh; ++y) {
        for (int x = 0; x < W; ++x) {
            const double n = spec.noiseSigma > 0 ? noise(random) : 0.0;
            row[size_t(x)] = static_cast<uint8_t>(
                std::clamp(std::lround(grey[size_t(y) * W + x] + n), 0L, 255L));
        }
        photo.image.SetRect(row.data(), {0, y, W, y + 1}, kModeGrey);
    }
    return photo;
}

}  // namespace lensfit::testing
