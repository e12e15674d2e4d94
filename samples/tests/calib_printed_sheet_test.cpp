// The sheet as a user prints it calibrates: the sheet window prints the chart it ships at A4
// and at A1 into a PDF, poppler rasterises the page, the sample's renderer photographs that
// page through a known camera, and Full Auto Calibration over those photographs with that
// sheet's control points brings the camera back.
#include <QDialog>
#include <QImage>
#include <QPageSize>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/calc/result_files.h"
#include "calib/core/camera.h"
#include "calib/image/dib.h"
#include "calib/project/sheet_setup.h"
#include "calib/sheet/seat_doc.h"
#include "calib/sheet/tests/printed_marks.h"
#include "platform/ui/printing.h"
#include "platform/ui/testing/dialog_driver.h"
#include "samples/calib_sample.h"
#include "tests/support/image_tools.h"

namespace lensfit::sample {
namespace {

namespace fs = std::filesystem;

class CalibPrintedSheetTest : public LensfitTest {
protected:
    void TearDown() override {
        if (app_) {
            app_->m_nContinuousMeasure = 0;
            app_->CloseAllImageDocuments(true);
        }
        project_.reset();
        LensfitTest::TearDown();
    }
    // The sheet window at `size` prints its page on paper of `paper` mm into a PDF,
    // rasterised by poppler at `dpi`; the window is closed again.
    bool PrintPage(const std::string& size, QSizeF paper, int dpi, PrintedSheet& page,
                   double& scale) {
        app_->m_sheetSizeName = size;
        responder().AnswerModal([](QDialog& d) {
            platform::testing::Click(d, platform::kIdOk);
            return d.result();
        });
        responder().AnswerModal([](QDialog&) { return int(QDialog::Rejected); });  // print
        frame().ExecuteCommand(CBundleApp::kIdPrintSheetButton);
        platform::testing::RunUntilIdle();
        const std::vector<platform::Document*> docs = app_->m_pSeatTemplate->GetDocuments();
        if (docs.size() != 1 || docs[0]->GetViews().empty())
            return false;
        CSeatView* view = dynamic_cast<CSeatView*>(docs[0]->GetViews()[0]);
        if (!view)
            return false;
        view->repaint();
        platform::testing::RunUntilIdle();
        scale = view->m_dScale;
        const std::string pdf = temp_dir() + "sheet.pdf";
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QString::fromStdString(pdf));
        printer.setResolution(600);
        printer.setPageSize(QPageSize(paper, QPageSize::Millimeter));
        printer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        printer.setFullPage(true);
        const bool printed = platform::RunPrintJob(*view, printer) == 1;
        docs[0]->OnCloseDocument();
        platform::testing::RunUntilIdle();
        if (!printed ||
            testsupport::RunTool("pdftoppm", {"-r", std::to_string(dpi), "-gray", "-png",
                                              "-singlefile", pdf, temp_dir() + "page"}))
            return false;
        if (!ReadGreyPng(temp_dir() + "page.png", page))
            return false;
        page.mmPerPixel = 25.4 / dpi;
        return true;
    }
    static bool ReadGreyPng(const std::string& path, PrintedSheet& page) {
        const QImage image =
            QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_Grayscale8);
        if (image.isNull())
            return false;
        page.width = image.width();
        page.height = image.height();
        page.grey.resize(size_t(page.width) * page.height);
        for (int y = 0; y < page.height; ++y)
            std::copy_n(image.constScanLine(y), page.width,
                        page.grey.begin() + ptrdiff_t(y) * page.width);
        return true;
    }
    // The part of the last printed page within `half` mm of (right, down) mm at `dpi`; its
    // top left corner (mm) through `left` and `top`.
    bool PageCrop(int dpi, double right, double down, double half, PrintedSheet& crop, double& left,
                  double& top) {
        const double mm = 25.4 / dpi;
        const int x = std::max(0, int((right - half) / mm)),
                  y = std::max(0, int((down - half) / mm));
        const int size = int(2 * half / mm) + 1;
        if (testsupport::RunTool(
                "pdftoppm",
                {"-r", std::to_string(dpi), "-gray", "-png", "-x", std::to_string(x), "-y",
                 std::to_string(y), "-W", std::to_string(size), "-H", std::to_string(size),
                 "-singlefile", temp_dir() + "sheet.pdf", temp_dir() + "crop"}) ||
            !ReadGreyPng(temp_dir() + "crop.png", crop))
            return false;
        crop.mmPerPixel = mm;
        left = x * mm;
        top = y * mm;
        return true;
    }
    std::unique_ptr<CCalcBundleDoc> project_;
};

TEST_F(CalibPrintedSheetTest, PhotographsOfThePrintedSheetRecoverTheCamera) {
    SW_REQUIRE_IMAGE_TOOL("pdftoppm");
    struct Case {
        const char* sheet;
        QSizeF paper;  // mm
        int dpi;       // poppler's: a few pixels to a photograph's pixel on the sheet
    } cases[] = {
        {"A4", {210, 297}, 300},
        {"A1", {594, 841}, 150},
    };
    Start();
    const std::string chart = std::string(SW_LENSFIT_CHART) + " '" + temp_dir() + "2Dchart.dxf'";
    ASSERT_EQ(std::system(chart.c_str()), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sheet);
        PrintedSheet page;
        double scale = 0.0;
        ASSERT_TRUE(PrintPage(c.sheet, c.paper, c.dpi, page, scale));
        EXPECT_NEAR(page.width * page.mmPerPixel, c.paper.width(), 0.2);
        EXPECT_EQ(app_->m_nAppMode, app_mode::kNone);

        // The sheet window prints each mark at the sheet's own control point (X, Y), its y
        // ten rows dy on, at the print scale s; the page mapping puts chart x down and chart
        // y right, (-40, -45) at the page's corner. So the point lies X + 40 s mm down and
        // Y + 10 dy + 45 s mm right.
        const SheetSize& sheet = *FindSheetSize(c.sheet);
        page.offsetDown = 40.0 * scale;
        page.offsetRight = 10 * sheet.dy * 1000.0 + 45.0 * scale;

        // The photographs of the page: the sample's camera and positions, taken as much
        // nearer as the sheet is smaller than the A1 sheet.
        CalibSampleSpec spec;
        spec.width = 1200;
        spec.height = 800;
        spec.pixelSize = 0.012;
        const CCamera truth = SampleCamera(spec);
        const std::string folder = temp_dir() + c.sheet + "/";
        fs::create_directories(folder);
        app_->m_currentProjectFolder = folder;
        app_->m_nAppMode = app_mode::kProject;
        app_->m_nImageWidth = spec.width;
        app_->m_nImageHeight = spec.height;
        app_->m_sheetSizeName = c.sheet;

        project_ = std::make_unique<CCalcBundleDoc>();
        project_->m_strProjectFolder = folder;
        project_->m_strProjectName = "Sheet";
        for (const CPoint3D& p : MakeSheetControlPoints(sheet))
            project_->m_aControlPoints.push_back(std::make_unique<CPoint3D>(p));
        const std::vector<CalibPose> poses = SamplePoses(sheet.scale);
        for (size_t i = 0; i < poses.size(); ++i) {
            const std::string name = "IMG_0" + std::to_string(i + 1) + ".JPG";
            const CalibPhoto photo = RenderPhoto(spec, truth, poses[i], int(i), &page);
            ASSERT_TRUE(WriteSampleJpeg(folder + name, photo, truth.focalLength));
            project_->AddImageName(folder + name);
            CDibEx thumbnail;
            thumbnail.CreateImage(12, 8, 8, 256, true, 200);
            project_->m_thumbnails.AddTile(thumbnail, folder + name);
        }
        project_->m_nPixelSizeMode = 3;
        project_->m_dInitFocal = truth.focalLength;
        const double accuracy = 0.004 * sheet.scale;
        project_->m_dCtrlAccuracy = {accuracy, accuracy, accuracy};

        const size_t prompts = responder().prompts().size();
        responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });  // result
        responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });  // distortion
        project_->OnCmdMsg(CBundleDoc::kIdFullAutoButton, nullptr);
        for (size_t i = prompts; i < responder().prompts().size(); ++i)
            ADD_FAILURE() << responder().prompts()[i].text;
        EXPECT_EQ(project_->m_nResultState, kStateOk);
        EXPECT_NEAR(project_->m_dPixelSizeX, spec.pixelSize, 0.0001);

        CCamera written;
        ASSERT_TRUE(written.Read(folder + "Sheet.cmr"));
        std::printf(
            "printed %s: f %.4f (%.4f), xp %.4f (%.4f), yp %.4f (%.4f), k1 %.3e "
            "(%.3e), residual of image processing %.3f px\n",
            c.sheet, written.focalLength, truth.focalLength, written.principalPoint.x,
            truth.principalPoint.x, written.principalPoint.y, truth.principalPoint.y,
            written.distortion.k[0], truth.distortion.k[0], app_->m_dAccuracy[8]);
        EXPECT_NEAR(written.focalLength, truth.focalLength, 0.03);
        EXPECT_NEAR(written.principalPoint.x, truth.principalPoint.x, 0.03);
        EXPECT_NEAR(written.principalPoint.y, truth.principalPoint.y, 0.03);
        // The distortion as a whole, where it is largest: its correction at the corner of
        // the photograph (k1 alone trades with k2).
        const double cx = -truth.principalPoint.x, cy = truth.principalPoint.y;
        double wx = 0.0, wy = 0.0, tx = 0.0, ty = 0.0;
        written.distortion.Compute(cx, cy, wx, wy);
        truth.distortion.Compute(cx, cy, tx, ty);
        const double corner = std::hypot(wx - tx, wy - ty) / spec.pixelSize;
        std::printf("printed %s: the correction at the corner %.2f px, off by %.3f px\n", c.sheet,
                    std::hypot(tx, ty) / spec.pixelSize, corner);
        EXPECT_LT(corner, 0.5);
        app_->CloseAllImageDocuments(true);
        project_.reset();
        app_->m_nAppMode = app_mode::kNone;
    }
}

// Every sheet size prints its marks where the calculation's control points of that size
// say, measured in the PDF: the disc marks and targets by their centres, the side marks by
// the centre of their square, from its edges.
TEST_F(CalibPrintedSheetTest, EverySizePrintsItsMarksOnItsControlPoints) {
    SW_REQUIRE_IMAGE_TOOL("pdftoppm");
    const struct {
        const char* sheet;
        QSizeF paper;  // mm
    } cases[] = {
        {"A0", {841, 1189}}, {"A1", {594, 841}}, {"A3", {297, 420}}, {"A4", {210, 297}},
        {"B5", {182, 257}},  {"B6", {128, 182}}, {"B7", {91, 128}},  {"LT", {216, 279}},
    };
    Start();
    const std::string chart = std::string(SW_LENSFIT_CHART) + " '" + temp_dir() + "2Dchart.dxf'";
    ASSERT_EQ(std::system(chart.c_str()), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        // Some 5000 pixels down the page, at most 600 dpi.
        const int dpi = std::min(600, int(5000 / (c.paper.height() / 25.4)));
        PrintedSheet page;
        double scale = 0.0;
        ASSERT_TRUE(PrintPage(c.sheet, c.paper, dpi, page, scale));
        const SheetSize& sheet = *FindSheetSize(c.sheet);
        const double half = 0.4 * 1000.0 * std::min({sheet.dx, sheet.dy, sheet.r, sheet.q});
        const printed::GreyPage grey{page.width, page.height, page.grey.data(), page.mmPerPixel};
        // A side mark's square is 8 mm on the A1 sheet.
        const double side = 8.0 * scale / 0.7073170731707317;
        double worst = 0.0, worstAlong = 0.0, worstAcross = 0.0;
        int measured = 0;
        for (const CPoint3D& p : MakeSheetControlPoints(sheet)) {
            const double down = p.x * 1000.0 + 40.0 * scale;
            const double right = p.y * 1000.0 + 10 * sheet.dy * 1000.0 + 45.0 * scale;
            double x = 0.0, y = 0.0;
            if (p.number < 0) {
                // -(10 j + k): j = 1 right of its mark, 2 left, 3 above, 4 below; chart x
                // runs down the page and chart y right.
                static constexpr int kTowardsMark[4][2] = {{-1, 0}, {1, 0}, {0, -1}, {0, 1}};
                const int j = -p.number / 10;
                const int towardsDown = kTowardsMark[j - 1][0],
                          towardsRight = kTowardsMark[j - 1][1];
                // Its front corners are measured on lines of a pixel's width by the sides,
                // so it is rasterised finely on its own.
                PrintedSheet crop;
                double left = 0.0, top = 0.0;
                ASSERT_TRUE(PageCrop(600, right, down, side, crop, left, top)) << p.number;
                const printed::GreyPage square{crop.width, crop.height, crop.grey.data(),
                                               crop.mmPerPixel};
                double width = 0.0, length = 0.0;
                ASSERT_TRUE(printed::SideMarkCentre(square, right - left, down - top, side,
                                                    towardsRight, towardsDown, x, y, &width,
                                                    &length))
                    << p.number;
                x += left;
                y += top;
                const double along = (x - right) * towardsRight + (y - down) * towardsDown;
                const double across = (x - right) * towardsDown - (y - down) * towardsRight;
                EXPECT_LT(std::fabs(along), 0.1) << "side mark " << p.number << " along";
                EXPECT_LT(std::fabs(across), 0.1) << "side mark " << p.number << " across";
                // The square as printed: its side and the pen's width, 0.2 mm, each end
                // rounded to the page's tenths of a millimetre.
                EXPECT_NEAR(width, side + 0.2, 0.15) << "side mark " << p.number;
                EXPECT_NEAR(length, side + 0.2, 0.15) << "side mark " << p.number;
                worstAlong = std::max(worstAlong, std::fabs(along));
                worstAcross = std::max(worstAcross, std::fabs(across));
                ++measured;
                continue;
            }
            ASSERT_TRUE(printed::DiscCentre(grey, right, down, half, x, y)) << p.number;
            const double error = std::hypot(x - right, y - down);
            EXPECT_LT(error, 0.1) << "point " << p.number << " at " << right << ", " << down;
            worst = std::max(worst, error);
            ++measured;
        }
        EXPECT_EQ(measured, 165);
        std::printf(
            "printed %s at %d dpi: marks and targets within %.3f mm of their points, "
            "side marks within %.3f mm along and %.3f mm across\n",
            c.sheet, dpi, worst, worstAlong, worstAcross);
    }
}

}  // namespace
}  // namespace lensfit::sample
