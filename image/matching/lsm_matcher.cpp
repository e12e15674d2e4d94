/*
 * Finds where a small template from one grey image reappears in another, to a fraction of a pixel
 * by iterated least squares or to whole pixels by grey differences. A search loads and vets the
 * template, then tries a row or grid of starts and keeps the one with the smallest residual. For a
 * start, the search image is resampled through the current affine shape and its greys are fitted
 * to the template before the two are compared. Shape, gain, residual and sample buffers are shared
 * members that the next start overwrites. Images must be set before windows, because the window
 * check reads their sizes.
 */
#include "image/matching/lsm_matcher.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "lsq/least_squares.h"

namespace {

// Population mean and standard deviation of count values.
template <typename T>
void MeanDeviation(const T* values, int count, double& mean, double& deviation) {
    double sum = 0.0;
    double squares = 0.0;
    for (int n = 0; n < count; ++n) {
        sum += values[n];
        squares += static_cast<double>(values[n]) * values[n];
    }
    // Divides by count, so the caller must pass at least one value.
    mean = sum / count;
    // Mean of the squares less the square of the mean: for 10 and 20 that is 250 - 225 = 25, a
    // deviation of 5. On a flat window rounding can leave a tiny negative result, which the next
    // line turns into 0 instead of a NaN.
    double variance = squares / count - mean * mean;
    deviation = variance > 0.0 ? std::sqrt(variance) : 0.0;
}

}  // namespace

// Puts settings, images, window sizes and results back to their defaults. The sample buffers are
// left as they are, because a search fills them before reading them.
void CLsmMatcher::Reset() {
    minContrast_ = 0;
    lowGrey_ = 1;
    highGrey_ = 254;
    affine_ = CAffineShape{};
    initial_ = CAffineShape{};
    residual_ = 0.0;
    ref_ = search_ = nullptr;
    refWidth_ = refHeight_ = searchWidth_ = searchHeight_ = 0;
    a_ = b_ = c_ = d_ = 0;
    iterationLimit_ = 20;
    templateMean_ = templateDev_ = windowMean_ = windowDev_ = 0.0;
    gain_ = 1.0;
    offset_ = 0.0;
    bestSum_ = 0.0;
    callback_ = nullptr;
    callbackUser_ = nullptr;
    cancelled_ = 0;
}

// Stores the pointers without copying, so both buffers must outlive the searches made on them.
int CLsmMatcher::SetImages(const uint8_t* reference, int refWidth, int refHeight,
                           const uint8_t* search, int searchWidth, int searchHeight) {
    ref_ = reference;
    refWidth_ = refWidth;
    refHeight_ = refHeight;
    search_ = search;
    searchWidth_ = searchWidth;
    searchHeight_ = searchHeight;
    return 1;
}

// Even sizes grow to the next odd one so that the window has a centre pixel: 20 and 21 both give a
// = 10 and a side of 21, while 62 gives 63 and is refused. The old sizes stay in force when 0 is
// returned. Call it after SetImages, since it compares the window with the image sizes.
int CLsmMatcher::SetWindows(CPoint templateSize, int searchWidth, int searchHeight) {
    if (templateSize.x < 0 || templateSize.y < 0 || searchWidth < 0 || searchHeight < 0)
        return 0;
    int a = templateSize.x / 2;
    int b = templateSize.y / 2;
    int w = 2 * a + 1;
    int h = 2 * b + 1;
    if (w > kMaxWindow || h > kMaxWindow)
        return 0;
    if (refWidth_ < w || searchWidth_ < w || refHeight_ < h || searchHeight_ < h)
        return 0;
    a_ = a;
    b_ = b;
    // The search extents have no upper limit here; starts that run off the image fail later in
    // Bilinear.
    c_ = searchWidth / 2;
    d_ = searchHeight / 2;
    return 1;
}

void CLsmMatcher::SetInitialAffine(double a11, double a12, double sx, double a21, double a22,
                                   double sy) {
    initial_ = CAffineShape{a11, a12, sx, a21, a22, sy};
}

// Copies the window around p into template_ and decides whether it is distinct enough to match.
// The window must lie wholly inside the reference image, and its mean and deviation are kept for
// the radiometric fit.
bool CLsmMatcher::LoadTemplate(CPoint p) {
    if (!ref_ || p.x - a_ < 0 || p.y - b_ < 0 || p.x + a_ >= refWidth_ || p.y + b_ >= refHeight_)
        return false;
    int w = 2 * a_ + 1;
    int h = 2 * b_ + 1;
    for (int i = 0; i < h; ++i) {
        const uint8_t* row = ref_ + static_cast<size_t>(p.y - b_ + i) * refWidth_ + (p.x - a_);
        for (int k = 0; k < w; ++k) {
            // A single grey outside the permitted range rejects the whole template. With the
            // default range of 1 to 254 this drops windows that touch pure black or pure white.
            if (row[k] < lowGrey_ || row[k] > highGrey_)
                return false;
            template_[i * w + k] = row[k];
        }
    }
    MeanDeviation(template_, w * h, templateMean_, templateDev_);
    if (!(templateDev_ > minContrast_))
        return false;
    // Texture: a window with contrast in one corner only is too weakly determined.
    const CPoint corners[4] = {{0, 0}, {a_, 0}, {0, b_}, {a_, b_}};
    int textured = 0;
    uint8_t block[kMaxWindow * kMaxWindow];
    for (const CPoint& c : corners) {
        int n = 0;
        for (int i = 0; i <= b_; ++i)
            for (int k = 0; k <= a_; ++k)
                block[n++] = template_[(c.y + i) * w + c.x + k];
        double mean = 0.0;
        double dev = 0.0;
        MeanDeviation(block, n, mean, dev);
        if (dev > minContrast_)
            ++textured;
    }
    // One flat quarter is tolerated; with two or more, the template is refused although its
    // overall contrast passed.
    return textured >= 3;
}

// Weights the four pixels around (x, y) by closeness: at x = 2.25 column 2 counts 0.75 and column
// 3 counts 0.25. On false, value is left untouched.
bool CLsmMatcher::Bilinear(const uint8_t* image, int width, int height, double x, double y,
                           double& value) const {
    double fx0 = std::floor(x);
    double fy0 = std::floor(y);
    // The right and lower neighbours must exist too, so in an image 100 wide x may run from 0 to
    // just below 99. The negated comparisons also turn away NaN, which must not reach the integer
    // casts below.
    if (!(fx0 >= 0.0) || !(fy0 >= 0.0) || fx0 + 1 >= width || fy0 + 1 >= height)
        return false;
    int ix = static_cast<int>(fx0);
    int iy = static_cast<int>(fy0);
    double fx = x - fx0;
    double fy = y - fy0;
    const uint8_t* p = image + static_cast<size_t>(iy) * width + ix;
    value = (1 - fx) * (1 - fy) * p[0] + fx * (1 - fy) * p[1] + (1 - fx) * fy * p[width] +
            fx * fy * p[width + 1];
    return true;
}

// Measures the resampled window for RadiometricFit, so it has to run on the raw samples, before
// ApplyRadiometry changes them.
bool CLsmMatcher::WindowStatistics(int count) {
    MeanDeviation(window_, count, windowMean_, windowDev_);
    return windowDev_ > minContrast_;
}

// Samples the search image once per template pixel, in the same row-by-row order as template_, so
// that index n means the same pixel in both. One sample off the image or outside the grey range
// fails the whole window.
bool CLsmMatcher::ResampleAffine(double X, double Y) {
    const CAffineShape& t = affine_;
    int n = 0;
    for (int i = -b_; i <= b_; ++i) {
        for (int k = -a_; k <= a_; ++k, ++n) {
            double x = t.a11 * k + t.a12 * i + t.sx + X;
            double y = t.a21 * k + t.a22 * i + t.sy + Y;
            if (!Bilinear(search_, searchWidth_, searchHeight_, x, y, window_[n]) ||
                !InGreyRange(window_[n]))
                return false;
        }
    }
    return WindowStatistics(n);
}

// Also samples one pixel to the right and one pixel below, from which MatchAffine forms grey
// slopes by subtraction. The window therefore needs an extra pixel of room on those sides. The
// grey range is tested on the centre sample alone.
bool CLsmMatcher::ResampleWithGradients(double X, double Y) {
    const CAffineShape& t = affine_;
    int n = 0;
    for (int i = -b_; i <= b_; ++i) {
        for (int k = -a_; k <= a_; ++k, ++n) {
            double x = t.a11 * k + t.a12 * i + t.sx + X;
            double y = t.a21 * k + t.a22 * i + t.sy + Y;
            if (!Bilinear(search_, searchWidth_, searchHeight_, x, y, window_[n]) ||
                !Bilinear(search_, searchWidth_, searchHeight_, x + 1, y, windowX_[n]) ||
                !Bilinear(search_, searchWidth_, searchHeight_, x, y + 1, windowY_[n]) ||
                !InGreyRange(window_[n]))
                return false;
        }
    }
    return WindowStatistics(n);
}

// Variant for matching along one row: y follows the template rows directly and ignores a21, a22
// and sy. This agrees with the values 0, 1 and 0 that MatchAlongRow gives them.
bool CLsmMatcher::ResampleRow(double X, double Y) {
    const CAffineShape& t = affine_;
    int n = 0;
    for (int i = -b_; i <= b_; ++i) {
        for (int k = -a_; k <= a_; ++k, ++n) {
            double x = t.a11 * k + t.a12 * i + t.sx + X;
            double y = Y + i;
            if (!Bilinear(search_, searchWidth_, searchHeight_, x, y, window_[n]) ||
                !Bilinear(search_, searchWidth_, searchHeight_, x + 1, y, windowX_[n]) ||
                !InGreyRange(window_[n]))
                return false;
        }
    }
    return WindowStatistics(n);
}

// Finds the linear grey change that gives the window the template's mean and deviation. With a
// template of mean 120 and deviation 20 and a window of 100 and 10, the gain is 2 and the offset
// -80, so grey 100 becomes 120 and 110 becomes 140. A window without deviation would divide by
// zero and is refused.
bool CLsmMatcher::RadiometricFit() {
    if (!(windowDev_ > 0.0))
        return false;
    gain_ = templateDev_ / windowDev_;
    offset_ = (windowDev_ * templateMean_ - templateDev_ * windowMean_) / windowDev_;
    return true;
}

void CLsmMatcher::ApplyRadiometry(double* buffer, int count) const {
    for (int n = 0; n < count; ++n)
        buffer[n] = gain_ * buffer[n] + offset_;
}

// Refines the six shape parameters from one start by repeated linearised least squares. Each round
// resamples with the current shape, solves for corrections and adds them. LoadTemplate must have
// succeeded first, because the template's greys, mean and deviation are used throughout.
int CLsmMatcher::MatchAffine(double X, double Y, double& outX, double& outY) {
    const int w = 2 * a_ + 1;
    const int count = w * (2 * b_ + 1);
    CLeastSq lsq(count, 6);
    // Starts from the initial shape and not from what the previous start left behind, which keeps
    // the starts of a grid independent of one another.
    affine_ = initial_;
    double previousResidual = DBL_MAX;
    double previousChange = DBL_MAX;
    int iterations = 0;
    iterationLimit_ = 20;
    double r = 0.0;
    bool converged = false;
    while (true) {
        lsq.Rewind();
        if (!ResampleWithGradients(X, Y) || !RadiometricFit())
            return 0;
        // The three buffers get the same gain and offset, so the offset cancels in the differences
        // below and the slopes come out on the template's grey scale.
        ApplyRadiometry(window_, count);
        ApplyRadiometry(windowX_, count);
        ApplyRadiometry(windowY_, count);
        int n = 0;
        for (int i = -b_; i <= b_; ++i) {
            for (int k = -a_; k <= a_; ++k, ++n) {
                double s = window_[n];
                double gx = windowX_[n] - s;
                double gy = windowY_[n] - s;
                // Moving a parameter shifts the sample by its factor in the affine formula, so the
                // grey changes by slope times factor. For k = -3, i = 2 and gx = 4 the three x
                // coefficients are -12, 8 and 4. The value in the column after the unknowns is the
                // grey still to be explained.
                lsq.SetCoef(0, gx * k);
                lsq.SetCoef(1, gx * i);
                lsq.SetCoef(2, gx);
                lsq.SetCoef(3, gy * k);
                lsq.SetCoef(4, gy * i);
                lsq.SetCoef(5, gy);
                lsq.SetCoef(6, template_[n] - s);
            }
        }
        if (!lsq.SolveWithTiming())
            return 0;
        double corr[6];
        double largest = 0.0;
        for (int u = 0; u < 6; ++u) {
            corr[u] = lsq.GetSolution(u);
            largest = std::max(largest, std::fabs(corr[u]));
        }
        affine_.a11 += corr[0];
        affine_.a12 += corr[1];
        affine_.sx += corr[2];
        affine_.a21 += corr[3];
        affine_.a22 += corr[4];
        affine_.sy += corr[5];
        // A scale that is zero or negative would collapse or mirror the window, so the start is
        // given up.
        if (!(affine_.a11 > 0.0) || !(affine_.a22 > 0.0))
            return 0;
        r = lsq.GetSigma0();
        // Change of the residual measured against the template's contrast: a drop from 5.0 to 4.9
        // with a deviation of 20 gives 0.005, which is below 0.01 and ends the iteration as
        // converged.
        double change = std::fabs((previousResidual - r) / templateDev_);
        if (std::fabs(r) < 0.00001 || change < 0.01 || largest < 0.00001) {
            converged = true;
            break;
        }
        if (change > previousChange)
            return 0;  // diverging
        previousResidual = r;
        previousChange = change;
        if (++iterations >= iterationLimit_)
            break;
    }
    // The template centre has k = i = 0, so just the shifts move it from the start position.
    // Outputs and residual_ are also written when the iteration limit ends the loop, which is why
    // callers test the return value first.
    outX = X + affine_.sx;
    outY = Y + affine_.sy;
    residual_ = r;
    return converged && iterations < iterationLimit_ ? 1 : 0;
}

// Same scheme as MatchAffine with the row held fixed: three unknowns, x slopes only and at most 10
// rounds. The y part of the shape is reset to identity here, since affine_ may still hold other
// values.
int CLsmMatcher::MatchAlongRow(double X, double Y, double& outX, double& outY) {
    const int w = 2 * a_ + 1;
    const int count = w * (2 * b_ + 1);
    CLeastSq lsq(count, 3);
    affine_.a11 = initial_.a11;
    affine_.a12 = initial_.a12;
    affine_.sx = initial_.sx;
    affine_.a21 = 0.0;
    affine_.a22 = 1.0;
    affine_.sy = 0.0;
    double previousResidual = DBL_MAX;
    double previousChange = DBL_MAX;
    int iterations = 0;
    iterationLimit_ = 10;
    double r = 0.0;
    bool converged = false;
    while (true) {
        lsq.Rewind();
        if (!ResampleRow(X, Y) || !RadiometricFit())
            return 0;
        ApplyRadiometry(window_, count);
        ApplyRadiometry(windowX_, count);
        int n = 0;
        for (int i = -b_; i <= b_; ++i) {
            for (int k = -a_; k <= a_; ++k, ++n) {
                double s = window_[n];
                double gx = windowX_[n] - s;
                lsq.SetCoef(0, gx * k);
                lsq.SetCoef(1, gx * i);
                lsq.SetCoef(2, gx);
                lsq.SetCoef(3, template_[n] - s);
            }
        }
        if (!lsq.SolveWithTiming())
            return 0;
        double corr[3];
        double largest = 0.0;
        for (int u = 0; u < 3; ++u) {
            corr[u] = lsq.GetSolution(u);
            largest = std::max(largest, std::fabs(corr[u]));
        }
        affine_.a11 += corr[0];
        affine_.a12 += corr[1];
        affine_.sx += corr[2];
        if (!(affine_.a11 > 0.0))
            return 0;
        r = lsq.GetSigma0();
        double change = std::fabs((previousResidual - r) / templateDev_);
        if (r < 0.00001 || change < 0.01 || largest < 0.00001) {
            converged = true;
            break;
        }
        // Only a residual that grows faster than before is a divergence: one that falls
        // faster is a match closing in, which the plain comparison of the changes refused.
        if (change > previousChange && r > previousResidual)
            return 0;
        previousResidual = r;
        previousChange = change;
        if (++iterations >= iterationLimit_)
            break;
    }
    outX = X + affine_.sx;
    outY = Y;
    residual_ = r;
    return converged && iterations < iterationLimit_ ? 1 : 0;
}

// Runs MatchAffine from the whole-pixel starts around start and returns the match with the
// smallest residual. The outputs are not touched on failure, and on equal residuals the earlier
// start wins.
int CLsmMatcher::SearchAffine(CPoint reference, CPoint start, double& outX, double& outY) {
    cancelled_ = 0;
    if (!LoadTemplate(reference))
        return 0;
    bool found = false;
    double bestResidual = DBL_MAX;
    CAffineShape bestShape;
    double bestX = 0.0;
    double bestY = 0.0;
    for (int i = -d_; i <= d_; ++i) {
        if (callback_) {
            // Progress per grid row: with d = 2 the rows report 0, 25, 50, 75 and 100 percent. A
            // single row would divide by zero and reports 100.
            int percent = d_ > 0 ? (i + d_) * 100 / (2 * d_) : 100;
            if (!callback_(callbackUser_, percent)) {
                // Cancelling discards a match already found; Cancelled() lets the caller tell this
                // from a plain failure.
                cancelled_ = 1;
                return 0;
            }
        }
        for (int j = -c_; j <= c_; ++j) {
            double x = 0.0;
            double y = 0.0;
            if (MatchAffine(start.x + j, start.y + i, x, y) == 1 && residual_ < bestResidual) {
                found = true;
                bestResidual = residual_;
                bestShape = affine_;
                bestX = x;
                bestY = y;
            }
        }
    }
    if (!found)
        return 0;
    // affine_ and residual_ now belong to the last start tried, so the winner's values are put
    // back for Affine() and Residual().
    affine_ = bestShape;
    residual_ = bestResidual;
    outX = bestX;
    outY = bestY;
    return 1;
}

// Tries 2c + 1 starts on one row without calling the progress callback. outY is set as soon as the
// template is accepted, even if no start converges.
int CLsmMatcher::SearchAlongRow(CPoint reference, CPoint start, double& outX, double& outY) {
    cancelled_ = 0;
    if (!LoadTemplate(reference))
        return 0;
    outY = start.y;
    bool found = false;
    double bestResidual = DBL_MAX;
    CAffineShape bestShape;
    double bestX = 0.0;
    for (int j = -c_; j <= c_; ++j) {
        double x = 0.0;
        double y = 0.0;
        if (MatchAlongRow(start.x + j, start.y, x, y) == 1 && residual_ < bestResidual) {
            found = true;
            bestResidual = residual_;
            bestShape = affine_;
            bestX = x;
        }
    }
    if (!found)
        return 0;
    affine_ = bestShape;
    residual_ = bestResidual;
    outX = bestX;
    return 1;
}

// Scores one position with the initial shape, without iterating. bestSum_ carries the lowest sum
// of squares over from earlier positions, so SearchDifferenceRow must reset it before a new
// search.
bool CLsmMatcher::DifferenceAt(double X, double Y, double& residual) {
    affine_ = initial_;
    if (!ResampleAffine(X, Y) || !RadiometricFit())
        return false;
    const int count = (2 * a_ + 1) * (2 * b_ + 1);
    ApplyRadiometry(window_, count);
    double sum = 0.0;
    for (int n = 0; n < count; ++n) {
        double diff = window_[n] - template_[n];
        sum += diff * diff;
        // The sum can only grow, so a position is dropped once it passes the best. Comparing sums
        // is enough because the pixel count is the same for the whole search.
        if (sum > bestSum_)
            return false;  // cannot win any more
    }
    if (sum < bestSum_)
        bestSum_ = sum;
    // Root mean square difference in template greys: a sum of 900 over 9 pixels gives 10.
    residual = std::sqrt(sum / count);
    return true;
}

int CLsmMatcher::SearchDifferenceRow(CPoint reference, CPoint start, double& outX, double& outY) {
    cancelled_ = 0;
    bestSum_ = DBL_MAX;
    if (!LoadTemplate(reference))
        return 0;
    bool found = false;
    double bestResidual = DBL_MAX;
    int bestJ = 0;
    // Scores the whole-pixel columns from -c to +c. A tie with the best passes DifferenceAt but
    // fails the strict comparison here, so the leftmost of equal positions stays.
    for (int j = -c_; j <= c_; ++j) {
        double residual = 0.0;
        if (DifferenceAt(start.x + j, start.y, residual) && residual < bestResidual) {
            found = true;
            bestResidual = residual;
            bestJ = j;
        }
    }
    if (!found)
        return 0;
    affine_ = initial_;
    residual_ = bestResidual;
    outX = start.x + bestJ;
    outY = start.y;
    return 1;
}
