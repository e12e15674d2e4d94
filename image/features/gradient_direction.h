// Neighbours across an edge for non-maximum suppression on quantised gradient directions.
#pragma once

#include <cstddef>

// For a direction of 0, 45, 90 or 135 degrees, the buffer offsets of the two neighbours
// that lie across the edge in a top-down buffer of the given width; false for any other
// direction.
inline bool NeighboursAcrossEdge(int direction, std::ptrdiff_t width, std::ptrdiff_t& before,
                                 std::ptrdiff_t& after) {
    switch (direction) {
        case 0:
            before = -width;
            after = width;
            return true;
        case 45:
            before = width - 1;
            after = 1 - width;
            return true;
        case 90:
            before = -1;
            after = 1;
            return true;
        case 135:
            before = -width - 1;
            after = width + 1;
            return true;
        default:
            return false;
    }
}
