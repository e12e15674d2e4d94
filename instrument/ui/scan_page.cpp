/*
 * Holds the scan area chosen on a page as a polyline of horizontal angle and elevation, and
 * formats the texts shown for a scan. Corner setters check the elevation and raise a flag; once
 * both flags are up, RebuildAreaOutline replaces the polyline with a four-vertex outline for the
 * area kind. Polygons grow vertex by vertex and use the same method just to refresh the label and
 * the changed flag. The free functions at the end work on their arguments alone, and
 * SplitOneLineArc rewrites the four vertices that the one-line kind produces.
 */
#include "instrument/ui/scan_page.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "instrument/geometry/angles.h"
#include "instrument/ui/instrument_texts.h"

namespace {

// Kept just short of 360, which would be the same direction as 0.
constexpr double kFullTurn = 359.9999;

CVertex AreaVertex(double h, double elevation) {
    return CVertex(h, elevation, 0.0, 32);
}

// Both limits are outside the band, and so are 129.9 and 230.1, the values SplitOneLineArc moves
// an end to.
bool InBand(double zenith) {
    return zenith > 130.0 && zenith < 230.0;
}

}  // namespace

double C4400RXCtrlPageScanCore::ElevationOf(double v) const {
    return m_bZenithModel ? ComplementAngle90(v) : v;
}

// The corner flags are lowered before the rebuild, so it makes no outline from the old corners and
// just refreshes the label and the changed flag.
void C4400RXCtrlPageScanCore::SetAreaKind(int kind) {
    m_nAreaKind = kind;
    m_bUpperLeftSet = m_bLowerRightSet = 0;
    if (m_pArea)
        m_pArea->RemoveAll();
    RebuildAreaOutline();
    m_dUpperLeftH = m_dUpperLeftV = m_dLowerRightH = m_dLowerRightV = 0.0;
}

bool C4400RXCtrlPageScanCore::SetUpperLeft() {
    // The one-line kind takes any vertical angle; the others need an elevation in range. A refusal
    // leaves the flag as it was, so a corner accepted earlier stays set.
    if (m_nAreaKind != kAreaOneLine && !IsElevationInRange(ElevationOf(m_dUpperLeftV))) {
        instrument_text::Show(instrument_text::kIdsInvalidAngle);
        return false;
    }
    m_bUpperLeftSet = 1;
    if (m_bLowerRightSet)
        RebuildAreaOutline();
    return true;
}

bool C4400RXCtrlPageScanCore::SetLowerRight() {
    if (m_nAreaKind != kAreaOneLine && !IsElevationInRange(ElevationOf(m_dLowerRightV))) {
        instrument_text::Show(instrument_text::kIdsInvalidAngle);
        return false;
    }
    m_bLowerRightSet = 1;
    if (m_bUpperLeftSet)
        RebuildAreaOutline();
    return true;
}

bool C4400RXCtrlPageScanCore::AddVertex() {
    // Polygon vertices are entered through the upper-left fields, which serve here as the current
    // direction.
    const double elevation = ElevationOf(m_dUpperLeftV);
    if (!IsElevationInRange(elevation)) {
        instrument_text::Show(instrument_text::kIdsInvalidAngle);
        return false;
    }
    if (!m_pArea)
        return false;
    m_pArea->SetOpen();
    m_pArea->scanArea = 0;
    m_pArea->AddVertex(AreaVertex(m_dUpperLeftH, elevation));
    RebuildAreaOutline();
    return true;
}

void C4400RXCtrlPageScanCore::BackVertex() {
    if (!m_pArea || m_pArea->GetCount() < 1)
        return;
    m_pArea->SetOpen();
    // The area is reopened first, so taking a vertex from a closed polygon lets the user go on
    // adding.
    m_pArea->RemoveVertex(m_pArea->GetCount() - 1);
    RebuildAreaOutline();
}

void C4400RXCtrlPageScanCore::CloseArea() {
    // Fewer than three vertices enclose nothing, so the call is ignored.
    if (!m_pArea || m_pArea->GetCount() <= 2)
        return;
    m_pArea->SetClosed();
    RebuildAreaOutline();
}

void C4400RXCtrlPageScanCore::ClearArea() {
    m_bUpperLeftSet = m_bLowerRightSet = 0;
    if (m_pArea)
        m_pArea->RemoveAll();
    RebuildAreaOutline();
    m_dUpperLeftH = m_dUpperLeftV = m_dLowerRightH = m_dLowerRightV = 0.0;
}

int C4400RXCtrlPageScanCore::RebuildAreaOutline() {
    if (!m_pArea)
        return 0;
    // A polygon skips this block and keeps its vertices; the other kinds wait for both corners,
    // even where the corner values are not used.
    if (m_nAreaKind != kAreaPolygon && m_bUpperLeftSet && m_bLowerRightSet) {
        const double u = ElevationOf(m_dUpperLeftV), l = ElevationOf(m_dLowerRightV);
        const double h1 = m_dUpperLeftH, h2 = m_dLowerRightH;
        std::array<std::pair<double, double>, 4> v{};
        switch (m_nAreaKind) {
            case kAreaAllAround:
                v = {{{0.0, u}, {0.0, l}, {kFullTurn, l}, {kFullTurn, u}}};
                break;
            case kAreaOneLine:
                // Both sides lie on the first corner's horizontal angle and the second one's is
                // ignored. The four vertices are still needed, since SplitOneLineArc refuses
                // fewer.
                v = {{{h1, u}, {h1, l}, {h1, l}, {h1, u}}};
                break;
            case kAreaFullFov:
                // Fixed limits in place of the corners: 320 is 40 degrees below the horizon,
                // counted upwards round the circle.
                v = {{{0.0, 90.0}, {0.0, 320.0}, {kFullTurn, 320.0}, {kFullTurn, 90.0}}};
                break;
            default:
                // Order is down the left side and up the right: corners (10, 20) and (50, 5) give
                // (10, 20), (10, 5), (50, 5), (50, 20).
                v = {{{h1, u}, {h1, l}, {h2, l}, {h2, u}}};
                break;
        }
        m_pArea->RemoveAll();
        for (const auto& [h, e] : v)
            m_pArea->AddVertex(AreaVertex(h, e));
        m_pArea->SetClosed();
        m_pArea->scanArea = 1;
    }
    m_strVertexLabel = VertexLabel();
    m_bAreaChanged = 1;
    return m_pArea->GetCount();
}

std::string C4400RXCtrlPageScanCore::VertexLabel() const {
    std::string text = instrument_text::Text(instrument_text::kIdsVertexNo);
    // Names the vertex to be entered next: with two in the area the number is 3, and without an
    // area it is 1.
    const std::string number = std::to_string((m_pArea ? m_pArea->GetCount() : 0) + 1);
    const std::size_t at = text.find("%d");
    if (at != std::string::npos)
        text.replace(at, 2, number);
    return text;
}

void C4400RXCtrlPageScanCore::SaveTo(CSavedScanArea& saved) const {
    saved.areaKind = m_nAreaKind;
    saved.edmMode = m_nEdmMode;
    saved.npMode = m_nNpMode;
    saved.upperLeftSet = m_bUpperLeftSet;
    saved.lowerRightSet = m_bLowerRightSet;
    saved.upperLeftH = m_dUpperLeftH;
    saved.upperLeftV = m_dUpperLeftV;
    saved.lowerRightH = m_dLowerRightH;
    saved.lowerRightV = m_dLowerRightV;
    saved.scanName = m_strScanName;
    saved.vertexLabel = m_strVertexLabel;
    saved.saved = 1;
}

void C4400RXCtrlPageScanCore::LoadFrom(const CSavedScanArea& saved) {
    // A record never filled by SaveTo leaves the page as it is. The polyline is neither stored nor
    // rebuilt by this pair.
    if (!saved.saved)
        return;
    m_nAreaKind = saved.areaKind;
    m_nEdmMode = saved.edmMode;
    m_nNpMode = saved.npMode;
    m_bUpperLeftSet = saved.upperLeftSet;
    m_bLowerRightSet = saved.lowerRightSet;
    m_dUpperLeftH = saved.upperLeftH;
    m_dUpperLeftV = saved.upperLeftV;
    m_dLowerRightH = saved.lowerRightH;
    m_dLowerRightV = saved.lowerRightV;
    m_strScanName = saved.scanName;
    m_strVertexLabel = saved.vertexLabel;
}

int ProgressPercent(int i, int max) {
    if (max <= 0)
        return 0;
    // Widened before the multiplication, since i * 100 would overflow an int beyond about 21
    // million points. Values above 100 wrap: 150 of 100 shows 50.
    const int p = static_cast<int>(static_cast<long long>(i) * 100 / max);
    return p == 100 ? p : p % 100;
}

std::string PercentText(int i, int max) {
    return std::to_string(ProgressPercent(i, max)) + "%";
}

std::string TotalPointsText(int total, int nH, int nV) {
    char text[64];
    if (nH != 0 || nV != 0)
        std::snprintf(text, sizeof text, "%d ( H:%d  V:%d )", total, nH, nV);
    else
        std::snprintf(text, sizeof text, "%d", total);
    return text;
}

std::string ScanRangeText(double dH, double dV) {
    char text[96];
    std::snprintf(text, sizeof text, "H: %.4lf V: %.4lf", dH, dV);
    return text;
}

std::array<int, 3> SecondsToHMS(int seconds) {
    if (seconds <= 0)
        return {0, 0, 0};
    // 3725 seconds give 1, 2 and 5: the remainder 125 is divided by 60 for the minutes.
    return {seconds / 3600, seconds % 3600 / 60, seconds % 60};
}

std::string RemainingTimeText(int seconds) {
    const std::array<int, 3> t = SecondsToHMS(seconds);
    char text[64];
    std::snprintf(text, sizeof text, "%d h %d min %d sec", t[0], t[1], t[2]);
    return text;
}

// k must not be negative, as it selects the ring slot. Until ten points have been timed, the
// estimate passed in is extended by 5.7 s for each point left: 100 planned, k = 4 and an estimate
// of 30 show 577.
int CRemainingTime::AfterPoint(int k, int seconds, int estimate) {
    const int d = std::max(seconds, 1);
    if (k < 10) {
        const int shown = static_cast<int>(estimate + (planned_ - k) * 5.7);
        ring_[static_cast<std::size_t>(k % 10)] = d;
        return shown;
    }
    // From the eleventh point on, each time overwrites the one ten points older, so the forecast
    // follows the current pace.
    ring_[static_cast<std::size_t>(k % 10)] = d;
    int sum = d;
    for (int s : ring_)
        sum += s;
    return (planned_ - k) * (sum / 10);
}

// The order of v1 and v2 does not matter. The first label runs from the lower angle to the higher,
// the second the other way round the circle; it is blank when both ends lie in the band. The band
// is tested on the angles as given, before conversion.
std::array<std::string, 2> OneLineArcLabels(double v1, double v2, int verticalFlag) {
    const double lo = std::min(v1, v2), hi = std::max(v1, v2);
    double first = lo, second = hi;
    if (verticalFlag) {
        first = ComplementAngle90(lo);
        second = ComplementAngle90(hi);
    }
    char a[64], b[64];
    std::snprintf(a, sizeof a, "%.4lf - %4.1lf", first, second);
    std::snprintf(b, sizeof b, "%.4lf - %4.1lf", second, first);
    if (InBand(lo) && InBand(hi))
        return {a, " "};
    return {a, b};
}

bool SplitOneLineArc(CPolyline& outline, double v1, double v2, int choice, int verticalFlag) {
    if (outline.GetCount() < 4)
        throw std::invalid_argument("a 1 Line outline has four vertices");
    double lo = std::min(v1, v2), hi = std::max(v1, v2);
    double s = 0.0, e = 0.0;
    // Choice 1 runs from the lower angle up to the higher, any other choice from the higher
    // through 360 to the lower. An end inside the band is moved just outside it.
    if (choice == 1) {
        s = InBand(lo) ? 230.1 : lo;
        e = InBand(hi) ? 129.9 : hi;
    } else {
        if (InBand(lo))
            lo = verticalFlag ? 230.1 : 129.9;
        if (InBand(hi))
            hi = verticalFlag ? 129.9 : 230.1;
        s = hi;
        e = lo;
    }
    double third = 0.0;
    // An arc over 180 degrees or one passing 360 is cut into three equal parts. From 340 to 50 a
    // part is 23.33, giving 3.33 and 26.67 as middle points. Other arcs return false before any
    // vertex is touched.
    if (e - s > 180.0)
        third = (e - s) / 3.0;
    else if (s > e)
        third = (e + 360.0 - s) / 3.0;
    else
        return false;
    double m1 = s + third;
    if (m1 > 360.0)
        m1 -= 360.0;
    double m2 = m1 + third;
    if (m2 > 360.0)
        m2 -= 360.0;
    // Stored from the end back to the start. Only y is rewritten, as an elevation, so the
    // horizontal angles stay.
    const double zeniths[4] = {e, m2, m1, s};
    for (int i = 0; i < 4; ++i) {
        CVertex* v = outline.GetVertex(i);
        v->y = ComplementAngle90(zeniths[i]);
    }
    outline.SetOpen();
    return true;
}
