// The calibration sheet window: the chart made for the program printed into a PDF whose
// targets, measured on poppler's rasterisation, sit at the sheet's control points; the
// drawing rules of lines, closed polylines and lone vertices; failed and empty charts; the
// size dialog's reload and the print dialog that follows each load.
#include "calib/sheet/seat_doc.h"

#include <QDialog>
#include <QImage>

#include <cmath>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/project/setup_dlgs.h"
#include "calib/project/sheet_setup.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_tools.h"

namespace lensfit {
namespace {

using platform::testing::Click;
using platform::testing::TypeText;

class SeatViewTest : public LensfitTest {
protected:
    // The chart program's file in the test's program folder.
    void MakeChart() {
        const std::string cmd = std::string(SW_LENSFIT_CHART) + " '" + temp_dir() + "2Dchart.dxf'";
        ASSERT_EQ(std::system(cmd.c_str()), 0);
    }
    void AnswerSheet(const std::string& text, bool ok = true) {
        responder().AnswerModal([=](QDialog& d) {
            if (!text.empty())
                TypeText(d, CSetSeatSizeDlg::kIdSheet, text);
            if (!ok)
                return int(QDialog::Rejected);
            Click(d, platform::kIdOk);
            return d.result();
        });
    }
    // The print dialog the first drawing opens, cancelled; counts how often it came.
    void CancelPrintDialog() {
        responder().AnswerModal([this](QDialog&) {
            ++printDialogs;
            return int(QDialog::Rejected);
        });
    }
    // Opens the sheet window (715) and lets it draw once.
    CSeatView* OpenSheet() {
        frame().ExecuteCommand(CBundleApp::kIdPrintSheetButton);
        platform::testing::RunUntilIdle();
        std::vector<platform::Document*> docs = app_->m_pSeatTemplate->GetDocuments();
        if (docs.size() != 1 || docs[0]->GetViews().empty())
            return nullptr;
        CSeatView* view = dynamic_cast<CSeatView*>(docs[0]->GetViews()[0]);
        if (view) {
            view->repaint();
            platform::testing::RunUntilIdle();
        }
        return view;
    }
    std::vector<std::string> Prompts() {
        std::vector<std::string> out;
        for (const auto& p : responder().prompts())
            out.push_back(p.text);
        return out;
    }
    int printDialogs = 0;
};

struct Blob {
    double x = 0, y = 0;  // centroid, pixel centres at +0.5
    int area = 0;
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
};

// Dark connected parts (8-neighbours) of a grey picture.
std::vector<Blob> DarkBlobs(const QImage& image) {
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const int w = grey.width(), h = grey.height();
    std::vector<int> label(size_t(w) * h, -1);
    std::vector<Blob> blobs;
    std::vector<int> stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (label[size_t(y0) * w + x0] >= 0 || grey.constScanLine(y0)[x0] >= 128)
                continue;
            Blob b;
            const int id = int(blobs.size());
            stack.assign(1, y0 * w + x0);
            label[size_t(y0) * w + x0] = id;
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                const int x = at % w, y = at / w;
                b.x += x + 0.5;
                b.y += y + 0.5;
                ++b.area;
                b.left = std::min(b.left, x), b.right = std::max(b.right, x);
                b.top = std::min(b.top, y), b.bottom = std::max(b.bottom, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                            continue;
                        int& l = label[size_t(ny) * w + nx];
                        if (l < 0 && grey.constScanLine(ny)[nx] < 128) {
                            l = id;
                            stack.push_back(ny * w + nx);
                        }
                    }
            }
            b.x /= b.area;
            b.y /= b.area;
            blobs.push_back(b);
        }
    return blobs;
}

TEST_F(SeatViewTest, PrintsTheTargetsAtTheControlPointsOfTheSheet) {
    SW_REQUIRE_IMAGE_TOOL("pdftoppm");
    Start();
    MakeChart();
    app_->m_sheetSizeName = "A4";
    AnswerSheet({});
    CancelPrintDialog();
    CSeatView* view = OpenSheet();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(app_->m_nAppMode, app_mode::kSheet);
    EXPECT_EQ(printDialogs, 1);
    EXPECT_TRUE(Prompts().empty());
    EXPECT_DOUBLE_EQ(view->m_dScale, 0.24978973927670312);
    EXPECT_EQ(view->GetTotalSize(), (platform::Size{1998, 2997}));
    EXPECT_EQ(view->m_chart.layers.size(), 3u);

    // One page of A4 at 300 dpi, rasterised by poppler at 150 dpi.
    const std::string pdf = temp_dir() + "sheet.pdf";
    ASSERT_EQ(platform::PrintToPdf(*view, pdf, 300), 1);
    EXPECT_EQ(printDialogs, 1);  // printing opens no second dialog
    ASSERT_EQ(testsupport::RunTool("pdftoppm",
                                   {"-r", "150", "-png", "-singlefile", pdf, temp_dir() + "sheet"}),
              0);
    const QImage page(QString::fromStdString(temp_dir() + "sheet.png"));
    ASSERT_FALSE(page.isNull());
    EXPECT_EQ(page.width(), 1240);  // 210 mm
    const std::vector<Blob> blobs = DarkBlobs(page);
    ASSERT_EQ(blobs.size(), size_t(kControlPointCount));

    // Every control point (metres on the A0 sheet, the chart's y ten rows on) has its mark
    // where the page mapping puts it: pixels = 0.1 mm units x 150 / 254.
    const SheetSize& a0 = *FindSheetSize("A0");
    const double pixelsPerUnit = 150.0 / 254.0;
    double worst = 0.0;
    for (const CPoint3D& p : MakeSheetControlPoints(a0)) {
        const platform::Point l =
            view->SheetToLogical(p.x * 1000.0, p.y * 1000.0 + 10 * a0.dy * 1000.0);
        const double ex = l.x * pixelsPerUnit, ey = -l.y * pixelsPerUnit;
        const Blob* nearest = nullptr;
        double best = 1e9;
        for (const Blob& b : blobs) {
            const double d = std::hypot(b.x - ex, b.y - ey);
            if (d < best)
                best = d, nearest = &b;
        }
        ASSERT_LT(best, 5.0) << "point " << p.number;
        if (std::getenv("SW_SEAT_DEBUG"))
            std::printf("%d %.2f %.2f  bbox %d %d %d %d\n", p.number, nearest->x - ex,
                        nearest->y - ey, nearest->left, nearest->right, nearest->top,
                        nearest->bottom);
        if (p.number > 0) {
            // A disc: its centroid within 0.15 mm (the page's unit is 0.1 mm, and every
            // hatch line's ends are rounded to it).
            EXPECT_LT(best * 25.4 / 150.0, 0.15) << "point " << p.number;
            worst = std::max(worst, best);
        } else {
            // A side mark, whose white wedge moves its centroid: the middle of its square,
            // within 0.2 mm (the wedge's edge is ragged at this size).
            const double tolerance = 0.2 * 150.0 / 25.4;
            EXPECT_NEAR((nearest->left + nearest->right + 1) / 2.0, ex, tolerance) << p.number;
            EXPECT_NEAR((nearest->top + nearest->bottom + 1) / 2.0, ey, tolerance) << p.number;
        }
    }
    RecordProperty("worst_disc_offset_px", std::to_string(worst));
    std::printf("worst disc centre off by %.3f px at 150 dpi (%.3f mm)\n", worst,
                worst * 25.4 / 150.0);
}

// A hand-written chart at A0: a closed triangle, an open one beside it, one lone vertex and
// a line on a hidden layer, drawn into a 300 dpi picture.
TEST_F(SeatViewTest, DrawsClosedAndOpenPolylinesAndLoneVerticesAsMarkers) {
    Start();
    CSeatView view;
    const std::string path = temp_dir() + "chart.dxf";
    testsupport::WriteFileBytes(path,
                                "0\nSECTION\n2\nENTITIES\n"
                                "0\nPOLYLINE\n8\nA\n70\n1\n"
                                "0\nVERTEX\n10\n0\n20\n0\n0\nVERTEX\n10\n0\n20\n40\n"
                                "0\nVERTEX\n10\n30\n20\n0\n0\nSEQEND\n"
                                "0\nPOLYLINE\n8\nA\n70\n0\n"
                                "0\nVERTEX\n10\n0\n20\n60\n0\nVERTEX\n10\n0\n20\n100\n"
                                "0\nVERTEX\n10\n30\n20\n60\n0\nSEQEND\n"
                                "0\nPOLYLINE\n8\nA\n0\nVERTEX\n10\n50\n20\n20\n0\nSEQEND\n"
                                "0\nLINE\n8\nHidden\n10\n60\n20\n0\n11\n60\n21\n100\n"
                                "0\nENDSEC\n0\nEOF\n");
    ASSERT_TRUE(view.LoadChart(path, true));
    EXPECT_EQ(view.m_nAutoPrint, 0);
    ASSERT_EQ(view.m_chart.polylines.size(), 4u);
    view.m_chart.layers[size_t(view.FindLayer("Hidden"))].visible = 0;

    QImage image(1400, 1400, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        platform::DC dc(&image, 300);
        dc.SetMapMode(platform::MM_LOMETRIC);
        dc.SelectObject(platform::Brush::MakeSolid(0));
        view.DrawPoints(dc);
        view.DrawPolylines(dc);
    }
    auto dark = [&](double x, double y) {
        const platform::Point l = view.SheetToLogical(x, y);
        const int px = int(l.x * 300.0 / 254.0), py = int(-l.y * 300.0 / 254.0);
        int n = 0;
        for (int dy = -3; dy <= 3; ++dy)
            for (int dx = -3; dx <= 3; ++dx)
                n += qGray(image.pixel(px + dx, py + dy)) < 128;
        return n > 0;
    };
    struct Case {
        const char* what;
        double x, y;
        bool ink;
    } cases[] = {
        {"closed: first side", 0, 20, true},
        {"closed: side back to the first vertex", 15, 0, true},
        {"open: first side", 0, 80, true},
        {"open: no side back to the first vertex", 15, 60, false},
        {"lone vertex: its marker", 50, 20, true},
        {"hidden layer", 60, 50, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dark(c.x, c.y), c.ink) << c.what;
    // The marker: (width 2 / 2) x trunc(300 / 72) = a 4-pixel square, filled by the brush.
    const platform::Point m = view.SheetToLogical(50, 20);
    const int mx = int(std::lround(m.x * 300.0 / 254.0)),
              my = int(std::lround(-m.y * 300.0 / 254.0));
    int ink = 0;
    for (int dy = -6; dy <= 6; ++dy)
        for (int dx = -6; dx <= 6; ++dx)
            ink += qGray(image.pixel(mx + dx, my + dy)) < 128;
    EXPECT_GE(ink, 9);
    EXPECT_LE(ink, 25);
}

TEST_F(SeatViewTest, AFailedChartKeepsWhatWasHeldAndAnEmptyOneStillPrints) {
    Start();
    CSeatView view;
    view.m_chart.layers.emplace_back();
    view.m_chart.layers[0].name = "Kept";
    EXPECT_FALSE(view.LoadChart(temp_dir() + "missing.dxf", true));
    EXPECT_EQ(view.m_nAutoPrint, 1);
    EXPECT_EQ(view.m_chart.layers.size(), 1u);
    WriteFile("noeof.dxf", "0\nSECTION\n2\nENTITIES\n0\nPOINT\n10\n1\n0\nENDSEC\n");
    EXPECT_FALSE(view.LoadChart(temp_dir() + "noeof.dxf", true));
    EXPECT_EQ(Prompts(),
              (std::vector<std::string>{"Failed to read DXF file.", "Failed to read DXF file."}));
    WriteFile("empty.dxf", "");
    EXPECT_TRUE(view.LoadChart(temp_dir() + "empty.dxf", true));
    EXPECT_EQ(view.m_nAutoPrint, 0);
    EXPECT_TRUE(view.m_chart.layers.empty());
}

// A size name from elsewhere that the sheet does not know: the message, the A4 factor, the
// name left as it was; no chart beside the program, so the message of the failed read too.
TEST_F(SeatViewTest, AnUnknownSheetNameTakesTheA4Scale) {
    Start();
    app_->m_sheetSizeName = "A2";
    CSeatView view;
    view.OnInitialUpdate();
    EXPECT_EQ(Prompts(),
              (std::vector<std::string>{"Unknown sheet size.", "Failed to read DXF file."}));
    EXPECT_DOUBLE_EQ(view.m_dScale, 0.24978973927670312);
    EXPECT_EQ(view.GetTotalSize(), (platform::Size{1998, 2997}));
    EXPECT_EQ(app_->m_sheetSizeName, "A2");
    EXPECT_EQ(view.m_nAutoPrint, 1);
}

TEST_F(SeatViewTest, TheSizeDialogRescalesReloadsAndPrintsAgainOrChangesNothing) {
    Start();
    MakeChart();
    app_->m_sheetSizeName = "A1";
    AnswerSheet({});
    CancelPrintDialog();
    CSeatView* view = OpenSheet();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetTotalSize(), (platform::Size{5658, 8487}));
    EXPECT_EQ(view->SheetToLogical(0, 0), (platform::Point{318, -283}));
    const size_t lines = view->m_chart.polylines.size();

    // Cancel: nothing changes and no print dialog comes.
    AnswerSheet({}, false);
    platform::testing::PostCommand(*view, CSeatView::kIdSelectSheetSize);
    platform::testing::RunUntilIdle();
    view->repaint();
    platform::testing::RunUntilIdle();
    EXPECT_EQ(app_->m_sheetSizeName, "A1");
    EXPECT_EQ(printDialogs, 1);

    // LT: the new scale, the chart read anew (not doubled), the print dialog again.
    AnswerSheet("LT");
    CancelPrintDialog();
    platform::testing::PostCommand(*view, CSeatView::kIdSelectSheetSize);
    platform::testing::RunUntilIdle();
    view->repaint();
    platform::testing::RunUntilIdle();
    EXPECT_EQ(app_->m_sheetSizeName, "LT");
    EXPECT_EQ(view->SheetToLogical(0, 0), (platform::Point{106, -94}));
    EXPECT_EQ(view->m_chart.polylines.size(), lines);
    EXPECT_EQ(printDialogs, 2);

    // Closing the window ends the mode.
    app_->m_pSeatTemplate->GetDocuments()[0]->OnCloseDocument();
    platform::testing::RunUntilIdle();
    EXPECT_EQ(app_->m_nAppMode, app_mode::kNone);
    EXPECT_EQ(app_->m_nSheetWindowOpen, 0);
}

TEST_F(SeatViewTest, CancellingTheFirstSizeDialogOpensNoWindowAndEndsTheMode) {
    Start();
    AnswerSheet({}, false);
    frame().ExecuteCommand(CBundleApp::kIdPrintSheetButton);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(app_->m_pSeatTemplate->GetDocuments().empty());
    EXPECT_EQ(app_->m_nAppMode, app_mode::kNone);
    EXPECT_EQ(app_->m_nSheetWindowOpen, 0);
}

}  // namespace
}  // namespace lensfit
