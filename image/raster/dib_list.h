// Image tile lists: the thumbnails of a model's images, stereo pairs or ortho images, each
// with a label (as a rule the image's path), a stored position, a selection flag, a marker
// and a mark, plus the order in which tiles were selected. This is the data and its stored
// forms (the list's own archive form, the form the legacy model archives embed, and the
// list file); drawing and hit-testing belong to the views that show the list.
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
    std::string GetLabel(int i) const;
    TilePos GetTilePos(int i) const;
    int GetMark(int i) const;
    int GetMarker(int i) const;
    const std::vector<int>& GetSelectionOrder() const { return selectionOrder_; }
    const std::vector<int>& GetIndexMap() const { return indexMap_; }
    void ResetMarks();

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
};

// The ortho-image variant: one more string per tile, not stored (empty after loading).
class CDibListOrtho : public CDibList {
    SW_DECLARE_SERIAL(CDibListOrtho)

public:
    std::vector<std::string> extra;

protected:
    void OnLoaded() override { extra.assign(GetCount(), std::string()); }
};
