// The "Object Tree View" pane: what the current model shows, as a tree with check boxes
// (the system items, the kinds of objects with one item per point cloud, the layers and the
// stations); for an image window what its photograph shows of the model's measurements, for
// a stereo window what its pair shows and the model's layers. A check box sets
// the model's display switch; a drag with the button held over several boxes toggles each
// once, and the model is drawn again when the button is released.
#pragma once

#include <array>
#include <string>

#include "app/image_panes.h"
#include "app/side_panes.h"
#include "app/tree_view_ex.h"

class CImageDoc;
class CModelData;
class CPtCldSet;
class CStereoDoc;

class CWorkSpaceView : public CXMLTreeView, public ModelPaneView {
public:
    explicit CWorkSpaceView(QWidget* parent = nullptr);
    ~CWorkSpaceView() override;

    void AttachDocument(platform::Document* document);
    void DetachDocument();
    void SetModelDocument(platform::Document* document) override;
    platform::Document* GetModelDocument() const override;

    void FillTree();
    // Sets the document's switch behind the item; true only when it changed.
    bool ApplyCheck(int parentImage, int itemImage, int position, bool state);
    void RedrawDocument();
    // The caret item's position among its siblings, its image and text; -1 when none.
    int GetSelectedItem(int& image, std::string& text) const;

    // The item that shows a check box with the given image under a parent image; null
    // when none (tests and the journey find items this way).
    QTreeWidgetItem* FindItem(int parentImage, int itemImage, int position = 0) const;

    void OnUpdate(platform::View* sender, platform::LParam hint, void* object) override;
    // Delete on an ortho-image or point-cloud item deletes it from the model (after the
    // model's question); a double click on an ortho-image item shows it.
    void OnDeleteKey();
    void OnDoubleClick(QTreeWidgetItem* item);

    // How often a redraw made the model's display data again.
    int m_nRebuilds = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // An item opened or closed by the user: the flag of its category follows.
    void OnItemExpanding(QTreeWidgetItem* item, bool expanded);
    // The attached document by its kind; null when it is of another kind or gone.
    CModelData* Model() const;
    CImageDoc* ImageDocument() const;
    CStereoDoc* StereoDocument() const;
    void FillImageTree(CImageDoc& doc);
    void FillStereoTree(CStereoDoc& doc);
    bool ApplyImageCheck(CImageDoc& doc, int itemImage, bool state);
    bool ApplyStereoCheck(CStereoDoc& doc, int itemImage, int position, bool state);
    // The current model's point clouds; null without a model.
    CPtCldSet* Clouds() const;
    QTreeWidgetItem* AddItem(QTreeWidgetItem* parent, const std::string& text, int image,
                             int check);
    bool InCheckBox(QTreeWidgetItem* item, int x) const;
    std::string Signature() const;

    platform::Document* document_ = nullptr;
    int refilling_ = 0;
    int redrawWithRebuild_ = 0;
    // Expanded states: model item, System, Objects, Point Clouds, Ortho-images, Layers,
    // Stations; the image window's item and Objects; the stereo window's item, Objects and
    // Layers.
    std::array<int, 12> expanded_{{1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}};
    side_panes::CheckDrag drag_;
    bool pressed_ = false;
    std::string signature_;
};
