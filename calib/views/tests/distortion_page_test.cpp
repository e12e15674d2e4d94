// The lens-distortion print page of the project view: the plot of the camera the dialog
// left behind, with its texts, drawn on an image and printed to PDF (read back with
// poppler's tools).
#include <QDir>
#include <QImage>

#include <cmath>
#include <filesystem>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/distortion/disp_distortion.h"
#include "calib/distortion/distortion_page.h"
#include "calib/distortion/tests/expected_image.h"
#include "calib/views/bundle_prj_view.h"
#include "calib/views/calib_image_doc.h"
#include "platform/ui/printing.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/temp_dir.h"

namespace lensfit {
namespace {

const QRgb kGreen = qRgb(0, 200, 0);
const QRgb kRed = qRgb(255, 0, 0);
const QRgb kBlack = qRgb(0, 0, 0);

// The camera of a calibration: 6.4 x 4.8 mm of 3 µm pixels, K1 only, as the dialog left it
// after finding 64 µm at the corners.
LensDistortionPage Page() {
    LensDistortionPage page;
    page.model = 1;
    page.cameraFile = "/projects/Sheet/Sheet.cmr";
    page.camera.focalLength = 8.5;
    page.camera.principalX = 3.2;
    page.camera.principalY = 2.4;
    page.camera.pixelSizeX = page.camera.pixelSizeY = 3.0;
    page.camera.k1 = 1e-3;
    page.displayScale = 4.0;
    page.maxima = {64.0, 64.0 / std::sqrt(18.0), 1.6};
    page.pixelDiagonal = std::sqrt(18.0);
    return page;
}

// The page drawn at 254 dpi: one pixel is one logical unit (0.1 mm), y down.
QImage Draw(LensDistortionPage& page, int bottom, unsigned& shown, PlotSize* size = nullptr) {
    QImage image(2200, 1200, QImage::Format_RGB32);
    image.fill(Qt::white);
    platform::DC dc(&image, 254);
    DrawDistortionPage(dc, page, bottom, shown, size);
    return image;
}

// Where poppler finds a word of a PDF page (points from the top-left corner); the first
// such word when it occurs more than once.
struct WordBox {
    double xMin = -1.0, yMin = -1.0;
};
WordBox FindWord(const std::string& bboxHtml, const std::string& word) {
    const std::string tail = ">" + word + "</word>";
    const size_t end = bboxHtml.find(tail);
    if (end == std::string::npos)
        return {};
    const size_t start = bboxHtml.rfind("<word", end);
    WordBox box;
    std::sscanf(bboxHtml.c_str() + start, "<word xMin=\"%lf\" yMin=\"%lf\"", &box.xMin, &box.yMin);
    return box;
}

// A field of pdfinfo's answer, without the blanks that align it.
std::string InfoField(const std::string& info, const std::string& name) {
    const size_t at = info.find("\n" + name + ":");
    if (at == std::string::npos)
        return {};
    size_t from = info.find_first_not_of(' ', at + name.size() + 2);
    const size_t end = info.find('\n', from);
    return info.substr(from, end - from);
}

// The middle of a page picture's green principal-point marker, in its pixels.
QPoint MarkerMiddle(const QImage& image) {
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 80 && c.blue() < 80)
                sx += x, sy += y, ++n;
        }
    if (n < 200)  // 22 x 22 less the grid lines and the dots crossing it
        return QPoint(-1, -1);
    return QPoint(int(std::lround(double(sx) / n)), int(std::lround(double(sy) / n)));
}

// Red pixels of the 3 x 3 about a point.
int RedsAbout(const QImage& image, QPoint p) {
    int reds = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(p.x() + dx, p.y() + dy);
            reds += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    return reds;
}

class DistortionPageTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        QDir().mkpath("dialog_images");
        Start();
    }
    // The page values the lens-distortion dialog leaves behind for the known camera file.
    LensDistortionPage KnownCameraPage() {
        CDispDistortion dlg;
        dlg.m_strCurrentCameraFile = expected::KnownCameraFile();
        responder().AnswerModal([](QDialog& d) {
            platform::testing::PressOk(d);
            return d.result();
        });
        EXPECT_EQ(dlg.DoModal(), platform::kIdOk);
        return dlg.PageValues();
    }
};

TEST_F(DistortionPageTest, DrawsTheGridDotsMarkerAndTextsWhereComputedByHand) {
    LensDistortionPage page = Page();
    unsigned shown = 0;
    PlotSize size;
    const QImage image = Draw(page, kProjectPageBottom, shown, &size);
    image.save("dialog_images/lens_distortion_page.png");
    // Wider than high: 800 x 600.
    EXPECT_EQ(size, (PlotSize{800, 600}));
    // The green principal point: 22 x 22 about (80 + 400 + 1, -900 + 300).
    for (int dx : {-10, 10})
        for (int dy : {-10, 10})
            EXPECT_EQ(image.pixel(481 + dx, 600 + dy), kGreen) << dx << " " << dy;
    EXPECT_NE(image.pixel(481 + 13, 600), kGreen);
    // The ideal grid in black, five units thick: the left side at x = 80, the first inner
    // column at 80 + 100, the bottom row at y = 900, the third at 900 - 150.
    for (int x : {78, 80, 82, 178, 182})
        EXPECT_EQ(image.pixel(x, 700), kBlack) << x;
    EXPECT_EQ(image.pixel(80, 898), kBlack);
    EXPECT_EQ(image.pixel(400, 752), kBlack);
    EXPECT_EQ(image.pixel(130, 700), qRgb(255, 255, 255));
    // The corner (0, 0) mm: r² = 16, so the displayed point moves 4 · 0.0512 mm right and
    // 4 · 0.0384 mm up: 800 · 0.2048 / 6.4 = 25.6 -> 26 and 600 · 0.1536 / 4.8 = 19.2 -> 19
    // units into the plot, a red dot of 4 x 4 (its far sides left out, as in any fill).
    for (int dx = -1; dx <= 1; ++dx)
        for (int dy = -1; dy <= 1; ++dy)
            EXPECT_EQ(image.pixel(80 + 26 + dx, 900 - 19 + dy), kRed) << dx << " " << dy;
    // The middle of each side does not move in the other direction: (3.2, 0) goes straight up.
    EXPECT_EQ(image.pixel(80 + 400, 900 - int(600 * 4 * 2.4 * 2.4 * 2.4e-3 / 4.8 + 0.5)), kRed);

    // The page's samples find the dialog's 64 µm again, so its maxima stay the dialog's.
    EXPECT_NEAR(page.maxima.micrometres, 64.0, 1e-9);
    EXPECT_NEAR(page.maxima.pixels, 15.084945, 1e-6);
    // A page that starts below raises its pixel maximum over the diagonal and 1.4142136:
    // 64 / sqrt(18) / 1.4142136 = 64 / 6.
    LensDistortionPage fresh = Page();
    fresh.maxima = {};
    Draw(fresh, kProjectPageBottom, shown);
    EXPECT_NEAR(fresh.maxima.micrometres, 64.0, 1e-9);
    EXPECT_NEAR(fresh.maxima.pixels, 64.0 / std::sqrt(18.0) / 1.4142136, 1e-9);
    EXPECT_NEAR(fresh.maxima.pixels, 64.0 / 6.0, 1e-6);

    // The texts, at their places.
    const std::vector<PageTextLine> texts = DistortionPageTexts(page);
    ASSERT_EQ(texts.size(), 17u);
    EXPECT_EQ(texts[0].text, "[ Lens Distortion Curve ]");
    EXPECT_EQ(texts[0].x, 140);
    EXPECT_EQ(texts[0].colour, 0xA00000u);
    EXPECT_EQ(texts[1].text, "Camera File Name: Sheet.cmr");
    EXPECT_EQ(texts[2].text, "Display Scale ( Lens Distortion ):  4.0");
    EXPECT_EQ(texts[4].text, "Focal Length f:   8.500000 [mm]");
    EXPECT_EQ(texts[4].x, 980);
    EXPECT_EQ(texts[8].text, "Radial Distortion K1:    1.000000e-03");
    EXPECT_EQ(texts[8].y, -280);
    EXPECT_EQ(texts[12].text, "Pixel Size Xr:        3.0 [um]");
    EXPECT_EQ(texts[14].text, "Max of Before Correction:  15.085 [Pixel]");
    EXPECT_EQ(texts[14].y, -670);
    EXPECT_EQ(texts[16].text, "Red Line: Before Correction");
    EXPECT_EQ(texts[16].x, 930);
    EXPECT_EQ(texts[16].y, -970);
    EXPECT_TRUE(responder().prompts().empty());
}

TEST_F(DistortionPageTest, FlagsAndFaultsChangeWhatIsDrawn) {
    unsigned shown = 0;
    // Without the ideal grid: marker, dots and texts only; without both, the maxima still
    // follow the samples.
    LensDistortionPage page = Page();
    page.showIdealGrid = 0;
    QImage image = Draw(page, kProjectPageBottom, shown);
    EXPECT_EQ(image.pixel(80, 700), qRgb(255, 255, 255));
    EXPECT_EQ(image.pixel(106, 881), kRed);
    page.showDistortedGrid = 0;
    page.maxima = {};
    image = Draw(page, kProjectPageBottom, shown);
    EXPECT_NE(image.pixel(106, 881), kRed);
    EXPECT_EQ(image.pixel(481, 600), kGreen);
    EXPECT_NEAR(page.maxima.micrometres, 64.0, 1e-9);

    // The image-calibration page sits 25 mm lower; a higher-than-wide area is 600 x 800.
    page = Page();
    std::swap(page.camera.principalX, page.camera.principalY);
    PlotSize size;
    image = Draw(page, kCalibImagePageBottom, shown, &size);
    EXPECT_EQ(size, (PlotSize{600, 800}));
    EXPECT_EQ(image.pixel(80 + 301 - 8, 1150 - 400 - 8), kGreen);  // off the grid's middle

    // No principal point: texts only, told once while it lasts; no pixel size: the grid
    // without dots, told once.
    page = Page();
    page.camera.principalX = 0.0;
    Draw(page, kProjectPageBottom, shown);
    image = Draw(page, kProjectPageBottom, shown);
    EXPECT_NE(image.pixel(481, 600), kGreen);
    page = Page();
    page.camera.pixelSizeX = page.camera.pixelSizeY = 0.0;
    Draw(page, kProjectPageBottom, shown);
    image = Draw(page, kProjectPageBottom, shown);
    EXPECT_EQ(image.pixel(80, 700), kBlack);
    EXPECT_NE(image.pixel(106, 881), kRed);
    std::vector<std::string> texts;
    for (const auto& p : responder().prompts())
        texts.push_back(p.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Error: Principal point is incorrect.",
                                               "Error: Pixel size is incorrect."}));
}

// The project view prints the page while the print flag is 1: poppler reads the PDF back,
// finds the texts, and at 254 dpi the red corner dot lies where the page put it from the
// green principal point.
TEST_F(DistortionPageTest, TheProjectViewPrintsThePageToPdf) {
    if (!std::filesystem::exists("/usr/bin/pdftoppm") ||
        !std::filesystem::exists("/usr/bin/pdftotext"))
        GTEST_SKIP() << "poppler-utils not installed";
    testsupport::TempDir dir;
    CCalcBundleDoc project;
    CBundlePrjView view;
    project.AddView(&view);
    view.m_distortionPage = Page();
    app_->m_nDistortionPrint = 1;
    const std::string pdf = dir.File("page.pdf");
    ASSERT_EQ(platform::PrintToPdf(view, pdf, 300), 1);

    std::string out;
    ASSERT_EQ(testsupport::RunCapture({"/usr/bin/pdftotext", "-layout", pdf, "-"}, out), 0);
    for (const char* text : {"[ Lens Distortion Curve ]", "Camera File Name: Sheet.cmr",
                             "Focal Length f: 8.500000 [mm]", "Red Line: Before Correction"})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    ASSERT_EQ(
        testsupport::RunCapture(
            {"/usr/bin/pdftoppm", "-r", "254", "-png", "-singlefile", pdf, dir.File("page")}, out),
        0);
    QImage image(QString::fromStdString(dir.File("page.png")));
    ASSERT_FALSE(image.isNull());
    image.save("dialog_images/lens_distortion_page_pdf.png");
    // The marker's middle, from its green pixels.
    long sx = 0, sy = 0, n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.green() > 150 && c.red() < 80 && c.blue() < 80)
                sx += x, sy += y, ++n;
        }
    ASSERT_GT(n, 200);  // 22 x 22 less the grid lines and the dots crossing it
    const int mx = int(std::lround(double(sx) / n)), my = int(std::lround(double(sy) / n));
    // The corner dot: 26 - 401 units across and 600 - 881 down from the marker's corner
    // pixel (the marker's middle lies half a unit from it).
    int reds = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const QColor c = image.pixelColor(mx - 375 + dx, my + 281 + dy);
            reds += c.red() > 180 && c.green() < 80 && c.blue() < 80;
        }
    EXPECT_GE(reds, 7) << mx << " " << my;
    // The end of printing leaves the page.
    EXPECT_EQ(app_->m_nDistortionPrint, 0);
    project.RemoveView(&view);
}

// A preview draws its pages again whenever it needs them, its own Print button among them:
// the page stays until the preview closes, and a printout of it ends the print mode.
TEST_F(DistortionPageTest, ThePreviewKeepsThePageUntilAPrintoutEndsIt) {
    CCalcBundleDoc project;
    CBundlePrjView view;
    project.AddView(&view);
    view.m_distortionPage = Page();
    app_->m_nDistortionPrint = 1;
    auto greens = [](const QImage& page) {
        int n = 0;
        for (int y = 0; y < page.height(); ++y)
            for (int x = 0; x < page.width(); ++x)
                n += page.pixel(x, y) == kGreen;
        return n;
    };
    for (int render = 0; render < 2; ++render) {
        const std::vector<QImage> pages = platform::RenderPreviewPages(view, 100, {210, 297});
        ASSERT_EQ(pages.size(), 1u) << render;
        // The 22 x 22 units of the marker at 100 dpi, less the lines crossing it.
        EXPECT_GT(greens(pages[0]), 20) << render;
        EXPECT_EQ(app_->m_nDistortionPrint, 1) << render;
    }
    testsupport::TempDir dir;
    ASSERT_EQ(platform::PrintToPdf(view, dir.File("page.pdf"), 100), 1);
    EXPECT_EQ(app_->m_nDistortionPrint, 0);
    project.RemoveView(&view);
}

// The known camera file's page against the picture that was looked at: the black grid, the
// red dots pulled in, most at the lower right, the green principal point. The texts
// follow the fonts installed, so only the plot's part of the page is compared.
TEST_F(DistortionPageTest, TheKnownCameraFilesPageIsTheExpectedPicture) {
    LensDistortionPage page = KnownCameraPage();
    // The dialog's maxima, by hand at the image corner (6.4, 0) mm (see the dialog's
    // test): 64.652672 µm, 15.238781 pixel diagonals.
    EXPECT_NEAR(page.maxima.micrometres, 64.652672, 1e-6);
    EXPECT_NEAR(page.maxima.pixels, 15.238781, 1e-6);
    unsigned shown = 0;
    PlotSize size;
    const QImage image = Draw(page, kProjectPageBottom, shown, &size);
    image.save("dialog_images/lens_distortion_page_known_camera.png");
    EXPECT_EQ(size, (PlotSize{800, 600}));
    // From x = 40 to 919 and y = -260 to -939: the grid with its dots, clear of the texts.
    expected::ExpectPicture(image, "lens_distortion_page.png", QRect(40, 260, 880, 680));
    // The corner (6.4, 0) shown 4 times its distortion: (6.4 - 0.20992, 0.15104) mm, at
    // 80 + R(773.76) = 854 and -900 + R(18.88) = -881.
    EXPECT_EQ(RedsAbout(image, QPoint(854, 881)), 9);
    // The page's samples meet the same corner: its maxima stay the dialog's, and the text
    // says so.
    EXPECT_NEAR(page.maxima.pixels, 15.238781, 1e-6);
    EXPECT_EQ(DistortionPageTexts(page)[14].text, "Max of Before Correction:  15.239 [Pixel]");
    // A page that had no maxima raises its own: 15.238781 / 1.4142136 = 10.775445.
    page.maxima = {};
    Draw(page, kProjectPageBottom, shown);
    EXPECT_NEAR(page.maxima.pixels, 10.775445, 1e-6);
    EXPECT_TRUE(responder().prompts().empty());
}

// Both views print the known camera's page onto one A4 sheet (poppler's pdfinfo, pdftotext
// and pdftoppm read it back): the image-calibration page has its grid 25 mm lower, its
// texts at the same places.
TEST_F(DistortionPageTest, BothViewsPrintTheKnownCamerasPageToPdf) {
    for (const char* tool : {"pdfinfo", "pdftotext", "pdftoppm"})
        if (!std::filesystem::exists(std::string("/usr/bin/") + tool))
            GTEST_SKIP() << "poppler-utils not installed";
    const LensDistortionPage known = KnownCameraPage();
    testsupport::TempDir dir;
    struct Printed {
        QPoint marker;
        WordBox title, focal;
    };
    std::vector<Printed> printed;
    for (int which = 0; which < 2; ++which) {
        SCOPED_TRACE(which == 0 ? "project view" : "image-calibration view");
        CCalcBundleDoc project;
        CBundlePrjView projectView;
        CCalibImageDoc images;
        CCalibImageView imageView;
        platform::View* view = nullptr;
        if (which == 0) {
            project.AddView(&projectView);
            projectView.m_distortionPage = known;
            view = &projectView;
        } else {
            images.AddView(&imageView);
            imageView.m_distortionPage = known;
            imageView.m_nCameraFileAsked = 1;  // the camera file is known already
            view = &imageView;
        }
        app_->m_nDistortionPrint = 1;
        const std::string pdf = dir.File(which == 0 ? "project.pdf" : "images.pdf");
        ASSERT_EQ(platform::PrintToPdf(*view, pdf, 300), 1);
        EXPECT_EQ(app_->m_nDistortionPrint, 0);

        std::string out;
        ASSERT_EQ(testsupport::RunCapture({"/usr/bin/pdfinfo", pdf}, out), 0);
        EXPECT_EQ(InfoField(out, "Pages"), "1") << out;
        EXPECT_EQ(InfoField(out, "Page size"), "595 x 842 pts (A4)") << out;
        ASSERT_EQ(testsupport::RunCapture({"/usr/bin/pdftotext", "-layout", pdf, "-"}, out), 0);
        for (const char* text :
             {"Camera File Name: distortion_plot_camera.cmr",
              "Tangential Distortion P1: 4.000000e-04", "Tangential Distortion P2: -2.000000e-04",
              "Max of Before Correction: 15.239 [Pixel]"})
            EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
        ASSERT_EQ(testsupport::RunCapture({"/usr/bin/pdftotext", "-bbox", pdf, "-"}, out), 0);
        Printed p;
        p.title = FindWord(out, "Curve");
        p.focal = FindWord(out, "Focal");
        EXPECT_GT(p.title.yMin, 0.0) << out;
        EXPECT_GT(p.focal.yMin, 0.0) << out;

        const std::string png = dir.File(which == 0 ? "project" : "images");
        ASSERT_EQ(testsupport::RunCapture(
                      {"/usr/bin/pdftoppm", "-r", "254", "-png", "-singlefile", pdf, png}, out),
                  0);
        const QImage image(QString::fromStdString(png + ".png"));
        ASSERT_FALSE(image.isNull());
        image.save(which == 0 ? "dialog_images/lens_distortion_page_known_project_pdf.png"
                              : "dialog_images/lens_distortion_page_known_images_pdf.png");
        p.marker = MarkerMiddle(image);
        ASSERT_GE(p.marker.x(), 0);
        // The corner dot of (6.4, 0) mm: 854 - 481 units right of the marker, 881 - 600 below.
        EXPECT_GE(RedsAbout(image, p.marker + QPoint(373, 281)), 7)
            << p.marker.x() << " " << p.marker.y();
        printed.push_back(p);
        if (which == 0)
            project.RemoveView(&projectView);
        else
            images.RemoveView(&imageView);
    }
    // 25 mm lower is 250 pixels at 254 dpi; the texts within a point of each other.
    EXPECT_EQ(printed[1].marker - printed[0].marker, QPoint(0, 250));
    EXPECT_NEAR(printed[1].title.yMin, printed[0].title.yMin, 0.5);
    EXPECT_NEAR(printed[1].title.xMin, printed[0].title.xMin, 0.5);
    EXPECT_NEAR(printed[1].focal.yMin, printed[0].focal.yMin, 0.5);
}

}  // namespace
}  // namespace lensfit
