// The bundle adjustment's solution: assembly of the rows into the normal equations (or the
// solver's rows), the passes and their convergence, the accuracy figures and the write-back
// of the results into the orientation.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

#include "calib/core/bundle_adjust.h"
#include "lsq/least_squares.h"
#include "lsq/sparse_normals.h"
#include "platform/base/prompt.h"

namespace lensfit {

namespace {

constexpr double kTinyPivot = 1e-12;

bool PixelSizeUsable(const CImage& im) {
    return im.pixelSize.x >= kTinyPivot && im.pixelSize.y >= kTinyPivot;
}

}  // namespace

// --- Assembly -------------------------------------------------------------------------------

namespace {

// The normals' terms of K rows over the same columns (distinct ones, rowOf their rows of the
// normals): each element takes its term of the first row, then of the second, as K calls of
// one row each would add them, but is read and written once. A row's terms for a value whose
// weighted value is zero are left out, as they always were.
// Adds the terms of pair (i, j) of the row's columns, term(j) for an element, to the element
// below the diagonal and, unless lowerOnly, to its mirror.
template <class Term>
inline void AddPairTerms(double* const* rowOf, const int* cols, int i, bool lowerOnly, Term term) {
    const int ci = cols[i];
    double* rowI = rowOf[i];
    for (int j = 0; j < i; ++j) {
        const int cj = cols[j];
        rowI[cj] = term(rowI[cj], j);
        if (!lowerOnly)
            rowOf[j][ci] = term(rowOf[j][ci], j);
    }
    rowI[ci] = term(rowI[ci], i);
}

// The normals' terms of K rows (1 or 2) over the same rising columns, rowOf their rows of the
// normals: each element takes its term of the first row, then of the second, as K calls of
// one row each would add them, but is read and written once. A row's terms for a value whose
// weighted value is zero are left out, as they always were.
template <int K>
void AddRowTerms(CLeastSq& lsq, double* const* rowOf, const int* cols, const double* const* values,
                 const double* constants, const double* weights, int count, bool lowerOnly) {
    const int N = lsq.GetUnknownCount();
    for (int i = 0; i < count; ++i) {
        double wi[K];
        for (int k = 0; k < K; ++k)
            wi[k] = weights[k] * values[k][i];
        const bool first = wi[0] != 0.0, second = K == 2 && wi[K - 1] != 0.0;
        const double* v0 = values[0];
        const double* v1 = values[K - 1];
        if (first && second) {
            AddPairTerms(rowOf, cols, i, lowerOnly,
                         [&](double e, int j) { return (e + wi[0] * v0[j]) + wi[K - 1] * v1[j]; });
        } else if (first || second) {
            const double w = first ? wi[0] : wi[K - 1];
            const double* v = first ? v0 : v1;
            AddPairTerms(rowOf, cols, i, lowerOnly, [&](double e, int j) { return e + w * v[j]; });
        } else {
            continue;
        }
        for (int k = 0; k < K; ++k)
            if (wi[k] != 0.0)
                lsq.AddNormal(cols[i], N, wi[k] * constants[k]);
    }
}

constexpr int kMostRowValues = 32;

// The normals' rows of the columns, when all lie in the normals and rise (as the bundle lays
// its rows out: the later column of a pair is the row of the element below the diagonal);
// false otherwise.
bool RowsOfColumns(CLeastSq& lsq, const int* cols, int count, double** rowOf) {
    if (count > kMostRowValues)
        return false;
    for (int i = 0; i < count; ++i) {
        if (cols[i] >= lsq.GetUnknownCount() || (i > 0 && cols[i] <= cols[i - 1]))
            return false;
        rowOf[i] = lsq.NormalRow(cols[i]);
        if (rowOf[i] == nullptr)
            return false;
    }
    return true;
}

}  // namespace

void CBundleAdjust::EnterRow(CLeastSq& lsq, const int* cols, const double* values, int count,
                             double constant, double weight, double& vPv, bool lowerOnly) const {
    const int N = unknowns_;
    vPv += weight * constant * constant;
    if (normalsMode == 0) {
        // Row mode: the full row, zeros elsewhere, the constant in column N.
        lsq.SetCoef(0, 0.0);
        for (int c = 1; c < N; ++c)
            lsq.SetCoef(c, 0.0);
        for (int i = 0; i < count; ++i)
            lsq.SetCoef(cols[i], values[i]);
        lsq.SetCoef(N, constant);
        lsq.SetWeight(weight);
        return;
    }
    // The rows of the normals found once, not an index computed and checked for every term.
    double* rowOf[kMostRowValues];
    if (RowsOfColumns(lsq, cols, count, rowOf)) {
        AddRowTerms<1>(lsq, rowOf, cols, &values, &constant, &weight, count, lowerOnly);
        return;
    }
    for (int i = 0; i < count; ++i) {
        const double wi = weight * values[i];
        if (wi == 0.0)
            continue;
        for (int j = 0; j <= i; ++j) {
            const int r = cols[i] > cols[j] ? cols[i] : cols[j];
            const int c = cols[i] > cols[j] ? cols[j] : cols[i];
            const double add = wi * values[j];
            lsq.AddNormal(r, c, add);
            if (!lowerOnly && r != c)
                lsq.AddNormal(c, r, add);
        }
        lsq.AddNormal(cols[i], N, wi * constant);
    }
}

void CBundleAdjust::AccumulateImageRows(CLeastSq& lsq, int a, int b, const Rows& rows, double wx,
                                        double wy, double& vPv) const {
    const int R = RowValues();
    int cols[kRowValuesCalib];
    for (int i = 0; i < R - 1; ++i)
        cols[i] = ImageColumn(a, b, i);
    // The x and y rows of an observation share their columns: in normals mode they go in
    // together, each element taking the x term, then the y term.
    double* rowOf[kMostRowValues];
    if (normalsMode != 0 && RowsOfColumns(lsq, cols, R - 1, rowOf)) {
        const double* values[2] = {rows.data(), rows.data() + R};
        const double constants[2] = {rows[static_cast<size_t>(R - 1)],
                                     rows[static_cast<size_t>(2 * R - 1)]};
        const double weights[2] = {wx, wy};
        vPv += wx * constants[0] * constants[0];
        vPv += wy * constants[1] * constants[1];
        AddRowTerms<2>(lsq, rowOf, cols, values, constants, weights, R - 1, false);
        return;
    }
    EnterRow(lsq, cols, rows.data(), R - 1, rows[static_cast<size_t>(R - 1)], wx, vPv, false);
    EnterRow(lsq, cols, rows.data() + R, R - 1, rows[static_cast<size_t>(2 * R - 1)], wy, vPv,
             false);
}

void CBundleAdjust::AccumulateControlRows(CLeastSq& lsq, int b, const std::array<double, 6>& rows,
                                          const std::array<double, 3>& weights, double& vPv) const {
    for (int k = 0; k < 3; ++k) {
        const int col = firstPointColumn_ + 3 * b + k;
        EnterRow(lsq, &col, &rows[static_cast<size_t>(2 * k)], 1,
                 rows[static_cast<size_t>(2 * k + 1)], weights[static_cast<size_t>(k)], vPv, true);
    }
}

void CBundleAdjust::AccumulateConstraintRows(
    CLeastSq& lsq, const std::array<double, 4 * (kCameraParams + 1)>& rows,
    const std::array<double, 4>& weights, double& vPv) const {
    int cols[kCameraParams];
    for (int i = 0; i < kCameraParams; ++i)
        cols[i] = firstCameraColumn_ + i;
    for (int k = 0; k < kConstraintRows; ++k) {
        const double* row = rows.data() + k * (kCameraParams + 1);
        EnterRow(lsq, cols, row, kCameraParams, row[kCameraParams], weights[static_cast<size_t>(k)],
                 vPv, true);
    }
}

void CBundleAdjust::AccumulateBaseDistanceRow(CLeastSq& lsq, int image1, int image2,
                                              const std::array<double, 7>& row, double weight,
                                              double& vPv) const {
    const int c1 = firstOrientationColumn_ + 6 * image1;
    const int c2 = firstOrientationColumn_ + 6 * image2;
    const int cols[6] = {c1, c1 + 1, c1 + 2, c2, c2 + 1, c2 + 2};
    EnterRow(lsq, cols, row.data(), 6, row[6], weight, vPv, false);
}

void CBundleAdjust::AccumulateLengthRow(CLeastSq& lsq, int point1, int point2,
                                        const std::array<double, 7>& row, double weight,
                                        double& vPv) const {
    const int c1 = firstPointColumn_ + 3 * point1;
    const int c2 = firstPointColumn_ + 3 * point2;
    const int cols[6] = {c1, c1 + 1, c1 + 2, c2, c2 + 1, c2 + 2};
    EnterRow(lsq, cols, row.data(), 6, row[6], weight, vPv, false);
}

// --- One pass -------------------------------------------------------------------------------

bool CBundleAdjust::Pass(CLeastSq& lsq, CSparseNormals& sparse, double& vPv, bool withCofactor) {
    lsq.Rewind();
    if (normalsMode != 0) {
        lsq.ClearNormals();
        lsq.ClearSolution();
    }
    vPv = 0.0;
    Rows rows;
    for (int a = 0; a < imageCount_; ++a) {
        const CImage& im =
            orientation->images[static_cast<size_t>(imageList[static_cast<size_t>(a)])];
        if (!PixelSizeUsable(im))
            return false;
        const double wx = 1.0 / (im.pixelSize.x * im.pixelSize.x);
        const double wy = 1.0 / (im.pixelSize.y * im.pixelSize.y);
        const Rotations d = RotationPartials(angles[static_cast<size_t>(a)]);
        for (int b = 0; b < pointCount_; ++b)
            if (ImageRows(a, b, d, rows))
                AccumulateImageRows(lsq, a, b, rows, wx, wy, vPv);
    }
    std::array<double, 4 * (kCameraParams + 1)> constraint;
    std::array<double, 4> constraintWeights;
    if (CameraConstraintRows(constraint, constraintWeights))
        AccumulateConstraintRows(lsq, constraint, constraintWeights, vPv);
    std::array<double, 6> control;
    std::array<double, 3> controlWeights;
    for (int b = 0; b < pointCount_; ++b)
        if (ControlRows(b, control, controlWeights))
            AccumulateControlRows(lsq, b, control, controlWeights, vPv);
    std::array<double, 7> row;
    double w;
    int i1, i2;
    for (int i = 0; i < static_cast<int>(orientation->pairs.size()); ++i)
        if (BaseDistanceRow(i, i1, i2, row, w))
            AccumulateBaseDistanceRow(lsq, i1, i2, row, w, vPv);
    for (int i = 0; i < static_cast<int>(orientation->lengths.size()); ++i)
        if (LengthRow(i, i1, i2, row, w))
            AccumulateLengthRow(lsq, i1, i2, row, w, vPv);
    if (normalsMode == 0)
        return lsq.SolveWithTiming();
    // The inverse costs several times the solution; a pass needs it only for its figures.
    return withCofactor ? lsq.SolveNormals() : SolveBlockSparse(lsq, sparse);
}

// A point couples only with the images that see it and the camera (and, through a known
// length, with one other point): in the blocks' minimum-degree order the points go first, and
// what remains is the images' and the camera's reduced system.
bool CBundleAdjust::SolveBlockSparse(CLeastSq& lsq, CSparseNormals& sparse) const {
    std::vector<int> sizes(static_cast<size_t>(imageCount_), 6);
    if (cameraCount_ > 0)
        sizes.push_back(cameraCount_);
    sizes.insert(sizes.end(), static_cast<size_t>(pointCount_), 3);
    const int nb = static_cast<int>(sizes.size());
    std::vector<int> start(sizes.size() + 1, 0);
    for (int a = 0; a < nb; ++a)
        start[static_cast<size_t>(a) + 1] =
            start[static_cast<size_t>(a)] + sizes[static_cast<size_t>(a)];
    if (start.back() != unknowns_ || lsq.NormalRow(0) == nullptr)
        return false;
    // Rows of the normals read in place: every block is looked at on every pass.
    auto normal = [&](int r) { return static_cast<const CLeastSq&>(lsq).NormalRow(r); };
    auto nonZero = [&](int a, int b) {
        const int c0 = start[static_cast<size_t>(b)], c1 = start[static_cast<size_t>(b) + 1];
        for (int r = start[static_cast<size_t>(a)]; r < start[static_cast<size_t>(a) + 1]; ++r) {
            const double* row = normal(r);
            for (int c = c0; c < c1; ++c)
                if (row[c] != 0.0)
                    return true;
        }
        return false;
    };
    // The pattern of the last pass serves while the same blocks are coupled: the same
    // pattern gives the same order and the same factor, without its analysis.
    bool same = sparse.Analysed() && sparse.BlockCount() == nb;
    for (int a = 0; same && a < nb; ++a)
        same = sparse.BlockSize(a) == sizes[static_cast<size_t>(a)];
    std::vector<std::pair<int, int>> coupled;
    for (int a = 0; a < nb; ++a)
        for (int b = 0; b < a; ++b) {
            const bool nz = nonZero(a, b);
            if (nz)
                coupled.emplace_back(a, b);
            if (same && (sparse.Block(a, b) != nullptr) != nz)
                same = false;
        }
    if (same) {
        sparse.Clear();
    } else {
        sparse.SetBlocks(sizes);
        for (const auto& [a, b] : coupled)
            sparse.Couple(a, b);
        sparse.Analyse();
    }
    for (int a = 0; a < nb; ++a) {
        for (int b = 0; b <= a; ++b) {
            double* block = sparse.Block(a, b);
            if (block == nullptr)
                continue;
            const int sb = sparse.BlockSize(b);
            for (int r = 0; r < sparse.BlockSize(a); ++r) {
                const double* row = normal(sparse.BlockStart(a) + r) + sparse.BlockStart(b);
                for (int c = 0; c < sb; ++c)
                    block[r * sb + c] = row[c];
            }
        }
    }
    const int n = unknowns_;
    for (int r = 0; r < n; ++r)
        sparse.Rhs(r) = lsq.GetNormal(r, n);
    if (!sparse.Solve())
        return false;
    // Column n holds the right-hand side, which the solver's substitution turns into the
    // unknowns; a cofactor matrix formed later reads only the columns before it.
    for (int r = 0; r < n; ++r)
        lsq.SetNormal(r, n, sparse.Rhs(r));
    return true;
}

void CBundleAdjust::ApplyCorrections(const CLeastSq& lsq) {
    for (int a = 0; a < imageCount_; ++a) {
        const int c = firstOrientationColumn_ + 6 * a;
        CXYZ& p = projectionCentres[static_cast<size_t>(a)];
        p.x += lsq.GetSolution(c);
        p.y += lsq.GetSolution(c + 1);
        p.z += lsq.GetSolution(c + 2);
        CWPK& w = angles[static_cast<size_t>(a)];
        w.omega += lsq.GetSolution(c + 3);
        w.phi += lsq.GetSolution(c + 4);
        w.kappa += lsq.GetSolution(c + 5);
        w.NormalizeAngles();
        rotations[static_cast<size_t>(a)].FromAngles(4, w);
    }
    for (int i = 0; i < cameraCount_; ++i)
        cameraParams[static_cast<size_t>(i)] +=
            lsq.GetSolution(firstCameraColumn_ + i) * columnScales[static_cast<size_t>(i)];
    for (int b = 0; b < pointCount_; ++b) {
        const int c = firstPointColumn_ + 3 * b;
        CXYZ& p = objectPoints[static_cast<size_t>(b)];
        p.x += lsq.GetSolution(c);
        p.y += lsq.GetSolution(c + 1);
        p.z += lsq.GetSolution(c + 2);
    }
}

bool CBundleAdjust::Converged(double sigma, double previous) const {
    return sigma <= sigma0Limit || std::fabs(sigma - previous) / previous <= relativeChangeLimit;
}

// --- Drivers --------------------------------------------------------------------------------

bool CBundleAdjust::Run() {
    if (orientation == nullptr || redundancy <= 0 || !InitUnknowns())
        return false;
    CLeastSq lsq(unknowns_);
    CSparseNormals sparse;
    double previous = DBL_MAX;
    for (passes = 1;; ++passes) {
        double vPv;
        if (!Pass(lsq, sparse, vPv, false))
            return false;
        ApplyCorrections(lsq);
        const double s2 = vPv / redundancy;
        sigma0 = std::sqrt(s2);
        if (Converged(sigma0, previous)) {
            std::vector<double> variances(static_cast<size_t>(3 * pointCount_));
            if (normalsMode != 0) {
                // The points' blocks of the inverse of the last pass's normals, from its
                // factor: the dense cofactor matrix is never formed.
                if (!sparse.Invert())
                    return false;
                for (int i = 0; i < 3 * pointCount_; ++i) {
                    const int c = firstPointColumn_ + i;
                    variances[static_cast<size_t>(i)] = sparse.Inverse(c, c) * s2;
                }
            } else {
                // The row mode's solve left the cofactor matrix scaled by the solver's own
                // variance factor; scaling that by s2 again squared the factor.
                if (!lsq.CofactorOnly())
                    return false;
                lsq.SetSigma0Squared(s2);
                lsq.ScaleCofactor();
                for (int i = 0; i < 3 * pointCount_; ++i) {
                    const int c = firstPointColumn_ + i;
                    variances[static_cast<size_t>(i)] = lsq.GetCofactor(c, c);
                }
            }
            PointAccuracy(variances);
            StoreResults();
            return true;
        }
        previous = sigma0;
        if (passes >= iterationLimit)
            return false;
    }
}

bool CBundleAdjust::RunStart() {
    if (orientation == nullptr || redundancy <= 0 || !InitUnknowns())
        return false;
    iterationLimit = 3;
    CLeastSq lsq(unknowns_);
    CSparseNormals sparse;
    double previous = DBL_MAX;
    for (passes = 1;; ++passes) {
        double vPv;
        if (!Pass(lsq, sparse, vPv, false))
            return false;
        ApplyCorrections(lsq);
        sigma0 = std::sqrt(vPv / redundancy);
        if (Converged(sigma0, previous) || passes >= iterationLimit) {
            StoreResults();
            return true;
        }
        previous = sigma0;
    }
}

bool CBundleAdjust::RunWithThreshold(int passLimit, double threshold) {
    if (orientation == nullptr || redundancy <= 0 || !InitUnknowns())
        return false;
    iterationLimit = passLimit;
    const std::vector<CXYZ> keptSigma = orientation->pointSigma;
    double f = 1.0;
    CLeastSq lsq(unknowns_);
    CSparseNormals sparse;
    double previous = DBL_MAX;
    for (passes = 1;; ++passes) {
        double vPv;
        if (!Pass(lsq, sparse, vPv, true))
            return false;
        if (normalsMode != 0) {
            lsq.SetSigma0Squared(vPv / redundancy);
            lsq.ScaleCofactor();
            PhotoPrecision(lsq);
        }
        ApplyCorrections(lsq);
        sigma0 = std::sqrt(vPv / redundancy);
        if (Converged(sigma0, previous)) {
            CXYZ imageRms, controlRms;
            if (!ResidualRms(imageRms, controlRms))
                return false;
            if (std::hypot(imageRms.x, imageRms.y) <= threshold) {
                StoreResults();
                return true;
            }
            f += 1.0;
            for (size_t i = 0; i < keptSigma.size() && i < orientation->pointSigma.size(); ++i) {
                orientation->pointSigma[i].x = keptSigma[i].x * f;
                orientation->pointSigma[i].y = keptSigma[i].y * f;
                orientation->pointSigma[i].z = keptSigma[i].z * f;
            }
            if (!InitUnknowns())
                return false;
            sigma0 = DBL_MAX;
        }
        previous = sigma0;
        if (passes >= passLimit)
            return false;
    }
}

// --- Accuracy and residuals -----------------------------------------------------------------

bool CBundleAdjust::ExpandRow(int a, int b, const Rows& rows, int which,
                              std::vector<double>& full) const {
    if (which < 0 || which > 1)
        return false;
    const int R = RowValues();
    full.assign(static_cast<size_t>(unknowns_ + 1), 0.0);
    for (int i = 0; i < R; ++i)
        full[static_cast<size_t>(ImageColumn(a, b, i))] = rows[static_cast<size_t>(which * R + i)];
    return true;
}

double CBundleAdjust::RowVariance(const CLeastSq& lsq, const std::vector<double>& full) {
    const int N = lsq.GetUnknownCount();
    double sum = 0.0;
    for (int i = 0; i < N; ++i) {
        if (full[static_cast<size_t>(i)] == 0.0)
            continue;
        double inner = 0.0;
        for (int j = 0; j < N; ++j)
            if (full[static_cast<size_t>(j)] != 0.0)
                inner += lsq.GetCofactor(j, i) * full[static_cast<size_t>(j)];
        sum += inner * full[static_cast<size_t>(i)];
    }
    return sum;
}

bool CBundleAdjust::PointAccuracy(const std::vector<double>& variances) {
    if (pointCount_ == 0 || variances.size() != static_cast<size_t>(3 * pointCount_)) {
        accuracy = CPointAccuracy();
        return false;
    }
    double s[3] = {0.0, 0.0, 0.0};
    for (int b = 0; b < pointCount_; ++b)
        for (int k = 0; k < 3; ++k)
            s[k] += variances[static_cast<size_t>(3 * b + k)];
    const double m = pointCount_;
    accuracy.x = std::sqrt(s[0] / m);
    accuracy.y = std::sqrt(s[1] / m);
    accuracy.z = std::sqrt(s[2] / m);
    accuracy.mean = std::sqrt((s[0] + s[1] + s[2]) / (3 * m));
    return true;
}

bool CBundleAdjust::ResidualRms(CXYZ& imageRms, CXYZ& controlRms) const {
    imageRms.Clear();
    controlRms.Clear();
    if (imageCount_ == 0)
        return false;
    double sx = 0.0, sy = 0.0;
    int count = 0;
    Rows rows;
    const int R = RowValues();
    for (int a = 0; a < imageCount_; ++a) {
        if (!PixelSizeUsable(
                orientation->images[static_cast<size_t>(imageList[static_cast<size_t>(a)])]))
            continue;
        const Rotations d = RotationPartials(angles[static_cast<size_t>(a)]);
        for (int b = 0; b < pointCount_; ++b) {
            if (!ImageRows(a, b, d, rows))
                continue;
            sx += rows[static_cast<size_t>(R - 1)] * rows[static_cast<size_t>(R - 1)];
            sy += rows[static_cast<size_t>(2 * R - 1)] * rows[static_cast<size_t>(2 * R - 1)];
            ++count;
        }
    }
    if (count == 0)
        return false;
    imageRms.x = std::sqrt(sx / count);
    imageRms.y = std::sqrt(sy / count);
    double c[3] = {0.0, 0.0, 0.0};
    int controls = 0;
    for (int b = 0; b < pointCount_; ++b) {
        if (!PointIsControl(b))
            continue;
        const CXYZ& control =
            orientation->points[static_cast<size_t>(pointList[static_cast<size_t>(b)])];
        const CXYZ d = objectPoints[static_cast<size_t>(b)] - control;
        c[0] += d.x * d.x;
        c[1] += d.y * d.y;
        c[2] += d.z * d.z;
        ++controls;
    }
    if (controls == 0)
        return false;
    controlRms.x = std::sqrt(c[0] / controls);
    controlRms.y = std::sqrt(c[1] / controls);
    controlRms.z = std::sqrt(c[2] / controls);
    return true;
}

bool CBundleAdjust::PhotoPrecision(const CLeastSq& lsq, double* precision) const {
    double sum = 0.0;
    int count = 0;
    Rows rows;
    std::vector<double> full;
    for (int a = 0; a < imageCount_; ++a) {
        if (!PixelSizeUsable(
                orientation->images[static_cast<size_t>(imageList[static_cast<size_t>(a)])]))
            return false;
        const Rotations d = RotationPartials(angles[static_cast<size_t>(a)]);
        for (int b = 0; b < pointCount_; ++b) {
            if (!ImageRows(a, b, d, rows))
                continue;
            for (int which = 0; which < 2; ++which) {
                ExpandRow(a, b, rows, which, full);
                sum += RowVariance(lsq, full);
            }
            ++count;
        }
    }
    if (count > 0) {
        const double p = std::sqrt(sum / (2.0 * count));
        if (precision != nullptr)
            *precision = p;
        char text[96];
        std::snprintf(text, sizeof text, "写真座標の内的精度：%lf[mm]", p);
        platform::ShowMessage(text);
    }
    return true;
}

// --- Write-back -----------------------------------------------------------------------------

void CBundleAdjust::StoreResults() {
    CImage image;
    for (int a = 0; a < imageCount_; ++a) {
        const int i = imageList[static_cast<size_t>(a)];
        if (!orientation->GetImage(i, image))
            continue;
        image.projectionCentre = projectionCentres[static_cast<size_t>(a)];
        image.angles = angles[static_cast<size_t>(a)];
        image.rot = rotations[static_cast<size_t>(a)];
        image.state = 2;
        orientation->SetImage(i, image);
    }
    if (cameraCount_ > 0) {
        const std::vector<double>& q = cameraParams;
        for (CImage& im : orientation->images) {
            CCamera& c = im.camera;
            c.principalPoint.x += q[0];
            c.principalPoint.y += c.coordinateMode == 1 ? q[1] : -q[1];
            c.focalLength = (q[2] + q[3]) / 2.0;
            c.distortion.Reset();
            c.distortion.SetModel(cameraMode == 1 ? kDistRadial4 : kDistRadial2Decentring);
            for (int k = 0; k < 4; ++k)
                c.distortion.k[static_cast<size_t>(k)] = q[static_cast<size_t>(7 + k)];
            im.ComputePhotoPoints(true);
        }
        orientation->RunRelativeOrientations();
    }
    for (int b = 0; b < pointCount_; ++b) {
        const int p = pointList[static_cast<size_t>(b)];
        CXYZ point;
        if (!orientation->GetPoint(p, point))
            continue;
        point = objectPoints[static_cast<size_t>(b)];
        point.SetState(2);
        orientation->SetPoint(p, point);
    }
}

}  // namespace lensfit
