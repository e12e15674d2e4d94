/*
 * Builds the lines and label texts of a coordinate grid, either one plane or the six faces of a
 * box, and helps place the labels. A public build call resets the grid, stores the label spacing,
 * and lets BuildAuto fix the range and steps before any face is built. Faces are polylines in
 * model coordinates, kept in one slot per face, with the label text stored on the vertices. Rotate
 * and GetExtent then work on those finished lines. The functions at the end turn points into
 * integer coordinates and choose the end, alignment and offset of a label.
 */
#include "views/geometry/axis_grid.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "orientation/rot/rotation.h"
#include "platform/base/text.h"

// Picks the value nearest to range / n among 1, 2 and 5 times the powers of ten, tried from both
// sides of 1. For 0 to 100 with n = 6 the target is 16.67, and 20 is nearer than 10. On a tie the
// candidate tried first stays. An empty range has target 0 and gets the smallest candidate, 1e-12.
double NiceTickStep(double min, double max, int n) {
    if (n < 1)
        return 0.0;
    const double target = (max - min) / n;
    double best = 1.0, bestDistance = DBL_MAX;
    double f = 1.0;
    for (int i = 0; i <= 12; ++i, f *= 10.0) {
        const double candidates[] = {f, 1.0 / f, 2.0 * f, 2.0 / f, 5.0 * f, 5.0 / f};
        for (double c : candidates) {
            const double distance = std::fabs(c - target);
            if (distance < bestDistance) {
                best = c;
                bestDistance = distance;
            }
        }
    }
    return best;
}

namespace {

// An index other than 0 or 1 means z.
double& Axis(CXYZ0& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}
double Axis(const CXYZ0& p, int axis) {
    return axis == 0 ? p.x : axis == 1 ? p.y : p.z;
}

// The angles between `direction` and the three model axes rotated by r: the smallest and
// the largest.
void AxisAngles(const CRot& r, const CXYZ0& direction, double& smallest, double& largest) {
    smallest = DBL_MAX;
    largest = -DBL_MAX;
    const double unit[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& e : unit) {
        CXYZ0 a;
        r.Transform(e[0], e[1], e[2], a.x, a.y, a.z);
        const double lengths = a.Length() * direction.Length();
        // A zero-length vector counts as perpendicular, which avoids a division by zero and
        // matches neither direction in ModeFor.
        double c = lengths > 0.0 ? a.Dot(direction) / lengths : 0.0;
        c = std::fmax(-1.0, std::fmin(1.0, c));  // rounding must not leave acos's domain
        const double angle = std::fabs(std::acos(c));
        smallest = std::fmin(smallest, angle);
        largest = std::fmax(largest, angle);
    }
}

// Returns 0 if some rotated model axis points along the direction, 1 if one points exactly against
// it, and 2 for an oblique view. ViewLabelText gives these numbers their meaning.
int ModeFor(const CRot& r, const CXYZ0& direction) {
    const double pi = 3.141592653589793;
    double smallest, largest;
    AxisAngles(r, direction, smallest, largest);
    if (smallest < 1e-12)
        return 0;
    if (pi - largest < 1e-12)
        return 1;
    return 2;
}

// Both vertices carry the label, so the text is at hand whichever end is chosen to show it.
CPolyline TwoPointLine(const CXYZ0& a, const CXYZ0& b, const std::string& label) {
    CPolyline line;
    CVertex va(a.x, a.y, a.z), vb(b.x, b.y, b.z);
    va.name = label;
    vb.name = label;
    line.AddVertex(va);
    line.AddVertex(vb);
    return line;
}

}  // namespace

void ClassifyViewAxes(const CRot& rotation, int& xMode, int& yMode) {
    xMode = ModeFor(rotation, CXYZ0(1, 0, 0));
    yMode = ModeFor(rotation, CXYZ0(0, 1, 0));
}

// Must run before the label spacing and modes are stored, since it overwrites them. It also
// empties all face slots, so a plane built after a box does not keep the box's other faces.
void CAxisGrid::Reset() {
    m_start = CXYZ();
    m_step = CXYZ();
    m_min = CXYZ();
    m_max = CXYZ();
    m_first = CXYZ();
    m_last = CXYZ();
    m_labelEvery = {1, 1, 1};
    m_labelFormat = {0, 0, 0};
    m_scale = CXYZ(1, 1, 1);
    m_offsetX = m_offsetY = 0;
    m_nLabelGap = 10;
    for (auto& lines : m_lines)
        lines.clear();
    m_bBox = 0;
    m_nXLabelMode = m_nYLabelMode = 0;
    m_lineCount = {0, 0, 0};
    for (auto& f : m_firstIndex)
        f = {0, 0};
}

// A given step is used as it is, and `kind` then has no effect. Otherwise each axis aims at six
// intervals and `kind` couples the steps: 1 shares the larger of x and y, and 2 does the same for
// a plane but includes z for a box. Ranges of 100 and 40 give steps 20 and 5, so a shared step is
// 20.
void CAxisGrid::BuildAuto(const CXYZ& min, const CXYZ& max, const CXYZ* step, int kind, bool box) {
    m_bBox = box ? 1 : 0;
    m_min = min;
    m_max = max;
    if (step) {
        m_step = *step;
    } else {
        m_step = CXYZ(NiceTickStep(min.x, max.x, 6), NiceTickStep(min.y, max.y, 6),
                      box ? NiceTickStep(min.z, max.z, 6) : 0.0);
        if (!box && (kind == 1 || kind == 2)) {
            m_step.x = m_step.y = std::fmax(m_step.x, m_step.y);
        } else if (box && kind == 1) {
            m_step.x = m_step.y = std::fmax(m_step.x, m_step.y);
        } else if (box && kind == 2) {
            m_step.x = m_step.y = m_step.z = std::fmax(std::fmax(m_step.x, m_step.y), m_step.z);
        }
    }
    FinishSteps();
}

// The order matters: the line counts are measured from the snapped start, not from the minimum.
void CAxisGrid::FinishSteps() {
    SnapStart();
    ComputeLineCounts();
    ChooseLabelFormats();
}

int CAxisGrid::BuildPlaneAuto(const CXYZ& min, const CXYZ& max, int kind, int nx, int ny) {
    Reset();
    m_labelEvery = {nx, ny, 1};
    BuildAuto(min, max, nullptr, kind, false);
    BuildPlaneXY();
    return 1;
}

int CAxisGrid::BuildViewGridAuto(const CXYZ& min, const CXYZ& max, int kind, int nx, int ny,
                                 int xMode, int yMode) {
    Reset();
    m_nXLabelMode = xMode;
    m_nYLabelMode = yMode;
    m_labelEvery = {nx, ny, 1};
    BuildAuto(min, max, nullptr, kind, false);
    BuildViewPlane();
    return 1;
}

// The z part of the given step counts here too: the plane lies at min.z rounded down to a multiple
// of it. The automatic plane has z step 0 and lies at min.z itself.
int CAxisGrid::BuildViewGridStep(const CXYZ& min, const CXYZ& max, const CXYZ& step, int nx, int ny,
                                 int xMode, int yMode) {
    Reset();
    m_nXLabelMode = xMode;
    m_nYLabelMode = yMode;
    m_labelEvery = {nx, ny, 1};
    BuildAuto(min, max, &step, 0, false);
    BuildViewPlane();
    return 1;
}

int CAxisGrid::BuildBoxAuto(const CXYZ& min, const CXYZ& max, int kind, int nx, int ny, int nz) {
    Reset();
    m_labelEvery = {nx, ny, nz};
    BuildAuto(min, max, nullptr, kind, true);
    BuildBox();
    return 1;
}

int CAxisGrid::BuildBoxStep(const CXYZ& min, const CXYZ& max, const CXYZ& step, int nx, int ny,
                            int nz) {
    Reset();
    m_labelEvery = {nx, ny, nz};
    BuildAuto(min, max, &step, 0, true);
    BuildBox();
    return 1;
}

// Each call fills only its own slot, so the faces can be built in any order, but only after
// BuildAuto.
void CAxisGrid::BuildBox() {
    BuildPlaneXY();
    BuildFaceFront();
    BuildFaceRight();
    BuildFaceBack();
    BuildFaceLeft();
    BuildFaceTop();
}

// Rounds the minimum down to a multiple of the step. The cast truncates towards zero, so a
// negative quotient with a fraction needs one less: -25 with step 10 gives -2.5, then -2, then -3,
// and the start is -30. An axis without a step starts at its minimum.
void CAxisGrid::SnapStart() {
    for (int a = 0; a < 3; ++a) {
        const double s = Axis(m_step, a), min = Axis(m_min, a);
        if (s > 0.0) {
            const double q = min / s;
            auto n = static_cast<std::int64_t>(q);
            if (q < 0.0 && static_cast<double>(n) != q)
                --n;
            Axis(m_start, a) = s * static_cast<double>(n);
        } else {
            Axis(m_start, a) = min;
        }
    }
}

// Takes as many whole steps as fit and one more if the maximum is not yet reached. From -30 to 25
// with step 10, five steps leave 5 over, so there are six steps, seven lines and a last value of
// 30. With step 0 the last value equals the start.
void CAxisGrid::ComputeLineCounts() {
    for (int a = 0; a < 3; ++a) {
        const double s = Axis(m_step, a), start = Axis(m_start, a);
        const double d = Axis(m_max, a) - start;
        int n = s > 0.0 ? static_cast<int>(d / s) : 0;
        if (d - n * s > 0.0)
            ++n;
        Axis(m_first, a) = start;
        Axis(m_last, a) = start + n * s;
        m_lineCount[static_cast<size_t>(a)] = n + 1;
    }
}

// Depends on the step's fraction alone: 20 prints integers, 0.5 three decimals, and 0.0005 an
// exponent, because three decimals could not tell neighbouring lines apart.
void CAxisGrid::ChooseLabelFormats() {
    for (int a = 0; a < 3; ++a) {
        const double s = Axis(m_step, a);
        const double fraction = s - static_cast<int>(s);
        m_labelFormat[static_cast<size_t>(a)] = fraction <= 0.0    ? kInteger
                                                : fraction < 0.001 ? kExponent
                                                                   : kThreeDecimals;
    }
}

std::string CAxisGrid::LabelText(int axis, int k, double value) const {
    const int every = m_labelEvery[static_cast<size_t>(axis)];
    if (every <= 0 || k % every != 0)
        return {};
    switch (m_labelFormat[static_cast<size_t>(axis)]) {
        case kInteger:
            return platform::Format("%d", static_cast<int>(value));
        case kThreeDecimals:
            return platform::Format("%.3lf", value);
        default:
            return platform::Format("%.3le", value);
    }
}

std::string CAxisGrid::ViewLabelText(int axis, int mode, int k, double value) const {
    const int every = m_labelEvery[static_cast<size_t>(axis)];
    if (every <= 0 || k % every != 0)
        return {};
    const double step = Axis(m_step, axis);
    const char* prefix = mode == 2 ? "(" : "";
    const char* suffix = mode == 2 ? ")" : "";
    const double shown = mode == 0 ? value : mode == 1 ? -value : k * step;
    switch (m_labelFormat[static_cast<size_t>(axis)]) {
        case kInteger:
            return platform::Format("%s%d%s", prefix, static_cast<int>(shown), suffix);
        case kThreeDecimals:
            return platform::Format("%s%.3lf%s", prefix, shown, suffix);
        default:
            return platform::Format("%s%.3le%s", prefix, shown, suffix);
    }
}

namespace {

// Where a face lies: its two in-plane axes, the fixed axis and value, and the frame corners
// as (use last u, use last v) pairs.
struct FaceLayout {
    int u, v, fixed;
    bool fixedLast;
    bool corners[4][2];
};

// The order must match the face constants that index this table. Neighbouring corners differ in
// one flag, so the frame runs round the rectangle without crossing itself. By the right-hand rule
// all six frames turn so that their normals point into the box; keep this when changing a row.
constexpr FaceLayout kFaces[6] = {
    {0, 1, 2, false, {{true, false}, {true, true}, {false, true}, {false, false}}},  // bottom
    {0, 2, 1, false, {{false, false}, {false, true}, {true, true}, {true, false}}},  // front
    {1, 2, 0, true, {{false, false}, {false, true}, {true, true}, {true, false}}},   // right
    {0, 2, 1, true, {{true, false}, {true, true}, {false, true}, {false, false}}},   // back
    {1, 2, 0, false, {{true, false}, {true, true}, {false, true}, {false, false}}},  // left
    {0, 1, 2, true, {{false, false}, {false, true}, {true, true}, {true, false}}},   // top
};

}  // namespace

// Builds face `face`: the frame, then the lines of the u axis, then those of the v axis.
// `label` gives the text of the k-th line of an axis at a value.
template <typename LabelFn>
static void BuildFace(CAxisGrid& g, int face, LabelFn label) {
    const FaceLayout& f = kFaces[face];
    auto& lines = g.m_lines[static_cast<size_t>(face)];
    lines.clear();
    const double fixed = Axis(f.fixedLast ? g.m_last : g.m_first, f.fixed);
    auto point = [&](double u, double v) {
        CXYZ0 p;
        Axis(p, f.u) = u;
        Axis(p, f.v) = v;
        Axis(p, f.fixed) = fixed;
        return p;
    };
    CPolyline frame;
    for (const auto& c : f.corners) {
        const CXYZ0 p =
            point(Axis(c[0] ? g.m_last : g.m_first, f.u), Axis(c[1] ? g.m_last : g.m_first, f.v));
        frame.AddVertex(CVertex(p.x, p.y, p.z));
    }
    frame.SetClosed();
    lines.push_back(std::move(frame));
    const int axes[2] = {f.u, f.v};
    for (int family = 0; family < 2; ++family) {
        const int a = axes[family], other = axes[1 - family];
        g.m_firstIndex[static_cast<size_t>(face)][static_cast<size_t>(family)] =
            static_cast<int>(lines.size());
        const double first = Axis(g.m_first, a), step = Axis(g.m_step, a);
        const double from = Axis(g.m_first, other), to = Axis(g.m_last, other);
        for (int k = 0; k < g.m_lineCount[static_cast<size_t>(a)]; ++k) {
            // Multiplied rather than summed up, so rounding errors do not pile up from line to
            // line.
            const double value = first + k * step;
            const std::string text = label(a, k, value);
            if (family == 0)
                lines.push_back(TwoPointLine(point(value, from), point(value, to), text));
            else
                lines.push_back(TwoPointLine(point(from, value), point(to, value), text));
        }
    }
}

void CAxisGrid::BuildPlaneXY() {
    BuildFace(*this, kBottom, [this](int a, int k, double v) { return LabelText(a, k, v); });
}

// Uses the same slot as BuildPlaneXY, so whichever is built later replaces the other.
void CAxisGrid::BuildViewPlane() {
    BuildFace(*this, kBottom, [this](int a, int k, double v) {
        return ViewLabelText(a, a == 0 ? m_nXLabelMode : m_nYLabelMode, k, v);
    });
}

void CAxisGrid::BuildFaceFront() {
    BuildFace(*this, kFront, [this](int a, int k, double v) { return LabelText(a, k, v); });
}
void CAxisGrid::BuildFaceRight() {
    BuildFace(*this, kRight, [this](int a, int k, double v) { return LabelText(a, k, v); });
}
void CAxisGrid::BuildFaceBack() {
    BuildFace(*this, kBack, [this](int a, int k, double v) { return LabelText(a, k, v); });
}
void CAxisGrid::BuildFaceLeft() {
    BuildFace(*this, kLeft, [this](int a, int k, double v) { return LabelText(a, k, v); });
}
void CAxisGrid::BuildFaceTop() {
    BuildFace(*this, kTop, [this](int a, int k, double v) { return LabelText(a, k, v); });
}

// Turns the stored vertices in place, so repeated calls add up, while m_first, m_last and the
// label texts keep their unrotated values. The same variables are input and output, so Transform
// must have read all three before it writes one.
void CAxisGrid::Rotate(const CRot& rotation) {
    for (auto& lines : m_lines)
        for (CPolyline& line : lines)
            for (CVertex& v : line.vertices)
                rotation.Transform(v.x, v.y, v.z, v.x, v.y, v.z);
}

bool CAxisGrid::GetExtent(CXYZ& min, CXYZ& max) const {
    bool any = false;
    for (const auto& lines : m_lines)
        for (const CPolyline& line : lines)
            for (const CVertex& v : line.vertices) {
                // The first vertex sets both corners; starting from zero would wrongly pull the
                // origin into the extent.
                if (!any) {
                    min.Set(v.x, v.y, v.z);
                    max.Set(v.x, v.y, v.z);
                    any = true;
                    continue;
                }
                min.Set(std::fmin(min.x, v.x), std::fmin(min.y, v.y), std::fmin(min.z, v.z));
                max.Set(std::fmax(max.x, v.x), std::fmax(max.y, v.y), std::fmax(max.z, v.z));
            }
    // A grid without vertices gives zero corners and returns false.
    if (!any) {
        min.Set(0, 0, 0);
        max.Set(0, 0, 0);
    }
    return any;
}

// The scaled value is truncated towards zero before the offset is taken off: scale 2, x 10.7 and
// offset 5 give 21 - 5 = 16.
CGridPoint CAxisGrid::ToLogical(double x, double y) const {
    return {static_cast<int>(m_scale.x * x) - m_offsetX,
            static_cast<int>(m_scale.y * y) - m_offsetY};
}

// Takes the end with the smaller y, and on equal y the one with the smaller x, so swapping the
// arguments picks the same point.
CGridPoint CAxisGrid::PickLabelEnd(CGridPoint a, CGridPoint b) {
    if (a.y < b.y || (a.y == b.y && b.x >= a.x))
        return a;
    return b;
}

// Moves the label `d` away from `o`, separately in x and y, with no shift where the coordinates
// are equal. For l = (10, 50), o = (40, 50) and d = 10 the anchor is (0, 50), right-aligned on the
// baseline. A smaller y gives kAlignTop here but kAlignBottom in TextAlignFor, so the two are not
// interchangeable.
CAxisGrid::Anchor CAxisGrid::LabelAnchor(CGridPoint l, CGridPoint o, int d) {
    Anchor r;
    if (l.x < o.x) {
        r.at.x = l.x - d;
        r.align = kAlignRight;
    } else if (l.x > o.x) {
        r.at.x = l.x + d;
        r.align = kAlignLeft;
    } else {
        r.at.x = l.x;
        r.align = kAlignCenter;
    }
    if (l.y < o.y) {
        r.at.y = l.y - d;
        r.align |= kAlignTop;
    } else if (l.y == o.y) {
        r.at.y = l.y;
        r.align |= kAlignBaseline;
    } else {
        r.at.y = l.y + d;
        r.align |= kAlignBottom;
    }
    return r;
}

// Aligns a text at the second point of a line coming from the first. Differences of up to 1 count
// as none: from (0, 0) to (10, 0.5) gives left and baseline.
unsigned CAxisGrid::TextAlignFor(double x0, double y0, double x1, double y1) {
    unsigned align = x1 < x0 - 1 ? kAlignRight : x1 <= x0 + 1 ? kAlignCenter : kAlignLeft;
    align |= y1 < y0 - 1 ? kAlignBottom : y1 <= y0 + 1 ? kAlignBaseline : kAlignTop;
    return align;
}

// Pushes the point by `d` to match flags such as those from TextAlignFor; centre and baseline
// leave their coordinate alone. kAlignCenter and kAlignBaseline also serve as the masks of their
// groups, so the masked value has to be compared as a whole, not tested bit by bit.
void CAxisGrid::OffsetByAlign(unsigned align, double d, double& x, double& y) {
    const unsigned horizontal = align & kAlignCenter;
    if (horizontal == kAlignRight)
        x -= d;
    else if (horizontal == kAlignLeft)
        x += d;
    const unsigned vertical = align & kAlignBaseline;
    if (vertical == kAlignBottom)
        y -= d;
    else if (vertical == kAlignTop)
        y += d;
}
