// Comparisons of rotations and points within a tolerance, for EXPECT_TRUE/ASSERT_TRUE, with a
// message that names the worst element; and central differences of rotations by their angles,
// the check of every analytic rotation derivative.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "orientation/rot/rotation.h"

namespace testsupport {

// The nine elements of a 3 x 3 rotation, row by row: SceneWeaver's (members r11 .. r33)
// and Lensfit's (array r) alike.
template <class Rotation>
const double* RotationElements(const Rotation& r) {
    if constexpr (requires { r.r[8]; })
        return &r.r[0];
    else
        return &r.r11;
}

// The largest element difference of two rotations.
template <class Rotation>
double MaxElementDifference(const Rotation& a, const Rotation& b) {
    const double* x = RotationElements(a);
    const double* y = RotationElements(b);
    double worst = 0.0;
    for (int i = 0; i < 9; ++i) {
        const double v = x[i] - y[i];
        if (std::isnan(v))
            return v;  // a NaN element never passes a tolerance
        worst = std::max(worst, std::fabs(v));
    }
    return worst;
}

// Success when every element of the two rotations differs by at most `tol`.
template <class Rotation>
::testing::AssertionResult RotationNear(const Rotation& a, const Rotation& b, double tol) {
    const double* x = RotationElements(a);
    const double* y = RotationElements(b);
    for (int i = 0; i < 9; ++i) {
        const double d = std::fabs(x[i] - y[i]);
        if (!(d <= tol))
            return ::testing::AssertionFailure()
                   << "element r" << (i / 3 + 1) << (i % 3 + 1) << ": " << x[i] << " vs " << y[i]
                   << " (difference " << d << ", tolerance " << tol << ")";
    }
    return ::testing::AssertionSuccess();
}

// Success when x, y and z of the two points each differ by at most `tol` (any classes with
// members x, y, z).
template <class PointA, class PointB>
::testing::AssertionResult PointNear(const PointA& a, const PointB& b, double tol) {
    const double d[3] = {std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)};
    for (int i = 0; i < 3; ++i) {
        if (!(d[i] <= tol))
            return ::testing::AssertionFailure()
                   << "(" << a.x << ", " << a.y << ", " << a.z << ") vs (" << b.x << ", " << b.y
                   << ", " << b.z << "): "
                   << "xyz"[i] << " differs by " << d[i] << ", tolerance " << tol;
    }
    return ::testing::AssertionSuccess();
}

// The central difference (R(w + h) - R(w - h)) / 2h of the rotation of angle order `order`
// (CRot::FromAngles) by angle `angle` (0 omega, 1 phi, 2 kappa): what an analytic derivative
// of the rotation by that angle must match.
CRot RotationCentralDifference(int order, const CWPK& angles, int angle, double h = 1e-6);

// The same for any rotation class with FromAngles(order, angles) and angles with members
// omega, phi, kappa (Lensfit's): RotationCentralDifference<lensfit::CRot>(4, angles, 0).
template <class Rotation, class Angles>
Rotation RotationCentralDifference(int order, const Angles& angles, int angle, double h = 1e-6) {
    Angles plus = angles, minus = angles;
    double Angles::*member = angle == 0   ? &Angles::omega
                             : angle == 1 ? &Angles::phi
                                          : &Angles::kappa;
    plus.*member += h;
    minus.*member -= h;
    Rotation a, b, d;
    a.FromAngles(order, plus);
    b.FromAngles(order, minus);
    const double* x = RotationElements(a);
    const double* y = RotationElements(b);
    double* out = const_cast<double*>(RotationElements(d));
    for (int i = 0; i < 9; ++i)
        out[i] = (x[i] - y[i]) / (2 * h);
    return d;
}

}  // namespace testsupport
