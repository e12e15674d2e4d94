/*
 * Chains models into one coordinate system in two ways. CSucOri spreads from a base pair: Setup
 * records connections breadth first, Compute then applies them in that order and averages the
 * points that share a name. CSucMdl grows a group by fitting each new model, or a whole other
 * group, onto the points already collected. In both, the part already in place stays fixed and the
 * newcomer is transformed, so the result depends on the order of joining.
 */
#include "orientation/elements/successive.h"

#include <cmath>

namespace {

CRot Transposed(const CRot& r) {
    CRot t = r;
    t.Transpose();
    return t;
}

}  // namespace

void CSucOri::Reset() {
    givenPairs.clear();
    pairs.clear();
    connections.clear();
    connected.clear();
    points.clear();
    basePair = 0;
    done = 0;
}

bool CSucOri::Setup(const std::vector<CRelOri>& relOris, int basePairIndex) {
    if (relOris.empty() || basePairIndex < 0 || basePairIndex >= static_cast<int>(relOris.size()) ||
        relOris[basePairIndex].result != 1)
        return false;
    givenPairs = relOris;
    pairs = relOris;
    basePair = basePairIndex;
    connected.assign(pairs.size(), 0);
    connections.clear();
    points.clear();
    done = 0;
    if (pairs.size() == 1) {
        connected[0] = 1;
        return true;
    }
    // -1 means not reached yet. The level counts the steps from the base pair and later sets the
    // weight in MergePoints.
    for (CRelOri& p : pairs)
        p.chainLevel = -1;
    SearchConnections(basePair, 0);
    // Breadth first: pairs found at one level are the starting points of the next, so a pair gets
    // the shortest chain to the base. The loop ends because each pair is attached at most once and
    // a level without new pairs stops it.
    for (int level = 1;; ++level) {
        int found = 0;
        for (size_t i = 0; i < pairs.size(); ++i) {
            if (pairs[i].result == 1 && pairs[i].chainLevel == level)
                found += SearchConnections(static_cast<int>(i), level);
        }
        if (found == 0)
            break;
    }
    // Pairs that no connection reached stay 0, and MergePoints leaves their points out.
    for (const CConneInfo& c : connections) {
        connected[c.firstPair] = 1;
        connected[c.secondPair] = 1;
    }
    return true;
}

int CSucOri::SearchConnections(int from, int level) {
    CRelOri& k = pairs[from];
    k.chainLevel = level;
    int made = 0;
    for (size_t n = 0; n < pairs.size(); ++n) {
        const int i = static_cast<int>(n);
        CRelOri& other = pairs[n];
        // Skips pairs that already have a level, so the connections form a tree without loops and
        // Connect transforms each pair once.
        if (i == from || other.result != 1 || other.chainLevel != -1 ||
            FindConnection(from, i) >= 0)
            continue;
        const int common = CountCommonPoints(from, i);
        if (common <= 0)
            continue;
        // The shared image, first match in this order: (0, 0), (0, 1), (1, 0), (1, 1).
        int a = -1, b = -1;
        // For images (A, B) and (B, C) the match is a = 1, b = 0. The test a < 0 in the outer loop
        // ends the search after the inner break.
        for (int x = 0; x < 2 && a < 0; ++x) {
            for (int y = 0; y < 2; ++y) {
                if (k.imageNames[x] == other.imageNames[y]) {
                    a = x;
                    b = y;
                    break;
                }
            }
        }
        if (a < 0)
            continue;
        CConneInfo c;
        c.firstPair = from;
        c.secondPair = i;
        c.firstImage = a;
        c.secondImage = b;
        c.commonPoints = common;
        connections.push_back(c);
        other.chainLevel = level + 1;
        ++made;
    }
    return made;
}

int CSucOri::FindConnection(int a, int b) const {
    for (size_t i = 0; i < connections.size(); ++i) {
        const CConneInfo& c = connections[i];
        if ((c.firstPair == a && c.secondPair == b) || (c.firstPair == b && c.secondPair == a))
            return static_cast<int>(i);
    }
    return -1;
}

int CSucOri::CountCommonPoints(int a, int b) const {
    const int n = static_cast<int>(pairs.size());
    if (a < 0 || b < 0 || a >= n || b >= n)
        return -1;
    // Repeated names count as combinations: a name found twice in one model and three times in the
    // other adds 6.
    int count = 0;
    for (const CXYZ& p : pairs[a].modelPoints) {
        for (const CXYZ& q : pairs[b].modelPoints) {
            if (p.name == q.name)
                ++count;
        }
    }
    return count;
}

bool CSucOri::Compute() {
    done = 0;
    if (pairs.empty())
        return false;
    if (pairs.size() == 1) {
        points = pairs[0].modelPoints;
    } else {
        // The order matters: connections were recorded level by level, so the first pair of each
        // is already in the base system when the second is attached to it.
        for (size_t i = 0; i < connections.size(); ++i)
            Connect(i);
        MergePoints();
    }
    done = 1;
    return true;
}

// Moves pair B into the system of A by rotation, scale and shift, in that order. A model point p
// of B ends up at modelScale * chainRotation * p - chainShift. A is only read; since it already
// lies in the base system, these values lead from B's own model straight to that system.
void CSucOri::Connect(size_t index) {
    CConneInfo& c = connections[index];
    const CRelOri& A = pairs[c.firstPair];
    CRelOri& B = pairs[c.secondPair];
    const int a = c.firstImage, b = c.secondImage;

    // Rotation: the shared camera's attitude in both models gives B's model -> A's model.
    CRot q;
    // B's transpose takes model vectors to the shared photo and A's rotation takes them on into
    // A's model. After the premultiplication below, B.rotations[b] equals A.rotations[a].
    A.rotations[a].Multiply(Transposed(B.rotations[b]), q);
    for (int k = 0; k < 2; ++k) {
        B.rotations[k].PreMultiply(q);
        // The normal-case rotations stay the transposes, so the pair's projections agree.
        B.normalRotations[k] = Transposed(B.rotations[k]);
        B.angles[k] = CWPK();
        B.rotations[k].ToAngles(kRotXYZ, B.angles[k]);
        // The centres turn with the points, otherwise the distances measured for the scale would
        // be wrong.
        q.RotateVector(B.projectionCentres[k], B.projectionCentres[k]);
    }
    for (CXYZ& p : B.modelPoints)
        q.RotateVector(p, p);
    B.chainRotation = q;
    B.chainRotationTransposed = Transposed(q);

    // Scale: the common points' distances from the shared centre in both models.
    const CXYZ& ca = A.projectionCentres[a];
    double sumA = 0.0, sumB = 0.0;
    for (const CXYZ& p : A.modelPoints) {
        for (const CXYZ& r : B.modelPoints) {
            if (p.name == r.name) {
                sumA += p.Distance(ca);
                sumB += r.Distance(B.projectionCentres[b]);
            }
        }
    }
    // A ratio of sums, so long distances count more than short ones: 2 and 4 in A against 1 and 2
    // in B give 6 / 3 = 2. Without a usable distance the scale stays 1.
    const double scale = sumB > 0.0 ? sumA / sumB : 1.0;
    for (CXYZ& p : B.modelPoints)
        p *= scale;
    for (CXYZ& p : B.projectionCentres)
        p *= scale;
    B.modelScale = scale;

    // Shift: the shared centre onto A's.
    const CXYZ0 d = B.projectionCentres[b] - ca;
    for (CXYZ& p : B.modelPoints)
        p -= d;
    for (CXYZ& p : B.projectionCentres)
        p -= d;
    // Holds the amount that was subtracted, so it must be subtracted, not added, to repeat the
    // shift.
    B.chainShift.Set(d.x, d.y, d.z);

    // Residuals, turned into photo units at the shared camera.
    double sx = 0.0, sy = 0.0, sz = 0.0;
    int count = 0;
    for (const CXYZ& p : A.modelPoints) {
        for (const CXYZ& r : B.modelPoints) {
            if (p.name != r.name)
                continue;
            const double dist = p.Distance(ca);
            const double f = dist > 0.0 ? A.focalLengths[0] / dist : 0.0;
            const double vx = (r.x - p.x) * f, vy = (r.y - p.y) * f, vz = (r.z - p.z) * f;
            sx += vx * vx;
            sy += vy * vy;
            sz += vz * vz;
            ++count;
        }
    }
    c.residualRms.Clear();
    if (count > 0)
        c.residualRms.Set(std::sqrt(sx / count), std::sqrt(sy / count), std::sqrt(sz / count));
}

void CSucOri::MergePoints() {
    points.clear();
    for (size_t i = 0; i < pairs.size(); ++i) {
        if (!connected[i])
            continue;
        for (const CXYZ& p : pairs[i].modelPoints) {
            bool merged = false;
            for (const CXYZ& m : points) {
                if (m.name == p.name) {
                    merged = true;
                    break;
                }
            }
            if (merged)
                continue;
            // The sum runs over all connected pairs including the one p comes from, so sw is
            // greater than 0.
            double sx = 0.0, sy = 0.0, sz = 0.0, sw = 0.0;
            for (size_t j = 0; j < pairs.size(); ++j) {
                if (!connected[j])
                    continue;
                // Level 0 weighs 1, level 1 weighs 0.5. With x = 10 at level 0 and 13 at level 1
                // the mean is (10 + 6.5) / 1.5 = 11.
                const double w = std::ldexp(1.0, -pairs[j].chainLevel);
                for (const CXYZ& q : pairs[j].modelPoints) {
                    if (q.name == p.name) {
                        sx += w * q.x;
                        sy += w * q.y;
                        sz += w * q.z;
                        sw += w;
                    }
                }
            }
            // Copying p keeps its name, which the search above uses to merge each name only once.
            CXYZ mean = p;
            mean.Set(sx / sw, sy / sw, sz / sw);
            points.push_back(mean);
        }
    }
}

void CSucMdl::Reset() {
    models.clear();
    points.clear();
}

void CSucMdl::AddPoints(const std::vector<CXYZ>& newPoints) {
    for (const CXYZ& p : newPoints) {
        bool known = false;
        // Searches the growing array, so repeated names within newPoints are dropped too, and the
        // coordinates stored first win.
        for (const CXYZ& q : points) {
            if (q.name == p.name) {
                known = true;
                break;
            }
        }
        if (!known)
            points.push_back(p);
    }
}

bool CSucMdl::ConnectModel(CAbsOri& workspace, CMdlSpace& model) const {
    // Cleared first, so a failed fit leaves the model marked as not oriented with its former
    // transformation untouched.
    model.oriented = 0;
    workspace.Reset();
    const int matches = workspace.MatchPointsByName(points, model.points);
    int ok = 0;
    // A spatial similarity has seven unknowns and two points give only six equations, hence the
    // third point for the spatial kinds.
    switch (model.kind) {
        case CMdlSpace::kLevelRigid:
            ok = matches >= 2 && workspace.OrientPlanarRigid();
            break;
        case CMdlSpace::kLevelSimilarity:
            ok = matches >= 2 && workspace.OrientPlanarSimilarity();
            break;
        case CMdlSpace::kRigid:
            ok = matches >= 3 && workspace.OrientRigid3DMultiStart();
            break;
        case CMdlSpace::kSimilarity:
            ok = matches >= 3 && workspace.OrientSimilarityMultiStart();
            break;
        default:
            break;
    }
    if (!ok)
        return false;
    model.scale = workspace.scale;
    model.rotation = workspace.rotation;
    model.inverseRotation = Transposed(workspace.rotation);
    model.angles = workspace.angles;
    // The fit maps p to s R p + shift; with the model's own centre C the same mapping is
    // s R (p - C) + T, so T takes s R C as well (C is 0 for all but station models).
    double cx, cy, cz;
    // With scale 2, no rotation, shift 1 and C = 10 along x, T is 1 + 2 * 10 = 21. A point at 11
    // then maps to 2 * (11 - 10) + 21 = 23, the same as 2 * 11 + 1.
    workspace.rotation.Transform(model.centre.x, model.centre.y, model.centre.z, cx, cy, cz);
    model.translation.Set(workspace.shift.x + model.scale * cx,
                          workspace.shift.y + model.scale * cy,
                          workspace.shift.z + model.scale * cz);
    model.oriented = 1;
    return true;
}

bool CSucMdl::AddModel(const CMdlSpace& model) {
    if (models.empty()) {
        if (model.points.empty())
            return false;
        // The first model defines the group's system, so its points enter without a fit.
        models.push_back(model);
        AddPoints(model.points);
        return true;
    }
    // Works on a copy, so neither the caller's model nor the group changes when the fit fails.
    CMdlSpace joined = model;
    CAbsOri workspace;
    if (!ConnectModel(workspace, joined))
        return false;
    models.push_back(joined);
    // The transformed points are used because model.points are still in the model's own system.
    AddPoints(workspace.transformedPoints);
    return true;
}

bool CSucMdl::Merge(const CSucMdl& other) {
    if (models.empty()) {
        if (other.points.empty())
            return false;
        for (const CMdlSpace& m : other.models)
            models.push_back(m);
        AddPoints(other.points);
        return true;
    }
    // The other group as one model of its points, held as tightly as its loosest model.
    CMdlSpace whole;
    whole.points = other.points;
    whole.weights.assign(other.points.size(), CXYZ(1.0, 1.0, 1.0));
    whole.kind = CMdlSpace::kSimilarity;
    // The first kind in this list that occurs in the other group decides for the whole: a group of
    // similarity and rigid models is fitted as rigid. Similarity remains only when none of the
    // three occurs.
    for (int kind : {CMdlSpace::kLevelRigid, CMdlSpace::kLevelSimilarity, CMdlSpace::kRigid}) {
        bool any = false;
        for (const CMdlSpace& m : other.models)
            any = any || m.kind == kind;
        if (any) {
            whole.kind = kind;
            break;
        }
    }
    CAbsOri workspace;
    if (!ConnectModel(workspace, whole))
        return false;
    // Each model is copied and its transformation followed by that of the whole group: scales
    // multiply (1.5 in a group scaled by 2 gives 3), the rotation is multiplied from the left, and
    // the translation is mapped like a point. The model's points and centre stay in its own
    // system, and the other group is not changed.
    for (CMdlSpace m : other.models) {
        m.scale *= whole.scale;
        m.rotation.PreMultiply(whole.rotation);
        m.inverseRotation = Transposed(m.rotation);
        m.angles = CWPK();
        m.rotation.ToAngles(kRotXYZ, m.angles);
        CXYZ t = m.translation;
        whole.ModelToGround(m.translation, t);
        m.translation = t;
        models.push_back(m);
    }
    AddPoints(workspace.transformedPoints);
    return true;
}
