// Full Auto Calibration in the running program over the generated calibration sample: the
// project's tool button starts recognition, measurement, the pixel-size search and the
// calculation, and the camera that took the photographs comes back in the project's
// camera file. The photographs are the sample's renderer at half the pixel count.
#include <QDialog>

#include <filesystem>
#include <string>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/calc/result_files.h"
#include "calib/core/camera.h"
#include "calib/image/dib.h"
#include "samples/calib_sample.h"

namespace lensfit::sample {
namespace {

namespace fs = std::filesystem;

class CalibFullAutoTest : public LensfitTest {
protected:
    void TearDown() override {
        if (app_) {
            app_->m_nContinuousMeasure = 0;
            app_->CloseAllImageDocuments(true);
        }
        project_.reset();
        LensfitTest::TearDown();
    }
    std::unique_ptr<CCalcBundleDoc> project_;
};

TEST_F(CalibFullAutoTest, TheToolButtonRecoversTheCameraWithThePixelSizeUnknown) {
    Start();
    CalibSampleSpec spec;
    spec.width = 1200;
    spec.height = 800;
    spec.pixelSize = 0.012;
    const CCamera truth = SampleCamera(spec);
    const std::string folder = temp_dir() + "Sheet/";
    fs::create_directories(folder);
    app_->m_currentProjectFolder = folder;
    app_->m_nAppMode = app_mode::kProject;
    app_->m_nImageWidth = spec.width;
    app_->m_nImageHeight = spec.height;

    project_ = std::make_unique<CCalcBundleDoc>();
    project_->m_strProjectFolder = folder;
    project_->m_strProjectName = "Sheet";
    for (const CPoint3D& p : SampleControlPoints())
        project_->m_aControlPoints.push_back(std::make_unique<CPoint3D>(p));
    const std::vector<CalibPose> poses = SamplePoses();
    for (size_t i = 0; i < poses.size(); ++i) {
        const std::string name = "IMG_0" + std::to_string(i + 1) + ".JPG";
        const CalibPhoto photo = RenderPhoto(spec, truth, poses[i], static_cast<int>(i));
        ASSERT_TRUE(WriteSampleJpeg(folder + name, photo, truth.focalLength));
        project_->AddImageName(folder + name);
        // The image list's label of each image is its path, as Add Images leaves it.
        CDibEx thumbnail;
        thumbnail.CreateImage(12, 8, 8, 256, true, 200);
        project_->m_thumbnails.AddTile(thumbnail, folder + name);
    }
    // A new project's set-up: the focal length from the photographs, the pixel size left
    // to the search, the A1 sheet's accuracy.
    project_->m_nPixelSizeMode = 3;
    project_->m_dInitFocal = truth.focalLength;
    project_->m_dCtrlAccuracy = {0.004, 0.004, 0.004};

    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });  // result
    responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });  // distortion
    project_->OnCmdMsg(CBundleDoc::kIdFullAutoButton, nullptr);

    for (const auto& p : responder().prompts())
        ADD_FAILURE() << p.text;
    EXPECT_EQ(project_->m_nResultState, kStateOk);
    EXPECT_EQ(project_->m_bBadPoint, 0);
    EXPECT_NEAR(project_->m_dPixelSizeX, spec.pixelSize, 0.0001);
    EXPECT_EQ(project_->m_dPixelSizeX, project_->m_dPixelSizeY);
    EXPECT_EQ(responder().modal_titles(),
              (std::vector<std::string>{"Result of Camera Calibration", "Lens Distortion"}));

    CCamera written;
    ASSERT_TRUE(written.Read(folder + "Sheet.cmr"));
    EXPECT_NEAR(written.focalLength, truth.focalLength, 0.02);
    EXPECT_NEAR(written.principalPoint.x, truth.principalPoint.x, 0.02);
    EXPECT_NEAR(written.principalPoint.y, truth.principalPoint.y, 0.02);
    EXPECT_EQ(app_->m_nFullAuto, 0);
    EXPECT_TRUE(app_->m_pAuto2DTemplate->GetDocuments().empty());
}

}  // namespace
}  // namespace lensfit::sample
