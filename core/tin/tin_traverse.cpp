#include "core/tin/tin_traverse.h"

#include <cmath>

// ---- Iterator

void CTinIterator::Reset(int n) {
    passCounter = 0;
    if (n != 0)
        period = n;
}

bool CTinIterator::Next() {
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
    if (!inside || !*inside)
        return true;
    for (int k = 0; k < 3; ++k) {
        const CXYZTin* p = tin.GetTriangleCorner(t, k);
        if (!(*inside)(p->x, p->y, p->z))
            return false;
    }
    return true;
}

namespace {

int BorderEdges(const CTriInfo& tri) {
    return (tri.neighbour[0] == -1) + (tri.neighbour[1] == -1) + (tri.neighbour[2] == -1);
}

bool AnyNeighbourMarked(const CTin& tin, const CTriInfo& tri) {
    for (int n : tri.neighbour)
        if (n >= 0 && n < tin.triangles.GetSize() && tin.triangles[n].mark > 0)
            return true;
    return false;
}

// The selection scheme of both kinds of test: kind 0 inner triangles, 2 every triangle,
// 1 border triangles judged at their border edges (k = the neighbour slot); the clip
// filter after the border tests, then the test.
int SelectWithClip(CTin& tin, const CTinClip& clip, bool onlyLoneBorder, int kind,
                   const std::function<bool(int)>& anyCorner,
                   const std::function<bool(int, int)>& atBorderEdge) {
    const int count = tin.triangles.GetSize();
    for (int t = 0; t < count; ++t)
        tin.triangles[t].mark = 0;
    if (kind < 0 || kind > 2)
        return 0;
    int marked = 0;
    for (int t = 0; t < count; ++t) {
        CTriInfo& tri = tin.triangles[t];
        const int borders = BorderEdges(tri);
        bool mark = false;
        if (kind == 0 || kind == 2) {
            if ((kind == 0 && borders != 0) || !PassesClip(tin, t, clip))
                continue;
            mark = anyCorner(t);
        } else {
            if (borders == 0 || (onlyLoneBorder && (borders > 1 || AnyNeighbourMarked(tin, tri))))
                continue;
            if (!PassesClip(tin, t, clip))
                continue;
            for (int k = 0; k < 3 && !mark; ++k)
                mark = tri.neighbour[k] == -1 && atBorderEdge(t, k);
        }
        if (mark) {
            tri.mark = 1;
            ++marked;
        }
    }
    return marked;
}

}  // namespace

int SelectTrianglesByAngle(CTin& tin, const CTinClip& clip, double angle, bool onlyLoneBorder,
                           int kind, bool in3D) {
    auto sharp = [&](int t, int k) {
        double a;
        return tin.GetCornerAngle(t, k, a, in3D) && a <= angle;
    };
    return SelectWithClip(
        tin, clip, onlyLoneBorder, kind,
        [&](int t) { return sharp(t, 0) || sharp(t, 1) || sharp(t, 2); },
        [&](int t, int k) {
            double a0, a1;
            return tin.GetCornerAngle(t, k, a0, in3D) &&
                   tin.GetCornerAngle(t, (k + 2) % 3, a1, in3D) && (a0 <= angle || a1 <= angle);
        });
}

int SelectTrianglesByLength(CTin& tin, const CTinClip& clip, double length, bool onlyLoneBorder,
                            int kind) {
    auto longEdge = [&](int t, int k) {
        double l;
        return tin.GetEdgeLength(t, k, l) && l > length;
    };
    return SelectWithClip(
        tin, clip, onlyLoneBorder, kind,
        [&](int t) { return longEdge(t, 0) || longEdge(t, 1) || longEdge(t, 2); }, longEdge);
}

int SelectTrianglesEdgeOn(CTin& tin, const CTinClip& clip, double tolerance, const CXYZ0& eye) {
    const int count = tin.triangles.GetSize();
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
        const double a = std::acos(view.Dot(n) / (n.Length() * view.Length()));
        if ((a >= kQuarter - tolerance && a <= kQuarter + tolerance) ||
            (a >= kThreeQuarters - tolerance && a <= kThreeQuarters + tolerance)) {
            tin.triangles[t].mark = 1;
            ++marked;
        }
    }
    return marked;
}
