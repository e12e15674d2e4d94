// Orientation states loaded from generated scenes the way the model document loads them:
// one camera, images in pixel mode, control points and lengths in metres scaled by 1000.
#pragma once

#include <string>
#include <vector>

#include "orientation/state/orientation.h"
#include "tests/support/scene.h"

namespace statetest {

inline constexpr double kPixel = 0.005;  // mm per pixel
inline constexpr double kScale = 1000.0;

// The scene's camera: its principal distance, the principal point in the middle of the
// format, pixels of kPixel mm.
CCamera SceneCamera(const testsupport::Scene& scene);

// Reset, the camera, every image with its photo points as pixel points, the control points
// and lengths scaled by 1000, then UpdateAll. Pairs are left to the caller.
void Load(COrientation& state, const testsupport::Scene& scene, const std::vector<CXYZ>& control,
          const std::vector<CLength>& lengths = {});

// Every image pair (a < b) into the pair list, by image file names.
void AddAllPairs(COrientation& state);

// A ground point in the state's units: scaled and reduced by the state's origin.
CXYZ ToState(const COrientation& state, const CXYZ& ground);

// Gives every image of the state its true orientation from the scene (flag 1).
void OrientFromScene(COrientation& state, const testsupport::Scene& scene);

// Largest residual of the best 3D similarity that carries `model` onto `truth`, matched by
// name, relative to the extent of the truth; -1 when the fit fails.
double SimilarityMisfit(const std::vector<CXYZ>& model, const std::vector<CXYZ>& truth);

// Largest distance, in metres, between the state's image centres and the truth.
double CentreError(const COrientation& state, const testsupport::Scene& scene);
// Largest angle difference, in radians, between the state's image angles and the truth.
double AngleError(const COrientation& state, const testsupport::Scene& scene);
// Largest distance, in metres, of the determined object points from the truth; the count of
// determined points in `count`.
double PointError(const COrientation& state, const testsupport::Scene& scene, int* count = nullptr);

}  // namespace statetest
