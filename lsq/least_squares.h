// The one linear least-squares solver of SceneWeaver and Lensfit.
//
// Every adjustment of both programs (plane fits, orientations, DLT, image matching, bundle
// adjustments) enters its linearised observation equations here, or accumulates the normal
// equations itself, and reads back the unknowns, the standard error of unit weight and the
// cofactor (or covariance) matrix. Depends on nothing but the C++ standard library so that both
// programs can compile it.
//
// Storage is dense and row after row: element (r, c) of a matrix with nUnk + 1 columns sits at
// r * (nUnk + 1) + c. Column nUnk of an observation row holds its constant term l, column nUnk of
// the normal matrix its right-hand side. Residuals are v_i = l_i - sum_j a_ij x_j.
//
// Results are reported by return values; an index outside an array throws std::invalid_argument
// (the base of platform::InvalidArgumentException, so a catch of either kind sees it).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

class CLeastSq {
public:
    // Singularity threshold of every pivot and diagonal test: ten times the smallest normal
    // double.
    static constexpr double kPivotLimit = 10 * 2.2250738585072014e-308;
    // Multiple of nUnk * DBL_EPSILON below which a relative pivot counts as rank deficiency:
    // the rounding noise of a column that other columns explain.
    static constexpr double kRankTolerance = 64.0;

    // No rows and no unknowns; call Init before use.
    CLeastSq();
    // Unknown count only: starts with one row of zeros (weight 1) and grows a row whenever
    // SetCoef(0, ...) runs past the last one. Observation variances stay empty until a solve.
    explicit CLeastSq(int nUnk);
    // nObs rows of zeros with weight 1 and nUnk unknowns; more rows are added as entered.
    CLeastSq(int nObs, int nUnk);
    virtual ~CLeastSq();

    // Re-sizes an existing solver as the two-argument constructor does.
    void Init(int nObs, int nUnk);
    // Restarts row input before row 0 and zeroes both stage times. Clears no row: rows a new
    // pass does not rewrite keep their coefficients, constants and weights, and nObs keeps its
    // value, so every pass of an iterative adjustment must enter the same rows.
    void Rewind();

    // --- Row mode ---------------------------------------------------------------------------
    // Column 0 opens the next row (growing the arrays by a zero row of weight 1 when needed);
    // columns 0 .. nUnk-1 are coefficients, column nUnk the constant term. A column outside
    // 0 .. nUnk returns false and stores nothing; any other column before the first column 0
    // throws.
    bool SetCoef(int col, double value);
    // Coefficient (or constant, col == nUnk) of the current row; throws before the first row.
    double GetCoef(int col) const;
    // Weight (not a standard deviation) of the current row; false before the first row.
    bool SetWeight(double w);
    // Weight of row i; throws when i is not a row.
    void SetWeightAt(int i, double w);
    // Forms the weighted normal equations of all nObs rows and solves them (see SolveNormals),
    // recording both stage times in whole wall-clock seconds. False without solving when an
    // unknown is touched by no weighted row; otherwise the result of the solve.
    bool SolveWithTiming();
    // Normals, then an in-place Gauss-Jordan inversion; the cofactor matrix is not written and
    // no times are recorded. False when an unknown is untouched or a pivot vanishes.
    bool SolveGaussJordanTimed();
    // Normals, then a root-free U'DU factorisation and substitution (no cofactor matrix); both
    // times recorded. False when an unknown is untouched or a pivot is at most the limit.
    bool SolveReciprocalPivotTimed();

    // --- Normals mode -----------------------------------------------------------------------
    // Zeroes the normal matrix and both times; false when it is not nUnk x (nUnk + 1).
    bool ClearNormals();
    // Zeroes the right-hand-side/solution vector; false when it is empty.
    bool ClearSolution();
    // Element (row, col) of the normal matrix; throws when row * (nUnk + 1) + col lies outside.
    // Inline, with AddNormal: adjustments that form their normals themselves call them for
    // every term.
    double GetNormal(int row, int col) const { return m_normal[NormalIndex(row, col)]; }
    // Writes element (row, col); in column nUnk it also stores value as element row of the
    // right-hand side, ready for the substitution. Throws like GetNormal.
    void SetNormal(int row, int col, double value);
    // SetNormal(row, col, GetNormal(row, col) + value), the same sum.
    void AddNormal(int row, int col, double value) {
        const std::size_t i = NormalIndex(row, col);
        m_normal[i] += value;
        if (col == m_nUnk) {
            m_solution[static_cast<std::size_t>(row)] = m_normal[i];
        }
    }
    // The nUnk coefficients of row of the normal matrix (its right-hand side after them, which
    // only AddNormal and SetNormal keep in step with the solution), for adjustments that add
    // many terms of a row at once; null when row is no row of it.
    double* NormalRow(int row) {
        return row >= 0 && row < m_nUnk && m_normal.size() == NormalsSize()
                   ? m_normal.data() + static_cast<std::size_t>(row) * m_stride
                   : nullptr;
    }
    const double* NormalRow(int row) const { return const_cast<CLeastSq*>(this)->NormalRow(row); }
    // Solves the normals as they stand (LDL', substitution, cofactor matrix) and records the
    // solve time. When at least two rows were entered since the last Rewind it also sets the
    // variance factor from the residuals, scales the cofactor matrix by it into the covariance
    // matrix and computes the variances of the adjusted observations. False when a pivot is
    // below the limit or so small against its diagonal that the system is numerically singular;
    // the solution is then unusable.
    bool SolveNormals();
    // SolveNormals; the name the row and normals modes of SceneWeaver use.
    bool SolveNormalsTimed();
    // Factorisation and substitution only: unknowns without the cofactor matrix.
    bool SolveOnly();
    // Factorisation and the cofactor matrix only: the unknowns are not touched.
    bool CofactorOnly();

    void SetVarianceFactor(double value) { m_varianceFactor = value; }
    // Lensfit's name for SetVarianceFactor.
    void SetSigma0Squared(double value) { SetVarianceFactor(value); }
    // Multiplies all nUnk * (nUnk + 1) elements of the cofactor matrix by the variance factor;
    // false when the solver has no unknowns.
    bool ScaleCofactor();

    // --- Results ----------------------------------------------------------------------------
    // Unknown i (the right-hand side before a solve); throws outside 0 .. nUnk-1.
    double GetSolution(int i) const;
    // Cofactor (or, after scaling, covariance) element; throws outside the matrix.
    double GetCofactor(int row, int col) const;
    // Variance a_i Q a_i' of adjusted observation i after a row-mode solve; throws outside.
    double GetObsVariance(int i) const;
    // Residual v_i of row i at the current solution; throws when i is not a row.
    double GetResidual(int i) const;
    // Standard error of unit weight without the weights: sqrt(sum v_i^2 / r) over all rows,
    // r = nObs - nUnk when positive, else nObs.
    double GetSigma0() const;
    // Lensfit's name for GetSigma0.
    double GetResidualSquareSum() const { return GetSigma0(); }
    // sum w_i v_i^2 / r with the same r, without the square root.
    double GetVarianceFactor() const;
    // Stored variance factor (set by a row-mode solve or SetVarianceFactor).
    double GetStoredVarianceFactor() const { return m_varianceFactor; }
    // sqrt(sum v_i^2 / nObs) without weights; DBL_MAX when there are no rows.
    double GetRms() const;
    int GetObsCount() const { return m_nObs; }
    // Lensfit's name for GetObsCount.
    int GetObservationCount() const { return GetObsCount(); }
    int GetUnknownCount() const { return m_nUnk; }
    // Index of the row being entered; -1 before the first.
    int GetCurrentRow() const { return m_currentRow; }
    // Whole seconds of the last solve and the last forming of the normals.
    double GetSolveTime() const { return m_solveTime; }
    double GetNormalsTime() const { return m_normalsTime; }

    // Debug aid: writes rows 0 .. a-1, columns 0 .. b-1 of the normal matrix to "Noeq.txt" in
    // the given folder (never the process's current folder); diagonal elements are marked "*"
    // below the pivot limit and "#" otherwise. False when the file cannot be created.
    bool DumpNormals(int a, int b, const std::string& folder) const;

private:
    std::size_t NormalIndex(int row, int col) const {
        const long long i = static_cast<long long>(row) * m_stride + col;
        if (i < 0 || static_cast<unsigned long long>(i) >= m_normal.size()) {
            ThrowOutside();
        }
        return static_cast<std::size_t>(i);
    }
    [[noreturn]] static void ThrowOutside();
    std::size_t NormalsSize() const {
        return static_cast<std::size_t>(m_nUnk) * static_cast<std::size_t>(m_stride);
    }
    bool FormNormalsSymmetric();
    bool CheckDiagonal() const;
    bool DecomposeLDL();
    void ForwardSubstitute();
    bool BackSubstitute();
    void InvertUnitLower();
    bool ComputeCofactor();
    void ComputeObsVariances();
    bool GaussJordan();
    bool SolveReciprocalPivot();
    double Residual(int row) const;
    bool PivotVanishes(int j, double d) const;

    double m_varianceFactor = 0.0;
    int m_nObs = 0;
    int m_nUnk = 0;
    int m_stride = 1;
    int m_normalSize = 0;
    int m_currentRow = -1;
    double m_solveTime = 0.0;
    double m_normalsTime = 0.0;
    double m_pivotLimit = kPivotLimit;

    std::vector<double> m_obs;          // nObs rows of stride values
    std::vector<double> m_normal;       // nUnk rows of stride values
    std::vector<double> m_weight;       // nObs
    std::vector<double> m_solution;     // nUnk
    std::vector<double> m_cofactor;     // nUnk rows of stride values
    std::vector<double> m_work;         // nUnk rows of stride values: factors of the normals
    std::vector<double> m_obsVariance;  // nObs after a row-mode solve
    std::vector<int> m_first;           // nUnk: first non-zero column of each row of L
};
