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

// How Ceres is run: the tests compare minima with tight stopping tolerances; the benchmark
// runs Ceres as a user would, with its own default tolerances, and either Schur solver.
struct CeresBundleSettings {
    bool denseSchur = false;         // DENSE_SCHUR instead of SPARSE_SCHUR
    bool defaultTolerances = false;  // Ceres' defaults instead of the tests' tight ones
};

// Adjusts the oriented images and the points that CBundleAdjust would adjust (mark > 0, seen
// in two oriented images, or in one for a control point) of a copy of the state's values and
// writes them back into `state` (centres, angles, rotations, points).
CeresBundleResult CeresBundle(COrientation& state, int maxIterations = 50,
                              const CeresBundleSettings& settings = {});

}  // namespace statetest
