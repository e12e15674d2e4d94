/*
 * Turns the pixels of an image into selectable feature points and manages a list of such records.
 * A record needs its scan area, origin and grey pixels first; Extract then runs the extractor and
 * passes its points to KeepFeatures, which filters them by ray direction and by corrected
 * position. Stored points carry corrected pixels in u and v, the coordinates that picks are
 * compared with. featureCount and selectedCount are kept beside the vector, so code that changes
 * features or a selected flag must update them as well. The modified flag marks added or removed
 * points and stops ExtractAll from replacing them.
 */
#include "image/matching/img_feature.h"

#include <strings.h>
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/geometry/angles.h"
#include "image/features/grey_buffer.h"
#include "image/raster/dib.h"
#include "instrument/geometry/angles.h"
#include "platform/base/exceptions.h"

namespace {

constexpr double kRayLength = 10.0;

// The file name of a path with either separator.
std::string FileNameOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

double ToDegrees0To360(double radians) {
    // fmod keeps the sign of its dividend, so a negative angle needs one more turn: -90 degrees
    // becomes 270.
    double a = std::fmod(radians, 2 * kPi);
    if (a < 0)
        a += 2 * kPi;
    return a * 180.0 / kPi;
}

}  // namespace

// Clear also resets the CImage part that the initialiser has just copied, so CopyShared must
// follow and assign it again. The new record gets an extractor of its own from the member
// initialiser.
CImgFeature::CImgFeature(const CImgFeature& other) : CImage(other) {
    Clear();
    CopyShared(other);
}

CImgFeature& CImgFeature::operator=(const CImgFeature& other) {
    // Without this test a self-assignment would clear the source before copying from it.
    if (this != &other) {
        Clear();
        CopyShared(other);
    }
    return *this;
}

void CImgFeature::CopyShared(const CImgFeature& other) {
    static_cast<CImage&>(*this) = static_cast<const CImage&>(other);
    // Only the pointer is copied, so the polyline must outlive each record that refers to it.
    scanArea_ = other.scanArea_;
    insideScanArea_ = other.insideScanArea_;
    originX = other.originX;
    originY = other.originY;
}

void CImgFeature::Clear() {
    // Swapping with an empty temporary releases the pixel memory, whereas clear() would keep the
    // capacity.
    std::vector<uint8_t>().swap(grey_);
    features.clear();
    CImage::Reset();
    extracted = 0;
    // A moved-from record has no extractor, and its destructor still comes through here.
    if (extractor_)
        extractor_->Empty();
    scanArea_ = nullptr;
    insideScanArea_ = nullptr;
    unusedCount_ = featureCount = selectedCount = 0;
    modified = 0;
    minEdge = 100;
}

bool CImgFeature::LoadGrey(const std::string& path, const std::string& cachePath) {
    // Pixels already held win: the path is not looked at again until Clear drops them.
    if (!grey_.empty())
        return true;
    CDib dib;
    if (!dib.Load(path, cachePath) || dib.Width() != width || dib.Height() != height)
        return false;
    // The conversion fills a local buffer, so a failure or lack of memory leaves grey_ empty and a
    // later call can try again.
    std::vector<uint8_t> grey;
    try {
        if (!MakeGreyBuffer(dib, grey))
            return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    grey_.swap(grey);
    return true;
}

bool CImgFeature::SetGrey(std::vector<uint8_t> grey) {
    if (width <= 0 || height <= 0 || grey.size() != static_cast<size_t>(width) * height)
        return false;
    grey_ = std::move(grey);
    return true;
}

// Takes the smallest photo x and largest photo y over the image corners that convert. It must run
// before ToCorrected or FromCorrected, and again when the camera data changes, because both
// measure from this origin. The maximum starts at -DBL_MAX since photo y can be negative.
void CImgFeature::ComputeOrigin() {
    double minX = DBL_MAX;
    double maxY = -DBL_MAX;
    const double corners[4][2] = {
        {0, 0}, {double(width), 0}, {double(width), double(height)}, {0, double(height)}};
    for (const auto& c : corners) {
        CXYZ pixel;
        pixel.x = c[0];
        pixel.y = c[1];
        CXYZ photo;
        if (!PixelToPhoto(pixel, photo, true))
            continue;
        minX = std::min(minX, photo.x);
        maxY = std::max(maxY, photo.y);
    }
    originX = minX;
    originY = maxY;
}

bool CImgFeature::ToCorrected(const CXYZ& pixel, CXYZ& out) const {
    CXYZ photo;
    // Written as !(size > 0) so that a NaN pixel size is refused along with zero and negative
    // ones.
    if (!PixelToPhoto(pixel, photo, true) || !(pixelSize.x > 0) || !(pixelSize.y > 0))
        return false;
    out = photo;
    // Photo y grows upwards and corrected y downwards, hence the swapped difference. With origin
    // (-10, 8) and pixel size 0.01, photo point (-9, 7.5) becomes (100, 50).
    out.x = (photo.x - originX) / pixelSize.x;
    out.y = (originY - photo.y) / pixelSize.y;
    return true;
}

bool CImgFeature::FromCorrected(const CXYZ& corrected, CXYZ& out) const {
    CXYZ photo = corrected;
    photo.x = corrected.x * pixelSize.x + originX;
    photo.y = originY - corrected.y * pixelSize.y;
    return PhotoToPixel(photo, out, true, 1e-12);
}

// Takes the vector from the projection centre to the photo point, (x, y, -focalLength), turns it
// by the transposed rotation, which is its inverse, and scales it to the fixed ray length. out is
// written only on success.
bool CImgFeature::PixelToRayPoint(const CXYZ& pixel, CXYZ& out, bool distortion) const {
    CXYZ photo;
    if (!PixelToPhoto(pixel, photo, distortion))
        return false;
    CRot r;
    r.FromAngles(4, angles);
    r.Transpose();
    double dx, dy, dz;
    r.Transform(photo.x, photo.y, -camera.focalLength, dx, dy, dz);
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    if (!(length > 0))
        return false;
    out = pixel;
    out.x = center.x + dx * kRayLength / length;
    out.y = center.y + dy * kRayLength / length;
    out.z = center.z + dz * kRayLength / length;
    return true;
}

bool CImgFeature::PixelToAngles(const CXYZ& pixel, double& horizontal, double& vertical) const {
    CXYZ ray;
    if (!PixelToRayPoint(pixel, ray, true))
        return false;
    const double dx = ray.x - center.x;
    const double dy = ray.y - center.y;
    const double dz = ray.z - center.z;
    // Measured clockwise from the +y axis: a ray along +x gives 90, and one along -x gives 90 -
    // 180 = -90, wrapped to 270.
    horizontal = ToDegrees0To360(kPi / 2 - std::atan2(dy, dx));
    vertical =
        ComplementAngle90(ToDegrees0To360(kPi / 2 - std::atan2(dz, std::sqrt(dx * dx + dy * dy))));
    return true;
}

bool CImgFeature::ModelToPixel(const CXYZ& model, CXYZ& pixel, double) {
    CXYZ ground = model;
    ground.x *= 1000;
    ground.y *= 1000;
    ground.z *= 1000;
    CXYZ photo;
    return GroundToPhoto(ground, photo) && PhotoToPixel(photo, pixel, true, 1e-12);
}

int CImgFeature::Extract(int edge, int reduction) {
    if (grey_.empty() || !extractor_)
        return 0;
    // The old points go before the extractor runs, so a failed extraction leaves the record empty.
    // Points added by hand go too; ExtractAll spares them by skipping modified records.
    featureCount = selectedCount = unusedCount_ = 0;
    features.clear();
    minEdge = edge;
    if (extractor_->MainEFP(grey_.data(), width, height, extracted, edge, reduction, 0) != 0)
        return 0;
    extracted = 1;
    return KeepFeatures(extractor_->FeaturePoints);
}

int CImgFeature::KeepFeatures(const platform::Array<CPoint>& points) {
    features.clear();
    featureCount = 0;
    // Without a closed scan area of three vertices or more nothing lies inside it.
    if (!scanArea_ || scanArea_->GetCount() < 3 || !scanArea_->IsClosed() || !insideScanArea_)
        return 0;
    for (int n = 0; n < points.GetSize(); ++n) {
        CXYZ pixel;
        pixel.x = points[n].x;
        pixel.y = points[n].y;
        double h = 0.0;
        double v = 0.0;
        // The scan area is tested with the angles of the raw pixel's ray, while the border test
        // below uses the corrected position.
        if (!PixelToAngles(pixel, h, v) || !insideScanArea_(*scanArea_, h, v))
            continue;
        CXYZ corrected;
        if (!ToCorrected(pixel, corrected))
            continue;
        // The lower bound is inclusive and the upper exclusive: a width of 100 accepts x from 5 up
        // to but not including 95. The negated form also drops NaN.
        if (!(corrected.x >= kBorder && corrected.x < width - kBorder && corrected.y >= kBorder &&
              corrected.y < height - kBorder))
            continue;
        CXYZ point;
        point.u = static_cast<float>(corrected.x);
        point.v = static_cast<float>(corrected.y);
        // The active walk and the picks consider only points with off equal to 1.
        point.off = 1;
        features.push_back(std::move(point));
        ++featureCount;
    }
    return featureCount > 0 ? 1 : 0;
}

void CImgFeature::AddFeature(const CXYZ& corrected) {
    CXYZ point;
    CXYZ pixel;
    // The ray point fills x, y and z only when both conversions succeed; the feature is added
    // either way, with its corrected position.
    if (FromCorrected(corrected, pixel))
        PixelToRayPoint(pixel, point, true);
    point.u = static_cast<float>(corrected.x);
    point.v = static_cast<float>(corrected.y);
    point.off = 1;
    point.selected = 0;
    features.push_back(std::move(point));
    ++featureCount;
    modified = 1;
}

void CImgFeature::RemoveSelected() {
    const auto end = std::remove_if(features.begin(), features.end(),
                                    [](const CXYZ& p) { return p.selected != 0; });
    // The count must be taken before erase, which invalidates the iterator and shortens the
    // vector.
    featureCount -= static_cast<int>(features.end() - end);
    features.erase(end, features.end());
    selectedCount = 0;
    modified = 1;
}

void CImgFeature::ClearSelection() {
    for (CXYZ& p : features)
        p.selected = 0;
    selectedCount = 0;
}

void CImgFeature::ClearFeatures() {
    features.clear();
    featureCount = selectedCount = 0;
    // With the flag down, ExtractAll may fill this record again.
    modified = 0;
}

bool CImgFeatureList::HasFeatures() const {
    return std::any_of(images.begin(), images.end(),
                       [](const CImgFeature& f) { return f.featureCount > 0; });
}

bool CImgFeatureList::HasSelected() const {
    return std::any_of(images.begin(), images.end(),
                       [](const CImgFeature& f) { return f.selectedCount > 0; });
}

int CImgFeatureList::TotalFeatures() const {
    int total = 0;
    for (const CImgFeature& f : images)
        total += f.featureCount;
    return total;
}

void CImgFeatureList::Clear() {
    images.clear();
    current_ = -1;
    position_ = activeImage_ = activePosition_ = 0;
}

void CImgFeatureList::ToggleFeature(int image, int point) {
    // Both indices are checked before anything changes, so a throw leaves the list as it was.
    // Selecting does not set modified, so ExtractAll may still replace the points.
    if (image < 0 || image >= static_cast<int>(images.size()))
        throw platform::InvalidArgumentException();
    CImgFeature& f = images[image];
    if (point < 0 || point >= static_cast<int>(f.features.size()))
        throw platform::InvalidArgumentException();
    CXYZ& p = f.features[point];
    p.selected = p.selected ? 0 : 1;
    f.selectedCount = std::max(0, f.selectedCount + (p.selected ? 1 : -1));
}

void CImgFeatureList::RemoveSelectedAll() {
    for (CImgFeature& f : images)
        if (f.selectedCount > 0)
            f.RemoveSelected();
}

void CImgFeatureList::ClearSelectionAll() {
    for (CImgFeature& f : images)
        if (f.selectedCount > 0)
            f.ClearSelection();
}

int CImgFeatureList::IndexOfImage(const std::string& name) const {
    for (size_t n = 0; n < images.size(); ++n) {
        // Records without a fileName are matched by name. The first match wins when two images
        // share a file name in different folders.
        const std::string file =
            FileNameOf(images[n].fileName.empty() ? images[n].name : images[n].fileName);
        if (strcasecmp(file.c_str(), FileNameOf(name).c_str()) == 0)
            return static_cast<int>(n);
    }
    return -1;
}

bool CImgFeatureList::SelectImageByName(const std::string& name) {
    const int index = IndexOfImage(name);
    if (index < 0)
        return false;
    current_ = index;
    position_ = 0;
    return true;
}

CImgFeature* CImgFeatureList::ImageAt(int index) {
    // The pointer leads into the vector and goes stale when images grows or is cleared.
    return index >= 0 && index < static_cast<int>(images.size()) ? &images[index] : nullptr;
}

CImgFeature* CImgFeatureList::CurrentImage() {
    return ImageAt(current_);
}

void CImgFeatureList::ClearFeaturesAt(int index) {
    if (CImgFeature* f = ImageAt(index))
        f->ClearFeatures();
}

bool CImgFeatureList::ExtractAll(int edge, int reduction, int index,
                                 const std::function<std::string(const CImgFeature&)>& greyPath) {
    if (images.empty())
        return false;
    for (int n = 0; n < static_cast<int>(images.size()); ++n) {
        if (index >= 0 && n != index)
            continue;
        CImgFeature& f = images[n];
        // Pixels are loaded before the modified test, so an edited record still gets its grey
        // copy. A true result only says that the list was not empty, not that points were found.
        if (!f.HasGrey() && (!greyPath || !f.LoadGrey(greyPath(f), {})))
            continue;
        if (f.modified)
            continue;
        f.Extract(edge, reduction);
    }
    return true;
}

CXYZ* CImgFeatureList::FindFirstFeature(const std::string& name) {
    if (!SelectImageByName(name))
        return nullptr;
    return NextFeature();
}

// position_ is the next point to hand out, so images without points are passed over. When the walk
// runs off the list, current_ stays one past the last image and CurrentImage gives null.
CXYZ* CImgFeatureList::NextFeature() {
    while (current_ >= 0 && current_ < static_cast<int>(images.size())) {
        CImgFeature& f = images[current_];
        if (position_ < static_cast<int>(f.features.size()))
            return &f.features[position_++];
        if (singleImage)
            return nullptr;
        ++current_;
        position_ = 0;
    }
    return nullptr;
}

CXYZ* CImgFeatureList::FirstActiveFeature() {
    activeImage_ = 0;
    activePosition_ = 0;
    return NextActiveFeature();
}

// This walk has its own cursor, so it does not disturb FindFirstFeature and NextFeature, and it
// ignores singleImage.
CXYZ* CImgFeatureList::NextActiveFeature() {
    while (activeImage_ < static_cast<int>(images.size())) {
        CImgFeature& f = images[activeImage_];
        while (activePosition_ < static_cast<int>(f.features.size())) {
            CXYZ& p = f.features[activePosition_++];
            if (p.off == 1)
                return &p;
        }
        ++activeImage_;
        activePosition_ = 0;
    }
    return nullptr;
}

int CFeatureDriver::ProcessFeatureImages(CImgFeatureList& list, const std::string& image, int mode,
                                         const CPolyline& pick, double clickRadius) {
    const int index = list.IndexOfImage(image);
    CImgFeature* record = list.ImageAt(index);
    if (!record)
        return 0;
    const int count = static_cast<int>(record->features.size());
    int toggled = 0;
    if (mode == kPickClick) {
        // Distances are compared squared and strictly: with radius 3 the limit is 9, so an offset
        // of (2, 2) at 8 hits and (3, 0) at 9 misses. Of equally near features the lower index
        // wins.
        const double limit = clickRadius * clickRadius;
        for (const CVertex& click : pick.vertices) {
            int nearest = -1;
            double best = limit;
            for (int n = 0; n < count; ++n) {
                const CXYZ& f = record->features[size_t(n)];
                if (f.off != 1)
                    continue;
                const double dx = f.u - click.x, dy = f.v - click.y;
                const double d2 = dx * dx + dy * dy;
                if (d2 < best) {
                    best = d2;
                    nearest = n;
                }
            }
            if (nearest >= 0) {
                list.ToggleFeature(index, nearest);
                ++toggled;
            }
        }
        return toggled;
    }
    if ((mode != kPickRectangle && mode != kPickPolygon) || pick.GetCount() < 3)
        return 0;
    // A polygon still being drawn counts as closed back to its first vertex.
    for (int n = 0; n < count; ++n) {
        const CXYZ& f = record->features[size_t(n)];
        if (f.off == 1 && pick.ContainsPoint(f.u, f.v)) {
            // Toggling changes flags and counts but not the vector, so count and the reference f
            // stay valid through the loop.
            list.ToggleFeature(index, n);
            ++toggled;
        }
    }
    return toggled;
}
