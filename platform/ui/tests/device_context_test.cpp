// Drawing through the device context, compared with small expected images kept beside the tests:
// every mapping mode, XOR rubber bands, line end pixels, bottom-up DIBs, memory blits, clip
// regions and fonts.
#include <gtest/gtest.h>

#include <QImage>

#include "image_compare.h"
#include "platform/ui/device_context.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view.h"

namespace platform {
namespace {

using testing::ExpectImage;

class DcTest : public ::testing::Test {
protected:
    void SetUp() override { testing::EnsureQtApplication(); }
};

// The same figure in logical units: a frame, a filled triangle, a hatched ellipse, a
// diagonal and a pixel, on a square of `s` units; `sy` -1 for the modes whose y
// grows upward.
void DrawFigure(DC& dc, int s, int sy) {
    auto P = [&](int x, int y) { return Point{x * s / 100, sy * y * s / 100}; };
    dc.SelectObject(Pen(PS_SOLID, 0, Rgb(0, 0, 0)));
    dc.SelectObject(Brush::MakeHollow());
    dc.Rectangle(P(5, 5).x, P(5, 5).y, P(95, 95).x, P(95, 95).y);
    dc.SelectObject(Pen(PS_SOLID, 0, Rgb(255, 0, 0)));
    dc.SelectObject(Brush::MakeSolid(Rgb(0, 0, 255)));
    dc.Polygon({P(15, 15), P(85, 15), P(50, 80)});
    dc.SelectObject(Pen(PS_NULL, 0, 0));
    dc.SetBkMode(TRANSPARENT);
    dc.SelectObject(Brush::MakeHatch(HS_CROSS, Rgb(0, 160, 0)));
    dc.Ellipse(P(55, 55).x, P(55, 55).y, P(90, 90).x, P(90, 90).y);
    dc.SelectObject(Pen(PS_SOLID, 0, Rgb(255, 0, 255)));
    dc.MoveTo(P(5, 95).x, P(5, 95).y);
    dc.LineTo(P(95, 5).x, P(95, 5).y);
    dc.SetPixel(P(50, 40).x, P(50, 40).y, Rgb(0, 0, 0));
}

QImage White(int w = 64, int h = 64) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

TEST_F(DcTest, FigureInEachMappingMode) {
    struct Case {
        const char* name;
        std::function<void(DC&)> prepare;
        int size, sign;
    };
    const std::vector<Case> cases = {
        {"map_text.png", [](DC& dc) { dc.SetMapMode(MM_TEXT); }, 64, 1},
        // 0.1 mm at 96 dpi: 160 units are 60 pixels; y grows upward from the top.
        {"map_lometric.png", [](DC& dc) { dc.SetMapMode(MM_LOMETRIC); }, 160, -1},
        // Isotropic: the 64 x 32 viewport shrinks to 32 x 32, centred by its origin.
        {"map_isotropic.png",
         [](DC& dc) {
             dc.SetMapMode(MM_ISOTROPIC);
             dc.SetWindowExt(100, 100);
             dc.SetViewportExt(64, -32);
             dc.SetViewportOrg(16, 48);
         },
         100, 1},
        // Anisotropic: 64 wide, 48 high, y up from row 56, the window shifted by 10.
        {"map_anisotropic.png",
         [](DC& dc) {
             dc.SetMapMode(MM_ANISOTROPIC);
             dc.SetWindowExt(100, 100);
             dc.SetViewportExt(64, -48);
             dc.SetViewportOrg(0, 56);
             dc.SetWindowOrg(-10, 0);
         },
         90, 1},
    };
    for (const Case& c : cases) {
        QImage img = White();
        {
            DC dc(&img, kScreenDpi);
            c.prepare(dc);
            DrawFigure(dc, c.size, c.sign);
        }
        ExpectImage(img, c.name);
    }
}

TEST_F(DcTest, MappingOfPointsBothWays) {
    QImage img = White();
    DC dc(&img, kScreenDpi);
    dc.SetMapMode(MM_LOMETRIC);
    EXPECT_EQ(dc.LPtoDP(Point{254, -254}), (Point{96, 96}));  // one inch
    EXPECT_EQ(dc.DPtoLP(Point{96, 96}), (Point{254, -254}));
    dc.SetWindowExt(1, 1);  // ignored outside the scalable modes
    EXPECT_EQ(dc.GetWindowExt(), (Size{254, 254}));
    dc.SetMapMode(MM_ISOTROPIC);
    dc.SetWindowExt(200, 100);
    dc.SetViewportExt(100, 100);
    EXPECT_EQ(dc.GetViewportExt(), (Size{100, 50}));
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(10, 10);
    dc.SetViewportExt(30, -20);
    dc.SetViewportOrg(5, 50);
    dc.SetWindowOrg(1, 1);
    EXPECT_EQ(dc.LPtoDP(Point{2, 2}), (Point{8, 48}));
    EXPECT_EQ(dc.DPtoLP(Point{8, 48}), (Point{2, 2}));
    EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSY), 96);
    EXPECT_EQ(dc.GetDeviceCaps(HORZRES), 64);
}

// A view whose painting draws a background the rubber band is drawn over.
class BandView : public View {
protected:
    void OnDraw(DC& dc) override {
        dc.FillSolidRect(Rect{0, 0, 64, 64}, Rgb(40, 90, 160));
        dc.SelectObject(Brush::MakeSolid(Rgb(250, 200, 0)));
        dc.SelectObject(Pen(PS_SOLID, 2, Rgb(0, 0, 0)));
        dc.Ellipse(8, 8, 56, 56);
    }
};

TEST_F(DcTest, XorRubberBandDrawnAndUndrawn) {
    BandView view;
    view.resize(64, 64);
    view.UpdateWindow();
    const QImage before = view.backing().copy();
    auto band = [&] {
        ClientDC dc(&view);
        dc.SetROP2(R2_XORPEN);
        dc.SelectObject(Pen(PS_SOLID, 0, Rgb(255, 255, 255)));
        dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(12, 20, 52, 44);
        dc.MoveTo(12, 20);
        dc.LineTo(52, 44);
    };
    band();
    ExpectImage(view.backing(), "xor_band.png");
    EXPECT_EQ(testing::CountDifferentPixels(testing::Render(view), view.backing(), 0), 0);
    band();
    EXPECT_EQ(view.backing(), before);
}

TEST_F(DcTest, LinesLeaveOutTheirEndPixel) {
    QImage img = White(8, 4);
    DC dc(&img, kScreenDpi);
    dc.MoveTo(1, 1);
    dc.LineTo(5, 1);
    EXPECT_EQ(dc.GetPixel(4, 1), Rgb(0, 0, 0));
    EXPECT_EQ(dc.GetPixel(5, 1), Rgb(255, 255, 255));
    EXPECT_EQ(dc.GetCurrentPosition(), (Point{5, 1}));
}

TEST_F(DcTest, BottomUpDibIsDrawnUprightAndMirroredWithAFlippedMapping) {
    // 2 x 2 pixels, 24 bits: bottom row red, green; top row blue, white (rows padded to 8).
    const unsigned char bits[] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
    BitmapInfoHeader h;
    h.biWidth = 2;
    h.biHeight = 2;
    QImage img = White(4, 4);
    DC dc(&img, kScreenDpi);
    ASSERT_EQ(dc.StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, bits, h, nullptr, SRCCOPY), 2);
    EXPECT_EQ(dc.GetPixel(0, 0), Rgb(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(3, 0), Rgb(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(0, 3), Rgb(255, 0, 0));
    // The same rows under a y-up mapping land the other way up.
    dc.SetMapMode(MM_ANISOTROPIC);
    dc.SetWindowExt(1, 1);
    dc.SetViewportExt(1, -1);
    dc.SetViewportOrg(0, 4);
    dc.StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, bits, h, nullptr, SRCCOPY);
    dc.SetMapMode(MM_TEXT);
    dc.SetViewportOrg(0, 0);
    EXPECT_EQ(dc.GetPixel(0, 0), Rgb(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(0, 3), Rgb(0, 0, 255));
    h.biBitCount = 4;
    EXPECT_EQ(dc.StretchDIBits(0, 0, 4, 4, 0, 0, 2, 2, bits, h, nullptr, SRCCOPY), 0);
}

TEST_F(DcTest, MemoryContextBlitsAndClipRegions) {
    Bitmap bmp(8, 8, Rgb(255, 0, 0));
    auto mem = DC::CreateCompatibleDC(nullptr);
    mem->SelectObject(&bmp);
    mem->SetPixel(0, 0, Rgb(0, 255, 0));
    QImage img = White(16, 16);
    DC dc(&img, kScreenDpi);
    Region clip = Region::FromPolygon({{0, 0}, {16, 0}, {0, 16}}, ALTERNATE);
    dc.SelectClipRgn(&clip);
    ASSERT_TRUE(dc.BitBlt(0, 0, 16, 16, nullptr, 0, 0, WHITENESS));
    dc.StretchBlt(0, 0, 16, 16, mem.get(), 0, 0, 8, 8, SRCCOPY);
    EXPECT_EQ(dc.GetPixel(0, 0), Rgb(0, 255, 0));
    EXPECT_EQ(dc.GetPixel(1, 1), Rgb(0, 255, 0));  // stretched twice
    EXPECT_EQ(dc.GetPixel(4, 2), Rgb(255, 0, 0));
    EXPECT_EQ(dc.GetPixel(14, 14), Rgb(255, 255, 255));  // outside the clip
    dc.SelectClipRgn(nullptr);
    dc.BitBlt(0, 0, 16, 16, mem.get(), 0, 0, SRCINVERT);
    EXPECT_EQ(dc.GetPixel(2, 2), Rgb(0, 0, 0));          // red over red
    EXPECT_EQ(dc.GetPixel(14, 14), Rgb(255, 255, 255));  // beyond the source: unchanged
}

TEST_F(DcTest, FontsFromStoredRecordsAndTextAlignment) {
    struct Record {
        int lfHeight = -20, lfWidth = 0, lfEscapement = 0, lfOrientation = 0, lfWeight = 700;
        int lfItalic = 0, lfUnderline = 0, lfStrikeOut = 0, lfCharSet = 128, lfPitchAndFamily = 18;
        const char* lfFaceName = "System";
    } rec;
    Font f = Font::FromRecord(rec);
    EXPECT_EQ(f.height, -20);
    EXPECT_EQ(f.weight, 700);
    QImage img = White(200, 40);
    DC dc(&img, kScreenDpi);
    dc.SelectObject(f);
    Size ext = dc.GetTextExtent("Wide text");
    EXPECT_GT(ext.cx, 40);
    EXPECT_GE(ext.cy, 20);
    dc.SetTextAlign(TA_RIGHT | TA_BOTTOM);
    dc.SetBkMode(OPAQUE);
    dc.SetBkColor(Rgb(255, 255, 0));
    dc.TextOut(190, 35, "Wide text");
    // Right and bottom aligned: the opaque box ends at the reference point.
    EXPECT_EQ(dc.GetPixel(189, 34), Rgb(255, 255, 0));
    EXPECT_EQ(dc.GetPixel(191, 34), Rgb(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(189, 36), Rgb(255, 255, 255));
    EXPECT_EQ(dc.GetPixel(190 - ext.cx - 2, 30), Rgb(255, 255, 255));
}

}  // namespace
}  // namespace platform
