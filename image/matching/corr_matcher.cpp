#include "image/matching/corr_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

void CCorrMatcher::Reset() {
    for (int i = 0; i < 2; ++i) {
        pixels_[i] = nullptr;
        width_[i] = height_[i] = 0;
        best_[i] = 0.0;
        profile_[i].clear();
        areaProfile_[i] = false;
    }
    windowCount_ = 1;
    for (int k = 0; k < kMaxWindows; ++k) {
        size_[k] = half_[k] = CPoint{};
        ref_[k] = Window{};
        sSum_[k] = 0;
    }
    searchHalf_ = CPoint{};
    minVariance_ = 0;
    firstColumn_ = lastColumn_ = firstRow_ = lastRow_ = 0;
}

int CCorrMatcher::SetImages(const uint8_t* pixels0, int width0, int height0, const uint8_t* pixels1,
                            int width1, int height1) {
    if (!pixels0 || !pixels1 || width0 <= 0 || height0 <= 0 || width1 <= 0 || height1 <= 0)
        return 0;
    pixels_[0] = pixels0;
    pixels_[1] = pixels1;
    width_[0] = width0;
    height_[0] = height0;
    width_[1] = width1;
    height_[1] = height1;
    profile_[0].assign(width0, 0.0);
    profile_[1].assign(width1, 0.0);
    areaProfile_[0] = areaProfile_[1] = false;
    return 1;
}

int CCorrMatcher::SetWindows(int count, CPoint firstSize, CPoint searchSize) {
    if (count < 1 || count > kMaxWindows)
        return 0;
    CPoint largest{firstSize.x << (count - 1), firstSize.y << (count - 1)};
    if (firstSize.x <= 0 || firstSize.y <= 0 || largest.x > width_[0] || largest.x > width_[1] ||
        largest.y > height_[0] || largest.y > height_[1])
        return 0;
    windowCount_ = count;
    for (int k = 0; k < count; ++k) {
        size_[k] = CPoint{firstSize.x << k, firstSize.y << k};
        half_[k] = CPoint{std::max(1, size_[k].x / 2), std::max(1, size_[k].y / 2)};
    }
    searchHalf_ = CPoint{std::max(0, searchSize.x / 2), std::max(0, searchSize.y / 2)};
    return 1;
}

bool CCorrMatcher::ReferenceWindows(const uint8_t* r, int width, int height, CPoint p) {
    const CPoint big = half_[windowCount_ - 1];
    if (p.x < big.x || p.x >= width - big.x || p.y < big.y || p.y >= height - big.y)
        return false;
    bool any = false;
    for (int k = 0; k < windowCount_; ++k) {
        Window& w = ref_[k];
        int x0 = p.x - half_[k].x;
        int y0 = p.y - half_[k].y;
        int64_t sum = 0;
        int64_t squares = 0;
        for (int i = 0; i < size_[k].y; ++i) {
            const uint8_t* row = r + static_cast<size_t>(y0 + i) * width + x0;
            for (int j = 0; j < size_[k].x; ++j) {
                sum += row[j];
                squares += row[j] * row[j];
            }
        }
        w.count = size_[k].x * size_[k].y;
        w.sum = sum;
        w.mean = static_cast<double>(sum) / w.count;
        w.deviation = static_cast<double>(squares) - static_cast<double>(sum) * w.mean;
        w.used = w.deviation > static_cast<double>(w.count) * minVariance_;
        any = any || w.used;
    }
    return any;
}

void CCorrMatcher::CrossSums(const uint8_t* r, int rWidth, CPoint p, const uint8_t* s, int sWidth,
                             int y) {
    // All positions of the row at once: each reference pixel times the searched row
    // shifted by the position, a loop over contiguous positions that vectorises.
    const int positions = lastColumn_ - firstColumn_ + 1;
    rowCross_.resize(static_cast<size_t>(positions));
    for (int k = 0; k < windowCount_; ++k) {
        std::vector<int64_t>& cross = cross_[k];
        cross.assign(static_cast<size_t>(positions), 0);
        if (!ref_[k].used)
            continue;
        const int rx0 = p.x - half_[k].x;
        const int ry0 = p.y - half_[k].y;
        const int sx0 = firstColumn_ - half_[k].x;
        const int sy0 = y - half_[k].y;
        int32_t* row = rowCross_.data();
        for (int i = 0; i < size_[k].y; ++i) {
            const uint8_t* rr = r + static_cast<size_t>(ry0 + i) * rWidth + rx0;
            const uint8_t* sr = s + static_cast<size_t>(sy0 + i) * sWidth + sx0;
            std::fill(row, row + positions, 0);
            for (int j = 0; j < size_[k].x; ++j) {
                const int32_t v = rr[j];
                const uint8_t* src = sr + j;
                for (int n = 0; n < positions; ++n)
                    row[n] += v * src[n];
            }
            for (int n = 0; n < positions; ++n)
                cross[n] += row[n];
        }
    }
}

double CCorrMatcher::Similarity(int position) const {
    double product = 1.0;
    for (int k = 0; k < windowCount_; ++k) {
        const Window& w = ref_[k];
        if (!w.used)
            continue;
        const int64_t squares = sSquares_[k];
        const double sSum = static_cast<double>(sSum_[k]);
        const double sMean = sSum / w.count;
        const double dss = static_cast<double>(squares) - sSum * sMean;
        const double sxy =
            static_cast<double>(cross_[k][position]) - static_cast<double>(w.sum) * sMean;
        const double drs = w.deviation * dss;
        double value = 0.0;
        if (drs > 0.0)
            value = std::min(1.0, (sxy / std::sqrt(drs) + 1.0) / 2.0);
        product *= value;
    }
    return product;
}

int CCorrMatcher::Match(int direction, CPoint reference, CPoint& other, bool area) {
    if (direction != 0 && direction != 1)
        return 0;
    const int ri = direction;
    const int si = 1 - direction;
    const uint8_t* r = pixels_[ri];
    const uint8_t* s = pixels_[si];
    if (!r || !s)
        return 0;
    const int sw = width_[si];
    const int sh = height_[si];
    if (!ReferenceWindows(r, width_[ri], height_[ri], reference))
        return 0;
    const CPoint big = half_[windowCount_ - 1];
    const CPoint bigSize = size_[windowCount_ - 1];
    // The largest window, top-left at the point minus its half size, must stay inside.
    firstColumn_ = std::max(other.x - searchHalf_.x, big.x);
    lastColumn_ = std::min(other.x + searchHalf_.x, sw - big.x - 1);
    lastColumn_ = std::min(lastColumn_, sw - bigSize.x + big.x);
    if (area) {
        firstRow_ = std::max(other.y - searchHalf_.y, big.y);
        lastRow_ = std::min(other.y + searchHalf_.y, sh - big.y - 1);
        lastRow_ = std::min(lastRow_, sh - bigSize.y + big.y);
    } else {
        firstRow_ = lastRow_ = other.y;
        if (other.y < big.y || other.y > sh - big.y - 1 || other.y > sh - bigSize.y + big.y)
            return 0;
    }
    if (firstColumn_ > lastColumn_ || firstRow_ > lastRow_)
        return 0;
    std::vector<double>& profile = profile_[si];
    const size_t profileSize = area ? static_cast<size_t>(sw) * sh : static_cast<size_t>(sw);
    profile.assign(profileSize, 0.0);
    areaProfile_[si] = area;
    double best = 0.0;
    CPoint bestAt = other;
    for (int y = firstRow_; y <= lastRow_; ++y) {
        // Window sums at the first column, then slid one column at a time.
        for (int k = 0; k < windowCount_; ++k) {
            const int x0 = firstColumn_ - half_[k].x;
            const int y0 = y - half_[k].y;
            int64_t sum = 0;
            int64_t squares = 0;
            for (int i = 0; i < size_[k].y; ++i) {
                const uint8_t* row = s + static_cast<size_t>(y0 + i) * sw + x0;
                for (int j = 0; j < size_[k].x; ++j) {
                    sum += row[j];
                    squares += row[j] * row[j];
                }
            }
            sSum_[k] = sum;
            sSquares_[k] = squares;
        }
        CrossSums(r, width_[ri], reference, s, sw, y);
        for (int x = firstColumn_; x <= lastColumn_; ++x) {
            const double value = Similarity(x - firstColumn_);
            profile[area ? static_cast<size_t>(y) * sw + x : static_cast<size_t>(x)] = value;
            if (value > best) {
                best = value;
                bestAt = CPoint{x, y};
            }
            if (x == lastColumn_)
                break;
            for (int k = 0; k < windowCount_; ++k) {
                const int left = x - half_[k].x;
                const int right = left + size_[k].x;
                const int y0 = y - half_[k].y;
                int64_t change = 0;
                int64_t squareChange = 0;
                for (int i = 0; i < size_[k].y; ++i) {
                    const uint8_t* row = s + static_cast<size_t>(y0 + i) * sw;
                    const int in = row[right];
                    const int out = row[left];
                    change += in - out;
                    squareChange += in * in - out * out;
                }
                sSum_[k] += change;
                sSquares_[k] += squareChange;
            }
        }
    }
    if (!(best > 0.0))
        return 0;
    other.x = bestAt.x;
    if (area)
        other.y = bestAt.y;
    best_[si] = best;
    return 1;
}

int CCorrMatcher::MatchRow(int direction, CPoint reference, CPoint& other) {
    return Match(direction, reference, other, false);
}

int CCorrMatcher::MatchArea(int direction, CPoint reference, CPoint& other) {
    return Match(direction, reference, other, true);
}

int CCorrMatcher::MatchRowBack(CPoint p0, CPoint& p1, int tolerance) {
    if (!MatchRow(0, p0, p1))
        return 0;
    const double forward = best_[1];
    CPoint back = p0;
    int ok = MatchRow(1, p1, back);
    best_[1] = forward;
    return ok && std::abs(back.x - p0.x) <= tolerance ? 1 : 0;
}

int CCorrMatcher::MatchAreaBack(CPoint p0, CPoint& p1, int tolerance) {
    if (!MatchArea(0, p0, p1))
        return 0;
    const double forward = best_[1];
    CPoint back = p0;
    int ok = MatchArea(1, p1, back);
    best_[1] = forward;
    return ok && std::abs(back.x - p0.x) <= tolerance && std::abs(back.y - p0.y) <= tolerance ? 1
                                                                                              : 0;
}

namespace {
double Parabola(double a, double b, double c) {
    const double d = 2.0 * (a + c - 2.0 * b);
    return d == 0.0 ? 0.0 : (a - c) / d;
}
}  // namespace

int CCorrMatcher::RefineRow(int image, int column, double& offset) const {
    offset = 0.0;
    if ((image != 0 && image != 1) || areaProfile_[image])
        return 0;
    const std::vector<double>& p = profile_[image];
    const int width = static_cast<int>(p.size());
    if (column < 2 || column >= width - 3)
        return 0;
    offset = Parabola(p[column - 1], p[column], p[column + 1]);
    return 1;
}

int CCorrMatcher::RefineArea(int image, int column, int row, double& dx, double& dy) const {
    dx = dy = 0.0;
    if ((image != 0 && image != 1) || !areaProfile_[image])
        return 0;
    const int w = width_[image];
    const int h = height_[image];
    if (column < 2 || column >= w - 3 || row < 2 || row >= h - 3)
        return 0;
    const std::vector<double>& p = profile_[image];
    auto at = [&](int x, int y) { return p[static_cast<size_t>(y) * w + x]; };
    dx = Parabola(at(column - 1, row), at(column, row), at(column + 1, row));
    dy = Parabola(at(column, row - 1), at(column, row), at(column, row + 1));
    return 1;
}
