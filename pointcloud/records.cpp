/*
 * Fills block and target records by copying the values passed in.
 */
#include "pointcloud/records.h"

void CPtCldBlock::SetState(const PTCLD_BLOCK_STATE& state, std::int32_t cell_rows,
                           std::int32_t cell_columns, bool resize_bits) {
    count = state.count;
    header = state.reserved;
    if (resize_bits) {
        // The unsigned product keeps grids past the int range: 50000 x 50000 gives 2,500,000,000
        // cells, which fits 32 unsigned bits.
        const auto cells =
            static_cast<std::uint32_t>(cell_rows) * static_cast<std::uint32_t>(cell_columns);
        selection.SetSize(cells);
        flags.SetSize(cells);
    }
}

void PTCLD_TARGET::Set(const CXYZ& target_point, const CPolyline& target_outline) {
    point = target_point;
    outline = target_outline;
    set = 1;
}
