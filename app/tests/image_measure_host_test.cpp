// The image views' host of the running program: the frame's zoom tool and its measuring
// window reached through the adapter, the window's data kept in step both ways and its
// messages passed on to the view it reports to.
#include "app/image_measure_host.h"

#include <gtest/gtest.h>

#include <QComboBox>

#include <filesystem>
#include <memory>

#include "app/main_frame.h"
#include "app/mensura_app.h"
#include "app/tests/auto_save_fakes.h"
#include "dialogs/measure_dlgs.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/source_dir.h"
#include "views/image/image_doc.h"
#include "views/image/image_view.h"

namespace {

using platform::testing::Click;
using platform::testing::ControlText;
using platform::testing::PressCancel;
using platform::testing::PressOk;
using platform::testing::RunUntilIdle;

class ImageMeasureHostTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        for (int i = 0; i < 2; ++i)
            responder().AnswerModal([](QDialog& d) {
                PressOk(d);
                return d.result();
            });
        std::filesystem::copy_file(testsupport::SourceDir() + "/res/lang/SceneWeaver.lng",
                                   temp_dir() + "SceneWeaver.lng");
        app = std::make_unique<CMensuraApp>();
        app->m_programFolder = temp_dir();
        app->m_documentsFolder = temp_dir() + "docs";
        app->m_tempFolder = temp_dir() + "tmp";
        app->m_autoSaveClock = &clock;
        app->set_arguments({"-nosplash"});
        ASSERT_TRUE(app->InitInstance());
        window = ImageViewHost().GetMeasureWindow();
        ASSERT_NE(window, nullptr);
        dlg = dynamic_cast<CMeasureDlg*>(app->m_mainFrame->GetToolWindow(ToolWindow::Measure));
        ASSERT_NE(dlg, nullptr);
        doc = std::make_unique<CImageDoc>();
        view = new CImageView;
        doc->AddView(view);
    }
    void TearDown() override {
        doc->RemoveView(view);
        delete view;
        doc.reset();
        app->ExitInstance();
        app.reset();
        UiTest::TearDown();
    }
    void TypeName(const std::string& text) {
        auto* combo = qobject_cast<QComboBox*>(dlg->GetDlgItem(CMeasureDlg::kIdName));
        ASSERT_NE(combo, nullptr);
        combo->setEditText(QString::fromStdString(text));
    }

    FakeClock clock;
    std::unique_ptr<CMensuraApp> app;
    CImageMeasureWindow* window = nullptr;
    CMeasureDlg* dlg = nullptr;
    std::unique_ptr<CImageDoc> doc;
    CImageView* view = nullptr;
};

TEST_F(ImageMeasureHostTest, TheViewsReachTheFramesZoomToolAndMeasuringWindow) {
    ImageViewHost().SetZoomTool(CImageView::kZoomToolPan);
    EXPECT_EQ(app->m_mainFrame->m_nNavigationMode, CImageView::kZoomToolPan);
    app->m_mainFrame->m_nNavigationMode = CImageView::kZoomToolZoom;
    EXPECT_EQ(ImageViewHost().GetZoomTool(), CImageView::kZoomToolZoom);

    // The views' data go to the controls, the name kept as it is.
    window->SetView(view);
    window->SetUnitLabels(0);
    window->EnableNameBox(1);
    window->Show();
    EXPECT_TRUE(window->IsVisible());
    window->m_strPointName = "T7";
    window->m_dImageX = 12.5;
    window->m_dImageY = 40.25;
    window->UpdateDataKeepName(true);
    EXPECT_EQ(ControlText(*dlg, CMeasureDlg::kIdImageX), "12.5");
    EXPECT_EQ(ControlText(*dlg, CMeasureDlg::kIdImageY), "40.25");
    EXPECT_EQ(ControlText(*dlg, CMeasureDlg::kIdName), "T7");
    EXPECT_EQ(dlg->windowTitle().toStdString(), "Measure Tie Point");

    // A measuring click reads the detection boxes before anything else reads the window.
    Click(*dlg, CMeasureDlg::kIdCenter);
    EXPECT_EQ(window->m_bCenterDetection, 1);
    EXPECT_EQ(window->m_bCornerDetection, 0);
    Click(*dlg, CMeasureDlg::kIdCorner);
    EXPECT_EQ(window->m_bCenterDetection, 0);
    EXPECT_EQ(window->m_bCornerDetection, 1);

    // The window's own name comes back into the views' copy.
    TypeName("T9");
    window->UpdateDataKeepName(false);
    EXPECT_EQ(window->m_strPointName, "T9");

    window->Hide();
    EXPECT_FALSE(window->IsVisible());
    // Shown again, the window starts without a name, and so does the views' copy.
    window->Show();
    EXPECT_EQ(window->m_strPointName, "");
}

TEST_F(ImageMeasureHostTest, MeasureStoresThePendingPositionsUnderTheNameTyped) {
    CImageDoc other;
    doc->SetPending(10.5, 20.0);
    other.SetPending(30.0, 40.0);
    window->SetView(view);
    window->SetUnitLabels(0);
    window->EnableNameBox(1);
    window->Show();
    TypeName("  P01 ");
    Click(*dlg, CMeasureDlg::kIdMeasure);
    RunUntilIdle();
    ASSERT_EQ(doc->GetImagePointCount(), 1);
    ASSERT_EQ(other.GetImagePointCount(), 1);
    EXPECT_EQ(doc->GetImagePoint(0)->name, "P01");
    EXPECT_EQ(other.GetImagePoint(0)->y, 40.0);
    // The next name is proposed in the window itself.
    EXPECT_EQ(ControlText(*dlg, CMeasureDlg::kIdName), "P02");
    EXPECT_EQ(window->m_strPointName, "P02");
    EXPECT_TRUE(responder().prompts().empty());

    // Without a name the view says so and stores nothing.
    other.SetPending(1.0, 2.0);
    TypeName(" ");
    Click(*dlg, CMeasureDlg::kIdMeasure);
    RunUntilIdle();
    ASSERT_EQ(responder().prompts().size(), 1u);
    EXPECT_EQ(responder().prompts()[0].text, "Point name is not inputted.");
    EXPECT_EQ(other.GetImagePointCount(), 1);

    // Close: the pending positions go with the window.
    PressCancel(*dlg);
    RunUntilIdle();
    EXPECT_FALSE(window->IsVisible());
    EXPECT_EQ(other.m_bPending, 0);
}

}  // namespace
