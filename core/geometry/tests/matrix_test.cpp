// The square-matrix routines: inverse times matrix is the identity, determinants under row
// exchange, singular matrices left alone and a rigid transform undone by its inverse.
#include "core/geometry/matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

using Matrix = std::vector<double>;

Matrix Identity(int n) {
    Matrix m(n * n, 0.0);
    for (int i = 0; i < n; ++i)
        m[i * n + i] = 1.0;
    return m;
}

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
    const Case cases[] = {
        {"rigid 4x4", 4, RigidTransform(), 1.0},
        {"general 3x3", 3, {2, -1, 0, 1, 3, 2, 0, 5, -4}, 2 * (-12 - 10) + 1 * (-4)},
        {"needs pivoting", 3, {0, 2, 1, 1e-3, 1, 1, 4, 0, 3}, 0},
        {"1x1", 1, {-4}, -4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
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
        MatrixMultiply(c.n, c.m.data(), inv.data(), product.data());
        ExpectNear(product, Identity(c.n), 1e-12);
    }
}

TEST(Matrix, DeterminantIsTheSameInEitherArrangement) {
    const Matrix m = {2, -1, 0, 1, 3, 2, 0, 5, -4};
    Matrix t = {2, 1, 0, -1, 3, 5, 0, 2, -4};
    Matrix a = m;
    int perm[3];
    const double det = LuDecompose(3, a.data(), perm);
    EXPECT_NEAR(det, -48.0, 1e-12);
    EXPECT_NEAR(LuDecompose(3, t.data(), perm), det, 1e-12);
}

TEST(Matrix, RowExchangeNegatesTheDeterminant) {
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
    MatrixVectorMultiply(3, m.data(), x);
    EXPECT_EQ(x[0], 3);
    EXPECT_EQ(x[1], 1);
    EXPECT_EQ(x[2], 6);
}

TEST(Matrix, InverseTransformsPointsBack) {
    const Matrix m = RigidTransform();
    Matrix work = m, inv(16);
    ASSERT_NE(MatrixInverse(4, work.data(), inv.data()), 0.0);
    double p[4] = {1.5, -2.0, 7.25, 1.0};
    MatrixVectorMultiply(4, m.data(), p);
    MatrixVectorMultiply(4, inv.data(), p);
    EXPECT_NEAR(p[0], 1.5, 1e-12);
    EXPECT_NEAR(p[1], -2.0, 1e-12);
    EXPECT_NEAR(p[2], 7.25, 1e-12);
    EXPECT_NEAR(p[3], 1.0, 1e-15);
}

}  // namespace
