// The stereo window on a rendered strip for the view's tests: a model document with the
// strip's data, the stereo document on its first pair, the frame with both views shown at
// zoom 1 and the status-bar readout caught; scripted mouse, wheel and key events.
#pragma once

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/doc/mensura_doc.h"
#include "platform/base/file.h"
#include "platform/ui/input.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "stereo/stereo_doc.h"
#include "stereo/tests/stereo_fixture.h"
#include "tests/support/temp_dir.h"
#include "views/stereo/stereo_frame.h"
#include "views/stereo/stereo_view.h"

namespace stereotest {

// The tool mode of the frame, set by the test.
class ToolHost : public CModelHost {
public:
    int GetCurrentMode() const override { return 131; }
    bool ShowSnapWindow() override {
        ++snapWindows;
        return true;
    }
    int snapWindows = 0;
};

// The main frame's status bar and snap mode: the panes written are recorded, the snap is set
// by the test.
class FrameHost : public CStereoView::Host {
public:
    void ShowStatusPane(int pane, const std::string& text) override {
        readout.push_back({pane, text});
    }
    int SnapMode() const override { return snap; }
    void SaveDisplayOddEven(int on) override { savedOddEven.push_back(on); }
    std::vector<std::pair<int, std::string>> readout;
    std::vector<int> savedOddEven;
    int snap = 0;
};

class StereoViewTest : public platform::testing::UiTest {
protected:
    // The strip's model folder is the suite's: every test writes the same pictures and
    // orientation there, so the pair's epipolar images are resampled by the first test and
    // opened by the others, as a user reopens a pair made before (resampling them was half of
    // each test's set-up under the sanitizers). Each test still has its own model, documents
    // and windows.
    static void SetUpTestSuite() { suiteFolder_ = std::make_unique<testsupport::TempDir>(); }
    static void TearDownTestSuite() { suiteFolder_.reset(); }

    void SetUp() override {
        UiTest::SetUp();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        platform::RegisterDialogTemplates(set);
        SetModelHost(&host_);
        host_.SetToolMode(0);
        folder_ = suiteFolder_->path() + "/model/";
        platform::CreateDirectories(folder_);
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "kestra/";
        model_ = std::make_unique<CMensuraDoc>(settings);
        strip_ = std::make_unique<Strip>(folder_, 2, false, model_.get());
        model_->m_modelName = "model";
        doc_ = std::make_unique<CStereoDoc>();
        doc_->set_auto_delete(false);
        frame_ = new CStereoFrame;
        frame_->resize(1000, 500);
        platform::CreateContext context{doc_.get(), nullptr, [] { return new CStereoView; }};
        ASSERT_TRUE(frame_->OnCreateClient(context));
        frame_->show();
        for (platform::View* v : doc_->GetViews())
            v->OnInitialUpdate();
        ASSERT_TRUE(doc_->OpenPair(model_.get(), 0, true, false, true, true));
        left_ = dynamic_cast<CStereoView*>(doc_->m_pLeftView);
        right_ = dynamic_cast<CStereoView*>(doc_->m_pRightView);
        ASSERT_TRUE(left_ && right_);
        frameHost_.readout.clear();
        CStereoView::SetHost(&frameHost_);
        ASSERT_TRUE(left_->ApplyZoom(1.0, true));
        platform::testing::RunUntilIdle();
    }
    void TearDown() override {
        CStereoView::GetSettings() = CStereoView::Settings();
        CStereoView::SetHost(nullptr);
        platform::SetKeyState(platform::VK_CONTROL, false, false);
        platform::SetKeyState(platform::VK_SHIFT, false, false);
        if (frame_) {
            frame_->DestroyWindow();
            platform::testing::RunUntilIdle();
        }
        doc_.reset();
        strip_.reset();
        model_.reset();
        SetModelHost(nullptr);
        UiTest::TearDown();
    }

    void MoveMouse(CStereoView* view, int x, int y) {
        QMouseEvent move(QEvent::MouseMove, QPointF(x, y), view->mapToGlobal(QPointF(x, y)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view, &move);
    }
    void Wheel(CStereoView* view, int notches, Qt::KeyboardModifiers modifiers) {
        const QPointF at(50, 50);
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }
    void Key(CStereoView* view, int key, Qt::KeyboardModifiers modifiers) {
        platform::SetKeyState(platform::VK_CONTROL, (modifiers & Qt::ControlModifier) != 0, false);
        platform::SetKeyState(platform::VK_SHIFT, (modifiers & Qt::ShiftModifier) != 0, false);
        QKeyEvent press(QEvent::KeyPress, key, modifiers);
        QApplication::sendEvent(view, &press);
    }
    // The model's current polyline with one vertex at a ground point both images see.
    CXYZ StartPolyline() {
        const CXYZ0 seen = SeenGround(strip_->camera(0), kWidth * 0.55, kHeight * 0.5);
        CPolyline line;
        line.layer = "0";
        line.AddVertex(CVertex(seen.x, seen.y, seen.z));
        model_->m_polylines.push_back(line);
        model_->m_currentItemKind = 2;  // a polyline
        model_->m_currentItemIndex = int(model_->m_polylines.size()) - 1;
        return CXYZ{seen.x, seen.y, seen.z};
    }

    static inline std::unique_ptr<testsupport::TempDir> suiteFolder_;
    ToolHost host_;
    std::string folder_;
    std::unique_ptr<CMensuraDoc> model_;
    std::unique_ptr<Strip> strip_;
    std::unique_ptr<CStereoDoc> doc_;
    CStereoFrame* frame_ = nullptr;
    CStereoView* left_ = nullptr;
    CStereoView* right_ = nullptr;
    FrameHost frameHost_;
};

}  // namespace stereotest
