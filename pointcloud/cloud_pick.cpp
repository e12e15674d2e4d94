/*
 * Finds the cloud points under a window point in two stages. First the box of a block is projected
 * and the block is dropped unless its window rectangle holds the point; then the remaining blocks
 * are walked point by point. Both searches share the first stage and differ in what they do with a
 * point: one keeps the best hit, the other passes the point on. CPtCldExBlocks feeds them from
 * CPtCldEx objects, which it holds by plain pointer, so those must outlive it, and its walks move
 * the clouds' own read position.
 */
#include "pointcloud/cloud_pick.h"

#include <algorithm>
#include <cmath>

#include "pointcloud/cloud.h"

bool BoxWindowRect(const CXYZ0& min, const CXYZ0& max, const CloudProjector& project,
                   CloudWindowRect& rect) {
    // The default rectangle has its right edge left of its left edge, so it contains no point if
    // the function returns false.
    rect = CloudWindowRect();
    bool any = false;
    // The three bits of k choose min or max for x, y and z: k = 5 takes max.x, min.y and max.z.
    // Corners that do not project are skipped, so the rectangle spans just those that do.
    for (int k = 0; k < 8; ++k) {
        double wx = 0.0, wy = 0.0, depth = 0.0;
        if (!project((k & 1) ? max.x : min.x, (k & 2) ? max.y : min.y, (k & 4) ? max.z : min.z, wx,
                     wy, depth))
            continue;
        if (!any) {
            rect.left = rect.right = wx;
            rect.top = rect.bottom = wy;
            any = true;
        } else {
            rect.left = std::min(rect.left, wx);
            rect.right = std::max(rect.right, wx);
            rect.top = std::min(rect.top, wy);
            rect.bottom = std::max(rect.bottom, wy);
        }
    }
    return any;
}

namespace {

// The blocks of the shown clouds whose window rectangle holds the query's point.
template <typename Fn>
void ForEachBlockUnder(CPtCldBlockSource& source, const CloudPickQuery& query, Fn&& fn) {
    for (int c = 0; c < source.GetCloudCount(); ++c) {
        if (!source.IsCloudShown(c) || (query.flaggedOnly && !source.HasFlaggedPoints(c)))
            continue;
        const std::uint32_t blocks = source.GetBlockCount(c);
        for (std::uint32_t b = 0; b < blocks; ++b) {
            CXYZ0 min, max;
            CloudWindowRect rect;
            // The order matters: the box is filled by GetBlockBox before it is projected, and the
            // rectangle before it is tested.
            if (!source.GetBlockBox(c, b, min, max) ||
                !BoxWindowRect(min, max, query.project, rect) || !rect.Contains(query.x, query.y))
                continue;
            fn(c, b);
        }
    }
}

}  // namespace

bool FindNearestCloudPoint(CPtCldBlockSource& source, const CloudPickQuery& query,
                           CloudPickHit& hit) {
    hit = CloudPickHit();
    // The accepted distance is the starting best, so a point farther away can't win and no
    // separate limit test is needed.
    std::int64_t best = query.maxDistance2;
    double bestDepth = 0.0;
    bool found = false;
    ForEachBlockUnder(source, query, [&](int c, std::uint32_t b) {
        ++hit.blocksWalked;
        source.WalkBlock(
            c, b, query.flaggedOnly ? 1 : 0,
            [&](const PTCLD_POINT& p, std::int32_t row, std::int32_t column) {
                ++hit.pointsTested;
                // Returning true goes on with the next point; this search doesn't stop a walk
                // early, since a nearer point may still follow.
                if (query.accept && !query.accept(p))
                    return true;
                double wx = 0.0, wy = 0.0, depth = 0.0;
                if (!query.project(p.x, p.y, p.z, wx, wy, depth) || depth < 0.0 || depth > 1.0 ||
                    wx < 0.0 || wy < 0.0 || wx >= query.width || wy >= query.height)
                    return true;
                // The casts drop the fraction, matching the whole pixels of the query: for a query
                // at (100, 50) a point at (103.9, 54.2) gives 3 and 4, so d2 = 25. Negative
                // coordinates were turned away above.
                const std::int64_t dx = std::int64_t(wx) - query.x, dy = std::int64_t(wy) - query.y;
                const std::int64_t d2 = dx * dx + dy * dy;
                // Until something is found, bestDepth means nothing, so a first point exactly at
                // the limit (10 pixels with the default 100) is taken whatever its depth. After
                // that an equal distance needs a smaller depth.
                if (d2 < best || (d2 == best && (!found || depth < bestDepth))) {
                    best = d2;
                    bestDepth = depth;
                    found = true;
                    hit.cloud = c;
                    hit.block = b;
                    hit.row = row;
                    hit.column = column;
                    hit.distance2 = d2;
                    hit.depth = depth;
                    hit.point = p;
                }
                return true;
            });
    });
    return found;
}

void ForEachPointUnder(CPtCldBlockSource& source, const CloudPickQuery& query,
                       const std::function<void(const PTCLD_POINT&, int cloud)>& visit) {
    // Points are not projected here, so the visitor also gets points of these blocks that lie away
    // from the cursor.
    ForEachBlockUnder(source, query, [&](int c, std::uint32_t b) {
        source.WalkBlock(c, b, query.flaggedOnly ? 1 : 0,
                         [&](const PTCLD_POINT& p, std::int32_t, std::int32_t) {
                             if (!query.accept || query.accept(p))
                                 visit(p, c);
                             return true;
                         });
    });
}

bool CPtCldExBlocks::IsCloudShown(int cloud) const {
    // An index out of range and a null entry both count as not shown, which lets the other methods
    // rely on this test before they use the pointer.
    return cloud >= 0 && cloud < int(clouds_.size()) && clouds_[size_t(cloud)] &&
           clouds_[size_t(cloud)]->m_shown != 0;
}

std::uint32_t CPtCldExBlocks::GetBlockCount(int cloud) const {
    // With 0 for a hidden or unknown cloud, the test block >= GetBlockCount(cloud) in GetBlockBox
    // and WalkBlock refuses such a cloud too.
    return IsCloudShown(cloud) ? clouds_[size_t(cloud)]->GetBlockCount() : 0;
}

bool CPtCldExBlocks::GetBlockBox(int cloud, std::uint32_t block, CXYZ0& min, CXYZ0& max) const {
    if (block >= GetBlockCount(cloud))
        return false;
    CPtCldEx& c = *clouds_[size_t(cloud)];
    if (c.GetPointCount(block) == 0)
        return false;
    // The stored corners are in the scanner's frame: the box in the model is that of the
    // eight aligned corners.
    CXYZ0 bmax, bmin;
    c.GetBlockExtent(block, bmax, bmin);
    bool any = false;
    for (int k = 0; k < 8; ++k) {
        PTCLD_POINT corner;
        corner.x = (k & 1) ? bmax.x : bmin.x;
        corner.y = (k & 2) ? bmax.y : bmin.y;
        corner.z = (k & 4) ? bmax.z : bmin.z;
        // A rotation can make any of the eight corners the outermost one, so all of them are
        // aligned and compared rather than just the two stored ones. A corner without a result is
        // left out.
        const PTCLD_POINT* q = c.ApplyAlignment(&corner);
        if (!q)
            continue;
        if (!any) {
            min = max = CXYZ0(q->x, q->y, q->z);
            any = true;
        } else {
            min = CXYZ0(std::min(min.x, q->x), std::min(min.y, q->y), std::min(min.z, q->z));
            max = CXYZ0(std::max(max.x, q->x), std::max(max.y, q->y), std::max(max.z, q->z));
        }
    }
    return any;
}

bool CPtCldExBlocks::HasFlaggedPoints(int cloud) const {
    return IsCloudShown(cloud) && clouds_[size_t(cloud)]->GetFlaggedCount(~0u) > 0;
}

void CPtCldExBlocks::WalkBlock(int cloud, std::uint32_t block, int accessMode, const Visit& visit) {
    if (block >= GetBlockCount(cloud))
        return;
    CPtCldEx& c = *clouds_[size_t(cloud)];
    // The access mode belongs to the cloud and outlasts this walk, so it is saved here and put
    // back at the end, also when the visitor stops early.
    const std::int32_t mode = c.GetAccessMode();
    c.SetAccessMode(accessMode);
    for (const PTCLD_POINT* p = c.GetFirstPoint(block, 1); p; p = c.GetNextPoint(block, 1)) {
        std::uint32_t at = 0;
        std::int32_t row = 0, column = 0;
        // The position is that of the point just fetched, so it has to be read before the loop
        // moves on.
        c.GetCurrentPosition(at, row, column);
        if (!visit(*p, row, column))
            break;
    }
    c.SetAccessMode(mode);
}
