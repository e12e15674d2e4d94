// The arithmetic of the scanner camera's live view without a window: the drawn size of a
// frame at a zoom, where its corner lies so that the reference pixel sits at the client
// centre, the zoom steps, the full-resolution pixel under a click, which model points are
// drawn and where, and the status lines.
#pragma once

#include <string>
#include <vector>

namespace scan_camera_view {

inline constexpr double kMinZoom = 0.25, kMaxZoom = 4.0, kInitialZoom = 0.5;

// 1, 2, 4, 8 for the video sizes 0 (1200 x 1600) .. 3 (150 x 200): a frame keeps the size of
// 1200 x 1600 on screen.
int SizeFactor(int sizeIndex);
const char* ResolutionText(int sizeIndex);

struct Size {
    int width = 0, height = 0;
};
struct Point {
    int x = 0, y = 0;
};

// (width x d x zoom + 0.5, height x d x zoom + 0.5), truncated.
Size DrawnSize(int width, int height, int sizeIndex, double zoom);
// The top-left corner that puts full-resolution pixel (x, y) at the client centre.
Point ImageCorner(int clientWidth, int clientHeight, double x, double y, double zoom);
// A left click in zoom mode doubles (at most 4), a right click halves (at least 0.25).
double ZoomIn(double zoom);
double ZoomOut(double zoom);
// The full-resolution pixel under a client position.
void ClickPixel(int x, int y, Point corner, double zoom, double& px, double& py);
// A model point is drawn only 1 m or more from the scanner (the origin).
bool PointDrawn(double x, double y, double z);
// The client position of a frame pixel (the frame at its own size index).
Point PixelToClient(double px, double py, int sizeIndex, double zoom, Point corner);

// The status block: resolution, frame rate, angles, zoom, face, then the extra lines.
std::vector<std::string> StatusLines(int sizeIndex, int frameRate, double h, double v, double zoom,
                                     bool backFace, const std::vector<std::string>& extra);
// The plotting lines "CENTER X : %d" and "CENTER Y : %d".
std::vector<std::string> CenterLines(int x, int y);

}  // namespace scan_camera_view
