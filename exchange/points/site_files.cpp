/*
 * Builds the comma-separated text of points and of polylines for a site file and writes such text
 * to disk. The caller's `shown` function gives the layer of an element or null, and an element is
 * left out when it has no layer or the layer's colour has no name. The text is built in UTF-8
 * without touching a file, so it can be examined before WriteSiteFile stores it.
 */
#include "exchange/points/site_files.h"

#include <ctime>
#include <iterator>

#include "platform/base/text.h"
#include "workspace/lists/list_text.h"

namespace sitefile {

namespace {

// The position is the colour index, 0 to 19, so the order must not change.
constexpr const char* kColourNames[] = {
    "White",    "Red",       "Yellow",     "Green",     "Cyan",     "Blue",       "Magenta",
    "Black",    "DarkBlue",  "DarkGreen",  "BlueGreen", "Brown",    "DarkPurple", "Olive",
    "DarkGray", "LightGray", "PearlGreen", "LightBlue", "OffWhite", "MediumGray"};

// The limit is counted in code page bytes, not in the UTF-8 bytes held here.
std::string LayerField(const std::string& layer) {
    return platform::CutToCodePageLength(layer, kLayerFieldBytes);
}

}  // namespace

const char* ColourName(int index) {
    // Null for an index outside the table also tells the text builders to skip the element.
    if (index < 0 || index >= static_cast<int>(std::size(kColourNames)))
        return nullptr;
    return kColourNames[index];
}

std::string FormatDate(int year, int month, int day) {
    return platform::Format("%04d/%02d/%02d", year < 0 ? 0 : year, month < 0 ? 0 : month,
                            day < 0 ? 0 : day);
}

std::string Today() {
    const std::time_t now = std::time(nullptr);
    // The month counts from 0 and the year from 1900 in std::tm. If the clock or the conversion
    // fails, the date is 0000/00/00.
    std::tm local{};
    if (now == static_cast<std::time_t>(-1) || !localtime_r(&now, &local))
        return FormatDate(0, 0, 0);
    return FormatDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string ArtifactText(const std::vector<CXYZ>& points, const ShownLayer& shown,
                         const CSiteOptions& options) {
    std::string text;
    int number = 0;
    for (const CXYZ& p : points) {
        const CLayer* layer = shown(p.layer, p.station);
        if (!layer)
            continue;
        const char* colour = ColourName(layer->colour);
        if (!colour)
            continue;
        CXYZ0 c = p;
        if (options.swapXY)
            c.SwapXY();
        // The number goes up only for points that are written, so skipped ones leave no gaps.
        text += platform::Format("%s,%s,%d,%lf,%lf,%lf,%s,%s,%d\n", LayerField(p.layer).c_str(),
                                 p.name.c_str(), ++number, c.x, c.y, c.z, options.date.c_str(),
                                 colour, layer->width);
    }
    return text;
}

std::string FeatureText(const std::vector<CPolyline>& polylines, const ShownLayer& shown,
                        const CSiteOptions& options) {
    std::string text;
    int feature = 1;
    int point = 1;
    for (const CPolyline& polyline : polylines) {
        const CLayer* layer = shown(polyline.layer, polyline.station);
        // The colour only decides whether the polyline is written; its records carry the line type
        // instead.
        if (!layer || !ColourName(layer->colour))
            continue;
        const bool smoothed = polyline.GetSmoothKind() != 0;
        const int n = smoothed ? polyline.GetSmoothedCount() : polyline.GetCount();
        // A closed polyline repeats its first vertex at the end: 4 vertices give 5 records, the
        // last with k % n = 0. With fewer than 3 vertices it is written as open. When n is 0 there
        // are no records, so k % n is not evaluated.
        const bool closed = polyline.IsClosed() && n >= 3;
        const int records = closed ? n + 1 : n;
        const std::string layerField = LayerField(polyline.layer);
        for (int k = 0; k < records; ++k) {
            const CVertex* v =
                smoothed ? polyline.GetSmoothedVertex(k % n) : polyline.GetVertex(k % n);
            if (!v)
                break;
            CXYZ0 c = *v;
            if (options.swapXY)
                c.SwapXY();
            text +=
                platform::Format("%s,%d,%d,%lf,%lf,%lf,%s,%s,%d,%s\n", layerField.c_str(), feature,
                                 point++, c.x, c.y, c.z, options.date.c_str(),
                                 layer->lineType.c_str(), layer->width, closed ? kClosureWord : "");
        }
        ++feature;
    }
    return text;
}

bool WriteSiteFile(const std::string& path, const std::string& text) {
    listtext::FileWriter out;
    out.Add(text);
    return out.Commit(path);
}

}  // namespace sitefile
