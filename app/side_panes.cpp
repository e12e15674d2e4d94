/*
 * Holds the geometry, selection rules and model edits behind the side panes. TileRects turns the
 * tile list into rectangles, and the hit tests, ClickSelect and BandSelect use a rectangle's index
 * as the tile's index, so the rectangles must be computed again when the list or its layout
 * changes. LayoutPanel must fill a PanelGeometry before ScalePanel and PanPanel change it. The
 * tree functions read the model or delete from it, and CheckDrag carries the state of one drag
 * from Press to Release.
 */
#include "app/side_panes.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>

#include "image/raster/dib_list.h"
#include "model/data/model_data.h"
#include "orientation/camera/image.h"
#include "platform/base/text.h"

namespace side_panes {

using platform::Point;
using platform::Rect;

// ---- image layout pane

int EffectiveDisplayMode(int mode, int paneWidth, int paneHeight) {
    if (mode == kFree)
        return kFree;
    // A square pane gets a column.
    return paneWidth > paneHeight ? kRow : kColumn;
}

std::vector<Rect> TileRects(const CDibList& list, const ListLayout& layout) {
    std::vector<Rect> rects;
    const int n = list.GetCount();
    rects.reserve(static_cast<size_t>(n));
    // With margins of 10, a label height of 20 and tiles of 100 x 80, a column puts the second top
    // at 10 + 80 + 20 + 10 = 120, and a row puts the second left at 10 + 100 + 10 = 120.
    int x = layout.gridX, y = layout.gridY;
    for (int i = 0; i < n; ++i) {
        const CDibEx* tile = list.GetTile(i);
        // A null tile still gets an empty rectangle, so that rects[i] keeps belonging to tile i.
        const int w = tile ? std::max(0, tile->Width()) : 0;
        const int h = tile ? std::max(0, tile->Height()) : 0;
        Rect r;
        if (layout.mode == kColumn) {
            r = {layout.gridX, y, layout.gridX + w, y + h};
            y += h + layout.labelHeight + layout.gridY;
        } else {
            r = {x, layout.gridY, x + w, layout.gridY + h};
            // x also advances past tiles with a stored position, so the row place of a later tile
            // does not depend on which earlier ones have been moved.
            x += w + layout.gridX;
            if (layout.mode == kFree) {
                const CDibList::TilePos pos = list.GetTilePos(i);
                if (pos.x >= 0 && pos.y >= 0)
                    r = {pos.x, pos.y, pos.x + w, pos.y + h};
            }
        }
        rects.push_back(r);
    }
    return rects;
}

platform::Size ContentSize(const std::vector<Rect>& rects, const ListLayout& layout) {
    int right = 0, bottom = 0;
    for (const Rect& r : rects) {
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    }
    if (rects.empty() || right <= 0 || bottom <= 0)
        return {100, 100};
    return {right + layout.gridX, bottom + layout.gridY + layout.labelHeight};
}

int FirstTileAt(const std::vector<Rect>& rects, Point p) {
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].Contains(p))
            return static_cast<int>(i);
    return -1;
}

int LastTileAt(const std::vector<Rect>& rects, Point p) {
    for (size_t i = rects.size(); i-- > 0;)
        if (rects[i].Contains(p))
            return static_cast<int>(i);
    return -1;
}

int ClickSelect(CDibList& list, const std::vector<Rect>& rects, Point p, bool ctrl, bool shift) {
    if (ctrl) {
        const int t = LastTileAt(rects, p);
        if (t >= 0)
            list.Select(t, list.IsSelected(t) ? 0 : 1);
        return t;
    }
    if (shift) {
        // Without an earlier selection there is no anchor, and front() below needs a non-empty
        // order.
        if (list.GetSelectionOrder().empty()) {
            list.ClearSelection();
            return -1;
        }
        const int t = FirstTileAt(rects, p);
        if (t < 0)
            return -1;
        // Copied before the selection is cleared. The range is then selected outwards from it:
        // anchor 5 and t 2 select 5, 4, 3, 2.
        const int anchor = list.GetSelectionOrder().front();
        if (list.GetFirstSelected() < 0)
            list.Select(t, 1);
        if (t != anchor) {
            // The anchor stays first in the selection order, so a second Shift-click
            // measures from the same tile.
            list.ClearSelection();
            const int step = t > anchor ? 1 : -1;
            for (int i = anchor;; i += step) {
                list.Select(i, 1);
                if (i == t)
                    break;
            }
        }
        return t;
    }
    list.ClearSelection();
    const int t = LastTileAt(rects, p);
    if (t >= 0)
        list.Select(t, 1);
    else
        list.ClearSelection();
    return t;
}

int BandSelect(CDibList& list, const std::vector<Rect>& rects, Rect band) {
    // The band may have been drawn upwards or to the left, while the overlap test needs its edges
    // in order.
    band.Normalize();
    int added = 0;
    for (size_t i = 0; i < rects.size(); ++i) {
        const Rect& r = rects[i];
        // The comparisons are strict: a band that only touches a tile's edge does not meet it.
        const bool meets = r.left < band.right && band.left < r.right && r.top < band.bottom &&
                           band.top < r.bottom;
        if (meets && !list.IsSelected(static_cast<int>(i))) {
            list.Select(static_cast<int>(i), 1);
            ++added;
        }
    }
    return added;
}

Point SnapDragPosition(Point p, Point grab, int gridX, int gridY) {
    // The limit at 0 comes before the rounding, because % gives a negative remainder for a
    // negative value and would round it up. With p.x 137, grab.x 20 and a grid of 10, x is 117 and
    // then 110. A grid step of 0 turns the rounding off and avoids a division by zero.
    int x = std::max(0, p.x - grab.x);
    int y = std::max(0, p.y - grab.y);
    if (gridX > 0)
        x -= x % gridX;
    if (gridY > 0)
        y -= y % gridY;
    return {x, y};
}

std::vector<int> SelectedFirstOrder(int count, const std::vector<int>& selectionOrder) {
    std::vector<int> order;
    // Marks the indexes already placed, so duplicates and out-of-range entries drop out and each
    // tile appears exactly once: count 4 with the selection order {2, 0} gives 2, 0, 1, 3.
    std::vector<char> taken(static_cast<size_t>(std::max(0, count)), 0);
    for (int i : selectionOrder)
        if (i >= 0 && i < count && !taken[static_cast<size_t>(i)]) {
            order.push_back(i);
            taken[static_cast<size_t>(i)] = 1;
        }
    for (int i = 0; i < count; ++i)
        if (!taken[static_cast<size_t>(i)])
            order.push_back(i);
    return order;
}

int AutoScrollStep(int distance, int line, int page) {
    if (distance < 0) {
        const int step = -(line * (-distance / 10));
        return std::min(-line, std::max(-page, step));
    }
    if (distance > 0) {
        const int step = line * (distance / 10);
        return std::max(line, std::min(page, step));
    }
    return 0;
}

// ---- image tree pane

std::string CameraItemText(const std::string& name, int imageCount) {
    return name + " (" + std::to_string(imageCount) + ")";
}

ImageTree BuildImageTree(const CModelData& model) {
    ImageTree tree;
    tree.modelName = model.m_modelName;
    for (const CCamera& camera : model.m_cameras) {
        TreeCamera item;
        item.text = CameraItemText(camera.name, static_cast<int>(camera.strings.size()));
        for (size_t k = 0; k < camera.strings.size(); ++k) {
            CImage image;
            // The folder and the name are joined as they are, so m_modelFolder must bring its own
            // separator. k is stored because unreadable images leave gaps: the position in
            // item.images can differ from the one in camera.strings that DeleteTreeImage needs.
            if (image.ReadPointFile(model.m_modelFolder + camera.strings[k] + ".swc"))
                item.images.push_back({platform::Trim(image.fileName), static_cast<int>(k)});
        }
        tree.cameras.push_back(std::move(item));
    }
    return tree;
}

int SyncListSelection(CDibList& list, const CModelData& model, int kind, int cameraIndex,
                      const std::string& text) {
    int selected = 0;
    if (kind == kCameraItem) {
        // An invalid camera index returns before the selection is cleared, so the tiles keep their
        // state.
        if (cameraIndex < 0 || cameraIndex >= static_cast<int>(model.m_cameras.size()))
            return 0;
        list.ClearSelection();
        const std::vector<std::string>& names =
            model.m_cameras[static_cast<size_t>(cameraIndex)].strings;
        for (int i = 0; i < list.GetCount(); ++i) {
            const std::string title = FileTitle(list.GetLabel(i));
            for (const std::string& name : names)
                if (platform::EqualsNoCase(title, name)) {
                    list.Select(i, 1);
                    ++selected;
                    // One match is enough; going on would count the tile again for a repeated
                    // name.
                    break;
                }
        }
    } else if (kind == kImageItem) {
        list.ClearSelection();
        const std::string title = FileTitle(text);
        for (int i = 0; i < list.GetCount(); ++i)
            if (platform::EqualsNoCase(FileTitle(list.GetLabel(i)), title)) {
                list.Select(i, 1);
                return 1;
            }
    }
    return selected;
}

int RemoveStereoPairsOf(std::vector<std::string>& left, std::vector<std::string>& right,
                        const std::string& title) {
    int removed = 0;
    size_t i = 0;
    // The two lists are parallel, so both lose the same index. After an erase i stays put, because
    // the next pair has moved into its place.
    while (i < left.size() && i < right.size()) {
        if (left[i] == title || right[i] == title) {
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(i));
            right.erase(right.begin() + static_cast<std::ptrdiff_t>(i));
            ++removed;
        } else {
            ++i;
        }
    }
    return removed;
}

void DeleteTreeImage(CModelData& model, int cameraIndex, int nameIndex, const std::string& text) {
    // Removes whatever tiles are selected, without comparing them with `text`, so the image's tile
    // must be selected beforehand, as SyncListSelection does for an image item. Name indexes taken
    // from an earlier BuildImageTree are off by one behind the erased name.
    model.m_imageList.RemoveSelected();
    if (cameraIndex >= 0 && cameraIndex < static_cast<int>(model.m_cameras.size())) {
        std::vector<std::string>& names = model.m_cameras[static_cast<size_t>(cameraIndex)].strings;
        if (nameIndex >= 0 && nameIndex < static_cast<int>(names.size()))
            names.erase(names.begin() + nameIndex);
    }
    RemoveStereoPairsOf(model.m_pairLeftNames, model.m_pairRightNames, FileTitle(text));
}

// ---- image panel

int RoundHalfAway(double v) {
    // 2.5 gives floor(3.0) = 3 and -2.5 gives ceil(-3.0) = -3; a bare cast would cut towards zero.
    return static_cast<int>(v < 0 ? std::ceil(v - 0.5) : std::floor(v + 0.5));
}

bool LayoutPanel(PanelGeometry& g, int width, int height, int imageWidth, int imageHeight,
                 bool fitWhole) {
    if (width <= 0 || height <= 0 || imageWidth <= 0 || imageHeight <= 0)
        return false;
    const double panelRatio = double(width) / height;
    const double imageRatio = double(imageWidth) / imageHeight;
    double scale;
    // In a panel proportionally wider than the image, the height limits a whole fit and the width
    // decides a full cover: a 400 x 200 panel and a 100 x 100 image give scale 2 to fit and 4 to
    // cover.
    if (panelRatio > imageRatio)
        scale = fitWhole ? double(height) / imageHeight : double(width) / imageWidth;
    else
        scale = fitWhole ? double(width) / imageWidth : double(height) / imageHeight;
    g.scale = g.initialScale = scale;
    Rect r;
    r.left = RoundHalfAway((width - scale * imageWidth) / 2);
    r.top = RoundHalfAway((height - scale * imageHeight) / 2);
    r.right = r.left + RoundHalfAway(scale * imageWidth);
    r.bottom = r.top + RoundHalfAway(scale * imageHeight);
    g.rect = g.initialRect = r;
    // The panel's own size is not stored. As the image is centred, twice the centre gives it back
    // to within rounding, and ScalePanel and ClampRect use it that way.
    g.centreX = (r.left + r.right) / 2;
    g.centreY = (r.top + r.bottom) / 2;
    g.imageWidth = imageWidth;
    g.imageHeight = imageHeight;
    return true;
}

ScaleResult ScalePanel(PanelGeometry& g, double factor, bool reset) {
    const Rect saved = g.rect;
    double scale;
    if (reset) {
        // A reset ignores the caller's factor and derives the real one, so that the test for
        // reducing below judges the actual change.
        factor = g.initialScale / g.scale;
        scale = g.initialScale;
    } else {
        scale = g.scale * factor;
    }
    const double w = g.imageWidth * scale, h = g.imageHeight * scale;
    if (w >= 2000 || h >= 2000)
        return ScaleResult::TooLarge;
    // Both directions must lie inside: an image that still fills the panel's width or height can
    // be reduced further.
    if (factor < 1 && saved.Width() < 2 * g.centreX && saved.Height() < 2 * g.centreY)
        return ScaleResult::TooSmall;
    g.scale = scale;
    if (reset) {
        g.rect = g.initialRect;
        return ScaleResult::Done;
    }
    // The corner's distance from the centre is multiplied by the factor: centre 100, left 50 and
    // factor 2 give 50 + 1 * (50 - 100) = 0. Right and bottom come from the unrounded size, so
    // rounding errors in the size do not add up over several zooms.
    g.rect.left = RoundHalfAway(saved.left + (factor - 1) * (saved.left - g.centreX));
    g.rect.top = RoundHalfAway(saved.top + (factor - 1) * (saved.top - g.centreY));
    g.rect.right = g.rect.left + RoundHalfAway(w);
    g.rect.bottom = g.rect.top + RoundHalfAway(h);
    ClampRect(g);
    return ScaleResult::Done;
}

void ClampRect(PanelGeometry& g) {
    Rect& r = g.rect;
    // For a panel 400 wide, a right edge at 5 shifts the image by 15 to 20, and a left edge at 390
    // shifts it back to 380.
    if (r.right < 20)
        r.Offset(20 - r.right, 0);
    if (r.left > 2 * g.centreX - 20)
        r.Offset(2 * g.centreX - 20 - r.left, 0);
    if (r.bottom < 20)
        r.Offset(0, 20 - r.bottom);
    if (r.top > 2 * g.centreY - 20)
        r.Offset(0, 2 * g.centreY - 20 - r.top);
}

void PanPanel(PanelGeometry& g, int dx, int dy) {
    g.rect.Offset(dx, dy);
    ClampRect(g);
}

// ---- object tree pane

void CheckDrag::Press(const Key& item, bool state) {
    // The pressed box counts as the last toggled one: the drag that starts on it does
    // not flip it back at its first move.
    last_ = item;
    // The control has already switched the box, so the state is passed on as it is, whereas Move
    // passes the inverse.
    if (apply && apply(item, state))
        changed_ = true;
}

bool CheckDrag::Move(const Key& item, bool state) {
    if (item == last_)
        return false;
    // Set before apply runs, so an item that apply refuses is not tried again at each movement
    // over it.
    last_ = item;
    if (apply && apply(item, !state)) {
        changed_ = true;
        return true;
    }
    return false;
}

void CheckDrag::Release() {
    // Forgetting the item lets the next drag toggle it again.
    last_.clear();
    if (!changed_)
        return;
    // Cleared before the redraw, so a second Release, such as a focus loss after the button went
    // up, does not draw again.
    changed_ = false;
    if (redraw)
        redraw();
}

}  // namespace side_panes
