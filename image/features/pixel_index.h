// Where a pixel lies in a row-major buffer of one channel.
#pragma once

#include <cstddef>

inline size_t PixelIndex(int x, int y, int width) {
    return static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x);
}
