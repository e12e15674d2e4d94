// The Moravec interest operator over 8-bit grey images: per pixel the weakest of the grey
// changes in four directions over a 3 x 3 window, local maxima only, the strongest points
// that lie far enough apart. The caller allocates every buffer once for the whole image.
#pragma once

#include <cstdint>

namespace lensfit {

class CMorabec {
public:
    // Regions are [x0, x1) x [y0, y1); the image is w x h bytes, row 0 first, stride w.
    // diff holds 4 * w * h bytes (four difference planes), interest w * h bytes; a pixel
    // gets min(S0..S3) / 9 where that minimum of the window sums is above 9 * threshold,
    // else 0.
    static void ComputeInterest(const uint8_t* image, uint8_t* diff, uint8_t* interest, int w,
                                int h, int x0, int y0, int x1, int y1, int threshold);
    // Keeps the pixels greater than every other of their (2r+1)^2 window; returns how many.
    static int SuppressNonMaxima(uint8_t* interest, int w, int h, int x0, int y0, int x1, int y1,
                                 int r);
    // Appends every non-zero pixel r or more inside the region, row by row.
    static void CollectPoints(const uint8_t* interest, int w, int h, int x0, int y0, int x1, int y1,
                              int* values, int* xs, int* ys, int r);
    // Largest value first; the first of equal values moves up first.
    static void SortByValue(int* values, int* xs, int* ys, int count);
    // The first entry, then every entry not closer than d to one taken, up to n; returns
    // how many were taken.
    static int SelectSeparated(const int* values, const int* xs, const int* ys, int* outValues,
                               int* outXs, int* outYs, int count, int n, int d);
};

}  // namespace lensfit
