#include "exchange/dxf/palette.h"

namespace {

constexpr uint32_t kPalette[20] = {
    0xFFFFFF, 0x0000FF, 0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF,
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080,
    0x808080, 0xC0C0C0, 0xC0DCC0, 0xF0CAA6, 0xF0FBFF, 0xA4A0A0,
};

}  // namespace

uint32_t GetPaletteColor(unsigned index) {
    return index < 20 ? kPalette[index] : 0;
}
