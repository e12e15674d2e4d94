/*
 * Packs twenty fixed RGB triples into a constant table.
 */
#include "dialogs/layer_colors.h"

namespace {
// Red goes in the low byte: C(255, 128, 0) gives 0x000080FF.
constexpr std::uint32_t C(int r, int g, int b) {
    return std::uint32_t(r) | std::uint32_t(g) << 8 | std::uint32_t(b) << 16;
}
}  // namespace

const std::uint32_t kLayerColors[20] = {
    C(255, 255, 255), C(255, 0, 0),     C(255, 255, 0),   C(0, 255, 0),     C(0, 255, 255),
    C(0, 0, 255),     C(255, 0, 255),   C(0, 0, 0),       C(0, 0, 128),     C(0, 128, 0),
    C(0, 128, 128),   C(128, 0, 0),     C(128, 0, 128),   C(128, 128, 0),   C(128, 128, 128),
    C(192, 192, 192), C(192, 220, 192), C(166, 202, 240), C(255, 251, 240), C(160, 160, 164),
};
