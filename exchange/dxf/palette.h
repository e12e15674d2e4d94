// The fixed 20-colour palette that layer colour indices refer to (the table of
// dialogs/layer_colors.h), shared by the 3D views, the image views and the drawing code.
#pragma once

#include <cstdint>

// The colour (0x00BBGGRR) of a palette index 0 to 19: 0 white, 1 red, 2 yellow, 3 green,
// 4 cyan, 5 blue, 6 magenta, 7 black, then navy, dark green, teal, maroon, purple, olive,
// grey, silver, pale green, sky blue, cream and medium grey; 0 (black) for any other index.
uint32_t GetPaletteColor(unsigned index);
