// The triangulation rule written out step by step on plain vectors, without any of
// CTin's code: hull candidates from an angular sort of every point, the hull scan, the fan
// over the hull, then every other point in index order, each located by walking from the
// triangle of the previous insertion, split, and its edges legalised with the circumcircle
// test. Slow on purpose (linear scans, recursion); it is the expected result that the
// production build must reproduce triangle by triangle.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/geometry/xyz.h"

namespace tin_test {

// Run drives the steps in order: HullCandidates fills hull_, Hull thins it, Fan makes the first
// triangles from it and Insert adds the remaining points. Triangles are rewritten in place or
// appended to t_, never removed, so an index stays valid as a link or as the start of a walk. Call
// Run once per object, since t_ is not cleared.
class ReferenceBuild {
public:
    // Corners c are indices into the points, counter-clockwise. n[k] is the triangle across the
    // edge from c[k-1] to c[k], wrapping round, or -1 at the border. The edge opposite corner k is
    // therefore n[(k + 2) % 3].
    struct Tri {
        std::array<int, 3> c{-1, -1, -1};
        std::array<int, 3> n{-1, -1, -1};
    };

    explicit ReferenceBuild(std::vector<CXYZ0> points) : p_(std::move(points)) {}

    // False where the rule gives up (too few points, no hull).
    bool Run() {
        const int n = static_cast<int>(p_.size());
        if (n <= 2 || !HullCandidates() || !Hull())
            return false;
        Fan();
        // Filled from the final hull, so a candidate that the scan dropped, such as a point in the
        // middle of a straight side, is still inserted below.
        std::vector<char> onHull(static_cast<size_t>(n), 0);
        for (int h : hull_)
            onHull[static_cast<size_t>(h)] = 1;
        // Carried from one insertion to the next. Where a walk starts can decide which of two
        // adjacent triangles claims a point on their shared edge, and so how the triangles are
        // numbered.
        int start = 0;
        for (int i = 0; i < n; ++i)
            if (!onHull[static_cast<size_t>(i)])
                Insert(i, start);
        return true;
    }

    const std::vector<Tri>& Triangles() const { return t_; }
    const std::vector<int>& Hull() const { return hull_; }

private:
    static constexpr double kTol = 1e-6, kAreaTol = 1e-12;

    // v is twice the signed area. For (0,0), (1,0), (0,1) it is 1, which returns -1 for
    // counter-clockwise; clockwise gives 1, and anything within kAreaTol gives 0.
    int Orientation(int a, int b, int c) const {
        const CXYZ0 &p = p_[a], &q = p_[b], &r = p_[c];
        const double v = (r.y - p.y) * (q.x - p.x) - (q.y - p.y) * (r.x - p.x);
        return v < -kAreaTol ? 1 : v > kAreaTol ? -1 : 0;
    }

    // Looks outwards from the centre of the bounding box and keeps the farthest point in each
    // direction, as a nearer one on the same ray cannot be a hull corner. The result is ordered by
    // angle, counter-clockwise.
    bool HullCandidates() {
        double x0 = p_[0].x, x1 = x0, y0 = p_[0].y, y1 = y0;
        for (const CXYZ0& q : p_) {
            x0 = std::min(x0, q.x), x1 = std::max(x1, q.x);
            y0 = std::min(y0, q.y), y1 = std::max(y1, q.y);
        }
        // If all points fall within the tolerance of each other, directions from the centre mean
        // nothing.
        if (x1 - x0 <= kTol && y1 - y0 <= kTol)
            return false;
        const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2;
        std::vector<int> idx(p_.size());
        std::iota(idx.begin(), idx.end(), 0);
        std::vector<double> ang(p_.size());
        for (size_t i = 0; i < p_.size(); ++i)
            ang[i] = std::atan2(p_[i].y - cy, p_[i].x - cx);
        // Stable, so points at the same angle stay in index order; with the strict comparison of
        // distances below, the lowest index wins among equally far points.
        std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return ang[a] < ang[b]; });
        auto d2 = [&](int i) {
            return (p_[i].x - cx) * (p_[i].x - cx) + (p_[i].y - cy) * (p_[i].y - cy);
        };
        std::vector<int> kept;
        for (size_t i = 0; i < idx.size();) {
            size_t j = i + 1;
            int best = idx[i];
            for (; j < idx.size() && ang[idx[j]] == ang[idx[i]]; ++j)
                if (d2(idx[j]) > d2(best))
                    best = idx[j];
            kept.push_back(best);
            i = j;
        }
        if (kept.size() > 1 && ang[kept.front()] == ang[kept.back()]) {
            if (d2(kept.back()) > d2(kept.front()))
                kept.front() = kept.back();
            kept.pop_back();
        }
        hull_ = kept;
        return hull_.size() >= 3;
    }

    // The circular scan with removed entries set to -1.
    bool Hull() {
        const int n = static_cast<int>(hull_.size());
        // With three candidates there is nothing to remove: they either form a counter-clockwise
        // triangle or there is no hull.
        if (n == 3)
            return Orientation(hull_[0], hull_[1], hull_[2]) == -1;
        std::vector<int> list = hull_;
        auto nextOf = [&](int e) {
            for (int s = 1; s <= n; ++s) {
                const int x = (e + s) % n;
                if (list[x] >= 0)
                    return x;
            }
            return -1;
        };
        // Does not wrap, unlike nextOf: -1 tells the scan that a is the first entry left and there
        // is nothing to step back to.
        auto prevOf = [&](int e) {
            for (int x = e - 1; x >= 0; --x)
                if (list[x] >= 0)
                    return x;
            return -1;
        };
        int a = 0, b = 1, c = 2;
        for (int guard = 0; guard < 8 * n + 16; ++guard) {
            // Take (0,0), (2,1), (4,0), (2,4). The first triple turns clockwise, so (2,1) is
            // dropped. The scan then moves on while each triple turns left, until a is entry 3 and
            // b entry 0: a > b means that the middle has come round to the start, and the other
            // three points are the hull.
            if (Orientation(list[a], list[b], list[c]) == -1) {
                if (a > b) {
                    hull_.clear();
                    for (int v : list)
                        if (v >= 0)
                            hull_.push_back(v);
                    return hull_.size() > 2;
                }
                a = b, b = c, c = nextOf(c);
            } else {
                // Straight triples are dropped as well as clockwise ones. Removing b changes the
                // turn at a, so a becomes the middle again, unless it is the first entry left.
                list[b] = -1;
                const int before = prevOf(a);
                if (before < 0)
                    b = c, c = nextOf(c);
                else
                    b = a, a = before;
            }
        }
        return false;
    }

    void Fan() {
        const int n = static_cast<int>(hull_.size());
        for (int a = 0; a + 2 < n; ++a) {
            Tri t;
            t.c = {hull_[0], hull_[a + 1], hull_[a + 2]};
            // The link to a + 1 is written before that triangle exists. This works because
            // Legalize with corner 2 follows just the edges opposite hull point a + 2, and the
            // edge towards triangle a + 1 has that point as an end.
            t.n = {a + 3 < n ? a + 1 : -1, a - 1, -1};
            t_.push_back(t);
            Legalize(a, 2);
        }
    }

    // Kind: 0 inside, 1 on a vertex, 2 on the edge from corner `corner`, -1 outside.
    int Locate(int t, double x, double y, int& kind, int& corner) const {
        kind = -2;
        // Bounded by the number of triangles, so a walk that goes in circles ends with -1.
        for (size_t step = 0; step < t_.size(); ++step) {
            int next = -3;
            for (int j = 0; j < 3 && next == -3; ++j) {
                const CXYZ0& a = p_[t_[t].c[j]];
                const CXYZ0& b = p_[t_[t].c[(j + 1) % 3]];
                // Positive when the point lies to the right of a to b, which is outside for a
                // counter-clockwise triangle. The first such edge in corner order is crossed.
                const double m = (x - a.x) * (b.y - a.y) - (y - a.y) * (b.x - a.x);
                if (m > kAreaTol) {
                    next = t_[t].n[(j + 1) % 3];
                    if (next < 0) {
                        kind = -1;
                        return -1;
                    }
                } else if (std::fabs(m) <= kAreaTol) {
                    // The ends are tested before the edge itself, so a repeated point is reported
                    // as a vertex and does not split an edge into a piece of no length.
                    if (std::fabs(x - a.x) <= kTol && std::fabs(y - a.y) <= kTol) {
                        kind = 1, corner = j;
                        return t;
                    }
                    if (std::fabs(x - b.x) <= kTol && std::fabs(y - b.y) <= kTol) {
                        kind = 1, corner = (j + 1) % 3;
                        return t;
                    }
                    // The point is on the line; this checks that it is between the ends. From
                    // (0,0) to (4,0), x = 1 gives product 4 and 1 <= 16, so it is on the edge,
                    // while x = -1 gives -4 and is not.
                    if ((x - a.x) * (b.x - a.x) >= 0 && (y - a.y) * (b.y - a.y) >= 0 &&
                        (x - a.x) * (x - a.x) + (y - a.y) * (y - a.y) <=
                            (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y)) {
                        kind = 2, corner = j;
                        return t;
                    }
                }
            }
            if (next >= 0) {
                t = next;
                continue;
            }
            // A point within the tolerance of a corner is that vertex.
            for (int j = 0; j < 3; ++j) {
                const CXYZ0& a = p_[t_[t].c[j]];
                if (std::fabs(x - a.x) <= kTol && std::fabs(y - a.y) <= kTol) {
                    kind = 1, corner = j;
                    return t;
                }
            }
            kind = 0;
            return t;
        }
        return -1;
    }

    // Makes t point to the triangle that took over a shared edge. A negative t is the border and
    // has no link to change.
    void Relink(int t, int from, int to) {
        if (t < 0)
            return;
        for (int& v : t_[t].n)
            if (v == from) {
                v = to;
                return;
            }
    }

    void Insert(int p, int& start) {
        int kind = -2, j = 0;
        const int t = Locate(start, p_[p].x, p_[p].y, kind, j);
        // Points that are outside, not located or on an existing vertex are left out of the
        // triangulation, and start keeps its old value.
        if (t < 0 || kind == 1)
            return;
        start = t;
        const int n = static_cast<int>(t_.size());
        const Tri old = t_[t];
        if (kind == 0) {
            // The triangle becomes three, with p as corner 0 in each, so Legalize with corner 0
            // tests the old outer edge. The neighbour across c[0]-c[1] still borders t and needs
            // no Relink; the other two now border n and n + 1.
            t_[t].c = {p, old.c[0], old.c[1]};
            t_[t].n = {n, n + 1, old.n[1]};
            Tri a, b;
            a.c = {p, old.c[1], old.c[2]};
            a.n = {n + 1, t, old.n[2]};
            b.c = {p, old.c[2], old.c[0]};
            b.n = {t, n, old.n[0]};
            t_.push_back(a);
            t_.push_back(b);
            Relink(old.n[0], t, n + 1);
            Relink(old.n[2], t, n);
            Legalize(t, 0), Legalize(n, 0), Legalize(n + 1, 0);
            return;
        }
        const int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
        const int P = old.c[j], Q = old.c[j1], R = old.c[j2];
        const int f = old.n[j1];
        // On a border edge there is no triangle beyond: t splits into two, and the halves P-p and
        // p-Q both keep -1.
        if (f < 0) {
            t_[t].c = {p, R, P};
            t_[t].n = {-1, n, old.n[j]};
            Tri a;
            a.c = {p, Q, R};
            a.n = {t, -1, old.n[j2]};
            t_.push_back(a);
            Relink(old.n[j2], t, n);
            Legalize(t, 0), Legalize(n, 0);
            return;
        }
        const Tri oldF = t_[f];
        int i = 0;
        // Has no bound of its own and relies on links being mutual: if t names f, f must name t.
        while (oldF.n[i] != t)
            ++i;
        const int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        const int W = oldF.c[i1];
        // The four triangles around p reuse t and f and append n and n + 1. W is the corner of f
        // opposite the split edge. The two outer edges that move to appended triangles are
        // relinked below.
        t_[t].c = {p, R, P};
        t_[t].n = {f, n, old.n[j]};
        Tri a, b;
        a.c = {p, Q, R};
        a.n = {t, n + 1, old.n[j2]};
        t_[f].c = {p, P, W};
        t_[f].n = {n + 1, t, oldF.n[i1]};
        b.c = {p, W, Q};
        b.n = {n, f, oldF.n[i2]};
        t_.push_back(a);
        t_.push_back(b);
        Relink(old.n[j2], t, n);
        Relink(oldF.n[i2], f, n + 1);
        Legalize(t, 0), Legalize(n, 0), Legalize(f, 0), Legalize(n + 1, 0);
    }

    // Finds the circle's centre relative to a. For (0,0), (2,0), (0,2) it is (1,1) with squared
    // radius 2, so (2,2) at exactly 2 is not outside. Ties and a degenerate triangle return false,
    // which lets Legalize go on to try the flip.
    bool Outside(int ia, int ib, int ic, int id) const {
        const CXYZ0 &a = p_[ia], &b = p_[ib], &c = p_[ic], &d = p_[id];
        const double ux = b.x - a.x, uy = b.y - a.y, vx = c.x - a.x, vy = c.y - a.y;
        const double wx = d.x - a.x, wy = d.y - a.y;
        const double t = vx * uy - vy * ux;
        if (t == 0.0)
            return false;
        const double l = ux * ux + uy * uy, m = vx * vx + vy * vy;
        const double cx = -(vy * l - uy * m) * 0.5 / t;
        const double cy = -(ux * m - vx * l) * 0.5 / t;
        return (wx - cx) * (wx - cx) + (wy - cy) * (wy - cy) > cx * cx + cy * cy;
    }

    // Tests the edge opposite corner k of t against the far corner of the triangle beyond, and
    // swaps the diagonal if that corner is not outside the circle.
    void Legalize(int t, int k) {
        if (depth_ >= 10000)
            return;
        const int u = t_[t].n[(k + 2) % 3];
        if (u < 0)
            return;
        int i = 0;
        while (i < 3 && t_[u].n[i] != t)
            ++i;
        if (i == 3)
            return;
        if (Outside(t_[t].c[(k + 2) % 3], t_[t].c[k], t_[t].c[(k + 1) % 3], t_[u].c[(i + 1) % 3]))
            return;
        // The flip, only for a strictly convex quadrilateral.
        const int k1 = (k + 1) % 3, k2 = (k + 2) % 3, i1 = (i + 1) % 3;
        const CXYZ0 &P = p_[t_[t].c[k]], &Q = p_[t_[t].c[k1]], &R = p_[t_[t].c[k2]];
        const CXYZ0& S = p_[t_[u].c[i1]];
        const double sx = S.x - P.x, sy = S.y - P.y;
        const double cq = sx * (Q.y - P.y) - sy * (Q.x - P.x);
        const double cr = sx * (R.y - P.y) - sy * (R.x - P.x);
        // The new diagonal P-S must have Q strictly to its right and R to its left, or the flip
        // would make an inverted or flat triangle. P (0,0), Q (2,-1), R (2,1), S (3,0) give -3 and
        // 3, so that one may flip.
        if (!(cq < 0 && cr > 0))
            return;
        // Read before the assignments below overwrite them.
        const int pi = t_[t].c[k], si = t_[u].c[i1];
        const int tOldK = t_[t].n[k], uOldI1 = t_[u].n[i1];
        t_[t].c[k2] = si;
        t_[u].c[i] = pi;
        t_[t].n[k] = u;
        t_[t].n[k2] = uOldI1;
        t_[u].n[i1] = t;
        t_[u].n[i] = tOldK;
        Relink(uOldI1, u, t);
        Relink(tOldK, t, u);
        ++depth_;
        // The flip puts two further edges opposite the same point P, one in t at corner k and one
        // in u at corner i, and each may now fail the test.
        Legalize(t, k);
        Legalize(u, i);
        --depth_;
    }

    std::vector<CXYZ0> p_;
    std::vector<Tri> t_;
    // Holds the candidates first and the hull once the scan succeeds.
    std::vector<int> hull_;
    // Number of nested flips in progress; Legalize stops at 10000, which bounds the recursion.
    int depth_ = 0;
};

}  // namespace tin_test
