// The lens-distortion window: the camera file shown with both grids and the maxima, options,
// missing and miscounted files, faulty values and printing.
#include "calib/distortion/disp_distortion.h"

#include <QDialog>
#include <QDir>
#include <QImage>

#include <string>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/core/text_io.h"
#include "calib/distortion/tests/expected_image.h"
#include "platform/ui/testing/dialog_driver.h"

namespace lensfit {
namespace {

using namespace platform::testing;

const QRgb kRed = qRgb(255, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kCyan = qRgb(0, 255, 255);

// The camera file of a calibration: 6.4 x 4.8 mm of 3 µm pixels, K1 only.
std::string CameraFile(double xp = 3.2, double yp = 2.4, double pixel = 0.003, int count = 4) {
    return FormatText(
        "8.500000 // Focal Length\r\n%lf // Xp\r\n%lf // Yp\r\n2 // Distortion Model\r\n"
        "%d // Number of Distortion Parameters\r\n1.000000e-03 // k1\r\n0.000000e+00 // k2\r\n"
        "0.000000e+00 // p1\r\n0.000000e+00 // p2\r\n%lf // X Resolution\r\n%lf // Y "
        "Resolution\r\n0 // Number of Fiducial Marks\r\n",
        xp, yp, count, pixel, pixel);
}

// What the dialog shows, in device pixels of its rendering.
struct Shot {
    QImage image;
    QRect plot;     // the plot rectangle, its lines included
    QPoint marker;  // inside the principal-point marker
};

Shot Take(CDispDistortion& dlg) {
    Shot s;
    s.image = Render(dlg);
    platform::DC dc;
    dc.SetMapMode(platform::MM_LOMETRIC);
    const platform::Point a = dc.LPtoDP(platform::Point{dlg.m_nX0 - 3, dlg.m_nY0 - 3});
    const platform::Point b =
        dc.LPtoDP(platform::Point{dlg.m_nX0 + dlg.m_nWidth + 3, dlg.m_nY0 + dlg.m_nHeight + 3});
    s.plot = QRect(QPoint(a.x, b.y), QPoint(b.x, a.y));
    const PlotPixel c = MarkerCentre(PlotSize{dlg.m_nWidth, dlg.m_nHeight});
    const platform::Point m = dc.LPtoDP(platform::Point{dlg.m_nX0 + c.x, dlg.m_nY0 + c.y});
    // Off the middle grid lines, which cross the marker and are drawn after it.
    s.marker = QPoint(m.x - 2, m.y - 2);
    return s;
}

int Count(const Shot& s, QRgb colour) {
    int n = 0;
    const QRect r = s.plot & s.image.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += s.image.pixel(x, y) == colour;
    return n;
}

double Number(QWidget& d, int id) {
    return std::stod(ControlText(d, id));
}

class DispDistortionTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        QDir().mkpath("dialog_images");
    }
    std::string Write(const std::string& name, const std::string& text) {
        WriteFile(name, text);
        return temp_dir() + name;
    }
    // Runs the dialog on `path` with `act` as the user; the code it ended with.
    int Run(CDispDistortion& dlg, const std::string& path,
            std::function<void(CDispDistortion&)> act) {
        dlg.m_strCurrentCameraFile = path;
        responder().AnswerModal([act](QDialog& d) {
            act(static_cast<CDispDistortion&>(d));
            return d.result() != 0 ? d.result() : int(QDialog::Rejected);
        });
        return dlg.DoModal();
    }
    std::vector<std::string> Prompts() {
        std::vector<std::string> texts;
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        return texts;
    }
};

TEST_F(DispDistortionTest, ShowsTheCameraFileAndDrawsBothGridsAndTheMaxima) {
    Start();
    const std::string path = Write("Sheet.cmr", CameraFile());
    CDispDistortion dlg;
    int width = 0, height = 0, side = 0;
    const int code = Run(dlg, path, [&](CDispDistortion& d) {
        EXPECT_EQ(d.windowTitle().toStdString(), "Lens Distortion");
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdCameraFileName), path);
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdFocalLength), "8.5");
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdPrincipalX), "3.2");
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdPixelSizeY), "3");
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdK1), "0.001");
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdDisplayScale), "4");
        // By hand: the corners at r = 4 mm move 4 · 1e-3 · 4² mm = 64 µm, over a pixel
        // diagonal of sqrt(18) µm, 1.6 % of the half-diagonal.
        // Shown with three decimals, kept whole.
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdMaxMicrometres), "64.000");
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdMaxPixels), "15.085");
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdMaxPercent), "1.600");
        EXPECT_NEAR(d.m_dMaxDistortion, 64.0, 1e-9);
        EXPECT_NEAR(d.m_dMaxDistortionPixel, 15.084945, 1e-6);
        EXPECT_NEAR(d.m_dMaxDistortionPercent, 1.6, 1e-9);
        EXPECT_EQ(d.IsDlgButtonChecked(CDispDistortion::kIdIdealValue), 1);

        const Shot shot = Take(d);
        shot.image.save("dialog_images/lens_distortion_206.png");
        width = d.m_nWidth, height = d.m_nHeight, side = d.m_nSide;
        EXPECT_GT(Count(shot, kRed), 2000);
        EXPECT_GT(Count(shot, kWhite), 2000);
        EXPECT_EQ(shot.image.pixel(shot.marker), kCyan);
        // Barrel distortion at scale 4: the red corner sits inside the white one.
        PressOk(d);
    });
    EXPECT_EQ(code, platform::kIdOk);
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_GT(side, 300);
    EXPECT_EQ(width, side);  // wider than high
    EXPECT_EQ(height, int(0.75 * side + 0.5));

    const LensDistortionPage page = dlg.PageValues();
    EXPECT_EQ(page.model, 1);
    EXPECT_EQ(page.cameraFile, path);
    EXPECT_EQ(page.camera.focalLength, 8.5);
    EXPECT_EQ(page.camera.k1, 1e-3);
    EXPECT_EQ(page.displayScale, 4.0);
    EXPECT_NEAR(page.maxima.micrometres, 64.0, 1e-9);
    EXPECT_NEAR(page.pixelDiagonal, std::sqrt(18.0), 1e-12);
    EXPECT_EQ(app_->m_nDistortionPrint, 0);
}

// The dialog's own painting at a place of the test's choosing: the template's place
// follows the dialog font, the picture should not.
class PaintedDispDistortion : public CDispDistortion {
public:
    using CDispDistortion::OnPaint;
};

// The known camera file's plot as the dialog paints it on the screen (96 dpi), against the
// picture that was looked at: the white 8 x 8 grid, the red grid pulled in by the barrel
// distortion, most at the lower right where the tangential terms add to it (the corner
// (6.4, 0) mm moves 14 pixels left and 10 up), the cyan principal point in the middle.
TEST_F(DispDistortionTest, TheKnownCameraFilesPlotIsTheExpectedPicture) {
    Start();
    PaintedDispDistortion dlg;
    QImage plot(432, 328, QImage::Format_RGB32);
    const int code = Run(dlg, expected::KnownCameraFile(), [&](CDispDistortion& d) {
        // By hand, the largest distortion is at the image corner (6.4, 0) mm: xr = 3.2,
        // yr = -2.4, r² = 16, radial = 1e-3 · 16 - 2e-5 · 256 = 0.01088;
        // dx = 3.2 · 0.01088 + 4e-4 · (16 + 20.48) + 2 · (-2e-4) · (-7.68) = 0.05248,
        // dy = -2.4 · 0.01088 - 2e-4 · (16 + 11.52) + 2 · 4e-4 · (-7.68) = -0.03776;
        // sqrt(0.05248² + 0.03776²) mm = 64.652672 µm, over the pixel diagonal sqrt(18) µm
        // 15.238781 pixels, over the half-diagonal of 4 mm 1.616317 %.
        EXPECT_NEAR(d.m_dMaxDistortion, 64.652672, 1e-6);
        EXPECT_NEAR(d.m_dMaxDistortionPixel, 15.238781, 1e-6);
        EXPECT_NEAR(d.m_dMaxDistortionPercent, 1.616317, 1e-6);
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdP1), "0.0004");
        // 1100 units wide (416 pixels), 825 high, 20 units from the picture's edges.
        d.m_nX0 = 20;
        d.m_nY0 = -845;
        d.m_nSide = 1100;
        plot.fill(qRgb(240, 240, 240));
        platform::DC dc(&plot, 96);
        static_cast<PaintedDispDistortion&>(d).OnPaint(dc);
        EXPECT_EQ(d.m_nWidth, 1100);
        EXPECT_EQ(d.m_nHeight, 825);
        PressOk(d);
    });
    EXPECT_EQ(code, platform::kIdOk);
    EXPECT_TRUE(responder().prompts().empty());
    plot.save("dialog_images/lens_distortion_206_known_camera.png");
    expected::ExpectPicture(plot, "lens_distortion_plot.png");
    // Painting again finds the same maxima: they belong to the file, not to the picture.
    EXPECT_NEAR(dlg.m_dMaxDistortion, 64.652672, 1e-6);
}

TEST_F(DispDistortionTest, CheckBoxesAndScaleChangeTheDrawingButNotTheMaxima) {
    Start();
    const std::string path = Write("Sheet.cmr", CameraFile());
    CDispDistortion dlg;
    Run(dlg, path, [&](CDispDistortion& d) {
        // Red only, then the marker only; the maxima stay.
        Tick(d, CDispDistortion::kIdIdealValue, false);
        Shot red = Take(d);
        EXPECT_EQ(Count(red, kWhite), 0);
        EXPECT_GT(Count(red, kRed), 2000);
        Tick(d, CDispDistortion::kIdBeforeCorrection, false);
        Shot none = Take(d);
        EXPECT_EQ(Count(none, kRed), 0);
        EXPECT_EQ(none.image.pixel(none.marker), kCyan);
        EXPECT_NEAR(Number(d, CDispDistortion::kIdMaxMicrometres), 64.0, 1e-9);
        EXPECT_EQ(d.m_nIdealValue, 0);
        EXPECT_EQ(d.m_nBeforeCorrection, 0);

        // A choice from the list applies at once.
        Tick(d, CDispDistortion::kIdBeforeCorrection, true);
        Choose(d, CDispDistortion::kIdDisplayScale, 1);
        EXPECT_EQ(d.m_dDisplayScale, 0.1);
        EXPECT_NEAR(Number(d, CDispDistortion::kIdMaxMicrometres), 64.0, 1e-9);

        // A typed scale of 0 and Enter repaints without closing: the red grid then lies on
        // the white one.
        TypeText(d, CDispDistortion::kIdDisplayScale, "0");
        PressOk(d);
        EXPECT_EQ(d.result(), 0);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(d.m_dDisplayScale, 0.0);
        red = Take(d);
        Tick(d, CDispDistortion::kIdIdealValue, true);
        Tick(d, CDispDistortion::kIdBeforeCorrection, false);
        const Shot white = Take(d);
        int reds = 0, onWhite = 0;
        for (int y = red.plot.top(); y <= red.plot.bottom(); ++y)
            for (int x = red.plot.left(); x <= red.plot.right(); ++x)
                if (red.image.pixel(x, y) == kRed) {
                    ++reds;
                    onWhite += white.image.pixel(x, y) == kWhite;
                }
        EXPECT_GT(reds, 2000);
        // All but the top-right corner, which both of its lines leave out as their end.
        EXPECT_GE(onWhite, reds - 1);
        EXPECT_NEAR(Number(d, CDispDistortion::kIdMaxMicrometres), 64.0, 1e-9);

        // A negative scale draws the distortion the other way: the red corners leave the
        // white rectangle.
        TypeText(d, CDispDistortion::kIdDisplayScale, "-20");
        PressOk(d);
        Tick(d, CDispDistortion::kIdBeforeCorrection, true);
        Tick(d, CDispDistortion::kIdIdealValue, false);
        const Shot outward = Take(d);
        Shot outside = outward;
        EXPECT_GT(Count(outward, kRed), 0);
        outside.plot = outward.plot.adjusted(-40, -40, 40, 40);
        EXPECT_GT(Count(outside, kRed), Count(outward, kRed));
        EXPECT_NEAR(Number(d, CDispDistortion::kIdMaxMicrometres), 64.0, 1e-9);

        // Enter again with the scale unchanged closes.
        PressOk(d);
        EXPECT_EQ(d.result(), platform::kIdOk);
    });
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_EQ(dlg.m_dDisplayScale, -20.0);
}

TEST_F(DispDistortionTest, ACameraFileThatDoesNotExistYetIsReportedAndCannotBePrinted) {
    Start();
    CDispDistortion dlg;
    const int code = Run(dlg, temp_dir() + "Sheet.cmr", [&](CDispDistortion& d) {
        EXPECT_EQ(d.m_nError, 1);
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdFocalLength), "0");
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdDisplayScale), "4");
        const Shot shot = Take(d);
        shot.image.save("dialog_images/lens_distortion_206_no_file.png");
        EXPECT_EQ(Count(shot, kRed), 0);
        EXPECT_EQ(Count(shot, kCyan), 0);
        Click(d, CDispDistortion::kIdPrint);
        EXPECT_EQ(d.result(), 0);  // stays open
        PressCancel(d);
    });
    EXPECT_EQ(code, platform::kIdCancel);
    EXPECT_EQ(Prompts(),
              (std::vector<std::string>{"No camera file exists.", "Cannot draw distortion."}));
    EXPECT_EQ(app_->m_nDistortionPrint, 0);
}

TEST_F(DispDistortionTest, AMiscountedFileIsRefusedAndAnotherFileCanBeChosenAndPrinted) {
    Start();
    const std::string three = Write("three.cmr", CameraFile(3.2, 2.4, 0.003, 3));
    const std::string good = Write("good.cmr", CameraFile(2.4, 3.2));
    CDispDistortion dlg;
    const int code = Run(dlg, three, [&](CDispDistortion& d) {
        EXPECT_EQ(d.m_nError, 1);
        EXPECT_EQ(Count(Take(d), kRed), 0);
        // The chosen file replaces the shown one; the current one stays the caller's.
        responder().AnswerFileDialog(good);
        Click(d, CDispDistortion::kIdOtherCameraFile);
        EXPECT_EQ(d.m_nError, 0);
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdCameraFileName), good);
        EXPECT_EQ(d.m_strCurrentCameraFile, three);
        EXPECT_EQ(d.m_nHeight, d.m_nSide);  // higher than wide
        EXPECT_EQ(d.m_nWidth, int(0.75 * d.m_nSide + 0.5));
        EXPECT_GT(Count(Take(d), kRed), 2000);
        // Cancelling the file dialog changes nothing.
        responder().AnswerFileDialog(std::nullopt);
        Click(d, CDispDistortion::kIdOtherCameraFile);
        EXPECT_EQ(ControlText(d, CDispDistortion::kIdCameraFileName), good);
        Click(d, CDispDistortion::kIdPrint);
    });
    EXPECT_EQ(code, platform::kIdOk);
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "[" + three + "] Failed to read file.\nInformation of camera file is incorrect.");
    EXPECT_EQ(responder().prompts()[0].icon, platform::PromptIcon::Error);
    ASSERT_EQ(responder().file_dialogs().size(), 2u);
    EXPECT_EQ(responder().file_dialogs()[0].default_ext, "cmr");
    EXPECT_EQ(responder().file_dialogs()[0].filter,
              "Camera File(*.cmr)|*.cmr|All files(*.*)|*.*||");
    EXPECT_EQ(app_->m_nDistortionPrint, 1);
    EXPECT_EQ(dlg.m_strCameraFileName, good);
    EXPECT_EQ(dlg.m_dPrincipalY, 3.2);
}

TEST_F(DispDistortionTest, FaultyValuesAreReportedOnceWhileTheyLast) {
    Start();
    struct Case {
        std::string file;
        std::string message;
        bool marker;
    } cases[] = {
        {CameraFile(0.0, 2.4), "Error: Principal point is incorrect.", false},
        {CameraFile(3.2, 2.4, 0.0), "Error: Pixel size is incorrect.", true},
    };
    for (const Case& k : cases) {
        const size_t before = responder().prompts().size();
        const std::string path = Write("bad.cmr", k.file);
        CDispDistortion dlg;
        Run(dlg, path, [&](CDispDistortion& d) {
            const Shot shot = Take(d);
            EXPECT_EQ(Count(shot, kRed), 0);
            if (k.marker) {
                EXPECT_EQ(shot.image.pixel(shot.marker), kCyan);
            }
            Tick(d, CDispDistortion::kIdIdealValue, false);
            Take(d);
            Click(d, CDispDistortion::kIdCurrentCameraFile);  // the file again: told again
            PressOk(d);
        });
        const std::vector<std::string> all = Prompts();
        EXPECT_EQ(std::vector<std::string>(all.begin() + long(before), all.end()),
                  (std::vector<std::string>{k.message, k.message}))
            << k.message;
    }
}

TEST_F(DispDistortionTest, IsTranslatedAndRefusesAScaleThatIsNoNumber) {
    WriteLanguageFile({"Lens Distortion", "レンズ歪み", "Print", "印刷"});
    Start();
    const std::string path = Write("Sheet.cmr", CameraFile());
    CDispDistortion dlg;
    std::string caption, print;
    Run(dlg, path, [&](CDispDistortion& d) {
        caption = d.windowTitle().toStdString();
        print = ControlText(d, CDispDistortion::kIdPrint);
        TypeText(d, CDispDistortion::kIdDisplayScale, "4,5");
        PressOk(d);
        EXPECT_EQ(d.result(), 0);
        EXPECT_EQ(d.m_dDisplayScale, 4.0);
        PressCancel(d);
    });
    EXPECT_EQ(caption, "レンズ歪み");
    EXPECT_EQ(print, "印刷");
    EXPECT_EQ(Prompts(), (std::vector<std::string>{"Please enter a number."}));
}

}  // namespace
}  // namespace lensfit
