/*
 * Converts points between pixels, photo millimetres and ground coordinates, and reads and writes
 * the text files that hold an image's exterior orientation and its measured points. In fiducial
 * mode the pixel and photo conversions need a transform fitted by FitFiducialTransform;
 * ComputePhotoPoints runs that fit itself before converting the image points. PhotoToPixel undoes
 * the steps of PixelToPhoto in reverse order. Both file readers collect their values first and
 * change the image once the reading has succeeded.
 */
#include "orientation/camera/image.h"

#include <ctime>
#include <numbers>

#include "core/geometry/angles.h"
#include "image/raster/dib.h"
#include "image/raster/jpeg_io.h"
#include "orientation/camera/text_files.h"
#include "platform/base/text.h"
#include "workspace/paths.h"

namespace {

constexpr const char* kExtFileTag = "QX3_EXT_FILEVER1.0";

// Size of the image file that a point file names, from its header; the extension picks the
// probe. The stored name is reduced to a plain file name beside the point file, so a name
// read from a file cannot reach another folder.
bool ProbeImageSize(const std::string& pointFilePath, const std::string& imageName, int& width,
                    int& height) {
    const std::string name = SplitPath(imageName, 0);
    if (name.empty() || name == "." || name == "..")
        return false;
    // The image is looked for in the point file's folder: "/p/a.swc" naming "x/b.jpg" leads to
    // "/p/b.jpg". Without a slash in the path, the bare name is used.
    const size_t slash = pointFilePath.find_last_of("/\\");
    const std::string path =
        (slash == std::string::npos ? std::string() : pointFilePath.substr(0, slash + 1)) + name;
    const std::string ext = SplitPath(name, 2);
    if (platform::EqualsNoCase(ext, "tif"))
        return GetTiffImageSize(path, width, height);
    if (platform::EqualsNoCase(ext, "bmp"))
        return GetBmpImageSize(path, width, height);
    if (platform::EqualsNoCase(ext, "jpg"))
        return GetJpegImageSize(path, width, height);
    return false;
}

}  // namespace

void CImage::Reset() {
    name.clear();
    fileName.clear();
    camera.Reset();
    // A pixel size of zero or less makes both pixel conversions fail, so the neutral value is 1.
    pixelSize.Set(1.0, 1.0, 0.0);
    width = 0;
    height = 0;
    fiducialMarks.clear();
    imagePoints.clear();
    photoPoints.clear();
    pointScale.Set(1.0, 1.0, 0.0);
    oriented = 0;
    state = 0;
    transformKind = kNoTransform;
    affine.Reset();
    similarity.Reset();
    center.Set(0.0, 0.0, 0.0);
    angles.Set(0.0, 0.0, 0.0);
    rotation.SetIdentity();
    timeStamp = static_cast<int64_t>(std::time(nullptr));
}

bool CImage::PixelToPhoto(const CXYZ& in, CXYZ& out, bool distortion) const {
    const double px = pixelSize.x, py = pixelSize.y;
    if (px <= 0.0 || py <= 0.0)
        return false;
    const double x0 = camera.principalPoint.x, y0 = camera.principalPoint.y;
    CXYZ p = in;
    if (!FiducialMode()) {
        // Pixel rows count downwards and photo y upwards, hence the opposite signs. With px = py =
        // 0.005, x0 = 0.1 and y0 = 12, the pixel (4000, 1000) becomes (20 - 0.1, 12 - 5) = (19.9,
        // 7).
        p.x = in.x * px - x0;
        p.y = y0 - in.y * py;
    } else {
        p.x = in.x * px;
        // The scaling and the sign of y must match those in FitFiducialTransform, since the
        // transform was fitted to marks in that form.
        p.y = -(in.y * py);
        if (transformKind == kSimilarityTransform) {
            if (!similarity.Apply(p, p, true))
                return false;
        } else if (transformKind == kAffineTransform) {
            if (!affine.Apply(p, p, true))
                return false;
        } else {
            // Without a fitted transform there is no way into the photo frame, so the point is
            // refused.
            return false;
        }
        p.x -= x0;
        p.y -= y0;
    }
    // Runs after the shift by the principal point, because the distortion formulas measure the
    // radius from there.
    if (distortion) {
        double dx, dy;
        camera.distortion.Compute(p.x, p.y, dx, dy);
        p.x += dx;
        p.y += dy;
    }
    // Assigned last, so a failed call leaves out as it was, and in and out may be the same point.
    out = p;
    return true;
}

bool CImage::PhotoToPixel(const CXYZ& in, CXYZ& out, bool distortion, double tolerance) const {
    const double px = pixelSize.x, py = pixelSize.y;
    if (px <= 0.0 || py <= 0.0)
        return false;
    const double x0 = camera.principalPoint.x, y0 = camera.principalPoint.y;
    CXYZ p = in;
    // Distortion is put back first, while the point is still relative to the principal point. A
    // search that misses the tolerance fails the whole conversion.
    if (distortion) {
        double ox, oy;
        if (!camera.distortion.Invert(p.x, p.y, tolerance, ox, oy))
            return false;
        p.x += ox;
        p.y += oy;
    }
    if (!FiducialMode()) {
        // Reverses the frame case of PixelToPhoto: with the same numbers, (19.9, 7) gives (20 /
        // 0.005, 5 / 0.005) = (4000, 1000).
        p.x = (p.x + x0) / px;
        p.y = (y0 - p.y) / py;
    } else {
        p.x += x0;
        p.y += y0;
        if (transformKind == kSimilarityTransform) {
            if (!similarity.Apply(p, p, false))
                return false;
        } else if (transformKind == kAffineTransform) {
            if (!affine.Apply(p, p, false))
                return false;
        } else {
            return false;
        }
        p.x = p.x / px;
        p.y = -(p.y / py);
    }
    out = p;
    return true;
}

bool CImage::GroundToPhoto(const CXYZ& ground, CXYZ& out) {
    const double f = camera.focalLength;
    double qx, qy, qz;
    // The centre is scaled by 1000 before the subtraction, so ground coordinates are expected in
    // units a thousandth of the centre's, as millimetres are to metres.
    rotation.Transform(ground.x - 1000.0 * center.x, ground.y - 1000.0 * center.y,
                       ground.z - 1000.0 * center.z, qx, qy, qz);
    out = ground;
    // Central projection: with f = 50 and q = (10, 20, -1000) the photo point is (0.5, 1). It is
    // relative to the principal point and free of distortion, which is the input PhotoToPixel
    // takes with distortion on.
    out.x = -f * qx / qz;
    out.y = -f * qy / qz;
    out.z = 0.0;
    rotation.FromAngles(kRotXYZ, angles);
    return true;
}

bool CImage::FitFiducialTransform(int kind) {
    // Both transforms are cleared before anything is tried, so a failed fit leaves no parameters
    // of an earlier one behind.
    affine.Reset();
    similarity.Reset();
    // Images without fiducial marks need no transform, so this counts as success.
    if (!FiducialMode()) {
        transformKind = kNoTransform;
        return true;
    }
    std::vector<CXYZ> scaled = fiducialMarks;
    for (CXYZ& m : scaled) {
        m.x = m.x * pixelSize.x;
        m.y = -(m.y * pixelSize.y);
    }
    // An affine transform has six parameters and a matched mark gives two equations, so it takes
    // three marks; a similarity with four parameters takes two.
    if (kind == kAffineTransform && affine.MatchPoints(camera.fiducialMarks, scaled) >= 3) {
        if (affine.Fit()) {
            transformKind = kAffineTransform;
            return true;
        }
        affine.Reset();
    } else if (kind == kSimilarityTransform &&
               similarity.MatchPoints(camera.fiducialMarks, scaled) >= 2) {
        if (similarity.FitSimilarity()) {
            transformKind = kSimilarityTransform;
            return true;
        }
        similarity.Reset();
    }
    transformKind = kNoTransform;
    return false;
}

bool CImage::ComputePhotoPoints(bool distortion) {
    // The affine fit is tried first and the similarity is the fallback, for instance when just two
    // marks match. If both fail, the existing photoPoints stay untouched.
    if (FiducialMode() && !FitFiducialTransform(kAffineTransform) &&
        !FitFiducialTransform(kSimilarityTransform))
        return false;
    // Entry i belongs to imagePoints[i]. One failed conversion empties the list, so a partly
    // filled result is not left behind.
    photoPoints.assign(imagePoints.size(), CXYZ());
    for (size_t i = 0; i < imagePoints.size(); ++i) {
        if (!PixelToPhoto(imagePoints[i], photoPoints[i], distortion)) {
            photoPoints.clear();
            return false;
        }
    }
    return true;
}

bool CImage::WriteExtFile(const std::string& path) const {
    if (path.empty())
        return false;
    using platform::Format;
    std::string text = Format("%s\n", kExtFileTag);
    text += Format("%.6lf\n", center.x);
    text += Format("%.6lf\n", center.y);
    text += Format("%.6lf\n", center.z);
    // Angles are held in radians and written in degrees, so pi / 2 is written as 90.000000;
    // ReadExtFile converts back.
    text += Format("%.6lf\n", angles.omega * 180.0 / kPi);
    text += Format("%.6lf\n", angles.phi * 180.0 / kPi);
    text += Format("%.6lf\n", angles.kappa * 180.0 / kPi);
    return orientation::WriteTextFile(path, text);
}

bool CImage::ReadExtFile(const std::string& path) {
    platform::StdioFile file;
    if (!orientation::OpenTextFile(file, path))
        return false;
    std::vector<std::string> lines;
    if (!orientation::ReadAllLines(file, lines))
        return false;
    file.Abort();
    if (lines.empty()) {
        orientation::ShowPathMessage(orientation::kMsgFailedToReadFile, path);
        return false;
    }
    if (platform::Trim(lines[0]) != kExtFileTag) {
        orientation::ShowPathMessage(orientation::kMsgDifferentFileVersion, path);
        return false;
    }
    // The cursor starts again at the first line, so the tag has to be consumed before the numbers.
    orientation::LineCursor in(lines);
    std::string tag;
    in.ReadLine(tag);
    // Gathered in a local array, so a bad or missing value leaves centre, angles and rotation as
    // they were.
    double v[6];
    for (double& value : v) {
        if (!in.ReadDouble(value))
            return false;
    }
    // Lines after the sixth value are not read.
    center.Set(v[0], v[1], v[2]);
    angles.Set(v[3] * kPi / 180.0, v[4] * kPi / 180.0, v[5] * kPi / 180.0);
    // The matrix is derived from the angles and has to be rebuilt whenever they change, as
    // GroundToPhoto projects with it.
    rotation.FromAngles(kRotXYZ, angles);
    return true;
}

bool CImage::WritePointFile(const std::string& path) {
    if (path.empty())
        return false;
    // The size is probed when both values are 0, and a result is kept in the record, which is why
    // this method is not const. If the probe fails, "0 0" is written and the file is still
    // produced.
    if (width == 0 && height == 0) {
        int w = 0, h = 0;
        if (ProbeImageSize(path, fileName, w, h)) {
            width = w;
            height = h;
        }
    }
    using platform::Format;
    // The order is image name, size, point count and points, mark count and marks; ReadPointFile
    // depends on it.
    std::string text = Format("%s\n", fileName.c_str());
    text += Format("%d %d\n", width, height);
    text += Format("%d\n", static_cast<int>(imagePoints.size()));
    for (const CXYZ& p : imagePoints)
        text += Format("%s %20.10lf %20.10lf\n", p.name.c_str(), p.x, p.y);
    text += Format("%d\n", static_cast<int>(fiducialMarks.size()));
    for (const CXYZ& m : fiducialMarks)
        text += Format("%s %20.10lf %20.10lf\n", m.name.c_str(), m.x, m.y);
    return orientation::WriteTextFile(path, text);
}

// Success replaces the whole record, so camera, orientation and photo points become those of a new
// CImage; a caller that needs them must save them first. On failure the object is unchanged.
bool CImage::ReadPointFile(const std::string& path) {
    platform::StdioFile file;
    if (!orientation::OpenTextFile(file, path))
        return false;
    std::vector<std::string> lines;
    if (!orientation::ReadAllLines(file, lines))
        return false;
    file.Abort();

    // Read into a fresh record and keep it only when the whole file was good.
    CImage img;
    orientation::LineCursor in(lines);
    std::string first;
    if (!in.ReadLine(first))
        return false;
    img.fileName = platform::Trim(first);
    // The title comes from the image name in the file, or from the point file's own path when that
    // gives nothing.
    img.name = SplitPath(img.fileName, 1);
    if (img.name.empty())
        img.name = SplitPath(path, 1);

    int count = 0;
    if (!in.ReadTwoBareInts(img.width, img.height) || !in.ReadBareCount(count))
        return false;
    for (int i = 0; i < count; ++i) {
        CXYZ p;
        double xy[2];
        int read = 0;
        // Both coordinates are required: a line with a single number rejects the whole file.
        if (!in.ReadNameAndNumbers(p.name, xy, 2, read) || read != 2)
            return false;
        p.x = xy[0];
        p.y = xy[1];
        img.imagePoints.push_back(p);
    }
    // The measured marks are optional: Lensfit's files end after the points, and a line
    // that is not a count alone (a note, a further point line) is not read, nor what
    // follows it.
    if (!in.ReadOptionalCount(count, true))
        return false;
    if (count > 0) {
        for (int i = 0; i < count; ++i) {
            CXYZ m;
            double xy[2];
            int read = 0;
            if (!in.ReadNameAndNumbers(m.name, xy, 2, read) || read != 2)
                return false;
            m.x = xy[0];
            m.y = xy[1];
            img.fiducialMarks.push_back(m);
        }
    }
    *this = img;
    return true;
}
