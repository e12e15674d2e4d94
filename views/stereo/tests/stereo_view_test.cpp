// The stereo window on a rendered strip: the zoom ladder and its refusal, the frame's
// columns, the mark under scripted mouse, wheel and key events with the constrained
// polyline tools, and the readout texts.
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWheelEvent>

#include <QAbstractButton>
#include <QDialog>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/display_dlgs.h"
#include "model/doc/mensura_doc.h"
#include "orientation/state/orientation.h"
#include "platform/base/file.h"
#include "platform/ui/input.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"
#include "stereo/stereo_doc.h"
#include "stereo/tests/stereo_fixture.h"
#include "views/stereo/stereo_frame.h"
#include "views/stereo/stereo_view.h"
#include "views/stereo/tests/stereo_view_fixture.h"

namespace {

using namespace stereotest;

// The ladder is made of powers of two from 1/128 to 128. A step in from between two rungs goes to
// the next one up, so 1.5 gives 2 and 0.3 gives 0.5, and the top rung stays where it is.
TEST(StereoZoom, LadderOfTheZoomToolAndTheFixedFactors) {
    struct Case {
        double from, to;
    };
    for (const Case c : {Case{1.0, 2.0},
                         {1.5, 2.0},
                         {128.0, 128.0},
                         {0.3, 0.5},
                         {0.5, 1.0},
                         {1.0 / 128, 1.0 / 64}})
        EXPECT_DOUBLE_EQ(CStereoView::ZoomInStep(c.from), c.to) << "in from " << c.from;
    // Steps out mirror this, with 3 going down to 2 and 1/128 staying put. A factor above the
    // ladder counts as its top rung: 200 comes out at 64, not at 128.
    for (const Case c :
         {Case{3.0, 2.0}, {1.0, 0.5}, {1.0 / 128, 1.0 / 128}, {4.0, 2.0}, {200.0, 64.0}})
        EXPECT_DOUBLE_EQ(CStereoView::ZoomOutStep(c.from), c.to) << "out from " << c.from;
    // Number n of the fixed factors stands for 2 to the power n - 1, so the third is 4.
    EXPECT_EQ(FixedStereoZoom(1), 1.0);
    EXPECT_EQ(FixedStereoZoom(2), 2.0);
    EXPECT_EQ(FixedStereoZoom(3), 4.0);
    EXPECT_EQ(FixedStereoZoom(4), 8.0);
}

TEST(StereoReadout, AxisOrderAndAccuracy) {
    const CXYZ p{1.0, 2.0, 3.0};
    // The flag swaps only the first two coordinates: the point (1, 2, 3) prints as 2, 1, 3 with it
    // and as 1, 2, 3 without, while the height and the distance keep their places.
    EXPECT_EQ(FormatStereoReadout(p, 10.0, "m", true),
              "XYZ=( 2.0000, 1.0000, 3.0000 )[m]  SD=10.0000[m]");
    EXPECT_EQ(FormatStereoReadout(p, 10.0, "m", false),
              "XYZ=( 1.0000, 2.0000, 3.0000 )[m]  SD=10.0000[m]");
    double dXY = 0.0, dZ = 0.0;
    // A 1 x 1 pixel with a smaller y-parallax deviation: s = sqrt(2).
    StereoAccuracy(CXYZ{1.0, 1.0, 0.0}, 0.5, 10.0, 2.0, 10.0, dXY, dZ);
    // The pixel's diagonal, sqrt(1 + 1) = 1.4142, is larger than the deviation of 0.5, so it
    // becomes the planimetric accuracy.
    EXPECT_NEAR(dXY, std::sqrt(2.0), 1e-12);
    // The height accuracy is the same s times 5, the ratio of the 10.0 and 2.0 passed in.
    EXPECT_NEAR(dZ, std::sqrt(2.0) * 5.0, 1e-12);
    // A larger deviation wins.
    StereoAccuracy(CXYZ{1.0, 1.0, 0.0}, 3.0, 10.0, 2.0, 10.0, dXY, dZ);
    EXPECT_NEAR(dXY, 3.0, 1e-12);
    EXPECT_EQ(FormatStereoAccuracy(1.41421356, 7.0710678, "m"), "RES: dXY=1.4142[m] dZ=7.0711[m]");
}

TEST_F(StereoViewTest, TheFrameHoldsBothSidesAndNamesThePair) {
    EXPECT_EQ(left_->GetSide(), 0);
    EXPECT_EQ(right_->GetSide(), 1);
    EXPECT_EQ(left_->GetSiblingView(-1), right_);
    frame_->OnUpdateFrameTitle(true);
    EXPECT_EQ(frame_->windowTitle().toStdString(), "Stereo ( img1 - img2 )");
    // The scroll range is the zoomed image.
    ASSERT_TRUE(left_->ApplyZoom(2.0, true));
    // Level 0 of the pyramid is the measure for the scroll range, so zoom 2 gives exactly twice
    // its width and height. The zoom was applied through the left view alone, yet the right view's
    // range below must double too, because both views work from the document's zoom.
    EXPECT_EQ(left_->GetTotalSize().cx, 2 * doc_->m_leftPyramid[0].Width());
    EXPECT_EQ(left_->GetTotalSize().cy, 2 * doc_->m_leftPyramid[0].Height());
    EXPECT_EQ(right_->GetTotalSize().cx, 2 * doc_->m_rightPyramid[0].Width());
}

TEST_F(StereoViewTest, FixedFactorsAndTheRefusalOfAHugeImage) {
    // The command is only posted here; the event loop has to run before the document shows the new
    // zoom.
    platform::testing::PostCommand(*left_, CStereoView::kIdZoom3);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(doc_->m_zoom.x, 4.0);
    EXPECT_EQ(doc_->m_zoom.y, 4.0);
    // An image 20,000,000 pixels wide takes 64 but not 128.
    doc_->m_leftPyramid.resize(1);
    // At 64 the zoomed width is 1,280,000,000, which fits in a 32-bit int; at 128 it would be
    // 2,560,000,000, above the limit of 2,147,483,647. A height of one row keeps so wide a picture
    // small in memory.
    ASSERT_TRUE(doc_->m_leftPyramid[0].CreateImage(20000000, 1, 8, 256, true, 0));
    ASSERT_TRUE(left_->ApplyZoom(64.0, true));
    // Prompts are counted from here, so the refusal has to add exactly one, whatever was shown
    // before.
    const size_t shown = responder().prompts().size();
    left_->ZoomIn();
    EXPECT_EQ(doc_->m_zoom.x, 64.0);
    ASSERT_EQ(responder().prompts().size(), shown + 1);
    EXPECT_EQ(responder().prompts().back().text, "Magnification is too large.");
    // 100,000 pixels take 128.
    ASSERT_TRUE(doc_->m_leftPyramid[0].CreateImage(100000, 1, 8, 256, true, 0));
    // The same step from 64 now succeeds, since 128 times 100,000 is only 12,800,000: the refusal
    // depends on the zoomed size, not on the factor.
    left_->ZoomIn();
    EXPECT_EQ(doc_->m_zoom.x, 128.0);
}

TEST_F(StereoViewTest, StereoscopicDisplayGivesColumnZeroTheWholeWidthAndBack) {
    platform::SplitterWnd* splitter = frame_->GetSplitter();
    int c0 = 0, c1 = 0, m = 0;
    splitter->GetColumnInfo(0, c0, m);
    splitter->GetColumnInfo(1, c1, m);
    // The sum of both columns, measured before the switch, is the reference for the whole test:
    // column 0 must take all of it when the display is on and half of it afterwards.
    const int sum = c0 + c1;
    platform::testing::PostCommand(*left_, CStereoView::kIdStereoscopic);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(doc_->m_bStereoscopic, 1);
    int on = 0;
    splitter->GetColumnInfo(0, on, m);
    EXPECT_EQ(on, sum);
    // A resize keeps the whole width in column 0 while the flag is on.
    frame_->OnSize(CStereoFrame::kSizeRestored, 900, 400);
    splitter->GetColumnInfo(0, on, m);
    EXPECT_EQ(on, 900);
    // A minimized window reports a size that is not worth laying out for, so the 100 passed here
    // must leave the column at 900.
    frame_->OnSize(CStereoFrame::kSizeMinimized, 100, 400);
    splitter->GetColumnInfo(0, on, m);
    EXPECT_EQ(on, 900);
    platform::testing::PostCommand(*left_, CStereoView::kIdStereoscopic);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(doc_->m_bStereoscopic, 0);
    int off = 0;
    splitter->GetColumnInfo(0, off, m);
    // The panes share the width measured at the start, not the 900 handed to OnSize. The tolerance
    // of one pixel covers an odd width.
    EXPECT_NEAR(off, sum / 2, 1);
}

// The set-up joins the panes while its dialog is open, its switch is stored and saved at
// once, and the panes part again afterwards unless stereoscopic display was on.
TEST_F(StereoViewTest, StereoscopicDisplaySetupJoinsThePanesWhileItsDialogSwitchesTheRows) {
    platform::SplitterWnd* splitter = frame_->GetSplitter();
    int c0 = 0, c1 = 0, m = 0;
    splitter->GetColumnInfo(0, c0, m);
    splitter->GetColumnInfo(1, c1, m);
    const int sum = c0 + c1;
    // Both runs use the same dialog but start from opposite settings, so the click on the switch
    // is tried from 0 to 1 and from 1 to 0.
    for (const bool stereoscopic : {false, true}) {
        SCOPED_TRACE(stereoscopic ? "stereoscopic display on" : "stereoscopic display off");
        doc_->m_bStereoscopic = stereoscopic ? 1 : 0;
        CStereoView::GetSettings().reverseRightLeft = stereoscopic ? 1 : 0;
        // Cleared for each run, so that the comparison in the dialog sees just the save made by
        // this run's click.
        frameHost_.savedOddEven.clear();
        bool shown = false;
        // The answer is registered before the command is posted, because the dialog is modal: the
        // checks inside run while the command is still being handled, which is the only time the
        // joined panes can be seen.
        responder().AnswerModal([&](QDialog& d) {
            shown = true;
            EXPECT_EQ(d.windowTitle().toStdString(), "3D Display Setup");
            EXPECT_EQ(doc_->m_bAdjust3D, 1);
            platform::CmdUI ui(CStereoView::kIdStereoscopicSetup);
            EXPECT_TRUE(left_->OnCmdMsg(CStereoView::kIdStereoscopicSetup, &ui));
            EXPECT_EQ(ui.checked(), 1);
            int joined = 0;
            splitter->GetColumnInfo(0, joined, m);
            EXPECT_EQ(joined, sum);
            auto* reverse = qobject_cast<QAbstractButton*>(
                platform::testing::FindControl(d, CSet3DDispDlg::kIdReverse));
            EXPECT_TRUE(reverse && reverse->isChecked() == stereoscopic)
                << "the switch does not show the setting as it stood";
            platform::testing::Click(d, CSet3DDispDlg::kIdReverse);
            // Setting and saved value are checked before OK is pressed, which proves that the
            // click alone stores them.
            EXPECT_EQ(CStereoView::GetSettings().reverseRightLeft, stereoscopic ? 0 : 1);
            EXPECT_EQ(frameHost_.savedOddEven, std::vector<int>{stereoscopic ? 0 : 1});
            platform::testing::PressOk(d);
            return d.result();
        });
        platform::testing::PostCommand(*left_, CStereoView::kIdStereoscopicSetup);
        platform::testing::RunUntilIdle();
        // Without this check a dialog that never opened would let the test pass, as none of the
        // checks in the answer would have run.
        EXPECT_TRUE(shown);
        EXPECT_EQ(doc_->m_bAdjust3D, 0);
        platform::CmdUI ui(CStereoView::kIdStereoscopicSetup);
        EXPECT_TRUE(left_->OnCmdMsg(CStereoView::kIdStereoscopicSetup, &ui));
        EXPECT_EQ(ui.checked(), 0);
        int after = 0;
        splitter->GetColumnInfo(0, after, m);
        if (stereoscopic)
            EXPECT_EQ(after, sum);
        else
            EXPECT_NEAR(after, sum / 2, 1);
    }
}

TEST_F(StereoViewTest, TheMarkFollowsTheMouseAndTheReadoutShowsTheIntersection) {
    // At zoom 1 with nothing scrolled, client coordinates and image pixels are the same, so the
    // mark must land on the very numbers given to the mouse.
    MoveMouse(left_, 240, 180);
    EXPECT_NEAR(doc_->m_cursor[0].x, 240.0, 1e-9);
    EXPECT_NEAR(doc_->m_cursor[0].y, 180.0, 1e-9);
    // Same normal-case y, x less the parallax.
    CXYZ ln, rn;
    ASSERT_TRUE(left_->PixelToNormal(doc_->m_cursor[0], ln));
    ASSERT_TRUE(right_->PixelToNormal(doc_->m_cursor[1], rn));
    EXPECT_NEAR(rn.y, ln.y, 1e-9);
    EXPECT_NEAR(ln.x - rn.x, doc_->m_parallax, 1e-9);
    ASSERT_FALSE(frameHost_.readout.empty());
    EXPECT_EQ(frameHost_.readout.back().first, 0);
    EXPECT_EQ(frameHost_.readout.back().second.rfind("XYZ=( ", 0), 0u)
        << frameHost_.readout.back().second;
    CXYZ ground;
    ASSERT_TRUE(doc_->PixelPairToGround(doc_->m_cursor[0], doc_->m_cursor[1], ground));
    // Only the first ten characters are compared, the six of the opening "XYZ=( " and four of the
    // first coordinate, because the distance passed here is a dummy 0.
    EXPECT_EQ(frameHost_.readout.back().second.substr(0, 6 + 4),
              FormatStereoReadout(ground, 0.0, "m", false).substr(0, 10));
}

TEST_F(StereoViewTest, WheelAndArrowStepsWithCtrlOverShift) {
    MoveMouse(left_, 200, 150);
    // The first step puts the right mark on the client pixel grid.
    Wheel(left_, -1, Qt::NoModifier);
    struct Case {
        Qt::KeyboardModifiers modifiers;
        int step;
    };
    // Plain steps move one pixel, Shift five and Ctrl ten; with both keys held Ctrl decides,
    // giving 10 and not 5 or 15.
    for (const Case c : {Case{Qt::NoModifier, 1},
                         {Qt::ShiftModifier, 5},
                         {Qt::ControlModifier, 10},
                         {Qt::ControlModifier | Qt::ShiftModifier, 10}}) {
        const int before = right_->m_ptLastMark.x;
        const double mark = doc_->m_cursor[1].x;
        const double parallax = doc_->m_parallax;
        Wheel(left_, -1, c.modifiers);  // toward the user: the right mark goes right
        EXPECT_EQ(right_->m_ptLastMark.x - before, c.step);
        // At zoom 1 a client pixel is an image pixel, so the mark in the document moves by the
        // same number as the one on screen.
        EXPECT_NEAR(doc_->m_cursor[1].x - mark, c.step, 1e-9);
        // One pixel's width in normal-case units per step, at zoom 1.
        EXPECT_NEAR(parallax - doc_->m_parallax, c.step * doc_->m_resolution[1].x, 1e-9);
        // The parallax is left x less right x, so moving the right mark right reduced it. The
        // opposite notch must restore the client position exactly, as the arrow pair below must
        // too: Left takes the step away and Down adds it again.
        Wheel(left_, 1, c.modifiers);  // and back
        EXPECT_EQ(right_->m_ptLastMark.x, before);
        Key(left_, Qt::Key_Left, c.modifiers);
        EXPECT_EQ(right_->m_ptLastMark.x - before, -c.step);
        Key(left_, Qt::Key_Down, c.modifiers);
        EXPECT_EQ(right_->m_ptLastMark.x, before);
    }
    // The right view ignores the wheel; the left mark stays where the mouse put it.
    const double kept = doc_->m_parallax;
    Wheel(right_, -1, Qt::NoModifier);
    EXPECT_EQ(doc_->m_parallax, kept);
    EXPECT_NEAR(doc_->m_cursor[0].x, 200.0, 1e-9);
}

TEST_F(StereoViewTest, TheHorizontalPolylineToolIgnoresTheWheelAfterItsFirstVertex) {
    host_.SetToolMode(CStereoView::kToolHorizontalPolyline);
    // The constraint starts with a vertex, so the polyline is set up before the mouse moves.
    const CXYZ vertex = StartPolyline();
    MoveMouse(left_, 220, 160);
    // The mark is held at the vertex's height.
    CXYZ ground;
    ASSERT_TRUE(doc_->PixelPairToGround(doc_->m_cursor[0], doc_->m_cursor[1], ground));
    EXPECT_NEAR(ground.z, vertex.z, 1e-4);
    const double parallax = doc_->m_parallax;
    const CXYZ right = doc_->m_cursor[1];
    Wheel(left_, -1, Qt::ControlModifier);
    Key(left_, Qt::Key_Right, Qt::NoModifier);
    // Exact equality is meant: the held height fixes the parallax, so neither the ten-pixel wheel
    // step nor the one-pixel key step may touch it.
    EXPECT_EQ(doc_->m_parallax, parallax);
    EXPECT_EQ(doc_->m_cursor[1].x, right.x);
}

TEST_F(StereoViewTest, TheVerticalPolylineToolKeepsTheGroundPositionOfTheLastVertex) {
    host_.SetToolMode(CStereoView::kToolVerticalPolyline);
    const CXYZ vertex = StartPolyline();
    CXYZ at;
    // The vertex is projected into the left view so that the mouse offsets below are measured from
    // where it appears on screen.
    ASSERT_TRUE(left_->GroundToPixel(vertex, at));
    platform::Point client;
    ASSERT_TRUE(left_->PixelToClient(at, client));
    // The camera looks straight down: the vertical through the vertex runs toward the image
    // centre, and the mouse beside that line chooses the height.
    std::vector<double> heights;
    for (const auto& [dx, dy] : {std::pair{25, 8}, {-12, -5}, {40, -10}}) {
        MoveMouse(left_, client.x + dx, client.y + dy);
        CXYZ ground;
        ASSERT_TRUE(doc_->PixelPairToGround(doc_->m_cursor[0], doc_->m_cursor[1], ground))
            << dx << "," << dy;
        // The mouse is off the vertical line in each case, yet the ground position must remain the
        // vertex's; only the height may follow the mouse.
        EXPECT_NEAR(ground.x, vertex.x, 1e-6) << dx << "," << dy;
        EXPECT_NEAR(ground.y, vertex.y, 1e-6) << dx << "," << dy;
        heights.push_back(ground.z);
    }
    // Two offsets on opposite sides must give different heights, or a mark simply stuck on the
    // vertex would pass the checks above.
    EXPECT_GT(std::abs(heights[0] - heights[1]), 0.01);
    // Wheel steps do nothing while the polyline has a vertex.
    const double parallax = doc_->m_parallax;
    Wheel(left_, 1, Qt::NoModifier);
    EXPECT_EQ(doc_->m_parallax, parallax);
}

TEST_F(StereoViewTest, ScrollThumbTrackingWaitsForTheRelease) {
    // At 128 the position 40000 is only 312.5 image pixels from the left edge, so it lies within
    // the scroll range.
    ASSERT_TRUE(left_->ApplyZoom(128.0, true));
    const platform::Point start = left_->GetDeviceScrollPosition();
    // Dragging the thumb reports false and leaves the view where it was; the same position sent as
    // the release then scrolls there. 40000 is also above 32767, so it must survive without being
    // cut to a signed 16-bit value.
    EXPECT_FALSE(left_->OnScroll(
        platform::MakeScrollCode(platform::SB_THUMBTRACK, platform::SB_NONE), 40000));
    EXPECT_EQ(left_->GetDeviceScrollPosition().x, start.x);
    EXPECT_TRUE(left_->OnScroll(
        platform::MakeScrollCode(platform::SB_THUMBPOSITION, platform::SB_NONE), 40000));
    EXPECT_EQ(left_->GetDeviceScrollPosition().x, 40000);
}

}  // namespace
