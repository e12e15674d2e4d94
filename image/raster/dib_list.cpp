/*
 * Keeps an ordered list of bitmaps with their data in parallel vectors: entry i of the labels,
 * positions, selection flags, markers and marks belongs to tile i, so adding, removing and
 * reordering have to touch them together. Selection is held as a flag per tile and also as a list
 * of indices in the order they were picked. Layout turns tile sizes into positions, and
 * rectangles, hit tests and area selection build on it. One archive form replaces the list and the
 * other appends to it; saving and loading a file wrap the first.
 */
#include "image/raster/dib_list.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <type_traits>
#include <utility>

#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"

SW_IMPLEMENT_SERIAL(CDibList, platform::Object, platform::kVersionableSchema | 1u)
SW_IMPLEMENT_SERIAL(CDibListOrtho, CDibList, platform::kVersionableSchema | 1u)

namespace {

using platform::ArchiveException;

[[noreturn]] void Damaged(platform::Archive& ar) {
    throw ArchiveException(ArchiveException::Cause::Generic,
                           ar.GetFile() ? ar.GetFile()->GetFilePath() : std::string());
}

void WriteInts(platform::Archive& ar, const std::vector<int>& values) {
    ar.WriteCount(values.size());
    for (int v : values)
        ar << static_cast<int32_t>(v);
}

// A counted array that must hold exactly `expected` entries.
std::vector<int> ReadInts(platform::Archive& ar, size_t expected) {
    // The lists index these arrays by tile number, so a count that differs from the tile count is
    // refused before anything is allocated.
    if (ar.ReadCount() != expected)
        Damaged(ar);
    std::vector<int> values(expected);
    for (int& v : values) {
        int32_t x = 0;
        ar >> x;
        v = x;
    }
    return values;
}

void WritePositions(platform::Archive& ar, const std::vector<CDibList::TilePos>& positions) {
    ar.WriteCount(positions.size());
    for (const auto& p : positions)
        ar << static_cast<int32_t>(p.x) << static_cast<int32_t>(p.y);
}

std::vector<CDibList::TilePos> ReadPositions(platform::Archive& ar) {
    // Positions come before the tile count in the embedded form, so they are read one by
    // one: the count read is not trusted for an allocation.
    const uint64_t n = ar.ReadCount();
    std::vector<CDibList::TilePos> positions;
    for (uint64_t i = 0; i < n; ++i) {
        int32_t x = 0, y = 0;
        ar >> x >> y;
        positions.push_back({x, y});
    }
    return positions;
}

// Used where the tile count is not known yet: the caller compares the length afterwards, and the
// vector grows only as entries are read.
std::vector<int> ReadIntsAnyCount(platform::Archive& ar) {
    const uint64_t n = ar.ReadCount();
    std::vector<int> values;
    for (uint64_t i = 0; i < n; ++i) {
        int32_t x = 0;
        ar >> x;
        values.push_back(x);
    }
    return values;
}

// The tiles go straight to the archive's file, past its buffer, so buffered bytes must be flushed
// first or they would land after the bitmaps. A tile reports failure by its return value, which
// becomes a generic archive exception here; SaveToFile then asks the file for the cause.
void WriteTiles(platform::Archive& ar, const std::vector<CDibEx>& tiles) {
    ar.Flush();
    for (const CDibEx& tile : tiles)
        if (!tile.Write(*ar.GetFile()))
            Damaged(ar);
}

// n BMP streams straight from the archive's file at the archive's position.
std::vector<CDibEx> ReadTiles(platform::Archive& ar, int32_t n) {
    if (n < 0)
        Damaged(ar);
    ar.Flush();
    std::vector<CDibEx> tiles;
    for (int32_t i = 0; i < n; ++i) {
        CDibEx tile;
        if (!tile.Read(*ar.GetFile()))
            Damaged(ar);
        tiles.push_back(std::move(tile));
    }
    return tiles;
}

// The file name without folder and extension; '/' and '\\' both separate folders.
std::string FileTitleOf(const std::string& path) {
    // The folder is cut off before the dot is searched, so a dot in a folder name does no harm.
    // Only the last extension goes: "a.b/pic.old.bmp" gives "pic.old", and ".bmp" gives an empty
    // title.
    const size_t slash = path.find_last_of("/\\");
    const std::string file = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = file.rfind('.');
    return dot == std::string::npos ? file : file.substr(0, dot);
}

std::vector<int> Identity(size_t n) {
    std::vector<int> map(n);
    for (size_t i = 0; i < n; ++i)
        map[i] = static_cast<int>(i);
    return map;
}

}  // namespace

int CDibList::AddTile(const CDib& image, const std::string& label, int mark) {
    labels_.push_back(label);
    positions_.push_back({});
    selected_.push_back(0);
    markers_.push_back(0);
    indexMap_.push_back(static_cast<int>(indexMap_.size()));
    marks_.push_back(mark);
    // Assigning through the CDib base fills just that part, so whatever CDibEx adds keeps the
    // state of a new object.
    CDibEx copy;
    static_cast<CDib&>(copy) = image;
    tiles_.push_back(std::move(copy));
    return GetCount() - 1;
}

void CDibList::RemoveAll() {
    selected_.clear();
    tiles_.clear();
    labels_.clear();
    positions_.clear();
    indexMap_.clear();
    marks_.clear();
    markers_.clear();
    selectionOrder_.clear();
}

const CDibEx* CDibList::GetTile(int i) const {
    return i >= 0 && i < GetCount() ? &tiles_[i] : nullptr;
}

bool CDibList::ReplaceTile(int i, const CDib& image) {
    if (i < 0 || i >= GetCount())
        return false;
    // Only the CDib part is overwritten; the tile's label, position, selection and marks stay as
    // they were.
    static_cast<CDib&>(tiles_[i]) = image;
    return true;
}

std::string CDibList::GetLabel(int i) const {
    return i >= 0 && i < GetCount() ? labels_[i] : std::string();
}

CDibList::TilePos CDibList::GetTilePos(int i) const {
    return i >= 0 && i < GetCount() ? positions_[i] : TilePos{0, 0};
}

int CDibList::GetMark(int i) const {
    return i >= 0 && i < GetCount() ? marks_[i] : 0;
}

int CDibList::GetMarker(int i) const {
    return i >= 0 && i < GetCount() ? markers_[i] : 0;
}

void CDibList::ResetMarks() {
    std::fill(marks_.begin(), marks_.end(), 0);
}

// Only the label is stripped of folder and extension, so the caller passes a bare title: the label
// "pics/Cat.bmp" matches "cat" but not "cat.bmp". The first match wins.
int CDibList::FindByFileNameNoCase(const std::string& name) const {
    for (int i = 0; i < GetCount(); ++i) {
        const std::string& label = labels_[i];
        const size_t slash = label.find_last_of("/\\");
        const std::string file = slash == std::string::npos ? label : label.substr(slash + 1);
        const size_t dot = file.rfind('.');
        if (platform::EqualsNoCase(dot == std::string::npos ? file : file.substr(0, dot), name))
            return i;
    }
    return -1;
}

void CDibList::SetTileFlag(int i, int value) {
    if (i >= 0 && i < GetCount())
        markers_[i] = value;
}

// Reads the same vector as GetMarker, but a bad index gives -1 instead of 0, so it can be told
// from a cleared flag.
int CDibList::GetTileFlag(int i) const {
    return i >= 0 && i < GetCount() ? markers_[i] : -1;
}

void CDibList::ClearTileFlags() {
    std::fill(markers_.begin(), markers_.end(), 0);
}

// Any nonzero value counts as selected. Selecting a tile again keeps its place in the selection
// order: picking 4, 2 and 4 again leaves 4, 2. The index is returned for deselecting too; -1 means
// only that it was out of range.
int CDibList::Select(int i, int value) {
    if (i < 0 || i >= GetCount())
        return -1;
    selected_[i] = value;
    if (value != 0) {
        if (std::find(selectionOrder_.begin(), selectionOrder_.end(), i) == selectionOrder_.end())
            selectionOrder_.push_back(i);
    } else {
        std::erase(selectionOrder_, i);
    }
    return i;
}

void CDibList::ClearSelection() {
    std::fill(selected_.begin(), selected_.end(), 0);
    selectionOrder_.clear();
}

int CDibList::IsSelected(int i) const {
    return i >= 0 && i < GetCount() ? selected_[i] : 0;
}

int CDibList::GetFirstSelected() const {
    for (int i = 0; i < GetCount(); ++i)
        if (selected_[i] != 0)
            return i;
    return -1;
}

bool CDibList::SetTilePos(int i, int x, int y) {
    if (i < 0 || i >= GetCount())
        return false;
    positions_[i] = {x, y};
    return true;
}

int CDibList::RemoveSelected() {
    int removed = 0;
    // Going from the back, an erase shifts only tiles that have already been examined, so the
    // indices still to come stay valid.
    for (int i = GetCount() - 1; i >= 0; --i) {
        if (selected_[i] == 0)
            continue;
        const auto at = static_cast<std::ptrdiff_t>(i);
        tiles_.erase(tiles_.begin() + at);
        labels_.erase(labels_.begin() + at);
        selected_.erase(selected_.begin() + at);
        positions_.erase(positions_.begin() + at);
        markers_.erase(markers_.begin() + at);
        marks_.erase(marks_.begin() + at);
        ++removed;
    }
    selectionOrder_.clear();
    indexMap_.resize(tiles_.size());
    for (size_t k = 0; k < indexMap_.size(); ++k)
        indexMap_[k] = static_cast<int>(k);
    return removed;
}

// order[k] is the old index of the tile that ends up at place k. With n entries, all in range and
// none repeated, the order is a full permutation. That is checked before anything moves, so a
// refused order leaves the list unchanged, and permute never moves the same slot out twice.
bool CDibList::Reorder(const std::vector<int>& order) {
    const size_t n = tiles_.size();
    if (order.size() != n)
        return false;
    std::vector<char> seen(n, 0);
    for (int i : order) {
        if (i < 0 || static_cast<size_t>(i) >= n || seen[static_cast<size_t>(i)])
            return false;
        seen[static_cast<size_t>(i)] = 1;
    }
    auto permute = [&order](auto& v) {
        std::remove_reference_t<decltype(v)> out;
        out.reserve(v.size());
        for (int i : order)
            out.push_back(std::move(v[static_cast<size_t>(i)]));
        v = std::move(out);
    };
    permute(tiles_);
    permute(labels_);
    permute(selected_);
    permute(positions_);
    permute(markers_);
    permute(marks_);
    // The selection order follows the tiles to their new places.
    std::vector<int> where(n);
    // Inverts the order, since selectionOrder_ holds old indices and needs new ones. For order {2,
    // 0, 1}, where becomes {1, 2, 0}, so a selection order of {2, 1} turns into {0, 2}.
    for (size_t k = 0; k < n; ++k)
        where[static_cast<size_t>(order[k])] = static_cast<int>(k);
    for (int& s : selectionOrder_)
        s = where[static_cast<size_t>(s)];
    return true;
}

bool CDibList::RemoveTile(int i) {
    if (i < 0 || i >= GetCount())
        return false;
    const auto at = static_cast<std::ptrdiff_t>(i);
    labels_.erase(labels_.begin() + at);
    positions_.erase(positions_.begin() + at);
    tiles_.erase(tiles_.begin() + at);
    selected_.erase(selected_.begin() + at);
    if (static_cast<size_t>(i) < markers_.size())
        markers_.erase(markers_.begin() + at);
    if (static_cast<size_t>(i) < indexMap_.size())
        indexMap_.erase(indexMap_.begin() + at);
    if (static_cast<size_t>(i) < marks_.size())
        marks_.erase(marks_.begin() + at);
    std::erase(selectionOrder_, i);
    return true;
}

int CDibList::FindByFileName(const std::string& path) const {
    const std::string title = FileTitleOf(path);
    if (title.empty())
        return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (FileTitleOf(labels_[i]) == title)
            return i;
    return -1;
}

bool CDibList::SetIndexMap(int i, int value) {
    if (i < 0 || static_cast<size_t>(i) >= indexMap_.size())
        return false;
    indexMap_[i] = value;
    return true;
}

int CDibList::GetIndexMap(int i) const {
    return i >= 0 && static_cast<size_t>(i) < indexMap_.size() ? indexMap_[i] : -1;
}

void CDibList::SetLayoutMode(int mode, int perLine) {
    layoutMode_ = mode;
    tilesPerLine_ = perLine;
}

// The division is an integer one: a height of 20 gives a gap of 6. The height may be negative, as
// LayoutTilePos uses its absolute value.
void CDibList::SetLabelHeight(int height) {
    labelHeight_ = height;
    gap_ = height / 3;
}

void CDibList::SetDrawState(double scale, int mappingMode) {
    scale_ = scale;
    mappingMode_ = mappingMode;
}

// Finds a tile's top-left corner by walking all tiles before it, so the cost grows with i. In
// stored mode the saved position is returned instead, or 0, 0 when either coordinate is negative.
CDibList::TilePos CDibList::LayoutTilePos(int i) {
    if (i < 0 || i >= GetCount())
        return {0, 0};
    if (layoutMode_ == kStored) {
        const TilePos p = positions_[i];
        return p.x >= 0 && p.y >= 0 ? p : TilePos{0, 0};
    }
    // A line of zero tiles would never break; it is taken as one.
    const int perLine = tilesPerLine_ > 0 ? tilesPerLine_ : 1;
    const int label = std::abs(labelHeight_);
    int x = marginX_, y = marginY_, widest = 0, tallest = 0;
    // Example with margins 10, label height 12, two tiles per line and sizes 100x50, 80x70 and
    // 60x40. In rows, tile 1 lies at x = 10 + 10 + 100 = 120, y = 10; the line then ends, and tile
    // 2 starts at x = 10, y = 10 + 10 + 12 + 70 = 102, below the tallest tile. In columns, tile 1
    // lies at y = 10 + 10 + 50 + 12 = 82, and tile 2 starts a new column at x = 10 + 10 + 100 =
    // 120, past the widest.
    for (int k = 0; k < i; ++k) {
        const int w = tiles_[k].Width(), h = tiles_[k].Height();
        widest = std::max(widest, w);
        tallest = std::max(tallest, h);
        const bool lineEnds = (k + 1) % perLine == 0;
        if (layoutMode_ == kColumns) {
            if (lineEnds) {
                x += marginX_ + widest;
                y = marginY_;
                widest = 0;
            } else {
                y += marginY_ + h + label;
            }
        } else if (layoutMode_ == kRows) {
            if (lineEnds) {
                y += marginY_ + label + tallest;
                x = marginX_;
                tallest = 0;
            } else {
                x += marginX_ + w;
            }
        }
    }
    // A negative coordinate means the tile has no place yet. Only then is the computed one stored,
    // so a position already set is kept for stored mode while the computed one is returned.
    if (positions_[i].x < 0 || positions_[i].y < 0)
        positions_[i] = {x, y};
    return {x, y};
}

// Outside text mode the height is taken upwards, so the edges can come out reversed. The swaps
// restore left <= right and top <= bottom, which the bounding box relies on: a 50-high tile at y =
// 100 spans 50 to 100. The call may also store a position through LayoutTilePos, so it cannot be
// const.
CDibList::TileRect CDibList::GetTileRect(int i) {
    if (i < 0 || i >= GetCount())
        return {};
    const TilePos p = LayoutTilePos(i);
    const int w = tiles_[i].Width();
    const int h = mappingMode_ == kTextMode ? tiles_[i].Height() : -tiles_[i].Height();
    TileRect r{p.x, p.y, p.x + w, p.y + h};
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    return r;
}

CDibList::TilePos CDibList::GetTileCenter(int i) {
    const TileRect r = GetTileRect(i);
    if (r.IsEmpty())
        return {-1, -1};
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

// The margins are added only on the right and bottom, since computed layouts already start at the
// left and top margins. Outside stored mode each rectangle walks the earlier tiles again, so the
// work grows with the square of the tile count.
CDibList::TileRect CDibList::GetBoundingRect() {
    if (GetCount() == 0)
        return {};
    TileRect all = GetTileRect(0);
    for (int i = 1; i < GetCount(); ++i) {
        const TileRect r = GetTileRect(i);
        all.left = std::min(all.left, r.left);
        all.top = std::min(all.top, r.top);
        all.right = std::max(all.right, r.right);
        all.bottom = std::max(all.bottom, r.bottom);
    }
    all.right += marginX_;
    all.bottom += marginY_;
    return all;
}

// Clearing first makes the selection order run upwards from 0, whatever was picked before. The
// result is the number of tiles, even when value is 0 and nothing ends up selected.
int CDibList::SelectAll(int value) {
    ClearSelection();
    for (int i = 0; i < GetCount(); ++i)
        Select(i, value);
    return GetCount();
}

int CDibList::GetSelectedCount() const {
    return static_cast<int>(
        std::count_if(selected_.begin(), selected_.end(), [](int v) { return v != 0; }));
}

// position is a cursor that the caller starts at 0 and passes back unchanged. With tiles 1 and 3
// of four selected, the calls return 1, 3 and -1 and leave the cursor at 2, 4 and -1. A negative
// cursor is taken as 0, so calling again after -1 starts over; loops must stop on the returned -1.
int CDibList::GetNextSelected(int& position) const {
    for (int i = std::max(position, 0); i < GetCount(); ++i) {
        if (selected_[i] != 0) {
            position = i + 1;
            return i;
        }
    }
    position = -1;
    return -1;
}

int CDibList::FindInSelectionOrder(int i) const {
    const auto at = std::find(selectionOrder_.begin(), selectionOrder_.end(), i);
    return at == selectionOrder_.end() ? -1 : static_cast<int>(at - selectionOrder_.begin());
}

int CDibList::HitTest(int x, int y) {
    for (int i = 0; i < GetCount(); ++i)
        if (GetTileRect(i).Contains(x, y))
            return i;
    return -1;
}

// Searches from the last tile down, so where tiles overlap the highest index is toggled, while
// HitTest returns the lowest.
int CDibList::ToggleSelectionAt(int x, int y) {
    for (int i = GetCount() - 1; i >= 0; --i)
        if (GetTileRect(i).Contains(x, y))
            return Select(i, selected_[i] != 0 ? 0 : 1);
    return -1;
}

int CDibList::SelectRangeTo(int x, int y) {
    if (selectionOrder_.empty()) {
        ClearSelection();
        return -1;
    }
    const int hit = HitTest(x, y);
    if (hit < 0)
        return -1;
    if (GetSelectedCount() == 0)
        return Select(hit, 1);
    // The first tile picked is the fixed end of the range. It has to be read before ClearSelection
    // empties the order, and since it is selected first again, later calls extend from the same
    // tile.
    const int anchor = selectionOrder_.front();
    if (hit == anchor)
        return hit;
    ClearSelection();
    const int step = hit > anchor ? 1 : -1;
    // Runs in either direction and includes both ends: anchor 5 and hit 2 select 5, 4, 3, 2,
    // stopping at 1.
    for (int i = anchor; i != hit + step; i += step)
        Select(i, 1);
    return hit;
}

// Adds to the current selection; tiles outside the rectangle keep their state.
void CDibList::SelectInRect(const TileRect& r) {
    for (int i = 0; i < GetCount(); ++i)
        if (GetTileRect(i).Intersects(r))
            Select(i, 1);
}

void CDibList::Serialize(platform::Archive& ar) {
    if (ar.IsStoring()) {
        ar << int32_t{1} << static_cast<int32_t>(tiles_.size());
        WriteTiles(ar, tiles_);
        ar << labels_;
        WritePositions(ar, positions_);
        WriteInts(ar, selected_);
        WriteInts(ar, markers_);
        WriteInts(ar, marks_);
        return;
    }
    int32_t version = 0;
    ar >> version;
    if (version != 1)
        return;
    int32_t n = 0;
    ar >> n;
    // Everything is read into locals and the counts are compared before RemoveAll, so an exception
    // while reading leaves the current list as it was. The reads must follow the exact order of
    // the storing branch above.
    std::vector<CDibEx> tiles = ReadTiles(ar, n);
    std::vector<std::string> labels;
    ar >> labels;
    std::vector<TilePos> positions = ReadPositions(ar);
    if (labels.size() != tiles.size() || positions.size() != tiles.size())
        Damaged(ar);
    std::vector<int> selected = ReadInts(ar, tiles.size());
    std::vector<int> markers = ReadInts(ar, tiles.size());
    std::vector<int> marks = ReadInts(ar, tiles.size());

    RemoveAll();
    tiles_ = std::move(tiles);
    labels_ = std::move(labels);
    positions_ = std::move(positions);
    selected_ = std::move(selected);
    markers_ = std::move(markers);
    marks_ = std::move(marks);
    // The order of picking is not stored, so it is rebuilt by index: tiles picked as 4, 2 come
    // back as 2, 4.
    for (int i = 0; i < GetCount(); ++i)
        if (selected_[i] != 0)
            selectionOrder_.push_back(i);
    indexMap_ = Identity(tiles_.size());
    OnLoaded();
}

// The embedded form has no version and no markers or marks, and its tile count follows the arrays.
// They are therefore read at whatever length they claim and compared with the count afterwards,
// before any bitmap is read.
void CDibList::SerializeExtra(platform::Archive& ar) {
    if (ar.IsStoring()) {
        WritePositions(ar, positions_);
        WriteInts(ar, selected_);
        ar << labels_;
        ar << static_cast<int32_t>(tiles_.size());
        WriteTiles(ar, tiles_);
        return;
    }
    std::vector<TilePos> positions = ReadPositions(ar);
    std::vector<int> selected = ReadIntsAnyCount(ar);
    std::vector<std::string> labels;
    ar >> labels;
    int32_t n = 0;
    ar >> n;
    if (n < 0 || positions.size() != static_cast<size_t>(n) ||
        selected.size() != static_cast<size_t>(n) || labels.size() != static_cast<size_t>(n))
        Damaged(ar);
    std::vector<CDibEx> tiles = ReadTiles(ar, n);

    // Loaded tiles are appended, so their selection indices are shifted by the old count: with 3
    // tiles present, a selected second newcomer enters the order as 3 + 1 = 4.
    const int first = GetCount();
    for (int32_t i = 0; i < n; ++i) {
        tiles_.push_back(std::move(tiles[i]));
        labels_.push_back(std::move(labels[i]));
        positions_.push_back(positions[i]);
        selected_.push_back(selected[i]);
        marks_.push_back(0);
        if (selected[i] != 0)
            selectionOrder_.push_back(first + i);
    }
    // Resets the markers and the index map for the whole list, including the tiles that were there
    // before.
    markers_.assign(tiles_.size(), 0);
    indexMap_ = Identity(tiles_.size());
    OnLoaded();
}

bool CDibList::SaveToFile(const std::string& path) {
    // Every failure is shown here, with the file and the cause: the save's own message
    // named the file only.
    platform::ReplacementFile file;
    try {
        platform::FileException error(platform::FileException::Cause::None, path);
        if (!file.Create(path, &error)) {
            platform::ReportError(error);
            return false;
        }
        platform::Archive ar(file, platform::Archive::Mode::Store, 4096);
        Serialize(ar);
        // Close has to come before Commit, so that what the archive still buffers is in the file
        // when it is committed. An exception in either Serialize or Close skips Commit.
        ar.Close();
        file.Commit();
        return true;
    } catch (const platform::FileException& e) {
        platform::ReportError(e);
        return false;
    } catch (const std::exception& e) {
        // A picture's rows stop at the first failure of the file, which is the cause.
        if (file.FirstFailure().cause() != platform::FileException::Cause::None)
            platform::ReportError(file.FirstFailure());
        else
            platform::ReportError(e);
        return false;
    }
}

// The list is emptied before the file is opened, so a failed open leaves it empty too. A false
// result does not tell a file that could not be opened from one that could not be read.
bool CDibList::LoadFromFile(const std::string& path) {
    RemoveAll();
    try {
        platform::File file;
        if (!file.Open(path, platform::open_flags::kRead | platform::open_flags::kShareDenyWrite))
            return false;
        // A file of zero length has no version to read and counts as an empty list, not as an
        // error.
        if (file.GetLength() == 0)
            return true;
        platform::Archive ar(file, platform::Archive::Mode::Load, 4096);
        Serialize(ar);
        ar.Close();
        return true;
    } catch (const std::exception&) {
        RemoveAll();
        return false;
    }
}
