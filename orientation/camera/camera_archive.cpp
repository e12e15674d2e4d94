/*
 * Saves and loads camera, image and point records through a binary archive, and converts cameras
 * between that stored form and the working CCamera. A camera goes out through SetFromCamera and
 * then Serialize, and comes back through Serialize and then ApplyToCamera. The Serialize methods
 * use one field list for both directions, so a changed order or an added field alters the layout
 * on both sides and makes existing archives unreadable. Nested parts and point arrays follow the
 * plain fields of their owner.
 */
#include "orientation/camera/camera_archive.h"

#include <algorithm>

#include "workspace/paths.h"

SW_IMPLEMENT_SERIAL(C2DPoint, platform::Object, 0)
SW_IMPLEMENT_SERIAL(C3DPoint, C2DPoint, 0)
SW_IMPLEMENT_SERIAL(C2DPointInfo, C2DPoint, 0)
SW_IMPLEMENT_SERIAL(C3DPointInfo, C2DPointInfo, 0)
SW_IMPLEMENT_SERIAL(CExtPara, platform::Object, 0)
SW_IMPLEMENT_SERIAL(CInnPara, platform::Object, 0)
SW_IMPLEMENT_SERIAL(CCamera0, platform::Object, 0)
SW_IMPLEMENT_SERIAL(CImage0, platform::Object, 0)

namespace {

// A counted array of point records, each in its own archive order.
void SerializePoints(platform::Archive& ar, std::vector<C2DPointInfo>& points) {
    if (ar.IsStoring()) {
        ar.WriteCount(points.size());
        for (C2DPointInfo& p : points)
            p.Serialize(ar);
    } else {
        const uint64_t count = ar.ReadCount();
        // Loading replaces the array; without this the stored points would be appended to those
        // already held.
        points.clear();
        // Grows as the points arrive, so a damaged count ends at the end of the archive
        // instead of in one huge allocation.
        for (uint64_t i = 0; i < count; ++i) {
            // A fresh record per pass, so i3, which is not archived, has its default 0 and nothing
            // carries over from the point before.
            C2DPointInfo p;
            p.Serialize(ar);
            points.push_back(p);
        }
    }
}

// Folds the arguments from left to right over << or >>, so Exchange(ar, x, y) writes x then y and
// reads them back in that order.
template <class... T>
void Exchange(platform::Archive& ar, T&... values) {
    if (ar.IsStoring())
        (ar << ... << values);
    else
        (ar >> ... >> values);
}

}  // namespace

void C2DPoint::Serialize(platform::Archive& ar) {
    Exchange(ar, x, y);
}

void C3DPoint::Serialize(platform::Archive& ar) {
    Exchange(ar, x, y, z);
}

void C2DPointInfo::Serialize(platform::Archive& ar) {
    Exchange(ar, name, x, y, d3, d4, d1, d2, i1, i2);
}

// Lists the inherited fields itself instead of calling C2DPointInfo::Serialize, because e1, e3 and
// e2 sit between them in the archive.
void C3DPointInfo::Serialize(platform::Archive& ar) {
    Exchange(ar, name, x, y, e1, d3, d4, e3, d1, d2, e2, i1, i2, e4);
}

void CExtPara::Serialize(platform::Archive& ar) {
    for (double& v : a)
        Exchange(ar, v);
    for (double& v : m)
        Exchange(ar, v);
}

void CInnPara::Reset() {
    focalLength = principalX = principalY = p4 = p5 = 0.0;
    distortionModel = 0;
    coefficients.clear();
    extra.clear();
}

// Loading does not touch extra, which keeps what it held before the call.
void CInnPara::Serialize(platform::Archive& ar) {
    Exchange(ar, focalLength, principalX, principalY, p4, p5, distortionModel, coefficients);
}

void CCamera0::Reset() {
    name.clear();
    inner.Reset();
    fiducialMarks.clear();
    fiducialFlag = 0;
    imageFiles.clear();
    resolutionX = 1.0;
    resolutionY = 1.0;
}

void CCamera0::Serialize(platform::Archive& ar) {
    Exchange(ar, name, resolutionX, resolutionY, fiducialFlag, imageFiles);
    inner.Serialize(ar);
    SerializePoints(ar, fiducialMarks);
}

void CCamera0::SetFromCamera(const CCamera& camera) {
    name = camera.name + ".cmr";
    resolutionX = camera.resolution.x;
    resolutionY = camera.resolution.y;
    // Normalises the flag: 1 stays 1, and other values are stored as 0.
    fiducialFlag = camera.fiducialFlag == 1 ? 1 : 0;
    imageFiles.clear();
    for (const std::string& image : camera.strings)
        imageFiles.push_back(image + ".swc");
    inner.focalLength = camera.focalLength;
    inner.principalX = camera.principalPoint.x;
    inner.principalY = camera.principalPoint.y;
    inner.p4 = 0.0;
    inner.p5 = 0.0;
    inner.distortionModel = camera.distortion.GetType();
    const int n = camera.distortion.GetCoefCount();
    // Stores the coefficients the type reads and no more, for example five of the ten for type 3
    // and none for type 0.
    inner.coefficients.assign(camera.distortion.coef.begin(), camera.distortion.coef.begin() + n);
    fiducialMarks.clear();
    for (const CXYZ& mark : camera.fiducialMarks) {
        // The mark's z is dropped, and the remaining fields keep their defaults, such as i1 = 1.
        C2DPointInfo p;
        p.name = mark.name;
        p.x = mark.x;
        p.y = mark.y;
        fiducialMarks.push_back(p);
    }
}

void CCamera0::ApplyToCamera(CCamera& camera) const {
    camera.name = SplitPath(name, 1);
    camera.resolution.x = resolutionX;
    camera.resolution.y = resolutionY;
    camera.fiducialFlag = fiducialFlag == 1 ? 1 : 0;
    camera.strings.clear();
    for (const std::string& file : imageFiles)
        camera.strings.push_back(SplitPath(file, 1));
    camera.focalLength = inner.focalLength;
    camera.principalPoint.x = inner.principalX;
    camera.principalPoint.y = inner.principalY;
    // An unknown stored model number becomes type 0 here. SetType leaves coef alone, so the values
    // are copied separately below.
    camera.distortion.SetType(inner.distortionModel);
    // The stored list can have any length while coef has ten places: twelve stored values give n =
    // 10, four give n = 4.
    const size_t n =
        std::min(inner.coefficients.size(), static_cast<size_t>(CDistortion::kMaxCoefficients));
    for (size_t i = 0; i < n; ++i)
        camera.distortion.coef[i] = inner.coefficients[i];
    camera.fiducialMarks.clear();
    for (const C2DPointInfo& p : fiducialMarks)
        camera.fiducialMarks.emplace_back(p.name, p.x, p.y, 0.0);
}

void CImage0::Reset() {
    number = 0;
    imageName.clear();
    secondName.clear();
    value1 = value2 = value3 = 0;
    points.clear();
    secondPoints.clear();
    exterior = CExtPara();
    values1.clear();
    values2.clear();
    flag = 1;
}

// The fields left out, among them number, secondPoints and flag, are unchanged by loading, so they
// hold the Reset values in a new object.
void CImage0::Serialize(platform::Archive& ar) {
    Exchange(ar, imageName);
    SerializePoints(ar, points);
    exterior.Serialize(ar);
}
