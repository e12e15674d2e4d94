/*
 * Keeps a list of image tiles as five parallel arrays sharing one index, so additions, removals
 * and loading have to change all of them together. Geometry is worked out on demand: GetTileOrigin
 * walks the tiles before the one asked for, GetTileRect adds that tile's size, and the centre, the
 * bounding box and the hit tests build on the rectangle. These methods are not const because
 * asking for an origin can fill in an unset stored position. Selection flags are plain ints where
 * any non-zero value counts as selected, and an out-of-range index gets a fallback answer instead
 * of an array access.
 */
#include "calib/image/dib_list.h"

#include <algorithm>
#include <cstdlib>

namespace lensfit {

SW_IMPLEMENT_SERIAL(CDibList, platform::Object, 0)

CDibList::CDibList() = default;

CDibList::~CDibList() {
    RemoveAll();
}

// ---------------------------------------------------------------- contents

int CDibList::AddTile(const CDibEx& image, const std::string& label) {
    const int index = GetCount();
    labels_.push_back(label);
    // The unset position makes the first GetTileOrigin call for this tile compute one and store
    // it.
    positions_.push_back(kUnplaced);
    selected_.push_back(0);
    marked_.push_back(0);
    tiles_.emplace_back();
    tiles_.back() = image;
    return index;
}

int CDibList::AddTileSelected(const CDibEx& image, const std::string& label) {
    const int index = AddTile(image, label);
    selected_[index] = 1;
    return index;
}

bool CDibList::RemoveTile(int i) {
    if (!InRange(i))
        return false;
    labels_.erase(labels_.begin() + i);
    positions_.erase(positions_.begin() + i);
    tiles_.erase(tiles_.begin() + i);
    selected_.erase(selected_.begin() + i);
    marked_.erase(marked_.begin() + i);
    return true;
}

int CDibList::RemoveSelected() {
    // After a removal the next tile slides into slot i, so i advances only past tiles that stay.
    // The result is the number of tiles left, not the number removed.
    for (int i = 0; i < GetCount();) {
        if (selected_[i] != 0) {
            RemoveTile(i);
        } else {
            ++i;
        }
    }
    return GetCount();
}

void CDibList::RemoveAll() {
    tiles_.clear();
    labels_.clear();
    selected_.clear();
    marked_.clear();
    positions_.clear();
}

const CDibEx* CDibList::GetTile(int i) const {
    return i >= 0 && i < static_cast<int>(positions_.size()) ? &tiles_[i] : nullptr;
}

std::string CDibList::GetLabel(int i) const {
    return InRange(i) ? labels_[i] : std::string();
}

DibPoint CDibList::GetTilePos(int i) const {
    // INT_MIN marks a bad index; a valid tile without a position yet returns kUnplaced, which is
    // INT_MAX, so callers can tell the two apart.
    return InRange(i) ? positions_[i] : DibPoint{INT_MIN, INT_MIN};
}

bool CDibList::SetTilePos(int i, int x, int y) {
    if (!InRange(i))
        return false;
    positions_[i] = {x, y};
    return true;
}

// ---------------------------------------------------------------- selection and marks

int CDibList::IsSelected(int i) const {
    return InRange(i) ? selected_[i] : 0;
}

int CDibList::SetSelectFlag(int i, int value) {
    if (!InRange(i))
        return -1;
    selected_[i] = value;
    return i;
}

int CDibList::SelectAll(int value) {
    std::fill(selected_.begin(), selected_.end(), value);
    return GetCount();
}

int CDibList::GetSelectedCount() const {
    return static_cast<int>(
        std::count_if(selected_.begin(), selected_.end(), [](int flag) { return flag != 0; }));
}

int CDibList::GetFirstSelected() const {
    int position = 0;
    return GetNextSelected(position);
}

// With flags 0 1 0 1 and position 0, successive calls return 1 (position 2), 3 (position 4), then
// -1 (position -1). The negative position then keeps further calls at -1 instead of starting over.
int CDibList::GetNextSelected(int& position) const {
    if (position >= 0) {
        for (int i = position; i < GetCount(); ++i) {
            if (selected_[i] != 0) {
                position = i + 1;
                return i;
            }
        }
    }
    position = -1;
    return -1;
}

int CDibList::SetTileFlag(int i, int value) {
    if (!InRange(i))
        return -1;
    marked_[i] = value;
    return i;
}

int CDibList::ClearTileFlags() {
    std::fill(marked_.begin(), marked_.end(), 0);
    return GetCount();
}

int CDibList::ClearAllFlags() {
    std::fill(selected_.begin(), selected_.end(), 0);
    return ClearTileFlags();
}

// ---------------------------------------------------------------- layout

void CDibList::SetLayout(int mode, int tilesPerLine) {
    layout_ = mode;
    tilesPerLine_ = tilesPerLine;
}

int CDibList::SetLabelHeight(int height) {
    labelHeight_ = height;
    // Integer division truncates toward zero, so a height of 14 gives a gap of 4 and -14 gives -4.
    gap_ = height / 3;
    return gap_;
}

// Rows and columns are recomputed from the tile sizes on each call, so the cost grows with i. The
// stored position is returned only under kStoredPositions.
DibPoint CDibList::GetTileOrigin(int i) {
    if (!InRange(i))
        return {0, 0};
    DibPoint& stored = positions_[i];
    // One coordinate equal to INT_MAX is enough to count as unplaced.
    const bool placed = stored.x != INT_MAX && stored.y != INT_MAX;
    if (layout_ == kStoredPositions && placed)
        return stored;
    // A non-positive count of tiles per line would divide by zero: one tile a line.
    const int perLine = std::max(tilesPerLine_, 1);
    // The height may be negative, but the band under a tile takes up its absolute value.
    const int label = std::abs(labelHeight_);
    int x = m_marginX;
    int y = m_marginY;
    int columnWidth = 0;
    int rowHeight = 0;
    for (int k = 0; k < i; ++k) {
        const DibPoint size = tiles_[k].GetDimensions();
        columnWidth = std::max(columnWidth, size.x);
        rowHeight = std::max(rowHeight, size.y);
        const bool lineEnds = (k + 1) % perLine == 0;
        if (layout_ == kRows) {
            // With margins of 10, a label of 12, two tiles a line and sizes 100x80, 60x50 and
            // 40x40, the origins are (10,10), (120,10) and (10,112): the second line starts at 10
            // + 10 + 12 + 80, below the tallest tile of the first.
            if (lineEnds) {
                x = m_marginX;
                y += m_marginY + label + rowHeight;
                rowHeight = 0;
            } else {
                x += size.x + m_marginX;
            }
        } else if (layout_ == kColumns) {
            // The same sizes in columns give (10,10), (10,112) and (120,10), the new column
            // starting past the widest tile of the last one.
            if (lineEnds) {
                x += m_marginX + columnWidth;
                y = m_marginY;
                columnWidth = 0;
            } else {
                y += size.y + m_marginY + label;
            }
        }
    }
    // The position is cached once and not refreshed, so a later switch to kStoredPositions shows
    // the first origin computed. An unplaced tile in that mode gets the plain margins, as neither
    // branch of the loop moves x or y.
    if (!placed)
        stored = {x, y};
    return {x, y};
}

DibRect CDibList::GetTileRect(int i) {
    if (!InRange(i))
        return {};
    const DibPoint size = tiles_[i].GetDimensions();
    const int w = size.x;
    // In mapping modes other than 1 the tile extends toward smaller y: origin (10,10) and size
    // 100x80 give top -70 and bottom 10 once the min and max below have ordered the edges.
    const int h = mapMode_ == 1 ? size.y : -size.y;
    const DibPoint o = GetTileOrigin(i);
    return {std::min(o.x, o.x + w), std::min(o.y, o.y + h), std::max(o.x, o.x + w),
            std::max(o.y, o.y + h)};
}

DibPoint CDibList::GetTileCenter(int i) {
    const DibRect r = GetTileRect(i);
    if (!InRange(i) || r.left == r.right || r.top == r.bottom)
        return {-1, -1};
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

DibRect CDibList::GetBoundingRect() {
    if (GetCount() == 0)
        return {};
    DibRect box = GetTileRect(0);
    for (int i = 1; i < GetCount(); ++i) {
        const DibRect r = GetTileRect(i);
        box.left = std::min(box.left, r.left);
        box.top = std::min(box.top, r.top);
        box.right = std::max(box.right, r.right);
        box.bottom = std::max(box.bottom, r.bottom);
    }
    // Only the far edges are widened by a margin; left and top stay on the outermost tiles.
    box.right += m_marginX;
    box.bottom += m_marginY;
    return box;
}

int CDibList::HitTest(int x, int y) {
    for (int i = 0; i < GetCount(); ++i) {
        const DibRect r = GetTileRect(i);
        // Right and bottom are exclusive, so tiles that touch do not both claim the shared edge.
        // Where tiles overlap, the lowest index wins, and the label band is not part of the
        // rectangle.
        if (x >= r.left && x < r.right && y >= r.top && y < r.bottom)
            return i;
    }
    return -1;
}

int CDibList::ToggleSelectAt(int x, int y) {
    const int i = HitTest(x, y);
    if (i >= 0)
        selected_[i] = selected_[i] == 0 ? 1 : 0;
    return i;
}

int CDibList::MarkAt(int x, int y) {
    const int i = HitTest(x, y);
    if (i >= 0)
        marked_[i] = 1;
    return i;
}

// ---------------------------------------------------------------- archive

void CDibList::Serialize(platform::Archive& ar) {
    ar.Flush();
    if (ar.IsStoring()) {
        // The order written here (positions, selection, marks, labels, tile count, tiles) is the
        // stored format, and the loading half must read in exactly this order.
        ar.WriteCount(positions_.size());
        for (const DibPoint& p : positions_)
            ar << int32_t{p.x} << int32_t{p.y};
        ar.WriteCount(selected_.size());
        for (int flag : selected_)
            ar << int32_t{flag};
        ar.WriteCount(marked_.size());
        for (int flag : marked_)
            ar << int32_t{flag};
        ar << labels_;
        ar << static_cast<int32_t>(tiles_.size());
        for (CDibEx& tile : tiles_)
            tile.Serialize(ar);
        return;
    }
    // Counts are read element by element, so a lying one ends at the end of the archive
    // instead of in an allocation of its size.
    auto readInts = [&ar](std::vector<int>& out) {
        const uint64_t n = ar.ReadCount();
        for (uint64_t k = 0; k < n; ++k) {
            int32_t v;
            ar >> v;
            out.push_back(v);
        }
    };
    // Everything is read into locals, so an exception from the archive or from the check below
    // leaves the members as they were.
    std::vector<DibPoint> positions;
    const uint64_t n = ar.ReadCount();
    for (uint64_t k = 0; k < n; ++k) {
        int32_t x, y;
        ar >> x >> y;
        positions.push_back({x, y});
    }
    std::vector<int> selected, marked;
    readInts(selected);
    readInts(marked);
    std::vector<std::string> labels;
    ar >> labels;
    int32_t count;
    ar >> count;
    std::vector<CDibEx> tiles = tiles_;
    for (int32_t k = 0; k < count; ++k) {
        CDibEx tile;
        tile.Serialize(ar);
        tiles.emplace_back();
        tiles.back() = tile;
    }
    // The arrays must stay in step; a list that would not is refused as a whole.
    const size_t size = tiles.size();
    // A negative count skips the tile loop above without an error, so it has to be refused here
    // explicitly.
    if (count < 0 || positions.size() != size || selected.size() != size || marked.size() != size ||
        labels.size() != size) {
        throw platform::ArchiveException(platform::ArchiveException::Cause::BadIndex,
                                         ar.GetFile() ? ar.GetFile()->GetFilePath() : "");
    }
    positions_ = std::move(positions);
    selected_ = std::move(selected);
    marked_ = std::move(marked);
    labels_ = std::move(labels);
    tiles_ = std::move(tiles);
}

}  // namespace lensfit
