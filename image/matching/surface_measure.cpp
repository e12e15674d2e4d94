// The automatic surface measurement of an epipolar image pair: a grid over the region,
// denser from pass to pass and matched coarse to fine through the pyramids, each pass
// predicted by a TIN of what is known so far and checked against it.
#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>

#include "core/geometry/polyline.h"
#include "core/tin/tin.h"
#include "image/features/edge_detectors.h"
#include "image/features/image_operators.h"
#include "image/matching/area_matcher.h"
#include "image/matching/corr_matcher.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"

namespace {

constexpr const char* kMeasuringSurface = "Measuring Surface...";
// The first %s takes the reduction of the current level, 4 for a quarter-size image, and the
// second the number of valid grid points.
constexpr const char* kMeasuringPass = "Measuring Surface...   1/%s ( %s pts )";
constexpr const char* kCheckingSurface = "Checking Surface...";
constexpr const char* kCheckingParallax = "Checking parallax...";
constexpr const char* kCheckingParallaxPass = "Checking Parallax...   1/%s";

// Rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
int RoundToInt(double q) {
    return static_cast<int>(std::lround(q));
}

}  // namespace

// One surface run on a driver: its grid, TINs and pass schedule.
class CSurfaceRun {
public:
    // Correlation; least squares; least squares with a known row parallax; the row
    // parallax itself.
    enum Kind { kCorr, kLsm, kLsmY, kParallax };

    // Keeps references to the driver, the input and the output vector, so these must outlive the
    // run.
    CSurfaceRun(CAreaMatcher& driver, const CAreaMatcher::SurfaceInput& in, Kind kind,
                std::vector<CXYZ>& out, double rowParallax = 0.0)
        : m_(driver), in_(in), kind_(kind), out_(out), rowParallax_(rowParallax) {}

    int Run();
    double RowParallax() const { return rowParallax_; }

private:
    // Range of x - z over the region, known points and polylines, widened by half its span at both
    // ends.
    void ParallaxRange(int& low, int& high) const;
    bool BuildPredictionTin(CTin& tin, bool withFirst) const;
    bool BuildGrid(int step, CTin& tin);
    bool CheckSurface(int step, const CTin& tin);
    void RemoveIsolated();
    bool MatchPass(int level, int step, bool lastPass);
    bool MatchCorr(int level, int step, bool lastPass);
    bool MatchLsm(int level, int step);
    int ValidCount() const;
    // True means go on. Without a progress object a run cannot be cancelled here; otherwise a
    // pressed cancel button is also recorded in the driver for its caller.
    bool Progress(int pos) {
        if (!m_.progress_)
            return true;
        m_.progress_->SetPos(pos);
        if (m_.progress_->CheckCancelButton()) {
            m_.cancelled_ = 1;
            return false;
        }
        return true;
    }

    CAreaMatcher& m_;
    const CAreaMatcher::SurfaceInput& in_;
    Kind kind_;
    // The grid itself, row by row with nx_ points to a row. In a point, x and y are the position
    // in the left image and z is the column in the right image, so x - z is the parallax; a
    // nonzero selected marks the point as invalid.
    std::vector<CXYZ>& out_;
    // In full-size pixels. It seeds the points' v in the least-squares kinds, and the parallax run
    // replaces it after a pass that measured some.
    double rowParallax_ = 0.0;
    // Per grid point of the least-squares runs: the predicted surface's slopes dz/dx and
    // dz/dy, which start the window shape; no slope where the normal lies flat.
    std::vector<double> slopeX_;
    std::vector<double> slopeY_;
    std::vector<uint8_t> hasSlope_;
    // Row parallax sum and count of the current pass (parallax run).
    double parallaxSum_ = 0.0;
    int parallaxCount_ = 0;
    CPolyline region_;
    int nx_ = 0;
    int ny_ = 0;
};

// Needs at least one point, or the starting extremes would remain; Run makes sure first that the
// region has more than two.
void CSurfaceRun::ParallaxRange(int& low, int& high) const {
    low = INT_MAX;
    high = INT_MIN;
    auto take = [&](const CXYZ0& p) {
        const int parallax = static_cast<int>(p.x - p.z);
        low = std::min(low, parallax);
        high = std::max(high, parallax);
    };
    for (const CVertex& v : region_.vertices)
        take(v);
    for (const std::vector<CXYZ>* set : {in_.firstPoints, in_.secondPoints})
        if (set)
            for (const CXYZ& p : *set)
                take(p);
    if (in_.polylines)
        for (const CPolyline& line : *in_.polylines)
            for (const CVertex& v : line.vertices)
                take(v);
    // Leaves room for surface parts beyond the known points: 10 to 30 has a span of 20 and becomes
    // 0 to 40.
    const int widen = (high - low) / 2;
    low -= widen;
    high += widen;
}

// Triangulates what is known so far: the region outline, the polylines, the second points and the
// grid points still valid from the pass before. The first points join on request.
bool CSurfaceRun::BuildPredictionTin(CTin& tin, bool withFirst) const {
    tin.Clear();
    tin.breakLines.clear();
    tin.AddBreakLine(region_, false);
    if (in_.polylines)
        for (const CPolyline& line : *in_.polylines)
            tin.AddBreakLine(line, false);
    if (withFirst && in_.firstPoints)
        for (const CXYZ& p : *in_.firstPoints)
            tin.AddPoint(p.x, p.y, p.z);
    if (in_.secondPoints)
        for (const CXYZ& p : *in_.secondPoints)
            tin.AddPoint(p.x, p.y, p.z);
    // Reads the previous pass's grid, so this has to run before BuildGrid replaces out_.
    for (const CXYZ& p : out_)
        if (p.selected == 0)
            tin.AddPoint(p.x, p.y, p.z);
    if (!tin.Build(0.0))
        return false;
    tin.SortTrianglesByHeight();
    // The border is collected here because BuildGrid asks for the nearest border point wherever
    // the TIN gives no height.
    tin.CollectBorder();
    return true;
}

// Lays a new grid over the region's extent and predicts each inside point's right-image column
// from the TIN. The old grid is swapped out at the very end, so on failure the earlier points are
// still there.
bool CSurfaceRun::BuildGrid(int step, CTin& tin) {
    double xmin, xmax, ymin, ymax, zmin, zmax;
    region_.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax);
    const int x0 = static_cast<int>(xmin);
    const int y0 = static_cast<int>(ymin);
    // Both ends count: x from 100 to 205 at step 20 gives 105 / 20 + 1 = 6 columns, at 100 to 200.
    nx_ = (static_cast<int>(xmax) - x0) / step + 1;
    ny_ = (static_cast<int>(ymax) - y0) / step + 1;
    std::vector<CXYZ> grid;
    grid.reserve(static_cast<size_t>(nx_) * ny_);
    int start = 0;
    for (int i = 0; i < ny_; ++i) {
        for (int j = 0; j < nx_; ++j) {
            CXYZ p;
            p.x = x0 + j * step;
            p.y = y0 + i * step;
            if (!region_.ContainsPoint(p.x, p.y)) {
                // Points outside the region stay in the grid as invalid entries, because
                // RemoveIsolated finds neighbours by row and column index.
                p.selected = 1;
                grid.push_back(std::move(p));
                continue;
            }
            double z = 0.0;
            int t = -1;
            if (tin.GetHeightAt(start, p.x, p.y, z, t) || tin.GetHeightFromList(p.x, p.y, z, t)) {
                // The next point lies close by, so its search begins at the triangle just found.
                start = t;
            } else {
                double bx, by, bz, distance;
                if (!tin.NearestBorderPoint(p.x, p.y, bx, by, bz, distance))
                    return false;
                // Beyond the TIN the parallax of the nearest border point is carried over, not its
                // z. With the border at x = 100, z = 90 and the point at x = 110, z becomes 100
                // and the parallax stays 10.
                z = p.x + (bz - bx);
            }
            p.z = z;
            grid.push_back(std::move(p));
        }
    }
    if (grid.empty())
        return false;
    out_.swap(grid);
    return true;
}

int CSurfaceRun::ValidCount() const {
    return static_cast<int>(
        std::count_if(out_.begin(), out_.end(), [](const CXYZ& p) { return p.selected == 0; }));
}

// Compares the new matches with the surface that predicted them, not with one another. It expects
// full-size coordinates, so Run scales the points back first. False means cancelled; rejected
// points are just marked invalid.
bool CSurfaceRun::CheckSurface(int step, const CTin& tin) {
    if (m_.progress_) {
        m_.progress_->SetStatus(kCheckingSurface);
        m_.progress_->SetRange(0, static_cast<int>(out_.size()));
    }
    int start = 0;
    auto heightAt = [&](double x, double y, double& z) {
        int t = -1;
        if (tin.GetHeightAt(start, x, y, z, t) || tin.GetHeightFromList(x, y, z, t)) {
            start = t;
            return true;
        }
        return false;
    };
    for (size_t n = 0; n < out_.size(); ++n) {
        if (!Progress(static_cast<int>(n)))
            return false;
        CXYZ& p = out_[n];
        if (p.selected != 0)
            continue;
        // The predicted parallax is sampled at the eight places one step away, which gives the
        // range and mean this point is judged by.
        const double parallax = p.x - p.z;
        double low = DBL_MAX;
        double high = -DBL_MAX;
        double sum = 0.0;
        int count = 0;
        for (int dy = -1; dy <= 1; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0)
                    continue;
                double z = 0.0;
                const double x = p.x + dx * step;
                if (!heightAt(x, p.y + dy * step, z))
                    continue;
                const double q = x - z;
                low = std::min(low, q);
                high = std::max(high, q);
                sum += q;
                ++count;
            }
        }
        // Predicted right-image columns one step to the left and to the right. If a side keeps its
        // starting value p.z, the strict order test below rejects the point.
        double l = p.z;
        double r = p.z;
        heightAt(p.x - step, p.y, l);
        heightAt(p.x + step, p.y, r);
        // The matched column must lie strictly between those two, so that points keep their
        // left-to-right order in both images. Being without samples also rejects, which keeps the
        // mean below from dividing by zero.
        bool reject = count == 0 || l >= p.z || p.z >= r;
        // Leaving the range is forgiven while the parallax stays near the mean. With l = 80, r =
        // 120, a range of 3 to 6 and a mean of 4.5, the tolerance is 10: a parallax of 9 is kept
        // and one of 15 is rejected.
        if (!reject && (parallax < low || parallax > high) &&
            std::fabs(parallax - sum / count) >= (r - l) / 4)
            reject = true;
        if (reject)
            p.selected = 1;
    }
    return true;
}

// Invalidates points without a valid neighbour among the eight around them. One sweep is enough,
// since a removed point had no valid neighbour that could lose it. nx_ and ny_ must describe the
// current out_.
void CSurfaceRun::RemoveIsolated() {
    std::vector<uint8_t> valid(out_.size());
    for (size_t n = 0; n < out_.size(); ++n)
        valid[n] = out_[n].selected == 0;
    for (int i = 0; i < ny_; ++i) {
        for (int j = 0; j < nx_; ++j) {
            const size_t n = static_cast<size_t>(i) * nx_ + j;
            if (!valid[n])
                continue;
            bool neighbour = false;
            for (int di = -1; di <= 1 && !neighbour; ++di)
                for (int dj = -1; dj <= 1 && !neighbour; ++dj) {
                    const int ii = i + di;
                    const int jj = j + dj;
                    if ((di || dj) && ii >= 0 && ii < ny_ && jj >= 0 && jj < nx_ &&
                        valid[static_cast<size_t>(ii) * nx_ + jj])
                        neighbour = true;
                }
            if (!neighbour)
                out_[n].selected = 1;
        }
    }
}

// Matches the valid points by correlation at one pyramid level, with coordinates already divided
// by that level's reduction. It returns false just for a cancel; points that fail are marked
// invalid.
bool CSurfaceRun::MatchCorr(int level, int step, bool lastPass) {
    const int s = 1 << level;
    const CPoint left = m_.greySize_[0][level];
    const CPoint right = m_.greySize_[1][level];
    CCorrMatcher corr;
    // Two grid steps in level pixels, capped by the parallax range: step 40 at reduction 4 gives
    // 20, but a range of 60 limits it to 15.
    const int search =
        std::min(2 * RoundToInt(static_cast<double>(step) / s), m_.parallaxRange_ / s);
    bool ready = corr.SetImages(m_.grey_[0][level].data(), left.x, left.y,
                                m_.grey_[1][level].data(), right.x, right.y) &&
                 corr.SetWindows(3, m_.templateSize_[level], CPoint{search, search});
    // The driver's contrast is a deviation, so it is squared to serve as a variance.
    corr.SetMinVariance(static_cast<int>(m_.minContrast_ * m_.minContrast_));
    for (size_t n = 0; n < out_.size(); ++n) {
        CXYZ& p = out_[n];
        if (p.selected != 0)
            continue;
        if (!Progress(static_cast<int>(n)))
            return false;
        CPoint p1{static_cast<int>(p.z), static_cast<int>(p.y)};
        // When the matcher could not be set up, the points all take the failure branch and the
        // pass goes on without matches.
        if (ready &&
            corr.MatchRowBack(CPoint{static_cast<int>(p.x), static_cast<int>(p.y)}, p1, 2) &&
            corr.ForwardSimilarity() >= m_.minSimilarity_[level]) {
            p.z = p1.x;
            double offset = 0.0;
            // Sub-pixel refinement waits for the last pass, as earlier results are rounded again
            // when the next grid is scaled.
            if (lastPass && m_.refine_ && corr.RefineRow(1, p1.x, offset))
                p.z += offset;
        } else {
            p.selected = 1;
            p.mark = -1;
        }
    }
    return true;
}

// Matches the valid points by least squares at one level: a whole-pixel search from left to right,
// the same search back as a check, then an optional refinement. Run must have filled the slope
// vectors for the current grid.
bool CSurfaceRun::MatchLsm(int level, int step) {
    const int s = 1 << level;
    const CPoint left = m_.greySize_[0][level];
    const CPoint right = m_.greySize_[1][level];
    // Width of the backward search in level pixels, two grid steps but at least 1: step 40 at
    // reduction 4 gives 20.
    const int h = std::max(1, 2 * RoundToInt(static_cast<double>(step) / s));
    const CPoint tmpl = m_.templateSize_[level];
    CLsmMatcher forward;
    CLsmMatcher backward;
    for (CLsmMatcher* lsm : {&forward, &backward}) {
        lsm->SetMinContrast(static_cast<int>(m_.minContrast_));
        lsm->SetGreyRange(m_.lowGrey_, m_.highGrey_);
    }
    forward.SetImages(m_.grey_[0][level].data(), left.x, left.y, m_.grey_[1][level].data(), right.x,
                      right.y);
    backward.SetImages(m_.grey_[1][level].data(), right.x, right.y, m_.grey_[0][level].data(),
                       left.x, left.y);
    for (size_t n = 0; n < out_.size(); ++n) {
        CXYZ& p = out_[n];
        if (p.selected != 0)
            continue;
        if (!Progress(static_cast<int>(n)))
            return false;
        const double a11 = slopeX_[n];
        const double a12 = slopeY_[n];
        // The slope in x becomes the window's x-scale and a divisor below. A zero or negative one
        // would mean a collapsed or mirrored window, so the point fails.
        bool ok = hasSlope_[n] && a11 > 0.0;
        const CPoint at{static_cast<int>(p.x), static_cast<int>(p.y)};
        // The right image's row: the left one's, or shifted by the row parallax.
        const int row = kind_ == kLsm ? at.y : at.y + RoundToInt(p.v);
        const int backHeight = kind_ == kLsm ? 1 : 3;
        double zd = 0.0;
        double y = 0.0;
        if (ok) {
            forward.SetInitialAffine(a11, a12, 0.0, 0.0, 1.0, 0.0);
            // Distances in the right image are a11 times those in the left, and the search width
            // follows: h = 20 with a11 = 0.8 gives 16, that is 8 columns to either side. The
            // minimum of 3 keeps one column on both sides.
            ok = forward.SetWindows(tmpl, std::max(3, static_cast<int>(h * a11)), 1) &&
                 forward.SearchDifferenceRow(at, CPoint{static_cast<int>(p.z), row}, zd, y);
        }
        if (ok) {
            double bx = 0.0;
            // The inverse of the forward shape. For a11 = 0.8 and a12 = 0.2 it is 1.25 and -0.25:
            // offset k = 4, i = 2 maps to 3.6, and 1.25 * 3.6 - 0.25 * 2 leads back to 4.
            backward.SetInitialAffine(1.0 / a11, -a12 / a11, 0.0, 0.0, 1.0, 0.0);
            ok = backward.SetWindows(tmpl, h, backHeight) &&
                 backward.SearchDifferenceRow(CPoint{RoundToInt(zd), row}, at, bx, y) &&
                 std::fabs(bx - at.x) <= 2;
        }
        if (ok && m_.refine_) {
            double z = 0.0;
            if (kind_ == kParallax) {
                forward.SetInitialAffine(a11, a12, 0.0, 0.0, 1.0, 0.0);
                // Extents of 3 and 1 give three starts on one row, at -1, 0 and +1 around the
                // whole-pixel match.
                ok = forward.SetWindows(tmpl, 3, 1) &&
                     forward.SearchAffine(at, CPoint{RoundToInt(zd), row}, z, y) &&
                     std::fabs(y - row) <= 1;
                if (ok) {
                    p.v = static_cast<float>(y - at.y);
                    // Summed in level pixels; Run forms the mean and multiplies it by the
                    // reduction.
                    parallaxSum_ += y - at.y;
                    ++parallaxCount_;
                }
            } else {
                // The initial shape set for the forward search still holds, since that search does
                // not change it.
                ok = forward.SetWindows(tmpl, 3, 1) &&
                     forward.SearchAlongRow(at, CPoint{RoundToInt(zd), row}, z, y);
            }
            zd = z;
        }
        if (ok) {
            p.z = zd;
        } else {
            // z keeps the prediction here, but the point no longer feeds the next TIN.
            p.selected = 1;
        }
    }
    return true;
}

// Repeats predict, match and check while the grid step halves down to baseStep and the pyramid
// level falls to 0. Surviving points of one pass form the prediction of the next. Returns 0 on
// unusable input, on a cancel, or if no pass could be built.
int CSurfaceRun::Run() {
    m_.cancelled_ = 0;
    if (!m_.HasLevelCopies() || in_.baseStep <= 0 || !in_.region || in_.region->GetCount() <= 2)
        return 0;
    if (kind_ != kParallax) {
        if (!in_.modeFlag1 && !in_.modeFlag2)
            return 0;
        if (in_.modeFlag2 && !m_.EdgePrepass())
            return 0;
    }
    region_ = *in_.region;
    region_.MakeCounterClockwise();
    out_.clear();
    const auto started = std::chrono::steady_clock::now();

    int low = 0;
    int high = 0;
    ParallaxRange(low, high);
    m_.SetSearchRange(low, high);
    if (m_.progress_) {
        m_.progress_->SetRange(0, 100);
        m_.progress_->SetStatus(kind_ == kParallax ? kCheckingParallax : kMeasuringSurface);
    }

    double xmin, xmax, ymin, ymax, zmin, zmax;
    region_.GetExtent(xmin, xmax, ymin, ymax, zmin, zmax);
    const double side = std::max(xmax - xmin, ymax - ymin);
    int step = in_.baseStep;
    int doublings = 0;
    // Doubles the step until it covers the region's longer side: base 10 and side 300 give 320
    // after 5 doublings. The first pass halves it at once and so begins at 160.
    while (step < side) {
        step *= 2;
        ++doublings;
    }
    const int passLimit = (doublings + 1) * 10;
    int v = m_.levelCount_ - 1;
    int completed = 0;
    for (int pass = 0; pass < passLimit; ++pass) {
        step = std::max(step / 2, in_.baseStep);
        // Goes one level finer when the step falls below 10 level pixels or has reached the base.
        // With base 10, four levels and a first step of 160, the passes run at step 160 and 80 on
        // level 3, 40 on level 2, 20 on level 1 and 10 on level 0.
        if ((step >> v) < 10 || step == in_.baseStep)
            v = std::max(0, v - 1);
        // Once the step is at its base, each further pass lowers the level by one until this
        // holds; passLimit is the upper bound.
        const bool lastPass = v == 0 && step == in_.baseStep;
        const int s = 1 << v;

        CTin tin;
        // The first points help while there is little else to predict from; later passes rely on
        // the matches, unless fewer than three are valid or the parallax range is smaller than the
        // step.
        const bool withFirst = completed == 0 || ValidCount() < 3 || m_.parallaxRange_ < step;
        bool built = BuildPredictionTin(tin, withFirst) && BuildGrid(step, tin);
        if (built && kind_ != kCorr) {
            // The slope of the predicted surface starts each window's shape.
            CTin shape;
            // Maps grid points to TIN vertices; -1 stands for points outside the region, which get
            // no slope.
            std::vector<int> index(out_.size(), -1);
            for (size_t n = 0; n < out_.size(); ++n)
                if (out_[n].selected == 0)
                    index[n] = shape.AddPoint(out_[n].x, out_[n].y, out_[n].z);
            slopeX_.assign(out_.size(), 0.0);
            slopeY_.assign(out_.size(), 0.0);
            hasSlope_.assign(out_.size(), 0);
            if (shape.Build(0.0) && shape.ComputeNormals()) {
                for (size_t n = 0; n < out_.size(); ++n) {
                    if (index[n] < 0 || index[n] >= shape.vertexNormals.GetSize())
                        continue;
                    const CXYZ0F& normal = shape.vertexNormals.At(index[n]);
                    if (normal.z == 0.0f)
                        continue;
                    // On a plane the slope dz/dx is -nx / nz: a normal of (-0.8, 0, 1) gives 0.8.
                    // A normal with z = 0 was skipped above, as it would divide by zero.
                    slopeX_[n] = -normal.x / normal.z;
                    slopeY_[n] = -normal.y / normal.z;
                    hasSlope_[n] = 1;
                }
            } else {
                built = false;
            }
            for (CXYZ& p : out_)
                p.v = static_cast<float>(rowParallax_);
            // Cleared for each pass, because the sums are in pixels of that pass's level.
            parallaxSum_ = 0.0;
            parallaxCount_ = 0;
        }
        if (built) {
            if (m_.progress_) {
                m_.progress_->SetStatus(
                    kind_ == kParallax
                        ? platform::FillMessage(kCheckingParallaxPass, std::to_string(s))
                        : platform::FillMessage(kMeasuringPass,
                                                {std::to_string(s), std::to_string(ValidCount())}));
                m_.progress_->SetRange(0, static_cast<int>(out_.size()));
            }
            for (CXYZ& p : out_) {
                // Rounding moves a point onto the level's pixel raster: at reduction 8, x = 163
                // becomes 20 and returns as 160.
                p.x = RoundToInt(p.x / s);
                p.y = RoundToInt(p.y / s);
                p.z = RoundToInt(p.z / s);
                p.v = static_cast<float>(p.v / s);
            }
            const bool matched = kind_ == kCorr ? MatchCorr(v, step, lastPass) : MatchLsm(v, step);
            // Scaled back before the result is tested, so even a cancelled run leaves its points
            // in full-size pixels.
            for (CXYZ& p : out_) {
                p.x *= s;
                p.y *= s;
                p.z *= s;
                p.v *= static_cast<float>(s);
            }
            // Mean row offset brought to full size; the next pass starts its points from it. If
            // none was measured, the previous value stays.
            if (kind_ == kParallax && parallaxCount_ > 0)
                rowParallax_ = parallaxSum_ / parallaxCount_ * s;
            if (!matched)
                return 0;
            if (!CheckSurface(step, tin))
                return 0;
            if (kind_ == kLsm || kind_ == kLsmY)
                RemoveIsolated();
            ++completed;
        }
        if (lastPass)
            break;
    }
    if (completed == 0)
        return 0;
    if (kind_ != kCorr) {
        char text[64];
        std::snprintf(
            text, sizeof text, "Process time : %le[s]",
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        m_.message_ = text;
    }
    return 1;
}

// Smooths level 0 of image 0 and runs an edge detector on it, with both thresholds derived from
// the image. Failure stops the surface run that asked for it.
bool CAreaMatcher::EdgePrepass() {
    if (grey_[0][0].empty())
        return false;
    const CPoint size = greySize_[0][0];
    try {
        // Works on a copy, because the filters get the buffer to process while the matching still
        // needs the plain greys.
        extra_ = grey_[0][0];
    } catch (const std::bad_alloc&) {
        return false;
    }
    CGaussFilter gauss;
    if (!gauss.Smooth(extra_.data(), size.x, size.y, 2.0))
        return false;
    CCannyEdge canny;
    const int b = canny.EstimateThreshold(extra_.data(), size.x, size.y);
    if (b < 0)
        return false;
    canny.SetParams(b, 2 * b, 15, 1, 0);
    if (!canny.Detect(extra_.data(), size.x, size.y))
        return false;
    // edge_ is replaced after the last step has succeeded, so a failure leaves its former content.
    edge_ = extra_;
    return true;
}

int CAreaMatcher::MeasureSurfaceCorr(const SurfaceInput& in, std::vector<CXYZ>& out) {
    return CSurfaceRun(*this, in, CSurfaceRun::kCorr, out).Run();
}

int CAreaMatcher::MeasureSurfaceLsm(const SurfaceInput& in, std::vector<CXYZ>& out) {
    return CSurfaceRun(*this, in, CSurfaceRun::kLsm, out).Run();
}

// Starts from a row parallax of 0 and reports the run's final value even when 0 is returned, so
// check the return value before using it.
int CAreaMatcher::CheckParallax(const SurfaceInput& in, std::vector<CXYZ>& out,
                                double& rowParallax) {
    CSurfaceRun run(*this, in, CSurfaceRun::kParallax, out);
    const int ok = run.Run();
    rowParallax = run.RowParallax();
    return ok;
}

// Takes a row parallax in full-size pixels, such as CheckParallax delivers, and searches the right
// image on rows shifted by it.
int CAreaMatcher::MeasureSurfaceLsmY(const SurfaceInput& in, std::vector<CXYZ>& out,
                                     double rowParallax) {
    return CSurfaceRun(*this, in, CSurfaceRun::kLsmY, out, rowParallax).Run();
}
