/*
 * Hands out triangles in strides, one pass per round of calls, and marks triangles by shape or
 * viewing direction where the clip test admits them. The iterator's calls share passCounter,
 * currentTin and triangleIndex: FirstTin or NextTin picks the TIN, Current starts at the pass
 * number, NextTriangle strides on, and Next belongs after the last TIN of a pass. Each selection
 * combines PassesClip with a criterion of its own or of CTin.
 */
#include "core/tin/tin_traverse.h"

#include <cmath>

// ---- Iterator

void CTinIterator::Reset(int n) {
    passCounter = 0;
    if (n != 0)
        period = n;
}

bool CTinIterator::Next() {
    // With period 3 the counter runs 0, 1, 2; the third call wraps it to 0 and returns false,
    // ready for a fresh round.
    if (++passCounter >= Step()) {
        passCounter = 0;
        return false;
    }
    return true;
}

CTin* CTinIterator::FirstTin() {
    tinIndex = 0;
    if (!tins || tins->empty())
        return nullptr;
    currentTin = (*tins)[0].get();
    return currentTin;
}

CTin* CTinIterator::NextTin() {
    if (!tins || tinIndex + 1 >= static_cast<int>(tins->size())) {
        currentTin = nullptr;
        return nullptr;
    }
    currentTin = (*tins)[static_cast<size_t>(++tinIndex)].get();
    return currentTin;
}

const CTriInfo* CTinIterator::Current() {
    // The pass number is the offset of the first triangle: pass 2 of period 4 visits 2, 6, 10. A
    // TIN of two triangles yields nothing in that pass.
    triangleIndex = passCounter;
    if (!tins || !currentTin || triangleIndex >= currentTin->triangles.GetSize())
        return nullptr;
    return &currentTin->triangles[triangleIndex];
}

const CTriInfo* CTinIterator::NextTriangle() {
    if (!currentTin)
        return nullptr;
    const int next = triangleIndex + Step();
    if (next >= currentTin->triangles.GetSize())
        return nullptr;
    triangleIndex = next;
    return &currentTin->triangles[triangleIndex];
}

const CXYZ0F* CTinIterator::GetTriangleNormal(int t) const {
    if (!currentTin || t < 0 || t >= currentTin->triangleNormals.GetSize())
        return nullptr;
    return &currentTin->triangleNormals[t];
}

const CXYZTin* CTinIterator::GetPoint(int v) const {
    if (!currentTin || v < 0 || v >= currentTin->points.GetSize())
        return nullptr;
    return &currentTin->points[v];
}

const CXYZ0F* CTinIterator::GetVertexNormal(int v) const {
    if (!currentTin || v < 0 || v >= currentTin->vertexNormals.GetSize())
        return nullptr;
    return &currentTin->vertexNormals[v];
}

// ---- Clip-aware selections

bool PassesClip(const CTin& tin, int t, const CTinClip& clip) {
    if (!clip.clipOn)
        return true;
    if (tin.triangles[t].shown == 0)
        return false;
    const auto* inside = clip.clipMode == 1   ? &clip.isInsideBox
                         : clip.clipMode == 2 ? &clip.isInsideSlice
                                              : nullptr;
    // A mode without a region, or a region without a test function, leaves the hidden flag alone
    // to decide; calling an empty std::function would throw.
    if (!inside || !*inside)
        return true;
    for (int k = 0; k < 3; ++k) {
        const CXYZTin* p = tin.GetTriangleCorner(t, k);
        if (!(*inside)(p->x, p->y, p->z))
            return false;
    }
    return true;
}

int SelectTrianglesByAngle(CTin& tin, const CTinClip& clip, double angle, bool onlyLoneBorder,
                           int kind, bool in3D) {
    return tin.MarkSharpTriangles(angle, onlyLoneBorder, kind, in3D,
                                  [&](int t) { return PassesClip(tin, t, clip); });
}

int SelectTrianglesByLength(CTin& tin, const CTinClip& clip, double length, bool onlyLoneBorder,
                            int kind) {
    return tin.MarkLongTriangles(length, onlyLoneBorder, kind,
                                 [&](int t) { return PassesClip(tin, t, clip); });
}

int SelectTrianglesEdgeOn(CTin& tin, const CTinClip& clip, double tolerance, const CXYZ0& eye) {
    const int count = tin.triangles.GetSize();
    // Marks are cleared before the normals are checked, so a return of 0 never leaves an earlier
    // selection standing.
    for (int t = 0; t < count; ++t)
        tin.triangles[t].mark = 0;
    if (tin.triangleNormals.GetSize() != count)
        return 0;
    constexpr double kQuarter = 1.5707963267948966, kThreeQuarters = 4.71238898038469;
    int marked = 0;
    for (int t = 0; t < count; ++t) {
        if (!PassesClip(tin, t, clip))
            continue;
        CXYZ0 g;
        for (int k = 0; k < 3; ++k)
            g += *tin.GetTriangleCorner(t, k);
        g /= 3.0;
        const CXYZ0 view = eye - g;
        const CXYZ0F& nf = tin.triangleNormals[t];
        const CXYZ0 n(nf.x, nf.y, nf.z);
        // The dot product over both lengths is the cosine: a normal (0, 0, 1) seen along (10, 0,
        // 0) gives acos(0), a quarter turn, and is marked. A zero-length normal or view gives NaN,
        // which fails every comparison, so the triangle stays unmarked.
        const double a = std::acos(view.Dot(n) / (n.Length() * view.Length()));
        if ((a >= kQuarter - tolerance && a <= kQuarter + tolerance) ||
            (a >= kThreeQuarters - tolerance && a <= kThreeQuarters + tolerance)) {
            tin.triangles[t].mark = 1;
            ++marked;
        }
    }
    return marked;
}
