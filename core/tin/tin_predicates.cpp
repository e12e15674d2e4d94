#include "core/tin/tin_predicates.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tin_predicates {

namespace {

// An expansion: doubles of increasing magnitude that do not overlap, whose exact sum is the
// value (Shewchuk, "Adaptive Precision Floating-Point Arithmetic and Fast Robust Geometric
// Predicates"). Zero components are dropped, so the last one carries the sign. The build
// keeps the floating-point environment's round-to-nearest and contracts no products
// (-ffp-contract=off), which these error-free transformations need.
template <std::size_t N>
struct Expansion {
    // Only the first n components are ever read; the large work expansions of the in-circle
    // test are left unfilled, as clearing them would cost more than the test.
    Expansion() {
        if constexpr (N <= 32)
            e.fill(0.0);
    }
    explicit Expansion(double single) : Expansion() {
        if (single != 0.0)
            e[n++] = single;
    }

    std::array<double, N> e;
    std::size_t n = 0;

    int Sign() const { return n == 0 ? 0 : (e[n - 1] > 0.0 ? 1 : (e[n - 1] < 0.0 ? -1 : 0)); }
};

// a + b = x + y exactly.
inline void TwoSum(double a, double b, double& x, double& y) {
    x = a + b;
    const double bv = x - a;
    const double av = x - bv;
    y = (a - av) + (b - bv);
}

// a - b = x + y exactly.
inline void TwoDiff(double a, double b, double& x, double& y) {
    x = a - b;
    const double bv = a - x;
    const double av = x + bv;
    y = (a - av) + (bv - b);
}

// a = hi + lo with each half of 26 bits.
inline void Split(double a, double& hi, double& lo) {
    constexpr double kSplitter = 134217729.0;  // 2^27 + 1
    const double c = kSplitter * a;
    const double big = c - a;
    hi = c - big;
    lo = a - hi;
}

// a b = x + y exactly.
inline void TwoProduct(double a, double b, double& x, double& y) {
    x = a * b;
    double ahi, alo, bhi, blo;
    Split(a, ahi, alo);
    Split(b, bhi, blo);
    const double err1 = x - ahi * bhi;
    const double err2 = err1 - alo * bhi;
    const double err3 = err2 - ahi * blo;
    y = alo * blo - err3;
}

// h += b, in place: each tail is written at or below the index it was read from.
template <std::size_t N>
void GrowInPlace(Expansion<N>& h, double b) {
    double q = b;
    std::size_t k = 0;
    for (std::size_t i = 0; i < h.n; ++i) {
        double sum, tail;
        TwoSum(q, h.e[i], sum, tail);
        q = sum;
        if (tail != 0.0)
            h.e[k++] = tail;
    }
    if (q != 0.0)
        h.e[k++] = q;
    h.n = k;
}

// h += f (h holds room for both).
template <std::size_t N, std::size_t M>
void Add(Expansion<N>& h, const Expansion<M>& f) {
    for (std::size_t j = 0; j < f.n; ++j)
        GrowInPlace(h, f.e[j]);
}

// h = e + f.
template <std::size_t N, std::size_t M, std::size_t K>
void Sum(const Expansion<N>& e, const Expansion<M>& f, Expansion<K>& h) {
    static_assert(K >= N + M);
    for (std::size_t i = 0; i < e.n; ++i)
        h.e[i] = e.e[i];
    h.n = e.n;
    Add(h, f);
}

// h = e b.
template <std::size_t N, std::size_t M>
void Scale(const Expansion<N>& e, double b, Expansion<M>& h) {
    static_assert(M >= 2 * N);
    h.n = 0;
    if (e.n == 0 || b == 0.0)
        return;
    double q, tail;
    TwoProduct(e.e[0], b, q, tail);
    if (tail != 0.0)
        h.e[h.n++] = tail;
    for (std::size_t i = 1; i < e.n; ++i) {
        double p1, p0, sum;
        TwoProduct(e.e[i], b, p1, p0);
        TwoSum(q, p0, sum, tail);
        if (tail != 0.0)
            h.e[h.n++] = tail;
        TwoSum(p1, sum, q, tail);
        if (tail != 0.0)
            h.e[h.n++] = tail;
    }
    if (q != 0.0)
        h.e[h.n++] = q;
}

// h = e f.
template <std::size_t N, std::size_t M, std::size_t K>
void Product(const Expansion<N>& e, const Expansion<M>& f, Expansion<K>& h) {
    static_assert(K >= 2 * N * M);
    h.n = 0;
    for (std::size_t j = 0; j < f.n; ++j) {
        Expansion<2 * N> part;
        Scale(e, f.e[j], part);
        Add(h, part);
    }
}

// a - b as an expansion of up to two components.
Expansion<2> Difference(double a, double b) {
    Expansion<2> d;
    double x, y;
    TwoDiff(a, b, x, y);
    if (y != 0.0)
        d.e[d.n++] = y;
    if (x != 0.0)
        d.e[d.n++] = x;
    return d;
}

template <std::size_t N>
Expansion<N> Negated(Expansion<N> e) {
    for (std::size_t i = 0; i < e.n; ++i)
        e.e[i] = -e.e[i];
    return e;
}

// u v - w z for expansions of two components.
Expansion<16> CrossDifference(const Expansion<2>& u, const Expansion<2>& v, const Expansion<2>& w,
                              const Expansion<2>& z) {
    Expansion<8> uv, wz;
    Product(u, v, uv);
    Product(w, z, wz);
    Expansion<16> out;
    Sum(uv, Negated(wz), out);
    return out;
}

}  // namespace

int ExactTurnAgainst(double px, double py, double qx, double qy, double rx, double ry,
                     double threshold) {
    const Expansion<16> turn = CrossDifference(Difference(qx, px), Difference(ry, py),
                                               Difference(qy, py), Difference(rx, px));
    Expansion<17> difference;
    Sum(turn, Expansion<1>(-threshold), difference);
    return difference.Sign();
}

namespace {

// The exponent of the lowest set bit of a normal, non-zero double.
int LowestBit(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const uint64_t mantissa = (bits & ((uint64_t{1} << 52) - 1)) | (uint64_t{1} << 52);
    return exponent - 1075 + std::countr_zero(mantissa);
}

// The in-circle sign where the plain floating-point determinant is exact, else 2. It is
// where the six differences to d are exact and, counted in units of the lowest bit among
// them, below 2^12: then every product and sum of the determinant is a whole number of
// such units (squared, or to the fourth) below 2^53. That is the case of the ties of survey
// grids with whole or binary-fraction spacing, which would otherwise all take the long way.
int InCircleInWholeUnits(double ax, double ay, double bx, double by, double cx, double cy,
                         double dx, double dy) {
    const double d[6] = {ax - dx, ay - dy, bx - dx, by - dy, cx - dx, cy - dy};
    const double from[6] = {ax, ay, bx, by, cx, cy};
    const double to[6] = {dx, dy, dx, dy, dx, dy};
    double largest = 0.0;
    int lowest = INT_MAX;
    for (int i = 0; i < 6; ++i) {
        double x, tail;
        TwoDiff(from[i], to[i], x, tail);
        if (tail != 0.0)
            return 2;
        if (x == 0.0)
            continue;
        if (!std::isnormal(x))
            return 2;
        largest = std::max(largest, std::fabs(x));
        lowest = std::min(lowest, LowestBit(x));
    }
    if (lowest == INT_MAX)
        return 0;  // all four points coincide
    if (!(std::ldexp(largest, -lowest) < 4096.0))
        return 2;
    const double adx = d[0], ady = d[1], bdx = d[2], bdy = d[3], cdx = d[4], cdy = d[5];
    const double det = (adx * adx + ady * ady) * (bdx * cdy - cdx * bdy) +
                       (bdx * bdx + bdy * bdy) * (cdx * ady - adx * cdy) +
                       (cdx * cdx + cdy * cdy) * (adx * bdy - bdx * ady);
    return det > 0.0 ? 1 : det < 0.0 ? -1 : 0;
}

}  // namespace

int ExactInCircle(double ax, double ay, double bx, double by, double cx, double cy, double dx,
                  double dy) {
    if (const int quick = InCircleInWholeUnits(ax, ay, bx, by, cx, cy, dx, dy); quick != 2)
        return quick;
    const Expansion<2> adx = Difference(ax, dx), ady = Difference(ay, dy);
    const Expansion<2> bdx = Difference(bx, dx), bdy = Difference(by, dy);
    const Expansion<2> cdx = Difference(cx, dx), cdy = Difference(cy, dy);
    auto lift = [](const Expansion<2>& x, const Expansion<2>& y) {
        Expansion<8> xx, yy;
        Product(x, x, xx);
        Product(y, y, yy);
        Expansion<16> out;
        Sum(xx, yy, out);
        return out;
    };
    const Expansion<16> bc = CrossDifference(bdx, cdy, cdx, bdy);
    const Expansion<16> ca = CrossDifference(cdx, ady, adx, cdy);
    const Expansion<16> ab = CrossDifference(adx, bdy, bdx, ady);
    Expansion<512> aterm, bterm, cterm;
    Product(lift(adx, ady), bc, aterm);
    Product(lift(bdx, bdy), ca, bterm);
    Product(lift(cdx, cdy), ab, cterm);
    Expansion<1024> ab2;
    Sum(aterm, bterm, ab2);
    Expansion<1536> det;
    Sum(ab2, cterm, det);
    return det.Sign();
}

}  // namespace tin_predicates
