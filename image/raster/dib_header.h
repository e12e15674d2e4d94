// Windows bitmap (DIB) records and the helpers that read a packed image: a header (the
// 40-byte info header or the old 12-byte core header), its colour table and the pixel rows,
// contiguous in memory. The records are the platform's; the measuring functions are the
// packed-image functions shared with Lensfit.
#pragma once

#include <cstdint>

#include "calib/image/packed_dib.h"
#include "platform/base/bitmap_header.h"

using platform::BitmapCoreHeader;
using platform::BitmapInfoHeader;
using platform::DibRowStride;
using platform::kBmpFileHeaderSize;
using platform::kBmpInfoHeaderSize;
using platform::RgbQuad;

using lensfit::DibHeight;
using lensfit::DibNumColors;
using lensfit::DibPaletteSize;
using lensfit::DibWidth;
using lensfit::FindDibBits;
