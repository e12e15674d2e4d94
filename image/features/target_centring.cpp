#include "image/features/target_centring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

CMoment::CMoment(int width, int height, int darkTarget, int unitWeight, int percentage)
    : width_(std::max(width, 0)),
      height_(std::max(height, 0)),
      dark_(darkTarget),
      unitWeight_(unitWeight),
      percentage_(percentage),
      pixels_(static_cast<size_t>(width_) * static_cast<size_t>(height_), 0) {}

bool CMoment::LoadWindow(const uint8_t* image, int imageWidth, int imageHeight, int left, int top) {
    if (image == nullptr || left < 0 || top < 0 || left > imageWidth - width_ ||
        top > imageHeight - height_)
        return false;
    for (int y = 0; y < height_; ++y)
        std::copy_n(image + static_cast<size_t>(top + y) * imageWidth + left, width_,
                    pixels_.data() + static_cast<size_t>(y) * width_);
    return true;
}

namespace {

int Threshold(int lo, int hi, int percentage, bool dark) {
    double span = static_cast<double>(hi - lo) * percentage / 100.0;
    return static_cast<int>(dark ? hi - span : lo + span);
}

// Accumulates the weighted moments of the selected pixels.
struct Moments {
    double sum = 0.0, sx = 0.0, sy = 0.0;
    void Add(double w, int x, int y) {
        sum += w;
        sx += w * x;
        sy += w * y;
    }
    int Centre(double& x, double& y) const {
        if (!(sum > 0.0))
            return 0;
        x = sx / sum + 0.5;
        y = sy / sum + 0.5;
        return 1;
    }
};

}  // namespace

int CMoment::FindCentre(double& x, double& y) const {
    if (pixels_.empty())
        return 0;
    auto [lo, hi] = std::minmax_element(pixels_.begin(), pixels_.end());
    if (*lo == *hi)
        return 0;
    const bool dark = dark_ != 0;
    const int t = Threshold(*lo, *hi, percentage_, dark);
    Moments m;
    for (int i = 0; i < height_; ++i) {
        for (int j = 0; j < width_; ++j) {
            int v = pixels_[static_cast<size_t>(i) * width_ + j];
            if (dark ? v >= t : v <= t)
                continue;
            double w = unitWeight_ != 0 ? 1.0 : (dark ? 255 - v : v);
            m.Add(w, j, i);
        }
    }
    return m.Centre(x, y);
}

int CMoment::FindCentreCircular(int seedX, int seedY, double& x, double& y) const {
    if (pixels_.empty() || seedX < 0 || seedY < 0 || seedX >= width_ || seedY >= height_)
        return 0;
    const double cx = width_ / 2.0, cy = height_ / 2.0;
    const double radius = std::min(cx, cy);
    auto inside = [&](int j, int i) {
        double dx = j - cx, dy = i - cy;
        return dx * dx + dy * dy <= radius * radius;
    };
    auto at = [&](int j, int i) {
        return static_cast<int>(pixels_[static_cast<size_t>(i) * width_ + j]);
    };

    int lo = 255, hi = 0;
    for (int i = 0; i < height_; ++i)
        for (int j = 0; j < width_; ++j)
            if (inside(j, i)) {
                lo = std::min(lo, at(j, i));
                hi = std::max(hi, at(j, i));
            }
    if (hi - lo < 5)
        return 0;
    const int centre = at(width_ / 2, height_ / 2);
    const bool dark = centre - lo < hi - centre;
    const int t = Threshold(lo, hi, percentage_, dark);
    auto isTarget = [&](int v) { return dark ? v <= t : v >= t; };

    // Every pixel of the digital line from the seed to (j, i) must belong to the target.
    auto joined = [&](int j, int i) {
        int dx = std::abs(j - seedX), dy = std::abs(i - seedY);
        int stepX = j >= seedX ? 1 : -1, stepY = i >= seedY ? 1 : -1;
        int longer = std::max(dx, dy), shorter = std::min(dx, dy);
        int px = seedX, py = seedY, error = 0;
        for (int s = 0; s <= longer; ++s) {
            if (!isTarget(at(px, py)))
                return false;
            if (dx >= dy)
                px += stepX;
            else
                py += stepY;
            error += 2 * shorter;
            if (error > longer) {
                if (dx >= dy)
                    py += stepY;
                else
                    px += stepX;
                error -= 2 * longer;
            }
        }
        return true;
    };

    Moments m;
    for (int i = 0; i < height_; ++i) {
        for (int j = 0; j < width_; ++j) {
            if (!inside(j, i))
                continue;
            int v = at(j, i);
            if ((dark ? v >= t : v <= t) || !joined(j, i))
                continue;
            double w = unitWeight_ != 0 ? 1.0 : (dark ? 255 - v : v);
            m.Add(w, j, i);
        }
    }
    return m.Centre(x, y);
}
