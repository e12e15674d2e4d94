// The search of point clouds under a window point, block by block: a block is visited only
// when the window rectangle of its box (its eight corners projected) contains the point, so
// the work grows with the blocks under the cursor, not with the cloud. The clouds come
// through CPtCldBlockSource: the cloud files' own walk (CPtCldExBlocks) or points in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "core/geometry/xyz.h"
#include "pointcloud/point_record.h"

class CPtCldEx;

// Clouds as blocks of points with their boxes.
class CPtCldBlockSource {
public:
    virtual ~CPtCldBlockSource() = default;
    virtual int GetCloudCount() const = 0;
    virtual bool IsCloudShown(int cloud) const = 0;
    virtual std::uint32_t GetBlockCount(int cloud) const = 0;
    // False for a block without points.
    virtual bool GetBlockBox(int cloud, std::uint32_t block, CXYZ0& min, CXYZ0& max) const = 0;
    // Flagged points of the cloud (its area-clip flags); any point for a source without flags.
    virtual bool HasFlaggedPoints(int /*cloud*/) const { return true; }
    // Walks the points of a block at the display step; access mode 0 all points, 1 the
    // flagged ones only. `visit` gets the point and its row and column in the block and
    // returns false to stop.
    using Visit = std::function<bool(const PTCLD_POINT& p, std::int32_t row, std::int32_t column)>;
    virtual void WalkBlock(int cloud, std::uint32_t block, int accessMode, const Visit& visit) = 0;
};

// Projects a model point to the window: x right, y down (pixels), depth 0..1; false when it
// does not project.
using CloudProjector =
    std::function<bool(double x, double y, double z, double& wx, double& wy, double& depth)>;

struct CloudWindowRect {
    double left = 0.0, top = 0.0, right = -1.0, bottom = -1.0;
    bool Contains(double x, double y) const {
        return x >= left && x <= right && y >= top && y <= bottom;
    }
    bool IsValid() const { return left <= right && top <= bottom; }
};

// The window rectangle of a box; false when none of its corners projects.
bool BoxWindowRect(const CXYZ0& min, const CXYZ0& max, const CloudProjector& project,
                   CloudWindowRect& rect);

struct CloudPickQuery {
    int x = 0, y = 0;                 // the window point (pixels, y down)
    int width = 0, height = 0;        // the client rectangle a point must lie in
    std::int64_t maxDistance2 = 100;  // squared window distance accepted (px^2)
    bool flaggedOnly = false;         // the area clip is on: flagged points only
    CloudProjector project;
    // The clip volume's test; empty: every point passes.
    std::function<bool(const PTCLD_POINT&)> accept;
};

struct CloudPickHit {
    int cloud = -1;
    std::uint32_t block = 0;
    std::int32_t row = -1, column = -1;
    std::int64_t distance2 = 0;
    double depth = 0.0;
    PTCLD_POINT point;
    // Blocks and points looked at, for the benchmarks and tests.
    std::uint64_t blocksWalked = 0, pointsTested = 0;
};

// The point nearest the window point (integer parts of its window coordinates) among those
// within the squared distance; a tie goes to the smaller depth. False when none.
bool FindNearestCloudPoint(CPtCldBlockSource& source, const CloudPickQuery& query,
                           CloudPickHit& hit);

// Calls `visit` for every point of the blocks under the window point that passes the query's
// flag and clip tests (the distance is not looked at).
void ForEachPointUnder(CPtCldBlockSource& source, const CloudPickQuery& query,
                       const std::function<void(const PTCLD_POINT&, int cloud)>& visit);

// The clouds of the model's files through their walk (alignment, display step, clip box).
class CPtCldExBlocks : public CPtCldBlockSource {
public:
    explicit CPtCldExBlocks(std::vector<CPtCldEx*> clouds) : clouds_(std::move(clouds)) {}
    int GetCloudCount() const override { return int(clouds_.size()); }
    bool IsCloudShown(int cloud) const override;
    std::uint32_t GetBlockCount(int cloud) const override;
    bool GetBlockBox(int cloud, std::uint32_t block, CXYZ0& min, CXYZ0& max) const override;
    bool HasFlaggedPoints(int cloud) const override;
    void WalkBlock(int cloud, std::uint32_t block, int accessMode, const Visit& visit) override;

private:
    std::vector<CPtCldEx*> clouds_;
};
