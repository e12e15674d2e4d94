// Least-squares matching of a small window of a reference image in a search image, on
// 8-bit grey buffers (row-major, rows of exactly width bytes, top row first).
//
// A window pixel at column offset k and row offset i from the window centre lies, for a
// search position (X, Y), at x' = a11 k + a12 i + sx + X, y' = a21 k + a22 i + sy + Y in the
// search image. The search window's grey values are brought to the template's mean and
// deviation before every step.
#pragma once

#include <cstdint>

#include "image/features/pixel_point.h"

// The affine shape of a matched window.
struct CAffineShape {
    double a11 = 1.0;  // x-scale
    double a12 = 0.0;  // x-shear by row
    double sx = 0.0;   // x-shift
    double a21 = 0.0;  // y-shear by column
    double a22 = 1.0;  // y-scale
    double sy = 0.0;   // y-shift
};

class CLsmMatcher {
public:
    static constexpr int kMaxWindow = 61;
    // Returns nonzero to go on.
    using ProgressCallback = int (*)(void* user, int percent);

    CLsmMatcher() { Reset(); }

    void Reset();
    // Always 1. The buffers are not owned.
    int SetImages(const uint8_t* reference, int refWidth, int refHeight, const uint8_t* search,
                  int searchWidth, int searchHeight);
    // Template window (2a+1) x (2b+1) with a = width/2, b = height/2; start grid
    // (2c+1) x (2d+1) with c = searchWidth/2, d = searchHeight/2. 0 when a window side
    // exceeds 61, a size is negative, or an image cannot hold the window.
    int SetWindows(CPoint templateSize, int searchWidth, int searchHeight);
    void SetInitialAffine(double a11, double a12, double sx, double a21, double a22, double sy);
    void SetProgressCallback(ProgressCallback callback, void* user) {
        callback_ = callback;
        callbackUser_ = user;
    }
    void SetMinContrast(int contrast) { minContrast_ = contrast; }
    void SetGreyRange(int lowest, int highest) {
        lowGrey_ = lowest;
        highGrey_ = highest;
    }

    // Six-parameter match from every start of the grid around start; 1 with the template
    // centre's matched position in the search image.
    int SearchAffine(CPoint reference, CPoint start, double& outX, double& outY);
    // Three-parameter match (a11, a12, sx) from the starts on start's row; outY = start.y.
    int SearchAlongRow(CPoint reference, CPoint start, double& outX, double& outY);
    // Whole-pixel grey-difference search along start's row.
    int SearchDifferenceRow(CPoint reference, CPoint start, double& outX, double& outY);

    const CAffineShape& Affine() const { return affine_; }
    double Residual() const { return residual_; }
    int Cancelled() const { return cancelled_; }
    int HalfWidth() const { return a_; }
    int HalfHeight() const { return b_; }
    int SearchHalfWidth() const { return c_; }
    int SearchHalfHeight() const { return d_; }

private:
    bool LoadTemplate(CPoint p);
    bool Bilinear(const uint8_t* image, int width, int height, double x, double y,
                  double& value) const;
    bool WindowStatistics(int count);
    bool ResampleAffine(double X, double Y);
    bool ResampleWithGradients(double X, double Y);
    bool ResampleRow(double X, double Y);
    bool RadiometricFit();
    void ApplyRadiometry(double* buffer, int count) const;
    bool InGreyRange(double v) const { return v >= lowGrey_ && v <= highGrey_; }
    // 1 converged, 0 iteration limit or failure.
    int MatchAffine(double X, double Y, double& outX, double& outY);
    int MatchAlongRow(double X, double Y, double& outX, double& outY);
    bool DifferenceAt(double X, double Y, double& residual);

    int minContrast_ = 0;
    int lowGrey_ = 1;
    int highGrey_ = 254;
    CAffineShape affine_;
    double residual_ = 0.0;
    const uint8_t* ref_ = nullptr;
    int refWidth_ = 0;
    int refHeight_ = 0;
    const uint8_t* search_ = nullptr;
    int searchWidth_ = 0;
    int searchHeight_ = 0;
    int a_ = 0;
    int b_ = 0;
    int c_ = 0;
    int d_ = 0;
    CAffineShape initial_;
    int iterationLimit_ = 20;
    double templateMean_ = 0.0;
    double templateDev_ = 0.0;
    double windowMean_ = 0.0;
    double windowDev_ = 0.0;
    double gain_ = 1.0;
    double offset_ = 0.0;
    double bestSum_ = 0.0;
    uint8_t template_[kMaxWindow * kMaxWindow] = {};
    double window_[kMaxWindow * kMaxWindow] = {};
    double windowX_[kMaxWindow * kMaxWindow] = {};
    double windowY_[kMaxWindow * kMaxWindow] = {};
    ProgressCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;
    int cancelled_ = 0;
};
