/*
 * Converts the measured points of a photograph between pixels and photo millimetres, and reads and
 * writes the text file that holds them. PixelToPhoto and PhotoToPixel run the same chain in
 * opposite directions; in coordinate mode 1 both pass through the transform selected by
 * fiducialKind. FitFiducialTransform makes that selection, so in mode 1 it must succeed before a
 * single point is converted, while the two Compute methods call it themselves and then convert
 * whole lists. Reading a file resets the record first, camera copy and pixel size included, so
 * those have to be set after the read.
 */
#include "calib/core/image_record.h"

#include <cstdio>

#include "calib/core/core_messages.h"
#include "calib/core/text_io.h"

namespace lensfit {

// Shared by the constructor and ReadPointFile. A field added to the class has to be cleared here
// too, or its value would survive into the next file read.
void CImage::Reset() {
    name.clear();
    fileName.clear();
    camera.Reset();
    pixelSize.Clear();
    pixelSize.x = 1.0;
    pixelSize.y = 1.0;
    width = 0;
    height = 0;
    state = 0;
    mark = 0;
    fiducialMarks.clear();
    imagePoints.clear();
    photoPoints.clear();
    fiducialKind = 0;
    affine.Reset();
    similarity.Reset();
    projectionCentre.Clear();
    angles = CWPK();
    rot.SetIdentity();
}

bool CImage::SetPixelSize(double px, double py) {
    // Written as a negated test so that NaN is refused along with zero and negative sizes.
    if (!(px > 0.0 && py > 0.0))
        return false;
    pixelSize.x = px;
    pixelSize.y = py;
    return true;
}

bool CImage::SetResolutionDpi(double dx, double dy) {
    if (!(dx > 0.0 && dy > 0.0))
        return false;
    // An inch is 25.4 mm, so 2540 dpi gives a pixel of 0.01 mm.
    pixelSize.x = 25.4 / dx;
    pixelSize.y = 25.4 / dy;
    return true;
}

bool CImage::IsInside(const CXYZ& p) const {
    return p.x >= 0.0 && p.x < width && p.y >= 0.0 && p.y < height;
}

bool CImage::PixelToPhoto(const CXYZ& in, CXYZ& out, bool correctDistortion) const {
    const double px = pixelSize.x;
    const double py = pixelSize.y;
    if (!(px > 0.0 && py > 0.0))
        return false;
    const double x0 = camera.principalPoint.x;
    const double y0 = camera.principalPoint.y;
    CXYZ result = in;
    if (camera.coordinateMode == 0) {
        // With px = py = 0.01, x0 = 5 and y0 = 4, pixel (600, 300) scales to (6, 3) mm and becomes
        // photo point (1, 1); the sign change turns the row axis upward.
        result.x = in.x * px - x0;
        result.y = -(in.y * py - y0);
    } else if (camera.coordinateMode == 1) {
        CXYZ scaled = in;
        scaled.x = in.x * px;
        // The sign must match the one in FitFiducialTransform, which fits the transform to marks
        // scaled this way. The last argument of Apply is 1 for measured to calibrated and 0 for
        // the way back in PhotoToPixel.
        scaled.y = -in.y * py;
        bool ok = false;
        if (fiducialKind == 2)
            ok = similarity.Apply(scaled, scaled, 1);
        if (fiducialKind == 1)
            ok = affine.Apply(scaled, scaled, 1);
        if (!ok)
            return false;
        result.x = scaled.x - x0;
        result.y = scaled.y - y0;
    } else {
        return false;
    }
    if (correctDistortion) {
        double dx, dy;
        camera.distortion.Compute(result.x, result.y, dx, dy);
        result.x += dx;
        result.y += dy;
    }
    // Written only at the end, so a failure leaves out untouched and in and out may be the same
    // object.
    out = result;
    return true;
}

bool CImage::PhotoToPixel(const CXYZ& in, CXYZ& out, bool applyDistortion, double tolerance) const {
    const double px = pixelSize.x;
    const double py = pixelSize.y;
    if (!(px > 0.0 && py > 0.0))
        return false;
    CXYZ result = in;
    // Undoes the steps of PixelToPhoto from last to first, so the distortion goes before the
    // principal point and the fiducial transform.
    if (applyDistortion) {
        double dx, dy;
        if (!camera.distortion.Undistort(in.x, in.y, tolerance, dx, dy))
            return false;
        result.x += dx;
        result.y += dy;
    }
    const double x0 = camera.principalPoint.x;
    const double y0 = camera.principalPoint.y;
    if (camera.coordinateMode == 0) {
        const double x = result.x;
        const double y = result.y;
        result.x = (x + x0) / px;
        result.y = (y0 - y) / py;
    } else if (camera.coordinateMode == 1) {
        CXYZ frame = result;
        frame.x = result.x + x0;
        frame.y = result.y + y0;
        bool ok = false;
        if (fiducialKind == 2)
            ok = similarity.Apply(frame, frame, 0);
        if (fiducialKind == 1)
            ok = affine.Apply(frame, frame, 0);
        if (!ok)
            return false;
        result.x = frame.x / px;
        result.y = -frame.y / py;
    }
    out = result;
    return true;
}

bool CImage::FitFiducialTransform(int kind) {
    // Both transforms are dropped before the fit, so a call for one kind also discards an earlier
    // fit of the other.
    affine.Reset();
    similarity.Reset();
    if (camera.coordinateMode == 0) {
        fiducialKind = 0;
        return true;
    }
    std::vector<CXYZ> scaled = fiducialMarks;
    for (CXYZ& m : scaled) {
        m.x = m.x * pixelSize.x;
        m.y = -(m.y * pixelSize.y);
    }
    if (kind == 1 && affine.MatchPoints(camera.fiducialMarks, scaled) >= 3) {
        if (affine.Fit()) {
            fiducialKind = 1;
            return true;
        }
        affine.Reset();
    } else if (kind == 2 && similarity.MatchPoints(camera.fiducialMarks, scaled) >= 2) {
        if (similarity.Fit()) {
            fiducialKind = 2;
            return true;
        }
        similarity.Reset();
    }
    // Kind 0 makes both conversions fail in mode 1 until a later fit succeeds.
    fiducialKind = 0;
    return false;
}

bool CImage::ComputePhotoPoints(bool correctDistortion) {
    // With two paired marks the affine falls short of its three and the similarity is tried. The
    // second call must not run after a successful first one, because it would reset the affine
    // just fitted.
    if (camera.coordinateMode == 1 && !FitFiducialTransform(1) && !FitFiducialTransform(2)) {
        return false;
    }
    photoPoints.resize(imagePoints.size());
    for (size_t i = 0; i < imagePoints.size(); ++i) {
        if (!PixelToPhoto(imagePoints[i], photoPoints[i], correctDistortion)) {
            photoPoints.clear();
            return false;
        }
    }
    return true;
}

bool CImage::ComputePixelPoints(bool applyDistortion, double tolerance) {
    if (camera.coordinateMode == 1 && !FitFiducialTransform(1) && !FitFiducialTransform(2)) {
        return false;
    }
    imagePoints.resize(photoPoints.size());
    for (size_t i = 0; i < photoPoints.size(); ++i) {
        if (!PhotoToPixel(photoPoints[i], imagePoints[i], applyDistortion, tolerance)) {
            imagePoints.clear();
            return false;
        }
    }
    return true;
}

namespace {

// A line of the point file that must exist and hold at least one field.
bool ReadFilledLine(platform::StdioFile& file, std::string& line) {
    return ReadTextLine(file, line) && !IsBlank(line);
}

bool ReadPoints(platform::StdioFile& file, CImage& image, const std::string& path, int& keptCount) {
    std::string line;
    if (!ReadTextLine(file, line))
        return false;
    image.fileName = TrimWhite(line);
    image.name = FileTitle(image.fileName);
    // COrientation::AddImage refuses an image without a name, so the title of the point file
    // stands in.
    if (image.name.empty())
        image.name = FileTitle(path);

    if (!ReadFilledLine(file, line) ||
        std::sscanf(line.c_str(), "%d %d", &image.width, &image.height) != 2) {
        return false;
    }
    int count = 0;
    // A count line without a number gives no count to go on with.
    if (!ReadFilledLine(file, line) || std::sscanf(line.c_str(), "%d", &count) != 1) {
        return false;
    }
    // count is the number of point lines, not of points kept: a skipped point still uses one up. A
    // zero or negative count reads none.
    for (int i = 0; i < count; ++i) {
        if (!ReadFilledLine(file, line))
            return false;
        std::vector<char> name(line.size() + 1);  // a field is never longer than its line
        CXYZ point;
        int status = -1;
        // "A1 10.5 20.25 0" fills four fields and is kept. Without the last field only three are
        // filled, and a status of 3 fails the second test, so either line is skipped.
        const int fields =
            std::sscanf(line.c_str(), "%s %lf %lf %d", name.data(), &point.x, &point.y, &status);
        // Only a point whose status field reads 0 is valid; a line without one is not.
        if (fields != 4 || status != 0)
            continue;
        point.name = TrimWhite(name.data());
        image.imagePoints.push_back(point);
    }
    // Set after the last point line, so a read that breaks off earlier reports 0 even if
    // imagePoints already holds some.
    keptCount = static_cast<int>(image.imagePoints.size());

    int marks = 0;
    // A missing or unreadable mark count means no marks and the read still succeeds, whereas a bad
    // mark line below ends it with false.
    if (!ReadTextLine(file, line) || std::sscanf(line.c_str(), "%d", &marks) != 1)
        marks = 0;
    for (int i = 0; i < marks; ++i) {
        if (!ReadFilledLine(file, line))
            return false;
        std::vector<char> name(line.size() + 1);
        CXYZ mark;
        if (std::sscanf(line.c_str(), "%s %lf %lf", name.data(), &mark.x, &mark.y) != 3) {
            return false;
        }
        mark.name = TrimWhite(name.data());
        image.fiducialMarks.push_back(mark);
    }
    return true;
}

}  // namespace

bool CImage::ReadPointFile(const std::string& path, int& keptCount) {
    keptCount = 0;
    platform::StdioFile file;
    if (!OpenTextFile(file, path, kMsgFileAccessError))
        return false;
    // Has to come before ReadPoints, which appends to the lists.
    Reset();
    try {
        return ReadPoints(file, *this, path, keptCount);
    } catch (const platform::FileException&) {
        return false;
    }
}

bool CImage::WritePointFile(const std::string& path) const {
    if (path.empty())
        return false;
    std::string text = fileName + "\n";
    text += FormatText("%d %d\n", width, height);
    text += FormatText("%d\n", static_cast<int>(imagePoints.size()));
    for (const CXYZ& p : imagePoints) {
        text += FormatText("%s %20.10lf %20.10lf 0\n", p.name.c_str(), p.x, p.y);
    }
    text += FormatText("%d\n", static_cast<int>(fiducialMarks.size()));
    for (const CXYZ& m : fiducialMarks) {
        text += FormatText("%s %20.10lf %20.10lf\n", m.name.c_str(), m.x, m.y);
    }
    return WriteTextFile(path, text, kMsgFileAccessError);
}

}  // namespace lensfit
