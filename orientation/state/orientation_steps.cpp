// The pair models, chains and single-image steps of the orientation state.
#include <cmath>

#include "lsq/least_squares.h"
#include "orientation/state/bundle_adjust.h"
#include "orientation/state/loop_progress.h"
#include "orientation/state/orientation.h"
#include "platform/base/progress.h"
#include "platform/base/strings.h"
#include "platform/base/time_stamp.h"

using orientation_detail::LoopProgress;

// --- Pair models and chains ------------------------------------------------------------------

bool COrientation::RunAllRelativeOrientations() {
    // Resizing comes before the empty check, so a model without pairs also loses its old entries.
    // Entry i belongs to pairs[i], and entries that already exist keep their values until a new
    // result replaces them.
    relOris.resize(pairs.size());
    if (pairs.empty())
        return false;
    LoopProgress loop(Progress(), static_cast<int>(pairs.size()),
                      orientation_text::kRelativeOrientation);
    for (size_t i = 0; i < pairs.size(); ++i) {
        const CPair& pair = pairs[i];
        // A false from Item ends the run at once: pairs before i keep their new entries, and pair
        // i and later ones keep what they had.
        if (loop.Active() &&
            !loop.Item(static_cast<int>(i),
                       platform::FillMessage(
                           platform::LoadString(orientation_text::kRelativeOrientationPair,
                                                orientation_text::kTexts),
                           {pair.imageName0, pair.imageName1})))
            return false;
        const int a = FindImage(pair.imageName0);
        const int b = FindImage(pair.imageName1);
        // FindImage gives a negative index for an unknown name, which must be caught before images
        // is indexed. Fewer than six common points also skips the pair without failing the run.
        if (a < 0 || b < 0 || CountCommonPoints(a, b) < 6)
            continue;
        // Worked on a copy, so a pair that cannot be set up keeps its entry.
        CStereoPairPoints setup;
        setup.imageName0 = images[a].fileName;
        setup.imageName1 = images[b].fileName;
        setup.focalLength0 = FocalLength(a);
        setup.focalLength1 = FocalLength(b);
        setup.photo0 = images[a].photoPoints;
        setup.photo1 = images[b].photoPoints;
        CRelOri work;
        if (!work.SetStereoPair(setup))
            continue;
        // The limit scales with the first image's pixel height: a pixelSize.y of 0.005 gives
        // 0.025.
        work.sigmaLimit = 5.0 * images[a].pixelSize.y;
        work.excludePoints = 1;
        work.Run();
        // The entry is stored whatever Run achieved; BuildSuccessiveChains filters later by taking
        // only entries whose result is 1.
        relOris[i] = work;
    }
    return true;
}

bool COrientation::BuildSuccessiveChains() {
    // Every usable pair that no earlier chain has connected seeds a new chain. If pair 0 yields a
    // chain connecting 0, 1 and 3, pairs 1 and 3 are passed over and pair 2 seeds the next one.
    // Chains finished before a cancel stay in the list.
    chains.clear();
    LoopProgress loop(Progress(), static_cast<int>(relOris.size()), orientation_text::kSuccessive);
    for (size_t i = 0; i < relOris.size(); ++i) {
        if (loop.Active() &&
            !loop.Item(static_cast<int>(i),
                       platform::FillMessage(platform::LoadString(orientation_text::kSuccessivePair,
                                                                  orientation_text::kTexts),
                                             {relOris[i].imageNames[0], relOris[i].imageNames[1]})))
            return false;
        if (relOris[i].result != 1)
            continue;
        bool chained = false;
        // The connected flags are indexed like relOris, so i addresses the same pair in both; the
        // size test covers a chain whose flag list is shorter.
        for (const CSucOri& chain : chains)
            chained = chained || (i < chain.connected.size() && chain.connected[i] != 0);
        if (chained)
            continue;
        CSucOri chain;
        // A chain that fails Setup or Compute is dropped, so the pairs it would have joined can
        // still seed chains of their own.
        if (chain.Setup(relOris, static_cast<int>(i)) && chain.Compute())
            chains.push_back(std::move(chain));
    }
    return !chains.empty();
}

// Returns the index of the first finished chain that connects the pair, or -1 for a negative pair,
// one beyond the flags or one in no finished chain.
int COrientation::FindChainOfPair(int pair) const {
    if (pair < 0)
        return -1;
    for (size_t c = 0; c < chains.size(); ++c) {
        const CSucOri& chain = chains[c];
        if (chain.done && static_cast<size_t>(pair) < chain.connected.size() &&
            chain.connected[pair] != 0)
            return static_cast<int>(c);
    }
    return -1;
}

// --- Resection -------------------------------------------------------------------------------

bool COrientation::ResectImage(int image, CSinOri& resection) const {
    resection.Reset();
    if (!ValidImage(image))
        return false;
    const CImage& img = images[image];
    if (!resection.Init(controlPoints, img.photoPoints, FocalLength(image)))
        return false;
    if (!resection.Run()) {
        resection.Reset();
        return false;
    }
    // Accepts a residual below ten pixel diagonals: a pixel of 0.003 by 0.004 has length 0.005, so
    // the limit is 0.05. When this last test fails, the resection stays filled although the result
    // is false.
    return resection.residualRms.Length() < 10.0 * img.pixelSize.Length();
}

// Resects against the already computed object points, where ResectImage uses the control points.
// The result goes straight to the image and is not added to resections.
bool COrientation::OrientImageByResection(int image) {
    if (!ValidImage(image))
        return false;
    std::vector<CXYZ> computed;
    CollectComputedPoints(computed);
    CSinOri resection;
    const CImage& img = images[image];
    if (!resection.Init(computed, img.photoPoints, FocalLength(image)))
        return false;
    // The negated comparison also rejects a residual that is not a number, because every ordered
    // comparison with NaN is false.
    if (!resection.Run() || !(resection.residualRms.Length() < 10.0 * img.pixelSize.Length()))
        return false;
    ApplyOrientation(image, resection.centre, resection.angles, resection.rotation);
    // Must follow ApplyOrientation, so that points still without a position can be intersected
    // using the newly oriented image.
    IntersectUnmarkedPoints();
    return true;
}

bool COrientation::OrientAllImagesByResection() {
    // One slot per image is reserved, but slots are filled densely: if only images 0 and 2
    // succeed, they occupy records 0 and 1. A record's index is therefore not an image index.
    resections.assign(images.size(), CSinOri());
    LoopProgress loop(Progress(), ImageCount(), orientation_text::kSingleOrientation);
    size_t kept = 0;
    for (int i = 0; i < ImageCount(); ++i) {
        if (loop.Active() &&
            !loop.Item(i, platform::FillMessage(
                              platform::LoadString(orientation_text::kSingleOrientationImage,
                                                   orientation_text::kTexts),
                              {images[i].fileName}))) {
            // Cancelling trims the unused slots. Orientations applied so far remain, but the
            // points and DLTs are not updated.
            resections.resize(kept);
            return false;
        }
        CSinOri& record = resections[kept];
        // The slot can still hold the rejected result of an earlier image, because kept advances
        // only after a success.
        record.Reset();
        const CImage& img = images[i];
        // Images that are already oriented are left alone, and an image needs at least four
        // control points to be tried.
        if (img.oriented > 0 || img.photoPoints.empty() || CountControlPointsInImage(i) < 4)
            continue;
        if (!ResectImage(i, record))
            continue;
        ApplyOrientation(i, record.centre, record.angles, record.rotation);
        ++kept;
    }
    resections.resize(kept);
    // Runs once after the loop, when every accepted orientation is in place, instead of after each
    // image.
    IntersectUnmarkedPoints();
    BuildAllDlt();
    return true;
}

// --- DLT -------------------------------------------------------------------------------------

bool COrientation::ComputeDlt(int variant, int image, CDlt& dlt) const {
    dlt.Reset();
    if (!ValidImage(image) ||
        !dlt.SetPoints(controlPoints, images[image].photoPoints, FocalLength(image)))
        return false;
    // Variants 1 to 3 solve with distortion and any other value selects the plain solution. If the
    // chosen solution fails, the planar one is tried, a fallback that ComputeDltFromAdjustedPoints
    // does not have.
    const bool solved =
        (variant >= 1 && variant <= 3) ? dlt.SolveWithDistortion(variant) : dlt.Solve();
    return solved || dlt.Solve2D();
}

bool COrientation::ComputeDltFromAdjustedPoints(int variant, int image, CDlt& dlt) const {
    dlt.Reset();
    if (!ValidImage(image))
        return false;
    // Only points marked 2 serve as reference here; those marked 1 by intersection or taken from
    // control are left out.
    std::vector<CXYZ> adjusted;
    for (const CXYZ& p : points) {
        if (p.mark == 2)
            adjusted.push_back(p);
    }
    if (!dlt.SetPoints(adjusted, images[image].photoPoints, FocalLength(image)))
        return false;
    return (variant >= 1 && variant <= 3) ? dlt.SolveWithDistortion(variant) : dlt.Solve();
}

bool COrientation::OrientImagesByDlt(int variant) {
    // Keeps dlts parallel to images, which IntersectPointByDlt and IntersectAllPointsByDlt require
    // before they do anything.
    dlts.resize(images.size());
    LoopProgress loop(Progress(), ImageCount(), orientation_text::kCalculating);
    for (int i = 0; i < ImageCount(); ++i) {
        if (loop.Active() &&
            !loop.Item(
                i, platform::FillMessage(platform::LoadString(orientation_text::kCalculatingImage,
                                                              orientation_text::kTexts),
                                         {images[i].fileName})))
            return false;
        CDlt& dlt = dlts[i];
        // The DLT is computed and stored for every image, but its centre and angles are applied
        // only where no orientation exists, so a better one is not overwritten.
        if (ComputeDlt(variant, i, dlt) && images[i].oriented <= 0)
            ApplyOrientation(i, dlt.projectionCentre, dlt.angles, dlt.rotation);
    }
    bool any = false;
    // Success is judged by stored parameters: one image with a non-empty set is enough to go on to
    // the points.
    for (const CDlt& dlt : dlts)
        any = any || !dlt.parameters.empty();
    if (!any)
        return false;
    IntersectAllPointsByDlt();
    return true;
}

bool COrientation::ComputeDltsFromAdjustedPoints(int variant) {
    dlts.resize(images.size());
    LoopProgress loop(Progress(), ImageCount(), orientation_text::kCalculating);
    bool any = false;
    for (int i = 0; i < ImageCount(); ++i) {
        if (loop.Active() &&
            !loop.Item(
                i, platform::FillMessage(platform::LoadString(orientation_text::kCalculatingImage,
                                                              orientation_text::kTexts),
                                         {images[i].fileName})))
            return false;
        // The return value is not needed, as the parameters tested next decide the result. Unlike
        // OrientImagesByDlt, this changes neither image orientations nor points.
        ComputeDltFromAdjustedPoints(variant, i, dlts[i]);
        any = any || !dlts[i].parameters.empty();
    }
    return any;
}

// --- Points ----------------------------------------------------------------------------------

bool COrientation::IntersectFromAllPairs(int point) {
    if (!ValidPoint(point) || ImageCount() < 2)
        return false;
    CXYZ& p = points[point];
    CXYZ0 sum = p;
    int count = 0;
    for (int a = 0; a < ImageCount(); ++a) {
        const int ja = GetObservation(point, a);
        if (ja < 0)
            continue;
        // Starting at a + 1 visits each image pair once: images 0, 1 and 2 give 0-1, 0-2 and 1-2.
        for (int b = a + 1; b < ImageCount(); ++b) {
            const int jb = GetObservation(point, b);
            if (jb < 0)
                continue;
            CXYZ ground;
            if (IntersectPair(a, b, images[a].photoPoints[ja], images[b].photoPoints[jb], ground)) {
                sum += ground;
                ++count;
            }
        }
    }
    // Without a successful pair the point keeps its coordinates; setting the mark is left to the
    // caller.
    if (count == 0)
        return false;
    p.Set(sum.x / count, sum.y / count, sum.z / count);
    return true;
}

bool COrientation::IntersectUnmarkedPoints() {
    for (int i = 0; i < PointCount(); ++i) {
        // Points marked 1 or higher are not recomputed, which protects control and adjusted
        // coordinates. A failed point gets mark 0, so a later call tries it again.
        if (points[i].mark < 1)
            points[i].mark = IntersectFromAllPairs(i) ? 1 : 0;
    }
    return true;
}

bool COrientation::IntersectPointByDlt(int point) {
    if (!ValidPoint(point) || dlts.size() != images.size() || GetImageCount(point) <= 1)
        return false;
    CLeastSq solver(3);
    int used = 0;
    for (int k = 0; k < ImageCount(); ++k) {
        const CDlt& dlt = dlts[k];
        const int j = GetObservation(point, k);
        // The equations below read L[0] to L[10], so an image without exactly 11 parameters is
        // skipped, as is one that does not observe the point.
        if (dlt.parameters.size() != 11 || j < 0)
            continue;
        const std::vector<double>& L = dlt.parameters;
        const CXYZ& photo = images[k].photoPoints[j];
        double dx, dy;
        // The correction is evaluated relative to the principal point, then added to the measured
        // coordinates before they enter the equations.
        dlt.distortion.Compute(photo.x - dlt.principalPoint.x, photo.y - dlt.principalPoint.y, dx,
                               dy);
        const double x = photo.x + dx, y = photo.y + dy;
        // Multiplying x = (L0 X + L1 Y + L2 Z + L3) / (L8 X + L9 Y + L10 Z + 1) by its denominator
        // gives a row linear in X, Y and Z, with L3 - x as the right side at index 3. The y row
        // follows likewise from L4 to L7.
        solver.SetCoef(0, L[8] * x - L[0]);
        solver.SetCoef(1, L[9] * x - L[1]);
        solver.SetCoef(2, L[10] * x - L[2]);
        solver.SetCoef(3, L[3] - x);
        solver.SetCoef(0, L[8] * y - L[4]);
        solver.SetCoef(1, L[9] * y - L[5]);
        solver.SetCoef(2, L[10] * y - L[6]);
        solver.SetCoef(3, L[7] - y);
        ++used;
    }
    // Each image gives two equations for three unknowns, so two images are needed. The earlier
    // image count is not enough, because some of those images may have been skipped.
    if (used < 2 || !solver.SolveWithTiming())
        return false;
    CXYZ& p = points[point];
    p.Set(solver.GetSolution(0), solver.GetSolution(1), solver.GetSolution(2));
    p.mark = 1;
    return true;
}

bool COrientation::IntersectAllPointsByDlt() {
    if (dlts.empty() || dlts.size() != images.size())
        return false;
    for (int i = 0; i < PointCount(); ++i) {
        // Applies the same rule as IntersectUnmarkedPoints: only points without a position are
        // computed, and failures are marked 0.
        if (points[i].mark < 1)
            points[i].mark = IntersectPointByDlt(i) ? 1 : 0;
    }
    return true;
}

bool COrientation::InitPointsFromControl() {
    pointPrecisions.assign(points.size(), CXYZ());
    for (int i = 0; i < PointCount(); ++i) {
        pointPrecisions[i].name = points[i].name;
        if (!IsControlPoint(i))
            continue;
        bool seen = false;
        // A control point is used only if at least one oriented image observes it; the search
        // stops at the first such image.
        for (int k = 0; k < ImageCount() && !seen; ++k)
            seen = images[k].oriented > 0 && GetObservation(i, k) >= 0;
        if (!seen)
            continue;
        points[i] = controlPoints[GetPointRow(i)];
        // The assignment above copies the whole control record including its mark, so the mark has
        // to be set afterwards.
        points[i].mark = 1;
        pointPrecisions[i].Set(controlPrecision.x, controlPrecision.y, controlPrecision.z);
    }
    return true;
}

bool COrientation::ApplyKnownScales() {
    // Scales camera centres, points and their precisions together about the origin, so the model
    // keeps its shape and the precisions stay in its unit.
    auto scaleAll = [this](double q, bool stamp) {
        const int64_t now = platform::Time64();
        for (CImage& image : images) {
            image.center *= q;
            if (stamp)
                image.timeStamp = now;
        }
        for (CXYZ& p : points)
            p *= q;
        for (CXYZ& s : pointPrecisions)
            s *= q;
    };
    double sum = 0.0;
    int count = 0;
    for (const CPair& pair : pairs) {
        // The standard deviation only switches a base on and does not weight it; all usable bases
        // count equally.
        if (!(pair.baseLength > 0.0) || !(pair.baseSd > 0.0))
            continue;
        const int a = FindImage(pair.imageName0), b = FindImage(pair.imageName1);
        if (a < 0 || b < 0)
            continue;
        const double d = images[a].center.Distance(images[b].center);
        if (d > 0.0) {
            // Each base votes with known over current length: 10 over 2 gives 5, and with a second
            // ratio of 5.2 the model is scaled by 5.1.
            sum += pair.baseLength / d;
            ++count;
        }
    }
    if (count > 0)
        scaleAll(sum / count, true);

    // The second pass measures points already scaled by the bases, so its factor is relative: a
    // length of 20 that now measures 16 gives 1.25. Where both kinds exist, the lengths have the
    // last word.
    sum = 0.0;
    count = 0;
    for (const CLength& length : lengths) {
        if (!(length.distance > 0.0) || !(length.accuracy > 0.0))
            continue;
        const int a = FindPoint(length.firstName), b = FindPoint(length.secondName);
        if (a < 0 || b < 0 || points[a].mark <= 0 || points[b].mark <= 0)
            continue;
        const double d = points[a].Distance(points[b]);
        if (d > 0.0) {
            sum += length.distance / d;
            ++count;
        }
    }
    if (count > 0)
        scaleAll(sum / count, false);
    return true;
}

// --- Bundle entries --------------------------------------------------------------------------

namespace {

// Exactly one length whose two points are determined.
bool SingleDeterminedLength(const COrientation& s) {
    int count = 0;
    for (const CLength& length : s.lengths) {
        const int a = s.FindPoint(length.firstName), b = s.FindPoint(length.secondName);
        // The index tests come first in the chain, so a name that was not found is never used to
        // index points; the whole condition adds 0 or 1.
        count += a >= 0 && b >= 0 && s.points[a].mark > 0 && s.points[b].mark > 0;
    }
    return count == 1;
}

}  // namespace

bool COrientation::RunBundleAdjustment(int cameraModel) {
    // Control coordinates and precisions must be in the points before Init hands this state to the
    // adjustment.
    InitPointsFromControl();
    CBundleAdjust bundle;
    if (!bundle.Init(this, cameraModel, 1) || !bundle.Run())
        return false;
    // Known lengths set the scale only when there are no control points, which would otherwise fix
    // it. This precedes BuildAllDlt because scaling moves centres and points.
    if (controlPoints.empty() && SingleDeterminedLength(*this))
        ApplyKnownScales();
    BuildAllDlt();
    return true;
}

bool COrientation::RunBundleAdjustmentWithPrior(int cameraModel) {
    if (images.empty())
        return false;
    double sum = 0.0;
    int count = 0;
    for (int i = 0; i < ImageCount(); ++i) {
        const CImage& image = images[i];
        CXYZ centroid;
        // The centroid of the image's points is preferred, and the control centroid is used only
        // when that one is unavailable.
        if (image.oriented <= 0 ||
            !(PointCentroidInImage(i, centroid) || ControlCentroidInImage(i, centroid)))
            continue;
        // Distance times pixel size over focal length is the size of a pixel at the object: 10 *
        // 0.005 / 50 gives 0.001. Pixel size and focal length must share a unit.
        sum += image.center.Distance(centroid) * image.pixelSize.x / FocalLength(i);
        ++count;
    }
    if (count == 0)
        return false;
    // Half the mean pixel size at the object becomes the control precision, 0.0005 for a mean of
    // 0.001. It must be set before InitPointsFromControl copies it to the points, and it stays
    // changed even if the adjustment fails.
    const double v = sum / count * 0.5;
    controlPrecision.Set(v, v, v);
    InitPointsFromControl();
    CBundleAdjust bundle;
    if (!bundle.Init(this, cameraModel, 1) || !bundle.RunWithTolerance(200, images[0].pixelSize.x))
        return false;
    if (controlPoints.empty() && SingleDeterminedLength(*this))
        ApplyKnownScales();
    BuildAllDlt();
    return true;
}
