#include "image/features/target_centring.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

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

int CMoment::FindCentreCircular(int seedX, int seedY, double& x, double& y, int minRange) const {
    if (pixels_.empty() || seedX < 0 || seedY < 0 || seedX >= width_ || seedY >= height_)
        return 0;
    const int W = width_, H = height_;
    const double cx = W / 2.0, cy = H / 2.0;
    const double radius = std::min(cx, cy);
    auto inside = [&](int j, int i) {
        double dx = j - cx, dy = i - cy;
        return dx * dx + dy * dy <= radius * radius;
    };
    // The pixels of a row inside the circle are one run [first, end): found from an
    // estimate by the same test, so the run holds exactly the pixels the test admits.
    std::vector<int> first(static_cast<size_t>(H)), end(static_cast<size_t>(H));
    for (int i = 0; i < H; ++i) {
        const double dy = i - cy, rest = radius * radius - dy * dy;
        const double half = rest > 0.0 ? std::sqrt(rest) : 0.0;
        int a = std::clamp(static_cast<int>(cx - half), 0, W - 1);
        while (a > 0 && inside(a - 1, i))
            --a;
        while (a < W && !inside(a, i))
            ++a;
        int b = a;
        if (a < W) {
            b = std::clamp(static_cast<int>(cx + half), a, W - 1);
            while (b + 1 < W && inside(b + 1, i))
                ++b;
            while (b > a && !inside(b, i))
                --b;
            ++b;
        }
        first[static_cast<size_t>(i)] = a;
        end[static_cast<size_t>(i)] = b;
    }
    const uint8_t* px = pixels_.data();

    int lo = 255, hi = 0;
    for (int i = 0; i < H; ++i)
        for (int j = first[static_cast<size_t>(i)]; j < end[static_cast<size_t>(i)]; ++j) {
            lo = std::min<int>(lo, px[size_t(i) * W + j]);
            hi = std::max<int>(hi, px[size_t(i) * W + j]);
        }
    if (hi - lo < std::max(minRange, 5))
        return 0;
    const int centre = px[size_t(H / 2) * W + W / 2];
    const bool dark = centre - lo < hi - centre;
    const int t = Threshold(lo, hi, percentage_, dark);

    // The pixels a line may cross (at the threshold or beyond it), and the squared distance
    // from the seed to the nearest pixel that is not one of them.
    std::vector<uint8_t> target(static_cast<size_t>(W) * H);
    int clear = std::numeric_limits<int>::max();
    for (int i = 0; i < H; ++i)
        for (int j = 0; j < W; ++j) {
            const int v = px[size_t(i) * W + j];
            const bool on = dark ? v <= t : v >= t;
            target[size_t(i) * W + j] = on ? 1 : 0;
            if (!on)
                clear = std::min(clear, (j - seedX) * (j - seedX) + (i - seedY) * (i - seedY));
        }

    // Every pixel of the digital line from the seed to (j, i) must belong to the target.
    // Each pixel of that line lies no farther from the seed along either axis than (j, i)
    // does, so a line to a pixel nearer than `clear` crosses targets only and is not walked.
    auto joined = [&](int j, int i) {
        const int dx = std::abs(j - seedX), dy = std::abs(i - seedY);
        if (dx * dx + dy * dy < clear)
            return true;
        const int stepX = j >= seedX ? 1 : -1, stepY = i >= seedY ? 1 : -1;
        const int longer = std::max(dx, dy), shorter = std::min(dx, dy);
        // Steps along the longer axis and, when the error says so, along the shorter one.
        const ptrdiff_t major = dx >= dy ? stepX : ptrdiff_t(stepY) * W;
        const ptrdiff_t minor = dx >= dy ? ptrdiff_t(stepY) * W : stepX;
        ptrdiff_t at = ptrdiff_t(seedY) * W + seedX;
        int error = 0;
        for (int s = 0; s <= longer; ++s) {
            if (!target[size_t(at)])
                return false;
            at += major;
            error += 2 * shorter;
            if (error > longer) {
                at += minor;
                error -= 2 * longer;
            }
        }
        return true;
    };

    Moments m;
    for (int i = 0; i < H; ++i) {
        for (int j = first[static_cast<size_t>(i)]; j < end[static_cast<size_t>(i)]; ++j) {
            const int v = px[size_t(i) * W + j];
            if ((dark ? v >= t : v <= t) || !joined(j, i))
                continue;
            double w = unitWeight_ != 0 ? 1.0 : (dark ? 255 - v : v);
            m.Add(w, j, i);
        }
    }
    return m.Centre(x, y);
}
