/*
 * Finds the point in one image that best matches a point in the other by correlating a nest of
 * windows, each twice the size of the one before. The caller sets images first, then windows, then
 * searches along one row or over an area. A search measures the reference windows, builds integral
 * images and pixel-pair tables for the searched region, and scores each position by the product of
 * the window similarities. The scores stay in a profile for the searched image, which the refine
 * methods read afterwards for a sub-pixel offset. The back-matching variants search a second time
 * in the opposite direction and compare the result with the starting point.
 */
#include "image/matching/corr_matcher.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Drops the image pointers without freeing them, since the matcher only borrows the pixels. The
// zero image sizes left here make SetWindows fail until SetImages has succeeded.
void CCorrMatcher::Reset() {
    for (int i = 0; i < 2; ++i) {
        pixels_[i] = nullptr;
        width_[i] = height_[i] = 0;
        best_[i] = 0.0;
        profile_[i].clear();
        areaProfile_[i] = false;
        written_[i] = Written{};
    }
    windowCount_ = 1;
    for (int k = 0; k < kMaxWindows; ++k) {
        size_[k] = half_[k] = CPoint{};
        ref_[k] = Window{};
    }
    searchHalf_ = CPoint{};
    minVariance_ = 0;
    firstColumn_ = lastColumn_ = firstRow_ = lastRow_ = 0;
}

// Keeps the pointers, not copies, so both pixel buffers must outlive the searches that follow.
// Rows are taken as packed, width bytes apart. Bad arguments return 0 before anything changes, so
// the earlier images stay in force.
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
    // The profiles start at row size; an area search enlarges its own through ClearProfile.
    // Clearing the written ranges with them matters, because an old range could lie outside the
    // new profile.
    profile_[0].assign(width0, 0.0);
    profile_[1].assign(width1, 0.0);
    areaProfile_[0] = areaProfile_[1] = false;
    written_[0] = written_[1] = Written{};
    return 1;
}

// Window k measures firstSize shifted left by k, so a first width of 5 with three windows gives 5,
// 10 and 20, with halves 2, 5 and 10. The largest must fit both images, as either can serve as
// reference or be searched. On failure the previous windows stay.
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
    // The search reaches this far to both sides of the start: a size of 21 gives 10, hence 21
    // columns, and a size of 20 gives the same. A size of 0 or less tests the start position
    // alone.
    searchHalf_ = CPoint{std::max(0, searchSize.x / 2), std::max(0, searchSize.y / 2)};
    return 1;
}

// Sums the reference pixels under each window around p and decides which windows carry enough
// contrast to count. Returns false when the largest window would leave the image or when no window
// qualifies. The results in ref_ hold for one reference point and are overwritten by the next
// search.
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
        // This is the sum of squared differences from the mean, that is the variance times the
        // pixel count. Pixels 10, 10, 20, 20 give sum 60, squares 1000, mean 15 and deviation 100,
        // a variance of 25.
        w.deviation = static_cast<double>(squares) - static_cast<double>(sum) * w.mean;
        // The threshold is multiplied by the count to match the undivided deviation. The
        // comparison is strict, so at a threshold of 0 a uniform window is still left out, which
        // keeps its zero deviation out of the later division.
        w.used = w.deviation > static_cast<double>(w.count) * minVariance_;
        any = any || w.used;
    }
    return any;
}

namespace {

// Positions per block of the product loop: four vectors of four.
constexpr int kBlock = 16;

// Block of cross sums: out[n] += sum over rows i and pairs q of the pair of searched pixels
// at rows + i * stride + n + 2q times the reference pair coefficients[i * pairCount + q], for the
// kBlock positions n. Each product of two 8-bit pixels is below 2^16 and a pair of them
// below 2^17, so a row of up to 2^14 pairs sums exactly in 32 bits; rows are added into
// 64 bits in chunks that stay below 2^31 too.
void CrossBlock(const uint32_t* rows, size_t stride, int rowCount, const uint32_t* coefficients,
                int pairCount, int chunkRows, int offset, int64_t* out) {
#if defined(__SSE2__)
    for (int i0 = 0; i0 < rowCount; i0 += chunkRows) {
        const int i1 = std::min(rowCount, i0 + chunkRows);
        __m128i a0 = _mm_setzero_si128();
        __m128i a1 = _mm_setzero_si128();
        __m128i a2 = _mm_setzero_si128();
        __m128i a3 = _mm_setzero_si128();
        for (int i = i0; i < i1; ++i) {
            // The loads below are unaligned because the source moves by single positions and by
            // pairs. The furthest entry read is offset + 2 * pairCount + 13, which stays inside
            // the row since PrepareCross pads it to paddedPositions_ + 2 * pairCount.
            const uint32_t* src = rows + i * stride + offset;
            const uint32_t* c = coefficients + static_cast<size_t>(i) * pairCount;
            for (int q = 0; q < pairCount; ++q) {
                const __m128i w = _mm_set1_epi32(static_cast<int>(c[q]));
                const uint32_t* at = src + 2 * q;
                // The multiply-add forms left times left plus right times right for four
                // neighbouring positions at once. It works on signed 16-bit halves, which 8-bit
                // pixels fit without touching the sign.
                a0 = _mm_add_epi32(
                    a0, _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), w));
                a1 = _mm_add_epi32(
                    a1,
                    _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4)), w));
                a2 = _mm_add_epi32(
                    a2,
                    _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 8)), w));
                a3 = _mm_add_epi32(
                    a3,
                    _mm_madd_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 12)), w));
            }
        }
        alignas(16) int32_t sums[kBlock];
        _mm_store_si128(reinterpret_cast<__m128i*>(sums), a0);
        _mm_store_si128(reinterpret_cast<__m128i*>(sums + 4), a1);
        _mm_store_si128(reinterpret_cast<__m128i*>(sums + 8), a2);
        _mm_store_si128(reinterpret_cast<__m128i*>(sums + 12), a3);
        // The 32-bit sums are emptied into 64 bits after each chunk, before another row could
        // overflow them.
        for (int n = 0; n < kBlock; ++n)
            out[n] += sums[n];
    }
#else
    // Gives the same integer sums as the vector branch, so the results do not depend on which one
    // is built. The low half of an entry is the left pixel and the high half the right one.
    for (int i0 = 0; i0 < rowCount; i0 += chunkRows) {
        const int i1 = std::min(rowCount, i0 + chunkRows);
        int32_t sums[kBlock] = {};
        for (int i = i0; i < i1; ++i) {
            const uint32_t* src = rows + i * stride + offset;
            const uint32_t* c = coefficients + static_cast<size_t>(i) * pairCount;
            for (int q = 0; q < pairCount; ++q) {
                const int32_t lo = static_cast<int32_t>(c[q] & 0xffff);
                const int32_t hi = static_cast<int32_t>(c[q] >> 16);
                const uint32_t* at = src + 2 * q;
                for (int n = 0; n < kBlock; ++n)
                    sums[n] += lo * static_cast<int32_t>(at[n] & 0xffff) +
                               hi * static_cast<int32_t>(at[n] >> 16);
            }
        }
        for (int n = 0; n < kBlock; ++n)
            out[n] += sums[n];
    }
#endif
}

}  // namespace

// Lays out both images for CrossBlock once per search, so that CrossSums only has to pick a
// starting row. It needs the search limits and ref_ already set, and skips windows that are not
// used.
void CCorrMatcher::PrepareCross(const uint8_t* r, int rWidth, CPoint p, const uint8_t* s,
                                int sWidth) {
    const int positions = lastColumn_ - firstColumn_ + 1;
    // Rounded up to whole blocks, so 21 positions become 32. The sums for the extra positions are
    // incomplete and are not read by Similarity.
    paddedPositions_ = (positions + kBlock - 1) / kBlock * kBlock;
    for (int k = 0; k < windowCount_; ++k) {
        if (!ref_[k].used)
            continue;
        const int pairCount = (size_[k].x + 1) / 2;
        // Reference rows as (left, right) coefficient pairs; an odd window's last pair has
        // no right pixel.
        std::vector<uint32_t>& coeff = coefficients_[k];
        coeff.assign(static_cast<size_t>(size_[k].y) * pairCount, 0);
        const int rx0 = p.x - half_[k].x;
        const int ry0 = p.y - half_[k].y;
        for (int i = 0; i < size_[k].y; ++i) {
            const uint8_t* rr = r + static_cast<size_t>(ry0 + i) * rWidth + rx0;
            // Even columns go to the low half and odd ones to the high half: a row 10, 20, 30
            // becomes the pairs (10, 20) and (30, 0).
            for (int j = 0; j < size_[k].x; ++j)
                coeff[static_cast<size_t>(i) * pairCount + j / 2] |= static_cast<uint32_t>(rr[j])
                                                                     << (j % 2 ? 16 : 0);
        }
        // Searched rows of every position as pairs (pixel c, pixel c + 1) from the window's
        // left column at the first position; columns the windows do not cover read 0.
        const int sx0 = firstColumn_ - half_[k].x;
        // With 21 positions and a window 5 wide this is 25 columns. Reading further could pass the
        // image edge, so the last column's right partner is set to 0 instead of being fetched.
        const int used = positions - 1 + size_[k].x;  // columns from sx0 the sums read
        const int stride = paddedPositions_ + 2 * pairCount;
        const int row0 = firstRow_ - half_[k].y;
        const int rows = lastRow_ - firstRow_ + size_[k].y;
        pairStride_[k] = stride;
        pairRow0_[k] = row0;
        std::vector<uint32_t>& pairs = pairs_[k];
        pairs.assign(static_cast<size_t>(rows) * stride, 0);
        for (int i = 0; i < rows; ++i) {
            const uint8_t* sr = s + static_cast<size_t>(row0 + i) * sWidth + sx0;
            uint32_t* out = pairs.data() + static_cast<size_t>(i) * stride;
            // The pairs overlap, one starting at every column, because position n reads the
            // entries n, n + 2, n + 4 and so on, and n may be odd.
            for (int c = 0; c < used; ++c)
                out[c] = sr[c] | (c + 1 < used ? static_cast<uint32_t>(sr[c + 1]) << 16 : 0u);
        }
    }
}

// Fills cross_ with the products of reference and searched pixels for all columns of search row y.
// PrepareCross must have run for the current search. An unused window keeps zeros.
void CCorrMatcher::CrossSums(int y) {
    for (int k = 0; k < windowCount_; ++k) {
        std::vector<int64_t>& cross = cross_[k];
        cross.assign(static_cast<size_t>(paddedPositions_), 0);
        if (!ref_[k].used)
            continue;
        const int pairCount = (size_[k].x + 1) / 2;
        const int64_t pairMax = 2 * 255 * 255;
        // As many rows as fit in a signed 32-bit sum even if all pixels are 255. A window 21 wide
        // has 11 pairs, so a row adds at most 1430550 and a chunk holds 1501 rows.
        const int chunkRows =
            static_cast<int>(std::max<int64_t>(1, INT32_MAX / (pairMax * pairCount)));
        const uint32_t* rows =
            pairs_[k].data() + static_cast<size_t>(y - half_[k].y - pairRow0_[k]) * pairStride_[k];
        for (int n = 0; n < paddedPositions_; n += kBlock)
            CrossBlock(rows, static_cast<size_t>(pairStride_[k]), size_[k].y,
                       coefficients_[k].data(), pairCount, chunkRows, n, cross.data() + n);
    }
}

// Builds running sums of pixels and of their squares over the searched region, so that any window
// sum costs four lookups whatever its size. The search limits must be final and already clipped to
// the image, since the rows are read unchecked.
void CCorrMatcher::Integrals(const uint8_t* s, int sWidth) {
    // The region every window of every position covers.
    int left = 0, right = 0, top = 0, bottom = 0;
    for (int k = 0; k < windowCount_; ++k) {
        left = std::max(left, half_[k].x);
        right = std::max(right, size_[k].x - half_[k].x);
        top = std::max(top, half_[k].y);
        bottom = std::max(bottom, size_[k].y - half_[k].y);
    }
    region_ = CPoint{firstColumn_ - left, firstRow_ - top};
    const int w = lastColumn_ + right - region_.x;
    const int h = lastRow_ + bottom - region_.y;
    integralStride_ = w + 1;
    // The extra first row and column remain 0, which lets windows touching the region's top or
    // left edge use the same four-corner formula.
    integral_.assign(static_cast<size_t>(w + 1) * (h + 1), 0);
    integralSquares_.assign(static_cast<size_t>(w + 1) * (h + 1), 0);
    for (int i = 0; i < h; ++i) {
        const uint8_t* row = s + static_cast<size_t>(region_.y + i) * sWidth + region_.x;
        const int64_t* above = integral_.data() + static_cast<size_t>(i) * integralStride_;
        const int64_t* aboveSq = integralSquares_.data() + static_cast<size_t>(i) * integralStride_;
        int64_t* here = integral_.data() + static_cast<size_t>(i + 1) * integralStride_;
        int64_t* hereSq = integralSquares_.data() + static_cast<size_t>(i + 1) * integralStride_;
        int64_t sum = 0, squares = 0;
        for (int j = 0; j < w; ++j) {
            sum += row[j];
            squares += row[j] * row[j];
            here[j + 1] = above[j + 1] + sum;
            hereSq[j + 1] = aboveSq[j + 1] + squares;
        }
    }
}

// Maps each used window's correlation from -1..1 to 0..1 and multiplies the results: correlations
// of 0.8 and 0.6 give 0.9 times 0.8, or 0.72. One poor window thus pulls down the whole score, and
// scores from different numbers of used windows are not directly comparable. CrossSums must have
// run for this same y.
double CCorrMatcher::Similarity(int position, int y) const {
    double product = 1.0;
    const int x = firstColumn_ + position;
    for (int k = 0; k < windowCount_; ++k) {
        const Window& w = ref_[k];
        if (!w.used)
            continue;
        // The window's sums from the integral images: exact, as the sums it replaces.
        const int x0 = x - half_[k].x - region_.x;
        const int y0 = y - half_[k].y - region_.y;
        const size_t a = static_cast<size_t>(y0) * integralStride_ + x0;
        const size_t b = a + size_[k].x;
        const size_t c = a + static_cast<size_t>(size_[k].y) * integralStride_;
        const size_t d = c + size_[k].x;
        const int64_t sum = integral_[d] - integral_[b] - integral_[c] + integral_[a];
        const int64_t squares =
            integralSquares_[d] - integralSquares_[b] - integralSquares_[c] + integralSquares_[a];
        const double sSum = static_cast<double>(sum);
        const double sMean = sSum / w.count;
        const double dss = static_cast<double>(squares) - sSum * sMean;
        const double sxy =
            static_cast<double>(cross_[k][position]) - static_cast<double>(w.sum) * sMean;
        const double drs = w.deviation * dss;
        double value = 0.0;
        // A searched window without contrast has no defined correlation; its value stays 0 and
        // makes the whole product 0. The cap at 1 absorbs rounding in the division.
        if (drs > 0.0)
            value = std::min(1.0, (sxy / std::sqrt(drs) + 1.0) / 2.0);
        product *= value;
    }
    return product;
}

// Makes the profile all zeros for a new search. A change of size, as between row and area
// searches, refills it completely; otherwise just the rectangle recorded by the last search is
// wiped. The record must therefore cover everything a search writes.
void CCorrMatcher::ClearProfile(int image, size_t size) {
    std::vector<double>& profile = profile_[image];
    Written& w = written_[image];
    if (profile.size() != size) {
        profile.assign(size, 0.0);
    } else if (w.any) {
        for (int y = w.y0; y <= w.y1; ++y) {
            double* row = profile.data() + static_cast<size_t>(y) * w.stride;
            std::fill(row + w.x0, row + w.x1 + 1, 0.0);
        }
    }
    w = Written{};
}

// Direction 0 takes the reference from image 0 and searches image 1; direction 1 does the reverse.
// On entry other is the centre of the search, on success the best position; on failure it is
// unchanged. Failures found before ClearProfile also leave the previous profile as it was.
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
    // In an image 100 wide with a largest window of 21, the usable columns are 10 to 89, whatever
    // the search size asks for.
    lastColumn_ = std::min(other.x + searchHalf_.x, sw - big.x - 1);
    lastColumn_ = std::min(lastColumn_, sw - bigSize.x + big.x);
    if (area) {
        firstRow_ = std::max(other.y - searchHalf_.y, big.y);
        lastRow_ = std::min(other.y + searchHalf_.y, sh - big.y - 1);
        lastRow_ = std::min(lastRow_, sh - bigSize.y + big.y);
    } else {
        // A row search does not move the row to make the windows fit: if they would cross the top
        // or bottom edge, the match fails.
        firstRow_ = lastRow_ = other.y;
        if (other.y < big.y || other.y > sh - big.y - 1 || other.y > sh - bigSize.y + big.y)
            return 0;
    }
    if (firstColumn_ > lastColumn_ || firstRow_ > lastRow_)
        return 0;
    // The profile reads 0 wherever this search does not write; only the last search's
    // positions need clearing, not the whole image.
    ClearProfile(si, area ? static_cast<size_t>(sw) * sh : static_cast<size_t>(sw));
    std::vector<double>& profile = profile_[si];
    areaProfile_[si] = area;
    // A row profile is recorded as row 0 with stride 0, so ClearProfile can handle both shapes
    // with the same loop.
    written_[si] = Written{
        true, firstColumn_, lastColumn_, area ? firstRow_ : 0, area ? lastRow_ : 0, area ? sw : 0};
    // Both preparations depend on the limits set above and must precede the loop, where CrossSums
    // and Similarity use their tables.
    Integrals(s, sw);
    PrepareCross(r, width_[ri], reference, s, sw);
    double best = 0.0;
    CPoint bestAt = other;
    for (int y = firstRow_; y <= lastRow_; ++y) {
        CrossSums(y);
        double* out = profile.data() + (area ? static_cast<size_t>(y) * sw : 0);
        for (int x = firstColumn_; x <= lastColumn_; ++x) {
            const double value = Similarity(x - firstColumn_, y);
            out[x] = value;
            // With equal scores the first position wins, going row by row from the top and left to
            // right. Scores of 0 never win, so a search without any positive score fails.
            if (value > best) {
                best = value;
                bestAt = CPoint{x, y};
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

// Matches p0 into image 1, then matches the found point back along the row of p0, and accepts it
// if the column returns within tolerance pixels. With tolerance 2, a start at column 100 may come
// back at 98 to 102. Note that p1 has already moved when the back match is refused, so callers
// must test the result before using it.
int CCorrMatcher::MatchRowBack(CPoint p0, CPoint& p1, int tolerance) {
    if (!MatchRow(0, p0, p1))
        return 0;
    const double forward = best_[1];
    CPoint back = p0;
    int ok = MatchRow(1, p1, back);
    best_[1] = forward;
    return ok && std::abs(back.x - p0.x) <= tolerance ? 1 : 0;
}

// Works like the row version but lets both searches cover an area, and tests column and row
// separately. The tolerance is thus a square around p0, not a circle.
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

// Refines a match from the last row search in this image, so column should be the position that
// search returned. It refuses an area profile, whose indices mean something else. On a refusal
// offset is 0, so adding it is harmless.
int CCorrMatcher::RefineRow(int image, int column, double& offset) const {
    offset = 0.0;
    if ((image != 0 && image != 1) || areaProfile_[image])
        return 0;
    const std::vector<double>& p = profile_[image];
    const int width = static_cast<int>(p.size());
    if (column < 2 || column >= width - 3)
        return 0;
    // Next to the end of the searched range one neighbour reads 0, which biases the offset towards
    // the inside of the range.
    offset = Parabola(p[column - 1], p[column], p[column + 1]);
    return 1;
}

// Needs the profile of an area search in this image. The two axes are fitted independently, each
// through the centre score and its two direct neighbours; the diagonal scores play no part.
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
