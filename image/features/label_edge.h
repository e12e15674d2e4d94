// Labelling of a thinned two-valued edge image into 8-connected chains, per-label
// statistics and ordered chain walks.
//
// Coordinates are pixel columns and rows from the top-left pixel. Only interior pixels
// (columns 1 .. width-2, rows 1 .. height-2) are ever labelled, so every walk stays at
// least one pixel inside the image and never reads outside it.
//
// Directions 0 to 7 run down-left, down, down-right, right, up-right, up, up-left, left.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image/features/pixel_point.h"

class CLabelingEdge {
public:
    // Label map values: 0 background or not labelled, 1 pixel of a dropped chain,
    // 2 and up a chain's label.
    static constexpr int kDropped = 1;
    static constexpr int kFirstLabel = 2;

    CLabelingEdge() = default;
    virtual ~CLabelingEdge() = default;
    CLabelingEdge(const CLabelingEdge&) = delete;
    CLabelingEdge& operator=(const CLabelingEdge&) = delete;

    // Labels the non-zero pixels of the edge image (row-major, rows of exactly width
    // bytes): open chains from their end points first, then loops. A chain of at most
    // minLength pixels is dropped (label 1) and its label number handed on. 1 on
    // success, 0 when a size is not positive or memory runs out.
    int Label(const uint8_t* edge, int width, int height, int minLength);
    // Fills pixel counts, bounding boxes and end points of labels 0 .. highest.
    // 0 when labelLimit < highest + 1, no image was labelled or memory runs out.
    int CollectStats(int labelLimit);
    // Walks the chain of a label into the point list: an open chain from its first end
    // point, a loop from its first pixel in raster order. 1 on success.
    int TraceChain(int label);
    // Frees the label map and statistics; width, height and the highest label become 0.
    // The point list stays.
    void Reset();

    int Width() const { return width_; }
    int Height() const { return height_; }
    int HighestLabel() const { return highest_; }
    int CurrentLabel() const { return current_; }
    int MinLength() const { return minLength_; }

    // Label map (width x height), or null before labelling.
    int32_t* LabelMap() { return map_.empty() ? nullptr : map_.data(); }
    const int32_t* LabelMap() const { return map_.empty() ? nullptr : map_.data(); }
    int LabelAt(int x, int y) const { return map_[static_cast<size_t>(y) * width_ + x]; }
    void SetLabelAt(int x, int y, int label) { map_[static_cast<size_t>(y) * width_ + x] = label; }

    // Statistics, valid after CollectStats for labels 0 .. HighestLabel().
    bool HasStats() const { return !count_.empty(); }
    int PixelCount(int label) const { return count_[label]; }
    void SetPixelCount(int label, int count) { count_[label] = count; }
    bool HasEnds(int label) const { return endFlag_[label] != 0; }
    CPoint FirstEnd(int label) const { return end1_[label]; }
    CPoint SecondEnd(int label) const { return end2_[label]; }
    int MinX(int label) const { return minX_[label]; }
    int MaxX(int label) const { return maxX_[label]; }
    int MinY(int label) const { return minY_[label]; }
    int MaxY(int label) const { return maxY_[label]; }

    // Points of the last trace in walking order.
    const std::vector<CPoint>& Points() const { return points_; }

    // Neighbour steps of direction d (0 .. 7).
    static constexpr int kDx[8] = {-1, 0, 1, 1, 1, 0, -1, -1};
    static constexpr int kDy[8] = {1, 1, 1, 0, -1, -1, -1, 0};

private:
    bool IsInterior(int x, int y) const {
        return x >= 1 && y >= 1 && x <= width_ - 2 && y <= height_ - 2;
    }
    // Labels the chain reached from (x, y) and returns its pixel count; the bounding box
    // goes to the out parameters.
    int WalkAndLabel(const uint8_t* edge, int x, int y, int dir, int label, int box[4]);
    void FreeStats();

    int current_ = 0;
    std::vector<CPoint> points_;
    int width_ = 0;
    int height_ = 0;
    std::vector<int32_t> map_;
    std::vector<int> count_, minX_, maxX_, minY_, maxY_, endFlag_;
    std::vector<CPoint> end1_, end2_;
    int minLength_ = 5;
    int highest_ = 0;
};
