// "BundleResult.txt" and "DltResult.txt": the plain-text reports of a model's orientation,
// written into the model folder after every run, with the thumbnail grades of the images
// and stereo pairs.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "model/data/model_data.h"
#include "model/orientation/model_orientation.h"
#include "model/orientation/orientation_texts.h"
#include "model/orientation/report_text.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/prompt.h"
#include "platform/base/strings.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"
#include "workspace/paths.h"

namespace {

// Builds a report as one string and writes it to disk only when it is complete. The bundle and DLT
// writers share the helpers for control points, cameras, images and fiducial marks, and each hands
// AddImagePointTable its own way of computing a residual. That table also grades the image
// thumbnails, and the stereo section of the bundle report reads those grades back to grade the
// pairs, so it has to run after the image tables. The tile flags in the model are therefore
// changed as a side effect of writing a report.
constexpr double kStoredPerModelUnit = 1000.0;
// Angles are held in radians and multiplied by this where they are printed.
constexpr double kDegrees = 180.0 / 3.141592653589793;
constexpr const char* kRule = "////////////////////////////////////////////////////////\n";

// Grades: 1 up to 1.0 pixel, 2 up to 2.0, 3 above.
int Grade(double rmsPixels) {
    // The two tests run from the best grade down. A value that is not a number fails both and ends
    // as grade 3.
    if (rmsPixels <= 1.0)
        return 1;
    if (rmsPixels <= 2.0)
        return 2;
    return 3;
}

// Turns a stored position into the coordinates shown to the user. The origin is in stored units
// and is added before scaling: 2500 with an origin of 10000 gives 12.5. Use it for positions only;
// lengths and differences are divided without the origin.
CXYZ Model(const CXYZ& stored, const CXYZ& origin) {
    return CXYZ((stored.x + origin.x) / kStoredPerModelUnit,
                (stored.y + origin.y) / kStoredPerModelUnit,
                (stored.z + origin.z) / kStoredPerModelUnit);
}

bool HasFiducialMarks(const CCamera& camera) {
    return !camera.fiducialMarks.empty();
}

// The unit is a label for the headings and does not convert anything; the values are always
// divided by kStoredPerModelUnit. Without control points the tables are left out, but the layer
// name and a count of 0 still appear.
void AddControlPoints(CReportText& r, const COrientation& o, const std::string& layer,
                      const std::string& unit) {
    r.Line("[ Control Points ]\n");
    r.Line("\n");
    r.Add("\t%-15s\t%s\n", "Layer Name", layer.c_str());
    if (!o.controlPoints.empty()) {
        // The precision is a spread, not a position, so the origin is not added. The temporary
        // string from HeadingWithUnit lives until the end of the statement, which keeps its
        // c_str() valid during the call.
        r.Add("\t%-15s\t%.4lf\t%.4lf\t%.4lf\n", HeadingWithUnit("Accuracy [%s]", unit).c_str(),
              o.controlPrecision.x / kStoredPerModelUnit,
              o.controlPrecision.y / kStoredPerModelUnit,
              o.controlPrecision.z / kStoredPerModelUnit);
        r.Line("\n");
        r.Line("\tControl Point Coordinates\n");
        r.Add("\t%-10s\t%-15s\t%-15s\t%-15s\n", "PointName", HeadingWithUnit("X[%s]", unit).c_str(),
              HeadingWithUnit("Y[%s]", unit).c_str(), HeadingWithUnit("Z[%s]", unit).c_str());
        for (const CXYZ& p : o.controlPoints) {
            const CXYZ m = Model(p, o.origin);
            r.Add("\t%-10s\t%15.4lf\t%15.4lf\t%15.4lf\n", p.name.c_str(), m.x, m.y, m.z);
        }
    }
    r.Add("\t%s\t%d\n", "Number of Control Points", static_cast<int>(o.controlPoints.size()));
    r.Line("\n\n");
}

void AddCameras(CReportText& r, const COrientation& o) {
    r.Line("[ Camera Parameters ]\n");
    r.Line("\n");
    r.Add("%s\t%d\n", "Number of Cameras", static_cast<int>(o.cameras.size()));
    r.Line("\n");
    for (size_t i = 0; i < o.cameras.size(); ++i) {
        const CCamera& c = o.cameras[i];
        r.Add("Camera %d\n", static_cast<int>(i + 1));
        r.Add("\t%-25s\t%s\n", "Camera Name", c.name.c_str());
        r.Add("\t%-25s\t%-20s\n", "CameraType",
              HasFiducialMarks(c) ? "Film Camera" : "Digital Camera");
        r.Add("\t%-25s\t%lf\n", "Focal Length [mm]", c.focalLength);
        r.Add("\t%-25s\t%lf\n", "x of Principal Point [mm]", c.principalPoint.x);
        r.Add("\t%-25s\t%lf\n", "y of Principal Point [mm]", c.principalPoint.y);
        // The distortion type decides how many entries of coef are used, radial terms first and
        // decentring terms straight after them. Type 1 has K1 to K4, type 2 has K1, K2, P1 and P2,
        // and type 3 has K1 to K3, P1 and P2. Any other type leaves both counts at 0 and the
        // section out.
        int radial = 0, decentring = 0;
        switch (c.distortion.GetType()) {
            case 1:
                radial = 4;
                break;
            case 2:
                radial = 2, decentring = 2;
                break;
            case 3:
                radial = 3, decentring = 2;
                break;
            default:
                break;
        }
        if (radial > 0) {
            r.Line("\n");
            r.Line("\tDistortion Parameters\n");
            for (int k = 0; k < radial; ++k)
                r.Add("\tK%d\t%le\n", k + 1, c.distortion.coef[k]);
            // P terms start where the K terms end: for type 3, P1 is coef[3] and P2 is coef[4].
            for (int k = 0; k < decentring; ++k)
                r.Add("\tP%d\t%le\n", k + 1, c.distortion.coef[radial + k]);
        }
        r.Line("\n");
        // The same test that printed "Film Camera" above decides on this table, so the two cannot
        // disagree.
        if (HasFiducialMarks(c)) {
            r.Line("\tFiducial Mark Coordinates\n");
            r.Add("\t%-10s\t%-10s\t%-10s\n", "PointName", "x[mm]", "y[mm]");
            for (const CXYZ& m : c.fiducialMarks)
                r.Add("\t%-10s\t%10.3lf\t%10.3lf\n", m.name.c_str(), m.x, m.y);
            r.Add("\t%s\t%d\n", "Number of Fiducial Mark Coordinates",
                  static_cast<int>(c.fiducialMarks.size()));
            r.Line("\n");
        }
    }
    r.Line("\n");
}

void AddImages(CReportText& r, const COrientation& o) {
    r.Line("[ Image Parameters ]\n");
    r.Line("\n");
    r.Add("%s\t%d\n", "Number of Images", static_cast<int>(o.images.size()));
    r.Line("\n");
    for (size_t i = 0; i < o.images.size(); ++i) {
        const CImage& im = o.images[i];
        r.Add("Image %d\n", static_cast<int>(i + 1));
        r.Add("\t%-20s\t%s\n", "Image Name", im.name.c_str());
        r.Add("\t%-20s\t%d\n", "Width [pixels]", im.width);
        r.Add("\t%-20s\t%d\n", "Height [pixels]", im.height);
        r.Add("\t%-20s\t%lf\n", "x Resolution [mm]", im.pixelSize.x);
        r.Add("\t%-20s\t%lf\n", "y Resolution [mm]", im.pixelSize.y);
        r.Add("\t%-20s\t%s\n", "Camera Name", im.camera.name.c_str());
        r.Line("\n");
    }
    r.Line("\n");
}

// The heading of image i's part of a table section.
void AddImageHeading(CReportText& r, size_t i, const CImage& im) {
    r.Add("Image %d\n", static_cast<int>(i + 1));
    r.Add("\t%s\t%s\n", "Image Name", im.name.c_str());
    r.Line("\n");
}

// Picks the fit that belongs to the image's transform kind, or null when it has neither. The
// pointer refers into the image and must not outlive it. ApplyFiducial makes the same choice, so a
// further kind has to be added to both.
const CPointPairs2D* FiducialFit(const CImage& im) {
    if (im.transformKind == CImage::kAffineTransform)
        return &im.affine;
    if (im.transformKind == CImage::kSimilarityTransform)
        return &im.similarity;
    return nullptr;
}

// Linear search by exact, case-sensitive name; the first of several equal names wins. The result
// points into the list and is valid only while the list is unchanged.
const CXYZ* FindNamed(const std::vector<CXYZ>& list, const std::string& name) {
    for (const CXYZ& p : list)
        if (p.name == name)
            return &p;
    return nullptr;
}

// False means that no mapping was made, either because the image has no fiducial transform or
// because the fit refused the point; callers must then ignore `out`.
bool ApplyFiducial(const CImage& im, const CXYZ& in, CXYZ& out) {
    if (im.transformKind == CImage::kAffineTransform)
        return im.affine.Apply(in, out, true);
    if (im.transformKind == CImage::kSimilarityTransform)
        return im.similarity.Apply(in, out, true);
    return false;
}

// The fiducial-mark tables; `withMillimetres` adds the bundle file's second table.
void AddFiducialMarks(CReportText& r, const COrientation& o, bool withMillimetres) {
    // The whole section, heading included, is left out unless at least one image has a camera with
    // the fiducial flag set to 1.
    bool any = false;
    for (const CImage& im : o.images)
        any = any || im.camera.fiducialFlag == 1;
    if (!any)
        return;
    r.Line("[ Fiducial Mark Coordinates ]\n");
    r.Line("\n");
    for (size_t i = 0; i < o.images.size(); ++i) {
        const CImage& im = o.images[i];
        if (im.camera.fiducialFlag != 1)
            continue;
        AddImageHeading(r, i, im);
        const double px = im.pixelSize.x, py = im.pixelSize.y;
        // Guards the divisions by the pixel size below. Without a positive size in both directions
        // the coordinates are still listed, but no pixel residuals are.
        const bool sized = px > 0.0 && py > 0.0;
        const CPointPairs2D* fit = FiducialFit(im);
        const int marks = static_cast<int>(im.fiducialMarks.size());
        // Root-mean-square residuals in mm over the marks that have one.
        double sx = 0.0, sy = 0.0;
        int n = 0;
        // Residuals are matched to marks by name, not by index, since the fit may hold fewer
        // points than the image has marks. Only matched marks enter the sums and n, so a missing
        // one does not lower the mean.
        if (fit)
            for (const CXYZ& m : im.fiducialMarks)
                if (const CXYZ* d = FindNamed(fit->residuals, m.name)) {
                    sx += d->x * d->x;
                    sy += d->y * d->y;
                    ++n;
                }
        // With no matched mark the values stay 0 instead of dividing by zero; the RMS lines below
        // are then skipped by their own test of n.
        const double rx = n > 0 ? std::sqrt(sx / n) : 0.0, ry = n > 0 ? std::sqrt(sy / n) : 0.0;

        if (marks > 0) {
            r.Add("\t%s\n", withMillimetres ? "Fiducial Mark Coordinates and Residuals [pixel]"
                                            : "Fiducial Mark Coordinates and Residuals");
            r.Add("\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\n", "PointName", "x[pixel]", "y[pixel]",
                  "dx[pixel]", "dy[pixel]");
            for (const CXYZ& m : im.fiducialMarks) {
                r.Add("\t%-10s\t%10.2lf\t%10.2lf", m.name.c_str(), m.x, m.y);
                const CXYZ* d = sized && fit ? FindNamed(fit->residuals, m.name) : nullptr;
                if (d)
                    r.Add("\t%10.2lf\t%10.2lf\n", d->x / px, d->y / py);
                else
                    r.Line("\n");
            }
            // Each axis is converted with its own pixel size before the two are combined. With rx
            // 0.003, ry 0.004 and pixels of 0.005 mm the parts are 0.6 and 0.8, and the printed
            // RMS is 1.00.
            if (n > 0 && sized)
                r.Add("\t%s\t%10.2lf\n", "RMS [pixel]", std::hypot(rx / px, ry / py));
        }
        r.Add("\t%s\t%d\n", "Number of Fiducial Marks", marks);
        r.Line("\n");
        // The DLT report ends the image here, after the pixel table and its count.
        if (!withMillimetres)
            continue;
        if (marks > 0) {
            r.Line("\tFiducial Mark Coordinates and Residuals [mm]\n");
            r.Add("\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\n", "PointName", "x[mm]", "y[mm]", "dx[mm]",
                  "dy[mm]");
            for (const CXYZ& m : im.fiducialMarks) {
                r.Add("\t%-10s", m.name.c_str());
                CXYZ mm;
                // Scales the pixel position to millimetres and reverses y before the fit maps it:
                // pixel (100, 200) at 0.01 mm goes in as (1.0, -2.0). When any condition fails,
                // the row keeps only its name.
                if (sized && fit && ApplyFiducial(im, CXYZ(m.x * px, -(m.y * py), 0.0), mm)) {
                    r.Add("\t%10.6lf\t%10.6lf", mm.x, mm.y);
                    // The fit's residuals are already in millimetres, so they are printed without
                    // conversion.
                    if (const CXYZ* d = FindNamed(fit->residuals, m.name))
                        r.Add("\t%10.6lf\t%10.6lf\n", d->x, d->y);
                    else
                        r.Line("\n");
                } else {
                    r.Line("\n");
                }
            }
            if (n > 0)
                r.Add("\t%s\t%10.6lf\n", "RMS [mm]", std::hypot(rx, ry));
        }
        r.Add("\t%s\t%d\n", "Number of Fiducial Marks", marks);
        r.Line("\n");
    }
    r.Line("\n");
}

// Sums of squared residuals of one table.
struct Squares {
    // The two axes are summed apart and joined only in Rms.
    double x = 0.0, y = 0.0;
    int n = 0;
    void Add(double dx, double dy) {
        x += dx * dx;
        y += dy * dy;
        ++n;
    }
    // Needs n above 0, which callers test first. Two residuals of (3, 4) give sums of 18 and 32,
    // axis values of 3 and 4, and a result of 5.
    double Rms() const { return std::hypot(std::sqrt(x / n), std::sqrt(y / n)); }
};

void GradeImage(CModelData& model, const std::string& name, double rmsPixels) {
    // An image without a thumbnail in the list is passed over silently.
    const int tile = model.m_imageList.FindByFileNameNoCase(name);
    if (tile >= 0)
        model.m_imageList.SetTileFlag(tile, Grade(rmsPixels));
}

// The stereo section of the bundle file, with the pair grades.
void AddStereoPairs(CReportText& r, CModelData& model, const COrientation& o,
                    const std::string& unit) {
    // relOris is indexed by pair number below; WriteBundleResultFile has already checked that both
    // lists have the same length.
    const int pairs = static_cast<int>(o.pairs.size());
    r.Line("[ Stereo Image Conditions ]\n");
    r.Line("\n");
    r.Add("%s\t%d\n", "Number of Pairs", pairs);
    r.Line("\n");
    // Prefers the name held by the orientation's image, and falls back on a part of the pair's own
    // image name when the image is not found.
    auto title = [&](const std::string& imageName) {
        const int i = o.FindImage(imageName);
        return i >= 0 ? o.images[i].name : SplitPath(imageName, 1);
    };
    for (int p = 0; p < pairs; ++p) {
        const CRelOri& rel = o.relOris[p];
        const std::string left = title(o.pairs[p].imageName0);
        const std::string right = title(o.pairs[p].imageName1);
        r.Add("Pair %d\n", p + 1);
        r.Add("\t%s\t%s - %s\n", "Pair Name", left.c_str(), right.c_str());
        r.Line("\n");
        const std::vector<CXYZ>& ties = rel.photoPoints[0];
        const int tieCount = static_cast<int>(ties.size());
        // Without tie points or a relative orientation result there is nothing to tabulate, so
        // only the count is printed and the pair's grade stays as it was.
        if (tieCount == 0 || rel.result == 0) {
            r.Add("\t%s\t%d\n", "Number of Tie Points", tieCount);
            r.Line("\n");
            continue;
        }
        r.Line("\tRerative Rotation Angles\n");
        r.Add("\t%-10s\t%-10s\t%-10s\t%-10s\n", "", "Omega[deg]", "Phi[deg]", "Kappa[deg]");
        for (int k = 0; k < 2; ++k)
            r.Add("\t%-10s\t%10.3lf\t%10.3lf\t%10.3lf\n", k == 0 ? "Left" : "Right",
                  rel.angles[k].omega * kDegrees, rel.angles[k].phi * kDegrees,
                  rel.angles[k].kappa * kDegrees);
        const int a = o.FindImage(o.pairs[p].imageName0);
        // Written as negated comparisons so that a size that is not a number is refused along with
        // zero and negative ones.
        if (a < 0 || !(o.images[a].pixelSize.x > 0.0) || !(o.images[a].pixelSize.y > 0.0))
            continue;
        const double py = o.images[a].pixelSize.y;
        // Parallaxes are matched to tie points by index, so they are usable only when there is
        // exactly one for each point. Otherwise the names are listed alone, and the pair gets no
        // RMS and no new grade.
        const bool parallaxes = static_cast<int>(rel.yParallaxes.size()) == tieCount;
        r.Line("\n");
        r.Line("\tY-Parallax of Tie Points\n");
        r.Add("\t%-10s\t%-10s\t%-10s\n", "PointName", "y-prx[pixel]", "y-prx[mm]");
        double sum = 0.0;
        for (int k = 0; k < tieCount; ++k) {
            r.Add("\t%-10s", ties[k].name.c_str());
            if (parallaxes) {
                const double yp = rel.yParallaxes[k];
                sum += yp * yp;
                // The parallax is held in millimetres and divided by the left image's pixel
                // height: 0.006 mm at 0.004 mm per pixel prints as 1.50.
                r.Add("\t%10.2lf\t%10.6lf\n", yp / py, yp);
            } else {
                r.Line("\n");
            }
        }
        if (parallaxes) {
            const double rms = std::sqrt(sum / tieCount);
            r.Add("\t%s\t%10.2lf\n", "RMS [pixel]", rms / py);
            r.Add("\t%s\t%10.6lf\n", "RMS [mm]", rms);
            const int grade = Grade(rms / py);
            const int leftTile = model.m_imageList.FindByFileNameNoCase(left);
            const int rightTile = model.m_imageList.FindByFileNameNoCase(right);
            const int gl = model.m_imageList.GetTileFlag(leftTile);
            const int gr = model.m_imageList.GetTileFlag(rightTile);
            // A pair is graded as its worst part: a parallax grade of 1 with image grades of 2 and
            // 1 gives 2. If either image has no grade yet, the pair is set to 0, which also clears
            // an older mark.
            const int mark = gl > 0 && gr > 0 ? std::max({grade, gl, gr}) : 0;
            // Pair thumbnails are looked up with a bare hyphen between the names, unlike the " - "
            // of the printed text.
            const int tile = model.m_stereoImageList.FindByFileNameNoCase(left + "-" + right);
            if (tile >= 0)
                model.m_stereoImageList.SetTileFlag(tile, mark);
        }
        r.Add("\t%s\t%d\n", "Number of Tie Points", tieCount);
        r.Line("\n");
    }
    r.Line("\n");
    r.Line("\tStereo Camera Conditions and Ground Resolution\n");
    r.Add("\t%-20s\t%-15s\t%-15s\t%-10s\t%-10s\t%-10s\n", "PairName",
          HeadingWithUnit("BaseLength[%s]", unit).c_str(),
          HeadingWithUnit("Height[%s]", unit).c_str(), "B/H Ratio",
          HeadingWithUnit("PlaneRes[%s]", unit).c_str(),
          HeadingWithUnit("DepthRes[%s]", unit).c_str());
    // Goes through the pairs again, so that one without usable data still has a row with its name.
    for (int p = 0; p < pairs; ++p) {
        const std::string name =
            title(o.pairs[p].imageName0) + " - " + title(o.pairs[p].imageName1);
        r.Add("\t%-20s", name.c_str());
        const int a = o.FindImage(o.pairs[p].imageName0);
        const int b = o.FindImage(o.pairs[p].imageName1);
        CXYZ centroid;
        // The order matters: the indexes are tested before they are used on the images, and the
        // centroid is computed last, once both images are known to be oriented.
        const bool usable = o.relOris[p].result != 0 && a >= 0 && b >= 0 &&
                            o.images[a].pixelSize.Length() != 0.0 &&
                            o.images[b].pixelSize.Length() != 0.0 && o.images[a].oriented > 0 &&
                            o.images[b].oriented > 0 && o.CommonPointsCentroid(a, b, centroid);
        if (!usable) {
            r.Line("\n");
            continue;
        }
        const CImage& left = o.images[a];
        const double base = left.center.Distance(o.images[b].center);
        // Height is the distance from the left camera to the centroid of the common points, not a
        // vertical difference.
        const double height = left.center.Distance(centroid);
        // Size of one pixel on the ground, then the depth error it causes. With height 10000,
        // pixel 0.005, focal length 50 and base 2000, plane is 1.0 and depth is 5.0; after scaling
        // the row shows 0.0010 and 0.0050, with a B/H ratio of 0.20.
        const double plane = height * left.pixelSize.x / left.camera.focalLength;
        const double depth = plane * height / base;
        r.Add("\t%15.4lf\t%15.4lf\t%10.2lf\t%10.4lf\t%10.4lf\n", base / kStoredPerModelUnit,
              height / kStoredPerModelUnit, base / height, plane / kStoredPerModelUnit,
              depth / kStoredPerModelUnit);
    }
}

// An image's measured points in pixels with the residuals `residual(k, d)` gives for point k
// (mm; false for none), their RMS, which grades the image's thumbnail, and their count.
template <class Residual>
void AddImagePointTable(CReportText& r, CModelData& model, const CImage& im, const char* heading,
                        Residual residual) {
    const double px = im.pixelSize.x, py = im.pixelSize.y;
    if (!im.imagePoints.empty()) {
        r.Add("\t%s\n", heading);
        r.Add("\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\n", "PointName", "x[pixel]", "y[pixel]",
              "dx[pixel]", "dy[pixel]");
        Squares s;
        for (size_t k = 0; k < im.imagePoints.size(); ++k) {
            const CXYZ& p = im.imagePoints[k];
            r.Add("\t%-10s\t%10.2lf\t%10.2lf", p.name.c_str(), p.x, p.y);
            CXYZ d;
            // The callback must return false when the pixel size is not positive, because the
            // division follows at once. Both callers check this in their lambdas.
            if (residual(k, d)) {
                s.Add(d.x / px, d.y / py);
                r.Add("\t%10.2lf\t%10.2lf\n", d.x / px, d.y / py);
            } else {
                r.Line("\n");
            }
        }
        // An image without a single residual prints no RMS and keeps the grade it had before.
        if (s.n > 0) {
            r.Add("\t%s\t%10.2lf\n", "RMS [pixel]", s.Rms());
            GradeImage(model, im.name, s.Rms());
        }
    }
    r.Add("\t%s\t%d\n", "Number of Image Coordinates", static_cast<int>(im.imagePoints.size()));
    r.Line("\n");
}

bool Reportable(const COrientation& o) {
    // The DLT list must run parallel to the images. An orientation that fails this test has
    // nothing to report yet.
    return !o.cameras.empty() && !o.images.empty() && o.dlts.size() == o.images.size();
}

// Replaces the report file; a text the code page cannot hold, or a file that cannot be
// written whole (a full disk, a refused folder), is told with the path and keeps the old file.
bool WriteReportFile(const std::string& path, const std::string& text) {
    platform::FileException::Cause cause = platform::FileException::Cause::None;
    const platform::TextFileWrite written = platform::WriteCodePageTextFile(path, text, &cause);
    // The cause follows the file's name: a full disk reads otherwise as a refused folder.
    if (written == platform::TextFileWrite::Failed)
        platform::ShowMessage(
            platform::FillMessage(platform::LoadString(model_orientation_text::kFailedToSave,
                                                       model_orientation_text::kTexts),
                                  path) +
            "\n" + platform::ErrorMessage(platform::FileException(cause, path)));
    return written == platform::TextFileWrite::Written;
}

}  // namespace

bool CModelOrientation::WriteBundleResultFile(const COrientation& o) {
    // Nothing to report counts as success, so true is returned and an existing file stays in
    // place. The stereo section also indexes relOris by pair, hence the extra length test.
    if (!Reportable(o) || o.relOris.size() != o.pairs.size())
        return true;
    const std::string unit = UnitName();
    CReportText r;
    r.Line(kRule);
    r.Line("//             Bundle Adjustment Results              //\n");
    r.Line(kRule);
    r.Line("\n");
    r.Add("%s\t%s\n", "Project Name", model_.m_modelName.c_str());
    r.Line("\n\n");
    AddControlPoints(r, o, model_.m_controlPointLayer, unit);

    r.Line("[ Known Length ]\n");
    r.Line("\n");
    if (!o.lengths.empty()) {
        r.Add("\t%-10s\t%-10s\t%-15s\t%-15s\n", "Pt.Name1", "Pt.Name2",
              HeadingWithUnit("L[%s]", unit).c_str(),
              HeadingWithUnit("Accuracy[%s]", unit).c_str());
        for (const CLength& l : o.lengths)
            r.Add("\t%-10s\t%-10s\t%15.4lf\t%15.4lf\n", l.firstName.c_str(), l.secondName.c_str(),
                  l.distance / kStoredPerModelUnit, l.accuracy / kStoredPerModelUnit);
    }
    r.Add("\t%s\t%d\n", "Number of Known Length", static_cast<int>(o.lengths.size()));
    r.Line("\n\n");

    AddCameras(r, o);
    AddImages(r, o);
    AddFiducialMarks(r, o, true);

    r.Line("[ Image Coordinates ]\n");
    for (size_t i = 0; i < o.images.size(); ++i) {
        const CImage& im = o.images[i];
        const int image = static_cast<int>(i);
        AddImageHeading(r, i, im);
        const double px = im.pixelSize.x, py = im.pixelSize.y;
        // The residual of point k (mm), when the point is computed and projects.
        auto residual = [&](size_t k, CXYZ& d) {
            // Point k must mean the same point in both lists, so differing lengths rule out every
            // residual of the image. The test also comes before imagePoints[k] is read, which lets
            // the photo table below call this with its own index.
            if (im.photoPoints.size() != im.imagePoints.size() || !(px > 0.0) || !(py > 0.0))
                return false;
            const int p = o.FindPoint(im.imagePoints[k].name);
            CXYZ projected;
            // The tests go from cheap to dependent: the point must exist and be computed before it
            // can be projected.
            if (p < 0 || o.points[p].mark <= 0 || !o.ProjectToImage(image, o.points[p], projected))
                return false;
            // Measured minus projected, in millimetres on the photo.
            d.Set(im.photoPoints[k].x - projected.x, im.photoPoints[k].y - projected.y, 0.0);
            return true;
        };
        AddImagePointTable(r, model_, im, "Image Coordinates and Residuals [pixel]", residual);
        if (!im.photoPoints.empty()) {
            r.Line("\tPhoto Coordinates and Residuals [mm]\n");
            r.Add("\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\n", "PointName", "x[mm]", "y[mm]", "dx[mm]",
                  "dy[mm]");
            Squares s;
            for (size_t k = 0; k < im.photoPoints.size(); ++k) {
                const CXYZ& p = im.photoPoints[k];
                r.Add("\t%-10s\t%10.6lf\t%10.6lf", p.name.c_str(), p.x, p.y);
                CXYZ d;
                if (residual(k, d)) {
                    // Here the residuals are summed as they come, without the division by pixel
                    // size. This RMS is only printed; the thumbnail grade comes from the pixel
                    // table above.
                    s.Add(d.x, d.y);
                    r.Add("\t%10.6lf\t%10.6lf\n", d.x, d.y);
                } else {
                    r.Line("\n");
                }
            }
            if (s.n > 0)
                r.Add("\t%s\t%10.6lf\n", "RMS [mm]", s.Rms());
        }
        r.Add("\t%s\t%d\n", "Number of Photo Coordinates", static_cast<int>(im.photoPoints.size()));
        r.Line("\n");
    }
    r.Line("\n");

    r.Line("[ Calculated Coordinates ]\n");
    r.Line("\n");
    // `valid` counts all computed points, while `residuals` counts those that also have a control
    // point to compare with.
    int valid = 0, residuals = 0;
    for (const CXYZ& p : o.points)
        valid += p.mark > 0 ? 1 : 0;
    if (valid > 0) {
        r.Line("\tCalculated Coordinates and Residuals\n");
        r.Add("\t%-10s\t%-15s\t%-15s\t%-15s\t%-10s\t%-10s\t%-10s\n", "PointName",
              HeadingWithUnit("X[%s]", unit).c_str(), HeadingWithUnit("Y[%s]", unit).c_str(),
              HeadingWithUnit("Z[%s]", unit).c_str(), HeadingWithUnit("DX[%s]", unit).c_str(),
              HeadingWithUnit("DY[%s]", unit).c_str(), HeadingWithUnit("DZ[%s]", unit).c_str());
        CXYZ sum, largest;
        for (size_t i = 0; i < o.points.size(); ++i) {
            const CXYZ& p = o.points[i];
            if (p.mark <= 0)
                continue;
            const CXYZ m = Model(p, o.origin);
            r.Add("\t%-10s\t%15.4lf\t%15.4lf\t%15.4lf", p.name.c_str(), m.x, m.y, m.z);
            const int row = o.GetPointRow(static_cast<int>(i));
            // A row outside the control point list means that the point has no given coordinates.
            // Its line ends after X, Y and Z, and it takes no part in the statistics.
            if (row < 0 || row >= static_cast<int>(o.controlPoints.size())) {
                r.Line("\n");
                continue;
            }
            const CXYZ& c = o.controlPoints[row];
            // Computed minus given. Both positions are relative to the same origin, so it cancels
            // out and only the scaling is needed.
            const double d[3] = {(p.x - c.x) / kStoredPerModelUnit,
                                 (p.y - c.y) / kStoredPerModelUnit,
                                 (p.z - c.z) / kStoredPerModelUnit};
            r.Add("\t%10.4lf\t%10.4lf\t%10.4lf\n", d[0], d[1], d[2]);
            sum.Set(sum.x + d[0] * d[0], sum.y + d[1] * d[1], sum.z + d[2] * d[2]);
            // Compares magnitudes but keeps the sign: -0.03 replaces 0.02 and is printed as
            // -0.0300. The axes are independent, so the three maxima may come from different
            // points.
            if (std::fabs(d[0]) > std::fabs(largest.x))
                largest.x = d[0];
            if (std::fabs(d[1]) > std::fabs(largest.y))
                largest.y = d[1];
            if (std::fabs(d[2]) > std::fabs(largest.z))
                largest.z = d[2];
            ++residuals;
        }
        // Root mean square for each axis, dividing by the number of residuals: 0.03 and -0.04 give
        // the square root of 0.00125, about 0.0354. The test keeps the divisor above 0.
        if (residuals > 0) {
            r.Add("\t%s\t%10.4lf\t%10.4lf\t%10.4lf\n",
                  HeadingWithUnit("Standard Deviation [%s]", unit).c_str(),
                  std::sqrt(sum.x / residuals), std::sqrt(sum.y / residuals),
                  std::sqrt(sum.z / residuals));
            r.Add("\t%s\t%10.4lf\t%10.4lf\t%10.4lf\n",
                  HeadingWithUnit("Maximum Residuals [%s]", unit).c_str(), largest.x, largest.y,
                  largest.z);
        }
    }
    r.Add("\t%s\t%d\n", "Number of Calculated Coordinates", valid);
    // Counts the control points matched by a computed point, so it can be lower than the number in
    // the first section.
    r.Add("\t%s\t%d\n", "Number of Control Points", residuals);
    r.Line("\n\n");

    if (!o.lengths.empty()) {
        r.Line("[ Residuals of Length ]\n");
        r.Line("\n");
        r.Add("\t%-10s\t%-10s\t%-15s\t%-15s\t%-15s\n", "Pt.Name1", "Pt.Name2",
              HeadingWithUnit("L0[%s]", unit).c_str(), HeadingWithUnit("L1[%s]", unit).c_str(),
              HeadingWithUnit("DL[%s]", unit).c_str());
        int calculated = 0;
        for (const CLength& l : o.lengths) {
            const double l0 = l.distance / kStoredPerModelUnit;
            r.Add("\t%-10s\t%-10s\t%15.4lf", l.firstName.c_str(), l.secondName.c_str(), l0);
            const int a = o.FindPoint(l.firstName), b = o.FindPoint(l.secondName);
            // Both end points must be found and computed, otherwise the row shows the given length
            // only and is not counted.
            if (a >= 0 && b >= 0 && o.points[a].mark > 0 && o.points[b].mark > 0) {
                const double l1 = o.points[a].Distance(o.points[b]) / kStoredPerModelUnit;
                // The difference is computed minus given: 5.002 against 5.000 prints 0.0020.
                r.Add("\t%15.4lf\t%15.4lf\n", l1, l1 - l0);
                ++calculated;
            } else {
                r.Line("\n");
            }
        }
        r.Add("\t%s\t%d\n", "Number of Calculated Length", calculated);
        r.Add("\t%s\t%d\n", "Number of Known Length", static_cast<int>(o.lengths.size()));
        r.Line("\n\n");
    }

    r.Line("[ Camera Locations ]\n");
    r.Line("\n");
    r.Line("\tCamera Positions and Angles\n");
    r.Add("\t%-10s\t%-15s\t%-15s\t%-15s\t%-10s\t%-10s\t%-10s\n", "ImageName",
          HeadingWithUnit("Xo[%s]", unit).c_str(), HeadingWithUnit("Yo[%s]", unit).c_str(),
          HeadingWithUnit("Zo[%s]", unit).c_str(), "Omega[deg]", "Phi[deg]", "Kappa[deg]");
    for (const CImage& im : o.images) {
        r.Add("\t%-10s", im.name.c_str());
        // An image that is not oriented has no position to show, so it is listed by name alone.
        if (im.oriented > 0) {
            const CXYZ c = Model(im.center, o.origin);
            r.Add("\t%15.4lf\t%15.4lf\t%15.4lf\t%10.3lf\t%10.3lf\t%10.3lf\n", c.x, c.y, c.z,
                  im.angles.omega * kDegrees, im.angles.phi * kDegrees, im.angles.kappa * kDegrees);
        } else {
            r.Line("\n");
        }
    }
    r.Line("\n\n");

    if (!o.pairs.empty())
        AddStereoPairs(r, model_, o, unit);

    // The file name is appended directly, so m_modelFolder has to end in a separator.
    const bool written = WriteReportFile(model_.m_modelFolder + "BundleResult.txt", r.text);
    // The tile flags have changed by now even if the file could not be written, so the panes are
    // repainted in both cases.
    host_->RepaintImagePanes();
    return written;
}

bool CModelOrientation::WriteDltResultFile(const COrientation& o) {
    // As in the bundle report, an incomplete orientation is no failure: nothing is written, graded
    // or repainted.
    if (!Reportable(o))
        return true;
    CReportText r;
    r.Line(kRule);
    r.Line("//         Single Orientation ( DLT ) Results         //\n");
    r.Line(kRule);
    r.Line("\n");
    r.Add("%s\t%s\n", "Project Name", model_.m_modelName.c_str());
    r.Line("\n\n");
    // The DLT file names its ground unit "m" whatever the program's unit is.
    AddControlPoints(r, o, model_.m_controlPointLayer, "m");
    AddCameras(r, o);
    AddImages(r, o);
    AddFiducialMarks(r, o, false);

    r.Line("[ Image Coordinates ]\n");
    for (size_t i = 0; i < o.images.size(); ++i) {
        const CImage& im = o.images[i];
        const int image = static_cast<int>(i);
        AddImageHeading(r, i, im);
        // The residual of point k (mm) against its control point through the image's DLT.
        auto residual = [&](size_t k, CXYZ& d) {
            if (im.photoPoints.size() != im.imagePoints.size() || !(im.pixelSize.x > 0.0) ||
                !(im.pixelSize.y > 0.0))
                return false;
            // The DLT residual is taken against the given control points, not the computed ones as
            // in the bundle report, so measured points that are not control points have blank
            // residuals.
            const int c = o.FindControlPoint(im.imagePoints[k].name);
            CXYZ projected;
            if (c < 0 || !o.DltGroundToImage(image, o.controlPoints[c], projected))
                return false;
            d.Set(im.photoPoints[k].x - projected.x, im.photoPoints[k].y - projected.y, 0.0);
            return true;
        };
        // Grades the image thumbnails from the DLT residuals, replacing the grades of an earlier
        // run where there are any residuals.
        AddImagePointTable(r, model_, im, "Image Coordinates and Residuals", residual);
    }
    r.Line("\n");
    const bool written = WriteReportFile(model_.m_modelFolder + "DltResult.txt", r.text);
    host_->RepaintImagePanes();
    return written;
}
