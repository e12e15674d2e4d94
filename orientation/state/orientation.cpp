/*
 * Holds the working data of a photogrammetric project and answers geometric queries on it.
 * Cameras, images and control points are loaded first; UpdateAll then shifts the control points to
 * a local origin, derives photo coordinates and builds a table linking each point name to its
 * control point and its observation in each image. Counts, centroids and residuals read that table
 * by index instead of comparing names. Orientation results are stored per image and per point,
 * where oriented or mark above 0 flags a usable value. Projection, intersection and residuals rely
 * on those flags.
 */
#include "orientation/state/orientation.h"

#include <cmath>
#include <unordered_map>

#include "platform/base/progress.h"
#include "platform/base/strings.h"
#include "platform/base/time_stamp.h"

namespace {

CXYZ0 Cross(const CXYZ0& a, const CXYZ0& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// R' v: a photo vector turned into ground directions.
CXYZ0 TransposeTimes(const CRot& r, double x, double y, double z) {
    // ProjectToImage applies R to ground differences to get photo axes. For a rotation matrix the
    // transpose is the inverse, so this undoes it without a matrix inversion.
    return {r.r11 * x + r.r21 * y + r.r31 * z, r.r12 * x + r.r22 * y + r.r32 * z,
            r.r13 * x + r.r23 * y + r.r33 * z};
}

// Root mean square and signed largest component of residuals, per axis.
void Statistics(const std::vector<CXYZ>& residuals, bool withZ, CXYZ& rms, CXYZ& max) {
    double sx = 0.0, sy = 0.0, sz = 0.0;
    // Zeroing first means an empty list yields zeros rather than leftovers from the caller.
    rms.Set(0.0, 0.0, 0.0);
    max.Set(0.0, 0.0, 0.0);
    for (const CXYZ& v : residuals) {
        sx += v.x * v.x;
        sy += v.y * v.y;
        sz += v.z * v.z;
        // Magnitudes are compared but the signed value is kept: residuals 1, -3, 2 give a maximum
        // of -3 and an RMS of sqrt(14 / 3), about 2.16.
        if (std::fabs(v.x) > std::fabs(max.x))
            max.x = v.x;
        if (std::fabs(v.y) > std::fabs(max.y))
            max.y = v.y;
        if (withZ && std::fabs(v.z) > std::fabs(max.z))
            max.z = v.z;
    }
    const double n = static_cast<double>(residuals.size());
    if (n > 0)
        rms.Set(std::sqrt(sx / n), std::sqrt(sy / n), withZ ? std::sqrt(sz / n) : 0.0);
}

}  // namespace

// --- Lifecycle -------------------------------------------------------------------------------

void COrientation::Reset() {
    name.clear();
    cameras.clear();
    images.clear();
    controlPoints.clear();
    controlPrecision.Clear();
    origin.Clear();
    lengths.clear();
    pairs.clear();
    points.clear();
    pointPrecisions.clear();
    pointTable.clear();
    imageCounts.clear();
    dlts.clear();
    relOris.clear();
    chains.clear();
    pairAbsOris.clear();
    chainAbsOris.clear();
    // Progress display is switched back on, while the sink pointer itself stays as it was set.
    showProgress = 1;
}

// Drops computed results but keeps the measurements, control points, lengths, pairs and the point
// table, so GetObservation still works afterwards.
void COrientation::ClearResults() {
    ClearImageOrientations();
    ClearPointCoordinates();
    dlts.clear();
    relOris.clear();
    pairAbsOris.clear();
    chains.clear();
    chainAbsOris.clear();
}

void COrientation::ClearImageOrientations() {
    // Read once before the loop so that all images get the same stamp.
    const int64_t now = platform::Time64();
    for (CImage& image : images) {
        image.center.Set(0.0, 0.0, 0.0);
        image.angles = CWPK();
        image.rotation.SetIdentity();
        image.oriented = 0;
        image.timeStamp = now;
    }
}

// The points stay in the list because table rows are matched to them by position. Mark 0 makes the
// centroids and residuals skip them.
void COrientation::ClearPointCoordinates() {
    for (CXYZ& p : points) {
        p.Set(0.0, 0.0, 0.0);
        p.mark = 0;
    }
}

// --- Loading ---------------------------------------------------------------------------------

int COrientation::AddCamera(const CCamera& camera) {
    // Cameras are looked up by name, so a repeated name is refused with -1 and the existing camera
    // stays.
    if (FindCamera(camera.name) >= 0)
        return -1;
    cameras.push_back(camera);
    return static_cast<int>(cameras.size()) - 1;
}

int COrientation::FindCamera(const std::string& cameraName) const {
    for (size_t i = 0; i < cameras.size(); ++i) {
        if (cameras[i].name == cameraName)
            return static_cast<int>(i);
    }
    return -1;
}

// Returns the new image's index, or -1 for a bad camera index or for a file name that is empty or
// already present. The point table is not extended here; UpdateAll has to follow once loading is
// finished.
int COrientation::AddImage(int cameraIndex, const CImage& image) {
    if (cameraIndex < 0 || cameraIndex >= static_cast<int>(cameras.size()) ||
        image.fileName.empty() || FindImage(image.fileName) >= 0)
        return -1;
    images.push_back(image);
    CImage& added = images.back();
    // Camera and pixel size come from the chosen camera, overriding whatever the caller's image
    // carried.
    added.camera = cameras[cameraIndex];
    added.pixelSize = cameras[cameraIndex].resolution;
    return ImageCount() - 1;
}

// Coordinates and precision take the same scale and so stay in one unit: with scale 1000 the point
// (1, 2, 3) becomes (1000, 2000, 3000). This replaces the previous set, and table rows that point
// into it hold only after a rebuild.
int COrientation::SetControlPoints(const std::vector<CXYZ>& newPoints, const CXYZ& precision,
                                   double scale) {
    controlPoints = newPoints;
    for (CXYZ& p : controlPoints)
        p *= scale;
    SetControlPointPrecision(precision, scale);
    return static_cast<int>(controlPoints.size());
}

void COrientation::SetControlPointPrecision(const CXYZ& precision, double scale) {
    controlPrecision = precision;
    controlPrecision *= scale;
}

// Distance and accuracy are both scaled, which keeps them in the control points' unit if the
// caller passes the same scale.
bool COrientation::AddLength(const CLength& length, double scale) {
    CLength scaled = length;
    scaled.distance *= scale;
    scaled.accuracy *= scale;
    lengths.push_back(scaled);
    return true;
}

// Run after loading. Photo points must exist before the table is built, because the table is
// indexed by their names and positions. Results are cleared last, since they belong to the
// previous origin and point list.
bool COrientation::UpdateAll() {
    ReduceToOrigin();
    ComputeAllPhotoPoints();
    BuildPointTable();
    ClearResults();
    return true;
}

void COrientation::ReduceToOrigin() {
    if (controlPoints.empty())
        return;
    // The origin is a copy, so it survives when the first point is itself reduced to zero. Run
    // this once per loaded set: a second call would take that zero as the origin and lose the real
    // offset.
    origin = controlPoints[0];
    for (CXYZ& p : controlPoints)
        p -= origin;
}

bool COrientation::ComputeAllPhotoPoints() {
    // The runs of camera model 0 take the photo points as distortion-free.
    for (CImage& image : images)
        image.ComputePhotoPoints(true);
    return true;
}

// Lists each distinct name once, in image order and then control points found in no image, and
// starts all coordinates afresh. With image a holding p0, p1, image b holding p1, p2 and control
// points p1, p9, the points are p0, p1, p2, p9 with image counts 1, 2, 1, 0. The row of p1 is 0,
// 1, 0 and that of p9 is 1, -1, -1.
bool COrientation::BuildPointTable() {
    // Name look-ups by hash; every map keeps the first index of a name, as the linear
    // searches of the queries do.
    std::unordered_map<std::string, int> pointIndex;
    std::vector<std::unordered_map<std::string, int>> imageIndex(images.size());
    for (size_t k = 0; k < images.size(); ++k) {
        const std::vector<CXYZ>& photo = images[k].photoPoints;
        for (size_t j = 0; j < photo.size(); ++j)
            imageIndex[k].emplace(photo[j].name, static_cast<int>(j));
    }
    std::unordered_map<std::string, int> controlIndex;
    for (size_t j = 0; j < controlPoints.size(); ++j)
        controlIndex.emplace(controlPoints[j].name, static_cast<int>(j));

    points.clear();
    imageCounts.clear();
    auto create = [&](const std::string& pointName, int count) {
        CXYZ p;
        p.name = pointName;
        pointIndex.emplace(pointName, static_cast<int>(points.size()));
        points.push_back(p);
        imageCounts.push_back(count);
    };
    for (size_t k = 0; k < images.size(); ++k) {
        for (const CXYZ& photo : images[k].photoPoints) {
            if (pointIndex.count(photo.name))
                continue;
            // A name not yet listed cannot occur in an earlier image, so only later images need
            // checking. A name repeated within one image counts once.
            int count = 1;
            for (size_t later = k + 1; later < images.size(); ++later)
                count += imageIndex[later].count(photo.name) ? 1 : 0;
            create(photo.name, count);
        }
    }
    for (const CXYZ& c : controlPoints) {
        if (!pointIndex.count(c.name))
            create(c.name, 0);
    }

    const int columns = Columns();
    pointTable.assign(points.size() * columns, -1);
    pointPrecisions.assign(points.size(), CXYZ());
    for (size_t i = 0; i < points.size(); ++i) {
        const std::string& pointName = points[i].name;
        // Column 0 holds the control point index and column 1 + k the photo point index in image
        // k; -1 marks no match.
        int* row = &pointTable[i * columns];
        if (auto it = controlIndex.find(pointName); it != controlIndex.end())
            row[0] = it->second;
        for (size_t k = 0; k < images.size(); ++k) {
            if (auto it = imageIndex[k].find(pointName); it != imageIndex[k].end())
                row[1 + k] = it->second;
        }
        pointPrecisions[i].name = pointName;
    }
    return true;
}

// --- Queries ---------------------------------------------------------------------------------

bool COrientation::GetImage(int index, CImage& image) const {
    if (!ValidImage(index))
        return false;
    image = images[index];
    return true;
}

// Replaces the image without touching the table, so its photo points must keep their order unless
// BuildPointTable is run again.
bool COrientation::SetImage(int index, const CImage& image) {
    if (!ValidImage(index))
        return false;
    images[index] = image;
    return true;
}

int COrientation::FindImage(const std::string& fileName) const {
    for (size_t i = 0; i < images.size(); ++i) {
        if (images[i].fileName == fileName)
            return static_cast<int>(i);
    }
    return -1;
}

int COrientation::FindControlPoint(const std::string& pointName) const {
    for (size_t i = 0; i < controlPoints.size(); ++i) {
        if (controlPoints[i].name == pointName)
            return static_cast<int>(i);
    }
    return -1;
}

int COrientation::FindPoint(const std::string& pointName) const {
    for (size_t i = 0; i < points.size(); ++i) {
        if (points[i].name == pointName)
            return static_cast<int>(i);
    }
    return -1;
}

int COrientation::FindImagePoint(int image, const std::string& pointName) const {
    if (!ValidImage(image))
        return -1;
    const std::vector<CXYZ>& photo = images[image].photoPoints;
    for (size_t j = 0; j < photo.size(); ++j) {
        if (photo[j].name == pointName)
            return static_cast<int>(j);
    }
    return -1;
}

// Gives the control point index of a point, or -1. The size check rejects a table that no longer
// fits the current points and columns, which would otherwise be read at wrong offsets.
int COrientation::GetPointRow(int point) const {
    if (!ValidPoint(point) || pointTable.size() != points.size() * Columns())
        return -1;
    return pointTable[static_cast<size_t>(point) * Columns()];
}

int COrientation::GetObservation(int point, int image) const {
    if (!ValidPoint(point) || !ValidImage(image) || pointTable.size() != points.size() * Columns())
        return -1;
    return pointTable[static_cast<size_t>(point) * Columns() + 1 + image];
}

int COrientation::GetImageCount(int point) const {
    if (point < 0 || point >= static_cast<int>(imageCounts.size()))
        return 0;
    return imageCounts[point];
}

bool COrientation::GetPoint(int index, CXYZ& point) const {
    if (!ValidPoint(index))
        return false;
    point = points[index];
    return true;
}

bool COrientation::SetPoint(int index, const CXYZ& point) {
    if (!ValidPoint(index))
        return false;
    points[index] = point;
    return true;
}

bool COrientation::GetImagePoint(int image, int index, CXYZ& point) const {
    if (!ValidImage(image) || index < 0 ||
        index >= static_cast<int>(images[image].photoPoints.size()))
        return false;
    point = images[image].photoPoints[index];
    return true;
}

// Converts the pixel measurement anew, whereas GetImagePoint returns the stored photo point.
bool COrientation::GetImagePointPhoto(int image, int index, CXYZ& point) const {
    if (!ValidImage(image) || index < 0 ||
        index >= static_cast<int>(images[image].imagePoints.size()))
        return false;
    return images[image].PixelToPhoto(images[image].imagePoints[index], point, false);
}

int COrientation::CountControlPointsInImage(int image) const {
    if (!ValidImage(image))
        return 0;
    int count = 0;
    for (int i = 0; i < PointCount(); ++i)
        count += (GetObservation(i, image) >= 0 && IsControlPoint(i)) ? 1 : 0;
    return count;
}

// Counts shared measurements whether or not the points have coordinates yet; CommonPointsCentroid
// also demands mark above 0.
int COrientation::CountCommonPoints(int a, int b) const {
    if (!ValidImage(a) || !ValidImage(b))
        return 0;
    int count = 0;
    for (int i = 0; i < PointCount(); ++i)
        count += (GetObservation(i, a) >= 0 && GetObservation(i, b) >= 0) ? 1 : 0;
    return count;
}

int COrientation::CountCommonControlPoints(int a, int b) const {
    if (!ValidImage(a) || !ValidImage(b))
        return 0;
    int count = 0;
    for (int i = 0; i < PointCount(); ++i) {
        count +=
            (GetObservation(i, a) >= 0 && GetObservation(i, b) >= 0 && IsControlPoint(i)) ? 1 : 0;
    }
    return count;
}

// Averages the given control coordinates, not the computed ones. An invalid image has no
// observations, so it ends in false with the centroid unchanged.
bool COrientation::ControlCentroidInImage(int image, CXYZ& centroid) const {
    CXYZ0 sum;
    int count = 0;
    for (int i = 0; i < PointCount(); ++i) {
        if (GetObservation(i, image) < 0 || !IsControlPoint(i))
            continue;
        // GetPointRow can return -1, so the IsControlPoint test must come before this indexing.
        sum += controlPoints[GetPointRow(i)];
        ++count;
    }
    if (count == 0)
        return false;
    centroid.Set(sum.x / count, sum.y / count, sum.z / count);
    return true;
}

// Uses computed coordinates, so points with mark 0 are left out; their zeros would pull the mean
// towards the origin.
bool COrientation::PointCentroidInImage(int image, CXYZ& centroid) const {
    CXYZ0 sum;
    int count = 0;
    for (int i = 0; i < PointCount(); ++i) {
        if (GetObservation(i, image) < 0 || points[i].mark <= 0)
            continue;
        sum += points[i];
        ++count;
    }
    if (count == 0)
        return false;
    centroid.Set(sum.x / count, sum.y / count, sum.z / count);
    return true;
}

bool COrientation::CommonPointsCentroid(int a, int b, CXYZ& centroid) const {
    CXYZ0 sum;
    int count = 0;
    for (int i = 0; i < PointCount(); ++i) {
        if (GetObservation(i, a) < 0 || GetObservation(i, b) < 0 || points[i].mark <= 0)
            continue;
        sum += points[i];
        ++count;
    }
    if (count == 0)
        return false;
    centroid.Set(sum.x / count, sum.y / count, sum.z / count);
    return true;
}

int COrientation::CollectComputedPoints(std::vector<CXYZ>& out) const {
    out.clear();
    for (const CXYZ& p : points) {
        if (p.mark > 0)
            out.push_back(p);
    }
    return static_cast<int>(out.size());
}

bool COrientation::AllImagesOriented() const {
    for (const CImage& image : images) {
        if (image.oriented <= 0)
            return false;
    }
    return true;
}

// Points seen in a single image are ignored, as one ray does not fix a position. With no
// multi-image points the answer is true.
bool COrientation::AllMultiImagePointsComputed() const {
    for (int i = 0; i < PointCount(); ++i) {
        if (GetImageCount(i) > 1 && points[i].mark <= 0)
            return false;
    }
    return true;
}

int COrientation::SetAllImagesState(int value) {
    for (CImage& image : images)
        image.state = value;
    return ImageCount();
}

bool COrientation::SetImageStateByName(const std::string& fileName, int value) {
    const int i = FindImage(fileName);
    if (i < 0)
        return false;
    images[i].state = value;
    return true;
}

// Collinearity projection without distortion terms; photo is written only on success.
bool COrientation::ProjectToImage(int image, const CXYZ& ground, CXYZ& photo) const {
    if (!ValidImage(image) || images[image].oriented <= 0)
        return false;
    const CImage& img = images[image];
    double u, v, w;
    img.rotation.Transform(ground.x - img.center.x, ground.y - img.center.y,
                           ground.z - img.center.z, u, v, w);
    // The camera looks along its negative z axis, so w must be negative for a point in front. The
    // small limit also keeps the division below from blowing up near the projection centre's
    // plane.
    if (w >= 0.0 || std::fabs(w) <= 1e-12)
        return false;
    // With f = 35 and (u, v, w) = (10, 0, -1000) the scale is 0.035 and the photo x is 0.35.
    const double s = -FocalLength(image) / w;
    photo = ground;
    photo.Set(u * s, v * s, 0.0);
    return true;
}

// Intersects the image ray with the horizontal plane at height z. A ray nearly parallel to that
// plane has no usable intersection and returns false.
bool COrientation::ImageToGround(int image, const CXYZ& photo, double z, CXYZ& ground) const {
    if (!ValidImage(image) || images[image].oriented <= 0)
        return false;
    const CImage& img = images[image];
    const CXYZ0 d = TransposeTimes(img.rotation, photo.x, photo.y, -FocalLength(image));
    if (std::fabs(d.z) <= 1e-12)
        return false;
    // Ray parameter at which the plane is reached. With an unrotated camera at (0, 0, 1000), f =
    // 35, photo x 0.35 and z = 0, it is -1000 / -35, about 28.57, giving ground x = 10.
    const double a = (z - img.center.z) / d.z;
    ground = photo;
    ground.Set(img.center.x + a * d.x, img.center.y + a * d.y, z);
    return true;
}

// Finds the points where the two rays come closest to each other and returns their midpoint, since
// measured rays rarely meet exactly.
bool COrientation::IntersectPair(int a, int b, const CXYZ& photoA, const CXYZ& photoB,
                                 CXYZ& ground) const {
    if (!ValidImage(a) || !ValidImage(b) || images[a].oriented <= 0 || images[b].oriented <= 0)
        return false;
    const CImage& ia = images[a];
    const CImage& ib = images[b];
    const CXYZ0 d = TransposeTimes(ia.rotation, photoA.x, photoA.y, -FocalLength(a));
    const CXYZ0 e = TransposeTimes(ib.rotation, photoB.x, photoB.y, -FocalLength(b));
    const CXYZ0 base = ib.center - ia.center;
    const CXYZ0 n = Cross(d, e);
    const CXYZ0 m = Cross(n, base);
    const double nn = n.Dot(n);
    // The cross product vanishes for parallel rays. The directions are not normalised, so this
    // limit depends on the photo unit.
    if (std::fabs(nn) <= 1e-12)
        return false;
    // s and t are the positions of the closest points along d and e. For centres (0, 0, 10) and
    // (10, 0, 10) with d = (1, 0, -2) and e = (-1, 0, -2), nn is 16 and both are 80 / 16 = 5, so
    // the rays meet at (5, 0, 0).
    const double s = m.Dot(e) / nn;
    const double t = m.Dot(d) / nn;
    CXYZ result = photoA;
    result.Set(ia.center.x + (s * d.x + base.x + t * e.x) / 2.0,
               ia.center.y + (s * d.y + base.y + t * e.y) / 2.0,
               ia.center.z + (s * d.z + base.z + t * e.z) / 2.0);
    // A base under 1/100 of the distance intersects too flatly to trust.
    const double distance = result.Distance(ia.center);
    // The negated comparison also rejects a NaN distance, and ground is still untouched at this
    // point.
    if (!(base.Length() >= 0.01 * distance))
        return false;
    ground = result;
    return true;
}

// Checked against dlts rather than images, because that list is empty until BuildAllDlt has run
// and again after ClearResults.
bool COrientation::DltGroundToImage(int image, const CXYZ& ground, CXYZ& photo) const {
    if (image < 0 || image >= static_cast<int>(dlts.size()))
        return false;
    return dlts[image].GroundToImage(ground, photo, true, 1e-12);
}

// Rewrites the collinearity equations as eleven DLT parameters. On failure the parameters are
// emptied, so no old set remains.
bool COrientation::DltFromOrientation(int image, CDlt& dlt) const {
    if (!ValidImage(image) || images[image].oriented <= 0) {
        dlt.parameters.clear();
        return false;
    }
    const CImage& img = images[image];
    const CRot& r = img.rotation;
    const CXYZ0 r1(r.r11, r.r12, r.r13), r2(r.r21, r.r22, r.r23), r3(r.r31, r.r32, r.r33);
    const CXYZ0 o = img.center;
    const double f = FocalLength(image);
    // Constant term of the shared denominator; dividing by it makes that term 1. It is zero when
    // the coordinate origin lies in the plane through the projection centre parallel to the image,
    // where this form does not exist.
    const double e = -r3.Dot(o);
    if (e == 0.0) {
        dlt.parameters.clear();
        return false;
    }
    // Order: four terms of the x numerator, four of the y numerator, three of the denominator. For
    // an unrotated camera at (0, 0, 1000) with f = 35, e is -1000, the first parameter 0.035 and
    // the last -0.001.
    dlt.parameters = {-f * r1.x / e, -f * r1.y / e, -f * r1.z / e, f * r1.Dot(o) / e,
                      -f * r2.x / e, -f * r2.y / e, -f * r2.z / e, f * r2.Dot(o) / e,
                      r3.x / e,      r3.y / e,      r3.z / e};
    return true;
}

void COrientation::BuildAllDlt() {
    // One entry per image keeps the indices aligned; images without an orientation get empty
    // parameters.
    dlts.assign(images.size(), CDlt());
    for (int i = 0; i < ImageCount(); ++i)
        DltFromOrientation(i, dlts[i]);
}

// Residuals are measured minus projected. They are appended to the caller's list, so several
// images can be collected, while rms, max and the returned count cover this image alone. On -1 the
// outputs are unchanged.
int COrientation::ImageResiduals(int image, std::vector<CXYZ>& residuals, CXYZ& rms,
                                 CXYZ& max) const {
    if (!ValidImage(image) || images[image].oriented <= 0)
        return -1;
    std::vector<CXYZ> found;
    for (int i = 0; i < PointCount(); ++i) {
        const int j = GetObservation(i, image);
        if (j < 0 || points[i].mark <= 0)
            continue;
        CXYZ projected;
        if (!ProjectToImage(image, points[i], projected))
            continue;
        const CXYZ& measured = images[image].photoPoints[j];
        CXYZ v = measured;
        v.Set(measured.x - projected.x, measured.y - projected.y, 0.0);
        found.push_back(v);
    }
    if (found.empty())
        return -1;
    Statistics(found, false, rms, max);
    residuals.insert(residuals.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

// Differences are computed minus given coordinates, appended like those of ImageResiduals.
int COrientation::ControlResiduals(std::vector<CXYZ>& residuals, CXYZ& rms, CXYZ& max) const {
    std::vector<CXYZ> found;
    for (int i = 0; i < PointCount(); ++i) {
        if (points[i].mark <= 0 || !IsControlPoint(i))
            continue;
        // Only points measured in at least two oriented images count, because fewer rays give no
        // independent position to compare.
        int seen = 0;
        for (int k = 0; k < ImageCount(); ++k)
            seen += (images[k].oriented > 0 && GetObservation(i, k) >= 0) ? 1 : 0;
        if (seen <= 1)
            continue;
        CXYZ v = points[i];
        v -= controlPoints[GetPointRow(i)];
        found.push_back(v);
    }
    if (found.empty())
        return -1;
    Statistics(found, true, rms, max);
    residuals.insert(residuals.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

// A rule-of-thumb precision for one pixel of measuring error, using the focal length and pixel
// size of image a only, so swapping the images can change the result.
bool COrientation::EstimatePairPrecision(int a, int b, CXYZ& precision) const {
    if (!ValidImage(a) || !ValidImage(b) || images[a].oriented <= 0 || images[b].oriented <= 0)
        return false;
    CXYZ centroid;
    const double f = FocalLength(a);
    if (!CommonPointsCentroid(a, b, centroid) || !(f > 0.0))
        return false;
    const double distance = images[a].center.Distance(centroid);
    const double base = images[a].center.Distance(images[b].center);
    if (!(base > 0.0))
        return false;
    // One pixel projected to the ground; height is worse by the ratio of distance to base.
    // Distance 1000, pixel 0.006, f = 35 and base 200 give about 0.171 in x and y and 0.857 in z.
    const double xy = distance * images[a].pixelSize.x / f;
    precision.Set(xy, xy, distance * xy / base);
    return true;
}

// A null result means no display, which LoopProgress accepts and then never cancels.
platform::ProgressSink* COrientation::Progress() const {
    return showProgress == 1 ? progress : nullptr;
}

// The index is not checked, so the caller must pass a valid image, with angles and rotation
// describing the same attitude. DLT parameters built earlier are not refreshed; BuildAllDlt does
// that.
void COrientation::ApplyOrientation(int image, const CXYZ& centre, const CWPK& angles,
                                    const CRot& rotation) {
    CImage& img = images[image];
    img.center.Set(centre.x, centre.y, centre.z);
    img.angles = angles;
    img.rotation = rotation;
    img.oriented = 1;
    img.timeStamp = platform::Time64();
}
