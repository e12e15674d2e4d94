// Feeds arbitrary bytes to the sheet's DXF reader: whatever it accepts must be whole (every
// line's polyline has its two vertices, every layer a name and a palette colour).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "calib/sheet/dxf_io.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    lensfit::CDxfIO dxf;
    if (!dxf.ReadText(std::string_view(reinterpret_cast<const char*>(data), size)))
        return 0;
    for (const lensfit::CLayer& layer : dxf.layers)
        if (layer.name.empty() || layer.colour < 0 || layer.colour > 19)
            std::abort();
    for (const lensfit::CPolyline& p : dxf.polylines)
        for (int i = 0; i < p.GetCount(); ++i)
            if (!p.GetVertex(i))
                std::abort();
    return 0;
}
