// What the model view prints and saves of its picture on a real X display (Xvfb with Mesa):
// the captured image against the frame on the screen, screenshots as JPEG read back by an
// independent decoder or as BMP, the names proposed in the model's screenshot folder, the
// page a PDF printer receives, read by an independent PDF tool, and the place of the picture
// on a page above its title.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "image/raster/dib.h"
#include "model/doc/mensura_doc.h"
#include "platform/base/prompt.h"
#include "platform/ui/printing.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/view.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/fake_host.h"
#include "views/gl/tests/render_support.h"

namespace {

using namespace glrender;

// The output of a command line; empty when it failed.
std::string CaptureCommand(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            out.append(buffer, n);
        if (pclose(pipe) != 0)
            out.clear();
    }
    return out;
}

// The mean channel difference between two images of the same size; 256 when the sizes
// differ.
double MeanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 256.0;
    double sum = 0.0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// The largest channel difference between two images of the same size; 256 when the sizes
// differ.
int LargestDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size())
        return 256;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

QImage DibToImage(const CDib& dib) {
    QImage out(dib.Width(), dib.Height(), QImage::Format_RGB32);
    for (int y = 0; y < dib.Height(); ++y)
        for (int x = 0; x < dib.Width(); ++x) {
            std::uint8_t bgr[3] = {0, 0, 0};
            dib.GetPixel(bgr, x, y, 4);
            out.setPixel(x, y, qRgb(bgr[2], bgr[1], bgr[0]));
        }
    return out;
}

class GLCapture : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_modelFolder = dir_.File("model") + "/";
        std::filesystem::create_directories(doc_->m_modelFolder);
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;
        CLayer layer;
        layer.name = "SURFACE";
        layer.colour = 3;
        doc_->m_layers = {layer};
        // A green square over the left part of a wide view, so that the picture is not
        // symmetric.
        auto tin = std::make_unique<CTin>();
        tin->layer = "SURFACE";
        tin->AddPoint(0, 0, 0);
        tin->AddPoint(6, 0, 0);
        tin->AddPoint(6, 4, 0);
        tin->AddPoint(0, 4, 0);
        tin->AddTriangle(0, 1, 2);
        tin->AddTriangle(0, 2, 3);
        doc_->m_tins.push_back(std::move(tin));
        doc_->m_points = {CXYZ("P", 12, 4, 0)};
        app_.colors[7] = 0xC0C0C0;
        host_.settings = &app_;
        CGLView::SetHost(&host_);
        view_ = std::make_unique<CapturingView>();
        doc_->AddView(view_.get());
        view_->resize(300, 160);
        view_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        const size_t before = view_->frames.size();
        view_->OnTimer(CGLView::kTimerId);
        ASSERT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
    }
    void TearDown() override {
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
        CGLView::SetHost(nullptr);
    }

    testsupport::TempDir dir_;
    CModelSettings settings_;
    AppSettings app_;
    FakeGLHost host_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<CapturingView> view_;
};

TEST_F(GLCapture, TheCapturedImageIsTheFrameOnTheScreen) {
    const QImage frame = view_->frames.back();
    CDib image;
    ASSERT_TRUE(view_->RenderToImage(image));
    EXPECT_EQ(image.GetBitCount(), 24);
    EXPECT_EQ(LargestDifference(DibToImage(image), frame), 0);
    // The limits of the moving frame are back.
    EXPECT_EQ(view_->m_maxMovingTriangles, 200000);
    EXPECT_EQ(view_->m_maxMovingPoints, 200000);
}

TEST_F(GLCapture, AJpgNameInAnyCaseWritesJpegAndEveryOtherNameBmp) {
    CDib image;
    ASSERT_TRUE(view_->RenderToImage(image));
    const QImage frame = view_->frames.back();
    struct Case {
        const char* name;
        bool jpeg;
    } cases[] = {{"shot.JPG", true}, {"shot.jpg", true}, {"shot.jpeg", false}, {"shot.bmp", false}};
    for (const Case& c : cases) {
        const std::string path = dir_.File(c.name);
        ASSERT_TRUE(CGLView::WriteScreenshot(image, path)) << c.name;
        const std::string bytes = testsupport::ReadFileBytes(path);
        ASSERT_GE(bytes.size(), 2u) << c.name;
        const char magic[2] = {bytes[0], bytes[1]};
        if (!c.jpeg) {
            EXPECT_EQ(std::string(magic, 2), "BM") << c.name;
            continue;
        }
        EXPECT_EQ(std::uint8_t(magic[0]), 0xFF) << c.name;
        EXPECT_EQ(std::uint8_t(magic[1]), 0xD8) << c.name;
        // The independent decoder reads the view's pixels (quality 100; the colour edges
        // soften with the halved chroma).
        const std::string ppm = dir_.File("decoded.ppm");
        ASSERT_EQ(std::system(("djpeg -pnm -outfile '" + ppm + "' '" + path + "'").c_str()), 0);
        const QImage decoded(QString::fromStdString(ppm));
        ASSERT_FALSE(decoded.isNull());
        EXPECT_LT(MeanDifference(decoded, frame), 2.0) << c.name;
    }
}

TEST_F(GLCapture, TheProposedScreenshotNameTakesTheFirstFreeNumber) {
    const std::string folder = dir_.File("shots") + "/";
    struct Case {
        std::vector<int> present;
        const char* want;
    } cases[] = {
        {{}, "screen000.bmp"},
        {{0, 1}, "screen002.bmp"},
        {{0, 2}, "screen001.bmp"},
        {{1}, "screen000.bmp"},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        for (int n : c.present) {
            char name[32];
            std::snprintf(name, sizeof name, "screen%03d.bmp", n);
            testsupport::WriteFileBytes(folder + name, "x");
        }
        EXPECT_EQ(CGLView::ProposeScreenshotName(folder), folder + c.want);
    }
}

TEST_F(GLCapture, APdfPrinterReceivesOnePageThatAnIndependentToolReads) {
    if (std::system("which pdfinfo pdftoppm > /dev/null 2>&1") != 0)
        GTEST_SKIP() << "no pdfinfo";
    doc_->m_printTitle = "Courtyard";
    const std::string pdf = dir_.File("print.pdf");
    ASSERT_EQ(platform::PrintToPdf(*view_, pdf, 150), 1);
    const std::string info = CaptureCommand("pdfinfo '" + pdf + "'");
    const std::regex pages("Pages: +1\\n"),
        size("Page size: +595(\\.[0-9]+)? x 84[12](\\.[0-9]+)? pts");
    EXPECT_TRUE(std::regex_search(info, pages)) << info;
    EXPECT_TRUE(std::regex_search(info, size)) << info;
    // The page at 20 dpi: the green square in the upper part of the page, the page's
    // lower part white.
    const std::string prefix = dir_.File("page");
    ASSERT_EQ(std::system(("pdftoppm -r 20 -png '" + pdf + "' '" + prefix + "'").c_str()), 0);
    const QImage page(QString::fromStdString(prefix + "-1.png"));
    ASSERT_FALSE(page.isNull());
    int green = 0, lowerNonWhite = 0;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const QRgb p = page.pixel(x, y);
            if (qGreen(p) > 180 && qRed(p) < 90 && qBlue(p) < 90)
                ++green;
            if (y > page.height() * 3 / 4 && (qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200))
                ++lowerNonWhite;
        }
    EXPECT_GT(green, 50);
    EXPECT_EQ(lowerNonWhite, 0);
    EXPECT_EQ(view_->m_printImage, nullptr) << "the printed image is freed at the end";
}

TEST_F(GLCapture, ThePictureFillsThePageWidthOrItsUsableHeightAboveTheTitle) {
    struct Case {
        int pageW, pageH, title, imageW, imageH;
        bool titled;
        CGLView::PrintPlacement want;
    } cases[] = {
        // A wide view on a portrait page: the page's width, centred in the space above the
        // title line.
        {1000, 1400, 40, 300, 150, true, {0, (1360 - 500) / 2, 1000, 500}},
        {1000, 1400, 40, 300, 150, false, {0, (1400 - 500) / 2, 1000, 500}},
        // A tall view: the usable height, centred across.
        {1000, 1400, -40, 150, 300, true, {(1000 - 680) / 2, 0, 680, 1360}},
        // A square view counts as tall.
        {1400, 1000, 0, 200, 200, false, {200, 0, 1000, 1000}},
    };
    for (const Case& c : cases) {
        const CGLView::PrintPlacement p =
            CGLView::PlacePrintImage(c.pageW, c.pageH, c.title, c.titled, c.imageW, c.imageH);
        EXPECT_EQ(p.x, c.want.x) << c.imageW << "x" << c.imageH;
        EXPECT_EQ(p.y, c.want.y) << c.imageW << "x" << c.imageH;
        EXPECT_EQ(p.width, c.want.width) << c.imageW << "x" << c.imageH;
        EXPECT_EQ(p.height, c.want.height) << c.imageW << "x" << c.imageH;
    }
}

TEST_F(GLCapture, PrintingTheMapOutsideThe2DMapAsksToSwitchFirst) {
    platform::RecordingPrompts prompts;
    view_->m_printTarget = 1;
    view_->PrintToTarget(false);
    ASSERT_EQ(prompts.shown().size(), 1u);
    EXPECT_EQ(prompts.shown()[0].text, "Please switch to the 2D Map mode, and retry this command.");
}

// A map view of the document that only records the print messages it receives, and a
// program that knows it as the model's map view.
class RecordingMapView : public platform::View {
public:
    RecordingMapView() {
        for (unsigned m : {0x425u, 0x428u})
            OnMessage(m, [this, m](platform::WParam, platform::LParam) {
                received.push_back(m);
                return platform::LResult(0);
            });
    }
    std::vector<unsigned> received;
};

struct MapKinds : CModelHost {
    bool IsViewOfKind(const platform::View& view, ViewKind kind) const override {
        return kind == ViewKind::Map && dynamic_cast<const RecordingMapView*>(&view);
    }
    void PrepareMapViewForPrint(platform::View&, const CPolyline* area, bool created) override {
        prepared.push_back({area != nullptr, created});
        areaVertices.push_back(area ? area->GetCount() : 0);
    }
    bool IsMapViewPrinting(const platform::View&) const override { return printing; }
    std::vector<std::pair<bool, bool>> prepared;
    std::vector<int> areaVertices;
    bool printing = false;
};

TEST_F(GLCapture, PrintingInThe2DMapGoesToTheMapViewsAndNotThroughThisView) {
    MapKinds kinds;
    SetModelHost(&kinds);
    RecordingMapView map;
    doc_->AddView(&map);
    platform::RecordingPrompts prompts;
    view_->SetViewMode(kMap2D);
    view_->m_printTarget = 1;
    view_->PrintToTarget(false);
    view_->PrintToTarget(true);
    EXPECT_TRUE(prompts.shown().empty());
    // Print, then print preview, each after the map view was laid out for it.
    EXPECT_EQ(map.received, (std::vector<unsigned>{0x425u, 0x428u}));
    EXPECT_EQ(kinds.prepared, (std::vector<std::pair<bool, bool>>{{false, false}, {false, false}}));
    EXPECT_EQ(view_->m_printImage, nullptr) << "the model view captured a picture";
    doc_->RemoveView(&map);
    SetModelHost(nullptr);
}

// The print area taken from the map view before the print set-up goes back to the map
// view with the print; a map view that is printing already is not handed another print.
TEST_F(GLCapture, ThePrintAreaGoesBackToTheMapAndABusyMapIsNotHandedAPrint) {
    MapKinds kinds;
    SetModelHost(&kinds);
    RecordingMapView map;
    doc_->AddView(&map);
    platform::RecordingPrompts prompts;
    view_->SetViewMode(kMap2D);
    view_->m_printTarget = 1;
    CPolyline area;
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {6.0, 0.0}, {6.0, 4.0}, {0.0, 4.0}})
        area.AddVertex(CVertex(x, y, 0.0));
    view_->SetPrintArea(area);
    EXPECT_TRUE(view_->m_printArea.IsClosed());
    view_->PrintToTarget(false);
    EXPECT_EQ(kinds.areaVertices, (std::vector<int>{4}));
    EXPECT_EQ(map.received, (std::vector<unsigned>{0x425u}));

    const struct {
        const char* label;
        bool known;  // the model knows the map as its 3D view
        bool printing;
        bool handed;
    } cases[] = {
        {"the map view is printing", true, true, false},
        {"the map view is idle", true, false, true},
        // A map view the model has not met yet cannot be busy printing.
        {"a map view not known yet", false, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        doc_->m_p3DView = c.known ? &map : nullptr;
        kinds.printing = c.printing;
        const size_t before = map.received.size(), shown = prompts.shown().size();
        view_->PrintToTarget(true);
        EXPECT_EQ(map.received.size(), before + (c.handed ? 1 : 0));
        ASSERT_EQ(prompts.shown().size(), shown + (c.handed ? 0 : 1));
        if (!c.handed) {
            EXPECT_EQ(prompts.shown().back().text,
                      "The map window is printing. Please retry when it has finished.");
        }
    }
    doc_->m_p3DView = nullptr;
    doc_->RemoveView(&map);
    SetModelHost(nullptr);
}

}  // namespace
