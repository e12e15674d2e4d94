/*
 * Cuts a triangulated surface along a plan line A-B and prepares the cut for drawing on paper.
 * Compute takes at most one two-vertex polyline from each triangle, using IntersectEdge for the
 * crossings, and then moves A and B onto the result. ToPaperCoordinates turns those polylines into
 * distance from A against height, so it should get A as Compute left it. The remaining functions
 * convert between extents, drawing scales, sheet size and page count, and they keep no state.
 */
#include "surface/section.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>

#include "core/geometry/line_helpers.h"
#include "core/tin/tin.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"

namespace section_text {
namespace {

constexpr platform::StringEntry kTexts[] = {
    {kNoCrossSectionData, "There is no cross section data."},
    {kTinNotCreated, "TIN has not been created."},
    {kIncorrectPoints, "The coordinates of specified points are incorrect."},
    {kDataInsufficient, "Data on the line is insufficient."},
    {kRegisterSection,
     "Current cross-section data will be registered into the model as polylines."},
    {kDeleteAllSections, "All cross section data will be deleted."},
    {kSectionCaption, "Cross Section ( %s )"},
    {kHorzScale, "HORZ SCALE 1/%g"},
    {kVertScale, "VERT SCALE 1/%g"},
    {kDxfFilter, "DXF Files(*.dxf)|*.dxf|"},
    {kAllFilter, "All Files(*.*)|*.*|"},
};

}  // namespace

std::string Load(unsigned id) {
    return platform::LoadString(id, kTexts);
}

}  // namespace section_text

namespace {

constexpr int kSectionVertexFlag = CVertex::k3DPolylineVertex;

// Shows the text as loaded, without filling any place, so it suits only texts that have none, like
// the three Compute uses.
void Show(unsigned id) {
    platform::ShowMessage(section_text::Load(id));
}

// Compares axis by axis, height included, so a point off by t on all three axes still passes.
bool Within(const CXYZ0& p, const CXYZ0& q, double t) {
    return std::fabs(p.x - q.x) <= t && std::fabs(p.y - q.y) <= t && std::fabs(p.z - q.z) <= t;
}

double Distance3D(const CXYZ0& p, const CXYZ0& q) {
    const double dx = p.x - q.x, dy = p.y - q.y, dz = p.z - q.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Inside or on the border in plan, whichever way the triangle turns.
bool InTrianglePlan(const CXYZ0& p0, const CXYZ0& p1, const CXYZ0& p2, double x, double y) {
    // Twice the signed area of a, b and the point: positive when the point lies left of the
    // direction a to b, zero when it is on the line.
    auto cross = [](const CXYZ0& a, const CXYZ0& b, double px, double py) {
        return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
    };
    const double area = cross(p0, p1, p2.x, p2.y);
    // A triangle that collapses to a line in plan has no inside. Without this exit, points on that
    // line could pass the tests below, as every product there is zero.
    if (area == 0.0)
        return false;
    const double s = area > 0.0 ? 1.0 : -1.0;
    return s * cross(p0, p1, x, y) >= 0.0 && s * cross(p1, p2, x, y) >= 0.0 &&
           s * cross(p2, p0, x, y) >= 0.0;
}

}  // namespace

// Returns 0 for no cut, 1 when the cut is the edge's start corner and 2 when it lies further along
// the edge. A corner is reported only by the edge that starts there, so a line through it yields
// one point, not two.
int CSection2::IntersectEdge(const CTin& tin, int t, int i, const CXYZ0& a, const CXYZ0& b,
                             CXYZ0& out) const {
    const CXYZTin* pc = tin.GetTriangleCorner(t, i % 3);
    const CXYZTin* qc = tin.GetTriangleCorner(t, (i + 1) % 3);
    if (!pc || !qc)
        return 0;
    const CXYZ0 p(pc->x, pc->y, pc->z), q(qc->x, qc->y, qc->z);
    CXYZ0 x;
    const double a1 = q.y - p.y, b1 = p.x - q.x, a2 = b.y - a.y, b2 = a.x - b.x;
    // Cross product of the two plan directions. Edge (0,0)-(2,0) against line (1,-1)-(1,1) gives
    // 4; against (0,1)-(1,1) it gives 0. An edge with no length in plan also lands in the parallel
    // branch.
    const bool parallel = std::fabs(a1 * b2 - a2 * b1) < 1e-12;
    if (!parallel) {
        if (!IntersectSegments2D(p, q, a, b, false, false, kTolerance, x))
            return 0;
        if (Within(x, p, kTolerance)) {
            out = x;
            return 1;
        }
        // The end corner is the start of the next edge, which reports it, even if that edge runs
        // along the line.
        if (Within(x, q, kTolerance))
            return 0;
        out = x;
        return 2;
    }
    CXYZ0 foot;
    double distance = 0.0;
    // Heights are set to 0 so that the distance is measured in plan. An edge lying along the line
    // gives its start corner here, with the corner's own height, and the following edge supplies
    // the other end.
    if (!ProjectPointOnLine3D(CXYZ0(a.x, a.y, 0.0), CXYZ0(b.x, b.y, 0.0), CXYZ0(p.x, p.y, 0.0),
                              foot, distance))
        return 0;
    auto inRange = [](double v, double e0, double e1) {
        return v >= std::min(e0, e1) - kTolerance && v <= std::max(e0, e1) + kTolerance;
    };
    if (distance <= kTolerance && inRange(foot.x, a.x, b.x) && inRange(foot.y, a.y, b.y)) {
        out = p;
        return 1;
    }
    return 0;
}

// Returns 1 with the pieces in triangle order, not joined into one line, or 0 after a message. The
// first two failures leave out untouched; the last one empties it, and by then a and b may already
// have new heights.
int CSection2::Compute(const CTin& tin, CXYZ& a, CXYZ& b, std::vector<CPolyline>& out) {
    const int count = tin.triangles.GetSize();
    if (count < 1) {
        Show(section_text::kTinNotCreated);
        return 0;
    }
    // Only plan positions count: two points that differ just in height give the cut no direction.
    if (std::fabs(a.x - b.x) <= kTolerance && std::fabs(a.y - b.y) <= kTolerance) {
        Show(section_text::kIncorrectPoints);
        return 0;
    }
    out.clear();
    // Copies taken before the loop writes heights into a and b, so every triangle is cut by the
    // same line.
    const CXYZ0 a0(a.x, a.y, a.z), b0(b.x, b.y, b.z);
    for (int t = 0; t < count; ++t) {
        const CXYZTin* c0 = tin.GetTriangleCorner(t, 0);
        const CXYZTin* c1 = tin.GetTriangleCorner(t, 1);
        const CXYZTin* c2 = tin.GetTriangleCorner(t, 2);
        if (!c0 || !c1 || !c2)
            continue;
        // Cheap rejection: a triangle whose plan box misses the line's box is not cut.
        const double lx = std::min(a.x, b.x) - kTolerance, hx = std::max(a.x, b.x) + kTolerance;
        const double ly = std::min(a.y, b.y) - kTolerance, hy = std::max(a.y, b.y) + kTolerance;
        if (std::max({c0->x, c1->x, c2->x}) < lx || std::min({c0->x, c1->x, c2->x}) > hx ||
            std::max({c0->y, c1->y, c2->y}) < ly || std::min({c0->y, c1->y, c2->y}) > hy)
            continue;
        std::vector<CXYZ0> pts;
        // The line stops at its ends, so an end inside the triangle closes the piece there. A line
        // wholly within one triangle gets both its points here and none from the edges.
        for (CXYZ* end : {&a, &b}) {
            double z = 0.0;
            if (InTrianglePlan(*c0, *c1, *c2, end->x, end->y) &&
                tin.GetPlaneHeight(t, end->x, end->y, z)) {
                end->z = z;
                pts.emplace_back(end->x, end->y, z);
            }
        }
        for (int i = 0; i < 3; ++i) {
            CXYZ0 x;
            if (IntersectEdge(tin, t, i, a0, b0, x) != 0)
                pts.push_back(x);
        }
        // An end lying on an edge or corner is found twice. Of the first three points, the one
        // with the smallest distance sum goes, which is the middle one: at 0, 4 and 10 along the
        // cut the sums are 14, 10 and 16, so 4 is dropped.
        if (pts.size() > 2) {
            size_t drop = 0;
            double best = 0.0;
            for (size_t k = 0; k < 3; ++k) {
                double sum = 0.0;
                for (size_t m = 0; m < 3; ++m)
                    if (m != k)
                        sum += Distance3D(pts[k], pts[m]);
                if (k == 0 || sum < best) {
                    best = sum;
                    drop = k;
                }
            }
            pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(drop));
        }
        if (pts.size() < 2)
            continue;
        // When the line follows an edge shared by two triangles, both deliver the same piece,
        // possibly in opposite directions, hence the comparison both ways round.
        bool duplicate = false;
        for (const CPolyline& kept : out) {
            const CXYZ0& k0 = *kept.GetVertex(0);
            const CXYZ0& k1 = *kept.GetVertex(1);
            if ((Distance3D(pts[0], k0) <= kTolerance && Distance3D(pts[1], k1) <= kTolerance) ||
                (Distance3D(pts[0], k1) <= kTolerance && Distance3D(pts[1], k0) <= kTolerance)) {
                duplicate = true;
                break;
            }
        }
        if (duplicate)
            continue;
        CPolyline segment;
        segment.layer = "0";
        for (size_t k = 0; k < 2; ++k)
            segment.AddVertex(CVertex(pts[k].x, pts[k].y, pts[k].z, kSectionVertexFlag));
        out.push_back(std::move(segment));
    }

    double xmin = DBL_MAX, xmax = -DBL_MAX, ymin = DBL_MAX, ymax = -DBL_MAX;
    int points = 0;
    for (const CPolyline& p : out) {
        double x0, x1, y0, y1, z0, z1;
        if (!p.GetExtent(x0, x1, y0, y1, z0, z1))
            continue;
        points += p.GetCount();
        xmin = std::min(xmin, x0), xmax = std::max(xmax, x1);
        ymin = std::min(ymin, y0), ymax = std::max(ymax, y1);
    }
    // The extent is checked in plan only. A line end that just touches a corner can leave a piece
    // of no length, which counts as no data.
    if (out.empty() || points <= 1 ||
        (std::fabs(xmin - xmax) <= DBL_EPSILON && std::fabs(ymin - ymax) <= DBL_EPSILON)) {
        out.clear();
        Show(section_text::kDataInsufficient);
        return 0;
    }

    // A and B move onto the section: the nearest vertex in plan, its height included.
    for (CXYZ* end : {&a, &b}) {
        const CVertex* nearest = nullptr;
        double best = 0.0;
        for (const CPolyline& p : out)
            for (int k = 0; k < p.GetCount(); ++k) {
                const CVertex* v = p.GetVertex(k);
                const double dx = v->x - end->x, dy = v->y - end->y, d = dx * dx + dy * dy;
                // The null test accepts the first vertex whatever its distance, since best starts
                // at 0. Squared distances are enough for comparing.
                if (!nearest || d < best) {
                    nearest = v;
                    best = d;
                }
            }
        if (nearest)
            end->Assign(*nearest);
    }
    return 1;
}

// Works on a copy. With A at (10,20), a vertex (13,24,7) becomes (5,7,0). The distance has no
// sign, so A must be at an end of the section, or vertices on both sides of it would fold over
// each other.
std::vector<CPolyline> ToPaperCoordinates(const std::vector<CPolyline>& section, const CXYZ0& a) {
    std::vector<CPolyline> paper = section;
    for (CPolyline& p : paper)
        for (int k = 0; k < p.GetCount(); ++k) {
            CVertex* v = p.GetVertex(k);
            const double dx = v->x - a.x, dy = v->y - a.y;
            double d = std::sqrt(dx * dx + dy * dy);
            if (d <= DBL_EPSILON)
                d = 0.0;
            v->Set(d, v->z, 0.0);
        }
    return paper;
}

// One unit of extent takes 10000 * h sheet units across and 10000 * v upwards: 50 at h = 0.01 is
// 5000, plus margins and label bands. An oversized sheet returns false with out unchanged, or with
// clamp set has h or v reduced for the caller.
bool ComputeSectionLayout(const CSectionLayoutInput& in, double& h, double& v, bool clamp,
                          CSectionLayout& out) {
    const double a = 10000.0 * h, b = 10000.0 * v;
    const int bandX = in.labelWidth + in.labelGap, bandY = in.labelHeight + in.labelGap;
    const int font = std::abs(in.fontHeight);
    const double dx = in.xmax - in.xmin, dy = in.ymax - in.ymin;
    double width = 100.0, height = 100.0;
    if (dx > 0.0 && dy > 0.0) {
        width = std::floor(dx * a) + 2.0 * bandX + 2.0 * in.marginX;
        height = 2.0 * font + std::floor(dy * b) + 2.0 * in.marginY + 2.0 * bandY;
    }
    if (width < 1.0)
        width = 100.0;
    if (height < 1.0)
        height = 100.0;
    if (width > kSectionMaxUnits) {
        if (!clamp)
            return false;
        width = kSectionMaxUnits;
        // The width formula solved for h, so that drawing, margins and bands together fill the
        // limit.
        h = (kSectionMaxUnits - 2.0 * in.marginX - 2.0 * bandX) / dx / 10000.0;
    }
    if (height > kSectionMaxUnits) {
        if (!clamp)
            return false;
        height = kSectionMaxUnits;
        v = (kSectionMaxUnits - 2.0 * in.marginY - 2.0 * font - 2.0 * bandY) / dy / 10000.0;
    }
    out.width = static_cast<int>(width);
    out.height = static_cast<int>(height);
    // Uses h and v as they are after clamping, not a and b from before it. With xmin 2, h 0.01,
    // margin 20 and band 30 the left edge is 200 - 50 = 150; the top edge lies above ymax, so
    // there the margin and band are added.
    out.originX = static_cast<int>(in.xmin * 10000.0 * h) - in.marginX - bandX;
    out.originY = static_cast<int>(in.ymax * 10000.0 * v) + in.marginY + bandY;
    return true;
}

// The reverse of the layout: finds the scales at which the extent fills the given sheet.
void ComputeSectionFitScales(const CSectionLayoutInput& in, int width, int height, bool equal,
                             double& h, double& v) {
    const int bandX = in.labelWidth + in.labelGap, bandY = in.labelHeight + in.labelGap;
    const double usableW = width - 2.0 * in.marginX - 2.0 * bandX;
    const double usableH = height - 2.0 * in.marginY - 2.0 * std::abs(in.fontHeight) - 2.0 * bandY;
    const double dx = in.xmax - in.xmin, dy = in.ymax - in.ymin;
    double sh = dx > 0.0 ? usableW / dx : 0.0, sv = dy > 0.0 ? usableH / dy : 0.0;
    // The smaller scale fits both ways: usable 900 by 400 for extents 100 by 20 gives 9 and 20, so
    // both become 9 and h = v = 0.0009.
    if (equal && dx > 0.0 && dy > 0.0)
        sh = sv = std::min(sh, sv);
    h = sh / 10000.0;
    v = sv / 10000.0;
    // A zero extent, or a sheet smaller than its margins and bands, falls back to a tiny positive
    // scale. The negated comparisons catch NaN too.
    if (!(h > 0.0) || !(dx > 0.0))
        h = 1e-6;
    if (!(v > 0.0) || !(dy > 0.0))
        v = 1e-6;
}

// A page size out of range returns 0 and leaves columns unset; columns may be null.
int SectionPageCount(const CSectionLayout& layout, int pageWidth, int pageHeight, int* columns) {
    if (pageWidth < 1 || pageWidth > kSectionMaxUnits || pageHeight < 1 ||
        pageHeight > kSectionMaxUnits)
        return 0;
    // The division rounds down and the added one takes the remainder: 2500 across pages of 1000
    // gives 3 columns.
    const int c = layout.width / pageWidth + 1, r = layout.height / pageHeight + 1;
    if (columns)
        *columns = c;
    return c * r;
}
