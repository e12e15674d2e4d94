// Small operators on 8-bit grey buffers (row-major, rows of exactly width bytes): Gaussian
// smoothing and the region operators of target detection on 0/255 masks.
#pragma once

#include <cstddef>
#include <cstdint>

class CGaussFilter {
public:
    // Smooths the image in place with an (unnormalised) Gaussian of the given sigma over
    // an n x n kernel, n = ceil(2.5 sigma) * 2 + 1; pixels nearer than n/2 to a border keep
    // their values. 1 on success; 0 (image untouched) when memory runs out or sigma is not
    // positive.
    int Smooth(uint8_t* image, int width, int height, double sigma);

    int KernelSize() const { return size_; }

private:
    int size_ = 0;
    int width_ = 0;
    int height_ = 0;
    double sigma_ = 0.0;
};

// Copies the mask into target and gives every 8-connected region of 255 pixels its own
// label 100, 101, ... (raster order of first pixels). 0 on success; -1 when more than 155
// regions exist, the target then holding the labels given so far. count receives the
// number of labels used.
int LabelRegions(const uint8_t* source, uint8_t* target, int width, int height, int& count);
// Sets (x, y) to value and spreads value over every 255 pixel 8-connected to a pixel of
// that value. A seed outside the image changes nothing.
void FloodFillValue(uint8_t* image, int width, int height, int x, int y, uint8_t value);
// Number of pixels equal to value and their bounding box (inclusive). With none, the box
// stays (width, 0) in x and (height, 0) in y.
int FindValueBoundingBox(const uint8_t* image, int width, int height, uint8_t value, int& minX,
                         int& maxX, int& minY, int& maxY);
// Interior pixels of target take the source pixel, or 0 (erode) / 255 (dilate) when one of
// the eight neighbours in the source is 0 / 255. The outermost rows and columns of target
// are not written.
void Erode8(const uint8_t* source, uint8_t* target, int width, int height);
// The same over the four edge neighbours only.
void Erode4(const uint8_t* source, uint8_t* target, int width, int height);
void Dilate8(const uint8_t* source, uint8_t* target, int width, int height);
