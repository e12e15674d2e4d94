// The artifact and feature files of the site-recording workflow: the model's shown points
// as artifacts, its shown polylines as features, comma-separated, each record stamped
// with the day of the export and its layer's colour or line type. Only written; the
// program has no reader for them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/geometry/layer.h"
#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"

namespace sitefile {

// The closure word of a closed feature, "閉合".
inline constexpr const char* kClosureWord = "\xE9\x96\x89\xE5\x90\x88";
// The most code-page bytes of the layer field.
inline constexpr size_t kLayerFieldBytes = 16;

// The colour name of a layer colour index 0 to 19; null for any other index.
const char* ColourName(int index);

// "%04d/%02d/%02d" of a local date; a part that is not known (negative) is written as 0.
std::string FormatDate(int year, int month, int day);
// Today's local date in that form.
std::string Today();

// The layer of a record when it is shown for the record's station; null when it is not.
using ShownLayer = std::function<const CLayer*(const std::string& layer, int station)>;

struct CSiteOptions {
    std::string date;
    bool swapXY = false;  // the surveying coordinate order
};

// Every point on a shown layer with a colour index up to 19, one line each, numbered
// from 1: "layer,name,n,x,y,z,date,colour,width\n" (layer cut to 16 bytes).
std::string ArtifactText(const std::vector<CXYZ>& points, const ShownLayer& shown,
                         const CSiteOptions& options);
// Every vertex of every shown polyline (its smoothed copy when it is smoothed), one line
// each: "layer,feature,point,x,y,z,date,linetype,width,closure\n". Features count from 1
// over the written polylines, points from 1 over the whole file; a closed polyline of
// three or more vertices repeats its first vertex and carries the closure word.
std::string FeatureText(const std::vector<CPolyline>& polylines, const ShownLayer& shown,
                        const CSiteOptions& options);

// Stores the text in the system code page with CR LF line ends; false when the file
// cannot be written or the code page cannot hold the text.
bool WriteSiteFile(const std::string& path, const std::string& text);

}  // namespace sitefile
