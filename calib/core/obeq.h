// A small dense least-squares solver for up to 29 unknowns: observation rows of
// coefficients and a constant, solved through the normal equations in one call.
#pragma once

#include <cstddef>
#include <vector>

namespace lensfit {

class CObeq {
public:
    // Widest system: 29 unknowns and the constant column.
    static constexpr int kMaxColumns = 30;

    // rows observation rows of columns entries each (the unknowns, then the constant).
    // A shape outside 1 <= columns <= kMaxColumns or rows < 0 is refused: the system is
    // then empty, so every SetCoef, Solve and GetSolution reports the calculation error.
    CObeq(int rows, int columns);
    ~CObeq() = default;
    CObeq(const CObeq&) = delete;
    CObeq& operator=(const CObeq&) = delete;

    // False when the constructor refused the requested shape.
    bool IsValid() const { return valid_; }
    int GetRows() const { return rows_; }
    int GetColumns() const { return columns_; }

    // Stores A[row][column]; an index outside the matrix shows message 2100 (error icon)
    // and returns false without writing.
    bool SetCoef(int row, int column, double value);

    // Forms and solves the normal equations of all rows (columns - 1 unknowns). A pivot of
    // magnitude 1e-14 or less shows message 2100 (error icon) and returns false; the
    // solution is then unusable.
    bool Solve();

    // Unknown i in column order (element columns - 1 stays 0); an index outside the
    // solution shows message 2100 (error icon) and returns 0.0.
    double GetSolution(int i);

private:
    bool FormNormals(int m, int n);
    bool Eliminate(int n);
    double& A(int row, int col) { return coef_[static_cast<std::size_t>(row) * kMaxColumns + col]; }
    double& N(int row, int col) {
        return normal_[static_cast<std::size_t>(row) * kMaxColumns + col];
    }

    int rows_ = 0;
    int columns_ = 0;
    bool valid_ = false;
    std::vector<double> coef_;      // rows x kMaxColumns, row-major
    std::vector<double> normal_;    // columns x kMaxColumns, row-major
    std::vector<double> solution_;  // columns
};

}  // namespace lensfit
