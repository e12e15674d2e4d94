/*
 * Shows the stereo pairs of one model as a strip of joined thumbnails and turns mouse input into a
 * pair selection. The selection lives in the model's stereo image list, not in the view.
 * RefreshLayout brings that list up to date and derives rects_ from it; painting and hit tests
 * then work on those rectangles. A click, band or double click changes the selection and passes
 * through AfterSelection, which carries it over to the model's images and repaints.
 */
#include "app/stereo_list_view.h"

#include <algorithm>
#include <cstdint>

#include "model/doc/mensura_doc.h"
#include "platform/ui/input.h"

using platform::DC;
using platform::Point;
using platform::Rect;

namespace stereo_list {

namespace {

// Copies the image into the 24-bit target at column x0, row 0.
void PasteTile(const CDib& tile, CDib& target, int x0) {
    // The height is cut to the target's, so a taller image loses its lower rows; a shorter one
    // leaves the target's fill visible below it.
    const int w = tile.Width(), h = std::min(tile.Height(), target.Height());
    if (w <= 0 || h <= 0)
        return;
    std::vector<uint8_t> pixels(size_t(w) * size_t(h) * 3);
    if (tile.GetRect(pixels.data(), DibRect{0, 0, w, h}, kChannelBgr))
        target.SetRect(pixels.data(), DibRect{x0, 0, x0 + w, h}, kChannelBgr);
}

}  // namespace

bool BuildStereoImageList(CModelData& model) {
    const size_t pairs = std::min(model.m_pairLeftNames.size(), model.m_pairRightNames.size());
    CDibList& list = model.m_stereoImageList;
    // Count and labels decide whether the list still fits. If it does, the tiles stay untouched,
    // so the repeated calls during painting cost only this comparison.
    bool same = list.GetCount() == int(pairs);
    for (size_t k = 0; same && k < pairs; ++k)
        same = list.GetLabel(int(k)) == model.m_pairLeftNames[k] + "-" + model.m_pairRightNames[k];
    if (same)
        return false;
    list.RemoveAll();
    for (size_t k = 0; k < pairs; ++k) {
        const CDibEx* left = model.m_imageList.GetTile(
            model.m_imageList.FindByFileNameNoCase(model.m_pairLeftNames[k]));
        const CDibEx* right = model.m_imageList.GetTile(
            model.m_imageList.FindByFileNameNoCase(model.m_pairRightNames[k]));
        // A side whose image is not found still takes 64 by 48 and is left unpasted. With a 100 by
        // 75 left image and no right one, the tile is 164 by 75.
        const int lw = left ? left->Width() : 64, rw = right ? right->Width() : 64;
        const int h = std::max({left ? left->Height() : 48, right ? right->Height() : 48, 1});
        CDib tile;
        tile.CreateImage(std::max(1, lw + rw), h, 24, 0, false, 192);
        if (left)
            PasteTile(*left, tile, 0);
        if (right)
            PasteTile(*right, tile, lw);
        list.AddTile(tile, model.m_pairLeftNames[k] + "-" + model.m_pairRightNames[k]);
    }
    return true;
}

void SyncImageSelection(CModelData& model) {
    CDibList& images = model.m_imageList;
    const CDibList& pairs = model.m_stereoImageList;
    images.ClearSelection();
    const size_t n = model.m_pairLeftNames.size();
    for (size_t i = 0; i < n; ++i) {
        // Tile i stands for pair i because the list is built in pair order.
        if (!pairs.IsSelected(int(i)))
            continue;
        for (const std::string* name :
             {&model.m_pairLeftNames[i],
              i < model.m_pairRightNames.size() ? &model.m_pairRightNames[i] : nullptr}) {
            if (!name)
                continue;
            const int tile = images.FindByFileNameNoCase(*name);
            // An image shared by two selected pairs, such as b in a-b and b-c, is selected just
            // once.
            if (tile >= 0 && !images.IsSelected(tile))
                images.Select(tile, 1);
        }
    }
}

}  // namespace stereo_list

CStereoListView::CStereoListView(QWidget* parent) : ScrollView(parent) {}

CStereoListView::~CStereoListView() = default;

platform::Document* CStereoListView::GetModelDocument() const {
    return model_;
}

void CStereoListView::AttachDocument(platform::Document* document) {
    // Attaching the same document again keeps the rendered thumbnails. Null goes on to the cast,
    // fails it and detaches.
    if (document && document == model_)
        return;
    auto* model = dynamic_cast<CMensuraDoc*>(document);
    if (!model) {
        DetachDocument();
        return;
    }
    model_ = model;
    cache_.clear();
    Invalidate(true);
}

void CStereoListView::DetachDocument() {
    model_ = nullptr;
    cache_.clear();
    rects_.clear();
    Invalidate(true);
}

void CStereoListView::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    SetScrollSizes(platform::MM_TEXT, {100, 100});
}

void CStereoListView::RefreshLayout() {
    if (!model_) {
        rects_.clear();
        return;
    }
    stereo_list::BuildStereoImageList(*model_);
    const QWidget* pane = parentWidget() ? parentWidget() : this;
    // A wide pane shows the pairs in one row, a tall or square one in one column.
    layout_.mode = pane->height() < pane->width() ? side_panes::kRow : side_panes::kColumn;
    rects_ = side_panes::TileRects(model_->m_stereoImageList, layout_);
}

void CStereoListView::OnPrepareDC(DC& dc, platform::PrintInfo* info) {
    dc.SetMapMode(platform::MM_TEXT);
    if (!model_)
        return;
    // The label height must be set before RefreshLayout, which hands layout_ to TileRects.
    layout_.labelHeight = dc.GetTextExtent("Ag").cy + 4;
    RefreshLayout();
    const platform::Size total = side_panes::ContentSize(rects_, layout_);
    // Sizes are set only when they differ, so a plain repaint leaves them alone, and before the
    // base call so that it works with the new extent.
    if (!(total == GetTotalSize()))
        SetScrollSizes(platform::MM_TEXT, total);
    ScrollView::OnPrepareDC(dc, info);
}

// Renders a tile on first use and keeps the result under the tile's pointer; a null QImage marks
// an entry not rendered yet. The caller must have a model and a valid index. Adding further tiles
// does not invalidate the returned reference, since an unordered_map does not move its elements.
const QImage& CStereoListView::TileImage(int i) {
    const CDibEx* tile = model_->m_stereoImageList.GetTile(i);
    QImage& image = cache_[tile];
    if (image.isNull()) {
        // At least 1 by 1, because an empty QImage would stay null and be rendered again on each
        // call.
        const int w = std::max(1, tile->Width()), h = std::max(1, tile->Height());
        image = QImage(w, h, QImage::Format_RGB32);
        image.fill(Qt::lightGray);
        DC dc(&image);
        tile->Draw(&dc, 0, 0, w, h);
    }
    return image;
}

void CStereoListView::OnDraw(DC& dc) {
    if (!model_)
        return;
    const CDibList& list = model_->m_stereoImageList;
    dc.SetBkMode(platform::TRANSPARENT);
    for (int i = 0; i < int(rects_.size()) && i < list.GetCount(); ++i) {
        const Rect& r = rects_[size_t(i)];
        dc.DrawImage(r, TileImage(i));
        const bool selected = list.IsSelected(i) != 0;
        if (selected) {
            const platform::Brush frame = platform::Brush::MakeSolid(platform::Rgb(0, 0, 255));
            // Three nested frames grow outwards and leave the thumbnail uncovered: a tile from 10
            // to 74 gets an outermost frame from 7 to 77.
            for (int d = 1; d <= 3; ++d)
                dc.FrameRect({r.left - d, r.top - d, r.right + d, r.bottom + d}, frame);
        }
        dc.SetTextColor(selected ? platform::Rgb(0, 0, 255) : platform::Rgb(0, 0, 0));
        dc.TextOut(r.left, r.bottom + 2, list.GetLabel(i));
    }
    if (banding_) {
        Rect band{bandStart_.x, bandStart_.y, bandEnd_.x, bandEnd_.y};
        band.Normalize();
        dc.FrameRect(band, platform::Brush::MakeSolid(platform::Rgb(0, 0, 0)));
    }
}

void CStereoListView::OnUpdate(platform::View*, platform::LParam, void*) {
    RefreshLayout();
    Invalidate(true);
}

// Adds the scroll offset to reach the coordinates of rects_ and the band: y 20 scrolled by 150
// becomes 170.
Point CStereoListView::ToList(Point client) const {
    const Point s = GetDeviceScrollPosition();
    return {client.x + s.x, client.y + s.y};
}

// Callers check model_ first. The image selection is synchronised before the views are updated, so
// that they find the new state.
void CStereoListView::AfterSelection() {
    stereo_list::SyncImageSelection(*model_);
    if (platform::MessageWindow* view = ModelHost().GetModelViewWindow(*model_))
        if (auto* widget = dynamic_cast<platform::View*>(view))
            widget->Invalidate(true);
    // The image list pane shows the images of the chosen pairs.
    model_->UpdateAllViews(nullptr);
    Invalidate(true);
}

void CStereoListView::OnLButtonDown(unsigned flags, Point point) {
    if (!model_)
        return;
    setFocus();
    RefreshLayout();
    const Point p = ToList(point);
    const int hit = side_panes::ClickSelect(model_->m_stereoImageList, rects_, p,
                                            (flags & platform::MK_CONTROL) != 0,
                                            (flags & platform::MK_SHIFT) != 0);
    // Pressing beside the tiles starts a band. The capture keeps moves and the release coming when
    // the pointer leaves the pane.
    if (hit < 0) {
        banding_ = true;
        bandStart_ = bandEnd_ = p;
        SetCapture();
    }
    AfterSelection();
}

void CStereoListView::OnMouseMove(unsigned flags, Point point) {
    if (!model_ || !banding_ || !(flags & platform::MK_LBUTTON))
        return;
    bandEnd_ = ToList(point);
    Invalidate(true);
}

void CStereoListView::OnLButtonUp(unsigned, Point point) {
    if (banding_ && model_) {
        bandEnd_ = ToList(point);
        // A band without extent was a plain click, already handled on button down.
        if (!(bandStart_ == bandEnd_)) {
            Rect band{bandStart_.x, bandStart_.y, bandEnd_.x, bandEnd_.y};
            band.Normalize();
            side_panes::BandSelect(model_->m_stereoImageList, rects_, band);
            AfterSelection();
        }
    }
    // Runs even without a model, so that neither the band nor the capture outlasts the button.
    banding_ = false;
    if (HasCapture())
        ReleaseCapture();
    Invalidate(true);
}

void CStereoListView::OnLButtonDblClk(unsigned, Point point) {
    if (!model_ || !ModelHost().GetModelViewWindow(*model_) || m_bBusy)
        return;
    // Keeps a second double click out while the calls below are running.
    m_bBusy = 1;
    CMensuraDoc* model = model_;
    RefreshLayout();
    model->m_stereoImageList.ClearSelection();
    const int hit = side_panes::LastTileAt(rects_, ToList(point));
    if (hit >= 0)
        model->m_stereoImageList.Select(hit, 1);
    AfterSelection();
    if (hit >= 0) {
        const int mode = ModelHost().GetCurrentMode();
        if (mode == stereo_list::kOrientationMode)
            model->OnOpenImage(1);
        else if (mode == stereo_list::kStereoMode)
            model->OpenStereoImage(hit, 1);
    }
    m_bBusy = 0;
}

void CStereoListView::OnRButtonDown(unsigned, Point point) {
    const platform::MenuItem* popup =
        platform::GetSubMenu(stereo_list::kContextMenu, stereo_list::kContextPopup);
    platform::MessageWindow* owner = dynamic_cast<platform::MessageWindow*>(window());
    if (!popup || !owner)
        return;
    platform::TrackPopupMenu(*popup, platform::TPM_LEFTALIGN | platform::TPM_LEFTBUTTON,
                             platform::ClientToScreen(this, point), owner);
}

bool CStereoListView::OnMouseWheel(unsigned flags, int delta, Point point) {
    // The low 16 bits carry the signed wheel movement: 65416 becomes -120 and scrolls down. Zero
    // counts as down too.
    const unsigned code =
        static_cast<int16_t>(delta) <= 0 ? platform::SB_LINEDOWN : platform::SB_LINEUP;
    const platform::Size total = GetTotalSize();
    const QSize client = ClientSize();
    const bool horizontal = total.cx > client.width();
    const bool vertical = total.cy > client.height();
    // When the content overflows both ways, the longer extent wins: 800 by 600 scrolls sideways,
    // 600 by 800 vertically. Equal extents scroll sideways.
    if (horizontal) {
        if (vertical && total.cx < total.cy)
            OnScroll(platform::MakeScrollCode(platform::SB_NONE, code), 0);
        else
            OnScroll(platform::MakeScrollCode(code, platform::SB_NONE), 0);
    } else if (vertical) {
        OnScroll(platform::MakeScrollCode(platform::SB_NONE, code), 0);
    }
    return ScrollView::OnMouseWheel(flags, delta, point);
}
