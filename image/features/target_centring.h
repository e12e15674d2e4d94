// Centre of a circular target in a small grey window by intensity moments. Shared by
// SceneWeaver's target commands and Lensfit's target measurement, so this library
// depends on nothing but the standard library.
//
// Window coordinates: column x from the left, row y from the top; a pixel's centre lies
// half a pixel inside it, so the single bright pixel (4, 4) has its centre at (4.5, 4.5).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class CMoment {
public:
    // darkTarget: the target is darker than its background. unitWeight: every selected
    // pixel weighs 1 instead of its grey value. percentage: threshold position between
    // the window's extremes (50 = half way).
    CMoment(int width, int height, int darkTarget, int unitWeight, int percentage);
    virtual ~CMoment() = default;

    int Width() const { return width_; }
    int Height() const { return height_; }
    // The window's pixels (width x height, row-major), filled by the caller.
    uint8_t* GetWindow() { return pixels_.data(); }
    const uint8_t* GetWindow() const { return pixels_.data(); }
    // Copies the window whose top-left pixel is (left, top) out of a row-major grey image.
    // False (window untouched) when the window does not lie inside the image.
    bool LoadWindow(const uint8_t* image, int imageWidth, int imageHeight, int left, int top);

    // Centre over the whole window. 0 for a flat window or when no pixel is selected.
    int FindCentre(double& x, double& y) const;
    // Centre inside the circle inscribed in the window, counting only pixels joined to the
    // seed pixel by a straight line of target pixels; the polarity comes from the window's
    // centre pixel. 0 on a contrast below 5 (or below minRange when that is larger), a seed
    // outside the window or no selection.
    int FindCentreCircular(int seedX, int seedY, double& x, double& y, int minRange = 5) const;

private:
    int width_;
    int height_;
    int dark_;
    int unitWeight_;
    int percentage_;
    std::vector<uint8_t> pixels_;
};
