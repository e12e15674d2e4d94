/*
 * Refines image orientations, object points and optionally one common set of camera parameters in
 * a single least-squares adjustment. Init selects images and points and numbers the unknowns as
 * images, camera, points; it must return true before a run. A run loads start values, then repeats
 * a pass and its corrections until sigma0 settles, and only then writes results into the borrowed
 * COrientation. Both solving modes receive the same rows: row mode enters them at full width,
 * while normals mode eliminates most points one by one and recovers them by back-substitution.
 */
#include "orientation/state/bundle_adjust.h"

#include <cfloat>
#include <cmath>

#include "lsq/least_squares.h"
#include "orientation/state/orientation.h"
#include "platform/base/progress.h"
#include "platform/base/prompt.h"
#include "platform/base/time_stamp.h"

namespace {

// Standard deviations, focal lengths and pixel sizes below this count as not given. The test also
// keeps zero out of the divisions that follow.
constexpr double kTiny = 1e-12;
// So large a weight makes the camera constraints hold almost exactly, while they remain ordinary
// rows for the solver.
constexpr double kConstraintWeight = 1e8;
// Inverse powers of this length form paramScales in LoadStartValues, which bring the camera
// columns to similar magnitudes.
constexpr double kR = 14.5;

// One component below the limit is enough to fail. With kTiny this decides whether a point acts as
// control, so a point with a known height alone does not. A NaN component fails as well.
bool AllAtLeast(const CXYZ& s, double limit) {
    return s.x >= limit && s.y >= limit && s.z >= limit;
}

// Partial derivatives of the correction (dx, dy) of the distortion at (u, v) with respect to u
// and v (analytic, from the formulas of CDistortion::Compute).
void DistortionSlopes(const CDistortion& d, double u, double v, double& dxu, double& dxv,
                      double& dyu, double& dyv) {
    // The terms here have to stay in step with CDistortion::Compute. If the two differ, the
    // columns of the distortion centre no longer match the constants of the rows.
    const double* c = d.coef.data();
    const double r2 = u * u + v * v;
    const double r4 = r2 * r2;
    const double r6 = r4 * r2;
    double K = 0.0, Kp = 0.0;  // radial factor and its derivative with respect to r^2
    switch (d.GetType()) {
        case kDistRadial4:
            K = c[0] * r2 + c[1] * r4 + c[2] * r6 + c[3] * r4 * r4;
            Kp = c[0] + 2 * c[1] * r2 + 3 * c[2] * r4 + 4 * c[3] * r6;
            break;
        case kDistRadial2Decentring:
        case kDistRadial2Affine:
            K = c[0] * r2 + c[1] * r4;
            Kp = c[0] + 2 * c[1] * r2;
            break;
        case kDistRadial3Decentring:
            K = c[0] * r2 + c[1] * r4 + c[2] * r6;
            Kp = c[0] + 2 * c[1] * r2 + 3 * c[2] * r4;
            break;
        default:
            // The caller passes uninitialised variables, so the slopes are written even for a type
            // without terms here.
            dxu = dxv = dyu = dyv = 0.0;
            return;
    }
    // The radial part is dx = u * K and dy = v * K with K depending on r^2, so the chain rule adds
    // 2 u * Kp. With only c[0] = 1 at u = 1, v = 2: K = 5 and Kp = 1, so dxu = 7, which equals 3
    // u^2 + v^2.
    dxu = K + 2 * u * u * Kp;
    dxv = 2 * u * v * Kp;
    dyu = 2 * u * v * Kp;
    dyv = K + 2 * v * v * Kp;
    if (d.GetType() == kDistRadial2Decentring || d.GetType() == kDistRadial3Decentring) {
        // The decentring pair follows the radial coefficients: indices 2 and 3 after two of them,
        // 3 and 4 after three.
        const double p1 = d.GetType() == kDistRadial2Decentring ? c[2] : c[3];
        const double p2 = d.GetType() == kDistRadial2Decentring ? c[3] : c[4];
        // Slopes of dx = p1 (3 u^2 + v^2) + 2 p2 u v and dy = 2 p1 u v + p2 (u^2 + 3 v^2).
        dxu += 6 * p1 * u + 2 * p2 * v;
        dxv += 2 * p1 * v + 2 * p2 * u;
        dyu += 2 * p1 * v + 2 * p2 * u;
        dyv += 2 * p1 * u + 6 * p2 * v;
    } else if (d.GetType() == kDistRadial2Affine) {
        // Slopes of the added terms dx = c2 u + c3 v + c4 u v + c5 v^2 and dy = c6 u v + c7 u^2.
        dxu += c[2] + c[4] * v;
        dxv += c[3] + c[4] * u + 2 * c[5] * v;
        dyu += c[6] * v + 2 * c[7] * u;
        dyv += c[6] * u;
    }
}

// Inverse of a symmetric 3x3 matrix (row by row); false when it is not clearly regular.
bool Invert3(const double* m, double* inv) {
    const double c00 = m[4] * m[8] - m[5] * m[7];
    const double c01 = m[5] * m[6] - m[3] * m[8];
    const double c02 = m[3] * m[7] - m[4] * m[6];
    const double det = m[0] * c00 + m[1] * c01 + m[2] * c02;
    // The determinant is also judged against the product of the diagonal, because its size depends
    // on the units. With a diagonal of 1e6 each, the product is 1e18 and the determinant must
    // exceed 1e4.
    const double scale = std::fabs(m[0] * m[4] * m[8]);
    // Written as negated comparisons so that a NaN determinant is rejected too.
    if (!(std::fabs(det) > CLeastSq::kPivotLimit) || !(std::fabs(det) > 1e-14 * scale))
        return false;
    const double id = 1.0 / det;
    // Cofactors divided by the determinant, in transposed positions: c01 goes to row 1, column 0.
    inv[0] = c00 * id;
    inv[1] = (m[2] * m[7] - m[1] * m[8]) * id;
    inv[2] = (m[1] * m[5] - m[2] * m[4]) * id;
    inv[3] = c01 * id;
    inv[4] = (m[0] * m[8] - m[2] * m[6]) * id;
    inv[5] = (m[2] * m[3] - m[0] * m[5]) * id;
    inv[6] = c02 * id;
    inv[7] = (m[1] * m[6] - m[0] * m[7]) * id;
    inv[8] = (m[0] * m[4] - m[1] * m[3]) * id;
    return true;
}

std::string BundleText(unsigned id) {
    return platform::LoadString(id, bundle_text::kTexts);
}

}  // namespace

void CBundleAdjust::Reset() {
    orientation = nullptr;
    cameraModel = 0;
    normalsMode = 1;
    centres.clear();
    angles.clear();
    rotations.clear();
    cameraParams.clear();
    points.clear();
    // Default stop rule: at most 30 passes, and convergence once sigma0 changes by no more than 1
    // percent or drops to 1e-12.
    maxIterations = 30;
    relativeChange = 0.01;
    sigmaLimit = 1e-12;
    redundancy = -1;
    imageIndices.clear();
    pointIndices.clear();
    unknownCount = imageCount = pointCount = imageUnknownCount = cameraParamCount = 0;
    firstImageUnknown = firstCameraUnknown = firstPointUnknown = constraintCount = 0;
    paramScales.clear();
    sigma0 = 0.0;
    passes = 0;
    // The observations of selected point j occupy obsStart_[j] up to but excluding obsStart_[j +
    // 1]. The leading 0 makes this hold for the first point, so the array is always one longer
    // than the point list.
    obsStart_.assign(1, 0);
    obsImage_.clear();
    obsIndex_.clear();
}

// Seven parameters are common to models 1 to 4: x0, y0, fx, fy, the factor p[4] and the distortion
// centre. The distortion coefficients follow, 4, 4, 5 and 8 of them, which gives 11, 11, 12 and
// 15. Any other model has no camera unknowns.
int CBundleAdjust::CameraParamCountOf(int model) const {
    switch (model) {
        case 1:
        case 2:
            return 11;
        case 3:
            return 12;
        case 4:
            return 15;
        default:
            return 0;
    }
}

// Takes images whose oriented value is positive and points whose mark is positive, then fixes the
// numbering that all other methods rely on. A false return can leave the lists partly filled, so a
// run may follow only a true one.
bool CBundleAdjust::Init(COrientation* state, int model, int mode) {
    Reset();
    orientation = state;
    cameraModel = model;
    normalsMode = mode;
    if (!state || state->cameras.empty() || state->images.empty() || state->points.empty())
        return false;
    const int nImages = static_cast<int>(state->images.size());
    for (int i = 0; i < nImages; ++i) {
        if (state->images[i].oriented > 0)
            imageIndices.push_back(i);
    }
    if (imageIndices.empty())
        return false;
    // Each selected point's observations in the selected images, in image order: a pass
    // visits the images that see a point instead of asking every image about every point.
    obsStart_.assign(1, 0);
    obsImage_.clear();
    obsIndex_.clear();
    // The table's row of a point holds its control index, then one entry per image.
    const size_t columns = 1 + state->images.size();
    // If the table does not have exactly one row per point, no point is selected and Init fails
    // further down.
    const bool table = state->pointTable.size() == state->points.size() * columns;
    for (int j = 0; j < static_cast<int>(state->points.size()); ++j) {
        if (state->points[j].mark <= 0 || !table)
            continue;
        // The extra 1 skips the control index. With 3 images a row has 4 entries, so point 2
        // starts at 8 and its images at 9.
        const int* row = state->pointTable.data() + static_cast<size_t>(j) * columns + 1;
        const size_t first = obsImage_.size();
        for (int i = 0; i < static_cast<int>(imageIndices.size()); ++i) {
            const int m = row[imageIndices[i]];
            if (m >= 0) {
                // Stores the position within imageIndices, not the image's own number; the
                // unknowns are numbered by that position.
                obsImage_.push_back(i);
                obsIndex_.push_back(m);
            }
        }
        const int seen = static_cast<int>(obsImage_.size() - first);
        // One image gives two equations, too few for three coordinates, so an ordinary point needs
        // two images. A point with a control row is accepted with one.
        if (seen >= (state->GetPointRow(j) >= 0 ? 1 : 2)) {
            pointIndices.push_back(j);
            obsStart_.push_back(static_cast<int>(obsImage_.size()));
        } else {
            // The point is dropped, so its entries are taken off again. Otherwise they would be
            // attributed to the next accepted point.
            obsImage_.resize(first);
            obsIndex_.resize(first);
        }
    }
    // The precisions are read by point number, so the array has to run parallel to the points.
    if (pointIndices.empty() || state->pointPrecisions.size() != state->points.size())
        return false;
    int control = 0;
    // Position, rotation and scale of the whole block make seven unknowns that image measurements
    // alone cannot determine. Three fully known points give nine equations for them.
    for (int j : pointIndices)
        control += AllAtLeast(state->pointPrecisions[j], kTiny) ? 1 : 0;
    if (control < 3)
        return false;

    imageCount = static_cast<int>(imageIndices.size());
    pointCount = static_cast<int>(pointIndices.size());
    // Example with 3 images, model 2 and 10 points: image unknowns 0 to 17, camera 18 to 28,
    // points from 29 on, 59 unknowns in all.
    imageUnknownCount = 6 * imageCount;
    cameraParamCount = CameraParamCountOf(model);
    firstImageUnknown = 0;
    firstCameraUnknown = imageUnknownCount;
    firstPointUnknown = firstCameraUnknown + cameraParamCount;
    unknownCount = firstPointUnknown + 3 * pointCount;
    constraintCount = model != 0 ? 4 : 0;
    redundancy = CountRedundancy();
    // sigma0 divides by the redundancy, so at least one surplus equation is required.
    if (redundancy < 1) {
        platform::ShowMessage(BundleText(bundle_text::kPointsInsufficient));
        return false;
    }
    return true;
}

// Equations minus unknowns. In the example of 3 images, model 2 and 10 points seen everywhere,
// with 3 control points: 60 + 9 + 4 - 59 = 14. A length or baseline counts when its value and its
// accuracy are both positive.
int CBundleAdjust::CountRedundancy() const {
    const COrientation& s = *orientation;
    int n = 0;
    n += 2 * static_cast<int>(obsImage_.size());
    for (int j : pointIndices)
        n += AllAtLeast(s.pointPrecisions[j], kTiny) ? 3 : 0;
    n += constraintCount;
    for (const CLength& l : s.lengths)
        n += (l.distance > 0.0 && l.accuracy > 0.0) ? 1 : 0;
    for (const CPair& p : s.pairs)
        n += (p.baseLength > 0.0 && p.baseSd > 0.0) ? 1 : 0;
    return n - unknownCount;
}

// Copies the stored state into the working arrays that the passes correct. RunWithTolerance calls
// it again for each new trial, which therefore starts from the stored values and not from the last
// corrections.
bool CBundleAdjust::LoadStartValues() {
    if (!orientation)
        return false;
    centres.resize(imageCount);
    angles.resize(imageCount);
    rotations.resize(imageCount);
    for (int i = 0; i < imageCount; ++i) {
        CImage image;
        if (!orientation->GetImage(imageIndices[i], image))
            return false;
        centres[i] = image.center;
        angles[i] = image.angles;
        // The matrices are kept beside the angles and have to be rebuilt whenever these change,
        // here and in ApplyCorrections.
        rotations[i].FromAngles(4, angles[i]);
    }
    cameraParams.clear();
    paramScales.clear();
    if (cameraModel != 0) {
        CImage first;
        if (!orientation->GetImage(imageIndices[0], first))
            return false;
        const CCamera& cam = first.camera;
        // The run's photo coordinates are already reduced by the camera's principal point,
        // so the principal point and the distortion centre start at 0 in them (the stored
        // principal point is the camera's plus the solved offset).
        cameraParams.assign(cameraParamCount, 0.0);
        // One camera serves all images of the run; its start values come from the first selected
        // image. fx and fy begin equal.
        cameraParams[2] = cameraParams[3] = cam.focalLength;
        // Stored coefficients are usable only if they belong to the same distortion type. The same
        // index means a different term in another type, so they start at 0 then.
        for (int k = 0; k + 7 < cameraParamCount; ++k)
            cameraParams[7 + k] =
                cam.distortion.GetType() == cameraModel ? cam.distortion.coef[k] : 0.0;
        // The solver works with parameter divided by scale: ImageRowsOf multiplies each camera
        // column by its scale and ApplyCorrections multiplies the solution back. The scales run in
        // the order of cameraParams, for example r1 = 0.069, r2 = 0.0048 and r4 = 0.000023.
        const double r1 = 1 / kR, r2 = r1 * r1, r3 = r2 * r1, r4 = r2 * r2;
        paramScales = {r1, r1, r2, r2, r2, r1, r1};
        // Each case has to append exactly as many scales as the model has coefficients, 4, 4, 5
        // and 8, because scales and parameters are read by the same index.
        switch (cameraModel) {
            case 1:
                paramScales.insert(paramScales.end(), {r4, r4 * r2, r4 * r4, r4 * r4 * r4});
                break;
            case 2:
                paramScales.insert(paramScales.end(), {r4, r4 * r2, r3, r3});
                break;
            case 3:
                paramScales.insert(paramScales.end(), {r4, r4 * r2, r4 * r4, r3, r3});
                break;
            default:
                paramScales.insert(paramScales.end(), {r4, r4 * r2, r3, r3, r3, r3, r3, r3});
                break;
        }
    }
    points.resize(pointCount);
    for (int j = 0; j < pointCount; ++j) {
        if (!orientation->GetPoint(pointIndices[j], points[j]))
            return false;
    }
    return true;
}

// Looks the observation up first, which suits ResidualRms with its loop over all image and point
// pairs. The passes already hold the observation index and call ImageRowsOf directly. False means
// that there is no row for this pair.
bool CBundleAdjust::ImageRows(int i, int j, const CRot& dOmega, const CRot& dPhi,
                              const CRot& dKappa, std::vector<double>& rows) const {
    const int m = orientation->GetObservation(pointIndices[j], imageIndices[i]);
    if (m < 0)
        return false;
    return ImageRowsOf(i, j, m, dOmega, dPhi, dKappa, rows);
}

// Linearises the projection of point j into image i. It yields an x row followed by a y row, each
// with 3 centre, 3 angle, the camera and 3 point columns and then the constant. ImageColumns lists
// the matching unknowns in the same order. Without a camera model a row has 10 values and the y
// row starts at 10.
bool CBundleAdjust::ImageRowsOf(int i, int j, int m, const CRot& dOmega, const CRot& dPhi,
                                const CRot& dKappa, std::vector<double>& rows) const {
    const COrientation& s = *orientation;
    const int image = imageIndices[i];
    CXYZ photo;
    if (cameraModel == 0 ? !s.GetImagePoint(image, m, photo)
                         : !s.GetImagePointPhoto(image, m, photo))
        return false;
    const CRot& R = rotations[i];
    const CXYZ0 D(points[j].x - centres[i].x, points[j].y - centres[i].y,
                  points[j].z - centres[i].z);
    // U, V and W are the point in the camera frame. The projection is x = x0 - fx A / W - dx and y
    // = y0 - fy V / W - dy, with A = U - p4 V.
    const double U = R.r11 * D.x + R.r12 * D.y + R.r13 * D.z;
    const double V = R.r21 * D.x + R.r22 * D.y + R.r23 * D.z;
    const double W = R.r31 * D.x + R.r32 * D.y + R.r33 * D.z;
    const CRot* dR[3] = {&dOmega, &dPhi, &dKappa};

    double fx, fy, p4 = 0.0, x0 = 0.0, y0 = 0.0, dx = 0.0, dy = 0.0;
    CDistortion dist;
    if (cameraModel == 0) {
        fx = fy = s.images[image].camera.focalLength;
        if (fx < kTiny)
            return false;
    } else {
        const std::vector<double>& p = cameraParams;
        x0 = p[0];
        y0 = p[1];
        fx = p[2];
        fy = p[3];
        p4 = p[4];
        dist.SetType(cameraModel);
        for (int k = 0; k + 7 < cameraParamCount; ++k)
            dist.coef[k] = p[7 + k];
        // The distortion is taken at the measured position relative to the distortion centre, so
        // it does not depend on the point or the image orientation.
        dist.Compute(photo.x - p[5], photo.y - p[6], dx, dy);
    }
    const double A = U - p4 * V;
    const int w = 6 + cameraParamCount + 3 + 1;
    rows.assign(2 * w, 0.0);
    double* rx = rows.data();
    double* ry = rx + w;
    const double W2 = W * W;
    const double Rm[3][3] = {{R.r11, R.r12, R.r13}, {R.r21, R.r22, R.r23}, {R.r31, R.r32, R.r33}};
    const int pc = 6 + cameraParamCount;  // first point column
    for (int k = 0; k < 3; ++k) {
        // Quotient rule on A / W. Moving the centre changes U, V and W by the negative matrix
        // column, which cancels the minus sign of the projection.
        rx[k] = fx * ((Rm[0][k] - p4 * Rm[1][k]) * W - A * Rm[2][k]) / W2;
        ry[k] = fy * (Rm[1][k] * W - V * Rm[2][k]) / W2;
        // Only the difference point minus centre enters, so moving the point has the opposite
        // effect of moving the centre.
        rx[pc + k] = -rx[k];
        ry[pc + k] = -ry[k];
        const CRot& d = *dR[k];
        // For the angles the difference vector stays fixed and the matrix varies, so the
        // derivative matrix takes the place of the rotation.
        const double Ut = d.r11 * D.x + d.r12 * D.y + d.r13 * D.z;
        const double Vt = d.r21 * D.x + d.r22 * D.y + d.r23 * D.z;
        const double Wt = d.r31 * D.x + d.r32 * D.y + d.r33 * D.z;
        rx[3 + k] = -fx * ((Ut - p4 * Vt) * W - A * Wt) / W2;
        ry[3 + k] = -fy * (Vt * W - V * Wt) / W2;
    }
    if (cameraModel != 0) {
        const std::vector<double>& sc = paramScales;
        double* cx = rx + 6;
        double* cy = ry + 6;
        // x0 and y0 shift the image directly, so their slope is 1 before scaling. x0 has no entry
        // in the y row and y0 none in the x row.
        cx[0] = sc[0];
        cy[1] = sc[1];
        cx[2] = -(A / W) * sc[2];
        cy[3] = -(V / W) * sc[3];
        cx[4] = (fx * V / W) * sc[4];
        const double u = photo.x - cameraParams[5], v = photo.y - cameraParams[6];
        double dxu, dxv, dyu, dyv;
        DistortionSlopes(dist, u, v, dxu, dxv, dyu, dyv);
        // The distortion is subtracted and its argument is the photo coordinate minus the centre.
        // The two minus signs cancel, so the slopes enter with a positive sign.
        cx[5] = dxu * sc[5];
        cy[5] = dyu * sc[5];
        cx[6] = dxv * sc[6];
        cy[6] = dyv * sc[6];
        // The correction is linear in its coefficients: its slope to c_k is the correction
        // of the unit coefficient.
        CDistortion unit;
        unit.SetType(cameraModel);
        for (int k = 0; k + 7 < cameraParamCount; ++k) {
            unit.coef.fill(0.0);
            unit.coef[k] = 1.0;
            double ux, uy;
            unit.Compute(u, v, ux, uy);
            cx[7 + k] = -ux * sc[7 + k];
            cy[7 + k] = -uy * sc[7 + k];
        }
    }
    // Observed minus computed, so the solution is the correction to add to the unknowns. With f =
    // 50, A = -2 and W = -100 the computed x is -1, and an observed -0.9 gives 0.1.
    rx[w - 1] = photo.x - (x0 - fx * A / W - dx);
    ry[w - 1] = photo.y - (y0 - fy * V / W - dy);
    return true;
}

bool CBundleAdjust::ControlRows(int j, std::vector<double>& rows,
                                std::vector<double>& weights) const {
    const COrientation& s = *orientation;
    const CXYZ& sd = s.pointPrecisions[pointIndices[j]];
    if (!AllAtLeast(sd, kTiny))
        return false;
    CXYZ given;
    // The given coordinates come from the orientation and not from points[j], which moves with
    // every pass. They stay valid during the run because results are written only at its end.
    if (!s.GetPoint(pointIndices[j], given))
        return false;
    weights = {1 / (sd.x * sd.x), 1 / (sd.y * sd.y), 1 / (sd.z * sd.z)};
    const CXYZ& p = points[j];
    rows = {-1.0, p.x - given.x, -1.0, p.y - given.y, -1.0, p.z - given.z};
    return true;
}

// Four rows over the camera columns alone: p[4] on its own, fx with fy, and x0 and y0 with the
// distortion centre. The start values have p[4] = 0 and both members of each pair equal, and the
// members share one scale, so equal scaled corrections keep them equal.
bool CBundleAdjust::ConstraintRows(std::vector<double>& rows, std::vector<double>& weights) {
    if (cameraModel == 0)
        return false;
    const int w = cameraParamCount + 1;
    rows.assign(4 * w, 0.0);
    weights.assign(4, kConstraintWeight);
    const std::vector<double>& p = cameraParams;
    const std::vector<double>& s = paramScales;
    double* r = rows.data();
    r[4] = 1.0;
    r[w - 1] = -(p[4] * s[4]);
    r += w;
    r[2] = 1.0;
    r[3] = -1.0;
    r[w - 1] = -(p[2] * s[2] - p[3] * s[3]);
    r += w;
    r[0] = 1.0;
    r[5] = -1.0;
    r[w - 1] = -(p[0] * s[0] - p[5] * s[5]);
    r += w;
    r[1] = 1.0;
    r[6] = -1.0;
    r[w - 1] = -(p[1] * s[1] - p[6] * s[6]);
    constraintCount = 4;
    return true;
}

namespace {

// The row between two positions c1, c2 whose distance is observed as `known`.
void DistanceRowOf(const CXYZ0& c1, const CXYZ0& c2, double known, std::vector<double>& rows) {
    const double dx = c1.x - c2.x, dy = c1.y - c2.y, dz = c1.z - c2.z;
    const double L = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The solution changes the distance by known minus L. For c1 = (3, 4, 0), c2 at the origin and
    // a known 5.1, L is 5 and the row is (-0.6, -0.8, 0, 0.6, 0.8, 0) with constant -0.1, which
    // lengthens the distance by 0.1.
    rows = {-dx / L, -dy / L, -dz / L, dx / L, dy / L, dz / L, L - known};
}

// Translates an index of the orientation into its position among the selected ones, or -1 when it
// was not selected.
int PositionOf(const std::vector<int>& indices, int index) {
    for (size_t k = 0; k < indices.size(); ++k) {
        if (indices[k] == index)
            return static_cast<int>(k);
    }
    return -1;
}

}  // namespace

// Observes the distance between two projection centres. first and second are positions in
// imageIndices. No row results when the length or its accuracy is not positive, or when the names
// do not lead to two different selected images.
bool CBundleAdjust::BaselineRow(int entry, int& first, int& second, std::vector<double>& rows,
                                std::vector<double>& weights) const {
    const CPair& pair = orientation->pairs.at(entry);
    if (!(pair.baseLength > 0.0) || !(pair.baseSd > 0.0))
        return false;
    const int a = orientation->FindImage(pair.imageName0);
    const int b = orientation->FindImage(pair.imageName1);
    first = a < 0 ? -1 : PositionOf(imageIndices, a);
    second = b < 0 ? -1 : PositionOf(imageIndices, b);
    if (first < 0 || second < 0 || first == second)
        return false;
    weights = {1 / (pair.baseSd * pair.baseSd)};
    DistanceRowOf(centres[first], centres[second], pair.baseLength, rows);
    return true;
}

// The counterpart of BaselineRow for two object points. Whether a row exists depends on names,
// given values and the selection, not on the current coordinates. SolverUnknowns and
// BuildReducedPattern can therefore rely on the same answer in every pass.
bool CBundleAdjust::DistanceRow(int entry, int& first, int& second, std::vector<double>& rows,
                                std::vector<double>& weights) const {
    const CLength& length = orientation->lengths.at(entry);
    if (!(length.distance > 0.0) || !(length.accuracy > 0.0))
        return false;
    const int a = orientation->FindPoint(length.firstName);
    const int b = orientation->FindPoint(length.secondName);
    first = a < 0 ? -1 : PositionOf(pointIndices, a);
    second = b < 0 ? -1 : PositionOf(pointIndices, b);
    if (first < 0 || second < 0 || first == second)
        return false;
    weights = {1 / (length.accuracy * length.accuracy)};
    DistanceRowOf(points[first], points[second], length.distance, rows);
    return true;
}

// The standard deviation of a photo coordinate is the pixel size times the image's point scale:
// 0.005 * 0.5 = 0.0025 gives the weight 160000. An image without a pixel size makes the whole pass
// fail.
bool CBundleAdjust::PhotoWeights(int i, double& wx, double& wy) const {
    const CImage& image = orientation->images[imageIndices[i]];
    if (image.pixelSize.x < kTiny || image.pixelSize.y < kTiny)
        return false;
    const double sx = image.pixelSize.x * image.pointScale.x;
    const double sy = image.pixelSize.y * image.pointScale.y;
    wx = 1 / (sx * sx);
    wy = 1 / (sy * sy);
    return true;
}

// Full-layout column numbers in the order of the values from ImageRowsOf. With 3 images and 11
// camera parameters, image 1 and point 2 give 6 to 11, 18 to 28 and 35 to 37.
void CBundleAdjust::ImageColumns(int i, int j, std::vector<int>& cols) const {
    cols.clear();
    for (int k = 0; k < 6; ++k)
        cols.push_back(6 * i + k);
    for (int k = 0; k < cameraParamCount; ++k)
        cols.push_back(firstCameraUnknown + k);
    for (int k = 0; k < 3; ++k)
        cols.push_back(firstPointUnknown + 3 * j + k);
}

// --- Row mode --------------------------------------------------------------------------------

namespace {

// Enters `count` rows of `cols.size()` values plus a constant at full width.
struct RowSink {
    CLeastSq& solver;
    int unknowns;
    std::vector<double> full;
    void Add(const std::vector<int>& cols, const double* row, double weight, double& vPv) {
        full.assign(unknowns + 1, 0.0);
        for (size_t k = 0; k < cols.size(); ++k)
            full[cols[k]] += row[k];
        const double l = row[cols.size()];
        full[unknowns] = l;
        for (int c = 0; c <= unknowns; ++c)
            solver.SetCoef(c, full[c]);
        solver.SetWeight(weight);
        vPv += weight * l * l;
    }
};

}  // namespace

// --- Passes ----------------------------------------------------------------------------------

namespace {

// Normal equations with the points eliminated as they are completed: the reduced matrix (lower
// triangle, block by block) and right-hand side, and per eliminated point what the
// back-substitution needs.
struct ReducedNormals {
    // Points to the system owned by the adjustment; it has to outlive the pass.
    CSparseNormals* sys = nullptr;
    // Set when an element falls outside the pattern: the pass then fails instead of losing it.
    bool missed = false;
    // The point being accumulated: its 3x3 block, right-hand side and coupling columns.
    int point = -1;
    // Weighted sums over the rows of the open point: V couples its coordinates with each other, W
    // couples them with the remaining unknowns, and bp is its right-hand side.
    double V[9] = {};
    double bp[3] = {};
    std::vector<int> cols;  // reduced columns the point's rows touch
    std::vector<double> W;  // cols.size() x 3
    // stamp[r] names the last point that touched column r, and position[r] is its row in W.
    // Comparing the stamp with the open point avoids clearing both arrays for each point.
    std::vector<int> stamp, position;
    // Per eliminated point: its columns, T = W V^-1 (cols x 3) and V^-1 bp.
    struct Folded {
        std::vector<int> cols;
        std::vector<double> T;
        double x0[3] = {};
    };
    std::vector<Folded> folded;

    void Start(CSparseNormals& system, int pointCount) {
        sys = &system;
        sys->Clear();
        // -1 matches no point, because points are numbered from 0.
        stamp.assign(sys->UnknownCount(), -1);
        position.assign(sys->UnknownCount(), 0);
        folded.assign(pointCount, Folded());
        point = -1;
        missed = false;
    }
    // Starts a point with empty sums. The stamps of earlier points may remain, since each point is
    // opened once per pass under its own number.
    void Open(int j) {
        point = j;
        std::fill(std::begin(V), std::end(V), 0.0);
        std::fill(std::begin(bp), std::end(bp), 0.0);
        cols.clear();
        W.clear();
    }
    // Returns the row of W for reduced column r and appends a zero row on first use. It needs an
    // open point: with point at -1 an unused column would look as if it were already entered.
    int Position(int r) {
        if (stamp[r] != point) {
            stamp[r] = point;
            position[r] = static_cast<int>(cols.size());
            cols.push_back(r);
            W.insert(W.end(), 3, 0.0);
        }
        return position[r];
    }
    // Element (max(r, c), min(r, c)) of the lower triangle, found through the block pointer
    // `blk` of the two unknowns' blocks (the later block first); a sink when not coupled.
    double& Element(double* blk, int r, int c) {
        // Gives the caller something to add to, so the inner loops need no test of their own;
        // missed records that the value was lost.
        static thread_local double sink;
        if (!blk) {
            missed = true;
            return sink;
        }
        if (r < c)
            std::swap(r, c);
        const int br = sys->BlockOf(r), bc = sys->BlockOf(c);
        // Blocks are stored row by row. With blocks of six, row 8 and column 3 lie in block (1, 0)
        // at (8 - 6) * 6 + 3 = 15.
        return blk[(r - sys->BlockStart(br)) * sys->BlockSize(bc) + (c - sys->BlockStart(bc))];
    }
    double* BlockOfPair(int r, int c) {
        const int br = sys->BlockOf(r), bc = sys->BlockOf(c);
        return br >= bc ? sys->Block(br, bc) : sys->Block(bc, br);
    }
    // Folds the open point into the reduced system; false when its block is singular.
    bool Close() {
        // No point is open when the current one stays in the reduced system, so there is nothing
        // to fold.
        if (point < 0)
            return true;
        double Vi[9];
        if (!Invert3(V, Vi))
            return false;
        Folded& f = folded[point];
        const size_t m = cols.size();
        f.cols = cols;
        // T = W V^-1 serves twice: for the reduction below and for the back-substitution at the
        // end of the pass. In scalar form, V = 4, W = 2 and bp = 8 give T = 0.5.
        f.T.assign(3 * m, 0.0);
        for (size_t a = 0; a < m; ++a) {
            const double* w = &W[3 * a];
            for (int k = 0; k < 3; ++k)
                f.T[3 * a + k] = w[0] * Vi[k] + w[1] * Vi[3 + k] + w[2] * Vi[6 + k];
        }
        // The point's correction if all other corrections were 0; in the scalar example 8 / 4 = 2.
        for (int k = 0; k < 3; ++k)
            f.x0[k] = Vi[3 * k] * bp[0] + Vi[3 * k + 1] * bp[1] + Vi[3 * k + 2] * bp[2];
        // The columns come in runs of one block each (an image's six, the camera's): one
        // block look-up per pair of runs.
        std::vector<int> run(m);
        // run[a] is the first index of the run that column a belongs to. An image, 11 camera
        // columns and a second image give runs starting at 0, 6 and 17.
        for (size_t a = 0; a < m; ++a)
            run[a] =
                a > 0 && sys->BlockOf(cols[a]) == sys->BlockOf(cols[a - 1]) ? run[a - 1] : int(a);
        // Removes the point from the system: T bp is taken off the right-hand side and T W^T off
        // the matrix, 4 and 1 in the scalar example. The product is symmetric, so each pair of
        // columns is handled once with c <= a, and Element turns it into the lower triangle.
        for (size_t a = 0; a < m; ++a) {
            const double* t = &f.T[3 * a];
            const int ra = cols[a];
            sys->Rhs(ra) -= t[0] * bp[0] + t[1] * bp[1] + t[2] * bp[2];
            double* blk = nullptr;
            for (size_t c = 0; c <= a; ++c) {
                if (c == 0 || run[c] != run[c - 1])
                    blk = BlockOfPair(ra, cols[c]);
                const double* w = &W[3 * c];
                Element(blk, ra, cols[c]) -= t[0] * w[0] + t[1] * w[1] + t[2] * w[2];
            }
        }
        point = -1;
        return true;
    }
};

}  // namespace

// Sets which points stay in the reduced system and returns its size. A length couples two points,
// which elimination of single points cannot absorb, so points with a usable length are kept. With
// firstPointUnknown at 29, one length gives its points 29 and 32 and the size 35. Row mode keeps
// the full layout.
int CBundleAdjust::SolverUnknowns() {
    reducedIndex_.assign(pointCount, -1);
    if (normalsMode != 1)
        return unknownCount;
    int next = firstPointUnknown;
    for (int e = 0; e < static_cast<int>(orientation->lengths.size()); ++e) {
        int a, c;
        std::vector<double> rows, weights;
        if (!DistanceRow(e, a, c, rows, weights))
            continue;
        for (int j : {a, c}) {
            // A point used by several lengths receives its three columns only once.
            if (reducedIndex_[j] < 0) {
                reducedIndex_[j] = next;
                next += 3;
            }
        }
    }
    return next;
}

// Declares every pair of blocks that a pass can fill, in the order images, camera, kept points. It
// has to cover all rows entered in PassNormalsMode: an undeclared pair sets missed there and fails
// the pass.
void CBundleAdjust::BuildReducedPattern() {
    std::vector<int> sizes(imageCount, 6);
    const int camera = cameraParamCount > 0 ? imageCount : -1;
    if (camera >= 0)
        sizes.push_back(cameraParamCount);
    const int firstKept = static_cast<int>(sizes.size());
    sizes.insert(sizes.end(), (reducedCount_ - firstPointUnknown) / 3, 3);
    reduced_.SetBlocks(sizes);
    // Block number of a kept point: with firstPointUnknown at 29, the reduced index 32 is the
    // second kept block.
    auto kept = [&](int j) { return firstKept + (reducedIndex_[j] - firstPointUnknown) / 3; };
    for (int i = 0; camera >= 0 && i < imageCount; ++i)
        reduced_.Couple(i, camera);
    for (int j = 0; j < pointCount; ++j) {
        for (int o = obsStart_[j]; o < obsStart_[j + 1]; ++o) {
            if (reducedIndex_[j] >= 0) {
                reduced_.Couple(obsImage_[o], kept(j));
                if (camera >= 0)
                    reduced_.Couple(camera, kept(j));
                continue;
            }
            // Eliminating the point joins every two images that see it.
            for (int q = obsStart_[j]; q < o; ++q)
                reduced_.Couple(obsImage_[o], obsImage_[q]);
        }
    }
    std::vector<double> rows, weights;
    for (int e = 0; e < static_cast<int>(orientation->pairs.size()); ++e) {
        int a, c;
        if (BaselineRow(e, a, c, rows, weights))
            reduced_.Couple(a, c);
    }
    for (int e = 0; e < static_cast<int>(orientation->lengths.size()); ++e) {
        int a, c;
        if (DistanceRow(e, a, c, rows, weights))
            reduced_.Couple(kept(a), kept(c));
    }
    // Comes after the last Couple call, since the analysis needs the complete pattern.
    reduced_.Analyse();
}

// Runs one linearised solution in the chosen mode. Both modes return the corrections in the full
// layout and add to vPv, which the caller has to set to 0 first. vPv belongs to the values before
// these corrections.
bool CBundleAdjust::Pass(CLeastSq& solver, double& vPv, std::vector<double>& solution) {
    return normalsMode == 1 ? PassNormalsMode(solver, vPv, solution)
                            : PassRowMode(solver, vPv, solution);
}

namespace {

// Everything a pass needs of an image before its rows: weights and rotation derivatives.
struct ImagePass {
    double wx = 0.0, wy = 0.0;
    CRot dO, dP, dK;
};

}  // namespace

// The rows of one pass in a fixed order, handed to `enter` (columns in the full layout, row
// values with the constant last, weights, row count); `closePoint` runs after each point.
#define SW_BUNDLE_FOR_EACH_ROW(enter, closePoint)                                               \
    do {                                                                                        \
        std::vector<ImagePass> img(imageCount);                                                 \
        for (int i = 0; i < imageCount; ++i) {                                                  \
            if (!PhotoWeights(i, img[i].wx, img[i].wy))                                         \
                return false;                                                                   \
            RotationDerivatives(angles[i], img[i].dO, img[i].dP, img[i].dK);                    \
        }                                                                                       \
        std::vector<double> rows, weights;                                                      \
        std::vector<int> cols;                                                                  \
        for (int j = 0; j < pointCount; ++j) {                                                  \
            openPoint(j);                                                                       \
            for (int o = obsStart_[j]; o < obsStart_[j + 1]; ++o) {                             \
                const int i = obsImage_[o];                                                     \
                if (!ImageRowsOf(i, j, obsIndex_[o], img[i].dO, img[i].dP, img[i].dK, rows))    \
                    continue;                                                                   \
                ImageColumns(i, j, cols);                                                       \
                weights = {img[i].wx, img[i].wy};                                               \
                enter(cols, rows, weights, 2);                                                  \
            }                                                                                   \
            if (ControlRows(j, rows, weights)) {                                                \
                for (int k = 0; k < 3; ++k) {                                                   \
                    cols = {firstPointUnknown + 3 * j + k};                                     \
                    const std::vector<double> one = {rows[2 * k], rows[2 * k + 1]};             \
                    const std::vector<double> w = {weights[k]};                                 \
                    enter(cols, one, w, 1);                                                     \
                }                                                                               \
            }                                                                                   \
            if (!closePoint())                                                                  \
                return false;                                                                   \
        }                                                                                       \
        if (ConstraintRows(rows, weights)) {                                                    \
            cols.clear();                                                                       \
            for (int k = 0; k < cameraParamCount; ++k)                                          \
                cols.push_back(firstCameraUnknown + k);                                         \
            for (int r = 0; r < 4; ++r) {                                                       \
                const std::vector<double> one(rows.begin() + r * (cameraParamCount + 1),        \
                                              rows.begin() + (r + 1) * (cameraParamCount + 1)); \
                const std::vector<double> w = {weights[r]};                                     \
                enter(cols, one, w, 1);                                                         \
            }                                                                                   \
        }                                                                                       \
        for (int e = 0; e < static_cast<int>(orientation->pairs.size()); ++e) {                 \
            int a, c;                                                                           \
            if (!BaselineRow(e, a, c, rows, weights))                                           \
                continue;                                                                       \
            cols = {6 * a, 6 * a + 1, 6 * a + 2, 6 * c, 6 * c + 1, 6 * c + 2};                  \
            enter(cols, rows, weights, 1);                                                      \
        }                                                                                       \
        for (int e = 0; e < static_cast<int>(orientation->lengths.size()); ++e) {               \
            int a, c;                                                                           \
            if (!DistanceRow(e, a, c, rows, weights))                                           \
                continue;                                                                       \
            const int pa = firstPointUnknown + 3 * a, pb = firstPointUnknown + 3 * c;           \
            cols = {pa, pa + 1, pa + 2, pb, pb + 1, pb + 2};                                    \
            enter(cols, rows, weights, 1);                                                      \
        }                                                                                       \
    } while (false)

// Hands each row to the solver with all unknowns, the unused ones as 0, so no point is eliminated.
// Simple, but the width grows with the number of points.
bool CBundleAdjust::PassRowMode(CLeastSq& solver, double& vPv, std::vector<double>& solution) {
    solver.Rewind();
    std::vector<double> full;
    // The row macro uses openPoint by name, so it has to exist here even though row mode does
    // nothing per point.
    auto openPoint = [](int) {};
    auto closePoint = [] { return true; };
    auto enter = [&](const std::vector<int>& cols, const std::vector<double>& rows,
                     const std::vector<double>& weights, int count) {
        const size_t n = cols.size();
        for (int r = 0; r < count; ++r) {
            // Each row is its n values followed by the constant, hence the stride of n + 1.
            const double* row = rows.data() + r * (n + 1);
            full.assign(unknownCount + 1, 0.0);
            for (size_t k = 0; k < n; ++k)
                full[cols[k]] += row[k];
            full[unknownCount] = row[n];
            for (int c = 0; c <= unknownCount; ++c)
                solver.SetCoef(c, full[c]);
            solver.SetWeight(weights[r]);
            vPv += weights[r] * row[n] * row[n];
        }
    };
    // The macro contains return statements that leave this method, for example when an image has
    // no pixel size.
    SW_BUNDLE_FOR_EACH_ROW(enter, closePoint);
    if (!solver.SolveWithTiming())
        return false;
    solution.resize(unknownCount);
    for (int u = 0; u < unknownCount; ++u)
        solution[u] = solver.GetSolution(u);
    return true;
}

// Adds the weighted products of each row directly to the reduced system. All rows of an eliminated
// point arrive between openPoint and closePoint, so its block is complete when it is folded. The
// rows that follow touch only images, camera and kept points.
bool CBundleAdjust::PassNormalsMode(CLeastSq& solver, double& vPv, std::vector<double>& solution) {
    (void)solver;
    const int nr = reducedCount_;
    ReducedNormals red;
    red.Start(reduced_, pointCount);
    // Reduced index of a full-layout unknown, or -1 - component for an eliminated point's.
    auto reduced = [&](int u) {
        if (u < firstPointUnknown)
            return u;
        const int j = (u - firstPointUnknown) / 3, k = (u - firstPointUnknown) % 3;
        // Negative values mark the coordinates of the open point: its y becomes -2, and -1 - (-2)
        // = 1 gives the component back.
        return reducedIndex_[j] >= 0 ? reducedIndex_[j] + k : -1 - k;
    };
    auto openPoint = [&](int j) {
        // A kept point is not opened; its columns are ordinary reduced unknowns and Close then
        // does nothing.
        if (reducedIndex_[j] < 0)
            red.Open(j);
    };
    auto closePoint = [&] { return red.Close(); };
    std::vector<int> idx;
    std::vector<int> rowBlocks, local;
    std::vector<double*> pairs;
    auto enter = [&](const std::vector<int>& cols, const std::vector<double>& rows,
                     const std::vector<double>& weights, int count) {
        const size_t n = cols.size();
        idx.resize(n);
        for (size_t k = 0; k < n; ++k) {
            idx[k] = reduced(cols[k]);
            if (idx[k] >= 0)
                continue;
            // Coupling with the open point: look its reduced partners up once per row set.
        }
        // The row of W for each reduced column, needed only when the row set also contains columns
        // of the open point. Control rows have no reduced columns and leave it at -1.
        std::vector<int> wpos(n, -1);
        for (size_t k = 0; k < n; ++k) {
            if (idx[k] >= 0 && red.point >= 0) {
                bool couples = false;
                for (size_t q = 0; q < n; ++q)
                    couples = couples || idx[q] < 0;
                if (couples)
                    wpos[k] = red.Position(idx[k]);
            }
        }
        // The row set's blocks (at most an image, the camera and a point) and the block of
        // every two of them, looked up once for the row set.
        rowBlocks.clear();
        local.assign(n, -1);
        for (size_t k = 0; k < n; ++k) {
            if (idx[k] < 0)
                continue;
            const int b = reduced_.BlockOf(idx[k]);
            size_t li = 0;
            while (li < rowBlocks.size() && rowBlocks[li] != b)
                ++li;
            if (li == rowBlocks.size())
                rowBlocks.push_back(b);
            local[k] = static_cast<int>(li);
        }
        const size_t nb = rowBlocks.size();
        pairs.assign(nb * nb, nullptr);
        for (size_t u = 0; u < nb; ++u) {
            for (size_t v = 0; v < nb; ++v) {
                const int bu = rowBlocks[u], bv = rowBlocks[v];
                pairs[u * nb + v] = bu >= bv ? reduced_.Block(bu, bv) : reduced_.Block(bv, bu);
            }
        }
        for (int r = 0; r < count; ++r) {
            const double* a = rows.data() + r * (n + 1);
            const double w = weights[r];
            const double l = a[n];
            vPv += w * l * l;
            for (size_t p = 0; p < n; ++p) {
                // Many camera entries are 0, such as y0 in an x row, and add nothing.
                if (a[p] == 0.0)
                    continue;
                const double wa = w * a[p];
                if (idx[p] >= 0) {
                    reduced_.Rhs(idx[p]) += wa * l;
                    for (size_t q = 0; q < n; ++q) {
                        if (idx[q] >= 0) {
                            // Only the lower triangle with the diagonal is stored; the mirrored
                            // product appears when p and q change places.
                            if (idx[q] <= idx[p])
                                red.Element(pairs[local[p] * nb + local[q]], idx[p], idx[q]) +=
                                    wa * a[q];
                        } else {
                            // The coupling is collected from the reduced side only. The mirrored
                            // case in the branch below is left out, otherwise W would be counted
                            // twice.
                            red.W[3 * wpos[p] + (-1 - idx[q])] += wa * a[q];
                        }
                    }
                } else {
                    const int kp = -1 - idx[p];
                    red.bp[kp] += wa * l;
                    for (size_t q = 0; q < n; ++q) {
                        // V is filled completely and not just as a triangle, because Invert3 reads
                        // elements on both sides of the diagonal.
                        if (idx[q] < 0)
                            red.V[3 * kp + (-1 - idx[q])] += wa * a[q];
                    }
                }
            }
        }
    };
    SW_BUNDLE_FOR_EACH_ROW(enter, closePoint);
    // A lost element would give a plausible but wrong solution, so the pass stops before solving.
    if (red.missed)
        return false;
    // The cofactor matrix would be discarded with the run: solve without it.
    if (!reduced_.Solve())
        return false;
    solution.assign(unknownCount, 0.0);
    std::vector<double> x(nr);
    // After Solve the right-hand side holds the solution.
    for (int r = 0; r < nr; ++r)
        x[r] = reduced_.Rhs(r);
    for (int u = 0; u < firstPointUnknown; ++u)
        solution[u] = x[u];
    for (int j = 0; j < pointCount; ++j) {
        double* out = &solution[firstPointUnknown + 3 * j];
        if (reducedIndex_[j] >= 0) {
            for (int k = 0; k < 3; ++k)
                out[k] = x[reducedIndex_[j] + k];
            continue;
        }
        // Back-substitution: the point's own solution less the effect of the other corrections. In
        // the scalar example a reduced correction of 2 gives 2 - 0.5 * 2 = 1.
        const ReducedNormals::Folded& f = red.folded[j];
        for (int k = 0; k < 3; ++k) {
            double s = f.x0[k];
            for (size_t a = 0; a < f.cols.size(); ++a)
                s -= f.T[3 * a + k] * x[f.cols[a]];
            out[k] = s;
        }
    }
    return true;
}

#undef SW_BUNDLE_FOR_EACH_ROW

// Takes the full layout of either mode. The next pass linearises at the values left here, so all
// of them have to be updated together.
void CBundleAdjust::ApplyCorrections(const std::vector<double>& x) {
    for (int i = 0; i < imageCount; ++i) {
        const double* d = &x[6 * i];
        centres[i].x += d[0];
        centres[i].y += d[1];
        centres[i].z += d[2];
        angles[i].omega += d[3];
        angles[i].phi += d[4];
        angles[i].kappa += d[5];
        angles[i].NormalizeAngles();
        rotations[i].FromAngles(4, angles[i]);
    }
    // The solution holds camera corrections in scaled units; multiplying by the scale returns them
    // to parameter units.
    for (int k = 0; k < cameraParamCount; ++k)
        cameraParams[k] += x[firstCameraUnknown + k] * paramScales[k];
    for (int j = 0; j < pointCount; ++j) {
        const double* d = &x[firstPointUnknown + 3 * j];
        points[j].x += d[0];
        points[j].y += d[1];
        points[j].z += d[2];
    }
}

// --- Runs ------------------------------------------------------------------------------------

namespace {

// Progress is shown only when showProgress is 1; otherwise the result is null and the callers skip
// every progress call.
platform::ProgressSink* SinkOf(const COrientation& s) {
    return s.showProgress == 1 ? s.progress : nullptr;
}

}  // namespace

bool CBundleAdjust::Run() {
    return RunWithTolerance(-1, -1.0);
}

// Repeats pass and correction until sigma0 settles. With a non-negative limit the image residuals
// must also meet the tolerance; if not, the control is loosened and the adjustment starts again.
// The iteration count runs on across these restarts, so the limit covers all trials together.
// Results are stored only on success.
bool CBundleAdjust::RunWithTolerance(int iterationLimit, double tolerance) {
    // A negative limit is the plain run: no residual check, the current iteration limit.
    const bool checked = iterationLimit >= 0;
    if (!LoadStartValues())
        return false;
    if (checked)
        maxIterations = iterationLimit;
    // Needs the loaded points, because it builds distance rows. BuildReducedPattern in turn needs
    // the indices and the count set here, so this order is fixed.
    reducedCount_ = SolverUnknowns();
    // Normals mode solves the reduced system block-sparse; only row mode needs the dense one.
    CLeastSq solver(normalsMode == 1 ? 0 : reducedCount_);
    if (normalsMode == 1)
        BuildReducedPattern();
    platform::ProgressSink* sink = SinkOf(*orientation);
    if (sink) {
        sink->SetRange(0, maxIterations);
        sink->SetStatus(BundleText(bundle_text::kBundleAdjustment));
    }
    // Each trial scales these original values, so the factors 2 and 3 mean two and three times the
    // given deviations and do not multiply up to 6.
    const std::vector<CXYZ> base = orientation->pointPrecisions;
    int factor = 1;
    // Makes the relative change of the first pass 1, far above the default limit of 0.01, so one
    // pass alone does not pass for convergence.
    double previous = DBL_MAX;
    std::vector<double> solution;
    for (int iteration = 0;;) {
        if (sink) {
            if (sink->CheckCancelButton())
                return false;
            sink->SetPos(iteration);
        }
        double vPv = 0.0;
        if (!Pass(solver, vPv, solution))
            return false;
        ApplyCorrections(solution);
        passes = iteration + 1;
        // vPv comes from the residuals before the corrections just applied, so sigma0 describes
        // the state at the start of this pass.
        sigma0 = std::sqrt(vPv / redundancy);
        // Relative to the previous value: 2.0 followed by 1.99 gives 0.005, which ends the run at
        // the default limit.
        const double change = std::fabs(sigma0 - previous) / previous;
        if (sink)
            sink->SetStatus(BundleText(bundle_text::kBundleAdjustment));
        if (sigma0 <= sigmaLimit || std::fabs(change) <= relativeChange) {
            if (!checked) {
                StoreResults();
                return true;
            }
            CXYZ imageRms, controlRms;
            if (!ResidualRms(imageRms, controlRms))
                return false;
            if (std::hypot(imageRms.x, imageRms.y) <= tolerance) {
                StoreResults();
                return true;
            }
            // A larger standard deviation lowers the weight of the control, to a quarter at factor
            // 2, so the image measurements can be fitted more closely.
            ++factor;
            for (size_t k = 0; k < base.size(); ++k) {
                CXYZ& s = orientation->pointPrecisions[k];
                s.Set(base[k].x * factor, base[k].y * factor, base[k].z * factor);
            }
            // The selection and the usable lengths are unchanged, so the reduced pattern stays
            // valid for the new trial.
            if (!LoadStartValues())
                return false;
            previous = DBL_MAX;
        } else {
            previous = sigma0;
        }
        // Reaching the limit counts as failure, even if the last pass still improved the result.
        // StoreResults is not called, so the stored image orientations and points remain.
        if (++iteration >= maxIterations)
            return false;
    }
}

// Root mean square of the unweighted image residuals and of the deviations from the given control
// coordinates, at the current corrected values. Fails when there is no image observation or no
// control point, as there is no mean to form.
bool CBundleAdjust::ResidualRms(CXYZ& imageRms, CXYZ& controlRms) {
    imageRms.Set(0, 0, 0);
    controlRms.Set(0, 0, 0);
    double sx = 0.0, sy = 0.0;
    int n = 0;
    std::vector<double> rows;
    // Has to match the row width in ImageRowsOf, whose last value is the residual. Without a
    // camera model these are the elements 9 and 19.
    const int w = 6 + cameraParamCount + 3 + 1;
    for (int i = 0; i < imageCount; ++i) {
        double wx, wy;
        if (!PhotoWeights(i, wx, wy))
            return false;
        CRot dO, dP, dK;
        RotationDerivatives(angles[i], dO, dP, dK);
        for (int j = 0; j < pointCount; ++j) {
            if (!ImageRows(i, j, dO, dP, dK, rows))
                continue;
            sx += rows[w - 1] * rows[w - 1];
            sy += rows[2 * w - 1] * rows[2 * w - 1];
            ++n;
        }
    }
    if (n == 0)
        return false;
    imageRms.Set(std::sqrt(sx / n), std::sqrt(sy / n), 0.0);
    double cx = 0.0, cy = 0.0, cz = 0.0;
    int m = 0;
    for (int j = 0; j < pointCount; ++j) {
        CXYZ given;
        if (!AllAtLeast(orientation->pointPrecisions[pointIndices[j]], kTiny) ||
            !orientation->GetPoint(pointIndices[j], given))
            continue;
        cx += (points[j].x - given.x) * (points[j].x - given.x);
        cy += (points[j].y - given.y) * (points[j].y - given.y);
        cz += (points[j].z - given.z) * (points[j].z - given.z);
        ++m;
    }
    if (m == 0)
        return false;
    controlRms.Set(std::sqrt(cx / m), std::sqrt(cy / m), std::sqrt(cz / m));
    return true;
}

// Writes the converged values back. The values 2 for oriented and mark are positive, so Init
// selects these images and points again in a later run.
void CBundleAdjust::StoreResults() {
    COrientation& s = *orientation;
    const int64_t now = platform::Time64();
    for (int i = 0; i < imageCount; ++i) {
        CImage image;
        if (!s.GetImage(imageIndices[i], image))
            continue;
        image.center = centres[i];
        image.angles = angles[i];
        image.rotation = rotations[i];
        image.oriented = 2;
        image.timeStamp = now;
        s.SetImage(imageIndices[i], image);
    }
    if (cameraModel != 0) {
        const std::vector<double>& p = cameraParams;
        // The solved camera goes to all images of the orientation, including those that took no
        // part in the adjustment.
        for (CImage& image : s.images) {
            CCamera camera = image.camera;
            camera.principalPoint.x += p[0];
            // p[0] and p[1] are offsets from the principal point already applied, so they are
            // added to it. The y offset changes sign when fiducialFlag is 0.
            camera.principalPoint.y += camera.fiducialFlag == 0 ? -p[1] : p[1];
            // The camera holds one focal length. The constraint rows keep fx and fy practically
            // equal, so the mean loses nothing of weight.
            camera.focalLength = (p[2] + p[3]) * 0.5;
            camera.distortion.Reset();
            camera.distortion.SetType(cameraModel);
            for (int k = 0; k + 7 < cameraParamCount; ++k)
                camera.distortion.coef[k] = p[7 + k];
            image.camera = camera;
            // The photo coordinates depend on the camera just replaced and are computed anew. The
            // relative orientations follow once all images are updated, because each one uses two
            // of them.
            image.ComputePhotoPoints(true);
        }
        s.RunAllRelativeOrientations();
    }
    for (int j = 0; j < pointCount; ++j) {
        CXYZ point = points[j];
        point.mark = 2;
        s.SetPoint(pointIndices[j], point);
    }
}
