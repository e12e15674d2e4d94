// Polylines: break lines, boundaries, contours, sections, measured lines and DXF lines.
// A polyline is a list of control vertices on a layer, open or closed, optionally
// smoothed by a Catmull-Rom curve or a uniform cubic B-spline, either in place or into
// an owned smoothed copy that views draw while edits work on the control vertices.
// The flag fields hold the DXF POLYLINE and VERTEX codes (group 70) and the smoothing
// kind the DXF curve type (group 75), so polylines pass through DXF unchanged.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"

// A polyline vertex: a point record plus DXF VERTEX flags.
struct CVertex : CXYZ {
    static constexpr int kSplineFitVertex = 8;      // created by spline fitting
    static constexpr int kSplineFrameControl = 16;  // spline frame control point
    static constexpr int k3DPolylineVertex = 32;    // carried by every smoothed sample

    // Default point attributes on layer "0".
    explicit CVertex(int vertexFlags = 0) : flags(vertexFlags) { layer = "0"; }
    CVertex(double px, double py, double pz, int vertexFlags = 0) : flags(vertexFlags) {
        layer = "0";
        Set(px, py, pz);
    }

    bool IsFlag16() const { return (flags & kSplineFrameControl) != 0; }
    void SetFlag16(bool on) { SetBit(kSplineFrameControl, on); }
    void SetFlag8(bool on) { SetBit(kSplineFitVertex, on); }

    int flags = 0;

private:
    void SetBit(int bit, bool on) { flags = on ? (flags | bit) : (flags & ~bit); }
};

// Weight of the uniform cubic B-spline at distance d from a knot: 0 for |d| >= 2,
// (2 - |d|)^3 / 6 for 1 < |d| < 2, (3|d|^3 - 6|d|^2 + 4) / 6 for |d| <= 1.
double CubicBSplineBasis(double d);

class CPolyline {
public:
    // DXF POLYLINE flags.
    static constexpr int kClosed = 1;
    static constexpr int kSplineFitAdded = 4;
    static constexpr int k3DPolyline = 8;
    // Smoothing kinds.
    static constexpr int kSmoothNone = 0;
    static constexpr int kSmoothBSpline = 6;  // the DXF cubic B-spline curve type
    static constexpr int kSmoothCatmullRom = 1000;

    CPolyline() = default;
    // Copies deeply, smoothed copy included.
    CPolyline(const CPolyline& other);
    CPolyline& operator=(const CPolyline& other);
    CPolyline(CPolyline&&) noexcept = default;
    CPolyline& operator=(CPolyline&&) noexcept = default;
    ~CPolyline() = default;

    // Every field but the vertices back to its default; the smoothed copy is destroyed.
    void Reset();
    // Copies every field and all vertices of other. With withSmoothed the result has a
    // smoothed copy equal to other's (or none when other has none); without it, none.
    // Assigning a polyline to itself does nothing; other may be this polyline's own
    // smoothed copy.
    void Assign(const CPolyline& other, bool withSmoothed);

    int GetCount() const { return static_cast<int>(vertices.size()); }
    int GetSmoothedCount() const { return smoothed_ ? smoothed_->GetCount() : 0; }
    // Vertex i, or null when i >= count; a negative i raises
    // platform::InvalidArgumentException.
    CVertex* GetVertex(int i);
    const CVertex* GetVertex(int i) const;
    // The same on the smoothed copy; null without one.
    CVertex* GetSmoothedVertex(int i);
    const CVertex* GetSmoothedVertex(int i) const;
    // The smoothed copy, null until UpdateSmoothed builds it or a copy brings one.
    CPolyline* GetSmoothed() { return smoothed_.get(); }
    const CPolyline* GetSmoothed() const { return smoothed_.get(); }

    // Index of the appended vertex.
    int AddVertex(const CVertex& v);
    // Inserts before vertex i; false when i >= count (append with AddVertex).
    bool InsertVertex(int i, const CVertex& v);
    // False when i >= count.
    bool RemoveVertex(int i);
    void RemoveAll() { vertices.clear(); }
    // New vertices are default vertices on layer "0".
    void SetCount(int n);
    void Reverse();

    void SetClosed() { flags |= kClosed; }
    void SetOpen() { flags &= ~kClosed; }
    bool IsClosed() const { return (flags & kClosed) != 0; }
    // True when every bit of mask is set.
    bool IsFlagSet(int mask) const { return (flags & mask) == mask; }
    // Stores 6 or 1000 and returns true; any other kind stores 0 and returns false.
    bool SetSmoothKind(int kind);
    // 6 when the bits of 6 are set in smoothKind, else 1000 when the bits of 1000 are,
    // else 0.
    int GetSmoothKind() const;

    // Distance between vertices i and j in 3D or in plan (x, y); 0 when either is missing.
    double Length3D(int i, int j) const;
    double Length2D(int i, int j) const;
    // Sum over consecutive vertices, plus the closing segment of a closed polyline.
    double GetLength3D() const;
    double GetLength2D() const;
    // Coordinate ranges over the vertices; false (and all six 0) without vertices.
    bool GetExtent(double& xmin, double& xmax, double& ymin, double& ymax, double& zmin,
                   double& zmax) const;
    // Sense of the polygon in plan with y up, by the sign of its enclosed area: 1
    // clockwise, -1 counter-clockwise, 0 for fewer than three vertices or no area.
    int GetOrientation() const;
    // Reverses the vertices unless GetOrientation gives -1.
    void MakeCounterClockwise();
    // Even-odd test in plan over all edges, the closing one included whether or not
    // the polyline is closed. A point on a right-hand edge counts as inside, on a
    // left-hand edge as outside.
    bool ContainsPoint(double x, double y) const;

    // Replace the vertices by n samples per segment of the curve through them (n <= 0
    // counts as 1). Polylines of two vertices or fewer stay as they are; a last vertex
    // repeating the first within 1e-12 in x, y and z is dropped and the polyline marked
    // closed. Samples carry vertex flag 32 and default attributes.
    bool SmoothCatmullRom(int n);
    bool SmoothBSpline(int n);
    // Rebuilds the smoothed copy from the control vertices by smoothKind (nothing for
    // kind 0). When the user hid the copy or some of its samples, the copy's shown flag
    // survives, and so do the samples' when their number is unchanged.
    bool UpdateSmoothed(int n);

    // Replace the vertices by samples of the Catmull-Rom curve (Densify) or the B-spline
    // (DensifyBSpline) through the count control points xs, ys, zs, n samples per
    // segment. Closed: from t = 0 while t <= count, so the first point usually repeats
    // at the end. Open Catmull-Rom: from the first control point to the last. Open
    // B-spline: the first control point, the curve from t = 0 to count - 1, then the
    // last control point. t is accumulated in doubles, so a sample may be gained or
    // lost where the sum drifts across an end.
    void Densify(int count, const double* xs, const double* ys, const double* zs, bool closed,
                 int n);
    void DensifyBSpline(int count, const double* xs, const double* ys, const double* zs,
                        bool closed, int n);

    // Curve point at parameter t: segment k = trunc(t), one less when t < 0 (so t = -1
    // gives k = -2 and all four points of the open curve are the first), local u = t - k, control
    // points k - 1 .. k + 2 clamped (open) or wrapped (closed) into 0 .. count - 1. When z does not
    // change over the four control points, z is the fourth one's exactly. count must be at least 1.
    static CXYZ0 EvalCatmullRomOpen(double t, int count, const double* xs, const double* ys,
                                    const double* zs);
    static CXYZ0 EvalCatmullRomClosed(double t, int count, const double* xs, const double* ys,
                                      const double* zs);
    static CXYZ0 EvalBSplineOpen(double t, int count, const double* xs, const double* ys,
                                 const double* zs);
    static CXYZ0 EvalBSplineClosed(double t, int count, const double* xs, const double* ys,
                                   const double* zs);

    std::string layer = "0";
    std::vector<CVertex> vertices;  // the control vertices, in order
    double elevation = 0.0;         // DXF POLYLINE elevation (group 30)
    int flags = k3DPolyline;        // DXF POLYLINE flags
    int smoothKind = kSmoothNone;
    int extra = 0;     // carried along with the polyline
    int selected = 0;  // selection flag of the views
    int shown = 1;     // display flag, kept on the smoothed copy when it is rebuilt
    int station = 0;   // instrument station, written into the DXF application data
    int scanArea = 0;  // 1: an outline in angles (x H, y V) that the scan pages mark as a scan area

private:
    void SmoothInPlace(bool bSpline, int n);

    // Never has a smoothed copy of its own.
    std::unique_ptr<CPolyline> smoothed_;
};
