// The automatic right mark of the stereo view: the image around the left mark is matched
// along the same epipolar row of the right image, starting from the current right mark, by
// the model's matching setup (cross-correlation or least-squares matching).
#pragma once

#include "core/geometry/xyz.h"

class CDib;

// The model's matching setup as the mark correlation reads it.
struct CMarkMatchSetup {
    static constexpr int kCrossCorrelation = 0, kLeastSquares = 1;
    int method = kLeastSquares;
    int templateSize = 15;
    int searchSize = 101;
    double varianceThreshold = 1.0;
};

// The half width and half height of the window cut around each mark: hw = (S + 2T) / 2,
// hh = 2T for cross-correlation and (T + 1) / 2 for least-squares matching. False for any
// other method.
bool MarkWindowHalfSize(const CMarkMatchSetup& setup, int& halfWidth, int& halfHeight);

// The outcome of one correlation of the mark.
struct CMarkCorrelation {
    // False when the correlation ended early: another method, a window reaching above the
    // top or below the bottom of an image, an empty window, no memory, a failed matcher
    // set-up.
    bool ran = false;
    // A match was accepted; only then is rightColumn the new right mark's column.
    bool found = false;
    double rightColumn = 0.0;
};

// Correlates the right mark for the left mark (epipolar pixels; columns and rows may be
// fractional) on the full-resolution images of both sides. The rows of the marks are not
// changed.
CMarkCorrelation CorrelateMarkPair(const CDib& left, const CDib& right, const CXYZ& leftMark,
                                   const CXYZ& rightMark, const CMarkMatchSetup& setup);
