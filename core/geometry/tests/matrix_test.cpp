// The square-matrix routines: inverse times matrix is the identity, determinants under row
// exchange, singular matrices left alone and a rigid transform undone by its inverse.
#include "core/geometry/matrix.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Matrix = std::vector<double>;

Matrix Identity(int n) {
    Matrix m(n * n, 0.0);
    for (int i = 0; i < n; ++i)
        m[i * n + i] = 1.0;
    return m;
}

// The size check returns from this helper alone, before the loop could read past the end of b; the
// calling test continues.
void ExpectNear(const Matrix& a, const Matrix& b, double tol) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tol) << "element " << i;
}

// Rotation about z by 30 degrees, then about x by 40, with a translation; row-major.
Matrix RigidTransform() {
    const double a = 30.0 * M_PI / 180.0, b = 40.0 * M_PI / 180.0;
    const Matrix rz = {
        std::cos(a), -std::sin(a), 0, 0, std::sin(a), std::cos(a), 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Matrix rx = {1, 0, 0, 0, 0, std::cos(b), -std::sin(b), 0, 0, std::sin(b), std::cos(b),
                       0, 0, 0, 0, 1};
    Matrix r(16);
    // The right-hand factor acts first on a point, so rz turns it before rx does. The translation
    // is entered after the product, in the last column, and is therefore not rotated.
    MatrixMultiply(4, rx.data(), rz.data(), r.data());
    r[3] = 12.5;
    r[7] = -3.0;
    r[11] = 100.0;
    return r;
}

TEST(Matrix, InverseTimesMatrixIsIdentity) {
    struct Case {
        const char* what;
        int n;
        Matrix m;
        double det;
    };
    // A det of 0 marks a determinant that is not compared with a number; the matrix is still
    // invertible. The general one gives 2 * (-22) - 4 = -48.
    const Case cases[] = {
        {"rigid 4x4", 4, RigidTransform(), 1.0},
        {"general 3x3", 3, {2, -1, 0, 1, 3, 2, 0, 5, -4}, 2 * (-12 - 10) + 1 * (-4)},
        {"needs pivoting", 3, {0, 2, 1, 1e-3, 1, 1, 4, 0, 3}, 0},
        {"1x1", 1, {-4}, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The inversion overwrites its input with the factors, so it works on a copy and c.m stays
        // whole for the products below.
        Matrix work = c.m;
        Matrix inv(c.n * c.n, 0.0);
        const double det = MatrixInverse(c.n, work.data(), inv.data());
        if (c.det != 0) {
            EXPECT_NEAR(det, c.det, 1e-12);
        }
        EXPECT_NE(det, 0.0);
        Matrix product(c.n * c.n);
        MatrixMultiply(c.n, inv.data(), c.m.data(), product.data());
        ExpectNear(product, Identity(c.n), 1e-12);
        // The product is formed in both orders, so an error that shows on one side only is caught
        // too.
        MatrixMultiply(c.n, c.m.data(), inv.data(), product.data());
        ExpectNear(product, Identity(c.n), 1e-12);
    }
}

TEST(Matrix, DeterminantIsTheSameInEitherArrangement) {
    const Matrix m = {2, -1, 0, 1, 3, 2, 0, 5, -4};
    // This is the transpose of m, which is what a routine sees when it reads rows as columns;
    // pivots may differ but the determinant may not.
    Matrix t = {2, 1, 0, -1, 3, 5, 0, 2, -4};
    Matrix a = m;
    int perm[3];
    const double det = LuDecompose(3, a.data(), perm);
    EXPECT_NEAR(det, -48.0, 1e-12);
    EXPECT_NEAR(LuDecompose(3, t.data(), perm), det, 1e-12);
}

TEST(Matrix, RowExchangeNegatesTheDeterminant) {
    // Exchanging two rows twice restores them, so this matrix is its own inverse. Its elements are
    // only 0 and 1, which allows exact comparison.
    Matrix swap = {0, 1, 1, 0};
    Matrix inv(4, 0.0);
    EXPECT_EQ(MatrixInverse(2, swap.data(), inv.data()), -1.0);
    EXPECT_EQ(inv, (Matrix{0, 1, 1, 0}));

    // A cyclic permutation needs two exchanges: determinant +1.
    Matrix cycle = {0, 1, 0, 0, 0, 1, 1, 0, 0};
    int perm[3];
    EXPECT_EQ(LuDecompose(3, cycle.data(), perm), 1.0);
}

TEST(Matrix, SingularMatricesLeaveTheInverseUntouched) {
    struct Case {
        const char* what;
        int n;
        Matrix m;
    };
    const Case cases[] = {
        {"zero row", 3, {1, 2, 3, 0, 0, 0, 4, 5, 6}},
        {"zero column", 3, {0, 2, 3, 0, 5, 1, 0, 5, 6}},
        {"dependent rows", 2, {1, 2, 2, 4}},
        {"all zero", 2, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Matrix work = c.m;
        // The filling of 7 reveals any write to the inverse before the matrix was found singular.
        Matrix inv(c.n * c.n, 7.0);
        EXPECT_EQ(MatrixInverse(c.n, work.data(), inv.data()), 0.0);
        EXPECT_EQ(inv, Matrix(c.n * c.n, 7.0));
    }
}

TEST(Matrix, VectorProductUsesTheOldVector) {
    double x[3] = {1, 2, 3};
    const Matrix id = Identity(3);
    MatrixVectorMultiply(3, id.data(), x);
    EXPECT_EQ(x[0], 1);
    EXPECT_EQ(x[1], 2);
    EXPECT_EQ(x[2], 3);

    // Each row reads an element that an in-place update would already have changed.
    const Matrix m = {0, 0, 1, 1, 0, 0, 1, 1, 1};
    // The rows give 3, 1 and 1 + 2 + 3 = 6. Updating in place would use the new first element 3 in
    // the second row and end with 3, 3, 9.
    MatrixVectorMultiply(3, m.data(), x);
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(x[2], 6);
}

TEST(Matrix, InverseTransformsPointsBack) {
    const Matrix m = RigidTransform();
    Matrix work = m, inv(16);
    ASSERT_NE(MatrixInverse(4, work.data(), inv.data()), 0.0);
    // The fourth coordinate must be 1 for the translation to take part in the product.
    double p[4] = {1.5, -2.0, 7.25, 1.0};
    MatrixVectorMultiply(4, m.data(), p);
    MatrixVectorMultiply(4, inv.data(), p);
    EXPECT_NEAR(p[0], 1.5, 1e-12);
    EXPECT_NEAR(p[1], -2.0, 1e-12);
    EXPECT_NEAR(p[2], 7.25, 1e-12);
    EXPECT_NEAR(p[3], 1.0, 1e-15);
}

// The factorisation and inverse written out as defined, element by element through perm: the
// routines must give these very bits (factors, inverse and determinant).
double PlainInverse(int n, Matrix& a, Matrix& inv) {
    // Elements are addressed by columns. For a matrix stored by rows this works on the transpose,
    // and since the inverse of a transpose is the transposed inverse, the result comes out in the
    // caller's arrangement.
    auto at = [n](Matrix& m, int r, int c) -> double& { return m[c * n + r]; };
    std::vector<int> perm(n);
    std::vector<double> scale(n);
    for (int i = 0; i < n; ++i) {
        // Rows are never moved: perm[k] names the stored row that serves as pivot row k, so the
        // factors stay at their original places.
        perm[i] = i;
        double largest = 0.0;
        for (int k = 0; k < n; ++k)
            largest = std::max(largest, std::fabs(at(a, i, k)));
        // A row of zeros ends the work here, before the division below could make an infinite
        // scale.
        if (largest == 0.0)
            return 0.0;
        scale[i] = 1.0 / largest;
    }
    double det = 1.0;
    for (int k = 0; k < n; ++k) {
        int best = k;
        // Candidates are weighed against the largest element of their original row: a row (1, 2)
        // scores 0.5 and a row (3, 9) only 0.33, so the smaller 1 stays pivot. The strict
        // comparison keeps the first of equal scores, and another choice would change the bits.
        for (int i = k + 1; i < n; ++i)
            if (std::fabs(at(a, perm[i], k)) * scale[perm[i]] >
                std::fabs(at(a, perm[best], k)) * scale[perm[best]])
                best = i;
        if (best != k) {
            std::swap(perm[k], perm[best]);
            det = -det;
        }
        const int p = perm[k];
        det *= at(a, p, k);
        // The literal 0.0 matters for the comparison of bits, because a negative det times a zero
        // pivot would be -0.0.
        if (at(a, p, k) == 0.0)
            return 0.0;
        for (int i = k + 1; i < n; ++i) {
            const int r = perm[i];
            // The multiplier is kept in the place that elimination clears, where the forward
            // substitution reads it again.
            at(a, r, k) = at(a, r, k) / at(a, p, k);
            for (int c = k + 1; c < n; ++c)
                at(a, r, c) -= at(a, p, c) * at(a, r, k);
        }
    }
    std::vector<double> x(n);
    // Each pass solves for one column of the inverse, with column i of the identity as right-hand
    // side, taken in pivot order through perm. The forward step needs no division because the
    // lower factor has an implied diagonal of 1; the backward step divides by the pivots.
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            double sum = 0.0;
            for (int l = 0; l < j; ++l)
                sum += at(a, perm[j], l) * x[l];
            x[j] = (perm[j] == i ? 1.0 : 0.0) - sum;
        }
        for (int j = n - 1; j >= 0; --j) {
            // The terms are summed first and subtracted once; subtracting them one by one would
            // round differently.
            double sum = 0.0;
            for (int h = j + 1; h < n; ++h)
                sum += at(a, perm[j], h) * x[h];
            x[j] = (x[j] - sum) / at(a, perm[j], j);
        }
        for (int j = 0; j < n; ++j)
            at(inv, j, i) = x[j];
    }
    return det;
}

// Unlike ==, this tells 0.0 from -0.0 and accepts two NaNs of the same pattern.
bool SameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(Matrix, InverseGivesTheBitsOfThePlainElimination) {
    // Random matrices of every size the views and products use, some with zeros, equal
    // scaled candidates (the first must win), a zero pivot appearing during elimination, a
    // zero row and negative zeros.
    std::mt19937 random(11);
    // The expected results are computed from the same matrices at run time, so the test does not
    // depend on which numbers the library's distribution draws.
    std::uniform_real_distribution<double> value(-3.0, 3.0);
    std::vector<std::pair<int, Matrix>> cases = {
        {4, RigidTransform()},
        {4, {1, 2, 3, 4, 2, 4, 6, 9, 0, 1, 1, 1, 1, 0, 0, 2}},
        {4, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0}},
        {4, {2, 0, 0, 2, 0, 3, 3, 0, 1, 1, 1, 1, 4, 0, 0, 4}},
        {4, {1, 2, 0, 0, 0, 0, 0, 0, 3, 1, 2, 0, 0, 1, 1, 5}},
        {4, {-0.0, 1, 2, 3, 1, -0.0, 4, 5, 2, 4, -0.0, 6, 3, 5, 6, -0.0}},
        {4, {1, 1, 1, 1, 1, 1, 1, -1, 1, 1, -1, 1, 1, -1, 1, 1}},
    };
    for (int k = 0; k < 40; ++k) {
        // Sizes run from 2 to 6, and in every third matrix about a quarter of the elements are set
        // to zero.
        const int n = 2 + k % 5;
        Matrix m(n * n);
        for (double& v : m)
            v = k % 3 == 0 && random() % 4 == 0 ? 0.0 : value(random);
        cases.push_back({n, m});
    }
    for (size_t c = 0; c < cases.size(); ++c) {
        const int n = cases[c].first;
        // Both routines destroy their input, so each gets a copy of its own.
        Matrix a = cases[c].second, b = a;
        // Equal fillings let the loop below also cover singular cases, where both inverses must
        // still hold 7.
        Matrix planned(n * n, 7.0), got(n * n, 7.0);
        const double expected = PlainInverse(n, a, planned);
        const double det = MatrixInverse(n, b.data(), got.data());
        EXPECT_TRUE(SameBits(det, expected)) << "case " << c << ": " << det << " " << expected;
        for (int i = 0; i < n * n; ++i) {
            EXPECT_TRUE(SameBits(got[i], planned[i])) << "case " << c << ", inverse " << i;
            // With a zero determinant the elimination stops partway, and what it leaves in the
            // matrix is not compared.
            if (expected != 0.0) {
                EXPECT_TRUE(SameBits(b[i], a[i])) << "case " << c << ", factor " << i;
            }
        }
    }
}

}  // namespace
