/*
 * Finds interest points in a grey image in steps that the caller runs in order, sharing no state
 * but the caller's buffers. ComputeInterest fills the interest plane, SuppressNonMaxima thins it
 * in place and counts the survivors, and CollectPoints lists them in three parallel arrays.
 * SortByValue then orders the arrays, so that SelectSeparated, which takes entries from the front,
 * favours the strongest. CollectPoints checks no capacity: its arrays must hold the count returned
 * by SuppressNonMaxima for the same region and r.
 */
#include "calib/image/moravec.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace lensfit {

void CMorabec::ComputeInterest(const uint8_t* image, uint8_t* diff, uint8_t* interest, int w, int h,
                               int x0, int y0, int x1, int y1, int threshold) {
    const size_t plane = static_cast<size_t>(w) * static_cast<size_t>(h);
    // The whole plane is cleared, not just the region, so the early return below leaves a valid
    // result without points.
    std::memset(interest, 0, plane);
    // Clamp the region to the image, so a window never reads outside it.
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w);
    y1 = std::min(y1, h);
    // A region needs at least 7 rows and 7 columns; 7 x 7 leaves exactly one pixel to rate.
    if (y0 + 3 >= y1 - 3 || x0 + 3 >= x1 - 3)
        return;
    auto at = [&](int x, int y) { return static_cast<int>(image[static_cast<size_t>(y) * w + x]); };
    // The planes where a window reads them: columns x0+2 .. x1-3, rows y0+2 .. y1-3.
    for (int y = y0 + 2; y <= y1 - 3; ++y)
        for (int x = x0 + 2; x <= x1 - 3; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const int v = at(x, y);
            // Right, down-right, down and down-left are enough: the opposite directions compare
            // the same pairs from the other pixel.
            diff[i] = static_cast<uint8_t>(std::abs(v - at(x + 1, y)));
            diff[plane + i] = static_cast<uint8_t>(std::abs(v - at(x + 1, y + 1)));
            diff[2 * plane + i] = static_cast<uint8_t>(std::abs(v - at(x, y + 1)));
            diff[3 * plane + i] = static_cast<uint8_t>(std::abs(v - at(x - 1, y + 1)));
        }
    // Compared with the undivided sum, so no fraction is lost: threshold 10 gives 90, a sum of 90
    // is dropped and 95 is stored as 10.
    const int limit = 9 * threshold;
    for (int y = y0 + 3; y < y1 - 3; ++y)
        for (int x = x0 + 3; x < x1 - 3; ++x) {
            int m = 0;
            for (int k = 0; k < 4; ++k) {
                const uint8_t* p = diff + k * plane;
                int s = 0;
                for (int dy = -1; dy <= 1; ++dy) {
                    const uint8_t* row = p + static_cast<size_t>(y + dy) * w + x;
                    s += row[-1] + row[0] + row[1];
                }
                // The weakest direction decides, so a straight edge, which changes little along
                // its own line, rates low while a corner rates high.
                m = k == 0 ? s : std::min(m, s);
            }
            if (m > limit)
                interest[static_cast<size_t>(y) * w + x] =
                    static_cast<uint8_t>(std::min(m / 9, 255));
        }
}

int CMorabec::SuppressNonMaxima(uint8_t* interest, int w, int h, int x0, int y0, int x1, int y1,
                                int r) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w);
    y1 = std::min(y1, h);
    if (y0 + r >= y1 - r)
        return 0;
    int count = 0;
    for (int y = y0 + r; y < y1 - r; ++y) {
        for (int x = x0 + r; x < x1 - r; ++x) {
            uint8_t& centre = interest[static_cast<size_t>(y) * w + x];
            const uint8_t v = centre;
            if (v == 0)
                continue;
            bool survives = true;
            for (int dy = -r; dy <= r && survives; ++dy)
                for (int dx = -r; dx <= r; ++dx) {
                    if (dx == 0 && dy == 0)
                        continue;
                    uint8_t& n = interest[static_cast<size_t>(y + dy) * w + x + dx];
                    // Equal values count as beating the centre, so the last of them in scan order
                    // survives: with r = 1, a row 5 5 5 becomes 0 0 5.
                    if (n >= v) {
                        centre = 0;
                        survives = false;
                        break;
                    }
                    // A weaker neighbour cannot be a maximum, even if the centre itself is beaten
                    // later, so it is cleared at once and skipped when the scan reaches it.
                    n = 0;
                }
            if (survives) {
                ++count;
                x += r;  // the loop's step makes it r + 1 columns on
            }
        }
    }
    return count;
}

void CMorabec::CollectPoints(const uint8_t* interest, int w, int h, int x0, int y0, int x1, int y1,
                             int* values, int* xs, int* ys, int r) {
    x0 = std::max(x0, 0);
    y0 = std::max(y0, 0);
    x1 = std::min(x1, w);
    y1 = std::min(y1, h);
    int n = 0;
    // The same bounds as in SuppressNonMaxima, so the pixels found here are the ones it counted.
    for (int y = y0 + r; y < y1 - r; ++y)
        for (int x = x0 + r; x < x1 - r; ++x) {
            const uint8_t v = interest[static_cast<size_t>(y) * w + x];
            if (v == 0)
                continue;
            values[n] = v;
            xs[n] = x;
            ys[n] = y;
            ++n;
        }
}

// A selection sort, with time growing as the square of count. All three arrays are swapped
// together so that index i keeps describing one point.
void CMorabec::SortByValue(int* values, int* xs, int* ys, int count) {
    for (int i = 0; i < count; ++i) {
        int best = i;
        for (int j = i + 1; j < count; ++j)
            if (values[j] > values[best])
                best = j;
        std::swap(values[i], values[best]);
        std::swap(xs[i], xs[best]);
        std::swap(ys[i], ys[best]);
    }
}

int CMorabec::SelectSeparated(const int* values, const int* xs, const int* ys, int* outValues,
                              int* outXs, int* outYs, int count, int n, int d) {
    int taken = 0;
    // Squared distances avoid a root, and 64 bits hold the square of any int d.
    const long long d2 = static_cast<long long>(d) * d;
    for (int i = 0; i < count && taken < n; ++i) {
        bool apart = true;
        for (int k = 0; k < taken && apart; ++k) {
            const long long dx = xs[i] - outXs[k];
            const long long dy = ys[i] - outYs[k];
            // A distance of exactly d is enough: with d = 5, offsets 3 and 4 give 25 >= 25. Only
            // points already taken are compared, so a rejected one blocks nobody.
            apart = dx * dx + dy * dy >= d2;
        }
        if (!apart)
            continue;
        outValues[taken] = values[i];
        outXs[taken] = xs[i];
        outYs[taken] = ys[i];
        ++taken;
    }
    return taken;
}

}  // namespace lensfit
