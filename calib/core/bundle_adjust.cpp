// The bundle adjustment's layout: selection of images and points, the unknowns with their
// start values and column scales, and the observation, control, constraint and distance rows.
#include "calib/core/bundle_adjust.h"

#include <cmath>

namespace lensfit {

namespace {

// Shared lower bound for standard deviations, depths and focal lengths, all of which are divided
// by or decide whether a row exists.
constexpr double kTiny = 1e-12;

// Column scales of the camera parameters: powers of 1/14.5 (a typical half-format in mm)
// that bring the camera columns to the size of the others.
constexpr std::array<double, CBundleAdjust::kCameraParams> kScalesRadial = {
    0.06896551724137931,    0.06896551724137931,   0.0047562425683709865, 0.0047562425683709865,
    0.0047562425683709865,  0.06896551724137931,   0.06896551724137931,   2.262184336918424e-05,
    1.0759497440753504e-07, 5.117477974199051e-10, 1.157667851775812e-14};
// The third power, 1 / 14.5^3 = 1 / 3048.625; it replaces two radial scales when those columns
// hold decentring terms.
constexpr double kScaleDecentring = 0.0003280167288531715;

// All three standard deviations must be positive for a point to act as control. One with (0.01,
// 0.01, 0) does not count, which also keeps the weights in ControlRows finite.
bool SigmaIsControl(const CXYZ& s) {
    return s.x >= kTiny && s.y >= kTiny && s.z >= kTiny;
}

}  // namespace

void CBundleAdjust::Reset() {
    orientation = nullptr;
    cameraMode = 0;
    normalsMode = 1;
    projectionCentres.clear();
    angles.clear();
    rotations.clear();
    cameraParams.clear();
    objectPoints.clear();
    iterationLimit = 200;
    relativeChangeLimit = 0.01;
    sigma0Limit = 1e-12;
    redundancy = -1;
    imageList.clear();
    pointList.clear();
    columnScales.clear();
    unknowns_ = imageCount_ = pointCount_ = orientationCount_ = cameraCount_ = 0;
    firstOrientationColumn_ = firstCameraColumn_ = firstPointColumn_ = constraintRows_ = 0;
}

// b is a position in pointList, not an index into the orientation's points. The same holds for a
// and imageList throughout; the lists translate from one to the other.
bool CBundleAdjust::PointIsControl(int b) const {
    const int p = pointList[static_cast<size_t>(b)];
    return SigmaIsControl(orientation->pointSigma[static_cast<size_t>(p)]);
}

// Chooses what takes part, lays out the columns and checks that the problem is overdetermined. It
// keeps the pointer without owning it, so the orientation must outlive the adjustment. It must
// succeed before InitUnknowns, which takes its sizes from the counts set here.
bool CBundleAdjust::Setup(COrientation* o, int mode, int normals) {
    Reset();
    orientation = o;
    cameraMode = mode;
    normalsMode = normals;
    if (o == nullptr || o->cameras.empty() || o->images.empty() || o->points.empty())
        return false;
    for (int i = 0; i < static_cast<int>(o->images.size()); ++i)
        if (o->images[static_cast<size_t>(i)].state > 0)
            imageList.push_back(i);
    if (imageList.empty())
        return false;
    for (int p = 0; p < static_cast<int>(o->points.size()); ++p) {
        if (o->points[static_cast<size_t>(p)].State() < 1)
            continue;
        int seen = 0;
        for (int i : imageList)
            if (o->GetObservation(p, i) >= 0)
                ++seen;
        // One image gives two equations for three coordinates, so a free point needs two images. A
        // point with a control index may do with one.
        if (seen >= (o->GetControlPointIndex(p) >= 0 ? 1 : 2))
            pointList.push_back(p);
    }
    // pointSigma is read with the same index as points, so the sizes must agree before
    // PointIsControl is called below.
    if (o->points.size() != o->pointSigma.size() || pointList.empty())
        return false;
    int controls = 0;
    for (int b = 0; b < static_cast<int>(pointList.size()); ++b)
        if (PointIsControl(b))
            ++controls;
    if (controls < 3)
        return false;

    const bool calibrate = mode == 1 || mode == 2;
    imageCount_ = static_cast<int>(imageList.size());
    pointCount_ = static_cast<int>(pointList.size());
    orientationCount_ = 6 * imageCount_;
    cameraCount_ = calibrate ? kCameraParams : 0;
    // Columns run orientation, camera, points. With 3 images, 10 points and 11 camera parameters,
    // orientation takes 0 to 17, the camera 18 to 28 and the points 29 to 58, giving 59 unknowns.
    firstOrientationColumn_ = 0;
    firstCameraColumn_ = orientationCount_;
    firstPointColumn_ = orientationCount_ + cameraCount_;
    unknowns_ = orientationCount_ + cameraCount_ + 3 * pointCount_;
    constraintRows_ = calibrate ? kConstraintRows : 0;
    redundancy = CountRedundancy();
    return redundancy > 0;
}

// Counts two equations per image observation, three per control point, and one per constraint,
// length or base. Without calibration, 3 images that all see 10 points, 4 of them control, give 60
// + 12 equations and 18 + 30 unknowns, so 24 remain.
int CBundleAdjust::CountRedundancy() const {
    if (orientation == nullptr)
        return -unknowns_;
    const COrientation& o = *orientation;
    int observations = 0;
    for (int i : imageList)
        for (int p : pointList)
            if (o.GetObservation(p, i) >= 0)
                observations += 2;
    for (int b = 0; b < static_cast<int>(pointList.size()); ++b)
        if (PointIsControl(b))
            observations += 3;
    observations += constraintRows_;
    for (const CLength& l : o.lengths)
        if (l.distance > 0.0 && l.distanceSd > 0.0)
            ++observations;
    for (const CPair& p : o.pairs)
        if (p.baseLength > 0.0 && p.baseSd > 0.0)
            ++observations;
    return observations - unknowns_;
}

// Fills the start values in the order of imageList and pointList. The row functions index these
// arrays directly, so it has to succeed before they are called.
bool CBundleAdjust::InitUnknowns() {
    if (orientation == nullptr)
        return false;
    projectionCentres.resize(static_cast<size_t>(imageCount_));
    angles.resize(static_cast<size_t>(imageCount_));
    rotations.resize(static_cast<size_t>(imageCount_));
    CImage image;
    for (int a = 0; a < imageCount_; ++a) {
        if (!orientation->GetImage(imageList[static_cast<size_t>(a)], image))
            return false;
        projectionCentres[static_cast<size_t>(a)] = image.projectionCentre;
        angles[static_cast<size_t>(a)] = image.angles;
        rotations[static_cast<size_t>(a)].FromAngles(4, image.angles);
    }
    cameraParams.clear();
    columnScales.clear();
    if (cameraCount_ > 0) {
        // One set of camera parameters serves all images, and its start values come from the first
        // selected image.
        if (!orientation->GetImage(imageList.front(), image))
            return false;
        const CCamera& c = image.camera;
        // The observations of the calibrating modes are already reduced to the camera's
        // principal point, so the principal-point offset and the distortion centre start at 0
        // (the write-back adds the offset to the principal point).
        cameraParams = {0.0,
                        0.0,
                        c.focalLength,
                        c.focalLength,
                        0.0,
                        0.0,
                        0.0,
                        c.distortion.k[0],
                        c.distortion.k[1],
                        c.distortion.k[2],
                        c.distortion.k[3]};
        columnScales.assign(kScalesRadial.begin(), kScalesRadial.end());
        // Slots 9 and 10 change meaning with the mode: the r^6 and r^8 radial terms in mode 1, the
        // two decentring terms in mode 2. Their scale has to follow.
        if (cameraMode == 2)
            columnScales[9] = columnScales[10] = kScaleDecentring;
    }
    objectPoints.resize(static_cast<size_t>(pointCount_));
    for (int b = 0; b < pointCount_; ++b)
        if (!orientation->GetPoint(pointList[static_cast<size_t>(b)],
                                   objectPoints[static_cast<size_t>(b)]))
            return false;
    return true;
}

// Derivatives of the rotation matrix by omega, phi and kappa, in that order, for a matrix whose
// first row is cos phi cos kappa, -cos phi sin kappa, sin phi. They must belong to the same matrix
// that FromAngles(4) builds, or the corrections would point the wrong way. The first three entries
// of d[0] are zero because that row does not contain omega.
CBundleAdjust::Rotations CBundleAdjust::RotationPartials(const CWPK& w) {
    const double so = std::sin(w.omega), co = std::cos(w.omega);
    const double sp = std::sin(w.phi), cp = std::cos(w.phi);
    const double sk = std::sin(w.kappa), ck = std::cos(w.kappa);
    Rotations d;
    d[0].r = {0.0,
              0.0,
              0.0,
              co * sp * ck - so * sk,
              -so * ck - co * sp * sk,
              -co * cp,
              so * sp * ck + co * sk,
              co * ck - so * sp * sk,
              -so * cp};
    d[1].r = {-sp * ck, sp * sk,       cp,           so * cp * ck, -so * cp * sk,
              so * sp,  -co * cp * ck, co * cp * sk, -co * sp};
    d[2].r = {-cp * sk,
              -cp * ck,
              0.0,
              co * ck - so * sp * sk,
              -co * sk - so * sp * ck,
              0.0,
              so * ck + co * sp * sk,
              co * sp * ck - so * sk,
              0.0};
    return d;
}

// Turns a place in an image row into a column of the whole system. With 3 images, 10 points and a
// calibrated camera, a = 2 and b = 4 send i = 0 to 12, i = 6 to 18 and i = 17 to 41. The place
// after the point coordinates holds the right-hand side and goes to column 59, one past the
// unknowns.
int CBundleAdjust::ImageColumn(int a, int b, int i) const {
    if (i < 6)
        return firstOrientationColumn_ + 6 * a + i;
    i -= 6;
    if (i < cameraCount_)
        return firstCameraColumn_ + i;
    i -= cameraCount_;
    if (i < 3)
        return firstPointColumn_ + 3 * b + i;
    return unknowns_;
}

// Writes the x row and, RowValues() further on, the y row of one observation: the derivatives of
// the computed coordinate, then observed minus computed. d must come from RotationPartials for the
// current angles of image a. A false result means that this image and point contribute no rows.
bool CBundleAdjust::ImageRows(int a, int b, const Rotations& d, Rows& rows) const {
    if (orientation == nullptr || a < 0 || a >= imageCount_ || b < 0 || b >= pointCount_)
        return false;
    const int image = imageList[static_cast<size_t>(a)];
    const int point = pointList[static_cast<size_t>(b)];
    const int k = orientation->GetObservation(point, image);
    if (k < 0)
        return false;
    CXYZ observed;
    const bool calibrate = cameraCount_ > 0;
    if (!(calibrate ? orientation->GetPhotoPointFromPixel(image, k, observed)
                    : orientation->GetPhotoPoint(image, k, observed)))
        return false;
    const double x = observed.x;
    const double y = observed.y;

    const CRot& r = rotations[static_cast<size_t>(a)];
    const CXYZ& c0 = projectionCentres[static_cast<size_t>(a)];
    const CXYZ& p = objectPoints[static_cast<size_t>(b)];
    const double D[3] = {p.x - c0.x, p.y - c0.y, p.z - c0.z};
    auto apply = [&](const CRot& m, double out[3]) {
        for (int i = 0; i < 3; ++i)
            out[i] = m.at(i, 0) * D[0] + m.at(i, 1) * D[1] + m.at(i, 2) * D[2];
    };
    // q is the point in the camera's axes; the other three are its derivatives by the angles.
    double q[3], qw[3], qp[3], qk[3];
    apply(r, q);
    apply(d[0], qw);
    apply(d[1], qp);
    apply(d[2], qk);
    const double Z = q[2];
    // A point level with the projection centre has no finite image, and Z is a divisor below.
    if (std::fabs(Z) < kTiny)
        return false;
    const double Z2 = Z * Z;
    const int R = RowValues();
    rows.fill(0.0);
    double* xr = rows.data();
    double* yr = rows.data() + R;

    // Shear of x by y (q4) and separate focal lengths in the calibrating modes.
    double cx, cy, shear = 0.0;
    if (calibrate) {
        cx = cameraParams[2];
        cy = cameraParams[3];
        shear = cameraParams[4];
    } else {
        cx = cy = orientation->images[static_cast<size_t>(image)].camera.focalLength;
        if (cx < kTiny)
            return false;
    }
    const double Xs = q[0] - shear * q[1];
    const double Y = q[1];
    for (int j = 0; j < 3; ++j) {
        const double r1 = r.at(0, j) - shear * r.at(1, j);
        // Derivative of -cx * Xs / Z by the projection centre. Moving the centre changes the
        // difference D by the opposite amount, which is where the signs come from.
        xr[j] = -cx * (Xs * r.at(2, j) - r1 * Z) / Z2;
        yr[j] = -cy * (Y * r.at(2, j) - r.at(1, j) * Z) / Z2;
    }
    const double* dq[3] = {qw, qp, qk};
    for (int j = 0; j < 3; ++j) {
        const double dXs = dq[j][0] - shear * dq[j][1];
        xr[3 + j] = -cx * (dXs * Z - Xs * dq[j][2]) / Z2;
        yr[3 + j] = -cy * (dq[j][1] * Z - Y * dq[j][2]) / Z2;
    }
    const int pointAt = 6 + cameraCount_;
    for (int j = 0; j < 3; ++j) {
        // Only the difference of point and centre enters the projection, so moving the point has
        // the opposite effect of moving the centre.
        xr[pointAt + j] = -xr[j];
        yr[pointAt + j] = -yr[j];
    }

    double xc = -cx * Xs / Z;
    double yc = -cy * Y / Z;
    if (calibrate) {
        const std::vector<double>& c = cameraParams;
        const std::vector<double>& g = columnScales;
        const double xb = x - c[5];
        const double yb = y - c[6];
        const double r2 = xb * xb + yb * yb;
        double K, Kd, dx, dy;
        double x5 = 0.0, x6 = 0.0, y5 = 0.0, y6 = 0.0, x9, x10, y9, y10;
        if (cameraMode == 1) {
            // K is the radial factor and Kd its derivative by r2. With r2 = 4, c[7] = 1, c[8] =
            // 0.5 and the rest 0, K = 4 * (1 + 2) = 12 and Kd = 1 + 4 = 5.
            K = r2 * (c[7] + r2 * (c[8] + r2 * (c[9] + r2 * c[10])));
            Kd = c[7] + r2 * (2 * c[8] + r2 * (3 * c[9] + r2 * 4 * c[10]));
            dx = xb * K - c[0];
            dy = yb * K - c[1];
            x9 = -xb * r2 * r2 * r2;
            x10 = x9 * r2;
            y9 = -yb * r2 * r2 * r2;
            y10 = y9 * r2;
        } else {
            K = r2 * (c[7] + r2 * c[8]);
            Kd = c[7] + 2 * c[8] * r2;
            dx = xb * K + c[9] * (r2 + 2 * xb * xb) + 2 * c[10] * xb * yb - c[0];
            dy = yb * K + 2 * c[9] * xb * yb + c[10] * (r2 + 2 * yb * yb) - c[1];
            // Derivatives of the decentring terms by xb and yb. They stay 0 in mode 1, so the
            // columns for the distortion centre below can be written once for both modes.
            x5 = 6 * c[9] * xb + 2 * c[10] * yb;
            x6 = 2 * c[9] * yb + 2 * c[10] * xb;
            y5 = 2 * c[9] * yb + 2 * c[10] * xb;
            y6 = 2 * c[9] * xb + 6 * c[10] * yb;
            x9 = -(r2 + 2 * xb * xb);
            x10 = -2 * xb * yb;
            y9 = -2 * xb * yb;
            y10 = -(r2 + 2 * yb * yb);
        }
        // The correction turns the measured coordinate into the ideal one, so it is taken off the
        // computed side. As dx contains -c[0], the offset ends up added, hence the 1.0 in its
        // column.
        xc -= dx;
        yc -= dy;
        // The centre columns are positive because xb = x - c[5] falls as c[5] rises, and dx is
        // itself subtracted.
        const double cxr[kCameraParams] = {1.0,
                                           0.0,
                                           -Xs / Z,
                                           0.0,
                                           cx * Y / Z,
                                           K + 2 * xb * xb * Kd + x5,
                                           2 * xb * yb * Kd + x6,
                                           -xb * r2,
                                           -xb * r2 * r2,
                                           x9,
                                           x10};
        const double cyr[kCameraParams] = {0.0,
                                           1.0,
                                           0.0,
                                           -Y / Z,
                                           0.0,
                                           2 * xb * yb * Kd + y5,
                                           K + 2 * yb * yb * Kd + y6,
                                           -yb * r2,
                                           -yb * r2 * r2,
                                           y9,
                                           y10};
        for (int i = 0; i < kCameraParams; ++i) {
            // Scaled columns yield scaled corrections: a solved value must be multiplied by the
            // same scale before it is added to its parameter.
            xr[6 + i] = cxr[i] * g[static_cast<size_t>(i)];
            yr[6 + i] = cyr[i] * g[static_cast<size_t>(i)];
        }
    }
    xr[R - 1] = x - xc;
    yr[R - 1] = y - yc;
    return true;
}

// Gives one equation per coordinate as a coefficient and a right-hand side. -1 times the
// correction equals estimate minus control, so the solution pulls the estimate back towards the
// control value.
bool CBundleAdjust::ControlRows(int b, std::array<double, 6>& rows,
                                std::array<double, 3>& weights) const {
    if (orientation == nullptr || b < 0 || b >= pointCount_)
        return false;
    const int p = pointList[static_cast<size_t>(b)];
    const CXYZ& s = orientation->pointSigma[static_cast<size_t>(p)];
    if (!SigmaIsControl(s))
        return false;
    CXYZ control;
    if (!orientation->GetPoint(p, control))
        return false;
    // A standard deviation of 0.01 gives a weight of 10000.
    weights = {1.0 / (s.x * s.x), 1.0 / (s.y * s.y), 1.0 / (s.z * s.z)};
    const CXYZ& est = objectPoints[static_cast<size_t>(b)];
    rows = {-1.0, est.x - control.x, -1.0, est.y - control.y, -1.0, est.z - control.z};
    return true;
}

// Four conditions that tie the camera parameters together: no shear, equal focal lengths, and a
// distortion centre equal to the principal-point offset in x and in y. They enter as observations
// with a very large weight, so they are held closely but not exactly.
bool CBundleAdjust::CameraConstraintRows(std::array<double, 4 * (kCameraParams + 1)>& rows,
                                         std::array<double, 4>& weights) const {
    if (cameraCount_ == 0)
        return false;
    rows.fill(0.0);
    weights.fill(1e8);
    const std::vector<double>& q = cameraParams;
    const std::vector<double>& g = columnScales;
    constexpr int W = kCameraParams + 1;
    // The rows are in the scaled corrections (q_i changes by g_i times its correction), so
    // each condition on the parameters is divided by the scale of its columns; the two
    // columns of a pair share one scale.
    auto pairRow = [&](int row, int i, int j) {
        rows[static_cast<size_t>(row * W + i)] = 1.0;
        rows[static_cast<size_t>(row * W + j)] = -1.0;
        // With focal lengths 35.2 and 35.0 this is -0.2 / 0.004756 = -42.05; multiplied by the
        // scale again, the corrections close the gap of 0.2.
        rows[static_cast<size_t>(row * W + kCameraParams)] =
            -(q[static_cast<size_t>(i)] - q[static_cast<size_t>(j)]) / g[static_cast<size_t>(i)];
    };
    rows[4] = 1.0;
    rows[kCameraParams] = -q[4] / g[4];
    pairRow(1, 2, 3);
    pairRow(2, 0, 5);
    pairRow(3, 1, 6);
    return true;
}

// Linearises the measured distance between two projection centres. image1 and image2 are returned
// as positions in imageList, ready for the column layout, and are meaningful only when the result
// is true.
bool CBundleAdjust::BaseDistanceRow(int i, int& image1, int& image2, std::array<double, 7>& row,
                                    double& weight) const {
    if (orientation == nullptr || i < 0 || i >= static_cast<int>(orientation->pairs.size()))
        return false;
    const CPair& pair = orientation->pairs[static_cast<size_t>(i)];
    if (!(pair.baseLength > 0.0 && pair.baseSd > 0.0))
        return false;
    // Finds the image's position among the selected ones; an image left out by Setup gives -1, and
    // the distance is then skipped.
    auto adjusted = [&](const std::string& n) {
        const int k = orientation->FindImage(n);
        for (int a = 0; a < imageCount_; ++a)
            if (imageList[static_cast<size_t>(a)] == k)
                return a;
        return -1;
    };
    image1 = adjusted(pair.nameA);
    image2 = adjusted(pair.nameB);
    if (image1 < 0 || image2 < 0)
        return false;
    const CXYZ d = projectionCentres[static_cast<size_t>(image1)] -
                   projectionCentres[static_cast<size_t>(image2)];
    const double B = d.Length();
    if (!(B > 0.0))
        return false;  // coinciding centres have no direction
    weight = 1.0 / (pair.baseSd * pair.baseSd);
    // The coefficients are the negated derivatives of the distance, matched by computed minus
    // measured on the right. For a difference of (3, 4, 0) and a measured 4.9 the row is -0.6,
    // -0.8, 0, 0.6, 0.8, 0 and 0.1, which shortens the base.
    row = {-d.x / B, -d.y / B, -d.z / B, d.x / B, d.y / B, d.z / B, B - pair.baseLength};
    return true;
}

// The same equation as for a base, here between two object points; point1 and point2 are positions
// in pointList. Both ends must have been selected by Setup.
bool CBundleAdjust::LengthRow(int i, int& point1, int& point2, std::array<double, 7>& row,
                              double& weight) const {
    if (orientation == nullptr || i < 0 || i >= static_cast<int>(orientation->lengths.size()))
        return false;
    const CLength& length = orientation->lengths[static_cast<size_t>(i)];
    if (!(length.distance > 0.0 && length.distanceSd > 0.0))
        return false;
    auto adjusted = [&](const std::string& n) {
        const int k = orientation->FindPoint(n);
        for (int b = 0; b < pointCount_; ++b)
            if (pointList[static_cast<size_t>(b)] == k)
                return b;
        return -1;
    };
    point1 = adjusted(length.nameA);
    point2 = adjusted(length.nameB);
    if (point1 < 0 || point2 < 0)
        return false;
    const CXYZ d =
        objectPoints[static_cast<size_t>(point1)] - objectPoints[static_cast<size_t>(point2)];
    const double B = d.Length();
    // Coinciding points give no direction to divide by; the negated test also refuses NaN.
    if (!(B > 0.0))
        return false;
    weight = 1.0 / (length.distanceSd * length.distanceSd);
    row = {-d.x / B, -d.y / B, -d.z / B, d.x / B, d.y / B, d.z / B, B - length.distance};
    return true;
}

}  // namespace lensfit
