/*
 * Finds the point in a second image that corresponds to a point in a first one, working down two
 * image pyramids from the coarsest level to full size. At each level grey blocks around the
 * reference point and the current estimate are cut and handed to a matcher, and an accepted match
 * becomes the estimate for the next finer level. Positions travel between levels in full-size
 * pixels and are divided by 2^level for use. SetPyramids stores only pointers, so the pyramids
 * must outlive the matching. It must follow Reset, which clears them, and precede SetSearchRange,
 * which depends on the level count.
 */
#include "image/matching/area_matcher.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "image/features/grey_buffer.h"
#include "image/matching/corr_matcher.h"
#include "platform/base/progress.h"

// Level 0 is a copy of the image and each further level halves the one before, as long as the
// shorter side stays at least minSide. For 640 x 480 and minSide 100 the sides are 480, 240 and
// 120, so three levels. A failed shrink ends the pyramid early but still returns true with the
// levels made so far.
bool BuildImagePyramid(const CDib& image, CImagePyramid& pyramid, int minSide) {
    pyramid.clear();
    if (image.IsEmpty() || image.Width() <= 0 || image.Height() <= 0)
        return false;
    pyramid.emplace_back();
    pyramid.back().CopyFrom(&image, true, 0);
    int side = std::min(image.Width(), image.Height()) / 2;
    while (side >= minSide && side > 0) {
        CDibEx next;
        if (!next.ShrinkByInteger(&pyramid.back(), 2))
            break;
        // The new level is finished before it is added, because adding may move the stored levels
        // and the source is one of them.
        pyramid.push_back(std::move(next));
        side /= 2;
    }
    return true;
}

// Resamples the block at a position shifted by the fractions fx and fy, weighting the four
// surrounding pixels. With fx = 0.25 and fy = 0, neighbours 100 and 200 give 125. The last row and
// column have no further neighbour and are not written, so the caller has to fill them beforehand.
void ShiftResample(double fx, double fy, int width, int height, const uint8_t* source,
                   uint8_t* target) {
    const double w00 = (1 - fx) * (1 - fy);
    const double w10 = fx * (1 - fy);
    const double w01 = (1 - fx) * fy;
    const double w11 = fx * fy;
    for (int y = 0; y + 1 < height; ++y) {
        const uint8_t* s = source + static_cast<size_t>(y) * width;
        uint8_t* t = target + static_cast<size_t>(y) * width;
        for (int x = 0; x + 1 < width; ++x) {
            // The added 0.5 makes the truncating cast round to the nearest grey value.
            double v =
                w00 * s[x] + w10 * s[x + 1] + w01 * s[x + width] + w11 * s[x + width + 1] + 0.5;
            t[x] = static_cast<uint8_t>(std::clamp(v, 0.0, 255.0));
        }
    }
}

// Restores the defaults and drops the pyramid pointers without deleting anything, since the
// matcher does not own them. Afterwards there are no levels, so both matching methods return 0
// until SetPyramids is called again.
void CAreaMatcher::Reset() {
    FreeLevelCopies();
    levelCount_ = 0;
    for (int level = 0; level < kMaxLevels; ++level) {
        // Template sides are 9 at level 0, 11 at levels 1 and 2 and 15 up to level 9; any level
        // beyond gets 0.
        int t = level == 0 ? 9 : level <= 2 ? 11 : level <= 9 ? 15 : 0;
        int s = level <= 1 ? 32 : level <= 9 ? 64 : 0;
        templateSize_[level] = CPoint{t, t};
        searchSize_[level] = CPoint{s, s};
        minSimilarity_[level] = level == 0 ? 0.001 : level <= 9 ? 0.01 : 0.0;
    }
    minContrast_ = 0.0;
    pyramid_[0] = pyramid_[1] = nullptr;
    cancelled_ = 0;
    refine_ = 1;
    lowGrey_ = 1;
    highGrey_ = 254;
    parallaxRange_ = 0;
    forward_ = backward_ = CAffineShape{};
    edge_.clear();
    extra_.clear();
    message_.clear();
}

void CAreaMatcher::FreeLevelCopies() {
    for (int i = 0; i < 2; ++i) {
        for (int level = 0; level < kMaxLevels; ++level) {
            // Swapping with an empty temporary gives the memory back; clear() would keep the
            // capacity.
            std::vector<uint8_t>().swap(grey_[i][level]);
            greySize_[i][level] = CPoint{};
        }
    }
}

// A null pyramid is accepted as meaning no pair: the result is still 1, but the level count is 0
// and matching refuses to start.
int CAreaMatcher::SetPyramids(const CImagePyramid* pyramid0, const CImagePyramid* pyramid1,
                              int copy) {
    FreeLevelCopies();
    pyramid_[0] = pyramid0;
    pyramid_[1] = pyramid1;
    levelCount_ = 0;
    if (!pyramid0 || !pyramid1)
        return 1;
    // Both images are addressed with the same level number, so the shorter pyramid sets the count,
    // capped at kMaxLevels.
    levelCount_ = static_cast<int>(
        std::min({pyramid0->size(), pyramid1->size(), static_cast<size_t>(kMaxLevels)}));
    if (copy && levelCount_ > 0) {
        for (int i = 0; i < 2; ++i) {
            for (int level = 0; level < levelCount_; ++level) {
                const CDib& dib = (*pyramid_[i])[level];
                // A copy that fails leaves its buffer empty and does not change the return value;
                // HasLevelCopies is the way to find out.
                if (MakeGreyBuffer(dib, grey_[i][level]))
                    greySize_[i][level] = CPoint{dib.Width(), dib.Height()};
            }
        }
    }
    return 1;
}

int CAreaMatcher::HasLevelCopies() const {
    if (levelCount_ <= 0)
        return 0;
    for (int level = 0; level < levelCount_; ++level)
        if (grey_[0][level].empty() || grey_[1][level].empty())
            return 0;
    return 1;
}

// Spreads the parallax range over the levels, starting at the coarsest. For a range of 200 and
// three levels, level 2 gets 200 / 4 = 50, level 1 gets 100 / 2 = 50 and level 0 gets 50. Levels
// beyond the current count keep their sizes.
void CAreaMatcher::SetSearchRange(int minParallax, int maxParallax) {
    parallaxRange_ = maxParallax - minParallax;
    int b = parallaxRange_;
    for (int level = levelCount_ - 1; level >= 0; --level) {
        int size = b >> level;
        // A negative range is divided instead of shifted, so that it rounds towards zero: -7
        // becomes -3 at level 1. Only the coarsest level can meet this, as b is at least 5
        // afterwards.
        if (b < 0)
            size = b / (1 << level);
        searchSize_[level] = CPoint{size, size};
        b = std::max(b / 2, 5);
    }
}

void CAreaMatcher::SetTemplateSize(int level, int width, int height) {
    // A level out of range is ignored without notice, which protects the fixed-size array.
    if (level >= 0 && level < kMaxLevels)
        templateSize_[level] = CPoint{width, height};
}

void CAreaMatcher::SetMinSimilarity(int level, double value) {
    if (level >= 0 && level < kMaxLevels)
        minSimilarity_[level] = value;
}

// Returns 0 once cancelling is requested and 1 to continue, also when there is no sink. The
// pointer must be a ProgressSink, as it is cast back without a check.
int CAreaMatcher::IsCancelledCallback(void* progress, int) {
    auto* sink = static_cast<platform::ProgressSink*>(progress);
    return sink && sink->CheckCancelButton() ? 0 : 1;
}

// Right and bottom are exclusive. A rectangle that is empty or reaches outside the image is
// refused, not clipped, so callers have to clip or test it first.
bool CutGreyBlock(const CDib& dib, const DibRect& rect, std::vector<uint8_t>& block) {
    if (rect.left < 0 || rect.top < 0 || rect.right > dib.Width() || rect.bottom > dib.Height() ||
        rect.Width() <= 0 || rect.Height() <= 0)
        return false;
    try {
        block.resize(static_cast<size_t>(rect.Width()) * rect.Height());
    } catch (const std::bad_alloc&) {
        return false;
    }
    if (!dib.GetRect(block.data(), rect, kChannelGrey))
        return false;
    // An 8-bit image holds palette indices: look their grey values up.
    if (dib.GetBitCount() == 8 && !dib.IsGray256() && dib.GetColorTable()) {
        // Replaces each index in place by the grey of its colour. Indices at or beyond the number
        // of entries stay as they are, which avoids reading past the table.
        const RgbQuad* table = dib.GetColorTable();
        const int entries = dib.GetColorEntries();
        for (uint8_t& v : block) {
            if (v < entries)
                v = GreyValue(table[v].rgbBlue, table[v].rgbGreen, table[v].rgbRed);
        }
    }
    return true;
}

// Neither the pyramid pointer nor the level is checked here; the callers stay below levelCount_
// after testing both pointers.
bool CAreaMatcher::CutBlock(int image, int level, const DibRect& rect,
                            std::vector<uint8_t>& block) const {
    return CutGreyBlock((*pyramid_[image])[level], rect, block);
}

namespace {

using Clock = std::chrono::steady_clock;

// Uses the steady clock, so a change of the system time during a match does not distort the
// duration.
std::string ProcessTime(Clock::time_point start) {
    char text[64];
    std::snprintf(text, sizeof text, "Process time : %le[s]",
                  std::chrono::duration<double>(Clock::now() - start).count());
    return text;
}

// The block of a level image reaching `reach` pixels to each side of p, clipped.
DibRect ClippedBlock(CPoint p, CPoint reach, int width, int height) {
    // The extra 1 is there because right and bottom are exclusive: p.x = 10 with reach 5 gives 5
    // to 16, 11 columns. Near a border the block is cut, so p need not be in its middle, and
    // callers find it by subtracting left and top.
    return DibRect{std::max(0, p.x - reach.x), std::max(0, p.y - reach.y),
                   std::min(width, p.x + reach.x + 1), std::min(height, p.y + reach.y + 1)};
}

}  // namespace

// Matches (e, f) of image 0, with x and y as the first estimate in image 1. They are overwritten
// only on success. Coarse levels may fail, but level 0 has to be accepted. With back set, each
// match must also lead back to the reference point.
int CAreaMatcher::MatchPointLsm(int a, int b, int c, int d, double e, double f, double& x,
                                double& y, int back) {
    if (!pyramid_[0] || !pyramid_[1] || levelCount_ <= 0)
        return 0;
    FreeLevelCopies();
    message_.clear();
    const Clock::time_point start = Clock::now();
    if (progress_) {
        progress_->SetRange(0, levelCount_);
        progress_->SetStatus("Matching...");
    }
    int accepted = 0;
    // The estimate is refined in local copies, so x and y keep the caller's values when the match
    // fails or is cancelled.
    double ex = x;
    double ey = y;
    std::vector<uint8_t> block0;
    std::vector<uint8_t> block1;
    std::vector<uint8_t> shifted;
    for (int level = levelCount_ - 1, step = 0; level >= 0; --level, ++step) {
        if (progress_) {
            progress_->SetPos(step);
            if (progress_->CheckCancelButton()) {
                cancelled_ = 1;
                return 0;
            }
        }
        const int s = 1 << level;
        // The match of this level must stay within the search area around the estimate.
        const double areaLeft = std::trunc(ex) - c / 2;
        const double areaRight = std::trunc(ex) + c / 2;
        const double areaTop = std::trunc(ey) - d / 2;
        const double areaBottom = std::trunc(ey) + d / 2;
        // The search size shrinks with the level but stays at 5 or more: c = 64 at level 4 would
        // give 4 and is raised to 5.
        const int sw = std::max(5, c / s);
        const int sh = std::max(5, d / s);
        const CPoint ref{static_cast<int>(e / s), static_cast<int>(f / s)};
        const CPoint est{static_cast<int>(ex / s), static_cast<int>(ey / s)};
        const CDib& img0 = (*pyramid_[0])[level];
        const CDib& img1 = (*pyramid_[1])[level];
        // The block has to hold the window plus half the search size on each side: a = 15 and sw =
        // 16 give a reach of 14 + 8 = 22, hence 45 columns when nothing is clipped.
        const CPoint reach{2 * (a / 2) + sw / 2, 2 * (b / 2) + sh / 2};
        const DibRect r0 = ClippedBlock(ref, reach, img0.Width(), img0.Height());
        const DibRect r1 = ClippedBlock(est, reach, img1.Width(), img1.Height());
        bool ok = CutBlock(0, level, r0, block0) && CutBlock(1, level, r1, block1);
        // The reference point was truncated to a whole pixel. At full size the block is shifted by
        // the lost fraction, so that this pixel stands for the exact point; coarser levels do
        // without it.
        if (ok && level == 0 && (e != std::floor(e) || f != std::floor(f))) {
            // Starts as a copy because ShiftResample leaves the last row and column untouched.
            shifted = block0;
            ShiftResample(e - std::floor(e), f - std::floor(f), r0.Width(), r0.Height(),
                          block0.data(), shifted.data());
            block0.swap(shifted);
        }
        bool wasCancelled = false;
        double fx = 0.0;
        double fy = 0.0;
        CLsmMatcher forward;
        CLsmMatcher backward;
        if (ok) {
            forward.Reset();
            forward.SetMinContrast(static_cast<int>(minContrast_));
            forward.SetGreyRange(lowGrey_, highGrey_);
            // Starts from the shape found at the last accepted level. The shifts are 0 because the
            // estimate already carries the position.
            forward.SetInitialAffine(forward_.a11, forward_.a12, 0.0, forward_.a21, forward_.a22,
                                     0.0);
            if (progress_)
                forward.SetProgressCallback(&CAreaMatcher::IsCancelledCallback, progress_);
            forward.SetImages(block0.data(), r0.Width(), r0.Height(), block1.data(), r1.Width(),
                              r1.Height());
            // The points are given relative to the blocks, and the clipped left and top must be
            // subtracted, since a point near the border is not in the middle of its block.
            ok = forward.SetWindows(CPoint{a, b}, sw, sh) &&
                 forward.SearchAffine(CPoint{ref.x - r0.left, ref.y - r0.top},
                                      CPoint{est.x - r1.left, est.y - r1.top}, fx, fy);
            wasCancelled = forward.Cancelled() != 0;
        }
        if (ok) {
            // Converts the found whole pixel back to full-size coordinates, in which the limits of
            // the search area were computed. A match outside the area fails like one not found.
            const double wholeX = (std::trunc(fx) + r1.left) * s;
            const double wholeY = (std::trunc(fy) + r1.top) * s;
            ok = wholeX >= areaLeft && wholeX <= areaRight && wholeY >= areaTop &&
                 wholeY <= areaBottom;
        }
        if (ok && back) {
            backward.Reset();
            backward.SetMinContrast(static_cast<int>(minContrast_));
            backward.SetGreyRange(lowGrey_, highGrey_);
            backward.SetInitialAffine(backward_.a11, backward_.a12, 0.0, backward_.a21,
                                      backward_.a22, 0.0);
            if (progress_)
                backward.SetProgressCallback(&CAreaMatcher::IsCancelledCallback, progress_);
            // The images change places: the search starts at the pixel just found and uses the
            // reference point as its estimate. The distance between the result and that point
            // decides whether the match is accepted.
            backward.SetImages(block1.data(), r1.Width(), r1.Height(), block0.data(), r0.Width(),
                               r0.Height());
            double bx = 0.0;
            double by = 0.0;
            const CPoint refInBlock{ref.x - r0.left, ref.y - r0.top};
            ok = backward.SetWindows(CPoint{a, b}, sw, sh) &&
                 backward.SearchAffine(
                     CPoint{static_cast<int>(std::trunc(fx)), static_cast<int>(std::trunc(fy))},
                     refInBlock, bx, by);
            wasCancelled = wasCancelled || backward.Cancelled() != 0;
            if (ok && !BackMatchAccepted(bx - refInBlock.x, by - refInBlock.y)) {
                char text[96];
                std::snprintf(text, sizeof text, "Error Backmatch\n\ndx:%lf dy:%lf\n",
                              bx - refInBlock.x, by - refInBlock.y);
                message_ = text;
                ok = false;
            }
        }
        if (!ok) {
            if (wasCancelled)
                cancelled_ = 1;
            // Cancelling ends at once, and a failure at full size ends the match even if coarser
            // levels succeeded. After any other failure the narrowing below is skipped too, so the
            // next level searches the same area.
            if (level == 0 || wasCancelled)
                return 0;
            continue;  // keep the estimate; the next level tries again
        }
        // The fraction of the match is kept here, scaled by the level, although the area test used
        // whole pixels.
        ex = (fx + r1.left) * s;
        ey = (fy + r1.top) * s;
        // Saved only after all tests have passed, so a rejected match does not spoil the start of
        // the next level. These values are members and remain after the call.
        forward_ = forward.Affine();
        if (back)
            backward_ = backward.Affine();
        // Halves the search area and also caps it at half the window in full-size pixels: with c =
        // 128, a = 15 and level 3 it becomes min(64, 8 * 15 / 2) = 60.
        c = std::min(c / 2, s * a / 2);
        d = std::min(d / 2, s * b / 2);
        ++accepted;
    }
    if (accepted == 0)
        return 0;
    if (progress_)
        progress_->SetPos(levelCount_);
    // Replaces any message left by a failed back match at a coarser level, so after success the
    // text holds only the time.
    message_ = ProcessTime(start);
    x = ex;
    y = ey;
    return 1;
}

// Follows the same path from coarse to fine, but writes x and y at every accepted level and
// returns 1 if any level was accepted. A failure at level 0 therefore leaves the result of a
// coarser level, with its coarser precision.
int CAreaMatcher::MatchPointCorr(int w, int h, int c, int d, double e, double f, double& x,
                                 double& y) {
    if (!pyramid_[0] || !pyramid_[1] || levelCount_ <= 0)
        return 0;
    FreeLevelCopies();
    int accepted = 0;
    std::vector<uint8_t> block0;
    std::vector<uint8_t> block1;
    std::vector<uint8_t> shifted;
    for (int level = levelCount_ - 1; level >= 0; --level) {
        c = std::max(c, 2);
        d = std::max(d, 2);
        const int s = 1 << level;
        const int sw = c / s;
        const int sh = d / s;
        const CPoint half{sw / 2, sh / 2};
        const CPoint ref{static_cast<int>(e / s), static_cast<int>(f / s)};
        const CPoint est{static_cast<int>(x / s), static_cast<int>(y / s)};
        const CDib& img0 = (*pyramid_[0])[level];
        const CDib& img1 = (*pyramid_[1])[level];
        // Unlike ClippedBlock this one is not cut at the border. The test below rejects a level
        // whose block reaches outside either image, which is more likely at the small coarse
        // levels.
        auto blockAround = [&](CPoint p) {
            return DibRect{p.x - half.x - 2 * w, p.y - half.y - 2 * h, p.x + 2 * w + half.x + 1,
                           p.y + 2 * h + half.y + 1};
        };
        const DibRect r0 = blockAround(ref);
        const DibRect r1 = blockAround(est);
        auto inside = [](const DibRect& r, const CDib& img) {
            return r.left >= 0 && r.top >= 0 && r.right <= img.Width() && r.bottom <= img.Height();
        };
        bool ok = inside(r0, img0) && inside(r1, img1) && CutBlock(0, level, r0, block0) &&
                  CutBlock(1, level, r1, block1);
        // As in MatchPointLsm, the fraction lost in the reference pixel is put back at full size,
        // here only when refinement is on.
        if (ok && level == 0 && refine_ && (e != std::floor(e) || f != std::floor(f))) {
            shifted = block0;
            ShiftResample(e - std::floor(e), f - std::floor(f), r0.Width(), r0.Height(),
                          block0.data(), shifted.data());
            block0.swap(shifted);
        }
        CCorrMatcher corr;
        // Starts as the estimate in block coordinates and is replaced by the matched position.
        CPoint found{est.x - r1.left, est.y - r1.top};
        if (ok) {
            corr.Reset();
            ok = corr.SetImages(block0.data(), r0.Width(), r0.Height(), block1.data(), r1.Width(),
                                r1.Height()) &&
                 corr.SetWindows(3, CPoint{w, h}, CPoint{sw, sh});
            // The contrast limit is squared because the matcher compares variances: a limit of 10
            // becomes 100.
            corr.SetMinVariance(static_cast<int>(minContrast_ * minContrast_));
            ok = ok && corr.MatchAreaBack(CPoint{ref.x - r0.left, ref.y - r0.top}, found, 2) &&
                 corr.ForwardSimilarity() >= minSimilarity_[level];
        }
        if (ok) {
            double dx = 0.0;
            double dy = 0.0;
            // Only full size is refined below a whole pixel. If the refinement fails the offsets
            // are cleared and the whole-pixel match still counts.
            if (level == 0 && refine_ && !corr.RefineArea(1, found.x, found.y, dx, dy))
                dx = dy = 0.0;
            // Block position plus block origin, times the level's scale: found 12 in a block
            // starting at 40 on level 2 gives (12 + 40) * 4 = 208.
            x = (found.x + dx + r1.left) * s;
            y = (found.y + dy + r1.top) * s;
            ++accepted;
        }
        // Halved whether or not the level was accepted. As the scale halves too, the search keeps
        // its size in level pixels: c = 64 at level 3 is 8 pixels, and at level 2 it is 32 / 4 = 8
        // again.
        c /= 2;
        d /= 2;
    }
    return accepted > 0 ? 1 : 0;
}
