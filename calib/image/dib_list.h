// The tile list of Lensfit's image views: private copies of small images (thumbnails), each
// with a label (the image file's path), a position, a selection flag and a mark flag. The
// list lays its tiles out in rows or columns with margins and a label band under each
// tile, answers hit tests, and stores itself in an archive. Positions are list coordinates,
// not scaled; drawing multiplies them by the scale of the drawing.
#pragma once

#include <climits>
#include <string>
#include <vector>

#include "calib/image/dib.h"
#include "platform/base/archive.h"

namespace lensfit {

class CDibList : public platform::Object {
    SW_DECLARE_SERIAL(CDibList)

public:
    static constexpr DibPoint kUnplaced{INT_MAX, INT_MAX};
    enum Layout : int { kColumns = 0, kRows = 1, kStoredPositions = 2 };

    CDibList();
    ~CDibList() override;

    // ---- contents; every addition and removal keeps the five arrays in step
    int AddTile(const CDibEx& image, const std::string& label);
    int AddTileSelected(const CDibEx& image, const std::string& label);
    bool RemoveTile(int i);
    int RemoveSelected();
    void RemoveAll();
    int GetCount() const { return static_cast<int>(tiles_.size()); }
    const CDibEx* GetTile(int i) const;
    std::string GetLabel(int i) const;
    DibPoint GetTilePos(int i) const;
    bool SetTilePos(int i, int x, int y);

    // ---- selection and marks
    int IsSelected(int i) const;
    int SetSelectFlag(int i, int value);
    int SelectAll(int value);
    int GetSelectedCount() const;
    int GetFirstSelected() const;
    // From the index in position: the next selected tile i, position then i + 1; -1 (and
    // position -1) when there is none or position lies outside the list.
    int GetNextSelected(int& position) const;
    int SetTileFlag(int i, int value);
    int ClearTileFlags();
    int ClearAllFlags();

    // ---- layout, geometry and hit tests
    void SetLayout(int mode, int tilesPerLine);
    void SetMapMode(int mode) { mapMode_ = mode; }
    // What a drawing sets from the label font: the band height in logical units and the
    // label inset of a third of it. Returns the inset.
    int SetLabelHeight(int height);
    int GetLabelHeight() const { return labelHeight_; }
    int GetGap() const { return gap_; }
    int GetFontSize() const { return fontSize_; }
    double GetScale() const { return scale_; }
    void SetScale(double scale) { scale_ = scale; }

    // The top-left corner of tile i; caches it as the stored position when that is unset.
    DibPoint GetTileOrigin(int i);
    DibRect GetTileRect(int i);
    DibPoint GetTileCenter(int i);
    DibRect GetBoundingRect();
    int HitTest(int x, int y);
    int ToggleSelectAt(int x, int y);
    int MarkAt(int x, int y);

    // ---- drawing (sw_calib_image_draw)
    // floor(LOGPIXELSY x points / 72) device pixels as a vertical extent in logical units.
    static int PointsToLogical(platform::DC* dc, int points);
    // The label height from the font size in the context, and the gap; returns the gap.
    int SetLabelFont(platform::DC* dc);
    // Every tile into its rectangle times `scale`, a blue frame on a selected tile, a red
    // one on a marked tile, and the label's file name in a band under the tile, filled with
    // the context's background colour and clipped to the tile's width less the gaps, in
    // Arial at the label height.
    void Draw(platform::DC* dc, double scale);

    // Loading replaces positions, flags and labels and appends the tiles; a list whose
    // arrays would not stay in step raises ArchiveException and keeps its old contents.
    void Serialize(platform::Archive& ar) override;

    int m_marginX = 10;
    int m_marginY = 10;

private:
    bool InRange(int i) const { return i >= 0 && i < GetCount(); }

    std::vector<CDibEx> tiles_;
    std::vector<std::string> labels_;
    std::vector<int> selected_;
    std::vector<int> marked_;
    std::vector<DibPoint> positions_;
    double scale_ = 1.0;
    int mapMode_ = 1;  // the text mapping mode: y grows downward
    int fontSize_ = 8;
    int gap_ = 0;
    int labelHeight_ = 0;
    int tilesPerLine_ = INT_MAX;
    int layout_ = kRows;
};

}  // namespace lensfit
