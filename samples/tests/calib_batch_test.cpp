// The two batch runs of the running program (headless) over five photographs of the
// calibration sample: continuous measurement, in which the four marks of each image are
// clicked in its measurement window and the last one hands over to the check, the
// measurement of all targets and the calculation; Full Auto Calibration on the same
// project; and a Cancel in the progress window while targets are measured.
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <string>

#include "calib/app/progress_dlg.h"
#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/calc/result_files.h"
#include "calib/core/camera.h"
#include "calib/image/dib.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/measure/auto2d_view.h"
#include "platform/ui/testing/dialog_driver.h"
#include "samples/calib_sample.h"

namespace lensfit::sample {
namespace {

namespace fs = std::filesystem;

constexpr int kImages = 5;

CalibSampleSpec Spec() {
    CalibSampleSpec spec;
    spec.width = 1200;
    spec.height = 800;
    spec.pixelSize = 0.012;
    return spec;
}

// The first five photographs of the sample, rendered once.
const std::vector<CalibPhoto>& Photos() {
    static const std::vector<CalibPhoto> photos = [] {
        const CCamera camera = SampleCamera(Spec());
        const std::vector<CalibPose> poses = SamplePoses();
        std::vector<CalibPhoto> out;
        for (int i = 0; i < kImages; ++i)
            out.push_back(RenderPhoto(Spec(), camera, poses[i], i));
        return out;
    }();
    return photos;
}

// Presses Cancel in the progress window once its message line ends with `at`.
class CancelAt {
public:
    explicit CancelAt(std::string at) : at_(std::move(at)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(0);
    }
    bool pressed = false;

private:
    void Look() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dlg = dynamic_cast<CProgressDlg*>(w);
            if (pressed || !dlg || !dlg->isVisible())
                continue;
            const std::string line = platform::testing::ControlText(*dlg, CProgressDlg::kIdMessage);
            if (line.size() >= at_.size() &&
                line.compare(line.size() - at_.size(), at_.size(), at_) == 0) {
                platform::testing::Click(*dlg, CProgressDlg::kIdCancel);
                pressed = true;
            }
        }
    }
    std::string at_;
    QTimer timer_;
};

class CalibBatchTest : public LensfitTest {
protected:
    void SetUp() override {
        LensfitTest::SetUp();
        Start();
        folder_ = temp_dir() + "Sheet/";
        fs::create_directories(folder_);
        app_->m_currentProjectFolder = folder_;
        app_->m_nAppMode = app_mode::kProject;
        app_->m_nImageWidth = Spec().width;
        app_->m_nImageHeight = Spec().height;
        project_ = std::make_unique<CCalcBundleDoc>();
        project_->m_strProjectFolder = folder_;
        project_->m_strProjectName = "Sheet";
        for (const CPoint3D& p : SampleControlPoints())
            project_->m_aControlPoints.push_back(std::make_unique<CPoint3D>(p));
        const CCamera truth = SampleCamera(Spec());
        for (int i = 0; i < kImages; ++i) {
            const std::string name = "IMG_0" + std::to_string(i + 1) + ".JPG";
            ASSERT_TRUE(WriteSampleJpeg(folder_ + name, Photos()[i], truth.focalLength));
            // Adds the photograph's coordinate file too: one more entry doubled the list,
            // and the passes over the images then reached only the first three.
            project_->AddImageName(folder_ + name);
            CDibEx thumbnail;
            thumbnail.CreateImage(12, 8, 8, 256, true, 200);
            project_->m_thumbnails.AddTile(thumbnail, folder_ + name);
        }
        project_->m_nPixelSizeMode = 0;
        project_->m_dInitFocal = truth.focalLength;
        project_->m_dPixelSizeX = project_->m_dPixelSizeY = Spec().pixelSize;
        project_->m_dCtrlAccuracy = {0.004, 0.004, 0.004};
    }
    void TearDown() override {
        if (app_) {
            app_->m_nContinuousMeasure = 0;
            app_->CloseAllImageDocuments(true);
        }
        project_.reset();
        LensfitTest::TearDown();
    }
    // Dialog 207 with the mark number it proposes: OK takes the number from the control.
    void TakeMarks(int times) {
        for (int i = 0; i < times; ++i)
            responder().AnswerModal([](QDialog& d) {
                platform::testing::PressOk(d);
                return int(QDialog::Accepted);
            });
    }
    void Accept(int times = 1) {
        for (int i = 0; i < times; ++i)
            responder().AnswerModal([](QDialog&) { return int(QDialog::Accepted); });
    }
    // The measurement window of the image whose turn it is, drawn once (its first draw
    // fits the photograph into it).
    CAuto2DView* CurrentView() {
        CAuto2DDoc* doc = app_->FindCurrentImageDocument();
        if (!doc || !doc->GetView())
            return nullptr;
        CAuto2DView* view = doc->GetView();
        view->Invalidate();
        view->UpdateWindow();
        platform::testing::RunUntilIdle();
        return view;
    }
    // Clicks the four standard marks of photograph `i` as a user would.
    void ClickMarks(CAuto2DView& view, int i) {
        const platform::Point scroll = view.GetScrollPosition();
        for (int k = 1; k <= 4; ++k) {
            const auto [x, y] = Photos()[i].truth.at(k);
            const QPoint at(static_cast<int>(std::lround(x * view.m_dScale)) - scroll.x,
                            static_cast<int>(std::lround(y * view.m_dScale)) - scroll.y);
            QTest::mouseClick(&view, Qt::LeftButton, Qt::NoModifier, at);
        }
    }
    int ValidPoints(int i) {
        CAuto2DData stored;
        if (!stored.ReadImageCoordinates(project_->m_aSwcPaths[i], false))
            return -1;
        return stored.CountValidPoints();
    }
    int StoredPoints(int i) {
        CAuto2DData stored;
        if (!stored.ReadImageCoordinates(project_->m_aSwcPaths[i], false))
            return -1;
        return stored.GetPointCount();
    }
    // The camera file against the sample's camera, the principal point within `centre` mm.
    void ExpectTheCamera(double centre) {
        const CCamera truth = SampleCamera(Spec());
        CCamera written;
        ASSERT_TRUE(written.Read(folder_ + "Sheet.cmr"));
        EXPECT_NEAR(written.focalLength, truth.focalLength, 0.02);
        EXPECT_NEAR(written.principalPoint.x, truth.principalPoint.x, centre);
        EXPECT_NEAR(written.principalPoint.y, truth.principalPoint.y, centre);
    }
    std::vector<std::string> Prompts() {
        std::vector<std::string> out;
        for (const auto& p : responder().prompts())
            out.push_back(p.text);
        return out;
    }
    // Continuous measurement up to the last image's marks: images 1 to 4 measured by
    // clicks, the fifth open.
    CAuto2DView* MeasureFourImagesByHand() {
        Accept();  // 209
        project_->OnCmdMsg(CBundleDoc::kIdMeasureAllStandardMarks, nullptr);
        EXPECT_EQ(app_->m_nContinuousMeasure, 1);
        for (int i = 0; i < kImages - 1; ++i) {
            CAuto2DView* view = CurrentView();
            if (!view)
                return nullptr;
            TakeMarks(4);
            Accept();  // 210 "OK -> Store Image and Close"
            ClickMarks(*view, i);
            EXPECT_EQ(app_->m_nContinuousMeasure, i + 2);
            EXPECT_EQ(StoredPoints(i), 145) << i;  // the marks and the projected targets
        }
        return CurrentView();
    }

    std::string folder_;
    std::unique_ptr<CCalcBundleDoc> project_;
};

TEST_F(CalibBatchTest, ContinuousMeasurementWalksTheImagesAndEndsOk) {
    CAuto2DView* last = MeasureFourImagesByHand();
    ASSERT_NE(last, nullptr);
    // The last image's marks hand over to the check, the measurement and the calculation.
    TakeMarks(4);
    Accept();  // 210
    Accept();  // result
    Accept();  // lens distortion
    ClickMarks(*last, kImages - 1);
    platform::testing::RunUntilIdle();

    for (const auto& p : Prompts())
        ADD_FAILURE() << p;
    EXPECT_EQ(app_->m_nContinuousMeasure, 0);
    EXPECT_EQ(app_->m_nFullAuto, 0);
    EXPECT_EQ(project_->m_nResultState, kStateOk);
    const std::vector<std::string>& titles = responder().modal_titles();
    ASSERT_GE(titles.size(), 2u);
    EXPECT_EQ(titles[titles.size() - 2], "Result of Camera Calibration");
    EXPECT_EQ(titles.back(), "Lens Distortion");
    for (int i = 0; i < kImages; ++i)
        EXPECT_GE(ValidPoints(i), 109) << i;
    {
        // Only the recognition finds the twenty side marks; without them five views hold
        // the principal point to a few tenths of a millimetre.
        SCOPED_TRACE("continuous measurement");
        ExpectTheCamera(0.3);
    }
    EXPECT_TRUE(app_->m_pAuto2DTemplate->GetDocuments().empty());

    // Full Auto Calibration on the same project ends OK too.
    fs::remove(folder_ + "Sheet.cmr");
    Accept(2);
    project_->OnCmdMsg(CBundleDoc::kIdFullAutoButton, nullptr);
    for (const auto& p : Prompts())
        ADD_FAILURE() << p;
    EXPECT_EQ(project_->m_nResultState, kStateOk);
    EXPECT_EQ(responder().modal_titles().back(), "Lens Distortion");
    {
        SCOPED_TRACE("full auto");
        ExpectTheCamera(0.02);
    }
    EXPECT_EQ(app_->m_nFullAuto, 0);
    EXPECT_TRUE(responder().AllAnswersUsed());
}

TEST_F(CalibBatchTest, CancelWhileMeasuringAfterContinuousMeasurementKeepsTheMarks) {
    CAuto2DView* last = MeasureFourImagesByHand();
    ASSERT_NE(last, nullptr);
    TakeMarks(4);
    Accept();  // 210
    Accept();  // result
    CancelAt cancel("Detecting targets2/ 5");
    ClickMarks(*last, kImages - 1);
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(cancel.pressed);
    EXPECT_EQ(project_->m_nResultState, kStateCancelled);
    EXPECT_EQ(responder().modal_titles().back(), "Result of Camera Calibration");
    EXPECT_EQ(app_->m_nFullAuto, 0);
    // The marks clicked in every image are still there, with the targets so far.
    for (int i = 0; i < kImages; ++i) {
        EXPECT_GE(StoredPoints(i), 145) << i;
        CAuto2DData stored;
        ASSERT_TRUE(stored.ReadImageCoordinates(project_->m_aSwcPaths[i], false));
        for (int k = 1; k <= 4; ++k)
            EXPECT_NE(stored.FindPoint(k), nullptr) << i << " mark " << k;
    }
}

TEST_F(CalibBatchTest, CancelWhileFullAutoMeasuresEmptiesEveryPointList) {
    Accept();  // result
    CancelAt cancel("Detecting targets3/ 5");
    project_->OnCmdMsg(CBundleDoc::kIdFullAutoButton, nullptr);
    EXPECT_TRUE(cancel.pressed);
    EXPECT_EQ(project_->m_nResultState, kStateCancelled);
    EXPECT_EQ(responder().modal_titles().back(), "Result of Camera Calibration");
    for (int i = 0; i < kImages; ++i)
        EXPECT_EQ(StoredPoints(i), 0) << i;
    EXPECT_EQ(app_->m_nFullAuto, 0);
}

}  // namespace
}  // namespace lensfit::sample
