/*
 * Turns an edge image into numbered chains and then into ordered point lists. Label writes the
 * label map, CollectStats derives counts, boxes and end points from it, and TraceChain needs both,
 * so they are called in that order; a new Label discards the statistics. The labelling walk and
 * the trace follow the same turning rule, but the first stops at labelled pixels while the second
 * marks nothing and relies on the pixel count and the stored end points.
 */
#include "image/features/label_edge.h"

#include <cstring>
#include <new>

#include "image/features/sparse_scan.h"

namespace {

// Raster neighbour order of a loop's second end point: left, up-left, up, up-right,
// right, down-right, down, down-left.
constexpr int kLoopNeighbourOrder[8] = {7, 6, 5, 4, 3, 2, 1, 0};

// Turns running out of memory into false and gives the storage back, so calls can be joined with
// || and stop at the first failure.
template <class T>
bool Allocate(std::vector<T>& v, size_t n, const T& fill) {
    try {
        v.assign(n, fill);
        return true;
    } catch (const std::bad_alloc&) {
        std::vector<T>().swap(v);
        return false;
    }
}

}  // namespace

// Swapping with a temporary releases the memory, whereas clear() would keep the capacity.
void CLabelingEdge::FreeStats() {
    std::vector<int>().swap(count_);
    std::vector<int>().swap(minX_);
    std::vector<int>().swap(maxX_);
    std::vector<int>().swap(minY_);
    std::vector<int>().swap(maxY_);
    std::vector<int>().swap(endFlag_);
    std::vector<CPoint>().swap(end1_);
    std::vector<CPoint>().swap(end2_);
}

void CLabelingEdge::Reset() {
    std::vector<int32_t>().swap(map_);
    FreeStats();
    width_ = 0;
    height_ = 0;
    highest_ = 0;
}

int CLabelingEdge::WalkAndLabel(const uint8_t* edge, int x, int y, int dir, int label, int box[4]) {
    const size_t w = static_cast<size_t>(width_);
    map_[y * w + x] = label;
    box[0] = box[1] = x;
    box[2] = box[3] = y;
    int count = 1;
    for (;;) {
        int found = -1;
        // Seven of the eight directions are tried, leaving out the one leading straight back.
        // After a step right (3), dir becomes (3 + 5) & 7 = 0 and the search covers 0 to 6,
        // omitting 7, left. Each step that continues labels a pixel that had no chain label, so
        // the walk must end.
        for (int k = 0; k < 7; ++k) {
            int e = (dir + k) & 7;
            int nx = x + kDx[e], ny = y + kDy[e];
            if (IsInterior(nx, ny) && edge[ny * w + nx] != 0) {
                found = e;
                break;
            }
        }
        if (found < 0)
            break;
        x += kDx[found];
        y += kDy[found];
        int32_t& cell = map_[y * w + x];
        // A labelled pixel closes a loop (or meets another chain): the walk ends there.
        if (cell >= kFirstLabel)
            break;
        cell = label;
        ++count;
        if (x < box[0])
            box[0] = x;
        if (x > box[1])
            box[1] = x;
        if (y < box[2])
            box[2] = y;
        if (y > box[3])
            box[3] = y;
        dir = (found + 5) & 7;
    }
    return count;
}

int CLabelingEdge::Label(const uint8_t* edge, int width, int height, int minLength) {
    // The map of an earlier labelling is cleared in place: a new block would cost its
    // pages' first touch again.
    FreeStats();
    width_ = 0;
    height_ = 0;
    highest_ = 0;
    if (edge == nullptr || width <= 0 || height <= 0) {
        std::vector<int32_t>().swap(map_);
        return 0;
    }
    try {
        map_.resize(static_cast<size_t>(width) * height);
    } catch (const std::bad_alloc&) {
        std::vector<int32_t>().swap(map_);
        return 0;
    }
    // resize keeps the old contents of elements that already existed, so the labels of the
    // previous image have to be wiped here.
    std::memset(map_.data(), 0, map_.size() * sizeof(int32_t));
    width_ = width;
    height_ = height;
    minLength_ = minLength;
    const size_t w = static_cast<size_t>(width);

    int next = kFirstLabel;
    // Keeps or drops the chain just walked. With minLength 5, a chain of 6 pixels stays and one of
    // 5 is rewritten to kDropped within its box. next then stays the same, and rewriting first
    // keeps the old pixels out of the next chain with that number.
    auto finish = [&](int count, const int box[4]) {
        if (count > minLength_) {
            ++next;
            return;
        }
        for (int yy = box[2]; yy <= box[3]; ++yy)
            for (int xx = box[0]; xx <= box[1]; ++xx)
                if (map_[yy * w + xx] == next)
                    map_[yy * w + xx] = kDropped;
    };

    // Open chains, each from its first end point in raster order.
    for (int y = 1; y < height - 1; ++y) {
        ForEachSetByte(edge + y * w, 1, width - 1, [&](int x) {
            size_t p = y * w + x;
            if (map_[p] != 0)
                return;
            // This counts neighbours in the outermost rows and columns too, but a walk may not
            // enter them. If the single neighbour lies there, dir stays 7, the walk finds nothing
            // and the chain has one pixel.
            int neighbours = 0;
            for (int d = 0; d < 8; ++d)
                neighbours += edge[(y + kDy[d]) * w + (x + kDx[d])] != 0;
            if (neighbours != 1)
                return;
            int dir = 7;
            for (int d = 0; d < 8; ++d) {
                int nx = x + kDx[d], ny = y + kDy[d];
                if (IsInterior(nx, ny) && edge[ny * w + nx] != 0) {
                    dir = d;
                    break;
                }
            }
            int box[4];
            int count = WalkAndLabel(edge, x, y, dir, next, box);
            finish(count, box);
        });
    }
    // Loops: whatever is still unlabelled.
    for (int y = 1; y < height - 1; ++y) {
        ForEachSetByte(edge + y * w, 1, width - 1, [&](int x) {
            // This pass has to come second: a walk begun in the middle of an open chain would
            // follow one arm and leave the other to a separate label.
            if (map_[y * w + x] != 0)
                return;
            int box[4];
            int count = WalkAndLabel(edge, x, y, 0, next, box);
            finish(count, box);
        });
    }
    // With no chain kept, next is still 2 and highest_ becomes 1, so loops from kFirstLabel to
    // highest_ do not run.
    highest_ = next - 1;
    return 1;
}

int CLabelingEdge::CollectStats(int labelLimit) {
    FreeStats();
    if (map_.empty() || labelLimit < highest_ + 1)
        return 0;
    const size_t n = static_cast<size_t>(highest_) + 1;
    if (!Allocate(count_, n, 0) || !Allocate(minX_, n, width_ - 1) || !Allocate(maxX_, n, 0) ||
        !Allocate(minY_, n, height_ - 1) || !Allocate(maxY_, n, 0) || !Allocate(endFlag_, n, 0) ||
        !Allocate(end1_, n, CPoint{}) || !Allocate(end2_, n, CPoint{})) {
        FreeStats();
        return 0;
    }
    for (int l = 0; l < kFirstLabel && l < static_cast<int>(n); ++l)
        minX_[l] = minY_[l] = 0;

    const size_t w = static_cast<size_t>(width_);
    for (int y = 1; y < height_ - 1; ++y) {
        const int32_t* row = &map_[y * w];
        ForEachLabelFrom(row, 1, width_ - 1, kFirstLabel, [&](int x) {
            int l = row[x];
            if (x < minX_[l])
                minX_[l] = x;
            if (x > maxX_[l])
                maxX_[l] = x;
            if (y < minY_[l])
                minY_[l] = y;
            if (y > maxY_[l])
                maxY_[l] = y;
            ++count_[l];
            int same = 0;
            for (int d = 0; d < 8; ++d)
                same += map_[(y + kDy[d]) * w + (x + kDx[d])] == l;
            if (same != 1)
                return;
            endFlag_[l] = 1;
            // Labelled pixels have x of at least 1, so x == 0 means that no end point is stored
            // yet.
            if (end1_[l].x == 0)
                end1_[l] = CPoint{x, y};
            else
                end2_[l] = CPoint{x, y};
        });
    }
    // A loop starts at its first pixel in raster order; its second point is the first
    // neighbour of the same label, so a walk round the loop ends there.
    for (int l = kFirstLabel; l <= highest_; ++l) {
        // What remains has no end point: loops, but also a chain of a single pixel, whose second
        // point stays (0, 0).
        if (endFlag_[l] != 0 || count_[l] == 0)
            continue;
        bool found = false;
        for (int y = minY_[l]; y <= maxY_[l] && !found; ++y) {
            for (int x = minX_[l]; x <= maxX_[l]; ++x) {
                if (map_[y * w + x] != l)
                    continue;
                end1_[l] = CPoint{x, y};
                // No pixel of the loop lies left of or above its first one, so the first hit here
                // is right, down-right, down or down-left, in that order. TraceChain tries these
                // the other way round and leaves by the opposite arm. For (2,1), (1,2), (2,3),
                // (3,2) the second point is (3,2), and the trace reaches it last.
                for (int d : kLoopNeighbourOrder) {
                    if (map_[(y + kDy[d]) * w + (x + kDx[d])] == l) {
                        end2_[l] = CPoint{x + kDx[d], y + kDy[d]};
                        break;
                    }
                }
                found = true;
                break;
            }
        }
    }
    return 1;
}

int CLabelingEdge::TraceChain(int label) {
    current_ = label;
    if (label < kFirstLabel || label > highest_ || count_.empty())
        return 0;
    const int n = count_[label];
    if (n < 1 || !Allocate(points_, static_cast<size_t>(n), CPoint{}))
        return 0;
    const CPoint start = end1_[label];
    if (start.x == 0 || start.y == 0)
        return 0;
    const size_t w = static_cast<size_t>(width_);
    const bool open = endFlag_[label] != 0;

    int x = start.x, y = start.y;
    int dir = 0;
    if (open) {
        dir = 7;
        for (int d = 0; d < 8; ++d) {
            if (map_[(y + kDy[d]) * w + (x + kDx[d])] == label) {
                dir = d;
                break;
            }
        }
    }
    int stored = 0;
    points_[stored++] = start;
    const CPoint second = end2_[label];
    // The trace does not mark visited pixels, so the pixel count is what stops it if a loop misses
    // its second point.
    while (stored < n) {
        int found = -1;
        for (int k = 0; k < 7; ++k) {
            int e = (dir + k) & 7;
            if (map_[(y + kDy[e]) * w + (x + kDx[e])] == label) {
                found = e;
                break;
            }
        }
        if (found < 0)
            break;
        x += kDx[found];
        y += kDy[found];
        points_[stored++] = CPoint{x, y};
        dir = (found + 5) & 7;
        if (!open && x == second.x && y == second.y) {
            points_.resize(static_cast<size_t>(stored));
            return stored == n ? 1 : 0;
        }
    }
    // Cuts off the unused (0, 0) entries. An open chain that stops early still counts as success,
    // while a loop must have stored all n points.
    points_.resize(static_cast<size_t>(stored));
    return open || stored == n ? 1 : 0;
}
