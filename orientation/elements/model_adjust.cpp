/*
 * Chains models through shared point names and adjusts their transformations and common points
 * together by iterated least squares. The chain's models and control feed BuildPointTable, which
 * rebuilds the point list and the index table; coordinates, marks and point weights have to be set
 * after it. Init then picks the oriented models and usable points and fixes the layout of the
 * unknowns, seven per model followed by three per point. Run linearises around the current values,
 * solves for corrections, repeats until the standard error settles, and only then writes back to
 * the chain. Both work on the same chain through a pointer that CModelAdjust does not own.
 */
#include "orientation/elements/model_adjust.h"

#include <cfloat>
#include <cmath>
#include <unordered_map>

#include "core/geometry/angles.h"
#include "lsq/least_squares.h"

namespace {

// A weight component at or below this counts as not observed, and each axis is tested by itself,
// so a point can take part in height alone or in plan alone.
constexpr double kWeightFloor = 1e-12;
// Holds a value firmly but not exactly: a misfit of 1e-4 in a constraint row adds 1e8 * 1e-8 = 1
// to the weighted sum of squares, as much as a misfit of 1 in a row of weight 1.
constexpr double kConstraintWeight = 1e8;

// Into (-pi, pi].
double Fold(double a) {
    // The remainder lies in [-pi, pi], so only the lower end has to be moved up. For example 3.5
    // becomes 3.5 - 6.283 = -2.783.
    a = std::remainder(a, 2.0 * kPi);
    return a <= -kPi ? a + 2.0 * kPi : a;
}

double Component(const CXYZ0& p, int k) {
    return k == 0 ? p.x : (k == 1 ? p.y : p.z);
}

void RowOf(const CRot& r, int k, double out[3]) {
    // Relies on the nine matrix elements lying row by row without gaps from r11 on; row k then
    // starts at element 3 * k. Reordering the members of CRot would break this.
    const double* m = &r.r11 + 3 * k;
    out[0] = m[0];
    out[1] = m[1];
    out[2] = m[2];
}

CXYZ0 Times(const CRot& r, const CXYZ0& v) {
    double x, y, z;
    r.Transform(v.x, v.y, v.z, x, y, z);
    return {x, y, z};
}

bool Levelled(int kind) {
    return kind == CMdlSpace::kLevelSimilarity || kind == CMdlSpace::kLevelRigid;
}

// Tested by exclusion: every kind except the two similarities has its scale held, including a kind
// added later.
bool ScaleHeld(int kind) {
    return kind != CMdlSpace::kSimilarity && kind != CMdlSpace::kLevelSimilarity;
}

}  // namespace

// --- CModelChain -----------------------------------------------------------------------------

void CModelChain::Reset() {
    name.clear();
    models.clear();
    sourceModels.clear();
    controlPoints.clear();
    controlWeights.clear();
    offset.Clear();
    points.clear();
    pointWeights.clear();
    controlResiduals.clear();
    controlResidualRms.Clear();
    controlResidualMax.Clear();
    pointTable.clear();
    modelCounts.clear();
}

int CModelChain::SetControlPoints(const std::vector<CXYZ>& newPoints,
                                  const std::vector<CXYZ>& weights) {
    controlPoints.clear();
    controlWeights.clear();
    // The lists are paired by index, so unequal lengths leave no usable pairing and both stay
    // empty.
    if (newPoints.size() != weights.size())
        return 0;
    controlPoints = newPoints;
    controlWeights = weights;
    return static_cast<int>(controlPoints.size());
}

int CModelChain::AddModel(const CMdlSpace& model) {
    // Names identify models in FindModel, which returns the first match, so a duplicate could
    // never be found.
    if (model.name.empty() || FindModel(model.name) >= 0)
        return -1;
    // Both arrays grow together, so an index means the same model in each. A new model also widens
    // the table rows, and the table look-ups return -1 until BuildPointTable runs again.
    sourceModels.push_back(model);
    models.push_back(model);
    return static_cast<int>(models.size()) - 1;
}

void CModelChain::BuildPointTable() {
    std::unordered_map<std::string, int> known;
    std::vector<std::unordered_map<std::string, int>> inModel(models.size());
    for (size_t k = 0; k < models.size(); ++k) {
        // A name that occurs twice in one model keeps its first index, because emplace does not
        // overwrite; the later point is not reached through the table.
        for (size_t j = 0; j < models[k].points.size(); ++j)
            inModel[k].emplace(models[k].points[j].name, static_cast<int>(j));
    }
    points.clear();
    modelCounts.clear();
    auto add = [&](const std::string& pointName, int count) {
        CXYZ p;
        p.name = pointName;
        known.emplace(pointName, static_cast<int>(points.size()));
        points.push_back(p);
        modelCounts.push_back(count);
    };
    for (size_t k = 0; k < models.size(); ++k) {
        for (const CXYZ& p : models[k].points) {
            if (known.count(p.name))
                continue;
            int count = 1;
            // Only later models need checking: had an earlier one held the name, it would already
            // be known. A point first met in model 0 and present again in model 2 gets count 2.
            for (size_t later = k + 1; later < models.size(); ++later)
                count += inModel[later].count(p.name) ? 1 : 0;
            add(p.name, count);
        }
    }
    for (const CXYZ& c : controlPoints) {
        if (!known.count(c.name))
            add(c.name, 0);
    }
    const int columns = Columns();
    // One row per point, with the control index in column 0 and the index in model k in column 1 +
    // k; -1 means absent. With three models a row has 4 entries, so point 2 in model 1 is entry 2
    // * 4 + 1 + 1 = 10.
    pointTable.assign(points.size() * columns, -1);
    for (size_t i = 0; i < points.size(); ++i) {
        int* row = &pointTable[i * columns];
        row[0] = FindControlPoint(points[i].name);
        for (size_t k = 0; k < models.size(); ++k) {
            if (auto it = inModel[k].find(points[i].name); it != inModel[k].end())
                row[1 + k] = it->second;
        }
    }
    // Rebuilding drops earlier point weights. They have to be filled in again before Init,
    // otherwise the control adds no observations.
    pointWeights.assign(points.size(), CXYZ());
}

int CModelChain::FindControlPoint(const std::string& pointName) const {
    if (pointName.empty())
        return -1;
    for (size_t i = 0; i < controlPoints.size(); ++i) {
        if (controlPoints[i].name == pointName)
            return static_cast<int>(i);
    }
    return -1;
}

int CModelChain::FindPoint(const std::string& pointName) const {
    if (pointName.empty())
        return -1;
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].name == pointName)
            return static_cast<int>(i);
    }
    return -1;
}

int CModelChain::FindModel(const std::string& modelName) const {
    if (modelName.empty())
        return -1;
    for (size_t i = 0; i < models.size(); ++i) {
        if (models[i].name == modelName)
            return static_cast<int>(i);
    }
    return -1;
}

int CModelChain::FindPointInModel(int model, const std::string& pointName) const {
    if (model < 0 || model >= static_cast<int>(models.size()) || pointName.empty())
        return -1;
    const std::vector<CXYZ>& list = models[model].points;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].name == pointName)
            return static_cast<int>(i);
    }
    return -1;
}

bool CModelChain::GetPoint(int index, CXYZ& point) const {
    if (index < 0 || index >= static_cast<int>(points.size()))
        return false;
    point = points[index];
    return true;
}

bool CModelChain::GetModelPoint(int model, int index, CXYZ& point) const {
    if (model < 0 || model >= static_cast<int>(models.size()) || index < 0 ||
        index >= static_cast<int>(models[model].points.size()))
        return false;
    point = models[model].points[index];
    return true;
}

int CModelChain::GetControlIndex(int point) const {
    // The size test catches a table that no longer fits the points or the number of models. It
    // does not notice replaced control points or renamed points, so the table must be rebuilt
    // after such changes.
    if (point < 0 || point >= static_cast<int>(points.size()) ||
        pointTable.size() != points.size() * Columns())
        return -1;
    return pointTable[static_cast<size_t>(point) * Columns()];
}

int CModelChain::GetIndexInModel(int point, int model) const {
    if (point < 0 || point >= static_cast<int>(points.size()) || model < 0 ||
        model >= static_cast<int>(models.size()) || pointTable.size() != points.size() * Columns())
        return -1;
    return pointTable[static_cast<size_t>(point) * Columns() + 1 + model];
}

int CModelChain::GetModelCount(int point) const {
    if (point < 0 || point >= static_cast<int>(modelCounts.size()))
        return 0;
    return modelCounts[point];
}

int CModelChain::CountOrientedModels() const {
    int count = 0;
    for (const CMdlSpace& m : models)
        count += m.oriented > 0 ? 1 : 0;
    return count;
}

// --- CModelAdjust ----------------------------------------------------------------------------

void CModelAdjust::Reset() {
    registration = nullptr;
    translations.clear();
    angles.clear();
    rotations.clear();
    points.clear();
    inverseScales.clear();
    maxIterations = 30;
    relativeChangeLimit = 0.01;
    standardErrorLimit = 1e-12;
    modelList.clear();
    pointList.clear();
    unknownCount = 0;
    modelCount = 0;
    pointCount = 0;
    firstModelColumn = 0;
    firstPointColumn = 0;
    redundancy = -1;
}

bool CModelAdjust::Init(CModelChain* chain) {
    // This also restores the iteration and convergence limits, so a caller's own limits must be
    // set between Init and Run.
    Reset();
    if (!chain)
        return false;
    registration = chain;
    const CModelChain& reg = *chain;
    for (size_t k = 0; k < reg.models.size(); ++k) {
        if (reg.models[k].oriented > 0)
            modelList.push_back(static_cast<int>(k));
    }
    for (size_t i = 0; i < reg.points.size(); ++i) {
        // A point without computed coordinates gives no starting value to linearise around.
        if (reg.points[i].mark <= 0)
            continue;
        int in = 0;
        // Counted over the oriented models only, unlike GetModelCount, which counts every model.
        for (int k : modelList)
            in += reg.GetIndexInModel(static_cast<int>(i), k) >= 0 ? 1 : 0;
        // A point seen in one model only, without control, would add three unknowns and at most
        // three observations, and so contribute nothing to the adjustment.
        if (in >= 2 || (in >= 1 && reg.GetControlIndex(static_cast<int>(i)) >= 0))
            pointList.push_back(static_cast<int>(i));
    }
    modelCount = static_cast<int>(modelList.size());
    pointCount = static_cast<int>(pointList.size());
    // Per model: lambda, three translations, three angles. Two similarity models sharing four
    // fully weighted points, three of them with full control, give 24 + 9 = 33 observations for 14
    // + 12 = 26 unknowns, a redundancy of 7.
    unknownCount = 7 * modelCount + 3 * pointCount;
    firstModelColumn = 0;
    firstPointColumn = 7 * modelCount;

    int observations = 0;
    auto above = [](const CXYZ& w) {
        return (w.x > kWeightFloor ? 1 : 0) + (w.y > kWeightFloor ? 1 : 0) +
               (w.z > kWeightFloor ? 1 : 0);
    };
    for (int i : pointList) {
        for (int k : modelList) {
            const int j = reg.GetIndexInModel(i, k);
            if (j >= 0 && j < static_cast<int>(reg.models[k].weights.size()))
                observations += above(reg.models[k].weights[j]);
        }
        if (i < static_cast<int>(reg.pointWeights.size()))
            observations += above(reg.pointWeights[i]);
    }
    for (int k : modelList) {
        const int kind = reg.models[k].kind;
        // Each constraint row counts as an observation: two for the level angles, one for the
        // scale. They must match the rows that Run adds.
        observations += Levelled(kind) ? 2 : 0;
        observations += ScaleHeld(kind) ? 1 : 0;
    }
    redundancy = observations - unknownCount;
    return modelCount > 0 && pointCount > 0 && redundancy > 0;
}

bool CModelAdjust::Run() {
    if (!registration || modelCount == 0 || pointCount == 0)
        return false;
    CModelChain& reg = *registration;
    // The lists hold indices taken in Init; the chain may have shrunk since, so they are checked
    // before use.
    for (int k : modelList) {
        if (k >= static_cast<int>(reg.models.size()))
            return false;
    }
    for (int i : pointList) {
        if (i >= static_cast<int>(reg.points.size()))
            return false;
    }
    const int m = modelCount, n = pointCount;
    inverseScales.assign(m, 1.0);
    translations.assign(m, CXYZ());
    rotations.assign(m, CRot());
    angles.assign(m, CWPK());
    points.assign(n, CXYZ());
    for (int a = 0; a < m; ++a) {
        const CMdlSpace& model = reg.models[modelList[a]];
        if (model.scale == 0.0)
            return false;
        // The adjustment works with the inverse direction, common system to model, so a model
        // scale of 2 enters as lambda 0.5.
        inverseScales[a] = 1.0 / model.scale;
        translations[a] = model.translation;
        rotations[a] = model.rotation;
        // M is the transpose of the model's rotation, and the angles adjusted below are those of
        // M, not those kept in the model.
        rotations[a].Transpose();
        rotations[a].ToAngles(kRotXYZ, angles[a]);
    }
    for (int b = 0; b < n; ++b)
        points[b] = reg.points[pointList[b]];

    CLeastSq solver(unknownCount);
    // With this start the first relative change is about 1, so under the default limits the first
    // iteration can end the loop only through the absolute limit.
    double previous = DBL_MAX;
    bool converged = false;
    for (int iteration = 0; iteration < maxIterations && !converged; ++iteration) {
        solver.Rewind();
        for (int a = 0; a < m; ++a) {
            const CMdlSpace& model = reg.models[modelList[a]];
            const int col = firstModelColumn + 7 * a;
            const double lambda = inverseScales[a];
            const bool tilts = !Levelled(model.kind);
            CRot dOmega, dPhi, dKappa;
            // The derivatives are formed from the angles while the computed values use the
            // matrices, so the two must always describe the same rotation.
            RotationDerivatives(angles[a], dOmega, dPhi, dKappa);
            for (int b = 0; b < n; ++b) {
                const int j = reg.GetIndexInModel(pointList[b], modelList[a]);
                if (j < 0 || j >= static_cast<int>(model.points.size()) ||
                    j >= static_cast<int>(model.weights.size()))
                    continue;
                const CXYZ& p = model.points[j];
                const CXYZ& w = model.weights[j];
                const CXYZ0 s = points[b] - translations[a];
                const CXYZ0 u = Times(rotations[a], s);
                const CXYZ0 ds[3] = {Times(dOmega, s), Times(dPhi, s), Times(dKappa, s)};
                for (int k = 0; k < 3; ++k) {
                    const double weight = Component(w, k);
                    // Written as a negated comparison so that a NaN weight is skipped too.
                    if (!(weight > kWeightFloor))
                        continue;
                    double mk[3];
                    RowOf(rotations[a], k, mk);
                    // Column 0 opens the row; it is this model's lambda only for model 0.
                    if (col != 0)
                        solver.SetCoef(0, 0.0);
                    // Partial derivatives of lambda * M * (P - T): M * (P - T) for lambda, -lambda
                    // * M for T, lambda times the derivative of M for the angles, and +lambda * M
                    // for P.
                    solver.SetCoef(col, Component(u, k));
                    for (int c = 0; c < 3; ++c)
                        solver.SetCoef(col + 1 + c, -lambda * mk[c]);
                    // For a level model the two tilt columns stay zero here, so the constraint
                    // rows alone determine omega and phi and the measurements cannot tilt it.
                    solver.SetCoef(col + 4, tilts ? lambda * Component(ds[0], k) : 0.0);
                    solver.SetCoef(col + 5, tilts ? lambda * Component(ds[1], k) : 0.0);
                    solver.SetCoef(col + 6, lambda * Component(ds[2], k));
                    for (int c = 0; c < 3; ++c)
                        solver.SetCoef(firstPointColumn + 3 * b + c, lambda * mk[c]);
                    // The column after the last unknown takes observed minus computed. With p - C
                    // = 2.1, lambda = 0.5 and a rotated component of 4, it is 2.1 - 2.0 = 0.1.
                    solver.SetCoef(unknownCount, Component(p, k) - Component(model.centre, k) -
                                                     lambda * Component(u, k));
                    solver.SetWeight(weight);
                }
            }
        }
        for (int b = 0; b < n; ++b) {
            const int i = pointList[b];
            if (i >= static_cast<int>(reg.pointWeights.size()))
                continue;
            // A weighted point that is no control point holds the coordinates it was given:
            // without control that is what fixes the block to its first model.
            const int c = reg.GetControlIndex(i);
            const CXYZ& held = c >= 0 && c < static_cast<int>(reg.controlPoints.size())
                                   ? reg.controlPoints[c]
                                   : reg.points[i];
            for (int k = 0; k < 3; ++k) {
                const double weight = Component(reg.pointWeights[i], k);
                if (!(weight >= kWeightFloor))
                    continue;
                const int column = firstPointColumn + 3 * b + k;
                if (column != 0)
                    solver.SetCoef(0, 0.0);
                // Both sides carry the opposite sign to the usual form, which leaves the solution
                // the same: a point at 10.2 held at 10.0 gives -d = 0.2, so d = -0.2.
                solver.SetCoef(column, -1.0);
                solver.SetCoef(unknownCount, Component(points[b], k) - Component(held, k));
                solver.SetWeight(weight);
            }
        }
        for (int a = 0; a < m; ++a) {
            const int kind = reg.models[modelList[a]].kind;
            const int col = firstModelColumn + 7 * a;
            auto constrain = [&](int column, double observation) {
                if (column != 0)
                    solver.SetCoef(0, 0.0);
                solver.SetCoef(column, 1.0);
                solver.SetCoef(unknownCount, observation);
                solver.SetWeight(kConstraintWeight);
            };
            if (Levelled(kind)) {
                // The unknowns are corrections, so the row asks for the negative of the current
                // angle, which brings the total to zero.
                constrain(col + 4, -angles[a].omega);
                constrain(col + 5, -angles[a].phi);
            }
            if (ScaleHeld(kind))
                constrain(col, -(inverseScales[a] - 1.0));
        }
        if (!solver.SolveWithTiming())
            return false;
        for (int a = 0; a < m; ++a) {
            const int col = firstModelColumn + 7 * a;
            // The solution holds corrections to the current values, which become the starting
            // point of the next linearisation.
            inverseScales[a] += solver.GetSolution(col);
            translations[a].x += solver.GetSolution(col + 1);
            translations[a].y += solver.GetSolution(col + 2);
            translations[a].z += solver.GetSolution(col + 3);
            angles[a].omega = Fold(angles[a].omega + solver.GetSolution(col + 4));
            angles[a].phi = Fold(angles[a].phi + solver.GetSolution(col + 5));
            angles[a].kappa = Fold(angles[a].kappa + solver.GetSolution(col + 6));
            // Rebuilt from the angles rather than corrected directly, so the matrix stays a pure
            // rotation and in step with the derivatives.
            rotations[a].FromAngles(kRotXYZ, angles[a]);
        }
        for (int b = 0; b < n; ++b) {
            const int col = firstPointColumn + 3 * b;
            points[b].x += solver.GetSolution(col);
            points[b].y += solver.GetSolution(col + 1);
            points[b].z += solver.GetSolution(col + 2);
        }
        const double s = std::sqrt(std::fabs(solver.GetVarianceFactor()));
        if (!std::isfinite(s))
            return false;
        // Stops when the standard error is tiny or has changed by no more than the relative limit.
        // From 0.0500 to 0.0497 is a change of 0.006, which ends the loop at the default 0.01.
        converged =
            s <= standardErrorLimit || std::fabs(s - previous) / previous <= relativeChangeLimit;
        previous = s;
    }
    if (!converged)
        return false;
    // All models are checked before the first is written, so a zero lambda in a later one cannot
    // leave the chain half updated.
    for (int a = 0; a < m; ++a) {
        if (inverseScales[a] == 0.0)
            return false;
    }
    for (int a = 0; a < m; ++a) {
        CMdlSpace& model = reg.models[modelList[a]];
        model.scale = 1.0 / inverseScales[a];
        model.translation = translations[a];
        model.inverseRotation = rotations[a];
        model.rotation = rotations[a];
        model.rotation.Transpose();
        model.angles = CWPK();
        // The angles are taken again from the transposed matrix, because those of M are not simply
        // the negatives of the model's own angles.
        model.rotation.ToAngles(kRotXYZ, model.angles);
        model.oriented = 2;
    }
    for (int b = 0; b < n; ++b) {
        CXYZ& p = reg.points[pointList[b]];
        p.Set(points[b].x, points[b].y, points[b].z);
        p.mark = 2;
    }
    return true;
}
