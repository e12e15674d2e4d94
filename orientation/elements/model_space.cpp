/*
 * Keeps one model's points and carries coordinates both ways through its similarity; scale,
 * centre, translation and the two rotations have to agree, and both directions refuse to work
 * until oriented is positive.
 */
#include "orientation/elements/model_space.h"

void CMdlSpace::Reset() {
    name.clear();
    reserved = 0;
    constraint = 0;
    kind = kRigid;
    stationPoint.Clear();
    backsightPoint.Clear();
    instrumentOffset.Clear();
    points.clear();
    weights.clear();
    scale = 1.0;
    rotation.SetIdentity();
    inverseRotation.SetIdentity();
    angles = CWPK();
    translation.Clear();
    oriented = 0;
    residuals.clear();
    residualRms.Clear();
    residualMax.Clear();
    backsightAngle = 0.0;
    centre.Clear();
}

// A return of 0 can also mean that no point had a name; the stored arrays are then emptied, unlike
// on a length mismatch.
int CMdlSpace::SetPoints(const std::vector<CXYZ>& newPoints, const std::vector<CXYZ>& newWeights) {
    if (newPoints.size() != newWeights.size())
        return 0;
    // The inputs may be this record's own arrays.
    std::vector<CXYZ> keptPoints, keptWeights;
    for (size_t i = 0; i < newPoints.size(); ++i) {
        if (newPoints[i].name.empty())
            continue;
        keptPoints.push_back(newPoints[i]);
        keptWeights.push_back(newWeights[i]);
    }
    points = std::move(keptPoints);
    weights = std::move(keptWeights);
    return static_cast<int>(points.size());
}

// With s = 2, C = (1, 0, 0), T = (10, 0, 0) and no rotation, x = 3 becomes 2 * (3 - 1) + 10 = 14;
// GroundToModel returns (14 - 10) / 2 + 1 = 3.
bool CMdlSpace::ModelToGround(const CXYZ& model, CXYZ& ground) const {
    if (oriented <= 0)
        return false;
    double x, y, z;
    rotation.Transform(model.x - centre.x, model.y - centre.y, model.z - centre.z, x, y, z);
    ground = model;
    ground.Set(scale * x + translation.x, scale * y + translation.y, scale * z + translation.z);
    return true;
}

bool CMdlSpace::GroundToModel(const CXYZ& ground, CXYZ& model) const {
    if (oriented <= 0 || scale == 0.0)
        return false;
    double x, y, z;
    inverseRotation.Transform(ground.x - translation.x, ground.y - translation.y,
                              ground.z - translation.z, x, y, z);
    model = ground;
    model.Set(x / scale + centre.x, y / scale + centre.y, z / scale + centre.z);
    return true;
}
