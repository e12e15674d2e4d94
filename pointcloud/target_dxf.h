// The DXF export of a target scan's target record: the measured point and the outline on
// one layer "TARGET".
#pragma once

#include <string>

#include "pointcloud/records.h"

// Writes a DXF file with the layer "TARGET" (colour index 6), the target point and the
// outline polyline on it; the result of the write (the file is replaced only when complete).
bool ExportTargetDxf(const PTCLD_TARGET& target, const std::string& path);
