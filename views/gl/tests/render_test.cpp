// Frames of the model view on a real X display (Xvfb with Mesa): the first paint shows
// "Loading..." on the background; after one timer tick (driven by the test, never by the
// clock) the frame shows the corner axis cross and the model's point cloud. Both frames
// are compared with expected images and probed at the places the axes must be.
#include <gtest/gtest.h>

#include <QApplication>
#include <QOpenGLContext>
#include <QTest>
#include <QWindow>

#include <GL/gl.h>

#include <cstdlib>

#include "model/doc/mensura_doc.h"
#include "platform/ui/testing/harness.h"
#include "platform/ui/tests/image_compare.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/fake_host.h"
#include "views/gl/tests/render_support.h"

namespace {

using namespace glrender;

constexpr const char* kExpected = "views/gl/tests/expected/";
constexpr QRgb kBackground = 0xC0C0C0;

class GLViewRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_showGrid = 0;  // the grid box has its own frames
        // A small model: two surveyed points and a 5 x 5 grid of yellow cloud points.
        doc_->m_points = {CXYZ("P1", 100.0, 200.0, 10.0), CXYZ("P2", 110.0, 210.0, 12.0)};
        for (int i = 0; i < 5; ++i)
            for (int j = 0; j < 5; ++j)
                cloud_.Add(CXYZ0(100.0 + 2.5 * i, 200.0 + 2.5 * j, 11.0), 0x00FFFF);
    }
    void TearDown() override {
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
    }

    CapturingView& Show() {
        view_ = std::make_unique<CapturingView>();
        doc_->AddView(view_.get());
        view_->SetCloudSet(&cloud_);
        view_->resize(240, 180);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        return *view_;
    }

    testsupport::TempDir dir_;
    CModelSettings settings_;
    std::unique_ptr<CMensuraDoc> doc_;
    CGLPointArray cloud_;
    std::unique_ptr<CapturingView> view_;
};

TEST_F(GLViewRender, FirstPaintSaysLoadingThenOneTickShowsAxesAndCloud) {
    CapturingView& view = Show();
    ASSERT_FALSE(view.frames.empty());
    const QImage first = view.frames.front();
    ASSERT_EQ(first.size(), QSize(240, 180));
    EXPECT_EQ(view.m_displayState, 1);

    // Background at the corners, white text across the middle, no axes yet.
    EXPECT_EQ(first.pixel(2, 2) & 0xFFFFFF, kBackground);
    EXPECT_EQ(first.pixel(237, 177) & 0xFFFFFF, kBackground);
    const int white =
        CountIn(first, 60, 70, 180, 110, [](QRgb p) { return (p & 0xFFFFFF) == 0xFFFFFF; });
    EXPECT_GT(white, 40);
    EXPECT_EQ(CountIn(first, 0, 0, 239, 179, [](QRgb p) { return (p & 0xFFFFFF) == 0xFFFFFF; }),
              white);  // all of the text is near the centre
    EXPECT_EQ(CountIn(first, 0, 0, 239, 179, IsRed), 0);
    platform::testing::ExpectImageIn(kExpected, first, "loading.png", 8, 10);

    // One simulated tick: the first display of the clouds.
    const size_t before = view.frames.size();
    view.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view.m_displayState, 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.frames.size() > before; }, 5000));
    const QImage frame = view.frames.back();
    EXPECT_EQ(view.m_displayState, 3);
    EXPECT_EQ(view.m_displayStep, 1);  // 25 points keep step 1

    // The corner cross stands 50 pixels in from the lower-left corner: X red to the
    // right, Y green upwards, Z blue towards the eye over the crossing.
    const int h = frame.height();
    EXPECT_GT(CountIn(frame, 65, h - 53, 90, h - 47, IsRed), 10);
    EXPECT_GT(CountIn(frame, 47, h - 90, 53, h - 65, IsGreen), 10);
    EXPECT_GT(CountIn(frame, 47, h - 53, 53, h - 47, IsBlue), 5);
    EXPECT_EQ(CountIn(frame, 120, 0, 239, 179, IsRed), 0);
    EXPECT_EQ(frame.pixel(230, 10) & 0xFFFFFF, kBackground);
    // The cloud, fitted into the middle; the loading text is gone.
    EXPECT_GT(CountIn(frame, 70, 40, 170, 140, [](QRgb p) { return (p & 0xFFFFFF) == 0xFFFF00; }),
              20);
    EXPECT_EQ(CountColour(frame, 0xFFFFFF), 0);
    platform::testing::ExpectImageIn(kExpected, frame, "first_display.png", 8, 10);
}

TEST_F(GLViewRender, AxesFollowTheViewAnglesAndHideWithTheSwitch) {
    doc_->m_showAxes = 1;
    CapturingView& view = Show();
    view.OnTimer(CGLView::kTimerId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_displayState == 3; }, 5000));
    // Kappa 90: X points up, Y to the left.
    size_t before = view.frames.size();
    view.RotateBy(2, 90.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.frames.size() > before; }, 5000));
    QImage frame = view.frames.back();
    const int h = frame.height();
    EXPECT_GT(CountIn(frame, 47, h - 90, 53, h - 65, IsRed), 10);
    EXPECT_GT(CountIn(frame, 10, h - 53, 35, h - 47, IsGreen), 10);

    doc_->m_showAxes = 0;
    before = view.frames.size();
    view.Invalidate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.frames.size() > before; }, 5000));
    frame = view.frames.back();
    EXPECT_EQ(CountIn(frame, 0, 0, 239, 179, IsRed), 0);
    EXPECT_EQ(CountIn(frame, 0, 0, 239, 179, IsBlue), 0);
}

TEST_F(GLViewRender, WideCharactersGetADisplayListOnFirstUse) {
    CapturingView& view = Show();
    view.MakeCurrent();
    view.DrawText("A\u70B9B\u70B9", 0.0, 0.0, 0xFFFFFF, 1, 0, false);
    view.DrawText("\u30C6", 0.0, 0.0, 0xFFFFFF, 1, 0, false);
    ASSERT_EQ(view.m_wideGlyphs[1].size(), 2u);
    EXPECT_EQ(view.m_wideGlyphs[1][0], U'\u70B9');
    EXPECT_EQ(view.m_wideGlyphs[1][1], U'\u30C6');
    EXPECT_TRUE(glIsList(CGLView::kWideListBase + 1000 * 1 + 0));
    EXPECT_TRUE(glIsList(CGLView::kWideListBase + 1000 * 1 + 1));
    EXPECT_FALSE(glIsList(CGLView::kWideListBase + 1000 * 1 + 2));
    EXPECT_TRUE(view.m_wideGlyphs[0].empty());
    // Half-width katakana are single-byte characters of the code page.
    view.DrawText("\uFF71", 0.0, 0.0, 0xFFFFFF, 1, 0, false);
    EXPECT_EQ(view.m_wideGlyphs[1].size(), 2u);
    view.DeleteFontLists(1);
    EXPECT_TRUE(view.m_wideGlyphs[1].empty());
    EXPECT_FALSE(glIsList(CGLView::kWideListBase + 1000 * 1 + 0));
    view.ReleaseCurrent();
}

TEST_F(GLViewRender, MakeCurrentRemembersOnlyWhatItDid) {
    CapturingView& view = Show();
    view.DoneCurrent();
    view.MakeCurrent();
    EXPECT_TRUE(view.MadeCurrent());
    EXPECT_EQ(QOpenGLContext::currentContext(), view.context());
    view.ReleaseCurrent();
    EXPECT_FALSE(view.MadeCurrent());
    EXPECT_EQ(QOpenGLContext::currentContext(), nullptr);
    // Already current: nothing to undo afterwards.
    ASSERT_TRUE(view.platform::GLView::MakeCurrent());
    view.MakeCurrent();
    EXPECT_FALSE(view.MadeCurrent());
    view.ReleaseCurrent();
    EXPECT_EQ(QOpenGLContext::currentContext(), view.context());
    view.DoneCurrent();
}

TEST_F(GLViewRender, ZeroHeightLeavesTheAspect) {
    CapturingView& view = Show();
    EXPECT_DOUBLE_EQ(view.GetAspect(), 240.0 / 180.0);
    view.resize(240, 0);
    QApplication::processEvents();
    EXPECT_DOUBLE_EQ(view.GetAspect(), 240.0 / 180.0);
    EXPECT_EQ(view.m_viewport[3], 180);
    view.resize(300, 150);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.GetAspect() == 2.0; }, 5000));
    EXPECT_EQ(view.m_viewport[2], 300);
}

TEST(GLBaseViewRender, AloneItDrawsTheUnitAxes) {
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "no X display (run under xvfb-run)";
    platform::testing::EnsureQtApplication();
    CapturingBaseView view;
    view.resize(120, 120);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.surface()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.frames.empty(); }, 5000));
    const QImage frame = view.frames.back();
    // Black background; X to the right of the centre, Y above it.
    EXPECT_EQ(frame.pixel(2, 2) & 0xFFFFFF, 0u);
    EXPECT_GT(CountIn(frame, 62, 55, 119, 65, IsRed), 10);
    EXPECT_EQ(CountIn(frame, 0, 0, 55, 119, IsRed), 0);
    EXPECT_GT(CountIn(frame, 55, 0, 65, 58, IsGreen), 10);
    EXPECT_EQ(CountIn(frame, 0, 65, 119, 119, IsGreen), 0);
}

TEST_F(GLViewRender, StillViewRedrawsTheCloudWithThePointSizeThenEndsRefining) {
    AppSettings settings;
    settings.ptSizeOfPtCld = 5;
    settings.ptSizeOfPtCldPreview = 1;
    FakeGLHost host;
    host.settings = &settings;
    CGLView::SetHost(&host);
    CapturingView& view = Show();
    view.OnTimer(CGLView::kTimerId);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_displayState == 3; }, 5000));
    auto yellow = [](const QImage& img) {
        return CountIn(img, 0, 0, img.width() - 1, img.height() - 1,
                       [](QRgb p) { return (p & 0xFFFFFF) == 0xFFFF00; });
    };
    const int moving = yellow(view.frames.back());
    EXPECT_EQ(view.m_bRefining, 1);

    // The first idle tick asks for one still frame with the larger point size.
    const size_t before = view.frames.size();
    view.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view.m_stillState, 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.frames.size() > before; }, 5000));
    EXPECT_EQ(view.m_stillState, 2);
    EXPECT_GE(yellow(view.frames.back()), moving * 20);  // 5 x 5 pixels instead of 1

    // The next ticks finish the progressive drawing (the selected points of the pass, none
    // here, then its one batch); later ones ask for nothing more.
    const int asked = view.invalidations;
    view.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view.m_bRefining, 1);
    EXPECT_EQ(view.m_bSelectionPending, 0);
    view.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view.m_bRefining, 0);
    for (int i = 0; i < 5; ++i)
        view.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view.invalidations, asked);
    CGLView::SetHost(nullptr);
}

}  // namespace
