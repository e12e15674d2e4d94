// The auto-focus calibration's copy of the camera file it replaces, as the command makes it
// over a rendered pair, while the file layer fails a write, a flush, a close or a rename of
// that copy: no half copy is left, the message names the copy and the cause, and the
// project's camera file is not replaced once its copy could not be kept.
#include <filesystem>
#include <string>
#include <vector>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/core/swc_file.h"
#include "calib/image/dib.h"
#include "calib/measure/auto2d_doc.h"
#include "platform/base/file.h"
#include "samples/stereo_scene.h"
#include "tests/support/copy_faults.h"
#include "tests/support/file_bytes.h"

namespace lensfit {
namespace {

class CalcCommandWriterFaults : public LensfitTest {
protected:
    // A project of two measured photographs of the rendered scene, the pair chosen.
    void MakePairProject(CCalcBundleDoc& doc) {
        folder = temp_dir() + "Pair/";
        std::filesystem::create_directories(folder);
        app_->m_currentProjectFolder = folder;
        for (int i = 0; i < 2; ++i) {
            const std::string title = i == 0 ? "L" : "R";
            ASSERT_EQ(WriteCalibrationSwc(folder + title + ".swc", scene.Measured(i)),
                      SwcWriteStatus::Ok);
            CDibEx image;
            ASSERT_TRUE(image.CreateImage(scene.width, scene.height, 8, 256, true, 0));
            ASSERT_TRUE(image.SetRect(scene.Render(i).data(),
                                      DibRect{0, 0, scene.width, scene.height}, kModeGrey));
            platform::File file;
            ASSERT_TRUE(file.Open(folder + title + ".bmp",
                                  platform::open_flags::kCreate | platform::open_flags::kWrite));
            ASSERT_TRUE(image.Write(file));
            file.Close();
            auto* measure = dynamic_cast<CAuto2DDoc*>(
                app_->OpenDocumentFromTemplate(app_->m_pAuto2DTemplate, {}, false, false));
            ASSERT_NE(measure, nullptr);
            measure->TakeApplicationState();
            ASSERT_TRUE(measure->OpenImage(folder + title + ".bmp"));
            ASSERT_TRUE(measure->ReadImageCoordinates(folder + title + ".swc", false));
            ASSERT_TRUE(measure->OnSaveDocument(folder + title + ".aut"));
            measure->OnCloseDocument();
        }
        doc.m_strProjectFolder = folder;
        doc.m_strProjectName = "Pair";
        doc.m_nImageCount = 2;
        doc.m_dInitFocal = 25.0;
        doc.m_dPixelSizeX = doc.m_dPixelSizeY = scene.pixel;
        doc.m_nPixelSizeMode = 0;
        doc.m_nDistortionModel = 2;
        app_->m_nImageWidth = scene.width;
        app_->m_nImageHeight = scene.height;
        doc.m_strLeftImage = folder + "L.swc";
        doc.m_strRightImage = folder + "R.swc";
    }
    // The scene at half the pixels (the same sensor): each of the table's runs is a whole
    // calculation.
    static sample::StereoScene HalfScene() {
        sample::StereoScene s;
        s.width = 1500;
        s.height = 1000;
        s.pixel = 0.024;
        return s;
    }
    sample::StereoScene scene = HalfScene();
    std::string folder;
};

TEST_F(CalcCommandWriterFaults, TheReplacedCameraFileIsKeptWholeOrNotReplaced) {
    Start();
    CCalcBundleDoc doc;
    MakePairProject(doc);
    const std::string older = "an older camera file\n";
    const std::string pristine = temp_dir() + "older.cmr";
    testsupport::WriteFileBytes(pristine, older);
    std::vector<std::string> cameraAfter;  // the project's camera file after each run
    const testsupport::CopyRow row = {
        "calib/calc/auto_focus_command.cpp:KeepCopyOf",
        {{pristine, "Pair_previous.cmr"}},
        [&](const std::string& o) {
            testsupport::WriteFileBytes(o + "Pair.cmr", older);
            doc.m_nAutoFocusState = 2;
            // "Replace the camera file?" is answered Yes, its first button.
            EXPECT_TRUE(doc.OnCmdMsg(kIdAutoFocusCalibration, nullptr));
            cameraAfter.push_back(testsupport::ReadFileBytes(o + "Pair.cmr"));
            return cameraAfter.back() != older;
        },
        {},
        folder + "Pair_previous.cmr"};
    testsupport::ExpectCopyLeavesNoPartialFile(row, folder);
    // Every run after the first had its copy fail: none replaced the camera file.
    ASSERT_GT(cameraAfter.size(), 1u);
    for (size_t i = 1; i < cameraAfter.size(); ++i)
        EXPECT_EQ(cameraAfter[i], older) << "run " << i;
}

}  // namespace
}  // namespace lensfit
