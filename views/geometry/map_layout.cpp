/*
 * Computes where a map drawing goes before anything is painted. An extent is gathered point by
 * point and closed with `Finish`, which leaves sides that can be divided by. Label, title and
 * margin bands are then added around an extent to give the scroll area's size and origin, or taken
 * off a window to give the zoom that fits it. The remaining functions are independent of that
 * path: page counts, the visible part of an image, face order and face colour. Apart from the
 * sort's per-thread work buffers, no state outlives a call.
 */
#include "views/geometry/map_layout.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

CMapExtent::CMapExtent() : min(DBL_MAX, DBL_MAX, DBL_MAX), max(-DBL_MAX, -DBL_MAX, -DBL_MAX) {}

// A NaN coordinate fails the comparisons inside `std::min` and `std::max`, so it leaves the bounds
// as they were.
void CMapExtent::Add(double x, double y, double z) {
    AddXY(x, y);
    min.z = std::min(min.z, z);
    max.z = std::max(max.z, z);
}

void CMapExtent::AddXY(double x, double y) {
    min.x = std::min(min.x, x);
    min.y = std::min(min.y, y);
    max.x = std::max(max.x, x);
    max.y = std::max(max.y, y);
}

int CMapExtent::Finish() {
    // This must come before the emptiness test: data added through `AddXY` alone has no z, and
    // would otherwise be taken for no data at all.
    if (min.z == DBL_MAX && max.z == -DBL_MAX)
        min.z = max.z = 0.0;
    if (min.x == DBL_MAX || min.y == DBL_MAX || min.z == DBL_MAX || max.x == -DBL_MAX ||
        max.y == -DBL_MAX || max.z == -DBL_MAX) {
        min.Set(-kMapEmptyHalfSide, -kMapEmptyHalfSide, 0.0);
        max.Set(kMapEmptyHalfSide, kMapEmptyHalfSide, 0.0);
        return 0;
    }
    // Flatness is judged in plan only; a zero height range is normal for a map and needs no
    // widening.
    const bool flatX = std::fabs(max.x - min.x) <= kMapFlatSide;
    const bool flatY = std::fabs(max.y - min.y) <= kMapFlatSide;
    if (flatX && flatY) {
        const double x = min.x, y = min.y;
        min.x = x - kMapPointHalfSide;
        max.x = x + kMapPointHalfSide;
        min.y = y - kMapPointHalfSide;
        max.y = y + kMapPointHalfSide;
        return 0;
    }
    if (flatX) {
        min.x -= kMapFlatSide;
        max.x += kMapFlatSide;
        return 0;
    }
    if (flatY) {
        min.y -= kMapFlatSide;
        max.y += kMapFlatSide;
        return 0;
    }
    return 1;
}

namespace {

int SideX(const CMapFrameBands& b, double dx, double k) {
    return b.labelBandX + int(dx * k) + 2 * b.marginX;
}

int SideY(const CMapFrameBands& b, double dy, double k) {
    return int(dy * k) + b.titleBand + 2 * b.marginY + b.labelBandY;
}

}  // namespace

// Here k is logical units per model unit. With zoom 0.001, k is 10, so an extent of 1000 x 500
// with margins of 50 and no other bands gives 10100 x 5100.
int ComputeMapLayout(const CMapFrameBands& bands, double zoom, bool mayClamp, CMapLayout& out) {
    double k = zoom * 10000.0;
    const double dx = bands.max.x - bands.min.x;
    const double dy = bands.max.y - bands.min.y;
    // Written as a negated comparison so that a NaN side counts as flat too. A flat extent gets a
    // 100 x 100 area and is never clamped, because the clamp divides by dx or dy.
    const bool flat = !(dx > 0.0) || !(dy > 0.0);
    // Sides are worked out in doubles first, so a huge zoom cannot overflow the int sizes.
    double cx = flat ? 100.0 : bands.labelBandX + std::floor(dx * k) + 2.0 * bands.marginX;
    double cy = flat
                    ? 100.0
                    : std::floor(dy * k) + bands.titleBand + 2.0 * bands.marginY + bands.labelBandY;
    if (!(cx >= 1.0))
        cx = 100.0;
    if (!(cy >= 1.0))
        cy = 100.0;
    int sx = 0, sy = 0;
    if (cx > kMapMaxLogical || cy > kMapMaxLogical) {
        if (!mayClamp || flat)
            return 0;
        const int restX = 2 * bands.marginX + bands.labelBandX;
        const int restY = 2 * bands.marginY + bands.titleBand + bands.labelBandY;
        const bool alongX = cx >= cy;
        // The bands keep their size and only the drawing shrinks. For 1000 x 500 at k = 100 with
        // plain margins, cx is 100100, so k becomes 32667 / 1000 = 32.667 and the area 32767 x
        // 16433. The limiting side is set directly because truncating dx * k again could land one
        // unit short.
        k = alongX ? double(kMapMaxLogical - restX) / dx : double(kMapMaxLogical - restY) / dy;
        sx = alongX ? kMapMaxLogical : SideX(bands, dx, k);
        sy = alongX ? SideY(bands, dy, k) : kMapMaxLogical;
        // With a title band deeper than the label band the other side can still be too
        // large; then it is the one that limits.
        if (sx > kMapMaxLogical || sy > kMapMaxLogical) {
            // The second reduction lowers k further, so the side fitted first stays within the
            // limit. With a title band of 2000 and an extent of 1000 x 980, the first k of 32.667
            // gives a height of 34113; fitting the height instead gives k = 31.29 and a width of
            // 31392.
            const bool byY = sy > kMapMaxLogical;
            k = byY ? double(kMapMaxLogical - restY) / dy : double(kMapMaxLogical - restX) / dx;
            sx = byY ? SideX(bands, dx, k) : kMapMaxLogical;
            sy = byY ? kMapMaxLogical : SideY(bands, dy, k);
        }
        // Bands that alone fill the limit leave no room for the drawing, and k comes out zero or
        // negative.
        if (!(k > 0.0))
            return 0;
    } else {
        sx = int(cx);
        sy = int(cy);
    }
    out.zoom = k / 10000.0;
    out.cx = std::max(sx, 1);
    out.cy = std::max(sy, 1);
    // The origin is the top-left corner with y up, hence min.x and max.y. Half of each label band
    // goes on either side of the extent; the title band is left out here, so its room falls below
    // the drawing.
    out.originX = int(bands.min.x * k) - bands.marginX - bands.labelBandX / 2;
    out.originY = int(bands.max.y * k) + bands.marginY + bands.labelBandY / 2;
    return 1;
}

// Inverts the size formula of `ComputeMapLayout`, so both must subtract and add the same bands. A
// client area of 2100 x 1100 with plain margins and an extent of 1000 x 500 gives 2 units per
// model unit, a zoom of 0.0002.
double ComputeMapFitZoom(const CMapFrameBands& bands, int clientWidth, int clientHeight) {
    const double dx = bands.max.x - bands.min.x;
    const double dy = bands.max.y - bands.min.y;
    const double availX = clientWidth - 2.0 * bands.marginX - bands.labelBandX;
    const double availY = clientHeight - 2.0 * bands.marginY - bands.titleBand - bands.labelBandY;
    if (!(dx > 0.0) || !(dy > 0.0))
        return 1e-6;
    const double zoom = std::min(availX / dx, availY / dy) / 10000.0;
    return zoom > 0.0 ? zoom : 1e-6;
}

CMapPageTiling TileMapPages(int c, int r, int pageWidth, int pageHeight) {
    CMapPageTiling t;
    if (pageWidth < 1 || pageHeight < 1)
        return t;
    // An exact multiple gets a further page: 4000 units on pages of 2000 give 3 columns, as 4500
    // do. Negative sizes count as 0.
    t.nx = std::max(1, std::max(c, 0) / pageWidth + 1);
    t.ny = std::max(1, std::max(r, 0) / pageHeight + 1);
    return t;
}

COrthoPart ComputeOrthoPart(const COrthoPlacement& image, double ax, double ay, double bx,
                            double by) {
    // Both pixel sizes are divisors below and must be positive.
    const double px = image.pixelX, py = image.pixelY;
    const double top = image.y0 + py * image.height;
    ax = std::max(ax, image.x0);
    bx = std::min(bx, image.x0 + px * image.width);
    ay = std::min(ay, top);
    by = std::max(by, image.y0);
    const double c0 = std::max(0.0, (ax - image.x0) / px);
    const double r0 = std::max(0.0, (top - ay) / py);
    const double c1 = std::max(0.0, (bx - image.x0) / px);
    const double r1 = std::max(0.0, (top - by) / py);
    COrthoPart part;
    // Rounds to the nearest pixel edge, then steps one outwards. With x0 = 1000, 2 units per pixel
    // and a window from 1020 to 1060, the edges 10 and 30 become columns 9 to 31, spanning 1018 to
    // 1062. The end column is exclusive. For a window past the right edge col0 can exceed col1,
    // which means nothing to show.
    part.col0 = std::max(0, int(c0 + 0.5) - 1);
    part.row0 = std::max(0, int(r0 + 0.5) - 1);
    part.col1 = std::min(image.width, int(c1 + 0.5) + 1);
    part.row1 = std::min(image.height, int(r1 + 0.5) + 1);
    part.left = image.x0 + px * part.col0;
    part.top = top - py * part.row0;
    part.right = image.x0 + px * part.col1;
    part.bottom = top - py * part.row1;
    return part;
}

std::vector<int> OrderByDepth(const std::vector<double>& depths) {
    std::vector<int> order;
    OrderByDepth(depths, order);
    return order;
}

void OrderByDepth(const std::vector<double>& depths, std::vector<int>& order) {
    const size_t n = depths.size();
    // A key whose unsigned order is the numbers' order (-0 counts as 0) with its index, so
    // each pass reads its items in order.
    struct Item {
        std::uint64_t key;
        int index;
    };
    // Work buffers kept between calls: a map redraw sorts every face each time.
    thread_local std::vector<Item> items, next;
    thread_local std::vector<size_t> count;
    items.resize(n);
    next.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const double d = depths[i] == 0.0 ? 0.0 : depths[i];
        std::uint64_t u;
        std::memcpy(&u, &d, sizeof u);
        // Negative doubles have the top bit set and grow in bits as they fall in value, so all
        // bits are inverted; the others only get the top bit set, which puts them above every
        // negative.
        items[i] = Item{(u >> 63) ? ~u : u ^ (std::uint64_t(1) << 63), int(i)};
    }
    // Eleven bits a pass: the counts stay in the first-level cache and the scatter writes to
    // few enough places at once.
    constexpr int kBits = 11;
    constexpr std::uint64_t kMask = (std::uint64_t(1) << kBits) - 1;
    for (int shift = 0; shift < 64; shift += kBits) {
        // Counts are stored one slot up, so the running sum below turns slot b into the first
        // output position of digit b. The extra slot takes the count of the highest digit.
        count.assign(kMask + 2, 0);
        for (size_t i = 0; i < n; ++i)
            ++count[(items[i].key >> shift & kMask) + 1];
        // A pass over keys that all share these bits changes nothing.
        if (n == 0 || count[(items[0].key >> shift & kMask) + 1] == n)
            continue;
        for (size_t b = 1; b < count.size(); ++b)
            count[b] += count[b - 1];
        for (size_t i = 0; i < n; ++i)
            next[count[items[i].key >> shift & kMask]++] = items[i];
        // Swapped only after a pass that really scattered, so `items` holds the newest order even
        // when passes are skipped.
        items.swap(next);
    }
    order.resize(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = items[i].index;
}

int ShadeIntensity(double o) {
    // Linear from 102 at o = 0 to 240 at o = 1, so o = 0.5 gives 171. A face turned well away,
    // such as o = -1, comes out negative and is clamped to 0.
    const int t = int((1.0 - o) * 0.4 * 255.0 + o * 240.0 + 0.5);
    return std::clamp(t, 0, 255);
}

// Expects t in 0..255; a negative t would wrap to a huge unsigned factor. Each channel is scaled
// and truncated, so 128 at t = 171 becomes 85.
unsigned ShadeColor(unsigned color, int t) {
    const unsigned r = unsigned(t) * (color & 0xFF) / 255;
    const unsigned g = unsigned(t) * (color >> 8 & 0xFF) / 255;
    const unsigned b = unsigned(t) * (color >> 16 & 0xFF) / 255;
    return r | g << 8 | b << 16;
}
