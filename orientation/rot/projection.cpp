/*
 * Builds a modelview matrix from single steps, sets up a perspective frustum, and maps points
 * between model and window coordinates with the product of the two. Project reads only the
 * combined matrix and Unproject only its inverse, so a change to either source matrix has no
 * effect on them until UpdateCombined is called, with true if Unproject is to follow. SetFrustum
 * also stores the window mapping, which takes effect at once; call UpdateCombined after it to keep
 * both in step.
 */
#include "orientation/rot/projection.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/geometry/matrix.h"

namespace {

void Identity4(double M[16]) {
    for (int i = 0; i < 16; ++i) {
        // The diagonal of a 4x4 matrix stored by rows sits at 0, 5, 10 and 15.
        M[i] = i % 5 == 0 ? 1.0 : 0.0;
    }
}

}  // namespace

CProjection::CProjection() {
    Identity4(m_modelview);
    Identity4(m_projection);
    Identity4(m_combined);
    Identity4(m_inverse);
}

CProjection::~CProjection() = default;

void CProjection::LoadIdentity(int which) {
    if (which == 0) {
        Identity4(m_modelview);
    } else if (which == 1) {
        Identity4(m_projection);
    }
}

void CProjection::PreMultiplyModelview(const double T[16]) {
    // The product goes to a separate array because m_modelview is still being read as an operand.
    double R[16];
    MatrixMultiply(4, T, m_modelview, R);
    std::memcpy(m_modelview, R, sizeof R);
}

void CProjection::Translate(double tx, double ty, double tz) {
    double T[16];
    Identity4(T);
    // With column vectors the shift belongs in the last column, which is the fourth entry of each
    // of the first three rows.
    T[3] = tx;
    T[7] = ty;
    T[11] = tz;
    PreMultiplyModelview(T);
}

void CProjection::Scale(double sx, double sy, double sz) {
    double S[16];
    Identity4(S);
    S[0] = sx;
    S[5] = sy;
    S[10] = sz;
    PreMultiplyModelview(S);
}

void CProjection::RotateX(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    double R[16];
    Identity4(R);
    R[5] = c;
    R[6] = -s;
    R[9] = s;
    R[10] = c;
    PreMultiplyModelview(R);
}

void CProjection::RotateY(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    double R[16];
    Identity4(R);
    R[0] = c;
    R[2] = s;
    R[8] = -s;
    R[10] = c;
    PreMultiplyModelview(R);
}

void CProjection::RotateZ(double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    double R[16];
    Identity4(R);
    R[0] = c;
    R[1] = -s;
    R[4] = s;
    R[5] = c;
    PreMultiplyModelview(R);
}

// Needs l != r, t != b and n != f, since all three differences are divisors. The last row makes W
// = -z, so the camera looks along -Z. Depth Z / W is then -1 at z = -n and 1 at z = -f.
void CProjection::SetFrustum(double l, double r, double t, double b, double n, double f) {
    double* P = m_projection;
    std::memset(P, 0, sizeof m_projection);
    P[0] = 2 * n / (r - l);
    P[2] = (r + l) / (r - l);
    P[5] = 2 * n / (t - b);
    P[6] = (t + b) / (t - b);
    P[10] = -(f + n) / (f - n);
    P[11] = -2 * f * n / (f - n);
    P[14] = -1;
    // Maps -1..1 back onto l..r and b..t, so the window coordinate becomes n * x / -z. With l =
    // -20, r = 20, n = 50 and the point x = 1, z = -100: X = 2.5, W = 100, and 20 * 0.025 = 0.5.
    m_sx = (r - l) / 2;
    m_cx = (r + l) / 2;
    m_sy = (t - b) / 2;
    m_cy = (t + b) / 2;
}

int CProjection::UpdateCombined(bool invert) {
    MatrixMultiply(4, m_projection, m_modelview, m_combined);
    if (!invert) {
        return 1;
    }
    // The inversion gets a copy, so m_combined stays intact for Project. A returned 0.0 signals a
    // singular matrix.
    double factors[16];
    std::memcpy(factors, m_combined, sizeof factors);
    return MatrixInverse(4, factors, m_inverse) == 0.0 ? 0 : 1;
}

void CProjection::GetModelviewMatrix(double out[16]) const {
    std::memcpy(out, m_modelview, sizeof m_modelview);
}

void CProjection::GetCombinedMatrix(double out[16]) const {
    std::memcpy(out, m_combined, sizeof m_combined);
}

int CProjection::Project(double x, double y, double z, double& wx, double& wy, double& depth,
                         int& inside, int clipMode) const {
    inside = 1;
    double v[4] = {x, y, z, 1.0};
    MatrixVectorMultiply(4, m_combined, v);
    const double X = v[0], Y = v[1], Z = v[2], W = v[3];
    // The frustum's depth terms are rounded quotients, so a point on the near plane lands a few
    // units in the last place outside [-W, W]; such a point still counts as inside.
    const double slack = 4 * DBL_EPSILON * std::fabs(W);
    // Behind the camera W is negative and the limits cross, so every value counts as outside
    // without a separate test.
    auto outside = [W, slack](double c) { return c < -W - slack || c > W + slack; };
    if (clipMode == 1 ? outside(X) || outside(Y) || outside(Z) : outside(Z)) {
        inside = 0;
    }
    if (W == 0.0) {
        return 0;
    }
    wx = m_sx * (X / W) + m_cx;
    wy = m_sy * (Y / W) + m_cy;
    depth = Z / W;
    return 1;
}

int CProjection::Unproject(double wx, double wy, double depth, double& x, double& y,
                           double& z) const {
    // The half sizes are zero until SetFrustum has run; the guard avoids dividing by them.
    const double xn = m_sx == 0.0 ? 0.0 : (wx - m_cx) / m_sx;
    const double yn = m_sy == 0.0 ? 0.0 : (wy - m_cy) / m_sy;
    double v[4] = {xn, yn, depth, 1.0};
    MatrixVectorMultiply(4, m_inverse, v);
    if (v[3] == 0.0) {
        return 0;
    }
    // The inverse yields homogeneous coordinates, which become a point only after division by w.
    x = v[0] / v[3];
    y = v[1] / v[3];
    z = v[2] / v[3];
    return 1;
}
