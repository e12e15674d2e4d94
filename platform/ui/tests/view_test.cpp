// The view base: one OnDraw for the screen (scrolled in a metric mapping mode), the
// printed pages and the preview pages; partial invalidation; scrolling codes.
#include <gtest/gtest.h>

#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "image_compare.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view.h"

namespace platform {
namespace {

// A figure 60 x 100 mm drawn in tenths of a millimetre (y up): a frame, a blue disc in
// the upper half, a red hatched block and a green diagonal in the lower half. Printed
// on two pages, the upper and the lower half, each at its true size.
class FigureView : public ScrollView {
public:
    static constexpr int kWidth = 600, kHeight = 1000, kPageHeight = 500;

    FigureView() {
        SetScrollSizes(MM_LOMETRIC, Size{kWidth, kHeight}, Size{}, Size{50, 50});
        EnablePrintCommands();
    }

    bool OnPreparePrinting(PrintInfo& info) override {
        info.SetMaxPage(2);
        calls.push_back("prepare");
        return true;
    }
    void OnBeginPrinting(DC& dc, PrintInfo& info) override {
        calls.push_back(std::string(info.preview ? "begin preview" : "begin") +
                        (dc.IsPrinting() ? " printing" : ""));
    }
    void OnPrepareDC(DC& dc, PrintInfo* info) override {
        ScrollView::OnPrepareDC(dc, info);
        if (info) {
            // Page n shows the n-th half, 2 cm from the paper's top-left corner.
            const Point margin = dc.LPtoDP(Point{200, -200});
            const Size half = dc.LPtoDP(Size{0, kPageHeight});
            dc.SetViewportOrg(margin.x, margin.y - (info->current_page - 1) * half.cy);
            dc.IntersectClipRect(Rect{-10, -(info->current_page - 1) * kPageHeight + 10,
                                      kWidth + 10, -info->current_page * kPageHeight - 10});
        }
    }
    void OnDraw(DC& dc) override {
        ++draws;
        printing_draws += dc.IsPrinting() ? 1 : 0;
        last_clip = dc.GetClipBox();
        dc.SelectObject(Pen(PS_SOLID, 10, Rgb(0, 0, 0)));
        dc.SelectObject(Brush::MakeHollow());
        dc.Rectangle(0, 0, kWidth, -kHeight);
        dc.SelectObject(Pen(PS_NULL, 0, 0));
        dc.SelectObject(Brush::MakeSolid(Rgb(0, 0, 200)));
        dc.Ellipse(100, -100, 500, -400);
        dc.SetBkMode(OPAQUE);
        dc.SetBkColor(Rgb(255, 255, 200));
        dc.SelectObject(Pen(PS_SOLID, 0, Rgb(200, 0, 0)));
        dc.SelectObject(Brush::MakeHatch(HS_DIAGCROSS, Rgb(200, 0, 0)));
        dc.Rectangle(100, -550, 500, -750);
        dc.SelectObject(Pen(PS_SOLID, 20, Rgb(0, 120, 0)));
        dc.MoveTo(50, -800);
        dc.LineTo(550, -950);
    }

    std::vector<std::string> calls;
    int draws = 0;
    int printing_draws = 0;
    Rect last_clip;
};

class ViewTest : public testing::UiTest {};

TEST_F(ViewTest, OneOnDrawScrollsPrintsTwoPagesToPdfAndPreviews) {
    FigureView view;
    view.resize(140, 120);
    view.show();
    // 60 x 100 mm at 96 dpi is 227 x 378 pixels: both bars are needed.
    EXPECT_FALSE(view.vertical_bar()->isHidden());
    EXPECT_FALSE(view.horizontal_bar()->isHidden());
    view.ScrollToPosition(Point{100, -500});
    EXPECT_EQ(view.GetDeviceScrollPosition(), (Point{38, 189}));
    EXPECT_EQ(view.GetScrollPosition(), (Point{101, -500}));
    view.UpdateWindow();
    testing::ExpectImage(view.backing(), "view_scrolled.png");

    // The preview: the same cycle, each page an image of A4 at 20 dpi.
    const std::vector<QImage> preview = RenderPreviewPages(view, 20);
    ASSERT_EQ(preview.size(), 2u);
    testing::ExpectImage(preview[0], "view_page1.png");
    testing::ExpectImage(preview[1], "view_page2.png");
    EXPECT_EQ(view.calls, (std::vector<std::string>{"prepare", "begin preview printing"}));

    // The PDF: the same pages, read back by an independent renderer.
    const std::string pdf = temp_dir() + "figure.pdf";
    ASSERT_EQ(PrintToPdf(view, pdf, 300), 2);
    const std::string prefix = temp_dir() + "figure";
    ASSERT_EQ(std::system(("pdftoppm -r 20 -png '" + pdf + "' '" + prefix + "'").c_str()), 0);
    for (int page = 1; page <= 2; ++page) {
        QImage img(QString::fromStdString(prefix + "-" + std::to_string(page) + ".png"));
        ASSERT_FALSE(img.isNull()) << "page " << page;
        // The renderer smooths edges: compare with the preview, edges allowed to differ.
        ASSERT_EQ(img.size(), preview[size_t(page - 1)].size());
        EXPECT_LT(testing::CountDifferentPixels(img, preview[size_t(page - 1)], 90),
                  img.width() * img.height() / 50)
            << "page " << page;
    }
    EXPECT_FALSE(std::filesystem::exists(prefix + "-3.png"));
    EXPECT_EQ(view.printing_draws, 4);  // two preview pages, two printed pages
    EXPECT_GE(view.draws, 5);
}

TEST_F(ViewTest, InvalidatingARectangleRedrawsOnlyThatPart) {
    FigureView view;
    view.resize(140, 120);
    view.show();
    view.UpdateWindow();
    {
        ClientDC dc(&view);
        dc.FillSolidRect(Rect{0, 0, 140, 120}, Rgb(10, 20, 30));
    }
    const Rect part{20, 30, 60, 50};
    view.InvalidateRect(&part, true);
    EXPECT_EQ(view.GetUpdateRect(), part);
    view.UpdateWindow();
    EXPECT_TRUE(view.GetUpdateRect().IsEmpty());
    // Drawing was clipped to the part (the clip box is logical: 0.1 mm, y up).
    ClientDC probe(&view);
    view.OnPrepareDC(probe, nullptr);
    Rect logical = probe.DPtoLP(part);
    logical.Normalize();
    EXPECT_EQ(view.last_clip, logical);
    EXPECT_EQ(probe.GetPixel(probe.DPtoLP(Point{5, 5}).x, probe.DPtoLP(Point{5, 5}).y),
              Rgb(10, 20, 30));
    const QRgb inside = view.backing().pixel(25, 35);
    EXPECT_NE(inside & 0xFFFFFF, 0x0A141Eu);
}

// Records scroll codes; like the GDI 3D view it ignores thumb tracking.
class CodeView : public ScrollView {
public:
    CodeView() { SetScrollSizes(MM_TEXT, Size{1000, 2000}, Size{100, 200}, Size{10, 20}); }
    bool OnScroll(unsigned code, unsigned pos, bool do_scroll) override {
        codes.push_back(code);
        if ((code >> 8 & 0xFF) == SB_THUMBTRACK)
            return false;
        return ScrollView::OnScroll(code, pos, do_scroll);
    }
    std::vector<unsigned> codes;
};

TEST_F(ViewTest, ScrollCodesLinesPagesWheelAndClamping) {
    CodeView view;
    view.resize(300, 300);
    view.show();
    const unsigned none = SB_NONE;
    struct Case {
        unsigned code;
        unsigned pos;
        Point expect;
    } cases[] = {
        {MakeScrollCode(none, SB_LINEDOWN), 0, {0, 20}},
        {MakeScrollCode(none, SB_PAGEDOWN), 0, {0, 220}},
        {MakeScrollCode(SB_LINEDOWN, none), 0, {10, 220}},
        {MakeScrollCode(none, SB_THUMBTRACK), 900, {10, 220}},  // ignored by the view
        {MakeScrollCode(none, SB_BOTTOM), 0, {10, 2000 - view.vertical_bar()->height()}},
        {MakeScrollCode(none, SB_PAGEDOWN), 0, {10, 2000 - view.vertical_bar()->height()}},
        {MakeScrollCode(SB_TOP, SB_TOP), 0, {0, 0}},
        {MakeScrollCode(none, SB_LINEUP), 0, {0, 0}},
    };
    for (const Case& c : cases) {
        view.OnScroll(c.code, c.pos, true);
        EXPECT_EQ(view.GetDeviceScrollPosition(), c.expect) << std::hex << c.code;
    }
    // The bar's own buttons reach OnScroll as codes; the thumb follows the view.
    view.vertical_bar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(view.codes.back(), MakeScrollCode(none, SB_LINEDOWN));
    EXPECT_EQ(view.vertical_bar()->value(), 20);
    // One wheel notch down: three lines.
    QWheelEvent wheel(QPointF(50, 50), view.mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&view, &wheel);
    EXPECT_EQ(view.GetDeviceScrollPosition(), (Point{0, 80}));
}

}  // namespace
}  // namespace platform
