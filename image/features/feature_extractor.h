// Feature points of an 8-bit grey image: branch points and corners of its edge lines,
// the free ends of open edge lines and the break points of a polygon fitted to each line.
//
// Input images are row-major, one byte a pixel, rows of exactly width bytes, top row
// first. Every result point is in input-image pixels: the working-image pixel at column j,
// row i is reported as (r*j + 1, r*i + 1), r being the reduction factor.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "image/features/label_edge.h"
#include "image/features/pixel_point.h"
#include "platform/base/array.h"

// A pixel block of width x height elements; Alloc zero-fills, failure returns 0.
template <class T>
class CImageBuffer {
public:
    CImageBuffer() = default;
    virtual ~CImageBuffer() { Free(); }
    CImageBuffer(const CImageBuffer&) = delete;
    CImageBuffer& operator=(const CImageBuffer&) = delete;

    int Alloc(int width, int height);
    void Free();

    int width = 0;
    int height = 0;
    int count = 0;
    T* pixels = nullptr;
};

using CbImage = CImageBuffer<uint8_t>;
using CwImage = CImageBuffer<uint16_t>;

class CExtractFP {
public:
    CExtractFP();
    virtual ~CExtractFP();
    CExtractFP(const CExtractFP&) = delete;
    CExtractFP& operator=(const CExtractFP&) = delete;

    // Runs the extraction on image (read only). minEdge / 10 is the edge-strength factor:
    // an edge line is kept when its summed gradient reaches that many times the strongest
    // gradient. reduce is the block size of the working image (1, 2 or 4), integerMode
    // selects the all-integer gradient and angle arithmetic, reuse repeats only the late
    // steps on the previous run's data when reduce and integerMode are unchanged.
    // 0 on success, 1 on failure; a failed run leaves the arrays as they were.
    int MainEFP(const uint8_t* image, int width, int height, int reuse, int minEdge, int reduce,
                int integerMode);
    // With the flag set, results go to four arrays (branch points to FeaturePoints,
    // corners, end points and polygon break points to their own) instead of one.
    void SetColorRslt(int on) { colorResult_ = on; }
    // Frees all buffers but the working image; a later reuse run then fails.
    void Empty();
    // Paint the last results into an 8-bit image of the input size; both return true.
    bool MakeResultImg(uint8_t* image, int width, int height, int edgeValue, int pointValue,
                       int drawEdges) const;
    bool MakeResultImgV2(uint8_t* image, int width, int height, int edgeValue, int featureValue,
                         int cornerValue, int endValue, int vecValue, int drawEdges) const;

    platform::Array<CPoint> FeaturePoints;
    platform::Array<CPoint> CornerPoints;
    platform::Array<CPoint> EndPoints;
    platform::Array<CPoint> VecPoints;

    // Read-only views for inspection: working size and buffers (null when not allocated).
    int WorkWidth() const { return workWidth_; }
    int WorkHeight() const { return workHeight_; }
    const uint8_t* WorkImage() const { return work_.pixels; }
    const uint8_t* EdgeImage() const { return edge_.pixels; }
    const uint8_t* MarkImage() const { return mark_.pixels; }
    int GradientThreshold() const { return gradThreshold_; }
    bool RetryDone() const { return retryDone_ != 0; }
    bool Reused() const { return reuse_ != 0; }

    // Brightness helpers, public because they are plain functions of a buffer.
    // StretchHist stretches the grey range to 0..255 and returns the new integer mean;
    // ConvGamma maps every pixel through the rounded gamma curve.
    static int StretchHist(uint8_t* image, int width, int height, uint8_t table[256]);
    static void ConvGamma(uint8_t* image, int width, int height, uint8_t table[256], double gamma);
    // Integer square roots: rounded and floored.
    static int sqrt2(int64_t n);
    static int sqrt3(int64_t n);
    // Direction class (0, 45, 90 or 135) of the gradient terms; floating and integer.
    static int CalcDeg4d(int gx, int gy);
    static int CalcDeg4dIs(int gx, int gy);
    // Angle in whole degrees whose table cosine first falls below dot / norm.
    int acos2(int64_t dot, int64_t norm) const;

private:
    // The working-size pixels the smoothing starts from (the input itself at full size);
    // null on failure.
    const uint8_t* MakeProcImg(const uint8_t* image, int width, int height);
    static void MakeReSizeImg(const uint8_t* source, int sourceRow, int sourceHeight,
                              uint8_t* target, int targetWidth, int targetHeight, int block);
    bool AllocImgMem();
    bool AutoCorrectBrit(const uint8_t* image, uint8_t table[256]) const;
    static void StretchTable(int lo, int hi, uint8_t table[256]);
    static void GammaTable(double gamma, uint8_t table[256]);
    static void PseudoGauss(const uint8_t* source, uint8_t* image, int width, int height,
                            const uint8_t* table);
    bool ExtFP();
    bool ReExtFP();
    void DetectEdge(const uint8_t* image, int width, int height, uint8_t* edge, uint8_t* mark);
    bool DetectEdgeRC(int width, int height, uint8_t* edge, uint8_t* mark);
    void ThinAndMarkBranches(int width, int height, uint8_t* edge, uint8_t* mark);
    static void Thinning8c(uint8_t* image, int width, int height);
    void DetectBP(uint8_t* edge, int width, int height, uint8_t* mark);
    bool DetectCorner(uint8_t* edge, int width, int height, uint8_t* mark);
    void MarkCorner(uint8_t* mark, int width, int height, int k, int angle);
    void SetDirectCode(int rowLength);
    void CalcCorner(int label, int k, int angle, uint8_t* mark, int value);
    int SchInitCode(CPoint p, int label) const;
    bool SchStartPos(int label, CPoint& start) const;
    bool SchNextPos(CPoint& p, int& dir, int label) const;
    int CalcDegV2(const CPoint* x, int k) const;
    int CalcDegV3(const CPoint* x, int k) const;
    void RmvEPc(uint8_t* mark, int width, int height, int passes);
    void RmvCornMark(int value, double ratio);
    bool RemoveShortEdge(uint8_t* edge, int width, int height, double factor);
    bool AllocIntgData(int count);
    void DeleteIntgData();
    void RemoveEdgeDirV3();
    static int SubDirCode(CPoint a, CPoint b, CPoint c);
    void SetFeaturePoint();
    bool CheckAroundLab(int x, int y) const;
    bool CheckAroundBP(const uint8_t* mark, int x, int y, int value) const;
    void SetVecPoint(double tolerance);
    CPoint ToInput(CPoint working) const {
        return CPoint{reduce_ * working.x + 1, reduce_ * working.y + 1};
    }

    int workWidth_ = 0;
    int workHeight_ = 0;
    CbImage work_;
    CbImage edge_;
    CbImage mark_;
    CbImage saved_;
    CwImage magnitude_;

    int reduce_ = 1;
    int prevReduce_ = 1;
    int minEdge_ = 50;
    int prevMinEdge_ = 50;
    int integer_ = 0;
    int prevInteger_ = 0;
    int reuse_ = 0;

    int gradThreshold_ = 20;
    int cornerK_ = 3;
    int cornerAngle_ = 40;
    double edgeFactor_ = 2.0;

    int offsets_[8] = {};
    std::unique_ptr<int64_t[]> labelSums_;
    int maxMagnitude_ = 0;
    int cornerMinLength_ = 4;
    int retryThreshold_ = 15;
    int initialThreshold_ = 20;
    int retryEnabled_ = 0;
    double retryRatio_ = 2.5;
    int retryDone_ = 0;

    CLabelingEdge labeller_;
    int labelLimit_ = 100000;
    int acosTable_[181] = {};
    int colorResult_ = 0;
};
