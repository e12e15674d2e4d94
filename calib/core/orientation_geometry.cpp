// Single geometric results of the orientation data set: ray intersections, projections,
// the resection and DLT of one image, DLT intersections and the expected pair precision.
#include <cmath>

#include "calib/core/orientation.h"
#include "lsq/least_squares.h"

namespace lensfit {

namespace {

// The object-space direction R' (x, y, -f) of a photo point.
CXYZ RayDirection(const CImage& image, const CXYZ& photo) {
    // `rot` turns object differences into camera axes, so its transpose leads back to object
    // space. The direction is not normalised: ray parameters computed from it are multiples of its
    // length.
    CRot t = image.rot;
    t.Transpose();
    return t.MultiplyPoint(CXYZ(photo.x, photo.y, -image.camera.focalLength));
}

}  // namespace

// Solves for both ray parameters in closed form from the common normal n of the rays, then
// averages the two foot points. For centres (0,0,0) and (2,0,0) with directions (1,0,-5) and
// (-1,0,-5), n is (0,10,0), h is 100, both parameters are 1 and the result is (1,0,-5).
bool IntersectImageRays(const CImage& a, const CImage& b, const CXYZ& pA, const CXYZ& pB,
                        CXYZ& out) {
    if (a.state <= 0 || b.state <= 0)
        return false;
    const CXYZ dA = RayDirection(a, pA);
    const CXYZ dB = RayDirection(b, pB);
    const CXYZ base = b.projectionCentre - a.projectionCentre;
    const CXYZ n = dA.Cross(dB);
    const double h = n.Dot(n);
    // h is the squared length of the normal and goes to zero as the rays become parallel; the test
    // guards the divisions below.
    if (std::fabs(h) <= 1e-12)
        return false;
    const CXYZ nb = n.Cross(base);
    const double tA = nb.Dot(dB) / h;
    const double tB = nb.Dot(dA) / h;
    CXYZ result;
    // The point takes its name from the first photo point; the second one's name is not compared.
    result.name = pA.name;
    result.x = a.projectionCentre.x + 0.5 * (tA * dA.x + base.x + tB * dB.x);
    result.y = a.projectionCentre.y + 0.5 * (tA * dA.y + base.y + tB * dB.y);
    result.z = a.projectionCentre.z + 0.5 * (tA * dA.z + base.z + tB * dB.z);
    out = result;
    // The range is measured from the first image only. A base of 50 at range 4000 gives 0.0125 and
    // passes; at range 6000 it gives 0.0083 and fails, though the point has been written.
    const double range = a.projectionCentre.Distance(result);
    return range > 0.0 && base.Length() / range >= 0.01;
}

bool ProjectToImage(const CImage& image, const CXYZ& object, CXYZ& photo) {
    if (image.state <= 0)
        return false;
    const CXYZ q = image.rot.MultiplyPoint(object - image.projectionCentre);
    // The camera looks along its negative z axis, so a visible point has q.z below zero. The small
    // limit also keeps the divisions away from zero.
    if (q.z >= 0.0 || std::fabs(q.z) <= 1e-12)
        return false;
    const double f = image.camera.focalLength;
    // The copy carries the object point's name over to the photo point; the coordinates are then
    // replaced.
    photo = object;
    // For f = 50 and q = (100, 0, -1000) this gives x = -50 * 100 / -1000 = 5.
    photo.x = -f * q.x / q.z;
    photo.y = -f * q.y / q.z;
    photo.z = 0.0;
    return true;
}

bool ProjectToHeight(const CImage& image, const CXYZ& photo, double height, CXYZ& object) {
    if (image.state <= 0)
        return false;
    const CXYZ d = RayDirection(image, photo);
    // A ray parallel to the plane has no single meeting point with it.
    if (std::fabs(d.z) <= 1e-12)
        return false;
    // With the centre at Z = 1000, height 0 and d = (5, 0, -50), t is 20 and the point lies 100
    // from the centre in X.
    const double t = (height - image.projectionCentre.z) / d.z;
    object = photo;
    object.x = image.projectionCentre.x + t * d.x;
    object.y = image.projectionCentre.y + t * d.y;
    object.z = height;
    return true;
}

bool COrientation::IntersectRays(int a, int b, const CXYZ& pA, const CXYZ& pB, CXYZ& out) const {
    if (!ValidImage(a) || !ValidImage(b))
        return false;
    return IntersectImageRays(images[static_cast<size_t>(a)], images[static_cast<size_t>(b)], pA,
                              pB, out);
}

bool COrientation::ProjectToImage(int image, const CXYZ& object, CXYZ& photo) const {
    // The qualified name is needed: inside the class the member of the same name hides the free
    // function.
    return ValidImage(image) &&
           lensfit::ProjectToImage(images[static_cast<size_t>(image)], object, photo);
}

bool COrientation::ProjectToHeight(int image, const CXYZ& photo, double height,
                                   CXYZ& object) const {
    return ValidImage(image) &&
           lensfit::ProjectToHeight(images[static_cast<size_t>(image)], photo, height, object);
}

bool COrientation::RunResection(int image, CSinOri& r) const {
    r.Reset();
    if (!ValidImage(image))
        return false;
    const CImage& im = images[static_cast<size_t>(image)];
    if (r.SetPoints(controlPoints, im.photoPoints, im.camera.focalLength) && r.Run())
        return true;
    // A failed run may have filled part of the record, so the caller gets it back reset.
    r.Reset();
    return false;
}

bool COrientation::ComputeDlt(int image, CDlt& d) const {
    d.Reset();
    if (!ValidImage(image))
        return false;
    const CImage& im = images[static_cast<size_t>(image)];
    return d.SetPoints(controlPoints, im.photoPoints, im.camera.focalLength) && d.Solve();
}

bool COrientation::ComputeDltFromAdjustedPoints(int image, CDlt& d) const {
    d.Reset();
    if (!ValidImage(image))
        return false;
    std::vector<CXYZ> adjusted;
    // Only bundle-adjusted points enter. Points from a start method or an intersection have state
    // 1 and would carry their approximate coordinates into the DLT.
    for (const CXYZ& p : points)
        if (p.State() == 2)
            adjusted.push_back(p);
    const CImage& im = images[static_cast<size_t>(image)];
    return d.SetPoints(adjusted, im.photoPoints, im.camera.focalLength) && d.Solve();
}

bool COrientation::DltGroundToImage(int image, const CXYZ& object, CXYZ& photo) const {
    // The limit is the DLT list, not `images`, since the two can differ in length until the DLTs
    // are built.
    if (image < 0 || image >= static_cast<int>(dlts.size()))
        return false;
    return dlts[static_cast<size_t>(image)].GroundToImage(object, photo, true, 1e-12);
}

// Rewrites the collinearity equations as x = (L0 X + L1 Y + L2 Z + L3) / (L8 X + L9 Y + L10 Z +
// 1), and y likewise with L4 to L7. Dividing by `den` makes the constant in the denominator 1.
// With no rotation, centre (0, 0, 1000) and c = 50, `den` is -1000, L0 is 0.05 and L10 is -0.001;
// the point (100, 0, 0) then maps to x = 5, as ProjectToImage gives.
bool COrientation::DltFromExterior(int image, CDlt& d) const {
    if (!ValidImage(image))
        return false;
    const CImage& im = images[static_cast<size_t>(image)];
    if (im.state <= 0) {
        // An empty parameter list marks the image as having no DLT, and the intersections skip it.
        d.params.clear();
        return false;
    }
    const CRot& r = im.rot;
    const CXYZ& c0 = im.projectionCentre;
    const double c = im.camera.focalLength;
    auto row = [&](int i) { return r.at(i, 0) * c0.x + r.at(i, 1) * c0.y + r.at(i, 2) * c0.z; };
    const double den = -row(2);
    // Zero means the object origin lies in the plane through the projection centre parallel to the
    // image, where the constant cannot be scaled to 1. The old parameters then stay.
    if (den == 0.0)
        return false;
    // Only the parameters are replaced. The distortion and principal point already in `d` remain,
    // and IntersectPointByDlt applies them.
    d.params.assign(11, 0.0);
    for (int j = 0; j < 3; ++j) {
        d.params[static_cast<size_t>(j)] = -c * r.at(0, j) / den;
        d.params[static_cast<size_t>(4 + j)] = -c * r.at(1, j) / den;
        d.params[static_cast<size_t>(8 + j)] = r.at(2, j) / den;
    }
    d.params[3] = c * row(0) / den;
    d.params[7] = c * row(1) / den;
    return true;
}

namespace {

// The two DLT rows of a photo point (x, y) in an image with 11 parameters.
void AddDltRows(CLeastSq& lsq, const std::vector<double>& L, double x, double y) {
    // Multiplying the DLT equation by its denominator makes it linear in X, Y and Z: (L8 x - L0) X
    // + (L9 x - L1) Y + (L10 x - L2) Z = L3 - x. Index 3 takes the right-hand side.
    lsq.SetCoef(0, L[8] * x - L[0]);
    lsq.SetCoef(1, L[9] * x - L[1]);
    lsq.SetCoef(2, L[10] * x - L[2]);
    lsq.SetCoef(3, L[3] - x);
    lsq.SetCoef(0, L[8] * y - L[4]);
    lsq.SetCoef(1, L[9] * y - L[5]);
    lsq.SetCoef(2, L[10] * y - L[6]);
    lsq.SetCoef(3, L[7] - y);
}

}  // namespace

// Finds the observations through the point table, which must match the current points and images.
bool COrientation::IntersectPointByDlt(int point) {
    if (dlts.empty() || dlts.size() != images.size() || !ValidPoint(point) ||
        GetPointImageCount(point) <= 1)
        return false;
    CLeastSq lsq(3);
    int used = 0;
    for (int i = 0; i < static_cast<int>(images.size()); ++i) {
        const CDlt& d = dlts[static_cast<size_t>(i)];
        const int k = GetObservation(point, i);
        if (d.params.size() != 11 || k < 0)
            continue;
        CXYZ photo;
        if (!GetPhotoPoint(i, k, photo))
            continue;
        double dx, dy;
        // The correction is computed from the offset to the principal point but added to the full
        // photo coordinate, as the parameters refer to uncorrected axes with their own origin.
        d.distortion.Compute(photo.x - d.principalPoint.x, photo.y - d.principalPoint.y, dx, dy);
        AddDltRows(lsq, d.params, photo.x + dx, photo.y + dy);
        ++used;
    }
    // The table also counts images without a DLT, so the rays really used are checked again: a
    // point seen in three images of which one has a DLT leaves two equations for three unknowns.
    if (used <= 1 || !lsq.SolveWithTiming())
        return false;
    CXYZ& p = points[static_cast<size_t>(point)];
    p.x = lsq.GetSolution(0);
    p.y = lsq.GetSolution(1);
    p.z = lsq.GetSolution(2);
    // The state becomes 1 even for a point that was adjusted before, since its coordinates no
    // longer come from the bundle.
    p.SetState(1);
    return true;
}

// Works without the point table by comparing names, and unlike IntersectPointByDlt applies no
// distortion correction.
bool IntersectNamedPointByDlt(const std::vector<CDlt>& dlts, const std::vector<CImage>& images,
                              const std::string& pointName, CXYZ& out) {
    if (dlts.empty() || dlts.size() != images.size())
        return false;
    CLeastSq lsq(3);
    int used = 0;
    for (size_t i = 0; i < images.size(); ++i) {
        if (dlts[i].params.size() != 11)
            continue;
        for (const CXYZ& photo : images[i].photoPoints) {
            if (photo.name != pointName)
                continue;
            AddDltRows(lsq, dlts[i].params, photo.x, photo.y);
            ++used;
            // A name that occurs twice in one image counts once; two rows from the same image must
            // not pass for a second ray.
            break;
        }
    }
    if (used < 2 || !lsq.SolveWithTiming())
        return false;
    out.name = pointName;
    out.x = lsq.GetSolution(0);
    out.y = lsq.GetSolution(1);
    out.z = lsq.GetSolution(2);
    out.SetState(1);
    return true;
}

bool COrientation::EstimatePairPrecision(int a, int b, CXYZ& out) const {
    out.Clear();
    if (!ValidImage(a) || !ValidImage(b))
        return false;
    const CImage& ia = images[static_cast<size_t>(a)];
    const CImage& ib = images[static_cast<size_t>(b)];
    if (ia.state <= 0 || ib.state <= 0)
        return false;
    // Focal length and pixel size come from the first image alone, so swapping the images can
    // change the estimate when their cameras differ.
    const double c = ia.camera.focalLength;
    const double p = ia.pixelSize.x;
    const double base = ia.projectionCentre.Distance(ib.projectionCentre);
    CXYZ m;
    if (!CommonPointsCentroid(a, b, m) || c <= 0.0)
        return false;
    const double d = ia.projectionCentre.Distance(m);
    // One pixel carried to the object at distance d. With d = 2000, p = 0.005 and c = 50 the
    // lateral figure is 0.2; a base of 500 makes the depth figure 2000 * 0.2 / 500 = 0.8.
    const double e = d * p / c;
    out.x = e;
    out.y = e;
    out.z = base > 0.0 ? d * e / base : 0.0;
    return true;
}

// Needs no exterior orientation, unlike RelOriFromImages, but depends on the pair set-up
// succeeding.
bool COrientation::RunPairRelOri(int a, int b, CRelOri& r) const {
    if (!ValidImage(a) || !ValidImage(b))
        return false;
    const CImage& left = images[a];
    const CImage& right = images[b];
    if (!r.SetStereoPair(left.name, right.name, left.camera.focalLength, right.camera.focalLength,
                         left.photoPoints, right.photoPoints))
        return false;
    return r.FindStartAngles() != 0;
}

bool COrientation::RelOriFromImages(const CImage& a, const CImage& b, CRelOri& r) const {
    if (a.state < 1 || b.state < 1)
        return false;
    CXYZ base = b.projectionCentre - a.projectionCentre;
    const double length = std::sqrt(base.Dot(base));
    // One centre for both images has no base to orient along.
    if (!(length > 0.0))
        return false;
    // The base becomes the unit of the model, so its true length is not kept: for centres 800 mm
    // apart one model unit stands for 800 mm.
    base = CXYZ(base.x / length, base.y / length, base.z / length);
    CRot tA = a.rot;
    CRot tB = b.rot;
    tA.Transpose();
    tB.Transpose();
    // Each turn is applied to the base and to both camera-to-object rotations alike.
    auto turn = [&](const CWPK& angles) {
        CRot step;
        step.FromAngles(4, angles);
        base = step.MultiplyPoint(base);
        tA.PreMultiply(step);
        tB.PreMultiply(step);
    };
    // The order matters: the first turn takes out the base's y component, and the second reads the
    // base already turned to take out z. A base of (0.6, 0.8, 0) needs about -53.13 degrees about
    // z and then no turn about y.
    turn(CWPK(0.0, 0.0, -std::atan2(base.y, base.x)));
    turn(CWPK(0.0, std::atan2(base.z, base.x), 0.0));
    CWPK left;
    tA.ToAngles(4, left);
    // A turn about x leaves the base on its axis, so this remaining freedom is used to remove the
    // left image's omega.
    turn(CWPK(-left.omega, 0.0, 0.0));

    // Fewer than six common points are told by the pair's own message; the orientation
    // stands without them.
    r.SetStereoPair(a.name, b.name, a.camera.focalLength, b.camera.focalLength, a.photoPoints,
                    b.photoPoints);
    // These assignments follow SetStereoPair because they replace the orientation values of its
    // set-up.
    r.leftCentre = CXYZ(0.0, 0.0, 0.0);
    r.rightCentre = base;
    // `leftRot` and `rightRot` take the camera-to-model matrices, the opposite direction to the
    // `rot` of an image; the T members hold the reverse.
    r.leftRot = tA;
    r.rightRot = tB;
    r.leftRotT = tA;
    r.leftRotT.Transpose();
    r.rightRotT = tB;
    r.rightRotT.Transpose();
    r.leftAngles = CWPK();
    r.rightAngles = CWPK();
    // The angles must match the matrices, because WriteRelOriFile stores angles only and
    // ReadRelOriFile rebuilds the matrices from them.
    r.leftRot.ToAngles(4, r.leftAngles);
    r.rightRot.ToAngles(4, r.rightAngles);
    r.computed = 1;
    return true;
}

}  // namespace lensfit
