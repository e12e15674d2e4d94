// What the model view needs of the point clouds it shows: their number of points, the
// display step (every n-th point in each direction of a scan) and the drawing of the
// points at that step. CGLPointArray holds points in memory and draws them as one
// vertex array; the model's cloud files come in through the same interface.
#pragma once

#include <cstdint>
#include <vector>

#include "core/geometry/xyz.h"

class CGLCloudSet {
public:
    virtual ~CGLCloudSet() = default;
    // All points at display step 1.
    virtual std::uint64_t CountPoints() const = 0;
    virtual void SetDisplayStep(int step) = 0;
    virtual int GetDisplayStep() const = 0;
    // False for a set without points.
    virtual bool GetExtent(CXYZ0& min, CXYZ0& max) const = 0;
    // Draws the points at the display step with the current GL state, each as
    // (point - origin); a context is current.
    virtual void Draw(const CXYZ0& origin, float pointSize) const = 0;
};

// Points with colours in memory. Coordinates are kept as floats relative to the first
// point, so large survey coordinates keep their precision near the data.
class CGLPointArray : public CGLCloudSet {
public:
    void Reserve(std::size_t n);
    void Add(const CXYZ0& p, std::uint32_t colorRef);
    std::uint64_t CountPoints() const override { return colors_.size(); }
    void SetDisplayStep(int step) override { step_ = step < 1 ? 1 : step; }
    int GetDisplayStep() const override { return step_; }
    bool GetExtent(CXYZ0& min, CXYZ0& max) const override;
    // Draws every (step x step)-th point, unlit, in the points' own colours: a list of
    // points thins as a scan grid thinned by the step in both directions would.
    void Draw(const CXYZ0& origin, float pointSize) const override;

private:
    CXYZ0 anchor_;
    CXYZ0 min_, max_;
    std::vector<float> xyz_;
    std::vector<std::uint32_t> colors_;  // 0x00BBGGRR, read by GL as RGBA bytes
    int step_ = 1;
};
