// Point matching between two images through their image pyramids, coarse to fine, and the
// automatic surface measurement of an epipolar image pair on the same driver.
//
// A pyramid is a vector of images: level 0 the full image, level k reduced by 2^k (see
// BuildImagePyramid). The caller owns the pyramids; the driver keeps 8-bit grey copies of
// their levels when asked to, and one set of matching parameters per level.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/xyz.h"
#include "image/matching/lsm_matcher.h"
#include "image/raster/dib.h"

class CPolyline;
class CTin;
namespace platform {
class ProgressSink;
}

using CImagePyramid = std::vector<CDibEx>;

// Level 0 is a copy of image; level k is level k-1 halved by block averaging, while the
// smaller side of the next level is at least minSide pixels. False for an empty image.
bool BuildImagePyramid(const CDib& image, CImagePyramid& pyramid, int minSide = 15);

// Bilinear shift of a byte block by (fx, fy) of a pixel: target(x, y) is the source at
// (x + fx, y + fy), rounded and clamped to 0..255, for x < width - 1 and y < height - 1;
// the last column and row of target are not written.
void ShiftResample(double fx, double fy, int width, int height, const uint8_t* source,
                   uint8_t* target);

// The grey values of rect of an 8- or 24-bit image, row by row (palette indices looked up);
// false when rect leaves the image or is empty.
bool CutGreyBlock(const CDib& dib, const DibRect& rect, std::vector<uint8_t>& block);

// The back-match test of the least-squares point matcher: the point matched back into the
// first image may lie at most this many pixels from where it started, in x and in y.
inline constexpr double kBackMatchTolerance = 2.0;
inline bool BackMatchAccepted(double dx, double dy) {
    return !(dx > kBackMatchTolerance || dx < -kBackMatchTolerance || dy > kBackMatchTolerance ||
             dy < -kBackMatchTolerance);
}

class CAreaMatcher {
public:
    static constexpr int kMaxLevels = 20;

    // What a surface run receives from the stereo document.
    struct SurfaceInput {
        int modeFlag1 = 1;
        int modeFlag2 = 0;  // also requests the edge pre-pass
        int baseStep = 10;  // finest grid spacing, pixels
        const CPolyline* region = nullptr;
        const std::vector<CXYZ>* firstPoints = nullptr;
        const std::vector<CXYZ>* secondPoints = nullptr;
        const std::vector<CPolyline>* polylines = nullptr;
    };

    CAreaMatcher() { Reset(); }
    ~CAreaMatcher() = default;
    CAreaMatcher(const CAreaMatcher&) = delete;
    CAreaMatcher& operator=(const CAreaMatcher&) = delete;

    void Reset();
    // Stores both pyramids; with copy, every level of both as 8-bit grey. Always 1.
    int SetPyramids(const CImagePyramid* pyramid0, const CImagePyramid* pyramid1, int copy);
    int HasLevelCopies() const;
    // Per-level search sizes for a column parallax range.
    void SetSearchRange(int minParallax, int maxParallax);

    // Least-squares match of (refX, refY) of image 0 into image 1 starting at (x, y), all in
    // full-resolution pixels, checked by matching back when back is set.
    int MatchPointLsm(int templateWidth, int templateHeight, int searchWidth, int searchHeight,
                      double refX, double refY, double& x, double& y, int back);
    // The same by multi-window correlation with back-matching.
    int MatchPointCorr(int windowWidth, int windowHeight, int searchWidth, int searchHeight,
                       double refX, double refY, double& x, double& y);

    // The least-squares matcher's cancel callback: 0 once the sink's cancel was pressed.
    static int IsCancelledCallback(void* progress, int ignored);

    // Surface runs on an epipolar pair (see surface_measure.cpp). Grid points come back in
    // out as stereo points: x left column, y row, z right column; selected 1 = rejected.
    int MeasureSurfaceCorr(const SurfaceInput& in, std::vector<CXYZ>& out);
    int MeasureSurfaceLsm(const SurfaceInput& in, std::vector<CXYZ>& out);
    // For a pair whose rows do not correspond exactly: the mean row parallax (right row
    // minus left row), measured on the grid; the points carry their own in v.
    int CheckParallax(const SurfaceInput& in, std::vector<CXYZ>& out, double& rowParallax);
    // Least squares with a known row parallax.
    int MeasureSurfaceLsmY(const SurfaceInput& in, std::vector<CXYZ>& out, double rowParallax);

    // ---- settings
    void SetProgress(platform::ProgressSink* progress) { progress_ = progress; }
    void SetTemplateSize(int level, int width, int height);
    void SetMinSimilarity(int level, double value);
    void SetMinContrast(double contrast) { minContrast_ = contrast; }
    void SetGreyRange(int lowest, int highest) {
        lowGrey_ = lowest;
        highGrey_ = highest;
    }
    void SetRefine(int refine) { refine_ = refine; }
    void SetForwardShape(const CAffineShape& shape) { forward_ = shape; }
    void SetBackwardShape(const CAffineShape& shape) { backward_ = shape; }

    // ---- state
    int LevelCount() const { return levelCount_; }
    int Cancelled() const { return cancelled_; }
    int ParallaxRange() const { return parallaxRange_; }
    CPoint TemplateSize(int level) const { return templateSize_[level]; }
    CPoint SearchSize(int level) const { return searchSize_[level]; }
    double MinSimilarity(int level) const { return minSimilarity_[level]; }
    const CAffineShape& ForwardShape() const { return forward_; }
    const CAffineShape& BackwardShape() const { return backward_; }
    const std::vector<uint8_t>& LevelCopy(int image, int level) const {
        return grey_[image][level];
    }
    CPoint LevelSize(int image, int level) const { return greySize_[image][level]; }
    const std::vector<uint8_t>& EdgeImage() const { return edge_; }
    // Diagnostics of the last point match: the text of a rejected back match.
    const std::string& LastMessage() const { return message_; }

private:
    friend class CSurfaceRun;
    void FreeLevelCopies();
    // Grey block of rect of level image; false when rect leaves it.
    bool CutBlock(int image, int level, const DibRect& rect, std::vector<uint8_t>& block) const;
    bool EdgePrepass();

    const CImagePyramid* pyramid_[2] = {nullptr, nullptr};
    std::vector<uint8_t> grey_[2][kMaxLevels];
    CPoint greySize_[2][kMaxLevels] = {};
    std::vector<uint8_t> edge_;
    std::vector<uint8_t> extra_;
    CPoint templateSize_[kMaxLevels] = {};
    CPoint searchSize_[kMaxLevels] = {};
    double minSimilarity_[kMaxLevels] = {};
    int levelCount_ = 0;
    double minContrast_ = 0.0;
    int lowGrey_ = 1;
    int highGrey_ = 254;
    int parallaxRange_ = 0;
    int refine_ = 1;
    int cancelled_ = 0;
    CAffineShape forward_;
    CAffineShape backward_;
    platform::ProgressSink* progress_ = nullptr;
    std::string message_;
};
