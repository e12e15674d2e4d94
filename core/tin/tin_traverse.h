// Walking the triangles of a model's TINs in interleaved passes, so a view can draw a large
// surface progressively over several timer ticks, and the triangle selections limited to
// what the clip box or clip slice leaves visible.
#pragma once

#include <functional>

#include "core/tin/tin.h"
#include "core/tin/tin_files.h"

// Pass p visits triangles p, p + period, p + 2 period, ... of every TIN; after period
// passes every triangle was visited once:
//   for (CTin* tin = it.FirstTin(); tin; tin = it.NextTin())
//       for (const CTriInfo* t = it.Current(); t; t = it.NextTriangle()) draw(*t);
//   more = it.Next();
class CTinIterator {
public:
    CTinIterator() = default;
    virtual ~CTinIterator() = default;

    // Pass counter := 0; period := n unless n is 0.
    void Reset(int n);
    // To the next pass; false when all passes were made (the counter wraps to 0).
    bool Next();
    // The first TIN, or null without TINs.
    CTin* FirstTin();
    // The next TIN; past the last one null, with the index kept at the last TIN.
    CTin* NextTin();
    // The first triangle of this pass in the current TIN, or null.
    const CTriInfo* Current();
    // The triangle one period on, or null (the index stays) past the end.
    const CTriInfo* NextTriangle();
    // Elements of the current TIN; null outside its arrays.
    const CXYZ0F* GetTriangleNormal(int t) const;
    const CXYZTin* GetPoint(int v) const;
    const CXYZ0F* GetVertexNormal(int v) const;

    CTinArray* tins = nullptr;
    int passCounter = 0;
    int tinIndex = 0;
    CTin* currentTin = nullptr;
    int triangleIndex = 0;
    int period = 0;
    int viewFlag = 1;  // kept for the owning view

private:
    // A period below 1 would never finish a pass; it steps as 1.
    int Step() const { return period > 0 ? period : 1; }
};

// What the selections read of the model's clipping: the switch, the mode (1 clip box,
// 2 clip slice, else no geometric clip) and the inside tests of box and slice.
struct CTinClip {
    int clipOn = 0;
    int clipMode = 0;
    std::function<bool(double, double, double)> isInsideBox;
    std::function<bool(double, double, double)> isInsideSlice;
};

// While clipping is on: false for a hidden triangle, and for one with a corner outside
// the box (mode 1) or the slice (mode 2).
bool PassesClip(const CTin& tin, int t, const CTinClip& clip);

// As CTin::MarkSharpTriangles and CTin::MarkLongTriangles, limited by the clip; all marks
// are cleared first; return the number marked.
int SelectTrianglesByAngle(CTin& tin, const CTinClip& clip, double angle, bool onlyLoneBorder,
                           int kind, bool in3D);
int SelectTrianglesByLength(CTin& tin, const CTinClip& clip, double length, bool onlyLoneBorder,
                            int kind);
// Marks triangles seen edge-on from eye: the angle between the stored normal and the view
// from the centroid to eye lies within tolerance (radians) of 90 or 270 degrees. Nothing
// without one stored normal per triangle.
int SelectTrianglesEdgeOn(CTin& tin, const CTinClip& clip, double tolerance, const CXYZ0& eye);
