// The registration runs of the model-space workspace: preparation, station and successive
// registration, the block adjustment, the common points and the residual passes.
#include <cmath>

#include "core/geometry/angles.h"
#include "instrument/geometry/angles.h"
#include "orientation/elements/model_adjust.h"
#include "orientation/elements/successive.h"

namespace {

// Leaves centre, kind and oriented alone; a caller that wants the model to count as placed has to
// set the flag itself.
void SetIdentity(CMdlSpace& m) {
    m.scale = 1.0;
    m.translation.Set(0.0, 0.0, 0.0);
    m.angles = CWPK();
    m.rotation = CRot();
    m.inverseRotation = CRot();
}

// Rotation, its transpose and its angles from a new rotation.
void SetRotation(CMdlSpace& m, const CRot& rotation) {
    m.rotation = rotation;
    m.inverseRotation = rotation;
    m.inverseRotation.Transpose();
    m.angles = CWPK();
    m.rotation.ToAngles(kRotXYZ, m.angles);
}

CXYZ Minus(const CXYZ& a, const CXYZ& b) {
    CXYZ d = a;
    d.Set(a.x - b.x, a.y - b.y, a.z - b.z);
    return d;
}

// RMS per axis and the signed residual of largest magnitude per axis over the residuals of
// mark 1; both records get mark 1. Returns their number.
int Summarise(const std::vector<CXYZ>& residuals, CXYZ& rms, CXYZ& max) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    int n = 0;
    rms.Clear();
    max.Clear();
    for (const CXYZ& r : residuals) {
        if (r.mark != 1)
            continue;
        sx += r.x * r.x;
        sy += r.y * r.y;
        sz += r.z * r.z;
        // Strict comparison keeps the earlier residual on a tie. x residuals 3 and -4 give an RMS
        // of sqrt(25 / 2) = 3.54 and a maximum of -4.
        if (std::fabs(r.x) > std::fabs(max.x))
            max.x = r.x;
        if (std::fabs(r.y) > std::fabs(max.y))
            max.y = r.y;
        if (std::fabs(r.z) > std::fabs(max.z))
            max.z = r.z;
        ++n;
    }
    if (n > 0)
        rms.Set(std::sqrt(sx / n), std::sqrt(sy / n), std::sqrt(sz / n));
    rms.mark = 1;
    max.mark = 1;
    return n;
}

// Residual arrays start as one named entry of mark 0 per point.
std::vector<CXYZ> NamedLike(const std::vector<CXYZ>& points) {
    std::vector<CXYZ> out(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        out[i].name = points[i].name;
    return out;
}

}  // namespace

// Moves the origin to the first control point: x of 5000 and 5120 become 0 and 120, with 5000 kept
// in offset. The offset is replaced, not accumulated, so the list has to hold unreduced
// coordinates on entry.
void CModelChain::ReduceControlPoints() {
    if (controlPoints.empty())
        return;
    offset.Set(controlPoints.front().x, controlPoints.front().y, controlPoints.front().z);
    for (CXYZ& c : controlPoints)
        c.Set(c.x - offset.x, c.y - offset.y, c.z - offset.z);
}

// Marks go to 0 because ComputeCommonPoints sets them but does not clear them; a point that no
// model reaches would otherwise keep its old position.
void CModelChain::ResetSolution() {
    for (CMdlSpace& m : models) {
        SetIdentity(m);
        m.oriented = 0;
    }
    for (CXYZ& p : points) {
        p.Set(0.0, 0.0, 0.0);
        p.mark = 0;
    }
    controlResiduals.clear();
    controlResidualRms.Clear();
    controlResidualMax.Clear();
}

int CModelChain::Prepare() {
    if (CountOrientedModels() > 0) {
        // The oriented models keep their place in the common system across the new reduction.
        for (CMdlSpace& m : models)
            m.translation.Set(m.translation.x + offset.x, m.translation.y + offset.y,
                              m.translation.z + offset.z);
        // The old offset has just been added back, since this call replaces it. A translation of
        // 20 under offset 100 is 120 unreduced and becomes -30 under a new offset of 150.
        ReduceControlPoints();
        for (CMdlSpace& m : models)
            m.translation.Set(m.translation.x - offset.x, m.translation.y - offset.y,
                              m.translation.z - offset.z);
        BuildPointTable();
        for (CMdlSpace& m : models)
            if (m.oriented <= 0)
                SetIdentity(m);
        for (CXYZ& p : points) {
            p.Set(0.0, 0.0, 0.0);
            p.mark = 0;
        }
        controlResiduals.clear();
        ComputeResults();
        return 1;
    }
    ReduceControlPoints();
    if (models.size() == sourceModels.size()) {
        for (CMdlSpace& m : models) {
            // Station points share the system of the control and take the same shift.
            // instrumentOffset is a difference between positions and does not change.
            m.stationPoint = Minus(m.stationPoint, offset);
            m.backsightPoint = Minus(m.backsightPoint, offset);
        }
    }
    BuildPointTable();
    ResetSolution();
    return 1;
}

// A point's position is the unweighted mean over the oriented models that hold it. A point that
// none holds keeps the coordinates and mark it had.
void CModelChain::ComputeCommonPoints() {
    const int columns = Columns();
    for (size_t i = 0; i < points.size(); ++i) {
        double x = 0.0, y = 0.0, z = 0.0;
        int n = 0;
        for (size_t k = 0; k < models.size(); ++k) {
            // Row i holds at 1 + k the index into models[k].points, negative if absent: with 4
            // columns, point 2 in model 1 sits at 2 * 4 + 1 + 1 = 10.
            const int j = pointTable[i * columns + 1 + k];
            if (j < 0 || models[k].oriented <= 0)
                continue;
            CXYZ g;
            if (!models[k].ModelToGround(models[k].points[j], g))
                continue;
            x += g.x;
            y += g.y;
            z += g.z;
            ++n;
        }
        if (n > 0) {
            points[i].Set(x / n, y / n, z / n);
            points[i].mark = 1;
        }
    }
}

// Mean position minus control: a mean x of 10.03 against 10.00 gives +0.03. It reads the marks set
// by ComputeCommonPoints and has to follow it.
int CModelChain::ComputeControlResiduals() {
    controlResiduals = NamedLike(points);
    for (size_t i = 0; i < points.size(); ++i) {
        const int c = GetControlIndex(static_cast<int>(i));
        if (points[i].mark <= 0 || c < 0)
            continue;
        CXYZ& r = controlResiduals[i];
        r.Set(points[i].x - controlPoints[c].x, points[i].y - controlPoints[c].y,
              points[i].z - controlPoints[c].z);
        r.mark = 1;
    }
    return Summarise(controlResiduals, controlResidualRms, controlResidualMax);
}

// Takes the common point back into the model and subtracts it from the measured one, so residuals
// are in model axes and units. They go to the caller and into the model; the early return leaves
// rms and max untouched.
int CModelChain::ComputeModelResiduals(int model, std::vector<CXYZ>& residuals, CXYZ& rms,
                                       CXYZ& max) {
    residuals.clear();
    if (model < 0 || model >= static_cast<int>(models.size()) || models[model].oriented <= 0)
        return 0;
    CMdlSpace& m = models[model];
    residuals = NamedLike(m.points);
    for (size_t j = 0; j < m.points.size(); ++j) {
        // A point held by one model equals its own mean; its zero residual would only make the RMS
        // look better.
        const int i = FindPoint(m.points[j].name);
        if (i < 0 || points[i].mark < 0 || GetModelCount(i) <= 1)
            continue;
        CXYZ back;
        if (!m.GroundToModel(points[i], back))
            continue;
        residuals[j].Set(m.points[j].x - back.x, m.points[j].y - back.y, m.points[j].z - back.z);
        residuals[j].mark = 1;
    }
    const int n = Summarise(residuals, rms, max);
    m.residuals = residuals;
    m.residualRms = rms;
    m.residualMax = max;
    return n;
}

// Compares with the control itself instead of the mean, so a point seen by this model alone counts
// too. Stores nothing in the model.
int CModelChain::ComputeModelControlResiduals(int model, std::vector<CXYZ>& residuals, CXYZ& rms,
                                              CXYZ& max) const {
    residuals.clear();
    if (model < 0 || model >= static_cast<int>(models.size()) || models[model].oriented <= 0)
        return 0;
    const CMdlSpace& m = models[model];
    residuals = NamedLike(m.points);
    for (size_t j = 0; j < m.points.size(); ++j) {
        const int c = FindControlPoint(m.points[j].name);
        if (c < 0)
            continue;
        CXYZ back;
        if (!m.GroundToModel(controlPoints[c], back))
            continue;
        residuals[j].Set(m.points[j].x - back.x, m.points[j].y - back.y, m.points[j].z - back.z);
        residuals[j].mark = 1;
    }
    return Summarise(residuals, rms, max);
}

// The order matters, as both residual passes read the means. The locals can be dropped because
// ComputeModelResiduals also stores into the model.
void CModelChain::ComputeResults() {
    ComputeCommonPoints();
    ComputeControlResiduals();
    std::vector<CXYZ> residuals;
    CXYZ rms, max;
    for (size_t k = 0; k < models.size(); ++k)
        ComputeModelResiduals(static_cast<int>(k), residuals, rms, max);
}

// --- Runs ----------------------------------------------------------------------------------------

bool CModelChain::RunStationRegistration() {
    // Runs before the checks, so a refused call still leaves the models unoriented.
    ResetSolution();
    if (models.empty() || models.size() != sourceModels.size())
        return false;
    for (size_t k = 0; k < models.size(); ++k) {
        CMdlSpace& m = models[k];
        const CMdlSpace& source = sourceModels[k];
        m.kind = CMdlSpace::kLevelRigid;
        m.scale = 1.0;
        m.oriented = 0;
        // centre is the instrument position in source coordinates, translation the one in working
        // coordinates; ModelToGround maps the first onto the second whatever the rotation.
        m.centre.Set(source.stationPoint.x + source.instrumentOffset.x,
                     source.stationPoint.y + source.instrumentOffset.y,
                     source.stationPoint.z + source.instrumentOffset.z);
        m.translation.Set(m.stationPoint.x + m.instrumentOffset.x,
                          m.stationPoint.y + m.instrumentOffset.y,
                          m.stationPoint.z + m.instrumentOffset.z);
        double working = m.backsightAngle, given = source.backsightAngle;
        NormalizeAngle360(working);
        NormalizeAngle360(given);
        double d = working - given;
        // The difference is wrapped again: working 10 and given 350 give -340, the same turn as
        // 20, so kappa is -20 degrees or -0.349 rad.
        NormalizeAngle360(d);
        CRot rotation;
        rotation.FromAngles(kRotXYZ, CWPK(0.0, 0.0, -d * kPi / 180.0));
        SetRotation(m, rotation);
        m.oriented = 1;
    }
    ComputeResults();
    return true;
}

// Collects models that can be joined into groups and places only the group that holds the
// reference. True means that the run finished, not that each model was placed; models outside the
// first group stay unoriented.
bool CModelChain::RunSuccessiveRegistration() {
    ResetSolution();
    if (models.empty())
        return false;
    std::vector<CSucMdl> groups(1);
    size_t first = 0;
    if (!controlPoints.empty()) {
        // The control as a model of its own makes the first group the common system.
        CMdlSpace control;
        control.points = controlPoints;
        control.weights = controlWeights;
        control.oriented = 1;
        groups[0].AddModel(control);
    } else {
        CMdlSpace base = models.front();
        SetIdentity(base);
        base.oriented = 1;
        groups[0].AddModel(base);
        first = 1;
    }
    for (size_t k = first; k < models.size(); ++k) {
        bool taken = false;
        for (CSucMdl& group : groups)
            if (group.AddModel(models[k])) {
                taken = true;
                break;
            }
        if (!taken) {
            groups.emplace_back();
            groups.back().AddModel(models[k]);
        }
        // A model that joined may have bridged two groups: merge until nothing joins.
        for (size_t j = 1; j < groups.size();) {
            bool merged = false;
            for (size_t g = 0; g < j && !merged; ++g)
                if (groups[g].Merge(groups[j])) {
                    groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(j));
                    merged = true;
                }
            // Start over after a merge, since the enlarged group may now take one it refused
            // before. Each merge removes a group, so the loop ends. The lower index absorbs the
            // higher, which keeps the reference in group 0.
            j = merged ? 1 : j + 1;
        }
    }
    for (const CMdlSpace& placed : groups.front().models) {
        const int k = FindModel(placed.name);
        if (k < 0)
            continue;
        CMdlSpace& m = models[k];
        m.scale = placed.scale;
        m.translation = placed.translation;
        SetRotation(m, placed.rotation);
        m.oriented = 1;
    }
    ComputeResults();
    return true;
}

// Refines the present placement instead of resetting it, so the orientations of an earlier run are
// its starting values. Points are seeded first: from control seen in an oriented model or, if
// there is none, from the first model's measurements.
bool CModelChain::RunBlockAdjustment() {
    pointWeights.assign(points.size(), CXYZ());
    const int columns = Columns();
    bool seeded = false;
    for (size_t i = 0; i < points.size(); ++i) {
        const int c = GetControlIndex(static_cast<int>(i));
        if (c < 0)
            continue;
        bool inOriented = false;
        for (size_t k = 0; k < models.size() && !inOriented; ++k)
            inOriented = models[k].oriented > 0 && pointTable[i * columns + 1 + k] >= 0;
        if (!inOriented)
            continue;
        const std::string pointName = points[i].name;
        points[i] = controlPoints[c];
        points[i].name = pointName;
        points[i].mark = 1;
        pointWeights[i] = controlWeights[c];
        seeded = true;
    }
    if (!seeded && !models.empty()) {
        const CMdlSpace& m = models.front();
        for (size_t i = 0; i < points.size(); ++i) {
            const int j = pointTable[i * columns + 1];
            if (j < 0)
                continue;
            const std::string pointName = points[i].name;
            points[i] = m.points[j];
            points[i].name = pointName;
            points[i].mark = 1;
            if (static_cast<size_t>(j) < m.weights.size())
                pointWeights[i] = m.weights[j];
        }
    }
    CModelAdjust adjust;
    if (!adjust.Init(this))
        return false;
    const bool result = adjust.Run();
    if (controlPoints.empty() && !models.empty()) {
        // Without control the first model stays where it was put: at the identity.
        const CMdlSpace base = models.front();
        if (base.scale != 0.0) {
            for (CMdlSpace& m : models) {
                // Expresses the model in the system of the base: T' = Rb' (T - Tb) / sb, R' = Rb'
                // R, s' = s / sb. Without rotation, sb = 2, Tb = 10, T = 14 and s = 3 give T' = 2
                // and s' = 1.5. base is a copy because the loop changes models.front() first.
                const CXYZ d(m.translation.x - base.translation.x,
                             m.translation.y - base.translation.y,
                             m.translation.z - base.translation.z);
                const CXYZ t = base.inverseRotation.MultiplyPoint(d);
                m.translation.Set(t.x / base.scale, t.y / base.scale, t.z / base.scale);
                CRot rotation;
                base.inverseRotation.Multiply(m.rotation, rotation);
                SetRotation(m, rotation);
                m.scale /= base.scale;
            }
        }
    }
    // Also runs after a failed adjustment, and replaces the points by means in the final system.
    ComputeResults();
    return result;
}
