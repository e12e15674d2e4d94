// Model-based orientation: relative models of the image pairs, joined into strips, carried
// onto the control points by a 3D similarity, or a free network in the first strip's system.
#include <cmath>

#include "calib/core/orientation.h"

namespace lensfit {

namespace {

// Works on a copy, so the model's own rotation stays as it was. The model rotations run the
// opposite way to CImage::rot, and for a rotation matrix the transpose is the inverse, so this
// turns one convention into the other.
CRot TransposedRot(const CRot& r) {
    CRot t = r;
    t.Transpose();
    return t;
}

// An image placed by a model: its centre, its rotation (object to photo) with the angles
// of rotation type 4, oriented.
void PlaceImage(CImage& image, const CXYZ& centre, const CRot& rot) {
    image.projectionCentre = centre;
    image.rot = rot;
    // The angles are derived from the matrix just stored, so both descriptions of the attitude
    // agree. Setting only one of them would leave the image inconsistent.
    CWPK angles(0.0, 0.0, 0.0);
    image.rot.ToAngles(4, angles);
    image.angles = angles;
    image.state = 1;
}

// Lists of relative models may hold entries that were never solved, because some builders keep one
// entry per pair. Loops over relOris use this test before they read a model's results.
bool Succeeded(const CRelOri& r) {
    return r.computed != 0;
}

}  // namespace

// Carries both images of one model into the ground system through the solved similarity. It
// returns false only when an image name is unknown; the left image may already have been placed by
// then.
bool COrientation::PlaceModel(const CRelOri& model, const CAbsOri& abs) {
    for (int k = 0; k < 2; ++k) {
        const int i = FindImage(k == 0 ? model.leftName : model.rightName);
        if (i < 0)
            return false;
        CImage& image = images[static_cast<size_t>(i)];
        // An image that already has an orientation keeps it, so the first model to place an image
        // wins and neighbouring models cannot overwrite it.
        if (image.state >= 1)
            continue;
        CXYZ centre;
        // The centre takes the whole similarity, while the attitude takes only its rotation, since
        // scale and shift do not turn an image. The result is transposed to reach the object to
        // photo sense that PlaceImage stores.
        abs.ModelToGround(k == 0 ? model.leftCentre : model.rightCentre, centre);
        CRot r;
        abs.RotateModelRotation(k == 0 ? model.leftRot : model.rightRot, r);
        PlaceImage(image, centre, TransposedRot(r));
    }
    return true;
}

// Writes the points transformed by the similarity into the object points of the same name. An
// unknown name stops the loop with false, and the points handled before it stay written.
bool COrientation::PlaceWorkPoints(const CAbsOri& abs) {
    for (const CXYZ& w : abs.workPoints) {
        const int k = FindPoint(w.name);
        if (k < 0)
            return false;
        CXYZ& p = points[static_cast<size_t>(k)];
        // Points that are already determined are not replaced, so coordinates from an earlier
        // model or strip survive.
        if (p.State() >= 1)
            continue;
        p.x = w.x;
        p.y = w.y;
        p.z = w.z;
        p.SetState(1);
    }
    return true;
}

// strip.connected runs parallel to strip.models, and a nonzero entry means the model was joined to
// the strip. Models that were not joined are passed over, because their centres and rotations are
// not in the strip's system. The points follow once the images are placed.
bool COrientation::PlaceStrip(const CSucOri& strip, const CAbsOri& abs) {
    for (size_t m = 0; m < strip.models.size() && m < strip.connected.size(); ++m)
        if (strip.connected[m] != 0 && !PlaceModel(strip.models[m], abs))
            return false;
    return PlaceWorkPoints(abs);
}

bool COrientation::BuildRelOriFromPairs() {
    if (pairs.empty())
        return false;
    // relOris stays parallel to pairs: entry i belongs to pair i even if one of its images is
    // missing and the entry remains at its default. True therefore means that the list was built,
    // not that its models were solved.
    relOris.assign(pairs.size(), CRelOri());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int a = FindImage(pairs[i].nameA);
        const int b = FindImage(pairs[i].nameB);
        if (a >= 0 && b >= 0)
            RelOriFromImages(images[static_cast<size_t>(a)], images[static_cast<size_t>(b)],
                             relOris[i]);
    }
    return true;
}

bool COrientation::RunAllPairRelativeOrientations() {
    relOris.clear();
    // Starting b at a + 1 visits each unordered pair once: three images give (0,1), (0,2) and
    // (1,2).
    for (int a = 0; a < static_cast<int>(images.size()); ++a)
        for (int b = a + 1; b < static_cast<int>(images.size()); ++b) {
            // At least six common points are required, so a pair with five is skipped and a pair
            // with six goes on.
            if (CountCommonPoints(a, b) <= 5)
                continue;
            const CImage& ia = images[static_cast<size_t>(a)];
            const CImage& ib = images[static_cast<size_t>(b)];
            // Only models whose start angles were found are appended, so here an index in relOris
            // says nothing about an index in pairs.
            CRelOri r;
            if (r.SetStereoPair(ia.name, ib.name, ia.camera.focalLength, ib.camera.focalLength,
                                ia.photoPoints, ib.photoPoints) &&
                r.FindStartAngles() != 0)
                relOris.push_back(r);
        }
    return !relOris.empty();
}

bool COrientation::OrientModelsAbsolute() {
    // One entry per relative model, so modelAbsOris[i] always belongs to relOris[i], also when
    // that model is skipped.
    modelAbsOris.assign(relOris.size(), CAbsOri());
    for (size_t i = 0; i < relOris.size(); ++i) {
        CAbsOri& abs = modelAbsOris[i];
        abs.Reset();
        if (!Succeeded(relOris[i]))
            continue;
        // A 3D similarity has seven unknowns; two points give six coordinates and three give nine,
        // hence the minimum of three. A model with too few control points is left unplaced without
        // failing the whole run, and the strips can still reach it later.
        if (abs.MatchPointsByName(controlPoints, relOris[i].modelPoints) >= 3 &&
            abs.SolveWithStartRotations()) {
            if (!PlaceModel(relOris[i], abs) || !PlaceWorkPoints(abs))
                return false;
        }
    }
    return true;
}

// The strip counterpart of OrientModelsAbsolute. Joined models share one system, so control points
// scattered over several of them count together towards the three that are needed.
bool COrientation::OrientStripsAbsolute() {
    stripAbsOris.assign(sucOris.size(), CAbsOri());
    for (size_t i = 0; i < sucOris.size(); ++i) {
        const CSucOri& strip = sucOris[i];
        bool any = false;
        for (int c : strip.connected)
            any = any || c != 0;
        if (!any)
            continue;
        CAbsOri& abs = stripAbsOris[i];
        abs.Reset();
        // The chain separates two outcomes: a strip without enough control or without a solution
        // is passed over, whereas a solved strip that cannot be placed ends the method with false.
        if (abs.MatchPointsByName(controlPoints, strip.stripPoints) >= 3 &&
            abs.SolveWithStartRotations() && !PlaceStrip(strip, abs))
            return false;
    }
    return true;
}

// Matches the model against the points determined so far rather than the control list, so
// orientation can spread from image to image. The similarity is local and leaves modelAbsOris
// untouched.
bool COrientation::OrientPairFromModel(int model) {
    if (model < 0 || model >= static_cast<int>(relOris.size()) ||
        !Succeeded(relOris[static_cast<size_t>(model)]))
        return false;
    std::vector<CXYZ> determined;
    GetDeterminedPoints(determined);
    CAbsOri abs;
    const CRelOri& r = relOris[static_cast<size_t>(model)];
    if (abs.MatchPointsByName(determined, r.modelPoints) < 3 || !abs.SolveWithStartRotations())
        return false;
    return PlaceModel(r, abs) && PlaceWorkPoints(abs);
}

bool COrientation::OrientPairFromStrip(int model) {
    if (model < 0 || model >= static_cast<int>(relOris.size()) ||
        !Succeeded(relOris[static_cast<size_t>(model)]))
        return false;
    // Used when the model alone shares too few determined points: the strip containing it offers
    // the points of its other models too. On success the images of all joined models are placed,
    // not just this pair.
    const int s = FindStripOfModel(model);
    if (s < 0)
        return false;
    std::vector<CXYZ> determined;
    GetDeterminedPoints(determined);
    CAbsOri abs;
    const CSucOri& strip = sucOris[static_cast<size_t>(s)];
    if (abs.MatchPointsByName(determined, strip.stripPoints) < 3 || !abs.SolveWithStartRotations())
        return false;
    return PlaceStrip(strip, abs);
}

// Orients a single image from the determined points it shows, without any relative model. The
// image is written only after the residual check, so a rejected resection leaves its former values
// alone.
bool COrientation::ResectImage(int image) {
    if (!ValidImage(image))
        return false;
    CImage& im = images[static_cast<size_t>(image)];
    std::vector<CXYZ> determined;
    GetDeterminedPoints(determined);
    CSinOri r;
    if (!r.SetPoints(determined, im.photoPoints, im.camera.focalLength) || !r.Run())
        return false;
    // Residuals of ten pixel sizes or more mean the resection found no usable pose.
    if (!(10.0 * im.pixelSize.Length() > r.rms.Length()))
        return false;
    im.projectionCentre = r.projectionCentre;
    im.angles = r.angles;
    im.rot = r.rot;
    im.state = 1;
    // The new rays may determine further points, which the next model, strip or resection can then
    // use.
    IntersectAllPoints();
    return true;
}

// Repeatedly picks the first image without orientation and tries to place it, until a full walk
// places nothing more. If image 0 fails and image 1 succeeds, the walk returns to image 0 with the
// points gained. The restart ends only because a success leaves the image with state 1; a method
// that reported success without setting it would loop forever.
bool COrientation::OrientAllImages() {
    size_t i = 0;
    while (i < images.size()) {
        if (images[i].state >= 1) {
            ++i;
            continue;
        }
        int model = -1;
        // The first model naming the image is chosen, on either side. Its own similarity is tried
        // first, then its strip, then resection; an image in no model goes straight to resection.
        for (size_t m = 0; m < relOris.size() && model < 0; ++m)
            if (relOris[m].leftName == images[i].name || relOris[m].rightName == images[i].name)
                model = static_cast<int>(m);
        const int index = static_cast<int>(i);
        const bool placed = model >= 0 ? (OrientPairFromModel(model) ||
                                          OrientPairFromStrip(model) || ResectImage(index))
                                       : ResectImage(index);
        // Every image placed may carry points that orient an earlier one: walk again.
        i = placed ? 0 : i + 1;
    }
    IntersectAllPoints();
    ApplyKnownScale();
    DltFromOrientations();
    // True does not promise that every image was placed. Callers that need this have to check the
    // states.
    return true;
}

bool COrientation::BuildStrips() {
    sucOris.clear();
    for (size_t i = 0; i < relOris.size(); ++i) {
        if (!Succeeded(relOris[i]))
            continue;
        bool inStrip = false;
        // connected is indexed like relOris, so a model already joined to an earlier strip does
        // not start another. If the strip from model 0 joins models 1 and 3, only model 2 begins a
        // second one.
        for (const CSucOri& s : sucOris)
            inStrip = inStrip || (i < s.connected.size() && s.connected[i] != 0);
        if (inStrip)
            continue;
        CSucOri strip;
        if (strip.Setup(relOris, static_cast<int>(i)) && strip.Run())
            sucOris.push_back(strip);
    }
    return !sucOris.empty();
}

int COrientation::FindStripOfModel(int model) const {
    for (size_t s = 0; s < sucOris.size(); ++s) {
        const CSucOri& strip = sucOris[s];
        // Only a finished strip counts, and the index is checked against that strip's own list.
        // The result is -1 when no strip contains the model.
        if (strip.done == 1 && model >= 0 && model < static_cast<int>(strip.connected.size()) &&
            strip.connected[static_cast<size_t>(model)] != 0)
            return static_cast<int>(s);
    }
    return -1;
}

bool COrientation::OrientByModels() {
    // Old states must go first, since the placing methods skip images and points that are already
    // marked as determined.
    ClearResults();
    if (!RunRelativeOrientations() || relOris.empty() || !OrientModelsAbsolute())
        return false;
    // Strips are built only if some model still has an image without orientation. Images that
    // belong to no model are not considered here.
    bool allPlaced = true;
    for (const CRelOri& r : relOris) {
        const int a = FindImage(r.leftName);
        const int b = FindImage(r.rightName);
        if (a >= 0 && b >= 0 &&
            (images[static_cast<size_t>(a)].state < 1 || images[static_cast<size_t>(b)].state < 1))
            allPlaced = false;
    }
    if (!allPlaced) {
        if (!BuildStrips())
            return false;
        OrientStripsAbsolute();
    }
    IntersectAllPoints();
    ApplyKnownScale();
    DltFromOrientations();
    return true;
}

// Estimates a point's standard deviation by projecting an image error e out to the point's
// distance: d * e / f. With d = 2000, e = 0.005 and f = 20 this gives 0.5 on each axis. The points
// must have their coordinates beforehand, since the distance is taken from them.
void COrientation::SeedModelPointSigma(const CRelOri& model, const CImage& image, double e) {
    const double f = image.camera.focalLength;
    for (const CXYZ& m : model.modelPoints) {
        const int k = FindPoint(m.name);
        if (k < 0)
            continue;
        CXYZ& p = points[static_cast<size_t>(k)];
        p.SetState(1);
        if (pointSigma.size() != points.size())
            pointSigma.resize(points.size());
        const double d = image.projectionCentre.Distance(p);
        // A focal length of zero gives a deviation of zero instead of a division by zero.
        const double s = f != 0.0 ? d * e / f : 0.0;
        CXYZ& sigma = pointSigma[static_cast<size_t>(k)];
        sigma.name = p.name;
        sigma.x = sigma.y = sigma.z = s;
    }
}

// Builds a free network without control points: images and points take the coordinates of the
// first strip. It does not clear earlier results itself, and whatever is already determined keeps
// its place in the first two loops.
bool COrientation::OrientByStrip() {
    if (!RunRelativeOrientations() || !BuildStrips() || relOris.empty() || sucOris.empty())
        return false;
    const CSucOri& strip = sucOris.front();
    for (size_t m = 0; m < strip.models.size() && m < strip.connected.size(); ++m) {
        if (strip.connected[m] == 0)
            continue;
        const CRelOri& model = strip.models[m];
        for (int k = 0; k < 2; ++k) {
            const int i = FindImage(k == 0 ? model.leftName : model.rightName);
            if (i < 0)
                return false;
            CImage& image = images[static_cast<size_t>(i)];
            if (image.state >= 1)
                continue;
            // Centres and points are multiplied by the same 1000, so the rays still meet in the
            // points. Rotations do not depend on scale and are only transposed.
            PlaceImage(image, (k == 0 ? model.leftCentre : model.rightCentre) * 1000.0,
                       TransposedRot(k == 0 ? model.leftRot : model.rightRot));
        }
    }
    for (const CXYZ& s : strip.stripPoints) {
        const int k = FindPoint(s.name);
        if (k < 0)
            return false;
        CXYZ& p = points[static_cast<size_t>(k)];
        if (p.State() >= 1)
            continue;
        p.x = s.x * 1000.0;
        p.y = s.y * 1000.0;
        p.z = s.z * 1000.0;
        p.SetState(1);
    }
    // All deviations are reset and named, so points outside the base model do not keep values from
    // an earlier run.
    pointSigma.assign(points.size(), CXYZ());
    for (size_t k = 0; k < points.size(); ++k)
        pointSigma[k].name = points[k].name;

    const CRelOri& base = strip.models[static_cast<size_t>(strip.baseModel)];
    const int first = FindImage(base.leftName);
    if (first < 0)
        return false;
    const CImage& image = images[static_cast<size_t>(first)];
    for (const CXYZ& m : base.modelPoints) {
        const int k = FindPoint(m.name);
        if (k < 0)
            continue;
        CXYZ& p = points[static_cast<size_t>(k)];
        // Unlike the strip points above, the points of the base model are written whatever their
        // state. This has to come before the seeding below, which measures distances to them.
        p.x = m.x * 1000.0;
        p.y = m.y * 1000.0;
        p.z = m.z * 1000.0;
    }
    SeedModelPointSigma(base, image, image.pixelSize.x);
    ApplyKnownScale();
    DltFromOrientations();
    return true;
}

bool COrientation::OrientByStripAll() {
    // The order matters: the strip supplies the determined points from which OrientAllImages
    // reaches the remaining images.
    if (pairs.empty() || !OrientByStrip() || !OrientAllImages())
        return false;
    ApplyKnownScale();
    if (relOris.empty())
        return false;
    const int first = FindImage(relOris.front().leftName);
    if (first < 0)
        return false;
    const CImage image = images[static_cast<size_t>(first)];
    // Seeding comes after the orientation and scaling steps, so the distances refer to the
    // coordinates they leave behind.
    SeedModelPointSigma(relOris.front(), image, image.pixelSize.Length());
    return true;
}

// Gives each pair the relative orientation of one solved template, for pairs taken with the same
// geometry. Only the first pair whose images are both found receives the absolute pose of a and b;
// the others are reached through points they share with what is already oriented.
bool COrientation::OrientFromPairTemplate(const CRelOri& pairTemplate, const CImage& a,
                                          const CImage& b) {
    if (!Succeeded(pairTemplate) || a.state < 1 || b.state < 1 || pairs.empty())
        return false;
    relOris.assign(pairs.size(), CRelOri());
    bool first = true;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int ia = FindImage(pairs[i].nameA);
        const int ib = FindImage(pairs[i].nameB);
        if (ia < 0 || ib < 0)
            continue;
        CRelOri& r = relOris[i];
        // The copy brings the template's names and points along, so the names are replaced and the
        // pass points matched anew before the model points are computed from them.
        r = pairTemplate;
        r.leftName = pairs[i].nameA;
        r.rightName = pairs[i].nameB;
        r.MatchPassPoints(images[static_cast<size_t>(ia)].photoPoints,
                          images[static_cast<size_t>(ib)].photoPoints);
        r.ComputeModelPoints();
        if (first) {
            for (int k = 0; k < 2; ++k) {
                CImage& image = images[static_cast<size_t>(k == 0 ? ia : ib)];
                const CImage& from = k == 0 ? a : b;
                image.projectionCentre = from.projectionCentre;
                image.angles = from.angles;
                image.rot = from.rot;
                image.state = from.state;
            }
            first = false;
        }
    }
    // Intersecting the first pair yields the determined points that OrientAllImages needs to start
    // from.
    IntersectAllPoints();
    const bool r = OrientAllImages();
    ApplyKnownScale();
    if (!relOris.empty())
        SeedModelPointSigma(relOris.front(), a, a.pixelSize.Length());
    return r;
}

bool COrientation::RunBundleByModels(int mode) {
    if (images.empty())
        return false;
    ClearResults();
    if (!OrientByModels())
        return false;
    return RunBundle(mode);
}

bool COrientation::RunBundleAuto(int mode) {
    ClearResults();
    InitSingleOrientations();
    // Models and strips are needed only if the single orientations left an image or a multi-image
    // point open. They fill the gaps, since images and points already determined are not
    // overwritten.
    if (!AllImagesOriented() || !AllMultiImagePointsDetermined()) {
        if (!RunRelativeOrientations() || relOris.empty() || !OrientModelsAbsolute() ||
            !BuildStrips())
            return false;
        if (!sucOris.empty())
            OrientStripsAbsolute();
    }
    IntersectAllPoints();
    return RunBundle(mode);
}

bool COrientation::RunBundleByStrip(int mode) {
    // OrientByStrip skips images that have an orientation, so old results are cleared here before
    // it runs.
    ClearResults();
    if (!OrientByStrip())
        return false;
    return RunBundle(mode);
}

}  // namespace lensfit
