// Normalised cross-correlation over concentric windows of doubling size on 8-bit grey
// buffers (row-major, rows of exactly width bytes, top row first).
//
// Each window contributes (rho + 1) / 2 of its correlation coefficient rho; the similarity
// of a position is the product over the windows whose reference pixels have enough
// variance, so a position must agree at every scale. The whole similarity profile (row
// search) or surface (area search) of the searched image is kept for a parabola fit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/features/pixel_point.h"

class CCorrMatcher {
public:
    static constexpr int kMaxWindows = 10;

    CCorrMatcher() { Reset(); }
    void Reset();

    // 0 for a missing image or one without pixels; the buffers are not owned.
    int SetImages(const uint8_t* pixels0, int width0, int height0, const uint8_t* pixels1,
                  int width1, int height1);
    // count windows, window k being firstSize * 2^k; the search covers searchSize / 2 to
    // each side. 0 when count is not 1..10, or the largest window is empty or larger than
    // either image.
    int SetWindows(int count, CPoint firstSize, CPoint searchSize);
    // A window takes part only when the variance of its reference pixels exceeds this.
    void SetMinVariance(int variance) { minVariance_ = variance; }

    // direction 0: image 0 is the reference and image 1 is searched; 1 the reverse.
    // other.x becomes the best column on other's row.
    int MatchRow(int direction, CPoint reference, CPoint& other);
    // Forward, then back from the match; true when the back match lands within tolerance
    // columns of p0. p1 holds the forward match.
    int MatchRowBack(CPoint p0, CPoint& p1, int tolerance);
    int MatchArea(int direction, CPoint reference, CPoint& other);
    int MatchAreaBack(CPoint p0, CPoint& p1, int tolerance);

    // Sub-pixel offset of the peak at column (and row) of image's profile (surface) by a
    // parabola through the peak and its neighbours; 0 too near the border.
    int RefineRow(int image, int column, double& offset) const;
    int RefineArea(int image, int column, int row, double& dx, double& dy) const;

    // Best similarity of the last search that searched image (the forward search of a back
    // test searches image 1).
    double BestSimilarity(int image) const { return best_[image]; }
    double ForwardSimilarity() const { return best_[1]; }
    const std::vector<double>& Profile(int image) const { return profile_[image]; }
    int LargestHalfWidth() const { return half_[windowCount_ - 1].x; }
    int LargestHalfHeight() const { return half_[windowCount_ - 1].y; }

private:
    struct Window {
        int count = 0;
        int64_t sum = 0;
        double mean = 0.0;
        double deviation = 0.0;  // sum of squared deviations
        bool used = false;
    };
    // One search; area false keeps to other's row.
    int Match(int direction, CPoint reference, CPoint& other, bool area);
    bool ReferenceWindows(const uint8_t* r, int width, int height, CPoint p);
    // The searched pixels around the search as column pairs, and the reference windows'
    // rows as coefficient pairs, for the row-wise products.
    void PrepareCross(const uint8_t* r, int rWidth, CPoint p, const uint8_t* s, int sWidth);
    // Cross sums of reference and searched windows for every position of row y.
    void CrossSums(int y);
    // Grey sums and sums of squares of the searched pixels around the search.
    void Integrals(const uint8_t* s, int sWidth);
    // The similarity at a position of row y (index from the first column).
    double Similarity(int position, int y) const;
    // Zeroes what the last search wrote into image's profile, or sizes it afresh.
    void ClearProfile(int image, size_t size);

    const uint8_t* pixels_[2] = {nullptr, nullptr};
    int width_[2] = {0, 0};
    int height_[2] = {0, 0};
    int windowCount_ = 1;
    CPoint size_[kMaxWindows] = {};
    CPoint half_[kMaxWindows] = {};
    CPoint searchHalf_ = {};
    int minVariance_ = 0;
    double best_[2] = {0.0, 0.0};
    Window ref_[kMaxWindows];
    int firstColumn_ = 0;
    int lastColumn_ = 0;
    int firstRow_ = 0;
    int lastRow_ = 0;
    // Positions of a row rounded up to whole blocks of the product loop.
    int paddedPositions_ = 0;
    // Integral images (grey and squares) of the searched pixels the windows cover, one
    // more row and column than the region, whose top-left pixel is region_.
    CPoint region_ = {};
    int integralStride_ = 0;
    std::vector<int64_t> integral_;
    std::vector<int64_t> integralSquares_;
    // Per window: pairs of horizontally adjacent searched pixels (left in the low half) of
    // the rows its positions cover, from the window's left column at the first position;
    // and the reference window's rows as pairs of adjacent pixels.
    int pairStride_[kMaxWindows] = {};
    int pairRow0_[kMaxWindows] = {};
    std::vector<uint32_t> pairs_[kMaxWindows];
    std::vector<uint32_t> coefficients_[kMaxWindows];
    std::vector<int64_t> cross_[kMaxWindows];
    std::vector<double> profile_[2];
    bool areaProfile_[2] = {false, false};
    // What the last search wrote into each profile: columns and rows (one row at index 0
    // for a row profile).
    struct Written {
        bool any = false;
        int x0 = 0, x1 = 0, y0 = 0, y1 = 0, stride = 0;
    };
    Written written_[2];
};
