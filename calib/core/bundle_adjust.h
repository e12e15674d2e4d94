// Lensfit's self-calibrating bundle adjustment: the exterior orientation of every oriented
// image, the coordinates of every usable object point and, in the two self-calibrating
// camera modes, eleven parameters of the interior orientation and lens distortion, adjusted
// together from the measured image points, the control points and any known distances.
//
// Unknowns, in column order: six per image (X0, Y0, Z0, omega, phi, kappa), then in modes 1
// and 2 the camera parameters q0 .. q10, then three per point (X, Y, Z); the constant of a
// row is column N. Rows hold the derivatives of the computed quantity and, as constant,
// observed minus computed, so their least-squares solution is the correction to add.
#pragma once

#include <array>
#include <vector>

#include "calib/core/geometry.h"
#include "calib/core/orientation.h"

class CLeastSq;
class CSparseNormals;

namespace lensfit {

class CBundleAdjust {
public:
    // Camera modes: 0 interior orientation fixed; 1 radial k1 .. k4; 2 radial k1, k2 and
    // decentring p1, p2 (both also adjust the principal point, the focal lengths for x and y,
    // a shear and the distortion centre, the last three held by constraint rows).
    static constexpr int kCameraParams = 11;
    static constexpr int kConstraintRows = 4;
    // Values of one image observation: mode 0 two rows of 10 (6 orientation, 3 point,
    // constant), modes 1 and 2 two rows of 21 (6, 11 camera, 3, constant).
    static constexpr int kRowValuesFixed = 10;
    static constexpr int kRowValuesCalib = 21;

    using Rows = std::array<double, 2 * kRowValuesCalib>;
    using Rotations = std::array<CRot, 3>;

    CBundleAdjust() { Reset(); }

    void Reset();

    // Binds the orientation (not owned; it must outlive the adjustment) and lays out the
    // problem; true when the redundancy is positive. Fails for empty lists, no oriented
    // image, no usable point, fewer than three control points.
    bool Setup(COrientation* orientation, int cameraMode, int normalsMode);
    int CountRedundancy() const;
    // Start values of all unknowns from the orientation, and the column scales.
    bool InitUnknowns();

    // dR/domega, dR/dphi, dR/dkappa of the type-4 rotation.
    static Rotations RotationPartials(const CWPK& angles);

    // The x row then the y row of the observation of adjusted point b in adjusted image a
    // (kRowValuesFixed or kRowValuesCalib values each); false when it is not observed.
    bool ImageRows(int a, int b, const Rotations& d, Rows& rows) const;
    // Three rows of two values (coefficient of the point's coordinate, constant).
    bool ControlRows(int b, std::array<double, 6>& rows, std::array<double, 3>& weights) const;
    // Four rows of the eleven camera coefficients and a constant.
    bool CameraConstraintRows(std::array<double, 4 * (kCameraParams + 1)>& rows,
                              std::array<double, 4>& weights) const;
    // Seven values: three for the first image's (point's) X, Y, Z, three for the second's,
    // the constant.
    bool BaseDistanceRow(int i, int& image1, int& image2, std::array<double, 7>& row,
                         double& weight) const;
    bool LengthRow(int i, int& point1, int& point2, std::array<double, 7>& row,
                   double& weight) const;

    // --- Solution ----------------------------------------------------------------------------
    // To convergence within the iteration limit (200), then the accuracy figures and the
    // write-back of the results.
    bool Run();
    // Three passes; stores the results converged or not.
    bool RunStart();
    // Relaxes the control points' standard deviations until the image RMS is within the
    // threshold (mm).
    bool RunWithThreshold(int passLimit, double threshold);

    void AccumulateImageRows(CLeastSq& lsq, int a, int b, const Rows& rows, double wx, double wy,
                             double& vPv) const;
    void AccumulateControlRows(CLeastSq& lsq, int b, const std::array<double, 6>& rows,
                               const std::array<double, 3>& weights, double& vPv) const;
    void AccumulateConstraintRows(CLeastSq& lsq,
                                  const std::array<double, 4 * (kCameraParams + 1)>& rows,
                                  const std::array<double, 4>& weights, double& vPv) const;
    void AccumulateBaseDistanceRow(CLeastSq& lsq, int image1, int image2,
                                   const std::array<double, 7>& row, double weight,
                                   double& vPv) const;
    void AccumulateLengthRow(CLeastSq& lsq, int point1, int point2,
                             const std::array<double, 7>& row, double weight, double& vPv) const;

    void ApplyCorrections(const CLeastSq& lsq);
    // The x (which 0) or y (which 1) row of an observation expanded to N + 1 values.
    bool ExpandRow(int a, int b, const Rows& rows, int which, std::vector<double>& full) const;
    static double RowVariance(const CLeastSq& lsq, const std::vector<double>& full);
    // The four figures from the variances of the points' coordinates (the cofactor matrix's
    // diagonal at the point columns, times the variance factor), X, Y, Z of each point in
    // turn; false without points.
    bool PointAccuracy(const std::vector<double>& variances);
    bool ResidualRms(CXYZ& imageRms, CXYZ& controlRms) const;
    // The internal precision of the photo coordinates (mm), shown in a message box.
    bool PhotoPrecision(const CLeastSq& lsq, double* precision = nullptr) const;
    void StoreResults();

    // Column of local value i of an image observation (orientation, camera, point values).
    int ImageColumn(int a, int b, int i) const;
    int RowValues() const { return cameraCount_ > 0 ? kRowValuesCalib : kRowValuesFixed; }

    COrientation* orientation = nullptr;
    int cameraMode = 0;
    int normalsMode = 1;
    std::vector<CXYZ> projectionCentres;
    std::vector<CWPK> angles;
    std::vector<CRot> rotations;
    std::vector<double> cameraParams;
    std::vector<CXYZ> objectPoints;
    int iterationLimit = 200;
    double relativeChangeLimit = 0.01;
    double sigma0Limit = 1e-12;
    int redundancy = -1;
    std::vector<int> imageList;
    std::vector<int> pointList;
    std::vector<double> columnScales;
    // The four accuracy figures of the last successful Run.
    CPointAccuracy accuracy;
    // Standard error of unit weight and passes of the last driver run.
    double sigma0 = -1.0;
    int passes = 0;

    int UnknownCount() const { return unknowns_; }
    int ImageCount() const { return imageCount_; }
    int PointCount() const { return pointCount_; }
    int CameraParamCount() const { return cameraCount_; }
    int FirstCameraColumn() const { return firstCameraColumn_; }
    int FirstPointColumn() const { return firstPointColumn_; }
    int ConstraintRowCount() const { return constraintRows_; }

private:
    // One pass: rows assembled into the solver and solved (in normals mode with the
    // cofactor matrix when asked). False for a pixel size below 1e-12 or a failed solve.
    bool Pass(CLeastSq& lsq, CSparseNormals& sparse, double& vPv, bool withCofactor);
    // Solves the normals in the solver (lower triangle) block-sparse and leaves the unknowns
    // where GetSolution reads them; the factor stays in sparse for the inverse of the last
    // pass. False when the system is singular.
    bool SolveBlockSparse(CLeastSq& lsq, CSparseNormals& sparse) const;
    bool Converged(double sigma, double previous) const;
    // Adds a sparse row (columns and values, constant last) in either normals or row mode.
    void EnterRow(CLeastSq& lsq, const int* cols, const double* values, int count, double constant,
                  double weight, double& vPv, bool lowerOnly) const;
    bool PointIsControl(int b) const;

    int unknowns_ = 0;
    int imageCount_ = 0;
    int pointCount_ = 0;
    int orientationCount_ = 0;
    int cameraCount_ = 0;
    int firstOrientationColumn_ = 0;
    int firstCameraColumn_ = 0;
    int firstPointColumn_ = 0;
    int constraintRows_ = 0;
};

}  // namespace lensfit
