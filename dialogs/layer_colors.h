// The 20 colours that layers and contour lines take, by colour index (0x00BBGGRR).
#pragma once

#include <cstdint>

extern const std::uint32_t kLayerColors[20];
