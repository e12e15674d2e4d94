/*
 * Brings two images of different scale to a common one, builds optional pyramids from them and
 * matches single points between them. SetImages has to succeed before Match, which converts the
 * caller's coordinates to the reduced images, hands the work to a fresh CAreaMatcher and converts
 * the result back. The pyramids and reduction factors persist between calls, and so do the two
 * window shapes, which a successful match updates for the next one.
 */
#include "image/matching/pyramid_match.h"

#include <algorithm>
#include <cmath>

CTMatch2::~CTMatch2() {
    pyramid_[0].clear();
    pyramid_[1].clear();
}

int CTMatch2::SetImages(const CDib* image0, const CDib* image1, double scale0, double scale1,
                        int pyramid) {
    if (!image0 || !image1 || image0->IsEmpty() || image1->IsEmpty() || !(scale0 > 0.0) ||
        !(scale1 > 0.0))
        return 0;
    for (CImagePyramid& p : pyramid_) {
        p.clear();
        p.resize(1);
    }
    scale_[0] = scale0;
    scale_[1] = scale1;
    factor_[0] = factor_[1] = 1.0;
    bool ok = true;
    if (scale0 > scale1) {
        // The image with more pixels per angle is reduced by the ratio: scales of 200 and 100 give
        // image 0 a factor of 2, while image 1 keeps 1.
        factor_[0] = scale0 / scale1;
        ok = pyramid_[0][0].ResampleBoxFilter(image0, factor_[0], factor_[0]) &&
             pyramid_[1][0].CopyFrom(image1, true, 0);
    } else if (scale0 < scale1) {
        factor_[1] = scale1 / scale0;
        ok = pyramid_[1][0].ResampleBoxFilter(image1, factor_[1], factor_[1]) &&
             pyramid_[0][0].CopyFrom(image0, true, 0);
    } else {
        ok = pyramid_[0][0].CopyFrom(image0, true, 0) && pyramid_[1][0].CopyFrom(image1, true, 0);
    }
    if (!ok) {
        // Empty pyramids make Match return 0, so a half-prepared pair is not used.
        pyramid_[0].clear();
        pyramid_[1].clear();
        return 0;
    }
    if (pyramid) {
        BuildPyramid(pyramid_[0]);
        BuildPyramid(pyramid_[1]);
    }
    return 1;
}

void CTMatch2::BuildPyramid(CImagePyramid& pyramid) {
    if (pyramid.empty())
        return;
    pyramid.resize(1);
    int count = 1;
    // Counts the halvings that keep the smaller side at 15 or more: 240 gives 120, 60, 30 and 15,
    // hence five levels with level 0.
    for (int c = std::min(pyramid[0].Width(), pyramid[0].Height()) / 2; c >= 15; c /= 2)
        ++count;
    for (int k = 1; k < count; ++k) {
        CDibEx level;
        // A failed reduction ends the pyramid early, and the levels made so far remain.
        if (!level.ShrinkByInteger(&pyramid[k - 1], 2))
            return;
        pyramid.push_back(std::move(level));
    }
}

int CTMatch2::Match(int, int back, int templateWidth, int templateHeight, int searchWidth,
                    int searchHeight, double refX, double refY, double estX, double estY,
                    double& outX, double& outY) {
    if (pyramid_[0].empty() || pyramid_[1].empty() || !(scale_[0] > 0.0) || !(scale_[1] > 0.0) ||
        !(factor_[0] > 0.0) || !(factor_[1] > 0.0) || templateWidth < 1 || templateHeight < 1 ||
        searchWidth <= 0 || searchHeight <= 0)
        return 0;
    // From here on positions are in reduced pixels: with a factor of 2, column 301 becomes 150.5
    // and is then rounded to 151.
    double rx = refX / factor_[0];
    double ry = refY / factor_[0];
    double ex = estX / factor_[1];
    double ey = estY / factor_[1];
    auto inside = [](double x, double y, const CDib& level) {
        return x >= 1 && y >= 1 && static_cast<int>(x) < level.Width() &&
               static_cast<int>(y) < level.Height();
    };
    if (!inside(rx, ry, pyramid_[0][0]) || !inside(ex, ey, pyramid_[1][0]))
        return 0;
    rx = std::round(rx);
    ry = std::round(ry);
    ex = std::round(ex);
    ey = std::round(ey);
    CAreaMatcher driver;
    driver.Reset();
    driver.SetMinContrast(1.0);
    driver.SetGreyRange(0, 255);
    driver.SetRefine(1);
    driver.SetPyramids(&pyramid_[0], &pyramid_[1], 0);
    driver.SetForwardShape(forward_);
    driver.SetBackwardShape(backward_);
    if (!driver.MatchPointLsm(templateWidth, templateHeight, searchWidth, searchHeight, rx, ry, ex,
                              ey, back))
        return 0;
    outX = ex * factor_[1];
    outY = ey * factor_[1];
    // Reached on success only, so a failed match leaves the last good shapes as the next start.
    forward_ = driver.ForwardShape();
    backward_ = driver.BackwardShape();
    return 1;
}
