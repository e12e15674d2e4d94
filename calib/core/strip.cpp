/*
 * Joins separate two-image models into one strip in the frame of a base model. Setup copies the
 * models and links them outwards from the base through shared images and shared points. Run then
 * follows the links in order, fitting each linked model to its predecessor by rotation, scale and
 * shift, and averages the points. It changes models in place, so every Run needs a fresh Setup.
 * sourceModels stays in the original model frames, and the conversions at the end combine it with
 * the transforms recorded in models.
 */
#include "calib/core/strip.h"

#include <cmath>

namespace lensfit {

namespace {

// The rotation and projection centre of image k (0 left, 1 right) of a model.
CRot& ImageRot(CRelOri& m, int k) {
    return k == 0 ? m.leftRot : m.rightRot;
}
const CRot& ImageRot(const CRelOri& m, int k) {
    return k == 0 ? m.leftRot : m.rightRot;
}
CXYZ& ImageCentre(CRelOri& m, int k) {
    return k == 0 ? m.leftCentre : m.rightCentre;
}
const CXYZ& ImageCentre(const CRelOri& m, int k) {
    return k == 0 ? m.leftCentre : m.rightCentre;
}
CWPK& ImageAngles(CRelOri& m, int k) {
    return k == 0 ? m.leftAngles : m.rightAngles;
}

// The transpose of a rotation is its inverse.
CRot Transposed(const CRot& r) {
    CRot t = r;
    t.Transpose();
    return t;
}

}  // namespace

void CSucOri::Reset() {
    sourceModels.clear();
    models.clear();
    connections.clear();
    connected.clear();
    stripPoints.clear();
    baseModel = 0;
    done = 0;
}

// The earlier strip is cleared before the checks, so a failed call leaves the object empty. The
// base must have been computed, because the whole strip takes its frame.
bool CSucOri::Setup(const std::vector<CRelOri>& list, int base) {
    Reset();
    if (list.empty() || base < 0 || base >= static_cast<int>(list.size()) ||
        list[static_cast<size_t>(base)].computed == 0)
        return false;
    baseModel = base;
    sourceModels = list;
    models = list;
    // BuildConnections writes into this vector by index, so it must have its size first.
    connected.assign(list.size(), 0);
    if (list.size() == 1)
        connected[0] = 1;
    else
        BuildConnections();
    return true;
}

// Searches breadth first, with level -1 for models not reached yet. In a chain 0-1-2 with base 0
// the levels become 0, 1 and 2, and the round for level 2 adds nothing and ends the loop.
bool CSucOri::BuildConnections() {
    connections.clear();
    for (CRelOri& m : models)
        m.stripLevel = -1;
    ConnectModel(baseModel, 0);
    for (int level = 1;; ++level) {
        int sum = 0;
        for (int k = 0; k < static_cast<int>(models.size()); ++k) {
            const CRelOri& m = models[static_cast<size_t>(k)];
            if (m.computed != 0 && m.stripLevel == level)
                sum += ConnectModel(k, level);
        }
        if (sum < 1)
            break;
    }
    for (size_t k = 0; k < models.size(); ++k) {
        connected[k] = 0;
        for (const CConneInfo& c : connections)
            if (c.modelA == static_cast<int>(k) || c.modelB == static_cast<int>(k))
                connected[k] = 1;
    }
    return true;
}

// Links a to computed models that have no level yet, and returns how many it added. As a linked
// model gets its level at once, it has a single predecessor and the links form a tree.
int CSucOri::ConnectModel(int a, int level) {
    CRelOri& ma = models[static_cast<size_t>(a)];
    ma.stripLevel = level;
    int count = 0;
    for (int i = 0; i < static_cast<int>(models.size()); ++i) {
        if (i == a)
            continue;
        CRelOri& mi = models[static_cast<size_t>(i)];
        if (mi.computed == 0 || mi.stripLevel >= 0 || FindConnection(a, i) >= 0)
            continue;
        const int common = CountCommonModelPoints(a, i);
        if (common <= 0)
            continue;
        CConneInfo c;
        // The first match counts, in this order. The shared image supplies the common rotation and
        // centre that Run needs, so shared points alone are not enough.
        if (ma.leftName == mi.leftName) {
            c.imageA = 0;
            c.imageB = 0;
        } else if (ma.leftName == mi.rightName) {
            c.imageA = 0;
            c.imageB = 1;
        } else if (ma.rightName == mi.leftName) {
            c.imageA = 1;
            c.imageB = 0;
        } else if (ma.rightName == mi.rightName) {
            c.imageA = 1;
            c.imageB = 1;
        } else {
            continue;
        }
        c.modelA = a;
        c.modelB = i;
        c.commonCount = common;
        // Appending keeps a predecessor's own link ahead of the links that start from it, which
        // Run relies on.
        connections.push_back(c);
        mi.stripLevel = level + 1;
        ++count;
    }
    return count;
}

int CSucOri::FindConnection(int a, int b) const {
    for (size_t i = 0; i < connections.size(); ++i) {
        const CConneInfo& c = connections[i];
        if ((c.modelA == a && c.modelB == b) || (c.modelA == b && c.modelB == a))
            return static_cast<int>(i);
    }
    return -1;
}

// Counts pairs of equal names, so a name twice in a and once in b counts as 2. An index out of
// range gives -1.
int CSucOri::CountCommonModelPoints(int a, int b) const {
    const int n = static_cast<int>(models.size());
    if (a < 0 || a >= n || b < 0 || b >= n)
        return -1;
    int count = 0;
    for (const CXYZ& p : models[static_cast<size_t>(a)].modelPoints)
        for (const CXYZ& q : models[static_cast<size_t>(b)].modelPoints)
            if (p.name == q.name)
                ++count;
    return count;
}

bool CSucOri::Run() {
    done = 0;
    if (models.empty())
        return false;
    if (models.size() == 1) {
        stripPoints = models[0].modelPoints;
        done = 1;
        return true;
    }
    // modelA must already be in the strip frame when its link is handled. Scaling works about the
    // origin and moves the centres, so the shift has to be found after it.
    for (CConneInfo& c : connections) {
        RotateModel(c);
        ScaleModel(c);
        TranslateModel(c);
        ConnectionResiduals(c);
    }
    CollectPoints();
    done = 1;
    return true;
}

void CSucOri::RotateModel(const CConneInfo& c) {
    const CRelOri& a = models[static_cast<size_t>(c.modelA)];
    CRelOri& b = models[static_cast<size_t>(c.modelB)];
    CRot m;
    // M = Ra Rb', so M Rb = Ra: the shared image gets the same rotation in both models. M is fixed
    // before the loop starts to overwrite the rotations of b.
    ImageRot(a, c.imageA).Multiply(Transposed(ImageRot(b, c.imageB)), m);
    for (int k = 0; k < 2; ++k) {
        CRot turned;
        m.Multiply(ImageRot(b, k), turned);
        ImageRot(b, k) = turned;
        CWPK angles(0.0, 0.0, 0.0);
        turned.ToAngles(4, angles);
        ImageAngles(b, k) = angles;
        ImageCentre(b, k) = m.MultiplyPoint(ImageCentre(b, k));
    }
    for (CXYZ& p : b.modelPoints)
        p = m.MultiplyPoint(p);
    b.stripRot = m;
    b.stripRotInv = Transposed(m);
}

// The factor is the ratio of summed distances from the shared centre. Distances of 2 and 4 in a
// against 1 and 2 in b give 6 / 3 = 2. Measuring from that centre makes the factor independent of
// the shift between the models.
void CSucOri::ScaleModel(const CConneInfo& c) {
    const CRelOri& a = models[static_cast<size_t>(c.modelA)];
    CRelOri& b = models[static_cast<size_t>(c.modelB)];
    const CXYZ s = ImageCentre(a, c.imageA);
    const CXYZ t = ImageCentre(b, c.imageB);
    double sumA = 0.0;
    double sumB = 0.0;
    for (const CXYZ& p : a.modelPoints)
        for (const CXYZ& q : b.modelPoints)
            if (p.name == q.name) {
                sumA += p.Distance(s);
                sumB += q.Distance(t);
            }
    // A model whose shared points all sit on the shared centre has no scale; keep it.
    const double u = sumB > 0.0 ? sumA / sumB : 1.0;
    for (CXYZ& q : b.modelPoints)
        q *= u;
    b.leftCentre *= u;
    b.rightCentre *= u;
    b.stripScale = u;
}

void CSucOri::TranslateModel(const CConneInfo& c) {
    const CRelOri& a = models[static_cast<size_t>(c.modelA)];
    CRelOri& b = models[static_cast<size_t>(c.modelB)];
    // Subtracting d brings the two shared centres together. The stored shift is therefore an
    // amount to subtract on the way to the strip.
    const CXYZ d = ImageCentre(b, c.imageB) - ImageCentre(a, c.imageA);
    for (CXYZ& q : b.modelPoints)
        q -= d;
    b.leftCentre -= d;
    b.rightCentre -= d;
    b.stripShift = CXYZ(d.x, d.y, d.z);
}

void CSucOri::ConnectionResiduals(CConneInfo& c) const {
    const CRelOri& a = models[static_cast<size_t>(c.modelA)];
    const CRelOri& b = models[static_cast<size_t>(c.modelB)];
    c.residualRms.Clear();
    const CXYZ centre = ImageCentre(a, c.imageA);
    const double f = a.leftFocal;
    int n = 0;
    double sx = 0.0;
    double sy = 0.0;
    double sz = 0.0;
    for (const CXYZ& p : a.modelPoints)
        for (const CXYZ& q : b.modelPoints)
            if (p.name == q.name) {
                const double dist = centre.Distance(p);
                // Reduces the difference to about photo scale: f = 50 and a distance of 1000 turn
                // 0.2 into 0.01. A point on the centre adds nothing to the sums but still counts
                // in n.
                const double k = dist > 0.0 ? f / dist : 0.0;
                sx += (q.x - p.x) * k * (q.x - p.x) * k;
                sy += (q.y - p.y) * k * (q.y - p.y) * k;
                sz += (q.z - p.z) * k * (q.z - p.z) * k;
                ++n;
            }
    if (n > 0) {
        c.residualRms.x = std::sqrt(sx / n);
        c.residualRms.y = std::sqrt(sy / n);
        c.residualRms.z = std::sqrt(sz / n);
    }
}

void CSucOri::CollectPoints() {
    stripPoints.clear();
    for (size_t i = 0; i < models.size(); ++i) {
        if (connected[i] == 0)
            continue;
        // The mean already covers the connected models, so a name is added only at its first
        // appearance.
        for (const CXYZ& p : models[i].modelPoints)
            if (FindModelPoint(p.name, stripPoints) < 0)
                stripPoints.push_back(MeanPoint(p.name));
    }
}

CXYZ CSucOri::MeanPoint(const std::string& name) const {
    CXYZ result;
    result.name = name;
    double weights = 0.0;
    for (size_t i = 0; i < models.size(); ++i) {
        if (i >= connected.size() || connected[i] == 0)
            continue;
        const int k = FindModelPoint(name, models[i].modelPoints);
        if (k < 0)
            continue;
        // The weight halves with each link away from the base. A coordinate of 10.0 in the base
        // and 10.3 at level 1 gives (10.0 + 5.15) / 1.5 = 10.1.
        const double w = std::ldexp(1.0, -models[i].stripLevel);
        weights += w;
        result += models[i].modelPoints[static_cast<size_t>(k)] * w;
    }
    // CollectPoints asks only for names found in a connected model, so the weights do not sum to
    // 0.
    result /= weights;
    return result;
}

int CSucOri::FindModelPoint(const std::string& name, const std::vector<CXYZ>& list) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

namespace {

bool Connected(const CSucOri& s, int a) {
    return a >= 0 && a < static_cast<int>(s.models.size()) &&
           a < static_cast<int>(s.sourceModels.size()) &&
           a < static_cast<int>(s.connected.size()) && s.connected[static_cast<size_t>(a)] != 0;
}

// Must repeat the order in which Run moved the model: rotate, scale, shift.
void ModelToStrip(const CRelOri& m, CXYZ& p) {
    p = m.stripRot.MultiplyPoint(p);
    p *= m.stripScale;
    p -= m.stripShift;
}

// Undoes the steps in reverse order. With no rotation, scale 2 and shift 1, a model x of 3 becomes
// 5 in the strip, and (5 + 1) / 2 gives 3 again.
CXYZ StripToModel(const CRelOri& m, const CXYZ& strip) {
    CXYZ p = strip;
    p += m.stripShift;
    p /= m.stripScale;
    return m.stripRotInv.MultiplyPoint(p);
}

}  // namespace

bool CSucOri::IntersectToStrip(int a, const CXYZ& left, const CXYZ& right, CXYZ& strip,
                               double& yParallax) const {
    // Intersects in the source model, because the rotations and centres in models are already in
    // the strip frame and the transform would otherwise act twice.
    if (!Connected(*this, a) ||
        !sourceModels[static_cast<size_t>(a)].IntersectPhotoPair(left, right, strip, yParallax))
        return false;
    ModelToStrip(models[static_cast<size_t>(a)], strip);
    return true;
}

bool CSucOri::ParallaxToStrip(int a, const CXYZ& left, const CXYZ& right, CXYZ& strip,
                              double& yParallax) const {
    // The y-parallax is passed on as the source model gives it, without the strip scale.
    if (!Connected(*this, a) ||
        !sourceModels[static_cast<size_t>(a)].ParallaxToModel(left, right, strip, yParallax))
        return false;
    ModelToStrip(models[static_cast<size_t>(a)], strip);
    return true;
}

bool CSucOri::StripToPhotoPair(int a, const CXYZ& strip, CXYZ& left, CXYZ& right) const {
    if (!Connected(*this, a))
        return false;
    // Goes back to the model frame first, since the source model holds the orientation that
    // belongs to the photos there.
    const CXYZ model = StripToModel(models[static_cast<size_t>(a)], strip);
    return sourceModels[static_cast<size_t>(a)].ModelToPhotoPair(model, left, right);
}

bool CSucOri::StripToNormal(int a, const CXYZ& strip, CXYZ& left, CXYZ& right) const {
    if (!Connected(*this, a))
        return false;
    const CXYZ model = StripToModel(models[static_cast<size_t>(a)], strip);
    return sourceModels[static_cast<size_t>(a)].ModelToNormal(model, left, right);
}

}  // namespace lensfit
