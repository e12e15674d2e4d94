#include "views/gl/model_draw.h"

#include <algorithm>
#include <cmath>

#include "core/geometry/layer.h"
#include "exchange/dxf/palette.h"
#include "model/data/model_data.h"
#include "views/gl/view_math.h"

namespace {

// Indices into the settings' colour and font tables.
constexpr int kColorSelectedModel = 8;
constexpr int kFontPointName = 1, kFontPointNameModel = 4, kFontCoordinateModel = 5;

}  // namespace

bool GetLayerDrawInfo(const CModelData& doc, const std::string& layer, int station, bool refuse,
                      bool editLocked, CLayerDrawInfo& info) {
    if (refuse && editLocked)
        return false;
    if (!doc.IsLayerShown(layer, station))
        return false;
    info = CLayerDrawInfo();
    for (size_t i = 0; i < doc.m_layers.size(); ++i) {
        const CLayer& l = doc.m_layers[i];
        if (l.name != layer)
            continue;
        info.layer = &l;
        info.index = int(i);
        info.color = GetPaletteColor(unsigned(l.colour));
        info.width = l.width;
        break;
    }
    return true;
}

double RoundMarker(double v) {
    return std::round(v);
}

CCrossMarker CrossMarker(double x, double y, double s) {
    return {{x + s, y, x - s - 1.0, y, x, y + s, x, y - s - 1.0}};
}

std::vector<std::vector<int>> PolylineStrips(const std::vector<int>& flags, bool closed,
                                             bool areaClip) {
    std::vector<std::vector<int>> strips;
    const int n = int(flags.size());
    if (n == 0)
        return strips;
    strips.emplace_back();
    for (int i = 0; i < n; ++i) {
        if (areaClip && flags[size_t(i)] != 1) {
            if (!strips.back().empty())
                strips.emplace_back();
            continue;
        }
        strips.back().push_back(i);
    }
    if (closed && (!areaClip || (flags.front() != 0 && n > 2 && flags.back() != 0)))
        strips.back().push_back(0);
    if (strips.back().empty())
        strips.pop_back();
    return strips;
}

int TinPreviewStep(std::int64_t shownTriangles, int maxMovingTriangles) {
    maxMovingTriangles = std::max(1, maxMovingTriangles);
    const std::int64_t b = shownTriangles / maxMovingTriangles;
    if (b > 0)
        return int(std::min<std::int64_t>(b, INT32_MAX));
    return shownTriangles > maxMovingTriangles / 2 ? 1 : 0;
}

CXYZ0 RebuildViewOrigin(int viewMode, bool cameraView, bool fitPending, const CXYZ0& origin,
                        const CXYZ0& min, const CXYZ0& max, const CXYZ0& stationOrigin) {
    if (viewMode == kDeviceView)
        return stationOrigin;
    if (cameraView)
        return origin;
    auto outside = [](double v, double lo, double hi) { return v < lo || v >= hi; };
    if (fitPending || outside(origin.x, min.x, max.x) || outside(origin.y, min.y, max.y) ||
        outside(origin.z, min.z, max.z))
        return CXYZ0((min.x + max.x) / 2.0, (min.y + max.y) / 2.0, (min.z + max.z) / 2.0);
    return origin;
}

COLORREF RampColor(int entry) {
    entry = std::clamp(entry, 0, 767);
    const unsigned k = unsigned(entry % 256);
    unsigned r = 0, g = 0, b = 0;
    switch (entry / 256) {
        case 0:
            r = 255, g = k;
            break;
        case 1:
            r = 255 - k, g = 255, b = k;
            break;
        default:
            g = 255 - k, b = 255;
            break;
    }
    return r | (g << 8) | (b << 16);
}

namespace {

// int(768 t) clamped to the ramp; a NaN (no span) gives its middle.
int RampIndex(double t) {
    if (!(t == t))
        return 384;
    const double v = 768.0 * t;
    if (v <= 0.0)
        return 0;
    if (v >= 767.0)
        return 767;
    return int(v);
}

}  // namespace

int IntensityRampEntry(float intensity, float minimum, float maximum) {
    if (!(maximum > minimum))
        return 384;
    const double v = 768.0 * (double(intensity) - minimum) / (double(maximum) - minimum);
    return std::clamp(768 - int(std::clamp(v, -1.0, 1e6)), 0, 767);
}

int ElevationRampEntry(double z, double minimum, double range) {
    if (!(range > 0.0))
        return 384;
    const double v = 768.0 * (z - minimum) / range;
    return std::clamp(768 - int(std::clamp(v, -1.0, 1e6)), 0, 767);
}

int DistanceRampEntry(double distance, double minimum, double range) {
    if (!(range > 0.0))
        return 384;
    return RampIndex((distance - minimum) / range);
}

int IntensityGrey(float intensity, float minimum, float maximum) {
    if (!(maximum > minimum))
        return 128;
    const double v = 255.0 * (double(intensity) - minimum) / (double(maximum) - minimum);
    return std::clamp(int(std::clamp(v, -1.0, 1e6)), 0, 255);
}

COLORREF SelectedObjectsColor(const AppSettings* s) {
    return s ? s->colors[kColorSelectedModel] : 0x0000FF;
}

COLORREF PointNameColor(const AppSettings* s, bool map2D) {
    if (!s)
        return map2D ? 0x000000 : 0x00FF00;
    return s->fontColors[map2D ? kFontPointName : kFontPointNameModel];
}

COLORREF CoordinateValueColor(const AppSettings* s) {
    return s ? s->fontColors[kFontCoordinateModel] : 0x000000;
}
