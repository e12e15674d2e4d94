/*
 * Implements the side panes that show a project's photographs: a scrolling tile view, a camera and
 * image tree, and a zoomable image panel with its holder. The first two are not registered views
 * of the model, so each runs a 250 ms timer that compares a text signature of the model with the
 * last one and refreshes on a difference. The tile view recomputes its rectangles before hit
 * testing and painting, and keeps rendered tiles in a cache. Selections made in either pane are
 * written into the model's image list and announced through UpdateAllViews. An image panel is used
 * in order: create, load, lay out, redraw.
 */
#include "app/image_panes.h"

#include <QEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "app/main_frame.h"
#include "core/geometry/xyz.h"
#include "dialogs/control_point_image_dlg.h"
#include "image/raster/dib_list.h"
#include "model/doc/command_texts.h"
#include "model/doc/mensura_doc.h"
#include "model/doc/point_list_dlg.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/ui/input.h"
#include "platform/ui/text.h"

using platform::DC;
using platform::Point;
using platform::Rect;
using namespace side_panes;

namespace {

// The %s in the last text is filled with the image's name by FillMessage before the prompt is
// shown.
constexpr platform::StringEntry kImagePaneTexts[] = {
    {side_pane_text::kMemoryInsufficient, "Memory Insufficient Error"},
    {side_pane_text::kUnexpandable, "It is unexpandable any more."},
    {side_pane_text::kUnreducible, "It is unreducible any more."},
    {side_pane_text::kImageWillBeDeleted, "Image '%s' will be deleted."},
};

std::string ImagePaneText(unsigned id) {
    return platform::LoadString(id, kImagePaneTexts);
}

// The screen the main frame shows (the model's own idea of it without a frame).
int FrameMode(const CMensuraDoc& doc) {
    if (CMainFrame* frame = GetMainFrame())
        return frame->m_nMenuId;
    return doc.GetSelectionScreen();
}

}  // namespace

// ================================================================ CMensuraView2

CMensuraView2::CMensuraView2(QWidget* parent) : ScrollView(parent) {
    setObjectName("imageLayoutView");
    // The pane is no view of the model's own (the model's windows count its views), so it
    // looks for changes itself.
    auto* timer = new QTimer(this);
    // The signature is the tile count followed by the selected indices in selection order: three
    // tiles with 2 and then 0 selected give "3,2,0". Moving or relabelling a tile does not change
    // it, so such changes need their own repaint.
    QObject::connect(timer, &QTimer::timeout, this, [this] {
        if (!model_)
            return;
        std::string s = std::to_string(model_->m_imageList.GetCount());
        for (int i : model_->m_imageList.GetSelectionOrder())
            s += ',' + std::to_string(i);
        if (s != refreshSignature_) {
            refreshSignature_ = s;
            OnUpdate(nullptr, 0, nullptr);
        }
    });
    timer->start(250);
    OnCommand(image_pane_cmd::kRowDisplay, [this] { OnRowDisplay(); });
    OnCommand(image_pane_cmd::kLayoutDisplay, [this] { OnLayoutDisplay(); });
    OnCommand(image_pane_cmd::kChangeOrder, [this] { OnRearrange(); });
    OnCommand(image_pane_cmd::kSelectAll, [this] { OnSelectAll(); });
    OnCommand(image_pane_cmd::kSelectNone, [this] { OnSelectNone(); });
    OnCommand(image_pane_cmd::kDelete, [this] { OnDelete(); });
    // Counts as zero without a model, so handlers that test it need no separate model check.
    auto tiles = [this] { return GetModel() ? GetModel()->m_imageList.GetCount() : 0; };
    OnUpdateCommand(image_pane_cmd::kRowDisplay, [this, tiles](platform::CmdUI& ui) {
        ui.Enable(tiles() > 0);
        // The check marks follow the mode the user chose, which can differ from the effective mode
        // that RefreshLayout derives from the pane's size.
        ui.SetCheck(displayMode_ != kFree ? 1 : 0);
    });
    OnUpdateCommand(image_pane_cmd::kLayoutDisplay, [this, tiles](platform::CmdUI& ui) {
        ui.Enable(tiles() > 0);
        ui.SetCheck(displayMode_ == kFree ? 1 : 0);
    });
    OnUpdateCommand(image_pane_cmd::kChangeOrder, [this, tiles](platform::CmdUI& ui) {
        // The count is tested first: two or more tiles prove there is a model, so the pointer can
        // be used after it.
        ui.Enable(tiles() >= 2 && !GetModel()->m_imageList.GetSelectionOrder().empty());
    });
    OnUpdateCommand(image_pane_cmd::kSelectAll,
                    [tiles](platform::CmdUI& ui) { ui.Enable(tiles() > 0); });
    auto anySelected = [this](platform::CmdUI& ui) {
        ui.Enable(GetModel() && GetModel()->m_imageList.GetFirstSelected() >= 0);
    };
    OnUpdateCommand(image_pane_cmd::kSelectNone, anySelected);
    OnUpdateCommand(image_pane_cmd::kDelete, anySelected);
}

CMensuraView2::~CMensuraView2() = default;

CMensuraDoc* CMensuraView2::GetModel() const {
    return model_;
}

platform::Document* CMensuraView2::GetModelDocument() const {
    return model_;
}

// Setting the same model again keeps the cache and the scroll position. A null document passes
// this test and clears the view's state.
void CMensuraView2::SetDocument(CMensuraDoc* document) {
    if (document && document == model_)
        return;
    model_ = document;
    // The cache is keyed by tile addresses, which mean nothing once the model that holds those
    // tiles is replaced.
    cache_.clear();
    if (document)
        SetScrollSizes(platform::MM_TEXT, {100, 100});
    Invalidate();
}

void CMensuraView2::DetachDocument() {
    model_ = nullptr;
    cache_.clear();
    rects_.clear();
    Invalidate();
}

// A document of another type is treated like none, so the pane is emptied instead of keeping the
// old model.
void CMensuraView2::SetModelDocument(platform::Document* document) {
    if (auto* model = dynamic_cast<CMensuraDoc*>(document))
        SetDocument(model);
    else
        DetachDocument();
}

void CMensuraView2::OnInitialUpdate() {
    ScrollView::OnInitialUpdate();
    if (model_)
        SetScrollSizes(platform::MM_TEXT, {100, 100});
}

// Recomputes the tile rectangles from the model. Index i in the rectangles stands for tile i in
// the list, so this must run after the list, the mode or the pane's size changes and before a hit
// test uses them.
void CMensuraView2::RefreshLayout() {
    CMensuraDoc* doc = GetModel();
    if (!doc) {
        rects_.clear();
        return;
    }
    // The parent's size is used where there is one, since this view is laid out inside it.
    const QWidget* pane = parentWidget() ? parentWidget() : this;
    layout_.mode = EffectiveDisplayMode(displayMode_, pane->width(), pane->height());
    rects_ = TileRects(doc->m_imageList, layout_);
}

// The order matters: the label height comes from the font of this DC, the rectangles are computed
// with it, and the content size follows from them. The base class comes last so that it works with
// the new scroll sizes.
void CMensuraView2::OnPrepareDC(DC& dc, platform::PrintInfo* info) {
    if (!GetModel())
        return;
    dc.SetMapMode(platform::MM_TEXT);
    layout_.labelHeight = dc.GetTextExtent("Ag").cy + 4;
    RefreshLayout();
    const platform::Size content = ContentSize(rects_, layout_);
    // The sizes are set only when they differ, which avoids resetting the scroll range at every
    // paint.
    if (!(content == GetTotalSize()))
        SetScrollSizes(platform::MM_TEXT, content);
    ScrollView::OnPrepareDC(dc, info);
}

// Returns the rendered picture of tile i, drawing it only if the cache has none or if its label or
// size has changed. The index must be valid and a model must be set. The reference points into the
// cache entry, so use it before the cache is changed.
const QImage& CMensuraView2::TileImage(int i) {
    CDibList& list = GetModel()->m_imageList;
    const CDibEx* tile = list.GetTile(i);
    CachedTile& entry = cache_[tile];
    const std::string label = list.GetLabel(i);
    // Marks the entry as in use, or the sweep at the end of OnDraw would throw it away.
    entry.seen = true;
    // A tile of zero width or height still gets an image of at least one pixel, because an empty
    // QImage is null and would be rendered again at each paint.
    const int w = std::max(1, tile->Width()), h = std::max(1, tile->Height());
    // A rebuilt list may reuse a freed tile's address: the size tells a new tile apart.
    if (entry.image.isNull() || entry.label != label || entry.image.width() != w ||
        entry.image.height() != h) {
        entry.label = label;
        entry.image = QImage(w, h, QImage::Format_RGB32);
        entry.image.fill(Qt::lightGray);
        DC dc(&entry.image);
        tile->Draw(&dc, 0, 0, w, h);
        ++conversions_;
    }
    return entry.image;
}

// Draws a red line between the centres of the two tiles of each stereo pair. Pairs are stored by
// file title, so the tiles are searched by name for each pair, and if several tiles share a title
// the last one is used.
void CMensuraView2::DrawPairLines(DC& dc, double scale) {
    CMensuraDoc* doc = GetModel();
    const CDibList& list = doc->m_imageList;
    const platform::Pen old =
        dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, platform::Rgb(255, 0, 0)));
    // The shorter list decides, so a name without a partner is ignored.
    const size_t pairs = std::min(doc->m_pairLeftNames.size(), doc->m_pairRightNames.size());
    for (size_t k = 0; k < pairs; ++k) {
        int left = -1, right = -1;
        for (int i = 0; i < list.GetCount(); ++i) {
            const std::string title = FileTitle(list.GetLabel(i));
            if (title == doc->m_pairLeftNames[k])
                left = i;
            if (title == doc->m_pairRightNames[k])
                right = i;
        }
        // Pairs with a photograph that is missing from the list or has no rectangle yet are left
        // out.
        if (left < 0 || right < 0 || left >= int(rects_.size()) || right >= int(rects_.size()))
            continue;
        const Rect& a = rects_[size_t(left)];
        const Rect& b = rects_[size_t(right)];
        // With scale 1.0, a tile from 10 to 110 gives the centre 60. The scale is applied after
        // the halving.
        dc.MoveTo(int((a.left + a.right) / 2 * scale), int((a.top + a.bottom) / 2 * scale));
        dc.LineTo(int((b.left + b.right) / 2 * scale), int((b.top + b.bottom) / 2 * scale));
    }
    dc.SelectObject(old);
}

void CMensuraView2::OnDraw(DC& dc) {
    CMensuraDoc* doc = GetModel();
    if (!doc)
        return;
    // The lines are painted before the tiles so that the tiles cover their ends. They are left out
    // while a tile is being dragged.
    if (layout_.mode == kFree && draggedTile_ < 0)
        DrawPairLines(dc, 1.0);
    CDibList& list = doc->m_imageList;
    const Rect clip = dc.GetClipBox();
    // Starts a mark and sweep over the cache: entries still unmarked after the loop belong to
    // tiles no longer in the list.
    for (auto& [key, entry] : cache_)
        entry.seen = false;
    dc.SetBkMode(platform::TRANSPARENT);
    // Both limits are checked because the list can have changed since the rectangles were
    // computed.
    for (int i = 0; i < int(rects_.size()) && i < list.GetCount(); ++i) {
        const Rect& r = rects_[size_t(i)];
        // The tested area is larger than the tile: it includes the three pixel selection frame and
        // the label below, so a tile whose label alone is visible is still painted.
        const Rect band{r.left - 3, r.top - 3, r.right + 3, r.bottom + layout_.labelHeight};
        if (band.right < clip.left || band.left > clip.right || band.bottom < clip.top ||
            band.top > clip.bottom) {
            // A tile outside the clip area keeps the picture it already has, but none is rendered
            // for it, so long lists cost nothing until they are scrolled into view.
            if (auto it = cache_.find(list.GetTile(i)); it != cache_.end())
                it->second.seen = true;
            continue;
        }
        dc.DrawImage(r, TileImage(i));
        if (list.IsSelected(i)) {
            const platform::Brush frame = platform::Brush::MakeSolid(platform::Rgb(0, 0, 255));
            // Three nested one pixel frames make a border three pixels wide outside the picture.
            for (int d = 1; d <= 3; ++d)
                dc.FrameRect({r.left - d, r.top - d, r.right + d, r.bottom + d}, frame);
        }
        dc.SetTextColor(list.IsSelected(i) ? platform::Rgb(0, 0, 255) : platform::Rgb(0, 0, 0));
        const std::string label = list.GetLabel(i);
        // Either slash ends the folder part, so a label such as "a/b/c.jpg" is shown as "c.jpg"
        // and a label without a folder stays whole.
        const size_t slash = label.find_last_of("/\\");
        dc.TextOut(r.left, r.bottom + 2,
                   slash == std::string::npos ? label : label.substr(slash + 1));
    }
    // Tiles that left the list give their images back.
    std::erase_if(cache_, [](const auto& e) { return !e.second.seen; });
    if (banding_) {
        Rect band{bandStart_.x, bandStart_.y, bandEnd_.x, bandEnd_.y};
        // The band may have been drawn up or to the left, which leaves the edges reversed until
        // they are put in order.
        band.Normalize();
        dc.FrameRect(band, platform::Brush::MakeSolid(platform::Rgb(0, 0, 0)));
    }
}

void CMensuraView2::OnUpdate(platform::View*, platform::LParam, void*) {
    RefreshLayout();
    Invalidate();
}

// Turns a client position into list coordinates, in which the tile rectangles are kept: x 20 with
// the view scrolled by 300 gives 320.
Point CMensuraView2::ToList(Point client) const {
    const Point s = GetDeviceScrollPosition();
    return {client.x + s.x, client.y + s.y};
}

void CMensuraView2::OnRowDisplay() {
    displayMode_ = kRow;
    RefreshLayout();
    Invalidate();
}

void CMensuraView2::OnLayoutDisplay() {
    displayMode_ = kFree;
    RefreshLayout();
    Invalidate();
}

void CMensuraView2::OnRearrange() {
    CMensuraDoc* doc = GetModel();
    if (!doc)
        return;
    doc->ReorderImages();
}

void CMensuraView2::OnSelectAll() {
    if (CMensuraDoc* doc = GetModel()) {
        for (int i = 0; i < doc->m_imageList.GetCount(); ++i)
            doc->m_imageList.Select(i, 1);
        Invalidate();
    }
}

void CMensuraView2::OnSelectNone() {
    if (CMensuraDoc* doc = GetModel()) {
        doc->m_imageList.ClearSelection();
        Invalidate();
    }
}

void CMensuraView2::OnDelete() {
    CMensuraDoc* doc = GetModel();
    if (!doc)
        return;
    doc->DeleteSelectedImages(1);
    doc->UpdateAllViews(nullptr);
    // On the remote screen the model view goes back to looking out from the instrument.
    constexpr int kDeviceView = 3;
    // Applies only on the remote screen. A negative view mode is left alone, and the mode is not
    // set again when it is already the wanted one.
    if (CMainFrame* frame = GetMainFrame(); frame && frame->m_nMenuId == mode::kRemote) {
        const int view = ModelHost().GetModelViewMode(*doc);
        if (view >= 0 && view != kDeviceView)
            ModelHost().SetModelViewMode(*doc, kDeviceView);
    }
}

// Brings the tile's centre to the middle of the client area: a tile from 400 to 600 in a client
// 300 wide gives 500 - 150 = 350. Tiles near the top or left edge would give a negative position,
// so it is cut at 0. An index without a rectangle is ignored.
void CMensuraView2::ScrollToTile(int index) {
    if (index < 0 || index >= int(rects_.size()))
        return;
    const Rect& r = rects_[size_t(index)];
    const QSize client = ClientSize();
    ScrollToPosition({std::max(0, (r.left + r.right) / 2 - client.width() / 2),
                      std::max(0, (r.top + r.bottom) / 2 - client.height() / 2)});
    Invalidate();
}

void CMensuraView2::OnLButtonDown(unsigned flags, Point point) {
    CMensuraDoc* doc = GetModel();
    if (!doc)
        return;
    setFocus();
    // The rectangles are refreshed before the hit test, since tiles may have moved or been deleted
    // since the last paint.
    RefreshLayout();
    const Point p = ToList(point);
    // ClickSelect changes the selection itself and returns the tile that was hit, or a negative
    // value on empty ground.
    const int hit = ClickSelect(doc->m_imageList, rects_, p, (flags & platform::MK_CONTROL) != 0,
                                (flags & platform::MK_SHIFT) != 0);
    if (hit < 0) {
        // A press on empty ground starts a selection band. Its corners are in list coordinates, so
        // scrolling does not shift them against the tiles.
        banding_ = true;
        bandStart_ = bandEnd_ = p;
    } else if (layout_.mode == kFree) {
        dragging_ = 1;
        draggedTile_ = hit;
        // Remembers where inside the tile it was grabbed, so the tile does not jump to the cursor:
        // with its left edge at 100 and a press at 130 the offset is 30.
        grab_ = {p.x - rects_[size_t(hit)].left, p.y - rects_[size_t(hit)].top};
        // Capturing the mouse keeps the moves coming when the cursor leaves the view, which the
        // automatic scrolling depends on.
        SetCapture();
    }
    SelectStationPoints();
    // The other views of the model show the selection too.
    doc->UpdateAllViews(this);
    Invalidate();
}

// Carries the tile selection over to the measured points, for models with station observations.
// All points are deselected first, then the point belonging to each selected tile is marked.
// Without a point list window the points stay deselected.
void CMensuraView2::SelectStationPoints() {
    CMensuraDoc* doc = GetModel();
    if (!doc || !doc->m_stationObservations)
        return;
    for (CXYZ& p : doc->m_points)
        p.selected = 0;
    CPointListDlg* list = ModelHost().GetPointListDlg();
    if (!list)
        return;
    const CDibList& tiles = doc->m_imageList;
    for (int i = 0; i < tiles.GetCount(); ++i) {
        if (!tiles.IsSelected(i))
            continue;
        // The list names each point's photograph without a folder; labels are paths.
        const std::string label = tiles.GetLabel(i);
        const size_t slash = label.find_last_of("/\\");
        const int point = list->FindPointByImageName(
            slash == std::string::npos ? label : label.substr(slash + 1));
        // An image that belongs to no point, or a row beyond the model's points, is passed over.
        if (point >= 0 && point < int(doc->m_points.size()))
            doc->m_points[size_t(point)].selected = 1;
    }
    // The window copies the flags from the points, so it is synchronised after all of them are
    // set.
    list->SyncSelection();
    list->FocusList();
}

// Ends whatever the press began. The states are reset and the capture is released even if the
// model has gone in the meantime, so no drag or band can be left hanging.
void CMensuraView2::OnLButtonUp(unsigned, Point point) {
    CMensuraDoc* doc = GetModel();
    if (banding_ && doc) {
        bandEnd_ = ToList(point);
        // A plain click on empty ground leaves both corners equal and selects nothing by band;
        // ClickSelect has already dealt with it on the press.
        if (!(bandStart_ == bandEnd_)) {
            BandSelect(doc->m_imageList, rects_,
                       {bandStart_.x, bandStart_.y, bandEnd_.x, bandEnd_.y});
            SelectStationPoints();
        }
        doc->UpdateAllViews(this);
    }
    banding_ = false;
    dragging_ = 0;
    draggedTile_ = -1;
    scrolling_ = 0;
    if (HasCapture())
        ReleaseCapture();
    Invalidate();
}

void CMensuraView2::OnMouseMove(unsigned flags, Point point) {
    CMensuraDoc* doc = GetModel();
    if (!doc || !(flags & platform::MK_LBUTTON))
        return;
    // The band is handled before the drag tests, so it works in both display modes.
    if (banding_) {
        bandEnd_ = ToList(point);
        Invalidate();
        return;
    }
    // Holding Shift keeps the tile in place, so extending a selection does not move it by
    // accident.
    if ((flags & platform::MK_SHIFT) || layout_.mode != kFree || !dragging_ || draggedTile_ < 0)
        return;
    // Scrolling comes first because ToList adds the scroll position; the tile then lands under the
    // cursor in the scrolled view.
    TrackAutoScroll(point);
    const Point pos = SnapDragPosition(ToList(point), grab_, layout_.gridX, layout_.gridY);
    // The new position goes into the model's list, and RefreshLayout then derives the rectangle
    // from it.
    doc->m_imageList.SetTilePos(draggedTile_, pos.x, pos.y);
    doc->SetModifiedFlag();
    RefreshLayout();
    Invalidate();
}

// Passes AutoScrollStep the signed distance beyond the edge: x -15 gives -15, and x 320 in a
// client 300 wide gives 20. Inside the area, edges included, the step is 0 on that axis.
void CMensuraView2::TrackAutoScroll(Point point) {
    // Beyond the client area the view scrolls towards the cursor.
    const QSize client = ClientSize();
    // The page step comes from the height for both axes and is at least 10, even in a very low
    // pane.
    const int line = 10, page = std::max(10, client.height() - 10);
    const int dx = point.x < 0                ? AutoScrollStep(point.x, line, page)
                   : point.x > client.width() ? AutoScrollStep(point.x - client.width(), line, page)
                                              : 0;
    const int dy = point.y < 0 ? AutoScrollStep(point.y, line, page)
                   : point.y > client.height()
                       ? AutoScrollStep(point.y - client.height(), line, page)
                       : 0;
    scrolling_ = dx != 0 || dy != 0;
    if (scrolling_)
        OnScrollBy({dx, dy});
}

void CMensuraView2::OnLButtonDblClk(unsigned, Point point) {
    CMensuraDoc* doc = GetModel();
    if (!doc || dblClickGuard_)
        return;
    // Blocks a second double click from being handled while OnOpenImage is still running, and is
    // released at the end.
    dblClickGuard_ = 1;
    RefreshLayout();
    doc->m_imageList.ClearSelection();
    // The selection was cleared just before, so a double click on empty ground leaves nothing
    // selected.
    const int hit = LastTileAt(rects_, ToList(point));
    if (hit >= 0) {
        doc->m_imageList.Select(hit, 1);
        if (FrameMode(*doc) == 130)
            doc->OnOpenImage(0);
    }
    Invalidate();
    dblClickGuard_ = 0;
}

void CMensuraView2::OnKeyUp(unsigned key, unsigned, unsigned) {
    if (key == platform::VK_ESCAPE)
        OnSelectNone();
    else if (key == platform::VK_DELETE)
        OnDelete();
}

void CMensuraView2::OnRButtonDown(unsigned, Point point) {
    const platform::MenuItem* popup =
        platform::GetSubMenu(image_pane_cmd::kContextMenu, image_pane_cmd::kContextPopup);
    if (!popup)
        return;
    platform::TrackPopupMenu(*popup, platform::TPM_LEFTALIGN | platform::TPM_LEFTBUTTON,
                             platform::ClientToScreen(this, point), this);
}

// Turning the wheel forward scrolls by -10, backward by 10. With both bars visible the longer side
// of the content is scrolled: 800 by 1200 moves vertically, and equal sides move horizontally. The
// event counts as handled even if there is nothing to scroll.
bool CMensuraView2::OnMouseWheel(unsigned, int delta, Point) {
    const int step = delta <= 0 ? 10 : -10;
    const bool h = horizontal_bar() && horizontal_bar()->isVisible();
    const bool v = vertical_bar() && vertical_bar()->isVisible();
    const platform::Size total = GetTotalSize();
    if (h && v)
        OnScrollBy(total.cy > total.cx ? platform::Size{0, step} : platform::Size{step, 0});
    else if (h)
        OnScrollBy({step, 0});
    else if (v)
        OnScrollBy({0, step});
    return true;
}

// ================================================================ CImgTreeView

CImgTreeView::CImgTreeView(QWidget* parent) : CTreeViewEx(parent) {
    setObjectName("imageTreeView");
    auto* timer = new QTimer(this);
    // OnUpdate compares signatures itself, so most ticks end without touching the tree.
    QObject::connect(timer, &QTimer::timeout, this, [this] { OnUpdate(nullptr, 0, nullptr); });
    timer->start(250);
    tree_->setRootIsDecorated(true);
    tree_->viewport()->installEventFilter(this);
    // The tree widget receives the key events, so the filter is needed on it as well as on its
    // viewport.
    tree_->installEventFilter(this);
    QObject::connect(tree_, &QTreeWidget::currentItemChanged, this,
                     [this](QTreeWidgetItem*, QTreeWidgetItem*) { OnSelChanged(); });
    // Clicking the item that is already current raises no currentItemChanged, so the click is
    // handled too; it restores the list selection if that was changed elsewhere.
    QObject::connect(tree_, &QTreeWidget::itemClicked, this,
                     [this](QTreeWidgetItem*, int) { OnClick(); });
    QObject::connect(tree_, &QTreeWidget::itemDoubleClicked, this,
                     [this](QTreeWidgetItem* item, int) { OnDblClick(item); });
    OnCommand(image_pane_cmd::kTreeDelete, [this] { DeleteSelected(); });
    OnUpdateCommand(image_pane_cmd::kTreeDelete, [this](platform::CmdUI& ui) {
        int kind = -1;
        std::string text;
        GetSelectedItem(kind, text);
        ui.Enable(kind == kCameraItem || kind == kImageItem);
    });
    OnCommand(image_pane_cmd::kTreeSelectNone, [this] { OnSelectNone(); });
    OnUpdateCommand(image_pane_cmd::kTreeSelectNone,
                    [this](platform::CmdUI& ui) { OnUpdateSelectNone(ui); });
}

// Brings the image list in line with the clicked item, but not during a rebuild, when the items
// are incomplete.
void CImgTreeView::OnClick() {
    if (GetModel() && !rebuilding_)
        SyncListSelection();
}

void CImgTreeView::OnUpdateSelectNone(platform::CmdUI& ui) {
    int kind = -1;
    std::string text;
    GetSelectedItem(kind, text);
    ui.Enable(kind == kImageItem);
}

CImgTreeView::~CImgTreeView() = default;

CMensuraDoc* CImgTreeView::GetModel() const {
    return model_;
}

platform::Document* CImgTreeView::GetModelDocument() const {
    return model_;
}

// Returns 1 only if a tree was built from a model. The same document again, or null, gives 0; null
// also empties the tree.
int CImgTreeView::SetDocument(CMensuraDoc* document) {
    if (document == model_)
        return 0;
    model_ = document;
    if (!document) {
        RebuildTree();
        return 0;
    }
    return RebuildTree();
}

void CImgTreeView::DetachDocument() {
    model_ = nullptr;
    RebuildTree();
}

void CImgTreeView::SetModelDocument(platform::Document* document) {
    if (auto* model = dynamic_cast<CMensuraDoc*>(document))
        SetDocument(model);
    else
        DetachDocument();
}

// Describes what the tree shows as one text, so that a plain comparison finds a change in folder,
// model name, cameras or images. The separators keep different lists apart: images "ab" and "c" do
// not read the same as "a" and "bc".
std::string CImgTreeView::Signature() const {
    CMensuraDoc* doc = GetModel();
    if (!doc)
        return {};
    std::string s = doc->m_modelFolder + '\n' + doc->m_modelName + '\n';
    for (const CCamera& c : doc->m_cameras) {
        s += c.name + '\x1';
        for (const std::string& n : c.strings)
            s += n + '\x2';
    }
    return s;
}

// Throws all items away and builds model, cameras and images anew, with every branch open. The
// current item is lost, so callers that want to keep it update single items instead.
int CImgTreeView::RebuildTree() {
    // Clearing the tree can change the current item and raise its signal. The flag stops
    // OnSelChanged from altering the image list meanwhile, and each way out must reset it.
    rebuilding_ = 1;
    tree_->clear();
    // Stored at once, also for an empty tree, or the next timer tick would rebuild it again.
    signature_ = Signature();
    CMensuraDoc* doc = GetModel();
    if (!doc) {
        rebuilding_ = 0;
        return 0;
    }
    const ImageTree model = BuildImageTree(*doc);
    auto* root = new QTreeWidgetItem({platform::ToQt(model.modelName)});
    // The picture index doubles as the item's kind; the selection and delete methods read it back
    // to tell model, camera and image apart.
    SetItemImage(root, kModelItem);
    tree_->addTopLevelItem(root);
    for (const TreeCamera& camera : model.cameras) {
        auto* item = new QTreeWidgetItem({platform::ToQt(camera.text)});
        SetItemImage(item, kCameraItem);
        root->addChild(item);
        for (const TreeImage& image : camera.images) {
            auto* child = new QTreeWidgetItem({platform::ToQt(image.text)});
            SetItemImage(child, kImageItem);
            // Keeps the position of the image in its camera's name list. DeleteSelected needs it,
            // because the text alone may not identify the name.
            child->setData(0, Qt::UserRole + 3, image.nameIndex);
            item->addChild(child);
        }
        item->setExpanded(true);
    }
    root->setExpanded(true);
    rebuilding_ = 0;
    return 1;
}

// Adds the item without touching the signature, so if the model's cameras have changed as well,
// the next timer tick rebuilds the tree from them.
void CImgTreeView::AddCameraItem(const std::string& text) {
    if (QTreeWidgetItem* root = tree_->topLevelItem(0)) {
        auto* item = new QTreeWidgetItem({platform::ToQt(text)});
        SetItemImage(item, kCameraItem);
        root->addChild(item);
    }
}

// Call this after the image's name has been added to the camera, because both the count in the
// camera's text and the new index are taken from the name list. An index outside the model's
// cameras or the tree's camera items does nothing.
void CImgTreeView::AddImageItem(int cameraIndex, const std::string& imageText) {
    CMensuraDoc* doc = GetModel();
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (!doc || !root || cameraIndex < 0 || cameraIndex >= int(doc->m_cameras.size()) ||
        cameraIndex >= root->childCount())
        return;
    const CCamera& camera = doc->m_cameras[size_t(cameraIndex)];
    QTreeWidgetItem* item = root->child(cameraIndex);
    item->setText(0, platform::ToQt(CameraItemText(camera.name, int(camera.strings.size()))));
    auto* child = new QTreeWidgetItem({platform::ToQt(imageText)});
    SetItemImage(child, kImageItem);
    // The new name is the last one: with three names in the camera the index is 2.
    child->setData(0, Qt::UserRole + 3, int(camera.strings.size()) - 1);
    item->addChild(child);
    item->setExpanded(true);
    // The tree already matches the model here, so renewing the signature spares a full rebuild at
    // the next tick.
    signature_ = Signature();
}

void CImgTreeView::ExpandCamera(int cameraIndex) {
    CMensuraDoc* doc = GetModel();
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (!doc || !root || cameraIndex < 0 || cameraIndex >= int(doc->m_cameras.size()) ||
        cameraIndex >= root->childCount())
        return;
    root->child(cameraIndex)->setExpanded(true);
}

// Searches without regard to case and returns the first match, testing each camera before its own
// images. The root item is not compared, so the model's name alone finds nothing.
QTreeWidgetItem* CImgTreeView::FindItemByText(const std::string& text) const {
    QTreeWidgetItem* root = tree_->topLevelItem(0);
    if (!GetModel() || !root)
        return nullptr;
    for (int c = 0; c < root->childCount(); ++c) {
        QTreeWidgetItem* camera = root->child(c);
        if (platform::EqualsNoCase(platform::FromQt(camera->text(0)), text))
            return camera;
        for (int i = 0; i < camera->childCount(); ++i)
            if (platform::EqualsNoCase(platform::FromQt(camera->child(i)->text(0)), text))
                return camera->child(i);
    }
    return nullptr;
}

// Returns the item's position among its siblings and fills in kind and text. With no current item
// it gives kind -1, an empty text and -1.
int CImgTreeView::GetSelectedItem(int& kind, std::string& text) const {
    QTreeWidgetItem* item = tree_->currentItem();
    if (!item) {
        kind = -1;
        text.clear();
        return -1;
    }
    kind = GetItemImageIndex(item);
    text = platform::FromQt(item->text(0));
    return GetSiblingIndex(item);
}

// An image answers with the index of the camera above it, while the model item and null give -1.
int CImgTreeView::CameraIndexOf(QTreeWidgetItem* item) const {
    if (!item)
        return -1;
    if (GetItemImageIndex(item) == kImageItem)
        item = item->parent();
    return item && GetItemImageIndex(item) == kCameraItem ? GetSiblingIndex(item) : -1;
}

// Unlike CameraIndexOf, this gives -1 when an image is selected, even though it belongs to a
// camera.
int CImgTreeView::GetSelectedCameraIndex() const {
    QTreeWidgetItem* item = tree_->currentItem();
    return item && GetItemImageIndex(item) == kCameraItem ? GetSiblingIndex(item) : -1;
}

void CImgTreeView::AddStereoPair(const std::string&, const std::string&) {
    RebuildTree();
}

int CImgTreeView::SelectStereoPair(int) {
    return 0;
}

void CImgTreeView::SyncListSelection() {
    CMensuraDoc* doc = GetModel();
    if (!doc)
        return;
    int kind = -1;
    std::string text;
    GetSelectedItem(kind, text);
    // The namespace must be written out, because the member function of the same name hides the
    // free one.
    side_panes::SyncListSelection(doc->m_imageList, *doc, kind, CameraIndexOf(tree_->currentItem()),
                                  text);
}

// Runs for mouse, keyboard and program changes of the current item alike. The flag test keeps
// rebuilding and deleting from being taken for a choice by the user.
void CImgTreeView::OnSelChanged() {
    CMensuraDoc* doc = GetModel();
    if (!doc || rebuilding_)
        return;
    SyncListSelection();
    doc->UpdateAllViews(this);
}

// Clears the model's image selection and leaves the tree's current item where it is.
void CImgTreeView::OnSelectNone() {
    if (CMensuraDoc* doc = GetModel()) {
        doc->m_imageList.ClearSelection();
        doc->SetModifiedFlag();
        doc->UpdateAllViews(this);
    }
}

// Returns 1 only for a camera, whose double click opens the camera change; an image gives 0
// whether or not it was opened.
int CImgTreeView::OnDblClick(QTreeWidgetItem* item) {
    CMensuraDoc* doc = GetModel();
    if (!doc || dblClickGuard_ || !item)
        return 0;
    dblClickGuard_ = 1;
    int result = 0;
    const int kind = GetItemImageIndex(item);
    if (kind == kCameraItem && GetSiblingIndex(item) >= 0) {
        tree_->setCurrentItem(item);
        doc->OnChangeCamera();
        result = 1;
    } else if (kind == kImageItem) {
        tree_->setCurrentItem(item);
        // Called directly because setCurrentItem raises no signal when the item is current
        // already, and the image to open must be the selected one.
        SyncListSelection();
        if (FrameMode(*doc) == 130)
            doc->OnOpenImage(1);
    }
    dblClickGuard_ = 0;
    return result;
}

// Deletes the current camera or image. A camera is handed to the model's own command; an image is
// confirmed first, then removed from the tree and from the model, and the camera's text and the
// signature are brought up to date without a rebuild.
void CImgTreeView::DeleteSelected() {
    CMensuraDoc* doc = GetModel();
    if (!doc)
        return;
    QTreeWidgetItem* item = tree_->currentItem();
    if (item && GetItemImageIndex(item) == kCameraItem) {
        doc->OnDeleteCamera();
        return;
    }
    if (!item || GetItemImageIndex(item) != kImageItem)
        return;
    const std::string text = platform::FromQt(item->text(0));
    if (platform::ShowMessage(
            platform::FillMessage(ImagePaneText(side_pane_text::kImageWillBeDeleted), text), {},
            platform::PromptButtons::OkCancel) != platform::PromptAnswer::Ok)
        return;
    SyncListSelection();
    // The parent, the camera index and the name index must be read now, since the item is gone
    // after the delete.
    QTreeWidgetItem* cameraItem = item->parent();
    const int camera = CameraIndexOf(item);
    const int nameIndex = item->data(0, Qt::UserRole + 3).toInt();
    // Deleting the current item makes another one current; the flag keeps that from changing the
    // image selection before the model's image is removed.
    rebuilding_ = 1;
    delete item;
    // Later images of the camera move up one name.
    for (int i = 0; cameraItem && i < cameraItem->childCount(); ++i) {
        QTreeWidgetItem* c = cameraItem->child(i);
        const int k = c->data(0, Qt::UserRole + 3).toInt();
        // The stored indices must follow the shortened name list: after index 1 of 0, 1, 2, 3 is
        // removed, 2 becomes 1 and 3 becomes 2.
        if (k > nameIndex)
            c->setData(0, Qt::UserRole + 3, k - 1);
    }
    rebuilding_ = 0;
    DeleteTreeImage(*doc, camera, nameIndex, text);
    // The count in the text is read after the model's image has been removed, so it shows the new
    // number of names.
    if (cameraItem && camera >= 0 && camera < int(doc->m_cameras.size())) {
        const CCamera& c = doc->m_cameras[size_t(camera)];
        cameraItem->setText(0, platform::ToQt(CameraItemText(c.name, int(c.strings.size()))));
    }
    // Renewed so that the next tick sees no difference and the branches the user has closed stay
    // closed.
    signature_ = Signature();
    doc->SetModifiedFlag();
    doc->UpdateAllViews(nullptr);
}

void CImgTreeView::OnUpdate(platform::View*, platform::LParam, void*) {
    // The tree follows the model's cameras and images; other changes keep its items.
    if (Signature() != signature_)
        RebuildTree();
}

void CImgTreeView::OnKeyUp(unsigned key, unsigned, unsigned) {
    if (key == platform::VK_DELETE)
        DeleteSelected();
}

// Takes the Delete key where the tree widget would otherwise receive it. Repeats from a held key
// are ignored, so one press deletes one item, and returning true ends the handling of the event
// here.
bool CImgTreeView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyRelease && watched == tree_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Delete && !key->isAutoRepeat()) {
            DeleteSelected();
            return true;
        }
    }
    return CTreeViewEx::eventFilter(watched, event);
}

// ================================================================ the image panel

CImgView::CImgView(QWidget* parent) : View(parent) {
    setObjectName("imagePanel");
}

void CImgView::CreateBackBuffer(int width, int height) {
    backBuffer_ = QImage(width, height, QImage::Format_RGB32);
    backBuffer_.fill(QColor(192, 192, 192));
}

// Paints the photograph and both point lists into a new back buffer at the current scale; OnDraw
// merely copies it. It must be called again after a change of image, points or scale. Either list
// may be null, and a null image leaves the grey ground.
void CImgView::Render(const QImage& image, const std::vector<CXYZ>* marked,
                      const std::vector<CXYZ>* plain) {
    const PanelGeometry& g = geometry_;
    // At least one pixel each way, because a buffer of size 0 would be a null image that cannot be
    // painted on. A 640 wide image at scale 0.5 gives 320.
    const int w = std::max(1, RoundHalfAway(g.imageWidth * g.scale));
    const int h = std::max(1, RoundHalfAway(g.imageHeight * g.scale));
    CreateBackBuffer(w, h);
    DC dc(&backBuffer_);
    if (!image.isNull())
        dc.DrawImage({0, 0, w, h}, image);
    dc.SetBkMode(platform::TRANSPARENT);
    // Kept at 1 or more, since the point coordinates are divided by it.
    const int reduction = std::max(1, m_nReduction);
    auto at = [&](const CXYZ& p) {
        // Points are given in full size pixels, while the image may be a reduced one: x 800 at
        // scale 0.5 with reduction 2 lands at 200.
        return Point{int(p.x * g.scale / reduction), int(p.y * g.scale / reduction)};
    };
    auto cross = [&](Point c, int half) {
        dc.MoveTo(c.x - half, c.y);
        // A line stops one pixel short of its end point, so 1 is added to make both arms equal:
        // half 4 gives 9 pixels.
        dc.LineTo(c.x + half + 1, c.y);
        dc.MoveTo(c.x, c.y - half);
        dc.LineTo(c.x, c.y + half + 1);
    };
    platform::Pen old =
        dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, platform::Rgb(255, 0, 0)));
    if (marked)
        for (const CXYZ& p : *marked) {
            dc.SetTextColor(p.mark == 1 ? platform::Rgb(255, 178, 0) : platform::Rgb(255, 255, 0));
            const Point c = at(p);
            cross(c, 4);
            dc.TextOut(c.x + 2, c.y + 1, p.name);
        }
    // The pen returned here is the red one and is dropped on purpose; the first pen, kept in old,
    // is what must be put back.
    dc.SelectObject(platform::Pen(platform::PS_SOLID, 1, platform::Rgb(255, 255, 0)));
    if (plain)
        for (const CXYZ& p : *plain)
            cross(at(p), 1);
    dc.SelectObject(old);
    Invalidate();
}

void CImgView::OnDraw(DC& dc) {
    if (backBuffer_.isNull())
        return;
    const Rect& r = geometry_.rect;
    dc.DrawImage(r, backBuffer_);
}

// The position is noted only if there is something to pan. Otherwise it keeps its negative value,
// which makes OnMouseMove ignore the drag.
void CImgView::OnLButtonDown(unsigned, Point point) {
    buttonDown_ = 1;
    if (!backBuffer_.isNull())
        press_ = point;
}

void CImgView::OnMouseMove(unsigned, Point point) {
    if (!buttonDown_ || backBuffer_.isNull() || press_.x < 0)
        return;
    // Pans by the step since the last move, not since the press, which is why the stored position
    // moves along. Going from 100 to 104 to 110 pans by 4 and then by 6.
    PanPanel(geometry_, point.x - press_.x, point.y - press_.y);
    press_ = point;
    Invalidate();
}

void CImgView::OnLButtonUp(unsigned, Point) {
    buttonDown_ = 0;
    press_ = {-1, -1};
}

CImgViewEx::~CImgViewEx() {
    delete panel_;
}

// Replaces any earlier panel and forgets its photograph. The two lists are kept as pointers, not
// copied, so they must outlive the panel and stay at the same address. The new panel stays hidden
// until Layout is called with create set.
bool CImgViewEx::Create(QWidget* parent, int message, const std::vector<CXYZ>* marked,
                        const std::vector<CXYZ>* plain) {
    marked_ = marked;
    plain_ = plain;
    delete panel_;
    image_ = QImage();
    loaded_ = false;
    panel_ = new CImgView(parent);
    panel_->m_nMessage = message;
    panel_->hide();
    return true;
}

bool CImgViewEx::LoadImage(const std::string& path) {
    loaded_ = image_.load(platform::ToQt(path));
    // A failed load drops the previous photograph too, so the panel does not go on showing an old
    // image under a new name.
    if (!loaded_)
        image_ = QImage();
    return loaded_;
}

void CImgViewEx::SetFitWhole(int flag) {
    if (panel_)
        panel_->m_bFitWhole = flag;
}

// Fits the panel's geometry to the given area first and moves the widget only if that succeeds.
// The default size stands in for the photograph's when none is loaded, so the points still have a
// scale. Returns false without a panel or when the fit is refused.
bool CImgViewEx::Layout(int x, int y, int width, int height, int create, int defaultWidth,
                        int defaultHeight) {
    if (!panel_)
        return false;
    const int iw = loaded_ ? image_.width() : defaultWidth;
    const int ih = loaded_ ? image_.height() : defaultHeight;
    if (!LayoutPanel(panel_->geometry(), width, height, iw, ih, panel_->m_bFitWhole != 0))
        return false;
    panel_->setGeometry(x, y, width, height);
    if (create)
        panel_->show();
    panel_->raise();
    return true;
}

bool CImgViewEx::Redraw(double factor, int reset) {
    if (!panel_)
        return false;
    // At a limit of the zoom the user is told so, and the panel is still rendered below, so
    // changed points or a new image appear in any case. The result is true only if the scaling was
    // done.
    const ScaleResult r = ScalePanel(panel_->geometry(), factor, reset != 0);
    if (r == ScaleResult::TooLarge)
        platform::ShowMessage(ImagePaneText(side_pane_text::kUnexpandable));
    else if (r == ScaleResult::TooSmall)
        platform::ShowMessage(ImagePaneText(side_pane_text::kUnreducible));
    panel_->Render(image_, marked_, plain_);
    return r == ScaleResult::Done;
}

// ================================================================ the control point panels

namespace {

// The window's photographs in image panels: the panel is made with the first photograph,
// laid out over the window's half of the upper square and fitted whenever a photograph is
// loaded; the zoom buttons rescale it.
class ControlPointImagePanel : public CControlPointPanel {
public:
    ControlPointImagePanel(QWidget* parent, int id) : parent_(parent), id_(id) {}

    // Creates the panel with the first photograph. If Place has not been called yet, the panel is
    // left without a layout, and the later Place call shows it.
    void ShowPhotograph(const std::string& path, const std::vector<CXYZ>& targets) override {
        if (!created_) {
            // The window gives the targets; it has no further marks of its own.
            created_ = holder_.Create(parent_, id_, &marks_, &targets_);
            holder_.SetFitWhole(0);
        }
        // Assigned into the same vector, because the panel holds a pointer to it from Create; the
        // crosses change at the next Redraw.
        targets_ = targets;
        // The result is not needed: if loading fails, the layout falls back to 640 by 480 and the
        // targets are drawn on the grey ground.
        holder_.LoadImage(path);
        if (placed_)
            holder_.Layout(rect_.left, rect_.top, rect_.right - rect_.left,
                           rect_.bottom - rect_.top, 1, 640, 480);
        holder_.Redraw(1.0, 1);
    }
    // The rectangle is remembered even before a photograph exists, so that ShowPhotograph can use
    // it. Each new placement also resets the zoom.
    void Place(const platform::Rect& rect) override {
        rect_ = rect;
        placed_ = true;
        if (created_ && holder_.Layout(rect.left, rect.top, rect.right - rect.left,
                                       rect.bottom - rect.top, 1, 640, 480))
            holder_.Redraw(1.0, 1);
    }
    void Zoom(double factor) override { holder_.Redraw(factor, 0); }
    void ResetZoom() override { holder_.Redraw(1.0, 1); }

private:
    QWidget* parent_;
    int id_;
    CImgViewEx holder_;
    // Both vectors are handed to the holder by address, so they have to live as long as it does.
    // The first stays empty.
    std::vector<CXYZ> marks_, targets_;
    platform::Rect rect_{};
    bool placed_ = false;
    bool created_ = false;
};

}  // namespace

// The caller owns the returned panel. The id is passed on through Create and becomes the image
// panel's m_nMessage.
std::unique_ptr<CControlPointPanel> MakeControlPointPanel(QWidget* parent, int id) {
    return std::make_unique<ControlPointImagePanel>(parent, id);
}
