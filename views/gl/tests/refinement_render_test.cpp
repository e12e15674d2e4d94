// The timer's refinement passes on a real X display (Xvfb with Mesa): a pass draws its batch
// in slices and gives the event loop back once the tick has used its time, the rest of the
// batch following at the next ticks, and the point limit of a batch still holds when time is
// plenty. The clock is the test's own, so the slices counted do not depend on the machine.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <memory>

#include "model/doc/mensura_doc.h"
#include "platform/ui/testing/harness.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/render_support.h"

namespace {

using glrender::CapturingView;

constexpr int kPoints = 100000;

class RefinementRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_showGrid = 0;
        for (int i = 0; i < kPoints; ++i)
            cloud_.Add(CXYZ0(100.0 + 0.01 * (i % 400), 200.0 + 0.01 * (i / 400), 11.0), 0x00FFFF);
    }
    void TearDown() override {
        CGLView::SetPassClock({});
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
    }

    // The view shown, past its first display, its still frame and the selected points of
    // its first pass: the next tick draws cloud points.
    CapturingView& ShowUntilPointsPass(int maxMovingPoints) {
        view_ = std::make_unique<CapturingView>();
        view_->m_maxMovingPoints = maxMovingPoints;
        doc_->AddView(view_.get());
        view_->SetCloudSet(&cloud_);
        view_->resize(240, 180);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        view_->OnTimer(CGLView::kTimerId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->m_displayState == 3; }, 5000));
        view_->OnTimer(CGLView::kTimerId);  // the still state
        view_->OnTimer(CGLView::kTimerId);  // the pass's selected points, none here
        EXPECT_EQ(view_->m_bRefining, 1);
        EXPECT_EQ(view_->m_bSelectionPending, 0);
        EXPECT_EQ(view_->CloudPassPoints(), 0u);
        return *view_;
    }

    testsupport::TempDir dir_;
    CModelSettings settings_;
    std::unique_ptr<CMensuraDoc> doc_;
    CGLPointArray cloud_;
    std::unique_ptr<CapturingView> view_;
};

TEST_F(RefinementRender, APassStopsWhenItsTickHasUsedItsTimeAndGoesOnAtTheNext) {
    // Every reading of the clock is 10 ms after the one before: three slices use the time.
    double now = 0.0;
    CGLView::SetPassClock([&now] { return now += 0.010; });
    CapturingView& view = ShowUntilPointsPass(kPoints);
    ASSERT_EQ(view.m_autoStep, 1);  // one pass over every point

    view.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view.CloudPassPoints(), 3 * CGLView::kCloudSlicePoints);
    EXPECT_EQ(view.m_bRefining, 1);
    view.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view.CloudPassPoints(), std::uint64_t(kPoints));
    EXPECT_EQ(view.m_bRefining, 0);  // the last slice ended the pass

    // A clock that stands still: the batch ends at the points drawn while moving.
    CGLView::SetPassClock([] { return 5.0; });
    const size_t before = view.frames.size();
    view.Invalidate();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.frames.size() > before; }, 5000));
    view.m_maxMovingPoints = 60000;  // after the frame, which keeps step 1
    // The frame after a still one is still: the next tick serves the selected points.
    EXPECT_EQ(view.m_stillState, 2);
    view.OnTimer(CGLView::kTimerId);
    ASSERT_EQ(view.m_bRefining, 1);
    ASSERT_EQ(view.m_bSelectionPending, 0);
    view.OnTimer(CGLView::kTimerId);
    EXPECT_EQ(view.CloudPassPoints(), 60000u);
    EXPECT_EQ(view.m_bRefining, 1);
}

}  // namespace
