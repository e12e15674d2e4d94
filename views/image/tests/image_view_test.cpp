// The image view: coordinates, the zoom ladder and its limits, the fit level, the zoom
// read-outs and the marks drawn at three zooms against expected images.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include "platform/base/strings.h"
#include "platform/ui/frame.h"
#include "platform/ui/splitter.h"
#include "views/image/image_doc.h"
#include "views/image/image_frame.h"
#include "views/image/image_view.h"
#include "views/image/tests/image_fixture.h"

namespace {

using imagetest::ImageDocTest;

// A view of the document, sized like a window, as the framework sets one up.
class ViewTest : public ImageDocTest {
protected:
    void SetUp() override {
        ImageDocTest::SetUp();
        ASSERT_TRUE(imagetest::WriteGreyBmp(modelFolder_ + "pic.bmp", 100, 100));
        doc_ = NewDocWithPicture(modelFolder_ + "pic.bmp");
        view_ = new CImageView();
        view_->resize(200, 200);
        doc_->AddView(view_);
        view_->OnInitialUpdate();
        view_->m_bFitToWindow = 0;
    }
    void TearDown() override {
        doc_->RemoveView(view_);
        delete view_;
        doc_.reset();
        ImageDocTest::TearDown();
    }

    QImage Render() {
        view_->Invalidate(true);
        view_->UpdateWindow();
        return view_->backing().copy();
    }

    std::unique_ptr<CImageDoc> doc_;
    CImageView* view_ = nullptr;
};

TEST(ImageZoom, LadderOfTheZoomTool) {
    struct Case {
        double from, in, out;
    };
    const Case cases[] = {
        {1.0, 2.0, 0.5},
        {1.5, 2.0, 1.0},
        {0.6, 1.0, 0.5},
        {96.0, 128.0, 64.0},
        {128.0, 128.0, 64.0},
        {300.0, 128.0, 64.0},
        {0.25, 0.5, 0.125},
        {1.0 / 128, 1.0 / 64, 1.0 / 128},
        {1.0 / 1000, 1.0 / 64, 1.0 / 128},
        {200.0, 128.0, 64.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        EXPECT_EQ(NextZoomIn(c.from), c.in);
        EXPECT_EQ(NextZoomOut(c.from), c.out);
    }
}

TEST_F(ViewTest, ClientToImageExamples) {
    struct Case {
        double zoom;
        platform::Point client;
        double x, y;
    };
    const Case cases[] = {
        {0.5, {101, 51}, 202, 102},  {0.3, {10, 10}, 33, 33},  // below zoom 1 whole pixels
        {3.0, {10, 10}, 3.33, 3.33}, {1.0, {0, 0}, 0, 0},     {2.0, {7, 9}, 3.5, 4.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        ASSERT_TRUE(view_->SetZoom(c.zoom));
        const CXYZ p = view_->ClientToImage(c.client);
        EXPECT_DOUBLE_EQ(p.x, c.x);
        EXPECT_DOUBLE_EQ(p.y, c.y);
    }
    // Scrolled: the scroll position counts in, and the inverse rounds to the nearest pixel.
    ASSERT_TRUE(view_->SetZoom(4.0));
    view_->ScrollToPosition({40, 80});
    const CXYZ p = view_->ClientToImage({10, 10});
    EXPECT_DOUBLE_EQ(p.x, 12.5);
    EXPECT_DOUBLE_EQ(p.y, 22.5);
    EXPECT_EQ(view_->ImageToClient(12.5, 22.5), (platform::Point{10, 10}));
    EXPECT_EQ(view_->ImageToLogical(12.5, 22.5), (platform::Point{50, 90}));
}

TEST_F(ViewTest, ZoomThatWouldOverflowTheScrollRangeIsRefused) {
    doc_->m_image.width = 1000;
    ASSERT_TRUE(view_->SetZoom(2.0));
    EXPECT_FALSE(view_->SetZoom(2147483647.0 / 1000));
    EXPECT_EQ(view_->m_dZoom, 2.0);
    EXPECT_EQ(view_->GetTotalSize().cx, 2000);
    EXPECT_TRUE(view_->SetZoom(2147483646.0 / 1000));

    // The zoom tool says so and keeps the zoom.
    doc_->m_image.width = 100;
    ASSERT_TRUE(view_->SetZoom(1.0));
    doc_->m_image.width = 20000000;
    view_->m_ptLastClick = {10, 10};
    for (int i = 0; i < 7; ++i)
        view_->ZoomInAt();
    EXPECT_EQ(view_->m_dZoom, 64.0);
    ASSERT_FALSE(responder().prompts().empty());
    EXPECT_EQ(responder().prompts().back().text, "Magnification is too large.");
}

TEST_F(ViewTest, FitZoomCentringAndReadOuts) {
    // The client area loses the scroll bars once the picture is larger than the window.
    view_->m_bFitToWindow = 1;
    const platform::Rect client = view_->GetClientRect();
    EXPECT_DOUBLE_EQ(view_->GetFitZoom(), std::min(client.right, client.bottom) / 100.0);

    ASSERT_TRUE(view_->SetZoom(4.0));
    view_->CenterOn(50, 50);
    const platform::Rect after = view_->GetClientRect();
    EXPECT_EQ(view_->GetScrollPosition(),
              (platform::Point{200 - after.right / 2, 200 - after.bottom / 2}));
    ASSERT_TRUE(view_->SetZoom(0.5));  // the scaled picture fits: no scrolling
    view_->CenterOn(50, 50);
    EXPECT_EQ(view_->GetScrollPosition(), (platform::Point{0, 0}));

    std::string full, zoom;
    view_->GetZoomTexts(full, zoom);
    EXPECT_EQ(full, "FULL:0.5");
    EXPECT_EQ(zoom, "ZOOM:0");  // an unsplit view has no zoom view
}

TEST_F(ViewTest, FitToWindowDrawsTheSmallestLevelStillLargerThanTheWindow) {
    doc_->m_pyramid.clear();
    for (int w = 4000, h = 3000; w >= 125; w /= 2, h /= 2) {
        CDibEx level;
        ASSERT_TRUE(level.CreateImage(w, h, 1, 2, true, 0));
        doc_->m_pyramid.push_back(level);
    }
    view_->resize(800 + 20, 600 + 20);
    // The client area, whatever the bars take, is below 1000 x 750 and above 500 x 375.
    EXPECT_EQ(view_->ChooseFitLevel(), 2);
    view_->resize(5000, 4000);
    EXPECT_EQ(view_->ChooseFitLevel(), 0);
}

// Compares a rendering with its expected image; SW_UPDATE_EXPECTED=1 writes it anew.
void ExpectImage(const QImage& actual, const std::string& name) {
    const std::string path = std::string(SW_IMAGE_VIEW_EXPECTED) + "/" + name;
    const QImage got = actual.convertToFormat(QImage::Format_RGB32);
    if (std::getenv("SW_UPDATE_EXPECTED") != nullptr) {
        ASSERT_TRUE(got.save(QString::fromStdString(path)));
        return;
    }
    QImage want(QString::fromStdString(path));
    ASSERT_FALSE(want.isNull()) << path;
    want = want.convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(want.size(), got.size()) << name;
    int differ = 0;
    for (int y = 0; y < got.height(); ++y)
        for (int x = 0; x < got.width(); ++x)
            if (want.pixel(x, y) != got.pixel(x, y))
                ++differ;
    EXPECT_EQ(differ, 0) << name;
}

class MarksTest : public ViewTest {
protected:
    void SetUp() override {
        ViewTest::SetUp();
        CXYZ gcp;
        gcp.name = "G";
        gcp.layer = "GCP";
        model_->m_points.push_back(gcp);
        doc_->m_image.imagePoints.clear();
        CXYZ g;
        g.name = "G";
        g.x = 20;
        g.y = 25;
        CXYZ s;
        s.name = "S";
        s.x = 45.5;
        s.y = 30.25;
        s.selected = 1;
        doc_->m_image.imagePoints = {g, s};
        CXYZ f;
        f.name = "F1";
        f.x = 35;
        f.y = 10;
        doc_->m_image.fiducialMarks = {f};
        doc_->m_rcSelect = {5, 40, 30, 48};
        doc_->SetPending(40, 45);
        // Labels depend on the fonts installed; they are checked apart.
        model_->m_imageDisplaySwitches[0] = 0;
        model_->m_showPointNames = 0;
    }
};

TEST_F(MarksTest, MarksAtThreeZoomsMatchTheirExpectedImages) {
    const struct {
        double zoom;
        const char* file;
    } zooms[] = {{1.0, "marks_zoom1.png"}, {4.0, "marks_zoom4.png"}, {0.5, "marks_zoom0_5.png"}};
    for (const auto& z : zooms) {
        SCOPED_TRACE(z.file);
        ASSERT_TRUE(view_->SetZoom(z.zoom));
        ExpectImage(Render(), z.file);
    }
}

// True when a pixel within one of (x, y) has the colour (edges of curves may fall either way).
bool NearPixel(const QImage& img, int x, int y, QRgb colour) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            if (img.valid(x + dx, y + dy) && img.pixel(x + dx, y + dy) == colour)
                return true;
    return false;
}

TEST_F(MarksTest, MarkGeometryFollowsTheZoom) {
    // At zoom 1 the arms are 15 pixels; at 4 they are 60; at 0.1 the minimum of 5.
    ASSERT_TRUE(view_->SetZoom(1.0));
    QImage img = Render();
    const QRgb yellow = qRgb(255, 255, 0), magenta = qRgb(255, 0, 255), red = qRgb(255, 0, 0);
    EXPECT_EQ(img.pixel(20 - 15, 25), yellow);
    EXPECT_EQ(img.pixel(20 + 14, 25), yellow);
    EXPECT_NE(img.pixel(20 - 17, 25), yellow);
    EXPECT_TRUE(NearPixel(img, 20, 25 + 30, magenta));  // control point circle, radius 30
    EXPECT_FALSE(NearPixel(img, 20, 25 + 26, magenta));
    EXPECT_EQ(img.pixel(44, 30 + 4), red);  // selection square of half side 4 around S
    EXPECT_NE(img.pixel(44, 30 + 6), red);

    ASSERT_TRUE(view_->SetZoom(4.0));
    img = Render();
    EXPECT_EQ(img.pixel(80 - 60, 100), yellow);
    EXPECT_NE(img.pixel(80 - 62, 100), yellow);

    // G alone, which lies at (2, 3) at zoom 0.1.
    doc_->m_image.imagePoints.resize(1);
    doc_->m_image.imagePoints[0].name = "H";  // no control circle over the arms
    doc_->m_image.fiducialMarks.clear();
    doc_->m_rcSelect = {};
    doc_->m_bPending = 0;
    ASSERT_TRUE(view_->SetZoom(0.1));
    img = Render();
    EXPECT_EQ(img.pixel(2, 3 + 4), yellow);
    EXPECT_NE(img.pixel(2, 3 + 6), yellow);
}

TEST_F(MarksTest, LabelBackgroundSaysInHowManyOtherImagesThePointIs) {
    model_->m_imageDisplaySwitches[0] = 1;
    doc_->m_bPending = 0;
    ASSERT_TRUE(view_->SetZoom(1.0));
    // The label of S (at 46, 30) starts 15 pixels right of and below it, on the status
    // colour: the cell's first pixel is leading, never glyph.
    const auto background = [&] { return Render().pixel(46 + 15, 30 + 15); };
    EXPECT_EQ(background(), qRgb(255, 255, 255));
    CImageDoc other1, other2;
    for (CImageDoc* d : {&other1, &other2}) {
        d->m_pModelDoc = model_.get();
        CXYZ s;
        s.name = "S";
        d->m_image.imagePoints = {s};
    }
    other2.m_image.imagePoints[0].name = "T";
    EXPECT_EQ(background(), qRgb(0, 255, 0));
    other2.m_image.imagePoints[0].name = "S";
    EXPECT_EQ(background(), qRgb(255, 255, 0));
}

TEST_F(MarksTest, SwitchesHideImagePointsAndFiducialMarks) {
    ASSERT_TRUE(view_->SetZoom(1.0));
    model_->m_imageDisplaySwitches[1] = 0;
    QImage img = Render();
    EXPECT_NE(img.pixel(20 - 15, 25), qRgb(255, 255, 0));
    EXPECT_EQ(img.pixel(35 + 7, 10 + 7), qRgb(255, 0, 0));  // on the mark's diagonal
    model_->m_imageDisplaySwitches[2] = 0;
    img = Render();
    EXPECT_NE(img.pixel(35 + 7, 10 + 7), qRgb(255, 0, 0));
}

}  // namespace

namespace {

// The image frame split into overview and zoom view.
TEST_F(ImageDocTest, SplitFrameHasAnOverviewAndAZoomView) {
    ASSERT_TRUE(imagetest::WriteGreyBmp(modelFolder_ + "front.bmp", 400, 300));
    auto doc = NewDocWithPicture(modelFolder_ + "front.bmp");
    auto frame = std::make_unique<CImageFrame>();
    platform::CreateContext context;
    context.document = doc.get();
    context.make_view = [] { return new CImageView; };
    ASSERT_TRUE(frame->OnCreateClient(context));
    platform::SplitterWnd* splitter = frame->GetSplitter();
    splitter->resize(806, 400);
    splitter->RecalcLayout();
    auto* overview = dynamic_cast<CImageView*>(splitter->GetView(0, 0));
    ASSERT_NE(overview, nullptr);
    overview->OnInitialUpdate();
    EXPECT_EQ(overview->m_bFitToWindow, 1);  // view 0 fits the picture to its window
    EXPECT_EQ(overview->GetImageView(1), nullptr);

    overview->ArrangeSideBySide();
    ASSERT_EQ(splitter->GetColumnCount(), 2);
    CImageView* zoomView = overview->GetImageView(1);
    ASSERT_NE(zoomView, nullptr);
    EXPECT_EQ(overview->GetImageView(-1), zoomView);
    EXPECT_EQ(zoomView->m_bFitToWindow, 0);
    EXPECT_EQ(zoomView->m_dZoom, 1.0);
    int width0 = 0, min0 = 0;
    splitter->GetColumnInfo(0, width0, min0);
    EXPECT_EQ(width0, 806 / 2);  // half the single column

    // Uneven columns are only evened out.
    splitter->TrackColumnBar(0, 300);
    int width1 = 0, min1 = 0;
    splitter->GetColumnInfo(0, width0, min0);
    splitter->GetColumnInfo(1, width1, min1);
    const int sum = width0 + width1;
    zoomView->ArrangeSideBySide();
    splitter->GetColumnInfo(0, width0, min0);
    EXPECT_EQ(width0, sum / 2);
    EXPECT_EQ(splitter->GetColumnCount(), 2);

    // The overview draws the zoom view's area as the search frame and keeps it.
    QImage shown(overview->GetClientRect().right, overview->GetClientRect().bottom,
                 QImage::Format_RGB32);
    {
        platform::DC dc(&shown, 96);
        overview->OnPrepareDC(dc);
        overview->OnDraw(dc);
    }
    const platform::Rect client = zoomView->GetClientRect();
    EXPECT_EQ(doc->m_ptSearch[1].x, std::min(double(client.right), 399.0));
    EXPECT_EQ(doc->m_ptSearch[1].y, std::min(double(client.bottom), 299.0));
    const platform::Point corner =
        overview->ImageToLogical(doc->m_ptSearch[1].x, doc->m_ptSearch[1].y);
    EXPECT_EQ(shown.pixel(corner.x - 3, corner.y), qRgb(0, 255, 255));

    std::string full, zoom;
    zoomView->GetZoomTexts(full, zoom);
    EXPECT_EQ(full, "FULL:" + platform::Format("%g", overview->m_dZoom));
    EXPECT_EQ(zoom, "ZOOM:1");

    overview->ArrangeStacked();
    EXPECT_EQ(splitter->GetColumnCount(), 1);
    EXPECT_EQ(splitter->GetRowCount(), 2);
    frame.reset();
}

}  // namespace
