// Rotations: composite orders as products of elementary rotations, products and transforms,
// decomposition in every order with the reference and at gimbal lock, and derivatives against
// central differences.
#include "orientation/rot/rotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/geometry/angles.h"
#include "tests/support/near.h"

namespace {

using testsupport::MaxElementDifference;
using testsupport::RotationCentralDifference;

// Axis 0 is X and 1 is Y; any other value gives Z.
CRot Elementary(int axis, double angle) {
    CRot r;
    if (axis == 0) {
        r.SetRotX(angle);
    } else if (axis == 1) {
        r.SetRotY(angle);
    } else {
        r.SetRotZ(angle);
    }
    return r;
}

// Multiplies from left to right, a b c. On column vectors c therefore acts first and a last.
CRot Product(const CRot& a, const CRot& b, const CRot& c) {
    CRot ab, abc;
    a.Multiply(b, ab);
    ab.Multiply(c, abc);
    return abc;
}

// The check is an EXPECT because gtest's ASSERT macros cannot be used in a function that returns a
// value. After a failure the test goes on with the identity matrix.
CRot Build(int order, const CWPK& w) {
    CRot r;
    EXPECT_EQ(r.FromAngles(order, w), 1);
    return r;
}

TEST(RotationBuild, CompositeOrdersAreProductsOfElementaryRotations) {
    const CWPK w(0.3, -0.7, 2.1);
    const CRot x = Elementary(0, w.omega), y = Elementary(1, w.phi), z = Elementary(2, w.kappa);
    EXPECT_LT(MaxElementDifference(Build(kRotZYX, w), Product(z, y, x)), 1e-15);
    EXPECT_LT(MaxElementDifference(Build(kRotXYZ, w), Product(x, y, z)), 1e-15);
    EXPECT_LT(MaxElementDifference(Build(kRotZXY, w), Product(z, x, y)), 1e-15);
    // Exact equality holds only if r13 is stored as the plain sine and not as a product with
    // rounding.
    EXPECT_EQ(Build(kRotXYZ, w).r13, std::sin(w.phi));
    // A bound of 1e-300 in effect demands identical elements: orders 0 to 2 must give the same
    // values as the elementary setters.
    EXPECT_LT(MaxElementDifference(Build(kRotX, w), x), 1e-300);
    EXPECT_LT(MaxElementDifference(Build(kRotY, w), y), 1e-300);
    EXPECT_LT(MaxElementDifference(Build(kRotZ, w), z), 1e-300);

    // Elementary X: (1, 0, 0; 0, c, -s; 0, s, c).
    EXPECT_EQ(x.r23, -std::sin(0.3));
    EXPECT_EQ(x.r32, std::sin(0.3));
    // Degrees convert to the same order-4 matrix; the transposed form is its inverse.
    CRot deg, degT, product;
    ASSERT_EQ(deg.FromAnglesDeg(CWPK(30, 45, 60)), 1);
    EXPECT_LT(MaxElementDifference(deg, Build(kRotXYZ, CWPK(kPi / 6, kPi / 4, kPi / 3))), 1e-15);
    ASSERT_EQ(degT.FromAnglesDegTransposed(CWPK(30, 45, 60)), 1);
    // A rotation times its transpose is the identity, so this product checks the degree conversion
    // and the transposition together.
    deg.Multiply(degT, product);
    EXPECT_LT(MaxElementDifference(product, CRot()), 1e-15);
}

TEST(RotationBuild, OrdersOutsideTheRangeChangeNothing) {
    const CRot before = Build(kRotXYZ, CWPK(0.1, 0.2, 0.3));
    // -1 and 6 are the nearest values outside the valid range 0 to 5, one at each end.
    for (int order : {-1, 6, 100}) {
        SCOPED_TRACE(order);
        CRot r = before;
        EXPECT_EQ(r.FromAngles(order, CWPK(1, 1, 1)), 0);
        EXPECT_EQ(MaxElementDifference(r, before), 0.0);
        EXPECT_EQ(r.PreMultiplyByAngles(order, CWPK(1, 1, 1)), 0);
        EXPECT_EQ(MaxElementDifference(r, before), 0.0);
        // Recognisable start values show that a refused decomposition writes none of the three
        // angles.
        CWPK angles(4, 5, 6);
        EXPECT_EQ(r.ToAngles(order, angles), 0);
        EXPECT_EQ(angles.omega, 4);
        EXPECT_EQ(angles.phi, 5);
        EXPECT_EQ(angles.kappa, 6);
    }
}

TEST(RotationProducts, MultiplyPreMultiplyTransformAndPoints) {
    const CRot a = Build(kRotXYZ, CWPK(0.3, -0.2, 1.1));
    const CRot b = Build(kRotZYX, CWPK(-1.0, 0.4, 0.25));
    CRot ab;
    a.Multiply(b, ab);
    // pre becomes a * b, the argument standing on the left. The difference must be exactly 0, so
    // both ways have to do the same arithmetic in the same order.
    CRot pre = b;
    pre.PreMultiply(a);
    EXPECT_EQ(MaxElementDifference(pre, ab), 0.0);
    CRot alias = a;
    alias.Multiply(b, alias);  // the result may be an operand
    EXPECT_EQ(MaxElementDifference(alias, ab), 0.0);
    CRot byAngles = b;
    ASSERT_EQ(byAngles.PreMultiplyByAngles(kRotXYZ, CWPK(0.3, -0.2, 1.1)), 1);
    EXPECT_EQ(MaxElementDifference(byAngles, ab), 0.0);

    CRot t = a;
    t.Transpose();
    EXPECT_EQ(t.r12, a.r21);
    EXPECT_EQ(t.r31, a.r13);

    double x, y, z;
    a.Transform(1.0, 2.0, 3.0, x, y, z);
    // The expected values repeat the sums term by term in the same order. Regrouping the terms in
    // Transform could change the last bit and fail these exact comparisons.
    EXPECT_EQ(x, a.r11 * 1.0 + a.r12 * 2.0 + a.r13 * 3.0);
    EXPECT_EQ(y, a.r21 * 1.0 + a.r22 * 2.0 + a.r23 * 3.0);
    EXPECT_EQ(z, a.r31 * 1.0 + a.r32 * 2.0 + a.r33 * 3.0);

    CXYZ p("P7", 1.0, 2.0, 3.0);
    p.layer = "CTRL";
    p.mark = 2;
    p.note = "kept";
    // Only the coordinates may change: name, layer, mark and note have to travel with the point.
    const CXYZ q = a.MultiplyPoint(p);
    EXPECT_EQ(q.name, "P7");
    EXPECT_EQ(q.layer, "CTRL");
    EXPECT_EQ(q.mark, 2);
    EXPECT_EQ(q.note, "kept");
    EXPECT_EQ(q.x, x);
    EXPECT_EQ(q.y, y);
    EXPECT_EQ(q.z, z);
    // Input and output are the same object here. z is computed from all three input coordinates,
    // so it would come out wrong if x or y were overwritten too early.
    CXYZ inPlace = p;
    a.RotateVector(inPlace, inPlace);
    EXPECT_EQ(inPlace.z, z);
}

// Angle sets that exercise every branch: plain, near and at the gimbal lock of each order, half
// turns and angles outside [-pi, pi].
std::vector<CWPK> AngleSets() {
    // The grid gives 11 * 11 * 4 = 484 triples, and the random ones below bring the total to 684.
    // omega and phi both run through the lock values because the middle angle is phi in orders 3
    // and 4 but omega in order 5.
    std::vector<CWPK> sets;
    const double values[] = {0.0, 0.3,  -1.2, kPi / 2, -kPi / 2, kPi / 2 - 1e-9, -kPi / 2 + 1e-7,
                             kPi, -kPi, 2.9,  4.0};
    for (double o : values) {
        for (double p : values) {
            for (double k : {0.0, 0.7, -2.5, kPi}) {
                sets.emplace_back(o, p, k);
            }
        }
    }
    // The fixed seed repeats the same triples from run to run. The range of -4 to 4 reaches beyond
    // a half turn, so unnormalised input occurs as well.
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-4.0, 4.0);
    for (int i = 0; i < 200; ++i) {
        sets.emplace_back(u(rng), u(rng), u(rng));
    }
    return sets;
}

TEST(RotationDecompose, AllOrdersRoundTripThroughTheMatrix) {
    // The loop relies on the enum values running from 0 to 5 without a gap.
    for (int order = kRotX; order <= kRotZXY; ++order) {
        for (const CWPK& w : AngleSets()) {
            SCOPED_TRACE(testing::Message() << "order " << order << " angles " << w.omega << ", "
                                            << w.phi << ", " << w.kappa);
            const CRot r = Build(order, w);
            // The references are zeros, the true angles and an unrelated triple. Whichever
            // solution each one selects, it has to describe the same rotation.
            for (const CWPK& ref : {CWPK(), w, CWPK(-0.5, 2.0, 1.0)}) {
                CWPK back = ref;
                ASSERT_EQ(r.ToAngles(order, back), 1);
                for (double a : {back.omega, back.phi, back.kappa}) {
                    EXPECT_LE(std::fabs(a), kPi);
                }
                // Matrices are compared, not angles, because two different triples can stand for
                // one rotation and at gimbal lock infinitely many do.
                EXPECT_LT(MaxElementDifference(Build(order, back), r), 2e-9);
            }
            if (order <= kRotZ) {
                // A single angle comes back normalised; the other two are zero.
                CWPK back(9, 9, 9);
                r.ToAngles(order, back);
                const double given = order == kRotX ? w.omega : order == kRotY ? w.phi : w.kappa;
                double expected = given;
                NormalizeAngle(expected);
                const double got = order == kRotX   ? back.omega
                                   : order == kRotY ? back.phi
                                                    : back.kappa;
                // pi and -pi are the same half turn but differ by 2 pi as numbers; AngleDifference
                // makes them equal.
                EXPECT_NEAR(std::fabs(AngleDifference(got, expected)), 0.0, 1e-12);
                // The sum equals the one decomposed angle only when the other two, which started
                // at 9, were set to 0.
                EXPECT_EQ(back.omega + back.phi + back.kappa, got);
            }
        }
    }
}

// Away from gimbal lock a reference at the true angles, or at the other solution, brings back
// exactly that solution.
TEST(RotationDecompose, ReferenceSelectsTheNearerSolution) {
    // The middle angle, 0.9 or 0.4 depending on the order, lies within a quarter turn. This is the
    // principal solution, and it is also the one nearer to the zero reference used first.
    const CWPK w(0.4, 0.9, -2.0);
    for (int order = kRotZYX; order <= kRotZXY; ++order) {
        SCOPED_TRACE(order);
        const CRot r = Build(order, w);
        CWPK back;
        r.ToAngles(order, back);
        EXPECT_NEAR(back.omega, w.omega, 1e-13);
        EXPECT_NEAR(back.phi, w.phi, 1e-13);
        EXPECT_NEAR(back.kappa, w.kappa, 1e-13);

        // The second solution: middle angle mirrored, the outer ones turned by a half turn.
        CWPK other = order == kRotZXY ? CWPK(kPi - w.omega, w.phi + kPi, w.kappa + kPi)
                                      : CWPK(w.omega + kPi, kPi - w.phi, w.kappa + kPi);
        // ToAngles returns angles in [-pi, pi], so the expected triple is brought there too: omega
        // 0.4 + pi = 3.54 becomes -2.74.
        other.NormalizeAngles();
        EXPECT_LT(MaxElementDifference(Build(order, other), r), 1e-14);
        CWPK near = other;
        r.ToAngles(order, near);
        EXPECT_NEAR(AngleDifference(near.omega, other.omega), 0.0, 1e-13);
        EXPECT_NEAR(AngleDifference(near.phi, other.phi), 0.0, 1e-13);
        EXPECT_NEAR(AngleDifference(near.kappa, other.kappa), 0.0, 1e-13);
    }
}

TEST(RotationDecompose, GimbalLockTakesTheFirstOuterAngleFromTheReference) {
    struct Case {
        int order;
        CWPK built;
        CWPK ref;
        CWPK expected;
    };
    // At lock only a sum or a difference of the outer angles is determined. Order 4 at phi = pi/2
    // fixes omega + kappa = 0.5, so reference 0 gives kappa 0.5. At -pi/2 it fixes kappa - omega =
    // -0.1, so reference 0.1 gives kappa 0. Order 3 has the two signs exchanged. In order 5 omega
    // is the middle angle and phi is taken from the reference.
    const Case cases[] = {
        {kRotXYZ, {0.3, kPi / 2, 0.2}, {0.3, 0, 0}, {0.3, kPi / 2, 0.2}},
        {kRotXYZ, {0.3, kPi / 2, 0.2}, {0, 0, 0}, {0, kPi / 2, 0.5}},
        {kRotXYZ, {0.3, -kPi / 2, 0.2}, {0.1, 0, 0}, {0.1, -kPi / 2, 0.0}},
        {kRotZYX, {0.3, kPi / 2, 0.2}, {0, 0, 0}, {0, kPi / 2, -0.1}},
        {kRotZYX, {0.3, kPi / 2, 0.2}, {0.3, 0, 0}, {0.3, kPi / 2, 0.2}},
        {kRotZYX, {0.3, -kPi / 2, 0.2}, {0, 0, 0}, {0, -kPi / 2, 0.5}},
        {kRotZXY, {kPi / 2, 0.3, 0.2}, {0, 0.3, 0}, {kPi / 2, 0.3, 0.2}},
        {kRotZXY, {kPi / 2, 0.3, 0.2}, {0, 0, 0}, {kPi / 2, 0, 0.5}},
        {kRotZXY, {-kPi / 2, 0.3, 0.2}, {0, 0, 0}, {-kPi / 2, 0, -0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "order " << c.order << " ref " << c.ref.omega << ", " << c.ref.phi);
        const CRot r = Build(c.order, c.built);
        CWPK back = c.ref;
        r.ToAngles(c.order, back);
        EXPECT_NEAR(back.omega, c.expected.omega, 1e-12);
        EXPECT_NEAR(back.phi, c.expected.phi, 1e-12);
        EXPECT_NEAR(back.kappa, c.expected.kappa, 1e-12);
        // Whatever share the reference takes, the returned triple must rebuild the matrix to
        // rounding accuracy.
        EXPECT_LT(MaxElementDifference(Build(c.order, back), r), 1e-15);
    }
}

TEST(RotationDecompose, IdentityAndASineRoundedPastOne) {
    CWPK zero;
    CRot().ToAngles(kRotXYZ, zero);
    EXPECT_EQ(zero.omega, 0.0);
    EXPECT_EQ(zero.phi, 0.0);
    EXPECT_EQ(zero.kappa, 0.0);

    CRot r = Build(kRotXYZ, CWPK(0.0, kPi / 2, 0.0));
    // This is the next double above 1, as rounding in a matrix product can produce. Its arcsine is
    // NaN, so the decomposition has to cope with a sine slightly outside [-1, 1].
    r.r13 = 1.0000000000000002;
    CWPK w;
    r.ToAngles(kRotXYZ, w);
    EXPECT_EQ(w.phi, kPi / 2);
    EXPECT_FALSE(std::isnan(w.omega) || std::isnan(w.kappa));
}

TEST(RotationAngles, NormalizeAndDifference) {
    struct Case {
        double in, out;
    };
    // The cases cover one turn and several turns: 7 becomes about 0.717 and -20 needs three turns
    // to reach about -1.15. Exact half turns stay where they are.
    for (const Case& c : {Case{3 * kPi / 2, -kPi / 2}, Case{-3 * kPi / 2, kPi / 2}, Case{kPi, kPi},
                          Case{-kPi, -kPi}, Case{0.0, 0.0}, Case{7.0, 7.0 - 2 * kPi},
                          Case{-20.0, -20.0 + 6 * kPi}, Case{2 * kPi, 0.0}}) {
        SCOPED_TRACE(c.in);
        double a = c.in;
        NormalizeAngle(a);
        EXPECT_NEAR(a, c.out, 1e-14);
        // The sign bit tells pi from -pi and also +0 from -0: 2 pi has to come back as positive
        // zero.
        EXPECT_EQ(std::signbit(a), std::signbit(c.out));
    }
    EXPECT_EQ(AngleDifference(kPi, -kPi), 0.0);
    // 3 - (-3) = 6 is more than a half turn, so the short way round is 6 - 2 pi, about -0.283.
    EXPECT_NEAR(AngleDifference(3.0, -3.0), 6.0 - 2 * kPi, 1e-15);
    EXPECT_NEAR(AngleDifference(-3.0, 3.0), 2 * kPi - 6.0, 1e-15);
    EXPECT_NEAR(AngleDifference(0.5, 0.2), 0.3, 1e-15);

    CWPK w(3 * kPi / 2, -3 * kPi / 2, 0.25);
    w.NormalizeAngles();
    EXPECT_NEAR(w.omega, -kPi / 2, 1e-15);
    EXPECT_NEAR(w.phi, kPi / 2, 1e-15);
    EXPECT_EQ(w.kappa, 0.25);
}

TEST(RotationDerivatives, MatchCentralDifferences) {
    // With this step the truncation error is about h * h / 6, or 2e-13, and rounding adds about
    // 1e-16 / h = 1e-10. Both stay below the bound of 1e-9 used below.
    const double h = 1e-6;
    // The last triple sits at gimbal lock. The derivatives exist there too, since they are built
    // from sines and cosines; only the decomposition is ambiguous.
    for (const CWPK& w :
         {CWPK(0, 0, 0), CWPK(0.3, -0.7, 2.1), CWPK(-2.5, 1.4, -0.9), CWPK(1.0, kPi / 2, 0.5)}) {
        SCOPED_TRACE(testing::Message() << w.omega << ", " << w.phi << ", " << w.kappa);
        CRot d[3];
        RotationDerivatives(w, d[0], d[1], d[2]);
        for (int k = 0; k < 3; ++k)
            EXPECT_LT(MaxElementDifference(d[k], RotationCentralDifference(kRotXYZ, w, k, h)), 1e-9)
                << "by angle " << k;
    }
}

TEST(RotationAxisAngle, RodriguesForm) {
    CRot r;
    r.AxisAngle(1, 0, 0, 0.4);
    EXPECT_LT(MaxElementDifference(r, Elementary(0, 0.4)), 1e-16);
    r.SetAxisAngle(CXYZ0(0, 0, 1), -1.3);
    EXPECT_LT(MaxElementDifference(r, Elementary(2, -1.3)), 1e-16);

    // A unit axis is left where it is; a non-unit axis is taken as given, not normalised.
    const double n = std::sqrt(14.0);
    r.AxisAngle(1 / n, 2 / n, 3 / n, 0.8);
    double x, y, z;
    r.Transform(1 / n, 2 / n, 3 / n, x, y, z);
    EXPECT_NEAR(x, 1 / n, 1e-15);
    EXPECT_NEAR(y, 2 / n, 1e-15);
    EXPECT_NEAR(z, 3 / n, 1e-15);
    r.AxisAngle(1, 2, 3, 0.8);
    // Each row of a rotation matrix has squared length 1. With the axis (1, 2, 3) taken as given,
    // Rodrigues' form makes it about 8.9.
    const double row1 = r.r11 * r.r11 + r.r12 * r.r12 + r.r13 * r.r13;
    EXPECT_GT(std::fabs(row1 - 1.0), 0.1);
}

}  // namespace
