// The gradient stage of the feature extractor in one pass over the image: Sobel
// magnitudes, the gradient direction quantised to four classes and non-maximum
// suppression across it.
//
// At an interior pixel, with rows a (above), b and c (below):
//   gy = (a[x-1] + 2 a[x] + a[x+1]) - (c[x-1] + 2 c[x] + c[x+1])
//   gx = (a[x-1] + 2 b[x-1] + c[x-1]) - (a[x+1] + 2 b[x+1] + c[x+1])
//   magnitude = sqrt(gx^2 + gy^2) rounded half up (CExtractFP::sqrt2, the same number)
//   direction = CExtractFP::CalcDeg4d(gx, gy), or CalcDeg4dIs with integerAngles
// and the pixel is a maximum when its magnitude a and those of the two neighbours across
// the direction, b before and c after (NeighboursAcrossEdge), satisfy
//   (a > c && a >= b) || (a == c && a > b).
// Border pixels have magnitude 0 and are no maximum.
#pragma once

#include <cstdint>

// Fills magnitude (uint16, width x height), maxima (1 at a maximum, else 0) and edge (1 at a
// maximum whose magnitude exceeds threshold), and where asked the direction classes (0, 1,
// 2, 3 for 0, 45, 90, 135 degrees; 0 on the border). The image is row-major with rows of
// exactly width bytes; sizes below 3 give all zeros.
void SobelEdges(const uint8_t* image, int width, int height, bool integerAngles, int threshold,
                uint16_t* magnitude, uint8_t* maxima, uint8_t* edge, uint8_t* classes = nullptr);
