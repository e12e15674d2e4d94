// The map view's tool rules without a window.
#include "views/geometry/map_tools.h"

#include <cmath>

namespace {

// The decades of the ladder below 1 are bounded so that a zoom of 0 or less still ends.
constexpr int kMaxDecades = 32767;
constexpr double kMantissas[] = {1.0, 2.0, 2.5, 5.0};
// Powers of two up to the largest finite one.
constexpr int kMaxPower = 1023;

double Rung(int decade, int m) {
    return 1.0 / (std::pow(10.0, decade) * kMantissas[m]);
}

}  // namespace

bool IsWithinPickRadius(double dx, double dy, double radius) {
    return dx * dx + dy * dy <= radius * radius;
}

// Walks down the ladder remembering the rung before, and returns that one once a rung is at or
// below the zoom: 0.3 passes 0.4, stops at 0.2 and gives 0.4. From 1 up, 3 gives 4 and 4 gives 8.
double MapZoomInStep(double zoom) {
    if (zoom >= 1.0) {
        for (int i = 0; i <= kMaxPower; ++i)
            if (std::ldexp(1.0, i) > zoom)
                return std::ldexp(1.0, i);
        return zoom;
    }
    double previous = 1.0;
    for (int k = 0; k < kMaxDecades; ++k)
        for (int m = 0; m < 4; ++m) {
            const double c = Rung(k, m);
            if (c <= zoom)
                return previous;
            previous = c;
        }
    return zoom;
}

// Strict comparisons make a zoom already on a rung move on: 4 gives 2, 1 gives 0.5 and 0.4 gives
// 0.2.
double MapZoomOutStep(double zoom) {
    if (zoom > 1.0) {
        double best = 1.0;
        for (int i = 0; i <= kMaxPower && std::ldexp(1.0, i) < zoom; ++i)
            best = std::ldexp(1.0, i);
        return best;
    }
    for (int k = 0; k < kMaxDecades; ++k)
        for (int m = 0; m < 4; ++m) {
            const double c = Rung(k, m);
            if (c < zoom)
                return c;
            // Deep decades underflow to a rung of 0; nothing lower follows, so a zoom of 0 or less
            // is returned unchanged.
            if (c == 0.0)
                return zoom;
        }
    return zoom;
}

// Of the remainder and its equivalent one turn away, the smaller in size wins: 270 gives -90 and
// -190 gives 170. On a tie the remainder stays, which keeps the sign of 180.
double NormalizeMapAngle(double angle) {
    const double turns = std::trunc(angle / 360.0);
    const double a = angle - turns * 360.0;
    const double c = a >= 0.0 ? a - 360.0 : a + 360.0;
    return std::fabs(c) < std::fabs(a) ? c : a;
}

bool IsScaleEntryInRange(double value) {
    return value >= kMapMinScaleEntry && value <= kMapMaxScaleEntry;
}

bool DividePolylineAt(std::vector<CPolyline>& polylines, int index, int v, bool atSide) {
    if (index < 0 || index >= int(polylines.size()))
        return false;
    CPolyline& line = polylines[size_t(index)];
    const int n = line.GetCount();
    if (n < 2 || v < 0 || v >= n)
        return false;
    const auto dropSmoothing = [](CPolyline& p) {
        if (p.GetCount() <= 2)
            p.SetSmoothKind(CPolyline::kSmoothNone);
    };
    if (line.IsClosed()) {
        std::vector<CVertex> opened;
        // For four vertices and v = 1, a cut at the vertex gives 1, 2, 3, 0, 1, while a cut after
        // the side gives 2, 3, 0, 1 and drops that side.
        const int first = atSide ? (v + 1) % n : v;
        const int count = atSide ? n : n + 1;
        for (int i = 0; i < count; ++i)
            opened.push_back(line.vertices[size_t((first + i) % n)]);
        line.vertices = std::move(opened);
        line.SetOpen();
        dropSmoothing(line);
        return true;
    }
    const int tailStart = atSide ? v + 1 : v;
    // The copy carries the polyline's other attributes to the tail and must be taken before the
    // original is shortened or erased.
    CPolyline tail(line);
    tail.selected = 0;
    tail.vertices.assign(line.vertices.begin() + tailStart, line.vertices.end());
    // From here `line` may no longer be used after the erase, nor after the `push_back` below,
    // which can reallocate the list. Erasing also moves later polylines down by one index.
    if (v == 0) {
        polylines.erase(polylines.begin() + index);
    } else {
        line.vertices.resize(size_t(v + 1));
        dropSmoothing(line);
    }
    if (tail.GetCount() >= 2) {
        dropSmoothing(tail);
        polylines.push_back(std::move(tail));
    }
    return true;
}
