// The lens-distortion command of the project document: the dialog on the project's camera
// file, its values kept for the print page, and the print question.
#include <QDialog>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/distortion/disp_distortion.h"
#include "calib/views/bundle_prj_view.h"
#include "platform/ui/testing/dialog_driver.h"

namespace lensfit {
namespace {

using namespace platform::testing;

// The command finds its file by folder, project name and extension, so SetUp's folder and "Sheet"
// must agree with the "Sheet.cmr" of WriteCameraFile. A test that does not call WriteCameraFile
// runs the command without a camera file.
class LensDistortionCommandTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        Start();
        doc.m_strProjectFolder = temp_dir();
        doc.m_strProjectName = "Sheet";
    }
    void WriteCameraFile() {
        WriteFile("Sheet.cmr",
                  "8.500000 // Focal Length\r\n3.200000 // Xp\r\n2.400000 // Yp\r\n"
                  "2 // Distortion Model\r\n4 // Number of Distortion Parameters\r\n"
                  "1.000000e-03 // k1\r\n0.000000e+00 // k2\r\n2.000000e-05 // p1\r\n"
                  "0.000000e+00 // p2\r\n0.003000 // X Resolution\r\n0.003000 // Y Resolution\r\n"
                  "0 // Number of Fiducial Marks\r\n");
    }
    // Runs command `id`; the dialog is answered by `act`.
    void Run(unsigned id, std::function<void(QDialog&)> act) {
        // The answer is queued before the command is sent, because the dialog runs modally inside
        // OnCmdMsg and the call does not return until it is closed.
        responder().AnswerModal([act](QDialog& d) {
            act(d);
            return d.result() != 0 ? d.result() : int(QDialog::Rejected);
        });
        ASSERT_TRUE(doc.OnCmdMsg(id, nullptr));
    }
    CCalcBundleDoc doc;
};

TEST_F(LensDistortionCommandTest, OpensOnTheProjectCameraFileAndKeepsItsValuesForPrinting) {
    WriteCameraFile();
    std::string shown;
    Run(kIdLensDistortionButton, [&](QDialog& d) {
        shown = ControlText(d, CDispDistortion::kIdCameraFileName);
        Choose(d, CDispDistortion::kIdDisplayScale, 5);  // "1.0"
        Tick(d, CDispDistortion::kIdIdealValue, false);
        PressOk(d);
    });
    EXPECT_EQ(shown, temp_dir() + "Sheet.cmr");
    EXPECT_TRUE(responder().prompts().empty());
    const LensDistortionPage& page = doc.m_lensDistortionPage;
    // Model number 2 in the file arrives as 1 in the page.
    EXPECT_EQ(page.model, 1);
    EXPECT_EQ(page.cameraFile, temp_dir() + "Sheet.cmr");
    EXPECT_EQ(page.camera.focalLength, 8.5);
    EXPECT_EQ(page.camera.principalX, 3.2);
    // The file gives the resolution in millimetres and the page holds micrometres: 0.003 becomes
    // 3.0.
    EXPECT_EQ(page.camera.pixelSizeY, 3.0);
    EXPECT_EQ(page.camera.p1, 2e-5);
    EXPECT_EQ(page.displayScale, 1.0);
    EXPECT_EQ(page.showIdealGrid, 0);
    EXPECT_EQ(page.showDistortedGrid, 1);
    // The principal point (3.2, 2.4) is sqrt(10.24 + 5.76) = 4 mm from the origin, and k1 * r^3 =
    // 0.001 * 64 = 0.064 mm, which is the 64 µm.
    EXPECT_GT(page.maxima.micrometres, 64.0);  // the tangential term adds to K1's 64 µm
    // Pixels are counted along the diagonal of a 3 by 3 µm pixel, sqrt(9 + 9) = 4.243 µm, so 64 µm
    // would be about 15.1 pixels.
    EXPECT_NEAR(page.maxima.pixels, page.maxima.micrometres / std::sqrt(18.0), 1e-9);
    EXPECT_NEAR(page.pixelDiagonal, std::sqrt(18.0), 1e-12);
}

TEST_F(LensDistortionCommandTest, PrintAsksWhetherToPrintAndOnlyThen) {
    WriteCameraFile();
    // Closed by OK: no question.
    Run(kIdLensDistortion, [](QDialog& d) { PressOk(d); });
    EXPECT_TRUE(responder().prompts().empty());
    // Closed by Print: the question; without a project view to print from either answer
    // ends the print mode.
    for (auto answer : {platform::PromptAnswer::No, platform::PromptAnswer::Yes}) {
        responder().AnswerPrompt(answer);
        Run(kIdLensDistortion, [](QDialog& d) { Click(d, CDispDistortion::kIdPrint); });
        EXPECT_EQ(app_->m_nDistortionPrint, 0);
    }
    // Prompts add up over the runs of one test. The run closed by OK added none, so these two
    // belong to the two passes of the loop.
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[0].text, "Do you wish to print lens distortion?");
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::YesNo);
    EXPECT_EQ(responder().prompts()[0].icon, platform::PromptIcon::Question);
}

// With the project view there, Yes hands the dialog's values to its page and opens the
// view's print preview, whose end leaves the print mode.
TEST_F(LensDistortionCommandTest, YesOpensThePrintPreviewOfTheProjectViewsPage) {
    WriteCameraFile();
    CBundlePrjView view;
    doc.AddView(&view);
    // Both links are set by hand, and both are undone at the end because the view is a local that
    // dies before the fixture's document.
    doc.m_pPrjView = &view;
    responder().AnswerPrompt(platform::PromptAnswer::Yes);
    std::string preview;
    // Run queues a single modal answer, but this path opens two dialogs. The answers are used in
    // order: this one for the distortion dialog, the next for the preview that follows the Yes.
    responder().AnswerModal([](QDialog& d) {
        Click(d, CDispDistortion::kIdPrint);
        return d.result();
    });
    responder().AnswerModal([&](QDialog& d) {
        preview = d.metaObject()->className();
        return int(QDialog::Rejected);
    });
    ASSERT_TRUE(doc.OnCmdMsg(kIdLensDistortion, nullptr));
    EXPECT_EQ(preview, "QPrintPreviewDialog");
    EXPECT_EQ(view.m_distortionPage.model, 1);
    EXPECT_EQ(view.m_distortionPage.camera.focalLength, 8.5);
    EXPECT_EQ(view.m_distortionPage.cameraFile, temp_dir() + "Sheet.cmr");
    EXPECT_EQ(app_->m_nDistortionPrint, 0);
    doc.m_pPrjView = nullptr;
    doc.RemoveView(&view);
}

TEST_F(LensDistortionCommandTest, BeforeAnyCalculationTheCameraFileIsReportedMissing) {
    Run(kIdLensDistortion, [](QDialog& d) {
        Click(d, CDispDistortion::kIdPrint);  // refused: stays open
        PressCancel(d);
    });
    // Two separate refusals are expected: one for the absent file and one for the Print click,
    // which therefore never reaches the print question.
    ASSERT_EQ(responder().prompts().size(), 2u);
    EXPECT_EQ(responder().prompts()[0].text, "No camera file exists.");
    EXPECT_EQ(responder().prompts()[1].text, "Cannot draw distortion.");
    EXPECT_EQ(app_->m_nDistortionPrint, 0);
    EXPECT_EQ(doc.m_lensDistortionPage.camera.focalLength, 0.0);
}

TEST_F(LensDistortionCommandTest, IsEnabledWhileContinuousMeasurementIsOff) {
    for (int continuous : {0, 3}) {
        app_->m_nContinuousMeasure = continuous;
        for (unsigned id : {kIdLensDistortion, kIdLensDistortionButton}) {
            // With a CmdUI the same call asks for the command's state instead of running it, so no
            // dialog answer is queued. The call returns true for a disabled command as well.
            platform::CmdUI ui(id);
            ASSERT_TRUE(doc.OnCmdMsg(id, &ui));
            EXPECT_EQ(ui.enabled(), continuous == 0) << id;
        }
    }
}

}  // namespace
}  // namespace lensfit
