/*
 * Formats the result files of a calculation pass from the adjusted orientation and derives the
 * result values and the judgement while the text is built. Both the report and the judging file
 * take their residuals from EvaluateImagePoint, so they agree on which points count. The report
 * stores the mean image RMS, which the judging file gets back through its input, so the report has
 * to come first for a pass to be judged by its own mean. Both writers fill copies and hand them to
 * the caller only after the file has been written.
 */
#include "calib/calc/result_files.h"

#include <cmath>

#include "calib/calc/calc_messages.h"
#include "calib/core/text_io.h"
#include "platform/base/exceptions.h"
#include "platform/base/file.h"
#include "platform/base/text.h"
#include "platform/base/text_file.h"

namespace lensfit {

namespace {

// 180 / pi: the image angles are held in radians and printed in degrees.
constexpr double kRadToDeg = 57.29577951308232;

// The labels of the report, with the unit "m" in place of "%s".
std::string Unit(const char* label) {
    return platform::FillMessage(label, "m");
}

// Object coordinate (mm, relative to the offset point) in metres.
double Metres(double relative, double offset) {
    // Both terms are in mm, so they are added before scaling: 1500 relative to an offset of 500
    // gives 2.0.
    return (relative + offset) / 1000.0;
}

// The camera values after the adjustment: the copy of the first image of that camera, which
// the adjustment updates, else the camera record itself.
const CCamera& AdjustedCamera(const COrientation& o, const CCamera& camera) {
    // Cameras are matched by name and the first match wins. The result refers into the orientation
    // and is valid only as long as its lists are unchanged.
    for (const CImage& im : o.images)
        if (im.camera.name == camera.name)
            return im.camera;
    return camera;
}

void FormatControlPoints(const COrientation& o, std::string& t) {
    t += "[ Control Points ]\n\n";
    if (!o.controlPoints.empty()) {
        // The accuracy is a size, not a position, so it is scaled to metres without the offset:
        // 0.5 mm prints as 0.00050.
        t += FormatText("\t%-15s\t%.5lf\t%.5lf\t%.5lf\n", Unit("Accuracy [%s]").c_str(),
                        o.controlSigma.x / 1000.0, o.controlSigma.y / 1000.0,
                        o.controlSigma.z / 1000.0);
        t += "\n\tControl Point Coordinates\n";
        t += FormatText("\t%-20s\t%-15s\t%-15s\t%-15s\n", "PointName", Unit("X[%s]").c_str(),
                        Unit("Y[%s]").c_str(), Unit("Z[%s]").c_str());
        for (const CXYZ& p : o.controlPoints)
            t += FormatText("\t%-10s\t%15.5lf\t%15.5lf\t%15.5lf\n", p.name.c_str(),
                            Metres(p.x, o.origin.x), Metres(p.y, o.origin.y),
                            Metres(p.z, o.origin.z));
    }
    t += FormatText("\t%s\t%d\n", "Number of Control Points",
                    static_cast<int>(o.controlPoints.size()));
    t += "\n\n";
    t += "[ Known Length ]\n\n";
    // The count is a constant 0; nothing about known lengths is read from the orientation.
    t += FormatText("\t%s\t%d\n", "Number of Known Length", 0);
    t += "\n\n";
}

void FormatCameras(const COrientation& o, std::string& t) {
    t += "[ Camera Parameters ]\n\n";
    t += FormatText("%s\t%d\n", "Number of Cameras", static_cast<int>(o.cameras.size()));
    t += "\n";
    int number = 0;
    for (const CCamera& record : o.cameras) {
        // The name is printed from the record, while the focal length, principal point and
        // distortion come from the adjusted copy.
        const CCamera& c = AdjustedCamera(o, record);
        t += FormatText("Camera %d\n", ++number);
        t += FormatText("\t%-25s\t%s\n", "Camera Name", record.name.c_str());
        t += FormatText("\t%-25s\t%-20s\n", "CameraType", "Digital Camera");
        t += FormatText("\t%-25s\t%lf\n", "Focal Length [mm]", c.focalLength);
        t += FormatText("\t%-25s\t%lf\n", "x of Principal Point [mm]", c.principalPoint.x);
        t += FormatText("\t%-25s\t%lf\n", "y of Principal Point [mm]", c.principalPoint.y);
        const int model = c.distortion.GetModel();
        // Only these two models list coefficients; a camera of another model ends after its
        // principal point.
        if (model == kDistRadial4 || model == kDistRadial2Decentring) {
            t += "\n\tDistortion Parameters\n";
            for (int k = 0; k < 4; ++k) {
                // The four coefficients share one array, and the model decides how the last two
                // are labelled. With decentring, indices 0 to 3 print as K1, K2, P1, P2; with the
                // purely radial model they print as K1 to K4.
                const bool p = model == kDistRadial2Decentring && k >= 2;
                t += FormatText(p ? "\tP%d\t%le\n" : "\tK%d\t%le\n", p ? k - 1 : k + 1,
                                c.distortion.k[static_cast<size_t>(k)]);
            }
        }
        t += "\n";
    }
    t += "\n";
}

void FormatImages(const COrientation& o, std::string& t) {
    t += "[ Image Parameters ]\n\n";
    t += FormatText("%s\t%d\n", "Number of Images", static_cast<int>(o.images.size()));
    t += "\n";
    int number = 0;
    for (const CImage& im : o.images) {
        t += FormatText("Image %d\n", ++number);
        t += FormatText("\t%-20s\t%s\n", "Image Name", im.name.c_str());
        t += FormatText("\t%-20s\t%d\n", "Width [pixels]", im.width);
        t += FormatText("\t%-20s\t%d\n", "Height [pixels]", im.height);
        t += FormatText("\t%-20s\t%lf\n", "x Resolution [mm]", im.pixelSize.x);
        t += FormatText("\t%-20s\t%lf\n", "y Resolution [mm]", im.pixelSize.y);
        t += FormatText("\t%-20s\t%s\n", "Camera Name", im.camera.name.c_str());
        t += "\n";
    }
    t += "\n";
}

// Returns the mean image RMS.
double FormatImageCoordinates(const COrientation& o, std::string& t) {
    t += "[ Image Coordinates ]\n";
    double sum = 0.0;
    for (int i = 0; i < static_cast<int>(o.images.size()); ++i) {
        const CImage& im = o.images[static_cast<size_t>(i)];
        t += FormatText("Image %d\n", i + 1);
        t += FormatText("\t%s\t%s\n", "Image Name", im.name.c_str());
        t += "\n";
        const int count = static_cast<int>(im.imagePoints.size());
        if (count > 0) {
            t += "\tImage Coordinates and Residuals\n";
            t += FormatText("\t%-10s\t%-10s\t%-10s\t%-10s\t%-10s\n", "PointName", "x[pixel]",
                            "y[pixel]", "dx[pixel]", "dy[pixel]");
            // Remembers whether a point of this image gave a residual, so that ImageRms is not run
            // over an image that has none.
            bool evaluated = false;
            for (int k = 0; k < count; ++k) {
                const CXYZ& p = im.imagePoints[static_cast<size_t>(k)];
                t += FormatText("\t%-10s\t%10.3lf\t%10.3lf", p.name.c_str(), p.x, p.y);
                double dx, dy;
                // A point that cannot be evaluated keeps its row with the measured coordinates;
                // only the two residual columns are left out.
                if (EvaluateImagePoint(o, i, k, dx, dy)) {
                    t += FormatText("\t%10.3lf\t%10.3lf\n", dx, dy);
                    evaluated = true;
                } else {
                    t += "\n";
                }
            }
            double rms = 0.0;
            // ImageRms evaluates the points again by the same rules as the rows above, so the
            // printed RMS covers exactly the rows that show residuals.
            if (evaluated && ImageRms(o, i, rms)) {
                t += FormatText("\t%s\t%10.3lf\n", "RMS [pixel]", rms);
                sum += rms;
            }
        }
        t += FormatText("\t%s\t%d\n", "Number of Image Coordinates", count);
        t += "\n";
    }
    t += "\n";
    // The division needs at least one image; FormatBundleResult refuses an empty list before it
    // calls this.
    return sum / static_cast<double>(o.images.size());
}

// Besides the text, this fills result values 4 to 7 (counted from 0) from the control points found
// among the adjusted points. Without such a point those four keep what the caller passed in.
void FormatCalculatedPoints(const COrientation& o, CResultValues& values, std::string& t) {
    t += "[ Calculated Coordinates ]\n\n";
    int measured = 0;
    int controls = 0;
    double sum[3] = {0, 0, 0};
    double worst[3] = {0, 0, 0};
    for (int i = 0; i < static_cast<int>(o.points.size()); ++i) {
        // A point that no image measures gets no row and is not counted.
        if (o.GetPointImageCount(i) <= 0)
            continue;
        // The counter also serves as the first-row test, so the table heading appears once, and
        // not at all when no point qualifies.
        if (measured++ == 0) {
            t += "\tCalculated Coordinates and Residuals\n";
            t += FormatText("\t%-20s\t%-15s\t%-15s\t%-7s\t%-10s\t%-10s\t%-10s\n", "PointName",
                            Unit("X[%s]").c_str(), Unit("Y[%s]").c_str(), Unit("Z[%s]").c_str(),
                            Unit("DX[%s]").c_str(), Unit("DY[%s]").c_str(), Unit("DZ[%s]").c_str());
        }
        const CXYZ& p = o.points[static_cast<size_t>(i)];
        t += FormatText("\t%-10s\t%15.7lf\t%15.7lf\t%15.7lf", p.name.c_str(),
                        Metres(p.x, o.origin.x), Metres(p.y, o.origin.y), Metres(p.z, o.origin.z));
        // A point without a valid index into the control list is an ordinary point: its row ends
        // after the coordinates and it stays out of the statistics.
        const int c = o.GetControlPointIndex(i);
        if (c < 0 || c >= static_cast<int>(o.controlPoints.size())) {
            t += "\n";
            continue;
        }
        const CXYZ& control = o.controlPoints[static_cast<size_t>(c)];
        // Both coordinates are relative to the same offset point, so it cancels out and only the
        // scaling to metres remains.
        const double d[3] = {(p.x - control.x) / 1000.0, (p.y - control.y) / 1000.0,
                             (p.z - control.z) / 1000.0};
        t += FormatText("\t%10.7lf\t%10.7lf\t%10.7lf\n", d[0], d[1], d[2]);
        for (int a = 0; a < 3; ++a) {
            sum[a] += d[a] * d[a];
            // Sizes are compared but the signed value is kept, so the report shows the direction
            // of the largest residual: -0.003 replaces 0.002 and prints as negative.
            if (std::fabs(d[a]) > std::fabs(worst[a]))
                worst[a] = d[a];
        }
        ++controls;
    }
    if (controls > 0) {
        double sd[3];
        // This is the root mean square about zero, not about the mean: residuals of 0.001 and
        // -0.001 give 0.001. The divisor is the number of control points, which the enclosing test
        // keeps above 0.
        for (int a = 0; a < 3; ++a)
            sd[a] = std::sqrt(sum[a] / controls);
        t += FormatText("\t%s\t%10.7lf\t%10.7lf\t%10.7lf\n",
                        Unit("Standard Deviation [%s]").c_str(), sd[0], sd[1], sd[2]);
        t += FormatText("\t%s\t%10.7lf\t%10.7lf\t%10.7lf\n", Unit("Maximum Residuals [%s]").c_str(),
                        worst[0], worst[1], worst[2]);
        // The report is in metres but the result values are in mm, hence the factor: 0.0004 m is
        // stored as 0.4.
        for (int a = 0; a < 3; ++a)
            values[static_cast<size_t>(4 + a)] = sd[a] * 1000.0;
        // The combined value is the plain mean of the three axes: 0.3, 0.6 and 0.9 give 0.6.
        const double total = values[4] + values[5] + values[6];
        values[7] = total != 0.0 ? total / 3.0 : 0.0;
    }
    t += FormatText("\t%s\t%d\n", "Number of Calculated Coordinates", measured);
    t += FormatText("\t%s\t%d\n", "Number of Control Points", controls);
    t += "\n\n";
}

void FormatCameraLocations(const COrientation& o, std::string& t) {
    t += "[ Camera Locations ]\n\n";
    t += "\tCamera Positions and Angles\n";
    t += FormatText("\t%-20s\t%-15s\t%-15s\t%-5s\t%-10s\t%-10s\t%-10s\n", "ImageName",
                    Unit("Xo[%s]").c_str(), Unit("Yo[%s]").c_str(), Unit("Zo[%s]").c_str(),
                    "Omega[deg]", "Phi[deg]", "Kappa[deg]");
    for (const CImage& im : o.images) {
        t += FormatText("\t%-10s", im.name.c_str());
        // Only an image with a state above 0 has its position and angles printed; the others keep
        // a row with the name alone.
        if (im.state > 0) {
            const CXYZ& c = im.projectionCentre;
            t += FormatText("\t%15.7lf\t%15.7lf\t%15.7lf\t%10.6lf\t%10.6lf\t%10.6lf\n",
                            Metres(c.x, o.origin.x), Metres(c.y, o.origin.y),
                            Metres(c.z, o.origin.z), im.angles.omega * kRadToDeg,
                            im.angles.phi * kRadToDeg, im.angles.kappa * kRadToDeg);
        } else {
            t += "\n";
        }
    }
    t += "\n\n";
}

}  // namespace

// Joins three lists: the image point supplies the name, the photo point at the same index the
// measured position, and the object point of that name the position to project. On false, dx and
// dy are left unset, so callers must test the result before reading them.
bool EvaluateImagePoint(const COrientation& o, int image, int k, double& dx, double& dy) {
    if (image < 0 || image >= static_cast<int>(o.images.size()))
        return false;
    const CImage& im = o.images[static_cast<size_t>(image)];
    // The index k is used for both lists, so lists of unequal length refuse the whole image rather
    // than pair wrong points.
    if (im.imagePoints.size() != im.photoPoints.size() || k < 0 ||
        k >= static_cast<int>(im.imagePoints.size()))
        return false;
    // Written as a negated comparison so that a NaN is refused along with zero and negative sizes,
    // before either is used as a divisor.
    if (!(im.pixelSize.x > 0.0) || !(im.pixelSize.y > 0.0))
        return false;
    const CXYZ& measured = im.photoPoints[static_cast<size_t>(k)];
    const int point = o.FindPoint(im.imagePoints[static_cast<size_t>(k)].name);
    // An object point can exist by name and still be measured in no image; such a point gives no
    // residual.
    if (point < 0 || o.GetPointImageCount(point) <= 0)
        return false;
    CXYZ projected;
    if (!o.ProjectToImage(image, o.points[static_cast<size_t>(point)], projected))
        return false;
    // Photo coordinates and pixel size share one unit, so the quotient is in pixels: a difference
    // of 0.012 mm at 0.006 mm per pixel is 2. The sign is measured minus projected.
    dx = (measured.x - projected.x) / im.pixelSize.x;
    dy = (measured.y - projected.y) / im.pixelSize.y;
    return true;
}

bool ImageRms(const COrientation& o, int image, double& rms) {
    if (image < 0 || image >= static_cast<int>(o.images.size()))
        return false;
    const int count = static_cast<int>(o.images[static_cast<size_t>(image)].imagePoints.size());
    double sx = 0.0, sy = 0.0;
    int n = 0;
    for (int k = 0; k < count; ++k) {
        double dx, dy;
        if (!EvaluateImagePoint(o, image, k, dx, dy))
            continue;
        sx += dx * dx;
        sy += dy * dy;
        ++n;
    }
    // With no evaluated point there is nothing to divide by, and rms keeps the caller's value.
    if (n == 0)
        return false;
    // The mean squares of both axes are added under one root. Residuals (3, 0) and (0, 4) give
    // sqrt(9 / 2 + 16 / 2), about 3.54.
    rms = std::sqrt(sx / n + sy / n);
    return true;
}

bool FormatBundleResult(const COrientation& o, const std::string& projectName,
                        CResultValues& values, std::string& text) {
    // These checks come before the text is cleared, so a refusal leaves both text and values
    // untouched. The test for images also protects the division in the mean image RMS.
    if (o.cameras.empty() || o.images.empty() || o.images.size() != o.dlts.size() ||
        o.pairs.size() != o.relOris.size())
        return false;
    std::string& t = text;
    t.clear();
    const char* rule = "////////////////////////////////////////////////////////\n";
    t += rule;
    t += "//             Bundle Adjustment Results              //\n";
    t += rule;
    t += "\n";
    t += FormatText("%s\t%s\n", "Project Name", projectName.c_str());
    t += "\n\n";
    FormatControlPoints(o, t);
    FormatCameras(o, t);
    FormatImages(o, t);
    // The sections are appended in file order, and this one and the next also store result values
    // as they go.
    values[kResultImageRms] = FormatImageCoordinates(o, t);
    FormatCalculatedPoints(o, values, t);
    FormatCameraLocations(o, t);
    return true;
}

void WriteBundleResult(const std::string& folder, const COrientation& o,
                       const std::string& projectName, CResultValues& values) {
    // The formatter changes the values while it builds the text, so it works on a copy; otherwise
    // a failed write would leave values that no report on disk backs.
    CResultValues stored = values;
    std::string text;
    if (!FormatBundleResult(o, projectName, stored, text))
        return;
    try {
        platform::ReplaceFileContents(folder + "BundleResult.txt", platform::EncodeCodePage(text),
                                      true);
    } catch (const platform::CodePageException&) {
        return;  // a text the report cannot hold: the values stay as they were
    } catch (const platform::FileException& e) {
        // The values stay as they were. A folder that is not there stays quiet, as it always
        // has; a full disk or a failing device is said.
        using Cause = platform::FileException::Cause;
        if (e.cause() != Cause::NotFound && e.cause() != Cause::BadPath)
            platform::ReportError(e);
        return;
    }
    values = stored;
}

bool FormatBundleDat(const COrientation& o, const CBundleDatInput& in, std::string& text,
                     CPassJudge& judge) {
    const int n = static_cast<int>(o.images.size());
    if (n < 2)
        return false;
    std::string& t = text;
    t = "Bundle Adjustment Results\n\n";
    t += FormatText("%d // Number of Images\n", n);
    for (int i = 0; i < n; ++i)
        t += FormatText("%s // Number of Images[ %d ]\n",
                        o.images[static_cast<size_t>(i)].name.c_str(), i + 1);
    // Starting below zero lets the first evaluated point become the worst even when its residual
    // is exactly 0. If no point is evaluated, both indices stay -1.
    judge.worstResidual = -1.0;
    judge.worstImage = -1;
    judge.worstPoint = -1;
    bool someImageNg = false;
    // The mean of the two pixel sizes, converted from mm to microns: 0.006 and 0.006 give 6, so an
    // RMS of 0.5 pixel prints as 3 um.
    const double micronsPerPixel = (in.pixelSizeX + in.pixelSizeY) * 0.5 * 1000.0;
    for (int i = 0; i < n; ++i) {
        const CImage& im = o.images[static_cast<size_t>(i)];
        const int count = static_cast<int>(im.imagePoints.size());
        t += FormatText("\n%s // Image Name[ %d ]\n", im.name.c_str(), i + 1);
        t += FormatText("%d // Number of Image Coordinates\n", count);
        t += "PointName  Image Coordinate's Residuals\n";
        t += "      dx[pixel]  dy[pixel]\n";
        double sx = 0.0, sy = 0.0;
        int evaluated = 0;
        for (int k = 0; k < count; ++k) {
            double dx, dy;
            if (!EvaluateImagePoint(o, i, k, dx, dy))
                continue;
            const double r = std::sqrt(dx * dx + dy * dy);
            // The strict comparison keeps the first of several equally bad points, in image order
            // and then point order.
            if (r > judge.worstResidual) {
                judge.worstResidual = r;
                judge.worstImage = i;
                judge.worstPoint = k;
            }
            // Only rows with at least one full pixel on one axis are listed, judged per axis and
            // not by length: (0.8, 0.8) has a length of about 1.13 but is not printed. It still
            // counts in the sums below.
            if (std::fabs(dx) >= 1.0 || std::fabs(dy) >= 1.0) {
                t += FormatText("%6s ", im.imagePoints[static_cast<size_t>(k)].name.c_str());
                t += FormatText("%7.2lf %7.2lf\n", dx, dy);
            }
            sx += dx * dx;
            sy += dy * dy;
            ++evaluated;
        }
        // An image without an evaluated point has no RMS: it prints 0 and is judged NG.
        const double rms = evaluated > 0 ? std::sqrt(sx / evaluated + sy / evaluated) : 0.0;
        // The limit is exclusive: an RMS of exactly 1.0 pixel is NG. A single NG image is enough
        // to rule out an OK for the whole pass.
        const bool ok = evaluated > 0 && rms < 1.0;
        someImageNg = someImageNg || !ok;
        t += FormatText("\n%lf // RMS in One Image[ um ]\n", rms * micronsPerPixel);
        t += FormatText("%lf // RMS in One Image[ pixel ]\n", rms);
        t += FormatText("%s // Judge by One image\n", ok ? "OK" : "NG");
    }
    t += FormatText("\n%d // Number of Warning Points by Adjustment\n", in.round);
    t += "\nBundle Adjustment\n";
    // A failed adjustment takes precedence over the image judgements, so bad images are mentioned
    // only when the adjustment itself succeeded.
    if (in.bundleResult != 1)
        t += "NG\n\n";
    else if (someImageNg)
        t += "Exist Bad Point's\n\n";
    else
        t += "OK\n\n";
    t += "Result of Camera Calibration\n";
    // This verdict is stricter than the one above, because the mean image RMS must also be at most
    // 0.25 pixel. Images that are all below 1.0 with a mean of 0.3 print OK for the adjustment and
    // NG here.
    if (in.bundleResult == 1 && !someImageNg && in.meanImageRms <= 0.25) {
        t += "OK\n";
        judge.badPoint = 0;
        judge.resultState = kStateOk;
    } else {
        t += "NG\n";
        judge.badPoint = 1;
        judge.resultState = kStateNg;
    }
    return true;
}

bool WriteBundleDat(const std::string& folder, const COrientation& o, const CBundleDatInput& in,
                    CPassJudge& judge) {
    // Judged on a copy, so that a failed write leaves the caller's previous judgement and worst
    // point in place.
    CPassJudge made = judge;
    std::string text;
    if (!FormatBundleDat(o, in, text, made))
        return false;
    if (!WriteResultText(folder + "Bundle.dat", text))
        return false;
    judge = made;
    return true;
}

bool WriteCalibrationCameraFile(const std::string& path, const COrientation& o, int model,
                                double pixelSizeX, double pixelSizeY) {
    if (o.images.empty())
        return false;
    // A copy, so that setting the project's pixel size for the file does not alter the camera held
    // by the orientation.
    CCamera camera = o.images.front().camera;
    camera.resolution.x = pixelSizeX;
    camera.resolution.y = pixelSizeY;
    return WriteResultText(path, camera.FormatResultFile(model));
}

bool WriteResultText(const std::string& path, const std::string& text) {
    using Cause = platform::FileException::Cause;
    Cause cause = Cause::None;
    // The cause is only looked at when the outcome is Failed, and it then selects between the
    // message with the path and the platform's own error text.
    const platform::TextFileWrite written = platform::WriteCodePageTextFile(path, text, &cause);
    // Only a file that cannot be opened is "cannot open": a full disk or a failing device
    // says so with the file.
    if (written == platform::TextFileWrite::Failed &&
        (cause == Cause::AccessDenied || cause == Cause::SharingViolation ||
         cause == Cause::NotFound || cause == Cause::BadPath))
        ShowCalcMessage(kMsgCannotOpen, path, platform::PromptIcon::Warning);
    else if (written == platform::TextFileWrite::Failed)
        platform::ShowMessage(platform::ErrorMessage(platform::FileException(cause, path)), {},
                              platform::PromptButtons::Ok, platform::PromptIcon::Warning);
    return written == platform::TextFileWrite::Written;
}

}  // namespace lensfit
