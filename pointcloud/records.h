// The in-memory block record of a cloud with its selection and clip bits, the extent
// record and the target record. Coordinates are metres in the scanner's own frame; the alignment of
// the .alg file maps them into the model when points are read through a cloud.
#pragma once

#include <cstdint>

#include "core/geometry/polyline.h"
#include "core/geometry/xyz.h"
#include "pointcloud/bits.h"
#include "pointcloud/point_record.h"

// Max corner, then min corner.
struct PTCLD_EXTENT {
    CXYZ0 max;
    CXYZ0 min;

    PTCLD_EXTENT() = default;
    PTCLD_EXTENT(double max_x, double max_y, double max_z, double min_x, double min_y, double min_z)
        : max(max_x, max_y, max_z), min(min_x, min_y, min_z) {}
};

// The in-memory record of one block of a cloud: everything about the block but its points.
struct CPtCldBlock {
    std::uint32_t count = 0;       // points stored in the block in the .cl3 file
    std::uint8_t header = 0;       // copy of the block header's second byte
    std::int32_t I = 0;            // block row in the grid (grid layout)
    std::int32_t J = 0;            // block column in the grid
    std::int32_t valid = 0;        // occupied grid cells of the block
    CXYZ0 max;                     // largest x, y, z of the block's points
    CXYZ0 min;                     // smallest x, y, z
    std::uint64_t offset = 0;      // offset of the block header in the .cl3 file
    std::int32_t rows = 0;         // cell rows (grid layout)
    std::int32_t columns = 0;      // cell columns (grid layout)
    CPtCldBits selection{0};       // one bit per cell or point, new bits 0
    CPtCldBits flags{1};           // clip state: set = inside the clip region, new bits 1
    std::int32_t display = 1;      // set per block or for all blocks by the owning set
    std::int32_t written = 0;      // points appended during a scan
    std::int32_t rows_filled = 0;  // last scan line appended plus 1

    // Takes point count and header byte from the state; with resize_bits, resizes both bit
    // sets to rows x columns bits (which the caller has checked to fit 32 bits).
    void SetState(const PTCLD_BLOCK_STATE& state, std::int32_t rows, std::int32_t columns,
                  bool resize_bits);
    void SetMaxCorner(const CXYZ0& p) { max = p; }
    void SetMinCorner(const CXYZ0& p) { min = p; }
};

// The target of a target scan: the outline the scan found and the measured target point,
// in the cloud's frame. Written out as DXF by the target export.
struct PTCLD_TARGET {
    CPolyline outline;
    CXYZ point;
    std::int32_t set = 0;  // 1 once the record was set

    // Copies the point and the outline and marks the record set.
    void Set(const CXYZ& target_point, const CPolyline& target_outline);
};
