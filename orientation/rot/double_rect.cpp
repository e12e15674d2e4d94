/*
 * Sets, shifts and queries a rectangle of four doubles. The values are kept exactly as given, so
 * the size may be negative.
 */
#include "orientation/rot/double_rect.h"

#include <cfloat>

void CDRect::SetCoords(double l, double t, double r, double b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
}

CDRect& CDRect::Set(double l, double t, double r, double b) {
    SetCoords(l, t, r, b);
    return *this;
}

void CDRect::SetEmpty() {
    SetCoords(0.0, 0.0, 0.0, 0.0);
}

bool CDRect::IsNull() const {
    auto zero = [](double v) { return v >= -DBL_EPSILON && v <= DBL_EPSILON; };
    return zero(left) && zero(top) && zero(right) && zero(bottom);
}

void CDRect::CenterPoint(CXYZ0& centre) const {
    centre.Set(left + (right - left) * 0.5, top + (bottom - top) * 0.5, 0.0);
}

void CDRect::MoveToX(double newLeft) {
    // right is updated first because it needs the old left: moving 2..5 to 10 adds 8 and gives
    // 10..13.
    right += newLeft - left;
    left = newLeft;
}

void CDRect::MoveToY(double newTop) {
    bottom += newTop - top;
    top = newTop;
}

void CDRect::Offset(double dx, double dy) {
    left += dx;
    right += dx;
    top += dy;
    bottom += dy;
}

bool CDRect::PtInRect(const CXYZ0& p) const {
    const double e = DBL_EPSILON;
    // If left exceeds right by more than the tolerance, no point passes.
    return p.x + e >= left && p.y + e >= top && p.x <= right + e && p.y <= bottom + e;
}
