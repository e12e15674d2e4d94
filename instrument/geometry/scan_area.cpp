/*
 * Works on an outline whose vertices hold a horizontal angle in x and a vertical angle in y, both
 * in degrees. GetScanAreaAngleRange finds its bounds, and IsAngleInsideScanArea needs them first:
 * it measures horizontal angles from the lower bound, so that the 0/360 seam does not split the
 * area, and then counts edge crossings.
 */
#include <algorithm>
#include <cmath>

#include "instrument/geometry/angles.h"

int GetScanAreaAngleRange(const CPolyline& area, double* hMin, double* hMax, double* vMin,
                          double* vMax) {
    *hMin = *hMax = *vMin = *vMax = 0.0;
    const int n = area.GetCount();
    const CVertex* first = n > 0 ? area.GetVertex(0) : nullptr;
    if (n < 3 || !first)
        return 0;
    // Walk the outline edge by edge the short way from vertex 0, so that a seam crossing
    // shows as a running sum beyond 0 or 360 rather than as a jump.
    double lowH = 0.0, highH = 0.0, lowV = 0.0, highV = 0.0;
    double sumH = 0.0, sumV = 0.0;
    const CVertex* previous = first;
    for (int i = 0; i < n; ++i) {
        const CVertex* vertex = area.GetVertex(i);
        sumH += SignedAngleDiff(previous->x, vertex->x);
        sumV += SignedAngleDiff(previous->y, vertex->y);
        highH = std::max(highH, sumH);
        lowH = std::min(lowH, sumH);
        highV = std::max(highV, sumV);
        lowV = std::min(lowV, sumV);
        // A span of a full turn in H or half a turn in V is refused, since the short way between
        // two angles would be ambiguous. The four outputs are then still 0.
        if (std::fabs(lowH) >= 360.0 || std::fabs(highH) >= 360.0 || std::fabs(lowV) >= 360.0 ||
            std::fabs(highV) >= 360.0 || highH - lowH >= 360.0 || highV - lowV >= 180.0)
            return 0;
        previous = vertex;
    }
    lowH += first->x;
    highH += first->x;
    lowV += first->y;
    highV += first->y;
    // From 350 to 10 the sum reaches 20, so highH is 370 and folds to 10. A minimum above the
    // maximum therefore means that the area crosses the seam.
    NormalizeAngle360(lowH);
    NormalizeAngle360(highH);
    NormalizeAngle360(lowV);
    NormalizeAngle360(highV);
    *hMin = lowH;
    *hMax = highH;
    *vMin = lowV;
    *vMax = highV;
    return 1;
}

int IsAngleInsideScanArea(const CPolyline& area, double h, double v) {
    const int n = area.GetCount();
    double hMin = 0.0, hMax = 0.0, vMin = 0.0, vMax = 0.0;
    if (n < 1 || !GetScanAreaAngleRange(area, &hMin, &hMax, &vMin, &vMax))
        return 0;
    // An area drawn from just below 360 across the seam.
    if (hMin > 359.99 && hMin < 360.0 && hMax == 0.0)
        std::swap(hMin, hMax);
    const double target = AngleDiff360(hMin, h);
    int crossings = 0;
    for (int i = 0; i < n; ++i) {
        const CVertex* p = area.GetVertex(i);
        const CVertex* q = area.GetVertex(i + 1 < n ? i + 1 : 0);
        const double px = AngleDiff360(hMin, p->x);
        const double qx = AngleDiff360(hMin, q->x);
        const double dp = SignedAngleDiff(v, p->y);
        const double dq = SignedAngleDiff(v, q->y);
        // One end counts at 0 and the other only above it, so a vertex exactly at v is not counted
        // twice where the outline passes through, and an edge level with v is skipped.
        if (!((dp <= 0.0 && 0.0 < dq) || (dq <= 0.0 && 0.0 < dp)))
            continue;
        // For the triangle (10, 80), (20, 80), (20, 100) and the direction (15, 85), target is 5.
        // The edges cross at t = 10 and t = 2.5, only the first counts, and the odd count means
        // inside.
        const double t = dp - dq == 0.0 ? px : px + dp * (qx - px) / (dp - dq);
        if (t >= target)
            ++crossings;
    }
    return crossings % 2 == 1 ? 1 : 0;
}
