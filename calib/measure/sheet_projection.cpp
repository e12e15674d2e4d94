// Standard marks and the sheet's projective transform: mark template sizes from the
// centring, plane coordinates, the eight-parameter fit and the projection of the sheet's
// control points into the image.
#include <cmath>

#include "calib/core/obeq.h"
#include "calib/measure/auto2d_data.h"
#include "calib/measure/measure_messages.h"

namespace lensfit {

// Derives a mark's template and search sizes from the target size of the latest centring, so it
// must follow that mark's own FindTargetCentre. The template side is made odd to have a middle
// pixel: a target size of 10 gives 12, raised to 13, and a search size of 2 * (39 / 2) = 38.
bool CAuto2DData::SetMarkTemplateSize(int mark) {
    if (mark < 1 || mark > 4)
        return false;
    const int t = static_cast<int>(1.2 * lastTargetSize_);
    const int size = t % 2 == 1 ? t : t + 1;
    markTemplateSize_[mark] = size;
    markSearchSize_[mark] = 2 * (3 * size / 2);
    return true;
}

void CAuto2DData::RefineStandardMarks() {
    for (int k = 1; k <= 4; ++k) {
        CPoint2D* p = FindPoint(k);
        if (!p) {
            // Size 0 means that the mark has no template, which is what CheckMarkTemplates tests
            // for.
            markTemplateSize_[k] = markSearchSize_[k] = 0;
            continue;
        }
        double cx = 0.0, cy = 0.0;
        bool found = FindTargetCentre(p->x, p->y, cx, cy);
        // Tries again from the 25 whole-pixel offsets within two pixels of the point, row by row,
        // and keeps the first that succeeds.
        for (int dy = -2; dy <= 2 && !found; ++dy)
            for (int dx = -2; dx <= 2 && !found; ++dx)
                found = FindTargetCentre(p->x + dx, p->y + dy, cx, cy);
        if (found) {
            SetMarkTemplateSize(k);
            p = FindPoint(k);
            p->x = cx;
            p->y = cy;
            p->flag = kFlagValid;
        } else {
            markTemplateSize_[k] = markSearchSize_[k] = 0;
        }
    }
}

// Takes away the template of a mark whose window would reach over the image edge. It fails only
// when no mark keeps a template: with three marks and one missing it still returns true.
bool CAuto2DData::CheckMarkTemplates() {
    const DibPoint size = image_.GetDimensions();
    int missing = 0, marks = 0;
    for (const CPoint2D& p : points_) {
        if (p.number < 1 || p.number > 4)
            continue;
        ++marks;
        const int t = markTemplateSize_[p.number];
        if (t > 0) {
            const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
            // With t = 13 in an image 100 pixels wide, x may run from 6 to 92.
            if (t / 2 <= x && x < size.x - t / 2 - 1 && t / 2 <= y && y < size.y - t / 2 - 1)
                continue;
            markTemplateSize_[p.number] = markSearchSize_[p.number] = 0;
        }
        ++missing;
    }
    // Without any mark template nothing can be matched, also when fewer than four marks
    // lie in the photograph.
    if (missing == 4 || (marks > 0 && missing == marks) || marks == 0) {
        ShowMeasureMessage(
            MeasureState().fullAuto ? kMsgNoTemplateImage : kMsgMeasureWithAutoAdjust,
            platform::PromptIcon::Error);
        return false;
    }
    return true;
}

// A null result has two meanings: without a project the message has already been shown, while a
// number that is not on the sheet is passed over silently.
const CPoint3D* CAuto2DData::FindControlPoint(int number) const {
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return nullptr;
    }
    for (const CPoint3D& c : project_->GetControlPoints())
        if (c.number == number)
            return &c;
    return nullptr;
}

// Converts the valid points that have a control point to plane coordinates, with the origin at the
// image centre and y pointing up. The others are dropped, so an index into plane can differ from
// the index into points.
int CAuto2DData::PointsToPlane(int width, int height, const std::vector<CPoint2D>& points,
                               std::vector<CPoint2D>& plane) const {
    plane.clear();
    for (const CPoint2D& p : points) {
        if (p.flag != kFlagValid)
            continue;
        if (!FindControlPoint(p.number)) {
            if (project_)
                ShowMeasureNumberMessage(kMsgNoControlPoint, p.number);
            continue;
        }
        // Coordinates are cut to whole pixels first: in a 640 x 480 image, the point (400.7,
        // 100.9) becomes 80 and 140 times kFitScale.
        const double x = (static_cast<int>(p.x) - width / 2) * kFitScale;
        const double y = (height - static_cast<int>(p.y) - height / 2) * kFitScale;
        plane.emplace_back(p.number, x, y, p.flag, 0.0);
    }
    return static_cast<int>(plane.size());
}

namespace {

// Least squares of the eight coefficients from plane points and their control points.
bool SolveProjective(const CAuto2DData& data, const std::vector<CPoint2D>& plane, size_t first,
                     size_t count, std::array<double, 9>& a) {
    if (first + count > plane.size())
        return false;
    // Two equations a point, and nine columns: the eight coefficients and the right-hand side.
    CObeq eq(static_cast<int>(2 * count), 9);
    int row = 0;
    for (size_t i = first; i < first + count; ++i) {
        const CPoint2D& p = plane[i];
        const CPoint3D* c = data.FindControlPoint(p.number);
        if (!c)
            return false;
        const double X = c->x, Y = c->y;
        // The projection p.x = (a0 X + a1 Y + a2) / (a6 X + a7 Y + 1), multiplied by its
        // denominator, is linear in the coefficients; the terms with a6 and a7 move to the left
        // and p.x stays on the right. The next row does the same for p.y.
        const double r0[9] = {X, Y, 1, 0, 0, 0, -p.x * X, -p.x * Y, p.x};
        const double r1[9] = {0, 0, 0, X, Y, 1, -p.y * X, -p.y * Y, p.y};
        for (int j = 0; j < 9; ++j) {
            eq.SetCoef(row, j, r0[j]);
            eq.SetCoef(row + 1, j, r1[j]);
        }
        row += 2;
    }
    // The coefficients are written only after a successful solution, so a failure leaves the
    // caller's array as it was.
    if (!eq.Solve())
        return false;
    for (int j = 0; j < 8; ++j)
        a[static_cast<size_t>(j)] = eq.GetSolution(j);
    a[8] = 0.0;
    return true;
}

}  // namespace

// Fits all plane points together. It does not check that there are enough of them; callers compare
// the count from PointsToPlane first.
bool CAuto2DData::FitProjective(const std::vector<CPoint2D>& plane,
                                std::array<double, 9>& a) const {
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return false;
    }
    return SolveProjective(*this, plane, 0, plane.size(), a);
}

bool CAuto2DData::FitProjectiveFive(const std::vector<CPoint2D>& plane, std::array<double, 9>& a,
                                    int first) const {
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return false;
    }
    // Cast to size_t, -1 would become the largest value, and adding 5 would wrap round to 4 and
    // could pass the range check in SolveProjective.
    if (first < 0)
        return false;
    return SolveProjective(*this, plane, static_cast<size_t>(first), 5, a);
}

// The results are plane coordinates, not pixels; PlaneToPixel has to follow before they are
// compared with image points.
bool CAuto2DData::ProjectControlPoints(const std::array<double, 9>& a,
                                       std::vector<CPoint2D>& projected) const {
    projected.clear();
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return false;
    }
    for (const CPoint3D& c : project_->GetControlPoints()) {
        double d = a[6] * c.x + a[7] * c.y + 1.0;
        // Only an exact zero is replaced, to keep the divisions below defined.
        if (d == 0.0)
            d = 2e-8;
        const double x = (a[0] * c.x + a[1] * c.y + a[2]) / d;
        const double y = (a[3] * c.x + a[4] * c.y + a[5]) / d;
        projected.emplace_back(c.number, x, y, 0, 0.0);
    }
    return true;
}

// Tests the transform at the mean position of the control points and returns true when it squeezes
// the sheet there almost to a line. Without control points it also returns true, so a caller
// rejects the fit.
bool CAuto2DData::FoldsTheSheet(const std::array<double, 9>& a) const {
    if (!project_ || project_->GetControlPoints().empty())
        return true;
    double cx = 0.0, cy = 0.0;
    for (const CPoint3D& c : project_->GetControlPoints()) {
        cx += c.x;
        cy += c.y;
    }
    cx /= static_cast<double>(project_->GetControlPoints().size());
    cy /= static_cast<double>(project_->GetControlPoints().size());
    const double d = a[6] * cx + a[7] * cy + 1.0;
    // Written as a negated comparison so that a NaN is rejected as well, as in the last line of
    // this method.
    if (!(std::abs(d) > 1e-12))
        return true;
    const double x = (a[0] * cx + a[1] * cy + a[2]) / d;
    const double y = (a[3] * cx + a[4] * cy + a[5]) / d;
    // The local map's area scale against its squared length scale: 1 for a square-on
    // view, cos of the viewing angle and more for an oblique one, 0 for a line.
    const double jxx = (a[0] - x * a[6]) / d, jxy = (a[1] - x * a[7]) / d;
    // Partial derivatives of the projected position by the quotient rule, for example dy/dX = (a3
    // - y a6) / d.
    const double jyx = (a[3] - y * a[6]) / d, jyy = (a[4] - y * a[7]) / d;
    const double lengths = 0.5 * (jxx * jxx + jxy * jxy + jyx * jyx + jyy * jyy);
    // For jxx = jyy = 2 and no cross terms, lengths and area are both 4. With jyy = 0.004 the area
    // is 0.008 against about 2 for lengths, under the limit of 0.01, and the fit is refused.
    const double area = std::abs(jxx * jyy - jxy * jyx);
    return !(lengths > 0.0) || !(area > 0.01 * lengths);
}

// Undoes the scaling and shift of PointsToPlane, but not its cutting to whole pixels. The halves
// must stay integer divisions in both, or odd image sizes would shift by half a pixel.
void CAuto2DData::PlaneToPixel(int width, int height, double px, double py, double& x, double& y) {
    x = px / kFitScale + width / 2;
    y = height - py / kFitScale - height / 2;
}

int CAuto2DData::AddProjectedTargets(int width, int height,
                                     const std::vector<CPoint2D>& projected) {
    // The old points go first, the measured standard marks included, so projected must not be the
    // point list itself.
    DeleteAllPoints();
    int added = 0;
    for (const CPoint2D& p : projected) {
        // Leaves numbers 1 to 5 and those from 100 up; the negative numbers that the recognition
        // gives to side marks are skipped.
        if (p.number <= 0 || (p.number >= 6 && p.number <= 99))
            continue;
        double x = 0.0, y = 0.0;
        PlaneToPixel(width, height, p.x, p.y, x, y);
        if (!(x >= 0.0 && x <= width && y >= 0.0 && y <= height))
            continue;
        if (AddPoint(p.number, x, y, kFlagValid, 0.0))
            ++added;
    }
    if (added == 0)
        ShowMeasureMessage(kMsgAllOutside);
    targetsProjected_ = added > 0;
    return added;
}

namespace {

// Sums the pixel distances between points and the projected points of the same number. A point
// without a partner adds nothing to the sum, yet the callers' divisors still count it, which
// lowers the mean.
double ResidualOver(const std::vector<CPoint2D>& points, size_t first, size_t count, int width,
                    int height, const std::vector<CPoint2D>& projected, double divisor) {
    double sum = 0.0;
    for (size_t i = first; i < first + count && i < points.size(); ++i) {
        for (const CPoint2D& q : projected) {
            if (q.number != points[i].number)
                continue;
            double x = 0.0, y = 0.0;
            CAuto2DData::PlaneToPixel(width, height, q.x, q.y, x, y);
            sum += std::hypot(x - points[i].x, y - points[i].y);
            break;
        }
    }
    return divisor > 0.0 ? sum / divisor : 0.0;
}

}  // namespace

double CAuto2DData::MeanResidual(int width, int height,
                                 const std::vector<CPoint2D>& projected) const {
    return ResidualOver(points_, 0, points_.size(), width, height, projected,
                        static_cast<double>(points_.size()));
}

// Divides by 5 even when fewer than five points are left from first on.
double CAuto2DData::GroupResidual(int width, int height, const std::vector<CPoint2D>& projected,
                                  int first) const {
    if (first < 0)
        return 0.0;
    return ResidualOver(points_, static_cast<size_t>(first), 5, width, height, projected, 5.0);
}

double CAuto2DData::ValidShare() const {
    if (!project_)
        return 0.0;
    // The size is made signed before the subtraction, so a small sheet gives a negative divisor
    // instead of a huge one. With 40 control points beyond kSideMarkCount, 30 valid points give
    // 0.75.
    const int divisor = static_cast<int>(project_->GetControlPoints().size()) - kSideMarkCount;
    // A sheet of no more than its side marks has no target to share.
    return divisor > 0 ? static_cast<double>(CountValidPoints()) / divisor : 0.0;
}

// Returns 1 on success, 0 when something needed is missing or the fit fails, and -1 when too few
// targets fall inside the image. In the last case the projected targets have already replaced the
// measured points.
int CAuto2DData::ProjectFromStandardMarks() {
    if (!HasImage()) {
        ShowMeasureMessage(kMsgNoImageData);
        return 0;
    }
    if (!project_) {
        ShowMeasureMessage(kMsgNoProject);
        return 0;
    }
    if (project_->GetControlPoints().size() <= 3) {
        ShowMeasureMessage(kMsgControlPointsInsufficient);
        return 0;
    }
    const DibPoint size = image_.GetDimensions();
    std::vector<CPoint2D> plane;
    if (PointsToPlane(size.x, size.y, points_, plane) < 4) {
        ShowMeasureMessage(kMsgFourPointsNeeded);
        return 0;
    }
    std::vector<CPoint2D> projected;
    if (!FitProjective(plane, coefficients_) || !ProjectControlPoints(coefficients_, projected))
        return 0;
    AddProjectedTargets(size.x, size.y, projected);
    if (ValidShare() < kMinValidShare) {
        ShowMeasureMessage(MeasureState().continuousCounter >= 1 ? kMsgContinuousInsufficient
                                                                 : kMsgInsufficient);
        return -1;
    }
    searchFrame_ = 1;
    FitViewToImage();
    UpdateViews();
    return 1;
}

}  // namespace lensfit
