// Lensfit tests over a project of the rendered stereo pair: its two photographs measured
// (their BMP, .swc and .aut in the project folder) as the measurement window saves them.
#pragma once

#include <filesystem>
#include <string>

#include "calib/app/tests/lensfit_fixture.h"
#include "calib/calc/calc_bundle_doc.h"
#include "calib/core/swc_file.h"
#include "calib/image/dib.h"
#include "calib/measure/auto2d_doc.h"
#include "platform/base/file.h"
#include "samples/stereo_scene.h"

namespace lensfit {

class PairProjectTest : public LensfitTest {
protected:
    // A project of two photographs of the rendered scene, measured: their BMP, .swc and
    // .aut in the project folder, the pair chosen when `chosen`.
    void MakePairProject(CCalcBundleDoc& doc, bool chosen) {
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
        if (chosen) {
            doc.m_strLeftImage = folder + "L.swc";
            doc.m_strRightImage = folder + "R.swc";
            doc.m_nAutoFocusState = 2;
        }
    }

    sample::StereoScene scene;
    std::string folder;
};

}  // namespace lensfit
