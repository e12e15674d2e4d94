// What the model view needs of the point clouds it shows: their number of points, the
// display step (every n-th point in each direction of a scan), the clouds with their layers
// and intensity ranges, the selected points, the colour of every point in the current colour
// mode, and the drawing of the points at that step, whole or in batches. CGLPointArray holds
// the points in memory and draws them as one vertex array; the model's cloud files are read
// into one (LoadModelClouds).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "pointcloud/cloud_pick.h"
#include "pointcloud/point_record.h"

class CPtCldSet;
class CGLCloudSet {
public:
    virtual ~CGLCloudSet() = default;
    // All points of the shown clouds at display step 1.
    virtual std::uint64_t CountPoints() const = 0;
    virtual void SetDisplayStep(int step) = 0;
    virtual int GetDisplayStep() const = 0;
    // False for a set without points.
    virtual bool GetExtent(CXYZ0& min, CXYZ0& max) const = 0;
    // The clouds of the set: the layer each carries and its intensity range.
    virtual int GetCloudCount() const { return 1; }
    virtual std::string GetCloudLayer(int /*cloud*/) const { return {}; }
    virtual void GetIntensityRange(int /*cloud*/, float& max, float& min) const { max = min = 0; }
    // Points the walk gives at the display step.
    virtual std::uint64_t CountStepPoints() const = 0;
    // Gives every point its display colour (a COLORREF, 0x00BBGGRR) from `color` (point, its
    // cloud).
    virtual void Recolor(const std::function<std::uint32_t(const PTCLD_POINT&, int)>& color) = 0;
    // Draws points first .. first + count - 1 of the walk at the display step, each as
    // (point - origin), in their display colours with the current GL state; a context is
    // current. Returns how many were drawn (0 past the end).
    virtual std::uint64_t DrawRange(const CXYZ0& origin, std::uint64_t first,
                                    std::uint64_t count) const = 0;
    // The selected points: their number, and up to `max` of them from the `first` one of
    // the walk at the display step.
    virtual std::uint64_t GetSelectedCount() const { return 0; }
    virtual void GetSelectedPoints(std::uint64_t /*first*/, std::uint64_t /*max*/,
                                   std::vector<CXYZ0>& out) const {
        out.clear();
    }
    // The clouds as blocks with boxes, for picking, area selection and clipping; null for a
    // set that cannot be searched.
    virtual CPtCldBlockSource* Blocks() { return nullptr; }
    // A point of a block (row and column as the block walk gives them); false outside.
    virtual bool GetBlockPoint(int /*cloud*/, std::uint32_t /*block*/, std::int32_t /*row*/,
                               std::int32_t /*column*/, PTCLD_POINT& /*out*/) const {
        return false;
    }
    // Selection and area-clip flags by cloud and block (a block outside the cloud: all of
    // it; a cloud outside the set: every cloud).
    virtual void SelectBlock(int /*cloud*/, std::uint32_t /*block*/, bool /*selected*/) {}
    virtual std::uint64_t CountSelectedInCloud(int /*cloud*/) const { return 0; }
    virtual void ToggleBlockPoint(int /*cloud*/, std::uint32_t /*block*/, std::int32_t /*row*/,
                                  std::int32_t /*column*/) {}
    virtual void SetBlockPointFlag(int /*cloud*/, std::uint32_t /*block*/, std::int32_t /*column*/,
                                   bool /*flag*/) {}
    virtual void SelectBlockPoint(int /*cloud*/, std::uint32_t /*block*/, std::int32_t /*column*/) {
    }
    virtual void SetBlockFlags(int /*cloud*/, std::uint32_t /*block*/, bool /*flag*/) {}
    // Whether the walks see the flags (access mode 1 while an area clip is on).
    virtual bool IsPointFlagged(std::uint64_t /*index*/) const { return true; }
    // What DrawRange draws: 0 every point, 1 only those whose area-clip flag is set.
    virtual void SetDrawAccessMode(int /*mode*/) {}
};

// Points with their own colours and intensities in memory, cloud after cloud. Coordinates are
// kept as floats relative to the first point, so large survey coordinates keep their
// precision near the data.
class CGLPointArray : public CGLCloudSet, public CPtCldBlockSource {
public:
    // Points of a cloud are kept in blocks of at most this many, each with its box.
    static constexpr std::size_t kBlockPoints = 65536;

    void Reserve(std::size_t n);
    // Starts a new block of the current cloud (the cloud files' own blocks).
    void BeginBlock();
    // Starts a new cloud on that layer; points added before the first call go to a cloud on
    // no layer.
    void BeginCloud(const std::string& layer);
    void Add(const PTCLD_POINT& p);
    // A point of that colour (0x00BBGGRR) and intensity 0.
    void Add(const CXYZ0& p, std::uint32_t colorRef);
    // Selects or clears a point; a point read from a cloud of the model's set selects or
    // clears its cell in that cloud too, since the model's Delete acts on the cloud's own
    // selection.
    void SetSelected(std::size_t index, bool selected);
    // The points added next (AddFromCloud) are block `block` of cloud `index` of `set`.
    void BeginSourceBlock(CPtCldSet& set, std::int32_t index, std::uint32_t block);
    // A point of the current source block, `bit` its cell in the block's selection bits.
    void AddFromCloud(const PTCLD_POINT& p, std::uint32_t bit);

    std::uint64_t CountPoints() const override { return xyz_.size() / 3; }
    void SetDisplayStep(int step) override { step_ = step < 1 ? 1 : step; }
    int GetDisplayStep() const override { return step_; }
    bool GetExtent(CXYZ0& min, CXYZ0& max) const override;
    int GetCloudCount() const override { return int(clouds_.size()); }
    std::string GetCloudLayer(int cloud) const override;
    void GetIntensityRange(int cloud, float& max, float& min) const override;
    // Every (step x step)-th point: a list of points thins as a scan grid thinned by the step
    // in both directions would.
    std::uint64_t CountStepPoints() const override;
    void Recolor(const std::function<std::uint32_t(const PTCLD_POINT&, int)>& color) override;
    std::uint64_t DrawRange(const CXYZ0& origin, std::uint64_t first,
                            std::uint64_t count) const override;
    std::uint64_t GetSelectedCount() const override { return selectedCount_; }
    void GetSelectedPoints(std::uint64_t first, std::uint64_t max,
                           std::vector<CXYZ0>& out) const override;

    // ---- blocks (random layout: one row, a column per point)
    CPtCldBlockSource* Blocks() override { return this; }
    bool IsCloudShown(int cloud) const override;
    std::uint32_t GetBlockCount(int cloud) const override;
    bool GetBlockBox(int cloud, std::uint32_t block, CXYZ0& min, CXYZ0& max) const override;
    bool HasFlaggedPoints(int cloud) const override;
    void WalkBlock(int cloud, std::uint32_t block, int accessMode, const Visit& visit) override;
    bool GetBlockPoint(int cloud, std::uint32_t block, std::int32_t row, std::int32_t column,
                       PTCLD_POINT& out) const override;
    void SelectBlock(int cloud, std::uint32_t block, bool selected) override;
    std::uint64_t CountSelectedInCloud(int cloud) const override;
    void ToggleBlockPoint(int cloud, std::uint32_t block, std::int32_t row,
                          std::int32_t column) override;
    void SetBlockPointFlag(int cloud, std::uint32_t block, std::int32_t column, bool flag) override;
    void SetBlockFlags(int cloud, std::uint32_t block, bool flag) override;
    void SelectBlockPoint(int cloud, std::uint32_t block, std::int32_t column) override;
    bool IsPointFlagged(std::uint64_t index) const override {
        return flags_.empty() || (index < flags_.size() && flags_[index] != 0);
    }
    void SetDrawAccessMode(int mode) override { drawMode_ = mode; }
    bool IsSelected(std::size_t index) const {
        return index < selected_.size() && selected_[index] != 0;
    }
    // The global index of a block's point; false outside.
    bool BlockPointIndex(int cloud, std::uint32_t block, std::int32_t column,
                         std::size_t& index) const;
    PTCLD_POINT PointAt(std::size_t index) const;

    // Draws the whole set at the display step in the points' own colours (a bare reference).
    void Draw(const CXYZ0& origin, float pointSize) const;
    // The vertex and colour arrays (x, y, z floats from Anchor(); RGBA bytes), for programs
    // that draw them themselves.
    const std::vector<float>& Coordinates() const { return xyz_; }
    const std::vector<std::uint32_t>& DisplayColors() const { return display_; }
    const CXYZ0& Anchor() const { return anchor_; }

private:
    struct Block {
        std::size_t first = 0, end = 0;  // its points' indices
        CXYZ0 min, max;
    };
    struct Cloud {
        std::size_t first = 0;  // index of its first point
        std::string layer;
        float minIntensity = 0.0f, maxIntensity = 0.0f;
        bool any = false;
        std::vector<Block> blocks;
    };
    // A run of points read from one block of a cloud of the model's set.
    struct Source {
        std::size_t first = 0;  // index of its first point
        std::int32_t index = 0;
        const void* cloud = nullptr;  // compared only: a cloud the set dropped is not reached
        std::uint32_t block = 0;
    };
    const Block* FindBlock(int cloud, std::uint32_t block) const;
    void SelectInSource(std::size_t index, bool selected);
    std::size_t Stride() const { return std::size_t(step_) * std::size_t(step_); }

    CXYZ0 anchor_;
    CXYZ0 min_, max_;
    std::vector<float> xyz_;
    std::vector<std::uint32_t> own_;      // the points' own colours, 0x00BBGGRR
    std::vector<std::uint32_t> display_;  // colours of the colour mode, read by GL as RGBA
    std::vector<float> intensity_;
    std::vector<std::uint8_t> selected_;  // empty while nothing is selected
    std::vector<std::uint8_t> flags_;     // area-clip flags; empty while all are set
    int drawMode_ = 0;
    mutable std::vector<std::uint32_t> drawIndices_;  // the flagged points of a range
    std::uint64_t selectedCount_ = 0;
    std::vector<Cloud> clouds_;
    int step_ = 1;
    CPtCldSet* sourceSet_ = nullptr;
    std::vector<Source> sources_;
    std::vector<std::uint32_t> sourceBits_;  // per point its cell; kNoSource for none
    static constexpr std::uint32_t kNoSource = 0xFFFFFFFFu;
};

// Reads the clouds of a model's cloud list ("PTCLDLIST_1.00"; names relative to the model
// folder or absolute) into `out`, each on its layer, every point through the cloud's walk
// (its alignment applied). Clouds that do not open or that the list marks hidden are
// skipped; false when the list cannot be read or no cloud gave points.
bool LoadModelClouds(const std::string& listPath, const std::string& modelFolder,
                     CGLPointArray& out);
// The same from the clouds a model keeps open in its set (which holds their files locked),
// each on the layer it is named after; only the clouds the set shows.
bool LoadSetClouds(CPtCldSet& set, CGLPointArray& out);
