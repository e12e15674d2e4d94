/*
 * Holds the data set of an orientation and answers which points are seen in which images. Images,
 * points, pairs and lengths are linked by name, and pointTable caches the point matches as
 * indices: one row per object point, first its control point, then one cell per image.
 * BuildPointTable fills it from the photo points and control points; the counts, the centroids and
 * SeedPointsFromControl read it. It therefore has to be rebuilt after images, photo points or
 * control points are added, removed or reordered. UpdateAll runs the whole preparation in the
 * needed order.
 */
#include "calib/core/orientation.h"

#include <cstdlib>
#include <ctime>

namespace lensfit {

namespace {

template <class T>
bool InRange(const std::vector<T>& list, int i) {
    return i >= 0 && i < static_cast<int>(list.size());
}

// Linear search that returns the first match, so a later entry with the same name is not reached
// through its name.
template <class T>
int FindByName(const std::vector<T>& list, const std::string& name) {
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].name == name)
            return static_cast<int>(i);
    return -1;
}

// State 0 marks a point without usable coordinates: ClearPoints sets it, and SeedPointsFromControl
// raises it to 1.
bool Determined(const CXYZ& p) {
    return p.State() > 0;
}

void ScalePoint(CXYZ& p, double f) {
    p.x *= f;
    p.y *= f;
    p.z *= f;
}

}  // namespace

// --- Data set -------------------------------------------------------------------------------

void COrientation::Reset() {
    name.clear();
    cameras.clear();
    images.clear();
    controlPoints.clear();
    points.clear();
    pointSigma.clear();
    pairs.clear();
    lengths.clear();
    pointTable.clear();
    pointImageCount.clear();
    dlts.clear();
    relOris.clear();
    modelAbsOris.clear();
    sucOris.clear();
    stripAbsOris.clear();
    origin.Clear();
    controlSigma.Clear();
}

void COrientation::ClearResults() {
    // Cameras, measurements, control points and the point table stay; only what a computation
    // produced is dropped, so an orientation can start again from the same input.
    ClearImageOrientations();
    ClearPoints();
    dlts.clear();
    relOris.clear();
    modelAbsOris.clear();
    sucOris.clear();
    stripAbsOris.clear();
}

// The order matters: the table takes its rows from the photo points, so these are computed first.
// Results come last because they belong to the previous set of points and images.
bool COrientation::UpdateAll() {
    ReduceControlPoints();
    ComputeAllPhotoPoints();
    BuildPointTable();
    ClearResults();
    return true;
}

int COrientation::AddCamera(const CCamera& camera) {
    // Camera names have to be unique, because SetCamera and DeleteCamera find the images of a
    // camera by its name.
    if (FindCamera(camera.name) >= 0)
        return -1;
    cameras.push_back(camera);
    return static_cast<int>(cameras.size()) - 1;
}

int COrientation::AddImage(int cameraIndex, const CImage& image) {
    if (!InRange(cameras, cameraIndex) || image.name.empty() || FindImage(image.name) >= 0)
        return -1;
    images.push_back(image);
    CImage& added = images.back();
    // The image receives its own copy of the camera, and its pixel size is replaced by the
    // camera's resolution, whatever the caller had set. Later changes to the camera reach the copy
    // through SetCamera.
    added.camera = cameras[static_cast<size_t>(cameraIndex)];
    added.pixelSize = added.camera.resolution;
    return static_cast<int>(images.size()) - 1;
}

int COrientation::AddPair(int imageA, int imageB) {
    if (!ValidImage(imageA) || !ValidImage(imageB))
        return -1;
    CPair pair;
    // Names are stored instead of indices, so a pair still refers to the right images after
    // DeleteImage has moved the later ones down.
    pair.nameA = images[static_cast<size_t>(imageA)].name;
    pair.nameB = images[static_cast<size_t>(imageB)].name;
    pairs.push_back(pair);
    return static_cast<int>(pairs.size()) - 1;
}

bool COrientation::AddLength(const std::string& nameA, const std::string& nameB, double distance,
                             double sd, double scale) {
    CLength length;
    length.nameA = nameA;
    length.nameB = nameB;
    // Distance and standard deviation are converted by the same factor: 1250 with a deviation of 2
    // and scale 0.001 is stored as 1.25 and 0.002. The point names are not checked here;
    // ApplyKnownScale passes over a length whose ends it cannot find.
    length.distance = distance * scale;
    length.distanceSd = sd * scale;
    lengths.push_back(length);
    return true;
}

bool COrientation::DeleteCamera(int index) {
    if (!InRange(cameras, index))
        return false;
    const std::string cameraName = cameras[static_cast<size_t>(index)].name;
    // Images are matched through the name in their camera copy, since they keep no camera index.
    // Those that remain may move to lower indices.
    std::erase_if(images, [&](const CImage& im) { return im.camera.name == cameraName; });
    cameras.erase(cameras.begin() + index);
    return true;
}

bool COrientation::DeleteImage(int index) {
    if (!ValidImage(index))
        return false;
    images.erase(images.begin() + index);
    return true;
}

int COrientation::CountPairPairPoints(int pairA, int pairB) const {
    if (!InRange(pairs, pairA) || !InRange(pairs, pairB))
        return 0;
    const CPair& a = pairs[static_cast<size_t>(pairA)];
    const CPair& b = pairs[static_cast<size_t>(pairB)];
    // Names are resolved on each call, and a pair that names an image no longer in the set counts
    // 0. If the pairs share an image, as (1, 2) and (2, 3) do, the result is the number of points
    // seen in images 1, 2 and 3.
    const int i[4] = {FindImage(a.nameA), FindImage(a.nameB), FindImage(b.nameA),
                      FindImage(b.nameB)};
    for (int k : i)
        if (k < 0)
            return 0;
    return CountFourImagePoints(i[0], i[1], i[2], i[3]);
}

int COrientation::CountPairLinkPoints(int pair) const {
    if (!InRange(pairs, pair))
        return 0;
    const CPair& p = pairs[static_cast<size_t>(pair)];
    // Adds up over the other pairs that share an image with this one, so a point can count more
    // than once: seen in images 1 to 4, it adds 2 to pair (1, 2) when (2, 3) and (2, 4) are also
    // listed.
    int sum = 0;
    for (int j = 0; j < static_cast<int>(pairs.size()); ++j) {
        if (j == pair)
            continue;
        const CPair& o = pairs[static_cast<size_t>(j)];
        if (o.nameA == p.nameA || o.nameA == p.nameB || o.nameB == p.nameA || o.nameB == p.nameB)
            sum += CountPairPairPoints(pair, j);
    }
    return sum;
}

// --- Look-ups -------------------------------------------------------------------------------

int COrientation::FindCamera(const std::string& n) const {
    return FindByName(cameras, n);
}
int COrientation::FindImage(const std::string& n) const {
    return FindByName(images, n);
}
int COrientation::FindControlPoint(const std::string& n) const {
    return FindByName(controlPoints, n);
}
int COrientation::FindPoint(const std::string& n) const {
    return FindByName(points, n);
}

// Searches the photo points, while FindImagePixelPoint searches the pixel points. After a
// successful ComputePhotoPoints the lists are parallel and both give the same index.
int COrientation::FindImagePoint(int image, const std::string& n) const {
    if (!ValidImage(image))
        return -1;
    return FindByName(images[static_cast<size_t>(image)].photoPoints, n);
}

int COrientation::FindImagePixelPoint(int image, const std::string& n) const {
    if (!ValidImage(image))
        return -1;
    return FindByName(images[static_cast<size_t>(image)].imagePoints, n);
}

// --- Point table queries --------------------------------------------------------------------

int COrientation::GetControlPointIndex(int point) const {
    if (!ValidPoint(point))
        return -1;
    // A row has one cell for the control point and one per image. With 3 images the stride is 4,
    // so the control cell of point 2 is 8 and its cell for image 1 is 2 * 4 + 1 + 1 = 10. The
    // stride comes from the current number of images and must equal the one BuildPointTable used.
    const size_t cell = static_cast<size_t>(point) * (images.size() + 1);
    return cell < pointTable.size() ? pointTable[cell] : -1;
}

int COrientation::GetObservation(int point, int image) const {
    if (!ValidPoint(point) || !ValidImage(image))
        return -1;
    const size_t cell = static_cast<size_t>(point) * (images.size() + 1) + 1 + image;
    // The result is an index into the photoPoints of that image. The bound check gives -1 while
    // the table has not been built.
    return cell < pointTable.size() ? pointTable[cell] : -1;
}

int COrientation::GetPointImageCount(int point) const {
    return InRange(pointImageCount, point) ? pointImageCount[static_cast<size_t>(point)] : 0;
}

int COrientation::CountImageControlPoints(int image) const {
    if (!ValidImage(image))
        return 0;
    int n = 0;
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (GetObservation(i, image) >= 0 && GetControlPointIndex(i) >= 0)
            ++n;
    return n;
}

int COrientation::CountCommonPoints(int a, int b) const {
    if (!ValidImage(a) || !ValidImage(b))
        return 0;
    int n = 0;
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (GetObservation(i, a) >= 0 && GetObservation(i, b) >= 0)
            ++n;
    return n;
}

int COrientation::CountCommonControlPoints(int a, int b) const {
    if (!ValidImage(a) || !ValidImage(b))
        return 0;
    int n = 0;
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (GetObservation(i, a) >= 0 && GetObservation(i, b) >= 0 && GetControlPointIndex(i) >= 0)
            ++n;
    return n;
}

int COrientation::CountFourImagePoints(int a, int b, int c, int d) const {
    if (!ValidImage(a) || !ValidImage(b) || !ValidImage(c) || !ValidImage(d))
        return 0;
    int n = 0;
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (GetObservation(i, a) >= 0 && GetObservation(i, b) >= 0 && GetObservation(i, c) >= 0 &&
            GetObservation(i, d) >= 0)
            ++n;
    return n;
}

int COrientation::CountListedControlPoints(const std::vector<int>& list) const {
    for (int k : list)
        if (!ValidImage(k))
            return 0;
    if (list.size() < 2)
        return 0;
    return CountCommonControlPoints(list[0], list[1]);
}

// True for an empty image list as well, so a caller that needs images has to check for them
// separately.
bool COrientation::AllImagesOriented() const {
    for (const CImage& im : images)
        if (im.state <= 0)
            return false;
    return true;
}

bool COrientation::AllMultiImagePointsDetermined() const {
    // Points seen in one image or none are passed over, because a single ray does not fix a
    // position in space. Points known only from the control list have a count of 0 and fall under
    // this too.
    for (int i = 0; i < static_cast<int>(points.size()); ++i)
        if (GetPointImageCount(i) > 1 && !Determined(points[static_cast<size_t>(i)]))
            return false;
    return true;
}

// --- Centroids ------------------------------------------------------------------------------

namespace {

// Turns a sum into a mean. With nothing summed it returns false before dividing, and out stays as
// the caller cleared it.
bool FinishMean(CXYZ& out, int count) {
    if (count == 0)
        return false;
    out.x /= count;
    out.y /= count;
    out.z /= count;
    return true;
}

}  // namespace

// Averages the given control coordinates of the points this image sees, whether or not they are
// determined. ImagePointsCentroid averages the computed object points instead and takes only
// determined ones.
bool COrientation::ImageGroundCentroid(int image, CXYZ& out) const {
    out.Clear();
    if (!ValidImage(image))
        return false;
    int count = 0;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        const int c = GetControlPointIndex(i);
        if (c >= 0 && InRange(controlPoints, c) && GetObservation(i, image) >= 0) {
            out += controlPoints[static_cast<size_t>(c)];
            ++count;
        }
    }
    return FinishMean(out, count);
}

bool COrientation::ImagePointsCentroid(int image, CXYZ& out) const {
    out.Clear();
    if (!ValidImage(image))
        return false;
    int count = 0;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        if (Determined(points[static_cast<size_t>(i)]) && GetObservation(i, image) >= 0) {
            out += points[static_cast<size_t>(i)];
            ++count;
        }
    }
    return FinishMean(out, count);
}

bool COrientation::CommonPointsCentroid(int a, int b, CXYZ& out) const {
    out.Clear();
    if (!ValidImage(a) || !ValidImage(b))
        return false;
    int count = 0;
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        if (Determined(points[static_cast<size_t>(i)]) && GetObservation(i, a) >= 0 &&
            GetObservation(i, b) >= 0) {
            out += points[static_cast<size_t>(i)];
            ++count;
        }
    }
    return FinishMean(out, count);
}

// --- Accessors ------------------------------------------------------------------------------

bool COrientation::GetCamera(int i, CCamera& out) const {
    if (!InRange(cameras, i))
        return false;
    out = cameras[static_cast<size_t>(i)];
    return true;
}

bool COrientation::SetCamera(int i, const CCamera& camera) {
    if (!InRange(cameras, i))
        return false;
    cameras[static_cast<size_t>(i)] = camera;
    // Images work with their own camera copies, so the new values have to be written into each
    // image that carries this camera name.
    for (CImage& im : images)
        if (im.camera.name == camera.name)
            im.camera = camera;
    return true;
}

bool COrientation::GetImage(int i, CImage& out) const {
    if (!ValidImage(i))
        return false;
    out = images[static_cast<size_t>(i)];
    return true;
}

bool COrientation::SetImage(int i, const CImage& image) {
    if (!ValidImage(i))
        return false;
    // The table keeps indices into the photo points of the image. If the new record lists them in
    // another order or number, BuildPointTable has to run before the next query.
    images[static_cast<size_t>(i)] = image;
    return true;
}

bool COrientation::GetControlPoint(int i, CXYZ& out) const {
    if (!InRange(controlPoints, i))
        return false;
    out = controlPoints[static_cast<size_t>(i)];
    return true;
}

bool COrientation::SetControlPoint(int i, const CXYZ& point) {
    if (!InRange(controlPoints, i))
        return false;
    controlPoints[static_cast<size_t>(i)] = point;
    return true;
}

bool COrientation::GetPoint(int i, CXYZ& out) const {
    if (!ValidPoint(i))
        return false;
    out = points[static_cast<size_t>(i)];
    return true;
}

bool COrientation::SetPoint(int i, const CXYZ& point) {
    if (!ValidPoint(i))
        return false;
    points[static_cast<size_t>(i)] = point;
    return true;
}

bool COrientation::GetPhotoPoint(int image, int k, CXYZ& out) const {
    if (!ValidImage(image) || !InRange(images[static_cast<size_t>(image)].photoPoints, k))
        return false;
    out = images[static_cast<size_t>(image)].photoPoints[static_cast<size_t>(k)];
    return true;
}

bool COrientation::SetPhotoPoint(int image, int k, const CXYZ& point) {
    if (!ValidImage(image) || !InRange(images[static_cast<size_t>(image)].photoPoints, k))
        return false;
    images[static_cast<size_t>(image)].photoPoints[static_cast<size_t>(k)] = point;
    return true;
}

bool COrientation::GetPhotoPointFromPixel(int image, int k, CXYZ& out) const {
    if (!ValidImage(image) || !InRange(images[static_cast<size_t>(image)].imagePoints, k))
        return false;
    const CImage& im = images[static_cast<size_t>(image)];
    // Converts without the distortion correction, unlike ComputeAllPhotoPoints, which asks for it.
    // No fiducial fit is made here, so in coordinate mode 1 the image must already have one.
    return im.PixelToPhoto(im.imagePoints[static_cast<size_t>(k)], out, false);
}

bool COrientation::GetPair(int i, CPair& out) const {
    if (!InRange(pairs, i))
        return false;
    out = pairs[static_cast<size_t>(i)];
    return true;
}

bool COrientation::SetPair(int i, const CPair& pair) {
    if (!InRange(pairs, i))
        return false;
    pairs[static_cast<size_t>(i)] = pair;
    return true;
}

bool COrientation::RemovePair(int i) {
    if (!InRange(pairs, i))
        return false;
    pairs.erase(pairs.begin() + i);
    return true;
}

int COrientation::SetAllImagesMark(int value) {
    for (CImage& im : images)
        im.mark = value;
    return static_cast<int>(images.size());
}

bool COrientation::SetImageMark(const std::string& imageName, int value) {
    const int i = FindImage(imageName);
    if (i < 0)
        return false;
    images[static_cast<size_t>(i)].mark = value;
    return true;
}

int COrientation::GetDeterminedPoints(std::vector<CXYZ>& out) const {
    out.clear();
    for (const CXYZ& p : points)
        if (Determined(p))
            out.push_back(p);
    return static_cast<int>(out.size());
}

// --- Control points -------------------------------------------------------------------------

int COrientation::SetControlPoints(const std::vector<CXYZ>& list, const CXYZ& sd, double scale) {
    controlPoints = list;
    for (CXYZ& p : controlPoints)
        ScalePoint(p, scale);
    // The accuracy is in the same unit as the coordinates and takes the same factor, or the two
    // would no longer fit together.
    SetControlAccuracy(sd, scale);
    return static_cast<int>(controlPoints.size());
}

void COrientation::SetControlAccuracy(const CXYZ& sd, double factor) {
    controlSigma = sd;
    ScalePoint(controlSigma, factor);
}

void COrientation::ReduceControlPoints() {
    if (controlPoints.empty())
        return;
    // Has to be a copy taken before the loop, because the first pass turns the front point itself
    // into zero. Points (1000, 2000, 50) and (1010, 2005, 52) become (0, 0, 0) and (10, 5, 2),
    // with origin holding the first one's former coordinates.
    origin = controlPoints.front();
    for (CXYZ& p : controlPoints) {
        p.x -= origin.x;
        p.y -= origin.y;
        p.z -= origin.z;
    }
}

void COrientation::PerturbControlPoints(double ax, double ay, double az) {
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    // Returns with the points unchanged unless at least one amplitude exceeds 1e-12; NaN
    // amplitudes count as not exceeding it.
    if (!(ax > 1e-12 || ay > 1e-12 || az > 1e-12))
        return;
    constexpr double kRandMax = 32767.0;
    // The generator's range is fixed at 0 .. 32767 so that every platform perturbs alike.
    auto draw = [] { return static_cast<double>(std::rand() % 32768); };
    for (CXYZ& p : controlPoints) {
        // Spreads the shift evenly over -ax to +ax: with ax = 0.5 a draw of 0 moves x by -0.5 and
        // a draw of 32767 by +0.5. An axis with amplitude 0 keeps its value.
        p.x = p.x - ax + ax * 2.0 * draw() / kRandMax;
        p.y = p.y - ay + ay * 2.0 * draw() / kRandMax;
        p.z = p.z - az + az * 2.0 * draw() / kRandMax;
    }
}

// Gives object points their control coordinates as starting values. It needs a current point table
// and at least one oriented image, so it belongs after BuildPointTable and after a first image has
// been oriented.
void COrientation::SeedPointsFromControl() {
    pointSigma.resize(points.size());
    for (int i = 0; i < static_cast<int>(points.size()); ++i) {
        CXYZ& sigma = pointSigma[static_cast<size_t>(i)];
        sigma.name = points[static_cast<size_t>(i)].name;
        const int c = GetControlPointIndex(i);
        if (c < 0 || !InRange(controlPoints, c))
            continue;
        // One oriented image that observes the point is enough, and the loop stops there. A
        // control point seen only in images still without orientation is left as it is.
        bool seen = false;
        for (int k = 0; k < static_cast<int>(images.size()) && !seen; ++k)
            seen = images[static_cast<size_t>(k)].state > 0 && GetObservation(i, k) >= 0;
        if (!seen)
            continue;
        CXYZ& p = points[static_cast<size_t>(i)];
        p = controlPoints[static_cast<size_t>(c)];
        p.SetState(1);
        // The assignment also replaces the name with that of controlSigma, so the point's name has
        // to be restored afterwards.
        sigma = controlSigma;
        sigma.name = p.name;
    }
}

// --- Bulk operations ------------------------------------------------------------------------

int COrientation::BuildPointTable() {
    // Upper bound for the number of points, reached when no name occurs twice. pointImageCount is
    // sized to it at once, so append can write its entry before the point is pushed; entries
    // beyond the last point stay 0.
    size_t total = controlPoints.size();
    for (const CImage& im : images)
        total += im.photoPoints.size();
    points.clear();
    points.reserve(total);
    pointImageCount.assign(total, 0);
    auto append = [&](const std::string& pointName, int imageCount) {
        CXYZ p;
        p.name = pointName;
        pointImageCount[points.size()] = imageCount;
        points.push_back(p);
    };
    const int imageCount = static_cast<int>(images.size());
    for (int j = 0; j < imageCount; ++j) {
        for (const CXYZ& photo : images[static_cast<size_t>(j)].photoPoints) {
            if (FindPoint(photo.name) >= 0)
                continue;
            // A name not yet listed did not occur in an earlier image, so only the later ones are
            // searched. A point in images 0 and 2 is added at image 0 with a count of 2 and
            // skipped at image 2.
            int seen = 1;
            for (int k = j + 1; k < imageCount; ++k)
                if (FindImagePoint(k, photo.name) >= 0)
                    ++seen;
            append(photo.name, seen);
        }
    }
    // Control points without a measurement get rows too, after the measured ones and with an image
    // count of 0.
    for (const CXYZ& control : controlPoints)
        if (FindPoint(control.name) < 0)
            append(control.name, 0);

    const size_t stride = images.size() + 1;
    // Cells start at -1, the mark for no match, since 0 is a valid index. If a name occurs twice
    // in one image, the cell refers to its first occurrence.
    pointTable.assign(points.size() * stride, -1);
    for (size_t i = 0; i < points.size(); ++i) {
        const int c = FindControlPoint(points[i].name);
        if (c >= 0)
            pointTable[i * stride] = c;
        for (int k = 0; k < imageCount; ++k) {
            const int o = FindImagePoint(k, points[i].name);
            if (o >= 0)
                pointTable[i * stride + 1 + k] = o;
        }
    }
    pointSigma.resize(points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        // resize keeps entries from an earlier table, which may belong to other points, so values
        // and names are set anew.
        pointSigma[i].x = pointSigma[i].y = pointSigma[i].z = 0.0;
        pointSigma[i].name = points[i].name;
    }
    return static_cast<int>(points.size());
}

bool COrientation::ComputeAllPhotoPoints() {
    for (CImage& im : images)
        im.ComputePhotoPoints(true);
    return true;
}

void COrientation::ClearImageOrientations() {
    for (CImage& im : images) {
        im.projectionCentre.Clear();
        im.angles = CWPK();
        im.rot.SetIdentity();
        im.state = 0;
    }
}

void COrientation::ClearPoints() {
    for (CXYZ& p : points) {
        // Names and order stay as they are, so the rows of the point table remain valid.
        p.x = p.y = p.z = 0.0;
        p.SetState(0);
    }
}

// Brings the model to true size in two passes, first from known base lengths between projection
// centres, then from known distances between points. Rotations and control points are not touched,
// as the scaling is about the coordinate origin.
void COrientation::ApplyKnownScale() {
    auto scaleAll = [&](double f) {
        for (CImage& im : images)
            ScalePoint(im.projectionCentre, f);
        for (CXYZ& p : points)
            ScalePoint(p, f);
        for (CXYZ& s : pointSigma)
            ScalePoint(s, f);
    };
    double sum = 0.0;
    int count = 0;
    for (const CPair& pair : pairs) {
        // The standard deviation only tells whether the value was given; it does not weight the
        // mean.
        if (!(pair.baseLength > 0.0 && pair.baseSd > 0.0))
            continue;
        const int a = FindImage(pair.nameA);
        const int b = FindImage(pair.nameB);
        if (a < 0 || b < 0)
            continue;
        const double m = images[static_cast<size_t>(a)].projectionCentre.Distance(
            images[static_cast<size_t>(b)].projectionCentre);
        // Centres that coincide, as after ClearImageOrientations, give no ratio and would lead to
        // a division by zero.
        if (m > 0.0) {
            sum += pair.baseLength / m;
            ++count;
        }
    }
    // Plain mean of the ratios: bases of 2.0 over 1.0 and 4.2 over 2.0 give 2.0 and 2.1, so the
    // model is scaled by 2.05.
    if (count > 0)
        scaleAll(sum / count);

    // The distances below are taken from points the first pass has already scaled, so usable
    // lengths override the bases. If the bases gave 2 and a model distance of 1.5 has become 3.0,
    // a known 3.3 adds a factor of 1.1, in total 2.2 = 3.3 / 1.5.
    sum = 0.0;
    count = 0;
    for (const CLength& length : lengths) {
        if (!(length.distance > 0.0 && length.distanceSd > 0.0))
            continue;
        const int a = FindPoint(length.nameA);
        const int b = FindPoint(length.nameB);
        if (a < 0 || b < 0 || !Determined(points[static_cast<size_t>(a)]) ||
            !Determined(points[static_cast<size_t>(b)]))
            continue;
        const double m = points[static_cast<size_t>(a)].Distance(points[static_cast<size_t>(b)]);
        if (m > 0.0) {
            sum += length.distance / m;
            ++count;
        }
    }
    if (count > 0)
        scaleAll(sum / count);
}

}  // namespace lensfit
