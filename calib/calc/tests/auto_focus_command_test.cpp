// The auto-focus calibration command over the real project document: its refusals, the
// start of the pair's choice, and a whole run on a rendered pair that writes the camera
// file.
#include <QDir>

#include <cstdio>
#include <filesystem>

#include "calib/calc/calc_bundle_doc.h"
#include "calib/calc/calc_messages.h"
#include "calib/calc/tests/pair_project_fixture.h"
#include "calib/core/camera.h"
#include "calib/measure/auto2d_doc.h"
#include "calib/project/rel_ori_report_dlg.h"
#include "platform/base/file.h"
#include "platform/ui/testing/dialog_driver.h"
#include "samples/stereo_scene.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

using platform::PromptAnswer;

class AutoFocusCommandTest : public PairProjectTest {
protected:
    std::vector<std::string> Texts() {
        std::vector<std::string> texts;
        for (const auto& p : responder().prompts())
            texts.push_back(p.text);
        return texts;
    }
};

TEST_F(AutoFocusCommandTest, RefusalsAndTheStartOfThePairsChoice) {
    Start();
    const std::string select =
        "Please select stereo image (left and right), and retry this command.";
    struct Case {
        const char* what;
        int images;
        int state;
        int imageHeight;
        PromptAnswer answer;
        std::vector<std::string> texts;
        int stateAfter;
    } cases[] = {
        {"one image",
         1,
         -1,
         2000,
         PromptAnswer::Ok,
         {"Image data are insufficient.\nTwo or more images are necessary.\nPlease add image "
          "files."},
         -1},
        {"no pair yet, OK starts the choice", 2, -1, 2000, PromptAnswer::Ok, {select}, 0},
        {"only the left image chosen: asked again", 2, 1, 2000, PromptAnswer::Ok, {select}, 0},
        {"Cancel leaves the state", 2, 1, 2000, PromptAnswer::Cancel, {select}, 1},
        {"no image size", 2, 2, 0, PromptAnswer::Ok, {"Error: Invalid image size."}, 2},
    };
    for (const Case& c : cases) {
        CCalcBundleDoc doc;
        MakePairProject(doc, false);
        doc.m_nImageCount = c.images;
        doc.m_nAutoFocusState = c.state;
        app_->m_nImageHeight = c.imageHeight;
        const size_t before = responder().prompts().size();
        responder().AnswerPrompt(c.answer);
        ASSERT_TRUE(doc.OnCmdMsg(kIdAutoFocusCalibration, nullptr)) << c.what;
        std::vector<std::string> texts = Texts();
        texts.erase(texts.begin(), texts.begin() + static_cast<long>(before));
        EXPECT_EQ(texts, c.texts) << c.what;
        EXPECT_EQ(doc.m_nAutoFocusState, c.stateAfter) << c.what;
        EXPECT_FALSE(platform::PathExists(folder + "Pair.cmr")) << c.what;
    }
    // Enabled with two images while no continuous measurement runs.
    CCalcBundleDoc doc;
    doc.m_nImageCount = 2;
    platform::CmdUI ui(kIdAutoFocusCalibration);
    ASSERT_TRUE(doc.OnCmdMsg(kIdAutoFocusCalibration, &ui));
    EXPECT_TRUE(ui.enabled());
    app_->m_nContinuousMeasure = 1;
    platform::CmdUI off(kIdAutoFocusCalibration);
    doc.OnCmdMsg(kIdAutoFocusCalibration, &off);
    EXPECT_FALSE(off.enabled());
    app_->m_nContinuousMeasure = 0;
}

// The calculated camera is replaced only when the user agrees: No keeps it as it is. The
// question comes after the whole run, which the pair's measured targets alone carry on the
// same sensor at half the pixels (the corner marks and the full pictures cost a run several
// times as much under the sanitizers, and the answer does not depend on them).
TEST_F(AutoFocusCommandTest, NoKeepsTheCameraFileTheRunWouldReplace) {
    Start();
    scene.width = 1500;
    scene.height = 1000;
    scene.pixel = 0.024;
    scene.marks = 0;
    CCalcBundleDoc doc;
    MakePairProject(doc, true);
    const std::string older = "an older camera file\n";
    testsupport::WriteFileBytes(folder + "Pair.cmr", older);
    responder().AnswerPrompt(PromptAnswer::No);
    ASSERT_TRUE(doc.OnCmdMsg(kIdAutoFocusCalibration, nullptr));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::YesNo);
    EXPECT_NE(Texts()[0].find("Replace the camera file [" + folder + "Pair.cmr]"),
              std::string::npos)
        << Texts()[0];
    EXPECT_NE(Texts()[0].find("[" + folder + "Pair_previous.cmr]"), std::string::npos);
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "Pair.cmr"), older);
    EXPECT_FALSE(platform::PathExists(folder + "Pair_previous.cmr"));
    EXPECT_EQ(doc.m_nAutoFocusState, -1);
}

TEST_F(AutoFocusCommandTest, ARunOverTheChosenPairWritesTheCameraFile) {
    Start();
    CCalcBundleDoc doc;
    MakePairProject(doc, true);
    // Yes: the result replaces the camera file, and the file it replaced is kept.
    const std::string older = "an older camera file\n";
    testsupport::WriteFileBytes(folder + "Pair.cmr", older);
    responder().AnswerPrompt(PromptAnswer::Yes);
    ASSERT_TRUE(doc.OnCmdMsg(kIdAutoFocusCalibration, nullptr));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].buttons, platform::PromptButtons::YesNo);
    EXPECT_NE(Texts()[0].find("Replace the camera file [" + folder + "Pair.cmr]"),
              std::string::npos)
        << Texts()[0];
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "Pair_previous.cmr"), older);
    ASSERT_TRUE(platform::PathExists(folder + "Pair.cmr"));
    EXPECT_EQ(doc.m_nAutoFocusState, -1);
    CCamera camera;
    ASSERT_TRUE(camera.Read(folder + "Pair.cmr"));
    std::printf("command: f %.4f (error %.4f mm), K1 %.4g (error %.3g), K2 %.4g (error %.3g)\n",
                camera.focalLength, camera.focalLength - scene.f, camera.distortion.k[0],
                camera.distortion.k[0] - scene.k1, camera.distortion.k[1],
                camera.distortion.k[1] - scene.k2);
    // As in the windowless run on the same pair (auto_focus_test.cpp).
    EXPECT_NEAR(camera.focalLength, scene.f, 0.2);
    EXPECT_NEAR(camera.distortion.k[0], scene.k1, 6e-7);
    EXPECT_NEAR(camera.distortion.k[1], scene.k2, 3e-9);
    EXPECT_EQ(camera.distortion.k[2], 0.0);
    EXPECT_EQ(camera.distortion.k[3], 0.0);
    EXPECT_NEAR(camera.principalPoint.x, scene.width * 0.5 * scene.pixel, 1e-9);
    EXPECT_NEAR(camera.principalPoint.y, scene.height * 0.5 * scene.pixel, 1e-9);
    EXPECT_DOUBLE_EQ(doc.m_dPrincipalX, scene.width * 0.5 * scene.pixel);
    // The densification's points are in both files; the report shows the last orientation.
    CAuto2DData left;
    ASSERT_TRUE(left.ReadImageCoordinates(folder + "L.swc", false));
    EXPECT_GT(left.GetPointCount(), scene.targets);
    ASSERT_NE(doc.m_pRelOriReport, nullptr);
    EXPECT_TRUE(doc.m_pRelOriReport->IsWindowVisible());
    EXPECT_EQ(platform::testing::ControlText(*doc.m_pRelOriReport, CRelOriReportDlg::kIdJudge),
              "OK");
    QDir().mkpath("dialog_images");
    doc.m_pRelOriReport->grab().save("dialog_images/auto_focus_report_218.png");
    EXPECT_TRUE(frame().isEnabled());  // the progress windows gave the frame back
}

// A flat sheet photographed twice cannot fix the focal length: the search says so, and the
// project's camera file stays as it was, without a question.
TEST_F(AutoFocusCommandTest, AFlatPairIsRefusedAndWritesNothing) {
    Start();
    scene.targetRelief = 0.0;
    scene.markRelief = 0.0;
    // A few of the corner marks: the densification still adds points to the flat pair, and
    // the search over it costs a third of one over all of them.
    scene.marks = 30;
    CCalcBundleDoc doc;
    MakePairProject(doc, true);
    const std::string calculated = "the calculated camera\n";
    testsupport::WriteFileBytes(folder + "Pair.cmr", calculated);
    ASSERT_TRUE(doc.OnCmdMsg(kIdAutoFocusCalibration, nullptr));
    ASSERT_EQ(Texts().size(), 1u);
    EXPECT_EQ(Texts()[0], CalcText(kMsgFocalUndetermined));
    EXPECT_EQ(testsupport::ReadFileBytes(folder + "Pair.cmr"), calculated);
    EXPECT_FALSE(platform::PathExists(folder + "Pair_previous.cmr"));
    EXPECT_EQ(doc.m_nAutoFocusState, -1);
}

}  // namespace
}  // namespace lensfit
