// The camera view's matrices, apart from the view so that they can be checked on their own.
#pragma once

#include <array>

#include "core/geometry/xyz.h"
#include "orientation/rot/double_rect.h"
#include "views/gl/view_math.h"

class CSingleImage;

// The frustum of the photograph's distortion-free copy placed at `imageRect` (window
// pixels) with `imageZoom` window pixels per image pixel, in a window of width x height.
GLProjection CameraViewProjection(const CSingleImage& image, int width, int height,
                                  const CDRect& imageRect, double imageZoom);
// The model transform (column-major, as OpenGL keeps it) of coordinates relative to the
// projection centre.
std::array<double, 16> CameraViewModelView(const CSingleImage& image);
