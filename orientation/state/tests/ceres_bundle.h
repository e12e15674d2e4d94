// An independent bundle solver for the tests and the benchmark: Ceres on the same observation
// equations as CBundleAdjust with camera model 0 (image points weighted by their pixel
// precision, control points as weighted coordinate observations), from the same start values.
#pragma once

#include "orientation/state/orientation.h"

namespace statetest {

struct CeresBundleResult {
    bool converged = false;
    int iterations = 0;
    double finalCost = 0.0;  // 1/2 of the weighted square sum of the residuals
};

// Adjusts the oriented images and the points that CBundleAdjust would adjust (mark > 0, seen
// in two oriented images, or in one for a control point) of a copy of the state's values and
// writes them back into `state` (centres, angles, rotations, points). Sparse Schur solver.
CeresBundleResult CeresBundle(COrientation& state, int maxIterations = 50);

}  // namespace statetest
