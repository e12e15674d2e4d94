// The scanner camera view's arithmetic.
#include "instrument/scanner/scan_camera_view.h"

#include <algorithm>
#include <cstdio>

namespace scan_camera_view {

// Turns scanner frames and model points into positions on the client area and back, and formats
// the status text. One factor per video size scales smaller frames up to full-resolution pixels,
// and the zoom then scales those to the screen. The corner from ImageCorner is what ClickPixel and
// PixelToClient take as their origin, so it must be computed with the same zoom.
int SizeFactor(int sizeIndex) {
    switch (sizeIndex) {
        case 1:
            return 2;
        case 2:
            return 4;
        case 3:
            return 8;
        default:
            return 1;
    }
}

const char* ResolutionText(int sizeIndex) {
    switch (sizeIndex) {
        case 1:
            return "Resolution : 600 x 800";
        case 2:
            return "Resolution : 300 x 400";
        case 3:
            return "Resolution : 150 x 200";
        default:
            return "Resolution : 1200 x 1600";
    }
}

Size DrawnSize(int width, int height, int sizeIndex, double zoom) {
    const double d = SizeFactor(sizeIndex);
    // Adding 0.5 before truncation rounds to the nearest pixel. At zoom 0.5 a 600 x 800 frame
    // (factor 2) and a 150 x 200 frame (factor 8) both give 600 x 800.
    return {static_cast<int>(width * d * zoom + 0.5), static_cast<int>(height * d * zoom + 0.5)};
}

Point ImageCorner(int clientWidth, int clientHeight, double x, double y, double zoom) {
    return {clientWidth / 2 - static_cast<int>(x * zoom + 0.5),
            clientHeight / 2 - static_cast<int>(y * zoom + 0.5)};
}

double ZoomIn(double zoom) {
    return std::min(zoom * 2.0, kMaxZoom);
}

double ZoomOut(double zoom) {
    return std::max(zoom / 2.0, kMinZoom);
}

// Inverse of ImageCorner: a client 800 wide showing x = 600 at zoom 0.5 has corner.x 100, and a
// click at 400 gives (400 - 100) / 0.5 = 600. Clicks outside the image are not clamped.
void ClickPixel(int x, int y, Point corner, double zoom, double& px, double& py) {
    px = (x - corner.x) / zoom;
    py = (y - corner.y) / zoom;
}

bool PointDrawn(double x, double y, double z) {
    // Comparing squares avoids a square root; exactly 1 m is still drawn.
    return x * x + y * y + z * z >= 1.0;
}

Point PixelToClient(double px, double py, int sizeIndex, double zoom, Point corner) {
    const double s = SizeFactor(sizeIndex) * zoom;
    return {static_cast<int>(px * s + corner.x + 0.5), static_cast<int>(py * s + corner.y + 0.5)};
}

std::vector<std::string> StatusLines(int sizeIndex, int frameRate, double h, double v, double zoom,
                                     bool backFace, const std::vector<std::string>& extra) {
    std::vector<std::string> out;
    char line[96];
    out.emplace_back(ResolutionText(sizeIndex));
    std::snprintf(line, sizeof line, "Frame Rate : %d fps", frameRate);
    out.emplace_back(line);
    std::snprintf(line, sizeof line, "HA : %.4lf deg", h);
    out.emplace_back(line);
    std::snprintf(line, sizeof line, "VA : %.4lf deg", v);
    out.emplace_back(line);
    std::snprintf(line, sizeof line, "ZOOM : %.2lf", zoom);
    out.emplace_back(line);
    out.emplace_back(backFace ? "FACE : Back" : "FACE : Front");
    out.insert(out.end(), extra.begin(), extra.end());
    return out;
}

std::vector<std::string> CenterLines(int x, int y) {
    char a[48], b[48];
    std::snprintf(a, sizeof a, "CENTER X : %d", x);
    std::snprintf(b, sizeof b, "CENTER Y : %d", y);
    return {a, b};
}

}  // namespace scan_camera_view
