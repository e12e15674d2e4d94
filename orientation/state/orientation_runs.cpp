// The orientation runs of the state: pair models and chains placed on control points or on
// determined points, the run without control, the run by models and the image-by-image loop
// that orients what the models left.
#include <cmath>

#include "orientation/state/loop_progress.h"
#include "orientation/state/orientation.h"
#include "platform/base/time_stamp.h"

using orientation_detail::LoopProgress;

// --- Placing models ----------------------------------------------------------------------------

bool COrientation::RelOriFromOrientedImages(const CImage& a, const CImage& b, CRelOri& result) {
    if (a.oriented < 1 || b.oriented < 1)
        return false;
    // The images store ground-to-camera rotations. The transposed form lets one turn multiplied
    // from the left rotate the cameras and the base together.
    CRot ra = a.rotation, rb = b.rotation;  // camera to ground
    ra.Transpose();
    rb.Transpose();
    CXYZ base(b.center.x - a.center.x, b.center.y - a.center.y, b.center.z - a.center.z);
    // With coinciding centres the base stays zero; atan2(0, 0) is 0, so the two base turns then do
    // nothing.
    const double length = base.Length();
    if (length > 0.0)
        base.Set(base.x / length, base.y / length, base.z / length);

    // Each elementary turn is applied from the left to the base and to both rotations.
    auto turn = [&](const CWPK& angles) {
        // Applying the same rotation to all three leaves the geometry between the images
        // unchanged; only the common system turns.
        CRot r;
        r.FromAngles(kRotXYZ, angles);
        base = r.MultiplyPoint(base);
        r.Multiply(ra, ra);
        r.Multiply(rb, rb);
    };
    // The order counts: the second turn uses only x and z and so needs y already at 0. A base of
    // (0.6, 0.8, 0) turns by about -53.13 degrees to (1, 0, 0), and the second angle is then 0.
    turn(CWPK(0.0, 0.0, -std::atan2(base.y, base.x)));  // base into the x-z plane
    turn(CWPK(0.0, std::atan2(base.z, base.x), 0.0));   // base onto +x
    CWPK anglesA;
    ra.ToAngles(kRotXYZ, anglesA);
    // This turn is about the x axis, on which the base now lies, so it changes the rotations but
    // not the base. It has to come last for that reason.
    turn(CWPK(-anglesA.omega, 0.0, 0.0));  // image a's omega becomes 0

    CStereoPairPoints setup;
    setup.imageName0 = a.fileName;
    setup.imageName1 = b.fileName;
    setup.focalLength0 = a.camera.focalLength;
    setup.focalLength1 = b.camera.focalLength;
    setup.photo0 = a.photoPoints;
    setup.photo1 = b.photoPoints;
    // The set-up comes first because the centres, rotations and angles assigned below must replace
    // its starting values.
    result.SetStereoPair(setup);  // too few common points still give a usable record here
    result.projectionCentres[0].Set(0.0, 0.0, 0.0);
    result.projectionCentres[1].Set(base.x, base.y, base.z);
    result.rotations[0] = ra;
    result.rotations[1] = rb;
    result.normalRotations[0] = ra;
    result.normalRotations[0].Transpose();
    result.normalRotations[1] = rb;
    result.normalRotations[1].Transpose();
    result.rotationModel = kRotXYZ;
    result.angles[0] = CWPK();
    result.angles[1] = CWPK();
    ra.ToAngles(kRotXYZ, result.angles[0]);
    rb.ToAngles(kRotXYZ, result.angles[1]);
    result.result = 1;
    result.timeStamp = platform::Time64();
    return true;
}

bool COrientation::BuildRelOriFromPairs() {
    // Resizing keeps existing records, and a pair whose images are missing or not both oriented
    // leaves its record untouched.
    relOris.resize(pairs.size());
    if (pairs.empty())
        return false;
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int a = FindImage(pairs[i].imageName0);
        const int b = FindImage(pairs[i].imageName1);
        if (a >= 0 && b >= 0)
            RelOriFromOrientedImages(images[a], images[b], relOris[i]);
    }
    return true;
}

void COrientation::PlaceModelImage(int image, const CAbsOri& placement, const CRelOri& model,
                                   int k) {
    CImage& img = images[image];
    // The first orientation an image gets stays: later pairs and chains, which may share the
    // image, only fill gaps. The order in which models are placed therefore affects the result.
    if (img.oriented >= 1)
        return;
    CXYZ centre;
    placement.ModelToGround(model.projectionCentres[k], centre);
    CRot rotation;
    // The model rotation leads from the camera into the model system, so its product with the
    // placement leads from the camera to the ground. The transpose is what an image stores, and
    // the angles are taken after it so that they describe the stored matrix.
    placement.RotateModelRotation(model.rotations[k], rotation);
    rotation.Transpose();  // ground into the camera frame
    CWPK angles;
    rotation.ToAngles(kRotXYZ, angles);
    ApplyOrientation(image, centre, angles, rotation);
}

bool COrientation::PlaceModelImages(const CAbsOri& placement, const CRelOri& model) {
    // When the second image is missing, the first has already been placed and stays so although
    // false is returned.
    for (int k = 0; k < 2; ++k) {
        const int image = FindImage(model.imageNames[k]);
        if (image < 0)
            return false;
        PlaceModelImage(image, placement, model, k);
    }
    return true;
}

bool COrientation::TakeOverModelPoints(const CAbsOri& placement) {
    for (const CXYZ& p : placement.transformedPoints) {
        const int point = FindPoint(p.name);
        if (point < 0)
            return false;
        // Points already determined, those from control points included, keep their coordinates.
        // The mark is set explicitly after the copy because the copied record brings its own.
        if (points[point].mark < 1) {
            points[point] = p;
            points[point].mark = 1;
        }
    }
    return true;
}

bool COrientation::FitModel(const std::vector<CXYZ>& ground, const std::vector<CXYZ>& model,
                            CAbsOri& placement) {
    // A spatial similarity has seven unknowns. Two common points give only six coordinate
    // equations and three give nine, hence the limit. The fit is not started when too few names
    // match.
    return placement.MatchPointsByName(ground, model) > 2 &&
           placement.OrientSimilarityMultiStart() == 1;
}

void COrientation::PlaceChain(const CAbsOri& placement, const CSucOri& chain) {
    // One placement serves all working pairs because they share the chain's system. Pairs that are
    // not connected are not in that system and must be skipped.
    for (size_t j = 0; j < chain.pairs.size() && j < chain.connected.size(); ++j)
        if (chain.connected[j] != 0)
            PlaceModelImages(placement, chain.pairs[j]);
    TakeOverModelPoints(placement);
}

bool COrientation::AbsoluteOrientAllPairs() {
    // Starting from empty records keeps the placements parallel to the relative orientations; a
    // pair skipped below simply keeps its empty one.
    pairAbsOris.assign(relOris.size(), CAbsOri());
    LoopProgress loop(Progress(), static_cast<int>(relOris.size()),
                      orientation_text::kAbsoluteOrientation1);
    for (size_t i = 0; i < relOris.size(); ++i) {
        const CRelOri& model = relOris[i];
        // The message is built only when progress is shown. A cancel returns at once, and models
        // placed before it stay placed.
        if (loop.Active() &&
            !loop.Item(static_cast<int>(i),
                       platform::FillMessage(
                           platform::LoadString(orientation_text::kAbsoluteOrientation1Pair,
                                                orientation_text::kTexts),
                           {model.imageNames[0], model.imageNames[1]})))
            return false;
        if (model.result != 1)
            continue;
        CAbsOri& placement = pairAbsOris[i];
        // Too few control points or a failed fit is no error here: OrientByModels gives the images
        // left over a second chance through the chains.
        if (!FitModel(controlPoints, model.modelPoints, placement))
            continue;
        if (!PlaceModelImages(placement, model) || !TakeOverModelPoints(placement))
            return false;
    }
    return true;
}

bool COrientation::AbsoluteOrientAllChains() {
    chainAbsOris.assign(chains.size(), CAbsOri());
    LoopProgress loop(Progress(), static_cast<int>(chains.size()),
                      orientation_text::kAbsoluteOrientation2);
    for (size_t c = 0; c < chains.size(); ++c) {
        if (loop.Active() &&
            !loop.Item(static_cast<int>(c),
                       platform::LoadString(orientation_text::kAbsoluteOrientation2,
                                            orientation_text::kTexts)))
            return false;
        const CSucOri& chain = chains[c];
        bool anyConnected = false;
        for (int flag : chain.connected)
            anyConnected = anyConnected || flag != 0;
        if (!anyConnected)
            continue;
        CAbsOri& placement = chainAbsOris[c];
        if (!FitModel(controlPoints, chain.points, placement))
            continue;
        // Images and points already determined by the pair models are not touched, so the chains
        // add only what is still open.
        PlaceChain(placement, chain);
    }
    return true;
}

bool COrientation::OrientPairFromPoints(int pair) {
    if (pair < 0 || static_cast<size_t>(pair) >= relOris.size() || relOris[pair].result != 1)
        return false;
    // These include points taken over from models placed earlier, so each placed pair can supply
    // the common points its neighbour needs.
    std::vector<CXYZ> determined;
    CollectComputedPoints(determined);
    CAbsOri placement;
    if (!FitModel(determined, relOris[pair].modelPoints, placement))
        return false;
    if (!PlaceModelImages(placement, relOris[pair]))
        return false;
    TakeOverModelPoints(placement);
    return true;
}

bool COrientation::OrientPairFromChain(int pair) {
    // A chain can succeed where the pair alone failed, since its points come from several pairs
    // and more of them may already be determined.
    const int c = FindChainOfPair(pair);
    if (c < 0)
        return false;
    const CSucOri& chain = chains[c];
    std::vector<CXYZ> determined;
    CollectComputedPoints(determined);
    CAbsOri placement;
    if (!FitModel(determined, chain.points, placement))
        return false;
    PlaceChain(placement, chain);
    return true;
}

// --- Runs ----------------------------------------------------------------------------------------

bool COrientation::OrientWithoutControl() {
    // Clearing first makes the oriented flags and marks tested below mean "set earlier in this
    // run", so an image shared by several pairs is written once.
    ClearResults();
    if (!RunAllRelativeOrientations() || relOris.empty() || !BuildSuccessiveChains())
        return false;
    constexpr double kUnits = 1000.0;  // the base pair's base of 1 becomes 1000 state units
    // BuildSuccessiveChains returned true, so at least one chain exists. Only the first is used:
    // without control nothing relates the systems of different chains.
    const CSucOri& chain = chains.front();
    const int64_t now = platform::Time64();
    for (size_t j = 0; j < chain.pairs.size() && j < chain.connected.size(); ++j) {
        if (chain.connected[j] == 0)
            continue;
        const CRelOri& model = chain.pairs[j];
        for (int k = 0; k < 2; ++k) {
            const int image = FindImage(model.imageNames[k]);
            if (image < 0)
                return false;
            CImage& img = images[image];
            if (img.oriented >= 1)
                continue;
            const CXYZ& c = model.projectionCentres[k];
            // Chain coordinates are taken as ground coordinates after scaling; a centre at (1, 0,
            // 0) goes to (1000, 0, 0).
            img.center.Set(c.x * kUnits, c.y * kUnits, c.z * kUnits);
            img.rotation = model.rotations[k];
            img.rotation.Transpose();
            img.angles = CWPK();
            img.rotation.ToAngles(kRotXYZ, img.angles);
            img.oriented = 1;
            img.timeStamp = now;
        }
    }
    for (const CXYZ& p : chain.points) {
        const int point = FindPoint(p.name);
        if (point < 0)
            return false;
        if (points[point].mark <= 0) {
            points[point].Set(p.x * kUnits, p.y * kUnits, p.z * kUnits);
            points[point].mark = 1;
        }
    }
    // Assigning empty records also clears their names, which must then be restored because
    // precisions are named like their points.
    pointPrecisions.assign(points.size(), CXYZ());
    for (size_t i = 0; i < points.size(); ++i)
        pointPrecisions[i].name = points[i].name;

    // The base pair's points get the precision its first image's measurements give them.
    const int k = chain.basePair;
    if (k < 0 || static_cast<size_t>(k) >= chain.pairs.size())
        return false;
    const CRelOri& base = chain.pairs[k];
    const int b = FindImage(base.imageNames[0]);
    if (b < 0)
        return false;
    const CImage& imageB = images[b];
    const double footprint = imageB.pointScale.x * imageB.pixelSize.x;
    // These points are already marked from the chain but are overwritten here with the base pair's
    // own model coordinates. Points outside the base pair keep precision 0.
    for (const CXYZ& m : base.modelPoints) {
        const int point = FindPoint(m.name);
        if (point < 0)
            continue;
        points[point].Set(m.x * kUnits, m.y * kUnits, m.z * kUnits);
        points[point].mark = 1;
        const CXYZ& at = points[point];
        const CXYZ d(at.x - imageB.center.x, at.y - imageB.center.y, at.z - imageB.center.z);
        // The measuring precision in the image plane is enlarged by distance over focal length.
        // With a pixel size of 0.004, a point scale of 0.5, a focal length of 20 and a distance of
        // 5000, v is 5000 * 0.002 / 20 = 0.5, used for all three axes.
        const double v = d.Length() * footprint / imageB.camera.focalLength;
        pointPrecisions[point].Set(v, v, v);
    }
    // Scaling moves the centres, so the DLT records are built afterwards.
    ApplyKnownScales();
    BuildAllDlt();
    return true;
}

bool COrientation::OrientByModels() {
    ClearResults();
    if (!RunAllRelativeOrientations())
        return false;
    if (relOris.empty() || !AbsoluteOrientAllPairs())
        return false;
    bool leftOver = false;
    // The chains are needed only if a pair with both images present still has an unoriented one.
    // Images that belong to no pair do not count and are left to the DLT step.
    for (const CPair& pair : pairs) {
        const int a = FindImage(pair.imageName0);
        const int b = FindImage(pair.imageName1);
        if (a >= 0 && b >= 0 && (images[a].oriented < 1 || images[b].oriented < 1))
            leftOver = true;
    }
    if (leftOver) {
        if (!BuildSuccessiveChains())
            return false;
        if (!chains.empty())
            AbsoluteOrientAllChains();
    }
    // DLT orients further images, which gives the intersection more rays; scaling then needs the
    // finished centres and points, and the final records need the scaled centres.
    OrientImagesByDlt(0);
    IntersectUnmarkedPoints();
    ApplyKnownScales();
    BuildAllDlt();
    return true;
}

bool COrientation::OrientAllImages() {
    // The index advances only inside the loop. A success returns to image 0, because the newly
    // determined points may now orient an image that failed before. If image 0 fails and image 1
    // succeeds, image 0 is tried again before image 2. The loop ends once a pass reaches the last
    // image without a further success.
    for (int i = 0; i < ImageCount();) {
        if (images[i].oriented > 0) {
            ++i;
            continue;
        }
        int pair = -1;
        // Only the first relative orientation naming the image is considered, whatever its result;
        // the steps below reject one that was not solved.
        for (size_t r = 0; r < relOris.size() && pair < 0; ++r)
            if (relOris[r].imageNames[0] == images[i].fileName ||
                relOris[r].imageNames[1] == images[i].fileName)
                pair = static_cast<int>(r);
        // The alternatives run from left to right and stop at the first success, so resection is
        // reached only when neither the pair's model nor its chain could be placed.
        const bool done = pair >= 0 ? OrientPairFromPoints(pair) || OrientPairFromChain(pair) ||
                                          OrientImageByResection(i)
                                    : OrientImageByResection(i);
        i = done ? 0 : i + 1;
    }
    OrientImagesByDlt(0);
    ComputeDltsFromAdjustedPoints(0);
    IntersectUnmarkedPoints();
    ApplyKnownScales();
    BuildAllDlt();
    // A run that oriented no image has failed, whatever its steps returned.
    if (images.empty())
        return true;
    // Either flag value, 1 or 2, counts, so an image whose orientation was read from a file is
    // enough for success.
    for (const CImage& image : images)
        if (image.oriented > 0)
            return true;
    return false;
}
