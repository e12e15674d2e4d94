#include "image/features/edge_detectors.h"
#include "image/features/gradient_direction.h"
#include "image/features/pixel_index.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

namespace {

inline int Sign(float v) {
    return v < 0.0f ? -1 : 1;
}

// Clears edge pixels that have an edge neighbour above or below and one left or right;
// with isolated set, also edge pixels without any edge neighbour. onlyWeak restricts the
// first rule to pixels that were weak. One raster pass in place.
void ThinEdges(uint8_t* edge, const uint8_t* weak, int width, int height, bool isolated,
               bool onlyWeak) {
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            size_t p = PixelIndex(x, y, width);
            uint8_t* e = edge + p;
            if (*e == 0)
                continue;
            bool vertical = e[-w] != 0 || e[w] != 0;
            bool horizontal = e[-1] != 0 || e[1] != 0;
            bool diagonal = e[-w - 1] != 0 || e[-w + 1] != 0 || e[w - 1] != 0 || e[w + 1] != 0;
            if (vertical && horizontal && (!onlyWeak || weak[p] != 0))
                *e = 0;
            else if (isolated && !vertical && !horizontal && !diagonal)
                *e = 0;
        }
    }
}

}  // namespace

// ---- CEdgeDetector

void CEdgeDetector::SetParams(int halfSize, float sigma, float low, float high, int passes) {
    halfSize_ = halfSize;
    sigma_ = sigma;
    low_ = low;
    high_ = high;
    passes_ = passes;
}

int CEdgeDetector::Run(uint8_t* image, int width, int height, int thinning, int overlay) {
    if (image == nullptr || width <= 0 || height <= 0 || halfSize_ < 0 || !(sigma_ > 0.0f))
        return 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<float> gx, gy, mag;
    std::vector<uint8_t> edge, weak;
    std::vector<double> kernel;
    const int r = halfSize_;
    const int side = 2 * r + 1;
    try {
        gx.assign(n, 0.0f);
        gy.assign(n, 0.0f);
        mag.assign(n, 0.0f);
        edge.assign(n, 0);
        weak.assign(n, 0);
        kernel.resize(static_cast<size_t>(side) * side);
    } catch (const std::bad_alloc&) {
        return 0;
    }

    // K[j][k] = -k exp(-(j^2 + k^2) / (2 sigma^2)) / (2 pi sigma^4), j row and k column
    // offset; the vertical gradient uses the transposed kernel.
    const double s2 = static_cast<double>(sigma_) * sigma_;
    for (int j = -r; j <= r; ++j)
        for (int k = -r; k <= r; ++k)
            kernel[PixelIndex(k + r, j + r, side)] =
                -k * std::exp(-(j * j + k * k) / (2.0 * s2)) / (6.28318530718 * s2 * s2);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double sx = 0.0, sy = 0.0;
            const int j0 = std::max(-r, -y), j1 = std::min(r, height - 1 - y);
            const int k0 = std::max(-r, -x), k1 = std::min(r, width - 1 - x);
            for (int j = j0; j <= j1; ++j) {
                const uint8_t* row = image + PixelIndex(x, y + j, width);
                for (int k = k0; k <= k1; ++k) {
                    double v = row[k];
                    sx += v * kernel[PixelIndex(k + r, j + r, side)];
                    sy += v * kernel[PixelIndex(j + r, k + r, side)];
                }
            }
            size_t p = PixelIndex(x, y, width);
            gx[p] = static_cast<float>(sx);
            gy[p] = static_cast<float>(sy);
            mag[p] = std::sqrt(gx[p] * gx[p] + gy[p] * gy[p]);
        }
    }

    // Non-maximum suppression with the neighbours' gradients projected on the pixel's
    // own and interpolated across the gradient direction.
    auto projected = [&](size_t p, int x, int y) {
        size_t q = PixelIndex(x, y, width);
        return gx[p] * gx[q] + gy[p] * gy[q];
    };
    double noiseSum = 0.0;
    for (int y = 2; y < height - 2; ++y) {
        for (int x = 2; x < width - 2; ++x) {
            size_t p = PixelIndex(x, y, width);
            const float m = mag[p];
            if (!(m > 0.0f))
                continue;
            const int sx = Sign(gx[p]), sy = Sign(gy[p]);
            const float ax = std::fabs(gx[p]), ay = std::fabs(gy[p]);
            float u, t, v;
            if (ax < ay) {
                u = (ax * projected(p, x - sx, y - sy) + (ay - ax) * projected(p, x, y - sy)) / m;
                t = (ax * projected(p, x + sx, y + sy) + (ay - ax) * projected(p, x, y + sy)) / m;
                v = ay * m;
            } else {
                u = (ay * projected(p, x - sx, y - sy) + (ax - ay) * projected(p, x - sx, y)) / m;
                t = (ay * projected(p, x + sx, y + sy) + (ax - ay) * projected(p, x + sx, y)) / m;
                v = ax * m;
            }
            if ((t <= v && u < v) || (t < v && u <= v))
                edge[p] = 1;
            double dx = 2.0 * gx[p] - gx[p - 1] - gx[p + 1];
            double dy = 2.0 * gy[p] - gy[p - width] - gy[p + width];
            noiseSum += dx * dx + dy * dy;
        }
    }
    if (thresholdMode_ == 1) {
        noise_ = 0.0f;
        effectiveLow_ = low_;
        effectiveHigh_ = high_;
    } else {
        noise_ = static_cast<float>(std::sqrt(noiseSum / static_cast<double>(n)));
        effectiveLow_ = noise_ * low_;
        effectiveHigh_ = noise_ * high_;
    }
    for (size_t p = 0; p < n; ++p) {
        if (edge[p] == 0)
            continue;
        if (mag[p] < effectiveLow_) {
            edge[p] = 0;
        } else if (mag[p] < effectiveHigh_) {
            edge[p] = 0;
            weak[p] = 1;
        }
    }

    // Hysteresis: weak pixels join an edge that runs on beside them.
    for (int pass = 0; pass < passes_; ++pass) {
        bool changed = false;
        for (int y = 2; y < height - 2; ++y) {
            for (int x = 2; x < width - 2; ++x) {
                size_t p = PixelIndex(x, y, width);
                if (weak[p] == 0 || edge[p] != 0)
                    continue;
                const int sx = Sign(gx[p]), sy = Sign(gy[p]);
                bool joined;
                if (std::fabs(gx[p]) < std::fabs(gy[p]))
                    joined = edge[PixelIndex(x - sx, y, width)] ||
                             edge[PixelIndex(x + sx, y, width)] ||
                             edge[PixelIndex(x - sx, y + sy, width)] ||
                             edge[PixelIndex(x + sx, y - sy, width)];
                else
                    joined = edge[PixelIndex(x, y + sy, width)] ||
                             edge[PixelIndex(x - sx, y + sy, width)] ||
                             edge[PixelIndex(x, y - sy, width)] ||
                             edge[PixelIndex(x + sx, y - sy, width)];
                if (joined) {
                    edge[p] = 1;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }

    if (thinning == 2)
        ThinEdges(edge.data(), weak.data(), width, height, true, false);
    else if (thinning == 1)
        ThinEdges(edge.data(), weak.data(), width, height, false, true);

    for (size_t p = 0; p < n; ++p) {
        if (edge[p] != 0)
            image[p] = 255;
        else if (overlay == 0)
            image[p] = 0;
    }
    return 1;
}

// ---- CCannyEdge

void CCannyEdge::Init() {
    low_ = 0;
    high_ = 0;
    passes_ = 15;
    thinning_ = 1;
    outputMode_ = 0;
}

int CCannyEdge::SetParams(int low, int high, int passes, int thinning, int outputMode) {
    low_ = low;
    high_ = high;
    passes_ = passes;
    thinning_ = thinning;
    outputMode_ = outputMode;
    return 1;
}

namespace {

// Sobel terms at the interior pixels; 0 where the 3x3 neighbourhood touches a black pixel,
// so that empty image areas make no edges.
void CannyGradient(const uint8_t* image, int width, int height, std::vector<int>& gx,
                   std::vector<int>& gy) {
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            size_t p = PixelIndex(x, y, width);
            const uint8_t* c = image + p;
            const uint8_t a0 = c[-w - 1], a1 = c[-w], a2 = c[-w + 1];
            const uint8_t b0 = c[-1], b1 = c[0], b2 = c[1];
            const uint8_t d0 = c[w - 1], d1 = c[w], d2 = c[w + 1];
            if (a0 == 0 || a1 == 0 || a2 == 0 || b0 == 0 || b1 == 0 || b2 == 0 || d0 == 0 ||
                d1 == 0 || d2 == 0)
                continue;
            gx[p] = (a0 + 2 * b0 + d0) - (a2 + 2 * b2 + d2);
            gy[p] = (a0 + 2 * a1 + a2) - (d0 + 2 * d1 + d2);
        }
    }
}

}  // namespace

int CCannyEdge::EstimateThreshold(const uint8_t* image, int width, int height) {
    if (image == nullptr || width <= 0 || height <= 0)
        return 0;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int> gx, gy;
    try {
        gx.assign(n, 0);
        gy.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return -1;
    }
    CannyGradient(image, width, height, gx, gy);
    double sum = 0.0;
    int64_t used = 0;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            size_t p = PixelIndex(x, y, width);
            if (gx[p - 1] == 0 || gx[p] == 0 || gx[p + 1] == 0 || gy[p - width] == 0 ||
                gy[p] == 0 || gy[p + width] == 0)
                continue;
            double dy = 2.0 * gy[p] - gy[p - width] - gy[p + width];
            double dx = 2.0 * gx[p] - gx[p - 1] - gx[p + 1];
            sum += dy * dy + dx * dx;
            ++used;
        }
    }
    // No position with a full gradient neighbourhood: no noise to measure.
    estimate_ = used == 0 ? 0 : static_cast<int>(std::sqrt(sum / used) + 0.5);
    return estimate_;
}

int CCannyEdge::Detect(uint8_t* image, int width, int height) {
    if (image == nullptr || width <= 0 || height <= 0)
        return 0;
    width_ = width;
    height_ = height;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int> gx, gy, mag;
    std::vector<uint8_t> dir, edge, weak;
    try {
        gx.assign(n, 0);
        gy.assign(n, 0);
        mag.assign(n, 0);
        dir.assign(n, 200);
        edge.assign(n, 0);
        weak.assign(n, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    CannyGradient(image, width, height, gx, gy);
    constexpr double kPi = 3.1415926535;
    for (size_t p = 0; p < n; ++p) {
        if (gx[p] == 0 && gy[p] == 0)
            continue;
        mag[p] =
            static_cast<int>(std::sqrt(static_cast<double>(gx[p] * gx[p] + gy[p] * gy[p])) + 0.5);
        double a = std::atan2(static_cast<double>(gy[p]), static_cast<double>(gx[p]));
        if (a < 0.0)
            a += kPi;
        if (a <= kPi / 8)
            dir[p] = 90;
        else if (a <= 3 * kPi / 8)
            dir[p] = 135;
        else if (a <= 5 * kPi / 8)
            dir[p] = 0;
        else if (a <= 7 * kPi / 8)
            dir[p] = 45;
        else
            dir[p] = 90;
    }
    const ptrdiff_t w = width;
    for (int y = 1; y < height - 1; ++y) {
        for (int x = 1; x < width - 1; ++x) {
            size_t p = PixelIndex(x, y, width);
            ptrdiff_t ob, oc;
            if (!NeighboursAcrossEdge(dir[p], w, ob, oc)) {
                continue;
            }
            const int a = mag[p], b = mag[p + ob], c = mag[p + oc];
            if (!((a > c && a >= b) || (a == c && a > b)))
                continue;
            if (a < low_)
                continue;
            if (a < high_)
                weak[p] = 1;
            else
                edge[p] = 1;
        }
    }
    for (int pass = 0; pass < passes_; ++pass) {
        bool changed = false;
        for (int y = 1; y < height - 1; ++y) {
            for (int x = 1; x < width - 1; ++x) {
                size_t p = PixelIndex(x, y, width);
                if (weak[p] == 0 || edge[p] != 0)
                    continue;
                const uint8_t* e = edge.data() + p;
                if (e[-w - 1] || e[-w] || e[-w + 1] || e[-1] || e[1] || e[w - 1] || e[w] ||
                    e[w + 1]) {
                    edge[p] = 1;
                    changed = true;
                }
            }
        }
        if (!changed)
            break;
    }
    if (thinning_ != 0)
        ThinEdges(edge.data(), weak.data(), width, height, true, false);
    if (outputMode_ == 1) {
        for (size_t p = 0; p < n; ++p)
            if (edge[p] != 0)
                image[p] = 255;
    } else {
        for (int y = 1; y < height - 1; ++y)
            for (int x = 1; x < width - 1; ++x) {
                size_t p = PixelIndex(x, y, width);
                image[p] = edge[p] != 0 ? 255 : 0;
            }
    }
    return 1;
}

// ---- CHoughLine

int CHoughLine::Detect(uint8_t* mask, int width, int height) {
    if (mask == nullptr || width <= 0 || height <= 0)
        return 0;
    constexpr int kAngles = 1800;
    const int d = static_cast<int>(
        std::sqrt(static_cast<double>(width) * width + static_cast<double>(height) * height));
    const int rows = 2 * d;
    const size_t n = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<int> acc;
    std::vector<double> cosines(kAngles), sines(kAngles);
    try {
        acc.assign(static_cast<size_t>(rows) * kAngles, 0);
    } catch (const std::bad_alloc&) {
        return 0;
    }
    for (int k = 0; k < kAngles; ++k) {
        double theta = k * 3.1415926535 / kAngles;
        cosines[k] = std::cos(theta);
        sines[k] = std::sin(theta);
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (mask[PixelIndex(x, y, width)] != 255)
                continue;
            for (int k = 0; k < kAngles; ++k) {
                int row = static_cast<int>(std::round(cosines[k] * x + sines[k] * y)) + d;
                if (row >= 0 && row < rows)
                    ++acc[static_cast<size_t>(row) * kAngles + k];
            }
        }
    std::memset(mask, 0, n);

    int best = 0, bestRow = 0, bestCol = 0;
    for (int row = 1; row < rows - 1; ++row) {
        for (int col = 1; col < kAngles - 1; ++col) {
            const int* c = &acc[static_cast<size_t>(row) * kAngles + col];
            const int v = *c;
            if (v <= best)
                continue;
            if (v < c[-kAngles - 1] || v < c[-kAngles] || v < c[-kAngles + 1] || v < c[-1] ||
                v < c[1] || v < c[kAngles - 1] || v < c[kAngles] || v < c[kAngles + 1])
                continue;
            best = v;
            bestRow = row;
            bestCol = col;
        }
    }
    if (best <= 9 || bestCol <= 0 || bestRow <= 0)
        return 0;

    const double theta = bestCol * 3.141592653589793 / kAngles;
    slope_ = -std::cos(theta) / std::sin(theta);
    intercept_ = (bestRow - d) / std::sin(theta);

    for (int x = 0; x < width; ++x) {
        double y = std::round(intercept_ + slope_ * x);
        if (y >= 0.0 && y < height)
            mask[PixelIndex(x, static_cast<int>(y), width)] = 255;
    }
    if (slope_ != 0.0) {
        for (int y = 0; y < height; ++y) {
            double x = std::round((y - intercept_) / slope_);
            if (x >= 0.0 && x < width)
                mask[PixelIndex(static_cast<int>(x), y, width)] = 255;
        }
    }
    return 1;
}

bool HoughDominantLine(uint8_t* mask, int width, int height, double& slope, double& intercept) {
    CHoughLine hough;
    if (!hough.Detect(mask, width, height))
        return false;
    slope = hough.Slope();
    intercept = hough.Intercept();
    return true;
}
