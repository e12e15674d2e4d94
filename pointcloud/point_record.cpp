/*
 * Screens points for storable values and converts raw scan records to metres, two independent
 * steps without shared state.
 */
#include "pointcloud/point_record.h"

#include <cmath>
#include <initializer_list>

bool IsValidCloudPoint(const PTCLD_POINT* point) {
    if (point == nullptr)
        return false;
    if (std::isnan(point->x) || std::isnan(point->y) || std::isnan(point->z) ||
        std::isnan(point->intensity)) {
        return false;
    }
    constexpr double kLimit = 1e12;
    // Infinite coordinates fail here too, as they lie beyond the limits.
    for (double v : {point->x, point->y, point->z}) {
        if (v < -kLimit || v > kLimit)
            return false;
    }
    return true;
}

bool ScanRecordToPoint(const SCAN_BLOCK_INFO& record, PTCLD_POINT& point) {
    if (record.return_intensity <= 0)
        return false;
    // A raw x of 12345 becomes 1.2345.
    point.x = record.x / 10000.0;
    point.y = record.y / 10000.0;
    point.z = record.z / 10000.0;
    point.intensity = static_cast<float>(record.return_intensity);
    return true;
}
