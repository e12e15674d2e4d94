// The drawing value types of the calibration sheet: a named layer with its line type,
// colour and width, and a polyline of vertices (CVertex of the core) on a layer. The DXF reader
// fills them and the sheet draws them.
#pragma once

#include <string>
#include <vector>

#include "calib/core/geometry.h"

namespace lensfit {

class CLayer {
public:
    CLayer() { SetDefault(); }
    // Empty name, "CONTINUOUS", colour 7 (black), visible, width 2.
    void SetDefault();

    // The pen style of a line-type name: 0 solid, 1 dash, 2 dot, 3 dash-dot, 4 dash-dot-dot.
    // Names are compared exactly; two characters or fewer are solid.
    static int LineTypeCode(const std::string& lineType);

    std::string name;
    std::string lineType;
    int colour = 7;  // palette index 0 to 19
    int visible = 1;
    int reserved = 0;
    int width = 2;  // 0.1 mm on the sheet; halved, the point marker's size
};

// The DXF vertex flags of a CVertex: made by spline fitting, a spline frame control point,
// and (ours) one end of a line.
inline constexpr int kVertexFitted = 8;
inline constexpr int kVertexFrame = 16;
inline constexpr int kVertexLine = 32;
inline int IsFlag16(const CVertex& v) {
    return v.HasFlags(kVertexFrame) ? 1 : 0;
}
inline void SetFlag16(CVertex& v, bool on) {
    v.flags = on ? (v.flags | kVertexFrame) : (v.flags & ~kVertexFrame);
}
inline void SetFlag8(CVertex& v, bool on) {
    v.flags = on ? (v.flags | kVertexFitted) : (v.flags & ~kVertexFitted);
}

class CPolyline {
public:
    static constexpr int kSmoothBSpline = 6;
    static constexpr int kSmoothCatmullRom = 1000;

    explicit CPolyline(int flags = 8, int smoothKind = 0) : flags(flags), smoothKind(smoothKind) {}

    int GetCount() const { return int(vertices.size()); }
    // Null past the last vertex; a negative index too (it names no vertex).
    CVertex* GetVertex(int i);
    const CVertex* GetVertex(int i) const;
    int AddVertex(const CVertex& vertex);
    bool RemoveVertex(int i);
    void RemoveAll() { vertices.clear(); }

    int IsClosed() const { return flags & 1; }
    void SetClosed() { flags |= 1; }
    void SetOpen() { flags &= ~1; }
    bool HasFlags(int mask) const { return (flags & mask) == mask; }
    // 6 and 1000 are stored (true); any other kind stores 0 (false).
    bool SetSmoothKind(int kind);
    // 6 when both bits of 6 are set in the stored kind, else 1000 when all of its bits
    // are, else 0.
    int GetSmoothKind() const;

    std::string layer = "0";
    std::vector<CVertex> vertices;
    double elevation = 0.0;
    int flags = 8;  // bit 0: closed
    int smoothKind = 0;
    int reserved1 = 0, reserved2 = 0;
};

}  // namespace lensfit
