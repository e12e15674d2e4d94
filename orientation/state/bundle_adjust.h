// Bundle adjustment of an orientation state: the exterior orientations of its oriented images,
// the object points measured in enough of them and, with a camera model 1-4, one set of camera
// parameters shared by all images (principal point, focal lengths, skew, distortion centre and
// the coefficients of that distortion type), in one least-squares solution. Control points
// enter as weighted coordinate observations; known point distances and projection-centre
// distances as further rows.
//
// Unknown layout: six per image (X0, Y0, Z0, omega, phi, kappa), then the camera parameters
// (each scaled, see paramScales), then three per point. Every row holds the derivatives of the
// predicted observation and the constant observed minus predicted.
//
// Two ways into the solver. Row mode enters every row at full width (dense, for small
// problems). Normals mode accumulates the normal equations block by block and eliminates the
// points that no distance row couples (each point's 3x3 block is inverted and folded into the
// images' and camera's equations) before the reduced system goes to the solver; the points are
// then recovered by back-substitution. Both give the same solution; normals mode makes a
// 100-image, 10,000-point block cost a 600-unknown factorisation instead of a 30,600 one.
//
// One object serves one run: Init, then Run or RunWithTolerance. Results are written into the
// state only on success.
#pragma once

#include <vector>

#include "core/geometry/xyz.h"
#include "lsq/sparse_normals.h"
#include "orientation/rot/rotation.h"
#include "platform/base/strings.h"

class COrientation;
class CLeastSq;

namespace bundle_text {
inline constexpr unsigned kPointsInsufficient = 10228;  // "Measured points are insufficient.\n"
inline constexpr unsigned kBundleAdjustment = 17085;    // "Bundle Adjustment..."
inline constexpr platform::StringEntry kTexts[] = {
    {kPointsInsufficient, "Measured points are insufficient.\n"},
    {kBundleAdjustment, "Bundle Adjustment..."},
};
}  // namespace bundle_text

class CBundleAdjust {
public:
    // Row values of the two image rows: 6 image columns, the camera columns, 3 point
    // columns and the constant, the x row first.
    struct Rows {
        std::vector<double> values;
        std::vector<double> weights;
    };

    CBundleAdjust() { Reset(); }

    void Reset();
    // Selects the images (oriented > 0) and points (mark > 0, measured in 2 selected images or
    // in 1 when linked to a control point), checks for 3 control points and counts the
    // redundancy. Below 1 the message "Measured points are insufficient." is shown.
    bool Init(COrientation* state, int model, int mode);
    // Gauss-Newton passes until sigma0 <= sigmaLimit or its relative change <= relativeChange;
    // false at the iteration limit, on a singular system, a bad pixel size or cancel.
    bool Run();
    // As Run, but a converged solution whose image residual RMS length exceeds the tolerance
    // (photo units) restarts with the control standard deviations at 2, 3, ... times their
    // base values; the pass count bounds all restarts together. The loosened values stay.
    bool RunWithTolerance(int iterationLimit, double tolerance);

    bool LoadStartValues();
    // Adds a full-layout solution to the unknowns.
    void ApplyCorrections(const std::vector<double>& solution);
    void StoreResults();
    // RMS of the image residuals (x, y) and of the control-point differences (x, y, z) at the
    // current estimates.
    bool ResidualRms(CXYZ& imageRms, CXYZ& controlRms);
    int CountRedundancy() const;

    // --- Observation rows -------------------------------------------------------------------
    bool ImageRows(int i, int j, const CRot& dOmega, const CRot& dPhi, const CRot& dKappa,
                   std::vector<double>& rows) const;
    // As ImageRows for observation m of point j in image i, already looked up.
    bool ImageRowsOf(int i, int j, int m, const CRot& dOmega, const CRot& dPhi, const CRot& dKappa,
                     std::vector<double>& rows) const;
    bool ControlRows(int j, std::vector<double>& rows, std::vector<double>& weights) const;
    bool ConstraintRows(std::vector<double>& rows, std::vector<double>& weights);
    bool BaselineRow(int entry, int& first, int& second, std::vector<double>& rows,
                     std::vector<double>& weights) const;
    bool DistanceRow(int entry, int& first, int& second, std::vector<double>& rows,
                     std::vector<double>& weights) const;

    // --- Members ----------------------------------------------------------------------------
    COrientation* orientation = nullptr;
    int cameraModel = 0;
    int normalsMode = 1;
    std::vector<CXYZ> centres;
    std::vector<CWPK> angles;
    std::vector<CRot> rotations;
    std::vector<double> cameraParams;
    std::vector<CXYZ> points;
    int maxIterations = 30;
    double relativeChange = 0.01;
    double sigmaLimit = 1e-12;
    int redundancy = -1;
    std::vector<int> imageIndices;
    std::vector<int> pointIndices;
    int unknownCount = 0;
    int imageCount = 0;
    int pointCount = 0;
    int imageUnknownCount = 0;
    int cameraParamCount = 0;
    int firstImageUnknown = 0;
    int firstCameraUnknown = 0;
    int firstPointUnknown = 0;
    int constraintCount = 0;
    std::vector<double> paramScales;

    // Diagnostics of the last pass (not stored in the state): sigma0 and the pass count.
    double sigma0 = 0.0;
    int passes = 0;

private:
    // One pass: rows built and entered, solved, corrections applied. False on failure.
    // One pass: rows built and entered, solved into `solution` (full layout). False when a
    // pixel size is bad or the system is singular.
    bool Pass(CLeastSq& solver, double& vPv, std::vector<double>& solution);
    bool PassRowMode(CLeastSq& solver, double& vPv, std::vector<double>& solution);
    bool PassNormalsMode(CLeastSq& solver, double& vPv, std::vector<double>& solution);
    // Size of the system that goes to the solver: every unknown in row mode; images, camera
    // and the points that distance rows couple in normals mode.
    int SolverUnknowns();
    std::vector<int> reducedIndex_;  // per point: its first reduced unknown, -1 eliminated
    int reducedCount_ = 0;           // unknowns of the reduced system
    // Per selected point its observations (image position, photo point), images ascending:
    // those of point j are obsStart_[j] .. obsStart_[j + 1] - 1.
    std::vector<int> obsStart_, obsImage_, obsIndex_;
    // The reduced system of normals mode: blocks of an image's six unknowns, the camera's
    // parameters and each kept point, coupled where a point or a row joins them.
    CSparseNormals reduced_;
    void BuildReducedPattern();
    // The full-layout unknown indices of the image rows' columns (camera model layout).
    void ImageColumns(int i, int j, std::vector<int>& cols) const;
    bool PhotoWeights(int i, double& wx, double& wy) const;
    int CameraParamCountOf(int model) const;
};
