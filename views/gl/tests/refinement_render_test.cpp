// The timer's refinement steps on a real X display (Xvfb with Mesa): a step draws its batch
// of cloud points in slices and stops once it has used its time, the batch going on at the
// next ticks, on a fast and on a slow drawing alike; and the pending work of a frame is
// dropped when what is displayed changes under it (a cloud hidden or removed in the model,
// the view turned), so that nothing hidden is drawn. The clock is the test's own: what a
// step draws does not depend on the machine's speed.
#include <gtest/gtest.h>

#include <QTest>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/doc/mensura_doc.h"
#include "platform/ui/testing/harness.h"
#include "pointcloud/cloud.h"
#include "tests/support/temp_dir.h"
#include "views/gl/gl_view.h"
#include "views/gl/tests/fake_host.h"
#include "views/gl/tests/render_support.h"
#include "workspace/lists/model_lists.h"

namespace {

using glrender::CapturingView;

// The test's clock, in seconds; the view reads it while it lives.
struct TestClock {
    double now = 0.0;
    TestClock() {
        CGLView::SetStepClock([this] { return now; });
    }
    ~TestClock() { CGLView::SetStepClock({}); }
};

// A cloud set that draws nothing but costs `secondsPerPoint` of the test's clock for every
// point it is asked to draw, and records the ranges drawn.
class TimedSet : public CGLCloudSet {
public:
    TimedSet(std::uint64_t n, TestClock& clock, double secondsPerPoint)
        : n_(n), clock_(clock), cost_(secondsPerPoint) {}
    struct Range {
        int step;
        std::uint64_t first, count;
    };
    mutable std::vector<Range> ranges;
    std::uint64_t CountPoints() const override { return n_; }
    void SetDisplayStep(int step) override { step_ = step; }
    int GetDisplayStep() const override { return step_; }
    bool GetExtent(CXYZ0& min, CXYZ0& max) const override {
        min = CXYZ0(0, 0, 0);
        max = CXYZ0(10, 8, 1);
        return true;
    }
    std::uint64_t CountStepPoints() const override {
        const std::uint64_t s = std::uint64_t(step_) * std::uint64_t(step_);
        return (n_ + s - 1) / s;
    }
    void Recolor(const std::function<std::uint32_t(const PTCLD_POINT&, int)>&) override {}
    std::uint64_t DrawRange(const CXYZ0&, std::uint64_t first, std::uint64_t count) const override {
        const std::uint64_t total = CountStepPoints();
        if (first >= total)
            return 0;
        count = std::min(count, total - first);
        clock_.now += double(count) * cost_;
        ranges.push_back({step_, first, count});
        return count;
    }

private:
    std::uint64_t n_;
    TestClock& clock_;
    double cost_;
    int step_ = 1;
};

bool IsRedPoint(QRgb p) {
    return qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60;
}
bool IsGreenPoint(QRgb p) {
    return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60;
}
int Count(const QImage& img, bool (*is)(QRgb)) {
    return glrender::CountIn(img, 0, 0, img.width() - 1, img.height() - 1, is);
}

class RefinementRender : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (run under xvfb-run)";
        platform::testing::EnsureQtApplication();
        settings_.tempFolder = dir_.File("tmp");
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;
        app_.ptSizeOfPtCld = app_.ptSizeOfPtCldPreview = 2;
        host_.settings = &app_;
        CGLView::SetHost(&host_);
    }
    void TearDown() override {
        if (view_) {
            doc_->RemoveView(view_.get());
            view_.reset();
        }
        CGLView::SetHost(nullptr);
    }

    // The view shown past its first display (one tick after "Loading...") and a frame at
    // menu step 1 with `maxMovingPoints` points while moving, then the tick that settles the
    // still state: the next tick refines.
    CapturingView& ShowRefining(CGLCloudSet* set, int maxMovingPoints) {
        view_ = std::make_unique<CapturingView>();
        view_->m_maxMovingPoints = maxMovingPoints;
        doc_->AddView(view_.get());
        if (set)
            view_->SetCloudSet(set);
        view_->resize(240, 180);
        view_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view_->surface()));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !view_->frames.empty(); }, 5000));
        view_->OnTimer(CGLView::kTimerId);
        EXPECT_TRUE(QTest::qWaitFor([&] { return view_->m_displayState == 3; }, 5000));
        view_->m_displayStep = 1;
        Redraw();
        view_->OnTimer(CGLView::kTimerId);
        EXPECT_EQ(view_->m_bRefining, 1);
        return *view_;
    }
    void Redraw() {
        const size_t before = view_->frames.size();
        view_->Invalidate();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view_->frames.size() > before; }, 5000));
    }

    // Two scans of 60 x 60 points side by side in a model's set in `name`: "GREEN" left,
    // walked first, and "RED" right.
    void MakeModelClouds(const std::string& name) {
        const std::string folder = dir_.File(name) + "/";
        std::filesystem::create_directories(folder + "scan");
        const struct {
            const char* name;
            double x;
            std::uint32_t colour;
        } scans[] = {{"GREEN", 0.0, 0x00FF00}, {"RED", 65.0, 0x0000FF}};
        for (const auto& scan : scans) {
            CPtCldEx cloud;
            ASSERT_TRUE(cloud.Create(folder + "scan/" + scan.name, 60, 60));
            for (int row = 0; row < 60; ++row) {
                std::vector<PTCLD_POINT> line;
                for (int c = 0; c < 60; ++c) {
                    PTCLD_POINT p;
                    p.x = scan.x + c, p.y = row, p.z = 1.0;
                    p.intensity = 1.0f;
                    p.SetColor(scan.colour);
                    line.push_back(p);
                }
                ASSERT_TRUE(cloud.AddPointArray(line, row));
            }
            CL3_HEADER header;
            header.InitV07();
            ASSERT_TRUE(cloud.FinishLastBlock(header));
        }
        ASSERT_TRUE(WritePtCldList(folder + "M.cloudlist", {"scan/GREEN.cl3", "scan/RED.cl3"},
                                   {"GREEN", "RED"}, {1, 1}, {1, 1}));
        doc_->m_modelFolder = folder;
        ASSERT_TRUE(doc_->LoadCloudList(folder + "M.cloudlist"));
    }

    testsupport::TempDir dir_;
    CModelSettings settings_;
    AppSettings app_;
    std::unique_ptr<CMensuraDoc> doc_;
    std::unique_ptr<CapturingView> view_;
    glrender::FakeGLHost host_;
};

TEST_F(RefinementRender, AStepStaysWithinItsTimeOnAFastAndASlowDrawing) {
    // 250,000 points with 200,000 while moving: the frame at step 2, then one pass at step 1.
    constexpr std::uint64_t kPoints = 250000;
    struct Case {
        const char* name;
        double secondsPerPoint;
        std::uint64_t perStep;  // the points the time of a step allows, at most a batch
    };
    const Case cases[] = {
        {"fast", 5e-8, 200000},  // a whole batch in 10 ms
        {"slow", 1e-6, 25000},
        {"very slow", 1e-5, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestClock clock;
        TimedSet set(kPoints, clock, c.secondsPerPoint);
        CapturingView& view = ShowRefining(&set, 200000);
        ASSERT_EQ(view.m_paintStep, 2);
        const size_t passStart = set.ranges.size();
        struct Step {
            double seconds;  // of the test's clock
            std::uint64_t points;
        };
        std::vector<Step> steps;  // the ticks that drew
        for (int tick = 0; tick < 1000 && view.m_bRefining; ++tick) {
            const double before = clock.now;
            const size_t ranges = set.ranges.size();
            view.OnTimer(CGLView::kTimerId);
            std::uint64_t points = 0;
            for (size_t i = ranges; i < set.ranges.size(); ++i)
                points += set.ranges[i].count;
            if (points > 0)
                steps.push_back({clock.now - before, points});
        }
        ASSERT_EQ(view.m_bRefining, 0);
        // Every point of the pass drawn once, in order.
        std::uint64_t next = 0;
        for (size_t i = passStart; i < set.ranges.size(); ++i) {
            EXPECT_EQ(set.ranges[i].step, 1);
            EXPECT_EQ(set.ranges[i].first, next);
            next = set.ranges[i].first + set.ranges[i].count;
        }
        EXPECT_EQ(next, kPoints);
        // Each step within its time, but for the very first, whose first slice is of a cost
        // not known yet; and none cut shorter than its time asks but the last.
        ASSERT_GE(steps.size(), 2u);
        EXPECT_LE(steps[0].seconds, double(CGLView::kFirstCloudSlice) * c.secondsPerPoint +
                                        CGLView::kCloudStepSeconds);
        for (size_t i = 1; i < steps.size(); ++i) {
            EXPECT_LE(steps[i].seconds, CGLView::kCloudStepSeconds + 1e-9) << "step " << i;
            EXPECT_LE(steps[i].points, c.perStep) << "step " << i;
            if (i + 1 < steps.size()) {
                EXPECT_GE(steps[i].points, c.perStep - CGLView::kLeastCloudSlice) << "step " << i;
            }
        }
        EXPECT_NEAR(view.CloudPointsPerSecond(), 1.0 / c.secondsPerPoint, 0.01 / c.secondsPerPoint);
        doc_->RemoveView(view_.get());
        view_.reset();
    }
}

TEST_F(RefinementRender, AChangeUnderThePendingStepsDropsThemAndNothingHiddenIsDrawn) {
    struct Case {
        const char* name;
        std::function<void(CMensuraDoc&, CapturingView&)> change;
        bool redHidden;
    };
    const Case cases[] = {
        {"cloud hidden",
         [](CMensuraDoc& doc, CapturingView&) { doc.m_ptCldSet.SetShownFlag(1, 0); }, true},
        {"cloud removed",
         [](CMensuraDoc& doc, CapturingView&) {
             ASSERT_TRUE(doc.m_ptCldSet.RemoveCloud(1, false));
         },
         true},
        {"view turned", [](CMensuraDoc&, CapturingView& v) { v.RotateBy(2, 30.0); }, false},
    };
    // The batches end at their point limit alone.
    TestClock clock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeModelClouds(c.name);
        // 7,200 points: the frame at step 4, then passes at 2 and 1 in batches of 1,000; the
        // pass at step 2 reaches the red scan in its second batch.
        CapturingView& view = ShowRefining(nullptr, 1000);
        ASSERT_NE(view.GetCloudSet(), nullptr);
        ASSERT_EQ(view.GetCloudSet()->CountPoints(), 7200u);
        ASSERT_EQ(view.m_paintStep, 4);
        EXPECT_GT(Count(view.frames.back(), IsRedPoint), 100);
        // The selected points' tick (none here) and the first batch: the pass at step 2
        // has begun.
        view.OnTimer(CGLView::kTimerId);
        view.OnTimer(CGLView::kTimerId);
        ASSERT_EQ(view.m_bRefining, 1);
        ASSERT_EQ(view.CloudPassPoints(), 1000u);

        // The change comes between two ticks, before any frame shows it.
        c.change(*doc_, view);
        const QImage front = view.ReadPixels(true);
        view.OnTimer(CGLView::kTimerId);
        EXPECT_EQ(view.m_bRefining, 0) << "the pending pass went on";
        EXPECT_TRUE(view.ReadPixels(true) == front) << "a pending step drew after the change";

        // The frame that follows starts again from what is displayed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return view.m_bRefining == 1; }, 5000))
            << "no frame followed the change";
        for (int tick = 0; tick < 40 && view.m_bRefining; ++tick)
            view.OnTimer(CGLView::kTimerId);
        EXPECT_EQ(view.m_bRefining, 0);
        const QImage shown = view.ReadPixels(true);
        EXPECT_GT(Count(shown, IsGreenPoint), 100);
        if (c.redHidden) {
            EXPECT_EQ(Count(view.frames.back(), IsRedPoint), 0);
            EXPECT_EQ(Count(shown, IsRedPoint), 0);
        } else {
            EXPECT_GT(Count(shown, IsRedPoint), 100);
        }
        doc_->RemoveView(view_.get());
        view_.reset();
        doc_ = std::make_unique<CMensuraDoc>(settings_);
        doc_->set_auto_delete(false);
        doc_->m_showAxes = 0;
        doc_->m_showGrid = 0;
    }
}

}  // namespace
