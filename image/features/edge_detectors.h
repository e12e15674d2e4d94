// Edge detectors of the Canny kind and a Hough line detector on 8-bit grey buffers
// (row-major, rows of exactly width bytes, top row first). Pixel coordinates: x from
// the left, y from the top.
#pragma once

#include <cstddef>
#include <cstdint>

// Derivative-of-Gaussian gradients with interpolated non-maximum suppression.
class CEdgeDetector {
public:
    CEdgeDetector() = default;
    // halfSize: kernel half size r (the kernel is (2r+1)^2); low, high: thresholds, as
    // multiples of the image's noise level or, in absolute mode, as magnitudes.
    void SetParams(int halfSize, float sigma, float low, float high, int passes);
    // 0: thresholds relative to the noise level; 1: absolute.
    void SetThresholdMode(int mode) { thresholdMode_ = mode; }
    // Replaces the image by its edges: 255 at edges, 0 elsewhere, or with overlay set 255
    // painted over the image. thinning 2 removes corner and isolated edge pixels, 1 only
    // corner pixels that were weak, 0 nothing. 1 on success, 0 (image unchanged) when
    // memory runs out.
    int Run(uint8_t* image, int width, int height, int thinning, int overlay);

    float LowThreshold() const { return effectiveLow_; }
    float HighThreshold() const { return effectiveHigh_; }
    float NoiseLevel() const { return noise_; }

private:
    int thresholdMode_ = 0;
    int halfSize_ = 4;
    float sigma_ = 1.0f;
    float low_ = 1.2f;
    float high_ = 1.5f;
    int passes_ = 15;
    float effectiveLow_ = 0.0f;
    float effectiveHigh_ = 0.0f;
    float noise_ = 0.0f;
};

// Integer Sobel gradients; can estimate its own threshold from the image's noise.
class CCannyEdge {
public:
    CCannyEdge() { Init(); }
    // Defaults: thresholds 0, 15 hysteresis passes, thinning on, 0/255 output.
    void Init();
    // outputMode 0: 0/255 edge image (interior pixels); 1: edges painted 255 over the input.
    int SetParams(int low, int high, int passes, int thinning, int outputMode);
    // The rounded noise level of the gradient (the edge pre-pass takes it as the low
    // threshold and twice it as the high one); -1 when memory runs out.
    int EstimateThreshold(const uint8_t* image, int width, int height);
    // 1, or 0 (image unchanged) when memory runs out.
    int Detect(uint8_t* image, int width, int height);

    int LastEstimate() const { return estimate_; }

private:
    int width_ = 0;
    int height_ = 0;
    int low_ = 0;
    int high_ = 0;
    int passes_ = 15;
    int thinning_ = 1;
    int outputMode_ = 0;
    int estimate_ = 0;
};

// The dominant straight line of a 0/255 mask: y = slope * x + intercept in pixels.
class CHoughLine {
public:
    // Votes every 255 pixel into a (distance, angle) accumulator of 0.1 degree steps, then
    // replaces the mask by the strongest line (255 on it, 0 elsewhere). 1 when a peak of
    // more than 9 votes was found; 0 otherwise, the mask then cleared. A vertical line
    // (angle 0) is never reported.
    int Detect(uint8_t* mask, int width, int height);

    double Slope() const { return slope_; }
    double Intercept() const { return intercept_; }

private:
    double slope_ = 0.0;
    double intercept_ = 0.0;
};

// The dominant line of a 0/255 mask as y = slope * x + intercept, the mask left holding only
// that line; false (mask cleared) when there is none.
bool HoughDominantLine(uint8_t* mask, int width, int height, double& slope, double& intercept);
