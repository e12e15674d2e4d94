// Cross sections of a TIN: the vertical plane through the plan line A-B cut with every
// triangle, one short segment per triangle crossed, and the paper form of a section
// (distance along the line against height) that the DXF export writes.
#pragma once

#include <vector>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"

class CTin;

namespace section_text {
inline constexpr unsigned kNoCrossSectionData = 10097;  // "There is no cross section data."
inline constexpr unsigned kTinNotCreated = 10236;       // "TIN has not been created."
inline constexpr unsigned kIncorrectPoints = 10281;     // "The coordinates of specified points ..."
inline constexpr unsigned kDataInsufficient = 10282;    // "Data on the line is insufficient."
inline constexpr unsigned kRegisterSection = 10289;     // "Current cross-section data will be ..."
inline constexpr unsigned kDeleteAllSections = 10110;   // "All cross section data will be deleted."
inline constexpr unsigned kSectionCaption = 16003;      // "Cross Section ( %s )"
inline constexpr unsigned kHorzScale = 15018;           // "HORZ SCALE 1/%g"
inline constexpr unsigned kVertScale = 15019;           // "VERT SCALE 1/%g"
inline constexpr unsigned kDxfFilter = 17360;           // "DXF Files(*.dxf)|*.dxf|"
inline constexpr unsigned kAllFilter = 17359;           // "All Files(*.*)|*.*|"

// The translated text of a number; the library's English text when no table has it.
std::string Load(unsigned id);
}  // namespace section_text

class CSection2 {
public:
    static constexpr double kTolerance = 1e-6;

    virtual ~CSection2() = default;

    // Cuts the TIN along A-B into out, one two-vertex polyline per crossed triangle, no
    // segment twice; A and B take the nearest section vertex in plan. 1, or 0 after its
    // message (10236 no triangle, 10281 A and B the same in plan, 10282 nothing cut).
    int Compute(const CTin& tin, CXYZ& a, CXYZ& b, std::vector<CPolyline>& out);
    // Edge i (corner i to corner i+1) of triangle t against A-B in plan: 0 no crossing
    // (or at corner i+1, which the next edge gives), 1 through corner i (out = the
    // corner), 2 inside the edge (out = the crossing with the edge's height).
    int IntersectEdge(const CTin& tin, int t, int i, const CXYZ0& a, const CXYZ0& b,
                      CXYZ0& out) const;
};

// The paper form of a section: every vertex replaced by (plan distance from a, z, 0),
// distances of at most DBL_EPSILON written as 0.
std::vector<CPolyline> ToPaperCoordinates(const std::vector<CPolyline>& section, const CXYZ0& a);

// ---- the layout of the cross-section view, in 0.1 mm (MM_LOMETRIC)

// What the layout needs of the grid and the fonts: the grid's rounded extent (distance
// along x, height along y), the widest and tallest label, the label gap and the font
// height (logical units).
struct CSectionLayoutInput {
    double xmin = 0.0, xmax = 0.0, ymin = 0.0, ymax = 0.0;
    int labelWidth = 0, labelHeight = 0, labelGap = 0, fontHeight = 0;
    int marginX = 50, marginY = 50;
};

struct CSectionLayout {
    int width = 100, height = 100;
    int originX = 0, originY = 0;
};

inline constexpr int kSectionMaxUnits = 32767;

// The drawing's size and origin at horizontal and vertical scales h and v (paper length
// per model length). Above 32767 units: false, or with `clamp` that axis's scale lowered
// until it fits.
bool ComputeSectionLayout(const CSectionLayoutInput& in, double& h, double& v, bool clamp,
                          CSectionLayout& out);
// The scales that fit the drawing into a client area of width x height units; the smaller
// of both when `equal`. A scale that is not above 0 becomes 1e-6.
void ComputeSectionFitScales(const CSectionLayoutInput& in, int width, int height, bool equal,
                             double& h, double& v);
// Pages of pageWidth x pageHeight the drawing prints on: (width / pageWidth + 1) x
// (height / pageHeight + 1); 0 for a page size outside 1 to 32767.
int SectionPageCount(const CSectionLayout& layout, int pageWidth, int pageHeight, int* columns);
