// Matching single points between two images of one scene taken at different scales (the
// wide-angle and telephoto cameras of an imaging instrument): the finer image is reduced to
// the common scale, both get pyramids, and each point is matched coarse to fine by
// least squares, the window shape carried from one call to the next.
#pragma once

#include "image/matching/area_matcher.h"

class CTMatch2 {
public:
    CTMatch2() = default;
    virtual ~CTMatch2();
    CTMatch2(const CTMatch2&) = delete;
    CTMatch2& operator=(const CTMatch2&) = delete;

    // scale: pixels per unit of angle of each image. 0 for a missing image or a scale that
    // is not positive.
    int SetImages(const CDib* image0, const CDib* image1, double scale0, double scale1,
                  int pyramid);
    // Levels 1.. of a pyramid from its level 0, while the smaller side stays >= 15.
    static void BuildPyramid(CImagePyramid& pyramid);
    // Points in the pixels of the images as passed to SetImages.
    int Match(int ignored, int back, int templateWidth, int templateHeight, int searchWidth,
              int searchHeight, double refX, double refY, double estX, double estY, double& outX,
              double& outY);

    const CImagePyramid& Pyramid(int image) const { return pyramid_[image]; }
    double Factor(int image) const { return factor_[image]; }
    const CAffineShape& ForwardShape() const { return forward_; }
    const CAffineShape& BackwardShape() const { return backward_; }
    // The window shapes the next Match starts from (one per image of the pair).
    void SetShapes(const CAffineShape& forward, const CAffineShape& backward) {
        forward_ = forward;
        backward_ = backward;
    }

private:
    CImagePyramid pyramid_[2];
    double scale_[2] = {1.0, 1.0};
    double factor_[2] = {1.0, 1.0};
    CAffineShape forward_;
    CAffineShape backward_;
};
