// The orientation runs of a calibration: start values by space resection, intersections,
// DLTs, relative orientations of the pairs and the bundle adjustment runs.
#include "calib/core/bundle_adjust.h"
#include "calib/core/orientation.h"

namespace lensfit {

// Resects the images that have no pose yet and enough control points, then intersects the points
// and derives the DLTs from the new poses. Records are packed: fill moves on only after a success,
// so a failed record is reset and reused, and singleOris is not indexed by image. If image 1 of 0,
// 1 and 2 fails, the records of 0 and 2 end up at 0 and 1.
bool COrientation::InitSingleOrientations() {
    singleOris.resize(images.size());
    size_t fill = 0;
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        CSinOri& record = singleOris[fill];
        record.Reset();
        CImage& im = images[static_cast<size_t>(i)];
        // A resection needs four control points; three leave the pose ambiguous.
        if (im.state > 0 || im.photoPoints.empty() || CountImageControlPoints(i) <= 3)
            continue;
        if (!RunResection(i, record))
            continue;
        im.projectionCentre = record.projectionCentre;
        im.angles = record.angles;
        im.rot = record.rot;
        im.state = 1;
        ++fill;
    }
    singleOris.resize(fill);
    IntersectAllPoints();
    DltFromOrientations();
    return true;
}

bool COrientation::IntersectPoint(int i) {
    if (!ValidPoint(i) || images.size() < 2)
        return false;
    CXYZ& p = points[static_cast<size_t>(i)];
    CXYZ sum = p;
    int count = 0;
    const int n = static_cast<int>(images.size());
    for (int a = 0; a < n; ++a) {
        const int ka = FindImagePoint(a, p.name);
        if (ka < 0)
            continue;
        // Starting at a + 1 takes each image pair once: a point seen in images 0, 1 and 2 is tried
        // with (0, 1), (0, 2) and (1, 2).
        for (int b = a + 1; b < n; ++b) {
            const int kb = FindImagePoint(b, p.name);
            if (kb < 0)
                continue;
            CXYZ result;
            if (IntersectRays(
                    a, b, images[static_cast<size_t>(a)].photoPoints[static_cast<size_t>(ka)],
                    images[static_cast<size_t>(b)].photoPoints[static_cast<size_t>(kb)], result)) {
                sum += result;
                ++count;
            }
        }
    }
    // Without a single successful ray pair the point keeps its coordinates, and the divisions
    // below never meet a zero.
    if (count == 0)
        return false;
    p.x = sum.x / count;
    p.y = sum.y / count;
    p.z = sum.z / count;
    return true;
}

bool COrientation::IntersectAllPoints() {
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        // Points already at state 1 or above keep their coordinates; the others are set to 1 or 0
        // by the outcome, so a point that failed is tried again on the next call.
        if (points[static_cast<size_t>(i)].State() >= 1)
            continue;
        const bool ok = IntersectPoint(i);
        points[static_cast<size_t>(i)].SetState(ok ? 1 : 0);
    }
    return true;
}

void COrientation::DltFromOrientations() {
    dlts.assign(images.size(), CDlt());
    for (int i = 0; i < static_cast<int>(images.size()); ++i)
        DltFromExterior(i, dlts[static_cast<size_t>(i)]);
}

// Without control points nothing fixes the scale, so a single known length with both end points
// determined is used for it; with none, or with two or more, the scale is left alone here. The
// DLTs come last because they are derived from the orientations, which the scaling may have
// changed.
void COrientation::FinishBundleRun() {
    if (controlPoints.empty()) {
        int usable = 0;
        for (const CLength& l : lengths) {
            const int a = FindPoint(l.nameA);
            const int b = FindPoint(l.nameB);
            if (a >= 0 && b >= 0 && points[static_cast<size_t>(a)].State() > 0 &&
                points[static_cast<size_t>(b)].State() > 0)
                ++usable;
        }
        if (usable == 1)
            ApplyKnownScale();
    }
    DltFromOrientations();
}

bool COrientation::RunBundle(int mode, CPointAccuracy* accuracy) {
    SeedPointsFromControl();
    CBundleAdjust bundle;
    if (!bundle.Setup(this, mode, 1) || !bundle.Run())
        return false;
    // accuracy is optional and is written only after a successful run, so a failed one leaves the
    // caller's value as it was.
    if (accuracy != nullptr)
        *accuracy = bundle.accuracy;
    FinishBundleRun();
    return true;
}

bool COrientation::RunBundleStart(int mode) {
    SeedPointsFromControl();
    CBundleAdjust bundle;
    if (!bundle.Setup(this, mode, 1))
        return false;
    // A start run that could not solve leaves the records as they were; reporting it as a
    // success would let the pixel-size search take the untouched start focal length for a
    // perfect match.
    if (!bundle.RunStart())
        return false;
    FinishBundleRun();
    return true;
}

bool COrientation::RunBundleFromResection(int mode, CPointAccuracy* accuracy) {
    if (images.empty())
        return false;
    ClearResults();
    InitSingleOrientations();
    return RunBundle(mode, accuracy);
}

bool COrientation::RunBundleFromDlt(int mode, CPointAccuracy* accuracy) {
    if (images.empty())
        return false;
    ClearResults();
    if (!BuildAllDlt())
        return false;
    // Mode 0 goes on with the camera values as they stand; the other modes first take the mean of
    // the DLT values as start values, for example 50.2 and 49.8 give a focal length of 50.0.
    if (mode == 0)
        return RunBundle(0, accuracy);
    double c = 0.0, x0 = 0.0, y0 = 0.0;
    int n = 0;
    for (const CDlt& d : dlts) {
        if (d.params.size() != 11)
            continue;
        c += d.principalDistance;
        x0 += d.principalPoint.x;
        y0 += d.principalPoint.y;
        ++n;
    }
    // BuildAllDlt accepts any non-empty parameter set while the mean needs full sets of eleven, so
    // n can still be 0 here and would divide by zero.
    if (n == 0)
        return false;
    CCamera& camera = images.front().camera;
    camera.focalLength = c / n;
    camera.principalPoint.x = x0 / n;
    camera.principalPoint.y = y0 / n;
    return RunBundle(mode, accuracy);
}

bool COrientation::RunRelativeOrientations() {
    // relOris runs parallel to pairs, so a pair that is passed over still occupies its slot. Pairs
    // with fewer than six common points are dropped before SetStereoPair, which would show a
    // message for them.
    relOris.resize(pairs.size());
    for (size_t i = 0; i < pairs.size(); ++i) {
        const int a = FindImage(pairs[i].nameA);
        const int b = FindImage(pairs[i].nameB);
        if (a < 0 || b < 0 || CountCommonPoints(a, b) < 6)
            continue;
        const CImage& ia = images[static_cast<size_t>(a)];
        const CImage& ib = images[static_cast<size_t>(b)];
        CRelOri& r = relOris[i];
        if (r.SetStereoPair(ia.name, ib.name, ia.camera.focalLength, ib.camera.focalLength,
                            ia.photoPoints, ib.photoPoints))
            r.FindStartAngles();
    }
    return !relOris.empty();
}

bool COrientation::BuildAllDlt() {
    dlts.assign(images.size(), CDlt());
    bool any = false;
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        CDlt& d = dlts[static_cast<size_t>(i)];
        d.Reset();
        if (ComputeDlt(i, d)) {
            CImage& im = images[static_cast<size_t>(i)];
            if (im.state < 1) {
                im.projectionCentre = d.projectionCentre;
                im.angles = d.angles;
                im.rot = d.rot;
                im.state = 1;
            }
        }
        any = any || !d.params.empty();
    }
    if (images.empty() || !any)
        return false;
    IntersectAllPointsByDlt();
    return true;
}

// Refits the DLTs from the adjusted points and, unlike BuildAllDlt, takes no pose over into the
// images and intersects no points; the previous dlts are replaced.
bool COrientation::TestAllDlt() {
    dlts.assign(images.size(), CDlt());
    bool any = false;
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        CDlt& d = dlts[static_cast<size_t>(i)];
        d.Reset();
        ComputeDltFromAdjustedPoints(i, d);
        any = any || !d.params.empty();
    }
    return any;
}

bool COrientation::IntersectAllPointsByDlt() {
    if (dlts.empty() || dlts.size() != images.size())
        return false;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        if (points[static_cast<size_t>(i)].State() >= 1)
            continue;
        const bool ok = IntersectPointByDlt(i);
        points[static_cast<size_t>(i)].SetState(ok ? 1 : 0);
    }
    return true;
}

}  // namespace lensfit
