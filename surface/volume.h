// Volumes of a TIN against a reference: a level or three-point plane by vertical prisms
// under every triangle (split where the plane cuts it), or a plane or another TIN on a
// square grid in plan. Besides the volumes, each run leaves the records the model views
// draw: one per prism piece, or one per displayed grid cell. No windows here: the
// commands pass the progress window and show the messages this returns.
//
// Coordinates are in the model's ground unit, volumes in its cube.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "core/tin/tin_volume.h"

class CModelData;
class CTin;
namespace platform {
class ProgressSink;
}

// Euclid on signed integers with truncating division; may be negative, (a, 0) = a.
int IntegerGcd(int a, int b);
// The common divisor of the values on a grid of 1e-6: the gcd of each value times 10^6,
// truncated to 32 bits (low bits kept beyond the range), divided by 10^6 again.
double CommonMicroDivisor(const double* values, int n);

// The plane a x + b y + c z = d through three points; the normal never points down.
class CReferencePlane {
public:
    // The plane z = 0 through (0, 0, 0), (1, 0, 0), (0, 1, 0).
    CReferencePlane();

    // Takes x, y and z of each point, then Compute; 0.
    int SetPoints(const CXYZ0 points[3]);
    // a, b, c, d from the three points. Two points that agree within 1e-6 leave no edge to
    // span the plane: c is then 0 and IsValid refuses it.
    int Compute();
    // (to - from) divided by the common divisor of its components.
    void GetReducedEdge(CXYZ0& out, const CXYZ0& from, const CXYZ0& to) const;
    // ((d - a x) - b y) / c.
    double GetZ(double x, double y) const;
    // +1 above, -1 below, 0 on the plane (and for a NaN).
    int GetSide(const double* x, const double* y, const double* z) const;
    // -1 for a vertical plane or collinear points (c == 0), else 1.
    int IsValid() const { return c == 0.0 ? -1 : 1; }
    // The line through p1 and p2 cut with the plane: p1 when exactly parallel, DBL_MAX
    // three times when nearly so (|n . (p2 - p1)| < 1e-4).
    CXYZ0& Intersect(CXYZ0& out, const CXYZ0& p1, const CXYZ0& p2) const;

    // The coefficients as the TIN's volume routines take them.
    CRefPlane Coefficients() const { return {a, b, c, d}; }

    double a = 0.0, b = 0.0, c = 1.0, d = 0.0;
    CXYZ0 points[3];
};

// One prism piece or grid cell that the views draw. Prisms: kind 0 above the plane, 1
// below, the three corners with the surface height (z) and the plane height (zRef) under
// each. Grid cells: kind 0 where the object lies above the reference, x[0] and y[0] the
// column and row, z[0] the first and zRef[0] the second height.
struct CVolumePara {
    int32_t kind = 0;
    double x[3] = {0.0, 0.0, 0.0};
    double y[3] = {0.0, 0.0, 0.0};
    double z[3] = {0.0, 0.0, 0.0};
    double zRef[3] = {0.0, 0.0, 0.0};
};

// What the model keeps of its volume runs. The reference kind and level height are the
// model's own volume setting (CModelData::m_volumeSetting, m_volumeValue).
struct CVolumeState {
    std::array<CXYZ, 3> referencePoints;
    std::string referenceTinName, objectTinName;
    std::string gridIntervalText = "1.0";
    double halfCellX = 0.0, halfCellY = 0.0;
    int displayStep = 1;
    int gridMode = 0;  // 1: the records are grid cells, 0: prisms
    std::vector<CVolumePara> records;
    int belowCount = 0;
    double gridOriginX = 0.0, gridOriginY = 0.0;
    int firstLayerIndex = -1, secondLayerIndex = -1;
    // The plane over the TIN's extent: (xmax, ymin), (xmax, ymax), (xmin, ymax), (xmin, ymin).
    std::array<CXYZ0, 4> referenceCorners;
};

// Makes the progress window of a long run; called only when the run is long.
using VolumeProgressFactory = std::function<std::unique_ptr<platform::ProgressSink>()>;

// String-table numbers of the messages of the volume runs.
namespace volume_text {
inline constexpr unsigned kInvalidValue = 9006;       // "Invalid value is set up."
inline constexpr unsigned kInvalidTin = 120;          // "Invalid TIN is Selected."
inline constexpr unsigned kIntervalTooSmall = 122;    // "\"Grid Interval\" is too Small. ..."
inline constexpr unsigned kIntervalTooLarge = 15024;  // "\"Grid Interval\" is too large. ..."
// The progress status, shown as it stands.
inline constexpr const char* kCalculating = "Calculating Volume...";
// The translated text of a number (the library's English text when no table has it).
std::string Load(unsigned id);
}  // namespace volume_text

namespace surface {

// Empties the records; resizes them.
void ResetVolumeParameters(CVolumeState& state);
void SetVolumeParameterCount(CVolumeState& state, int n);

// Copies the corners of triangle t into corners and their heights into heights; +1 all on
// or above (not all on), -1 all on or below, 0 crossing.
int ClassifyTriangle(const CReferencePlane& plane, const CTin& tin, int t, CXYZ0 corners[3],
                     double heights[3]);
// Appends the prism of the three corners: heights[0..2] the surface, heights[3..5] are
// set to the plane under each corner.
void AddTrianglePrism(CVolumeState& state, const CReferencePlane& plane, const CXYZ0 corners[3],
                      double heights[6], int kind);
void AddPrism(CVolumeState& state, const CReferencePlane& plane, CXYZ0 p0, CXYZ0 p1, CXYZ0 p2,
              int kind);
// The three edge-line cuts (T0T1, T0T2, T1T2) into cut, and which of them is not on the
// triangle: 0, 1 or 2.
int FindUncutEdge(CXYZ0 cut[3], const CReferencePlane& plane, const CXYZ0 corners[3],
                  const CTin& tin, int t, CXYZ0 lower, CXYZ0 upper);
void SetReferenceCorners(CVolumeState& state, const CReferencePlane& plane, const CXYZ0& lower,
                         const CXYZ0& upper);
// Kind-1 records first in their order, then the kind-0 records last first; the below count.
void RelayVolumeRecords(CVolumeState& state);
// The prism records of every triangle of the TIN (sorted by height first); false when the
// progress window was cancelled, the records made so far kept. Above 5000 triangles the
// progress window shows.
bool BuildPlanePrisms(CVolumeState& state, const CReferencePlane& plane, CTin& tin,
                      const CXYZ0& lower, const CXYZ0& upper,
                      const VolumeProgressFactory& progress = {});

// The grid interval of a typed text: false when characters are left after the number.
bool ParseGridInterval(const std::string& text, double& interval);
// Sorts each pair ascending, then sets each value within 0.001 of zero to 0.
void OrderExtentPairs(double* xmin, double* ymin, double* xmax, double* ymax);
// Cells per row (or column) and the display step: every step-th cell in each direction is
// recorded, about 70000 at most.
int GridDisplayStep(int nx, int ny);

// One grid run.
struct CGridVolumeRun {
    enum Case { kTinToTin, kTinToReferenceTin, kPlaneInClip };
    Case kind = kTinToTin;
    double interval = 1.0;
    // Plane case: the TIN's file name, extent and the plane. TIN cases take the reference
    // and object TIN names of the state.
    std::string tinName;
    CXYZ0 extentMin, extentMax;
    CReferencePlane plane;
    // The clip area: whether it is used, the model's clip mode (0 none, 1 box, 2 slice),
    // its box (GetClipArea), the slice axis, the clip switch (Clip On/Off) and the extent
    // of the whole model that the view holds.
    bool useClip = false;
    int clipMode = 0;
    CXYZ0 clipMin, clipMax;
    int sliceAxis = 2;
    bool clipSwitch = false;
    CXYZ0 modelMin, modelMax;
};

struct CGridVolumeResult {
    unsigned message = 0;  // the message to show; 0 none
    bool done = false;     // the volumes are a result to show
    double upper = 0.0, lower = 0.0;
};

// The grid method. The interval text was checked by the caller; what the state holds
// afterwards depends on where the run stopped (see the cases in the tests).
CGridVolumeResult ComputeGridVolume(CModelData& model, CVolumeState& state,
                                    const CGridVolumeRun& run,
                                    const VolumeProgressFactory& progress = {});

}  // namespace surface
