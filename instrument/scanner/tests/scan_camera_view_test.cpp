// The scanner camera view's arithmetic: drawn sizes, the reference pixel at the client
// centre, the zoom ladder, clicks back to frame pixels and the points left out.
#include <gtest/gtest.h>

#include "instrument/scanner/scan_camera_view.h"

namespace {

using namespace scan_camera_view;

TEST(ScanCameraView, AFrameKeepsItsFullResolutionSizeOnScreen) {
    struct Case {
        int w, h, index;
        double zoom;
        int dw, dh;
    };
    for (const Case& c : {Case{600, 800, 1, 0.5, 600, 800}, Case{1200, 1600, 0, 0.5, 600, 800},
                          Case{300, 400, 2, 1.0, 1200, 1600}, Case{150, 200, 3, 0.25, 300, 400},
                          Case{600, 800, 1, 4.0, 4800, 6400}}) {
        const Size s = DrawnSize(c.w, c.h, c.index, c.zoom);
        EXPECT_EQ(s.width, c.dw);
        EXPECT_EQ(s.height, c.dh);
    }
}

TEST(ScanCameraView, TheCrosshairPixelLandsAtTheClientCentre) {
    // Zoom 0.5, 600 x 800 frames: the crosshair (600, 800) full resolution.
    const Point corner = ImageCorner(1000, 700, 600, 800, 0.5);
    EXPECT_EQ(corner.x, 500 - 300);
    EXPECT_EQ(corner.y, 350 - 400);
    // Frame pixel (300, 400) of a 600 x 800 frame is full-resolution (600, 800).
    const Point p = PixelToClient(300, 400, 1, 0.5, corner);
    EXPECT_EQ(p.x, 500);
    EXPECT_EQ(p.y, 350);
    // A click at the centre is the crosshair pixel again.
    double px = 0, py = 0;
    ClickPixel(500, 350, corner, 0.5, px, py);
    EXPECT_DOUBLE_EQ(px, 600);
    EXPECT_DOUBLE_EQ(py, 800);
}

TEST(ScanCameraView, ZoomLadderStopsAtFourAndAtAQuarter) {
    double z = kInitialZoom;
    const double up[] = {1, 2, 4, 4};
    for (double expected : up)
        EXPECT_DOUBLE_EQ(z = ZoomIn(z), expected);
    const double down[] = {2, 1, 0.5, 0.25, 0.25};
    for (double expected : down)
        EXPECT_DOUBLE_EQ(z = ZoomOut(z), expected);
}

TEST(ScanCameraView, EveryZoomKeepsTheReferencePixelUnderTheClientCentre) {
    struct Case {
        int clientWidth, clientHeight;
        double x, y;
    };
    for (const Case& c :
         {Case{1000, 700, 600, 800}, Case{401, 299, 613, 797}, Case{640, 480, 0, 1600}}) {
        for (double zoom : {0.25, 0.5, 1.0, 2.0, 4.0}) {
            SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " at " << zoom);
            const Point corner = ImageCorner(c.clientWidth, c.clientHeight, c.x, c.y, zoom);
            double px = 0, py = 0;
            ClickPixel(c.clientWidth / 2, c.clientHeight / 2, corner, zoom, px, py);
            // Within the half screen pixel the corner was rounded by.
            EXPECT_NEAR(px, c.x, 0.5 / zoom);
            EXPECT_NEAR(py, c.y, 0.5 / zoom);
        }
    }
}

TEST(ScanCameraView, PointsWithinAMetreOfTheScannerAreNotDrawn) {
    EXPECT_FALSE(PointDrawn(0, 0, 0));
    EXPECT_FALSE(PointDrawn(0.5, 0.5, 0.5));
    EXPECT_TRUE(PointDrawn(1, 0, 0));
    EXPECT_TRUE(PointDrawn(3, -4, 1));
}

TEST(ScanCameraView, StatusLines) {
    EXPECT_EQ(StatusLines(1, 12, 10.5, -3.25, 0.5, false, CenterLines(600, 800)),
              (std::vector<std::string>{"Resolution : 600 x 800", "Frame Rate : 12 fps",
                                        "HA : 10.5000 deg", "VA : -3.2500 deg", "ZOOM : 0.50",
                                        "FACE : Front", "CENTER X : 600", "CENTER Y : 800"}));
    EXPECT_EQ(StatusLines(3, 0, 0, 0, 4, true, {})[5], "FACE : Back");
    EXPECT_EQ(StatusLines(3, 0, 0, 0, 4, true, {})[0], "Resolution : 150 x 200");
}

}  // namespace
