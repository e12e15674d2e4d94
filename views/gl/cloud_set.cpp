/*
 * Holds the points of several clouds in parallel arrays under one running index, draws them with
 * OpenGL client arrays, and fills them from cloud files or from a model's open set. Loading goes
 * cloud, block, points; clouds and blocks only record index ranges, and Add is where the arrays
 * grow together. Selection and clip flags are further per-point arrays that stay empty until first
 * needed. Drawing, walking and listing selected points share one stride, the square of the display
 * step, counted over the whole array. Points read from a set also remember their source cell, so
 * that selecting them reaches the cloud itself.
 */
#include "views/gl/cloud_set.h"

#include <GL/gl.h>

#include <algorithm>

#include "platform/base/file.h"
#include "pointcloud/cloud.h"
#include "pointcloud/cloud_set.h"
#include "workspace/lists/model_lists.h"

// n is the total number of points to hold, not an addition, so the loaders pass the present count
// plus the new cloud's.
void CGLPointArray::Reserve(std::size_t n) {
    xyz_.reserve(3 * n);
    own_.reserve(n);
    display_.reserve(n);
    intensity_.reserve(n);
}

// Taking over an empty last cloud means that only the last cloud can be without points. The code
// relies on this order: a cloud ends where the next one begins, or at the end of the arrays.
void CGLPointArray::BeginCloud(const std::string& layer) {
    if (!clouds_.empty() && clouds_.back().first == own_.size() && !clouds_.back().any) {
        clouds_.back().layer = layer;  // an empty cloud is taken over
        return;
    }
    Cloud c;
    c.first = own_.size();
    c.layer = layer;
    clouds_.push_back(c);
}

// An empty last block is reused, so a file block without points takes no number here. Block
// numbers can therefore differ from the file's.
void CGLPointArray::BeginBlock() {
    if (clouds_.empty())
        BeginCloud({});
    Cloud& c = clouds_.back();
    if (!c.blocks.empty() && c.blocks.back().end == c.blocks.back().first)
        return;
    Block b;
    b.first = b.end = own_.size();
    c.blocks.push_back(b);
}

void CGLPointArray::Add(const PTCLD_POINT& p) {
    if (clouds_.empty())
        BeginCloud({});
    // A full block is closed here: point 65537 of a file block opens a second block.
    if (clouds_.back().blocks.empty() ||
        clouds_.back().blocks.back().end - clouds_.back().blocks.back().first >= kBlockPoints)
        BeginBlock();
    {
        Block& b = clouds_.back().blocks.back();
        const CXYZ0 q(p.x, p.y, p.z);
        if (b.end == b.first) {
            b.min = b.max = q;
        } else {
            b.min = CXYZ0(std::min(b.min.x, q.x), std::min(b.min.y, q.y), std::min(b.min.z, q.z));
            b.max = CXYZ0(std::max(b.max.x, q.x), std::max(b.max.y, q.y), std::max(b.max.z, q.z));
        }
        ++b.end;
    }
    // The first point fixes the anchor, which must not move afterwards because the stored floats
    // are offsets from it. A float near 4,000,000 has steps of 0.25 and one near 100 has steps
    // below 0.00001, so the subtraction comes before the cast.
    if (own_.empty()) {
        anchor_ = CXYZ0(p.x, p.y, p.z);
        min_ = max_ = anchor_;
    }
    min_ = CXYZ0(std::min(min_.x, p.x), std::min(min_.y, p.y), std::min(min_.z, p.z));
    max_ = CXYZ0(std::max(max_.x, p.x), std::max(max_.y, p.y), std::max(max_.z, p.z));
    xyz_.push_back(float(p.x - anchor_.x));
    xyz_.push_back(float(p.y - anchor_.y));
    xyz_.push_back(float(p.z - anchor_.z));
    // The COLORREF's bytes in memory are red, green, blue, 0: GL's RGB byte order.
    own_.push_back(p.GetColor() | 0xFF000000u);
    display_.push_back(own_.back());
    intensity_.push_back(p.intensity);
    Cloud& c = clouds_.back();
    // Intensities 0.4 and 0.7 must give the range 0.4 to 0.7, so the first point replaces the
    // initial zeros instead of being compared with them.
    if (!c.any) {
        c.minIntensity = c.maxIntensity = p.intensity;
        c.any = true;
    } else {
        c.minIntensity = std::min(c.minIntensity, p.intensity);
        c.maxIntensity = std::max(c.maxIntensity, p.intensity);
    }
    // The optional arrays grow only once they are in use, by the value their absence stood for:
    // not selected, flag set, no source. sources_ is tested too because a source block begun
    // before the first point leaves sourceBits_ empty.
    if (!selected_.empty())
        selected_.push_back(0);
    if (!flags_.empty())
        flags_.push_back(1);
    if (!sourceBits_.empty() || !sources_.empty())
        sourceBits_.push_back(kNoSource);
}

// Must come before the first AddFromCloud, which overwrites the cell that Add appends only once a
// source is known. Earlier points are filled up with kNoSource to keep the cells in line with the
// point index.
void CGLPointArray::BeginSourceBlock(CPtCldSet& set, std::int32_t index, std::uint32_t block) {
    sourceSet_ = &set;
    if (sourceBits_.size() < own_.size())
        sourceBits_.resize(own_.size(), kNoSource);
    Source s;
    s.first = own_.size();
    s.index = index;
    s.cloud = &set.GetCloud(index);
    s.block = block;
    // The previous run got no points; replacing it keeps the run starts strictly rising for the
    // binary search in SelectInSource.
    if (!sources_.empty() && sources_.back().first == s.first)
        sources_.back() = s;
    else
        sources_.push_back(s);
}

void CGLPointArray::AddFromCloud(const PTCLD_POINT& p, std::uint32_t bit) {
    Add(p);
    sourceBits_.back() = bit;
}

void CGLPointArray::SelectInSource(std::size_t index, bool selected) {
    if (index >= sourceBits_.size() || sourceBits_[index] == kNoSource || sources_.empty())
        return;
    // Finds the first run that starts after the point, so the wanted run is the one before it:
    // with runs at 0, 500 and 900, point 620 finds 900 and steps back to 500.
    auto run = std::upper_bound(sources_.begin(), sources_.end(), index,
                                [](std::size_t i, const Source& s) { return i < s.first; });
    if (run == sources_.begin())
        return;
    --run;
    // The set may have dropped or replaced the cloud since the view read it.
    if (run->index >= sourceSet_->GetCloudCount() ||
        &sourceSet_->GetCloud(run->index) != run->cloud)
        return;
    CPtCldEx& cloud = sourceSet_->GetCloud(run->index);
    if (run->block < cloud.GetBlockCount())
        cloud.GetSelectionBits(run->block).Set(sourceBits_[index], selected);
}

// The zero intensity counts in the cloud's intensity range like that of any other point.
void CGLPointArray::Add(const CXYZ0& p, std::uint32_t colorRef) {
    PTCLD_POINT r;
    r.x = p.x;
    r.y = p.y;
    r.z = p.z;
    r.intensity = 0.0f;
    r.SetColor(colorRef);
    Add(r);
}

void CGLPointArray::SetSelected(std::size_t index, bool selected) {
    if (index >= own_.size())
        return;
    // Done before the early return below, so clearing a point reaches its cloud even when this
    // array has no selection yet.
    SelectInSource(index, selected);
    if (selected_.empty()) {
        if (!selected)
            return;
        selected_.assign(own_.size(), 0);
    }
    // The count moves only on a real change, so selecting a point twice counts it once.
    if ((selected_[index] != 0) != selected) {
        selected_[index] = selected ? 1 : 0;
        selected ? ++selectedCount_ : --selectedCount_;
    }
}

// The result points into a vector, so it must not be kept across the adding of a block or cloud.
const CGLPointArray::Block* CGLPointArray::FindBlock(int cloud, std::uint32_t block) const {
    if (cloud < 0 || cloud >= int(clouds_.size()) || block >= clouds_[size_t(cloud)].blocks.size())
        return nullptr;
    return &clouds_[size_t(cloud)].blocks[block];
}

bool CGLPointArray::IsCloudShown(int cloud) const {
    return cloud >= 0 && cloud < int(clouds_.size());
}

std::uint32_t CGLPointArray::GetBlockCount(int cloud) const {
    return IsCloudShown(cloud) ? std::uint32_t(clouds_[size_t(cloud)].blocks.size()) : 0;
}

bool CGLPointArray::GetBlockBox(int cloud, std::uint32_t block, CXYZ0& min, CXYZ0& max) const {
    const Block* b = FindBlock(cloud, block);
    if (!b || b->end == b->first)
        return false;
    min = b->min;
    max = b->max;
    return true;
}

bool CGLPointArray::HasFlaggedPoints(int cloud) const {
    if (!IsCloudShown(cloud))
        return false;
    // Without a flag array all flags are set, so the question is only whether the cloud has
    // points. No later cloud can follow an empty one, so comparing with the total is enough.
    if (flags_.empty())
        return own_.size() > clouds_[size_t(cloud)].first;
    const size_t end =
        cloud + 1 < int(clouds_.size()) ? clouds_[size_t(cloud) + 1].first : own_.size();
    for (size_t i = clouds_[size_t(cloud)].first; i < end; ++i)
        if (flags_[i])
            return true;
    return false;
}

// The caller keeps i below the point count. Coordinates come back through the stored floats and
// may differ from the added ones by rounding; the colour is the point's own, not the display
// colour.
PTCLD_POINT CGLPointArray::PointAt(std::size_t i) const {
    PTCLD_POINT p;
    p.x = anchor_.x + double(xyz_[3 * i]);
    p.y = anchor_.y + double(xyz_[3 * i + 1]);
    p.z = anchor_.z + double(xyz_[3 * i + 2]);
    p.intensity = intensity_[i];
    p.SetColor(own_[i]);
    return p;
}

// The visitor gets row 0 and the point's offset in the block as its column, which BlockPointIndex
// turns back into the index. A visitor that returns false ends the walk.
void CGLPointArray::WalkBlock(int cloud, std::uint32_t block, int accessMode, const Visit& visit) {
    const Block* b = FindBlock(cloud, block);
    if (!b)
        return;
    // The points the frame draws at the display step: every stride-th of the whole array.
    const std::size_t stride = Stride();
    // Rounds up to a multiple of the stride, which counts from the start of the array and not of
    // the block. At step 3 the stride is 9, so a block starting at 65536 begins with point 65538,
    // column 2.
    std::size_t i = (b->first + stride - 1) / stride * stride;
    for (; i < b->end; i += stride) {
        if (accessMode == 1 && !IsPointFlagged(i))
            continue;
        if (accessMode == 2 && !IsSelected(i))
            continue;
        if (!visit(PointAt(i), 0, std::int32_t(i - b->first)))
            return;
    }
}

bool CGLPointArray::BlockPointIndex(int cloud, std::uint32_t block, std::int32_t column,
                                    std::size_t& index) const {
    const Block* b = FindBlock(cloud, block);
    // A negative column is turned away before the cast, which would make it a huge offset.
    if (!b || column < 0 || b->first + std::size_t(column) >= b->end)
        return false;
    index = b->first + std::size_t(column);
    return true;
}

bool CGLPointArray::GetBlockPoint(int cloud, std::uint32_t block, std::int32_t row,
                                  std::int32_t column, PTCLD_POINT& out) const {
    std::size_t i = 0;
    if (row != 0 || !BlockPointIndex(cloud, block, column, i))
        return false;
    out = PointAt(i);
    return true;
}

// A block number is judged for each cloud by itself: with all clouds addressed and block 3, a
// cloud of five blocks gives that block and a cloud of two gives all its points. Points the
// display step leaves out are selected too.
void CGLPointArray::SelectBlock(int cloud, std::uint32_t block, bool selected) {
    for (int c = 0; c < int(clouds_.size()); ++c) {
        if (cloud >= 0 && cloud < int(clouds_.size()) && c != cloud)
            continue;
        const auto& blocks = clouds_[size_t(c)].blocks;
        for (std::uint32_t k = 0; k < blocks.size(); ++k) {
            if (block < blocks.size() && k != block)
                continue;
            for (size_t i = blocks[k].first; i < blocks[k].end; ++i)
                SetSelected(i, selected);
        }
    }
}

std::uint64_t CGLPointArray::CountSelectedInCloud(int cloud) const {
    if (!IsCloudShown(cloud) || selected_.empty())
        return 0;
    const size_t end =
        cloud + 1 < int(clouds_.size()) ? clouds_[size_t(cloud) + 1].first : own_.size();
    std::uint64_t n = 0;
    for (size_t i = clouds_[size_t(cloud)].first; i < end; ++i)
        n += selected_[i] ? 1 : 0;
    return n;
}

void CGLPointArray::ToggleBlockPoint(int cloud, std::uint32_t block, std::int32_t row,
                                     std::int32_t column) {
    std::size_t i = 0;
    if (row == 0 && BlockPointIndex(cloud, block, column, i))
        SetSelected(i, !IsSelected(i));
}

void CGLPointArray::SelectBlockPoint(int cloud, std::uint32_t block, std::int32_t column) {
    std::size_t i = 0;
    if (BlockPointIndex(cloud, block, column, i))
        SetSelected(i, true);
}

void CGLPointArray::SetBlockPointFlag(int cloud, std::uint32_t block, std::int32_t column,
                                      bool flag) {
    std::size_t i = 0;
    if (!BlockPointIndex(cloud, block, column, i))
        return;
    // Setting a flag changes nothing while all are set; clearing the first one writes the array
    // out with the others still set.
    if (flags_.empty()) {
        if (flag)
            return;
        flags_.assign(own_.size(), 1);
    }
    flags_[i] = flag ? 1 : 0;
}

void CGLPointArray::SetBlockFlags(int cloud, std::uint32_t block, bool flag) {
    if (flag && flags_.empty())
        return;
    if (flags_.empty())
        flags_.assign(own_.size(), 1);
    for (int c = 0; c < int(clouds_.size()); ++c) {
        if (cloud >= 0 && cloud < int(clouds_.size()) && c != cloud)
            continue;
        const auto& blocks = clouds_[size_t(c)].blocks;
        for (std::uint32_t k = 0; k < blocks.size(); ++k)
            if (block >= blocks.size() || k == block)
                std::fill(flags_.begin() + std::ptrdiff_t(blocks[k].first),
                          flags_.begin() + std::ptrdiff_t(blocks[k].end),
                          std::uint8_t(flag ? 1 : 0));
    }
}

bool CGLPointArray::GetExtent(CXYZ0& min, CXYZ0& max) const {
    if (own_.empty())
        return false;
    min = min_;
    max = max_;
    return true;
}

std::string CGLPointArray::GetCloudLayer(int cloud) const {
    return cloud >= 0 && cloud < int(clouds_.size()) ? clouds_[size_t(cloud)].layer : std::string();
}

// The maximum comes first in the arguments. A cloud without points gives 0 for both.
void CGLPointArray::GetIntensityRange(int cloud, float& max, float& min) const {
    max = min = 0.0f;
    if (cloud >= 0 && cloud < int(clouds_.size())) {
        max = clouds_[size_t(cloud)].maxIntensity;
        min = clouds_[size_t(cloud)].minIntensity;
    }
}

// Rounds up because the walk starts at index 0: 10 points at step 2 have stride 4 and give 3
// points, 0, 4 and 8.
std::uint64_t CGLPointArray::CountStepPoints() const {
    return (own_.size() + Stride() - 1) / Stride();
}

void CGLPointArray::Recolor(const std::function<std::uint32_t(const PTCLD_POINT&, int)>& color) {
    PTCLD_POINT p;
    for (size_t c = 0; c < clouds_.size(); ++c) {
        const size_t end = c + 1 < clouds_.size() ? clouds_[c + 1].first : own_.size();
        for (size_t i = clouds_[c].first; i < end; ++i) {
            p.x = anchor_.x + double(xyz_[3 * i]);
            p.y = anchor_.y + double(xyz_[3 * i + 1]);
            p.z = anchor_.z + double(xyz_[3 * i + 2]);
            p.intensity = intensity_[i];
            // The callback sees the point's own colour, so one colour mode does not build on the
            // result of the last.
            p.SetColor(own_[i]);
            display_[i] = (color(p, int(c)) & 0xFFFFFFu) | 0xFF000000u;
        }
    }
}

// first and count are positions in the walk, not point indices. The result is the count cut at the
// end of the walk, whatever the flags hold back, so a caller can add it to first for the next
// batch.
std::uint64_t CGLPointArray::DrawRange(const CXYZ0& origin, std::uint64_t first,
                                       std::uint64_t count) const {
    const std::uint64_t total = CountStepPoints();
    if (first >= total || count == 0)
        return 0;
    count = std::min(count, total - first);
    const std::size_t stride = Stride();
    glPushMatrix();
    // The two large coordinates are subtracted before GL sees them: anchor 4,000,000 and origin
    // 3,999,990 give a shift of 10, and the vertices stay small offsets.
    glTranslated(anchor_.x - origin.x, anchor_.y - origin.y, anchor_.z - origin.z);
    glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_COLOR_ARRAY);
    // The byte stride skips the points left out: at step 3 vertices lie 108 bytes apart and
    // colours 36, so GL's vertex k is point 9k.
    glVertexPointer(3, GL_FLOAT, GLsizei(3 * sizeof(float) * stride), xyz_.data());
    glColorPointer(4, GL_UNSIGNED_BYTE, GLsizei(sizeof(std::uint32_t) * stride), display_.data());
    if (drawMode_ == 1 && !flags_.empty()) {
        // Only the points the area clip kept: their walk positions as indices, in batches.
        constexpr std::uint64_t kBatch = 1u << 20;
        for (std::uint64_t at = first; at < first + count;) {
            const std::uint64_t end = std::min(first + count, at + kBatch);
            drawIndices_.clear();
            for (std::uint64_t k = at; k < end; ++k)
                if (flags_[size_t(k) * stride])
                    drawIndices_.push_back(std::uint32_t(k));
            if (!drawIndices_.empty())
                glDrawElements(GL_POINTS, GLsizei(drawIndices_.size()), GL_UNSIGNED_INT,
                               drawIndices_.data());
            at = end;
        }
    } else {
        // Batches of at most 2^30 points keep every count an int.
        for (std::uint64_t at = first; at < first + count;) {
            const std::uint64_t n = std::min<std::uint64_t>(first + count - at, 1u << 30);
            glDrawArrays(GL_POINTS, GLint(at), GLsizei(n));
            at += n;
        }
    }
    glPopClientAttrib();
    glPopMatrix();
    return count;
}

// first skips selected points, not walk positions: with points 4 and 8 selected at stride 4, first
// 1 gives point 8. Selected points off the stride are passed over, so fewer may come out than
// GetSelectedCount tells.
void CGLPointArray::GetSelectedPoints(std::uint64_t first, std::uint64_t max,
                                      std::vector<CXYZ0>& out) const {
    out.clear();
    if (selectedCount_ == 0)
        return;
    std::uint64_t seen = 0;
    for (size_t i = 0; i < selected_.size() && out.size() < max; i += Stride()) {
        if (!selected_[i])
            continue;
        if (seen++ < first)
            continue;
        out.emplace_back(anchor_.x + double(xyz_[3 * i]), anchor_.y + double(xyz_[3 * i + 1]),
                         anchor_.z + double(xyz_[3 * i + 2]));
    }
}

void CGLPointArray::Draw(const CXYZ0& origin, float pointSize) const {
    // Lighting is off because GL would otherwise compute the colours from light and material; the
    // caller's state comes back at the end.
    glPushAttrib(GL_LIGHTING_BIT | GL_POINT_BIT);
    glDisable(GL_LIGHTING);
    glPointSize(pointSize);
    DrawRange(origin, 0, CountStepPoints());
    glPopAttrib();
}

namespace {

// The cloud's points on the layer; the file's blocks stay blocks, so picking visits only
// those under the cursor. True when it gave a point.
bool AppendCloud(CPtCldEx& cloud, const std::string& layer, CGLPointArray& out) {
    out.BeginCloud(layer);
    out.Reserve(size_t(out.CountPoints() + cloud.GetTotalPointCount(~0u)));
    bool any = false;
    for (std::uint32_t b = 0; b < cloud.GetBlockCount(); ++b) {
        // No source block is begun, so selecting these points stays within the array.
        out.BeginBlock();
        for (const PTCLD_POINT* p = cloud.GetFirstPoint(b, 0); p; p = cloud.GetNextPoint(b, 0)) {
            out.Add(*p);
            any = true;
        }
    }
    return any;
}

}  // namespace

bool LoadModelClouds(const std::string& listPath, const std::string& modelFolder,
                     CGLPointArray& out) {
    std::vector<std::string> names, layers;
    std::vector<int> steps, flags;
    if (!ReadPtCldListFile(listPath, names, layers, steps, flags))
        return false;
    bool any = false;
    for (size_t i = 0; i < names.size(); ++i) {
        // The list's flag is the cloud's shown flag: a hidden cloud is not drawn.
        if (i < flags.size() && flags[i] != 1)
            continue;
        // The folder goes before the name as it is, so it must end with a separator.
        const std::string path =
            !names[i].empty() && names[i][0] == '/' ? names[i] : modelFolder + names[i];
        if (!platform::PathExists(path))
            continue;
        CPtCldEx cloud;
        if (!cloud.Open(path))
            continue;
        // AppendCloud stands left of the || so that it still runs once an earlier cloud gave
        // points. It copies the points, so the cloud can be closed at once.
        any = AppendCloud(cloud, i < layers.size() ? layers[i] : std::string(), out) || any;
        cloud.Close();
    }
    return any;
}

bool LoadSetClouds(CPtCldSet& set, CGLPointArray& out) {
    bool any = false;
    for (std::int32_t i = 0; i < set.GetCloudCount(); ++i) {
        // Skipped clouds make the numbers in out differ from those in the set, so the source run
        // below keeps the set's own number i.
        if (!set.IsCloudShown(i, nullptr))
            continue;
        CPtCldEx& cloud = set.GetCloud(i);
        out.BeginCloud(cloud.GetName());
        out.Reserve(size_t(out.CountPoints() + cloud.GetTotalPointCount(~0u)));
        for (std::uint32_t b = 0; b < cloud.GetBlockCount(); ++b) {
            out.BeginBlock();
            // One run covers the whole file block, even where Add splits it into several blocks.
            out.BeginSourceBlock(set, i, b);
            const std::int32_t columns = cloud.GetBlockColCount(b);
            const CPtCldBits& selection = cloud.GetSelectionBits(b);
            for (const PTCLD_POINT* p = cloud.GetFirstPoint(b, 0); p;
                 p = cloud.GetNextPoint(b, 0)) {
                std::uint32_t at = 0;
                std::int32_t row = 0, column = 0;
                // Asks for the place of the point just given, before the walk moves on. Cells
                // count row by row: with 1000 columns, row 2 and column 5 give bit 2005.
                cloud.GetCurrentPosition(at, row, column);
                const auto bit =
                    std::uint32_t(row) * std::uint32_t(columns) + std::uint32_t(column);
                out.AddFromCloud(*p, bit);
                // A selection the cloud already holds shows in the view (a scan that is
                // still growing may have fewer bits than cells).
                if (bit < selection.GetCount() && selection.Test(bit))
                    out.SetSelected(size_t(out.CountPoints() - 1), true);
                any = true;
            }
        }
    }
    return any;
}
