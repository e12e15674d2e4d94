// The image panes of the main frame: CMensuraView2, the thumbnails of the current model in
// the "Image List" pane, and CImgTreeView, the model's cameras and images in the "Images"
// pane; and CImgViewEx, the image panel with zoom, pan and marks that dialogs embed.
// What they compute is in side_panes.h; these draw it and take the mouse and keys.
#pragma once

#include <QImage>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/side_panes.h"
#include "app/tree_view_ex.h"
#include "platform/ui/view.h"

class CControlPointPanel;
class CDibEx;
class CMensuraDoc;
class QTreeWidgetItem;
struct CXYZ;

// A pane that shows the current model; the main frame hands it the model that became
// current (null when none is).
class ModelPaneView {
public:
    virtual ~ModelPaneView() = default;
    virtual void SetModelDocument(platform::Document* document) = 0;
    virtual platform::Document* GetModelDocument() const = 0;
};

namespace image_pane_cmd {
// The context menu of the layout pane: the pop-up at this position of that menu.
constexpr unsigned kContextMenu = 269;
constexpr int kContextPopup = 3;
constexpr unsigned kRowDisplay = 33041, kLayoutDisplay = 32983, kChangeOrder = 33198,
                   kSelectAll = 33812, kSelectNone = 33813, kDelete = 33814;
constexpr unsigned kTreeDelete = 32984, kTreeSelectNone = 32878;
}  // namespace image_pane_cmd

class CMensuraView2 : public platform::ScrollView, public ModelPaneView {
public:
    explicit CMensuraView2(QWidget* parent = nullptr);
    ~CMensuraView2() override;

    void SetDocument(CMensuraDoc* document);
    void DetachDocument();
    void SetModelDocument(platform::Document* document) override;
    platform::Document* GetModelDocument() const override;
    CMensuraDoc* GetModel() const;

    void OnPrepareDC(platform::DC& dc, platform::PrintInfo* info = nullptr) override;
    void OnInitialUpdate() override;
    void OnDraw(platform::DC& dc) override;
    void OnUpdate(platform::View* sender, platform::LParam hint, void* object) override;

    void OnRowDisplay();
    void OnLayoutDisplay();
    void OnRearrange();
    void OnSelectAll();
    void OnSelectNone();
    void OnDelete();
    void ScrollToTile(int index);

    // The display mode chosen by the commands (0 column, 1 row, 2 free) and the one drawn.
    int GetDisplayMode() const { return displayMode_; }
    const side_panes::ListLayout& GetLayout() const { return layout_; }
    const std::vector<platform::Rect>& GetTileRects() const { return rects_; }
    // How many thumbnails were converted for the screen since the view was made (each
    // tile once while its image stays).
    int GetConversions() const { return conversions_; }

    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnLButtonUp(unsigned flags, platform::Point point) override;
    void OnMouseMove(unsigned flags, platform::Point point) override;
    void OnLButtonDblClk(unsigned flags, platform::Point point) override;
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    bool OnMouseWheel(unsigned flags, int delta, platform::Point point) override;
    // The "ImageList" pop-up of the context menu at the click; its commands come to this view.
    void OnRButtonDown(unsigned flags, platform::Point point) override;

private:
    // While a tile is dragged beyond the client area the view scrolls towards the cursor.
    void TrackAutoScroll(platform::Point point);
    void DrawPairLines(platform::DC& dc, double scale);
    // In a model from an imaging station's observations: the points photographed in the
    // selected thumbnails become the selected points, shown by the coordinate list.
    void SelectStationPoints();
    const QImage& TileImage(int i);
    platform::Point ToList(platform::Point client) const;
    void RefreshLayout();

    CMensuraDoc* model_ = nullptr;
    std::string refreshSignature_;
    int displayMode_ = side_panes::kRow;
    side_panes::ListLayout layout_;
    std::vector<platform::Rect> rects_;
    int scrolling_ = 0;
    int dragging_ = 0;
    platform::Point grab_;
    int draggedTile_ = -1;
    int dblClickGuard_ = 0;
    bool banding_ = false;
    platform::Point bandStart_, bandEnd_;
    struct CachedTile {
        std::string label;
        QImage image;
        bool seen = false;
    };
    std::unordered_map<const CDibEx*, CachedTile> cache_;
    int conversions_ = 0;
};

class CImgTreeView : public CTreeViewEx, public ModelPaneView {
public:
    explicit CImgTreeView(QWidget* parent = nullptr);
    ~CImgTreeView() override;

    int SetDocument(CMensuraDoc* document);
    void DetachDocument();
    void SetModelDocument(platform::Document* document) override;
    platform::Document* GetModelDocument() const override;
    CMensuraDoc* GetModel() const;

    int RebuildTree();
    void AddCameraItem(const std::string& text);
    void AddImageItem(int cameraIndex, const std::string& imageText);
    void ExpandCamera(int cameraIndex);
    QTreeWidgetItem* FindItemByText(const std::string& text) const;
    // The selected item's position among its siblings, its kind and its text; -1 (kind
    // -1) when none.
    int GetSelectedItem(int& kind, std::string& text) const;
    int GetSelectedCameraIndex() const;
    void AddStereoPair(const std::string& left, const std::string& right);
    int SelectStereoPair(int pair);

    void SyncListSelection();
    void DeleteSelected();
    int OnDblClick(QTreeWidgetItem* item);
    void OnSelChanged();
    void OnSelectNone();
    // A click on an item: the image list follows the tree's selection.
    void OnClick();
    // Select None is offered while an image item is selected.
    void OnUpdateSelectNone(platform::CmdUI& ui);

    void OnUpdate(platform::View* sender, platform::LParam hint, void* object) override;
    bool IsRebuilding() const { return rebuilding_ != 0; }

protected:
    void OnKeyUp(unsigned key, unsigned repeat, unsigned flags) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::string Signature() const;
    int CameraIndexOf(QTreeWidgetItem* item) const;

    CMensuraDoc* model_ = nullptr;
    int rebuilding_ = 0;
    int dblClickGuard_ = 0;
    std::string signature_;
};

// The image panel: an image scaled into a rectangle of its owner, with marks.
class CImgView : public platform::View {
public:
    explicit CImgView(QWidget* parent = nullptr);
    side_panes::PanelGeometry& geometry() { return geometry_; }
    // Draws the scaled image and the marks into the back buffer.
    void Render(const QImage& image, const std::vector<CXYZ>* marked,
                const std::vector<CXYZ>* plain);
    const QImage& back_buffer() const { return backBuffer_; }

    void OnDraw(platform::DC& dc) override;
    void OnLButtonDown(unsigned flags, platform::Point point) override;
    void OnMouseMove(unsigned flags, platform::Point point) override;
    void OnLButtonUp(unsigned flags, platform::Point point) override;

    int m_nMessage = 0;
    int m_nReduction = 1;
    int m_bFitWhole = 0;

private:
    // A grey back buffer of the scaled image's size; the previous one is let go.
    void CreateBackBuffer(int width, int height);
    side_panes::PanelGeometry geometry_;
    QImage backBuffer_;
    platform::Point press_{-1, -1};
    int buttonDown_ = 0;
};

class CImgViewEx {
public:
    virtual ~CImgViewEx();
    bool Create(QWidget* parent, int message, const std::vector<CXYZ>* marked,
                const std::vector<CXYZ>* plain);
    bool LoadImage(const std::string& path);
    void SetFitWhole(int flag);
    bool Layout(int x, int y, int width, int height, int create, int defaultWidth,
                int defaultHeight);
    // Rescales and redraws; false when the scale change was refused (the reason shown).
    bool Redraw(double factor, int reset);
    CImgView* panel() const { return panel_; }

private:
    CImgView* panel_ = nullptr;
    QImage image_;
    bool loaded_ = false;
    const std::vector<CXYZ>* marked_ = nullptr;
    const std::vector<CXYZ>* plain_ = nullptr;
};

// A photograph panel of the control point image window: one image panel in the window
// `parent`, its child window number `id`.
std::unique_ptr<CControlPointPanel> MakeControlPointPanel(QWidget* parent, int id);

// The texts the panes show, by number.
namespace side_pane_text {
constexpr unsigned kMemoryInsufficient = 9001, kUnexpandable = 9002, kUnreducible = 9003,
                   kImageWillBeDeleted = 10038;
}
