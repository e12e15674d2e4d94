/*
 * Converts a bitmap to one grey byte per pixel, packed without row padding, flipping the stored
 * rows so the top one comes first. Palette images go through a 256-entry table built once before
 * the pixel loops.
 */
#include "image/features/grey_buffer.h"

#include <cstring>

#include "image/raster/dib.h"

bool MakeGreyBuffer(const CDib& dib, std::vector<uint8_t>& grey) {
    grey.clear();
    const int width = dib.Width(), height = dib.Height();
    const int bits = dib.GetBitCount();
    if (dib.IsEmpty() || width <= 0 || height <= 0 || (bits != 8 && bits != 24))
        return false;
    uint8_t lookup[256];
    if (bits == 8) {
        const RgbQuad* table = dib.GetColorTable();
        const int entries = dib.GetColorEntries();
        // An index past the colour table, or any index when there is no table, stands for its own
        // grey value, so row[x] finds a filled entry whatever it holds.
        for (int i = 0; i < 256; ++i)
            lookup[i] = (table != nullptr && i < entries)
                            ? GreyValue(table[i].rgbBlue, table[i].rgbGreen, table[i].rgbRed)
                            : static_cast<uint8_t>(i);
    }
    grey.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y) {
        // Stored rows run bottom-up.
        const uint8_t* row = dib.GetStoredRow(height - 1 - y);
        if (row == nullptr) {
            grey.clear();
            return false;
        }
        uint8_t* out = grey.data() + static_cast<size_t>(y) * width;
        if (bits == 8) {
            for (int x = 0; x < width; ++x)
                out[x] = lookup[row[x]];
        } else {
            for (int x = 0; x < width; ++x, row += 3)
                out[x] = GreyValue(row[0], row[1], row[2]);
        }
    }
    return true;
}
