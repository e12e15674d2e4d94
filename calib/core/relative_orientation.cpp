/*
 * Orients two overlapping photos to each other from points measured in both, by least squares on
 * the coplanarity condition, in a model whose base is one unit along x. SetStereoPair must come
 * first, since it clears the record and pairs the points; a search or RunFromZero then sets start
 * angles with SetRotationModel and calls Adjust. On convergence Adjust hands over to
 * ComputeModelPoints, which intersects the pairs and rates the result by y-parallax. The rotations
 * and their transposes left behind serve the photo, normal and model conversions, and WriteReport
 * prints the result.
 */
#include "calib/core/relative_orientation.h"

#include <cfloat>
#include <cmath>

#include "calib/core/core_messages.h"
#include "calib/core/resection.h"
#include "calib/core/text_io.h"
#include "lsq/least_squares.h"
#include "platform/base/text.h"

namespace lensfit {

namespace {

constexpr double kHalfPi = 1.5707963267948966;

// The first-image and second-image kappa starts of the search, in degrees.
constexpr double kKappaStarts[] = {0.0, 90.0, -90.0, 180.0};

// (row 2 . v, row 3 . v) of a derivative given as rows 2 and 3.
void RowsTimes(const std::array<double, 6>& d, const CXYZ& v, double& y, double& z) {
    y = d[0] * v.x + d[1] * v.y + d[2] * v.z;
    z = d[3] * v.x + d[4] * v.y + d[5] * v.z;
}

// A name right-aligned in a field of the given width counted in code-page bytes, as a
// printf "%8s" of the stored file would.
std::string RightAligned(const std::string& text, size_t width) {
    // A short name is padded in front, so "P1" in a field of 8 gets six blanks; a longer name is
    // returned whole, never cut.
    const size_t length = platform::CodePageLength(text);
    return length >= width ? text : std::string(width - length, ' ') + text;
}

}  // namespace

void CRelOri::Reset() {
    leftName.clear();
    rightName.clear();
    leftFocal = 0.0;
    rightFocal = 0.0;
    leftPoints.clear();
    rightPoints.clear();
    iterationLimit = 20.0;
    residualFloor = 1e-12;
    changeLimit = 0.001;
    sdLimit = DBL_MAX;
    leftAngles = CWPK();
    rightAngles = CWPK();
    leftRot.SetIdentity();
    rightRot.SetIdentity();
    leftRotT.SetIdentity();
    rightRotT.SetIdentity();
    modelPoints.clear();
    yParallaxes.clear();
    yParallaxSd = -1.0;
    maxYParallax = 0.0;
    computed = 0;
    leftCentre.Clear();
    rightCentre.Clear();
    // The base is fixed to one unit along x, so model coordinates are in base lengths.
    rightCentre.x = 1.0;
    stripLevel = 0;
    stripScale = 1.0;
    stripRot.SetIdentity();
    stripRotInv.SetIdentity();
    stripShift.Clear();
    rotationType = 3;
    normalDistance = 0.0;
}

void CRelOri::SetRotationModel(int type, const CWPK& left, const CWPK& right) {
    rotationType = type;
    leftAngles = left;
    rightAngles = right;
    leftRot.FromAngles(type, leftAngles);
    rightRot.FromAngles(type, rightAngles);
    // The transposes and model points belong to a finished adjustment, so they are cleared until
    // Adjust converges again; the paired points and focal lengths stay.
    leftRotT.SetIdentity();
    rightRotT.SetIdentity();
    modelPoints.clear();
    yParallaxes.clear();
    yParallaxSd = -1.0;
    computed = 0;
    maxYParallax = 0.0;
}

int CRelOri::MatchPassPoints(const std::vector<CXYZ>& a, const std::vector<CXYZ>& b) {
    leftPoints.clear();
    rightPoints.clear();
    modelPoints.clear();
    yParallaxes.clear();
    for (const CXYZ& p : a) {
        for (const CXYZ& q : b) {
            if (q.name == p.name) {
                leftPoints.push_back(p);
                rightPoints.push_back(q);
            }
        }
    }
    return static_cast<int>(leftPoints.size());
}

bool CRelOri::SetStereoPair(const std::string& left, const std::string& right, double leftF,
                            double rightF, const std::vector<CXYZ>& leftList,
                            const std::vector<CXYZ>& rightList) {
    Reset();
    leftName = left;
    rightName = right;
    leftFocal = leftF;
    rightFocal = rightF;
    // Both normal images share the shorter focal length, so that their points lie in one plane; 50
    // and 35 give 35.
    normalDistance = rightF < leftF ? rightF : leftF;
    // Five unknowns need five points; the sixth gives the redundancy that makes the y-parallax a
    // check.
    if (MatchPassPoints(leftList, rightList) >= 6)
        return true;
    ShowCoreMessage(kMsgPassPointsNeeded);
    return false;
}

bool CRelOri::GetPartials(int type, double omega, double phi, double kappa,
                          std::array<double, 6>& dOmega, std::array<double, 6>& dPhi,
                          std::array<double, 6>& dKappa) {
    CRot d[3];
    if (!CSinOri::RotationDerivatives(type, CWPK(omega, phi, kappa), d[0], d[1], d[2]))
        return false;
    std::array<double, 6>* out[3] = {&dOmega, &dPhi, &dKappa};
    for (int k = 0; k < 3; ++k) {
        // Only rows 2 and 3 are copied, entries 3 to 8 of the matrix: with the base along x the
        // coplanarity condition contains no x component.
        for (int i = 0; i < 6; ++i)
            (*out[k])[static_cast<size_t>(i)] = d[k].r[static_cast<size_t>(3 + i)];
    }
    return true;
}

// Gauss-Newton iteration over five angles: phi and kappa of the left photo, omega, phi and kappa
// of the right. The left omega is not adjusted, because turning both photos together about the
// base does not change the condition. Returns true only when the iteration converges, the angles
// are in range and ComputeModelPoints accepts the points.
bool CRelOri::Adjust() {
    if (rotationType != 3 && rotationType != 4)
        return false;
    leftRot.FromAngles(rotationType, leftAngles);
    rightRot.FromAngles(rotationType, rightAngles);
    const size_t n = leftPoints.size();
    if (n != rightPoints.size())
        return false;
    CLeastSq lsq(static_cast<int>(n), 5);
    double previous = DBL_MAX;
    for (int k = 0;;) {
        lsq.Rewind();
        std::array<double, 6> l[3];
        std::array<double, 6> r[3];
        GetPartials(rotationType, leftAngles.omega, leftAngles.phi, leftAngles.kappa, l[0], l[1],
                    l[2]);
        GetPartials(rotationType, rightAngles.omega, rightAngles.phi, rightAngles.kappa, r[0], r[1],
                    r[2]);
        for (size_t j = 0; j < n; ++j) {
            const CXYZ p1(leftPoints[j].x, leftPoints[j].y, -leftFocal);
            const CXYZ p2(rightPoints[j].x, rightPoints[j].y, -rightFocal);
            const CXYZ u1 = leftRot.MultiplyPoint(p1);
            const CXYZ u2 = rightRot.MultiplyPoint(p2);
            // The triple product of the base (1, 0, 0) and the two rays, which is 0 when all three
            // lie in one plane.
            const double f = u1.y * u2.z - u1.z * u2.y;
            double y, z;
            RowsTimes(l[1], p1, y, z);
            lsq.SetCoef(0, y * u2.z - z * u2.y);
            RowsTimes(l[2], p1, y, z);
            lsq.SetCoef(1, y * u2.z - z * u2.y);
            for (int a = 0; a < 3; ++a) {
                RowsTimes(r[a], p2, y, z);
                lsq.SetCoef(2 + a, u1.y * z - u1.z * y);
            }
            // The constant is the negated misclosure, so the solution is the correction to add to
            // the angles.
            lsq.SetCoef(5, -f);
        }
        if (!lsq.SolveWithTiming())
            return false;
        leftAngles.phi += lsq.GetSolution(0);
        leftAngles.kappa += lsq.GetSolution(1);
        rightAngles.omega += lsq.GetSolution(2);
        rightAngles.phi += lsq.GetSolution(3);
        rightAngles.kappa += lsq.GetSolution(4);
        leftRot.FromAngles(rotationType, leftAngles);
        rightRot.FromAngles(rotationType, rightAngles);

        const double s = lsq.GetResidualSquareSum();
        // The first pass compares with DBL_MAX, giving a ratio near 1, so it can stop only through
        // residualFloor. Later a drop from 4.000 to 3.997 is a ratio of 0.00075 and ends the
        // iteration under the default limit of 0.001.
        if (s < residualFloor || std::fabs(s - previous) / previous < changeLimit) {
            leftAngles.NormalizeAngles();
            rightAngles.NormalizeAngles();
            leftRot.FromAngles(rotationType, leftAngles);
            rightRot.FromAngles(rotationType, rightAngles);
            leftRotT = leftRot;
            leftRotT.Transpose();
            rightRotT = rightRot;
            rightRotT.Transpose();
            // An omega or phi beyond 90 degrees means a camera turned away from the scene and is
            // rejected; kappa may take any value, since photos can be turned in their own plane.
            if (std::fabs(rightAngles.omega) > kHalfPi || std::fabs(leftAngles.phi) > kHalfPi ||
                std::fabs(rightAngles.phi) > kHalfPi)
                return false;
            return ComputeModelPoints();
        }
        ++k;
        if (k > iterationLimit)
            return false;
        previous = s;
    }
}

void CRelOri::ConvertToType4() {
    rotationType = 4;
    // The matrices stay as they are; only the angles describing them are worked out anew, so the
    // transposes and model points remain valid.
    leftRot.ToAngles(4, leftAngles);
    rightRot.ToAngles(4, rightAngles);
}

int CRelOri::RunFromZero(int type) {
    SetRotationModel(type, CWPK(), CWPK());
    computed = Adjust() ? 1 : 0;
    if (computed && rotationType != 4)
        ConvertToType4();
    return computed;
}

// Tries each type with 4 x 4 kappa pairs, 32 starts for two types, and remembers the start with
// the smallest y-parallax deviation rather than its result. Each SetRotationModel call wipes the
// previous outcome, so the winning start has to be adjusted again at the end. Of equal deviations
// the first one wins.
int CRelOri::Search(const int* types, int typeCount) {
    double best = DBL_MAX;
    int bestType = 0;
    double bestLeft = 0.0;
    double bestRight = 0.0;
    bool found = false;
    for (int t = 0; t < typeCount; ++t) {
        for (double k1 : kKappaStarts) {
            for (double k2 : kKappaStarts) {
                const double left = k1 * kPi / 180.0;
                const double right = k2 * kPi / 180.0;
                SetRotationModel(types[t], CWPK(0.0, 0.0, left), CWPK(0.0, 0.0, right));
                if (Adjust() && yParallaxSd < best) {
                    best = yParallaxSd;
                    bestType = types[t];
                    bestLeft = left;
                    bestRight = right;
                    found = true;
                }
            }
        }
    }
    if (!found)
        return 0;
    SetRotationModel(bestType, CWPK(0.0, 0.0, bestLeft), CWPK(0.0, 0.0, bestRight));
    computed = Adjust() ? 1 : 0;
    if (computed && rotationType != 4)
        ConvertToType4();
    return computed;
}

int CRelOri::FindStartAngles() {
    static constexpr int kTypes[] = {3, 4};
    return Search(kTypes, 2);
}

int CRelOri::FindStartAnglesForType(int type) {
    return Search(&type, 1);
}

bool CRelOri::ComputeModelPoints() {
    const size_t n = leftPoints.size();
    modelPoints.resize(n);
    yParallaxes.resize(n);
    maxYParallax = 0.0;
    double sum = 0.0;
    for (size_t j = 0; j < n; ++j) {
        if (j >= rightPoints.size() ||
            !IntersectPhotoPair(leftPoints[j], rightPoints[j], modelPoints[j], yParallaxes[j]))
            return false;
        const CXYZ& m = modelPoints[j];
        // Behind the cameras, or farther than 100 base lengths.
        if (m.z >= 0.0 || 1.0 / m.Length() < 0.01)
            return false;
        const double v = yParallaxes[j];
        if (std::fabs(v) > std::fabs(maxYParallax))
            maxYParallax = v;
        sum += v * v;
    }
    // n - 5 is the redundancy after five angles: 15 points divide by 10. With five points or fewer
    // there is none, and 0 is stored instead of dividing by zero.
    yParallaxSd = n > 5 ? std::sqrt(sum / static_cast<double>(n - 5)) : 0.0;
    return yParallaxSd < sdLimit;
}

bool CRelOri::PhotoToNormal(int i, const CXYZ& photo, CXYZ& normal) const {
    if (i != 0 && i != 1)
        return false;
    const double f = i == 0 ? leftFocal : rightFocal;
    const CXYZ q = (i == 0 ? leftRot : rightRot).MultiplyPoint(CXYZ(photo.x, photo.y, -f));
    if (q.z == 0.0)
        return false;
    const double c = normalDistance;
    // Stretches the rotated ray until it meets the plane z = -c; a ray parallel to that plane was
    // turned away above.
    normal.x = q.x * -c / q.z;
    normal.y = q.y * -c / q.z;
    normal.z = -c;
    normal.name = photo.name;
    return true;
}

bool CRelOri::NormalToPhoto(int i, const CXYZ& n, CXYZ& photo) const {
    if (i != 0 && i != 1)
        return false;
    const double f = i == 0 ? leftFocal : rightFocal;
    // Undoes the rotation of PhotoToNormal, which works only after Adjust has converged, since
    // SetRotationModel leaves the transposes at identity.
    const CXYZ q = (i == 0 ? leftRotT : rightRotT).MultiplyPoint(CXYZ(n.x, n.y, -normalDistance));
    if (q.z == 0.0)
        return false;
    photo.x = q.x * -f / q.z;
    photo.y = q.y * -f / q.z;
    photo.z = -f;
    photo.name = n.name;
    return true;
}

bool CRelOri::ParallaxToModel(const CXYZ& left, const CXYZ& right, CXYZ& model,
                              double& yParallax) const {
    yParallax = right.y - left.y;
    const double px = left.x - right.x;
    // Equal x means parallel rays without an intersection; yParallax is already set at this point.
    if (px == 0.0)
        return false;
    model.name = left.name;
    model.x = left.x / px;
    // The two rays rarely meet exactly, so y is the mean of both. With normalDistance 50, left
    // (10, 5) and right (-15, 5.1), px is 25 and the model point (0.4, 0.202, -2), with a
    // y-parallax of 0.1.
    model.y = (right.y / px + left.y / px) * 0.5;
    model.z = -normalDistance / px;
    return true;
}

bool CRelOri::ModelToNormal(const CXYZ& model, CXYZ& left, CXYZ& right) const {
    if (model.z == 0.0)
        return false;
    const double c = normalDistance;
    const double a = c / model.z;
    left.name = model.name;
    left.x = -a * model.x;
    left.y = -a * model.y;
    left.z = -c;
    right.name = model.name;
    // The right camera stands at x = 1, hence -a * (x - 1). Model (0.4, 0.2, -2) with c = 50 gives
    // a = -25, left (10, 5) and right (-15, 5).
    right.x = a - a * model.x;
    right.y = -a * model.y;
    right.z = -c;
    return true;
}

bool CRelOri::ModelToPhotoPair(const CXYZ& model, CXYZ& left, CXYZ& right) const {
    CXYZ nl, nr;
    return ModelToNormal(model, nl, nr) && NormalToPhoto(0, nl, left) &&
           NormalToPhoto(1, nr, right);
}

bool CRelOri::IntersectPhotoPair(const CXYZ& left, const CXYZ& right, CXYZ& model,
                                 double& yParallax) const {
    CXYZ nl, nr;
    if (!PhotoToNormal(0, left, nl) || !PhotoToNormal(1, right, nr))
        return false;
    if (!ParallaxToModel(nl, nr, model, yParallax))
        return false;
    model.name = left.name;
    return true;
}

bool CRelOri::WriteReport(const std::string& path) const {
    const size_t n = leftPoints.size();
    // The report lists every pass point with its model point: without them there is
    // nothing consistent to write.
    if (rightPoints.size() < n || modelPoints.size() < n || yParallaxes.size() < n)
        return false;
    static constexpr double kRadToDeg = 57.29577951308232;
    const std::string stars(64, '*');
    std::string text;
    text += stars + "\n";
    text += std::string(25, ' ') + "相互標定レポート" + std::string(24, ' ') + "\n";
    text += stars + "\n";
    text += "[ モデル名 ] : " + leftName + " - " + rightName + "\n";
    text += "\n[ 焦点距離 ]\n";
    text += FormatText("[ 左 ] : %11.6lf\n", leftFocal);
    text += FormatText("[ 右 ] : %11.6lf\n", rightFocal);
    text += "\n[ 相互標定要素 ]\n";
    const struct {
        const char* label;
        double value;
    } elements[] = {{"ω1", leftAngles.omega},  {"φ1", leftAngles.phi},  {"κ1", leftAngles.kappa},
                    {"ω2", rightAngles.omega}, {"φ2", rightAngles.phi}, {"κ2", rightAngles.kappa}};
    for (const auto& e : elements) {
        text += std::string(" ") + e.label +
                FormatText(":%11.6lf[rad]  %11.6lf[deg]\n", e.value, e.value * kRadToDeg);
    }
    text += "\n[ 回転行列 ]\n";
    for (int side = 0; side < 2; ++side) {
        const CRot& r = side == 0 ? leftRot : rightRot;
        text += side == 0 ? "[ 左 ]\n" : "[ 右 ]\n";
        for (int row = 0; row < 3; ++row)
            text +=
                FormatText("  %11.6lf %11.6lf %11.6lf\n", r.at(row, 0), r.at(row, 1), r.at(row, 2));
    }
    text += FormatText("\n[ パスポイント座標 ] : %d 点\n", static_cast<int>(n));
    for (size_t j = 0; j < n; ++j) {
        const CXYZ& l = leftPoints[j];
        const CXYZ& r = rightPoints[j];
        text += "[ " + RightAligned(l.name, 8) + " ]" +
                FormatText(" xl:%8.3lf yl:%8.3lf xr:%8.3lf yr:%8.3lf  prx:%12.6lf\n", l.x, l.y, r.x,
                           r.y, yParallaxes[j]);
    }
    text += FormatText("[縦視差 S.D] : %12.6lf\n", yParallaxSd);
    text += FormatText("\n[ モデル座標 ] : %d 点\n", static_cast<int>(n));
    for (size_t j = 0; j < n; ++j) {
        const CXYZ& m = modelPoints[j];
        text += "[ " + RightAligned(m.name, 8) + " ]" +
                FormatText(" xm:%8.3lf ym:%8.3lf zm:%8.3lf\n", m.x, m.y, m.z);
    }
    // Everything is gathered in memory first and handed over in one call at the end.
    return WriteTextFile(path, text, kMsgFileAccessError, platform::PromptIcon::Warning);
}

}  // namespace lensfit
