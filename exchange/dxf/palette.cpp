/*
 * Table lookup whose single comparison also turns converted negative indices into 0.
 */
#include "exchange/dxf/palette.h"

#include "dialogs/layer_colors.h"

uint32_t GetPaletteColor(unsigned index) {
    return index < 20 ? kLayerColors[index] : 0;
}
