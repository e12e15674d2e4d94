// The calculation command over the real project document and application object.
#include "calib/calc/project_calculation.h"

#include <QDir>

#include <QDialog>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/calc/calib_message_dlg.h"
#include "calib/calc/tests/calc_fixture.h"
#include "calib/distortion/disp_distortion.h"

namespace lensfit {
namespace {

using testing::FakeDoc;
using testing::GeneratedProject;

// MakeProject prepares the files and the document, and the two Record methods queue answers that
// copy dialog texts into the members below. Tests call Start themselves, and must do so before
// MakeProject, which writes to the application object.
class ProjectCalculationTest : public LensfitTest {
protected:
    // A generated project of `images` views with one gross outlier, handed to `doc` as a
    // project with an entered pixel size.
    GeneratedProject MakeProject(CBundleDoc& doc, int images) {
        // The generator fills a FakeDoc, so that object serves as a carrier whose fields are then
        // handed to the real document one by one.
        FakeDoc fake;
        const std::string folder = temp_dir() + "Sheet/";
        std::filesystem::create_directories(folder);
        GeneratedProject g = testing::MakeGeneratedProject(folder, fake, images, 0.08, 16.2, true);
        // Point 12 of the second image is moved by (-14, 11), about 17.8 pixels. The calculation
        // test looks for its removal flag at these same indices.
        CImage& bad = g.scene.images[1];
        bad.imagePoints[12].x -= 14.0;
        bad.imagePoints[12].y += 11.0;
        // The displaced point has to be written back, since the generator had already saved this
        // image's file with the undisturbed position.
        testing::WriteSwcFile(folder + bad.name + ".swc", bad);
        doc.m_lstImageNames = fake.m_lstImageNames;
        doc.m_nImageCount = fake.m_nImageCount;
        doc.m_strProjectFolder = folder;
        doc.m_strProjectName = "Sheet";
        doc.m_aControlPoints = std::move(fake.m_aControlPoints);
        for (int i = 0; i < 3; ++i)
            doc.m_dCtrlAccuracy[static_cast<size_t>(i)] = fake.m_dCtrlAccuracy[i];
        doc.m_dInitFocal = fake.m_dInitFocal;
        doc.m_dPixelSizeX = fake.m_dPixelSizeX;
        doc.m_dPixelSizeY = fake.m_dPixelSizeY;
        doc.m_nPixelSizeMode = 0;
        // The image size belongs to the application object, not to the document.
        app_->m_nImageWidth = fake.imageWidth;
        app_->m_nImageHeight = fake.imageHeight;
        // EXPECT is used because an ASSERT would need a function returning void. The list is built
        // last, when folder and image names are in place.
        EXPECT_TRUE(doc.BuildCoordinateFileList());
        return g;
    }

    // Records the result dialog's judge, message and image residual when it runs.
    void RecordResultDialog() {
        // The texts are copied while the dialog is running, because it is not available to the
        // test once the command has returned.
        responder().AnswerModal([this](QDialog& dialog) {
            auto& dlg = static_cast<CCalibMessageDlg&>(dialog);
            judge = dlg.GetDlgItemText(CCalibMessageDlg::kIdTotalJudge);
            message = dlg.GetDlgItemText(CCalibMessageDlg::kIdMessage);
            imageResidual = dlg.GetDlgItemText(CCalibMessageDlg::kIdImageResidual);
            // The dialog as the user sees it, to be looked at (beside the test).
            QDir().mkpath("dialog_images");
            // The picture goes below the working directory, and the outcome of saving it does not
            // affect the test.
            dialog.grab().save("dialog_images/calculation_result_212.png");
            return QDialog::Accepted;
        });
    }

    // Records the focal length that the lens-distortion dialog shows when it runs after
    // an OK result, and closes it.
    void RecordLensDistortionDialog() {
        responder().AnswerModal([this](QDialog& dialog) {
            // The reference cast throws std::bad_cast if some other dialog turns up at this place
            // in the sequence.
            auto& dlg = dynamic_cast<CDispDistortion&>(dialog);
            shownFocal = dlg.GetDlgItemText(CDispDistortion::kIdFocalLength);
            return QDialog::Accepted;
        });
    }

    std::string judge, message, imageResidual, shownFocal;
};

TEST_F(ProjectCalculationTest, TheToolButtonCalculatesTheProjectAndShowsTheResult) {
    Start();
    CCalcBundleDoc doc;
    const GeneratedProject g = MakeProject(doc, 6);
    // Two answers are queued in the order in which the dialogs open: first the result, then the
    // lens distortion that follows an OK.
    RecordResultDialog();
    RecordLensDistortionDialog();
    platform::CmdUI ui(kIdCalculateButton);
    ASSERT_TRUE(doc.OnCmdMsg(kIdCalculateButton, &ui));
    EXPECT_TRUE(ui.enabled());
    ASSERT_TRUE(doc.OnCmdMsg(kIdCalculateButton, nullptr));

    EXPECT_TRUE(responder().prompts().empty());
    // This loop has nothing to do when the check above holds; otherwise it puts the unexpected
    // messages into the test log.
    for (const auto& p : responder().prompts())
        ADD_FAILURE() << p.text;
    EXPECT_EQ(doc.m_nResultState, kStateOk);
    EXPECT_EQ(doc.m_nRound, 1);
    EXPECT_EQ(doc.m_nMaxRounds, kMaxCalculationPasses);
    EXPECT_TRUE(doc.IsModified());
    // The point displaced in MakeProject must be marked as removed in the image's file on disk.
    EXPECT_EQ(testing::SwcFlags(doc.m_aSwcPaths[1])[12], kFlagRemovedWorst);
    EXPECT_EQ(judge, "OK");
    EXPECT_EQ(message, "Camera calibration succeeded.");
    EXPECT_EQ(imageResidual, FormatText("%.4lf", app_->m_dAccuracy[kResultImageRms]));
    // The focal length comes within 0.005 of the true one in spite of the gross outlier, which
    // shows that its removal took effect.
    EXPECT_NEAR(doc.m_orientation.images.front().camera.focalLength, g.scene.truth.focalLength,
                0.005);
    EXPECT_TRUE(platform::PathExists(doc.m_strProjectFolder + "Sheet.cmr"));
    // The lens distortion of the new camera file follows the OK result.
    EXPECT_EQ(responder().modal_titles(),
              (std::vector<std::string>{"Result of Camera Calibration", "Lens Distortion"}));
    EXPECT_NEAR(std::stod(shownFocal), g.scene.truth.focalLength, 0.005);
    EXPECT_EQ(doc.m_lensDistortionPage.cameraFile, doc.m_strProjectFolder + "Sheet.cmr");
    EXPECT_TRUE(frame().isEnabled());  // the progress window gave the frame back

    // Command 707 shows the same result again.
    RecordResultDialog();
    // Clearing the text makes sure that the "OK" below comes from the second dialog and is not
    // left over from the first.
    judge.clear();
    ASSERT_TRUE(doc.OnCmdMsg(kIdResultOfCalibration, nullptr));
    EXPECT_EQ(judge, "OK");
}

TEST_F(ProjectCalculationTest, TooFewImagesStopBeforeAnything) {
    Start();
    CBundleDoc doc;
    MakeProject(doc, 5);
    // The project is complete with five images and just the count is lowered, so the count alone
    // can be what stops the calculation.
    doc.m_nImageCount = 4;
    CProjectCalculation calc(doc, *app_);
    calc.OnCalculateCameraParameters();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text,
              "Number of images is insufficient.\nPlease register 5 or more images.");
    EXPECT_TRUE(responder().modal_titles().empty());
    EXPECT_EQ(doc.m_nResultState, kStateNotCalculated);
    EXPECT_FALSE(platform::PathExists(doc.m_strProjectFolder + "Bundle.dat"));
}

TEST_F(ProjectCalculationTest, EnablingFollowsContinuousMeasurementAndTheImageCount) {
    Start();
    CBundleDoc doc;
    CProjectCalculation calc(doc, *app_);
    struct Case {
        int continuous, images;
        bool calculate, result;
    } cases[] = {{0, 2, true, true}, {0, 1, false, true}, {2, 6, false, false}};
    // Two images are enough to enable the command although running it asks for five, so an enabled
    // command can still end in the message tested above. The result command ignores the image
    // count, and a nonzero continuous measurement disables both.
    for (const Case& c : cases) {
        app_->m_nContinuousMeasure = c.continuous;
        doc.m_nImageCount = c.images;
        platform::CmdUI calculate(kIdCalculateCameraParameters);
        calc.OnUpdateCalculateCameraParameters(calculate);
        EXPECT_EQ(calculate.enabled(), c.calculate) << c.continuous << " " << c.images;
        platform::CmdUI result(kIdResultOfCalibration);
        UpdateResultOfCalibration(*app_, result);
        EXPECT_EQ(result.enabled(), c.result) << c.continuous;
    }
    // A state the dialog does not know shows nothing.
    doc.m_nResultState = 3;
    ShowCalibrationResult(doc, *app_);
    EXPECT_TRUE(responder().modal_titles().empty());
}

}  // namespace
}  // namespace lensfit
