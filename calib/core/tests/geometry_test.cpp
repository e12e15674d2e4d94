// Lensfit's angles and rotations: normalisation, short-way differences, composite rotation types
// and their decomposition.
#include "calib/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

#include "tests/support/near.h"

namespace lensfit {
namespace {

// Results lie in the closed range from -pi to pi: 4 becomes 4 - 2pi = -2.283, and both ends stay
// as they are, so pi and -pi are not merged into one value.
TEST(LensfitAngles, NormalizeAngleKeepsTheSignOfPi) {
    struct Case {
        double in, out;
    } cases[] = {
        {4.0, 4.0 - kTwoPi}, {-4.0, -4.0 + kTwoPi}, {kPi, kPi},   {-kPi, -kPi}, {3 * kPi, kPi},
        {0.0, 0.0},          {7.0, 7.0 - kTwoPi},   {-0.5, -0.5},
    };
    for (const auto& c : cases) {
        double a = c.in;
        NormalizeAngle(a);
        EXPECT_NEAR(a, c.out, 1e-15) << c.in;
        EXPECT_LE(std::fabs(a), kPi + 1e-15) << c.in;
    }
    // Exact equality at both ends: not even a rounding error from adding and subtracting a turn is
    // accepted.
    double pi = kPi;
    NormalizeAngle(pi);
    EXPECT_EQ(pi, kPi);
    double minusPi = -kPi;
    NormalizeAngle(minusPi);
    EXPECT_EQ(minusPi, -kPi);
}

// The difference is first minus second. Above half a turn it is replaced by what is missing to a
// full turn, so 3 - (-3) = 6 gives 0.283. A large negative difference is returned as it is: -3 - 3
// stays -6.
TEST(LensfitAngles, AngleDifferenceTakesTheShortWayOnlyFromAbove) {
    EXPECT_NEAR(AngleDifference(3.0, -3.0), kTwoPi - 6.0, 1e-15);
    EXPECT_DOUBLE_EQ(AngleDifference(-3.0, 3.0), -6.0);
    EXPECT_DOUBLE_EQ(AngleDifference(0.3, 0.1), 0.3 - 0.1);
    EXPECT_NEAR(AngleDifference(0.1 + kTwoPi, 0.1), 0.0, 1e-15);
}

// Sums and differences are brought back into range for each angle: 3 + 1 becomes -2.283, and
// taking 1 off again gives -3.283, which returns to 3. Negation only flips signs, so -4 stays out
// of range.
TEST(LensfitWpk, ArithmeticNormalisesExceptNegation) {
    const CWPK a(3.0, 0.1, -3.0);
    const CWPK b(1.0, 0.2, -1.0);
    const CWPK sum = a + b;
    EXPECT_NEAR(sum.omega, 4.0 - kTwoPi, 1e-15);
    EXPECT_NEAR(sum.phi, 0.3, 1e-15);
    EXPECT_NEAR(sum.kappa, -4.0 + kTwoPi, 1e-15);
    CWPK c = a;
    c += b;
    EXPECT_DOUBLE_EQ(c.omega, sum.omega);
    c -= b;
    EXPECT_NEAR(c.omega, 3.0, 1e-15);

    const CWPK big(4.0, 0.0, 0.0);
    EXPECT_EQ((-big).omega, -4.0);

    CWPK d;
    // The result is the argument minus the object: 0.4 - 0.1 = 0.3 for omega and 3.0 - 0.3 = 2.7
    // for kappa.
    CWPK(0.1, 0.2, 0.3).Difference(CWPK(0.4, 0.2, 3.0), d);
    EXPECT_NEAR(d.omega, 0.3, 1e-15);
    EXPECT_NEAR(d.phi, 0.0, 1e-15);
    EXPECT_NEAR(d.kappa, 2.7, 1e-15);
}

// Turns about one axis, 0 for x, 1 for y and 2 for z. Any other axis returns the identity of a new
// CRot.
CRot Elementary(int axis, double angle) {
    CRot r;
    if (axis == 0)
        r.SetRotX(angle);
    if (axis == 1)
        r.SetRotY(angle);
    if (axis == 2)
        r.SetRotZ(angle);
    return r;
}

using testsupport::RotationNear;

// Type 3 is Rz Ry Rx and type 4 is Rx Ry Rz. The angles are all different and nonzero, so a
// swapped order or axis changes the matrix.
TEST(LensfitRot, CompositeTypesAreProductsOfTheElementaryRotations) {
    const CWPK angles(0.3, -0.7, 2.1);
    const CRot rx = Elementary(0, angles.omega);
    const CRot ry = Elementary(1, angles.phi);
    const CRot rz = Elementary(2, angles.kappa);

    // The operator *= multiplies from the right, so the factors are written here in reading order.
    CRot zyx = rz;
    zyx *= ry;
    zyx *= rx;
    CRot type3;
    ASSERT_TRUE(type3.FromAngles(3, angles));
    EXPECT_TRUE(RotationNear(type3, zyx, 1e-15));

    CRot xyz;
    rx.Multiply(ry, xyz);
    xyz *= rz;
    CRot type4;
    ASSERT_TRUE(type4.FromAngles(4, angles));
    EXPECT_TRUE(RotationNear(type4, xyz, 1e-15));

    // Pre-multiplication builds the same product from the right end.
    CRot pre = rz;
    // Starting from Rz, this gives Ry Rz. Type 0 then takes only omega from the angles and puts Rx
    // in front.
    pre.PreMultiply(ry);
    ASSERT_TRUE(pre.PreMultiplyByAngles(0, angles));
    EXPECT_TRUE(RotationNear(pre, xyz, 1e-15));

    // Orthonormal: R R^T = I.
    CRot t = type4;
    t.Transpose();
    CRot product;
    type4.Multiply(t, product);
    EXPECT_TRUE(RotationNear(product, CRot(), 1e-15));
}

// The valid types run from 0 to 4. A refused call has no side effect, so a caller may go on using
// the old matrix or angles.
TEST(LensfitRot, UnknownTypeLeavesMatrixAndAnglesUnchanged) {
    CRot r;
    r.SetRotZ(0.5);
    const CRot before = r;
    EXPECT_FALSE(r.FromAngles(5, CWPK(1, 2, 3)));
    EXPECT_FALSE(r.FromAngles(-1, CWPK(1, 2, 3)));
    EXPECT_FALSE(r.PreMultiplyByAngles(5, CWPK(1, 2, 3)));
    EXPECT_EQ(r.r, before.r);
    CWPK angles(0.1, 0.2, 0.3);
    EXPECT_FALSE(r.ToAngles(5, angles));
    EXPECT_EQ(angles.omega, 0.1);
    EXPECT_EQ(angles.kappa, 0.3);
}

// ToAngles reads its output argument first, as the reference. Away from phi = ±pi/2 a matrix has
// two sets of angles, for example (0.1, 0.2, 0.3) and that set with omega and kappa half a turn
// further and phi = pi - 0.2; the one nearer the reference is returned.
TEST(LensfitRot, DecompositionRecoversAnglesNearestTheReference) {
    struct Case {
        int type;
        CWPK angles;
    } cases[] = {
        {3, {0.1, 0.2, 0.3}},  {4, {0.1, 0.2, 0.3}},   {3, {-2.5, 1.2, 3.0}},
        {4, {-2.5, 1.2, 3.0}}, {3, {2.9, -1.4, -0.2}}, {4, {2.9, -1.4, -0.2}},
        {4, {0.0, 0.0, 0.0}},  {3, {1.0, 0.0, -1.0}},
    };
    for (const auto& c : cases) {
        CRot r;
        ASSERT_TRUE(r.FromAngles(c.type, c.angles));
        // A reference near the true angles picks them out of the two solutions.
        CWPK out(c.angles.omega + 0.05, c.angles.phi - 0.05, c.angles.kappa + 0.05);
        ASSERT_TRUE(r.ToAngles(c.type, out));
        EXPECT_NEAR(out.omega, c.angles.omega, 1e-12) << c.type;
        EXPECT_NEAR(out.phi, c.angles.phi, 1e-12) << c.type;
        EXPECT_NEAR(out.kappa, c.angles.kappa, 1e-12) << c.type;
        // Whatever the reference, the angles rebuild the same matrix.
        CWPK other(2.0, 2.0, 2.0);
        ASSERT_TRUE(r.ToAngles(c.type, other));
        CRot rebuilt;
        rebuilt.FromAngles(c.type, other);
        EXPECT_TRUE(RotationNear(rebuilt, r, 1e-12));
    }

    CRot r;
    r.FromAngles(4, CWPK(0.1, 0.2, 0.3));
    CWPK zero;
    r.ToAngles(4, zero);
    EXPECT_NEAR(zero.omega, 0.1, 1e-14);
    EXPECT_NEAR(zero.phi, 0.2, 1e-14);
    EXPECT_NEAR(zero.kappa, 0.3, 1e-14);
}

// At phi = ±pi/2 the omega and kappa axes coincide and only a combination of both angles is
// determined. Omega is taken exactly from the reference, 0.4 instead of the 0.25 used to build the
// matrix, and kappa takes up the difference.
TEST(LensfitRot, GimbalLockKeepsTheReferenceOmega) {
    for (int type : {3, 4}) {
        for (double phi : {kPi / 2, -kPi / 2}) {
            CRot r;
            r.FromAngles(type, CWPK(0.25, phi, 0.6));
            CWPK out(0.4, 0.0, 0.0);
            ASSERT_TRUE(r.ToAngles(type, out));
            EXPECT_EQ(out.omega, 0.4);
            EXPECT_NEAR(out.phi, phi, 1e-9);
            CRot rebuilt;
            rebuilt.FromAngles(type, out);
            EXPECT_TRUE(RotationNear(rebuilt, r, 1e-12));
        }
    }
}

TEST(LensfitRot, SingleAxisTypesZeroTheOtherAngles) {
    for (int type : {0, 1, 2}) {
        CRot r;
        // Types 0, 1 and 2 use one angle each and ignore the other two. On the way back the unused
        // ones are set to 0, not left at the reference value of 5.
        r.FromAngles(type, CWPK(0.7, 0.8, 0.9));
        CWPK out(5, 5, 5);
        ASSERT_TRUE(r.ToAngles(type, out));
        EXPECT_NEAR(out.omega, type == 0 ? 0.7 : 0.0, 1e-15);
        EXPECT_NEAR(out.phi, type == 1 ? 0.8 : 0.0, 1e-15);
        EXPECT_NEAR(out.kappa, type == 2 ? 0.9 : 0.0, 1e-15);
    }
}

TEST(LensfitRot, DegreesAndPointRotation) {
    CRot deg;
    deg.FromAnglesDeg(CWPK(10, 20, 30));
    CRot rad;
    rad.SetRotXYZ(CWPK(10 * kDegToRad, 20 * kDegToRad, 30 * kDegToRad));
    // A tolerance of 0 requires the degree versions to give the very same matrix as converting
    // with kDegToRad first.
    EXPECT_TRUE(RotationNear(deg, rad, 0.0));
    CRot transposed;
    transposed.FromAnglesDegTransposed(CWPK(10, 20, 30));
    rad.Transpose();
    EXPECT_TRUE(RotationNear(transposed, rad, 0.0));

    CRot rz;
    rz.SetRotZ(kPi / 2);
    CXYZ p("P7", 1.0, 0.0, 2.0);
    p.layer = "L";
    p.attr = {1, 2, 3, 4, 5};
    // A quarter turn about z takes the x axis to the y axis, which fixes the sense of positive
    // angles. Everything but the coordinates is carried over.
    const CXYZ q = rz.MultiplyPoint(p);
    EXPECT_NEAR(q.x, 0.0, 1e-15);
    EXPECT_NEAR(q.y, 1.0, 1e-15);
    EXPECT_EQ(q.z, 2.0);
    EXPECT_EQ(q.name, "P7");
    EXPECT_EQ(q.layer, "L");
    EXPECT_EQ(q.attr, p.attr);
}

TEST(LensfitXyz, OperationsKeepOrClearStringsAsDocumented) {
    CXYZ a("A", 2.0, 4.0, 6.0);
    a.layer = "L";
    // Only the fourth entry differs from the others, so a State of 2 shows which one it reads.
    a.attr = {1, 1, 1, 2, 1};
    const CXYZ b("B", 1.0, 0.0, 2.0);

    // These operations return a changed copy of the left operand and keep its strings and
    // attributes; b's name never appears.
    for (const CXYZ& kept : {a + b, a - b, a * 2.0, -a, a.MultiplyComponents(b)}) {
        EXPECT_EQ(kept.name, "A");
        EXPECT_EQ(kept.layer, "L");
        EXPECT_EQ(kept.State(), 2);
    }
    EXPECT_EQ((a - b).x, 1.0);
    EXPECT_EQ((-a).z, -6.0);

    // These results are built as new points and carry no name, layer or state.
    for (const CXYZ& cleared : {a.Cross(b), a.DivideComponents(b), a / 2.0, a / 0.0}) {
        EXPECT_TRUE(cleared.name.empty());
        EXPECT_TRUE(cleared.layer.empty());
        EXPECT_EQ(cleared.State(), 0);
    }
    // (4*2 - 6*0, 6*1 - 2*2, 2*0 - 4*1) = (8, 2, -4).
    const CXYZ cross = a.Cross(b);
    EXPECT_EQ(cross.x, 8.0);
    EXPECT_EQ(cross.y, 2.0);
    EXPECT_EQ(cross.z, -4.0);
    const CXYZ quotient = a.DivideComponents(b);
    EXPECT_EQ(quotient.x, 2.0);
    EXPECT_EQ(quotient.y, 0.0);  // zero divisor component
    EXPECT_EQ((a / 0.0).x, 0.0);

    // Division by zero differs between the two forms: a / 0.0 returns a zero point, while /=
    // leaves the point as it was. In the same way DivideByPoint keeps a component whose divisor is
    // 0, where DivideComponents gives 0.
    CXYZ c = a;
    c /= 0.0;
    EXPECT_EQ(c.x, 2.0);
    c.DivideByPoint(b);
    EXPECT_EQ(c.x, 2.0);
    EXPECT_EQ(c.y, 4.0);  // unchanged where the divisor is 0
    EXPECT_EQ(c.z, 3.0);

    EXPECT_DOUBLE_EQ(CXYZ(3, 4, 0).Length(), 5.0);
    EXPECT_DOUBLE_EQ(a.Distance(b), std::sqrt(1.0 + 16.0 + 16.0));
    // The limit itself counts as near: the points are exactly 0.5 apart.
    EXPECT_TRUE(a.IsNear(CXYZ(2.0, 4.0, 6.5), 0.5));
    EXPECT_FALSE(a.IsNear(CXYZ(2.0, 4.0, 6.5), 0.4999));
    EXPECT_EQ(a.Dot(b), 14.0);

    c.Clear();
    EXPECT_TRUE(c.name.empty());
    EXPECT_EQ(c.attr, (std::array<int, 5>{}));
}

// A mask matches only when all its bits are set in the vertex: 0b0111 fails for its lowest bit
// alone, and an empty mask matches any vertex. A new vertex has the layer "0", not an empty one.
TEST(LensfitVertex, LayerZeroAndFlagMasks) {
    const CVertex v(1.0, 2.0, 3.0, 0b0110);
    EXPECT_EQ(v.layer, "0");
    EXPECT_EQ(CVertex().layer, "0");
    EXPECT_TRUE(v.HasFlags(0));
    EXPECT_TRUE(v.HasFlags(0b0100));
    EXPECT_TRUE(v.HasFlags(0b0110));
    EXPECT_FALSE(v.HasFlags(0b0111));
}

}  // namespace
}  // namespace lensfit
