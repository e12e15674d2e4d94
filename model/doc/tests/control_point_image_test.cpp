// "Control Point Image" on the demonstration model: the frame's window filled with the
// control points of the instrument's layer and the photographs of the model's "GCP_Image"
// folder, hidden by the command when shown, reopened at the point it showed last, and the
// message when the model has no such folder.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dialogs/control_point_image_dlg.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/tests/demonstration_model_fixture.h"
#include "platform/ui/command.h"
#include "platform/ui/testing/dialog_driver.h"
#include "tests/support/file_bytes.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace platform::testing;

struct ControlPointWindowHost : CModelHost {
    CStereoViewDlg* GetControlPointImageDlg() override { return dlg; }
    int GetCoordinateSystem() const override { return 0; }
    CStereoViewDlg* dlg = nullptr;
};

class ControlPointImageCommand : public DemonstrationModelTest {
protected:
    void SetUp() override {
        DemonstrationModelTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(OpenDemonstrationModel(host_));
        // Made once the test's application exists.
        window_ = std::make_unique<CStereoViewDlg>();
        ASSERT_TRUE(dlg().Create(nullptr));
        dlg().hide();
        host_.dlg = &dlg();
        // P1 and P2 were measured by the instrument; an unnamed point on its layer is
        // no control point.
        for (CXYZ& p : doc_->m_points)
            if (p.name == "P1" || p.name == "P2")
                p.layer = CMensuraDoc::kGcpImageLayer;
        CXYZ unnamed;
        unnamed.layer = CMensuraDoc::kGcpImageLayer;
        doc_->m_points.push_back(unnamed);
    }
    void TearDown() override {
        host_.dlg = nullptr;
        DemonstrationModelTest::TearDown();
        window_.reset();
    }
    std::string Folder() const { return doc_->m_modelFolder + "GCP_Image"; }
    void CopyPhotographs() {
        fs::copy(testsupport::SourceDir() + "/tests/fixtures/gcp_image", Folder());
    }
    CStereoViewDlg& dlg() { return *window_; }
    bool Run() { return doc_->OnCmdMsg(CMensuraDoc::kIdControlPointImage, nullptr); }
    platform::CmdUI Update() {
        platform::CmdUI ui(CMensuraDoc::kIdControlPointImage);
        EXPECT_TRUE(doc_->OnCmdMsg(CMensuraDoc::kIdControlPointImage, &ui));
        return ui;
    }

    ControlPointWindowHost host_;
    std::unique_ptr<CStereoViewDlg> window_;
};

TEST_F(ControlPointImageCommand, WithoutAFolderOfPhotographsTheUserIsTold) {
    // None at all, and a file that only bears the folder's name.
    for (bool file : {false, true}) {
        if (file)
            testsupport::WriteFileBytes(Folder(), "not a folder");
        const size_t before = responder().prompts().size();
        ASSERT_TRUE(Run());
        ASSERT_EQ(responder().prompts().size(), before + 1) << file;
        EXPECT_EQ(responder().prompts().back().text, "There is no control point image.");
        EXPECT_FALSE(dlg().isVisible());
        EXPECT_EQ(dlg().GetPoints().GetCount(), 0);
    }
}

TEST_F(ControlPointImageCommand, ShowsTheInstrumentsPointsAndHidesThemAgain) {
    CopyPhotographs();
    dlg().EnableControlPointMatching(1);
    ASSERT_TRUE(Run());
    ASSERT_TRUE(dlg().isVisible());
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_EQ(dlg().windowTitle().toStdString(), "Control Point Image");
    ASSERT_EQ(dlg().GetPoints().GetCount(), 2);
    EXPECT_EQ(dlg().GetCurrentIndex(), 0);
    EXPECT_EQ(ControlText(dlg(), CStereoViewDlg::kIdIndex), "1/2");
    EXPECT_EQ(ControlText(dlg(), CStereoViewDlg::kIdLayer), "RTS3KI_GCP");
    EXPECT_EQ(dlg().m_strWideImage, Folder() + "/P1W.jpg");
    EXPECT_EQ(dlg().m_strTeleImage, Folder() + "/P1T.jpg");
    ASSERT_EQ(dlg().m_wideTargets.size(), 1u);
    EXPECT_NEAR(dlg().m_wideTargets[0].x, 167.1868242694, 1e-9);
    EXPECT_TRUE(dlg().m_wideTargets[0].name.empty());
    // The model's command leaves matching to the image views.
    EXPECT_FALSE(dlg().GetDlgItem(CStereoViewDlg::kIdMatching)->isEnabled());
    EXPECT_EQ(Update().checked(), 1);

    ASSERT_TRUE(Run());
    EXPECT_FALSE(dlg().isVisible());
    EXPECT_EQ(Update().checked(), 0);
    EXPECT_TRUE(Update().enabled());
}

TEST_F(ControlPointImageCommand, ReopensAtTheLastPointWhileTheListStillHoldsIt) {
    CopyPhotographs();
    ASSERT_TRUE(Run());
    dlg().OnNext();
    ASSERT_EQ(dlg().GetCurrentIndex(), 1);
    ASSERT_TRUE(Run());  // hidden
    ASSERT_TRUE(Run());
    EXPECT_EQ(dlg().GetCurrentIndex(), 1);
    EXPECT_EQ(ControlText(dlg(), CStereoViewDlg::kIdName), "P2");

    // P2 left the instrument's layer: the list has one point, so the first is shown.
    ASSERT_TRUE(Run());
    for (CXYZ& p : doc_->m_points)
        if (p.name == "P2")
            p.layer = "GCP";
    ASSERT_TRUE(Run());
    EXPECT_EQ(dlg().GetPoints().GetCount(), 1);
    EXPECT_EQ(dlg().GetCurrentIndex(), 0);
    EXPECT_EQ(ControlText(dlg(), CStereoViewDlg::kIdIndex), "1/1");
}

TEST_F(ControlPointImageCommand, AnOrientationFromTheInstrumentHasNoControlPointsToShow) {
    doc_->m_orientationMethod = 5;
    EXPECT_FALSE(Update().enabled());
    // Without the frame's window the command does nothing.
    host_.dlg = nullptr;
    doc_->m_orientationMethod = 2;
    CopyPhotographs();
    ASSERT_TRUE(Run());
    EXPECT_TRUE(responder().prompts().empty());
    EXPECT_EQ(Update().checked(), 0);
}

}  // namespace
