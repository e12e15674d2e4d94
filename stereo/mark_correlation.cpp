#include "stereo/mark_correlation.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "image/matching/area_matcher.h"
#include "image/matching/corr_matcher.h"
#include "image/matching/lsm_matcher.h"
#include "image/raster/dib.h"

namespace {

// Cross-correlation: three nested templates, the back match within two columns, and a
// peak product below this counts as no match.
constexpr int kCorrTemplates = 3;
constexpr int kBackTolerance = 2;
constexpr double kMinPeak = 0.001;
// Least-squares matching: the back-matched column lies within this of the left mark.
constexpr double kLsmBackTolerance = 2.0;

// A window cut around one mark: its pixels (shifted by the mark's fractional part), its
// place in the image and the mark's whole-pixel place inside it.
struct MarkWindow {
    std::vector<uint8_t> pixels;
    int x0 = 0, y0 = 0, width = 0, height = 0;
    CPoint mark;
    double fx = 0.0;
};

bool CutWindow(const CDib& image, const CXYZ& mark, int hw, int hh, MarkWindow& w) {
    const int cx = static_cast<int>(mark.x), cy = static_cast<int>(mark.y);
    int x0 = cx - hw, x1 = x0 + 2 * hw + 1;
    const int y0 = cy - hh, y1 = y0 + 2 * hh + 1;
    // The window must lie wholly inside the image vertically; sideways it is clipped.
    if (y0 < 0 || y1 >= image.Height())
        return false;
    if (x0 < 0)
        x0 = 0;
    if (x1 >= image.Width())
        x1 = image.Width() - 1;
    if (x1 - x0 <= 0 || y1 - y0 <= 0)
        return false;
    w.x0 = x0;
    w.y0 = y0;
    w.width = x1 - x0;
    w.height = y1 - y0;
    w.mark = CPoint{cx - x0, cy - y0};
    if (!CutGreyBlock(image, DibRect{x0, y0, x1, y1}, w.pixels))
        return false;
    w.fx = mark.x - cx;
    const double fy = mark.y - cy;
    if (w.fx != 0.0 || fy != 0.0) {
        // The last column and row are not resampled; they keep the cut's values.
        std::vector<uint8_t> shifted(w.pixels);
        ShiftResample(w.fx, fy, w.width, w.height, w.pixels.data(), shifted.data());
        w.pixels.swap(shifted);
    }
    return true;
}

}  // namespace

bool MarkWindowHalfSize(const CMarkMatchSetup& setup, int& halfWidth, int& halfHeight) {
    const int t = setup.templateSize, s = setup.searchSize;
    halfWidth = (s + 2 * t) / 2;
    if (setup.method == CMarkMatchSetup::kCrossCorrelation)
        halfHeight = 2 * t;
    else if (setup.method == CMarkMatchSetup::kLeastSquares)
        halfHeight = (t + 1) / 2;
    else
        return false;
    return true;
}

CMarkCorrelation CorrelateMarkPair(const CDib& left, const CDib& right, const CXYZ& leftMark,
                                   const CXYZ& rightMark, const CMarkMatchSetup& setup) {
    CMarkCorrelation result;
    int hw = 0, hh = 0;
    if (!MarkWindowHalfSize(setup, hw, hh) || left.IsEmpty() || right.IsEmpty())
        return result;
    MarkWindow l, r;
    if (!CutWindow(left, leftMark, hw, hh, l) || !CutWindow(right, rightMark, hw, hh, r))
        return result;
    const int t = setup.templateSize, s = setup.searchSize;
    if (setup.method == CMarkMatchSetup::kCrossCorrelation) {
        CCorrMatcher m;
        m.SetMinVariance(static_cast<int>(setup.varianceThreshold * setup.varianceThreshold));
        if (!m.SetImages(l.pixels.data(), l.width, l.height, r.pixels.data(), r.width, r.height) ||
            !m.SetWindows(kCorrTemplates, CPoint{t, t}, CPoint{s, s}))
            return result;
        result.ran = true;
        CPoint p = r.mark;
        if (!m.MatchRowBack(l.mark, p, kBackTolerance) || !(m.ForwardSimilarity() >= kMinPeak))
            return result;
        result.found = true;
        result.rightColumn = p.x + r.x0 + r.fx;
        double offset = 0.0;
        if (m.RefineRow(1, p.x, offset))
            result.rightColumn += offset;
        return result;
    }
    const int threshold = static_cast<int>(setup.varianceThreshold);
    CLsmMatcher forward;
    forward.SetMinContrast(threshold);
    forward.SetImages(l.pixels.data(), l.width, l.height, r.pixels.data(), r.width, r.height);
    if (!forward.SetWindows(CPoint{t, t}, s, s))
        return result;
    result.ran = true;
    double fx = 0.0, fy = 0.0;
    if (!forward.SearchAlongRow(l.mark, r.mark, fx, fy))
        return result;
    const CAffineShape& shape = forward.Affine();
    if (!(shape.a11 != 0.0) || !std::isfinite(fx))
        return result;
    // Back from the forward match with the inverse x mapping.
    CLsmMatcher back;
    back.SetMinContrast(threshold);
    back.SetImages(r.pixels.data(), r.width, r.height, l.pixels.data(), l.width, l.height);
    if (!back.SetWindows(CPoint{t, t}, 0, 0))
        return result;
    // Started at the left mark with only what rounding the forward match left over: the
    // forward shift counts from the winning start of the search, not from the left mark, and
    // a back match started that far off refused good matches.
    const CPoint from{static_cast<int>(std::lround(fx)), r.mark.y};
    back.SetInitialAffine(1.0 / shape.a11, 0.0, (from.x - fx) / shape.a11, 0.0, 1.0, 0.0);
    double bx = 0.0, by = 0.0;
    if (!back.SearchAlongRow(from, l.mark, bx, by) ||
        !(std::abs(bx - l.mark.x) < kLsmBackTolerance))
        return result;
    result.found = true;
    result.rightColumn = r.x0 + fx + r.fx;
    return result;
}
