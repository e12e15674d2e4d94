// The clip box and slice windows driven through their sliders and edits, against a fake view
// that records the messages they post; the surveying convention swaps the X and Y rows.
#include "dialogs/clip_dlgs.h"

#include <gtest/gtest.h>

#include <QSlider>

#include "dialogs/app_link.h"
#include "dialogs_fixture.h"
#include "platform/ui/testing/dialog_driver.h"
#include "platform/ui/window_pump.h"

namespace {

using platform::testing::Click;
using platform::testing::ControlEnabled;
using platform::testing::ControlText;
using platform::testing::FindControl;
using platform::testing::RunUntilIdle;
using platform::testing::TypeText;

// Records the messages the clip windows post, in the order they arrive.
class FakeClipView : public QWidget, public platform::MessageWindow {
public:
    FakeClipView() : MessageWindow(this) {
        for (unsigned m : {clip_msg::kClipChanged, clip_msg::kClipClosed})
            OnMessage(m, [this, m](platform::WParam, platform::LParam) {
                received.push_back(m);
                return platform::LResult(0);
            });
    }
    std::vector<unsigned> received;
};

class ClipDlgTest : public DialogsTest {
protected:
    void SetUp() override {
        DialogsTest::SetUp();
        appLink.coordinateSystem = 0;
    }
    static QSlider* Slider(QWidget& w, int id) {
        return qobject_cast<QSlider*>(FindControl(w, id));
    }
};

TEST_F(ClipDlgTest, BoxSlidersEditsAndTheirMessages) {
    FakeClipView view;
    CClipAreaDlg box;
    ASSERT_TRUE(box.CreateHidden());
    box.SetView(&view);
    box.SetExtents(CXYZ(0, 0, 5), CXYZ(10, 20, 5));  // flat in z
    box.SetClipBox(CXYZ(2.5, 0, 5), CXYZ(10, 20, 5));
    box.SetScale(4.0);
    EXPECT_EQ(Slider(box, CClipAreaDlg::kIdLowerSlider[0])->maximum(), 20);
    EXPECT_EQ(Slider(box, CClipAreaDlg::kIdLowerSlider[0])->value(), 5);
    EXPECT_EQ(Slider(box, CClipAreaDlg::kIdUpperSlider[0])->value(), 20);
    EXPECT_EQ(ControlText(box, CClipAreaDlg::kIdLowerEdit[0]), "2.5000");
    EXPECT_FALSE(ControlEnabled(box, CClipAreaDlg::kIdLowerEdit[2]));
    EXPECT_FALSE(ControlEnabled(box, CClipAreaDlg::kIdUpperSlider[2]));
    EXPECT_TRUE(ControlEnabled(box, CClipAreaDlg::kIdLowerEdit[1]));

    box.ShowWindow(true);
    RunUntilIdle();
    // Dragging the lower slider past the upper one snaps it back and changes nothing.
    Slider(box, CClipAreaDlg::kIdUpperSlider[0])->setValue(12);  // upper x = 6
    EXPECT_DOUBLE_EQ(box.m_xyzUpper.x, 6.0);
    Slider(box, CClipAreaDlg::kIdLowerSlider[0])->setValue(15);
    EXPECT_EQ(Slider(box, CClipAreaDlg::kIdLowerSlider[0])->value(), 12);
    EXPECT_DOUBLE_EQ(box.m_xyzLower.x, 2.5);
    // An upper value typed below the lower one: the two are exchanged on Enter, and the
    // window stays.
    TypeText(box, CClipAreaDlg::kIdUpperEdit[0], "1");
    Click(box, platform::kIdOk);
    EXPECT_DOUBLE_EQ(box.m_xyzLower.x, 1.0);
    EXPECT_DOUBLE_EQ(box.m_xyzUpper.x, 2.5);
    EXPECT_TRUE(box.isVisible());
    EXPECT_TRUE(box.IsInsideBox(2.5, 20, 5));
    EXPECT_FALSE(box.IsInsideBox(2.5 + 1e-10, 20, 5));
    Click(box, platform::kIdCancel);
    EXPECT_FALSE(box.isVisible());
    RunUntilIdle();
    // Shown, upper slider, edit, closed: the messages arrive in that order.
    EXPECT_EQ(view.received,
              (std::vector<unsigned>{clip_msg::kClipChanged, clip_msg::kClipChanged,
                                     clip_msg::kClipChanged, clip_msg::kClipClosed}));
}

TEST_F(ClipDlgTest, SliceFollowsItsSliderAxisAndHalfWidth) {
    FakeClipView view;
    CClipSliceDlg slice;
    ASSERT_TRUE(slice.CreateHidden());
    slice.SetView(&view);
    slice.SetExtents(CXYZ(0, 0, 0), CXYZ(100, 40, 8));
    EXPECT_DOUBLE_EQ(slice.m_dHalfWidth, 5.0);
    EXPECT_EQ(ControlText(slice, CClipSliceDlg::kIdHalfWidth), "5.000000");
    slice.SetSlice(CXYZ(0, 0, 0), CXYZ(100, 40, 8));
    Slider(slice, CClipSliceDlg::kIdSlider)->setValue(50);
    EXPECT_DOUBLE_EQ(slice.m_xyzLower.x, 45.0);
    EXPECT_DOUBLE_EQ(slice.m_xyzUpper.x, 55.0);
    EXPECT_EQ(ControlText(slice, CClipSliceDlg::kIdHalfWidth), "5.0000");
    EXPECT_TRUE(slice.IsInsideSlice(55, -1000, 1000));
    // Near the end the slab is cut at the data.
    Slider(slice, CClipSliceDlg::kIdSlider)->setValue(100);
    EXPECT_DOUBLE_EQ(slice.m_xyzUpper.x, 100.0);
    EXPECT_DOUBLE_EQ(slice.m_xyzLower.x, 95.0);
    // Another axis: the slab moves there; the current axis again does nothing.
    Click(slice, CClipSliceDlg::kIdAxis[2]);
    EXPECT_EQ(slice.GetAxis(), 2);
    EXPECT_DOUBLE_EQ(slice.m_xyzLower.x, 0.0);
    EXPECT_DOUBLE_EQ(slice.m_xyzLower.z, 3.0);
    EXPECT_DOUBLE_EQ(slice.m_xyzUpper.z, 8.0);
    RunUntilIdle();
    const size_t before = view.received.size();
    Click(slice, CClipSliceDlg::kIdAxis[2]);
    TypeText(slice, CClipSliceDlg::kIdHalfWidth, "1");
    Click(slice, platform::kIdOk);
    EXPECT_DOUBLE_EQ(slice.m_xyzLower.z, 7.0);
    Click(slice, CClipSliceDlg::kIdShowBox);
    EXPECT_EQ(slice.m_bShowBoundingBox, 0);
    RunUntilIdle();
    EXPECT_EQ(view.received.size(), before + 2);
}

TEST_F(ClipDlgTest, SurveyingSwapsTheXAndYRows) {
    appLink.coordinateSystem = 1;
    CClipAreaDlg box;
    CClipSliceDlg slice;
    ASSERT_TRUE(box.CreateHidden());
    ASSERT_TRUE(slice.CreateHidden());
    EXPECT_LT(FindControl(box, CClipAreaDlg::kIdLowerEdit[1])->y(),
              FindControl(box, CClipAreaDlg::kIdLowerEdit[0])->y());
    EXPECT_EQ(ControlText(slice, CClipSliceDlg::kIdAxis[0]), "Y");
    EXPECT_EQ(ControlText(slice, CClipSliceDlg::kIdAxis[1]), "X");
}

}  // namespace
