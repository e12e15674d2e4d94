// The "Stereo List" pane: its strip of pair thumbnails, selection by Ctrl, Shift and rubber
// band, the model image list that follows the pairs, and the double click by working mode.
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/stereo_list_view.h"
#include "model/doc/mensura_doc.h"
#include "platform/ui/input.h"
#include "platform/ui/resources.h"
#include "platform/ui/testing/harness.h"
#include "res/resources.h"

namespace {

using platform::Point;

// Stands in for the application around the pane: the test sets the working mode, and each request
// to open a pair is noted in `opened` instead of carried out.
class ListHost : public CModelHost {
public:
    int GetCurrentMode() const override { return mode; }
    platform::MessageWindow* GetModelViewWindow(CMensuraDoc&) override { return &modelView; }
    bool OpenStereoPair(CMensuraDoc&, int pair, bool show) override {
        opened.push_back(pair);
        (void)show;
        // Reports success each time, so the pane follows the path of a pair that did open.
        return true;
    }
    int mode = 129;
    std::vector<int> opened;
    // Declared before modelView, which is given its address: members are constructed in
    // declaration order and destroyed in reverse, so the window exists for as long as modelView
    // does.
    QWidget window;
    platform::MessageWindow modelView{&window};
};

// Each test gets a fresh document with four images and three chained pairs, shown in a pane wide
// enough for a single row. Tests call the mouse handlers directly, then compare the selection in
// the two image lists of the document.
class StereoListTest : public platform::testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        host_ = std::make_unique<ListHost>();
        platform::ResourceSet set;
        platform::ParseResources(res::SceneWeaver(), "sceneweaver", set);
        platform::RegisterResourceStrings(set);
        SetModelHost(host_.get());
        CModelSettings settings;
        settings.tempFolder = temp_dir() + "kestra/";
        model_ = std::make_unique<CMensuraDoc>(settings);
        for (const char* name : {"img1", "img2", "img3", "img4"}) {
            CDib tile;
            ASSERT_TRUE(tile.CreateImage(40, 30, 24, 0, false, 128));
            model_->m_imageList.AddTile(tile, std::string("/data/") + name + ".bmp");
        }
        // Pair i joins left[i] to right[i]: pair 0 is img1-img2, pair 1 img2-img3, pair 2
        // img3-img4. Neighbouring pairs share an image, which the tests on the model image list
        // rely on.
        model_->m_pairLeftNames = {"img1", "img2", "img3"};
        model_->m_pairRightNames = {"img2", "img3", "img4"};
        view_ = std::make_unique<CStereoListView>();
        view_->resize(700, 150);
        view_->show();
        view_->OnInitialUpdate();
        // The fixture does not fill m_stereoImageList itself; the three pair tiles are expected
        // there once the view has the document.
        view_->AttachDocument(model_.get());
        Render();
    }
    void TearDown() override {
        // The view goes before the document it is attached to, and the host is unregistered before
        // it is destroyed, so neither pointer is left dangling.
        view_.reset();
        model_.reset();
        SetModelHost(nullptr);
        host_.reset();
        UiTest::TearDown();
    }
    // Tests read the layout and the tile rectangles straight after this call, so a resize has to
    // be followed by it.
    void Render() {
        view_->Invalidate(true);
        view_->UpdateWindow();
    }
    Point Centre(int tile) const {
        // at() throws for a missing tile instead of reading past the end. A tile from x 10 to 90
        // gives 50.
        const platform::Rect& r = view_->GetTileRects().at(size_t(tile));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Lists the selected pairs by ascending index, not in the order of the clicks; the order is
    // checked through GetSelectionOrder.
    std::vector<int> Pairs() const {
        std::vector<int> out;
        for (int i = 0; i < model_->m_stereoImageList.GetCount(); ++i)
            if (model_->m_stereoImageList.IsSelected(i))
                out.push_back(i);
        return out;
    }
    std::vector<int> Images() const {
        std::vector<int> out;
        for (int i = 0; i < model_->m_imageList.GetCount(); ++i)
            if (model_->m_imageList.IsSelected(i))
                out.push_back(i);
        return out;
    }

    std::unique_ptr<ListHost> host_;
    std::unique_ptr<CMensuraDoc> model_;
    std::unique_ptr<CStereoListView> view_;
};

TEST_F(StereoListTest, OneTilePerPairLaidOutInARowOfAWidePane) {
    ASSERT_EQ(model_->m_stereoImageList.GetCount(), 3);
    EXPECT_EQ(model_->m_stereoImageList.GetLabel(1), "img2-img3");
    // Twice the 40 pixels of one image tile, as a pair tile shows two.
    EXPECT_EQ(model_->m_stereoImageList.GetTile(0)->Width(), 80);
    ASSERT_EQ(view_->GetTileRects().size(), 3u);
    EXPECT_EQ(view_->GetLayout().mode, side_panes::kRow);
    EXPECT_EQ(view_->GetTileRects()[0].top, view_->GetTileRects()[2].top);
    // A tall pane stacks them.
    view_->resize(150, 700);
    Render();
    EXPECT_EQ(view_->GetLayout().mode, side_panes::kColumn);
    EXPECT_EQ(view_->GetTileRects()[0].left, view_->GetTileRects()[2].left);
}

TEST_F(StereoListTest, CtrlTogglesAndTheImagesFollowThePairs) {
    view_->OnLButtonDown(platform::MK_CONTROL, Centre(0));
    view_->OnLButtonDown(platform::MK_CONTROL, Centre(2));
    EXPECT_EQ(Pairs(), (std::vector<int>{0, 2}));
    // Pair 0 brings images 0 and 1, pair 2 brings images 2 and 3.
    EXPECT_EQ(Images(), (std::vector<int>{0, 1, 2, 3}));
    // Deselecting pair 0 leaves only the images of pair 2.
    view_->OnLButtonDown(platform::MK_CONTROL, Centre(0));
    EXPECT_EQ(Pairs(), (std::vector<int>{2}));
    EXPECT_EQ(Images(), (std::vector<int>{2, 3}));
}

TEST_F(StereoListTest, ShiftSelectsFromTheAnchorAndSharedImagesOnce) {
    // The plain click makes pair 0 the anchor from which the Shift clicks below extend.
    view_->OnLButtonDown(0, Centre(0));
    view_->OnLButtonDown(platform::MK_SHIFT, Centre(1));
    EXPECT_EQ(Pairs(), (std::vector<int>{0, 1}));
    EXPECT_EQ(model_->m_stereoImageList.GetSelectionOrder().front(), 0);
    // img2 belongs to both pairs and is selected once.
    EXPECT_EQ(Images(), (std::vector<int>{0, 1, 2}));
    // Images() lists an index once however often it was selected, so only the length of the order
    // list would show img2 entered twice.
    EXPECT_EQ(model_->m_imageList.GetSelectionOrder().size(), 3u);
    view_->OnLButtonDown(platform::MK_SHIFT, Centre(2));
    EXPECT_EQ(Pairs(), (std::vector<int>{0, 1, 2}));
    // Shift on the anchor changes nothing.
    view_->OnLButtonDown(platform::MK_SHIFT, Centre(0));
    EXPECT_EQ(Pairs(), (std::vector<int>{0, 1, 2}));
}

TEST_F(StereoListTest, ShiftWithoutSelectionAndPlainClicksOnSpaceStartARubberBand) {
    const platform::Rect first = view_->GetTileRects()[0];
    const platform::Rect second = view_->GetTileRects()[1];
    // Below the tiles nothing is hit: the selection is cleared and the band starts there.
    view_->OnLButtonDown(platform::MK_SHIFT, {first.left - 5, first.bottom + 40});
    EXPECT_TRUE(Pairs().empty());
    // The band now reaches from 5 left of and 40 below tile 0 to 5 inside tile 1. It covers only a
    // strip of tile 1, so touching a tile is enough to select it, and pair 2 stays out.
    view_->OnMouseMove(platform::MK_LBUTTON, {second.left + 5, first.top + 5});
    view_->OnLButtonUp(0, {second.left + 5, first.top + 5});
    EXPECT_EQ(Pairs(), (std::vector<int>{0, 1}));
    EXPECT_EQ(Images(), (std::vector<int>{0, 1, 2}));
    // A band with Ctrl adds to the selection, it never removes pairs.
    const platform::Rect third = view_->GetTileRects()[2];
    view_->OnLButtonDown(platform::MK_CONTROL, {third.right + 20, third.bottom + 40});
    // The release comes without a mouse move and without the Ctrl flag: the band must take its end
    // from this point and remember Ctrl from the press.
    view_->OnLButtonUp(0, {third.right - 5, third.bottom - 5});
    EXPECT_EQ(Pairs(), (std::vector<int>{0, 1, 2}));
}

TEST_F(StereoListTest, DoubleClickOpensByWorkingMode) {
    host_->mode = 129;  // Model Mode: only selects
    view_->OnLButtonDblClk(0, Centre(1));
    EXPECT_EQ(Pairs(), (std::vector<int>{1}));
    EXPECT_TRUE(host_->opened.empty());
    for (int mode : {470, 471}) {  // Remote and Registration Mode
        host_->mode = mode;
        view_->OnLButtonDblClk(0, Centre(2));
        EXPECT_TRUE(host_->opened.empty());
    }
    host_->mode = 131;  // Stereo Mode opens the pair clicked
    view_->OnLButtonDblClk(0, Centre(2));
    // The record is not cleared between modes, so a single entry also shows that the earlier
    // double clicks opened nothing.
    EXPECT_EQ(host_->opened, (std::vector<int>{2}));
}

TEST_F(StereoListTest, ADetachedPaneIgnoresTheMouse) {
    view_->DetachDocument();
    EXPECT_EQ(view_->GetModelDocument(), nullptr);
    // A fixed point, since Centre() needs a tile rectangle and a pane without a document need not
    // have one.
    view_->OnLButtonDown(0, {10, 10});
    view_->OnLButtonDblClk(0, {10, 10});
    EXPECT_TRUE(host_->opened.empty());
}

}  // namespace
