// Image tile lists: the thumbnails of a model's images, stereo pairs or ortho images, each
// with a label (as a rule the image's path), a stored position, a selection flag, a marker
// and a mark, plus the order in which tiles were selected. This is the data, its layout like
// a contact sheet with hit tests and mouse selection, and its stored forms (the list's own
// archive form, the form the legacy model archives embed, and the list file); drawing on a
// device is in image/draw (dib_list_draw.h), which measures the label font for the layout.
#pragma once

#include <string>
#include <vector>

#include "image/raster/dib.h"
#include "platform/base/archive.h"

class CDibList : public platform::Object {
    SW_DECLARE_SERIAL(CDibList)

public:
    struct TilePos {
        int x = -1;
        int y = -1;
    };
    // A rectangle in the list's unscaled units, right and bottom exclusive.
    struct TileRect {
        int left = 0, top = 0, right = 0, bottom = 0;
        bool IsEmpty() const { return right <= left || bottom <= top; }
        bool Contains(int x, int y) const {
            return x >= left && x < right && y >= top && y < bottom;
        }
        bool Intersects(const TileRect& r) const {
            return !IsEmpty() && !r.IsEmpty() && left < r.right && r.left < right &&
                   top < r.bottom && r.top < bottom;
        }
        bool operator==(const TileRect&) const = default;
    };
    // Layout modes: tiles in columns, in rows, or at their stored positions.
    static constexpr int kColumns = 0, kRows = 1, kStored = 2;
    // The text mapping mode (device pixels, y downwards); in any other mode tile heights
    // run the other way.
    static constexpr int kTextMode = 1;

    CDibList() = default;
    CDibList(const CDibList&) = default;
    CDibList& operator=(const CDibList&) = default;
    ~CDibList() override = default;

    // Appends a copy of the image with position (-1, -1), selection 0 and marker 0;
    // returns its index.
    int AddTile(const CDib& image, const std::string& label, int mark = 0);
    void RemoveAll();
    int GetCount() const { return static_cast<int>(tiles_.size()); }
    // Null, and "" for the label, outside the list.
    const CDibEx* GetTile(int i) const;
    // Tile i's image in place of the old one (label, position and marks kept); false
    // outside the list.
    bool ReplaceTile(int i, const CDib& image);
    // The tile itself, for an image stored again in its place.
    CDibEx* GetTile(int i) { return i >= 0 && i < GetCount() ? &tiles_[i] : nullptr; }
    std::string GetLabel(int i) const;
    TilePos GetTilePos(int i) const;
    int GetMark(int i) const;
    int GetMarker(int i) const;
    const std::vector<int>& GetSelectionOrder() const { return selectionOrder_; }
    const std::vector<int>& GetIndexMap() const { return indexMap_; }
    void ResetMarks();
    // Removes tile i and its entries (false outside the list); only i itself leaves the
    // selection order, so later entries keep their old numbers.
    bool RemoveTile(int i);
    // The first tile whose label's file title equals the path's file title exactly; -1 when
    // none or when the path has no file name.
    int FindByFileName(const std::string& path) const;
    bool SetIndexMap(int i, int value);
    // The owner's number of tile i, or -1 outside the list.
    int GetIndexMap(int i) const;

    // The tile whose label's file name without folder and extension equals the name
    // without regard to case; -1 when none. Labels may use '/' or '\\' as separator.
    int FindByFileNameNoCase(const std::string& name) const;
    // The per-tile grade the image panes draw (0 none, 1 good, 2 fair, 3 poor). Setting
    // ignores an index outside the tiles; reading one gives -1.
    void SetTileFlag(int i, int value);
    int GetTileFlag(int i) const;
    void ClearTileFlags();

    // Sets flag i and keeps the selection order (appended when set, removed when cleared);
    // i, or -1 outside the list.
    int Select(int i, int value);
    void ClearSelection();
    int IsSelected(int i) const;
    int GetFirstSelected() const;

    // Editing from the image panes: a tile's stored position (false outside the list);
    // removing the selected tiles (their count; the selection is then empty); putting the
    // tiles in a new order, `order` naming each present index once (false, and nothing
    // changed, otherwise).
    bool SetTilePos(int i, int x, int y);
    int RemoveSelected();
    bool Reorder(const std::vector<int>& order);

    // ---- layout
    // Mode 0 columns of `perLine` tiles, 1 rows of `perLine`, 2 stored positions.
    void SetLayoutMode(int mode, int perLine);
    int GetLayoutMode() const { return layoutMode_; }
    // The label band's height in the list's logical units (measured from the label font
    // by the drawing); the labels are inset by a third of it.
    void SetLabelHeight(int height);
    int GetLabelHeight() const { return labelHeight_; }
    int GetLabelGap() const { return gap_; }
    int GetFontSize() const { return fontSize_; }
    // Recorded by the drawing.
    void SetDrawState(double scale, int mappingMode);
    double GetScale() const { return scale_; }
    int GetMappingMode() const { return mappingMode_; }
    // Top-left of tile i in the layout; (0, 0) outside the list. In rows and columns the
    // place is also stored as the tile's position when it has none.
    TilePos LayoutTilePos(int i);
    // Normalised rectangle of tile i; empty outside the list.
    TileRect GetTileRect(int i);
    // Centre of the tile's rectangle; (-1, -1) outside the list or for an empty tile.
    TilePos GetTileCenter(int i);
    // Union of all tiles widened by the margins at the right and bottom; empty without tiles.
    TileRect GetBoundingRect();

    // ---- selection by the mouse (list units)
    int SelectAll(int value);
    int GetSelectedCount() const;
    // The first selected index at or after `position`, which moves behind it; -1 (and
    // position -1) when none is left.
    int GetNextSelected(int& position) const;
    int FindInSelectionOrder(int i) const;
    // The first tile under the point; -1 when none.
    int HitTest(int x, int y);
    // Ctrl-click: the last tile under the point changes its selection; its index or -1.
    int ToggleSelectionAt(int x, int y);
    // Shift-click: from the first tile of the selection order to the tile under the point.
    int SelectRangeTo(int x, int y);
    // Adds every tile the rectangle touches to the selection.
    void SelectInRect(const TileRect& r);

    // The list's own archive form: version 1, tile count, the BMP streams, then labels,
    // positions, selection flags, markers and marks as counted arrays. Another version
    // loads nothing. Arrays whose counts disagree with the tile count are damage
    // (ArchiveException) and leave the list as it was.
    void Serialize(platform::Archive& ar) override;
    // The form embedded in legacy model archives: positions, selection flags and labels,
    // then the tile count and the BMP streams. Loading appends; damage leaves the list as
    // it was.
    void SerializeExtra(platform::Archive& ar);

    // The list file: Serialize through an archive, written beside the target and renamed
    // over it, so a failure keeps the old file. False on any failure.
    bool SaveToFile(const std::string& path);
    // Empties the list, then reads the file; an empty file gives an empty list. False when
    // the file cannot be opened or is damaged (the list is then empty).
    bool LoadFromFile(const std::string& path);

protected:
    // Called after a load with the new tile count.
    virtual void OnLoaded() {}

private:
    std::vector<int> marks_;
    std::vector<CDibEx> tiles_;
    std::vector<std::string> labels_;
    std::vector<int> selected_;
    std::vector<TilePos> positions_;
    std::vector<int> selectionOrder_;
    std::vector<int> markers_;
    std::vector<int> indexMap_;
    double scale_ = 1.0;
    int mappingMode_ = kTextMode;
    int fontSize_ = 8;
    int gap_ = 0;
    int labelHeight_ = 0;
    int tilesPerLine_ = 2147483647;
    int layoutMode_ = kRows;
    int marginX_ = 10;
    int marginY_ = 10;
};

// The ortho-image variant: one more string per tile, not stored (empty after loading).
class CDibListOrtho : public CDibList {
    SW_DECLARE_SERIAL(CDibListOrtho)

public:
    std::vector<std::string> extra;

protected:
    void OnLoaded() override { extra.assign(GetCount(), std::string()); }
};
