// What the main frame's side panes compute, without windows: the image layout pane's tile
// geometry, selection and ordering, the image tree's items and its selection and deletion
// rules, the image panel's scale and pan rectangle, and the object tree's check-box drag.
// The windows (image_panes.h, object_tree.h) call these and draw what they answer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "app/file_title.h"
#include "platform/ui/device_context.h"

class CDibList;
class CModelData;

namespace side_panes {

// ---- image layout pane

// Display modes of the image list: 0 column, 1 row, 2 free layout.
constexpr int kColumn = 0, kRow = 1, kFree = 2;

// The mode the pane draws in: the free layout stays; otherwise a row when the pane is
// wider than it is tall, else a column.
int EffectiveDisplayMode(int mode, int paneWidth, int paneHeight);

struct ListLayout {
    int mode = kRow;
    int gridX = 10, gridY = 10;  // the list's margins, also the drag grid
    int labelHeight = 20;        // the band under each tile that holds its label
};

// Every tile's rectangle in list coordinates (the label band not included). In a row or
// column the tiles follow each other with a margin between them and a label band under
// each; in the free layout a tile stands at its stored position, or at its row place
// while it has none.
std::vector<platform::Rect> TileRects(const CDibList& list, const ListLayout& layout);
// The content size: the bounding rectangle of all tiles plus one grid step to the right
// and bottom, with the label height added; 100 x 100 without tiles.
platform::Size ContentSize(const std::vector<platform::Rect>& rects, const ListLayout& layout);
// The first or last tile whose rectangle holds the point; -1 when none.
int FirstTileAt(const std::vector<platform::Rect>& rects, platform::Point p);
int LastTileAt(const std::vector<platform::Rect>& rects, platform::Point p);

// A button press's selection: Ctrl toggles the last tile under the point; Shift selects
// from the anchor (the first of the selection order) to the first tile under the point;
// a plain press selects only the last tile under the point. Returns the tile the press
// acts on (the one to drag), or -1, after which a rubber band is tracked.
int ClickSelect(CDibList& list, const std::vector<platform::Rect>& rects, platform::Point p,
                bool ctrl, bool shift);
// A rubber band adds every tile it intersects to the selection; the count added.
int BandSelect(CDibList& list, const std::vector<platform::Rect>& rects, platform::Rect band);

// A dragged tile's new position: the point less the grab offset, each coordinate at least
// 0, rounded down to a multiple of its grid step.
platform::Point SnapDragPosition(platform::Point p, platform::Point grab, int gridX, int gridY);

// Change Order: the selected tiles first, in selection order, then the others in their
// present order.
std::vector<int> SelectedFirstOrder(int count, const std::vector<int>& selectionOrder);

// The scroll step of an auto-scroll while the cursor is `distance` pixels beyond an edge
// of the client area (negative above or left, positive below or right, 0 inside).
int AutoScrollStep(int distance, int line, int page);

// ---- image tree pane

// Item kinds: the index of the item's icon.
constexpr int kModelItem = 0, kCameraItem = 1, kImageItem = 2;

struct TreeImage {
    std::string text;   // the image file the point file records, trimmed
    int nameIndex = 0;  // its place in the camera's image names
};
struct TreeCamera {
    std::string text;  // "%s (%d)": the name and how many image names the camera holds
    std::vector<TreeImage> images;
};
struct ImageTree {
    std::string modelName;
    std::vector<TreeCamera> cameras;
};

// "%s (%d)" of the camera's name and image-name count.
std::string CameraItemText(const std::string& name, int imageCount);
// The tree of a model: each camera with the images whose ".swc" point file in the model
// folder can be read (the others get no item but stay counted).
ImageTree BuildImageTree(const CModelData& model);

// The thumbnails follow a tree item: a camera item selects every tile whose label's file
// title equals one of the camera's image names (without regard to case); an image item
// the first tile whose title equals the item's (without regard to case). The model item
// or no item changes nothing. Returns the number of tiles selected.
int SyncListSelection(CDibList& list, const CModelData& model, int kind, int cameraIndex,
                      const std::string& text);

// Removes every stereo pair whose left or right name equals the title; the count removed.
int RemoveStereoPairsOf(std::vector<std::string>& left, std::vector<std::string>& right,
                        const std::string& title);
// What deleting an image item does to the model once the user agreed: the selected tiles
// go, the camera loses the image name at `nameIndex`, the pairs of the image go.
void DeleteTreeImage(CModelData& model, int cameraIndex, int nameIndex, const std::string& text);

// ---- image panel

// The panel's geometry: the scaled image's rectangle in panel coordinates and its scale.
struct PanelGeometry {
    int centreX = 0, centreY = 0;
    platform::Rect rect, initialRect;
    double scale = 1.0, initialScale = 1.0;
    int imageWidth = 0, imageHeight = 0;
};
// Lays an image out in a panel of the given size: covering it (fitWhole false) or wholly
// inside it (fitWhole true), centred. False, and nothing set, for an empty size.
bool LayoutPanel(PanelGeometry& g, int width, int height, int imageWidth, int imageHeight,
                 bool fitWhole);
// Results of a scale change.
enum class ScaleResult { Done, TooLarge, TooSmall };
// A zoom by the factor about the panel's centre, or (reset) back to the first layout.
// Refused, with the scale unchanged, when the scaled image would reach 2000 pixels, or
// when reducing an image that already lies inside the panel.
ScaleResult ScalePanel(PanelGeometry& g, double factor, bool reset);
// At least 20 pixels of the image stay inside the panel on each side.
void ClampRect(PanelGeometry& g);
// A pan by the mouse movement, clamped.
void PanPanel(PanelGeometry& g, int dx, int dy);
// Rounding half away from zero, as the panel's sizes are rounded.
int RoundHalfAway(double v);

// ---- object tree pane

// A drag with the left button over check boxes: each item is toggled once when the
// cursor enters it, not again until another item was toggled. The apply callback sets
// the document's flag and answers whether it changed; the redraw runs once, on release.
class CheckDrag {
public:
    using Key = std::vector<int>;  // parent image, item image, position
    std::function<bool(const Key& item, bool newState)> apply;
    std::function<void()> redraw;

    // The button went down on an item whose box the control has already set to `state`.
    void Press(const Key& item, bool state);
    // The cursor moved, button held, over an item's check box showing `state`; returns
    // true when the item was toggled (its box then shows the inverse).
    bool Move(const Key& item, bool state);
    // Button release, mouse leave or focus loss: one redraw when something changed.
    void Release();
    bool changed() const { return changed_; }

private:
    Key last_;
    bool changed_ = false;
};

}  // namespace side_panes
