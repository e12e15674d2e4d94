// The "Stereo List" pane of the main frame: the stereo pairs of the current model as a strip
// of thumbnails. Clicks select pairs and, with them, the pairs' images in the model's image
// list; a double click opens the pair as the frame's working mode says; the right button
// offers the two open commands.
#pragma once

#include <QImage>

#include <unordered_map>
#include <vector>

#include "app/image_panes.h"
#include "app/side_panes.h"
#include "platform/ui/view.h"

class CMensuraDoc;
class CModelData;

namespace stereo_list {
// The pane's number (its title is the string of that number).
constexpr unsigned kPaneId = 142;
// The context menu: pop-up 4 of menu 269.
constexpr unsigned kContextMenu = 269;
constexpr int kContextPopup = 4;
// Working modes whose double click opens something.
constexpr int kOrientationMode = 130, kStereoMode = 131;

// The model's stereo image list: one tile per pair, in the pair list's order, the left and
// right thumbnails of the model image list side by side, labelled "left-right". Rebuilt
// only when the pairs changed; true when it was rebuilt.
bool BuildStereoImageList(CModelData& model);
// The model image list follows the pair selection: exactly the images of the selected pairs
// (by file name, without regard to case; a name not found is passed over).
void SyncImageSelection(CModelData& model);
}  // namespace stereo_list

class CStereoListView : public platform::ScrollView, public ModelPaneView {
public:
    explicit CStereoListView(QWidget* parent = nullptr);
    ~CStereoListView() override;

    void AttachDocument(platform::Document* document);
    void DetachDocument();
    void SetModelDocument(platform::Document* document) override { AttachDocument(document); }
    platform::Document* GetModelDocument() const override;
    CMensuraDoc* GetModel() const { return model_; }
    const std::vector<platform::Rect>& GetTileRects() const { return rects_; }
    const side_panes::ListLayout& GetLayout() const { return layout_; }

    void OnInitialUpdate() override;
    void OnPrepareDC(platform::DC& dc, platform::PrintInfo* info = nullptr) override;
    void OnDraw(platform::DC& dc) override;
    void OnUpdate(platform::View* sender, platform::LParam hint, void* object) override;

    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnLButtonUp(unsigned flags, platform::Point point) override;
    void OnMouseMove(unsigned flags, platform::Point point) override;
    void OnLButtonDblClk(unsigned flags, platform::Point point) override;
    void OnRButtonDown(unsigned flags, platform::Point point) override;
    bool OnMouseWheel(unsigned flags, int delta, platform::Point point) override;

private:
    void RefreshLayout();
    platform::Point ToList(platform::Point client) const;
    const QImage& TileImage(int i);
    void AfterSelection();

    CMensuraDoc* model_ = nullptr;
    int m_bBusy = 0;
    side_panes::ListLayout layout_;
    std::vector<platform::Rect> rects_;
    bool banding_ = false;
    platform::Point bandStart_, bandEnd_;
    std::unordered_map<const CDibEx*, QImage> cache_;
};
