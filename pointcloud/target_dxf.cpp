/*
 * Copies the target's point and outline, puts both copies on one layer and writes them with that
 * layer's entry; the target itself stays unchanged.
 */
#include "pointcloud/target_dxf.h"

#include "exchange/dxf/dxf_file.h"

bool ExportTargetDxf(const PTCLD_TARGET& target, const std::string& path) {
    static constexpr const char* kLayer = "TARGET";
    CDxfFile dxf;
    CLayer layer;
    layer.name = kLayer;
    layer.colour = 6;
    dxf.layers.push_back(layer);
    CXYZ point = target.point;
    point.layer = kLayer;
    dxf.points.push_back(point);
    CPolyline outline = target.outline;
    outline.layer = kLayer;
    dxf.polylines.push_back(outline);
    return dxf.Write(path);
}
