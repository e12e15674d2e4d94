// A rectangle with double coordinates: the zoom and clipping windows of the OpenGL model view.
// No ordering between left and right or top and bottom is enforced.
#pragma once

#include "core/geometry/xyz.h"

class CDRect {
public:
    double left = 0.0;
    double top = 0.0;
    double right = 0.0;
    double bottom = 0.0;

    CDRect() = default;

    void SetCoords(double l, double t, double r, double b);
    CDRect& Set(double l, double t, double r, double b);
    void SetEmpty();
    // All four values within DBL_EPSILON of 0, bounds included.
    bool IsNull() const;
    // The middle of the rectangle, z = 0.
    void CenterPoint(CXYZ0& centre) const;
    // Moves the left (or top) edge to the value, keeping the width (or height) as it is.
    void MoveToX(double newLeft);
    void MoveToY(double newTop);
    void Offset(double dx, double dy);
    // Inside or on an edge, within DBL_EPSILON; z is ignored.
    bool PtInRect(const CXYZ0& p) const;
};
