// Normal equations whose unknowns fall into small blocks that couple only with a few others:
// the reduced camera systems of the bundle adjustments (six unknowns per image, the camera's
// parameters, the points kept in the system), where an image shares points only with its
// neighbours. The matrix is held block by block, only for coupled pairs, and factored as
// L D L' in an order that keeps the fill of L small (minimum degree on the blocks), so a
// block of 1,000 images costs about what its band of neighbours costs, not 6,000^3.
//
// Use: SetBlocks, Couple every pair of blocks that share an equation, Analyse once; then for
// every pass Clear, add into Block and Rhs, Solve. The pattern stays across passes. The
// pivots are tested as CLeastSq tests them: a pivot below the pivot limit, or so small against
// its unknown's diagonal that the unknown is a combination of others, fails the solve.
//
// Depends on the standard library only, like CLeastSq.
#pragma once

#include <cstddef>
#include <vector>

class CSparseNormals {
public:
    // Unknowns of block k follow those of block k - 1; every size must be positive.
    // Forgets any pattern and values.
    void SetBlocks(const std::vector<int>& sizes);
    // Declares that blocks a and b share at least one equation (either order, a == b allowed).
    // Throws std::invalid_argument outside the blocks or after Analyse.
    void Couple(int a, int b);
    // Fixes the pattern: the elimination order, the fill and the storage. Values are zero.
    void Analyse();
    bool Analysed() const { return analysed_; }

    // Zeroes the matrix and the right-hand side (the pattern stays).
    void Clear();
    // Row-major values of the block (a, b), a >= b, of the lower triangle: BlockSize(a) rows of
    // BlockSize(b) values. A diagonal block is read by its lower triangle only. Null when the
    // two blocks were not coupled; throws outside the blocks.
    double* Block(int a, int b);
    // Right-hand side of unknown i (its solution after Solve); throws outside.
    double& Rhs(int i);

    int BlockCount() const { return static_cast<int>(size_.size()); }
    int UnknownCount() const { return unknowns_; }
    int BlockSize(int b) const { return size_[b]; }
    int BlockStart(int b) const { return start_[b]; }
    // Block of unknown i; throws outside.
    int BlockOf(int i) const;

    // Factors and substitutes; the right-hand side is replaced by the unknowns. False when a
    // pivot vanishes (the system is singular), the unknowns are then unusable. Analyse must
    // have run.
    bool Solve();

    // The inverse (the cofactor matrix) on the factor's pattern, from the factor of the last
    // successful Solve: every diagonal block and every pair of blocks that L couples, which
    // includes every pair Couple named. Formed from the last block back (Takahashi's
    // recurrence), each block from the blocks after it, so the dense inverse never exists.
    // False when no Solve has succeeded since the last Clear.
    bool Invert();
    // Element (i, j) of the inverse; throws outside the unknowns, before Invert, or when the
    // blocks of i and j are not coupled in the factor.
    double Inverse(int i, int j) const;

    // Doubles held by the matrix, its factor and its inverse (for the benchmarks' memory
    // figures).
    std::size_t StoredValues() const { return values_.size() + factor_.size() + inverse_.size(); }

private:
    struct Column {
        std::vector<int> rows;      // row blocks below the diagonal, by elimination position
        std::vector<int> rowStart;  // first scalar row of each in the panel
        int height = 0;             // scalar rows of the panel, diagonal block included
        std::size_t offset = 0;     // first value of the panel in factor_
    };

    void CopyIntoFactor();
    bool FactorColumn(int p, std::vector<double>& scaled);
    // Row-major block (q1, q2), q1 >= q2 by position, of the inverse within the panel of q2.
    const double* InverseBlock(int q1, int q2) const;

    std::vector<int> size_, start_, blockOfUnknown_;
    int unknowns_ = 0;
    bool analysed_ = false;

    // Coupling lists before Analyse; after it, per block row a the coupled blocks b <= a
    // (ascending) and the first value of each block in values_.
    std::vector<std::vector<int>> coupled_;
    std::vector<std::vector<std::size_t>> valueOffset_;
    std::vector<double> values_;
    std::vector<double> rhs_;

    // Elimination order: position of each block and block at each position.
    std::vector<int> position_, order_;
    std::vector<Column> columns_;   // by position
    std::vector<double> factor_;    // panels: diagonal block then the row blocks, row-major
    std::vector<double> diagonal_;  // the unknowns' diagonal elements before factoring
    std::vector<double> pivots_;    // D, by position-ordered scalar index
    std::vector<double> inverse_;   // like factor_, the diagonal blocks whole
    bool factored_ = false;
    bool inverted_ = false;
};
